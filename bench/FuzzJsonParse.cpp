// libFuzzer target: the bounded parse of outside JSON. No crash, whatever the bytes; a parsed value nests
// no deeper than the bound and survives a copy, a print and a parse of the print; a malformed text is one the
// library's own check refuses too; a text refused as too deep holds more open brackets than the bound.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/JsonParse.h"

namespace {

using Json = nlohmann::ordered_json;

// Deepest nesting of a value, counted without recursion.
int Depth(const Json& value) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> open = {{&value, 1}};
  while (!open.empty()) {
    const auto [json, depth] = open.back();
    open.pop_back();
    if (!json->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const Json& child : *json) open.push_back({&child, depth + 1});
  }
  return deepest;
}

// Most brackets open at once outside strings, read as far as the text goes.
int MostOpenBrackets(std::string_view text) {
  int open = 0, most = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      most = std::max(most, ++open);
    } else if (c == ']' || c == '}') {
      --open;
    }
  }
  return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value;
  switch (platform::parseJson(text, value)) {
    case platform::JsonParseResult::Parsed: {
      if (Depth(value) > platform::kJsonNestingLimit) std::abort();
      const Json copy = value;
      if (copy != value || Json::parse(copy.dump()) != value) std::abort();
      if (!Json::accept(text)) std::abort();
      break;
    }
    case platform::JsonParseResult::Malformed:
      if (!value.is_discarded() || Json::accept(text)) std::abort();
      break;
    case platform::JsonParseResult::TooDeep:
      if (!value.is_discarded() || MostOpenBrackets(text) <= platform::kJsonNestingLimit) std::abort();
      break;
    case platform::JsonParseResult::TooLarge:
    case platform::JsonParseResult::Busy: std::abort();  // only a parse with a budget is refused for its memory
  }
  return 0;
}
