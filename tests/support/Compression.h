// The contents of a stored document as the database holds them (zlib), unpacked by zlib itself.
#pragma once

#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

namespace ovtest {

inline std::string Inflate(const std::string& blob) {
  std::string out;
  z_stream s{};
  inflateInit(&s);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blob.data()));
  s.avail_in = static_cast<uInt>(blob.size());
  char buffer[65536];
  int code;
  do {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    code = inflate(&s, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - s.avail_out);
  } while (code == Z_OK);
  inflateEnd(&s);
  EXPECT_EQ(code, Z_STREAM_END);
  return out;
}

}  // namespace ovtest
