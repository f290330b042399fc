// End to end: report documents built the way the controllers build them (and the rich-text object in one),
// written by the exporters and read back with independent readers (poppler, openpyxl, odfpy, xlrd).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <thread>

#include "platform/report/Layout.h"
#include "platform/report/RichText.h"
#include "platform/report/Writers.h"
#include "server/reports/OVFuncsFR.h"
#include "server/reports/ufrxRichViewView.h"
#include "tests/support/ReportReaders.h"

using namespace platform::report;
using reporttest::TempDir;

namespace {

// The fixture points the report output folder at a fresh temporary directory for each test, so
// tests can check what the exporters wrote and that failures leave no file.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVReportSettings s;
    // Exporters write into reportFolder; PrintedListWithHeaderTotalsSignatureAndPageNumbers checks
    // that the file's parent is this directory.
    s.reportFolder = dir_.Path();
    OVSetReportSettings(std::move(s));
  }
  void TearDown() override { OVSetReportSettings(TOVReportSettings{}); }

  // Keeps a copy of a produced file when OV_KEEP_REPORTS names a folder (to look at a page by eye).
  static void Keep(const std::string& path) {
    // overwrite_existing lets a later run replace a kept copy with the same name. The named folder
    // has to exist already.
    if (const char* keep = std::getenv("OV_KEEP_REPORTS"))
      std::filesystem::copy_file(path, std::filesystem::path(keep) / std::filesystem::path(path).filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // Builds n rows. Each three consecutive rows share a day from 1 March 2021, every row runs from
  // 08:00 to 09:30, minutes cycle 30, 45, 60, 75 (210 per four rows), the project is i % 5, and
  // comments count from 1 with umlauts and an en dash.
  static std::shared_ptr<MemoryRowSet> TimeRecords(size_t n) {
    auto rows = std::make_shared<MemoryRowSet>(
        std::vector<std::pair<std::string, FieldType>>{{"ItemDate", FieldType::Date},
                                                       {"FromTime", FieldType::DateTime},
                                                       {"TillTime", FieldType::DateTime},
                                                       {"MinutesNeeded", FieldType::Integer},
                                                       {"ClientName", FieldType::Text},
                                                       {"MainProjectName", FieldType::Text},
                                                       {"ProjectName", FieldType::Text},
                                                       {"Comment", FieldType::Text}});
    for (size_t i = 0; i < n; ++i) {
      // Integer division puts rows 0–2 on 1 March and rows 3–5 on 2 March, so 70 rows reach 24
      // March.
      double day = EncodeDate(2021, 3, 1) + static_cast<double>(i / 3);
      rows->addRow({DateTime{day}, DateTime{day + EncodeTime(8, 0, 0)}, DateTime{day + EncodeTime(9, 30, 0)},
                    int64_t(30 + 15 * (i % 4)), "Müller & Söhne", "", "Projekt " + std::to_string(i % 5),
                    "Eintrag " + std::to_string(i + 1) + " – Überprüfung"});
    }
    return rows;
  }

  // The printed time-record list as the controller builds it.
  static std::unique_ptr<Report> TimeRecordList(std::shared_ptr<const RowSet> rows, const std::string& title,
                                                const std::string& signature = "", bool showSignature = false) {
    // The header is on, with client, user and date range, which gives the Kunde, Mitarbeiter and
    // Zeitraum rows. showSignature adds the Unterschrift row.
    auto report = CreateListReport(rows, title, "Müller & Söhne", "", "Max Mustermann", "", "01.03.2021 - 31.03.2021",
                                   "", true, 0, showSignature, "", "", "", "", "");
    Page* page = GetReportPage(*report);
    Band* header = AddColumnHeaderBand(*page, -1, 1);
    Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.5, rows, "MasterData");
    master->stretch = true;
    // This name matches the procedure in the script below that toggles MasterData.tag for each
    // row.
    master->onBeforePrint = "MasterDataOnBeforePrint";
    Band* summary = AddReportSummaryBand(*page, 0.6);
    Memo* gesamt =
        AddSummaryMemo(*summary, "Gesamt:", HAlign::Left, 0, 0, 0, BandAlign::Left, 10, "", kFontBold, 10, false);
    gesamt->name = "memFooterFillerLeft";
    double left = 0;
    // A heading and a data memo share one left edge. The heading takes it in report units, the
    // data memo in cm (left / kUnitsPerCm), and left advances by the width in units.
    auto column = [&](const char* heading, double width, const std::string& cell, const std::string& format,
                      BandAlign align, HAlign cellAlign, int gap = 10) {
      AddColumnHeaderMemo(*header, heading, HAlign::Left, width, left, align, gap, kFrameTop | kFrameBottom, false);
      Memo* m = AddDataMemo(*master, cell, cellAlign, width, left / kUnitsPerCm, align, gap, format, 0, false, 0);
      // MemoOnBeforePrint comes from BuildReportScript and colours each cell from MasterData.tag.
      m->onBeforePrint = "MemoOnBeforePrint";
      left += width * kUnitsPerCm;
      return m;
    };
    column("Datum", 2.3, "[<sqlquery.\"itemdate\">]", "dd.mm.yyyy", BandAlign::Left, HAlign::Left);
    column("Von", 1.2, "[<sqlquery.\"fromtime\">]", "hh:nn", BandAlign::Left, HAlign::Left);
    column("Bis", 1.2, "[<sqlquery.\"tilltime\">]", "hh:nn", BandAlign::Left, HAlign::Left)->hideZeros = true;
    column("Dauer", 1.5, "[OVMinutesToTimeStringTextual(<sqlquery.\"minutesneeded\">,true,false)]", "", BandAlign::Left,
           HAlign::Right, 2)
        ->hideZeros = true;
    // The total sits under Dauer: its left of 4.7 cm is 2.3 + 1.2 + 1.2, and its width of 1.5 cm
    // matches the Dauer column. It sums minutes over MasterData.
    AddSummaryMemo(*summary,
                   "[OVMinutesToTimeStringTextual(SUM(<sqlquery.\"minutesneeded\">,MasterData,1),true,false)]",
                   HAlign::Right, 1.5, 0, 4.7, BandAlign::None, 2, "", kFontBold, 10, false)
        ->name = "memFooterTotalMinutesNeeded";
    column("Projekt", 2.3,
           "[OVBuildProjectname(<sqlquery.\"clientname\">, <sqlquery.\"mainprojectname\">, <sqlquery.\"projectname\">, "
           "'', 0, '')]",
           "", BandAlign::Client, HAlign::Left);
    // Projekt takes the width left over (Client), and Kommentar is right-aligned and not clipped.
    column("Kommentar", 6.0, "[<sqlquery.\"comment\">]", "", BandAlign::Right, HAlign::Left)->clipped = false;
    // The signature is added only when given; an invalid image throws here.
    if (!signature.empty()) AddSignatureImage(*summary, signature, BandAlign::Width, 1, 0, 4, 8);
    // Adjust runs after all memos exist, so frames are completed over whole rows.
    AdjustReportBandMemos(*report, 0, 1.0);
    std::string script;
    BuildReportScript("", GetAlternateRowColor(*report), false, true, false, "", script);
    // The tag flips before each row. With tag at 0 before the first row, row one gets 1 and prints
    // white, and row two gets 0 and is shaded, as AlternateRowsAreShaded checks. The closing
    // "begin end." is the script's main block.
    report->script =
        "var IsColumnHeaderTooWide: Boolean = false;\r\nprocedure GroupHeaderOnBeforePrint(Sender: TfrxComponent);\r\n"
        "begin\r\n  MasterData.tag := 0;\r\nend;\r\nprocedure MasterDataOnBeforePrint(Sender: TfrxComponent);\r\n"
        "begin\r\n  if MasterData.tag = 0 then MasterData.tag := 1 else MasterData.tag := 0;\r\nend;\r\n" +
        script + "\r\nbegin\r\nend.";
    return report;
  }

  // The time-record export as the controller builds it: three columns and no totals.
  static std::unique_ptr<Report> TimeRecordExport(std::shared_ptr<const RowSet> rows, const std::string& title) {
    auto report = CreateExportReport(rows, title);
    Page* page = GetReportPage(*report);
    Band* header = AddColumnHeaderBand(*page, -1, 1);
    Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.65, rows, "MasterData");
    double left = 0;
    // Here left stays in cm: the heading gets it times kUnitsPerCm and the data memo gets it as
    // is.
    auto column = [&](const char* heading, double width, const std::string& cell, const std::string& format) {
      AddColumnHeaderMemo(*header, heading, HAlign::Left, width, left * kUnitsPerCm, BandAlign::None, 0,
                          kFrameTop | kFrameBottom, false);
      Memo* m = AddDataMemo(*master, cell, HAlign::Left, width, left, BandAlign::None, 0, format, 0, false, 0);
      left += width;
      return m;
    };
    column("Datum", 2.3, "[<sqlquery.\"itemdate\">]", "dd.mm.yyyy");
    // hideZeros leaves a zero-minute duration empty, which SpreadsheetsCarryTheSameGrid and
    // CsvIsQuotedSemicolonSeparatedUtf8 check.
    column("Dauer", 2.0, "[<sqlquery.\"minutesneeded\">/60]", "%.2f")->hideZeros = true;
    column("Kommentar", 9.0, "[<sqlquery.\"comment\">]", "");
    return report;
  }

  // A list report for the client "Müller & Söhne" holding the rich-text object, written as a PDF; its text.
  static std::string PrintRichView(TfrxRichViewView& view) { return reporttest::PdfText(PrintRichViewFile(view)); }
  // The same PDF's file; an empty title prints nothing but the document and the page footer.
  static std::string PrintRichViewFile(TfrxRichViewView& view, const std::string& title = "Angebot") {
    // The header is off, so there is no header block. The client is set so that [clientname]
    // resolves to Müller & Söhne.
    auto report =
        CreateListReport(nullptr, title, "Müller & Söhne", "", "", "", "", "", false, 0, false, "", "", "", "", "");
    auto rows = std::make_shared<MemoryRowSet>(
        std::vector<std::pair<std::string, FieldType>>{{"minutes", FieldType::Integer}, {"text", FieldType::Text}});
    // One row: 135 minutes, which the first rich view test prints as 2,25 h, and an RTF text for
    // the field test.
    rows->addRow({int64_t{135}, std::string(R"({\rtf1 Aus dem {\b Feld}: [clientname]\par})")});
    // The data set is registered directly on the data page, without a master data band.
    report->dataPage->dataSets["sqlquery"] = rows;
    view.AddToPage(*report, *GetReportPage(*report), "RichView1");
    std::string file;
    ExportReportToPDF(*report, file);
    // EXPECT rather than ASSERT because the helper returns a value; a failure is recorded and the
    // empty name is still returned.
    EXPECT_FALSE(file.empty());
    return file;
  }

  TempDir dir_;
};

