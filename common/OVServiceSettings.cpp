#include "common/OVServiceSettings.h"

#include "common/vxFiles.h"
#include "common/vxScrambler.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "common/vxTranslate.h"
#include "platform/base/JsonParse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The messages the configuration program shows in its language (the service has no translator: German).
constexpr TTextContext kServiceSettingsTexts{"OVServiceSettings"};

namespace fs = std::filesystem;

namespace {

using T = TOVSetting;
using K = TOVSettingType;
constexpr const char* kNotRead = nullptr;
constexpr const char* kSame = nullptr;

// clang-format off
// Id, section, key, form,
//   configuration program: default, writes it;
//   service: default (start-up, file log, status record), web-module default where it differs; default from platform
constexpr std::array<TOVSettingDef, static_cast<std::size_t>(TOVSetting::Count)> kDefs{{
    // The main window shows "OVCloudServer"; the program start uses an empty name. Never written; the service's
    // switch -name takes precedence over the file.
    {T::General_Servicename,          "general", "Servicename",          K::Text,    "OVCloudServer", false, "OVCloudServer", kSame, false},
    {T::General_Servicetitle,         "general", "Servicetitle",         K::Text,    "OVCloudServer", false, "OVCloudServer", kSame, false},
    {T::General_UseWebserver,         "general", "UseWebserver",         K::Integer, "1",      true,  "1",      kSame, false},
    // Read by the service only while UseWebserver is 0.
    {T::General_DocumentRoot,         "general", "DocumentRoot",         K::Text,    "{www}",  true,  "{www}",  kSame, false},
    {T::General_UseJWTExpiration,     "general", "UseJWTExpiration",     K::Boolean, "1",      true,  "1",      kSame, false},
    // The web module's token lifetime defaults to 1; the service start reads 60 for its own settings record.
    {T::General_JWTExpiresAfter,      "general", "JWTExpiresAfter",      K::Integer, "1",      true,  "60",     "1",   false},
    {T::General_JWTExpiresAfterUnit,  "general", "JWTExpiresAfterUnit",  K::Integer, "0",      true,  "0",      kSame, false},
    // The file log and status record default to off, the web module's framework log to on.
    {T::General_UseLogger,            "general", "UseLogger",            K::Integer, "0",      true,  "0",      "1",   false},
    // Days the service keeps its daily log files (the day's own included); older ones are deleted. 0: all are kept.
    // Set by hand.
    {T::General_LogfileDays,          "general", "LogfileDays",          K::Integer, kNotRead, false, "30",     kSame, false},
    {T::General_DisableFirewallCheck, "general", "DisableFirewallCheck", K::Boolean, "0",      true,  kNotRead, kSame, false},
    {T::General_FirewallAuto,         "general", "FirewallAuto",         K::Boolean, "1",      true,  kNotRead, kSame, false},
    {T::General_ShowWebHelp,          "general", "ShowWebHelp",          K::Boolean, "1",      true,  kNotRead, kSame, false},
    {T::General_checkIPinterval,      "general", "checkIPinterval",      K::Integer, kNotRead, false, "0",      kSame, false},
    {T::General_useauthorization,     "general", "useauthorization",     K::Boolean, kNotRead, false, "1",      kSame, false},
    {T::General_usecors,              "general", "usecors",              K::Boolean, kNotRead, false, "1",      kSame, false},
    {T::General_usecompression,       "general", "usecompression",       K::Boolean, kNotRead, false, "1",      kSame, false},
    {T::General_usehtmlstatus,        "general", "usehtmlstatus",        K::Boolean, kNotRead, false, "1",      kSame, false},
    // Secrets of the service alone, set by hand: the token signing secret (empty: the service keeps a random one
    // in a file of its own) and the administrative user's factory password (empty: no factory-password check).
    // The configuration program neither reads nor writes them, so saving there leaves them as they are.
    {T::General_jwtsecret,            "general", "jwtsecret",            K::Text,    kNotRead, false, "",       kSame, false},
    {T::General_adminfactorypassword, "general", "adminfactorypassword", K::Text,    kNotRead, false, "",       kSame, false},
    // Where the service writes: its token secret and report files (StateFolder), its log files (LogFolder). Empty:
    // beside the program, and its "logs" folder. The install sets them to folders of the service's own.
    {T::General_StateFolder,          "general", "StateFolder",          K::Text,    kNotRead, false, "",       kSame, false},
    {T::General_LogFolder,            "general", "LogFolder",            K::Text,    kNotRead, false, "",       kSame, false},

    // An empty IP ("Auto" in the dialog) binds every local address.
    {T::Connection_IP,                "Connection", "IP",              K::Text,    "",       true,  "",       kSame, false},
    {T::Connection_Port,              "Connection", "Port",            K::Integer, "9000",   true,  "9000",   kSame, false},
    {T::Connection_CORSORIGIN,        "Connection", "CORSORIGIN",      K::Text,    "*",      true,  "*",      kSame, false},
    {T::Connection_BindToLocalhost,   "Connection", "BindToLocalhost", K::Integer, kNotRead, false, "1",      kSame, false},
    {T::Connection_useport443,        "Connection", "useport443",      K::Integer, kNotRead, false, "0",      kSame, false},
    {T::Connection_useport80,         "Connection", "useport80",       K::Integer, kNotRead, false, "0",      kSame, false},
    // Megabytes all request bodies in memory may take together; 0: no bound. Set by hand.
    {T::Connection_RequestBodyMemoryMB, "Connection", "RequestBodyMemoryMB", K::Integer, kNotRead, false, "256", kSame, false},
    // Seconds a stop lets the requests under way finish and write their answers before it cuts them. Set by hand.
    {T::Connection_StopGraceSeconds,  "Connection", "StopGraceSeconds", K::Integer, kNotRead, false, "10",   kSame, false},
    // Exports (printed lists, spreadsheets, CSV) made at once; twice as many more wait. 0: half the cores, 1 to 4.
    // Set by hand.
    {T::Connection_ExportsAtOnce,     "Connection", "ExportsAtOnce",    K::Integer, kNotRead, false, "0",    kSame, false},
    // Seconds a connection may take to send the first line of a request (from its connect or its last answer on)
    // before it is closed; 0: the 30 s of the whole request. Set by hand.
    {T::Connection_RequestLineTimeoutSeconds, "Connection", "RequestLineTimeoutSeconds", K::Integer, kNotRead, false, "10", kSame, false},
    // Seconds the whole head of a request (its first line and header fields) may take from its first byte on, however
    // its bytes come; 0: no bound of its own. Set by hand.
    {T::Connection_RequestHeadTimeoutSeconds, "Connection", "RequestHeadTimeoutSeconds", K::Integer, kNotRead, false, "10", kSame, false},
    // Bytes per second a request body must come at, on average, after its first 10 s; a slower one is answered 408.
    // 0: no minimum. Set by hand.
    {T::Connection_MinBodyBytesPerSecond,     "Connection", "MinBodyBytesPerSecond",     K::Integer, kNotRead, false, "500", kSame, false},
    // Connections one client address may hold at once, of the 10,000 the service takes; 0: no cap. Set by hand.
    {T::Connection_MaxConnectionsPerAddress,  "Connection", "MaxConnectionsPerAddress",  K::Integer, kNotRead, false, "1000", kSame, false},
    // Addresses of the proxies and load balancers in front of the service, which that cap leaves out; separated by
    // CR/LF, ",", ";" or blanks as IP is. Set by hand.
    {T::Connection_ProxyAddresses,    "Connection", "ProxyAddresses",   K::Text,    kNotRead, false, "",     kSame, false},
    // Percent of the request workers one caller (a user by his token, else a client address) may hold at once, at
    // least one worker; 0: no share. Set by hand.
    {T::Connection_CallerShare,       "Connection", "CallerShare",      K::Integer, kNotRead, false, "25",   kSame, false},

    {T::Updatecheck_useupdatecheck,      "updatecheck", "useupdatecheck",      K::Boolean, "1", true, "1", kSame, false},
    {T::Updatecheck_updatecheckinterval, "updatecheck", "updatecheckinterval", K::Integer, "1", true, "1", kSame, false},
    {T::Updatecheck_updatecheckunit,     "updatecheck", "updatecheckunit",     K::Integer, "0", true, "0", kSame, false},

    {T::Proxy_ProxyActive,            "Proxy", "ProxyActive",   K::Boolean,   "0", true, kNotRead, kSame, false},
    {T::Proxy_ProxyServer,            "Proxy", "ProxyServer",   K::Text,      "",  true, kNotRead, kSame, false},
    {T::Proxy_ProxyPort,              "Proxy", "ProxyPort",     K::Integer,   "0", true, kNotRead, kSame, false},
    {T::Proxy_ProxyUsername,          "Proxy", "ProxyUsername", K::Text,      "",  true, kNotRead, kSame, false},
    {T::Proxy_ProxyPassword,          "Proxy", "ProxyPassword", K::Scrambled, "",  true, kNotRead, kSame, false},

    // File names without a folder are relative to the reading program's folder.
    {T::SSL_SSLActive,                "SSL", "SSLActive", K::Boolean,   "0", true, "0", kSame, false},
    {T::SSL_SCERT,                    "SSL", "SCERT",     K::Text,      "",  true, "",  kSame, false},
    {T::SSL_ROOTCERT,                 "SSL", "ROOTCERT",  K::Text,      "",  true, "",  kSame, false},
    {T::SSL_RSAKEY,                   "SSL", "RSAKEY",    K::Text,      "",  true, "",  kSame, false},
    {T::SSL_PASSWORD,                 "SSL", "PASSWORD",  K::Scrambled, "",  true, "",  kSame, false},

    // "MSSQL", "MySQL" or "MSAcc"; empty means no database configured.
    {T::Database_DriverID,            "database", "DriverID",  K::Text,      "",     true, "",       kSame, false},
    {T::Database_Server,              "database", "Server",    K::Text,      "",     true, "",       kSame, false},
    {T::Database_Database,            "database", "Database",  K::Text,      "",     true, "ov",     kSame, false},
    {T::Database_Username,            "database", "Username",  K::Text,      "",     true, "",       kSame, false},
    {T::Database_Password,            "database", "Password",  K::Scrambled, "",     true, "",       kSame, false},
    // Text, MySQL only; kept in the file when another database kind is chosen.
    {T::Database_Port,                "database", "Port",      K::Text,      "3306", true, "3306",   kSame, false},
    {T::Database_OSAuthent,           "database", "OSAuthent", K::Boolean,   "0",    true, kNotRead, kSame, false},

    // A copy of the web-client values: the service's fallback when "serverconfig.json" is missing, and the API key
    // check at login.
    {T::Readonly_apiurl,              "readonly", "apiurl",     K::Text,    "",  true, "",       kSame, false},
    {T::Readonly_apikey,              "readonly", "apikey",     K::Text,    "",  true, "",       kSame, false},
    {T::Readonly_useapikey,           "readonly", "useapikey",  K::Boolean, "0", true, "0",      kSame, false},
    {T::Readonly_userelogin,          "readonly", "userelogin", K::Boolean, "0", true, kNotRead, kSame, false},

    // The account of the last installation; no password of it is ever stored.
    {T::ServiceLogin_Username,        "ServiceLogin", "Username", K::Text, "NT AUTHORITY\\LocalService", true, kNotRead, kSame, false},

    {T::ReportOptions_ReportHeader_Bookingarchive, "ReportOptions", "ReportHeader_Bookingarchive", K::Text, kNotRead, false, "Buchungsarchiv:", kSame, false},
    {T::ReportOptions_ReportHeader_Client,         "ReportOptions", "ReportHeader_Client",         K::Text, kNotRead, false, "Kunde:",          kSame, false},
    {T::ReportOptions_ReportHeader_Project,        "ReportOptions", "ReportHeader_Project",        K::Text, kNotRead, false, "Projekt:",        kSame, false},
    {T::ReportOptions_ReportHeader_Projectnumber,  "ReportOptions", "ReportHeader_Projectnumber",  K::Text, kNotRead, false, "Projektnummer:",  kSame, false},
    {T::ReportOptions_ReportHeader_Task,           "ReportOptions", "ReportHeader_Task",           K::Text, kNotRead, false, "Aufgabe:",        kSame, false},
    {T::ReportOptions_ReportHeader_Description,    "ReportOptions", "ReportHeader_Description",    K::Text, kNotRead, false, "Beschreibung:",   kSame, false},
    {T::ReportOptions_ReportHeader_User,           "ReportOptions", "ReportHeader_User",           K::Text, kNotRead, false, "Mitarbeiter:",    kSame, false},
    {T::ReportOptions_ReportHeader_Workgroup,      "ReportOptions", "ReportHeader_Workgroup",      K::Text, kNotRead, false, "Arbeitsgruppe:",  kSame, false},
    {T::ReportOptions_ReportHeader_DateRange,      "ReportOptions", "ReportHeader_DateRange",      K::Text, kNotRead, false, "Zeitraum:",       kSame, false},
    {T::ReportOptions_ReportHeader_Filter,         "ReportOptions", "ReportHeader_Filter",         K::Text, kNotRead, false, "Auswahl:",        kSame, false},
    // Printed only when set or asked for by the report.
    {T::ReportOptions_ReportHeader_Signature,      "ReportOptions", "ReportHeader_Signature",      K::Text, kNotRead, false, "Unterschrift:",   kSame, false},
    {T::ReportOptions_ReportHeader_Signature_Text, "ReportOptions", "ReportHeader_Signature_Text", K::Text, kNotRead, false, "________________________________", kSame, false},

    // Read once at service start; each defaults to the platform's current format (the caller passes it).
    {T::Currency_CurrencyString,    "Currency", "CurrencyString",    K::Text,    kNotRead, false, "", kSame, true},
    {T::Currency_CurrencyFormat,    "Currency", "CurrencyFormat",    K::Integer, kNotRead, false, "", kSame, true},
    {T::Currency_NegCurrFormat,     "Currency", "NegCurrFormat",     K::Integer, kNotRead, false, "", kSame, true},
    {T::Currency_CurrencyDecimals,  "Currency", "CurrencyDecimals",  K::Integer, kNotRead, false, "", kSame, true},
    {T::Currency_ThousandSeparator, "Currency", "ThousandSeparator", K::Text,    kNotRead, false, "", kSame, true},
    {T::Currency_DecimalSeparator,  "Currency", "DecimalSeparator",  K::Text,    kNotRead, false, "", kSame, true},
}};
// clang-format on

constexpr bool IdsMatchPositions() {
  for (std::size_t i = 0; i < kDefs.size(); ++i)
    if (static_cast<std::size_t>(kDefs[i].Id) != i) return false;
  return true;
}
static_assert(IdsMatchPositions(), "the settings table must list every TOVSetting in declaration order");

std::string ExpandDefault(const char* value, std::string_view programFolder) {
  std::string text = value;
  if (text == "{www}") return AddBackslash(programFolder) + "www";
  return text;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return !in.bad();
}

// The text of a JSON value as the readers of "serverconfig.json" take it.
std::string JsonValueText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::span<const TOVSettingDef> OVServiceSettingDefs() { return kDefs; }

const TOVSettingDef& OVSettingDef(TOVSetting id) { return kDefs.at(static_cast<std::size_t>(id)); }

std::optional<std::string> OVSettingDefault(TOVSetting id, TOVSettingsReader reader, std::string_view programFolder) {
  const TOVSettingDef& def = OVSettingDef(id);
  const char* value = def.ServiceDefault;
  if (reader == TOVSettingsReader::Config)
    value = def.ConfigDefault;
  else if (reader == TOVSettingsReader::WebModule && def.WebModuleDefault)
    value = def.WebModuleDefault;
  if (!value) return std::nullopt;
  return ExpandDefault(value, programFolder);
}

std::string GetServiceIniFileName() { return ModuleFolder() + std::string(kServiceIniName); }

std::string ServiceNameError(std::string_view name) {
  bool valid = !name.empty() && name.size() <= 64 && name.front() != '.';
  for (char c : name)
    valid = valid && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '.' || c == '-');
  if (valid) return {};
  return WithArgs(kServiceSettingsTexts(
                      "Ungültiger Dienstname \"%1\": erlaubt sind 1 bis 64 Zeichen aus A-Z, a-z, 0-9, \"_\", \".\" "
                      "und \"-\", nicht mit \".\" am Anfang."),
                  {std::string(name)});
}

