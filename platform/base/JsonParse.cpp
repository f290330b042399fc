#include "platform/base/JsonParse.h"

#include <algorithm>
#include <cctype>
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

// What the allocator hands out for a request of `bytes`: glibc's malloc adds a word of its own and rounds to 16,
// and hands out at least 32.
constexpr std::size_t Block(std::size_t bytes) {
  return bytes == 0 ? 0 : std::max<std::size_t>(32, (bytes + 8 + 15) & ~std::size_t{15});
}

// The room a vector (or a string, `string` true) has after growing element by element to hold `count`: libstdc++
// doubles it, a string from the 15 bytes it holds within itself.
constexpr std::size_t GrownCapacity(std::size_t count, bool string) {
  std::size_t capacity = string ? 15 : 1;
  while (capacity < count) capacity *= 2;
  return capacity;
}

// The longest token of the text in bytes (a string with its quotes, a number), as the parser's reader collects it:
// the escapes of a string take at least as many bytes in the text as in the value.
std::size_t LongestToken(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    std::size_t end = at + 1;
    if (c == '"') {
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                   text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-'))
        ++end;
    }
    longest = std::max(longest, end - at);
    at = end;
  }
  return longest;
}

// What the library's reader holds for the longest token: the token's raw bytes in a vector that keeps its room
// for the rest of the parse, and its value in a string; each grows by doubling and, at its last growth, holds the
// old room beside the new.
std::size_t ReaderBytes(std::size_t longestToken) {
  const std::size_t raw = GrownCapacity(longestToken + 1, false);
  std::size_t bytes = Block(raw) + Block(raw / 2);
  if (longestToken > 15) {
    const std::size_t value = GrownCapacity(longestToken, true);
    bytes += Block(value + 1) + Block(value / 2 + 1);
  }
  return bytes;
}

// Builds the value from the parser's events in time proportional to the text. The library's own builder looks up
// every member name among those read before it (a scan of an ordered object) and scans the enclosing container
// after each object that ends, which makes a flat object or an array of objects cost the square of its length.
//
// With a budget, every value is counted before it is built: what its own allocations take (the container or
// string it points to, and the room each container has grown to). The count is taken from the budget in steps, so
// that many small values do not each touch what all requests share.
template <class BasicJson>
class BoundedBuilder final : public nlohmann::json_sax<BasicJson> {
 public:
  using Object = typename BasicJson::object_t;
  using Array = typename BasicJson::array_t;
  using String = typename BasicJson::string_t;

  BoundedBuilder(BasicJson& root, MemoryBudget* budget) : root_(root), budget_(budget) {}

  // The parse stopped at a container beyond the bound; it reads no further than that.
  bool tooDeep() const { return tooDeep_; }
  // The parse stopped at a value the budget refused (Taken when it did not).
  MemoryTake refused() const { return refused_; }

  // Counts bytes the parse holds; false when the budget refused them (the parse stops).
  bool Charge(std::size_t bytes) {
    if (budget_ == nullptr) return true;
    charged_ += bytes;
    if (charged_ <= granted_) return true;
    const std::size_t missing = charged_ - granted_;
    MemoryTake answer = budget_->Take(std::max(missing, kStep));
    if (answer == MemoryTake::Taken) {
      granted_ += std::max(missing, kStep);
      return true;
    }
    if (missing < kStep) answer = budget_->Take(missing);
    if (answer == MemoryTake::Taken) {
      granted_ += missing;
      return true;
    }
    charged_ -= bytes;
    refused_ = answer;
    return false;
  }
  // Bytes the parse no longer holds; they stay taken from the budget for what it builds next.
  void Uncharge(std::size_t bytes) {
    if (budget_ != nullptr) charged_ -= std::min(bytes, charged_);
  }
  // Gives the budget what the value does not hold: all that was taken when `value` is dropped, else the rest of
  // the last step.
  void Settle(bool kept) {
    if (budget_ == nullptr) return;
    const std::size_t held = kept ? std::min(charged_, granted_) : 0;
    if (granted_ > held) budget_->Give(granted_ - held);
    granted_ = charged_ = held;
  }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(typename BasicJson::number_integer_t value) override { return add(value); }
  bool number_unsigned(typename BasicJson::number_unsigned_t value) override { return add(value); }
  bool number_float(typename BasicJson::number_float_t value, const String&) override { return add(value); }
  bool string(String& value) override {
    return Charge(Block(sizeof(String)) + StringBytes(value)) && add(std::move(value));
  }
  bool binary(typename BasicJson::binary_t& value) override {
    return Charge(Block(sizeof(value)) + Block(value.capacity())) && add(std::move(value));
  }

