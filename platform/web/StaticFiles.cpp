#include "platform/web/StaticFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "platform/web/Router.h"
#include "platform/web/WebRender.h"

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

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::string HttpDate(std::time_t time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm utc {};
  if (!::gmtime_r(&time, &utc)) return {};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
                kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool EntityTagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  auto opaque = [](std::string_view tag) {
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.size() >= 2 && tag[0] == 'W' && tag[1] == '/') tag.remove_prefix(2);
    return tag;
  };
  const std::string_view own = opaque(etag);
  while (!ifNoneMatch.empty()) {
    std::size_t comma = ifNoneMatch.find(',');
    std::string_view item = opaque(ifNoneMatch.substr(0, comma));
    if (item == "*" || (!own.empty() && item == own)) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

namespace {

std::string EntityTag(const struct stat& identity) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx.%lx-%llx\"", static_cast<unsigned long long>(identity.st_mtim.tv_sec),
                static_cast<unsigned long>(identity.st_mtim.tv_nsec),
                static_cast<unsigned long long>(identity.st_size));
  return text;
}

}  // namespace

std::shared_ptr<const StaticFileCache::File> StaticFileCache::Find(const std::filesystem::path& root,
                                                                   const std::string& relativePath) {
  std::string candidate = root.native();
  if (!relativePath.empty()) candidate += "/" + relativePath;
  struct stat identity {};
  if (::stat(candidate.c_str(), &identity) != 0) return nullptr;
  if (S_ISDIR(identity.st_mode)) {
    candidate += "/index.html";
    if (::stat(candidate.c_str(), &identity) != 0) return nullptr;
  }
  if (!S_ISREG(identity.st_mode)) return nullptr;

  std::string key = root.native();
  key += '\0';
  key += relativePath;
  {
    std::shared_lock lock(mutex_);
    auto found = entries_.find(key);
    if (found != entries_.end() && SameFile(found->second.identity, identity)) return found->second.file;
  }

  auto resolved = ResolveStaticFile(root, relativePath);
  if (!resolved) return nullptr;
  auto file = std::make_shared<File>();
  file->path = *resolved;
  file->contentType = ContentTypeForPath(file->path.native());
  file->etag = EntityTag(identity);
  file->lastModified = HttpDate(identity.st_mtim.tv_sec);
  const auto size = static_cast<std::size_t>(identity.st_size);
  if (size > maxFileSize_) return file;
  std::ifstream in(*resolved, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) return file;
  file->content = std::move(content);
  file->kept = true;
  // Kept for later look-ups only when the file read is still the one the look-up saw (not changed while it
  // was read).
  struct stat after {};
  if (::stat(resolved->c_str(), &after) != 0 || !SameFile(after, identity) || file->content.size() != size) return file;
  std::unique_lock lock(mutex_);
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    totalSize_ -= found->second.file->content.size();
    entries_.erase(found);
  }
  if (totalSize_ + size > maxTotalSize_) {
    entries_.clear();
    totalSize_ = 0;
  }
  entries_.emplace(std::move(key), Entry{identity, file});
  totalSize_ += size;
  return file;
}

}  // namespace platform::web
