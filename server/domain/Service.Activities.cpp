/*
 * Describes the activities entity once and implements the service on the shared helpers of
 * TOVEntityService. The entity description is a function-local static, built on first use. It
 * carries the table, the key column, the properties, the not-found text and four rights. The list
 * and read methods check the list rights before querying. Delete, Add and Update hand the whole
 * check-and-write sequence to the base class.
 */
#include "server/domain/Service.Activities.h"

#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"

const TOVEntityInfo& ActivitiesEntity() {
  // `info` points at `statements`, and both are statics, so the pointer stays valid for the
  // program's lifetime.
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVActivity>};
  static const TOVEntityInfo info{
      "updActivities",
      "activities",
      "ACTIVITY_NR",
      &statements,
      "Activity not found",
      {Userright::Activities, Userright::ActivitiesEdit, Userright::ActivitiesAdd, Userright::ActivitiesDelete},
      /*listKey=*/{},
      /*updateRevives=*/true};
  return info;
}

TActivitiesService::TActivitiesService(TdmMain* AdmMain) : TOVEntityService(AdmMain, ActivitiesEntity()) {}

std::vector<std::unique_ptr<TOVActivity>> TActivitiesService::GetAll(const TOVPagingParams& paging,
                                                                     const std::string& search) {
  CheckListRights();
  // The :emptyguid row is the system activity, which lists always skip; inactive rows are not
  // filtered out.
  std::string sql = "SELECT a.*  FROM activities a  WHERE a.storniert is null and a.activity_nr <> :emptyguid";
  platform::db::Params params;
  if (!search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"a.activityname"}, "search"));
    params.set("search", OVSQLSearchPattern(search));
  }
  // Only a plain sort field is applied, and paging is applied afterwards by OpenPagedList.
  sql = OVSetPlainSortOrder(sql, paging.SortField, paging.SortDirection);
  return OVQueryToObjects<TOVActivity>(OpenPagedList(sql, params, paging));
}

std::unique_ptr<TOVActivity> TActivitiesService::GetByNR(const std::string& activity_nr) {
  CheckListRights();
  // Reads do not exclude the :emptyguid row, unlike the list.
  return ReadObject<TOVActivity>("dsActivities",
                                 "SELECT a.*  FROM activities a  WHERE a.storniert is null "
                                 " and a.ACTIVITY_NR = :ACTIVITY_NR ",
                                 {{"ACTIVITY_NR", activity_nr}});
}

void TActivitiesService::Delete(TOVActivity& AActivity) { DeleteObjectChecked(AActivity); }

void TActivitiesService::Add(TOVActivity& AActivity) { AddObject(AActivity, AActivity.ACTIVITY_NR); }

void TActivitiesService::Update(TOVActivity& AActivity) { UpdateObject(AActivity, AActivity.ACTIVITY_NR); }
