// The serializer of lists of strings (the user-group keys of a user): a JSON array with one string element per
// item. The web module registers it with the engine for "application/json" / "UTF-8"; whatever writes or reads
// such a list goes through it.
#pragma once

#include <string>
#include <vector>

#include "platform/web/TypeSerializers.h"

class TOVStringListSerializer : public platform::web::TypeSerializer<std::vector<std::string>> {
 public:
  // A new JSON array, the items in list order.
  nlohmann::ordered_json Serialize(const std::vector<std::string>& value) const override;
  // Adds each element of the array, in order, to the list, which is not cleared first: a string as it is, any
  // other value as its JSON text. Anything but an array adds nothing.
  void Deserialize(const nlohmann::ordered_json& json, std::vector<std::string>& value) const override;
};

// The serializer the request's engine registered for lists of strings in "application/json" / "UTF-8", or one of
// this kind when there is none (no request, or an engine built without it).
const platform::web::TypeSerializer<std::vector<std::string>>& OVStringListSerializer(
    const platform::web::TypeSerializers* registered = nullptr);
