#include "server/core/vxServiceFuncs.h"

#include "common/vxFiles.h"
#include "common/vxLogFile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsTokenEnd(char c, char separator) { return c == separator || c == '\n' || c == '\r' || c == '\0'; }

// Code points of a UTF-8 text; bytes that are no valid sequence count as one code point each.
std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : 0;
    char32_t cp = extra ? (c & (0x3F >> extra)) : c;
    bool valid = extra > 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      valid = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (extra == 0 || !valid) {
      out += c;
      ++i;
    } else {
      out += cp;
      i += static_cast<std::size_t>(extra) + 1;
    }
  }
  return out;
}

// Length in bytes of the first `count` code points.
std::size_t PrefixBytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// Length of the valid UTF-8 sequence of a character above U+00FF at `pos` (shortest form, no surrogate, at most
// U+10FFFF); 0 when there is none.
std::size_t WideCharacterLength(std::string_view bytes, std::size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
  const std::size_t length = lead >= 0xC4 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
  if (length == 0 || pos + length > bytes.size()) return 0;
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(bytes[pos + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const char32_t lowest = length == 2 ? 0x100 : length == 3 ? 0x800 : 0x10000;
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsWholeRest(const std::u32string& mask, std::size_t p) {
  std::u32string rest = mask.substr(p);
  return rest == U"*" || rest == U"*.*";
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::error_code ec;
  if (tmp && *tmp == '/' && fs::is_directory(tmp, ec)) return RemoveBackslash(tmp);
  return "/tmp";
}

}  // namespace

std::string DecimalsFormat(int minDecimals, int maxDecimals) {
  int zeros = std::clamp(minDecimals, 0, 9);
  int hashes = std::clamp(std::max(minDecimals, maxDecimals) - minDecimals, 0, 9);
  return "0." + std::string(static_cast<std::size_t>(zeros), '0') + std::string(static_cast<std::size_t>(hashes), '#');
}

std::string FormatFloatPattern(double value, std::string_view pattern, char decimalSeparator) {
  std::size_t dot = pattern.find('.');
  int required = 0, optional = 0;
  if (dot != std::string_view::npos)
    for (char c : pattern.substr(dot + 1)) {
      if (c == '0')
        ++required;
      else if (c == '#')
        ++optional;
    }
  const int places = std::min(required + optional, 15);
  const double scale = std::pow(10.0, places);
  const double scaled = std::round(std::fabs(value) * scale);  // half away from zero
  std::string whole, fraction;
  bool zero = false;
  if (!std::isfinite(value)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
  }
  if (scaled >= 9.0e18) {
    // Too large for the integer path: the C library's digits, with the same separator and optional places.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, std::fabs(value));
    const std::string_view digits(buffer);
    const std::size_t point = digits.find('.');
    whole = std::string(digits.substr(0, point));
    if (point != std::string_view::npos) fraction = std::string(digits.substr(point + 1));
  } else {
    const auto units = static_cast<std::uint64_t>(scaled);
    const auto divisor = static_cast<std::uint64_t>(scale);
    whole = std::to_string(units / divisor);
    fraction = places > 0 ? IntToStrPadded(static_cast<std::int64_t>(units % divisor), places) : "";
    zero = units == 0;
  }
  while (static_cast<int>(fraction.size()) > required && !fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  std::string text = whole;
  if (!fraction.empty()) text += decimalSeparator + fraction;
  return (value < 0 && !zero) ? "-" + text : text;
}

std::string MinutesToTimeText(std::int64_t minutes, bool decimal, int minDecimals, int maxDecimals,
                              char decimalSeparator) {
  const std::string sign = minutes < 0 ? "-" : "";
  // The magnitude as unsigned, so that the most negative count has one too.
  const std::uint64_t a = minutes < 0 ? 0 - static_cast<std::uint64_t>(minutes) : static_cast<std::uint64_t>(minutes);
  if (decimal)
    return sign + FormatFloatPattern(static_cast<double>(a) / 60.0, DecimalsFormat(minDecimals, maxDecimals),
                                     decimalSeparator);
  return sign + std::to_string(a / 60) + ":" + IntToStrPadded(static_cast<std::int64_t>(a % 60), 2);
}

std::string StringToHex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  auto pair = [&out](unsigned byte) {
    out += kDigits[(byte >> 4) & 0xF];
    out += kDigits[byte & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t wide = WideCharacterLength(text, i);
    if (wide > 0) {
      for (std::size_t k = 0; k < wide; ++k) pair(static_cast<unsigned char>(text[i + k]));
      i += wide;
      continue;
    }
    // A Latin-1 character (one or two UTF-8 bytes), or a byte that is no UTF-8, as its own code.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      pair(((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu));
      i += 2;
    } else {
      pair(c);
      ++i;
    }
  }
  return out;
}

std::string HexToString(std::string_view hex) {
  std::string bytes;
  std::size_t i = 0;
  for (; i + 1 < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high * 16 + low);
  }
  if (i + 1 == hex.size() && HexDigit(hex[i]) >= 0) bytes += static_cast<char>(HexDigit(hex[i]));
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::size_t k = 0; k < bytes.size();) {
    const std::size_t wide = WideCharacterLength(bytes, k);
    if (wide > 0) {
      out.append(bytes, k, wide);
      k += wide;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[k++]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string TrimSpaces(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

int PosFrom(std::string_view pattern, std::string_view text, int start) {
  if (pattern.empty()) return 0;
  std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from > text.size()) return 0;
  std::size_t found = text.find(pattern, from);
  return found == std::string_view::npos ? 0 : static_cast<int>(found + 1);
}

std::string ExtractToken(int index, std::string_view text, char separator) {
  std::size_t start = 0;
  for (int skipped = 1; skipped < index; ++skipped) {
    std::size_t p = start;
    while (p < text.size() && !IsTokenEnd(text[p], separator)) ++p;
    if (p >= text.size()) return {};
    start = p + 1;
  }
  std::size_t end = start;
  while (end < text.size() && !IsTokenEnd(text[end], separator)) ++end;
  std::string token = TrimSpaces(text.substr(std::min(start, text.size()), end - std::min(start, text.size())));
  if (token.size() >= 2 &&
      ((token.front() == '\'' && token.back() == '\'') || (token.front() == '"' && token.back() == '"')))
    token = token.substr(1, token.size() - 2);
  return token;
}

std::string GetToken(std::string_view text, int index, char separator) { return ExtractToken(index, text, separator); }

int TokenCount(std::string_view text, char separator) {
  if (text.empty()) return 0;
  int count = 1;
  for (char c : text)
    if (IsTokenEnd(c, separator)) ++count;
  return count;
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  const std::string foldedText = AnsiUpperCase(text);
  const std::string foldedPattern = AnsiUpperCase(pattern);
  std::string result;
  std::size_t pos = 0;
  while (true) {
    std::size_t found = foldedText.find(foldedPattern, pos);
    if (found == std::string::npos) break;
    result.append(text.substr(pos, found - pos));
    result.append(replacement);
    pos = found + pattern.size();
  }
  result.append(text.substr(pos));
  return result;
}

std::string ShortenString(std::string_view text, int n) {
  std::size_t length = CodePoints(text).size();
  if (n >= 0 && length <= static_cast<std::size_t>(n)) return std::string(text);
  std::size_t keep = n > 3 ? static_cast<std::size_t>(n - 3) : 0;
  return std::string(text.substr(0, PrefixBytes(text, keep))) + "...";
}

bool IsNumeric(std::string_view text, char decimalSeparator) {
  std::int64_t i = 0;
  if (TryStrToInt64(text, i)) return true;
  double d = 0;
  std::string t(text);
  if (decimalSeparator != '.') std::replace(t.begin(), t.end(), decimalSeparator, '.');
  return TryIniTextToFloat(t, d);
}

TColor LightenColor(TColor color, int amount) {
  auto part = [amount](TColor c) { return static_cast<TColor>(std::min(255, static_cast<int>(c & 0xFF) + amount)); };
  return part(color) | (part(color >> 8) << 8) | (part(color >> 16) << 16);
}

std::string MakeFilledGuid(int digit) {
  std::string guid = "{00000000-0000-0000-0000-000000000000}";
  if (digit > 0) guid = ReplaceExact(guid, "0", std::to_string(digit));
  return guid;
}

std::int64_t GetFileSize64(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool IsPathDriveValid(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool MatchesWildcard(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  return MatchesMaskRec(name, mask);
}

bool MatchesMaskRec(std::string_view name, std::string_view mask) {
  // Greedy matching with one remembered star: the same answers as the recursive definition, in linear time.
  const std::u32string n = CodePoints(AnsiUpperCase(name));
  const std::u32string m = CodePoints(AnsiUpperCase(mask));
  std::size_t i = 0, p = 0, star = std::u32string::npos, mark = 0;
  while (i < n.size()) {
    if (p < m.size() && m[p] == U'*') {
      if (IsWholeRest(m, p)) return true;
      star = p++;
      mark = i;
    } else if (p < m.size() && (m[p] == U'?' || m[p] == n[i])) {
      ++i;
      ++p;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < m.size() && m[p] == U'*') {
    if (IsWholeRest(m, p)) return true;
    ++p;
  }
  return p == m.size();
}

int DeleteFilesByMask(const std::string& folder, std::string_view mask, int minAgeDays, std::string_view excludeMask) {
  if (folder.empty()) return 0;
  std::string base = AddBackslash(folder);
  if (!IsPathDriveValid(base)) return 0;

  std::time_t limit = 0;
  if (minAgeDays > 0) {
    std::time_t now = std::time(nullptr);
    std::tm midnight{};
    localtime_r(&now, &midnight);
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_mday -= minAgeDays;
    midnight.tm_isdst = -1;
    limit = std::mktime(&midnight);
  }

  int deleted = 0;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string path = base + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (!MatchesWildcard(name, mask)) continue;
    if (minAgeDays > 0 && st.st_mtime > limit) continue;
    if (MatchesWildcard(path, excludeMask)) continue;
    AppendToLogfile("  Lösche Datei: " + path + "\n", 0, "");
    // Only files that are really gone are counted.
    if (::unlink(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

std::string GetVersionNumberText(const std::string& fileName, bool shortForm) {
  std::error_code ec;
  if (!fileName.empty() && !fs::exists(fileName, ec)) return {};
  int major = 0, minor = 0, release = 0, build = 0;
  GetFileVersionNumbers(fileName, major, minor, release, build);
  if (shortForm) return std::to_string(major) + "." + std::to_string(minor);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) + "." +
         std::to_string(build);
}

std::string CreateUniqueFile(const std::string& folder, std::string_view extension, std::string_view prefix,
                             bool remember) {
  std::string ext(extension);
  if (!ext.empty() && ext.front() != '.') ext.insert(0, ".");
  if (ext.find('/') != std::string::npos || prefix.find('/') != std::string_view::npos)
    throw std::invalid_argument("CreateUniqueFile: extension and prefix must not contain \"/\"");
  std::string pattern = AddBackslash(folder) + std::string(prefix) + "XXXXXX" + ext;
  // mkostemps creates the file with O_CREAT | O_EXCL: an existing name or a planted link is never used.
  int fd = ::mkostemps(pattern.data(), static_cast<int>(ext.size()), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file in \"" + folder + "\"");
  ::close(fd);
  if (remember) RegisterTempFile(pattern);
  return pattern;
}

std::string GetTempFileNameExt(std::string_view extension, std::string_view prefix, bool remember) {
  return CreateUniqueFile(TempFolder(), extension, prefix, remember);
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = "";
    auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  ::freeifaddrs(list);
  return addresses;
}

std::string GetLocalIPAddress(bool all) {
  std::vector<std::string> addresses = LocalIPv4Addresses();
  if (addresses.empty()) return {};
  if (!all) return addresses.front();
  std::string joined;
  for (const std::string& a : addresses) {
    if (!joined.empty()) joined += "\r\n";
    joined += a;
  }
  return joined;
}
