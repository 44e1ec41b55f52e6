// 2-D drawing over or instead of the view: rotated and scaled tiles, the
// queue of permanent tiles redrawn on every display page, clipped lines and
// the debug-font text; and the textured overhead map with the small
// frame-buffer services.
#pragma once

#include <cstdint>

// ---- Rotated and scaled tiles --------------------------------------------------

// drawtile2d flags.
constexpr uint8_t kTile2dTranslucent = 0x01;
constexpr uint8_t kTile2dDesignSpace = 0x02;  // position and zoom in 320 x 200
constexpr uint8_t kTile2dFlipY = 0x04;
constexpr uint8_t kTile2dWholeScreen = 0x08;
constexpr uint8_t kTile2dTopLeft = 0x10;
constexpr uint8_t kTile2dHalfOpacity = 0x20;
constexpr uint8_t kTile2dOpaque = 0x40;
constexpr uint8_t kTile2dPermanent = 0x80;

constexpr int kPermanentTiles = 512;

struct PermanentTile {
  int32_t x, y;   // 16.16
  int32_t zoom;   // 16.16
  int16_t angle;
  int16_t tile;   // after the animation offset
  int8_t shade;
  uint8_t lookup;
  uint8_t flags;
  uint8_t pages;  // bits 0-6 pages still to draw; bit 7 drawn on the page in progress
  int32_t x1, y1, x2, y2;
};

extern PermanentTile permanenttilequeue[kPermanentTiles];
extern int32_t permanenttiletail;
extern int32_t permanenttilehead;

// x, y and zoom 16.16 (65536 = natural size); clip rectangle inclusive.
void drawtile2d(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void drawtilescaled(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                    uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Twins of the two, called by nothing in the game.
void drawtile2dalt(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                   uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void drawtilescaledalt(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                       uint8_t lookup, uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The queue passes of the frame presentation: 1 before, 2 after the page flip.
void drawpermanenttiles(int32_t pass);

// Coordinates in 1/4096 pixel; clipped to the view window.
void drawline2d(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
// The three integers after x and y have no effect.
void drawtext2d(int32_t x, int32_t y, int32_t unused1, int32_t unused2, const char* text, int32_t unused3);

// ---- Overhead map --------------------------------------------------------------

// Frame statistics of the debug overlay.
extern int32_t map2dpolygons;
extern int32_t map2dpixels;

void drawmap2d(int32_t cx, int32_t cy, int32_t zoom, int16_t angle);
// Clips the polygon in the scratch vertex arrays against the view window;
// the vertex count left (fewer than 3: nothing to draw).
int32_t clippolygon2d(int32_t count, int32_t outcodes);
// Fills the polygon in the scratch vertex arrays (even-odd rule) in the
// mode the caller set: 0 opaque floor, 1 masked sprite, 2 translucent sprite.
void drawpolygon2d(int32_t count);
void fillview(int32_t colour);
void clearpages(int32_t colour);
void putpixel2d(int32_t x, int32_t y, uint8_t colour);
uint8_t getpixel2d(int32_t x, int32_t y);

// The scratch polygon: 16.16 screen points and, per vertex, the next vertex
// of its loop.
constexpr int kMap2dVertices = 8192;
extern int32_t map2dx[kMap2dVertices];
extern int32_t map2dy[kMap2dVertices];
extern int32_t map2dnext[kMap2dVertices];


// ---- Column and span routines of the 2-D drawers -------------------------------
// Each "set" routine stores state; each "draw" routine puts the texture
// coordinates of its strip in the glue's globals and, while a tile is the
// render target, writes the pixels in software.

// Texture scales of the bound texture of the tile.
void settilescales(int32_t tile);
// 16.16 tile column a and row b at the first pixel, and their steps per pixel.
void settilecoords(int32_t a, int32_t b, int32_t astep, int32_t bstep);
// Texels (column-major, pitch bytes to a column), the shade row; each also
// selects its colour mode and the row's palette.
void settilecolumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch);
void setmaskedtilecolumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch);
void settranstilecolumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch);
// count - 1 pixels from dest down the target (the strip's coordinates for
// count - 1 rows in any case).
void drawtilecolumn(int32_t count, uint8_t* dest);
void drawmaskedtilecolumn(int32_t count, uint8_t* dest);
void drawtranstilecolumn(int32_t count, uint8_t* dest);

// Spans: a selects the row, b the column of a tile of 2^wexp columns of
// 2^hexp texels (0.32 positions that wrap around the tile).
void setspantexture(const uint8_t* pixels, int32_t wexp, int32_t hexp);
void setspanlookup(const uint8_t* table);
void setspansteps(int32_t astep, int32_t bstep);
void setspanscales(int32_t tile);
// count + 1 pixels from dest leftwards, a and b at dest; shade row offset in
// bytes into the lookup table.  keepSteps 0 takes the steps set last.
void drawspan(int32_t count, int32_t keepSteps, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest);
void setmaskedspanbits(int32_t wexp, int32_t hexp);
void settransspanbits(int32_t wexp, int32_t hexp);
// count + 1 pixels from dest rightwards, skipping texel 255.
void drawmaskedspan(int32_t count, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest);
void drawtransspan(int32_t count, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest);

// ---- Present, called by nothing in the game -----------------------------------

extern int32_t mousepresent;
// INT 33h function 0; 1 when a mouse answered.
int32_t mouseinit();
// Motion counters since the last read and the buttons; zeros without a mouse.
void mouseread(int16_t* dx, int16_t* dy, int16_t* buttons);
extern int32_t capturecount;
// Writes the counter as four digits into characters 4 to 7 of name (at
// least 8 characters), adds 1 to it and saves the back buffer there as an
// uncompressed 24-bit TGA, smoothed and brightened by a gamma of 1.7.
// false when the name is too short, the buffer cannot be read or the file
// cannot be written.
bool capturescreen(char* name);
