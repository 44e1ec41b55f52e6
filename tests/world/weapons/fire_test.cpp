// The fire routines: which hit-scan or missile each fires, from where, in
// which direction and spread, what it uses up, and the tesla burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/messages.h"
#include "tests/support/actor_spy.h"
#include "tests/world/weapons/weapon_world.h"

namespace {

using Args = std::vector<std::vector<int32_t>>;

// The player armed and aiming straight east.
struct Range : WeaponWorld {
  // The aim is straight along x at length 16384, so a shot's spread reads directly as its x
  // direction minus 16384 and its y and z directions as they stand.
  Range() {
    p().aim[0] = 16384;
    p().aim[1] = 0;
    p().aim[2] = 0;
  }
  // The gun's height relative to the body sprite, which the recorded shots and launches must carry
  // as their third value.
  int32_t zOffset() { return p().weaponZ - Body(0).z; }
  int body() { return p().spriteIndex; }
};

TEST(WeaponFire, ClientsAreRegisteredInTheirOrder) {
  // A name's index is the client number an animation is started with, so inserting or reordering
  // entries would make animations call the wrong routine: FireShotgun has to stay 13 and FireBeast
  // 28.
  const char* kNames[kWeaponClients] = {
      "FirePitchfork", "FireSprayFlame", "ThrowCan",       "DropCan",         "ExplodeCan",     "ThrowBundle",
      "DropBundle",    "ExplodeBundle",  "ThrowProximity", "DropProximity",   "ThrowRemote",    "DropRemote",
      "FireRemote",    "FireShotgun",    "EjectShells",    "FireTommy",       "FireTommySpread", "FireUnused",
      "FireUnused",    "FireFlare",      "FireFlareAlt",   "FireVoodoo",      "FireVoodooAlt",  "FireTesla",
      "FireTeslaAlt",  "FireNapalm",     "FireNapalmPair", "FireLifeLeech",   "FireBeast"};
  for (int i = 0; i < kWeaponClients; i++) EXPECT_STREQ(gWeaponClients[i].name, kNames[i]) << i;
  Range w;
  // A lower bound, which leaves room for other clients in the same table.
  EXPECT_GE(qavClientCount(), kWeaponClients);
  // Client 13 through the QAV client table is the shotgun: trigger 2, both barrels.
  w.Hold(kWeaponShotgun, 3, 5);
  // The routine is reached through the animation here, not called directly. 32 traces of vector 4
  // match the trigger 2 row of ShotgunBarrels; trigger 1 would give 16 of vector 1, trigger 4
  // would give 64.
  weaponStartQav(&w.p(), 56, 13, 0);
  w.Settle();
  Args v = Calls("actTraceVector");
  ASSERT_EQ(v.size(), 32u);
  EXPECT_EQ(v[0][6], 4);
}

TEST(WeaponFire, ShotgunBarrels) {
  const struct {
    // The trigger is also the number of shells used, at 16 pellets a shell: trigger 4 fires 64
    // pellets and leaves 4 of the 8 shells. The spreads are limits either way, the first for x and
    // y, the second for z.
    int trigger, pellets, vector, sound, tilt, visibility, spread, zSpread;
  } kCases[] = {{1, 16, 1, 411, 30, 20, 1500, 500}, {2, 32, 4, 412, 50, 40, 2500, 1500},
                {4, 64, 4, 412, 50, 40, 2500, 1500}};
  for (const auto& c : kCases) {
    Range w;
    w.Hold(kWeaponShotgun, 3, 8);
    FireShotgun(c.trigger, &w.p());
    Args v = Calls("actTraceVector");
    ASSERT_EQ(int(v.size()), c.pellets) << c.trigger;
    // A recorded trace holds the shooter, the sideways offset, the height offset, the x, y and z
    // direction, and the vector type, in that order.
    for (const auto& a : v) {
      EXPECT_EQ(a[0], w.body());
      EXPECT_EQ(a[1], 0);
      EXPECT_EQ(a[2], w.zOffset());
      EXPECT_LE(std::abs(a[3] - 16384), c.spread);
      EXPECT_LE(std::abs(a[4]), c.spread);
      EXPECT_LE(std::abs(a[5]), c.zSpread);
      EXPECT_EQ(a[6], c.vector);
    }
    EXPECT_EQ(w.p().ammo[kAmmoShells], 8 - c.trigger);
    EXPECT_EQ(Calls("sfxStartOnSprite")[0], (std::vector<int32_t>{w.body(), c.sound, 2, 0}));
    EXPECT_EQ(w.p().tiltEffect, c.tilt);
    EXPECT_EQ(w.p().visibility, c.visibility);
    EXPECT_EQ(w.p().flashEffect, 1);
  }
}

// Fourteen steps of 8 angle units from -56 to +48 around the aim, each with
// its own small spread (drawn x, y, z), then a casing.
TEST(WeaponFire, TommySpreadSweepsFourteenSteps) {
  Range w;
  w.Hold(kWeaponTommyGun, 0, 50);
  w.p().aim[0] = 10000;
  w.p().aim[1] = 6000;
  const int aimAngle = vectorangle(10000, 6000);
  // Two draws summed give an offset that is most often near 0. With k = 600 a sum of 0 gives -600
  // and a sum of 32768 gives 600 - 600 = 0.
  auto tri = [](int32_t k) {
    int64_t a = gameRand();
    int64_t b = gameRand();
    return int32_t((((a + b) * k) >> 15) - k);
  };
  for (int t = 1; t <= kMaxSpread; t++) {
    // The expected direction is worked out first from this seed, then the seed is set again so
    // that the routine draws the same numbers. This holds only while the routine draws x, y and z
    // in this order with nothing drawn before them.
    gameSrand(uint32_t(100 + t));
    // Step 1 gives -56, step 8 gives 0 and step 14 gives 13 * 8 - 56 = 48. The mask wraps a
    // negative angle into the circle of 2048 units.
    const int angle = (aimAngle + (t - 1) * 8 - 56) & 2047;
    // The direction is rebuilt from the angle alone, so the length of the aim's x and y plays no
    // part.
    const int32_t dx = (cosineTable[angle] >> 16) + tri(600);
    // A quarter circle is 512 units, so the cosine taken 512 back is the sine of the angle.
    const int32_t dy = (cosineTable[(angle - 512) & 2047] >> 16) + tri(600);
    // The sweep is only sideways: the vertical aim gets its spread but no step.
    const int32_t dz = w.p().aim[2] + tri(300);
    gameSrand(uint32_t(100 + t));
    actorSpyReset();
    FireTommySpread(t, &w.p());
    Args v = Calls("actTraceVector");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], (std::vector<int32_t>{w.body(), 0, w.zOffset(), dx, dy, dz, 3})) << "step " << t;
    EXPECT_EQ(Calls("EjectCasing").size(), 1u);
  }
  // Resetting the spy between steps does not refill the ammunition, so this is the sum of all the
  // steps at one bullet each.
  EXPECT_EQ(w.p().ammo[kAmmoBullets], 50 - kMaxSpread);
}

