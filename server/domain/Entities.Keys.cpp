#include "server/domain/Entities.Keys.h"

#include <cctype>

#include "server/core/OVFuncs.h"

bool OVIsStrictGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string OVFilterKey(std::string_view value, std::string_view what) {
  if (OVIsGuidEmpty(value)) return {};
  if (!OVIsStrictGuid(value)) throw EServiceException("Invalid " + std::string(what) + " number");
  return std::string(value);
}
