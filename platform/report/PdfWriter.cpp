#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/report/GlyphLine.h"
#include "platform/report/Layout.h"
#include "platform/report/PictureDecoder.h"
#include "platform/report/Writers.h"

namespace platform::report {

namespace {

void SetColor(cairo_t* cr, Color c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

void SetDash(cairo_t* cr, LineStyle style, double width) {
  if (style == LineStyle::Dash) {
    double d[] = {width * 4, width * 2};
    cairo_set_dash(cr, d, 2, 0);
  } else if (style == LineStyle::Dot) {
    double d[] = {width, width * 2};
    cairo_set_dash(cr, d, 2, 0);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct PictureCache {
  std::unordered_map<const Picture*, SurfacePtr> surfaces;
  cairo_surface_t* get(const Picture& p) {
    auto it = surfaces.find(&p);
    if (it != surfaces.end()) return it->second.get();
    DecodedImage img = DecodePicture(p.data);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y)
      std::copy_n(img.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width), img.width,
                  reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride));
    cairo_surface_mark_dirty(s);
    return surfaces.emplace(&p, SurfacePtr(s)).first->second.get();
  }
};

// Texts are drawn from the measurer's layouts as they were measured, never laid out anew for the page: pango's
// layout follows the scale of the cairo context it is updated to (pango_cairo_update_layout), and there it gives an
// empty line a height of its own, so that every blank line of a text would push the rest of it down past the height
// that its cell was given. The glyphs scale with the page all the same.

// Draws only the lines of a laid-out text that lie between `from` and `to` (units from the text's top), so that a
// page holding part of a split text carries those lines alone, not the rest hidden.
void DrawLines(cairo_t* cr, PangoLayout* layout, double left, double top, double from, double to) {
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    const double lineTop = static_cast<double>(logical.y) / PANGO_SCALE;
    const double lineBottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
    if (lineTop >= from - 0.01 && lineBottom <= to + 0.01) {
      cairo_move_to(cr, left + static_cast<double>(logical.x) / PANGO_SCALE,
                    top + static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
      pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    }
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}

// Where pango puts a line of this width in a layout of that width (pango units).
double LineOffset(HAlign align, int layoutWidth, int lineWidth) {
  if (align == HAlign::Right) return static_cast<double>(layoutWidth - lineWidth) / PANGO_SCALE;
  if (align != HAlign::Center) return 0;
  int offset = (layoutWidth - lineWidth) / 2;
  if (((layoutWidth | lineWidth) & (PANGO_SCALE - 1)) == 0) offset = PANGO_UNITS_ROUND(offset);
  return static_cast<double>(offset) / PANGO_SCALE;
}

struct Box {
  double x0, y0, x1, y1;
};

bool Overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Plain texts wait here while nothing drawn after them covers them, and then go out one run of glyphs per font
// and colour: a page of cells becomes a few text objects instead of one per cell, each with its own colour and
// text matrix. Anything drawn over a waiting text first draws what waits, so the page looks as drawn in order.
// Cell fills and frame lines wait as well: the fills of a row's cells that meet edge to edge in one colour go
// out as one rectangle, and a row's frame lines of one look as one stroke. A fill waits only while it covers
// no waiting line drawn before it, so no line is hidden that was visible, and waiting paint goes out before the
// waiting texts, which it never covers.
class DrawBatch {
 public:
  // A cell's background.
  void fill(cairo_t* cr, const Box& box, Color color) {
    before(cr, box);
    for (const Segment& line : lines_)
      if (Overlap(line.box, box)) {
        flushPaint(cr);
        break;
      }
    if (!fills_.empty() && fillColor_ != color) flushPaint(cr);
    fillColor_ = color;
    if (!fills_.empty()) {
      Box& last = fills_.back();
      if (last.y0 == box.y0 && last.y1 == box.y1 && std::abs(last.x1 - box.x0) < 1e-9) {
        last.x1 = box.x1;
        return;
      }
    }
    fills_.push_back(box);
  }

  // The sides of a frame around x, y, w, h.
  void frame(cairo_t* cr, double x, double y, double w, double h, int sides, const Frame& f) {
    if (!sides || f.color == kColorNone || f.width <= 0) return;
    if (!lines_.empty() && (lineLook_.color != f.color || lineLook_.width != f.width || lineLook_.style != f.style))
      flushPaint(cr);
    lineLook_ = f;
    const double half = f.width / 2;
    const double right = x + w, bottom = y + h;
    // Lines end flat at their ends: each covers its length and half its width either side.
    if (sides & kFrameLeft) line(cr, x, y, x, bottom, {x - half, y, x + half, bottom});
    if (sides & kFrameRight) line(cr, right, y, right, bottom, {right - half, y, right + half, bottom});
    if (sides & kFrameTop) line(cr, x, y, right, y, {x, y - half, right, y + half});
    if (sides & kFrameBottom) line(cr, x, bottom, right, bottom, {x, bottom - half, right, bottom + half});
  }

  void add(cairo_t* cr, const GlyphLine& line, std::string_view text, double left, double baseline, Color color,
           const Box& box) {
    size_t run = runs_.size();
    for (size_t r = 0; r < runs_.size(); ++r)
      if (runs_[r].font == line.font && runs_[r].color == color) run = r;
    // Texts of different looks that overlap keep their order.
    for (size_t i = 0; i < boxes_.size(); ++i)
      if (owners_[i] != run && Overlap(boxes_[i], box)) {
        flush(cr);
        run = 0;
        break;
      }
    if (boxes_.size() >= kMaxWaiting) flush(cr);
    if (run >= runs_.size()) {
      run = runs_.size();
      runs_.push_back({line.font, color, {}, {}, {}});
    }
    Run& r = runs_[run];
    r.text.append(text);
    for (const cairo_glyph_t& g : line.glyphs) r.glyphs.push_back({g.index, g.x + left, baseline});
    r.clusters.insert(r.clusters.end(), line.clusters.begin(), line.clusters.end());
    boxes_.push_back(box);
    owners_.push_back(run);
  }

  // Before drawing something over `box`.
  void before(cairo_t* cr, const Box& box) {
    for (const Box& b : boxes_)
      if (Overlap(b, box)) {
        flush(cr);
        return;
      }
  }

  // Fills, then frame lines, each stroked in page points: under the report-unit scale every stroke would carry
  // a transformation of its own in the PDF.
  void flushPaint(cairo_t* cr) {
    if (!fills_.empty()) {
      SetColor(cr, fillColor_);
      for (const Box& b : fills_) cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
      cairo_fill(cr);
      fills_.clear();
    }
    if (lines_.empty()) return;
    cairo_matrix_t units;
    cairo_get_matrix(cr, &units);
    double lineWidth = lineLook_.width, unused = 0;
    cairo_user_to_device_distance(cr, &lineWidth, &unused);
    for (Segment& l : lines_) {
      cairo_user_to_device(cr, &l.x0, &l.y0);
      cairo_user_to_device(cr, &l.x1, &l.y1);
    }
    cairo_identity_matrix(cr);
    SetColor(cr, lineLook_.color);
    cairo_set_line_width(cr, lineWidth);
    SetDash(cr, lineLook_.style, lineWidth);
    for (const Segment& l : lines_) {
      cairo_move_to(cr, l.x0, l.y0);
      cairo_line_to(cr, l.x1, l.y1);
    }
    cairo_stroke(cr);
    cairo_set_matrix(cr, &units);
    lines_.clear();
  }

  void flush(cairo_t* cr) {
    flushPaint(cr);
    for (const Run& r : runs_) {
      SetColor(cr, r.color);
      cairo_set_scaled_font(cr, r.font);
      cairo_show_text_glyphs(cr, r.text.data(), static_cast<int>(r.text.size()), r.glyphs.data(),
                             static_cast<int>(r.glyphs.size()), r.clusters.data(), static_cast<int>(r.clusters.size()),
                             static_cast<cairo_text_cluster_flags_t>(0));
    }
    runs_.clear();
    boxes_.clear();
    owners_.clear();
  }

 private:
  struct Segment {
    double x0, y0, x1, y1;
    Box box;  // what it covers
  };
  void line(cairo_t* cr, double x0, double y0, double x1, double y1, const Box& box) {
    // Waiting texts are checked with a margin: a text reaching the line's end is drawn first.
    before(cr, {box.x0 - 0.01, box.y0 - 0.01, box.x1 + 0.01, box.y1 + 0.01});
    // A solid line that continues one of the last few on the same level lengthens it (a dashed one would start
    // its dashes anew).
    if (lineLook_.style == LineStyle::Solid && y0 == y1) {
      for (size_t i = lines_.size(), seen = 0; i-- > 0 && seen < 4; ++seen) {
        Segment& l = lines_[i];
        if (l.y0 == y0 && l.y1 == y0 && std::abs(l.x1 - x0) < 1e-9) {
          l.x1 = x1;
          l.box.x1 = box.x1;
          return;
        }
      }
    }
    lines_.push_back({x0, y0, x1, y1, box});
  }

  static constexpr size_t kMaxWaiting = 256;  // bounds the overlap checks
  struct Run {
    cairo_scaled_font_t* font;
    Color color;
    std::string text;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
  };
  std::vector<Run> runs_;
  std::vector<Box> boxes_;
  std::vector<size_t> owners_;
  std::vector<Box> fills_;  // of fillColor_
  Color fillColor_ = kColorNone;
  std::vector<Segment> lines_;  // of lineLook_
  Frame lineLook_;
};

// The frame sides of a text to draw. A right side that the next cell, meeting it edge to edge, draws again as its
// left side, in the same look and after its fill, is left out: the next cell's fill would cover half of it and
// its own line then all of it, so the page looks the same, and the row's fills can go out as one.
int SidesToDraw(const PreparedItem& it, const PreparedItem* next) {
  int sides = it.frameSides;
  if (!(sides & kFrameRight) || !next || next->kind != PreparedItem::Kind::Text || !(next->frameSides & kFrameLeft) ||
      next->y != it.y || next->h != it.h || std::abs(next->x - (it.x + it.w)) > 1e-9)
    return sides;
  const Frame& mine = static_cast<const Memo&>(*it.source).frame;
  const Frame& theirs = static_cast<const Memo&>(*next->source).frame;
  if (mine.color == theirs.color && mine.width == theirs.width && mine.style == theirs.style) sides &= ~kFrameRight;
  return sides;
}

Color TextColor(const PreparedItem& it, const Memo& memo) {
  if (it.textColor != kColorNone) return it.textColor;
  return memo.font.color == kColorNone ? kColorBlack : memo.font.color;
}

// Draws a plain text from the measurer's glyph cache, each line placed as pango places it: a text on one line,
// or one whose line breaks were taken when it was measured. False when the text needs a layout.
bool DrawGlyphText(cairo_t* cr, TextMeasurer& m, DrawBatch& batch, const PreparedItem& it,
                   const std::vector<TextLine>& allLines, const Memo& memo, double innerW, bool wrap) {
  if (it.textPart) return false;
  GlyphLine* whole = m.glyphLine(it.text, memo.allowHtml, memo.font);
  if (!whole) return false;
  const int layoutWidth = wrap ? static_cast<int>(innerW * PANGO_SCALE) : -1;
  const TextLine* const lines = allLines.data() + it.firstLine;
  const TextLine* const linesEnd = lines + it.lineCount;
  const bool broken = it.lineCount > 0;
  if (broken && (!wrap || memo.hAlign == HAlign::Block)) return false;
  // A single line running over its cell is left to pango where its alignment would place it.
  if (!broken && (!whole->oneLine(layoutWidth, static_cast<int>(memo.gapX * PANGO_SCALE)) ||
                  (wrap && whole->width > layoutWidth && memo.hAlign != HAlign::Left && memo.hAlign != HAlign::Block)))
    return false;
  const double height = broken ? it.textHeight : whole->pixelHeight;
  const double baseline = static_cast<double>(whole->baseline) / PANGO_SCALE;
  double top = it.y + memo.gapY;
  if (memo.vAlign == VAlign::Center)
    top = it.y + (it.h - height) / 2;
  else if (memo.vAlign == VAlign::Bottom)
    top = it.y + it.h - memo.gapY - height;
  double left = it.x + memo.gapX;
  Box box{left, top, left, top + height};
  if (!broken) {
    if (wrap) {
      left += LineOffset(memo.hAlign, layoutWidth, whole->width);
    } else if (innerW > 0) {  // unwrapped text is laid out unbounded; align it inside the cell by hand
      const double width = PANGO_PIXELS_CEIL(whole->width);
      if (memo.hAlign == HAlign::Right)
        left += innerW - width;
      else if (memo.hAlign == HAlign::Center)
        left += (innerW - width) / 2;
    }
    box.x0 = left;
    box.x1 = left + static_cast<double>(whole->width) / PANGO_SCALE;
  } else {
    box.x0 = box.x1 = left + LineOffset(memo.hAlign, layoutWidth, lines->width);
    for (const TextLine* l = lines; l != linesEnd; ++l) {
      const double x = left + LineOffset(memo.hAlign, layoutWidth, l->width);
      box.x0 = std::min(box.x0, x);
      box.x1 = std::max(box.x1, x + static_cast<double>(l->width) / PANGO_SCALE);
    }
  }
  const Color color = TextColor(it, memo);
  // A text that lies inside its cell needs no clipping and can wait to go out with the others in its look.
  const bool clip = memo.clipped && (box.x0 < it.x || box.x1 > it.x + it.w || box.y0 < it.y || box.y1 > it.y + it.h);
  DrawBatch own;
  DrawBatch& out = clip ? own : batch;
  if (clip) {
    batch.before(cr, {it.x, it.y, it.x + it.w, it.y + it.h});
    batch.flushPaint(cr);  // the cell's own fill, at least, lies under the text
    cairo_save(cr);
    cairo_rectangle(cr, it.x, it.y, it.w, it.h);
    cairo_clip(cr);
  }
  if (!broken) {
    out.add(cr, *whole, it.text, left, top + baseline, color, box);
  } else {
    for (const TextLine& l : std::span(lines, linesEnd)) {
      std::string_view text =
          std::string_view(it.text).substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);  // the spaces a line broke after
      if (text.empty()) continue;
      // Every character and pair of a line is one of the whole text's, all known to the cache.
      const GlyphLine* line = m.glyphLine(text, false, memo.font);
      if (!line) continue;
      out.add(cr, *line, text, left + LineOffset(memo.hAlign, layoutWidth, l.width),
              top + static_cast<double>(l.baseline) / PANGO_SCALE, color, box);
    }
  }
  if (clip) {
    own.flush(cr);
    cairo_restore(cr);
  }
  return true;
}

void DrawText(cairo_t* cr, TextMeasurer& m, DrawBatch& batch, const PreparedItem& it,
              const std::vector<TextLine>& lines, int sides) {
  const auto& memo = static_cast<const Memo&>(*it.source);
  if (it.fill != kColorNone) batch.fill(cr, {it.x, it.y, it.x + it.w, it.y + it.h}, it.fill);
  if (!it.text.empty()) {
    double innerW = it.w - 2 * memo.gapX;
    const bool wrap = memo.wordWrap && innerW > 0;
    if (DrawGlyphText(cr, m, batch, it, lines, memo, innerW, wrap)) {
      batch.frame(cr, it.x, it.y, it.w, it.h, sides, memo.frame);
      return;
    }
    batch.flush(cr);  // pango's text may reach anywhere
    PangoLayout* layout = m.layout(it.text, memo.allowHtml, memo.font, innerW, wrap, memo.hAlign, memo.gapX);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    double top = it.y + memo.gapY;
    double innerH = it.h - 2 * memo.gapY;
    if (memo.vAlign == VAlign::Center)
      top = it.y + (it.h - logical.height) / 2;
    else if (memo.vAlign == VAlign::Bottom)
      top = it.y + memo.gapY + innerH - logical.height;
    cairo_save(cr);
    if (it.textPart) {
      SetColor(cr, TextColor(it, memo));
      DrawLines(cr, layout, it.x + memo.gapX, it.y + memo.gapY - it.textSkip, it.textSkip, it.textSkip + innerH);
      cairo_restore(cr);
      batch.frame(cr, it.x, it.y, it.w, it.h, sides, memo.frame);
      return;
    }
    if (memo.clipped) {
      cairo_rectangle(cr, it.x, it.y, it.w, it.h);
      cairo_clip(cr);
    }
    SetColor(cr, TextColor(it, memo));
    double left = it.x + memo.gapX;
    if (!wrap && innerW > 0) {  // unwrapped text is laid out unbounded; align it inside the cell by hand
      if (memo.hAlign == HAlign::Right)
        left += innerW - logical.width;
      else if (memo.hAlign == HAlign::Center)
        left += (innerW - logical.width) / 2;
    }
    cairo_move_to(cr, left, top);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
  }
  batch.frame(cr, it.x, it.y, it.w, it.h, sides, memo.frame);
}

}  // namespace

void WritePdf(const Report& report, const std::string& path, const std::string& title) {
  TextMeasurer measurer;
  PreparedReport prepared = PrepareReport(report, measurer);
  if (prepared.pages.empty()) throw ReportWriteError("The report has no page");

  const double scale = 72.0 / 96.0;  // report units to PDF points
  const PreparedPage& first = prepared.pages.front();
  SurfacePtr surface(cairo_pdf_surface_create(path.c_str(), first.width * scale, first.height * scale));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw ReportWriteError("Cannot create PDF file " + path + ": " +
                           cairo_status_to_string(cairo_surface_status(surface.get())));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "OV Cloud");
  cairo_t* cr = cairo_create(surface.get());
  PictureCache pictures;
  DrawBatch batch;
  for (size_t i = 0; i < prepared.pages.size(); ++i) {
    const PreparedPage& page = prepared.pages[i];
    cairo_pdf_surface_set_size(surface.get(), page.width * scale, page.height * scale);
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    for (size_t k = 0; k < page.items.size(); ++k) {
      const PreparedItem& it = page.items[k];
      if (it.kind == PreparedItem::Kind::Shape || it.kind == PreparedItem::Kind::Picture ||
          it.kind == PreparedItem::Kind::QRCode)
        batch.flush(cr);
      switch (it.kind) {
        case PreparedItem::Kind::Text:
          DrawText(cr, measurer, batch, it, prepared.lines,
                   SidesToDraw(it, k + 1 < page.items.size() ? &page.items[k + 1] : nullptr));
          break;
        case PreparedItem::Kind::Shape: {
          const auto& shape = static_cast<const Shape&>(*it.source);
          double r = shape.form == Shape::Form::RoundRectangle ? shape.curve * 4 : 0;
          r = std::min({r, it.w / 2, it.h / 2});
          cairo_new_sub_path(cr);
          if (r > 0) {
            cairo_arc(cr, it.x + it.w - r, it.y + r, r, -M_PI / 2, 0);
            cairo_arc(cr, it.x + it.w - r, it.y + it.h - r, r, 0, M_PI / 2);
            cairo_arc(cr, it.x + r, it.y + it.h - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, it.x + r, it.y + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
          } else {
            cairo_rectangle(cr, it.x, it.y, it.w, it.h);
          }
          if (shape.fill != kColorNone) {
            SetColor(cr, shape.fill);
            cairo_fill_preserve(cr);
          }
          if (shape.frame.color != kColorNone && shape.frame.width > 0) {
            SetColor(cr, shape.frame.color);
            cairo_set_line_width(cr, shape.frame.width);
            cairo_stroke(cr);
          }
          cairo_new_path(cr);
          break;
        }
        case PreparedItem::Kind::Line: {
          const auto& line = static_cast<const Line&>(*it.source);
          batch.frame(cr, it.x, it.y, it.w, 0, kFrameTop, line.frame);
          break;
        }
        case PreparedItem::Kind::QRCode: {
          const auto& code = static_cast<const QRCode&>(*it.source);
          cairo_set_source_rgb(cr, 1, 1, 1);
          cairo_rectangle(cr, it.x, it.y, it.w, it.h);
          cairo_fill(cr);
          cairo_set_source_rgb(cr, 0, 0, 0);
          const double m = code.moduleSize, x0 = it.x + 4 * m, y0 = it.y + 4 * m;
          for (int y = 0; y < code.modules; ++y)
            for (int x = 0; x < code.modules; ++x)
              if (code.dark[static_cast<size_t>(y * code.modules + x)])
                cairo_rectangle(cr, x0 + x * m, y0 + y * m, m, m);
          cairo_fill(cr);
          break;
        }
        case PreparedItem::Kind::Picture: {
          const auto& pic = static_cast<const Picture&>(*it.source);
          if (pic.data.empty() || pic.pixelWidth <= 0 || pic.pixelHeight <= 0) break;
          cairo_surface_t* img = pictures.get(pic);
          double sx = it.w / pic.pixelWidth, sy = it.h / pic.pixelHeight;
          if (pic.keepAspectRatio) sx = sy = std::min(sx, sy);
          cairo_save(cr);
          cairo_rectangle(cr, it.x, it.y, it.w, it.h);
          cairo_clip(cr);
          cairo_translate(cr, it.x, it.y);
          cairo_scale(cr, sx, sy);
          cairo_set_source_surface(cr, img, 0, 0);
          cairo_paint(cr);
          cairo_restore(cr);
          break;
        }
      }
    }
    batch.flush(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  if (!prepared.outlineTitle.empty())
    cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT, prepared.outlineTitle.c_str(), "page=1",
                                  static_cast<cairo_pdf_outline_flags_t>(0));
  cairo_destroy(cr);
  cairo_surface_finish(surface.get());
  cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS)
    throw ReportWriteError(std::string("Cannot write PDF file: ") + cairo_status_to_string(status));
}

}  // namespace platform::report
