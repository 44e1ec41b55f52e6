// The actor update on a busy map: a few hundred things falling, bouncing
// and sliding, about a hundred missiles in flight and some dudes, in a hall
// of 4 x 4 open rooms; and monsters hunting a player there.  Items processed
// are game ticks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/qheap.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "tests/support/build_paths.h"
#include "tests/support/tables.h"
#include "tests/support/world_builder.h"

namespace {

constexpr int kThings = 300;
constexpr int kMissiles = 100;
constexpr int kDudes = 20;
constexpr int32_t kSize = 16384;

int gLauncher = -1;

// The kit's archive: the actors look their sequences up there.
bool OpenKit() {
  static QHeap heap(32 << 20);
  Resource::heap = &heap;
  gSysRes.Open((std::string(DREKO_BINARY_DIR) + "/content/out/DREKO.RFF").c_str(), nullptr);
  return gSysRes.handle >= 0;
}

// An empty world with the actors' clients and damage factors: sixteen rooms
// joined into one hall, whose outer walls things and missiles bounce off.
void BuildHall() {
  ClearWorld();
  dbResetWorld();
  std::memset(gVelocityX, 0, sizeof gVelocityX);
  std::memset(gVelocityY, 0, sizeof gVelocityY);
  std::memset(gVelocityZ, 0, sizeof gVelocityZ);
  gEventQueue.fNodeCount = 0;
  gPostCount = 0;
  gLogicClock = 0;
  gLogicTicks = 0;
  worldRegisterClients();
  actScaleDamageFactors(true);
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) AddSquareRoom(i * kSize / 4, j * kSize / 4, kSize / 4, -65536, 0, 0);
  LinkWalls();
}

// The hall's room that holds the point.
int roomAt(int32_t x, int32_t y) { return int(y / (kSize / 4)) * 4 + int(x / (kSize / 4)); }

void BuildBusyMap() {
  InstallCosineQuarter();
  BuildHall();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].gamefield2 = -1;
  for (int t : {642, 3056, 3240}) {
    tilewidth[t] = 32;
    tileheight[t] = 48;
  }
  gameSrand(7);
  for (int i = 0; i < kThings; i++) {
    int32_t x = 500 + (i * 977) % (kSize - 1000), y = 500 + (i * 613) % (kSize - 1000);
    int n = actCreateThing(roomAt(x, y), x, y, -4000 - (i % 17) * 1500, 404);
    gVelocityX[n] = ((i * 7919) % 200000) - 100000;
    gVelocityY[n] = ((i * 104729) % 200000) - 100000;
  }
  for (int i = 0; i < kDudes; i++) {
    int32_t x = 1000 + i * 700, y = kSize - 1500;
    int src = dbCreateSprite(roomAt(x, y), 0);
    sprite[src].x = x;
    sprite[src].y = y;
    sprite[src].z = -8000;
    int n = actCreateDude(src, 201, -1, 0);
    sprite[n].picnum = 3240;
    gVelocityX[n] = (i & 1) ? 200000 : -200000;
    dbDestroySprite(src);
  }
  // The launcher hangs in the air: a plain sprite, not a falling dude.
  gLauncher = dbCreateSprite(roomAt(kSize / 2 + 1024, kSize / 2 + 2048), 0);
  sprite[gLauncher].z = -16000;
  sprite[gLauncher].clipradius = 48;
}

int CountList(int nStat) {
  int n = 0;
  for (int i = statusfirstsprite[nStat]; i >= 0; i = statusnextsprite[i]) n++;
  return n;
}

void Tick() {
  // Keep the missiles coming, from points on a ring and outward, so that
  // they do not strike one another as they leave.
  for (int missing = kMissiles - CountList(kStatMissile); missing > 0; missing--) {
    int a = (gLogicTicks * 97 + missing * 331) & 2047;
    SpriteRec& l = sprite[gLauncher];
    l.x = kSize / 2 + 1024 + (cosineTable[a] >> 20);
    l.y = kSize / 2 + 2048 + (cosineTable[(a - 512) & 2047] >> 20);
    l.angle = int16_t(a);
    actLaunchMissile(gLauncher, 0, 0, cosineTable[a] >> 16, cosineTable[(a - 512) & 2047] >> 16, 0, 311);
  }
  // Each tick a sixteenth of the things is thrown about again, so that most
  // are in the air or sliding at any time.
  for (int n = statusfirstsprite[kStatThing], k = 0; n >= 0; n = statusnextsprite[n], k++) {
    if ((k & 15) != (gLogicTicks & 15)) continue;
    gVelocityX[n] += ((k * 7919 + gLogicTicks) % 300000) - 150000;
    gVelocityZ[n] -= 300000;
    sprite[n].flags2 |= kPhysFalling;
  }
  trgAdvanceMotions();
  evqRunDue(uint32_t(gLogicClock));
  actUpdateAllSprites();
  actFlushStatusQueue();
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  gLogicTicks++;
  gLogicClock += 4;
}