TOVServiceSettings::TOVServiceSettings(TOVSettingsReader reader, std::string programFolder)
    : reader_(reader), programFolder_(programFolder.empty() ? ModuleFolder() : AddBackslash(programFolder)) {}

bool TOVServiceSettings::Load(const std::string& iniPath) {
  // The desktop program run as root acts on these settings (the account it installs the service under, the
  // files it hands over): one that another user may write is refused, as if it were missing.
  if (reader_ == TOVSettingsReader::Config && !AcceptSettingsFileAsRoot(iniPath)) {
    ini_.Clear();
    return false;
  }
  try {
    return ini_.LoadFromFile(iniPath);
  } catch (const EIniFileError&) {
    ini_.Clear();
    return false;
  }
}

bool TOVServiceSettings::LoadServiceFile(const std::string& iniPath) {
  try {
    if (ini_.LoadFromFile(iniPath)) return true;
    const std::string lower = LowerCaseFileNamePart(iniPath);
    return lower != iniPath && ini_.LoadFromFile(lower);
  } catch (const EIniFileError&) {
    ini_.Clear();
    return false;
  }
}

void TOVServiceSettings::Save(const std::string& iniPath) const {
  std::error_code ec;
  fs::path folder = fs::path(iniPath).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  ini_.SaveToFile(iniPath);
}

