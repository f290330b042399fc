// The bounded parse of outside JSON: nesting up to the bound parses and what it built can be copied, printed and
// compared; one level more, or a million, is refused without building it; malformed text is told apart; a member
// name given again keeps its first place and its last value; a million members and long arrays of objects are read;
// with a budget, the memory a value holds is counted against it as it is built, and a value it refuses is dropped.
#include "platform/base/JsonParse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/LiveHeap.h"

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

namespace {

// A budget of a fixed size that counts what is taken and refuses past its size, saying Busy or TooLarge.
class CountingBudget final : public platform::MemoryBudget {
 public:
  CountingBudget(std::size_t size, platform::MemoryTake refusal) : size_(size), refusal_(refusal) {}
  platform::MemoryTake Take(std::size_t bytes) override {
    if (bytes > size_ - held_) return refusal_;
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    return platform::MemoryTake::Taken;
  }
  void Give(std::size_t bytes) override {
    ASSERT_LE(bytes, held_);
    held_ -= bytes;
  }
  std::size_t held() const { return held_; }
  std::size_t peak() const { return peak_; }

 private:
  std::size_t size_;
  platform::MemoryTake refusal_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
};

// `count` copies of `item` in an array.
std::string ArrayOf(const std::string& item, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) (text += i == 0 ? "" : ",") += item;
  return text + "]";
}

// One object of `count` members with numbered names of `nameLength` characters.
std::string FlatObject(std::size_t count, std::size_t nameLength) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, nameLength - name.size(), 'k');
    text += (i == 0 ? "\"" : ",\"") + name + "\":" + std::to_string(i);
  }
  return text + "}";
}

// The members of an object given twice over.
std::string Twice(const std::string& object) { return object.substr(0, object.size() - 1) + "," + object.substr(1); }

struct Shape {
  const char* what;
  std::string text;
};

std::vector<Shape> Shapes() {
  return {
      {"numbers", ArrayOf("12345", 50000)},
      {"empty objects", ArrayOf("{}", 50000)},
      {"empty arrays", ArrayOf("[]", 50000)},
      {"short strings", ArrayOf("\"abc\"", 50000)},
      {"strings of 40 characters", ArrayOf("\"" + std::string(40, 's') + "\"", 20000)},
      {"objects of two members", ArrayOf(R"({"a":1,"bb":"x"})", 20000)},
      {"a flat object", FlatObject(50000, 8)},
      {"a flat object with long names", FlatObject(20000, 30)},
      {"a flat object with names given twice", Twice(FlatObject(20000, 8))},
      {"one long string", "\"" + std::string(1 << 20, 'b') + "\""},
      {"arrays of numbers", ArrayOf("[1,2,3]", 20000)},
  };
}

// The parse counts, against its budget, at least what the value it built holds of the allocator and not much more,
// and keeps that counted while the value lives; the value is the one the parse builds without a budget.
template <class BasicJson>
void CheckCountedMemory() {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.what);
    CountingBudget budget(std::size_t{1} << 40, platform::MemoryTake::TooLarge);
    BasicJson counted;
    const std::size_t before = ovtest::LiveHeapBytes();
    ASSERT_EQ(platform::parseJson(shape.text, counted, &budget), JsonParseResult::Parsed);
    const std::size_t held = ovtest::LiveHeapBytes() - before;
    EXPECT_GE(budget.held() + budget.held() / 100 + 16384, held);
    EXPECT_LE(budget.held(), 2 * held + 65536);
    // While it parses it counts what it holds at most then: its own room for the longest token and the old and
    // new room of a container as it grows.
    EXPECT_LE(budget.peak(), 3 * budget.held() + (shape.text.size() > (1 << 20) ? 8 * shape.text.size() : 65536));
    BasicJson plain;
    ASSERT_EQ(platform::parseJson(shape.text, plain), JsonParseResult::Parsed);
    EXPECT_TRUE(counted == plain);
  }
}

// A parse the budget refuses stops, drops what it built at once and gives back all it counted; the result says
// whether the budget could never have it or could later.
template <class BasicJson>
void CheckRefusals() {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.what);
    for (const auto refusal : {platform::MemoryTake::TooLarge, platform::MemoryTake::Busy}) {
      // Half of what the whole value takes.
      CountingBudget whole(std::size_t{1} << 40, platform::MemoryTake::TooLarge);
      BasicJson value;
      ASSERT_EQ(platform::parseJson(shape.text, value, &whole), JsonParseResult::Parsed);
      value = BasicJson();
      CountingBudget half(whole.held() / 2, refusal);
      const std::size_t before = ovtest::LiveHeapBytes();
      EXPECT_EQ(platform::parseJson(shape.text, value, &half),
                refusal == platform::MemoryTake::Busy ? JsonParseResult::Busy : JsonParseResult::TooLarge);
      EXPECT_TRUE(value.is_discarded());
      EXPECT_EQ(half.held(), 0u);
      EXPECT_LE(ovtest::LiveHeapBytes(), before + 4096);
    }
  }
}

}  // namespace

TEST(JsonParse, AValueIsCountedAgainstItsBudgetAsTheMemoryItHolds) {
  CheckCountedMemory<nlohmann::json>();
  CheckCountedMemory<nlohmann::ordered_json>();
}

TEST(JsonParse, AValueTheBudgetRefusesIsDroppedAndItsCountGivenBack) {
  CheckRefusals<nlohmann::json>();
  CheckRefusals<nlohmann::ordered_json>();
  CountingBudget none(0, platform::MemoryTake::TooLarge);
  nlohmann::json value;
  EXPECT_EQ(platform::parseJson("[1]", value, &none), JsonParseResult::TooLarge);
  EXPECT_EQ(platform::parseJson("[1", value, &none), JsonParseResult::TooLarge);
  EXPECT_EQ(platform::describe(JsonParseResult::TooLarge), "JSON value larger than the memory it may take");
}
