// Walls: edges, texture columns, portals, clip records and the bunch drawer.
#include <algorithm>
#include <cstring>

#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render_internal.h"

// Turns scanned wall pieces into pixels and keeps track of what stays visible behind them. For a
// bunch, drawbunch projects the ceiling and floor edges, draws both surfaces and then walks the
// pieces, drawing steps above and below a portal or a full wall. Each piece narrows coltop and
// colbottom, with opencolumns counting the columns left, and portals hand their neighbour sector
// to scansectorwalls. Clip records keep the limits as they stood at a piece. The edge, depth and
// texture arrays are shared scratch space, so filling and drawing must stay paired.
int16_t ceilingedge[kMaxViewColumns], flooredge[kMaxViewColumns];
// The neighbour sector's edges, valid only for the portal piece being drawn.
int16_t portaltopedge[kMaxViewColumns], portalbottomedge[kMaxViewColumns];
// Filled by wallcolumns and used by drawwallcolumns; the next piece may overwrite the same
// columns.
int32_t columntexu[kMaxViewColumns], columndepth[kMaxViewColumns];
Surface gSurf;

// One record spans these three arrays. Type 0 has no cells, type 1 holds a copy of coltop and type
// 2 of colbottom. The cell for column x is at cliprecstart + x - scancol1 of the piece.
int16_t cliprecpiece[kMaxClipRecords];
uint8_t cliprectype[kMaxClipRecords];
int32_t cliprecstart[kMaxClipRecords];
int16_t clipcells[kMaxClipCells];
int32_t clipreccount, clipcellcount;
// Holds piece indices, not wall numbers.
int16_t maskwalls[kMaxMaskWalls];
int32_t maskwallcount;

