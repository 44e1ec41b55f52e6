/*
 * Finds the sector that holds a point and the ceiling and floor that bound it there.
 * floorceilrange spreads from the start sector through passable walls near the point, narrowing
 * the two heights, then lets the sprites of the gathered sectors narrow them further. The sprite
 * pass walks the shared searchsectors list, so the wall pass has to finish first. z grows
 * downwards: the larger ceiling and the smaller floor win. enginerandom stands apart and only
 * advances engineseed.
 */
#include "src/engine/fixmath.h"
#include "src/engine/geometry.h"
#include "src/engine/tables.h"

void findsector(int32_t x, int32_t y, int16_t* nSector) {
  int32_t s = *nSector;
  if (pointinsector(x, y, s) == 1) return;
  if (s >= 0 && s < numsectors) {
    const SectorRec& sec = sector[s];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      int k = wall[w].othersector;
      if (k >= 0 && pointinsector(x, y, k) == 1) {
        *nSector = int16_t(k);
        return;
      }
    }
  }
  // Also reached when the given sector was out of range and so had no neighbours to try.
  for (int i = numsectors - 1; i >= 0; i--) {
    if (pointinsector(x, y, i) == 1) {
      *nSector = int16_t(i);
      return;
    }
  }
  *nSector = -1;
}

namespace {

struct Box {
  int32_t xmin, ymin, xmax, ymax;
};

// Both end points beyond one edge of the box.
inline bool OutsideBox(const Box& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return (x1 < b.xmin && x2 < b.xmin) || (x1 > b.xmax && x2 > b.xmax) || (y1 < b.ymin && y2 < b.ymin) ||
         (y1 > b.ymax && y2 > b.ymax);
}

}  // namespace

