#pragma once
// File writers of a report. Each writes one file at the given path and throws ReportWriteError when it cannot;
// the caller removes a partly written file.

#include <stdexcept>
#include <string>

#include "platform/report/Model.h"

namespace platform::report {

class ReportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The report does not fit the file format (more rows, columns or characters in a cell than it holds); the
// message names the limit and the formats that hold more.
class ReportLimitError : public ReportWriteError {
 public:
  using ReportWriteError::ReportWriteError;
};

// PDF through cairo (compressed streams), A4 pages as laid out, the title in the document information.
void WritePdf(const Report& report, const std::string& path, const std::string& title);

// Spreadsheet and CSV files write the report as one table (see TableGrid.h): the title row, the column
// headings, one row per data row and the summary row.
void WriteXlsx(const Report& report, const std::string& path, const std::string& title);
void WriteOds(const Report& report, const std::string& path, const std::string& title);
// BIFF8 in an OLE2 compound file. More than 65,536 rows, 256 columns or 32,767 characters in a cell is a
// ReportLimitError, raised before the file is written.
void WriteXls(const Report& report, const std::string& path, const std::string& title);
// UTF-8 with byte-order mark, ";" between fields, every field quoted, CR LF after every row.
void WriteCsv(const Report& report, const std::string& path);

}  // namespace platform::report
