/*
 * Answers questions about walls, sectors and vectors, and edits wall points, wall order and
 * slopes. Slopes hinge on a sector's first wall: Tilt derives the stored slope from that wall's
 * position and length, and SlopedZ turns it back into a height with the same wall, so both must
 * keep the same scaling. Angles, roots and rotations read lookup tables that have to be built
 * beforehand. Sums and products that may pass 32 bits go through the wrapping or 64-bit helpers,
 * which keeps results identical everywhere.
 */
#include "src/engine/geometry.h"

#include "src/engine/fixmath.h"
#include "src/engine/tables.h"

namespace {

// The arctangent table addressed around its middle.
inline int32_t ArcTan(int32_t k) { return arctantable[640 + k]; }

inline const WallRec& NextPoint(const WallRec& w) { return wall[w.nextpoint]; }

// The hinge line of a slope: start point and direction of the first wall. On this line a sloped
// surface has exactly its stored height.
struct SlopeBase {
  int32_t wx, wy, dx, dy;
};

inline SlopeBase FirstWallOf(const SectorRec& s) {
  const WallRec& w = wall[s.firstwall];
  const WallRec& n = NextPoint(w);
  return {w.x, w.y, WrapSub(n.x, w.x), WrapSub(n.y, w.y)};
}

// The wrapped sum is read as unsigned, so squared lengths up to 2^32 - 1 come out exact.
inline uint32_t SquaredLength32(int32_t dx, int32_t dy) {
  return uint32_t(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)));
}

// The length factor of the sector's first wall that the slopes divide by.
inline int32_t SlopeLength(const SlopeBase& b) { return WrapShl(isqrt(SquaredLength32(b.dx, b.dy)), 5); }

// Height of a sloped surface at (x, y), given the surface's stored height
// and slope and the length factor L of the sector's first wall.
inline int32_t SlopedZ(int32_t height, int16_t slope, const SlopeBase& b, int32_t L, int32_t x, int32_t y) {
  // j is the cross product over 8, L the wall length times 32, so the height changes by slope *
  // distance / 256. For a wall with dx 1024, dy 0 and a point 512 beyond it, j = 65536 and L =
  // 32768; slope 256 then adds 512.
  int32_t j = Narrow32((Mul64(b.dx, WrapSub(y, b.wy)) - Mul64(b.dy, WrapSub(x, b.wx))) >> 3);
  return WrapAdd(height, DivTrunc32(Mul64(slope, j), L));
}

// The inverse of SlopedZ: picks the slope that brings the surface to z at (x, y). With a wall of
// dx 1024, dy 0, a point 512 beyond it and z 512 above the stored height in value, i = 524288 and
// the slope is 131072 * 1024 / 524288 = 256. A point on the hinge line (i == 0) changes nothing,
// as no slope can move the surface there.
void Tilt(int32_t nSector, int32_t x, int32_t y, int32_t z, bool floor) {
  SectorRec& s = sector[nSector];
  SlopeBase b = FirstWallOf(s);
  int32_t i = WrapSub(WrapMul(WrapSub(y, b.wy), b.dx), WrapMul(WrapSub(x, b.wx), b.dy));
  if (i == 0) return;
  int32_t height = floor ? s.floorheight : s.ceilheight;
  int32_t len = isqrt(SquaredLength32(b.dx, b.dy));
  int16_t slope = int16_t(DivTrunc32(Mul64(WrapShl(WrapSub(z, height), 8), len), i));
  uint16_t& flags = floor ? s.floorflags : s.ceilflags;
  if (floor)
    s.floorslope = slope;
  else
    s.ceilslope = slope;
  // The height routines test this flag and not the slope, so the two must change together.
  if (slope == 0)
    flags = uint16_t(flags & ~2u);
  else
    flags = uint16_t(flags | 2u);
}

// Height of one surface (ceiling or floor) at (x, y): its stored height
// unless its slope bit is set.
int32_t SurfaceZ(const SectorRec& s, uint16_t flags, int32_t height, int16_t slope, int32_t x, int32_t y) {
  if (!(flags & 2)) return height;
  SlopeBase b = FirstWallOf(s);
  int32_t L = SlopeLength(b);
  if (L == 0) return height;
  return SlopedZ(height, slope, b, L, x, y);
}

}  // namespace

