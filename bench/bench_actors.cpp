// The actor update on a busy map: a few hundred things falling, bouncing
// and sliding, about a hundred missiles in flight and some dudes, in a hall
// of 4 x 4 open rooms.  Items processed are game ticks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/qheap.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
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

void BuildBusyMap() {
  InstallCosineQuarter();
  ClearWorld();
  dbResetWorld();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].gamefield2 = -1;
  std::memset(gVelocityX, 0, sizeof gVelocityX);
  std::memset(gVelocityY, 0, sizeof gVelocityY);
  std::memset(gVelocityZ, 0, sizeof gVelocityZ);
  gEventQueue.fNodeCount = 0;
  gPostCount = 0;
  gLogicClock = 0;
  gLogicTicks = 0;
  worldRegisterClients();
  actScaleDamageFactors(true);
  // Sixteen rooms joined into one hall; the things and missiles cross
  // between them and bounce off the outer walls.
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) AddSquareRoom(i * kSize / 4, j * kSize / 4, kSize / 4, -65536, 0, 0);
  LinkWalls();
  auto roomAt = [](int32_t x, int32_t y) { return int(y / (kSize / 4)) * 4 + int(x / (kSize / 4)); };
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

}  // namespace
