#include "platform/report/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/report/GlyphLine.h"
#include "platform/report/ReportRun.h"

namespace platform::report {

namespace {

constexpr double kPointsToUnits = 96.0 / 72.0;

PangoFontDescription* MakeFont(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  // Every font name maps to Liberation Sans (metric-compatible with Arial); fontconfig falls back to DejaVu, and for
  // characters that neither has to any installed font that has them (Noto CJK, Symbola).
  pango_font_description_set_family(d, "Liberation Sans,DejaVu Sans,sans-serif");
  double size = font.size > 0 ? font.size : 10;
  pango_font_description_set_absolute_size(d, size * kPointsToUnits * PANGO_SCALE);
  pango_font_description_set_weight(d, (font.style & kFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (font.style & kFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Characters that shape one to one onto a glyph in a Latin font: printable Latin up to the combining marks (but
// the soft hyphen, which pango hides), dashes, quotes, bullet, ellipsis and the euro sign.
// Characters between which a line never breaks: letters, digits and the separators of numbers, dates and times.
bool JoiningCharacter(gunichar c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == ',' ||
         c == ':' || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool PlainCharacter(gunichar c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300 && c != 0xAD) || (c >= 0x2010 && c <= 0x2026) ||
         c == 0x20AC;
}

// Whether pango broke a line of the layout inside a word, where it draws a hyphen of its own.
bool InsertsHyphen(PangoLayout* layout) {
  if (pango_layout_get_line_count(layout) < 2) return false;
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
  const char* text = pango_layout_get_text(layout);
  const char* counted = text;  // characters are counted up to here into `at`
  glong at = 0;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l && l->next; l = l->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(l->next->data);
    at += g_utf8_pointer_to_offset(counted, text + line->start_index);
    counted = text + line->start_index;
    if (at < count && (attrs[at].break_inserts_hyphen || attrs[at].break_removes_preceding)) return true;
  }
  return false;
}

// Bytes of plain text laid out at a time when a text is longer than two of them.
constexpr size_t kPieceBytes = 4096;

}  // namespace

// The glyphs and kerning of one font as pango shapes them, learnt one character and one pair at a time. A list
// prints tens of thousands of short cells in a handful of fonts; setting them from here spares shaping each one.
struct TextMeasurer::FontGlyphs {
  static constexpr int kNeedsPango = INT_MIN;
  struct Glyph {
    PangoGlyph index = 0;
    int width = kNeedsPango;  // pango units
  };
  PangoLayout* probe = nullptr;  // shapes single characters and pairs
  PangoFont* font = nullptr;     // the first font of the family list
  cairo_scaled_font_t* scaled = nullptr;
  int baseline = 0, pixelHeight = 0;
  int lineHeight = 0;  // pango units: a line of glyphs of this font alone
  std::unordered_map<gunichar, Glyph> glyphs;
  std::unordered_map<uint64_t, int> kerning;  // added to the first character's advance

  ~FontGlyphs() {
    if (font) g_object_unref(font);
    if (probe) g_object_unref(probe);
  }

  // The glyphs of `text` shaped alone, or null unless they form one run in the first font.
  const PangoGlyphString* shape(const char* text, int length) {
    pango_layout_set_text(probe, text, length);
    if (pango_layout_get_line_count(probe) != 1) return nullptr;
    PangoLayoutLine* line = pango_layout_get_line_readonly(probe, 0);
    if (!line->runs || line->runs->next) return nullptr;
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    if (run->item->analysis.font != font) return nullptr;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
      const PangoGlyphInfo& g = run->glyphs->glyphs[i];
      if ((g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) || g.glyph == PANGO_GLYPH_EMPTY || g.geometry.y_offset) return nullptr;
    }
    return run->glyphs;
  }

  const Glyph& glyph(gunichar c) {
    auto [it, added] = glyphs.try_emplace(c);
    if (added) {
      char utf8[8];
      const int n = g_unichar_to_utf8(c, utf8);
      const PangoGlyphString* shaped = shape(utf8, n);
      if (shaped && shaped->num_glyphs == 1 && !shaped->glyphs[0].geometry.x_offset)
        it->second = {shaped->glyphs[0].glyph, shaped->glyphs[0].geometry.width};
    }
    return it->second;
  }

  int kern(gunichar a, const Glyph& ga, gunichar b, const Glyph& gb) {
    auto [it, added] = kerning.try_emplace((static_cast<uint64_t>(a) << 32) | b, kNeedsPango);
    if (added) {
      char utf8[16];
      int n = g_unichar_to_utf8(a, utf8);
      n += g_unichar_to_utf8(b, utf8 + n);
      const PangoGlyphString* shaped = shape(utf8, n);
      // Kerning comes either on the first advance or split between both advances with the second glyph drawn
      // back by its share; either way the second glyph and all after it move by the same amount.
      if (shaped && shaped->num_glyphs == 2 && shaped->glyphs[0].glyph == ga.index &&
          shaped->glyphs[1].glyph == gb.index && !shaped->glyphs[0].geometry.x_offset &&
          !shaped->glyphs[1].geometry.y_offset &&
          shaped->glyphs[1].geometry.width - shaped->glyphs[1].geometry.x_offset == gb.width)
        it->second = shaped->glyphs[0].geometry.width + shaped->glyphs[1].geometry.x_offset - ga.width;
    }
    return it->second;
  }
};

void InitialiseReportEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    FcInit();
    // Pango sets fontconfig up on a thread of its own; laying a text out waits for it, so that nothing is left
    // half done (a process forked meanwhile would wait for that thread forever).
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, "Äg", -1);
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    g_object_unref(layout);
    g_object_unref(context);
  });
}

namespace {

PangoContext* MakeContext(PangoFontMap* map) {
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72);
  // Glyphs go to PDF as outlines at exact positions: rounding each advance to a whole unit would only shift the
  // letters (and make the writer spell out every glyph's position instead of using the font's advances).
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

}  // namespace

