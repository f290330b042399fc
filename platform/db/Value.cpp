/*
 * Implements the kind names, the DateTime text form and the conversions of Value declared in
 * Value.h. Each reader visits the held variant alternative and converts it to the asked kind, so
 * the result depends on what is stored and not on type_, which only names the kind in error
 * messages. Texts are read as numbers with std::from_chars, which does not depend on the locale,
 * and as date-times with DateTime::parse. A conversion that cannot succeed throws DbError.
 */
#include "platform/db/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/Calendar.h"
#include "platform/base/Text.h"
#include "platform/db/Error.h"

namespace platform::db {

const char* fieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::Unknown: return "Unknown";
    case FieldType::Integer: return "Integer";
    case FieldType::Float: return "Float";
    case FieldType::Text: return "Text";
    case FieldType::Boolean: return "Boolean";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Blob: return "Blob";
  }
  // Reached only for a value cast from outside the enumerators, since the switch returns for each
  // of them.
  return "Unknown";
}

namespace {

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, std::size_t pos, int n, int& out) {
  // Checked before any character is read, so a short text fails instead of being read out of
  // range: digits("12", 0, 4, y) returns false.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

bool DateTime::isValid() const {
  // A zero-initialised DateTime fails here because its year is 0; the day's range within the month
  // is left to IsValidCivilDate.
  return year >= 1 && year <= 9999 && IsValidCivilDate(year, month, day) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999;
}

std::string DateTime::toString() const {
  char buf[32];
  // Milliseconds are dropped, so parsing this text back gives millisecond 0.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
  DateTime d;
  if (s.size() < 10 || !digits(s, 0, 4, d.year) || s[4] != '-' || !digits(s, 5, 2, d.month) || s[7] != '-' ||
      !digits(s, 8, 2, d.day))
    return std::nullopt;
  // The first ten characters are the date; each optional part below is read only when more text
  // follows, and anything left over ends in nullopt.
  std::size_t pos = 10;
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
    // The digits call only proves that pos + 3 <= size, so the length test is needed before s[pos
    // + 3] is read.
    if (!digits(s, pos + 1, 2, d.hour) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, d.minute))
      return std::nullopt;
    pos += 6;
    if (pos < s.size()) {
      if (s[pos] != ':' || !digits(s, pos + 1, 2, d.second)) return std::nullopt;
      pos += 3;
      if (pos < s.size()) {
        if (s[pos] != '.') return std::nullopt;
        ++pos;
        int ms = 0, n = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          // Only the first three fraction digits count and the rest are skipped: ".12345" gives
          // 123, and ".5" is scaled below to 500.
          if (n < 3) ms = ms * 10 + (s[pos] - '0');
          ++n;
          ++pos;
        }
        // Rejects a bare "." and any text after the fraction digits.
        if (n == 0 || pos != s.size()) return std::nullopt;
        for (int i = n; i < 3; ++i) ms *= 10;
        d.millisecond = ms;
      }
    }
  }
  if (!d.isValid()) return std::nullopt;
  return d;
}

namespace {

// A number's text without the blanks and tabs around it and without a leading "+".
std::string_view numberText(std::string_view t) {
  t = platform::trimmed(t, " \t");
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  return t;
}

// Numbers in texts are read with "." whatever the process's locale (the desktop program runs with the
// user's, where strtod would stop at the ".").
bool parseDouble(std::string_view t, double& d) {
  t = numberText(t);
  // from_chars accepts neither surrounding blanks nor a leading "+", which is why numberText
  // strips them first.
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  return !t.empty() && ec == std::errc() && ptr == t.data() + t.size();
}

std::int64_t textToInt(const std::string& s) {
  std::string_view t = numberText(s);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc() && ptr == t.data() + t.size()) return v;
  // "12.0" and "1e3" are numbers too.
  double d = 0;
  // The bound stays just below the int64 maximum, about 9.22e18, so the cast cannot overflow; it
  // truncates toward zero, and "12.7" gives 12.
  if (parseDouble(t, d) && std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  throw DbError("'" + s + "' is not a valid integer value");
}

double textToFloat(const std::string& s) {
  double d = 0;
  if (!parseDouble(s, d)) throw DbError("'" + s + "' is not a valid floating point value");
  return d;
}

}  // namespace

