/*
 * Offers one chained and four unchained 256-colour VGA modes behind a common table of functions.
 * vgaFindDriver picks an entry of gVgaRegistry, and vgaActivateDriver copies it to gVgaActive,
 * saves the BIOS mode and runs the driver's init, which fills gVgaPages and gVgaRowTable. The
 * screen itself changes only when the driver's mode-setting function is called. Drawing takes its
 * colour and raster operation from globals and finds addresses through the page and row tables, so
 * those must be filled first.
 */
#include "src/lib/vga.h"

#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "src/lib/bytes.h"
#include "src/lib/vidmsdos.h"

VgaDriver gVgaActive;
bool gVgaHaveDriver = false;
uint8_t gVgaColor = 0;
int32_t gVgaRasterOp = 0;
int32_t gVgaPageCount = 0;
VgaPage gVgaPages[kVgaMaxPages];
// Byte offset of each row, computed from page 0 but used for every page, so pages drawn through it
// must share page 0's bytesPerRow.
int32_t gVgaRowTable[kVgaRowTableSize];
int32_t gVgaSavedMode = 0;

const char* const gVgaMemoryTypeNames[5] = {"0:MONO", "1:PLANAR", "2:PACKEDPIXEL", "3:CHAIN256", "4:NONCHAIN256"};

