// Start-up, window, environment switches, drawing state and primitives of the
// accelerator glue.
#include "src/engine/glide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exit.h"
#include "src/engine/game_interface.h"
#include "src/engine/texcache.h"

using namespace plt;

// Drives a 3dfx Glide accelerator through Accel(). glideStartup must run first to set up the board
// and texture caches, then glideOpenWindow picks a mode, reads the environment switches and builds
// the gamma table. Drawing code then calls a glideMode function to set combine and blend state,
// cached so that repeats cost nothing, and a primitive that reads the shared texture coordinates
// and mirror flag. glideEndFrame applies the frame tint, draws the debug overlay and swaps.
// Pictures, text and tint bypass the triangle path and work on 565 pixels in the frame buffer.
uint8_t glideStarted;
int32_t glideWindowOpen;
int32_t glideWindowWidth;
int32_t glideWindowHeight;
// Starts at 1; glideStartup clears it when VEXEL_640X480 is nonzero, and opening a 512-wide window
// sets it again.
int32_t glideForce512 = 1;
int32_t glideTwoCaches;
int32_t glideNoPalette;
int32_t glideShowTriangles;
int32_t glideShowVersion;
int32_t glideShowFps;
int32_t glideResample;
int32_t glideNoFog;
int32_t glideConvFromMemory;
uint32_t glideMirrorTint;
float glideGamma = 1.3f;
float glideGammaScale800 = 1.1f;
float glideGammaScale = 1.0f;
// Maps a colour level to a brightened 8-bit level. Rebuilt at each window opening, because the
// scale depends on the resolution.
uint8_t glideGammaTable[256];
char glideVersionText[80];

int32_t glideMirror;
// Counts triangles, with a line counted as two and a point not at all. It returns to 0 only when
// the triangle overlay is drawn.
int32_t glideTriangleCount;
// Texture coordinates at the start (0) and end (1) of the next column or row; callers set them
// before drawing.
float glideS0, glideT0, glideS1, glideT1;
// Used by glideTexturedColumn only; rows and quads draw with a fixed 1.0.
float glideOow0 = 1.0f, glideOow1 = 1.0f;

// framecount lives with the frame presentation.
extern int32_t framecount;

namespace {

// Cached drawing state; -1 = unknown.
int32_t gColorCombine = -1;
// The setters skip the card when the cached value matches, so any code that changes this state
// directly must also update or invalidate the cache.
int32_t gAlphaCombine = -1;
int32_t gBlend = -1;
// 1 is bilinear, 2 is point sampling.
int32_t gFilter = -1;
// 1 is clamp, 2 is wrap.
int32_t gClamp = -1;


// The number an environment variable begins with, 0 when unset or not a number.
int32_t EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return 0;
  // Trailing text is ignored, so "12abc" gives 12, and a variable set to "0" acts as if it were
  // unset.
  return int32_t(std::strtol(v, nullptr, 10));
}

float EnvFloat(const char* name, float fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr) return fallback;
  char* end = nullptr;
  // Parses a leading number, so "1.5x" gives 1.5. strtof also accepts "inf" and "nan", hence the
  // finite check below.
  float f = std::strtof(v, &end);
  // A value that is not a finite number keeps the default.
  if (end == v || !std::isfinite(f)) return fallback;
  return f;
}

// Adapter for atexit. It does no harm after an explicit shutdown, as glideShutdown returns at once
// when nothing is started.
void ExitShutdown() { glideShutdown(); }

}  // namespace

// ---- Start-up and window ---------------------------------------------------------

void glideFatal(const char* text) {
  SetTextMode();
  std::fputs(text, stderr);
  std::fflush(stderr);
  // Status -1 as a shell sees it.
  ExitRun(255);
}

