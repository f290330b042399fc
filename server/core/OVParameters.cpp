#include "server/core/OVParameters.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"
#include "server/core/vxServiceFuncs.h"

std::string OVParameterMissingText(std::string_view name) { return "Parameter \"" + std::string(name) + "\" missing."; }

std::string OVParameterNotValidText(std::string_view name, const std::string& value) {
  return "Parameter \"" + std::string(name) + "\" is not valid. \"" + value + "\"";
}

void OVParameterMissing(std::string_view name) { throw EServiceInvalidValue(OVParameterMissingText(name)); }

void OVParameterNotValid(std::string_view name, const std::string& value) {
  throw EServiceInvalidValue(OVParameterNotValidText(name, value));
}

void OVRequireKeyParameter(std::string_view name, const std::string& value) {
  if (value.empty()) OVParameterMissing(name);
  if (!IsValidGuid(value, false)) OVParameterNotValid(name, value);
}

void OVRequireGuidParameter(std::string_view name, const std::string& value) {
  if (!IsValidGuid(value, false)) OVParameterMissing(name);
}