TEST_F(ExportTest, PrintedListWithHeaderTotalsSignatureAndPageNumbers) {
  auto rows = TimeRecords(70);
  const std::string signature = "data:image/png;base64," + reporttest::Base64(reporttest::MakePng(200, 100));
  // 70 rows with a 200×100 PNG signature, which fills two A4 pages.
  auto report = TimeRecordList(rows, "Zeitstempel März", signature, true);
  std::string file = "unset";
  const double dayBefore = Today();  // the print date is the day of the run, which may cross midnight
  ExportReportToPDF(*report, file);
  const double dayAfter = Today();
  ASSERT_FALSE(file.empty());
  Keep(file);
  EXPECT_EQ(std::filesystem::path(file).parent_path(), dir_.Dir());
  // Output files are named from a "report" prefix in the report folder.
  EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("report", 0), 0u);
  EXPECT_EQ(std::filesystem::path(file).extension(), ".pdf");

  EXPECT_EQ(reporttest::PdfInfoValue(file, "Title"), "OVWeb-PDF-Report");
  EXPECT_EQ(reporttest::PdfPages(file), 2);
  EXPECT_EQ(reporttest::PdfInfoValue(file, "Page size"), "595.276 x 841.89 pts (A4)");
  const std::string text = reporttest::PdfText(file);
  // in reading order: title, header block, headings, rows, totals, signature row, footer
  std::vector<std::string> inOrder = {"Zeitstempel März",
                                      "Kunde:",
                                      "Müller & Söhne",
                                      "Mitarbeiter:",
                                      "Max Mustermann",
                                      "Zeitraum:",
                                      "01.03.2021 - 31.03.2021",
                                      "Unterschrift:",
                                      "Datum",
                                      "Von",
                                      "Bis",
                                      "Dauer",
                                      "Projekt",
                                      "Kommentar",
                                      "01.03.2021",
                                      "08:00",
                                      "09:30",
                                      "30 min.",
                                      "Müller & Söhne » Projekt 0",
                                      "Eintrag 1 – Überprüfung",
                                      "Eintrag 70 – Überprüfung",
                                      "Gesamt:",
                                      "60,75 h"};  // 17 × (30+45+60+75) + 30 + 45 minutes
  // Each string is searched from where the previous one was found, so a string that appears only
  // before its predecessor fails. at is not advanced past the match.
  size_t at = 0;
  for (const std::string& s : inOrder) {
    size_t found = text.find(s, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << s;
    if (found != std::string::npos) at = found;
  }
  // The expected print date is formatted as dd.mm.yyyy with German settings. Blanks are ignored
  // because the PDF text may be split.
  const auto printedOn = [&text](double day) {
    return reporttest::ContainsIgnoringBlanks(
        text, "Druckdatum: " + FormatDateTime("dd.mm.yyyy", day, FormatSettings::German()));
  };
  EXPECT_TRUE(printedOn(dayBefore) || printedOn(dayAfter)) << text;
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "1 / 2"));
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "2 / 2"));
  // The 32 underscores are the default signature line of the Unterschrift row.
  EXPECT_NE(text.find(std::string(32, '_')), std::string::npos);
}

