/*
 * Answers geometry questions about the map: which sector holds a point, what a ray strikes, where
 * floor and ceiling lie, what is within a radius and whether one point sees another. Traces leave
 * their result in the shared gTraceHit, and a continued trace starts from it, so it must be read
 * before the next trace. The engine's trace limit is global too: it is set before a trace and
 * opened again afterwards. The portal tables link sectors through pairs of marker sprites, which
 * the floor and ceiling queries, TraceVectorHits and PortalLineOfSight follow. Range, radius and
 * distance arguments count 16 map units horizontally and 256 vertically.
 */
#include "src/gameutil.h"

#include <cstring>

#include "src/db.h"
#include "src/engine/fixmath.h"
#include "src/engine/geometry.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"

static constexpr char kSourceName[] = "src\\gameutil";

// Overwritten by each trace; an index of -1 means that kind of thing was not hit.
TraceHit gTraceHit;
int32_t gFrameRate;
// For each sector the sprite index of its portal marker, negative when the surface has none. The
// marker's owner field leads to the partner marker.
int16_t gFloorPortal[kMaxSectors];
int16_t gCeilingPortal[kMaxSectors];

namespace {
// Zero would name sprite 0 as a marker: no portals until the level scan.
struct PortalTablesStart {
  PortalTablesStart() {
    for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  }
} gPortalTablesStart;
}  // namespace

namespace {

// A ring of the clock values of the last 64 calls. gFrameIndex points at the oldest one, which the
// next call replaces.
int32_t gFrameClock[64];
int gFrameIndex;

constexpr int32_t kNoLimit = 0x1FFFFFFF;
// Bounds the passes of TraceVectorHits, since portals that lead back to each other could keep one
// trace going without end.
constexpr int kMaxContinuations = 256;

// Tests against the sectors in use, not the array size, so an index below kMaxSectors can still
// fail.
inline bool IsSector(int s) { return s >= 0 && s < numsectors; }

// A point qualifies when it lies inside the sector and, with height, between
// its ceiling and floor inclusive.
bool Qualifies(int32_t x, int32_t y, int32_t z, int s, bool useZ) {
  if (pointinsector(x, y, s) != 1) return false;
  if (!useZ) return true;
  int32_t c, f;
  ceilfloorzatpoint(s, x, y, &c, &f);
  // Heights grow downwards, so the ceiling has the smaller z.
  return c <= z && z <= f;
}

// Tries the sector given, then its direct neighbours, then the whole map. The order matters where
// sectors overlap: the nearest candidate to the old sector wins. Returns 0 and leaves *nSector
// alone when no sector qualifies.
int Locate(int32_t x, int32_t y, int32_t z, int* nSector, bool useZ) {
  dassert(*nSector >= 0 && *nSector < kMaxSectors);
  int s = *nSector;
  if (Qualifies(x, y, z, s, useZ)) return 1;
  if (IsSector(s)) {
    const SectorRec& sec = sector[s];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      int k = wall[w].othersector;
      if (k >= 0 && Qualifies(x, y, z, k, useZ)) {
        *nSector = k;
        return 1;
      }
    }
  }
  // The lowest index wins here, so the result does not depend on anything but the map.
  for (int i = 0; i < numsectors; i++) {
    if (Qualifies(x, y, z, i, useZ)) {
      *nSector = i;
      return 1;
    }
  }
  return 0;
}

// Sets the engine's trace limit to range x 16 units along the sprite's facing.
void SetTraceLimit(const SpriteRec& s, int32_t range) {
  // A range of 0 means no limit, not a trace of no length.
  if (range == 0) {
    tracelimitx = tracelimity = kNoLimit;
    return;
  }
  // The cosine is scaled by 2^30, and 512 is a quarter of the 2048-unit circle, so Cos(angle -
  // 512) is the sine. A range of 100 at angle 0 gives a reach of 1600 and puts the limit at s.x +
  // 1600, s.y.
  int32_t reach = WrapShl(range, 4);
  tracelimitx = WrapAdd(s.x, MulShr(reach, Cos(s.angle), 30));
  tracelimity = WrapAdd(s.y, MulShr(reach, Cos(s.angle - 512), 30));
}

// Must follow every limited trace, or the next one in the engine would still be cut short.
void ResetTraceLimit() { tracelimitx = tracelimity = kNoLimit; }

// The start is passed by value, so callers may hand in gTraceHit's own coordinates although the
// call overwrites them.
int Trace(int32_t x, int32_t y, int32_t z, int nSector, int32_t dx, int32_t dy, int32_t dz, uint32_t mask) {
  return tracehit(x, y, z, nSector, dx, dy, dz, &gTraceHit.hitsect, &gTraceHit.hitwall, &gTraceHit.hitsprite,
                  &gTraceHit.hitx, &gTraceHit.hity, &gTraceHit.hitz, mask);
}

// Checks upper bounds only: -1 passes, as it stands for no hit.
bool HitIndicesValid() {
  return gTraceHit.hitsprite < kMaxSprites && gTraceHit.hitwall < kMaxWalls && gTraceHit.hitsect < kMaxSectors;
}

// Wraps a texel coordinate into 0 to size - 1, negative ones too. Size 64 takes -1 to 63 by the
// mask; size 48 takes -5 to 43 by the corrected remainder. The size must be positive.
inline int WrapToSize(int32_t v, int32_t size) {
  if ((size & (size - 1)) == 0) return v & (size - 1);
  int32_t m = v % size;
  return m < 0 ? m + size : m;
}

