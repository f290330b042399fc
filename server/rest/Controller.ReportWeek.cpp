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
  RefuseOutput(filter);
  const TOVReportTable table =
      Service(FService).GetAll(paging.SortField, paging.SortDirection, ReadSumUpMode(false), filter);
  RenderRows<TOVReportItemWeek>(table);
}

platform::web::ControllerRegistration ReportWeekControllerRegistration() {
  using platform::web::Action;
  return platform::web::RegisterController<TReportWeekController>(
      "Controller.ReportWeek.TReportWeekController", "/api/reportweek",
      {
          {platform::web::kGet, "", "GetReport", Action(&TReportWeekController::GetReport)},
          {platform::web::kPost, "", "GetReportPDF", Action(&TReportWeekController::GetReportPDF)},
      });
}
