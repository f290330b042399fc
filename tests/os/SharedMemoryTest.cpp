#include <gtest/gtest.h>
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