TextMeasurer::TextMeasurer() {
  InitialiseReportEngine();
  // A font map of our own: the default one is per thread, and fonts measured here must match the renderer.
  PangoFontMap* map = pango_cairo_font_map_new();
  context_ = MakeContext(map);
  // The glyph cache shapes in a context of its own that drawing never retargets, so that its fonts stay the same.
  glyphContext_ = MakeContext(map);
  g_object_unref(map);
}

TextMeasurer::~TextMeasurer() {
  for (auto& [key, l] : cache_) g_object_unref(l);
  fonts_.clear();
  g_object_unref(glyphContext_);
  g_object_unref(context_);
}

TextMeasurer::FontGlyphs& TextMeasurer::fontGlyphs(const Font& font) {
  const int key = static_cast<int>(font.size * 100) * 8 + (font.style & (kFontBold | kFontItalic));
  std::unique_ptr<FontGlyphs>& f = fonts_[key];
  if (f) return *f;
  f = std::make_unique<FontGlyphs>();
  Font plain = font;
  plain.style &= kFontBold | kFontItalic;
  f->probe = pango_layout_new(glyphContext_);
  PangoFontDescription* d = MakeFont(plain);
  pango_layout_set_font_description(f->probe, d);
  pango_font_description_free(d);
  pango_layout_set_text(f->probe, "Äg", -1);
  PangoLayoutLine* line = pango_layout_get_line_readonly(f->probe, 0);
  if (line && line->runs && !line->runs->next) {
    f->font =
        static_cast<PangoFont*>(g_object_ref(static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font));
    f->scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f->font));
    f->baseline = pango_layout_get_baseline(f->probe);
    int w = 0;
    pango_layout_get_pixel_size(f->probe, &w, &f->pixelHeight);
    PangoRectangle logical;
    pango_layout_get_extents(f->probe, nullptr, &logical);
    f->lineHeight = logical.height;
  }
  return *f;
}

GlyphLine* TextMeasurer::glyphLine(std::string_view text, bool markup, const Font& font) {
  // A trailing space and underlining are left to pango: how it counts and draws them is its own affair.
  if (markup || text.empty() || text.back() == ' ' || (font.style & kFontUnderline)) return nullptr;
  FontGlyphs& f = fontGlyphs(font);
  if (!f.scaled) return nullptr;
  if (!line_) line_ = std::make_unique<GlyphLine>();
  GlyphLine& out = *line_;
  out.font = f.scaled;
  out.baseline = f.baseline;
  out.pixelHeight = f.pixelHeight;
  out.glyphs.clear();
  out.clusters.clear();
  out.unbreakable = true;
  int x = 0;
  gunichar previous = 0;
  const FontGlyphs::Glyph* previousGlyph = nullptr;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c >= 0x110000 || !PlainCharacter(c)) return nullptr;  // also (gunichar)-1 and -2: broken UTF-8
    const FontGlyphs::Glyph& g = f.glyph(c);
    if (g.width == FontGlyphs::kNeedsPango) return nullptr;
    if (previousGlyph) {
      const int k = f.kern(previous, *previousGlyph, c, g);
      if (k == FontGlyphs::kNeedsPango) return nullptr;
      x += k;
    }
    out.unbreakable = out.unbreakable && JoiningCharacter(c);
    const char* next = g_utf8_next_char(p);
    out.glyphs.push_back({g.index, static_cast<double>(x) / PANGO_SCALE, 0});
    out.clusters.push_back({static_cast<int>(next - p), 1});
    // A line wider than pango's units reach (some 30 km of text) is left to pango, which breaks it.
    if (g.width > INT_MAX - x) return nullptr;
    x += g.width;
    previous = c;
    previousGlyph = &g;
    p = next;
  }
  out.width = x;
  return &out;
}

PangoLayout* TextMeasurer::layout(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                                  HAlign align, double overhang) {
  const int pangoWidth = width > 0 && wordWrap ? static_cast<int>(width * PANGO_SCALE) : -1;
  const int pangoOverhang = static_cast<int>(overhang * PANGO_SCALE);
  std::string key;
  key.reserve(text.size() + 48);
  key += std::to_string(static_cast<int>(font.size * 100));
  key += '/';
  key += std::to_string(font.style);
  key += '/';
  key += std::to_string(pangoWidth);
  key += '+';
  key += std::to_string(pangoOverhang);
  key += '/';
  key += static_cast<char>('0' + static_cast<int>(align));
  key += markup ? 'm' : 't';
  key += '/';
  key += text;
  auto hit = cache_.find(key);
  if (hit != cache_.end()) return hit->second;
  if (cache_.size() >= 4096) {
    for (auto& [k, l] : cache_) g_object_unref(l);
    cache_.clear();
  }
  PangoLayout* l = newLayout(text, markup, font, pangoWidth, pangoOverhang, align);
  cache_.emplace(std::move(key), l);
  return l;
}

PangoLayout* TextMeasurer::newLayout(std::string_view text, bool markup, const Font& font, int pangoWidth,
                                     int pangoOverhang, HAlign align) {
  PangoLayout* l = pango_layout_new(context_);
  PangoFontDescription* d = MakeFont(font);
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  if (font.style & kFontUnderline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
  }
  // Markup comes from MiniHtmlToMarkup and always parses; a text that does not is shown plainly all the same.
  if (markup && pango_parse_markup(text.data(), static_cast<int>(text.size()), 0, nullptr, nullptr, nullptr, nullptr))
    pango_layout_set_markup(l, text.data(), static_cast<int>(text.size()));
  else
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
  pango_layout_set_width(l, pangoWidth);
  pango_layout_set_wrap(l, PANGO_WRAP_WORD);
  pango_layout_set_alignment(l, align == HAlign::Right    ? PANGO_ALIGN_RIGHT
                                : align == HAlign::Center ? PANGO_ALIGN_CENTER
                                                          : PANGO_ALIGN_LEFT);
  pango_layout_set_justify(l, align == HAlign::Block);
  // Lines break between words. A word that runs past the line's edge by more than the overhang would be cut off
  // at the edge of its cell: it breaks inside instead, with a hyphen.
  if (pangoWidth > 0)
    for (GSList* line = pango_layout_get_lines_readonly(l); line; line = line->next) {
      PangoRectangle logical;
      pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(line->data), nullptr, &logical);
      if (logical.width > pangoWidth + pangoOverhang) {
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        break;
      }
    }
  return l;
}

