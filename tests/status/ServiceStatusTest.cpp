// The real OVCloudService program publishing its status: counted requests in the shared memory, the
// website pages, and the shared memory gone after SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "common/OVStatusRecord.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"
#include "server/status/Controller.Website.h"
#include "server/status/OVStatusMapping.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"

using namespace ovtest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

fs::path BuiltProgram() { return fs::path(OV_BINARY_DIR) / "server/host/OVCloudService"; }

// How a test runs the program beyond its name and port.
struct RunAs {
  std::optional<uid_t> account;  // another account (uid = gid), given the program folder but the program; else ours
  bool output = false;           // standard output and error into "output.txt" of the program folder, log on
};

class RunningService {
 public:
  RunningService(const std::string& serviceName, unsigned short port, const RunAs& as = {}) {
    program_ = folder_.Dir() / "OVCloudService";
    std::error_code ec;
    fs::create_hard_link(BuiltProgram(), program_, ec);
    if (ec) fs::copy_file(BuiltProgram(), program_);
    // No outgoing requests: no external-IP checks, update checks off and no update address.
    WriteFile(folder_.Dir() / "ovcloudservice.ini",
              "[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n[general]\ncheckIPinterval=-1\n" +
                  (as.output ? "uselogger=1\n" : "") + "[updatecheck]\nuseupdatecheck=0\n");
    WriteFile(folder_.Dir() / "www" / "index.html", "<p>start</p>");
    std::vector<std::string> words;
    if (as.account) {
      // The program stays root's (it is a link to the built one): the account gets what it writes.
      for (const auto& entry : fs::recursive_directory_iterator(folder_.Dir()))
        if (entry.path() != program_) ::lchown(entry.path().c_str(), *as.account, *as.account);
      ::chown(folder_.Dir().c_str(), *as.account, *as.account);
      const std::string id = std::to_string(*as.account);
      words = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    for (const std::string& word : {program_.string(), std::string("-name"), serviceName}) words.push_back(word);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0) envText.push_back(*e);
    }
    envText.push_back("OV_EVENT_LOG_FILE=" + (folder_.Dir() / "events.txt").string());
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (folder_.Dir() / "output.txt").string();
    if (as.output) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningService() { Terminate(); }

  // Sends SIGTERM and waits; returns the exit status.
  int Terminate() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  bool Started() const { return pid_ > 0; }
  // Whether the program itself listens on that port (on 127.0.0.1).
  bool Serves(unsigned short port) const { return pid_ > 0 && Listens(pid_, "127.0.0.1", port); }
  // Ends it at once, as a crash would: it cannot remove what it published.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // What it wrote to standard output and error, and its log files.
  std::string Said() const {
    std::string text = ReadFile(folder_.Dir() / "output.txt");
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.Dir() / "logs", ec))
      if (entry.is_regular_file()) text += ReadFile(entry.path());
    return text;
  }

 private:
  TempFolder folder_;
  fs::path program_;
  pid_t pid_ = -1;
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace

TEST(ServiceStatus, TheRunningServiceCountsEveryRequestAndRemovesItsStatusOnSigterm) {
  std::string serviceName = "OVStatusProc" + std::to_string(getpid());
  std::string shm = OVStatusSharedMemoryName(serviceName);
  unsigned short port = FreePort();
  RunningService service(serviceName, port);
  ASSERT_TRUE(service.Started());
  ASSERT_TRUE(WaitFor([&] { return service.Serves(port); }, 60s));
  ASSERT_TRUE(WaitFor([&] { return platform::os::SharedMemory::Exists(shm); }, 5s))
      << "the running service published no status record " << shm;

  constexpr int kThreads = 8, kRequests = 250;
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        if (Get(port, "/_status").status != 200) ++failures;
      }
    });
  }
  for (auto& client : clients) client.join();
  ASSERT_EQ(failures.load(), 0);
  {
    auto block = platform::os::SharedMemory::OpenReadOnly(shm, kOVWebserverInfoSize);
    TOVWebserverInfo r = OVDecodeWebserverInfo(static_cast<const unsigned char*>(block.Data()));
    EXPECT_EQ(r.CommandCount, kThreads * kRequests);
    EXPECT_EQ(r.Port, port);
    EXPECT_EQ(r.IP, "127.0.0.1");
    EXPECT_EQ(r.PatchlevelApplication, 89);
    EXPECT_EQ(r.Options & ovsoTLS, 0u);
    EXPECT_NE(r.DateTimeStarted, 0);
    EXPECT_EQ(r.Version.size() - std::count(r.Version.begin(), r.Version.end(), '.'), r.Version.size() - 3)
        << "four parts: " << r.Version;
    EXPECT_TRUE(r.Exename.ends_with("/OVCloudService")) << r.Exename;
    EXPECT_TRUE(r.DatabaseInifile.ends_with("/ovcloudservice.ini")) << r.DatabaseInifile;
  }

  auto status = Get(port, "/_status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, TWebSiteController::StatusPage());
  for (const char* path : {"/", "/login"}) {
    auto answer = Get(port, path);
    EXPECT_EQ(answer.status, 302) << path;
    EXPECT_EQ(answer.header("Location"), "/index.html") << path;
  }

  int exit = service.Terminate();
  EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
  EXPECT_FALSE(platform::os::SharedMemory::Exists(shm));
}

