/*
 * Converts any value to a number, integer or truth value without throwing; dates give their day
 * count.
 */
#include "platform/report/Value.h"

#include <cmath>
#include <cstdlib>

namespace platform::report {

double Value::toDouble() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Bool: return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int: return static_cast<double>(std::get<int64_t>(data_));
    case Kind::Float: return std::get<double>(data_);
    case Kind::Date: return std::get<DateTime>(data_).days;
    case Kind::String: {
      const std::string& s = std::get<std::string>(data_);
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // strtod takes the longest numeric prefix, so "12abc" gives 12, and text without a leading
      // number gives 0.
      return end == s.c_str() ? 0 : d;
    }
  }
  return 0;
}

int64_t Value::toInt() const {
  if (kind() == Kind::Int) return std::get<int64_t>(data_);
  double d = toDouble();
  // Non-finite values and values outside int64_t give 0; llround sends 2.5 to 3.
  if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18) return 0;
  return static_cast<int64_t>(std::llround(d));
}

bool Value::toBool() const {
  if (kind() == Kind::Bool) return std::get<bool>(data_);
  if (kind() == Kind::String) {
    const std::string& s = std::get<std::string>(data_);
    // Only these spellings are true, so "2" or "yes" is false.
    return s == "1" || s == "true" || s == "True" || s == "TRUE";
  }
  return toDouble() != 0;
}

}  // namespace platform::report
