// The weapon state machine's tables, weapon by weapon: what raising,
// lowering, fire, alt fire and no button do in each state; out of
// ammunition, the best weapon and the cycling keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/gametick.h"
#include "src/messages.h"
#include "tests/world/weapons/weapon_world.h"

namespace {

// What a row does to the player. The values index kActionNames, so a new action needs its name at
// the same position there, and a case in the switch of the test.
enum Action { kRaise, kLower, kFire, kAlt, kIdle };

// What is set up before the action. The rows fill it by position, so {1, false, false, 7} means
// one unit of ammunition and old weapon 7; a field added anywhere but at the end would shift the
// meaning of the existing rows.
struct Setup {
  // Goes to the row's own weapon, also when raising, where another weapon or none is up
  // beforehand.
  int ammo = 0;
  bool akimbo = false;
  bool cheat = false;
  // The weapon up before a raise; the other actions ignore it. It can pick the animation: dynamite
  // raised after weapon 7 plays 16 instead of 18, because the lighter is already in hand.
  int oldWeapon = 0;
  // The weapon asked for while lowering. With 7 requested, dynamite in state 3 plays 17 and keeps
  // state 2; with no request it plays 19 and stays in state 3. A raise overwrites this with the
  // row's own weapon.
  int request = 0;
};

// One transition: a weapon in a state, the setup, the action, and what must hold right after it.
// Names repeat between actions, so a failure is identified by action and name together.
struct Case {
  const char* name;
  int weapon, state;
  Setup setup;
  Action action;
  int newState;  // after the action
  // Checked in every row, started or not. A -1 can go with a new state: the shotguns in state 6
  // with four shells move to 7 without choosing an animation in that tick.
  int qav;       // the animation playing or shown, -1 none
  // Compared only in rows with started set, as is loop; in the other rows both are placeholders.
  int client;    // its client, -1 none
  // 1 in the plain fire rows of the tommy guns and the spray can, which repeat their animation;
  // the other rows expect 0.
  int loop;
  // False also covers an animation that is merely shown: its number is in qavId but the timer
  // stays 0, as with a weapon held at rest.
  bool started;  // the animation was started (its timer runs)
};

// Marks the pitchfork rows whose starting state is of no interest. It is still a plain 0, and
// those rows expect state 0 afterwards.
constexpr int kAny = 0;

// Many rows come in pairs on either side of an ammunition limit, so a changed limit fails exactly
// one of them. Two shotguns come up in state 7 with four shells but in 3 with three; a tesla ball
// needs 35 where 34 gives the plain shot; the flares' alt fire needs 8, and 7 falls back to client
// 19. The cheat lifts a limit only in some places: it raises dynamite with no TNT, yet an empty
// shotgun with no shells still does not reload.
const Case kCases[] = {
    // Raising.
    {"pitchfork", 1, 5, {}, kRaise, 0, 0, -1, 0, true},
    {"flare pair", 2, 0, {2, true}, kRaise, 3, 45, -1, 0, true},
    {"flare pair short of flares", 2, 0, {1, true}, kRaise, 2, 41, -1, 0, true},
    {"flare", 2, 0, {5}, kRaise, 2, 41, -1, 0, true},
    {"shotguns, four shells", 3, 0, {4, true}, kRaise, 7, 59, -1, 0, true},
    {"shotguns, three shells", 3, 0, {3, true}, kRaise, 3, 50, -1, 0, true},
    {"shotguns, the cheat", 3, 0, {0, true, true}, kRaise, 7, 59, -1, 0, true},
    {"shotguns, one shell", 3, 0, {1, true}, kRaise, 2, 50, -1, 0, true},
    {"shotguns, no shells", 3, 0, {0, true}, kRaise, 1, 50, -1, 0, true},
    {"shotgun, two shells", 3, 0, {2}, kRaise, 3, 50, -1, 0, true},
    {"shotgun, the cheat", 3, 0, {0, false, true}, kRaise, 3, 50, -1, 0, true},
    {"shotgun, one shell", 3, 0, {1}, kRaise, 2, 50, -1, 0, true},
    {"shotgun, none", 3, 0, {0}, kRaise, 1, 50, -1, 0, true},
    {"tommy guns", 4, 3, {2, true}, kRaise, 1, 69, -1, 0, true},
    {"tommy guns, one bullet", 4, 3, {1, true}, kRaise, 0, 64, -1, 0, true},
    {"napalm pair", 5, 0, {0, true}, kRaise, 3, 120, -1, 0, true},
    {"napalm", 5, 0, {}, kRaise, 2, 89, -1, 0, true},
    {"dynamite after the spray can", 6, 0, {1, false, false, 7}, kRaise, 3, 16, -1, 0, true},
    {"dynamite", 6, 0, {1}, kRaise, 3, 18, -1, 0, true},
    {"dynamite refused without TNT", 6, 4, {0}, kRaise, 4, -1, -1, 0, false},
    {"dynamite with the cheat", 6, 0, {0, false, true}, kRaise, 3, 18, -1, 0, true},
    {"spray can from the bundle's hand", 7, 2, {}, kRaise, 3, 8, -1, 0, true},
    {"spray can", 7, 1, {}, kRaise, 0, 4, -1, 0, true},
    {"tesla", 8, 0, {1}, kRaise, 2, 74, -1, 0, true},
    {"tesla, no charge", 8, 0, {0}, kRaise, 3, 74, -1, 0, true},
    {"life leech", 9, 0, {}, kRaise, 2, 111, -1, 0, true},
    {"voodoo doll", 10, 0, {1}, kRaise, 2, 100, -1, 0, true},
    {"voodoo doll refused", 10, 0, {0}, kRaise, 0, -1, -1, 0, false},
    {"proximity bomb", 11, 0, {1}, kRaise, 7, 25, -1, 0, true},
    {"proximity bomb refused", 11, 0, {0}, kRaise, 0, -1, -1, 0, false},
    {"remote bomb", 12, 0, {1}, kRaise, 10, 31, -1, 0, true},
    {"remote detonator only", 12, 0, {0}, kRaise, 11, 32, -1, 0, true},
    {"beast", 13, 0, {}, kRaise, 2, 93, -1, 0, true},

    // Lowering.
    {"pitchfork", 1, 0, {}, kLower, 0, 3, -1, 0, true},
    {"flare pair", 2, 3, {0, true}, kLower, 3, 49, -1, 0, true},
    {"flare, pair gone", 2, 3, {}, kLower, 3, 44, -1, 0, true},
    {"shotguns", 3, 2, {0, true}, kLower, 2, 63, -1, 0, true},
    {"shotgun", 3, 2, {}, kLower, 2, 58, -1, 0, true},
    {"tommy guns", 4, 1, {0, true}, kLower, 1, 72, -1, 0, true},
    {"tommy gun", 4, 0, {0, true}, kLower, 0, 68, -1, 0, true},
    {"napalm pair", 5, 3, {0, true}, kLower, 3, 124, -1, 0, true},
    {"napalm", 5, 2, {}, kLower, 2, 92, -1, 0, true},
    {"dynamite, lighter", 6, 1, {}, kLower, 1, 7, -1, 0, true},
    {"dynamite to the spray can", 6, 3, {0, false, false, 0, 7}, kLower, 2, 17, -1, 0, true},
    {"dynamite", 6, 3, {}, kLower, 3, 19, -1, 0, true},
    {"dynamite, lit", 6, 5, {}, kLower, 5, -1, -1, 0, false},
    {"dynamite, other state", 6, 0, {}, kLower, 0, -1, -1, 0, false},
    {"spray can, lighter", 7, 1, {}, kLower, 1, 7, -1, 0, true},
    {"spray can to the dynamite", 7, 3, {0, false, false, 0, 6}, kLower, 2, 11, -1, 0, true},
    {"spray can, lit", 7, 6, {}, kLower, 6, -1, -1, 0, false},
    {"tesla pair, charged", 8, 2, {10, true}, kLower, 2, 88, -1, 0, true},
    {"tesla pair, low", 8, 2, {9, true}, kLower, 2, 81, -1, 0, true},
    {"life leech", 9, 2, {}, kLower, 2, 119, -1, 0, true},
    {"voodoo doll", 10, 2, {}, kLower, 2, 109, -1, 0, true},
    {"proximity bomb", 11, 7, {}, kLower, 7, 26, -1, 0, true},
    {"proximity thrown", 11, 8, {}, kLower, 8, -1, -1, 0, false},
    {"remote bomb", 12, 10, {}, kLower, 10, 34, -1, 0, true},
    {"remote detonator", 12, 11, {}, kLower, 11, 35, -1, 0, true},
    {"beast", 13, 2, {}, kLower, 2, 99, -1, 0, true},

    // Fire.
    {"pitchfork", 1, kAny, {}, kFire, 0, 2, 0, 0, true},
    {"flare pair", 2, 3, {2, true}, kFire, 3, 48, 19, 0, true},
    {"flare", 2, 2, {1}, kFire, 2, 43, 19, 0, true},
    {"shotgun, one barrel loaded", 3, 2, {5}, kFire, 1, 55, 13, 0, true},
    {"shotgun, two", 3, 3, {5}, kFire, 2, 54, 13, 0, true},
    {"shotguns", 3, 7, {5, true}, kFire, 6, 61, 13, 0, true},
    {"shotgun empty reloads", 3, 1, {5}, kFire, 3, 57, 14, 0, true},
    {"tommy guns", 4, 1, {9, true}, kFire, 1, 71, 15, 1, true},
    {"tommy gun", 4, 0, {9}, kFire, 0, 66, 15, 1, true},
    {"napalm pair", 5, 3, {9, true}, kFire, 3, 122, 25, 0, true},
    {"napalm", 5, 2, {9}, kFire, 2, 91, 25, 0, true},
    {"dynamite lit to throw", 6, 3, {2}, kFire, 6, 21, 7, 0, true},
    {"spray can sprays", 7, 3, {480}, kFire, 4, 10, 1, 1, true},
    {"tesla", 8, 2, {9}, kFire, 4, 77, 23, 0, true},
    {"life leech", 9, 2, {}, kFire, 2, 116, 27, 0, true},
    {"voodoo, nobody aimed at", 10, 2, {50}, kFire, 2, 107, 21, 0, true},
    {"proximity charge", 11, 7, {2}, kFire, 9, 27, -1, 0, false},
    {"remote charge", 12, 10, {2}, kFire, 13, 36, -1, 0, false},
    {"remote detonates", 12, 11, {0}, kFire, 12, 40, 12, 0, true},

    // Alt fire.
    {"pitchfork", 1, kAny, {}, kAlt, 0, 2, 0, 0, true},
    {"flares pair, sixteen", 2, 3, {16, true}, kAlt, 3, 48, 20, 0, true},
    {"flares, eight", 2, 2, {8}, kAlt, 2, 43, 20, 0, true},
    {"flares, seven: plain fire", 2, 2, {7}, kAlt, 2, 43, 19, 0, true},
    {"shotgun one loaded", 3, 2, {5}, kAlt, 1, 55, 13, 0, true},
    {"shotgun both barrels", 3, 3, {5}, kAlt, 1, 56, 13, 0, true},
    {"shotguns all four", 3, 7, {5, true}, kAlt, 6, 62, 13, 0, true},
    {"tommy guns spread", 4, 1, {9, true}, kAlt, 1, 73, 16, 0, true},
    {"tommy spread", 4, 0, {9}, kAlt, 0, 67, 16, 0, true},
    {"napalm pair", 5, 3, {9, true}, kAlt, 3, 123, 26, 0, true},
    {"napalm", 5, 2, {9}, kAlt, 2, 91, 25, 0, true},
    {"dynamite lit in hand", 6, 3, {2}, kAlt, 4, 21, 7, 0, true},
    {"spray can lit", 7, 3, {480}, kAlt, 5, 12, 4, 0, true},
    {"tesla ball", 8, 2, {35}, kAlt, 2, 78, 24, 0, true},
    {"tesla short of a ball", 8, 2, {34}, kAlt, 2, 77, 23, 0, true},
    {"life leech", 9, 2, {}, kAlt, 2, 116, 27, 0, true},
    {"voodoo all", 10, 2, {50}, kAlt, 2, 110, 22, 0, true},
    {"proximity dropped", 11, 7, {2}, kAlt, 8, 28, 9, 0, true},
    {"remote dropped", 12, 10, {2}, kAlt, 11, 38, 11, 0, true},
    {"remote: another bomb", 12, 11, {2}, kAlt, 10, 30, -1, 0, true},
    {"remote: none left", 12, 11, {0}, kAlt, 11, -1, -1, 0, false},

    // No button.
    {"pitchfork", 1, 0, {}, kIdle, 0, 1, -1, 0, false},
    {"flare pair", 2, 2, {2, true}, kIdle, 3, 46, -1, 0, false},
    {"flare pair, one flare", 2, 3, {1, true}, kIdle, 2, 42, -1, 0, false},
    {"flare", 2, 3, {1}, kIdle, 3, 42, -1, 0, false},
    {"shotgun reloads two", 3, 1, {2}, kIdle, 3, 57, 14, 0, true},
    {"shotgun reloads one", 3, 1, {1}, kIdle, 2, 57, 14, 0, true},
    {"shotgun reloads with the cheat", 3, 1, {1, false, true}, kIdle, 3, 57, 14, 0, true},
    {"shotgun empty", 3, 1, {0, false, true}, kIdle, 1, 51, -1, 0, false},
    {"shotgun one loaded", 3, 2, {1}, kIdle, 2, 52, -1, 0, false},
    {"shotgun two loaded", 3, 3, {1}, kIdle, 3, 53, -1, 0, false},
    {"shotguns loaded", 3, 7, {1, true}, kIdle, 7, 60, -1, 0, false},
    {"shotguns after firing, four left", 3, 6, {4, true}, kIdle, 7, -1, -1, 0, false},
    {"shotguns after firing, three left", 3, 6, {3, true}, kIdle, 1, -1, -1, 0, false},
    {"tommy guns", 4, 0, {2, true}, kIdle, 1, 70, -1, 0, false},
    {"tommy gun", 4, 1, {2}, kIdle, 0, 65, -1, 0, false},
    {"napalm", 5, 2, {1}, kIdle, 2, 90, -1, 0, false},
    {"napalm pair", 5, 3, {4, true}, kIdle, 3, 121, -1, 0, false},
    {"napalm pair, low", 5, 3, {3, true}, kIdle, 3, 90, -1, 0, false},
    {"dynamite: the lighter", 6, 0, {1}, kIdle, 1, 5, -1, 0, true},
    {"dynamite: a bundle", 6, 1, {1}, kIdle, 3, 16, -1, 0, true},
    {"dynamite: empty hand", 6, 2, {0, false, true}, kIdle, 2, 6, -1, 0, false},
    {"dynamite held", 6, 3, {1}, kIdle, 3, 20, -1, 0, false},
    {"spray can: the lighter", 7, 0, {480}, kIdle, 1, 5, -1, 0, true},
    {"spray can: a can", 7, 1, {480}, kIdle, 3, 8, -1, 0, true},
    {"spray can held", 7, 3, {480}, kIdle, 3, 9, -1, 0, false},
    {"spray can stops spraying", 7, 4, {480}, kIdle, 3, 9, -1, 0, false},
    {"tesla", 8, 2, {9}, kIdle, 2, 75, -1, 0, false},
    {"tesla empty", 8, 3, {9}, kIdle, 3, 76, -1, 0, false},
    {"life leech", 9, 2, {}, kIdle, 2, 112, -1, 0, false},
    {"voodoo", 10, 2, {1}, kIdle, 2, 101, -1, 0, false},
    {"proximity bomb", 11, 7, {1}, kIdle, 7, 27, -1, 0, false},
    {"proximity: the next bomb", 11, 8, {1}, kIdle, 7, 25, -1, 0, true},
    {"remote bomb", 12, 10, {1}, kIdle, 10, 36, -1, 0, false},
    {"remote detonator", 12, 11, {1}, kIdle, 11, 37, -1, 0, false},
    {"remote: another bomb", 12, 12, {1}, kIdle, 10, 31, -1, 0, true},
    {"remote: none", 12, 12, {0}, kIdle, -1, -1, -1, 0, false},
    {"beast", 13, 2, {}, kIdle, 2, 94, -1, 0, false},
};

// In the order of Action, which indexes it.
const char* kActionNames[] = {"raise", "lower", "fire", "alt fire", "no button"};

// Raising and lowering call their functions directly, while fire, alt fire and no button run one
// whole weapon tick through Process, so those rows also cover how a tick picks the routine for the
// state.
TEST(WeaponStates, EachWeaponByTheTables) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(kActionNames[c.action]) + ": " + c.name);
    WeaponWorld w;
    PlayerRecord& p = w.p();
    // Assigned for each row, true or false, because it is a global and a cheat row would otherwise
    // change the rows after it.
    gInfiniteAmmo = c.setup.cheat;
    if (c.setup.akimbo) w.Akimbo();
    // A raise starts from the old weapon, usually 0 for none, but already in the row's state: the
    // spray can's animation depends on whether that state is 1 or 2.
    w.Hold(c.action == kRaise ? c.setup.oldWeapon : c.weapon, c.state);
    w.Give(c.weapon, c.setup.ammo);
    p.input.weapon = int8_t(c.setup.request);
    switch (c.action) {
      case kRaise:
        // weaponRaise reads the weapon to bring up from the input request and clears it, which the
        // check on p.input.weapon below confirms.
        p.input.weapon = int8_t(c.weapon);
        weaponRaise(&p);
        // These checks hold for refused raises too. Voodoo doll with no ammunition still becomes
        // the current weapon; the refusal shows only in the unchanged state and in qavId staying
        // -1.
        EXPECT_EQ(p.weapon, c.weapon);
        EXPECT_EQ(p.weaponAmmoType, gWeaponInfo[c.weapon].ammoType);
        EXPECT_EQ(p.input.weapon, 0);
        break;
      case kLower: weaponLower(&p); break;
      // The buttons have to be set before Process, which reads them during the tick.
      case kFire: w.Buttons(kButtonFire), w.Process(); break;
      case kAlt: w.Buttons(kButtonAltFire), w.Process(); break;
      case kIdle: w.Process(); break;
    }
    EXPECT_EQ(p.weaponState, c.newState);
    EXPECT_EQ(p.qavId, c.qav);
    // A started animation must have time left after the action, and only then do its client and
    // loop flag count.
    if (c.started) {
      EXPECT_GT(p.weaponTimer, 0) << "the animation runs";
      EXPECT_EQ(p.qavClient, c.client);
      EXPECT_EQ(p.qavLoop, c.loop);
    } else {
      EXPECT_EQ(p.weaponTimer, 0) << "shown, not started";
    }
  }
}

