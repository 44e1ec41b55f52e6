// The weapon state machine: the weapons' tables, the state tables that raise,
// lower, fire and idle each weapon, held throws, automatic aim and the
// animation table.
#include "src/weapon.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "src/actor_services.h"
#include "src/engine/draw2d.h"
#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/messages.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"

static constexpr char kSourceName[] = "src\\weapon";

// Indexed by animation number and filled by weaponLoadQavs. An entry can be null, and the routines
// below that use one test for it.
QAV* gWeaponQAV[kQAVEnd];

// Mode count and ammunition type by weapon. A mode count of 0, as for weapons 0 and 13, keeps
// weaponCycle from choosing the weapon and makes HandleRequest's mode loop find nothing.
const WeaponProps gWeaponInfo[14] = {
    {0, kAmmoNone},   {1, kAmmoNone},      {1, kAmmoFlares}, {1, kAmmoShells},    {1, kAmmoBullets},
    {1, kAmmoGasoline}, {1, kAmmoTNT},     {1, kAmmoSpray},  {1, kAmmoTesla},     {1, kAmmoSouls},
    {1, kAmmoVoodoo}, {1, kAmmoProximity}, {1, kAmmoRemote}, {0, kAmmoNone},
};

// Both orders are rings over 1 to 12. Entries 0 and 13 lead into the ring, but no entry leads back
// to them.
const int32_t gWeaponNext[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 1};
const int32_t gWeaponPrev[14] = {12, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1};
const int32_t gWeaponBestOrder[14] = {3, 4, 2, 8, 9, 10, 7, 1, 1, 1, 1, 1, 1, 1};
const int32_t gVoodooThresholds[4] = {40960, 49152, 57344, 65536};

const AimParams gAimParams[14] = {
    {0, 0, 0, 0, 0},
    {24576, 24576, 113, 85, 1118481},
    {32768, 32768, 113, 85, 2796202},
    {65536, 65536, 56, 28, 0},
    {24576, 32768, 56, 28, 0},
    {24576, 24576, 56, 28, 2796202},
    {24576, 24576, 113, 85, 0},
    {24576, 24576, 113, 56, 0},
    {32768, 65536, 113, 85, 2446677},
    {65536, 65536, 113, 0, 0},
    {65536, 65536, 170, 0, 0},
    {24576, 24576, 113, 85, 0},
    {24576, 24576, 113, 85, 0},
    {24576, 24576, 113, 85, 0},
};

