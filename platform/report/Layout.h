#pragma once
// Page layout: turns a report into positioned pages.
// Bands print by kind: the report title and its child chain once at the start, the column header at the top
// of every page, one master data band per row, the report summary at the end, the page footer at the bottom
// of every page. "[TotalPages#]" is the true page count (footers are evaluated once the pages are known).

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/report/Model.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace platform::report {

// Measures and shapes text with pango; one per preparation (not shared between threads).
class TextMeasurer {
 public:
  TextMeasurer();
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Sizes in report units. width <= 0: no wrapping.
  double textHeight(const std::string& text, bool markup, const Font& font, double width, bool wordWrap);
  double textWidth(const std::string& text, bool markup, const Font& font);
  // A layout set up for the text (owned by the measurer, valid until the next call). Layouts of recent texts
  // are kept, so that the dates, times and names that repeat from row to row are shaped once.
  PangoLayout* layout(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                      HAlign align);
  PangoContext* context() const { return context_; }

 private:
  double lineHeight(const Font& font);
  PangoContext* context_;
  std::unordered_map<std::string, PangoLayout*> cache_;
  std::vector<std::pair<std::string, double>> lineHeights_;
};

struct PreparedItem {
  enum class Kind : uint8_t { Text, Shape, Line, Picture, QRCode } kind;
  double x = 0, y = 0, w = 0, h = 0;  // report units from the page's top left corner
  const Object* source = nullptr;     // the memo, shape, line or picture that gave the looks
  std::string text;                   // memos: the printed text (pango markup when the memo allows HTML)
  Color fill = kColorNone;            // memos: fill after the script effects
  int frameSides = 0;
  // One page's part of a text split over pages: the lines from textSkip (report units from the top of the
  // laid-out text) that fit into h, the rest cut off.
  bool textPart = false;
  double textSkip = 0;
};

struct PreparedPage {
  double width = 0, height = 0;  // report units
  std::vector<PreparedItem> items;
};

struct PreparedReport {
  std::vector<PreparedPage> pages;
  std::string outlineTitle;
};

// Throws ExpressionError when a memo's expression fails.
PreparedReport PrepareReport(const Report& report, TextMeasurer& measurer);

// Sets up the shared font machinery once per process (fontconfig, the pango font map). Call at start-up;
// later calls do nothing.
void InitialiseReportEngine();

}  // namespace platform::report
