// Date-time values, the clock, the calendar helpers and the time functions, on pinned clocks and pinned zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/datefunc.h"
#include "tests/core/ValuesTestSupport.h"

namespace {

// ---------------------------------------------------------------- TDateTime

TEST(DateTimeValue, DayNumbersMatchTheStoredForm) {
  struct Case {
    double days;
    const char* expected;
  };
  // Day numbers count days from 1899-12-30 as 0, with the fraction as time of day. So 45292.5 is
  // noon on 2024-01-01, and negative numbers lie before 1899-12-30. Each value must also turn back
  // into its day number within 1e-9.
  const std::vector<Case> cases = {
      {0.0, "1899-12-30T00:00:00.000"},
      {-1.0, "1899-12-29T00:00:00.000"},
      {1.0, "1899-12-31T00:00:00.000"},
      {2.0, "1900-01-01T00:00:00.000"},
      {45292.0, "2024-01-01T00:00:00.000"},
      {45292.5, "2024-01-01T12:00:00.000"},
      // 08:01 is no exact binary fraction; decoding rounds to the millisecond and gives the whole minute.
      {45292.0 + (8 * 60 + 1) / 1440.0, "2024-01-01T08:01:00.000"},
      {45292.0 + 86399.999 / 86400.0, "2024-01-01T23:59:59.999"},
  };
  for (const Case& c : cases) {
    const TDateTime value = TDateTime::fromDays(c.days);
    EXPECT_EQ(Show(value), c.expected) << c.days;
    EXPECT_NEAR(value.toDays(), c.days, 1e-9) << c.days;
  }
  // NaN is not a day and raises EOVConvertError.
  EXPECT_THROW(TDateTime::fromDays(std::nan("")), EOVConvertError);
}

// Walks day 1 to 31 of every month, so impossible dates such as 30 February are checked for
// rejection as well.
TEST(DateTimeValue, CalendarMatchesGlibcForEveryDayOf1900To2100) {
  // timegm is an independent oracle for the civil-date arithmetic.
  for (int year = 1900; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        const std::time_t t = timegm(&tm);
        const bool valid = tm.tm_mday == day;  // timegm normalises 31 April to 1 May
        ASSERT_EQ(OVIsValidDate(year, month, day), valid) << year << "-" << month << "-" << day;
        if (!valid) continue;
        const TDateTime value = TDateTime::fromDate(year, month, day);
        // timegm reads the fields as UTC, so a date-only value must convert to Unix time with no
        // zone applied. 1970-01-01 must give exactly 0 ms.
        ASSERT_EQ(value.toUnixMilliseconds(), static_cast<long long>(t) * 1000) << value.toDateText();
        const TDateTime::Parts p = value.parts();
        // Packs the parts into one number such as 20240229, so one assertion checks year, month
        // and day together.
        ASSERT_EQ(p.year * 10000 + p.month * 100 + p.day, year * 10000 + month * 100 + day);
      }
    }
  }
}

