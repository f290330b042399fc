#include "server/host/CustomAuth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include "common/OVServiceSettings.h"
#include "common/vxSettings.h"
#include "platform/db/Connection.h"
#include "platform/web/WebError.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/core/OVLoginLockout.h"
#include "server/core/OVLoginPermit.h"
#include "server/domain/Service.Login.h"
#include "platform/base/Text.h"

namespace {

// Controllers anybody may call without a login.
constexpr std::array<const char*, 3> kPublicControllers = {
    "Controller.Website.TWebSiteController",
    "Controller.System.TSystemController",
    "MVCFramework.SysControllers.TMVCSystemController",
};

constexpr const char* kAdministrativeUser = "OVADMIN";

enum LoginError {
  UserNotFound = 1,
  NoWebLogin = 2,
  NotActive = 3,
  FactoryPassword = 4,
  WrongPassword = kOVLoginWrongPasswordCode,
  WrongApiKey = 6,
  LockedOut = 7,
};

std::string Format(const char* format, const std::string& text) {
  const int size = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  return out;
}

// Equal texts, in a time that tells nothing about where they differ or how long the expected one is.
bool ConstantTimeEquals(const std::string& given, const std::string& expected) {
  unsigned char a[EVP_MAX_MD_SIZE], b[EVP_MAX_MD_SIZE];
  unsigned int la = 0, lb = 0;
  EVP_Digest(given.data(), given.size(), a, &la, EVP_sha256(), nullptr);
  EVP_Digest(expected.data(), expected.size(), b, &lb, EVP_sha256(), nullptr);
  return la == lb && CRYPTO_memcmp(a, b, la) == 0;
}

// The mark of the stored password hash a token is issued for: HMAC-SHA256 under the handler's key, 16 bytes
// in hex. A token carries it as a claim, readable to whoever holds the token, so it tells nothing of the hash.
std::string PasswordStamp(const std::string& key, const std::string& storedPassword) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(storedPassword.data()), storedPassword.size(), digest, &length);
  static const char* hex = "0123456789abcdef";
  std::string stamp;
  for (unsigned int i = 0; i < length && i < 16; ++i) {
    stamp += hex[digest[i] >> 4];
    stamp += hex[digest[i] & 15];
  }
  return stamp;
}

// The settings file as it is now: the handler reads it at every call.
TOVServiceSettings ReadSettings(const std::string& iniFileName) {
  TOVServiceSettings settings(TOVSettingsReader::Service);
  settings.LoadServiceFile(iniFileName);
  return settings;
}

class TLogin {
 public:
  TLogin(platform::db::Connection& db, const std::string& iniFileName) : service_(db), ini_(iniFileName) {}

  // Journals a refusal (one general row) and raises it for the middleware.
  [[noreturn]] void Refuse(LoginError code, const std::string& message) {
    OVLog("  " + message);
    service_.RecordRefusal(static_cast<int>(code), message);
    throw platform::web::WebException(message, 500, static_cast<int>(code));
  }

  void CheckApiKey(const platform::web::WebContext& context) {
    const TOVServiceSettings settings = ReadSettings(ini_);
    if (settings.Integer(TOVSetting::Readonly_useapikey) != 1) return;
    const std::string expected = settings.Text(TOVSetting::Readonly_apikey);
    const std::string sent = context.request().header("apikey").value_or("");
    if (!sent.empty() && !expected.empty() && ConstantTimeEquals(sent, expected)) return;
    // The key a client sent is near-secret: the answer, the log and the journal show only its length.
    Refuse(WrongApiKey, "Wrong apikey: \"" + std::string(sent.size(), '*') + "\"");
  }

  std::optional<TOVLoginUser> FindUser(const std::string& name) { return service_.FindUser(name); }

  void Succeed(const TOVLoginUser& user, const std::string& passwordStamp,
               std::map<std::string, std::string>& sessionData) {
    sessionData[kOVSessionUserNr] = user.user_nr;
    sessionData[kOVSessionUserName] = user.firstname + " " + user.lastname;
    sessionData[kOVSessionSecurityLevel] = std::to_string(user.securitylevel);
    // users.admin = 1 is what the rights checks count as an administrator; any other value is not one.
    sessionData[kOVSessionIsAdmin] = user.admin == 1 ? "1" : "0";
    sessionData[kOVSessionMainWorkgroupNr] = user.mainworkgroup_nr;
    sessionData[kOVSessionWorkgroupMode] = std::to_string(service_.WorkgroupMode());
    sessionData[kOVSessionPasswordStamp] = passwordStamp;
    service_.RecordSuccess(user.user_nr);
  }

  TLoginService service_;
  std::string ini_;
};

}  // namespace

TCustomAuth::TCustomAuth(std::string iniFileName, TConnectionSource connectionSource, std::string stampKey)
    : iniFileName_(iniFileName.empty() ? GetModuleIniFileName() : std::move(iniFileName)),
      connectionSource_(std::move(connectionSource)),
      stampKey_(std::move(stampKey)) {
  if (!connectionSource_) {
    connectionSource_ = [] {
      auto dm = std::make_shared<TdmMain>();
      return std::shared_ptr<platform::db::Connection>(dm, &dm->Connection());
    };
  }
}

