/*
 * Draws pixels, spans, rectangles, lines, pictures and text through the driver table gVgaActive,
 * and sends palette entries to the DAC. Shapes are cut to gGfxClip before the driver sees them,
 * except lines, which use its 8.8 fixed-point twin gGfxClipFixed; gfxClipTo sets both together so
 * that they agree. Pictures and glyphs are also measured against their data size first, and a bad
 * one is skipped with a message. The current colour is the shared gVgaColor: text and gfxSetPixel
 * change it, while the pixel-by-pixel blits borrow it and put it back.
 */
#include "src/lib/gfx.h"

#include <cstdio>

#include "platform/font8x8.h"
#include "platform/ports.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/vga.h"

static constexpr char kSourceName[] = "src\\gfx";

GfxClip gGfxClip = {0, 0, 320, 200};
GfxClip gGfxClipFixed = {0, 0, 320 * 256 - 1, 200 * 256 - 1};

namespace {

// One unpacked glyph record. The offset counts from kFontDataStart, not from the start of the
// font, and top is the signed distance from the baseline to the glyph's first row.
struct Glyph {
  uint32_t offset;
  int32_t width, height, advance, top;
};

// Data pointer of the last resource refused. Drawing the same bad picture every frame therefore
// prints one line instead of flooding stderr.
const void* gLastRefused = nullptr;

void Refuse(const void* data, const char* why) {
  if (data == gLastRefused) return;
  gLastRefused = data;
  std::fprintf(stderr, "%s\n", why);
}

// Gate for the drawing calls: without a driver the function pointers in gVgaActive must not be
// called.
bool Ready() { return gVgaHaveDriver && gVgaActive.putPixel; }

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// The planar drivers carry no blits; their pixels go one by one.
void OpaqueBlit(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* src, int32_t stride) {
  if (gVgaActive.opaqueBlit) return gVgaActive.opaqueBlit(0, x, y, w, h, src, stride);
  // putPixel takes its colour from gVgaColor, so the loop overwrites it for each pixel. The
  // caller's colour is saved here and restored at the end.
  uint8_t colour = gVgaColor;
  for (int32_t r = 0; r < h; r++)
    for (int32_t c = 0; c < w; c++) {
      gVgaColor = src[r * stride + c];
      gVgaActive.putPixel(0, x + c, y + r);
    }
  gVgaColor = colour;
}

void KeyedBlit(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t key, const uint8_t* src, int32_t stride) {
  if (gVgaActive.keyedBlit) return gVgaActive.keyedBlit(0, x, y, w, h, key, src, stride);
  // Saved for the same reason as in OpaqueBlit. It matters for text too: the underline drawn after
  // a keyed glyph must still have the text colour.
  uint8_t colour = gVgaColor;
  for (int32_t r = 0; r < h; r++)
    for (int32_t c = 0; c < w; c++) {
      uint8_t p = src[r * stride + c];
      if (p == key) continue;
      gVgaColor = p;
      gVgaActive.putPixel(0, x + c, y + r);
    }
  gVgaColor = colour;
}

// Draws a one-bit glyph in the current colour. Each source byte holds eight rows of one column,
// lowest bit on top, so a band of eight rows takes stride bytes. The bit argument is the row
// within the first band, which lets a glyph clipped at the top start in mid-byte.
void GlyphBlit(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* src, int32_t bit, int32_t stride) {
  if (gVgaActive.glyphBlit) return gVgaActive.glyphBlit(0, x, y, w, h, src, bit, stride);
  for (int32_t r = 0; r < h; r++) {
    for (int32_t c = 0; c < w; c++)
      if (src[c] & (1 << bit)) gVgaActive.putPixel(0, x + c, y + r);
    // Row 7 of the band is done: go back to bit 0 and on to the next band of bytes.
    if (++bit == 8) {
      bit = 0;
      src += stride;
    }
  }
}

bool FontHeaderOk(const GfxFont* font) { return font && font->data && font->size >= kFontDataStart; }

int32_t Spacing(const GfxFont* font) { return int8_t(font->data[17]); }

Glyph GlyphOf(const GfxFont* font, uint8_t c) {
  const uint8_t* rec = font->data + kFontGlyphTable + c * 8;
  return Glyph{GetLE32(rec), rec[4], rec[5], rec[6], int8_t(rec[7])};
}

// Bytes a glyph's data takes in the font's format; -1 for an unknown format.
int64_t GlyphBytes(const GfxFont* font, const Glyph& g) {
  // Format 0 packs eight rows into a byte, format 1 has a byte per pixel. A 6 by 10 glyph takes 6
  // * 2 = 12 bytes in the first and 60 in the second.
  int16_t format = GetLE16s(font->data + 6);
  if (format == 0) return int64_t(g.width) * ((g.height + 7) / 8);
  if (format == 1) return int64_t(g.width) * g.height;
  return -1;
}

bool GlyphOk(const GfxFont* font, const Glyph& g) {
  int64_t bytes = GlyphBytes(font, g);
  // The sum is made in 64 bits because the offset is an unchecked 32-bit value from the resource
  // and could wrap. An unknown format gives -1 and fails here.
  return bytes >= 0 && int64_t(g.offset) + bytes <= int64_t(font->size) - kFontDataStart;
}

int32_t Advance(const GfxFont* font, uint8_t c) { return GlyphOf(font, c).advance + Spacing(font); }

// Adds up advances for at most n characters, or the whole text when n is negative. Without a
// usable font each character counts 8 pixels, the cell width of the built-in font.
int32_t Measure(const char* text, const GfxFont* font, int32_t n, bool hotKey) {
  if (!text) return 0;
  int32_t width = 0, count = 0;
  for (int32_t i = 0; text[i] && (n < 0 || i < n); i++) {
    if (hotKey && text[i] == '&') continue;
    count++;
    width += FontHeaderOk(font) ? Advance(font, uint8_t(text[i])) : 8;
  }
  // The last glyph's spacing does not count (an empty text measures 0).
  if (FontHeaderOk(font) && count > 0) width -= Spacing(font);
  return width;
}

// Draws one glyph with y as the baseline. The visible part is worked out first, so a glyph wholly
// outside the clip rectangle returns before its data is checked, and gets no underline.
void DrawGlyph(int32_t x, int32_t y, uint8_t c, const GfxFont* font, bool underline) {
  Glyph g = GlyphOf(font, c);
  int32_t top = y + g.top;
  int32_t vx0 = Max(x, gGfxClip.x0), vy0 = Max(top, gGfxClip.y0);
  int32_t vx1 = Min(x + g.width, gGfxClip.x1), vy1 = Min(top + g.height, gGfxClip.y1);
  if (vx0 >= vx1 || vy0 >= vy1) return;
  if (GlyphOk(font, g)) {
    const uint8_t* data = font->data + kFontDataStart + g.offset;
    // Columns and rows cut off on the left and top. With x = -3 and a clip edge at 0, col is 3;
    // with 10 rows cut, the packed format starts in band 10 / 8 = 1 at bit 10 % 8 = 2.
    int32_t col = vx0 - x, row = vy0 - top;
    if (GetLE16s(font->data + 6) == 0)
      GlyphBlit(vx0, vy0, vx1 - vx0, vy1 - vy0, data + (row / 8) * g.width + col, row % 8, g.width);
    else
      KeyedBlit(vx0, vy0, vx1 - vx0, vy1 - vy0, font->data[16], data + row * g.width + col, g.width);
  } else {
    Refuse(font->data, "font: a glyph lies outside the font's data");
  }
  if (underline) gfxSpanH(y + 2, x, x + g.width - 1);
}

void PrintText(int32_t x, int32_t y, uint8_t colour, const char* text, const GfxFont* font, bool hotKey) {
  if (!Ready() || !text) return;
  if (font && !FontHeaderOk(font)) {
    Refuse(font->data, "font: shorter than its glyph table");
    return;
  }
  // From here y is the baseline, which DrawGlyph expects. The built-in font keeps y as the top of
  // its cell.
  if (font) y += font->data[15];
  gVgaColor = colour;
  bool underline = false;
  for (const char* p = text; *p; p++) {
    // The marker draws nothing and takes no width, just as Measure skips it, so hot-key text is as
    // wide as gfxMeasureHotKeyText says. The next character gets the underline.
    if (hotKey && *p == '&') {
      underline = true;
      continue;
    }
    uint8_t c = uint8_t(*p);
    if (font) {
      DrawGlyph(x, y, c, font, underline);
      x += Advance(font, c);
    } else {
      // A built-in character is drawn only if its whole 8 by 8 cell is inside the clip rectangle,
      // unlike font glyphs, which are cut. The underline lies one row below the cell, so gfxSpanH
      // clips it separately.
      if (x >= gGfxClip.x0 && y >= gGfxClip.y0 && x + 8 <= gGfxClip.x1 && y + 8 <= gGfxClip.y1) {
        gfxGlyph8x8(x, y, c);
        if (underline) gfxSpanH(y + 8, x, x + 6);
      }
      x += 8;
    }
    underline = false;
  }
}

// Outcodes of a point in 8.8 against the fixed-point clip rectangle.
int OutCode(int64_t x, int64_t y) {
  int code = 0;
  if (x < gGfxClipFixed.x0) code |= 1;
  if (x > gGfxClipFixed.x1) code |= 2;
  if (y < gGfxClipFixed.y0) code |= 4;
  if (y > gGfxClipFixed.y1) code |= 8;
  return code;
}

}  // namespace

