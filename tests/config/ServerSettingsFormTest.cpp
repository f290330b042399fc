// The server configuration dialog's decisions without a window: the checks before saving, the exact files a save
// writes, and the database connection test against real SQLite files and the test MariaDB server.
#include "config/OVServerSettingsForm.h"

#include "common/vxIniFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a form that passes every check before saving, as the "complete" case proves; each case
// below starts from it and changes one thing, so any problem found comes from that change alone.
TOVServerSettingsForm Complete() {
  TOVServerSettingsForm f;
  f.ApiUrl = "http://host:9000/api";
  f.DriverID = "MySQL";
  f.DbServer = "db.local";
  f.DbDatabase = "ov";
  f.DbUsername = "ovuser";
  f.DbPassword = "geheim";
  return f;
}

// Walks the table and compares the title of the problem found; page and field are compared only
// when a problem is expected. When several fields are wrong, the case combining them shows which
// one is reported, so the checks run in a fixed order and the first failure wins.
TEST(ServerSettingsForm, ChecksBeforeSavingInOrder) {
  // The change is a plain function pointer, so each lambda in the table must capture nothing; it
  // edits the form in place.
  struct Case {
    const char* name;
    void (*change)(TOVServerSettingsForm&);
    TOVConfigPage page;
    const char* field;
    const char* title;  // empty: no problem
  };
  // Some cases mark edges: "MSAcc" counts as no database connection; a lower-case "mssql" driver
  // passes; the proxy port is checked only while the proxy is on; the certificate file's existence
  // is not checked; unit 3 is out of range; 0 and 65536 test both sides of the valid port range.
  const std::vector<Case> cases = {
      {"complete", [](TOVServerSettingsForm&) {}, TOVConfigPage::General, "", ""},
      {"no api url", [](TOVServerSettingsForm& f) { f.ApiUrl.clear(); }, TOVConfigPage::General, "edAPIUrl",
       "API-URL fehlt"},
      {"api url before database",
       [](TOVServerSettingsForm& f) {
         // With both the API URL and the driver missing, the API URL problem is expected, so that
         // check must stay ahead of the database check.
         f.ApiUrl.clear();
         f.DriverID.clear();
       },
       TOVConfigPage::General, "edAPIUrl", "API-URL fehlt"},
      {"no driver", [](TOVServerSettingsForm& f) { f.DriverID.clear(); }, TOVConfigPage::Database, "rbMSSQL",
       "Datenbankverbindung fehlt"},
      {"no database", [](TOVServerSettingsForm& f) { f.DbDatabase.clear(); }, TOVConfigPage::Database, "rbMSSQL",
       "Datenbankverbindung fehlt"},
      {"ms access", [](TOVServerSettingsForm& f) { f.DriverID = "MSAcc"; }, TOVConfigPage::Database, "rbMSSQL",
       "Datenbankverbindung fehlt"},
      {"driver in other case", [](TOVServerSettingsForm& f) { f.DriverID = "mssql"; }, TOVConfigPage::General, "", ""},
      {"line break in CORS", [](TOVServerSettingsForm& f) { f.CorsOrigin = "a\r\n[x]"; }, TOVConfigPage::General,
       "edCORSOrigin", "Ungültige Eingabe"},
      {"tab in db password", [](TOVServerSettingsForm& f) { f.DbPassword = "a\tb"; }, TOVConfigPage::Database,
       "edPasswordMySQL", "Ungültige Eingabe"},
      {"tab in SQL Server's password",
       [](TOVServerSettingsForm& f) {
         // With the MSSQL driver the same tab is reported on edPasswordMSSQL, not edPasswordMySQL,
         // so the field named depends on DriverID.
         f.DriverID = "MSSQL";
         f.DbPassword = "a\tb";
       },
       TOVConfigPage::Database, "edPasswordMSSQL", "Ungültige Eingabe"},
      {"line break in SQL Server's name",
       [](TOVServerSettingsForm& f) {
         // A server name ending in a line break is refused on the SQL Server field, cbServerMSSQL.
         f.DriverID = "MSSQL";
         f.DbServer = "SRV\n";
       },
       TOVConfigPage::Database, "cbServerMSSQL", "Ungültige Eingabe"},
      {"newline in cert path", [](TOVServerSettingsForm& f) { f.SCERT = "/a\n"; }, TOVConfigPage::Security, "edSCERT",
       "Ungültige Eingabe"},
      {"port 0", [](TOVServerSettingsForm& f) { f.Port = 0; }, TOVConfigPage::General, "edPort", "Ungültiger Port"},
      {"port 65536", [](TOVServerSettingsForm& f) { f.Port = 65536; }, TOVConfigPage::General, "edPort",
       "Ungültiger Port"},
      {"proxy port 0",
       [](TOVServerSettingsForm& f) {
         // Turning the proxy on is what makes port 0 an error; compare the case with the proxy
         // off, which passes.
         f.ProxyActive = true;
         f.ProxyPort = 0;
       },
       TOVConfigPage::General, "edProxyPort", "Ungültiger Port"},
      {"proxy port 65536",
       [](TOVServerSettingsForm& f) {
         f.ProxyActive = true;
         f.ProxyPort = 65536;
       },
       TOVConfigPage::General, "edProxyPort", "Ungültiger Port"},
      {"proxy port 0 while the proxy is off", [](TOVServerSettingsForm& f) { f.ProxyPort = 0; }, TOVConfigPage::General,
       "", ""},
      {"unit 3", [](TOVServerSettingsForm& f) { f.JWTExpiresAfterUnit = 3; }, TOVConfigPage::Security,
       "cbJWTExpiresAfterUnit", "Ungültige Eingabe"},
      {"missing cert file does not block", [](TOVServerSettingsForm& f) { f.SCERT = "/nowhere/cert.pem"; },
       TOVConfigPage::General, "", ""},
  };
  // SCOPED_TRACE adds the case name to every failure inside the loop, so a failed expectation
  // shows which row broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVServerSettingsForm f = Complete();
    c.change(f);
    const TOVConfigProblem p = CheckServerSettingsForm(f);
    EXPECT_EQ(p.Title, c.title);
    // An empty problem has no page or field worth comparing, so the loop moves on to the next
    // case.
    if (p.empty()) continue;
    EXPECT_EQ(p.Page, c.page);
    EXPECT_EQ(p.Field, c.field);
  }
  // The database problem also carries a full message and sets Info; it is checked once here
  // because the table holds titles only.
  TOVServerSettingsForm f = Complete();
  f.DriverID.clear();
  const TOVConfigProblem p = CheckServerSettingsForm(f);
  EXPECT_EQ(p.Message, "Sie müssen noch eine Datenbankverbindung konfigurieren.");
  EXPECT_TRUE(p.Info);
}

