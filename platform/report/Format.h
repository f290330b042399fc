#pragma once
// Delphi-style number and date formatting with explicit format settings.
// Nothing here reads the process locale: every function takes the settings it formats with, so that
// reports of different requests can run side by side.

#include <array>
#include <string>
#include <vector>

#include "platform/report/Value.h"

namespace platform::report {

struct FormatSettings {
  char decimalSeparator = ',';
  char thousandSeparator = '.';
  char dateSeparator = '.';
  char timeSeparator = ':';
  std::string shortDateFormat = "dd.mm.yyyy";
  std::string longDateFormat = "dddd, d. mmmm yyyy";
  std::string shortTimeFormat = "hh:nn";
  std::string longTimeFormat = "hh:nn:ss";
  std::string timeAMString;
  std::string timePMString;
  std::array<std::string, 12> shortMonthNames;
  std::array<std::string, 12> longMonthNames;
  std::array<std::string, 7> shortDayNames;  // Sunday first, as Delphi
  std::array<std::string, 7> longDayNames;
  // The Windows locale id that spreadsheet formats name for their month and day names (0x407 German), so that
  // a spreadsheet program shows the names of these settings whatever its own language.
  unsigned spreadsheetLocale = 0x407;

  static const FormatSettings& German();
  static const FormatSettings& English();
};

// ---- calendar (days since 1899-12-30) ----
struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// Throws std::invalid_argument for a day that does not exist.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond = 0);
DateParts DecodeDateTime(double dt);
bool IsValidDate(int year, int month, int day);
int DayOfWeekMondayFirst(double dt);  // 1 = Monday .. 7 = Sunday
int IsoWeekNumber(double dt, int* isoYear = nullptr);
double StartOfIsoWeek(double dt);  // the Monday of dt's week
double Today();                    // local date, no time

// ---- numbers ----
// FloatToStr: shortest general form with up to 15 significant digits.
std::string FloatToStr(double v, const FormatSettings& fs);
// FormatFloat pattern: "0", "#", ".", ",", "E+" not supported, quoted literals, up to three ";" sections.
std::string FormatFloat(const std::string& pattern, double v, const FormatSettings& fs);
// Format with Delphi's directives %d %u %s %f %n %m %e %g %x %% with width, precision and "-".
// Throws std::invalid_argument when an argument does not fit its directive (as Delphi's EConvertError).
std::string FormatText(const std::string& fmt, const std::vector<Value>& args, const FormatSettings& fs);

// ---- dates ----
std::string FormatDateTime(const std::string& fmt, double dt, const FormatSettings& fs);

// ---- values ----
// The engine's plain text of a value: numbers with FloatToStr, dates with the short date (and time when set).
std::string ValueToText(const Value& v, const FormatSettings& fs);

}  // namespace platform::report
