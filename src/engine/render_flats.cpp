// Level ceilings and floors as row spans, sloped ones as perspective
// columns, and the parallax sky.
#include <algorithm>
#include <cmath>

#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render_internal.h"
#include "src/engine/tables.h"

namespace {
// First column of the span now open on each row. ColumnsToSpans writes an entry when the row opens
// and drawflatspan reads it back when the row closes, so entries for closed rows are stale.
int32_t flatrowstart[kMaxViewRows];
// Scratch for drawsky, indexed by view column: the texture column across the whole sky and the
// depth handed to drawwallcolumns. Entries are valid just for the pieces that fill() has covered.
int32_t skycolumn[kMaxViewColumns], skydepth[kMaxViewColumns];

// Mapping of the level surface being drawn. drawflat sets it completely before the first span,
// with the eye's height already multiplied in, so a span needs just its row distance to get
// texture coordinates.
struct SpanState {
  const uint8_t* pixels;
  const uint8_t* table;
  int32_t wexp, hexp, size;
  int32_t xa, yb;          // per-column steps per unit of row distance
  int64_t cx0, cy0;        // column terms at column 0
  int32_t xorg, yorg;
  int32_t visibility, shade;
  double sScale, tScale;
} gSpan;

// Both coordinates are 32-bit fractions of a tile, so overflow simply repeats the texture and the
// top bits select the texel: with wexp 6, b = 0x40000000 gives column 16. A zero exponent is
// handled apart because shifting a 32-bit value by 32 is undefined. Pixels are stored column by
// column, and the modulo keeps the index inside tiles smaller than their power-of-two box.
inline uint8_t SpanTexel(uint32_t a, uint32_t b) {
  uint32_t col = gSpan.wexp == 0 ? 0 : b >> (32 - gSpan.wexp);
  uint32_t row = gSpan.hexp == 0 ? 0 : a >> (32 - gSpan.hexp);
  uint32_t i = (col << gSpan.hexp) + row;
  if (i >= uint32_t(gSpan.size)) i %= uint32_t(gSpan.size);
  return gSpan.pixels[i];
}

// The table is centred on the horizon, so a moved horizon shifts the index and needs no new table.
// The clamp keeps rows far from the horizon inside its 4 * kMaxViewRows entries.
int32_t RowDistance(int32_t y) {
  int32_t *dist, *inv, centre;
  RowDistanceTables(&dist, &inv, &centre);
  int32_t i = std::clamp(y - horizonrow + centre, 0, 4 * kMaxViewRows - 1);
  return dist[i];
}

// Draws row y from flatrowstart[y] to x2, both included. Distance is constant along a row of a
// level surface, so one shade row and one pair of linear texture steps serve the whole span.
void drawflatspan(int32_t x2, int32_t y) {
  int32_t x1 = flatrowstart[y];
  if (x1 > x2) return;
  int32_t d = RowDistance(y);
  // Steps per column at this distance: sa moves b across the tile's columns and sb moves a down
  // them. Wrapping drops whole tile repeats and nothing else.
  int32_t sa = WrapMul(gSpan.xa, d), sb = WrapMul(gSpan.yb, d);
  const uint8_t* row = gSpan.table + 256 * ShadeRow(MulShr(d, gSpan.visibility, 16), gSpan.shade);
  // Texture position at x2: b runs along the tile's columns (x), a down them.
  uint32_t b = uint32_t(WrapAdd(Narrow32(WrapMul64(WrapAdd64(gSpan.cx0, int64_t(gSpan.xa) * x2), d)), gSpan.xorg));
  uint32_t a = uint32_t(WrapAdd(Narrow32(WrapMul64(WrapAdd64(gSpan.cy0, int64_t(gSpan.yb) * x2), d)), gSpan.yorg));
  // A tile target is written by the processor from right to left, starting from the coordinates at
  // x2. One view column is one byte here, so dest steps back together with x.
  if (tiletargetactive) {
    uint8_t* dest = DestPixel(x2, y);
    if (dest == nullptr) return;
    uint32_t aa = a, bb = b;
    for (int32_t x = x2; x >= x1; x--, dest--, aa -= uint32_t(sb), bb -= uint32_t(sa)) *dest = row[SpanTexel(aa, bb)];
    return;
  }
  // Index 0 is the right end, one step beyond x2, and index 1 the left end at x1. The sums are
  // made in double and not wrapped, so a span crossing several repeats still interpolates in one
  // direction.
  glideS0 = float((double(a) + sb) * gSpan.sScale);
  glideT0 = float((double(b) + sa) * gSpan.tScale);
  glideS1 = float((double(a) - double(sb) * (x2 - x1)) * gSpan.sScale);
  glideT1 = float((double(b) - double(sa) * (x2 - x1)) * gSpan.tScale);
  glideSetShade(row);
  // Ends one past the span on the right and at its first column on the left,
  // so the quad covers exactly the columns the software path writes.
  glideTexturedRow(viewx1 + x2 + 1, viewy1 + y, viewx1 + x1, viewy1 + y);
}

// Turns the visible rows of each column into row spans.
template <typename Rows>
void ColumnsToSpans(int32_t x1, int32_t x2, Rows rows) {
  // Rows [pt, pb) are those open after the previous column. Comparing them with the new [t, b)
  // closes rows that left and opens rows that joined. From 10..20 to 12..25, rows 10 and 11 are
  // drawn up to x - 1, rows 20 to 24 start at x, and rows 12 to 19 run on.
  int32_t pt = 0, pb = 0;
  for (int32_t x = x1; x <= x2; x++) {
    int32_t t, b;
    rows(x, &t, &b);
    // An empty column becomes 0..0, which makes the loops below close every open row and open
    // none.
    if (b <= t) t = b = 0;
    ProbeSpan(x, t, b);
    for (int32_t y = pt; y < std::min(pb, t); y++) drawflatspan(x - 1, y);
    for (int32_t y = std::max(b, pt); y < pb; y++) drawflatspan(x - 1, y);
    for (int32_t y = t; y < std::min(b, pt); y++) flatrowstart[y] = x;
    for (int32_t y = std::max(pb, t); y < b; y++) flatrowstart[y] = x;
    pt = t;
    pb = b;
  }
  // Rows still open after the last column end at x2; without this pass they would never be drawn.
  for (int32_t y = pt; y < pb; y++) drawflatspan(x2, y);
}

// Draws a level ceiling (which 0) or floor (which 1) over columns x1 to x2. It builds the texture
// mapping in gSpan, then lets ColumnsToSpans cut the visible area into rows.
void drawflat(int32_t x1, int32_t x2, int32_t nSector, int32_t which) {
  const SectorRec& s = sector[nSector];
  // Heights grow downwards, so h is zero or negative while the eye is on the visible side. A
  // positive h means the eye is above the ceiling or below the floor, and nothing is drawn.
  int32_t h = which ? WrapSub(viewposz, s.floorheight) : WrapSub(s.ceilheight, viewposz);
  if (h > 0) return;
  uint16_t flags = which ? s.floorflags : s.ceilflags;
  int32_t tile = ClampTile(which ? s.floorpicnum : s.ceilpicnum);
  settiledrawn(tile);
  if (tilewidth[tile] <= 0 || tileheight[tile] <= 0) return;
  tile = AnimatedTile(tile, nSector);
  if (!BindForDraw(tile, 0)) return;
  gSpan.table = ShadeTable(which ? s.floorlookup : s.ceillookup);
  if (gSpan.table == nullptr) return;
  gSpan.pixels = waloff[tile];
  gSpan.size = tilewidth[tile] * tileheight[tile];
  gSpan.shade = which ? s.floorshading : s.ceilshading;
  int32_t vis = SectorVisibility(gView.flatvis, nSector);
  // A floor counts as translucent with either of bits 0x80 and 0x100, a ceiling with 0x80 alone.
  // This selects the accelerator mode; the tile path writes its pixels opaque.
  bool translucent = which ? (flags & 0x180) != 0 : (flags & 0x80) != 0;
  if (!tiletargetactive) {
    if (translucent) glideModeTranslucent();
    else glideModeTexture();
  }
  int32_t sinv = gView.sinang, cosv = gView.cosang;
  // Products wrap (WrapMul64), as on sloped floors: the same values for every
  // map whose coordinates stay well inside 32 bits, defined for those that
  // do not.
  auto M = WrapMul64;
  auto A = WrapAdd64;
  auto S = WrapSub64;
  int64_t xa, ya, xb, yb, xorg, yorg;
  // Without bit 0x40 the texture lies along the world axes and the eye position itself is the
  // origin. With it, the axes follow the sector's first wall and the origin is that wall's start.
  if (!(flags & 0x40)) {
    xa = xb = sinv;
    ya = yb = cosv;
    xorg = int64_t(viewposx) << 20;
    yorg = -(int64_t(viewposy) << 20);
  } else {
    const WallRec& w = wall[s.firstwall];
    const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
    int64_t dx = int64_t(w2.x) - w.x, dy = int64_t(w2.y) - w.y;
    // Its length, the square clamped to 32 bits: a side of 2^16 or more
    // reaches the clamp alone, and one longer than about 3 x 10^9 would
    // carry the square past 63 bits.
    uint64_t ax = uint64_t(Abs64(dx)), ay = uint64_t(Abs64(dy));
    uint64_t square = ax > 0xFFFF || ay > 0xFFFF ? 0xFFFFFFFFull : std::min<uint64_t>(ax * ax + ay * ay, 0xFFFFFFFFull);
    int64_t n = isqrt(uint32_t(square));
    // Divides the direction by the wall's length. A wall of 1024 units gives k = 1024, and the two
    // shifts by 10 then leave xa and ya at plain sine scale, as in the unaligned case. A wall of
    // length 0 takes 1024 to avoid dividing by zero.
    int64_t k = n == 0 ? 1024 : (int64_t(1) << 20) / n;
    xa = (((dx * sinv - dy * cosv) >> 10) * k) >> 10;
    ya = (((dx * cosv + dy * sinv) >> 10) * k) >> 10;
    xb = -xa;
    yb = -ya;
    // Offset from the eye to the wall's start, turned into view directions. The factor 64 times
    // the sine scale of 16384 gives 2^20, the same scale as the shift by 20 in the unaligned case.
    int64_t ox = (int64_t(w.x) - viewposx) * 64, oy = (int64_t(w.y) - viewposy) * 64;
    int64_t rx = (oy * cosv - ox * sinv) >> 14, ry = (ox * cosv + oy * sinv) >> 14;
    xorg = S(M(xa, rx), M(ya, ry));
    yorg = A(M(yb, rx), M(xb, ry));
  }
  // xb and ya carry the forward part of the mapping, xa and yb the sideways part per column.
  // Scaling the forward part alone applies the horizontal view scale; a viewxscale of 65536
  // changes nothing.
  xb = M(xb, gView.xscaleinv) >> 16;
  ya = M(ya, gView.xscaleinv) >> 16;
  int32_t wexp = tilesizelog[tile] & 15, hexp = tilesizelog[tile] >> 4;
  // Shifts that make 32 bits span one tile. A width of 64 gives wexp 6 and a shift of 2, so with
  // the 20 bits already there one tile covers 2^32 / 2^22 = 1024 map units; bit 8 halves that to
  // 512. Tiles wider than 256 can give a negative shift, which shl turns into a right shift.
  int32_t sx = 8 - wexp + ((flags & 8) ? 1 : 0), sy = 8 - hexp + ((flags & 8) ? 1 : 0);
  // The axis swap comes before the two flips, so bits 0x10 and 0x20 mirror the texture axes as
  // they stand after the swap.
  if (flags & 4) {
    std::swap(xorg, yorg);
    int64_t nxb = S(0, ya), nya = S(0, xb);
    xb = nxb;
    ya = nya;
    std::swap(xa, yb);
  }
  if (flags & 0x10) {
    xa = S(0, xa);
    ya = S(0, ya);
    xorg = S(0, xorg);
  }
  if (flags & 0x20) {
    xb = S(0, xb);
    yb = S(0, yb);
    yorg = S(0, yorg);
  }
  auto shl = [](int64_t v, int32_t n) { return n >= 0 ? Shl64(v, n) : (v >> -n); };
  xa = shl(xa, sx);
  ya = shl(ya, sx);
  // Panning is added after scaling and flipping, in 1/256 of a tile whatever the tile's size: 64
  // << 24 is 2^30, a quarter of the 32-bit range.
  xorg = A(shl(xorg, sx), int64_t(which ? s.floorpanx : s.ceilpanx) << 24);
  xb = shl(xb, sy);
  yb = shl(yb, sy);
  yorg = A(shl(yorg, sy), int64_t(which ? s.floorpany : s.ceilpany) << 24);
  // Column 0 lies halfviewwidth steps left of the centre. Taking that many sideways steps off here
  // lets drawflatspan add xa * x2 directly; at the centre column the sideways part cancels and the
  // forward part remains.
  gSpan.cx0 = M(M(S(S(0, xa), ya), halfviewwidth), h) >> 16;
  gSpan.cy0 = M(M(S(xb, yb), halfviewwidth), h) >> 16;
  gSpan.xa = Narrow32(M(xa, h) >> 16);
  gSpan.yb = Narrow32(M(yb, h) >> 16);
  gSpan.xorg = Narrow32(xorg);
  gSpan.yorg = Narrow32(yorg);
  // h is not positive here, so the absolute value is what makes shade grow with distance.
  gSpan.visibility = Narrow32(Abs64((int64_t(vis) * h) >> 10));
  gSpan.wexp = wexp;
  gSpan.hexp = hexp;
  {
    int32_t H = 1 << hexp, W = 1 << wexp;
    int32_t m = std::max(H, W);
    double rh = 256.0 * H / m, rw = 256.0 * W / m;
    double sh = H, sw = W;
    if (!tiletargetactive) {
      // The accelerator's longer texture side spans 256 units. For an unresampled 64 x 64 texture,
      // a = 2^31 is texel 32, half the height, and becomes 128. A resampled texture is divided by
      // the tile's own size instead, since texels are counted in the tile. The lower limit of 1
      // avoids division by zero.
      int32_t th = std::max(glideTexHeight, 1), tw = std::max(glideTexWidth, 1);
      int32_t mm = std::max(th, tw);
      rh = 256.0 * th / mm;
      rw = 256.0 * tw / mm;
      sh = glideTexResampled ? tileheight[tile] : th;
      sw = glideTexResampled ? tilewidth[tile] : tw;
    }
    gSpan.sScale = std::ldexp(1.0, -(32 - hexp)) / sh * rh;
    gSpan.tScale = std::ldexp(1.0, -(32 - wexp)) / sw * rw;
  }
  if (which == 0) {
    ColumnsToSpans(x1, x2, [](int32_t x, int32_t* t, int32_t* b) {
      *t = coltop[x];
      *b = std::min(ceilingedge[x], colbottom[x]);
    });
  } else {
    ColumnsToSpans(x1, x2, [](int32_t x, int32_t* t, int32_t* b) {
      *t = std::max(flooredge[x], coltop[x]);
      *b = colbottom[x];
    });
  }
  gGame.netPollInput();
}
}  // namespace

