// The account the service runs under, as the install account dialog chooses it, without Qt.
#pragma once

#include <string>
#include <string_view>

enum class TOVLoginMode { LocalService = 0, NetworkService = 1, LocalSystem = 2, User = 3 };

// The stored names of the built-in accounts ([ServiceLogin] Username); LocalService is the default.
const char* LoginAccountName(TOVLoginMode mode);
// The built-in account whose name equals `account` without case, else User.
TOVLoginMode LoginModeForAccount(std::string_view account);

// What the dialog shows for its fields.
struct TOVLoginState {
  bool UserPanelEnabled = false;
  bool InstallEnabled = true;
  std::string Error;       // empty: no error shown
  std::string ErrorField;  // the field a failed check focuses
};
TOVLoginState EvaluateLogin(TOVLoginMode mode, std::string_view user, std::string_view password1,
                            std::string_view password2);

// The account name to store and register: the built-in name, or the typed user name.
std::string LoginAccount(TOVLoginMode mode, std::string_view user);
// The account handed to the service manager, as the service program's own install chooses it (OVServiceAccountFor):
// the dedicated unprivileged system account for "NT AUTHORITY\\LocalService" (also an empty name) and
// "NT AUTHORITY\\NetworkService", the manager's own account (empty) for "NT AUTHORITY\\System", the user name
// otherwise.
std::string ServiceManagerAccount(std::string_view account);
// True for the built-in accounts (the system account is made at install) and for a user account this system knows
// (a leading ".\\" is the local machine).
bool ServiceAccountExists(std::string_view account);
