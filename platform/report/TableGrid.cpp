#include "platform/report/TableGrid.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/report/Layout.h"
#include "platform/report/ReportRun.h"

namespace platform::report {

namespace {

bool HasMemos(const Band* b) {
  if (!b || !b->visible) return false;
  for (const auto& o : b->objects)
    if (o->visible && o->kind() == Object::Kind::Memo) return true;
  return false;
}

// "%.2f" -> "0.00", "%d%%" -> "0\%", "%.1n" -> "#,##0.0"
std::string SpreadsheetNumberFormat(const std::string& delphi) {
  size_t pct = delphi.find('%');
  if (pct == std::string::npos) return "General";
  std::string prefix = delphi.substr(0, pct);
  size_t i = pct + 1;
  while (i < delphi.size() && (std::isdigit(static_cast<unsigned char>(delphi[i])) || delphi[i] == '-')) ++i;
  int decimals = -1;
  if (i < delphi.size() && delphi[i] == '.') {
    decimals = 0;
    ++i;
    while (i < delphi.size() && std::isdigit(static_cast<unsigned char>(delphi[i])))
      decimals = decimals * 10 + (delphi[i++] - '0');
  }
  char type = i < delphi.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(delphi[i]))) : 'g';
  std::string suffix = i + 1 < delphi.size() ? delphi.substr(i + 1) : "";
  std::string core;
  if (type == 'd' || type == 'u')
    core = "0";
  else if (type == 'f' || type == 'n' || type == 'm') {
    if (decimals < 0) decimals = 2;
    core = type == 'f' ? "0" : "#,##0";
    if (decimals > 0) core += "." + std::string(static_cast<size_t>(std::min(decimals, 15)), '0');
  } else {
    core = "General";
  }
  auto literal = [](const std::string& s) {
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
      if (s[k] == '%' && k + 1 < s.size() && s[k + 1] == '%') ++k;
      out += s[k];
    }
    return out.empty() ? out : "\"" + out + "\"";
  };
  return literal(prefix) + core + literal(suffix);
}

// Delphi date tokens as spreadsheet tokens: minutes are "n" in Delphi and "m" after "h" in spreadsheets. A format
// that shows month or day names ("mmm", "ddd" and longer) names the locale of those names ("[$-407]"), so that
// every spreadsheet program shows the names the PDF shows rather than those of its own language.
std::string SpreadsheetDateFormat(const std::string& delphi, unsigned locale) {
  std::string out;
  for (char c : delphi) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'n') l = 'm';
    out += l;
  }
  const bool names = out.find("mmm") != std::string::npos || out.find("ddd") != std::string::npos;
  if (!names || locale == 0) return out;
  char tag[16];
  std::snprintf(tag, sizeof tag, "[$-%X]", locale);
  return tag + out;
}

}  // namespace

namespace {
// Spreadsheet programs keep a little room at the edges of a cell's text (points).
constexpr double kCellMargins = 6;
constexpr double kPointsPerUnit = 72.0 / 96.0;
}  // namespace

