/*
 * Tests the web module that hosts the service: token lifetime and claims, defaults read from the
 * ini file, the registered list serializer, the controller table, the middleware chain, token
 * checks and the rotating framework log. Most tests build a ModuleFixture from an ini text and
 * then send requests made by Request straight into the module's engine (FMVC->Handle), so no
 * socket is involved. Tests that need a route of known size add TBytesController to that engine
 * after WebModuleCreate. The log test uses TOVRotatingLogFile on its own as an spdlog sink.
 */
#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <cerrno>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"
#include "platform/web/CompressionMiddleware.h"
#include "platform/web/Jwt.h"
#include "server/core/OVStringListSerializer.h"
#include "server/domain/BusinessObject.Users.h"
#include "server/host/OVRotatingLogFile.h"
#include "server/host/WebModuleOV.h"
#include "server/rest/Controller.Routes.h"

using namespace ovtest;
namespace fs = std::filesystem;
namespace web = platform::web;

namespace {

// Secret passed to every module the fixture builds; tests sign tokens with it so that the module
// accepts them.
const std::string kSecret(64, 's');

// Writes the ini file and www/index.html into a fresh temporary folder before building the module,
// so both exist when the module starts. The module gets the ini path, the folder and kSecret, and
// WebModuleCreate runs before any test code uses it.
struct ModuleFixture {
  TempFolder temp;
  std::unique_ptr<TWebModuleOV> module;
  explicit ModuleFixture(const std::string& ini) {
    WriteFile(temp.Dir() / "ovcloudservice.ini", ini);
    WriteFile(temp.Dir() / "www" / "index.html", "<p>start</p>");
    module = std::make_unique<TWebModuleOV>((temp.Dir() / "ovcloudservice.ini").string(), temp.Dir().string(), kSecret);
    module->WebModuleCreate();
  }
};

// Answers a body of the size given in the path: GET /api/bytes/1025.
class TBytesController : public web::WebController {
 public:
  // The count comes from the route's ($count) placeholder, so GET /api/bytes/1025 answers 1025
  // letters 'a'; a count that is not a number makes std::stoul throw.
  void Bytes() {
    Context().response().body = std::string(std::stoul(PathParam("count")), 'a');
    Context().response().contentType = "text/plain";
  }
};

// Every request comes from the loopback address and has no body; headers are moved into the
// request.
web::WebContext Request(const std::string& method, const std::string& path, web::HeaderMap headers = {}) {
  web::WebContext context;
  context.request().method = method;
  context.request().path = path;
  context.request().headers = std::move(headers);
  context.request().clientAddress = "127.0.0.1";
  return context;
}

}  // namespace

// Each row gives the settings and the lifetime in minutes that is expected back. Per the table, a
// disabled setting, a zero or a negative amount gives a year (365 * 1440). Unit 1 counts hours (8
// -> 480), units 0 and -1 count days (5 -> 7200), and units 2 and 7 count minutes.
TEST(TokenLifetime, TableOfSettings) {
  struct Row {
    bool usejwtexpiration;
    int after, unit;
    long long minutes;
  } rows[] = {
      {true, 0, 0, 365 * 1440}, {false, 8, 1, 365 * 1440}, {true, 8, 1, 480}, {true, 1, 0, 1440},
      {true, 5, -1, 7200},      {true, 5, 2, 5},           {true, 5, 7, 5},   {true, -3, 2, 365 * 1440},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TWebModuleOV::TokenLifetimeMinutes(row.usejwtexpiration, row.after, row.unit), row.minutes)
        << row.usejwtexpiration << " " << row.after << " " << row.unit;
    // The same row is also written as an ini file, which checks that the module reads these three
    // keys and passes them to the same rule.
    ModuleFixture f("[general]\nusejwtexpiration=" + std::to_string(row.usejwtexpiration) +
                    "\njwtexpiresafter=" + std::to_string(row.after) +
                    "\njwtexpiresafterunit=" + std::to_string(row.unit) + "\nuselogger=0\n");
    web::JwtClaims claims;
    f.module->SetupJWTClaims(claims);
    EXPECT_EQ(claims.issuer, "Orvella");
    // The token is valid from five minutes before it was issued.
    EXPECT_EQ(claims.notBefore, claims.issuedAt - 300);
    // The issue time is the current time, with two seconds allowed for a slow run.
    EXPECT_LE(std::llabs(claims.issuedAt - web::JwtClaims::Now()), 2);
    // The claims are in seconds, so a lifetime of 480 minutes is 28800 seconds between issue and
    // expiry.
    EXPECT_EQ(claims.expirationTime - claims.issuedAt, row.minutes * 60)
        << row.usejwtexpiration << " " << row.after << " " << row.unit;
  }
}

