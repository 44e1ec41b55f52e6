/*
 * Small worlds of square rooms and sprites are built here in the engine's global arrays, along
 * with the resource archive and the error capture that tests of them use. Constructing an FxWorld
 * brings the tables, the clock, the settings, the players and the test doubles to a known state;
 * AddRoom and AddSprite then append to it. As all of this is global, a second world wipes the
 * rooms of the first.
 */
#include "fx_world.h"

#include <cmath>
#include <cstring>

#include "actor_services.h"
#include "doubles/actor_doubles.h"
#include "tests/sectorfx/render_doubles.h"
#include "engine/tables.h"
#include "gameutil.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/qheap.h"
#include "lib/resource.h"
#include "lib/trig.h"
#include "shell.h"
#include "tile.h"

namespace {
// Kept outside the catcher because the handler is a plain function with no object to write to. A
// later error replaces the text of an earlier one.
std::string gCaught;
void Catch(const ErrorInfo& info) { gCaught = info.text; }
}  // namespace

FxWorld::FxWorld() {
  uint8_t quarter[2048];
  for (int i = 0; i < 512; i++) {
    // Cosine scaled by 1 << 30, with 2048 steps to the full circle: entry 0 is 1073741824 and
    // entry 256 (45 degrees) is 759250125.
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
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
  std::memset(tilesizelog, 0, sizeof tilesizelog);
  std::memset(drawntiles, 0, sizeof drawntiles);
  std::memset(gSpritePrevLoc, 0, sizeof gSpritePrevLoc);
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  gGameClock = 0;
  gGameSettings = GameSettings{};
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  gViewedPlayer = 0;
  actorDoublesReset();
  shellResetCalls();
  renderDoublesReset();
}

FxWorld::~FxWorld() {
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
  std::memset(tilesizelog, 0, sizeof tilesizelog);
}

int FxWorld::AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor) {
  int n = numsectors++;
  SectorRec& s = sector[n];
  s = SectorRec{};
  s.firstwall = numwalls;
  s.wallcount = 4;
  s.ceilheight = ceil;
  s.floorheight = floor;
  s.extra = -1;
  const int32_t px[4] = {x, x + size, x + size, x};
  const int32_t py[4] = {y, y, y + size, y + size};
  for (int i = 0; i < 4; i++) {
    WallRec& w = wall[numwalls + i];
    w = WallRec{};
    w.x = px[i];
    w.y = py[i];
    // The last wall leads back to the first, closing the loop: a second room has walls 4 to 7,
    // linked to 5, 6, 7 and 4.
    w.nextpoint = int16_t(numwalls + (i + 1) % 4);
    w.nextwall = -1;
    w.othersector = -1;
    w.extra = -1;
  }
  numwalls += 4;
  return n;
}

int FxWorld::AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  int n = dbCreateSprite(nSector, nStat);
  sprite[n].x = x;
  sprite[n].y = y;
  sprite[n].z = z;
  sprite[n].type = type;
  sprite[n].flags = 0;
  sprite[n].extra = -1;
  return n;
}

void FxResetArchive() {
  static QHeap* heap = nullptr;
  if (!heap) {
    heap = new QHeap(64 << 20);
    Resource::heap = heap;
  }
  // Destroyed and built again in place, so each call leaves an archive with nothing opened; the
  // heap is made on the first call only and kept for the later ones.
  gSysRes.~Resource();
  new (&gSysRes) Resource();
}

void FxOpenKitArchive() {
  FxResetArchive();
  std::string rff = std::string(DREKO_CONTENT_DIR) + "/DREKO.RFF";
  gSysRes.Open(rff.c_str(), nullptr);
}

FxErrorCatcher::FxErrorCatcher() {
  errResetState();
  errSetHandler(Catch);
  gCaught.clear();
}
FxErrorCatcher::~FxErrorCatcher() { errResetState(); }
const std::string& FxErrorCatcher::message() const { return gCaught; }
