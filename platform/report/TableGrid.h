#pragma once
// The report as one table, for the spreadsheet and CSV writers: columns are the distinct left edges of the
// cells of the column header, master data and summary bands; rows are the title, the headings, one row per
// data row and the summary. A cell whose memo shows one numeric expression with a numeric display format is a
// number, one with a date format a date; hidden zeros give empty cells; everything else is its printed text.
// A text wider than its columns or of several lines wraps, and its row is as tall as its lines: measured in the
// sheet's font as named (as fontconfig, and so LibreOffice, substitutes it) at the columns' widths, without
// kerning, so that a spreadsheet program needs at most as many lines.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/Model.h"

namespace platform::report {

struct GridCell {
  enum class Type { Empty, Text, Number, Date } type = Type::Empty;
  std::string text;          // the printed text (also for numbers and dates)
  double number = 0;         // numbers; dates as days since 1899-12-30
  std::string numberFormat;  // spreadsheet number format ("0.00", "dd.mm.yyyy")
  int span = 1;              // columns covered (the title spans all)
  bool wrap = false;         // text that takes more than one line in its columns: it wraps there
  bool bold = false;
  Color fill = kColorNone;
  HAlign align = HAlign::Left;
};

struct GridRow {
  enum class Kind { Title, Header, Data, Summary } kind = Kind::Data;
  std::vector<GridCell> cells;  // one per column; a spanning cell is followed by empty ones it covers
  // Points: tall enough for the lines of its wrapping cells; 0 for a row of one line (the sheet's own height).
  double height = 0;
};

class TableGrid {
 public:
  // fitTexts: columns as wide as their headings' words, and wrapping texts with rows as tall as their lines
  // (what spreadsheets need; a CSV file has neither).
  TableGrid(const Report& report, bool fitTexts);
  ~TableGrid();

  const std::vector<double>& columnWidths() const { return widths_; }  // report units
  size_t rowCount() const;
  const Font& font() const { return font_; }
  // Calls sink for every row in order; throws ExpressionError when an expression fails.
  void forEachRow(const std::function<void(const GridRow&)>& sink);

 private:
  struct Column;
  const Report& report_;
  std::vector<double> edges_, widths_;
  const Band* title_ = nullptr;
  const Band* header_ = nullptr;
  const Band* master_ = nullptr;
  const Band* summary_ = nullptr;
  Font font_;
  bool fitTexts_ = false;
  class SheetFont;
  std::unique_ptr<SheetFont> plainFont_, boldFont_, titleFont_;
  SheetFont& sheetFont(bool bold, bool title);
  // Marks the row's texts that wrap and sets its height.
  void fitRow(GridRow& row);
  int columnOf(double left) const;
  void arrange(const Band& band, std::vector<std::pair<const Memo*, std::pair<double, double>>>& out) const;
};

}  // namespace platform::report
