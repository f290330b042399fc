/*
 * Converts described business objects to and from database values, JSON and SQL parameters. Each
 * object exposes a TOVPropertyList whose properties carry a kind, a column name, a JSON key and
 * get/set accessors, and every conversion here walks that list rather than the object's fields.
 * JSON output is written straight into a JsonText buffer using the list's precomputed keys. JSON
 * input is checked per property kind and skips the audit fields, which CheckUpdate fills from the
 * session and the clock. Dates cross the database boundary through OVToDBDateTime and
 * OVFromDBDateTime.
 */
#include "server/core/BusinessObject.Base.h"
#include "platform/base/Text.h"
#include "server/core/BusinessObject.Json.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "platform/db/SqlText.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"

// Milliseconds are always written as 0, so a round trip through the database loses sub-second
// precision.
platform::db::DateTime OVToDBDateTime(TDateTime value) {
  const TDateTime::Parts p = value.parts();
  return platform::db::DateTime{p.year, p.month, p.day, p.hour, p.minute, p.second, 0};
}

TDateTime OVFromDBDateTime(const platform::db::Value& value) {
  // A NULL value and a value with year 0 both come back as a default-constructed TDateTime.
  if (value.isNull()) return TDateTime();
  const platform::db::DateTime d = value.asDateTime();
  if (d.year == 0) return TDateTime();
  return TDateTime::fromParts(d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond);
}

namespace ovdescribe_detail {

platform::db::Value ToValue(const std::string& v) { return platform::db::Value(v); }
platform::db::Value ToValue(bool v) { return platform::db::Value(v); }
platform::db::Value ToValue(std::int64_t v) { return platform::db::Value(v); }
platform::db::Value ToValue(double v) { return platform::db::Value(v); }
platform::db::Value ToValue(TDateTime v) { return platform::db::Value(OVToDBDateTime(v)); }

void AssignText(std::string& target, const platform::db::Value& v) {
  // Text values are taken from their raw bytes; NULL and every other type go through asText.
  if (!v.isNull() && v.type() == platform::db::FieldType::Text) {
    target.assign(v.bytes());
  } else {
    target = v.asText();
  }
}

void WriteJsonDate(platform::web::JsonText& out, TDateTime date) {
  // A zero date becomes JSON null. Any other date is appended as a quoted local ISO 8601 string
  // directly into the output.
  if (date.isZero()) return out.null();
  out.put('"');
  OVAppendLocalISO8601(date, out.text());
  out.put('"');
}

}  // namespace ovdescribe_detail

using namespace ovdescribe_detail;
using Json = nlohmann::ordered_json;

// Builds jsonMembers_ with one entry per distinct JSON key, in first-seen order. A repeated key,
// compared with exact case, points its existing slot at the later property. For example, keys a,
// b, a give two members: a pointing at property 2 and b at property 1. Each quoted key is prepared
// once here so that writing never escapes it again.
TOVPropertyList::TOVPropertyList(std::vector<TOVProperty> properties) : properties_(std::move(properties)) {
  std::vector<std::string_view> keys;
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    const std::string& key = properties_[i].jsonKey;
    std::size_t slot = 0;
    while (slot < keys.size() && keys[slot] != key) ++slot;
    if (slot < keys.size()) {
      jsonMembers_[slot].property = i;
    } else {
      keys.push_back(key);
      jsonMembers_.push_back({platform::web::JsonText::QuotedKey(key), i});
    }
  }
}

// This is a case-insensitive linear search. With duplicate columns the first property in list
// order wins.
const TOVProperty* TOVPropertyList::findColumn(std::string_view column) const {
  for (const auto& property : properties_)
    if (platform::equalsNoCase(property.column, column)) return &property;
  return nullptr;
}

const TOVProperty* TOVPropertyList::findJsonKey(std::string_view key) const {
  for (const auto& property : properties_)
    if (platform::equalsNoCase(property.jsonKey, key)) return &property;
  return nullptr;
}

// ---- TOVBusinessObjectBase ----

TOVBusinessObjectBase::TOVBusinessObjectBase(TdmMain* datamod, const platform::web::WebContext* AContext)
    : Context(AContext), DM(datamod) {}

TOVBusinessObjectBase::~TOVBusinessObjectBase() = default;

void TOVBusinessObjectBase::CheckUpdate() {
  const std::string sessionUser = OVGetUserNr(Context);
  // With no user in the session, OVEmptyGuid(1) is recorded as the user instead.
  const std::string user = OVIsGuidEmpty(sessionUser) ? OVEmptyGuid(1) : sessionUser;
  // The creator is set only while still empty, so it stays fixed after the first update.
  if (OVIsGuidEmpty(Creator_Nr)) Creator_Nr = user;
  // The last changer is whoever changes the row now; a value sent by a client never stands.
  if (OVIsGuidSet(sessionUser) || OVIsGuidEmpty(LastChangeBy_Nr)) LastChangeBy_Nr = user;
  // Both timestamps come from one OVNow call, so a new row gets a Date_Created equal to its
  // LastChange.
  const TDateTime now = OVNow();
  if (Date_Created.isZero()) Date_Created = now;
  LastChange = now;
}

