// The print and export path of the time records: a PDF list (outputmode 1) or an XLSX, ODS, CSV or XLS
// export (2 to 5) of every row of the list's filter, streamed and deleted once sent.
#include <cctype>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVLog.h"
#include "server/domain/Service.Documents.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.ListPrint.h"
#include "server/rest/Controller.Times.h"
#include "server/rest/QueryRowSet.h"

namespace report = platform::report;

namespace {

constexpr const char* kDefaultTitle = "Zeitstempel";
constexpr const char* kDefaultColumns = "itemdate,minutesneeded,projectname,comment";

// The system's time format shows AM/PM: the start column needs room for it.
bool UsesAmDesignator() {
  std::string am = OVGetReportSettings().formats.timeAMString;
  for (char& c : am) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return am == "AM";
}

// The columns of one key of "columns"; none for an unknown key.
std::vector<TOVPrintColumn> Columns(const std::string& key, const TTimesServiceFilterParams& filter, bool pdf) {
  const auto& formats = OVGetReportSettings().formats;
  const bool am = UsesAmDesignator();
  const int gap = pdf ? 10 : 0;
  if (key == "itemdate") {
    TOVPrintColumn from{"Von", am ? 2.2 : 1.2, OVFieldCell("FromTime"), formats.shortTimeFormat};
    from.name = "memFromTime";
    TOVPrintColumn till{"Bis", am ? 1.3 : 1.2, OVFieldCell("TillTime"), formats.shortTimeFormat};
    till.name = "memTillTime";
    till.hideZeros = true;
    TOVPrintColumn date{"Datum", 2.3, OVFieldCell("FromTime"), formats.shortDateFormat};
    date.name = "memDate";
    for (TOVPrintColumn* c : {&date, &from, &till}) c->headingGap = c->cellGap = gap;
    return {date, from, till};
  }
  if (key == "minutesneeded" || key == "minutespause") {
    const bool needed = key == "minutesneeded";
    const char* field = needed ? "minutesneeded" : "minutespause";
    TOVPrintColumn c{needed ? "Dauer" : "Pause", pdf ? 1.5 : 2.0, "", ""};
    if (pdf) {
      c.cell = "[OVMinutesToTimeStringTextual(" + OVField(field) + ",true,false)]";
      c.total = "[OVMinutesToTimeStringTextual(SUM(" + OVField(field) + ",MasterData,1),true,false)]";
      c.totalName = needed ? "memFooterTotalMinutesNeeded" : "memFooterTotalMinutesNeededPause";
      c.totalHideZeros = !needed;
    } else {
      c.cell = "[" + OVField(field) + "/60]";
      c.format = "%.2f";
    }
    c.headingAlign = report::HAlign::Center;
    c.cellAlign = report::HAlign::Right;
    c.headingGap = 2;
    c.cellGap = pdf ? 2 : 0;
    c.name = needed ? "memMinutesNeeded" : "memMinutesPause";
    c.hideZeros = true;
    return {c};
  }
  if (key == "state") {
    TOVPrintColumn c{"Status", pdf ? 2.0 : 3.5, "[OVGetTimestampStateText(" + OVField("state") + ")]", ""};
    c.headingGap = c.cellGap = 2;
    c.name = "memTimestampstate";
    return {c};
  }
  if (key == "username") {
    const std::string persnr = filter.showpersnr ? OVField("persnr") : "0";
    TOVPrintColumn c{"Mitarbeiter", pdf ? 2.0 : 8.0,
              "[OVBuildUsernameShort(" + OVField("firstname") + "," + OVField("lastname") + ", '', '', " + persnr + ")]",
              ""};
    c.headingGap = c.cellGap = 2;
    c.name = "memUsername";
    return {c};
  }
  if (key == "projectname") {
    const std::string client = OVIsGuidEmpty(filter.client_nr) ? OVField("clientname") : "''";
    const std::string main = OVIsGuidEmpty(filter.project_nr) ? OVField("mainprojectname") : "''";
    TOVPrintColumn c{"Projekt", pdf ? 2.3 : 9.0,
              "[OVBuildProjectname(" + client + ", " + main + ", " + OVField("projectname") + ", '', 0, '')]", ""};
    c.headingGap = c.cellGap = gap;
    c.fill = pdf;
    return {c};
  }
  struct Plain {
    const char* key;
    const char* heading;
    double pdfWidth, exportWidth;
    const char* field;
    const char* name;
  };
  static const Plain kPlain[] = {
      {"comment", "Kommentar", 6.0, 9.0, "comment", "memComment"},
      {"location", "Ort", 3.0, 6.0, "location", "memLocation"},
      {"activity", "Tätigkeit", 2.0, 6.0, "activityname", "memActivity"},
      {"pricegroup", "Preisgruppe", 2.5, 3.0, "pricegroupname", "memPricegroup"},
  };
  for (const Plain& p : kPlain) {
    if (key != p.key) continue;
    TOVPrintColumn c{p.heading, pdf ? p.pdfWidth : p.exportWidth, OVFieldCell(p.field), ""};
    c.headingGap = c.cellGap = gap;
    c.name = p.name;
    c.notClipped = key == "comment";
    return {c};
  }
  return {};
}

void LogReportFailure(const std::exception& e) { OVLog(std::string("  Exception: ") + e.what()); }

}  // namespace

