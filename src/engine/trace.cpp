/*
 * Answers geometric questions about the map: whether two points see each other, what a ray hits
 * first, and which tagged thing lies ahead. Each query starts a sector list with one sector and
 * walks it while adding the neighbours its line passes into, so the list grows during the loop.
 * The list and its bitmap are shared globals, so one query must finish before another begins.
 * Sprite shapes are built from the sine table, which must be loaded beforehand. Heights grow
 * downward: a ceiling has a smaller z than its floor.
 */
#include "src/engine/fixmath.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/tables.h"

int16_t searchsectors[kMaxSearchSectors];
int32_t searchsectorcount;
uint32_t searchsectorsdropped;

namespace {
// Which sectors are in the list, so that adding one costs no search.
uint8_t gListed[kMaxSectors / 8];

inline bool InRange(int s) { return s >= 0 && s < kMaxSectors; }
// One bit per sector: sector 13 is bit 5 of byte 1.
inline bool Listed(int s) { return gListed[s >> 3] & (1 << (s & 7)); }
inline void Mark(int s, bool on) {
  if (on)
    gListed[s >> 3] = uint8_t(gListed[s >> 3] | (1 << (s & 7)));
  else
    gListed[s >> 3] = uint8_t(gListed[s >> 3] & ~(1 << (s & 7)));
}
}  // namespace

// Clears the bits of the previous list one by one instead of wiping the bitmap, so this must
// happen before the list is overwritten.
void searchsectorsstart(int16_t nSector) {
  for (int i = 0; i < searchsectorcount; i++)
    if (InRange(searchsectors[i])) Mark(searchsectors[i], false);
  searchsectors[0] = nSector;
  searchsectorcount = 1;
  if (InRange(nSector)) Mark(nSector, true);
}

void searchsectorsadd(int16_t nSector) {
  if (InRange(nSector)) {
    if (Listed(nSector)) return;
  } else {
    // Numbers outside the bitmap have no bit, so duplicates among them are found by searching the
    // list.
    for (int i = searchsectorcount - 1; i >= 0; i--)
      if (searchsectors[i] == nSector) return;
  }
  if (searchsectorcount >= kMaxSearchSectors) {
    // A full list drops the sector and counts it; the bit stays clear, because it must match the
    // list.
    searchsectorsdropped++;
    return;
  }
  searchsectors[searchsectorcount++] = nSector;
  if (InRange(nSector)) Mark(nSector, true);
}

namespace {

struct TileInfo {
  int32_t w, h, xoff, yoff;
};

// A picture number outside the tile table reads as a tile of no size.
inline TileInfo TileOf(int32_t picnum) {
  if (picnum < 0 || picnum >= kMaxTiles) return {0, 0, 0, 0};
  int32_t anim = tileanim[picnum];
  // The offsets are signed bytes: 0x00FF0500 gives xoff 5 and yoff -1.
  return {tilewidth[picnum], tileheight[picnum], int8_t(uint32_t(anim) >> 8), int8_t(uint32_t(anim) >> 16)};
}

// Callers compare points on one ray, where this sum grows with the true distance and needs no
// square root. The 64-bit differences cannot overflow.
inline int64_t Manhattan(int32_t x, int32_t y, int32_t xs, int32_t ys) {
  return Abs64(int64_t(x) - xs) + Abs64(int64_t(y) - ys);
}

// Narrower than InRange: the sector must exist in the loaded map, not just fit the bitmap.
inline bool IsSectorIndex(int32_t s) { return s >= 0 && s < numsectors; }

}  // namespace

// Gives the bottom and the height; the top is bottom - height. A tile 64 high with scaley 64 is
// 16384 tall, and flag 0x80 lowers the bottom by half of that, 8192, so that z marks the middle.
SpriteSpan spritespan(const SpriteRec& s) {
  TileInfo t = TileOf(s.picnum);
  int32_t zb = s.z;
  if (s.flags & 0x80) zb = WrapAdd(zb, t.h * s.scaley * 2);
  zb = WrapSub(zb, t.yoff * s.scaley * 4);
  return {zb, t.h * s.scaley * 4};
}

