#include "server/domain/Service.ReportYear.h"

#include "platform/db/Connection.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVParameters.h"
#include "server/domain/Entities.States.h"

platform::db::Query TReportYearService::GetAll(const std::string& SortField, const std::string& SortDirection,
                                               TReportYearFilterParams filter) {
  platform::db::Connection& connection = GetConnection();
  ovreport::CheckReportRights(connection, Context());
  TDateTime from = filter.daterangefrom, till = filter.daterangetill;
  if (from.isZero()) {
    // A from date alone is an open period; without one, the whole year (below 1 the current one).
    if (filter.year > OVLastStorableDay().year())
      throw EServiceInvalidParameter(OVParameterNotValidText("year", std::to_string(filter.year)));
    const int year = filter.year < 1 ? OVToday().year() : filter.year;
    from = TDateTime::fromDate(year, 1, 1);
    till = TDateTime::fromDate(year, 12, 31);
  }
  std::string sql = ovreport::AddReportFilter(
      connection, Context(),
      "select {MONTH(t.itemdate)} as month, {YEAR(t.itemdate)} as year, sum(t.minutesneeded) as totalminutes "
      " from times t, projects p, projects pp, clients c, users u "
      " where t.storniert is null and p.storniert is null and pp.storniert is null and p.archived is null "
      " and t.project_nr <> :emptyguid and p.parent_project_nr <> :emptyguid  and " +
          OVSQLProjectChainJoin() +
          " and u.user_nr = t.user_nr  and t.project_nr = p.project_nr "
          " group by {YEAR(t.itemdate)},{MONTH(t.itemdate)} ",
      filter, from, till);
  const std::string direction = SortDirection == "desc" ? "desc" : "asc";
  if (!SortField.empty() && SortField != "month")
    sql = OVSQLSetOrderBy(sql, "totalminutes " + direction);
  else
    sql = OVSQLSetOrderBy(sql, "{YEAR(t.itemdate)} " + direction + ",{MONTH(t.itemdate)} " + direction);
  platform::db::Query query = connection.open(sql, ovreport::ReportParams(sql, filter));
  SetTotalCount(query.recordCount());
  return query;
}
