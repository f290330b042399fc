#include "server/core/datefunc.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/base/Calendar.h"

namespace {

// Digits only; false for an empty or non-numeric piece.
bool toNumber(std::string_view piece, int& out) {
  if (piece.empty()) return false;
  int value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// Characters `from`..`to` (1-based, inclusive) of the text, shorter or empty when the text ends before.
std::string_view piece(std::string_view text, std::size_t from, std::size_t to) {
  if (from > text.size()) return {};
  return text.substr(from - 1, to - from + 1);
}

int requiredNumber(std::string_view text, std::size_t from, std::size_t to) {
  int value = 0;
  if (!toNumber(piece(text, from, to), value))
    throw EOVConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid date");
  return value;
}

int optionalNumber(std::string_view text, std::size_t from, std::size_t to) {
  int value = 0;
  return toNumber(piece(text, from, to), value) ? value : 0;
}

}  // namespace

bool LeapYear(int year) { return IsLeapYear(year); }

int DaysInMonthOf(int year, int month) {
  if (month < 1 || month > 12) throw EOVConvertError("Invalid month: " + std::to_string(month));
  return DaysInMonth(year, month);
}

int DaysInYear(int year) { return LeapYear(year) ? 366 : 365; }

int YearOfDate(TDateTime date) { return date.year(); }

int DayOfWeekISO(TDateTime date) { return IsoDayOfWeek(date.dayNumber()); }

namespace {

// The Monday of week 1 of the week-numbering year `year`: the Monday on or before 4 January. 4 January of the
// year after the calendar's last is counted on from 31 December, since it has no date of its own.
TDateTime mondayOfWeekOne(int year) {
  const TDateTime jan4 =
      year > 9999 ? TDateTime::fromDate(year - 1, 12, 31).addDays(4) : TDateTime::fromDate(year, 1, 4);
  return jan4.addDays(-(DayOfWeekISO(jan4) - 1));
}

// The week-numbering year of a date: the calendar year, or its neighbour for the days around new year.
int isoYear(TDateTime date) {
  const int year = date.year();
  const TDateTime day = date.date();
  if (day >= mondayOfWeekOne(year + 1)) return year + 1;
  if (day < mondayOfWeekOne(year)) return year - 1;
  return year;
}

}  // namespace

TDateTime StartOfWeekOne(TDateTime date) { return mondayOfWeekOne(isoYear(date)); }

int WeekNumber(TDateTime date) {
  const std::int64_t days = date.dayNumber() - StartOfWeekOne(date).dayNumber();
  return static_cast<int>(days / 7) + 1;
}

int WeeksInYear(int year) { return WeekNumber(TDateTime::fromDate(year, 12, 31)) == 53 ? 53 : 52; }

TDateTime DateOfDayOfYear(int year, int dayOfYear) {
  return TDateTime::fromDate(year, 1, 1).addDays(static_cast<std::int64_t>(dayOfYear) - 1);
}

TDateTime DateOfWeekDay(int year, int week, int weekday) {
  return mondayOfWeekOne(year).addDays(7 * (static_cast<std::int64_t>(week) - 1) + (weekday - 1));
}

std::string WeekdayShortName(int number) {
  static const std::array<const char*, 9> names = {"Feiertag", "Mo.", "Di.", "Mi.",     "Do.",
                                                   "Fr.",      "Sa.", "So.", "Feiertag"};
  if (number < 0 || number > 8) return {};
  return names[number];
}

std::string MonthName(int month) {
  static const std::array<const char*, 12> names = {"Januar",    "Februar", "März",     "April",
                                                    "Mai",       "Juni",    "Juli",     "August",
                                                    "September", "Oktober", "November", "Dezember"};
  if (month < 1 || month > 12) return {};
  return names[month - 1];
}

TDateTime IncSecondsBack(double seconds, TDateTime value) {
  return value.addMilliseconds(-std::llround(seconds * 1000.0));
}

TDateTime ParseGermanDateTime(std::string_view text) {
  if (text.size() < 10) return TDateTime();
  const int day = requiredNumber(text, 1, 2);
  const int month = requiredNumber(text, 4, 5);
  const int year = requiredNumber(text, 7, 10);
  int hour = 0, minute = 0, second = 0;
  if (text.size() >= 16) {
    hour = optionalNumber(text, 12, 13);
    minute = optionalNumber(text, 15, 16);
    second = optionalNumber(text, 18, 19);
  }
  return TDateTime::fromParts(year, month, day, hour, minute, second);
}

TDateTime ParseCompactDateTime(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '-' && c != ':') s += c;
  if (s.size() < 8) return TDateTime();
  const int year = requiredNumber(s, 1, 4);
  const int month = requiredNumber(s, 5, 6);
  const int day = requiredNumber(s, 7, 8);
  int hour = 0, minute = 0, second = 0, ms = 0;
  if (s.size() >= 15) {
    hour = optionalNumber(s, 10, 11);
    minute = optionalNumber(s, 12, 13);
    second = optionalNumber(s, 14, 15);
    ms = optionalNumber(s, 17, 19);
  }
  return TDateTime::fromParts(year, month, day, hour, minute, second, ms);
}

TDateTime ParseISODateTimeZone(std::string_view text, double& zoneHours) {
  const TOVIsoDateTime parsed = OVParseISO8601(text);
  zoneHours = parsed.offsetMinutes ? *parsed.offsetMinutes / 60.0 : 0.0;
  return parsed.value;
}