// Does nothing when already started, and can run again after glideShutdown. Failures go through
// glideFatal, so glideStarted becomes 1 only once the caches exist.
void glideStartup() {
  if (glideStarted) return;
  std::printf("If a fatal error follows, the 3-D accelerator could not be started.\n");
  Accel().Init();
  std::printf("Glide initialized.\n");
  AccelHardware hw;
  if (!Accel().QueryHardware(&hw)) glideFatal("Failed grSstQueryHardware");
  if (hw.boardType[0] == 1) glideFatal("Only Voodoo Graphics is supported.\n");
  Accel().SelectBoard(0);
  // A restart begins with empty caches: textures converted before belong to the old ones.
  if (vexelCache.entries) TexCache::Flush(&vexelCache);
  if (vexelCache2.entries) TexCache::Flush(&vexelCache2);
  // The per-tile texture records refer to entries of the flushed caches, so they must be cleared
  // along with them.
  std::memset(glideTileTextures, 0, sizeof glideTileTextures);
  glideTextureBytes = 0;
  uint32_t max0 = Accel().TexMaxAddress(0);
  bool ok;
  if (hw.boardCount > 1) {
    glideTwoCaches = 1;
    ok = TexCache::Init(&vexelCache, Accel().TexMinAddress(0), max0, kGlideTiles, 0, "vexelCache") &&
         TexCache::Init(&vexelCache2, Accel().TexMinAddress(1), Accel().TexMaxAddress(1), kGlideTiles, 1,
                        "vexelCache2");
  } else if (max0 > 2u * 1048576u) {
    // Glide textures may not straddle a 2 MB boundary, so a larger texture memory becomes two
    // caches on the same unit. With max0 just under 4 MB, one runs from the minimum address to 2
    // MB and the other from 2 MB to max0.
    glideTwoCaches = 1;
    ok = TexCache::Init(&vexelCache, Accel().TexMinAddress(0), 2u * 1048576u, kGlideTiles, 0, "vexelCache") &&
         TexCache::Init(&vexelCache2, 2u * 1048576u, max0, kGlideTiles, 0, "vexelCache2");
  } else {
    glideTwoCaches = 0;
    ok = TexCache::Init(&vexelCache, Accel().TexMinAddress(0), max0, kGlideTiles, 0, "vexelCache");
  }
  if (!ok) glideFatal("Failed to initialize texture cache.\n");
  if (EnvNumber("VEXEL_640X480") != 0) glideForce512 = 0;
  glideStarted = 1;
  // Outlives a shutdown and restart, so the exit handler is registered once however often the glue
  // starts.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(ExitShutdown);
  }
}

void glideShutdown() {
  if (!glideStarted) return;
  Accel().WinClose();
  Accel().Shutdown();
  glideWindowOpen = 0;
  // Lets a later glideStartup run in full again.
  glideStarted = 0;
}

// Returns 1 on success. On failure it returns 0 with the screen in text mode, a message on stderr
// and glideWindowOpen at 0. A window already open is closed first, even if the new size then
// proves unsupported.
int32_t glideOpenWindow(int32_t width, int32_t height) {
  if (glideWindowOpen) {
    Accel().WinClose();
    glideWindowOpen = 0;
  }
  int32_t code;
  if (width == 320 && height == 200) {
    code = kRes320x200;
  } else if (width == 320 && height == 240) {
    code = kRes320x240;
  } else if (width == 512 && height == 384) {
    code = kRes512x384;
  } else if (width == 640 && height == 480) {
    code = kRes640x480;
  } else if (width == 800 && height == 600) {
    code = kRes800x600;
  } else {
    SetTextMode();
    std::fprintf(stderr, "Resolution %dx%d is unsupported", int(width), int(height));
    std::fflush(stderr);
    return 0;
  }
  // Asks for two colour buffers and no auxiliary buffer, so there is no depth buffer;
  // glideResetState accordingly turns depth testing and depth writes off.
  if (!Accel().WinOpen(0, code, 0, kColorFormatAbgr, 0, 2, 0)) {
    SetTextMode();
    std::fputs("Could not open 3Dfx context. Exiting...\n", stderr);
    std::fflush(stderr);
    return 0;
  }
  // Must be set before glideResetState, which derives the clip window from them.
  glideWindowWidth = width;
  glideWindowHeight = height;
  if (width == 512) glideForce512 = 1;
  Accel().GetVersion(glideVersionText, sizeof glideVersionText);
  glideResetState();
  Accel().RenderBuffer(kBufferBack);

  glideNoPalette = EnvNumber("VEXEL_NOPAL");
  glideShowTriangles = EnvNumber("VEXEL_TRICOUNT");
  glideShowVersion = EnvNumber("VEXEL_VERSION");
  glideShowFps = EnvNumber("VEXEL_FPS");
  glideResample = EnvNumber("VEXEL_RESAMPLE");
  glideNoFog = EnvNumber("VEXEL_NOFOG");
  glideConvFromMemory = EnvNumber("VEXEL_CONVTEXTURES");

  // Not limited to 8 bits: a large value spills into the next channel.
  uint32_t r = uint32_t(EnvNumber("VEXEL_MRED")), g = uint32_t(EnvNumber("VEXEL_MGREEN")),
           b = uint32_t(EnvNumber("VEXEL_MBLUE"));
  // Zero also means unset, so a channel cannot be switched off this way; it falls back to its
  // default.
  if (r == 0) r = 200;
  if (g == 0) g = 200;
  if (b == 0) b = 255;
  // Packed as ABGR with full alpha. The defaults 200, 200, 255 give 0xFFFFC8C8, a light blue.
  glideMirrorTint = 0xFF000000u | r | g << 8 | b << 16;

  glideGamma = EnvFloat("VEXEL_GAMMA", 1.3f);
  glideGammaScale800 = EnvFloat("VEXEL_8X6GAMMASCALE", 1.1f);
  // Only 800x600 gets the extra brightness factor.
  glideGammaScale = code == kRes800x600 ? glideGammaScale800 : 1.0f;
  for (int i = 0; i < 256; i++) {
    // The level is raised to the power directly, not scaled to 0..1 first, so the curve saturates
    // early. With gamma 1.3 and scale 1, level 32 gives 90, 63 gives 218 and 128 is capped at 255.
    // glideDrawPicture looks up 6-bit levels, 0 to 63.
    float v = std::pow(float(i), glideGamma) * glideGammaScale;
    int32_t n;
    if (!(v > 0.0f)) {
      n = 0;  // also NaN
    } else if (v >= 255.0f) {
      n = 255;
    } else {
      // v lies strictly between 0 and 255 here, so the truncated value fits a byte.
      n = int32_t(v);
    }
    glideGammaTable[i] = uint8_t(n);
  }
  // Set last, when the state and tables that drawing relies on are ready.
  glideWindowOpen = 1;
  return 1;
}