double TextMeasurer::lineHeight(const Font& font) {
  std::string key = std::to_string(static_cast<int>(font.size * 100)) + "/" + std::to_string(font.style);
  for (const auto& [k, h] : lineHeights_)
    if (k == key) return h;
  PangoLayout* l = layout("Äg", false, font, 0, false, HAlign::Left);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  lineHeights_.emplace_back(key, h);
  return h;
}

// Breaks a plain text of words and single spaces as pango breaks it (after a space, as many words on a line as fit,
// the space a line ends with not counted), from the widths the glyph cache already has: shaping the whole text
// again in pango for every wrapped cell of a long list cost more than all the rest of its preparation. False,
// with nothing appended, for a text pango must break: other characters (hyphens, slashes, ... break in their own
// ways), runs of spaces, a word wider than the cell, a line that ends at the cell's edge.
namespace {
constexpr int kBreakDoubt = PANGO_SCALE;  // one report unit
}  // namespace

bool TextMeasurer::breakLines(const GlyphLine& line, std::string_view text, const Font& font, int layoutWidth,
                              std::vector<TextLine>* lines, double& height) {
  FontGlyphs& f = fontGlyphs(font);
  std::vector<Word>& words = words_;
  words.clear();
  int at = 0;
  bool wordOpen = false;
  for (size_t g = 0; g < line.glyphs.size(); ++g) {
    const int x = static_cast<int>(std::lround(line.glyphs[g].x * PANGO_SCALE));
    const gunichar c = g_utf8_get_char(text.data() + at);
    if (c == ' ') {
      if (!wordOpen) return false;
      words.back().right = x;
      wordOpen = false;
    } else {
      if (!JoiningCharacter(c)) return false;
      if (!wordOpen) words.push_back({at, x, line.width});
      wordOpen = true;
    }
    at += line.clusters[g].num_bytes;
  }
  if (!wordOpen) return false;
  const size_t first = lines ? lines->size() : 0;
  const auto leaveToPango = [&] {
    if (lines) lines->resize(first);
    return false;
  };
  int count = 0;
  for (size_t w = 0; w < words.size(); ++count) {
    const Word& start = words[w];
    size_t end = w;
    for (; end < words.size(); ++end) {
      const int width = words[end].right - start.left;
      if (width > layoutWidth + kBreakDoubt) break;
      // Pango judges whether a line fits on widths that may differ by the kerning against the space after
      // it: a line ending within a pixel of the cell's edge is left to pango.
      if (width > layoutWidth - kBreakDoubt) return leaveToPango();
    }
    if (end == w) return leaveToPango();  // a word wider than the cell
    const int stop = end < words.size() ? words[end].start : static_cast<int>(text.size());
    if (lines)
      lines->push_back(
          {start.start, stop - start.start, words[end - 1].right - start.left, f.baseline + count * f.lineHeight});
    w = end;
  }
  height = PANGO_PIXELS_CEIL(count * f.lineHeight);
  return true;
}

const WrappedText& TextMeasurer::wrap(const std::string& text, bool markup, const Font& font, double width,
                                      bool wordWrap, double overhang) {
  const int pangoWidth = width > 0 && wordWrap ? static_cast<int>(width * PANGO_SCALE) : -1;
  const int pangoOverhang = static_cast<int>(overhang * PANGO_SCALE);
  const bool pieces = !markup && pangoWidth > 0 && text.size() > 2 * kPieceBytes;
  std::string key;
  if (pieces) {
    key = std::to_string(static_cast<int>(font.size * 100)) + "/" + std::to_string(font.style) + "/" +
          std::to_string(pangoWidth) + "+" + std::to_string(pangoOverhang) + "/" + text;
    if (key == longKey_) return long_;
    longKey_.clear();
  }
  WrappedText& out = pieces ? long_ : short_;
  out.lines.clear();
  out.hyphen = false;
  // Adds the lines of `l` but the last `leaveOut`, placed `top` below the text's top and starting at byte `from`;
  // returns the top of the first line left out (or the bottom of the layout).
  const auto addLines = [&out](PangoLayout* l, int from, int top, int leaveOut) {
    const int count = pango_layout_get_line_count(l);
    PangoLayoutIter* it = pango_layout_get_iter(l);
    int next = top;
    for (int i = 0; i < count - leaveOut; ++i, pango_layout_iter_next_line(it)) {
      const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      out.lines.push_back(
          {{from + line->start_index, line->length, logical.width, top + pango_layout_iter_get_baseline(it)},
           top + logical.y,
           logical.height});
      next = top + logical.y + logical.height;
    }
    PangoRectangle logical;
    if (leaveOut > 0) {
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      next = top + logical.y;
    } else {
      pango_layout_get_extents(l, nullptr, &logical);
      next = std::max(next, top + logical.y + logical.height);
    }
    pango_layout_iter_free(it);
    out.hyphen = out.hyphen || InsertsHyphen(l);
    return next;
  };
  if (!pieces) {
    out.height = addLines(layout(text, markup, font, width, wordWrap, HAlign::Left, overhang), 0, 0, 0);
    return out;
  }
  int top = 0;
  for (size_t from = 0, piece = kPieceBytes;;) {
    size_t end = text.size();
    if (end - from > piece) {
      end = from + piece;
      // Not inside a character, nor between the two of a line break.
      while (end > from &&
             ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 || (text[end] == '\n' && text[end - 1] == '\r')))
        --end;
    }
    const bool last = end == text.size();
    PangoLayout* l = newLayout(std::string_view(text).substr(from, end - from), false, font, pangoWidth, pangoOverhang,
                               HAlign::Left);
    const int count = pango_layout_get_line_count(l);
    if (!last && count < 2) {  // one line longer than the piece: a longer piece
      g_object_unref(l);
      piece *= 2;
      continue;
    }
    // The end of the piece cuts its last line short: the next piece starts with that line.
    const size_t next =
        last ? end : from + static_cast<size_t>(pango_layout_get_line_readonly(l, count - 1)->start_index);
    top = addLines(l, static_cast<int>(from), top, last ? 0 : 1);
    g_object_unref(l);
    if (last) break;
    from = next;
    piece = kPieceBytes;
  }
  out.height = top;
  longKey_ = std::move(key);
  return out;
}

