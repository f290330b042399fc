// The status record as the service writes it into shared memory, read back as the configuration
// program reads it: a read-only mapping decoded with the shared codec.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/os/SharedMemory.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVLog.h"
#include "server/status/OVCloudStatus.h"
#include "server/status/OVStatusMapping.h"
#include "server/status/OVStatusService.h"
#include "tests/support/TempFolder.h"

namespace {

std::string UniqueService(const char* stem) { return std::string(stem) + std::to_string(getpid()); }

TOVWebserverInfo ReadRecord(const std::string& serviceName) {
  auto block = platform::os::SharedMemory::OpenReadOnly(OVStatusSharedMemoryName(serviceName), kOVWebserverInfoSize);
  return OVDecodeWebserverInfo(static_cast<const unsigned char*>(block.Data()));
}

TOVStatusConfiguration SampleConfig(const std::string& serviceName) {
  TOVStatusConfiguration c;
  c.ServiceName = serviceName;
  c.IP = "127.0.0.1";
  c.Port = 9123;
  c.DocumentRoot = "/opt/ov/www";
  c.UseIntegratedWebserver = true;
  c.useauthorization = true;
  c.UseLogger = false;
  c.UseSSL = true;
  c.DatabaseInifile = "/opt/ov/ovcloudservice.ini";
  c.Database = "SQLITE: ov.db";
  c.ApiUrl = "https://example.invalid/api";
  c.ApiKey = "secret-key";
  c.useApiKey = true;
  c.REST_API_LEVEL = 1;
  c.DateTimeStarted = 46000.5;
  c.Exename = "/opt/ov/OVCloudService";
  c.Version = "1.0.0.0";
  return c;
}

}  // namespace

TEST(StatusRecordWriter, WritesTheServiceStateAndRemovesTheBlockOnClose) {
  std::string name = UniqueService("OVStatusWriter");
  std::string shm = OVStatusSharedMemoryName(name);
  {
    TOVCloudStatus status(SampleConfig(name));
    status.CountCommand(10, 100);
    status.CountCommand(5, 0);
    double before = OVNow().toDays();
    ASSERT_TRUE(status.MMFWriteStatus());

    int fd = shm_open(shm.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_size, 2568);

    TOVWebserverInfo r = ReadRecord(name);
    EXPECT_GE(r.DateTimeCreated, before - 1.0 / 86400);
    EXPECT_GE(r.DateTimeLastWrite, r.DateTimeCreated);
    EXPECT_EQ(r.DateTimeLastCommand, 0);
    EXPECT_EQ(r.IP, "127.0.0.1");
    EXPECT_EQ(r.Port, 9123);
    EXPECT_EQ(r.CommandCount, 2);
    EXPECT_EQ(r.BytesReceived, 15);
    EXPECT_EQ(r.BytesSent, 100);
    EXPECT_EQ(r.ErrorCount, 0);
    EXPECT_EQ(r.DateTimeStarted, 46000.5);
    EXPECT_EQ(r.Options, 1u | 2u | 8u) << "compression (always), logins and TLS; logging off";
    EXPECT_FALSE(r.WebserverUseSSL);
    EXPECT_EQ(r.Version, "1.0.0.0");
    EXPECT_EQ(r.Exename, "/opt/ov/OVCloudService");
    EXPECT_EQ(r.Database, "SQLITE: ov.db");
    EXPECT_EQ(r.APIKey, "secret-key");
    EXPECT_TRUE(r.useApiKey);
    EXPECT_EQ(r.PatchlevelApplication, 89);
    EXPECT_EQ(r.REST_API_LEVEL, 1);
    EXPECT_EQ(r.WebserverUsername, "");
    EXPECT_EQ(r.Titel, "");
  }
  // The status's end closed the block: the name is gone.
  errno = 0;
  EXPECT_LT(shm_open(shm.c_str(), O_RDONLY, 0), 0);
  EXPECT_EQ(errno, ENOENT);
}

