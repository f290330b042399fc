// Stored document contents: one zlib stream (RFC 1950: header, deflate data, Adler-32 trailer) of the file's
// bytes. Rows written by any zlib-compatible program read back here and the other way round.
//
// Files are compressed while they are read, in chunks, so a large report never sits in memory twice; the
// compressed result is one buffer because it is bound to the blob column as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A zlib failure (corrupt or truncated stored content, a file that cannot be read).
class EZlibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size of the chunks in which contents are read and inflated (640 KiB).
inline constexpr std::size_t kZlibChunkSize = 655360;

// Fastest compression: what stored contents are written with.
inline constexpr int kZlibStoreLevel = 1;

// Compresses the whole file into `target` (replacing its content). Returns the file's size in bytes.
std::int64_t CompressFileToStream(const std::string& fileName, std::vector<std::uint8_t>& target, int level);

// Compresses `source` into `target` (replacing its content).
void CompressStreamToStream(std::string_view source, std::vector<std::uint8_t>& target, int level);

// Inflates one complete zlib stream. A stream that ends early, carries bytes after its end, fails its
// checksum or would inflate to more than `maxSize` bytes raises EZlibError.
void DecompressStream(std::string_view source, std::string& target,
                      std::size_t maxSize = std::numeric_limits<std::size_t>::max());
// The same, handing every inflated chunk to `sink` instead of collecting it.
void DecompressStream(std::string_view source, const std::function<void(std::string_view chunk)>& sink);
