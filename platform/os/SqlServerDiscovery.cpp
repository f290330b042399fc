#include "platform/os/SqlServerDiscovery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>

#include "platform/base/Text.h"

namespace platform::os {

namespace {

using Clock = std::chrono::steady_clock;

// Sends the one-byte question and collects answers until the time-out (the first one only for unicast).
std::vector<SqlServerInstance> Ask(const sockaddr_in& target, bool broadcast, std::chrono::milliseconds timeout) {
  std::vector<SqlServerInstance> found;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return found;
  int on = 1;
  if (broadcast) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Asked alone, a host without a browser says so at once (the refusal comes back to a connected socket).
  if (!broadcast && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    ::close(fd);
    return found;
  }
  const unsigned char question = broadcast ? 0x02 : 0x03;
  if (::sendto(fd, &question, 1, 0, broadcast ? reinterpret_cast<const sockaddr*>(&target) : nullptr,
               broadcast ? sizeof target : 0) != 1) {
    ::close(fd);
    return found;
  }
  auto deadline = Clock::now() + timeout;
  std::vector<char> buffer(65536);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && !broadcast && errno == ECONNREFUSED) break;
    if (n <= 0) continue;
    auto answer = ParseSsrpResponse(std::string_view(buffer.data(), static_cast<size_t>(n)));
    found.insert(found.end(), answer.begin(), answer.end());
    if (!broadcast) break;
  }
  ::close(fd);
  return found;
}

}  // namespace

std::string SqlServerInstance::DisplayName() const {
  if (instance.empty() || platform::equalsNoCase(instance, "MSSQLSERVER")) return server;
  return server + "\\" + instance;
}

std::vector<SqlServerInstance> ParseSsrpResponse(std::string_view answer) {
  std::vector<SqlServerInstance> instances;
  if (answer.size() < 3 || static_cast<unsigned char>(answer[0]) != 0x05) return instances;
  size_t length =
      static_cast<unsigned char>(answer[1]) | (static_cast<size_t>(static_cast<unsigned char>(answer[2])) << 8);
  std::string_view data = answer.substr(3, std::min(length, answer.size() - 3));
  // Records end with ";;"; inside a record keys and values alternate.
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find(";;", pos);
    std::string_view record = data.substr(pos, end == std::string_view::npos ? data.size() - pos : end - pos);
    std::map<std::string, std::string> values;
    size_t at = 0;
    while (at < record.size()) {
      size_t keyEnd = record.find(';', at);
      if (keyEnd == std::string_view::npos) break;
      size_t valueEnd = record.find(';', keyEnd + 1);
      std::string key = platform::upperAscii(std::string(record.substr(at, keyEnd - at)));
      std::string value(
          record.substr(keyEnd + 1, (valueEnd == std::string_view::npos ? record.size() : valueEnd) - keyEnd - 1));
      values[key] = value;
      if (valueEnd == std::string_view::npos) break;
      at = valueEnd + 1;
    }
    if (!values["SERVERNAME"].empty()) {
      SqlServerInstance instance;
      instance.server = values["SERVERNAME"];
      instance.instance = values["INSTANCENAME"];
      instance.version = values["VERSION"];
      instance.tcpPort = std::atoi(values["TCP"].c_str());
      instances.push_back(std::move(instance));
    }
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  return instances;
}

std::vector<SqlServerInstance> QuerySqlServerBrowser(const std::string& host, int port,
                                                     std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return {};
  sockaddr_in target = *reinterpret_cast<sockaddr_in*>(result->ai_addr);
  ::freeaddrinfo(result);
  target.sin_port = htons(static_cast<uint16_t>(port));
  return Ask(target, false, timeout);
}

std::vector<SqlServerInstance> BroadcastSqlServerBrowser(int port, std::chrono::milliseconds timeout) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  return Ask(target, true, timeout);
}

std::vector<FreeTdsServer> FreeTdsServerEntries(const std::string& confFile) {
  std::vector<FreeTdsServer> servers;
  std::ifstream in(confFile);
  FreeTdsServer* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    std::string text(platform::trimmed(line));
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text.front() == '[' && text.back() == ']') {
      std::string name(platform::trimmed(std::string_view(text).substr(1, text.size() - 2)));
      current = nullptr;
      if (name.empty() || platform::equalsNoCase(name, "GLOBAL")) continue;
      servers.push_back({name, {}, 0, {}});
      current = &servers.back();
      continue;
    }
    const std::size_t equals = text.find('=');
    if (!current || equals == std::string::npos) continue;
    const std::string key = platform::lowerAscii(platform::trimmed(std::string_view(text).substr(0, equals)));
    const std::string value(platform::trimmed(std::string_view(text).substr(equals + 1)));
    if (key == "host" || key == "server")
      current->host = value;
    else if (key == "port")
      current->port = std::atoi(value.c_str());
    else if (key == "instance")
      current->instance = value;
  }
  return servers;
}

std::string DefaultFreeTdsConf() {
  const char* file = std::getenv("FREETDSCONF");
  return file && *file ? file : "/etc/freetds/freetds.conf";
}

namespace {

// A TCP connection to the host's port is taken within the time-out.
bool TakesConnections(const std::string& host, int port, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result) != 0 || !result) return false;
  bool taken = false;
  for (addrinfo* a = result; a && !taken; a = a->ai_next) {
    int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      taken = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      taken = ::poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
              ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
  }
  ::freeaddrinfo(result);
  return taken;
}

}  // namespace

bool FreeTdsServerAnswers(const FreeTdsServer& server, std::chrono::milliseconds timeout) {
  if (server.host.empty()) return false;
  if (server.port > 0) return TakesConnections(server.host, server.port, timeout);
  const std::string instance = server.instance.empty() ? "MSSQLSERVER" : server.instance;
  for (const SqlServerInstance& found : QuerySqlServerBrowser(server.host, 1434, timeout))
    if (platform::equalsNoCase(found.instance, instance) && found.tcpPort > 0) return true;
  return server.instance.empty() && TakesConnections(server.host, 1433, timeout);
}

std::vector<std::string> AnsweringFreeTdsServers(const std::string& confFile, std::chrono::milliseconds timeout) {
  const std::vector<FreeTdsServer> servers = FreeTdsServerEntries(confFile);
  std::vector<std::future<bool>> answers;
  for (const FreeTdsServer& server : servers)
    answers.push_back(
        std::async(std::launch::async, [&server, timeout] { return FreeTdsServerAnswers(server, timeout); }));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < servers.size(); ++i)
    if (answers[i].get()) names.push_back(servers[i].name);
  return names;
}

std::vector<std::string> MergeServerNames(const std::vector<std::vector<std::string>>& lists) {
  std::vector<std::string> merged, seen;
  for (const auto& list : lists) {
    for (const auto& name : list) {
      if (name.empty() || std::find(seen.begin(), seen.end(), platform::upperAscii(name)) != seen.end()) continue;
      seen.push_back(platform::upperAscii(name));
      merged.push_back(name);
    }
  }
  return merged;
}

}  // namespace platform::os