TEST_F(ExportTest, HeaderQRCodeDecodes) {
  // The last argument is the QR text. The client makes sure the header block exists to carry the
  // code.
  auto report =
      CreateListReport(nullptr, "QR", "Kunde AG", "", "", "", "", "", true, 0, false, "", "", "", "", "OV-4711 Zeit");
  ASSERT_NE(report->findBand("ChildReportHeader"), nullptr);
  std::string file;
  ExportReportToPDF(*report, file);
  ASSERT_FALSE(file.empty());
  const std::string png = (dir_ / "qr").string();
  // Renders page 1 at 200 dpi. pdftoppm appends the page number, giving qr-1.png.
  ASSERT_EQ(reporttest::Run("pdftoppm -r 200 -png -f 1 -l 1 " + reporttest::Quote(file) + " " + reporttest::Quote(png))
                .exitCode,
            0);
  // The leading echo prints a newline, so the decoded payload is enclosed in newlines even when it
  // is the first line of output, and the search proves the whole text.
  reporttest::CommandResult decoded =
      reporttest::Run("echo; zbarimg --quiet --raw " + reporttest::Quote(png + "-1.png"));
  EXPECT_NE(decoded.output.find("\nOV-4711 Zeit\n"), std::string::npos) << decoded.output;  // zbar may log first
}

TEST_F(ExportTest, AlternateRowsAreShaded) {
  auto report = TimeRecordList(TimeRecords(6), "Zeitstempel");
  TextMeasurer measurer;
  // PrepareReport lays out the pages without writing a file; six rows fit on one page.
  PreparedReport prepared = PrepareReport(*report, measurer);
  ASSERT_EQ(prepared.pages.size(), 1u);
  std::vector<Color> rowFills;
  // The filter keeps only the date cell of each row: a named master data item whose text is ten
  // characters with a dot at index 2.
  for (const PreparedItem& it : prepared.pages[0].items)
    if (it.source && it.source->band && it.source->band->kind == BandKind::MasterData && it.source->name != "" &&
        it.text.size() == 10 && it.text[2] == '.')  // the date cell of each row
      rowFills.push_back(it.fill);
  EXPECT_EQ(rowFills, (std::vector<Color>{kColorWhite, 0xF4F4F4, kColorWhite, 0xF4F4F4, kColorWhite, 0xF4F4F4}));
}

TEST_F(ExportTest, AColumnHeadingPastTheBandIsMarkedRedByTheScriptsCheck) {
  auto report = CreateListReport(nullptr, "Breit", "", "", "", "", "", "", false, 0, false, "", "", "", "", "");
  Page* page = GetReportPage(*report);
  Band* header = AddColumnHeaderBand(*page, -1, 1);
  struct Case {
    const char* heading;
    double leftCm, widthCm;
    bool red;
  } cases[] = {{"Innen", 0, 5, false}, {"Rand", 14, 5, false}, {"Rechts", 16, 5, true}, {"Leer", 5, 0, true}};
  // Rand ends at 19 cm and Rechts at 21 cm. The script compares left plus width in cm with the
  // paper width over ten, and also marks widths ≤ 0, so Leer is red even though it lies inside the
  // page.
  for (const Case& c : cases)
    AddColumnHeaderMemo(*header, c.heading, HAlign::Left, c.widthCm, c.leftCm * kUnitsPerCm, BandAlign::None, 10,
                        kFrameAll, false)
        ->onBeforePrint = "memLabelOnBeforePrint";
  // The same report is prepared without and then with the script. Clearing it first leaves only
  // BuildReportScript's text, and without a script no heading gets a colour.
  for (bool withScript : {false, true}) {
    report->script.clear();
    if (withScript) BuildReportScript("", -1, false, false, false, "", report->script);
    TextMeasurer measurer;
    const PreparedReport prepared = PrepareReport(*report, measurer);
    for (const Case& c : cases) {
      for (const PreparedItem& it : prepared.pages.at(0).items) {
        if (it.kind == PreparedItem::Kind::Text && it.text == c.heading) {
          EXPECT_EQ(it.textColor, withScript && c.red ? Color{0xFF0000} : kColorNone) << c.heading << withScript;
        }
      }
    }
  }
}

TEST_F(ExportTest, EmptyDataStillPrintsTheFrame) {
  // With zero rows the page still carries the title, headings, the total and "1 / 1".
  auto report = TimeRecordList(TimeRecords(0), "Leer");
  std::string file;
  ExportReportToPDF(*report, file);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(reporttest::PdfPages(file), 1);
  const std::string text = reporttest::PdfText(file);
  EXPECT_NE(text.find("Leer"), std::string::npos);
  EXPECT_NE(text.find("Kommentar"), std::string::npos);
  EXPECT_NE(text.find("Gesamt:"), std::string::npos);
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "1 / 1"));
}

