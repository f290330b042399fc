// Standard Base64 (RFC 4648 alphabet) for document contents that travel as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number of bytes the text decodes to, without decoding it; nullopt when the text is no Base64.
// Blanks, tabs and line breaks are skipped; the "=" padding may be missing but nothing may follow it.
std::optional<std::uint64_t> OVBase64DecodedSize(std::string_view text);
// The decoded bytes; nullopt under the same rules.
std::optional<std::string> OVBase64Decode(std::string_view text);
// One line of Base64 with padding.
std::string OVBase64Encode(std::string_view bytes);
