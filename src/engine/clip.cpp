/*
 * Moves a point with a radius through the sectors, stopping it at walls and sprites or sliding it
 * along them. moveclipped has CollectSector turn what blocks into lines set off by the radius, so
 * that the mover can be traced as a bare point; traceclip finds the nearest line, nudgeoffline
 * lifts the new goal off it, and ChooseSector names the sector where the move ends. pushoutofwalls
 * instead frees a point already too close to a wall. The line table, slidehits and the sector
 * search list are globals that the next call reuses, and z grows downward.
 */
#include "src/engine/fixmath.h"
#include "src/engine/geometry.h"
#include "src/engine/tables.h"

ClipLine cliplines[kMaxClipLines];
int32_t clipobjects[kMaxClipLines];
int32_t cliplinecount;
uint32_t cliplinesdropped;
int32_t slidehits[4];

namespace {

void AddClipLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t object) {
  if (cliplinecount >= kMaxClipLines) {
    cliplinesdropped++;
    return;
  }
  cliplines[cliplinecount] = {x1, y1, x2, y2};
  clipobjects[cliplinecount] = object;
  cliplinecount++;
}

struct Box {
  int32_t xmin, ymin, xmax, ymax;
};

// Whether a step up or a low ceiling behind a two-sided wall stops a mover
// at height z, judged at the point (ix, iy).
bool HeightBlocks(int s, int k, int32_t ix, int32_t iy, int32_t z, int32_t ceildist, int32_t floordist) {
  int32_t c0, f0, c1, f1;
  ceilfloorzatpoint(s, ix, iy, &c0, &f0);
  ceilfloorzatpoint(k, ix, iy, &c1, &f1);
  const SectorRec& ks = sector[k];
  // The rise must exceed 256, and the mover must be too low to clear it. With f0 8192, f1 4096 and
  // floordist 1024, z 3073 is stopped and z 3072 passes. The ceiling test below mirrors this.
  if (int64_t(f1) < int64_t(f0) - 256 && !(ks.floorflags & 1) && int64_t(f1) - (int64_t(floordist) - 1) <= z)
    return true;
  if (int64_t(c1) > int64_t(c0) + 256 && !(ks.ceilflags & 1) && int64_t(c1) + (int64_t(ceildist) - 1) >= z)
    return true;
  return false;
}

