#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"

using namespace platform::os;
namespace fs = std::filesystem;

namespace {
std::string UniqueName(const char* stem) { return std::string("/") + stem + std::to_string(::getpid()); }
}  // namespace

TEST(SharedMemory, CreatorWritesReaderSeesAndCloseRemovesTheName) {
  std::string name = UniqueName("ovtestshm");
  {
    SharedMemory block = SharedMemory::Create(name, 2568);
    ASSERT_TRUE(block.IsCreator());
    EXPECT_TRUE(SharedMemory::Exists(name));
    std::memcpy(block.Data(), "hello", 5);

    SharedMemory reader = SharedMemory::OpenReadOnly(name, 2568);
    EXPECT_FALSE(reader.IsCreator());
    EXPECT_EQ(std::memcmp(reader.Data(), "hello", 5), 0);
    EXPECT_THROW(SharedMemory::OpenReadOnly(name, 4096), SharedMemoryError);
    reader.Close();
    EXPECT_TRUE(SharedMemory::Exists(name));  // a reader's close leaves the block
  }
  EXPECT_FALSE(SharedMemory::Exists(name));
  EXPECT_THROW(SharedMemory::OpenReadOnly(name, 2568), SharedMemoryError);
}

TEST(SharedMemory, CreateTakesOverALeftoverBlockZeroed) {
  std::string name = UniqueName("ovtestshmstale");
  SharedMemory first = SharedMemory::Create(name, 64);
  std::memset(first.Data(), 0xAB, 64);
  SharedMemory second = SharedMemory::Create(name, 64);
  EXPECT_EQ(static_cast<unsigned char*>(second.Data())[10], 0);
  second.Close();
  first.Close();
  EXPECT_FALSE(SharedMemory::Exists(name));
}

TEST(SharedMemory, NamesThatAreNoPlainNameAreRefused) {
  for (const char* name : {"noslash", "/a/b", "/", "/sp ace", "/../x/y"}) {
    EXPECT_THROW(SharedMemory::Create(name, 16), SharedMemoryError) << name;
  }
}

