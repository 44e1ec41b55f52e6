/*
 * Draws text, sprites, status tiles and tiled fills through gViewTileDrawer. Text and status tiles
 * pass through viewDrawSprite, which resolves the view's own flag and narrows the arguments, while
 * viewTileFill calls the drawer directly. Measuring, wrapping and drawing share Glyph, so a
 * character the font lacks is left out in the same way by all three. viewSetFont has to run for a
 * font before its text is used, because the other routines only read gViewFont, whose entries
 * start as zeros.
 */
#include "src/viewfont.h"

#include <algorithm>
#include <string_view>

#include "src/engine/draw2d.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/lib/error.h"
#include "src/screen.h"

static constexpr char kSourceName[] = "src\\view";

ViewFont gViewFont[kViewFonts];
ViewTileDrawer gViewTileDrawer = drawtile2d;

namespace {

constexpr int32_t kTextFlags = 26;  // masked, whole screen, 320 x 200
constexpr int32_t kStatusOpaque = 0x4A;
constexpr int32_t kStatusMasked = 0x0A;
constexpr int32_t kShadowShade = 127;
constexpr int kTitlePlate = 2038;

// The glyph tile of a character, or -1 when the font has none.
int32_t Glyph(const ViewFont& f, unsigned char ch) {
  // The mask folds high characters onto low ones: 200 gives 168 & 127 = 40, the glyph of 'H',
  // while a line feed gives -22 & 127 = 106 and counts as absent.
  int32_t index = (int32_t(ch) - 32) & 127;
  if (index >= kFontGlyphs) return -1;
  int32_t tile = f.firstTile + index;
  // A font may start close to the end of the tile table, so its last glyphs can fall outside it.
  if (tile < 0 || tile >= kMaxTiles || tilewidth[tile] <= 0 || tileheight[tile] <= 0) return -1;
  return tile;
}

bool FontOk(int32_t font) { return font >= 0 && font < kViewFonts; }

int32_t TextWidth(const ViewFont& f, std::string_view text) {
  // Spacing counts only between glyphs: widths 5 and 6 with spacing 1 give -1 + 6 + 7 = 12. A text
  // without any glyph yields -spacing, not 0.
  int32_t w = -f.spacing;
  for (char c : text) {
    int32_t tile = Glyph(f, static_cast<unsigned char>(c));
    if (tile >= 0) w += tilewidth[tile] + f.spacing;
  }
  return w;
}

}  // namespace

void viewSetFont(int32_t font, int32_t firstTile, int32_t spacing) {
  if (!FontOk(font) || firstTile < 0 || firstTile >= kMaxTiles) return;
  ViewFont& f = gViewFont[font];
  f.firstTile = firstTile;
  f.spacing = spacing;
  // Reset first, or a font that is set again would keep the larger size of its former glyphs.
  f.width = f.height = 0;
  for (int32_t t = firstTile; t < firstTile + kFontGlyphs && t < kMaxTiles; t++) {
    f.width = std::max<int32_t>(f.width, tilewidth[t]);
    f.height = std::max<int32_t>(f.height, tileheight[t]);
  }
}

void viewMeasureText(int32_t font, const char* text, int32_t* width, int32_t* height) {
  // A bad font leaves the outputs as they were, so callers give them a value beforehand.
  if (!FontOk(font)) return;
  const ViewFont& f = gViewFont[font];
  if (width) *width = text ? TextWidth(f, text) : f.width;
  if (height) *height = f.height;
}

std::vector<std::string> viewWrapText(int32_t font, const char* text, int32_t width) {
  std::vector<std::string> rows;
  if (!FontOk(font) || !text) return rows;
  const ViewFont& f = gViewFont[font];
  std::string_view rest = text;
  for (;;) {
    // The longest start that fits (a glyph only ever adds room).
    size_t fit = 0;
    while (fit < rest.size() && TextWidth(f, rest.substr(0, fit + 1)) <= width) fit++;
    // An empty text ends here at once and gives one empty row.
    if (fit == rest.size()) {
      rows.emplace_back(rest);
      return rows;
    }
    // A glyph wider than the row goes alone; a word wider than it is cut.
    size_t blank = rest.rfind(' ', fit);
    // The blank is searched from the first character that does not fit, so a word that fills the
    // row exactly stays whole: "abc def" with fit 3 breaks at 3. A blank at 0 is no break, since
    // nothing would be taken off; the minimum of 1 likewise keeps the loop moving when not even
    // one glyph fits.
    size_t end = blank != std::string_view::npos && blank > 0 ? blank : std::max<size_t>(fit, 1);
    std::string_view row = rest.substr(0, end);
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    if (!row.empty()) rows.emplace_back(row);
    rest.remove_prefix(end);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // Blanks at the end of the text do not produce an empty last row.
    if (rest.empty()) return rows;
  }
}

