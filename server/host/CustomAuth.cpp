#include "server/host/CustomAuth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>

#include "common/OVServiceSettings.h"
#include "common/vxSettings.h"
#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/web/WebError.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/core/OVLoginPermit.h"
#include "server/core/OVPasswordGate.h"
#include "server/domain/Service.Login.h"

namespace {

// Controllers anybody may call without a login.
constexpr std::array<const char*, 3> kPublicControllers = {
    "Controller.Website.TWebSiteController",
    "Controller.System.TSystemController",
    "MVCFramework.SysControllers.TMVCSystemController",
};

// The mark of the stored password hash a token is issued for: HMAC-SHA256 under the handler's key, 16 bytes
// in hex. A token carries it as a claim, readable to whoever holds the token, so it tells nothing of the hash.
std::string PasswordStamp(const std::string& key, const std::string& storedPassword) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(storedPassword.data()), storedPassword.size(), digest, &length);
  return platform::hexLower(std::string_view(reinterpret_cast<const char*>(digest), std::min(length, 16u)));
}

// The settings file as it is now: the handler reads it at every call.
TOVServiceSettings ReadSettings(const std::string& iniFileName) {
  TOVServiceSettings settings(TOVSettingsReader::Service);
  settings.LoadServiceFile(iniFileName);
  return settings;
}

}  // namespace

TCustomAuth::TCustomAuth(std::string iniFileName, TConnectionSource connectionSource, std::string stampKey,
                         TOVPasswordGate* gate)
    : iniFileName_(iniFileName.empty() ? GetModuleIniFileName() : std::move(iniFileName)),
      connectionSource_(std::move(connectionSource)),
      stampKey_(std::move(stampKey)),
      gate_(gate) {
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
  TLoginService service(*connection, journal_.get(), gate_);
  TLoginAttempt attempt;
  attempt.name = OVDecodeURLText(userName);
  attempt.shownName = userName;
  attempt.password = OVDecodeURLText(password);
  OVLog("OnAuthentication: START ");
  const TOVServiceSettings settings = ReadSettings(iniFileName_);
  attempt.apiKeyRequired = settings.Integer(TOVSetting::Readonly_useapikey) == 1;
  if (attempt.apiKeyRequired) {
    attempt.expectedApiKey = settings.Text(TOVSetting::Readonly_apikey);
    attempt.sentApiKey = context.request().header("apikey").value_or("");
  }
  attempt.factoryPassword = settings.Text(TOVSetting::General_adminfactorypassword);
  attempt.address = context.request().clientAddress;

  TLoginGrant grant;
  try {
    grant = service.Authenticate(attempt);
  } catch (const ELoginRefused& refused) {
    throw platform::web::WebException(refused.what(), 500, refused.code());
  } catch (const EOVLoginsBusy& busy) {
    context.response().setHeader("Retry-After", "1");
    throw platform::web::WebException(busy.what(), 503);
  }
  const TOVLoginUser& user = grant.user;
  sessionData[kOVSessionUserNr] = user.user_nr;
  sessionData[kOVSessionUserName] = user.firstname + " " + user.lastname;
  sessionData[kOVSessionSecurityLevel] = std::to_string(user.securitylevel);
  // users.admin = 1 is what the rights checks count as an administrator; any other value is not one.
  sessionData[kOVSessionIsAdmin] = user.admin == 1 ? "1" : "0";
  sessionData[kOVSessionMainWorkgroupNr] = user.mainworkgroup_nr;
  sessionData[kOVSessionWorkgroupMode] = std::to_string(grant.workgroupMode);
  sessionData[kOVSessionPasswordStamp] = PasswordStamp(stampKey_, user.password);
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
    if (stamp == session.end() || !OVSecretEquals(stamp->second, PasswordStamp(stampKey_, permit.password)))
      throw platform::web::WebException("Unauthorized: the password has changed since the login", 401);
    session[kOVSessionIsAdmin] = permit.admin ? "1" : "0";
    session[kOVSessionSecurityLevel] = std::to_string(permit.securitylevel);
  }
  authorized = true;
}
