// A mutex shared between processes by name: an exclusive flock(2) on a lock file. The kernel drops
// the lock when its holder dies, so a crash never leaves it taken. Each object is its own open file,
// so two objects of one process exclude each other too. Not recursive.
//
// The holder writes its process id into the file and removes the file when it unlocks, so lock files
// of names no longer in use do not pile up. A lock counts only while the file it is taken on is still
// the one at the path: a taker whose file was removed or replaced meanwhile opens the new one and tries
// again. The file is opened close-on-exec; a process forked without exec shares the lock with its parent.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::os {

class NamedMutex {
 public:
  // The lock file lives in `folder` as "<name>.lock" (the folder is created when missing). The name
  // must be a plain file name ([A-Za-z0-9_.-], no leading ".", at most 200 characters), and the folder
  // this user's or root's and closed to the writes of others (a stranger's folder could hold the lock or
  // swap the file); throws std::runtime_error otherwise.
  NamedMutex(const std::string& name, const std::filesystem::path& folder = DefaultFolder());
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  void lock();
  bool try_lock();
  // Tries until the time-out has passed.
  bool try_lock_for(std::chrono::milliseconds timeout);
  // Removes the lock file (when it is still the one locked and this account may remove it) and unlocks.
  void unlock();

  // The process id the holder of the lock recorded; nothing when the file is missing or records none (a
  // holder of an older program, or one that could not write the file).
  std::optional<pid_t> recordedHolder() const;
  // Takes the name over from a holder that no longer counts (the caller decided so, e.g. from
  // recordedHolder()): the file it holds is removed and the lock taken on a new one. False when another
  // process took the new one first, or the file cannot be removed.
  bool take_over();

  const std::filesystem::path& path() const { return path_; }

  // One place for every process of the user, whatever its environment says (a program started from the
  // desktop and one started by hand or through sudo must find each other's locks): /run/lock/ovcloud for
  // root, /run/lock/ovcloud-<uid> for any other user; /tmp in their stead where /run/lock is missing.
  static std::filesystem::path DefaultFolder();
  // One place for every process of the machine, whatever its account: /run/lock itself (/tmp where it is
  // missing). The files there are readable to all, so that a process of any account can take the lock.
  static std::filesystem::path MachineFolder();

 private:
  bool acquire(bool wait);
  void open();
  void closeFile();
  std::filesystem::path path_;
  int fd_ = -1;
  bool writable_ = false;
  bool locked_ = false;
};

}  // namespace platform::os