namespace {

constexpr uint32_t kWindowLinear = 0xA0000;
// A count of polls, not a time, so the longest wait depends on how fast the port is read.
constexpr int kRetraceWaitLimit = 1 << 20;

// One page of a mode's video memory. The pages with visible 0 are the strips left over below the
// last full screen. In unchained modes size counts addresses, each holding four pixels.
struct PageFigures {
  int32_t visible;
  uint32_t linear;
  int32_t size, width, height, bytesPerRow;
};

// What sets one mode apart: its page layout for LoadPages and its register changes for
// PlanarSetMode. The crtc pairs are written in the order given, and crtcCount counts pairs, not
// bytes.
struct ModeFigures {
  int32_t pageCount;
  PageFigures pages[kVgaMaxPages];
  uint8_t misc;           // 0: no sequencer reset and no clock change
  bool unprotect;         // clear CRTC 11h's write protection first
  const uint8_t* crtc;    // index, value pairs
  int32_t crtcCount;
};

// clang-format off
constexpr uint8_t kCrtcW[] = {0x00,0x6B, 0x01,0x59, 0x02,0x5A, 0x03,0x8E, 0x04,0x5E, 0x05,0x8A, 0x06,0x40,
                              0x07,0xF0, 0x09,0x61, 0x10,0x24, 0x11,0xAA, 0x12,0x1B, 0x13,0x2D, 0x14,0x00,
                              0x15,0x1B, 0x16,0x3A, 0x17,0xE3};
constexpr uint8_t kCrtcX[] = {0x06,0x0D, 0x07,0x3E, 0x09,0x41, 0x10,0xEA, 0x11,0xAC, 0x12,0xDF, 0x14,0x00,
                              0x15,0xE7, 0x16,0x06, 0x17,0xE3};
constexpr uint8_t kCrtcY[] = {0x09,0x40, 0x14,0x00, 0x17,0xE3};
constexpr uint8_t kCrtcZ[] = {0x00,0x6B, 0x01,0x59, 0x02,0x5A, 0x03,0x8E, 0x04,0x5E, 0x05,0x8A, 0x06,0x0D,
                              0x07,0x3E, 0x09,0x40, 0x10,0xEA, 0x11,0xAC, 0x12,0xDF, 0x13,0x2D, 0x14,0x00,
                              0x15,0xE7, 0x16,0x06, 0x17,0xE3};

// One screen takes 64000 of the window's 65536 bytes; the 1536 left hold four whole rows, which
// form the second page.
const ModeFigures kModeMcga = {2, {{1, 0xA0000, 64000, 320, 200, 320}, {0, 0xAFA00, 1280, 320, 4, 320}},
                            0, false, nullptr, 0};
const ModeFigures kModeW = {3, {{1, 0xA0000, 24300, 360, 270, 90}, {1, 0xA5EEC, 24300, 360, 270, 90},
                             {0, 0xABDD8, 16920, 360, 180, 90}},
                         0xE7, true, kCrtcW, sizeof kCrtcW / 2};
// A row is 320 / 4 = 80 bytes, so a screen takes 19200 and three take 57600; the 7936 bytes left
// hold 99 rows.
const ModeFigures kModeX = {4, {{1, 0xA0000, 19200, 320, 240, 80}, {1, 0xA4B00, 19200, 320, 240, 80},
                             {1, 0xA9600, 19200, 320, 240, 80}, {0, 0xAE100, 7920, 320, 99, 80}},
                         0xE3, true, kCrtcX, sizeof kCrtcX / 2};
const ModeFigures kModeY = {3, {{1, 0xA0000, 32000, 320, 400, 80}, {1, 0xA7D00, 32000, 320, 400, 80},
                             {0, 0xAFA00, 1520, 320, 19, 80}},
                         0, false, kCrtcY, sizeof kCrtcY / 2};
const ModeFigures kModeZ = {2, {{1, 0xA0000, 43200, 360, 480, 90}, {0, 0xAA8C0, 22320, 360, 248, 90}},
                         0xE7, true, kCrtcZ, sizeof kCrtcZ / 2};
// clang-format on

int32_t gShownPage = 0;

int32_t Detect() { return 1; }

void LoadPages(const ModeFigures& mode) {
  gVgaPageCount = mode.pageCount;
  // Pages beyond the mode's count end up with a null base instead of one from an earlier mode.
  std::memset(gVgaPages, 0, sizeof gVgaPages);
  for (int i = 0; i < mode.pageCount; i++) {
    const PageFigures& p = mode.pages[i];
    // Turns the linear address into a pointer into the video memory: 0xA4B00 becomes VgaRam() +
    // 0x4B00.
    gVgaPages[i] = VgaPage{p.visible, plt::VgaRam() + (p.linear - kWindowLinear), p.size, p.width, p.height,
                           p.bytesPerRow, {0, 0}};
  }
  for (int r = 0; r < kVgaRowTableSize; r++) gVgaRowTable[r] = r * gVgaPages[0].bytesPerRow;
}

// One byte per pixel, for the chained mode and pages set by vgaSetPage. Nothing is checked: the
// point must lie on the page and y within the row table.
uint8_t* PixelAddress(int32_t page, int32_t x, int32_t y) { return gVgaPages[page].base + gVgaRowTable[y] + x; }

// Only the low two bits of gVgaRasterOp count. With old 0x0F and value 0x3C, operation 1 gives
// 0x0C, 2 gives 0x3F, 3 gives 0x33 and 0 gives 0x3C.
uint8_t RopCombine(uint8_t old, uint8_t value) {
  switch (gVgaRasterOp & 3) {
    case 1:
      return old & value;
    case 2:
      return old | value;
    case 3:
      return old ^ value;
    default:
      return value;
  }
}

uint8_t ApplyRop(uint8_t old) { return RopCombine(old, gVgaColor); }

// Waits on the input status register; the limit keeps a dead card from hanging us.
void WaitStatus(uint8_t bit, bool set) {
  // Running out of polls is not reported; the caller simply goes on.
  for (int i = 0; i < kRetraceWaitLimit; i++)
    if (((plt::InPort(0x3DA) & bit) != 0) == set) return;
}

void WriteCrtc(uint8_t index, uint8_t value) {
  // The index port selects the register that the data port then writes, so the order matters.
  plt::OutPort(0x3D4, index);
  plt::OutPort(0x3D5, value);
}

void WriteSeq(uint8_t index, uint8_t value) {
  plt::OutPort(0x3C4, index);
  plt::OutPort(0x3C5, value);
}

// Start address, offset and panning; rowUnit is the CRTC's bytes per
// offset unit (8 in the chained double-word mode, 2 in byte mode).
void ShowPage(int32_t vsync, int32_t y, int32_t x, int32_t page, int32_t rowUnit) {
  // A page outside the table is ignored and the page shown before stays current.
  if (page < 0 || page >= gVgaPageCount) return;
  gShownPage = page;
  const VgaPage& p = gVgaPages[page];
  // A page in ordinary memory has no offset on the card, so 0 stands in for it.
  uint32_t base = plt::VgaInWindow(p.base) ? uint32_t(p.base - plt::VgaRam()) : 0;
  // One step of the start address moves four pixels; the remainder goes to the panning register
  // below. For x = 6 that is one step here and a panning value of 4, which is two pixels. Negative
  // y counts as 0.
  uint32_t start = (base + uint32_t(gVgaRowTable[y < 0 ? 0 : y % kVgaRowTableSize]) + uint32_t(x) / 4) & 0xFFFF;
  // Waits for active display, since the card takes up the start address at vertical retrace and
  // both halves should be written before that.
  WaitStatus(0x01, false);
  {
    // An interrupt between the two writes could let a retrace fall there and show a start address
    // made of one new and one old half.
    plt::InterruptsOff off;
    WriteCrtc(0x0D, uint8_t(start));
    WriteCrtc(0x0C, uint8_t(start >> 8));
  }
  if (vsync) WaitStatus(0x08, true);
  // Both layouts come to the same value at 320 pixels: 320 / 8 and 80 / 2 are both 40.
  WriteCrtc(0x13, uint8_t(p.bytesPerRow / rowUnit));
  // This read is needed for its side effect: it resets port 0x3C0 to expect an index. Without it
  // the next write could be taken as data.
  plt::InPort(0x3DA);
  // Index 0x13 is the panning register; the added bit 0x20 keeps the display on while it is
  // written.
  plt::OutPort(0x3C0, 0x33);
  plt::OutPort(0x3C0, uint8_t((x & 3) * 2));
  // A window, when one is attached, shows the page now.
  plt::VgaPresent();
}

int32_t CurrentPage() { return gShownPage; }

// ---------------------------------------------------------------------------
// Chained 320 x 200

void McgaInit() { LoadPages(kModeMcga); }

void McgaShowPage(int32_t vsync, int32_t y, int32_t x, int32_t page) { ShowPage(vsync, y, x, page, 8); }

void McgaSetMode() {
  setBiosVideoMode(0x13);
  McgaShowPage(0, 0, 0, 0);
}

void McgaClearPage(int32_t page) { std::memset(gVgaPages[page].base, 0, size_t(gVgaPages[page].size)); }

void McgaPutPixel(int32_t page, int32_t x, int32_t y) { *PixelAddress(page, x, y) = gVgaColor; }

int32_t McgaGetPixel(int32_t page, int32_t x, int32_t y) { return *PixelAddress(page, x, y); }

void McgaHLine(int32_t page, int32_t y, int32_t x0, int32_t x1) {
  // Both ends are drawn, so x0 == x1 gives one pixel. A reversed span must stop here, or its
  // negative length would become a huge size.
  if (x1 < x0) return;
  std::memset(PixelAddress(page, x0, y), gVgaColor, size_t(x1 - x0 + 1));
}

void McgaVLine(int32_t page, int32_t x, int32_t y0, int32_t y1) {
  for (int32_t y = y0; y <= y1; y++) *PixelAddress(page, x, y) = gVgaColor;
}

// Bresenham along the major axis, from the smaller y to the larger.
template <typename Plot>
void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot) {
  // Ordering by y leaves only x with a direction, and a line given backwards covers the same
  // pixels.
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  int32_t dx = x1 - x0, dy = y1 - y0;
  int32_t step = dx < 0 ? -1 : 1;
  if (dx < 0) dx = -dx;
  int32_t x = x0, y = y0;
  if (dx >= dy) {
    // Starting at half the length centres the steps in y. From (0,0) to (4,2) the points are
    // (0,0), (1,0), (2,1), (3,1) and (4,2).
    int32_t err = dx / 2;
    for (int32_t i = 0; i <= dx; i++) {
      plot(x, y);
      x += step;
      err -= dy;
      if (err < 0) {
        err += dx;
        y++;
      }
    }
  } else {
    // The steep case swaps the roles: one pixel per row, with x moving when the error drops below
    // zero.
    int32_t err = dy / 2;
    for (int32_t i = 0; i <= dy; i++) {
      plot(x, y);
      y++;
      err -= dx;
      if (err < 0) {
        err += dy;
        x += step;
      }
    }
  }
}

