/*
 * Reads the current row of an in-memory result, turning field names into column indexes by a
 * linear case-insensitive search and checking cursor and index before indexing rows_.
 */
#include "platform/db/Query.h"

#include "platform/db/Error.h"
#include "platform/db/Params.h"

namespace platform::db {

Query::Query(std::vector<Field> fields, std::vector<std::vector<Value>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {}

int Query::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (equalsNoCase(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

const Value& Query::value(int index) const {
  if (eof()) throw DbError("No current record");
  if (index < 0 || index >= fieldCount()) throw DbError("Field index " + std::to_string(index) + " out of range");
  return rows_[row_][static_cast<std::size_t>(index)];
}

const Value& Query::value(std::string_view name) const {
  int index = fieldIndex(name);
  if (index < 0) throw DbError("Field '" + std::string(name) + "' not found");
  return value(index);
}

const Value* Query::find(std::string_view name) const {
  int index = fieldIndex(name);
  // Unlike value(), reports both an unknown field and eof as nullptr instead of throwing.
  if (index < 0 || eof()) return nullptr;
  return &rows_[row_][static_cast<std::size_t>(index)];
}

}  // namespace platform::db
