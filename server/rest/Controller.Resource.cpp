/*
 * Writes the rows of an open query as a JSON array, streaming value by value. OVWriteQueryRowsJson
 * first fixes the members: lower-cased column names, each kept at its first column, with keys
 * quoted once ahead of time. It then writes every row against that member list.
 * OVQueryRowsJsonText runs the same writer into a string and returns it.
 */
#include "server/rest/Controller.Resource.h"

#include <algorithm>
#include <cctype>

#include "server/core/OVDateTime.h"

namespace {

// Nulls and blobs become JSON null, and text is written from its raw bytes. An unknown type falls
// out of the switch and is written as the value's text form.
void WriteValueJson(const platform::db::Value& value, platform::web::JsonText& out) {
  using platform::db::FieldType;
  if (value.isNull()) return out.null();
  switch (value.type()) {
    case FieldType::Integer: return out.integer(value.asInt());
    case FieldType::Float: return out.number(value.asFloat());
    case FieldType::Boolean: return out.boolean(value.asBool());
    case FieldType::DateTime: return ovdescribe_detail::WriteJsonDate(out, OVFromDBDateTime(value));
    case FieldType::Blob: return out.null();
    case FieldType::Text: return out.string(value.bytes());
    case FieldType::Unknown: break;
  }
  out.string(value.asText());
}

}  // namespace

void OVWriteQueryRowsJson(const platform::db::Query& query, platform::web::JsonText& out) {
  // Each key once, at its first field.
  std::vector<std::pair<std::size_t, std::string>> members;
  // Names already taken, used for the duplicate check. With columns named ID and id, the second is
  // skipped, so the member keeps the first column's value.
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < query.fields().size(); ++i) {
    std::string key = query.fields()[i].name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    members.emplace_back(i, platform::web::JsonText::QuotedKey(key));
    keys.push_back(std::move(key));
  }
  out.put('[');
  bool firstRow = true;
  for (const auto& row : query.rows()) {
    if (!firstRow) out.put(',');
    firstRow = false;
    out.put('{');
    bool first = true;
    for (const auto& [index, quotedKey] : members) {
      // Members are in ascending column order, so a row shorter than the field list ends its
      // object at the first missing column rather than indexing past the row.
      if (index >= row.size()) break;
      if (!first) out.put(',');
      first = false;
      out.raw(quotedKey);
      WriteValueJson(row[index], out);
    }
    out.put('}');
  }
  out.put(']');
}

std::string OVQueryRowsJsonText(const platform::db::Query& query) {
  std::string text;
  platform::web::JsonText out(text);
  OVWriteQueryRowsJson(query, out);
  return text;
}
