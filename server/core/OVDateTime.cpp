/*
 * Converts between calendar parts and millisecond counts, formats and parses the SQL and ISO
 * texts, answers local-zone offsets, and serves the replaceable clock. Both text readers,
 * parseSqlText and OVParseISO8601, go through parseDateTimeText, and both end in tryFromParts.
 * Every zone question ends in zoneAtUnixSeconds, which checks a per-thread cache of half-day spans
 * before asking localtime_r. Local-to-UTC conversion tests the offsets in force a day either side
 * of the wall time. "Now" reads the atomic gClock pointer, which TOVClockPin swaps in and
 * restores, and falls back to the system clock when it is null.
 */
#include "server/core/OVDateTime.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Only 0 to 23 hours, 0 to 59 minutes and seconds, and 0 to 999 milliseconds pass, so a leap
// second 60 is refused.
bool validTime(int h, int n, int s, int ms) {
  return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Reads exactly `count` ASCII digits at `pos`; false when they are not all digits or the text is too short.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  // The bound is checked before any index, so a short text fails instead of reading past its end.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    // Accumulates left to right, so "2024" gives 2, 20, 202, 2024.
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

struct ZoneInfo {
  int offsetMinutes;
  bool daylight;
};

// tm_gmtoff is seconds east of UTC, so +3600 gives +60. When localtime_r fails the answer is UTC
// without daylight, and a negative tm_isdst counts as no daylight.
ZoneInfo zoneFromLibrary(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return {0, false};
  return {static_cast<int>(tm.tm_gmtoff / 60), tm.tm_isdst > 0};
}

// The zone of every moment of a half day, per thread. The C library's look-up takes a lock that all threads
// share, and a list formats thousands of dates, each with three look-ups. A half day [start, start + span)
// whose two ends have the same offset and daylight flag has them throughout, because no zone changes its
// offset twice within half a day (a change and its return are months apart); a span with a change inside is
// not kept and asks the library each time. The spans are forgotten once the zone the library reads changes:
// another TZ, or other zone names or offset after a tzset().
class ZoneSpans {
 public:
  // The span index is the half-day number: 100000 s gives floorDiv(100000, 43200) = 2 and entry 2.
  // Because of floorDiv, -1 s gives span -1, whose low bits choose entry 1023.
  ZoneInfo at(std::int64_t unixSeconds) {
    checkZone();
    const std::int64_t span = TDateTime::floorDiv(unixSeconds, kSpanSeconds);
    // Different spans share an entry, so each hit also compares the stored span.
    Entry& entry = entries_[static_cast<std::size_t>(span) & (kEntries - 1)];
    if (entry.state == Entry::kKept && entry.span == span) return entry.zone;
    // A span with a change inside is remembered only as mixed, so each moment in it still goes to
    // the library.
    if (entry.state == Entry::kMixed && entry.span == span) return zoneFromLibrary(unixSeconds);
    // Only the first and last second of the half day are looked up to decide whether the whole
    // span can be kept.
    const ZoneInfo first = zoneFromLibrary(span * kSpanSeconds);
    const ZoneInfo last = zoneFromLibrary(span * kSpanSeconds + kSpanSeconds - 1);
    entry.span = span;
    if (first.offsetMinutes == last.offsetMinutes && first.daylight == last.daylight) {
      entry.state = Entry::kKept;
      entry.zone = first;
      return first;
    }
    entry.state = Entry::kMixed;
    return zoneFromLibrary(unixSeconds);
  }

 private:
  // Twelve hours in seconds.
  static constexpr std::int64_t kSpanSeconds = 43200;
  static constexpr std::size_t kEntries = 1024;  // a power of two: the span's low bits choose the entry

  struct Entry {
    enum State : unsigned char { kEmpty, kKept, kMixed };
    std::int64_t span = 0;
    ZoneInfo zone{0, false};
    State state = kEmpty;
  };

  // Compares TZ's presence and text, the tzname pointers and timezone with what was last seen; any
  // difference empties every entry. tzname and timezone only change after tzset().
  void checkZone() {
    const char* tz = std::getenv("TZ");
    const bool same = (tz == nullptr) == !hasTz_ && (tz == nullptr || tz_ == tz) && names_[0] == tzname[0] &&
                      names_[1] == tzname[1] && seconds_ == timezone;
    if (same) return;
    hasTz_ = tz != nullptr;
    tz_ = tz ? tz : "";
    names_[0] = tzname[0];
    names_[1] = tzname[1];
    seconds_ = timezone;
    for (Entry& entry : entries_) entry.state = Entry::kEmpty;
  }

  bool hasTz_ = false;
  std::string tz_;
  const char* names_[2] = {nullptr, nullptr};
  long seconds_ = 0;
  std::array<Entry, kEntries> entries_{};
};

ZoneInfo zoneAtUnixSeconds(std::int64_t unixSeconds) {
  // One cache per thread, so at() needs no lock.
  thread_local ZoneSpans spans;
  return spans.at(unixSeconds);
}

// ok stays false until the whole text is read and its parts are valid; offsetMinutes is empty when
// the text has no zone.
struct ParsedText {
  TDateTime value;
  std::optional<int> offsetMinutes;
  bool ok = false;
};

// Shared reader of the SQL and ISO forms. `allowZone` admits a trailing "Z" or offset.
ParsedText parseDateTimeText(std::string_view text, bool allowZone) {
  ParsedText r;
  // Time parts default to zero, so a date-only text reads as midnight.
  int y, mo, d, h = 0, n = 0, s = 0, ms = 0;
  if (!readDigits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !readDigits(text, 5, 2, mo) ||
      text[7] != '-' || !readDigits(text, 8, 2, d))
    return r;
  std::size_t pos = 10;
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
    // The pos + 3 check keeps text[pos + 3] inside the text after the hour's two digits.
    if (!readDigits(text, pos + 1, 2, h) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !readDigits(text, pos + 4, 2, n))
      return r;
    pos += 6;
    if (pos < text.size() && text[pos] == ':') {
      if (!readDigits(text, pos + 1, 2, s)) return r;
      pos += 3;
      // Digits weigh 100, 10 and 1 ms and later digits are ignored: ".5" is 500, ".12" is 120, and
      // ".1239" is 123, truncated rather than rounded.
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        std::size_t digits = 0;
        int scale = 100;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          if (digits < 3) ms += (text[pos] - '0') * scale;  // further digits are below a millisecond
          scale /= 10;
          ++digits;
          ++pos;
        }
        // A separator with no digits after it is malformed.
        if (digits == 0) return r;
      }
    }
  }
  // With allowZone false a trailing zone is left unread and fails the end check below.
  if (pos < text.size() && allowZone) {
    const char c = text[pos];
    if (c == 'Z' || c == 'z') {
      r.offsetMinutes = 0;
      ++pos;
    } else if (c == '+' || c == '-') {
      int oh = 0, om = 0;
      if (!readDigits(text, pos + 1, 2, oh)) return r;
      pos += 3;
      if (pos < text.size() && text[pos] == ':') {
        if (!readDigits(text, pos + 1, 2, om)) return r;
        pos += 3;
      } else if (pos < text.size()) {
        if (!readDigits(text, pos, 2, om)) return r;
        pos += 2;
      }
      if (oh > 23 || om > 59) return r;
      r.offsetMinutes = (c == '-' ? -1 : 1) * (oh * 60 + om);
    }
  }
  // Any unread character fails the whole text.
  if (pos != text.size()) return r;
  auto value = TDateTime::tryFromParts(y, mo, d, h, n, s, ms);
  if (!value) return r;
  r.value = *value;
  r.ok = true;
  return r;
}

