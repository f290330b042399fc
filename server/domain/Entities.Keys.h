// Keys that a request hands to the project, task and user lists and services. A key from outside enters
// a statement only after it proved to be a well-formed braced GUID; anything else is refused with a clear
// message instead of reaching SQL, so no text of a request can change a statement, whether the key is then
// bound or (for the workgroup filters that write keys as literals) quoted.
#pragma once

#include <string>
#include <string_view>

// The key of a filter field: empty for an empty text or the empty marker; the key itself when it is a
// strict GUID; otherwise EServiceException "Invalid <what> number".
std::string OVFilterKey(std::string_view value, std::string_view what);
