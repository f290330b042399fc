#include <gtest/gtest.h>

#include <set>

#include "platform/report/ReportRun.h"
#include "platform/report/RichText.h"
#include "platform/report/Writers.h"
#include "tests/support/ReportReaders.h"

using namespace platform::report;

namespace {

using Paragraphs = std::vector<std::string>;

}  // namespace

TEST(RichText, RtfSubsetBecomesMiniHtmlParagraphs) {
  struct Row {
    const char* what;
    std::string rtf;
    Paragraphs expected;
  } rows[] = {
      {"paragraphs and styles",
       R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Erste {\b fett} und {\i kursiv}\par {\ul unter}\ulnone  Ende\par})",
       {"<font size=\"10\">Erste </font><font size=\"10\"><b>fett</b></font><font size=\"10\"> und </font>"
        "<font size=\"10\"><i>kursiv</i></font>",
        "<font size=\"10\"><u>unter</u></font><font size=\"10\"> Ende</font>"}},
      {"colour table",
       R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}Normal {\cf1 rot}{\cf2\b blau}\par})",
       {"Normal <font color=\"#FF0000\">rot</font><font color=\"#0000FF\"><b>blau</b></font>"}},
      {"escapes, Windows-1252 and Unicode",
       R"({\rtf1 Gr\'f6\'dfe \'80 \u8211? \{x\} a\~b\par})",
       {"Größe € – {x} a\xC2\xA0"
        "b"}},
      {"lines, tabs, table rows",
       R"({\rtf1 A\tab B\line C\par\trowd 1\cell 2\cell\row Z\par})",
       {"A\tB\nC", "1\t2\t", "Z"}},
      {"hidden destinations", R"({\rtf1{\*\generator Writer;}{\info{\title T}}sichtbar\par})", {"sichtbar"}},
      {"markup in the text stays text",
       R"({\rtf1 <script>&amp; {\b <b>fett?</b>}\par})",
       {"&lt;script&gt;&amp;amp; <b>&lt;b&gt;fett?&lt;/b&gt;</b>"}},
  };
  for (const auto& row : rows) EXPECT_EQ(RichTextParagraphs(row.rtf), row.expected) << row.what;
}

TEST(RichText, PlainTextLinesAreParagraphs) {
  EXPECT_EQ(RichTextParagraphs("Zeile 1\r\nZeile <2> & <b>3</b>\n\n"),
            (Paragraphs{"Zeile 1", "Zeile &lt;2&gt; &amp; &lt;b&gt;3&lt;/b&gt;"}));
  // A document's own text never becomes markup when printed, nor one of the engine's tags: it prints as written.
  EXPECT_EQ(MiniHtmlToMarkup(RichTextParagraphs(R"({\rtf1 <script>&amp;\par})").front()), "&lt;script&gt;&amp;amp;");
  for (const char* text : {"<b>nicht fett</b>", "<font color=\"#FF0000\">x</font> &lt; &amp;"}) {
    EXPECT_EQ(MiniHtmlToMarkup(RichTextParagraphs(text).front()), EscapeMarkup(text)) << text;
    EXPECT_EQ(MiniHtmlToPlain(RichTextParagraphs(text).front()), text);
  }
  EXPECT_EQ(RichTextParagraphs(""), Paragraphs{});
}

