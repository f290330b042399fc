#include <gtest/gtest.h>
#include <cctype>
#include <map>
#include <set>
#include <tuple>
#include <pango/pangocairo.h>

#include "platform/report/GlyphLine.h"
#include "platform/report/Layout.h"
#include "platform/report/Model.h"
#include "platform/report/PictureDecoder.h"
#include "platform/report/ReportRun.h"
#include "platform/report/Writers.h"
#include "tests/support/ReportReaders.h"

using namespace platform::report;
using reporttest::TempDir;

namespace {

// A small list report built straight on the model: title, column header, rows, summary, page footer.
std::unique_ptr<Report> MakeReport(size_t rows, bool endless) {
  auto report = std::make_unique<Report>();
  auto data = std::make_shared<MemoryRowSet>(std::vector<std::pair<std::string, FieldType>>{
      {"Name", FieldType::Text}, {"Minutes", FieldType::Integer}, {"Day", FieldType::Date}});
  for (size_t i = 0; i < rows; ++i)
    data->addRow({"Zeile " + std::to_string(i + 1) + " Größe", int64_t(i % 4 == 0 ? 0 : 30 * (i % 4)),
                  DateTime{EncodeDate(2021, 3, 1) + static_cast<double>(i)}});
  report->dataPage = std::make_unique<DataPage>();
  report->dataPage->dataSets["sqlquery"] = data;
  Page* page = report->addPage("Page1");
  page->font.name = "Arial";
  page->font.size = 9;
  if (endless) {
    page->endlessHeight = page->endlessWidth = true;
    page->marginLeftMm = page->marginRightMm = page->marginTopMm = page->marginBottomMm = 0;
  }
  auto memo = [&](Band* band, const std::string& text, double left, double width, DisplayFormat f = {}) {
    auto m = std::make_unique<Memo>();
    m->name = report->uniqueName("Memo");
    m->text = text;
    m->left = left * kUnitsPerCm;
    m->width = width * kUnitsPerCm;
    m->height = band->height;
    m->font = page->font;
    m->displayFormat = f;
    m->frame.sides = kFrameAll;
    m->frame.width = 0.5;
    m->frame.color = 0xE1E1E1;
    return band->add(std::move(m));
  };
  Band* title = page->addBand(BandKind::ReportTitle, "ovreport", 0, 1.2 * kUnitsPerCm);
  Memo* t = memo(title, "Liste <b>& Co</b>", 0, 10);
  t->allowExpressions = false;
  t->allowHtml = true;
  t->font.size = 14;
  t->bandAlign = BandAlign::Width;
  Band* header = page->addBand(BandKind::ColumnHeader, "ColumnHeader1", 0, 0.6 * kUnitsPerCm);
  memo(header, "Name", 0, 6)->allowExpressions = false;
  memo(header, "Stunden", 6, 3)->allowExpressions = false;
  memo(header, "Tag", 9, 3)->allowExpressions = false;
  Band* master = page->addBand(BandKind::MasterData, "MasterData", 0, 0.5 * kUnitsPerCm);
  master->dataSet = data;
  master->dataSetName = "sqlquery";
  memo(master, "[<sqlquery.\"name\">]", 0, 6);
  Memo* hours = memo(master, "[<sqlquery.\"minutes\">/60]", 6, 3, {DisplayFormat::Kind::Numeric, "%.2f"});
  hours->hideZeros = true;
  hours->hAlign = HAlign::Right;
  memo(master, "[<sqlquery.\"day\">]", 9, 3, {DisplayFormat::Kind::DateTime, "dd.mm.yyyy"});
  Band* summary = page->addBand(BandKind::ReportSummary, "ReportSummary1", 0, 0.6 * kUnitsPerCm);
  memo(summary, "Gesamt:", 0, 6)->font.style = kFontBold;
  memo(summary, "[SUM(<sqlquery.\"minutes\">,MasterData,1)/60]", 6, 3, {DisplayFormat::Kind::Numeric, "%.2f"});
  if (!endless) {
    Band* footer = page->addBand(BandKind::PageFooter, "footer", 0, 0.4 * kUnitsPerCm);
    Memo* f = memo(footer, "[Page#] / [TotalPages#]", 0, 4);
    f->bandAlign = BandAlign::Center;
    f->hAlign = HAlign::Center;
    f->frame.sides = 0;
  }
  return report;
}

TEST(MiniHtmlTest, OnlyTheEngineTagsSurvive) {
  struct Case {
    const char* in;
    const char* markup;
    const char* plain;
  } cases[] = {
      {"<b>fett</b>", "<b>fett</b>", "fett"},
      {"a < b & c > d", "a &lt; b &amp; c &gt; d", "a < b & c > d"},
      {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;", "<script>x</script>"},
      {"<font color=\"#ff0000\">rot</font>", "<span foreground=\"#ff0000\">rot</span>", "rot"},
      {"<font color=\"x\" size=\"99\">", "&lt;font color=&quot;x&quot; size=&quot;99&quot;&gt;",
       "<font color=\"x\" size=\"99\">"},
      {"</b>offen<i>", "offen<i></i>", "offen"},
      {"<span size='99999'>x</span>", "&lt;span size=&apos;99999&apos;&gt;x&lt;/span&gt;",
       "<span size='99999'>x</span>"},
      {"[<sqlquery.\"comment\">]", "[&lt;sqlquery.&quot;comment&quot;&gt;]", "[<sqlquery.\"comment\">]"},
      // Every line break is LF in markup, a CR alone too; plain texts keep theirs, which pango breaks alike.
      {"a\r\nb\nc\rd\r", "a\nb\nc\nd\n", "a\r\nb\nc\rd\r"},
      {"<b>a\r</b>\r\r\nb", "<b>a\n</b>\n\nb", "a\r\r\r\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MiniHtmlToMarkup(c.in), c.markup) << c.in;
    EXPECT_EQ(MiniHtmlToPlain(c.in), c.plain) << c.in;
  }
}

TEST(PictureTest, AcceptsOnlySoundPngAndJpeg) {
  const std::string png = reporttest::MakePng(40, 20);
  const std::string jpeg = reporttest::MakeJpeg(30, 10);
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"png", png, true},
      {"jpeg", jpeg, true},
      {"garbage", "not a picture at all", false},
      {"empty", "", false},
      {"gif", "GIF89a\x01\x00\x01\x00", false},
      {"truncated png", png.substr(0, png.size() / 2), false},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), false},
      {"png too wide", reporttest::MakePng(kMaxPicturePixels + 1, 2), false},
  };
  for (const Case& c : cases) {
    Picture p;
    if (c.ok) {
      EXPECT_NO_THROW(LoadPicture(p, c.bytes)) << c.name;
      EXPECT_GT(p.pixelWidth, 0) << c.name;
    } else {
      EXPECT_THROW(LoadPicture(p, c.bytes), std::invalid_argument) << c.name;
      EXPECT_TRUE(p.data.empty()) << c.name;
    }
  }
  Picture big;
  EXPECT_THROW(LoadPicture(big, std::string(kMaxPictureBytes + 1, 'x')), std::invalid_argument);
}

