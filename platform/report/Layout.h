#pragma once
// Page layout: turns a report into positioned pages.
// Bands print by kind: the report title and its child chain once at the start (continued on the next pages where
// they do not fit on the first), the column header below them and at the top of every later page, one master data
// band per row, the report summary at the end, the page footer at the bottom of every page. "[TotalPages#]" is the
// true page count (footers are evaluated once the pages are known).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/report/Model.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace platform::report {

// A plain one-line text set from the measurer's glyph cache (GlyphLine.h; only the writers that draw need it).
struct GlyphLine;

// One line of a wrapped text as pango broke it: its bytes in the text, and in pango units its logical width and
// its baseline from the text's top.
struct TextLine {
  int start = 0, length = 0, width = 0, baseline = 0;
};

// A line of a wrapped text with its top and height (pango units from the text's top).
struct LineBox {
  TextLine line;
  int top = 0, height = 0;
};

// The lines of a wrapped text, top to bottom.
struct WrappedText {
  std::vector<LineBox> lines;
  int height = 0;       // pango units
  bool hyphen = false;  // a line broke inside a word, where pango draws a hyphen that the text does not hold
};

// Measures and shapes text with pango; one per preparation (not shared between threads).
class TextMeasurer {
 public:
  TextMeasurer();
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Sizes in report units. width <= 0: no wrapping. Lines break between words; a word wider than the width
  // may run `overhang` past it (into the gap of its cell), and a word wider still breaks inside, with a hyphen.
  // `lines`, when given, has appended where a plain text wrapped over several lines broke (nothing for anything
  // else).
  double textHeight(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                    std::vector<TextLine>* lines = nullptr, double overhang = 0);
  double textWidth(const std::string& text, bool markup, const Font& font);
  // The text's lines as layout() breaks it (left-aligned: alignment moves lines, never breaks them). Pango lays a
  // paragraph out in a time that grows with the square of its length, and one wider than its units reach comes out
  // wrong: a long plain text is laid out a piece of some thousand bytes at a time instead, the last line of each
  // piece laid out again at the start of the next, so that every line breaks as in the whole. The lines of the last
  // long text are kept, so that measuring a text and then splitting it over pages lays it out once. Valid until the
  // next call.
  const WrappedText& wrap(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                          double overhang = 0);
  // A layout set up for the text (owned by the measurer, valid until the next call). Layouts of recent texts
  // are kept, so that the dates, times and names that repeat from row to row are shaped once. Draw it as it is:
  // laid out anew for a cairo context of another scale (pango_cairo_update_layout), its empty lines would take
  // another height than they were measured with.
  PangoLayout* layout(const std::string& text, bool markup, const Font& font, double width, bool wordWrap, HAlign align,
                      double overhang = 0);
  PangoContext* context() const { return context_; }
  // The text as one line of cached glyphs, exactly as pango would set it, or null when it needs pango (markup,
  // line breaks, underline, characters or pairs that do not map one to one onto glyphs of the first font).
  // Valid until the next call; the caller may move the glyphs.
  GlyphLine* glyphLine(std::string_view text, bool markup, const Font& font);

 private:
  struct FontGlyphs;
  FontGlyphs& fontGlyphs(const Font& font);
  // A new layout of the text (owned by the caller), set up as layout() sets it up.
  PangoLayout* newLayout(std::string_view text, bool markup, const Font& font, int pangoWidth, int pangoOverhang,
                         HAlign align);
  double lineHeight(const Font& font);
  bool breakLines(const GlyphLine& line, std::string_view text, const Font& font, int layoutWidth,
                  std::vector<TextLine>* lines, double& height);
  PangoContext* context_;
  PangoContext* glyphContext_;
  std::unordered_map<std::string, PangoLayout*> cache_;
  std::vector<std::pair<std::string, double>> lineHeights_;
  std::unordered_map<int, std::unique_ptr<FontGlyphs>> fonts_;
  std::unique_ptr<GlyphLine> line_;
  WrappedText short_, long_;  // wrap's lines of the last short and the last long text
  std::string longKey_;       // what long_ holds the lines of
  struct Word {
    int start;        // bytes
    int left, right;  // pango units
  };
  std::vector<Word> words_;  // breakLines' scratch
};

// How wide the texts of one memo print, over all rows of its band (report units, one line each).
struct TextWidths {
  // The widest line and the widest word (a run of characters between blanks and line breaks) of each row's
  // text: the distinct widths with the number of rows of each, ordered by width.
  std::vector<std::pair<double, size_t>> lines, words;

  double widestLine() const { return lines.empty() ? 0 : lines.back().first; }
  double longestWord() const { return words.empty() ? 0 : words.back().first; }
  // The width that the widest lines of `share` (0 to 1) of the rows do not exceed.
  double lineWidthAt(double share) const;
  // How many rows hold a word wider than `width`.
  size_t rowsWithWordsWiderThan(double width) const;
  size_t rows() const;
};

// The widest word of a text in the font (report units).
double LongestWord(TextMeasurer& measurer, std::string_view text, const Font& font);

// Evaluates the memos (objects of `band`) for every row of the band's data set, as printing would, and
// measures each distinct text once and each distinct word once. Throws ExpressionError like PrepareReport.
std::vector<TextWidths> MeasureBandTexts(const Report& report, const Band& band, const std::vector<const Memo*>& memos,
                                         TextMeasurer& measurer);

struct PreparedItem {
  enum class Kind : uint8_t { Text, Shape, Line, Picture, QRCode } kind;
  double x = 0, y = 0, w = 0, h = 0;  // report units from the page's top left corner
  const Object* source = nullptr;     // the memo, shape, line or picture that gave the looks
  std::string text;                   // memos: the printed text (pango markup when the memo allows HTML)
  Color fill = kColorNone;            // memos: fill after the script effects
  Color textColor = kColorNone;       // memos: font colour after the script effects; kColorNone: the memo's own
  int frameSides = 0;
  // One page's part of a text split over pages: the lines from textSkip (report units from the top of the
  // laid-out text) that fit into h, the rest cut off.
  bool textPart = false;
  // Memos that stretch: the measured height of the text and, for a plain text wrapped over several lines, its
  // lines in PreparedReport::lines (kept there: a list has hundreds of thousands of items, few of them wrapped).
  float textHeight = 0;
  double textSkip = 0;
  uint32_t firstLine = 0, lineCount = 0;
};

struct PreparedPage {
  double width = 0, height = 0;  // report units
  std::vector<PreparedItem> items;
};

struct PreparedReport {
  std::vector<PreparedPage> pages;
  std::vector<TextLine> lines;
  std::string outlineTitle;
};

// Throws ExpressionError when a memo's expression fails.
PreparedReport PrepareReport(const Report& report, TextMeasurer& measurer);

// Sets up the shared font machinery once per process (fontconfig, the pango font map). Call at start-up;
// later calls do nothing.
void InitialiseReportEngine();

}  // namespace platform::report