// A lowering that ends puts the weapon away; the lighter's hand-overs keep it.
TEST(WeaponStates, LoweringPutsTheWeaponAway) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponShotgun, 3, 2);
  // Any value but 0 would do; it lets the check below see that lowering clears the throw.
  p.throwPower = 0x4000;
  weaponLower(&p);
  // The weapon number is cleared within the call, although the lowering animation has only just
  // begun.
  EXPECT_EQ(p.weapon, 0);
  EXPECT_EQ(p.throwPower, 0);

  // The bundle's empty hand raises the request at once.
  w.Hold(kWeaponDynamite, 2);
  w.Give(kWeaponSprayCan, 480);
  p.input.weapon = kWeaponSprayCan;
  // One call both lowers and raises here. State 2 carries over to the spray can, so its raise
  // plays 8; from state 1 the table expects 4.
  weaponLower(&p);
  EXPECT_EQ(p.weapon, kWeaponSprayCan);
  EXPECT_EQ(p.qavId, 8) << "the can comes up into the lighter's hand";

  // Spraying, switched to the pitchfork: the can goes, then the lighter.
  w.Hold(kWeaponSprayCan, 4, 480);
  // The pitchfork has no use for the lighter, unlike dynamite, so the hand-over that keeps it does
  // not apply.
  p.input.weapon = kWeaponPitchfork;
  weaponLower(&p);
  EXPECT_EQ(p.weapon, 0);
  EXPECT_EQ(p.input.weapon, 0);
  // 7 is the lighter going down, the second of the two lowerings, so both have been handled by the
  // single call.
  EXPECT_EQ(p.qavId, 7);
}