TEST(WeaponFire, TommyGunOneOrAPair) {
  Range w;
  w.Hold(kWeaponTommyGun, 0, 10);
  FireTommy(1, &w.p());
  Args v = Calls("actTraceVector");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0][1], 0);
  EXPECT_EQ(v[0][6], 5);
  EXPECT_LE(std::abs(v[0][3] - 16384), 1200);
  EXPECT_LE(std::abs(v[0][5]), 400);
  Args casings = Calls("EjectCasing");
  ASSERT_EQ(casings.size(), 1u);
  EXPECT_EQ(casings[0][2], -15);
  EXPECT_EQ(casings[0][3], -45);
  EXPECT_EQ(w.p().visibility, 20);
  EXPECT_EQ(w.p().ammo[kAmmoBullets], 9);

  // The spy gathers calls until it is reset; without this the single shot above would be counted
  // with the pair. The ammunition carries on, 10 - 1 - 2 = 7.
  actorSpyReset();
  FireTommy(2, &w.p());
  v = Calls("actTraceVector");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0][1], -120);
  EXPECT_EQ(v[1][1], 120);
  casings = Calls("EjectCasing");
  ASSERT_EQ(casings.size(), 2u);
  EXPECT_EQ(casings[0][2], -140);
  EXPECT_EQ(casings[1][2], 140);
  EXPECT_EQ(casings[1][3], 45);
  EXPECT_EQ(w.p().visibility, 30);
  EXPECT_EQ(w.p().ammo[kAmmoBullets], 7);
}

