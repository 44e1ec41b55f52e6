// Column and span layer: texture coordinates for the accelerator and, while
// a tile is the render target, the same pixels written in software.
#include <algorithm>
#include <cstring>

#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/glide.h"
#include "src/engine/render_internal.h"

// Draws textured columns, one at a time. SetColumnScales turns the column shift and the texture's
// size into scales, ColumnCoords applies them to fill the glide coordinates, and the drawcolumn
// family writes pixels to memory while tiletargetactive is set. rendertotile pushes the view state
// and points the view at a tile's pixels; rendertoscreen pops it again. The column shift has to be
// set and the texture bound before SetColumnScales, and that has to run before ColumnCoords.
int32_t tiletargetactive;
int32_t gDestPitch = 0;
int32_t gColumnShift = 26;

namespace {
// The huge start value keeps ColumnIndex from wrapping until SetColumnScales stores a real height.
int32_t gColumnTexHeight = 1 << 30;
double gVScale = 0, gHScale = 0;

struct Target {
  int32_t tile, width, height;
  uint8_t mode;
  uint8_t* frame;
  int32_t x1, y1, x2, y2;
  int16_t top[kMaxViewColumns], bottom[kMaxViewColumns];
};
constexpr int kMaxTargets = 4;
Target gTargets[kMaxTargets];
int32_t gTargetCount;

// The texture row sits in the top bits of pos: at shift 26, a pos of 0x08000000 gives row 2. A
// shift of 32, used for a height of one, must be answered apart, as shifting a 32-bit value by 32
// is undefined.
inline uint32_t ColumnIndex(uint32_t pos) {
  uint32_t i = gColumnShift >= 32 ? 0 : pos >> gColumnShift;
  // A column of a height that is no power of two wraps inside itself.
  if (i >= uint32_t(gColumnTexHeight)) i %= uint32_t(gColumnTexHeight);
  return i;
}

// Without a table the source simply replaces the pixel. Otherwise transreverse decides which of
// the two colours picks the table row and which the column.
inline uint8_t Blend(uint8_t d, uint8_t s) {
  if (transtable == nullptr) return s;
  return transreverse ? transtable[d + s * 256] : transtable[d * 256 + s];
}

// The texture size and coordinate ranges of the bound texture (or, while a
// tile is the target, of the texture the tile would get).
void TextureFrame(int32_t tile, double* sizeH, double* sizeW, double* rangeH, double* rangeW) {
  int32_t h = tileheight[tile], w = tilewidth[tile];
  int32_t H = 1, W = 1;
  while (H < h) H <<= 1;
  while (W < w) W <<= 1;
  // With a resampled texture the coordinates are divided by the tile's own size, otherwise by the
  // texture's.
  bool own = false;
  if (!tiletargetactive) {
    H = std::max(glideTexHeight, 1);
    W = std::max(glideTexWidth, 1);
    own = glideTexResampled != 0;
  }
  // The longer side spans 256 units and the shorter its share: 64 high by 128 wide gives ranges of
  // 128 and 256.
  int32_t m = std::max(H, W);
  *rangeH = 256.0 * H / m;
  *rangeW = 256.0 * W / m;
  *sizeH = own ? h : H;
  *sizeW = own ? w : W;
}
}  // namespace

void setcolumnshift(int32_t shift) { gColumnShift = std::clamp(shift, 0, 32); }
void setmaskedcolumnshift(int32_t shift) { setcolumnshift(shift); }
void settranscolumnshift(int32_t shift) { setcolumnshift(shift); }

void SetColumnScales(int32_t tile) {
  double sh, sw, rh, rw;
  TextureFrame(tile, &sh, &sw, &rh, &rw);
  gColumnTexHeight = std::max<int32_t>(tileheight[tile], 1);
  // For a square texture 64 high at shift 26, one texel is 1 << 26 in vstart and comes out as 256
  // / 64 = 4 units.
  gVScale = 1.0 / double(uint64_t(1) << gColumnShift) / sh * rh;
  gHScale = 1.0 / sw * rw;
}

void ColumnCoords(uint32_t vstart, int32_t vstep, int32_t rows, int32_t u) {
  // The quad's bottom vertex lies one row below the last pixel, so the last
  // pixel samples exactly rows - 1 steps from the top.
  double top = double(vstart);
  glideS0 = float(top * gVScale);
  glideS1 = float((top + double(vstep) * rows) * gVScale);
  // The half texel aims at the middle of texel column u rather than at its border.
  glideT0 = glideT1 = float((u + 0.5) * gHScale);
  glideOow0 = glideOow1 = 1.0f;
}

uint8_t* DestPixel(int32_t x, int32_t y) {
  if (windowframe == nullptr || y < 0 || y >= kMaxRowOffsets) return nullptr;
  return windowframe + rowoffset[y] + x;
}

