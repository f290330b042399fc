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
#include "server/rest/Controller.Times.h"
#include "server/rest/QueryRowSet.h"

namespace report = platform::report;

namespace {

// Used when the filter has no title, by both the PDF and the export.
constexpr const char* kDefaultTitle = "Zeitstempel";
// The default column list: itemdate expands to three columns (date, start, end), so these four
// keys give six columns.
constexpr const char* kDefaultColumns = "itemdate,minutesneeded,projectname,comment";

// Field references a query column for the report engine, so Field("comment") is
// <sqlquery."comment">; Cell wraps it in brackets so a memo prints its value:
// [<sqlquery."comment">].
std::string Field(const char* name) { return std::string("<sqlquery.\"") + name + "\">"; }
std::string Cell(const char* name) { return "[" + Field(name) + "]"; }

// Splits on commas, trimming leading and trailing spaces from each key and dropping empty keys;
// the appended comma flushes the last key. Example: " itemdate , ,comment" gives {"itemdate",
// "comment"}. Inner spaces stay, so "a b" remains one key.
std::vector<std::string> ColumnKeys(const std::string& columns) {
  std::vector<std::string> keys;
  std::string key;
  for (char c : columns + ",") {
    if (c == ',') {
      while (!key.empty() && key.back() == ' ') key.pop_back();
      if (!key.empty()) keys.push_back(key);
      key.clear();
    } else if (c != ' ' || !key.empty()) {
      key += c;
    }
  }
  return keys;
}

// The system's time format shows AM/PM: the start column needs room for it.
bool UsesAmDesignator() {
  // The configured AM string is compared to AM without regard to case, so "am" and "Am" both
  // count.
  std::string am = OVGetReportSettings().formats.timeAMString;
  for (char& c : am) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return am == "AM";
}

std::string DateRangeCaption(const TTimesServiceFilterParams& filter) {
  std::string caption;
  // With neither bound set the caption stays empty, and the export then leaves its title alone.
  // With one bound set, a caption is still built from both day numbers.
  if (filter.daterangefrom.isZero() && filter.daterangetill.isZero()) return caption;
  BuildDaterangeText(false, 0, true, filter.daterangefrom.toDays(), filter.daterangetill.toDays(), caption);
  return caption;
}

// One column of a layout: heading, width, the cell and how it is shown.
struct TColumn {
  const char* heading;
  double width;
  std::string cell;
  std::string format;
  report::HAlign headingAlign = report::HAlign::Left;
  report::HAlign cellAlign = report::HAlign::Left;
  // Gaps default to 10; Columns overrides them per key and per output.
  int headingGap = 10;
  int cellGap = 10;
  const char* name = "";
  bool hideZeros = false;
  bool notClipped = false;
  std::string total;  // summary expression under the column (PDF only)
  const char* totalName = "";
  bool totalHideZeros = false;
  bool fill = false;  // takes the remaining width (PDF only)
};

// The columns of one key of "columns"; none for an unknown key.
std::vector<TColumn> Columns(const std::string& key, const TTimesServiceFilterParams& filter, bool pdf) {
  // Returns the columns for one key, with widths for the PDF or the export. The date, project and
  // plain columns use gaps of 10 in the PDF and 0 in exports.
  const auto& formats = OVGetReportSettings().formats;
  const bool am = UsesAmDesignator();
  const int gap = pdf ? 10 : 0;
  // The date key yields three columns read from FromTime and TillTime: date, start and end. With
  // an AM/PM format the start widens from 1.2 to 2.2 and the end to 1.3. A zero end time is
  // hidden.
  if (key == "itemdate") {
    TColumn from{"Von", am ? 2.2 : 1.2, Cell("FromTime"), formats.shortTimeFormat};
    from.name = "memFromTime";
    TColumn till{"Bis", am ? 1.3 : 1.2, Cell("TillTime"), formats.shortTimeFormat};
    till.name = "memTillTime";
    till.hideZeros = true;
    TColumn date{"Datum", 2.3, Cell("FromTime"), formats.shortDateFormat};
    date.name = "memDate";
    // Sets both gaps on all three columns in one loop.
    for (TColumn* c : {&date, &from, &till}) c->headingGap = c->cellGap = gap;
    return {date, from, till};
  }
  if (key == "minutesneeded" || key == "minutespause") {
    const bool needed = key == "minutesneeded";
    const char* field = needed ? "minutesneeded" : "minutespause";
    // PDF cells print the minutes as text and add a summed total to the summary band. Export cells
    // divide the minutes by 60 and format the result with two decimals.
    TColumn c{needed ? "Dauer" : "Pause", pdf ? 1.5 : 2.0, "", ""};
    if (pdf) {
      c.cell = "[OVMinutesToTimeStringTextual(" + Field(field) + ",true,false)]";
      c.total = "[OVMinutesToTimeStringTextual(SUM(" + Field(field) + ",MasterData,1),true,false)]";
      c.totalName = needed ? "memFooterTotalMinutesNeeded" : "memFooterTotalMinutesNeededPause";
      // Only the pause total is hidden when zero; the needed-minutes total always prints.
      c.totalHideZeros = !needed;
    } else {
      c.cell = "[" + Field(field) + "/60]";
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
    TColumn c{"Status", pdf ? 2.0 : 3.5, "[OVGetTimestampStateText(" + Field("state") + ")]", ""};
    c.headingGap = c.cellGap = 2;
    c.name = "memTimestampstate";
    return {c};
  }
  if (key == "username") {
    // Without showpersnr the literal 0 is passed in place of the personnel-number column.
    const std::string persnr = filter.showpersnr ? Field("persnr") : "0";
    TColumn c{"Mitarbeiter", pdf ? 2.0 : 8.0,
              "[OVBuildUsernameShort(" + Field("firstname") + "," + Field("lastname") + ", '', '', " + persnr + ")]",
              ""};
    c.headingGap = c.cellGap = 2;
    c.name = "memUsername";
    return {c};
  }
  if (key == "projectname") {
    // When the filter names a client, '' is passed instead of the client column, and likewise for
    // the main project when a project is named.
    const std::string client = OVIsGuidEmpty(filter.client_nr) ? Field("clientname") : "''";
    const std::string main = OVIsGuidEmpty(filter.project_nr) ? Field("mainprojectname") : "''";
    TColumn c{"Projekt", pdf ? 2.3 : 9.0,
              "[OVBuildProjectname(" + client + ", " + main + ", " + Field("projectname") + ", '', 0, '')]", ""};
    c.headingGap = c.cellGap = gap;
    // In the PDF the project column takes the remaining width (Client alignment), so its stated
    // width is never added to `left`.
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
  // Keys with a plain field cell, differing only in heading, widths, column and memo name; only
  // the comment column is left unclipped.
  static const Plain kPlain[] = {
      {"comment", "Kommentar", 6.0, 9.0, "comment", "memComment"},
      {"location", "Ort", 3.0, 6.0, "location", "memLocation"},
      {"activity", "Tätigkeit", 2.0, 6.0, "activityname", "memActivity"},
      {"pricegroup", "Preisgruppe", 2.5, 3.0, "pricegroupname", "memPricegroup"},
  };
  for (const Plain& p : kPlain) {
    if (key != p.key) continue;
    TColumn c{p.heading, pdf ? p.pdfWidth : p.exportWidth, Cell(p.field), ""};
    c.headingGap = c.cellGap = gap;
    c.name = p.name;
    c.notClipped = key == "comment";
    return {c};
  }
  // An unknown key yields no columns, so both layouts skip it.
  return {};
}

std::string NameOrEmpty(const std::function<std::string()>& lookup, const std::string& key) {
  // Runs the lookup only when the key holds a set GUID; otherwise the name is empty and no query
  // is made.
  return OVIsGuidSet(key) ? lookup() : std::string();
}

void LogReportFailure(const std::exception& e) { OVLog(std::string("  Exception: ") + e.what()); }

}  // namespace

// Takes the filter by value because it writes the looked-up client, project and user names into it
// before passing them to the list header. Returns the PDF's file name, or an empty name when any
// step threw; the failure is logged and any partly written file is removed.
std::string TTimesController::BuildPDFReport(TTimesServiceFilterParams filter,
                                             std::shared_ptr<const report::RowSet> rows) {
  const std::string caption = DateRangeCaption(filter);
  const std::string title = filter.title.empty() ? kDefaultTitle : filter.title;
  const std::string columns = filter.columns.empty() ? kDefaultColumns : filter.columns;
  platform::db::Connection& connection = GetConnection();
  filter.clientname = NameOrEmpty([&] { return OVDBGetClientname(connection, filter.client_nr); }, filter.client_nr);
  filter.projectname =
      NameOrEmpty([&] { return OVDBGetProjectFullname(connection, filter.project_nr); }, filter.project_nr);
  filter.username = NameOrEmpty([&] { return OVDBGetUserFullname(connection, filter.user_nr); }, filter.user_nr);

  std::string fileName;
  try {
    auto document = CreateListReport(rows, title, filter.clientname, filter.projectname, filter.username, "", caption,
                                     "", filter.showheader, filter.orientation, filter.showsignaturefield, "", "", "",
                                     "", "");
    report::Page* page = GetReportPage(*document);
    report::Band* header = AddColumnHeaderBand(*page, -1, 1);
    // MasterData is the band name the script below refers to. Stretch lets rows grow with their
    // text, and each row runs MasterDataOnBeforePrint, which toggles the band's tag between 0 and
    // 1.
    report::Band* master = AddMasterDataBand(*document, *page, "sqlquery", "", 7, 0.5, rows, "MasterData");
    master->stretch = true;
    master->onBeforePrint = "MasterDataOnBeforePrint";
    report::Band* summary = AddReportSummaryBand(*page, 0.6);
    AddSummaryMemo(*summary, "Gesamt:", report::HAlign::Left, 0, 0, 0, report::BandAlign::Left, 10, "",
                   report::kFontBold, 10, false)
        ->name = "memFooterFillerLeft";

    // From the left edge until the project or comment column; every column after them against the right edge,
    // in the list's order with the last one outermost (the layout puts the right-aligned cell with the largest
    // left position outermost, so `left` keeps growing on that side too).
    double left = 0;
    // Turns on once the project or comment key has placed its columns, so every later column is
    // right-aligned.
    bool rightSide = false;
    for (const std::string& key : ColumnKeys(columns)) {
      for (const TColumn& column : Columns(key, filter, true)) {
        // Traced with the default columns and no AM/PM: date at left 0, start at 2.3, end at 3.5,
        // minutes at 4.7 give left 6.2. The project fills without adding width, which turns on
        // rightSide. Comment then goes right at 6.2, and left ends at 12.2.
        const report::BandAlign align =
            column.fill ? report::BandAlign::Client : rightSide ? report::BandAlign::Right : report::BandAlign::Left;
        AddColumnHeaderMemo(*header, column.heading, column.headingAlign, column.width, left * report::kUnitsPerCm,
                            align, column.headingGap, report::kFrameTop | report::kFrameBottom, false);
        report::Memo* cell = AddDataMemo(*master, column.cell, column.cellAlign, column.width, left, align,
                                         column.cellGap, column.format, 0, false, 0);
        cell->onBeforePrint = "MemoOnBeforePrint";
        if (*column.name) cell->name = column.name;
        cell->hideZeros = column.hideZeros;
        if (column.notClipped) cell->clipped = false;
        // Only the PDF minutes columns carry a total expression.
        if (!column.total.empty()) {
          report::Memo* total = AddSummaryMemo(*summary, column.total, report::HAlign::Right, column.width, 0, left,
                                               rightSide ? report::BandAlign::Right : report::BandAlign::None, 2, "",
                                               report::kFontBold, 10, false);
          total->name = column.totalName;
          total->hideZeros = column.totalHideZeros;
          // A total wider than its column grows to the left, on its own line, instead of wrapping.
          total->wordWrap = false;
          total->clipped = false;
        } else if (align == report::BandAlign::Right) {
          // An empty cell keeps the summary's right-hand stack as wide as the columns', so that each total
          // lands under its own column.
          AddSummaryMemo(*summary, "", report::HAlign::Right, column.width, 0, left, report::BandAlign::Right, 2, "",
                         report::kFontBold, 10, false);
        }
        // Fill columns add no width, so the columns after the project column continue from where
        // the left side ended.
        if (align != report::BandAlign::Client) left += column.width;
      }
      if (key == "projectname" || key == "comment") rightSide = true;
    }
    // Added only when the filter carries a signature file; for PDF output, RenderTimestampsReport
    // has already checked that it is a picture.
    if (!filter.signaturefile.empty())
      AddSignatureImage(*summary, filter.signaturefile, report::BandAlign::Width, 1, 0, 4, 8);
    AdjustReportBandMemos(*document, 0, 1.0);
    std::string script;
    BuildReportScript("", GetAlternateRowColor(*document), false, true, false, "", script);
    // Prefixes the row-toggle procedures and the built script. An empty existing script is
    // replaced by an empty main block, so the combined script still ends in a begin/end program
    // body.
    document->script =
        "var IsColumnHeaderTooWide: Boolean = false;\r\n"
        "procedure GroupHeaderOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n  MasterData.tag := 0;\r\nend;\r\n"
        "procedure MasterDataOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n"
        "  if MasterData.tag = 0 then MasterData.tag := 1 else MasterData.tag := 0;\r\nend;\r\n" +
        script + "\r\n" + (document->script.empty() ? std::string("begin\r\nend.") : document->script);
    // If an exception is thrown once fileName is set, the handler below removes that file and
    // clears the name, so the caller sees every failure as an empty name.
    ExportReportToPDF(*document, fileName);
  } catch (const std::exception& e) {
    LogReportFailure(e);
    // The error_code overload of remove does not throw, so cleanup cannot raise a second exception
    // inside the handler.
    std::error_code ignored;
    if (!fileName.empty()) std::filesystem::remove(fileName, ignored);
    fileName.clear();
  }
  return fileName;
}

// The same column walk as the PDF, but every column sits left to right at fixed positions, with no
// fill, totals, signature or script. With showdaterange the caption joins the title, as
// "Zeitstempel: " plus the caption. With showheader off no title is passed at all.
std::string TTimesController::BuildExportFile(const TTimesServiceFilterParams& filter,
                                              std::shared_ptr<const report::RowSet> rows, TOVExportType exporttype) {
  std::string title = filter.title.empty() ? kDefaultTitle : filter.title;
  const std::string caption = DateRangeCaption(filter);
  if (!caption.empty() && filter.showdaterange) title += ": " + caption;
  const std::string columns = filter.columns.empty() ? kDefaultColumns : filter.columns;
  std::string fileName;
  try {
    auto document = CreateExportReport(rows, filter.showheader ? title : std::string());
    report::Page* page = GetReportPage(*document);
    report::Band* header = AddColumnHeaderBand(*page, -1, 1);
    report::Band* master = AddMasterDataBand(*document, *page, "sqlquery", "", 7, 0.65, rows, "MasterData");
    // Export rows keep a fixed height instead of growing with their text.
    master->stretch = false;
    double left = 0;
    for (const std::string& key : ColumnKeys(columns)) {
      for (const TColumn& column : Columns(key, filter, false)) {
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
    // The export type is passed as its integer value. Any exception lands in the handler, which
    // leaves fileName empty.
    ExportReportToFile(*document, static_cast<int>(exporttype), fileName);
  } catch (const std::exception& e) {
    LogReportFailure(e);
    std::error_code ignored;
    if (!fileName.empty()) std::filesystem::remove(fileName, ignored);
    fileName.clear();
  }
  return fileName;
}

// Fetches the filter's rows once in the list's sort order, then writes either an export or the
// PDF. A missing file in either branch ends in an empty success, not an error.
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
  // The service receives 0 and 0 in place of page values, plus the list's sort field and
  // direction.
  auto rows = std::make_shared<TOVQueryRowSet>(
      GetTimesService().GetAll(0, 0, paging.SortField, paging.SortDirection, filter));
  if (!pdf) {
    // Output modes map to export types by subtracting 2, so outputmode 2 becomes type 0. A type
    // past etExcel97 skips the build.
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
  // A failed build and a file that is not a regular file both end in an empty success rather than
  // an error.
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error)) {
    Context().response().answered = true;
    return;
  }
  // With savetodms the PDF is also stored as a document under the filter's client, project and
  // task before it is streamed. If storing throws, the file is removed and the exception
  // propagates, so nothing is streamed.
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
