/*
 * Puts the global state of the level logic into a known condition, builds rooms, sprites and
 * extension records in it, and advances it tick by tick. The world lives in global arrays and not
 * in the object, so constructing a second LevelWorld wipes what the first one built. The add
 * methods hand out indexes or record pointers into these arrays, and an object's extra field leads
 * back to its record.
 */
#include "tests/world/level/level_world.h"

#include <cstring>

#include "src/actor_services.h"
#include "src/engine/tables.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/world_services.h"
#include "tests/support/actor_spy.h"
#include "tests/support/kit_archive.h"
#include "tests/support/world_builder.h"

LevelWorld::LevelWorld() {
  InstallCosineQuarter();
  ClearWorld();
  dbResetWorld();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].gamefield2 = -1;
  gEventQueue.fNodeCount = 0;
  std::memset(rxBucketStart, 0, sizeof rxBucketStart);
  gMotionList.count = 0;
  // No portals of an earlier world: the saved-game checks read them.
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  gLogicClock = 0;
  gGameSettings = GameSettings{};
  gSecretTally.Reset();
  gKillTally.Reset();
  actorSpyReset();
  gPostCount = 0;
  std::memset(gVelocityX, 0, sizeof gVelocityX);
  std::memset(gVelocityY, 0, sizeof gVelocityY);
  std::memset(gVelocityZ, 0, sizeof gVelocityZ);
  OpenKitArchive();
  seqStopAll();
  shellResetCalls();
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  for (auto& c : gCallback) c = nullptr;
  gConnectFirst = 0;
  for (auto& n : gConnectNext) n = -1;
  // A fixed seed makes the random draws of a test the same on each run.
  gameSrand(1);
  worldRegisterClients();
}

LevelWorld::~LevelWorld() {
  // Its sequences lock entries of the archive, which the next fixture may
  // empty.
  seqStopAll();
  // Tests write tile sizes straight into the global table and the constructor does not clear them,
  // so they have to be zeroed here.
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
}

// Walls are numbered four to a room in the order the rooms are added. In a world of two rooms side
// by side, Join(1, 7) therefore pairs the right side of the first with the left side of the
// second.
int LevelWorld::AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor, int16_t type) {
  // These rooms keep the blank record's zero extra.
  int n = AddSquareRoom(x, y, size, ceil, floor, 0);
  sector[n].type = type;
  gSectorBaseFloor[n] = floor;
  gSectorBaseCeil[n] = ceil;
  return n;
}

XSector* LevelWorld::AddXSector(int nSector) { return &xsector[dbAllocXSector(nSector)]; }
XWall* LevelWorld::AddXWall(int nWall) { return &xwall[dbAllocXWall(nWall)]; }

int LevelWorld::AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  int n = AddTypedSprite(nSector, x, y, z, nStat, type);
  gSpriteBase[n] = {x, y, z};
  return n;
}

XSprite* LevelWorld::AddXSprite(int nSprite) { return &xsprite[dbAllocXSprite(nSprite)]; }

void LevelWorld::Join(int a, int b) { JoinWalls(a, b); }

// Events run against the clock value the tick began with, because the clock moves last. A test
// that reads gLogicClock after Tick must subtract 4 to get the time of that tick.
void LevelWorld::Tick() {
  trgAdvanceMotions();
  evqRunDue(uint32_t(gLogicClock));
  gLogicClock += 4;
}

// The object must have an extension record, since extra goes in as an index unchecked; the same
// holds for the two below.
XSector* XSec(int nSector) { return &xsector[sector[nSector].extra]; }
XWall* XWal(int nWall) { return &xwall[wall[nWall].extra]; }
XSprite* XSpr(int nSprite) { return &xsprite[sprite[nSprite].extra]; }
