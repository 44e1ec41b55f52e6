// Automatic aim: the dudes in the weapon's cone with a line of sight, the
// one nearest the aim line, the lead on a moving target for projectiles,
// and the aim vector easing toward it.
#include <gtest/gtest.h>

#include <string>

#include "src/actor_services.h"
#include "src/controls.h"
#include "src/db.h"
#include "src/player.h"
#include "tests/support/actor_spy.h"
#include "tests/world/weapons/weapon_world.h"

namespace {

struct Aim : WeaponWorld {
  Aim() { gPlayerProfile[0].autoAim = 1; }
  // One weapon process with the given weapon up and nothing pressed.
  void Look(int weapon) {
    Hold(weapon, weapon == kWeaponShotgun ? 3 : 2, 50);
    Process();
  }
};

TEST(WeaponAim, TargetInTheConeIsChosen) {
  Aim w;
  int t = w.Target(3000, 1024);
  w.Look(kWeaponShotgun);
  EXPECT_EQ(w.p().aimTarget, t);
  ASSERT_EQ(w.p().aimTargetCount, 1);
  EXPECT_EQ(w.p().aimTargets[0], t);
}

TEST(WeaponAim, NothingOutsideTheConeOrTheSight) {
  const struct {
    const char* name;
    int32_t x, y;
    int32_t z;  // raised by
  } kCases[] = {
      {"beside the shotgun's cone", 3000, 1024 + 700, 0},
      {"behind", 200, 1024, 0},
      {"far above the aim", 3000, 1024, -40000},
  };
  for (const auto& c : kCases) {
    Aim w;
    int n = w.Target(c.x, c.y);
    sprite[n].z += c.z;
    w.Look(kWeaponShotgun);
    EXPECT_EQ(w.p().aimTarget, -1) << c.name;
    EXPECT_EQ(w.p().aimTargetCount, 0) << c.name;
  }
  for (int32_t d : {51000, 51400}) {
    Aim w;
    int hall = w.AddRoom(100000, 0, 60000, -32768, 0);
    SpriteRec& body = w.Body(0);
    body.x = 100100;
    body.y = 1024;
    dbMoveSpriteSector(w.p().spriteIndex, hall);
    int n = w.AddStanding(hall, 100100 + d, 1024, 0, kStatDude, 201, 3240);
    sprite[n].flags2 |= 8;
    w.Look(kWeaponShotgun);
    EXPECT_EQ(w.p().aimTarget, d <= 51200 ? n : -1) << d;
  }
  // A room that the player cannot see.
  Aim w;
  int other = w.AddRoom(8192, 0, 4096, -32768, 0);
  int n = w.AddStanding(other, 9000, 1024, 0, kStatDude, 201, 3240);
  sprite[n].flags2 |= 8;
  w.Look(kWeaponShotgun);
  EXPECT_EQ(w.p().aimTarget, -1) << "no line of sight";
}

// The one nearest the aim line wins, not the nearest to the player.
TEST(WeaponAim, NearestToTheAimLine) {
  Aim w;
  int near = w.Target(2000, 1024 + 100);
  int onLine = w.Target(3600, 1024 + 40);
  w.Look(kWeaponShotgun);
  EXPECT_EQ(w.p().aimTarget, onLine);
  EXPECT_EQ(w.p().aimTargetCount, 2);
  (void)near;
}

TEST(WeaponAim, OnlyWithAutoAimOrTheDollAndLeech) {
  for (int weapon : {kWeaponShotgun, kWeaponVoodoo, kWeaponLifeLeech}) {
    Aim w;
    gPlayerProfile[0].autoAim = 0;
    int t = w.Target(3000, 1024);
    w.Look(weapon);
    EXPECT_EQ(w.p().aimTarget, weapon == kWeaponShotgun ? -1 : t) << weapon;
  }
}

TEST(WeaponAim, AtMostSixteenTargets) {
  Aim w;
  for (int i = 0; i < 20; i++) w.Target(2500 + 60 * i, 1024 + (i % 2 ? 40 : -40));
  w.Look(kWeaponShotgun);
  EXPECT_EQ(w.p().aimTargetCount, 16);
  EXPECT_NE(w.p().aimTarget, -1);
}

// The vertical aim points at the target's aim height, above or below the gun.
TEST(WeaponAim, RisesAndFallsToTheTargetsHeight) {
  for (int32_t raise : {-9000, 0, 9000}) {
    Aim w;
    int t = w.Target(3000, 1024);
    sprite[t].z += raise;
    w.Look(kWeaponShotgun);
    ASSERT_EQ(w.p().aimTarget, t) << raise;
    const int32_t d = sprite[t].x - w.Body(0).x;
    const int32_t aimAt = sprite[t].z - gDudeInfo[sprite[t].type - kDudeBase].aimHeight * sprite[t].scaley * 4;
    const int32_t expected = (aimAt - w.p().weaponZ) * 1024 / d;
    EXPECT_NEAR(w.p().aim[2], expected, 2) << raise;
    if (raise) {
      EXPECT_EQ(w.p().aim[2] < 0, raise < 0) << "toward the side the target is on, raised by " << raise;
    }
  }
}

// Without auto-aim every shot leaves along the look: up when the player
// looks up (toward smaller z), down when he looks down, by the look's slope.
TEST(WeaponAim, ShotsFollowTheLookUpAndDown) {
  const struct {
    const char* name;
    int weapon, state;
    void (*fire)(int, PlayerRecord*);
    const char* call;
    size_t slopeArg;
    int32_t spread;  // of the slope, either way
  } kShots[] = {
      {"shotgun pellets", kWeaponShotgun, 3, FireShotgun, "actTraceVector", 5, 500},
      {"flare", kWeaponFlarePistol, 2, FireFlare, "actLaunchMissile", 5, 0},
      {"dropped remote bomb", kWeaponRemote, 10, DropRemote, "actThrowThing", 3, 0},
  };
  const struct {
    uint32_t button;
    int32_t slope;  // the horizon's 119 up and 180 down, 128 a step
  } kLooks[] = {{kButtonLookUp, -119 * 128}, {kButtonLookDown, 180 * 128}};
  for (const auto& look : kLooks) {
    for (const auto& shot : kShots) {
      SCOPED_TRACE(std::string(shot.name) + (look.slope < 0 ? ", looking up" : ", looking down"));
      WeaponWorld w;
      w.Buttons(look.button);
      for (int i = 0; i < 40; i++) playerUpdate(&w.p());
      ASSERT_EQ(w.p().aimSlope, look.slope);
      w.Buttons(0);
      w.Hold(shot.weapon, shot.state, 20);
      w.Process();
      EXPECT_EQ(w.p().aimTarget, -1);
      actorSpyReset();
      shot.fire(1, &w.p());
      const auto calls = Calls(shot.call);
      ASSERT_FALSE(calls.empty());
      for (const auto& c : calls) EXPECT_NEAR(c[shot.slopeArg], look.slope, shot.spread);
    }
  }
}

// A projectile leads a moving target; a hit-scan aims where it stands.  The
// aim eases toward the target by the weapon's share.
TEST(WeaponAim, ProjectilesLeadAMovingTarget) {
  int32_t side[2];
  int k = 0;
  for (int weapon : {kWeaponShotgun, kWeaponFlarePistol}) {
    Aim w;
    int t = w.Target(3000, 1024);
    gVelocityY[t] = 0x40000;
    w.Look(weapon);
    EXPECT_EQ(w.p().aimTarget, t);
    side[k++] = w.p().aim[1];
  }
  EXPECT_EQ(side[0], 0) << "the shotgun aims at the target's place";
  EXPECT_GT(side[1], 0) << "the flare leads it";
}

TEST(WeaponAim, AimEasesTowardTheTarget) {
  Aim w;
  int t = w.Target(3000, 1024 - 200);
  w.Hold(kWeaponShotgun, 3, 50);
  w.Process();
  EXPECT_EQ(w.p().aimTarget, t);
  const int32_t first = w.p().aim[1];
  EXPECT_LT(first, 0) << "toward the target, to the left";
  // The shotgun's share is the whole way: a second look changes nothing.
  w.Process();
  EXPECT_EQ(w.p().aim[1], first);
  // The tommy gun eases 3/8 of the way each tick.
  Aim v;
  v.Target(3000, 1024 - 200);
  v.Hold(kWeaponTommyGun, 0, 50);
  v.Process();
  const int32_t a = v.p().aim[1];
  v.Process();
  EXPECT_LT(v.p().aim[1], a);
  EXPECT_LT(a, 0);
  EXPECT_GT(a, first) << "only part of the way";
}

}  // namespace
