#include "server/domain/Entities.Keys.h"

#include "common/vxString.h"
#include "server/core/OVFuncs.h"

std::string OVFilterKey(std::string_view value, std::string_view what) {
  if (OVIsGuidEmpty(value)) return {};
  if (!IsGUIDText(value)) throw EServiceInvalidValue("Invalid " + std::string(what) + " number");
  return std::string(value);
}