// Out of ammunition the state becomes -1; the next tick the best weapon of
// the order list comes up once the empty one is down.
TEST(WeaponStates, OutOfAmmunitionRaisesTheBestWeapon) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Give(kWeaponFlarePistol, 3);
  // Held but empty: the shotgun stands before the flare pistol in the order and has to be passed
  // over for lack of shells.
  w.Give(kWeaponShotgun, 0);
  w.Hold(kWeaponTommyGun, 0, 0);
  // The first tick only marks the weapon as out of ammunition; choosing a replacement and lowering
  // wait for the next one.
  w.Process();
  EXPECT_EQ(p.weaponState, -1);
  EXPECT_EQ(p.weapon, kWeaponTommyGun);
  w.Process();
  EXPECT_EQ(p.qavId, 68) << "the tommy gun goes down";
  // The choice is kept in nextWeapon while the tommy gun's lowering animation runs, and is cleared
  // once the new weapon is up.
  EXPECT_EQ(p.nextWeapon, kWeaponFlarePistol) << "no shells: the flare pistol is next in the order";
  // The limit of 20 ticks keeps a switch that never happens from hanging the test; the check after
  // the loop then fails.
  for (int i = 0; i < 20 && p.weapon != kWeaponFlarePistol; i++) w.Process();
  EXPECT_EQ(p.weapon, kWeaponFlarePistol);
  EXPECT_EQ(p.qavId, 41);
  EXPECT_EQ(p.nextWeapon, 0);
}