std::string TOVServiceSettings::DefaultFor(TOVSetting id, TOVSettingsReader reader) const {
  return OVSettingDefault(id, reader, programFolder_).value_or(std::string());
}

std::string TOVServiceSettings::Text(TOVSetting id) const { return Text(id, reader_); }

std::string TOVServiceSettings::Text(TOVSetting id, TOVSettingsReader reader) const {
  const TOVSettingDef& def = OVSettingDef(id);
  if (!ini_.ValueExists(def.Section, def.Key)) return DefaultFor(id, reader);
  std::string stored = ini_.ReadString(def.Section, def.Key, "");
  return def.Type == TOVSettingType::Scrambled ? DecryptString(stored) : stored;
}

std::string TOVServiceSettings::TextOr(TOVSetting id, std::string_view fallback) const {
  const TOVSettingDef& def = OVSettingDef(id);
  return ini_.ValueExists(def.Section, def.Key) ? Text(id) : std::string(fallback);
}

int TOVServiceSettings::Integer(TOVSetting id) const { return Integer(id, reader_); }

int TOVServiceSettings::Integer(TOVSetting id, TOVSettingsReader reader) const {
  const TOVSettingDef& def = OVSettingDef(id);
  int fallback = StrToIntDef(DefaultFor(id, reader), 0);
  if (!ini_.ValueExists(def.Section, def.Key)) return fallback;
  return StrToIntDef(ini_.ReadString(def.Section, def.Key, ""), fallback);
}

