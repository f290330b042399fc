// The value model of the typed settings: a small variant that keeps the type code of the stored kind.
//
// Callers of the typed settings pass a default; its type code decides how a value is read and stored
// (see vxSettings.h). The codes are those of the settings files' original platform, so a caller can state
// "a word" or "a currency" where the stored form differs from a plain integer or double.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

enum TVarType : int {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varBoolean = 11,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 256,
  varUString = 258,
};

// Days since 1899-12-30 with the time of day as fraction: the date-time of settings values. (The service's own
// TDateTime in server/core/OVDateTime.h converts from it with TDateTime::fromDays.)
using TDateTimeDays = double;

// A text that does not convert to the wanted number or date.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsIntegerVarType(int type);  // 2, 3, 16..20
bool IsFloatVarType(int type);    // 4, 5
bool IsStringVarType(int type);   // 8, 256, 258

class TVariant {
 public:
  TVariant() = default;  // varEmpty
  TVariant(int value) : type_(varInteger), integer_(value) {}
  TVariant(long value) : type_(varInt64), integer_(value) {}
  TVariant(long long value) : type_(varInt64), integer_(value) {}
  TVariant(bool value) : type_(varBoolean), integer_(value ? 1 : 0) {}
  TVariant(double value) : type_(varDouble), float_(value) {}
  TVariant(const char* value) : type_(varUString), text_(value ? value : "") {}
  TVariant(std::string value) : type_(varUString), text_(std::move(value)) {}
  TVariant(std::string_view value) : type_(varUString), text_(value) {}

  // Values of an explicit type code; the type must belong to the family of the factory.
  static TVariant OfInteger(TVarType type, std::int64_t value);
  static TVariant OfFloat(TVarType type, double value);  // varSingle, varDouble, varCurrency
  static TVariant OfDate(TDateTimeDays value);
  static TVariant OfString(TVarType type, std::string value);  // varOleStr, varString, varUString
  static TVariant Null();

  TVarType VarType() const { return type_; }

  // Conversions; a text that does not convert throws EConvertError.
  std::int64_t AsInt64() const;
  int AsInteger() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTimeDays AsDateTime() const;
  std::string AsString() const;  // numbers with ".", dates "yyyy-mm-dd hh:nn:ss", Booleans "1"/"0"

  bool operator==(const TVariant& other) const;

 private:
  TVarType type_ = varEmpty;
  std::int64_t integer_ = 0;
  double float_ = 0;
  std::string text_;
};

// ---- date-times ----
TDateTimeDays EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
void DecodeDateTime(TDateTimeDays value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);
TDateTimeDays NowLocal();
// "yyyy-mm-dd hh:nn:ss", the form of date-times in settings files whatever the locale.
std::string DateTimeToIniText(TDateTimeDays value);
// Strict: "yyyy-mm-dd", "yyyy-mm-dd hh:nn" or "yyyy-mm-dd hh:nn:ss" with a valid date and time.
bool TryIniTextToDateTime(std::string_view text, TDateTimeDays& value);
