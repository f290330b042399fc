#include "platform/base/TextCase.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace platform {

std::string changeCase(std::string_view utf8, TextCase to) {
  std::string out;
  changeCase(utf8, to, out);
  return out;
}

void changeCase(std::string_view utf8, TextCase to, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < length;) {
    const std::uint8_t byte = s[i];
    if (byte < 0x80) {  // ASCII: the common case, without a table look-up
      char c = static_cast<char>(byte);
      if (to == TextCase::Upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c ^= 0x20;
      out.push_back(c);
      ++i;
      continue;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {  // ill-formed: keep the bytes as they are
      out.append(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    const UChar32 mapped = to == TextCase::Fold    ? u_foldCase(c, U_FOLD_CASE_DEFAULT)
                           : to == TextCase::Lower ? u_tolower(c)
                                                   : u_toupper(c);
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, mapped);  // room for any code point
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
}

}  // namespace platform
