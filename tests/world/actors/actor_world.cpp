/*
 * Gives actor tests a small, known world built on the game's own global tables. The constructor
 * resets those tables and makes one room, the Add helpers fill it, and Tick advances the game by
 * one logic step. The state is global, so only one such world can be in use at a time, and the
 * destructor drops cached resources, tiles and portals for the fixtures that follow.
 */
#include "tests/world/actors/actor_world.h"

#include <cstring>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "tests/support/actor_spy.h"
#include "tests/support/kit_archive.h"
#include "tests/support/world_builder.h"

ActorWorld::ActorWorld() {
  InstallCosineQuarter();
  OpenKitArchive();
  seqStopAll();
  // Tile sizes shape sprites and surfaces decide hits: start without the ones
  // another fixture loaded.
  ClearTiles();
  std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
  ClearWorld();
  dbResetWorld();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].gamefield2 = -1;
  std::memset(gVelocityX, 0, sizeof gVelocityX);
  std::memset(gVelocityY, 0, sizeof gVelocityY);
  std::memset(gVelocityZ, 0, sizeof gVelocityZ);
  std::memset(gSpriteContact, 0, sizeof gSpriteContact);
  std::memset(gPost, 0, sizeof gPost);
  gPostCount = 0;
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  std::memset(gSectorFloorVel, 0, sizeof gSectorFloorVel);
  std::memset(gSectorCeilVel, 0, sizeof gSectorCeilVel);
  std::memset(seensprites, 0, sizeof seensprites);
  // Portals are marked absent by -1, because 0 is a valid index.
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  gEventQueue.fNodeCount = 0;
  std::memset(rxBucketStart, 0, sizeof rxBucketStart);
  gMotionList.count = 0;
  gLogicClock = 0;
  gLogicTicks = 0;
  gUnclippedMovement = 0;
  gGameSettings = GameSettings{};
  gKillTally.Reset();
  gSecretTally.Reset();
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  // Leaves a connection list of one player: index 0 with no successor.
  gConnectFirst = 0;
  for (auto& n : gConnectNext) n = -1;
  gConnectCount = 1;
  gVectorInfo[kVectorFlame].range = 0;
  actScaleDamageFactors(true);
  actorSpyReset();
  shellResetCalls();
  // A fixed seed makes random draws repeat from run to run.
  gameSrand(1);
  worldRegisterClients();
  // Comes last, after the tables it writes to have been cleared. Heights grow downwards, so the
  // ceiling at -32768 lies above the floor at 0.
  room = AddRoom(0, 0, 4096, -32768, 0);
}

// Sequences are stopped before the resources are purged.
ActorWorld::~ActorWorld() {
  seqStopAll();
  // Nothing of these tests stays cached: other fixtures swap the heap.
  gSysRes.PurgeAll();
  tileEvictAll();
  ClearTiles();
  std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
  // A level scanned here leaves no portals: before a level's scan the
  // tables hold none (PortalTables.EmptyAtProgramStart).
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
}

// Records the heights a second time as the sector's base, so the base tables agree with the new
// room.
int ActorWorld::AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor) {
  int n = AddSquareRoom(x, y, size, ceil, floor, 0);
  gSectorBaseFloor[n] = floor;
  gSectorBaseCeil[n] = ceil;
  return n;
}

// The start position goes into gSpriteBase as well, and gamefield2 takes the type in place of the
// -1 set by the constructor.
int ActorWorld::AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int type) {
  int n = AddTypedSprite(nSector, x, y, z, nStat, int16_t(type));
  gSpriteBase[n] = {x, y, z};
  sprite[n].gamefield2 = int16_t(type);
  return n;
}

XSprite* ActorWorld::AddXSprite(int nSprite) { return &xsprite[dbAllocXSprite(nSprite)]; }
XSector* ActorWorld::AddXSector(int nSector) { return &xsector[dbAllocXSector(nSector)]; }

void ActorWorld::SetPicture(int nTile, int width, int height) { SetTile(nTile, width, height); }

// Places a sprite so that its lower edge, not its z, lies at bottom. It is first put with z at
// bottom, then raised by the distance from z to its lower edge: with bottom 0 and an edge measured
// at 640, z becomes -640. The tile's size has to be set beforehand.
int ActorWorld::AddStanding(int nSector, int32_t x, int32_t y, int32_t bottom, int nStat, int type, int nTile) {
  int n = AddSprite(nSector, x, y, bottom, nStat, type);
  // Tile and scale come before SpriteBottom, since the measured extent depends on them.
  sprite[n].picnum = int16_t(nTile);
  sprite[n].scaley = sprite[n].scalex = 64;
  sprite[n].z = bottom - (SpriteBottom(n) - sprite[n].z);
  // AddSprite stored the unraised height, so the base is brought into line.
  gSpriteBase[n].z = sprite[n].z;
  return n;
}

// One logic step of 4 clock units. Motions, due events and sequences go before the actors, and
// queued status changes are applied after the actors have been updated. Events see the clock as it
// was before this step's increase, so the first Tick passes 0.
void ActorWorld::Tick() {
  trgAdvanceMotions();
  evqRunDue(uint32_t(gLogicClock));
  seqAdvanceAll(4);
  actUpdateAllSprites();
  actFlushStatusQueue();
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  gLogicTicks++;
  gLogicClock += 4;
}

// Counts by following the status list's links until a negative index ends it; an empty list gives
// 0.
int CountList(int nStat) {
  int n = 0;
  for (int i = statusfirstsprite[nStat]; i >= 0; i = statusnextsprite[i]) n++;
  return n;
}

int32_t SpriteBottom(int nSprite) {
  int32_t top, bottom;
  trgSpriteTopBottom(&sprite[nSprite], &top, &bottom);
  return bottom;
}

int32_t SpriteTop(int nSprite) {
  int32_t top, bottom;
  trgSpriteTopBottom(&sprite[nSprite], &top, &bottom);
  return top;
}
