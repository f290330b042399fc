#include "server/rest/Controller.ReportTotals.h"

#include "server/core/OVDateTime.h"
#include "server/core/OVTimeFuncs.h"
#include "server/domain/BusinessObject.ReportTotals.h"
#include "server/rest/Controller.Filters.h"

TReportTotalsFilterParams TReportTotalsController::ReadReportFilter() {
  TReportTotalsFilterParams filter;
  ReadFilterParams(filter, true, false);
  OVReadDateRange(TOVQueryReader(Context()), filter.daterange, filter.daterangefrom, filter.daterangetill);
  return filter;
}

void TReportTotalsController::GetReport() {
  const TOVPagingParams paging = GetPagingParams();
  TReportTotalsFilterParams filter = ReadReportFilter();
  const TOVSumUpMode mode = ReadSumUpMode(true);
  TOVReportTable table = Service<TReportTotalsService>().GetAll(paging.SortField, paging.SortDirection, mode, filter);
  if (filter.output == opmJson) return RenderRows<TOVReportItemTotal>(table);
  RenderReportFile(filter, std::make_shared<TOVReportRowSet>(std::move(table), TOVReportLayout::Totals),
                   OVReportGroupPrint(TOVReportLayout::Totals, mode, filter, "Auswertung"));
}