void McgaLine(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  WalkLine(x0, y0, x1, y1, [page](int32_t x, int32_t y) { *PixelAddress(page, x, y) = gVgaColor; });
}

// The right and bottom edges are left out, unlike in the line functions: x0 = 10 and x1 = 20 fill
// ten pixels per row.
void McgaFillRect(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x1 <= x0) return;
  for (int32_t y = y0; y < y1; y++) std::memset(PixelAddress(page, x0, y), gVgaColor, size_t(x1 - x0));
}

// Each pixel depends on what is already there, so the span cannot be filled with memset as in
// McgaHLine.
void McgaHLineRop(int32_t page, int32_t y, int32_t x0, int32_t x1) {
  for (int32_t x = x0; x <= x1; x++) {
    uint8_t* p = PixelAddress(page, x, y);
    *p = ApplyRop(*p);
  }
}

void McgaVLineRop(int32_t page, int32_t x, int32_t y0, int32_t y1) {
  for (int32_t y = y0; y <= y1; y++) {
    uint8_t* p = PixelAddress(page, x, y);
    *p = ApplyRop(*p);
  }
}

// Walks the runs of a run-length QBM, handing each pixel that lies on the
// page to store; size bounds the reading.
template <typename Store>
void WalkRleRuns(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, int32_t size, Store store) {
  // The runs start after a 12-byte header, so anything shorter holds no picture.
  if (!bitmap || size < 12) return;
  const VgaPage& pg = gVgaPages[page];
  int32_t height = GetLE16(bitmap + 4);
  int32_t at = 12;
  for (int32_t row = 0; row < height; row++) {
    int32_t px = x;
    for (;;) {
      if (at + 2 > size) return;
      // Each run is a skip, a count and that many pixels; a count of 0 ends the row. The bytes 3,
      // 2, 7, 9, 0, 0 leave three pixels alone, draw 7 and 9, and finish the row.
      int32_t skip = bitmap[at], count = bitmap[at + 1];
      at += 2;
      if (count == 0) break;
      // A run that would reach past the data is dropped whole, and drawing ends there.
      if (at + count > size) return;
      px += skip;
      int32_t py = y + row;
      // Clipping is done pixel by pixel, so a run partly or wholly off the page is still consumed
      // and the following runs stay in step.
      for (int32_t i = 0; i < count; i++)
        if (py >= 0 && py < pg.height && px + i >= 0 && px + i < pg.width) store(PixelAddress(page, px + i, py), bitmap[at + i]);
      // The next skip counts from the end of this run, not from its start.
      px += count;
      at += count;
    }
  }
}