// ---- Drawing state ------------------------------------------------------------------

namespace {
// Mode 1 gives the constant colour, 2 the plain texture, 3 the colour interpolated between
// vertices, and 5 the texture multiplied by the constant colour. Any other number would be cached
// without touching the card. The constant colour is not cached, so the mode functions send it
// themselves.
void SetColorCombine(int32_t mode) {
  if (gColorCombine == mode) return;
  gColorCombine = mode;
  switch (mode) {
    case 1: Accel().ColorCombine(kCombineLocal, kFactorZero, kLocalConstant, kOtherConstant, false); break;
    case 2: Accel().ColorCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false); break;
    case 3: Accel().ColorCombine(kCombineLocal, kFactorZero, kLocalIterated, kOtherConstant, false); break;
    case 5: Accel().ColorCombine(kCombineScaleOther, kFactorLocal, kLocalConstant, kOtherTexture, false); break;
  }
}

// Mode 2 takes alpha from the texture and 4 from the constant colour. Others, such as 3, multiply
// the two: an opaque texel with constant alpha 0x80 comes out at 128/255, about half.
void SetAlphaCombine(int32_t mode) {
  if (gAlphaCombine == mode) return;
  gAlphaCombine = mode;
  if (mode == 2)
    Accel().AlphaCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
  else if (mode == 4)
    Accel().AlphaCombine(kCombineLocal, kFactorZero, kLocalConstant, kOtherConstant, false);
  else
    Accel().AlphaCombine(kCombineScaleOther, kFactorLocal, kLocalConstant, kOtherTexture, false);
}

// Mode 1 overwrites the destination. The others mix by source alpha; 2 and 3 program the same
// function but are cached as different states.
void SetBlend(int32_t mode) {
  if (gBlend == mode) return;
  gBlend = mode;
  if (mode == 1)
    Accel().AlphaBlendFunction(kBlendOne, kBlendZero, kBlendOne, kBlendZero);
  else
    Accel().AlphaBlendFunction(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero);
}
}  // namespace

// Leaves the alpha combine alone: with blend mode 1 the source alpha has no effect on the colour
// written.
void glideModeFlat(uint32_t colour) {
  Accel().ConstantColorValue(colour);
  SetColorCombine(1);
  SetBlend(1);
}

void glideModeTexture() {
  SetColorCombine(2);
  SetBlend(1);
}

// Texels with alpha 0 leave the buffer as it was, and opaque ones replace it.
void glideModeMasked() {
  SetColorCombine(2);
  SetAlphaCombine(2);
  SetBlend(2);
}

