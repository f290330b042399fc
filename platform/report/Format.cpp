/*
 * Converts numbers and dates to text under a FormatSettings: fixed-point rounding, picture-style
 * number patterns, printf-like text formatting and token-based date/time patterns. Dates are
 * doubles whose whole part is a day number from base/Calendar and whose fraction is the time of
 * day. Each rounding path goes through FixedParts, which rounds the value's decimal digits.
 * FixedText and FormatFloat add the sign afterwards and drop it when every shown digit is zero.
 * AppendDateTime walks a pattern once, recursing for tokens that expand to the settings' own date
 * and time formats.
 */
#include "platform/report/Format.h"

#include "platform/base/Calendar.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace platform::report {

namespace {

// Only names are set here; separators and formats keep the member defaults that FormatSettings
// declares.
FormatSettings MakeGerman() {
  FormatSettings fs;
  fs.shortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  fs.longMonthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                       "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  fs.shortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  fs.longDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  return fs;
}

FormatSettings MakeEnglish() {
  FormatSettings fs;
  fs.decimalSeparator = '.';
  fs.thousandSeparator = ',';
  fs.dateSeparator = '/';
  fs.shortDateFormat = "M/d/yyyy";
  fs.longDateFormat = "dddd, mmmm d, yyyy";
  fs.shortTimeFormat = "h:mm AMPM";
  fs.longTimeFormat = "h:mm:ss AMPM";
  fs.timeAMString = "AM";
  fs.timePMString = "PM";
  fs.shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  fs.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                       "July",    "August",   "September", "October", "November", "December"};
  // Day-name arrays start with Sunday, matching AppendDateTime's index of 0 for Sunday.
  fs.shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  fs.longDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  fs.spreadsheetLocale = 0x409;
  return fs;
}

// Pads the magnitude and then adds the sign, so Pad(-5, 3) gives -005 and Pad(123, 2) leaves 123
// unchanged.
std::string Pad(int64_t v, int digits) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

// Expects unsigned digits. The first group takes the leftover digits so later groups have three:
// 1234567 has lead 1 and gives 1,234,567. A zero separator, or three digits or fewer, returns the
// input.
std::string GroupThousands(const std::string& digits, char sep) {
  if (sep == 0 || digits.size() <= 3) return digits;
  std::string out;
  size_t lead = digits.size() % 3;
  if (lead == 0) lead = 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += sep;
    out.append(digits, i, 3);
  }
  return out;
}

// Fixed notation of |v| with `decimals` decimals, split into integer digits and fraction digits.
// Rounds as Delphi does: the value's 15 significant decimal digits, then half away from zero (so 1.005 gives
// 1.01, where C's printf would give 1.00 from the binary value 1.00499999...).
void FixedParts(double v, int decimals, std::string& intPart, std::string& fracPart) {
  v = std::fabs(v);
  decimals = std::clamp(decimals, 0, 18);
  // Infinity, NaN and values of 1e18 or more go straight to printf and take its rounding instead.
  if (!std::isfinite(v) || v >= 1e18) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    size_t dot = s.find('.');
    intPart = dot == std::string::npos ? s : s.substr(0, dot);
    fracPart = dot == std::string::npos ? "" : s.substr(dot + 1);
    return;
  }
  char buf[64];
  // For 1.005 with 2 decimals: the mantissa is 100500000000000 with exponent 0, so pointAt is 1
  // and keep is 3. The kept digits are '100', and the next digit '5' rounds them up to '101',
  // giving intPart 1 and fracPart 01.
  std::snprintf(buf, sizeof buf, "%.14e", v);  // d.dddddddddddddde±XX: 15 significant digits
  std::string mantissa;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) mantissa += *p;
  int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // digits = mantissa with the decimal point after position exponent+1
  int pointAt = exponent + 1;
  std::string digits = mantissa;
  // Below 1 the point would come before the first mantissa digit, so zeros are prepended: 0.0123
  // has exponent -2 and pointAt -1, gains two leading zeros, and becomes 00123... with the point
  // after the first digit.
  if (pointAt <= 0) {
    digits.insert(0, static_cast<size_t>(-pointAt + 1), '0');
    pointAt = 1;
  }
  // Guarantees that digits[keep], the digit that decides rounding, exists.
  if (static_cast<int>(digits.size()) < pointAt + decimals + 1)
    digits.append(static_cast<size_t>(pointAt + decimals + 1) - digits.size(), '0');
  const size_t keep = static_cast<size_t>(pointAt + decimals);
  bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  // The carry runs leftward; a carry out of the top digit, as in 9.996 to 2 decimals, inserts a 1
  // and moves the point right, giving 10.00.
  for (size_t i = keep; roundUp && i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      roundUp = false;
    }
  }
  if (roundUp) {
    digits.insert(digits.begin(), '1');
    ++pointAt;
  }
  intPart = digits.substr(0, static_cast<size_t>(pointAt));
  fracPart = digits.substr(static_cast<size_t>(pointAt));
  // Leading zeros are stripped, but at least one 0 is kept for the integer part.
  size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
}