// The texel of a face sprite struck by the trace; -1 when the hit point lies
// outside the picture.
int SpriteTexel(const SpriteRec& spr, int32_t dx, int32_t dy) {
  int t = spr.picnum;
  int32_t tw = tilewidth[t], th = tileheight[t];
  int32_t height = th * spr.scaley * 4;
  dassert(height > 0);
  // tileanim packs two signed bytes: bits 16 to 23 are the vertical picture offset, bits 8 to 15
  // the horizontal one.
  int32_t yoff = int8_t(uint32_t(tileanim[t]) >> 16), xoff = int8_t(uint32_t(tileanim[t]) >> 8);
  int32_t top = spr.z;
  // Despite its name this is the z of the picture's lower edge. A sprite with flag 0x80 has its z
  // at the middle, so the edge lies half a height further down.
  if (spr.flags & 0x80) top = WrapAdd(top, height / 2);
  top = WrapSub(top, yoff * spr.scaley * 4);
  // Counts rows up from the lower edge; flag 8 keeps that count, otherwise it is turned to run
  // from the top. With th 64 and scaley 64 the height is 16384, so a hit 4096 above the edge gives
  // 16 and then row 48.
  int32_t row = DivTrunc32(Mul64(WrapSub(top, gTraceHit.hitz), th), height);
  if (!(spr.flags & 8)) row = th - row;
  int32_t width = (tw * spr.scalex / 4) * 3 / 4;
  // Holds because TraceVectorHits stops at sprites whose width or scale comes to zero before it
  // asks for a texel.
  dassert(width > 0);
  // Distance of the hit from the sprite's centre across the ray, whose
  // horizontal unit is 16384.
  int32_t across = Narrow32((Mul64(WrapSub(gTraceHit.hity, spr.y), dx) - Mul64(WrapSub(gTraceHit.hitx, spr.x), dy)) >> 14);
  // The middle column, moved by the picture offset and the scaled distance. With tw 64, width 768
  // and across 192 this is 32 + 16 = 48 when xoff is 0.
  int32_t col = tw / 2 + xoff + DivTrunc32(Mul64(across, tw), width);
  if (row < 0 || row >= th || col < 0 || col >= tw) return -1;
  const uint8_t* p = tileFetch(t);
  // Without picture data the answer is 0, which the caller takes as solid, since only 255 and -1
  // let a trace pass.
  if (!p) return 0;
  // Tiles are stored column by column, so a column step is th bytes.
  return p[col * th + row];
}

// The texel of a masked wall's middle tile at the hit point.
int MaskedWallTexel(const WallRec& w, int32_t nextCeil, int32_t nextFloor) {
  int t = w.maskpicnum;
  int32_t tw = tilewidth[t], th = tileheight[t];
  const WallRec& n = wall[w.nextpoint];
  // Flag 8 mirrors the picture, so the distance is measured from the wall's other end.
  const WallRec& from = (w.flags & 8) ? n : w;
  int32_t len = OctagonalDistance(WrapSub(n.x, w.x), WrapSub(n.y, w.y));
  // Keeps the division below defined for a wall whose two points coincide.
  if (len <= 0) len = 1;
  int32_t along = OctagonalDistance(WrapSub(gTraceHit.hitx, from.x), WrapSub(gTraceHit.hity, from.y));
  // Both lengths use the same approximation, so their ratio holds for slanted walls too. A hit 512
  // along a wall of 1024 with scalex 16 gives column 64, plus the panning.
  int32_t col = WrapAdd(DivTrunc32(int64_t(along) * w.scalex * 8, len), w.panx);
  int32_t ownCeil, ownFloor;
  ceilfloorzatpoint(gTraceHit.hitsect, gTraceHit.hitx, gTraceHit.hity, &ownCeil, &ownFloor);
  // The picture hangs from the lower of the two ceilings, or with flag 4 stands on the higher of
  // the two floors: the edges of the opening between the sectors.
  int32_t reference = (w.flags & 4) ? (ownFloor < nextFloor ? ownFloor : nextFloor)
                                    : (ownCeil > nextCeil ? ownCeil : nextCeil);
  int32_t dz = DivTrunc32(int64_t(gTraceHit.hitz) - reference, 256);
  if (w.flags & 0x100) dz = WrapNeg(dz);
  // pany counts 256ths of the tile height. A hit 8192 below the reference gives dz 32, and with
  // scaley 8 and no panning row 32.
  int32_t row = WrapAdd(DivTrunc32(int64_t(dz) * w.scaley, 8), (th * w.pany) / 256);
  col = WrapToSize(col, tw);
  row = WrapToSize(row, th);
  const uint8_t* p = tileFetch(t);
  if (!p) return 0;
  return p[col * th + row];
}

// Continues a trace through the portal marker m: the point moves by the
// offset from m to its partner.  False when the partner is unusable.
bool ThroughPortal(int m, int32_t* x, int32_t* y, int32_t* z, int* nSector) {
  // The outputs are written only on success, so a caller can go on with its own values after
  // false.
  if (m < 0 || m >= kMaxSprites) return false;
  int p = sprite[m].owner & 0xFFF;
  if (p >= kMaxSprites || !IsSector(sprite[p].sectnum)) return false;
  *x = WrapAdd(*x, WrapSub(sprite[p].x, sprite[m].x));
  *y = WrapAdd(*y, WrapSub(sprite[p].y, sprite[m].y));
  *z = WrapAdd(*z, WrapSub(sprite[p].z, sprite[m].z));
  *nSector = sprite[p].sectnum;
  return true;
}

