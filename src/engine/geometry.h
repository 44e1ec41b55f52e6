// Geometry and collision queries over the world arrays: angles, square
// roots, point-in-sector, surface heights, line of sight, hit scans, sector
// search, the floor and ceiling range around a point, clipped movement and
// push-out.  All integer and deterministic; none of them allocates.
//
// The queries share one sector list and one clip-line list and are not
// re-entrant.  Both lists are bounded: once full, further entries are
// dropped (the query goes on with what it has), and the drop is counted.
#pragma once

#include <cstdint>

#include "src/engine/world.h"

constexpr int kMaxSearchSectors = 512;
constexpr int kMaxClipLines = 512;
constexpr int kClipMaxDist = 1024;

// Wall flag that blocks the line of sight even through a portal.
constexpr uint16_t kWallBlockSight = 0x20;

extern int16_t searchsectors[kMaxSearchSectors];
extern int32_t searchsectorcount;
// Sectors not listed because the list was full, since program start.
extern uint32_t searchsectorsdropped;

struct ClipLine {
  int32_t x1, y1, x2, y2;
};
extern ClipLine cliplines[kMaxClipLines];
extern int32_t clipobjects[kMaxClipLines];
extern int32_t cliplinecount;
// Clip lines not stored because the list was full, since program start.
extern uint32_t cliplinesdropped;
// The clip line hit by each slide pass, indexed 1..3.
extern int32_t slidehits[4];

// ---- basic geometry ----
int32_t vectorangle(int32_t dx, int32_t dy);
int32_t isqrt(uint32_t v);
int32_t reciprocal(int32_t v);
int32_t pointinsector(int32_t x, int32_t y, int32_t nSector);
int32_t wallsector(int32_t nWall);
int32_t prevwall(int32_t nWall);
int32_t ceilzatpoint(int32_t nSector, int32_t x, int32_t y);
int32_t floorzatpoint(int32_t nSector, int32_t x, int32_t y);
void ceilfloorzatpoint(int32_t nSector, int32_t x, int32_t y, int32_t* ceilz, int32_t* floorz);
void tiltceiling(int32_t nSector, int32_t x, int32_t y, int32_t z);
void tiltfloor(int32_t nSector, int32_t x, int32_t y, int32_t z);
int32_t clipboxline(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t d);
int32_t clipboxwall(int32_t x, int32_t y, int32_t nWall, int32_t d);

// Map-tool helpers that the game itself does not call.
int32_t loopofwall(int32_t nSector, int32_t nWall);
void setfirstwall(int32_t nSector, int32_t nWall);
void movewallpoint(int32_t nWall, int32_t x, int32_t y);
void rotatepoint2d(int32_t px, int32_t py, int32_t x, int32_t y, int32_t angle, int32_t* ox, int32_t* oy);
// The neighbour whose floor (which = 1) or ceiling height is nearest below
// z (direction > 0, greater z) or above it (otherwise); -1 when none.
int32_t nextneighbourheight(int32_t nSector, int32_t z, int32_t which, int32_t direction);

// ---- line of sight and hit scans ----
int32_t lineofsight(int32_t x1, int32_t y1, int32_t z1, int32_t nSector1, int32_t x2, int32_t y2, int32_t z2,
                    int32_t nSector2);
int32_t raysegment(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3, int32_t y3,
                   int32_t x4, int32_t y4, int32_t* hx, int32_t* hy, int32_t* hz);
int32_t tracehit(int32_t xs, int32_t ys, int32_t zs, int32_t nSector, int32_t vx, int32_t vy, int32_t vz,
                 int16_t* hitsect, int16_t* hitwall, int16_t* hitsprite, int32_t* hitx, int32_t* hity, int32_t* hitz,
                 uint32_t cliptype);

// Like raysegment for the segment from (x1, y1, z1) to (x2, y2, z2): 1 when
// it reaches the wall segment (x3, y3)-(x4, y4) from either side, its own
// end included, with the crossing point taken through a 24-bit fraction.
int32_t spansegment(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t x3, int32_t y3,
                    int32_t x4, int32_t y4, int32_t* hx, int32_t* hy, int32_t* hz);
// Looks from (x, y, z) along an angle for up to range units and reports the
// nearest tagged wall or tagged sector reached through a wall (one crossing:
// its wall when the wall is tagged, the sector behind it when that sector
// is), and the nearest tagged sprite.  Tagged means a nonzero type (which
// bit 0) or game flags word (which bit 1: sector flags, wall and sprite
// flags2).  The look passes portals whose opening holds z and stops at the
// first wall it cannot pass (one-sided, sight-blocking, or opening missed);
// a tagged sector behind such a wall still counts.  Distances run along the
// look; the distance out is that of the nearest thing reported, 0 for none.
// -1 with nothing found when the sector is not valid, else 0.
int32_t nearesttagged(int32_t x, int32_t y, int32_t z, int32_t nSector, int32_t angle, int16_t* tagsect,
                      int16_t* tagwall, int16_t* tagsprite, int32_t* tagdist, int32_t range, int32_t which);

// Sprite extents shared by the queries.
struct SpriteSpan {
  int32_t bottom;  // zb
  int32_t height;  // k: tile height x scaley x 4
};
SpriteSpan spritespan(const SpriteRec& s);
// A wall sprite's segment.
void wallspritesegment(const SpriteRec& s, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// A floor sprite's four corners with its position taken as (x, y).
void floorspritecorners(const SpriteRec& s, int32_t x, int32_t y, int32_t cx[4], int32_t cy[4]);
// Whether the origin lies inside the four corners.
bool origininquad(const int32_t cx[4], const int32_t cy[4]);

// ---- sector search, height range, engine random numbers ----
void findsector(int32_t x, int32_t y, int16_t* nSector);
void floorceilrange(int32_t x, int32_t y, int32_t z, int32_t nSector, int32_t* ceilz, int32_t* ceilhit,
                    int32_t* floorz, int32_t* floorhit, int32_t radius, uint32_t cliptype);
int32_t enginerandom();

// ---- clipped movement and push-out ----
int32_t moveclipped(int32_t* x, int32_t* y, const int32_t* z, int16_t* nSector, int32_t xvel, int32_t yvel,
                    int32_t radius, int32_t ceildist, int32_t floordist, uint32_t cliptype);
int32_t pushoutofwalls(int32_t* x, int32_t* y, const int32_t* z, int16_t* nSector, int32_t radius, int32_t ceildist,
                       int32_t floordist, uint32_t cliptype);
int32_t traceclip(int32_t x, int32_t y, int32_t* ex, int32_t* ey);
void nudgeoffline(int32_t* px, int32_t* py, int32_t nLine);

// Starts the shared sector list with one sector.
void searchsectorsstart(int16_t nSector);
// Appends a sector unless it is listed already or the list is full.
void searchsectorsadd(int16_t nSector);
