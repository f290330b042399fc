#include <cstdio>
#include <memory>

#include "platform/report/TableGrid.h"
#include "platform/report/Writers.h"

namespace platform::report {

void WriteCsv(const Report& report, const std::string& path) {
  TableGrid grid(report);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) throw ReportWriteError("Cannot create CSV file " + path);
  std::string line = "\xEF\xBB\xBF";  // spreadsheet programs read a ";" file as UTF-8 only with the mark
  grid.forEachRow([&](const GridRow& row) {
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (c) line += ';';
      line += '"';
      for (char ch : row.cells[c].text) {
        if (ch == '"') line += '"';
        line += ch;
      }
      line += '"';
    }
    line += "\r\n";
    if (line.size() > (1 << 16)) {
      if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size()) throw ReportWriteError("Cannot write " + path);
      line.clear();
    }
  });
  if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size()) throw ReportWriteError("Cannot write " + path);
  if (std::fclose(f.release()) != 0) throw ReportWriteError("Cannot write " + path);
}

}  // namespace platform::report
