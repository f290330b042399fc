// Our own supervisor. start() double-forks a small monitor process that owns the notify socket, starts
// the service with $NOTIFY_SOCKET pointing at it, tells the caller through a pipe whether READY=1 or an
// exit came first, then stays to reap the service and record its exit code.
//
// The monitor outlives the caller (a desktop program, say), so it keeps nothing of it: between the fork
// and the exec it keeps the notify socket and the report pipe as descriptors 3 and 4, /dev/null as its
// standard descriptors, closes every other one and runs the caller's program file anew with the monitor
// switch; that program's start-up runs the monitor before anything else of the program. Between fork and
// exec only system calls run: the caller may be a multi-threaded process.
#include "platform/os/ServiceManager.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace platform::os {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::optional<int> ReadIntFile(const fs::path& path) {
  std::ifstream in(path);
  long value = 0;
  if (!(in >> value)) return std::nullopt;
  return static_cast<int>(value);
}

// Alive and not a zombie waiting for its parent.
bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

void WriteTextFile(const char* path, const char* text) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, text, std::strlen(text));
  (void)ignored;
  ::close(fd);
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// Everything the monitor needs, prepared before the fork so the child allocates nothing.
struct Launch {
  std::string pidFile, supervisorPidFile, readyFile, exitFile, logFile, workingDirectory;
  std::vector<std::string> argvText, envText, monitorText;
  std::vector<char*> argv, envp, monitorArgv;
  int notifyFd = -1;
  int reportFd = -1;
  // The account of the definition, when it is not this process's own.
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Looks the account up before the fork (the lookup allocates); fills the ids, its groups and the variables a
// login would set. Throws ServiceError for an unknown account or one this process may not switch to.
void PrepareAccount(const ServiceDefinition& d, Launch& launch, std::map<std::string, std::string>& environment) {
  if (d.user.empty()) return;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(d.user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    throw ServiceError("The account " + d.user + " of the service " + d.name + " does not exist");
  if (found->pw_uid == ::geteuid()) return;
  if (::geteuid() != 0)
    throw ServiceError("The service " + d.name + " runs as " + d.user + ": only the administrator can start it");
  launch.switchUser = true;
  launch.uid = found->pw_uid;
  launch.gid = found->pw_gid;
  int count = 32;
  launch.groups.resize(static_cast<std::size_t>(count));
  while (::getgrouplist(found->pw_name, found->pw_gid, launch.groups.data(), &count) < 0) {
    launch.groups.resize(static_cast<std::size_t>(count) + 32);
    count = static_cast<int>(launch.groups.size());
  }
  launch.groups.resize(static_cast<std::size_t>(count));
  environment.try_emplace("HOME", found->pw_dir);
  environment.try_emplace("USER", found->pw_name);
  environment.try_emplace("LOGNAME", found->pw_name);
}

[[noreturn]] void RunMonitor(Launch& launch) {
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  ::prctl(PR_SET_NAME, "ovsupervisor", 0, 0, 0);
  // The service gets neither the socket nor the pipe.
  ::fcntl(launch.notifyFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(launch.reportFd, F_SETFD, FD_CLOEXEC);
  char line[64];
  std::snprintf(line, sizeof line, "%d\n", static_cast<int>(::getpid()));
  WriteTextFile(launch.supervisorPidFile.c_str(), line);

  int logFd = ::open(launch.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  pid_t service = ::fork();
  if (service < 0) {
    ssize_t ignored = ::write(launch.reportFd, "E127", 4);
    (void)ignored;
    ::_exit(1);
  }
  if (service == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    int nullFd = ::open("/dev/null", O_RDONLY);
    if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
    if (logFd >= 0) {
      ::dup2(logFd, STDOUT_FILENO);
      ::dup2(logFd, STDERR_FILENO);
    }
    // Groups first, then the group, then the user: after setuid nothing else may be changed.
    if (launch.switchUser && (::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
                              ::setgid(launch.gid) != 0 || ::setuid(launch.uid) != 0 || ::setuid(0) == 0)) {
      static const char message[] = "cannot switch to the service's account\n";
      ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
      (void)ignored;
      ::_exit(126);
    }
    if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0) ::_exit(126);
    // As the systemd unit's UMask= and NoNewPrivileges=: what the service makes is not for everyone to read,
    // and no set-user-id program it runs gains rights.
    ::umask(027);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::execve(launch.argv[0], launch.argv.data(), launch.envp.data());
    ::_exit(127);
  }
  if (logFd >= 0) ::close(logFd);
  std::snprintf(line, sizeof line, "%d\n", static_cast<int>(service));
  WriteTextFile(launch.pidFile.c_str(), line);

  bool reported = false;
  char buffer[4096];
  for (;;) {
    pollfd fd{launch.notifyFd, POLLIN, 0};
    int ready = ::poll(&fd, 1, 100);
    if (ready > 0 && (fd.revents & POLLIN)) {
      ssize_t n = ::recv(launch.notifyFd, buffer, sizeof buffer - 1, MSG_DONTWAIT);
      if (n > 0) {
        buffer[n] = '\0';
        // The message is newline-separated assignments; READY=1 may be any of them.
        bool isReady = false;
        for (char* p = buffer; p && *p;) {
          char* end = std::strchr(p, '\n');
          if (end) *end = '\0';
          if (std::strcmp(p, "READY=1") == 0) isReady = true;
          p = end ? end + 1 : nullptr;
        }
        if (isReady && !reported) {
          WriteTextFile(launch.readyFile.c_str(), "1\n");
          ssize_t ignored = ::write(launch.reportFd, "R", 1);
          (void)ignored;
          ::close(launch.reportFd);
          launch.reportFd = -1;
          reported = true;
        }
      }
    }
    int status = 0;
    pid_t done = ::waitpid(service, &status, WNOHANG);
    if (done == service || (done < 0 && errno == ECHILD)) {
      int code = done == service ? ExitCode(status) : 255;
      std::snprintf(line, sizeof line, "%d\n", code);
      WriteTextFile(launch.exitFile.c_str(), line);
      ::unlink(launch.readyFile.c_str());
      ::unlink(launch.pidFile.c_str());
      ::unlink(launch.supervisorPidFile.c_str());
      if (!reported) {
        std::snprintf(line, sizeof line, "E%d", code);
        ssize_t ignored = ::write(launch.reportFd, line, std::strlen(line));
        (void)ignored;
      }
      ::_exit(0);
    }
  }
}

constexpr const char* kMonitorSwitch = "--ov-supervisor-monitor";
constexpr int kMonitorNotifyFd = 3;
constexpr int kMonitorReportFd = 4;

// The monitor's command line: the files, the working folder, the account ("-", or uid:gid:group,group,...),
// "--" and the service's command line. Made before the fork.
void PrepareMonitorCommand(Launch& launch) {
  std::string account = "-";
  if (launch.switchUser) {
    account = std::to_string(launch.uid) + ":" + std::to_string(launch.gid) + ":";
    for (std::size_t i = 0; i < launch.groups.size(); ++i) account += (i ? "," : "") + std::to_string(launch.groups[i]);
  }
  launch.monitorText = {"ovsupervisor",   kMonitorSwitch,
                        launch.pidFile,   launch.supervisorPidFile,
                        launch.readyFile, launch.exitFile,
                        launch.logFile,   launch.workingDirectory,
                        account,          "--"};
  launch.monitorText.insert(launch.monitorText.end(), launch.argvText.begin(), launch.argvText.end());
  for (auto& word : launch.monitorText) launch.monitorArgv.push_back(word.data());
  launch.monitorArgv.push_back(nullptr);
}

void CloseDescriptorsFrom(unsigned first) {
  if (::close_range(first, ~0U, 0) == 0) return;
  rlimit limit{};
  const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? std::min<rlim_t>(limit.rlim_cur, 1 << 20)
                          : 65536;
  for (rlim_t fd = first; fd < last; ++fd) ::close(static_cast<int>(fd));
}

// In the forked monitor: keeps the socket and the pipe as 3 and 4 and nothing else of the caller, then runs the
// program anew as the monitor. Where the program file cannot be run again, the monitor runs here, with no
// descriptor of the caller's left either.
[[noreturn]] void ExecMonitor(Launch& launch) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int notifyFd = ::fcntl(launch.notifyFd, F_DUPFD_CLOEXEC, 10);
  const int reportFd = ::fcntl(launch.reportFd, F_DUPFD_CLOEXEC, 10);
  if (nullFd < 0 || notifyFd < 0 || reportFd < 0) {
    ssize_t ignored = ::write(launch.reportFd, "E127", 4);
    (void)ignored;
    ::_exit(1);
  }
  for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(nullFd, standard);
  ::dup2(notifyFd, kMonitorNotifyFd);
  ::dup2(reportFd, kMonitorReportFd);
  CloseDescriptorsFrom(kMonitorReportFd + 1);
  launch.notifyFd = kMonitorNotifyFd;
  launch.reportFd = kMonitorReportFd;
  ::execve("/proc/self/exe", launch.monitorArgv.data(), launch.envp.data());
  RunMonitor(launch);
}

std::optional<unsigned long> Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
    return std::nullopt;
  return std::stoul(text);
}

// The monitor's start in the program run anew: argv as PrepareMonitorCommand made it, the service's environment
// as its own. Runs before main() (a constructor of the C library's start-up, which hands it the command line) and
// never returns; any other command line leaves the program alone.
__attribute__((constructor)) void RunMonitorWhenAsked(int argc, char** argv, char** envp) {
  if (argc < 11 || !argv || std::strcmp(argv[1], kMonitorSwitch) != 0) return;
  Launch launch;
  launch.pidFile = argv[2];
  launch.supervisorPidFile = argv[3];
  launch.readyFile = argv[4];
  launch.exitFile = argv[5];
  launch.logFile = argv[6];
  launch.workingDirectory = argv[7];
  launch.notifyFd = kMonitorNotifyFd;
  launch.reportFd = kMonitorReportFd;
  const std::string account = argv[8];
  bool valid = std::strcmp(argv[9], "--") == 0;
  if (valid && account != "-") {
    const std::size_t first = account.find(':'), second = account.find(':', first + 1);
    const auto uid = first != std::string::npos ? Number(account.substr(0, first)) : std::nullopt;
    const auto gid = second != std::string::npos ? Number(account.substr(first + 1, second - first - 1)) : std::nullopt;
    valid = uid && gid;
    if (valid) {
      launch.switchUser = true;
      launch.uid = static_cast<uid_t>(*uid);
      launch.gid = static_cast<gid_t>(*gid);
      std::string groups = account.substr(second + 1);
      for (std::size_t from = 0; valid && !groups.empty() && from <= groups.size();) {
        std::size_t comma = groups.find(',', from);
        if (comma == std::string::npos) comma = groups.size();
        const auto group = Number(groups.substr(from, comma - from));
        valid = group.has_value();
        if (group) launch.groups.push_back(static_cast<gid_t>(*group));
        from = comma + 1;
      }
    }
  }
  if (!valid) {
    ssize_t ignored = ::write(kMonitorReportFd, "E127", 4);
    (void)ignored;
    ::_exit(1);
  }
  for (int i = 10; i < argc; ++i) launch.argv.push_back(argv[i]);
  launch.argv.push_back(nullptr);
  for (char** e = envp; e && *e; ++e) launch.envp.push_back(*e);
  launch.envp.push_back(nullptr);
  RunMonitor(launch);
}

nlohmann::json ToJson(const ServiceDefinition& d) {
  return nlohmann::json{{"name", d.name},
                        {"description", d.description},
                        {"executable", d.executable.string()},
                        {"arguments", d.arguments},
                        {"workingDirectory", d.workingDirectory.string()},
                        {"user", d.user},
                        {"systemAccount", d.systemAccount},
                        {"bindPrivilegedPorts", d.bindPrivilegedPorts},
                        {"environment", d.environment},
                        {"autoStart", d.autoStart}};
}

ServiceDefinition FromJson(const nlohmann::json& j) {
  ServiceDefinition d;
  d.name = j.value("name", "");
  d.description = j.value("description", "");
  d.executable = j.value("executable", "");
  d.arguments = j.value("arguments", std::vector<std::string>{});
  d.workingDirectory = j.value("workingDirectory", "");
  d.user = j.value("user", "");
  d.systemAccount = j.value("systemAccount", false);
  d.bindPrivilegedPorts = j.value("bindPrivilegedPorts", false);
  d.environment = j.value("environment", std::map<std::string, std::string>{});
  d.autoStart = j.value("autoStart", true);
  return d;
}

std::atomic<unsigned> socketCounter{0};

// The size of a file, 0 when it does not exist.
std::uintmax_t FileSize(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// What the service wrote to its log from `offset` on: the last few kilobytes, without trailing blank lines.
std::string OutputSince(const fs::path& log, std::uintmax_t offset) {
  constexpr std::uintmax_t kKept = 4096;
  const std::uintmax_t size = FileSize(log);
  if (size <= offset) return {};
  std::ifstream in(log, std::ios::binary);
  const std::uintmax_t from = std::max(offset, size > kKept ? size - kKept : 0);
  in.seekg(static_cast<std::streamoff>(from));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

SupervisorServiceManager::SupervisorServiceManager(fs::path stateFolder)
    : SupervisorServiceManager(std::move(stateFolder), Options{}) {}

SupervisorServiceManager::SupervisorServiceManager(fs::path stateFolder, Options options)
    : folder_(std::move(stateFolder)), options_(options) {}

fs::path SupervisorServiceManager::file(const std::string& name, const char* suffix) const {
  CheckServiceName(name);
  return folder_ / (name + suffix);
}

fs::path SupervisorServiceManager::logFile(const std::string& name) const { return file(name, ".log"); }

std::optional<ServiceDefinition> SupervisorServiceManager::definition(const std::string& name) const {
  std::ifstream in(file(name, ".json"));
  if (!in) return std::nullopt;
  try {
    return FromJson(nlohmann::json::parse(in));
  } catch (const nlohmann::json::exception& e) {
    throw ServiceError("The definition of " + name + " cannot be read: " + e.what());
  }
}

std::optional<int> SupervisorServiceManager::runningPid(const std::string& name) const {
  auto pid = ReadIntFile(file(name, ".pid"));
  if (pid && ProcessAlive(*pid)) return pid;
  return std::nullopt;
}

void SupervisorServiceManager::create(const ServiceDefinition& definition) {
  CheckServiceName(definition.name);
  if (!definition.executable.is_absolute()) throw ServiceError("The service program needs an absolute path");
  if (runningPid(definition.name)) throw ServiceError("The service " + definition.name + " is running");
  if (definition.systemAccount) EnsureSystemAccount(definition.user, options_.accountRunner);
  writeDefinition(definition);
}

bool SupervisorServiceManager::setDescription(const std::string& name, const std::string& description) {
  std::optional<ServiceDefinition> d = definition(name);
  if (!d) return false;
  d->description = description;
  writeDefinition(*d);  // a running service keeps running: only its start reads the definition
  return true;
}

void SupervisorServiceManager::writeDefinition(const ServiceDefinition& definition) {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0750);
  fs::path target = file(definition.name, ".json");
  fs::path temporary = folder_ / ("." + definition.name + ".json.tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ToJson(definition).dump(2) << '\n';
    if (!out.flush()) throw ServiceError("Cannot write " + temporary.string());
  }
  fs::rename(temporary, target);
}

void SupervisorServiceManager::remove(const std::string& name) {
  if (!fs::exists(file(name, ".json"))) throw ServiceError("The service " + name + " is not installed");
  stop(name);
  std::error_code ec;
  for (const char* suffix : {".json", ".pid", ".supervisor.pid", ".ready", ".exit", ".log"}) {
    fs::remove(file(name, suffix), ec);
  }
}

void SupervisorServiceManager::start(const std::string& name) { start(name, options_.startTimeout); }

void SupervisorServiceManager::start(const std::string& name, std::chrono::milliseconds timeout) {
  auto def = definition(name);
  if (!def) throw ServiceError("The service " + name + " is not installed");
  if (runningPid(name)) throw ServiceError("The service " + name + " is already running");
  std::error_code ec;
  for (const char* suffix : {".pid", ".supervisor.pid", ".ready", ".exit"}) fs::remove(file(name, suffix), ec);
  // The log keeps every run; this run's words begin here.
  const std::uintmax_t logStart = FileSize(file(name, ".log"));

  Launch launch;
  launch.pidFile = file(name, ".pid");
  launch.supervisorPidFile = file(name, ".supervisor.pid");
  launch.readyFile = file(name, ".ready");
  launch.exitFile = file(name, ".exit");
  launch.logFile = file(name, ".log");
  launch.workingDirectory =
      (def->workingDirectory.empty() ? def->executable.parent_path() : def->workingDirectory).string();

  std::map<std::string, std::string> environment = def->environment;
  PrepareAccount(*def, launch, environment);

  // An abstract socket: no path length limit and nothing to clean up in the state folder.
  std::string socketName =
      "@ovsupervisor/" + std::to_string(::getpid()) + "/" + std::to_string(socketCounter.fetch_add(1)) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketName.size() >= sizeof(address.sun_path)) throw ServiceError("Service name too long for a notify socket");
  std::memcpy(address.sun_path, socketName.data(), socketName.size());
  address.sun_path[0] = '\0';
  launch.notifyFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (launch.notifyFd < 0) throw ServiceError(std::string("socket: ") + std::strerror(errno));
  if (::bind(launch.notifyFd, reinterpret_cast<sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size())) != 0) {
    int error = errno;
    ::close(launch.notifyFd);
    throw ServiceError(std::string("Cannot create the notify socket: ") + std::strerror(error));
  }
  int reportPipe[2];
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) {
    ::close(launch.notifyFd);
    throw ServiceError(std::string("pipe: ") + std::strerror(errno));
  }
  launch.reportFd = reportPipe[1];

  launch.argvText.push_back(def->executable.string());
  launch.argvText.insert(launch.argvText.end(), def->arguments.begin(), def->arguments.end());
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) == 0) continue;
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos && environment.count(entry.substr(0, eq))) continue;
    launch.envText.push_back(std::move(entry));
  }
  for (const auto& [key, value] : environment) launch.envText.push_back(key + "=" + value);
  launch.envText.push_back("NOTIFY_SOCKET=" + socketName);
  for (auto& a : launch.argvText) launch.argv.push_back(a.data());
  launch.argv.push_back(nullptr);
  for (auto& e : launch.envText) launch.envp.push_back(e.data());
  launch.envp.push_back(nullptr);
  PrepareMonitorCommand(launch);

  pid_t first = ::fork();
  if (first < 0) {
    int error = errno;
    ::close(launch.notifyFd);
    ::close(reportPipe[0]);
    ::close(reportPipe[1]);
    throw ServiceError(std::string("fork: ") + std::strerror(error));
  }
  if (first == 0) {
    ::close(reportPipe[0]);
    ::setsid();
    pid_t monitor = ::fork();
    if (monitor == 0) ExecMonitor(launch);
    ::_exit(monitor < 0 ? 1 : 0);
  }
  ::close(launch.notifyFd);
  ::close(reportPipe[1]);
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {}

  std::string report;
  auto deadline = Clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd fd{reportPipe[0], POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[32];
    ssize_t n = ::read(reportPipe[0], buffer, sizeof buffer);
    if (n > 0) {
      report.append(buffer, static_cast<size_t>(n));
      continue;
    }
    break;  // the monitor closed its end: the report is complete
  }
  ::close(reportPipe[0]);

  if (!report.empty() && report[0] == 'R') return;
  if (timedOut) {
    stop(name);
    throw ServiceStartFailed(
        "The service " + name + " did not report readiness within " + std::to_string(timeout.count() / 1000) + " s",
        OutputSince(file(name, ".log"), logStart));
  }
  if (!report.empty() && report[0] == 'E') {
    throw ServiceStartFailed("The service " + name + " exited during its start with code " + report.substr(1),
                             OutputSince(file(name, ".log"), logStart));
  }
  throw ServiceError("The supervisor of " + name + " ended without a report");
}