TEST(PdfWriterTest, PagesHeaderRowsTotalsAndPageNumbers) {
  TempDir dir;
  auto report = MakeReport(120, false);
  std::string path = (dir / "list.pdf").string();
  WritePdf(*report, path, "OVWeb-PDF-Report");
  EXPECT_EQ(reporttest::PdfInfoValue(path, "Title"), "OVWeb-PDF-Report");
  EXPECT_EQ(reporttest::PdfInfoValue(path, "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_EQ(reporttest::PdfPages(path), 3);
  std::string text = reporttest::PdfText(path);
  EXPECT_NE(text.find("Liste & Co"), std::string::npos);
  EXPECT_NE(text.find("Zeile 1 Größe"), std::string::npos);
  EXPECT_NE(text.find("Zeile 120 Größe"), std::string::npos);
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "1 / 3"));
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "3 / 3"));
  // 120 rows: 30 of each of 0, 30, 60 and 90 minutes = 90 hours
  EXPECT_NE(text.find("90,00"), std::string::npos);
  // column header on every page
  size_t headers = 0;
  for (size_t at = text.find("Stunden"); at != std::string::npos; at = text.find("Stunden", at + 1)) ++headers;
  EXPECT_EQ(headers, 3u);
  // rows in order
  EXPECT_LT(text.find("Zeile 9 Größe"), text.find("Zeile 10 Größe"));
  EXPECT_LT(text.find("Zeile 119 Größe"), text.find("Gesamt:"));
}

// The painting operators of a PDF's page contents, counted by an independent reader: "f" (fills), "S" (strokes).
std::map<std::string, int> PdfOperators(const std::string& path) {
  const std::string script =
      "import re,sys,zlib\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "ops={'f':0,'S':0}\n"
      "for s in re.findall(rb'stream\\r?\\n(.*?)\\r?\\nendstream',d,re.S):\n"
      "  try: t=zlib.decompress(s)\n"
      "  except Exception: continue\n"
      "  for op in ops: ops[op]+=len(re.findall(rb'(?<![\\w/])'+op.encode()+rb'(?![\\w-])',t))\n"
      "print(ops['f'],ops['S'])\n";
  const auto result =
      reporttest::Run("/usr/bin/python3 -c " + reporttest::Quote(script) + " " + reporttest::Quote(path));
  std::map<std::string, int> counts;
  std::sscanf(result.output.c_str(), "%d %d", &counts["f"], &counts["S"]);
  return counts;
}

// A row of filled, framed cells goes out as about one fill and one stroke, not one of each per cell; every cell's
// text is still there.
TEST(PdfWriterTest, FilledFramedRowsPaintOnce) {
  TempDir dir;
  constexpr size_t kRows = 40;  // one page
  auto report = MakeReport(kRows, true);
  for (const auto& band : report->pages.front()->bands)
    if (band->kind == BandKind::MasterData)
      for (const auto& object : band->objects) static_cast<Memo&>(*object).fill = 0xF4F4F4;
  const std::string path = (dir / "filled.pdf").string();
  WritePdf(*report, path, "Liste");
  ASSERT_EQ(reporttest::PdfPages(path), 1);
  auto ops = PdfOperators(path);
  // Drawn cell by cell there are three of each per row.
  EXPECT_GE(ops["f"], static_cast<int>(kRows));
  EXPECT_LE(ops["f"], static_cast<int>(kRows * 3 / 2));
  EXPECT_LE(ops["S"], static_cast<int>(kRows * 3 / 2));
  const std::string text = reporttest::PdfText(path);
  for (size_t i = 1; i <= kRows; ++i)
    EXPECT_NE(text.find("Zeile " + std::to_string(i) + " Größe"), std::string::npos) << i;
}