TEST(RichText, BinaryDocumentsAreRefusedWithAClearMessage) {
  for (const std::string& bytes :
       {std::string("RVF\0\x01\x02", 6), std::string("\xFF\xFE\x00\x41", 4), std::string("-8 1 0\n\x80\x81")}) {
    try {
      RichTextParagraphs(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const RichTextError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot be read here"), std::string::npos) << e.what();
    }
  }
}

TEST(RichText, ExpressionsBetweenTheDelimitersAreEvaluatedRunByRun) {
  // The evaluator here names what it was given, so that every expression found shows.
  auto evaluate = [](const std::string& expression) { return "{" + expression + "}"; };
  struct Row {
    const char* delimiters;
    std::string html, expected;
  } rows[] = {
      {"[,]", "Kunde: <b>[clientname]</b> [1+2] [", "Kunde: <b>{clientname}</b> {1+2} ["},
      // the expression as written: the characters that the mini-HTML names are themselves again
      {"[,]", "[a][b] [&lt;sqlquery.\"x\"&gt;] ]", "{a}{b} {&lt;sqlquery.\"x\"&gt;} ]"},
      {"[,]", "[ '&lt;b&gt;x&lt;/b&gt;' ] &amp;", "{ '&lt;b&gt;x&lt;/b&gt;' } &amp;"},
      // an expression is found inside one run of text only, as the document's text items are searched
      {"[,]", "[<b>clientname</b>]", "[<b>clientname</b>]"},
      {"[,]", "<font size=\"12\">[x]</font><font color=\"#FF0000\">[y]</font>",
       "<font size=\"12\">{x}</font><font color=\"#FF0000\">{y}</font>"},
      // blanks belong to the delimiters
      {"<< , >>", "&lt;&lt;  a  &gt;&gt; &lt;&lt;a&gt;&gt; [b]", "{ a } &lt;&lt;a&gt;&gt; [b]"},
      {"{{,}},x", "{{1}} x", "{1} x"},
      // a single text, or an empty part, switches evaluation off
      {"[]", "[clientname]", "[clientname]"},
      {"", "[clientname]", "[clientname]"},
      {"[,", "[clientname]", "[clientname]"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(EvaluateRichText(row.html, RichTextDelimiters::Parse(row.delimiters), evaluate), row.expected)
        << row.delimiters << " " << row.html;
  // What the expression is given is its text as written; its value goes back as text, tags and all.
  EXPECT_EQ(EvaluateRichText(RichTextParagraphs("[ '<b>x</b>' ]").front(), RichTextDelimiters::Parse("[,]"),
                             [](const std::string& expression) {
                               EXPECT_EQ(expression, " '<b>x</b>' ");
                               return std::string("<b>x</b> & y");
                             }),
            "&lt;b&gt;x&lt;/b&gt; &amp; y");
  // A value is not searched again.
  EXPECT_EQ(EvaluateRichText("[a] [b]", RichTextDelimiters::Parse("[,]"), [](const std::string&) { return "[c]"; }),
            "[c] [c]");
  // The mini-HTML of a paragraph is what a memo that allows it prints: the engine turns it into markup.
  EXPECT_EQ(MiniHtmlToMarkup(RichTextParagraphs(R"({\rtf1 {\b fett}\par})").front()), "<b>fett</b>");
}

TEST(RichText, ALongDocumentContinuesOverPagesInOrderWithItsStyles) {
  reporttest::TempDir dir;
  std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red200\green0\blue0;})";
  for (int i = 1; i <= 120; ++i)
    rtf += "Absatz " + std::to_string(i) +
           R"( mit {\b fettem} und {\i kursivem}{\cf1  Text} f\'fcr [clientname] [1+2]\par )";
  rtf += "}";
  std::vector<std::string> paragraphs = RichTextParagraphs(rtf);
  ASSERT_EQ(paragraphs.size(), 120u);
  for (std::string& p : paragraphs)
    p = EvaluateRichText(p, RichTextDelimiters::Parse("[,]"), [](const std::string& expression) {
      return expression == "clientname" ? std::string("Müller & Söhne") : "[" + expression + "]";
    });
  Report report;
  Page* page = report.addPage("Page1");
  page->font.name = "Arial";
  page->font.size = 10;
  AddRichTextBand(report, *page, paragraphs, "richtext");
  const std::string path = (dir / "rich.pdf").string();
  WritePdf(report, path, "Rich text");
  EXPECT_GE(reporttest::PdfPages(path), 2);
  const std::string text = reporttest::PdfText(path);
  std::size_t at = 0;
  for (int i = 1; i <= 120; ++i) {
    const std::size_t next =
        text.find("Absatz " + std::to_string(i) + " mit fettem und kursivem Text für Müller & Söhne [1+2]", at);
    ASSERT_NE(next, std::string::npos) << i << "\n" << text.substr(at, 400);
    at = next;
  }
  const std::string fonts = reporttest::Run("pdffonts " + reporttest::Quote(path)).output;
  EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Italic"), std::string::npos) << fonts;
}

TEST(RichText, FontSizesReachTheMarkupWithinBounds) {
  EXPECT_EQ(RichTextParagraphs(R"({\rtf1 a{\fs32 gro\'df}{\fs21 mittel}\fs48\plain b\par})"),
            (Paragraphs{"a<font size=\"16\">groß</font><font size=\"10.5\">mittel</font>b"}));
  // Points as memo fonts count them (96/72 of a pango point, in 1024ths).
  EXPECT_EQ(MiniHtmlToMarkup("<font size=\"16\">x</font>"), "<span size=\"21845\">x</span>");
  EXPECT_EQ(MiniHtmlToMarkup("<font size='10.5'><b>y</b></font>"), "<span size=\"14336\"><b>y</b></span>");
  // Sizes out of bounds or not numbers are no tag: they print as text.
  for (const char* refused :
       {"<font size=\"0\">", "<font size=\"500\">", "<font size=\"gross\">", "<font size=\"12pt\">"})
    EXPECT_EQ(MiniHtmlToMarkup(refused), EscapeMarkup(refused)) << refused;
}

namespace {

// Renders the paragraphs as the only band of an A4 page (10 pt) into `path`.
void RenderRichText(const std::vector<std::string>& paragraphs, const std::string& path) {
  Report report;
  Page* page = report.addPage("Page1");
  page->font.name = "Arial";
  page->font.size = 10;
  AddRichTextBand(report, *page, paragraphs, "richtext");
  WritePdf(report, path, "Rich text");
}

}  // namespace

TEST(RichText, SizesPrintAsLargerText) {
  reporttest::TempDir dir;
  const std::string path = (dir / "sizes.pdf").string();
  RenderRichText(RichTextParagraphs(R"({\rtf1 klein {\fs48 Riesig}\par})"), path);
  double small = 0, large = 0;
  for (const auto& w : reporttest::PdfWords(path)) {
    if (w.text == "klein") small = w.yMax - w.yMin;
    if (w.text == "Riesig") large = w.yMax - w.yMin;
  }
  ASSERT_GT(small, 0);
  EXPECT_NEAR(large / small, 2.4, 0.25);  // 24 pt against the page's 10 pt
}

TEST(RichText, AParagraphTallerThanAPageContinuesBetweenItsLines) {
  reporttest::TempDir dir;
  std::string rtf = R"({\rtf1 Vorher\par )";
  for (int i = 1; i <= 900; ++i) rtf += "Satz" + std::to_string(i) + " steht hier. ";
  rtf += R"(\par Nachher\par})";
  const std::string path = (dir / "tall.pdf").string();
  RenderRichText(RichTextParagraphs(rtf), path);
  const int pages = reporttest::PdfPages(path);
  EXPECT_GE(pages, 3);

  // Every sentence printed once, in order, inside the page's printable height; no line lost or doubled.
  const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(path);
  int expected = 1, lastPage = 0;
  bool before = false, after = false;
  for (const auto& w : words) {
    if (w.text == "Vorher") before = expected == 1;
    if (w.text == "Nachher") after = expected == 901;
    if (w.text.rfind("Satz", 0) != 0) continue;
    ASSERT_EQ(w.text, "Satz" + std::to_string(expected)) << "page " << w.page;
    EXPECT_LE(w.yMax, w.pageHeight) << w.text;
    EXPECT_GE(w.page, lastPage);
    lastPage = w.page;
    ++expected;
  }
  EXPECT_EQ(expected, 901);
  EXPECT_TRUE(before);
  EXPECT_TRUE(after);
  // The one paragraph spans at least three pages, so it was split rather than cut off at a page's end.
  std::set<int> sentencePages;
  for (const auto& w : words)
    if (w.text.rfind("Satz", 0) == 0) sentencePages.insert(w.page);
  EXPECT_GE(sentencePages.size(), 3u);
}
