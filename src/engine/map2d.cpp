// The textured overhead map and the small frame-buffer services.
#include <algorithm>
#include <cstring>

#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/fixmath.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/palette.h"
#include "src/engine/render.h"
#include "src/engine/render_internal.h"
#include "src/engine/tables.h"
#include "src/engine/vesa.h"
#include "src/engine/world.h"

int32_t map2dpolygons;
int32_t map2dpixels;
int32_t map2dx[kMap2dVertices];
int32_t map2dy[kMap2dVertices];
int32_t map2dnext[kMap2dVertices];

namespace {

// Texture mapping of the polygon being filled: 0.32 tile positions (b
// selects the column, a the row) as linear functions of the screen pixel
// centre, and the mode and tables it is drawn with.
struct Fill {
  int32_t mode = 0;  // 0 opaque floor, 1 masked sprite, 2 translucent sprite
  int16_t tile = 0;
  const uint8_t* pixels = nullptr;
  const uint8_t* table = nullptr;  // the lookup's shade table
  int32_t offset = 0;              // of the shade row in it
  // a(X, Y) = a0 + X * adx + Y * ady, in 2^-32 tile units (wrapping).
  int64_t a0 = 0, adx = 0, ady = 0;
  int64_t b0 = 0, bdx = 0, bdy = 0;
};
Fill gFill;

// The view transform of the frame.
struct MapView {
  int32_t cx, cy;
  int64_t fx, fy, fxv, fyv;
};
MapView gMap;

// 16.16 screen point of a world point.
void ToScreen(int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  int64_t ox = int64_t(x) - gMap.cx, oy = int64_t(y) - gMap.cy;
  *sx = Narrow32(((ox * gMap.fx - oy * gMap.fy) >> 12) + (int64_t(xdim) << 15));
  *sy = Narrow32(((oy * gMap.fxv + ox * gMap.fyv) >> 12) + (int64_t(ydim) << 15));
}

// The world point (in 1/2^20 units, relative to the view centre) under a
// screen point given in 16.16: the inverse of ToScreen.
void ToWorld(int64_t sx, int64_t sy, Int128* wx, Int128* wy) {
  Int128 dx = Int128(sx - (int64_t(xdim) << 15)) << 12, dy = Int128(sy - (int64_t(ydim) << 15)) << 12;
  Int128 det = Int128(gMap.fx) * gMap.fxv + Int128(gMap.fy) * gMap.fyv;
  if (det == 0) {
    *wx = *wy = 0;
    return;
  }
  *wx = ((dx * gMap.fxv + dy * gMap.fy) << 20) / det;
  *wy = ((dy * gMap.fx - dx * gMap.fyv) << 20) / det;
}

uint8_t Outcode(int32_t x, int32_t y) {
  const int64_t L = int64_t(viewx1) << 16, T = int64_t(viewy1) << 16;
  const int64_t R = (int64_t(viewx2 + 1) << 16) - 1, B = (int64_t(viewy2 + 1) << 16) - 1;
  return uint8_t((x < L ? 8 : 0) | (x > R ? 4 : 0) | (y < T ? 2 : 0) | (y > B ? 1 : 0));
}

// Outcodes of the scratch polygon: bits of all vertices low, complements high.
int32_t PolygonOutcodes(int32_t count) {
  int32_t codes = 0;
  for (int32_t i = 0; i < count; i++) {
    uint8_t c = Outcode(map2dx[i], map2dy[i]);
    codes |= c | ((~c & 15) << 4);
  }
  return codes;
}

// Transforms, skips or clips the scratch polygon; the vertex count to fill.
int32_t PreparePolygon(int32_t count) {
  int32_t codes = PolygonOutcodes(count);
  // Some edge of the window has every vertex outside.
  if ((codes & 15) & ~(codes >> 4)) return 0;
  if (codes & 15) count = clippolygon2d(count, codes);
  return count < 3 ? 0 : count;
}

// The shade table of a lookup and the row in it; false without a table.
bool SetShade(uint8_t lookup, int32_t shade) {
  const uint8_t* table = ShadeTable(lookup);
  if (table == nullptr) return false;
  // The span layer is told only when the table changes.
  if (table != gFill.table) setspanlookup(table);
  gFill.table = table;
  gFill.offset = shade * 256;
  return true;
}

// The shade tables hold 64 rows.
int32_t ClampShade(int32_t shade) { return std::clamp(shade, 0, std::clamp(shadecount, 1, 64) - 1); }

// The tile of a surface with its animation, loaded and bound; -1 when it
// cannot be drawn, -2 when binding failed (the map stops).
int32_t PrepareTile(int32_t pic, int32_t object) {
  if (pic < 0 || pic >= kMaxTiles) pic = 0;
  settiledrawn(pic);
  if (tilewidth[pic] <= 0 || tileheight[pic] <= 0) return -1;
  if (tileanim[pic] & 0xC0) pic += gGame.tileAnimOffset(pic, object);
  if (pic < 0 || pic >= kMaxTiles || tilewidth[pic] <= 0 || tileheight[pic] <= 0) return -1;
  const uint8_t* pixels = waloff[pic] ? waloff[pic] : gGame.tileEngineFetch(int16_t(pic));
  if (pixels == nullptr) return -1;
  if (!bindtiletexture(int16_t(pic), gFill.mode == 0 ? 0 : 1)) return -2;
  gFill.tile = int16_t(pic);
  gFill.pixels = pixels;
  return pic;
}

// Sets the texture functions from world-space ones: u(w), v(w) in 2^-32
// tile units as u0 + wx * ux + wy * uy with wx, wy in 1/2^20 world units
// relative to the view centre.
void TextureFromWorld(Int128 u0, Int128 ux, Int128 uy, Int128 v0, Int128 vx, Int128 vy) {
  // World under the pixel centres of (0, 0), (1, 0) and (0, 1).
  Int128 w0x, w0y, w1x, w1y, w2x, w2y;
  ToWorld(32768, 32768, &w0x, &w0y);
  ToWorld(65536 + 32768, 32768, &w1x, &w1y);
  ToWorld(32768, 65536 + 32768, &w2x, &w2y);
  auto at = [](Int128 c, Int128 kx, Int128 ky, Int128 x, Int128 y) { return int64_t(c + ((kx * x + ky * y) >> 20)); };
  // b is the column position, a the row position.
  gFill.b0 = at(u0, ux, uy, w0x, w0y);
  gFill.bdx = at(u0, ux, uy, w1x, w1y) - gFill.b0;
  gFill.bdy = at(u0, ux, uy, w2x, w2y) - gFill.b0;
  gFill.a0 = at(v0, vx, vy, w0x, w0y);
  gFill.adx = at(v0, vx, vy, w1x, w1y) - gFill.a0;
  gFill.ady = at(v0, vx, vy, w2x, w2y) - gFill.a0;
}

// The floor's texture in the conventions of the level floors.
bool FloorTexture(const SectorRec& s, int32_t pic) {
  const int32_t flags = s.floorflags;
  const int32_t wexp = tilesizelog[pic] & 15, hexp = tilesizelog[pic] >> 4;
  const int32_t sx = 8 - wexp + ((flags & 8) ? 1 : 0), sy = 8 - hexp + ((flags & 8) ? 1 : 0);
  // Column and row coordinates (before the shifts) in 1/2^20 world units:
  // cu = cu0 + wx * cux + wy * cuy (the factors in 1/2^20), likewise cv.
  Int128 cu0, cux, cuy, cv0, cvx, cvy;
  const Int128 one = Int128(1) << 20;
  if (flags & 64) {
    const WallRec& w0 = wall[s.firstwall];
    const WallRec& w1 = wall[w0.nextpoint];
    int64_t dx = int64_t(w1.x) - w0.x, dy = int64_t(w1.y) - w0.y;
    int64_t n = isqrt(uint32_t(std::min<int64_t>(dx * dx + dy * dy, UINT32_MAX)));
    if (n == 0) return false;
    // Along the wall and across it, from the wall's start.
    // Across the wall the texture is stretched by the slope's secant (4096 = 1).
    const int64_t stretch = isqrt(uint32_t(int64_t(s.floorslope) * s.floorslope + (1 << 24)));
    Int128 rx = (Int128(gMap.cx) - w0.x) << 20, ry = (Int128(gMap.cy) - w0.y) << 20;
    cux = Int128(dx) * one / n;
    cuy = Int128(dy) * one / n;
    cu0 = (rx * dx + ry * dy) / n;
    cvx = -Int128(dy) * stretch * one / n / 4096;
    cvy = Int128(dx) * stretch * one / n / 4096;
    cv0 = (ry * dx - rx * dy) * stretch / n / 4096;
  } else {
    cux = one;
    cuy = 0;
    cu0 = Int128(gMap.cx) << 20;
    cvx = 0;
    cvy = -one;
    cv0 = -(Int128(gMap.cy) << 20);
  }
  if (flags & 4) {
    std::swap(cu0, cv0);
    std::swap(cux, cvx);
    std::swap(cuy, cvy);
  }
  if (flags & 16) cu0 = -cu0, cux = -cux, cuy = -cuy;
  if (flags & 32) cv0 = -cv0, cvx = -cvx, cvy = -cvy;
  auto shifted = [](Int128 v, int32_t shift) { return shift >= 0 ? v << shift : v >> -shift; };
  TextureFromWorld(shifted(cu0, sx) + (Int128(s.floorpanx) << 24), shifted(cux, sx), shifted(cuy, sx),
                   shifted(cv0, sy) + (Int128(s.floorpany) << 24), shifted(cvx, sy), shifted(cvy, sy));
  return true;
}

// A floor sprite's texture from its corner vectors.
void SpriteTexture(const SpriteRec& spr, const int32_t qx[4], const int32_t qy[4], int32_t pic) {
  const int32_t w = tilewidth[pic], h = tileheight[pic];
  const int32_t wexp = tilesizelog[pic] & 15, hexp = tilesizelog[pic] >> 4;
  Int128 ex = Int128(qx[1]) - qx[0], ey = Int128(qy[1]) - qy[0];
  Int128 fx = Int128(qx[3]) - qx[0], fy = Int128(qy[3]) - qy[0];
  Int128 el = ex * ex + ey * ey, fl = fx * fx + fy * fy;
  if (el == 0) el = 1;
  if (fl == 0) fl = 1;
  // Texels in 2^-32 tile units: u = (r . e) / |e|^2 * w texels = ... << (32 - wexp).
  Int128 scaleU = (Int128(w) << (32 - wexp)), scaleV = (Int128(h) << (32 - hexp));
  Int128 rx = (Int128(gMap.cx) - qx[0]) << 20, ry = (Int128(gMap.cy) - qy[0]) << 20;
  Int128 u0 = (rx * ex + ry * ey) * scaleU / el / (Int128(1) << 20);
  Int128 ux = ex * scaleU / el, uy = ey * scaleU / el;
  if (spr.flags & 4) {
    u0 = scaleU - u0;
    ux = -ux;
    uy = -uy;
  }
  Int128 v0 = (rx * fx + ry * fy) * scaleV / fl / (Int128(1) << 20);
  Int128 vx = fx * scaleV / fl, vy = fy * scaleV / fl;
  TextureFromWorld(u0, ux, uy, v0, vx, vy);
}

// The frame-buffer byte of a screen pixel (of the tile while one is the target).
uint8_t* FramePixel(int32_t x, int32_t y) {
  if (framebuffer == nullptr || x < 0 || y < 0 || y >= kMaxRowOffsets) return nullptr;
  return framebuffer + rowoffset[y] + x;
}

// One span of the polygon on row y from column x1 to x2.
void EmitSpan(int32_t y, int32_t x1, int32_t x2) {
  const int32_t count = x2 - x1;
  if (gFill.mode == 0) {
    // Level floors are written from the right end leftwards.
    const int64_t a = gFill.a0 + int64_t(x2) * gFill.adx + int64_t(y) * gFill.ady;
    const int64_t b = gFill.b0 + int64_t(x2) * gFill.bdx + int64_t(y) * gFill.bdy;
    drawspan(count, 1, gFill.offset, uint32_t(a), uint32_t(b), FramePixel(x2, y));
    glideTexturedRow(x2 + 1, y, x1, y);
    return;
  }
  const int64_t a = gFill.a0 + int64_t(x1) * gFill.adx + int64_t(y) * gFill.ady;
  const int64_t b = gFill.b0 + int64_t(x1) * gFill.bdx + int64_t(y) * gFill.bdy;
  if (gFill.mode == 1)
    drawmaskedspan(count, gFill.offset, uint32_t(a), uint32_t(b), FramePixel(x1, y));
  else
    drawtransspan(count, gFill.offset, uint32_t(a), uint32_t(b), FramePixel(x1, y));
  glideTexturedRow(x1, y, x2 + 1, y);
}

// Hands the prepared fill to the span layer and sets the colour mode.
void StartFill(int32_t pic) {
  const int32_t wexp = tilesizelog[pic] & 15, hexp = tilesizelog[pic] >> 4;
  setspantexture(gFill.pixels, wexp, hexp);
  if (gFill.mode != 0) {
    if (gFill.mode == 1) setmaskedspanbits(wexp, hexp);
    else settransspanbits(wexp, hexp);
  }
  setspanscales(pic);
  setspansteps(int32_t(gFill.adx), int32_t(gFill.bdx));
  if (gFill.mode == 0) glideModeTexture();
  else if (gFill.mode == 1) glideModeMasked();
  else glideModeTranslucent();
}

// The sprites gathered for the frame, in the viewsprite owners.
int32_t gFloorSprites;

void GatherFloorSprites(int32_t nSector) {
  for (int32_t i = sectorfirstsprite[nSector], guard = 0; i >= 0 && i < kMaxSprites && guard < kMaxSprites;
       i = sectornextsprite[i], guard++) {
    const SpriteRec& s = sprite[i];
    if ((s.flags & 0x30) != 0x20) continue;
    if ((s.flags & 8) && (s.flags & 64)) continue;
    if (gFloorSprites >= kMaxViewSprites) return;
    viewsprite[gFloorSprites++].owner = int16_t(i);
  }
}

}  // namespace

