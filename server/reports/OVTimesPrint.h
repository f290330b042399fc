// The printed list and the export of the time records: a PDF list (outputmode 1) or an XLSX, ODS, CSV or XLS
// export (2 to 5) of the rows of a time-record list, with the columns the filter's "columns" names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/RowSet.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/domain/Service.Times.h"
#include "server/reports/OVListPrint.h"

class TNameLookupsService;

// The columns of the printed list for the filter's "columns" (or the default ones), in their placement.
std::vector<TOVPrintColumn> OVTimesPrintColumns(const TTimesServiceFilterParams& filter);

// The PDF list: the header of the filter (title or "Zeitstempel", the client, project and user names the
// caller's lists show, the date range, the signature), the columns and the totals. Returns the written file's
// name; a failure is the answer's error (OVBuildListPDF).
std::string OVBuildTimesPDF(TNameLookupsService& lookups, const TTimesServiceFilterParams& filter,
                            std::shared_ptr<const platform::report::RowSet> rows);
// The export file of the type, titled when the filter shows the header. Returns the file name, "" for a type
// no exporter knows (OVBuildListExport).
std::string OVBuildTimesExport(const TTimesServiceFilterParams& filter,
                               std::shared_ptr<const platform::report::RowSet> rows, TOVExportType exporttype);
