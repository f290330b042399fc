#include "tests/support/ServiceProcess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "common/OVServiceSettings.h"
#include "common/OVStatusRecord.h"
#include "platform/base/Text.h"
#include "tests/support/LeakSuppressions.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace ovtest {

namespace fs = std::filesystem;

namespace {

// The "Servicename" of a settings text, or the service's default name.
std::string ServiceNameOf(const std::string& settings) {
  std::istringstream lines(settings);
  const std::string_view key = "servicename=";
  for (std::string line; std::getline(lines, line);)
    if (platform::startsWithNoCase(line, key)) return line.substr(key.size());
  return std::string(kDefaultServiceName);
}

// The program file a service's status record names (its Exename); empty when there is no record.
std::string RecordedProgram(const std::string& serviceName) {
  const int fd = ::shm_open(OVStatusSharedMemoryName(serviceName).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  struct stat st {};
  void* data = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kOVWebserverInfoSize))
    data = ::mmap(nullptr, kOVWebserverInfoSize, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return {};
  const std::string program = OVDecodeWebserverInfo(static_cast<const unsigned char*>(data)).Exename;
  ::munmap(data, kOVWebserverInfoSize);
  return program;
}

}  // namespace

ServiceProcess::ServiceProcess(fs::path folder, const std::string& settings, unsigned short port)
    : folder_(std::move(folder)),
      program_(folder_ / "OVCloudService"),
      serviceName_(ServiceNameOf(settings)),
      port_(port) {
  fs::create_directories(folder_);
  const fs::path built = fs::path(OV_BINARY_DIR) / "server/host/OVCloudService";
  std::error_code ec;
  fs::create_hard_link(built, program_, ec);
  if (ec) fs::copy_file(built, program_, fs::copy_options::overwrite_existing);
  TempFolder::WriteFile(folder_ / "ovcloudservice.ini", settings);
  TempFolder::WriteFile(folder_ / "lsan.supp", kLeakSuppressions);
  TempFolder::WriteFile(folder_ / "www" / "index.html", "<p>program folder</p>");
}

ServiceProcess::~ServiceProcess() {
  if (Running()) Kill();
}

bool ServiceProcess::Start() {
  if (Running()) return true;
  std::string program = program_.string();
  std::vector<char*> argv{program.data(), nullptr};
  // Not under a supervisor: no readiness message to send; the program's events go to a file of the folder.
  // The libraries' process-wide caches are no leak of the program: its exit code tells how it stopped.
  std::string leakOptions = "LSAN_OPTIONS=suppressions=" + (folder_ / "lsan.supp").string();
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) == 0) continue;
    if (std::strncmp(*e, "LSAN_OPTIONS=", 13) == 0) {
      leakOptions += std::string(":") + (*e + 13);
      continue;
    }
    environment.push_back(*e);
  }
  environment.push_back(leakOptions);
  environment.push_back("OV_EVENT_LOG_FILE=" + (folder_ / "events.txt").string());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  const std::string output = (folder_ / "output.txt").string();
  ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Listens(pid_, "127.0.0.1", port_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Kill();
  return false;
}

void ServiceProcess::Kill() {
  if (!Running()) return;
  ::kill(pid_, SIGKILL);
  Wait();
  // Only the record this program published: another instance of the same name (a service run beside the
  // tests) keeps its own. The record names the program file by its path, and each folder has a program of its
  // own (the paths are compared, not the files: the programs are hard links of one built file). The service
  // names itself by the path the system resolved.
  std::error_code ec;
  const fs::path program = fs::canonical(program_, ec);
  if (!ec && RecordedProgram(serviceName_) == program.string())
    ::shm_unlink(OVStatusSharedMemoryName(serviceName_).c_str());
}

int ServiceProcess::Stop() {
  if (!Running()) return -1;
  ::kill(pid_, SIGTERM);
  return Wait();
}

int ServiceProcess::Wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace ovtest