TEST(ServerSettingsForm, EmptyCorsOriginIsSavedAsStar) {
  TOVServerSettingsForm f = Complete();
  f.CorsOrigin.clear();
  // PrepareForSave rewrites an empty CORS origin to "*" in the form itself, before anything is
  // written.
  PrepareForSave(f);
  EXPECT_EQ(f.CorsOrigin, "*");
}

// NormalizeApiUrl takes the scheme from the TLS flag and ignores the typed one. It keeps a typed
// port, otherwise uses the port given, and always ends the path in "/api". It keeps IPv6 brackets
// and returns an empty string when no host is left.
TEST(ServerSettingsForm, NormalizesTheApiUrl) {
  struct Case {
    const char* text;
    bool tls;
    int port;
    const char* expected;
  };
  const Case cases[] = {
      {"https://h/api", false, 9000, "http://h:9000/api"},
      {"h:8443/api/x", true, 9000, "https://h:8443/api"},
      {"http://h:9000/api", false, 9000, "http://h:9000/api"},
      {"host", false, 9000, "http://host:9000/api"},
      {"host/foo", false, 9100, "http://host:9100/api"},
      {"[::1]:9443/api", true, 9000, "https://[::1]:9443/api"},
      {"[fe80::1]", false, 9000, "http://[fe80::1]:9000/api"},
      {"", false, 9000, ""},
      {"http://", false, 9000, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeApiUrl(c.text, c.tls, c.port), c.expected) << c.text;
}

// Each test gets its own temporary folder holding the settings file and, by default, the web
// client folder www/assets where the save writes serverconfig.json.
class ServerSettingsSave : public ::testing::Test {
 protected:
  // The assets folder is made up front because the save makes no folders; the missing-folder test
  // removes it on purpose.
  void SetUp() override { fs::create_directories(folder_.Dir() / "www" / "assets"); }
  std::string Ini() const { return (folder_.Dir() / "ovcloudservice.ini").string(); }
  std::string Json() const { return (folder_.Dir() / "www" / "assets" / "serverconfig.json").string(); }
  ovtest::TempFolder folder_;
};

TEST_F(ServerSettingsSave, WritesEveryKeyAndTheWebClientFile) {
  // The file is seeded with a key the form does not own and a whole foreign section; both must
  // survive the save.
  ovtest::WriteFile(Ini(), "[general]\nServicename=Zweiter\n[Foreign]\nKeep=1\n");
  TOVServerSettingsForm f = Complete();
  f.IP = "192.168.1.5";
  f.Port = 9100;
  f.CorsOrigin = "https://app.example";
  f.JWTExpiresAfter = 8;
  f.JWTExpiresAfterUnit = 1;
  f.UpdateCheckUnit = 2;
  f.UseApiKey = true;
  f.ApiKey = "K-1";
  f.UseRelogin = true;
  f.DbPort = "3307";
  // SaveServerSettingsForm returns an error text, empty on success; the web client file lands
  // under the folder given as the last argument.
  ASSERT_EQ(SaveServerSettingsForm(f, Ini(), folder_.Path()), "");

  TMemIniFile ini;
  ASSERT_TRUE(ini.LoadFromFile(Ini()));
  struct Key {
    const char* section;
    const char* key;
    const char* value;
  };
  // Keys the test never set still appear with the form's defaults, for example UseWebserver 1,
  // updatecheckinterval 1 and an empty ProxyServer; booleans are written as "1" or "0".
  const Key expected[] = {
      {"general", "Servicename", "Zweiter"},
      {"Foreign", "Keep", "1"},
      {"Connection", "IP", "192.168.1.5"},
      {"Connection", "Port", "9100"},
      {"Connection", "CORSORIGIN", "https://app.example"},
      {"general", "UseWebserver", "1"},
      {"general", "DisableFirewallCheck", "0"},
      {"general", "UseJWTExpiration", "1"},
      {"general", "JWTExpiresAfter", "8"},
      {"general", "JWTExpiresAfterUnit", "1"},
      {"general", "UseLogger", "0"},
      {"updatecheck", "useupdatecheck", "1"},
      {"updatecheck", "updatecheckinterval", "1"},
      {"updatecheck", "updatecheckunit", "2"},
      {"Proxy", "ProxyActive", "0"},
      {"Proxy", "ProxyServer", ""},
      {"Proxy", "ProxyPort", "0"},
      {"SSL", "SSLActive", "0"},
      {"SSL", "SCERT", ""},
      {"database", "DriverID", "MySQL"},
      {"database", "Server", "db.local"},
      {"database", "Database", "ov"},
      {"database", "Username", "ovuser"},
      {"database", "Port", "3307"},
      {"readonly", "apiurl", "http://host:9000/api"},
      {"readonly", "apikey", "K-1"},
      {"readonly", "useapikey", "1"},
      {"readonly", "userelogin", "1"},
  };
  // The "<missing>" default keeps an absent key apart from a key stored with an empty value, such
  // as ProxyServer.
  for (const Key& k : expected) {
    SCOPED_TRACE(std::string(k.section) + "/" + k.key);
    EXPECT_TRUE(ini.ValueExists(k.section, k.key));
    EXPECT_EQ(ini.ReadString(k.section, k.key, "<missing>"), k.value);
  }
  // The password is never stored in clear, and reads back as typed.
  EXPECT_NE(ini.ReadString("database", "Password", ""), "geheim");
  // A MySQL save writes no OSAuthent key; only SQL Server writes it, as the next test shows.
  EXPECT_FALSE(ini.ValueExists("database", "OSAuthent"));
  // Loading decodes the stored password back to the typed text.
  EXPECT_EQ(LoadServerSettingsForm(Ini(), folder_.Path()).DbPassword, "geheim");

  // The web client file holds just the four readonly values, all as JSON strings in this order,
  // with no spaces.
  EXPECT_EQ(ovtest::ReadFile(Json()),
            R"({"apiurl":"http://host:9000/api","apikey":"K-1","useapikey":"1","userelogin":"1"})");
}

// Saving one kind writes that kind's keys only; what another kind stored stays for when it is chosen again.
TEST_F(ServerSettingsSave, OtherKindsKeysStay) {
  // Each case saves one driver over the same MySQL-style file and lists the database keys expected
  // afterwards.
  struct Case {
    const char* driver;
    std::vector<std::pair<const char*, const char*>> expected;
  };
  // SQLITE writes only the driver and the file name as Database, so Server alt, Username altuser,
  // Port 3310 and OSAuthent 1 remain. MSSQL writes server, user and OSAuthent 0 but keeps Port
  // 3310. MySQL writes Port 3320 but keeps OSAuthent 1.
  const Case cases[] = {
      {"SQLITE",
       {{"DriverID", "SQLITE"},
        {"Database", "ov.sqlite"},
        {"Server", "alt"},
        {"Username", "altuser"},
        {"Port", "3310"},
        {"OSAuthent", "1"}}},
      {"MSSQL",
       {{"DriverID", "MSSQL"},
        {"Database", "zeit"},
        {"Server", "SRV"},
        {"Username", "sa"},
        {"Port", "3310"},
        {"OSAuthent", "0"}}},
      {"MySQL",
       {{"DriverID", "MySQL"},
        {"Database", "zeit"},
        {"Server", "SRV"},
        {"Username", "sa"},
        {"Port", "3320"},
        {"OSAuthent", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    // The file is rewritten for every case so no case sees keys left by the one before.
    ovtest::WriteFile(Ini(), "[database]\nDriverID=MySQL\nServer=alt\nUsername=altuser\nPort=3310\nOSAuthent=1\n");
    TOVServerSettingsForm f = Complete();
    f.DriverID = c.driver;
    f.SQLiteFile = "ov.sqlite";
    f.DbServer = "SRV";
    f.DbDatabase = "zeit";
    f.DbUsername = "sa";
    f.DbPort = "3320";
    ASSERT_EQ(SaveServerSettingsForm(f, Ini(), folder_.Path()), "");
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(Ini()));
    for (const auto& [key, value] : c.expected) EXPECT_EQ(ini.ReadString("database", key, "<missing>"), value) << key;
  }
}

// With the external web server, UseWebserver is stored as "0". The client file goes under
// DocumentRoot/assets instead of www/assets, and loading brings back both the flag and the path.
TEST_F(ServerSettingsSave, ExternalWebserverStoresTheValueNotTheListPosition) {
  TOVServerSettingsForm f = Complete();
  f.IntegratedWebserver = false;
  // The external assets folder has to exist already, since the save makes none.
  fs::create_directories(folder_.Dir() / "ext" / "assets");
  f.DocumentRoot = (folder_.Dir() / "ext").string();
  ASSERT_EQ(SaveServerSettingsForm(f, Ini(), folder_.Path()), "");
  TMemIniFile ini;
  ini.LoadFromFile(Ini());
  EXPECT_EQ(ini.ReadString("general", "UseWebserver", ""), "0");
  EXPECT_TRUE(fs::exists(folder_.Dir() / "ext" / "assets" / "serverconfig.json"));
  EXPECT_FALSE(fs::exists(Json()));
  const TOVServerSettingsForm back = LoadServerSettingsForm(Ini(), folder_.Path());
  EXPECT_FALSE(back.IntegratedWebserver);
  EXPECT_EQ(back.DocumentRoot, f.DocumentRoot);
}

// Without the web root, or with the root but without its "assets" folder: the settings are written, the missing
// "assets" folder is named with its full path, and no folder is made.
TEST_F(ServerSettingsSave, MissingAssetsFolderStillWritesTheSettings) {
  // First only the assets folder is removed, then the whole web root. Both times the error names
  // the full www/assets path, and the settings file, removed beforehand, must have been written
  // again.
  for (const char* removed : {"www/assets", "www"}) {
    SCOPED_TRACE(removed);
    fs::remove(Ini());
    fs::remove_all(folder_.Dir() / removed);
    const std::string error = SaveServerSettingsForm(Complete(), Ini(), folder_.Path());
    EXPECT_EQ(error, "Das Webserververzeichnis \"" + (folder_.Dir() / "www" / "assets").string() +
                         "\" konnte nicht gefunden werden.");
    EXPECT_TRUE(fs::exists(Ini()));
    EXPECT_FALSE(fs::exists(folder_.Dir() / "www" / "assets"));
  }
}

TEST_F(ServerSettingsSave, FailedWriteLeavesTheOldFile) {
  const std::string before = "[readonly]\napiurl=alt\n";
  ovtest::WriteFile(Ini(), before);
  TOVServerSettingsForm f = Complete();
  // A value with line breaks and a section header makes the save throw instead of returning an
  // error text.
  f.ProxyServer = "evil\n[general]\nUseWebserver=0";  // refused by the settings file: no half-written file
  EXPECT_ANY_THROW(SaveServerSettingsForm(f, Ini(), folder_.Path()));
  // The old file must be unchanged byte for byte, and no client file may appear.
  EXPECT_EQ(ovtest::ReadFile(Ini()), before);
  EXPECT_FALSE(fs::exists(Json()));
}

// ---- connection test ----

using ovdbtest::Backend;

// Runs every connection test once on SQLite and once on MariaDB.
class ConnectionTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // When no MariaDB server is available, SetUp returns before creating db_, which then stays
    // null.
    if (GetParam() == Backend::MariaDB && ovdbtest::SkipWithoutMariaDb()) return;
    db_ = std::make_unique<ovdbtest::TestDatabase>(GetParam());
  }
  // Creates the table read for the patch level; a negative level leaves it empty.
  void System(int patchlevel) {
    auto c = db_->connect();
    c->execute("create table {id system} (id integer, patchlevel integer)");
    if (patchlevel >= 0) c->execute("insert into {id system} values (1, :P)", {{"P", patchlevel}});
  }
  std::unique_ptr<ovdbtest::TestDatabase> db_;
};

// Level 88 fails with the required minimum of 89 named, and 89 is the first level accepted. The
// level read is reported even when the check fails.
TEST_P(ConnectionTest, JudgesThePatchLevel) {
  struct Case {
    int level;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {88, false, "Verbindung fehlgeschlagen: Sie benötigen mindestens Patchlevel 89"},
      {89, true, "Verbindung hergestellt. Patchlevel 89"},
      {120, true, "Verbindung hergestellt. Patchlevel 120"},
  };
  System(-1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    auto conn = db_->connect();
    // The table is emptied before each insert so exactly one row holds the level under test.
    conn->execute("delete from {id system}");
    conn->execute("insert into {id system} values (1, :P)", {{"P", c.level}});
    const TOVConnectionTestResult r = TestDatabaseConnection(db_->definition());
    EXPECT_EQ(r.Ok, c.ok);
    EXPECT_EQ(r.Patchlevel, c.level);
    EXPECT_EQ(r.Message, c.message);
  }
}

// An empty table gives a fixed message. A missing table gives the failure prefix followed by the
// database's own error, checked here as a prefix with rfind at position 0.
TEST_P(ConnectionTest, EmptyOrMissingTableIsNoConnection) {
  System(-1);
  EXPECT_EQ(TestDatabaseConnection(db_->definition()).Message, "Verbindung konnte nicht hergestellt werden.");
  db_->connect()->execute("drop table {id system}");
  const TOVConnectionTestResult r = TestDatabaseConnection(db_->definition());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message.rfind("Verbindung fehlgeschlagen: ", 0), 0u) << r.Message;
}

// The name generator turns each backend into a readable suffix for the test names.
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(ovdbtest::backendName(info.param)); });