// The result stays within 0 to shadecount - 1, and is 0 when no shade rows are set. A distance of
// 1024 adds 4 rows, so shade 5 gives row 9 if there are that many.
int32_t engineshaderow(int32_t distance, int32_t shade) {
  return std::clamp(shade + (distance >> 8), 0, std::max(shadecount - 1, 0));
}

void drawflatceiling(int32_t x1, int32_t x2, int32_t nSector) { drawflat(x1, x2, nSector, 0); }
void drawflatfloor(int32_t x1, int32_t x2, int32_t nSector) { drawflat(x1, x2, nSector, 1); }

// Draws a sloped surface column by column, because distance changes along a screen row. Texture
// directions and the plane's depth value are linear in the column, so they are set up for x1 and
// stepped; each pixel or column end then divides by the depth.
void drawslope(int32_t x1, int32_t x2, int32_t nSector, int32_t which) {
  const SectorRec& s = sector[nSector];
  // The side test uses the plane's height at the eye's own position, not the sector's base height,
  // since a tilted plane can pass the eye on either side.
  int32_t zeye = which ? floorzatpoint(nSector, viewposx, viewposy) : ceilzatpoint(nSector, viewposx, viewposy);
  if (which ? viewposz >= zeye : viewposz <= zeye) return;
  uint16_t flags = which ? s.floorflags : s.ceilflags;
  int32_t tile = ClampTile(which ? s.floorpicnum : s.ceilpicnum);
  tile = AnimatedTile(tile, nSector);
  settiledrawn(tile);
  if (!BindForDraw(tile, 1)) return;
  const uint8_t* table = ShadeTable(which ? s.floorlookup : s.ceillookup);
  if (table == nullptr) return;
  if (!tiletargetactive) glideModeTexture();
  const WallRec& w = wall[s.firstwall];
  const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
  // Products wrap (WrapMul64): the same values for every map whose
  // coordinates stay well inside 32 bits, defined for those that do not.
  auto M = WrapMul64;
  auto A = WrapAdd64;
  auto S = WrapSub64;
  int64_t dx = int64_t(w2.x) - w.x, dy = int64_t(w2.y) - w.y;
  // The squares of 33-bit differences do not fit 64 bits, so the sum is made in 128 bits and then
  // clamped to what isqrt takes.
  Int128 length2 = Int128(dx) * dx + Int128(dy) * dy;
  int64_t r = reciprocal(isqrt(uint32_t(length2 > Int128(0xFFFFFFFFll) ? 0xFFFFFFFFll : int64_t(length2))));
  int64_t k = ((which ? s.floorslope : s.ceilslope) * r) >> 21;
  int64_t gx = M(dx, k), gy = M(dy, k);
  int64_t sinv = gView.sinang, cosv = gView.cosang, winv = gView.widthinv;
  int64_t ustep = -((sinv * winv) >> 19), vstep = (cosv * winv) >> 19;
  int64_t uorigin = int64_t(viewposx) << 8, vorigin = -(int64_t(viewposy) << 8);
  // Offset of the first column from the centre, so ucol, vcol and zbase start at x1 and not at the
  // view's left edge.
  int64_t q = winv * (x1 - halfviewwidth);
  int64_t ucol = (((cosv << 4) * gView.xscaleinv) >> 16) - ((sinv * q) >> 27);
  int64_t vcol = (((sinv << 4) * gView.xscaleinv) >> 16) + ((cosv * q) >> 27);
  int64_t zrow = int64_t(gView.yscalewinv) << 9;
  // The horizon enters here in the same scale as the row term in zAt, so the untilted part of the
  // depth counts rows as y + 1 - horizonrow.
  int64_t zbase = S(((1 - int64_t(horizonrow)) * zrow) >> 10, S(M(gx, vcol), M(gy, ucol)) >> 17);
  int64_t zstep = -(S(M(gx, vstep), M(gy, ustep)) >> 25);
  if (flags & 0x40) {
    // Texture axes along and across the first wall, the across axis
    // stretched so that texels keep their size up the slope.
    int64_t ax = M(dx, r) >> 16, ay = M(dy, r) >> 16;
    int64_t slope = which ? s.floorslope : s.ceilslope;
    // Slope 4096 is a rise of 45 degrees. A slope of 0 gives 4096, which across() shifts back to a
    // factor of 1; 4096 gives 5792, a factor of about 1.41, the true length along the incline.
    int64_t stretch = isqrt(uint32_t(std::min<int64_t>(slope * slope + (int64_t(1) << 24), 0xFFFFFFFFll)));
    auto along = [&](int64_t u, int64_t v) { return A(M(u, ax), M(v, ay)) >> 14; };
    auto across = [&](int64_t u, int64_t v) { return M(S(M(u, ay), M(v, ax)) >> 14, stretch) >> 12; };
    int64_t u1 = along(ucol, vcol), v1 = across(ucol, vcol);
    int64_t u2 = along(ustep, vstep), v2 = across(ustep, vstep);
    ucol = u1;
    vcol = v1;
    ustep = u2;
    vstep = v2;
    int64_t ex = int64_t(viewposx) - w.x, ey = int64_t(viewposy) - w.y;
    uorigin = Shl64(along(ex, ey), 8);
    vorigin = S(0, Shl64(across(ex, ey), 8));
  }
  if (flags & 4) {
    std::swap(ustep, vstep);
    std::swap(ucol, vcol);
    ustep = S(0, ustep);
    vstep = S(0, vstep);
    ucol = S(0, ucol);
    vcol = S(0, vcol);
  }
  if (flags & 0x10) {
    uorigin = S(0, uorigin);
    ucol = S(0, ucol);
    ustep = S(0, ustep);
  }
  if (flags & 0x20) {
    vorigin = S(0, vorigin);
    vcol = S(0, vcol);
    vstep = S(0, vstep);
  }
  int64_t base = which ? s.floorheight : s.ceilheight;
  // Height of the plane relative to the eye, taken at the eye's position and scaled by 256.
  // Multiplying it into the column directions now leaves one division per pixel.
  int64_t hp = A(S(M(gx, int64_t(viewposy) - w.y), M(gy, int64_t(viewposx) - w.x)) >> 9, (base - viewposz) * 256);
  ucol = M(ucol, hp) >> 20;
  ustep = M(ustep, hp) >> 28;
  vcol = M(vcol, S(0, hp)) >> 20;
  vstep = M(vstep, S(0, hp)) >> 28;
  int32_t wexp = tilesizelog[tile] & 15, hexp = tilesizelog[tile] >> 4;
  int32_t sx = 8 - wexp + ((flags & 8) ? 1 : 0), sy = 8 - hexp + ((flags & 8) ? 1 : 0);
  auto shl = [](int64_t v, int32_t n) { return n >= 0 ? Shl64(v, n) : (v >> -n); };
  // The origins were shifted by 8 bits and not by 20 as on level surfaces; the extra 12 makes up
  // the difference, so both kinds share one texture scale and panning unit.
  uorigin = A(shl(uorigin, sx + 12), int64_t(which ? s.floorpanx : s.ceilpanx) << 24);
  ucol = shl(ucol, sx);
  ustep = shl(ustep, sx);
  vorigin = A(shl(vorigin, sy + 12), int64_t(which ? s.floorpany : s.ceilpany) << 24);
  vcol = shl(vcol, sy);
  vstep = shl(vstep, sy);
  int64_t vis = M(M(SectorVisibility(gView.visibility, nSector), hp < 0 ? S(0, hp) : hp) >> 13, gView.yscalewinv) >> 16;
  int32_t shade = which ? s.floorshading : s.ceilshading;
  const uint8_t* pixels = waloff[tile];
  int32_t size = tilewidth[tile] * tileheight[tile];
  double sh, sw, rh, rw;
  {
    int32_t H = 1 << hexp, W = 1 << wexp;
    if (!tiletargetactive) {
      H = std::max(glideTexHeight, 1);
      W = std::max(glideTexWidth, 1);
    }
    int32_t m = std::max(H, W);
    rh = 256.0 * H / m;
    rw = 256.0 * W / m;
    sh = (!tiletargetactive && glideTexResampled) ? tileheight[tile] : H;
    sw = (!tiletargetactive && glideTexResampled) ? tilewidth[tile] : W;
  }
  double sScale = std::ldexp(1.0, -(32 - hexp)) / sh * rh;
  double tScale = std::ldexp(1.0, -(32 - wexp)) / sw * rw;
  // The accelerator path draws the whole slope with this one row, while the tile path below picks
  // a row for each pixel from its distance.
  const uint8_t* flatRow = table + 256 * ShadeRow(shade, shade);
  for (int32_t x = x1; x <= x2; x++) {
    int32_t t, b;
    if (which == 0) {
      t = coltop[x];
      // From here b is the last row included, unlike the half-open ranges of the level surfaces,
      // so the probe and the quad's lower end use b + 1.
      b = std::min(colbottom[x], ceilingedge[x]) - 1;
    } else {
      t = std::max(coltop[x], flooredge[x]);
      b = colbottom[x] - 1;
    }
    ProbeSpan(x, t, b + 1);
    if (b >= t) {
      auto zAt = [&](int32_t y) {
        int64_t z = A(M(y, zrow) >> 16, zbase >> 6);
        int64_t zz = z >> 6;
        // Near the plane's own horizon the depth value falls to 0; 1 stands in so that the
        // division in texAt is defined.
        if (zz == 0) zz = 1;
        return zz;
      };
      auto texAt = [&](int32_t y, uint32_t* u, uint32_t* v, int64_t* rr) {
        int64_t R = DivTrunc64(int64_t(1) << 30, zAt(y));
        *rr = R;
        *u = uint32_t(uint64_t(A(uorigin, M(ucol >> 10, R))));
        *v = uint32_t(uint64_t(A(vorigin, M(vcol >> 10, R))));
      };
      if (tiletargetactive) {
        for (int32_t y = b; y >= t; y--) {
          uint32_t u, v;
          int64_t R;
          texAt(y, &u, &v, &R);
          uint32_t col = wexp == 0 ? 0 : u >> (32 - wexp), row = hexp == 0 ? 0 : v >> (32 - hexp);
          uint32_t i = (col << hexp) + row;
          if (i >= uint32_t(size)) i %= uint32_t(size);
          // The product is formed in 128 bits and limited to 2^30 before narrowing, so very
          // distant pixels get a large distance and not a wrapped one.
          int32_t dist = Narrow32(std::min<Int128>((Int128(Abs64(R)) * vis) >> 32, 1 << 30));
          uint8_t* dest = DestPixel(x, y);
          if (dest) *dest = table[256 * ShadeRow(dist, shade) + pixels[i]];
        }
      } else {
        uint32_t u0, v0, u1, v1;
        int64_t R0, R1;
        texAt(t, &u0, &v0, &R0);
        texAt(b + 1, &u1, &v1, &R1);
        // One over w is the plane's depth value, linear on the screen.
        double o0 = double(zAt(t)) / 1048576.0, o1 = double(zAt(b + 1)) / 1048576.0;
        // The depth value is negative for rows above the plane's horizon, as on ceilings, while
        // the accelerator is given its size alone.
        o0 = std::fabs(o0);
        o1 = std::fabs(o1);
        // The ends are computed again without the cut to 32 bits. The wrapped u0 and u1 would lose
        // whole repeats between top and bottom and stretch the texture wrongly.
        double ua = double(A(uorigin, M(ucol >> 10, R0))), ub = double(A(uorigin, M(ucol >> 10, R1)));
        double va = double(A(vorigin, M(vcol >> 10, R0))), vb = double(A(vorigin, M(vcol >> 10, R1)));
        // Coordinates are passed multiplied by one over w, which is linear on the screen, so the
        // texture between the two ends comes out in perspective.
        glideS0 = float(va * sScale * o0);
        glideT0 = float(ua * tScale * o0);
        glideS1 = float(vb * sScale * o1);
        glideT1 = float(ub * tScale * o1);
        glideOow0 = float(o0);
        glideOow1 = float(o1);
        glideSetShade(flatRow);
        glideTexturedColumn(viewx1 + x, viewy1 + t, viewx1 + x, viewy1 + b + 1);
        // Back to 1 because drawflatspan passes plain coordinates and does not set these values
        // itself.
        glideOow0 = glideOow1 = 1.0f;
      }
    }
    if ((x & 15) == 0) gGame.netPollInput();
    // Stepped for empty columns too, otherwise the next visible column would use the wrong
    // direction.
    ucol = A(ucol, ustep);
    vcol = A(vcol, vstep);
    zbase = A(zbase, zstep);
  }
}