double TextMeasurer::textHeight(const std::string& text, bool markup, const Font& font, double width, bool wordWrap,
                                std::vector<TextLine>* lines, double overhang) {
  if (text.empty()) return lineHeight(font);
  const int layoutWidth = wordWrap && width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1;
  const GlyphLine* line = glyphLine(text, markup, font);
  if (line && line->oneLine(layoutWidth, static_cast<int>(overhang * PANGO_SCALE))) return lineHeight(font);
  double height = 0;
  if (line && breakLines(*line, text, font, layoutWidth, lines, height)) return height;
  const WrappedText& wrapped = wrap(text, markup, font, width, wordWrap, overhang);
  // A plain text broken into lines: where pango broke it, so that drawing can set each line from the glyph cache.
  // Not where pango broke a word and added a hyphen that the text does not hold: pango draws that text.
  if (line && lines && !wrapped.hyphen)
    for (const LineBox& box : wrapped.lines) lines->push_back(box.line);
  return PANGO_PIXELS_CEIL(wrapped.height);
}

double TextMeasurer::textWidth(const std::string& text, bool markup, const Font& font) {
  if (const GlyphLine* line = glyphLine(text, markup, font)) return PANGO_PIXELS_CEIL(line->width);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout(text, markup, font, 0, false, HAlign::Left), nullptr, &logical);
  return logical.width;
}

double TextWidths::lineWidthAt(double share) const {
  const double wanted = std::clamp(share, 0.0, 1.0) * static_cast<double>(rows());
  size_t seen = 0;
  for (const auto& [width, count] : lines) {
    seen += count;
    if (static_cast<double>(seen) >= wanted) return width;
  }
  return widestLine();
}

size_t TextWidths::rowsWithWordsWiderThan(double width) const {
  size_t count = 0;
  for (auto w = words.rbegin(); w != words.rend() && w->first > width; ++w) count += w->second;
  return count;
}

size_t TextWidths::rows() const {
  size_t count = 0;
  for (const auto& [width, rowsOfIt] : lines) count += rowsOfIt;
  return count;
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Calls `word` for each run of characters between blanks.
template <class F>
void ForEachWord(std::string_view text, F&& word) {
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && Blank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !Blank(text[i])) ++i;
    if (i > start) word(text.substr(start, i - start));
  }
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

}  // namespace

double LongestWord(TextMeasurer& measurer, std::string_view text, const Font& font) {
  double widest = 0;
  ForEachWord(text, [&](std::string_view word) {
    widest = std::max(widest, measurer.textWidth(std::string(word), false, font));
  });
  return widest;
}

std::vector<TextWidths> MeasureBandTexts(const Report& report, const Band& band, const std::vector<const Memo*>& memos,
                                         TextMeasurer& measurer) {
  struct Widths {
    double line = 0, word = 0;
    size_t rows = 1;
  };
  struct Seen {
    TextMap<size_t> texts;  // -> index into widths
    TextMap<double> words;
    std::vector<Widths> widths;
  };
  std::vector<Seen> seen(memos.size());
  // Measures a piece of a line in the font: returns its width and widens `word` to its widest word.
  const auto measurePiece = [&](std::string_view piece, const Font& font, double& word, TextMap<double>& words) {
    // A plain piece: its words' widths from the positions of its glyphs, all from the glyph cache.
    if (const GlyphLine* glyphs = measurer.glyphLine(piece, false, font)) {
      int wordStart = -1;
      size_t byte = 0;
      const auto endWord = [&](int x) {
        if (wordStart >= 0) word = std::max(word, static_cast<double>(PANGO_PIXELS_CEIL(x - wordStart)));
        wordStart = -1;
      };
      for (size_t g = 0; g < glyphs->glyphs.size(); ++g) {
        const int x = static_cast<int>(std::lround(glyphs->glyphs[g].x * PANGO_SCALE));
        if (Blank(piece[byte]))
          endWord(x);
        else if (wordStart < 0)
          wordStart = x;
        byte += static_cast<size_t>(glyphs->clusters[g].num_bytes);
      }
      endWord(glyphs->width);
      return static_cast<double>(PANGO_PIXELS_CEIL(glyphs->width));
    }
    ForEachWord(piece, [&](std::string_view w) {
      auto known = words.find(w);
      if (known == words.end())
        known = words.emplace(std::string(w), measurer.textWidth(std::string(w), false, font)).first;
      word = std::max(word, known->second);
    });
    return measurer.textWidth(std::string(piece), false, font);
  };
  ReportRun run(report);
  const RowSet* rows = run.dataSetOf(band);
  const size_t count = rows ? rows->rowCount() : 0;
  for (size_t r = 0; r < count; ++r) {
    run.setRow(rows, r);
    run.setLine(static_cast<int>(r) + 1);
    run.beforeBand(band);
    for (size_t m = 0; m < memos.size(); ++m) {
      const Memo& memo = *memos[m];
      Seen& s = seen[m];
      const std::string text = run.evaluateMemo(memo, false).text;
      if (const auto known = s.texts.find(text); known != s.texts.end()) {
        ++s.widths[known->second].rows;
        continue;
      }
      Widths w;
      for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        // A long line is measured a piece at a time, each piece ending before a blank (so that no word is cut),
        // in a time growing with its length and within what pango's units reach: its width is its pieces'.
        double lineWidth = 0;
        for (size_t from = 0; from < line.size();) {
          size_t to = line.size();
          if (to - from > 2 * kPieceBytes) {
            to = line.find(' ', from + kPieceBytes);
            if (to == std::string_view::npos) to = line.size();
          }
          lineWidth += measurePiece(line.substr(from, to - from), memo.font, w.word, s.words);
          from = to;
        }
        w.line = std::max(w.line, lineWidth);
      }
      s.texts.emplace(text, s.widths.size());
      s.widths.push_back(w);
    }
  }
  // Distinct widths with their rows, narrowest first.
  const auto tally = [](std::vector<std::pair<double, size_t>>& out) {
    std::sort(out.begin(), out.end());
    size_t kept = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (kept > 0 && out[kept - 1].first == out[i].first)
        out[kept - 1].second += out[i].second;
      else
        out[kept++] = out[i];
    }
    out.resize(kept);
  };
  std::vector<TextWidths> out(memos.size());
  for (size_t m = 0; m < memos.size(); ++m) {
    for (const Widths& w : seen[m].widths) {
      out[m].lines.emplace_back(w.line, w.rows);
      out[m].words.emplace_back(w.word, w.rows);
    }
    tally(out[m].lines);
    tally(out[m].words);
  }
  return out;
}

