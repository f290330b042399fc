// Base64 (RFC 4648) in its two alphabets: the standard one for document contents and pictures that travel as
// text, and base64url for the parts of login tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Base64Alphabet {
  // "+/" as the last two digits; blanks, tabs and line breaks are skipped; the "=" padding may be missing but
  // nothing may follow it.
  Standard,
  // "-_" as the last two digits, as tokens carry it: no padding, no blanks.
  Url,
};

// The number of bytes the text decodes to, without decoding it; nullopt when the text is no Base64 of the
// alphabet (a wrong character, a lone last digit, padding that does not complete the last group).
std::optional<std::uint64_t> Base64DecodedSize(std::string_view text,
                                               Base64Alphabet alphabet = Base64Alphabet::Standard);
// The decoded bytes; nullopt under the same rules.
std::optional<std::string> Base64Decode(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::Standard);
// One line of standard Base64 with padding.
std::string Base64Encode(std::string_view bytes);
// The length of that line for `bytes` bytes.
constexpr std::uint64_t Base64EncodedSize(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

// The same line written piece by piece after what a text holds, for bytes that come in pieces (inflated or read
// from a file) and never lie whole in memory: the pieces together give what Base64Encode gives for all their
// bytes. The text must outlive the writer; nothing is written after Finish.
class Base64Writer {
 public:
  explicit Base64Writer(std::string& out) : out_(out) {}
  void Write(std::string_view bytes);
  // The last group, with its padding.
  void Finish();

 private:
  std::string& out_;
  unsigned char carry_[2] = {0, 0};  // the bytes of a group not complete yet
  std::size_t carried_ = 0;
};

}  // namespace platform
