// Sector scan: visible wall pieces, bunches and view sprites.
#include <algorithm>

#include "src/engine/render_internal.h"

// Turns sectors into projected wall pieces and copies their sprites for the masked layer.
// scansectorwalls walks a start sector and the neighbours whose openings lie close to the eye,
// rotates and clips each wall, and links adjoining pieces into bunches ordered left to right. The
// piece arrays share one index, the slot, and the counters grow across calls. The ordering tests
// at the end compare pieces, bunches and sprites by which side of a wall's line they lie on.
int16_t scanwall[kMaxWallPieces], piecesector[kMaxWallPieces], scannext[kMaxWallPieces];
int32_t scancol1[kMaxWallPieces], scancol2[kMaxWallPieces];
// Depths at the ends after clipping to the view. The scanrot arrays keep the whole, unclipped
// ends, which texture mapping needs.
int32_t scandepth1[kMaxWallPieces], scandepth2[kMaxWallPieces];
int32_t scanrotx1[kMaxWallPieces], scanrotdepth1[kMaxWallPieces];
int32_t scanrotx2[kMaxWallPieces], scanrotdepth2[kMaxWallPieces];
int32_t scancount;
// Leftmost and rightmost piece of each bunch; scannext leads from one to the other and ends with
// -1.
int16_t bunchhead[kMaxBunches], bunchtail[kMaxBunches];
int32_t bunchcount;