int32_t clippolygon2d(int32_t count, int32_t outcodes) {
  struct Line {
    int axis;  // 0: x = bound, 1: y = bound
    int64_t bound;
    bool keepBelow;
  };
  Line lines[4];
  int n = 0;
  if (outcodes & (8 | 2)) {
    lines[n++] = {0, int64_t(viewx1) << 16, false};
    lines[n++] = {1, int64_t(viewy1) << 16, false};
  }
  if (outcodes & (4 | 1)) {
    lines[n++] = {0, int64_t(viewx2 + 1) << 16, true};
    lines[n++] = {1, int64_t(viewy2 + 1) << 16, true};
  }
  static int32_t ox[kMap2dVertices], oy[kMap2dVertices], onext[kMap2dVertices];
  static uint8_t seen[kMap2dVertices];
  struct Cross {
    int32_t index;
    int64_t along;
    bool exit;
  };
  static Cross cross[kMap2dVertices];
  for (int l = 0; l < n && count >= 3; l++) {
    const Line& line = lines[l];
    auto value = [&](int32_t i) { return line.axis == 0 ? int64_t(map2dx[i]) : int64_t(map2dy[i]); };
    auto inside = [&](int32_t i) { return line.keepBelow ? value(i) <= line.bound : value(i) >= line.bound; };
    std::memset(seen, 0, size_t(count));
    int32_t m = 0, crossings = 0;
    bool overflow = false;
    for (int32_t start = 0; start < count && !overflow; start++) {
      if (seen[start]) continue;
      // One loop: its inside vertices in order, with the crossings.
      int32_t first = m;
      int32_t i = start;
      do {
        seen[i] = 1;
        int32_t j = map2dnext[i];
        if (j < 0 || j >= count) j = start;
        bool ii = inside(i), ij = inside(j);
        if (m + 2 >= kMap2dVertices) {
          overflow = true;
          break;
        }
        if (ii) {
          ox[m] = map2dx[i];
          oy[m] = map2dy[i];
          onext[m] = m + 1;
          m++;
        }
        if (ii != ij) {
          int64_t av = value(i), bv = value(j);
          int64_t ao = line.axis == 0 ? map2dy[i] : map2dx[i], bo = line.axis == 0 ? map2dy[j] : map2dx[j];
          int64_t o = ao + DivTrunc64((bo - ao) * (line.bound - av), bv - av);
          ox[m] = Narrow32(line.axis == 0 ? line.bound : o);
          oy[m] = Narrow32(line.axis == 0 ? o : line.bound);
          onext[m] = m + 1;
          cross[crossings++] = {m, o, ii};
          m++;
        }
        i = j;
      } while (i != start && !seen[i]);
      if (m > first) onext[m - 1] = first;  // closed unless re-linked below
    }
    if (overflow) return 0;
    // Every exit goes on along the line to an entry: the i-th exit to the
    // i-th entry in order along the line; under the even-odd rule any
    // pairing fills the same region.
    std::sort(cross, cross + crossings, [](const Cross& p, const Cross& q) { return p.along < q.along; });
    int32_t exits[kMap2dVertices / 2], entries[kMap2dVertices / 2];
    int32_t ne = 0, nn = 0;
    for (int32_t c = 0; c < crossings; c++) {
      if (cross[c].exit) {
        if (ne < kMap2dVertices / 2) exits[ne++] = cross[c].index;
      } else if (nn < kMap2dVertices / 2) {
        entries[nn++] = cross[c].index;
      }
    }
    for (int32_t k = 0; k < std::min(ne, nn); k++) onext[exits[k]] = entries[k];
    // Drop loops of fewer than 3 vertices, renumbering the rest.
    static int32_t remap[kMap2dVertices];
    std::memset(seen, 0, size_t(m));
    int32_t out = 0;
    for (int32_t s = 0; s < m; s++) {
      if (seen[s]) continue;
      int32_t len = 0, i = s;
      do {
        seen[i] = 1;
        len++;
        i = onext[i];
      } while (i != s && i >= 0 && i < m && !seen[i] && len <= m);
      if (len < 3 || i != s) continue;
      i = s;
      int32_t base = out;
      do {
        remap[i] = out++;
        i = onext[i];
      } while (i != s);
      i = s;
      do {
        int32_t k = remap[i];
        map2dx[k] = ox[i];
        map2dy[k] = oy[i];
        map2dnext[k] = onext[i] == s ? base : remap[onext[i]];
        i = onext[i];
      } while (i != s);
    }
    // Loops are written before their successors are numbered: fix the links.
    for (int32_t k = 0; k < out; k++)
      if (map2dnext[k] < 0 || map2dnext[k] >= out) map2dnext[k] = k;
    count = out;
  }
  return count;
}

