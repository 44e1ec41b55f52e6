// The weapon in the player's hands over the 3-D view: raised by the game
// tick from the kit's animations, drawn by the view at the bottom of the
// screen, and its shot's frame shown while the fire animation runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "src/choke.h"
#include "src/controls.h"
#include "src/db.h"
#include "src/engine/world.h"
#include "src/gametick.h"
#include "src/network.h"
#include "src/player.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/weapon.h"
#include "tests/dreko/view_world.h"

namespace {

class ViewWeapon : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    weaponLoadQavs();
  }
  void TearDown() override {
    weaponUnloadQavs();
    gChoke = Choke();
    view.reset();
  }

  PlayerRecord& Player() { return gPlayerTable[0]; }

  // One tick with the local player's input.
  void Tick(const PlayerInput& in) {
    gFifoInput[gNetFifoTail % kInputFifoSize][myconnectindex] = in;
    gNetFifoHead[myconnectindex] = gNetFifoTail + 1;
    RunGameTick();
    gGameClock.fetch_add(4);
    gNextInputTime = gGameClock.load();
  }
  // The weapon's key, then ticks without a button until it is up and its
  // raising has run out.
  void Select(int weapon) {
    PlayerInput in;
    in.weapon = int8_t(weapon);
    Tick(in);
    for (int i = 0; i < 100 && (Player().weaponTimer > 0 || Player().weapon != weapon); i++) Tick(PlayerInput());
    Tick(PlayerInput());
  }

  std::unique_ptr<ViewWorld> view;
};

// Rows whose pixels differ between two pictures of the same screen.
std::pair<int, int> ChangedRows(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int width) {
  int first = -1, last = -1;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    if (a[i] == b[i]) continue;
    int row = int(i / size_t(width));
    if (first < 0) first = row;
    last = row;
  }
  return {first, last};
}

TEST_F(ViewWeapon, TheWeaponUpIsDrawnAtTheBottomOfTheView) {
  view->StartLevel(0, 0);
  PlayerRecord& p = Player();
  Select(kWeaponPitchfork);
  ASSERT_EQ(p.weapon, kWeaponPitchfork);
  ASSERT_EQ(p.qavId, 1) << "at rest";
  view->Frame();
  const std::vector<uint16_t> armed = view->Picture();
  const int32_t qav = p.qavId;
  p.qavId = -1;
  view->Frame();
  const std::vector<uint16_t> bare = view->Picture();
  p.qavId = qav;
  auto [first, last] = ChangedRows(armed, bare, 320);
  ASSERT_GE(first, 0) << "the pitchfork shows";
  EXPECT_GT(first, 90) << "below the aim point in the middle of the view";
  EXPECT_GT(last, 150) << "standing up from the bottom";
  view->Frame();
  EXPECT_EQ(view->Golden("view_pitchfork"), "");
}

// The shotgun taken from the inventory by number comes up, rests, and
// shows its shot (the muzzle flash frame) while the fire animation runs.
TEST_F(ViewWeapon, ShotgunComesUpAndFires) {
  view->StartLevel(0, 0);
  PlayerRecord& p = Player();
  p.hasWeapon[kWeaponShotgun] = 1;
  p.ammo[kAmmoShells] = 8;
  Select(kWeaponShotgun);
  ASSERT_EQ(p.weapon, kWeaponShotgun);
  ASSERT_EQ(p.qavId, 53) << "up, both barrels loaded";
  view->Frame();
  EXPECT_EQ(view->Golden("view_shotgun"), "");
  const std::vector<uint16_t> resting = view->Picture();

  PlayerInput fire;
  fire.buttons = kButtonFire;
  Tick(fire);
  EXPECT_EQ(p.qavId, 54) << "one barrel fired";
  EXPECT_EQ(p.ammo[kAmmoShells], 7);
  view->Frame();
  EXPECT_NE(view->Picture(), resting);
  EXPECT_EQ(view->Golden("view_shotgun_fire"), "");
}