// The rows fix the order as 3 before 4, 4 before 2, 2 before 8, and 10 before 7, which is not the
// order of the numbers. The pitchfork is the answer when no other held weapon can fire.
TEST(WeaponStates, BestWeaponFollowsTheOrderList) {
  // Hides the file's own kCases inside this test.
  const struct {
    std::vector<int> held;  // each with 5 of its ammunition
    std::vector<int> empty; // held without ammunition
    int best;
  } kCases[] = {
      {{2, 3, 4, 8}, {}, 3},
      {{2, 4, 8}, {3}, 4},
      {{2, 8}, {3, 4}, 2},
      {{7, 10}, {}, 10},
      {{}, {3, 4, 2, 8}, 1},
      {{9}, {}, 9},  // the leech feeds on its holder
  };
  for (const auto& c : kCases) {
    WeaponWorld w;
    for (int wpn : c.held) w.Give(wpn, 5);
    for (int wpn : c.empty) w.Give(wpn, 0);
    // Starts at a value the function must overwrite, so the check for 0 proves that it was
    // written.
    int mode = -1;
    EXPECT_EQ(weaponBest(&w.p(), &mode), c.best) << c.best;
    EXPECT_EQ(mode, 0);
  }
}

// Cycling walks from the current weapon in one direction and stops at the first one held with
// ammunition. From 1 forward with 2 empty and 3 loaded the answer is 3. From 4 forward with only 2
// loaded, the walk passes 12 and meets the pitchfork before it gets to 2.
TEST(WeaponStates, CyclingSkipsWhatCannotFire) {
  const struct {
    int current;
    std::vector<int> held;   // with ammunition
    std::vector<int> empty;  // without
    bool forward;
    int result;
    // Last and defaulted, so that most rows can leave it out.
    bool noPitchfork = false;
  } kCases[] = {
      {1, {3, 4}, {2}, true, 3},
      {3, {4}, {}, true, 4},
      {4, {2}, {}, true, 1},      // past 12 back to the pitchfork
      {1, {3, 4}, {}, false, 4},  // before 1 comes 12, then down
      {3, {}, {2, 4}, false, 1},
      {3, {}, {4}, true, 1},
      {3, {}, {4}, true, 3, true},  // only itself: it stays while it has shells
      {2, {}, {}, true, 1, true},   // nothing at all: the pitchfork
      {0, {}, {}, true, 1, true},   // the orders never lead back to 0
      {13, {}, {}, false, 1, true},
      {13, {5}, {}, true, 5, true},
  };
  for (const auto& c : kCases) {
    WeaponWorld w;
    // The player starts with the pitchfork, which would end the walk early. From 3 forward with 4
    // empty the answer is 1 with it and 3 without it.
    if (c.noPitchfork) w.p().hasWeapon[kWeaponPitchfork] = 0;
    for (int wpn : c.held) w.Give(wpn, 5);
    for (int wpn : c.empty) w.Give(wpn, 0);
    // Current 0 means no weapon up. Only the shotgun gets ammunition of its own, two shells, which
    // the row where it stays in hand relies on; weapon 2 with none falls back to the pitchfork
    // even though it is not held.
    if (c.current) w.Hold(c.current, 0, c.current == 3 ? 2 : 0);
    int mode = -1;
    EXPECT_EQ(weaponCycle(&w.p(), &mode, c.forward), c.result) << c.current << (c.forward ? " forward" : " back");
    EXPECT_EQ(mode, 0);
  }
}