void McgaRleBlit(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, int32_t size) {
  WalkRleRuns(page, x, y, bitmap, size, [](uint8_t* p, uint8_t v) { *p = v; });
}

void McgaOpaqueBlit(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source,
                    int32_t stride) {
  // A negative width would turn into a huge size in memcpy.
  if (width <= 0) return;
  for (int32_t r = 0; r < height; r++) std::memcpy(PixelAddress(page, x, y + r), source + r * stride, size_t(width));
}

// Pixels equal to key are transparent and leave the page as it was.
void McgaKeyedBlit(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t key,
                   const uint8_t* source, int32_t stride) {
  for (int32_t r = 0; r < height; r++) {
    uint8_t* d = PixelAddress(page, x, y + r);
    const uint8_t* s = source + r * stride;
    for (int32_t c = 0; c < width; c++)
      if (s[c] != key) d[c] = s[c];
  }
}

// Draws the part of an uncompressed bitmap given by source, whose x1 and y1 are exclusive. The
// destination is not checked here, so the caller must have clipped it to the page.
void McgaClippedBlit(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, const VgaRect* source) {
  if (!bitmap || !source) return;
  int32_t stride = GetLE16(bitmap + 6);
  // The bitmap's width is also its stride: for the corner (4,2) of a 32-wide bitmap the offset is
  // 12 + 64 + 4 = 80.
  const uint8_t* src = bitmap + 12 + source->y0 * stride + source->x0;
  int32_t w = source->x1 - source->x0, h = source->y1 - source->y0;
  if (w <= 0 || h <= 0) return;
  // The first byte selects the kind: 0 is opaque, and 1 is keyed with the transparent colour in
  // the second byte. Other kinds draw nothing.
  if (bitmap[0] == 0)
    McgaOpaqueBlit(page, x, y, w, h, src, stride);
  else if (bitmap[0] == 1)
    McgaKeyedBlit(page, x, y, w, h, bitmap[1], src, stride);
}

