// Held fire: the tommy gun's loop, the charge of a throw, the fuse of a lit
// can or bundle (thrown, dropped, blown in hand, drowned), and dynamite's
// cycle through the explosives.
#include <gtest/gtest.h>

#include <vector>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/shell.h"
#include "tests/support/actor_spy.h"
#include "tests/world/weapons/weapon_world.h"

namespace {

using Args = std::vector<std::vector<int32_t>>;

TEST(WeaponCharge, TommyGunLoopsWhileFireIsHeld) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponTommyGun, 0, 10);
  w.Buttons(kButtonFire);
  for (int tick = 0; tick < 8; tick++) {
    w.Process();
    EXPECT_EQ(p.qavId, 66);
    EXPECT_EQ(p.qavLoop, 1);
    EXPECT_GT(p.weaponTimer, 0);
  }
  EXPECT_EQ(Calls("actTraceVector").size(), 4u) << "a bullet every other tick";
  EXPECT_EQ(p.ammo[kAmmoBullets], 6);
  w.Buttons(0);
  w.Process();
  EXPECT_EQ(p.weaponTimer, 0) << "released: the loop ends at once";
  EXPECT_EQ(p.qavLoop, 0);
  w.Process();
  EXPECT_EQ(p.qavId, 65);
}

TEST(WeaponCharge, TommyGunLoopEndsWithTheBullets) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponTommyGun, 0, 3);
  w.Buttons(kButtonFire);
  for (int tick = 0; tick < 10 && p.weaponState != -1; tick++) w.Process();
  EXPECT_EQ(p.ammo[kAmmoBullets], 0);
  EXPECT_EQ(Calls("actTraceVector").size(), 3u);
  EXPECT_EQ(p.weaponState, -1);
  EXPECT_EQ(p.qavLoop, 0);
}

// A throw charges for 240 game-logic clock units to full power.
TEST(WeaponCharge, PowerGrowsForTwoSeconds) {
  const struct {
    int held;
    int32_t power;
  } kCases[] = {{0, 0}, {60, 0x4000}, {120, 0x8000}, {236, 0xFBBB}, {240, 0x10000}, {1000, 0x10000}};
  for (const auto& c : kCases) {
    WeaponWorld w;
    PlayerRecord& p = w.p();
    w.Hold(kWeaponProximity, 9, 2);
    p.throwStart = 1000;
    gLogicClock = 1000 + c.held;
    w.Buttons(kButtonFire);
    w.Process();
    EXPECT_EQ(p.throwPower, c.power) << c.held;
    EXPECT_EQ(p.weaponState, 9) << "still charging";
    EXPECT_EQ(p.weaponTimer, 0);
  }
}

// Released, the bomb flies with the charged speed.
TEST(WeaponCharge, ProximityBombThrownWithTheCharge) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponProximity, 7, 2);
  w.Buttons(kButtonFire);
  w.Process();
  EXPECT_EQ(p.weaponState, 9);
  EXPECT_EQ(p.qavId, 27) << "shown while charging";
  gLogicClock += 120;
  w.Buttons(0);
  w.Process();
  EXPECT_EQ(p.weaponState, 8);
  EXPECT_EQ(p.qavId, 29);
  w.Settle();
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  const int speed = int((int64_t(0x8000) * 1537911) >> 16) + 419430;
  EXPECT_EQ(throws[0][4], 401);
  EXPECT_EQ(throws[0][5], speed);
  EXPECT_EQ(throws[0][3], -9460 + p.aimSlope);
  EXPECT_EQ(Calls("evqSchedule"), (Args{{throws[0][6], kObjSprite, 240, kCommandOn}}));
  EXPECT_EQ(p.ammo[kAmmoProximity], 1);
  EXPECT_EQ(p.throwPower, 0);
}

// The spray can lit by alt fire: armed on release, charged with fire, and
// thrown with the fuse it has left.
TEST(WeaponCharge, LitCanThrownWithItsFuse) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponSprayCan, 3, 960);
  w.Buttons(kButtonAltFire);
  w.Process();
  EXPECT_EQ(p.weaponState, 5);
  EXPECT_EQ(p.qavId, 12);
  EXPECT_TRUE(weaponIsLit(&p));
  const int32_t fuse = p.weaponTimer;
  w.Process();
  EXPECT_EQ(p.weaponState, 5) << "alt still held";
  w.Buttons(0);
  w.Process();
  EXPECT_EQ(p.weaponState, 6) << "armed";
  w.Buttons(kButtonFire);
  w.Process();
  EXPECT_EQ(p.weaponState, 7);
  EXPECT_EQ(p.fuseStart, 0);
  w.Process(3);
  w.Buttons(0);
  w.Process();
  EXPECT_EQ(p.weaponState, 1);
  EXPECT_EQ(p.qavId, 14);
  const int32_t left = fuse - 7 * 4;
  EXPECT_EQ(p.fuseStart, left) << "the fuse left in hand";
  w.Settle();
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(throws[0][4], 420);
  const int can = throws[0][6];
  EXPECT_EQ(Calls("evqSchedule"), (Args{{can, kObjSprite, left, kCommandOn}}));
  EXPECT_EQ(xsprite[sprite[can].extra].impactTrigger(), 1);
  EXPECT_EQ(sprite[can].shading, -128);
  EXPECT_EQ(p.ammo[kAmmoSpray], 480);
}