// Row: the weapon in hand; column: the weapon picked up; 1 means change to it. Holding 3 and
// finding 4 changes, holding 4 and finding 3 does not. There is no row for 13, so
// weaponPickupChoice checks the range first.
const uint8_t gWeaponSwitch[13][13] = {
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // 0
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // 1
    {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // 2
    {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // 3
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // 4
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // 5
    {0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0},  // 6
    {0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0},  // 7
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // 8
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},  // 9
    {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0},  // 10
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // 11
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // 12
};

// The order is fixed: the state tables store a client as its index here, and weaponModuleStart
// asserts that registration gives the same numbers. The last column is the highest trigger value
// the routine accepts, which weaponLoadQavs checks against the animations; INT32_MAX sets no
// limit. The doubled FireUnused keeps later entries at their numbers.
const WeaponClientDef gWeaponClients[kWeaponClients] = {
    {"FirePitchfork", FirePitchfork, INT32_MAX},
    {"FireSprayFlame", FireSprayFlame, INT32_MAX},
    {"ThrowCan", ThrowCan, INT32_MAX},
    {"DropCan", DropCan, INT32_MAX},
    {"ExplodeCan", ExplodeCan, INT32_MAX},
    {"ThrowBundle", ThrowBundle, INT32_MAX},
    {"DropBundle", DropBundle, INT32_MAX},
    {"ExplodeBundle", ExplodeBundle, INT32_MAX},
    {"ThrowProximity", ThrowProximity, INT32_MAX},
    {"DropProximity", DropProximity, INT32_MAX},
    {"ThrowRemote", ThrowRemote, INT32_MAX},
    {"DropRemote", DropRemote, INT32_MAX},
    {"FireRemote", FireRemote, INT32_MAX},
    {"FireShotgun", FireShotgun, kMaxShotgunBarrels},
    {"EjectShells", EjectShells, INT32_MAX},
    {"FireTommy", FireTommy, INT32_MAX},
    {"FireTommySpread", FireTommySpread, kMaxSpread},
    {"FireUnused", FireUnused, INT32_MAX},
    {"FireUnused", FireUnused, INT32_MAX},
    {"FireFlare", FireFlare, INT32_MAX},
    {"FireFlareAlt", FireFlareAlt, INT32_MAX},
    {"FireVoodoo", FireVoodoo, 5},
    {"FireVoodooAlt", FireVoodooAlt, INT32_MAX},
    {"FireTesla", FireTesla, 6},
    {"FireTeslaAlt", FireTeslaAlt, INT32_MAX},
    {"FireNapalm", FireNapalm, INT32_MAX},
    {"FireNapalmPair", FireNapalmPair, INT32_MAX},
    {"FireLifeLeech", FireLifeLeech, INT32_MAX},
    {"FireBeast", FireBeast, INT32_MAX},
};

namespace {

// ---- The state tables ---------------------------------------------------------------
// Each table is a list of rows; the first row of the weapon whose state
// matches and whose conditions both hold is applied.

constexpr int8_t kAnyState = -128;
// Not -1, because -1 is a real state: it asks weaponProcess to choose the best weapon.
constexpr int8_t kKeepState = -128;

enum class When : uint8_t {
  kAlways,
  kAkimbo,       // power-up 17 has time left
  kAmmo,         // ammo[arg] >= n
  kCheatOrAmmo,  // gInfiniteAmmo or ammo[arg] >= n
  kNoAmmo,       // ammo[arg] <= 0
  kOldWeapon,    // the weapon before the raise was arg
  kRequest,      // the input requests weapon arg
  kAmmoTypeIs,   // weaponAmmoType == arg
  kSwaying,      // near the floor and swaying
  kFireHeld,
  kAltHeld,
};

// The default condition holds in every case, so a row without If depends on weapon and state
// alone.
struct Cond {
  When when = When::kAlways;
  int8_t arg = 0;
  int16_t n = 0;
};

constexpr Cond Akimbo() { return {When::kAkimbo, 0, 0}; }
constexpr Cond Ammo(int type, int n) { return {When::kAmmo, int8_t(type), int16_t(n)}; }
constexpr Cond CheatOrAmmo(int type, int n) { return {When::kCheatOrAmmo, int8_t(type), int16_t(n)}; }
constexpr Cond NoAmmo(int type) { return {When::kNoAmmo, int8_t(type), 0}; }
constexpr Cond OldWeapon(int w) { return {When::kOldWeapon, int8_t(w), 0}; }
constexpr Cond Request(int w) { return {When::kRequest, int8_t(w), 0}; }
constexpr Cond AmmoTypeIs(int type) { return {When::kAmmoTypeIs, int8_t(type), 0}; }
constexpr Cond Swaying() { return {When::kSwaying, 0, 0}; }
constexpr Cond FireHeld() { return {When::kFireHeld, 0, 0}; }
constexpr Cond AltHeld() { return {When::kAltHeld, 0, 0}; }

// What a row does besides its state and animation.
enum class Fx : uint8_t {
  kNone,
  kStopSpray,    // the spray can's looping sound stops
  kLightFuse,    // fuseStart := -1 (explode on impact), the charge starts
  kChargeStart,  // the charge starts
  kVoodoo,       // target chosen; the animation 103 + k by chance and target
  kBeastSwing,   // one of four swings by chance
};

// After a lowering row: done (the weapon is put away), not handled (the
// state machine goes on), raise the request now, keep the weapon, or lower
// once more with the request dropped.
enum class Flow : uint8_t { kDone, kPass, kRaiseNow, kKeep, kLowerAgain };

enum class Anim : uint8_t { kNone, kStart, kShow };

constexpr int kSoundShotgunLoad = 410;
constexpr int kSoundSprayLoop = 441;
constexpr int kSoundVoodooAlt = 461;
constexpr int kSoundLeech = 494;

// One table row. Each builder method returns a changed copy, so a row is chained together as a
// constant expression. The defaults mean any state, state kept, no animation, no client, no sound,
// and for a lowering row that the weapon is put away.
struct Action {
  int8_t weapon = 0;
  int8_t state = kAnyState;
  Cond a, b;
  int8_t newState = kKeepState;
  Anim anim = Anim::kNone;
  int16_t qav = -1;
  int8_t client = -1;
  uint8_t loop = 0;
  int16_t sound = 0;
  int8_t soundChannel = 0;
  int8_t soundFlags = 0;
  Fx fx = Fx::kNone;
  Flow flow = Flow::kDone;

  // Fills the first free condition of two; a third If would replace the second.
  constexpr Action If(Cond c) const {
    Action r = *this;
    (r.a.when == When::kAlways ? r.a : r.b) = c;
    return r;
  }
  constexpr Action To(int s) const {
    Action r = *this;
    r.newState = int8_t(s);
    return r;
  }
  constexpr Action Start(int q, int c = -1) const {
    Action r = *this;
    r.anim = Anim::kStart;
    r.qav = int16_t(q);
    r.client = int8_t(c);
    return r;
  }
  // The loop flag makes step 7 of weaponProcess restart the animation for as long as fire is held
  // and ammunition lasts.
  constexpr Action StartLoop(int q, int c) const {
    Action r = Start(q, c);
    r.loop = 1;
    return r;
  }
  // Only the picture changes: Apply leaves timer, client and loop flag alone, so no trigger is
  // started by such a row.
  constexpr Action Show(int q) const {
    Action r = *this;
    r.anim = Anim::kShow;
    r.qav = int16_t(q);
    return r;
  }
  // Apply plays a sound only for an id above 0, so the default 0 is silence.
  constexpr Action Sound(int id, int channel, int flags = 0) const {
    Action r = *this;
    r.sound = int16_t(id);
    r.soundChannel = int8_t(channel);
    r.soundFlags = int8_t(flags);
    return r;
  }
  constexpr Action With(Fx f) const {
    Action r = *this;
    r.fx = f;
    return r;
  }
  constexpr Action Then(Flow f) const {
    Action r = *this;
    r.flow = f;
    return r;
  }
};

constexpr Action On(int weapon, int state = kAnyState) {
  Action r;
  r.weapon = int8_t(weapon);
  r.state = int8_t(state);
  return r;
}

// Raising: all animations without client and loop.  A row with nothing
// (weapons 6, 10, 11 without ammunition) refuses the raise: the number is
// set, no animation starts, and the ammunition test sends the player to the
// best weapon next tick.
constexpr Action kRaiseTable[] = {
    On(kWeaponPitchfork).To(0).Start(0),
    On(kWeaponFlarePistol).If(Akimbo()).If(Ammo(kAmmoFlares, 2)).To(3).Start(45),
    On(kWeaponFlarePistol).To(2).Start(41),
    On(kWeaponShotgun).If(Akimbo()).If(CheatOrAmmo(kAmmoShells, 4)).To(7).Start(59),
    On(kWeaponShotgun).If(CheatOrAmmo(kAmmoShells, 2)).To(3).Start(50),
    On(kWeaponShotgun).If(NoAmmo(kAmmoShells)).To(1).Start(50),
    On(kWeaponShotgun).To(2).Start(50),
    On(kWeaponTommyGun).If(Akimbo()).If(Ammo(kAmmoBullets, 2)).To(1).Start(69),
    On(kWeaponTommyGun).To(0).Start(64),
    On(kWeaponNapalm).If(Akimbo()).To(3).Start(120),
    On(kWeaponNapalm).To(2).Start(89),
    On(kWeaponDynamite).If(CheatOrAmmo(kAmmoTNT, 1)).If(OldWeapon(kWeaponSprayCan)).To(3).Start(16),
    On(kWeaponDynamite).If(CheatOrAmmo(kAmmoTNT, 1)).To(3).Start(18),
    On(kWeaponDynamite),
    On(kWeaponSprayCan, 2).To(3).Start(8),
    On(kWeaponSprayCan).To(0).Start(4),
    On(kWeaponTesla).If(Ammo(kAmmoTesla, 1)).To(2).Start(74),
    On(kWeaponTesla).To(3).Start(74),
    On(kWeaponLifeLeech).To(2).Start(111),
    On(kWeaponVoodoo).If(CheatOrAmmo(kAmmoVoodoo, 1)).To(2).Start(100),
    On(kWeaponVoodoo),
    On(kWeaponProximity).If(CheatOrAmmo(kAmmoProximity, 1)).To(7).Start(25),
    On(kWeaponProximity),
    On(kWeaponRemote).If(CheatOrAmmo(kAmmoRemote, 1)).To(10).Start(31),
    On(kWeaponRemote).To(11).Start(32),
    On(kWeaponBeast).To(2).Start(93),
};

// Lowering.  The spray can's branch for a held can covers the spraying
// state 4 too: its rule names that state.
constexpr Action kLowerTable[] = {
    On(kWeaponPitchfork).Start(3),
    On(kWeaponFlarePistol, 3).If(Akimbo()).Start(49),
    On(kWeaponFlarePistol).Start(44),
    On(kWeaponShotgun).If(Akimbo()).Start(63),
    On(kWeaponShotgun).Start(58),
    On(kWeaponTommyGun, 1).If(Akimbo()).Start(72),
    On(kWeaponTommyGun).Start(68),
    On(kWeaponNapalm).If(Akimbo()).Start(124),
    On(kWeaponNapalm).Start(92),
    On(kWeaponDynamite, 1).Start(7),
    On(kWeaponDynamite, 2).Then(Flow::kRaiseNow),
    On(kWeaponDynamite, 3).If(Request(kWeaponSprayCan)).To(2).Start(17),
    On(kWeaponDynamite, 3).Start(19),
    On(kWeaponSprayCan, 1).With(Fx::kStopSpray).Start(7),
    On(kWeaponSprayCan, 2).With(Fx::kStopSpray).To(1).Then(Flow::kRaiseNow),
    On(kWeaponSprayCan, 3).With(Fx::kStopSpray).If(Request(kWeaponDynamite)).To(2).Start(11).Then(Flow::kKeep),
    On(kWeaponSprayCan, 4).With(Fx::kStopSpray).If(Request(kWeaponDynamite)).To(2).Start(11).Then(Flow::kKeep),
    On(kWeaponSprayCan, 3).With(Fx::kStopSpray).If(Request(kWeaponSprayCan)).To(1).Start(11).Then(Flow::kLowerAgain),
    On(kWeaponSprayCan, 4).With(Fx::kStopSpray).To(1).Start(11).Then(Flow::kLowerAgain),
    On(kWeaponSprayCan, 3).With(Fx::kStopSpray).To(1).Start(11),
    On(kWeaponSprayCan).With(Fx::kStopSpray),
    On(kWeaponTesla).If(Akimbo()).If(Ammo(kAmmoTesla, 10)).Start(88),
    On(kWeaponTesla).Start(81),
    On(kWeaponLifeLeech).Start(119),
    On(kWeaponVoodoo).Start(109),
    On(kWeaponProximity, 7).Start(26),
    On(kWeaponRemote, 10).Start(34),
    On(kWeaponRemote, 11).Start(35),
    On(kWeaponBeast).Start(99),
};

// Fire held.
constexpr Action kFireTable[] = {
    On(kWeaponPitchfork).Start(2, kClientFirePitchfork),
    On(kWeaponFlarePistol).If(Akimbo()).If(Ammo(kAmmoFlares, 2)).Start(48, kClientFireFlare),
    On(kWeaponFlarePistol).Start(43, kClientFireFlare),
    On(kWeaponShotgun, 2).To(1).Start(55, kClientFireShotgun),
    On(kWeaponShotgun, 3).To(2).Start(54, kClientFireShotgun),
    On(kWeaponShotgun, 7).To(6).Start(61, kClientFireShotgun),
    On(kWeaponTommyGun).If(Akimbo()).If(Ammo(kAmmoBullets, 2)).StartLoop(71, kClientFireTommy),
    On(kWeaponTommyGun).StartLoop(66, kClientFireTommy),
    On(kWeaponNapalm).If(Akimbo()).Start(122, kClientFireNapalm),
    On(kWeaponNapalm).Start(91, kClientFireNapalm),
    On(kWeaponDynamite, 3).To(6).With(Fx::kLightFuse).Start(21, kClientExplodeBundle),
    On(kWeaponSprayCan, 3).To(4).StartLoop(10, kClientFireSprayFlame),
    On(kWeaponTesla, 2).To(4).Start(77, kClientFireTesla),
    On(kWeaponTesla, 5).Start(77, kClientFireTesla),
    On(kWeaponLifeLeech).Sound(kSoundLeech, 2).Start(116, kClientFireLifeLeech),
    On(kWeaponVoodoo).With(Fx::kVoodoo).Start(103, kClientFireVoodoo),
    On(kWeaponProximity, 7).To(9).With(Fx::kChargeStart).Show(27),
    On(kWeaponRemote, 10).To(13).With(Fx::kChargeStart).Show(36),
    On(kWeaponRemote, 11).To(12).Start(40, kClientFireRemote),
    On(kWeaponBeast).With(Fx::kBeastSwing).Start(95, kClientFireBeast),
};

// Alt fire held.  Weapon 6's rows for states 7, 10 and 11 are those of the
// detonators; the bundle never enters those states.
constexpr Action kAltTable[] = {
    On(kWeaponPitchfork).Start(2, kClientFirePitchfork),
    On(kWeaponFlarePistol).If(Akimbo()).If(Ammo(kAmmoFlares, 16)).Start(48, kClientFireFlareAlt),
    On(kWeaponFlarePistol).If(Ammo(kAmmoFlares, 8)).Start(43, kClientFireFlareAlt),
    On(kWeaponFlarePistol).If(Akimbo()).If(Ammo(kAmmoFlares, 2)).Start(48, kClientFireFlare),
    On(kWeaponFlarePistol).Start(43, kClientFireFlare),
    On(kWeaponShotgun, 2).To(1).Start(55, kClientFireShotgun),
    On(kWeaponShotgun, 3).To(1).Start(56, kClientFireShotgun),
    On(kWeaponShotgun, 7).To(6).Start(62, kClientFireShotgun),
    On(kWeaponTommyGun).If(Akimbo()).If(Ammo(kAmmoBullets, 2)).Start(73, kClientFireTommySpread),
    On(kWeaponTommyGun).Start(67, kClientFireTommySpread),
    On(kWeaponNapalm).If(Akimbo()).Start(123, kClientFireNapalmPair),
    On(kWeaponNapalm).Start(91, kClientFireNapalm),
    On(kWeaponDynamite, 3).To(4).Start(21, kClientExplodeBundle),
    On(kWeaponDynamite, 7).To(8).Start(28, kClientDropProximity),
    On(kWeaponDynamite, 10).To(11).Start(38, kClientDropRemote),
    On(kWeaponDynamite, 11).If(Ammo(kAmmoRemote, 1)).To(10).Start(30),
    On(kWeaponDynamite, 11),
    On(kWeaponSprayCan, 3).To(5).Start(12, kClientExplodeCan),
    On(kWeaponTesla).If(Ammo(kAmmoTesla, 35)).Start(78, kClientFireTeslaAlt),
    On(kWeaponTesla).Start(77, kClientFireTesla),
    On(kWeaponLifeLeech).Sound(kSoundLeech, 2).Start(116, kClientFireLifeLeech),
    On(kWeaponVoodoo).Sound(kSoundVoodooAlt, 2).Start(110, kClientFireVoodooAlt),
    On(kWeaponProximity, 7).To(8).Start(28, kClientDropProximity),
    On(kWeaponRemote, 10).To(11).Start(38, kClientDropRemote),
    On(kWeaponRemote, 11).If(Ammo(kAmmoRemote, 1)).To(10).Start(30),
    On(kWeaponRemote, 11),
};

// No fire button.
constexpr Action kIdleTable[] = {
    On(kWeaponPitchfork).Show(1),
    On(kWeaponFlarePistol).If(Akimbo()).If(Ammo(kAmmoFlares, 2)).To(3).Show(46),
    On(kWeaponFlarePistol).If(Akimbo()).To(2).Show(42),
    On(kWeaponFlarePistol).Show(42),
    On(kWeaponShotgun, 1).If(Ammo(kAmmoShells, 1)).If(CheatOrAmmo(kAmmoShells, 2)).Sound(kSoundShotgunLoad, 3, 2)
        .To(3).Start(57, kClientEjectShells),
    On(kWeaponShotgun, 1).If(Ammo(kAmmoShells, 1)).Sound(kSoundShotgunLoad, 3, 2).To(2).Start(57, kClientEjectShells),
    On(kWeaponShotgun, 1).Show(51),
    On(kWeaponShotgun, 2).Show(52),
    On(kWeaponShotgun, 3).Show(53),
    On(kWeaponShotgun, 7).Show(60),
    On(kWeaponShotgun, 6).If(Akimbo()).If(CheatOrAmmo(kAmmoShells, 4)).To(7),
    On(kWeaponShotgun, 6).To(1),
    On(kWeaponTommyGun).If(Akimbo()).If(Ammo(kAmmoBullets, 2)).To(1).Show(70),
    On(kWeaponTommyGun).To(0).Show(65),
    On(kWeaponNapalm, 2).Show(90),
    On(kWeaponNapalm, 3).If(Akimbo()).If(CheatOrAmmo(kAmmoGasoline, 4)).Show(121),
    On(kWeaponNapalm, 3).Show(90),
    On(kWeaponDynamite, 0).To(1).Start(5),
    On(kWeaponDynamite, 1).If(AmmoTypeIs(kAmmoTNT)).If(Ammo(kAmmoTNT, 1)).To(3).Start(16),
    On(kWeaponDynamite, 2).If(Ammo(kAmmoTNT, 1)).To(3).Start(16),
    On(kWeaponDynamite, 2).Show(6),
    On(kWeaponDynamite, 3).Show(20),
    On(kWeaponSprayCan, 0).To(1).Start(5),
    On(kWeaponSprayCan, 1).If(Ammo(kAmmoSpray, 1)).To(3).Start(8),
    On(kWeaponSprayCan, 1).Show(6),
    On(kWeaponSprayCan, 3).Show(9),
    On(kWeaponSprayCan, 4).If(Ammo(kAmmoSpray, 1)).To(3).Show(9).With(Fx::kStopSpray),
    On(kWeaponSprayCan, 4).To(1).Start(11).With(Fx::kStopSpray),
    On(kWeaponTesla, 2).Show(75),
    On(kWeaponTesla, 3).Show(76),
    On(kWeaponLifeLeech, 2).Show(112),
    On(kWeaponVoodoo).If(Swaying()).Show(102),
    On(kWeaponVoodoo).Show(101),
    On(kWeaponProximity, 7).Show(27),
    On(kWeaponProximity, 8).To(7).Start(25),
    On(kWeaponRemote, 10).Show(36),
    On(kWeaponRemote, 11).Show(37),
    On(kWeaponRemote, 12).If(Ammo(kAmmoRemote, 1)).To(10).Start(31),
    On(kWeaponRemote, 12).To(-1),
    On(kWeaponBeast).Show(94),
};

// The tesla cannon's and the life leech's own states once their animation
// ran out; a Flow::kPass row lets the state machine go on.  States 7 and 8,
// and the leech's 4 and 6, are entered by no row.
constexpr Action kBusyTable[] = {
    On(kWeaponTesla, 4).To(5).StartLoop(77, kClientFireTesla),
    On(kWeaponTesla, 5).If(FireHeld()).Then(Flow::kPass),
    On(kWeaponTesla, 5).To(2).Start(80),
    On(kWeaponTesla, 7).To(2).Start(80),
    On(kWeaponLifeLeech, 4).To(6).StartLoop(114, kClientFireLifeLeech),
    On(kWeaponLifeLeech, 6).If(AltHeld()).Then(Flow::kPass),
    On(kWeaponLifeLeech, 6).To(2).Start(118),
    On(kWeaponLifeLeech, 8).To(2).Start(118),
};

// Held throws: a lit can or bundle (alt fire held from the lighting row, then
// armed), and the charge of a throw while fire is held.  The detonators only
// charge.
struct HeldCharge {
  int8_t weapon;
  int8_t litFirst, litLast;  // the states in which the fuse burns in hand
  int8_t lighting;           // alt still held since the fuse was lit; -1 none
  int8_t armed;              // lit in hand, waiting; -1 none
  // Fire is held and the throw power grows.
  int8_t charging;
  // State and animation for letting the lit object fall, and below them those for throwing it when
  // fire is released.
  int8_t dropState;
  int16_t dropQav;
  int8_t dropClient;
  int8_t throwState;
  int16_t throwQav;
  int8_t throwClient;
  // The animation timer is held at 0 during the charge, so no time carries over from an earlier
  // animation.
  bool stopsTimer;
};
// Dynamite as an example: alt fire lights it (state 4), releasing the button arms it (5). Alt fire
// again drops it (state 1, animation 22); fire charges a throw instead (6), and releasing fire
// throws (state 1, animation 23). The detonators have -1 in the lit columns, so weaponIsLit is
// false for them and they skip the first two stages.
constexpr HeldCharge kHeldCharges[] = {
    {kWeaponSprayCan, 5, 6, 5, 6, 7, 3, 13, kClientDropCan, 1, 14, kClientThrowCan, false},
    {kWeaponDynamite, 4, 6, 4, 5, 6, 1, 22, kClientDropBundle, 1, 23, kClientThrowBundle, false},
    {kWeaponProximity, -1, -1, -1, -1, 9, -1, -1, -1, 8, 29, kClientThrowProximity, true},
    {kWeaponRemote, -1, -1, -1, -1, 13, -1, -1, -1, 11, 39, kClientThrowRemote, false},
};

// The client FireTesla leaves running when it shows the empty cannon.
constexpr int kTeslaEmptyQav = 76;
constexpr int kTeslaClient = kClientFireTesla;

// In units of gLogicClock; holding longer adds no power.
constexpr int kThrowChargeTime = 240;
constexpr int kAimTargetMax = 16;
constexpr int32_t kAimDistanceMax = 51200;
// Height window for each 1024 units of distance. Consider's shifts by 4 and 8 treat z as 16 times
// finer than x and y, so 9460 / 16384 is a slope of about 30 degrees up or down.
constexpr int32_t kAimSlopeTolerance = 9460;
constexpr int kAimTargetFlag = 8;  // flags2: auto-aim may choose it

bool Akimbo(const PlayerRecord* p) { return playerPowerupTime(p->playerNumber, kPowerUpAkimbo) > 0; }

// A type outside the array counts as 0, so kNoAmmo holds for it and a row that asks for one round
// or more fails.
int32_t AmmoCount(const PlayerRecord* p, int type) { return type >= 0 && type < kMaxAmmoTypes ? p->ammo[type] : 0; }

// oldWeapon is meaningful only for the raise table; the other searches pass -1, which matches no
// weapon.
bool Holds(const PlayerRecord* p, const Cond& c, int oldWeapon) {
  switch (c.when) {
    case When::kAlways: return true;
    case When::kAkimbo: return Akimbo(p);
    // Unlike kCheatOrAmmo this looks at the real count even under gInfiniteAmmo, so a row can be
    // refused to a player who may still fire.
    case When::kAmmo: return AmmoCount(p, c.arg) >= c.n;
    case When::kCheatOrAmmo: return gInfiniteAmmo || AmmoCount(p, c.arg) >= c.n;
    case When::kNoAmmo: return AmmoCount(p, c.arg) <= 0;
    case When::kOldWeapon: return oldWeapon == c.arg;
    case When::kRequest: return p->input.weapon == c.arg;
    case When::kAmmoTypeIs: return p->weaponAmmoType == c.arg;
    case When::kSwaying: {
      // Without an extra record the sway test fails and the plain idle row is taken.
      const XSprite* x = playerXSprite(p);
      return x && x->floorGap() < 256 && std::abs(p->swayHeight) > 768;
    }
    case When::kFireHeld: return (p->input.buttons & kButtonFire) != 0;
    case When::kAltHeld: return (p->input.buttons & kButtonAltFire) != 0;
  }
  return false;
}

template <size_t N>
const Action* Find(const Action (&table)[N], const PlayerRecord* p, int oldWeapon = -1) {
  // Table order is priority: a narrow row must stand above the general one for the same weapon. An
  // idle flare pistol with akimbo and 2 flares takes the first row (state 3, animation 46); with 1
  // flare it falls to the second (state 2, animation 42).
  for (const Action& row : table) {
    if (row.weapon != p->weapon) continue;
    if (row.state != kAnyState && row.state != p->weaponState) continue;
    if (Holds(p, row.a, oldWeapon) && Holds(p, row.b, oldWeapon)) return &row;
  }
  // No row is a normal result: weaponLower still puts the weapon away, and weaponProcess leaves
  // the state as it is.
  return nullptr;
}

void StopSpray(PlayerRecord* p) {
  if (SpriteRec* s = playerSprite(p)) sfxStopSpriteSound(s, -1, kSoundSprayLoop);
}

// The voodoo doll's animation: 103 + k, k by chance, 4 without a dude to
// work on.
int VoodooChoice(PlayerRecord* p) {
  // For a 15-bit draw r runs from 0 to 65534, so k is 0 in about five of eight cases and 1, 2 or 3
  // in about one of eight each. A draw of 26000 gives r 52000, which passes 40960 and 49152 but
  // not 57344: k is 2.
  int32_t r = gameRand() * 2;
  int k = 0;
  while (k < 3 && gVoodooThresholds[k] < r) k++;
  // The target is fixed when the attack starts; later changes of aimTarget do not touch it.
  p->voodooTarget = p->aimTarget;
  int t = p->voodooTarget;
  // The range test comes first, since -1 stands for no target and must not index the sprites. The
  // random draw has been made by then in either case.
  if (t < 0 || t >= kMaxSprites || sprite[t].statnum != kStatDude) k = 4;
  return k;
}

// Carries out a row: side effect, sound, state, then animation. The side effect comes first
// because it may choose the offset added to the animation number.
void Apply(PlayerRecord* p, const Action& row) {
  int offset = 0;
  switch (row.fx) {
    case Fx::kNone: break;
    case Fx::kStopSpray: StopSpray(p); break;
    case Fx::kLightFuse:
      p->fuseStart = -1;
      p->throwStart = gLogicClock;
      break;
    case Fx::kChargeStart: p->throwStart = gLogicClock; break;
    case Fx::kVoodoo: offset = VoodooChoice(p); break;
    // Keeps the top two bits of a 15-bit draw, giving 0 to 3.
    case Fx::kBeastSwing: offset = gameRand() >> 13; break;
  }
  if (row.sound > 0) {
    if (SpriteRec* s = playerSprite(p)) sfxStartOnSprite(s, row.sound, row.soundChannel, row.soundFlags);
  }
  // The state is set before the animation starts, because weaponStartQav runs the first triggers
  // at once: the client then sees the new state, and a state that it sets itself is not
  // overwritten here.
  if (row.newState != kKeepState) p->weaponState = row.newState;
  if (row.anim == Anim::kShow) p->qavId = row.qav + offset;
  if (row.anim == Anim::kStart) weaponStartQav(p, row.qav + offset, row.client, row.loop);
}

// Null for weapons that have no held throw.
const HeldCharge* HeldChargeOf(int weapon) {
  for (const HeldCharge& h : kHeldCharges)
    if (h.weapon == weapon) return &h;
  return nullptr;
}

int32_t ThrowPower(const PlayerRecord* p) {
  // Widened to 64 bits because the shift by 16 would overflow 32 bits after a long hold. The
  // result is a fraction of 65536: 60 clock units of 240 give 16384, and 240 or more give 65536.
  int64_t t = (int64_t(gLogicClock) - p->throwStart) << 16;
  return int32_t(std::clamp<int64_t>(t / kThrowChargeTime, 0, 0x10000));
}

// Step 9: true when the tick is handled.
bool HoldCharge(PlayerRecord* p) {
  const HeldCharge* h = HeldChargeOf(p->weapon);
  if (!h) return false;
  const uint32_t buttons = p->input.buttons;
  const int st = p->weaponState;
  // The press that lit the fuse must end first. Without this stage the same held button would be
  // read as the order to drop.
  if (h->lighting >= 0 && st == h->lighting) {
    if (!(buttons & kButtonAltFire)) p->weaponState = h->armed;
    return true;
  }
  if (h->armed >= 0 && st == h->armed) {
    if (buttons & kButtonAltFire) {
      p->weaponState = h->dropState;
      // The lighting animation's remaining time is the fuse. It is saved before weaponStartQav
      // replaces the timer with that of the drop.
      p->fuseStart = p->weaponTimer;
      weaponStartQav(p, h->dropQav, h->dropClient, 0);
    } else if (buttons & kButtonFire) {
      p->weaponState = h->charging;
      // 0 marks a fuse still to be read at release. The fuse keeps burning in weaponTimer during
      // the charge.
      p->fuseStart = 0;
      p->throwStart = gLogicClock;
    }
    return true;
  }
  if (st != h->charging) return false;
  // Computed before the button test, so the tick of the release still counts towards the power.
  p->throwPower = ThrowPower(p);
  if (h->stopsTimer) p->weaponTimer = 0;
  // Still charging: the tick counts as handled, so no later step can fire, idle or change the
  // weapon.
  if (buttons & kButtonFire) return true;
  // A can or bundle lit by alt fire takes the fuse it has left.
  if (h->lighting >= 0 && p->fuseStart == 0) p->fuseStart = p->weaponTimer;
  p->weaponState = h->throwState;
  // fuseStart and throwPower are set by now, ready for the throw client, which the animation's
  // triggers call.
  weaponStartQav(p, h->throwQav, h->throwClient, 0);
  return true;
}

// Step 3: a lit can or bundle cannot burn under water; it drops at the feet.
void DropUnderwater(PlayerRecord* p) {
  if (weaponIsLit(p)) {
    // Not null here: weaponIsLit is true only for weapons with an entry and a lit range, and both
    // of those have a drop client.
    const HeldCharge* h = HeldChargeOf(p->weapon);
    p->fuseStart = p->weaponTimer;
    // The drop client is called directly with trigger 1, because no drop animation plays in this
    // case.
    gWeaponClients[h->dropClient].fire(1, p);
    // Must come before weaponLower, which returns at once for a lit weapon. The drop states, 3 for
    // the can and 1 for the bundle, lie outside the lit ranges.
    p->weaponState = h->dropState;
  }
  weaponLower(p);
  p->throwPower = 0;
}

// Steps 14 and 15: w becomes the weapon; true when the tick ends.
bool SwitchTo(PlayerRecord* p, int w, int mode) {
  p->weaponMode[w] = mode;
  if (p->weapon) {
    weaponLower(p);
    // The weapon waits here until the lowering animation has run out; step 13 then turns it into a
    // request.
    p->nextWeapon = uint8_t(w);
    return true;
  }
  // With empty hands the request goes straight to step 16 of the same tick.
  p->input.weapon = int8_t(w);
  return false;
}

// Resets the state before anything else: state 0 is not a lit state, so the lowering in SwitchTo
// goes ahead, and a waiting nextWeapon is dropped in favour of the new choice.
bool Cycle(PlayerRecord* p, bool forward) {
  p->weaponState = 0;
  p->nextWeapon = 0;
  int mode = 0;
  int w = weaponCycle(p, &mode, forward);
  return SwitchTo(p, w, mode);
}

// Re-selecting dynamite walks through the explosives held.
int ExplosiveCycle(PlayerRecord* p) {
  const bool tnt = p->ammo[kAmmoTNT] >= 1, prox = p->ammo[kAmmoProximity] >= 1, remote = p->ammo[kAmmoRemote] >= 1;
  // From another explosive the bundle is offered only above water. With proximity bombs in hand,
  // under water and without remote ones, the answer stays 11 although there is TNT.
  const bool dry = !p->headUnderwater;
  switch (p->weapon) {
    case kWeaponDynamite: return prox ? 11 : remote ? 12 : 6;
    case kWeaponProximity: return remote ? 12 : tnt && dry ? 6 : 11;
    case kWeaponRemote: return tnt && dry ? 6 : 11;
    // From any other weapon TNT comes first. With no explosive at all the answer is 6, and the
    // checks in HandleRequest deal with it.
    default: return tnt ? 6 : prox ? 11 : remote ? 12 : 6;
  }
}

// Step 16: the weapon request; true when it put a weapon away or raised one
// (the new animation runs before any other state is entered).
bool HandleRequest(PlayerRecord* p, const XSprite* x) {
  int r = p->input.weapon;
  if (r <= 0 || r >= kMaxWeapons) {
    p->input.weapon = 0;
    return false;
  }
  // From here on r and the stored request agree, so the lowering rows that test the request see
  // the explosive really chosen.
  if (r == kWeaponDynamite) p->input.weapon = int8_t(r = ExplosiveCycle(p));
  // A dead player, a weapon not owned, or dynamite or spray can under water: the request is
  // dropped and the tick goes on to the firing steps.
  if (!x || x->health() == 0 || !p->hasWeapon[r] ||
      (p->headUnderwater && (r == kWeaponDynamite || r == kWeaponSprayCan) && !weaponIsLit(p))) {
    p->input.weapon = 0;
    return false;
  }
  const int modes = gWeaponInfo[r].modeCount;
  const int type = gWeaponInfo[r].ammoType;
  if (p->weapon) {
    // Asking for the weapon already in hand does nothing unless it has more than one mode, and
    // gWeaponInfo gives no weapon more than one. Dynamite still walks on, as ExplosiveCycle has
    // already changed r.
    if (r != p->weapon || modes > 1) {
      const int first = p->weaponMode[r] + (r == p->weapon ? 1 : 0);
      for (int i = 0; i < modes; i++) {
        if (!weaponHasAmmo(p, r, type, 1)) continue;
        // The request is left in place because the lowering rows read it, for example to swap the
        // spray can for dynamite without putting the lighter away.
        weaponLower(p);
        p->weaponMode[r] = (first + i) % modes;
        return true;
      }
    }
    // No ammunition for the wanted weapon: the one in hand stays up.
    p->input.weapon = 0;
    return false;
  }
  if (weaponHasAmmo(p, r, type, 1)) {
    weaponRaise(p);
    return true;
  }
  // weaponHasAmmo counts remote bombs in state 11 as loaded, and weaponLower leaves weaponAmmoType
  // as it was. A leftover state 11 could therefore make weaponBest choose an empty weapon.
  p->weaponState = 0;
  int mode = 0;
  const int best = weaponBest(p, &mode);
  p->weaponMode[best] = mode;
  // The choice becomes the request for the next tick; in this one the caller stops because no
  // weapon is in hand.
  p->input.weapon = int8_t(best);
  return false;
}

// ---- Automatic aim --------------------------------------------------------------

struct AimSearch {
  PlayerRecord* p;
  const AimParams* params;
  int32_t x0, y0, z0;
  int angle;
  // Direction found. x and y have 16384 as one; z is the change of height per 1024 units of
  // distance, the same scale since z is 16 times finer.
  int32_t dir[3];
  int target = -1;
  int64_t nearest = INT64_MAX;
};

// Tests one sprite, with the line of sight last. Each sprite that passes them all goes into
// aimTargets while there is room, and the one nearest to the line of aim becomes the target.
void Consider(AimSearch& a, int n, int32_t range, bool dude) {
  const SpriteRec& t = sprite[n];
  if (!(t.flags2 & kAimTargetFlag) || (t.flags2 & kStatusPending)) return;
  int32_t d = OctagonalDistance(t.x - a.x0, t.y - a.y0);
  // Refusing 0 also protects the division by d at the end.
  if (d <= 0 || d > kAimDistanceMax) return;
  int64_t x = t.x, y = t.y, z = t.z;
  // Leads a moving dude by the shot's flight time. With speed 1048576 and distance 2048 the time
  // is 8; a velocity of 65536 then shifts x by 128, and z by 2048 through its smaller shift. A
  // speed of 0 means no lead.
  if (dude && a.params->speed) {
    int64_t time = (int64_t(d) << 12) / a.params->speed;
    x += (time * gVelocityX[n]) >> 12;
    y += (time * gVelocityY[n]) >> 12;
    z += (time * gVelocityZ[n]) >> 8;
  }
  // The point on the line of aim at the target's distance; the target's miss is measured from it.
  const int32_t lx = a.x0 + int32_t((int64_t(d) * Cos(a.angle)) >> 30);
  const int32_t ly = a.y0 + int32_t((int64_t(d) * Sin(a.angle)) >> 30);
  const int32_t lz = a.z0 + int32_t((int64_t(d) * a.p->aimSlope) >> 10);
  const int32_t tolerance = int32_t((int64_t(d) * kAimSlopeTolerance) >> 10);
  int32_t top, bottom;
  trgSpriteTopBottom(&t, &top, &bottom);
  // The predicted change of height moves the sprite's top and bottom along with it.
  const int64_t shift = z - t.z;
  // z grows downwards: the first test rejects a sprite wholly above the window, the second one
  // wholly below it.
  if (bottom + shift < lz - tolerance || top + shift > lz + tolerance) return;
  const int toward = vectorangle(int32_t(x - a.x0), int32_t(y - a.y0));
  // Brings the difference into -1024 to 1023, so the step from 2047 to 0 does no harm: toward 10
  // and angle 2040 give 18, not -2030.
  const int turn = ((toward - a.angle + 1024) & 2047) - 1024;
  if (std::abs(turn) > range) return;
  const SpriteRec& s = sprite[a.p->spriteIndex];
  // Sight is tested to where the target is now, not to the predicted place.
  if (!lineofsight(s.x, s.y, a.z0, s.sectnum, t.x, t.y, t.z, t.sectnum)) return;
  // The list stops at 16 but the search does not, so the chosen target may be missing from a full
  // list.
  if (a.p->aimTargetCount < kAimTargetMax) a.p->aimTargets[a.p->aimTargetCount++] = int16_t(n);
  // The unequal shifts bring z to the scale of x and y before the squares are added.
  const int64_t ex = (lx - x) >> 4, ey = (ly - y) >> 4, ez = (lz - z) >> 8;
  const int64_t miss = ex * ex + ey * ey + ez * ez;
  // On a tie the sprite found first stays.
  if (miss >= a.nearest) return;
  a.nearest = miss;
  a.target = n;
  int64_t aimZ = z;
  // Raises the aim from the sprite's origin by its scaled aim height. The type test keeps the
  // index inside gDudeInfo.
  if (dude && actIsDudeType(t.type)) aimZ -= int64_t(gDudeInfo[t.type - kDudeBase].aimHeight) * t.scaley * 4;
  a.dir[0] = Cos(toward) >> 16;
  a.dir[1] = Sin(toward) >> 16;
  a.dir[2] = int32_t(std::clamp<int64_t>((aimZ - a.z0) * 1024 / d, INT32_MIN, INT32_MAX));
}

// Refreshes aim, aimTarget and aimTargets from nothing each time. The direction is smoothed
// relative to the player's facing, so turning the body moves the aim at once while the pull
// towards a target builds up gradually.
void AutoAim(PlayerRecord* p, const SpriteRec& s) {
  AimSearch a{p, &gAimParams[p->weapon < kMaxWeapons ? p->weapon : 0], s.x, s.y, p->weaponZ, s.angle, {}};
  // Straight ahead is the starting value, so without a target the aim glides back to the centre.
  a.dir[0] = Cos(a.angle) >> 16;
  a.dir[1] = Sin(a.angle) >> 16;
  a.dir[2] = p->aimSlope;
  p->aimTargetCount = 0;
  const bool on = p->playerNumber >= 0 && p->playerNumber < kMaxPlayers && gPlayerProfile[p->playerNumber].autoAim;
  // The life leech and the voodoo doll search for targets even when the player has automatic aim
  // off.
  if (on || p->weapon == kWeaponLifeLeech || p->weapon == kWeaponVoodoo) {
    for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n])
      if (n != p->spriteIndex) Consider(a, n, a.params->dudeRange, true);
    if (a.params->thingRange > 0)
      for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n])
        Consider(a, n, a.params->thingRange, false);
  }
  // Into the facing's frame, smoothed there, and back.
  const int64_t c = Cos(a.angle), sn = Sin(a.angle);
  // Turns the direction back by the facing angle: fx points forward, fy sideways. With no target
  // fx is about 16384 and fy about 0.
  const int32_t fx = int32_t((a.dir[0] * c + a.dir[1] * sn) >> 30);
  const int32_t fy = int32_t((a.dir[1] * c - a.dir[0] * sn) >> 30);
  const int32_t fz = a.dir[2] - p->aimSlope;
  const AimParams& P = *a.params;
  // Closes a fixed share of the gap on each call: a factor of 24576 is 3/8, so a gap of 800
  // shrinks to 500, while 65536 jumps there at once.
  p->relAim[0] += int32_t((int64_t(fx - p->relAim[0]) * P.xySmooth) >> 16);
  p->relAim[1] += int32_t((int64_t(fy - p->relAim[1]) * P.xySmooth) >> 16);
  p->relAim[2] += int32_t((int64_t(fz - p->relAim[2]) * P.zSmooth) >> 16);
  p->aim[0] = int32_t((p->relAim[0] * c - p->relAim[1] * sn) >> 30);
  p->aim[1] = int32_t((p->relAim[0] * sn + p->relAim[1] * c) >> 30);
  p->aim[2] = p->relAim[2] + p->aimSlope;
  p->aimTarget = a.target;
}

