// The service settings file "ovcloudservice.ini" and the web-client file "serverconfig.json", shared by both programs.
//
// Every key of the settings file is declared once, in the table OVServiceSettingDefs (OVServiceSettings.cpp): its
// section, key, form and the default each program uses when it is missing. Both programs read and write the file
// through TOVServiceSettings, so a default exists in exactly one place.
//
// Where the file lies: the configuration program uses "ovcloudservice.ini" in its own folder
// (GetServiceIniFileName); the service reads every key from the ini beside its program (GetModuleIniFileName in
// vxSettings.h), which with the shipped program name is the same file.
#pragma once

#include "common/vxIniFile.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

enum class TOVSettingType {
  Text,       // stored as is
  Integer,    // decimal; a value that is no integer reads as the default
  Boolean,    // "1"/"0", read as an integer: non-zero is true, a non-number the default ("true" is no number)
  Scrambled,  // a password in the scrambled form of vxScrambler.h
};

// Which program (or part of the service) reads: the defaults differ between them for a few keys.
enum class TOVSettingsReader {
  Config,     // the configuration program
  Service,    // the service's start-up, file log and status record
  WebModule,  // the service's web module (falls back to Service where no own default is declared)
};

enum class TOVSetting {
  General_Servicename,
  General_Servicetitle,
  General_UseWebserver,
  General_DocumentRoot,
  General_UseJWTExpiration,
  General_JWTExpiresAfter,
  General_JWTExpiresAfterUnit,
  General_UseLogger,
  General_LogfileDays,
  General_DisableFirewallCheck,
  General_FirewallAuto,
  General_ShowWebHelp,
  General_checkIPinterval,
  General_useauthorization,
  General_usecors,
  General_usecompression,
  General_usehtmlstatus,
  General_jwtsecret,
  General_adminfactorypassword,
  General_StateFolder,
  General_LogFolder,
  Connection_IP,
  Connection_Port,
  Connection_CORSORIGIN,
  Connection_BindToLocalhost,
  Connection_useport443,
  Connection_useport80,
  Connection_RequestBodyMemoryMB,
  Connection_StopGraceSeconds,
  Connection_ExportsAtOnce,
  Connection_RequestLineTimeoutSeconds,
  Connection_RequestHeadTimeoutSeconds,
  Connection_MinBodyBytesPerSecond,
  Connection_MaxConnectionsPerAddress,
  Connection_ProxyAddresses,
  Connection_CallerShare,
  Updatecheck_useupdatecheck,
  Updatecheck_updatecheckinterval,
  Updatecheck_updatecheckunit,
  Proxy_ProxyActive,
  Proxy_ProxyServer,
  Proxy_ProxyPort,
  Proxy_ProxyUsername,
  Proxy_ProxyPassword,
  SSL_SSLActive,
  SSL_SCERT,
  SSL_ROOTCERT,
  SSL_RSAKEY,
  SSL_PASSWORD,
  Database_DriverID,
  Database_Server,
  Database_Database,
  Database_Username,
  Database_Password,
  Database_Port,
  Database_OSAuthent,
  Readonly_apiurl,
  Readonly_apikey,
  Readonly_useapikey,
  Readonly_userelogin,
  ServiceLogin_Username,
  ReportOptions_ReportHeader_Bookingarchive,
  ReportOptions_ReportHeader_Client,
  ReportOptions_ReportHeader_Project,
  ReportOptions_ReportHeader_Projectnumber,
  ReportOptions_ReportHeader_Task,
  ReportOptions_ReportHeader_Description,
  ReportOptions_ReportHeader_User,
  ReportOptions_ReportHeader_Workgroup,
  ReportOptions_ReportHeader_DateRange,
  ReportOptions_ReportHeader_Filter,
  ReportOptions_ReportHeader_Signature,
  ReportOptions_ReportHeader_Signature_Text,
  Currency_CurrencyString,
  Currency_CurrencyFormat,
  Currency_NegCurrFormat,
  Currency_CurrencyDecimals,
  Currency_ThousandSeparator,
  Currency_DecimalSeparator,
  Count
};

// One key of the settings file. A default of nullptr means that program does not read the key; the placeholder
// "{www}" stands for the subfolder "www" of the reading program's folder.
struct TOVSettingDef {
  TOVSetting Id;
  const char* Section;  // as the configuration program writes it (names are compared without case)
  const char* Key;
  TOVSettingType Type;
  const char* ConfigDefault;
  bool ConfigWrites;  // the configuration program stores the key
  const char* ServiceDefault;
  const char* WebModuleDefault;  // nullptr: as ServiceDefault
  bool DefaultFromPlatform;      // the reader passes the platform's current format as the default
};

std::span<const TOVSettingDef> OVServiceSettingDefs();
const TOVSettingDef& OVSettingDef(TOVSetting id);
// The default `reader` uses for the key, with "{www}" expanded for `programFolder`; nullopt when it does not read it.
std::optional<std::string> OVSettingDefault(TOVSetting id, TOVSettingsReader reader, std::string_view programFolder);

// "ovcloudservice.ini" in the running program's folder.
std::string GetServiceIniFileName();
inline constexpr std::string_view kServiceIniName = "ovcloudservice.ini";
inline constexpr std::string_view kDefaultServiceName = "OVCloudServer";

