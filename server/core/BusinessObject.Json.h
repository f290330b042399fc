// The JSON mapping of described objects, for the controllers (and the units that render or read JSON): kept out
// of server/core/BusinessObject.Base.h so that the business objects and services compile without the full
// JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include "server/core/BusinessObject.Base.h"

// The object as a JSON object: keys are the lower-case columns, dates ISO 8601 with the local offset
// (the zero date is null).
nlohmann::ordered_json OVObjectToJson(const TOVDescribedObject& object);
// For the web engine's renderers (found by argument-dependent lookup).
void to_json(nlohmann::ordered_json& json, const TOVDescribedObject& object);

// Reads the keys of a JSON object that name a property (without regard to case); other keys are
// ignored, and so are the audit keys, which only the server sets. A value of the wrong kind raises
// std::invalid_argument naming the key. A JSON null sets the zero value.
void OVObjectFromJson(TOVDescribedObject& object, const nlohmann::ordered_json& json);
