// The view's pictures: the five text fonts, the status bar and its digits,
// meters, keys and pack items, the loading screen, the first-person
// overlays, the view sprites' effects, the carried weapons, and the lens
// table of the crystal ball.
#pragma once

#include <cstdint>
#include <vector>

#include "content/kit.h"

namespace content {

// A tile painted already: pixels row by row.
struct PaintedTile {
  int tile;
  int w, h;
  uint32_t anim;
  Bytes pixels;
};

const std::vector<PaintedTile>& ViewTiles();

// Fonts: five runs of 96 glyphs (characters 32..127) from tile 4096 on.
constexpr int kViewFontBase = 4096;
constexpr int kViewFontCount = 5;
constexpr int kViewFontGlyphs = 96;
// Glyph height of each font; fonts 0 and 4 carry their one-pixel gap in the
// glyph, the others get it from the font's spacing.
constexpr int kViewFontHeight[kViewFontCount] = {9, 18, 18, 9, 9};

// "LENS" "DAT": 80 x 80 source indices into the 128 x 128 crystal-ball
// picture (-1 outside the disc), both pictures column by column.
Bytes LensTable();
void MakeLens(Kit& kit);

}  // namespace content
