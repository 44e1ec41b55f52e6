// 2-D primitives, bitmaps and text drawn into page 0 of the active VGA
// driver in its current colour, clipped against one rectangle, and the
// palette writes to the DAC.
#pragma once

#include <cstdint>

struct GfxClip {
  int32_t x0, y0;  // inclusive
  int32_t x1, y1;  // exclusive
};
extern GfxClip gGfxClip;
// x0 * 256, y0 * 256, x1 * 256 - 1, y1 * 256 - 1, for the line clipper.
extern GfxClip gGfxClipFixed;

// A QBM picture as loaded from a resource: type (0 opaque, 1 keyed), key
// colour, width, height and stride (uint16 at 2, 4, 6), pixels from byte 12.
struct QBM {
  const uint8_t* data;
  int32_t size;
};
constexpr int32_t kQbmHeaderSize = 12;

// A font resource: glyph format (int16 at 6), baseline (15), key colour
// (16), spacing (int8 at 17), 256 glyph records of 8 bytes at 32 {data offset
// uint32 from byte 2080, width, height, advance, top int8}, glyph data.
struct GfxFont {
  const uint8_t* data;
  int32_t size;
};
constexpr int32_t kFontGlyphTable = 32;
constexpr int32_t kFontDataStart = 2080;

// Resource checks: nullptr when the picture or font can be drawn, else why
// not.  Drawing refuses what they refuse (and says so once on stderr).
const char* gfxCheckQBM(const QBM& qbm);
const char* gfxCheckFont(const GfxFont& font);

void gfxClipTo(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void gfxClipToScreen();
void gfxPlot(int32_t x, int32_t y);
void gfxSetPixel(int32_t x, int32_t y, uint8_t colour);
void gfxSpanH(int32_t y, int32_t x0, int32_t x1);
void gfxSpanV(int32_t x, int32_t y0, int32_t y1);
void gfxSpanHAlt(int32_t y, int32_t x0, int32_t x1);
void gfxSpanVAlt(int32_t x, int32_t y0, int32_t y1);
void gfxFillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void gfxClippedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void gfxBlitQBM(const QBM* qbm, int32_t x, int32_t y);

int32_t gfxMeasureText(const char* text, const GfxFont* font);
int32_t gfxMeasureTextN(const char* text, const GfxFont* font, int32_t n);
int32_t gfxMeasureHotKeyText(const char* text, const GfxFont* font);
int32_t gfxCharsInWidth(const char* text, const GfxFont* font, int32_t width);
void gfxPrintText(int32_t x, int32_t y, uint8_t colour, const char* text, const GfxFont* font);
void gfxPrintHotKeyText(int32_t x, int32_t y, uint8_t colour, const char* text, const GfxFont* font);

void gfxLoadDAC(int32_t start, int32_t count, const uint8_t* rgb);
void gfxSetDACColor(int32_t index, uint8_t r, uint8_t g, uint8_t b);
void gfxGlyph8x8(int32_t x, int32_t y, uint8_t code);

// Clip rectangle back to 0, 0, 320, 200 without a driver (tests).
void gfxResetState();