// Lines of the solid walls and blocking sprites of one listed sector.
void CollectSector(int s, int32_t x, int32_t y, int32_t z, int32_t gx, int32_t gy, const Box& box, int32_t cx,
                   int32_t cy, int32_t rad, int32_t radius, int32_t ceildist, int32_t floordist, uint32_t cliptype) {
  uint32_t wallMask = cliptype & 0xFFFF, spriteMask = cliptype >> 16;
  const SectorRec& sec = sector[s];
  for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
    const WallRec& wl = wall[w];
    const WallRec& nx = wall[wl.nextpoint];
    int32_t x1 = wl.x, y1 = wl.y, x2 = nx.x, y2 = nx.y;
    if ((x1 < box.xmin && x2 < box.xmin) || (x1 > box.xmax && x2 > box.xmax) || (y1 < box.ymin && y2 < box.ymin) ||
        (y1 > box.ymax && y2 > box.ymax))
      continue;
    int32_t dx = WrapSub(x2, x1), dy = WrapSub(y2, y1);
    // A wall seen from behind is skipped: one from (0,0) to (100,0) counts only for a mover whose
    // y is not negative.
    if (Mul64(dx, WrapSub(y, y1)) < Mul64(WrapSub(x, x1), dy)) continue;
    // a and b are the extremes of the wall's side test over the box; a >= b means the whole box
    // lies in front of the wall's line, so the move cannot reach it.
    int64_t a = dx > 0 ? Mul64(dx, WrapSub(box.ymin, y1)) : Mul64(dx, WrapSub(box.ymax, y1));
    int64_t b = dy > 0 ? Mul64(dy, WrapSub(box.xmax, x1)) : Mul64(dy, WrapSub(box.xmin, x1));
    if (a >= b) continue;

    int k = wl.othersector;
    bool solid = k < 0 || (wl.flags & wallMask);
    if (!solid) {
      int32_t ix = x, iy = y, iz;
      raysegment(x, y, 0, gx, gy, 0, x1, y1, x2, y2, &ix, &iy, &iz);
      solid = HeightBlocks(s, k, ix, iy, z, ceildist, floordist);
    }
    if (!solid) {
      // The loop in moveclipped reads searchsectorcount anew on each turn, so a sector added here
      // has its own walls and sprites collected later in the same move.
      searchsectorsadd(int16_t(k));
      continue;
    }
    int32_t object = kHitWall + w;
    int32_t r = radius;
    // Each wall end gets two sides of a square of half-width r, those met first in the direction
    // of travel. Then the wall itself is shifted to its front by r in x and y, joining corners of
    // the squares: with r 10, a wall from (0,0) to (100,0) becomes (10,10) to (110,10).
    int32_t d = gx < 0 ? WrapNeg(r) : r;
    AddClipLine(WrapSub(x1, d), WrapSub(y1, d), WrapSub(x1, d), WrapAdd(y1, d), object);
    AddClipLine(WrapSub(x2, d), WrapSub(y2, d), WrapSub(x2, d), WrapAdd(y2, d), object);
    d = gy < 0 ? WrapNeg(r) : r;
    AddClipLine(WrapAdd(x1, d), WrapSub(y1, d), WrapSub(x1, d), WrapSub(y1, d), object);
    AddClipLine(WrapAdd(x2, d), WrapSub(y2, d), WrapSub(x2, d), WrapSub(y2, d), object);
    int32_t px = dy > 0 ? WrapNeg(r) : r;
    int32_t py = dx < 0 ? WrapNeg(r) : r;
    AddClipLine(WrapAdd(x1, px), WrapAdd(y1, py), WrapAdd(x2, px), WrapAdd(y2, py), object);
  }

  for (int j = sectorfirstsprite[s]; j >= 0; j = sectornextsprite[j]) {
    const SpriteRec& spr = sprite[j];
    if (!(spr.flags & spriteMask)) continue;
    int32_t object = kHitSprite + j;
    int32_t sx = spr.x, sy = spr.y;
    switch ((spr.flags >> 4) & 3) {
      case 0: {
        if (sx < box.xmin || sx > box.xmax || sy < box.ymin || sy > box.ymax) break;
        SpriteSpan sp = spritespan(spr);
        // The blocked span runs from the sprite's top less floordist to its bottom plus ceildist:
        // with bottom 0, height 8000, floordist 2000 and ceildist 1000, a z between -10000 and
        // 1000 is stopped.
        if (!(int64_t(z) < int64_t(sp.bottom) + ceildist &&
              int64_t(z) > int64_t(sp.bottom) - sp.height - floordist))
          break;
        int32_t d = WrapAdd(spr.clipradius * 4, radius);
        int32_t e = gx < 0 ? WrapNeg(d) : d;
        AddClipLine(WrapSub(sx, e), WrapSub(sy, e), WrapSub(sx, e), WrapAdd(sy, e), object);
        e = gy < 0 ? WrapNeg(d) : d;
        AddClipLine(WrapAdd(sx, e), WrapSub(sy, e), WrapSub(sx, e), WrapSub(sy, e), object);
        break;
      }
      case 1: {
        SpriteSpan sp = spritespan(spr);
        if (!(int64_t(z) < int64_t(sp.bottom) + ceildist &&
              int64_t(z) > int64_t(sp.bottom) - sp.height - floordist))
          break;
        int32_t x1, y1, x2, y2;
        wallspritesegment(spr, &x1, &y1, &x2, &y2);
        if (clipboxline(cx, cy, x1, y1, x2, y2, rad) == 0) break;
        int32_t a = spr.angle;
        // A full turn is 2048 table steps, so (px, py) is radius long and an eighth of a turn from
        // the sprite's angle; (py, -px) is the same offset turned by a quarter, for the other
        // corner.
        int32_t px = MulShr(radius, sinetable[(a + 768) & 2047], 14);
        int32_t py = MulShr(radius, sinetable[(a + 256) & 2047], 14);
        if (Mul64(WrapSub(x1, x), WrapSub(y2, y)) >= Mul64(WrapSub(x2, x), WrapSub(y1, y))) {
          AddClipLine(WrapAdd(x1, px), WrapAdd(y1, py), WrapAdd(x2, py), WrapSub(y2, px), object);
        } else {
          // A one-sided wall sprite seen from behind does not block.
          if (spr.flags & 0x40) break;
          AddClipLine(WrapSub(x2, px), WrapSub(y2, py), WrapSub(x1, py), WrapAdd(y1, px), object);
        }
        // A mover standing beyond one end of the segment needs a line across that end as well, or
        // it could enter the thickness the radius adds.
        if (Mul64(WrapSub(x, x1), WrapSub(x2, x1)) + Mul64(WrapSub(y, y1), WrapSub(y2, y1)) < 0)
          AddClipLine(WrapSub(x1, py), WrapAdd(y1, px), WrapAdd(x1, px), WrapAdd(y1, py), object);
        else if (Mul64(WrapSub(x, x2), WrapSub(x1, x2)) + Mul64(WrapSub(y, y2), WrapSub(y1, y2)) < 0)
          AddClipLine(WrapAdd(x2, py), WrapSub(y2, px), WrapSub(x2, px), WrapSub(y2, py), object);
        break;
      }
      case 2: {
        if (!(int64_t(z) < int64_t(spr.z) + ceildist && int64_t(z) > int64_t(spr.z) - floordist)) break;
        // With flag 0x40, a sprite without flag 8 stops only movers at or above its z, and one
        // with flag 8 only movers below it.
        if ((spr.flags & 0x40) && (z > spr.z) == !(spr.flags & 8)) break;
        int32_t qx[4], qy[4];
        floorspritecorners(spr, sx, sy, qx, qy);
        int32_t a = spr.angle;
        int32_t px = MulShr(radius, sinetable[(a + 256) & 2047], 14);
        int32_t py = MulShr(radius, sinetable[(a - 256) & 2047], 14);
        auto frontOf = [&](int i, int j2) {
          return Mul64(WrapSub(qx[i], x), WrapSub(qy[j2], y)) < Mul64(WrapSub(qx[j2], x), WrapSub(qy[i], y));
        };
        if (frontOf(0, 1)) {
          if (clipboxline(cx, cy, qx[1], qy[1], qx[0], qy[0], rad) != 0)
            AddClipLine(WrapSub(qx[1], py), WrapAdd(qy[1], px), WrapAdd(qx[0], px), WrapAdd(qy[0], py), object);
        } else if (frontOf(2, 3)) {
          if (clipboxline(cx, cy, qx[3], qy[3], qx[2], qy[2], rad) != 0)
            AddClipLine(WrapAdd(qx[3], py), WrapSub(qy[3], px), WrapSub(qx[2], px), WrapSub(qy[2], py), object);
        }
        if (frontOf(1, 2)) {
          if (clipboxline(cx, cy, qx[2], qy[2], qx[1], qy[1], rad) != 0)
            AddClipLine(WrapSub(qx[2], px), WrapSub(qy[2], py), WrapSub(qx[1], py), WrapAdd(qy[1], px), object);
        } else if (frontOf(3, 0)) {
          if (clipboxline(cx, cy, qx[0], qy[0], qx[3], qy[3], rad) != 0)
            AddClipLine(WrapAdd(qx[0], px), WrapAdd(qy[0], py), WrapAdd(qx[3], py), WrapSub(qy[3], px), object);
        }
        break;
      }
      default:
        break;
    }
  }
}