std::int64_t Value::asInt() const {
  return std::visit(
      [](const auto& v) -> std::int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return 0;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return v;
        else if constexpr (std::is_same_v<T, double>) {
          // Same range guard as textToInt; NaN and infinities fail the isfinite test.
          if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) throw DbError("Floating point value out of integer range");
          return static_cast<std::int64_t>(v);
        } else if constexpr (std::is_same_v<T, bool>)
          return v ? 1 : 0;
        else if constexpr (std::is_same_v<T, std::string>)
          return textToInt(v);
        else if constexpr (std::is_same_v<T, DateTime>)
          throw DbError("Cannot read a date-time value as an integer");
        else
          throw DbError("Cannot read a blob value as an integer");
      },
      data_);
}

double Value::asFloat() const {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return 0.0;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return static_cast<double>(v);
        else if constexpr (std::is_same_v<T, double>)
          return v;
        else if constexpr (std::is_same_v<T, bool>)
          return v ? 1.0 : 0.0;
        else if constexpr (std::is_same_v<T, std::string>)
          return textToFloat(v);
        else if constexpr (std::is_same_v<T, DateTime>)
          throw DbError("Cannot read a date-time value as a number");
        else
          throw DbError("Cannot read a blob value as a number");
      },
      data_);
}

std::string Value::asText() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return {};
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>) {
          char buf[64];
          // to_chars gives the shortest text that reads back to the same double; if it fails, ptr
          // is replaced by buf and the result is empty.
          auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
          return std::string(buf, ec == std::errc() ? ptr : buf);
        } else if constexpr (std::is_same_v<T, bool>)
          return v ? "1" : "0";
        else if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, DateTime>)
          return v.toString();
        else
          return std::string(v.begin(), v.end());
      },
      data_);
}

bool Value::asBool() const {
  // A bool is returned as held, and the six true/false words are matched case by case; an empty
  // text is false.
  if (auto b = std::get_if<bool>(&data_)) return *b;
  if (auto s = std::get_if<std::string>(&data_)) {
    if (*s == "true" || *s == "True" || *s == "TRUE") return true;
    if (*s == "false" || *s == "False" || *s == "FALSE" || s->empty()) return false;
  }
  if (isNull()) return false;
  // Any other text goes through asInt, so "2" is true and "yes" throws DbError.
  return asInt() != 0;
}

DateTime Value::asDateTime() const {
  if (auto d = std::get_if<DateTime>(&data_)) return *d;
  // Such a zero DateTime does not pass isValid, so a caller that needs a real date must test
  // isNull first.
  if (isNull()) return DateTime{};
  if (auto s = std::get_if<std::string>(&data_)) {
    if (auto d = DateTime::parse(*s)) return *d;
    throw DbError("'" + *s + "' is not a valid date-time value");
  }
  throw DbError(std::string("Cannot read a value of kind ") + fieldTypeName(type_) + " as a date-time");
}

Blob Value::asBlob() const {
  if (auto b = std::get_if<Blob>(&data_)) return *b;
  if (isNull()) return {};
  // Other kinds become the bytes of their text form, so integer 12 gives the two bytes of "12".
  std::string s = asText();
  return Blob(s.begin(), s.end());
}

std::string_view Value::bytes() const {
  // The view points into this Value's own storage and lasts only until the value is changed, for
  // example by setText or setBlob, or destroyed.
  if (auto b = std::get_if<Blob>(&data_)) return std::string_view(reinterpret_cast<const char*>(b->data()), b->size());
  if (auto s = std::get_if<std::string>(&data_)) return *s;
  if (isNull()) return {};
  throw DbError(std::string("A value of kind ") + fieldTypeName(type_) + " has no bytes");
}

}  // namespace platform::db
