#include "server/domain/Service.ReportWeek.h"

#include <algorithm>

#include "platform/db/Connection.h"
#include "server/core/OVParameters.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/datefunc.h"

TOVReportTable TReportWeekService::GetAll(const std::string& SortField, const std::string& SortDirection,
                                          TOVSumUpMode sumupmode, TReportWeekFilterParams& filter) {
  if (sumupmode > ovsmProjecttype) sumupmode = ovsmProject;
  platform::db::Connection& connection = GetConnection();
  ovreport::CheckReportRights(connection, Context());
  TDateTime from;
  if (!filter.daterangefrom.isZero())
    from = filter.daterangefrom.date();
  else if (filter.week > 0) {
    const int year = filter.year < 1 ? OVToday().year() : filter.year;
    from = ovreport::MondayOfWeek(year, filter.week);
    // A week the year does not have (53 of most years) or a year beyond the calendar names no period: a report
    // for it would have neither title nor dates.
    if (from.isZero()) {
      if (year > OVLastStorableDay().year())
        throw EServiceInvalidParameter(OVParameterNotValidText("year", std::to_string(filter.year)));
      throw EServiceInvalidParameter(OVParameterNotValidText("week", std::to_string(filter.week)));
    }
  } else
    from = OVToday().addDays(1 - DayOfWeekISO(OVToday()));
  // Never more than the seven days of the week columns, also when no end was given.
  // The last week of 9999 ends with the calendar.
  TDateTime till = std::min(from.addDays(6), OVLastStorableDay());
  if (!filter.daterangefrom.isZero() && !filter.daterangetill.isZero() && filter.daterangetill.date() < till)
    till = filter.daterangetill.date();
  filter.daterangefrom = from;
  filter.daterangetill = till;

  TOVReportTable table = ovreport::GroupedReport(connection, Context(), sumupmode, filter, from, till, true);
  ovreport::SortReport(table, SortField, SortDirection, false, false);
  SetTotalCount(static_cast<std::int64_t>(table.size()));
  return table;
}