namespace {
// Equal limits still count as open although no row is left. RaiseTop and LowerBottom use the same
// test, which keeps opencolumns consistent.
inline bool Open(int32_t x) { return coltop[x] <= colbottom[x]; }

// Fills edge[x1..x2] for a surface whose height (x 128, relative to the eye)
// runs linearly from h1 to h2 along the piece.
int32_t FillEdge(int16_t* edge, int32_t piece, int64_t h1, int64_t h2) {
  int32_t x1 = scancol1[piece], x2 = scancol2[piece];
  int64_t d1 = scandepth1[piece], d2 = scandepth2[piece];
  // Highest and lowest visible heights at both ends. With edgetop -6553600, a depth of 1024 gives
  // -6400, or 50 height units above the eye.
  int64_t top1 = (int64_t(gView.edgetop) * d1) >> 20, top2 = (int64_t(gView.edgetop) * d2) >> 20;
  int64_t bot1 = (int64_t(gView.edgebottom) * d1) >> 20, bot2 = (int64_t(gView.edgebottom) * d2) >> 20;
  // Bits 1 and 2 mean the left and right end lie above the window, 4 and 8 that they lie below it.
  // drawbunch relies on these bits to skip hidden surfaces.
  int32_t flags = (h1 < top1 ? 1 : 0) + (h2 < top2 ? 2 : 0) + (h1 > bot1 ? 4 : 0) + (h2 > bot2 ? 8 : 0);
  auto fill = [&](int32_t a, int32_t b, int16_t v) {
    for (int32_t x = std::max(a, x1); x <= std::min(b, x2); x++) edge[x] = v;
  };
  if ((flags & 3) == 3) {
    fill(x1, x2, 0);
    return flags;
  }
  if ((flags & 12) == 12) {
    fill(x1, x2, int16_t(viewheight));
    return flags;
  }
  int32_t xs = x1, xe = x2;
  int64_t ds = d1, de = d2, hs = h1, he = h2;
  // Where the edge leaves the window: the world fraction f (2^30) where
  // height and limit meet, its depth and its column.
  auto crossing = [&](int64_t g1, int64_t g2, int32_t* k, int64_t* d, int64_t* h) {
    // Heights near the 32-bit limits, times 128, times 2^30 pass 63 bits.
    int64_t f = g1 == g2 ? 0 : DivTrunc128(Int128(g1) << 30, Int128(g1) - g2);
    f = std::clamp<int64_t>(f, 0, int64_t(1) << 30);
    *d = d1 + (((d2 - d1) * f) >> 30);
    *h = h1 + int64_t((Int128(h2 - h1) * f) >> 30);
    // Columns are not linear in the world fraction, so the depth is divided out. Depths 1000 and
    // 3000 with f at one quarter give depth 1500, and of 100 columns the crossing lies at 3000 / 4
    // * 100 / 1500 = 50.
    int64_t num = ((d2 * f) >> 30) * (x2 - x1);
    *k = *d == 0 ? x1 : int32_t(x1 + num / *d);
    *k = std::clamp(*k, x1, x2);
  };
  auto limit = [&](int32_t bits, int64_t l1, int64_t l2, int16_t v) {
    // Both ends outside was handled by the early returns, so only a single end remains to be cut.
    if (bits == 0 || bits == 3) return;
    int32_t k;
    int64_t d, h;
    crossing(h1 - l1, h2 - l2, &k, &d, &h);
    if (bits == 2) {
      fill(k + 1, x2, v);
      if (k >= xs && k < xe) {
        xe = k;
        de = d;
        he = h;
      }
    } else {
      fill(x1, k, v);
      if (k <= xe && k > xs) {
        xs = k;
        ds = d;
        hs = h;
      }
    }
  };
  limit(flags & 3, top1, top2, 0);
  limit((flags >> 2) & 3, bot1, bot2, int16_t(viewheight));
  if (xs <= xe) {
    // Projects height to rows in 16.16. With yscalew 65536, height -6400 at depth 1024 gives -100
    // rows, which is row 0 for a horizon at 100. A depth of zero falls back to the horizon.
    int64_t r1 = ds ? ((hs * gView.yscalew) / ds) << 4 : 0;
    int64_t r2 = de ? ((he * gView.yscalew) / de) << 4 : 0;
    int64_t count = xe - xs;
    // Dividing by count + 1 also covers a single column, where count is zero.
    int64_t step = (r2 - r1) / (count + 1);
    for (int32_t k = 0; k <= count; k++) {
      int64_t row = ((int64_t(horizonrow) << 16) + r1 + k * step) >> 16;
      edge[xs + k] = int16_t(std::clamp<int64_t>(row, 0, viewheight));
    }
  }
  return flags;
}

// The surface height (x 128, relative to the eye) where the piece's end
// column meets the wall.
int64_t SlopeHeightAt(int32_t piece, int32_t nSector, int32_t which, bool right) {
  const WallRec& w = wall[scanwall[piece]];
  const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
  int64_t rx1 = scanrotx1[piece], d1 = scanrotdepth1[piece], rx2 = scanrotx2[piece], d2 = scanrotdepth2[piece];
  int64_t num = 0, den = 1;
  // The end lies outside the view's side, so the wall is cut where x equals minus the depth. With
  // x from -300 to 100 and depth 100 throughout, -200 / -400 cuts it halfway. The right side
  // mirrors this with x equal to the depth.
  if (!right && rx1 < -d1) {
    num = rx1 + d1;
    den = rx1 + d1 - rx2 - d2;
  } else if (right && rx2 > d2) {
    num = d1 - rx1;
    den = rx2 - rx1 + d1 - d2;
  } else {
    // An uncut end is the wall's own corner, fraction 0 or 1.
    num = right ? 1 : 0;
  }
  int64_t px = w.x + (den ? DivTrunc128(Int128(int64_t(w2.x) - w.x) * num, den) : 0);
  int64_t py = w.y + (den ? DivTrunc128(Int128(int64_t(w2.y) - w.y) * num, den) : 0);
  int32_t z = which ? floorzatpoint(nSector, Narrow32(px), Narrow32(py))
                    : ceilzatpoint(nSector, Narrow32(px), Narrow32(py));
  return (int64_t(z) - viewposz) * 128;
}

// A full table drops the record silently. The cells are copied because coltop and colbottom go on
// changing after this piece.
void AddClipRecord(int32_t piece, int32_t type, const int16_t* values) {
  if (clipreccount >= kMaxClipRecords) return;
  int32_t x1 = scancol1[piece], x2 = scancol2[piece];
  if (type != 0) {
    if (clipcellcount + x2 - x1 + 1 >= kMaxClipCells) return;
    std::memcpy(clipcells + clipcellcount, values + x1, size_t(x2 - x1 + 1) * sizeof(int16_t));
  }
  cliprecpiece[clipreccount] = int16_t(piece);
  cliprectype[clipreccount] = uint8_t(type);
  cliprecstart[clipreccount] = clipcellcount;
  if (type != 0) clipcellcount += x2 - x1 + 1;
  clipreccount++;
}

// The top only ever moves down, and closed columns are skipped, so a column is taken off
// opencolumns once. LowerBottom does the same from below.
void RaiseTop(int32_t x1, int32_t x2, const int16_t* v) {
  for (int32_t x = x1; x <= x2; x++) {
    if (!Open(x) || v[x] <= coltop[x]) continue;
    coltop[x] = v[x];
    if (coltop[x] > colbottom[x]) opencolumns--;
  }
}

void LowerBottom(int32_t x1, int32_t x2, const int16_t* v) {
  for (int32_t x = x1; x <= x2; x++) {
    if (!Open(x) || v[x] >= colbottom[x]) continue;
    colbottom[x] = v[x];
    if (coltop[x] > colbottom[x]) opencolumns--;
  }
}
}  // namespace

