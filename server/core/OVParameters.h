// The fixed texts of refused request parameters that the JSON-RPC methods and the services behind them share,
// and the key checks that raise them (EServiceInvalidValue with the text).
#pragma once

#include <string>
#include <string_view>

// "Parameter "X" missing."
std::string OVParameterMissingText(std::string_view name);
// "Parameter "X" is not valid. "value"" with the value as received.
std::string OVParameterNotValidText(std::string_view name, const std::string& value);
[[noreturn]] void OVParameterMissing(std::string_view name);
[[noreturn]] void OVParameterNotValid(std::string_view name, const std::string& value);
// Empty: missing; no braced GUID: not valid.
void OVRequireKeyParameter(std::string_view name, const std::string& value);
// No braced GUID (empty included): missing.
void OVRequireGuidParameter(std::string_view name, const std::string& value);
