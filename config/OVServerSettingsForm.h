// What the server configuration dialog edits, decides and saves, without Qt: the dialog only copies its fields into
// TOVServerSettingsForm and back, so the checks before saving, the files written and the database connection test
// are tested without a window.
#pragma once

#include "common/OVServiceSettings.h"
#include "platform/db/ConnectionDefinition.h"

#include <string>
#include <vector>

// The database kinds the dialog offers, with the DriverID each stores.
inline constexpr const char* kDriverMSSQL = "MSSQL";
inline constexpr const char* kDriverMySQL = "MySQL";
inline constexpr const char* kDriverMSAccess = "MSAcc";
// The embedded database: one file, named by Database (relative to the settings file's folder).
inline constexpr const char* kDriverSQLite = "SQLITE";

struct TOVServerSettingsForm {
  // "Allgemein"
  std::string IP;  // empty: every local address ("Auto")
  int Port = 9000;
  bool DisableFirewallCheck = false;
  bool IntegratedWebserver = true;  // stored as UseWebserver 1; the external server as 0
  std::string DocumentRoot;
  std::string ApiUrl;
  std::string CorsOrigin = "*";
  bool UseLogger = false;
  bool ProxyActive = false;
  std::string ProxyServer;
  int ProxyPort = 0;
  std::string ProxyUsername;
  std::string ProxyPassword;
  // "Datenbank"
  std::string DriverID;
  std::string DbServer;
  std::string DbDatabase;
  std::string DbUsername;
  std::string DbPassword;
  std::string DbPort = "3306";
  bool DbOSAuthent = false;
  // The embedded database's file (stored as Database while that kind is chosen).
  std::string SQLiteFile;
  // MS SQL Server only: the protocol of the test connection and the (hidden) extra options; none of them is saved.
  int MSSQLProtocol = 0;  // 0 "< Standard >", 1 "TCP", 2 "Named Pipes"
  bool MSSQLEncrypt = false;
  bool MSSQLMARS = false;
  // MS Access (a hidden choice: it can be tested, never saved)
  std::string AccessFile;
  std::string AccessUsername = "admin";
  std::string AccessPassword;
  // "Sicherheit"
  bool SSLActive = false;
  std::string SCERT, ROOTCERT, RSAKEY, SSLPassword;
  bool UseRelogin = false;
  bool UseJWTExpiration = true;
  int JWTExpiresAfter = 1;
  int JWTExpiresAfterUnit = 0;  // list index: 0 days, 1 hours, 2 minutes
  bool UseApiKey = false;
  std::string ApiKey;
  bool UseUpdateCheck = true;
  int UpdateCheckInterval = 1;
  int UpdateCheckUnit = 0;  // list index
};

// The dialog's pages, in their order.
enum class TOVConfigPage { General = 0, Database = 1, Security = 2 };

// Why a save was refused: the page and field to show and the message (empty when the save may go ahead).
struct TOVConfigProblem {
  TOVConfigPage Page = TOVConfigPage::General;
  std::string Field;  // object name of the field to focus
  std::string Title;
  std::string Message;
  bool Info = false;  // shown as information rather than as an error
  bool empty() const { return Message.empty(); }
};

// The form as the settings file holds it (the configuration program's defaults where keys are missing).
TOVServerSettingsForm LoadServerSettingsForm(const std::string& iniPath, const std::string& programFolder);

// DriverID and Database both given (DriverID compared without case; MS Access is not offered on this platform; the
// embedded database needs its file name).
bool IsDatabaseConfigured(const TOVServerSettingsForm& form);

// The first reason not to save, in the order the dialog checks: API URL, database, values that cannot go into the
// settings file (line breaks, control characters), port ranges.
TOVConfigProblem CheckServerSettingsForm(const TOVServerSettingsForm& form);

// An empty CORS origin is stored as "*"; the API URL is stored in the form NormalizeApiUrl gives it, so that its
// scheme follows the TLS switch even when the URL field was never left.
void PrepareForSave(TOVServerSettingsForm& form);

// Certificate and key file names without a folder, as the dialog shows them: with the program folder in front.
void ShowCertificateFolders(TOVServerSettingsForm& form, const std::string& programFolder);

// Web-service mode: the program runs under the file name "ovcloudservicecontrol" (any case, any folder).
bool IsWebserviceProgram(const std::string& programFile);