bool TOVServiceSettings::Boolean(TOVSetting id) const { return Integer(id, reader_) != 0; }

bool TOVServiceSettings::Boolean(TOVSetting id, TOVSettingsReader reader) const { return Integer(id, reader) != 0; }

void TOVServiceSettings::SetText(TOVSetting id, std::string_view value) {
  const TOVSettingDef& def = OVSettingDef(id);
  ini_.WriteString(def.Section, def.Key,
                   def.Type == TOVSettingType::Scrambled ? EncryptString(value) : std::string(value));
}

void TOVServiceSettings::SetInteger(TOVSetting id, int value) {
  const TOVSettingDef& def = OVSettingDef(id);
  ini_.WriteString(def.Section, def.Key, std::to_string(value));
}

void TOVServiceSettings::SetBoolean(TOVSetting id, bool value) {
  const TOVSettingDef& def = OVSettingDef(id);
  ini_.WriteString(def.Section, def.Key, value ? "1" : "0");
}

void TOVServiceSettings::Remove(TOVSetting id) {
  const TOVSettingDef& def = OVSettingDef(id);
  ini_.DeleteKey(def.Section, def.Key);
}

std::string TOVServiceSettings::DocumentRoot() const {
  if (Integer(TOVSetting::General_UseWebserver) == 1) return DefaultFor(TOVSetting::General_DocumentRoot, reader_);
  return Text(TOVSetting::General_DocumentRoot);
}

