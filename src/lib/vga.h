// Five VGA 256-colour drivers (chained 320 x 200 and the unchained tweaked
// modes), each a descriptor of mode figures and drawing entries, and the
// registry that finds one and makes it the active copy.  The 2-D layer
// (gfx) clips; the entries never test bounds against the clip rectangle.
#pragma once

#include <cstdint>

enum VgaMemoryType : int32_t {
  kVgaMono = 0,
  kVgaPlanar = 1,
  kVgaPackedPixel = 2,
  kVgaChain256 = 3,
  kVgaNonChain256 = 4,
};

constexpr int kVgaMaxPages = 5;
constexpr int kVgaRowTableSize = 1200;

struct VgaPage {
  int32_t visible;      // 1 for a full page
  uint8_t* base;        // first byte; inside the A0000h window or any memory
  int32_t size;         // bytes
  int32_t width, height;
  int32_t bytesPerRow;
  int32_t reserved[2];
};

// Source rectangle of the clipped blit: x0, y0 inclusive, x1, y1 exclusive.
struct VgaRect {
  int32_t x0, y0, x1, y1;
};

struct VgaDriver {
  int32_t (*detect)();
  const char* name;
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t memoryType;
  void (*init)();
  void (*setMode)();
  void (*showPage)(int32_t vsync, int32_t y, int32_t x, int32_t page);
  int32_t (*currentPage)();
  void (*clearPage)(int32_t page);
  void (*putPixel)(int32_t page, int32_t x, int32_t y);
  int32_t (*getPixel)(int32_t page, int32_t x, int32_t y);
  void (*hLine)(int32_t page, int32_t y, int32_t x0, int32_t x1);
  void (*vLine)(int32_t page, int32_t x, int32_t y0, int32_t y1);
  void (*line)(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void (*fillRect)(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void (*hLineRop)(int32_t page, int32_t y, int32_t x0, int32_t x1);
  void (*vLineRop)(int32_t page, int32_t x, int32_t y0, int32_t y1);
  // A QBM whose rows are runs {skip, count, pixels}, count 0 ending a row;
  // size bounds the reading, the page bounds the drawing.
  void (*rleBlit)(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, int32_t size);
  // Chained driver only (null in the planar ones):
  void (*clippedBlit)(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, const VgaRect* source);
  void (*opaqueBlit)(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source,
                     int32_t stride);
  void (*keyedBlit)(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t key,
                    const uint8_t* source, int32_t stride);
  // 1-bit glyph data in bands of 8 rows, one byte per column (stride bytes
  // per band); bit is the row of the first drawn row within its band.
  void (*glyphBlit)(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source,
                    int32_t bit, int32_t stride);
};

constexpr int kVgaDriverCount = 5;
extern const VgaDriver* const gVgaRegistry[kVgaDriverCount];
extern const char* const gVgaMemoryTypeNames[5];

// Active state.
extern VgaDriver gVgaActive;
extern bool gVgaHaveDriver;
extern uint8_t gVgaColor;
extern int32_t gVgaRasterOp;  // 0 copy, 1 AND, 2 OR, 3 XOR
extern int32_t gVgaPageCount;
extern VgaPage gVgaPages[kVgaMaxPages];
extern int32_t gVgaRowTable[kVgaRowTableSize];
extern int32_t gVgaSavedMode;

bool vgaFindDriver(int32_t width, int32_t height, int32_t colours, int32_t memoryType);
void vgaActivateDriver(const VgaDriver* driver);
void vgaRestoreMode();
// The chained driver's second run-length blit, which no descriptor lists:
// the rleBlit format, each pixel combined with the screen by gVgaRasterOp.
// Draws on the MCGA pages; bounds as rleBlit.
void vgaMcgaRleBlitRop(int32_t page, int32_t x, int32_t y, const uint8_t* bitmap, int32_t size);
void vgaListDrivers();
// Points a page at other memory (the engine's frame buffer); the row table
// follows page 0.
void vgaSetPage(int32_t page, uint8_t* base, int32_t width, int32_t height, int32_t bytesPerRow);
// No driver active (tests).
void vgaResetState();
