// The filters of the REST lists, read from the query string. Each list declares its parameters once, as a
// table of (parameter, conversion, field); OVReadFilter fills a fresh record row by row in table order, so
// a later row may look at what an earlier one read (the own-user rule looks at the visibility).
//
//   const TOVFilterTable<TClientsServiceFilterParams>& table = ...;
//   TClientsServiceFilterParams filter = OVReadFilter(table, TOVQueryReader(Context()));
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/WebContext.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/domain/Service.Entity.h"
#include "server/domain/OVTimeRecordFilter.h"

// The conversions of one query parameter (names are exact and case-sensitive; an absent parameter reads as
// an empty text).
class TOVQueryReader {
 public:
  explicit TOVQueryReader(const platform::web::WebContext& context) : context_(context) {}

  std::string Text(const std::string& name) const;
  std::string Lower(const std::string& name) const;
  // True exactly when the lower-cased value is "true".
  bool Flag(const std::string& name) const;
  // A strict decimal whole number, else `fallback`.
  std::int64_t Int(const std::string& name, std::int64_t fallback) const;
  // A list's answer kind: every value of the byte stays (the lists answer nothing for a kind they do not
  // write); a negative number, one past the byte (257 would wrap into 1) or no number is JSON.
  TOVOutputMode OutputMode(const std::string& name) const;
  // Leading digits ("12x" is 12, "-1" is -1), else `fallback`.
  std::int64_t LeadingInt(const std::string& name, std::int64_t fallback) const;
  // An ISO 8601 date or date-time as the moment it names in UTC (shifted by its offset; without one as
  // written); zero when absent or unreadable.
  TDateTime Moment(const std::string& name) const;
  const platform::web::WebContext& Context() const { return context_; }

 private:
  const platform::web::WebContext& context_;
};

// Reads the date range of a list: the preset "daterange" (out of range: none); for the user-defined preset
// "daterangefrom" and "daterangetill", for any other preset but none the preset's bounds.
void OVReadDateRange(const TOVQueryReader& query, TOVDaterangeFilter& range, TDateTime& from, TDateTime& till);

// The filter every time-record read shares, the list and its print as well as the reports: "outputmode"
// (TOVQueryReader::OutputMode), "visibility", "user_nr" (as named: whose records the service decides),
// "projectname" (search), "client_nr", "project_nr", "todo_nr" when `withTask`, "projecttype_nr",
// "projectstate", "timestampstate", "accountmode" (negative or beyond the byte: no condition); for a print or
// export "orientation", "title", the switches, the POST body as the signature picture and, with `withTask`,
// "showpersnr".
void OVReadTimeRecordFilter(const TOVQueryReader& query, TOVTimeRecordFilter& filter, bool withTask);

template <class R>
struct TOVFilterParam {
  const char* name;
  std::function<void(R&, const TOVQueryReader&)> read;
};

template <class R>
using TOVFilterTable = std::vector<TOVFilterParam<R>>;

template <class R>
R OVReadFilter(const TOVFilterTable<R>& table, const TOVQueryReader& query) {
  R record{};
  for (const auto& param : table) param.read(record, query);
  return record;
}

// The conversions as table rows.
namespace ovfilter {

template <class R>
TOVFilterParam<R> Text(const char* name, std::string R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) { r.*field = q.Text(name); }};
}
template <class R>
TOVFilterParam<R> Lower(const char* name, std::string R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) { r.*field = q.Lower(name); }};
}
template <class R>
TOVFilterParam<R> Flag(const char* name, bool R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) { r.*field = q.Flag(name); }};
}
// int(d) into an integer field.
template <class R, class I>
TOVFilterParam<R> Int(const char* name, I R::*field, std::int64_t fallback) {
  return {name,
          [name, field, fallback](R& r, const TOVQueryReader& q) { r.*field = static_cast<I>(q.Int(name, fallback)); }};
}
// An enumeration: int(0) where a number outside the enumeration (negative, or one that would wrap into
// range as a byte) gives `fallback`.
template <class R, class E>
TOVFilterParam<R> Enum(const char* name, E R::*field, E fallback, int high = TOVEnumHigh<E>::value) {
  return {name, [name, field, fallback, high](R& r, const TOVQueryReader& q) {
            const std::int64_t value = q.Int(name, 0);
            r.*field = value >= 0 && value <= high ? static_cast<E>(value) : fallback;
          }};
}
// "outputmode" (TOVQueryReader::OutputMode).
template <class R>
TOVFilterParam<R> Mode(const char* name, TOVOutputMode R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) { r.*field = q.OutputMode(name); }};
}
template <class R>
TOVFilterParam<R> Visibility(const char* name, TOVVisibilityMode R::*field) {
  return Enum(name, field, ovvmOwn);
}
// int(-1); negative gives 255 (no filter).
template <class R>
TOVFilterParam<R> Byte255(const char* name, std::uint8_t R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) {
            const std::int64_t value = q.Int(name, -1);
            r.*field = value < 0 ? 255 : static_cast<std::uint8_t>(value);
          }};
}
// int(10); negative gives 10 (any state).
template <class R>
TOVFilterParam<R> State10(const char* name, std::uint8_t R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) {
            const std::int64_t value = q.Int(name, 10);
            r.*field = value < 0 ? 10 : static_cast<std::uint8_t>(value);
          }};
}
// Lower, narrowed by the lists' user rule (OVListUser) under the record's visibility, read before.
template <class R>
TOVFilterParam<R> OwnUser(const char* name, std::string R::*field) {
  return {name, [name, field](R& r, const TOVQueryReader& q) {
            r.*field = OVListUser(r.visibility, q.Lower(name), &q.Context());
          }};
}
template <class R>
TOVFilterParam<R> Range() {
  return {"daterange",
          [](R& r, const TOVQueryReader& q) { OVReadDateRange(q, r.daterange, r.daterangefrom, r.daterangetill); }};
}
// The head of every list with a PDF: "outputmode", "visibility", then "user_nr" (its own-user rule needs the
// visibility read before it).
template <class R>
std::vector<TOVFilterParam<R>> PrintedListHead() {
  return {Mode("outputmode", &R::output), Visibility("visibility", &R::visibility), OwnUser("user_nr", &R::user_nr)};
}
// The print options every list with a PDF carries: "columns", "columnnames", "orientation", "title",
// "showheader".
template <class R>
std::vector<TOVFilterParam<R>> PrintOptions() {
  return {Lower("columns", &R::columns), Lower("columnnames", &R::columnnames), Int("orientation", &R::orientation, 0),
          Text("title", &R::title), Flag("showheader", &R::showheader)};
}

}  // namespace ovfilter

// A table followed by further rows.
template <class R>
TOVFilterTable<R> operator+(TOVFilterTable<R> table, const std::vector<TOVFilterParam<R>>& more) {
  table.insert(table.end(), more.begin(), more.end());
  return table;
}
