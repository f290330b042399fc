#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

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

// The sheet's part in the package libxlsxwriter writes (one worksheet).
constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";

// A reader of the sheet takes "_xHHHH_" in a text for the character of that code (it is how control characters
// are written, and libxlsxwriter writes them so); a text that holds such a sequence itself keeps it by writing the
// underscore that starts it as "_x005F_", as Excel does.
std::string EscapeLiteralEscapes(const std::string& text) {
  const auto startsEscape = [&](std::size_t at) {
    if (at + 7 > text.size() || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (std::size_t i = at + 2; i < at + 6; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = text.find('_'); at != std::string::npos; at = text.find('_', at + 1)) {
    if (!startsEscape(at)) continue;
    out.append(text, done, at - done).append("_x005F");
    done = at;
  }
  if (out.empty()) return text;
  return out.append(text, done, std::string::npos);
}

// The shortest decimal text that reads back as exactly this double (at most 17 significant digits).
std::string RoundTripText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// libxlsxwriter writes numbers with 16 significant digits, one too few for a double: 09:15 of a day becomes
// 46357.38541666666 and reads back as 09:14:59.999999. This writes the numbers of the sheet's cells again, in
// the order the cells were written, with round-trip precision. The sheet is streamed, cell by cell.
class NumberRewriter {
 public:
  explicit NumberRewriter(const std::vector<double>& numbers) : numbers_(numbers) {}

  // Hands on what can be written of `chunk`; the rest waits for the next chunk (a cell may span two).
  void Feed(std::string_view chunk, std::ostream& out) {
    pending_.append(chunk);
    std::size_t done = 0;
    for (;;) {
      const std::size_t cell = pending_.find("<c ", done);
      if (cell == std::string::npos) {
        // Keep a tail that may be the start of "<c ".
        const std::size_t keep = std::min<std::size_t>(pending_.size() - done, 2);
        out.write(pending_.data() + done, static_cast<std::streamsize>(pending_.size() - done - keep));
        done = pending_.size() - keep;
        break;
      }
      const std::size_t tagEnd = pending_.find('>', cell);
      if (tagEnd == std::string::npos) break;
      std::size_t cellEnd = tagEnd + 1;
      const std::string_view tag(pending_.data() + cell, tagEnd + 1 - cell);
      const bool empty = pending_[tagEnd - 1] == '/';
      if (!empty) {
        const std::size_t close = pending_.find("</c>", tagEnd);
        if (close == std::string::npos) break;
        cellEnd = close + 4;
      }
      out.write(pending_.data() + done, static_cast<std::streamsize>(cell - done));
      const std::string_view element(pending_.data() + cell, cellEnd - cell);
      // Only cells without a type ("t", strings and the like) hold numbers.
      if (empty || tag.find(" t=\"") != std::string_view::npos) {
        out << element;
      } else {
        const std::size_t value = element.find("<v>"), valueEnd = element.find("</v>");
        if (value == std::string_view::npos || valueEnd == std::string_view::npos || next_ >= numbers_.size())
          throw ReportWriteError("Cannot write XLSX numbers: the sheet does not hold the cells written");
        out << element.substr(0, value + 3) << RoundTripText(numbers_[next_++]) << element.substr(valueEnd);
      }
      done = cellEnd;
    }
    pending_.erase(0, done);
  }

  void Finish(std::ostream& out) {
    out << pending_;
    pending_.clear();
    if (next_ != numbers_.size())
      throw ReportWriteError("Cannot write XLSX numbers: the sheet does not hold the cells written");
  }

 private:
  const std::vector<double>& numbers_;
  std::size_t next_ = 0;
  std::string pending_;
};

void RewriteNumbers(const std::string& path, const std::vector<double>& numbers) {
  if (numbers.empty()) return;
  const std::string rewritten = path + ".sheet";
  struct RemoveFile {
    const std::string& path;
    ~RemoveFile() { std::remove(path.c_str()); }
  } removeRewritten{rewritten};
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &error);
  if (!archive) throw ReportWriteError("Cannot open the XLSX file " + path + " again");
  const auto discard = [&] { zip_discard(archive); };
  try {
    const zip_int64_t index = zip_name_locate(archive, kSheetPart, 0);
    zip_file_t* sheet = index < 0 ? nullptr : zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!sheet) throw ReportWriteError(std::string("Cannot read ") + kSheetPart + " of " + path);
    {
      std::ofstream out(rewritten, std::ios::binary | std::ios::trunc);
      NumberRewriter rewriter(numbers);
      std::vector<char> buffer(1 << 16);
      zip_int64_t read = 0;
      try {
        while ((read = zip_fread(sheet, buffer.data(), buffer.size())) > 0)
          rewriter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(read)), out);
      } catch (...) {
        zip_fclose(sheet);
        throw;
      }
      zip_fclose(sheet);
      if (read < 0) throw ReportWriteError(std::string("Cannot read ") + kSheetPart + " of " + path);
      rewriter.Finish(out);
      out.flush();
      if (!out) throw ReportWriteError("Cannot write " + rewritten);
    }
    zip_source_t* source = zip_source_file(archive, rewritten.c_str(), 0, -1);
    if (!source || zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) < 0) {
      if (source) zip_source_free(source);
      throw ReportWriteError(std::string("Cannot replace ") + kSheetPart + " of " + path + ": " +
                             zip_strerror(archive));
    }
  } catch (...) {
    discard();
    throw;
  }
  if (zip_close(archive) < 0) {
    const std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw ReportWriteError("Cannot write XLSX file " + path + ": " + message);
  }
}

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
  // The numbers of the cells in the order they are written, for RewriteNumbers.
  std::vector<double> numbers;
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
          e = worksheet_merge_range(ws, r, 0, r, static_cast<lxw_col_t>(row.cells.size() - 1),
                                    EscapeLiteralEscapes(cell.text).c_str(), f);
          if (e) error = e;
          break;
        }
        switch (cell.type) {
          case GridCell::Type::Number:
          case GridCell::Type::Date:
            e = worksheet_write_number(ws, r, col, cell.number, f);
            if (!e) numbers.push_back(cell.number);
            break;
          case GridCell::Type::Text:
            e = worksheet_write_string(ws, r, col, EscapeLiteralEscapes(cell.text).c_str(), f);
            break;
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
  RewriteNumbers(path, numbers);
}

}  // namespace platform::report
