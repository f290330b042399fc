// API keys against real databases, certificates made by the real openssl and read back with it, and what the
// info and web-help windows decide.
#include "config/OVApiKeys.h"
#include "config/OVCertificates.h"
#include "config/OVInfo.h"
#include "config/OVWebAddresses.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/vxScrambler.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "platform/os/ServiceManager.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/TempFolder.h"

namespace {

// The saved [database] section pointing at the test's own database.
class ApiKeys : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    const auto& d = database_->definition();
    std::string text = "[database]\n";
    if (GetParam() == ovdbtest::Backend::SQLite) {
      text += "DriverID=SQLite\nDatabase=" + d.database + "\n";
    } else {
      text += "DriverID=MySQL\nServer=" + d.server + "\nPort=" + std::to_string(d.port) + "\nUsername=" + d.user +
              "\nPassword=" + EncryptString(d.password) + "\nDatabase=" + d.database + "\n";
    }
    ini_ = (folder_ / "OVCloudServer.ini").string();
    ovtest::WriteFile(ini_, text);
  }
  std::vector<std::string> Keys(std::string* error = nullptr) {
    std::vector<std::string> list;
    const int n = GetApiKeyList(ini_, list, error);
    EXPECT_EQ(n, static_cast<int>(list.size()));
    std::sort(list.begin(), list.end());
    return list;
  }
  ovtest::TempFolder folder_;
  std::string ini_;
};