// Plain texts set from the glyph cache are exactly as wide as pango sets them, kerning included; what the cache
// cannot set the same way is left to pango.
TEST(TextMeasurerTest, GlyphLinesMatchPangoAndLeaveTheRestToIt) {
  TextMeasurer m;
  for (int style : {0, int(kFontBold), int(kFontItalic)}) {
    Font font;
    font.size = 9;
    font.style = style;
    for (const char* text :
         {"Zeile 1 Größe", "AVATAR Tee 1111 WAVE", "Wolf, »Yacht« – 12,50 € …", "T.V.A. Ödön", "  zwei  Leerzeichen"}) {
      GlyphLine* line = m.glyphLine(text, false, font);
      ASSERT_NE(line, nullptr) << text;
      const int width = line->width;
      PangoRectangle logical;
      pango_layout_get_extents(m.layout(text, false, font, 0, false, HAlign::Left), nullptr, &logical);
      EXPECT_EQ(width, logical.width) << text << " style " << style;
    }
  }
  Font font;
  font.size = 9;
  EXPECT_EQ(m.glyphLine("<b>fett</b>", true, font), nullptr);
  for (const char* text : {"a\tb", "a\nb", "Привет", "endet mit Leerzeichen ", "Silben\u00ADtrennung", "", "\xff\xfe"})
    EXPECT_EQ(m.glyphLine(text, false, font), nullptr) << text;
  font.style = kFontUnderline;
  EXPECT_EQ(m.glyphLine("unterstrichen", false, font), nullptr);
}

// The lines of a pango layout as pango broke them, with their places.
std::vector<LineBox> PangoLines(PangoLayout* layout) {
  std::vector<LineBox> lines;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    lines.push_back({{line->start_index, line->length, logical.width, pango_layout_iter_get_baseline(it)},
                     logical.y,
                     logical.height});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return lines;
}