TEST(DateTimeValue, TextsReadAndWritten) {
  // The last argument is milliseconds: toIsoText(true) shows 45 as .045, and the other texts drop
  // it.
  const TDateTime value = TDateTime::fromParts(2026, 3, 5, 7, 8, 9, 45);
  EXPECT_EQ(value.toSqlText(), "2026-03-05 07:08:09");
  EXPECT_EQ(value.toDateText(), "2026-03-05");
  EXPECT_EQ(value.toIsoText(), "2026-03-05T07:08:09");
  EXPECT_EQ(value.toIsoText(true), "2026-03-05T07:08:09.045");

  struct Case {
    const char* text;
    const char* expected;  // nullptr: refused
  };
  // parseSqlText takes a date alone or with hh:mm, hh:mm:ss or a fraction, after a space or 'T'. A
  // fraction longer than three digits keeps the first three (.123456 gives .123). One-digit
  // fields, zone letters, trailing text, year 0 and empty text give no value instead of throwing.
  const std::vector<Case> cases = {
      {"2026-03-05", "2026-03-05T00:00:00.000"},
      {"2026-03-05 07:08", "2026-03-05T07:08:00.000"},
      {"2026-03-05 07:08:09", "2026-03-05T07:08:09.000"},
      {"2026-03-05T07:08:09.5", "2026-03-05T07:08:09.500"},
      {"2026-03-05 07:08:09.123456", "2026-03-05T07:08:09.123"},
      {"2024-02-29", "2024-02-29T00:00:00.000"},
      {"2023-02-29", nullptr},
      {"2026-13-01", nullptr},
      {"2026-03-05 24:00:00", nullptr},
      {"2026-03-05 07:60", nullptr},
      {"2026-3-5", nullptr},
      {"2026-03-05 07:08:09Z", nullptr},  // zones only through OVParseISO8601
      {"2026-03-05x", nullptr},
      {"0000-01-01", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = TDateTime::parseSqlText(c.text);
    if (c.expected == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    } else {
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(Show(*parsed), c.expected) << c.text;
    }
  }
  // fromParts throws for 29 February of a year that is not a leap year.
  EXPECT_THROW(TDateTime::fromParts(2026, 2, 29), EOVConvertError);
}

TEST(DateTimeValue, ArithmeticAndMonths) {
  // addMonths keeps the day where it exists and otherwise takes the month's last day. 31 January
  // plus 1 gives 29 February 2024, plus 13 gives 28 February 2025, and minus 2 gives 30 November.
  const TDateTime value = DT("2024-01-31 10:00");
  EXPECT_EQ(Show(value.addMonths(1)), "2024-02-29T10:00:00.000");
  EXPECT_EQ(Show(value.addMonths(13)), "2025-02-28T10:00:00.000");
  EXPECT_EQ(Show(value.addMonths(-2)), "2023-11-30T10:00:00.000");
  EXPECT_EQ(Show(value.addMonths(-12)), "2023-01-31T10:00:00.000");
  // A difference is a millisecond duration. 28 February to 1 March 2024 is two days because 2024
  // has 29 February.
  EXPECT_EQ((DT("2024-03-01") - DT("2024-02-28")).count(), 2 * TDateTime::kMsPerDay);
  // 1899-12-29 18:00 is day number -0.25. date() still gives 1899-12-29 and hour() gives 18, so
  // negative values are split by calendar and not truncated toward zero (which would give
  // 1899-12-30).
  EXPECT_EQ(Show(DT("1899-12-29 18:00").date()), "1899-12-29T00:00:00.000");
  EXPECT_EQ(DT("1899-12-29 18:00").hour(), 18);
}

TEST(DateTimeValue, Iso8601TextsWithZones) {
  // ZonePin sets the process's local zone for its scope, so the results do not depend on the
  // machine running the test.
  ovtest::ZonePin zone("Europe/Berlin");
  struct Case {
    const char* text;
    const char* wallClock;
    int offset;  // minutes, or -9999 for none
    const char* utc;
  };
  // value keeps the wall clock as written and offsetMinutes holds the text's offset. toUTC
  // subtracts the offset: 10:00+05:30 gives 04:30 UTC. Offsets are accepted as +hh:mm, +hhmm or
  // +hh.
  const std::vector<Case> cases = {
      {"2026-01-15T10:00:00+05:30", "2026-01-15T10:00:00.000", 330, "2026-01-15T04:30:00.000"},
      {"2026-01-15T10:00:00-03:30", "2026-01-15T10:00:00.000", -210, "2026-01-15T13:30:00.000"},
      {"2026-01-15T10:00:00.250Z", "2026-01-15T10:00:00.250", 0, "2026-01-15T10:00:00.250"},
      {"2026-01-15T10:00:00+0200", "2026-01-15T10:00:00.000", 120, "2026-01-15T08:00:00.000"},
      {"2026-01-15T10:00:00+02", "2026-01-15T10:00:00.000", 120, "2026-01-15T08:00:00.000"},
      // Without a zone the text is local time: Berlin is one hour ahead in winter, two in summer.
      {"2026-01-15T10:00:00", "2026-01-15T10:00:00.000", -9999, "2026-01-15T09:00:00.000"},
      {"2026-07-15T10:00:00", "2026-07-15T10:00:00.000", -9999, "2026-07-15T08:00:00.000"},
  };
  for (const Case& c : cases) {
    const TOVIsoDateTime parsed = OVParseISO8601(c.text);
    EXPECT_EQ(Show(parsed.value), c.wallClock) << c.text;
    EXPECT_EQ(parsed.offsetMinutes.value_or(-9999), c.offset) << c.text;
    EXPECT_EQ(Show(parsed.toUTC()), c.utc) << c.text;
  }
  // 10:00+02:00 is 08:00 UTC, which is 09:00 in Berlin's winter time.
  EXPECT_EQ(Show(OVParseISO8601("2026-01-15T10:00:00+02:00").toLocal()), "2026-01-15T09:00:00.000");
  // Refused: a one-digit offset, an offset beyond 24 hours, trailing text after the time or
  // offset, other layouts, and dates that do not exist.
  for (const char* bad : {"", "2026-01-15T10:00:00+2", "2026-01-15T10:00:00+25:00", "2026-01-15T10:00:00 x",
                          "15.01.2026", "2026-02-30T10:00:00Z", "2026-01-15T10:00:00+02:00trailing"})
    EXPECT_THROW(OVParseISO8601(bad), EOVConvertError) << bad;
  // The text always carries milliseconds and the offset the local zone has at that moment: +02:00
  // in July and +01:00 in January.
  EXPECT_EQ(OVLocalToISO8601(DT("2026-07-15 10:00:00.5")), "2026-07-15T10:00:00.500+02:00");
  EXPECT_EQ(OVLocalToISO8601(DT("2026-01-15 10:00")), "2026-01-15T10:00:00.000+01:00");
  // Around both switches: the day before and after, the missing hour and the hour that exists twice.
  const std::pair<const char*, const char*> around[] = {
      {"2026-03-28 12:00", "2026-03-28T12:00:00.000+01:00"}, {"2026-03-29 02:30", "2026-03-29T02:30:00.000+01:00"},
      {"2026-03-29 03:30", "2026-03-29T03:30:00.000+02:00"}, {"2026-03-30 12:00", "2026-03-30T12:00:00.000+02:00"},
      {"2026-10-24 12:00", "2026-10-24T12:00:00.000+02:00"}, {"2026-10-25 02:30", "2026-10-25T02:30:00.000+01:00"},
      {"2026-10-25 01:59", "2026-10-25T01:59:00.000+02:00"}, {"2026-10-26 12:00", "2026-10-26T12:00:00.000+01:00"},
  };
  // 02:30 on the spring day does not exist and is written with +01:00. In autumn, 02:30 exists
  // twice and is also written with +01:00, while 01:59 still has +02:00.
  for (const auto& [local, text] : around) EXPECT_EQ(OVLocalToISO8601(DT(local)), text) << local;
  struct Zoned {
    const char* zone;
    const char* local;
    const char* text;
  };
  // Each ZonePin lasts one iteration. The cases cover offsets of -03:30 and +05:45 and the years
  // 100 and 9999, so the offset text must handle minutes and extreme dates.
  for (const Zoned& c : {Zoned{"America/St_Johns", "2026-01-15 10:00:00.007", "2026-01-15T10:00:00.007-03:30"},
                         Zoned{"Asia/Kathmandu", "2026-07-15 23:59:59.999", "2026-07-15T23:59:59.999+05:45"},
                         Zoned{"UTC", "0100-01-01 00:00", "0100-01-01T00:00:00.000+00:00"},
                         Zoned{"UTC", "9999-12-31 23:59:59", "9999-12-31T23:59:59.000+00:00"}}) {
    ovtest::ZonePin other(c.zone);
    EXPECT_EQ(OVLocalToISO8601(DT(c.local)), c.text) << c.zone << " " << c.local;
  }
}

TEST(DateTimeValue, ParsersSurviveArbitraryInput) {
  // Texts from requests and peers: any byte sequence either parses or raises EOVConvertError, nothing else.
  const char raw[] =
      "0123456789-:.+ TZz,\xff"
      "\0"
      "ab";
  const std::string alphabet(raw, sizeof raw - 1);
  const std::string seeds[] = {"2026-03-05T07:08:09.123+05:30", "05.03.2026 07:08:09", "20260305T070809.123"};
  // A xorshift generator with a fixed seed, so every run makes the same edits and a failure
  // repeats.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // 30000 rounds cycle through the three seed layouts. Any exception other than EOVConvertError
  // escapes the catch blocks and fails the test. parseSqlText returns an optional, so it needs no
  // try.
  for (int round = 0; round < 30000; ++round) {
    std::string mutated = seeds[round % 3];
    // One to four edits per round, each replacing, inserting or deleting one character. pos may
    // equal the size, which only an insert can use.
    for (int edits = 1 + static_cast<int>(next() % 4); edits > 0; --edits) {
      const std::size_t pos = next() % (mutated.size() + 1);
      const char c = alphabet[next() % alphabet.size()];
      switch (next() % 3) {
        case 0:
          if (pos < mutated.size()) mutated[pos] = c;
          break;
        case 1: mutated.insert(pos, 1, c); break;
        default:
          if (pos < mutated.size()) mutated.erase(pos, 1);
          break;
      }
    }
    // hours only receives ParseISODateTimeZone's zone output and is not checked.
    double hours = 0;
    try {
      (void)OVParseISO8601(mutated);
    } catch (const EOVConvertError&) {}
    try {
      (void)ParseISODateTimeZone(mutated, hours);
    } catch (const EOVConvertError&) {}
    try {
      (void)ParseCompactDateTime(mutated);
    } catch (const EOVConvertError&) {}
    try {
      (void)ParseGermanDateTime(mutated);
    } catch (const EOVConvertError&) {}
    (void)TDateTime::parseSqlText(mutated);
  }
}

// ---------------------------------------------------------------- clock

TEST(Clock, PinnedClockIsReadEverywhereAndRestored) {
  ovtest::ZonePin zone("Europe/Berlin");
  const TDateTime before = OVUTCNow();
  {
    // Pinned at 01:30 local in Berlin winter, so UTC is 00:30 and today is midnight of 29 March.
    TOVClockPin pin(DT("2026-03-29 01:30"));
    EXPECT_EQ(Show(OVNow()), "2026-03-29T01:30:00.000");
    EXPECT_EQ(Show(OVUTCNow()), "2026-03-29T00:30:00.000");
    EXPECT_EQ(Show(OVToday()), "2026-03-29T00:00:00.000");
    pin.clock().advance(std::chrono::hours(1));  // across the switch to summer time
    // 00:30 UTC plus one hour is 01:30 UTC, after the spring switch. So the local reading jumps to
    // 03:30 and 02:30 is never shown.
    EXPECT_EQ(Show(OVNow()), "2026-03-29T03:30:00.000");
    {
      // atUTC pins by UTC. 23:30 UTC on 31 December is 00:30 local in winter, so today moves to
      // 2027. Leaving the inner scope restores the outer pin's time.
      auto inner = TOVClockPin::atUTC(DT("2026-12-31 23:30"));
      EXPECT_EQ(Show(OVNow()), "2027-01-01T00:30:00.000");
      EXPECT_EQ(Show(OVToday()), "2027-01-01T00:00:00.000");
    }
    EXPECT_EQ(Show(OVNow()), "2026-03-29T03:30:00.000");
  }
  const TDateTime after = OVUTCNow();
  // Once both pins are gone, OVUTCNow reads the system clock again. The 60-second bound only
  // allows for the test's own running time.
  EXPECT_LE(before, after);
  EXPECT_LT((after - before).count(), 60'000);  // back on the system clock
}

// ---------------------------------------------------------------- datefunc

TEST(DateFunc, IsoWeeksMatchGlibcForEveryDayOf1900To2100) {
  // strftime's %G %V %u is an independent implementation of ISO 8601 weeks.
  for (std::int64_t day = OVDayNumberFromDate(1900, 1, 1); day <= OVDayNumberFromDate(2100, 12, 31); ++day) {
    // The day number times kMsPerDay gives midnight of that day. Adding 13 hours keeps gmtime_r,
    // which reads the value as UTC seconds, well inside the same calendar day.
    const TDateTime date = TDateTime::fromMilliseconds(day * TDateTime::kMsPerDay).addHours(13);
    const std::time_t t = static_cast<std::time_t>(date.toUnixMilliseconds() / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%G %V %u", &tm);
    int isoYear = 0, week = 0, weekday = 0;
    ASSERT_EQ(std::sscanf(text, "%d %d %d", &isoYear, &week, &weekday), 3);
    ASSERT_EQ(WeekNumber(date), week) << date.toDateText();
    ASSERT_EQ(DayOfWeekISO(date), weekday) << date.toDateText();
    // StartOfWeekOne must be the Monday of week 1 of the date's ISO year, which can lie in the
    // previous calendar year.
    ASSERT_EQ(StartOfWeekOne(date), DateOfWeekDay(isoYear, 1, 1)) << date.toDateText();
    ASSERT_EQ(DateOfWeekDay(isoYear, week, weekday), date.date()) << date.toDateText();
    // 28 December always lies in the last ISO week of its year, so its week number equals the
    // year's week count.
    if (tm.tm_mon == 11 && tm.tm_mday == 28) {
      ASSERT_EQ(WeeksInYear(tm.tm_year + 1900), week) << text;
    }
  }
}

TEST(DateFunc, WeeksAroundNewYear) {
  struct Case {
    const char* date;
    int week;
    int weekday;
    const char* weekOneMonday;
  };
  // weekOneMonday is the Monday of week 1 of the ISO year the date belongs to. So 1 January 2021
  // still counts in 2020's week 53, and 29 December 2025 already opens 2026's week 1.
  const std::vector<Case> cases = {
      {"2020-12-31", 53, 4, "2019-12-30"}, {"2021-01-01", 53, 5, "2019-12-30"}, {"2021-01-03", 53, 7, "2019-12-30"},
      {"2021-01-04", 1, 1, "2021-01-04"},  {"2025-12-29", 1, 1, "2025-12-29"},  {"2026-12-28", 53, 1, "2025-12-29"},
      {"2026-12-31", 53, 4, "2025-12-29"}, {"2027-01-03", 53, 7, "2025-12-29"}, {"2027-01-04", 1, 1, "2027-01-04"},
      {"2024-12-30", 1, 1, "2024-12-30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeekNumber(DT(c.date)), c.week) << c.date;
    EXPECT_EQ(DayOfWeekISO(DT(c.date)), c.weekday) << c.date;
    EXPECT_EQ(Show(StartOfWeekOne(DT(c.date))), Show(DT(c.weekOneMonday))) << c.date;
  }
  // ISO years with 53 weeks are those beginning on a Thursday, or leap years beginning on a
  // Wednesday, such as 2020.
  for (auto [year, weeks] :
       std::vector<std::pair<int, int>>{{2020, 53}, {2026, 53}, {2025, 52}, {2021, 52}, {2015, 53}, {2032, 53}})
    EXPECT_EQ(WeeksInYear(year), weeks) << year;
  EXPECT_EQ(Show(DateOfWeekDay(2026, 1, 1)), Show(DT("2025-12-29")));
  EXPECT_EQ(Show(DateOfWeekDay(2025, 1, 1)), Show(DT("2024-12-30")));
  EXPECT_EQ(Show(DateOfWeekDay(2021, 1, 1)), Show(DT("2021-01-04")));
  // Sunday of week 53 of ISO year 2026 falls on 3 January 2027.
  EXPECT_EQ(Show(DateOfWeekDay(2026, 53, 7)), Show(DT("2027-01-03")));
}

TEST(DateFunc, YearsMonthsAndDaysOfYear) {
  for (auto [year, leap] : std::vector<std::pair<int, bool>>{
           {1900, false}, {2000, true}, {2024, true}, {2023, false}, {2100, false}, {2400, true}}) {
    // Century years are leap years only when divisible by 400: 1900 and 2100 are not, 2000 and
    // 2400 are.
    EXPECT_EQ(LeapYear(year), leap) << year;
    EXPECT_EQ(DaysInYear(year), leap ? 366 : 365) << year;
  }
  EXPECT_EQ(DaysInMonthOf(1900, 2), 28);
  EXPECT_EQ(DaysInMonthOf(2000, 2), 29);
  EXPECT_EQ(DaysInMonthOf(2023, 4), 30);
  EXPECT_EQ(DaysInMonthOf(2023, 12), 31);
  // A month outside 1 to 12 throws instead of returning a count.
  EXPECT_THROW(DaysInMonthOf(2023, 13), EOVConvertError);
  EXPECT_EQ(YearOfDate(DT("2026-12-31 23:59")), 2026);

  struct Case {
    int year, day;
    const char* date;
  };
  // Day 1 is 1 January, and other numbers run past the year in both directions. In 2023, day 0 is
  // 31 December 2022, day 366 is 1 January 2024 and day -30 is 1 December 2022. Day 60 is 29
  // February only in a leap year.
  for (const Case& c : std::vector<Case>{{2024, 366, "2024-12-31"},
                                         {2023, 0, "2022-12-31"},
                                         {2023, 366, "2024-01-01"},
                                         {2023, -30, "2022-12-01"},
                                         {2024, 60, "2024-02-29"},
                                         {2023, 60, "2023-03-01"},
                                         {2023, 1, "2023-01-01"}})
    EXPECT_EQ(Show(DateOfDayOfYear(c.year, c.day)), Show(DT(c.date))) << c.year << " " << c.day;
}

TEST(DateFunc, GermanNames) {
  // Numbers 1 to 7 run from Monday to Sunday. 0 and 8 give the same special name, and anything
  // else gives an empty string.
  const std::vector<std::pair<int, const char*>> weekdays = {{-1, ""},   {0, "Feiertag"}, {1, "Mo."}, {2, "Di."},
                                                             {3, "Mi."}, {4, "Do."},      {5, "Fr."}, {6, "Sa."},
                                                             {7, "So."}, {8, "Feiertag"}, {9, ""}};
  for (auto [n, name] : weekdays) EXPECT_EQ(WeekdayShortName(n), name) << n;
  // Month numbers outside 1 to 12 give an empty string.
  const std::vector<std::pair<int, const char*>> months = {{0, ""},         {1, "Januar"},    {3, "März"}, {5, "Mai"},
                                                           {10, "Oktober"}, {12, "Dezember"}, {13, ""}};
  for (auto [n, name] : months) EXPECT_EQ(MonthName(n), name) << n;
  // IncSecondsBack subtracts seconds, fractions included, so half a second before midnight lands
  // on the previous day.
  EXPECT_EQ(Show(IncSecondsBack(3600, DT("2026-05-04 12:00"))), "2026-05-04T11:00:00.000");
  EXPECT_EQ(Show(IncSecondsBack(0.5, DT("2026-05-04 00:00"))), "2026-05-03T23:59:59.500");
}

TEST(DateFunc, FixedLayoutParsers) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: EOVConvertError
  };
  // ParseGermanDateTime reads fixed positions. Text shorter than a full date gives the zero date
  // 1899-12-30, text under 16 characters gives the date only, and hours "xx" were read as 0 while
  // minutes and seconds still counted. Bad day, month or hour values throw.
  const std::vector<Case> german = {
      {"05.03.2024 10:20:30", "2024-03-05T10:20:30.000"},
      {"05.03.2024 10:20", "2024-03-05T10:20:00.000"},
      {"05.03.2024", "2024-03-05T00:00:00.000"},
      {"05.03.2024 10", "2024-03-05T00:00:00.000"},  // fewer than 16 characters: date only
      {"05.03.202", "1899-12-30T00:00:00.000"},      // 9 characters: zero date
      {"", "1899-12-30T00:00:00.000"},
      {"05.03.2024 xx:20:30", "2024-03-05T00:20:30.000"},
      {"xx.03.2024", nullptr},
      {"32.01.2024", nullptr},
      {"05.13.2024", nullptr},
      {"29.02.2023", nullptr},
      {"05.03.2024 25:00", nullptr},
  };
  for (const Case& c : german) {
    if (c.expected == nullptr)
      EXPECT_THROW(ParseGermanDateTime(c.text), EOVConvertError) << c.text;
    else
      EXPECT_EQ(Show(ParseGermanDateTime(c.text)), c.expected) << c.text;
  }
  // Dashes and a 'T' or space separator are optional, and a trailing Z is accepted. Too short a
  // text gives the zero date, and letters in the year or an impossible date throw.
  const std::vector<Case> compact = {
      {"20240305", "2024-03-05T00:00:00.000"},
      {"2024-03-05", "2024-03-05T00:00:00.000"},
      {"2024-03-05T10:20:30.123", "2024-03-05T10:20:30.123"},
      {"20240305 102030", "2024-03-05T10:20:30.000"},
      {"20240305T102030Z", "2024-03-05T10:20:30.000"},
      {"2024-03-0", "1899-12-30T00:00:00.000"},  // 7 characters remain
      {"abcd0305", nullptr},
      {"20240230", nullptr},
  };
  for (const Case& c : compact) {
    if (c.expected == nullptr)
      EXPECT_THROW(ParseCompactDateTime(c.text), EOVConvertError) << c.text;
    else
      EXPECT_EQ(Show(ParseCompactDateTime(c.text)), c.expected) << c.text;
  }
  struct ZoneCase {
    const char* text;
    const char* expected;
    double zoneHours;
  };
  // The wall clock comes back unchanged and the zone goes into hours as a fraction: +05:30 gives
  // 5.5. hours starts at 99, so a case that never writes it fails.
  for (const ZoneCase& c : std::vector<ZoneCase>{{"2024-03-05T10:20:30+05:30", "2024-03-05T10:20:30.000", 5.5},
                                                 {"2024-03-05T10:20:30-03:30", "2024-03-05T10:20:30.000", -3.5},
                                                 {"2024-03-05T10:20:30+01:00", "2024-03-05T10:20:30.000", 1.0},
                                                 {"2024-03-05T10:20:30.500-08:00", "2024-03-05T10:20:30.500", -8.0},
                                                 {"2024-03-05T10:20:30Z", "2024-03-05T10:20:30.000", 0.0}}) {
    double hours = 99;
    EXPECT_EQ(Show(ParseISODateTimeZone(c.text, hours)), c.expected) << c.text;
    EXPECT_DOUBLE_EQ(hours, c.zoneHours) << c.text;
  }
  double hours = 0;
  // A one-digit offset hour is refused, as in OVParseISO8601.
  EXPECT_THROW(ParseISODateTimeZone("2024-03-05T10:20:30+5", hours), EOVConvertError);
}

// ---------------------------------------------------------------- rounding and minutes

TEST(TimeFuncs, RoundMinutesAtBelowAndAboveEveryStep) {
  struct Case {
    int mode, customStep, threshold, minutes, expected;
  };
  // Modes 2 to 8 use steps of 5, 10, 15, 30, 45, 60 and 6 minutes, and mode 1 uses customStep.
  // With r = minutes % step, the value stays when r is 0 or below the threshold, and otherwise
  // rises to the next multiple. For example, 67 with step 15 has r = 7, which is not below 5, so
  // it becomes 75.
  const std::vector<Case> cases = {
      // mode 2: 5 minutes
      {2, 0, 0, 4, 5},
      {2, 0, 0, 5, 5},
      {2, 0, 0, 6, 10},
      {2, 0, 2, 4, 5},
      {2, 0, 2, 5, 5},
      {2, 0, 2, 6, 6},
      {2, 0, 2, 7, 10},
      // mode 3: 10 minutes
      {3, 0, 0, 9, 10},
      {3, 0, 0, 10, 10},
      {3, 0, 0, 11, 20},
      {3, 0, 2, 9, 10},
      {3, 0, 2, 10, 10},
      {3, 0, 2, 11, 11},
      {3, 0, 2, 12, 20},
      // mode 4: 15 minutes (62 stays, 67 becomes 75 with threshold 5)
      {4, 0, 0, 14, 15},
      {4, 0, 0, 15, 15},
      {4, 0, 0, 16, 30},
      {4, 0, 2, 14, 15},
      {4, 0, 2, 15, 15},
      {4, 0, 2, 16, 16},
      {4, 0, 2, 17, 30},
      {4, 0, 5, 62, 62},
      {4, 0, 5, 67, 75},
      // mode 5: 30 minutes
      {5, 0, 0, 29, 30},
      {5, 0, 0, 30, 30},
      {5, 0, 0, 31, 60},
      {5, 0, 2, 29, 30},
      {5, 0, 2, 30, 30},
      {5, 0, 2, 31, 31},
      {5, 0, 2, 32, 60},
      // mode 6: 45 minutes
      {6, 0, 0, 44, 45},
      {6, 0, 0, 45, 45},
      {6, 0, 0, 46, 90},
      {6, 0, 2, 44, 45},
      {6, 0, 2, 45, 45},
      {6, 0, 2, 46, 46},
      {6, 0, 2, 47, 90},
      // mode 7: 60 minutes
      {7, 0, 0, 59, 60},
      {7, 0, 0, 60, 60},
      {7, 0, 0, 61, 120},
      {7, 0, 2, 59, 60},
      {7, 0, 2, 60, 60},
      {7, 0, 2, 61, 61},
      {7, 0, 2, 62, 120},
      // mode 8: 6 minutes (61 becomes 66 with threshold 1, 60 stays)
      {8, 0, 0, 5, 6},
      {8, 0, 0, 6, 6},
      {8, 0, 0, 7, 12},
      {8, 0, 2, 5, 6},
      {8, 0, 2, 6, 6},
      {8, 0, 2, 7, 7},
      {8, 0, 2, 8, 12},
      {8, 0, 1, 61, 66},
      {8, 0, 1, 60, 60},
      // mode 1: the caller's step; a step below 1 leaves the minutes alone
      {1, 7, 0, 6, 7},
      {1, 7, 0, 7, 7},
      {1, 7, 0, 8, 14},
      {1, 7, 2, 8, 8},
      {1, 7, 2, 9, 14},
      {1, 0, 0, 8, 8},
      {1, -5, 0, 8, 8},
      // no rounding
      {0, 7, 0, 8, 8},
      {9, 7, 0, 8, 8},
      {-1, 7, 0, 8, 8},
      {255, 0, 0, 8, 8},
      // zero and negative minutes: the signed remainder is below a threshold of 0
      {4, 0, 0, 0, 0},
      {4, 0, 0, -7, -7},
      {4, 0, -10, -7, 0},
      {4, 0, -10, -22, -15},
      // a threshold at or beyond the step never rounds
      {4, 0, 15, 29, 29},
      // no overflow near the largest minute count
      {2, 0, 0, 2147483647, 2147483647},
  };
  // Step 6 shows the threshold is strict: 61 has remainder 1, not below 1, so it rounds to 66.
  // Remainders are C++ signed, which explains the negative rows. The largest int stays unchanged
  // instead of wrapping.
  for (const Case& c : cases)
    EXPECT_EQ(OVRoundMinutes(c.minutes, c.mode, c.customStep, c.threshold), c.expected)
        << "mode " << c.mode << " step " << c.customStep << " threshold " << c.threshold << " minutes " << c.minutes;
}

TEST(TimeFuncs, MinutesBetweenTruncatesToTheMinute) {
  struct Case {
    long long pause;
    const char* start;
    const char* end;
    long long expected;
  };
  // Both times lose their seconds before subtracting: 08:00:59 to 08:01:00 counts 1, and 08:00:30
  // to 10:00:29 counts 120. An end before the start adds a day (08:00 to 07:59 gives 1439). The
  // pause is subtracted and may make the result negative (10 - 15 = -5).
  const std::vector<Case> cases = {
      {0, "2026-05-04 23:30", "2026-05-04 00:15", 45},  // end before start: the next day
      {0, "2026-05-04 08:00:59", "2026-05-04 08:01:00", 1},
      {0, "2026-05-04 08:00:59.500", "2026-05-04 08:01:00.000", 1},
      {0, "2026-05-04 08:00:00.000", "2026-05-04 08:00:59.999", 0},
      {0, "2026-05-04 08:00:30", "2026-05-04 10:00:29", 120},
      {30, "2026-05-04 08:00", "2026-05-04 10:00", 90},
      {0, "2026-05-04 08:00", "2026-05-04 08:00", 0},
      {0, "2026-05-04 08:00", "2026-05-04 07:59", 1439},
      {0, "2026-05-04 08:00", "2026-05-06 08:05", 2885},
      {15, "2026-05-04 08:00", "2026-05-04 08:10", -5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OVMinutesBetween(c.pause, DT(c.start), DT(c.end)), c.expected) << c.start << " -> " << c.end;

  // Spans of values that came as day numbers (the stored form) are exact after decoding.
  const TDateTime from = TDateTime::fromDays(46000.0 + 8.0 / 24.0);
  const TDateTime till = TDateTime::fromDays(46000.0 + 8.0 / 24.0 + 1.0 / 1440.0);
  // Eight hours as a day fraction is not exact in binary. Decoding rounds to the millisecond, so
  // the difference is exactly 60000 ms, one minute.
  EXPECT_EQ(OVSpanToMinutes(till - from), 1);
  // OVSpanToMinutes cuts off seconds (2 days 1:07:59 gives 2*1440 + 67) and turns a negative span
  // into 0.
  EXPECT_EQ(OVSpanToMinutes(DT("2026-05-06 09:07:59") - DT("2026-05-04 08:00")), 2 * 1440 + 67);
  EXPECT_EQ(OVSpanToMinutes(DT("2026-05-04 08:00") - DT("2026-05-04 09:00")), 0);
  EXPECT_EQ(OVSpanToMinutes(std::chrono::milliseconds(0)), 0);
  // OVTruncSeconds drops seconds and milliseconds, also before 1899-12-30, where the value's day
  // number is negative.
  EXPECT_EQ(Show(OVTruncSeconds(DT("2026-05-04 08:07:59.999"))), "2026-05-04T08:07:00.000");
  EXPECT_EQ(Show(OVTruncSeconds(DT("1899-12-29 08:07:59.999"))), "1899-12-29T08:07:00.000");
  // OVIncMinutes crosses midnight forward and backward: 23:00 plus 90 gives 00:30 of the next day.
  EXPECT_EQ(Show(OVIncMinutes(90, DT("2026-05-04 23:00"))), "2026-05-05T00:30:00.000");
  EXPECT_EQ(Show(OVIncMinutes(-61, DT("2026-05-04 00:30"))), "2026-05-03T23:29:00.000");
}

// ---------------------------------------------------------------- local time and UTC

TEST(TimeFuncs, LocalToUTCAcrossDaylightSavingEdges) {
  ovtest::ZonePin zone("Europe/Berlin");
  struct Case {
    const char* local;
    const char* utc;
  };
  const std::vector<Case> cases = {
      {"2026-01-15 12:00", "2026-01-15 11:00"},
      {"2026-07-15 12:00", "2026-07-15 10:00"},
      {"2026-01-01 00:00", "2025-12-31 23:00"},  // midnight of new year
      {"2026-03-29 00:00", "2026-03-28 23:00"},  // midnight of the switch day
      // last Sunday of March: 02:00 becomes 03:00
      {"2026-03-29 01:59:59", "2026-03-29 00:59:59"},
      {"2026-03-29 02:30", "2026-03-29 01:30"},  // does not exist: read as standard time
      {"2026-03-29 03:00", "2026-03-29 01:00"},
      {"2026-03-29 23:59", "2026-03-29 21:59"},
      // last Sunday of October: 03:00 becomes 02:00 again
      {"2026-10-25 00:00", "2026-10-24 22:00"},
      {"2026-10-25 01:59", "2026-10-24 23:59"},
      {"2026-10-25 02:30", "2026-10-25 01:30"},  // exists twice: read as standard time
      {"2026-10-25 03:00", "2026-10-25 02:00"},
      {"2026-10-26 00:00", "2026-10-25 23:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(OVLocalToUTC(DT(c.local))), Show(DT(c.utc))) << c.local;
  // The zero value and values before 1899-12-30 pass through unconverted, so only values greater
  // than 0 are shifted.
  EXPECT_EQ(OVLocalToUTC(TDateTime()), TDateTime());
  EXPECT_EQ(Show(OVLocalToUTC(DT("1899-12-29 12:00"))), "1899-12-29T12:00:00.000");  // not greater than 0

  // The way back, on both sides of each switch.
  EXPECT_EQ(Show(OVUTCToLocal(DT("2026-03-29 00:59:59"))), "2026-03-29T01:59:59.000");
  // At 01:00 UTC on the spring day, local time jumps from 01:59:59 to 03:00. In autumn, 00:59 UTC
  // is 02:59 summer time and 01:00 UTC is 02:00 winter time, so the local hour repeats.
  EXPECT_EQ(Show(OVUTCToLocal(DT("2026-03-29 01:00"))), "2026-03-29T03:00:00.000");
  EXPECT_EQ(Show(OVUTCToLocal(DT("2026-10-25 00:59"))), "2026-10-25T02:59:00.000");
  EXPECT_EQ(Show(OVUTCToLocal(DT("2026-10-25 01:00"))), "2026-10-25T02:00:00.000");
}

TEST(TimeFuncs, LocalToUTCInOtherZones) {
  struct Case {
    const char* zone;
    const char* local;
    const char* utc;
  };
  // Includes southern-hemisphere summer in January (Sydney +11) and a fixed half-hour offset
  // (Kolkata +05:30).
  for (const Case& c : std::vector<Case>{{"UTC", "2026-07-15 12:00", "2026-07-15 12:00"},
                                         {"America/New_York", "2026-01-15 12:00", "2026-01-15 17:00"},
                                         {"America/New_York", "2026-07-15 12:00", "2026-07-15 16:00"},
                                         {"Asia/Kolkata", "2026-01-15 12:00", "2026-01-15 06:30"},
                                         {"Australia/Sydney", "2026-01-15 12:00", "2026-01-15 01:00"},
                                         {"Australia/Sydney", "2026-07-15 12:00", "2026-07-15 02:00"}}) {
    ovtest::ZonePin zone(c.zone);
    EXPECT_EQ(Show(OVLocalToUTC(DT(c.local))), Show(DT(c.utc))) << c.zone << " " << c.local;
  }
}

// The offsets of every hour (and of the seconds on both sides of each full hour) over three years, against
// the C library asked directly; each zone follows another in the same thread, so offsets kept for one zone must
// not answer for the next. Lord Howe moves by half an hour, Casey by hours at odd dates.
TEST(TimeFuncs, LocalOffsetsMatchTheLibraryAndFollowTheZone) {
  // The oracle: localtime_r's tm_gmtoff holds seconds east of UTC, divided here into minutes.
  const auto library = [](std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff / 60);
  };
  // Three years, 2025 to 2027, checked at every full UTC hour and one second on each side of it.
  const std::int64_t from = DT("2025-01-01 00:00").toUnixMilliseconds() / 1000;
  const std::int64_t till = DT("2028-01-01 00:00").toUnixMilliseconds() / 1000;
  for (int round = 0; round < 2; ++round) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
                             "Antarctica/Casey", "UTC", "Europe/Berlin"}) {
      ovtest::ZonePin pin(zone);
      int wrong = 0;
      // Stops a zone after five mismatches, so one broken zone gives a short report.
      for (std::int64_t hour = from; hour < till && wrong < 5; hour += 3600) {
        for (std::int64_t at : {hour - 1, hour, hour + 1}) {
          const TDateTime utc = TDateTime::fromUnixMilliseconds(at * 1000);
          const int offset = OVLocalOffsetMinutesAtUTC(utc);
          if (offset != library(at)) {
            ++wrong;
            ADD_FAILURE() << zone << " at " << Show(utc) << " UTC: " << offset << " instead of " << library(at);
          }
        }
      }
    }
  }
  // A date written in one zone and then in another within the same half day.
  {
    ovtest::ZonePin pin("Europe/Berlin");
    EXPECT_EQ(OVLocalToISO8601(DT("2026-07-15 10:00")), "2026-07-15T10:00:00.000+02:00");
  }
  {
    ovtest::ZonePin pin("America/New_York");
    EXPECT_EQ(OVLocalToISO8601(DT("2026-07-15 10:00")), "2026-07-15T10:00:00.000-04:00");
  }
}

TEST(TimeFuncs, TimeZoneTextAndHours) {
  struct Case {
    const char* zone;
    const char* now;  // local
    const char* text;
    float hours;
  };
  // The text shows the standard offset without daylight saving, with half hours written as .50.
  // The hours follow the pinned moment, so Berlin in July gives +1 in text and 2.0 in hours.
  const std::vector<Case> cases = {
      {"UTC", "2026-01-15 12:00", "GMT0", 0.0f},
      {"Europe/Berlin", "2026-01-15 12:00", "GMT+1", 1.0f},
      {"Europe/Berlin", "2026-07-15 12:00", "GMT+1", 2.0f},  // text without, hours with daylight saving
      {"America/New_York", "2026-01-15 12:00", "GMT-5", -5.0f},
      {"America/New_York", "2026-07-15 12:00", "GMT-5", -4.0f},
      {"Asia/Kolkata", "2026-01-15 12:00", "GMT+5.50", 5.5f},
      {"America/St_Johns", "2026-01-15 12:00", "GMT-3.50", -3.5f},
      {"Australia/Sydney", "2026-07-15 12:00", "GMT+10", 10.0f},
      {"Australia/Sydney", "2026-01-15 12:00", "GMT+10", 11.0f},
  };
  for (const Case& c : cases) {
    ovtest::ZonePin zone(c.zone);
    // The clock is pinned inside the zone pin, so "now" is read as local time in that zone.
    TOVClockPin pin(DT(c.now));
    EXPECT_EQ(OVGetTimezoneText(), c.text) << c.zone << " " << c.now;
    EXPECT_FLOAT_EQ(OVGetTimezoneHours(), c.hours) << c.zone << " " << c.now;
  }
}

TEST(TimeFuncs, ZoneOffsetDifference) {
  ovtest::ZonePin zone("Europe/Berlin");
  struct Case {
    const char* text;
    int minutes;
  };
  // The result is the text's offset minus the local offset at that moment. +05:30 in Berlin winter
  // gives 330 - 60 = 270, and Z in summer gives 0 - 120 = -120. Text without a zone gives 0.
  for (const Case& c : std::vector<Case>{{"2026-01-15T10:00:00+02:00", 60},
                                         {"2026-07-15T10:00:00+02:00", 0},
                                         {"2026-01-15T10:00:00+05:30", 270},
                                         {"2026-01-15T10:00:00-03:30", -270},
                                         {"2026-01-15T10:00:00Z", -60},
                                         {"2026-07-15T10:00:00Z", -120},
                                         {"2026-01-15T10:00:00", 0},
                                         // the moment decides: 01:30 UTC on the autumn switch is already winter
                                         {"2026-10-25T01:30:00Z", -60},
                                         {"2026-10-25T00:30:00Z", -120}})
    EXPECT_EQ(OVGetZoneOffsetDiffMinutes(c.text), c.minutes) << c.text;
  // Text that is no date raises EOVConvertError.
  EXPECT_THROW(OVGetZoneOffsetDiffMinutes("tomorrow"), EOVConvertError);
}

// ---------------------------------------------------------------- quarters and date ranges

TEST(TimeFuncs, Quarters) {
  struct Case {
    const char* date;
    const char* start;
    const char* end;
  };
  // Start and end are dates at midnight, whatever the time of the input. The end is the last day
  // of the quarter at 00:00, not the end of that day.
  for (const Case& c : std::vector<Case>{{"2026-01-01", "2026-01-01", "2026-03-31"},
                                         {"2026-03-31 23:59", "2026-01-01", "2026-03-31"},
                                         {"2024-02-29", "2024-01-01", "2024-03-31"},
                                         {"2026-04-01", "2026-04-01", "2026-06-30"},
                                         {"2026-08-15", "2026-07-01", "2026-09-30"},
                                         {"2026-12-31 12:00", "2026-10-01", "2026-12-31"}}) {
    EXPECT_EQ(Show(OVStartOfQuarter(DT(c.date))), Show(DT(c.start))) << c.date;
    EXPECT_EQ(Show(OVEndOfQuarter(DT(c.date))), Show(DT(c.end))) << c.date;
  }
}

TEST(TimeFuncs, DateRangePresetsOnAPinnedClock) {
  ovtest::ZonePin zone("Europe/Berlin");
  struct Case {
    const char* now;  // local
    TOVDaterangeFilter preset;
    const char* from;
    const char* to;
  };
  // Ranges are whole local days at midnight, and weeks run Monday to Sunday. LastNDays ends today
  // and starts N days earlier: at 1 March 2026, Last7Days starts 22 February and Last30Days starts
  // 30 January. Today follows local time even while UTC is still on the previous day.
  const std::vector<Case> cases = {
      // A Sunday that begins a month, shortly after midnight (still the previous day in UTC).
      {"2026-03-01 00:30", ovfdDateToday, "2026-03-01", "2026-03-01"},
      {"2026-03-01 00:30", ovfdDateYesterday, "2026-02-28", "2026-02-28"},
      {"2026-03-01 00:30", ovfdDateThisWeek, "2026-02-23", "2026-03-01"},
      {"2026-03-01 00:30", ovfdDateLastWeek, "2026-02-16", "2026-02-22"},
      {"2026-03-01 00:30", ovfdDateThisMonth, "2026-03-01", "2026-03-31"},
      {"2026-03-01 00:30", ovfdDateLastMonth, "2026-02-01", "2026-02-28"},
      {"2026-03-01 00:30", ovfdDateThisYear, "2026-01-01", "2026-12-31"},
      {"2026-03-01 00:30", ovfdDateLastYear, "2025-01-01", "2025-12-31"},
      {"2026-03-01 00:30", ovfdDateThisQuarter, "2026-01-01", "2026-03-31"},
      {"2026-03-01 00:30", ovfdDateLastQuarter, "2025-10-01", "2025-12-31"},
      {"2026-03-01 00:30", ovfdDateLast3Days, "2026-02-26", "2026-03-01"},
      {"2026-03-01 00:30", ovfdDateLast7Days, "2026-02-22", "2026-03-01"},
      {"2026-03-01 00:30", ovfdDateLast14Days, "2026-02-15", "2026-03-01"},
      {"2026-03-01 00:30", ovfdDateLast21Days, "2026-02-08", "2026-03-01"},
      {"2026-03-01 00:30", ovfdDateLast30Days, "2026-01-30", "2026-03-01"},
      // New year's day, a Wednesday: this week, last month, last quarter and last year lie in the old year.
      {"2025-01-01 00:30", ovfdDateToday, "2025-01-01", "2025-01-01"},
      {"2025-01-01 00:30", ovfdDateYesterday, "2024-12-31", "2024-12-31"},
      {"2025-01-01 00:30", ovfdDateThisWeek, "2024-12-30", "2025-01-05"},
      {"2025-01-01 00:30", ovfdDateLastWeek, "2024-12-23", "2024-12-29"},
      {"2025-01-01 00:30", ovfdDateThisMonth, "2025-01-01", "2025-01-31"},
      {"2025-01-01 00:30", ovfdDateLastMonth, "2024-12-01", "2024-12-31"},
      {"2025-01-01 00:30", ovfdDateThisYear, "2025-01-01", "2025-12-31"},
      {"2025-01-01 00:30", ovfdDateLastYear, "2024-01-01", "2024-12-31"},
      {"2025-01-01 00:30", ovfdDateThisQuarter, "2025-01-01", "2025-03-31"},
      {"2025-01-01 00:30", ovfdDateLastQuarter, "2024-10-01", "2024-12-31"},
      {"2025-01-01 00:30", ovfdDateLast3Days, "2024-12-29", "2025-01-01"},
      {"2025-01-01 00:30", ovfdDateLast7Days, "2024-12-25", "2025-01-01"},
      {"2025-01-01 00:30", ovfdDateLast14Days, "2024-12-18", "2025-01-01"},
      {"2025-01-01 00:30", ovfdDateLast21Days, "2024-12-11", "2025-01-01"},
      {"2025-01-01 00:30", ovfdDateLast30Days, "2024-12-02", "2025-01-01"},
      // Leap year: 29 February late in the evening, and the day after.
      {"2024-02-29 23:30", ovfdDateThisWeek, "2024-02-26", "2024-03-03"},
      {"2024-02-29 23:30", ovfdDateThisMonth, "2024-02-01", "2024-02-29"},
      {"2024-02-29 23:30", ovfdDateLastMonth, "2024-01-01", "2024-01-31"},
      {"2024-02-29 23:30", ovfdDateLast30Days, "2024-01-30", "2024-02-29"},
      {"2024-03-01 00:30", ovfdDateYesterday, "2024-02-29", "2024-02-29"},
      {"2024-03-01 00:30", ovfdDateLastMonth, "2024-02-01", "2024-02-29"},
      {"2024-03-01 00:30", ovfdDateLast30Days, "2024-01-31", "2024-03-01"},
      // 15 February: last quarter is October to December of the year before.
      {"2026-02-15 12:00", ovfdDateLastQuarter, "2025-10-01", "2025-12-31"},
      {"2026-02-15 12:00", ovfdDateThisWeek, "2026-02-09", "2026-02-15"},
      // New year's eve on a Tuesday: the week runs into the next year.
      {"2024-12-31 23:59", ovfdDateThisWeek, "2024-12-30", "2025-01-05"},
      {"2024-12-31 23:59", ovfdDateThisQuarter, "2024-10-01", "2024-12-31"},
      {"2024-12-31 23:59", ovfdDateLastQuarter, "2024-07-01", "2024-09-30"},
      // 31 March: the end of a quarter; last month is the short February.
      {"2026-03-31 12:00", ovfdDateLastMonth, "2026-02-01", "2026-02-28"},
      {"2026-03-31 12:00", ovfdDateThisWeek, "2026-03-30", "2026-04-05"},
      // The days of the daylight-saving switches, before and after the switch.
      {"2026-03-29 00:30", ovfdDateToday, "2026-03-29", "2026-03-29"},
      {"2026-03-29 23:30", ovfdDateToday, "2026-03-29", "2026-03-29"},
      {"2026-03-29 23:30", ovfdDateThisWeek, "2026-03-23", "2026-03-29"},
      {"2026-10-25 23:59", ovfdDateYesterday, "2026-10-24", "2026-10-24"},
      {"2026-10-25 23:59", ovfdDateLast7Days, "2026-10-18", "2026-10-25"},
      {"2026-10-25 00:30", ovfdDateLastWeek, "2026-10-12", "2026-10-18"},
  };
  for (const Case& c : cases) {
    TOVClockPin pin(DT(c.now));
    // from and to start as fixed dates, so a preset that leaves them alone can be told apart from
    // one that writes them.
    TDateTime from = DT("2000-01-01"), to = DT("2000-01-02");
    OVGetDateRange(c.preset, from, to);
    EXPECT_EQ(Show(from), Show(DT(c.from))) << c.now << " preset " << int(c.preset);
    EXPECT_EQ(Show(to), Show(DT(c.to))) << c.now << " preset " << int(c.preset);
  }

  TOVClockPin pin(DT("2026-03-01 00:30"));
  TDateTime from = DT("2000-01-01"), to = DT("2000-01-02");
  // Userdefined and unknown values leave both dates untouched, while ovfdDateAll sets both to the
  // zero value.
  OVGetDateRange(ovfdDateUserdefined, from, to);
  EXPECT_EQ(Show(from), "2000-01-01T00:00:00.000");
  EXPECT_EQ(Show(to), "2000-01-02T00:00:00.000");
  OVGetDateRange(static_cast<TOVDaterangeFilter>(40), from, to);  // unknown: unchanged as well
  EXPECT_EQ(Show(to), "2000-01-02T00:00:00.000");
  OVGetDateRange(ovfdDateAll, from, to);
  EXPECT_TRUE(from.isZero());
  EXPECT_TRUE(to.isZero());
}

}  // namespace