// Draws the sky over those pieces of the bunch that need it. It fills gSurf as for a wall,
// computes a texture column from each view angle and hands runs of columns to drawwallcolumns.
void drawsky(int32_t x1, int32_t x2, int32_t nSector, int32_t which, int32_t bunch) {
  int32_t savedHorizon = horizonrow;
  // Scales the horizon's distance from the view's middle, so the sky can move less than the level
  // when looking up or down. With a scale of 32768 and 200 rows, horizon 120 becomes 110. The
  // global is put back at the end.
  if (skyyscale != 65536)
    horizonrow = Narrow32((Mul64(horizonrow - viewheight / 2, skyyscale) >> 16) + viewheight / 2);
  const SectorRec& s = sector[nSector];
  int32_t pic = ClampTile(which ? s.floorpicnum : s.ceilpicnum);
  pic = AnimatedTile(pic, nSector);
  gSurf.flags = 0;
  gSurf.shade = which ? s.floorshading : s.ceilshading;
  gSurf.lookup = which ? s.floorlookup : s.ceillookup;
  gSurf.panx = which ? s.floorpanx : s.ceilpanx;
  gSurf.pany = which ? s.floorpany : s.ceilpany;
  gSurf.visibility = SectorVisibility(gView.skyvis, nSector);
  int32_t h = std::max<int32_t>(tileheight[pic], 1);
  gSurf.vshift = 32 - CeilLog2(h);
  // The tile's middle row, moved by skyyoffset, is the vertical anchor; panning adds 1/256 of the
  // 32-bit range per unit.
  gSurf.vbase = WrapAdd(WrapShl((h >> 1) + skyyoffset, gSurf.vshift), WrapShl(gSurf.pany, 24));
  int32_t sh = gSurf.vshift - 19;
  gSurf.vstep = sh >= 0 ? WrapShl(8, sh) : (8 >> -sh);
  int32_t wexp = tilesizelog[pic] & 15;
  // Fits the 2048 angle steps of a full turn to the sky's width. Tiles 128 wide with skysizelog 3
  // make 1024 columns, so the angle is shifted right by 1.
  int32_t shift = 11 - wexp - skysizelog;
  int32_t sizeMask = (1 << std::clamp<int32_t>(skysizelog, 0, kMaxSkySizeLog)) - 1;
  int64_t linear = (gView.widthinv * viewxscale) >> 16;
  auto fill = [&](int32_t a, int32_t b) {
    for (int32_t i = a; i <= b; i++) {
      // Sky type 0 spreads angles evenly over the screen; the other types use the true angle of
      // each column.
      int32_t ang = skytype == 0 ? Narrow32((((int64_t(i) - halfviewwidth) * linear) >> 23) + viewangle)
                                 : columnangle[i] + viewangle;
      ang &= 2047;
      // A sky wider than a turn's resolution spreads the angle out.
      skycolumn[i] = shift >= 0 ? ang >> shift : ang << -shift;
      int64_t d = (int64_t(gView.yscalewinv) * viewxscale) >> 16;
      // Type 2 multiplies the depth by the cosine of the column's angle from the view centre, so
      // it falls towards the sides.
      if (skytype == 2) d = (d * sinetable[(columnangle[i] + 512) & 2047]) >> 14;
      skydepth[i] = Narrow32(d);
    }
  };
  auto drawRange = [&](int32_t a, int32_t b) {
    int32_t x = a;
    while (x <= b) {
      // The bits above the tile's width select the panel. Columns are grouped while the panel
      // stays the same, because gSurf holds one tile per call.
      int32_t idx = (skycolumn[x] >> wexp) & sizeMask;
      int32_t tile = ClampTile(pic + skytileoffset[idx & (kMaxSkyTiles - 1)]);
      int32_t e = x;
      while (e + 1 <= b && (((skycolumn[e + 1] >> wexp) & sizeMask) == idx)) e++;
      gSurf.tile = tile;
      if (which == 0) drawwallcolumns(x, e, coltop, ceilingedge, skydepth, skycolumn);
      else drawwallcolumns(x, e, flooredge, colbottom, skydepth, skycolumn);
      x = e + 1;
    }
  };
  // pending is the first column of the open run, or -1 when there is none.
  int32_t pending = -1, last = x1;
  for (int32_t z = bunchhead[bunch]; z >= 0; z = scannext[z]) {
    const WallRec& w = wall[scanwall[z]];
    // Sky is needed at a solid wall, at a wall with bit 0x20, or where the neighbour's surface is
    // not sky itself. A neighbour that also has sky ends the run, and its columns are left undrawn
    // here.
    bool need = w.othersector < 0 || (w.flags & 0x20) ||
                !((which ? sector[w.othersector].floorflags : sector[w.othersector].ceilflags) & 1);
    if (need) {
      if (pending < 0) pending = scancol1[z];
      fill(scancol1[z], scancol2[z]);
    } else if (pending >= 0) {
      drawRange(pending, scancol1[z] - 1);
      pending = -1;
    }
    last = scancol2[z];
  }
  // The last run has no following piece to close it, so it is drawn here, limited to x2.
  if (pending >= 0) drawRange(pending, std::min(last, x2));
  horizonrow = savedHorizon;
}
