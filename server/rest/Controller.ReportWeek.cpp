/*
 * Serves the week report. ReadReportFilter reads the shared filter parameters, then year and week,
 * each 0 by default. GetReport fetches the summed table from the week service in the requested
 * sort. It answers JSON rows for the JSON output mode; every other mode renders a report file in
 * the week layout, titled from the range start.
 */
#include "server/rest/Controller.ReportWeek.h"

#include "server/core/OVDateTime.h"
#include "server/core/OVTimeFuncs.h"
#include "server/domain/BusinessObject.ReportWeek.h"

TReportWeekFilterParams TReportWeekController::ReadReportFilter() {
  TReportWeekFilterParams filter;
  ReadFilterParams(filter, true, true);
  filter.year = static_cast<int>(QueryLeadingInt("year", 0));
  filter.week = static_cast<int>(QueryLeadingInt("week", 0));
  return filter;
}

void TReportWeekController::GetReport() {
  const TOVPagingParams paging = GetPagingParams();
  TReportWeekFilterParams filter = ReadReportFilter();
  const TOVSumUpMode mode = ReadSumUpMode(false);
  TOVReportTable table = Service<TReportWeekService>().GetAll(paging.SortField, paging.SortDirection, mode, filter);
  // The JSON path returns before the table is moved into the row set, so the table is still intact
  // when it is rendered.
  if (filter.output == opmJson) return RenderRows<TOVReportItemWeek>(table);
  RenderReportFile(filter, std::make_shared<TOVReportRowSet>(std::move(table), TOVReportLayout::Week),
                   OVReportGroupPrint(TOVReportLayout::Week, mode, filter, OVReportWeekTitle(filter.daterangefrom)));
}
