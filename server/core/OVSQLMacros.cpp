/*
 * Replaces macro names such as :today or :ovuser_nr in SQL text with literals, and builds the date
 * and GUID literals and day conditions that statements use. Rules pairs each macro with the
 * function that computes its value, and OVSQLMacros hands out their names and descriptions in the
 * same order. OVExpandSQLMacros walks the rules in that order, finds each name without regard to
 * case, and puts one value in place of every occurrence.
 */
#include "server/core/OVSQLMacros.h"

#include <cctype>
#include <functional>
#include <optional>

#include "common/vxString.h"
#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"

namespace {

TDateTime MondayOf(TDateTime day) {
  // dayNumber 0 gives (0+5)%7 = 5, a Saturday. Before that day % yields a negative rest: dayNumber
  // -10 gives -5, which becomes 2, a Wednesday, so the result goes back two days.
  const std::int64_t weekday = (day.dayNumber() + 5) % 7;  // 1899-12-30 was a Saturday; 0 = Monday
  return day.date().addDays(-(weekday < 0 ? weekday + 7 : weekday));
}

TDateTime FirstOfMonth(TDateTime day, int monthOffset) {
  const TDateTime::Parts p = day.parts();
  // The date is built from day 1 before the months are added, so the offset never meets a short
  // month: 31 March with offset -1 gives 1 February.
  return TDateTime::fromDate(p.year, p.month, 1).addMonths(monthOffset);
}

TDateTime FirstOfYear(TDateTime day, int yearOffset) { return TDateTime::fromDate(day.year() + yearOffset, 1, 1); }

// Case-insensitive search for a macro name (lower case, beginning with ':'): only the colons are candidates.
std::size_t FindNoCase(std::string_view text, std::string_view name, std::size_t from) {
  // name[0] is the colon that find matched, so the comparison starts at k = 1. Only the text is
  // lowered, so name must already be in lower case.
  for (std::size_t i = text.find(':', from); i != std::string_view::npos; i = text.find(':', i + 1)) {
    // Each later colon leaves even less text after it, so no later candidate can match either.
    if (text.size() - i < name.size()) return std::string_view::npos;
    std::size_t k = 1;
    while (k < name.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == name[k]) ++k;
    if (k == name.size()) return i;
  }
  return std::string_view::npos;
}

struct MacroRule {
  TOVSQLMacro macro;
  std::function<std::string(const platform::web::WebContext*)> value;
};

std::string DayLiteral(TDateTime day) { return OVSQLDateTimeLiteral(day.date()); }

const std::vector<MacroRule>& Rules() {
  // A value is computed only when a statement names its macro. :today and :date give one value,
  // and so do :ovemptyguid and :emptyguid.
  static const std::vector<MacroRule> rules = {
      {{":ovuser_nr", "the caller's user number as a GUID literal"},
       [](const platform::web::WebContext* c) { return OVSQLGuidMacroLiteral(OVGetUserNr(c)); }},
      {{":ovemptyguid", "the empty marker GUID as a GUID literal"},
       [](const platform::web::WebContext*) { return OVSQLGuidMacroLiteral(kOVEmptyGuid); }},
      {{":emptyguid", "the empty marker GUID as a GUID literal"},
       [](const platform::web::WebContext*) { return OVSQLGuidMacroLiteral(kOVEmptyGuid); }},
      {{":newguid", "one new GUID per statement as a GUID literal"},
       [](const platform::web::WebContext*) { return OVSQLGuidMacroLiteral(OVNewGuid()); }},
      {{":now", "the current local date and time"},
       [](const platform::web::WebContext*) { return OVSQLDateTimeLiteral(OVNow()); }},
      {{":utcnow", "the current UTC date and time"},
       [](const platform::web::WebContext*) { return OVSQLDateTimeLiteral(OVUTCNow()); }},
      {{":today", "today"}, [](const platform::web::WebContext*) { return DayLiteral(OVToday()); }},
      {{":date", "today"}, [](const platform::web::WebContext*) { return DayLiteral(OVToday()); }},
      {{":yesterday", "yesterday"}, [](const platform::web::WebContext*) { return DayLiteral(OVToday().addDays(-1)); }},
      {{":tomorrow", "tomorrow"}, [](const platform::web::WebContext*) { return DayLiteral(OVToday().addDays(1)); }},
      {{":7days", "today minus 7 days"},
       [](const platform::web::WebContext*) { return DayLiteral(OVToday().addDays(-7)); }},
      {{":14days", "today minus 14 days"},
       [](const platform::web::WebContext*) { return DayLiteral(OVToday().addDays(-14)); }},
      {{":30days", "today minus 30 days"},
       [](const platform::web::WebContext*) { return DayLiteral(OVToday().addDays(-30)); }},
      {{":lastweek", "Monday of the previous week"},
       [](const platform::web::WebContext*) { return DayLiteral(MondayOf(OVToday()).addDays(-7)); }},
      {{":lastmonth", "the first day of the previous month"},
       [](const platform::web::WebContext*) { return DayLiteral(FirstOfMonth(OVToday(), -1)); }},
      {{":lastyear", "1 January of the previous year"},
       [](const platform::web::WebContext*) { return DayLiteral(FirstOfYear(OVToday(), -1)); }},
      {{":thisweek", "Monday of the current week"},
       [](const platform::web::WebContext*) { return DayLiteral(MondayOf(OVToday())); }},
      {{":thismonth", "the first day of the current month"},
       [](const platform::web::WebContext*) { return DayLiteral(FirstOfMonth(OVToday(), 0)); }},
      {{":thisyear", "1 January of the current year"},
       [](const platform::web::WebContext*) { return DayLiteral(FirstOfYear(OVToday(), 0)); }},
      {{":nextweek", "Monday of the next week"},
       [](const platform::web::WebContext*) { return DayLiteral(MondayOf(OVToday()).addDays(7)); }},
      {{":nextmonth", "the first day of the next month"},
       [](const platform::web::WebContext*) { return DayLiteral(FirstOfMonth(OVToday(), 1)); }},
      {{":nextyear", "1 January of the next year"},
       [](const platform::web::WebContext*) { return DayLiteral(FirstOfYear(OVToday(), 1)); }},
  };
  return rules;
}

}  // namespace

