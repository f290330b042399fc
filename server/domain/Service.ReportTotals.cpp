#include "server/domain/Service.ReportTotals.h"

#include "platform/db/Connection.h"

namespace {

// Groupings by a name or a date sort by it unless the caller asked for the totals.
std::string MapSortField(TOVSumUpMode mode, const std::string& sortField) {
  static const char* const names[] = {"activityname", "pricegroupname", "username", "typename",
                                      "date",         "week",           "month",    "year"};
  if (mode < ovsmActivity || mode > ovsmYear || sortField == "totalminutes") return sortField;
  return names[mode - ovsmActivity];
}

}  // namespace

TOVReportTable TReportTotalsService::GetAll(const std::string& SortField, const std::string& SortDirection,
                                            TOVSumUpMode sumupmode, TReportTotalsFilterParams& filter) {
  if (sumupmode > ovsmYear) sumupmode = ovsmProject;
  platform::db::Connection& connection = GetConnection();
  ovreport::CheckReportRights(connection, Context());
  TOVReportTable table = ovreport::GroupedReport(connection, Context(), sumupmode, filter, filter.daterangefrom,
                                                 filter.daterangetill, false);
  ovreport::SortReport(table, MapSortField(sumupmode, SortField), SortDirection, true, true);
  SetTotalCount(static_cast<std::int64_t>(table.size()));
  return table;
}