// A font of the sheet as a spreadsheet program sets it: the font as named (fontconfig picks the substitute that
// LibreOffice picks), its characters' advances in points learnt one at a time. Lines are filled word by word as
// spreadsheet programs break them, without kerning, which only narrows a line.
class TableGrid::SheetFont {
 public:
  SheetFont(const std::string& name, double size, bool bold) {
    InitialiseReportEngine();
    PangoFontMap* map = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(map);
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 72);
    pango_context_set_round_glyph_positions(context_, FALSE);  // advances to a fraction of a point
    layout_ = pango_layout_new(context_);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, ((name.empty() ? std::string("Arial") : name) + ",sans-serif").c_str());
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout_, "Äg", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    // Spreadsheet programs give a line at least 1.2 times the font's size (LibreOffice a little less).
    lineHeight_ = std::max(static_cast<double>(logical.height) / PANGO_SCALE, 1.2 * size);
    // No character of a Latin font is wider than 1.1 em (the widest, "W", "@", "Æ" or a dash, take about one).
    widest_ = 1.1 * size;
  }
  ~SheetFont() {
    g_object_unref(layout_);
    g_object_unref(context_);
  }
  SheetFont(const SheetFont&) = delete;
  SheetFont& operator=(const SheetFont&) = delete;

  double lineHeight() const { return lineHeight_; }

  // The widest run of characters between blanks (points).
  double longestWord(std::string_view text) {
    double longest = 0, word = 0;
    for (const char* p = text.data(); p < text.data() + text.size();) {
      const char* next = g_utf8_find_next_char(p, text.data() + text.size());
      if (!next) next = text.data() + text.size();
      const gunichar c = g_utf8_get_char_validated(p, next - p);
      p = next;
      if (c == ' ' || c == '\n' || c == '\r')
        word = 0;
      else
        longest = std::max(longest, word += c < 0x110000 ? advance(c) : widest_);
    }
    return longest;
  }

  // How many lines the text takes in a cell whose text is `width` points wide.
  int lines(std::string_view text, double width) {
    // Any character is at most as wide as the widest Latin one for each of its bytes.
    if (text.find_first_of("\r\n") == std::string_view::npos && static_cast<double>(text.size()) * widest_ <= width)
      return 1;
    int lines = 0;
    double x = 0, word = 0;
    bool started = false;
    const auto place = [&] {
      if (!started)
        x = word;
      else if (x + advance(' ') + word <= width)
        x += advance(' ') + word;
      else
        ++lines, x = word;
      started = true;
      for (; width > 0 && x > width; x -= width) ++lines;  // a word wider than the cell breaks inside
      word = 0;
    };
    ++lines;
    for (const char* p = text.data(); p < text.data() + text.size();) {
      const char* next = g_utf8_find_next_char(p, text.data() + text.size());
      if (!next) next = text.data() + text.size();
      const gunichar c = g_utf8_get_char_validated(p, next - p);
      p = next;
      // A line breaks at LF and at a CR alone; the CR of CR LF is nothing of its own.
      if (c == '\n' || (c == '\r' && (p == text.data() + text.size() || *p != '\n'))) {
        if (word > 0 || !started) place();
        ++lines, x = 0, started = false;
      } else if (c == ' ') {
        if (word > 0) place();
      } else if (c != '\r') {
        word += c < 0x110000 ? advance(c) : widest_;
      }
    }
    if (word > 0) place();
    return lines;
  }

 private:
  double advance(gunichar c) {
    double& known = c < 0x100 ? latin_[c] : others_[c];
    if (known < 0) {
      char utf8[8];
      pango_layout_set_text(layout_, utf8, g_unichar_to_utf8(c, utf8));
      PangoRectangle logical;
      pango_layout_get_extents(layout_, nullptr, &logical);
      known = static_cast<double>(logical.width) / PANGO_SCALE;
    }
    return known;
  }

  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
  double lineHeight_ = 0, widest_ = 0;
  std::array<double, 0x100> latin_ = MakeUnknown();
  std::unordered_map<gunichar, double> others_;
  static std::array<double, 0x100> MakeUnknown() {
    std::array<double, 0x100> a;
    a.fill(-1);
    return a;
  }
};

TableGrid::SheetFont& TableGrid::sheetFont(bool bold, bool title) {
  std::unique_ptr<SheetFont>& font = title ? titleFont_ : bold ? boldFont_ : plainFont_;
  if (!font) font = std::make_unique<SheetFont>(font_.name, title ? 12 : (font_.size > 0 ? font_.size : 10), bold);
  return *font;
}

void TableGrid::fitRow(GridRow& row) {
  const bool title = row.kind == GridRow::Kind::Title;
  row.height = 0;
  if (!fitTexts_) return;
  for (size_t c = 0; c < row.cells.size(); ++c) {
    GridCell& cell = row.cells[c];
    cell.wrap = false;
    if (cell.type != GridCell::Type::Text || cell.text.empty()) continue;
    // A text runs on into the empty cells it spans; only the title's cells are merged, so any other text that
    // does not fit them on one line wraps in its own column.
    double spanned = 0;
    for (size_t k = c; k < c + static_cast<size_t>(std::max(cell.span, 1)) && k < widths_.size(); ++k)
      spanned += widths_[k];
    SheetFont& font = sheetFont(cell.bold || title, title);
    const auto points = [&](double units) { return units * kPointsPerUnit - kCellMargins; };
    if (font.lines(cell.text, points(spanned)) < 2) continue;
    const int lines = title ? font.lines(cell.text, points(spanned)) : font.lines(cell.text, points(widths_[c]));
    cell.wrap = true;
    row.height = std::max(row.height, lines * font.lineHeight() + 2);
  }
}

