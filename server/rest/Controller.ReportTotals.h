// TReportTotalsController: the totals report at "/api/reporttotals".
//
//   GET  /api/reporttotals   the report's rows as a JSON array ("ov-total-count")
//   POST /api/reporttotals   the same (a print's body carries the signature picture)
#pragma once

#include <memory>

#include "platform/web/WebController.h"
#include "server/domain/Service.ReportTotals.h"
#include "server/rest/Controller.ReportCommon.h"

class TReportTotalsController : public TReportControllerBase {
 public:
  void GetReport();
  void GetReportPDF() { GetReport(); }

 private:
  TReportTotalsFilterParams ReadReportFilter();
};
