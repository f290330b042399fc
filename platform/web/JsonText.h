// JSON written straight into a text, for answers built from many rows: no value tree, no per-value
// allocation. What it writes is byte for byte what RenderJson writes for the same values (nlohmann's
// compact dump with invalid UTF-8 replaced): the same escapes, the same shortest round-trip floats with
// ".0" on whole numbers, "null" for NaN and infinities.
//
// The writer only appends; the caller says where values, keys and separators go (it checks nothing about
// nesting), so a renderer that knows its shape pays for nothing else. Not thread-safe; owns nothing but a
// reference to the text it appends to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::web {

// Length of the well-formed UTF-8 sequence starting at text[i] with a lead byte of 0x80 or above, or 0 when
// it is none (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}

  void raw(std::string_view text) { out_.append(text); }
  // The text written so far, for writers of their own forms (they append only).
  std::string& text() { return out_; }
  void put(char c) { out_.push_back(c); }

  // A quoted, escaped string. Invalid UTF-8 becomes U+FFFD as in RenderJson.
  void string(std::string_view text);
  void integer(std::int64_t value);
  void number(double value);
  void boolean(bool value) { out_.append(value ? "true" : "false"); }
  void null() { out_.append("null"); }

  // `"key":` with the key escaped; for keys known in advance, QuotedKey once and raw() per use is cheaper.
  void key(std::string_view name) {
    string(name);
    out_.push_back(':');
  }
  static std::string QuotedKey(std::string_view name);

 private:
  std::string& out_;
};

}  // namespace platform::web
