// TOVStringListSerializer: a list of strings as a JSON array of strings, and back.
#pragma once

#include <string>
#include <vector>

#include "platform/web/WebError.h"

class TOVStringListSerializer {
 public:
  // One string element per item, in list order.
  static platform::web::Json Serialize(const std::vector<std::string>& list);
  // Appends each element of the array to the list (which is not cleared); a non-string element is
  // added as its JSON text. Throws platform::web::WebException 400 when the value is no array.
  static void Deserialize(const platform::web::Json& array, std::vector<std::string>& list);
};