// A TdmMain is created only when none was passed in. DM then points into ownDatamod_, which lives
// as long as this object.
void TOVBusinessObjectBase::CreateDatamod() {
  if (DM) return;
  ownDatamod_ = std::make_unique<TdmMain>();
  DM = ownDatamod_.get();
}

const std::vector<TOVProperty>& TOVBusinessObjectBase::AuditProperties() {
  using B = TOVBusinessObjectBase;
  // The list is built once on first call by static initialisation and is shared by every object.
  // IsAuditKey reads it to ignore audit values sent by clients.
  static const std::vector<TOVProperty> properties = {
      TOVPropertyOf<B>("Date_Created", "DATE_CREATED", &B::Date_Created).property,
      TOVPropertyOf<B>("LastChange", "LASTCHANGE", &B::LastChange).property,
      TOVPropertyOf<B>("LastChangeBy_Nr", "LASTCHANGEBY_NR", &B::LastChangeBy_Nr).property,
      TOVPropertyOf<B>("Creator_Nr", "CREATOR_NR", &B::Creator_Nr).property,
  };
  return properties;
}

// ---- JSON ----

Json OVObjectToJson(const TOVDescribedObject& object) {
  // Starting from Json::object() means a list with no properties yields {} rather than null. A
  // repeated key keeps its first position but takes the later value.
  Json json = Json::object();
  for (const auto& property : object.Properties()) {
    const platform::db::Value value = property.get(object);
    switch (property.kind) {
      case TOVPropertyKind::String: json[property.jsonKey] = value.asText(); break;
      case TOVPropertyKind::Integer: json[property.jsonKey] = value.asInt(); break;
      case TOVPropertyKind::Float: json[property.jsonKey] = value.asFloat(); break;
      case TOVPropertyKind::Boolean: json[property.jsonKey] = value.asBool(); break;
      case TOVPropertyKind::DateTime: {
        const TDateTime date = OVFromDBDateTime(value);
        json[property.jsonKey] = date.isZero() ? Json(nullptr) : Json(OVLocalToISO8601(date));
        break;
      }
    }
  }
  return json;
}

void to_json(Json& json, const TOVDescribedObject& object) { json = OVObjectToJson(object); }

void OVWriteObjectJson(const TOVDescribedObject& object, platform::web::JsonText& out) {
  const TOVPropertyList& properties = object.Properties();
  out.put('{');
  bool first = true;
  for (const auto& member : properties.jsonMembers()) {
    if (!first) out.put(',');
    first = false;
    out.raw(member.quotedKey);
    // The member's stored index selects the property. Its writeJson appends the value right after
    // the raw quoted key, forming "key":value.
    properties[member.property].writeJson(object, out);
  }
  out.put('}');
}

std::string OVObjectJsonText(const TOVDescribedObject& object) {
  std::string text;
  // out appends into text, so text holds the finished object when it is returned.
  platform::web::JsonText out(text);
  OVWriteObjectJson(object, out);
  return text;
}

void OVWriteRowsAsObjectsJson(const platform::db::Query& query, TOVDescribedObject& scratch,
                              platform::web::JsonText& out) {
  // The rows are streamed as one JSON array, reusing the single scratch object for every row. With
  // no rows the output is [].
  TOVRowsAsObjectsJson writer(scratch, out);
  for (const auto& row : query.rows()) writer.row(query.fields(), row);
  writer.finish();
}

// The array is opened here, so finish must be called to close it.
TOVRowsAsObjectsJson::TOVRowsAsObjectsJson(TOVDescribedObject& scratch, platform::web::JsonText& out)
    : scratch_(scratch), out_(out) {
  out_.put('[');
}

void TOVRowsAsObjectsJson::row(const std::vector<platform::db::Field>& fields,
                               const std::vector<platform::db::Value>& values) {
  // The column mapping is built only from the first row's fields and reused afterwards, so every
  // later call must pass the same field layout.
  if (first_) {
    // The first field of a name, without regard to case, as Query::fieldIndex finds it.
    for (const auto& property : scratch_.Properties()) {
      for (std::size_t index = 0; index < fields.size(); ++index) {
        if (platform::equalsNoCase(fields[index].name, property.column)) {
          columns_.emplace_back(&property, index);
          break;
        }
      }
    }
  } else {
    out_.put(',');
  }
  first_ = false;
  // Only mapped properties are set. Unmapped ones keep whatever scratch held before and repeat
  // that value in every element.
  for (const auto& [property, index] : columns_) property->set(scratch_, values[index]);
  OVWriteObjectJson(scratch_, out_);
}

void TOVRowsAsObjectsJson::finish() { out_.put(']'); }