// The final sector of a move: the first listed sector holding the point,
// else the best of all sectors holding it by height.
void ChooseSector(int32_t x, int32_t y, int32_t z, int16_t* nSector) {
  for (int n = 0; n < searchsectorcount; n++) {
    if (pointinsector(x, y, searchsectors[n]) == 1) {
      *nSector = searchsectors[n];
      return;
    }
  }
  *nSector = -1;
  // best is the height by which z misses a sector. At z -5000, a ceiling at -4000 misses by 1000
  // and a floor at -5300 by 300, so the second is taken; a sector whose heights hold z ends the
  // search.
  int64_t best = INT32_MAX;
  for (int i = numsectors - 1; i >= 0; i--) {
    if (pointinsector(x, y, i) != 1) continue;
    int32_t c, f;
    ceilfloorzatpoint(i, x, y, &c, &f);
    int64_t d = int64_t(c) - z;
    if (d > 0) {
      if (d < best) {
        *nSector = int16_t(i);
        best = d;
      }
      continue;
    }
    d = int64_t(z) - f;
    if (d <= 0) {
      *nSector = int16_t(i);
      return;
    }
    if (d < best) {
      *nSector = int16_t(i);
      best = d;
    }
  }
}

}  // namespace

int32_t traceclip(int32_t x, int32_t y, int32_t* ex, int32_t* ey) {
  int32_t hit = -1;
  for (int z = cliplinecount - 1; z >= 0; z--) {
    const ClipLine& l = cliplines[z];
    int32_t dx = WrapSub(l.x2, l.x1), dy = WrapSub(l.y2, l.y1);
    int64_t top = Mul64(dx, WrapSub(y, l.y1)) - Mul64(WrapSub(x, l.x1), dy);
    if (top <= 0) continue;
    if (Mul64(dx, WrapSub(*ey, l.y1)) > Mul64(WrapSub(*ex, l.x1), dy)) continue;
    int32_t mx = WrapSub(*ex, x), my = WrapSub(*ey, y);
    if (Mul64(mx, WrapSub(l.y1, y)) > Mul64(WrapSub(l.x1, x), my)) continue;
    if (Mul64(mx, WrapSub(l.y2, y)) <= Mul64(WrapSub(l.x2, x), my)) continue;
    int64_t bot = Mul64(mx, dy) - Mul64(dx, my);
    if (bot == 0) continue;
    int32_t nx = 0, ny = 0;
    bool found = false;
    // top / bot is the share of the move up to the line. Rounding may land on the line or behind
    // it, so top is lowered until the point is strictly in front. From (0,0) to (100,0) against a
    // line from (50,-20) to (50,20), 2000 / 4000 gives x 50, which fails, and 1999 gives 49.
    for (int tries = 0; tries < 256; tries++, top--) {
      nx = WrapAdd(x, Narrow32(DivTrunc128(Int128(mx) * top, bot)));
      ny = WrapAdd(y, Narrow32(DivTrunc128(Int128(my) * top, bot)));
      if (Mul64(WrapSub(ny, l.y1), dx) > Mul64(WrapSub(nx, l.x1), dy)) {
        found = true;
        break;
      }
    }
    if (!found) {
      *ex = x;
      *ey = y;
      return z;
    }
    int64_t dn = Abs64(int64_t(x) - nx) + Abs64(int64_t(y) - ny);
    int64_t de = Abs64(int64_t(x) - *ex) + Abs64(int64_t(y) - *ey);
    if (dn < de) {
      *ex = nx;
      *ey = ny;
      hit = z;
    }
  }
  return hit;
}