// The segment runs at right angles to the sprite's angle. With a sine of 16384, scalex 64 and a
// tile 64 wide, its length is (16384 * 64 * 64) >> 16 = 1024.
void wallspritesegment(const SpriteRec& s, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  TileInfo t = TileOf(s.picnum);
  int32_t ox = t.xoff + s.offsetx;
  // A mirrored picture has its offset on the other side.
  if (s.flags & 4) ox = -ox;
  int32_t ax = sinetable[s.angle & 2047] * s.scalex;
  int32_t ay = sinetable[(s.angle + 1536) & 2047] * s.scalex;
  int32_t k2 = (t.w >> 1) + ox;
  *x1 = WrapSub(s.x, MulShr(ax, k2, 16));
  *x2 = WrapAdd(*x1, MulShr(ax, t.w, 16));
  *y1 = WrapSub(s.y, MulShr(ay, k2, 16));
  *y2 = WrapAdd(*y1, MulShr(ay, t.w, 16));
}

// The centre is passed in, not read from the sprite, so a caller can ask for corners relative to a
// hit point. They run in order around the shape: 0 to 1 along the width, 1 to 2 along the height.
void floorspritecorners(const SpriteRec& s, int32_t x, int32_t y, int32_t cx[4], int32_t cy[4]) {
  TileInfo t = TileOf(s.picnum);
  int32_t cs = sinetable[(s.angle + 512) & 2047];
  int32_t sn = sinetable[s.angle & 2047];
  int32_t ox = t.xoff + s.offsetx;
  if (s.flags & 4) ox = -ox;
  int32_t oy = t.yoff + s.offsety;
  if (s.flags & 8) oy = -oy;
  int32_t px = ((t.w >> 1) + ox) * s.scalex;
  int32_t py = ((t.h >> 1) + oy) * s.scaley;
  cx[0] = WrapAdd(x, Narrow32((Mul64(sn, px) + Mul64(cs, py)) >> 16));
  cy[0] = WrapAdd(y, Narrow32((Mul64(sn, py) - Mul64(cs, px)) >> 16));
  int32_t l = t.w * s.scalex;
  // The product is negated before the shift, which rounds down: -3 >> 1 is -2, while -(3 >> 1) is
  // -1.
  cx[1] = WrapAdd(cx[0], Narrow32(-Mul64(sn, l) >> 16));
  cy[1] = WrapAdd(cy[0], MulShr(cs, l, 16));
  l = t.h * s.scaley;
  int32_t lx = MulShr(cs, l, 16), ly = MulShr(sn, l, 16);
  cx[2] = WrapSub(cx[1], lx);
  cy[2] = WrapSub(cy[1], ly);
  cx[3] = WrapSub(cx[0], lx);
  cy[3] = WrapSub(cy[0], ly);
}

// Counts the edges that cross the positive x axis; an odd count means the origin is inside. For
// corners (-1,-1), (3,-1), (3,2), (-1,2) only the edge at x = 3 counts.
bool origininquad(const int32_t cx[4], const int32_t cy[4]) {
  int acc = 0;
  for (int i = 0; i < 4; i++) {
    int j = (i + 1) & 3;
    int32_t xa = cx[i], ya = cy[i], xb = cx[j], yb = cy[j];
    // Both ends lie on the same side of the axis, with zero taken as positive, so a corner on the
    // axis is not counted twice.
    if ((ya ^ yb) >= 0) continue;
    if ((xa ^ xb) < 0)
      acc ^= int(Mul64(xa, yb) < Mul64(xb, ya)) ^ int(ya < yb);
    else if (xa >= 0)
      acc ^= 1;
  }
  return acc == 1;
}