// The sky, water-depth and portal adjustments shared by the two queries.
void AdjustFloorCeiling(int32_t x, int32_t y, int32_t z, int32_t* ceilz, int32_t* ceilhit, int32_t* floorz,
                        int32_t* floorhit, int32_t clipdist, uint32_t clipmask) {
  // Hit values carry the kind in their upper bits and the index below. The adjustments apply only
  // when the floor found is a sector's, not when a sprite is what lies underneath.
  if ((*floorhit & kHitTypeMask) == kHitSector) {
    int s = *floorhit & kHitIndexMask;
    // A sky floor counts as endlessly far down unless the caller asks for it with mask bit 0x2000.
    if (!(clipmask & 0x2000) && (sector[s].floorflags & 1)) *floorz = 0x7FFFFFFF;
    int x8 = sector[s].extra;
    // Water depth lowers the floor: a depth of 2 adds 2048 to z. An extra index of 0 or less means
    // the sector has no extension record.
    if (x8 > 0 && x8 < kMaxXSectors) *floorz = WrapAdd(*floorz, xsector[x8].waterDepth() * 1024);
    int m = gFloorPortal[s];
    int32_t px = x, py = y, pz = z;
    int ps;
    if (m >= 0 && ThroughPortal(m, &px, &py, &pz, &ps)) {
      int32_t c, ch;
      // The floor beyond the portal replaces both height and hit. The ceiling found there is
      // dropped, because the caller's ceiling is judged by its own portal below.
      floorceilrange(px, py, pz, ps, &c, &ch, floorz, floorhit, clipdist, clipmask);
      // Brings the height back into the caller's frame. With the marker at z 1000, its partner at
      // 5000 and a floor there at 6000, the caller gets 2000.
      int p = sprite[m].owner & 0xFFF;
      *floorz = WrapAdd(*floorz, WrapSub(sprite[m].z, sprite[p].z));
    }
  }
  if ((*ceilhit & kHitTypeMask) == kHitSector) {
    int s = *ceilhit & kHitIndexMask;
    // The smallest 32-bit value: a sky ceiling is endlessly high unless mask bit 0x1000 is given.
    if (!(clipmask & 0x1000) && (sector[s].ceilflags & 1)) *ceilz = int32_t(0x80000000u);
    int m = gCeilingPortal[s];
    int32_t px = x, py = y, pz = z;
    int ps;
    if (m >= 0 && ThroughPortal(m, &px, &py, &pz, &ps)) {
      int32_t f, fh;
      floorceilrange(px, py, pz, ps, ceilz, ceilhit, &f, &fh, clipdist, clipmask);
      int p = sprite[m].owner & 0xFFF;
      *ceilz = WrapAdd(*ceilz, WrapSub(sprite[m].z, sprite[p].z));
    }
  }
}

}  // namespace

// Writes fixed offsets in little-endian order, so the bytes do not depend on the struct's padding
// or the machine. TraceHitRead must keep the same offsets.
void TraceHitWrite(const TraceHit& hit, uint8_t out[kTraceHitSize]) {
  PutLE16(out + 0, uint16_t(hit.hitsect));
  PutLE16(out + 2, uint16_t(hit.hitwall));
  PutLE16(out + 4, uint16_t(hit.hitsprite));
  PutLE32(out + 6, uint32_t(hit.hitx));
  PutLE32(out + 10, uint32_t(hit.hity));
  PutLE32(out + 14, uint32_t(hit.hitz));
}

void TraceHitRead(TraceHit* hit, const uint8_t in[kTraceHitSize]) {
  // Read as signed, so that -1 for no hit survives the round trip.
  hit->hitsect = GetLE16s(in + 0);
  hit->hitwall = GetLE16s(in + 2);
  hit->hitsprite = GetLE16s(in + 4);
  hit->hitx = GetLE32s(in + 6);
  hit->hity = GetLE32s(in + 10);
  hit->hitz = GetLE32s(in + 14);
}

int LocateSectorXYZ(int32_t x, int32_t y, int32_t z, int* nSector) { return Locate(x, y, z, nSector, true); }
int LocateSectorXY(int32_t x, int32_t y, int* nSector) { return Locate(x, y, 0, nSector, false); }

// Call once per frame. The slot about to be replaced holds the clock of 64 calls ago, so the rate
// is an average over 64 frames: a difference of 128 gives 7680 / 128 = 60. When the clock equals
// the slot, rate and slot stay as they are, which also avoids a division by zero.
void MeasureFrameRate() {
  int32_t v = gLogicClock;
  if (v != gFrameClock[gFrameIndex]) {
    gFrameRate = DivTrunc32(7680, WrapSub(v, gFrameClock[gFrameIndex]));
    gFrameClock[gFrameIndex] = v;
  }
  gFrameIndex = (gFrameIndex + 1) & 63;
}

void ResetFrameRate() {
  std::memset(gFrameClock, 0, sizeof gFrameClock);
  gFrameIndex = 0;
  gFrameRate = 0;
}

// Approximates the length as the larger side plus 3/8 of the smaller, without a root: 300 by 400
// gives 400 + 112 = 512 where the true length is 500. It works in 64 bits because the absolute
// value of the smallest 32-bit number does not fit in 32.
int32_t OctagonalDistance(int32_t dx, int32_t dy) {
  int64_t ax = Abs64(dx), ay = Abs64(dy);
  int64_t hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
  return Narrow32(hi + ((3 * lo) >> 3));
}