void drawpolygon2d(int32_t count) {
  if (count < 3) return;
  int32_t ymin = INT32_MAX, ymax = INT32_MIN;
  for (int32_t i = 0; i < count; i++) {
    ymin = std::min(ymin, map2dy[i] >> 16);
    ymax = std::max(ymax, map2dy[i] >> 16);
  }
  ymin = std::clamp(ymin, 0, ydim - 1);
  ymax = std::clamp(ymax, 0, ydim - 1);
  static int32_t xs[kMap2dVertices];
  for (int32_t row = ymin; row <= ymax; row++) {
    // Edges sampled at the bottom of the row.
    const int64_t sy = int64_t(row) * 65536 + 65535;
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
      int32_t j = map2dnext[i];
      if (j < 0 || j >= count) continue;
      int64_t y0 = map2dy[i], y1 = map2dy[j];
      if ((y0 >> 16) == (y1 >> 16)) continue;
      if (!((y0 <= sy && sy < y1) || (y1 <= sy && sy < y0))) continue;
      int64_t x0 = map2dx[i], x1 = map2dx[j];
      xs[n++] = Narrow32(x0 + DivTrunc64((x1 - x0) * (sy - y0), y1 - y0));
    }
    std::sort(xs, xs + n);
    for (int32_t k = 0; k + 1 < n; k += 2) {
      // Pixels whose centres lie between the two boundaries.
      int32_t c1 = int32_t((int64_t(xs[k]) + 32767) >> 16), c2 = int32_t((int64_t(xs[k + 1]) + 32767) >> 16) - 1;
      c1 = std::max(c1, std::max(viewx1, 0));
      c2 = std::min(c2, std::min(viewx2, xdim - 1));
      if (c1 > c2) continue;
      EmitSpan(row, c1, c2);
      addpixelcount(overdrawpixels, int64_t(c2) - c1 + 1);
    }
  }
  gGame.netPollInput();
}

