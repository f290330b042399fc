/*
 * Reads the logged user's session values, taking each from the token's custom data first, then
 * from the web session, and falling back to the marker GUID or 0. It also builds and tests GUID
 * texts, decodes URL-encoded text into valid UTF-8 with CR LF line breaks, and maps state numbers
 * to German captions through static tables. The helpers in the unnamed namespaces do the lookups,
 * parsing and byte checks these public functions share. None of the functions keeps state between
 * calls apart from the constant caption tables.
 */
#include "server/core/OVFuncs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <optional>

#include "common/vxString.h"
#include "platform/base/Text.h"
#include "platform/web/JsonText.h"
#include "platform/web/WebContext.h"
#include "server/core/OVDateTime.h"

namespace {

using CustomData = std::map<std::string, std::string>;

// The logged user's custom data, or null when there is no context or the user carries none.
const CustomData* customDataOf(const platform::web::WebContext* context) {
  // An empty map counts as no custom data, so callers go on to the web session just as they do
  // without a context.
  if (context == nullptr) return nullptr;
  const CustomData& data = context->loggedUser().customData;
  return data.empty() ? nullptr : &data;
}

std::string sessionValue(const platform::web::WebContext* context, const char* key) {
  // Without a context or without a session the value is empty, which callers treat like a missing
  // key.
  if (context == nullptr) return {};
  const auto session = context->session();
  return session ? session->value(key) : std::string();
}

// The value of a key the login always writes; a token without it was not made by our login.
const std::string& requiredClaim(const CustomData& data, const char* key) {
  const auto it = data.find(key);
  // Only called once custom data exists, so a missing key means a token the login did not make; it
  // never falls back to the session.
  if (it == data.end()) throw std::runtime_error(std::string("Session value \"") + key + "\" is missing in the token");
  return it->second;
}

std::string optionalClaim(const CustomData* data, const char* key) {
  // A missing key and an empty value both give an empty string, so callers cannot tell them apart.
  if (data == nullptr) return {};
  const auto it = data->find(key);
  return it == data->end() ? std::string() : it->second;
}

// Blanks and tabs around a value are no part of it.
constexpr std::string_view kBlanks = " \t";

int requiredInt(std::string_view text, const char* key) {
  // Blanks and tabs are trimmed before parsing; the message quotes at most 64 characters of the
  // untrimmed text, which keeps it short for long input.
  if (auto value = platform::parseInteger<int>(platform::trimmed(text, kBlanks))) return *value;
  throw EOVConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid integer value (" + key + ")");
}

bool toBool(std::string_view text, const char* key) {
  const std::string_view t = platform::trimmed(text, kBlanks);
  auto equalsNoCase = [t](std::string_view word) {
    return t.size() == word.size() && std::equal(t.begin(), t.end(), word.begin(), [](char a, char b) {
             // Only the text's characters are lowered, so the words passed in must be lower case:
             // "TRUE" matches "true".
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  if (equalsNoCase("true")) return true;
  if (equalsNoCase("false")) return false;
  // Any integer counts: " 2 " gives true and "0" gives false, while "yes" falls through to the
  // error.
  if (auto number = platform::parseInteger<int>(t)) return *number != 0;
  throw EOVConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid boolean value (" + key + ")");
}

void appendUtf8Sanitized(std::string_view bytes, std::string& out) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII bytes are copied one by one without asking for a sequence length.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    const std::size_t length = platform::web::Utf8SequenceLength(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      ++i;
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // The -1 lets callers check and decode a digit with the same call.
  return -1;
}

}  // namespace

// ---- Session values ----

std::string OVGetUserNr(const platform::web::WebContext* context) {
  std::string value;
  // With custom data the claim is required and may throw; an empty claim value still falls through
  // to the session and then to the marker.
  if (const CustomData* data = customDataOf(context)) value = requiredClaim(*data, kOVSessionUserNr);
  if (value.empty()) value = sessionValue(context, kOVSessionUserNr);
  if (value.empty()) value = std::string(kOVEmptyGuid);
  return value;
}

std::string OVGetMainWorkgroupNr(const platform::web::WebContext* context) {
  // Mode 0 returns the marker without reading either source.
  if (OVGetWorkgroupMode(context) == 0) return std::string(kOVEmptyGuid);
  std::string value = optionalClaim(customDataOf(context), kOVSessionMainWorkgroupNr);
  if (value.empty()) value = sessionValue(context, kOVSessionMainWorkgroupNr);
  if (value.empty()) value = std::string(kOVEmptyGuid);
  return value;
}

int OVGetWorkgroupMode(const platform::web::WebContext* context) {
  std::string value = optionalClaim(customDataOf(context), kOVSessionWorkgroupMode);
  if (value.empty()) value = sessionValue(context, kOVSessionWorkgroupMode);
  // A missing, blank or non-numeric value gives 0 instead of throwing.
  return platform::parseInteger<int>(platform::trimmed(value, kBlanks)).value_or(0);
}

int OVGetSecurityLevel(const platform::web::WebContext* context) {
  if (context == nullptr) return 0;
  const CustomData* data = customDataOf(context);
  // Unlike the other getters, the session is read only when the user has no custom data at all;
  // custom data lacking the key gives 0.
  const std::string value =
      data != nullptr ? optionalClaim(data, kOVSessionSecurityLevel) : sessionValue(context, kOVSessionSecurityLevel);
  // A blank value gives 0; only a non-blank non-number reaches requiredInt and throws.
  if (platform::trimmed(value, kBlanks).empty()) return 0;
  return requiredInt(value, kOVSessionSecurityLevel);
}

bool OVIsAdmin(const platform::web::WebContext* context) {
  const CustomData* data = customDataOf(context);
  // The web session is never consulted, so without custom data the user is not an administrator.
  if (data == nullptr) return false;
  return toBool(requiredClaim(*data, kOVSessionIsAdmin), kOVSessionIsAdmin);
}

// ---- GUIDs ----

std::string OVEmptyGuid(int digit) {
  static constexpr std::string_view kPattern = "{00000000-0000-0000-0000-000000000000}";
  const std::string replacement = std::to_string(digit);
  std::string result;
  // Each "0" is replaced by the full decimal text, so digit 1 gives the 38-character marker but
  // digit 10 gives a longer text.
  for (char c : kPattern) {
    if (c == '0')
      result += replacement;
    else
      result += c;
  }
  return result;
}

std::string OVNewGuid() { return NewGUIDString(); }

bool OVIsGuidSet(std::string_view text) { return !text.empty() && text != kOVEmptyGuid; }

bool OVIsGuidEmpty(std::string_view text) { return !OVIsGuidSet(text); }

// ---- Texts ----

std::string OVDecodeURLText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // The byte may be any value, including one that is not valid UTF-8, so the result is
      // sanitized afterwards.
      bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += c;  // also a "%" that begins no escape ("50%")
    }
  }
  std::string decoded;
  decoded.reserve(bytes.size());
  // Sanitizing after decoding catches bytes produced by escapes: "%FF" becomes U+FFFD.
  appendUtf8Sanitized(bytes, decoded);