// Follows the line through each opening it crosses and gives up at the first crossing that blocks
// it. Success means that the target sector was reached and is in the list at the end.
int32_t lineofsight(int32_t x1, int32_t y1, int32_t z1, int32_t nSector1, int32_t x2, int32_t y2, int32_t z2,
                    int32_t nSector2) {
  // With no direction to follow, only the sectors are compared; the heights are not.
  if (x1 == x2 && y1 == y2) return nSector1 == nSector2 ? 1 : 0;
  if (!IsSectorIndex(nSector1)) return 0;
  int32_t dx = WrapSub(x2, x1), dy = WrapSub(y2, y1), dz = WrapSub(z2, z1);
  searchsectorsstart(int16_t(nSector1));
  for (int n = 0; n < searchsectorcount; n++) {
    int s = searchsectors[n];
    const SectorRec& sec = sector[s];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      const WallRec& wl = wall[w];
      const WallRec& nx = wall[wl.nextpoint];
      int32_t wx = wl.x, wy = wl.y, ex = nx.x, ey = nx.y;
      int32_t b = WrapSub(WrapMul(dy, WrapSub(wx, ex)), WrapMul(dx, WrapSub(wy, ey)));
      // The sign selects the walls through which the line leaves the sector; parallel walls and
      // those it enters by drop out.
      if (b <= 0) continue;
      int32_t t = WrapSub(WrapMul(dy, WrapSub(wx, x1)), WrapMul(dx, WrapSub(wy, y1)));
      // t / b is the position along the wall. The far end is left out because it belongs to the
      // next wall.
      if (t < 0 || t >= b) continue;
      int32_t u = WrapSub(WrapMul(WrapSub(wy, y1), WrapSub(wx, ex)), WrapMul(WrapSub(wx, x1), WrapSub(wy, ey)));
      // u / b is the position along the sight line; a wall at or beyond the target cannot block
      // it.
      if (u < 0 || u >= b) continue;
      int k = wl.othersector;
      if (k < 0 || (wl.flags & kWallBlockSight)) return 0;
      // The fraction with 24 bits: u = 1 and b = 4 give 4194304, a quarter of the way.
      int32_t f = DivTrunc32(Shl64(u, 24), b);
      int32_t ix = WrapAdd(x1, MulShr(dx, f, 24));
      int32_t iy = WrapAdd(y1, MulShr(dy, f, 24));
      int32_t iz = WrapAdd(z1, MulShr(dz, f, 24));
      int32_t cz, fz;
      ceilfloorzatpoint(s, ix, iy, &cz, &fz);
      if (!(cz < iz && iz < fz)) return 0;
      // The line must pass strictly between ceiling and floor on both sides of the wall, as the
      // two sectors may differ in height.
      ceilfloorzatpoint(k, ix, iy, &cz, &fz);
      if (!(cz < iz && iz < fz)) return 0;
      searchsectorsadd(int16_t(k));
    }
  }
  for (int n = 0; n < searchsectorcount; n++)
    if (searchsectors[n] == nSector2) return 1;
  return 0;
}

// The ray has no far limit and may meet the segment from either face, so callers test the facing
// and the distance themselves. The outputs are written only on a hit.
int32_t raysegment(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3, int32_t y3,
                   int32_t x4, int32_t y4, int32_t* hx, int32_t* hy, int32_t* hz) {
  int32_t ax = WrapSub(x3, x4), ay = WrapSub(y3, y4);
  int32_t b = WrapSub(WrapMul(vx, ay), WrapMul(vy, ax));
  int32_t cx = WrapSub(x3, x1), cy = WrapSub(y3, y1);
  int32_t t = WrapSub(WrapMul(cx, ay), WrapMul(cy, ax));
  int32_t u = WrapSub(WrapMul(vx, cy), WrapMul(vy, cx));
  if (b > 0) {
    // t / b runs along the ray and u / b along the segment, whose second end is excluded. The
    // branch for negative b tests the same ranges with the signs turned.
    if (t < 0 || u < 0 || u >= b) return 0;
  } else if (b < 0) {
    if (t > 0 || u <= b || u > 0) return 0;
  } else {
    return 0;
  }
  int32_t f = DivTrunc32(Shl64(t, 16), b);
  *hx = WrapAdd(x1, MulShr(vx, f, 16));
  *hy = WrapAdd(y1, MulShr(vy, f, 16));
  *hz = WrapAdd(z1, MulShr(vz, f, 16));
  return 1;
}

