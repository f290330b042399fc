#include "platform/os/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/os/ServiceManager.h"

namespace platform::os {

namespace fs = std::filesystem;

fs::path NamedMutex::DefaultFolder() {
  std::error_code ec;
  const fs::path base = fs::is_directory("/run/lock", ec) ? "/run/lock" : "/tmp";
  const uid_t user = ::geteuid();
  return base / (user == 0 ? std::string("ovcloud") : "ovcloud-" + std::to_string(user));
}

namespace {

// The folder is a real one (no link), this user's or root's, and no one else may add or swap files in it.
void CheckLockFolder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    throw std::runtime_error("Cannot use the lock folder " + folder.string() + ": " + std::strerror(errno));
  const bool ownedRight = info.st_uid == ::geteuid() || info.st_uid == 0;
  bool closed = !(info.st_mode & (S_IWGRP | S_IWOTH)) || (info.st_mode & S_ISVTX);
  // A folder of our own made open by a lax umask is closed again.
  if (!closed && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
    closed = ::chmod(folder.c_str(), info.st_mode & 07755) == 0;
  if (!S_ISDIR(info.st_mode) || !ownedRight || !closed)
    throw std::runtime_error("The lock folder " + folder.string() + " is not a folder of this user's own");
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name, const fs::path& folder) {
  if (!IsValidServiceName(name)) throw std::runtime_error("Invalid mutex name \"" + name + "\"");
  std::error_code ec;
  fs::create_directories(folder, ec);
  CheckLockFolder(folder);
  path_ = folder / (name + ".lock");
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd_ < 0) throw std::runtime_error("Cannot open lock file " + path_.string() + ": " + std::strerror(errno));
}

NamedMutex::~NamedMutex() {
  if (locked_) unlock();
  if (fd_ >= 0) ::close(fd_);
}

void NamedMutex::lock() {
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::runtime_error("Cannot lock " + path_.string() + ": " + std::strerror(errno));
  }
  locked_ = true;
}

bool NamedMutex::try_lock() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    locked_ = true;
    return true;
  }
  if (errno != EWOULDBLOCK && errno != EINTR) {
    throw std::runtime_error("Cannot lock " + path_.string() + ": " + std::strerror(errno));
  }
  return false;
}

bool NamedMutex::try_lock_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (try_lock()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void NamedMutex::unlock() {
  ::flock(fd_, LOCK_UN);
  locked_ = false;
}

}  // namespace platform::os