TEST(WebModule, DefaultsAndEngineConfiguration) {
  ModuleFixture f("[general]\nuselogger=0\n");
  const TWebModuleOV& m = *f.module;
  EXPECT_EQ(m.Servicename, "OVCloudServer");
  EXPECT_EQ(m.jwtexpiresafter, 1440);  // 1 day in minutes
  EXPECT_TRUE(m.usecors && m.usecompression && m.usehtmlstatus && m.usewebserver && m.useauthorization);
  EXPECT_EQ(m.corsorigin, "*");
  EXPECT_EQ(m.documentroot, (f.temp.Dir() / "www").string());
  const web::WebEngineOptions& engine = m.FMVC->Options();
  EXPECT_EQ(engine.documentRoot, (f.temp.Dir() / "www").string());
  EXPECT_EQ(engine.fallbackResource, "index.html");
  EXPECT_NE(engine.sessionStore, nullptr);  // web sessions live in memory

  // usewebserver=0 empties the engine's document root even though documentroot names a folder. An
  // empty corsorigin falls back to "*".
  ModuleFixture own("[general]\nuselogger=0\nusewebserver=0\ndocumentroot=/srv/x\n[connection]\ncorsorigin=\n");
  EXPECT_EQ(own.module->FMVC->Options().documentRoot, "");  // no static files
  EXPECT_EQ(own.module->corsorigin, "*");
}

TEST(WebModule, ListsOfStringsGoThroughTheRegisteredSerializer) {
  ModuleFixture f("[general]\nuselogger=0\n");
  const web::TypeSerializers& serializers = f.module->FMVC->Serializers();
  // The lookup is keyed by content type and charset. The list serializer answers for JSON in utf-8
  // only, and the XML lookup below gets nothing.
  const auto* lists = serializers.Find<std::vector<std::string>>("application/json", "utf-8");
  ASSERT_NE(lists, nullptr);
  EXPECT_NE(dynamic_cast<const TOVStringListSerializer*>(lists), nullptr);
  EXPECT_EQ(serializers.Find<std::vector<std::string>>("text/xml", "UTF-8"), nullptr);
  // The global accessor hands back the same instance that is registered with the engine, not a
  // second one.
  EXPECT_EQ(&OVStringListSerializer(&serializers), lists);

  // Round trip, in order, with texts JSON would escape; reading adds to what the list holds.
  const std::vector<std::string> groups{"{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}", "", "zwei \"Wörter\"\n", "b", "a"};
  const nlohmann::ordered_json array = lists->Serialize(groups);
  // Order, the empty string, quotes, the newline and non-ASCII text all survive the trip into
  // JSON.
  EXPECT_EQ(array.dump(), R"(["{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}","","zwei \"Wörter\"\n","b","a"])");
  std::vector<std::string> read{"kept"};
  // Deserialize appends to the list it is given, which is why "kept" stays first.
  lists->Deserialize(nlohmann::ordered_json::parse(array.dump()), read);
  std::vector<std::string> expected{"kept"};
  expected.insert(expected.end(), groups.begin(), groups.end());
  EXPECT_EQ(read, expected);
  lists->Deserialize(nlohmann::ordered_json::array(), read);  // an empty array leaves the list as it was
  EXPECT_EQ(read, expected);
  std::vector<std::string> mixed;
  // Elements that are not strings are turned into text, so 1 becomes "1" and true becomes "true".
  lists->Deserialize(nlohmann::ordered_json::parse(R"([1, "x", true])"), mixed);
  EXPECT_EQ(mixed, (std::vector<std::string>{"1", "x", "true"}));

  // The user's groups are written and read through it.
  TOVUser user;
  user.usergroups = groups;
  const nlohmann::ordered_json json = OVUserToJson(user, &serializers);
  EXPECT_EQ(json.at("usergroups"), array);
  TOVUser back;
  back.usergroups = {"dropped"};
  // Unlike a bare Deserialize, reading a user replaces its groups: "dropped" is gone afterwards.
  OVUserFromJson(back, json, &serializers);
  EXPECT_EQ(back.usergroups, groups);
}

