#include "common/vxString.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

// Folds one UTF-8 text: ASCII letters, and the two-byte Latin-1 letters U+00C0..U+00DE <-> U+00E0..U+00FE
// (without the multiplication and division signs). The length never changes.
std::string FoldCase(std::string_view text, bool toUpper) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (toUpper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
      if (!toUpper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      // U+00C0..U+00DE are C3 80..C3 9E; U+00E0..U+00FE are C3 A0..C3 BE.
      if (!toUpper && d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      if (toUpper && d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
  return out;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Decodes one code point at `pos`; an invalid sequence yields its first byte as a code point of its own,
// so texts that are not UTF-8 still round-trip byte by byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  int extra = (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : 0;
  if (extra == 0 || pos + static_cast<std::size_t>(extra) >= text.size()) {
    ++pos;
    return c;
  }
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(text[pos + k]);
    if ((d & 0xC0) != 0x80) {
      ++pos;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string AnsiLowerCase(std::string_view text) { return FoldCase(text, false); }

std::string AnsiUpperCase(std::string_view text) { return FoldCase(text, true); }

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldCase(a, false) == FoldCase(b, false);
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string IntToStrPadded(std::int64_t value, int width) {
  bool negative = value < 0;
  // Work on the unsigned magnitude so that INT64_MIN has a text too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  int wanted = width - (negative ? 1 : 0);
  if (static_cast<int>(digits.size()) < wanted) digits.insert(0, wanted - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::string t = Trim(text);
  std::string_view s = t;
  if (s.empty()) return false;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
    value = static_cast<std::int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return false;
    value = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

bool TryStrToInt(std::string_view text, int& value) {
  std::int64_t v = 0;
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToIntDef(std::string_view text, int fallback) {
  int v = 0;
  return TryStrToInt(text, v) ? v : fallback;
}

std::string FloatToIniText(double value) {
  std::array<char, 64> buffer{};
  auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
}

bool TryIniTextToFloat(std::string_view text, double& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  const char* begin = t.data();
  if (*begin == '+') ++begin;
  double v = 0;
  auto [ptr, ec] = std::from_chars(begin, t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string ReplaceIgnoreCase(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string result(text);
  if (pattern.empty()) return result;
  const std::string foldedPattern = FoldCase(pattern, false);
  std::string folded = FoldCase(result, false);
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t found = folded.find(foldedPattern, start);
    if (found == std::string::npos) break;
    if (!first && found <= start) break;
    first = false;
    result.replace(found, pattern.size(), replacement);
    folded.replace(found, pattern.size(), FoldCase(replacement, false));
    // Resume on the last inserted character (0-based: found + length - 1); with an empty replacement this
    // is the character before the removed text.
    std::size_t next = found + replacement.size();
    start = next > 0 ? next - 1 : 0;
    if (replacement.empty() && found == 0) {
      // Nothing precedes the removed text: the next match may sit at position 0 itself.
      first = true;
      start = 0;
    }
  }
  return result;
}

std::string ReplaceExact(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string result;
  if (pattern.empty()) return std::string(text);
  std::size_t pos = 0;
  while (true) {
    std::size_t found = text.find(pattern, pos);
    if (found == std::string_view::npos) break;
    result.append(text.substr(pos, found - pos));
    result.append(replacement);
    pos = found + pattern.size();
  }
  result.append(text.substr(pos));
  return result;
}

std::string RemoveChars(std::string_view characters, std::string_view text) {
  std::u32string remove;
  for (std::size_t p = 0; p < characters.size();) remove += NextCodePoint(characters, p);
  std::string out;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t begin = p;
    char32_t cp = NextCodePoint(text, p);
    if (remove.find(cp) == std::u32string::npos) out.append(text.substr(begin, p - begin));
  }
  return out;
}

std::string CleanGUIDString(std::string_view text, bool removeHyphens) {
  std::string out;
  for (char c : text) {
    if (c == '{' || c == '}' || (removeHyphens && c == '-')) continue;
    out += c;
  }
  return out;
}

std::string NormalizeGUIDString(std::string_view text) {
  std::string s(text);
  if (s.size() == 32) {
    s = s.substr(0, 8) + "-" + s.substr(8, 4) + "-" + s.substr(12, 4) + "-" + s.substr(16, 4) + "-" + s.substr(20);
  }
  if (s.size() == 36) s = "{" + s + "}";
  return s;
}

std::string NewGUIDString() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0)
      filled += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "getrandom");
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789ABCDEF";
  std::string out = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 0x0F];
  }
  out += '}';
  return out;
}

bool IsGUIDText(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    bool hyphenPlace = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphenPlace ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

std::string ExtractDelimitedField(int index, std::string_view text, char separator, char quote) {
  auto endsField = [separator](char c) { return c == separator || c == '\n' || c == '\r' || c == '\0'; };
  std::size_t start = 0;
  const std::size_t n = text.size();
  // Skip index - 1 fields.
  for (int skipped = 1; skipped < index; ++skipped) {
    if (start >= n) return {};
    bool inQuotes = text[start] == quote;
    std::size_t p = start;
    bool advanced = false;
    for (; p < n; ++p) {
      char c = text[p];
      if (inQuotes) {
        if (c == quote && p != start) inQuotes = false;
      } else if (endsField(c)) {
        start = p + 1;
        advanced = true;
        break;
      }
    }
    if (!advanced) return {};
  }
  if (start >= n) return {};
  std::string field;
  bool inQuotes = text[start] == quote;
  for (std::size_t p = start; p < n; ++p) {
    char c = text[p];
    if (inQuotes) {
      field += c;
      if (c == quote && p != start) inQuotes = false;
    } else {
      if (endsField(c)) break;
      field += c;
    }
  }
  if (field.size() >= 2 && field.front() == quote && field.back() == quote) field = field.substr(1, field.size() - 2);
  return field;
}

std::string GetDelimitedField(std::string_view text, int index, std::string_view separator) {
  return ExtractDelimitedField(index, text, separator.empty() ? '\0' : separator.front(), '"');
}

int GetDelimitedFieldInt(std::string_view text, int index, std::string_view separator) {
  return StrToIntDef(GetDelimitedField(text, index, separator), 0);
}

std::string BytesToStr(std::int64_t bytes, char decimalSeparator) {
  if (bytes < 1024) return std::to_string(bytes) + " Byte";
  const double kb = 1024.0, mb = kb * 1024, gb = mb * 1024;
  double amount = 0;
  const char* unit = "";
  if (bytes >= static_cast<std::int64_t>(gb)) {
    amount = static_cast<double>(bytes) / gb;
    unit = " GB";
  } else if (bytes >= static_cast<std::int64_t>(mb)) {
    amount = static_cast<double>(bytes) / mb;
    unit = " MB";
  } else {
    amount = static_cast<double>(bytes) / kb;
    unit = " KB";
  }
  char buffer[64];
  int written = std::snprintf(buffer, sizeof buffer, "%.1f", amount);
  if (written <= 0) return "?";
  std::string text(buffer, static_cast<std::size_t>(written));
  for (char& c : text)
    if (c == '.' || c == ',') c = decimalSeparator;
  return text + unit;
}

int CountChar(std::string_view text, char character) {
  if (text.empty()) return 0;
  int count = 1;
  for (char c : text)
    if (c == character) ++count;
  return count;
}

int CenterOffset(int outer, int inner) { return (outer - inner) / 2; }

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

bool TryUtf8ToLatin1(std::string_view utf8, std::string& latin1) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      return false;  // above U+00FF or not UTF-8
    }
  }
  latin1 = std::move(out);
  return true;
}

TColor RGBToColor(int red, int green, int blue) {
  return static_cast<TColor>(red) + static_cast<TColor>(green) * 256u + static_cast<TColor>(blue) * 65536u;
}

TColor DarkenColor(TColor color, int amount) {
  auto part = [amount](TColor c) { return static_cast<TColor>(std::max(0, static_cast<int>(c & 0xFF) - amount)); };
  return part(color) | (part(color >> 8) << 8) | (part(color >> 16) << 16);
}

void RGBToHSV(double red, double green, double blue, double& hue, double& saturation, double& value) {
  double largest = std::max({red, green, blue});
  double smallest = std::min({red, green, blue});
  value = largest;
  saturation = largest != 0 ? (largest - smallest) / largest : 0;
  if (saturation == 0) {
    hue = std::nan("");
    return;
  }
  double delta = largest - smallest;
  if (red == largest)
    hue = (green - blue) * 60 / delta;
  else if (green == largest)
    hue = (blue - red) * 60 / delta + 120;
  else
    hue = (red - green) * 60 / delta + 240;
  if (hue < 0) hue += 360;
}

void HSVtoRGB(double value, double saturation, double hue, double& red, double& green, double& blue) {
  if (saturation == 0) {
    if (!std::isnan(hue)) throw EColorError("HSVtoRGB: S = 0 and H has a value");
    red = green = blue = value;
    return;
  }
  if (hue == 360) hue = 0;
  double sixth = hue / 60;
  int sector = static_cast<int>(std::trunc(sixth));
  double f = sixth - sector;
  double p = value * (1 - saturation);
  double q = value * (1 - saturation * f);
  double t = value * (1 - saturation * (1 - f));
  switch (sector) {
    case 0: red = value, green = t, blue = p; break;
    case 1: red = q, green = value, blue = p; break;
    case 2: red = p, green = value, blue = t; break;
    case 3: red = p, green = q, blue = value; break;
    case 4: red = t, green = p, blue = value; break;
    default: red = value, green = p, blue = q; break;
  }
}

TColor ScaleColorValue(TColor color, double factor) {
  double h = 0, s = 0, v = 0;
  RGBToHSV(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, h, s, v);
  double r = 0, g = 0, b = 0;
  HSVtoRGB(v * factor, s, h, r, g, b);
  auto component = [](double x) {
    double t = std::trunc(x);
    if (!(t >= 0 && t <= 255)) throw std::out_of_range("ScaleColorValue: colour component out of range");
    return static_cast<int>(t);
  };
  return RGBToColor(component(r), component(g), component(b));
}
