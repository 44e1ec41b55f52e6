/*
 * Gives each test a blank world by resetting engine and game globals in the constructor, then
 * hands out room and sprite indices to build on. The state is global, so constructing a second
 * SectorWorld wipes the rooms of the first. The destructor clears a smaller set: cached tiles,
 * tile sizes and portal links.
 */
#include "tests/world/sectorfx/sector_world.h"

#include <cstring>

#include "src/actor_services.h"
#include "src/engine/tables.h"
#include "src/gameutil.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/support/world_builder.h"
#include "tests/world/sectorfx/render_doubles.h"

SectorWorld::SectorWorld() {
  InstallCosineQuarter();
  ClearWorld();
  dbResetWorld();
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
  std::memset(tilesizelog, 0, sizeof tilesizelog);
  std::memset(drawntiles, 0, sizeof drawntiles);
  std::memset(gSpritePrevLoc, 0, sizeof gSpritePrevLoc);
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  // -1 stands for no portal; 0 would name sprite 0 as the marker of every sector.
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  gGameClock = 0;
  gGameSettings = GameSettings{};
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  gViewedPlayer = 0;
  gPostCount = 0;
  shellResetCalls();
  renderDoublesReset();
}

SectorWorld::~SectorWorld() {
  // No tile stays cached: other fixtures swap the resource heap.
  tileEvictAll();
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
  std::memset(tilesizelog, 0, sizeof tilesizelog);
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
}

int SectorWorld::AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor) {
  return AddSquareRoom(x, y, size, ceil, floor);
}

int SectorWorld::AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  int n = AddTypedSprite(nSector, x, y, z, nStat, type);
  // Starts without an extended record; AddXSprite attaches one.
  sprite[n].extra = -1;
  return n;
}