void TCustomAuth::OnRequest(platform::web::WebContext&, const std::string& controllerName,
                            const std::string& actionName, bool& authenticationRequired) {
  authenticationRequired = false;
  if (ReadSettings(iniFileName_).Boolean(TOVSetting::General_useauthorization)) {
    authenticationRequired = true;
    for (const char* name : kPublicControllers)
      if (controllerName == name) authenticationRequired = false;
  }
  OVLog("OnRequest(" + controllerName + ", " + actionName +
        "): AuthenticationRequired = " + (authenticationRequired ? "1" : "0"));
}

void TCustomAuth::OnAuthentication(platform::web::WebContext& context, const std::string& userName,
                                   const std::string& password, std::vector<std::string>& roles, bool& valid,
                                   std::map<std::string, std::string>& sessionData) {
  valid = false;
  roles.clear();
  std::shared_ptr<platform::db::Connection> connection = connectionSource_();
  TLogin login(*connection, iniFileName_);
  const std::string name = OVDecodeURLText(userName);
  const std::string secret = OVDecodeURLText(password);
  OVLog("OnAuthentication: START ");

  login.CheckApiKey(context);

  const std::optional<TOVLoginUser> found = login.FindUser(name);
  if (!found) login.Refuse(UserNotFound, Format("User \"%s\" not found", userName));
  const TOVLoginUser& user = *found;
  OVLog("  User entry found: " + user.shortcut + " ");

  std::lock_guard<std::mutex> serialised(OVLoginUserLock(user.user_nr));
  const bool webLogin = OVIsWebLoginMode(user.loginmode);
  const bool allowed = OVLoginAllowed(user.loginmode, user.active);
  // The administrative user still holding the factory password is refused before his password is checked.
  const std::string factory = ReadSettings(iniFileName_).Text(TOVSetting::General_adminfactorypassword);
  const bool factoryPassword = allowed && !factory.empty() &&
                               platform::upperAscii(user.shortcut) == kAdministrativeUser &&
                               OVCheckPassword(factory, user.password, user.user_nr);
  const bool passwordRight = allowed && !factoryPassword && OVCheckPassword(secret, user.password, user.user_nr);
  auto wrongPassword = [&](std::int64_t failures) {
    if (!webLogin || user.active != 1 || factoryPassword || passwordRight) return std::string();
    return "Wrong password for user \"" + userName + "\". " + std::to_string(2 - failures) + " more tries left. ";
  };
  const std::int64_t failures = OVCountLoginFailures(*connection, user.user_nr, wrongPassword);
  if (OVIsLockedOut(failures)) {
    login.Refuse(LockedOut, "Too many login failures (" + std::to_string(failures) + ") for user \"" + userName +
                                "\". Please wait 30 seconds. ");
  }
  if (!webLogin) login.Refuse(NoWebLogin, Format("User \"%s\" is not permitted to login as a web user", userName));
  OVLog("  Checking login mode: OK ");
  if (user.active != 1) login.Refuse(NotActive, Format("User \"%s\" is not active", user.shortcut));
  OVLog("  Checking if user is active: OK ");
  if (factoryPassword) {
    login.Refuse(FactoryPassword, Format("Administrative user \"%s\" is not allowed to login with default password",
                                         kAdministrativeUser));
  }
  if (!passwordRight) login.Refuse(WrongPassword, wrongPassword(failures));
  OVLog("  Password check: OK");
  OVLog("  User logged in: " + user.user_nr);

  login.Succeed(user, PasswordStamp(stampKey_, user.password), sessionData);
  // The row just allowed a login: whatever was remembered of the user before is out of date.
  OVForgetLoginPermit(user.user_nr);
  valid = true;
  OVLog("OnAuthentication: END ");
}

void TCustomAuth::OnAuthorization(platform::web::WebContext& context, const std::vector<std::string>&,
                                  const std::string&, const std::string&, bool& authorized) {
  // A token outlives the login it came from: who may no longer log in, or has had his password changed since the
  // token was issued, is refused as if he had no token, and
  // the admin flag and security level its claims were issued with give way to the row's values of now, so
  // that every check of this request decides with the rights the user holds today.
  auto& session = context.loggedUser().customData;
  const auto user = session.find(kOVSessionUserNr);
  if (user != session.end() && !user->second.empty()) {
    const TOVLoginPermit permit = OVLoginPermitOf(user->second, connectionSource_);
    if (!permit.allowed) throw platform::web::WebException("Unauthorized", 401);
    // A token issued for the password the user had before is refused, like that of a user no longer allowed.
    const auto stamp = session.find(kOVSessionPasswordStamp);
    if (stamp == session.end() || !ConstantTimeEquals(stamp->second, PasswordStamp(stampKey_, permit.password)))
      throw platform::web::WebException("Unauthorized: the password has changed since the login", 401);
    session[kOVSessionIsAdmin] = permit.admin ? "1" : "0";
    session[kOVSessionSecurityLevel] = std::to_string(permit.securitylevel);
  }
  authorized = true;
}
