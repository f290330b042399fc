// The install account rules: which account a stored name preselects, when "Installieren" is enabled and which error
// shows, and what is stored and handed to the service manager.
#include "config/OVServiceLogin.h"

#include "platform/os/ServiceManager.h"

#include <gtest/gtest.h>

namespace {

// LoginModeForAccount compares the whole name without regard to case, so the lower-case network
// service name still selects NetworkService. A name that only begins with a built-in one, such as
// "...LocalServiceX", falls back to User, the same as any other name.
TEST(ServiceLogin, StoredNamePreselectsItsAccount) {
  EXPECT_EQ(LoginModeForAccount("NT AUTHORITY\\LocalService"), TOVLoginMode::LocalService);
  EXPECT_EQ(LoginModeForAccount("nt authority\\networkservice"), TOVLoginMode::NetworkService);
  EXPECT_EQ(LoginModeForAccount("NT AUTHORITY\\SYSTEM"), TOVLoginMode::LocalSystem);
  EXPECT_EQ(LoginModeForAccount("ovcloud"), TOVLoginMode::User);
  EXPECT_EQ(LoginModeForAccount("NT AUTHORITY\\LocalServiceX"), TOVLoginMode::User);
}

// Each row gives the mode and the three field texts, then the expected button state, message and
// the field the message points at. In the non-user modes the fields are ignored: NetworkService
// with "a"/"b" still installs and shows no error.
TEST(ServiceLogin, InstallEnabledAndErrorTable) {
  struct Case {
    TOVLoginMode mode;
    const char* user;
    const char* pw1;
    const char* pw2;
    bool install;
    const char* error;
    const char* field;
  };
  // The User rows check in this order: an empty user name, then an empty first password, then a
  // mismatch. An empty second password after "a" counts as a mismatch and points at edPasswort2.
  const Case cases[] = {
      {TOVLoginMode::LocalService, "", "", "", true, "", ""},
      {TOVLoginMode::NetworkService, "x", "a", "b", true, "", ""},
      {TOVLoginMode::LocalSystem, "", "", "", true, "", ""},
      {TOVLoginMode::User, "", "", "", false, "Bitte geben Sie einen Benutzer ein.", "edUsername"},
      {TOVLoginMode::User, "", "a", "a", true, "Bitte geben Sie einen Benutzer ein.", "edUsername"},
      {TOVLoginMode::User, "ovcloud", "", "", false, "Bitte geben Sie ein Passwort ein.", "edPasswort1"},
      {TOVLoginMode::User, "ovcloud", "a", "b", false, "Die Passwörter müssen übereinstimmen.", "edPasswort2"},
      {TOVLoginMode::User, "ovcloud", "a", "", false, "Die Passwörter müssen übereinstimmen.", "edPasswort2"},
      {TOVLoginMode::User, "ovcloud", "a", "a", true, "", ""},
  };
  for (const Case& c : cases) {
    // The trace names the row's texts and the mode's number, so a failing row can be told apart
    // from the others.
    SCOPED_TRACE(std::string(c.user) + "/" + c.pw1 + "/" + c.pw2 + " mode " + std::to_string(int(c.mode)));
    const TOVLoginState s = EvaluateLogin(c.mode, c.user, c.pw1, c.pw2);
    EXPECT_EQ(s.InstallEnabled, c.install);
    // In every row the user panel is enabled exactly when the mode is User.
    EXPECT_EQ(s.UserPanelEnabled, c.mode == TOVLoginMode::User);
    EXPECT_EQ(s.Error, c.error);
    EXPECT_EQ(s.ErrorField, c.field);
  }
}

// A built-in mode yields its fixed account name and drops the typed text. User mode passes the
// typed name through unchanged.
TEST(ServiceLogin, AccountStoredAndRegistered) {
  EXPECT_EQ(LoginAccount(TOVLoginMode::LocalService, "ignored"), "NT AUTHORITY\\LocalService");
  EXPECT_EQ(LoginAccount(TOVLoginMode::User, "ovcloud"), "ovcloud");
}

// The account the service manager gets for a stored name: the same as the service program's own install gives it,
// so both ways of installing run the service under one account.
TEST(ServiceLogin, RegisteredAccountIsTheServiceProgramsOwn) {
  // This is the name that the local and network service accounts and an empty stored name all map
  // to.
  const std::string system = platform::os::ServiceAccountName();
  struct Case {
    const char* stored;
    std::string registered;
    bool exists;
  };
  // A name of the system account or root maps to an empty string. A name no rule knows is passed
  // through unchanged, and it is the only row that ServiceAccountExists reports as missing.
  const Case cases[] = {
      {"NT AUTHORITY\\LocalService", system, true},
      {"nt authority\\localservice", system, true},
      {"NT AUTHORITY\\NetworkService", system, true},
      {"", system, true},
      {"NT AUTHORITY\\System", "", true},
      {"root", "", true},
      {"System", "", true},
      {".\\LocalSystem", "", true},
      {"ov-kein-konto-4711", "ov-kein-konto-4711", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ServiceManagerAccount(c.stored), c.registered);
    EXPECT_EQ(ServiceAccountExists(c.stored), c.exists);
  }
}

}  // namespace
