#include "server/reports/OVListPrint.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/report/Layout.h"
#include "platform/report/Writers.h"
#include "platform/web/WebError.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/reports/OVFuncsFR.h"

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
// The font sizes (as factors) and the narrowest text gaps (report units) a list too wide for its page tries,
// the larger font first and, with each font, the wider gap first.
constexpr double kFontFactors[] = {1.0, 0.95, 0.9, 0.85, 0.8, 0.75, 0.7, kMinimumFontFactor};
constexpr double kGapSteps[] = {1e9, 6, 4};
// Rows of a list too wide for its page should stay this many lines tall (the usual text of each column).
constexpr int kWantedLines = 3;
// Lines broken between words are not filled to the edge: a text takes about this much more room than its width.
constexpr double kWrapLoss = 1.25;
// The share of a column's rows whose text is its usual text: a few long comments do not decide the layout.
constexpr double kUsualShare = 0.9;
// A word too long for its column may break in this share of the rows (a link, a compound of compounds) rather
// than every other text of the list shrinking for it.
constexpr double kRareBreaks = 0.05;

// What a column's texts need, at the layout's font (report units, without gaps).
struct ColumnNeeds {
  const report::TextWidths* cells = nullptr;
  double heading = 0;  // the widest word of the heading
  double word = 0;     // the widest word of heading and cells: narrower, a word would break
  double widest = 0;   // its widest line: wider, the column wastes room
  double usual = 0;    // the line width of its usual cell (a few rows may hold longer texts)
  double layout = 0;   // the layout's width (gaps included)
  double gap = 0;      // the layout's text gap on either side
  double total = 0;    // the line its total wants (0: none)
  bool fill = false;   // takes the rest of the line
  // Texts that fit the layout's width on one line (dates, durations, short names) are never wrapped.
  double unbroken() const { return widest + 2 * gap + 2 <= layout ? widest : word; }
  // The share of the rows in which a word breaks when the text has `room` at `font`.
  double breaks(double room, double font) const {
    if (font * heading > room + 0.01) return 1;
    const size_t rows = cells->rows();
    return rows ? static_cast<double>(cells->rowsWithWordsWiderThan(room / font + 0.01)) / static_cast<double>(rows)
                : 0;
  }
};

// One way to set the columns: their widths (gaps included), the font factor and the text gap, with the lines
// the usual cell of the most crowded column takes and the share of rows in which a word breaks.
struct ColumnSetting {
  std::vector<double> widths;
  double font = 1, gap = 1e9;
  int lines = 1;
  double breaks = 0;
};

double Gaps(const ColumnNeeds& c, double gap) { return 2 * std::min(c.gap, gap) + 2; }

// Shares `available` among columns between `low` and `high` (a column wants `wanted`): every column gets the same
// multiple of what it wants within its bounds. Columns that even at their lows do not fit all get a common cap
// instead (the widest lose, the others keep what they need).
std::vector<double> ShareWidth(const std::vector<double>& low, const std::vector<double>& high,
                               const std::vector<double>& wanted, double available) {
  const size_t n = low.size();
  auto sum = [&](auto width) {
    double total = 0;
    for (size_t i = 0; i < n; ++i) total += width(i);
    return total;
  };
  auto solve = [&](auto width, double lo, double hi) {
    for (int step = 0; step < 60; ++step) {
      const double mid = (lo + hi) / 2;
      (sum([&](size_t i) { return width(i, mid); }) > available ? hi : lo) = mid;
    }
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = width(i, lo);
    return out;
  };
  if (sum([&](size_t i) { return low[i]; }) > available)
    return solve([&](size_t i, double cap) { return std::min(low[i], cap); }, 0, available);
  if (sum([&](size_t i) { return high[i]; }) <= available) return high;
  return solve([&](size_t i, double t) { return std::clamp(t * wanted[i], low[i], high[i]); }, 0, 1e6);
}

