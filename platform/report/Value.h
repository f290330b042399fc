#pragma once
// A report value: what a field, a variable or an expression yields.
// Dates and times are Delphi-style doubles counting days from 1899-12-30 (the stored data use that form).

#include <cstdint>
#include <string>
#include <variant>

namespace platform::report {

struct DateTime {
  double days = 0;  // days since 1899-12-30, fraction = time of day
};

class Value {
 public:
  enum class Kind { Null, Bool, Int, Float, String, Date };

  Value() = default;
  Value(bool v) : data_(v) {}
  Value(int v) : data_(static_cast<int64_t>(v)) {}
  Value(int64_t v) : data_(v) {}
  Value(double v) : data_(v) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(const char* v) : data_(std::string(v)) {}
  Value(DateTime v) : data_(v) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isNumeric() const { return kind() == Kind::Int || kind() == Kind::Float || kind() == Kind::Bool; }
  bool isString() const { return kind() == Kind::String; }
  bool isDate() const { return kind() == Kind::Date; }

  // Conversions never throw: a text that is no number gives 0, as the engine's variant casts did for blanks.
  double toDouble() const;
  int64_t toInt() const;
  bool toBool() const;
  const std::string& str() const { return std::get<std::string>(data_); }
  double dateDays() const { return std::get<DateTime>(data_).days; }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, DateTime> data_;
};

}  // namespace platform::report