void glideModeMaskedAlt() {
  SetColorCombine(2);
  SetAlphaCombine(2);
  SetBlend(3);
}

void glideModeTranslucent() {
  SetColorCombine(2);
  SetAlphaCombine(3);
  // Only the alpha byte matters here, since colour combine 2 takes the colour from the texture
  // alone.
  Accel().ConstantColorValue(0x80000000u);
  SetBlend(2);
}

// Called by the primitives when glideMirror is set. It keeps the blend function and alpha combine
// chosen before, and its colour combine stays in force until another mode function changes it.
void glideModeTinted() {
  Accel().ConstantColorValue(glideMirrorTint);
  SetColorCombine(5);
}

void glideModeShaded() {
  SetColorCombine(3);
  SetBlend(1);
}

void glideModeRestore() {}

// Sends a known state to the card and brings the caches into line with it. Needed after each
// window opening, and the window size must already be set.
void glideResetState() {
  Accel().TexCombine(0, kCombineLocal, kFactorZero, kCombineZero, kFactorZero, false, false);
  Accel().TexCombineFunction(0, kTexCombineDecal);
  Accel().TexClampMode(0, kClampWrap, kClampWrap);
  Accel().DepthMask(false);
  Accel().DepthBufferMode(0);
  Accel().TexFilterMode(0, kFilterBilinear, kFilterBilinear);
  // Keeps drawing off the outermost pixels: at 640x480 the bounds are 1, 1, 639, 479.
  Accel().ClipWindow(1, 1, glideWindowWidth - 1, glideWindowHeight - 1);
  // Unknown, so the next mode call is sent to the card whatever it asks for.
  gColorCombine = gBlend = gAlphaCombine = -1;
  // These two match the bilinear filter and wrap mode just sent above; change them together.
  gFilter = 1;
  gClamp = 2;
}

void glideSetFilter(int32_t bilinear) {
  int32_t mode = bilinear ? 1 : 2;
  if (gFilter == mode) return;
  gFilter = mode;
  int32_t f = bilinear ? kFilterBilinear : kFilterPoint;
  Accel().TexFilterMode(0, f, f);
}

void glideSetClamp() {
  if (gClamp == 1) return;
  gClamp = 1;
  Accel().TexClampMode(0, kClampClamp, kClampClamp);
}

void glideSetWrap() {
  if (gClamp == 2) return;
  gClamp = 2;
  Accel().TexClampMode(0, kClampWrap, kClampWrap);
}

void glideDrawToFront() { Accel().RenderBuffer(kBufferFront); }
void glideDrawToBack() { Accel().RenderBuffer(kBufferBack); }

void glideClear(uint32_t colour) { Accel().BufferClear(colour, 0, 0); }

// ---- Primitives ------------------------------------------------------------------------

namespace {
// s and t are stored as given, while Glide expects them already divided by w. A caller whose oow
// is not 1 must therefore pass coordinates multiplied by oow.
AccelVertex Vertex(float x, float y, float oow, float s, float t) {
  AccelVertex v;
  v.x = x;
  v.y = y;
  v.a = 0.0f;
  v.oow = oow;
  v.tmu[0].sow = s;
  v.tmu[0].tow = t;
  v.tmu[0].oow = oow;
  return v;
}

// Mirrors a pixel position: in a 640-wide window, 0 becomes 639. MirrorEdge below mirrors a
// boundary, so 0 becomes 640.
inline int32_t MirrorX(int32_t x) { return glideWindowWidth - 1 - x; }
// Row ends and quad corners are pixel boundaries, not pixel positions.
inline int32_t MirrorEdge(int32_t x) { return glideWindowWidth - x; }
}  // namespace

// Draws a one-pixel column as a thin triangle. The edge from a to c passes through the pixel
// centres, so coordinates along it run from the first set to the second; b only gives the triangle
// width. For x = 100 and y from 50 to 90 the corners are (100.5, 50.5), (101.5, 50.5) and (100.5,
// 90.5).
void glideTexturedColumn(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  bool mirror = glideMirror != 0;
  if (mirror) {
    x1 = MirrorX(x1);
    x2 = MirrorX(x2);
    glideModeTinted();
  }
  AccelVertex a = Vertex(float(x1) + 0.5f, float(y1) + 0.5f, glideOow0, glideS0, glideT0);
  AccelVertex b = Vertex(float(x1) + 1.5f, float(y1) + 0.5f, glideOow1, glideS1, glideT1);
  AccelVertex c = Vertex(float(x2) + 0.5f, float(y2) + 0.5f, glideOow1, glideS1, glideT1);
  Accel().DrawTriangle(a, b, c);
  glideTriangleCount += 1;
  if (mirror) glideModeRestore();
}

