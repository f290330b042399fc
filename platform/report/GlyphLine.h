#pragma once
// The glyphs of a one-line text, for the writers that draw with cairo.

#include <cairo.h>

#include <vector>

namespace platform::report {

// A plain one-line text set from the measurer's glyph cache instead of a pango layout.
struct GlyphLine {
  cairo_scaled_font_t* font = nullptr;         // owned by the measurer
  std::vector<cairo_glyph_t> glyphs;           // x from the line's start, y 0 (report units)
  std::vector<cairo_text_cluster_t> clusters;  // one character, one glyph: the text stays extractable
  int width = 0;                               // pango units
  int baseline = 0;                            // pango units from the line's top
  int pixelHeight = 0;                         // report units, as the layout's logical extents give it
  bool unbreakable = false;                    // no place where a line may break between words

  // Whether the text sets as one line in a layout this wide (pango units; -1: unbounded): it fits, or it is one
  // word that may run `overhang` past the layout's edge (into the cell's gap). Anything wider breaks, between
  // words or, for a word too wide, inside it.
  bool oneLine(int layoutWidth, int overhang) const {
    return layoutWidth < 0 || width <= layoutWidth || (unbreakable && width <= layoutWidth + overhang);
  }
};

}  // namespace platform::report
