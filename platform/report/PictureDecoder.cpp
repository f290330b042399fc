#include "platform/report/PictureDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

#include "platform/report/Model.h"

namespace platform::report {

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw std::invalid_argument("Invalid picture: " + why); }

DecodedImage DecodePng(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) Refuse(image.message);
  if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(kMaxPicturePixels) ||
      image.height > static_cast<png_uint_32>(kMaxPicturePixels)) {
    png_image_free(&image);
    Refuse("picture size out of range");
  }
  image.format = PNG_FORMAT_BGRA;  // little-endian ARGB32 words
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    Refuse(why);
  }
  DecodedImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    uint32_t b = buffer[i * 4], g = buffer[i * 4 + 1], r = buffer[i * 4 + 2], a = buffer[i * 4 + 3];
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
    out.pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return out;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

DecodedImage DecodeJpeg(const std::string& bytes) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilence;
  err.message[0] = 0;
  DecodedImage out;
  std::vector<uint8_t> row;
  // Everything that must be released after a longjmp is owned by objects declared before setjmp.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    Refuse(err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
      cinfo.image_width > static_cast<JDIMENSION>(kMaxPicturePixels) ||
      cinfo.image_height > static_cast<JDIMENSION>(kMaxPicturePixels)) {
    jpeg_destroy_decompress(&cinfo);
    Refuse("picture size out of range");
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  row.resize(static_cast<size_t>(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    size_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    for (size_t x = 0; x < static_cast<size_t>(out.width); ++x)
      out.pixels[y * static_cast<size_t>(out.width) + x] =
          0xFF000000u | (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
  }
  // libjpeg warns about premature end of data instead of failing; a truncated picture is refused here.
  bool truncated = cinfo.err->num_warnings > 0 || cinfo.output_scanline < cinfo.output_height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (truncated) Refuse("picture data is incomplete");
  return out;
}

}  // namespace

DecodedImage DecodePicture(const std::string& bytes) {
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return DecodePng(bytes);
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
    return DecodeJpeg(bytes);
  Refuse("only PNG and JPEG pictures are accepted");
}

}  // namespace platform::report