// The same thin triangle laid on its side, its top edge running through the pixel centres.
void glideTexturedRow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  bool mirror = glideMirror != 0;
  if (mirror) {
    // The span excludes its right end. In a 640-wide window, 10 to 20 covers pixels 10 to 19 and
    // mirrors to 630 and 620, covering 620 to 629. MirrorX would shift it one pixel left.
    x1 = MirrorEdge(x1);
    x2 = MirrorEdge(x2);
    glideModeTinted();
  }
  AccelVertex a = Vertex(float(x1) + 0.5f, float(y1) + 0.5f, 1.0f, glideS0, glideT0);
  AccelVertex b = Vertex(float(x2) + 0.5f, float(y2) + 1.5f, 1.0f, glideS1, glideT1);
  AccelVertex c = Vertex(float(x2) + 0.5f, float(y2) + 0.5f, 1.0f, glideS1, glideT1);
  Accel().DrawTriangle(a, b, c);
  glideTriangleCount += 1;
  if (mirror) glideModeRestore();
}

void glideTexturedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x3, int32_t y3, float s0, float t0, float s1, float t1, float s2,
                       float t2, float s3, float t3) {
  bool mirror = glideMirror != 0;
  if (mirror) {
    x0 = MirrorEdge(x0);
    x1 = MirrorEdge(x1);
    x2 = MirrorEdge(x2);
    x3 = MirrorEdge(x3);
    glideModeTinted();
  }
  AccelVertex v0 = Vertex(float(x0), float(y0), 1.0f, s0, t0);
  AccelVertex v1 = Vertex(float(x1), float(y1), 1.0f, s1, t1);
  AccelVertex v2 = Vertex(float(x2), float(y2), 1.0f, s2, t2);
  AccelVertex v3 = Vertex(float(x3), float(y3), 1.0f, s3, t3);
  // Both triangles share the diagonal from corner 0 to corner 3, so corners come row by row (such
  // as top left, top right, bottom left, bottom right), not around the outline.
  Accel().DrawTriangle(v0, v3, v2);
  Accel().DrawTriangle(v0, v1, v3);
  glideTriangleCount += 2;
  if (mirror) glideModeRestore();
}

void glideFlatPoint(int32_t x, int32_t y, uint8_t colour, int32_t translucent) {
  uint32_t p = glidePalette[colour];
  // Swaps red and blue: palette word 0x00FF8000 becomes 0x000080FF.
  uint32_t bgr = (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
  if (translucent) {
    // Half over what lies below, as the translucent walls and sprites.
    Accel().ConstantColorValue(0x80000000u | bgr);
    SetColorCombine(1);
    // The texture plays no part; the 0x80 in the constant colour supplies the alpha.
    SetAlphaCombine(4);
    SetBlend(2);
  } else {
    glideModeFlat(0xFF000000u | bgr);
  }
  AccelVertex v;
  v.x = float(x) + kSnapBias;
  v.y = float(y) + kSnapBias;
  Accel().DrawPoint(v);
}

void glideFlatLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  // The palette word is 0x00RRGGBB; the constant colour is read as ABGR.
  uint32_t p = glidePalette[colour];
  uint32_t abgr = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
  glideModeFlat(abgr);
  AccelVertex a, b;
  // Line ends arrive in 1/4096 pixel: 40960 is x = 10.
  a.x = float(x1) / 4096.0f + kSnapBias;
  a.y = float(y1) / 4096.0f + kSnapBias;
  b.x = float(x2) / 4096.0f + kSnapBias;
  b.y = float(y2) / 4096.0f + kSnapBias;
  Accel().DrawLine(a, b);
  glideTriangleCount += 2;
}

// ---- Debug font and overlay ------------------------------------------------------------

