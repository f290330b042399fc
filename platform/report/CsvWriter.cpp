#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/report/TableGrid.h"
#include "platform/report/Writers.h"

namespace platform::report {

namespace {

// A spreadsheet program opening the file reads a text that begins like this as a formula (or, after a tab or
// carriage return, as one once the blank is trimmed): any user's comment would become live in the file an
// administrator opens. The apostrophe is the mark those programs themselves use for "this is text".
bool ReadsAsFormula(const GridCell& cell) {
  return cell.type == GridCell::Type::Text && !cell.text.empty() &&
         std::string_view("=+-@\t\r").find(cell.text.front()) != std::string_view::npos;
}

}  // namespace

void WriteCsv(const Report& report, const std::string& path) {
  TableGrid grid(report, false);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) throw ReportWriteError("Cannot create CSV file " + path);
  std::string line = "\xEF\xBB\xBF";  // spreadsheet programs read a ";" file as UTF-8 only with the mark
  grid.forEachRow([&](const GridRow& row) {
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (c) line += ';';
      line += '"';
      if (ReadsAsFormula(row.cells[c])) line += '\'';
      for (char ch : row.cells[c].text) {
        if (ch == '"') line += '"';
        line += ch;
      }
      line += '"';
    }
    line += "\r\n";
    if (line.size() > (1 << 16)) {
      if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size())
        throw ReportWriteError("Cannot write " + path);
      line.clear();
    }
  });
  if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size()) throw ReportWriteError("Cannot write " + path);
  if (std::fclose(f.release()) != 0) throw ReportWriteError("Cannot write " + path);
}

}  // namespace platform::report
