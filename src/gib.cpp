/*
 * Breaks a sprite or a wall into effect pieces and thrown things, following constant recipes
 * indexed by gib type. For each entry of a recipe a random test on its chance decides what
 * appears; a helper then picks a start point, creates the piece and writes a random speed straight
 * into the gVelocity arrays. ScatterGibs serves sprites and both kinds of piece, while
 * ScatterWallGibs measures the wall's opening with GibWallInfo and scatters effects along it. The
 * draws come from gameRand, so adding or reordering them changes the results that follow.
 */
#include "src/gib.h"

#include <algorithm>

#include "src/actor_services.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/fx.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/sqrt64.h"
#include "src/lib/trig.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"

static constexpr char kSourceName[] = "src\\gib";

namespace {
// Effect pieces: type, palette rule, chance, count, xy range, z range.
// Thing pieces: type, tile, chance, xy range, z range.
const GibFX kGibFX0[] = {{18, 0, 65536, 3, 200, 400}, {31, 0, 32768, 5, 200, 400}};
const GibFX kGibFX1[] = {{18, 0, 65536, 8, 200, 400}};
const GibFX kGibFX2[] = {{16, 0, 65536, 12, 500, 1000}};
const GibFX kGibFX3[] = {{17, 0, 65536, 12, 500, 1000}};
const GibFX kGibFX4[] = {{30, 0, 65536, 12, 500, 1000}};
const GibFX kGibFX5[] = {{14, 0, 65536, 8, 500, 1000}};
const GibFX kGibFX6[] = {{15, 0, 65536, 8, 500, 1000}};
const GibFX kGibFX7[] = {{13, 0, 65536, 8, 90, 600}};
const GibFX kGibFX8[] = {{25, 0, 65536, 8, 200, 400}};
const GibFX kGibFX9[] = {{24, 0, 65536, 8, 200, 400}};
const GibFX kGibFX10[] = {{23, 0, 65536, 8, 200, 400}};
const GibFX kGibFX11[] = {{31, 0, 65536, 15, 200, 400}};
const GibFX kGibFX12[] = {{18, 0, 65536, 15, 200, 400}, {31, 0, 65536, 10, 200, 400}};
const GibFX kGibFX13[] = {{18, 0, 65536, 5, 200, 400}, {20, 0, 53248, 5, 200, 400}, {21, 0, 53248, 5, 200, 400}, {19, 0, 53248, 5, 200, 400}, {22, 0, 53248, 5, 200, 400}};
const GibFX kGibFX14[] = {{16, 0, 65536, 8, 500, 1000}, {17, 0, 65536, 8, 500, 1000}, {14, 0, 65536, 8, 500, 1000}};
// A chance of 917504 is halved to 458752 before the test, far above a 15-bit draw, so it passes
// every time.
const GibThing kGibThing15[] = {{425, 1454, 917504, 300, 900}, {425, 1454, 917504, 300, 900}, {425, 1267, 917504, 300, 900}, {425, 1267, 917504, 300, 900}, {425, 1268, 917504, 300, 900}, {425, 1269, 917504, 300, 900}, {425, 1456, 917504, 300, 900}};
const GibFX kGibFX16[] = {{18, 0, 32768, 7, 200, 400}, {30, 0, 65536, 7, 500, 1000}, {13, 0, 65536, 10, 90, 600}, {14, 0, 32768, 7, 500, 1000}};
// Without a given velocity, the negative z range lets NearSurfaceVZ throw these pieces up but not
// down; a positive one can do both.
const GibFX kGibFX17[] = {{28, 0, 32768, 15, 128, -128}};
const GibFX kGibFX18[] = {{13, 0, 45056, 8, 90, 600}};
const GibFX kGibFX19[] = {{46, 0, 65536, 10, 300, 800}, {31, 0, 32768, 10, 200, 1000}};
const GibFX kGibFX20[] = {{47, 0, 65536, 12, 300, 600}, {14, 0, 65536, 8, 500, 1000}};
const GibFX kGibFX21[] = {{44, 0, 45056, 8, 400, 800}, {45, 0, 45056, 8, 300, 800}, {14, 0, 45056, 6, 500, 1000}};
const GibFX kGibFX22[] = {{49, 0, 65536, 4, 80, 300}};
const GibFX kGibFX23[] = {{50, 0, 65536, 4, 80, 0}};
const GibFX kGibFX24[] = {{50, 0, 65536, 20, 800, -40}, {15, 0, 65536, 15, 400, 10}};
const GibFX kGibFX25[] = {{32, 0, 65536, 8, 100, 0}};
const GibFX kGibFX26[] = {{56, 0, 65536, 8, 100, 0}};
const GibThing kGibThing27[] = {{427, 3405, 917504, 0, 0}};
const GibThing kGibThing28[] = {{425, 2405, 917504, 300, 900}, {425, 2405, 917504, 300, 900}, {425, 2404, 917504, 300, 900}, {425, 1268, 32768, 300, 900}, {425, 1269, 32768, 300, 900}, {425, 1456, 32768, 300, 900}};
const GibThing kGibThing29[] = {{425, 1326, 917504, 300, 900}, {425, 1268, 32768, 300, 900}, {425, 1269, 32768, 300, 900}, {425, 1456, 32768, 300, 900}};
const GibThing kGibThing30[] = {{425, 1369, 917504, 300, 900}, {425, 1361, 917504, 300, 900}, {425, 1268, 32768, 300, 900}, {425, 1269, 32768, 300, 900}, {425, 1456, 32768, 300, 900}};

}  // namespace

