/*
 * Compresses a response body after its controller action, as a zlib-wrapped deflate stream, when
 * the request's Accept-Encoding accepts deflate. OnAfterControllerAction checks the response and
 * the header, AcceptsEncoding reads the header, and DeflateCompress codes the body in one call.
 * DeflateDecompress reverses DeflateCompress and throws on corrupt or truncated data.
 */
#include "platform/web/CompressionMiddleware.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "platform/base/Text.h"

namespace platform::web {

namespace {}  // namespace

// The first item whose name equals `coding`, ignoring case and surrounding spaces, decides; later
// items with that name are never looked at. An item with no parameter is accepted. Only the first
// parameter is read, and only a q weight can refuse: "gzip, deflate;q=0" gives false for deflate,
// while "deflate;q=0.5" gives true.
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding) {
  while (!acceptEncoding.empty()) {
    std::size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    std::size_t semicolon = item.find(';');
    std::string_view name = platform::trimmed(item.substr(0, semicolon), " \t");
    if (!platform::equalsNoCase(name, coding)) continue;
    if (semicolon == std::string_view::npos) return true;
    std::string_view parameter = platform::trimmed(item.substr(semicolon + 1), " \t");
    if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
      std::string weight(platform::trimmed(parameter.substr(2), " \t"));
      // strtod returns 0 for a weight that is not a number, which refuses the coding.
      return std::strtod(weight.c_str(), nullptr) > 0.0;
    }
    return true;
  }
  return false;
}

std::string DeflateCompress(std::string_view data, int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string out;
  // deflateBound is the most the output can need, so a single Z_FINISH call must end the stream.
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  // Ended before the result is checked, so the stream is freed on failure too.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(stream.total_out);
  return out;
}

std::string DeflateDecompress(std::string_view data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      throw std::runtime_error("corrupt deflate data");
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Z_OK with all input used and output room left means the stream needs more input than there
    // is.
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      throw std::runtime_error("truncated deflate data");
    }
  }
  inflateEnd(&stream);
  return out;
}

void CompressionMiddleware::OnAfterControllerAction(WebContext& context, const std::string& actionName, bool handled) {
  (void)actionName;
  (void)handled;
  auto& response = context.response();
  // File responses, bodies of at most threshold_ bytes and bodies already coded are sent as they
  // are.
  if (!response.filePath.empty() || response.body.size() <= threshold_) return;
  if (response.headers.count("Content-Encoding")) return;
  auto accept = context.request().header("Accept-Encoding");
  if (!accept || !AcceptsEncoding(*accept, "deflate")) return;
  response.bodySizeBeforeCoding = response.body.size();
  response.body = DeflateCompress(response.body);
  response.setHeader("Content-Encoding", "deflate");
  response.setHeader("Vary", "Accept-Encoding");
}

}  // namespace platform::web
