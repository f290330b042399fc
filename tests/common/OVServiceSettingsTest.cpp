/*
 * Tests the settings layer of the service: the table of setting definitions, the defaults each
 * reader (configuration program, service, web module) takes, reading a hand-written INI file by
 * the rules of each key, and saving that keeps what it does not own. It also covers the checks on
 * service names, the serverconfig.json written into the assets folder of the web root, and how the
 * account a service runs under is chosen from the settings. File tests build on a fixture whose
 * TempFolder is fresh for each test, so the INI path starts out absent. ScopedEnv sets
 * OV_SERVICE_ACCOUNT for the account tests and undoes it when they end.
 */
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "common/vxScrambler.h"
#include "common/vxString.h"
#include "tests/support/TempFolder.h"

using ovtest::ScopedEnv;
using ovtest::TempFolder;

#include <gtest/gtest.h>

#include <set>

using R = TOVSettingsReader;
using S = TOVSetting;

// Section and key are lowercased before the uniqueness check, so two rows that differ only in case
// count as duplicates. A key the configuration program writes must also have a configuration
// default.
TEST(ServiceSettingsTable, EveryKeyOnceWithItsDefaults) {
  std::set<std::string> seen;
  for (const TOVSettingDef& def : OVServiceSettingDefs()) {
    std::string name = AnsiLowerCase(def.Section) + "/" + AnsiLowerCase(def.Key);
    EXPECT_TRUE(seen.insert(name).second) << "declared twice: " << name;
    EXPECT_TRUE(def.ConfigDefault || def.ServiceDefault) << name << " is read by nobody";
    EXPECT_TRUE(!def.ConfigWrites || def.ConfigDefault) << name;
  }
  // The number of distinct names must equal TOVSetting::Count, which ties the table to the enum
  // one row per value: a missing or extra row changes the count.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(TOVSetting::Count));
}

// The defaults each program uses for a missing file, by the table of the settings file.
TEST(ServiceSettingsTable, DefaultsOfBothPrograms) {
  // A nullptr column means that reader has no default for the key.
  struct Row {
    S id;
    const char* config;
    const char* service;
    const char* webModule;
  };
  const Row rows[] = {
      {S::General_Servicename, "OVCloudServer", "OVCloudServer", "OVCloudServer"},
      {S::General_UseWebserver, "1", "1", "1"},
      {S::General_DocumentRoot, "/opt/ov/www", "/opt/ov/www", "/opt/ov/www"},
      {S::General_JWTExpiresAfter, "1", "60", "1"},
      {S::General_UseLogger, "0", "0", "1"},
      {S::General_FirewallAuto, "1", nullptr, nullptr},
      {S::General_useauthorization, nullptr, "1", "1"},
      {S::General_jwtsecret, nullptr, "", ""},
      {S::General_adminfactorypassword, nullptr, "", ""},
      {S::Connection_Port, "9000", "9000", "9000"},
      {S::Connection_CORSORIGIN, "*", "*", "*"},
      {S::Connection_BindToLocalhost, nullptr, "1", "1"},
      {S::Database_Database, "", "ov", "ov"},
      {S::Database_Port, "3306", "3306", "3306"},
      {S::Database_OSAuthent, "0", nullptr, nullptr},
      {S::Readonly_useapikey, "0", "0", "0"},
      {S::ServiceLogin_Username, "NT AUTHORITY\\LocalService", nullptr, nullptr},
      {S::ReportOptions_ReportHeader_Client, nullptr, "Kunde:", "Kunde:"},
      {S::ReportOptions_ReportHeader_Signature_Text, nullptr, "________________________________", nullptr},
  };
  for (const Row& r : rows) {
    // When a row has no default for the configuration program or the service, the check demands
    // that no value comes back. For the web module a nullptr leaves the value unchecked.
    auto check = [&](R reader, const char* expected) {
      // The base folder "/opt/ov/" is where the document root default comes from: the row expects
      // "/opt/ov/www".
      auto value = OVSettingDefault(r.id, reader, "/opt/ov/");
      if (!expected) {
        if (reader != R::WebModule) {
          EXPECT_FALSE(value) << OVSettingDef(r.id).Key;
        }
        return;
      }
      ASSERT_TRUE(value) << OVSettingDef(r.id).Key;
      EXPECT_EQ(*value, expected) << OVSettingDef(r.id).Key;
    };
    check(R::Config, r.config);
    check(R::Service, r.service);
    check(R::WebModule, r.webModule);
  }
  // The signature default is 32 underscores, matching the row above. Here it is asked with base
  // "/", which shows its length does not follow the folder.
  EXPECT_EQ(OVSettingDefault(S::ReportOptions_ReportHeader_Signature_Text, R::Service, "/").value().size(), 32u);
}