TableGrid::TableGrid(const Report& report, bool fitTexts) : report_(report), fitTexts_(fitTexts) {
  const Page* page = report.findPage("Page1");
  if (!page && !report.pages.empty()) page = report.pages.front().get();
  if (!page) return;
  font_ = page->font;
  for (const auto& b : page->bands) {
    if (b->kind == BandKind::ReportTitle && !title_) title_ = b.get();
    if (b->kind == BandKind::ColumnHeader && !header_) header_ = b.get();
    if (b->kind == BandKind::MasterData && !master_) master_ = b.get();
    if (b->kind == BandKind::ReportSummary && !summary_) summary_ = b.get();
  }
  std::vector<double> edges;
  double right = 0;
  for (const Band* b : {header_, master_, summary_}) {
    if (!HasMemos(b)) continue;
    std::vector<std::pair<const Memo*, std::pair<double, double>>> placed;
    arrange(*b, placed);
    for (const auto& [memo, pos] : placed) {
      edges.push_back(pos.first);
      right = std::max(right, pos.first + pos.second);
    }
  }
  if (edges.empty()) {
    edges.push_back(0);
    right = 8 * kUnitsPerCm;
  }
  edges.push_back(right);
  std::sort(edges.begin(), edges.end());
  for (double e : edges)
    if (edges_.empty() || e - edges_.back() > 1.0) edges_.push_back(e);
  if (edges_.size() < 2) edges_.push_back(edges_.front() + 2 * kUnitsPerCm);
  for (size_t i = 0; i + 1 < edges_.size(); ++i) widths_.push_back(edges_[i + 1] - edges_[i]);
  // A column is at least as wide as the words of its heading: narrower, a spreadsheet program would break one
  // inside or let it run into the next heading.
  if (fitTexts_ && HasMemos(header_)) {
    ReportRun run(report_);
    std::vector<std::pair<const Memo*, std::pair<double, double>>> placed;
    arrange(*header_, placed);
    for (const auto& [memo, pos] : placed) {
      const size_t column = static_cast<size_t>(columnOf(pos.first));
      if (column + 1 < edges_.size() && edges_[column + 1] < pos.first + pos.second - 1.0) continue;  // spans more
      const double word =
          sheetFont((memo->font.style & kFontBold) != 0, false).longestWord(run.evaluateMemo(*memo, false).text);
      widths_[column] = std::max(widths_[column], (word + kCellMargins) / kPointsPerUnit);
    }
  }
}

TableGrid::~TableGrid() = default;

