// Excel 97 (BIFF8) workbook: the records of one sheet in a "Workbook" stream of an OLE2 compound file.
// No Debian library writes BIFF8, so the records are ours; libgsf writes the compound file and the summary
// information with the title.

#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <mutex>
#include <unordered_map>

#include "platform/report/TableGrid.h"
#include "platform/report/Writers.h"

namespace platform::report {

namespace {

constexpr size_t kMaxRows = 65536;
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxCellChars = 32767;
constexpr size_t kMaxRecordData = 8224;

class Bytes {
 public:
  std::string data;
  void u8(uint8_t v) { data += static_cast<char>(v); }
  void u16(uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void f64(double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    data.append(b, 8);
  }
  void raw(const std::string& s) { data += s; }
  void record(uint16_t type, const std::string& body) {
    u16(type);
    u16(static_cast<uint16_t>(body.size()));
    data += body;
  }
  size_t size() const { return data.size(); }
};

// UTF-8 to UTF-16 code units.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int len;
    if (c < 0x80)
      cp = c, len = 1;
    else if ((c & 0xE0) == 0xC0)
      cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0)
      cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0)
      cp = c & 0x07, len = 4;
    else
      cp = 0xFFFD, len = 1;
    if (i + static_cast<size_t>(len) > s.size()) cp = 0xFFFD, len = 1;
    for (int k = 1; k < len && cp != 0xFFFD; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) {
        cp = 0xFFFD;
        len = k;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(len);
    // Line breaks inside a cell are LF alone: a CR before an LF goes, a CR alone becomes one.
    if (cp == '\r') {
      if (i < s.size() && s[i] == '\n') continue;
      cp = '\n';
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Short string with an 8-bit length (font and sheet names), always as UTF-16.
std::string ShortString(const std::string& s) {
  std::u16string u = Utf16(s);
  if (u.size() > 255) u.resize(255);
  Bytes b;
  b.u8(static_cast<uint8_t>(u.size()));
  b.u8(1);
  for (char16_t ch : u) b.u16(ch);
  return b.data;
}

std::string FontRecord(const std::string& name, double size, bool bold) {
  Bytes b;
  b.u16(static_cast<uint16_t>(size * 20));
  b.u16(0);
  b.u16(0x7FFF);
  b.u16(bold ? 700 : 400);
  b.u16(0);
  b.u8(0);
  b.u8(0);
  b.u8(0);
  b.u8(0);
  b.raw(ShortString(name));
  return b.data;
}

// An XF record. Style XFs (the sixteen every workbook needs) have parent 0xFFF; cell XFs point at style 0.
// Cells are set at the top of their row (style XFs at the bottom, the default), texts that need it wrap.
std::string Xf(uint16_t font, uint16_t format, bool style, uint8_t align, uint8_t fillIndex, bool wrap) {
  Bytes b;
  b.u16(font);
  b.u16(format);
  b.u16(style ? 0xFFF5 : 0x0001);
  b.u8(static_cast<uint8_t>(align | (style ? 0x20 : 0) | (wrap ? 0x08 : 0)));  // horizontal, vertical, wrap
  b.u8(0);                                                                     // rotation
  b.u8(0);                                                                     // indent
  b.u8(style ? 0x00 : 0xF8);          // which attributes this cell XF sets itself
  b.u32(0);                           // borders
  b.u32(fillIndex ? (1u << 26) : 0);  // fill pattern solid when filled
  b.u16(fillIndex ? static_cast<uint16_t>(fillIndex | (0x41 << 7)) : static_cast<uint16_t>(0x40 | (0x41 << 7)));
  return b.data;
}

struct XfKey {
  bool bold;
  uint16_t format;
  uint8_t align;
  bool filled;
  bool wrap;
  bool operator<(const XfKey& o) const {
    return std::tie(bold, format, align, filled, wrap) < std::tie(o.bold, o.format, o.align, o.filled, o.wrap);
  }
};

// A ROW record giving the row its own height (points).
std::string RowRecord(uint32_t row, size_t columns, double height) {
  Bytes b;
  b.u16(static_cast<uint16_t>(row));
  b.u16(0);
  b.u16(static_cast<uint16_t>(columns));                        // one past the last column
  b.u16(static_cast<uint16_t>(std::min(height * 20, 8000.0)));  // twips, below the default-height bit
  b.u16(0);
  b.u16(0);
  b.u16(0x0140);  // height set by hand (not fitted to the cells), and the bit that is always set
  b.u16(0x000F);  // the default cell XF
  return b.data;
}

struct SstBuilder {
  std::vector<std::u16string> strings;
  std::unordered_map<std::string, uint32_t> index;
  uint32_t total = 0;
  uint32_t add(const std::string& s) {
    ++total;
    auto it = index.find(s);
    if (it != index.end()) return it->second;
    std::u16string u = Utf16(s);
    if (u.size() > kMaxCellChars)
      throw ReportLimitError("A cell of the export holds " + std::to_string(u.size()) +
                             " characters, more than the 32767 an XLS cell holds; export it as ODS or CSV instead");
    uint32_t i = static_cast<uint32_t>(strings.size());
    strings.push_back(std::move(u));
    index.emplace(s, i);
    return i;
  }

  // SST with CONTINUE records; a string split across records repeats its option byte. Fills the EXTSST body.
  void write(Bytes& out, Bytes& extsst) const {
    const uint16_t bucket = 8;
    extsst.u16(bucket);
    std::string rec;
    Bytes head;
    head.u32(total);
    head.u32(static_cast<uint32_t>(strings.size()));
    rec = head.data;
    uint16_t type = 0x00FC;
    auto flush = [&]() {
      out.record(type, rec);
      rec.clear();
      type = 0x003C;
    };
    for (size_t i = 0; i < strings.size(); ++i) {
      const std::u16string& s = strings[i];
      if (rec.size() + 3 + (s.empty() ? 0 : 2) > kMaxRecordData) flush();
      if (i % bucket == 0) {
        extsst.u32(static_cast<uint32_t>(out.size() + 4 + rec.size()));
        extsst.u16(static_cast<uint16_t>(4 + rec.size()));
        extsst.u16(0);
      }
      Bytes h;
      h.u16(static_cast<uint16_t>(s.size()));
      h.u8(1);
      rec += h.data;
      size_t pos = 0;
      while (pos < s.size()) {
        size_t room = (kMaxRecordData - rec.size()) / 2;
        if (room == 0) {
          flush();
          rec += static_cast<char>(1);  // option byte of the continued characters
          room = (kMaxRecordData - 1) / 2;
        }
        size_t n = std::min(room, s.size() - pos);
        Bytes chars;
        for (size_t k = 0; k < n; ++k) chars.u16(s[pos + k]);
        rec += chars.data;
        pos += n;
      }
    }
    flush();
  }
};

std::once_flag gsfOnce;

}  // namespace

void WriteXls(const Report& report, const std::string& path, const std::string& title) {
  TableGrid grid(report, true);
  const size_t rowCount = grid.rowCount();
  const size_t columnCount = grid.columnWidths().size();
  if (rowCount > kMaxRows)
    throw ReportLimitError("The export has " + std::to_string(rowCount) +
                           " rows, more than the 65536 an XLS sheet holds; export it as XLSX, ODS or CSV instead");
  if (columnCount > kMaxColumns)
    throw ReportLimitError("The export has " + std::to_string(columnCount) +
                           " columns, more than the 256 an XLS sheet holds; export it as XLSX, ODS or CSV instead");

  const std::string fontName = grid.font().name.empty() ? "Arial" : grid.font().name;
  const double fontSize = grid.font().size > 0 ? grid.font().size : 10;

  // Number formats beyond the built-in ones get indexes from 164.
  std::map<std::string, uint16_t> formats;
  std::map<XfKey, uint16_t> xfs;
  std::vector<XfKey> xfOrder;
  auto formatIndex = [&](const std::string& f) -> uint16_t {
    if (f.empty() || f == "General") return 0;
    if (f == "0") return 1;
    if (f == "0.00") return 2;
    auto it = formats.find(f);
    if (it != formats.end()) return it->second;
    uint16_t i = static_cast<uint16_t>(164 + formats.size());
    formats.emplace(f, i);
    return i;
  };
  auto xfIndex = [&](const GridCell& cell) -> uint16_t {
    uint8_t align = cell.align == HAlign::Right ? 3 : cell.align == HAlign::Center ? 2 : 0;
    // the default palette has none of the greys
    XfKey key{cell.bold, formatIndex(cell.numberFormat), align, false, cell.wrap};
    auto it = xfs.find(key);
    if (it != xfs.end()) return it->second;
    uint16_t i = static_cast<uint16_t>(16 + xfOrder.size());
    xfs.emplace(key, i);
    xfOrder.push_back(key);
    return i;
  };

  // Sheet records first: they decide the strings, formats and XFs of the globals. Rows go in blocks of 32, the
  // ROW records of a block's rows taller than one line before its cells.
  SstBuilder sst;
  Bytes sheetCells, blockRows, blockCells;
  const auto endBlock = [&] {
    sheetCells.raw(blockRows.data);
    sheetCells.raw(blockCells.data);
    blockRows.data.clear();
    blockCells.data.clear();
  };
  std::vector<std::pair<uint16_t, uint16_t>> merges;  // title rows
  uint32_t row = 0;
  grid.forEachRow([&](const GridRow& r) {
    if (row % 32 == 0) endBlock();
    if (r.height > 0) blockRows.record(0x0208, RowRecord(row, r.cells.size(), r.height));
    for (size_t c = 0; c < r.cells.size(); ++c) {
      const GridCell& cell = r.cells[c];
      uint16_t xf = xfIndex(cell);
      Bytes b;
      b.u16(static_cast<uint16_t>(row));
      b.u16(static_cast<uint16_t>(c));
      b.u16(xf);
      if (cell.type == GridCell::Type::Number || cell.type == GridCell::Type::Date) {
        b.f64(cell.number);
        blockCells.record(0x0203, b.data);
      } else if (cell.type == GridCell::Type::Text) {
        b.u32(sst.add(cell.text));
        blockCells.record(0x00FD, b.data);
      } else if (cell.bold || cell.fill != kColorNone) {
        blockCells.record(0x0201, b.data);
      }
      if (r.kind == GridRow::Kind::Title && c == 0 && r.cells.size() > 1) {
        merges.emplace_back(static_cast<uint16_t>(row), static_cast<uint16_t>(r.cells.size() - 1));
        break;
      }
    }
    ++row;
  });
  endBlock();

  // ---- globals
  Bytes g;
  auto bof = [](Bytes& b, uint16_t kind) {
    Bytes body;
    body.u16(0x0600);
    body.u16(kind);
    body.u16(0x0DBB);
    body.u16(0x07CC);
    body.u32(0);
    body.u32(0x06);
    b.record(0x0809, body.data);
  };
  bof(g, 0x0005);
  {
    Bytes b;
    b.u16(1200);  // UTF-16
    g.record(0x0042, b.data);
  }
  {
    Bytes b;
    b.u16(0);
    b.u16(0);
    b.u16(0x4000);
    b.u16(0x2000);
    b.u16(0x0038);
    b.u16(0);
    b.u16(0);
    b.u16(1);
    b.u16(0x0258);
    g.record(0x003D, b.data);  // WINDOW1
  }
  g.record(0x0031, FontRecord(fontName, fontSize, false));
  g.record(0x0031, FontRecord(fontName, fontSize, true));
  g.record(0x0031, FontRecord(fontName, fontSize, false));
  g.record(0x0031, FontRecord(fontName, fontSize, false));
  g.record(0x0031, FontRecord(fontName, 12, true));  // index 5: font index 4 does not exist in BIFF
  for (const auto& [f, i] : formats) {
    Bytes b;
    b.u16(i);
    std::u16string u = Utf16(f);
    b.u16(static_cast<uint16_t>(u.size()));
    b.u8(1);
    for (char16_t ch : u) b.u16(ch);
    g.record(0x041E, b.data);
  }
  for (int i = 0; i < 16; ++i) g.record(0x00E0, Xf(0, 0, i < 15, 0, 0, false));
  for (const XfKey& k : xfOrder)
    g.record(0x00E0, Xf(k.bold ? 1 : 0, k.format, false, k.align, k.filled ? 0x16 : 0, k.wrap));
  {
    Bytes b;
    b.u16(0x8000);
    b.u8(0);
    b.u8(0xFF);
    g.record(0x0293, b.data);  // STYLE "Normal"
  }
  size_t boundSheetAt = g.size();
  {
    Bytes b;
    b.u32(0);  // patched below
    b.u16(0);
    b.raw(ShortString("Report"));
    g.record(0x0085, b.data);
  }
  Bytes ext;
  sst.write(g, ext);
  g.record(0x00FF, ext.data);
  g.record(0x000A, "");

  // ---- sheet
  const uint32_t sheetStart = static_cast<uint32_t>(g.size());
  std::memcpy(&g.data[boundSheetAt + 4], &sheetStart, 4);  // little-endian host (x86-64)
  Bytes s;
  bof(s, 0x0010);
  {
    const auto& widths = grid.columnWidths();
    for (size_t c = 0; c < widths.size(); ++c) {
      Bytes b;
      b.u16(static_cast<uint16_t>(c));
      b.u16(static_cast<uint16_t>(c));
      double chars = widths[c] / 7.0;
      b.u16(static_cast<uint16_t>(std::min(255.0, chars) * 256));
      b.u16(15);
      b.u16(0);
      b.u16(0);
      s.record(0x007D, b.data);  // COLINFO
    }
  }
  {
    Bytes b;
    b.u32(0);
    b.u32(row);
    b.u16(0);
    b.u16(static_cast<uint16_t>(columnCount));
    b.u16(0);
    s.record(0x0200, b.data);  // DIMENSIONS
  }
  s.raw(sheetCells.data);
  sheetCells.data.clear();
  if (!merges.empty()) {
    Bytes b;
    b.u16(static_cast<uint16_t>(merges.size()));
    for (const auto& [r, last] : merges) {
      b.u16(r);
      b.u16(r);
      b.u16(0);
      b.u16(last);
    }
    s.record(0x00E5, b.data);
  }
  {
    Bytes b;
    b.u16(0x06B6);  // grid lines, headers, zeros, default grid colour, outline symbols, selected, active
    b.u16(0);
    b.u16(0);
    b.u16(0x40);
    b.u16(0);
    b.u16(0);
    b.u16(0);
    b.u32(0);
    s.record(0x023E, b.data);  // WINDOW2
  }
  s.record(0x000A, "");
  std::string stream = std::move(g.data);
  stream += s.data;
  // Streams below 4096 bytes would go to the compound file's mini stream, which some readers of Excel 97 files
  // do not expect; padding after the last EOF record is ignored by readers.
  if (stream.size() < 4096) stream.resize(4096, '\0');

  std::call_once(gsfOnce, [] { gsf_init(); });
  GError* err = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
  if (!sink) {
    std::string why = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    throw ReportWriteError("Cannot create XLS file " + path + ": " + why);
  }
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  g_object_unref(sink);
  bool ok = true;
  {
    GsfOutput* wb = gsf_outfile_new_child(ole, "Workbook", FALSE);
    ok = gsf_output_write(wb, stream.size(), reinterpret_cast<const guint8*>(stream.data())) && ok;
    ok = gsf_output_close(wb) && ok;
    g_object_unref(wb);
  }
  {
    GsfDocMetaData* meta = gsf_doc_meta_data_new();
    GValue* value = g_new0(GValue, 1);
    g_value_init(value, G_TYPE_STRING);
    g_value_set_string(value, title.c_str());
    gsf_doc_meta_data_insert(meta, g_strdup(GSF_META_NAME_TITLE), value);
    GsfOutput* summary = gsf_outfile_new_child(ole, "\005SummaryInformation", FALSE);
    ok = gsf_doc_meta_data_write_to_msole(meta, summary, FALSE) && ok;
    ok = gsf_output_close(summary) && ok;
    g_object_unref(summary);
    g_object_unref(meta);
  }
  ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
  g_object_unref(ole);
  if (!ok) throw ReportWriteError("Cannot write XLS file " + path);
}

}  // namespace platform::report
