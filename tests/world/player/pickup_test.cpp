// Pick-ups of every class, with their refusals; the reach of the player
// update; power-ups, pack items and their countdown; the team objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "src/actor_services.h"
#include "src/items.h"
#include "src/shell.h"
#include "tests/support/error_catcher.h"
#include "tests/world/player/player_world.h"

namespace {

// Offers the pick-up to the routine of its class, as the player update does.
bool Offer(PlayerRecord* p, int nItem) {
  SpriteRec* item = &sprite[nItem];
  // The classes occupy rising ranges of type numbers, so the highest base must be tested first: a
  // key of type 100 would also pass the ammunition test. Type 67 falls through to ammunition and
  // 41 to weapons.
  if (item->type >= kItemBase) return playerPickupItem(p, item);
  if (item->type >= kItemAmmoBase) return playerPickupAmmo(p, item);
  return playerPickupWeapon(p, item);
}

// Health is stored in sixteenths of a point, so 70 * 16 reads as 70.
int Health(PlayerWorld& w) { return w.BodyX(0).health() >> 4; }

struct Case {
  const char* what;
  int type;
  int gameType;
  int weapons;  // the game's weapon setting
  // Runs after the spawn and before the offer; null leaves the player as spawned.
  std::function<void(PlayerWorld&, PlayerRecord&)> before;
  bool taken;
  // Null means that the routine's answer is the only thing checked.
  std::function<void(PlayerWorld&, PlayerRecord&)> check;
};

const Case kCases[] = {
    {"a key", 100, 0, 0, nullptr, true, [](PlayerWorld&, PlayerRecord& p) { EXPECT_EQ(p.keys[1], 1); }},
    {"a key held already", 105, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.keys[6] = 1; }, false, nullptr},
    {"the doctor's bag", 107, 0, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       EXPECT_EQ(p.pack[kPackDoctorsBag].percent, 100);
       // The first pack item picked up also becomes the selected one.
       EXPECT_EQ(p.packCurrent, kPackDoctorsBag);
     }},
    {"a full doctor's bag", 107, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.pack[0].percent = 100; }, false,
     nullptr},
    {"the crystal ball alone", 121, 0, 0, nullptr, false, nullptr},
    {"the crystal ball in company", 121, 1, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       EXPECT_EQ(p.pack[kPackCrystalBall].percent, 100);
       EXPECT_EQ(p.powerupTime[kPowerUpCrystalBall], 3600);
       EXPECT_EQ(p.pack[kPackCrystalBall].on, 0) << "carried, not switched on";
     }},
    {"medicine at full health", 108, 0, 0, nullptr, false, nullptr},
    {"medicine when hurt", 108, 0, 0, [](PlayerWorld& w, PlayerRecord&) { w.BodyX(0).health(70 * 16); }, true,
     [](PlayerWorld& w, PlayerRecord&) { EXPECT_EQ(Health(w), 100) << "50 up to 100"; }},
    {"a life seed over 100", 110, 0, 0, nullptr, true,
     [](PlayerWorld& w, PlayerRecord&) { EXPECT_EQ(Health(w), 200); }},
    {"basic armour", 140, 0, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       // One pick-up fills all three kinds of armour.
       for (int i = 0; i < 3; i++) EXPECT_EQ(p.armour[i], 800);
     }},
    {"body armour over basic", 141, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.armour[0] = p.armour[1] = 800; }, true,
     [](PlayerWorld&, PlayerRecord& p) {
       // Only the first kind rises to 1600; the second already has the 800 this armour gives and
       // stays there.
       EXPECT_EQ(p.armour[0], 1600);
       EXPECT_EQ(p.armour[1], 800);
     }},
    {"fire armour when it is full", 142, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.armour[1] = 1600; }, false,
     nullptr},
    {"super armour", 144, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.armour[2] = 3200; }, true,
     [](PlayerWorld&, PlayerRecord& p) { EXPECT_EQ(p.armour[0], 3200); }},
    {"feather fall", 112, 0, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       EXPECT_EQ(p.powerupTime[kPowerUpFeatherFall], 3600);
       EXPECT_EQ(p.immunity[kDamageFall], 1);
     }},
    {"feather fall again: not extended, not raised twice", 112, 0, 0,
     [](PlayerWorld&, PlayerRecord& p) { playerPowerupOn(&p, kPowerUpFeatherFall), p.powerupTime[12] = 400; }, true,
     [](PlayerWorld&, PlayerRecord& p) {
       EXPECT_EQ(p.powerupTime[kPowerUpFeatherFall], 400);
       // Immunity is a count, not a flag. If a repeat raised it to 2, the single step down at the
       // end of the power-up would leave the player immune.
       EXPECT_EQ(p.immunity[kDamageFall], 1);
     }},
    {"invulnerability", 114, 0, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       for (int i = 0; i < kDamageMax; i++) EXPECT_EQ(p.immunity[i], 1);
     }},
    {"a second invulnerability", 114, 0, 0,
     [](PlayerWorld&, PlayerRecord& p) { playerPowerupOn(&p, kPowerUpInvulnerability); }, false, nullptr},
    {"shells", 67, 0, 0, nullptr, true, [](PlayerWorld&, PlayerRecord& p) { EXPECT_EQ(p.ammo[2], 4); }},
    {"shells near the top", 68, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.ammo[2] = 95; }, true,
     [](PlayerWorld&, PlayerRecord& p) { EXPECT_EQ(p.ammo[2], 100); }},
    {"shells at the top", 67, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.ammo[2] = 100; }, false, nullptr},
    {"a retired ammunition row", 71, 0, 0, nullptr, false,
     [](PlayerWorld&, PlayerRecord& p) {
       for (int t = 0; t < kMaxAmmoTypes; t++) EXPECT_EQ(p.ammo[t], 0);
     }},
    {"ammunition that brings its weapon", 64, 0, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       // The weapon's slot and its ammunition's slot are numbered apart: weapon 11 comes with a
       // round in slot 10.
       EXPECT_EQ(p.hasWeapon[11], 1);
       EXPECT_EQ(p.ammo[10], 1);
     }},
    {"a new weapon", 41, 0, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       EXPECT_EQ(p.hasWeapon[3], 1);
       // Weapon 3 draws on ammunition slot 2, the one the shell cases above fill.
       EXPECT_EQ(p.ammo[2], 8);
       EXPECT_EQ(p.nextWeapon, 3) << "the empty hands switch";
     }},
    {"a weapon held, ammunition wanted", 41, 0, 0, [](PlayerWorld&, PlayerRecord& p) { p.hasWeapon[3] = 1; }, true,
     [](PlayerWorld&, PlayerRecord& p) { EXPECT_EQ(p.ammo[2], 8); }},
    {"a weapon held, ammunition full", 41, 0, 0,
     [](PlayerWorld&, PlayerRecord& p) { p.hasWeapon[3] = 1, p.ammo[2] = 100; }, false, nullptr},
    {"a weapon held that stays in place", 41, 0, 1, [](PlayerWorld&, PlayerRecord& p) { p.hasWeapon[3] = 1; }, false,
     nullptr},
    {"weapons setting 2 takes everything", 41, 2, 2,
     [](PlayerWorld&, PlayerRecord& p) { p.hasWeapon[3] = 1, p.ammo[2] = 100; }, true, nullptr},
    {"a weapon without ammunition held", 47, 0, 0, nullptr, false, nullptr},
    {"a team base, own team, no flags", 145, 3, 0, nullptr, false,
     [](PlayerWorld&, PlayerRecord& p) {
       // Touching the own base while carrying nothing neither scores nor takes a flag.
       EXPECT_EQ(p.flagsCarried, 0);
       EXPECT_EQ(gTeamScore[0], 0);
     }},
    {"a dropped flag", 148, 3, 0, nullptr, true,
     [](PlayerWorld&, PlayerRecord& p) {
       // The flags carried are a bit mask: the second team's flag is bit value 2, and its source
       // is kept at index 1.
       EXPECT_EQ(p.flagsCarried, 2);
       EXPECT_EQ(p.flagSource[1], 77) << "its owner names the base";
     }},
    {"a flag outside team games", 147, 2, 0, nullptr, false, nullptr},
};

