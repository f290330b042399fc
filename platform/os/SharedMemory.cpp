#include "platform/os/SharedMemory.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::os {

namespace {

void CheckName(const std::string& name) {
  bool ok = name.size() >= 2 && name.size() <= 250 && name[0] == '/';
  for (size_t i = 1; ok && i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
  }
  if (!ok) throw SharedMemoryError("Invalid shared memory name \"" + name + "\"");
}

std::string Errno(const std::string& what, const std::string& name) {
  return what + " \"" + name + "\": " + std::strerror(errno);
}

// Where the C library keeps the blocks: a block's file there can be looked at without the right to open it.
std::string BlockFile(const std::string& name) { return "/dev/shm" + name; }

// Removes the name only while it still names that block: one made since by another process stays.
void UnlinkIfSame(const std::string& name, dev_t device, ino_t inode) {
  struct stat info {};
  if (::lstat(BlockFile(name).c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode)
    ::shm_unlink(name.c_str());
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : name_(std::move(other.name_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      creator_(std::exchange(other.creator_, false)),
      device_(other.device_),
      inode_(other.inode_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    name_ = std::move(other.name_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    creator_ = std::exchange(other.creator_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

SharedMemory SharedMemory::Create(const std::string& name, std::size_t size, mode_t mode) {
  CheckName(name);
  // A block left here is made anew, so that it is this process's own and Close removes nothing but it. One of
  // another account that this one may not remove is opened and taken over as it is.
  ::shm_unlink(name.c_str());
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  const bool made = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) throw SharedMemoryError(Errno("Cannot create shared memory", name));
  struct stat info {};
  // Readers must never see a stale size or old contents of a block left by a crashed run.
  if (::fstat(fd, &info) != 0 || ::fchmod(fd, mode) != 0 || ::ftruncate(fd, 0) != 0 ||
      ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    std::string message = Errno("Cannot size shared memory", name);
    ::close(fd);
    if (made) ::shm_unlink(name.c_str());
    throw SharedMemoryError(message);
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) {
    std::string message = Errno("Cannot map shared memory", name);
    UnlinkIfSame(name, info.st_dev, info.st_ino);
    throw SharedMemoryError(message);
  }
  SharedMemory block;
  block.name_ = name;
  block.data_ = data;
  block.size_ = size;
  block.creator_ = true;
  block.device_ = info.st_dev;
  block.inode_ = info.st_ino;
  return block;
}

SharedMemory SharedMemory::OpenReadOnly(const std::string& name, std::size_t size) {
  CheckName(name);
  int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    const int code = errno;
    throw SharedMemoryError(Errno("Cannot open shared memory", name), code);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < size) {
    ::close(fd);
    throw SharedMemoryError("Shared memory \"" + name + "\" is smaller than " + std::to_string(size) + " bytes");
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) throw SharedMemoryError(Errno("Cannot map shared memory", name));
  SharedMemory block;
  block.name_ = name;
  block.data_ = data;
  block.size_ = size;
  return block;
}

bool SharedMemory::Exists(const std::string& name) {
  CheckName(name);
  int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno != ENOENT;
  ::close(fd);
  return true;
}

std::string SharedMemory::OwnerGroup(const std::string& name) {
  CheckName(name);
  struct stat info {};
  if (::stat(BlockFile(name).c_str(), &info) != 0) return {};
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->gr_name;
}

void SharedMemory::Close() {
  if (data_) ::munmap(data_, size_);
  if (creator_) UnlinkIfSame(name_, device_, inode_);
  data_ = nullptr;
  size_ = 0;
  creator_ = false;
}

}  // namespace platform::os