namespace {

// The best hit so far lives in the caller's output variables, and Best measures from them. They
// must therefore hold the starting limit before the first comparison.
struct TraceState {
  int32_t xs, ys, zs, vx, vy, vz;
  int16_t* hitsect;
  int16_t* hitwall;
  int16_t* hitsprite;
  int32_t* hitx;
  int32_t* hity;
  int32_t* hitz;

  int64_t Best() const { return Manhattan(*hitx, *hity, xs, ys); }
  void Take(int s, int w, int spr, int32_t x, int32_t y, int32_t z) {
    *hitsect = int16_t(s);
    *hitwall = int16_t(w);
    *hitsprite = int16_t(spr);
    *hitx = x;
    *hity = y;
    *hitz = z;
  }
};

// The ceiling (floor = false) or floor of sector s.  Returns false when the
// sector's first wall has no length and the sector contributes nothing more.
bool TraceSurface(TraceState& st, int s, bool floor) {
  const SectorRec& sec = sector[s];
  uint16_t flags = floor ? sec.floorflags : sec.ceilflags;
  int32_t height = floor ? sec.floorheight : sec.ceilheight;
  int32_t cx, cy, cz;
  if (flags & 2) {
    const WallRec& w = wall[sec.firstwall];
    const WallRec& n = wall[w.nextpoint];
    int32_t dx = WrapSub(n.x, w.x), dy = WrapSub(n.y, w.y);
    int32_t L = isqrt(uint32_t(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy))));
    if (L == 0) return false;
    int16_t slope = floor ? sec.floorslope : sec.ceilslope;
    // The slope is a rise per 256 units of distance from the first wall, which acts as the hinge.
    // Dividing by the wall's length here makes ax and ay a scaled direction.
    int32_t i = DivTrunc32(Shl64(slope, 15), L);
    int32_t ax = WrapMul(dx, i), ay = WrapMul(dy, i);
    int32_t j = WrapSub(WrapShl(st.vz, 8), Narrow32((Mul64(ax, st.vy) - Mul64(ay, st.vx)) >> 15));
    // The ray runs parallel to the plane.
    if (j == 0) return true;
    i = WrapAdd(WrapShl(WrapSub(height, st.zs), 8),
                Narrow32((Mul64(ax, WrapSub(st.ys, w.y)) - Mul64(ay, WrapSub(st.xs, w.x))) >> 15));
    // i / j is the fraction of the ray vector to the plane. It must be positive and below 2 to fit
    // a signed number with 30 fraction bits: 3 / 2 passes, 5 / 2 is skipped. Surfaces at twice the
    // vector's length or farther are therefore not hit.
    if (SignsDiffer(i, j) || (UAbs32(i) >> 1) >= UAbs32(j)) return true;
    int32_t f = DivTrunc32(Shl64(i, 30), j);
    cx = WrapAdd(st.xs, MulShr(st.vx, f, 30));
    cy = WrapAdd(st.ys, MulShr(st.vy, f, 30));
    cz = WrapAdd(st.zs, MulShr(st.vz, f, 30));
  } else {
    // A floor needs a ray going down from at or above it, a ceiling one going up from at or below
    // it.
    if (floor ? !(st.vz > 0 && st.zs <= height) : !(st.vz < 0 && st.zs >= height)) return true;
    int32_t i = WrapSub(height, st.zs);
    if ((UAbs32(i) >> 1) >= UAbs32(st.vz)) return true;
    int32_t f = DivTrunc32(Shl64(i, 30), st.vz);
    cx = WrapAdd(st.xs, MulShr(st.vx, f, 30));
    cy = WrapAdd(st.ys, MulShr(st.vy, f, 30));
    cz = height;
  }
  // The plane extends without end, so the point counts only inside the sector's outline.
  if (Manhattan(cx, cy, st.xs, st.ys) < st.Best() && pointinsector(cx, cy, s) != 0) st.Take(s, -1, -1, cx, cy, cz);
  return true;
}

