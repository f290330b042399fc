// The print and export layouts of the time reports: the year report's month and sum columns; the week,
// month and totals reports' name column (its cell chosen by the sum-up mode) with their sum and weekday
// columns and the totals under them.
#pragma once

#include <string>
#include <vector>

#include "server/domain/Service.ReportCommon.h"
#include "server/rest/Controller.ListPrint.h"
#include "server/rest/ReportRowSet.h"

struct TOVReportPrint {
  std::string pdfTitle, exportTitle;  // the titles when the request names none
  bool exportDaterange = true;        // the export title may carry the date range
  std::vector<TOVPrintColumn> pdfColumns, exportColumns;
};

TOVReportPrint OVReportYearPrint();
// `title` is the report's default title.
TOVReportPrint OVReportGroupPrint(TOVReportLayout layout, TOVSumUpMode mode, const TReportFilterCommon& filter,
                                  const std::string& title);

// "Wochenauswertung KW<week>/<year>" with the ISO week and week-numbering year of the period's start;
// "Wochenauswertung" alone when the period has no start (a week that does not exist).
std::string OVReportWeekTitle(TDateTime periodStart);
// "Monatsauswertung <German month name> <year>".
std::string OVReportMonthTitle(int year, int month);
