/*
 * Wraps a database query as a report row set. The constructor copies the field names in statement
 * order, so a field index means the same column in names_ and in every row.
 */
#include "server/reports/QueryRowSet.h"

#include "server/core/OVDateTime.h"

TOVQueryRowSet::TOVQueryRowSet(platform::db::Query query) : query_(std::move(query)) {
  for (const auto& field : query_.fields()) names_.push_back(field.name);
}

// Null values, blobs and date-times whose parts form no valid date become empty values; other
// kinds not listed are read as text. An out-of-range index throws from at().
platform::report::Value TOVQueryRowSet::value(size_t row, size_t field) const {
  const platform::db::Value& v = query_.rows().at(row).at(field);
  if (v.isNull()) return {};
  switch (v.type()) {
    case platform::db::FieldType::Integer: return platform::report::Value(v.asInt());
    case platform::db::FieldType::Float: return platform::report::Value(v.asFloat());
    case platform::db::FieldType::Boolean: return platform::report::Value(v.asBool());
    case platform::db::FieldType::DateTime: {
      const platform::db::DateTime d = v.asDateTime();
      const auto t = TDateTime::tryFromParts(d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond);
      return t ? platform::report::Value(platform::report::DateTime{t->toDays()}) : platform::report::Value();
    }
    case platform::db::FieldType::Blob: return {};
    default: return platform::report::Value(v.asText());
  }
}
