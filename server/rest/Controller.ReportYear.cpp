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
  const platform::db::Query query =
      Service<TReportYearService>().GetAll(paging.SortField, paging.SortDirection, filter);
  if (filter.output != opmJson) return RenderReportFile(filter, OVReportYearRows(query), OVReportYearPrint());
  platform::web::Json array = platform::web::Json::array();
  for (const auto& row : query.rows()) {
    TOVReportItemYear item;
    item.month = row[0].asInt();
    item.year = row[1].asInt();
    item.totalminutes = row[2].asInt();
    array.push_back(OVObjectToJson(item));
  }
  Render(array);
}