TEST(PlayerPickups, EveryClass) {
  for (const Case& c : kCases) {
    // Each case gets a world of its own, so nothing picked up or changed carries over to the next
    // row.
    PlayerWorld w(1, c.gameType);
    gGameSettings.weapons = uint8_t(c.weapons);
    w.Spawn(0);
    PlayerRecord& p = w.P(0);
    // A held pitchfork is what the reset leaves; the weapon cases need empty hands.
    p.weapon = 0;
    // The item lies far from the body because it is handed to the routine directly; reach has its
    // own tests below.
    int item = AddPickup(w.room, 3000, 3000, c.type);
    // Only the dropped flag's case reads this number back, as the base the flag came from.
    sprite[item].owner = 77;
    // For a team base, state 1 means that its flag is at home.
    xsprite[dbAllocXSprite(item)].state(1);
    if (c.before) c.before(w, p);
    EXPECT_EQ(Offer(&p, item), c.taken) << c.what;
    if (c.check) {
      SCOPED_TRACE(c.what);
      c.check(w, p);
    }
  }
}

TEST(PlayerPickups, NamesOfTheMessages) {
  EXPECT_STREQ(playerPickupName(100), "Skull Key");
  EXPECT_STREQ(playerPickupName(140), "Basic Armor");
  EXPECT_STREQ(playerPickupName(67), "4 shotgun shells");
  EXPECT_STREQ(playerPickupName(41), "Sawed-off");
  // A type without a name gives null, so callers must be ready for it.
  EXPECT_EQ(playerPickupName(99), nullptr);
}