void TableGrid::arrange(const Band& band, std::vector<std::pair<const Memo*, std::pair<double, double>>>& out) const {
  // Export layouts place their cells from the left; left-aligned cells stack in the order of their positions.
  std::vector<const Memo*> memos;
  for (const auto& o : band.objects)
    if (o->visible && o->kind() == Object::Kind::Memo) memos.push_back(static_cast<const Memo*>(o.get()));
  std::vector<const Memo*> lefts;
  for (const Memo* m : memos)
    if (m->bandAlign == BandAlign::Left) lefts.push_back(m);
  std::stable_sort(lefts.begin(), lefts.end(), [](const Memo* a, const Memo* b) { return a->left < b->left; });
  double edge = 0;
  for (const Memo* m : memos) {
    double w = m->width > 0 ? m->width : 2 * kUnitsPerCm;
    if (m->bandAlign == BandAlign::Left) continue;
    out.push_back({m, {std::max(0.0, m->left), w}});
  }
  for (const Memo* m : lefts) {
    double w = m->width > 0 ? m->width : 2 * kUnitsPerCm;
    out.push_back({m, {edge, w}});
    edge += w;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
}

int TableGrid::columnOf(double left) const {
  int best = 0;
  double bestDistance = 1e300;
  for (size_t i = 0; i + 1 < edges_.size(); ++i) {
    double d = std::fabs(edges_[i] - left);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

size_t TableGrid::rowCount() const {
  size_t n = 0;
  if (HasMemos(title_)) ++n;
  if (HasMemos(header_)) ++n;
  if (master_ && master_->visible) {
    ReportRun run(report_);
    if (const RowSet* rows = run.dataSetOf(*master_)) n += rows->rowCount();
  }
  if (HasMemos(summary_)) ++n;
  return n;
}

void TableGrid::forEachRow(const std::function<void(const GridRow&)>& sink) {
  ReportRun run(report_);
  const size_t columns = widths_.size();
  GridRow row;

  auto fillBand = [&](const Band& band, GridRow::Kind kind) {
    row.kind = kind;
    row.cells.assign(columns, GridCell());
    std::vector<std::pair<const Memo*, std::pair<double, double>>> placed;
    arrange(band, placed);
    for (const auto& [memo, pos] : placed) {
      int col = columnOf(pos.first);
      GridCell& cell = row.cells[static_cast<size_t>(col)];
      ReportRun::MemoValue v = run.evaluateMemo(*memo, false);
      cell.text = v.text;
      cell.bold = (memo->font.style & kFontBold) != 0;
      cell.fill = run.memoFill(*memo);
      cell.align = memo->hAlign;
      double right = pos.first + pos.second;
      int span = 1;
      while (col + span < static_cast<int>(columns) && edges_[static_cast<size_t>(col + span)] < right - 1.0) ++span;
      cell.span = span;
      const DisplayFormat& df = memo->displayFormat;
      if (v.text.empty()) {
        cell.type = GridCell::Type::Empty;
      } else if (v.singleExpression && df.kind == DisplayFormat::Kind::Numeric && !df.format.empty() &&
                 (v.value.isNumeric() || v.value.isDate())) {
        cell.type = GridCell::Type::Number;
        cell.number = v.value.toDouble();
        cell.numberFormat = SpreadsheetNumberFormat(df.format);
      } else if (v.singleExpression && df.kind == DisplayFormat::Kind::DateTime && !df.format.empty() &&
                 (v.value.isDate() || v.value.isNumeric())) {
        cell.type = GridCell::Type::Date;
        cell.number = v.value.toDouble();
        cell.numberFormat = SpreadsheetDateFormat(df.format, run.formats().spreadsheetLocale);
      } else {
        cell.type = GridCell::Type::Text;
      }
    }
    // a spanning cell covers the empty cells to its right
    for (size_t c = 0; c < columns; ++c)
      for (int k = 1; k < row.cells[c].span && c + static_cast<size_t>(k) < columns; ++k)
        if (row.cells[c + static_cast<size_t>(k)].type != GridCell::Type::Empty) {
          row.cells[c].span = k;
          break;
        }
    fitRow(row);
    sink(row);
  };

  if (HasMemos(title_)) {
    row.kind = GridRow::Kind::Title;
    row.cells.assign(columns, GridCell());
    std::string text;
    bool bold = false;
    for (const auto& o : title_->objects) {
      if (!o->visible || o->kind() != Object::Kind::Memo) continue;
      ReportRun::MemoValue v = run.evaluateMemo(static_cast<const Memo&>(*o), false);
      if (!text.empty() && !v.text.empty()) text += " ";
      text += v.text;
      bold = bold || (static_cast<const Memo&>(*o).font.style & kFontBold);
    }
    row.cells[0].type = text.empty() ? GridCell::Type::Empty : GridCell::Type::Text;
    row.cells[0].text = text;
    row.cells[0].bold = bold;
    row.cells[0].span = static_cast<int>(columns);
    fitRow(row);
    sink(row);
  }
  if (HasMemos(header_)) fillBand(*header_, GridRow::Kind::Header);
  if (master_ && master_->visible) {
    if (const RowSet* rows = run.dataSetOf(*master_)) {
      for (size_t r = 0; r < rows->rowCount(); ++r) {
        run.setRow(rows, r);
        run.setLine(static_cast<int>(r) + 1);
        run.beforeBand(*master_);
        fillBand(*master_, GridRow::Kind::Data);
      }
    }
  }
  if (HasMemos(summary_)) fillBand(*summary_, GridRow::Kind::Summary);
}

}  // namespace platform::report
