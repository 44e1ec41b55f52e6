// The engine's glue to the 3-D accelerator: start-up and window, drawing
// state, primitives, tile textures and palettes.  Nothing else in the engine
// or the game talks to the accelerator (platform/accel.h) directly.
#pragma once

#include <cstdint>

#include "platform/accel.h"

// ---- Start-up, window and environment switches -------------------------------

extern uint8_t glideStarted;
extern int32_t glideWindowOpen;
extern int32_t glideWindowWidth;
extern int32_t glideWindowHeight;
extern int32_t glideForce512;
extern int32_t glideTwoCaches;
extern int32_t glideNoPalette;
extern int32_t glideShowTriangles;
extern int32_t glideShowVersion;
extern int32_t glideShowFps;
extern int32_t glideResample;
extern int32_t glideNoFog;
extern int32_t glideConvFromMemory;
extern uint32_t glideMirrorTint;
extern float glideGamma;
extern float glideGammaScale800;
extern float glideGammaScale;
extern uint8_t glideGammaTable[256];
extern char glideVersionText[80];

void glideStartup();
// Text mode, the message on the standard error stream, exit status 255.
[[noreturn]] void glideFatal(const char* text);
void glideShutdown();
// 1 when the window is open, 0 when not.
int32_t glideOpenWindow(int32_t width, int32_t height);

// ---- Drawing state and primitives ---------------------------------------------

extern int32_t glideMirror;
extern int32_t glideTriangleCount;
extern float glideS0, glideT0, glideS1, glideT1;
extern float glideOow0, glideOow1;

constexpr int kGlideFontGlyphs = 59;  // characters 32 to 90
// Row by row, RGB565 white on black.
extern const uint16_t (&glideFont)[kGlideFontGlyphs][20];

void glideModeFlat(uint32_t colour);
void glideModeTexture();
void glideModeMasked();
void glideModeMaskedAlt();
void glideModeTranslucent();
void glideModeTinted();
void glideModeShaded();
void glideModeRestore();
void glideResetState();
void glideSetFilter(int32_t bilinear);
void glideSetClamp();
void glideSetWrap();
void glideDrawToFront();
void glideDrawToBack();
void glideClear(uint32_t colour);

void glideTexturedColumn(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void glideTexturedRow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void glideTexturedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x3, int32_t y3, float s0, float t0, float s1, float t1, float s2,
                       float t2, float s3, float t3);
// One pixel in the palette colour, opaque or half over what lies below.
void glideFlatPoint(int32_t x, int32_t y, uint8_t colour, int32_t translucent);
// Coordinates in 1/4096 pixel.
void glideFlatLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
void glideDrawText(int32_t x, int32_t y, const char* text);
// Component offsets (-255..255, 8-bit scale) added to every pixel of the back
// buffer, clamped, when the frame ends; 0, 0, 0 leaves it untouched.  Kept
// until changed.
void glideSetFrameTint(int32_t red, int32_t green, int32_t blue);
void glideEndFrame();
// The whole back buffer: an 8-bit picture of width x height (row by row) at
// (x, y), each pixel a scale x scale block in its palette's colour (256 R, G,
// B, 8-bit, through the gamma table like every palette), black around it.
// For movies, which bring their own palettes.
void glideDrawPicture(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette, int32_t x,
                      int32_t y, int32_t scale);

// Present, called by nothing in the game.
void glideDrawPoint(int32_t x, int32_t y);
void glideCopyImage(const uint8_t* pixels, int32_t width, int32_t height);
void glideTestQuad();
// Shows the bound texture on the front buffer at (300, 300), one textured row
// per line of texels, the tile upright.
void glideShowTexture();

// ---- Tile textures and palettes ------------------------------------------------

constexpr int kGlideTiles = 6144;
constexpr uint32_t kGlideTextureBudget = 0x500000;

struct GlideTileTexture {
  int32_t resampled;
  int32_t entry;  // texture-cache entry, 0 = not converted
};
extern GlideTileTexture glideTileTextures[kGlideTiles];
extern uint32_t glideTextureBytes;
extern int32_t glideRenderTile;
extern int32_t glideTexWidth;
extern int32_t glideTexHeight;
extern int32_t glideTexAspect;
extern int32_t glideTexResampled;
extern uint32_t glidePalette[256];
extern const uint8_t* glideLastShade;
// Conversions done since start (from memory or into a cache file), for tests
// and the overlay.
extern int32_t glideConversions;
extern int32_t glideCacheFileLoads;

// 1 when the texture is selected, 0 when width or height is 0.
int32_t setGlideTexInfo(int32_t width, int32_t height, const uint8_t* pixels, int16_t tile,
                        int32_t mode);
// The game rewrote the tile's pixels: its next use converts it anew.
void glideInvalidateTile(int32_t tile);
// 256 R, G, B triples with 8-bit components.
void glideLoadPalette(const uint8_t* palette);
void glideSetShade(const uint8_t* lookup);
// The aspect code of a texture of h texels along s and w along t.
int32_t glideAspectCode(int32_t h, int32_t w);
// The resampler's mapping of n source elements onto m destination elements:
// map[d] is the source element written last to d, or -1.
void glideResampleMap(int32_t n, int32_t m, int32_t* map);
// The cache file of a tile: "tx3dfx\tx%d.3df".
void glideCacheFileName(int32_t tile, char* name, int size);

// Present, called by nothing in the game.
// The LOD code of a texture whose longer side is 256, 128, ... 1 (0 to 8);
// any other size is reported, shuts the library down and gives 8.
int32_t GetLod(int32_t width, int32_t height);
// The resampler's twin for 16-bit texels (column-major, w x h into W x H).
void glideResample16(const uint16_t* src, int32_t w, int32_t h, uint16_t* dst, int32_t W, int32_t H);
// Expands an 8-bit image of w columns of h texels into the texture (H to a
// column), each texel's alpha taken from its palette word scaled to 0..255.
void glideExpandAlphaFromPalette(const uint8_t* image, int32_t w, int32_t h, uint16_t* tex, int32_t H);
