// The column and span routines of the 2-D drawers: the rotated tiles' strips
// and the overhead map's spans.
#include <algorithm>

#include "src/engine/draw2d.h"
#include "src/engine/game_interface.h"
#include "src/engine/glide.h"
#include "src/engine/render_internal.h"

namespace {

// The state of one vertical strip. Texels are stored column after column, pitch bytes each, so a
// (16.16) picks the column and b the row within it. settilescales, one of the set...column calls
// and settilecoords fill it in, and a draw call then reads it.
struct TileColumn {
  double sScale = 0, tScale = 0;  // per 16.16 texel position
  int32_t a = 0, b = 0, astep = 0, bstep = 0;
  const uint8_t* shade = nullptr;
  const uint8_t* texels = nullptr;
  int32_t pitch = 1;
  int32_t columns = 1;  // texels / pitch
} gTile;

struct Span {
  const uint8_t* pixels = nullptr;
  int32_t wexp = 0, hexp = 0;
  const uint8_t* table = nullptr;
  int32_t astep = 0, bstep = 0;
  double sScale = 0, tScale = 0;  // per 0.32 position
} gSpan;

// The longer texture side covers 256 coordinate units and the shorter one its share: a texture 128
// high and 64 wide gives rangeH 256 and rangeW 128. The std::max calls keep a zero size from
// reaching a division.
void TileScales(int32_t tile, double* sizeH, double* sizeW, double* rangeH, double* rangeW) {
  int32_t h = std::max<int32_t>(tileheight[tile], 1), w = std::max<int32_t>(tilewidth[tile], 1);
  int32_t H = std::max(glideTexHeight, 1), W = std::max(glideTexWidth, 1);
  int32_t m = std::max(H, W);
  *rangeH = 256.0 * H / m;
  *rangeW = 256.0 * W / m;
  // A resampled texture spans the whole tile; a copied one is padded.
  *sizeH = glideTexResampled ? h : H;
  *sizeW = glideTexResampled ? w : W;
}

void SetTileColumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch) {
  gTile.shade = shade;
  gTile.texels = texels;
  gTile.pitch = std::max(pitch, 1);
  glideSetShade(shade);
}

// The strip's coordinates: the quad's far end lies one row past its last pixel.
void TileCoords(int32_t rows) {
  // b runs down the tile and scales to s, a runs across it and scales to t. The sums are taken in
  // double because step times rows can exceed 32 bits.
  glideS0 = float(double(gTile.b) * gTile.sScale);
  glideS1 = float((double(gTile.b) + double(gTile.bstep) * rows) * gTile.sScale);
  glideT0 = float(double(gTile.a) * gTile.tScale);
  glideT1 = float((double(gTile.a) + double(gTile.astep) * rows) * gTile.tScale);
  glideOow0 = glideOow1 = 1.0f;
}

// Writes the strip into memory, but only while a tile is the drawing target; otherwise the glide
// coordinates alone describe it. count is one more than the number of pixels, hence the i + 1 <
// count test.
template <typename Put>
void TileColumnPixels(int32_t count, uint8_t* dest, Put put) {
  if (!tiletargetactive || dest == nullptr || gTile.texels == nullptr || gTile.shade == nullptr) return;
  int64_t a = gTile.a, b = gTile.b;
  for (int32_t i = 0; i + 1 < count; i++, dest += gDestPitch, a += gTile.astep, b += gTile.bstep) {
    // Clamping keeps a position that steps past an edge on the outermost texel. With pitch 64, a =
    // 0x28000 gives column 2 and b = 0x50000 row 5, so the texel is 2 * 64 + 5 = 133.
    int64_t col = std::clamp<int64_t>(a >> 16, 0, gTile.columns - 1), row = std::clamp<int64_t>(b >> 16, 0, gTile.pitch - 1);
    put(dest, gTile.texels[col * gTile.pitch + row]);
  }
}

// Looks up the mix of the pixel already there (d) and the new one (s); transreverse swaps which of
// them selects the 256-byte row. For d = 2 and s = 5 the index is 517, or 1282 when reversed.
// Without a table the new pixel simply replaces the old.
inline uint8_t Blend(uint8_t d, uint8_t s) {
  if (transtable == nullptr) return s;
  return transreverse ? transtable[d + s * 256] : transtable[d * 256 + s];
}

