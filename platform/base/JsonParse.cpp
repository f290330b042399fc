#include "platform/base/JsonParse.h"

#include <nlohmann/json.hpp>

namespace platform {

namespace {

// Thrown by the parser callback at the first container beyond the bound: the parse stops there instead of
// reading (and discarding) the rest of a text that may be megabytes long.
struct NestedTooDeep {};

template <class BasicJson>
JsonParseResult parseBounded(std::string_view text, BasicJson& value) {
  using Event = typename BasicJson::parse_event_t;
  // `depth` counts the containers around the one that starts.
  const typename BasicJson::parser_callback_t bound = [](int depth, Event event, BasicJson&) {
    if ((event == Event::object_start || event == Event::array_start) && depth >= kJsonNestingLimit)
      throw NestedTooDeep{};
    return true;
  };
  try {
    value = BasicJson::parse(text.begin(), text.end(), bound, false);
  } catch (const NestedTooDeep&) {
    value = BasicJson(BasicJson::value_t::discarded);
    return JsonParseResult::TooDeep;
  }
  return value.is_discarded() ? JsonParseResult::Malformed : JsonParseResult::Parsed;
}

}  // namespace

JsonParseResult parseJson(std::string_view text, nlohmann::json& value) { return parseBounded(text, value); }

JsonParseResult parseJson(std::string_view text, nlohmann::ordered_json& value) { return parseBounded(text, value); }

std::string describe(JsonParseResult result) {
  switch (result) {
    case JsonParseResult::Parsed: return "";
    case JsonParseResult::Malformed: return "malformed JSON";
    case JsonParseResult::TooDeep: return "JSON nested deeper than " + std::to_string(kJsonNestingLimit) + " levels";
  }
  return "";
}

}  // namespace platform