class SystemClock final : public TOVClock {
 public:
  std::int64_t unixMillisecondsNow() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

const SystemClock kSystemClock;
// Null means the system clock.
std::atomic<const TOVClock*> gClock{nullptr};

}  // namespace

bool OVIsValidDate(int year, int month, int day) { return IsValidCivilDate(year, month, day); }

std::int64_t OVDayNumberFromDate(int year, int month, int day) { return DayNumberFromCivil(year, month, day); }

void OVDateFromDayNumber(std::int64_t dayNumber, int& year, int& month, int& day) {
  const TCivilDate date = CivilFromDayNumber(dayNumber);
  year = date.year;
  month = date.month;
  day = date.day;
}

TDateTime TDateTime::fromDays(double days) {
  // NaN and infinities are refused before rounding.
  if (!std::isfinite(days)) throw EOVConvertError("Invalid date-time number");
  // 08:01 stored as 0.33402777... days times 86400000 rounds to exactly 28860000 ms.
  return TDateTime(std::llround(days * static_cast<double>(kMsPerDay)));
}

TDateTime TDateTime::fromDate(int year, int month, int day) { return fromParts(year, month, day); }

std::optional<TDateTime> TDateTime::tryFromParts(int year, int month, int day, int hour, int minute, int second,
                                                 int millisecond) {
  // Years 1 to 9999: the range of the stored date-times and of four-digit date texts.
  if (year < 1 || year > 9999 || !OVIsValidDate(year, month, day) || !validTime(hour, minute, second, millisecond))
    return std::nullopt;
  return TDateTime(OVDayNumberFromDate(year, month, day) * kMsPerDay + hour * kMsPerHour + minute * kMsPerMinute +
                   second * kMsPerSecond + millisecond);
}

