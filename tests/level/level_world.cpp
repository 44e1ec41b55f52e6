/*
 * Gives a level test a fresh world inside the program's global tables. The LevelWorld constructor
 * fills the maths tables, then empties the map, queues, tallies, players and test doubles; the
 * test adds rooms and sprites, joins walls and steps time with Tick. A second LevelWorld would
 * wipe the first, and all ErrorCatchers share one message string.
 */
#include "level_world.h"

#include <cmath>
#include <cstring>

#include "actor_services.h"
#include "doubles/actor_doubles.h"
#include "doubles/world_doubles.h"
#include "eventq.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/random.h"
#include "lib/trig.h"
#include "shell.h"
#include "engine/tables.h"
#include "tile.h"

namespace {
std::string gCaught;
void Catch(const ErrorInfo& info) { gCaught = info.text; }
}  // namespace

LevelWorld::LevelWorld() {
  // 512 little-endian 32-bit cosines, a quarter of the 2048-step circle, scaled by 2^30.
  uint8_t quarter[2048];
  for (int i = 0; i < 512; i++) {
    double v = std::round(1073741824.0 * std::cos(2.0 * M_PI * i / 2048.0));
    PutLE32(quarter + i * 4, uint32_t(int32_t(v)));
  }
  SetCosineQuarter(quarter);
  buildsqrttables();
  std::memset(sector, 0, sizeof sector);
  std::memset(wall, 0, sizeof wall);
  numsectors = 0;
  numwalls = 0;
  dbResetWorld();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].gamefield2 = -1;
  gEventQueue.fNodeCount = 0;
  std::memset(rxBucketStart, 0, sizeof rxBucketStart);
  gMotionList.count = 0;
  gLogicClock = 0;
  gGameSettings = GameSettings{};
  gSecretTally.Reset();
  gKillTally.Reset();
  actorDoublesReset();
  worldDoublesReset();
  shellResetCalls();
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  for (auto& c : gCallback) c = nullptr;
  // The list starts at player 0 and has no further links, so it holds that player alone.
  gConnectFirst = 0;
  for (auto& n : gConnectNext) n = -1;
  gameSrand(1);
  worldRegisterClients();
}

LevelWorld::~LevelWorld() {
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
}

int LevelWorld::AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor, int16_t type) {
  int n = numsectors++;
  SectorRec& s = sector[n];
  s = SectorRec{};
  s.firstwall = numwalls;
  s.wallcount = 4;
  s.ceilheight = ceil;
  s.floorheight = floor;
  s.type = type;
  const int32_t px[4] = {x, x + size, x + size, x};
  const int32_t py[4] = {y, y, y + size, y + size};
  for (int i = 0; i < 4; i++) {
    WallRec& w = wall[numwalls + i];
    w = WallRec{};
    w.x = px[i];
    w.y = py[i];
    // The last wall closes the loop: with numwalls at 4 the links are 5, 6, 7, 4. numwalls is the
    // base of these numbers, so it only grows after the loop.
    w.nextpoint = int16_t(numwalls + (i + 1) % 4);
    w.nextwall = -1;
    w.othersector = -1;
  }
  numwalls += 4;
  gSectorBaseFloor[n] = floor;
  gSectorBaseCeil[n] = ceil;
  return n;
}

XSector* LevelWorld::AddXSector(int nSector) { return &xsector[dbAllocXSector(nSector)]; }
XWall* LevelWorld::AddXWall(int nWall) { return &xwall[dbAllocXWall(nWall)]; }

int LevelWorld::AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  int n = dbCreateSprite(nSector, nStat);
  sprite[n].x = x;
  sprite[n].y = y;
  sprite[n].z = z;
  sprite[n].type = type;
  sprite[n].flags = 0;
  gSpriteBase[n] = {x, y, z};
  return n;
}

XSprite* LevelWorld::AddXSprite(int nSprite) { return &xsprite[dbAllocXSprite(nSprite)]; }

void LevelWorld::Join(int a, int b) {
  wall[a].nextwall = int16_t(b);
  wall[b].nextwall = int16_t(a);
  // A wall's sector is found by its range of wall numbers; the sector of a goes into b and that of
  // b into a.
  for (int s = 0; s < numsectors; s++) {
    if (a >= sector[s].firstwall && a < sector[s].firstwall + sector[s].wallcount) wall[b].othersector = int16_t(s);
    if (b >= sector[s].firstwall && b < sector[s].firstwall + sector[s].wallcount) wall[a].othersector = int16_t(s);
  }
}

// Motions and events run at the current clock before it advances: the first tick runs at 0 and
// leaves 4.
void LevelWorld::Tick() {
  trgAdvanceMotions();
  evqRunDue(uint32_t(gLogicClock));
  gLogicClock += 4;
}

// extra is the index of the attached record, so the object must have been given one first.
XSector* XSec(int nSector) { return &xsector[sector[nSector].extra]; }
XWall* XWal(int nWall) { return &xwall[wall[nWall].extra]; }
XSprite* XSpr(int nSprite) { return &xsprite[sprite[nSprite].extra]; }

ErrorCatcher::ErrorCatcher() {
  errResetState();
  errSetHandler(Catch);
  gCaught.clear();
}
ErrorCatcher::~ErrorCatcher() { errResetState(); }
const std::string& ErrorCatcher::message() const { return gCaught; }
void ErrorCatcher::Clear() {
  // The destructor ends the catching with this same reset, so the handler is set again after it.
  errResetState();
  errSetHandler(Catch);
  gCaught.clear();
}
