#include "server/domain/Service.Usergroups.h"

#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Entities.Keys.h"

namespace {

constexpr std::string_view kAllGroups =
    "SELECT * FROM usergroups ug  WHERE ug.storniert is null and ug.usergroup_nr <> :emptyguid   ORDER BY ug.groupname";

}  // namespace

const TOVEntityInfo& UsergroupsEntity() {
  // Of the audit only the change time is written (the creation date is the database's default).
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVUsergroup>,
                                              .insertOnly = {"usergroup_nr"},
                                              .notWritten = {"date_created", "creator_nr", "lastchangeby_nr"}};
  static const TOVEntityInfo info{
      "updUsergroups",
      "usergroups",
      "USERGROUP_NR",
      &statements,
      "Usergroup not found",
      {{}, Userright::UsergroupsEdit, Userright::UsergroupsEdit, Userright::UsergroupsDelete, true},
      /*listKey=*/{},
      /*updateRevives=*/true};
  return info;
}

TUsergroupsService::TUsergroupsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, UsergroupsEntity()) {}

std::vector<std::unique_ptr<TOVUsergroup>> TUsergroupsService::GetAll(const TOVPagingParams& paging,
                                                                      const std::string& search,
                                                                      const TUsergroupsServiceFilterParams& filter) {
  platform::db::Params params;
  std::string sql(kAllGroups);
  if (const std::string named = OVFilterKey(filter.user_nr); !named.empty()) {
    // Another user's memberships only for a caller who may view users; everybody else gets his own.
    const std::string me = OVGetUserNr(Context());
    const bool other =
        !platform::equalsNoCase(named, me) && HasUserrights(GetConnection(), Context(), {Userright::UsersView});
    sql = OVSQLAddWhere(sql,
                        "ug.usergroup_nr in (select uug.usergroup_nr from userusergroups uug where"
                        " uug.storniert is null and uug.user_nr = :user_nr)");
    params.set("user_nr", other ? named : me);
  }
  if (!search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"ug.groupname"}, "search"));
    params.set("search", OVSQLSearchPattern(search));
  }
  return OVQueryToObjects<TOVUsergroup>(OpenPagedList(sql, params, paging));
}

std::unique_ptr<TOVUsergroup> TUsergroupsService::GetByNR(const std::string& usergroup_nr) {
  return ReadObject<TOVUsergroup>("dsUsergroups",
                                  "SELECT * FROM usergroups WHERE USERGROUP_NR = :USERGROUP_NR and storniert is null"
                                  " and usergroup_nr <> :emptyguid",
                                  {{"USERGROUP_NR", usergroup_nr}});
}

void TUsergroupsService::Delete(TOVUsergroup& AUsergroup) {
  CheckUserright(GetConnection(), Context(), Userright::UsergroupsDelete);
  AdoptObject(AUsergroup);
  AUsergroup.CheckDelete();
  if (platform::equalsNoCase(AUsergroup.usergroup_nr, kOVEmptyGuid) || DeleteObject(AUsergroup) != 1)
    throw EServiceMissing(std::string(Entity().notFound));
}

void TUsergroupsService::Add(TOVUsergroup& AUsergroup) {
  CheckUserright(GetConnection(), Context(), Userright::UsergroupsEdit);
  AdoptObject(AUsergroup);
  AUsergroup.CheckInsert();
  InsertObject(AUsergroup, AUsergroup.usergroup_nr);
}

void TUsergroupsService::Update(TOVUsergroup& AUsergroup) {
  CheckUserright(GetConnection(), Context(), Userright::UsergroupsEdit);
  AdoptObject(AUsergroup);
  AUsergroup.CheckUpdate();
  if (platform::equalsNoCase(AUsergroup.usergroup_nr, kOVEmptyGuid))
    throw EServiceMissing(std::string(Entity().notFound));
  ModifyObject(AUsergroup, AUsergroup.usergroup_nr);
}
