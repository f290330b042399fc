// The fixed texts of refused request parameters that the JSON-RPC methods and the services behind them share,
// and the key checks that raise them.
#pragma once

#include <string>
#include <string_view>

// "Parameter "X" missing."
std::string OVParameterMissingText(std::string_view name);
// "Parameter "X" is not valid. "value"" with the value as received.
std::string OVParameterNotValidText(std::string_view name, const std::string& value);
// EServiceInvalidValue with the text.
[[noreturn]] void OVParameterMissing(std::string_view name);
[[noreturn]] void OVParameterNotValid(std::string_view name, const std::string& value);

// The one form of a key a request names, for writes and reads alike: a braced GUID and nothing before or after
// it, in any case; given back in upper case, the spelling the service stores keys in. Anything else (empty
// included) throws EServiceInvalidParameter with OVParameterNotValidText (REST: 400).
[[nodiscard]] std::string OVKeyOf(std::string_view name, const std::string& value);
// A key parameter a call cannot do without: empty is missing (EServiceInvalidValue), anything else is OVKeyOf.
std::string OVRequireKeyParameter(std::string_view name, const std::string& value);
