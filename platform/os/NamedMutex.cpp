#include "platform/os/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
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
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return fs::path(runtime) / "ovcloud";
  if (::geteuid() == 0) return "/run/lock/ovcloud";
  return fs::temp_directory_path() / "ovcloud-locks";
}

NamedMutex::NamedMutex(const std::string& name, const fs::path& folder) {
  if (!IsValidServiceName(name)) throw std::runtime_error("Invalid mutex name \"" + name + "\"");
  std::error_code ec;
  fs::create_directories(folder, ec);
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
