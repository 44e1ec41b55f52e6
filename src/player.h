// The players: one record per player number, the merged input of the tick,
// and the entry points the world and the actors call.  The player module
// owns the records; until it exists the entry points are stand-ins
// (src/standin/player.cpp) and the record carries only the fields the world and
// the actors read or write.
#pragma once

#include <cstdint>

#include "src/controls.h"

constexpr int kMaxPlayers = 8;
constexpr int kMaxAmmoTypes = 12;
constexpr int kMaxWeapons = 14;
constexpr int kMaxPackItems = 5;
constexpr int kMaxPowerUps = 49;

struct PackItem {
  uint8_t on = 0;
  int32_t percent = 0;
};
constexpr int kPackDivingSuit = 1;

struct PlayerRecord {
  int32_t nSprite = -1;
  PlayerInput input;        // this tick's input, merged in by the game tick
  int32_t stance = 0;       // 0 standing, 1 swimming, 2 crouching
  int32_t shake = 0;        // view shake strength
  int32_t idleTicks = 0;    // clock units without input
  int32_t ammoCount[kMaxAmmoTypes] = {};
  uint8_t hasWeapon[kMaxWeapons] = {};
  int32_t curWeapon = 0;
  int32_t nextWeapon = 0;
  int32_t weaponState = 0;
  int32_t viewZVel = 0;     // the two view values a teleport clears
  int32_t weaponZVel = 0;
  int32_t smoke = 0;        // puffs x 64 of the smoking player; 0 none
  int32_t team = 0;
  int32_t statusValue = 0;  // what the status display shows against 3200
  uint8_t headUnderwater = 0;
  int32_t airTime = 0;      // 1200 while breathing
  int32_t landingTime = 0;
  int32_t surfaceGateTime = 0;  // logic clock before which a surface touch does not repeat
  int32_t tauntTime = 0;
  uint8_t invulnerable = 0;
  uint8_t fallScreamed = 0;
  uint8_t jumpHeld = 0;
  PackItem pack[kMaxPackItems];
  int32_t powerupTime[kMaxPowerUps] = {};  // clock units left per power-up
  int32_t drownEffect = 0;
  uint8_t chokeHand = 0;    // a hand is choking the player
  int32_t deathTime = 0;    // clock units since death
  int32_t killer = -1;      // sprite that dealt the fatal damage
  int32_t fragCount = 0;
};

extern PlayerRecord gPlayerTable[kMaxPlayers];
// Number of the local player's record.
extern int32_t gLocalPlayer;
// Number of the player whose view is shown.
extern int32_t gViewedPlayer;

// True while the player's sprite plays sequence seqStartID + n of its row.
bool playerInSeq(int nPlayer, int n);
// Remaining time of power-up n; 0 when it is not running (or n is none).
int playerPowerupTime(int nPlayer, int n);
void playerSpawnAtStart(int nPlayer);
// Eye and weapon heights from the stance.
void playerUpdateEyeHeights(int nPlayer);
// The sound of the surface the player's body lands on.
void playerSurfaceSound(PlayerRecord* pPlayer);
bool playerPackIsOn(PlayerRecord* pPlayer, int k);
int playerPackPercent(PlayerRecord* pPlayer, int k);
// Switches pack item k on or off (k 0 uses the doctor's bag).
void playerUsePackItem(PlayerRecord* pPlayer, int k);
// A player's share of damage (already scaled by the dude's factor), in
// sixteenths: armour, pain and death; the damage taken.
int playerDamage(int nSource, PlayerRecord* pPlayer, int damageType, int damage);
