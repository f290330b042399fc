// The JSON mapping of described objects, for the controllers (and the units that render or read JSON): kept out
// of server/core/BusinessObject.Base.h so that the business objects and services compile without the full
// JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "platform/db/Query.h"
#include "server/core/BusinessObject.Base.h"

// The object as a JSON object: keys are the lower-case columns, dates ISO 8601 with the local offset
// (the zero date is null).
nlohmann::ordered_json OVObjectToJson(const TOVDescribedObject& object);
// For the web engine's renderers (found by argument-dependent lookup).
void to_json(nlohmann::ordered_json& json, const TOVDescribedObject& object);

// The same object as JSON text, written without a value tree: byte for byte OVObjectToJson's compact dump.
void OVWriteObjectJson(const TOVDescribedObject& object, platform::web::JsonText& out);
std::string OVObjectJsonText(const TOVDescribedObject& object);
// Every row of the query as an object (each property whose column the query has is set from the row; the
// first field of a name wins) and written as a JSON array of OVWriteObjectJson texts. One object, `scratch`,
// takes every row in turn: properties the query lacks keep its values, as a fresh object's would.
void OVWriteRowsAsObjectsJson(const platform::db::Query& query, TOVDescribedObject& scratch,
                              platform::web::JsonText& out);

// OVWriteRowsAsObjectsJson one row at a time, for rows handed over as they are read (Connection::forEachRow):
// writes "[" at once, each row's object as it comes and "]" at finish(); the text is the same as
// OVWriteRowsAsObjectsJson's for the same rows.
class TOVRowsAsObjectsJson {
 public:
  TOVRowsAsObjectsJson(TOVDescribedObject& scratch, platform::web::JsonText& out);
  void row(const std::vector<platform::db::Field>& fields, const std::vector<platform::db::Value>& values);
  void finish();

 private:
  TOVDescribedObject& scratch_;
  platform::web::JsonText& out_;
  // The properties whose column the rows have, with the column's index; found at the first row.
  std::vector<std::pair<const TOVProperty*, std::size_t>> columns_;
  bool first_ = true;
};

// Reads the keys of a JSON object that name a property (without regard to case); other keys are
// ignored, and so are the audit keys, which only the server sets. A value of the wrong kind raises
// std::invalid_argument naming the key. A JSON null sets the zero value.
void OVObjectFromJson(TOVDescribedObject& object, const nlohmann::ordered_json& json);
