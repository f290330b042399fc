/*
 * Writes a report as an OpenDocument spreadsheet. TableGrid flattens the report into rows of
 * cells, and WriteOds walks those rows once to build the rows of content.xml. Cell, data, column
 * and row styles are created the first time they are needed and named by running count. Because
 * the style XML only exists once all rows are done, the head of content.xml is assembled after the
 * rows. The parts are then packed with libzip, and the zip source refers to the strings without
 * copying them, so every string must live until zip_close.
 */
#include <zip.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "platform/report/Format.h"
#include "platform/report/TableGrid.h"
#include "platform/report/Writers.h"

namespace platform::report {

namespace {

// Escapes XML specials. CR is dropped, a tab becomes a text:tab element, LF is kept, and other
// control characters are dropped.
void AppendXml(std::string& out, std::string_view s) {
  for (unsigned char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\r': break;
      case '\t': out += "<text:tab/>"; break;
      default:
        if (c < 0x20 && c != '\n') break;  // not allowed in XML 1.0
        out += static_cast<char>(c);
    }
  }
}

std::string Xml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  AppendXml(out, s);
  return out;
}

// Text with line breaks (CR LF, LF or CR alone): one paragraph per line.
void AppendParagraphs(std::string& out, std::string_view text) {
  // Example: "a\r\nb\rc" gives three paragraphs a, b and c. Empty text gives one empty paragraph,
  // and a trailing line break gives an empty last paragraph.
  for (;;) {
    const size_t end = text.find_first_of("\r\n");
    out += "<text:p>";
    AppendXml(out, text.substr(0, end));
    out += "</text:p>";
    if (end == std::string_view::npos) return;
    // A CR LF pair is skipped as one break, so it does not produce an empty paragraph between its
    // two characters.
    text.remove_prefix(text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
  }
}

std::string Number(double v) {
  char buf[64];
  // 15 significant digits, so 0.1 is written as "0.1" rather than with binary noise. Very large or
  // very small values come out in exponent form.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string IsoDate(double days) {
  DateParts p = DecodeDateTime(days);
  char buf[64];
  // Only whole seconds reach the cell value; DecodeDateTime supplies the parts.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

std::string ColorText(Color c) {
  char buf[16];
  // Only the low 24 bits count. Example: 0xC0C0C0 gives "#C0C0C0".
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c) & 0xFFFFFF);
  return buf;
}

// The parts are not copied: they must stay alive until zip_close.
enum class Packing { Stored, Deflated, DeflatedFast };

void AddEntry(zip_t* z, const char* name, const std::vector<const std::string*>& parts, Packing packing) {
  std::vector<zip_buffer_fragment_t> fragments;
  for (const std::string* p : parts)
    if (!p->empty()) fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(p->data())), p->size()});
  zip_source_t* src = zip_source_buffer_fragment(z, fragments.data(), fragments.size(), 0);
  if (!src) throw ReportWriteError(std::string("Cannot add ") + name + ": " + zip_strerror(z));
  zip_int64_t index = zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  // When zip_file_add fails, the source was not taken over by the archive, so it is freed here.
  if (index < 0) {
    zip_source_free(src);
    throw ReportWriteError(std::string("Cannot add ") + name + ": " + zip_strerror(z));
  }
  // Packing::Deflated leaves the entry at libzip's default method. DeflatedFast asks for deflate
  // at level 1.
  if (packing == Packing::Stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  if (packing == Packing::DeflatedFast)
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
}