namespace {

struct Placed {
  PreparedItem item;
  double designTop = 0, designHeight = 0;
  bool stretchMax = false, stretchActual = false, shift = false;
};

class Preparer {
 public:
  Preparer(const Report& report, TextMeasurer& measurer) : report_(report), measurer_(measurer), run_(report) {}

  PreparedReport prepare() {
    const Page* page = report_.findPage("Page1");
    if (!page && !report_.pages.empty()) page = report_.pages.front().get();
    if (!page) return {};
    page_ = page;
    marginLeft_ = page->marginLeftMm * kUnitsPerMm;
    marginTop_ = page->marginTopMm * kUnitsPerMm;
    marginBottom_ = page->marginBottomMm * kUnitsPerMm;
    bandWidth_ = page->endlessWidth ? EndlessWidth(*page) : page->contentWidthUnits();

    const Band* title = nullptr;
    const Band* header = nullptr;
    const Band* master = nullptr;
    const Band* summary = nullptr;
    const Band* footer = nullptr;
    for (const auto& b : page->bands) {
      switch (b->kind) {
        case BandKind::ReportTitle:
          if (!title) title = b.get();
          break;
        case BandKind::ColumnHeader:
          if (!header) header = b.get();
          break;
        case BandKind::MasterData:
          if (!master) master = b.get();
          break;
        case BandKind::ReportSummary:
          if (!summary) summary = b.get();
          break;
        case BandKind::PageFooter:
          if (!footer) footer = b.get();
          break;
        default: break;
      }
    }
    header_ = header;
    footer_ = footer;
    footerHeight_ = footer && footer->visible && !page->endlessHeight ? footer->height : 0;

    newPage();
    // The title and the bands it chains, then the column header. A band of them that does not fit below the ones
    // before starts the next page, and one that may split and is taller than a page continues there; the
    // column header comes only after them all.
    inTitle_ = true;
    for (const Band* b = title; b; b = b->child) {
      if (b->visible) place(*b, true);
      if (!b->outlineText.empty() && out_.outlineTitle.empty()) out_.outlineTitle = b->outlineText;
    }
    inTitle_ = false;
    if (header_ && header_->visible && !atPageTop() && y_ + header_->height > bottomLimit())
      breakPage();
    else
      printColumnHeader();
    if (master && master->visible) {
      const RowSet* rows = run_.dataSetOf(*master);
      size_t n = rows ? rows->rowCount() : 0;
      for (size_t r = 0; r < n; ++r) {
        run_.setRow(rows, r);
        run_.setLine(static_cast<int>(r) + 1);
        place(*master, true);
      }
    }
    if (summary && summary->visible) place(*summary, true);

    // Footers last: now the page count is known.
    int total = static_cast<int>(out_.pages.size());
    if (footer && footer->visible && !page->endlessHeight) {
      for (int i = 0; i < total; ++i) {
        run_.setPage(i + 1, total);
        PreparedPage& p = out_.pages[static_cast<size_t>(i)];
        double h = 0;
        std::vector<Placed> items = layoutBand(*footer, h);
        double y = p.height - marginBottom_ - h;
        for (auto& pl : items) {
          pl.item.y += y;
          pl.item.x += marginLeft_;
          p.items.push_back(std::move(pl.item));
        }
      }
    }
    if (page->endlessHeight && !out_.pages.empty()) out_.pages.back().height = y_ + marginBottom_;
    if (page->endlessWidth)
      for (auto& p : out_.pages) p.width = bandWidth_ + marginLeft_ + page->marginRightMm * kUnitsPerMm;
    return std::move(out_);
  }

 private:
  static double EndlessWidth(const Page& page) {
    double w = 0;
    for (const auto& b : page.bands)
      for (const auto& o : b->objects)
        if (o->bandAlign != BandAlign::Width && o->bandAlign != BandAlign::Client) w = std::max(w, o->left + o->width);
    return std::max(w, 1.0);
  }

  void newPage() {
    PreparedPage p;
    p.width = page_->widthUnits();
    p.height = page_->heightUnits();
    out_.pages.push_back(std::move(p));
    run_.setPage(static_cast<int>(out_.pages.size()), static_cast<int>(out_.pages.size()));
    y_ = marginTop_;
  }

  double bottomLimit() const {
    if (page_->endlessHeight) return 1e300;
    return page_->heightUnits() - marginBottom_ - footerHeight_;
  }

  void printColumnHeader() {
    if (header_ && header_->visible) place(*header_, false);
  }

