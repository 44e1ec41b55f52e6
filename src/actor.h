// The actors: dudes (monsters and the players' bodies), things, missiles,
// explosions, traps and followers.  The constant tables that describe each
// kind, the level start of the actors, the status-change queue, creating,
// throwing, launching, dropping and respawning, the per-tick update with its
// physics, and the actor block of saved games.
//
// Contract:
// - Everything runs on the main thread inside the game tick (or at level
//   start); all arithmetic is integer with 64-bit intermediate products, and
//   every chance comes from gameRand() in a fixed order, so demos and
//   lock-step games replay it exactly.
// - No sprite leaves its status list or is freed during a tick except through
//   actQueueStatus; the game tick calls actFlushStatusQueue after
//   actUpdateAllSprites.  A queued sprite carries flags2 bit 5 and every pass
//   skips it.
// - Health and damage are in sixteenths of a point; the 12-bit health field
//   is clamped to 0..4095, never wrapped.
// - Sprite and record indices from outside (maps, saved games) are checked
//   before they index a table; a bad one gives a clear message.
#pragma once

#include <cstdint>

#include "src/db.h"
#include "src/engine/world.h"

struct TraceHit;

// ---- Type ranges ------------------------------------------------------------

constexpr int kItemWeaponBase = 40, kItemWeaponMax = 51;
constexpr int kItemAmmoBase = 60, kItemAmmoMax = 81;
constexpr int kItemBase = 100, kItemMax = 149;
constexpr int kDudeBase = 200, kDudeMax = 254;
constexpr int kDudePlayer1 = 231, kDudePlayer8 = 238;
constexpr int kMissileBase = 300, kMissileMax = 318;
constexpr int kThingBase = 400, kThingMax = 433;
constexpr int kExplodeMax = 8;
constexpr int kVectorMax = 22;
constexpr int kDamageMax = 7;
constexpr int kSurfMax = 15;
constexpr int kDifficultyMax = 5;

// Damage types, in the order of the factor columns.
enum DamageType : int {
  kDamageFall = 0,
  kDamageBurn = 1,
  kDamageBullet = 2,
  kDamageExplode = 3,
  kDamageDrown = 4,
  kDamageSpirit = 5,
  kDamageTesla = 6,
};

// flags2 bits.
constexpr int16_t kPhysMove = 1;      // takes impulses
constexpr int16_t kPhysGravity = 2;
constexpr int16_t kPhysFalling = 4;   // needs physics this tick
constexpr int16_t kRespawnAttr = 0x10;
constexpr int16_t kStatusPending = 0x20;

// An owner code of a player's dude: this plus the player number.
constexpr int kOwnerPlayer = 0x1000;

// ---- Per-sprite motion -------------------------------------------------------

// A tick moves a sprite by v >> 12 horizontally and vz >> 8 vertically.
extern int32_t gVelocityX[kMaxSprites];
extern int32_t gVelocityY[kMaxSprites];
extern int32_t gVelocityZ[kMaxSprites];

// What a sprite touches, per extension record: 0 nothing, else a hit value
// (kHitSector/kHitWall/kHitSprite + index).
struct SpriteContact {
  int32_t moveHit;
  int32_t ceilingHit;
  int32_t floorHit;
};
extern SpriteContact gSpriteContact[kMaxXSprites];

// The "Unclipped movement." cheat: players move without collision.
extern uint8_t gUnclippedMovement;

// ---- Constant tables ----------------------------------------------------------

struct DudeInfo {
  int16_t seqStartID;     // death and AI sequences are offsets from it
  int16_t startHealth;    // whole points
  uint16_t mass;          // 65535: immovable
  int16_t reserved1;      // 1200 in every row
  int16_t reserved2;
  uint8_t clipDist;
  int32_t eyeHeight;      // per unit of vertical scale
  int32_t aimHeight;      // z offset = aimHeight x scaley x 4
  int32_t hearingRange;
  int32_t sightRange;
  int32_t fieldOfView;
  int32_t reserved3;
  int32_t burnThreshold;
  int32_t recoilThreshold;
  int32_t retargetChance;
  int32_t retargetKinChance;
  int32_t alertChance;
  uint8_t usesTriggers;   // triggers the walls, sectors and sprites it walks into
  int32_t forwardAccel;
  int32_t sidestepAccel;
  int32_t backAccel;
  int32_t turnRate;
  int32_t gibTypes[3];    // -1 none
  int32_t damageFactor[kDamageMax];        // 256 = 1.0
  int32_t scaledDamageFactor[kDamageMax];  // by difficulty, written at level start
  int32_t reserved4[2];
};
// Rows for types 200..253, then the templates the player module copies over
// the players' rows by life mode.
constexpr int kDudeTemplateHuman = kDudeMax - kDudeBase;
constexpr int kDudeTemplateBeast = kDudeTemplateHuman + 1;
constexpr int kDudeInfoRows = kDudeTemplateBeast + 1;
extern DudeInfo gDudeInfo[kDudeInfoRows];