// Angles run 0..2047, with 0 along +x and 512 along +y; the null vector gives 0. Axes and
// diagonals are answered exactly. Otherwise the smaller component is divided by the larger, which
// keeps the table index within 160 of the middle: (100, 50) gives t = 80.
int32_t vectorangle(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return 0;
  if (dx == 0) return dy < 0 ? 1536 : 512;
  if (dy == 0) return dx < 0 ? 1024 : 0;
  if (dx == dy) return dx < 0 ? 1280 : 256;
  // Widened first, because the 32-bit minimum has no 32-bit negative.
  if (int64_t(dx) == -int64_t(dy)) return dx > 0 ? 1792 : 768;
  if (UAbs32(dx) > UAbs32(dy)) {
    int32_t t = DivTrunc32(Mul64(160, dy), dx);
    return ((ArcTan(t) >> 6) + (dx < 0 ? 1024 : 0)) & 2047;
  }
  int32_t t = DivTrunc32(Mul64(160, dx), dy);
  return ((ArcTan(-t) >> 6) + 512 + (dy < 0 ? 1024 : 0)) & 2047;
}

// The low byte of a sqrtshift entry scales v down to a 12-bit table index, the high byte scales
// the root found there. Values from 2^24 up use the second part of the table, picked by their top
// byte, so large roots are approximate.
int32_t isqrt(uint32_t v) {
  uint32_t s = v >= (1u << 24) ? sqrtshift[4096 + (v >> 24)] : sqrtshift[v >> 12];
  // The mask changes nothing once the tables are built; before that it keeps
  // the lookup inside the table.
  uint32_t u = (v >> (s & 0xFF)) & 4095;
  return int32_t(sqrttable[u] >> (s >> 8));
}

// 2^30 / v, truncated: 3 gives 357913941. Zero gives the same result as 1.
int32_t reciprocal(int32_t v) {
  if (v == 0) return 1 << 30;
  return DivTrunc32(1 << 30, v);
}

// Returns 1 inside, 0 outside, -1 for a bad sector number. The sign bit of acc flips for each wall
// crossing the row of y to the left of the point, so an odd number of crossings means inside.
int32_t pointinsector(int32_t x, int32_t y, int32_t nSector) {
  int16_t s = int16_t(nSector);
  if (s < 0 || s >= numsectors) return -1;
  const SectorRec& sec = sector[s];
  uint32_t acc = 0;
  for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
    const WallRec& a = wall[w];
    const WallRec& b = NextPoint(a);
    int32_t y1 = WrapSub(a.y, y), y2 = WrapSub(b.y, y);
    // Zero counts as positive here, so a corner exactly on the row is not counted for both of its
    // walls when the outline passes through it. Horizontal walls drop out too.
    if ((y1 ^ y2) >= 0) continue;
    int32_t x1 = WrapSub(a.x, x), x2 = WrapSub(b.x, x);
    // With both ends on one side in x, the sign of x1 settles it; otherwise the cross product,
    // corrected by the direction of the wall in y, tells on which side the crossing lies.
    if ((x1 ^ x2) >= 0)
      acc ^= uint32_t(x1);
    else
      acc ^= uint32_t(WrapSub(WrapMul(x1, y2), WrapMul(x2, y1)) ^ y2);
  }
  return int32_t(acc >> 31);
}

int32_t wallsector(int32_t nWall) {
  if (nWall < 0 || nWall >= numwalls || numsectors <= 0) return -1;
  if (wall[nWall].nextwall >= 0) return wall[wall[nWall].nextwall].othersector;
  // The halving steps only land near the owner and the walks below finish the job; both need
  // sectors stored in ascending order of firstwall.
  int i = numsectors / 2, step = numsectors / 2;
  while (step > 1) {
    step >>= 1;
    if (sector[i].firstwall < nWall)
      i += step;
    else
      i -= step;
  }
  // The walks stop at the ends of the sector array; a wall that no sector
  // covers reports -1 instead of reading past it.
  while (i > 0 && sector[i].firstwall > nWall) i--;
  while (i < numsectors - 1 && sector[i].firstwall + sector[i].wallcount <= nWall) i++;
  if (nWall < sector[i].firstwall || nWall >= sector[i].firstwall + sector[i].wallcount) return -1;
  return i;
}

// Within a loop the predecessor is usually the wall just before; otherwise the loop is followed
// round. The step limit ends a chain that never returns, and nWall itself is then the answer.
int32_t prevwall(int32_t nWall) {
  if (nWall > 0 && wall[nWall - 1].nextpoint == nWall) return nWall - 1;
  int32_t w = nWall;
  for (int i = 0; i < kMaxWalls; i++) {
    int32_t n = wall[w].nextpoint;
    if (n == nWall) return w;
    if (n < 0 || n >= kMaxWalls) break;
    w = n;
  }
  return nWall;
}