// ---- Start-up ------------------------------------------------------------------

// The weapons keep nothing of their own in a saved game.
class WeaponSave : public SaveHandler {
 public:
  WeaponSave() : SaveHandler(SaveBlock::Weapons) {}
  void Load() override {}
  void Save() override {}
};
WeaponSave gWeaponSave;

// The triggers of animation id lie within client's range; else why not.
bool TriggersFit(int id, int client, char* why, size_t size) {
  // A null animation has no frames to check and passes.
  const QAV* q = gWeaponQAV[id];
  const WeaponClientDef& c = gWeaponClients[client];
  for (int f = 0; q && f < q->nFrames; f++) {
    const int t = qavFrame(const_cast<QAV*>(q), f)->trigger;
    if (t <= c.maxTrigger) continue;
    std::snprintf(why, size, "QAV %d frame %d has trigger %d, beyond %s's %d\n", id, f, t, c.name, c.maxTrigger);
    return false;
  }
  return true;
}

// Every animation that a row starts with a client.
template <size_t N>
bool TriggersFit(const Action (&table)[N], char* why, size_t size) {
  for (const Action& row : table) {
    // Only a started animation with a client calls a routine, so the other rows have no triggers
    // to check.
    if (row.anim != Anim::kStart || row.client < 0) continue;
    // The voodoo doll's and the beast's animations follow their first one.
    const int last = row.fx == Fx::kVoodoo ? row.qav + 4 : row.fx == Fx::kBeastSwing ? row.qav + 3 : row.qav;
    // Covers the whole run of animations that Apply can reach by adding its offset, not just the
    // first.
    for (int id = row.qav; id <= last; id++)
      if (!TriggersFit(id, row.client, why, size)) return false;
  }
  return true;
}

