/*
 * Builds the fixed refusal texts for request parameters and throws them. A missing parameter or an
 * invalid value raises EServiceInvalidValue, and a key that is no GUID raises
 * EServiceInvalidParameter.
 */
#include "server/core/OVParameters.h"

#include "common/vxString.h"
#include "platform/base/Text.h"
#include "server/core/OVErrors.h"

std::string OVParameterMissingText(std::string_view name) { return "Parameter \"" + std::string(name) + "\" missing."; }

std::string OVParameterNotValidText(std::string_view name, const std::string& value) {
  return "Parameter \"" + std::string(name) + "\" is not valid. \"" + value + "\"";
}

void OVParameterMissing(std::string_view name) { throw EServiceInvalidValue(OVParameterMissingText(name)); }

void OVParameterNotValid(std::string_view name, const std::string& value) {
  throw EServiceInvalidValue(OVParameterNotValidText(name, value));
}

std::string OVKeyOf(std::string_view name, const std::string& value) {
  if (!IsGUIDText(value)) throw EServiceInvalidParameter(OVParameterNotValidText(name, value));
  return platform::upperAscii(value);
}

// Empty is tested first, so that a missing key is refused as missing (EServiceInvalidValue) and
// not as invalid, which is how OVKeyOf would refuse it.
std::string OVRequireKeyParameter(std::string_view name, const std::string& value) {
  if (value.empty()) OVParameterMissing(name);
  return OVKeyOf(name, value);
}
