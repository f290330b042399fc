#include "server/rest/Controller.Resource.h"

#include <cctype>

#include "server/core/OVDateTime.h"

namespace {

platform::web::Json ValueToJson(const platform::db::Value& value) {
  using platform::db::FieldType;
  if (value.isNull()) return nullptr;
  switch (value.type()) {
    case FieldType::Integer:
      return value.asInt();
    case FieldType::Float:
      return value.asFloat();
    case FieldType::Boolean:
      return value.asBool();
    case FieldType::DateTime: {
      const TDateTime date = ovdescribe_detail::DateTimeOf(value);
      return date.isZero() ? platform::web::Json(nullptr) : platform::web::Json(OVLocalToISO8601(date));
    }
    case FieldType::Blob:
      return nullptr;
    case FieldType::Text:
    case FieldType::Unknown:
      break;
  }
  return value.asText();
}

}  // namespace

platform::web::Json OVQueryRowsToJson(const platform::db::Query& query) {
  std::vector<std::string> keys;
  for (const auto& field : query.fields()) {
    std::string key = field.name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    keys.push_back(std::move(key));
  }
  platform::web::Json array = platform::web::Json::array();
  for (const auto& row : query.rows()) {
    platform::web::Json object = platform::web::Json::object();
    // A name selected twice keeps its first value.
    for (std::size_t i = 0; i < keys.size() && i < row.size(); ++i)
      if (!object.contains(keys[i])) object[keys[i]] = ValueToJson(row[i]);
    array.push_back(std::move(object));
  }
  return array;
}
