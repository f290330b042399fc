// One caller's flood beside another caller's requests: the real OVCloudService program of this build on a fresh
// demo SQLite database. The administrator files a 10 MB document (JSON-RPC DocumentAddFile); then, for each
// flood, N clients of the administrator (one token, address 127.0.0.1) send requests again and again for the
// given seconds: reads of that document (DocumentGetContent), or password changes with a wrong old password
// (UserSetPasswordCurrentUser: the new password, then the old one). Meanwhile another caller (the user demo, from 127.0.0.2) does rounds of GET
// /api/system, his login and a list (GET /api/clients), one after the other. Prints that caller's longest and
// median round, his rounds and failures, and the flood's answers (200 and 503 counts, others), once with the
// share of the workers per caller switched off ([Connection] CallerShare=0) and once with it at the default.
// Run: build/bench/bench/caller_share_bench [seconds per flood] [clients...]   (defaults: 20, 32 64)
// SHARES="0 25" sets the CallerShare values compared.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/DatabaseSetup.h"
#include "platform/base/Base64.h"
#include "platform/base/Calendar.h"
#include "platform/db/Connection.h"
#include "tests/support/Ports.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Answer {
  int status = 0;
  std::string body;
};

// A kept-alive connection from a local address of its own choice; a new one when the server closed the last.
class Client {
 public:
  Client(unsigned short port, std::string from) : port_(port), from_(std::move(from)) {}
  ~Client() { Close(); }

