// TReportYearController: the year report at "/api/reportyear".
//
//   GET  /api/reportyear   the report's rows as a JSON array ("ov-total-count")
//   POST /api/reportyear   the same (a print's body carries the signature picture)
#pragma once

#include <memory>

#include "platform/web/WebController.h"
#include "server/domain/Service.ReportYear.h"
#include "server/rest/Controller.ReportCommon.h"

class TReportYearController : public TReportControllerBase {
 public:
  void GetReport();
  void GetReportPDF() { GetReport(); }

 private:
  TReportYearFilterParams ReadReportFilter();
};
