#include "server/status/OVStatusMapping.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVLog.h"

namespace {

struct Mapping {
  std::mutex lock;
  std::string group;
  std::string serviceName;
  std::unique_ptr<platform::os::NamedMutex> owner;
  platform::os::SharedMemory block;
  pid_t pid = getpid();
  bool warnedTaken = false;  // another instance's record was reported once
  // After a failed creation the next try waits a second, so requests do not retry it one by one.
  std::chrono::steady_clock::time_point nextTry{};

  // A forked child inherits the parent's mapping and lock file: they stay the parent's. The child
  // neither unmaps-and-removes the block nor unlocks the lock (both objects are left alone on purpose).
  void ForgetInherited() {
    if (pid == getpid()) return;
    if (block.IsOpen()) new platform::os::SharedMemory(std::move(block));
    (void)owner.release();
    serviceName.clear();
    pid = getpid();
  }

  void Close() {
    block.Close();
    if (owner) owner->unlock();
    owner.reset();
    serviceName.clear();
  }
};

Mapping& TheMapping() {
  static Mapping mapping;
  return mapping;
}

// -1 when the group is unknown (the block keeps the process's group).
gid_t GroupId(const std::string& name) {
  if (name.empty()) return static_cast<gid_t>(-1);
  long size = sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  group entry{};
  group* found = nullptr;
  if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return static_cast<gid_t>(-1);
  }
  return found->gr_gid;
}

}  // namespace

namespace {

bool Open(Mapping& m, const std::string& serviceName) {
  std::string shmName = OVStatusSharedMemoryName(serviceName);
  std::unique_ptr<platform::os::NamedMutex> owner;
  try {
    // In the folder of the whole machine: an instance of the same name under any account is found.
    owner = std::make_unique<platform::os::NamedMutex>(OVStatusLockName(serviceName),
                                                       platform::os::NamedMutex::MachineFolder());
  } catch (const std::exception& e) {
    // No lock folder: publish without the guard rather than not at all.
    if (!m.warnedTaken) OVLog(std::string("  WARNING: the status record is published unguarded: ") + e.what());
  }
  if (owner && !owner->try_lock()) {
    // Another running instance took this name first, under this account or another: the record is its own. Said
    // once, where the administrator looks: the log and standard error.
    if (!m.warnedTaken) {
      m.warnedTaken = true;
      const std::optional<pid_t> holder = owner->recordedHolder();
      const std::string warning =
          "WARNING: the status record \"" + shmName + "\" belongs to another instance of the service \"" + serviceName +
          "\", running" + (holder ? " as process " + std::to_string(*holder) : std::string()) +
          " under this account or another; this one serves requests but publishes no status. Give each instance a "
          "name of its own (-name).";
      OVLog("  " + warning);
      std::fprintf(stderr, "OVCloudService: %s\n", warning.c_str());
    }
    return false;
  }
  try {
    platform::os::SharedMemory block = platform::os::SharedMemory::Create(shmName, kOVWebserverInfoSize, 0640);
    gid_t gid = GroupId(m.group);
    if (!m.group.empty() && gid == static_cast<gid_t>(-1)) {
      OVLog("  WARNING: status group \"" + m.group + "\" not found; the status record keeps the service's group");
    } else if (gid != static_cast<gid_t>(-1)) {
      int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
      // A group the service is no member of cannot be given without privileges; the block then keeps
      // the service's group, which is the safe side.
      if (fd < 0 || fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        OVLog("  WARNING: the status record cannot be given to the group \"" + m.group + "\" (" + strerror(errno) +
              "): the service's account must be a member of it");
      }
      if (fd >= 0) close(fd);
    }
    m.owner = std::move(owner);
    m.block = std::move(block);
    m.serviceName = serviceName;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void OVMMFSetGroup(const std::string& groupName) {
  Mapping& m = TheMapping();
  std::lock_guard guard(m.lock);
  m.group = groupName;
}

bool OVMMFWrite(TOVWebserverInfo& info, const std::string& serviceName) {
  // Encoded outside the lock; only the time of the write is stamped inside it.
  TOVWebserverInfoBytes bytes = OVEncodeWebserverInfo(info);
  Mapping& m = TheMapping();
  std::lock_guard guard(m.lock);
  m.ForgetInherited();
  if (m.block.IsOpen() && m.serviceName != serviceName) m.Close();
  if (!m.block.IsOpen()) {
    auto now = std::chrono::steady_clock::now();
    if (now < m.nextTry) return false;
    if (!Open(m, serviceName)) {
      m.nextTry = now + std::chrono::seconds(1);
      return false;
    }
  }
  info.DateTimeLastWrite = OVNow().toDays();
  std::memcpy(bytes.data() + OVStatusRecordLayout::DateTimeLastWrite, &info.DateTimeLastWrite, sizeof(double));
  std::memcpy(m.block.Data(), bytes.data(), bytes.size());
  return true;
}

void OVMMFClose() {
  Mapping& m = TheMapping();
  std::lock_guard guard(m.lock);
  m.ForgetInherited();
  m.Close();
  m.nextTry = {};
}
