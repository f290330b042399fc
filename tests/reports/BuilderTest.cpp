/*
 * Unit tests for the report builder calls: each test builds a list or export report in memory
 * through the Create, Add, Adjust and Build functions and checks the bands, memos, styles,
 * variables and texts they produce, without writing a file. The fixture installs process-wide
 * report settings through OVSetReportSettings before each test, so ini options and the address
 * line come from a map the test controls, and it puts the defaults back afterwards. HeaderArgs and
 * ListReport give CreateListReport's long argument list names and defaults. Memos lists a band's
 * memos in band order. A test that needs other ini options calls UseOptions again before it
 * builds.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/report/Format.h"
#include "platform/report/Layout.h"
#include "server/reports/OVFuncsFR.h"
#include "tests/support/ReportReaders.h"

using namespace platform::report;

namespace {

// Report options as the ini file would give them; restored after each test.
class BuilderTest : public ::testing::Test {
 protected:
  // With an empty map every ini lookup returns its default, so each test starts from the builder's
  // own labels and texts.
  void SetUp() override { UseOptions({}); }
  // The settings are global to the process, so a default TOVReportSettings is put back to keep one
  // test's options out of the next test.
  void TearDown() override { OVSetReportSettings(TOVReportSettings{}); }
  // Replaces the whole settings object on each call. A test may call it between builds, as
  // HeaderBlockRows does for every case, and the next report reads the new options.
  void UseOptions(std::map<std::string, std::string> options) {
    TOVReportSettings s;
    // The map is captured by value, so the lookup stays valid after UseOptions returns. A key that
    // is not in the map yields the default the builder passes.
    s.readReportOption = [options](const std::string& key, const std::string& def) {
      auto it = options.find(key);
      return it == options.end() ? def : it->second;
    };
    // ListReportHasTheNamedObjectsAndVariables checks that the addressline variable contains part
    // of this fixed line.
    s.addressLine = [] { return std::string(kOVDemoAddressLine); };
    OVSetReportSettings(std::move(s));
  }
};

// Named fields for CreateListReport's header arguments. Tests set them with designated
// initializers, which C++ requires to follow this declaration order (client before showHeader
// before qr). Any field that is not named stays empty, with the header shown and no signature.
struct HeaderArgs {
  std::string client{}, project{}, user{}, workgroup{}, daterange{}, filter{};
  bool showHeader = true, showSignature = false;
  std::string projectNumber{}, task{}, description{}, archive{}, qr{};
};

// Passes null rows and 0 for the integer argument after showHeader, so only the header-block texts
// and flags vary between calls.
std::unique_ptr<Report> ListReport(const HeaderArgs& a, const std::string& title = "Zeitstempel") {
  return CreateListReport(nullptr, title, a.client, a.project, a.user, a.workgroup, a.daterange, a.filter, a.showHeader,
                          0, a.showSignature, a.projectNumber, a.task, a.description, a.archive, a.qr);
}

// Keeps the band's order. The header tests rely on it: the builder adds each row's label memo and
// then its value memo, so row i sits at 2i and 2i+1.
std::vector<const Memo*> Memos(const Band& band) {
  std::vector<const Memo*> out;
  for (const auto& o : band.objects)
    if (o->kind() == Object::Kind::Memo) out.push_back(static_cast<const Memo*>(o.get()));
  return out;
}

TEST_F(BuilderTest, ListReportHasTheNamedObjectsAndVariables) {
  // The quote in the client name and the tags in the title check how the report variables store
  // texts.
  auto report = ListReport({.client = "O'Brien"}, "Zeit <b>liste</b>");
  ASSERT_NE(GetReportPage(*report), nullptr);
  EXPECT_NE(report->dataPage, nullptr);
  EXPECT_NE(report->findBand("ovreport"), nullptr);
  EXPECT_NE(report->findBand("footer"), nullptr);
  EXPECT_NE(report->findObject("lbFooterLeft"), nullptr);
  // Footer memos hold bracketed expressions that are evaluated at print time, not fixed text.
  EXPECT_EQ(static_cast<Memo*>(report->findObject("lbFooterLeft"))->text, "Druckdatum: [Date]");
  EXPECT_EQ(static_cast<Memo*>(report->findObject("lbFooterCenter"))->text, "[Page#] / [TotalPages#]");
  EXPECT_EQ(report->variables().size(), 13u);
  // Variables hold quoted literals: the text is wrapped in single quotes and each quote inside is
  // doubled, so O'Brien becomes 'O''Brien'.
  EXPECT_EQ(*report->variable("clientname"), "'O''Brien'");
  // Tags are not stripped or escaped; they stay inside the quoted literal as given.
  EXPECT_EQ(*report->variable("reporttitle"), "'Zeit <b>liste</b>'");
  EXPECT_NE(report->variable("addressline")->find("Diese Adresszeile"), std::string::npos);
  EXPECT_EQ(report->styles().size(), 12u);
  // The style names, fills, frame colours and frame side sets below are the fixed table the
  // builder creates for every list report.
  const Style* colheader = report->findStyle("colheader");
  ASSERT_NE(colheader, nullptr);
  EXPECT_EQ(colheader->fill, 0xF9F9F9);
  EXPECT_EQ(colheader->frame.color, 0xDBDBDB);
  EXPECT_EQ(colheader->font.size, 9);
  EXPECT_EQ(report->findStyle("colheaderleft")->frame.sides, 13);
  EXPECT_EQ(report->findStyle("coldataright")->frame.sides, 14);
  EXPECT_EQ(report->findStyle("coldata")->frame.color, 0xE1E1E1);
  EXPECT_EQ(report->findStyle("colfooter")->fill, kColorNone);
  EXPECT_EQ(report->findStyle("subgroupheader")->frame.sides, 0);
  // ReportScriptText passes this same number to BuildReportScript and expects it written into
  // MemoOnBeforePrint.
  EXPECT_EQ(GetAlternateRowColor(*report), 16053492);
  // The export report's coldata style uses 10 pt Segoe UI, unlike the 9 pt headings of the list
  // report.
  auto exportReport = CreateExportReport(nullptr, "x");
  EXPECT_EQ(exportReport->findStyle("coldata")->font.size, 10);
  EXPECT_EQ(exportReport->findStyle("coldata")->font.name, "Segoe UI");
}

TEST_F(BuilderTest, HeaderBlockRows) {
  struct Case {
    const char* name;
    HeaderArgs args;
    std::map<std::string, std::string> options;
    std::vector<std::pair<std::string, std::string>> rows;  // label, value; empty: no header block
    // Expected label column width in cm. It is not checked for cases without rows.
    double labelWidthCm;
  } cases[] = {
      {"no values", {}, {}, {}, 0},
      {"header off", {.client = "Kunde AG", .showHeader = false}, {}, {}, 0},
      {"only number, description and QR", {.projectNumber = "P1", .description = "d", .qr = "x"}, {}, {}, 0},
      {"signature alone",
       {.showHeader = false, .showSignature = true},
       {},
       {{"Unterschrift:", std::string(32, '_')}},
       2.7},
      {"client and range",
       {.client = "Kunde AG", .daterange = "01.03.2021 - 31.03.2021"},
       {},
       {{"Kunde:", "Kunde AG"}, {"Zeitraum:", "01.03.2021 - 31.03.2021"}},
       3.0},
      {"ini label",
       {.client = "Kunde AG"},
       {{"ReportHeader_Client", "Auftraggeber:"}},
       {{"Auftraggeber:", "Kunde AG"}},
       2.0},
      {"quote and brackets literal",
       {.client = "O'Brien", .user = "[reporttitle]"},
       {},
       {{"Kunde:", "O'Brien"}, {"Mitarbeiter:", "[reporttitle]"}},
       2.5},
      {"ini signature label shows the row",
       {.client = "K"},
       {{"ReportHeader_Signature", "Abgenommen:"}},
       {{"Kunde:", "K"}, {"Abgenommen:", std::string(32, '_')}},
       2.7},
      {"ini signature label without header values", {}, {{"ReportHeader_Signature", "Abgenommen:"}}, {}, 0},
      {"signature text from ini",
       {.showSignature = true},
       {{"ReportHeader_Signature_Text", "......"}},
       {{"Unterschrift:", "......"}},
       2.7},
      {"all rows in order",
       {.client = "c",
        .project = "p",
        .user = "u",
        .workgroup = "w",
        .daterange = "d",
        .filter = "f",
        .showSignature = true,
        .projectNumber = "n",
        .task = "t",
        .description = "x",
        .archive = "a"},
       {},
       {{"Buchungsarchiv:", "a"},
        {"Kunde:", "c"},
        {"Projekt:", "p"},
        {"Projektnummer:", "n"},
        {"Aufgabe:", "t"},
        {"Beschreibung:", "x"},
        {"Mitarbeiter:", "u"},
        {"Arbeitsgruppe:", "w"},
        {"Zeitraum:", "d"},
        {"Auswahl:", "f"},
        {"Unterschrift:", std::string(32, '_')}},
       3.5},
  };
  TextMeasurer measurer;
  // Cases: no block without a value row; header off hides everything, even with a client; project
  // number, description and QR alone open no block; a signature shows alone when requested but not
  // from an ini label alone; ini texts replace labels and the 32-underscore signature line; the
  // archive row comes first and the signature row last.
  for (const Case& c : cases) {
    // Each case installs its own ini options, and an empty map restores the defaults, so labels
    // set for one case never leak into the next.
    UseOptions(c.options);
    auto report = ListReport(c.args);
    Band* header = report->findBand("ChildReportHeader");
    // Without rows the builder adds no ChildReportHeader band at all, rather than an empty or
    // hidden one.
    if (c.rows.empty()) {
      EXPECT_EQ(header, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(header, nullptr) << c.name;
    EXPECT_TRUE(header->visible) << c.name;
    // The header follows the title and the space below it.
    const Band* belowTitle = report->findBand("ovreport")->child;
    ASSERT_NE(belowTitle, nullptr) << c.name;
    EXPECT_TRUE(belowTitle->objects.empty()) << c.name;
    EXPECT_EQ(belowTitle->child, header) << c.name;
    ASSERT_NE(header->child, nullptr);
    EXPECT_NEAR(header->child->height, 0.5 * kUnitsPerCm, 1e-6);
    auto memos = Memos(*header);
    ASSERT_EQ(memos.size(), c.rows.size() * 2) << c.name;
    // The first label starts 0.18 cm down. Each next row's top is the previous top plus the value
    // memo's height, so a taller value pushes later rows down. The band height is that sum plus
    // 0.1 cm.
    double y = 0.18 * kUnitsPerCm;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const Memo* label = memos[i * 2];
      const Memo* value = memos[i * 2 + 1];
      EXPECT_EQ(label->text, c.rows[i].first) << c.name;
      EXPECT_EQ(value->text, c.rows[i].second) << c.name;
      // Values print literally: the "[reporttitle]" user in the quote case stays text and is not
      // evaluated as the variable.
      EXPECT_FALSE(value->allowExpressions) << c.name;
      // The labels' minimum width; a label set in the ini that is wider widens the column, not to be cut off.
      if (c.options.empty())
        EXPECT_NEAR(label->width, c.labelWidthCm * kUnitsPerCm, 1e-6) << c.name;
      else
        EXPECT_GE(label->width, c.labelWidthCm * kUnitsPerCm - 1e-6) << c.name;
      // The label's longest word plus its horizontal gap fits the width. This also holds for wider
      // ini labels, where only a lower bound on the width is checked.
      EXPECT_LE(LongestWord(measurer, label->text, label->font) + label->gapX, label->width) << c.name;
      EXPECT_NEAR(label->top, y, 1e-6) << c.name;
      y += value->height;
    }
    EXPECT_NEAR(header->height, y + 0.1 * kUnitsPerCm, 1e-6) << c.name;
    bool hasShape = false;
    for (const auto& o : header->objects)
      if (o->kind() == Object::Kind::Shape) hasShape = o->name.rfind("ShapeReportHeader_", 0) == 0;
    EXPECT_TRUE(hasShape) << c.name;
  }
}

TEST_F(BuilderTest, QRCodeOnlyForARealText) {
  // An empty text and "0" give no code; only "x" gives one. The client "K" makes sure the header
  // band exists for findBand.
  for (const char* qr : {"", "0", "x"}) {
    auto report = ListReport({.client = "K", .qr = qr});
    int codes = 0;
    for (const auto& o : report->findBand("ChildReportHeader")->objects)
      if (o->kind() == Object::Kind::QRCode) {
        ++codes;
        EXPECT_EQ(o->bandAlign, BandAlign::Right);
        EXPECT_GT(static_cast<const QRCode&>(*o).modules, 0);
      }
    EXPECT_EQ(codes, std::string(qr) == "x" ? 1 : 0) << qr;
  }
}

TEST_F(BuilderTest, DisplayFormatKinds) {
  using K = DisplayFormat::Kind;
  auto report = CreateExportReport(nullptr, "");
  Page* page = GetReportPage(*report);
  // An empty SQL text with null rows is accepted here, unlike the SQL text refused in
  // MasterBandRefusesSqlWithoutRows.
  Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.65, nullptr, "MasterData");
  Band* summary = AddReportSummaryBand(*page, 0.6);
  struct Case {
    const char* format;
    K data;
    K summary;
  } cases[] = {
      {"dd.mm.yyyy", K::DateTime, K::DateTime},
      {"%2.2n", K::Text, K::Text},
      {"%.2f", K::Numeric, K::Numeric},
      {"%d%%", K::Numeric, K::Numeric},
      {"dd", K::DateTime, K::Text},
      {"MMMM, YYYY", K::DateTime, K::DateTime},
      {"hh:nn", K::DateTime, K::DateTime},
      {"mmmm", K::DateTime, K::DateTime},
      {"%.2m", K::Numeric, K::Numeric},
      {"", K::Text, K::Text},
  };
  // The kind follows the format: "%" formats are numeric except "%2.2n", which is text; date and
  // time letters give DateTime; an empty format gives Text; "dd" alone is DateTime in a data memo
  // but Text in a summary memo.
  for (const Case& c : cases) {
    // A data memo keeps the format string unchanged, gets the coldata style and stretches to Max.
    // A summary memo stretches to Actual.
    Memo* d = AddDataMemo(*master, "[1]", HAlign::Left, 2, 0, BandAlign::None, 2, c.format, 0, false, 0);
    Memo* s = AddSummaryMemo(*summary, "[1]", HAlign::Left, 2, 0.1, 0, BandAlign::None, 2, c.format, 0, 0, false);
    EXPECT_EQ(d->displayFormat.kind, c.data) << c.format;
    EXPECT_EQ(s->displayFormat.kind, c.summary) << c.format;
    EXPECT_EQ(d->displayFormat.format, c.format);
    EXPECT_EQ(d->styleName, "coldata");
    EXPECT_EQ(d->stretch, StretchMode::Max);
    EXPECT_EQ(s->stretch, StretchMode::Actual);
  }
  // With width 0, bold style, the true flag and size 12, the memo gets auto width, suppresses
  // repeated values and uses the given font.
  Memo* autoWidth = AddDataMemo(*master, "[1]", HAlign::Left, 0, 0, BandAlign::None, 2, "", kFontBold, true, 12);
  EXPECT_TRUE(autoWidth->autoWidth);
  EXPECT_TRUE(autoWidth->suppressRepeated);
  EXPECT_EQ(autoWidth->font.style, kFontBold);
  EXPECT_EQ(autoWidth->font.size, 12);
  // The final true flag shades a summary memo: a light fill and a silver frame on all sides.
  Memo* shaded = AddSummaryMemo(*summary, "x", HAlign::Right, 3, 0.1, 0, BandAlign::Right, 2, "", 0, 0, true);
  EXPECT_EQ(shaded->fill, 0xF9F9F9);
  EXPECT_EQ(shaded->frame.sides, kFrameAll);
  EXPECT_EQ(shaded->frame.color, kColorSilver);
}

TEST_F(BuilderTest, ColumnHeadingsAreLiteral) {
  auto report = ListReport({});
  Band* header = AddColumnHeaderBand(*GetReportPage(*report), -1, 1);
  // The left position is given in report units (10) and kept as is, while the width is in cm. The
  // frame side set 12 passes through, and the bracketed heading is not evaluated.
  Memo* m = AddColumnHeaderMemo(*header, "[reporttitle]", HAlign::Right, 2.5, 10, BandAlign::Left, 2, 12, true);
  EXPECT_FALSE(m->allowExpressions);
  EXPECT_NEAR(m->height, 0.8 * kUnitsPerCm, 1e-6);
  EXPECT_EQ(m->left, 10);
  EXPECT_EQ(m->frame.sides, 12);
  EXPECT_EQ(m->fill, 0xF9F9F9);
  EXPECT_EQ(m->vAlign, VAlign::Center);
  EXPECT_EQ(m->styleName, "colheaderleft");
}

TEST_F(BuilderTest, CompletesFramesRowByRow) {
  struct Case {
    const char* name;
    std::vector<std::string> names;  // framed cells; "-" adds an unframed object
    bool completeFrames;
    std::vector<int> sides;
  } cases[] = {
      {"one cell", {"a"}, true, {15}},
      {"three cells", {"a", "b", "c"}, true, {13, 12, 14}},
      {"two cells", {"a", "b"}, true, {13, 14}},
      {"background", {"a", "b", "MemoBackground"}, true, {13, 12, 15}},
      {"cell and unframed object", {"a", "-"}, true, {14, 0}},
      {"switched off", {"a", "b", "c"}, false, {15, 15, 15}},
  };
  // In each case the cells of one row are framed as a whole: a lone cell keeps 15; in a row of
  // several, the first gets 13, middle ones 12 and the last 14. A memo named MemoBackground keeps
  // 15 yet still makes b a middle cell. An unframed neighbour stays 0 and turns a into 14.
  for (const Case& c : cases) {
    auto report = CreateExportReport(nullptr, "");
    // The report variable CompleteFrames set to "0" switches this off, leaving every memo at the
    // 15 that AddDataMemo gives.
    if (!c.completeFrames) report->setVariable("CompleteFrames", "0");
    Page* page = GetReportPage(*report);
    Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.65, nullptr, "MasterData");
    std::vector<Memo*> memos;
    for (const std::string& n : c.names) {
      Memo* m = AddDataMemo(*master, "x", HAlign::Left, 2, 0, BandAlign::Left, 2, "", 0, false, 0);
      if (n == "-")
        m->frame.sides = 0;
      else
        m->name = n;
      memos.push_back(m);
    }
    // Mode 0 with factor 1.0 changes no sizes. It completes frames and clears each memo's style
    // name, which AddDataMemo had set to coldata.
    AdjustReportBandMemos(*report, 0, 1.0);
    for (size_t i = 0; i < memos.size(); ++i) {
      EXPECT_EQ(memos[i]->frame.sides, c.sides[i]) << c.name << " cell " << i;
      EXPECT_TRUE(memos[i]->styleName.empty());
    }
  }
}

TEST_F(BuilderTest, AdjustScalesInModesOneAndTwo) {
  auto report = CreateExportReport(nullptr, "");
  Band* master = AddMasterDataBand(*report, *GetReportPage(*report), "sqlquery", "", 7, 0.65, nullptr, "MasterData");
  Memo* m = AddDataMemo(*master, "x", HAlign::Left, 2, 0, BandAlign::Left, 2, "", 0, false, 0);
  // Mode two with factor 2.0 scales the memo from 2 to 4 cm and its font to size 20. The band goes
  // from 0.65 cm to 1.3 cm, written below as 0.2 + 1.1.
  AdjustReportBandMemos(*report, 2, 2.0);
  EXPECT_NEAR(m->width, 4 * kUnitsPerCm, 1e-6);
  EXPECT_EQ(m->font.size, 20);
  EXPECT_NEAR(master->height, 0.2 * kUnitsPerCm + 1.1 * kUnitsPerCm, 1e-6);
  // The second call works on the already scaled memo: mode one with factor 1.0 sets the font size
  // to 6 and the width to 2.8 cm.
  AdjustReportBandMemos(*report, 1, 1.0);
  EXPECT_EQ(m->font.size, 6);
  EXPECT_NEAR(m->width, 2.8 * kUnitsPerCm, 1e-6);
}

TEST_F(BuilderTest, ReportScriptText) {
  // Appends CR LF after every entry, empty ones included, so "" entries become the blank lines the
  // generated script contains.
  auto lines = [](std::initializer_list<std::string> l) {
    std::string out;
    for (const auto& s : l) out += s + "\r\n";
    return out;
  };
  const std::string head = lines({"", "",
                                  "procedure AlignHeaderAndFooterColumn(memHeader: TfrxmemoView;memGroup1Footer,"
                                  "memGroup2Footer,memReportFooter: TfrxmemoView);",
                                  "begin"});
  const std::string labelProc =
      lines({"end;", " ", "procedure memLabelOnBeforePrint(Sender: TfrxComponent);", "begin",
             "  if  ((TfrxmemoView(sender).left+ TfrxmemoView(sender).width)/fr1cm >= (Page1.paperwidth/10)) or "
             "(TfrxmemoView(sender).width <=0) or (TfrxmemoView(sender).left <0) then ",
             "  begin", "    IsColumnHeaderTooWide := true;", "    TfrxMemoView(sender).font.color := clRed;", "  end;",
             "end;", ""});
  const std::string memoColoured = lines({"procedure MemoOnBeforePrint(Sender: TfrxComponent);", "begin",
                                          "  if MasterData.tag = 0 then", "     TfrxmemoView(sender).color := 16053492",
                                          "  else ", "     TfrxmemoView(sender).color := clWhite;", "end;", ""});
  const std::string memoEmpty = lines({"procedure MemoOnBeforePrint(Sender: TfrxComponent);", "begin", "end;", ""});
  const std::string page1 = lines({"procedure Page1OnBeforePrint(Sender: TfrxComponent);", "begin", "end;", ""});
  const std::string reportFooter = lines(
      {"  if memReportFooter <> nil then", "  begin", "    memReportFooter.left  := memHeader.left;",
       "    memReportFooter.width := memHeader.width;", "    memReportFooter.gapx  := memHeader.gapx;", "  end;"});
  std::string script;

  // Colour 16053492, all flags off and no existing text give the header procedure, the label width
  // check, a MemoOnBeforePrint that shades rows where MasterData.tag is 0, and an empty
  // Page1OnBeforePrint stub.
  BuildReportScript("", 16053492, false, false, false, "", script);
  EXPECT_EQ(script, head + labelProc + memoColoured + page1);

  // Colour -1 empties MemoOnBeforePrint, and the second flag adds the report footer alignment.
  // Passing text that already declares Page1OnBeforePrint leaves the stub out. The exact match
  // after reusing script shows that the output is replaced, not appended to.
  BuildReportScript("", -1, false, true, false, "procedure Page1OnBeforePrint(Sender: TfrxComponent);", script);
  EXPECT_EQ(script, head + reportFooter + labelProc + memoEmpty);

  // A memo name adds a width check on that memo. The first and third flags add the group footer
  // alignment and the footer filler block; only these fragments are checked.
  BuildReportScript("memName", 16053492, true, true, true, "", script);
  EXPECT_NE(script.find("  if (memName.width/fr1cm < 2) or  ((TfrxmemoView"), std::string::npos);
  EXPECT_NE(script.find("    memGroup2Footer.gapx  := memHeader.gapx;\r\n  end;\r\n  if memReportFooter"),
            std::string::npos);
  EXPECT_NE(script.find("  end;\r\n \r\n  if memGroup2Footer <> nil then"), std::string::npos);
  EXPECT_NE(script.find("        memFooterFiller.visible := false;\r\n  end;\r\nend;\r\n \r\n"), std::string::npos);

  BuildReportScript("", 255, true, false, true, "", script);  // the filler needs the report footer
  EXPECT_EQ(script.find("memFooterFiller"), std::string::npos);
  EXPECT_NE(script.find("color := 255\r\n"), std::string::npos);
}

TEST_F(BuilderTest, DaterangeTexts) {
  // 1 March 2021 is a Monday in week 9, and 31 March falls in week 13.
  const double from = EncodeDate(2021, 3, 1), till = EncodeDate(2021, 3, 31);
  // A till date on 31 December, a hundred years after the current year, counts as open and prints
  // as "ab …", also with a time part (+0.5).
  const double open = EncodeDate(DecodeDateTime(Today()).year + 100, 12, 31);
  struct Case {
    bool safe;
    int kind;
    bool noneIsEmpty;
    double from, till;
    const char* expected;
  } cases[] = {
      {false, 0, false, from, till, "01.03.2021 - 31.03.2021"},
      {false, 1, false, from, till, "März 2021"},
      {false, 2, false, from, EncodeDate(2022, 1, 1), "2021 - 2022"},
      {false, 3, false, from, 0, "ab Montag, 1. März 2021"},
      {false, 0, false, 0, till, "bis 31.03.2021"},
      {false, 0, false, from, open, "ab 01.03.2021"},
      {false, 0, false, from, open + 0.5, "ab 01.03.2021"},
      {false, 0, false, 0, 0, "keine Einschränkung"},
      {false, 0, true, 0, 0, ""},
      {true, 0, false, 0, 0, ""},
      {true, 0, false, from, till, "01032021-31032021"},
      {false, 4, false, from, from + 2, "KW 9 / 2021"},
      {false, 4, false, from, till, "KW 9 / 2021 - KW 13 / 2021"},
      // The from week is that of its Monday, each year the calendar year of its date.
      {false, 4, false, EncodeDate(2020, 12, 28), EncodeDate(2021, 1, 1), "KW 53 / 2020 - KW 53 / 2021"},
      {false, 4, false, EncodeDate(2021, 1, 1), EncodeDate(2021, 1, 1), "KW 53 / 2020 - KW 53 / 2021"},
      // A missing date is a date like any other here: day 0 lies in week 52 of 1899.
      {false, 4, false, from, 0, "KW 9 / 2021 - KW 52 / 1899"},
      {false, 4, false, from, open, "KW 9 / 2021 - KW 52 / 1899"},
      {true, 4, false, from, till, "KW9/2021-KW13/2021"},
      {true, 3, false, from, 0, "abMontag,1März2021"},
      {false, 0, false, from, from, "01.03.2021"},
  };
  // The text is preset to "unset" so that every case, the empty results included, proves the
  // function overwrites it.
  for (const Case& c : cases) {
    std::string text = "unset";
    BuildDaterangeText(c.safe, c.kind, c.noneIsEmpty, c.from, c.till, text);
    EXPECT_EQ(text, c.expected) << c.kind << " " << c.from << " " << c.till;
  }
  TOVReportSettings en;
  // With English formats, FormatSettings gives month/day order and slashes. Safe mode removes the
  // blanks but keeps the slashes.
  en.formats = FormatSettings::English();
  OVSetReportSettings(en);
  std::string text;
  BuildDaterangeText(true, 0, false, from, till, text);
  EXPECT_EQ(text, "3/1/2021-3/31/2021");  // only ". *?&" are removed
}

TEST_F(BuilderTest, SignaturePictures) {
  // Real encoded images from the test helpers, so the decoders see valid headers and sizes.
  const std::string png = reporttest::MakePng(80, 40);
  const std::string jpeg = reporttest::MakeJpeg(60, 30);
  struct Case {
    const char* name;
    std::string url;
    bool ok;
  } cases[] = {
      {"png data url", "data:image/png;base64," + reporttest::Base64(png), true},
      {"jpeg data url", "data:image/jpeg;base64," + reporttest::Base64(jpeg), true},
      {"no comma", reporttest::Base64(png), true},
      {"bad base64", "data:image/png;base64,@@@@", false},
      {"not a picture", "data:image/png;base64," + reporttest::Base64("GIF89a and more bytes"), false},
      {"truncated", "data:image/png;base64," + reporttest::Base64(png.substr(0, 60)), false},
      {"empty", "data:image/png;base64,", false},
      {"too large", "data:image/png;base64," + std::string(8 * 1024 * 1024, 'A'), false},
      {"too many pixels", "data:image/png;base64," + reporttest::Base64(reporttest::MakePng(5000, 1)), false},
  };
  // "no comma" shows that bare base64 without the data: prefix is accepted. The failures are
  // undecodable base64, bytes that are neither PNG nor JPEG, a cut PNG, an empty payload, an 8 MiB
  // payload, and a 5000×1 PNG over the pixel limit.
  for (const Case& c : cases) {
    auto report = ListReport({});
    Band* summary = AddReportSummaryBand(*GetReportPage(*report), 0.6);
    if (c.ok) {
      EXPECT_NO_THROW(OVCheckSignatureImage(c.url)) << c.name;
      // The picture's height is the 4 cm argument, and its pixel width is read from the decoded
      // image.
      Picture* p = AddSignatureImage(*summary, c.url, BandAlign::Width, 1, 0, 4, 8);
      EXPECT_NEAR(p->height, 4 * kUnitsPerCm, 1e-6);
      EXPECT_GT(p->pixelWidth, 0);
    } else {
      EXPECT_THROW(OVCheckSignatureImage(c.url), std::invalid_argument) << c.name;
      // AddSignatureImage checks the image before adding anything, so a throw leaves the summary
      // band without objects.
      EXPECT_THROW(AddSignatureImage(*summary, c.url, BandAlign::Width, 1, 0, 4, 8), std::invalid_argument) << c.name;
      EXPECT_TRUE(summary->objects.empty()) << c.name;
    }
  }
}

TEST_F(BuilderTest, MasterBandRefusesSqlWithoutRows) {
  auto report = ListReport({});
  // SQL text without a row set is refused with runtime_error instead of building a band with no
  // data.
  EXPECT_THROW(
      AddMasterDataBand(*report, *GetReportPage(*report), "sqlquery", "select 1", 7, 0.5, nullptr, "MasterData"),
      std::runtime_error);
  auto rows = std::make_shared<MemoryRowSet>();
  // With an empty SQL text, the rows are registered on the data page under the band's data set
  // name.
  Band* band = AddMasterDataBand(*report, *GetReportPage(*report), "sqlquery", "", 7, 0.5, rows, "MasterData");
  EXPECT_EQ(band->dataSetName, "sqlquery");
  EXPECT_EQ(report->dataPage->dataSets.at("sqlquery"), rows);
  // A second call with the same data set returns the existing band instead of adding another.
  EXPECT_EQ(AddMasterDataBand(*report, *GetReportPage(*report), "sqlquery", "", 7, 0.5, rows, "MasterData"), band);
}

}  // namespace