bool AllZero(const std::string& a, const std::string& b) {
  for (char c : a)
    if (c != '0') return false;
  for (char c : b)
    if (c != '0') return false;
  return true;
}

std::string FixedText(double v, int decimals, const FormatSettings& fs, bool thousands) {
  std::string ip, fp;
  FixedParts(v, decimals, ip, fp);
  // The minus sign appears only when a shown digit is non-zero, so -0.004 with 2 decimals prints
  // 0.00.
  std::string out = (v < 0 && !AllZero(ip, fp)) ? "-" : "";
  out += thousands ? GroupThousands(ip, fs.thousandSeparator) : ip;
  if (!fp.empty()) out += fs.decimalSeparator + fp;
  return out;
}

}  // namespace

// Built on first use; the function-local static is initialised once, thread-safely, and the same
// object is returned each time.
const FormatSettings& FormatSettings::German() {
  static const FormatSettings fs = MakeGerman();
  return fs;
}

const FormatSettings& FormatSettings::English() {
  static const FormatSettings fs = MakeEnglish();
  return fs;
}

// Years are limited to 1..9999 on top of the calendar's own check.
bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && IsValidCivilDate(year, month, day);
}

double EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw std::invalid_argument("Invalid argument to date encode");
  return static_cast<double>(DayNumberFromCivil(year, month, day));
}

