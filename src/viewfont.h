// The view's text and small 2-D helpers: five tile fonts, measuring and
// drawing text on the 320 x 200 screen, the tile drawing with the view's own
// flag, the status tiles, the tiled fill and the loading screen.
//
// Contract:
// - A font is a run of 96 tiles for the characters 32..127; character c
//   (as unsigned) uses glyph (c - 32) & 127, so 160..255 share the glyphs of
//   32..127.  Glyph numbers 96..127 (characters 0..31 and 128..159) and
//   glyphs of no size are absent: skipped, taking no room.
// - Fonts outside 0..4 and null texts draw and measure nothing.
// - Coordinates of the text routines are 320 x 200 units; text and status
//   tiles are clipped to the whole screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kViewFonts = 5;
constexpr int kFontGlyphs = 96;

struct ViewFont {
  int32_t firstTile;
  int32_t width;    // widest glyph
  int32_t height;   // tallest glyph
  int32_t spacing;  // pixels after each glyph
};
extern ViewFont gViewFont[kViewFonts];

enum TextAlign : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
// The view's own drawing flag: the angle turned by 1024 and flag 4 toggled.
constexpr int32_t kViewFlagTurned = 0x100;

// Where every 2-D tile of the view goes: the engine's drawtile2d, or a
// recorder in tests.
using ViewTileDrawer = void (*)(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                                uint8_t lookup, uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
extern ViewTileDrawer gViewTileDrawer;

// Ignored unless font is 0..4 and firstTile 0..6143; measures the glyphs.
void viewSetFont(int32_t font, int32_t firstTile, int32_t spacing);
// Either output may be null; without a text the width is the widest glyph.
void viewMeasureText(int32_t font, const char* text, int32_t* width, int32_t* height);
// The text as rows no wider than width: broken at the last blank that fits
// (the blanks there dropped), a word wider than a row cut after its last
// glyph that fits; one row when it fits whole.  None for a bad font or null.
std::vector<std::string> viewWrapText(int32_t font, const char* text, int32_t width);
void viewDrawText(int32_t font, const char* text, int32_t x, int32_t y, int32_t shade, int32_t palette,
                  int32_t align, bool shadow);
// drawtile2d (x, y and zoom 16.16) with kViewFlagTurned handled.
void viewDrawSprite(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t palette,
                    int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A tile at (x, y) of the 320 x 200 screen, zoom 1, flags | 0x4A (opaque) or
// | 0x0A (masked), clipped to the screen.
void viewDrawStatusTile(int32_t tile, int32_t x, int32_t y, int32_t shade, int32_t palette, int32_t flags);
void viewDrawStatusMasked(int32_t tile, int32_t x, int32_t y, int32_t shade, int32_t palette, int32_t flags);
// Screen pixels x1 <= x < x2, y1 <= y < y2 covered by the tile repeated from
// the screen's origin; asserts the tile number.
void viewTileFill(int32_t tile, int32_t shade, int32_t palette, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Drawn and shown at once: backdrop tile (0 none), title plate and title,
// two lines, "Please Wait".
void viewLoadingScreen(int32_t tile, const char* title, const char* line1, const char* line2);