// The held throws' drops and throws, and the empty tesla that FireTesla
// shows with its own client still set.
bool OtherTriggersFit(char* why, size_t size) {
  // The detonators have no drop animation, marked by -1, which must not be used as an index.
  for (const HeldCharge& h : kHeldCharges) {
    if (h.dropQav >= 0 && !TriggersFit(h.dropQav, h.dropClient, why, size)) return false;
    if (!TriggersFit(h.throwQav, h.throwClient, why, size)) return false;
  }
  return TriggersFit(kTeslaEmptyQav, kTeslaClient, why, size);
}

}  // namespace

// ---- Module ---------------------------------------------------------------------

void weaponModuleStart() {
  // Registering again would hand out other client numbers, so later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  for (int i = 0; i < kWeaponClients; i++) {
    int client = qavAddClient(gWeaponClients[i].fire);
    // The state tables name the routines by these numbers.
    dassert(client == i);
  }
}

// Loads every weapon animation, then checks that no trigger exceeds what its client accepts. A
// load that fails ends the routine before the check, with the failed entry null. The raise and
// lower tables are left out because their rows name no client.
void weaponLoadQavs() {
  for (int id = 0; id < kQAVEnd; id++) {
    gWeaponQAV[id] = nullptr;
    DictEntry* entry = gSysRes.Lookup(id, "QAV");
    if (!entry) {
      ThrowError("Could not load QAV %d\n", id);
      return;
    }
    gWeaponQAV[id] = qavLockEntry(entry);
    if (!gWeaponQAV[id]) return;
  }
  char why[160];
  if (!TriggersFit(kFireTable, why, sizeof why) || !TriggersFit(kAltTable, why, sizeof why) ||
      !TriggersFit(kIdleTable, why, sizeof why) || !TriggersFit(kBusyTable, why, sizeof why) ||
      !OtherTriggersFit(why, sizeof why))
    ThrowError("%s", why);
}

