// The bounded parse of outside JSON: nesting up to the bound parses and what it built can be copied, printed and
// compared; one level more, or a million, is refused without building it; malformed text is told apart.
#include "platform/base/JsonParse.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using platform::JsonParseResult;
using platform::kJsonNestingLimit;

// `levels` arrays inside each other.
std::string Arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// `levels` objects inside each other, each with a member after the nested one.
std::string Objects(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"a\":";
  text += "0";
  for (int i = 0; i < levels; ++i) text += ",\"b\":1}";
  return text;
}

template <class BasicJson>
void CheckCases() {
  const int limit = kJsonNestingLimit;
  const struct {
    const char* what;
    std::string text;
    JsonParseResult expected;
  } cases[] = {
      {"a request", R"({"jsonrpc":"2.0","method":"M","params":["x",{"a":[1,2]}],"id":1})", JsonParseResult::Parsed},
      {"a scalar", "42", JsonParseResult::Parsed},
      {"arrays at the bound", Arrays(limit), JsonParseResult::Parsed},
      {"objects at the bound", Objects(limit), JsonParseResult::Parsed},
      {"arrays in an object member at the bound", "{\"x\":" + Arrays(limit - 1) + ",\"y\":1}", JsonParseResult::Parsed},
      {"arrays one beyond", Arrays(limit + 1), JsonParseResult::TooDeep},
      {"objects one beyond", Objects(limit + 1), JsonParseResult::TooDeep},
      {"an object member one beyond", "{\"x\":" + Arrays(limit) + ",\"y\":1}", JsonParseResult::TooDeep},
      {"a million levels", Arrays(1000000), JsonParseResult::TooDeep},
      {"too deep, then malformed", std::string(100000, '['), JsonParseResult::TooDeep},
      {"malformed before the bound", "[[[}" + Arrays(limit + 1), JsonParseResult::Malformed},
      {"cut short", R"({"jsonrpc":)", JsonParseResult::Malformed},
      {"empty", "", JsonParseResult::Malformed},
      {"text after the value", "{} {}", JsonParseResult::Malformed},
      {"a comment", "/* c */ {}", JsonParseResult::Malformed},
      {"invalid UTF-8 in a string", "[\"\xC3\x28\"]", JsonParseResult::Malformed},
      {"a lone surrogate", R"(["\ud800"])", JsonParseResult::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BasicJson value = 7;
    ASSERT_EQ(platform::parseJson(c.text, value), c.expected);
    if (c.expected != JsonParseResult::Parsed) {
      EXPECT_TRUE(value.is_discarded());
      continue;
    }
    // What recurses on a value: a copy, its text, a comparison.
    const BasicJson copy = value;
    EXPECT_EQ(copy, value);
    EXPECT_EQ(BasicJson::parse(copy.dump()), value);
  }
}

TEST(JsonParse, NestingUpToTheBoundParsesBeyondItIsRefused) {
  CheckCases<nlohmann::json>();
  CheckCases<nlohmann::ordered_json>();
}

}  // namespace
