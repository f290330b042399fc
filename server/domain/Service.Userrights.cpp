#include "server/domain/Service.Userrights.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Service.Entity.h"

namespace {

// The known rights as one condition; they are the server's constants.
const std::string& KnownRightsCondition() {
  static const std::string condition = [] {
    std::string text;
    for (std::string_view right : UserrightGuids) {
      if (!text.empty()) text += " OR ";
      text += "right_nr = '" + std::string(right) + "'";
    }
    return text;
  }();
  return condition;
}

}  // namespace

TUserrightsService::TUserrightsService(TdmMain* AdmMain) : TServiceBase(AdmMain) {}

std::vector<std::unique_ptr<TOVUserright>> TUserrightsService::GetAll(bool) {
  platform::db::Connection& connection = GetConnection();
  const platform::db::Params caller{{"CALLER_NR", OVGetUserNr(Context())}};
  const bool passesEverything =
      OVIsAdmin(Context()) ||
      !connection
           .open(
               "select user_nr from userusergroups where usergroup_nr = :GROUP_NR and storniert is null"
               " and user_nr = :CALLER_NR",
               {{"GROUP_NR", std::string(Userright::AdministratorsGroup)}, {"CALLER_NR", OVGetUserNr(Context())}})
           .eof() ||
      !connection
           .open("select user_nr from users where user_nr = :CALLER_NR and admin = 1 and storniert is null", caller)
           .eof();
  std::string sql =
      passesEverything ? "select distinct right_nr from rights where storniert is null"
                       : "select distinct right_nr from usergrouprights where storniert is null and usergroup_nr in"
                         " (select usergroup_nr from userusergroups where storniert is null and user_nr = :CALLER_NR) ";
  sql = OVSQLAddWhere(sql, KnownRightsCondition());
  const platform::db::Params params = passesEverything ? platform::db::Params{} : caller;
  // The count is taken over the distinct rows themselves, so a right granted through two groups counts once.
  const std::int64_t count = GetRecordCount(sql, params);
  platform::db::Query query = OVDBOpenSql(connection, Context(), sql, params);
  SetTotalCount(count);
  return OVQueryToObjects<TOVUserright>(query);
}
