// The bounded parse of outside JSON: nesting up to the bound parses and what it built can be copied, printed and
// compared; one level more, or a million, is refused without building it; malformed text is told apart; a member
// name given again keeps its first place and its last value; a million members and long arrays of objects are read.
#include "platform/base/JsonParse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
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

// A name given again in an object keeps the place where it stood first and takes the value given last, at every
// level and however many members the object has; the sorted object keeps the last value too.
TEST(JsonParse, AMemberNameGivenAgainKeepsItsFirstPlaceAndItsLastValue) {
  std::string hundredTwice = "{";
  for (int round = 0; round < 2; ++round)
    for (int i = 99; i >= 0; --i)
      hundredTwice += "\"m" + std::to_string(i) + "\":" + std::to_string(round * 100 + i) + ",";
  hundredTwice.back() = '}';
  std::string hundredInOrder = "{";
  for (int i = 99; i >= 0; --i) hundredInOrder += "\"m" + std::to_string(i) + "\":" + std::to_string(100 + i) + ",";
  hundredInOrder.back() = '}';
  const struct {
    const char* what;
    std::string text;
    std::string ordered;  // the ordered object's text
  } cases[] = {
      {"once more", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"three times, values of every kind", R"({"b":1,"a":{"x":1},"b":[2],"c":0,"a":null,"b":"z"})",
       R"({"b":"z","a":null,"c":0})"},
      {"an object for a number", R"({"a":1,"a":{"a":2,"a":[3]}})", R"({"a":{"a":[3]}})"},
      {"in a nested object and its parent", R"({"o":{"k":1,"j":0,"k":2},"k":0,"o":{"k":3,"k":4}})",
       R"({"o":{"k":4},"k":0})"},
      {"in objects of an array", R"([{"k":1,"k":2},{"k":3},{"j":1,"k":1,"j":2}])",
       R"([{"k":2},{"k":3},{"j":2,"k":1}])"},
      {"a hundred names twice", hundredTwice, hundredInOrder},
      {"the empty name", R"({"":1,"x":2,"":3})", R"({"":3,"x":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::ordered_json ordered;
    ASSERT_EQ(platform::parseJson(c.text, ordered), JsonParseResult::Parsed);
    EXPECT_EQ(ordered.dump(), c.ordered);
    nlohmann::json sorted;
    ASSERT_EQ(platform::parseJson(c.text, sorted), JsonParseResult::Parsed);
    EXPECT_EQ(sorted, nlohmann::json::parse(c.ordered));
  }
}

// `count` elements made by `element`, separated by commas.
template <class Element>
std::string Elements(std::size_t count, const Element& element) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += element(i);
  }
  return text;
}

// Shapes whose reading cost the square of their length: each member looked up among those before it in an ordered
// object, each object that ends followed by a scan of what encloses it. A flat object of a million members, the
// shape of a body the service reads, and a hundred thousand objects in an object or an array are read like as many
// numbers (a flat object in the sorted map never cost more than n log n).
TEST(JsonParse, LongObjectsAndArraysOfObjectsAreRead) {
  {
    SCOPED_TRACE("a flat object of a million members, its first name before and after the others too");
    constexpr std::size_t kMillion = 1000000;
    const auto number = [](std::size_t i) { return "\"k" + std::to_string(i) + "\":" + std::to_string(i); };
    nlohmann::ordered_json value;
    ASSERT_EQ(platform::parseJson("{\"k0\":-1," + Elements(kMillion, number) + ",\"k0\":-2}", value),
              JsonParseResult::Parsed);
    ASSERT_EQ(value.size(), kMillion);
    EXPECT_EQ(value.begin().key(), "k0");
    EXPECT_EQ(value.begin().value(), -2);
    EXPECT_EQ(std::prev(value.end()).key(), "k999999");
    EXPECT_EQ(std::prev(value.end()).value(), 999999);
  }
  constexpr std::size_t kObjects = 100000;
  const auto emptyObject = [](std::size_t i) { return "\"k" + std::to_string(i) + "\":{}"; };
  const auto object = [](std::size_t i) { return "{\"a\":" + std::to_string(i) + "}"; };
  const std::string objectsInAnObject = "{" + Elements(kObjects, emptyObject) + "}";
  const std::string objectsInAnArray = "[" + Elements(kObjects, object) + "]";
  const auto check = [&]<class BasicJson>(BasicJson value) {
    ASSERT_EQ(platform::parseJson(objectsInAnObject, value), JsonParseResult::Parsed);
    EXPECT_EQ(value.size(), kObjects);
    ASSERT_EQ(platform::parseJson(objectsInAnArray, value), JsonParseResult::Parsed);
    ASSERT_EQ(value.size(), kObjects);
    EXPECT_EQ(value.back()["a"], kObjects - 1);
  };
  check(nlohmann::json());
  check(nlohmann::ordered_json());
}

}  // namespace