// The form's MySQL settings against the test server: good and bad credentials.
TEST(ConnectionTestForm, MariaDbCredentials) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  ovdbtest::TestDatabase db(Backend::MariaDB);
  db.connect()->execute("create table {id system} (patchlevel integer)");
  // This table has only a patchlevel column; the connection test reads the level without an id.
  db.connect()->execute("insert into {id system} values (95)");
  TOVServerSettingsForm f;
  f.DriverID = "MySQL";
  f.DbServer = db.definition().server;
  f.DbPort = std::to_string(db.definition().port);
  f.DbDatabase = db.definition().database;
  f.DbUsername = db.definition().user;
  f.DbPassword = db.definition().password;
  // The lambda rebuilds the definition on each call, so the password changed later is used. It
  // also copies the Socket option, which the form has no field for.
  auto definition = [&] {
    platform::db::ConnectionDefinition d = DatabaseDefinition(f);
    if (!db.definition().option("Socket").empty()) d.options["Socket"] = db.definition().option("Socket");
    return d;
  };
  EXPECT_EQ(TestDatabaseConnection(definition()).Message, "Verbindung hergestellt. Patchlevel 95");

  f.DbPassword = "falsch-Passwort-4711";
  const TOVConnectionTestResult bad = TestDatabaseConnection(definition());
  EXPECT_FALSE(bad.Ok);
  EXPECT_EQ(bad.Message.rfind("Verbindung fehlgeschlagen: ", 0), 0u) << bad.Message;
  EXPECT_EQ(bad.Message.find("falsch-Passwort-4711"), std::string::npos);
}