int32_t ceilzatpoint(int32_t nSector, int32_t x, int32_t y) {
  const SectorRec& s = sector[nSector];
  return SurfaceZ(s, s.ceilflags, s.ceilheight, s.ceilslope, x, y);
}

int32_t floorzatpoint(int32_t nSector, int32_t x, int32_t y) {
  const SectorRec& s = sector[nSector];
  return SurfaceZ(s, s.floorflags, s.floorheight, s.floorslope, x, y);
}

void ceilfloorzatpoint(int32_t nSector, int32_t x, int32_t y, int32_t* ceilz, int32_t* floorz) {
  const SectorRec& s = sector[nSector];
  *ceilz = s.ceilheight;
  *floorz = s.floorheight;
  if (!((s.ceilflags | s.floorflags) & 2)) return;
  SlopeBase b = FirstWallOf(s);
  int32_t L = SlopeLength(b);
  if (L == 0) return;
  if (s.ceilflags & 2) *ceilz = SlopedZ(s.ceilheight, s.ceilslope, b, L, x, y);
  if (s.floorflags & 2) *floorz = SlopedZ(s.floorheight, s.floorslope, b, L, x, y);
}

void tiltceiling(int32_t nSector, int32_t x, int32_t y, int32_t z) { Tilt(nSector, x, y, z, false); }
void tiltfloor(int32_t nSector, int32_t x, int32_t y, int32_t z) { Tilt(nSector, x, y, z, true); }

// Returns 0 when the line misses the square of half-width d around (x, y), else 1 or 2 for the
// side of the line its centre is on. Swapping the end points swaps 1 and 2. Coordinates are
// shifted so that the square spans 0..r.
int32_t clipboxline(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t d) {
  int32_t r = WrapShl(d, 1);
  x1 = WrapAdd(x1, WrapSub(d, x));
  x2 = WrapAdd(x2, WrapSub(d, x));
  if ((x1 < 0 && x2 < 0) || (x1 >= r && x2 >= r)) return 0;
  y1 = WrapAdd(y1, WrapSub(d, y));
  y2 = WrapAdd(y2, WrapSub(d, y));
  if ((y1 < 0 && y2 < 0) || (y1 >= r && y2 >= r)) return 0;
  int32_t ex = WrapSub(x2, x1), ey = WrapSub(y2, y1);
  // The centre's side is found first, then the corner reaching furthest to the other side is
  // tested. Centre (0, 0), d = 10 and a line from (-20, 5) to (20, 5) give -200 >= 0, false; then
  // a = 200, b = 0, result 2.
  if (WrapMul(ex, WrapSub(d, y1)) >= WrapMul(ey, WrapSub(d, x1))) {
    int32_t a = ex > 0 ? WrapMul(ex, WrapNeg(y1)) : WrapMul(ex, WrapSub(r, y1));
    int32_t b = ey > 0 ? WrapMul(ey, WrapSub(r, x1)) : WrapMul(ey, WrapNeg(x1));
    return a < b ? 1 : 0;
  }
  int32_t a = ex > 0 ? WrapMul(ex, WrapSub(r, y1)) : WrapMul(ex, WrapNeg(y1));
  int32_t b = ey > 0 ? WrapMul(ey, WrapNeg(x1)) : WrapMul(ey, WrapSub(r, x1));
  return a >= b ? 2 : 0;
}

int32_t clipboxwall(int32_t x, int32_t y, int32_t nWall, int32_t d) {
  const WallRec& w = wall[nWall];
  const WallRec& n = NextPoint(w);
  return clipboxline(x, y, w.x, w.y, n.x, n.y, d);
}

// ---- helpers of the map tools; the game does not call them ----

int32_t loopofwall(int32_t nSector, int32_t nWall) {
  if (nSector < 0 || nSector >= numsectors) return -1;
  const SectorRec& s = sector[nSector];
  if (nWall < s.firstwall || nWall >= s.firstwall + s.wallcount) return -1;
  int32_t loop = 0;
  // A nextpoint running back to a lower index closes a loop. With loops 0-3 and 4-7, wall 5 has
  // one closing before it and lies in loop 1.
  for (int w = s.firstwall; w < nWall; w++)
    if (wall[w].nextpoint < w) loop++;
  return loop;
}