namespace {

// The port of the published record; 0 while there is none.
int PublishedPort(const std::string& shm) {
  try {
    auto block = platform::os::SharedMemory::OpenReadOnly(shm, kOVWebserverInfoSize);
    return OVDecodeWebserverInfo(static_cast<const unsigned char*>(block.Data())).Port;
  } catch (const platform::os::SharedMemoryError&) {
    return 0;
  }
}

}  // namespace

// Two instances of one service name under two accounts: the second is told and leaves the first's record alone (it
// neither writes it nor removes it when it stops); a record left by an instance that was killed is taken over by the
// next one, whatever the account that left it.
TEST(ServiceStatus, OneRecordPerServiceNameWhateverTheAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "a second account needs root; this test runs as user " << geteuid();
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv, which runs the program as another account, is missing";
  const std::string name = "OVStatusTwo" + std::to_string(getpid());
  const std::string shm = OVStatusSharedMemoryName(name);
  const std::string taken = "belongs to another instance of the service \"" + name + "\", running as process ";
  auto serving = [](RunningService& service, unsigned short port) {
    return service.Started() && WaitFor([&] { return service.Serves(port); }, 60s);
  };
  // Watched for three seconds, three status-thread rounds of the other instance.
  auto staysWith = [&](unsigned short port) {
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
      if (PublishedPort(shm) != port) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  };

  const unsigned short first = FreePort();
  RunningService other(name, first, {65534, true});
  ASSERT_TRUE(serving(other, first)) << other.Said();
  ASSERT_TRUE(WaitFor([&] { return PublishedPort(shm) == first; }, 10s));
  {
    const unsigned short second = FreePort();
    RunningService root(name, second, {std::nullopt, true});
    ASSERT_TRUE(serving(root, second)) << root.Said();
    EXPECT_TRUE(staysWith(first)) << "the administrator's instance wrote the record of the other account's";
    EXPECT_NE(root.Said().find(taken), std::string::npos) << root.Said();
    const int exit = root.Terminate();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
    EXPECT_EQ(PublishedPort(shm), first) << "the second instance removed the first one's record when it stopped";
  }
  EXPECT_EQ(other.Said().find(taken), std::string::npos);

  other.Kill();
  ASSERT_TRUE(platform::os::SharedMemory::Exists(shm));  // left behind
  const unsigned short third = FreePort();
  RunningService next(name, third, {std::nullopt, true});
  ASSERT_TRUE(serving(next, third)) << next.Said();
  EXPECT_TRUE(WaitFor([&] { return PublishedPort(shm) == third; }, 10s)) << "the left record was not taken over";
  {
    const unsigned short fourth = FreePort();
    RunningService late(name, fourth, {65534, true});
    ASSERT_TRUE(serving(late, fourth)) << late.Said();
    EXPECT_TRUE(staysWith(third));
    EXPECT_NE(late.Said().find(taken), std::string::npos) << late.Said();
  }
  EXPECT_EQ(PublishedPort(shm), third);
  next.Terminate();
  EXPECT_FALSE(platform::os::SharedMemory::Exists(shm));
  // A clean stop leaves no lock file behind.
  EXPECT_FALSE(fs::exists(platform::os::NamedMutex::MachineFolder() / (OVStatusLockName(name) + ".lock")));
}

// The tests' own service program, killed: its record goes with it, but a record of another instance of the same
// name (a service run beside the tests) stays, however the killed program was started.
TEST(ServiceStatus, AKilledTestProgramRemovesOnlyTheRecordItPublished) {
  const std::string name = "OVStatusKill" + std::to_string(getpid());
  const std::string shm = OVStatusSharedMemoryName(name);
  TempFolder folders;
  auto settings = [&](unsigned short port) {
    return "[general]\nServicename=" + name +
           "\ncheckIPinterval=-1\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
           "\n[updatecheck]\nuseupdatecheck=0\n";
  };
  {
    // The other instance: it holds the name's lock and published its record, which names its own program.
    platform::os::NamedMutex owner(OVStatusLockName(name), platform::os::NamedMutex::MachineFolder());
    ASSERT_TRUE(owner.try_lock());
    TOVWebserverInfo record;
    record.Exename = "/opt/ovcloud/OVCloudService";
    record.Port = 1;
    const TOVWebserverInfoBytes bytes = OVEncodeWebserverInfo(record);
    auto block = platform::os::SharedMemory::Create(shm, kOVWebserverInfoSize, 0600);
    std::memcpy(block.Data(), bytes.data(), bytes.size());

    const unsigned short port = FreePort();
    ServiceProcess beside(folders.Dir() / "beside", settings(port), port);
    ASSERT_TRUE(beside.Start());
    beside.Kill();
    EXPECT_EQ(PublishedPort(shm), 1) << "the killed program removed the record of another instance";
    block.Close();  // the record's creator removes it
    owner.unlock();
  }
  const unsigned short port = FreePort();
  ServiceProcess alone(folders.Dir() / "alone", settings(port), port);
  ASSERT_TRUE(alone.Start());
  ASSERT_TRUE(WaitFor([&] { return PublishedPort(shm) == port; }, 10s));
  alone.Kill();
  EXPECT_FALSE(platform::os::SharedMemory::Exists(shm));
}