namespace {
inline bool Drawn(int32_t s) { return (drawnsectors[s >> 3] >> (s & 7)) & 1; }

void Rotate(int32_t px, int32_t py, int32_t* rx, int32_t* d) {
  int32_t dx = WrapSub(px, viewposx), dy = WrapSub(py, viewposy);
  *rx = Narrow32((Mul64(dy, gView.cosang) - Mul64(dx, gView.sinang)) >> 6);
  *d = Narrow32((Mul64(dx, gView.cosx) + Mul64(dy, gView.sinx)) >> 6);
}

// Column range and depths of a rotated segment; false when not visible.
bool ClipToWindow(int32_t rx1, int32_t d1, int32_t rx2, int32_t d2, int32_t* c1, int32_t* c2, int32_t* e1,
                  int32_t* e2) {
  if (d1 < 256 && d2 < 256) return false;
  // Rejects a segment seen from behind or edge-on. What passes runs from left to right.
  if (Mul64(rx1, d2) - Mul64(rx2, d1) >= 0) return false;
  int32_t hw = halfviewwidth;
  if (int64_t(rx1) >= -int64_t(d1)) {
    if (rx1 > d1 || d1 == 0) return false;
    // The view spans sideways offsets from -d to d. With hw 160, a corner at offset 500 and depth
    // 1000 starts a piece at column 241 but ends its neighbour at 240, so walls sharing a corner
    // neither overlap nor leave a gap.
    int64_t c = hw + DivTrunc64(Mul64(rx1, hw), d1) + (rx1 >= 0 ? 1 : 0);
    *c1 = int32_t(std::min<int64_t>(c, viewwidth - 1));
    *e1 = d1;
  } else {
    if (-int64_t(rx2) > d2) return false;
    *c1 = 0;
    // Finds the depth where the segment crosses the left edge, offset = -depth. From (-3000, 1000)
    // to (1000, 3000) t is -6000 and the depth 1666.
    int64_t t = int64_t(d1) - d2 + rx1 - rx2;
    if (t == 0) return false;
    // Products of two 33-bit differences can pass 63 bits.
    *e1 = Narrow32(d1 + DivTrunc128(Int128(int64_t(d2) - d1) * (int64_t(rx1) + d1), t));
  }
  if (*e1 < 256) return false;
  if (rx2 <= d2) {
    if (-int64_t(d2) > rx2 || d2 == 0) return false;
    int64_t c = hw + DivTrunc64(Mul64(rx2, hw), d2) - 1 + (rx2 >= 0 ? 1 : 0);
    *c2 = int32_t(std::min<int64_t>(c, viewwidth - 1));
    *e2 = d2;
  } else {
    if (rx1 > d1) return false;
    *c2 = viewwidth - 1;
    int64_t t = int64_t(rx2) - rx1 + d1 - d2;
    if (t == 0) return false;
    *e2 = Narrow32(d1 + DivTrunc128(Int128(int64_t(d2) - d1) * (int64_t(d1) - rx1), t));
  }
  // A piece too narrow to own a column ends with c1 above c2 and is dropped.
  if (*e2 < 256 || *c1 > *c2) return false;
  return true;
}

void StorePiece(int32_t slot, int32_t nWall, int32_t nSector, int32_t rx1, int32_t d1, int32_t rx2, int32_t d2,
                int32_t c1, int32_t c2, int32_t e1, int32_t e2) {
  scanwall[slot] = int16_t(nWall);
  piecesector[slot] = int16_t(nSector);
  scancol1[slot] = c1;
  scancol2[slot] = c2;
  scandepth1[slot] = e1;
  scandepth2[slot] = e2;
  scanrotx1[slot] = rx1;
  scanrotdepth1[slot] = d1;
  scanrotx2[slot] = rx2;
  scanrotdepth2[slot] = d2;
  // A provisional link to the following slot; scansectorwalls closes or cuts it once the sector's
  // pieces are known.
  scannext[slot] = int16_t(slot + 1);
}

void GatherSprites(int32_t nSector) {
  int guard = 0;
  // The guard ends the walk even if the sprite links form a ring.
  for (int32_t i = sectorfirstsprite[nSector]; i >= 0 && i < kMaxSprites && guard < kMaxSprites;
       i = sectornextsprite[i], guard++) {
    const SpriteRec& s = sprite[i];
    if ((s.flags & 0x8000) && !showinvisible) continue;
    if (s.scalex == 0 || s.scaley == 0) continue;
    if (spritesortcnt >= kMaxViewSprites) break;
    // Sprites that face the viewer are dropped when behind the eye. Wall and floor sprites have
    // extent of their own and may still reach into view.
    if ((s.flags & 0x30) == 0) {
      int32_t dx = WrapSub(s.x, viewposx), dy = WrapSub(s.y, viewposy);
      if (WrapAdd(WrapMul(dx, gView.cosang), WrapMul(dy, gView.sinang)) <= 0) continue;
    }
    viewsprite[spritesortcnt] = s;
    // On the copy, owner holds the index of the world sprite, which the masked layer uses for
    // animation, probing and seen marks.
    viewsprite[spritesortcnt].owner = int16_t(i);
    spritesortcnt++;
  }
}
}  // namespace

// Uses the same sign test as ClipToWindow, so a caller can choose the end order that
// projectsegment will accept.
bool segmentfaceseye(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t rx1, d1, rx2, d2;
  Rotate(x1, y1, &rx1, &d1);
  Rotate(x2, y2, &rx2, &d2);
  return Mul64(rx1, d2) - Mul64(rx2, d1) < 0;
}

bool projectsegment(int32_t slot, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t nWall, int32_t nSector) {
  int32_t rx1, d1, rx2, d2, c1, c2, e1, e2;
  Rotate(x1, y1, &rx1, &d1);
  Rotate(x2, y2, &rx2, &d2);
  if (!ClipToWindow(rx1, d1, rx2, d2, &c1, &c2, &e1, &e2)) return false;
  StorePiece(slot, nWall, nSector, rx1, d1, rx2, d2, c1, c2, e1, e2);
  // A segment projected alone belongs to no chain, so the link set by StorePiece is undone.
  scannext[slot] = -1;
  return true;
}