// Indexed by gib type. The counts are written by hand and must match the lengths of the arrays
// above, since the loops rely on them alone; a null pointer needs count 0.
const GibList gGibList[kGibMax] = {
    {kGibFX0, 2, nullptr, 0, 300},  // 0
    {kGibFX1, 1, nullptr, 0, 300},  // 1
    {kGibFX2, 1, nullptr, 0, 0},  // 2
    {kGibFX3, 1, nullptr, 0, 0},  // 3
    {kGibFX4, 1, nullptr, 0, 0},  // 4
    {kGibFX5, 1, nullptr, 0, 0},  // 5
    {kGibFX6, 1, nullptr, 0, 0},  // 6
    {kGibFX7, 1, nullptr, 0, 0},  // 7
    {kGibFX8, 1, nullptr, 0, 0},  // 8
    {kGibFX9, 1, nullptr, 0, 0},  // 9
    {kGibFX10, 1, nullptr, 0, 0},  // 10
    {kGibFX11, 1, nullptr, 0, 0},  // 11
    {kGibFX12, 2, nullptr, 0, 300},  // 12
    {kGibFX13, 5, nullptr, 0, 300},  // 13
    {kGibFX14, 3, nullptr, 0, 0},  // 14
    {nullptr, 0, kGibThing15, 7, 0},  // 15
    {kGibFX16, 4, nullptr, 0, 0},  // 16
    {kGibFX17, 1, nullptr, 0, 0},  // 17
    {kGibFX18, 1, nullptr, 0, 0},  // 18
    {kGibFX19, 2, nullptr, 0, 0},  // 19
    {kGibFX20, 2, nullptr, 0, 0},  // 20
    {kGibFX21, 3, nullptr, 0, 0},  // 21
    {kGibFX22, 1, nullptr, 0, 0},  // 22
    {kGibFX23, 1, nullptr, 0, 0},  // 23
    {kGibFX24, 2, nullptr, 0, 0},  // 24
    {kGibFX25, 1, nullptr, 0, 0},  // 25
    {kGibFX26, 1, nullptr, 0, 0},  // 26
    {nullptr, 0, kGibThing27, 1, 0},  // 27
    {nullptr, 0, kGibThing28, 6, 0},  // 28
    {nullptr, 0, kGibThing29, 4, 0},  // 29
    {nullptr, 0, kGibThing30, 5, 0},  // 30
};

