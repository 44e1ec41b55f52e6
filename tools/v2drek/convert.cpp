#include <cstdio>
#include <cstring>

#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/iob.h"
#include "tools/v2drek/v2drek.h"

static constexpr char kSourceName[] = "src\\v2drek";

namespace {

// Engine-side copies, as large as the world's arrays.
SectorRec gEngineSectors[kMaxSectors];
WallRec gEngineWalls[kMaxWalls];

}  // namespace

EngineMapResult v2dLoadEngineMap(const uint8_t* data, int32_t size, EngineMapStart* start, char* why,
                                 int whySize) {
  // Reads that pass the end are fatal, reported from here.
  ByteCursor c = ReadCursor(data, size, kSourceName);
  const uint8_t* p = c.Take(4);
  if (!p) return EngineMapResult::kBadMap;
  if (GetLE32s(p) != 7) return EngineMapResult::kNotEngineMap;
  if (!(p = c.Take(18))) return EngineMapResult::kBadMap;
  start->x = GetLE32s(p);
  start->y = GetLE32s(p + 4);
  start->z = GetLE32s(p + 8);
  start->angle = GetLE16s(p + 12);
  start->sector = GetLE16s(p + 14);
  int16_t nSectors = GetLE16s(p + 16);
  // Counts beyond the arrays are refused before anything is copied.
  if (nSectors < 0 || nSectors > kMaxSectors) {
    std::snprintf(why, size_t(whySize), "bad sector count %d", nSectors);
    return EngineMapResult::kBadMap;
  }
  for (int i = 0; i < nSectors; i++) {
    if (!(p = c.Take(kSectorRecSize))) return EngineMapResult::kBadMap;
    GetSectorRec(p, &gEngineSectors[i]);
  }
  if (!(p = c.Take(2))) return EngineMapResult::kBadMap;
  int16_t nWalls = GetLE16s(p);
  if (nWalls < 0 || nWalls > kMaxWalls) {
    std::snprintf(why, size_t(whySize), "bad wall count %d", nWalls);
    return EngineMapResult::kBadMap;
  }
  for (int i = 0; i < nWalls; i++) {
    if (!(p = c.Take(kWallRecSize))) return EngineMapResult::kBadMap;
    GetWallRec(p, &gEngineWalls[i]);
  }
  if (!(p = c.Take(2))) return EngineMapResult::kBadMap;
  int16_t nSprites = GetLE16s(p);
  if (nSprites < 0 || nSprites > kMaxSprites) {
    std::snprintf(why, size_t(whySize), "bad sprite count %d", nSprites);
    return EngineMapResult::kBadMap;
  }
  // Sprites are not carried over; they are only passed over.
  if (!c.Take(int32_t(nSprites) * kSpriteRecSize)) return EngineMapResult::kBadMap;

  dbResetWorld();
  numsectors = nSectors;
  numwalls = nWalls;
  for (int i = 0; i < nSectors; i++) {
    SectorRec& s = sector[i];
    s = gEngineSectors[i];
    s.ceilpicnum = 0;
    s.floorpicnum = 0;
    s.type = 0;
    s.flags = 0;
    s.extra = 0;
  }
  for (int i = 0; i < nWalls; i++) {
    WallRec& w = wall[i];
    w = gEngineWalls[i];
    w.picnum = 0;
    w.maskpicnum = 0;
    w.type = 0;
    w.flags2 = 0;
    w.extra = 0;
  }
  // The game's reader trusts nothing it has not checked; refuse here what it
  // would refuse later.
  if (!checkworldgeometry(start->sector, why, size_t(whySize))) {
    dbResetWorld();
    numsectors = numwalls = 0;
    return EngineMapResult::kBadMap;
  }
  skysizelog = 0;
  skytileoffset[0] = 0;
  skytype = 0;
  mapvisibility = 0;
  gMapVisibility = 0;
  return EngineMapResult::kConverted;
}