std::string TOVServiceSettings::CorsOrigin() const {
  std::string origin = Text(TOVSetting::Connection_CORSORIGIN);
  return origin.empty() ? "*" : origin;
}

int TOVServiceSettings::JWTExpiresAfterUnit() const {
  int unit = Integer(TOVSetting::General_JWTExpiresAfterUnit);
  return unit < 0 ? 0 : unit;
}

bool TOVServiceSettings::SSLActive() const { return Integer(TOVSetting::SSL_SSLActive) == 1; }

bool TOVServiceSettings::UseApiKey() const { return Integer(TOVSetting::Readonly_useapikey) == 1; }

std::string TOVServiceSettings::ServiceDriverID() const {
  std::string driver = AnsiUpperCase(Trim(Text(TOVSetting::Database_DriverID)));
  return driver == "MSSQL" || driver == "MYSQL" ? driver : std::string();
}

// ---- serverconfig.json ----

std::string GetServerConfigFileName(std::string_view documentRoot) {
  return AddBackslash(documentRoot) + "assets/serverconfig.json";
}

std::string GetDocumentRoot(const std::string& iniFileName, bool integrated) {
  std::string www = ModuleFolder() + "www";
  if (integrated) return www;
  return ReadIniFileValue(iniFileName, "General", "DocumentRoot", TVariant(www)).AsString();
}