  // Lays out one band at y_, breaking the page first when it does not fit.
  void place(const Band& band, bool mayBreak = false) {
    run_.beforeBand(band);
    double h = 0;
    std::vector<Placed> items = layoutBand(band, h);
    // Only what would not fit on a page of its own is split; anything shorter moves to the next page whole.
    if (mayBreak && band.allowSplit && !page_->endlessHeight && y_ + h > bottomLimit() &&
        h > bottomLimit() - marginTop_ - headerHeightOnPage_ && placeSplit(items, h))
      return;
    if (mayBreak && y_ + h > bottomLimit() && !atPageTop()) breakPage();
    PreparedPage& p = out_.pages.back();
    for (auto& pl : items) {
      pl.item.y += y_;
      pl.item.x += marginLeft_;
      p.items.push_back(std::move(pl.item));
    }
    y_ += h;
  }

  void breakPage() {
    newPage();
    headerHeightOnPage_ = 0;
    double before = y_;
    if (!inTitle_) printColumnHeader();
    headerHeightOnPage_ = y_ - before;
  }

  bool atPageTop() const { return y_ <= marginTop_ + headerHeightOnPage_ + 0.5; }

  static double Units(int pangoUnits) { return static_cast<double>(pangoUnits) / PANGO_SCALE; }

  // A stretched text of a band printed over several pages: its lines and how many of them have printed.
  struct Flow {
    Placed* placed;
    std::string text;  // a plain text, taken from its item: each page's part prints a piece of it
    std::vector<LineBox> lines;
    bool hyphen = false;  // pango added a hyphen where it broke a word: pango draws the parts
    size_t next = 0;
  };

  // Where a piece of a split band lies, in band coordinates: a line of a stretched text with the gaps its part
  // takes above and below it, or an object that is never cut.
  struct Piece {
    double top = 0, bottom = 0;
  };

  Piece linePiece(const Flow& f, size_t line) const {
    const auto& memo = static_cast<const Memo&>(*f.placed->item.source);
    const double top = f.placed->item.y + Units(f.lines[line].top);
    return {top, top + Units(f.lines[line].height) + 2 * memo.gapY + 1};
  }