const char* gfxCheckQBM(const QBM& qbm) {
  // The returned text lives in this static buffer and is overwritten by the next failing check, so
  // use it before checking another picture.
  static char message[96];
  if (!qbm.data || qbm.size < kQbmHeaderSize) {
    std::snprintf(message, sizeof message, "QBM: %d bytes, shorter than its header", int(qbm.size));
    return message;
  }
  int32_t width = GetLE16(qbm.data + 2), height = GetLE16(qbm.data + 4), stride = GetLE16(qbm.data + 6);
  if (height > 0 && stride < width) {
    std::snprintf(message, sizeof message, "QBM: row stride %d below width %d", int(stride), int(width));
    return message;
  }
  // 64-bit arithmetic, since two 16-bit factors can exceed an int32_t. A picture of 10 rows with
  // stride 16 needs 12 + 160 = 172 bytes.
  if (int64_t(kQbmHeaderSize) + int64_t(height) * stride > qbm.size) {
    std::snprintf(message, sizeof message, "QBM: %dx%d pixels need more than its %d bytes", int(width),
                  int(height), int(qbm.size));
    return message;
  }
  return nullptr;
}

const char* gfxCheckFont(const GfxFont& font) {
  static char message[96];
  if (!FontHeaderOk(&font)) {
    std::snprintf(message, sizeof message, "font: %d bytes, shorter than its glyph table", int(font.size));
    return message;
  }
  int16_t format = GetLE16s(font.data + 6);
  if (format != 0 && format != 1) {
    std::snprintf(message, sizeof message, "font: unknown glyph format %d", int(format));
    return message;
  }
  // Every code is tested, even those no text uses. Drawing is more lenient: PrintText needs just
  // the header, and DrawGlyph then tests each glyph it meets.
  for (int c = 0; c < 256; c++) {
    if (!GlyphOk(&font, GlyphOf(&font, uint8_t(c)))) {
      std::snprintf(message, sizeof message, "font: glyph %d lies outside the font's data", c);
      return message;
    }
  }
  return nullptr;
}

