// Product-wide helpers of the service: the logged user's session values, GUID conventions, password hashing,
// URL-decoded texts and the German captions of billing modes and states.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The password functions belong to this set; they live in the helper library so that the demo data stores
// hashes the service accepts without depending on the service.
#include "common/OVPasswords.h"
#include "server/core/OVErrors.h"

namespace platform::web {
class WebContext;
}

// Groupings of the totals reports.
enum TOVSumUpMode : std::uint8_t {
  ovsmProject,
  ovsmTask,
  ovsmMainProject,
  ovsmClient,
  ovsmActivity,
  ovsmPricegroup,
  ovsmUser,
  ovsmProjecttype,
  ovsmDay,
  ovsmWeek,
  ovsmMonth,
  ovsmYear,
};

// ---- Session values ----
// The login writes these keys as custom claims of the token; they become the custom data of the request's
// logged user. The web session may hold the same keys. Each function takes the request's web context, which may
// be null (no request).
inline constexpr const char* kOVSessionUserNr = "ovuser_nr";
inline constexpr const char* kOVSessionUserName = "ovusername";
inline constexpr const char* kOVSessionSecurityLevel = "ovsecuritylevel";
inline constexpr const char* kOVSessionIsAdmin = "ovisadmin";
inline constexpr const char* kOVSessionMainWorkgroupNr = "ovmainworkgroup_nr";
inline constexpr const char* kOVSessionWorkgroupMode = "ovworkgroupmode";
// The mark of the stored password a token was issued for (see TCustomAuth).
inline constexpr const char* kOVSessionPasswordStamp = "ovpasswordstamp";

// "ovuser_nr" of the custom data, else of the web session, else the empty marker GUID. Throws std::runtime_error
// when the logged user has custom data without that key (a token the login did not make).
std::string OVGetUserNr(const platform::web::WebContext* context);
// "ovmainworkgroup_nr" (custom data, else web session) while the workgroup mode is not 0; else the marker.
std::string OVGetMainWorkgroupNr(const platform::web::WebContext* context);
// "ovworkgroupmode" (custom data, else web session) as a number; 0 when missing or no number.
int OVGetWorkgroupMode(const platform::web::WebContext* context);
// "ovsecuritylevel" of the custom data, or of the web session when the logged user has no custom data; 0 without
// a context or when neither holds a value. Throws EOVConvertError for a value that is no number.
int OVGetSecurityLevel(const platform::web::WebContext* context);
// "ovisadmin" of the custom data ("1"/"0", "true"/"false"); false without a context or without custom data.
// Throws std::runtime_error when the custom data lacks the key, EOVConvertError for a value that is no Boolean.
bool OVIsAdmin(const platform::web::WebContext* context);

// ---- GUIDs ----
// Keys are GUID texts in braces. The marker "{11111111-1111-1111-1111-111111111111}" stands for "none".
inline constexpr std::string_view kOVEmptyGuid = "{11111111-1111-1111-1111-111111111111}";
// The pattern "{00000000-0000-0000-0000-000000000000}" with every "0" replaced by the decimal text of the digit;
// the system passes 1, which gives the marker.
std::string OVEmptyGuid(int digit = 1);
// A new random GUID in braces with upper-case hexadecimal digits (38 characters).
std::string OVNewGuid();
// True when the text is neither empty nor the marker (compared as written: the marker has no letters).
bool OVIsGuidSet(std::string_view text);
bool OVIsGuidEmpty(std::string_view text);

// ---- Texts ----
// URL-decoded ("%xx" escapes, "+" as blank; a "%" without two hexadecimal digits stays as written; invalid UTF-8
// becomes U+FFFD), then every line break made CR LF (CR LF stays, a lone LF becomes CR LF, a lone CR stays).
std::string OVDecodeURLText(std::string_view text);

// ---- Captions (German) ----
std::string OVGetAccountmodetext(int mode);
std::string OVGetTimestampStateText(int state);
std::string OVGetTaskstateText(int state, bool withZero);
std::string OVGetProjectstateText(int state, bool withZero);