TDateTime TDateTime::fromParts(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (auto t = tryFromParts(year, month, day, hour, minute, second, millisecond)) return *t;
  char text[96];
  std::snprintf(text, sizeof text, "Invalid date or time: %d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                minute, second, millisecond);
  throw EOVConvertError(text);
}

TDateTime::Parts TDateTime::parts() const {
  Parts p;
  OVDateFromDayNumber(dayNumber(), p.year, p.month, p.day);
  const std::int64_t t = timeOfDayMs();
  // timeOfDayMs is 0 to 86399999 even before the epoch, so these parts are never negative.
  p.hour = static_cast<int>(t / kMsPerHour);
  p.minute = static_cast<int>(t / kMsPerMinute % 60);
  p.second = static_cast<int>(t / kMsPerSecond % 60);
  p.millisecond = static_cast<int>(t % kMsPerSecond);
  return p;
}

TDateTime TDateTime::addMonths(int n) const {
  const Parts p = parts();
  // Counts whole months from year 0: 2024-01-31 plus 1 gives 24289, floorDiv gives year 2024, and
  // the remainder gives month 2. Minus 1 gives 24287, which is 2023-12.
  const std::int64_t total = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + n;
  const int year = static_cast<int>(floorDiv(total, 12));
  const int month = static_cast<int>(total - static_cast<std::int64_t>(year) * 12) + 1;
  int day = p.day;
  while (!OVIsValidDate(year, month, day)) --day;
  return TDateTime(OVDayNumberFromDate(year, month, day) * kMsPerDay + timeOfDayMs());
}

std::string TDateTime::toSqlText() const {
  const Parts p = parts();
  char text[48];
  // Milliseconds are left out, not rounded.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return text;
}

std::string TDateTime::toLocaleText() const {
  const Parts p = parts();
  char text[48];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute, p.second);
  return text;
}

std::string TDateTime::toDateText() const {
  const Parts p = parts();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.year, p.month, p.day);
  return text;
}

std::string TDateTime::toIsoText(bool withMilliseconds) const {
  const Parts p = parts();
  char text[48];
  if (withMilliseconds)
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second, p.millisecond);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
  return text;
}

