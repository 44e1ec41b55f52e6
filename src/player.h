// The players: one record per player number, its preparation for a level
// and its spawn, the per-tick update from the merged input, items, power-ups
// and pick-ups, damage, death and frags.
//
// Contract:
// - Everything that changes a record or the world runs inside the game tick
//   (or at level start) on the main thread, with integer arithmetic and the
//   one random generator, so demos and lock-step games replay it exactly.
// - The record's stored image is 899 bytes, little-endian, written field by
//   field (PlayerRecordWrite).  spriteIndex is the one link to the body: the
//   sprite, its extension record and its DudeInfo row are looked up through
//   it (playerSprite ...), and the image's three reference words hold the
//   sprite, extension record and row numbers.
// - Player numbers are 0..7; a player's dude type is kDudePlayer1 + number.
//   Routines that take a player number (the world's and actors' entry points)
//   ignore a number outside 0..7.
// - Health and damage are in sixteenths of a point (the 12-bit field).
// - Numbers read from saved games and peers (counts, sprite indices, table
//   indices) are checked before they index anything; a bad block is refused
//   with a message and leaves the records as they were.
#pragma once

#include <cstdint>

#include "src/actor.h"
#include "src/controls.h"

constexpr int kMaxPlayers = 8;
constexpr int kMaxAmmoTypes = 12;
constexpr int kMaxWeapons = 14;
constexpr int kMaxPackItems = 5;
constexpr int kMaxPowerUps = 49;
constexpr int kMaxLifeModes = 2;
constexpr int kMaxStances = 3;

constexpr int32_t kPlayerRecordSize = 899;
constexpr int32_t kPlayerProfileSize = 17;

enum LifeMode : int32_t { kModeHuman = 0, kModeBeast = 1 };
enum Stance : int32_t { kStanceStand = 0, kStanceSwim = 1, kStanceCrouch = 2 };

// Pack items and the power-ups behind them.
enum PackItemId : int32_t {
  kPackDoctorsBag = 0,
  kPackDivingSuit = 1,
  kPackCrystalBall = 2,
  kPackBeastVision = 3,
  kPackJumpBoots = 4,
};

// Power-ups (item type - 100) the code names.
enum PowerUpId : int32_t {
  kPowerUpFeatherFall = 12,
  kPowerUpInvisibility = 13,
  kPowerUpInvulnerability = 14,
  kPowerUpJumpBoots = 15,
  kPowerUpAkimbo = 17,
  kPowerUpDivingSuit = 18,
  kPowerUpGasMask = 19,
  kPowerUpCrystalBall = 21,
  kPowerUpReflectShots = 24,
  kPowerUpBeastVision = 25,
  kPowerUpDelirium = 28,
  kPowerUpAsbestosArmour = 39,
};

// Sequences of a player's dude, added to its row's seqStartID.
enum PlayerSeq : int32_t {
  kPlayerSeqStand = 0,
  kPlayerSeqDeath = 1,
  kPlayerSeqDeathExplode = 2,
  kPlayerSeqDeathBurn = 3,
  kPlayerSeqRun = 8,
  kPlayerSeqSwim = 9,
  kPlayerSeqCrouch = 10,
  kPlayerSeqRise = 14,
  kPlayerSeqCorpse = 15,
  kPlayerSeqSoul = 16,
  kPlayerSeqSoulDeath = 17,
  kPlayerSeqSoulSpirit = 18,
};

struct PackItem {
  uint8_t on = 0;
  int32_t percent = 0;  // 0..100
};