std::string TTimesController::BuildPDFReport(TTimesServiceFilterParams filter,
                                             std::shared_ptr<const report::RowSet> rows) {
  TOVPrintHeader header = OVPrintHeaderOf(GetConnection(), filter, kDefaultTitle);
  header.signatureField = filter.showsignaturefield;
  header.signature = filter.signaturefile;
  header.summary = true;
  // From the left edge until the project or comment column; every column after them against the right edge.
  std::vector<TOVPrintColumn> columns;
  bool rightSide = false;
  for (const std::string& key : OVColumnKeys(filter.columns.empty() ? kDefaultColumns : filter.columns)) {
    for (TOVPrintColumn& column : Columns(key, filter, true)) {
      column.align =
          column.fill ? report::BandAlign::Client : rightSide ? report::BandAlign::Right : report::BandAlign::Left;
      columns.push_back(std::move(column));
    }
    if (key == "projectname" || key == "comment") rightSide = true;
  }
  return OVBuildListPDF(rows, header, columns);
}

std::string TTimesController::BuildExportFile(const TTimesServiceFilterParams& filter,
                                              std::shared_ptr<const report::RowSet> rows, TOVExportType exporttype) {
  std::string title = filter.title.empty() ? kDefaultTitle : filter.title;
  const std::string caption = OVDateRangeCaption(filter.daterangefrom, filter.daterangetill);
  if (!caption.empty() && filter.showdaterange) title += ": " + caption;
  const std::string columns = filter.columns.empty() ? kDefaultColumns : filter.columns;
  std::string fileName;
  try {
    auto document = CreateExportReport(rows, filter.showheader ? title : std::string());
    report::Page* page = GetReportPage(*document);
    report::Band* header = AddColumnHeaderBand(*page, -1, 1);
    report::Band* master = AddMasterDataBand(*document, *page, "sqlquery", "", 7, 0.65, rows, "MasterData");
    master->stretch = false;
    double left = 0;
    for (const std::string& key : OVColumnKeys(columns)) {
      for (const TOVPrintColumn& column : Columns(key, filter, false)) {
        AddColumnHeaderMemo(*header, column.heading, column.headingAlign, column.width, left * report::kUnitsPerCm,
                            report::BandAlign::None, column.headingGap, report::kFrameTop | report::kFrameBottom,
                            false);
        report::Memo* cell = AddDataMemo(*master, column.cell, column.cellAlign, column.width, left,
                                         report::BandAlign::None, column.cellGap, column.format, 0, false, 0);
        if (*column.name) cell->name = column.name;
        cell->hideZeros = column.hideZeros;
        left += column.width;
      }
    }
    ExportReportToFile(*document, static_cast<int>(exporttype), fileName);
  } catch (const std::exception& e) {
    LogReportFailure(e);
    std::error_code ignored;
    if (!fileName.empty()) std::filesystem::remove(fileName, ignored);
    fileName.clear();
  }
  return fileName;
}

void TTimesController::RenderTimestampsReport(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter) {
  const bool pdf = filter.output == opmPDF;
  // A signature that is no picture is the caller's mistake: refused before any work.
  if (pdf && !filter.signaturefile.empty()) {
    try {
      OVCheckSignatureImage(filter.signaturefile);
    } catch (const std::invalid_argument& e) {
      throw platform::web::WebException(e.what(), 400);
    }
  }
  auto rows = std::make_shared<TOVQueryRowSet>(
      GetTimesService().GetAll(0, 0, paging.SortField, paging.SortDirection, filter));
  if (!pdf) {
    const int type = static_cast<int>(filter.output) - 2;
    std::string fileName;
    if (type <= static_cast<int>(etExcel97))
      fileName = BuildExportFile(filter, rows, static_cast<TOVExportType>(type));
    // Unknown modes write no file: the answer is empty.
    if (fileName.empty()) {
      Context().response().answered = true;
      return;
    }
    RenderExportAndDeleteTempfile(fileName, static_cast<TOVExportType>(type));
    return;
  }
  const std::string fileName = BuildPDFReport(filter, rows);
  std::error_code error;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error)) {
    Context().response().answered = true;
    return;
  }
  if (filter.savetodms) {
    try {
      GetDocumentsService().DocumentAddFileByFilename(filter.client_nr, filter.project_nr, filter.todo_nr, filter.title,
                                                      fileName, "");
    } catch (...) {
      std::filesystem::remove(fileName, error);
      throw;
    }
  }
  RenderTempfile(fileName, "application/pdf");
}
