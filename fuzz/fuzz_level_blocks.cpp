// Loads arbitrary bytes as the event queue's and the trigger module's
// saved-game blocks over a small world, then runs ticks on what was accepted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/db.h"
#include "src/engine/tables.h"
#include "src/eventq.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/world_services.h"

namespace {

// BuildWorld makes four rooms and points every callback at NoCallback, so a callback that fires
// does nothing. The entry point rebuilds that world for each input, fills both blocks from the
// bytes and, if both load, runs eight ticks.
void NoCallback(int) {}

void BuildWorld() {
  const int16_t types[4] = {600, 602, 0, 613};
  FuzzRowOfRooms(4);
  for (int n = 0; n < 4; n++) {
    sector[n].type = types[n];
    XSector* x = &xsector[dbAllocXSector(n)];
    // Sector, wall and sprite of room n share channel 100 + n, so room 2 listens on 102 three
    // times.
    x->receiveChannel(100 + n);
    x->ceilHeightOn(-4096);
    x->travelTimeOn(2);
    XWall* xw = &xwall[dbAllocXWall(n * 4)];
    xw->receiveChannel(100 + n);
    int sp = dbCreateSprite(n, 0);
    xsprite[dbAllocXSprite(sp)].receiveChannel(100 + n);
  }
  for (auto& c : gCallback) c = NoCallback;
  evqSetCallbacks(gCallback, kCallbackMax);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    buildsqrttables();
    ready = true;
  }
  FuzzIgnoreErrors();
  BuildWorld();
  std::vector<uint8_t> events(kEventBlockSize), triggers(kTriggerBlockSize);
  size_t n = size < events.size() ? size : events.size();
  std::memcpy(events.data(), data, n);
  // Bytes past the event block go to the trigger block; a short input leaves the rest zero.
  if (size > n) std::memcpy(triggers.data(), data + n, std::min(size - n, triggers.size()));
  bool ok = evqLoadBlock(events.data());
  // The call stands before ok so that the trigger block is tried even when the event block was
  // refused.
  ok = trgLoadBlock(triggers.data()) && ok;
  if (ok) {
    gLogicClock = 0;
    for (int i = 0; i < 8; i++) {
      trgAdvanceMotions();
      evqRunDue(uint32_t(gLogicClock));
      gLogicClock += 4;
    }
  }
  return 0;
}