  bool start_object(std::size_t) override { return open(BasicJson::value_t::object, Block(sizeof(Object))); }
  bool start_array(std::size_t) override { return open(BasicJson::value_t::array, Block(sizeof(Array))); }

  bool key(String& name) override {
    Object& members = *open_.back()->template get_ptr<Object*>();
    if constexpr (IsOrderedMap<Object>::value) {
      // Appended as it comes; a name given again is settled when the object ends.
      // A member's name is const within the object: growing it copies the names rather than moving them.
      const std::size_t nameBytes = StringBytes(name);
      if (!Charge(nameBytes) || !Grow(members, nameBytesOfOpen_.back())) return false;
      nameBytesOfOpen_.back() += nameBytes;
      members.emplace_back(std::move(name), nullptr);
      member_ = &members.back().second;
    } else {
      // A sorted map finds the name in log n; a value given again replaces the earlier one.
      const std::size_t node = Block(kTreeNodeLinks + sizeof(typename Object::value_type)) + StringBytes(name);
      if (!Charge(node)) return false;
      const std::size_t before = members.size();
      member_ = &members[std::move(name)];
      if (members.size() == before) Uncharge(node);
    }
    return true;
  }

  bool end_object() override {
    if constexpr (IsOrderedMap<Object>::value) {
      Object& members = *open_.back()->template get_ptr<Object*>();
      const std::size_t count = members.size();
      if (count >= 2) {
        // The sort of the names: its order, the half as large buffer of the stable sort, the flags of the names
        // dropped and the members kept (with copies of their names), beside the members as they stand.
        const std::size_t capacity = members.capacity();
        const std::size_t sorting = Block(count * sizeof(std::size_t)) + Block((count + 1) / 2 * sizeof(std::size_t)) +
                                    Block((count + 63) / 64 * 8) + Block(count * sizeof(typename Object::value_type)) +
                                    nameBytesOfOpen_.back();
        if (!Charge(sorting)) return false;
        KeepLastValueOfEachName(members);
        Uncharge(sorting);
        Uncharge(Block(capacity * sizeof(typename Object::value_type)) -
                 Block(members.capacity() * sizeof(typename Object::value_type)));
      }
    }
    Close();
    return true;
  }
  bool end_array() override {
    Close();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Taken from the budget at a time: many small values do not each touch the count all requests share.
  static constexpr std::size_t kStep = 64 * 1024;
  // The links of a node of the sorted map beside its member: colour, parent, left and right.
  static constexpr std::size_t kTreeNodeLinks = 4 * sizeof(void*);

  static std::size_t StringBytes(const String& text) {
    // A string of up to 15 bytes is held within itself.
    return text.capacity() > 15 ? Block(text.capacity() + 1) : 0;
  }

  // Makes room for one more element of `items`: counts the room it grows to (the old and the new beside each other
  // while the elements move, and `copied`, what the move copies) before it grows, and frees the count of the old
  // room after.
  template <class Vector>
  bool Grow(Vector& items, std::size_t copied = 0) {
    if (items.size() < items.capacity()) return true;
    const std::size_t capacity = items.capacity();
    const std::size_t grown = capacity == 0 ? 1 : 2 * capacity;
    if (!Charge(Block(grown * sizeof(typename Vector::value_type)) + copied)) return false;
    items.reserve(grown);
    Uncharge(Block(capacity * sizeof(typename Vector::value_type)) + copied);
    return true;
  }

  void Close() {
    open_.pop_back();
    nameBytesOfOpen_.pop_back();
  }

  // Puts the value where the text puts it: the root, the end of the open array, or the member just named.
  template <class Value>
  bool add(Value&& value) {
    return place(BasicJson(std::forward<Value>(value))) != nullptr;
  }

  BasicJson* place(BasicJson&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array()) {
      Array& items = *open_.back()->template get_ptr<Array*>();
      if (!Grow(items)) return nullptr;
      items.push_back(std::move(value));
      return &items.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  // A container starts: refused beyond the bound. The containers open around it stay where they are until it
  // ends (nothing is added to them meanwhile), so pointers to them hold.
  bool open(typename BasicJson::value_t type, std::size_t bytes) {
    if (open_.size() >= static_cast<std::size_t>(kJsonNestingLimit)) {
      tooDeep_ = true;
      return false;
    }
    if (!Charge(bytes)) return false;
    BasicJson* container = place(BasicJson(type));
    if (container == nullptr) return false;
    open_.push_back(container);
    nameBytesOfOpen_.push_back(0);
    return true;
  }

  BasicJson& root_;
  MemoryBudget* budget_;
  std::vector<BasicJson*> open_;              // the containers being filled, outermost first
  std::vector<std::size_t> nameBytesOfOpen_;  // of each: the bytes its members' names hold beyond themselves
  BasicJson* member_ = nullptr;               // the value of the member named last in the innermost object
  bool tooDeep_ = false;
  MemoryTake refused_ = MemoryTake::Taken;
  std::size_t charged_ = 0;  // bytes the parse holds by the count
  std::size_t granted_ = 0;  // bytes taken from the budget: what it holds and the rest of the last step
};

// Frees from the innermost values outwards, allocating nothing (see dropJson).
template <class BasicJson>
void dropValue(BasicJson& value) {
  if (value.is_array()) {
    auto& items = value.template get_ref<typename BasicJson::array_t&>();
    while (!items.empty()) {
      dropValue(items.back());
      items.pop_back();
    }
  } else if (value.is_object()) {
    auto& members = value.template get_ref<typename BasicJson::object_t&>();
    for (auto& member : members) dropValue(member.second);
    members.clear();
  }
  value = nullptr;
}


template <class BasicJson>
JsonParseResult parseBounded(std::string_view text, BasicJson& value, MemoryBudget* budget) {
  BasicJson parsed;
  BoundedBuilder<BasicJson> builder(parsed, budget);
  // The reader's room for the longest token, held while the parse runs.
  const std::size_t reader = budget != nullptr ? ReaderBytes(LongestToken(text)) : 0;
  bool complete = builder.Charge(reader);
  // Strict (nothing after the value) and without comments; the parser reports its errors to the builder only.
  if (complete) complete = BasicJson::sax_parse(text.begin(), text.end(), &builder);
  builder.Uncharge(reader);
  if (builder.tooDeep() || !complete) {
    // What was built goes before its count, without the destructor's uncounted copy of its lists.
    dropValue(parsed);
    builder.Settle(false);
    value = BasicJson(BasicJson::value_t::discarded);
    if (builder.tooDeep()) return JsonParseResult::TooDeep;
    if (builder.refused() == MemoryTake::TooLarge) return JsonParseResult::TooLarge;
    if (builder.refused() == MemoryTake::Busy) return JsonParseResult::Busy;
    return JsonParseResult::Malformed;
  }
  builder.Settle(true);
  value = std::move(parsed);
  return JsonParseResult::Parsed;
}

}  // namespace

void dropJson(nlohmann::json& value) { dropValue(value); }
void dropJson(nlohmann::ordered_json& value) { dropValue(value); }

JsonParseResult parseJson(std::string_view text, nlohmann::json& value, MemoryBudget* budget) {
  return parseBounded(text, value, budget);
}

JsonParseResult parseJson(std::string_view text, nlohmann::ordered_json& value, MemoryBudget* budget) {
  return parseBounded(text, value, budget);
}

std::string describe(JsonParseResult result) {
  switch (result) {
    case JsonParseResult::Parsed: return "";
    case JsonParseResult::Malformed: return "malformed JSON";
    case JsonParseResult::TooDeep: return "JSON nested deeper than " + std::to_string(kJsonNestingLimit) + " levels";
    case JsonParseResult::TooLarge: return "JSON value larger than the memory it may take";
    case JsonParseResult::Busy: return "JSON value larger than the memory free now";
  }
  return "";
}

}  // namespace platform