namespace {
// 4 x 5 cells, '#' lit; only '-', '.', digits and capitals have pixels.
struct GlyphArt {
  char c;
  const char* rows;
};
constexpr GlyphArt kGlyphArt[] = {
    {'-', "........####........"},
    {'.', ".................#.."},
    {'0', ".##.#..##..##..#.##."},
    {'1', ".#..##...#...#..###."},
    {'2', "###....#.##.#...####"},
    {'3', "###....#.##....####."},
    {'4', "#..##..#####...#...#"},
    {'5', "#####...###....####."},
    {'6', ".##.#...###.#..#.##."},
    {'7', "####...#..#..#...#.."},
    {'8', ".##.#..#.##.#..#.##."},
    {'9', ".##.#..#.###...#.##."},
    {'A', ".##.#..######..##..#"},
    {'B', "###.#..####.#..####."},
    {'C', ".####...#...#....###"},
    {'D', "###.#..##..##..####."},
    {'E', "#####...###.#...####"},
    {'F', "#####...###.#...#..."},
    {'G', ".####...#.###..#.###"},
    {'H', "#..##..######..##..#"},
    {'I', "###..#...#...#..###."},
    {'J', "...#...#...##..#.##."},
    {'K', "#..##.#.##..#.#.#..#"},
    {'L', "#...#...#...#...####"},
    {'M', "#..##########..##..#"},
    {'N', "#..###.##.###..##..#"},
    {'O', ".##.#..##..##..#.##."},
    {'P', "###.#..####.#...#..."},
    {'Q', ".##.#..##..##.#..#.#"},
    {'R', "###.#..####.#.#.#..#"},
    {'S', ".####....##....####."},
    {'T', "###..#...#...#...#.."},
    {'U', "#..##..##..##..#.##."},
    {'V', "#..##..##..#.##..##."},
    {'W', "#..##..##########..#"},
    {'X', "#..#.##..##..##.#..#"},
    {'Y', "#..##..#.##..#...#.."},
    {'Z', "####..#..#..#...####"},
};

// Expands the glyph art at compile time into white or black 565 pixels, 20 per glyph.
struct FontTable {
  // Characters without art stay all zero, so a space or a colon is drawn as a black cell.
  uint16_t g[kGlideFontGlyphs][20] = {};
  constexpr FontTable() {
    for (const GlyphArt& art : kGlyphArt) {
      // The table starts at the space character, so 'A' (65) is entry 33 and 'Z' entry 58.
      int index = art.c - 32;
      for (int cell = 0; cell < 20; cell++) g[index][cell] = art.rows[cell] == '#' ? 0xFFFF : 0x0000;
    }
  }
};
constexpr FontTable kFont;
}  // namespace

const uint16_t (&glideFont)[kGlideFontGlyphs][20] = kFont.g;

void glideDrawText(int32_t x, int32_t y, const char* text) {
  if (text == nullptr) return;
  // Capitalised in a copy: callers pass string constants.
  char line[121];
  // Cuts text off after 120 characters.
  std::snprintf(line, sizeof line, "%s", text);
  static const uint16_t kBlank[20] = {};
  for (int i = 0; line[i] != 0; i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    const uint16_t* glyph = (c >= 32 && c <= 90) ? kFont.g[c - 32] : kBlank;
    int32_t cx = x + 6 * i;
    // Written to both buffers, so the text is on the screen before and after the next swap. The
    // source stride is 8 bytes, 4 pixels of 2 bytes; cells are 6 pixels apart, which leaves a gap
    // of 2.
    Accel().LfbWriteRegion(kBufferBack, cx, y, kLfb565, 4, 5, 8, glyph);
    Accel().LfbWriteRegion(kBufferFront, cx, y, kLfb565, 4, 5, 8, glyph);
  }
}

namespace {
// Offsets for red, green and blue, each from -255 to 255.
int32_t gFrameTint[3];
// The shown buffer's pixels before its tint: put back before the next swap,
// so that what a frame leaves undrawn is never tinted twice.
std::vector<uint16_t> gUntinted;

// Copies the buffer's rows to or from `pixels` (565, row after row).
bool CopyBuffer(int32_t buffer, std::vector<uint16_t>* pixels, bool save) {
  LfbInfo info;
  // On failure neither the buffer nor the vector has been changed.
  if (!Accel().LfbLock(buffer, kLfb565, &info)) return false;
  const int32_t w = glideWindowWidth, h = glideWindowHeight;
  if (save) pixels->resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; y++) {
    // Rows are copied one by one because the buffer's stride may be wider than the visible row.
    uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info.base) + size_t(y) * info.strideBytes);
    uint16_t* copy = pixels->data() + size_t(y) * size_t(w);
    if (save)
      std::copy(row, row + w, copy);
    else
      std::copy(copy, copy + w, row);
  }
  Accel().LfbUnlock(buffer);
  return true;
}

