// The real service stack for the JSON-RPC tests: a fresh database of the product's schema (a SQLite file, or
// MariaDB when tests/mariadb.sh exported OV_TEST_MARIADB_*) as the service's connection, the host's web
// module built from a settings file (JWT middleware, the login handler, the registered controllers) and the
// HTTP server on a loopback port. Time zone Europe/Berlin and the service clock are pinned.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/DatabaseSetup.h"
#include "platform/db/ConnectionPool.h"
#include "platform/web/HttpServer.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/host/WebModuleOV.h"
#include "tests/db/DbTestBackends.h"
#include "tests/host/HostTestSupport.h"

namespace rpctest {

using Json = nlohmann::ordered_json;
using platform::db::Params;
using platform::db::Value;

inline std::string Key(char kind, int number) {
  char text[48];
  std::snprintf(text, sizeof text, "{%c0000000-0000-4000-8000-%012d}", kind, number);
  return text;
}

class ZonePin {
 public:
  explicit ZonePin(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZonePin() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

struct HttpResult {
  int status = 0;
  std::string body;
  Json json;  // null when the body is empty or no JSON
};

class JsonRpcServerTest : public ::testing::TestWithParam<ovdbtest::Backend> {
 protected:
  static constexpr const char* kSecret = "json-rpc test signing secret 0123456789abcdef";

  void SetUp() override {
    if (GetParam() != ovdbtest::Backend::SQLite && !ovdbtest::mariaDbAvailable())
      GTEST_SKIP() << "OV_TEST_MARIADB_* not set: start a server with `eval $(tests/mariadb.sh start)`";
    zone_ = std::make_unique<ZonePin>("Europe/Berlin");
    clock_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 3, 10, 8, 0));
    OVAllowLowBcryptCostForTests(4);
    OVSetBcryptCost(4);
    database_ = std::make_unique<ovdbtest::TestDatabase>(GetParam());
    db_ = database_->connect();
    schema::CreateSchema(*db_, false);

    auto definition = database_->definition();
    definition.name = kOVConnectionDefName;
    platform::db::ConnectionPool::instance().removeDefinition(kOVConnectionDefName);
    platform::db::ConnectionPool::instance().addDefinition(definition);

    hosttest::WriteFile(folder_.path / "ovcloudservice.ini", "[general]\nuselogger=0\nuseauthorization=1\n");
    hosttest::WriteFile(folder_.path / "www" / "index.html", "<p>start</p>");
    module_ = std::make_unique<TWebModuleOV>((folder_.path / "ovcloudservice.ini").string(), folder_.path.string(),
                                             kSecret);
    module_->WebModuleCreate();
    platform::web::HttpServerOptions options;
    options.bindings.push_back({"127.0.0.1", 0, false, nullptr});
    options.ioThreads = 1;
    options.workerThreads = 4;
    auto engine = module_->FMVC;
    server_ = std::make_unique<platform::web::HttpServer>(
        options, [engine](platform::web::WebContext& context) { engine->Handle(context); });
    server_->Start();
    port_ = server_->BoundPorts().at(0);
  }

  void TearDown() override {
    if (server_) server_->Stop();
    server_.reset();
    module_.reset();
    platform::db::ConnectionPool::instance().removeDefinition(kOVConnectionDefName);
    db_.reset();
    database_.reset();
    clock_.reset();
    zone_.reset();
  }

  void Exec(const std::string& sql, const Params& params = {}) { db_->execute(sql, params); }

  // A user who may log in with the password "pw", holding the rights through a group of his own.
  void AddUser(const std::string& userNr, const std::string& shortcut, const std::string& firstname,
               const std::string& lastname, const std::vector<std::string_view>& rights, bool admin = false) {
    Exec("insert into users (user_nr, firstname, lastname, shortcut, email, password, persnr, loginmode, active, "
         "admin, securitylevel) values (:NR, :FN, :LN, :SC, :EM, :PW, :PN, 3, 1, :AD, 0)",
         {{"NR", userNr},
          {"FN", firstname},
          {"LN", lastname},
          {"SC", shortcut},
          {"EM", shortcut + "@example.test"},
          {"PW", OVHashPassword("pw", userNr)},
          {"PN", ++persnr_},
          {"AD", admin ? 1 : 0}});
    const std::string group = Key('9', persnr_);
    Exec("insert into usergroups (usergroup_nr, groupname) values (:G, :N)", {{"G", group}, {"N", shortcut}});
    Exec("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", Key('8', persnr_)}, {"U", userNr}, {"G", group}});
    int n = 0;
    for (auto right : rights)
      Exec("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('7', persnr_ * 100 + ++n)}, {"G", group}, {"R", std::string(right)}});
  }

  HttpResult Post(const std::string& path, const std::string& body, const std::string& token,
                  const std::string& extraHeaders = "") {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty()) request += "Authentication: bearer " + token + "\r\n";
    request += extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const hosttest::HttpAnswer answer = hosttest::RawRequest("127.0.0.1", port_, request);
    HttpResult result{answer.status, answer.body, nullptr};
    if (!answer.body.empty()) result.json = Json::parse(answer.body, nullptr, false);
    return result;
  }

  std::string Login(const std::string& shortcut) {
    const HttpResult answer =
        Post("/api/login", "", "", "jwtusername: " + shortcut + "\r\njwtpassword: pw\r\n");
    EXPECT_EQ(answer.status, 200) << answer.body;
    if (!answer.json.is_object() || !answer.json.contains("token")) return "";
    return answer.json["token"].get<std::string>();
  }

  // One JSON-RPC call; the whole response object.
  Json Call(const std::string& token, const std::string& method, Json params) {
    Json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}, {"id", ++id_}};
    const HttpResult answer = Post("/api/jsonrpc", request.dump(), token);
    EXPECT_EQ(answer.status, 200) << method << ": " << answer.body;
    return answer.json;
  }

  void SetNow(const char* local) { clock_->clock().setLocal(*TDateTime::parseSqlText(local)); }

  std::unique_ptr<ZonePin> zone_;
  std::unique_ptr<TOVClockPin> clock_;
  std::unique_ptr<ovdbtest::TestDatabase> database_;
  std::unique_ptr<platform::db::Connection> db_;
  hosttest::TempFolder folder_;
  std::unique_ptr<TWebModuleOV> module_;
  std::unique_ptr<platform::web::HttpServer> server_;
  unsigned short port_ = 0;
  int persnr_ = 0;
  int id_ = 0;
};

#define RPC_INSTANTIATE(Suite)                                                                      \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                         \
                           ::testing::Values(ovdbtest::Backend::SQLite, ovdbtest::Backend::MariaDB), \
                           ovdbtest::backendParamName)

}  // namespace rpctest