// Rejects by distance first, as the sight lines cost far more. Height is compared on its own and
// is no part of the combined distance; a value equal to the distance is already too far.
bool SpriteNear(const SpriteRec* pSprite, int32_t x, int32_t y, int32_t z, int nSector, int32_t distance) {
  dassert(pSprite != NULL);
  int32_t dx = Narrow32(Abs64(int64_t(x) - pSprite->x) >> 4);
  int32_t dy = Narrow32(Abs64(int64_t(y) - pSprite->y) >> 4);
  int32_t dz = Narrow32(Abs64(int64_t(z) - pSprite->z) >> 8);
  if (dx >= distance || dy >= distance || dz >= distance) return false;
  if (OctagonalDistance(dx, dy) >= distance) return false;
  int32_t centre = pSprite->z, top = centre, bottom = centre;
  // Value 2 in these bits marks a sprite lying flat: it has no height, so top and bottom stay at
  // the centre.
  if (((pSprite->flags >> 4) & 3) != 2) {
    int t = pSprite->picnum;
    int32_t h = 0, yo = 0;
    if (t >= 0 && t < kMaxTiles) {
      h = tileheight[t];
      yo = int8_t(uint32_t(tileanim[t]) >> 16);
    }
    int32_t s = pSprite->scaley;
    // With a tile height of 64, scaley 64 and no offset, top and bottom lie 8192 above and below
    // the centre. Seeing one of the three points is enough.
    top = WrapSub(centre, s * 4 * (h / 2 + yo));
    bottom = WrapAdd(centre, s * 4 * (h - (h / 2 + yo)));
  }
  int ss = pSprite->sectnum;
  return lineofsight(pSprite->x, pSprite->y, centre, ss, x, y, z, nSector) ||
         lineofsight(pSprite->x, pSprite->y, top, ss, x, y, z, nSector) ||
         lineofsight(pSprite->x, pSprite->y, bottom, ss, x, y, z, nSector);
}

bool WallNear(int nWall, int32_t x, int32_t y, int32_t radius) {
  const WallRec& w = wall[nWall];
  const WallRec& n = wall[w.nextpoint];
  int64_t r = int64_t(radius) * 16;
  int64_t x1 = w.x, y1 = w.y, x2 = n.x, y2 = n.y;
  // A cheap box test around the wall, widened by the radius, settles walls that are far away.
  if (x < (x1 < x2 ? x1 : x2) - r || x > (x1 > x2 ? x1 : x2) + r) return false;
  if (y < (y1 < y2 ? y1 : y2) - r || y > (y1 > y2 ? y1 : y2) + r) return false;
  int64_t dx = x2 - x1, dy = y2 - y1, px = x - x1, py = y - y1;
  // t is the projection of the point on the wall, scaled by the squared length. Below 0 the wall's
  // first point is nearest, above len2 the second.
  Int128 t = Int128(px) * dx + Int128(py) * dy;
  Int128 len2 = Int128(dx) * dx + Int128(dy) * dy;
  Int128 r2 = Int128(r) * r;
  if (t < 0) return Int128(px) * px + Int128(py) * py < r2;
  if (t > len2) {
    int64_t ex = x - x2, ey = y - y2;
    return Int128(ex) * ex + Int128(ey) * ey < r2;
  }
  Int128 cross = Int128(px) * dy - Int128(py) * dx;
  // Compares squared perpendicular distance without division or root. For a wall from (0,0) to
  // (1000,0), the point (500,300) and radius 20, 9.0e10 is below 102400 * 1000000 = 1.024e11, so
  // the wall is near.
  return cross * cross < r2 * len2;
}

int WallHeading(int nWall) {
  const WallRec& w = wall[nWall];
  const WallRec& n = wall[w.nextpoint];
  return vectorangle(WrapSub(n.x, w.x), WrapSub(n.y, w.y));
}

// Turns the wall's direction by a quarter and scales it so that 65536 is one. A wall from (0,0) to
// (1024,0) gives a = 0, b = 64, len 64 and the normal (0, 65536).
void WallUnitNormal(int nWall, int32_t* nx, int32_t* ny) {
  dassert(nWall >= 0 && nWall < kMaxWalls);
  const WallRec& w = wall[nWall];
  const WallRec& n = wall[w.nextpoint];
  int32_t a = WrapSub(w.y, n.y) >> 4;
  int32_t b = WrapSub(n.x, w.x) >> 4;
  int64_t sq = Mul64(a, a) + Mul64(b, b);
  // isqrt takes 32 bits, so a larger sum is held at the maximum; the floor of 1 below keeps the
  // division defined.
  int32_t len = isqrt(sq > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(sq));
  if (len < 1) len = 1;
  *nx = DivTrunc32(Shl64(a, 16), len);
  *ny = DivTrunc32(Shl64(b, 16), len);
}

int TraceRay(SpriteRec* pSprite, int32_t z, int32_t dx, int32_t dy, int32_t dz, uint32_t clipmask, int32_t range) {
  dassert(pSprite != NULL);
  dassert(dx != 0 || dy != 0);
  gTraceHit.hitsect = gTraceHit.hitwall = gTraceHit.hitsprite = -1;
  uint16_t saved = pSprite->flags;
  // Without this bit the trace does not strike the sprite it starts from. The flags must be put
  // back before returning.
  pSprite->flags = uint16_t(saved & ~0x100u);
  SetTraceLimit(*pSprite, range);
  // Heights are 16 times finer than map units, hence the shift of dz.
  Trace(pSprite->x, pSprite->y, z, pSprite->sectnum, dx, dy, WrapShl(dz, 4), clipmask);
  ResetTraceLimit();
  pSprite->flags = saved;

  if (!HitIndicesValid()) return kTraceNone;
  if (gTraceHit.hitsprite >= 0) return kTraceSprite;
  if (gTraceHit.hitwall >= 0) {
    int k = wall[gTraceHit.hitwall].othersector;
    if (k < 0) return kTraceWall;
    // A two-sided wall struck within the far sector's opening stopped the ray by itself, so it is
    // a masked wall; above or below the opening it is a solid step.
    int32_t c, f;
    ceilfloorzatpoint(k, gTraceHit.hitx, gTraceHit.hity, &c, &f);
    return (c < gTraceHit.hitz && gTraceHit.hitz < f) ? kTraceMasked : kTraceWall;
  }
  // z grows downwards: a hit with a larger z than the start is the floor.
  if (gTraceHit.hitsect >= 0) return z < gTraceHit.hitz ? kTraceFloor : kTraceCeiling;
  return kTraceNone;
}