// The tint through a table per 565 channel: each level widened to 8 bits,
// offset, clamped and narrowed again.
void TintBackBuffer() {
  LfbInfo info;
  if (!Accel().LfbLock(kBufferBack, kLfb565, &info)) return;
  uint16_t red[32], green[64], blue[32];
  auto level = [](int32_t v, int32_t bits, int32_t offset) {
    // Repeats the top bits at the bottom so that full level stays full: 31 becomes 255 and 16
    // becomes 132. With an offset of 40, 16 gives 172, which narrows to 21.
    int32_t wide = bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4);
    return std::clamp(wide + offset, 0, 255) >> (8 - bits);
  };
  for (int32_t v = 0; v < 32; v++) {
    red[v] = uint16_t(level(v, 5, gFrameTint[0]) << 11);
    blue[v] = uint16_t(level(v, 5, gFrameTint[2]));
  }
  for (int32_t v = 0; v < 64; v++) green[v] = uint16_t(level(v, 6, gFrameTint[1]) << 5);
  for (int32_t y = 0; y < glideWindowHeight; y++) {
    uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info.base) + size_t(y) * info.strideBytes);
    for (int32_t x = 0; x < glideWindowWidth; x++) {
      uint16_t p = row[x];
      row[x] = uint16_t(red[p >> 11] | green[(p >> 5) & 63] | blue[p & 31]);
    }
  }
  Accel().LfbUnlock(kBufferBack);
}
}  // namespace

// Takes effect at the next glideEndFrame and holds until changed. An offset of 255 either way is
// already enough to drive a channel to full or to zero.
void glideSetFrameTint(int32_t red, int32_t green, int32_t blue) {
  gFrameTint[0] = std::clamp(red, -255, 255);
  gFrameTint[1] = std::clamp(green, -255, 255);
  gFrameTint[2] = std::clamp(blue, -255, 255);
}

void glideEndFrame() {
  const int32_t w = glideWindowWidth, h = glideWindowHeight;
  // The front buffer becomes the drawing buffer after the swap, so its untinted pixels go back
  // now. The size check drops a copy taken at another window size.
  if (gUntinted.size() == size_t(w) * size_t(h)) CopyBuffer(kBufferFront, &gUntinted, false);
  gUntinted.clear();
  if (gFrameTint[0] || gFrameTint[1] || gFrameTint[2]) {
    // Saved before tinting, and the tint is skipped if the save fails, as it could not be undone
    // next frame. The overlay comes later and so keeps its own colours.
    if (CopyBuffer(kBufferBack, &gUntinted, true)) TintBackBuffer();
  }
  char text[120];
  if (glideShowVersion) {
    glideDrawText(15, h - 15, "VEXEL ENGINE - 3DFX VERSION 1.0i - 11/04/1997");
    glideDrawText(15, h - 7, glideVersionText);
  }
  if (glideShowFps) {
    // Read once, so that the clock shown and the rate below agree.
    int32_t clock = engineclock.load();
    std::snprintf(text, sizeof text, "clock  = %d", int(clock));
    glideDrawText(w - 150, 10, text);
    std::snprintf(text, sizeof text, "frames = %d", int(framecount));
    glideDrawText(w - 150, 18, text);
    // No time yet gives no rate.
    double fps = clock > 0 ? (120.0 / clock) * framecount : 0.0;
    // An average over the whole clock at 120 ticks a second, not the rate of the last frame: 300
    // frames at clock 1200 give 30.
    std::snprintf(text, sizeof text, "fps    = %f", fps);
    glideDrawText(w - 150, 26, text);
  }
  if (glideShowTriangles) {
    std::snprintf(text, sizeof text, "NUMTRIS:%d", int(glideTriangleCount));
    glideDrawText(w - 150, 34, text);
    // Restarted here, so with the overlay on the number covers one frame.
    glideTriangleCount = 0;
    std::snprintf(text, sizeof text, "RESOLUTION:%dx%d", int(w), int(h));
    glideDrawText(w - 150, 42, text);
  }
  Accel().BufferSwap(1);
}