// Four tines, one direction drawn once.
TEST(WeaponFire, PitchforkTines) {
  Range w;
  w.Hold(kWeaponPitchfork, 0);
  FirePitchfork(1, &w.p());
  Args v = Calls("actTraceVector");
  ASSERT_EQ(v.size(), 4u);
  // The tines are 80 apart and centred on the aim.
  const int kOffsets[] = {-120, -40, 40, 120};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(v[i][1], kOffsets[i]);
    EXPECT_EQ(v[i][6], 0);
    // Compares the whole direction, values 3 to 5, with the first tine's. A spread drawn for each
    // tine would show up here.
    EXPECT_EQ(std::vector<int32_t>(v[i].begin() + 3, v[i].begin() + 6),
              std::vector<int32_t>(v[0].begin() + 3, v[0].begin() + 6));
  }
  EXPECT_LE(std::abs(v[0][3] - 16384), 2000);

  actorSpyReset();
  FireBeast(1, &w.p());
  v = Calls("actTraceVector");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0][6], 9);
}

using FireFunc = void (*)(int, PlayerRecord*);

// One call of a fire routine and what it must do. The launches are listed in the order they are
// made, and a sound of 0 leaves the sound unchecked.
struct MissileCase {
  const char* name;
  FireFunc fire;
  int trigger;
  int weapon, ammo;
  std::vector<std::pair<int, int>> launches;  // x offset, missile type
  int used;                                   // ammunition used
  int sound, channel;
};

// The tesla rows lie on both sides of the ball's price of 35. With 50 charges the ball 302 goes
// out and 15 remain; with 34 the same trigger launches the bolt 306 for one charge and 33 remain.
const MissileCase kMissiles[] = {
    {"flare", FireFlare, 1, 2, 20, {{0, 301}}, 1, 420, 2},
    {"flare, left gun", FireFlare, 2, 2, 20, {{-120, 301}}, 1, 420, 2},
    {"flare, right gun", FireFlare, 3, 2, 20, {{120, 301}}, 1, 420, 2},
    {"flare burst", FireFlareAlt, 1, 2, 20, {{0, 303}}, 8, 420, 2},
    {"napalm", FireNapalm, 1, 5, 20, {{0, 312}}, 1, 480, 2},
    {"napalm, left", FireNapalm, 2, 5, 20, {{-50, 312}}, 1, 480, 2},
    {"napalm, right", FireNapalm, 3, 5, 20, {{50, 312}}, 1, 480, 2},
    {"napalm pair", FireNapalmPair, 1, 5, 20, {{-120, 312}, {120, 312}}, 2, 480, 2},
    {"tesla bolt", FireTesla, 1, 8, 50, {{0, 306}}, 1, 470, 1},
    {"tesla bolt, left", FireTesla, 2, 8, 50, {{-140, 306}}, 1, 470, 1},
    {"tesla ball", FireTesla, 4, 8, 50, {{0, 302}}, 35, 471, 1},
    {"tesla ball, right", FireTesla, 6, 8, 50, {{140, 302}}, 35, 471, 1},
    {"tesla ball without the charges: a bolt", FireTesla, 4, 8, 34, {{0, 306}}, 1, 470, 1},
    {"tesla ball without the charges, left: a bolt from the middle", FireTesla, 5, 8, 34, {{0, 306}}, 1, 470, 1},
    {"tesla alt", FireTeslaAlt, 1, 8, 50, {{0, 302}}, 35, 471, 2},
    {"spray flame", FireSprayFlame, 1, 7, 20, {{0, 304}}, 4, 441, 1},
    {"life leech", FireLifeLeech, 1, 9, 5, {{0, 315}}, 1, 0, 0},
};

TEST(WeaponFire, MissilesByRoutineAndTrigger) {
  for (const MissileCase& c : kMissiles) {
    SCOPED_TRACE(c.name);
    Range w;
    w.Hold(c.weapon, 2, c.ammo);
    c.fire(c.trigger, &w.p());
    Args launches = Calls("actLaunchMissile");
    ASSERT_EQ(launches.size(), c.launches.size());
    for (size_t i = 0; i < launches.size(); i++) {
      EXPECT_EQ(launches[i][0], w.body());
      EXPECT_EQ(launches[i][1], c.launches[i].first);
      EXPECT_EQ(launches[i][2], w.zOffset());
      EXPECT_LE(std::abs(launches[i][3] - 16384), 2000) << "along the aim";
      EXPECT_LE(std::abs(launches[i][4]), 2000);
      EXPECT_EQ(launches[i][6], c.launches[i].second);
    }
    const int type = gWeaponInfo[c.weapon].ammoType;
    EXPECT_EQ(w.p().ammo[type], c.ammo - c.used);
    if (c.sound) {
      Args sounds = Calls("sfxStartOnSprite");
      ASSERT_FALSE(sounds.empty());
      // The last sound is the one compared, so a routine may start others before it.
      EXPECT_EQ(sounds.back()[1], c.sound);
      EXPECT_EQ(sounds.back()[2], c.channel);
    }
  }
}

