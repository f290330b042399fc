// JWT authentication. The login path (POST, compared without regard to case) takes the headers
// "jwtusername" and "jwtpassword", asks the authentication handler and answers {"token": "..."}.
// Every routed request whose controller/action the handler marks as needing a login must carry
// "Authentication: bearer <token>"; its claims fill the context's logged user.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/Jwt.h"
#include "platform/web/Middleware.h"

namespace platform::web {

// Decides who may call what. One instance serves all requests at once: keep no per-request state.
class AuthenticationHandler {
 public:
  virtual ~AuthenticationHandler() = default;
  // Does this controller action need a logged user? controllerName is the qualified class name.
  virtual void OnRequest(WebContext& context, const std::string& controllerName, const std::string& actionName,
                         bool& authenticationRequired) = 0;
  // Checks a login. On success set valid and optionally fill roles and sessionData (custom claims
  // of the token). To refuse with a status and app error code, throw WebException; returning with
  // valid false answers 401.
  virtual void OnAuthentication(WebContext& context, const std::string& userName, const std::string& password,
                                std::vector<std::string>& roles, bool& valid,
                                std::map<std::string, std::string>& sessionData) = 0;
  // May the logged user with these roles call this action? Default: yes.
  virtual void OnAuthorization(WebContext& context, const std::vector<std::string>& roles,
                               const std::string& controllerName, const std::string& actionName, bool& authorized) {
    (void)context;
    (void)roles;
    (void)controllerName;
    (void)actionName;
    authorized = true;
  }
};

struct JwtOptions {
  std::string secret;  // HS512 key; must not be empty
  std::string loginPath = "/api/login";
  std::string tokenHeader = "Authentication";  // value "bearer <token>" (prefix case-insensitive)
  std::string userNameHeader = "jwtusername";
  std::string passwordHeader = "jwtpassword";
  JwtVerifyOptions verify;  // leeway 300 s, exp/nbf/iat checked
  // Fills the registered claims of a new token (issuer, nbf, iat, exp); runs for each login.
  std::function<void(JwtClaims&)> setupClaims;
};

// The token of a request's `header` ("bearer <token>", the prefix in any case); empty when it carries none.
std::string BearerToken(const WebRequest& request, const std::string& header);

class JwtMiddleware : public Middleware {
 public:
  JwtMiddleware(std::shared_ptr<AuthenticationHandler> handler, JwtOptions options);
  // A route that needs a login is refused (401) before its body is read when the token is missing or invalid.
  void OnBeforeBody(WebContext& context, bool& handled) override;
  void OnBeforeRouting(WebContext& context, bool& handled) override;
  void OnBeforeControllerAction(WebContext& context, const std::string& controllerName, const std::string& actionName,
                                bool& handled) override;

 private:
  bool IsLogin(const WebRequest& request) const;
  // Checks the token header and fills the context's logged user from its claims; throws 401.
  void Authenticate(WebContext& context) const;

  std::shared_ptr<AuthenticationHandler> handler_;
  JwtOptions options_;
  // The signatures already found good: each request of a client carries the same token.
  mutable JwtVerifiedTokens verified_;
};

}  // namespace platform::web