// count is the number of pixels less one, so -1 draws nothing. pos wraps at 32 bits, which for a
// power-of-two height is exactly the texture's repeat.
void drawcolumn(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels, uint8_t* dest) {
  if (!tiletargetactive || dest == nullptr) return;
  for (int32_t i = 0; i <= count; i++, dest += gDestPitch, pos += uint32_t(step)) *dest = shade[texels[ColumnIndex(pos)]];
}

void drawmaskedcolumn(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels,
                      uint8_t* dest) {
  if (!tiletargetactive || dest == nullptr) return;
  for (int32_t i = 0; i <= count; i++, dest += gDestPitch, pos += uint32_t(step)) {
    uint8_t t = texels[ColumnIndex(pos)];
    // Index 255 is the transparent texel and leaves the destination as it was.
    if (t != 255) *dest = shade[t];
  }
}

void drawtranscolumn(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels,
                     uint8_t* dest) {
  if (!tiletargetactive || dest == nullptr) return;
  for (int32_t i = 0; i <= count; i++, dest += gDestPitch, pos += uint32_t(step)) {
    uint8_t t = texels[ColumnIndex(pos)];
    if (t != 255) *dest = Blend(*dest, shade[t]);
  }
}

void drawcolumns4() {}
void drawmaskedcolumns4() {}

int32_t bindtiletexture(int32_t tile, int32_t mode) {
  tile = ClampTile(tile);
  return setGlideTexInfo(tilewidth[tile], tileheight[tile], waloff[tile], int16_t(tile), mode);
}

void rendertotile(int32_t tile, int32_t width, int32_t height) {
  if (tile < 0 || tile >= kMaxTiles || waloff[tile] == nullptr || width <= 0 || height <= 0) return;
  // The view may not outgrow the tile's pixels nor the row tables.
  if (int64_t(width) * height > int64_t(tilewidth[tile]) * tileheight[tile]) return;
  // width + 1 row offsets are written below, hence the strict first test. Height is checked
  // against view columns because the tile is stored column by column and the view runs along those
  // columns.
  if (width >= kMaxRowOffsets || height > kMaxViewColumns || width > kMaxViewRows) return;
  if (gTargetCount >= kMaxTargets) return;
  Target& t = gTargets[gTargetCount++];
  t.tile = tile;
  t.width = width;
  t.height = height;
  t.mode = displaymode;
  t.frame = framebuffer;
  t.x1 = viewx1;
  t.y1 = viewy1;
  t.x2 = viewx2;
  t.y2 = viewy2;
  // The window arrays are saved here because setviewwindow below overwrites them.
  std::memcpy(t.top, windowtop, sizeof windowtop);
  std::memcpy(t.bottom, windowbottom, sizeof windowbottom);
  tilewidth[tile] = int16_t(width);
  tileheight[tile] = int16_t(height);
  displaymode = 2;
  framebuffer = waloff[tile];
  tiletargetactive = 1;
  glideRenderTile = tile;
  int32_t savedPitch = bytesperrow;
  bytesperrow = 0;  // the window starts at the tile's first pixel
  setviewwindow(0, 0, height - 1, width - 1);
  bytesperrow = savedPitch;
  // This has to follow setviewwindow, which sets a scale from the screen's aspect.
  setviewscale(65536, 65536);
  for (int32_t i = 0; i <= width; i++) rowoffset[i] = i * height;
  gDestPitch = height;
}

void rendertoscreen() {
  tiletargetactive = 0;
  if (gTargetCount == 0) return;
  Target& t = gTargets[--gTargetCount];
  displaymode = t.mode;
  framebuffer = t.frame;
  glideRenderTile = -1;
  // This refills windowtop and windowbottom, so the saved copies go in afterwards. It also sets
  // the default view scale; Target holds none, so a caller's own scale must be set again.
  setviewwindow(t.x1, t.y1, t.x2, t.y2);
  std::memcpy(windowtop, t.top, sizeof windowtop);
  std::memcpy(windowbottom, t.bottom, sizeof windowbottom);
  int32_t n = t.width;
  if (gTargetCount > 0) n = std::max(n, gTargets[gTargetCount - 1].width);
  for (int32_t i = 0; i <= n && i < kMaxRowOffsets; i++) rowoffset[i] = i * bytesperrow;
  gDestPitch = bytesperrow;
}

// Works in place and therefore only on square tiles. Starting j at i + 1 swaps a pair once;
// starting at 0 would swap it back.
void transposetile(int32_t tile) {
  if (tile < 0 || tile >= kMaxTiles || waloff[tile] == nullptr) return;
  int32_t n = tilewidth[tile];
  if (n != tileheight[tile]) return;
  uint8_t* p = waloff[tile];
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = i + 1; j < n; j++) std::swap(p[i * n + j], p[j * n + i]);
}

void settransnormal() {
  transreverse = 0;
  if (!tiletargetactive) glideModeMaskedAlt();
}

void settranstable(uint8_t* table) { transtable = table; }

void settransreverse() {
  transreverse = 1;
  if (!tiletargetactive) glideModeTranslucent();
}