  std::string result;
  // The extra sixteenth leaves room for LF growing into CR LF without reallocating in most texts.
  result.reserve(decoded.size() + decoded.size() / 16);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // "a\r\nb" stays as it is, "a\nb" becomes "a\r\nb", and a lone CR is copied unchanged.
    if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') {
      result += "\r\n";
      ++i;
    } else if (decoded[i] == '\n') {
      result += "\r\n";
    } else {
      result += decoded[i];
    }
  }
  return result;
}

// ---- Captions ----

namespace {

std::string captionOf(const std::map<int, const char*>& table, int value) {
  const auto it = table.find(value);
  // A value missing from the table gives an empty caption.
  return it == table.end() ? std::string() : std::string(it->second);
}

}  // namespace

std::string OVGetAccountmodetext(int mode) {
  static const std::map<int, const char*> captions = {
      {0, "Nicht verrechnen"}, {1, "Nur interne Kalkulation"}, {2, "Verrechnen"}};
  return captionOf(captions, mode);
}

std::string OVGetTimestampStateText(int state) {
  static const std::map<int, const char*> captions = {
      {0, "Verrechnen"}, {1, "Nicht verrechnen"}, {2, "Bereits verrechnet"}};
  return captionOf(captions, state);
}

std::string OVGetTaskstateText(int state, bool withZero) {
  // The numbers 12 to 19 have no caption, so they give an empty text.
  static const std::map<int, const char*> captions = {{0, "Nicht begonnen"},
                                                      {1, "Wird geprüft"},
                                                      {2, "In Bearbeitung"},
                                                      {3, "Zurückgestellt"},
                                                      {4, "Warte auf Rückmeldung"},
                                                      {5, "Zurückgewiesen"},
                                                      {6, "Erledigt"},
                                                      {7, "Testen"},
                                                      {8, "Test nicht bestanden"},
                                                      {9, "Test bestanden"},
                                                      {10, "Problem"},
                                                      {11, "Kann begonnen werden"},
                                                      {20, "Läuft"}};
  // Without withZero, state 0 gives an empty caption instead of the table's entry.
  if (state == 0 && !withZero) return {};
  return captionOf(captions, state);
}

std::string OVGetProjectstateText(int state, bool withZero) {
  static const std::map<int, const char*> captions = {{0, "Aktiv"},         {1, "Pausiert"}, {2, "Abgebrochen"},
                                                      {3, "Abgeschlossen"}, {4, "Inaktiv"},  {5, "Abgerechnet"},
                                                      {6, "Freigegeben"}};
  if (state == 0 && !withZero) return {};
  return captionOf(captions, state);
}
