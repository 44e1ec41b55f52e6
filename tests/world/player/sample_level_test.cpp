// The kit's sample level (E1M1) played headless by a steering script: take
// the sawed-off and shells in the start cell, find the secret alcove with
// its armour, pick up the flare pistol on the way, find the door locked
// without its key, dive through the pool for the key, come back and open the
// door, and fire both barrels in the hall beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "src/actor_services.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"
#include "tests/world/player/player_world.h"

namespace {

// The walk-through runs as with "-nodudes" unless asked for monsters.
struct Sample : PlayerWorld {
  explicit Sample(uint8_t monsters = 0) : savedMonsters(gGameSettings.monsters) {
    gGameSettings.monsters = monsters;
    ScopedChdir cd(DREKO_CONTENT_DIR);
    tileCloseArt();
    loaded = tileLoadArtSet(1, nullptr);
    int32_t x, y, z;
    int16_t angle, nSector;
    uint32_t crc = 0;
    dbReadMapFile("E1M1", &x, &y, &z, &angle, &nSector, &crc);
    gameSrand(crc);
    warpScanLevel();
    actLevelSetup();
    evqIndexChannels();
    playerClearForLevel(0, 0);
    playerSpawnAtStart(0);
    trgPrepareLevel();
  }
  ~Sample() {
    gGameSettings.monsters = savedMonsters;
    tileEvictAll();
    tileCloseArt();
  }

  // Walks (or swims, with up/down buttons) toward (x, y) until within reach
  // or out of ticks; true when it got there.
  bool WalkTo(int32_t x, int32_t y, int32_t reach = 96, uint32_t buttons = 0, int limit = 400) {
    PlayerInput& in = P(0).input;
    bool arrived = false;
    for (int i = 0; i < limit && !arrived; i++) {
      const SpriteRec& s = Body(0);
      int32_t dx = x - s.x, dy = y - s.y;
      arrived = std::abs(dx) + std::abs(dy) <= reach;
      if (arrived) break;
      int diff = ((vectorangle(dx, dy) - s.angle) & 2047);
      if (diff > 1024) diff -= 2048;
      in.turn = int16_t(diff * 4);
      // Slower near the goal: a body slides a long way.
      int32_t dist = std::abs(dx) + std::abs(dy);
      in.forward = std::abs(diff) < 256 ? int8_t(std::clamp(dist / 128, 1, 8)) : 0;
      in.buttons = buttons;
      Tick();
    }
    in.turn = 0;
    in.forward = 0;
    in.buttons = buttons;
    // Come to a stop before the next leg.
    for (int i = 0; i < 20; i++) Tick();
    in.buttons = 0;
    return arrived;
  }
  void Face(int angle) {
    PlayerInput& in = P(0).input;
    int diff = ((angle - Body(0).angle) & 2047);
    if (diff > 1024) diff -= 2048;
    in.turn = int16_t(diff * 4);
    Tick();
    in.turn = 0;
  }
  void Use() {
    P(0).input.actions |= kActionOpen;
    Tick();
  }
  int loaded;
  uint8_t savedMonsters;
};

int SectorOfDoor() {
  for (int s = 0; s < numsectors; s++)
    if (sector[s].type == 600) return s;
  return -1;
}

TEST(SampleLevel, PlayedThrough) {
  Sample w;
  ASSERT_GT(w.loaded, 0) << "the kit's ART files";
  PlayerRecord& p = w.P(0);
  int door = SectorOfDoor();
  ASSERT_GE(door, 0);
  XSector& xd = xsector[sector[door].extra];

  EXPECT_EQ(w.Body(0).angle, 1536) << "the first start faces up the passage";
  EXPECT_EQ(gSecretTally.total, 1);
  ASSERT_TRUE(w.WalkTo(-1920, 1024));
  EXPECT_EQ(p.hasWeapon[3], 1) << "the sawed-off in the start cell";
  EXPECT_EQ(p.weapon, 3) << "taken up at once";
  EXPECT_GE(p.ammo[2], 8);
  ASSERT_TRUE(w.WalkTo(-768, 1024));
  // The body slides on past the alcove's opening: back to it, slowly.
  for (int i = 0; i < 3 && std::abs(w.Body(0).x + 768) > 64; i++) w.WalkTo(-768, 1024, 32);
  EXPECT_EQ(gSecretTally.found, 0);
  ASSERT_TRUE(w.WalkTo(-768, 512)) << w.Body(0).x << "," << w.Body(0).y;
  EXPECT_EQ(gSecretTally.found, 1) << "the alcove is the secret";
  EXPECT_EQ(p.armour[0], 800) << "the basic armour in the secret";
  ASSERT_TRUE(w.WalkTo(-768, 1024));
  ASSERT_TRUE(w.WalkTo(1024, 1024));
  ASSERT_TRUE(w.WalkTo(3800, 1024));
  EXPECT_EQ(gSecretTally.found, 1) << "found once";
  EXPECT_EQ(p.hasWeapon[2], 1) << "the flare pistol on the way";
  EXPECT_GT(p.ammo[1], 0) << "with its flares";
  EXPECT_EQ(p.weapon, 3) << "the sawed-off stays up";
  w.Face(0);
  shellResetCalls();
  w.Use();
  EXPECT_STREQ(shellCalls().lastMessage, "That requires a key.");
  w.Ticks(30);
  EXPECT_EQ(xd.state(), 0) << "still shut";

  // Into the pool: through its surface into the water room.
  ASSERT_TRUE(w.WalkTo(1800, 1024));
  w.WalkTo(1024, 2560, 64);
  w.Ticks(20);
  EXPECT_EQ(p.stance, 1) << "swimming";
  EXPECT_GT(w.Body(0).x, 8192) << "in the water room";
  // Down to the key and back up.
  w.WalkTo(9216, 5120, 64, kButtonCrouch, 200);
  w.Ticks(30);
  p.input.buttons = kButtonCrouch;
  w.Ticks(60);
  p.input.buttons = 0;
  EXPECT_EQ(p.keys[1], 1) << "the Skull Key";
  for (int i = 0; i < 300 && p.stance == 1; i++) {
    p.input.buttons = kButtonJump;
    w.Tick();
  }
  EXPECT_EQ(p.stance, 0) << "out of the water";
  ASSERT_TRUE(w.WalkTo(1024, 1600, 128, kButtonJump));

  ASSERT_TRUE(w.WalkTo(1700, 1024, 128)) << w.Body(0).x << "," << w.Body(0).y;
  // Square in front of the neck between the rooms.
  for (int i = 0; i < 3 && std::abs(w.Body(0).y - 1024) > 48; i++) w.WalkTo(1700, 1024, 32);
  ASSERT_TRUE(w.WalkTo(3800, 1024)) << w.Body(0).x << "," << w.Body(0).y;
  w.Face(0);
  w.Use();
  w.Ticks(60);
  EXPECT_EQ(xd.state(), 1) << "the key opens the door";
  ASSERT_TRUE(w.WalkTo(5376, 1024, 64));
  w.Ticks(2);
  EXPECT_EQ(p.weapon, 3) << "the sawed-off";
  const int shells = p.ammo[2];
  p.input.buttons = kButtonAltFire;
  w.Tick();
  p.input.buttons = 0;
  w.Ticks(20);
  EXPECT_EQ(p.ammo[2], shells - 2) << "both barrels";
  EXPECT_GT(w.BodyX(0).health(), 0);
}

}  // namespace
