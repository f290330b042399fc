/*
 * Keeps a process-wide set of temporary file paths under one mutex. Removal unlinks a path and
 * forgets it; RemoveAllTempFiles unlinks every remaining path and sets the ending flag, after
 * which registering unlinks at once.
 */
#include "platform/os/TempFiles.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_set>

namespace platform::os {

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_set<std::string> files;
  bool ending = false;
};

Registry& TheRegistry() {
  // Never destroyed: a thread still at work while the process ends may yet remove its file.
  static Registry* registry = new Registry;
  return *registry;
}

bool Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

void RegisterTempFile(const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (r.ending) {
    Unlink(path);
    return;
  }
  r.files.insert(path);
}

bool RemoveTempFile(const std::string& path) {
  // The path leaves the set only after a successful unlink, so RemoveAllTempFiles retries one that
  // failed.
  if (!Unlink(path)) return false;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.files.erase(path);
  return true;
}

void RemoveAllTempFiles() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.ending = true;
  for (const std::string& path : r.files) Unlink(path);
  r.files.clear();
}

}  // namespace platform::os
