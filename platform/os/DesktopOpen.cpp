#include "platform/os/DesktopOpen.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace platform::os {

namespace {

// The intermediate process's exit codes beyond the opener's own.
constexpr int kStillRunning = 200;
constexpr int kNoOpener = 201;

// The opener's full path on $PATH; empty when there is none.
std::string FindOpener() {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/xdg-open";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace

DesktopOpenResult OpenWithDesktop(const std::string& target, std::chrono::milliseconds settle) {
  const std::string opener = FindOpener();
  if (opener.empty()) return DesktopOpenResult::NotStarted;
  // Everything the two children need is made before they are: after a fork only system calls are safe.
  std::vector<char*> argv{const_cast<char*>(opener.c_str()), const_cast<char*>(target.c_str()), nullptr};
  const long long settleNs = std::chrono::duration_cast<std::chrono::nanoseconds>(settle).count();
  pid_t middle = ::fork();
  if (middle < 0) return DesktopOpenResult::NotStarted;
  if (middle == 0) {
    // The middle process: starts the opener in a session of its own, waits for its answer for the settle time and
    // then leaves it to run on (it is reparented, never a child this program would have to reap).
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    pid_t opened = ::fork();
    if (opened < 0) ::_exit(kNoOpener);
    if (opened == 0) {
      ::execve(argv[0], argv.data(), environ);
      ::_exit(kNoOpener);
    }
    timespec step{0, 20 * 1000 * 1000};
    for (long long waited = 0; waited < settleNs; waited += step.tv_nsec) {
      int status = 0;
      if (::waitpid(opened, &status, WNOHANG) == opened) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kNoOpener);
      ::nanosleep(&step, nullptr);
    }
    ::_exit(kStillRunning);
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kNoOpener;
  if (code == 0 || code == kStillRunning) return DesktopOpenResult::Opened;
  return code == kNoOpener ? DesktopOpenResult::NotStarted : DesktopOpenResult::Refused;
}

}  // namespace platform::os