TEST_P(ApiKeys, AddListDelete) {
  std::string error;
  EXPECT_TRUE(Keys(&error).empty());
  EXPECT_EQ(error, "");

  // Quotes and statement characters are stored as typed, since they only travel as bound values.
  const std::string name = "O'Brien\"; drop table restapikeys; --";
  const std::string key = AddApiKey(ini_, name, &error);
  ASSERT_TRUE(IsGUIDText(key)) << key << " / " << error;
  EXPECT_EQ(key, AnsiUpperCase(key));
  const std::string second = AddApiKey(ini_, "Zweiter");
  ASSERT_FALSE(second.empty());

  platform::db::Query q = db_->open("select keyname from restapikeys where restapikey_nr = :K", {{"K", key}});
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.value("keyname").asText(), name);

  std::vector<std::string> expected{CleanGUIDString(key, false), CleanGUIDString(second, false)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Keys(), expected);

  // Cancelled and blocked keys are not offered.
  ovtest::Exec(*db_, "insert into restapikeys (restapikey_nr, keyname, storniert) values (:K, 'x', :D)",
               {{"K", ovtest::Key('C', 1)}, {"D", std::string("2026-01-01 10:00:00")}});
  ovtest::Exec(*db_, "insert into restapikeys (restapikey_nr, keyname, date_blocked) values (:K, 'y', :D)",
               {{"K", ovtest::Key('C', 2)}, {"D", std::string("2026-01-01 10:00:00")}});
  EXPECT_EQ(Keys(), expected);

  // A key typed without braces is deleted after normalisation; then it is gone, and a second delete finds nothing.
  EXPECT_TRUE(DeleteApiKey(ini_, NormalizeGUIDString(CleanGUIDString(key, true)), &error)) << error;
  EXPECT_EQ(Keys(), std::vector<std::string>{CleanGUIDString(second, false)});
  EXPECT_FALSE(DeleteApiKey(ini_, key, &error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(DeleteApiKey(ini_, ovtest::Key('D', 9)));
}

TEST_P(ApiKeys, DatabaseErrorsGiveNeutralResultsAndAReason) {
  ovtest::Exec(*db_, "drop table restapikeys");
  std::string error;
  std::vector<std::string> list{"stale"};
  EXPECT_EQ(GetApiKeyList(ini_, list, &error), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_EQ(AddApiKey(ini_, "name", &error), "");
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_FALSE(DeleteApiKey(ini_, ovtest::Key('A', 1), &error));
  EXPECT_NE(error, "");
}

OV_INSTANTIATE_BACKENDS(ApiKeys);

TEST(ApiKeysWithoutDatabase, NoDatabaseConfiguredIsAnError) {
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  ovtest::WriteFile(ini, "[database]\nDriverID=\n");
  std::string error;
  std::vector<std::string> list;
  EXPECT_EQ(GetApiKeyList(ini, list, &error), 0);
  EXPECT_NE(error, "");
  EXPECT_EQ(AddApiKey(ini, "n", &error), "");
  EXPECT_NE(error, "");
}

// An embedded database file that is not there is named, and no empty database is made in its place.
TEST(ApiKeysWithoutDatabase, MissingEmbeddedDatabaseIsNamedNotMade) {
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  ovtest::WriteFile(ini, "[database]\nDriverID=SQLite\nDatabase=ov.sqlite\n");
  const std::filesystem::path file = folder.Dir() / "ov.sqlite";
  std::string error;
  std::vector<std::string> list;
  EXPECT_EQ(GetApiKeyList(ini, list, &error), 0);
  EXPECT_NE(error.find("Die Datenbankdatei \"" + file.string() + "\" wurde nicht gefunden."), std::string::npos)
      << error;
  EXPECT_EQ(AddApiKey(ini, "n", &error), "");
  EXPECT_NE(error, "");
  EXPECT_FALSE(DeleteApiKey(ini, ovtest::Key('A', 1), &error));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- certificates ----

std::string OpenSsl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(platform::os::RunCommand(argv, &out), 0) << out;
  return out;
}

TEST(Certificates, TemplateText) {
  TCertificateTemplate t;
  t.C = "DE";
  t.ST = "Bayern";
  t.L = "München";
  t.O = "Firma";
  t.CN = "server";
  t.emailAddress = "a@b.de";
  t.DNS[0] = "server";
  t.DNS[2] = "server.lan";
  EXPECT_EQ(CertificateTemplateText(t),
            "[req]\n"
            "distinguished_name = req_distinguished_name\n"
            "x509_extensions = x509_req\n"
            "prompt = no\n"
            "\n"
            "[req_distinguished_name]\n"
            "C = DE\nST = Bayern\nL = München\nO = Firma\nCN = server\nemailAddress = a@b.de\n"
            "\n"
            "[x509_req]\n"
            "keyUsage = critical, digitalSignature, keyAgreement\n"
            "extendedKeyUsage = serverAuth\n"
            "subjectAltName = @alt_names\n"
            "nsComment = \"OpenSSL Generated Certificate\"\n"
            "\n"
            "[alt_names]\n"
            "DNS.1 = server\n"
            "DNS.3 = server.lan\n"
            "DNS.5 = localhost\n"
            "DNS.6 = localhost.localdomain\n"
            "DNS.7 = 127.0.0.1\n"
            "DNS.8     = ::1\n"
            "IP.1 = 127.0.0.1\n"
            "IP.2 = ::1\n"
            "\n\n");
}

TEST(Certificates, MadeAndReadBack) {
  ovtest::TempFolder folder;
  TCertificateTemplate t;
  t.C = "DE";
  t.O = "Testfirma";
  t.CN = "ovtest.example";
  t.DNS[0] = "ovtest.example";
  const TCertificateResult r = CreateCertificate(folder.Path(), t);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.certificateFile, (folder.Dir() / "ovweb_certificate.crt").string());
  EXPECT_EQ(r.keyFile, (folder.Dir() / "ovweb_privatekey.pem").string());
  // Only the two files remain: the work folder is gone.
  EXPECT_EQ(folder.Files().size(), 2u);
  struct stat st {};
  ASSERT_EQ(::stat(r.keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string text = OpenSsl({"x509", "-noout", "-text", "-in", r.certificateFile});
  EXPECT_NE(text.find("Subject: C = DE, O = Testfirma, CN = ovtest.example"), std::string::npos) << text;
  EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos);
  EXPECT_NE(text.find("sha256WithRSAEncryption"), std::string::npos);
  for (const char* name : {"DNS:ovtest.example", "DNS:localhost", "DNS:localhost.localdomain", "DNS:127.0.0.1",
                           "DNS:::1", "IP Address:127.0.0.1", "IP Address:0:0:0:0:0:0:0:1"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos);

  // 730 days between the two validity dates.
  const std::string start = OpenSsl({"x509", "-noout", "-startdate", "-in", r.certificateFile});
  const std::string end = OpenSsl({"x509", "-noout", "-enddate", "-in", r.certificateFile});
  auto epoch = [](std::string line) {
    line = line.substr(line.find('=') + 1);
    std::tm tm{};
    strptime(line.c_str(), "%b %d %H:%M:%S %Y", &tm);
    return timegm(&tm);
  };
  EXPECT_EQ((epoch(end) - epoch(start)) / 86400, 730);

  // The key belongs to the certificate.
  EXPECT_EQ(OpenSsl({"x509", "-noout", "-modulus", "-in", r.certificateFile}),
            OpenSsl({"rsa", "-noout", "-modulus", "-in", r.keyFile}));

  // Made again: both replaced.
  const std::string before = ovtest::ReadFile(r.certificateFile);
  const TCertificateResult again = CreateCertificate(folder.Path(), t);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_NE(ovtest::ReadFile(again.certificateFile), before);
  EXPECT_EQ(folder.Files().size(), 2u);
}

TEST(Certificates, FailuresAreReportedAndLeaveNothing) {
  ovtest::TempFolder folder;
  // No openssl at that path.
  TCertificateResult r = CreateCertificate(folder.Path(), DefaultCertificateTemplate(), {}, "/nonexistent/openssl");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, "");
  EXPECT_TRUE(folder.Files().empty());
  // openssl runs but fails (exit code 1): a subject value it refuses.
  TCertificateTemplate bad;
  bad.C = "Deutschland";  // a country is two letters
  r = CreateCertificate(folder.Path(), bad);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, "");
  EXPECT_TRUE(folder.Files().empty());
  // A folder that does not exist.
  r = CreateCertificate((folder.Dir() / "missing").string(), DefaultCertificateTemplate());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error, "");
}