TEST_F(ExportTest, ManyPagesRepeatTheHeadingsAndCountPages) {
  // With 700 rows, the count of "Kommentar" equals the page count, since the heading repeats on
  // every page and the word appears nowhere else.
  auto report = TimeRecordList(TimeRecords(700), "Viele");
  std::string file;
  ExportReportToPDF(*report, file);
  ASSERT_FALSE(file.empty());
  const int pages = reporttest::PdfPages(file);
  EXPECT_GE(pages, 12);
  const std::string text = reporttest::PdfText(file);
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, std::to_string(pages) + " / " + std::to_string(pages)));
  size_t headings = 0;
  for (size_t at = text.find("Kommentar"); at != std::string::npos; at = text.find("Kommentar", at + 1)) ++headings;
  EXPECT_EQ(headings, static_cast<size_t>(pages));
  EXPECT_NE(text.find("Eintrag 700 – Überprüfung"), std::string::npos);
  EXPECT_NE(text.find("612,50 h"), std::string::npos);  // 175 × (30+45+60+75) minutes
}

TEST_F(ExportTest, RequestTextsPrintLiterally) {
  auto rows = TimeRecords(2);
  // Tags, a span, an ampersand and a bracketed variable name in the title must not become markup
  // or be evaluated.
  auto report = TimeRecordList(rows, "<b>Fett</b> & <i>kursiv</i> <span size='99999'>x</span> [reporttitle]");
  Band* header = report->findBand("ColumnHeader1");
  ASSERT_NE(header, nullptr);
  AddColumnHeaderMemo(*header, "[<sqlquery.\"comment\">] <b>&", HAlign::Left, 4, 0, BandAlign::Right, 2, 12, false);
  std::string file;
  ExportReportToPDF(*report, file);
  ASSERT_FALSE(file.empty());
  const std::string text = reporttest::PdfText(file);
  // The expected title lacks the b and i tags, but keeps the span tag and prints [reporttitle] as
  // written.
  EXPECT_NE(text.find("Fett & kursiv <span size='99999'>x</span> [reporttitle]"), std::string::npos) << text;
  EXPECT_NE(text.find("[<sqlquery.\"comment\">]"), std::string::npos) << text;
  EXPECT_NE(text.find("<b>&"), std::string::npos) << text;
}