void SetWallSurface(int32_t nWall, int32_t pictile, int32_t anchor, int32_t nSector, int32_t scaley) {
  const WallRec& w = wall[nWall];
  gSurf.flags = int16_t(w.flags);
  gSurf.tile = AnimatedTile(pictile, 0x4000 + nWall);
  gSurf.panx = w.panx;
  gSurf.pany = w.pany;
  gSurf.shade = w.shading;
  gSurf.lookup = w.lookup;
  gSurf.visibility = SectorVisibility(gView.visibility, nSector);
  // The height comes from the animated frame, which can differ from that of pictile.
  int32_t h = std::max<int32_t>(tileheight[gSurf.tile], 1);
  // Puts one full texture height at 2^32, so 32-bit overflow repeats the texture. A height of 64
  // gives shift 26, and a scaley of 8 then becomes a vstep of 8 << 7 = 1024.
  gSurf.vshift = 32 - CeilLog2(h);
  int32_t sh = gSurf.vshift - 19;
  gSurf.vstep = sh >= 0 ? WrapShl(scaley, sh) : (scaley >> -sh);
  // The texture starts at the anchor height. pany is added in steps of 1/256 of the full height.
  gSurf.vbase = WrapAdd(WrapShl(WrapMul(WrapSub(viewposz, anchor), gSurf.vstep), 8), WrapShl(gSurf.pany, 24));
  // Negating step and base together turns the texture upside down around the anchor.
  if (gSurf.flags & 0x100) {
    gSurf.vstep = WrapNeg(gSurf.vstep);
    gSurf.vbase = WrapNeg(gSurf.vbase);
  }
}

int32_t flatwalledge(int16_t* edge, int32_t piece, int32_t h) {
  int64_t hh = int64_t(h) * 128;
  return FillEdge(edge, piece, hh, hh);
}

int32_t walledge(int16_t* edge, int32_t piece, int32_t nSector, int32_t which) {
  const SectorRec& s = sector[nSector];
  uint16_t flags = which ? s.floorflags : s.ceilflags;
  int32_t z = which ? s.floorheight : s.ceilheight;
  // A sloped surface keeps its sector height along the sector's first wall, so that wall takes the
  // flat path as well.
  if (!(flags & 2) || scanwall[piece] == s.firstwall) return flatwalledge(edge, piece, WrapSub(z, viewposz));
  return FillEdge(edge, piece, SlopeHeightAt(piece, nSector, which, false), SlopeHeightAt(piece, nSector, which, true));
}

