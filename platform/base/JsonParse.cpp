#include "platform/base/JsonParse.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace {

template <class Object>
struct IsOrderedMap : std::false_type {};
template <class Key, class T, class Less, class Allocator>
struct IsOrderedMap<nlohmann::ordered_map<Key, T, Less, Allocator>> : std::true_type {};

// Makes the members of an ordered object unique by name as the library's own parse does: a name given again
// keeps the place where it first stood and takes the value given last. The names are sorted once (a stable sort
// of their indices), so an object of n members costs n log n comparisons whatever its names, where a lookup per
// member would cost n².
template <class Object>
void KeepLastValueOfEachName(Object& object) {
  // The vector beneath, whose operator[] takes an index.
  typename Object::Container& members = object;
  if (members.size() < 2) return;
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
  std::vector<bool> dropped;
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from + 1;
    while (to < order.size() && members[order[to]].first == members[order[from]].first) ++to;
    if (to - from > 1) {
      // Within a group of equal names the indices ascend: the first is where the name stands, the last its value.
      if (dropped.empty()) dropped.resize(members.size());
      members[order[from]].second = std::move(members[order[to - 1]].second);
      for (std::size_t i = from + 1; i < to; ++i) dropped[order[i]] = true;
    }
    from = to;
  }
  if (dropped.empty()) return;
  // The names are const in the container's pairs, so the members kept are moved into a new one.
  typename Object::Container kept;
  kept.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i)
    if (!dropped[i]) kept.emplace_back(members[i].first, std::move(members[i].second));
  members = std::move(kept);
}

// Builds the value from the parser's events in time proportional to the text. The library's own builder looks up
// every member name among those read before it (a scan of an ordered object) and scans the enclosing container
// after each object that ends, which makes a flat object or an array of objects cost the square of its length.
template <class BasicJson>
class BoundedBuilder final : public nlohmann::json_sax<BasicJson> {
 public:
  using Object = typename BasicJson::object_t;
  using Array = typename BasicJson::array_t;
  using String = typename BasicJson::string_t;

  explicit BoundedBuilder(BasicJson& root) : root_(root) {}

  // The parse stopped at a container beyond the bound; it reads no further than that.
  bool tooDeep() const { return tooDeep_; }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(typename BasicJson::number_integer_t value) override { return add(value); }
  bool number_unsigned(typename BasicJson::number_unsigned_t value) override { return add(value); }
  bool number_float(typename BasicJson::number_float_t value, const String&) override { return add(value); }
  bool string(String& value) override { return add(std::move(value)); }
  bool binary(typename BasicJson::binary_t& value) override { return add(std::move(value)); }

  bool start_object(std::size_t) override { return open(BasicJson::value_t::object); }
  bool start_array(std::size_t) override { return open(BasicJson::value_t::array); }

  bool key(String& name) override {
    Object& members = *open_.back()->template get_ptr<Object*>();
    if constexpr (IsOrderedMap<Object>::value) {
      // Appended as it comes; a name given again is settled when the object ends.
      members.emplace_back(std::move(name), nullptr);
      member_ = &members.back().second;
    } else {
      // A sorted map finds the name in log n; a value given again replaces the earlier one.
      member_ = &members[std::move(name)];
    }
    return true;
  }

  bool end_object() override {
    if constexpr (IsOrderedMap<Object>::value) KeepLastValueOfEachName(*open_.back()->template get_ptr<Object*>());
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Puts the value where the text puts it: the root, the end of the open array, or the member just named.
  template <class Value>
  bool add(Value&& value) {
    place(BasicJson(std::forward<Value>(value)));
    return true;
  }

  BasicJson* place(BasicJson&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array()) {
      Array& items = *open_.back()->template get_ptr<Array*>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  // A container starts: refused beyond the bound. The containers open around it stay where they are until it
  // ends (nothing is added to them meanwhile), so pointers to them hold.
  bool open(typename BasicJson::value_t type) {
    if (open_.size() >= static_cast<std::size_t>(kJsonNestingLimit)) {
      tooDeep_ = true;
      return false;
    }
    open_.push_back(place(BasicJson(type)));
    return true;
  }

  BasicJson& root_;
  std::vector<BasicJson*> open_;  // the containers being filled, outermost first
  BasicJson* member_ = nullptr;   // the value of the member named last in the innermost object
  bool tooDeep_ = false;
};

template <class BasicJson>
JsonParseResult parseBounded(std::string_view text, BasicJson& value) {
  BasicJson parsed;
  BoundedBuilder<BasicJson> builder(parsed);
  // Strict (nothing after the value) and without comments; the parser reports its errors to the builder only.
  const bool complete = BasicJson::sax_parse(text.begin(), text.end(), &builder);
  if (builder.tooDeep() || !complete) {
    value = BasicJson(BasicJson::value_t::discarded);
    return builder.tooDeep() ? JsonParseResult::TooDeep : JsonParseResult::Malformed;
  }
  value = std::move(parsed);
  return JsonParseResult::Parsed;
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
