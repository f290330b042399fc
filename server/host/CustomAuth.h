// TCustomAuth: the login handler behind the JWT middleware. It decides which controllers need a login and
// checks a login against table `users`: API key, user look-up by short name or staff number, lock-out
// after repeated wrong passwords, login mode, active flag, the administrative user's factory password
// (refused whatever password is sent), and the password. Every attempt is journalled in table `restapilog`, whose rows are also the lock-out state.
//
// Refusals are raised as platform::web::WebException with HTTP status 500 and the application error code
// (1 user not found, 2 no web login, 3 not active, 4 factory password, 5 wrong password, 6 wrong API key,
// 7 locked out). A login whose password check finds no turn in time (the user's checks under way leave no try,
// or the gate, TOVPasswordGate, has no slot) is answered 503 with Retry-After and counts as no attempt. The handler keeps the bound on the journal rows of refusals per
// client address (TLoginRefusalJournal) for the service's lifetime. A success hands the middleware the six session values that travel in the token, and the mark
// of the password the user logged in with. Every request of a token asks the user's row again
// (OVLoginPermitOf): a user no longer allowed to log in, or whose password changed since, gets 401.
//
// Settings (read from the settings file at every call, so one handler serves for the service's lifetime; all
// through the service's settings table with its defaults):
//   [general]  useauthorization      Boolean, default true: routes need a login
//   [readonly] useapikey, apikey     integer 1 switches the "apikey" header check on
//   [general]  adminfactorypassword  the administrative user's factory password; empty switches that check off
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/JwtMiddleware.h"
#include "server/core/OVLoginLockout.h"
#include "server/domain/Service.Login.h"

namespace platform::db {
class Connection;
}
class TOVPasswordGate;

class TCustomAuth : public platform::web::AuthenticationHandler {
 public:
  // A connection for one login, freed when the login ends (the service's own data module by default).
  using TConnectionSource = std::function<std::shared_ptr<platform::db::Connection>()>;

  // An empty file name means the service's settings file beside the program. `stampKey` keys the mark of the
  // user's stored password that a token carries (the token secret; the same on every instance that shares
  // tokens): a token whose mark is not that of the password stored now is refused. The password checks pass
  // `gate` (the process's TOVPasswordGate::Service() without one).
  explicit TCustomAuth(std::string iniFileName = {}, TConnectionSource connectionSource = {},
                       std::string stampKey = {}, TOVPasswordGate* gate = nullptr);

  void OnRequest(platform::web::WebContext& context, const std::string& controllerName, const std::string& actionName,
                 bool& authenticationRequired) override;
  void OnAuthentication(platform::web::WebContext& context, const std::string& userName, const std::string& password,
                        std::vector<std::string>& roles, bool& valid,
                        std::map<std::string, std::string>& sessionData) override;
  void OnAuthorization(platform::web::WebContext& context, const std::vector<std::string>& roles,
                       const std::string& controllerName, const std::string& actionName, bool& authorized) override;

  // Seconds within which three wrong passwords lock a user out.
  static constexpr int LockoutSeconds = kOVLoginLockoutSeconds;

 private:
  std::string iniFileName_;
  TConnectionSource connectionSource_;
  std::string stampKey_;
  TOVPasswordGate* gate_;
  std::shared_ptr<TLoginRefusalJournal> journal_ = std::make_shared<TLoginRefusalJournal>();
};
