// The REST tests' world: a fresh database per test (SQLite file; MariaDB when tests/mariadb.sh exported
// OV_TEST_MARIADB_*) registered as the service's connection OVCONNECTION, the real login (TCustomAuth behind
// the JWT middleware) and the REST controllers on the real HTTP server at a loopback port, and a small
// seeded team: an administrator, two time-recording users, one user without rights, clients, projects,
// tasks and assignments.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "common/vxSettings.h"
#include "platform/db/ConnectionPool.h"
#include "platform/web/HttpServer.h"
#include "platform/web/JwtMiddleware.h"
#include "platform/web/WebEngine.h"
#include "server/core/CustomAuth.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "tests/core/AuthTestSupport.h"

namespace resttest {

using Json = nlohmann::ordered_json;
namespace beast = boost::beast;
namespace http = beast::http;
using authtest::Exec;
using authtest::Key;

inline const std::string kAdmin = Key('A', 1);   // ADMIN / admin1, users.admin = 1
inline const std::string kAnna = Key('A', 2);    // ANNA / anna1, time-recording group
inline const std::string kBert = Key('A', 3);    // BERT / bert1, time-recording group
inline const std::string kNori = Key('A', 4);    // NORI / nori1, no rights at all
inline const std::string kGroup = Key('B', 1);   // user group with the four time-record rights
inline const std::string kClientAcme = Key('C', 1);
inline const std::string kClientBeta = Key('C', 2);
inline const std::string kProjectAlpha = Key('E', 1);     // main project of Acme, billing mode 1
inline const std::string kProjectGamma = Key('E', 2);     // main project of Beta, billing mode 0, state 5
inline const std::string kProjectAlphaSub = Key('E', 3);  // subproject of Alpha, billing mode 2
inline const std::string kProjectNoAccount = Key('E', 4); // no time account
inline const std::string kProjectType = Key('F', 1);      // project type of Gamma
inline const std::string kTask1 = Key('D', 1);            // tasks of Alpha
inline const std::string kTask2 = Key('D', 2);

struct Answer {
  int status = 0;
  Json body;
  std::string raw;
  http::fields headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : std::string(it->value());
  }
  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

inline Answer Call(unsigned short port, http::verb method, const std::string& target, const std::string& token = {},
                   const std::string& body = {},
                   const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::resolver resolver(io);
  beast::tcp_stream stream(io);
  stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
  http::request<http::string_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  if (!token.empty()) request.set("Authentication", "bearer " + token);
  for (const auto& [name, value] : headers) request.set(name, value);
  if (!body.empty()) {
    request.set(http::field::content_type, "application/json");
    request.body() = body;
  }
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  beast::error_code ignored;
  stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  Answer answer;
  answer.status = static_cast<int>(response.result_int());
  answer.raw = response.body();
  answer.body = Json::parse(response.body(), nullptr, false);
  answer.headers = response.base();
  return answer;
}

// The REST server of one test.
class RestServerTest : public authtest::DatabaseTest {
 protected:
  // Controllers the test serves.
  virtual std::vector<platform::web::ControllerRegistration> Controllers() = 0;

  void SetUp() override {
    OVAllowLowBcryptCostForTests(4);
    OVSetBcryptCost(4);
    authtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    Seed();
    ini_ = std::filesystem::temp_directory_path() /
           ("ovrest" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
            ".ini");
    WriteIniFileValue(ini_.string(), "general", "useauthorization", true);
    platform::db::ConnectionDefinition definition = database_->definition();
    definition.name = kOVConnectionDefName;
    platform::db::ConnectionPool::instance().removeDefinition(kOVConnectionDefName);
    platform::db::ConnectionPool::instance().addDefinition(definition);

    engine_ = std::make_unique<platform::web::WebEngine>();
    for (auto& registration : Controllers()) engine_->AddController(std::move(registration));
    platform::web::JwtOptions jwt;
    jwt.secret = "rest test signing secret 0123456789";
    jwt.setupClaims = [](platform::web::JwtClaims& claims) {
      const std::int64_t now = platform::web::JwtClaims::Now();
      claims.issuer = "Orvella";
      claims.notBefore = now - 5 * 60;
      claims.issuedAt = now;
      claims.expirationTime = now + 60 * 60;
    };
    engine_->AddMiddleware(
        std::make_shared<platform::web::JwtMiddleware>(std::make_shared<TCustomAuth>(ini_.string()), jwt));
    platform::web::HttpServerOptions options;
    options.bindings.push_back({"127.0.0.1", 0, false, nullptr});
    options.ioThreads = 2;
    options.workerThreads = 10;
    server_ = std::make_unique<platform::web::HttpServer>(
        options, [this](platform::web::WebContext& context) { engine_->Handle(context); });
    server_->Start();
    port_ = server_->BoundPorts().at(0);
  }

  void TearDown() override {
    if (server_) server_->Stop();
    server_.reset();
    engine_.reset();
    platform::db::ConnectionPool::instance().removeDefinition(kOVConnectionDefName);
    std::error_code ignored;
    if (!ini_.empty()) std::filesystem::remove(ini_, ignored);
    authtest::DatabaseTest::TearDown();
  }

