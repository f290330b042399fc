// TReportMonthController: the month report at "/api/reportmonth".
//
//   GET  /api/reportmonth   the report's rows as a JSON array ("ov-total-count")
//   POST /api/reportmonth   the same (a print's body carries the signature picture)
#pragma once

#include <memory>

#include "platform/web/WebController.h"
#include "server/domain/Service.ReportMonth.h"
#include "server/rest/Controller.ReportCommon.h"

class TReportMonthController : public TReportControllerBase {
 public:
  void GetReport();
  void GetReportPDF() { GetReport(); }

 private:
  TReportMonthFilterParams ReadReportFilter();
};
