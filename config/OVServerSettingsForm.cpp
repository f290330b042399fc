/*
 * Moves the server settings between the settings file and the TOVServerSettingsForm the dialog
 * edits, checks a form before it is saved, and builds and tests database connections from it.
 * Loading reads the settings file and then lets the web client's serverconfig.json override the
 * API values. Saving writes the settings file first and serverconfig.json second. For the
 * connection test, the Get*Params functions write "Name=Value" lines, DefinitionFromParams turns
 * them into a ConnectionDefinition, ResolveSqlServerInstance maps "HOST\INSTANCE" to a port, and
 * TestDatabaseConnection connects and judges the patch level. Database kinds are compared by
 * DriverID in lower-case ASCII throughout.
 */
#include "config/OVServerSettingsForm.h"

#include "common/vxScrambler.h"
#include "common/vxTranslate.h"
#include "platform/db/Connection.h"
#include "platform/os/SqlServerDiscovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include "platform/base/Text.h"

using S = TOVSetting;

// The dialog "Konfiguration" shows the results of its connection tests.
constexpr TTextContext kSettingsTexts{"TfrmConfigCloudServer"};

namespace {

// "Verbindung fehlgeschlagen: " and the reason.
std::string Failed(const std::string& reason) {
  return WithArgs(kSettingsTexts("Verbindung fehlgeschlagen: %1"), {reason});
}

// Counts bytes below 0x20 (tab, CR and LF included) and DEL. The cast to unsigned char keeps the
// bytes of UTF-8 letters, which are 0x80 and above, from being counted.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Replaces every occurrence of `secret` in `text` (drivers may echo parts of what they were given).
std::string WithoutSecret(std::string text, const std::string& secret) {
  // An empty secret would match at every position, and the loop would never end.
  if (secret.empty()) return text;
  // The search resumes just past the inserted "***", so it cannot match again inside it. For
  // "pw=abcabc" with secret "abc", the first match at 3 gives "pw=***abc", the search from 6 finds
  // the second, and the result is "pw=******".
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

}  // namespace

// Reads every key through TOVServiceSettings. The MS Access and SQLite fields are filled from the
// shared Database keys, depending on which kind DriverID names.
TOVServerSettingsForm LoadServerSettingsForm(const std::string& iniPath, const std::string& programFolder) {
  TOVServiceSettings s(TOVSettingsReader::Config, programFolder);
  s.Load(iniPath);
  TOVServerSettingsForm f;
  f.IP = s.Text(S::Connection_IP);
  f.Port = s.Integer(S::Connection_Port);
  f.DisableFirewallCheck = s.Boolean(S::General_DisableFirewallCheck);
  // Only the value 1 means the integrated web server; any other stored number means the external
  // one.
  f.IntegratedWebserver = s.Integer(S::General_UseWebserver) == 1;
  f.DocumentRoot = s.DocumentRoot();
  f.ApiUrl = s.Text(S::Readonly_apiurl);
  f.CorsOrigin = s.CorsOrigin();
  f.UseLogger = s.Integer(S::General_UseLogger) == 1;
  f.ProxyActive = s.Boolean(S::Proxy_ProxyActive);
  f.ProxyServer = s.Text(S::Proxy_ProxyServer);
  f.ProxyPort = s.Integer(S::Proxy_ProxyPort);
  f.ProxyUsername = s.Text(S::Proxy_ProxyUsername);
  f.ProxyPassword = s.Text(S::Proxy_ProxyPassword);
  f.DriverID = s.Text(S::Database_DriverID);
  f.DbServer = s.Text(S::Database_Server);
  f.DbDatabase = s.Text(S::Database_Database);
  f.DbUsername = s.Text(S::Database_Username);
  f.DbPassword = s.Text(S::Database_Password);
  f.DbPort = s.Text(S::Database_Port);
  f.DbOSAuthent = s.Boolean(S::Database_OSAuthent);
  // An empty stored user name leaves the form's default "admin" in AccessUsername.
  if (platform::lowerAscii(f.DriverID) == platform::lowerAscii(kDriverMSAccess)) {
    f.AccessFile = f.DbDatabase;
    if (!f.DbUsername.empty()) f.AccessUsername = f.DbUsername;
    f.AccessPassword = f.DbPassword;
  }
  if (platform::lowerAscii(f.DriverID) == platform::lowerAscii(kDriverSQLite)) f.SQLiteFile = f.DbDatabase;
  f.SSLActive = s.SSLActive();
  f.SCERT = s.Text(S::SSL_SCERT);
  f.ROOTCERT = s.Text(S::SSL_ROOTCERT);
  f.RSAKEY = s.Text(S::SSL_RSAKEY);
  f.SSLPassword = s.Text(S::SSL_PASSWORD);
  f.UseRelogin = s.Boolean(S::Readonly_userelogin);
  f.UseJWTExpiration = s.Boolean(S::General_UseJWTExpiration);
  f.JWTExpiresAfter = s.Integer(S::General_JWTExpiresAfter);
  f.JWTExpiresAfterUnit = s.JWTExpiresAfterUnit();
  f.UseApiKey = s.UseApiKey();
  f.ApiKey = s.Text(S::Readonly_apikey);
  // The web client's own file is what the browser gets: an edit made there is shown, not overwritten by the copy
  // in the settings file (which still stands in where the file is missing or unreadable).
  TOVServerConfig web;
  // Any state other than Read keeps the settings file's values. ApiUrl is replaced only by a
  // non-empty value, while the other three fields are replaced whatever they hold.
  if (ReadServerConfig(f.DocumentRoot, web) == TOVServerConfigState::Read) {
    if (!web.ApiUrl.empty()) f.ApiUrl = web.ApiUrl;
    f.ApiKey = web.ApiKey;
    f.UseApiKey = web.UseApiKey;
    f.UseRelogin = web.UseRelogin;
  }
  f.UseUpdateCheck = s.Boolean(S::Updatecheck_useupdatecheck);
  f.UpdateCheckInterval = s.Integer(S::Updatecheck_updatecheckinterval);
  // A stored unit outside 0..2 is moved to the nearer end: 5 becomes 2 and -1 becomes 0.
  // JWTExpiresAfterUnit is not clamped here; CheckServerSettingsForm rejects it instead.
  f.UpdateCheckUnit = std::clamp(s.Integer(S::Updatecheck_updatecheckunit), 0, 2);
  return f;
}

// Only SQLite, MS SQL Server and MySQL can count as configured. SQLite needs SQLiteFile, and the
// other two need DbDatabase. MS Access and unknown drivers always give false.
bool IsDatabaseConfigured(const TOVServerSettingsForm& form) {
  const std::string driver = platform::lowerAscii(form.DriverID);
  if (driver == platform::lowerAscii(kDriverSQLite)) return !form.SQLiteFile.empty();
  if (driver != platform::lowerAscii(kDriverMSSQL) && driver != platform::lowerAscii(kDriverMySQL)) return false;
  return !form.DbDatabase.empty();
}

// Returns the first problem found, or a default TOVConfigProblem whose empty Message means the
// save may go ahead.
TOVConfigProblem CheckServerSettingsForm(const TOVServerSettingsForm& form) {
  using P = TOVConfigPage;
  if (form.ApiUrl.empty()) return {P::General, "edAPIUrl", "API-URL fehlt", "Bitte geben Sie die URL der API an."};
  if (!IsDatabaseConfigured(form))
    return {P::Database, "rbMSSQL", "Datenbankverbindung fehlt",
            "Sie müssen noch eine Datenbankverbindung konfigurieren.", true};
  // Every text goes into one line of the settings file or a command: no line breaks or other control characters.
  // The connection's fields are those of the chosen kind's card.
  const bool mssql = platform::lowerAscii(form.DriverID) == platform::lowerAscii(kDriverMSSQL);
  // Pairs the page and object name to focus with a pointer into `form`. The pointers are valid
  // only during this call.
  struct Text {
    P page;
    const char* field;
    const std::string* value;
  };
  // Any kind other than MS SQL Server, SQLite included, reports the MySQL field names. DbPort is
  // always reported on edPortMySQL.
  const Text texts[] = {
      {P::General, "cbIP", &form.IP},
      {P::General, "edDocumentRoot", &form.DocumentRoot},
      {P::General, "edAPIUrl", &form.ApiUrl},
      {P::General, "edCORSOrigin", &form.CorsOrigin},
      {P::General, "edProxyServer", &form.ProxyServer},
      {P::General, "edProxyUsername", &form.ProxyUsername},
      {P::General, "edProxyPassword", &form.ProxyPassword},
      {P::Database, mssql ? "cbServerMSSQL" : "edServerMySQL", &form.DbServer},
      {P::Database, mssql ? "cbDatabasenameMSSQL" : "cbDatabasenameMySQL", &form.DbDatabase},
      {P::Database, mssql ? "edUsernameMSSQL" : "edUsernameMySQL", &form.DbUsername},
      {P::Database, mssql ? "edPasswordMSSQL" : "edPasswordMySQL", &form.DbPassword},
      {P::Database, "edPortMySQL", &form.DbPort},
      {P::Database, "edSQLiteFile", &form.SQLiteFile},
      {P::Security, "edSCERT", &form.SCERT},
      {P::Security, "edROOTCERT", &form.ROOTCERT},
      {P::Security, "edRSAKEY", &form.RSAKEY},
      {P::Security, "edSSLPassword", &form.SSLPassword},
      {P::Security, "cbAPIKey", &form.ApiKey},
  };
  // The first offending field in array order wins, so fields on the General page are reported
  // before those on the Database page.
  for (const Text& t : texts)
    if (HasControlCharacter(*t.value))
      return {t.page, t.field, "Ungültige Eingabe", "Das Feld enthält unzulässige Steuerzeichen."};
  if (form.Port < 1 || form.Port > 65535)
    return {P::General, "edPort", "Ungültiger Port", "Der Port muss zwischen 1 und 65535 liegen."};
  // The proxy port is checked only while the proxy is active, so an inactive proxy may keep port
  // 0.
  if (form.ProxyActive && (form.ProxyPort < 1 || form.ProxyPort > 65535))
    return {P::General, "edProxyPort", "Ungültiger Port", "Der Port muss zwischen 1 und 65535 liegen."};
  // A bad update-check unit is also reported on the JWT unit field.
  if (form.JWTExpiresAfterUnit < 0 || form.JWTExpiresAfterUnit > 2 || form.UpdateCheckUnit < 0 ||
      form.UpdateCheckUnit > 2)
    return {P::Security, "cbJWTExpiresAfterUnit", "Ungültige Eingabe", "Unbekannte Zeiteinheit."};
  return {};
}

void PrepareForSave(TOVServerSettingsForm& form) {
  if (form.CorsOrigin.empty()) form.CorsOrigin = "*";
  if (!form.ApiUrl.empty()) form.ApiUrl = NormalizeApiUrl(form.ApiUrl, form.SSLActive, form.Port);
}

// Only names with no folder part get the prefix: "server.crt" becomes programFolder/server.crt,
// while "certs/server.crt" and absolute paths stay as they are.
void ShowCertificateFolders(TOVServerSettingsForm& form, const std::string& programFolder) {
  for (std::string* name : {&form.SCERT, &form.ROOTCERT, &form.RSAKEY})
    if (!name->empty() && !std::filesystem::path(*name).has_parent_path())
      *name = (std::filesystem::path(programFolder) / *name).string();
}

// Compares the whole file name including any extension, so "OvCloudServiceControl" matches but
// "ovcloudservicecontrol.exe" does not.
bool IsWebserviceProgram(const std::string& programFile) {
  return platform::lowerAscii(std::filesystem::path(programFile).filename().string()) == "ovcloudservicecontrol";
}

std::string SaveServerSettingsForm(const TOVServerSettingsForm& form, const std::string& iniPath,
                                   const std::string& programFolder) {
  // The existing file is loaded first, so keys the form does not hold keep their stored values
  // when the file is saved.
  TOVServiceSettings s(TOVSettingsReader::Config, programFolder);
  s.Load(iniPath);
  s.SetText(S::Connection_IP, form.IP);
  s.SetInteger(S::Connection_Port, form.Port);
  // Repeats PrepareForSave's rule, so "*" is also stored when the caller skipped that step.
  s.SetText(S::Connection_CORSORIGIN, form.CorsOrigin.empty() ? "*" : form.CorsOrigin);
  s.SetBoolean(S::General_DisableFirewallCheck, form.DisableFirewallCheck);
  s.SetInteger(S::General_UseWebserver, form.IntegratedWebserver ? 1 : 0);  // the value, not the list position
  s.SetText(S::General_DocumentRoot, form.DocumentRoot);
  s.SetBoolean(S::General_UseJWTExpiration, form.UseJWTExpiration);
  s.SetInteger(S::General_JWTExpiresAfter, form.JWTExpiresAfter);
  s.SetInteger(S::General_JWTExpiresAfterUnit, form.JWTExpiresAfterUnit);
  s.SetInteger(S::General_UseLogger, form.UseLogger ? 1 : 0);
  s.SetBoolean(S::Updatecheck_useupdatecheck, form.UseUpdateCheck);
  s.SetInteger(S::Updatecheck_updatecheckinterval, form.UpdateCheckInterval);
  s.SetInteger(S::Updatecheck_updatecheckunit, form.UpdateCheckUnit);
  s.SetBoolean(S::Proxy_ProxyActive, form.ProxyActive);
  s.SetText(S::Proxy_ProxyServer, form.ProxyServer);
  s.SetInteger(S::Proxy_ProxyPort, form.ProxyPort);
  s.SetText(S::Proxy_ProxyUsername, form.ProxyUsername);
  s.SetText(S::Proxy_ProxyPassword, form.ProxyPassword);
  s.SetBoolean(S::SSL_SSLActive, form.SSLActive);
  s.SetText(S::SSL_SCERT, form.SCERT);
  s.SetText(S::SSL_ROOTCERT, form.ROOTCERT);
  s.SetText(S::SSL_RSAKEY, form.RSAKEY);
  s.SetText(S::SSL_PASSWORD, form.SSLPassword);
  // Only the chosen kind's keys: what another kind stored stays in the file.
  const std::string driver = platform::lowerAscii(form.DriverID);
  s.SetText(S::Database_DriverID, form.DriverID);
  // A SQLite save writes only Database; Server, Username, Password and Port keep whatever another
  // kind stored.
  if (driver == platform::lowerAscii(kDriverSQLite)) {
    s.SetText(S::Database_Database, form.SQLiteFile);
  } else {
    // Every kind other than SQLite takes this branch and writes the Db* fields. Port is written
    // only for MySQL and OSAuthent only for MS SQL Server.
    s.SetText(S::Database_Server, form.DbServer);
    s.SetText(S::Database_Database, form.DbDatabase);
    s.SetText(S::Database_Username, form.DbUsername);
    s.SetText(S::Database_Password, form.DbPassword);
    if (driver == platform::lowerAscii(kDriverMySQL)) s.SetText(S::Database_Port, form.DbPort);
    if (driver == platform::lowerAscii(kDriverMSSQL)) s.SetBoolean(S::Database_OSAuthent, form.DbOSAuthent);
  }
  s.SetText(S::Readonly_apiurl, form.ApiUrl);
  s.SetText(S::Readonly_apikey, form.ApiKey);
  s.SetBoolean(S::Readonly_useapikey, form.UseApiKey);
  s.SetBoolean(S::Readonly_userelogin, form.UseRelogin);
  // If Save throws, the exception leaves this function before serverconfig.json is touched.
  s.Save(iniPath);

  TOVServerConfig config{form.ApiUrl, form.ApiKey, form.UseApiKey, form.UseRelogin};
  // With the integrated web server, the document root comes from the settings object after the new
  // value was set, not from the raw form text.
  const std::string root = form.IntegratedWebserver ? s.DocumentRoot() : form.DocumentRoot;
  try {
    // Only into the web application's own "assets" folder: a missing one is reported, never made here.
    WriteServerConfig(root, config);
  } catch (const std::exception& e) {
    // Here the settings file is already written; only the serverconfig.json failure comes back as
    // text.
    return e.what();
  }
  return {};
}

std::string NormalizeApiUrl(std::string_view text, bool tls, int dialogPort) {
  std::string rest(text);
  for (const char* scheme : {"http://", "https://"})
    for (std::size_t at = rest.find(scheme); at != std::string::npos; at = rest.find(scheme))
      rest.erase(at, std::string_view(scheme).size());
  // Text that was only a scheme gives an empty result.
  if (rest.empty()) return {};
  // The host ends at the port's ":" or at the path; a bracketed IPv6 address contains colons of its own.
  std::size_t hostEnd = rest[0] == '[' ? rest.find(']') : std::string::npos;
  hostEnd = hostEnd == std::string::npos ? rest.find_first_of(":/") : hostEnd + 1;
  const std::string host = rest.substr(0, hostEnd);
  std::string port;
  // A host running to the end of the text leaves hostEnd at npos, so no port is read.
  if (hostEnd != std::string::npos && hostEnd < rest.size() && rest[hostEnd] == ':') {
    port = rest.substr(hostEnd + 1);
    // The port text is cut at the next ":" or "/" but is not checked to be digits.
    port = port.substr(0, port.find_first_of(":/"));
  }
  if (port.empty()) port = std::to_string(dialogPort);
  return std::string(tls ? "https://" : "http://") + host + ":" + port + "/api";
}

namespace {

// The server as the database lists use it: "/" between server and instance becomes "\".
std::string ListServer(std::string server) {
  // For example, "db01/SQLEXPRESS" becomes "db01\SQLEXPRESS", the form ResolveSqlServerInstance
  // splits.
  std::replace(server.begin(), server.end(), '/', '\\');
  return server;
}

// The MySQL port as a number; 3306 when the field holds none.
int MySQLPort(const std::string& text) {
  char* end = nullptr;
  const long port = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number from 1 to 65535. "3307" gives 3307, while "", "3307x", "0" and
  // "70000" all give 3306.
  return (!text.empty() && end && *end == '\0' && port > 0 && port < 65536) ? static_cast<int>(port) : 3306;
}

// Appends one "name=value" line per call and returns itself, so calls chain. Values are not
// escaped, so a line break inside a value would start another parameter line.
struct TParams {
  std::string text;
  TParams& operator()(const char* name, const std::string& value) {
    text += std::string(name) + "=" + value + "\n";
    return *this;
  }
};

}  // namespace

std::string GetMSSQLParams(const TOVServerSettingsForm& form) {
  static const char* const kProtocolPrefix[] = {"", "TCP:", "NP:"};
  // A protocol outside 0..2 is treated as 0, the standard one, with no server prefix.
  // DefinitionFromParams later drops "TCP:" and refuses "NP:".
  const int protocol = form.MSSQLProtocol >= 0 && form.MSSQLProtocol <= 2 ? form.MSSQLProtocol : 0;
  TParams p;
  p("DriverID", kDriverMSSQL)("Server", kProtocolPrefix[protocol] + form.DbServer)("MetaDefCatalog", "master");
  p("Database", form.DbDatabase)("LoginTimeout", "5")("User_name", form.DbUsername)("Password", form.DbPassword);
  // OSAuthent is written as "No" whatever DbOSAuthent holds; only the database list honours that
  // switch.
  p("OSAuthent", "No");
  if (form.MSSQLEncrypt) p("Encrypt", "Yes");
  if (form.MSSQLMARS) p("MARS", "Yes");
  return p.text;
}

std::string GetMySQLParams(const TOVServerSettingsForm& form) {
  TParams p;
  p("DriverID", kDriverMySQL)("Server", form.DbServer)("Database", form.DbDatabase)("User_Name", form.DbUsername);
  // The port goes in as typed; only the database list passes it through MySQLPort.
  p("Password", form.DbPassword)("Port", form.DbPort);
  return p.text;
}

std::string GetMSAccessParams(const TOVServerSettingsForm& form) {
  TParams p;
  p("DriverID", kDriverMSAccess)("Database", form.AccessFile)("User_Name", form.AccessUsername);
  p("Password", form.AccessPassword);
  return p.text;
}

std::string GetSQLiteParams(const TOVServerSettingsForm& form, const std::string& programFolder) {
  std::filesystem::path file = form.SQLiteFile;
  // A relative name is joined to programFolder only when one is given; otherwise it stays relative
  // to the working directory.
  if (file.is_relative() && !programFolder.empty()) file = std::filesystem::path(programFolder) / file;
  TParams p;
  p("DriverID", kDriverSQLite)("Database", file.string());
  return p.text;
}

std::string GetMSSQLDatabaseListParams(const TOVServerSettingsForm& form) {
  TParams p;
  p("DriverID", kDriverMSSQL)("Server", ListServer(form.DbServer))("MetaDefCatalog", "master");
  p("MetaDefSchema", "dbo");
  // With OS authentication, no user name or password lines are written at all.
  if (form.DbOSAuthent)
    p("OSAuthent", "Yes");
  else
    p("User_name", form.DbUsername)("Password", form.DbPassword);
  return p.text;
}

std::string GetMySQLDatabaseListParams(const TOVServerSettingsForm& form) {
  TParams p;
  p("DriverID", kDriverMySQL)("Server", ListServer(form.DbServer))("User_name", form.DbUsername);
  p("Password", form.DbPassword)("Port", std::to_string(MySQLPort(form.DbPort)));
  return p.text;
}

// MS Access and unknown kinds give an empty list, which DatabaseDefinition treats as no kind
// chosen.
std::string GetConnectionParams(const TOVServerSettingsForm& form, const std::string& programFolder) {
  const std::string driver = platform::lowerAscii(form.DriverID);
  if (driver == platform::lowerAscii(kDriverSQLite)) return GetSQLiteParams(form, programFolder);
  if (driver == platform::lowerAscii(kDriverMSSQL)) return GetMSSQLParams(form);
  if (driver == platform::lowerAscii(kDriverMySQL)) return GetMySQLParams(form);
  return {};
}

platform::db::ConnectionDefinition DefinitionFromParams(const std::string& params) {
  platform::db::ConnectionDefinition d = platform::db::ConnectionDefinition::fromParameters("CONFIGTEST", params);
  const std::string driver = platform::lowerAscii(d.driver);
  // Only MySQL and MS SQL Server are renamed to the upper-case names the database layer uses;
  // SQLite and MS Access keep their driver text as parsed.
  d.driver = driver == platform::lowerAscii(kDriverMySQL)   ? "MYSQL"
             : driver == platform::lowerAscii(kDriverMSSQL) ? "MSSQL"
                                                            : d.driver;
  if (platform::startsWithNoCase(d.server, "NP:"))
    throw std::runtime_error(
        kSettingsTexts("Named Pipes sind auf diesem System nicht verfügbar; bitte TCP verwenden."));
  if (platform::startsWithNoCase(d.server, "TCP:")) d.server.erase(0, 4);
  // The MS SQL Server list parameters give no Database, so they connect to "master".
  if (d.database.empty()) d.database = d.option("MetaDefCatalog");
  if (d.driver == "MYSQL" && d.port == 0) d.port = 3306;
  // A missing LoginTimeout counts as 5, and text that is not a number gives 0 through atoi.
  const std::string timeout = d.option("LoginTimeout", "5");
  d.setNetworkTimeout(std::atoi(timeout.c_str()));
  d.poolSize = 1;
  return d;
}

// Only an MSSQL server containing "\" is handled. "db01\SQLEXPRESS" asks the browser on db01, UDP
// port 1434, within networkTimeout milliseconds. The first answer naming the instance (case
// ignored) with a positive TCP port sets the server to "db01" and the port to that number.
void ResolveSqlServerInstance(platform::db::ConnectionDefinition& definition) {
  const std::size_t slash = definition.server.find('\\');
  if (definition.driver != "MSSQL" || slash == std::string::npos) return;
  const std::string host = definition.server.substr(0, slash);
  const std::string instance = definition.server.substr(slash + 1);
  for (const platform::os::SqlServerInstance& found :
       platform::os::QuerySqlServerBrowser(host, 1434, std::chrono::milliseconds(definition.networkTimeout))) {
    if (!platform::equalsNoCase(found.instance, instance) || found.tcpPort <= 0) continue;
    definition.server = host;
    definition.port = found.tcpPort;
    return;
  }
  // Also reached when the instance answered only without a TCP port.
  throw std::runtime_error(
      WithArgs(kSettingsTexts("Die SQL-Server-Instanz \"%1\" auf \"%2\" hat sich nicht gemeldet (SQL Server "
                              "Browser, UDP-Port 1434)."),
               {instance, host}));
}

platform::db::ConnectionDefinition DatabaseDefinition(const TOVServerSettingsForm& form,
                                                      const std::string& programFolder) {
  // Works on a copy, so the caller's DbServer keeps its "/".
  TOVServerSettingsForm f = form;
  f.DbServer = ListServer(f.DbServer);
  const std::string params = GetConnectionParams(f, programFolder);
  if (params.empty())
    throw std::runtime_error(kSettingsTexts("Bitte wählen Sie zuerst aus, über welche Datenbank zugegriffen wird."));
  return DefinitionFromParams(params);
}

// Any kind other than MS SQL Server is listed as MySQL.
std::vector<std::string> ListDatabases(const TOVServerSettingsForm& form) {
  const bool mssql = platform::lowerAscii(form.DriverID) == platform::lowerAscii(kDriverMSSQL);
  platform::db::ConnectionDefinition d =
      DefinitionFromParams(mssql ? GetMSSQLDatabaseListParams(form) : GetMySQLDatabaseListParams(form));
  // MySQL connects to the server without choosing any database.
  if (!mssql) d.database.clear();
  ResolveSqlServerInstance(d);
  // Made outside the try block, so connection failures reach the caller.
  auto connection = platform::db::connect(d);
  std::vector<std::string> names;
  try {
    platform::db::Query q = connection->open(mssql ? "select name from sys.databases" : "show databases");
    const std::vector<std::string> skipped =
        mssql ? std::vector<std::string>{"model", "tempdb", "msdb"} : std::vector<std::string>{"information_schema"};
    for (const auto& row : q.rows()) {
      if (row.empty()) continue;
      const std::string name = row[0].asText();
      // Names are compared in lower case, so "TempDB" is skipped too. "master" is not in the list
      // and stays.
      if (!name.empty() && std::find(skipped.begin(), skipped.end(), platform::lowerAscii(name)) == skipped.end())
        names.push_back(name);
    }
  } catch (const std::exception&) {
    // A failure while reading the names keeps what was read: the list is only a help for typing.
  }
  return names;
}

// Failures while building or resolving the definition, or a missing SQLite file, become a failed
// result with Patchlevel 0 and the password masked. Only then is the definition overload asked.
TOVConnectionTestResult TestDatabaseConnection(const TOVServerSettingsForm& form, const std::string& programFolder) {
  platform::db::ConnectionDefinition definition;
  try {
    definition = DatabaseDefinition(form, programFolder);
    ResolveSqlServerInstance(definition);
    // Opening a file that is not there would create an empty database: the test only looks.
    if (platform::lowerAscii(definition.driver) == platform::lowerAscii(kDriverSQLite) &&
        !std::filesystem::is_regular_file(definition.database))
      throw std::runtime_error(
          WithArgs(kSettingsTexts("Die Datenbankdatei \"%1\" wurde nicht gefunden."), {definition.database}));
  } catch (const std::exception& e) {
    return {false, 0, WithoutSecret(Failed(e.what()), form.DbPassword)};
  }
  return TestDatabaseConnection(definition);
}

TOVConnectionTestResult TestAccessConnection(const TOVServerSettingsForm& form) {
  TOVConnectionTestResult r;
  try {
    // Connects only; unlike the other kinds, no patch level is read.
    auto connection = platform::db::connect(DefinitionFromParams(GetMSAccessParams(form)));
    r.Ok = true;
    r.Message = kSettingsTexts("Verbindung hergestellt");
  } catch (const std::exception& e) {
    r.Message = WithoutSecret(Failed(e.what()), form.AccessPassword);
  }
  return r;
}

TOVConnectionTestResult TestDatabaseConnection(const platform::db::ConnectionDefinition& definition) {
  TOVConnectionTestResult r;
  try {
    auto connection = platform::db::connect(definition);
    platform::db::Query q = connection->open("select * from {id system}");
    // An empty table or a missing "patchlevel" column ends the test as failed, with Patchlevel 0.
    const platform::db::Value* level = q.eof() ? nullptr : q.find("patchlevel");
    if (!level) {
      r.Message = kSettingsTexts("Verbindung konnte nicht hergestellt werden.");
      return r;
    }
    r.Patchlevel = static_cast<int>(level->asInt());
    // For example, patch level 88 fails with the minimum named but is still returned in
    // Patchlevel, while 89 passes.
    if (r.Patchlevel >= kMinimumPatchlevel) {
      r.Ok = true;
      r.Message = WithArgs(kSettingsTexts("Verbindung hergestellt. Patchlevel %1"), {std::to_string(r.Patchlevel)});
    } else {
      r.Message = Failed(
          WithArgs(kSettingsTexts("Sie benötigen mindestens Patchlevel %1"), {std::to_string(kMinimumPatchlevel)}));
    }
  } catch (const std::exception& e) {
    // The driver's text may repeat the password, so it is replaced by "***" before it is shown.
    r.Message = WithoutSecret(Failed(e.what()), definition.password);
  }
  return r;
}
