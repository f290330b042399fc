/*
 * Turns a list of strings into a JSON array and back. OVStringListSerializer hands callers the
 * serializer a registry holds for that type under "application/json" / "UTF-8", or else a
 * function-local instance of this class.
 */
#include "server/core/OVStringListSerializer.h"

nlohmann::ordered_json TOVStringListSerializer::Serialize(const std::vector<std::string>& value) const {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const std::string& item : value) array.push_back(item);
  return array;
}

void TOVStringListSerializer::Deserialize(const nlohmann::ordered_json& json, std::vector<std::string>& value) const {
  if (!json.is_array()) return;
  // Non-string elements are kept as their JSON text, so [1,true,null] adds "1", "true" and "null".
  for (const auto& element : json) value.push_back(element.is_string() ? element.get<std::string>() : element.dump());
}

const platform::web::TypeSerializer<std::vector<std::string>>& OVStringListSerializer(
    const platform::web::TypeSerializers* registered) {
  // Built once on first use and shared by every caller that has no registered serializer.
  static const TOVStringListSerializer own;
  if (registered) {
    if (const auto* found = registered->Find<std::vector<std::string>>("application/json", "UTF-8")) return *found;
  }
  return own;
}