std::optional<TDateTime> TDateTime::parseSqlText(std::string_view text) {
  const ParsedText r = parseDateTimeText(text, false);
  if (!r.ok) return std::nullopt;
  return r.value;
}

TDateTime OVParseISO8601AsUTC(std::string_view text) {
  const TOVIsoDateTime iso = OVParseISO8601(text);
  // Unlike toUTC, a text without an offset is returned as written rather than read as local time:
  // "2024-03-01T10:00:00+01:00" gives 09:00, "2024-03-01T10:00:00" gives 10:00.
  return iso.offsetMinutes ? iso.value.addMinutes(-*iso.offsetMinutes) : iso.value;
}

TDateTime TOVIsoDateTime::toUTC() const {
  if (offsetMinutes) return value.addMinutes(-*offsetMinutes);
  // Without an offset the value is local wall time, so the zone decides the moment, with gaps and
  // overlaps read as standard time.
  return OVLocalToUTCMoment(value);
}

TDateTime TOVIsoDateTime::toLocal() const {
  if (offsetMinutes) return OVUTCToLocal(toUTC());
  return value;
}

TOVIsoDateTime OVParseISO8601(std::string_view text) {
  const ParsedText r = parseDateTimeText(text, true);
  // Only the first 64 characters of the text go into the message.
  if (!r.ok) throw EOVConvertError("Invalid ISO 8601 date-time: \"" + std::string(text.substr(0, 64)) + "\"");
  return TOVIsoDateTime{r.value, r.offsetMinutes};
}

std::string OVLocalToISO8601(TDateTime local) {
  std::string text;
  OVAppendLocalISO8601(local, text);
  return text;
}