// The routines that draw, start and run animations test for null, so after this they do nothing
// with an entry.
void weaponUnloadQavs() { std::fill(std::begin(gWeaponQAV), std::end(gWeaponQAV), nullptr); }

void weaponDrawView(PlayerRecord* pPlayer, int shade, int x, int y, int palette) {
  dassert(pPlayer != NULL);
  // Animation -1 means that nothing is shown.
  if (pPlayer->qavId < 0 || pPlayer->qavId >= kQAVEnd) return;
  QAV* q = gWeaponQAV[pPlayer->qavId];
  if (!q) return;
  const int32_t duration = q->duration;
  int32_t t;
  if (pPlayer->weaponTimer == 0) {
    // Idle animations loop on real time.
    t = gGameClock.load() % duration;
    if (t < 0) t += duration;
  } else {
    // The timer counts down, so the time shown is what has passed: duration 120 with 90 left shows
    // time 30.
    t = duration - pPlayer->weaponTimer;
  }
  // A timer left by a longer animation, or a start shorter than a tick,
  // shows the nearest frame.
  t = std::clamp(t, 0, duration - 1);
  q->x = x;
  q->y = y;
  int flags = kTile2dDesignSpace;
  const int invisible = playerPowerupTime(pPlayer->playerNumber, kPowerUpInvisibility);
  // With 960 or more left the weapon is steadily translucent. Below that it flickers, translucent
  // for 32 clock units and solid for the next 32.
  if (invisible >= 960 || (invisible > 0 && (gGameClock.load() & 32))) {
    flags |= kTile2dTranslucent;
    shade = -128;
  }
  qavDrawAt(q, t, flags, shade, palette);
}

