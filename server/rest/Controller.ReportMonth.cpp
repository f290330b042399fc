#include "server/rest/Controller.ReportMonth.h"

#include "server/core/OVDateTime.h"
#include "server/core/OVTimeFuncs.h"
#include "server/domain/BusinessObject.ReportMonth.h"

TReportMonthFilterParams TReportMonthController::ReadReportFilter() {
  TReportMonthFilterParams filter;
  ReadFilterParams(filter, true, true);
  filter.year = static_cast<int>(QueryInt("year", OVToday().year()));
  filter.month = static_cast<int>(QueryInt("month", OVToday().month()));
  return filter;
}

void TReportMonthController::GetReport() {
  const TOVPagingParams paging = GetPagingParams();
  TReportMonthFilterParams filter = ReadReportFilter();
  const TOVSumUpMode mode = ReadSumUpMode(false);
  TOVReportTable table = Service<TReportMonthService>().GetAll(paging.SortField, paging.SortDirection, mode, filter);
  if (filter.output == opmJson) return RenderRows<TOVReportItemMonth>(table);
  RenderReportFile(
      filter, std::make_shared<TOVReportRowSet>(std::move(table), TOVReportLayout::Month),
      OVReportGroupPrint(TOVReportLayout::Month, mode, filter, OVReportMonthTitle(filter.year, filter.month)));
}