// Rotates the wall's loop to the front of the sector and renumbers the links. Slope values stay as
// they are, so a sloped surface hinges on the new first wall afterwards.
void setfirstwall(int32_t nSector, int32_t nWall) {
  if (nSector < 0 || nSector >= numsectors) return;
  const SectorRec& s = sector[nSector];
  int first = s.firstwall, count = s.wallcount;
  if (nWall <= first || nWall >= first + count || count > kMaxWalls) return;
  // New order: the loop holding the wall, starting with it, then every other
  // loop as it stood.
  static int16_t order[kMaxWalls];
  static int16_t newIndex[kMaxWalls];
  static WallRec copy[kMaxWalls];
  static uint8_t taken[kMaxWalls];
  for (int i = 0; i < count; i++) taken[i] = 0;
  int n = 0;
  int w = nWall;
  do {
    // Leaves before any wall is written, so the map is unchanged.
    if (w < first || w >= first + count || taken[w - first]) return;  // not a closed loop
    taken[w - first] = 1;
    order[n++] = int16_t(w);
    w = wall[w].nextpoint;
  } while (w != nWall);
  for (int i = 0; i < count; i++)
    if (!taken[i]) order[n++] = int16_t(first + i);
  for (int i = 0; i < count; i++) {
    // newIndex is the inverse of order. For a single loop 10-13 and nWall 12, order is 12, 13, 10,
    // 11, and old wall 10 becomes 12.
    newIndex[order[i] - first] = int16_t(first + i);
    // The copy is needed because the write-back overwrites walls that are still to be moved.
    copy[i] = wall[order[i]];
  }
  auto remap = [&](int16_t v) -> int16_t {
    return (v >= first && v < first + count) ? newIndex[v - first] : v;
  };
  for (int i = 0; i < count; i++) {
    wall[first + i] = copy[i];
    wall[first + i].nextpoint = remap(copy[i].nextpoint);
  }
  // Runs over the whole map, since walls of neighbouring sectors point into the renumbered range;
  // -1 passes through remap untouched.
  for (int i = 0; i < numwalls; i++) wall[i].nextwall = remap(wall[i].nextwall);
}

// Moves the point together with every wall start reached around it through the twins, so that
// adjoining sectors stay joined.
void movewallpoint(int32_t nWall, int32_t x, int32_t y) {
  if (nWall < 0 || nWall >= numwalls) return;
  wall[nWall].x = x;
  wall[nWall].y = y;
  // Around the point one way: the twin of the previous wall starts there too.
  int32_t w = nWall;
  bool closed = false;
  for (int i = 0; i < kMaxWalls; i++) {
    int32_t t = wall[prevwall(w)].nextwall;
    if (t < 0) break;
    if (t == nWall) {
      closed = true;
      break;
    }
    w = t;
    wall[w].x = x;
    wall[w].y = y;
  }
  // A full circle has met all walls at the point; only a one-sided wall on the way makes the
  // second pass necessary.
  if (closed) return;
  // Then the other way: the wall after the own wall's twin.
  w = nWall;
  for (int i = 0; i < kMaxWalls; i++) {
    int32_t t = wall[w].nextwall;
    if (t < 0) break;
    w = wall[t].nextpoint;
    if (w == nWall) break;
    wall[w].x = x;
    wall[w].y = y;
  }
}

void rotatepoint2d(int32_t px, int32_t py, int32_t x, int32_t y, int32_t angle, int32_t* ox, int32_t* oy) {
  // Sines are scaled by 2^14: with c = 0 and s = 16384 the offset (10, 0) becomes (0, 10).
  int32_t c = sinetable[(angle + 512) & 2047], s = sinetable[angle & 2047];
  int32_t dx = WrapSub(x, px), dy = WrapSub(y, py);
  *ox = WrapAdd(px, Narrow32((Mul64(dx, c) - Mul64(dy, s)) >> 14));
  *oy = WrapAdd(py, Narrow32((Mul64(dy, c) + Mul64(dx, s)) >> 14));
}

// Returns the neighbouring sector, not its height, or -1 if none qualifies. Heights equal to z are
// passed over, and the first of equals wins: from z = 100 in direction 1, floors at 80, 120 and
// 150 yield the sector at 120.
int32_t nextneighbourheight(int32_t nSector, int32_t z, int32_t which, int32_t direction) {
  if (nSector < 0 || nSector >= numsectors) return -1;
  const SectorRec& s = sector[nSector];
  int32_t best = -1;
  int64_t bestDist = INT64_MAX;
  for (int w = s.firstwall, end = s.firstwall + s.wallcount; w < end; w++) {
    int k = wall[w].othersector;
    if (k < 0) continue;
    int32_t h = which == 1 ? sector[k].floorheight : sector[k].ceilheight;
    // Taken in 64 bits so that heights far apart cannot overflow and change the sign.
    int64_t d = direction > 0 ? int64_t(h) - z : int64_t(z) - h;
    if (d > 0 && d < bestDist) {
      bestDist = d;
      best = k;
    }
  }
  return best;
}
