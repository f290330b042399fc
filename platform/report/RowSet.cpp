/*
 * Implements the name lookup every row set shares and the row check of the in-memory table.
 */
#include "platform/report/RowSet.h"

#include <stdexcept>

#include "platform/base/Text.h"

namespace platform::report {

int RowSet::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fieldCount(); ++i)
    if (platform::equalsNoCase(fieldName(i), name)) return static_cast<int>(i);
  return -1;
}

void MemoryRowSet::addRow(std::vector<Value> row) {
  if (row.size() != fields_.size())
    throw std::invalid_argument("row has " + std::to_string(row.size()) + " values for " +
                                std::to_string(fields_.size()) + " fields");
  rows_.push_back(std::move(row));
}

}  // namespace platform::report