namespace {

TOVServerConfigState ParseServerConfig(std::string_view documentRoot, nlohmann::ordered_json& object) {
  std::string assets = AddBackslash(documentRoot) + "assets";
  std::error_code ec;
  std::string path = GetServerConfigFileName(documentRoot);
  std::string bytes;
  if (!fs::is_directory(assets, ec) || !fs::is_regular_file(path, ec) || !ReadWholeFile(path, bytes))
    return TOVServerConfigState::Missing;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // tolerate a mark written by other editors
  if (platform::parseJson(bytes, object) != platform::JsonParseResult::Parsed || !object.is_object())
    return TOVServerConfigState::Malformed;
  return TOVServerConfigState::Read;
}

}  // namespace

std::string ReadServerConfigValue(std::string_view documentRoot, std::string_view key, std::string_view fallback) {
  nlohmann::ordered_json object;
  if (ParseServerConfig(documentRoot, object) != TOVServerConfigState::Read) return std::string(fallback);
  auto member = object.find(std::string(key));
  if (member == object.end()) return std::string(fallback);
  std::string text = JsonValueText(*member);
  return text.empty() ? std::string(fallback) : text;
}

std::string ReadServerConfigApiUrl(std::string_view documentRoot, std::string_view fallback) {
  return ReadServerConfigValue(documentRoot, "apiurl", fallback);
}

TOVServerConfigState ReadServerConfig(std::string_view documentRoot, TOVServerConfig& config) {
  nlohmann::ordered_json object;
  return ReadServerConfig(documentRoot, config, object);
}

TOVServerConfigState ReadServerConfig(std::string_view documentRoot, TOVServerConfig& config,
                                      nlohmann::ordered_json& object) {
  config = TOVServerConfig{};
  TOVServerConfigState state = ParseServerConfig(documentRoot, object);
  if (state != TOVServerConfigState::Read) {
    object = nlohmann::ordered_json();
    return state;
  }
  auto text = [&object](const char* key) {
    auto member = object.find(key);
    return member == object.end() ? std::string() : JsonValueText(*member);
  };
  config.ApiUrl = text("apiurl");
  config.ApiKey = text("apikey");
  config.UseApiKey = text("useapikey") == "1";
  config.UseRelogin = text("userelogin") == "1";
  return state;
}

std::string ServerConfigJson(const TOVServerConfig& config) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (!config.ApiUrl.empty()) object["apiurl"] = config.ApiUrl;
  if (!config.ApiKey.empty()) object["apikey"] = config.ApiKey;
  object["useapikey"] = config.UseApiKey ? "1" : "0";
  object["userelogin"] = config.UseRelogin ? "1" : "0";
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void WriteServerConfig(std::string_view documentRoot, const TOVServerConfig& config) {
  std::string assets = AddBackslash(documentRoot) + "assets";
  std::error_code ec;
  if (!fs::is_directory(assets, ec))
    throw EServerConfigError(
        WithArgs(kServiceSettingsTexts("Das Webserververzeichnis \"%1\" konnte nicht gefunden werden."), {assets}));
  std::string path = GetServerConfigFileName(documentRoot);
  std::string text = ServerConfigJson(config);
  std::string temp = assets + "/.serverconfig.json.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  auto failed = [&path](int error) {
    return EServerConfigError(
        WithArgs(kServiceSettingsTexts("\"%1\" konnte nicht geschrieben werden: %2"), {path, SystemErrorText(error)}));
  };
  if (fd < 0) throw failed(errno);
  // The web server serves this file to every browser: it is public, readable by all.
  bool ok = ::fchmod(fd, 0644) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    throw failed(error);
  }
}
