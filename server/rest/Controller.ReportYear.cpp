/*
 * Serves the year report. The filter reads the shared parameters with different flags than the
 * week report, plus the year. The service returns an open query in the requested sort. Every
 * output mode except JSON becomes a report file. JSON output walks the query once and turns each
 * row's month, year and total minutes into one array element.
 */
#include "server/rest/Controller.ReportYear.h"

#include "server/core/OVDateTime.h"
#include "server/core/OVTimeFuncs.h"
#include "server/domain/BusinessObject.ReportYear.h"

TReportYearFilterParams TReportYearController::ReadReportFilter() {
  TReportYearFilterParams filter;
  ReadFilterParams(filter, false, true);
  filter.year = static_cast<int>(QueryLeadingInt("year", 0));
  return filter;
}

void TReportYearController::GetReport() {
  const TOVPagingParams paging = GetPagingParams();
  TReportYearFilterParams filter = ReadReportFilter();
  platform::db::Query query = Service<TReportYearService>().GetAll(paging.SortField, paging.SortDirection, filter);
  if (filter.output != opmJson) return RenderReportFile(filter, OVReportYearRows(query), OVReportYearPrint());
  platform::web::Json array = platform::web::Json::array();
  // The query is rewound first, so an already positioned query still yields every row.
  for (query.first(); !query.eof(); query.next()) {
    TOVReportItemYear item;
    item.month = query["month"].asInt();
    item.year = query["year"].asInt();
    item.totalminutes = query["totalminutes"].asInt();
    array.push_back(OVObjectToJson(item));
  }
  Render(array);
}
