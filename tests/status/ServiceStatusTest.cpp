// The real OVCloudService program publishing its status: counted requests in the shared memory, the
// website pages, and the shared memory gone after SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/OVStatusRecord.h"
#include "platform/os/SharedMemory.h"
#include "server/status/Controller.Website.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"

using namespace ovtest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

fs::path BuiltProgram() { return fs::path(OV_BINARY_DIR) / "server/host/OVCloudService"; }

class RunningService {
 public:
  RunningService(const std::string& serviceName, unsigned short port) {
    program_ = folder_.Dir() / "OVCloudService";
    std::error_code ec;
    fs::create_hard_link(BuiltProgram(), program_, ec);
    if (ec) fs::copy_file(BuiltProgram(), program_);
    // No outgoing requests: no external-IP checks, update checks off and no update address.
    WriteFile(folder_.Dir() / "ovcloudservice.ini",
              "[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
                  "\n[general]\ncheckIPinterval=-1\n[updatecheck]\nuseupdatecheck=0\n");
    WriteFile(folder_.Dir() / "www" / "index.html", "<p>start</p>");
    std::string programText = program_.string();
    std::string nameSwitch = "-name";
    std::string name = serviceName;
    std::vector<char*> argv{programText.data(), nameSwitch.data(), name.data(), nullptr};
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0) envText.push_back(*e);
    }
    envText.push_back("OV_EVENT_LOG_FILE=" + (folder_.Dir() / "events.txt").string());
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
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
  ASSERT_TRUE(WaitFor([&] { return CanConnect("127.0.0.1", port); }, 60s));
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