void BM_ActorTicks(benchmark::State& state) {
  static bool kit = OpenKit();
  if (!kit) {
    state.SkipWithError("no content kit");
    return;
  }
  BuildBusyMap();
  for (int i = 0; i < 60; i++) Tick();  // into motion
  int64_t moving = 0, flying = 0, samples = 0;
  for (auto _ : state) {
    Tick();
    if (gLogicTicks & 15) continue;
    for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n])
      moving += gVelocityX[n] || gVelocityY[n] || gVelocityZ[n];
    flying += CountList(kStatMissile);
    samples++;
  }
  // Mean counts after a tick, sampled every sixteenth.
  double ticks = double(samples ? samples : 1);
  state.SetItemsProcessed(state.iterations());
  state.counters["things"] = CountList(kStatThing);
  state.counters["moving"] = double(moving) / ticks;
  state.counters["missiles"] = double(flying) / ticks;
  state.counters["dudes"] = CountList(kStatDude);
}
BENCHMARK(BM_ActorTicks)->Unit(benchmark::kMicrosecond);

// Forty-eight monsters (cultists of both kinds, zombies, fat zombies) awake
// and after one player's body; nobody dies (health is topped up each tick,
// before the tick): their looks, chases, paths and attacks every tick.
void BM_MonstersHunting(benchmark::State& state) {
  static bool kit = OpenKit();
  if (!kit) {
    state.SkipWithError("no content kit");
    return;
  }
  InstallTestTables();
  InstallCosineQuarter();
  // Shots that pass a figure look at its pixels: the kit's tiles.
  std::string here = plt::CurrentDirectory();
  plt::ChangeCurrentDirectory(std::string(DREKO_BINARY_DIR) + "/content/out");
  tileCloseArt();
  bool art = tileLoadArtSet(1, nullptr) != 0;
  plt::ChangeCurrentDirectory(here);
  if (!art) {
    state.SkipWithError("no tiles in the content kit");
    return;
  }
  seqStopAll();
  BuildHall();
  tilewidth[3240] = 48;
  tileheight[3240] = 96;
  int body = actCreateSprite(roomAt(kSize / 2, kSize / 2), kSize / 2, kSize / 2, -4608, kStatDude, true);
  sprite[body].type = kDudePlayer1;
  sprite[body].picnum = 3240;
  sprite[body].scalex = 40;
  sprite[body].scaley = 24;
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  gPlayerTable[0].spriteIndex = body;
  gConnectFirst = 0;
  for (auto& n : gConnectNext) n = -1;
  XSprite* xb = &xsprite[sprite[body].extra];
  const int kTypes[] = {201, 202, 203, 204};
  gameSrand(11);
  for (int i = 0; i < 48; i++) {
    int32_t x = 1000 + (i % 8) * (kSize - 2000) / 8, y = 1000 + (i / 8) * (kSize - 2000) / 6;
    int src = dbCreateSprite(roomAt(x, y), 0);
    sprite[src].x = x;
    sprite[src].y = y;
    sprite[src].z = -4608;
    int n = actCreateDude(src, kTypes[i & 3], -1, 0);
    dbDestroySprite(src);
    sprite[n].picnum = 3240;
    sprite[n].scalex = 40;
    sprite[n].scaley = 24;
    XSprite* x0 = &xsprite[sprite[n].extra];
    aiSetTargetSprite(x0, body);
    aiAlertDude(n, sprite[n].extra);
  }
  actFlushStatusQueue();
  std::vector<int> monsters;
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n])
    if (n != body) monsters.push_back(n);
  int64_t chasing = 0, samples = 0;
  for (auto _ : state) {
    xb->health(4000);
    for (int n : monsters)
      if (sprite[n].statnum == kStatDude && actIsDudeType(sprite[n].type)) xsprite[sprite[n].extra].health(2000);
    evqRunDue(uint32_t(gLogicClock));
    seqAdvanceAll(4);
    actUpdateAllSprites();
    actFlushStatusQueue();
    std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
    gLogicTicks++;
    gLogicClock += 4;
    if (gLogicTicks & 15) continue;
    for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n])
      chasing += n != body && sprite[n].extra > 0 && xsprite[sprite[n].extra].target() == body;
    samples++;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["monsters"] = CountList(kStatDude) - 1;
  state.counters["onThePlayer"] = double(chasing) / double(samples ? samples : 1);
}
BENCHMARK(BM_MonstersHunting)->Unit(benchmark::kMicrosecond);

}  // namespace
