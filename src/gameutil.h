// The game's geometric questions about the world: which sector holds a
// point, proximity of points to sprites and walls, ray traces for looks and
// shots, the floor and ceiling around an object (sky, water depth and
// floor/ceiling portals included), clipped moves and the sectors a blast
// reaches.
#pragma once

#include <cstdint>

#include "src/engine/world.h"

// The result of the last trace; kept in saved games (18 bytes).
struct TraceHit {
  int16_t hitsect;
  int16_t hitwall;
  int16_t hitsprite;
  int32_t hitx;
  int32_t hity;
  int32_t hitz;
};
constexpr int kTraceHitSize = 18;
extern TraceHit gTraceHit;
void TraceHitWrite(const TraceHit& hit, uint8_t out[kTraceHitSize]);
void TraceHitRead(TraceHit* hit, const uint8_t in[kTraceHitSize]);

// Frames per second, measured over the last 64 drawn frames.
extern int32_t gFrameRate;

// Per sector, the marker sprite of its floor or ceiling portal, -1 for none.
// Filled at level start by the warps; a marker's owner (low 12 bits) names
// its partner at the other end.
extern int16_t gFloorPortal[kMaxSectors];
extern int16_t gCeilingPortal[kMaxSectors];

// Hit kinds of the traces.
enum {
  kTraceNone = -1,
  kTraceWall = 0,
  kTraceCeiling = 1,
  kTraceFloor = 2,
  kTraceSprite = 3,
  kTraceMasked = 4,
};

// 1 and the sector updated when some sector holds the point (ceiling <= z <=
// floor for the XYZ form); else 0 with the sector unchanged.
int LocateSectorXYZ(int32_t x, int32_t y, int32_t z, int* nSector);
int LocateSectorXY(int32_t x, int32_t y, int* nSector);

void MeasureFrameRate();
// Forgets the frames measured (their clock started again).
void ResetFrameRate();

// max + 3/8 min of |dx|, |dy|.
int32_t OctagonalDistance(int32_t dx, int32_t dy);

bool SpriteNear(const SpriteRec* pSprite, int32_t x, int32_t y, int32_t z, int nSector, int32_t distance);
bool WallNear(int nWall, int32_t x, int32_t y, int32_t radius);
int WallHeading(int nWall);
void WallUnitNormal(int nWall, int32_t* nx, int32_t* ny);

int TraceRay(SpriteRec* pSprite, int32_t z, int32_t dx, int32_t dy, int32_t dz, uint32_t clipmask, int32_t range);
int TraceVectorHits(SpriteRec* pSprite, int32_t sideOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                    int32_t range, int32_t flags);

void SpriteFloorCeiling(SpriteRec* pSprite, int32_t* ceilz, int32_t* ceilhit, int32_t* floorz, int32_t* floorhit,
                        int32_t clipdist, uint32_t clipmask);
void PointFloorCeiling(int32_t x, int32_t y, int32_t z, int nSector, int32_t* ceilz, int32_t* ceilhit,
                       int32_t* floorz, int32_t* floorhit, int32_t clipdist, uint32_t clipmask);

int32_t MoveWithClip(int32_t* x, int32_t* y, int32_t* z, int* nSector, int32_t xvel, int32_t yvel, int32_t clipdist,
                     int32_t ceildist, int32_t floordist, uint32_t clipmask);

// Helpers that nothing in the game calls.
bool SectorsAdjacent(int nSector1, int nSector2);
// SpriteNear's distance test between two points, without the sight test.
bool PointNear(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t distance);
// Octagonal distance from (x, y) to the nearest point of the segment, -1 when
// the point lies on the segment's back side.
int32_t SegmentDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Where the ray from (x, y, z) along (dx, dy, dz) crosses the segment
// (x1, y1)-(x2, y2), from either side: the ray's parameter is taken in 16.16
// and the height interpolated along it.  The ray has no far end; the
// segment's start counts, its end does not.  False when they do not cross.
bool RayCrossesSegment(int32_t x, int32_t y, int32_t z, int32_t dx, int32_t dy, int32_t dz, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, int32_t* ix, int32_t* iy, int32_t* iz);
// A line of sight that also passes floor and ceiling portals.  Sectors are
// crossed breadth-first through the walls the line leaves them by, as
// lineofsight does; where the line rises above a sector's ceiling or sinks
// below its floor (at a wall it crosses or at its end), it goes on in the
// sector linked to that surface, the rest of it moved by the offset between
// the two markers, and is blocked when the surface has no portal.  So the end
// point is given as seen from the start: beyond a portal it is moved with the
// line.  True when no crossing blocks and the end sector is reached.
bool PortalLineOfSight(int32_t x1, int32_t y1, int32_t z1, int nSector1, int32_t x2, int32_t y2, int32_t z2,
                       int nSector2);
// Like CollectBlastSectors, but a sector is taken when the end point of the
// first wall leading to it lies within the radius (x 16).
int CollectSectorsInRadius(int nSector, int32_t x, int32_t y, int32_t radius, int16_t* sectors,
                           int sectorCapacity = kMaxSectors);

// Sector list and wall list each end with -1; at most capacity - 1 entries
// are stored, later ones are dropped.  sectorMap (128 bytes) and walls are
// optional.  Returns the number of sectors listed.
constexpr int kBlastSectorCapacity = kMaxSectors;
constexpr int kBlastWallCapacity = 512;
int CollectBlastSectors(int nSector, int32_t x, int32_t y, int32_t radius, int16_t* sectors, uint8_t* sectorMap,
                        int16_t* walls, int sectorCapacity = kBlastSectorCapacity,
                        int wallCapacity = kBlastWallCapacity);