TEST(WeaponFire, TeslaWithoutChargeShowsItEmpty) {
  Range w;
  w.Hold(kWeaponTesla, 5, 0);
  // Set to a value other than 0 so that the check below proves the flash is cleared, not merely
  // left unset.
  w.p().flashEffect = 3;
  FireTesla(1, &w.p());
  EXPECT_TRUE(Calls("actLaunchMissile").empty());
  EXPECT_EQ(w.p().weaponState, -1);
  EXPECT_EQ(w.p().qavId, 76);
  EXPECT_EQ(w.p().flashEffect, 0);
}

TEST(WeaponFire, CheatUsesNothing) {
  Range w;
  gInfiniteAmmo = 1;
  w.Hold(kWeaponTesla, 2, 0);
  // Trigger 4 asks for the ball, which normally needs 35 charges. With the cheat it goes out on
  // none, and the count stays at 0 instead of going negative.
  FireTesla(4, &w.p());
  Args launches = Calls("actLaunchMissile");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0][6], 302);
  EXPECT_EQ(w.p().ammo[kAmmoTesla], 0);
  EXPECT_EQ(playerUseAmmo(&w.p(), kAmmoTesla, 5), 9999);
}

// The leech takes a soul per shot, or its holder's life without one; its
// missile goes for the aim target.
TEST(WeaponFire, LifeLeechFeedsOnSoulsOrItsHolder) {
  Range w;
  int t = w.Target(3000, 1024);
  w.Hold(kWeaponLifeLeech, 2, 0);
  // Set by hand, because this test never runs the weapon process that would choose a target.
  w.p().aimTarget = t;
  FireLifeLeech(2, &w.p());
  Args launches = Calls("actLaunchMissile");
  ASSERT_EQ(launches.size(), 1u);
  // The last value recorded for a launch is the missile's sprite number, which must not be
  // negative before it is used as an index.
  const int m = launches[0][7];
  ASSERT_GE(m, 0);
  EXPECT_EQ(xsprite[sprite[m].extra].target(), t);
  // Half of the 2048 unit circle: the missile faces back against the eastward aim.
  EXPECT_EQ(sprite[m].angle, 1024);
  // With no souls held the shot is paid in life, so the player is both the source and the victim.
  EXPECT_EQ(Calls("actApplyDamage"), (Args{{w.body(), w.body(), kDamageSpirit, 16}}));
  EXPECT_EQ(w.p().visibility, 5);
}

// The remote bomb listens on 90 + the player's number; the detonator sends there.
TEST(WeaponFire, RemoteBombAndDetonator) {
  Range w;
  w.Hold(kWeaponRemote, 10, 3);
  ThrowRemote(1, &w.p());
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(throws[0][4], 402);
  const int bomb = throws[0][6];
  EXPECT_EQ(xsprite[sprite[bomb].extra].receiveChannel(), 90);
  // Unlike the proximity bomb, which is scheduled when thrown, this one gets no timed event and
  // waits for its channel.
  EXPECT_TRUE(Calls("evqSchedule").empty());
  DropRemote(1, &w.p());
  throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 2u);
  EXPECT_EQ(throws[1][5], 0) << "dropped";
  // A dropped bomb takes the look's slope unchanged, without the upward lift that a thrown
  // proximity bomb gets.
  EXPECT_EQ(throws[1][3], w.p().aimSlope);
  EXPECT_EQ(w.p().ammo[kAmmoRemote], 1);
  FireRemote(1, &w.p());
  EXPECT_EQ(Calls("evqSendChannel"), (Args{{w.body(), kObjSprite, 90, kCommandOn}}));
}

