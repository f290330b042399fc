// Static files of the document root. A request path is normalised and confined to the root:
// "..", "." segments, encoded dots, NUL, backslashes and hidden names are refused, and symlinks
// that lead out of the root are refused after resolving.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace platform::web