  // Prints a band taller than a page over the following pages (each part below their column header and above the
  // page footer), cut across the page between lines of its stretched texts and above the objects that do not fit
  // whole: nothing prints over the page footer or past the page, and what follows below a text (the next row of a
  // header) follows it onto the next page. Each text continues in its own place across the page. A cell that
  // stretches to the band's height, and the band's background, are as tall as the band's part on every page, so
  // that the row's fills and frames run on. A text is laid out once; each page's part of a plain text is the piece
  // of it that its lines hold, so that drawing a page takes the time of its own lines. False, printing nothing,
  // when the band has no stretched text to split.
  bool placeSplit(std::vector<Placed>& items, double bandHeight) {
    std::vector<Flow> flows;
    std::vector<int> flowOf(items.size(), -1);
    bool anyText = false;
    for (size_t i = 0; i < items.size(); ++i) {
      Placed& pl = items[i];
      if (pl.item.kind != PreparedItem::Kind::Text || !(pl.stretchActual || pl.stretchMax)) continue;
      anyText = anyText || !pl.item.text.empty();
      flowOf[i] = static_cast<int>(flows.size());
      flows.push_back({&pl, {}, {}, false, 0});
    }
    if (!anyText) return false;
    for (Flow& f : flows) {
      const auto& memo = static_cast<const Memo&>(*f.placed->item.source);
      const double inner = f.placed->item.w - 2 * memo.gapX;
      const WrappedText& wrapped =
          measurer_.wrap(f.placed->item.text, memo.allowHtml, memo.font, inner, memo.wordWrap, memo.gapX);
      f.lines = wrapped.lines;
      f.hyphen = wrapped.hyphen;
      // Markup cannot be cut into pieces: each part of a marked-up text holds it whole and shows only its lines.
      if (!memo.allowHtml) f.text = std::move(f.placed->item.text);
    }
    // The objects that are not cut: all but the stretched texts and the band's background. Each prints once.
    std::vector<size_t> whole;
    std::vector<bool> printed(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i)
      if (flowOf[i] < 0 && !IsBackground(items[i])) whole.push_back(i);
    const auto wholePiece = [&](size_t i) { return Piece{items[i].item.y, items[i].item.y + items[i].item.h}; };
    // Calls `visit` with each piece that has not printed yet: the next line of each text, each object not printed.
    const auto forEachPending = [&](const auto& visit) {
      for (const Flow& f : flows)
        if (f.next < f.lines.size()) visit(linePiece(f, f.next));
      for (size_t i : whole)
        if (!printed[i]) visit(wholePiece(i));
    };
    constexpr double kEpsilon = 1e-6;
    double cut = 0;  // where this page's part of the band starts
    for (;;) {
      // The part ends where the page's room ends, or higher, above the first piece that would cross that line.
      double end = cut + (bottomLimit() - y_);
      bool tooTall = false;  // a piece at the part's top is taller than the room
      for (bool lowered = true; lowered;) {
        lowered = false;
        forEachPending([&](const Piece& p) {
          if (p.bottom <= end + kEpsilon) return;
          if (p.top <= cut + kEpsilon) {
            tooTall = true;
          } else if (p.top < end) {
            end = p.top;
            lowered = true;
          }
        });
      }
      bool anyFits = false;
      forEachPending([&](const Piece& p) { anyFits = anyFits || p.bottom <= end + kEpsilon; });
      // Nothing of the band fits below what is on the page, or a piece that fits a page of its own does not fit
      // here: the part starts on the next page.
      if ((!anyFits || tooTall) && !atPageTop()) {
        breakPage();
        continue;
      }
      // What prints here: the pieces above the end, and at a page's top a piece taller than the page (cut off
      // there, as nothing else can hold it).
      const auto printsHere = [&](const Piece& p) { return p.bottom <= end + kEpsilon || p.top <= cut + kEpsilon; };
      std::vector<size_t> ends(flows.size());
      double partBottom = cut;
      for (size_t i = 0; i < flows.size(); ++i) {
        const Flow& f = flows[i];
        size_t to = f.next;
        while (to < f.lines.size() && printsHere(linePiece(f, to))) {
          partBottom = std::max(partBottom, linePiece(f, to).bottom);
          ++to;
          if (linePiece(f, to - 1).bottom > end + kEpsilon) break;  // the one line taller than the page
        }
        ends[i] = to;
      }
      std::vector<size_t> wholeHere;
      for (size_t i : whole)
        if (!printed[i] && printsHere(wholePiece(i))) {
          wholeHere.push_back(i);
          partBottom = std::max(partBottom, wholePiece(i).bottom);
        }
      bool last = true;
      for (size_t i : whole)
        last = last && (printed[i] || std::find(wholeHere.begin(), wholeHere.end(), i) != wholeHere.end());
      for (size_t i = 0; i < flows.size(); ++i) last = last && ends[i] == flows[i].lines.size();
      if (last) partBottom = std::max(partBottom, bandHeight);

      PreparedPage& p = out_.pages.back();
      const auto put = [&](PreparedItem item, double top) {
        item.y = y_ + (top - cut);
        item.x += marginLeft_;
        p.items.push_back(std::move(item));
      };
      for (size_t i = 0; i < items.size(); ++i) {
        Placed& pl = items[i];
        if (IsBackground(pl)) {
          PreparedItem part = pl.item;
          part.h = partBottom - cut;
          put(std::move(part), cut);
          continue;
        }
        if (flowOf[i] < 0) {
          if (std::find(wholeHere.begin(), wholeHere.end(), i) != wholeHere.end()) {
            printed[i] = true;
            put(pl.item, pl.item.y);
          }
          continue;
        }
        Flow& f = flows[static_cast<size_t>(flowOf[i])];
        const auto& memo = static_cast<const Memo&>(*pl.item.source);
        const size_t from = f.next, to = ends[static_cast<size_t>(flowOf[i])];
        f.next = to;
        PreparedItem part = pl.item;
        part.textHeight = 0;
        part.firstLine = part.lineCount = 0;
        if (from == to) {
          // A cell as tall as the band runs on empty beside the texts that go on.
          if (!pl.stretchMax || pl.item.y >= partBottom || pl.item.y + pl.item.h <= cut) continue;
          const double top = std::max(pl.item.y, cut);
          part.text.clear();
          part.h = std::min(pl.item.y + pl.item.h, partBottom) - top;
          put(std::move(part), top);
          continue;
        }
        const double top = linePiece(f, from).top;
        part.h =
            (pl.stretchMax ? std::max(partBottom, linePiece(f, to - 1).bottom) : linePiece(f, to - 1).bottom) - top;
        if (memo.allowHtml) {
          part.textPart = true;
          part.textSkip = Units(f.lines[from].top);
        } else {
          const TextLine& lastLine = f.lines[to - 1].line;
          const int start = f.lines[from].line.start;
          part.text =
              f.text.substr(static_cast<size_t>(start), static_cast<size_t>(lastLine.start + lastLine.length - start));
          // The blanks a line ends with print as nothing, and a text that ends in one is left to pango.
          while (!part.text.empty() && part.text.back() == ' ') part.text.pop_back();
          const int lineTop = f.lines[from].top;
          // Its lines, so that drawing sets them from the glyph cache as it sets any wrapped cell's.
          if (!f.hyphen) {
            part.textHeight = static_cast<float>(Units(f.lines[to - 1].top + f.lines[to - 1].height - lineTop));
            part.firstLine = static_cast<uint32_t>(out_.lines.size());
            part.lineCount = static_cast<uint32_t>(to - from);
            const int size = static_cast<int>(part.text.size());
            for (size_t l = from; l < to; ++l) {
              TextLine line = f.lines[l].line;
              line.start = std::min(line.start - start, size);
              line.length = std::min(line.length, size - line.start);
              line.baseline -= lineTop;
              out_.lines.push_back(line);
            }
          }
        }
        put(std::move(part), top);
      }
      y_ += partBottom - cut;
      if (last) break;
      // The next part starts where the first piece still to print starts.
      double next = 1e300;
      forEachPending([&](const Piece& piece) { next = std::min(next, piece.top); });
      cut = next;
      breakPage();
    }
    return true;
  }

  // A shape filling its band (a row's background): as tall as each part of a band split over pages.
  static bool IsBackground(const Placed& pl) {
    return pl.item.kind == PreparedItem::Kind::Shape && pl.item.source->bandAlign == BandAlign::Client;
  }