// Writes every key of the dialog into the settings file at once (temporary file and rename: a failure leaves the old
// file) and then "serverconfig.json" into the "assets" folder of the document root. Throws EIniFileError/
// EScramblerError when the settings file cannot be written (nothing changed; ESettingsFileRefused for a file the
// program run as root refuses); returns the message of a serverconfig.json failure, a missing "assets" folder too
// (the settings file is written then), else an empty text.
std::string SaveServerSettingsForm(const TOVServerSettingsForm& form, const std::string& iniPath,
                                   const std::string& programFolder);

// The API URL as the web client needs it: scheme by TLS, host, port (the dialog's port when none is typed) and
// "/api"; any other path is dropped. An IPv6 address in brackets stays whole. Empty stays empty.
std::string NormalizeApiUrl(std::string_view text, bool tls, int dialogPort);

// ---- database connection test ----

// Connection parameter lists, one "Name=Value" line each, in the order the database layer's log shows them.
// The connection test of each kind:
std::string GetMSSQLParams(const TOVServerSettingsForm& form);
std::string GetMySQLParams(const TOVServerSettingsForm& form);
std::string GetMSAccessParams(const TOVServerSettingsForm& form);
// The embedded database: its file with the settings file's folder in front when it is relative.
std::string GetSQLiteParams(const TOVServerSettingsForm& form, const std::string& programFolder);
// The lists that read the databases of a server (no database chosen yet; the MySQL port as a number).
std::string GetMSSQLDatabaseListParams(const TOVServerSettingsForm& form);
std::string GetMySQLDatabaseListParams(const TOVServerSettingsForm& form);
// The test list of the chosen kind: MS SQL Server, MySQL or the embedded database (its relative file name taken
// in `programFolder`); empty for any other kind.
std::string GetConnectionParams(const TOVServerSettingsForm& form, const std::string& programFolder = {});

// The connection a parameter list describes. "TCP:" before the server is dropped (the SQL Server client always
// uses TCP); "NP:" (Named Pipes, a Windows transport) throws std::runtime_error; "MetaDefCatalog" is the database
// when none is given.
platform::db::ConnectionDefinition DefinitionFromParams(const std::string& params);

// A SQL Server instance ("HOST\INSTANCE") found through the SQL Server Browser within the connection's time-out: the
// connection then goes to the host and the instance's port. The client library would ask the browser itself, but
// without a time limit of its own. Throws std::runtime_error naming the instance when the browser does not answer
// for it; other connections stay as they are.
void ResolveSqlServerInstance(platform::db::ConnectionDefinition& definition);

// The connection the connection test opens with the form's database settings (GetConnectionParams); throws
// std::runtime_error when no kind is chosen.
platform::db::ConnectionDefinition DatabaseDefinition(const TOVServerSettingsForm& form,
                                                      const std::string& programFolder = {});

// The databases on the form's server, to choose from: the server's own ones left out ("model", "tempdb", "msdb" for
// SQL Server, "information_schema" for MySQL). Throws what the connection throws when it cannot connect, and when a
// SQL Server instance does not answer (ResolveSqlServerInstance).
std::vector<std::string> ListDatabases(const TOVServerSettingsForm& form);

struct TOVConnectionTestResult {
  bool Ok = false;
  int Patchlevel = 0;
  std::string Message;  // what the dialog shows under the title "Datenbankverbindung"
};

// The lowest patch level of the database this service works with.
inline constexpr int kMinimumPatchlevel = 89;

// Connects, reads the table "system" and judges its patch level. Never throws; the driver's text is shown but never
// the password.
TOVConnectionTestResult TestDatabaseConnection(const platform::db::ConnectionDefinition& definition);
// The test of the form's chosen kind (DatabaseDefinition, a SQL Server instance resolved to its port first); a list
// the client cannot use or an instance that does not answer is a failed test too. The
// embedded database's file must exist (the test never creates one); a relative name lies in `programFolder`.
TOVConnectionTestResult TestDatabaseConnection(const TOVServerSettingsForm& form,
                                               const std::string& programFolder = {});
// The MS Access test: connects only ("Verbindung hergestellt" or "Verbindung fehlgeschlagen: " and the reason).
TOVConnectionTestResult TestAccessConnection(const TOVServerSettingsForm& form);
