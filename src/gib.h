// Gibs: a sprite or a wall broken into effects and thrown debris things.
#pragma once

#include <cstdint>

struct SpriteRec;

constexpr int kGibMax = 31;

struct GibFX {
  uint8_t type;
  int32_t palRule;  // negative: the piece takes the source's palette
  int32_t chance;   // 65536 = always
  int32_t count;
  int32_t xyRange;  // world units per second
  int32_t zRange;
};
struct GibThing {
  int32_t type;
  int32_t picnum;   // negative keeps the thing's own
  int32_t chance;   // 65536 or more = always
  int32_t xyRange;
  int32_t zRange;
};
struct GibList {
  const GibFX* fx;
  int32_t fxCount;
  const GibThing* things;
  int32_t thingCount;
  int32_t sound;  // 0 none
};
extern const GibList gGibList[kGibMax];

struct GibVector {
  int32_t x, y, z;
};

// Where a wall breaks: its centre, its sector, the height range it shares
// with the sector behind it at the centre (top the lower-lying ceiling, bottom
// the higher-lying floor), its direction (second point - first point), and a
// rough area: the wall's length times the height of that shared range, the
// height brought to x, y units (z units are 16 times finer), so square x, y
// units; 0 when the range is closed.
struct GibWallGeometry {
  int32_t x, y;
  int nSector;
  int32_t top, bottom;
  int32_t dx, dy;
  int64_t area;
};
// False when the wall lies in no sector.
bool GibWallInfo(int nWall, GibWallGeometry* out);

int GibChanceCount(int32_t chance, int32_t count);
void ScatterGibs(SpriteRec* pSprite, int nGibType, const GibVector* position, const GibVector* velocity);
void ScatterWallGibs(int nWall, int nGibType, const GibVector* velocity);