// Follows a shot through whatever does not stop it: clear texels of sprites and masked walls, and
// portals. Each pass judges the hit in gTraceHit and either settles the result or traces on from
// that point, so on return gTraceHit holds the last hit. Bit 0 of flags lets sprites with flags2
// bit 8 be tested by texel as well.
int TraceVectorHits(SpriteRec* pSprite, int32_t sideOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                    int32_t range, int32_t flags) {
  dassert(pSprite != NULL);
  // The low half selects wall flag 0x40, the high half sprite flag 0x100: the bits cleared below
  // to let a trace pass.
  constexpr uint32_t kMask = 0x1000040;
  // Moves the start at right angles to the facing: at angle 0 an offset of 100 adds 100 to y.
  int32_t x = WrapAdd(pSprite->x, MulShr(sideOffset, Cos(pSprite->angle + 512), 30));
  int32_t y = WrapAdd(pSprite->y, MulShr(sideOffset, Cos(pSprite->angle), 30));
  int32_t z = WrapAdd(pSprite->z, zOffset);
  int nSector = pSprite->sectnum;
  int32_t vz = WrapShl(dz, 4);

  gTraceHit.hitsect = gTraceHit.hitwall = gTraceHit.hitsprite = -1;
  SetTraceLimit(*pSprite, range);
  uint16_t saved = pSprite->flags;
  pSprite->flags = uint16_t(saved & ~0x100u);
  Trace(x, y, z, nSector, dx, dy, vz, kMask);
  pSprite->flags = saved;

  int result = kTraceNone;
  for (int pass = 0;; pass++) {
    if (pass >= kMaxContinuations) {
      result = kTraceNone;
      break;
    }
    if (!HitIndicesValid()) break;
    // A hit beyond the range counts as none. For a range of 100, a distance of 1615 still counts
    // and 1616 does not.
    if (range != 0 && (OctagonalDistance(WrapSub(gTraceHit.hitx, pSprite->x), WrapSub(gTraceHit.hity, pSprite->y)) >>
                       4) > range)
      break;
    int hs = gTraceHit.hitsprite, hw = gTraceHit.hitwall, hsect = gTraceHit.hitsect;
    if (hs >= 0) {
      SpriteRec& spr = sprite[hs];
      int t = spr.picnum;
      bool sized = t >= 0 && t < kMaxTiles && tilewidth[t] > 0 && tileheight[t] > 0;
      // A sprite of zero scale has no texel to pass: it counts as solid.
      if (((spr.flags2 & 8) && !(flags & 1)) || (spr.flags & 0x30) || !sized || spr.scalex == 0 ||
          spr.scaley == 0 || (tilewidth[t] * spr.scalex / 4) * 3 / 4 <= 0) {
        // Only upright sprites with a picture can be passed; these stop the shot wherever they are
        // struck.
        result = kTraceSprite;
        break;
      }
      int texel = SpriteTexel(spr, dx, dy);
      if (texel >= 0 && texel != 255) {
        result = kTraceSprite;
        break;
      }
      uint16_t keep = spr.flags;
      // Hides just this sprite for one trace, which starts on it and would otherwise strike it
      // again. The bit goes back at once, so other traces still meet it.
      spr.flags = uint16_t(keep & ~0x100u);
      Trace(gTraceHit.hitx, gTraceHit.hity, gTraceHit.hitz, hsect, dx, dy, vz, kMask);
      spr.flags = keep;
      continue;
    }
    if (hw >= 0) {
      WallRec& w = wall[hw];
      int k = w.othersector;
      if (k < 0) {
        result = kTraceWall;
        break;
      }
      int32_t c, f;
      ceilfloorzatpoint(k, gTraceHit.hitx, gTraceHit.hity, &c, &f);
      // At or above the far ceiling the shot met the solid step over the opening.
      if (c >= gTraceHit.hitz) {
        result = kTraceWall;
        break;
      }
      if (gTraceHit.hitz < f) {
        int mt = w.maskpicnum;
        bool masked = (w.flags & 0x30) && mt >= 0 && mt < kMaxTiles && tilewidth[mt] > 0 && tileheight[mt] > 0;
        // Inside the opening, a blocking wall without a usable picture has no holes to pass and is
        // taken as solid.
        if (!masked) {
          result = kTraceWall;
          break;
        }
        if (MaskedWallTexel(w, c, f) != 255) {
          result = kTraceMasked;
          break;
        }
        // The resumed trace starts on the line shared by both sides, so the blocking bit must be
        // off on the wall and on its twin, and both are restored right after.
        int twin = w.nextwall;
        uint16_t keepWall = w.flags;
        uint16_t keepTwin = twin >= 0 ? wall[twin].flags : 0;
        w.flags = uint16_t(keepWall & ~0x40u);
        if (twin >= 0) wall[twin].flags = uint16_t(keepTwin & ~0x40u);
        Trace(gTraceHit.hitx, gTraceHit.hity, gTraceHit.hitz, hsect, dx, dy, vz, kMask);
        w.flags = keepWall;
        if (twin >= 0) wall[twin].flags = keepTwin;
        continue;
      }
      int own = hsect;
      // A step below the opening between two sky floors reports the floor instead of a wall.
      bool skies = (sector[own].floorflags & 1) && (sector[k].floorflags & 1);
      result = skies ? kTraceFloor : kTraceWall;
      break;
    }
    if (hsect >= 0) {
      // The ray's direction tells which surface was struck; a level ray counts as upwards.
      bool up = dz <= 0;
      int m = up ? gCeilingPortal[hsect] : gFloorPortal[hsect];
      int32_t px = gTraceHit.hitx, py = gTraceHit.hity, pz = gTraceHit.hitz;
      int ps;
      if (m >= 0 && ThroughPortal(m, &px, &py, &pz, &ps)) {
        Trace(px, py, pz, ps, dx, dy, vz, kMask);
        continue;
      }
      result = up ? kTraceCeiling : kTraceFloor;
      break;
    }
    break;
  }
  // The loop ends only by break, so this runs for each outcome.
  ResetTraceLimit();
  return result;
}