// A service name becomes part of file, lock and shared-memory names: 1 to 64 of [A-Za-z0-9_.-], no leading ".".
// Returns an empty text when valid, else the message to show.
std::string ServiceNameError(std::string_view name);
inline bool IsValidServiceName(std::string_view name) { return ServiceNameError(name).empty(); }

// The settings file as one program sees it: values as stored, the program's defaults where keys are missing.
class TOVServiceSettings {
 public:
  // `programFolder` (with or without trailing "/") expands "{www}"; empty means the running program's folder.
  explicit TOVServiceSettings(TOVSettingsReader reader, std::string programFolder = {});

  // A missing or unreadable file gives every default; returns whether the file was read.
  bool Load(const std::string& iniPath);
  // Load as the service's readers of single keys do (ReadIniFileValue): when the file does not exist, the same
  // name with a lower-cased file-name part, where the settings writers write.
  bool LoadServiceFile(const std::string& iniPath);
  // Writes the whole document at once (temporary file + rename); other sections and foreign keys stay as they
  // were. Throws EIniFileError; the file is then unchanged.
  void Save(const std::string& iniPath) const;

  std::string Text(TOVSetting id) const;
  std::string Text(TOVSetting id, TOVSettingsReader reader) const;
  int Integer(TOVSetting id) const;
  int Integer(TOVSetting id, TOVSettingsReader reader) const;
  bool Boolean(TOVSetting id) const;
  bool Boolean(TOVSetting id, TOVSettingsReader reader) const;
  // Keys whose default comes from the platform (the [Currency] keys), or any key with a caller's default.
  std::string TextOr(TOVSetting id, std::string_view fallback) const;

  // Values are stored in the key's form; a Scrambled key is scrambled here (EScramblerError for a password the
  // scrambler cannot store). Values with CR or LF throw EIniFileError.
  void SetText(TOVSetting id, std::string_view value);
  void SetInteger(TOVSetting id, int value);
  void SetBoolean(TOVSetting id, bool value);
  void Remove(TOVSetting id);

  // ---- rules of particular keys ----
  // "www" below the program folder while UseWebserver is 1; DocumentRoot (same default) otherwise.
  std::string DocumentRoot() const;
  // The allowed CORS origin: an empty value counts as "*".
  std::string CorsOrigin() const;
  // 0 days, 1 hours, 2 minutes; a negative value counts as 0.
  int JWTExpiresAfterUnit() const;
  // TLS only when the value reads as exactly 1.
  bool SSLActive() const;
  // API keys are required only when [readonly] useapikey reads as exactly 1.
  bool UseApiKey() const;
  // "MSSQL" or "MYSQL" (upper case) for the service; empty for anything else (no connection).
  std::string ServiceDriverID() const;

  const TMemIniFile& Ini() const { return ini_; }
  TMemIniFile& Ini() { return ini_; }
  const std::string& ProgramFolder() const { return programFolder_; }

 private:
  std::string DefaultFor(TOVSetting id, TOVSettingsReader reader) const;

  TOVSettingsReader reader_;
  std::string programFolder_;
  TMemIniFile ini_;
};

// ---- "serverconfig.json" in the "assets" folder of the document root ----

class EServerConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TOVServerConfig {
  std::string ApiUrl;  // left out of the file when empty
  std::string ApiKey;  // left out of the file when empty
  bool UseApiKey = false;
  bool UseRelogin = false;
};

enum class TOVServerConfigState { Missing, Malformed, Read };

// "<document root>/assets/serverconfig.json".
std::string GetServerConfigFileName(std::string_view documentRoot);
// The "www" subfolder of the program folder when integrated; otherwise [General] DocumentRoot of the ini file,
// with that same folder as default.
std::string GetDocumentRoot(const std::string& iniFileName, bool integrated);
// A member's value as text (a string's contents; the literal of a number, true, false or null); the default when
// the folder or file is missing, the file is no JSON object, the member is missing or its text is empty.
std::string ReadServerConfigValue(std::string_view documentRoot, std::string_view key, std::string_view fallback);
std::string ReadServerConfigApiUrl(std::string_view documentRoot, std::string_view fallback);
// The whole file as the service reads it at start: whether it was there and parsed; "useapikey" is on for the text
// "1" or the number 1.
TOVServerConfigState ReadServerConfig(std::string_view documentRoot, TOVServerConfig& config);
// The same, and the file's object as it was read (its members in the file's order) for a log of what was found;
// null unless the state is Read.
TOVServerConfigState ReadServerConfig(std::string_view documentRoot, TOVServerConfig& config,
                                      nlohmann::ordered_json& object);
// The compact JSON text: {"apiurl":...,"apikey":...,"useapikey":"1"|"0","userelogin":"1"|"0"}.
std::string ServerConfigJson(const TOVServerConfig& config);
// Replaces the file whole (UTF-8 without byte-order mark). Throws EServerConfigError with
// "Das Webserververzeichnis "<assets folder>" konnte nicht gefunden werden." when the folder is missing; the folder
// is never created.
void WriteServerConfig(std::string_view documentRoot, const TOVServerConfig& config);