void nudgeoffline(int32_t* px, int32_t* py, int32_t nLine) {
  const ClipLine& l = cliplines[nLine];
  int32_t dx = WrapSub(l.x2, l.x1), dy = WrapSub(l.y2, l.y1);
  // A line of no length has no front side to reach.
  if (dx == 0 && dy == 0) return;
  int32_t sx = dy < 0 ? 1 : (dy > 0 ? -1 : 0);
  int32_t sy = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
  int toggle = UAbs32(dx) <= UAbs32(dy) ? 1 : 0;
  // Steps one unit in x and y by turns until the point is strictly in front of the line; on an
  // upright or level line one of the two steps is zero.
  while (Mul64(dx, WrapSub(*py, l.y1)) <= Mul64(WrapSub(*px, l.x1), dy)) {
    if (toggle == 0)
      *px = WrapAdd(*px, sx);
    else
      *py = WrapAdd(*py, sy);
    toggle ^= 1;
  }
}

int32_t moveclipped(int32_t* px, int32_t* py, const int32_t* pz, int16_t* nSector, int32_t xvel, int32_t yvel,
                    int32_t radius, int32_t ceildist, int32_t floordist, uint32_t cliptype) {
  if ((xvel == 0 && yvel == 0) || *nSector < 0) return 0;
  int32_t x = *px, y = *py, z = *pz;
  int32_t result = 0;
  int32_t ox = xvel, oy = yvel;
  int32_t goalx = WrapAdd(x, xvel >> 14), goaly = WrapAdd(y, yvel >> 14);
  int32_t gx = WrapSub(goalx, x), gy = WrapSub(goaly, y);
  cliplinecount = 0;

  int32_t cx = Narrow32((int64_t(x) + goalx) >> 1), cy = Narrow32((int64_t(y) + goaly) >> 1);
  int64_t gg = Mul64(gx, gx) + Mul64(gy, gy);
  int32_t rad = WrapAdd(WrapAdd(isqrt(gg > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(gg)), kClipMaxDist + 8),
                        radius);
  Box box{WrapSub(cx, rad), WrapSub(cy, rad), WrapAdd(cx, rad), WrapAdd(cy, rad)};

  searchsectorsstart(*nSector);
  for (int n = 0; n < searchsectorcount; n++)
    CollectSector(searchsectors[n], x, y, z, gx, gy, box, cx, cy, rad, radius, ceildist, floordist, cliptype);

  // More than three passes would index past slidehits.
  int32_t passes = slidepasses < 1 ? 1 : (slidepasses > 3 ? 3 : slidepasses);
  int32_t cnt = passes;
  int32_t hit;
  do {
    int32_t ix = goalx, iy = goaly;
    hit = traceclip(x, y, &ix, &iy);
    if (hit >= 0) {
      const ClipLine& l = cliplines[hit];
      int32_t lx = WrapSub(l.x2, l.x1), ly = WrapSub(l.y2, l.y1);
      int64_t q = Mul64(lx, lx) + Mul64(ly, ly);
      if (q > 0) {
        int64_t t = Mul64(WrapSub(goalx, ix), lx) + Mul64(WrapSub(goaly, iy), ly);
        // f is the rest of the move projected on the line, as a share of its length with 20
        // fraction bits. The guard keeps the share under 2048 so that f fits 32 bits. A rest of
        // (30,-40) along a line of (100,0) gives f 314572 and a slide of (29,0).
        int32_t f = (Abs64(t) >> 11) < q ? DivTrunc32(Shl64(t, 20), q) : 0;
        goalx = WrapAdd(ix, MulShr(lx, f, 20));
        goaly = WrapAdd(iy, MulShr(ly, f, 20));
      }
      // Compares which way the starting velocity runs along this line and along those hit in
      // earlier passes; opposite signs mean the lines would slide the mover against each other.
      int64_t s = (Mul64(lx, ox) + Mul64(ly, oy)) >> 6;
      for (int i = cnt + 1; i <= passes; i++) {
        const ClipLine& m = cliplines[slidehits[i]];
        int32_t mx = WrapSub(m.x2, m.x1), my = WrapSub(m.y2, m.y1);
        if (SignsDiffer((Mul64(mx, ox) + Mul64(my, oy)) >> 6, s)) {
          // Wedged in a corner: stay where the earlier pass ended.
          *px = x;
          *py = y;
          findsector(x, y, nSector);
          return result;
        }
      }
      // A goal on or behind the line would hit it again in the next pass.
      nudgeoffline(&goalx, &goaly, hit);
      xvel = WrapShl(WrapSub(goalx, ix), 14);
      yvel = WrapShl(WrapSub(goaly, iy), 14);
      if (cnt == passes) result = clipobjects[hit];
      slidehits[cnt] = hit;
    }
    cnt--;
    x = ix;
    y = iy;
  } while ((xvel != 0 || yvel != 0) && hit >= 0 && cnt > 0);

  *px = x;
  *py = y;
  ChooseSector(x, y, z, nSector);
  return result;
}