void drawmap2d(int32_t cx, int32_t cy, int32_t zoom, int16_t angle) {
  map2dpolygons = 0;
  map2dpixels += viewwidth * viewheight;
  addpixelcount(viewpixels, int64_t(viewwidth) * viewheight);
  framepresented = 0;
  const int32_t sectors = std::clamp<int32_t>(numsectors, 0, kMaxSectors);
  std::memset(drawnsectors, 0, std::min(sizeof drawnsectors, size_t((sectors + 31) / 32) * 4));
  gFloorSprites = 0;
  gFill.table = nullptr;

  const int64_t z = int64_t(zoom) << 8;
  auto sn = [](int32_t a) { return int64_t(sinetable[a & 2047]); };
  gMap.cx = cx;
  gMap.cy = cy;
  gMap.fx = (sn(2048 - angle) * z) >> 8;
  gMap.fy = (sn(1536 - angle) * z) >> 8;
  gMap.fxv = (gMap.fx * viewyscale) >> 16;
  gMap.fyv = (gMap.fy * viewyscale) >> 16;

  for (int32_t ns = 0; ns < sectors; ns++) {
    if (!(seensectors[ns >> 3] & (1 << (ns & 7)))) continue;
    const SectorRec& s = sector[ns];
    // 1. The sector's loops.
    int32_t first = s.firstwall, walls = s.wallcount;
    if (first < 0 || walls < 3 || first + walls > numwalls || walls > kMap2dVertices) continue;
    for (int32_t k = 0; k < walls; k++) {
      const WallRec& w = wall[first + k];
      ToScreen(w.x, w.y, &map2dx[k], &map2dy[k]);
      int32_t next = w.nextpoint - first;
      map2dnext[k] = (next >= 0 && next < walls) ? next : k;
    }
    int32_t count = PreparePolygon(walls);
    if (count == 0) continue;
    // 2. Floor sprites.
    GatherFloorSprites(ns);
    // 3.
    drawnsectors[ns >> 3] |= uint8_t(1 << (ns & 7));
    // 4.
    if (s.floorflags & 1) continue;
    // 5-6.
    gFill.mode = 0;
    int32_t pic = PrepareTile(s.floorpicnum, ns);
    if (pic == -2) return;
    if (pic < 0) continue;
    // 7.
    if (!SetShade(s.floorlookup, ClampShade(s.floorshading))) continue;
    // 8.
    if (!FloorTexture(s, pic)) continue;
    // 9.
    StartFill(pic);
    map2dpolygons++;
    drawpolygon2d(count);
  }

  // Floor sprites: lowest last drawn first, so higher ones cover them.
  const int32_t n = gFloorSprites;
  int32_t gap = 1;
  while (gap * 2 + 1 < n) gap = gap * 2 + 1;
  for (; gap > 0; gap >>= 1)
    for (int32_t i = gap; i < n; i++)
      for (int32_t j = i - gap; j >= 0; j -= gap) {
        int16_t &a = viewsprite[j].owner, &b = viewsprite[j + gap].owner;
        if (sprite[a].z <= sprite[b].z) break;
        std::swap(a, b);
      }
  for (int32_t i = n - 1; i >= 0; i--) {
    const SpriteRec& spr = sprite[viewsprite[i].owner];
    int32_t qx[4], qy[4];
    if (spr.picnum < 0 || spr.picnum >= kMaxTiles) continue;
    floorspritecorners(spr, spr.x, spr.y, qx, qy);
    for (int k = 0; k < 4; k++) {
      ToScreen(qx[k], qy[k], &map2dx[k], &map2dy[k]);
      map2dnext[k] = (k + 1) & 3;
    }
    int32_t count = PreparePolygon(4);
    if (count == 0) continue;
    gFill.mode = (spr.flags & 2) ? 2 : 1;
    int32_t pic = PrepareTile(spr.picnum, 0x8000 + viewsprite[i].owner);
    if (pic == -2) return;
    if (pic < 0) continue;
    int32_t shade = spr.shading + 6;
    if (spr.sectnum >= 0 && spr.sectnum < kMaxSectors) {
      const SectorRec& s = sector[spr.sectnum];
      shade += (s.ceilflags & 1) ? s.ceilshading : s.floorshading;
    }
    if (!SetShade(spr.lookup, ClampShade(shade))) continue;
    SpriteTexture(spr, qx, qy, pic);
    StartFill(pic);
    map2dpolygons++;
    drawpolygon2d(count);
  }
}

