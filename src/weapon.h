// The weapons: the per-tick state machine each player's weapon runs from the
// player update (raising, lowering, switching, firing, held throws, automatic
// aim), the weapon animations (QAV 0..124) drawn over the view, and the 29
// fire routines that the animations' trigger frames call.
//
// Contract:
// - Weapons are 1..13 (0 none), ammunition types 0..11 (-1 none).  The
//   states of each weapon, the animations they start and the routines those
//   call are tables (src/weapon.cpp); the state machine walks them.
// - Everything that changes the world runs inside the game tick from the
//   player's merged input and gameRand(), in a fixed order of draws.
//   weaponDrawView only draws: it writes nothing but the animation's origin.
// - weaponModuleStart registers the fire routines as QAV clients 0..28, in
//   the order of gWeaponClients; it must run before any other QAV client is
//   registered (worldRegisterClients calls it).  weaponLoadQavs locks and
//   checks the 125 animations and that every trigger frame of an animation
//   that a state starts with a client lies within that client's range.
// - A weapon request outside 1..13 is no request (the game tick drops it
//   when it merges the input; weaponRaise treats it as 0).
// - Sprites chosen earlier (the voodoo target, aim targets) are checked
//   again before they are hurt: a slot reused meanwhile is left alone.
#pragma once

#include <cstdint>

#include "src/qav.h"

struct PlayerRecord;

constexpr int kQAVEnd = 125;
constexpr int kWeaponClients = 29;
constexpr int kMaxShotgunBarrels = 4;
constexpr int kMaxSpread = 14;

enum WeaponId : int {
  kWeaponNone = 0,
  kWeaponPitchfork = 1,
  kWeaponFlarePistol = 2,
  kWeaponShotgun = 3,
  kWeaponTommyGun = 4,
  kWeaponNapalm = 5,
  kWeaponDynamite = 6,
  kWeaponSprayCan = 7,
  kWeaponTesla = 8,
  kWeaponLifeLeech = 9,
  kWeaponVoodoo = 10,
  kWeaponProximity = 11,
  kWeaponRemote = 12,
  kWeaponBeast = 13,
};

enum AmmoType : int {
  kAmmoNone = -1,
  kAmmoFlares = 1,
  kAmmoShells = 2,
  kAmmoBullets = 3,
  kAmmoGasoline = 4,
  kAmmoTNT = 5,
  kAmmoSpray = 6,
  kAmmoTesla = 7,
  kAmmoSouls = 8,
  kAmmoVoodoo = 9,
  kAmmoProximity = 10,
  kAmmoRemote = 11,
};

// The fire routines' client numbers (registration order).
enum WeaponClientId : int {
  kClientFirePitchfork = 0,
  kClientFireSprayFlame = 1,
  kClientThrowCan = 2,
  kClientDropCan = 3,
  kClientExplodeCan = 4,
  kClientThrowBundle = 5,
  kClientDropBundle = 6,
  kClientExplodeBundle = 7,
  kClientThrowProximity = 8,
  kClientDropProximity = 9,
  kClientThrowRemote = 10,
  kClientDropRemote = 11,
  kClientFireRemote = 12,
  kClientFireShotgun = 13,
  kClientEjectShells = 14,
  kClientFireTommy = 15,
  kClientFireTommySpread = 16,
  kClientUnused17 = 17,
  kClientUnused18 = 18,
  kClientFireFlare = 19,
  kClientFireFlareAlt = 20,
  kClientFireVoodoo = 21,
  kClientFireVoodooAlt = 22,
  kClientFireTesla = 23,
  kClientFireTeslaAlt = 24,
  kClientFireNapalm = 25,
  kClientFireNapalmPair = 26,
  kClientFireLifeLeech = 27,
  kClientFireBeast = 28,
};

// ---- Tables ---------------------------------------------------------------------

struct WeaponProps {
  int32_t modeCount;
  int32_t ammoType;
};
extern const WeaponProps gWeaponInfo[14];
// The next and previous weapon of the cycling keys.
extern const int32_t gWeaponNext[14];
extern const int32_t gWeaponPrev[14];
// The best-weapon order that the inventory reset copies into weaponOrder.
extern const int32_t gWeaponBestOrder[14];
extern const int32_t gVoodooThresholds[4];

struct AimParams {
  int32_t xySmooth;    // 16.16 share of the way relAim moves per tick
  int32_t zSmooth;
  int32_t dudeRange;   // angle either side of the facing
  int32_t thingRange;
  int32_t speed;       // projectile speed for the lead; 0 hit-scan
};
extern const AimParams gAimParams[14];

// Row: current weapon 0..12, column: picked-up weapon 0..12; 1 switches.
extern const uint8_t gWeaponSwitch[13][13];

// The QAV clients in registration order; maxTrigger is the last trigger
// number the routine accepts.
struct WeaponClientDef {
  const char* name;
  QavClientFunc fire;
  int32_t maxTrigger;
};
extern const WeaponClientDef gWeaponClients[kWeaponClients];

// The locked animations by id; null before weaponLoadQavs.
extern QAV* gWeaponQAV[kQAVEnd];

// ---- Module ---------------------------------------------------------------------