TEST(Certificates, ShownWithAnyFileName) {
  ovtest::TempFolder folder;
  const TCertificateResult r = CreateCertificate(folder.Path(), DefaultCertificateTemplate());
  ASSERT_TRUE(r.ok) << r.error;
  // Blanks, quotes and shell characters are just part of the name.
  const std::string odd = (folder.Dir() / "mein \"Zert\" $(touch x); .crt").string();
  std::filesystem::copy_file(r.certificateFile, odd);
  bool ok = false;
  const std::string text = ShowCertificateText(odd, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.size(), 2003u);
  EXPECT_EQ(text.substr(0, 12), "Certificate:");
  EXPECT_EQ(text.substr(2000), "...");
  EXPECT_FALSE(std::filesystem::exists(folder.Dir() / "x"));

  const std::string missing = ShowCertificateText((folder.Dir() / "none.crt").string(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_LT(missing.size(), 2003u);
  EXPECT_EQ(missing.substr(missing.size() - 3), "...");
}

TEST(Certificates, TargetFolder) {
  ovtest::TempFolder folder;
  const std::string settings = (folder.Dir() / "conf" / "OVCloudServer.ini").string();
  EXPECT_EQ(CertificateTargetFolder(folder.Path(), settings), folder.Path());
  // A program folder that is missing (or not writable) sends the files beside the settings file.
  EXPECT_EQ(CertificateTargetFolder((folder.Dir() / "fehlt").string(), settings), (folder.Dir() / "conf").string());
  EXPECT_EQ(CertificateTargetFolder("", settings), (folder.Dir() / "conf").string());
}

// ---- info and web help ----

TSystemInfoProviders Machine() {
  TSystemInfoProviders p;
  p.envVar = [](const std::string&) { return std::string(); };
  p.programName = "OVCloudserver Config";
  p.programVersion = "1.2.3 Build 004";
  p.programPath = "/opt/ov/OVCloudServiceConfig";
  p.formatDate = [](double d) { return "Tag " + std::to_string(static_cast<int>(d)); };
  p.systemVersion = "Debian GNU/Linux 12 (bookworm) 6.1.0";
  p.languageName = "Deutsch (Deutschland)";
  p.languageCode = "de-DE";
  p.userName = "anna";
  return p;
}

TEST(SystemInfo, Lines) {
  TSystemInfoProviders p = Machine();
  const std::vector<std::string> base{"PROGRAMM",
                                      "  Programmname: OVCloudserver Config",
                                      "  Programmversion: 1.2.3 Build 004",
                                      "  Programmpfad: /opt/ov/OVCloudServiceConfig",
                                      "  ",
                                      "SYSTEMINFO",
                                      "  Debian GNU/Linux 12 (bookworm) 6.1.0",
                                      "  Betriebssystemsprache: Deutsch (Deutschland) (de-DE)",
                                      "  Benutzername: anna",
                                      "  Benutzerrechte: Benutzer (Eingeschränkt)",
                                      "  Schreibrechte in Programmverzeichnis: nicht vorhanden"};
  EXPECT_EQ(SystemInfoLines(p), base);

  struct Row {
    int admin;
    const char* rights;
  } rows[] = {
      {0, "Benutzer (Eingeschränkt)"}, {1, "Administrator (Eingeschränkt)"}, {2, "Administrator (Uneingeschränkt)"}};
  for (const Row& row : rows) {
    p.adminState = row.admin;
    EXPECT_EQ(SystemInfoLines(p)[9], std::string("  Benutzerrechte: ") + row.rights);
  }
  p.programFolderWritable = true;
  EXPECT_EQ(SystemInfoLines(p).back(), "  Schreibrechte in Programmverzeichnis: vorhanden");

  // Update checks, remote and WOW64 lines, and the U3 block.
  p = Machine();
  p.lastUpdateCheck = 46000;
  p.nextUpdateCheck = 46007;
  std::vector<std::string> lines = SystemInfoLines(p);
  EXPECT_EQ(lines[4], "  Letzter Updatecheck: Tag 46000");
  EXPECT_EQ(lines[5], "  ");  // the next check only counts while checks are active
  p.updateCheckActive = true;
  p.wow64 = p.remoteControlled = p.terminalSession = true;
  p.envVar = [](const std::string& n) {
    if (n == "U3_DEVICE_SERIAL") return std::string("0815");
    if (n == "U3_DEVICE_VENDOR") return std::string("SanDisk");
    if (n == "U3_DEVICE_PRODUCT") return std::string("Cruzer");
    if (n == "U3_ENV_VERSION") return std::string("1.0");
    return std::string();
  };
  lines = SystemInfoLines(p);
  const std::vector<std::string> head{
      "U3", "  Hersteller: SanDisk - Cruzer", "  Stick-ID: 0815", "  Version: 1.0", " ", "PROGRAMM"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), head);
  EXPECT_EQ(lines[10], "  Nächster Updatecheck: Tag 46007");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  WOW64 aktiv (64bit Windows)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Windows-Fernsteuerung aktiv"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Terminalserversession aktiv"), lines.end());
}

