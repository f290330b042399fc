// Date and time functions of the time recording: rounding of recorded minutes by a project's rounding mode,
// minutes between a start and an end, local time to UTC, the date ranges of list filters, quarters and the local
// time zone. Date-times are local wall-clock time (TDateTime) unless UTC is named; "now" comes from OVNow().
#pragma once

#include <chrono>
#include <string>

#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"

// Rounding modes (a project's `roundmode`): 0 none, 1 the caller's step, 2 five minutes, 3 ten, 4 fifteen,
// 5 thirty, 6 forty-five, 7 sixty, 8 six; other values none. Rounds only up, to the next multiple of the step,
// and only when the minutes beyond the last full step reach the threshold (step 15, threshold 5: 62 stays 62,
// 67 becomes 75; threshold 0 rounds every value that is not a multiple).
int OVRoundMinutes(int minutes, int roundMode, int customStep, int threshold);
// The step in minutes of a rounding mode (the custom step for mode 1; 0 for none).
int OVRoundStep(int roundMode, int customStep);

TDateTime OVIncMinutes(long long minutes, TDateTime value);
// Whole minutes from start to end, both truncated to the minute (seconds and milliseconds dropped), minus the
// pause; an end before the start counts on the next day (23:30 to 00:15 is 45 minutes).
long long OVMinutesBetween(long long pauseMinutes, TDateTime start, TDateTime end);
// Whole minutes of a positive span, else 0.
long long OVSpanToMinutes(std::chrono::milliseconds span);
// The same moment with seconds and milliseconds set to 0.
TDateTime OVTruncSeconds(TDateTime value);
// UTC of a local date-time with the offset in force at that time (daylight saving included); a value not
// greater than the zero date stays as it is. Local times inside the spring-forward gap or the autumn overlap are
// read as standard time.
TDateTime OVLocalToUTC(TDateTime local);
// TDateTime OVUTCNow() is declared in OVDateTime.h.

// First and last day (midnight) of the date's quarter.
TDateTime OVStartOfQuarter(TDateTime date);
TDateTime OVEndOfQuarter(TDateTime date);

// The first and last day (both midnight) of a preset relative to today. ovfdDateAll gives two zero dates;
// ovfdDateUserdefined and unknown values leave both unchanged.
void OVGetDateRange(TOVDaterangeFilter preset, TDateTime& from, TDateTime& to);

// "GMT" and the hours of the local zone's standard offset: "GMT0", "GMT+1", "GMT-5", "GMT+5.50" (fractional
// hours with "%.2f" and "." as decimal separator, as every number this server writes).
std::string OVGetTimezoneText();
// The local zone's offset from UTC in hours in force now, daylight saving included only while it applies.
float OVGetTimezoneHours();
// The offset of an ISO 8601 text ("...+02:00") minus the local zone's offset at that moment, in minutes
// ("+02:00" in Berlin winter gives 60). A text with "Z" has offset 0; a text without an offset is local time and
// gives 0. Throws EOVConvertError for a malformed text.
int OVGetZoneOffsetDiffMinutes(std::string_view isoText);