// The player update: the reach, the square before the octagon, both items
// of one tick in list order, the message for this machine's player.
TEST(PlayerPickups, ReachOfTheUpdate) {
  PlayerWorld w;
  // Starting in the middle of the room leaves space for items on every side.
  w.SetStart(0, w.room, 2048, 2048, 0, 0);
  int n = w.Spawn(0);
  const struct {
    int32_t dx, dy;
    bool taken;
  } kRows[] = {{48 * 16 + 15, 0, true}, {49 * 16, 0, false}, {0, -48 * 16, true}, {40 * 16, 40 * 16, false},
               {40 * 16, 20 * 16, true}};
  for (const auto& r : kRows) {
    int item = AddPickup(w.room, sprite[n].x + r.dx, sprite[n].y + r.dy, 100);
    // A key already held is refused, so it has to be taken away before each row.
    w.P(0).keys[1] = 0;
    shellResetCalls();
    w.Tick();
    EXPECT_EQ(w.P(0).keys[1], r.taken) << r.dx << "," << r.dy;
    EXPECT_EQ(sprite[item].statnum == kStatFree, r.taken) << "taken items go";
    if (r.taken) {
      EXPECT_STREQ(shellCalls().lastMessage, "Picked up Skull Key");
      // The effect starts at 30 on the pick-up and has already lost 4 by the end of the same tick.
      EXPECT_EQ(w.P(0).pickupEffect, 30 - 4);
    }
    // A refused item is removed by hand so that it does not lie about during the later rows; the
    // status change is only queued until the flush.
    if (!r.taken) actQueueStatus(item, kStatFree), actFlushStatusQueue();
  }
  int a = AddPickup(w.room, sprite[n].x + 100, sprite[n].y, 67);
  // The armour is added after the shells, and its message coming last shows the order in which the
  // update handled them.
  int b = AddPickup(w.room, sprite[n].x - 100, sprite[n].y, 140);
  shellResetCalls();
  w.Tick();
  EXPECT_EQ(shellCalls().messages, 2);
  EXPECT_STREQ(shellCalls().lastMessage, "Picked up Basic Armor") << "the list's order";
  EXPECT_EQ(sprite[a].statnum, kStatFree);
  EXPECT_EQ(sprite[b].statnum, kStatFree);
}

// Vertically an item is in reach up to 32 units (of 256) beyond the
// player's top or bottom; the player hangs in the air to have room below.
TEST(PlayerPickups, VerticalReach) {
  const struct {
    const char* what;
    bool above;
    int32_t beyond;
    bool taken;
  } kRows[] = {{"just within above", true, 32 * 256 + 255, true},
               {"out of reach above", true, 33 * 256, false},
               {"just within below", false, 32 * 256 + 255, true},
               {"out of reach below", false, 33 * 256, false}};
  for (const auto& r : kRows) {
    PlayerWorld w;
    w.SetStart(0, w.room, 2048, 2048, 0, 0);
    int n = w.Spawn(0);
    // Lifted by 9000, the body leaves room for the lowest item, 33 * 256 = 8448 below its bottom,
    // to stay above the floor at 0.
    sprite[n].z -= 9000;
    const int32_t z = r.above ? SpriteTop(n) - r.beyond : SpriteBottom(n) + r.beyond;
    ASSERT_TRUE(z > -32768 && z < 0) << r.what << ": inside the room";
    int item = AddPickup(w.room, sprite[n].x + 100, sprite[n].y, 100);
    // AddPickup lays the item on the floor, so its height must be set afterwards.
    sprite[item].z = z;
    w.Tick();
    EXPECT_EQ(w.P(0).keys[1], r.taken) << r.what;
  }
}

