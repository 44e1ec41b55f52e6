/*
 * Animates sector light and scrolling surfaces from settings kept in the XSector and XWall
 * records. CollectSectorEffects scans the map and fills three index lists; the two update
 * functions then walk those lists, so it must run before them and again when the map or the set of
 * active effects changes. Shading is an offset on top of the map's own values: each update takes
 * off the offset recorded in lightShade, computes a new one from the game clock and records that.
 * Scrolling instead accumulates, keeping the fraction of each pan position in the extra record.
 * SectorGroupList is separate and packs groups of values into one array.
 */
#include "src/sectorfx.h"

#include "src/db.h"
#include "src/lib/error.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"

static constexpr char kSourceName[] = "src\\sectorfx";

// These lists hold indexes into xsector and xwall, not sector or wall numbers; the updates get
// back to the map through reference().
int16_t gLitXSectors[kMaxSectorEffects];
int32_t gLitXSectorCount;
int16_t gPanXSectors[kMaxSectorEffects];
int32_t gPanXSectorCount;
int16_t gPanXWalls[kMaxSectorEffects];
int32_t gPanXWallCount;

const uint8_t kFlicker6[64] = {
    0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1,
    0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
const uint8_t kFlicker7[64] = {
    1, 2, 4, 2, 3, 4, 3, 2, 0, 0, 1, 2, 4, 3, 2, 0, 2, 1, 0, 1, 0, 2, 3, 4, 3, 2, 1, 1, 2, 0, 0, 1,
    1, 2, 3, 4, 4, 3, 2, 1, 2, 3, 4, 4, 2, 1, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 3, 2, 1, 2, 3, 4, 3, 2};
const uint8_t kFlicker8[64] = {
    4, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 2, 4, 3, 4, 4, 4, 4, 2, 1, 3, 3, 3, 4, 3, 4, 4, 4, 4, 4, 2, 4,
    4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 1, 0, 1, 0, 1, 0, 1, 0, 2, 3, 4, 4, 4, 4, 4, 4, 4, 3, 4};
// Twice as long as the other flicker tables because wave 9 indexes it by p >> 4. It has 64
// initialisers, so entries 64 to 127 are zero and the wave gives 0 from p = 1024 on.
const uint8_t kFlicker9[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // entries 0-15
    4, 0, 0, 3, 0, 1, 0, 1, 0, 4, 4, 4, 4, 4, 2, 0, 0, 0, 0, 4, 4, 3, 2, 1,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 4, 3, 2};
// The 19 initialisers leave the rest zero, so wave 10 gives 0 from p = 608 on.
const uint8_t kFlicker10[64] = {64, 64, 64, 48, 36, 27, 20, 15, 11, 9, 6, 5, 4, 3, 2, 2, 1, 1, 1};

namespace {

// 64-bit product with the cosine table, kept to 32 bits.
int32_t MulCos(int64_t v, int32_t a) { return int32_t((v * Cos(a)) >> 30); }
int8_t ClampShade(int32_t v) { return int8_t(v < -128 ? -128 : v > 127 ? 127 : v); }

// The surface's other palette takes the place of its lookup and vice versa.
void SwapPalette(uint8_t* lookup, XSector* pXSector, bool floor) {
  // The old lookup goes into the field the new one came from, so a second call swaps them back.
  // The mask keeps four bits, which limits this to lookups from 0 to 15.
  uint8_t other = uint8_t(floor ? pXSector->lightFloorPalette() : pXSector->lightCeilPalette());
  if (floor)
    pXSector->lightFloorPalette(*lookup & 15);
  else
    pXSector->lightCeilPalette(*lookup & 15);
  *lookup = other;
}

void UndoLight(SectorRec* pSector, XSector* pXSector) {
  int32_t o = pXSector->lightShade();
  // A recorded shade of 0 also means that no palette was swapped, since UpdateSectorShading swaps
  // only for a non-zero value. Swapping here regardless would put the wrong palette in place.
  if (o == 0) return;
  bool palettes = pXSector->lightPalettes();
  if (pXSector->lightFloor()) {
    pSector->floorshading = int8_t(pSector->floorshading - o);
    if (palettes) SwapPalette(&pSector->floorlookup, pXSector, true);
  }
  if (pXSector->lightCeiling()) {
    pSector->ceilshading = int8_t(pSector->ceilshading - o);
    if (palettes) SwapPalette(&pSector->ceillookup, pXSector, false);
  }
  if (pXSector->lightWalls()) {
    for (int w = pSector->firstwall; w < pSector->firstwall + pSector->wallcount; w++) {
      if (w < 0 || w >= kMaxWalls) continue;
      wall[w].shading = int8_t(wall[w].shading - o);
      // The walls copy the floor's lookup, so the floor must have been swapped back first.
      if (palettes) wall[w].lookup = pSector->floorlookup;
    }
  }
  // Makes a second call a no-op until a new shade is recorded.
  pXSector->lightShade(0);
}

// Size code of a tile less one when the surface doubles its texels.
int SizeShift(int code, bool doubled) {
  int s = code - (doubled ? 1 : 0);
  return s < 0 ? 0 : s;
}

void PanSurface(uint8_t* panx, uint8_t* pany, int32_t fracX, int32_t fracY, int nTile, uint16_t flags,
                int32_t angle, int32_t speed, bool ceiling, int32_t* outFracX, int32_t* outFracY) {
  // A full turn is 2048, so bit 0x40 of the flags turns the scroll direction by a quarter.
  int a = (flags & 0x40) ? angle - 512 : angle;
  // The low four bits hold the width and the high four the height as powers of two: a low part of
  // 6 means 64 texels. A tile number out of range gives 0, so its movement is not scaled down.
  uint8_t code = (nTile >= 0 && nTile < kMaxTiles) ? tilesizelog[nTile] : 0;
  int xshift = SizeShift(code & 15, flags & 8);
  int yshift = SizeShift(code >> 4, flags & 8);
  // Position in 1/256 of a pan unit: the visible byte is the high part and the stored fraction the
  // low part. Splitting it again wraps the pan at 256, also for negative sums: -1 becomes pan 255
  // and fraction 255.
  int32_t x = *panx * 256 + fracX;
  int32_t y = *pany * 256 + fracY;
  // With speed 1024, a cosine of one and a tile 64 wide, the step is 4096 >> 6 = 64, a quarter of
  // a pan unit. Dividing by the tile size makes the movement in texels independent of it.
  x += MulCos(int64_t(speed) * 4, a) >> xshift;
  // The cosine a quarter turn back is the sine. Its sign is opposite for floors and ceilings.
  int32_t dy = MulCos(int64_t(speed) * 4, a - 512) >> yshift;
  y = ceiling ? y + dy : y - dy;
  *panx = uint8_t(x >> 8);
  *pany = uint8_t(y >> 8);
  *outFracX = x & 255;
  *outFracY = y & 255;
}

}  // namespace

// p is the position in a cycle of 2048 and must lie in 0 to 2047, as it indexes the flicker tables
// unchecked. a is the amplitude, and an unknown wave gives 0.
int32_t GetWaveValue(int wave, int32_t p, int32_t a) {
  switch (wave) {
    case 0: return a;
    case 1: return (p >> 10) * a;
    // Square wave: 0 for the first half of the cycle and a for the second.
    case 2: {
      // Triangle from a down to 0 at p = 1024 and back up. With a = 16 and p = 1536, d is -64 and
      // the result is 64 * 16 >> 7 = 8.
      int32_t d = 128 - (p >> 3);
      return ((d < 0 ? -d : d) * a) >> 7;
    }
    // Rising ramp, with wave 4 as its mirror. p >> 3 ends at 255 while the divisor is 256, so the
    // top stays just under a positive a.
    case 3: return (a * (p >> 3)) >> 8;
    case 4: return ((255 - (p >> 3)) * a) >> 8;
    // A sine lifted to swing between 0 and a, starting at the middle.
    case 5: return (a + MulCos(a, p - 512)) >> 1;
    case 6: return a * kFlicker6[p >> 5];
    // The entries count quarters of the amplitude, so 4 gives all of it; waves 8 and 9 work alike,
    // and wave 10 counts in 64ths.
    case 7: return (a * kFlicker7[p >> 5]) >> 2;
    case 8: return (a * kFlicker8[p >> 5]) >> 2;
    case 9: return (a * kFlicker9[p >> 4]) >> 2;
    case 10: return (a * kFlicker10[p >> 5]) >> 6;
    case 11:
      // One smooth pulse in the first quarter of the cycle: 0 at p = 0, a at p = 256, 0 again at p
      // = 512 and for the remainder.
      if (4 * p <= 2048) return (a - MulCos(a, (4 * p) & 2047)) >> 1;
      return 0;
    default: return 0;
  }
}

void CollectSectorEffects() {
  gLitXSectorCount = gPanXSectorCount = gPanXWallCount = 0;
  for (int s = 0; s < numsectors; s++) {
    int n = sector[s].extra;
    // Index 0 and below mean that the sector has no extra record.
    if (n <= 0 || n >= kMaxXSectors) continue;
    const XSector& x = xsector[n];
    // A sector can enter both lists. Once a list is full, further entries are left out and stay
    // still.
    if (x.lightAmplitude() != 0 && gLitXSectorCount < kMaxSectorEffects) gLitXSectors[gLitXSectorCount++] = int16_t(n);
    if (x.scrollSpeed() != 0 && gPanXSectorCount < kMaxSectorEffects) gPanXSectors[gPanXSectorCount++] = int16_t(n);
  }
  for (int w = 0; w < numwalls; w++) {
    int n = wall[w].extra;
    if (n <= 0 || n >= kMaxXWalls) continue;
    const XWall& x = xwall[n];
    if ((x.scrollSpeedX() != 0 || x.scrollSpeedY() != 0) && gPanXWallCount < kMaxSectorEffects)
      gPanXWalls[gPanXWallCount++] = int16_t(n);
  }
}

// Goes through the whole map rather than gLitXSectors, so it also reaches a sector that has a
// recorded shade but is no longer listed.
void UndoSectorShading() {
  for (int s = 0; s < numsectors; s++) {
    int n = sector[s].extra;
    if (n > 0 && n < kMaxXSectors) UndoLight(&sector[s], &xsector[n]);
  }
}

void UpdateSectorShading() {
  for (int i = 0; i < gLitXSectorCount; i++) {
    int nXSector = gLitXSectors[i];
    XSector* pXSector = &xsector[nXSector];
    int nSector = pXSector->reference();
    dassert(nSector >= 0 && nSector < kMaxSectors);
    SectorRec* pSector = &sector[nSector];
    dassert(sector[nSector].extra == nXSector);
    // Must come before the motion test, so that a light which has just been switched off loses its
    // last offset.
    UndoLight(pSector, pXSector);
    bool always = pXSector->lightAlways();
    int32_t motion = pXSector->motion();
    if (!always && motion == 0) continue;
    int32_t a = pXSector->lightAmplitude();
    // motion is a 16.16 fraction: an amplitude of 20 at motion 32768 becomes 10.
    if (!always) a = int32_t((int64_t(a) * motion) >> 16);
    // A phase step is 1/256 of the cycle. Phase 64 with rate 8 at clock 100 gives 512 + 800 =
    // 1312. The unsigned sum may overflow without a jump, because 2048 divides 2^32. Nothing is
    // accumulated, so the same clock gives the same phase.
    int32_t p = int32_t((uint32_t(pXSector->lightPhase()) * 8 + uint32_t(pXSector->lightRate()) * uint32_t(gGameClock.load())) & 2047);
    int32_t v = GetWaveValue(pXSector->lightWave(), p, a);
    bool palettes = pXSector->lightPalettes();
    if (pXSector->lightFloor()) {
      pSector->floorshading = ClampShade(pSector->floorshading + v);
      if (palettes && v != 0) SwapPalette(&pSector->floorlookup, pXSector, true);
    }
    if (pXSector->lightCeiling()) {
      pSector->ceilshading = ClampShade(pSector->ceilshading + v);
      if (palettes && v != 0) SwapPalette(&pSector->ceillookup, pXSector, false);
    }
    if (pXSector->lightWalls()) {
      for (int w = pSector->firstwall; w < pSector->firstwall + pSector->wallcount; w++) {
        if (w < 0 || w >= kMaxWalls) continue;
        wall[w].shading = ClampShade(wall[w].shading + v);
        // Takes the floor's lookup after its swap, so walls must stay behind the floor here as
        // well.
        if (palettes && v != 0) wall[w].lookup = pSector->floorlookup;
      }
    }
    // UndoLight relies on this value to know what to take off next time.
    pXSector->lightShade(int8_t(v));
  }
}

void UpdateSectorScrolling() {
  for (int i = 0; i < gPanXSectorCount; i++) {
    int nXSector = gPanXSectors[i];
    XSector* pXSector = &xsector[nXSector];
    int nSector = pXSector->reference();
    dassert(nSector >= 0 && nSector < kMaxSectors);
    SectorRec* pSector = &sector[nSector];
    dassert(pSector->extra == nXSector);
    bool always = pXSector->scrollAlways();
    int32_t motion = pXSector->motion();
    if (!always && motion == 0) continue;
    int32_t angle = pXSector->scrollAngle() + 1024;
    int32_t speed = pXSector->scrollSpeed() * 1024;
    // A whole motion value such as 65536 leaves the speed as it is; a partial one scales it, so
    // 32768 halves it.
    if (!always && (motion & 0xFFFF)) speed = int32_t((int64_t(speed) * motion) >> 16);
    int32_t fx, fy;
    if (pXSector->scrollFloor()) {
      PanSurface(&pSector->floorpanx, &pSector->floorpany, pXSector->floorScrollFracX(),
                 pXSector->floorScrollFracY(), pSector->floorpicnum, pSector->floorflags, angle, speed, false, &fx,
                 &fy);
      pXSector->floorScrollFracX(fx);
      pXSector->floorScrollFracY(fy);
    }
    if (pXSector->scrollCeiling()) {
      PanSurface(&pSector->ceilpanx, &pSector->ceilpany, pXSector->ceilScrollFracX(), pXSector->ceilScrollFracY(),
                 pSector->ceilpicnum, pSector->ceilflags, angle, speed, true, &fx, &fy);
      pXSector->ceilScrollFracX(fx);
      pXSector->ceilScrollFracY(fy);
    }
  }
  // Walls have separate x and y speeds in place of an angle, so neither the cosine nor the surface
  // flags take part.
  for (int i = 0; i < gPanXWallCount; i++) {
    int nXWall = gPanXWalls[i];
    XWall* pXWall = &xwall[nXWall];
    int nWall = pXWall->reference();
    dassert(nWall >= 0 && nWall < kMaxWalls);
    WallRec* pWall = &wall[nWall];
    dassert(wall[nWall].extra == nXWall);
    bool always = pXWall->scrollAlways();
    int32_t motion = pXWall->motion();
    if (!always && motion == 0) continue;
    int32_t sx = pXWall->scrollSpeedX() * 1024;
    int32_t sy = pXWall->scrollSpeedY() * 1024;
    if (!always && (motion & 0xFFFF)) {
      sx = int32_t((int64_t(sx) * motion) >> 16);
      sy = int32_t((int64_t(sy) * motion) >> 16);
    }
    uint8_t code = (pWall->picnum >= 0 && pWall->picnum < kMaxTiles) ? tilesizelog[pWall->picnum] : 0;
    int32_t x = pWall->panx * 256 + pXWall->scrollFracX();
    // Speed 1 on a tile 64 wide adds 4096 >> 6 = 64, so the pan byte moves once in four calls.
    // Without the stored fraction such slow scrolling would never advance.
    x += (sx * 4) >> (code & 15);
    int32_t y = pWall->pany * 256 + pXWall->scrollFracY();
    y += (sy * 4) >> (code >> 4);
    pWall->panx = uint8_t(x >> 8);
    pWall->pany = uint8_t(y >> 8);
    pXWall->scrollFracX(x & 255);
    pXWall->scrollFracY(y & 255);
  }
}

// Groups lie one behind another in values_ in the order of their numbers, so a new one starts at
// the first free place. Returns its number, or -1 when there is no room for another group or
// value.
int SectorGroupList::AddGroup(int16_t value) {
  int used = Used();
  if (groupCount_ >= kMaxGroups || used >= kMaxValues) return -1;
  values_[used] = value;
  start_[groupCount_] = int16_t(used);
  length_[groupCount_] = 1;
  return groupCount_++;
}

bool SectorGroupList::Append(int nGroup, int16_t value) {
  int used = Used();
  if (nGroup < 0 || nGroup >= groupCount_ || used >= kMaxValues) return false;
  int at = start_[nGroup] + length_[nGroup];
  // Opens a gap behind the group's last value, moving from the top down so that nothing is
  // overwritten. With groups {5, 6} and {9}, appending 7 to group 0 moves 9 from place 2 to 3 and
  // puts 7 at 2.
  for (int i = used; i > at; i--) values_[i] = values_[i - 1];
  values_[at] = value;
  length_[nGroup]++;
  // The later groups have moved up by one place, so their starts must follow; in that example
  // group 1 now starts at 3.
  for (int g = nGroup + 1; g < groupCount_; g++) start_[g]++;
  return true;
}