void SupervisorServiceManager::stop(const std::string& name) {
  auto pid = runningPid(name);
  if (!pid) return;
  ::kill(*pid, SIGTERM);
  auto waitGone = [&](std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      // The monitor removes the pid file after it reaped the service and wrote the exit code.
      if (!fs::exists(file(name, ".pid"))) return true;
      auto monitor = ReadIntFile(file(name, ".supervisor.pid"));
      if (!ProcessAlive(*pid) && !(monitor && ProcessAlive(*monitor))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  if (waitGone(options_.stopTimeout)) return;
  ::kill(*pid, SIGKILL);
  if (!waitGone(std::chrono::milliseconds(5000))) {
    // The monitor itself is gone: clean up its files so the next start is possible.
    std::error_code ec;
    fs::remove(file(name, ".pid"), ec);
    fs::remove(file(name, ".ready"), ec);
  }
}

ServiceStatus SupervisorServiceManager::query(const std::string& name) {
  ServiceStatus status;
  if (!fs::exists(file(name, ".json"))) return status;
  status.lastExitCode = ReadIntFile(file(name, ".exit"));
  if (auto pid = runningPid(name)) {
    status.pid = *pid;
    status.state = fs::exists(file(name, ".ready")) ? ServiceState::Running : ServiceState::Starting;
    return status;
  }
  status.state = status.lastExitCode && *status.lastExitCode != 0 ? ServiceState::Failed : ServiceState::Stopped;
  return status;
}

}  // namespace platform::os