// Fits the columns into the page's width so that no word is cut at a column's edge. Each column gets at least
// its widest word (up to a quarter of the page). Where the layout's widths (so widened) fit, they stay.
// Otherwise the columns share the width so that each column's usual text takes the same number of lines, a few
// at most: where that is not to be had at the layout's font and gaps, the gaps narrow and then the font shrinks
// (to a readable minimum). A word wider than any column could be breaks inside (with a hyphen) rather than
// being cut off.
void FitColumnsToPage(const report::Report& document, const report::Band& master, const report::Page& page,
                      std::vector<TOVPrintedColumn>& printed) {
  if (printed.empty()) return;
  const double available = page.contentWidthUnits();
  report::TextMeasurer measurer;
  std::vector<const report::Memo*> cells;
  for (const TOVPrintedColumn& p : printed) cells.push_back(p.cell);
  const std::vector<report::TextWidths> texts = report::MeasureBandTexts(document, master, cells, measurer);
  std::vector<ColumnNeeds> needs;
  for (size_t i = 0; i < printed.size(); ++i) {
    const TOVPrintedColumn& p = printed[i];
    ColumnNeeds c;
    c.cells = &texts[i];
    c.heading = report::LongestWord(measurer, p.heading->text, p.heading->font);
    c.word = std::max(c.heading, texts[i].longestWord());
    c.widest = std::max({c.word, measurer.textWidth(p.heading->text, false, p.heading->font), texts[i].widestLine()});
    c.usual = texts[i].lineWidthAt(kUsualShare);
    c.layout = p.heading->width;
    c.gap = std::max(p.heading->gapX, p.cell->gapX);
    c.fill = p.column->align == report::BandAlign::Client;
    // A total is bold and sums the column: it wants about the room of the column's widest text in bold and one
    // digit more. It is not known before the report runs; where it is wider still, or the page has not the room,
    // it wraps.
    if (p.total && !p.total->text.empty())
      c.total = 1.1 * texts[i].widestLine() + measurer.textWidth("0", false, p.cell->font);
    needs.push_back(c);
  }
  // A column grows for its words up to a quarter of the page (or its layout's width).
  const auto wordRoom = [&](const ColumnNeeds& c, double text, double gaps) {
    return std::min(text + gaps, std::max(c.layout, available / 4));
  };

  // The layout's widths, each widened to its widest word where need be.
  ColumnSetting setting;
  double total = 0;
  for (const ColumnNeeds& c : needs)
    total += setting.widths.emplace_back(
        std::max({c.layout, wordRoom(c, c.word, Gaps(c, 1e9)), wordRoom(c, c.total, Gaps(c, 1e9))}));
  if (total > available) {
    std::vector<ColumnSetting> tried;
    const auto good = [](const ColumnSetting& s) { return s.breaks <= kRareBreaks && s.lines <= kWantedLines; };
    for (double font : kFontFactors) {
      for (double gap : kGapSteps) {
        std::vector<double> low, high, wanted;
        for (const ColumnNeeds& c : needs) {
          const double gaps = Gaps(c, gap);
          low.push_back(wordRoom(c, font * std::max(c.unbroken(), c.total), gaps));
          high.push_back(c.fill ? available : std::max(low.back(), std::min(c.layout, font * c.widest + gaps)));
          wanted.push_back(std::clamp(font * c.usual + gaps, low.back(), high.back()));
        }
        ColumnSetting s{ShareWidth(low, high, wanted, available), font, gap};
        for (size_t i = 0; i < needs.size(); ++i) {
          const double room = std::max(1.0, s.widths[i] - Gaps(needs[i], gap));
          s.breaks = std::max(s.breaks, needs[i].breaks(room, font));
          s.lines = std::max(s.lines, static_cast<int>(std::ceil(kWrapLoss * font * needs[i].usual / room - 0.01)));
        }
        tried.push_back(std::move(s));
        if (good(tried.back())) break;
      }
      if (good(tried.back())) break;
    }
    // The first (largest font, widest gaps) that is good. Where none is: of those that break words in few rows,
    // the first whose rows are at most one line taller than the fewest lines to be had; where every one breaks
    // words in many rows, the first that breaks them in the fewest.
    double fewestBreaks = 1;
    int fewestLines = INT_MAX;
    for (const ColumnSetting& s : tried) {
      fewestBreaks = std::min(fewestBreaks, s.breaks);
      if (s.breaks <= kRareBreaks) fewestLines = std::min(fewestLines, s.lines);
    }
    const auto chosen = std::find_if(tried.begin(), tried.end(), [&](const ColumnSetting& s) {
      if (good(tried.back())) return good(s);
      if (fewestLines < INT_MAX) return s.breaks <= kRareBreaks && s.lines <= fewestLines + 1;
      return s.breaks <= fewestBreaks;
    });
    setting = *chosen;
  }

  double left = 0;
  for (size_t i = 0; i < printed.size(); ++i) {
    const TOVPrintedColumn& p = printed[i];
    for (report::Memo* memo : {p.heading, p.cell}) {
      memo->width = setting.widths[i];
      memo->left = left;
      memo->font.size *= setting.font;
      memo->gapX = std::min(memo->gapX, setting.gap);
    }
    if (report::Memo* total = p.total) {
      // A total is printed at the font of its column's rows and stays inside its column, wrapping where it must,
      // with at least a blank's width to its neighbours on either side: totals of adjacent columns never run
      // together, whatever the font the page asked for.
      if (p.column->totalWidth <= 0) total->width = setting.widths[i];
      total->left = left;
      total->font.size = p.cell->font.size;
      total->gapX = std::max<double>(total->gapX, std::ceil(measurer.textWidth(" ", false, total->font)));
      total->wordWrap = true;
      total->clipped = true;
    }
    if (!needs[i].fill) left += setting.widths[i];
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
    // A row taller than a page (a long comment) continues on the following pages instead of running over the
    // page footer.
    master->allowSplit = true;
    master->onBeforePrint = "MasterDataOnBeforePrint";
    report::Band* summary = nullptr;
    report::Memo* summaryLabel = nullptr;
    if (header.summary) {
      summary = AddReportSummaryBand(*page, 0.6);
      summary->stretch = true;  // for totals that wrap in a narrow column
      summaryLabel = AddSummaryMemo(*summary, "Gesamt:", report::HAlign::Left, 0, header.summaryLabelFills ? 0.1 : 0, 0,
                                    header.summaryLabelFills ? report::BandAlign::Client : report::BandAlign::Left, 10,
                                    "", report::kFontBold, 10, false);
      summaryLabel->name = "memFooterFillerLeft";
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
    FitColumnsToPage(*document, *master, *page, printed);
    // "Gesamt:" at the font of the totals beside it.
    if (summaryLabel && !printed.empty()) summaryLabel->font.size = printed.front().cell->font.size;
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