// Makes an animation current with its client and loop flag, and runs the triggers at its very
// start. It may be called from within a tick; the next call of weaponProcess continues with the
// following 4 units.
void weaponStartQav(PlayerRecord* pPlayer, int nWeaponQAV, int client, int loop) {
  dassert(nWeaponQAV >= 0 && nWeaponQAV < kQAVEnd);
  QAV* q = gWeaponQAV[nWeaponQAV];
  pPlayer->qavId = nWeaponQAV;
  // Without an animation the timer ends up at -4, which weaponProcess raises to 0: the action
  // counts as finished.
  pPlayer->weaponTimer = q ? q->duration : 0;
  pPlayer->qavClient = client;
  pPlayer->qavLoop = uint8_t(loop);
  if (q) qavWarmTiles(q);
  // Runs before the subtraction, with t equal to d, and so covers -4 to 0; the next tick covers 0
  // to 4. Taking the 4 off first would pass over the opening frame's trigger.
  weaponRunTriggers(pPlayer);
  pPlayer->weaponTimer -= 4;
}

void weaponRunTriggers(PlayerRecord* pPlayer) {
  dassert(pPlayer != NULL);
  if (pPlayer->qavId < 0 || pPlayer->qavId >= kQAVEnd) return;
  QAV* q = gWeaponQAV[pPlayer->qavId];
  if (!q) return;
  const int s = pPlayer->spriteIndex;
  // Stored as the sprite number plus 1, so that 0 can mean no sprite.
  q->soundSprite = s >= 0 && s < kMaxSprites ? uint32_t(s + 1) : 0;
  const int32_t d = q->duration, t = pPlayer->weaponTimer;
  // One tick is 4 units of animation time: with duration 120 and 116 left the span is 0 to 4.
  // Callers take 4 off the timer afterwards, so the spans join without gap or overlap.
  qavRunTriggers(q, d - t - 4, d - t, pPlayer->qavClient, pPlayer);
}