void gfxClipTo(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Never wider than the page drawn into, wherever that page lives.
  if (gVgaHaveDriver && gVgaPageCount > 0) {
    x1 = Min(x1, gVgaPages[0].width);
    y1 = Min(y1, gVgaPages[0].height);
  }
  x0 = Max(x0, 0);
  y0 = Max(y0, 0);
  gGfxClip = {x0, y0, x1, y1};
  // The far edges become the last 8.8 value inside the rectangle. An x1 of 320 gives 81919, which
  // shifts back to pixel 319, whereas 320 * 256 would give a pixel outside.
  gGfxClipFixed = {x0 * 256, y0 * 256, x1 * 256 - 1, y1 * 256 - 1};
}

void gfxClipToScreen() { gfxClipTo(0, 0, 320, 200); }

void gfxPlot(int32_t x, int32_t y) {
  if (!Ready()) return;
  if (x < gGfxClip.x0 || x >= gGfxClip.x1 || y < gGfxClip.y0 || y >= gGfxClip.y1) return;
  gVgaActive.putPixel(0, x, y);
}

// Leaves the given colour as the current one, so later shapes are drawn in it too.
void gfxSetPixel(int32_t x, int32_t y, uint8_t colour) {
  gVgaColor = colour;
  gfxPlot(x, y);
}

