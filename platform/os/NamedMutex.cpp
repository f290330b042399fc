#include "platform/os/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace platform::os {

namespace fs = std::filesystem;

namespace {

fs::path LockBase() {
  std::error_code ec;
  return fs::is_directory("/run/lock", ec) ? "/run/lock" : "/tmp";
}

bool IsLockName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (unsigned char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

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

// True while the open file is the one at the path (it was neither removed nor replaced).
bool IsFileAt(int fd, const fs::path& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

fs::path NamedMutex::DefaultFolder() {
  const uid_t user = ::geteuid();
  return LockBase() / (user == 0 ? std::string("ovcloud") : "ovcloud-" + std::to_string(user));
}

fs::path NamedMutex::MachineFolder() { return LockBase(); }

NamedMutex::NamedMutex(const std::string& name, const fs::path& folder) {
  if (!IsLockName(name)) throw std::runtime_error("Invalid mutex name \"" + name + "\"");
  std::error_code ec;
  fs::create_directories(folder, ec);
  CheckLockFolder(folder);
  path_ = folder / (name + ".lock");
  open();
}

NamedMutex::~NamedMutex() {
  if (locked_) unlock();
  closeFile();
}

void NamedMutex::open() {
  // Readable to all: in a folder of the machine a process of another account locks the same file.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  writable_ = fd_ >= 0;
  // Another account's file, left by its holder: a lock needs no right to write.
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("Cannot open lock file " + path_.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    closeFile();
    throw std::runtime_error("The lock file " + path_.string() + " is no plain file");
  }
  // A file made under a strict umask is opened to the others' locks all the same.
  if (writable_ && info.st_uid == ::geteuid() && (info.st_mode & 0777) != 0644) ::fchmod(fd_, 0644);
}

void NamedMutex::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

bool NamedMutex::acquire(bool wait) {
  for (;;) {
    if (fd_ < 0) open();
    if (::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return false;
      throw std::runtime_error("Cannot lock " + path_.string() + ": " + std::strerror(errno));
    }
    // The last holder removed the file while this one waited for it: the lock guards nothing, try the new one.
    if (IsFileAt(fd_, path_)) break;
    closeFile();
  }
  locked_ = true;
  if (writable_) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
    if (::ftruncate(fd_, 0) == 0) {
      ssize_t ignored = ::pwrite(fd_, text, static_cast<size_t>(length), 0);
      (void)ignored;
    }
  }
  return true;
}

void NamedMutex::lock() { acquire(true); }

bool NamedMutex::try_lock() { return acquire(false); }

bool NamedMutex::try_lock_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (try_lock()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void NamedMutex::unlock() {
  if (!locked_) return;
  // Removed while still held, so that a waiter finds it gone and opens a new one; a file of another account in a
  // folder of the machine stays (only its owner may remove it) and is used again.
  if (fd_ >= 0 && IsFileAt(fd_, path_)) ::unlink(path_.c_str());
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  closeFile();
  locked_ = false;
}

std::optional<pid_t> NamedMutex::recordedHolder() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char text[32] = {};
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return std::nullopt;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || (*end != '\n' && *end != '\0') || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool NamedMutex::take_over() {
  if (locked_) return true;
  // Only the file this object has open is removed: one a quicker taker put there meanwhile stays its own.
  if (fd_ >= 0 && IsFileAt(fd_, path_) && ::unlink(path_.c_str()) != 0) return false;
  closeFile();
  return try_lock();
}

}  // namespace platform::os
