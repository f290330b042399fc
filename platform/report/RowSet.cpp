#include "platform/report/RowSet.h"

#include <cctype>
#include <stdexcept>

namespace platform::report {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int RowSet::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fieldCount(); ++i)
    if (EqualsIgnoreCase(fieldName(i), name)) return static_cast<int>(i);
  return -1;
}

void MemoryRowSet::addRow(std::vector<Value> row) {
  if (row.size() != fields_.size())
    throw std::invalid_argument("row has " + std::to_string(row.size()) + " values for " +
                                std::to_string(fields_.size()) + " fields");
  rows_.push_back(std::move(row));
}

}  // namespace platform::report
