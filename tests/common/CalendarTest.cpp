#include "platform/base/Calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace chr = std::chrono;

// The standard library's calendar is the independent reference: same epoch shift, its own arithmetic.
constexpr std::int64_t kReferenceShift = kUnixEpochDayNumber;

std::int64_t ReferenceDayNumber(int year, int month, int day) {
  const chr::sys_days days{chr::year{year} / chr::month{static_cast<unsigned>(month)} /
                           chr::day{static_cast<unsigned>(day)}};
  return days.time_since_epoch().count() + kReferenceShift;
}

}  // namespace

// The values the stored data and the ini files rely on.
static_assert(DayNumberFromCivil(1899, 12, 30) == 0);
static_assert(DayNumberFromCivil(1970, 1, 1) == kUnixEpochDayNumber);
static_assert(CivilFromDayNumber(0) == TCivilDate{1899, 12, 30});
static_assert(IsoDayOfWeek(0) == 6);  // a Saturday

TEST(Calendar, KnownDayNumbers) {
  struct Row {
    int year, month, day;
    std::int64_t number;
    int weekday;
  };
  for (const Row& r : {
           Row{1899, 12, 30, 0, 6}, Row{1899, 12, 29, -1, 5}, Row{1900, 3, 1, 61, 4},  // 1900 is no leap year
           Row{2000, 2, 29, 36585, 2},                                                 // 2000 is one
           Row{2024, 12, 31, 45657, 2}, Row{1, 1, 1, -693593, 1},  // the first day a four-digit date text can hold
           Row{9999, 12, 31, 2958465, 5},                          // and the last
       }) {
    EXPECT_EQ(DayNumberFromCivil(r.year, r.month, r.day), r.number) << r.year << "-" << r.month << "-" << r.day;
    EXPECT_EQ(CivilFromDayNumber(r.number), (TCivilDate{r.year, r.month, r.day})) << r.number;
    EXPECT_EQ(IsoDayOfWeek(r.number), r.weekday) << r.number;
  }
}

TEST(Calendar, AgreesWithTheStandardCalendarOnEveryDay) {
  // Every day from the year -1000 to past the four-digit years: both directions and the weekday.
  const std::int64_t first = ReferenceDayNumber(-1000, 1, 1);
  const std::int64_t last = ReferenceDayNumber(10100, 12, 31);
  for (std::int64_t n = first; n <= last; ++n) {
    const chr::year_month_day ymd{chr::sys_days{chr::days{n - kReferenceShift}}};
    const TCivilDate expected{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                              static_cast<int>(static_cast<unsigned>(ymd.day()))};
    const TCivilDate date = CivilFromDayNumber(n);
    if (date != expected) FAIL() << "day " << n << " gave " << date.year << "-" << date.month << "-" << date.day;
    if (DayNumberFromCivil(date.year, date.month, date.day) != n) FAIL() << "round trip of day " << n;
    const unsigned weekday = chr::weekday{chr::sys_days{chr::days{n - kReferenceShift}}}.iso_encoding();
    if (IsoDayOfWeek(n) != static_cast<int>(weekday)) FAIL() << "weekday of day " << n;
  }
}

TEST(Calendar, MonthLengthsAndValidity) {
  for (int year = -400; year <= 2800; ++year) {
    EXPECT_EQ(IsLeapYear(year), chr::year{year}.is_leap()) << year;
    for (int month = 1; month <= 12; ++month) {
      const chr::year_month_day_last last{chr::year{year} / chr::month{static_cast<unsigned>(month)} / chr::last};
      const int days = static_cast<int>(static_cast<unsigned>(last.day()));
      ASSERT_EQ(DaysInMonth(year, month), days) << year << "-" << month;
      EXPECT_TRUE(IsValidCivilDate(year, month, days));
      EXPECT_FALSE(IsValidCivilDate(year, month, days + 1));
    }
  }
  struct Row {
    int month, day;
  };
  for (const Row& r : {Row{0, 1}, Row{13, 1}, Row{-1, 1}, Row{1, 0}, Row{1, -1}, Row{2, 30}})
    EXPECT_FALSE(IsValidCivilDate(2024, r.month, r.day)) << r.month << "/" << r.day;
}