int32_t scansectorwalls(int32_t nSector) {
  if (nSector < 0 || nSector >= numsectors) return 0;
  if (trackseen) seensectors[nSector >> 3] |= uint8_t(1 << (nSector & 7));
  int16_t stack[kMaxSectorStack];
  int32_t depth = 0;
  stack[depth++] = int16_t(nSector);
  // Real pieces stop one short of the table: the last slot is the wall sprites'.
  const int32_t pieceLimit = kMaxWallPieces - 1;
  while (depth > 0) {
    int32_t sect = stack[--depth];
    if (Drawn(sect) && sect != nSector) {
      // Pulled in twice before it was popped: scanned already.
      continue;
    }
    GatherSprites(sect);
    drawnsectors[sect >> 3] |= uint8_t(1 << (sect & 7));
    int32_t firstBunch = bunchcount, firstPiece = scancount, loopStart = scancount;
    const SectorRec& sr = sector[sect];
    int32_t prevRx = 0, prevD = 0, prevNext = -1;
    for (int32_t k = 0; k < sr.wallcount; k++) {
      int32_t z = sr.firstwall + k;
      if (z < 0 || z >= numwalls) break;
      const WallRec& w = wall[z];
      const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
      int32_t ns = w.othersector;
      if (ns >= 0 && ns < numsectors && !(w.flags & 0x20) && !Drawn(ns)) {
        int32_t ax = WrapSub(w.x, viewposx), ay = WrapSub(w.y, viewposy);
        int32_t bx = WrapSub(w2.x, viewposx), by = WrapSub(w2.y, viewposy);
        // Twice the area of the triangle from the eye to the wall, that is, the eye's distance
        // from the wall's line times the wall's length.
        int32_t t = WrapSub(WrapMul(ax, by), WrapMul(bx, ay));
        if (t >= -262144 && t < 262144) {
          int64_t ex = int64_t(bx) - ax, ey = int64_t(by) - ay;
          // Passes when the squared distance is at most about 32. For a wall 1024 long, t 5000
          // (distance 4.9) passes and t 6000 (5.9) does not. An opening this near may fail
          // ClipToWindow, so its sector is scanned at once.
          if ((Mul64(t, t) >> 5) <= ex * ex + ey * ey) {
            bool listed = false;
            for (int32_t j = 0; j < depth; j++) listed |= stack[j] == ns;
            if (!listed && depth < kMaxSectorStack) stack[depth++] = int16_t(ns);
          }
        }
      }
      int32_t rx1, d1, rx2, d2;
      // Walls usually follow one another, so the previous wall's second end can be reused as this
      // one's first.
      if (k > 0 && prevNext == z) {
        rx1 = prevRx;
        d1 = prevD;
      } else {
        Rotate(w.x, w.y, &rx1, &d1);
      }
      Rotate(w2.x, w2.y, &rx2, &d2);
      prevRx = rx2;
      prevD = d2;
      prevNext = w.nextpoint;
      int32_t c1, c2, e1, e2;
      if (scancount < pieceLimit && ClipToWindow(rx1, d1, rx2, d2, &c1, &c2, &e1, &e2)) {
        StorePiece(scancount, z, sect, rx1, d1, rx2, d2, c1, c2, e1, e2);
        scancount++;
      }
      // A next point with a lower number closes the wall loop, so its last piece is linked back to
      // its first, letting a bunch run across that seam.
      if (w.nextpoint < z) {
        if (scancount > loopStart) scannext[scancount - 1] = int16_t(loopStart);
        loopStart = scancount;
      }
    }
    for (int32_t p = firstPiece; p < scancount; p++) {
      int32_t n = scannext[p];
      // A link survives only between walls that share a corner and whose columns follow strictly
      // left to right. The range tests come first because they guard the lookups after them.
      bool cut = n < 0 || n >= scancount || wall[scanwall[p]].nextpoint != scanwall[n] || scancol2[p] >= scancol1[n];
      if (cut) {
        // The piece after a cut starts a new bunch, provided it exists.
        if (n >= firstPiece && n < scancount && bunchcount < kMaxBunches) bunchhead[bunchcount++] = int16_t(n);
        scannext[p] = -1;
      }
    }
    for (int32_t b = firstBunch; b < bunchcount; b++) {
      int32_t p = bunchhead[b];
      int guard = 0;
      while (scannext[p] >= 0 && guard++ < kMaxWallPieces) p = scannext[p];
      bunchtail[b] = int16_t(p);
    }
  }
  return 0;
}

