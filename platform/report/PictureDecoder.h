#pragma once
// PNG and JPEG decoding into premultiplied ARGB32 pixels (cairo's image format). Other formats are refused.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::report {

struct DecodedImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width * height, row by row
};

// Throws std::invalid_argument for anything that is not a complete PNG or JPEG picture, or one whose sides
// exceed kMaxPicturePixels (checked from the header, before decoding).
DecodedImage DecodePicture(const std::string& bytes);

}  // namespace platform::report
