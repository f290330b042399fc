#include "server/domain/Service.Usersettings.h"

#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/domain/Service.Entity.h"

namespace {

using platform::db::Value;

void Prepare(TOVUsersetting& setting, const platform::web::WebContext* context) {
  if (!setting.Context) setting.Context = context;
  // A given key is stored as the row's own: a key, in the stored form, or refused.
  TOVEntityService::RequireKeyForms({{"usersetting_nr", setting.USERSETTING_NR}});
  setting.CheckUpdate();
  if (setting.SETTINGSTYPE == 0) setting.SETTINGSTYPE = 1;
}

// Takes the document into the caller's row of its type, or inserts a row: with the object's key unless
// that key is empty or names a row already (another user's, or a deleted one), else a new key.
void Store(platform::db::Connection& connection, TOVUsersetting& setting) {
  const Value changed(OVToDBDateTime(setting.LastChange));
  platform::db::Query own = connection.open(
      "select usersetting_nr from usersettings where storniert is null and user_nr = :USER_NR and type = :TYPE",
      {{"USER_NR", setting.USER_NR}, {"TYPE", setting.SETTINGSTYPE}});
  if (!own.eof()) {
    setting.USERSETTING_NR = own.value(0).asText();
    connection.execute(
        "update usersettings set settings = :SETTINGS, lastchange = :CHANGED where usersetting_nr = :KEY"
        " and user_nr = :USER_NR",
        {{"SETTINGS", setting.SETTINGS},
         {"CHANGED", changed},
         {"KEY", setting.USERSETTING_NR},
         {"USER_NR", setting.USER_NR}});
    return;
  }
  if (setting.USERSETTING_NR.empty() ||
      !connection
           .open("select usersetting_nr from usersettings where usersetting_nr = :KEY",
                 {{"KEY", setting.USERSETTING_NR}})
           .eof())
    setting.USERSETTING_NR = OVNewGuid();
  connection.execute(
      "insert into usersettings (usersetting_nr, user_nr, type, settings, lastchange)"
      " values (:KEY, :USER_NR, :TYPE, :SETTINGS, :CHANGED)",
      {{"KEY", setting.USERSETTING_NR},
       {"USER_NR", setting.USER_NR},
       {"TYPE", setting.SETTINGSTYPE},
       {"SETTINGS", setting.SETTINGS},
       {"CHANGED", changed}});
}

}  // namespace

TUsersettingsService::TUsersettingsService(TdmMain* AdmMain) : TServiceBase(AdmMain) {}

std::unique_ptr<TOVUsersetting> TUsersettingsService::Get() {
  const std::string me = OVGetUserNr(Context());
  platform::db::Query query = GetConnection().open(
      "SELECT us.*  FROM usersettings us  WHERE us.storniert is null and us.type = 1 and us.user_nr = :USER_NR ",
      {{"USER_NR", me}});
  auto setting = std::make_unique<TOVUsersetting>();
  setting->Context = Context();
  if (query.eof()) {
    setting->USERSETTING_NR = OVNewGuid();
    setting->USER_NR = me;
    setting->SETTINGSTYPE = 1;
    setting->SETTINGS = kOVDefaultUsersettings;
    return setting;
  }
  OVRowToObject(query, *setting);
  return setting;
}

void TUsersettingsService::Add(TOVUsersetting& AUsersetting) {
  Prepare(AUsersetting, Context());
  platform::db::Connection& connection = GetConnection();
  OVInRetriedTransaction(connection, [&] { Store(connection, AUsersetting); });
}

void TUsersettingsService::Update(TOVUsersetting& AUsersetting) {
  Prepare(AUsersetting, Context());
  platform::db::Connection& connection = GetConnection();
  OVInRetriedTransaction(connection, [&] {
    const std::int64_t rows = connection.execute(
        "update usersettings set type = :TYPE, settings = :SETTINGS, lastchange = :CHANGED"
        " where usersetting_nr = :KEY and user_nr = :USER_NR and storniert is null",
        {{"TYPE", AUsersetting.SETTINGSTYPE},
         {"SETTINGS", AUsersetting.SETTINGS},
         {"CHANGED", Value(OVToDBDateTime(AUsersetting.LastChange))},
         {"KEY", AUsersetting.USERSETTING_NR},
         {"USER_NR", AUsersetting.USER_NR}});
    if (rows == 0) Store(connection, AUsersetting);
  });
}

void TUsersettingsService::DeleteOwn() {
  OVInRetriedTransaction(GetConnection(), [&] {
    std::unique_ptr<TOVUsersetting> setting = Get();
    Delete(*setting);
  });
}

void TUsersettingsService::Delete(TOVUsersetting& AUsersetting) {
  AUsersetting.CheckDelete();
  GetConnection().execute("DELETE FROM usersettings WHERE usersetting_nr = :KEY and user_nr = :USER_NR",
                          {{"KEY", AUsersetting.USERSETTING_NR}, {"USER_NR", OVGetUserNr(Context())}});
}
