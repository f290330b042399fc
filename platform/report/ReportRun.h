#pragma once
// Evaluation state of one report preparation: the current page and rows, band tags, aggregates, and the
// effects of the report script. Shared by the page layout and the spreadsheet grid; not thread-safe, one per run.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/report/Model.h"

namespace platform::report {

// The report script is kept as text and not interpreted. The system's generated script has one visible effect,
// alternate row colouring, which is recognised here and carried out natively:
// - a band whose event is "MasterDataOnBeforePrint" inverts its tag before each row, when the script declares
//   that procedure;
// - a memo whose event is "MemoOnBeforePrint" takes the alternate colour while the "MasterData" band's tag is 0
//   and white otherwise, when the script's procedure of that name assigns a colour;
// - a column heading whose event is "memLabelOnBeforePrint" prints in red when it does not lie whole inside
//   the band (it starts left of it, has no width or ends past its right edge), when the script's procedure of
//   that name marks the column header as too wide.
struct ScriptEffects {
  bool flipsMasterTag = false;
  bool memoHandler = false;
  Color memoAlternateColor = kColorNone;  // RGB
  bool checksHeadingWidth = false;

  static ScriptEffects FromScript(const std::string& script);
};

class ReportRun : public EvalScope {
 public:
  explicit ReportRun(const Report& report);

  struct MemoValue {
    std::string text;  // formatted text (pango markup when markup is set)
    Value value;       // the value of a memo that is one expression
    bool singleExpression = false;
    bool markup = false;
  };

  void setPage(int page, int totalPages) {
    page_ = page;
    totalPages_ = totalPages;
  }
  void setLine(int line) { line_ = line; }
  const RowSet* dataSetOf(const Band& band) const;
  void setRow(const RowSet* rows, size_t row);

  // Runs the band's event (before its objects are evaluated).
  void beforeBand(const Band& band);
  // asMarkup: a memo that allows HTML gives pango markup; otherwise its text without the tags.
  MemoValue evaluateMemo(const Memo& memo, bool asMarkup = true);
  Color memoFill(const Memo& memo) const;  // fill after the memo's event
  // The font colour after the memo's event, for a memo placed at `left` with `width` on a band `bandWidth`
  // wide (report units); kColorNone: the memo's own.
  Color memoTextColor(const Memo& memo, double left, double width, double bandWidth) const;

  // EvalScope
  Value field(std::string_view dataSet, std::string_view fieldName) override;
  Value variable(std::string_view name) override;
  const FunctionRegistry::Function* function(std::string_view name) override;
  Value sum(const Expression& inner, std::string_view bandName, int flags) override;
  const FormatSettings& formats() override { return report_.formats; }

  // Formats one expression result with the memo's display format and hide-zeros switch.
  static std::string FormatValue(const Value& v, const Memo& memo, const FormatSettings& fs);

 private:
  const RowSet* findDataSet(std::string_view name) const;
  const MemoText& memoText(const Memo& memo);

  const Report& report_;
  ScriptEffects effects_;
  int page_ = 1, totalPages_ = 1, line_ = 0;
  std::map<std::string, std::pair<const RowSet*, size_t>> currentRows_;  // lower-cased data-set name
  std::unordered_map<const Band*, int> tags_;
  std::unordered_map<const Memo*, MemoText> texts_;
  std::unordered_map<const Memo*, std::string> lastTexts_;  // for suppressed repeats
  std::map<std::string, Expression> variables_;
  std::unordered_map<const void*, Value> sums_;
  std::map<std::string, const RowSet*> dataSetCache_;
  double now_ = 0;
};

// The engine's mini-HTML (<b> <i> <u> <sub> <sup> <font color="#rrggbb">, and "&lt;", "&gt;" and "&amp;" for the
// characters themselves) as pango markup; every other "<" and "&" is escaped, so text from a request can never
// inject markup.
std::string MiniHtmlToMarkup(const std::string& text);
// The same text without its tags and with the three characters in place of their names (for spreadsheet cells).
std::string MiniHtmlToPlain(const std::string& text);
std::string EscapeMarkup(const std::string& text);
// Text as mini-HTML that prints it as it stands ("<", ">" and "&" by their names): text from data enters the
// mini-HTML only this way, so that a "<b>" in it prints as written instead of starting bold type.
std::string EscapeMiniHtml(std::string_view text);

}  // namespace platform::report