bool weaponIsLit(const PlayerRecord* pPlayer) {
  const HeldCharge* h = HeldChargeOf(pPlayer->weapon);
  // The detonators' -1 in litFirst fails the second test, so they never count as lit.
  return h && h->litFirst >= 0 && pPlayer->weaponState >= h->litFirst && pPlayer->weaponState <= h->litLast;
}

// Takes the weapon from input.weapon and uses the request up. The weapon number must be set before
// Find, which matches rows against it; the state is still that of the lowering, which tells the
// spray can's two raises apart.
void weaponRaise(PlayerRecord* pPlayer) {
  dassert(pPlayer != 0);
  // Kept for the dynamite row that asks whether the spray can was in hand before.
  const int old = pPlayer->weapon;
  int r = pPlayer->input.weapon;
  if (r < 0 || r >= kMaxWeapons) r = 0;
  pPlayer->weapon = uint8_t(r);
  pPlayer->input.weapon = 0;
  pPlayer->weaponAmmoType = gWeaponInfo[r].ammoType;
  if (const Action* row = Find(kRaiseTable, pPlayer, old)) Apply(pPlayer, *row);
}

// Starts the lowering animation and, in the plain case, clears the weapon number at once while the
// animation still runs. It reads input.weapon through its rows, so callers must not clear the
// request beforehand.
void weaponLower(PlayerRecord* pPlayer) {
  dassert(pPlayer != 0);
  // A burning can or bundle cannot be put away; it has to be thrown, dropped or left to explode.
  if (weaponIsLit(pPlayer)) return;
  pPlayer->throwPower = 0;
  if (const Action* row = Find(kLowerTable, pPlayer)) {
    Apply(pPlayer, *row);
    switch (row->flow) {
      case Flow::kDone:
      case Flow::kPass: break;
      case Flow::kRaiseNow: weaponRaise(pPlayer); return;
      // The weapon stays in hand in state 2. When it is lowered again, the row for that state
      // raises the requested weapon at once.
      case Flow::kKeep: return;
      case Flow::kLowerAgain:
        // With the request gone the second pass cannot match the request rows again. A spray can
        // in state 3 goes to state 1 here, then takes the row for state 1, which starts animation
        // 7 and puts it away.
        pPlayer->input.weapon = 0;
        weaponLower(pPlayer);
        return;
    }
  }
  pPlayer->weapon = 0;
  // Otherwise step 7 would go on treating the lowering animation as a loop.
  pPlayer->qavLoop = 0;
}

