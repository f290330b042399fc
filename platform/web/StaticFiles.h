// Static files of the document root. A request path is normalised and confined to the root:
// "..", "." segments, encoded dots, NUL, backslashes and hidden names are refused, and symlinks
// that lead out of the root are refused after resolving.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::web {

// The path relative to the document root ("assets/app.js", "" for the root itself), or nullopt when
// the request path must be refused. rawPath is the path as sent (percent-encoded). The result never
// starts with "/", never holds a "." or ".." segment, a NUL or a backslash.
std::optional<std::string> NormalizeStaticPath(std::string_view rawPath);

// The regular file to serve for a normalised relative path: the file itself, or for a folder its
// "index.html". nullopt when it does not exist, is not a regular file, or resolves outside root.
// root must be a canonical folder path.
std::optional<std::filesystem::path> ResolveStaticFile(const std::filesystem::path& root,
                                                       const std::string& relativePath);

// ResolveStaticFile with the resolution and the contents of small files kept in memory. Each look-up still
// takes one stat of the requested path (following symlinks) and reuses what it kept only while device,
// inode, size and modification time are those it kept them with: a changed, replaced or removed file, and
// a symlink that now leads to another file, are resolved and confined to the root afresh. Thread-safe.
class StaticFileCache {
 public:
  struct File {
    std::filesystem::path path;                  // resolved, inside the root
    std::shared_ptr<const std::string> content;  // null for a file too big to keep: serve it from disk
  };

  explicit StaticFileCache(std::size_t maxFileSize = 256 * 1024, std::size_t maxTotalSize = 32 * 1024 * 1024)
      : maxFileSize_(maxFileSize), maxTotalSize_(maxTotalSize) {}

  // The file for a normalised relative path, as ResolveStaticFile finds it. root must be canonical.
  std::optional<File> Find(const std::filesystem::path& root, const std::string& relativePath);

 private:
  struct Entry {
    struct stat identity;
    File file;
  };

  const std::size_t maxFileSize_;
  const std::size_t maxTotalSize_;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // by root and relative path
  std::size_t totalSize_ = 0;
};

}  // namespace platform::web