// Plain texts wrapped in a cell break where pango breaks them, each line as wide and on the same baseline, the
// whole as high; at widths that end exactly on a word as well as between, in every style, and where pango itself
// must break (hyphens, runs of spaces, words wider than the cell).
TEST(TextMeasurerTest, WrappedPlainTextsBreakAsPangoBreaksThem) {
  TextMeasurer m;
  const std::vector<std::string> texts = {"Tätigkeit Nummer 12345 mit Überprüfung der Angaben",
                                          "AVATAR Tee 1111 WAVE Yacht",
                                          "T.V.A. Ödön, 12:30 Uhr",
                                          "a b c d e f g h i j k l m n o p q r s t",
                                          "Bindestrich-Wort und/oder Schrägstrich",
                                          "zwei  Leerzeichen hier",
                                          "Donaudampfschifffahrtsgesellschaftskapitän fährt",
                                          "Wolf, »Yacht« – 12,50 €"};
  int compared = 0;
  for (int style : {0, int(kFontBold), int(kFontItalic)}) {
    Font font;
    font.size = 9;
    font.style = style;
    for (const std::string& text : texts) {
      std::vector<double> widths;
      for (double w = 20; w < 400; w += 3.7) widths.push_back(w);
      // Widths that end exactly where a word ends, and a hair either side.
      for (size_t space = text.find(' '); space != std::string::npos; space = text.find(' ', space + 1)) {
        const GlyphLine* prefix = m.glyphLine(text.substr(0, space), false, font);
        if (!prefix) continue;
        for (int d : {-1, 0, 1}) widths.push_back(static_cast<double>(prefix->width + d) / PANGO_SCALE);
      }
      for (double width : widths) {
        std::vector<TextLine> ours;
        const double height = m.textHeight(text, false, font, width, true, &ours);
        PangoLayout* layout = m.layout(text, false, font, width, true, HAlign::Left);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        ASSERT_EQ(height, logical.height) << text << " at " << width << " style " << style;
        if (ours.empty()) continue;  // on one line
        std::vector<TextLine> theirs;
        for (const LineBox& box : PangoLines(layout)) theirs.push_back(box.line);
        ASSERT_EQ(ours.size(), theirs.size()) << text << " at " << width << " style " << style;
        for (size_t i = 0; i < ours.size(); ++i) {
          EXPECT_EQ(ours[i].start, theirs[i].start) << text << " at " << width << " line " << i;
          EXPECT_EQ(ours[i].length, theirs[i].length) << text << " at " << width << " line " << i;
          EXPECT_EQ(ours[i].width, theirs[i].width) << text << " at " << width << " line " << i;
          EXPECT_EQ(ours[i].baseline, theirs[i].baseline) << text << " at " << width << " line " << i;
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100);
}

// A long plain text is laid out a piece at a time: it breaks into the very lines that pango gives the whole text
// (line breaks, a word wider than the cell broken with hyphens, runs of blanks, hyphens and slashes, umlauts),
// at widths from a word to a few sentences per line.
TEST(TextMeasurerTest, LongTextsBreakAsPangoBreaksTheWholeText) {
  TextMeasurer m;
  Font font;
  font.size = 9;
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) {
    text += "Besprechung Punkt für Punkt " + std::to_string(i) + ". ";
    if (i % 17 == 0) text += "Bindestrich-Wort und/oder  zwei Leerzeichen\n";
    if (i % 29 == 0) text += "Zeile\r\nneu ";
    if (i % 97 == 0) text += std::string(300, 'x') + " ";
  }
  for (double width : {60.0, 151.3, 400.0}) {
    SCOPED_TRACE(width);
    const WrappedText ours = m.wrap(text, false, font, width, true, 3);
    PangoLayout* layout = m.layout(text, false, font, width, true, HAlign::Left, 3);
    const std::vector<LineBox> theirs = PangoLines(layout);
    ASSERT_EQ(ours.lines.size(), theirs.size());
    for (size_t i = 0; i < theirs.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_EQ(ours.lines[i].line.start, theirs[i].line.start);
      ASSERT_EQ(ours.lines[i].line.length, theirs[i].line.length);
      EXPECT_EQ(ours.lines[i].line.width, theirs[i].line.width);
      EXPECT_EQ(ours.lines[i].line.baseline, theirs[i].line.baseline);
      EXPECT_EQ(ours.lines[i].top, theirs[i].top);
      EXPECT_EQ(ours.lines[i].height, theirs[i].height);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    EXPECT_EQ(ours.height, logical.height);
  }
}

// A text of a million characters, wider as one line than pango's units reach, wraps whole: as many lines as a
// hundredth of it takes, a hundred times; every byte on one line and in order; no line wider than the cell.
TEST(TextMeasurerTest, AMillionCharacterTextWrapsWhole) {
  TextMeasurer m;
  Font font;
  font.size = 9;
  std::string hundredth, whole;
  for (int i = 0; i < 345; ++i) hundredth += "Besprechung Punkt für Punkt. ";
  for (int i = 0; i < 100; ++i) whole += hundredth;
  const double width = 200, overhang = 3;
  // Heights are whole units: the hundredth's is rounded up once, the whole's a hundred times less.
  const double small = m.textHeight(hundredth, false, font, width, true, nullptr, overhang);
  EXPECT_NEAR(m.textHeight(whole, false, font, width, true, nullptr, overhang) / small, 100, 0.1);
  const size_t lines = m.wrap(hundredth, false, font, width, true, overhang).lines.size();
  const WrappedText& wrapped = m.wrap(whole, false, font, width, true, overhang);
  EXPECT_EQ(wrapped.lines.size(), 100 * lines);
  int end = 0, bottom = 0;
  for (const LineBox& box : wrapped.lines) {
    ASSERT_EQ(box.line.start, end);
    ASSERT_EQ(box.top, bottom);
    ASSERT_LE(box.line.width, (width + overhang) * PANGO_SCALE);
    end = box.line.start + box.line.length;
    bottom = box.top + box.height;
  }
  EXPECT_EQ(end, static_cast<int>(whole.size()));
  EXPECT_EQ(bottom, wrapped.height);
}

// A long list as users print it: a left-aligned name, right-aligned hours centred in a row made taller by a
// comment that wraps over two lines, a centred date. Markup cells go through the general text layout, plain ones
// are set from the measurer's glyph cache; both must put every word in the same place.
// With `comment`, each row's comment is that text followed by "Ende" and the row's number.
std::unique_ptr<Report> LongList(size_t rows, bool markup, const std::string& comment = {}) {
  auto report = std::make_unique<Report>();
  auto data =
      std::make_shared<MemoryRowSet>(std::vector<std::pair<std::string, FieldType>>{{"Name", FieldType::Text},
                                                                                    {"Minutes", FieldType::Integer},
                                                                                    {"Day", FieldType::Date},
                                                                                    {"Comment", FieldType::Text}});
  for (size_t i = 0; i < rows; ++i)
    data->addRow({"Zeile " + std::to_string(i + 1) + " Größe", int64_t(15 * (i % 9)),
                  DateTime{EncodeDate(2021, 3, 1) + static_cast<double>(i)},
                  comment.empty() ? "Tätigkeit Nummer " + std::to_string(i + 1) + " mit Überprüfung der Angaben"
                                  : comment + "Ende" + std::to_string(i + 1)});
  report->dataPage = std::make_unique<DataPage>();
  report->dataPage->dataSets["sqlquery"] = data;
  Page* page = report->addPage("Page1");
  page->font.size = 9;
  Band* master = page->addBand(BandKind::MasterData, "MasterData", 0, 0.5 * kUnitsPerCm);
  master->dataSet = data;
  master->dataSetName = "sqlquery";
  master->stretch = true;
  auto memo = [&](const std::string& text, double left, double width, HAlign align, DisplayFormat f = {}) {
    auto m = std::make_unique<Memo>();
    m->name = report->uniqueName("Memo");
    m->text = text;
    m->left = left * kUnitsPerCm;
    m->width = width * kUnitsPerCm;
    m->height = master->height;
    m->font = page->font;
    m->displayFormat = f;
    m->hAlign = align;
    m->allowHtml = markup;
    m->frame.sides = kFrameAll;
    m->frame.width = 0.5;
    m->frame.color = 0xE1E1E1;
    return master->add(std::move(m));
  };
  memo("[<sqlquery.\"name\">]", 0, 4, HAlign::Left);
  memo("[<sqlquery.\"minutes\">/60]", 4, 2.5, HAlign::Right, {DisplayFormat::Kind::Numeric, "%.2f"})->vAlign =
      VAlign::Center;
  memo("[<sqlquery.\"day\">]", 6.5, 3, HAlign::Center, {DisplayFormat::Kind::DateTime, "dd.mm.yyyy"});
  memo("[<sqlquery.\"comment\">]", 9.5, 4.5, HAlign::Left)->stretch = StretchMode::Actual;
  return report;
}

TEST(PdfWriterTest, LongListComesBackCompleteAndInPlace) {
  TempDir dir;
  constexpr size_t kRows = 400;
  std::vector<reporttest::PdfWord> words[2];
  for (bool markup : {false, true}) {
    const std::string path = (dir / (markup ? "markup.pdf" : "plain.pdf")).string();
    WritePdf(*LongList(kRows, markup), path, "Liste");
    words[markup] = reporttest::PdfWords(path);
  }
  const auto& plain = words[0];
  ASSERT_EQ(plain.size(), words[1].size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto& a = plain[i];
    const auto& b = words[1][i];
    ASSERT_EQ(a.text, b.text) << "word " << i;
    EXPECT_EQ(a.page, b.page) << a.text;
    // Within what the PDF's text operators resolve (a thousandth of the font size), far below a printer's dot.
    EXPECT_NEAR(a.xMin, b.xMin, 0.05) << a.text << " on page " << a.page;
    EXPECT_NEAR(a.xMax, b.xMax, 0.05) << a.text << " on page " << a.page;
    EXPECT_NEAR(a.yMin, b.yMin, 0.05) << a.text << " on page " << a.page;
  }

  // Every row once, in order, each column in its place: names start at one edge, hours end at one edge, dates
  // share one centre, the comment's two lines stay inside its column below the row's top.
  std::vector<int> names, comments;
  std::vector<double> nameLeft, hoursRight, dateCentre;
  double lastTop = 0;
  int lastPage = 0;
  for (size_t i = 0; i + 1 < plain.size(); ++i) {
    const auto& w = plain[i];
    if (w.text == "Zeile") {
      names.push_back(std::atoi(plain[i + 1].text.c_str()));
      nameLeft.push_back(w.xMin);
      if (w.page == lastPage) {
        EXPECT_GT(w.yMin, lastTop) << "row " << names.back();
      }
      lastPage = w.page;
      lastTop = w.yMin;
    } else if (w.text == "Nummer") {
      comments.push_back(std::atoi(plain[i + 1].text.c_str()));
    } else if (w.text.find(',') != std::string::npos) {
      hoursRight.push_back(w.xMax);
    } else if (w.text.size() == 10 && w.text[2] == '.' && w.text[5] == '.') {
      dateCentre.push_back((w.xMin + w.xMax) / 2);
    } else if (w.text == "Angaben") {
      const double points = 72.0 / 96.0 * kUnitsPerCm;
      EXPECT_LT(w.xMax, plain.front().xMin + 14 * points);
    }
  }
  ASSERT_EQ(names.size(), kRows);
  ASSERT_EQ(comments.size(), kRows);
  for (size_t i = 0; i < kRows; ++i) {
    EXPECT_EQ(names[i], static_cast<int>(i + 1));
    EXPECT_EQ(comments[i], static_cast<int>(i + 1));
  }
  ASSERT_EQ(hoursRight.size(), kRows);
  ASSERT_EQ(dateCentre.size(), kRows);
  for (size_t i = 1; i < kRows; ++i) {
    EXPECT_NEAR(nameLeft[i], nameLeft[0], 0.01);
    EXPECT_NEAR(hoursRight[i], hoursRight[0], 0.6);  // digits are of one width; the comma is narrower
    EXPECT_NEAR(dateCentre[i], dateCentre[0], 0.6);
  }
  // Two lines per comment: "Angaben" one line below "Tätigkeit".
  size_t first = 0;
  while (plain[first].text != "Tätigkeit") ++first;
  size_t second = first;
  while (plain[second].text != "Angaben") ++second;
  EXPECT_GT(plain[second].yMin, plain[first].yMax - 0.5);
}

// Texts with blank lines print inside their rows, plain and marked up: a row is as tall as its text is drawn, so
// that the text's last line ends above the next row, whatever breaks the lines (CR LF, LF, CR) and wherever the
// blank lines stand, with a line set in the fallback font among them.
TEST(PdfWriterTest, TextsWithBlankLinesPrintInsideTheirRows) {
  TempDir dir;
  constexpr size_t kRows = 12;
  const std::vector<std::string> comments = {"Absatz 1\r\n\r\nAbsatz 2\r\n\r\nAbsatz 3\r\n\r\n", "\n\n\n",
                                             "Absatz 1\r\rAbsatz 2\r\r", "Absatz 1\n\n\u2602 Absatz 2\n\n"};
  for (const std::string& comment : comments)
    for (bool markup : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(comment) + (markup ? " marked up" : ""));
      const std::string path = (dir / "blank.pdf").string();
      WritePdf(*LongList(kRows, markup, comment), path, "Liste");
      std::map<std::pair<int, int>, const reporttest::PdfWord*> rowStarts, ends;  // by page and row
      const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(path);
      for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].text == "Zeile" && i + 1 < words.size())
          rowStarts[{words[i].page, std::atoi(words[i + 1].text.c_str())}] = &words[i];
        if (const size_t end = words[i].text.find("Ende"); end != std::string::npos)
          ends[{words[i].page, std::atoi(words[i].text.c_str() + end + 4)}] = &words[i];
      }
      EXPECT_EQ(rowStarts.size(), kRows);
      EXPECT_EQ(ends.size(), kRows) << "a text's end is missing";
      for (const auto& [row, end] : ends) {
        const auto start = rowStarts.find(row);
        ASSERT_NE(start, rowStarts.end()) << "row " << row.second << " ends on another page";
        EXPECT_GE(end->yMin, start->second->yMin) << "row " << row.second;
        const auto next = rowStarts.find({row.first, row.second + 1});
        if (next != rowStarts.end()) {
          EXPECT_LE(end->yMax, next->second->yMin) << "row " << row.second << " runs into the next";
        }
      }
    }
}

