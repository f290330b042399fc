#include "server/rest/Controller.ReportTotals.h"

#include "server/core/OVDateTime.h"
#include "server/core/OVTimeFuncs.h"
#include "server/domain/BusinessObject.ReportTotals.h"

TReportTotalsFilterParams TReportTotalsController::ReadReportFilter() {
  TReportTotalsFilterParams filter;
  ReadFilterParams(filter, true, false);
  const std::int64_t range = QueryInt("daterange", 0);
  filter.daterange = static_cast<TOVDaterangeFilter>(range < 0 || range > 255 ? 0 : range);
  if (filter.daterange == ovfdDateUserdefined) {
    filter.daterangefrom = OVCalendarDay(QueryParam("daterangefrom"));
    filter.daterangetill = OVCalendarDay(QueryParam("daterangetill"));
  } else if (filter.daterange != ovfdDateAll) {
    OVGetDateRange(filter.daterange, filter.daterangefrom, filter.daterangetill);
  }
  return filter;
}

void TReportTotalsController::GetReport() {
  const TOVPagingParams paging = GetPagingParams();
  TReportTotalsFilterParams filter = ReadReportFilter();
  const TOVSumUpMode mode = ReadSumUpMode(true);
  TOVReportTable table = Service(FService).GetAll(paging.SortField, paging.SortDirection, mode, filter);
  if (filter.output == opmJson) return RenderRows<TOVReportItemTotal>(table);
  RenderReportFile(filter, std::make_shared<TOVReportRowSet>(std::move(table), TOVReportLayout::Totals),
                   OVReportGroupPrint(TOVReportLayout::Totals, mode, filter, "Auswertung"));
}

platform::web::ControllerRegistration ReportTotalsControllerRegistration() {
  using platform::web::Action;
  return platform::web::RegisterController<TReportTotalsController>(
      "Controller.ReportTotals.TReportTotalsController", "/api/reporttotals",
      {
          {platform::web::kGet, "", "GetReport", Action(&TReportTotalsController::GetReport)},
          {platform::web::kPost, "", "GetReportPDF", Action(&TReportTotalsController::GetReportPDF)},
      });
}
