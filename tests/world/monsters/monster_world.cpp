/*
 * Picks out of the actor spy's records the calls made for one dude, matched on the first recorded
 * argument, and fires an attack trigger directly, passing the dude's sprite number and its extra
 * index.
 */
#include "tests/world/monsters/monster_world.h"

#include <string>

#include "src/eventq.h"
#include "tests/support/actor_spy.h"

namespace {
std::vector<std::vector<int32_t>> CallsOf(const char* name, int nDude) {
  std::vector<std::vector<int32_t>> out;
  for (const auto& a : actorSpyArgs(name))
    if (a[0] == nDude) out.push_back(a);
  return out;
}
}  // namespace

std::vector<std::vector<int32_t>> VectorsOf(int nDude) { return CallsOf("actTraceVector", nDude); }
std::vector<std::vector<int32_t>> MissilesOf(int nDude) { return CallsOf("actLaunchMissile", nDude); }
std::vector<std::vector<int32_t>> ThrowsOf(int nDude) { return CallsOf("actThrowThing", nDude); }

void Trigger(void (*trigger)(int, int), int nDude) { trigger(kObjSprite, sprite[nDude].extra); }
