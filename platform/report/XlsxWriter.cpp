#include <xlsxwriter.h>

#include <map>
#include <tuple>

#include "platform/report/TableGrid.h"
#include "platform/report/Writers.h"

namespace platform::report {

namespace {

struct FormatKey {
  bool bold;
  Color fill;
  std::string numberFormat;
  int align;
  bool title;
  bool wrap;
  bool operator<(const FormatKey& o) const {
    return std::tie(bold, fill, numberFormat, align, title, wrap) <
           std::tie(o.bold, o.fill, o.numberFormat, o.align, o.title, o.wrap);
  }
};

}  // namespace

void WriteXlsx(const Report& report, const std::string& path, const std::string& title) {
  TableGrid grid(report, true);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go straight to disk: exports of any length in little memory
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  if (!wb) throw ReportWriteError("Cannot create XLSX file " + path);
  lxw_doc_properties props{};
  props.title = const_cast<char*>(title.c_str());
  workbook_set_properties(wb, &props);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  const std::string fontName = grid.font().name.empty() ? "Arial" : grid.font().name;
  const double fontSize = grid.font().size > 0 ? grid.font().size : 10;

  std::map<FormatKey, lxw_format*> formats;
  auto formatFor = [&](const GridCell& cell, bool isTitle) {
    FormatKey key{cell.bold, cell.fill, cell.numberFormat, static_cast<int>(cell.align), isTitle, cell.wrap};
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, fontName.c_str());
    format_set_font_size(f, isTitle ? 12 : fontSize);
    if (cell.bold) format_set_bold(f);
    if (cell.fill != kColorNone && cell.fill != kColorWhite) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, static_cast<lxw_color_t>(cell.fill));
    }
    if (!cell.numberFormat.empty()) format_set_num_format(f, cell.numberFormat.c_str());
    if (cell.align == HAlign::Right)
      format_set_align(f, LXW_ALIGN_RIGHT);
    else if (cell.align == HAlign::Center)
      format_set_align(f, LXW_ALIGN_CENTER);
    // The lines of a row that wraps start at its top in every cell.
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (cell.wrap) format_set_text_wrap(f);
    formats.emplace(key, f);
    return f;
  };

  const auto& widths = grid.columnWidths();
  for (size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c] / 7.0, nullptr);

  lxw_row_t r = 0;
  lxw_error error = LXW_NO_ERROR;
  try {
    grid.forEachRow([&](const GridRow& row) {
      if (r >= LXW_ROW_MAX)
        throw ReportLimitError(
            "The export has more than the 1048576 rows an XLSX sheet holds; export it as CSV instead");
      bool isTitle = row.kind == GridRow::Kind::Title;
      // Before the row's cells: rows go to the file as they are written.
      if (row.height > 0) {
        const lxw_error e = worksheet_set_row(ws, r, row.height, nullptr);
        if (e) error = e;
      }
      for (size_t c = 0; c < row.cells.size(); ++c) {
        const GridCell& cell = row.cells[c];
        lxw_col_t col = static_cast<lxw_col_t>(c);
        lxw_format* f = formatFor(cell, isTitle);
        lxw_error e = LXW_NO_ERROR;
        if (isTitle && c == 0 && row.cells.size() > 1) {
          e = worksheet_merge_range(ws, r, 0, r, static_cast<lxw_col_t>(row.cells.size() - 1), cell.text.c_str(), f);
          if (e) error = e;
          break;
        }
        switch (cell.type) {
          case GridCell::Type::Number:
          case GridCell::Type::Date: e = worksheet_write_number(ws, r, col, cell.number, f); break;
          case GridCell::Type::Text: e = worksheet_write_string(ws, r, col, cell.text.c_str(), f); break;
          case GridCell::Type::Empty:
            if (cell.fill != kColorNone || cell.bold) e = worksheet_write_blank(ws, r, col, f);
            break;
        }
        if (e) error = e;
      }
      ++r;
    });
  } catch (...) {
    workbook_close(wb);
    throw;
  }
  lxw_error closed = workbook_close(wb);
  if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
    throw ReportLimitError(
        "A cell of the export holds more than the 32767 characters an XLSX cell holds; export it as ODS "
        "or CSV instead");
  if (error != LXW_NO_ERROR) throw ReportWriteError(std::string("Cannot write XLSX cell: ") + lxw_strerror(error));
  if (closed != LXW_NO_ERROR) throw ReportWriteError(std::string("Cannot write XLSX file: ") + lxw_strerror(closed));
}

}  // namespace platform::report
