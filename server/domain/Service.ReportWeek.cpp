#include "server/domain/Service.ReportWeek.h"

#include <algorithm>

#include "platform/db/Connection.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/datefunc.h"

TOVReportTable TReportWeekService::GetAll(const std::string& SortField, const std::string& SortDirection,
                                          TOVSumUpMode sumupmode, TReportWeekFilterParams& filter) {
  if (sumupmode > ovsmProjecttype) sumupmode = ovsmProject;
  platform::db::Connection& connection = GetConnection();
  ovreport::CheckReportRights(connection, FContext);
  TDateTime from;
  if (!filter.daterangefrom.isZero())
    from = filter.daterangefrom.date();
  else if (filter.week > 0)
    from = ovreport::MondayOfWeek(filter.year < 1 ? OVToday().year() : filter.year, filter.week);
  else
    from = OVToday().addDays(1 - DayOfWeekISO(OVToday()));
  // Never more than the seven days of the week columns, also when no end was given.
  // A year and week that name no ISO week leave the start at zero: the period then matches no record.
  // The last week of 9999 ends with the calendar.
  TDateTime till = std::min(from.addDays(6), OVLastStorableDay());
  if (!filter.daterangefrom.isZero() && !filter.daterangetill.isZero() && filter.daterangetill.date() < till)
    till = filter.daterangetill.date();
  filter.daterangefrom = from;
  filter.daterangetill = till;

  TOVReportTable table = ovreport::GroupedReport(connection, FContext, sumupmode, filter, from, till, true);
  ovreport::SortReport(table, SortField, SortDirection, false, false);
  SetTotalCount(static_cast<std::int64_t>(table.size()));
  return table;
}
