/*
 * Turns request texts into filter keys: the empty marker gives no filter, a GUID is upper-cased,
 * and a workgroup key that is no GUID is refused.
 */
#include "server/domain/Entities.Keys.h"

#include "common/vxString.h"
#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"

std::string OVFilterKey(std::string_view value) {
  if (OVIsGuidEmpty(value)) return {};
  return IsGUIDText(value) ? platform::upperAscii(value) : std::string(value);
}

std::string OVFilterWorkgroupKey(std::string_view value) {
  if (OVIsGuidSet(value) && !IsGUIDText(value)) throw EServiceInvalidValue("Invalid workgroup number");
  return OVFilterKey(value);
}