// The compression bit is always set and WebserverUseSSL never: the desktop program reads them so.
TEST(StatusRecordWriter, OptionsFollowTheSwitches) {
  std::string name = UniqueService("OVStatusOptions");
  for (int bits = 0; bits < 16; bits += 2) {
    auto config = SampleConfig(name);
    config.useauthorization = bits & 2;
    config.UseLogger = bits & 4;
    config.UseSSL = bits & 8;
    TOVCloudStatus status(config);
    ASSERT_TRUE(status.MMFWriteStatus());
    TOVWebserverInfo r = ReadRecord(name);
    EXPECT_EQ(r.Options, static_cast<std::uint32_t>(bits | 1));
    EXPECT_FALSE(r.WebserverUseSSL);
  }
}

// Logging switched on is off in the record while the day's file cannot be opened (the desktop program then says
// so), and on again once a line finds its file.
TEST(StatusRecordWriter, ALogWhoseFileCannotBeOpenedIsOff) {
  const std::string name = UniqueService("OVStatusLogOff");
  ovtest::TempFolder folder;
  ovtest::WriteFile(folder.Dir() / "blocked", "a file, no folder");
  auto config = SampleConfig(name);
  config.UseLogger = true;
  OVSetLogging(true);
  const struct {
    std::filesystem::path logs;
    bool on;
  } rows[] = {{folder.Dir() / "blocked" / "logs", false}, {folder.Dir() / "logs", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.logs.string());
    OVSetLogFolder(row.logs.string());
    OVLog("a line");
    TOVCloudStatus status(config);
    ASSERT_TRUE(status.MMFWriteStatus());
    EXPECT_EQ(ReadRecord(name).Options & ovsoLogger, row.on ? ovsoLogger : 0u);
  }
  OVSetLogging(false);
  OVSetLogFolder({});
}

TEST(StatusRecordWriter, ConcurrentWritersLeaveAWholeRecord) {
  std::string name = UniqueService("OVStatusConcurrent");
  auto status = std::make_shared<TOVCloudStatus>(SampleConfig(name));
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        status->CountCommand(1, 2);
        ASSERT_TRUE(status->MMFWriteStatus());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  ASSERT_TRUE(status->MMFWriteStatus());
  TOVWebserverInfo r = ReadRecord(name);
  EXPECT_EQ(r.CommandCount, 4000);
  EXPECT_EQ(r.BytesReceived, 4000);
  EXPECT_EQ(r.BytesSent, 8000);
  EXPECT_EQ(r.DocumentRoot, "/opt/ov/www");
}

TEST(StatusRecordWriter, CountersWrapLikeTheRecordsIntegers) {
  std::string name = UniqueService("OVStatusWrap");
  TOVCloudStatus status(SampleConfig(name));
  status.CountCommand(0, 0x7FFFFFFF);
  status.CountCommand(0, 2);
  EXPECT_EQ(status.BytesSent(), INT32_MIN + 1);
}