struct PlayerRecord {
  PlayerInput input;           // this tick's input, merged in by the game tick
  int32_t unused34 = 0;
  int32_t qavId = -1;          // weapon animation playing, -1 none
  int32_t qavClient = -1;      // its trigger client, -1 none
  uint8_t running = 0;
  int32_t stance = kStanceStand;
  int32_t unused51 = 0;
  int32_t bobAmplitude = 0;    // 0..60
  int32_t bobPhase = 0;        // 0..2047
  int32_t bobHeight = 0;
  int32_t bobWidth = 0;
  int32_t swayAmplitude = 0;   // read by the view only
  int32_t swayPhase = 0;
  int32_t swayHeight = 0;
  int32_t swayWidth = 0;
  int32_t playerNumber = 0;
  int32_t spriteIndex = -1;    // the dude sprite, -1 before the first spawn
  int32_t lifeMode = kModeHuman;
  int32_t unused99 = 0;
  int32_t eyeZ = 0;
  int32_t eyeZVel = 0;         // 8 fraction bits
  int32_t weaponZ = 0;         // origin of shots
  int32_t weaponZVel = 0;
  int32_t look = 0;            // -60..60
  int32_t horizon = 0;         // view pitch in screen rows
  int32_t tilt = 0;            // slope tilt of the view
  int32_t aimSlope = 0;        // horizon x -128
  uint8_t headUnderwater = 0;
  uint8_t keys[8] = {};        // key k (1..7) held when nonzero
  uint8_t flagsCarried = 0;    // bit 0 blue, bit 1 red
  int16_t flagSource[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t immunity[kDamageMax] = {};
  uint8_t weapon = 0;          // 0 none, 1..13
  uint8_t nextWeapon = 0;
  int32_t weaponTimer = 0;     // clock units left in the weapon's animation
  int32_t weaponState = 0;
  int32_t weaponAmmoType = -1;
  uint8_t hasWeapon[kMaxWeapons] = {};
  int32_t weaponMode[kMaxWeapons] = {};
  int32_t weaponOrder[kMaxWeapons] = {};
  int32_t weaponOrder2[kMaxWeapons] = {};
  int32_t ammo[kMaxAmmoTypes] = {};
  uint8_t qavLoop = 0;
  int32_t fuseStart = 0;
  int32_t throwStart = 0;
  int32_t throwPower = 0;      // 16.16
  int32_t aim[3] = {};
  int32_t relAim[3] = {};
  int32_t aimTarget = -1;
  int32_t aimTargetCount = 0;
  int16_t aimTargets[16] = {};
  int32_t deathTime = 0;       // clock units since death
  int32_t powerupTime[kMaxPowerUps] = {};
  int32_t fragCount = 0;
  int32_t frags[kMaxPlayers] = {};
  int32_t team = 0;
  int32_t killer = -1;         // sprite that dealt the fatal damage
  int32_t airTime = 0;         // 1200 while breathing
  int32_t unused758 = 0;
  int32_t unused762 = 0;
  int32_t unused766 = 0;
  int32_t landingTime = 0;     // the smoke of a plunge: puffs x 64, counted down
  int32_t unused774 = 0;
  int32_t idleTime = 0;        // clock units without movement input
  int32_t surfaceGateTime = 0;
  int32_t tauntTime = 0;
  int32_t quickTurn = 0;       // -1024..0
  uint8_t invulnerable = 0;    // god mode, kept across spawns
  uint8_t fallScreamed = 0;
  uint8_t jumpHeld = 0;
  int32_t packDisplayTime = 0;
  int32_t packCurrent = -1;
  PackItem pack[kMaxPackItems];
  int32_t armour[3] = {};      // each capped at 1600 or 3200 by the pick-ups
  int32_t voodooTarget = -1;
  int32_t unused846 = 0;
  int32_t unused850 = 0;
  int32_t unused854 = 0;
  int32_t shake = 0;
  int32_t tiltEffect = 0;
  int32_t visibility = 0;
  int32_t painEffect = 0;      // capped at 600
  int32_t blindEffect = 0;     // capped at 128
  int32_t drownEffect = 0;
  int32_t chokeTime = 0;
  uint8_t chokeHand = 0;       // a hand is choking the player
  int32_t pickupEffect = 0;
  int32_t flashEffect = 0;
  int32_t quakeEffect = 0;
};

struct PlayerProfile {
  uint8_t autoAim = 1;
  int32_t skill = 2;    // 0..4
  char name[12] = {};   // always terminated
};

// ---- Module data --------------------------------------------------------------

extern PlayerRecord gPlayerTable[kMaxPlayers];
// Number of this machine's player.
extern int32_t gLocalPlayer;
// Number of the player whose view is shown.
extern int32_t gViewedPlayer;
extern PlayerProfile gPlayerProfile[kMaxPlayers];
extern int32_t gTeamScore[kMaxPlayers];
// Time left of each team's score highlight (the status display counts it down).
extern int32_t gTeamScoreFlash[kMaxPlayers];
extern const int32_t gPlayerSkillFactor[5];
extern int32_t gPlayerRiseClient;
extern int32_t gPlayerSoulClient;

// Movement, bob and view heights per life mode and stance (13 words:
// accelerations forward, sideways, back; bob steps walking, running; bob
// height, width; sway height, width; eye and weapon height above z; muzzle
// flash height and distance).
extern const int32_t gStanceProps[kMaxLifeModes][kMaxStances][13];

// Per damage type: the armour that absorbs it (-1 none), three pain sounds
// and three death sounds (only the first is played).
struct PlayerDamageProps {
  int32_t armour;
  int32_t painSound[3];
  int32_t deathSound[3];
};
extern const PlayerDamageProps gPlayerDamageInfo[kDamageMax];

// Frag messages: 0..24 kills (killer's name, victim's name), 25..29 the
// suicide sounds.
struct FragText {
  const char* text;
  int32_t sound;
};
extern const FragText gFragText[30];

// ---- Stored forms --------------------------------------------------------------

void PlayerRecordWrite(const PlayerRecord& player, uint8_t out[kPlayerRecordSize]);
// The reference words are not read: the links follow spriteIndex.
void PlayerRecordRead(PlayerRecord* player, const uint8_t in[kPlayerRecordSize]);
void PlayerProfileWrite(const PlayerProfile& profile, uint8_t out[kPlayerProfileSize]);
// The skill is clamped to 0..4 and the name terminated: profiles come from peers.
void PlayerProfileRead(PlayerProfile* profile, const uint8_t in[kPlayerProfileSize]);

// The player block of saved games: team scores, the number of players,
// the profiles and the eight records.
constexpr int32_t kPlayerBlockSize = 4 * kMaxPlayers + 4 + kMaxPlayers * kPlayerProfileSize +
                                     kMaxPlayers * kPlayerRecordSize;
static_assert(kPlayerBlockSize == 7364);
void playerSaveBlock(uint8_t out[kPlayerBlockSize]);
// False, after a message and with nothing changed, for a count outside 1..8,
// a record whose sprite is not a living body of its type with an extension
// record, or an index field outside its table.  Otherwise restores the
// records, the links and the players' dude rows (life mode and skill).
bool playerLoadBlock(const uint8_t in[kPlayerBlockSize]);

// ---- Record, spawn and reset ------------------------------------------------

// Registers the rise and soul sequence clients (once; worldRegisterClients
// calls it in the saved-game block order).
void playerModuleStart();
// Start-up of the program; nothing to do.
void playerModuleInit();
// keep bit 0: the record is kept (players carried over to the next level).
void playerClearForLevel(int32_t nPlayer, int32_t keep);
void playerResetInventory(PlayerRecord* pPlayer);
// Puts the player's body into the level at its start.
void playerSpawnAtStart(int nPlayer);
void playerSetLifeMode(PlayerRecord* pPlayer, int nLifeMode);
// Eye and weapon heights from the stance; stores the previous view state.
void playerUpdateEyeHeights(int nPlayer);
// True while the player's sprite plays sequence seqStartID + n of its row.
bool playerInSeq(int nPlayer, int n);
// The body behind spriteIndex: null when it names no sprite in use, no
// extension record, or (for the row) no dude type.
SpriteRec* playerSprite(const PlayerRecord* pPlayer);
XSprite* playerXSprite(const PlayerRecord* pPlayer);
DudeInfo* playerDudeInfo(const PlayerRecord* pPlayer);
// The sequence clients (object type, extension record).
void playerRiseCallback(int nType, int nXIndex);
void playerSoulCallback(int nType, int nXIndex);

// ---- The tick ------------------------------------------------------------------

void playerUpdate(PlayerRecord* pPlayer);
// The sound of the surface the player's body lands on.
void playerSurfaceSound(PlayerRecord* pPlayer);

// ---- Items, power-ups and pick-ups ---------------------------------------------

// Remaining time of power-up n; 0 for a pack item's power-up while the item
// is off, and for a player or power-up number outside the tables.
int playerPowerupTime(int nPlayer, int n);
bool playerPowerupOn(PlayerRecord* pPlayer, int n);
void playerPowerupOff(PlayerRecord* pPlayer, int n);
void playerPowerupSet(PlayerRecord* pPlayer, int n, bool on);
void playerClearPowerups(PlayerRecord* pPlayer);
void playerPowerupCountdown(PlayerRecord* pPlayer);
void playerSetInvulnerable(PlayerRecord* pPlayer, bool on);
// Fatal "Unhandled pack item %d" outside 0..4.
int packToPowerup(int k);
// -1 for a power-up that is no pack item.
int powerupToPack(int n);
bool playerGivePackItem(PlayerRecord* pPlayer, int k);
bool playerPackIsOn(PlayerRecord* pPlayer, int k);
int playerPackPercent(PlayerRecord* pPlayer, int k);
// Switches pack item k on or off (k 0 uses the doctor's bag).
void playerUsePackItem(PlayerRecord* pPlayer, int k);
void playerPrevPackItem(PlayerRecord* pPlayer);
void playerNextPackItem(PlayerRecord* pPlayer);
// Each returns whether the pick-up was taken.
bool playerPickupItem(PlayerRecord* pPlayer, SpriteRec* pItem);
bool playerPickupAmmo(PlayerRecord* pPlayer, SpriteRec* pItem);
bool playerPickupWeapon(PlayerRecord* pPlayer, SpriteRec* pItem);
// The name a pick-up type is picked up as ("Picked up %s"); null outside
// the pick-up ranges.
const char* playerPickupName(int type);
// A life leech (thing 431) other than pIgnore belongs to the player.
bool playerOwnsLeech(PlayerRecord* pPlayer, SpriteRec* pIgnore);
// type 147 or 148: the carried flag falls at the player.
void playerDropFlag(PlayerRecord* pPlayer, int type);

// ---- Damage, death and frags ---------------------------------------------------

// What the armour of the damage type lets through; the armour wears down.
int playerArmourAbsorb(PlayerRecord* pPlayer, int type, int damage);
// The actors' damage entry hands a player's scaled damage here; returns the
// damage taken (sixteenths).
int playerDamage(int nSource, PlayerRecord* pPlayer, int type, int damage);
void playerFrag(PlayerRecord* pKiller, PlayerRecord* pVictim);
void playerKillCredit(PlayerRecord* pVictim, int nSource);
