// Date-time values of the whole server, the local time zone, and the one clock every "now" is read from.
//
// Representation. A TDateTime is a count of milliseconds since 1899-12-30 00:00:00.000 read as a wall-clock
// time: the local time of the service's machine unless a name or comment says UTC. That is the epoch and the
// meaning of the date-time numbers in the stored data (days since 1899-12-30, the time of day as the fraction);
// keeping them as integer milliseconds makes spans and minute arithmetic exact. Days before the epoch count
// linearly backwards. The value 0 is the "zero date" that stands for "no date" (NULL in the database).
//
// Texts. The SQL form "yyyy-mm-dd hh:nn:ss" (date-time literals, SQLite storage, ini files) and ISO 8601
// ("yyyy-mm-ddThh:nn:ss[.zzz][Z|+hh:mm]", JSON) are read and written here and nowhere else.
//
// Time zone. The local zone is the process's (environment variable TZ, glibc rules). Code that changes TZ at run
// time (tests) must call tzset() afterwards. A local time that does not exist (inside the spring-forward gap) or
// exists twice (inside the autumn overlap) is read as standard time.
//
// Clock. OVNow(), OVUTCNow() and OVToday() read one replaceable clock, so tests can run "on a Sunday" or "on
// 1 January" (TOVClockPin) without touching the system time.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/Calendar.h"

// A text that is no valid date or time, or date parts out of range (month 13, day 32, hour 24).
class EOVConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class TDateTime {
 public:
  static constexpr std::int64_t kMsPerSecond = 1000;
  static constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
  static constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
  static constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;
  // Days from 1899-12-30 to 1970-01-01 (the Unix epoch).
  static constexpr std::int64_t kUnixEpochDay = kUnixEpochDayNumber;

  struct Parts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
  };

  constexpr TDateTime() = default;
  static constexpr TDateTime fromMilliseconds(std::int64_t ms) { return TDateTime(ms); }
  // From the day-number form of the stored data; rounded to the nearest millisecond, so that a time of day
  // written as a binary fraction (08:01 = 0.33402777...) decodes to the exact minute.
  static TDateTime fromDays(double days);
  // Valid calendar parts of the years 1 to 9999 only; throws EOVConvertError otherwise.
  static TDateTime fromDate(int year, int month, int day);
  static TDateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                             int millisecond = 0);
  static std::optional<TDateTime> tryFromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                               int second = 0, int millisecond = 0);
  static constexpr TDateTime fromUnixMilliseconds(std::int64_t unixMs) {
    return TDateTime(unixMs + kUnixEpochDay * kMsPerDay);
  }

  constexpr std::int64_t milliseconds() const { return ms_; }
  constexpr std::int64_t toUnixMilliseconds() const { return ms_ - kUnixEpochDay * kMsPerDay; }
  double toDays() const { return static_cast<double>(ms_) / static_cast<double>(kMsPerDay); }
  constexpr bool isZero() const { return ms_ == 0; }

  // Whole days since 1899-12-30 (floor, also before the epoch) and the milliseconds into that day.
  constexpr std::int64_t dayNumber() const { return floorDiv(ms_, kMsPerDay); }
  constexpr std::int64_t timeOfDayMs() const { return ms_ - dayNumber() * kMsPerDay; }
  constexpr TDateTime date() const { return TDateTime(dayNumber() * kMsPerDay); }

  Parts parts() const;
  int year() const { return parts().year; }
  int month() const { return parts().month; }
  int day() const { return parts().day; }
  int hour() const { return static_cast<int>(timeOfDayMs() / kMsPerHour); }
  int minute() const { return static_cast<int>(timeOfDayMs() / kMsPerMinute % 60); }
  int second() const { return static_cast<int>(timeOfDayMs() / kMsPerSecond % 60); }
  int millisecond() const { return static_cast<int>(timeOfDayMs() % kMsPerSecond); }

  constexpr TDateTime addMilliseconds(std::int64_t n) const { return TDateTime(ms_ + n); }
  constexpr TDateTime addSeconds(std::int64_t n) const { return TDateTime(ms_ + n * kMsPerSecond); }
  constexpr TDateTime addMinutes(std::int64_t n) const { return TDateTime(ms_ + n * kMsPerMinute); }
  constexpr TDateTime addHours(std::int64_t n) const { return TDateTime(ms_ + n * kMsPerHour); }
  constexpr TDateTime addDays(std::int64_t n) const { return TDateTime(ms_ + n * kMsPerDay); }
  // Same day and time n months later; the day is clamped to the target month's length (31 Jan + 1 = 28/29 Feb).
  TDateTime addMonths(int n) const;

  // "yyyy-mm-dd hh:nn:ss" (milliseconds dropped, not rounded) and "yyyy-mm-dd".
  std::string toSqlText() const;
  std::string toDateText() const;
  // "dd.mm.yyyy hh:nn:ss": the date-time text of the service's (German) locale, as clients show it.
  std::string toLocaleText() const;
  // "yyyy-mm-ddThh:nn:ss" or "yyyy-mm-ddThh:nn:ss.zzz"; without zone.
  std::string toIsoText(bool withMilliseconds = false) const;
  // Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn", "yyyy-mm-dd hh:nn:ss" and "... hh:nn:ss.z[zz]", with " " or "T"
  // between date and time; nullopt for anything else or invalid parts.
  static std::optional<TDateTime> parseSqlText(std::string_view text);

  friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
  friend constexpr TDateTime operator+(TDateTime t, std::chrono::milliseconds d) {
    return TDateTime(t.ms_ + d.count());
  }
  friend constexpr TDateTime operator-(TDateTime t, std::chrono::milliseconds d) {
    return TDateTime(t.ms_ - d.count());
  }
  // The span between two date-times.
  friend constexpr std::chrono::milliseconds operator-(TDateTime a, TDateTime b) {
    return std::chrono::milliseconds(a.ms_ - b.ms_);
  }

  static constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
  }

 private:
  constexpr explicit TDateTime(std::int64_t ms) : ms_(ms) {}
  std::int64_t ms_ = 0;
};

