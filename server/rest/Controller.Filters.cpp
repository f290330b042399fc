#include "server/rest/Controller.Filters.h"

#include <cctype>
#include <limits>

#include "platform/base/Text.h"
#include "platform/base/TextCase.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"

std::string TOVQueryReader::Text(const std::string& name) const {
  return context_.request().queryParamOr(name, std::string());
}

// Lower case by Unicode's mapping, so that "MÜLLER" reaches the service as "müller".
std::string TOVQueryReader::Lower(const std::string& name) const {
  return platform::changeCase(Text(name), platform::TextCase::Lower);
}

bool TOVQueryReader::Flag(const std::string& name) const { return Lower(name) == "true"; }

std::int64_t TOVQueryReader::Int(const std::string& name, std::int64_t fallback) const {
  return platform::parseInteger<std::int32_t>(Text(name)).value_or(fallback);
}

std::int64_t TOVQueryReader::LeadingInt(const std::string& name, std::int64_t fallback) const {
  const std::string text = Text(name);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return fallback;
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) return fallback;
  }
  return negative ? -value : value;
}

TDateTime TOVQueryReader::Moment(const std::string& name) const {
  const std::string text = Text(name);
  if (text.empty()) return TDateTime();
  try {
    return OVParseISO8601AsUTC(text);
  } catch (const std::exception&) {
    return TDateTime();
  }
}

void OVReadDateRange(const TOVQueryReader& query, TOVDaterangeFilter& range, TDateTime& from, TDateTime& till) {
  range = OVEnumFromInt(query.Int("daterange", 0), ovfdDateAll);
  from = till = TDateTime();
  if (range == ovfdDateUserdefined) {
    from = query.Moment("daterangefrom");
    till = query.Moment("daterangetill");
  } else if (range != ovfdDateAll) {
    OVGetDateRange(range, from, till);
  }
}

namespace {

// A one-byte filter value: a negative number or one past the byte's range gives the default, so that 257
// cannot wrap into 1.
std::uint8_t ByteOr(std::int64_t value, std::uint8_t fallback) {
  return value < 0 || value > 255 ? fallback : static_cast<std::uint8_t>(value);
}

}  // namespace

TOVOutputMode TOVQueryReader::OutputMode(const std::string& name) const {
  return static_cast<TOVOutputMode>(ByteOr(Int(name, opmJson), opmJson));
}

void OVReadTimeRecordFilter(const TOVQueryReader& query, TOVTimeRecordFilter& filter, bool withTask) {
  filter.output = query.OutputMode("outputmode");
  filter.visibility = OVEnumFromInt(query.Int("visibility", 0), ovvmOwn);
  filter.user_nr = query.Lower("user_nr");  // whose records: the service decides (TimesVisibility)
  filter.searchProjectname = query.Lower("projectname");
  filter.client_nr = query.Lower("client_nr");
  filter.project_nr = query.Lower("project_nr");
  if (withTask) filter.todo_nr = query.Lower("todo_nr");
  filter.projecttype_nr = query.Lower("projecttype_nr");
  filter.projectstate = ByteOr(query.Int("projectstate", kAnyProjectState), kAnyProjectState);
  filter.timestampstate = ByteOr(query.Int("timestampstate", -1), kAnyTimestampState);
  filter.accountmode = ByteOr(query.Int("accountmode", -1), kAnyAccountMode);
  if (filter.output == opmJson) return;
  filter.orientation = static_cast<int>(query.Int("orientation", 0));
  filter.title = query.Text("title");
  filter.showsignaturefield = query.Flag("showsignaturefield");
  filter.showheader = query.Flag("showheader");
  filter.showdaterange = query.Flag("showdaterange");
  filter.savetodms = query.Flag("savetodms");
  if (query.Context().request().method == "POST") filter.signaturefile = query.Context().request().body;
  if (withTask) filter.showpersnr = query.Flag("showpersnr");
}