// ListDatabases includes the test database and leaves out information_schema. With a wrong
// password it throws, unlike the connection test, which returns a result.
TEST(ConnectionTestForm, DatabaseListLeavesOutTheServersOwn) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  ovdbtest::TestDatabase db(Backend::MariaDB);
  TOVServerSettingsForm f;
  f.DriverID = "MySQL";
  f.DbServer = db.definition().server;
  f.DbPort = std::to_string(db.definition().port);
  f.DbUsername = db.definition().user;
  f.DbPassword = db.definition().password;
  const std::vector<std::string> names = ListDatabases(f);
  EXPECT_NE(std::find(names.begin(), names.end(), db.definition().database), names.end());
  for (const std::string& n : names) EXPECT_NE(n, "information_schema");
  f.DbPassword = "falsch-Passwort-4711";
  EXPECT_ANY_THROW(ListDatabases(f));
}

// The driver name is upper-cased, and port text that is not a number gives 3306. For MSSQL the
// slash in the server becomes a backslash and the port is 0 even though "3310" is still in the
// form.
TEST(ConnectionTestForm, DefinitionFromTheForm) {
  TOVServerSettingsForm f;
  f.DriverID = "mysql";
  f.DbServer = "host";
  f.DbPort = "abc";
  EXPECT_EQ(DatabaseDefinition(f).driver, "MYSQL");
  EXPECT_EQ(DatabaseDefinition(f).port, 3306);
  f.DbPort = "3310";
  EXPECT_EQ(DatabaseDefinition(f).port, 3310);
  f.DriverID = "MSSQL";
  f.DbServer = "srv/SQLEXPRESS";
  EXPECT_EQ(DatabaseDefinition(f).driver, "MSSQL");
  EXPECT_EQ(DatabaseDefinition(f).server, "srv\\SQLEXPRESS");
  EXPECT_EQ(DatabaseDefinition(f).port, 0);
}

}  // namespace

