#pragma once
// Named statement parameters (":NAME" in the SQL text), looked up without regard to case.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Value.h"
#include "platform/base/Text.h"

namespace platform::db {

// An ordered list of name/value pairs. Names compare case-insensitively (ASCII); the first spelling is kept.
// Small by nature (a statement has a handful of parameters), so a vector with linear look-up is fastest.
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<std::pair<std::string, Value>> items);

  // Sets (or replaces) the value of a name.
  Params& set(std::string_view name, Value value);
  // The value of a name, created as a NULL of unknown kind when missing.
  Value& operator[](std::string_view name);
  // nullptr when the name is not there.
  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  bool erase(std::string_view name);
  void clear() { items_.clear(); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::string, Value>> items_;
};

}  // namespace platform::db
