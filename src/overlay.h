// The 2-D drawing of the screens laid over the view (menus, the message
// entry line, the end-of-level screen): text in the view's fonts, tiles and
// the screen fill, in 320 x 200 coordinates.  Everything goes through
// gOverlayDraw, which holds the view's routines; tests put recorders in
// their place to see what a screen draws.
#pragma once

#include <cstdint>

struct OverlayDraw {
  // viewDrawText's arguments (src/viewfont.h).
  void (*text)(int32_t font, const char* text, int32_t x, int32_t y, int32_t shade, int32_t palette, int32_t align,
               bool shadow);
  // drawtile2d's arguments (src/engine/draw2d.h): x, y and zoom 16.16.
  void (*tile)(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t palette,
               int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void (*fill)(int32_t colour);
};

extern OverlayDraw gOverlayDraw;
// The view's own routines.
extern const OverlayDraw kOverlayDrawView;

// A tile clipped to the whole screen.
void overlayTile(int32_t x, int32_t y, int32_t zoom, int32_t tile, int32_t shade, int32_t palette, int32_t flags);
void overlayText(int32_t font, const char* text, int32_t x, int32_t y, int32_t shade, int32_t palette,
                 int32_t align, bool shadow);
// The font's height, and a text's width (the widest glyph without a text).
int32_t overlayFontHeight(int32_t font);
int32_t overlayTextWidth(int32_t font, const char* text);