TEST(NamedMutex, ExcludesOtherHoldersAndIsFreedWhenTheHolderDies) {
  fs::path folder = fs::temp_directory_path() / ("ov_mutex_" + std::to_string(::getpid()));
  {
    NamedMutex a("OVCloudServer", folder);
    NamedMutex b("OVCloudServer", folder);
    a.lock();
    EXPECT_FALSE(b.try_lock());
    EXPECT_FALSE(b.try_lock_for(std::chrono::milliseconds(30)));
    a.unlock();
    EXPECT_TRUE(b.try_lock());
    b.unlock();

    pid_t child = ::fork();
    if (child == 0) {
      NamedMutex held("OVCloudServer", folder);
      held.lock();
      ::_exit(0);  // dies holding the lock
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(a.try_lock_for(std::chrono::milliseconds(500)));
  }
  EXPECT_THROW(NamedMutex("../x", folder), std::runtime_error);
  fs::remove_all(folder);
}

// The lock of a name is found in one place whatever the environment of the process says, and a folder that is not
// the user's own (another's, or a link) is refused rather than used.
TEST(NamedMutex, OnePlaceWhateverTheEnvironmentAndOnlyAFolderOfOurOwn) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtime ? runtime : "";
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent/runtime", 1);
  const fs::path withRuntime = NamedMutex::DefaultFolder();
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(NamedMutex::DefaultFolder(), withRuntime);
  if (runtime) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  {
    NamedMutex held("OVMutexPlace" + std::to_string(::getpid()));
    EXPECT_EQ(held.path().parent_path(), withRuntime);
    EXPECT_TRUE(held.try_lock());
  }

  const fs::path base = fs::temp_directory_path() / ("ov_mutex_dirs_" + std::to_string(::getpid()));
  fs::create_directories(base / "real");
  fs::create_directory_symlink(base / "real", base / "link");
  EXPECT_THROW(NamedMutex("OVCloudServer", base / "link"), std::runtime_error);
  if (::geteuid() == 0) {
    fs::create_directories(base / "strangers");
    ASSERT_EQ(::chown((base / "strangers").c_str(), 65534, 65534), 0);
    EXPECT_THROW(NamedMutex("OVCloudServer", base / "strangers"), std::runtime_error);
  }
  // Our own folder left open by a lax umask is closed again and used.
  fs::create_directories(base / "open");
  ::chmod((base / "open").c_str(), 0777);
  NamedMutex own("OVCloudServer", base / "open");
  struct stat info {};
  ASSERT_EQ(::stat((base / "open").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  fs::remove_all(base);
}

// A creator's close removes its own block only: a block made since under the name (the next run's) stays.
TEST(SharedMemory, CloseLeavesABlockMadeSinceUnderTheName) {
  std::string name = UniqueName("ovtestshmnext");
  SharedMemory first = SharedMemory::Create(name, 64);
  SharedMemory second = SharedMemory::Create(name, 64);
  std::memcpy(second.Data(), "next", 4);
  first.Close();
  ASSERT_TRUE(SharedMemory::Exists(name));
  SharedMemory reader = SharedMemory::OpenReadOnly(name, 64);
  EXPECT_EQ(std::memcmp(reader.Data(), "next", 4), 0);
  second.Close();
  EXPECT_FALSE(SharedMemory::Exists(name));
}

// The holder records its process id and removes the file when it unlocks; a taker that opened the file before
// it was removed takes the lock on the new one, so two takers never both hold the name.
TEST(NamedMutex, UnlockRemovesTheFileAndTheNextHolderRecordsItself) {
  const fs::path folder = fs::temp_directory_path() / ("ov_mutex_file_" + std::to_string(::getpid()));
  {
    NamedMutex a("OVCloudServer", folder), b("OVCloudServer", folder), c("OVCloudServer", folder);
    ASSERT_TRUE(a.try_lock());
    EXPECT_EQ(a.recordedHolder(), ::getpid());
    a.unlock();
    EXPECT_FALSE(fs::exists(a.path()));
    EXPECT_EQ(a.recordedHolder(), std::nullopt);
    EXPECT_TRUE(b.try_lock());  // b's file was removed: it opens the new one
    EXPECT_TRUE(fs::exists(b.path()));
    EXPECT_FALSE(c.try_lock());
    EXPECT_FALSE(a.try_lock());
    b.unlock();
    EXPECT_TRUE(c.try_lock());
  }
  EXPECT_FALSE(fs::exists(folder / "OVCloudServer.lock"));  // the destructor unlocked and removed it
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

// A lock held only by a process that inherited it (forked without exec) from a holder that has ended is taken over:
// the file is made anew; the inheritor keeps a lock on a file no one looks at.
TEST(NamedMutex, TakeOverLeavesTheInheritorBehind) {
  const fs::path folder = fs::temp_directory_path() / ("ov_mutex_take_" + std::to_string(::getpid()));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    NamedMutex held("OVCloudServiceConfigTake", folder);
    if (!held.try_lock()) ::_exit(1);
    if (::fork() == 0) {  // the inheritor: keeps the open file, and with it the lock
      const pid_t self = ::getpid();
      if (::write(ready[1], &self, sizeof self) != sizeof self) ::_exit(1);
      for (;;) ::pause();
    }
    ::_exit(0);  // ends holding the lock, which its child keeps
  }
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pid_t inheritor = 0;
  ASSERT_EQ(::read(ready[0], &inheritor, sizeof inheritor), static_cast<ssize_t>(sizeof inheritor));
  NamedMutex mine("OVCloudServiceConfigTake", folder);
  EXPECT_FALSE(mine.try_lock());
  EXPECT_EQ(mine.recordedHolder(), holder);
  EXPECT_TRUE(mine.take_over());
  EXPECT_EQ(mine.recordedHolder(), ::getpid());
  NamedMutex other("OVCloudServiceConfigTake", folder);
  EXPECT_FALSE(other.try_lock());  // the new file is held
  mine.unlock();
  EXPECT_TRUE(other.try_lock());
  other.unlock();
  ::kill(inheritor, SIGKILL);
  ::close(ready[0]);
  ::close(ready[1]);
  fs::remove_all(folder);
}

// In the folder of the machine, processes of two accounts find each other's lock: neither takes the name while
// the other holds it, and a file left by the other account's holder that ended is locked again.
TEST(NamedMutex, TheMachineFolderExcludesAcrossAccounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second account needs root; this test runs as user " << ::geteuid();
  const fs::path folder = fs::temp_directory_path() / ("ov_mutex_machine_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);  // as /run/lock
  const std::string name = "ovcloud.OVMMFNotifyCloudShared";
  // The other account: 0 when it took the lock, 1 when it was held; with `keep` it holds it until killed.
  auto asNobody = [&](bool keep, int* report) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      try {
        NamedMutex held(name, folder);
        const bool taken = held.try_lock();
        if (!keep) ::_exit(taken ? 0 : 1);
        char answer = taken ? '0' : '1';
        if (::write(report[1], &answer, 1) != 1) ::_exit(101);
        for (;;) ::pause();
      } catch (...) {
        ::_exit(102);
      }
    }
    return child;
  };
  auto exitCode = [](pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  {
    NamedMutex root(name, folder);
    ASSERT_TRUE(root.try_lock());
    EXPECT_EQ(exitCode(asNobody(false, nullptr)), 1) << "the other account took a name root holds";
  }
  EXPECT_FALSE(fs::exists(folder / (name + ".lock")));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t holder = asNobody(true, report);
  char answer = 0;
  ASSERT_EQ(::read(report[0], &answer, 1), 1);
  EXPECT_EQ(answer, '0');
  struct stat file {};
  ASSERT_EQ(::stat((folder / (name + ".lock")).c_str(), &file), 0);
  EXPECT_EQ(file.st_uid, 65534u);
  EXPECT_EQ(file.st_mode & 0777, 0644u);  // others can open it to lock it
  NamedMutex root(name, folder);
  EXPECT_FALSE(root.try_lock()) << "root took a name the other account holds";
  EXPECT_EQ(root.recordedHolder(), holder);
  ::kill(holder, SIGKILL);
  EXPECT_EQ(exitCode(holder), 128 + SIGKILL);
  EXPECT_TRUE(root.try_lock()) << "the file of a holder that ended is locked again";
  root.unlock();
  ::close(report[0]);
  ::close(report[1]);
  fs::remove_all(folder);
}