const std::vector<TOVSQLMacro>& OVSQLMacros() {
  static const std::vector<TOVSQLMacro> macros = [] {
    std::vector<TOVSQLMacro> list;
    // Copied once, on the first call, in the order of Rules.
    for (const MacroRule& rule : Rules()) list.push_back(rule.macro);
    return list;
  }();
  return macros;
}

std::string OVSQLDateTimeLiteral(TDateTime value) { return "{dt " + value.toSqlText() + "}"; }

TDateTime OVLastStorableDay() { return TDateTime::fromDate(9999, 12, 31); }

std::string OVSQLFromCondition(std::string_view column, TDateTime from) {
  return std::string(column) + " >= " + OVSQLDateTimeLiteral(from);
}

std::string OVSQLUpToDayCondition(std::string_view column, TDateTime till) {
  // The day after 9999-12-31 cannot be stored, so that day ends at its last second with <=
  // instead. Otherwise a till of 2024-03-05 15:00 gives column < the literal of 2024-03-06, which
  // takes in the whole day whatever the time.
  if (till.date() >= OVLastStorableDay())
    return std::string(column) + " <= " + OVSQLDateTimeLiteral(TDateTime::fromParts(9999, 12, 31, 23, 59, 59));
  return std::string(column) + " < " + OVSQLDateTimeLiteral(till.date().addDays(1));
}

std::string OVSQLGuidMacroValue(std::string_view guid) {
  // Text that is no GUID becomes the empty marker GUID, so the literal always holds a GUID in
  // upper case.
  return platform::upperAscii(IsGUIDText(guid) ? guid : std::string_view(kOVEmptyGuid));
}

std::string OVSQLGuidMacroLiteral(std::string_view guid) { return "'" + OVSQLGuidMacroValue(guid) + "'"; }

std::string OVExpandSQLMacros(std::string_view sql, const platform::web::WebContext* context) {
  std::string text(sql);
  // With no colon there can be no macro, so the text comes back unchanged without a look at the
  // rules.
  if (text.find(':') == std::string::npos) return text;
  for (const MacroRule& rule : Rules()) {
    const std::string_view name = rule.macro.name;
    std::size_t at = FindNoCase(text, name, 0);
    if (at == std::string::npos) continue;
    // Computed once per statement, so every occurrence gets the same value (`:newguid` included).
    const std::string value = rule.value(context);
    while (at != std::string::npos) {
      text.replace(at, name.size(), value);
      // The search goes on after the inserted value, so the value just put in is not searched
      // again for this same name.
      at = FindNoCase(text, name, at + value.size());
    }
  }
  return text;
}