struct ThingProps {
  int16_t startHealth;       // whole points; only the low 8 bits count
  int16_t mass;
  uint8_t clipDist;
  int16_t thingFlags;        // flags2: bit 0 movable, bit 1 gravity, bit 3 kept
  int32_t elasticity;        // 16.16 share of speed kept across a bounce
  int32_t landingTolerance;  // landing damage = (speed lost)^2 >> 30 less this
  uint16_t spriteFlags;      // OR'ed into flags at creation
  int16_t picture;           // -1: the thing's sequence supplies it
  int8_t shade;
  uint8_t palette;
  uint8_t scaleX;            // 0 keeps the sprite's
  uint8_t scaleY;
  int32_t damageFactor[kDamageMax];
};
extern const ThingProps gThingInfo[kThingMax - kThingBase];

struct MissileProps {
  int16_t picture;
  int32_t velocity;     // speed per tick at a full direction
  int16_t angleOffset;  // added to the launcher's angle
  int16_t reserved;
  uint8_t scaleX;
  uint8_t scaleY;
  int8_t shade;
  uint8_t clipDist;
};
extern const MissileProps gMissileInfo[kMissileMax - kMissileBase];

struct ExplosionProps {
  uint8_t size;                // both scales of the explosion sprite
  uint8_t directDamage;
  uint8_t directDamageRandom;
  int32_t radius;              // in 16 map units, SpriteNear's measure
  int32_t concussion;
  int32_t burnTime;            // four times this is added to burnTimer
  int32_t activeTime;          // param1
  int32_t shakeStrength;       // param2
  int32_t flash;               // param3
};
extern const ExplosionProps gExplodeInfo[kExplodeMax];

struct SurfaceImpact {
  int8_t wallEffect;  // laid flat on a struck wall, -1 none
  int8_t effect1;
  int8_t effect2;
  int32_t sound;      // -1 none
};
struct VectorProps {
  uint8_t damageType;  // 255: no damage
  int32_t damage;      // whole points
  int32_t impulse;
  int32_t range;       // 0 unlimited
  int32_t splatChance;
  int32_t burnTime;
  int32_t dropCount;
  int32_t dropChance;
  SurfaceImpact surface[kSurfMax];
};
// Not const: the flame trap rewrites the range of type 20 before each shot.
extern VectorProps gVectorInfo[kVectorMax];
constexpr int kVectorFlame = 20;

// Damage factors of the difficulties 0..4, in 256ths.
extern const int32_t gDifficultyFactor[kDifficultyMax];

// ---- Types, owners and level start ---------------------------------------------

bool actIsItem(int nSprite);
bool actIsWeaponItem(int nSprite);
bool actIsAmmoItem(int nSprite);
// The sector's extension record has its underwater flag; false without one.
bool actSectorSubmerged(int nSector);
bool actSpriteSubmerged(int nSprite);
bool actSectorHasType(int nSector, int type);

// -1 for -1; kOwnerPlayer + number for a player's dude; else the index.
int actOwnerCode(int nSprite);
// The sprite behind a sprite's owner code, or behind a bare code: -1 for
// none, a player's current dude for a player code.  Codes come from maps and
// saved games: a player not in the game or a code outside the sprite array
// gives -1.
int actOwnerSprite(int nSprite);
int actOwnerCodeSprite(int code);
void actPropagateOwner(int nTarget, int nSource);