  std::vector<Placed> layoutBand(const Band& band, double& bandHeight) {
    std::vector<Placed> placed;
    placed.reserve(band.objects.size());
    for (const auto& obj : band.objects) {
      if (!obj->visible) continue;
      Placed pl;
      pl.item.source = obj.get();
      pl.item.x = obj->left;
      pl.item.y = obj->top;
      pl.item.w = obj->width;
      pl.item.h = obj->height;
      pl.designTop = obj->top;
      pl.designHeight = obj->height;
      pl.shift = obj->shiftMode == ShiftMode::Always;
      switch (obj->kind()) {
        case Object::Kind::Memo: {
          const auto& memo = static_cast<const Memo&>(*obj);
          ReportRun::MemoValue v = run_.evaluateMemo(memo);
          pl.item.kind = PreparedItem::Kind::Text;
          pl.item.text = std::move(v.text);
          pl.item.fill = run_.memoFill(memo);
          pl.item.frameSides = memo.frame.sides;
          if (memo.autoWidth && memo.bandAlign != BandAlign::Width && memo.bandAlign != BandAlign::Client)
            pl.item.w = measurer_.textWidth(pl.item.text, v.markup, memo.font) + 2 * memo.gapX + 2;
          pl.stretchActual = memo.stretch == StretchMode::Actual;
          pl.stretchMax = memo.stretch == StretchMode::Max;
          break;
        }
        case Object::Kind::Picture: pl.item.kind = PreparedItem::Kind::Picture; break;
        case Object::Kind::Line: pl.item.kind = PreparedItem::Kind::Line; break;
        case Object::Kind::Shape: pl.item.kind = PreparedItem::Kind::Shape; break;
        case Object::Kind::QRCode: pl.item.kind = PreparedItem::Kind::QRCode; break;
      }
      placed.push_back(std::move(pl));
    }
    arrangeHorizontally(placed);
    for (auto& pl : placed)
      if (pl.item.kind == PreparedItem::Kind::Text)
        pl.item.textColor =
            run_.memoTextColor(static_cast<const Memo&>(*pl.item.source), pl.item.x, pl.item.w, bandWidth_);

    // Heights of stretching memos, then shifting of the objects below them.
    for (auto& pl : placed) {
      if (pl.item.kind != PreparedItem::Kind::Text || !(pl.stretchActual || pl.stretchMax)) continue;
      const auto& memo = static_cast<const Memo&>(*pl.item.source);
      double inner = pl.item.w - 2 * memo.gapX;
      const size_t firstLine = out_.lines.size();
      const double height =
          measurer_.textHeight(pl.item.text, memo.allowHtml, memo.font, inner, memo.wordWrap, &out_.lines, memo.gapX);
      pl.item.textHeight = static_cast<float>(height);
      pl.item.firstLine = static_cast<uint32_t>(firstLine);
      pl.item.lineCount = static_cast<uint32_t>(out_.lines.size() - firstLine);
      double needed = height + 2 * memo.gapY + 1;
      if (pl.stretchActual)
        pl.item.h = needed;
      else
        pl.item.h = std::max(pl.designHeight, needed);
    }
    std::vector<size_t> order(placed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return placed[a].designTop < placed[b].designTop; });
    for (size_t oi = 0; oi < order.size(); ++oi) {
      Placed& pl = placed[order[oi]];
      if (!pl.shift) continue;
      double offset = 0;
      for (size_t oj = 0; oj < oi; ++oj) {
        const Placed& above = placed[order[oj]];
        if (above.designTop + above.designHeight <= pl.designTop + 0.01)
          offset = std::max(offset, (above.item.y - above.designTop) + (above.item.h - above.designHeight));
      }
      pl.item.y = pl.designTop + offset;
    }

    bandHeight = band.height;
    // A picture placed below the band's design height (the signature on the summary band) makes the band as tall
    // as it needs, so that it never runs into the page footer or off the page.
    for (const auto& pl : placed)
      if (pl.item.kind == PreparedItem::Kind::Picture || pl.item.kind == PreparedItem::Kind::QRCode)
        bandHeight = std::max(bandHeight, pl.item.y + pl.item.h);
    if (band.stretch) {
      for (const auto& pl : placed)
        if (pl.item.source->bandAlign != BandAlign::Bottom) bandHeight = std::max(bandHeight, pl.item.y + pl.item.h);
    }
    for (auto& pl : placed) {
      if (pl.stretchMax) pl.item.h = std::max(pl.item.h, bandHeight - pl.item.y);
      if (pl.item.source->bandAlign == BandAlign::Bottom) pl.item.y = bandHeight - pl.item.h;
      if (pl.item.kind == PreparedItem::Kind::Shape && pl.item.source->bandAlign == BandAlign::Client)
        pl.item.h = bandHeight;
    }
    return placed;
  }

  void arrangeHorizontally(std::vector<Placed>& placed) {
    double leftEdge = 0, rightEdge = bandWidth_;
    std::vector<Placed*> lefts, rights, clients;
    for (auto& pl : placed) {
      switch (pl.item.source->bandAlign) {
        case BandAlign::Left: lefts.push_back(&pl); break;
        case BandAlign::Right: rights.push_back(&pl); break;
        case BandAlign::Client: clients.push_back(&pl); break;
        case BandAlign::Width:
          pl.item.x = 0;
          pl.item.w = bandWidth_;
          break;
        case BandAlign::Center: pl.item.x = (bandWidth_ - pl.item.w) / 2; break;
        default: break;
      }
    }
    std::stable_sort(lefts.begin(), lefts.end(),
                     [](Placed* a, Placed* b) { return a->item.source->left < b->item.source->left; });
    for (Placed* pl : lefts) {
      pl->item.x = leftEdge;
      leftEdge += pl->item.w;
    }
    // The right-aligned object with the largest left position sits outermost.
    std::stable_sort(rights.begin(), rights.end(),
                     [](Placed* a, Placed* b) { return a->item.source->left > b->item.source->left; });
    for (Placed* pl : rights) {
      pl->item.x = rightEdge - pl->item.w;
      rightEdge = pl->item.x;
    }
    for (Placed* pl : clients) {
      if (pl->item.kind == PreparedItem::Kind::Shape) {
        pl->item.x = 0;
        pl->item.w = bandWidth_;
        continue;
      }
      pl->item.x = leftEdge;
      pl->item.w = std::max(0.0, rightEdge - leftEdge);
    }
  }

  const Report& report_;
  TextMeasurer& measurer_;
  ReportRun run_;
  PreparedReport out_;
  const Page* page_ = nullptr;
  const Band* header_ = nullptr;
  const Band* footer_ = nullptr;
  double marginLeft_ = 0, marginTop_ = 0, marginBottom_ = 0, bandWidth_ = 0, footerHeight_ = 0;
  double y_ = 0;
  double headerHeightOnPage_ = 0;
  bool inTitle_ = false;  // the title's bands are printing: a new page has no column header yet
};

}  // namespace

PreparedReport PrepareReport(const Report& report, TextMeasurer& measurer) {
  return Preparer(report, measurer).prepare();
}

}  // namespace platform::report