TEST_F(ExportTest, SpreadsheetsCarryTheSameGrid) {
  // Two rows: 90 minutes with a quoted two-line comment, and 0 minutes with a comment that looks
  // like a formula.
  auto rows = TimeRecords(0);
  rows->addRow(
      {DateTime{EncodeDate(2021, 3, 1)}, Value(), Value(), int64_t(90), "", "", "", "Größe \"Zitat\"\nzweite Zeile"});
  rows->addRow({DateTime{EncodeDate(2021, 3, 2)}, Value(), Value(), int64_t(0), "", "", "", "=1+2"});
  auto report = TimeRecordExport(rows, "Zeitstempel: 01.03.2021 - 31.03.2021");

  struct Format {
    int type;
    const char* reader;
    const char* extension;
  } formats[] = {{kOVExportXLSX, "xlsx", ".xlsx"}, {kOVExportODS, "ods", ".ods"}, {kOVExportXLS, "xls", ".xls"}};
  for (const Format& f : formats) {
    std::string file;
    ExportReportToFile(*report, f.type, file);
    ASSERT_FALSE(file.empty()) << f.reader;
    Keep(file);
    EXPECT_EQ(std::filesystem::path(file).extension(), f.extension);
    // Judging from the checks, each cell comes back as a type letter ("s", "d", "n", "e"), its
    // value and, for xlsx, its number format.
    nlohmann::json back = reporttest::ReadBack(f.reader, file);
    EXPECT_EQ(back["sheets"], 1) << f.reader;
    const auto& r = back["rows"];
    ASSERT_EQ(r.size(), 4u) << f.reader;
    EXPECT_EQ(r[0][0][0], "s");
    EXPECT_EQ(r[0][0][1], "Zeitstempel: 01.03.2021 - 31.03.2021") << f.reader;
    EXPECT_EQ(r[1][0][1], "Datum");
    EXPECT_EQ(r[1][1][1], "Dauer");
    EXPECT_EQ(r[1][2][1], "Kommentar");
    EXPECT_EQ(r[2][0][0], "d") << f.reader;
    EXPECT_EQ(r[2][0][1].get<std::string>().substr(0, 10), "2021-03-01") << f.reader;
    EXPECT_EQ(r[2][1][0], "n") << f.reader;
    // 90 minutes / 60 = 1.5, stored as a number rather than formatted text.
    EXPECT_DOUBLE_EQ(r[2][1][1].get<double>(), 1.5) << f.reader;
    EXPECT_EQ(r[2][2][1], "Größe \"Zitat\"\nzweite Zeile") << f.reader;
    EXPECT_EQ(r[3][1][0], "e") << f.reader;  // zero hidden
    EXPECT_EQ(r[3][2][0], "s");
    EXPECT_EQ(r[3][2][1], "=1+2") << f.reader;  // text, never a formula
    if (std::string(f.reader) == "xlsx") {
      EXPECT_EQ(back["title"], "OVWeb-XLSX-Report");
      // The title cell is merged across the grid's three columns.
      EXPECT_EQ(back["merged"][0], "A1:C1");
      EXPECT_EQ(r[2][1][2], "0.00");
      EXPECT_TRUE(back["bold"][1][0].get<bool>());
    } else if (std::string(f.reader) == "ods") {
      EXPECT_EQ(back["title"], "OVWeb-ODS-Report");
      EXPECT_EQ(back["mimetype"], "application/vnd.oasis.opendocument.spreadsheet");
      std::string raw = reporttest::ReadFile(file);
      // A ZIP local header is 30 bytes, followed by the 8-byte name "mimetype" and then its 46
      // uncompressed bytes at offset 38. ODF requires this entry first and stored.
      EXPECT_EQ(raw.substr(30, 8), "mimetype");  // first entry, stored
      EXPECT_EQ(raw.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
    } else {
      EXPECT_TRUE(back["title_in_summary"].get<bool>());
      // xlrd gives merged ranges as first row, row after last, first column, column after last:
      // row 0, columns 0 to 2.
      EXPECT_EQ(back["merged"][0], (nlohmann::json{0, 1, 0, 3}));
    }
  }
}

// What a user sees: every export format opened in LibreOffice shows the cells as the layout formats them (dates,
// times, durations, money, text), whatever the format stores underneath.
TEST_F(ExportTest, LibreOfficeShowsTheCellsAsTheLayoutFormatsThem) {
  if (!reporttest::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed on this machine";
  auto rows = TimeRecords(3);
  auto report = CreateExportReport(rows, "Zeitstempel");
  Page* page = GetReportPage(*report);
  Band* header = AddColumnHeaderBand(*page, -1, 1);
  Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.65, rows, "MasterData");
  double left = 0;
  // The same layout as TimeRecordExport, plus the two times, a combined date and time, and an
  // amount.
  auto column = [&](const char* heading, double width, const std::string& cell, const std::string& format) {
    AddColumnHeaderMemo(*header, heading, HAlign::Left, width, left * kUnitsPerCm, BandAlign::None, 0,
                        kFrameTop | kFrameBottom, false);
    AddDataMemo(*master, cell, HAlign::Left, width, left, BandAlign::None, 0, format, 0, false, 0);
    left += width;
  };
  column("Datum", 2.3, "[<sqlquery.\"itemdate\">]", "dd.mm.yyyy");
  column("Von", 1.5, "[<sqlquery.\"fromtime\">]", "hh:nn");
  column("Bis", 1.5, "[<sqlquery.\"tilltime\">]", "hh:nn");
  column("Beginn", 3.5, "[<sqlquery.\"fromtime\">]", "dd.mm.yyyy hh:nn");
  column("Dauer", 2.0, "[<sqlquery.\"minutesneeded\">/60]", "%.2f");
  column("Betrag", 2.5, "[<sqlquery.\"minutesneeded\">/60*85.5]", "%.2m");
  column("Kommentar", 6.0, "[<sqlquery.\"comment\">]", "");

  std::vector<std::string> files;
  // Four formats, CSV included, are written from the one report and opened together.
  for (int type : {kOVExportXLSX, kOVExportODS, kOVExportXLS, kOVExportCSV}) {
    std::string file;
    ExportReportToFile(*report, type, file);
    ASSERT_FALSE(file.empty()) << type;
    files.push_back(file);
  }
  std::string error;
  // LibreOfficeCells returns, for each file, the cell texts LibreOffice shows; an error text is
  // set when conversion fails.
  const std::vector<reporttest::SheetRows> shown = reporttest::LibreOfficeCells(files, dir_.Path(), error);
  ASSERT_EQ(shown.size(), files.size()) << error;

  // The rows as the layout formats them; decimals compared without regard to the separator.
  const std::vector<std::vector<std::string>> expected = {
      {"01.03.2021", "08:00", "09:30", "01.03.2021 08:00", "0.50", "42.75", "Eintrag 1 – Überprüfung"},
      {"01.03.2021", "08:00", "09:30", "01.03.2021 08:00", "0.75", "64.13", "Eintrag 2 – Überprüfung"},
      {"01.03.2021", "08:00", "09:30", "01.03.2021 08:00", "1.00", "85.50", "Eintrag 3 – Überprüfung"},
  };
  const std::vector<std::string> headings = {"Datum", "Von", "Bis", "Beginn", "Dauer", "Betrag", "Kommentar"};
  // All three rows fall on 1 March (i / 3 = 0). Amounts: 30 min is 0.50 h × 85.5 = 42.75, 45 min
  // is 0.75 h × 85.5 = 64.125, shown as 64.13, and 60 min gives 85.50.
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f]);
    const reporttest::SheetRows& sheet = shown[f];
    // Rows are skipped until the first cell is "Datum", since the formats differ in what comes
    // before the headings.
    std::size_t at = 0;
    while (at < sheet.size() && (sheet[at].empty() || sheet[at][0] != "Datum")) ++at;
    ASSERT_LT(at + expected.size(), sheet.size() + 1);
    std::vector<std::string> heading(sheet[at].begin(),
                                     sheet[at].begin() + std::min(sheet[at].size(), headings.size()));
    EXPECT_EQ(heading, headings);
    for (std::size_t r = 0; r < expected.size(); ++r) {
      std::vector<std::string> row = sheet[at + 1 + r];
      // The row is cut or padded to the seven columns of the layout.
      row.resize(headings.size());
      // Columns 4 and 5 are the decimals; commas are turned into points so either separator
      // matches.
      for (std::size_t c : {4u, 5u})
        for (char& ch : row[c])
          if (ch == ',') ch = '.';
      EXPECT_EQ(row, expected[r]) << "row " << r;
    }
  }
}

TEST_F(ExportTest, CsvIsQuotedSemicolonSeparatedUtf8) {
  auto rows = TimeRecords(0);
  rows->addRow({DateTime{EncodeDate(2021, 3, 1)}, Value(), Value(), int64_t(90), "", "", "", "Größe \"Zitat\";x"});
  // The second row has 0 minutes and an empty comment, which gives two empty fields.
  rows->addRow({DateTime{EncodeDate(2021, 3, 2)}, Value(), Value(), int64_t(0), "", "", "", ""});
  auto report = TimeRecordExport(rows, "Zeitstempel");
  std::string file;
  ExportReportToFile(*report, kOVExportCSV, file);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::filesystem::path(file).extension(), ".csv");
  // A UTF-8 BOM comes first. Every field is quoted and separated by semicolons, quotes are
  // doubled, and lines end in CR LF. The title row is padded with empty fields to three columns.
  // 1.5 prints as "1,50", and the hidden zero prints as an empty field.
  EXPECT_EQ(reporttest::ReadFile(file),
            "\xEF\xBB\xBF"
            "\"Zeitstempel\";\"\";\"\"\r\n"
            "\"Datum\";\"Dauer\";\"Kommentar\"\r\n"
            "\"01.03.2021\";\"1,50\";\"Größe \"\"Zitat\"\";x\"\r\n"
            "\"02.03.2021\";\"\";\"\"\r\n");
}