// The next-weapon key lowers the weapon up and raises the next one after.
TEST(WeaponStates, NextWeaponKeyLowersThenRaises) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Give(kWeaponShotgun, 4);
  w.Hold(kWeaponPitchfork, 0);
  p.input.actions |= kActionNextWeapon;
  w.Process();
  // The tick clears the key's bit, so one press moves on by one weapon.
  EXPECT_EQ(p.input.actions & kActionNextWeapon, 0u);
  EXPECT_EQ(p.qavId, 3);
  EXPECT_EQ(p.nextWeapon, kWeaponShotgun);
  for (int i = 0; i < 20 && p.weapon != kWeaponShotgun; i++) w.Process();
  EXPECT_EQ(p.weapon, kWeaponShotgun);
  EXPECT_EQ(p.qavId, 50);
  EXPECT_EQ(p.nextWeapon, 0);
  // Once the raise has run out, the shotgun rests in its two-barrel state and shows 53, as in the
  // table's no button row for state 3.
  w.Settle();
  EXPECT_EQ(p.qavId, 53) << "up, both barrels loaded";
}

// A request for the weapon already up, one not held, or one outside the
// table does nothing and is dropped.
TEST(WeaponStates, RequestsThatChangeNothingAreDropped) {
  // 3 is already up, 4 and 13 are not held, and 14, -3 and 100 lie outside the table. All fit in
  // int8_t, so the cast leaves them unchanged.
  for (int r : {3, 4, 13, 14, -3, 100}) {
    WeaponWorld w;
    PlayerRecord& p = w.p();
    w.Hold(kWeaponShotgun, 3, 4);
    p.input.weapon = int8_t(r);
    w.Process();
    EXPECT_EQ(p.input.weapon, 0) << r;
    EXPECT_EQ(p.weapon, kWeaponShotgun) << r;
    // 53 is the resting animation, so no lowering has begun.
    EXPECT_EQ(p.qavId, 53) << r;
  }
  WeaponWorld w;
  w.p().input.weapon = 77;
  // Called directly because Process drops such a request beforehand; this reaches the raise's own
  // check of the number.
  weaponRaise(&w.p());
  EXPECT_EQ(w.p().weapon, 0) << "a raise of an unknown weapon raises nothing";
}

