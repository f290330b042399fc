#include "server/domain/Service.ReportMonth.h"

#include "platform/base/Calendar.h"
#include "platform/db/Connection.h"

TOVReportTable TReportMonthService::GetAll(const std::string& SortField, const std::string& SortDirection,
                                           TOVSumUpMode sumupmode, TReportMonthFilterParams& filter) {
  if (sumupmode > ovsmProjecttype) sumupmode = ovsmProject;
  platform::db::Connection& connection = GetConnection();
  ovreport::CheckReportRights(connection, Context());
  if (filter.daterangefrom.isZero()) {
    // A year and month that name no month of the calendar (year 0, month 13) match no record.
    if (const auto first = TDateTime::tryFromParts(filter.year, filter.month, 1)) {
      filter.daterangefrom = *first;
      filter.daterangetill = first->addDays(DaysInMonth(filter.year, filter.month) - 1);
    } else {
      filter.daterangetill = TDateTime::fromDate(1899, 12, 31);  // before every record: no rows
    }
  }
  TOVReportTable table = ovreport::GroupedReport(connection, Context(), sumupmode, filter, filter.daterangefrom,
                                                 filter.daterangetill, false);
  ovreport::SortReport(table, SortField, SortDirection, true, false);
  SetTotalCount(static_cast<std::int64_t>(table.size()));
  return table;
}