// a and b are 32-bit fractions of the texture, so their top bits are the texel. With both
// exponents 6, b = 0x80000000 gives column 32 and a = 0x40000000 row 16, index 32 * 64 + 16 =
// 2064. An exponent of 0 is handled apart because shifting a 32-bit value by 32 is undefined.
inline uint8_t SpanTexel(uint32_t a, uint32_t b, int32_t wexp, int32_t hexp) {
  uint32_t col = wexp == 0 ? 0 : b >> (32 - wexp);
  uint32_t row = hexp == 0 ? 0 : a >> (32 - hexp);
  return gSpan.pixels[(col << hexp) + row];
}

// The row's coordinates between the outer edges of its end pixels: for a
// span written leftwards from its right end, from one pixel right of it to
// its left end; otherwise from its left end to one pixel past its right end.
void SpanCoords(int32_t count, uint32_t a, uint32_t b, int32_t dir) {
  // a runs along the texture's s axis (down the tile's columns), b along t.
  double a0, b0, a1, b1;
  // a and b belong to the right end pixel here, so its outer edge is one step further on and the
  // left end is count steps back.
  if (dir < 0) {
    a0 = double(a) + gSpan.astep, b0 = double(b) + gSpan.bstep;
    a1 = double(a) - double(gSpan.astep) * count, b1 = double(b) - double(gSpan.bstep) * count;
  } else {
    a0 = double(a), b0 = double(b);
    // count is one less than the number of pixels: a count of 9 covers ten pixels, so the outer
    // edge lies ten steps on.
    a1 = double(a) + double(gSpan.astep) * (count + 1), b1 = double(b) + double(gSpan.bstep) * (count + 1);
  }
  glideS0 = float(a0 * gSpan.sScale);
  glideT0 = float(b0 * gSpan.tScale);
  glideS1 = float(a1 * gSpan.sScale);
  glideT1 = float(b1 * gSpan.tScale);
  glideOow0 = glideOow1 = 1.0f;
}

// Writes count + 1 pixels from dest in direction dir, again only while a tile is the target.
// offset selects the shade row within the table.
template <typename Put>
void SpanPixels(int32_t count, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest, int32_t dir, Put put) {
  if (!tiletargetactive || dest == nullptr || gSpan.pixels == nullptr || gSpan.table == nullptr) return;
  const uint8_t* shade = gSpan.table + offset;
  for (int32_t i = 0; i <= count; i++, dest += dir) {
    put(dest, shade, SpanTexel(a, b, gSpan.wexp, gSpan.hexp));
    // The unsigned sums wrap at 2^32, which is one full texture, so the texture repeats along the
    // span. Stepping by dir keeps the position in line with dest when it moves left.
    a += uint32_t(dir * gSpan.astep);
    b += uint32_t(dir * gSpan.bstep);
  }
}

}  // namespace

void settilescales(int32_t tile) {
  tile = ClampTile(tile);
  double sh, sw, rh, rw;
  TileScales(tile, &sh, &sw, &rh, &rw);
  // Turns a 16.16 position into texels, then into texture units. For a copied 64 x 64 texture, one
  // texel is 65536 / 65536 / 64 * 256 = 4 units.
  gTile.sScale = 1.0 / 65536.0 / sh * rh;
  gTile.tScale = 1.0 / 65536.0 / sw * rw;
  gTile.columns = std::max<int32_t>(tilewidth[tile], 1);
}

void settilecoords(int32_t a, int32_t b, int32_t astep, int32_t bstep) {
  gTile.a = a;
  gTile.b = b;
  gTile.astep = astep;
  gTile.bstep = bstep;
}

// The three set...column calls differ only in the glide mode they select; the matching draw call
// must follow, since it repeats the same choice for the memory pixels.
void settilecolumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch) {
  glideModeTexture();
  SetTileColumn(shade, texels, pitch);
}

void setmaskedtilecolumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch) {
  glideModeMasked();
  SetTileColumn(shade, texels, pitch);
}