TEST(StatusRecordWriter, ASecondProcessOfTheSameNameDoesNotTouchTheRecord) {
  std::string name = UniqueService("OVStatusOwner");
  TOVCloudStatus status(SampleConfig(name));
  status.CountCommand(1, 1);
  ASSERT_TRUE(status.MMFWriteStatus());
  const std::string errors = "/tmp/" + name + ".stderr";
  pid_t child = fork();
  if (child == 0) {
    // The child is a second service of that name: it must neither write nor remove the block, and says so.
    if (!std::freopen(errors.c_str(), "w", stderr)) _exit(2);
    TOVWebserverInfo other;
    other.CommandCount = 999;
    bool written = OVMMFWrite(other, name);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the wait before the next try
    written = OVMMFWrite(other, name) || written;
    OVMMFClose();
    std::fflush(stderr);
    _exit(written ? 1 : 0);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "the second writer was not refused";
  EXPECT_EQ(ReadRecord(name).CommandCount, 1);
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(errors.c_str());
  const std::string warning = "belongs to another instance of the service \"" + name + "\"";
  ASSERT_NE(said.find(warning), std::string::npos) << said;
  EXPECT_EQ(said.find(warning, said.find(warning) + 1), std::string::npos) << "said more than once: " << said;
}

TEST(StatusRecordWriter, AnUnknownGroupKeepsTheServicesGroup) {
  std::string name = UniqueService("OVStatusGroup");
  auto config = SampleConfig(name);
  config.SharedMemoryGroup = "no-such-group-ovtest";
  TOVCloudStatus status(config);
  ASSERT_TRUE(status.MMFWriteStatus());
  struct stat info {};
  int fd = shm_open(OVStatusSharedMemoryName(name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  fstat(fd, &info);
  close(fd);
  EXPECT_EQ(info.st_gid, getegid());
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(StatusSettings, ReadByTheRulesOfTheServer) {
  struct Row {
    const char* ini;
    bool tls;
    int sessionMinutes;
  };
  const Row rows[] = {
      {"", false, 60},
      {"[SSL]\nsslactive=1\n", true, 60},
      {"[SSL]\nsslactive=2\n", false, 60},  // switched on as a Boolean, but the server speaks plain HTTP
      {"[SSL]\nsslactive=true\n", false, 60},
      {"[general]\nsessiontimeout=5\n", false, 5},
      {"[general]\nsessiontimeout=0\n", false, 60},
      {"[general]\nsessiontimeout=x\n", false, 60},
  };
  char folder[] = "/tmp/ovstatussettingsXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string ini = std::string(folder) + "/ovcloudservice.ini";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ini);
    FILE* file = fopen(ini.c_str(), "w");
    fputs(row.ini, file);
    fclose(file);
    TOVStatusSettings s = OVReadStatusSettings(ini);
    EXPECT_EQ(s.UseSSL, row.tls);
    EXPECT_EQ(s.SessionTimeoutMinutes, row.sessionMinutes);
    EXPECT_EQ(s.ExternalIPUrl, "");
  }
  FILE* file = fopen(ini.c_str(), "w");
  fputs(
      "[general]\ncheckIPurl=http://127.0.0.1:1/ip\nstatusgroup=ovadmin\n[updatecheck]\n"
      "updatecheckurl=http://127.0.0.1:1/check_update_ovweb.php\n",
      file);
  fclose(file);
  TOVStatusSettings s = OVReadStatusSettings(ini);
  EXPECT_EQ(s.ExternalIPUrl, "http://127.0.0.1:1/ip");
  EXPECT_EQ(s.UpdateUrl, "http://127.0.0.1:1/check_update_ovweb.php");
  EXPECT_EQ(s.SharedMemoryGroup, "ovadmin");
  unlink(ini.c_str());
  rmdir(folder);
}

TEST(StatusService, StartPublishesStopEndsTheThreadCloseRemovesTheRecord) {
  std::string name = UniqueService("OVStatusService");
  auto config = SampleConfig(name);
  config.CheckIPInterval = -1;
  config.CheckUpdateInterval = -1;
  OVStatusStart(config);
  ASSERT_NE(OVCloudStatus(), nullptr);
  // The service reports itself ready once the start returns: whoever looks then finds the record.
  ASSERT_TRUE(platform::os::SharedMemory::Exists(OVStatusSharedMemoryName(name)));
  EXPECT_EQ(ReadRecord(name).Port, 9123) << "the record is written before the start returns";
  OVStatusStop();
  EXPECT_NE(OVCloudStatus(), nullptr) << "requests still count until the record is closed";
  OVStatusClose();
  EXPECT_EQ(OVCloudStatus(), nullptr);
  EXPECT_FALSE(platform::os::SharedMemory::Exists(OVStatusSharedMemoryName(name)));
}