// Each source byte holds eight pixels of one column, the lowest bit on top, so one row of bytes
// covers eight screen rows.
void McgaGlyphBlit(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source,
                   int32_t bit, int32_t stride) {
  for (int32_t r = 0; r < height; r++) {
    uint8_t* d = PixelAddress(page, x, y + r);
    for (int32_t c = 0; c < width; c++)
      if (source[c] & (1 << bit)) d[c] = gVgaColor;
    // Starting at bit 6 with height 3 reads bits 6 and 7, then bit 0 one stride further on.
    if (++bit == 8) {
      bit = 0;
      source += stride;
    }
  }
}

// ---------------------------------------------------------------------------
// Unchained modes: plane x & 3 through the map mask, byte x / 4.

void PlanarStore(int32_t page, int32_t x, int32_t y) {
  // For x = 6 this is byte 1 of the row, and the mask below is 1 << 2 = 4, selecting plane 2.
  uint8_t* p = gVgaPages[page].base + gVgaRowTable[y] + x / 4;
  // Writes only the data port, relying on the sequencer index still being 2, as PlanarSetMode
  // leaves it. Code that selects another sequencer register has to put 2 back.
  plt::OutPort(0x3C5, uint8_t(1 << (x & 3)));
  if (plt::VgaInWindow(p))
    plt::VgaWindowWrite(uint32_t(p - plt::VgaRam()), gVgaColor);
  else
    *p = gVgaColor;
}

// Starts from BIOS mode 0x13 and reprograms it, so registers not named in the mode's figures keep
// the values the BIOS set.
void PlanarSetMode(const ModeFigures& mode) {
  setBiosVideoMode(0x13);
  // Turns off the chaining of the four planes, so that the map mask decides which planes a write
  // reaches.
  WriteSeq(0x04, 0x06);
  if (mode.misc) {
    // The sequencer is held in reset while the clock selection changes, and released afterwards.
    WriteSeq(0x00, 0x01);
    plt::OutPort(0x3C2, mode.misc);
    WriteSeq(0x00, 0x03);
  }
  if (mode.unprotect) {
    plt::OutPort(0x3D4, 0x11);
    // Only the top bit is cleared and the rest is written back unchanged. While it is set, the
    // card ignores writes to CRTC registers 0 to 7, which the loop below may need.
    uint8_t v = plt::InPort(0x3D5);
    plt::OutPort(0x3D5, uint8_t(v & 0x7F));
  }
  for (int i = 0; i < mode.crtcCount; i++) WriteCrtc(mode.crtc[i * 2], mode.crtc[i * 2 + 1]);
  // With all four planes enabled each write below clears four pixels. This also leaves the
  // sequencer index at 2, which PlanarStore and PlanarClearPage depend on.
  WriteSeq(0x02, 0x0F);
  for (uint32_t o = 0; o < uint32_t(plt::kVgaWindowSize); o++) plt::VgaWindowWrite(o, 0);
  ShowPage(0, 0, 0, 0, 2);
}