// One tick of the machine. Triggers and aim come first; the choice of weapon and the fire, alt and
// idle tables are reached only when the running animation is over. The steps depend on their
// order, and one that starts an animation ends the tick, so two rows of the state tables do not
// compete in one tick.
void weaponProcess(PlayerRecord* pPlayer) {
  SpriteRec* s = playerSprite(pPlayer);
  XSprite* x = playerXSprite(pPlayer);
  if (!s || !x) return;
  // A reference: requests and action bits changed below are changed in the player's record.
  PlayerInput& in = pPlayer->input;
  const bool alive = x->health() != 0;
  // 1.
  if (pPlayer->flashEffect > 0) pPlayer->flashEffect--;
  // 2.
  if (!alive) {
    pPlayer->qavLoop = 0;
    sfxStopSpriteSound(s, 1, -1);
  }
  // 3.
  if (pPlayer->headUnderwater && (pPlayer->weapon == kWeaponDynamite || pPlayer->weapon == kWeaponSprayCan))
    DropUnderwater(pPlayer);
  // 4-6.
  weaponRunTriggers(pPlayer);
  // Comes after the triggers, so a shot released in this tick uses the aim of the tick before.
  AutoAim(pPlayer, *s);
  pPlayer->weaponTimer -= 4;
  // 7.
  if (pPlayer->qavLoop && alive) {
    QAV* q = pPlayer->qavId >= 0 && pPlayer->qavId < kQAVEnd ? gWeaponQAV[pPlayer->qavId] : nullptr;
    // Adds whole durations until time is left: -2 with duration 20 becomes 18, which keeps the
    // rhythm of the shots.
    if ((in.buttons & kButtonFire) && weaponAmmoOk(pPlayer, pPlayer->weaponAmmoType, 1) && q) {
      while (pPlayer->weaponTimer < 1) pPlayer->weaponTimer += q->duration;
    } else {
      // The loop ends here but the tick does too; what follows, such as the tesla's closing
      // animation, is chosen in the next tick.
      pPlayer->weaponTimer = 0;
      pPlayer->qavLoop = 0;
    }
    return;
  }
  // 8-10.
  pPlayer->weaponTimer = std::max(pPlayer->weaponTimer, 0);
  // Before the timer test, because the buttons must be read while the fuse animation is still
  // running.
  if (HoldCharge(pPlayer)) return;
  if (pPlayer->weaponTimer > 0) return;
  // 11.
  if (!alive || pPlayer->weapon == 0) pPlayer->qavId = -1;
  // 12.
  if (const Action* row = Find(kBusyTable, pPlayer)) {
    // Tesla as an example: firing in state 2 leads to 4, whose row here starts the loop in 5. With
    // fire still held the row for 5 passes on to the fire table; once released, it returns to 2
    // with animation 80.
    if (row->flow != Flow::kPass) {
      Apply(pPlayer, *row);
      return;
    }
  }
  // 13.
  if (pPlayer->nextWeapon) {
    // The old weapon's lowering is over, so its looping sound is stopped and its state cleared
    // before the waiting weapon becomes the request.
    sfxStopSpriteSound(s, -1, kSoundSprayLoop);
    pPlayer->weaponState = 0;
    in.weapon = int8_t(pPlayer->nextWeapon);
    pPlayer->nextWeapon = 0;
  }
  // 14.
  if (in.actions & kActionNextWeapon) {
    // Cleared so that one press moves one weapon on. When Cycle returns false the hands were
    // empty, and step 16 raises the choice in this same tick.
    in.actions &= ~kActionNextWeapon;
    if (Cycle(pPlayer, true)) return;
  }
  if (in.actions & kActionPrevWeapon) {
    in.actions &= ~kActionPrevWeapon;
    if (Cycle(pPlayer, false)) return;
  }
  // 15.
  if (pPlayer->weaponState == -1) {
    // State -1 comes from step 17 or from the last idle row of the remote bombs: nothing is left
    // to fire, so the best other weapon is sought.
    pPlayer->weaponState = 0;
    int mode = 0;
    int w = weaponBest(pPlayer, &mode);
    if (SwitchTo(pPlayer, w, mode)) return;
  }
  // 16.
  if (in.weapon && HandleRequest(pPlayer, x)) return;
  if (pPlayer->weapon == 0) return;
  // 17.
  if (pPlayer->weaponAmmoType != kAmmoRemote && !weaponAmmoOk(pPlayer, pPlayer->weaponAmmoType, 1)) {
    // Remote bombs are exempt, since the detonator must work after the last one is thrown. The
    // step comes after the request, so the player's own choice goes before the automatic one.
    pPlayer->weaponState = -1;
    return;
  }
  // 18.
  const Action* row = nullptr;
  if (in.buttons & kButtonFire)
    row = Find(kFireTable, pPlayer);
  else if (in.buttons & kButtonAltFire)
    row = Find(kAltTable, pPlayer);
  // A held button without a matching row falls back to idling. A shotgun in state 1 has no fire
  // row, so it reloads here even while fire is held.
  if (!row) row = Find(kIdleTable, pPlayer);
  if (row) Apply(pPlayer, *row);
}

// Returns the weapon to hold after a pickup: the new one if the switch table allows it, else the
// current one. A lit explosive is kept in any case.
uint8_t weaponPickupChoice(PlayerRecord* pPlayer, int newWeapon) {
  const int w = pPlayer->weapon;
  if (w < 13 && newWeapon >= 0 && newWeapon < 13 && !weaponIsLit(pPlayer) && gWeaponSwitch[w][newWeapon])
    return uint8_t(newWeapon);
  return uint8_t(w);
}

// Walks the ring from the weapon in hand to the first one that is owned, selectable and loaded. If
// the round finds none, the current weapon stays when it can still fire; otherwise the pitchfork,
// which needs no ammunition, is the answer.
uint8_t weaponCycle(PlayerRecord* pPlayer, int* mode, bool forward) {
  const int start = pPlayer->weapon < kMaxWeapons ? pPlayer->weapon : 0;
  *mode = 0;
  int w = start;
  // The orders never lead back to 0 or 13: the walk stops after one round.
  for (int step = 0; step < kMaxWeapons; step++) {
    w = forward ? gWeaponNext[w] : gWeaponPrev[w];
    if (w == start) break;
    const int type = gWeaponInfo[w].ammoType;
    const bool loaded = w == kWeaponLifeLeech ? weaponAmmoOk(pPlayer, type, 1) : weaponAmmoAtLeast(pPlayer, type, 1);
    if (gWeaponInfo[w].modeCount && pPlayer->hasWeapon[w] && loaded) return uint8_t(w);
  }
  if (gWeaponInfo[start].modeCount && weaponAmmoOk(pPlayer, gWeaponInfo[start].ammoType, 1)) return uint8_t(start);
  return kWeaponPitchfork;
}

// Goes through the player's own order of preference and returns the first weapon owned and loaded.
// Entries outside 1 to 13 are skipped, and the pitchfork is the fallback, so a valid weapon number
// comes back in all cases.
uint8_t weaponBest(PlayerRecord* pPlayer, int* mode) {
  *mode = 0;
  for (int32_t w : pPlayer->weaponOrder) {
    if (w < 1 || w >= kMaxWeapons) continue;
    if (pPlayer->hasWeapon[w] && weaponHasAmmo(pPlayer, w, gWeaponInfo[w].ammoType, 1)) return uint8_t(w);
  }
  return kWeaponPitchfork;
}

// Looks at the count alone, without the special cases for remote bombs and life leech that the
// next two tests have.
bool weaponAmmoAtLeast(PlayerRecord* pPlayer, int type, int n) {
  if (gInfiniteAmmo || type == kAmmoNone) return true;
  return type >= 0 && type < kMaxAmmoTypes && pPlayer->ammo[type] >= n;
}

// Asks whether the weapon in hand can act. Remote bombs in state 11 can, with none left to throw;
// the life leech is paid for in health, 16 for each unit, so its ammunition count is not looked at
// here.
bool weaponAmmoOk(PlayerRecord* pPlayer, int type, int n) {
  if (gInfiniteAmmo || type == kAmmoNone) return true;
  if (pPlayer->weapon == kWeaponRemote && pPlayer->weaponAmmoType == kAmmoRemote && pPlayer->weaponState == 11)
    return true;
  if (pPlayer->weapon == kWeaponLifeLeech) {
    const XSprite* x = playerXSprite(pPlayer);
    return x && x->health() >= n * 16;
  }
  return type >= 0 && type < kMaxAmmoTypes && pPlayer->ammo[type] >= n;
}

// Asks about a weapon that need not be in hand. For the life leech any health above 0 is enough,
// and its ammunition counts otherwise.
bool weaponHasAmmo(PlayerRecord* pPlayer, int weapon, int type, int n) {
  if (gInfiniteAmmo || type == kAmmoNone) return true;
  if (weapon == kWeaponRemote && pPlayer->weaponAmmoType == kAmmoRemote && pPlayer->weaponState == 11) return true;
  if (weapon == kWeaponLifeLeech) {
    const XSprite* x = playerXSprite(pPlayer);
    if (x && x->health() > 0) return true;
  }
  return type >= 0 && type < kMaxAmmoTypes && pPlayer->ammo[type] >= n;
}

// Takes n rounds and returns what is left, not what was taken. The count stops at 0: 3 rounds less
// 4 leave 0. With unlimited ammunition nothing is taken and 9999 stands for plenty.
int playerUseAmmo(PlayerRecord* pPlayer, int type, int n) {
  if (gInfiniteAmmo || type == kAmmoNone) return 9999;
  if (type < 0 || type >= kMaxAmmoTypes) return 0;
  pPlayer->ammo[type] = std::max(pPlayer->ammo[type] - n, 0);
  return pPlayer->ammo[type];
}