class ServiceSettingsFile : public ::testing::Test {
 protected:
  TempFolder temp;
  // Only named, not created; each test that needs the file writes it itself.
  std::string ini = temp / "ovcloudservice.ini";
};

TEST_F(ServiceSettingsFile, MissingFileGivesTheReadersDefaults) {
  TOVServiceSettings service(R::Service, "/opt/ov");
  // Load reports false for the missing file, but the object still answers every query with its own
  // reader's defaults.
  EXPECT_FALSE(service.Load(ini));
  EXPECT_EQ(service.Integer(S::Connection_Port), 9000);
  EXPECT_EQ(service.Text(S::Database_Database), "ov");
  EXPECT_EQ(service.Integer(S::General_JWTExpiresAfter), 60);
  // The optional reader argument asks for another program's default: JWTExpiresAfter is 60 for the
  // service and 1 for the web module.
  EXPECT_EQ(service.Integer(S::General_JWTExpiresAfter, R::WebModule), 1);
  EXPECT_FALSE(service.Boolean(S::General_UseLogger));
  EXPECT_TRUE(service.Boolean(S::General_UseLogger, R::WebModule));
  EXPECT_EQ(service.DocumentRoot(), "/opt/ov/www");
  EXPECT_EQ(service.TextOr(S::Currency_DecimalSeparator, ","), ",");
  TOVServiceSettings config(R::Config, "/opt/ov");
  // The configuration program's database default is empty, where the service's is "ov".
  EXPECT_EQ(config.Text(S::Database_Database), "");
}

TEST_F(ServiceSettingsFile, HandWrittenValuesFollowTheRulesOfTheirKeys) {
  // Section names appear here in another case than in the table ("connection", "database"), and
  // keys are still found. Each value breaks a rule of its key.
  TempFolder::WriteFile(ini,
                        "[General]\nJWTExpiresAfterUnit=-1\nUseWebserver=1\nDocumentRoot=/srv/www\n"
                        "[connection]\nCORSORIGIN=\nport=abc\n"
                        "[ssl]\nsslactive=true\n"
                        "[database]\ndriverid= mysql \n"
                        "[readonly]\nuseapikey=2\n");
  TOVServiceSettings s(R::Service, "/opt/ov");
  ASSERT_TRUE(s.Load(ini));
  // A negative unit, -1, comes back as 0.
  EXPECT_EQ(s.JWTExpiresAfterUnit(), 0);
  EXPECT_EQ(s.DocumentRoot(), "/opt/ov/www");  // UseWebserver 1 ignores the stored root
  // An empty CORSORIGIN gives "*", the same as no entry.
  EXPECT_EQ(s.CorsOrigin(), "*");
  EXPECT_EQ(s.Integer(S::Connection_Port), 9000);  // no number: the default
  EXPECT_FALSE(s.SSLActive());                     // "true" is no integer
  // The driver id is trimmed of its spaces and upper-cased: " mysql " becomes "MYSQL".
  EXPECT_EQ(s.ServiceDriverID(), "MYSQL");
  EXPECT_FALSE(s.UseApiKey());  // only exactly 1
  // Only once UseWebserver is 0 does the stored root "/srv/www" count. Removing the key brings
  // back the default root.
  s.SetInteger(S::General_UseWebserver, 0);
  EXPECT_EQ(s.DocumentRoot(), "/srv/www");
  s.Remove(S::General_DocumentRoot);
  EXPECT_EQ(s.DocumentRoot(), "/opt/ov/www");
}

