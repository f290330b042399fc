#include "server/domain/Service.Workgroups.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Service.Users.h"

const TOVEntityInfo& WorkgroupsEntity() {
  // The deputy's active period belongs to the workgroup filters' own writer; the creation audit to the insert.
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVWorkgroup>,
                                              .insertOnly = {"workgroup_nr", "date_created", "creator_nr"}};
  static const TOVEntityInfo info{
      "updWorkgroups",
      "workgroups",
      "WORKGROUP_NR",
      &statements,
      "Workgroup not found",
      {{}, Userright::WorkgroupsEdit, Userright::WorkgroupsEdit, Userright::WorkgroupsDelete, true},
      /*listKey=*/{},
      /*updateRevives=*/true};
  return info;
}

TWorkgroupsService::TWorkgroupsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, WorkgroupsEntity()) {}

std::string TWorkgroupsService::BuildSQL(const std::string& search, const TWorkgroupsServiceFilterParams& filter,
                                         platform::db::Params& params, bool deletedToo) {
  platform::db::Connection& connection = GetConnection();
  // Only the all-workgroups right exists here: without it every mode wider than the own workgroups is lowered
  // to them; own and own workgroups stay as asked.
  const bool seesAll = HasUserrights(connection, Context(), {Userright::WorkgroupsSeeAll});
  TOVVisibilityMode visibility = filter.visibility;
  if (visibility != ovvmOwn && visibility != ovvmWorkgroup && !seesAll) visibility = ovvmWorkgroup;
  std::string userNr = OVFilterKey(filter.user_nr);
  if (userNr.empty() || !seesAll || visibility == ovvmOwn) userNr = OVGetUserNr(Context());
  const std::string projectNr = OVFilterKey(filter.project_nr);

  std::string sql = std::string("SELECT * FROM workgroups wg  WHERE ") +
                    (deletedToo ? "" : "wg.storniert is null and ") +
                    "wg.workgroup_nr <> :emptyguid   ORDER BY wg.groupname";
  if (!search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"wg.groupname"}, "search"));
    params.set("search", OVSQLSearchPattern(search));
  }
  if (!projectNr.empty()) {
    sql = OVSQLAddWhere(sql,
                        "wg.workgroup_nr in (select workgroup_nr from workgroupprojects wgp where storniert is null"
                        " and project_nr = :project_nr)");
    params.set("project_nr", projectNr);
  }
  if (IsWorkgroupModeActive(Context())) {
    if (visibility == ovvmAll || visibility == ovvmInChargeOfProject || visibility == ovvmInChargeOfWorkgroup) {
      CheckUserrights(connection, Context(), {Userright::WorkgroupsSeeAll});
    } else if (OVGetWorkgroupMode(Context()) == ovwmMultiWorkgroup) {
      sql = OVSQLAddWhere(sql,
                          "wg.workgroup_nr in (select workgroup_nr from workgroupusers where storniert is null"
                          " and user_nr = :user_nr) ");
      params.set("user_nr", userNr);
    } else if (const std::string main = OVGetMainWorkgroupNr(Context()); OVIsGuidSet(main)) {
      // The main workgroup comes from the signed token; it is bound all the same.
      sql = OVSQLAddWhere(sql, " wg.workgroup_nr = :mainworkgroup_nr ");
      params.set("mainworkgroup_nr", OVFilterWorkgroupKey(main));
    }
  }
  return sql;
}

std::vector<std::unique_ptr<TOVWorkgroup>> TWorkgroupsService::GetAll(const TOVPagingParams& paging,
                                                                      const std::string& search,
                                                                      const TWorkgroupsServiceFilterParams& filter) {
  platform::db::Params params;
  const std::string sql = BuildSQL(search, filter, params);
  return OVQueryToObjects<TOVWorkgroup>(OpenPagedList(sql, params, paging));
}

std::string TWorkgroupsService::KeyedSQL(const std::string& workgroup_nr, platform::db::Params& params,
                                         bool deletedToo) {
  // The widest list the caller may ask for.
  TWorkgroupsServiceFilterParams filter;
  filter.visibility =
      HasUserrights(GetConnection(), Context(), {Userright::WorkgroupsSeeAll}) ? ovvmAll : ovvmWorkgroup;
  const std::string sql = OVSQLAddWhere(BuildSQL({}, filter, params, deletedToo), "wg.workgroup_nr = :WORKGROUP_NR");
  params.set("WORKGROUP_NR", workgroup_nr);
  return sql;
}

std::unique_ptr<TOVWorkgroup> TWorkgroupsService::GetByNR(const std::string& workgroup_nr) {
  platform::db::Params params;
  const std::string sql = KeyedSQL(workgroup_nr, params, false);
  return ReadObject<TOVWorkgroup>("dsWorkgroups", sql, params);
}

bool TWorkgroupsService::IsChangeable(const std::string& workgroup_nr) {
  platform::db::Params params;
  const std::string sql = KeyedSQL(workgroup_nr, params, true);
  return GetRecordCount(sql, params) > 0;
}

void TWorkgroupsService::RequireVisible(const std::string& workgroup_nr) {
  try {
    GetByNR(workgroup_nr);
  } catch (const EServiceException& e) {
    throw EServiceMissing(e.what());
  }
}

void TWorkgroupsService::Delete(TOVWorkgroup& AWorkgroup) {
  CheckUserright(GetConnection(), Context(), Userright::WorkgroupsDelete);
  AdoptObject(AWorkgroup);
  AWorkgroup.CheckDelete();
  InTransaction([&] {
    RequireVisible(AWorkgroup.workgroup_nr);
    if (DeleteObject(AWorkgroup) != 1) throw EServiceMissing(std::string(Entity().notFound));
  });
}

void TWorkgroupsService::Add(TOVWorkgroup& AWorkgroup) {
  CheckUserright(GetConnection(), Context(), Userright::WorkgroupsEdit);
  AdoptObject(AWorkgroup);
  AWorkgroup.CheckInsert();
  RequireKeyForms(AWorkgroup, TOVWrittenRecord::New);
  RequireLookupKeys(AWorkgroup, {});
  InsertObject(AWorkgroup, AWorkgroup.workgroup_nr);
}

void TWorkgroupsService::Update(TOVWorkgroup& AWorkgroup) {
  CheckUserright(GetConnection(), Context(), Userright::WorkgroupsEdit);
  AdoptObject(AWorkgroup);
  AWorkgroup.CheckUpdate();
  ModifyObjectChecked(AWorkgroup, AWorkgroup.workgroup_nr,
                      [&] { RequireLookupKeys(AWorkgroup, AWorkgroup.workgroup_nr); });
}

void TWorkgroupsService::RequireLookupKeys(const TOVWorkgroup& AWorkgroup, const std::string& kept) {
  RequireLookupKey(UsersEntity(), "incharge_nr", AWorkgroup.incharge_nr, kept);
  RequireLookupKey(UsersEntity(), "secondincharge_nr", AWorkgroup.secondincharge_nr, kept);
}
