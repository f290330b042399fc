// One kept-alive HTTP/1.1 connection, as a browser or a script sends request after request on it: from a loopback
// address of the caller's choice, opened again when the server closed the last one. Header-only and without the
// test libraries, so that the benchmarks use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace ovtest {

class KeptConnection {
 public:
  // `from`: the local address the connection comes from (any of 127/8); empty: the system's choice.
  explicit KeptConnection(unsigned short port, std::string from = {}, int timeoutSeconds = 60)
      : port_(port), from_(std::move(from)), timeoutSeconds_(timeoutSeconds) {}
  ~KeptConnection() { Close(); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // The whole answer to the request text (its head and the body its Content-Length gives); empty when none came.
  // With `again`, a request the server closed on without an answer (a connection it had let go while idle) is
  // sent once more on a new connection.
  std::string Exchange(const std::string& request, bool again = false) {
    for (int attempt = 0; attempt < (again ? 2 : 1); ++attempt) {
      if (fd_ < 0 && !Connect()) return {};
      std::string answer;
      if (Write(request) && Read(answer)) return answer;
      Close();
    }
    return {};
  }

 private:
  bool Connect() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{timeoutSeconds_, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (!from_.empty() && (::inet_pton(AF_INET, from_.c_str(), &local.sin_addr) != 1 ||
                           ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) {
      Close();
      return false;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port_);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) return true;
    Close();
    return false;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
  }
  bool Write(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Fill() {
    char chunk[1 << 16];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  bool Read(std::string& answer) {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return false;
    const std::size_t headSize = end + 4;
    std::size_t length = 0;
    bool close = false;
    for (std::size_t at = pending_.find("\r\n"); at < end;) {
      const std::size_t next = pending_.find("\r\n", at + 2);
      const std::string line = pending_.substr(at + 2, next - at - 2);
      if (strncasecmp(line.c_str(), "content-length:", 15) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
      if (strncasecmp(line.c_str(), "connection:", 11) == 0 && line.find("close") != std::string::npos) close = true;
      at = next;
    }
    while (pending_.size() < headSize + length)
      if (!Fill()) return false;
    answer = pending_.substr(0, headSize + length);
    pending_.erase(0, headSize + length);
    if (close) Close();
    return true;
  }

  unsigned short port_;
  std::string from_;
  int timeoutSeconds_;
  int fd_ = -1;
  std::string pending_;
};

}  // namespace ovtest