  Answer Send(const std::string& method, const std::string& target, const std::string& headers,
              const std::string& body = {}) {
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !Connect()) return {};
      Answer answer;
      if (Write(request) && Read(answer)) return answer;
      Close();
    }
    return {};
  }

 private:
  bool Connect() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from_.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port_);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{120, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0)
      return true;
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
  bool Read(Answer& answer) {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return false;
    std::string head = pending_.substr(0, end + 4);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = head.find("content-length:");
    const std::size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 15, nullptr, 10);
    while (pending_.size() < end + 4 + length)
      if (!Fill()) return false;
    answer.status = head.rfind("http/1.1 ", 0) == 0 ? std::atoi(head.c_str() + 9) : 0;
    answer.body = pending_.substr(end + 4, length);
    pending_.erase(0, end + 4 + length);
    if (head.find("connection: close") != std::string::npos) Close();
    return true;
  }

  unsigned short port_;
  std::string from_;
  int fd_ = -1;
  std::string pending_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Connect(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

std::string TokenOf(const Answer& login) {
  const Json json = Json::parse(login.body, nullptr, false);
  return json.is_object() ? json.value("token", "") : "";
}

// The service on the database of `folder` with this share, until destroyed.
class Service {
 public:
  Service(const fs::path& built, const fs::path& folder, const std::string& database, int share) : folder_(folder) {
    fs::create_directories(folder);
    const fs::path program = folder / "OVCloudService";
    std::error_code ec;
    fs::create_hard_link(built, program, ec);
    if (ec) fs::copy_file(built, program, fs::copy_options::overwrite_existing);
    port_ = ovtest::FreePort();
    std::ofstream(folder / "ovcloudservice.ini")
        << "[general]\nServicename=OVCallerShareBench\nuselogger=0\nuseauthorization=1\n"
        << "[Connection]\nBindToLocalhost=1\nIP=127.0.0.1\nPort=" << port_ << "\nCallerShare=" << share << "\n"
        << "[database]\nDriverID=SQLITE\nDatabase=" << database << "\n";
    std::string programText = program.string();
    char* args[] = {programText.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string output = (folder / "output.txt").string();
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args, environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 600 && pid_ > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (const int fd = Connect(port_); fd >= 0) {
        ::close(fd);
        ready_ = true;
        break;
      }
    }
  }
  ~Service() {
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  unsigned short port() const { return port_; }
  std::string Output() const { return ReadFile(folder_ / "output.txt"); }

 private:
  fs::path folder_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct Flood {
  const char* name;
  std::string body;  // the JSON-RPC request each flooding client sends again and again
};

// One run: `clients` clients of the flooding token send `flood` for `seconds` while the other caller does his
// rounds; prints one line.
void Run(unsigned short port, int share, const Flood& flood, int clients, double seconds, const std::string& auth) {
  std::atomic<bool> flooding{true};
  std::mutex countMutex;
  std::map<int, int> statuses;
  std::vector<std::thread> flooders;
  for (int c = 0; c < clients; ++c) {
    flooders.emplace_back([&] {
      Client client(port, "127.0.0.1");
      std::map<int, int> own;
      while (flooding) {
        const Answer answer =
            client.Send("POST", "/api/jsonrpc", auth + "Content-Type: application/json\r\n", flood.body);
        ++own[answer.status];
        // A busy answer names when to come again; a client that follows it keeps coming all the same.
        if (answer.status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::lock_guard lock(countMutex);
      for (const auto& [status, count] : own) statuses[status] += count;
    });
  }
  // The other caller: a round is GET /api/system, his login and a list, each on its connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> rounds;
  int failures = 0;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  Client other(port, "127.0.0.2");
  while (Clock::now() < until) {
    const auto started = Clock::now();
    const Answer system = other.Send("GET", "/api/system", "");
    const Answer login = other.Send("POST", "/api/login", "jwtusername: demo\r\njwtpassword: demo\r\n");
    const Answer list =
        other.Send("GET", "/api/clients?pagesize=50", "Authentication: bearer " + TokenOf(login) + "\r\n");
    rounds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
    if (system.status != 200 || login.status != 200 || list.status != 200) ++failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  flooding = false;
  for (auto& flooder : flooders) flooder.join();
  std::sort(rounds.begin(), rounds.end());
  const double median = rounds.empty() ? 0 : rounds[rounds.size() / 2];
  const double longest = rounds.empty() ? 0 : rounds.back();
  int other503 = 0;
  std::string others;
  for (const auto& [status, count] : statuses) {
    if (status == 200) continue;
    if (status == 503) {
      other503 = count;
      continue;
    }
    others += std::to_string(status) + " x" + std::to_string(count) + " ";
  }
  std::printf("%-9s %-10s %7d %10.2f %10.3f %6zu %8d %10d %10d  %s\n",
              share == 0 ? "off" : (std::to_string(share) + " %").c_str(), flood.name, clients, longest, median,
              rounds.size(), failures, statuses[200], other503, others.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
  std::vector<int> crowds;
  for (int i = 2; i < argc; ++i) crowds.push_back(std::max(1, std::atoi(argv[i])));
  if (crowds.empty()) crowds = {32, 64};
  std::vector<int> shares;
  std::istringstream shareText(std::getenv("SHARES") ? std::getenv("SHARES") : "0 25");
  for (int share; shareText >> share;) shares.push_back(share);

  const fs::path built = fs::canonical("/proc/self/exe").parent_path().parent_path() / "server/host/OVCloudService";
  if (!fs::exists(built)) {
    std::fprintf(stderr, "%s is not built\n", built.c_str());
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / ("ov_caller_share_bench_" + std::to_string(::getpid()));
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{folder};
  fs::create_directories(folder);

  platform::db::ConnectionDefinition sqlite;
  sqlite.name = "BENCH_SQLITE";
  sqlite.driver = "SQLITE";
  sqlite.database = (folder / "demo.sqlite").string();
  sqlite.createDatabase = true;
  std::string project;
  {
    auto connection = platform::db::connect(sqlite);
    schema::CreateSchema(*connection, true);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    schema::CreateDemoData(*connection, TCivilDate{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday});
    project = connection->open("select min(project_nr) from projects where project_nr <> parent_project_nr")
                  .value(0)
                  .asText();
  }

  std::printf(
      "OVCloudService, demo database, %u cores; each flood %.0f s from 127.0.0.1 (the administrator's token); "
      "the other caller (demo, 127.0.0.2) does rounds of GET /api/system, login and a list\n",
      std::thread::hardware_concurrency(), seconds);
  std::printf("%-9s %-10s %7s %10s %10s %6s %8s %10s %10s  %s\n", "share", "flood", "clients", "longest s", "median s",
              "rounds", "failed", "flood 200", "flood 503", "flood other");
  for (const int share : shares) {
    // Each service on a copy of the fresh database: the wrong old passwords of one run leave the administrator
    // locked out for a while.
    const fs::path runFolder = folder / ("share" + std::to_string(share));
    fs::create_directories(runFolder);
    fs::copy_file(sqlite.database, runFolder / "demo.sqlite", fs::copy_options::overwrite_existing);
    Service service(built, runFolder, (runFolder / "demo.sqlite").string(), share);
    if (!service.ready()) {
      std::fprintf(stderr, "the service did not start:\n%s", service.Output().c_str());
      return 1;
    }
    Client admin(service.port(), "127.0.0.1");
    const std::string auth = "Authentication: bearer " +
                             TokenOf(admin.Send("POST", "/api/login", "jwtusername: admin\r\njwtpassword: admin\r\n")) +
                             "\r\n";
    // The document of 10 MB the reads ask for.
    std::string file(10u << 20, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 7919) >> 3);
    const Json add = {
        {"jsonrpc", "2.0"},
        {"method", "DocumentAddFile"},
        {"params", Json::array({"", project, "", "Bench", "bench.bin", "", platform::Base64Encode(file)})},
        {"id", 1}};
    const Answer filed = admin.Send("POST", "/api/jsonrpc", auth + "Content-Type: application/json\r\n", add.dump());
    const Json result = Json::parse(filed.body, nullptr, false);
    const std::string document =
        result.is_object() && result.contains("result") && result["result"].is_string()
            ? Json::parse(result["result"].get<std::string>(), nullptr, false).value("document_nr", "")
            : "";
    if (document.empty()) {
      std::fprintf(stderr, "DocumentAddFile failed: %d %s\n", filed.status, filed.body.substr(0, 300).c_str());
      return 1;
    }
    const Flood floods[] = {
        {"documents",
         Json{{"jsonrpc", "2.0"}, {"method", "DocumentGetContent"}, {"params", Json::array({document})}, {"id", 1}}
             .dump()},
        {"passwords", Json{{"jsonrpc", "2.0"},
                           {"method", "UserSetPasswordCurrentUser"},
                           {"params", Json::array({"Neu-1234", "wrong"})},
                           {"id", 1}}
                          .dump()},
    };
    for (const Flood& flood : floods)
      for (const int clients : crowds) Run(service.port(), share, flood, clients, seconds, auth);
  }
  return 0;
}
