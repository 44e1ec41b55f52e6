// The level logic on a busy map: 200 doors that open and close for ever,
// each signalling two receivers, and 100 generators repeating on their own
// channels.  Items processed are game ticks.
#include <benchmark/benchmark.h>

#include "src/db.h"
#include "src/engine/tables.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "tests/support/world_builder.h"

namespace {

// Builds 200 separate rooms as doors, sets them all going, then times the tick loop: motions
// first, then the events due, then the clock. Extension records carry the timing and channels, so
// each must be filled in before the channels are indexed and the level is prepared. The motion
// list and event queue carry over from one iteration to the next.
int AddRoom(int32_t x, int32_t y, int16_t type) {
  int n = AddSquareRoom(x, y, 512, -8192, 0, 0);
  sector[n].type = type;
  return n;
}

void BuildBusyMap() {
  InstallCosineQuarter();
  numsectors = numwalls = 0;
  dbResetWorld();
  for (int d = 0; d < 200; d++) {
    int s = AddRoom((d % 20) * 1024, (d / 20) * 1024, 600);
    XSector* x = &xsector[dbAllocXSector(s)];
    x->ceilHeightOff(0);
    x->ceilHeightOn(-8192);
    // Opening takes 5 to 11 and closing 5 to 9, so the doors do not all move in step.
    x->travelTimeOn(5 + d % 7);
    x->travelTimeOff(5 + d % 5);
    x->returnFromOn(1);
    x->returnFromOff(1);
    x->holdTimeOn(3);
    x->holdTimeOff(4);
    x->sendChannel(100 + d);
    x->sendOnTurnOn(1);
    x->sendOnTurnOff(1);
    x->command(kCommandToggle);
    for (int k = 0; k < 2; k++) {
      XWall* xw = &xwall[dbAllocXWall(sector[s].firstwall + k)];
      // Doors use channels 100 to 299 and generators 400 to 499, so neither sets off the other's
      // receivers.
      xw->receiveChannel(100 + d);
    }
    int g = dbCreateSprite(s, 0);
    sprite[g].type = int16_t(700);
    if (d < 100) {
      XSprite* xs = &xsprite[dbAllocXSprite(g)];
      xs->travelTime(3);
      xs->param1(2);
      xs->returnState(1);
      xs->sendChannel(400 + d);
      xs->command(kCommandToggle);
    }
  }
  gLogicClock = 0;
  evqIndexChannels();
  trgPrepareLevel();
  // Looking up extra without a check relies on each room having been given its record above.
  for (int s = 0; s < numsectors; s++) trgPokeSector(s, &xsector[sector[s].extra], kCommandOn);
}

void BM_LevelLogicTicks(benchmark::State& state) {
  gameSrand(1);
  BuildBusyMap();
  for (auto _ : state) {
    for (int i = 0; i < 10000; i++) {
      trgAdvanceMotions();
      evqRunDue(uint32_t(gLogicClock));
      gLogicClock += 4;
    }
    benchmark::DoNotOptimize(gMotionList.count);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  // The state after the last tick, not a mean.
  state.counters["moving"] = gMotionList.count;
  state.counters["queued"] = gEventQueue.fNodeCount;
}
BENCHMARK(BM_LevelLogicTicks)->Unit(benchmark::kMillisecond);

}  // namespace
