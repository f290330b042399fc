/*
 * Keeps parameters as an insertion-ordered vector searched linearly by case-insensitive name; set
 * and operator[] look a name up before appending, so each name is stored once.
 */
#include "platform/db/Params.h"

namespace platform::db {

Params::Params(std::initializer_list<std::pair<std::string, Value>> items) {
  // Duplicates collapse: {{"a", 1}, {"A", 2}} leaves one entry spelled "a" holding 2.
  for (const auto& [name, value] : items) set(name, value);
}

Params& Params::set(std::string_view name, Value value) {
  if (Value* v = find(name))
    *v = std::move(value);
  else
    items_.emplace_back(std::string(name), std::move(value));
  return *this;
}

Value& Params::operator[](std::string_view name) {
  if (Value* v = find(name)) return *v;
  // Appending may reallocate items_, so pointers or references from earlier find or operator[]
  // calls can dangle.
  items_.emplace_back(std::string(name), Value());
  return items_.back().second;
}

const Value* Params::find(std::string_view name) const {
  for (const auto& item : items_)
    if (equalsNoCase(item.first, name)) return &item.second;
  return nullptr;
}

Value* Params::find(std::string_view name) {
  for (auto& item : items_)
    if (equalsNoCase(item.first, name)) return &item.second;
  return nullptr;
}

bool Params::erase(std::string_view name) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (equalsNoCase(it->first, name)) {
      items_.erase(it);
      return true;
    }
  return false;
}

}  // namespace platform::db
