// Loopback ports for the tests that start the real program or bind fixed ports: a free one, a busy one, whether
// something listens, and whether a given process listens.
//
// A port found free is only free at that moment: tests of other programs run at the same time. So FreePort hands
// out ports below the range the system takes the local ports of outgoing connections from (every request of every
// test running takes one of those), and a test tells that its program serves by the program's own sockets
// (Listens), never by a connection that anyone listening on that port would answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace ovtest {

// A port that was free a moment ago on that loopback address, below the system's range of ephemeral ports.
inline unsigned short FreePort(const char* address = "127.0.0.1") {
  int low = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); !(range >> low)) low = 32768;
  const int first = low > 12000 ? 10000 : 1024;
  static std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> ports(first, low - 1);
  for (;;) {
    const auto port = static_cast<unsigned short>(ports(pick));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return port;
  }
}

// A listener that keeps a port busy while it lives; port 0 takes any free one (then see `port`).
struct BusyPort {
  int fd = -1;
  unsigned short port = 0;
  explicit BusyPort(const char* address, unsigned short wanted = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(wanted);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      ::close(fd);
      fd = -1;
      return;
    }
    port = ntohs(a.sin_port);
  }
  ~BusyPort() {
    if (fd >= 0) ::close(fd);
  }
  BusyPort(const BusyPort&) = delete;
  BusyPort& operator=(const BusyPort&) = delete;
};

// Whether the process `pid` itself holds a TCP socket listening on that IPv4 address and port, as /proc lists its
// open files and its network's sockets: what that program did, whoever else may listen on the same port.
inline bool Listens(pid_t pid, const char* address, unsigned short port) {
  namespace fs = std::filesystem;
  const fs::path process = "/proc/" + std::to_string(pid);
  std::set<std::string> sockets;  // inode numbers
  std::error_code ec;
  for (fs::directory_iterator it(process / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(it->path(), linkError).string();
    if (!linkError && target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
  }
  in_addr wanted{};
  ::inet_pton(AF_INET, address, &wanted);
  std::ifstream table(process / "net" / "tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    const std::size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    const auto localAddress = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    const auto localPort = static_cast<unsigned short>(std::stoul(local.substr(colon + 1), nullptr, 16));
    if (localAddress == wanted.s_addr && localPort == port && sockets.count(inode)) return true;
  }
  return false;
}

inline bool CanConnect(const char* address, unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace ovtest