namespace {

// The password holds ";" and "=" so the tests show it is written into the parameter lists
// unchanged.
TOVServerSettingsForm SqlServerForm() {
  TOVServerSettingsForm f;
  f.DriverID = "MSSQL";
  f.DbServer = "srv/SQLEXPRESS";
  f.DbDatabase = "zeit";
  f.DbUsername = "sa";
  f.DbPassword = "g;h=eim";
  return f;
}

// Protocol 1 prefixes the server with "TCP:" and 2 with "NP:"; 0 and the unknown 7 add nothing.
// The server keeps its slash here, and Encrypt and MARS lines follow in that order.
TEST(ConnectionParams, SqlServerTestListByProtocolAndOptions) {
  struct Row {
    int protocol;
    bool encrypt, mars;
    const char* server;
    const char* tail;
  } rows[] = {
      {0, false, false, "srv/SQLEXPRESS", ""},          {1, false, false, "TCP:srv/SQLEXPRESS", ""},
      {2, false, false, "NP:srv/SQLEXPRESS", ""},       {1, true, false, "TCP:srv/SQLEXPRESS", "Encrypt=Yes\n"},
      {0, false, true, "srv/SQLEXPRESS", "MARS=Yes\n"}, {2, true, true, "NP:srv/SQLEXPRESS", "Encrypt=Yes\nMARS=Yes\n"},
      {7, false, false, "srv/SQLEXPRESS", ""},  // an unknown list position counts as the standard
  };
  for (const Row& r : rows) {
    TOVServerSettingsForm f = SqlServerForm();
    f.MSSQLProtocol = r.protocol;
    f.MSSQLEncrypt = r.encrypt;
    f.MSSQLMARS = r.mars;
    EXPECT_EQ(GetMSSQLParams(f), std::string("DriverID=MSSQL\nServer=") + r.server +
                                     "\nMetaDefCatalog=master\nDatabase=zeit\nLoginTimeout=5\nUser_name=sa\n"
                                     "Password=g;h=eim\nOSAuthent=No\n" +
                                     r.tail)
        << r.protocol << r.encrypt << r.mars;
    // For the MSSQL driver the chosen kind's list is exactly the SQL Server list.
    EXPECT_EQ(GetConnectionParams(f), GetMSSQLParams(f));
  }
}

TEST(ConnectionParams, OtherListsAndTheChosenKind) {
  TOVServerSettingsForm f = SqlServerForm();
  // The database list uses the backslash server form and the master catalog with schema dbo, and
  // it has no Database line.
  EXPECT_EQ(GetMSSQLDatabaseListParams(f),
            "DriverID=MSSQL\nServer=srv\\SQLEXPRESS\nMetaDefCatalog=master\nMetaDefSchema=dbo\nUser_name=sa\n"
            "Password=g;h=eim\n");
  // With OS authentication the user name and password lines are dropped and OSAuthent=Yes takes
  // their place.
  f.DbOSAuthent = true;
  EXPECT_EQ(GetMSSQLDatabaseListParams(f),
            "DriverID=MSSQL\nServer=srv\\SQLEXPRESS\nMetaDefCatalog=master\nMetaDefSchema=dbo\nOSAuthent=Yes\n");

  f.DriverID = "MySQL";
  f.DbServer = "host";
  f.DbPort = "33x";
  // The test passes the port's text; the database list takes a number, 3306 when the text is none.
  EXPECT_EQ(GetMySQLParams(f),
            "DriverID=MySQL\nServer=host\nDatabase=zeit\nUser_Name=sa\nPassword=g;h=eim\nPort=33x\n");
  EXPECT_EQ(GetMySQLDatabaseListParams(f), "DriverID=MySQL\nServer=host\nUser_name=sa\nPassword=g;h=eim\nPort=3306\n");
  f.DbPort = "3310";
  EXPECT_EQ(GetMySQLDatabaseListParams(f), "DriverID=MySQL\nServer=host\nUser_name=sa\nPassword=g;h=eim\nPort=3310\n");
  EXPECT_EQ(GetConnectionParams(f), GetMySQLParams(f));

  // For Access, its own list is built with the fixed user admin, but the chosen kind's list is
  // empty and the database counts as not configured, which matches the "ms access" check case.
  f.DriverID = kDriverMSAccess;
  f.AccessFile = "/daten/zeit.mdb";
  f.AccessPassword = "pw";
  EXPECT_EQ(GetMSAccessParams(f), "DriverID=MSAcc\nDatabase=/daten/zeit.mdb\nUser_Name=admin\nPassword=pw\n");
  EXPECT_EQ(GetConnectionParams(f), "");
  EXPECT_FALSE(IsDatabaseConfigured(f));
}

TEST(ConnectionParams, DefinitionsFromTheLists) {
  TOVServerSettingsForm f = SqlServerForm();
  f.MSSQLProtocol = 1;
  f.MSSQLEncrypt = true;
  // DefinitionFromParams parses the list text back. It drops the "TCP:" prefix, keeps Encrypt as
  // an option and turns LoginTimeout=5 into a five-second network timeout.
  platform::db::ConnectionDefinition d = DefinitionFromParams(GetMSSQLParams(f));
  EXPECT_EQ(d.driver, "MSSQL");
  EXPECT_EQ(d.server, "srv/SQLEXPRESS");  // "TCP:" is the client's only way anyway
  EXPECT_EQ(d.database, "zeit");
  EXPECT_EQ(d.password, "g;h=eim");
  EXPECT_EQ(d.option("Encrypt"), "Yes");
  EXPECT_EQ(d.networkTimeout, std::chrono::seconds(5));
  // The list connects to the server's own catalog.
  EXPECT_EQ(DefinitionFromParams(GetMSSQLDatabaseListParams(f)).database, "master");
  // Protocol 2 writes "NP:", which DefinitionFromParams refuses with a runtime_error that names
  // Named Pipes.
  f.MSSQLProtocol = 2;
  // A try and catch is used instead of EXPECT_THROW so the error text can be checked as well.
  try {
    DefinitionFromParams(GetMSSQLParams(f));
    ADD_FAILURE() << "Named Pipes accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Named Pipes"), std::string::npos);
  }
  // The form version of the connection test catches that refusal and reports it as a failure that
  // begins with the same text.
  const TOVConnectionTestResult np = TestDatabaseConnection(f);
  EXPECT_FALSE(np.Ok);
  EXPECT_EQ(np.Message.rfind("Verbindung fehlgeschlagen: Named Pipes", 0), 0u) << np.Message;
}

// No MS Access driver exists on this platform: the test says so and never shows the password.
TEST(ConnectionParams, AccessTestReportsTheFailure) {
  // No DriverID is set; TestAccessConnection reads only the Access file and password fields.
  TOVServerSettingsForm f;
  f.AccessFile = "/daten/zeit.mdb";
  f.AccessPassword = "geheim-Access-1";
  const TOVConnectionTestResult r = TestAccessConnection(f);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message.rfind("Verbindung fehlgeschlagen: ", 0), 0u) << r.Message;
  // The typed Access password must not appear in the failure message.
  EXPECT_EQ(r.Message.find("geheim-Access-1"), std::string::npos);
}

}  // namespace
