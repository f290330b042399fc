// The print and export layouts of the time reports: the year report's month and sum columns; the week,
// month and totals reports' name column (its cell chosen by the sum-up mode) with their sum and weekday
// columns and the totals under them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/domain/Service.ReportCommon.h"
#include "server/reports/OVListPrint.h"
#include "server/reports/ReportRowSet.h"

class TNameLookupsService;

struct TOVReportPrint {
  std::string pdfTitle, exportTitle;  // the titles when the request names none
  bool exportDaterange = true;        // the export title may carry the date range
  std::vector<TOVPrintColumn> pdfColumns, exportColumns;
};

TOVReportPrint OVReportYearPrint();
// `title` is the report's default title.
TOVReportPrint OVReportGroupPrint(TOVReportLayout layout, TOVSumUpMode mode, const TReportFilterCommon& filter,
                                  const std::string& title);

// The report's PDF: the header of its filter (title or the default, the client, project and user names the
// caller's lists show, the date range, the signature), the columns and the totals. The written file's name,
// or "" when it failed.
std::string OVBuildReportPDF(TNameLookupsService& lookups, const TReportFilterCommon& filter,
                             std::shared_ptr<const platform::report::RowSet> rows, const TOVReportPrint& print);
// The report's export file of the type: titled (the request's title or the default, with the date range where
// the report and the request ask for it) when the filter shows the header, the columns and the totals line.
// The file name, or "" for a type no exporter knows.
std::string OVBuildReportExport(const TReportFilterCommon& filter, std::shared_ptr<const platform::report::RowSet> rows,
                                const TOVReportPrint& print, TOVExportType exporttype);

// "Wochenauswertung KW<week>/<year>" with the ISO week and week-numbering year of the period's start;
// "Wochenauswertung" alone when the period has no start (a week that does not exist).
std::string OVReportWeekTitle(TDateTime periodStart);
// "Monatsauswertung <German month name> <year>".
std::string OVReportMonthTitle(int year, int month);