// Fills depth and texture column for the piece's columns. scalex * 8 texels span the whole wall,
// and t is the fraction along it, with 2^18 as the far end: for scalex 8, a t of 131072 gives
// texel 32.
void wallcolumns(int32_t piece, int32_t nWall) {
  int32_t x1 = scancol1[piece], x2 = scancol2[piece];
  int64_t xrep = int64_t(wall[nWall].scalex) * 8;
  int64_t rx1 = scanrotx1[piece], d1 = scanrotdepth1[piece], rx2 = scanrotx2[piece], d2 = scanrotdepth2[piece];
  int64_t a = -(d1 >> 2), b = (d2 - d1) >> 8;
  int64_t dx0 = x1 - halfviewwidth;
  int64_t n = ((rx1 * viewwidth) >> 5) + ((a * dx0) >> 2);
  int64_t q = (((rx1 - rx2) * viewwidth) >> 11) + ((dx0 * b) >> 2);
  int64_t e0 = (d1 * gView.yscalewinv) >> 19, es = ((d2 - d1) * gView.yscalewinv) >> 16;
  // Exact at every fourth column, the columns between averaged (before the
  // final shift for the texture column).
  auto exact = [&](int64_t nn, int64_t qq, int64_t* depth, int64_t* uu) {
    int64_t t = qq != 0 ? DivTrunc64(nn * 4096, qq) : 0;
    // A steep view makes the quotient huge; the bound limits it before it is multiplied.
    t = std::clamp<int64_t>(t, -(int64_t(1) << 40), int64_t(1) << 40);
    *depth = e0 + ((t * es) >> 21);
    *uu = t * xrep;
  };
  int64_t dPrev, uPrev;
  exact(n, q, &dPrev, &uPrev);
  columndepth[x1] = Narrow32(dPrev);
  columntexu[x1] = Narrow32(uPrev >> 18);
  int32_t x = x1;
  while (x < x2) {
    int32_t stepc = std::min(4, x2 - x);
    n += (a * stepc) >> 2;
    q += (b * stepc) >> 2;
    // Exact again at the next stop.
    int64_t nn = ((rx1 * viewwidth) >> 5) + ((a * (x + stepc - halfviewwidth)) >> 2);
    int64_t qq = (((rx1 - rx2) * viewwidth) >> 11) + (((x + stepc - halfviewwidth) * b) >> 2);
    int64_t dNext, uNext;
    exact(nn, qq, &dNext, &uNext);
    if (stepc == 4) {
      // The middle column is averaged first and its neighbours from that: values 0 and 40 at the
      // stops give 10, 20 and 30.
      int64_t dm = (dPrev + dNext) >> 1, um = (uPrev + uNext) >> 1;
      columndepth[x + 2] = Narrow32(dm);
      columntexu[x + 2] = Narrow32(um >> 18);
      columndepth[x + 1] = Narrow32((dPrev + dm) >> 1);
      columntexu[x + 1] = Narrow32(((uPrev + um) >> 1) >> 18);
      columndepth[x + 3] = Narrow32((dm + dNext) >> 1);
      columntexu[x + 3] = Narrow32(((um + uNext) >> 1) >> 18);
    } else {
      // A last run shorter than four columns is computed exactly.
      for (int32_t k = 1; k < stepc; k++) {
        int64_t dk, uk;
        exact(((rx1 * viewwidth) >> 5) + ((a * (x + k - halfviewwidth)) >> 2),
              (((rx1 - rx2) * viewwidth) >> 11) + (((x + k - halfviewwidth) * b) >> 2), &dk, &uk);
        columndepth[x + k] = Narrow32(dk);
        columntexu[x + k] = Narrow32(uk >> 18);
      }
    }
    x += stepc;
    columndepth[x] = Narrow32(dNext);
    columntexu[x] = Narrow32(uNext >> 18);
    dPrev = dNext;
    uPrev = uNext;
  }
  // Rounding can push the end columns just outside the wall's texels. This comes before the flip,
  // which turns 0 into xrep - 1 and would carry the error along.
  if (columntexu[x1] < 0) columntexu[x1] = 0;
  if (xrep != 0 && columntexu[x2] > xrep - 1) columntexu[x2] = int32_t(xrep - 1);
  if (wall[nWall].flags & 0x08)
    for (int32_t c = x1; c <= x2; c++) columntexu[c] = int32_t(xrep - columntexu[c] - 1);
}