void settranstilecolumn(const uint8_t* shade, const uint8_t* texels, int32_t pitch) {
  glideModeTranslucent();
  SetTileColumn(shade, texels, pitch);
}

// count is the number of pixels plus one, so count - 1 rows are passed on for the coordinates. No
// texel value is skipped here.
void drawtilecolumn(int32_t count, uint8_t* dest) {
  TileCoords(count - 1);
  TileColumnPixels(count, dest, [](uint8_t* d, uint8_t t) { *d = gTile.shade[t]; });
}

void drawmaskedtilecolumn(int32_t count, uint8_t* dest) {
  TileCoords(count - 1);
  TileColumnPixels(count, dest, [](uint8_t* d, uint8_t t) {
    // Index 255 means a hole. It is tested on the raw texel, before shading can map it to another
    // colour.
    if (t != 255) *d = gTile.shade[t];
  });
}

void drawtranstilecolumn(int32_t count, uint8_t* dest) {
  TileCoords(count - 1);
  TileColumnPixels(count, dest, [](uint8_t* d, uint8_t t) {
    // The texel is shaded first and the result blended, since the blend table is indexed by final
    // colours.
    if (t != 255) *d = Blend(*d, gTile.shade[t]);
  });
}

void setspantexture(const uint8_t* pixels, int32_t wexp, int32_t hexp) {
  gSpan.pixels = pixels;
  // The limit of 15 keeps the shifts by 32 - exponent valid and the texel index within 30 bits.
  gSpan.wexp = std::clamp(wexp, 0, 15);
  gSpan.hexp = std::clamp(hexp, 0, 15);
}

void setspanlookup(const uint8_t* table) { gSpan.table = table; }

void setspansteps(int32_t astep, int32_t bstep) {
  gSpan.astep = astep;
  gSpan.bstep = bstep;
}

// Reads wexp and hexp, so the span's texture or bits must be set before this call, and the scales
// set again when they change.
void setspanscales(int32_t tile) {
  tile = ClampTile(tile);
  double sh, sw, rh, rw;
  TileScales(tile, &sh, &sw, &rh, &rw);
  // With hexp 6 the divisor is 2^26, so position 0x80000000 becomes texel 32. The 64-bit shift is
  // needed for exponent 0, where the divisor is 2^32.
  gSpan.sScale = 1.0 / double(uint64_t(1) << (32 - gSpan.hexp)) / sh * rh;
  gSpan.tScale = 1.0 / double(uint64_t(1) << (32 - gSpan.wexp)) / sw * rw;
}

// a, b and dest describe the right end pixel; the second argument is ignored.
void drawspan(int32_t count, int32_t, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest) {
  if (gSpan.table) glideSetShade(gSpan.table + offset);
  // Written from its right end leftwards.
  SpanCoords(count, a, b, -1);
  SpanPixels(count, offset, a, b, dest, -1,
             [](uint8_t* d, const uint8_t* shade, uint8_t t) { *d = shade[t]; });
}

// Changes the sizes only; the texel pointer stays as setspantexture left it.
void setmaskedspanbits(int32_t wexp, int32_t hexp) {
  gSpan.wexp = std::clamp(wexp, 0, 15);
  gSpan.hexp = std::clamp(hexp, 0, 15);
}

void settransspanbits(int32_t wexp, int32_t hexp) { setmaskedspanbits(wexp, hexp); }

// Unlike drawspan, this starts at the left end and moves right, and it leaves texels of 255
// undrawn.
void drawmaskedspan(int32_t count, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest) {
  if (gSpan.table) glideSetShade(gSpan.table + offset);
  SpanCoords(count, a, b, 1);
  SpanPixels(count, offset, a, b, dest, 1, [](uint8_t* d, const uint8_t* shade, uint8_t t) {
    if (t != 255) *d = shade[t];
  });
}

void drawtransspan(int32_t count, int32_t offset, uint32_t a, uint32_t b, uint8_t* dest) {
  if (gSpan.table) glideSetShade(gSpan.table + offset);
  SpanCoords(count, a, b, 1);
  SpanPixels(count, offset, a, b, dest, 1, [](uint8_t* d, const uint8_t* shade, uint8_t t) {
    if (t != 255) *d = Blend(*d, shade[t]);
  });
}
