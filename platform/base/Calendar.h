// Calendar arithmetic on the proleptic Gregorian calendar, with days counted from 1899-12-30 (day 0): the day
// numbers of the stored data, of settings files and of report values.
//
// Header-only and constexpr on purpose: the database values, the report layer's formatting, the typed settings
// and the date types of the service all build on it. The conversions follow H. Hinnant's civil-date algorithms, exact for every int year.
#pragma once

#include <cstdint>

// Day number of 1970-01-01, the Unix epoch.
inline constexpr std::int64_t kUnixEpochDayNumber = 25569;

struct TCivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
  friend constexpr bool operator==(const TCivilDate&, const TCivilDate&) = default;
};

constexpr bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of month 1..12 of that year; the caller checks the month.
constexpr int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A month 1..12 and a day that month has; any year (callers that need four-digit years check those).
constexpr bool IsValidCivilDate(std::int64_t year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Day number of a civil date. Month and day are taken as given (a day 0 or 32 runs into the neighbouring month).
constexpr std::int64_t DayNumberFromCivil(std::int64_t year, int month, int day) {
  const auto m = static_cast<unsigned>(month);
  const auto d = static_cast<unsigned>(day);
  year -= m <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + kUnixEpochDayNumber;
}

constexpr TCivilDate CivilFromDayNumber(std::int64_t dayNumber) {
  const std::int64_t z = dayNumber - kUnixEpochDayNumber + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  TCivilDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(y + (date.month <= 2));
  return date;
}

// 1 Monday ... 7 Sunday (ISO 8601); day 0 was a Saturday.
constexpr int IsoDayOfWeek(std::int64_t dayNumber) { return static_cast<int>(((dayNumber + 5) % 7 + 7) % 7) + 1; }
