#include <gtest/gtest.h>

#include "platform/report/Format.h"

using namespace platform::report;

namespace {

const FormatSettings& De() { return FormatSettings::German(); }
const FormatSettings& En() { return FormatSettings::English(); }

TEST(FormatTest, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const FormatSettings* fs;
    const char* expected;
  } cases[] = {
      {"0.00", 1.5, &De(), "1,50"},
      {"0.00", 1.5, &En(), "1.50"},
      {"0.##", 1.5, &De(), "1,5"},
      {"0.##", 1.0, &De(), "1"},
      {"0.00##", 1.23456, &De(), "1,2346"},
      {"0.00##", 1.2, &De(), "1,20"},
      {"#,##0.00", 1234567.891, &De(), "1.234.567,89"},
      {"#,##0.00", 1234567.891, &En(), "1,234,567.89"},
      {"0.00", -2.5, &De(), "-2,50"},
      {"000", 7, &De(), "007"},
      {"#.##", 0.5, &De(), ",5"},
      {"0.00 'h'", 1.5, &De(), "1,50 h"},
      {"0.00;(0.00)", -1.5, &De(), "(1,50)"},
      {"0.0", 0.05, &De(), "0,1"},
      {"0.00", 1.005, &De(), "1,01"},  // half away from zero on the decimal value, as Delphi
      {"0.00", 2.675, &De(), "2,68"},
      {"0.00", -0.125, &De(), "-0,13"},
      {"0", 0.5, &De(), "1"},
      {"0", 2.5, &De(), "3"},
      {"0.00", 0.004, &De(), "0,00"},
      {"0.00", 99.999, &De(), "100,00"},
      {"0.##", 1234567890123.5, &De(), "1234567890123,5"},
      {"0.00", 1e-7, &De(), "0,00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value, *c.fs), c.expected) << c.pattern << " " << c.value;
}

TEST(FormatTest, FormatTextDirectives) {
  struct Case {
    const char* format;
    std::vector<Value> args;
    const FormatSettings* fs;
    const char* expected;
  } cases[] = {
      {"%.2f", {Value(1.5)}, &De(), "1,50"},
      {"%.2f", {Value(1.5)}, &En(), "1.50"},
      {"%.2f", {Value(int64_t(3))}, &De(), "3,00"},
      {"%.2f", {Value(0.125)}, &De(), "0,13"},
      {"%.0f", {Value(0.0)}, &De(), "0"},
      {"%.2f", {Value(-0.001)}, &De(), "0,00"},
      {"%d%%", {Value(int64_t(42))}, &De(), "42%"},
      {"%3d|%-3d|", {Value(int64_t(7)), Value(int64_t(8))}, &De(), "  7|8  |"},
      {"%.1n", {Value(1234.56)}, &De(), "1.234,6"},
      {"%n", {Value(1234.5)}, &En(), "1,234.50"},
      {"KW %d / %d", {Value(int64_t(9)), Value(int64_t(2021))}, &De(), "KW 9 / 2021"},
      {"%s-%s", {Value("a"), Value(int64_t(1))}, &De(), "a-1"},
      {"%x", {Value(int64_t(255))}, &De(), "FF"},
      {"%.3d", {Value(int64_t(5))}, &De(), "005"},
      {"100%%", {}, &De(), "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, c.args, *c.fs), c.expected) << c.format;
}

TEST(FormatTest, FormatTextRefusesArgumentsThatDoNotFit) {
  EXPECT_THROW(FormatText("%d", {Value("text")}, De()), std::invalid_argument);
  EXPECT_THROW(FormatText("%f", {Value("text")}, De()), std::invalid_argument);
  EXPECT_THROW(FormatText("%d %d", {Value(int64_t(1))}, De()), std::invalid_argument);
  EXPECT_THROW(FormatText("%q", {Value(int64_t(1))}, De()), std::invalid_argument);
}

TEST(FormatTest, FormatDateTimeTokens) {
  const double monday = EncodeDate(2021, 3, 1);
  const double afternoon = monday + EncodeTime(13, 5, 9);
  struct Case {
    const char* format;
    double value;
    const FormatSettings* fs;
    const char* expected;
  } cases[] = {
      {"dd.mm.yyyy", monday, &De(), "01.03.2021"},
      {"d.m.yy", monday, &De(), "1.3.21"},
      {"mmmm", monday, &De(), "März"},
      {"mmm", monday, &De(), "Mrz"},
      {"mmmm", monday, &En(), "March"},
      {"dddd, dd.MM.YYYY", monday, &De(), "Montag, 01.03.2021"},
      {"MMMM, YYYY", monday, &De(), "März, 2021"},
      {"MMMM YYYY", monday, &De(), "März 2021"},
      {"YYYY", monday, &De(), "2021"},
      {"ddd", monday, &De(), "Mo"},
      {"ddddd", monday, &De(), "01.03.2021"},
      {"dddddd", monday, &De(), "Montag, 1. März 2021"},
      {"ddddd", monday, &En(), "3/1/2021"},
      {"hh:nn", afternoon, &De(), "13:05"},
      {"hh:nn:ss", afternoon, &De(), "13:05:09"},
      {"h:mm", afternoon, &De(), "13:05"},  // "m" after "h" means minutes
      {"t", afternoon, &En(), "1:05 PM"},
      {"h:nn am/pm", afternoon, &De(), "1:05 pm"},
      {"'KW' dd", monday, &De(), "KW 01"},
      {"dd/mm/yyyy", monday, &De(), "01.03.2021"},  // "/" is the date separator
      {"c", afternoon, &De(), "01.03.2021 13:05:09"},
      {"c", monday, &De(), "01.03.2021"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value, *c.fs), c.expected) << c.format;
}

TEST(FormatTest, CalendarConversions) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2021, 3, 1), 44256);
  EXPECT_EQ(EncodeDate(1800, 1, 1), -36522);
  DateParts p = DecodeDateTime(44256.75);
  EXPECT_EQ(p.year, 2021);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.hour, 18);
  EXPECT_EQ(p.minute, 0);
  EXPECT_THROW(EncodeDate(2021, 2, 29), std::invalid_argument);
  EXPECT_NO_THROW(EncodeDate(2020, 2, 29));
  EXPECT_EQ(DayOfWeekMondayFirst(EncodeDate(2021, 3, 1)), 1);
  EXPECT_EQ(DayOfWeekMondayFirst(EncodeDate(2021, 3, 7)), 7);
  EXPECT_EQ(StartOfIsoWeek(EncodeDate(2021, 3, 3)), EncodeDate(2021, 3, 1));
}

TEST(FormatTest, IsoWeeks) {
  struct Case {
    int y, m, d, week, isoYear;
  } cases[] = {
      {2021, 1, 1, 53, 2020},   {2021, 1, 4, 1, 2021},   {2021, 3, 1, 9, 2021},
      {2020, 12, 31, 53, 2020}, {2019, 12, 30, 1, 2020}, {2024, 12, 30, 1, 2025},
  };
  for (const Case& c : cases) {
    int year = 0;
    EXPECT_EQ(IsoWeekNumber(EncodeDate(c.y, c.m, c.d), &year), c.week) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(year, c.isoYear);
  }
}

TEST(FormatTest, ValueTexts) {
  EXPECT_EQ(ValueToText(Value(1.5), De()), "1,5");
  EXPECT_EQ(ValueToText(Value(1.5), En()), "1.5");
  EXPECT_EQ(ValueToText(Value(int64_t(-3)), De()), "-3");
  EXPECT_EQ(ValueToText(Value(), De()), "");
  EXPECT_EQ(ValueToText(Value(DateTime{EncodeDate(2021, 3, 1)}), De()), "01.03.2021");
  EXPECT_EQ(ValueToText(Value(0.1 + 0.2), De()), "0,3");
}

}  // namespace