// Registers the fire routines (once) and links the weapons' empty saved-game block.
void weaponModuleStart();
// Start-up: looks up, locks and checks QAV 0..124; fatal "Could not load QAV
// %d\n" for a missing one, and a message naming a damaged one.
void weaponLoadQavs();
// Forgets the table (the archive is closing; tests).
void weaponUnloadQavs();
// Draws the weapon's animation with its origin at (x, y) of the 320 x 200
// screen (the view).
void weaponDrawView(PlayerRecord* pPlayer, int shade, int x, int y, int palette);
// The per-tick state machine (from the player update).
void weaponProcess(PlayerRecord* pPlayer);
// Takes the input's weapon request as the new weapon.
void weaponRaise(PlayerRecord* pPlayer);
// Puts the weapon away; nothing while it is lit.
void weaponLower(PlayerRecord* pPlayer);
void weaponStartQav(PlayerRecord* pPlayer, int nWeaponQAV, int client, int loop);
void weaponRunTriggers(PlayerRecord* pPlayer);
// The weapon a pick-up of newWeapon switches to: newWeapon or the current one.
uint8_t weaponPickupChoice(PlayerRecord* pPlayer, int newWeapon);
// The next (forward) or previous usable weapon; mode := 0.
uint8_t weaponCycle(PlayerRecord* pPlayer, int* mode, bool forward);
// The first weapon of weaponOrder held and with ammunition; 1 when none.
uint8_t weaponBest(PlayerRecord* pPlayer, int* mode);
// A lit bundle of TNT (states 4..6) or spray can (5..6) in hand.
bool weaponIsLit(const PlayerRecord* pPlayer);

// Ammunition tests; the cheat flag gInfiniteAmmo or type -1 make each true,
// a type outside 0..11 false.
bool weaponAmmoAtLeast(PlayerRecord* pPlayer, int type, int n);
bool weaponAmmoOk(PlayerRecord* pPlayer, int type, int n);
bool weaponHasAmmo(PlayerRecord* pPlayer, int weapon, int type, int n);
// What is left of the type after n are used; 9999 with the cheat or type -1.
int playerUseAmmo(PlayerRecord* pPlayer, int type, int n);

// ---- Fire routines and their helpers (src/weapon_fire.cpp) ------------------------

// actLaunchMissile from the player's body at its weapon height.
int playerLaunchMissile(PlayerRecord* pPlayer, int xOffset, int dx, int dy, int dz, int missileType);
// actThrowThing from the player's body at its weapon height, slope dz + aimSlope.
int playerThrowThing(PlayerRecord* pPlayer, int xOffset, int dz, int thingType, int speed);
void weaponEjectCasing(PlayerRecord* pPlayer, int a, int b);
void weaponEjectShell(PlayerRecord* pPlayer, int a, int b);

void FirePitchfork(int nTrigger, PlayerRecord* pPlayer);
void FireSprayFlame(int nTrigger, PlayerRecord* pPlayer);
void ThrowCan(int nTrigger, PlayerRecord* pPlayer);
void DropCan(int nTrigger, PlayerRecord* pPlayer);
void ExplodeCan(int nTrigger, PlayerRecord* pPlayer);
void ThrowBundle(int nTrigger, PlayerRecord* pPlayer);
void DropBundle(int nTrigger, PlayerRecord* pPlayer);
void ExplodeBundle(int nTrigger, PlayerRecord* pPlayer);
void ThrowProximity(int nTrigger, PlayerRecord* pPlayer);
void DropProximity(int nTrigger, PlayerRecord* pPlayer);
void ThrowRemote(int nTrigger, PlayerRecord* pPlayer);
void DropRemote(int nTrigger, PlayerRecord* pPlayer);
void FireRemote(int nTrigger, PlayerRecord* pPlayer);
void FireShotgun(int nTrigger, PlayerRecord* pPlayer);
void EjectShells(int nTrigger, PlayerRecord* pPlayer);
void FireTommy(int nTrigger, PlayerRecord* pPlayer);
void FireTommySpread(int nTrigger, PlayerRecord* pPlayer);
// Clients 17 and 18: registered so the later numbers hold; no state selects them.
void FireUnused(int nTrigger, PlayerRecord* pPlayer);
void FireFlare(int nTrigger, PlayerRecord* pPlayer);
void FireFlareAlt(int nTrigger, PlayerRecord* pPlayer);
void FireVoodoo(int nTrigger, PlayerRecord* pPlayer);
void FireVoodooAlt(int nTrigger, PlayerRecord* pPlayer);
void FireTesla(int nTrigger, PlayerRecord* pPlayer);
void FireTeslaAlt(int nTrigger, PlayerRecord* pPlayer);
void FireNapalm(int nTrigger, PlayerRecord* pPlayer);
void FireNapalmPair(int nTrigger, PlayerRecord* pPlayer);
void FireLifeLeech(int nTrigger, PlayerRecord* pPlayer);
void FireBeast(int nTrigger, PlayerRecord* pPlayer);

// The electric burst of a tesla missile's strike (from actImpactMissile):
// type-6 damage from the missile's owner to the dudes and things within 300
// of it; the owner takes half, or nothing after a direct hit on a dude.
void weaponTeslaBurst(int nSprite, int hitKind);