TEST(PlayerPickups, ARemotePlayersPickupIsQuiet) {
  PlayerWorld w(2, 1);
  // Player 1 starts well away from player 0, so only the remote player can reach the item.
  w.SetStart(1, w.room, 3000, 3000, 0, 0);
  w.Spawn(0);
  int n = w.Spawn(1);
  AddPickup(w.room, sprite[n].x, sprite[n].y, 100);
  shellResetCalls();
  w.Tick();
  EXPECT_EQ(w.P(1).keys[1], 1);
  EXPECT_EQ(shellCalls().messages, 0);
}

TEST(PlayerPickups, PickupTriggerAndRespawn) {
  PlayerWorld w(1, 1);
  // The settings are made after the world is built and last until its destructor restores the
  // defaults.
  gGameSettings.items = 1;
  gGameSettings.itemRespawnTime = 100;
  int n = w.Spawn(0);
  int item = AddPickup(w.room, sprite[n].x, sprite[n].y, 140);
  XSprite* x = &xsprite[dbAllocXSprite(item)];
  x->onPickup(1);
  x->command(1);
  w.Tick();
  EXPECT_EQ(w.P(0).armour[0], 800);
  // With respawning set, a taken item moves to the respawn list instead of being freed.
  EXPECT_EQ(sprite[item].statnum, kStatRespawn) << "waits to come back";
}

TEST(PlayerPacks, DoctorsBagHealsWhatIsMissing) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  p.pack[kPackDoctorsBag].percent = 50;
  w.BodyX(0).health(90 * 16);
  p.packDisplayTime = 300;
  playerUsePackItem(&p, kPackDoctorsBag);
  EXPECT_EQ(Health(w), 100);
  // The bag pays one percent for each point healed: going from 90 to 100 costs 10 of its 50.
  EXPECT_EQ(p.pack[kPackDoctorsBag].percent, 40);
  EXPECT_EQ(p.packDisplayTime, 0);
}

TEST(PlayerPacks, CountdownRunsOnlyWhileOn) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  ASSERT_TRUE(playerGivePackItem(&p, kPackJumpBoots));
  EXPECT_EQ(p.packCurrent, kPackJumpBoots);
  playerPowerupCountdown(&p);
  EXPECT_EQ(p.powerupTime[kPowerUpJumpBoots], 3600) << "off: no countdown";
  EXPECT_EQ(playerPowerupTime(0, kPowerUpJumpBoots), 0) << "and no time while off";
  playerUsePackItem(&p, kPackJumpBoots);
  EXPECT_TRUE(playerPackIsOn(&p, kPackJumpBoots));
  EXPECT_EQ(p.immunity[kDamageFall], 1);
  // Each call takes 4 off the time: 450 calls use 1800 of the 3600, leaving 50 percent, and
  // another 450 use it up.
  for (int i = 0; i < 450; i++) playerPowerupCountdown(&p);
  EXPECT_EQ(p.pack[kPackJumpBoots].percent, 50);
  for (int i = 0; i < 450; i++) playerPowerupCountdown(&p);
  EXPECT_FALSE(playerPackIsOn(&p, kPackJumpBoots));
  EXPECT_EQ(p.immunity[kDamageFall], 0);
  // Running out does three things together: the item goes off, the immunity it raised is lowered,
  // and the selection falls back to slot 0.
  EXPECT_EQ(p.packCurrent, 0) << "the used-up item was selected";
}

TEST(PlayerPacks, SelectionMovesOnlyWhileTheBarShows) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  playerGivePackItem(&p, kPackDoctorsBag);
  playerGivePackItem(&p, kPackBeastVision);
  // The bag came first and stays selected; a second item does not take over the selection.
  EXPECT_EQ(p.packCurrent, 0);
  playerNextPackItem(&p);
  EXPECT_EQ(p.packCurrent, 0) << "the first press shows the bar";
  EXPECT_EQ(p.packDisplayTime, 600);
  playerNextPackItem(&p);
  EXPECT_EQ(p.packCurrent, kPackBeastVision) << "skipping empty items";
  playerPrevPackItem(&p);
  EXPECT_EQ(p.packCurrent, 0);
}