void TraceSprites(TraceState& st, int s, uint32_t spriteMask) {
  for (int i = sectorfirstsprite[s]; i >= 0; i = sectornextsprite[i]) {
    const SpriteRec& spr = sprite[i];
    if (!(spr.flags & spriteMask)) continue;
    switch ((spr.flags >> 4) & 3) {
      case 0: {
        Int128 tp = Int128(Mul64(st.vx, WrapSub(spr.x, st.xs))) + Mul64(st.vy, WrapSub(spr.y, st.ys));
        // tp is the dot product of the ray and the way to the sprite: zero or less means beside or
        // behind the start. tp / q is then the fraction of the ray closest to the sprite.
        if (tp <= 0) continue;
        Int128 q = Int128(Mul64(st.vx, st.vx)) + Mul64(st.vy, st.vy);
        if (q == 0) continue;
        int32_t iz = WrapAdd(st.zs, Narrow32(DivTrunc128(tp * st.vz, q)));
        SpriteSpan sp = spritespan(spr);
        if (!(int64_t(sp.bottom) - sp.height <= iz && iz <= sp.bottom)) continue;
        Int128 tu = Int128(Mul64(st.vx, WrapSub(spr.y, st.ys))) - Mul64(st.vy, WrapSub(spr.x, st.xs));
        Int128 ox = DivTrunc128(tu * st.vx, q), oy = DivTrunc128(tu * st.vy, q);
        TileInfo t = TileOf(spr.picnum);
        Int128 wide = int64_t(t.w) * spr.scalex;
        // The ray must pass within a radius of the sprite's centre line. A width of 64 with scalex
        // 64 gives 4096 squared >> 7 = 131072, a radius of about 362.
        if (ox * ox + oy * oy > ((wide * wide) >> 7)) continue;
        int32_t hx = WrapAdd(st.xs, Narrow32(DivTrunc128(tp * st.vx, q)));
        int32_t hy = WrapAdd(st.ys, Narrow32(DivTrunc128(tp * st.vy, q)));
        // At equal distance the sprite replaces the earlier hit.
        if (Manhattan(hx, hy, st.xs, st.ys) <= st.Best()) st.Take(s, -1, i, hx, hy, iz);
        break;
      }
      case 1: {
        int32_t x1, y1, x2, y2;
        wallspritesegment(spr, &x1, &y1, &x2, &y2);
        // Flag 0x40 makes the sprite one-sided: a negative cross product means the start is behind
        // it.
        if ((spr.flags & 0x40) &&
            Mul64(WrapSub(x1, st.xs), WrapSub(y2, st.ys)) < Mul64(WrapSub(x2, st.xs), WrapSub(y1, st.ys)))
          continue;
        int32_t hx, hy, hz;
        if (!raysegment(st.xs, st.ys, st.zs, st.vx, st.vy, st.vz, x1, y1, x2, y2, &hx, &hy, &hz)) continue;
        if (Manhattan(hx, hy, st.xs, st.ys) > st.Best()) continue;
        SpriteSpan sp = spritespan(spr);
        if (int64_t(sp.bottom) - sp.height < hz && hz < sp.bottom) st.Take(s, -1, i, hx, hy, hz);
        break;
      }
      case 2: {
        if (st.vz == 0) continue;
        int32_t dz = WrapSub(spr.z, st.zs);
        if (SignsDiffer(dz, st.vz)) continue;
        // A one-sided flat sprite is hit from above, or with flag 8 from below; a start at its own
        // height counts as above.
        if ((spr.flags & 0x40) && (st.zs > spr.z) == !(spr.flags & 8)) continue;
        int32_t hx = WrapAdd(st.xs, Narrow32(DivTrunc64(Mul64(dz, st.vx), st.vz)));
        int32_t hy = WrapAdd(st.ys, Narrow32(DivTrunc64(Mul64(dz, st.vy), st.vz)));
        if (Manhattan(hx, hy, st.xs, st.ys) > st.Best()) continue;
        int32_t cx[4], cy[4];
        // Moving the hit point to the origin turns the test into origininquad's question.
        floorspritecorners(spr, WrapSub(spr.x, hx), WrapSub(spr.y, hy), cx, cy);
        if (origininquad(cx, cy)) st.Take(s, -1, i, hx, hy, spr.z);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// Returns -1 for a bad sector, otherwise 0 even when nothing is hit; then hitsect stays -1 and
// hitx and hity keep the trace limits.
int32_t tracehit(int32_t xs, int32_t ys, int32_t zs, int32_t nSector, int32_t vx, int32_t vy, int32_t vz,
                 int16_t* hitsect, int16_t* hitwall, int16_t* hitsprite, int32_t* hitx, int32_t* hity, int32_t* hitz,
                 uint32_t cliptype) {
  *hitsect = *hitwall = *hitsprite = -1;
  if (nSector < 0 || nSector >= numsectors) return -1;
  *hitx = tracelimitx;
  *hity = tracelimity;
  TraceState st{xs, ys, zs, vx, vy, vz, hitsect, hitwall, hitsprite, hitx, hity, hitz};
  // The low half of cliptype selects blocking walls, the high half sprites: 0x00010002 means wall
  // flag 2 and sprite flag 1.
  uint32_t wallMask = cliptype & 0xFFFF, spriteMask = cliptype >> 16;
  searchsectorsstart(int16_t(nSector));
  for (int n = 0; n < searchsectorcount; n++) {
    int s = searchsectors[n];
    if (!TraceSurface(st, s, false)) continue;
    if (!TraceSurface(st, s, true)) continue;
    const SectorRec& sec = sector[s];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      const WallRec& wl = wall[w];
      const WallRec& nx = wall[wl.nextpoint];
      // Skips walls seen from behind, which the ray does not leave the sector through.
      if (Mul64(WrapSub(wl.x, xs), WrapSub(nx.y, ys)) < Mul64(WrapSub(nx.x, xs), WrapSub(wl.y, ys))) continue;
      int32_t ix, iy, iz;
      if (!raysegment(xs, ys, zs, vx, vy, vz, wl.x, wl.y, nx.x, nx.y, &ix, &iy, &iz)) continue;
      // This also cuts off openings beyond the best hit, so the search does not enter sectors that
      // lie farther away.
      if (Manhattan(ix, iy, xs, ys) >= st.Best()) continue;
      int k = wl.othersector;
      if (k < 0 || (wl.flags & wallMask)) {
        st.Take(s, w, -1, ix, iy, iz);
        continue;
      }
      int32_t cz, fz;
      ceilfloorzatpoint(k, ix, iy, &cz, &fz);
      // The ray strikes the part of the wall above or below the opening. This sector's own ceiling
      // and floor were tested before its walls.
      if (iz <= cz || iz >= fz) {
        st.Take(s, w, -1, ix, iy, iz);
        continue;
      }
      searchsectorsadd(int16_t(k));
    }
    TraceSprites(st, s, spriteMask);
  }
  return 0;
}

// Like raysegment, but bounded at both ends and with 64-bit products. Touching the end of the
// first segment counts as a hit, while the second end of the other one is excluded.
int32_t spansegment(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t x3, int32_t y3,
                    int32_t x4, int32_t y4, int32_t* hx, int32_t* hy, int32_t* hz) {
  int32_t vx = WrapSub(x2, x1), vy = WrapSub(y2, y1), vz = WrapSub(z2, z1);
  int32_t ax = WrapSub(x3, x4), ay = WrapSub(y3, y4);
  int32_t cx = WrapSub(x3, x1), cy = WrapSub(y3, y1);
  int64_t b = Mul64(vx, ay) - Mul64(vy, ax);
  int64_t t = Mul64(cx, ay) - Mul64(cy, ax);
  int64_t u = Mul64(vx, cy) - Mul64(vy, cx);
  if (b > 0) {
    if (t < 0 || t > b || u < 0 || u >= b) return 0;
  } else if (b < 0) {
    if (t > 0 || t < b || u <= b || u > 0) return 0;
  } else {
    return 0;
  }
  // 0 <= t / b <= 1, so the fraction fits in 25 bits.
  int32_t f = int32_t(DivTrunc128(Int128(t) * (1 << 24), b));
  *hx = WrapAdd(x1, Narrow32((int64_t(vx) * f) >> 24));
  *hy = WrapAdd(y1, Narrow32((int64_t(vy) * f) >> 24));
  *hz = WrapAdd(z1, Narrow32((int64_t(vz) * f) >> 24));
  return 1;
}

namespace {

struct Look {
  int32_t x, y, z, ex, ey;
  int32_t cs, sn;  // the look's direction, 1.0 = 16384
  // Distance along the look of a point on it.
  int64_t Along(int32_t px, int32_t py) const {
    // The dot product with a direction scaled by 16384, hence the shift by 14.
    return (Mul64(WrapSub(px, x), cs) + Mul64(WrapSub(py, y), sn)) >> 14;
  }
  // Distance of the look's crossing with a segment, -1 when it misses.
  int64_t Cross(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    int32_t hx, hy, hz;
    if (!spansegment(x, y, z, ex, ey, z, x1, y1, x2, y2, &hx, &hy, &hz)) return -1;
    return Along(hx, hy);
  }
};

inline bool Tagged(int16_t type, int16_t flags, int32_t which) {
  return ((which & 1) && type != 0) || ((which & 2) && flags != 0);
}

// Where the look meets a tagged sprite, -1 when it does not.
int64_t LookAtSprite(const Look& look, const SpriteRec& spr) {
  switch ((spr.flags >> 4) & 3) {
    case 0: {
      // A face sprite turns to the viewer: a segment across the look.
      SpriteSpan sp = spritespan(spr);
      if (!(int64_t(sp.bottom) - sp.height <= look.z && look.z <= sp.bottom)) return -1;
      TileInfo t = TileOf(spr.picnum);
      // Half the width in map units: 64 texels with scalex 64 give 512, matching the 1024 of a
      // wall sprite.
      int32_t half = (t.w * spr.scalex) >> 3;
      if (half <= 0) return -1;
      // Swapping sine and cosine and changing one sign gives the direction across the look.
      int32_t px = MulShr(look.sn, half, 14), py = MulShr(look.cs, half, 14);
      return look.Cross(WrapAdd(spr.x, px), WrapSub(spr.y, py), WrapSub(spr.x, px), WrapAdd(spr.y, py));
    }
    case 1: {
      SpriteSpan sp = spritespan(spr);
      if (!(int64_t(sp.bottom) - sp.height <= look.z && look.z <= sp.bottom)) return -1;
      int32_t x1, y1, x2, y2;
      wallspritesegment(spr, &x1, &y1, &x2, &y2);
      if ((spr.flags & 0x40) &&
          Mul64(WrapSub(x1, look.x), WrapSub(y2, look.y)) < Mul64(WrapSub(x2, look.x), WrapSub(y1, look.y)))
        return -1;
      return look.Cross(x1, y1, x2, y2);
    }
    // The look's height plays no part here. A look starting inside the outline finds the edge it
    // leaves by.
    case 2: {
      // Flat on the floor: found where the look first passes over an edge.
      int32_t cx[4], cy[4];
      floorspritecorners(spr, spr.x, spr.y, cx, cy);
      int64_t best = -1;
      for (int i = 0; i < 4; i++) {
        int j = (i + 1) & 3;
        int64_t d = look.Cross(cx[i], cy[i], cx[j], cy[j]);
        if (d >= 0 && (best < 0 || d < best)) best = d;
      }
      return best;
    }
    default:
      return -1;
  }
}

}  // namespace

// Searches level at height z for the nearest tagged wall or sector and, separately, the nearest
// tagged sprite, so both can be reported. The distance belongs to the nearer of them and is 0 when
// nothing is found.
int32_t nearesttagged(int32_t x, int32_t y, int32_t z, int32_t nSector, int32_t angle, int16_t* tagsect,
                      int16_t* tagwall, int16_t* tagsprite, int32_t* tagdist, int32_t range, int32_t which) {
  *tagsect = *tagwall = *tagsprite = -1;
  *tagdist = 0;
  if (!IsSectorIndex(nSector)) return -1;
  if (range <= 0) return 0;
  // A quarter turn is 512 of 2048 steps, so the sine at angle + 512 is the cosine.
  Look look{x, y, z, 0, 0, sinetable[(angle + 512) & 2047], sinetable[angle & 2047]};
  look.ex = WrapAdd(x, MulShr(look.cs, range, 14));
  look.ey = WrapAdd(y, MulShr(look.sn, range, 14));

  constexpr int64_t kNone = INT64_MAX;
  int64_t stop = kNone, bestPlace = kNone, bestSprite = kNone;
  searchsectorsstart(int16_t(nSector));
  for (int n = 0; n < searchsectorcount; n++) {
    int s = searchsectors[n];
    const SectorRec& sec = sector[s];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      const WallRec& wl = wall[w];
      const WallRec& nx = wall[wl.nextpoint];
      // Only walls the look leaves the sector through.
      if (Mul64(WrapSub(wl.x, x), WrapSub(nx.y, y)) < Mul64(WrapSub(nx.x, x), WrapSub(wl.y, y))) continue;
      int32_t ix, iy, iz;
      if (!spansegment(x, y, z, look.ex, look.ey, z, wl.x, wl.y, nx.x, nx.y, &ix, &iy, &iz)) continue;
      int64_t d = look.Along(ix, iy);
      int k = wl.othersector;
      bool wallTagged = Tagged(wl.type, wl.flags2, which);
      bool sectorTagged = k >= 0 && Tagged(sector[k].type, sector[k].flags, which);
      // The wall and the sector behind it share one distance, so they are stored together and one
      // can be -1.
      if ((wallTagged || sectorTagged) && d < bestPlace) {
        bestPlace = d;
        *tagwall = int16_t(wallTagged ? w : -1);
        *tagsect = int16_t(sectorTagged ? k : -1);
      }
      bool blocks = k < 0 || (wl.flags & kWallBlockSight);
      if (!blocks) {
        int32_t cz, fz;
        ceilfloorzatpoint(k, ix, iy, &cz, &fz);
        blocks = !(cz < z && z < fz);
      }
      if (blocks) {
        // The nearest blocking distance over all visited sectors; the search goes on through other
        // openings.
        if (d < stop) stop = d;
      } else {
        searchsectorsadd(int16_t(k));
      }
    }
    for (int i = sectorfirstsprite[s]; i >= 0; i = sectornextsprite[i]) {
      const SpriteRec& spr = sprite[i];
      if (!Tagged(spr.type, spr.flags2, which)) continue;
      int64_t d = LookAtSprite(look, spr);
      if (d >= 0 && d < bestSprite) {
        bestSprite = d;
        *tagsprite = int16_t(i);
      }
    }
  }
  // Sectors are visited in list order, not by distance: what lies beyond the
  // nearest wall that stops the look is dropped only now.
  if (bestPlace > stop) {
    *tagsect = *tagwall = -1;
    bestPlace = kNone;
  }
  // Something exactly at the stopping distance is kept, so a tagged solid wall can still be found.
  if (bestSprite > stop) {
    *tagsprite = -1;
    // Cleared so that a discarded sprite cannot supply the distance below.
    bestSprite = kNone;
  }
  int64_t nearest = bestPlace < bestSprite ? bestPlace : bestSprite;
  if (nearest != kNone) *tagdist = Narrow32(nearest);
  return 0;
}
