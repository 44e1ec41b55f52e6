// The weapon in the player's hands over the 3-D view: raised by the game
// tick from the kit's animations, drawn by the view at the bottom of the
// screen, and its shot's frame shown while the fire animation runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "src/actor.h"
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
#include "tests/support/build_paths.h"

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

// The kit's surfaces, so that shots mark and puff on walls and bodies.
void LoadKitSurfaces() {
  std::vector<uint8_t> surfaces;
  ASSERT_TRUE(plt::ReadWholeFile(std::string(DREKO_CONTENT_DIR) + "/SURFACE.DAT", &surfaces));
  ASSERT_EQ(surfaces.size(), sizeof gSurfaceOfTile);
  std::memcpy(gSurfaceOfTile, surfaces.data(), surfaces.size());
}

// Draws the view with the effects in play, then again without each kind of
// them in turn: no kind may be drawn over more than a sixteenth of the view.
// The kinds seen are added to *kinds.
void ExpectEffectsCoverLittle(ViewWorld* view, const std::string& when, std::set<int>* kinds) {
  constexpr uint16_t kInvisible = 0x8000;  // the renderer skips such a sprite
  std::set<int> types;
  for (int n = statusfirstsprite[kStatEffect]; n >= 0; n = statusnextsprite[n]) types.insert(sprite[n].type);
  if (types.empty()) return;
  // The first frame after a tick settles the shot's flash.
  view->Frame();
  view->Frame();
  const std::vector<uint16_t> all = view->Picture();
  for (int type : types) {
    kinds->insert(type);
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
    EXPECT_LT(covered, 320 * 200 / 16) << "effect type " << type << ", " << when;
  }
}

// The shotgun's shots and its reload throw effects (puffs and holes where
// the pellets strike, the spent shells falling to the floor); facing a wall
// close by, no kind of them may be drawn over more than a small part of
// the view.
TEST_F(ViewWeapon, ShotAndReloadEffectsCoverLittleOfTheView) {
  view->StartLevel(0, 0);
  LoadKitSurfaces();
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
    ExpectEffectsCoverLittle(view.get(), std::to_string(t) + " ticks after the first shot", &kinds);
  }
  std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
  EXPECT_TRUE(kinds.count(5)) << "no puff where the pellets struck";
  EXPECT_TRUE(kinds.count(40) || kinds.count(41) || kinds.count(42)) << "no spent shell";
}

// What a fight showed.
struct Fight {
  bool playerStruck = false, gargoyleStruck = false;
  std::set<int> kinds;  // the effect types seen
};

// Fights in the arena: its gargoyle, let out of its room, flies at the
// player and claws at arm's length.  A blow's effects are placed a little
// short of where it strikes, toward the striker: for a blow at arm's length,
// close before the other's eyes.  Every tick's effects are measured.
class ViewBlows : public ViewWeapon {
 protected:
  static constexpr int kGargoyle = 206;

  void TearDown() override {
    std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
    ViewWeapon::TearDown();
  }

  int Gargoyle() const {
    for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n])
      if (sprite[n].type == kGargoyle) return n;
    return -1;
  }
  int Health(int nSprite) const { return actXSprite(nSprite)->health(); }

  // Up to the gargoyle's door, open it and step into its room while the
  // gargoyle comes out; with strikeBack, the player takes up the pitchfork
  // and, once struck, strikes back, closing in while the gargoyle is more
  // than a step away.
  Fight Run(bool strikeBack) {
    view->StartLevel(4, 0);  // the arena, in the corridor by the gargoyle's door
    LoadKitSurfaces();
    Fight fight;
    PlayerRecord& p = Player();
    const int gargoyle = Gargoyle();
    if (gargoyle < 0) {
      ADD_FAILURE() << "no gargoyle in the arena";
      return fight;
    }
    int playerHealth = Health(p.spriteIndex), gargoyleHealth = Health(gargoyle);
    for (int t = 0; t < 240 && Health(p.spriteIndex) > 0; t++) {
      PlayerInput in;
      if ((t >= 10 && t < 22) || (t >= 70 && (t < 82 || !strikeBack))) in.forward = 4;
      if (t == 24) in.actions = kActionOpen;
      if (strikeBack && t == 0) in.weapon = kWeaponPitchfork;
      if (strikeBack && fight.playerStruck) {
        in.buttons = kButtonFire;
        // Its room lies north of the door.
        if (std::abs(sprite[gargoyle].y - sprite[p.spriteIndex].y) > 320) in.forward = 4;
      }
      Tick(in);
      fight.playerStruck |= Health(p.spriteIndex) < playerHealth;
      fight.gargoyleStruck |= Health(gargoyle) < gargoyleHealth;
      playerHealth = Health(p.spriteIndex);
      gargoyleHealth = Health(gargoyle);
      ExpectEffectsCoverLittle(view.get(), std::to_string(t) + " ticks into the fight", &fight.kinds);
    }
    return fight;
  }
};

// The splash where each blow strikes the player's body and the drops
// thrown off it stay small, though the claws strike from beside the eyes.
TEST_F(ViewBlows, AMonsterStrikingAtArmsLengthCoversLittleOfTheView) {
  Fight fight = Run(false);
  EXPECT_TRUE(fight.playerStruck) << "the gargoyle never struck";
  EXPECT_TRUE(fight.kinds.count(0)) << "no splash where the claws struck";
  EXPECT_TRUE(fight.kinds.count(27)) << "no drop thrown off the player";
}

// The pitchfork's tines strike the gargoyle point blank, their splashes
// placed between it and the player's eyes.
TEST_F(ViewBlows, StrikingAMonsterPointBlankCoversLittleOfTheView) {
  Fight fight = Run(true);
  ASSERT_TRUE(fight.playerStruck) << "the gargoyle never came close";
  EXPECT_TRUE(fight.gargoyleStruck) << "the pitchfork never struck the gargoyle";
  EXPECT_TRUE(fight.kinds.count(0)) << "no splash where the tines struck";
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