TEST(WeaponFire, CanBlowsInHand) {
  Range w;
  w.Hold(kWeaponSprayCan, 5, 960);
  ExplodeCan(1, &w.p());
  Args throws = Calls("actThrowThing");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(throws[0][4], 420);
  // The can is released as a thing and its event is due after 0, so it goes off at once. One can
  // is 480 of the spray: 960 becomes 480.
  EXPECT_EQ(Calls("evqSchedule"), (Args{{throws[0][6], kObjSprite, 0, kCommandOn}}));
  EXPECT_EQ(w.p().weapon, 0);
  EXPECT_EQ(w.p().qavId, 15);
  EXPECT_EQ(w.p().ammo[kAmmoSpray], 480);
}

// The shotgun's reload throws out both spent shells, from the weapon.
TEST(WeaponFire, ReloadEjectsTwoShells) {
  Range w;
  w.Hold(kWeaponShotgun, 1, 4);
  EjectShells(1, &w.p());
  Args shells = Calls("EjectShell");
  ASSERT_EQ(shells.size(), 2u);
  EXPECT_EQ(shells[0][2], 25);
  EXPECT_EQ(shells[1][2], 48);
  EXPECT_EQ(shells[0][3], 35);
  // Smaller z is higher, so the eye is the stance's height subtracted from the body's z, and a
  // shell below the eye has the larger z.
  const int32_t eye = w.Body(0).z - gStanceProps[0][0][9];
  EXPECT_EQ(w.p().eyeZ, eye);
  // At the weapon's height, well below the eyes: just before the camera a
  // shell would be drawn over the view.
  EXPECT_EQ(shells[0][1], w.p().weaponZ);
  EXPECT_GE(shells[0][1] - eye, 512);
}

// A full doll of 100 with its victim already chosen, so the fire routines can be called without
// the animation that would pick one.
struct Voodoo : Range {
  Voodoo() {
    target = Target(3000, 1024);
    Hold(kWeaponVoodoo, 2, 100);
    p().voodooTarget = target;
  }
  int target;
};

TEST(WeaponFire, VoodooPricksTheTargetByTrigger) {
  const struct {
    int trigger, sound, amount;
  } kCases[] = {{1, 460, 272}, {2, 460, 144}, {3, 460, 176}, {4, 463, 784}};
  for (const auto& c : kCases) {
    Voodoo w;
    FireVoodoo(c.trigger, &w.p());
    Args hits = Calls("actApplyDamage");
    ASSERT_EQ(hits.size(), 1u) << c.trigger;
    EXPECT_EQ(hits[0], (std::vector<int32_t>{w.body(), w.target, kDamageSpirit, c.amount}));
    EXPECT_EQ(Calls("sfxStartOnSprite").back(), (std::vector<int32_t>{w.body(), c.sound, 2, 0}));
    const int dealt = 100 - w.p().ammo[kAmmoVoodoo];
    // What the doll paid. It must be above 0, or the equality below could hold with nothing dealt
    // and nothing paid.
    EXPECT_GT(dealt, 0);
    // The divisions truncate from left to right, so their order matters. For trigger 1, 272 / 16
    // is 17; at a damage factor of 256 that stays 17, and the doll pays 17 / 4 = 4.
    EXPECT_EQ(dealt, c.amount / 16 * gDudeInfo[201 - kDudeBase].scaledDamageFactor[kDamageSpirit] / 256 / 4)
        << "a quarter of what was dealt";
  }
  Voodoo w;
  FireVoodoo(5, &w.p());
  EXPECT_EQ(Calls("actApplyDamage"), (Args{{w.body(), w.body(), kDamageBullet, 16}})) << "its holder";
}

// A target gone since the animation started is not pricked, nor what took
// its slot.
TEST(WeaponFire, VoodooLeavesAStaleTargetAlone) {
  {
    Voodoo w;
    // The doll still holds the sprite's number after this, so the routine has to check the slot
    // before it pricks.
    dbDestroySprite(w.target);
    FireVoodoo(1, &w.p());
    EXPECT_TRUE(Calls("actApplyDamage").empty());
  }
  Voodoo w;
  // The slot now holds a thing.
  dbMoveSpriteStatus(w.target, kStatThing);
  sprite[w.target].type = 400;
  FireVoodoo(1, &w.p());
  EXPECT_TRUE(Calls("actApplyDamage").empty());
  EXPECT_EQ(w.p().ammo[kAmmoVoodoo], 100);
}