void SpriteFloorCeiling(SpriteRec* pSprite, int32_t* ceilz, int32_t* ceilhit, int32_t* floorz, int32_t* floorhit,
                        int32_t clipdist, uint32_t clipmask) {
  dassert(pSprite != NULL);
  uint16_t saved = pSprite->flags;
  // Clears both blocking bits so that the query does not find the sprite itself. They stay off
  // through the adjustment, which may query again beyond a portal.
  pSprite->flags = uint16_t(saved & ~0x101u);
  floorceilrange(pSprite->x, pSprite->y, pSprite->z, pSprite->sectnum, ceilz, ceilhit, floorz, floorhit, clipdist,
                 clipmask);
  AdjustFloorCeiling(pSprite->x, pSprite->y, pSprite->z, ceilz, ceilhit, floorz, floorhit, clipdist, clipmask);
  pSprite->flags = saved;
}

void PointFloorCeiling(int32_t x, int32_t y, int32_t z, int nSector, int32_t* ceilz, int32_t* ceilhit,
                       int32_t* floorz, int32_t* floorhit, int32_t clipdist, uint32_t clipmask) {
  floorceilrange(x, y, z, nSector, ceilz, ceilhit, floorz, floorhit, clipdist, clipmask);
  AdjustFloorCeiling(x, y, z, ceilz, ceilhit, floorz, floorhit, clipdist, clipmask);
}

int32_t MoveWithClip(int32_t* x, int32_t* y, int32_t* z, int* nSector, int32_t xvel, int32_t yvel, int32_t clipdist,
                     int32_t ceildist, int32_t floordist, uint32_t clipmask) {
  int32_t ox = *x, oy = *y, oz = *z;
  int16_t s = int16_t(*nSector);
  // The low 24 bits times 16384 in 32 bits: the bits above 17 shift out.
  int32_t vx = WrapShl(xvel & 0xFFFFFF, 14), vy = WrapShl(yvel & 0xFFFFFF, 14);
  // The mask does not lose the sign: -1 becomes 0xFFFFFF, and shifted by 14 in 32 bits that is
  // -16384.
  int32_t hit = moveclipped(x, y, z, &s, vx, vy, clipdist, ceildist, floordist, clipmask);
  // The engine found no sector for the new place: the whole move is undone and the old sector
  // kept, but the hit is still returned.
  if (s < 0) {
    *x = ox;
    *y = oy;
    *z = oz;
  } else {
    *nSector = s;
  }
  return hit;
}

// Spreads from the start sector through walls within the radius. The output list doubles as the
// queue: sectors appended in the loop are visited by it later. The list ends with -1, for which
// one slot is kept free, and sectorMap, when given, has a bit for each sector listed.
int CollectBlastSectors(int nSector, int32_t x, int32_t y, int32_t radius, int16_t* sectors, uint8_t* sectorMap,
                        int16_t* walls, int sectorCapacity, int wallCapacity) {
  dassert(sectors != NULL);
  uint8_t visited[kMaxSectors / 8] = {};
  if (sectorMap)
    for (int i = 0; i < kMaxSectors / 8; i++) sectorMap[i] = 0;
  int count = 0, wallCount = 0;
  if (sectorCapacity > 1 && IsSector(nSector)) {
    sectors[count++] = int16_t(nSector);
    visited[nSector >> 3] |= uint8_t(1 << (nSector & 7));
    if (sectorMap) sectorMap[nSector >> 3] |= uint8_t(1 << (nSector & 7));
  }
  for (int n = 0; n < count; n++) {
    const SectorRec& sec = sector[sectors[n]];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      int k = wall[w].othersector;
      if (k < 0 || k >= kMaxSectors || (visited[k >> 3] & (1 << (k & 7)))) continue;
      // Marked on first sight, in reach or not, so the first wall that leads to a sector decides
      // about it.
      visited[k >> 3] |= uint8_t(1 << (k & 7));
      if (!WallNear(w, x, y, radius)) continue;
      // When the list is full further sectors are dropped silently; the count never exceeds
      // sectorCapacity - 1.
      if (count < sectorCapacity - 1) {
        sectors[count++] = int16_t(k);
        if (sectorMap) sectorMap[k >> 3] |= uint8_t(1 << (k & 7));
      }
      // Gathers walls that react to shots, are not used up and are in state 0. Extra index 0 means
      // no extension record.
      int xw = wall[w].extra;
      if (walls && wallCount < wallCapacity - 1 && xw > 0 && xw < kMaxXWalls && xwall[xw].onShot() &&
          !xwall[xw].usedUp() && xwall[xw].state() == 0)
        walls[wallCount++] = int16_t(w);
    }
  }
  if (count < sectorCapacity) sectors[count] = -1;
  if (walls && wallCapacity > 0) walls[wallCount] = -1;
  return count;
}

bool SectorsAdjacent(int nSector1, int nSector2) {
  if (!IsSector(nSector1) || !IsSector(nSector2)) return false;
  // Both sides of an opening name each other, so scanning the sector with fewer walls is enough.
  if (sector[nSector2].wallcount < sector[nSector1].wallcount) {
    int t = nSector1;
    nSector1 = nSector2;
    nSector2 = t;
  }
  const SectorRec& sec = sector[nSector1];
  for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++)
    if (wall[w].othersector == nSector2) return true;
  return false;
}

