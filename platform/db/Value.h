#pragma once
// Typed values that travel between the system and the database drivers: bound parameters and result fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::db {

// The kind of a parameter or result column. A NULL keeps its kind, because some servers (SQL Server through
// ODBC) refuse a NULL whose type does not convert to the column's type.
enum class FieldType { Unknown, Integer, Float, Text, Boolean, DateTime, Blob };

const char* fieldTypeName(FieldType type);

// A calendar date and wall-clock time without a zone, as the databases store it. Dates alone have 00:00:00.
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // "yyyy-mm-dd hh:nn:ss" (milliseconds are left out): the text form SQLite stores and every dialect reads.
  std::string toString() const;
  // Accepts "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.fff]]" and the same with "T"; nullopt for anything else,
  // including impossible dates.
  static std::optional<DateTime> parse(std::string_view text);
  bool isValid() const;
  friend bool operator==(const DateTime&, const DateTime&) = default;
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

using Blob = std::vector<std::uint8_t>;

// One value of a field or parameter. Conversions between kinds follow what a caller reading a field "as" a
// kind expects (text "12" as integer is 12, a date-time as text is "yyyy-mm-dd hh:nn:ss"); a conversion that
// cannot succeed throws DbError.
class Value {
 public:
  Value() = default;  // NULL of unknown kind
  Value(std::int64_t v) : data_(v), type_(FieldType::Integer) {}
  Value(int v) : data_(std::int64_t{v}), type_(FieldType::Integer) {}
  Value(double v) : data_(v), type_(FieldType::Float) {}
  Value(bool v) : data_(v), type_(FieldType::Boolean) {}
  Value(std::string v) : data_(std::move(v)), type_(FieldType::Text) {}
  Value(std::string_view v) : data_(std::string(v)), type_(FieldType::Text) {}
  Value(const char* v) : data_(std::string(v)), type_(FieldType::Text) {}
  Value(DateTime v) : data_(v), type_(FieldType::DateTime) {}
  Value(Blob v) : data_(std::move(v)), type_(FieldType::Blob) {}

  static Value null(FieldType type = FieldType::Unknown) {
    Value v;
    v.type_ = type;
    return v;
  }
  static Value blob(std::string_view bytes) { return Value(Blob(bytes.begin(), bytes.end())); }

  // Makes the value this text (this blob), reusing the storage of the text (blob) it holds: a reader that
  // fills one value per column for row after row allocates only while the texts grow.
  void setText(std::string_view text) {
    if (auto* held = std::get_if<std::string>(&data_))
      held->assign(text);
    else
      data_ = std::string(text);
    type_ = FieldType::Text;
  }
  void setBlob(const std::uint8_t* bytes, std::size_t size) {
    if (auto* held = std::get_if<Blob>(&data_))
      held->assign(bytes, bytes + size);
    else
      data_ = Blob(bytes, bytes + size);
    type_ = FieldType::Blob;
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  FieldType type() const { return type_; }

  // Readers; on NULL they give 0, 0.0, "", false, a zero DateTime, an empty blob, so that a caller for whom NULL
  // means "empty text" or "0" reads the value without a test of its own.
  std::int64_t asInt() const;
  double asFloat() const;
  std::string asText() const;
  bool asBool() const;
  DateTime asDateTime() const;
  Blob asBlob() const;
  // The stored bytes of a text or blob without copying; throws for other kinds.
  std::string_view bytes() const;

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, bool, DateTime, Blob> data_;
  FieldType type_ = FieldType::Unknown;
};

}  // namespace platform::db