// Returns 0 when a is in front of b, 1 when b is in front of a, -1 when they lie on one line and
// -2 when each crosses the other's line.
int32_t wallinfront(int32_t a, int32_t b) {
  const WallRec& wa = wall[scanwall[a]];
  const WallRec& wa2 = wall[wa.nextpoint & (kMaxWalls - 1)];
  const WallRec& wb = wall[scanwall[b]];
  const WallRec& wb2 = wall[wb.nextpoint & (kMaxWalls - 1)];
  auto side = [](int32_t x1, int32_t y1, int32_t dx, int32_t dy, int32_t px, int32_t py) {
    return Narrow32(((int64_t(px) - x1) * dy - (int64_t(py) - y1) * dx) >> 2);
  };
  int32_t dx = WrapSub(wa2.x, wa.x), dy = WrapSub(wa2.y, wa.y);
  int32_t t1 = side(wa.x, wa.y, dx, dy, wb.x, wb.y);
  int32_t t2 = side(wa.x, wa.y, dx, dy, wb2.x, wb2.y);
  // An end lying on the line takes the side of the other end, so walls that share a corner can
  // still be ordered.
  if (t1 == 0) {
    t1 = t2;
    if (t1 == 0) return -1;
  }
  if (t2 == 0) t2 = t1;
  if (!SignsDiffer(t1, t2)) {
    // Both ends of b are on one side of a's line. If the eye is on the other side, a stands
    // between them.
    int32_t te = side(wa.x, wa.y, dx, dy, viewposx, viewposy);
    return SignsDiffer(te, t1) ? 0 : 1;
  }
  // b straddles a's line, so the test is repeated with the roles exchanged and the answers
  // reversed.
  dx = WrapSub(wb2.x, wb.x);
  dy = WrapSub(wb2.y, wb.y);
  t1 = side(wb.x, wb.y, dx, dy, wa.x, wa.y);
  t2 = side(wb.x, wb.y, dx, dy, wa2.x, wa2.y);
  if (t1 == 0) {
    t1 = t2;
    if (t1 == 0) return -1;
  }
  if (t2 == 0) t2 = t1;
  if (!SignsDiffer(t1, t2)) {
    int32_t te = side(wb.x, wb.y, dx, dy, viewposx, viewposy);
    return SignsDiffer(te, t1) ? 1 : 0;
  }
  return -2;
}

int32_t bunchinfront(int32_t b1, int32_t b2) {
  int32_t f1 = bunchhead[b1], f2 = bunchhead[b2];
  // Bunches without a common column cannot hide each other, so -1 leaves them unordered.
  if (scancol1[f1] >= scancol2[bunchtail[b2]] + 1) return -1;
  if (scancol1[f2] >= scancol2[bunchtail[b1]] + 1) return -1;
  // Steps along the bunch that starts further left until it reaches the other's first column, then
  // compares those two pieces. The result reads as in wallinfront.
  if (scancol1[f1] >= scancol1[f2]) {
    int32_t p = f2;
    while (scancol2[p] < scancol1[f1] && scannext[p] >= 0) p = scannext[p];
    return wallinfront(f1, p);
  }
  int32_t p = f1;
  while (scancol2[p] < scancol1[f2] && scannext[p] >= 0) p = scannext[p];
  return wallinfront(p, f2);
}

// Gives 1 on the side from which the wall projects as visible, and also for a sprite exactly on
// the line. The eye's position is not consulted, so this means nearer only for walls that face the
// eye.
int32_t spriteinfrontofwall(const SpriteRec& s, int32_t nWall) {
  const WallRec& w = wall[nWall];
  const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
  int64_t v = (int64_t(w2.x) - w.x) * (int64_t(s.y) - w.y) - (int64_t(s.x) - w.x) * (int64_t(w2.y) - w.y);
  return v >= 0 ? 1 : 0;
}
