// The service stack of one test on a loopback port: a fresh database (DatabaseTest) registered as the
// service's connection OVCONNECTION, a settings file in a folder of the test's own, a web engine and the
// real HTTP server. By default the engine is the host's web module built from that settings file (JWT
// middleware, the login handler, every registered controller, static files from "www"); a test that
// serves only some controllers overrides BuildEngine and puts them behind the real login with
// EngineWithLogin.
//
//   class MyApi : public ovtest::ServiceStackTest {};
//   TEST_P(MyApi, ...) { const std::string token = Login("ADMIN", "pw"); auto a = Call("GET", "/api/x", token); }
//   OV_INSTANTIATE_BACKENDS(MyApi);
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/JwtMiddleware.h"
#include "platform/web/WebEngine.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

class TWebModuleOV;

namespace ovtest {

class ServiceStackTest : public DatabaseTest {
 public:
  // The token signing secret of the test engines.
  static constexpr const char* kSecret = "test-only signing secret, 1234567890";

 protected:
  ServiceStackTest();
  ~ServiceStackTest() override;

  void SetUp() override;
  void TearDown() override;

  // The settings file's text, written before the engine is built.
  virtual std::string Settings() const;
  // Called after the database exists and before the server starts.
  virtual void Seed() {}
  // The engine the server runs.
  virtual std::shared_ptr<platform::web::WebEngine> BuildEngine();
  // The server's options (one loopback binding, 2 I/O threads, 10 workers), changed before it starts.
  virtual void ServerOptions(platform::web::HttpServerOptions&) {}

  // The controllers behind the JWT middleware with the login handler (TCustomAuth reading the settings file;
  // with a connection factory when one is given).
  std::shared_ptr<platform::web::WebEngine> EngineWithLogin(
      std::vector<platform::web::ControllerRegistration> controllers,
      std::shared_ptr<platform::web::AuthenticationHandler> auth = nullptr);
  // Token options of the test engines: the test secret, the service's issuer, one hour of life.
  static platform::web::JwtOptions TestJwt();

  HttpAnswer Call(const std::string& method, const std::string& target, const std::string& token = {},
                  const std::string& body = {}, HeaderList headers = {}) {
    return ovtest::Call(port_, method, target, token, body, std::move(headers));
  }
  HttpAnswer Get(const std::string& target, const std::string& token) { return Call("GET", target, token); }
  // "/api/login" with the "jwtusername" and "jwtpassword" headers; the token, or empty (and a failure) without.
  std::string Login(const std::string& name, const std::string& password);

  TempFolder folder_;
  std::filesystem::path ini_;
  std::unique_ptr<TWebModuleOV> module_;
  std::shared_ptr<platform::web::WebEngine> engine_;
  std::unique_ptr<LoopbackServer> server_;
  unsigned short port_ = 0;
};

}  // namespace ovtest