void viewDrawText(int32_t font, const char* text, int32_t x, int32_t y, int32_t shade, int32_t palette,
                  int32_t align, bool shadow) {
  if (!FontOk(font) || !text) return;
  const ViewFont& f = gViewFont[font];
  if (align != kAlignLeft) {
    int32_t w = 0;
    viewMeasureText(font, text, &w, nullptr);
    // A centred text 45 wide at x 160 starts at 160 - 22 = 138.
    x -= align == kAlignCentre ? w >> 1 : w;
  }
  for (const char* p = text; *p; p++) {
    int32_t tile = Glyph(f, static_cast<unsigned char>(*p));
    if (tile < 0) continue;
    // The shadow goes first so that its glyph covers it.
    if (shadow)
      viewDrawSprite((x + 1) << 16, (y + 1) << 16, 65536, 0, tile, kShadowShade, palette, kTextFlags, 0, 0, xdim - 1,
                     ydim - 1);
    viewDrawSprite(x << 16, y << 16, 65536, 0, tile, shade, palette, kTextFlags, 0, 0, xdim - 1, ydim - 1);
    x += tilewidth[tile] + f.spacing;
  }
}

void viewDrawSprite(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t palette,
                    int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (flags & kViewFlagTurned) {
    angle += 1024;
    // Toggled, not set: a tile that already asks for the flip loses it. The flag itself, 0x100, is
    // cut off by the mask below.
    flags ^= kTile2dFlipY;
  }
  // The angle wraps, 1500 + 1024 becoming 476; the shade is clamped because a bare cast would turn
  // 130 into -126.
  gViewTileDrawer(x, y, zoom, int16_t(angle & 2047), int16_t(tile), int8_t(std::clamp(shade, -128, 127)),
             uint8_t(palette), uint8_t(flags & 0xFF), x1, y1, x2, y2);
}

void viewDrawStatusTile(int32_t tile, int32_t x, int32_t y, int32_t shade, int32_t palette, int32_t flags) {
  viewDrawSprite(x << 16, y << 16, 65536, 0, tile, shade, palette, flags | kStatusOpaque, 0, 0, xdim - 1, ydim - 1);
}

void viewDrawStatusMasked(int32_t tile, int32_t x, int32_t y, int32_t shade, int32_t palette, int32_t flags) {
  viewDrawSprite(x << 16, y << 16, 65536, 0, tile, shade, palette, flags | kStatusMasked, 0, 0, xdim - 1, ydim - 1);
}

void viewTileFill(int32_t tile, int32_t shade, int32_t palette, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  dassert(tile >= 0 && tile < kMaxTiles);
  if (tile < 0 || tile >= kMaxTiles) return;
  const int32_t w = tilewidth[tile], h = tileheight[tile];
  if (w <= 0 || h <= 0) return;
  // The rounding below needs edges of at least 0: -10 % 64 is -10, which would put the first copy
  // at 0, right of the edge.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, xdim);
  y2 = std::min(y2, ydim);
  if (x1 >= x2 || y1 >= y2) return;
  // Copies at multiples of the tile's size from the origin, each clipped to
  // the rectangle: pixel (x, y) shows texel (x mod w, y mod h).
  constexpr uint8_t kFlags = kTile2dTopLeft | kTile2dWholeScreen | kTile2dOpaque;
  // Starts are rounded down to a multiple of the size: with w 64 and x1 100 the first copy is at
  // 64. The drawer's clip edges are inclusive, hence x2 - 1 and y2 - 1.
  for (int32_t ty = y1 - y1 % h; ty < y2; ty += h)
    for (int32_t tx = x1 - x1 % w; tx < x2; tx += w)
      gViewTileDrawer(tx << 16, ty << 16, 65536, 0, int16_t(tile), int8_t(std::clamp(shade, -128, 127)), uint8_t(palette),
                 kFlags, x1, y1, x2 - 1, y2 - 1);
}

void viewLoadingScreen(int32_t tile, const char* title, const char* line1, const char* line2) {
  int32_t h = 0;
  // A null text asks for the height of font 1 alone.
  viewMeasureText(1, nullptr, nullptr, &h);
  if (tile) {
    // Cleared only with a backdrop; without one the texts go over what is already there.
    fillview(0);
    viewDrawSprite(160 << 16, 100 << 16, 65536, 0, tile, 0, 0, 0x4A, 0, 0, xdim - 1, ydim - 1);
  }
  if (title) {
    viewDrawSprite(160 << 16, 20 << 16, 65536, 0, kTitlePlate, -128, 0, 0x4E, 0, 0, xdim - 1, ydim - 1);
    // Raised by half the glyph height to centre the text on the plate's y of 20.
    viewDrawText(1, title, 160, 20 - h / 2, -128, 0, kAlignCentre, true);
  }
  if (line1) viewDrawText(1, line1, 160, 50, -128, 0, kAlignCentre, true);
  if (line2) viewDrawText(1, line2, 160, 70, -128, 0, kAlignCentre, true);
  viewDrawText(3, "Please Wait", 160, 134, -128, 0, kAlignCentre, true);
  scrShowPage();
}
