// Calendar arithmetic of the service: ISO 8601 weeks (weeks begin on Monday; week 1 holds the year's first
// Thursday), days per month and year, German month and weekday names for report captions, and the fixed-layout
// date-time parsers. Pure functions without state.
#pragma once

#include <string>
#include <string_view>

#include "server/core/OVDateTime.h"

bool LeapYear(int year);
// Days of the month (1..12) in that year; throws EOVConvertError for another month.
int DaysInMonthOf(int year, int month);
int DaysInYear(int year);
int YearOfDate(TDateTime date);
// 1 Monday ... 7 Sunday.
int DayOfWeekISO(TDateTime date);
// The Monday that begins week 1 of the week-numbering year to which the date belongs.
TDateTime StartOfWeekOne(TDateTime date);
// ISO week number, 1 to 53 (29 Dec 2025 is week 1, 1 Jan 2021 is week 53).
int WeekNumber(TDateTime date);
// 53 when 31 December of the year lies in week 53, else 52.
int WeeksInYear(int year);
// Day n of the year; n beyond the year's days runs into the next year, n of 0 or less into the previous one
// (0 is 31 December before).
TDateTime DateOfDayOfYear(int year, int dayOfYear);
// The date of a weekday (1 Monday ... 7 Sunday) in an ISO week of a week-numbering year.
TDateTime DateOfWeekDay(int year, int week, int weekday);
// 1 "Mo." ... 7 "So.", 0 and 8 "Feiertag" (public holiday); empty for other numbers.
std::string WeekdayShortName(int number);
// "Januar" ... "Dezember"; empty for other numbers.
std::string MonthName(int month);
// The date-time minus that many seconds.
TDateTime IncSecondsBack(double seconds, TDateTime value);

// "dd.mm.yyyy", optionally followed by " hh:nn" or " hh:nn:ss". Zero date for a text of fewer than 10 characters;
// throws EOVConvertError when day, month or year are no numbers or the parts are out of range.
TDateTime ParseGermanDateTime(std::string_view text);
// "yyyymmdd", optionally one separator, "hhnnss", one separator and three digits of milliseconds, read after
// every "-" and ":" is removed (so "2024-03-05T10:20:30.123" works too). Zero date when fewer than 8 characters
// remain; throws EOVConvertError for a date that is no number or invalid parts.
TDateTime ParseCompactDateTime(std::string_view text);
// "yyyy-mm-ddThh:nn:ss" with an optional fraction and an optional zone ("Z", "+hh:mm", "+hhmm", "+hh").
// Returns the date-time as written (zone not applied) and the zone in hours, minutes included ("+05:30" gives
// 5.5, "-03:30" gives -3.5; no zone or "Z" gives 0). Throws EOVConvertError for malformed texts.
TDateTime ParseISODateTimeZone(std::string_view text, double& zoneHours);