bool PointNear(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t distance) {
  int32_t dx = Narrow32(Abs64(int64_t(x1) - x2) >> 4);
  int32_t dy = Narrow32(Abs64(int64_t(y1) - y2) >> 4);
  int32_t dz = Narrow32(Abs64(int64_t(z1) - z2) >> 8);
  return dx < distance && dy < distance && dz < distance && OctagonalDistance(dx, dy) < distance;
}

// Returns -1 when the point lies on the negative side of the line from the first to the second
// point. For (0,0) to (10,0), the point (5,-3) gives -1 and (5,4) gives 4.
int32_t SegmentDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1, px = int64_t(x) - x1, py = int64_t(y) - y1;
  if (Int128(dx) * py - Int128(px) * dy < 0) return -1;
  Int128 len2 = Int128(dx) * dx + Int128(dy) * dy;
  Int128 t = Int128(px) * dx + Int128(py) * dy;
  int64_t nx = x1, ny = y1;
  // The nearest point is the first end unless the projection falls further along, which also
  // covers a segment of no length.
  if (len2 > 0 && t > 0) {
    if (t >= len2) {
      nx = x2, ny = y2;
    } else {
      nx = x1 + DivTrunc128(t * dx, len2);
      ny = y1 + DivTrunc128(t * dy, len2);
    }
  }
  return OctagonalDistance(Narrow32(int64_t(x) - nx), Narrow32(int64_t(y) - ny));
}

// Spreads like CollectBlastSectors, but a wall counts by the distance of its second point alone,
// not of its nearest point.
int CollectSectorsInRadius(int nSector, int32_t x, int32_t y, int32_t radius, int16_t* sectors, int sectorCapacity) {
  dassert(sectors != NULL);
  uint8_t visited[kMaxSectors / 8] = {};
  int count = 0;
  if (sectorCapacity > 1 && IsSector(nSector)) {
    sectors[count++] = int16_t(nSector);
    visited[nSector >> 3] |= uint8_t(1 << (nSector & 7));
  }
  int64_t r = int64_t(radius) * 16;
  for (int n = 0; n < count; n++) {
    const SectorRec& sec = sector[sectors[n]];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      int k = wall[w].othersector;
      if (k < 0 || k >= kMaxSectors || (visited[k >> 3] & (1 << (k & 7)))) continue;
      visited[k >> 3] |= uint8_t(1 << (k & 7));
      const WallRec& e = wall[wall[w].nextpoint];
      int64_t ex = int64_t(e.x) - x, ey = int64_t(e.y) - y;
      if (Int128(ex) * ex + Int128(ey) * ey >= Int128(r) * r) continue;
      if (count < sectorCapacity - 1) sectors[count++] = int16_t(k);
    }
  }
  if (count < sectorCapacity) sectors[count] = -1;
  return count;
}

bool RayCrossesSegment(int32_t x, int32_t y, int32_t z, int32_t dx, int32_t dy, int32_t dz, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, int32_t* ix, int32_t* iy, int32_t* iz) {
  int64_t ax = int64_t(x1) - x2, ay = int64_t(y1) - y2;
  int64_t cx = int64_t(x1) - x, cy = int64_t(y1) - y;
  // t / b is the fraction along the ray and u / b the one along the segment; b is 0 when they are
  // parallel. The segment's second end is excluded, so a corner shared by two segments counts
  // once.
  Int128 b = Int128(dx) * ay - Int128(dy) * ax;
  Int128 t = Int128(cx) * ay - Int128(cy) * ax;
  Int128 u = Int128(dx) * cy - Int128(dy) * cx;
  if (b > 0) {
    if (t < 0 || u < 0 || u >= b) return false;
  } else if (b < 0) {
    if (t > 0 || u <= b || u > 0) return false;
  } else {
    return false;
  }
  // The fraction in 65536ths. A ray from (0,0) by (100,0) against (50,10) to (50,-10) has b 2000
  // and t 1000, so f is 32768 and the crossing is at x 50. It may exceed 65536, as the ray has no
  // end.
  int64_t f = DivTrunc128(t * 65536, b);
  *ix = Narrow32(int64_t(x) + int64_t((Int128(dx) * f) >> 16));
  *iy = Narrow32(int64_t(y) + int64_t((Int128(dy) * f) >> 16));
  *iz = Narrow32(int64_t(z) + int64_t((Int128(dz) * f) >> 16));
  return true;
}

namespace {

constexpr int32_t kWhole = 1 << 24;  // the whole line as a fraction

// A sector reached by the line, with the offset of its frame from the
// start's (portals move the line) and the fraction where the line enters.
struct SightLeg {
  int16_t nSector;
  int32_t ox, oy, oz;
  int32_t from;
};

// The queue of sectors the line passes. Each sector is listed once at most, which ends the search
// even where portals form a circle and keeps the count within the array.
struct SightSearch {
  SightLeg legs[kMaxSectors];
  uint8_t listed[kMaxSectors / 8] = {};
  int count = 0;