// The shotgun's shots and its reload throw effects (puffs and holes where
// the pellets strike, the spent shells falling to the floor); facing a wall
// close by, no kind of them may be drawn over more than a small part of
// the view.
TEST_F(ViewWeapon, ShotAndReloadEffectsCoverLittleOfTheView) {
  constexpr uint16_t kInvisible = 0x8000;  // the renderer skips such a sprite
  view->StartLevel(0, 0);
  // The kit's surfaces, so that the pellets mark and puff on the wall.
  std::vector<uint8_t> surfaces;
  ASSERT_TRUE(plt::ReadWholeFile(std::string(DREKO_CONTENT_DIR) + "/SURFACE.DAT", &surfaces));
  ASSERT_EQ(surfaces.size(), sizeof gSurfaceOfTile);
  std::memcpy(gSurfaceOfTile, surfaces.data(), surfaces.size());
  PlayerRecord& p = Player();
  p.hasWeapon[kWeaponShotgun] = 1;
  p.ammo[kAmmoShells] = 8;
  Select(kWeaponShotgun);
  ASSERT_EQ(p.weapon, kWeaponShotgun);
  PlayerInput walk;
  walk.forward = 8;
  for (int i = 0; i < 20; i++) Tick(walk);  // up the passage, to its north wall
  PlayerInput fire;
  fire.buttons = kButtonFire;
  std::set<int> kinds;
  for (int t = 0; t < 40; t++) {
    Tick(t == 0 || t == 22 ? fire : PlayerInput());  // the second shot reloads
    std::set<int> types;
    for (int n = statusfirstsprite[kStatEffect]; n >= 0; n = statusnextsprite[n]) types.insert(sprite[n].type);
    if (types.empty()) continue;
    // The first frame after a tick settles the shot's flash.
    view->Frame();
    view->Frame();
    const std::vector<uint16_t> all = view->Picture();
    for (int type : types) {
      kinds.insert(type);
      std::vector<int> hidden;
      for (int n = statusfirstsprite[kStatEffect]; n >= 0; n = statusnextsprite[n])
        if (sprite[n].type == type && !(sprite[n].flags & kInvisible)) {
          sprite[n].flags = uint16_t(sprite[n].flags | kInvisible);
          hidden.push_back(n);
        }
      view->Frame();
      const std::vector<uint16_t> without = view->Picture();
      for (int n : hidden) sprite[n].flags = uint16_t(sprite[n].flags & ~kInvisible);
      int covered = 0;
      for (size_t i = 0; i < all.size() && i < without.size(); i++) covered += all[i] != without[i];
      EXPECT_LT(covered, 320 * 200 / 16) << "effect type " << type << ", " << t << " ticks after the first shot";
    }
  }
  std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
  EXPECT_TRUE(kinds.count(5)) << "no puff where the pellets struck";
  EXPECT_TRUE(kinds.count(40) || kinds.count(41) || kinds.count(42)) << "no spent shell";
}

// While a hand chokes the player the view draws it over the screen, not
// below its bottom edge.
TEST_F(ViewWeapon, TheChokingHandShowsOnTheScreen) {
  view->StartLevel(1, 0);
  gChoke = Choke();
  chokeLoad(&gChoke, 518, nullptr);
  ASSERT_NE(gChoke.qav, nullptr);
  PlayerRecord& p = Player();
  view->Frame();
  const std::vector<uint16_t> free = view->Picture();
  p.chokeHand = 1;
  view->Frame();
  const std::vector<uint16_t> choked = view->Picture();
  p.chokeHand = 0;
  int changed = 0;
  for (size_t i = 0; i < free.size() && i < choked.size(); i++) changed += free[i] != choked[i];
  EXPECT_GT(changed, 2000) << "the hand covers a good part of the view";
  auto [first, last] = ChangedRows(free, choked, 320);
  EXPECT_LT(first, 120) << "it reaches up into the view";
  EXPECT_GE(last, 190) << "from the bottom edge";
}

}  // namespace
