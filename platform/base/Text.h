// Case-insensitive comparisons of ASCII keywords, names and prefixes (SQL words, column names, switches, schemes
// and header values), whole numbers, trimming and hexadecimal digits of bytes. Only 'A'..'Z' and 'a'..'z' fold; every other byte compares as it is, so UTF-8
// texts pass through unchanged.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperAscii(c);
  return result;
}

inline std::string lowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowerAscii(c);
  return result;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// A whole number of 0 or more: digits only, at most `maxDigits` of them (9 fits a 32-bit column, 18 a 64-bit one).
constexpr bool isWholeNumber(std::string_view text, std::size_t maxDigits = std::string_view::npos) {
  if (text.empty() || text.size() > maxDigits) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The bytes as lower-case hexadecimal digits, two per byte ("\x0f\xa0" gives "0fa0").
inline std::string hexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The value of a whole number written as digits after an optional "-"; none for anything else or beyond 64 bits.
inline std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  if (!isWholeNumber(!text.empty() && text.front() == '-' ? text.substr(1) : text)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// parseWholeNumber that also takes a "+" before the digits.
inline std::optional<std::int64_t> parseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!isWholeNumber(text)) return std::nullopt;
  }
  return parseWholeNumber(text);
}

// parseInteger within the range of T (an integer type); none outside it.
template <class T>
std::optional<T> parseInteger(std::string_view text) {
  const std::optional<std::int64_t> value = parseInteger(text);
  if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*value);
}

// The text without the given characters at either end (by default blanks, tabs and line ends).
constexpr std::string_view trimmed(std::string_view text, std::string_view blanks = " \t\r\n\f\v") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace platform
