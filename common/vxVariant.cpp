#include "common/vxVariant.h"

#include "platform/base/Calendar.h"
#include "common/vxString.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

bool IsIntegerVarType(int type) {
  return type == varSmallint || type == varInteger || (type >= varShortInt && type <= varInt64);
}

bool IsFloatVarType(int type) { return type == varSingle || type == varDouble; }

bool IsStringVarType(int type) { return type == varOleStr || type == varString || type == varUString; }

TVariant TVariant::OfInteger(TVarType type, std::int64_t value) {
  if (!IsIntegerVarType(type)) throw std::invalid_argument("TVariant::OfInteger: not an integer type");
  TVariant v;
  v.type_ = type;
  v.integer_ = value;
  return v;
}

TVariant TVariant::OfFloat(TVarType type, double value) {
  if (!IsFloatVarType(type) && type != varCurrency) throw std::invalid_argument("TVariant::OfFloat: not a float type");
  TVariant v;
  v.type_ = type;
  v.float_ = value;
  return v;
}

TVariant TVariant::OfDate(TDateTimeDays value) {
  TVariant v;
  v.type_ = varDate;
  v.float_ = value;
  return v;
}

TVariant TVariant::OfString(TVarType type, std::string value) {
  if (!IsStringVarType(type)) throw std::invalid_argument("TVariant::OfString: not a string type");
  TVariant v;
  v.type_ = type;
  v.text_ = std::move(value);
  return v;
}

TVariant TVariant::Null() {
  TVariant v;
  v.type_ = varNull;
  return v;
}

std::int64_t TVariant::AsInt64() const {
  if (IsIntegerVarType(type_) || type_ == varBoolean) return integer_;
  if (IsFloatVarType(type_) || type_ == varCurrency || type_ == varDate)
    return static_cast<std::int64_t>(std::llround(float_));
  if (IsStringVarType(type_)) {
    std::int64_t v = 0;
    if (!TryStrToInt64(text_, v)) throw EConvertError("\"" + text_ + "\" is not a valid integer value");
    return v;
  }
  return 0;
}

int TVariant::AsInteger() const { return static_cast<int>(AsInt64()); }

double TVariant::AsDouble() const {
  if (IsIntegerVarType(type_) || type_ == varBoolean) return static_cast<double>(integer_);
  if (IsFloatVarType(type_) || type_ == varCurrency || type_ == varDate) return float_;
  if (IsStringVarType(type_)) {
    double v = 0;
    if (!TryIniTextToFloat(text_, v)) throw EConvertError("\"" + text_ + "\" is not a valid floating point value");
    return v;
  }
  return 0;
}

bool TVariant::AsBoolean() const {
  if (IsStringVarType(type_)) {
    if (SameText(text_, "true")) return true;
    if (SameText(text_, "false")) return false;
  }
  return AsDouble() != 0;
}

TDateTimeDays TVariant::AsDateTime() const {
  if (IsStringVarType(type_)) {
    TDateTimeDays v = 0;
    if (!TryIniTextToDateTime(text_, v)) throw EConvertError("\"" + text_ + "\" is not a valid date and time");
    return v;
  }
  return AsDouble();
}

std::string TVariant::AsString() const {
  if (IsStringVarType(type_)) return text_;
  if (IsIntegerVarType(type_)) return std::to_string(integer_);
  if (type_ == varBoolean) return integer_ ? "1" : "0";
  if (type_ == varDate) return DateTimeToIniText(float_);
  if (IsFloatVarType(type_) || type_ == varCurrency) return FloatToIniText(float_);
  return {};
}

bool TVariant::operator==(const TVariant& other) const {
  return type_ == other.type_ && integer_ == other.integer_ && text_ == other.text_ &&
         (float_ == other.float_ || (std::isnan(float_) && std::isnan(other.float_)));
}

TDateTimeDays EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  double days = static_cast<double>(DayNumberFromCivil(year, month, day));
  double fraction = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // Before 1899-12-30 the original representation counts the fraction away from zero as well.
  return days >= 0 ? days + fraction : days - fraction;
}

void DecodeDateTime(TDateTimeDays value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
  double whole = std::trunc(value);
  double fraction = std::fabs(value - whole);
  std::int64_t ms = std::llround(fraction * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  const TCivilDate date = CivilFromDayNumber(static_cast<std::int64_t>(whole));
  year = date.year;
  month = date.month;
  day = date.day;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTimeDays NowLocal() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, ms);
}

std::string DateTimeToIniText(TDateTimeDays value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

bool TryIniTextToDateTime(std::string_view text, TDateTimeDays& value) {
  std::string t = Trim(text);
  auto number = [&t](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > t.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (t.size() != 10 && t.size() != 16 && t.size() != 19) return false;
  if (!number(0, 4, y) || t[4] != '-' || !number(5, 2, mo) || t[7] != '-' || !number(8, 2, d)) return false;
  if (t.size() >= 16 && (t[10] != ' ' || !number(11, 2, h) || t[13] != ':' || !number(14, 2, mi))) return false;
  if (t.size() == 19 && (t[16] != ':' || !number(17, 2, s))) return false;
  if (!IsValidCivilDate(y, mo, d) || h > 23 || mi > 59 || s > 59) return false;
  value = EncodeDateTime(y, mo, d, h, mi, s);
  return true;
}