TEST(WebModule, ControllerTableKeepsTheRegistrationOrder) {
  const auto& table = OVRestControllerTable();
  // The table has 33 rows in registration order; index 11 is TTimesController.
  ASSERT_EQ(table.size(), 33u);
  EXPECT_EQ(table.front().className, "TClientsController");
  EXPECT_EQ(table[11].className, "TTimesController");
  EXPECT_EQ(table.back().className, "TUsergroupsController");

  // Every row of the table names a built controller.
  std::set<std::string> built;
  for (const auto& row : table) built.insert(row.className);
  // Authorization is off so that each route answers without a token, and a 404 can only come from
  // routing.
  ModuleFixture f("[general]\nuselogger=0\nuseauthorization=0\n");
  std::set<std::string> registered;
  for (const auto& row : table) {
    SCOPED_TRACE(row.className);
    registered.insert(row.className);
    const web::ControllerRegistration registration = row.registration;
    // The registration names its own class and the engine can make one of it.
    const std::string name = registration.controllerName;
    // The part after the last '.' must equal the class name. When there is no dot, rfind gives
    // npos and npos + 1 wraps to 0, so the whole name is compared.
    EXPECT_EQ(name.substr(name.rfind('.') + 1), row.className);
    ASSERT_TRUE(registration.factory);
    EXPECT_NE(registration.factory(), nullptr);
    ASSERT_FALSE(registration.routes.empty());
    // Its first route reaches it through the service's engine: not the engine's 404 for an unknown route.
    const web::ActionRoute& route = registration.routes.front();
    std::string path = registration.classPath + route.path;
    // Replaces each ($name) placeholder with "x", so that, for example, /api/bytes/($count)
    // becomes /api/bytes/x and can be requested.
    for (std::size_t at; (at = path.find("($")) != std::string::npos;)
      path.replace(at, path.find(')', at) - at + 1, "x");
    // Uses the first method the route allows, checked in the order GET, POST, PUT; otherwise it
    // uses DELETE.
    const char* method = (route.methods & web::kGet)    ? "GET"
                         : (route.methods & web::kPost) ? "POST"
                         : (route.methods & web::kPut)  ? "PUT"
                                                        : "DELETE";
    auto context = Request(method, path);
    f.module->FMVC->Handle(context);
    // (The system information answers its own 404 when it cannot read the database, which this module has not.)
    if (context.response().status == 404) {
      EXPECT_NE(context.response().body.find("Database access error"), std::string::npos);
    }
    // TSystemController is the only class allowed a 404 here, and only with the database error
    // checked just above.
    EXPECT_TRUE(context.response().status != 404 || row.className == std::string("TSystemController"))
        << method << " " << path << ": " << context.response().body;
    // A path under the same class path that matches no route must answer 404. This shows that the
    // non-404 above came from the route itself.
    auto unknown = Request(method, registration.classPath + "/no/such/route/here");
    f.module->FMVC->Handle(unknown);
    EXPECT_EQ(unknown.response().status, 404) << context.response().body;
  }
  EXPECT_EQ(registered, built);
}

