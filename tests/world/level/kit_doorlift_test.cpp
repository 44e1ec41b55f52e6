// The sample kit's door and lift, on the kit's own maps: the door opens and
// closes again by itself, the lift raises its floor and comes back down.
#include <gtest/gtest.h>

#include <string>

#include "src/actor.h"
#include "src/db.h"
#include "src/eventq.h"
#include "src/sectorfx.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/support/kit_archive.h"
#include "tests/world/level/level_world.h"

namespace {

// The sector whose extension record moves the given surface to `on`.
int FindMover(bool floor, int32_t on) {
  for (int s = 0; s < numsectors; s++) {
    // XSec uses extra as an index without a check, so sectors that have no extension record must
    // be passed over first.
    if (sector[s].extra <= 0) continue;
    const XSector* x = XSec(s);
    int32_t target = floor ? x->floorHeightOn() : x->ceilHeightOn();
    int32_t rest = floor ? x->floorHeightOff() : x->ceilHeightOff();
    // A record whose on and off heights are both `on` would match without moving anything, so the
    // rest height has to differ. The first match wins, and -1 tells the caller that no such sector
    // exists.
    if (target == on && rest != on) return s;
  }
  return -1;
}

// A failed ASSERT leaves this helper but not the test that called it.
void StartKitLevel(const char* map) {
  ASSERT_TRUE(OpenKitArchive());
  int32_t x, y, z;
  int16_t angle, sect;
  uint32_t crc;
  ASSERT_GT(dbReadMapFile(map, &x, &y, &z, &angle, &sect, &crc), 0);
  CollectSectorEffects();
  warpScanLevel();
  evqIndexChannels();
  trgPrepareLevel();
}

TEST(KitDoorAndLift, TheDoorClosesAgainAndTheLiftMovesItsFloor) {
  for (const char* map : {"DOORLIFT", "E1M2"}) {
    SCOPED_TRACE(map);
    // The constructor wipes the global world, so it has to run before the map is read. A fresh one
    // per map keeps the clock, queue and motions of the first map out of the second.
    LevelWorld w;
    StartKitLevel(map);
    int door = FindMover(false, -16384);
    int lift = FindMover(true, -4096);
    ASSERT_GE(door, 0);
    ASSERT_GE(lift, 0);

    trgPokeSector(door, XSec(door), kCommandToggle);
    // The count runs on through both waits, so 600 bounds opening, hold and closing together. A
    // door that sticks then fails an expectation instead of looping without end.
    int ticks = 0;
    while (sector[door].ceilheight != -16384 && ticks < 200) w.Tick(), ticks++;
    EXPECT_EQ(sector[door].ceilheight, -16384) << "the door opens";
    while (sector[door].ceilheight != 0 && ticks < 600) w.Tick(), ticks++;
    EXPECT_EQ(sector[door].ceilheight, 0) << "and closes again by itself";

    int32_t floor0 = sector[lift].floorheight;
    trgPokeSector(lift, XSec(lift), kCommandToggle);
    ticks = 0;
    while (sector[lift].floorheight != -4096 && ticks < 200) w.Tick(), ticks++;
    EXPECT_EQ(floor0, 0);
    EXPECT_EQ(sector[lift].floorheight, -4096) << "the lift raises its floor";
    while (sector[lift].floorheight != 0 && ticks < 600) w.Tick(), ticks++;
    EXPECT_EQ(sector[lift].floorheight, 0) << "and comes back down";
  }
}

}  // namespace
