#include "server/rest/Controller.ListPrint.h"

#include <algorithm>
#include <filesystem>

#include "platform/os/TempFiles.h"
#include "platform/report/Layout.h"
#include "platform/report/Writers.h"
#include "platform/web/WebError.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/domain/Service.Documents.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.Base.h"

namespace report = platform::report;

void OVPlaceListColumns(std::vector<TOVPrintColumn>& columns) {
  bool afterFill = false;
  for (TOVPrintColumn& column : columns) {
    if (column.fill && !afterFill) {
      column.width = std::min(column.width, column.fillWidth);
      column.align = report::BandAlign::Client;
      afterFill = true;
    } else if (afterFill) {
      if (column.fill) column.width = std::max(column.width, column.fillWidth);
      column.align = report::BandAlign::Right;
    } else {
      column.align = report::BandAlign::Left;
    }
  }
}

std::vector<TOVPrintColumn> OVLayoutColumns(const std::vector<std::pair<const char*, TOVPrintColumn>>& layout,
                                            const std::string& columns) {
  std::vector<TOVPrintColumn> result;
  for (const std::string& key : OVColumnKeys(columns)) {
    for (const auto& [name, column] : layout) {
      if (key == name) result.push_back(column);
    }
  }
  OVPlaceListColumns(result);
  return result;
}

namespace {

// The memos one column of a printed list is drawn with.
struct TOVPrintedColumn {
  const TOVPrintColumn* column;
  report::Memo* heading;
  report::Memo* cell;
  report::Memo* total;  // the total or the empty summary cell under the column; null when none
};

// Texts smaller than this are no longer read comfortably on paper.
constexpr double kMinimumFontFactor = 6.0 / 9.0;

// Fits the columns into the page's width. Where the widths of the layout fit, nothing changes. Otherwise no
// column may lose its place to another: the free-text columns (which wrap) are narrowed towards their
// heading's width, the filling column keeps at least its heading; when that is not enough, the font of
// headings, cells and totals shrinks (down to a readable minimum) with the columns; and should even that not
// do, every column narrows alike. Dates, times, durations and names keep the room their text needs.
void FitColumnsToPage(const report::Page& page, std::vector<TOVPrintedColumn>& printed) {
  const double available = page.contentWidthUnits();
  double layoutNeed = 0;
  for (const TOVPrintedColumn& p : printed) layoutNeed += p.heading->width;
  if (layoutNeed <= available) return;

  struct Room {
    double gaps, text, width;  // report units: the gaps on both sides, the text's room, the layout's width
    bool flexible, fill;
  };
  report::TextMeasurer measurer;
  std::vector<Room> rooms;
  double need = 0, shrinkable = 0;
  for (const TOVPrintedColumn& p : printed) {
    Room r;
    r.gaps = 2 * std::max(p.heading->gapX, p.cell->gapX) + 2;
    r.width = p.heading->width;
    r.fill = p.column->align == report::BandAlign::Client;
    r.flexible = r.fill || p.column->wraps;
    const double heading = measurer.textWidth(p.heading->text, false, p.heading->font);
    r.text = std::max(0.0, r.fill ? heading : r.flexible ? std::min(heading, r.width - r.gaps) : r.width - r.gaps);
    need += r.gaps + r.text;
    if (r.flexible && !r.fill) shrinkable += r.width - (r.gaps + r.text);
    rooms.push_back(r);
  }

  std::vector<double> widths;
  double fontFactor = 1;
  if (need <= available) {
    // Narrowing the text columns is enough: each gives up the same share of what it may give up, so that the
    // filling column keeps its own width where it can (it takes whatever is left in any case).
    const double share = shrinkable > 0 ? std::min(1.0, (layoutNeed - available) / shrinkable) : 1.0;
    for (const Room& r : rooms)
      widths.push_back(r.flexible && !r.fill ? r.width - (r.width - (r.gaps + r.text)) * share : r.width);
  } else {
    double gaps = 0, texts = 0;
    for (const Room& r : rooms) gaps += r.gaps, texts += r.text;
    fontFactor = texts > 0 ? std::clamp((available - gaps) / texts, kMinimumFontFactor, 1.0) : 1.0;
    double total = 0;
    for (const Room& r : rooms) total += widths.emplace_back(r.gaps + r.text * fontFactor);
    if (total > available)
      for (double& w : widths) w *= available / total;
  }

  double left = 0;
  for (size_t i = 0; i < printed.size(); ++i) {
    const TOVPrintedColumn& p = printed[i];
    for (report::Memo* memo : {p.heading, p.cell, p.total}) {
      if (!memo) continue;
      if (memo != p.total || p.column->totalWidth <= 0) memo->width = widths[i];
      memo->left = left;
      memo->font.size *= fontFactor;
    }
    if (!rooms[i].fill) left += widths[i];
  }
}

}  // namespace