void PlanarShowPage(int32_t vsync, int32_t y, int32_t x, int32_t page) { ShowPage(vsync, y, x, page, 2); }

void PlanarClearPage(int32_t page) {
  // Enables all planes, so one pass over the page's addresses clears every pixel. The mask need
  // not be restored, because PlanarStore sets its own each time.
  plt::OutPort(0x3C5, 0x0F);
  const VgaPage& p = gVgaPages[page];
  for (int32_t i = 0; i < p.size; i++) {
    uint8_t* a = p.base + i;
    if (plt::VgaInWindow(a))
      plt::VgaWindowWrite(uint32_t(a - plt::VgaRam()), 0);
    else
      *a = 0;
  }
}

void PlanarPutPixel(int32_t page, int32_t x, int32_t y) { PlanarStore(page, x, y); }
int32_t PlanarGetPixel(int32_t, int32_t, int32_t) { return 0; }

void PlanarHLine(int32_t page, int32_t y, int32_t x0, int32_t x1) {
  for (int32_t x = x0; x <= x1; x++) PlanarStore(page, x, y);
}

void PlanarVLine(int32_t page, int32_t x, int32_t y0, int32_t y1) {
  for (int32_t y = y0; y <= y1; y++) PlanarStore(page, x, y);
}

void PlanarFillRect(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; y++)
    for (int32_t x = x0; x < x1; x++) PlanarStore(page, x, y);
}