TEST(SystemInfo, ThisMachine) {
  const TSystemInfoProviders p = MachineSystemInfo("X");
  EXPECT_FALSE(p.programPath.empty());
  EXPECT_FALSE(p.userName.empty());
  EXPECT_FALSE(p.systemVersion.empty());
}

TEST(WebHelp, Decisions) {
  const std::string quickStart = OVWebAddresses().ManualPage("quick-start.htm");
  struct Row {
    int flag;
    bool onlyOnce;
    std::string address;
    bool show, write;
    std::string url;
  } rows[] = {
      {1, true, "", true, true, quickStart},    // first time
      {0, true, "", false, false, ""},          // already shown once
      {0, false, "", true, false, quickStart},  // asked for: shown, nothing to write
      {1, false, "https://h/x.htm", true, true, "https://h/x.htm"},
      {0, false, "file:///etc/passwd", true, false, ""},  // never handed to the browser
      {0, false, "javascript:alert(1)", true, false, ""},
      {5, true, "", false, false, ""},
  };
  for (const Row& r : rows) {
    const TWebHelpDecision d = DecideWebHelp(r.flag, r.onlyOnce, r.address);
    EXPECT_EQ(d.show, r.show) << r.flag << r.address;
    EXPECT_EQ(d.writeFlag, r.write) << r.flag << r.address;
    EXPECT_EQ(d.url, r.url);
  }
  EXPECT_TRUE(IsWebAddress("HTTP://x"));
  EXPECT_FALSE(IsWebAddress("http://"));
  EXPECT_FALSE(IsWebAddress("http://a b"));
}

TEST(WebHelp, ServiceSettingsFile) {
  ovtest::TempFolder folder;
  const std::string ini = (folder.Dir() / "OVCloudServer.ini").string();
  std::string error;
  // No file yet: shown, and the flag is written.
  TWebHelpDecision d = WebHelpFromSettings(ini, true, "", &error);
  EXPECT_TRUE(d.show);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ovtest::ReadFile(ini), "[General]\nShowWebHelp=0\n");
  // Once shown: not again; asked for explicitly it shows, and the unchanged file is not rewritten.
  EXPECT_FALSE(WebHelpFromSettings(ini, true, "", &error).show);
  ovtest::WriteFile(ini, "[General]\nShowWebHelp=0\n; kept as written\n");
  EXPECT_TRUE(WebHelpFromSettings(ini, false, "", &error).show);
  EXPECT_EQ(ovtest::ReadFile(ini), "[General]\nShowWebHelp=0\n; kept as written\n");
  // A file that cannot be written (its folder is missing): still shown, the reason reported.
  d = WebHelpFromSettings((folder.Dir() / "fehlt" / "x.ini").string(), true, "", &error);
  EXPECT_TRUE(d.show);
  EXPECT_NE(error, "");
  // Run as root, a file that every user may change is neither read (its flag counts for nothing) nor written.
  if (::geteuid() == 0) {
    const std::string shared = "[General]\nShowWebHelp=0\n";
    ovtest::WriteFile(ini, shared);
    ::chmod(ini.c_str(), 0666);
    d = WebHelpFromSettings(ini, true, "", &error);
    EXPECT_TRUE(d.show);
    EXPECT_FALSE(d.writeFlag);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ovtest::ReadFile(ini), shared);
  }
}

