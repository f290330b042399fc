#include "server/domain/Service.Locations.h"

#include "platform/base/Text.h"
#include "platform/db/Params.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/domain/Service.Entity.h"

TLocationsService::TLocationsService(TdmMain* AdmMain) : TServiceBase(AdmMain) {}

std::vector<std::unique_ptr<TOVLocation>> TLocationsService::GetAll(const TOVPagingParams& paging,
                                                                    const std::string& locationname) {
  platform::db::Params params{{"CALLER_NR", OVGetUserNr(Context())}};
  std::string sql =
      "select  t.location as locationname, max(fromtime) as lastused, max(t.gps_latitude_start) as lat,"
      " max(t.gps_longitude_start) as lng  from times t  where t.storniert is null and {LTRIM(t.location)} <> ''"
      " and t.location is not null AND {LENGTH(t.location)}>0 ";
  if (locationname.empty()) sql += " and t.fromtime >= " + OVSQLDateTimeLiteral(OVToday().addDays(-30));
  sql += " group by t.location ";
  sql = OVSQLAddWhere(sql, "t.user_nr = :CALLER_NR");
  if (!locationname.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"t.location"}, "locationname"));
    params.set("locationname", OVSQLSearchPattern(locationname));
  }
  const std::string direction =
      OVIsSortDirection(paging.SortDirection) ? " " + platform::lowerAscii(paging.SortDirection) : std::string();
  using platform::equalsNoCase;
  std::string order = "t.location";
  if (equalsNoCase(paging.SortField, "lastused"))
    order = "lastused" + direction;
  else if (!paging.SortField.empty() && !equalsNoCase(paging.SortField, "locationname") &&
           !equalsNoCase(paging.SortField, "locationame"))
    if (const std::string expression = OVListSortExpression(sql, paging.SortField); !expression.empty())
      order = expression + direction;
  sql = OVSQLSetOrderBy(sql, order);

  const std::int64_t count = GetDistinctCount(sql, "t.location", params);
  platform::db::Query query = OpenList(sql, params, PagingOf(paging));
  SetTotalCount(count);
  return OVQueryToObjects<TOVLocation>(query);
}