static void SpanH(int32_t y, int32_t x0, int32_t x1, bool rop) {
  if (!Ready() || y < gGfxClip.y0 || y >= gGfxClip.y1) return;
  x0 = Max(x0, gGfxClip.x0);
  // Span ends are inclusive but the clip's far edge is exclusive, hence the - 1: a span from 300
  // to 330 under an edge of 320 ends at 319.
  x1 = Min(x1, gGfxClip.x1 - 1);
  if (x0 > x1) return;
  (rop ? gVgaActive.hLineRop : gVgaActive.hLine)(0, y, x0, x1);
}

static void SpanV(int32_t x, int32_t y0, int32_t y1, bool rop) {
  if (!Ready() || x < gGfxClip.x0 || x >= gGfxClip.x1) return;
  y0 = Max(y0, gGfxClip.y0);
  y1 = Min(y1, gGfxClip.y1 - 1);
  if (y0 > y1) return;
  (rop ? gVgaActive.vLineRop : gVgaActive.vLine)(0, x, y0, y1);
}

void gfxSpanH(int32_t y, int32_t x0, int32_t x1) { SpanH(y, x0, x1, false); }
void gfxSpanV(int32_t x, int32_t y0, int32_t y1) { SpanV(x, y0, y1, false); }
void gfxSpanHAlt(int32_t y, int32_t x0, int32_t x1) { SpanH(y, x0, x1, true); }
void gfxSpanVAlt(int32_t x, int32_t y0, int32_t y1) { SpanV(x, y0, y1, true); }

// Unlike the spans, x1 and y1 are exclusive here, so equal edges draw nothing.
void gfxFillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!Ready()) return;
  x0 = Max(x0, gGfxClip.x0);
  y0 = Max(y0, gGfxClip.y0);
  x1 = Min(x1, gGfxClip.x1);
  y1 = Min(y1, gGfxClip.y1);
  if (x0 >= x1 || y0 >= y1) return;
  gVgaActive.fillRect(0, x0, y0, x1, y1);
}

void gfxClippedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!Ready()) return;
  // Works in 8.8 so that cut points keep a fraction, and in 64 bits so that the products below
  // have room. Each pass moves one outside end onto an edge it violates, until both ends are
  // inside.
  int64_t ax = int64_t(x0) * 256, ay = int64_t(y0) * 256, bx = int64_t(x1) * 256, by = int64_t(y1) * 256;
  int ca = OutCode(ax, ay), cb = OutCode(bx, by);
  while (ca | cb) {
    // Both ends lie beyond the same edge, so nothing is visible. Past this test the other end is
    // not beyond the edge chosen below, so the divisor there cannot be zero.
    if (ca & cb) return;
    int code = ca ? ca : cb;
    int64_t x = 0, y = 0;
    if (code & 8) {
      y = gGfxClipFixed.y1;
      x = ax + (bx - ax) * (y - ay) / (by - ay);
    } else if (code & 4) {
      y = gGfxClipFixed.y0;
      x = ax + (bx - ax) * (y - ay) / (by - ay);
    } else if (code & 2) {
      x = gGfxClipFixed.x1;
      y = ay + (by - ay) * (x - ax) / (bx - ax);
    } else {
      // Example with the left edge at 0: a line from (-10, 0) to (10, 20) has its first end moved
      // to x = 0, y = 5120 * 2560 / 5120 = 2560, which is pixel row 10.
      x = gGfxClipFixed.x0;
      y = ay + (by - ay) * (x - ax) / (bx - ax);
    }
    if (code == ca) {
      ax = x, ay = y;
      ca = OutCode(ax, ay);
    } else {
      bx = x, by = y;
      cb = OutCode(bx, by);
    }
  }
  // Back to whole pixels. Straight lines go to the span routines with their ends sorted; the
  // general line keeps its direction.
  int32_t px0 = int32_t(ax >> 8), py0 = int32_t(ay >> 8), px1 = int32_t(bx >> 8), py1 = int32_t(by >> 8);
  if (py0 == py1)
    gVgaActive.hLine(0, py0, Min(px0, px1), Max(px0, px1));
  else if (px0 == px1)
    gVgaActive.vLine(0, px0, Min(py0, py1), Max(py0, py1));
  else
    gVgaActive.line(0, px0, py0, px1, py1);
}