TEST_F(ServiceSettingsFile, SaveAndLoadRoundTripKeepingForeignKeys) {
  TempFolder::WriteFile(ini,
                        "; kept\n[database]\nDriverID=MySQL\nPort=3307\nForeign=yes\n[Other]\nx=1\n"
                        "[general]\njwtsecret=s3cr3t\nadminfactorypassword=admin\n");
  TOVServiceSettings config(R::Config, temp.Path());
  // The return value is not checked here; the file was just written, so the next steps run on its
  // loaded contents.
  config.Load(ini);
  config.SetText(S::Database_DriverID, "MSSQL");
  config.SetText(S::Database_Password, "Geheim&Straße");
  config.SetBoolean(S::Database_OSAuthent, true);
  config.SetInteger(S::Connection_Port, 9100);
  config.SetText(S::Readonly_apikey, "k1");
  // Save rewrites the file. The expectations below show it keeps the comment line, the order of
  // the lines, the spelling of the existing key and section, and keys it has no definition for.
  config.Save(ini);

  std::string text = TempFolder::ReadFile(ini);
  // The password goes through the scrambler, so its plain text must appear nowhere in the file.
  EXPECT_EQ(text.find("Geheim"), std::string::npos) << "password stored in clear";
  EXPECT_NE(text.find("; kept\n[database]\nDriverID=MSSQL\nPort=3307\nForeign=yes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Other]\nx=1\n"), std::string::npos) << text;
  // The service's own secrets stay as they were; the configuration program does not write them.
  EXPECT_NE(text.find("jwtsecret=s3cr3t\nadminfactorypassword=admin\n"), std::string::npos) << text;

  TOVServiceSettings service(R::Service, temp.Path());
  ASSERT_TRUE(service.Load(ini));
  // Reading back through the service gives the password unscrambled, with its non-ASCII characters
  // intact.
  EXPECT_EQ(service.Text(S::Database_Password), "Geheim&Straße");
  EXPECT_EQ(service.ServiceDriverID(), "MSSQL");
  EXPECT_EQ(service.Text(S::Database_Port), "3307");  // kept for another kind, ignored by the service for MSSQL
  EXPECT_EQ(service.Integer(S::Connection_Port), 9100);
  EXPECT_EQ(service.Text(S::Readonly_apikey), "k1");
  EXPECT_EQ(service.Text(S::General_jwtsecret), "s3cr3t");
  EXPECT_EQ(service.Text(S::General_adminfactorypassword), "admin");
}

// A fresh config object with nothing loaded. Both setters throw before changing anything, so the
// INI text stays empty.
TEST_F(ServiceSettingsFile, RefusedValuesLeaveTheDocumentAsItWas) {
  TOVServiceSettings config(R::Config, temp.Path());
  // The value holds a line break followed by a section header, which the INI layer refuses with
  // EIniFileError.
  EXPECT_THROW(config.SetText(S::Readonly_apiurl, "http://x\n[SSL]\nSSLActive=1"), EIniFileError);
  // The scrambler refuses this text with EScramblerError.
  EXPECT_THROW(config.SetText(S::SSL_PASSWORD, "zu teuer: 5 €"), EScramblerError);
  EXPECT_EQ(config.Ini().GetText(), "");
}

TEST(ServiceNames, OnlyFileNameSafeNames) {
  // Accepted names use letters, digits, '-', '.' and '_', from one to 64 characters.
  for (const std::string& good :
       {std::string("OVCloudServer"), std::string("ov-2.test_A"), std::string("a"), std::string(64, 'x')})
    EXPECT_TRUE(IsValidServiceName(good)) << good;
  // Refused: empty, a leading dot, "..", a slash, a space, 65 characters, and a non-ASCII letter.
  for (std::string bad : {std::string(), std::string(".hidden"), std::string("a/b"), std::string("a b"),
                          std::string(".."), std::string(65, 'x'), std::string("ä")})
    EXPECT_FALSE(IsValidServiceName(bad)) << bad;
  // The error text quotes the offending name.
  EXPECT_NE(ServiceNameError("a/b").find("a/b"), std::string::npos);
}

