// Service control through our supervisor: the small test service for the time-out and failure cases, the real
// OVCloudService program for the whole round of create, start, query, stop and delete.
#include "common/vxServiceControl.h"

#include "common/OVStatusRecord.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SharedMemory.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"

using ovtest::FreePort;
using ovtest::ScopedEnv;
using ovtest::TempFolder;

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class ServiceControl : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::os::SupervisorServiceManager::Options options;
    options.stopTimeout = std::chrono::milliseconds(1500);
    SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state", options));
  }
  void TearDown() override {
    for (const std::string& name : {std::string("OVCtlTest"), real}) DeleteWindowsService("", name);
    SetServiceControlManager(nullptr);
  }
  TempFolder temp;
  const std::string real = "OVCtlReal" + std::to_string(::getpid());  // the real program's service name
};

}  // namespace

TEST_F(ServiceControl, UnknownServicesRemoteMachinesAndBadNames) {
  EXPECT_EQ(GetWindowsServiceState("", "OVCtlTest"), SERVICE_STATE_UNKNOWN);
  EXPECT_FALSE(StopWindowsService("", "OVCtlTest"));
  EXPECT_FALSE(DeleteWindowsService("", "OVCtlTest"));
  EXPECT_THROW(StartWindowsService("", "OVCtlTest", 5), EServiceControlError);
  EXPECT_THROW(StartWindowsService("", "../etc", 5), EServiceControlError);
  EXPECT_THROW(StartWindowsService("otherhost.invalid", "OVCtlTest", 5), EServiceControlError);
  EXPECT_FALSE(CreateWindowsService("", OV_TEST_SERVICE, "bad/name", SERVICE_AUTO_START, "", "", "x"));
  EXPECT_FALSE(CreateWindowsService("", OV_TEST_SERVICE, "OVCtlTest", SERVICE_AUTO_START, "", "nosuchuser_ov", "x"));
  EXPECT_FALSE(CreateWindowsService("otherhost.invalid", OV_TEST_SERVICE, "OVCtlTest", 2, "", "", "x"));
  EXPECT_TRUE(IsLocalMachineName(""));
  EXPECT_TRUE(IsLocalMachineName("localhost"));
  EXPECT_FALSE(IsLocalMachineName("otherhost.invalid"));
}

// The dedicated service account is made by the manager when missing; a named user must exist already.
TEST(ServiceControlAccount, TheServiceAccountIsMadeWhenMissing) {
  TempFolder temp;
  std::vector<std::string> made;
  platform::os::SupervisorServiceManager::Options options;
  options.accountRunner = [&](const std::vector<std::string>& argv, std::string*) {
    made.push_back(argv.back());
    return 0;
  };
  auto manager = std::make_shared<platform::os::SupervisorServiceManager>(temp / "state", options);
  SetServiceControlManager(manager);
  ::setenv("OV_SERVICE_ACCOUNT", "ov-no-such-account", 1);
  EXPECT_TRUE(
      CreateWindowsService("", OV_TEST_SERVICE, "OVCtlAccount", SERVICE_AUTO_START, "", "ov-no-such-account", "x"));
  ::unsetenv("OV_SERVICE_ACCOUNT");
  EXPECT_EQ(made, std::vector<std::string>{"ov-no-such-account"});
  ASSERT_TRUE(manager->definition("OVCtlAccount").has_value());
  EXPECT_TRUE(manager->definition("OVCtlAccount")->systemAccount);
  EXPECT_EQ(manager->definition("OVCtlAccount")->user, "ov-no-such-account");
  EXPECT_TRUE(DeleteWindowsService("", "OVCtlAccount"));
  SetServiceControlManager(nullptr);
}

TEST_F(ServiceControl, StartThatTimesOutOrFailsAnswersFalse) {
  // The test service's first argument is its behaviour; "-name" makes it stay silent (never ready).
  ASSERT_TRUE(CreateWindowsService("", std::string("\"") + OV_TEST_SERVICE + "\"", "OVCtlTest", SERVICE_DEMAND_START,
                                   "secret", "LocalSystem", "Test"));
  EXPECT_EQ(GetWindowsServiceState("", "OVCtlTest"), SERVICE_STOPPED);
  auto definition = std::dynamic_pointer_cast<platform::os::SupervisorServiceManager>(ServiceControlManager())
                        ->definition("OVCtlTest");
  ASSERT_TRUE(definition);
  EXPECT_EQ(definition->executable, OV_TEST_SERVICE);  // quotes removed
  EXPECT_FALSE(definition->autoStart);
  EXPECT_EQ(definition->user, "");
  EXPECT_EQ(TempFolder::ReadFile(temp / "state/OVCtlTest.json").find("secret"), std::string::npos);

  auto begin = Clock::now();
  EXPECT_FALSE(StartWindowsService("", "OVCtlTest", 1));
  auto waited = Clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(GetWindowsServiceState("", "OVCtlTest"), SERVICE_STOPPED);
  EXPECT_TRUE(DeleteWindowsService("", "OVCtlTest"));
  EXPECT_EQ(GetWindowsServiceState("", "OVCtlTest"), SERVICE_STATE_UNKNOWN);
}

TEST_F(ServiceControl, TheRealServiceProgramRunsAndStops) {
  fs::path program = fs::path(temp.Path()) / "OVCloudService";
  std::error_code ec;
  fs::create_hard_link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", program, ec);
  if (ec) fs::copy_file(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", program);
  unsigned short port = FreePort();
  // Its status record is the machine's: a name of this test process's own.
  const std::string record = OVStatusSharedMemoryName(real);
  TempFolder::WriteFile(temp / "ovcloudservice.ini", "[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  fs::create_directories(temp / "www");
  TempFolder::WriteFile(temp / "www/index.html", "<p>x</p>");

  ASSERT_TRUE(CreateWindowsService("", program.string(), real, SERVICE_AUTO_START, "", "", "OV Cloud Test"));
  EXPECT_EQ(GetWindowsServiceState("", real), SERVICE_STOPPED);
  EXPECT_TRUE(StopWindowsService("", real));  // stopping a stopped service
  ASSERT_TRUE(StartWindowsService("", real, 59));
  EXPECT_EQ(GetWindowsServiceState("", real), SERVICE_RUNNING);
  // The service knows its name: its status thread publishes the record under it.
  auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!platform::os::SharedMemory::Exists(record) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(platform::os::SharedMemory::Exists(record));
  auto begin = Clock::now();
  EXPECT_TRUE(StartWindowsService("", real, 30));  // already running: at once
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
  EXPECT_TRUE(StopWindowsService("", real));
  EXPECT_EQ(GetWindowsServiceState("", real), SERVICE_STOPPED);
  EXPECT_FALSE(platform::os::SharedMemory::Exists(record));
  EXPECT_TRUE(DeleteWindowsService("", real));
  EXPECT_EQ(GetWindowsServiceState("", real), SERVICE_STATE_UNKNOWN);
}

TEST(ServiceControlWaitCursor, StopShowsTheWaitCursorForTheWholeCall) {
  int begun = 0, ended = 0;
  SetServiceWaitCursorHooks([&] { ++begun; }, [&] { ++ended; });
  StopWindowsService("", "NoSuchServiceHere");
  SetServiceWaitCursorHooks(nullptr, nullptr);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
}
