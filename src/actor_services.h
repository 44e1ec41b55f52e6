// What the world code uses of the actors and the player.  Until those modules
// exist, the library actor_doubles (src/doubles) supplies recording stand-ins.
#pragma once

#include <cstdint>

#include "src/controls.h"
#include "src/engine/world.h"

extern int32_t gVelocityX[kMaxSprites];
extern int32_t gVelocityY[kMaxSprites];
extern int32_t gVelocityZ[kMaxSprites];

// Damage types 0..6, amounts in sixteenths of a hit point; returns damage / 16.
int actApplyDamage(int nSource, int nTarget, int damageType, int amount);
void actApplySectorCurrent(int nSprite, int32_t factor);
void actBounceOffFloor(int32_t* vx, int32_t* vy, int32_t* vz, int nSector, int32_t elasticity);
void actBreakObject(int nSprite, int nXSprite);
int actCreateDude(int nSource, int type, int a3, int a4);
// Never -1: with no free slot a sprite of status list 9 is taken over.
int actCreateSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, bool withXSprite);
int actCreateSpriteAt(int nSource, int nStat);
int actCreateThing(int nSector, int32_t x, int32_t y, int32_t z, int thingType);
void actDetonate(int nSprite);
int actLaunchMissile(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                     int missileType);
int actOwnerSprite(int nSprite);
void actQueueStatus(int nSprite, int nStat);
int actRespawnDelay(int nSprite);
void actTraceVector(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                    int vectorType);
// Level start, after the sector effects and links are set up.
void actLevelSetup();
// The tick's actor pass, then the status changes queued during the tick.
void actUpdateAllSprites();
void actFlushStatusQueue();
void aiAlertDude(int nSprite, int nXSprite);
void aiPrepareDude(int nSprite);
bool playerInSeq(int nPlayer, int n);
int playerPowerupTime(int nPlayer, int n);
void playerSpawnAtStart(int nPlayer);
void playerUpdateEyeHeights(int nPlayer);

// ---- Player records and constant tables --------------------------------------
// Only the fields the world code reads or writes; the player module owns the
// records and will complete them.

constexpr int kMaxPlayers = 8;
constexpr int kMaxAmmoTypes = 12;
constexpr int kMaxWeapons = 14;
constexpr int kDudeBase = 200;
constexpr int kDudeMax = 254;

struct PlayerRecord {
  int32_t nSprite = -1;
  PlayerInput input;        // this tick's input, merged in by the game tick
  int32_t shake = 0;        // view shake strength
  int32_t idleTicks = 0;    // ticks without input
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
};

extern PlayerRecord gPlayerTable[kMaxPlayers];
// Number of the local player's record.
extern int32_t gLocalPlayer;
// Number of the player whose view is shown.
extern int32_t gViewedPlayer;

struct DudeInfo {
  int16_t seqStartID;
  int16_t startHealth;
  int16_t clipDist;
  int16_t aimHeight;
};
// Indexed by type - kDudeBase.
extern DudeInfo gDudeInfo[kDudeMax - kDudeBase];

struct AmmoProps {
  int32_t max;
};
extern const AmmoProps gAmmoInfo[kMaxAmmoTypes];
