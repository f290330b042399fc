#pragma once
// Page layout: turns a report into positioned pages.
// Bands print by kind: the report title and its child chain once at the start, the column header at the top
// of every page, one master data band per row, the report summary at the end, the page footer at the bottom
// of every page. "[TotalPages#]" is the true page count (footers are evaluated once the pages are known).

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

// Measures and shapes text with pango; one per preparation (not shared between threads).
class TextMeasurer {
 public:
  TextMeasurer();
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Sizes in report units. width <= 0: no wrapping. `lines`, when given, has appended where a plain text wrapped
  // over several lines broke (nothing for anything else).
  double textHeight(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                    std::vector<TextLine>* lines = nullptr);
  double textWidth(const std::string& text, bool markup, const Font& font);
  // A layout set up for the text (owned by the measurer, valid until the next call). Layouts of recent texts
  // are kept, so that the dates, times and names that repeat from row to row are shaped once.
  PangoLayout* layout(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                      HAlign align);
  PangoContext* context() const { return context_; }
  // The text as one line of cached glyphs, exactly as pango would set it, or null when it needs pango (markup,
  // line breaks, underline, characters or pairs that do not map one to one onto glyphs of the first font).
  // Valid until the next call; the caller may move the glyphs.
  GlyphLine* glyphLine(std::string_view text, bool markup, const Font& font);

 private:
  struct FontGlyphs;
  FontGlyphs& fontGlyphs(const Font& font);
  double lineHeight(const Font& font);
  bool breakLines(const GlyphLine& line, std::string_view text, const Font& font, int layoutWidth,
                  std::vector<TextLine>* lines, double& height);
  PangoContext* context_;
  PangoContext* glyphContext_;
  std::unordered_map<std::string, PangoLayout*> cache_;
  std::vector<std::pair<std::string, double>> lineHeights_;
  std::unordered_map<int, std::unique_ptr<FontGlyphs>> fonts_;
  std::unique_ptr<GlyphLine> line_;
  struct Word {
    int start;        // bytes
    int left, right;  // pango units
  };
  std::vector<Word> words_;  // breakLines' scratch
};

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