// The result is not range-checked, so EncodeTime(25, 0, 0) gives about 1.04 days.
double EncodeTime(int hour, int minute, int second, int millisecond) {
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

DateParts DecodeDateTime(double dt) {
  DateParts p;
  // Values that are not finite, or are more than 3e6 days from zero, return a default-constructed
  // DateParts.
  if (!std::isfinite(dt) || std::fabs(dt) > 3e6) return p;
  double whole = std::trunc(dt);
  // The fraction's magnitude is used, so -1.25 decodes as day -1 at 06:00.
  int64_t ms = std::llround(std::fabs(dt - whole) * 86400000.0);
  int64_t days = static_cast<int64_t>(whole);
  // Rounding can reach a whole day; the time then wraps to 00:00 and the day moves one step away
  // from zero.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += dt < 0 ? -1 : 1;
  }
  const TCivilDate date = CivilFromDayNumber(days);
  p.year = date.year;
  p.month = date.month;
  p.day = date.day;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

// Monday is 1 and Sunday 7; StartOfIsoWeek subtracts dow - 1 and AppendDateTime uses dow % 7 on
// that basis.
int DayOfWeekMondayFirst(double dt) { return IsoDayOfWeek(static_cast<int64_t>(std::floor(dt))); }

double StartOfIsoWeek(double dt) {
  double day = std::floor(dt);
  return day - (DayOfWeekMondayFirst(day) - 1);
}

// An ISO week belongs to the year of its Thursday. The code moves to that Thursday, takes its
// year, and counts whole weeks from 1 January: a Thursday on 8 January is 7 days in, giving week
// 2.
int IsoWeekNumber(double dt, int* isoYear) {
  double thursday = std::floor(dt) - DayOfWeekMondayFirst(dt) + 4;
  int year = DecodeDateTime(thursday).year;
  if (isoYear) *isoYear = year;
  return static_cast<int>((thursday - EncodeDate(year, 1, 1)) / 7) + 1;
}

double Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the POSIX reentrant form; the result is local midnight with no time fraction.
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string FloatToStr(double v, const FormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // %.15g keeps at most 15 significant digits and drops trailing zeros, so 0.1 prints as 0.1 and
  // 1e20 as 1E+20, using the settings' decimal separator.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string s = buf;
  for (char& c : s) {
    if (c == '.')
      c = fs.decimalSeparator;
    else if (c == 'e')
      c = 'E';
  }
  return s;
}

std::string FormatFloat(const std::string& pattern, double v, const FormatSettings& fs) {
  // Split into sections, respecting quotes.
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : pattern) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  const std::string* section = &sections[0];
  bool negativeSection = false;
  // An empty negative or zero section falls back to the first. When the negative section is used
  // no minus is added, so '0.00;(0.00)' prints -3 as (3.00).
  if (v < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = &sections[1];
    negativeSection = true;
  } else if (v == 0 && sections.size() > 2 && !sections[2].empty()) {
    section = &sections[2];
  }
  if (pattern.empty()) return FloatToStr(v, fs);

  std::string prefix, suffix;
  int intZeros = 0, fracZeros = 0, fracHashes = 0;
  bool thousands = false, seenDigit = false, seenPoint = false;
  quote = 0;
  // Non-placeholder characters before the first 0 or # form the prefix, and all later ones the
  // suffix. Only the first '.' counts, and a ',' anywhere turns on grouping.
  for (char c : *section) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        (seenDigit ? suffix : prefix) += c;
      continue;
    }
    switch (c) {
      case '"':
      case '\'': quote = c; break;
      case '0':
        seenDigit = true;
        if (seenPoint)
          ++fracZeros;
        else
          ++intZeros;
        break;
      case '#':
        seenDigit = true;
        if (seenPoint) ++fracHashes;
        break;
      case '.':
        if (!seenPoint) seenPoint = true;
        break;
      case ',': thousands = true; break;
      default: (seenDigit ? suffix : prefix) += c;
    }
  }
  // A section with no digit placeholder prints as its literal text alone.
  if (!seenDigit) return prefix + suffix;
  std::string ip, fp;
  // Rounds to zeros plus hashes decimals, then drops trailing zeros beyond the required '0's:
  // '0.0#' prints 1.5 as 1.5 and 1.256 as 1.26.
  FixedParts(v, fracZeros + fracHashes, ip, fp);
  while (static_cast<int>(fp.size()) > fracZeros && !fp.empty() && fp.back() == '0') fp.pop_back();
  size_t firstNonZero = ip.find_first_not_of('0');
  // The integer part is stripped and re-padded to the count of '0's before the point, so '#.##'
  // prints 0.5 as .5 and '0.##' as 0.5.
  ip = firstNonZero == std::string::npos ? "" : ip.substr(firstNonZero);
  while (static_cast<int>(ip.size()) < intZeros) ip.insert(ip.begin(), '0');
  std::string out;
  if (v < 0 && !negativeSection && !AllZero(ip, fp)) out += '-';
  out += prefix;
  out += thousands ? GroupThousands(ip, fs.thousandSeparator) : ip;
  if (!fp.empty()) out += fs.decimalSeparator + fp;
  out += suffix;
  return out;
}

// Copies fmt and expands specifiers of the form %[index:][-][width][.precision]type. '%%' gives
// one '%', and a lone trailing '%' is dropped.
std::string FormatText(const std::string& fmt, const std::vector<Value>& args, const FormatSettings& fs) {
  std::string out;
  size_t argIndex = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) break;
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    int width = -1, precision = -1;
    // optional "index:"
    size_t save = i;
    int number = 0;
    bool haveNumber = false;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
      number = number * 10 + (fmt[i++] - '0');
      haveNumber = true;
    }
    // An explicit zero-based index sets the position for this and later specifiers, so '%1:s %s'
    // uses args[1] and then args[2].
    if (i < fmt.size() && fmt[i] == ':' && haveNumber) {
      argIndex = static_cast<size_t>(number);
      ++i;
    } else {
      i = save;
    }
    if (i < fmt.size() && fmt[i] == '-') {
      left = true;
      ++i;
    }
    if (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
      width = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) width = width * 10 + (fmt[i++] - '0');
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      precision = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])))
        precision = precision * 10 + (fmt[i++] - '0');
    }
    if (i >= fmt.size()) throw std::invalid_argument("Format '" + fmt + "' invalid or incompatible with argument");
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    // Running out of arguments throws invalid_argument, as do an unknown type and a missing type.
    if (argIndex >= args.size())
      throw std::invalid_argument("Format '" + fmt + "' invalid or incompatible with argument");
    const Value& arg = args[argIndex++];
    std::string piece;
    switch (type) {
      case 'd':
      case 'u': {
        if (arg.isString() || arg.isDate())
          throw std::invalid_argument("Format '" + fmt + "' invalid or incompatible with argument");
        int64_t n = arg.toInt();
        // Precision is a minimum digit count with the sign kept in front, so '%.3d' of -7 gives
        // -007.
        piece = Pad(n, precision < 0 ? 0 : precision);
        break;
      }
      case 'x': {
        char buf[32];
        // Negative values print their 64-bit two's-complement bits, so -1 gives sixteen F digits.
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(arg.toInt()));
        piece = buf;
        while (precision > 0 && static_cast<int>(piece.size()) < precision) piece.insert(piece.begin(), '0');
        break;
      }
      case 's':
        piece = ValueToText(arg, fs);
        // For strings, precision is a maximum length instead.
        if (precision >= 0 && static_cast<int>(piece.size()) > precision) piece.resize(static_cast<size_t>(precision));
        break;
      case 'f':
      case 'n':
      case 'm':
        if (arg.isString()) throw std::invalid_argument("Format '" + fmt + "' invalid or incompatible with argument");
        // f, n and m default to 2 decimals; n and m also group thousands, while f does not.
        piece = FixedText(arg.toDouble(), precision < 0 ? 2 : precision, fs, type != 'f');
        break;
      case 'e':
      case 'g': {
        if (arg.isString()) throw std::invalid_argument("Format '" + fmt + "' invalid or incompatible with argument");
        char conversion[16];
        // Builds a conversion such as %.15G at run time; e and g print upper-case exponents.
        std::snprintf(conversion, sizeof conversion, "%%.%d%c", precision < 0 ? 15 : precision,
                      type == 'e' ? 'E' : 'G');
        char buf[128];
        std::snprintf(buf, sizeof buf, conversion, arg.toDouble());
        piece = buf;
        for (char& ch : piece)
          if (ch == '.') ch = fs.decimalSeparator;
        break;
      }
      default: throw std::invalid_argument("Format '" + fmt + "' invalid or incompatible with argument");
    }
    // Width pads with spaces, on the right when '-' was given and otherwise on the left.
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

