#include "platform/os/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace platform::os {

int RunCommand(const std::vector<std::string>& argv, std::string* output, std::chrono::milliseconds timeout,
               const std::string& workingFolder) {
  if (argv.empty()) return -1;
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw ProcessStartError(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    throw ProcessStartError("Cannot run " + argv[0] + ": " + std::strerror(rc));
  }
  std::string text;
  char buffer[4096];
  bool timedOut = false;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd fd{pipeFds[0], POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (output) *output = std::move(text);
  if (timedOut) return 124;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

namespace {

// The first line of a file of /proc; empty when it cannot be read.
std::string ProcLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

bool IsProcessOfThisProgram(int pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  // Gone, or ended and waiting for its parent: it counts no more.
  const std::string stat = ProcLine(proc + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return false;
  struct stat other {
  }, self{};
  if (::stat((proc + "/exe").c_str(), &other) == 0 && ::stat("/proc/self/exe", &self) == 0 &&
      other.st_dev == self.st_dev && other.st_ino == self.st_ino)
    return true;
  // Another file (the program was replaced by an update) or one this account may not see: its name decides.
  const std::string name = ProcLine(proc + "/comm");
  return !name.empty() && name == ProcLine("/proc/self/comm");
}

namespace {

[[noreturn]] void FailToBecome(const std::string& name, const std::string& what) {
  throw std::runtime_error("Cannot run as the account \"" + name + "\": " + what);
}

// The user database's entry of an account, with the buffer its texts lie in.
struct AccountEntry {
  std::vector<char> buffer = std::vector<char>(16384);
  passwd entry{};
  const passwd* found = nullptr;
};

// Throws as BecomeAccount does when the account cannot be found.
void LookUpAccount(const std::string& name, AccountEntry& account) {
  passwd* found = nullptr;
  const int looked = ::getpwnam_r(name.c_str(), &account.entry, account.buffer.data(), account.buffer.size(), &found);
  if (looked != 0) FailToBecome(name, std::string("the user database cannot be read: ") + std::strerror(looked));
  if (!found) FailToBecome(name, "this machine has no such user");
  account.found = found;
}

}  // namespace

int AccountReadError(const std::string& name, const std::string& file) {
  AccountEntry account;
  LookUpAccount(name, account);
  const uid_t uid = account.found->pw_uid;
  const gid_t gid = account.found->pw_gid;
  if (uid == 0) return 0;
  const pid_t child = ::fork();
  if (child < 0) FailToBecome(name, std::string("no process can try it: ") + std::strerror(errno));
  if (child == 0) {
    // Exit codes: 0 readable, else the error number of the open; 255 when the account could not be taken.
    if (::initgroups(name.c_str(), gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(255);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : errno > 0 && errno < 255 ? errno : EACCES);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
    FailToBecome(name, "its groups, group and user cannot be taken");
  return WEXITSTATUS(status);
}

void BecomeAccount(const std::string& name) {
  const auto fail = [&name](const std::string& what) { FailToBecome(name, what); };
  const auto failed = [&fail](const char* what) {
    const int error = errno;
    fail(std::string(what) + ": " + std::strerror(error));
  };
  AccountEntry account;
  LookUpAccount(name, account);
  const passwd* found = account.found;
  const uid_t uid = found->pw_uid;
  const gid_t gid = found->pw_gid;
  if (uid == 0) return;  // another name of root: nothing to give up
  // Groups before the group, the group before the user: once the user is changed, neither may change any more.
  if (::initgroups(name.c_str(), gid) != 0) failed("its groups cannot be taken");
  if (::setgid(gid) != 0) failed("its group cannot be taken");
  if (::setuid(uid) != 0) failed("its user cannot be taken");
  if (::setuid(0) == 0 || ::seteuid(0) == 0 || (gid != 0 && ::setgid(0) == 0) || ::getuid() != uid ||
      ::geteuid() != uid || ::getgid() != gid || ::getegid() != gid)
    fail("root's rights could be taken back");
  // The change of user made the process one that no process of the account may look into (its /proc entries
  // root's, no core dump); now that it holds nothing of root's it is the account's like any it starts.
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  // What a login as the account would set: nothing of root's home is looked for.
  ::setenv("HOME", found->pw_dir, 1);
  ::setenv("USER", found->pw_name, 1);
  ::setenv("LOGNAME", found->pw_name, 1);
}

}  // namespace platform::os