namespace {

// This is a case-insensitive linear check against the four audit JSON keys.
bool IsAuditKey(std::string_view key) {
  for (const auto& audit : TOVBusinessObjectBase::AuditProperties())
    if (platform::equalsNoCase(audit.jsonKey, key)) return true;
  return false;
}

[[noreturn]] void WrongKind(const std::string& key, const char* expected) {
  throw std::invalid_argument("Invalid value for \"" + key + "\": " + expected + " expected");
}

platform::db::Value ValueFromJson(const TOVProperty& property, const std::string& key, const Json& value) {
  // JSON null becomes a database NULL for every kind.
  if (value.is_null()) return platform::db::Value::null();
  switch (property.kind) {
    case TOVPropertyKind::String:
      if (value.is_string()) return platform::db::Value(value.get<std::string>());
      // Numbers and booleans are stored as their JSON text, so 12 becomes "12" and true becomes
      // "true".
      if (value.is_number() || value.is_boolean()) return platform::db::Value(value.dump());
      WrongKind(key, "text");
    case TOVPropertyKind::Integer:
      if (value.is_number_integer()) return platform::db::Value(value.get<std::int64_t>());
      if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float is accepted only when it is finite, whole and below 9e18 in magnitude, which
        // keeps the cast inside int64 range. So 3.0 gives 3, while 3.5 and 1e19 are rejected.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
          return platform::db::Value(static_cast<std::int64_t>(d));
      }
      // true and false become 1 and 0.
      if (value.is_boolean()) return platform::db::Value(std::int64_t{value.get<bool>() ? 1 : 0});
      WrongKind(key, "an integer");
    case TOVPropertyKind::Float:
      if (value.is_number()) return platform::db::Value(value.get<double>());
      WrongKind(key, "a number");
    case TOVPropertyKind::Boolean:
      if (value.is_boolean()) return platform::db::Value(value.get<bool>());
      // Any non-zero integer means true; floats are rejected for booleans.
      if (value.is_number_integer()) return platform::db::Value(value.get<std::int64_t>() != 0);
      WrongKind(key, "true or false");
    case TOVPropertyKind::DateTime:
      // 0 is the zero date of the stored form, which clients send for "no date" (a contact's birthday).
      if (value.is_number() && value.get<double>() == 0) return platform::db::Value::null();
      if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text.empty()) return platform::db::Value::null();
        try {
          // The parsed time is converted to local time before it is stored.
          return ToValue(OVParseISO8601(text).toLocal());
        } catch (const std::exception&) {
          // A parse failure raises the same invalid_argument as any other wrong type.
          WrongKind(key, "an ISO 8601 date-time");
        }
      }
      WrongKind(key, "an ISO 8601 date-time");
  }
  WrongKind(key, "a value");
}

}  // namespace

void OVObjectFromJson(TOVDescribedObject& object, const Json& json) {
  // Any other body, including an array or null, is rejected before any property is touched.
  if (!json.is_object()) throw std::invalid_argument("Invalid body: a JSON object expected");
  const TOVPropertyList& properties = object.Properties();
  for (const auto& [key, value] : json.items()) {
    // Audit keys are skipped in any letter case; CheckUpdate sets those fields instead.
    if (IsAuditKey(key)) continue;
    const TOVProperty* property = properties.findJsonKey(key);
    // Unknown keys are ignored, so a partial body changes only the properties it names.
    if (!property) continue;
    // The key lookup ignores case, so if both "name" and "Name" appear, the later one in the body
    // wins.
    property->set(object, ValueFromJson(*property, key, value));
  }
}

// ---- Parameters and rows ----

namespace {

platform::db::FieldType FieldTypeOf(TOVPropertyKind kind) {
  switch (kind) {
    case TOVPropertyKind::String: return platform::db::FieldType::Text;
    case TOVPropertyKind::Integer: return platform::db::FieldType::Integer;
    case TOVPropertyKind::Float: return platform::db::FieldType::Float;
    case TOVPropertyKind::Boolean: return platform::db::FieldType::Boolean;
    case TOVPropertyKind::DateTime: return platform::db::FieldType::DateTime;
  }
  return platform::db::FieldType::Unknown;
}

}  // namespace

void OVFillParams(platform::db::Params& params, std::string_view sql, const TOVDescribedObject& object,
                  std::string_view prefix) {
  const TOVPropertyList& properties = object.Properties();
  // An optional case-insensitive prefix is stripped before the column lookup, so with prefix
  // "OLD_" the parameter OLD_NAME looks up column NAME. A name that is only the prefix is kept
  // whole.
  for (const std::string& name : platform::db::paramNames(sql)) {
    std::string_view column = name;
    if (column.size() > prefix.size() && platform::equalsNoCase(column.substr(0, prefix.size()), prefix))
      column.remove_prefix(prefix.size());
    const TOVProperty* property = properties.findColumn(column);
    if (!property) {
      // A parameter without a matching property is still bound, as a NULL without a type.
      params.set(name, platform::db::Value::null());
      continue;
    }
    platform::db::Value value = property->get(object);
    // The zero date is written as it is (1899-12-30); the services' CheckNullParams turn it into NULL where
    // a column means "no date".
    params.set(name, value.isNull() ? platform::db::Value::null(FieldTypeOf(property->kind)) : std::move(value));
  }
}

void OVRowToObject(const platform::db::Query& query, TOVDescribedObject& object) {
  for (const auto& property : object.Properties()) {
    // Only columns present in the query are assigned; properties without one keep their current
    // value.
    if (const platform::db::Value* value = query.find(property.column)) property.set(object, *value);
  }
}