// Dynamite lit by plain fire has no fuse left to count: it blows on impact.
TEST(WeaponCharge, BundleLitByFireExplodesOnImpact) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponDynamite, 3, 2);
  w.Buttons(kButtonFire);
  w.Process();
  EXPECT_EQ(p.weaponState, 6);
  EXPECT_EQ(p.fuseStart, -1);
  EXPECT_EQ(p.qavId, 21);
  w.Process(2);
  w.Buttons(0);
  w.Process();
  EXPECT_EQ(p.qavId, 23);
  EXPECT_EQ(p.fuseStart, -1);
  w.Settle();
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(throws[0][4], 419);
  EXPECT_EQ(xsprite[sprite[throws[0][6]].extra].impactTrigger(), 1);
  EXPECT_TRUE(Calls("evqSchedule").empty());
  EXPECT_EQ(p.ammo[kAmmoTNT], 1);
}

// Held until the fuse burns down, the bundle goes off in hand.
TEST(WeaponCharge, BundleHeldTooLongBlowsInHand) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponDynamite, 3, 2);
  w.Buttons(kButtonAltFire);
  w.Process();
  EXPECT_EQ(p.weaponState, 4);
  w.Buttons(0);
  for (int i = 0; i < 200 && p.weapon; i++) w.Process();
  EXPECT_EQ(p.weapon, 0);
  EXPECT_EQ(p.qavId, 24);
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(throws[0][5], 0) << "dropped at the feet";
  EXPECT_EQ(Calls("evqSchedule"), (Args{{throws[0][6], kObjSprite, 0, kCommandOn}}));
}

// A lit bundle cannot be lowered, blocks a pick-up's switch, and is dropped
// with its fuse when the head goes under water.
TEST(WeaponCharge, LitBundleIsDroppedUnderWater) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponDynamite, 5, 3);
  p.qavId = 21;
  p.weaponTimer = 100;
  weaponLower(&p);
  EXPECT_EQ(p.weapon, kWeaponDynamite) << "no lowering while lit";
  EXPECT_EQ(weaponPickupChoice(&p, kWeaponShotgun), kWeaponDynamite);
  p.headUnderwater = 1;
  w.Process();
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(throws[0][4], 419);
  EXPECT_EQ(throws[0][5], 0);
  EXPECT_EQ(Calls("evqSchedule"), (Args{{throws[0][6], kObjSprite, 100, kCommandOn}}));
  EXPECT_EQ(p.weapon, 0);
  EXPECT_EQ(p.qavId, 7) << "state 1: the lighter goes down";
  EXPECT_EQ(p.ammo[kAmmoTNT], 2);
}

// Under water dynamite and the spray can cannot be chosen.
TEST(WeaponCharge, NoFireUnderWater) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Give(kWeaponDynamite, 3);
  w.Give(kWeaponSprayCan, 480);
  w.Hold(kWeaponPitchfork, 0);
  p.headUnderwater = 1;
  for (int r : {kWeaponDynamite, kWeaponSprayCan}) {
    p.input.weapon = int8_t(r);
    w.Process();
    EXPECT_EQ(p.input.weapon, 0) << r;
    EXPECT_EQ(p.weapon, kWeaponPitchfork) << r;
  }
}

// Asking for dynamite again walks through the explosives held.
TEST(WeaponCharge, DynamiteRequestCyclesTheExplosives) {
  const struct {
    int current;
    int tnt, prox, remote;
    bool underwater;
    int result;  // 0: nothing to switch to, dropped
  } kCases[] = {
      {6, 1, 1, 1, false, 11}, {6, 1, 0, 1, false, 12}, {6, 1, 0, 0, false, 6},
      {11, 1, 1, 1, false, 12}, {11, 1, 1, 0, false, 6}, {11, 1, 1, 0, true, 11}, {11, 0, 1, 0, false, 11},
      {12, 1, 1, 1, false, 6}, {12, 1, 1, 1, true, 11}, {12, 0, 0, 1, false, 0},
      {1, 1, 1, 1, false, 6}, {1, 0, 1, 1, false, 11}, {1, 0, 0, 1, false, 12}, {1, 0, 0, 0, false, 0},
  };
  for (const auto& c : kCases) {
    WeaponWorld w;
    PlayerRecord& p = w.p();
    w.Hold(c.current, c.current == 6 ? 3 : c.current == 11 ? 7 : c.current == 12 ? 10 : 0);
    p.hasWeapon[6] = p.hasWeapon[11] = p.hasWeapon[12] = 1;
    p.ammo[kAmmoTNT] = c.tnt;
    p.ammo[kAmmoProximity] = c.prox;
    p.ammo[kAmmoRemote] = c.remote;
    p.headUnderwater = c.underwater;
    p.input.weapon = kWeaponDynamite;
    w.Process();
    SCOPED_TRACE(testing::Message() << c.current << " " << c.tnt << c.prox << c.remote << c.underwater);
    if (c.result == c.current || c.result == 0) {
      EXPECT_EQ(p.input.weapon, 0);
      EXPECT_EQ(p.weapon, c.current);
    } else {
      EXPECT_EQ(p.input.weapon, c.result) << "kept while the weapon goes down";
      EXPECT_EQ(p.weapon, 0);
    }
  }
}

}  // namespace
