// SQL macros: words beginning with a colon that are replaced by literal values before a statement runs, so
// that one statement text can name the caller, the empty marker GUID and dates relative to today. The
// escapes of the database layer ("{dt …}", "{fn …}", "{id …}", …) are not macros; platform/db translates them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/core/OVDateTime.h"

namespace platform::web {
class WebContext;
}

// The macros in the order they are replaced (the order is part of their meaning: a longer name is never
// the prefix of a later one). Every occurrence is replaced, without regard to case, also inside string
// constants and where the name only begins a longer word; statements therefore use no parameter whose name
// begins with a macro name.
struct TOVSQLMacro {
  const char* name;         // ":now"
  const char* description;  // what it becomes
};
const std::vector<TOVSQLMacro>& OVSQLMacros();

// Replaces every macro. Dates come from the service's clock (OVNow), weeks begin on Monday, day values carry
// 00:00:00. `:ovuser_nr` is the caller's user number (the marker GUID without a logged user) as a quoted,
// upper-case GUID literal; a user number that is no well-formed GUID becomes the marker, so nothing but a GUID
// can ever enter the text. `:newguid` is one new GUID for the whole statement.
std::string OVExpandSQLMacros(std::string_view sql, const platform::web::WebContext* context);

// "{dt yyyy-mm-dd hh:nn:ss}" whatever the locale.
std::string OVSQLDateTimeLiteral(TDateTime value);

// 9999-12-31, the last day the databases store.
TDateTime OVLastStorableDay();

// The end condition of a date range: `column` lies before the midnight after the day of `till`. On the
// calendar's last day (9999-12-31), whose next midnight no database can store, and on any day a computed end
// pushes past it, the range ends with that day's last second instead: the whole of it, and no SQL error.
std::string OVSQLUpToDayCondition(std::string_view column, TDateTime till);
// "column >= {dt ...}": rows from that moment on (a range's from bound is a moment, not a day).
std::string OVSQLFromCondition(std::string_view column, TDateTime from);

// "'{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}'" with upper-case digits; the marker for anything that is no
// well-formed braced GUID.
std::string OVSQLGuidMacroLiteral(std::string_view guid);
// The GUID that literal stores, unquoted: what ":ovuser_nr" writes, for a value bound as a parameter instead.
std::string OVSQLGuidMacroValue(std::string_view guid);