namespace {

int32_t R() { return gameRand(); }
// With a 15-bit draw, shift 15 gives 0 to just under v and shift 14 gives 0 to just under 2v.
// MulR(v, 14) - v is therefore a spread about zero: -200 to 199 for v = 200.
int32_t MulR(int32_t v, int shift) { return int32_t((int64_t(R()) * v) >> shift); }
// Speed ranges are in world units per second.
int32_t Scaled(int32_t v) { return int32_t((int64_t(v) << 18) / 120); }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// The vertical speed of a piece from a sprite that is not wall-aligned.
int32_t NearSurfaceVZ(int32_t up, int32_t down, int32_t k) {
  // z grows downwards, so negative speeds go up. Within 0x4000 of the nearer surface, a piece gets
  // no vertical speed under a ceiling and an upward one over a floor; elsewhere a positive k
  // spreads both ways.
  if (up < down && up < 0x4000) return 0;
  if (down < up && down < 0x4000) return -MulR(Abs(k), 15);
  if (k < 0) return -MulR(Abs(k), 15);
  return MulR(k, 14) - k;
}

// Picks a point on the upright cylinder around the sprite, 4 * clipradius from its axis and not
// inside it. Shifting a 15-bit draw by 4 leaves one of 2048 angles, and reading the table 512
// entries back, a quarter turn, gives the sine.
void RandomPoint(const SpriteRec* s, int32_t top, int32_t bottom, int32_t* x, int32_t* y, int32_t* z) {
  int a = R() >> 4;
  *x = s->x + int32_t((int64_t(4 * s->clipradius) * cosineTable[a & 2047]) >> 30);
  *y = s->y + int32_t((int64_t(4 * s->clipradius) * cosineTable[(a - 512) & 2047]) >> 30);
  *z = bottom - MulR(bottom - top, 15);
}

void ScatterGibEffects(SpriteRec* s, const GibFX& g, const GibVector* pos, const GibVector* vel) {
  if (g.type == 13 && fxGoreFiltered()) return;
  int32_t bx = pos ? pos->x : s->x, by = pos ? pos->y : s->y, bz = pos ? pos->z : s->z;
  int32_t ceilz, floorz;
  ceilfloorzatpoint(s->sectnum, bx, by, &ceilz, &floorz);
  int n = GibChanceCount(g.chance, g.count);
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  for (int i = 0; i < n; i++) {
    int32_t x = bx, y = by, z = bz;
    // Only a sprite with both 0x30 bits clear spreads its pieces; otherwise, or when a position is
    // given, they all start at one point.
    if (!pos && (s->flags & 0x30) == 0) RandomPoint(s, top, bottom, &x, &y, &z);
    int fx = EffectPool::Spawn(g.type, s->sectnum, x, y, z, 0);
    if (fx < 0) continue;
    if (g.palRule < 0) sprite[fx].lookup = s->lookup;
    if (vel) {
      // A given velocity must already be in the units of gVelocity, because the ranges are added
      // to it unscaled: range 200 adds -200 to 199, while Scaled in the other branch turns 200
      // into 436906.
      gVelocityX[fx] = MulR(g.xyRange, 14) + vel->x - g.xyRange;
      gVelocityY[fx] = MulR(g.xyRange, 14) + vel->y - g.xyRange;
      gVelocityZ[fx] = vel->z - MulR(g.zRange, 15);
    } else {
      int32_t m = Scaled(g.xyRange), k = Scaled(g.zRange);
      gVelocityX[fx] = MulR(m, 14) - m;
      gVelocityY[fx] = MulR(m, 14) - m;
      if ((s->flags & 0x30) == 0x10)
        gVelocityZ[fx] = MulR(k, 14) - k;
      else
        gVelocityZ[fx] = NearSurfaceVZ(bz - ceilz, floorz - bz, k);
    }
  }
}

void ScatterGibThings(SpriteRec* s, const GibThing& g, const GibVector* pos, const GibVector* vel) {
  // The tables above hold no thing types but 425 and 427, so when this test succeeds none of their
  // entries throws anything.
  if ((g.type == 425 || g.type == 427) && AdultContent && gGameSettings.gameType <= 0) return;
  // Exactly 65536 skips the draw; a greater chance still uses one up and then passes.
  if (g.chance != 65536 && R() >= g.chance / 2) return;
  int32_t x, y, z;
  if (pos) {
    x = pos->x, y = pos->y, z = pos->z;
  } else {
    int32_t top, bottom;
    trgSpriteTopBottom(s, &top, &bottom);
    // Unlike effects, things are spread around the sprite whatever its alignment, and the surface
    // distances below are taken at this random point.
    RandomPoint(s, top, bottom, &x, &y, &z);
  }
  int32_t ceilz, floorz;
  ceilfloorzatpoint(s->sectnum, x, y, &ceilz, &floorz);
  int nGib = actCreateThing(s->sectnum, x, y, z, g.type);
  dassert(nGib >= 0 && nGib < kMaxSprites);
  if (g.picnum >= 0) sprite[nGib].picnum = int16_t(g.picnum);
  if (vel) {
    gVelocityX[nGib] = MulR(g.xyRange, 14) + vel->x - g.xyRange;
    gVelocityY[nGib] = MulR(g.xyRange, 14) + vel->y - g.xyRange;
    gVelocityZ[nGib] = vel->z - MulR(g.zRange, 15);
  } else {
    int32_t m = Scaled(g.xyRange), k = Scaled(g.zRange);
    gVelocityX[nGib] = MulR(m, 14) - m;
    gVelocityY[nGib] = MulR(m, 14) - m;
    int32_t up = z - ceilz, down = floorz - z;
    if ((s->flags & 0x30) != 0x10 && up < down && up < 0x4000)
      gVelocityZ[nGib] = 0;
    else if ((s->flags & 0x30) != 0x10 && down < up && down < 0x4000)
      gVelocityZ[nGib] = -MulR(k, 15);
    else
      gVelocityZ[nGib] = MulR(k, 14) - k;
  }
}

// Here a given velocity replaces the ranges instead of being added to them, and it is in units per
// second because Scaled converts it. The vertical speed runs from 0 to -k, so a positive k sends
// pieces up.
void ScatterWallGibEffects(int nWall, int nSector, const GibFX& g, int32_t top, int32_t bottom,
                           const GibVector* vel) {
  const WallRec& w = wall[nWall];
  const WallRec& w2 = wall[w.nextpoint];
  int32_t dx = w2.x - w.x, dy = w2.y - w.y;
  int n = GibChanceCount(g.chance, g.count);
  for (int i = 0; i < n; i++) {
    int32_t z = top + MulR(bottom - top, 15);
    int32_t y = w.y + MulR(dy, 15);
    int32_t x = w.x + MulR(dx, 15);
    int fx = EffectPool::Spawn(g.type, nSector, x, y, z, 0);
    if (fx < 0) continue;
    if (g.palRule < 0) sprite[fx].lookup = w.lookup;
    int32_t mx = vel ? Scaled(vel->x) : Scaled(g.xyRange);
    int32_t my = vel ? Scaled(vel->y) : Scaled(g.xyRange);
    int32_t k = vel ? Scaled(vel->z) : Scaled(g.zRange);
    gVelocityX[fx] = MulR(mx, 14) - mx;
    gVelocityY[fx] = MulR(my, 14) - my;
    gVelocityZ[fx] = -MulR(k, 15);
  }
}

}  // namespace

