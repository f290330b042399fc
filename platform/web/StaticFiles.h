// Static files of the document root. A request path is normalised and confined to the root:
// "..", "." segments, encoded dots, NUL, backslashes and hidden names are refused, and symlinks
// that lead out of the root are refused after resolving.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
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
  // A file as a look-up found it. A kept file is one object shared by every answer that sends it, for as long
  // as it stays the same on disk: its contents and header values are made once, not per request.
  struct File {
    std::filesystem::path path;  // resolved, inside the root
    std::string content;         // the whole file, when read
    bool kept = false;           // content holds the file; false: too big to keep, serve it from disk
    std::string contentType;     // by the resolved name's extension
    std::string etag;            // quoted; changes with the modification time and the size
    std::string lastModified;    // the modification time as an HTTP date
  };

  explicit StaticFileCache(std::size_t maxFileSize = 256 * 1024, std::size_t maxTotalSize = 32 * 1024 * 1024)
      : maxFileSize_(maxFileSize), maxTotalSize_(maxTotalSize) {}

  // The file for a normalised relative path, as ResolveStaticFile finds it; nullptr when there is none.
  // root must be canonical.
  std::shared_ptr<const File> Find(const std::filesystem::path& root, const std::string& relativePath);

 private:
  struct Entry {
    struct stat identity;
    std::shared_ptr<const File> file;
  };

  const std::size_t maxFileSize_;
  const std::size_t maxTotalSize_;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // by root and relative path
  std::size_t totalSize_ = 0;
};

// The HTTP date of a time ("Sun, 06 Nov 1994 08:49:37 GMT"), whatever the process's locale.
std::string HttpDate(std::time_t time);

// Does an If-None-Match header name this entity tag? "*" names every one; "W/" prefixes are ignored (the weak
// comparison a conditional GET asks for).
bool EntityTagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace platform::web