  std::string Login(const std::string& name, const std::string& password) {
    Answer answer = Call(port_, http::verb::post, "/api/login", {}, {},
                         {{"jwtusername", name}, {"jwtpassword", password}});
    EXPECT_EQ(answer.status, 200) << answer.raw;
    return answer.body.is_object() && answer.body.contains("token") ? answer.body["token"].get<std::string>() : "";
  }

  Answer Get(const std::string& target, const std::string& token) { return Call(port_, http::verb::get, target, token); }

  // Minutes of the user's assignment, the project and the task.
  std::int64_t AssignmentMinutes(const std::string& user, const std::string& project) {
    return db_->open("select minutesneeded from userprojects where user_nr = :U and project_nr = :P and storniert is null",
                     {{"U", user}, {"P", project}})
        .value(0)
        .asInt();
  }
  std::int64_t ProjectMinutes(const std::string& project) {
    return db_->open("select minutesneeded from projects where project_nr = :P", {{"P", project}}).value(0).asInt();
  }
  std::int64_t TaskMinutes(const std::string& task) {
    return db_->open("select minutesneeded from todo where todo_nr = :T", {{"T", task}}).value(0).asInt();
  }

  void Seed() {
    using platform::db::Value;
    auto user = [&](const std::string& nr, const std::string& shortcut, const std::string& password, int admin) {
      Exec(*db_,
           "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
           " securitylevel) values (:NR, :FN, 'Tester', :SC, :PW, 1, 3, 1, :ADM, 0)",
           {{"NR", nr}, {"FN", shortcut}, {"SC", shortcut}, {"PW", OVHashPassword(password, nr)}, {"ADM", admin}});
    };
    user(kAdmin, "ADMIN", "admin1", 1);
    user(kAnna, "ANNA", "anna1", 0);
    user(kBert, "BERT", "bert1", 0);
    user(kNori, "NORI", "nori1", 0);
    Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Zeiten')", {{"G", kGroup}});
    int n = 0;
    for (std::string_view right : {Userright::TimesView, Userright::TimesEdit, Userright::TimesAdd,
                                   Userright::TimesDelete, Userright::ClientsView}) {
      Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('9', ++n)}, {"G", kGroup}, {"R", std::string(right)}});
    }
    for (const std::string& member : {kAnna, kBert}) {
      Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
           {{"K", Key('8', ++n)}, {"U", member}, {"G", kGroup}});
    }
    Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Acme', 1, 1)",
         {{"C", kClientAcme}});
    Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Beta', 12, 1)",
         {{"C", kClientBeta}});
    Exec(*db_, "insert into projecttypes (projecttype_nr, typename) values (:T, 'Extern')",
         {{"T", kProjectType}});
    auto project = [&](const std::string& nr, const std::string& client, const std::string& parent, const char* name,
                       int accountmode, int state, int timeaccount, const std::string& type) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projecttype_nr, accountmode,"
           " state, timeaccount, minutesneeded) values (:P, :C, :PP, :N, :T, :AM, :S, :TA, 1000)",
           {{"P", nr}, {"C", client}, {"PP", parent}, {"N", name}, {"T", type}, {"AM", accountmode}, {"S", state},
            {"TA", timeaccount}});
    };
    const std::string marker(kOVEmptyGuid);
    project(kProjectAlpha, kClientAcme, kProjectAlpha, "Alpha", 1, 0, 1, marker);
    project(kProjectGamma, kClientBeta, kProjectGamma, "Gamma", 0, 5, 1, kProjectType);
    project(kProjectAlphaSub, kClientAcme, kProjectAlpha, "Alpha Sub", 2, 0, 1, marker);
    project(kProjectNoAccount, kClientAcme, kProjectNoAccount, "No Account", 0, 0, 0, marker);
    for (const std::string& task : {kTask1, kTask2}) {
      Exec(*db_,
           "insert into todo (todo_nr, project_nr, user_nr, text, todonumber, minutesneeded) values (:T, :P, :U, 'Task',"
           " 1, 500)",
           {{"T", task}, {"P", kProjectAlpha}, {"U", kAnna}});
    }
    const std::vector<std::pair<std::string, std::string>> assignments = {
        {kAnna, kProjectAlpha}, {kAnna, kProjectGamma}, {kAnna, kProjectAlphaSub}, {kAnna, kProjectNoAccount},
        {kBert, kProjectAlpha}, {kBert, kProjectGamma}};
    for (const auto& [u, p] : assignments) {
      Exec(*db_,
           "insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 100)",
           {{"K", Key('7', ++n)}, {"U", u}, {"P", p}});
    }
  }

  std::filesystem::path ini_;
  std::unique_ptr<platform::web::WebEngine> engine_;
  std::unique_ptr<platform::web::HttpServer> server_;
  unsigned short port_ = 0;
};

// Lower-case text, for keys sent the way the web clients send them.
inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace resttest
