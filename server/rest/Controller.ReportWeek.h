// TReportWeekController: the week report at "/api/reportweek".
//
//   GET  /api/reportweek   the report's rows as a JSON array ("ov-total-count")
//   POST /api/reportweek   the same (a print's body carries the signature picture)
#pragma once

#include <memory>

#include "platform/web/WebController.h"
#include "server/domain/Service.ReportWeek.h"
#include "server/rest/Controller.ReportCommon.h"

class TReportWeekController : public TReportControllerBase {
 public:
  void GetReport();
  void GetReportPDF() { GetReport(); }

 private:
  TReportWeekFilterParams ReadReportFilter();
};