// A CR alone breaks the line of a cell as LF and CR LF do: ODS and XLS cells read back with a line break there
// (LF alone, as both formats break a line), the title's too, and the XLS rows are as tall as their lines.
TEST_F(ExportTest, ACrAloneBreaksTheLineOfASpreadsheetCell) {
  auto rows = TimeRecords(0);
  // A lone CR, CR LF, LF, no break, and two CRs plus a trailing one.
  const std::vector<std::string> comments = {"Straße\rHaus", "Straße\r\nHaus", "Straße\nHaus", "Straße Haus",
                                             "Eins\r\rDrei\r"};
  for (size_t i = 0; i < comments.size(); ++i)
    rows->addRow({DateTime{EncodeDate(2021, 3, 1) + static_cast<double>(i)}, Value(), Value(), int64_t(60), "", "", "",
                  comments[i]});
  // The title carries a lone CR as well.
  auto report = TimeRecordExport(rows, "Liste\rMärz");
  const std::vector<std::string> shown = {"Straße\nHaus", "Straße\nHaus", "Straße\nHaus", "Straße Haus",
                                          "Eins\n\nDrei\n"};
  for (const char* kind : {"ods", "xls"}) {
    SCOPED_TRACE(kind);
    std::string file;
    ExportReportToFile(*report, std::string(kind) == "ods" ? kOVExportODS : kOVExportXLS, file);
    ASSERT_FALSE(file.empty());
    Keep(file);
    const nlohmann::json back = reporttest::ReadBack(kind, file);
    const auto& r = back["rows"];
    ASSERT_EQ(r.size(), 2 + comments.size());
    EXPECT_EQ(r[0][0][1], "Liste\nMärz");
    for (size_t i = 0; i < comments.size(); ++i) EXPECT_EQ(r[2 + i][2][1], shown[i]) << i;
    // Rows 2 to 4 hold the three breaking comments, row 5 the one-line comment, and row 6 the
    // comment with three breaks.
    if (std::string(kind) == "xls") {
      const auto& heights = back["heights"];
      // A line break makes the row as tall as its two lines, whichever breaks it; a text on one line does not.
      EXPECT_EQ(heights[2], heights[4]);
      EXPECT_EQ(heights[3], heights[4]);
      EXPECT_GT(heights[2].get<int>(), heights[5].get<int>());
      EXPECT_GT(heights[6].get<int>(), heights[2].get<int>());
    }
  }
}

// The scripts people write in print as letters, in the title and in the rows: each word reads back from the PDF
// (never as boxes of hex digits), set in a Noto font of its script, which the service's packages install
// (fonts-noto-core).
TEST_F(ExportTest, TheScriptsPeopleWriteInPrintAsLetters) {
  const std::vector<std::pair<const char*, std::string>> scripts = {
      {"Thai", "ภาษาไทย"},    {"Devanagari", "हिन्दी"}, {"Bengali", "বাংলা"}, {"Tamil", "தமிழ்"},
      {"Gujarati", "ગુજરાતી"}, {"Telugu", "తెలుగు"},     {"Ethiopic", "አማርኛ"}, {"Khmer", "ខ្មែរ"},
      {"Myanmar", "မြန်မာ"},   {"Sinhala", "සිංහල"},     {"Tibetan", "བོད"},
  };
  std::string text;
  // The joined words are both the row's comment and the title (see the export call), so each word
  // must be read back exactly twice.
  for (const auto& [script, word] : scripts) text += word + " ";
  auto rows = TimeRecords(0);
  rows->addRow({DateTime{EncodeDate(2021, 3, 1)}, Value(), Value(), int64_t(60), "", "", "", text});
  std::string file;
  ExportReportToPDF(*TimeRecordList(rows, text), file);
  ASSERT_FALSE(file.empty());
  Keep(file);
  // The text in the order it was drawn, without blanks and line breaks: a reader places a vowel sign set above or
  // before its letter, or a wide bold glyph, as a word or a line of its own.
  std::string read;
  for (char c : reporttest::Run("pdftotext -raw " + reporttest::Quote(file) + " -").output)
    if (!std::isspace(static_cast<unsigned char>(c))) read += c;
  const std::string fonts = reporttest::Run("pdffonts " + reporttest::Quote(file)).output;
  for (const auto& [script, word] : scripts) {
    SCOPED_TRACE(script);
    int found = 0;
    for (size_t at = read.find(word); at != std::string::npos; at = read.find(word, at + 1)) ++found;
    EXPECT_EQ(found, 2) << word << " in the title and in the row\n" << read;
    bool inNoto = false;
    std::istringstream lines(fonts);
    // A font line counts only when it names Noto and the script's name.
    for (std::string line; std::getline(lines, line);)
      inNoto = inNoto || (line.find("Noto") != std::string::npos && line.find(script) != std::string::npos);
    EXPECT_TRUE(inNoto) << fonts;
  }
}