class ServerConfigJsonFile : public ::testing::Test {
 protected:
  TempFolder temp;
  std::string root = temp / "www";
  std::string file = temp / "www/assets/serverconfig.json";
  // WriteServerConfig does not create the assets folder (see the missing-folder test), so tests
  // that write call this first.
  void MakeAssets() { std::filesystem::create_directories(temp / "www/assets"); }
};

TEST_F(ServerConfigJsonFile, WritesCompactUtf8WithoutMarkAndLeavesOutEmptyMembers) {
  MakeAssets();
  // The brace fields are ApiUrl, ApiKey, UseApiKey and UseRelogin. The empty key is left out, and
  // the flags are written as the strings "0" and "1".
  WriteServerConfig(root, {"https://example.org/api", "", false, true});
  EXPECT_EQ(TempFolder::ReadFile(file),
            "{\"apiurl\":\"https://example.org/api\",\"useapikey\":\"0\",\"userelogin\":\"1\"}");
  // A second write replaces the whole file: the earlier apiurl is gone because this one is empty.
  WriteServerConfig(root, {"", "Schlüssel", true, false});
  std::string bytes = TempFolder::ReadFile(file);
  EXPECT_EQ(bytes, "{\"apikey\":\"Schlüssel\",\"useapikey\":\"1\",\"userelogin\":\"0\"}");
  // rfind with position 0 tests for a prefix: the file must not begin with the UTF-8 byte-order
  // mark.
  EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST_F(ServerConfigJsonFile, WrittenFileReadsBack) {
  MakeAssets();
  // The quote in the key checks that escaping survives the round trip.
  TOVServerConfig written{"https://h/api", "K\"ey", true, true};
  WriteServerConfig(root, written);
  TOVServerConfig read;
  ASSERT_EQ(ReadServerConfig(root, read), TOVServerConfigState::Read);
  EXPECT_EQ(read.ApiUrl, written.ApiUrl);
  EXPECT_EQ(read.ApiKey, written.ApiKey);
  EXPECT_TRUE(read.UseApiKey);
  EXPECT_TRUE(read.UseRelogin);
  EXPECT_EQ(ReadServerConfigApiUrl(root, "d"), "https://h/api");
}

TEST_F(ServerConfigJsonFile, MissingFolderIsAnErrorNamingIt) {
  try {
    WriteServerConfig(root, {"u", "", false, false});
    FAIL() << "no error";
  } catch (const EServerConfigError& e) {
    // The German message names the assets path under the given root.
    EXPECT_EQ(std::string(e.what()), "Das Webserververzeichnis \"" + root + "/assets\" konnte nicht gefunden werden.");
  }
  // The failed write must not leave the folder behind.
  EXPECT_FALSE(std::filesystem::exists(temp / "www/assets"));
}

TEST_F(ServerConfigJsonFile, ReadingValuesAndMalformedFiles) {
  EXPECT_EQ(ReadServerConfigValue(root, "apiurl", "d"), "d");  // no assets folder
  TOVServerConfig c;
  // Without the folder the whole read reports Missing.
  EXPECT_EQ(ReadServerConfig(root, c), TOVServerConfigState::Missing);
  MakeAssets();
  struct Row {
    std::string json;
    const char* key;
    const char* expected;
  };
  for (const Row& r : {
           // Non-string values come back as their JSON text ("1", "true", "null"). An empty
           // string, a non-object, a cut-off or empty file, and over-deep nesting all give the
           // default "d". A leading byte-order mark is skipped.
           Row{"{\"useapikey\":1}", "useapikey", "1"},
           Row{"{\"useapikey\":true}", "useapikey", "true"},
           Row{"{\"useapikey\":null}", "useapikey", "null"},
           Row{"{\"apiurl\":\"\"}", "apiurl", "d"},
           Row{"[1,2]", "apiurl", "d"},
           Row{"{\"apiurl\":\"x\"", "apiurl", "d"},
           Row{"", "apiurl", "d"},
           Row{"\xEF\xBB\xBF{\"apiurl\":\"bom\"}", "apiurl", "bom"},
           Row{"{\"x\":" + std::string(300, '[') + std::string(300, ']') + ",\"apiurl\":\"deep\"}", "apiurl", "d"},
       }) {
    TempFolder::WriteFile(file, r.json);
    EXPECT_EQ(ReadServerConfigValue(root, r.key, "d"), r.expected) << r.json;
  }
  // A number 1 for useapikey sets UseApiKey.
  TempFolder::WriteFile(file, "{\"useapikey\":1,\"apikey\":\"k\"}");
  ASSERT_EQ(ReadServerConfig(root, c), TOVServerConfigState::Read);
  EXPECT_TRUE(c.UseApiKey);
  // A JSON true does not: the same key read as text above gives "true", yet the flag stays false.
  TempFolder::WriteFile(file, "{\"useapikey\":true}");
  ReadServerConfig(root, c);
  EXPECT_FALSE(c.UseApiKey);
  TempFolder::WriteFile(file, "not json");
  // Text that is not JSON reports Malformed, and ApiUrl is left empty.
  EXPECT_EQ(ReadServerConfig(root, c), TOVServerConfigState::Malformed);
  EXPECT_EQ(c.ApiUrl, "");
}

// The account a service runs under when root starts it: the one its settings name, the dedicated one for the
// built-in service accounts; none where the settings name none, or root. A state folder only an install writes says
// the files were handed to the account of the default login.
TEST(ServiceRunAccount, NamedInTheSettingsOrByTheInstall) {
  TempFolder temp;
  const std::string ini = (temp.Dir() / "ovcloudservice.ini").string();
  // The dedicated account the rows expect; its name comes from this variable.
  ScopedEnv account("OV_SERVICE_ACCOUNT", "ovtestaccount");
  struct Row {
    const char* settings;
    const char* account;
  } rows[] = {
      {"", ""},
      {"[general]\nLogFolder=/var/log/x\n", ""},
      {"[ServiceLogin]\nUsername=svc\n", "svc"},
      {"[ServiceLogin]\nUsername=NT AUTHORITY\\LocalService\n", "ovtestaccount"},
      {"[ServiceLogin]\nUsername=NT AUTHORITY\\System\n", ""},
      {"[ServiceLogin]\nUsername=root\n", ""},
      {"[ServiceLogin]\nUsername=System\n", ""},
      {"[ServiceLogin]\nUsername=.\\svc\n", "svc"},
      {"[general]\nStateFolder=/var/lib/x\n", "ovtestaccount"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    TempFolder::WriteFile(ini, row.settings);
    EXPECT_EQ(OVServiceRunAccount(ini), row.account);
  }
  // A missing settings file names no account.
  EXPECT_EQ(OVServiceRunAccount((temp.Dir() / "missing.ini").string()), "");
}

// The names the settings may hold for root: what the install dialog writes for "Lokales Systemkonto", its short
// forms as an administrator types them, and root's own name, in any case; every one runs the service as root.
// Names that only resemble them are accounts of their own.
TEST(ServiceRunAccount, TheFormsOfRoot) {
  // The same dedicated account the empty name and the built-in service accounts map to.
  ScopedEnv account("OV_SERVICE_ACCOUNT", "ovtestaccount");
  struct Row {
    const char* stored;
    bool root;
    const char* user;  // as the service manager and the start take it
  } rows[] = {
      {"NT AUTHORITY\\System", true, ""},
      {"nt authority\\SYSTEM", true, ""},
      {"System", true, ""},
      {"SYSTEM", true, ""},
      {"LocalSystem", true, ""},
      {".\\LocalSystem", true, ""},
      {".\\System", true, ""},
      {"root", true, ""},
      {"Root", true, ""},
      {"", false, "ovtestaccount"},
      {"NT AUTHORITY\\LocalService", false, "ovtestaccount"},
      {"NT AUTHORITY\\NetworkService", false, "ovtestaccount"},
      {"systemd-network", false, "systemd-network"},
      {"rooter", false, "rooter"},
      {"DOMAIN\\System", false, "DOMAIN\\System"},
      {".\\svc", false, "svc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    EXPECT_EQ(OVIsRootAccountName(row.stored), row.root);
    // For a root name the user is empty, so the service runs as root. The empty name and the NT
    // AUTHORITY service accounts map to the dedicated account.
    EXPECT_EQ(OVServiceAccountFor(row.stored).user, row.user);
  }
}
