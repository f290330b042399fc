/*
 * Drives TOVCloudServer inside the test process through its create, settings, start and stop calls
 * and checks what each call leaves behind: names, config values, log lines, event records,
 * listening ports, files and file modes. Each server test builds a ServiceFixture, which writes
 * the ini into a temporary program folder and collects the server's log lines and events in
 * memory. The test then calls ServiceCreate before ReadStartSettings or ServiceStart, and calls
 * ServiceStop after a successful start. Table tests loop over rows and attach the row's name to
 * each expectation. The name-switch parser and the JWT secret helpers are tested as free
 * functions, without a server.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"
#include "platform/db/Connection.h"
#include "platform/os/EventLog.h"
#include "server/host/OVCloudServer.h"
#include "server/host/OVJWTSecret.h"
#include "server/core/vxServiceFuncs.h"
#include "common/vxSettings.h"

using namespace ovtest;
namespace fs = std::filesystem;
using platform::os::EventType;
using platform::os::MemoryEventSink;

namespace {

// Fixed address source handed to the server through its options, so the start tests see the same
// two loopback addresses on any machine.
class TwoLoopbackAddresses : public IAddressSource {
 public:
  std::vector<std::string> LocalAddresses() const override { return {"127.0.0.1", "127.0.0.2"}; }
};

// A program folder of its own with the service's ini; the program file need not exist.
struct ServiceFixture {
  // Every file a test writes goes below temp.Dir(), which the server takes as its program folder.
  TempFolder temp;
  // In-memory sink given to the server as its event log, so a test can read records() and
  // contains() after a call returns.
  std::shared_ptr<MemoryEventSink> events = std::make_shared<MemoryEventSink>();
  // Every line the server writes through options.log, in order; Logged and AllLog search this.
  std::vector<std::string> log;
  // Declared after log, so it is destroyed first and the captured this in options.log stays valid
  // for the server's whole lifetime.
  std::unique_ptr<TOVCloudServer> server;

  // With writeIni false there is no ini file at all, which differs from an empty one. adjust runs
  // after the defaults are set, so it can override any option before the server is built.
  explicit ServiceFixture(const std::string& ini = "", bool writeIni = true,
                          const std::function<void(TOVCloudServerOptions&)>& adjust = nullptr) {
    if (writeIni) WriteFile(temp.Dir() / "ovcloudservice.ini", ini);
    TOVCloudServerOptions options;
    // The server derives its folder from this path: the tests expect the ini and the www document
    // root directly below temp.Dir().
    options.programFile = (temp.Dir() / "OVCloudService").string();
    options.addresses = std::make_shared<TwoLoopbackAddresses>();
    options.eventSink = events;
    options.log = [this](const std::string& line) { log.push_back(line); };
    if (adjust) adjust(options);
    server = std::make_unique<TOVCloudServer>(options);
  }
  // Substring match against any single line; a text split over two lines is not found.
  bool Logged(const std::string& text) const {
    for (const auto& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Joins the lines with newlines, for printing the whole log when an expectation fails.
  std::string AllLog() const {
    std::string all;
    for (const auto& line : log) all += line + "\n";
    return all;
  }
};

}  // namespace

// The value may follow as its own argument or be attached after ":", "=" or directly. The switch
// name matches in any case, and only "-" or "--" start a switch. An argument that is itself a
// switch is not taken as the value.
TEST(NameSwitch, FormsOfTheSwitch) {
  struct Row {
    std::vector<std::string> arguments;
    const char* expected;
  } rows[] = {
      {{"-name", "Second"}, "Second"},
      {{"-NAME:Second"}, "Second"},
      {{"-nameSecond"}, "Second"},
      {{"--name=Second"}, "Second"},
      {{"other", "-Name", "Third", "x"}, "Third"},
      {{"-name", "-silent"}, ""},  // a following switch is no value
      {{"-name"}, ""},
      {{"/name", "Second"}, ""},  // "/" begins a path on Linux, not a switch
      {{}, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(OVFindNameSwitch(row.arguments), row.expected);
}

// The name comes from the -name switch, else from Servicename in [general], else the default
// "OVCloudServer". A name with a path separator, "..", a leading dot or a semicolon is rejected
// with invalid_argument, whether it came from the switch or from the ini.
TEST(ServiceCreate, NameFromSwitchOrIni) {
  {
    ServiceFixture f;
    f.server->ServiceCreate({"-name", "Second"});
    EXPECT_EQ(f.server->Servicename, "Second");
    EXPECT_EQ(f.server->DisplayName, "OVCloudServer(Second)");
    EXPECT_EQ(f.server->EventLog().source(), "Second");
    EXPECT_EQ(f.log.back(), "OVCloudService: Create(\"Second\")");
  }
  {
    // No ini file: every value falls back to its default.
    ServiceFixture f("", false);
    f.server->ServiceCreate({});
    EXPECT_EQ(f.server->Servicename, "OVCloudServer");
    EXPECT_EQ(f.server->DisplayName, "OVCloudServer(\"OVCloudServer\")");
  }
  {
    ServiceFixture f("[general]\nServicename=FromIni\nServicetitle=Title\n");
    f.server->ServiceCreate({});
    EXPECT_EQ(f.server->Servicename, "FromIni");
    EXPECT_EQ(f.server->Servicetitle, "Title");
  }
  for (const char* bad : {"../etc/x", "a/b", ".hidden", "semi;colon"}) {
    ServiceFixture f;
    EXPECT_THROW(f.server->ServiceCreate({"-name", bad}), std::invalid_argument) << bad;
  }
  // The same check applies to a name read from the ini, not only to one given on the command line.
  ServiceFixture f("[general]\nServicename=../../evil\n");
  EXPECT_THROW(f.server->ServiceCreate({}), std::invalid_argument);
}

TEST(StartSettings, TableOfIniValuesAndDefaults) {
  struct Row {
    const char* what;
    const char* ini;
    int checkUpdateInterval;
    // A relative expectation is joined to temp.Dir() at run time, because the temporary path is
    // only known then.
    const char* documentRootBelowTemp;  // "" for an absolute expectation in documentRoot
    const char* documentRoot;
    const char* ip;
    int port;
    bool useSSL;
    bool useauthorization;
    bool useLogger;
    int jwtexpiresafter;
  } rows[] = {
      {"no ini: defaults", nullptr, 86400, "www", "", nullptr, 9000, false, true, false, 60},
      {"interval 2 hours", "[updatecheck]\nupdatecheckinterval=2\nupdatecheckunit=1\n", 7200, "www", "", nullptr, 9000,
       false, true, false, 60},
      {"interval in minutes", "[updatecheck]\nupdatecheckinterval=5\nupdatecheckunit=2\n", 300, "www", "", nullptr,
       9000, false, true, false, 60},
      {"update check off", "[updatecheck]\nuseupdatecheck=0\nupdatecheckinterval=5\n", 0, "www", "", nullptr, 9000,
       false, true, false, 60},
      {"own document root", "[general]\nusewebserver=0\ndocumentroot=/srv/web\n", 86400, "", "/srv/web", nullptr, 9000,
       false, true, false, 60},
      {"values set",
       "[connection]\nIP=10.20.30.40\nport=9100\n[general]\nuseauthorization=0\nuselogger=1\n"
       "jwtexpiresafter=8\n[SSL]\nsslactive=1\n",
       86400, "www", "", "10.20.30.40", 9100, true, false, true, 8},
      {"IP cut to 20 characters", "[connection]\nIP=111.111.111.111,222.222.222.222\n", 86400, "www", "",
       "111.111.111.111,222.", 9000, false, true, false, 60},
  };
  for (const auto& row : rows) {
    // A null ini means that no file is written, not that an empty one is.
    ServiceFixture f(row.ini ? row.ini : "", row.ini != nullptr);
    f.server->ServiceCreate({});
    f.server->ReadStartSettings();
    const auto& c = f.server->config;
    EXPECT_EQ(f.server->CheckUpdateInterval, row.checkUpdateInterval) << row.what;
    // No row sets this interval; it stays 0 in each of them.
    EXPECT_EQ(f.server->CheckIPInterval, 0) << row.what;
    std::string root =
        *row.documentRootBelowTemp ? (f.temp.Dir() / row.documentRootBelowTemp).string() : row.documentRoot;
    EXPECT_EQ(c.DocumentRoot, root) << row.what;
    // Without a setting: the machine's own addresses, loopback left out, cut to 20 characters.
    const std::string ip = row.ip ? row.ip : GetLocalIPAddress(true).substr(0, 20);
    EXPECT_EQ(c.IP, ip) << row.what;
    // Holds for every row, so a configured IP must not start with "127." either.
    EXPECT_NE(c.IP.rfind("127.", 0), 0u) << row.what;
    EXPECT_EQ(c.Port, row.port) << row.what;
    EXPECT_EQ(c.UseSSL, row.useSSL) << row.what;
    EXPECT_EQ(c.useauthorization, row.useauthorization) << row.what;
    EXPECT_EQ(c.UseLogger, row.useLogger) << row.what;
    EXPECT_EQ(c.jwtexpiresafter, row.jwtexpiresafter) << row.what;
    // Neither the API level nor the ini path depends on any row's values.
    EXPECT_EQ(c.REST_API_LEVEL, 1);
    EXPECT_EQ(c.DatabaseInifile, (f.temp.Dir() / "ovcloudservice.ini").string());
    // The log echoes the resolved document root in quotes, so it shows the absolute path even when
    // the root came from the default.
    EXPECT_TRUE(f.Logged("  documentroot = \"" + root + "\"")) << row.what;
  }
}

// The web client's file is read from www/assets/serverconfig.json. useapikey counts as on for the
// string "1" or the number 1, not for true, and the key is taken only when useapikey is on. apiurl
// is cut to 255 characters, and a non-string apiurl becomes its JSON text, so 5 gives "5". A
// leading byte-order mark is skipped. An array, malformed text or very deep nesting logs an error
// and leaves the values empty. Only a missing file uses the [readonly] values from the ini.
TEST(StartSettings, WebClientConfigurationFile) {
  struct Row {
    const char* what;
    // nullopt writes no file, which the last row needs in order to reach the ini fallback.
    std::optional<std::string> json;  // none: no file
    std::string apiUrl;
    bool useApiKey;
    const char* apiKey;
    const char* logged;
  } rows[] = {
      {"object with key", R"({"apiurl":"https://api.example/","apikey":"S3cretKey","useapikey":"1"})",
       "https://api.example/", true, "S3cretKey",
       "Config data found: {\"apiurl\":\"https://api.example/\",\"apikey\":\"*********\",\"useapikey\":\"1\"}"},
      {"number 1 counts", R"({"apiurl":"u","apikey":"k","useapikey":1})", "u", true, "k", "Config data found"},
      {"true does not", R"({"apiurl":"u","apikey":"k","useapikey":true})", "u", false, "", "Config data found"},
      {"a key not in use is not taken", R"({"apiurl":"u","apikey":"k","useapikey":"0"})", "u", false, "",
       "Config data found: {\"apiurl\":\"u\",\"apikey\":\"*\",\"useapikey\":\"0\"}"},
      {"a longer API URL is cut", R"({"apiurl":")" + std::string(300, 'a') + R"("})", std::string(255, 'a'), false, "",
       "Config data found"},
      {"byte-order mark", std::string("\xEF\xBB\xBF") + R"({"apiurl":"u"})", "u", false, "",
       "Config data found: {\"apiurl\":\"u\"}"},
      {"an API URL of another type is its JSON text", R"({"apiurl":5,"apikey":"k"})", "5", false, "",
       "Config data found: {\"apiurl\":5,\"apikey\":\"*\"}"},
      {"array", R"([1,2])", "", false, "", "  ERROR: config data not found: "},
      {"malformed", R"({"apiurl":)", "", false, "", "  ERROR: config data not found: "},
      {"nested 100000 levels before the other members",
       R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"apiurl":"u","apikey":"k"})", "", false,
       "", "  ERROR: config data not found: "},
      {"missing: readonly fallback", std::nullopt, "https://fallback/", true, "iniKey",
       "  ERROR: config file not found or can not be read: "},
  };
  for (const auto& row : rows) {
    // Every row has the same [readonly] section in the ini, so a row that ends with empty values
    // shows that the fallback was not used.
    ServiceFixture f("[readonly]\napiurl=https://fallback/\nuseapikey=1\napikey=iniKey\n");
    if (row.json) WriteFile(f.temp.Dir() / "www" / "assets" / "serverconfig.json", *row.json);
    f.server->ServiceCreate({});
    f.server->ReadStartSettings();
    EXPECT_EQ(f.server->config.ApiUrl, row.apiUrl) << row.what;
    EXPECT_EQ(f.server->config.useApiKey, row.useApiKey) << row.what;
    EXPECT_EQ(f.server->config.ApiKey, row.apiKey) << row.what;
    // The whole log is printed on failure, because the expected line varies by row.
    EXPECT_TRUE(f.Logged(row.logged)) << row.what << "\n" << f.AllLog();
    EXPECT_TRUE(f.Logged("config.apiurl = \"" + row.apiUrl + "\"")) << row.what;
    // The API key never reaches the log.
    EXPECT_EQ(f.AllLog().find("S3cretKey"), std::string::npos);
    // The ini key is masked too, even in the fallback row where it is the key in use.
    EXPECT_EQ(f.AllLog().find("iniKey"), std::string::npos);
  }
}

// A folder at the file's path gives the same error line as a missing file.
TEST(StartSettings, AFolderInPlaceOfTheWebClientFileCountsAsMissing) {
  ServiceFixture f;
  fs::create_directories(f.temp.Dir() / "www" / "assets" / "serverconfig.json");  // exists, but no file
  f.server->ServiceCreate({});
  f.server->ReadStartSettings();
  EXPECT_TRUE(f.Logged("ERROR: config file not found or can not be read")) << f.AllLog();
}

// One fixture runs a full cycle twice, which shows that stopping releases the port so that the
// same server object can bind it again.
TEST(ServiceStart, StartsServesAndStopsReleasingThePort) {
  unsigned short port = FreePort();
  ServiceFixture f("[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  WriteFile(f.temp.Dir() / "www" / "index.html", "<h1>hello</h1>");
  f.server->ServiceCreate({"-name", "InProcess"});
  bool started = false;
  f.server->ServiceStart(started);
  ASSERT_TRUE(started) << f.AllLog();
  EXPECT_EQ(f.server->Bindings().size(), 1u);  // 127.0.0.1 twice is one binding
  EXPECT_TRUE(f.events->contains(EventType::Information, "OVCloudService started successfully"));
  // The event source is the name given with -name, not the default service name.
  EXPECT_EQ(f.events->records()[0].source, "InProcess");
  EXPECT_TRUE(f.Logged("OVCloudService: Started successfully"));
  EXPECT_TRUE(f.Logged("OVCloudService: Start(\"InProcess\")"));

  // No file exists for this path; the answer is the page from index.html.
  auto answer = Get(port, "/some/client/route");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "<h1>hello</h1>");  // index.html fallback

  bool stopped = false;
  f.server->ServiceStop(stopped);
  EXPECT_TRUE(stopped);
  // Checked against this process's own sockets, so after the stop nothing in the test process
  // still listens on the port.
  EXPECT_FALSE(Listens(::getpid(), "127.0.0.1", port));
  EXPECT_TRUE(f.events->contains(EventType::Information, "OVCloudService stopped successfully"));
  EXPECT_TRUE(f.Logged("OVCloudService: Stop(\"InProcess\")"));

  // A second start in the same process binds the port again.
  f.server->ServiceStart(started);
  // ASSERT, because the checks after it would only repeat the failure if the second start had
  // failed.
  ASSERT_TRUE(started);
  EXPECT_TRUE(Listens(::getpid(), "127.0.0.1", port));
  f.server->ServiceStop(stopped);
  EXPECT_FALSE(Listens(::getpid(), "127.0.0.1", port));
}

// The service's static answers go past its middlewares as before: CORS headers on the file and on its 304, and
// the API behind them still asks for a login.
TEST(ServiceStart, StaticFilesKeepCorsAndTheApiItsLoginCheck) {
  unsigned short port = FreePort();
  ServiceFixture f("[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  WriteFile(f.temp.Dir() / "www" / "index.html", "<h1>hello</h1>");
  f.server->ServiceCreate({"-name", "InProcessStatic"});
  bool started = false;
  f.server->ServiceStart(started);
  ASSERT_TRUE(started) << f.AllLog();

  // A direct file request answers 200 with both CORS headers set.
  const auto page = Get(port, "/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<h1>hello</h1>");
  EXPECT_EQ(page.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(page.header("Access-Control-Allow-Credentials"), "true");
  // The ETag is needed to make the conditional request below.
  const std::string etag = page.header("ETag");
  ASSERT_FALSE(etag.empty());
  // Sending back the same ETag yields 304 with an empty body, and the CORS header is still
  // present.
  const auto unchanged = Get(port, "/index.html", {{"If-None-Match", etag}});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
  EXPECT_EQ(unchanged.header("Access-Control-Allow-Origin"), "*");

  // With or without a query string, the API answers 401 without a login, and it carries the CORS
  // header on that 401 as well.
  for (const char* target : {"/api/times", "/api/times?pagesize=50&pagenumber=2"}) {
    const auto api = Get(port, target);
    EXPECT_EQ(api.status, 401) << target;
    EXPECT_EQ(api.header("Access-Control-Allow-Origin"), "*") << target;
  }
  bool stopped = false;
  f.server->ServiceStop(stopped);
  EXPECT_TRUE(stopped);
}

TEST(ServiceStart, BusyPortFailsAndLeavesNothingListening) {
  BusyPort busy("127.0.0.2");
  ASSERT_GE(busy.fd, 0);
  const unsigned short port = busy.port;
  // 127.0.0.1 binds first, then 127.0.0.2 fails: the first listener must be closed again.
  ServiceFixture f("[connection]\nIP=127.0.0.2\nport=" + std::to_string(port) + "\n");
  f.server->ServiceCreate({});
  // Starts as true, so the expectation below shows that ServiceStart itself wrote false.
  bool started = true;
  f.server->ServiceStart(started);
  EXPECT_FALSE(started);
  auto records = f.events->records();
  // Exactly one event is written, and it is an error; no success event comes before it.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, EventType::Error);
  EXPECT_EQ(records[0].text.rfind("Error starting OVCloudServer: ", 0), 0u) << records[0].text;
  EXPECT_NE(records[0].text.find("in use"), std::string::npos) << records[0].text;
  EXPECT_TRUE(f.Logged("Error starting OVCloudServer: "));
  // StartFailure returns the same text that went into the event log.
  EXPECT_EQ(f.server->StartFailure(), records[0].text);
  EXPECT_FALSE(f.Logged("Started successfully"));
  EXPECT_FALSE(Listens(::getpid(), "127.0.0.1", port));
  // After the failure the server holds no listener object.
  EXPECT_EQ(f.server->LServer, nullptr);
}

// The adjust callback gives the server a plain extra port next to the TLS port, and useport80=1
// turns it on. openssl must be runnable in a shell, since the certificate and key are made fresh
// for each run.
TEST(ServiceStart, PlainExtraPortRedirectsToHttpsWhileTlsIsOn) {
  unsigned short port = FreePort(), plain = FreePort();
  auto adjust = [&](TOVCloudServerOptions& options) {
    options.plainExtraPort = plain;
    options.extraPortAddress = "127.0.0.1";
  };
  ServiceFixture f("[SSL]\nsslactive=1\nSCERT=cert.pem\nRSAKEY=key.pem\n[connection]\nIP=127.0.0.1\nport=" +
                       std::to_string(port) + "\nuseport80=1\n",
                   true, adjust);
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
                        (f.temp.Dir() / "key.pem").string() + "' -out '" + (f.temp.Dir() / "cert.pem").string() +
                        "' >/dev/null 2>&1";
  // A failed certificate command stops the test here rather than showing up later as a failed
  // start.
  ASSERT_EQ(std::system(command.c_str()), 0);
  f.server->ServiceCreate({});
  bool started = false;
  f.server->ServiceStart(started);
  ASSERT_TRUE(started) << f.AllLog();
  EXPECT_TRUE(f.server->LIOHandleSSL);
  EXPECT_TRUE(f.Logged("  SSL = \"Active\""));
  EXPECT_TRUE(f.Logged("  Initializing SSL: OK"));

  auto answer = RawRequest("127.0.0.1", plain, "GET /a%20b?x=1 HTTP/1.1\r\nHost: h:80\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(answer.header("Location"), "https://h:" + std::to_string(port) + "/a%20b?x=1");
  // A Host header that cannot be used falls back to the name "myserver".
  answer = RawRequest("127.0.0.1", plain, "GET / HTTP/1.1\r\nHost: bad host\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.header("Location"), "https://myserver:" + std::to_string(port) + "/");
  // The main port speaks TLS: a plain request gets no HTTP answer.
  EXPECT_EQ(Get(port, "/").status, 0);
  bool stopped = false;
  f.server->ServiceStop(stopped);
  // Stopping also closes the plain extra port.
  EXPECT_FALSE(Listens(::getpid(), "127.0.0.1", plain));
}

// A certificate or key that cannot be loaded fails the start with an error event, and the main
// port is not left listening.
TEST(ServiceStart, MissingCertificateFailsTheStart) {
  unsigned short port = FreePort();
  ServiceFixture f("[SSL]\nsslactive=1\nSCERT=missing.pem\nRSAKEY=missing.key\n[connection]\nIP=127.0.0.1\nport=" +
                   std::to_string(port) + "\n");
  f.server->ServiceCreate({});
  bool started = true;
  f.server->ServiceStart(started);
  EXPECT_FALSE(started);
  EXPECT_TRUE(f.events->contains(EventType::Error, "Error starting OVCloudServer: "));
  EXPECT_FALSE(Listens(::getpid(), "127.0.0.1", port));
}

// Deleted: report*.pdf files, in any case of letters, last changed before yesterday's local
// midnight, plus leftovers named "report" and six characters with a .pdf, .xlsx or .csv ending,
// whatever their age. Kept: newer report PDFs, other names or endings, and a leftover dated after
// the start.
TEST(ServiceStart, OldAndLeftoverReportFilesAreDeletedAndLogged) {
  unsigned short port = FreePort();
  ServiceFixture f("[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n");
  // The plain program log lands where the per-user setting points.
  ScopedEnv config("XDG_CONFIG_HOME", (f.temp.Dir() / "config").string());
  // Points the service's log folder into the temporary folder, so the log can be read back below.
  WriteRegUserParam("Configuration", "Logfilepath", TVariant((f.temp.Dir() / "logs").string()));

  // Setting tm_mday to one less may give 0 on the first of a month; mktime normalizes that to the
  // last day of the month before. tm_isdst=-1 lets mktime work out daylight saving time itself.
  auto yesterdaysMidnight = [](std::time_t at) {
    std::tm midnight{};
    localtime_r(&at, &midnight);
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_mday -= 1;
    midnight.tm_isdst = -1;
    return std::mktime(&midnight);
  };
  std::time_t now = std::time(nullptr);
  const std::time_t yesterday = yesterdaysMidnight(now);
  auto stamp = [&](const char* name, std::time_t at) {
    WriteFile(f.temp.Dir() / name, "x");
    // Both the access time and the modification time are set to the same second.
    timespec times[2] = {{at, 0}, {at, 0}};
    ::utimensat(AT_FDCWD, (f.temp.Dir() / name).c_str(), times, 0);
  };
  // Seventy-two hours before yesterday's midnight: clearly old, so it is deleted.
  stamp("report1.pdf", yesterday - 72 * 3600);
  // One minute before yesterday's midnight, with the extension in capitals: deleted as well.
  stamp("REPORT3.PDF", yesterday - 60);
  stamp("report2.pdf", now);
  stamp("report4.pdf", yesterday + 30);  // over 24 hours old for most of today, yet after yesterday's midnight
  stamp("other.pdf", yesterday - 72 * 3600);
  stamp("report.txt", yesterday - 72 * 3600);
  // What a process ended by kill -9 left of its answers goes, whatever its age; a file of this run stays.
  stamp("reportAb12Cd.pdf", now - 5);
  stamp("reportX1y2Z3.xlsx", now - 5);
  // One hour in the future, so the start counts it as a file of the current run.
  stamp("reportQ9w8E7.csv", now + 3600);
  stamp("reportAb12Cd.pdf.txt", now - 5);
  f.server->ServiceCreate({});
  bool started = false;
  f.server->ServiceStart(started);
  ASSERT_TRUE(started);
  // The start takes yesterday's midnight of its own clock: past midnight since the files were stamped, it took
  // the day after (or either of the two), and then the file of yesterday's first minute is no longer of "yesterday".
  const bool sameDay = yesterdaysMidnight(std::time(nullptr)) == yesterday;
  EXPECT_FALSE(fs::exists(f.temp.Dir() / "report1.pdf"));
  EXPECT_FALSE(fs::exists(f.temp.Dir() / "REPORT3.PDF"));
  EXPECT_TRUE(fs::exists(f.temp.Dir() / "report2.pdf"));
  // report4.pdf is checked only while the test's day has not changed, for the reason given in the
  // comment above.
  if (sameDay) {
    EXPECT_TRUE(fs::exists(f.temp.Dir() / "report4.pdf"));
  }
  EXPECT_TRUE(fs::exists(f.temp.Dir() / "other.pdf"));
  EXPECT_TRUE(fs::exists(f.temp.Dir() / "report.txt"));
  EXPECT_FALSE(fs::exists(f.temp.Dir() / "reportAb12Cd.pdf"));
  EXPECT_FALSE(fs::exists(f.temp.Dir() / "reportX1y2Z3.xlsx"));
  EXPECT_TRUE(fs::exists(f.temp.Dir() / "reportQ9w8E7.csv"));
  EXPECT_TRUE(fs::exists(f.temp.Dir() / "reportAb12Cd.pdf.txt"));
  std::string log;
  // Reads every file in the log folder, so the test does not depend on how the log file is named.
  for (const auto& entry : fs::directory_iterator(f.temp.Dir() / "logs")) log += ReadFile(entry.path());
  // Each deleted file gets its own log line: two spaces, the text, the full path and a newline.
  EXPECT_NE(log.find("  Lösche Datei: " + (f.temp.Dir() / "report1.pdf").string() + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Lösche Datei: " + (f.temp.Dir() / "REPORT3.PDF").string() + "\n"), std::string::npos) << log;
  if (sameDay) {
    EXPECT_EQ(log.find("report4.pdf"), std::string::npos) << log;
  }
  bool stopped = false;
  f.server->ServiceStop(stopped);
}

// The secret file sits next to the ini with the .jwtsecret ending. The first load creates a secret
// of at least 64 characters with mode 0600, and later loads return the same secret. Wider rights
// are narrowed back to 0600, and a file holding a short value is replaced with a new secret. A
// jwtsecret in the ini takes precedence: 40 characters are used as they are, while 8 characters
// throw runtime_error instead of being replaced.
TEST(JWTSecret, MadeOnceKeptPrivateAndNeverShort) {
  TempFolder temp;
  std::string ini = (temp.Dir() / "ovcloudservice.ini").string();
  std::string file = OVJWTSecretFileFor(ini);
  EXPECT_EQ(file, (temp.Dir() / "ovcloudservice.jwtsecret").string());

  std::string first = OVLoadJWTSecret(ini);
  EXPECT_GE(first.size(), 64u);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(OVLoadJWTSecret(ini), first);  // kept across starts

  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(OVLoadJWTSecret(ini), first);
  ::stat(file.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // narrowed again

  WriteFile(file, "short\n");
  std::string replaced = OVLoadJWTSecret(ini);
  EXPECT_NE(replaced, "short");
  EXPECT_GE(replaced.size(), 64u);

  WriteFile(ini, "[general]\njwtsecret=" + std::string(40, 'k') + "\n");
  EXPECT_EQ(OVLoadJWTSecret(ini), std::string(40, 'k'));
  WriteFile(ini, "[general]\njwtsecret=tooshort\n");
  EXPECT_THROW(OVLoadJWTSecret(ini), std::runtime_error);
}

namespace {

// An SQLite database file with one table, or with none.
void MakeSqliteFile(const fs::path& file, bool withTable) {
  platform::db::ConnectionDefinition definition;
  definition.driver = "SQLITE";
  definition.database = file.string();
  definition.createDatabase = true;
  auto connection = platform::db::connect(definition);
  connection->execute(withTable ? "create table users (user_nr varchar(38))" : "pragma user_version = 7");
}

// Includes the setuid, setgid and sticky bits through the 07777 mask; a path that cannot be
// stat'ed reads as 0.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

}  // namespace

// A database that is not there is a failed start with its reason, never an empty file made on the spot.
TEST(ServiceStart, TheSqliteDatabaseMustBeThereWithItsTables) {
  // Each row prepares data.sqlite in its own way before the start, and expects the reason text
  // that follows the quoted path in the failure message.
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  } rows[] = {
      {"missing", [](const fs::path&) {}, "\" does not exist"},
      {"empty file", [](const fs::path& file) { WriteFile(file, ""); }, "\" is empty: it holds no tables"},
      {"no tables", [](const fs::path& file) { MakeSqliteFile(file, false); }, "\" is empty: it holds no tables"},
      {"a folder", [](const fs::path& file) { fs::create_directories(file); }, "\" is not a file"},
  };
  for (const Row& row : rows) {
    // Adds the row's name to every failure in this iteration of the loop.
    SCOPED_TRACE(row.name);
    const unsigned short port = FreePort();
    ServiceFixture f("[database]\nDriverID=SQLITE\nDatabase=data.sqlite\n[connection]\nIP=127.0.0.1\nport=" +
                     std::to_string(port) + "\n");
    const fs::path file = f.temp.Dir() / "data.sqlite";
    row.make(file);
    // Recorded before the start, so that the check at the end of the loop shows the start neither
    // created nor removed the path.
    const bool existed = fs::exists(file);
    f.server->ServiceCreate({});
    bool started = true;
    f.server->ServiceStart(started);
    EXPECT_FALSE(started);
    // Prefix, the path in quotes, then the reason; each reason begins with the closing quote.
    const std::string failure = "Error starting OVCloudServer: The SQLite database \"" + file.string() + row.reason;
    EXPECT_EQ(f.server->StartFailure(), failure);
    EXPECT_TRUE(f.events->contains(EventType::Error, failure));
    EXPECT_TRUE(f.Logged(failure)) << f.AllLog();
    EXPECT_FALSE(Listens(::getpid(), "127.0.0.1", port));
    EXPECT_EQ(fs::exists(file), existed);
  }
  // With a table present the start succeeds, StartFailure is empty, and the stop is graceful.
  const unsigned short port = FreePort();
  ServiceFixture f("[database]\nDriverID=SQLITE\nDatabase=data.sqlite\n[connection]\nIP=127.0.0.1\nport=" +
                   std::to_string(port) + "\n");
  MakeSqliteFile(f.temp.Dir() / "data.sqlite", true);
  f.server->ServiceCreate({});
  bool started = false;
  f.server->ServiceStart(started);
  EXPECT_TRUE(started) << f.AllLog();
  EXPECT_EQ(f.server->StartFailure(), "");
  bool stopped = false;
  f.server->ServiceStop(stopped);
  EXPECT_TRUE(f.server->StoppedGracefully);
}

// A database copied in with rights for everyone, its journals, a logs folder made by hand: the start takes away
// what the service would not have given them, and adds nothing.
TEST(ServiceStart, WhatTheServiceWritesLosesTheRightsItWouldNotHaveGiven) {
  // StopGraceSeconds in [connection] sets StopGrace, which is checked at the end. The rows show
  // the rule: files keep at most 0640 and the folder at most 0750, the execute bits are dropped
  // from files, and a mode already narrower, as with 0600, is left unchanged.
  const unsigned short port = FreePort();
  ServiceFixture f("[database]\nDriverID=SQLITE\nDatabase=data.sqlite\n[connection]\nIP=127.0.0.1\nport=" +
                   std::to_string(port) + "\nStopGraceSeconds=4\n");
  const fs::path dir = f.temp.Dir();
  MakeSqliteFile(dir / "data.sqlite", true);
  WriteFile(dir / "data.sqlite-wal", "");
  WriteFile(dir / "data.sqlite-shm", "");
  WriteFile(dir / "logs" / "OVCloudService 2026-01-01.log", "line\n");
  WriteFile(dir / "logs" / "private.log", "line\n");
  struct Row {
    const char* name;
    unsigned before, after;
  } rows[] = {{"data.sqlite", 0644, 0640},
              {"data.sqlite-wal", 0666, 0640},
              {"data.sqlite-shm", 0755, 0640},
              {"logs", 0777, 0750},
              {"logs/OVCloudService 2026-01-01.log", 0644, 0640},
              {"logs/private.log", 0600, 0600}};
  // The modes are set after the files are written, so each row starts from its own before value.
  for (const Row& row : rows) ::chmod((dir / row.name).c_str(), row.before);
  f.server->ServiceCreate({});
  bool started = false;
  f.server->ServiceStart(started);
  ASSERT_TRUE(started) << f.AllLog();
  // Large enough for "from 0644 to 0640" and any other four-digit octal pair.
  char change[32];
  for (const Row& row : rows) {
    // The journals may be gone again: SQLite removes them when the last connection closes.
    if (fs::exists(dir / row.name)) {
      EXPECT_EQ(Mode(dir / row.name), row.after) << row.name;
    }
    std::snprintf(change, sizeof change, "from %04o to %04o", row.before, row.after);
    // A log line is expected only when the mode actually changed, so the row for private.log must
    // not be logged.
    EXPECT_EQ(f.Logged("  Rights of \"" + (dir / row.name).string() + "\" limited " + change), row.before != row.after)
        << row.name << "\n"
        << f.AllLog();
  }
  // The value 4 comes from the ini key set in the fixture above.
  EXPECT_EQ(f.server->StopGrace, std::chrono::seconds(4));
  bool stopped = false;
  f.server->ServiceStop(stopped);
}
