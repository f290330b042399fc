#include "server/core/OVTimeFuncs.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

int OVRoundStep(int roundMode, int customStep) {
  static constexpr std::array<int, 9> steps = {0, 0, 5, 10, 15, 30, 45, 60, 6};
  if (roundMode == 1) return customStep;
  if (roundMode < 0 || roundMode > 8) return 0;
  return steps[roundMode];
}

int OVRoundMinutes(int minutes, int roundMode, int customStep, int threshold) {
  const long long step = OVRoundStep(roundMode, customStep);
  if (step < 1) return minutes;
  const long long rest = minutes % step;  // signed remainder: negative minutes have a negative rest
  if (rest < threshold) return minutes;
  const long long quotient = minutes / step + (rest > 0 ? 1 : 0);  // ceiling of minutes / step
  const long long rounded = quotient * step;
  return rounded > std::numeric_limits<int>::max() ? minutes : static_cast<int>(rounded);
}

TDateTime OVIncMinutes(long long minutes, TDateTime value) { return value.addMinutes(minutes); }

TDateTime OVTruncSeconds(TDateTime value) {
  return TDateTime::fromMilliseconds(TDateTime::floorDiv(value.milliseconds(), TDateTime::kMsPerMinute) *
                                     TDateTime::kMsPerMinute);
}

long long OVSpanToMinutes(std::chrono::milliseconds span) {
  if (span.count() <= 0) return 0;
  return span.count() / TDateTime::kMsPerMinute;
}

long long OVMinutesBetween(long long pauseMinutes, TDateTime start, TDateTime end) {
  // Milliseconds go with the seconds: otherwise 08:00:59.5 to 08:01:00 would be no minute at all.
  start = OVTruncSeconds(start);
  end = OVTruncSeconds(end);
  if (end < start) end = end.addDays(1);
  return OVSpanToMinutes(end - start) - pauseMinutes;
}

TDateTime OVLocalToUTC(TDateTime local) {
  if (local <= TDateTime()) return local;
  return OVLocalToUTCMoment(local);
}

TDateTime OVStartOfQuarter(TDateTime date) {
  const TDateTime::Parts p = date.parts();
  return TDateTime::fromDate(p.year, (p.month - 1) / 3 * 3 + 1, 1);
}

TDateTime OVEndOfQuarter(TDateTime date) { return OVStartOfQuarter(date).addMonths(3).addDays(-1); }

void OVGetDateRange(TOVDaterangeFilter preset, TDateTime& from, TDateTime& to) {
  const TDateTime today = OVToday();
  const TDateTime::Parts p = today.parts();
  const TDateTime monday = today.addDays(-(((today.dayNumber() + 5) % 7 + 7) % 7));  // ISO weekday 1
  const TDateTime firstOfMonth = TDateTime::fromDate(p.year, p.month, 1);
  const TDateTime firstOfYear = TDateTime::fromDate(p.year, 1, 1);
  auto lastDays = [&](int days) {
    from = today.addDays(-days);
    to = today;
  };
  switch (preset) {
    case ovfdDateAll: from = to = TDateTime(); break;
    case ovfdDateToday: from = to = today; break;
    case ovfdDateYesterday: from = to = today.addDays(-1); break;
    case ovfdDateThisWeek:
      from = monday;
      to = monday.addDays(6);
      break;
    case ovfdDateLastWeek:
      from = monday.addDays(-7);
      to = monday.addDays(-1);
      break;
    case ovfdDateThisMonth:
      from = firstOfMonth;
      to = firstOfMonth.addMonths(1).addDays(-1);
      break;
    case ovfdDateLastMonth:
      from = firstOfMonth.addMonths(-1);
      to = firstOfMonth.addDays(-1);
      break;
    case ovfdDateThisYear:
      from = firstOfYear;
      to = TDateTime::fromDate(p.year, 12, 31);
      break;
    case ovfdDateLastYear:
      from = TDateTime::fromDate(p.year - 1, 1, 1);
      to = TDateTime::fromDate(p.year - 1, 12, 31);
      break;
    case ovfdDateThisQuarter:
      from = OVStartOfQuarter(today);
      to = OVEndOfQuarter(today);
      break;
    case ovfdDateLastQuarter: {
      const TDateTime dayBefore = OVStartOfQuarter(today).addDays(-1);
      from = OVStartOfQuarter(dayBefore);
      to = OVEndOfQuarter(dayBefore);
      break;
    }
    case ovfdDateLast3Days: lastDays(3); break;
    case ovfdDateLast7Days: lastDays(7); break;
    case ovfdDateLast14Days: lastDays(14); break;
    case ovfdDateLast21Days: lastDays(21); break;
    case ovfdDateLast30Days: lastDays(30); break;
    case ovfdDateUserdefined:
    default: break;
  }
}

std::string OVGetTimezoneText() {
  const int offset = OVStandardOffsetMinutes(OVNow().year());  // minutes east of UTC = -bias
  if (offset % 60 == 0) {
    const int hours = offset / 60;
    return hours > 0 ? "GMT+" + std::to_string(hours) : "GMT" + std::to_string(hours);
  }
  char text[32];
  std::snprintf(text, sizeof text, "GMT%s%.2f", offset > 0 ? "+" : "", offset / 60.0);
  return text;
}

float OVGetTimezoneHours() { return static_cast<float>(OVLocalOffsetMinutesAtUTC(OVUTCNow()) / 60.0); }

int OVGetZoneOffsetDiffMinutes(std::string_view isoText) {
  const TOVIsoDateTime parsed = OVParseISO8601(isoText);
  if (!parsed.offsetMinutes) return 0;
  return *parsed.offsetMinutes - OVLocalOffsetMinutesAtUTC(parsed.toUTC());
}