void OVAppendLocalISO8601(TDateTime local, std::string& out) {
  const int offset = OVLocalOffsetMinutesAtLocal(local);
  const int a = offset < 0 ? -offset : offset;
  const TDateTime::Parts p = local.parts();
  // The hand-written path has fixed widths of four year digits and two offset-hour digits; other
  // values go through printf, which widens as needed.
  if (p.year < 0 || p.year > 9999 || a / 60 > 99) {
    // Outside the fixed widths: printf's own widening.
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
    out += local.toIsoText(true);
    out += zone;
    return;
  }
  // Lists write many dates: digits by hand rather than through printf.
  char text[29];
  auto digits = [&text](int at, int value, int width) {
    // Writes digits right to left, padding with zeros: 7 at width 2 gives "07".
    for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  digits(0, p.year, 4);
  text[4] = '-';
  digits(5, p.month, 2);
  text[7] = '-';
  digits(8, p.day, 2);
  text[10] = 'T';
  digits(11, p.hour, 2);
  text[13] = ':';
  digits(14, p.minute, 2);
  text[16] = ':';
  digits(17, p.second, 2);
  text[19] = '.';
  digits(20, p.millisecond, 3);
  text[23] = offset < 0 ? '-' : '+';
  digits(24, a / 60, 2);
  text[26] = ':';
  digits(27, a % 60, 2);
  out.append(text, sizeof text);
}

int OVLocalOffsetMinutesAtUTC(TDateTime utc) {
  // floorDiv rounds moments before 1970 down to the whole second that contains them.
  return zoneAtUnixSeconds(TDateTime::floorDiv(utc.toUnixMilliseconds(), 1000)).offsetMinutes;
}

int OVLocalOffsetMinutesAtLocal(TDateTime local) {
  // The offsets that could apply are those in force a day before and a day after (zone transitions are never
  // closer together); an offset applies when the UTC moment it gives maps back to the same offset.
  const std::int64_t wallSeconds = TDateTime::floorDiv(local.toUnixMilliseconds(), 1000);
  const std::array<ZoneInfo, 3> candidates = {zoneAtUnixSeconds(wallSeconds - 86400), zoneAtUnixSeconds(wallSeconds),
                                              zoneAtUnixSeconds(wallSeconds + 86400)};
  // One offset on both sides: every rule below answers it, so the round trips need not be looked up (lists
  // format thousands of dates).
  if (candidates[0].offsetMinutes == candidates[1].offsetMinutes &&
      candidates[1].offsetMinutes == candidates[2].offsetMinutes)
    return candidates[0].offsetMinutes;
  std::optional<ZoneInfo> valid, validStandard, standard;
  for (const ZoneInfo& c : candidates) {
    // The first non-daylight candidate is kept whether or not it round-trips; it is the answer for
    // the gap.
    if (!c.daylight && !standard) standard = c;
    // Offset c applies when wall minus c lands on a moment whose offset is c. In Berlin at 02:30
    // of the spring change, +60 lands on 01:30 UTC (offset +120) and +120 lands on 00:30 UTC
    // (offset +60); neither holds, so standard +60 is returned.
    if (zoneAtUnixSeconds(wallSeconds - c.offsetMinutes * 60).offsetMinutes != c.offsetMinutes) continue;
    if (!valid) valid = c;
    if (!c.daylight && !validStandard) validStandard = c;
  }
  // In the autumn overlap both +120 and +60 round-trip; the standard one wins.
  if (validStandard) return validStandard->offsetMinutes;  // also decides the autumn overlap
  if (valid) return valid->offsetMinutes;
  return standard ? standard->offsetMinutes : candidates[0].offsetMinutes;  // spring-forward gap
}

TDateTime OVUTCToLocal(TDateTime utc) { return utc.addMinutes(OVLocalOffsetMinutesAtUTC(utc)); }

TDateTime OVLocalToUTCMoment(TDateTime local) { return local.addMinutes(-OVLocalOffsetMinutesAtLocal(local)); }

int OVStandardOffsetMinutes(int year) {
  // Midnight UTC of 1 January and 1 July. The side flagged non-daylight wins, so zones on either
  // hemisphere work; otherwise the smaller offset is used. Berlin gives +60.
  const ZoneInfo winter = zoneAtUnixSeconds((DayNumberFromCivil(year, 1, 1) - kUnixEpochDayNumber) * 86400);
  const ZoneInfo summer = zoneAtUnixSeconds((DayNumberFromCivil(year, 7, 1) - kUnixEpochDayNumber) * 86400);
  if (!winter.daylight && summer.daylight) return winter.offsetMinutes;
  if (winter.daylight && !summer.daylight) return summer.offsetMinutes;
  return winter.offsetMinutes < summer.offsetMinutes ? winter.offsetMinutes : summer.offsetMinutes;
}

// The exchange returns the clock it replaced, so the caller can restore it.
const TOVClock* OVSetClock(const TOVClock* clock) { return gClock.exchange(clock); }

// clock_ is declared before previous_, so the fixed clock exists before its address is installed.
TOVClockPin::TOVClockPin(TDateTime local) : clock_(OVLocalToUTCMoment(local)), previous_(OVSetClock(&clock_)) {}

TOVClockPin::TOVClockPin(TDateTime utc, UTCTag) : clock_(utc), previous_(OVSetClock(&clock_)) {}

// Copying is deleted; the returned prvalue is built in place by guaranteed elision.
TOVClockPin TOVClockPin::atUTC(TDateTime utc) { return TOVClockPin(utc, UTCTag{}); }

// Restores what was installed before, so nested pins come out right only when destroyed in reverse
// order of creation.
TOVClockPin::~TOVClockPin() { OVSetClock(previous_); }

TDateTime OVUTCNow() {
  const TOVClock* clock = gClock.load();
  return TDateTime::fromUnixMilliseconds(
      (clock ? *clock : static_cast<const TOVClock&>(kSystemClock)).unixMillisecondsNow());
}

TDateTime OVNow() { return OVUTCToLocal(OVUTCNow()); }

// date() drops the time of day, giving local midnight.
TDateTime OVToday() { return OVNow().date(); }