std::vector<std::string> OVColumnKeys(const std::string& columns) {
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

std::string OVDateRangeCaption(TDateTime from, TDateTime till) {
  std::string caption;
  if (from.isZero() && till.isZero()) return caption;
  BuildDaterangeText(false, 0, true, from.toDays(), till.toDays(), caption);
  return caption;
}

std::string OVField(const char* name) { return std::string("<sqlquery.\"") + name + "\">"; }
std::string OVFieldCell(const char* name) { return "[" + OVField(name) + "]"; }

std::string OVProjectnameCell(const std::string& client_nr, const std::string& mainproject_nr) {
  return "[OVBuildProjectname(" + (OVIsGuidEmpty(client_nr) ? OVField("clientname") : std::string("''")) + ", " +
         (OVIsGuidEmpty(mainproject_nr) ? OVField("mainprojectname") : std::string("''")) + ", " +
         OVField("projectname") + ", '', 0, '')]";
}

std::string OVMinutesCell(const char* field) {
  return "[OVMinutesToTimeStringTextual(" + OVField(field) + ",true,false)]";
}

std::string OVUsernameShortCell(const char* firstField, const char* lastField) {
  return "[OVBuildUsernameShort(" + OVField(firstField) + "," + OVField(lastField) + ", '', '', 0)]";
}

TOVPrintColumn OVDateColumn(const char* heading, const char* field, const char* name) {
  return TOVPrintColumn{.heading = heading,
                        .width = 2.3,
                        .cell = OVFieldCell(field),
                        .format = OVGetReportSettings().formats.shortDateFormat,
                        .name = name};
}

TOVPrintColumn OVUsernameColumn(const char* heading, const char* firstField, const char* lastField, const char* name) {
  return TOVPrintColumn{.heading = heading,
                        .width = 2.0,
                        .cell = OVUsernameShortCell(firstField, lastField),
                        .headingGap = 2,
                        .cellGap = 2,
                        .name = name};
}

TOVPrintColumn OVMinutesColumn(const char* heading, double width, const char* field, const char* name, bool hideZeros) {
  return TOVPrintColumn{.heading = heading,
                        .width = width,
                        .cell = OVMinutesCell(field),
                        .headingAlign = report::HAlign::Center,
                        .cellAlign = report::HAlign::Right,
                        .headingGap = 2,
                        .cellGap = 2,
                        .name = name,
                        .hideZeros = hideZeros};
}

TOVPrintColumn OVProjectnameColumn(const std::string& client_nr, const std::string& mainproject_nr) {
  return TOVPrintColumn{.heading = "Projekt",
                        .width = 3,
                        .cell = OVProjectnameCell(client_nr, mainproject_nr),
                        .fill = true,
                        .fillWidth = 5};
}

namespace {

// Runs `write`, which writes a report file and names it. A failure is logged, a partly written file removed, and
// it becomes the request's error answer: a report larger than its file format holds 422 with the writer's
// message (the limit and the formats that hold more), anything else 500.
std::string WriteReportOrFail(const std::function<void(std::string& fileName)>& write) {
  std::string fileName;
  auto fail = [&](const std::exception& e) {
    OVLog(std::string("  Exception: ") + e.what());
    std::error_code ignored;
    if (!fileName.empty()) std::filesystem::remove(fileName, ignored);
  };
  try {
    write(fileName);
  } catch (const report::ReportLimitError& e) {
    fail(e);
    throw platform::web::WebException(e.what(), 422);
  } catch (const std::exception& e) {
    fail(e);
    throw platform::web::WebException(std::string("The report could not be written: ") + e.what(), 500);
  }
  return fileName;
}

}  // namespace

std::string OVBuildListPDF(std::shared_ptr<const report::RowSet> rows, const TOVPrintHeader& header,
                           const std::vector<TOVPrintColumn>& columns) {
  return WriteReportOrFail([&](std::string& fileName) {
    auto document = CreateListReport(rows, header.title, header.clientname, header.projectname, header.username, "",
                                     header.daterange, "", header.showheader, header.orientation, header.signatureField,
                                     "", "", "", "", "");
    report::Page* page = GetReportPage(*document);
    report::Band* heading = AddColumnHeaderBand(*page, -1, 1);
    report::Band* master = AddMasterDataBand(*document, *page, "sqlquery", "", 7, 0.5, rows, "MasterData");
    master->stretch = true;
    master->onBeforePrint = "MasterDataOnBeforePrint";
    report::Band* summary = nullptr;
    if (header.summary) {
      summary = AddReportSummaryBand(*page, 0.6);
      AddSummaryMemo(*summary, "Gesamt:", report::HAlign::Left, 0, header.summaryLabelFills ? 0.1 : 0, 0,
                     header.summaryLabelFills ? report::BandAlign::Client : report::BandAlign::Left, 10, "",
                     report::kFontBold, 10, false)
          ->name = "memFooterFillerLeft";
    }
    double left = 0;
    std::vector<TOVPrintedColumn> printed;
    for (const TOVPrintColumn& column : columns) {
      report::Memo* label =
          AddColumnHeaderMemo(*heading, column.heading, column.headingAlign, column.width, left * report::kUnitsPerCm,
                              column.align, column.headingGap, column.headingFrame, false);
      label->onBeforePrint = "memLabelOnBeforePrint";
      report::Memo* cell = AddDataMemo(*master, column.cell, column.cellAlign, column.width, left, column.align,
                                       column.cellGap, column.format, column.cellStyle, false, 0);
      printed.push_back({&column, label, cell, nullptr});
      cell->onBeforePrint = "MemoOnBeforePrint";
      if (*column.name) cell->name = column.name;
      cell->hideZeros = column.hideZeros;
      if (column.notClipped) cell->clipped = false;
      if (column.cellFrame) cell->frame.sides = column.cellFrame;
      if (summary && !column.total.empty()) {
        report::Memo* total = AddSummaryMemo(
            *summary, column.total, report::HAlign::Right, column.totalWidth > 0 ? column.totalWidth : column.width,
            header.summaryLabelFills ? 0.1 : 0, left,
            column.align == report::BandAlign::Right ? report::BandAlign::Right : report::BandAlign::None, 2,
            column.totalFormat, report::kFontBold, 10, false);
        total->name = column.totalName;
        total->hideZeros = column.totalHideZeros;
        printed.back().total = total;
        // A total wider than its column grows to the left, on its own line, instead of wrapping.
        total->wordWrap = false;
        total->clipped = false;
      } else if (summary && column.align == report::BandAlign::Right) {
        // An empty cell keeps the summary's right-hand stack as wide as the columns', so that each total
        // lands under its own column.
        printed.back().total = AddSummaryMemo(*summary, "", report::HAlign::Right, column.width, 0, left,
                                              report::BandAlign::Right, 2, "", report::kFontBold, 10, false);
      }
      // Right-edge columns keep the list's order with the last one outermost: the layout puts the right-aligned
      // cell with the largest left position outermost, so `left` keeps growing on that side too.
      if (column.align != report::BandAlign::Client) left += column.width;
    }
    FitColumnsToPage(*page, printed);
    if (summary && !header.signature.empty())
      AddSignatureImage(*summary, header.signature, report::BandAlign::Width, 1, 0, 4, 8);
    AdjustReportBandMemos(*document, 0, 1.0);
    std::string script;
    BuildReportScript("", GetAlternateRowColor(*document), false, summary != nullptr, false, "", script);
    document->script =
        "var IsColumnHeaderTooWide: Boolean = false;\r\n"
        "procedure GroupHeaderOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n  MasterData.tag := 0;\r\nend;\r\n"
        "procedure MasterDataOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n"
        "  if MasterData.tag = 0 then MasterData.tag := 1 else MasterData.tag := 0;\r\nend;\r\n" +
        script + "\r\n" + (document->script.empty() ? std::string("begin\r\nend.") : document->script);
    ExportReportToPDF(*document, fileName);
  });
}

std::string OVBuildListExport(std::shared_ptr<const report::RowSet> rows, const std::string& title,
                              const std::vector<TOVPrintColumn>& columns, bool summary, TOVExportType exporttype) {
  return WriteReportOrFail([&](std::string& fileName) {
    auto document = CreateExportReport(rows, title);
    report::Page* page = GetReportPage(*document);
    report::Band* header = AddColumnHeaderBand(*page, -1, 1);
    report::Band* master = AddMasterDataBand(*document, *page, "sqlquery", "", 7, 0.65, rows, "MasterData");
    master->stretch = false;
    report::Band* footer = summary ? AddReportSummaryBand(*page, 0.6) : nullptr;
    auto footerCell = [&](const std::string& text, report::HAlign align, double width, double left,
                          const std::string& format) {
      report::Memo* memo = AddSummaryMemo(*footer, text, align, width, 0, left, report::BandAlign::None, 2, format,
                                          report::kFontBold, 10, false);
      document->applyStyle(*memo, "colfooter");
      memo->font.style = report::kFontBold;
      return memo;
    };
    double left = 0;
    for (const TOVPrintColumn& column : columns) {
      AddColumnHeaderMemo(*header, column.heading, column.headingAlign, column.width, left * report::kUnitsPerCm,
                          report::BandAlign::None, column.headingGap, column.headingFrame, false);
      report::Memo* cell =
          AddDataMemo(*master, column.cell, column.cellAlign, column.width, left, report::BandAlign::None,
                      column.cellGap, column.format, column.cellStyle, false, 0);
      if (*column.name) cell->name = column.name;
      cell->hideZeros = column.hideZeros;
      if (column.cellFrame) cell->frame.sides = column.cellFrame;
      if (footer && left == 0) footerCell("Gesamt:", report::HAlign::Left, column.width, 0, "")->gapX = 0;
      if (footer && !column.total.empty()) {
        report::Memo* total =
            footerCell(column.total, report::HAlign::Right, column.totalWidth > 0 ? column.totalWidth : column.width,
                       left, column.totalFormat);
        total->hideZeros = column.totalHideZeros;
      }
      left += column.width;
    }
    ExportReportToFile(*document, static_cast<int>(exporttype), fileName);
  });
}

std::string OVExportTitle(const std::string& title, const std::string& daterange, bool showdaterange) {
  return !title.empty() && !daterange.empty() && showdaterange ? title + ": " + daterange : title;
}

void OVCheckPrintSignature(TOVOutputMode output, const std::string& signaturefile) {
  if (output != opmPDF || signaturefile.empty()) return;
  try {
    OVCheckSignatureImage(signaturefile);
  } catch (const std::invalid_argument& e) {
    throw platform::web::WebException(e.what(), 400);
  }
}

void OVRenderListFile(TBaseController& controller, const TOVPrintFiling& filing,
                      const std::function<std::string()>& buildPdf,
                      const std::function<std::string(TOVExportType)>& buildExport) {
  if (filing.output != opmPDF) {
    const int type = static_cast<int>(filing.output) - 2;
    if (type < 0 || type > static_cast<int>(etExcel97)) {
      controller.Context().response().answered = true;
      return;
    }
    const std::string fileName = buildExport(static_cast<TOVExportType>(type));
    std::error_code error;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
      throw platform::web::WebException("The report could not be written", 500);
    controller.RenderExportAndDeleteTempfile(fileName, static_cast<TOVExportType>(type));
    return;
  }
  const std::string fileName = buildPdf();
  std::error_code error;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
    throw platform::web::WebException("The report could not be written", 500);
  if (filing.savetodms) {
    try {
      controller.Service<TDocumentsService>().DocumentAddFileByFilename(filing.client_nr, filing.project_nr,
                                                                        filing.todo_nr, filing.title, fileName, "");
    } catch (...) {
      platform::os::RemoveTempFile(fileName);
      throw;
    }
  }
  controller.RenderTempfile(fileName, "application/pdf");
}