// Tests each piece on its own and returns how many remain, 0 to count. A chance of 45056 is halved
// to 22528, which passes 22528 of 32768 draws, so 8 pieces leave 5.5 on average.
int GibChanceCount(int32_t chance, int32_t count) {
  if (chance > 65535) return count;
  int n = count;
  for (int i = 0; i < count; i++)
    if (R() >= chance / 2) n--;
  return n;
}

// A null position starts pieces at or around the sprite, and a null velocity takes speeds from the
// recipe's ranges. The list's sound is not started here.
void ScatterGibs(SpriteRec* pSprite, int nGibType, const GibVector* position, const GibVector* velocity) {
  dassert(pSprite != NULL);
  dassert(nGibType >= 0 && nGibType < kGibMax);
  if (pSprite->sectnum < 0 || pSprite->sectnum >= numsectors) return;
  const GibList& list = gGibList[nGibType];
  for (int i = 0; i < list.fxCount; i++) {
    const GibFX* pGibFX = &list.fx[i];
    dassert(pGibFX->chance > 0);
    ScatterGibEffects(pSprite, *pGibFX, position, velocity);
  }
  for (int i = 0; i < list.thingCount; i++) {
    const GibThing* pGibThing = &list.things[i];
    dassert(pGibThing->chance > 0);
    ScatterGibThings(pSprite, *pGibThing, position, velocity);
  }
}

