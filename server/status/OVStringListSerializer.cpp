#include "server/status/OVStringListSerializer.h"

platform::web::Json TOVStringListSerializer::Serialize(const std::vector<std::string>& list) {
  platform::web::Json array = platform::web::Json::array();
  for (const auto& item : list) array.push_back(item);
  return array;
}

void TOVStringListSerializer::Deserialize(const platform::web::Json& array, std::vector<std::string>& list) {
  if (!array.is_array()) throw platform::web::WebException("A list of strings must be a JSON array", 400);
  for (const auto& element : array) list.push_back(element.is_string() ? element.get<std::string>() : element.dump());
}