// The text an XLSX reader shows for a cell's text as the sheet holds it: each "_x" with four hex digits and "_"
// is the character of that code (UTF-8 here).
std::string XlsxShownText(const std::string& held) {
  std::string shown;
  for (size_t at = 0; at < held.size();) {
    // An escape needs seven characters: "_x", four hex digits of either case, and "_". "_X0041_",
    // "_xZZZZ_" and shorter runs are copied unchanged.
    if (held.compare(at, 2, "_x") == 0 && at + 7 <= held.size() && held[at + 6] == '_' &&
        std::all_of(held.begin() + static_cast<long>(at) + 2, held.begin() + static_cast<long>(at) + 6,
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
      const unsigned code = static_cast<unsigned>(std::stoul(held.substr(at + 2, 4), nullptr, 16));
      if (code < 0x80) {
        shown += static_cast<char>(code);
      } else if (code < 0x800) {
        // Example: "_x00e4_" gives 0xE4, which becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4, the
        // UTF-8 bytes of ä.
        shown += static_cast<char>(0xC0 | (code >> 6));
        shown += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        // Four hex digits reach at most 0xFFFF, so three bytes cover every code.
        shown += static_cast<char>(0xE0 | (code >> 12));
        shown += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        shown += static_cast<char>(0x80 | (code & 0x3F));
      }
      at += 7;
    } else {
      shown += held[at++];
    }
  }
  return shown;
}

// A text that looks like the spreadsheet's escape of a character ("_x0041_" for "A") is text: every reader shows
// it as stored, in the title and in the cells, whatever the case of its hex digits and whatever stands around it.
// XLSX keeps it by escaping the underscore that starts it; ODS has no such escape and keeps it as it is.
TEST_F(ExportTest, SpreadsheetTextsThatLookLikeEscapesReadBackAsStored) {
  // Lone escapes, an escaped underscore, an escape after it, bad hex, doubled underscores,
  // lowercase hex, a missing end or start, overlapping runs and an upper-case X.
  const std::vector<std::string> comments = {"Lit _x0041_ und _x000D_ Ende",
                                             "_x005F_",
                                             "_x005F_x0041_",
                                             "_xZZZZ_",
                                             "__x0041__",
                                             "_x00e4_ klein",
                                             "_x0041",
                                             "x0041_",
                                             "_x_x0041_x_",
                                             "_X0041_"};
  auto rows = TimeRecords(0);
  for (size_t i = 0; i < comments.size(); ++i)
    rows->addRow({DateTime{EncodeDate(2021, 3, 1) + static_cast<double>(i)}, Value(), Value(), int64_t(60), "", "", "",
                  comments[i]});
  const std::string title = "Titel _x0041_";
  auto report = TimeRecordExport(rows, title);
  std::vector<std::string> files;
  // Only XLSX and ODS are checked; the CSV and XLS writers have no such escape to keep apart.
  for (const auto& [type, kind] : {std::pair{kOVExportXLSX, "xlsx"}, std::pair{kOVExportODS, "ods"}}) {
    SCOPED_TRACE(kind);
    std::string file;
    ExportReportToFile(*report, type, file);
    ASSERT_FALSE(file.empty());
    Keep(file);
    files.push_back(file);
    const nlohmann::json back = reporttest::ReadBack(kind, file);
    const auto& r = back["rows"];
    ASSERT_EQ(r.size(), 2 + comments.size());
    // openpyxl hands on a cell's text as the sheet holds it: the text a reader shows is that text with each
    // "_xHHHH_" taken for its character, as the format has it.
    const auto shown = [&](const nlohmann::json& cell) {
      const std::string held = cell.get<std::string>();
      return std::string(kind) == "xlsx" ? XlsxShownText(held) : held;
    };
    EXPECT_EQ(shown(r[0][0][1]), title);
    for (size_t i = 0; i < comments.size(); ++i) EXPECT_EQ(shown(r[2 + i][2][1]), comments[i]) << i;
  }
  // Skipping here comes after the readback checks above, so those still count when LibreOffice is
  // missing.
  if (!reporttest::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  std::string error;
  const auto sheets = reporttest::LibreOfficeCells(files, dir_.Path(), error);
  ASSERT_EQ(sheets.size(), files.size()) << error;
  for (size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f]);
    const reporttest::SheetRows& cells = sheets[f];
    ASSERT_EQ(cells.size(), 2 + comments.size());
    EXPECT_EQ(cells[0][0], title);
    // LibreOffice decodes escapes itself, so the shown texts must equal the stored ones.
    for (size_t i = 0; i < comments.size(); ++i) EXPECT_EQ(cells[2 + i].at(2), comments[i]) << i;
  }
}

TEST_F(ExportTest, NoTitleRowForAnEmptyOrUndefinedTitle) {
  // "undefined" is treated like an empty title: no ovreport band and no title row.
  for (const char* title : {"", "undefined"}) {
    auto report = TimeRecordExport(TimeRecords(1), title);
    EXPECT_EQ(report->findBand("ovreport"), nullptr);
    std::string file;
    ExportReportToFile(*report, kOVExportXLSX, file);
    nlohmann::json back = reporttest::ReadBack("xlsx", file);
    EXPECT_EQ(back["rows"][0][0][1], "Datum") << title;
  }
}

TEST_F(ExportTest, XlsRowLimitGivesAClearErrorAndNoFile) {
  // 70000 rows exceed the 65536 rows an XLS sheet can hold.
  auto report = TimeRecordExport(TimeRecords(70000), "Viele");
  // The preset value shows that the failure clears the output name.
  std::string file = "unset";
  try {
    ExportReportToFile(*report, kOVExportXLS, file);
    FAIL() << "no error";
  } catch (const ReportLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("65536"), std::string::npos) << e.what();
  }
  EXPECT_EQ(file, "");
  // Even the rows written before the limit is hit leave no file behind.
  EXPECT_TRUE(dir_.Files().empty());
}

TEST_F(ExportTest, UnknownExportTypeWritesNothing) {
  auto report = TimeRecordExport(TimeRecords(1), "x");
  std::string file = "untouched";
  // Type 7 has no exporter: nothing throws, the output name stays as it was, and no file appears.
  ExportReportToFile(*report, 7, file);
  EXPECT_EQ(file, "untouched");
  EXPECT_TRUE(dir_.Files().empty());
}

TEST_F(ExportTest, FailingExportLeavesNoFile) {
  auto report = TimeRecordExport(TimeRecords(1), "x");
  // A call to an unknown function makes evaluation fail during every export.
  AddDataMemo(*report->findBand("MasterData"), "[OVNoSuchFunction(1)]", HAlign::Left, 2, 20, BandAlign::None, 0, "", 0,
              false, 0);
  for (int type : {kOVExportXLSX, kOVExportODS, kOVExportCSV, kOVExportXLS}) {
    std::string file = "unset";
    EXPECT_THROW(ExportReportToFile(*report, type, file), std::exception);
    EXPECT_EQ(file, "");
  }
  std::string pdf = "unset";
  EXPECT_THROW(ExportReportToPDF(*report, pdf), std::exception);
  EXPECT_EQ(pdf, "");
  EXPECT_TRUE(dir_.Files().empty());
}