// The data style of a spreadsheet date format ("dd.mm.yyyy", "hh:mm", "dd.mm.yyyy hh:mm:ss", "h:mm am/pm"),
// so that the cell shows what the XLSX and XLS writers' cells with the same format show. "m" means minutes
// right after an hour or right before a second, else the month; only time parts make a time style.
std::string OdsDateTimeStyle(const std::string& name, const std::string& spreadsheetFormat) {
  // The locale a format names for its month and day names ("[$-407]mmmm") becomes the style's language.
  std::string format = spreadsheetFormat, language;
  // Example: "[$-407]dddd" reads hex 407, which the table maps to de/DE, and leaves "dddd" to
  // parse. For a locale not in the table, the prefix is still stripped but no language is set.
  if (format.rfind("[$-", 0) == 0 && format.find(']') != std::string::npos) {
    const std::size_t end = format.find(']');
    const unsigned long locale = std::strtoul(format.substr(3, end - 3).c_str(), nullptr, 16);
    static const std::map<unsigned long, std::pair<const char*, const char*>> kLanguages = {{0x407, {"de", "DE"}},
                                                                                            {0x807, {"de", "CH"}},
                                                                                            {0xC07, {"de", "AT"}},
                                                                                            {0x409, {"en", "US"}},
                                                                                            {0x809, {"en", "GB"}}};
    if (const auto found = kLanguages.find(locale); found != kLanguages.end())
      language = std::string(" number:language=\"") + found->second.first + "\" number:country=\"" +
                 found->second.second + "\"";
    format.erase(0, end + 1);
  }
  std::string parts, literal;
  bool dateParts = false;
  char previous = 0;  // the last date or time letter
  // Literal text between parts is gathered and written as one number:text element.
  auto flushLiteral = [&] {
    if (!literal.empty()) parts += "<number:text>" + Xml(literal) + "</number:text>";
    literal.clear();
  };
  // A run of two or more letters gives the long form. Example: "dd" is a long day, "d" a short
  // one.
  auto style = [](std::size_t count) { return count >= 2 ? " number:style=\"long\"" : ""; };
  for (std::size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    // The "am/pm" match is case-sensitive for the whole run. The index then moves past five
    // characters when there is a slash, otherwise past four.
    if (format.compare(i, 5, "am/pm") == 0 || format.compare(i, 5, "AM/PM") == 0 || format.compare(i, 4, "ampm") == 0) {
      flushLiteral();
      parts += "<number:am-pm/>";
      i += format[i + 2] == '/' ? 5 : 4;
      continue;
    }
    // The text inside quotes is literal. An unterminated quote takes the rest of the format.
    if (c == '"') {
      const std::size_t end = format.find('"', i + 1);
      literal += format.substr(i + 1, (end == std::string::npos ? format.size() : end) - i - 1);
      i = end == std::string::npos ? format.size() : end + 1;
      continue;
    }
    // Separators such as '.', ':' and spaces become literal text.
    if (c != 'd' && c != 'm' && c != 'y' && c != 'h' && c != 's') {
      literal += format[i++];
      continue;
    }
    // Counts the run of the same letter, ignoring case. Example: "yyyy" gives 4.
    std::size_t count = 0;
    while (i + count < format.size() && std::tolower(static_cast<unsigned char>(format[i + count])) == c) ++count;
    flushLiteral();
    if (c == 'd') {
      dateParts = true;
      // One or two d's give the day, three a short weekday, four or more a long weekday.
      parts += count >= 3 ? std::string("<number:day-of-week") + (count >= 4 ? " number:style=\"long\"" : "") + "/>"
                          : "<number:day" + std::string(style(count)) + "/>";
    } else if (c == 'y') {
      dateParts = true;
      // "yy" gives a two-digit year; three or more y's give the long year.
      parts += "<number:year" + std::string(count >= 3 ? " number:style=\"long\"" : "") + "/>";
    } else if (c == 'h') {
      parts += "<number:hours" + std::string(style(count)) + "/>";
    } else if (c == 's') {
      parts += "<number:seconds" + std::string(style(count)) + "/>";
    } else {
      // Looks past non-letters to the next letter. Example: in "hh:mm" the previous letter h makes
      // minutes, in "mm:ss" the next letter s makes minutes, and in "dd.mm.yyyy" m is the month.
      std::size_t next = i + count;
      while (next < format.size() && !std::isalpha(static_cast<unsigned char>(format[next]))) ++next;
      const bool minutes =
          previous == 'h' || (next < format.size() && std::tolower(static_cast<unsigned char>(format[next])) == 's');
      if (minutes) {
        parts += "<number:minutes" + std::string(style(count)) + "/>";
      } else {
        dateParts = true;
        parts += "<number:month" + std::string(style(count)) + (count >= 3 ? " number:textual=\"true\"" : "") + "/>";
      }
    }
    previous = c;
    i += count;
  }
  flushLiteral();
  // A format with only hours, minutes, seconds or am/pm becomes a time style; any date part makes
  // it a date style.
  const char* element = dateParts ? "number:date-style" : "number:time-style";
  return std::string("<") + element + " style:name=\"" + name + "\"" + language + ">" + parts + "</" + element + ">";
}

}  // namespace

