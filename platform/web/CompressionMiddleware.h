// Deflate compression of controller answers: a body larger than the threshold is compressed (zlib
// format, as HTTP's "deflate" means) when the request's Accept-Encoding lists deflate with a
// non-zero weight. Streamed files are sent as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/web/Middleware.h"

namespace platform::web {

class CompressionMiddleware : public Middleware {
 public:
  explicit CompressionMiddleware(std::size_t threshold = 1024) : threshold_(threshold) {}
  void OnAfterControllerAction(WebContext& context, const std::string& actionName, bool handled) override;

 private:
  std::size_t threshold_;
};

// True when an Accept-Encoding value lists the coding with q > 0 ("gzip, deflate;q=0.5" → deflate).
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding);
// zlib-format deflate of data (level 6 by default).
std::string DeflateCompress(std::string_view data, int level = 6);
// Inverse of DeflateCompress; throws std::runtime_error on corrupt input (tests use it).
std::string DeflateDecompress(std::string_view data);

}  // namespace platform::web