namespace {

// An am/pm, a/p or ampm anywhere in the pattern switches every h in it to 12-hour form.
bool FormatUsesAmPm(const std::string& fmt) {
  std::string lower;
  for (char c : fmt) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos ||
         lower.find("ampm") != std::string::npos;
}

void AppendDateTime(std::string& out, const std::string& fmt, const DateParts& p, double dt, const FormatSettings& fs,
                    int depth) {
  if (depth > 3) return;  // a format that names itself through "ddddd" must not recurse forever
  bool twelveHour = FormatUsesAmPm(fmt);
  char lastToken = 0;
  size_t i = 0;
  // Counts the run of one letter from i in any case, so 'Dd' is a two-letter day token.
  auto count = [&](char lower) {
    size_t n = 0;
    while (i + n < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[i + n])) == lower) ++n;
    return n;
  };
  while (i < fmt.size()) {
    char c = fmt[i];
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Quoted text is copied without its quotes; an unterminated quote copies to the end of the
    // pattern.
    if (c == '"' || c == '\'') {
      size_t end = fmt.find(c, i + 1);
      if (end == std::string::npos) end = fmt.size();
      out.append(fmt, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    switch (lower) {
      case 'y': {
        size_t n = count('y');
        // y or yy print the last two digits, so 2024 gives 24; three or more print four digits.
        out += n <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
        i += n;
        lastToken = 'y';
        break;
      }
      case 'm': {
        size_t n = count('m');
        // m or mm right after an h token print minutes; 'h:mm' works because ':' keeps lastToken
        // at 'h'. Three or more m always print a month name.
        if ((lastToken == 'h') && n <= 2) {
          out += n == 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        } else if (n == 1) {
          out += std::to_string(p.month);
        } else if (n == 2) {
          out += Pad(p.month, 2);
        } else if (n == 3) {
          out += fs.shortMonthNames[static_cast<size_t>(p.month - 1)];
        } else {
          out += fs.longMonthNames[static_cast<size_t>(p.month - 1)];
        }
        i += n;
        lastToken = 'm';
        break;
      }
      case 'd': {
        size_t n = count('d');
        // Maps Monday..Saturday to 1..6 and Sunday to 0.
        int dow = DayOfWeekMondayFirst(dt) % 7;  // 0 = Sunday
        // d and dd print the day number, ddd and dddd a day name, ddddd the short date format and
        // six or more the long date format.
        if (n == 1)
          out += std::to_string(p.day);
        else if (n == 2)
          out += Pad(p.day, 2);
        else if (n == 3)
          out += fs.shortDayNames[static_cast<size_t>(dow)];
        else if (n == 4)
          out += fs.longDayNames[static_cast<size_t>(dow)];
        else if (n == 5)
          AppendDateTime(out, fs.shortDateFormat, p, dt, fs, depth + 1);
        else
          AppendDateTime(out, fs.longDateFormat, p, dt, fs, depth + 1);
        i += n;
        lastToken = 'd';
        break;
      }
      case 'h': {
        size_t n = count('h');
        int hour = p.hour;
        // In 12-hour form both hour 0 and hour 12 print as 12.
        if (twelveHour) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        out += n >= 2 ? Pad(hour, 2) : std::to_string(hour);
        i += n;
        lastToken = 'h';
        break;
      }
      case 'n': {
        size_t n = count('n');
        out += n >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        i += n;
        lastToken = 'n';
        break;
      }
      case 's': {
        size_t n = count('s');
        out += n >= 2 ? Pad(p.second, 2) : std::to_string(p.second);
        i += n;
        lastToken = 's';
        break;
      }
      case 'z': {
        size_t n = count('z');
        out += n >= 3 ? Pad(p.millisecond, 3) : std::to_string(p.millisecond);
        i += n;
        lastToken = 'z';
        break;
      }
      case 't': {
        size_t n = count('t');
        // t expands to the short time format and tt or longer to the long one.
        AppendDateTime(out, n >= 2 ? fs.longTimeFormat : fs.shortTimeFormat, p, dt, fs, depth + 1);
        i += n;
        lastToken = 't';
        break;
      }
      case 'c': {
        AppendDateTime(out, fs.shortDateFormat, p, dt, fs, depth + 1);
        // c prints the short date, plus the long time only when hour, minute or second is
        // non-zero, so midnight shows the date alone.
        if (p.hour || p.minute || p.second) {
          out += ' ';
          AppendDateTime(out, fs.longTimeFormat, p, dt, fs, depth + 1);
        }
        ++i;
        lastToken = 'c';
        break;
      }
      case 'a': {
        auto matches = [&](const char* token) {
          size_t len = std::char_traits<char>::length(token);
          if (i + len > fmt.size()) return false;
          for (size_t k = 0; k < len; ++k)
            if (std::tolower(static_cast<unsigned char>(fmt[i + k])) != token[k]) return false;
          return true;
        };
        bool pm = p.hour >= 12;
        // am/pm and a/p follow the case of the pattern's first letter, so AM/PM gives PM and am/pm
        // gives pm. ampm uses the settings' strings, and a lone a is copied unchanged.
        if (matches("am/pm")) {
          out += pm ? (std::isupper(static_cast<unsigned char>(fmt[i])) ? "PM" : "pm")
                    : (std::isupper(static_cast<unsigned char>(fmt[i])) ? "AM" : "am");
          i += 5;
        } else if (matches("a/p")) {
          out += pm ? (std::isupper(static_cast<unsigned char>(fmt[i])) ? "P" : "p")
                    : (std::isupper(static_cast<unsigned char>(fmt[i])) ? "A" : "a");
          i += 3;
        } else if (matches("ampm")) {
          out += pm ? fs.timePMString : fs.timeAMString;
          i += 4;
        } else {
          out += c;
          ++i;
        }
        break;
      }
      case '/':
        out += fs.dateSeparator;
        ++i;
        break;
      case ':':
        out += fs.timeSeparator;
        ++i;
        break;  // separators keep the last token, so that "h:mm" prints minutes
      default:
        out += c;
        ++i;
        // Any other character clears the h context except spaces and dots, so 'h mm' still prints
        // minutes.
        if (c != ' ' && c != '.') lastToken = 0;
    }
  }
}

}  // namespace

std::string FormatDateTime(const std::string& fmt, double dt, const FormatSettings& fs) {
  DateParts p = DecodeDateTime(dt);
  std::string out;
  // An empty pattern means 'c'.
  AppendDateTime(out, fmt.empty() ? "c" : fmt, p, dt, fs, 0);
  return out;
}

// Dates are written with the 'c' pattern, Nulls as '' and Bools as True or False.
std::string ValueToText(const Value& v, const FormatSettings& fs) {
  switch (v.kind()) {
    case Value::Kind::Null: return "";
    case Value::Kind::Bool: return v.toBool() ? "True" : "False";
    case Value::Kind::Int: return std::to_string(v.toInt());
    case Value::Kind::Float: return FloatToStr(v.toDouble(), fs);
    case Value::Kind::String: return v.str();
    case Value::Kind::Date: return FormatDateTime("c", v.dateDays(), fs);
  }
  return "";
}

}  // namespace platform::report