void floorceilrange(int32_t x, int32_t y, int32_t z, int32_t nSector, int32_t* ceilz, int32_t* ceilhit,
                    int32_t* floorz, int32_t* floorhit, int32_t radius, uint32_t cliptype) {
  if (nSector < 0 || nSector >= numsectors) {
    *ceilz = INT32_MIN;
    *ceilhit = -1;
    *floorz = INT32_MAX;
    *floorhit = -1;
    return;
  }
  // The outer box decides which sectors are gathered, the smaller inner one which of them may
  // change the heights.
  int32_t i = WrapAdd(radius, kClipMaxDist + 1);
  Box outer{WrapSub(x, i), WrapSub(y, i), WrapAdd(x, i), WrapAdd(y, i)};
  int32_t r1 = WrapAdd(radius, 1);
  Box inner{WrapSub(x, r1), WrapSub(y, r1), WrapAdd(x, r1), WrapAdd(y, r1)};
  ceilfloorzatpoint(nSector, x, y, ceilz, floorz);
  *ceilhit = *floorhit = kHitSector + nSector;
  uint32_t wallMask = cliptype & 0xFFFF, spriteMask = cliptype >> 16;

  searchsectorsstart(int16_t(nSector));
  for (int n = 0; n < searchsectorcount; n++) {
    const SectorRec& sec = sector[searchsectors[n]];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      const WallRec& wl = wall[w];
      int k = wl.othersector;
      if (k < 0) continue;
      const WallRec& nx = wall[wl.nextpoint];
      int32_t x1 = wl.x, y1 = wl.y, x2 = nx.x, y2 = nx.y;
      if (OutsideBox(outer, x1, y1, x2, y2)) continue;
      int32_t dx = WrapSub(x2, x1), dy = WrapSub(y2, y1);
      // Skips walls the point is behind. For a wall from (0, 0) to (100, 0), y = 50 gives 5000 >=
      // 0 and stays, y = -50 is skipped.
      if (Mul64(dx, WrapSub(y, y1)) < Mul64(WrapSub(x, x1), dy)) continue;
      // a - b is the side test for the box corner furthest across the wall; when it is not
      // negative the whole box is still on the near side.
      int64_t a = dx > 0 ? Mul64(dx, WrapSub(outer.ymin, y1)) : Mul64(dx, WrapSub(outer.ymax, y1));
      int64_t b = dy > 0 ? Mul64(dy, WrapSub(outer.xmax, x1)) : Mul64(dy, WrapSub(outer.xmin, x1));
      if (a >= b) continue;
      if (wl.flags & wallMask) continue;
      const SectorRec& ks = sector[k];
      // A sector is not entered when z is above its ceiling or less than 769 units below it,
      // unless bit 0 of the flags lifts the test; the floor is treated alike.
      if (!(ks.ceilflags & 1) && int64_t(z) <= int64_t(ks.ceilheight) + 768) continue;
      if (!(ks.floorflags & 1) && int64_t(z) >= int64_t(ks.floorheight) - 768) continue;
      // The loop reads searchsectorcount afresh each time, so a sector added here has its own
      // walls scanned later.
      searchsectorsadd(int16_t(k));

      if (OutsideBox(inner, x1, y1, x2, y2)) continue;
      // Moves the tested corner 1024 units inwards on each axis without new products; this step
      // must match the kClipMaxDist between the two boxes.
      int64_t ai = dx > 0 ? a + (int64_t(dx) << 10) : a - (int64_t(dx) << 10);
      int64_t bi = dy > 0 ? b - (int64_t(dy) << 10) : b + (int64_t(dy) << 10);
      if (ai >= bi) continue;
      int32_t kc, kf;
      ceilfloorzatpoint(k, x, y, &kc, &kf);
      if (kc > *ceilz) {
        *ceilz = kc;
        *ceilhit = kHitSector + k;
      }
      if (kf < *floorz) {
        *floorz = kf;
        *floorhit = kHitSector + k;
      }
    }
  }

  for (int n = 0; n < searchsectorcount; n++) {
    for (int j = sectorfirstsprite[searchsectors[n]]; j >= 0; j = sectornextsprite[j]) {
      const SpriteRec& spr = sprite[j];
      if (!(spr.flags & spriteMask)) continue;
      int32_t zb, zt;
      switch ((spr.flags >> 4) & 3) {
        case 0: {
          // A square reach, not a circle: clipradius 32 and radius 128 give 257 units on each
          // axis.
          int64_t reach = int64_t(spr.clipradius) * 4 + radius + 1;
          if (Abs64(int64_t(spr.x) - x) > reach || Abs64(int64_t(spr.y) - y) > reach) continue;
          SpriteSpan sp = spritespan(spr);
          zb = sp.bottom;
          zt = WrapSub(zb, sp.height);
          break;
        }
        case 1: {
          int32_t x1, y1, x2, y2;
          wallspritesegment(spr, &x1, &y1, &x2, &y2);
          if (clipboxline(x, y, x1, y1, x2, y2, WrapAdd(radius, 1)) == 0) continue;
          SpriteSpan sp = spritespan(spr);
          zb = sp.bottom;
          zt = WrapSub(zb, sp.height);
          break;
        }
        case 2: {
          zb = zt = spr.z;
          // With bit 0x40 the sprite counts from one side only: from above (z <= spr.z) when bit 8
          // is clear, from below when it is set.
          if ((spr.flags & 0x40) && (z > spr.z) == !(spr.flags & 8)) continue;
          int32_t cx[4], cy[4];
          // The corners are taken relative to (x, y), so the test below asks whether the origin
          // lies in the quad.
          floorspritecorners(spr, WrapSub(spr.x, x), WrapSub(spr.y, y), cx, cy);
          int32_t a = spr.angle;
          int32_t widen = WrapAdd(radius, 4);
          int32_t px = MulShr(widen, sinetable[(a + 256) & 2047], 14);
          int32_t py = MulShr(widen, sinetable[(a - 256) & 2047], 14);
          // Pushes the corners outwards by one vector, turned a quarter turn from each corner to
          // the next.
          cx[0] = WrapAdd(cx[0], px), cy[0] = WrapAdd(cy[0], py);
          cx[1] = WrapSub(cx[1], py), cy[1] = WrapAdd(cy[1], px);
          cx[2] = WrapSub(cx[2], px), cy[2] = WrapSub(cy[2], py);
          cx[3] = WrapAdd(cx[3], py), cy[3] = WrapSub(cy[3], px);
          if (!origininquad(cx, cy)) continue;
          break;
        }
        default:
          continue;
      }
      // A sprite from 2000 down to 6000 is a floor for z = 1000 and a ceiling for z = 7000, and
      // changes nothing for z = 3000.
      if (z > zb && zb > *ceilz) {
        *ceilz = zb;
        *ceilhit = kHitSprite + j;
      }
      if (z < zt && zt < *floorz) {
        *floorz = zt;
        *floorhit = kHitSprite + j;
      }
    }
  }
}

// Returns the upper half of the state, as the low bits of such a generator repeat quickly. From
// seed 0 the first two calls give 0 and 420.
int32_t enginerandom() {
  engineseed = engineseed * 27584621u + 1u;
  return int32_t(engineseed >> 16);
}
