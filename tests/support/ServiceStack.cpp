#include "tests/support/ServiceStack.h"

#include "server/core/OVDataModule.h"
#include "server/host/CustomAuth.h"
#include "server/host/WebModuleOV.h"
#include "tests/support/Passwords.h"

namespace ovtest {

ServiceStackTest::ServiceStackTest() = default;
ServiceStackTest::~ServiceStackTest() = default;

std::string ServiceStackTest::Settings() const { return "[general]\nuselogger=0\nuseauthorization=1\n"; }

void ServiceStackTest::SetUp() {
  LowerBcryptCost();
  DatabaseTest::SetUp();
  if (IsSkipped()) return;
  RegisterConnection(kOVConnectionDefName);
  ini_ = folder_ / "ovcloudservice.ini";
  TempFolder::WriteFile(ini_, Settings());
  TempFolder::WriteFile(folder_ / "www" / "index.html", "<p>start</p>");
  Seed();
  engine_ = BuildEngine();
  platform::web::HttpServerOptions options;
  options.bindings.push_back({"127.0.0.1", 0, false, nullptr});
  options.ioThreads = 2;
  options.workerThreads = 10;
  ServerOptions(options);
  server_ = std::make_unique<LoopbackServer>(engine_, options);
  port_ = server_->port();
}

void ServiceStackTest::TearDown() {
  server_.reset();
  engine_.reset();
  module_.reset();
  DatabaseTest::TearDown();
}

std::shared_ptr<platform::web::WebEngine> ServiceStackTest::BuildEngine() {
  module_ = std::make_unique<TWebModuleOV>(ini_.string(), folder_.Path(), kSecret);
  module_->WebModuleCreate();
  return module_->FMVC;
}

platform::web::JwtOptions ServiceStackTest::TestJwt() {
  platform::web::JwtOptions jwt;
  jwt.secret = kSecret;
  jwt.setupClaims = [](platform::web::JwtClaims& claims) {
    const std::int64_t now = platform::web::JwtClaims::Now();
    claims.issuer = "Orvella";
    claims.notBefore = now - 5 * 60;
    claims.issuedAt = now;
    claims.expirationTime = now + 60 * 60;
  };
  return jwt;
}

std::shared_ptr<platform::web::WebEngine> ServiceStackTest::EngineWithLogin(
    std::vector<platform::web::ControllerRegistration> controllers,
    std::shared_ptr<platform::web::AuthenticationHandler> auth) {
  auto engine = std::make_shared<platform::web::WebEngine>();
  for (auto& registration : controllers) engine->AddController(std::move(registration));
  if (!auth) auth = std::make_shared<TCustomAuth>(ini_.string());
  engine->AddMiddleware(std::make_shared<platform::web::JwtMiddleware>(std::move(auth), TestJwt()));
  return engine;
}

std::string ServiceStackTest::Login(const std::string& name, const std::string& password) {
  const HttpAnswer answer = Call("POST", "/api/login", {}, {}, {{"jwtusername", name}, {"jwtpassword", password}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.json.is_object() && answer.json.contains("token") ? answer.json["token"].get<std::string>() : "";
}

}  // namespace ovtest