// The actors' part of a level start: after the map is read, before the AI.
// Fatal for a thing without an extension record or of a type outside the
// thing range, and for a dude of another type on the dude list.
void actLevelSetup();
// scaledDamageFactor of the monster rows for the game's difficulty.
void actScaleDamageFactors(bool withPlayerRows);

// ---- Status-change queue (applied at the end of the tick) ---------------------

// Sprite and new list; kStatFree removes the sprite.
struct PostEntry {
  int16_t nSprite;
  int16_t nStatus;
};
extern int32_t gPostCount;
extern PostEntry gPost[kMaxSprites];
// Shared scratch of the blasts; kept in saved games.
extern int16_t gBlastSectors[kMaxSectors];
extern int16_t gBlastWalls[512];

// A second request for the same sprite replaces the first in its place.
void actQueueStatus(int nSprite, int nStatus);
// Carries out the queue in order and empties it.
void actFlushStatusQueue();

// The actors' saved-game block: contacts, blast lists, count, queue.
constexpr int32_t kActorBlockSize = kMaxXSprites * 12 + kMaxSectors * 2 + 512 * 2 + 4 + kMaxSprites * 4;
static_assert(kActorBlockSize == 44036);
void actSaveBlock(uint8_t out[kActorBlockSize]);
// False, after a fatal report and with an empty queue and no contacts, when
// the block names a count, sprite, list or contact out of range, a sprite
// twice or a pending sprite without its entry.  Restores the world as saved:
// nothing is healed or restarted; the difficulty's damage factors are
// computed again.
bool actLoadBlock(const uint8_t in[kActorBlockSize]);

// ---- Creating, launching, dropping, respawning ------------------------------------

// Never -1: with no free slot the first sprite of kStatRecycle is taken over
// (its events, sequence and record dropped), moved to the sector and queued
// for the list.
int actCreateSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, bool withXSprite);
// In the source's sector at its position, with its velocities and a record.
int actCreateSpriteAt(int nSource, int nStat);
// distance < 0: at the source; else that far ahead along its angle.
int actCreateDude(int nSource, int type, int distance, int zOffset);
int actCreateThing(int nSector, int32_t x, int32_t y, int32_t z, int thingType);
// slope in hit-scan units (16384 per unit of horizontal direction).
int actThrowThing(int nThrower, int sideOffset, int heightOffset, int slope, int thingType, int speed);
// The missile, or -1 when the launch already struck a wall or sprite.
int actLaunchMissile(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                     int missileType);
// -1 for a missing source or a type outside the pick-up ranges.
int actDropItem(int nSource, int type);
// Clock units before the sprite comes back; 0 stays in place, -1 never.
int actRespawnDelay(int nSprite);
bool actArrangeRespawn(int nSprite);

// ---- The tick ----------------------------------------------------------------------

void actUpdateAllSprites();
// 0, a horizontal hit, or kHitSector + sector after a floor contact.
int actMoveThing(int nSprite);
// -1 no hit, else the trace kind (kTraceWall ... kTraceMasked).
int actMoveMissile(int nSprite);
void actMoveDude(int nSprite);
void actDudeTouch(int nSprite, int nXSprite);

// Each returns the normal speed lost.
int32_t actBounceOffWall(int32_t* vx, int32_t* vy, int nWall, int32_t elasticity);
int32_t actBounceOffFloor(int32_t* vx, int32_t* vy, int32_t* vz, int nSector, int32_t elasticity);
// Pulls the velocity toward the sector's current by factor (16.16) and damps
// vz by it; the change of vz.
int32_t actApplySectorCurrent(int nSprite, int32_t factor);
void actSectorHazard(int nSprite, int nSector);
void actKick(int nKicker, int nKicked);
// Deep water, or a link to water below or above: bodies there float.
bool actSectorWaterLinked(int nSector);
// The fall of a body spanning top..bottom at (x, y) of the sector this tick:
// gravity, lessened by how deep it sits in linked water.  The player's view
// prediction falls by the same rule.
int32_t actGravityAt(int nSector, int32_t x, int32_t y, bool underwater, bool linked, int32_t top, int32_t bottom,
                     int32_t floorz);

// ---- Damage, hit-scans and impacts -------------------------------------------------
// Every hurt enters through actApplyDamage: things by their ThingProps
// factors (breaking at 0), players through playerDamage, monsters through
// aiDudeHurt and, at 0, actKillDude.  A damage type outside 0..6 (the
// damage-factor columns) deals nothing.  Sprites without a record, locked or
// queued for a status change take nothing.

