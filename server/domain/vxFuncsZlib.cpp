#include "server/domain/vxFuncsZlib.h"

#include <zlib.h>

#include <fstream>
#include <memory>

namespace {

std::string ZlibMessage(const z_stream& stream, int code, const char* what) {
  std::string text = std::string("zlib ") + what + " error " + std::to_string(code);
  if (stream.msg) text += std::string(": ") + stream.msg;
  return text;
}

// A deflate stream that appends its output to a byte vector.
class Deflater {
 public:
  Deflater(std::vector<std::uint8_t>& target, int level) : target_(target) {
    if (level < Z_NO_COMPRESSION || level > Z_BEST_COMPRESSION) level = Z_DEFAULT_COMPRESSION;
    const int code = deflateInit(&stream_, level);
    if (code != Z_OK) throw EZlibError(ZlibMessage(stream_, code, "deflateInit"));
    target_.clear();
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Write(const char* data, std::size_t size, bool last) {
    // zlib counts in 32-bit units: feed large inputs in pieces.
    do {
      const std::size_t piece = std::min<std::size_t>(size, kZlibChunkSize);
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      stream_.avail_in = static_cast<uInt>(piece);
      data += piece;
      size -= piece;
      const int flush = last && size == 0 ? Z_FINISH : Z_NO_FLUSH;
      int code;
      do {
        const std::size_t before = target_.size();
        const std::size_t room = std::max<std::size_t>(deflateBound(&stream_, stream_.avail_in), 64 * 1024);
        target_.resize(before + room);
        stream_.next_out = target_.data() + before;
        stream_.avail_out = static_cast<uInt>(room);
        code = deflate(&stream_, flush);
        target_.resize(before + room - stream_.avail_out);
        if (code == Z_STREAM_ERROR) throw EZlibError(ZlibMessage(stream_, code, "deflate"));
      } while (stream_.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    } while (size > 0);
  }

 private:
  z_stream stream_{};
  std::vector<std::uint8_t>& target_;
};

}  // namespace

std::int64_t CompressFileToStream(const std::string& fileName, std::vector<std::uint8_t>& target, int level) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EZlibError("Cannot open file for reading: " + fileName);
  Deflater deflater(target, level);
  std::unique_ptr<char[]> buffer(new char[kZlibChunkSize]);
  std::int64_t total = 0;
  for (;;) {
    in.read(buffer.get(), static_cast<std::streamsize>(kZlibChunkSize));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) throw EZlibError("Cannot read file: " + fileName);
    total += static_cast<std::int64_t>(got);
    const bool last = in.eof();
    deflater.Write(buffer.get(), got, last);
    if (last) break;
  }
  target.shrink_to_fit();
  return total;
}

void CompressStreamToStream(std::string_view source, std::vector<std::uint8_t>& target, int level) {
  Deflater deflater(target, level);
  deflater.Write(source.data(), source.size(), true);
}

void DecompressStream(std::string_view source, const std::function<void(std::string_view chunk)>& sink) {
  z_stream stream{};
  int code = inflateInit(&stream);
  if (code != Z_OK) throw EZlibError(ZlibMessage(stream, code, "inflateInit"));
  struct End {
    z_stream& s;
    ~End() { inflateEnd(&s); }
  } end{stream};
  std::unique_ptr<char[]> buffer(new char[kZlibChunkSize]);
  const char* next = source.data();
  std::size_t left = source.size();
  code = Z_OK;
  while (code != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (left == 0) throw EZlibError("zlib inflate error: the stored content ends early");
      const std::size_t piece = std::min<std::size_t>(left, kZlibChunkSize);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
      stream.avail_in = static_cast<uInt>(piece);
      next += piece;
      left -= piece;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer.get());
    stream.avail_out = static_cast<uInt>(kZlibChunkSize);
    code = inflate(&stream, Z_NO_FLUSH);
    if (code == Z_NEED_DICT || code == Z_DATA_ERROR || code == Z_MEM_ERROR || code == Z_STREAM_ERROR)
      throw EZlibError(ZlibMessage(stream, code, "inflate"));
    const std::size_t produced = kZlibChunkSize - stream.avail_out;
    if (produced > 0) sink(std::string_view(buffer.get(), produced));
    if (code == Z_BUF_ERROR && stream.avail_in != 0) throw EZlibError(ZlibMessage(stream, code, "inflate"));
  }
  if (stream.avail_in != 0 || left != 0)
    throw EZlibError("zlib inflate error: bytes after the end of the stored content");
}

void DecompressStream(std::string_view source, std::string& target, std::size_t maxSize) {
  target.clear();
  DecompressStream(source, [&](std::string_view chunk) {
    if (chunk.size() > maxSize - target.size())
      throw EZlibError("zlib inflate error: the content is larger than " + std::to_string(maxSize) + " bytes");
    target.append(chunk);
  });
}