// The request of a tick's input is merged only when it names a weapon.
TEST(WeaponStates, MergedRequestMustNameAWeapon) {
  // -1 and 14 lie just outside the weapon numbers, 127 and -128 are the ends of int8_t. The
  // request already held has to survive each of them.
  for (int r : {-1, 14, 127, -128}) {
    PlayerInput held, slot;
    held.weapon = 3;
    slot.weapon = int8_t(r);
    MergePlayerInput(&held, slot);
    EXPECT_EQ(held.weapon, 3) << r;
  }
  PlayerInput held, slot;
  // The highest number that is accepted, one below the refused 14.
  slot.weapon = 13;
  MergePlayerInput(&held, slot);
  EXPECT_EQ(held.weapon, 13);
}

// State 5 is the lit one for both dynamite and the spray can: weapon 6 picking up 2 switches from
// state 3 but stays with 6 from state 5. The last two rows cover weapon 13, which neither gives
// way to a pickup nor is chosen as one.
TEST(WeaponStates, PickupSwitchesByTheMatrixUnlessLit) {
  const struct {
    int current, state, picked, result;
  } kCases[] = {
      {0, 0, 5, 5},   {1, 0, 12, 12}, {2, 2, 3, 3},  {2, 2, 5, 2}, {3, 3, 2, 3}, {4, 0, 4, 4},
      {6, 3, 2, 2},   {6, 5, 2, 6},   {7, 5, 3, 7},  {7, 3, 3, 3}, {9, 2, 8, 8}, {10, 2, 4, 4},
      {10, 2, 8, 10}, {13, 2, 3, 13}, {1, 0, 13, 1},
  };
  for (const auto& c : kCases) {
    WeaponWorld w;
    w.Hold(c.current, c.state);
    EXPECT_EQ(weaponPickupChoice(&w.p(), c.picked), c.result) << c.current << " " << c.picked;
  }
}