// Alt fire spends the doll on everything in the aim cone: each hurt by the
// distance and by what is left of the doll, which pays for it.
TEST(WeaponFire, VoodooAltConsumesTheDoll) {
  Voodoo w;
  int near = w.Target(2000, 1024);
  // The farther dude is put first on purpose: the doll is spent in list order, not by distance.
  w.p().aimTargets[0] = int16_t(w.target);
  w.p().aimTargets[1] = int16_t(near);
  w.p().aimTargetCount = 2;
  gameSrand(7);
  // Draws the number the routine will draw after the same seed. Here g is what is left of the doll
  // and d the distance, 1976. For a draw of 0 the strength is (200 - 12) * 16 = 3008, and the
  // distance brings it to 49225 * 3008 / 51200 = 2891.
  const int64_t r = gameRand(), g = 100, d = 3000 - 1024;
  const int64_t amount = ((51201 - d) * ((((r * (g >> 3)) >> 14) + 2 * g - (g >> 3)) * 16)) / 51200;
  gameSrand(7);
  FireVoodooAlt(2, &w.p());
  Args hits = Calls("actApplyDamage");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], (std::vector<int32_t>{w.body(), w.target, kDamageSpirit, int32_t(amount)}));
  EXPECT_EQ(hits[1][1], near);
  EXPECT_EQ(hits[1][3], 0) << "the first paid with the whole doll";
  EXPECT_EQ(w.p().ammo[kAmmoVoodoo], 0);
  EXPECT_EQ(w.p().hasWeapon[kWeaponVoodoo], 0);
  EXPECT_EQ(w.p().weaponState, -1);
}

// The tesla ball's burst: dudes half its strength, its owner half of that,
// things all of it; nothing beyond 300, nothing locked.
TEST(WeaponFire, TeslaBurst) {
  Range w;
  const int owner = w.body();
  int missile = w.AddSprite(w.room, 2000, 2048, -4096, kStatMissile, 302);
  w.AddXSprite(missile);
  // The burst credits its damage to the missile's owner, which is why every hit below must name
  // the player as its source.
  actPropagateOwner(missile, owner);
  int nearDude = w.Target(2000 + 160, 2048);
  // The reach of 300 is in units of 16, so it ends at 4800. This dude is 4900 away, and 4900 >> 4
  // = 306 is outside.
  int farDude = w.Target(2000 + 300 * 16 + 100, 2048);
  int thing = w.AddStanding(w.room, 2000, 2048 + 320, 0, kStatThing, 400, 3240);
  w.AddXSprite(thing);
  // As far from the missile as the thing above, so only the lock can explain why it is not hurt.
  int locked = w.AddStanding(w.room, 2000, 2048 - 320, 0, kStatThing, 400, 3240);
  w.AddXSprite(locked)->locked(1);
  sprite[owner].x = 2000 - 800;
  sprite[owner].y = 2048;

  // A wall was struck, so no sprite counts as the direct hit.
  gTraceHit.hitsprite = -1;
  weaponTeslaBurst(missile, kTraceWall);
  Args hits = Calls("actApplyDamage");
  // Gives -1 for a sprite that was not hit at all, which keeps that apart from a hit of 0. It
  // reads hits by reference, so it also serves the second burst.
  auto amountTo = [&](int n) {
    for (const auto& h : hits)
      if (h[1] == n) return h[3];
    return -1;
  };
  // The victims lie straight along x or y from the missile, so the distance is a plain difference.
  // The dude at 160 gets (300 - 10 + 20) / 2 * 16 = 2480, the owner at 800 gets 270 / 2 / 2 = 67,
  // times 16 = 1072, and the thing at 320 gets 300 * 16 = 4800.
  auto expected = [](int d) { return 300 - (d >> 4) + 20; };
  EXPECT_EQ(amountTo(nearDude), expected(160) / 2 * 16);
  EXPECT_EQ(amountTo(owner), expected(800) / 2 / 2 * 16);
  EXPECT_EQ(amountTo(thing), expected(320) * 16);
  EXPECT_EQ(amountTo(farDude), -1);
  EXPECT_EQ(amountTo(locked), -1);
  for (const auto& h : hits) {
    EXPECT_EQ(h[0], owner);
    EXPECT_EQ(h[2], kDamageTesla);
  }

  // A direct hit on a dude spares the owner.
  actorSpyReset();
  gTraceHit.hitsprite = int16_t(nearDude);
  weaponTeslaBurst(missile, kTraceSprite);
  hits = Calls("actApplyDamage");
  EXPECT_EQ(amountTo(owner), -1);
  EXPECT_NE(amountTo(nearDude), -1);
}

}  // namespace
