// Case mapping of UTF-8 texts by Unicode's tables (ICU): simple case folding for searches that ignore case,
// and the simple lower- and upper-case mappings. Every code point maps to one code point, so a text keeps its
// number of characters; bytes that are no valid UTF-8 pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class TextCase { Fold, Lower, Upper };

std::string changeCase(std::string_view utf8, TextCase to);
// The same, written into `out` (replacing what it held), so that a caller mapping many texts reuses one buffer.
void changeCase(std::string_view utf8, TextCase to, std::string& out);

// The form two texts are compared in when case does not count: "ÜBER", "Über" and "über" all give "über".
inline std::string foldCase(std::string_view utf8) { return changeCase(utf8, TextCase::Fold); }

}  // namespace platform