TEST(WebModule, MiddlewareChainThroughTheEngine) {
  ModuleFixture f("[general]\nuselogger=0\nuseauthorization=0\n");
  f.module->FMVC->AddController(web::RegisterController<TBytesController>(
      "Test.TBytesController", "/api/bytes",
      {{web::kGet, "/($count)", "Bytes", web::Action(&TBytesController::Bytes)}}));
  const web::WebEngine& engine = *f.module->FMVC;

  // A CORS preflight on an API path is answered 200 with the full set of CORS headers and is not
  // passed to a controller.
  auto preflight = Request("OPTIONS", "/api/times");
  engine.Handle(preflight);
  EXPECT_EQ(preflight.response().status, 200);
  EXPECT_EQ(preflight.response().headers["Access-Control-Allow-Origin"], "*");
  EXPECT_EQ(preflight.response().headers["Access-Control-Allow-Credentials"], "true");
  EXPECT_EQ(preflight.response().headers["Access-Control-Allow-Methods"], "POST, GET, OPTIONS, PUT, DELETE");
  EXPECT_EQ(preflight.response().headers["Access-Control-Expose-Headers"],
            "authentication, authorization, ov-total-count, apikey");

  auto unknown = Request("GET", "/api/nope");
  engine.Handle(unknown);
  EXPECT_EQ(unknown.response().status, 404);
  // The engine's 404 is a JSON body carrying the status code, and it still carries the CORS
  // origin.
  EXPECT_NE(unknown.response().body.find("\"statuscode\":404"), std::string::npos);
  EXPECT_EQ(unknown.response().headers["Access-Control-Allow-Origin"], "*");

  // A path that is neither an API route nor a file answers 200, unlike /api/nope.
  auto page = Request("GET", "/somewhere");
  engine.Handle(page);
  EXPECT_EQ(page.response().status, 200);

  struct Row {
    int size;
    const char* acceptEncoding;
    bool compressed;
  } rows[] = {{1024, "deflate", false}, {1025, "deflate", true}, {1025, "gzip", false}, {5000, "gzip, deflate", true}};
  for (const auto& row : rows) {
    web::HeaderMap headers;
    headers["Accept-Encoding"] = row.acceptEncoding;
    auto context = Request("GET", "/api/bytes/" + std::to_string(row.size), headers);
    engine.Handle(context);
    ASSERT_EQ(context.response().status, 200) << context.response().body;
    bool deflated = context.response().headers.count("Content-Encoding") &&
                    context.response().headers["Content-Encoding"] == "deflate";
    EXPECT_EQ(deflated, row.compressed) << row.size << " " << row.acceptEncoding;
    // Deflated bodies are unpacked, so the content check is the same in every row.
    std::string body = deflated ? web::DeflateDecompress(context.response().body) : context.response().body;
    EXPECT_EQ(body, std::string(row.size, 'a'));
  }

  // Until the login handler exists every login is refused.
  web::HeaderMap login;
  login["jwtusername"] = "admin";
  login["jwtpassword"] = "admin";
  auto refused = Request("POST", "/api/login", login);
  engine.Handle(refused);
  EXPECT_GE(refused.response().status, 400);
  // After the refused login the engine still serves other requests normally.
  auto after = Request("GET", "/api/bytes/10");
  engine.Handle(after);
  EXPECT_EQ(after.response().status, 200);
}

TEST(WebModule, RoutesNeedATokenWhenAuthorizationIsOn) {
  ModuleFixture f("[general]\nuselogger=0\n");
  f.module->FMVC->AddController(web::RegisterController<TBytesController>(
      "Test.TBytesController", "/api/bytes",
      {{web::kGet, "/($count)", "Bytes", web::Action(&TBytesController::Bytes)}}));
  auto context = Request("GET", "/api/bytes/10");
  f.module->FMVC->Handle(context);
  // With authorization on, a request without a token is refused with 401.
  EXPECT_EQ(context.response().status, 401);
  EXPECT_EQ(context.response().headers["Access-Control-Allow-Origin"], "*");  // refusals carry CORS too

  // A token signed with the service's secret and claims from SetupJWTClaims is accepted.
  web::JwtClaims claims;
  f.module->SetupJWTClaims(claims);
  claims.custom["username"] = "admin";
  web::HeaderMap headers;
  // The token goes in the Authentication header with a lowercase "bearer " prefix.
  headers["Authentication"] = "bearer " + web::JwtEncode(claims, kSecret);
  auto authorized = Request("GET", "/api/bytes/10", headers);
  f.module->FMVC->Handle(authorized);
  EXPECT_EQ(authorized.response().status, 200) << authorized.response().body;

  // Same claims, but signed with a different 64-character secret, so the signature check fails.
  headers["Authentication"] = "bearer " + web::JwtEncode(claims, std::string(64, 'x'));
  auto forged = Request("GET", "/api/bytes/10", headers);
  f.module->FMVC->Handle(forged);
  EXPECT_EQ(forged.response().status, 401);

  // Signed with the right secret, but issued by someone else (or by no one).
  for (const char* issuer : {"Other", ""}) {
    // Copies the valid claims and changes only the issuer, so the issuer alone decides the
    // refusal.
    web::JwtClaims foreign = claims;
    foreign.issuer = issuer;
    headers["Authentication"] = "bearer " + web::JwtEncode(foreign, kSecret);
    auto refused = Request("GET", "/api/bytes/10", headers);
    f.module->FMVC->Handle(refused);
    EXPECT_EQ(refused.response().status, 401) << issuer;
  }
}