// Enlarges an 8-bit picture by a whole factor into the back buffer. The entire buffer is replaced,
// so whatever the picture does not cover turns black, and parts beyond the window are cut off.
void glideDrawPicture(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette, int32_t x,
                      int32_t y, int32_t scale) {
  const int32_t w = glideWindowWidth, h = glideWindowHeight;
  if (w <= 0 || h <= 0 || pixels == nullptr || palette == nullptr || width <= 0 || height <= 0 || scale <= 0) return;
  uint16_t colours[256];
  for (int i = 0; i < 256; i++) {
    const uint8_t* c = palette + 3 * i;
    // The palette holds 8-bit RGB triples, reduced to 6 bits to index the gamma table. At the
    // default gamma and scale, 255 becomes 63, then 218.
    uint32_t r = glideGammaTable[c[0] >> 2], g = glideGammaTable[c[1] >> 2], b = glideGammaTable[c[2] >> 2];
    colours[i] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  }
  std::vector<uint16_t> frame(size_t(w) * size_t(h), 0);
  const int32_t from = std::max(x, 0);
  // Added in 64 bits so that a large scale cannot overflow before the limit to the window width.
  const int32_t to = int32_t(std::min<int64_t>(int64_t(x) + int64_t(width) * scale, w));
  for (int32_t sy = std::max(y, 0); sy < h && sy - y < height * scale; sy++) {
    // A negative y skips source rows: with y = -10 and scale 2, the top screen row shows row 5.
    const uint8_t* src = pixels + size_t((sy - y) / scale) * size_t(width);
    uint16_t* out = frame.data() + size_t(sy) * size_t(w);
    for (int32_t sx = from; sx < to; sx++) out[sx] = colours[src[(sx - x) / scale]];
  }
  Accel().LfbWriteRegion(kBufferBack, 0, 0, kLfb565, w, h, w * 2, frame.data());
}

// ---- Present but called by nothing -------------------------------------------------------

void glideDrawPoint(int32_t x, int32_t y) {
  AccelVertex v;
  v.x = float(x) + kSnapBias;
  v.y = float(y) + kSnapBias;
  Accel().DrawPoint(v);
}

void glideCopyImage(const uint8_t* pixels, int32_t width, int32_t height) {
  LfbInfo info;
  // Works on the front buffer, so the image shows without a swap. The 888 format has 32 bits per
  // pixel and takes palette words as they are.
  if (pixels == nullptr || !Accel().LfbLock(kBufferFront, kLfb888, &info)) return;
  width = std::min(width, glideWindowWidth);
  height = std::min(height, glideWindowHeight);
  for (int32_t y = 0; y < height; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.base) + size_t(y) * info.strideBytes);
    for (int32_t x = 0; x < width; x++) row[x] = glidePalette[pixels[size_t(y) * width + x]];
  }
  Accel().LfbUnlock(kBufferFront);
}

// Draws a 255-pixel square at the top left with whatever mode and texture are current; t runs
// across and s down.
void glideTestQuad() {
  AccelVertex a = Vertex(0, 0, 1, 0, 0), b = Vertex(255, 0, 1, 0, 255), c = Vertex(255, 255, 1, 255, 255),
              d = Vertex(0, 255, 1, 255, 0);
  Accel().DrawTriangle(a, b, c);
  Accel().DrawTriangle(a, c, d);
}

void glideShowTexture() {
  const int32_t W = glideTexWidth, H = glideTexHeight;
  if (W <= 0 || H <= 0) return;
  // Coordinates run 0..256 along the longer side.
  const float sRange = H >= W ? 256.0f : 256.0f * float(H) / float(W);
  const float tRange = W >= H ? 256.0f : 256.0f * float(W) / float(H);
  // Shows the texture at once, without a swap; the back buffer is selected again at the end.
  Accel().RenderBuffer(kBufferFront);
  glideModeTexture();
  for (int32_t y = 0; y < H; y++) {
    // s runs down the tile's columns, t across them.
    glideS0 = glideS1 = (float(y) + 0.5f) * sRange / float(H);
    // s stays fixed along a row while t runs the full width. For a 64 by 32 tile, sRange is 128
    // and tRange 256, so row 0 samples s = 2, the middle of its texel.
    glideT0 = 0.0f;
    glideT1 = tRange;
    glideTexturedRow(300, 300 + y, 300 + W, 300 + y);
  }
  Accel().RenderBuffer(kBufferBack);
}