int32_t pushoutofwalls(int32_t* px, int32_t* py, const int32_t* pz, int16_t* nSector, int32_t radius, int32_t ceildist,
                       int32_t floordist, uint32_t cliptype) {
  if (*nSector < 0) return -1;
  int32_t x = *px, y = *py, z = *pz;
  uint32_t wallMask = cliptype & 0xFFFF;
  int32_t d = WrapSub(radius, 4);
  // After 32 pushes the call gives up with -1, so a gap too narrow for the mover cannot hold it
  // forever; px and py keep the last pushed position. dir reverses the wall order after each pass.
  int pushes = 32, dir = 1;
  int moved;
  do {
    // A push that left every sector gives the point up.
    if (*nSector < 0) return -1;
    moved = 0;
    searchsectorsstart(*nSector);
    for (int n = 0; n < searchsectorcount; n++) {
      int s = searchsectors[n];
      const SectorRec& sec = sector[s];
      int first = sec.firstwall, last = sec.firstwall + sec.wallcount - 1;
      for (int c = 0; c < sec.wallcount; c++) {
        int w = dir > 0 ? first + c : last - c;
        if (clipboxwall(x, y, w, d) != 1) continue;
        const WallRec& wl = wall[w];
        const WallRec& nx = wall[wl.nextpoint];
        int32_t dx = WrapSub(nx.x, wl.x), dy = WrapSub(nx.y, wl.y);
        int k = wl.othersector;
        bool solid = k < 0 || (wl.flags & wallMask);
        if (!solid) {
          int64_t t = Mul64(dx, WrapSub(x, wl.x)) + Mul64(dy, WrapSub(y, wl.y));
          int64_t len2 = Mul64(dx, dx) + Mul64(dy, dy);
          // kk is the place on the wall nearest the mover, from 0 to 1 << 30. For a wall from
          // (0,0) to (200,0) and x 50 it is 1 << 28, so the heights are judged at x 50.
          int64_t kk = t <= 0 ? 0 : (t >= len2 ? (int64_t(1) << 30) : DivTrunc64(Shl64(t, 30), len2));
          int32_t nxp = WrapAdd(wl.x, Narrow32((int64_t(dx) * kk) >> 30));
          int32_t nyp = WrapAdd(wl.y, Narrow32((int64_t(dy) * kk) >> 30));
          solid = HeightBlocks(s, k, nxp, nyp, z, ceildist, floordist);
        }
        if (!solid) {
          searchsectorsadd(int16_t(k));
          continue;
        }
        int32_t a = vectorangle(dx, dy);
        // A quarter turn from the wall's direction points to its front. The table's peak of 16384
        // becomes a step of 8 units, so one push moves at most 16 steps, about 128 units.
        int32_t stepx = sinetable[(a + 1024) & 2047] >> 11;
        int32_t stepy = sinetable[(a + 512) & 2047] >> 11;
        for (int i = 0; i < 16; i++) {
          x = WrapAdd(x, stepx);
          y = WrapAdd(y, stepy);
          if (clipboxwall(x, y, w, d) == 0) break;
        }
        moved = -1;
        pushes--;
        *px = x;
        *py = y;
        if (pushes == 0) return -1;
        findsector(x, y, nSector);
      }
    }
    dir = -dir;
  } while (moved != 0);
  *px = x;
  *py = y;
  return 0;
}