TEST(WebHelp, Placement) {
  const TRect work{0, 0, 1920, 1080};
  const TRect size{0, 0, 613, 673};
  TRect r = PlaceWebHelp({1000, 100, 600, 500}, size, work);
  EXPECT_EQ(r.left, 387);
  EXPECT_EQ(r.top, 100);
  r = PlaceWebHelp({200, 50, 600, 500}, size, work);  // near the left edge: on the right
  EXPECT_EQ(r.left, 800);
  EXPECT_EQ(r.top, 50);
  r = PlaceWebHelp({2533, 0, 600, 500}, size, {1920, 0, 1920, 1080});  // second monitor
  EXPECT_EQ(r.left, 1920);
}

// Beside the dialog on the screen it is on, narrowed where the room is less; where there is no room for it on either
// side the dialog moves right, so that the help covers at most the dialog's left edge and never its buttons.
TEST(WebHelp, PlacementBesideTheDialog) {
  const TRect size{0, 0, 613, 673};
  const struct {
    TRect dialog, work;
    int helpLeft, helpWidth, dialogLeft;
  } cases[] = {
      {{1000, 100, 626, 587}, {0, 0, 1920, 1080}, 387, 613, 1000},   // room on the left
      {{100, 100, 626, 587}, {0, 0, 1920, 1080}, 726, 613, 100},     // near the left edge: on the right
      {{300, 100, 626, 587}, {0, 0, 1440, 900}, 926, 514, 300},      // right narrowed to its room
      {{530, 100, 626, 587}, {0, 0, 1280, 1024}, 0, 530, 530},       // left narrowed
      {{199, 90, 626, 587}, {0, 0, 1024, 768}, 0, 500, 398},         // no room: the dialog moves right
      {{2100, 0, 626, 587}, {1920, 0, 1024, 768}, 1920, 500, 2318},  // second monitor, no room either side
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog.left);
    const TWebHelpPlacement p = PlaceWebHelpBeside(c.dialog, size, c.work, 500);
    EXPECT_EQ(p.dialog.left, c.dialogLeft);
    EXPECT_EQ(p.help.width, c.helpWidth);
    EXPECT_EQ(p.help.left, c.helpLeft);
    EXPECT_EQ(p.help.top, c.dialog.top);
    EXPECT_LE(p.help.height, c.work.height);
    // The buttons sit at the dialog's right end: the help never reaches there.
    if (p.help.left < p.dialog.left + p.dialog.width && p.help.left + p.help.width > p.dialog.left) {
      EXPECT_LE(p.help.left + p.help.width, p.dialog.left + p.dialog.width / 2);
    }
  }
}

TEST(InfoWindow, HistoryFile) { EXPECT_EQ(HistoryFileName("/opt/ov"), "/opt/ov/History.txt"); }

}  // namespace

// The program's web addresses stand in one place, its own ini's section [Links]; without it, one host for all.
TEST(WebAddresses, DefaultsAndTheProgramsSettings) {
  ovtest::TempFolder data;
  ovtest::ScopedEnv place("XDG_DATA_HOME", data.Path());
  const std::string ini = GetIniFileName(true);
  ASSERT_EQ(ini.rfind(data.Path(), 0), 0u) << ini;
  const TOVWebAddresses standard = OVWebAddresses();
  EXPECT_EQ(standard.ManualPage("quick-start.htm"), "https://www.orvella.de/hilfe/quick-start.htm");
  EXPECT_EQ(standard.Website, "https://www.orvella.de/");
  EXPECT_EQ(standard.Update, "https://www.orvella.de/download/");
  EXPECT_EQ(standard.ContactAddress(), "mailto:support@orvella.de");

  ovtest::WriteFile(ini,
                    "[Links]\nManualUrl=https://docs.example.net/ov\nWebsiteUrl=https://example.net/\n"
                    "UpdateUrl= https://example.net/neu/ \nContactMail=mailto:hilfe@example.net\n");
  const TOVWebAddresses set = OVWebAddresses();
  EXPECT_EQ(set.ManualPage("cloudserver-configuration.htm#security"),
            "https://docs.example.net/ov/cloudserver-configuration.htm#security");
  EXPECT_EQ(set.Website, "https://example.net/");
  EXPECT_EQ(set.Update, "https://example.net/neu/");
  EXPECT_EQ(set.ContactAddress(), "mailto:hilfe@example.net");
  EXPECT_EQ(DecideWebHelp(1, true, "").url, "https://docs.example.net/ov/quick-start.htm");
}