// Every row and column of the switch matrix, with the weapon at rest.
TEST(WeaponStates, PickupFollowsEveryCellOfTheSwitchMatrix) {
  // The index is the weapon up, the list the pickups that replace it. The matrix is not symmetric:
  // 2 gives way to 3, but 3 keeps its place when 2 is picked up. Picking 0 is in no list and so
  // must return the current weapon.
  const std::vector<int> kSwitchesTo[13] = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {2, 3, 4}, {3, 4}, {4}, {5},
      {2, 3, 4, 6}, {2, 3, 4, 7}, {8}, {8, 9}, {3, 4, 10}, {11}, {12},
  };
  for (int current = 0; current < 13; current++) {
    // One world serves the whole row, which works because weaponPickupChoice only answers and
    // leaves the weapon up. With 2 up, the picks 3 and 4 answer with themselves, and the following
    // 5 must still answer 2.
    WeaponWorld w;
    w.Hold(current, 0);
    for (int picked = 0; picked < 13; picked++) {
      const auto& row = kSwitchesTo[current];
      const bool switches = std::find(row.begin(), row.end(), picked) != row.end();
      EXPECT_EQ(weaponPickupChoice(&w.p(), picked), switches ? picked : current) << current << " picks " << picked;
    }
  }
}

}  // namespace