// Draws rows t up to but not including b. vbase belongs to the horizon, so the start is moved by
// the distance of row t from it. ColumnCoords runs first, since the accelerated path takes no
// coordinates as arguments.
void DrawTextureColumn(int32_t x, int32_t t, int32_t b, uint32_t u, int32_t depth, const uint8_t* row,
                       const ColumnSource& src, ColumnDrawer drawer) {
  int32_t vstep = WrapMul(depth, gSurf.vstep);
  int32_t vstart = WrapAdd(gSurf.vbase, WrapMul(t - horizonrow + 1, vstep));
  ColumnCoords(uint32_t(vstart), vstep, b - t, int32_t(u));
  if (tiletargetactive) {
    const uint8_t* col = src.pixels + (src.heightPow2 ? (size_t(u) << src.heightLog) : size_t(u) * src.height);
    // The drawers count one less than the number of rows. DestPixel takes view coordinates because
    // windowframe already contains the window's offset.
    drawer(vstep, row, b - t - 1, uint32_t(vstart), col, DestPixel(x, t));
  } else {
    glideSetShade(row);
    glideTexturedColumn(viewx1 + x, viewy1 + t, viewx1 + x, viewy1 + b);
  }
}

void drawwallcolumns(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom, const int32_t* depth,
                     const int32_t* texu) {
  int32_t tile = gSurf.tile;
  settiledrawn(tile);
  int32_t w = tilewidth[tile], h = tileheight[tile];
  if (w <= 0 || h <= 0) return;
  if (top[x1] > viewheight && top[x2] > viewheight) return;
  if (bottom[x1] < 0 && bottom[x2] < 0) return;
  // Binding may load the tile, so waloff is read only afterwards.
  if (!BindForDraw(tile, 0)) return;
  const uint8_t* pixels = waloff[tile];
  if (!tiletargetactive) glideModeTexture();
  int32_t wexp = tilesizelog[tile] & 15, hexp = tilesizelog[tile] >> 4;
  bool wpow = (1 << wexp) == w, hpow = (1 << hexp) == h;
  const uint8_t* table = ShadeTable(gSurf.lookup);
  if (table == nullptr) return;
  setcolumnshift(gSurf.vshift);
  // Needs the shift set just above and the size of the texture bound before it.
  SetColumnScales(tile);
  const ColumnSource src{pixels, h, hexp, hpow};
  for (int32_t x = x1; x <= x2; x++) {
    int32_t t = std::max<int32_t>(top[x], coltop[x]);
    int32_t b = std::min<int32_t>(bottom[x], colbottom[x]);
    if (b <= t) continue;
    ProbeSpan(x, t, b);
    const uint8_t* row = table + 256 * ShadeRow(MulShr(depth[x], gSurf.visibility, 16), gSurf.shade);
    uint32_t u = uint32_t(texu[x] + gSurf.panx);
    // The texture repeats sideways: a column of 70 becomes 6 at width 64 by masking, and 22 at
    // width 48 by remainder.
    if (wpow && int64_t(u) >= w - 1) u &= uint32_t(w - 1);
    else if (u >= uint32_t(w)) u %= uint32_t(w);
    DrawTextureColumn(x, t, b, u, depth[x], row, src, drawcolumn);
  }
  gGame.netPollInput();
}