TEST_F(ExportTest, ParallelExportsGetTheirOwnFiles) {
  // The threads share the settings installed in SetUp. names is sized up front, so each thread
  // writes only its own slot.
  constexpr int kThreads = 16;
  std::vector<std::string> names(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto rows = TimeRecords(20);
      if (i % 2 == 0) {
        auto report = TimeRecordList(rows, "Liste " + std::to_string(i));
        ExportReportToPDF(*report, names[static_cast<size_t>(i)]);
      } else {
        auto report = TimeRecordExport(rows, "Export " + std::to_string(i));
        // Odd threads write CSV when i % 4 is 1 (threads 1, 5, 9, 13) and XLSX otherwise.
        ExportReportToFile(*report, i % 4 == 1 ? kOVExportCSV : kOVExportXLSX, names[static_cast<size_t>(i)]);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> unique(names.begin(), names.end());
  // Sixteen distinct names show that concurrent exports never write to one file.
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads));
  for (int i = 0; i < kThreads; ++i) {
    const std::string& n = names[static_cast<size_t>(i)];
    ASSERT_FALSE(n.empty());
    if (i % 2 == 0)
      EXPECT_NE(reporttest::PdfText(n).find("Liste " + std::to_string(i)), std::string::npos);
    else
      EXPECT_GT(std::filesystem::file_size(n), 100u);
  }
}

TEST_F(ExportTest, RichViewPrintsTheDocumentWithItsExpressionsEvaluated) {
  TfrxRichViewView view;
  // \'fc is the RTF escape for ü. The unclosed "[ohne Ende" must print as text.
  view.Content = R"({\rtf1\ansi Sehr geehrte Damen und Herren von {\b [clientname]},\par )"
                 R"(Aufwand: [OVMinutesToTimeStringTextual(<sqlquery."minutes">, true, false)] f\'fcr [2*3+1] Posten, )"
                 R"([UpperCase('erledigt')]. Offen: [ohne Ende\par})";
  const std::string text = PrintRichView(view);
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "Sehr geehrte Damen und Herren von Müller & Söhne,")) << text;
  // 135 minutes print as 2,25 h, 2*3+1 as 7, and UpperCase as ERLEDIGT.
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "Aufwand: 2,25 h für 7 Posten, ERLEDIGT. Offen: [ohne Ende"))
      << text;
}

TEST_F(ExportTest, RichViewTextThatLooksLikeTagsPrintsAsWritten) {
  // Typed into a plain or an RTF document, or given by an expression, "<b>" is text: nothing prints bold, and an
  // expression with a tag in it is evaluated whole.
  for (const std::string& content :
       {std::string("Ein <b>Wort</b> & [ '<i>x</i>' ] für [clientname] <font size=\"30\">"),
        std::string(R"({\rtf1 Ein <b>Wort</b> & [ '<i>x</i>' ] f\'fcr [clientname] <font size="30">\par})")}) {
    TfrxRichViewView view;
    view.Content = content;
    // With an empty title only the document and the footer print, so the font check sees no bold
    // title.
    const std::string file = PrintRichViewFile(view, "");
    const std::string text = reporttest::PdfText(file);
    EXPECT_TRUE(
        reporttest::ContainsIgnoringBlanks(text, "Ein <b>Wort</b> & <i>x</i> für Müller & Söhne <font size=\"30\">"))
        << text;
    const std::string fonts = reporttest::Run("pdffonts " + reporttest::Quote(file)).output;
    EXPECT_EQ(fonts.find("Bold"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("Italic"), std::string::npos) << fonts;
  }
}

TEST_F(ExportTest, RichViewDelimitersAreTheObjectsOwnAndASingleTextSwitchesEvaluationOff) {
  TfrxRichViewView own;
  // A comma splits the text into opening and closing delimiters. "[]" has no comma, which switches
  // evaluation off, so even the broken "[1+]" prints.
  own.ExpressionDelimiters = "<<,>>";
  own.Content = "Kunde: <<clientname>> [clientname]";
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PrintRichView(own), "Kunde: Müller & Söhne [clientname]"));

  TfrxRichViewView off;
  off.ExpressionDelimiters = "[]";
  off.Content = "Kunde: [clientname] [1+]";
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PrintRichView(off), "Kunde: [clientname] [1+]"));
}

TEST_F(ExportTest, RichViewTheDocumentComesFromAFieldAFileOrAStream) {
  TfrxRichViewView field;
  // A data field takes precedence over Content.
  field.DataSetName = "sqlquery";
  field.DataField = "text";
  field.Content = "not this one";
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PrintRichView(field), "Aus dem Feld: Müller & Söhne"));

  const std::string path = (dir_ / "brief.rtf").string();
  std::ofstream(path) << R"({\rtf1 Datei f\'fcr [clientname]\par})";
  TfrxRichViewView file;
  file.FileName = path;
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PrintRichView(file), "Datei für Müller & Söhne"));

  auto report = CreateListReport(nullptr, "x", "Kunde AG", "", "", "", "", "", false, 0, false, "", "", "", "", "");
  TfrxRichViewView stream;
  std::istringstream in("Strom [clientname]");
  // The stream's text is evaluated against the given report, whose client is Kunde AG.
  stream.LoadContentFromStream(*report, in);
  EXPECT_EQ(stream.Paragraphs(), std::vector<std::string>{"Strom Kunde AG"});
}

TEST_F(ExportTest, RichViewWhatCannotBePrintedRightFailsTheReport) {
  auto report = CreateListReport(nullptr, "x", "", "", "", "", "", "", false, 0, false, "", "", "", "", "");
  TfrxRichViewView unknown;
  unknown.Content = "Wert: [gibtsnicht]";
  // GetData evaluates without printing. An unknown name and a broken expression both raise
  // ExpressionError.
  EXPECT_THROW(unknown.GetData(*report), ExpressionError);
  TfrxRichViewView broken;
  broken.Content = "Wert: [1 +]";
  EXPECT_THROW(broken.GetData(*report), ExpressionError);
  // The rich-text component's own binary format is not read.
  TfrxRichViewView native;
  // The length constructor keeps the NUL byte in this 6-byte header.
  native.Content = std::string("RVF\0\x01\x02", 6);
  EXPECT_THROW(native.GetData(*report), RichTextError);
  TfrxRichViewView missing;
  missing.FileName = (dir_ / "fehlt.rtf").string();
  // A missing file raises RichTextError rather than printing an empty document.
  EXPECT_THROW(missing.GetData(*report), RichTextError);
}

}  // namespace