// Damage in sixteenths; the damage dealt / 16.  nSource -1 is the target.
int actApplyDamage(int nSource, int nTarget, int damageType, int amount);
// Push and explosion damage (type 3) from a point, by the inverse square of
// the distance; fatal for a movable sprite that is neither dude nor thing.
void ConcussSprite(int nSource, int nTarget, int32_t x, int32_t y, int32_t z, int32_t damage);
// flags: bit 0 the source too, bit 1 dudes, bit 2 things.  radius in 16 map
// units; the damage falls from base + distance at the point to base at the
// edge, only where a sector of the blast reaches and a line of sight joins.
void actRadiusDamage(int nSource, int32_t x, int32_t y, int32_t z, int nSector, int32_t radius, int32_t base,
                     int32_t distance, int damageType, int flags, int32_t burn);
// amount and cap in whole points; false when health was already at the cap.
bool actRestoreHealth(XSprite* pXDude, int amount, int cap);
// A monster's death: its burning form, drops, death sound and sequence,
// gibs, the kill tally, its respawn; it becomes corpse thing 426.  A missing
// death sequence removes it instead.
void actKillDude(int nSource, int nSprite, int damageType, int amount);
// A missile or thing becomes an explosion (thing 400 through a new sprite).
// A sprite already exploding or queued to explode or go is left alone.
void actDetonate(int nSprite);
// A pod (thing 428) bursts and, with param4 >= 2, splits in two.
void actPodBurst(int nSprite, int nXSprite);
void actBreakObject(int nSprite, int nXSprite);
// What a missile's strike does, by its type; hitKind is a trace kind with
// the struck object in gTraceHit.
void actImpactMissile(int nSprite, int hitKind);
// A hit-scan of the vector type from the shooter, offset sideways and in
// height; direction with 16384 to a horizontal unit.
void actTraceVector(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                    int vectorType);

// The object a hit strikes: kinds 0 and 4 a wall, 3 and 5 a sprite, 1, 2 and
// 6 a sector; -1 and null where nothing is struck or no record exists.
struct ResolvedHit {
  int nSprite = -1;
  SpriteRec* pSprite = nullptr;
  XSprite* pXSprite = nullptr;
  int nWall = -1;
  WallRec* pWall = nullptr;
  XWall* pXWall = nullptr;
  int nSector = -1;
  SectorRec* pSector = nullptr;
  XSector* pXSector = nullptr;
};
ResolvedHit actResolveHit(int hitKind, const TraceHit* pHitInfo);
// Whether an effect may be laid flat on the wall.
bool actWallAcceptsDecal(int nWall);

// ---- Sequence clients --------------------------------------------------------------

// Effects 11, 33, 12 and 32 at the sprite, a sprite becoming thing 417, and
// the two corpse clients; registered in this order by actRegisterClients,
// from worldRegisterClients.
void actFxClient11(int nType, int nXIndex);
void actFxClient33(int nType, int nXIndex);
void actFxClient12(int nType, int nXIndex);
void actFxClient32(int nType, int nXIndex);
void actThingBecomes417(int nType, int nXIndex);
void actCorpseClient(int nType, int nXIndex);
void actGibCorpseClient(int nType, int nXIndex);
void actRegisterClients();
extern int gFxClient11;
extern int gFxClient33;
extern int gFxClient12;
extern int gFxClient32;
extern int gThingBecomes417Client;
extern int gCorpseClient;
extern int gGibCorpseClient;

// ---- Helpers shared by the actor files ----------------------------------------------

// The record of a sprite, or null when it has none.
XSprite* actXSprite(int nSprite);
// The sector's extension record, or null for none or a sector out of range.
XSector* actXSector(int nSector);
inline bool actIsDudeType(int type) { return type >= kDudeBase && type < kDudeMax; }
inline bool actIsPlayerType(int type) { return type >= kDudePlayer1 && type <= kDudePlayer8; }
// health x 16 clamped to the 12-bit field.
int32_t actHealthField(int32_t sixteenths);
// flags2 := value, keeping the pending bit of a queued sprite.
void actSetFlags2(int nSprite, int value);
