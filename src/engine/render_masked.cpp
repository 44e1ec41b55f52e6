// Masked layer: view sprites and masked walls, back to front, clipped by
// the nearer walls' clip records.
#include <algorithm>
#include <cstring>
#include <vector>

#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render_internal.h"

namespace {
// Draws what the scan and the opaque pass left for last. rendermaskedlayer indexes the clip
// records, projects and sorts the view sprites, then merges them with the masked walls from the
// far end of both lists. Each surface sets gSurf, fills maskTop and maskBottom for its columns,
// lets ApplyClipRecords narrow them, and goes to a column, quad or row drawer. Those arrays and
// gSurf are shared scratch state, so one surface must be finished before the next begins. The
// sprite arrays run in parallel and must be reordered together.
SpriteRec* viewspriteorder[kMaxViewSprites];
// One slot longer than its companions, because SortSprites writes an end marker after the last
// sprite.
int32_t spritedepth[kMaxViewSprites + 1];
// Column of the sprite's origin in 1/256 pixels: in a view 320 wide, a sprite straight ahead gets
// 40960, which is column 160.
int32_t spritescreenx[kMaxViewSprites];
int32_t spritetiekey[kMaxViewSprites];
// Visible rows of the current surface by view column: maskTop is the first row shown and
// maskBottom is one past the last, so a column is empty once top reaches bottom.
int16_t maskTop[kMaxViewColumns], maskBottom[kMaxViewColumns];
bool gTranslucent;

// Wall sprites borrow this piece slot for their projection. scansectorwalls stops one short of the
// table, so no real wall piece is overwritten.
constexpr int32_t kSpriteSlot = kMaxWallPieces - 1;

// Returns the distance along the view direction and puts the sideways offset in rx. The arithmetic
// matches Rotate in the sector scan, which is what makes sprite depths comparable with scandepth1
// and scandepth2.
int32_t SpriteDepth(const SpriteRec& s, int32_t* rx) {
  int32_t dx = WrapSub(s.x, viewposx), dy = WrapSub(s.y, viewposy);
  *rx = Narrow32((Mul64(dy, gView.cosang) - Mul64(dx, gView.sinang)) >> 6);
  return Narrow32((Mul64(dx, gView.cosx) + Mul64(dy, gView.sinx)) >> 6);
}

// The clip records by the 16-column bands of the view they cover, so that
// a surface meets only the records that can touch it.  Built when the
// masked layer starts: the opaque pass has made every record by then.
constexpr int kBandShift = 4;
constexpr int kBands = (kMaxViewColumns >> kBandShift) + 1;
struct BandEntry {
  int16_t record;
  int16_t col1, col2;  // the record's columns
};
// Entries of band b lie at bandStart[b] up to, but not including, bandStart[b + 1] in bandRecords.
int32_t bandStart[kBands + 1];
std::vector<BandEntry> bandRecords;

// A counting sort in two passes: count the entries of each band, turn the counts into starts, then
// place the entries. A record over columns 10..40 is entered in bands 0, 1 and 2.
void IndexClipRecords() {
  std::fill(std::begin(bandStart), std::end(bandStart), 0);
  for (int32_t r = 0; r < clipreccount; r++) {
    int32_t p = cliprecpiece[r];
    // Counting into band + 1 lets the running sum below leave each band's start, not its end, at
    // its own index.
    for (int32_t band = scancol1[p] >> kBandShift; band <= scancol2[p] >> kBandShift; band++) bandStart[band + 1]++;
  }
  for (int32_t band = 0; band < kBands; band++) bandStart[band + 1] += bandStart[band];
  bandRecords.resize(size_t(bandStart[kBands]));
  int32_t fill[kBands];
  // The placing pass advances a copy, since bandStart has to keep the true starts for
  // ApplyClipRecords.
  std::copy(bandStart, bandStart + kBands, fill);
  for (int32_t r = 0; r < clipreccount; r++) {
    int32_t p = cliprecpiece[r];
    for (int32_t band = scancol1[p] >> kBandShift; band <= scancol2[p] >> kBandShift; band++)
      bandRecords[size_t(fill[band]++)] = {int16_t(r), int16_t(scancol1[p]), int16_t(scancol2[p])};
  }
}

// Applies the clip records in front of a surface over x1..x2; false when
// nothing stays visible.  front(record piece) says whether it hides.  Each
// record narrows the surface by max, min or zero, so the order they are
// met in does not matter; a record spanning several bands is taken in the
// first band both share.
template <typename Front>
bool ApplyClipRecords(int32_t x1, int32_t x2, Front front) {
  const int32_t firstBand = std::max(x1, 0) >> kBandShift;
  const int32_t lastBand = std::min(x2, kMaxViewColumns - 1) >> kBandShift;
  for (int32_t band = firstBand; band <= lastBand; band++) {
    for (int32_t k = bandStart[band]; k < bandStart[band + 1]; k++) {
      const BandEntry& entry = bandRecords[size_t(k)];
      // Takes each record once. For a surface over 20..60 and a record over 10..40, the first
      // shared band is 1, so the record's entry in band 2 is skipped.
      if (std::max(firstBand, entry.col1 >> kBandShift) != band) continue;
      int32_t a = std::max<int32_t>(x1, entry.col1), b = std::min<int32_t>(x2, entry.col2);
      if (a > b) continue;
      int32_t r = entry.record, p = cliprecpiece[r];
      // The front test comes after the cheap column test, so the geometry is worked out just for
      // records that overlap the surface.
      if (!front(p)) continue;
      // Shifts the base so that cells can be indexed by view column: cells[scancol1[p]] is the
      // record's first stored cell.
      const int16_t* cells = clipcells + cliprecstart[r] - scancol1[p];
      switch (cliprectype[r]) {
        case 0:
          for (int32_t x = a; x <= b; x++) maskBottom[x] = 0;
          // One solid record over the whole range hides the surface, so the remaining records need
          // no look.
          if (a == x1 && b == x2) return false;
          break;
        // Type 1 pushes the top limit down; the remaining types pull the bottom limit up. Neither
        // can reopen rows that another record closed.
        case 1:
          for (int32_t x = a; x <= b; x++) maskTop[x] = std::max(maskTop[x], cells[x]);
          break;
        default:
          for (int32_t x = a; x <= b; x++) maskBottom[x] = std::min(maskBottom[x], cells[x]);
          break;
      }
    }
  }
  // Several records together may have closed the columns, so one open column has to be found
  // before drawing is worthwhile.
  for (int32_t x = x1; x <= x2; x++)
    if (maskTop[x] < maskBottom[x]) return true;
  return false;
}

void SetSpriteSurface(const SpriteRec& s, int32_t tile) {
  gSurf.flags = 0;
  gSurf.tile = tile;
  gSurf.panx = gSurf.pany = 0;
  gSurf.shade = s.shading;
  gSurf.lookup = s.lookup;
  // A sprite with no valid sector takes its visibility from sector 0 instead of indexing outside
  // the table.
  int32_t sect = (s.sectnum >= 0 && s.sectnum < numsectors) ? s.sectnum : 0;
  gSurf.visibility = SectorVisibility(gView.visibility, sect);
  int32_t h = std::max<int32_t>(tileheight[tile], 1);
  // Leaves the texel row in the top bits of a 32-bit position: height 64 gives shift 26 and rows
  // 0..63, while height 100 rounds up to 128 and gives shift 25.
  gSurf.vshift = 32 - CeilLog2(h);
}

// The translucent drawer reads columndepth and columntexu directly and has no quad path, so
// singleQuad matters to opaque surfaces alone.
void DrawSurfaceColumns(int32_t x1, int32_t x2, bool singleQuad) {
  if (gTranslucent) drawtranslucentcolumns(x1, x2, maskTop, maskBottom);
  else drawmaskedcolumns(x1, x2, maskTop, maskBottom, columndepth, columntexu, singleQuad);
}

// Returns false when no part is drawn, and drawviewsprite then leaves the sprite unmarked in
// seensprites.
bool DrawFloorSprite(const SpriteRec& s, int32_t tile, int32_t depth);

// The wall fills the opening between its two sectors: the lower of the two ceiling edges is its
// top and the higher of the two floor edges its bottom. i indexes maskwalls, not the piece table.
void drawmaskedwall(int32_t i) {
  int32_t z = maskwalls[i];
  int32_t nw = scanwall[z];
  const WallRec& w = wall[nw];
  int32_t s = piecesector[z], t = w.othersector;
  if (t < 0 || t >= numsectors) return;
  int32_t x1 = scancol1[z], x2 = scancol2[z];
  // Static scratch for the edges of the two sectors; the second pair of walledge calls overwrites
  // the first, so maskTop must be built before them.
  static int16_t e1[kMaxViewColumns], e2[kMaxViewColumns];
  walledge(e1, z, s, 0);
  walledge(e2, z, t, 0);
  for (int32_t x = x1; x <= x2; x++) maskTop[x] = std::max(e1[x], e2[x]);
  walledge(e1, z, s, 1);
  walledge(e2, z, t, 1);
  for (int32_t x = x1; x <= x2; x++) maskBottom[x] = std::min(e1[x], e2[x]);
  wallcolumns(z, nw);
  // Heights grow downward, so min picks the higher floor and max the lower ceiling as the line the
  // texture hangs from.
  int32_t anchor = (w.flags & 4) ? std::min(sector[s].floorheight, sector[t].floorheight)
                                 : std::max(sector[s].ceilheight, sector[t].ceilheight);
  SetWallSurface(nw, w.maskpicnum, anchor, s, w.scaley);
  ProbeSetTarget(kProbeMaskedWall, kHitWall + nw, s);
  // wallinfront gives 0 when its first argument is the nearer one. Its negative answers, for
  // collinear or crossing walls, do not hide anything here.
  if (!ApplyClipRecords(x1, x2, [&](int32_t p) { return p != z && wallinfront(p, z) == 0; })) return;
  gTranslucent = (w.flags & 0x80) != 0;
  if (gTranslucent) {
    if (w.flags & 0x200) settransreverse();
    else settransnormal();
  }
  DrawSurfaceColumns(x1, x2, false);
}

void drawviewsprite(int32_t i) {
  SpriteRec& s = *viewspriteorder[i];
  // A negative owner marks a sprite that rendermaskedlayer has already drawn ahead of its turn.
  // The scale test also protects the divisions by scaley below.
  if (s.owner < 0 || s.scalex == 0 || s.scaley == 0) return;
  int32_t tile = AnimatedTile(s.picnum, 0x8000 + s.owner);
  int32_t tw = tilewidth[tile], th = tileheight[tile];
  if (tw <= 0 || th <= 0) return;
  SetSpriteSurface(s, tile);
  ProbeSetTarget(kProbeSprite, kHitSprite + s.owner, s.sectnum);
  gTranslucent = (s.flags & 2) != 0;
  if (gTranslucent) {
    if (s.flags & 0x200) settransreverse();
    else settransnormal();
  }
  // Two bytes of the tile's animation word are signed offsets, hence the int8_t casts before the
  // sprite's own offsets are added.
  int32_t xoff = int8_t(tileanim[tile] >> 8) + s.offsetx, yoff = int8_t(tileanim[tile] >> 16) + s.offsety;
  // 0 is a sprite that faces the viewer, 0x10 one standing like a wall; the other values go to the
  // floor sprite code.
  int32_t kind = s.flags & 0x30;
  int32_t depth = spritedepth[i];
  int32_t owner = s.owner;
  // The vertical texture mapping shared by face and wall sprites.
  int64_t zb = int64_t(s.z) - int64_t(yoff) * s.scaley * 4;
  // Flag 0x80 puts the origin at the middle, so the bottom moves down by half the height. Odd
  // heights get half a texel more: 63 texels at scale 64 move 8064 + 128 = 8192, exactly 32
  // texels.
  if (s.flags & 0x80) zb += int64_t(th) * s.scaley * 2 + ((th & 1) ? s.scaley * 2 : 0);
  int64_t zt = zb - int64_t(th) * s.scaley * 4;
  int32_t sh = gSurf.vshift - 19;
  // Texture step for one unit of depth-scaled height. Height 64 gives vshift 26 and sh 7, so at
  // scaley 64 the step is 65536 / 64 = 1024. Short tiles with a negative sh shift the other way.
  int64_t vs = sh >= 0 ? (int64_t(512) << sh) / s.scaley : (int64_t(512) >> -sh) / s.scaley;
  gSurf.vstep = Narrow32(vs);
  // The position wraps at 32 bits on purpose; a full turn is one power-of-two texture height, so
  // the row stays right.
  gSurf.vbase = WrapShl(WrapMul(Narrow32(viewposz - zt), gSurf.vstep), 8);
  if (s.flags & 8) {
    // A vertical flip walks the texture backwards, and so is measured from the bottom edge instead
    // of the top.
    gSurf.vstep = WrapNeg(gSurf.vstep);
    gSurf.vbase = WrapShl(WrapMul(Narrow32(viewposz - zb), gSurf.vstep), 8);
  }
  if (kind == 0) {
    // Closer than this the scale k would grow without useful bound; depth is also its divisor.
    if (depth <= 1024) return;
    int64_t k = (int64_t(gView.yscalew) << 19) / depth;
    // W and H are the size on screen in 1/256 pixels, W being corrected for the view's aspect.
    int64_t W = (k * ((((int64_t(s.scalex) << 16) * ((int64_t(1) << 32) / viewyscale)) >> 16)) >> 16) * tw >> 14;
    int64_t H = (k * s.scaley * th) >> 14;
    // Drops sprites too small to show, such as a 64-texel tile no more than about half a row high.
    // It also keeps W above zero for the division that gives ustep.
    if (W <= (tw >> 11) || H / 2 <= th) return;
    // Odd widths shift by half a texel so that the middle texel, not a texel edge, sits on the
    // origin.
    int64_t left = spritescreenx[i] - W / 2 + ((tw & 1) ? W / (2 * tw) : 0);
    int64_t xo = int64_t(xoff) * W / tw;
    // Mirroring the picture also mirrors the side its offset moves it to.
    left += (s.flags & 4) ? xo : -xo;
    int64_t top = int64_t(horizonrow) * 256 + ((int64_t(s.z) - viewposz) * k >> 16) - H;
    top -= (int64_t(yoff) * H) / th;
    if (s.flags & 0x80) top += H / 2 + ((th & 1) ? H / (2 * th) : 0);
    // Rows topRow + 1 to bottomRow are drawn. With top 2600 and H 1280 these are 10 and 15, giving
    // rows 11..15, five rows for 1280 / 256.
    int64_t bottomRow = (top + H - 1) >> 8;
    int64_t topRow = top >> 8;
    // The first column is the one after the left edge: left 1000 with W 512 gives columns 4..5.
    // Anything starting further left than one pixel outside begins at column 0.
    int32_t x1 = left < -256 ? 0 : int32_t((left >> 8) + 1);
    int32_t x2 = int32_t(std::min<int64_t>((left + W - 1) >> 8, viewwidth - 1));
    if (x1 > x2 || x1 >= viewwidth) return;
    x1 = std::max(x1, 0);
    const SectorRec& sr = sector[(s.sectnum >= 0 && s.sectnum < numsectors) ? s.sectnum : 0];
    // Keeps the sprite from showing above its sector's ceiling, and below its floor in the next
    // step. A surface with either of its two low flag bits set does not limit it.
    if (!(sr.ceilflags & 3)) {
      int64_t r = horizonrow + ((int64_t(sr.ceilheight) - viewposz) * k >> 24) - 1;
      topRow = std::max(topRow, r);
    }
    if (!(sr.floorflags & 3)) {
      int64_t r = horizonrow + ((int64_t(sr.floorheight) - viewposz) * k >> 24) + 1;
      bottomRow = std::min(bottomRow, r);
    }
    // A near, tall sprite can reach far beyond 16 bits; without this clamp the casts into the mask
    // arrays would wrap and turn the range round.
    topRow = std::clamp<int64_t>(topRow, -32768, 32767);
    bottomRow = std::clamp<int64_t>(bottomRow, -32768, 32767);
    for (int32_t x = x1; x <= x2; x++) {
      maskTop[x] = int16_t(std::max<int64_t>(topRow + 1, windowtop[viewx1 + x] - viewy1));
      maskBottom[x] = int16_t(std::min<int64_t>(bottomRow + 1, windowbottom[viewx1 + x] - viewy1));
    }
    if (!ApplyClipRecords(x1, x2, [&](int32_t p) {
          // A wall hides the sprite if one end is nearer and the sprite lies behind the wall's
          // line, or if both ends are nearer. A single near end is not enough, because a slanting
          // wall may pass behind the sprite.
          bool nearer = scandepth1[p] < depth || scandepth2[p] < depth;
          if (!nearer) return false;
          return spriteinfrontofwall(s, scanwall[p]) == 0 || (scandepth1[p] < depth && scandepth2[p] < depth);
        }))
      return;
    int64_t ustep = (int64_t(tw) << 24) / W;
    for (int32_t x = x1; x <= x2; x++) {
      // Samples at the pixel's centre, hence 128. With tw 64, W 16384 and left 0, ustep is 65536
      // and column 10 gives 2688 / 256, texel 10.
      int64_t u = ((int64_t(x) * 256 + 128 - left) * ustep) >> 24;
      u = std::clamp<int64_t>(u, 0, tw - 1);
      columntexu[x] = int32_t((s.flags & 4) ? tw - 1 - u : u);
      // The same depth in each column is what allows the single quad requested below.
      columndepth[x] = Narrow32((int64_t(depth) * gView.yscalewinv) >> 19);
    }
    DrawSurfaceColumns(x1, x2, true);
  } else if (kind == 0x10) {
    int32_t sx1, sy1, sx2, sy2;
    wallspritesegment(s, &sx1, &sy1, &sx2, &sy2);
    // projectsegment accepts ends running left to right as the eye sees them, so a sprite seen
    // from behind is passed with its ends swapped. With flag 0x40 it has no back to show.
    bool back = !segmentfaceseye(sx1, sy1, sx2, sy2);
    if (back && (s.flags & 0x40)) return;
    int32_t slot = kSpriteSlot;
    bool ok = back ? projectsegment(slot, sx2, sy2, sx1, sy1, 0, s.sectnum)
                   : projectsegment(slot, sx1, sy1, sx2, sy2, 0, s.sectnum);
    if (!ok) return;
    int32_t x1 = scancol1[slot], x2 = scancol2[slot];
    flatwalledge(maskTop, slot, Narrow32(zt - viewposz));
    flatwalledge(maskBottom, slot, Narrow32(zb - viewposz));
    for (int32_t x = x1; x <= x2; x++) {
      maskTop[x] = std::max<int16_t>(maskTop[x], int16_t(windowtop[viewx1 + x] - viewy1));
      maskBottom[x] = std::min<int16_t>(maskBottom[x], int16_t(windowbottom[viewx1 + x] - viewy1));
    }
    // The sprite's nearer end stands for its depth, so a wall must come closer than that end to
    // count as nearer.
    int32_t sd = std::min(scandepth1[slot], scandepth2[slot]);
    if (!ApplyClipRecords(x1, x2, [&](int32_t p) {
          bool nearer = scandepth1[p] < sd || scandepth2[p] < sd;
          if (!nearer || p == slot) return false;
          return spriteinfrontofwall(s, scanwall[p]) == 0 || (scandepth1[p] < sd && scandepth2[p] < sd);
        }))
      return;
    // Texture columns like a wall of the sprite's width.
    int64_t rx1 = scanrotx1[slot], d1 = scanrotdepth1[slot], rx2 = scanrotx2[slot], d2 = scanrotdepth2[slot];
    // Solves for the fraction f along the segment whose projection is column x, which makes the
    // texture perspective correct. For ends (-1000, 1000) and (1000, 1000) the centre column gives
    // f 32768, the middle of the tile. The unclipped ends are used so that the picture does not
    // slide at the view's edge.
    for (int32_t x = x1; x <= x2; x++) {
      int64_t dx = x - halfviewwidth;
      int64_t num = rx1 * halfviewwidth - dx * d1;
      int64_t den = dx * (d2 - d1) - (rx2 - rx1) * halfviewwidth;
      int64_t f = den != 0 ? (num << 16) / den : 0;
      // Stopping at 65535 keeps u at tw - 1 or less, since f * tw stays below tw << 16.
      f = std::clamp<int64_t>(f, 0, 65535);
      int64_t u = (f * tw) >> 16;
      // Swapped ends already reverse the picture, so the mirror flag and the back view cancel each
      // other.
      if (back != ((s.flags & 4) != 0)) u = tw - 1 - u;
      columntexu[x] = int32_t(u);
      int64_t d = d1 + (((d2 - d1) * f) >> 16);
      columndepth[x] = Narrow32((d * gView.yscalewinv) >> 19);
    }
    DrawSurfaceColumns(x1, x2, false);
  } else {
    if (!DrawFloorSprite(s, tile, depth)) return;
  }
  // The early returns above skip this, so a sprite hidden by walls is not marked. One bit per
  // sprite: owner 13 sets bit 5 of byte 1.
  if (trackseen && owner >= 0 && owner < kMaxSprites) seensprites[owner >> 3] |= uint8_t(1 << (owner & 7));
}

// A floor sprite: each window row meets the sprite's plane at one distance,
// so the sprite's texture runs affinely along the row; every pixel is tested
// against the sprite's four edges.
bool DrawFloorSprite(const SpriteRec& s, int32_t tile, int32_t depth) {
  int64_t h = int64_t(s.z) - viewposz;
  // A plane at eye height is seen edge-on and has no rows.
  if (h == 0) return false;
  if (s.flags & 0x40) {
    bool above = viewposz < s.z;
    // A one-sided sprite shows from above, or from below when flag 8 turns it over.
    if ((s.flags & 8) ? above : !above) return false;
  }
  int32_t cx[4], cy[4];
  floorspritecorners(s, s.x, s.y, cx, cy);
  // World coordinates x 16 relative to corner 0.
  int64_t e1x = (int64_t(cx[1]) - cx[0]) * 16, e1y = (int64_t(cy[1]) - cy[0]) * 16;
  int64_t e3x = (int64_t(cx[3]) - cx[0]) * 16, e3y = (int64_t(cy[3]) - cy[0]) * 16;
  // Cross product of the two edges that leave corner 0. Zero means they have no area between them,
  // and its sign depends on which way the corners run.
  int64_t det = e1x * e3y - e1y * e3x;
  if (det == 0) return false;
  int32_t tw = tilewidth[tile], th = tileheight[tile];
  int64_t cosv = gView.cosang, sinv = gView.sinang;
  // Rows the plane can show: below the horizon for a plane under the eye.
  int32_t y1 = h > 0 ? std::max(horizonrow + 1, 0) : 0;
  int32_t y2 = h > 0 ? viewheight - 1 : std::min(horizonrow - 1, viewheight - 1);
  if (y1 > y2) return false;
  static int32_t rowFirst[kMaxViewRows], rowLast[kMaxViewRows];
  struct RowMap {
    int64_t a, b, c, d;  // u = (a + b x) / det, v = (c + d x) / det
    int32_t dist;
  };
  static RowMap rows[kMaxViewRows];
  int32_t cmin = viewwidth, cmax = -1;
  for (int32_t y = y1; y <= y2; y++) {
    // First greater than last marks a row with nothing to draw, and stays so unless a hit is found
    // below.
    rowFirst[y] = 1;
    rowLast[y] = 0;
    int64_t r = int64_t(y) - horizonrow;
    // The horizon row never meets the plane and would divide by zero.
    if (r == 0) continue;
    // Forward distance x 16 of the row, and the lateral step per column.
    int64_t fwd = (h * gView.yscalew * 16) / (8192 * r);
    if (fwd <= 0) continue;
    int64_t latStep = (fwd * viewxscale) / (int64_t(65536) * std::max(halfviewwidth, 1));
    int64_t px0 = int64_t(viewposx) * 16 - int64_t(cx[0]) * 16, py0 = int64_t(viewposy) * 16 - int64_t(cy[0]) * 16;
    // Point at column x: eye + fwd * dir + (x - hw) * latStep * right.
    int64_t qx0 = px0 + ((fwd * cosv) >> 14) + ((-halfviewwidth * latStep * -sinv) >> 14);
    int64_t qy0 = py0 + ((fwd * sinv) >> 14) + ((-halfviewwidth * latStep * cosv) >> 14);
    int64_t sx = (latStep * -sinv) >> 14, sy = (latStep * cosv) >> 14;
    RowMap& m = rows[y];
    // Cramer's rule for the position along the two edges, kept as numerators over det. They are
    // linear in x, so b and d are plain steps per column.
    m.a = qx0 * e3y - qy0 * e3x;
    m.b = sx * e3y - sy * e3x;
    m.c = e1x * qy0 - e1y * qx0;
    m.d = e1x * sy - e1y * sx;
    m.dist = Narrow32(fwd >> 4);
    int32_t first = -1, last = -2;
    for (int32_t x = 0; x < viewwidth; x++) {
      int64_t u = m.a + m.b * x, v = m.c + m.d * x;
      if (det < 0) {
        u = -u;
        v = -v;
      }
      int64_t ad = det < 0 ? -det : det;
      // Compares against the size of det and so avoids a division per pixel. The sprite's outline
      // is convex, so its hits in a row form one run and the first and last describe it.
      if (u >= 0 && u < ad && v >= 0 && v < ad) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    rowFirst[y] = first;
    rowLast[y] = last;
    cmin = std::min(cmin, first);
    cmax = std::max(cmax, last);
  }
  if (cmin > cmax) return false;
  for (int32_t x = cmin; x <= cmax; x++) {
    maskTop[x] = int16_t(windowtop[viewx1 + x] - viewy1);
    maskBottom[x] = int16_t(windowbottom[viewx1 + x] - viewy1);
  }
  if (!ApplyClipRecords(cmin, cmax, [&](int32_t p) {
        bool nearer = scandepth1[p] < depth || scandepth2[p] < depth;
        if (!nearer) return false;
        return spriteinfrontofwall(s, scanwall[p]) == 0 || (scandepth1[p] < depth && scandepth2[p] < depth);
      }))
    return false;
  if (!BindForDraw(tile, 1)) return false;
  const uint8_t* table = ShadeTable(s.lookup);
  if (table == nullptr) return false;
  const uint8_t* pixels = waloff[tile];
  bool translucent = (s.flags & 2) != 0;
  if (!tiletargetactive) {
    if (translucent) glideModeTranslucent();
    else glideModeMasked();
  }
  double sh, sw, rh, rw;
  {
    // Texture coordinates give 256 to the longer side: a 64 by 128 texture has rh 128 and rw 256.
    // A resampled tile fills its texture, so texels are divided by the tile's size; otherwise by
    // the padded size.
    int32_t H = 1, W = 1;
    while (H < th) H <<= 1;
    while (W < tw) W <<= 1;
    if (!tiletargetactive) {
      H = std::max(glideTexHeight, 1);
      W = std::max(glideTexWidth, 1);
    }
    int32_t mm = std::max(H, W);
    rh = 256.0 * H / mm;
    rw = 256.0 * W / mm;
    sh = (!tiletargetactive && glideTexResampled) ? th : H;
    sw = (!tiletargetactive && glideTexResampled) ? tw : W;
  }
  int32_t sect = (s.sectnum >= 0 && s.sectnum < numsectors) ? s.sectnum : 0;
  int64_t vis = Abs64((int64_t(SectorVisibility(gView.flatvis, sect)) * h) >> 10);
  auto texel = [&](const RowMap& m, int32_t x, int64_t* tu, int64_t* tv) {
    int64_t u = m.a + m.b * x, v = m.c + m.d * x;
    // u * tw / det turns the fraction along the edge into a texel column; the flips come after the
    // clamp so they stay inside the tile.
    int64_t col = DivTrunc64(u * tw, det), row = DivTrunc64(v * th, det);
    col = std::clamp<int64_t>(col, 0, tw - 1);
    row = std::clamp<int64_t>(row, 0, th - 1);
    if (s.flags & 4) col = tw - 1 - col;
    if (s.flags & 8) row = th - 1 - row;
    *tu = col;
    *tv = row;
  };
  for (int32_t y = y1; y <= y2; y++) {
    if (rowFirst[y] > rowLast[y]) continue;
    const RowMap& m = rows[y];
    // Distance is constant along a row, so one shade row serves all its pixels. Each shade row has
    // 256 entries.
    const uint8_t* shadeRow = table + 256 * std::clamp(gGame.tileShadeLookup(Narrow32((m.dist * vis) >> 16), gSurf.shade), 0, 255);
    int32_t x = rowFirst[y];
    while (x <= rowLast[y]) {
      while (x <= rowLast[y] && !(maskTop[x] <= y && y < maskBottom[x])) x++;
      int32_t a = x;
      while (x <= rowLast[y] && maskTop[x] <= y && y < maskBottom[x]) x++;
      int32_t b = x - 1;
      // Happens when no visible pixel was left; x is already past the row's end, so the loop
      // stops.
      if (a > b) continue;
      if (gProbeLive && y == gProbeWY && gProbeWX >= a && gProbeWX <= b) {
        int64_t tu, tv;
        texel(m, gProbeWX, &tu, &tv);
        // A see-through texel does not count as a hit, but a tile without pixels in memory does.
        if (pixels == nullptr || pixels[tu * th + tv] != 255) ProbeRecord(gProbeTarget);
      }
      if (tiletargetactive) {
        for (int32_t xx = a; xx <= b; xx++) {
          int64_t tu, tv;
          texel(m, xx, &tu, &tv);
          uint8_t t = pixels[tu * th + tv];
          uint8_t* dest = DestPixel(xx, y);
          if (t == 255 || dest == nullptr) continue;
          uint8_t c = shadeRow[t];
          // The reverse mode swaps which of the two colours picks the table row.
          if (translucent && transtable) c = transreverse ? transtable[*dest + c * 256] : transtable[*dest * 256 + c];
          *dest = c;
        }
      } else {
        // The far end is taken at b + 1, the right edge of pixel b, matching the span passed to
        // glideTexturedRow.
        double u0 = double(m.a + m.b * a) * tw / double(det), u1 = double(m.a + m.b * (b + 1)) * tw / double(det);
        double v0 = double(m.c + m.d * a) * th / double(det), v1 = double(m.c + m.d * (b + 1)) * th / double(det);
        if (s.flags & 4) {
          u0 = tw - u0;
          u1 = tw - u1;
        }
        if (s.flags & 8) {
          v0 = th - v0;
          v1 = th - v1;
        }
        // Tiles are stored column by column, so s follows the tile's rows and t its columns. The
        // right end is passed first below, which is why it takes S0 and T0.
        glideS1 = float(v0 / sh * rh);
        glideT1 = float(u0 / sw * rw);
        glideS0 = float(v1 / sh * rh);
        glideT0 = float(u1 / sw * rw);
        glideOow0 = glideOow1 = 1.0f;
        glideSetShade(shadeRow);
        glideTexturedRow(viewx1 + b + 1, viewy1 + y, viewx1 + a, viewy1 + y);
      }
      if (translucent) addpixelcount(overdrawpixels, int64_t(b) - a + 1);
    }
  }
  gGame.netPollInput();
  return true;
}

// Shell sort by rising depth, with gaps such as 7, 3, 1 for ten sprites, so the farthest ends up
// last. Sprites of equal depth are then ordered by height against the eye.
void SortSprites() {
  int32_t n = spritesortcnt;
  int32_t gap = 1;
  while (gap * 2 + 1 < n) gap = gap * 2 + 1;
  for (; gap > 0; gap >>= 1) {
    for (int32_t i = gap; i < n; i++) {
      for (int32_t j = i - gap; j >= 0 && spritedepth[j] > spritedepth[j + gap]; j -= gap) {
        std::swap(spritedepth[j], spritedepth[j + gap]);
        std::swap(viewspriteorder[j], viewspriteorder[j + gap]);
        std::swap(spritescreenx[j], spritescreenx[j + gap]);
      }
    }
  }
  // Flipping the lowest bit makes the marker differ from the last depth, so the loop below also
  // closes the final run.
  spritedepth[n] = spritedepth[n > 0 ? n - 1 : 0] ^ 1;
  int32_t start = 0;
  for (int32_t i = 1; i <= n; i++) {
    if (spritedepth[i] == spritedepth[start]) continue;
    if (i - start >= 2) {
      for (int32_t k = start; k < i; k++) {
        const SpriteRec& s = *viewspriteorder[k];
        int32_t t = ClampTile(s.picnum);
        int64_t half = int64_t(tileheight[t]) * s.scaley * 2;
        int64_t key = s.z;
        if ((s.flags & 0x30) != 0x20) {
          key -= (int64_t(int8_t(tileanim[t] >> 16)) + s.offsety) * s.scaley * 4;
          if (!(s.flags & 0x80)) key -= half;
        }
        // A sprite that spans the eye's height counts as level with it, ranks first in its run and
        // is drawn over the others.
        if (Abs64(key - viewposz) <= half) key = viewposz;
        spritetiekey[k] = Narrow32(key);
      }
      auto rank = [&](int32_t k) { return Abs64(int64_t(spritetiekey[k]) - viewposz); };
      for (int32_t a = start; a < i; a++)
        for (int32_t b = a + 1; b < i; b++) {
          // Equal heights fall back to statnum: the lower one goes earlier in the list and is
          // therefore drawn later. spritedepth needs no swap within a run, as its values are
          // equal.
          bool swap = rank(b) < rank(a) ||
                      (rank(b) == rank(a) && viewspriteorder[b]->statnum < viewspriteorder[a]->statnum);
          if (swap) {
            std::swap(viewspriteorder[a], viewspriteorder[b]);
            std::swap(spritescreenx[a], spritescreenx[b]);
            std::swap(spritetiekey[a], spritetiekey[b]);
          }
        }
    }
    start = i;
  }
}
}  // namespace

void rendermaskedlayer() {
  ProbeBeginMasked();
  IndexClipRecords();
  for (int32_t i = 0; i < spritesortcnt; i++) viewspriteorder[i] = &viewsprite[i];
  // Runs downward because a dropped sprite is replaced by the last one, whose depth and column
  // have then already been worked out.
  for (int32_t i = spritesortcnt - 1; i >= 0; i--) {
    int32_t rx;
    int32_t d = SpriteDepth(*viewspriteorder[i], &rx);
    if (d > 1024) {
      spritescreenx[i] = Narrow32(DivTrunc64((int64_t(rx) + d) * (int64_t(viewwidth) << 7), d));
    } else if ((viewspriteorder[i]->flags & 0x30) == 0) {
      spritesortcnt--;
      viewspriteorder[i] = viewspriteorder[spritesortcnt];
      spritedepth[i] = spritedepth[spritesortcnt];
      spritescreenx[i] = spritescreenx[spritesortcnt];
      continue;
    } else {
      // Wall and floor sprites can reach into view although their origin is too near or behind, so
      // they stay, without a usable column.
      spritescreenx[i] = 0;
    }
    spritedepth[i] = d;
  }
  SortSprites();
  while (spritesortcnt > 0 && maskwallcount > 0) {
    int32_t w = maskwallcount - 1;
    int32_t z = maskwalls[w];
    int32_t nw = scanwall[z];
    // The farthest sprite lies in front of the farthest wall, so the wall goes first, but only
    // after any nearer-sorted sprites that stand behind it.
    if (spriteinfrontofwall(*viewspriteorder[spritesortcnt - 1], nw)) {
      for (int32_t i = spritesortcnt - 2; i >= 0; i--) {
        SpriteRec& s = *viewspriteorder[i];
        int32_t col = spritescreenx[i] >> 8;
        if (s.owner >= 0 && col >= scancol1[z] && col <= scancol2[z] && !spriteinfrontofwall(s, nw)) {
          drawviewsprite(i);
          // Changes the view's copy, not the world's sprite; the mark lets the loop below drop it
          // from the list.
          s.owner = -1;
        }
      }
      int32_t j = 0;
      for (int32_t i = 0; i < spritesortcnt; i++) {
        // The last sprite is kept whatever its owner, as it is the one just found to be in front
        // of the wall.
        if (viewspriteorder[i]->owner < 0 && i != spritesortcnt - 1) continue;
        viewspriteorder[j] = viewspriteorder[i];
        spritedepth[j] = spritedepth[i];
        spritescreenx[j] = spritescreenx[i];
        j++;
      }
      spritesortcnt = j;
      drawmaskedwall(w);
      maskwallcount--;
    } else {
      drawviewsprite(spritesortcnt - 1);
      spritesortcnt--;
    }
  }
  while (spritesortcnt > 0) drawviewsprite(--spritesortcnt);
  while (maskwallcount > 0) drawmaskedwall(--maskwallcount);
  ProbeEndMasked();
}

namespace {

// Shade row of the current masked surface at a column's depth.
int32_t MaskedShadeRow(int32_t depth) {
  return std::clamp(gGame.tileShadeLookup(MulShr(depth, gSurf.visibility, 16), gSurf.shade), 0, 255);
}

// Records the current masked surface when the probe point falls on one of
// its texels that is not see-through (255), in columns x1..x2.

void ProbeMaskedColumn(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom, const int32_t* depth,
                       const int32_t* texu, const uint8_t* pixels) {
  if (!gProbeLive) return;
  int32_t x = gProbeWX;
  if (x < x1 || x > x2 || x < 0 || x >= viewwidth) return;
  // Repeats the drawer's clipping and texture arithmetic, so the probe tests the texel that lands
  // on its pixel.
  int32_t t = std::max<int32_t>(top[x], windowtop[viewx1 + x] - viewy1);
  int32_t b = std::min<int32_t>(bottom[x], windowbottom[viewx1 + x] - viewy1);
  if (gProbeWY < t || gProbeWY >= b) return;
  int32_t w = tilewidth[gSurf.tile], h = tileheight[gSurf.tile];
  if (pixels != nullptr && w > 0 && h > 0) {
    uint32_t u = uint32_t(texu[x] + gSurf.panx);
    if (u >= uint32_t(w)) u %= uint32_t(w);
    int32_t vstep = WrapMul(depth[x], gSurf.vstep);
    int32_t vstart = WrapAdd(gSurf.vbase, WrapMul(t - horizonrow + 1, vstep));
    uint32_t pos = uint32_t(vstart) + uint32_t(gProbeWY - t) * uint32_t(vstep);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so a one-row tile is answered
    // without the shift.
    uint32_t i = (gSurf.vshift <= 0 || gSurf.vshift >= 32) ? 0 : pos >> gSurf.vshift;
    if (i >= uint32_t(h)) i %= uint32_t(h);
    if (pixels[size_t(u) * size_t(h) + i] == 255) return;
  }
  ProbeRecord(gProbeTarget);
}

}  // namespace

void drawmaskedcolumns(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom, const int32_t* depth,
                       const int32_t* texu, bool singleQuad) {
  int32_t tile = gSurf.tile;
  settiledrawn(tile);
  int32_t w = tilewidth[tile], h = tileheight[tile];
  if (w <= 0 || h <= 0) return;
  if (top[x1] > viewheight && top[x2] > viewheight) return;
  if (bottom[x1] < 0 && bottom[x2] < 0) return;
  if (!BindForDraw(tile, 1)) return;
  if (!tiletargetactive) glideModeMasked();
  const uint8_t* pixels = waloff[tile];
  const uint8_t* table = ShadeTable(gSurf.lookup);
  if (table == nullptr) return;
  int32_t hexp = tilesizelog[tile] >> 4;
  bool hpow = (1 << hexp) == h;
  setmaskedcolumnshift(gSurf.vshift);
  SetColumnScales(tile);
  const ColumnSource src{pixels, h, hexp, hpow};
  ProbeMaskedColumn(x1, x2, top, bottom, depth, texu, pixels);
  // An upright, unclipped surface on the screen is one quad (never while a
  // tile is the target, whose pixels come from the columns).
  if (singleQuad && !tiletargetactive && x2 > x1) {
    int32_t t0 = std::max<int32_t>(top[x1], windowtop[viewx1 + x1] - viewy1);
    int32_t b0 = std::min<int32_t>(bottom[x1], windowbottom[viewx1 + x1] - viewy1);
    // Equal depth and equal row limits over all columns mean that one texture step fits the whole
    // surface; otherwise the columns below draw it.
    bool same = b0 > t0 && depth[x1] == depth[x2];
    for (int32_t x = x1 + 1; x <= x2 && same; x++) {
      same = std::max<int32_t>(top[x], windowtop[viewx1 + x] - viewy1) == t0 &&
             std::min<int32_t>(bottom[x], windowbottom[viewx1 + x] - viewy1) == b0;
    }
    if (same) {
      const uint8_t* row =
          table + 256 * MaskedShadeRow(depth[x1]);
      int32_t vstep = WrapMul(depth[x1], gSurf.vstep);
      int32_t vstart = WrapAdd(gSurf.vbase, WrapMul(t0 - horizonrow + 1, vstep));
      ColumnCoords(uint32_t(vstart), vstep, b0 - t0, texu[x1]);
      // ColumnCoords leaves its results in globals, so the first column's are saved before the
      // call for the last column.
      float s0 = glideS0, s1 = glideS1, ta = glideT0;
      ColumnCoords(uint32_t(vstart), vstep, b0 - t0, texu[x2]);
      float tb = glideT0;
      // The quad's corners are pixel boundaries: columns x1..x2, rows t0..b0 - 1;
      // the texture runs from the first column's texel to one past the last's.
      double step = x2 > x1 ? (double(tb) - ta) / (x2 - x1) : 0;
      // Texels belong to column centres, so both sides move out by half a step. Columns 10..13
      // with t from 20 to 26 have step 2 and run from 19 to 27, four columns of 2.
      float tl = float(ta - step * 0.5), tr = float(tb + step * 0.5);
      double rs = (double(s1) - s0) / (b0 - t0);
      float st = float(s0 - rs * 0.5), sb = float(s1 - rs * 0.5);
      glideSetShade(row);
      glideTexturedQuad(viewx1 + x1, viewy1 + t0, viewx1 + x2 + 1, viewy1 + t0, viewx1 + x1, viewy1 + b0, viewx1 + x2 + 1,
                        viewy1 + b0, st, tl, st, tr, sb, tl, sb, tr);
      addpixelcount(overdrawpixels, (int64_t(x2) - x1 + 1) * (b0 - t0));
      gGame.netPollInput();
      return;
    }
  }
  for (int32_t x = x1; x <= x2; x++) {
    int32_t t = std::max<int32_t>(top[x], windowtop[viewx1 + x] - viewy1);
    int32_t b = std::min<int32_t>(bottom[x], windowbottom[viewx1 + x] - viewy1);
    if (b <= t) continue;
    const uint8_t* row = table + 256 * MaskedShadeRow(depth[x]);
    uint32_t u = uint32_t(texu[x] + gSurf.panx);
    if (u >= uint32_t(w)) u %= uint32_t(w);
    DrawTextureColumn(x, t, b, u, depth[x], row, src, drawmaskedcolumn);
  }
  gGame.netPollInput();
}

// Takes depth and texture columns from columndepth and columntexu, which the caller must have
// filled, and limits x to the view before reading any of the arrays.
void drawtranslucentcolumns(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom) {
  int32_t tile = gSurf.tile;
  settiledrawn(tile);
  int32_t w = tilewidth[tile], h = tileheight[tile];
  if (w <= 0 || h <= 0) return;
  if (!BindForDraw(tile, 1)) return;
  if (!tiletargetactive) glideModeTranslucent();
  const uint8_t* pixels = waloff[tile];
  const uint8_t* table = ShadeTable(gSurf.lookup);
  if (table == nullptr) return;
  int32_t hexp = tilesizelog[tile] >> 4;
  bool hpow = (1 << hexp) == h;
  settranscolumnshift(gSurf.vshift);
  SetColumnScales(tile);
  const ColumnSource src{pixels, h, hexp, hpow};
  ProbeMaskedColumn(std::max(x1, 0), std::min(x2, viewwidth - 1), top, bottom, columndepth, columntexu, pixels);
  for (int32_t x = std::max(x1, 0); x <= x2 && x < viewwidth; x++) {
    int32_t t = std::max<int32_t>(top[x], windowtop[viewx1 + x] - viewy1);
    int32_t b = std::min<int32_t>(bottom[x], windowbottom[viewx1 + x] - viewy1);
    if (b <= t) continue;
    const uint8_t* row =
        table + 256 * MaskedShadeRow(columndepth[x]);
    uint32_t u = uint32_t(columntexu[x] + gSurf.panx);
    if (u >= uint32_t(w)) u %= uint32_t(w);
    DrawTextureColumn(x, t, b, u, columndepth[x], row, src, drawtranscolumn);
    addpixelcount(overdrawpixels, int64_t(b) - t);
  }
  gGame.netPollInput();
}
