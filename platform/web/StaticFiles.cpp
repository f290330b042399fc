#include "platform/web/StaticFiles.h"

#include <system_error>

#include "platform/web/Router.h"

namespace platform::web {

std::optional<std::string> NormalizeStaticPath(std::string_view rawPath) {
  if (rawPath.empty() || rawPath.front() != '/') return std::nullopt;
  std::string result;
  std::size_t start = 1;
  while (start <= rawPath.size()) {
    std::size_t end = rawPath.find('/', start);
    if (end == std::string_view::npos) end = rawPath.size();
    std::string_view raw = rawPath.substr(start, end - start);
    start = end + 1;
    if (raw.empty()) continue;
    auto segment = PercentDecode(raw);
    if (!segment || segment->empty()) return std::nullopt;
    // Decoding happens per segment, so an encoded "/" or "\" would smuggle a separator; a leading
    // dot covers ".", "..", their encoded forms and hidden files such as ".htpasswd".
    if (segment->front() == '.') return std::nullopt;
    for (char c : *segment) {
      if (c == '/' || c == '\\' || c == '\0') return std::nullopt;
    }
    if (!result.empty()) result.push_back('/');
    result += *segment;
  }
  return result;
}

std::optional<std::filesystem::path> ResolveStaticFile(const std::filesystem::path& root,
                                                       const std::string& relativePath) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path candidate = relativePath.empty() ? root : root / relativePath;
  auto status = fs::status(candidate, error);
  if (error) return std::nullopt;
  if (fs::is_directory(status)) {
    candidate /= "index.html";
    status = fs::status(candidate, error);
    if (error) return std::nullopt;
  }
  if (!fs::is_regular_file(status)) return std::nullopt;
  // A symlink inside the root may point anywhere: judge the resolved path, not the requested one.
  fs::path resolved = fs::canonical(candidate, error);
  if (error) return std::nullopt;
  const std::string& rootText = root.native();
  const std::string& resolvedText = resolved.native();
  if (resolvedText.size() <= rootText.size() || resolvedText.compare(0, rootText.size(), rootText) != 0)
    return std::nullopt;
  if (rootText.back() != '/' && resolvedText[rootText.size()] != '/') return std::nullopt;
  return resolved;
}

}  // namespace platform::web
