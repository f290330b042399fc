// libFuzzer target: the static-file path normaliser. No crash, and no accepted path that could leave
// the document root (no "." or ".." segment, no NUL, no backslash, not absolute).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/web/StaticFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  auto normalised = platform::web::NormalizeStaticPath(raw);
  if (!normalised) return 0;
  const std::string& path = *normalised;
  if (!path.empty() && (path.front() == '/' || path.back() == '/')) std::abort();
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) std::abort();
  std::size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.front() == '.') std::abort();
    start = end + 1;
  }
  // The joined path stays under the root by the file system's own reading too.
  std::filesystem::path joined = (std::filesystem::path("/srv/www") / path).lexically_normal();
  if (joined.native().rfind("/srv/www", 0) != 0) std::abort();
  return 0;
}