void drawbunch(int32_t bunch) {
  int32_t first = bunchhead[bunch];
  int32_t s = piecesector[first];
  const SectorRec& sr = sector[s];
  // A bit survives only if every piece sets it, so a surface is skipped just when it is out of
  // view at both ends of all pieces.
  int32_t cflags = 0xF, fflags = 0xF, x1 = scancol1[first], x2 = x1;
  for (int32_t z = first; z >= 0; z = scannext[z]) {
    cflags &= walledge(ceilingedge, z, s, 0);
    fflags &= walledge(flooredge, z, s, 1);
    x2 = scancol2[z];
  }
  // Ceiling and floor are drawn for the whole bunch before any wall, because the wall loop narrows
  // coltop and colbottom.
  if ((cflags & 3) != 3) {
    ProbeSetTarget(kProbeCeiling, kHitSector + s, s);
    if (sr.ceilflags & 1) drawsky(x1, x2, s, 0, bunch);
    else if (sr.ceilflags & 2) drawslope(x1, x2, s, 0);
    else drawflatceiling(x1, x2, s);
  }
  if ((fflags & 12) != 12) {
    ProbeSetTarget(kProbeFloor, kHitSector + s, s);
    if (sr.floorflags & 1) drawsky(x1, x2, s, 1, bunch);
    else if (sr.floorflags & 2) drawslope(x1, x2, s, 1);
    else drawflatfloor(x1, x2, s);
  }
  for (int32_t z = first; z >= 0; z = scannext[z]) {
    int32_t a = scancol1[z], b = scancol2[z];
    bool anyOpen = false;
    // The strict test asks for at least one free row, unlike Open.
    for (int32_t x = a; x <= b && !anyOpen; x++) anyOpen = coltop[x] < colbottom[x];
    if (!anyOpen) {
      AddClipRecord(z, 0, nullptr);
      continue;
    }
    // Kept so that the records of a portal that turns out fully closed can be taken back.
    int32_t savedRecs = clipreccount, savedCells = clipcellcount;
    int32_t nw = scanwall[z];
    ProbeSetTarget(kProbeWall, kHitWall + nw, s);
    const WallRec& w = wall[nw];
    int32_t n = w.othersector;
    bool portal = n >= 0 && n < numsectors;
    if (portal) {
      const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
      int32_t ce0, fl0, ce1, fl1, ce2, fl2, ce3, fl3, ce4, fl4;
      // Digits 0 and 1 are this sector's heights at the wall's two ends, 2 and 3 the neighbour's,
      // and 4 the neighbour's at the eye.
      ceilfloorzatpoint(s, w.x, w.y, &ce0, &fl0);
      ceilfloorzatpoint(s, w2.x, w2.y, &ce1, &fl1);
      ceilfloorzatpoint(n, w.x, w.y, &ce2, &fl2);
      ceilfloorzatpoint(n, w2.x, w2.y, &ce3, &fl3);
      ceilfloorzatpoint(n, viewposx, viewposy, &ce4, &fl4);
      const SectorRec& ns = sector[n];
      if ((w.flags & 0x30) == 0x10 && maskwallcount < kMaxMaskWalls) maskwalls[maskwallcount++] = int16_t(z);
      // Between two sky ceilings no step is drawn and the top stays as it is, so the sky continues
      // across the portal.
      bool bothSkyCeil = (sr.ceilflags & 1) && (ns.ceilflags & 1);
      if (!bothSkyCeil) {
        // The neighbour's ceiling is nowhere lower, so there is no step to draw and only this
        // sector's own edge limits the view.
        if (ce2 <= ce0 && ce3 <= ce1) {
          if (eyebelowceiling) RaiseTop(a, b, ceilingedge);
        } else {
          walledge(portaltopedge, z, n, 0);
          // Keeps the step from reaching below this sector's floor.
          if (ce2 > fl0 || ce3 > fl1)
            for (int32_t x = a; x <= b; x++) portaltopedge[x] = std::min(portaltopedge[x], flooredge[x]);
          SetWallSurface(nw, w.picnum, (w.flags & 4) ? sr.ceilheight : ns.ceilheight, s, w.scaley);
          wallcolumns(z, nw);
          drawwallcolumns(a, b, ceilingedge, portaltopedge, columndepth, columntexu);
          if (ce2 >= ce0 && ce3 >= ce1) {
            RaiseTop(a, b, portaltopedge);
          } else {
            // The two ceilings cross along the wall, so the lower of both edges counts in each
            // column.
            for (int32_t x = a; x <= b; x++)
              portaltopedge[x] = std::max(ceilingedge[x], portaltopedge[x]);
            RaiseTop(a, b, portaltopedge);
          }
        }
        // Recorded after the raise, so the cells hold the limit for what lies behind this piece.
        if (ce2 < ce0 || ce3 < ce1 || viewposz < ce4) AddClipRecord(z, 1, coltop);
      }
      bool bothSkyFloor = (sr.floorflags & 1) && (ns.floorflags & 1);
      if (!bothSkyFloor) {
        if (fl2 >= fl0 && fl3 >= fl1) {
          if (eyeabovefloor) LowerBottom(a, b, flooredge);
        } else {
          walledge(portalbottomedge, z, n, 1);
          if (fl2 < ce0 || fl3 < ce1)
            for (int32_t x = a; x <= b; x++) portalbottomedge[x] = std::max(portalbottomedge[x], ceilingedge[x]);
          int32_t src = nw;
          // With flag 2, picture, panning, shade and flags come from the wall on the other side,
          // while the vertical scale and texture columns still come from this one.
          if ((w.flags & 2) && w.nextwall >= 0 && w.nextwall < numwalls) src = w.nextwall;
          int32_t anchor = (wall[src].flags & 4) ? sr.ceilheight : ns.floorheight;
          SetWallSurface(src, wall[src].picnum, anchor, s, w.scaley);
          wallcolumns(z, nw);
          drawwallcolumns(a, b, portalbottomedge, flooredge, columndepth, columntexu);
          if (fl2 <= fl0 && fl3 <= fl1) {
            LowerBottom(a, b, portalbottomedge);
          } else {
            for (int32_t x = a; x <= b; x++)
              portalbottomedge[x] = std::min(flooredge[x], portalbottomedge[x]);
            LowerBottom(a, b, portalbottomedge);
          }
        }
        if (fl2 > fl0 || fl3 > fl1 || viewposz > fl4) AddClipRecord(z, 2, colbottom);
      }
      if (opencolumns < 0) return;
      if (!(w.flags & 0x20)) {
        bool stillOpen = false;
        for (int32_t x = a; x <= b && !stillOpen; x++) stillOpen = coltop[x] < colbottom[x];
        if (stillOpen) {
          // The neighbour's bunches join the list that renderview picks from, so they are drawn
          // later, through the opening left here.
          if (!((drawnsectors[n >> 3] >> (n & 7)) & 1)) scansectorwalls(n);
        } else {
          // Nothing shows through, so one solid record replaces those made for the steps.
          clipreccount = savedRecs;
          clipcellcount = savedCells;
          AddClipRecord(z, 0, nullptr);
        }
      }
    }
    // Flag 0x20 makes a portal opaque: it is filled with maskpicnum, inside the limits that its
    // steps have already narrowed.
    if (!portal || (w.flags & 0x20)) {
      int32_t anchor;
      if (!portal) anchor = (w.flags & 4) ? sr.floorheight : sr.ceilheight;
      else anchor = (w.flags & 4) ? sr.ceilheight : sector[n].ceilheight;
      SetWallSurface(nw, portal ? w.maskpicnum : w.picnum, anchor, s, w.scaley);
      wallcolumns(z, nw);
      drawwallcolumns(a, b, ceilingedge, flooredge, columndepth, columntexu);
      for (int32_t x = a; x <= b; x++) {
        if (!Open(x)) continue;
        // Closes the column for everything further back. Columns already closed were skipped
        // above, as counting them twice would end the view too early.
        coltop[x] = 1;
        colbottom[x] = 0;
        opencolumns--;
      }
      AddClipRecord(z, 0, nullptr);
    }
  }
}