// Scripts that the Latin fonts lack print in the fonts that cover them, never as boxes of hex digits: Korean, Chinese
// and Japanese in a CJK font, emoji in a monochrome emoji font, plain and marked up. The fonts come with the
// service's Debian packages (fonts-noto-cjk, fonts-symbola).
TEST(PdfWriterTest, OtherScriptsAndEmojiPrintInFallbackFonts) {
  const auto installed = [](const std::string& pattern) {
    return !reporttest::Run("fc-list " + reporttest::Quote(pattern) + " family").output.empty();
  };
  if (!installed(":lang=ko") || !installed(":lang=zh-cn") || !installed(":lang=ja") || !installed(":charset=1f600"))
    GTEST_SKIP() << "fonts for Korean, Chinese, Japanese and emoji are not installed (scripts/install-deps.sh "
                    "installs fonts-noto-cjk and fonts-symbola)";
  TempDir dir;
  const std::vector<std::string> texts = {"한국어", "中文字", "日本語", "ひらがな", "\U0001F600"};
  std::string comment;
  for (const std::string& text : texts) comment += text + " ";
  for (bool markup : {false, true}) {
    SCOPED_TRACE(markup ? "marked up" : "plain");
    const std::string path = (dir / "scripts.pdf").string();
    WritePdf(*LongList(2, markup, comment), path, "Liste");
    std::set<std::string> words;
    for (const auto& w : reporttest::PdfWords(path)) words.insert(w.text);
    for (const std::string& text : texts) EXPECT_EQ(words.count(text), 1u) << text;
    const std::string fonts = reporttest::Run("pdffonts " + reporttest::Quote(path)).output;
    EXPECT_NE(fonts.find("CJK"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Symbola"), std::string::npos) << fonts;
  }
}

// Rows with a comment of a million characters, wider as one line than pango's units reach: the rows are printed
// (a row taller than a page is cut at its bottom, as every band that may not split), never a page left blank.
TEST(PdfWriterTest, RowsWithAMillionCharacterCommentArePrinted) {
  TempDir dir;
  constexpr size_t kRows = 2;
  std::string comment;
  while (comment.size() < 1000000) comment += "Wort" + std::to_string(comment.size() % 9973) + " ";
  const std::string path = (dir / "long.pdf").string();
  WritePdf(*LongList(kRows, false, comment), path, "Liste");
  const std::string text = reporttest::PdfText(path);
  EXPECT_EQ(reporttest::PdfPages(path), static_cast<int>(kRows));
  for (size_t i = 0; i < kRows; ++i) EXPECT_NE(text.find("Zeile " + std::to_string(i + 1)), std::string::npos) << i;
  EXPECT_NE(text.find("Wort0 "), std::string::npos);
}

// A row taller than a page in a band that may split: it starts where it is, and each of its long texts (lines and
// paragraphs) continues on the following pages in its own column, below the column header and above the page footer,
// its words all there and in order; the row's short cell prints once, on its first page; the next row follows the row's end.
TEST(PdfWriterTest, ARowTallerThanAPageContinuesInItsColumnsAboveTheFooter) {
  TempDir dir;
  auto words = [](char letter, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
      text += std::string(1, letter) + std::to_string(i) + (i % 21 == 0 ? ".\r\n\r\n" : i % 7 ? " " : ".\n");
    return text;
  };
  constexpr int kA = 1800, kB = 700;  // three pages and more, one and a half
  auto data = std::make_shared<MemoryRowSet>(std::vector<std::pair<std::string, FieldType>>{
      {"Name", FieldType::Text}, {"A", FieldType::Text}, {"B", FieldType::Text}});
  data->addRow({"Zeile1", "kurz", "kurz"});
  data->addRow({"Zeile2", words('a', kA), words('b', kB)});
  data->addRow({"Zeile3", "kurz", "kurz"});
  Report report;
  report.dataPage = std::make_unique<DataPage>();
  report.dataPage->dataSets["sqlquery"] = data;
  Page* page = report.addPage("Page1");
  page->font.size = 9;
  auto memo = [&](Band* band, const std::string& text, double leftCm, double widthCm) {
    auto m = std::make_unique<Memo>();
    m->name = report.uniqueName("Memo");
    m->text = text;
    m->left = leftCm * kUnitsPerCm;
    m->width = widthCm * kUnitsPerCm;
    m->height = band->height;
    m->font = page->font;
    m->frame.sides = kFrameAll;
    return band->add(std::move(m));
  };
  Band* header = page->addBand(BandKind::ColumnHeader, "Header", 0, 0.6 * kUnitsPerCm);
  memo(header, "Kopf", 0, 3);
  Band* master = page->addBand(BandKind::MasterData, "MasterData", 0, 0.5 * kUnitsPerCm);
  master->dataSet = data;
  master->dataSetName = "sqlquery";
  master->stretch = true;
  master->allowSplit = true;
  for (const auto& [field, left, width] : {std::tuple{"name", 0.0, 3.0}, {"a", 3.0, 6.0}, {"b", 9.0, 6.0}})
    memo(master, std::string("[<sqlquery.\"") + field + "\">]", left, width)->stretch = StretchMode::Max;
  Band* footer = page->addBand(BandKind::PageFooter, "footer", 0, 0.4 * kUnitsPerCm);
  memo(footer, "Seite [Page#] / [TotalPages#]", 0, 4)->frame.sides = 0;
  const std::string path = (dir / "split.pdf").string();
  WritePdf(report, path, "Liste");

  const int pages = reporttest::PdfPages(path);
  EXPECT_GE(pages, 4);
  constexpr double kPoints = 72 / 2.54;  // per cm
  const double margin = 1 * kPoints;
  const double footerTop = 29.7 * kPoints - margin - 0.4 * kPoints;
  std::map<char, int> next = {{'a', 1}, {'b', 1}};
  std::map<std::string, int> rowPage;
  std::vector<int> heads(static_cast<size_t>(pages) + 1), feet(static_cast<size_t>(pages) + 1);
  int lastA = 0;
  double lastAy = 0;
  for (const auto& w : reporttest::PdfWords(path)) {
    SCOPED_TRACE(w.text + " on page " + std::to_string(w.page));
    // The footer's words, "Seite", the numbers and "/", in the footer; nothing else there or below it.
    if (w.yMax > footerTop + 0.5) {
      EXPECT_TRUE(w.text == "Seite" || w.text == "/" || w.text.find_first_not_of("0123456789") == std::string::npos);
      EXPECT_LE(w.yMax, w.pageHeight - margin + 0.5);
      if (w.text == "Seite") ++feet[static_cast<size_t>(w.page)];
      continue;
    }
    if (w.text == "Kopf") ++heads[static_cast<size_t>(w.page)];
    if (w.text.rfind("Zeile", 0) == 0) {
      rowPage[w.text] = w.page;
      if (w.text == "Zeile3") {
        EXPECT_TRUE(w.page > lastA || (w.page == lastA && w.yMin > lastAy));
      }
    }
    const char letter = w.text[0];
    if ((letter != 'a' && letter != 'b') || w.text.size() < 2 || !std::isdigit(static_cast<unsigned char>(w.text[1])))
      continue;
    EXPECT_EQ(std::atoi(w.text.c_str() + 1), next[letter]);
    next[letter] = std::atoi(w.text.c_str() + 1) + 1;
    const double left = margin + (letter == 'a' ? 3 : 9) * kPoints;
    EXPECT_GE(w.xMin, left);
    EXPECT_LE(w.xMax, left + 6 * kPoints);
    if (letter == 'a') {
      lastA = w.page;
      lastAy = w.yMax;
    }
  }
  EXPECT_EQ(next['a'], kA + 1);
  EXPECT_EQ(next['b'], kB + 1);
  EXPECT_EQ(rowPage["Zeile1"], 1);
  EXPECT_EQ(rowPage["Zeile2"], 1);  // the tall row starts on the page it reached
  for (int p = 1; p <= pages; ++p) {
    EXPECT_EQ(heads[static_cast<size_t>(p)], 1) << "page " << p;
    EXPECT_EQ(feet[static_cast<size_t>(p)], 1) << "page " << p;
  }
  EXPECT_NE(reporttest::PdfText(path).find("Seite " + std::to_string(pages) + " / " + std::to_string(pages)),
            std::string::npos);
}

TEST(CsvWriterTest, ExactBytes) {
  TempDir dir;
  auto report = MakeReport(2, true);
  auto* rows =
      const_cast<MemoryRowSet*>(static_cast<const MemoryRowSet*>(report->dataPage->dataSets["sqlquery"].get()));
  rows->addRow({"Zitat \"x\";\nzweite Zeile", int64_t(90), Value()});
  std::string path = (dir / "list.csv").string();
  WriteCsv(*report, path);
  const std::string expected =
      "\xEF\xBB\xBF"
      "\"Liste & Co\";\"\";\"\"\r\n"
      "\"Name\";\"Stunden\";\"Tag\"\r\n"
      "\"Zeile 1 Größe\";\"\";\"01.03.2021\"\r\n"
      "\"Zeile 2 Größe\";\"0,50\";\"02.03.2021\"\r\n"
      "\"Zitat \"\"x\"\";\nzweite Zeile\";\"1,50\";\"\"\r\n"
      "\"Gesamt:\";\"2,00\";\"\"\r\n";
  EXPECT_EQ(reporttest::ReadFile(path), expected);
}

// Month and day names in a spreadsheet cell are those of the report's settings (German), not of the program that
// opens the file: the formats of XLSX and XLS name the locale, the ODS data style its language.
TEST(SpreadsheetWriterTest, DateFormatsWithMonthOrDayNamesNameTheirLanguage) {
  TempDir dir;
  auto report = MakeReport(2, true);
  for (auto& band : report->pages.front()->bands)
    for (auto& object : band->objects)
      if (auto* memo = dynamic_cast<Memo*>(object.get()); memo && memo->displayFormat.format == "dd.mm.yyyy")
        memo->displayFormat.format = "dddd, d. mmmm yyyy";
  const std::string xlsx = (dir / "names.xlsx").string(), ods = (dir / "names.ods").string(),
                    xls = (dir / "names.xls").string();
  WriteXlsx(*report, xlsx, "t");
  WriteOds(*report, ods, "t");
  WriteXls(*report, xls, "t");
  const std::string script =
      "import sys, zipfile, openpyxl, xlrd\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "print('xlsx', sorted({c.number_format for r in ws.iter_rows() for c in r if 'yy' in c.number_format}))\n"
      "z = zipfile.ZipFile(sys.argv[2])\n"
      "xml = z.read('content.xml').decode() + z.read('styles.xml').decode()\n"
      "print('ods', xml.count('number:language=\"de\" number:country=\"DE\"'))\n"
      "b = xlrd.open_workbook(sys.argv[3], formatting_info=True)\n"
      "print('xls', sorted({f.format_str for f in b.format_map.values() if f.format_str and 'mmmm' in "
      "f.format_str}))\n";
  const auto result =
      reporttest::Run("/usr/bin/python3 -c " + reporttest::Quote(script) + " " + reporttest::Quote(xlsx) + " " +
                      reporttest::Quote(ods) + " " + reporttest::Quote(xls));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("xlsx ['[$-407]dddd, d. mmmm yyyy']"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("ods 1"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("xls ['[$-407]dddd, d. mmmm yyyy']"), std::string::npos) << result.output;
  // A format of digits alone names no language.
  auto plain = MakeReport(2, true);
  const std::string plainXlsx = (dir / "digits.xlsx").string();
  WriteXlsx(*plain, plainXlsx, "t");
  const auto digits = reporttest::Run(
      "/usr/bin/python3 -c " +
      reporttest::Quote(
          "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
          "print(sorted({c.number_format for r in ws.iter_rows() for c in r if 'yy' in c.number_format}))\n") +
      " " + reporttest::Quote(plainXlsx));
  EXPECT_NE(digits.output.find("['dd.mm.yyyy']"), std::string::npos) << digits.output;
}

// Numbers need 17 significant digits to come back as the same double: times of day read back to the second
// (09:15 is not 09:14:59.999999), and fractions to the last bit.
TEST(XlsxWriterTest, NumbersAndTimesReadBackExactly) {
  TempDir dir;
  auto report = std::make_unique<Report>();
  auto data = std::make_shared<MemoryRowSet>(
      std::vector<std::pair<std::string, FieldType>>{{"Beginn", FieldType::DateTime}, {"Wert", FieldType::Float}});
  const double day = EncodeDate(2026, 12, 1);
  const std::vector<std::pair<double, double>> rows = {{day + (9 * 60 + 15) / 1440.0, 1.0 / 3},
                                                       {day + (17 * 60 + 59) / 1440.0, 0.1},
                                                       {day, 16640.333333333332},
                                                       {day + 0.5, 123456789.0}};
  for (const auto& [when, value] : rows) data->addRow({DateTime{when}, value});
  report->dataPage = std::make_unique<DataPage>();
  report->dataPage->dataSets["sqlquery"] = data;
  Page* page = report->addPage("Page1");
  page->endlessHeight = page->endlessWidth = true;
  Band* master = page->addBand(BandKind::MasterData, "MasterData", 0, 0.5 * kUnitsPerCm);
  master->dataSet = data;
  master->dataSetName = "sqlquery";
  auto memo = [&](const std::string& text, double left, DisplayFormat format) {
    auto m = std::make_unique<Memo>();
    m->name = report->uniqueName("Memo");
    m->text = text;
    m->left = left * kUnitsPerCm;
    m->width = 3 * kUnitsPerCm;
    m->height = master->height;
    m->displayFormat = std::move(format);
    master->add(std::move(m));
  };
  memo("[<sqlquery.\"beginn\">]", 0, {DisplayFormat::Kind::DateTime, "dd.mm.yyyy hh:nn"});
  memo("[<sqlquery.\"wert\">]", 3, {DisplayFormat::Kind::Numeric, "%.2f"});
  const std::string path = (dir / "exact.xlsx").string();
  WriteXlsx(*report, path, "t");

  const std::string script =
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "for r in ws.iter_rows():\n"
      "  print(' '.join(c.value.isoformat() if hasattr(c.value, 'isoformat') else repr(c.value) for c in r))\n"
      "import re, zipfile\n"
      "xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()\n"
      "print(float(re.search(r'<c r=\"A1\"[^>]*><v>([^<]*)</v>', xml).group(1)) == 46357 + 555 / 1440)\n";
  const auto result =
      reporttest::Run("/usr/bin/python3 -c " + reporttest::Quote(script) + " " + reporttest::Quote(path));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output,
            "2026-12-01T09:15:00 0.3333333333333333\n"
            "2026-12-01T17:59:00 0.1\n"
            "2026-12-01T00:00:00 16640.333333333332\n"
            "2026-12-01T12:00:00 123456789\n"
            "True\n");  // 09:15 as the very double, not one that readers round to it
}

TEST(XlsWriterTest, RefusesMoreRowsThanASheetHolds) {
  TempDir dir;
  auto report = MakeReport(65536, true);  // plus title, header and summary
  std::string path = (dir / "big.xls").string();
  try {
    WriteXls(*report, path, "OVWeb-XLS-Report");
    FAIL() << "no error";
  } catch (const ReportLimitError& e) {
    // The limit and the formats that hold more.
    for (const char* named : {"65539", "65536", "XLSX", "ODS", "CSV"})
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(XlsWriterTest, LongStringsSpanContinueRecords) {
  TempDir dir;
  auto report = MakeReport(0, true);
  auto* rows =
      const_cast<MemoryRowSet*>(static_cast<const MemoryRowSet*>(report->dataPage->dataSets["sqlquery"].get()));
  for (int i = 0; i < 3000; ++i)
    rows->addRow({"Eintrag " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 50) * 7, 'x') + " äöü€",
                  int64_t(i), DateTime{EncodeDate(2021, 1, 1) + i % 300}});
  rows->addRow({std::string(20000, 'L') + "Ende", int64_t(1), Value()});
  std::string path = (dir / "long.xls").string();
  WriteXls(*report, path, "OVWeb-XLS-Report");
  nlohmann::json back = reporttest::ReadBack("xls", path);
  ASSERT_EQ(back["rows"].size(), 3000u + 4);
  EXPECT_EQ(back["rows"][2][0][1], "Eintrag 0  äöü€");
  EXPECT_EQ(back["rows"][3001][0][1], "Eintrag 2999 " + std::string(49 * 7, 'x') + " äöü€");
  EXPECT_EQ(back["rows"][3001][1][1], 2999.0 / 60);
  EXPECT_EQ(back["rows"][3001][2][0], "d");
  EXPECT_EQ(back["rows"][3002][0][1], std::string(20000, 'L') + "Ende");
  EXPECT_TRUE(back["title_in_summary"].get<bool>());
  Memo m;
  EXPECT_EQ(back["sheets"], 1);
}

TEST(XlsWriterTest, RefusesOverlongCells) {
  TempDir dir;
  auto report = MakeReport(0, true);
  auto* rows =
      const_cast<MemoryRowSet*>(static_cast<const MemoryRowSet*>(report->dataPage->dataSets["sqlquery"].get()));
  rows->addRow({std::string(40000, 'x'), int64_t(1), Value()});
  EXPECT_THROW(WriteXls(*report, (dir / "x.xls").string(), "t"), ReportWriteError);
}

}  // namespace
