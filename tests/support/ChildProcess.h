// A program the test runs (a service instance, a load balancer, a command line): started with extra environment
// and its output in a file, then waited for or ended with a signal when the test is done with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ovtest {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts `arguments[0]` (a path); standard output and error go to `output`, or stay the test's own when it is
  // empty; standard input comes from the file `input` when one is given. Check running() afterwards.
  ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::filesystem::path& output = {}, const std::filesystem::path& input = {}) {
    std::vector<std::string> argvText = arguments;
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    envText.insert(envText.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (!input.empty()) ::posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  pid_t pid() const { return pid_; }  // -1 once it ended (as far as running() or Wait() saw)

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Waits for the program to end: its exit code, 128 + the signal that ended it, or -1 when it never started.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // SIGTERM, and SIGKILL when the program has not ended within the grace time.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(10000)) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

#ifdef OV_BINARY_DIR  // the build folder, defined for the test programs that run the build's programs
// Makes a SQLite database with this build's ovcreatedb: the schema, and with `demo` the demo data. The program's
// exit code (0: made).
inline int CreateSqliteDatabase(const std::filesystem::path& file, bool demo = false) {
  std::vector<std::string> arguments{(std::filesystem::path(OV_BINARY_DIR) / "db/ovcreatedb").string(), "--driver",
                                     "SQLITE", "--database", file.string()};
  if (demo) arguments.push_back("--demo");
  return ChildProcess(arguments, {}).Wait();
}
#endif

}  // namespace ovtest
