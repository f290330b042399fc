#include "platform/os/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::os {

std::vector<std::string> UnloadableLibraries(const std::vector<std::string>& names) {
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      failed.push_back(name);
      continue;
    }
    ::dlclose(library);
  }
  return failed;
}

}  // namespace platform::os
