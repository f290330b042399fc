// A mutex shared between processes by name: an exclusive flock(2) on a lock file. The kernel drops
// the lock when its holder dies, so a crash never leaves it taken. Each object is its own open file,
// so two objects of one process exclude each other too. Not recursive.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace platform::os {

class NamedMutex {
 public:
  // The lock file lives in `folder` as "<name>.lock" (the folder is created when missing). The name
  // must be a valid service-style name, and the folder this user's or root's and closed to the writes of
  // others (a stranger's folder could hold the lock or swap the file); throws std::runtime_error otherwise.
  NamedMutex(const std::string& name, const std::filesystem::path& folder = DefaultFolder());
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  void lock();
  bool try_lock();
  // Tries until the time-out has passed.
  bool try_lock_for(std::chrono::milliseconds timeout);
  void unlock();

  const std::filesystem::path& path() const { return path_; }

  // One place for every process of the user, whatever its environment says (a program started from the
  // desktop and one started by hand or through sudo must find each other's locks): /run/lock/ovcloud for
  // root, /run/lock/ovcloud-<uid> for any other user; /tmp in their stead where /run/lock is missing.
  static std::filesystem::path DefaultFolder();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace platform::os
