#include "config/OVServiceLogin.h"

#include "common/OVServiceAccount.h"
#include "common/vxString.h"

#include <algorithm>
#include <cctype>
#include <pwd.h>
#include <string>

namespace {

constexpr TOVLoginMode kBuiltIn[] = {TOVLoginMode::LocalService, TOVLoginMode::NetworkService,
                                     TOVLoginMode::LocalSystem};

}  // namespace

const char* LoginAccountName(TOVLoginMode mode) {
  switch (mode) {
    case TOVLoginMode::NetworkService: return "NT AUTHORITY\\NetworkService";
    case TOVLoginMode::LocalSystem: return "NT AUTHORITY\\System";
    default: return "NT AUTHORITY\\LocalService";
  }
}

TOVLoginMode LoginModeForAccount(std::string_view account) {
  for (TOVLoginMode mode : kBuiltIn)
    if (SameText(account, LoginAccountName(mode))) return mode;
  return TOVLoginMode::User;
}

TOVLoginState EvaluateLogin(TOVLoginMode mode, std::string_view user, std::string_view password1,
                            std::string_view password2) {
  TOVLoginState s;
  if (mode != TOVLoginMode::User) return s;
  s.UserPanelEnabled = true;
  s.InstallEnabled = !password1.empty() && password1 == password2;
  if (user.empty()) {
    s.Error = "Bitte geben Sie einen Benutzer ein.";
    s.ErrorField = "edUsername";
  } else if (password1.empty()) {
    s.Error = "Bitte geben Sie ein Passwort ein.";
    s.ErrorField = "edPasswort1";
  } else if (password1 != password2) {
    s.Error = "Die Passwörter müssen übereinstimmen.";
    s.ErrorField = "edPasswort2";
  }
  return s;
}

std::string LoginAccount(TOVLoginMode mode, std::string_view user) {
  return mode == TOVLoginMode::User ? std::string(user) : LoginAccountName(mode);
}

bool ServiceAccountExists(std::string_view account) {
  const TOVServiceAccount target = OVServiceAccountFor(account);
  // The dedicated system account is made by the install when it is missing.
  if (target.user.empty() || target.systemAccount) return true;
  std::string user = target.user;
  if (user.rfind(".\\", 0) == 0) user.erase(0, 2);
  return ::getpwnam(user.c_str()) != nullptr;
}

std::string ServiceManagerAccount(std::string_view account) { return OVServiceAccountFor(account).user; }