void WriteOds(const Report& report, const std::string& path, const std::string& title) {
  TableGrid grid(report, true);
  // Arial is used when the grid's font has no name.
  const std::string fontName = grid.font().name.empty() ? "Arial" : grid.font().name;

  // Cell styles are made on demand: (bold, fill, number format, title, wrap, alignment) -> style name.
  std::map<std::tuple<bool, Color, std::string, bool, bool, HAlign>, std::string> cellStyles;
  std::map<std::string, std::string> dataStyles;  // number format -> data style name
  std::string autoStyles, dataStyleXml;
  // Static so that the reference returned for cells without a number format stays valid. The other
  // references point into std::map nodes, which never move.
  static const std::string kNoDataStyle;
  auto dataStyleFor = [&](const GridCell& cell) -> const std::string& {
    if (cell.numberFormat.empty()) return kNoDataStyle;
    auto it = dataStyles.find(cell.numberFormat);
    if (it != dataStyles.end()) return it->second;
    // Styles are never erased, so the count gives unique names N1, N2 and so on.
    std::string name = "N" + std::to_string(dataStyles.size() + 1);
    if (cell.type == GridCell::Type::Date) {
      dataStyleXml += OdsDateTimeStyle(name, cell.numberFormat);
    } else {
      // Counts the zeros right after the first dot. Example: "#,##0.00" gives 2 decimals, and its
      // comma turns grouping on.
      size_t dot = cell.numberFormat.find('.');
      int decimals = 0;
      if (dot != std::string::npos)
        while (dot + 1 + static_cast<size_t>(decimals) < cell.numberFormat.size() &&
               cell.numberFormat[dot + 1 + static_cast<size_t>(decimals)] == '0')
          ++decimals;
      dataStyleXml += "<number:number-style style:name=\"" + name + "\"><number:number number:decimal-places=\"" +
                      std::to_string(decimals) + "\" number:min-integer-digits=\"1\"" +
                      (cell.numberFormat.find(',') != std::string::npos ? " number:grouping=\"true\"" : "") +
                      "/></number:number-style>";
    }
    return dataStyles.emplace(cell.numberFormat, name).first->second;
  };
  auto styleFor = [&](const GridCell& cell, bool isTitle) -> const std::string& {
    const std::string& dataStyle = dataStyleFor(cell);
    // Block and Left both map to Left, so they share one style.
    const HAlign align = cell.align == HAlign::Right || cell.align == HAlign::Center ? cell.align : HAlign::Left;
    auto key = std::make_tuple(cell.bold, cell.fill, dataStyle, isTitle, cell.wrap, align);
    auto it = cellStyles.find(key);
    if (it != cellStyles.end()) return it->second;
    std::string name = "ce" + std::to_string(cellStyles.size() + 1);
    autoStyles += "<style:style style:name=\"" + name + "\" style:family=\"table-cell\"" +
                  (dataStyle.empty() ? "" : " style:data-style-name=\"" + dataStyle + "\"") + ">";
    // The lines of a row that wraps start at its top in every cell.
    autoStyles += "<style:table-cell-properties style:vertical-align=\"top\"";
    if (cell.fill != kColorNone) autoStyles += " fo:background-color=\"" + ColorText(cell.fill) + "\"";
    if (cell.wrap) autoStyles += " fo:wrap-option=\"wrap\"";
    // A fixed alignment source makes the cell follow the paragraph alignment below rather than one
    // chosen by value type.
    if (align != HAlign::Left) autoStyles += " style:text-align-source=\"fix\"";
    autoStyles += "/>";
    if (align != HAlign::Left)
      autoStyles += std::string("<style:paragraph-properties fo:text-align=\"") +
                    (align == HAlign::Right ? "end" : "center") + "\"/>";
    autoStyles += "<style:text-properties style:font-name=\"" + Xml(fontName) + "\"" +
                  (cell.bold ? " fo:font-weight=\"bold\"" : "") + (isTitle ? " fo:font-size=\"12pt\"" : "") + "/>";
    autoStyles += "</style:style>";
    return cellStyles.emplace(key, name).first->second;
  };

  std::string columns;
  const auto& widths = grid.columnWidths();
  for (size_t c = 0; c < widths.size(); ++c) {
    char w[32];
    // Report units become centimetres. Example: 377.953 units gives "10.000cm".
    std::snprintf(w, sizeof w, "%.3fcm", widths[c] / kUnitsPerCm);
    autoStyles += "<style:style style:name=\"co" + std::to_string(c + 1) +
                  "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" + w +
                  "\"/></style:style>";
    columns += "<table:table-column table:style-name=\"co" + std::to_string(c + 1) + "\"/>";
  }

  // Row styles of the rows taller than one line, by height in tenths of a point. The height holds: LibreOffice
  // would fit the row to fewer lines than it then prints.
  std::map<long, std::string> rowStyles;
  std::string rows;
  // Room for all rows, estimated from the first ones: the markup is not copied over and over as it grows.
  const size_t rowCount = grid.rowCount();
  size_t rowsDone = 0;
  grid.forEachRow([&](const GridRow& row) {
    // After 63 rows, their average size times the row count plus a tenth is reserved. Example:
    // 6300 bytes with 1000 rows reserves 100 * 1000 / 10 * 11 = 110000.
    if (++rowsDone == 64 && rowCount > 128) rows.reserve(rows.size() / 63 * rowCount / 10 * 11);
    if (row.height > 0) {
      // Heights that round to the same tenth share one style. Example: 27.35 rounds to 274, which
      // gives "27.4pt". A row without a positive height gets no style and keeps the default
      // height.
      const long tenths = std::lround(row.height * 10);
      auto style = rowStyles.find(tenths);
      if (style == rowStyles.end()) {
        style = rowStyles.emplace(tenths, "ro" + std::to_string(rowStyles.size() + 1)).first;
        char height[32];
        std::snprintf(height, sizeof height, "%.1fpt", static_cast<double>(tenths) / 10);
        autoStyles += "<style:style style:name=\"" + style->second +
                      "\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"" + height +
                      "\" style:use-optimal-row-height=\"false\"/></style:style>";
      }
      rows += "<table:table-row table:style-name=\"" + style->second + "\">";
    } else {
      rows += "<table:table-row>";
    }
    bool isTitle = row.kind == GridRow::Kind::Title;
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const GridCell& cell = row.cells[c];
      // Appended piece by piece: the rows are the bulk of the file.
      rows += "<table:table-cell table:style-name=\"";
      rows += styleFor(cell, isTitle);
      rows += '"';
      size_t covered = 0;
      // A title row's first cell spans all its columns. The others are written as covered cells,
      // and the break below skips the rest. Example: 5 cells give a span of 5 and 4 covered cells.
      if (isTitle && c == 0 && row.cells.size() > 1) {
        rows += " table:number-columns-spanned=\"";
        rows += std::to_string(row.cells.size());
        rows += '"';
        covered = row.cells.size() - 1;
      }
      // Each case leaves its attribute value open; the quote at the next step closes it. An empty
      // cell opens no attribute.
      switch (cell.type) {
        case GridCell::Type::Number:
          rows += " office:value-type=\"float\" office:value=\"";
          rows += Number(cell.number);
          break;
        case GridCell::Type::Date:
          rows += " office:value-type=\"date\" office:date-value=\"";
          rows += IsoDate(cell.number);
          break;
        case GridCell::Type::Text: rows += " office:value-type=\"string"; break;
        case GridCell::Type::Empty: break;
      }
      // An empty cell is closed at once and carries only its style, with no paragraphs.
      if (cell.type == GridCell::Type::Empty) {
        rows += "/>";
      } else {
        rows += "\">";
        AppendParagraphs(rows, cell.text);
        rows += "</table:table-cell>";
      }
      if (covered) {
        rows += "<table:covered-table-cell table:number-columns-repeated=\"" + std::to_string(covered) + "\"/>";
        break;
      }
    }
    rows += "</table:table-row>";
  });

  const std::string ns =
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
      " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
      " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
      " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
      " office:version=\"1.2\"";
  // content.xml in three parts, so that the rows (the bulk of it) are never copied
  const std::string contentHead =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + ns +
      "><office:font-face-decls><style:font-face style:name=\"" + Xml(fontName) + "\" svg:font-family=\"" +
      Xml(fontName) + "\"/></office:font-face-decls><office:automatic-styles>" + dataStyleXml + autoStyles +
      "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"Report\">" + columns;
  const std::string contentTail = "</table:table></office:spreadsheet></office:body></office:document-content>";
  std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + ns +
                       "><office:styles><style:default-style style:family=\"table-cell\"><style:text-properties "
                       "style:font-name=\"" +
                       Xml(fontName) + "\"/></style:default-style></office:styles></office:document-styles>";
  std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta" + ns +
                     "><office:meta><dc:title>" + Xml(title) +
                     "</dc:title><meta:generator>OV Cloud</meta:generator></office:meta></office:document-meta>";
  std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";

  const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw ReportWriteError("Cannot create ODS file " + path);
  // zip_discard on failure means no partial file is written in place of the target.
  try {
    // The media type must be the first entry, stored uncompressed, so that a reader can sniff the kind.
    AddEntry(z, "mimetype", {&mimetype}, Packing::Stored);
    AddEntry(z, "META-INF/manifest.xml", {&manifest}, Packing::Deflated);
    // The rows are the bulk: the fastest deflate level takes a fraction of the default's time for a file about
    // one and a half times as large.
    AddEntry(z, "content.xml", {&contentHead, &rows, &contentTail}, Packing::DeflatedFast);
    AddEntry(z, "styles.xml", {&styles}, Packing::Deflated);
    AddEntry(z, "meta.xml", {&meta}, Packing::Deflated);
  } catch (...) {
    zip_discard(z);
    throw;
  }
  // On failure the archive stays open, so it is discarded after the message is read.
  if (zip_close(z) != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    throw ReportWriteError("Cannot write ODS file: " + why);
  }
}

}  // namespace platform::report