// Calendar arithmetic on the proleptic Gregorian calendar; day numbers count from 1899-12-30.
bool OVIsValidDate(int year, int month, int day);
std::int64_t OVDayNumberFromDate(int year, int month, int day);
void OVDateFromDayNumber(std::int64_t dayNumber, int& year, int& month, int& day);

// An ISO 8601 date-time text as written: "yyyy-mm-dd", optionally "T" or " " and "hh:nn[:ss[.fraction]]",
// optionally "Z" or an offset "+hh:mm", "+hhmm" or "+hh". value is the wall-clock time of the text;
// offsetMinutes the offset east of UTC when the text has one.
struct TOVIsoDateTime {
  TDateTime value;
  std::optional<int> offsetMinutes;
  // The UTC moment: value minus the offset; without an offset the text is read as local time.
  TDateTime toUTC() const;
  // The same moment in local time; without an offset the text is already local.
  TDateTime toLocal() const;
};
// Throws EOVConvertError for malformed texts or invalid parts.
TOVIsoDateTime OVParseISO8601(std::string_view text);
// The moment a client's ISO 8601 text names, in UTC: a text with an offset ("Z", "+01:00") is shifted by it, a
// text without one is taken as written. Throws like OVParseISO8601.
TDateTime OVParseISO8601AsUTC(std::string_view text);
// "yyyy-mm-ddThh:nn:ss.zzz+hh:mm" of a local date-time with the offset in force then.
std::string OVLocalToISO8601(TDateTime local);
// The same text appended to `out`.
void OVAppendLocalISO8601(TDateTime local, std::string& out);

// The local zone. Offsets are minutes east of UTC (Berlin in winter +60).
int OVLocalOffsetMinutesAtUTC(TDateTime utc);
int OVLocalOffsetMinutesAtLocal(TDateTime local);
TDateTime OVUTCToLocal(TDateTime utc);
TDateTime OVLocalToUTCMoment(TDateTime local);
// The zone's standard (non-daylight) offset in the given year.
int OVStandardOffsetMinutes(int year);

// The source of "now": Unix milliseconds (UTC). Implementations must be thread-safe.
class TOVClock {
 public:
  virtual ~TOVClock() = default;
  virtual std::int64_t unixMillisecondsNow() const = 0;
};

// A clock that stands still until told otherwise.
class TOVFixedClock : public TOVClock {
 public:
  explicit TOVFixedClock(TDateTime utc) : unixMs_(utc.toUnixMilliseconds()) {}
  std::int64_t unixMillisecondsNow() const override { return unixMs_.load(); }
  void setUTC(TDateTime utc) { unixMs_.store(utc.toUnixMilliseconds()); }
  void setLocal(TDateTime local) { setUTC(OVLocalToUTCMoment(local)); }
  void advance(std::chrono::milliseconds d) { unixMs_.fetch_add(d.count()); }

 private:
  std::atomic<std::int64_t> unixMs_;
};

// Installs a clock for all threads; nullptr restores the system clock. The caller keeps the clock alive while
// it is installed. Returns the clock installed before (nullptr for the system clock).
const TOVClock* OVSetClock(const TOVClock* clock);

// Pins the clock to a fixed moment for the lifetime of the object (tests), then restores the previous clock.
class TOVClockPin {
 public:
  // The moment as local wall-clock time of the current zone.
  explicit TOVClockPin(TDateTime local);
  static TOVClockPin atUTC(TDateTime utc);
  ~TOVClockPin();
  TOVClockPin(const TOVClockPin&) = delete;
  TOVClockPin& operator=(const TOVClockPin&) = delete;
  TOVFixedClock& clock() { return clock_; }

 private:
  struct UTCTag {};
  TOVClockPin(TDateTime utc, UTCTag);
  TOVFixedClock clock_;
  const TOVClock* previous_;
};

// Current local date-time, current UTC date-time, and today's local date (midnight).
TDateTime OVNow();
TDateTime OVUTCNow();
TDateTime OVToday();