// On false, out is left untouched, as the result is built in a local and stored last.
bool GibWallInfo(int nWall, GibWallGeometry* out) {
  dassert(nWall >= 0 && nWall < numwalls);
  const WallRec& w = wall[nWall];
  const WallRec& w2 = wall[w.nextpoint];
  GibWallGeometry g = {};
  g.x = (w.x + w2.x) / 2;
  g.y = (w.y + w2.y) / 2;
  g.nSector = wallsector(nWall);
  if (g.nSector < 0 || g.nSector >= numsectors) return false;
  ceilfloorzatpoint(g.nSector, g.x, g.y, &g.top, &g.bottom);
  if (w.othersector >= 0 && w.othersector < numsectors) {
    int32_t c2, f2;
    ceilfloorzatpoint(w.othersector, g.x, g.y, &c2, &f2);
    // The larger ceiling and the smaller floor bound the opening: -8192 to 0 here and -4096 to
    // -1024 behind give -4096 to -1024.
    if (c2 > g.top) g.top = c2;
    if (f2 < g.bottom) g.bottom = f2;
  }
  int64_t dx = int64_t(w2.x) - w.x, dy = int64_t(w2.y) - w.y;
  g.dx = int32_t(dx);
  g.dy = int32_t(dy);
  int64_t length = FloorSqrt64(uint64_t(dx * dx + dy * dy));
  // Only the height is clamped, so top can still exceed bottom in a closed opening. A wall 1024
  // long with heights -4096 to -1024 gives 1024 * 3072 / 16 = 196608.
  int64_t height = std::max<int64_t>(int64_t(g.bottom) - g.top, 0);
  g.area = length * height / 16;
  *out = g;
  return true;
}

// Uses a list's effects and sound but not its things, so types 15 and 27 to 30 produce nothing on
// a wall.
void ScatterWallGibs(int nWall, int nGibType, const GibVector* velocity) {
  dassert(nWall >= 0 && nWall < numwalls);
  dassert(nGibType >= 0 && nGibType < kGibMax);
  GibWallGeometry g;
  if (!GibWallInfo(nWall, &g)) return;
  int32_t cx = g.x, cy = g.y, top = g.top, bottom = g.bottom;
  int nSector = g.nSector;
  const GibList& list = gGibList[nGibType];
  if (list.sound) sfxStartAtPoint(cx, cy, (top + bottom) / 2, list.sound, nSector);
  for (int i = 0; i < list.fxCount; i++) {
    const GibFX* pGibFX = &list.fx[i];
    dassert(pGibFX->chance > 0);
    ScatterWallGibEffects(nWall, nSector, *pGibFX, top, bottom, velocity);
  }
}