TEST(PlayerPacks, DivingSuitGoesOffAboveWater) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  playerGivePackItem(&p, kPackDivingSuit);
  playerUsePackItem(&p, kPackDivingSuit);
  ASSERT_EQ(p.immunity[kDamageDrown], 1);
  // The room is dry, so a single tick is enough to switch the suit off and take back its immunity.
  w.Tick();
  EXPECT_FALSE(playerPackIsOn(&p, kPackDivingSuit));
  EXPECT_EQ(p.immunity[kDamageDrown], 0);
}

TEST(PlayerPacks, UnhandledPackItemIsFatal) {
  // The catcher must be in place before the call, as it records the fatal error's message for the
  // check below.
  ErrorCatcher catcher;
  EXPECT_EQ(packToPowerup(5), -1);
  EXPECT_EQ(catcher.message(), "Unhandled pack item 5");
  // Feather fall, power-up 12, has no pack item, and asking for one is an ordinary -1.
  EXPECT_EQ(powerupToPack(12), -1);
  EXPECT_EQ(powerupToPack(25), kPackBeastVision);
}

// Capture the flag: the red player steals the blue flag, the blue player
// returns it after it was dropped, the red player captures.
TEST(PlayerTeams, StealReturnCapture) {
  PlayerWorld w(2, 3);
  w.Spawn(0);
  w.Spawn(1);
  // The names are set after the world is built, since its constructor clears every profile.
  std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "RED");
  std::snprintf(gPlayerProfile[0].name, sizeof gPlayerProfile[0].name, "BLUE");
  PlayerRecord& blue = w.P(0);
  PlayerRecord& red = w.P(1);
  ASSERT_EQ(red.team, 1);
  int blueBase = AddPickup(w.room, 500, 500, 145);
  int redBase = AddPickup(w.room, 3500, 3500, 146);
  XSprite* xb = &xsprite[dbAllocXSprite(blueBase)];
  XSprite* xr = &xsprite[dbAllocXSprite(redBase)];
  // Both flags start at home.
  xb->state(1);
  xr->state(1);

  EXPECT_FALSE(playerPickupItem(&red, &sprite[blueBase])) << "a base is never taken";
  // Bit value 1 is the blue flag, and index 0 of the sources remembers the base it was taken from.
  EXPECT_EQ(red.flagsCarried, 1);
  EXPECT_EQ(red.flagSource[0], blueBase);
  EXPECT_EQ(xb->state(), 0) << "the flag is gone from its base";
  EXPECT_STREQ(shellCalls().lastMessage, "RED stole Blue Flag");

  // The red player is killed: the flag falls; the blue player takes it and
  // brings it home.
  playerDropFlag(&red, 147);
  EXPECT_EQ(red.flagsCarried, 0);
  EXPECT_STREQ(shellCalls().lastMessage, "RED dropped Blue Flag");
  int dropped = -1;
  // The dropped flag is a new sprite whose number is not returned, so the item list is searched
  // for its type.
  for (int i = statusfirstsprite[kStatItem]; i >= 0; i = statusnextsprite[i])
    if (sprite[i].type == 147) dropped = i;
  ASSERT_GE(dropped, 0);
  // The owner field leads back to the base, which is how a later return knows where the flag
  // belongs.
  EXPECT_EQ(sprite[dropped].owner, blueBase);
  EXPECT_TRUE(playerPickupItem(&blue, &sprite[dropped]));
  // Touching the own base with the own flag in hand returns it: the carried bit clears and the
  // base's state goes back to 1.
  EXPECT_FALSE(playerPickupItem(&blue, &sprite[blueBase]));
  EXPECT_EQ(blue.flagsCarried, 0);
  EXPECT_EQ(xb->state(), 1);
  EXPECT_STREQ(shellCalls().lastMessage, "BLUE returned Blue Flag");

  // Stolen again and carried to the red base: captured.
  playerPickupItem(&red, &sprite[blueBase]);
  EXPECT_FALSE(playerPickupItem(&red, &sprite[redBase]));
  EXPECT_EQ(red.flagsCarried, 0);
  // The capture scores for the red team, index 1, and starts its flash at 240.
  EXPECT_EQ(gTeamScore[1], 10);
  EXPECT_EQ(gTeamScoreFlash[1], 240);
  EXPECT_STREQ(shellCalls().lastMessage, "RED captured Blue Flag!");
}

}  // namespace