TEST(WebModule, SwitchedOffMiddlewares) {
  // Turns off CORS, compression and authorization all at once, so the request below gets none of
  // their effects.
  ModuleFixture f("[general]\nuselogger=0\nusecors=0\nusecompression=0\nuseauthorization=0\n");
  f.module->FMVC->AddController(web::RegisterController<TBytesController>(
      "Test.TBytesController", "/api/bytes",
      {{web::kGet, "/($count)", "Bytes", web::Action(&TBytesController::Bytes)}}));
  web::HeaderMap headers;
  headers["Accept-Encoding"] = "deflate";
  auto context = Request("GET", "/api/bytes/4000", headers);
  f.module->FMVC->Handle(context);
  EXPECT_EQ(context.response().status, 200);
  EXPECT_EQ(context.response().headers.count("Access-Control-Allow-Origin"), 0u);
  EXPECT_EQ(context.response().headers.count("Content-Encoding"), 0u);
  // 4000 bytes is above the 1024-byte limit and deflate is accepted, yet the body comes back whole
  // and unpacked.
  EXPECT_EQ(context.response().body.size(), 4000u);
}

// The framework log's file moves on to numbered backups before it would outgrow its size, drops the oldest beyond
// their number, and keeps every line whole in the service's line format. A link planted under a backup's name is
// moved like a file and dropped as the oldest, never written through; a link at the name it opens leaves it closed.
TEST(FrameworkLog, RotatesByRenameAndNeverWritesThroughALink) {
  TempFolder temp;
  const fs::path target = temp.Dir() / "elsewhere.txt";
  WriteFile(target, "not a log\n");
  const fs::path file = temp.Dir() / "OVCloudService.framework.log";
  {
    // A small sink is built only to read the backup naming: the number goes before the extension.
    TOVRotatingLogFile probe(file, 1, 1);
    EXPECT_EQ(probe.Numbered(1), temp.Dir() / "OVCloudService.framework.1.log");
  }
  // Clears whatever the probe left at that path. fs::remove just returns false when nothing is
  // there.
  fs::remove(file);
  // A link takes the name of backup 1 and points at a foreign file, which must never receive log
  // text.
  fs::create_symlink(target, temp.Dir() / "OVCloudService.framework.1.log");
  // Limits each file to 1000 bytes and keeps three backups.
  auto sink = std::make_shared<TOVRotatingLogFile>(file, 1000, 3);
  ASSERT_TRUE(sink->IsOpen());
  spdlog::logger logger("OVCloudService", sink);
  logger.set_pattern("%Y-%m-%d %H:%M:%S:%e [TID %-8t][%-8l] %v [%n]");
  // Each line is well over 100 bytes, so 60 lines exceed the 4000 bytes that the file and its
  // three backups can hold together. The oldest lines must be dropped, and the planted link with
  // them.
  for (int i = 0; i < 60; ++i) logger.info("line {:03} {}", i, std::string(40, 'x'));
  EXPECT_EQ(ReadFile(target), "not a log\n");
  std::string all;
  // Reading from 3 down to 0 puts the oldest text first, so the lines can be checked in order.
  for (int number = 3; number >= 0; --number) {
    SCOPED_TRACE(number);
    const fs::path path = sink->Numbered(number);
    // symlink_status does not follow links, so any link left under a rotated name fails here.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    EXPECT_LE(fs::file_size(path), 1000u);
    // No file may be writable by the group or open in any way to others.
    EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_write | fs::perms::others_all), fs::perms::none);
    all += ReadFile(path);
  }
  // There is never a fourth backup.
  EXPECT_FALSE(fs::exists(fs::symlink_status(sink->Numbered(4))));
  // The newest lines, whole and in order, up to the last one.
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} \[TID \d+ *\]\[info {4}\] line (\d{3}) x{40} \[OVCloudService\])");
  std::istringstream lines(all);
  // Starts at -1 so that the first surviving line may have any number, since older ones were
  // dropped. From then on, each line must follow the one before.
  int expected = -1;
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    const int number = std::stoi(match[1]);
    if (expected >= 0) {
      EXPECT_EQ(number, expected);
    }
    expected = number + 1;
  }
  // The last line written, number 59, must be the last line read.
  EXPECT_EQ(expected, 60);

  // A link where the file is opened: nothing is written, and the reason is given.
  fs::remove(file);
  fs::create_symlink(target, file);
  TOVRotatingLogFile linked(file, 1000, 3);
  EXPECT_FALSE(linked.IsOpen());
  // A link at the log's own name is refused when the file is opened, and ELOOP is reported.
  EXPECT_EQ(linked.OpenError(), ELOOP);
  EXPECT_EQ(ReadFile(target), "not a log\n");
}
