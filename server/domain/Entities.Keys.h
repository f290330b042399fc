// Keys that a request hands to the lists as filters. A filter key is only ever bound as a parameter (the
// workgroup filters that write a key as a literal quote only a well-formed one, OVSQLGuidLiteral), so no text
// of a request can change a statement.
#pragma once

#include <string>
#include <string_view>

// The key of a filter field: empty for an empty text or the empty marker (no filter); a braced GUID in the
// form the service stores keys in (upper case); any other text as given: it names no record, so the list
// narrowed by it shows none, as a filter that matches nothing does.
std::string OVFilterKey(std::string_view value);

// The key of a workgroup filter, which the workgroup conditions write into the statement as a literal: as
// OVFilterKey for a key or none; any other text is refused with EServiceInvalidValue "Invalid workgroup number"
// before any statement is built. (No query parameter fills it: it comes from the caller's session or from the
// service itself.)
std::string OVFilterWorkgroupKey(std::string_view value);
