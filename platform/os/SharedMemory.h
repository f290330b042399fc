// A named POSIX shared-memory block: the creator maps it read-write and removes the name when it is
// closed (unless the name was given to a block made since); readers map it read-only and never create it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform::os {

class SharedMemoryError : public std::runtime_error {
 public:
  explicit SharedMemoryError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  // The system's error number (EACCES: the block is there, but not for this user); 0 when there is none.
  int code() const { return code_; }

 private:
  int code_;
};

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the block, sized and zeroed, with the given mode (umask is not applied). A block left behind by
  // a crashed creator is replaced by a new one (one of another account that may not be removed is taken over
  // as it is, when this account may write it). The name is "/" plus [A-Za-z0-9_.-]; throws SharedMemoryError.
  static SharedMemory Create(const std::string& name, std::size_t size, mode_t mode = 0640);
  // Maps an existing block read-only; throws SharedMemoryError when it is missing or smaller than size.
  static SharedMemory OpenReadOnly(const std::string& name, std::size_t size);
  // True when a block of that name exists.
  static bool Exists(const std::string& name);
  // The name of the group that owns the block; empty when the block or its group cannot be found.
  static std::string OwnerGroup(const std::string& name);

  // Unmaps; the creator also removes the name. Idempotent.
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  bool IsCreator() const { return creator_; }
  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool creator_ = false;
  // The creator's block, to tell it from one made under the same name since.
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace platform::os