void gfxBlitQBM(const QBM* qbm, int32_t x, int32_t y) {
  dassert(qbm != NULL);
  if (!Ready()) return;
  if (const char* why = gfxCheckQBM(*qbm)) {
    Refuse(qbm->data, why);
    return;
  }
  const uint8_t* d = qbm->data;
  int32_t width = GetLE16(d + 2), height = GetLE16(d + 4), stride = GetLE16(d + 6);
  int32_t x0 = Max(x, gGfxClip.x0), y0 = Max(y, gGfxClip.y0);
  int32_t x1 = Min(x + width, gGfxClip.x1), y1 = Min(y + height, gGfxClip.y1);
  if (x0 >= x1 || y0 >= y1) return;
  // Skips the rows and columns cut off at the top and left. Rows are stride bytes apart, which may
  // be more than the width.
  const uint8_t* src = d + kQbmHeaderSize + (y0 - y) * stride + (x0 - x);
  // Types other than 0 and 1 draw nothing.
  if (d[0] == 0)
    OpaqueBlit(x0, y0, x1 - x0, y1 - y0, src, stride);
  else if (d[0] == 1)
    KeyedBlit(x0, y0, x1 - x0, y1 - y0, d[1], src, stride);
}

int32_t gfxMeasureText(const char* text, const GfxFont* font) { return Measure(text, font, -1, false); }

int32_t gfxMeasureTextN(const char* text, const GfxFont* font, int32_t n) {
  return n <= 0 ? 0 : Measure(text, font, n, false);
}

int32_t gfxMeasureHotKeyText(const char* text, const GfxFont* font) { return Measure(text, font, -1, true); }

int32_t gfxCharsInWidth(const char* text, const GfxFont* font, int32_t width) {
  if (!text) return 0;
  if (!FontHeaderOk(font)) return width / 8;
  int32_t running = 0, count = 0;
  for (const char* p = text; *p; p++) {
    running += Advance(font, uint8_t(*p));
    // The spacing after the last character need not fit. With an advance of 7 that includes
    // spacing 1, a width of 20 holds three characters, as 21 - 1 = 20.
    if (running - Spacing(font) > width) break;
    count++;
  }
  return count;
}

void gfxPrintText(int32_t x, int32_t y, uint8_t colour, const char* text, const GfxFont* font) {
  PrintText(x, y, colour, text, font, false);
}

void gfxPrintHotKeyText(int32_t x, int32_t y, uint8_t colour, const char* text, const GfxFont* font) {
  PrintText(x, y, colour, text, font, true);
}

void gfxLoadDAC(int32_t start, int32_t count, const uint8_t* rgb) {
  if (count < 1 || !rgb) return;
  // Port 0x3C8 selects the first entry; the DAC then moves on by itself after each red, green,
  // blue triple written to 0x3C9. Components are 6 bits wide there, so 255 is sent as 63.
  plt::OutPort(0x3C8, uint8_t(start));
  for (int32_t i = 0; i < count * 3; i++) plt::OutPort(0x3C9, uint8_t(rgb[i] >> 2));
}

void gfxSetDACColor(int32_t index, uint8_t r, uint8_t g, uint8_t b) {
  plt::OutPort(0x3C8, uint8_t(index));
  plt::OutPort(0x3C9, uint8_t(r >> 2));
  plt::OutPort(0x3C9, uint8_t(g >> 2));
  plt::OutPort(0x3C9, uint8_t(b >> 2));
}

void gfxGlyph8x8(int32_t x, int32_t y, uint8_t code) {
  const uint8_t* glyph = plt::Font8x8() + code * 8;
  // The highest bit of each row byte is the leftmost pixel. Going through gfxPlot clips each pixel
  // and uses the current colour.
  for (int32_t r = 0; r < 8; r++)
    for (int32_t c = 0; c < 8; c++)
      if (glyph[r] & (0x80 >> c)) gfxPlot(x + c, y + r);
}

void gfxResetState() {
  gGfxClip = {0, 0, 320, 200};
  gGfxClipFixed = {0, 0, 320 * 256 - 1, 200 * 256 - 1};
  // Forgetting the last refusal lets the same resource be reported again.
  gLastRefused = nullptr;
}
