#include "server/rest/Controller.Filters.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"

std::string TOVQueryReader::Text(const std::string& name) const {
  return context_.request().queryParamOr(name, std::string());
}

std::string TOVQueryReader::Lower(const std::string& name) const {
  std::string text = Text(name);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool TOVQueryReader::Flag(const std::string& name) const { return Lower(name) == "true"; }

std::int64_t TOVQueryReader::Int(const std::string& name, std::int64_t fallback) const {
  const std::string text = Text(name);
  std::int32_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!text.empty() && text[0] == '+') ++begin;
  const auto result = std::from_chars(begin, end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return fallback;
  return value;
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

TDateTime TOVQueryReader::Day(const std::string& name) const {
  const std::string text = Text(name);
  if (text.empty()) return TDateTime();
  try {
    return OVParseISO8601(text).value;
  } catch (const std::exception&) {
    return TDateTime();
  }
}

void OVReadDateRange(const TOVQueryReader& query, TOVDaterangeFilter& range, TDateTime& from, TDateTime& till) {
  range = OVEnumFromInt(query.Int("daterange", 0), ovfdDateAll);
  from = till = TDateTime();
  if (range == ovfdDateUserdefined) {
    from = query.Day("daterangefrom");
    till = query.Day("daterangetill");
  } else if (range != ovfdDateAll) {
    OVGetDateRange(range, from, till);
  }
}
