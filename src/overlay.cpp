/*
 * Sends overlay text and tiles through the replaceable gOverlayDraw table, which starts as a copy
 * of the view's routines; font measurements call viewMeasureText directly, so swapping the table
 * does not change them.
 */
#include "src/overlay.h"

#include "src/engine/draw2d.h"
#include "src/engine/render.h"
#include "src/viewfont.h"

const OverlayDraw kOverlayDrawView = {viewDrawText, viewDrawSprite, fillview};
OverlayDraw gOverlayDraw = kOverlayDrawView;

void overlayTile(int32_t x, int32_t y, int32_t zoom, int32_t tile, int32_t shade, int32_t palette, int32_t flags) {
  // The clip bounds are inclusive: a screen 640 wide ends at column 639.
  gOverlayDraw.tile(x, y, zoom, 0, tile, shade, palette, flags, 0, 0, xdim - 1, ydim - 1);
}

void overlayText(int32_t font, const char* text, int32_t x, int32_t y, int32_t shade, int32_t palette,
                 int32_t align, bool shadow) {
  gOverlayDraw.text(font, text, x, y, shade, palette, align, shadow);
}

int32_t overlayFontHeight(int32_t font) {
  int32_t h = 0;
  viewMeasureText(font, nullptr, nullptr, &h);
  return h;
}

int32_t overlayTextWidth(int32_t font, const char* text) {
  int32_t w = 0;
  viewMeasureText(font, text, &w, nullptr);
  return w;
}