void fillview(int32_t colour) {
  if (displayset == 200) glideClear(uint32_t(colour));
}

void clearpages(int32_t) {
  if (frameblock != nullptr) {
    if (displaymode == 1) {
      for (int32_t page = 0; page < std::max(vesapagecount, 1); page++) {
        setactivepage(page);
        if (framebuffer) std::memset(framebuffer, 0, size_t(std::max(vesapagesize, 0)));
      }
      setactivepage(drawpage);
    } else if (framebuffer) {
      // The VGA frame is 64000 bytes whatever size the engine works at.
      std::memset(framebuffer, 0, 64000);
    }
  }
  gGame.netPollInput();
}

namespace {
// Whether (x, y) lies in the frame buffer: the VGA frame keeps 200 rows even
// while the engine works at 512 x 384.
bool InFrame(int32_t x, int32_t y) {
  int32_t rows = displaymode == 2 ? 200 : ydim;
  return framebuffer != nullptr && x >= 0 && y >= 0 && x < bytesperrow && y < rows && y < kMaxRowOffsets;
}
}  // namespace

void putpixel2d(int32_t x, int32_t y, uint8_t colour) {
  if (InFrame(x, y)) framebuffer[rowoffset[y] + x] = colour;
}

uint8_t getpixel2d(int32_t x, int32_t y) { return InFrame(x, y) ? framebuffer[rowoffset[y] + x] : 0; }
