#pragma once
// The rows a report lays out: named, typed fields and rows of values.
// The report layer reads rows only through this interface, so any source (a database query, an in-memory
// table) can feed it through a small adapter.

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Value.h"

namespace platform::report {

enum class FieldType { Text, Integer, Float, Date, DateTime, Time, Bool };

class RowSet {
 public:
  virtual ~RowSet() = default;
  virtual size_t fieldCount() const = 0;
  virtual const std::string& fieldName(size_t index) const = 0;
  virtual size_t rowCount() const = 0;
  // Values of date and time fields are Value::Kind::Date; a NULL is Value::Kind::Null.
  virtual Value value(size_t row, size_t field) const = 0;

  // Index of the field of that name compared without regard to ASCII case, or -1.
  int fieldIndex(std::string_view name) const;
};

// A row set held in memory; the tests and the in-memory report tables use it.
class MemoryRowSet : public RowSet {
 public:
  MemoryRowSet() = default;
  MemoryRowSet(std::vector<std::pair<std::string, FieldType>> fields) : fields_(std::move(fields)) {}

  // The row must have one value per field; throws std::invalid_argument otherwise.
  void addRow(std::vector<Value> row);

  size_t fieldCount() const override { return fields_.size(); }
  const std::string& fieldName(size_t index) const override { return fields_.at(index).first; }
  size_t rowCount() const override { return rows_.size(); }
  Value value(size_t row, size_t field) const override { return rows_.at(row).at(field); }

 private:
  std::vector<std::pair<std::string, FieldType>> fields_;
  std::vector<std::vector<Value>> rows_;
};

}  // namespace platform::report
