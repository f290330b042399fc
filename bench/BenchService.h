// The real OVCloudService program of this build, run by a benchmark on a fresh demo SQLite database in a folder of
// its own, and a plain loopback connection to it.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "db/DatabaseSetup.h"
#include "platform/base/Calendar.h"
#include "platform/db/Connection.h"

extern char** environ;

namespace ovbench {

namespace fs = std::filesystem;

// A connection to the loopback port; -1 when nothing listens.
inline int ConnectLoopback(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

inline std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The service program built beside the running benchmark; empty (and said on stderr) when it is not built.
inline fs::path BuiltService() {
  const fs::path built = fs::canonical("/proc/self/exe").parent_path().parent_path() / "server/host/OVCloudService";
  if (fs::exists(built)) return built;
  std::fprintf(stderr, "%s is not built\n", built.c_str());
  return {};
}

// A new SQLite database file with the schema and the demo data as of today; its connection, still open.
inline std::unique_ptr<platform::db::Connection> CreateDemoDatabase(const std::string& file) {
  platform::db::ConnectionDefinition sqlite;
  sqlite.name = "BENCH_SQLITE";
  sqlite.driver = "SQLITE";
  sqlite.database = file;
  sqlite.createDatabase = true;
  auto connection = platform::db::connect(sqlite);
  schema::CreateSchema(*connection, true);
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  ::localtime_r(&now, &today);
  schema::CreateDemoData(*connection, TCivilDate{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday});
  return connection;
}

// The service program hard-linked into `folder` beside the settings given (which name its port), started with the
// benchmark's environment and its output in output.txt; ready once its port takes connections, ended (SIGTERM)
// when destroyed.
class RunningService {
 public:
  RunningService(const fs::path& built, const fs::path& folder, unsigned short port, const std::string& settings)
      : folder_(folder) {
    fs::create_directories(folder);
    const fs::path program = folder / "OVCloudService";
    std::error_code ec;
    fs::create_hard_link(built, program, ec);
    if (ec) fs::copy_file(built, program, fs::copy_options::overwrite_existing);
    std::ofstream(folder / "ovcloudservice.ini") << settings;
    std::string programText = program.string();
    char* args[] = {programText.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string output = (folder / "output.txt").string();
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args, environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 600 && pid_ > 0 && !ready_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (const int fd = ConnectLoopback(port); fd >= 0) {
        ::close(fd);
        ready_ = true;
      }
    }
  }
  ~RunningService() {
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) ::waitpid(pid_, nullptr, 0);
  }
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  std::string Output() const { return ReadWholeFile(folder_ / "output.txt"); }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace ovbench
