#pragma once
// The rows of an opened statement.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Value.h"

namespace platform::db {

struct Field {
  std::string name;  // as the server names the column (alias when given)
  FieldType type = FieldType::Unknown;
};

// All rows of a result, fetched when the statement was opened, so the statement is free again at once and
// a Query outlives nothing it depends on (it may outlive its connection). Moves like a cursor: eof()/next(),
// with the values of the current row by field name (case-insensitive) or index.
class Query {
 public:
  Query() = default;
  Query(std::vector<Field> fields, std::vector<std::vector<Value>> rows);

  const std::vector<Field>& fields() const { return fields_; }
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  // -1 when there is no field of that name.
  int fieldIndex(std::string_view name) const;
  bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }

  std::int64_t recordCount() const { return static_cast<std::int64_t>(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  bool eof() const { return row_ >= rows_.size(); }
  void next() {
    if (row_ < rows_.size()) ++row_;
  }
  void first() { row_ = 0; }

  // Values of the current row; throw DbError at eof or for an unknown field.
  const Value& value(int index) const;
  const Value& value(std::string_view name) const;
  const Value& operator[](std::string_view name) const { return value(name); }
  const Value& operator[](int index) const { return value(index); }
  // nullptr for an unknown field or at eof.
  const Value* find(std::string_view name) const;

  // Direct access to all rows (renderers walk them without moving the cursor).
  const std::vector<std::vector<Value>>& rows() const { return rows_; }

 private:
  std::vector<Field> fields_;
  std::vector<std::vector<Value>> rows_;
  std::size_t row_ = 0;
};

}  // namespace platform::db