void PlanarLine(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void PlanarLineRop(int32_t, int32_t, int32_t, int32_t) {}
void PlanarRleBlit(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {}

void ModeWInit() { LoadPages(kModeW); }
void ModeXInit() { LoadPages(kModeX); }
void ModeYInit() { LoadPages(kModeY); }
void ModeZInit() { LoadPages(kModeZ); }
void ModeWSet() { PlanarSetMode(kModeW); }
void ModeXSet() { PlanarSetMode(kModeX); }
void ModeYSet() { PlanarSetMode(kModeY); }
void ModeZSet() { PlanarSetMode(kModeZ); }

// The values are matched to VgaDriver's fields by position, so a change in the order of the fields
// must be repeated here and in Planar.
constexpr VgaDriver kMcga = {Detect,        "MCGA 320x200 256 Color", 320,           200,
                             8,             kVgaChain256,             McgaInit,      McgaSetMode,
                             McgaShowPage,  CurrentPage,              McgaClearPage, McgaPutPixel,
                             McgaGetPixel,  McgaHLine,                McgaVLine,     McgaLine,
                             McgaFillRect,  McgaHLineRop,             McgaVLineRop,  McgaRleBlit,
                             McgaClippedBlit, McgaOpaqueBlit,         McgaKeyedBlit, McgaGlyphBlit};

// Builds an unchained driver from the parts that differ. The last four entries, the bitmap and
// glyph blits, are null, so callers must test them before use.
constexpr VgaDriver Planar(const char* name, int32_t w, int32_t h, void (*init)(), void (*set)()) {
  return VgaDriver{Detect,         name,           w,             h,
                   8,              kVgaNonChain256, init,         set,
                   PlanarShowPage, CurrentPage,    PlanarClearPage, PlanarPutPixel,
                   PlanarGetPixel, PlanarHLine,    PlanarVLine,   PlanarLine,
                   PlanarFillRect, PlanarLineRop,  PlanarLineRop, PlanarRleBlit,
                   nullptr,        nullptr,        nullptr,       nullptr};
}

constexpr VgaDriver kModeWDriver = Planar("Mode-W 360x270 256 Color", 360, 270, ModeWInit, ModeWSet);
constexpr VgaDriver kModeXDriver = Planar("Mode-X 320x240 256 Color", 320, 240, ModeXInit, ModeXSet);
constexpr VgaDriver kModeYDriver = Planar("Mode-Y 320x400 256 Color", 320, 400, ModeYInit, ModeYSet);
constexpr VgaDriver kModeZDriver = Planar("Mode-Z 360x480 256 Color", 360, 480, ModeZInit, ModeZSet);

}  // namespace

// The order determines the numbers that vgaListDrivers prints, starting at 1.
const VgaDriver* const gVgaRegistry[kVgaDriverCount] = {&kMcga, &kModeWDriver, &kModeXDriver, &kModeYDriver,
                                                         &kModeZDriver};

bool vgaFindDriver(int32_t width, int32_t height, int32_t colours, int32_t memoryType) {
  // Turns a colour count into bits per pixel by finding its highest set bit: 256 gives 8, while
  // 255 gives 7 and so matches no driver here.
  int32_t bits = -1;
  for (uint32_t c = uint32_t(colours); c != 0; c >>= 1) bits++;
  for (const VgaDriver* d : gVgaRegistry) {
    if (d->width == width && d->height == height && d->bits == bits && d->memoryType == memoryType) {
      // Finding a driver also activates it; when nothing matches, the active driver stays as it
      // was.
      vgaActivateDriver(d);
      return true;
    }
  }
  return false;
}

void vgaActivateDriver(const VgaDriver* driver) {
  gVgaActive = *driver;
  gVgaHaveDriver = true;
  // This is the mode vgaRestoreMode goes back to, so a driver should be activated before its
  // graphics mode is set.
  gVgaSavedMode = getBiosVideoMode();
  gVgaActive.init();
}

// Like McgaRleBlit, but combines the bitmap's own pixels, not gVgaColor, with the page through
// RopCombine.
void vgaMcgaRleBlitRop(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, int32_t size) {
  WalkRleRuns(page, x, y, bitmap, size, [](uint8_t* p, uint8_t v) { *p = RopCombine(*p, v); });
}

void vgaRestoreMode() { setBiosVideoMode(gVgaSavedMode); }

void vgaListDrivers() {
  for (int i = 0; i < kVgaDriverCount; i++) {
    const VgaDriver* d = gVgaRegistry[i];
    std::printf("%2i: %-30s (%ix%ix%i %s) \n", i + 1, d->name, int(d->width), int(d->height), int(d->bits),
                gVgaMemoryTypeNames[d->memoryType]);
  }
}

// Makes caller-supplied memory a drawing page. Only the pointer is stored, so the memory must
// outlive the page's use. Unusable figures are ignored without a report.
void vgaSetPage(int32_t page, uint8_t* base, int32_t width, int32_t height, int32_t bytesPerRow) {
  if (page < 0 || page >= kVgaMaxPages || !base || width <= 0 || height <= 0 || bytesPerRow < width) return;
  gVgaPages[page] = VgaPage{1, base, bytesPerRow * height, width, height, bytesPerRow, {0, 0}};
  if (page >= gVgaPageCount) gVgaPageCount = page + 1;
  // Only page 0 rebuilds the row table, so set it before drawing on others and give them the same
  // bytesPerRow.
  if (page == 0)
    for (int r = 0; r < kVgaRowTableSize; r++) gVgaRowTable[r] = r * bytesPerRow;
}

// Clears the module's variables only; the video mode is left alone, and the saved mode is
// forgotten.
void vgaResetState() {
  gVgaActive = VgaDriver{};
  gVgaHaveDriver = false;
  gVgaColor = 0;
  gVgaRasterOp = 0;
  gVgaPageCount = 0;
  std::memset(gVgaPages, 0, sizeof gVgaPages);
  std::memset(gVgaRowTable, 0, sizeof gVgaRowTable);
  gVgaSavedMode = 0;
  gShownPage = 0;
}