  void Reset() {
    for (uint8_t& b : listed) b = 0;
    count = 0;
  }
  void Add(int s, int32_t ox, int32_t oy, int32_t oz, int32_t from) {
    // A sector reached a second time is ignored: the offset and fraction of the first way in stay.
    if (s < 0 || s >= kMaxSectors || (listed[s >> 3] & (1 << (s & 7))) || count >= kMaxSectors) return;
    listed[s >> 3] = uint8_t(listed[s >> 3] | (1 << (s & 7)));
    legs[count++] = {int16_t(s), ox, oy, oz, from};
  }
};

// The line leaves the leg's sector through its ceiling (up) or floor at the
// fraction exitAt, where the surface lies at height surface.  False when the
// surface has no portal to pass.
bool PassSurface(SightSearch& search, const SightLeg& leg, bool up, int32_t surface, int32_t exitAt, int32_t z1,
                 int64_t dz) {
  int m = up ? gCeilingPortal[leg.nSector] : gFloorPortal[leg.nSector];
  if (m < 0 || m >= kMaxSprites) return false;
  int p = sprite[m].owner & 0xFFF;
  if (p >= kMaxSprites || !IsSector(sprite[p].sectnum)) return false;
  // Where the line meets the surface; the leg's start when it runs level.
  int32_t at = leg.from;
  if (dz != 0) {
    // The height still to go over the whole height change, in 2^24ths: from z 0 with dz 8000, a
    // surface at 2000 gives 4194304, a quarter. The clamp keeps it between entering and leaving
    // the sector.
    int64_t f = DivTrunc64(Shl64(int64_t(surface) - WrapAdd(z1, leg.oz), 24), dz);
    at = Narrow32(f < leg.from ? leg.from : (f > exitAt ? exitAt : f));
  }
  // Offsets add up, so a line through several portals is still expressed from the one start point.
  search.Add(sprite[p].sectnum, WrapAdd(leg.ox, WrapSub(sprite[p].x, sprite[m].x)),
             WrapAdd(leg.oy, WrapSub(sprite[p].y, sprite[m].y)), WrapAdd(leg.oz, WrapSub(sprite[p].z, sprite[m].z)),
             at);
  return true;
}

}  // namespace

// Walks the line sector by sector, looking at each wall it leaves by, and gives up at the first
// crossing that is blocked.
bool PortalLineOfSight(int32_t x1, int32_t y1, int32_t z1, int nSector1, int32_t x2, int32_t y2, int32_t z2,
                       int nSector2) {
  if (!IsSector(nSector1)) return false;
  int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1, dz = int64_t(z2) - z1;
  // Static because the arrays are large for the stack. A single search is shared, so calls must
  // not overlap.
  static SightSearch search;
  search.Reset();
  search.Add(nSector1, 0, 0, 0, 0);
  bool reached = false;
  for (int n = 0; n < search.count; n++) {
    const SightLeg leg = search.legs[n];
    int s = leg.nSector;
    // Reaching the target sector is not the end: the remaining crossings must be open too, so the
    // answer waits until the queue is done.
    if (s == nSector2) reached = true;
    // The line in this sector's frame.
    int32_t sx = WrapAdd(x1, leg.ox), sy = WrapAdd(y1, leg.oy), sz = WrapAdd(z1, leg.oz);
    const SectorRec& sec = sector[s];
    for (int w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
      const WallRec& wl = wall[w];
      const WallRec& nx = wall[wl.nextpoint];
      int64_t wx = wl.x, wy = wl.y, ex = nx.x, ey = nx.y;
      Int128 b = Int128(dy) * (wx - ex) - Int128(dx) * (wy - ey);
      // Keeps only walls crossed from inside to outside. In a square drawn (0,0), (10,0), (10,10),
      // (0,10), a line running towards larger x has b above 0 at the right wall and below 0 at the
      // left one.
      if (b <= 0) continue;
      Int128 t = Int128(dy) * (wx - sx) - Int128(dx) * (wy - sy);
      // t is the place along the wall and u the one along the line. Each excludes its far end, so
      // a shared corner counts once and a wall touched only by the line's end does not block.
      if (t < 0 || t >= b) continue;
      Int128 u = Int128(wy - sy) * (wx - ex) - Int128(wx - sx) * (wy - ey);
      if (u < 0 || u >= b) continue;
      int32_t f = int32_t(DivTrunc128(u * kWhole, b));
      // Crossings before the line came into this frame are not on its way.
      if (f < leg.from) continue;
      int32_t ix = WrapAdd(sx, Narrow32((dx * f) >> 24));
      int32_t iy = WrapAdd(sy, Narrow32((dy * f) >> 24));
      int32_t iz = WrapAdd(sz, Narrow32((dz * f) >> 24));
      int32_t cz, fz;
      ceilfloorzatpoint(s, ix, iy, &cz, &fz);
      // At or above the ceiling here, the line left through that surface before it came to the
      // wall, so the wall no longer matters but the ceiling needs a portal.
      if (iz <= cz) {
        if (!PassSurface(search, leg, true, cz, f, z1, dz)) return false;
        continue;
      }
      if (iz >= fz) {
        if (!PassSurface(search, leg, false, fz, f, z1, dz)) return false;
        continue;
      }
      int k = wl.othersector;
      if (k < 0 || (wl.flags & kWallBlockSight)) return false;
      ceilfloorzatpoint(k, ix, iy, &cz, &fz);
      // The line must run strictly inside the far sector's opening; touching its floor or ceiling
      // blocks.
      if (!(cz < iz && iz < fz)) return false;
      // No portal is passed at a wall, so the offsets carry over unchanged.
      search.Add(k, leg.ox, leg.oy, leg.oz, f);
    }
    // The end lies over this sector: above its ceiling or below its floor the
    // line must still pass that surface.
    int32_t ex = WrapAdd(x2, leg.ox), ey = WrapAdd(y2, leg.oy), ez = WrapAdd(z2, leg.oz);
    if (pointinsector(ex, ey, s) == 1) {
      int32_t cz, fz;
      ceilfloorzatpoint(s, ex, ey, &cz, &fz);
      // No wall ends this stretch, so the surface may be met anywhere up to the line's end.
      if (ez < cz && !PassSurface(search, leg, true, cz, kWhole, z1, dz)) return false;
      if (ez > fz && !PassSurface(search, leg, false, fz, kWhole, z1, dz)) return false;
    }
  }
  return reached;
}
