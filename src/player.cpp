// The player records: the stored image, the saved-game block, level
// preparation, the inventory reset, the spawn, life modes, eye heights and
// the two sequence clients.
#include "src/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "src/actor.h"
#include "src/automap.h"
#include "src/eventq.h"
#include "src/items.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/record.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/qav.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/view.h"
#include "src/warp.h"
#include "src/weapon.h"

static constexpr char kSourceName[] = "src\\player";

PlayerRecord gPlayerTable[kMaxPlayers];
int32_t gLocalPlayer = 0;
int32_t gViewedPlayer = 0;
PlayerProfile gPlayerProfile[kMaxPlayers];
int32_t gTeamScore[kMaxPlayers];
// Indexed by team like gTeamScore, but not part of the saved block.
int32_t gTeamScoreFlash[kMaxPlayers];
// Factors in 1/256 steps, indexed by skill 0 to 4. Skill 2 holds 256 and leaves damage as it is;
// skill 0 takes 144/256, about 0.56 of it, and skill 4 takes 368/256, about 1.44.
const int32_t gPlayerSkillFactor[5] = {144, 208, 256, 304, 368};
// -1 means not registered yet; playerModuleStart tests this one value to decide whether both
// clients still need adding.
int32_t gPlayerRiseClient = -1;
int32_t gPlayerSoulClient = -1;

namespace {

constexpr int32_t kSoundRise = 3009;

// ---- The stored record --------------------------------------------------------

template <class Rec, class Field>
void PlayerRecordFields(Rec& p, Field f) {
  // Visits an array element by element, packed with no gaps: relAim at 458 has 4-byte elements, so
  // relAim[2] lands at 466 and the next field starts at 470.
  auto list = [&f](int at, auto& a) {
    for (size_t i = 0; i < std::size(a); i++) f(at + int(sizeof a[0] * i), a[i]);
  };
  // One list serves both directions: the writer passes a const record and the reader a mutable
  // one, so an offset changed here changes saving and loading together. It starts at 34 because
  // the reference words fill bytes 0 to 11 and the input follows at 12; both are handled by the
  // callers. The offsets are those of the stored image, which has no alignment padding, so they
  // need not match the struct in memory.
  f(34, p.unused34);
  f(38, p.qavId);
  f(42, p.qavClient);
  f(46, p.running);
  f(47, p.stance);
  f(51, p.unused51);
  f(55, p.bobAmplitude);
  f(59, p.bobPhase);
  f(63, p.bobHeight);
  f(67, p.bobWidth);
  f(71, p.swayAmplitude);
  f(75, p.swayPhase);
  f(79, p.swayHeight);
  f(83, p.swayWidth);
  f(87, p.playerNumber);
  f(91, p.spriteIndex);
  f(95, p.lifeMode);
  f(99, p.unused99);
  f(103, p.eyeZ);
  f(107, p.eyeZVel);
  f(111, p.weaponZ);
  f(115, p.weaponZVel);
  f(119, p.look);
  f(123, p.horizon);
  f(127, p.tilt);
  f(131, p.aimSlope);
  f(135, p.headUnderwater);
  list(136, p.keys);
  f(144, p.flagsCarried);
  list(145, p.flagSource);
  list(161, p.immunity);
  f(189, p.weapon);
  f(190, p.nextWeapon);
  f(191, p.weaponTimer);
  f(195, p.weaponState);
  f(199, p.weaponAmmoType);
  list(203, p.hasWeapon);
  list(217, p.weaponMode);
  list(273, p.weaponOrder);
  list(329, p.weaponOrder2);
  list(385, p.ammo);
  f(433, p.qavLoop);
  f(434, p.fuseStart);
  f(438, p.throwStart);
  f(442, p.throwPower);
  list(446, p.aim);
  list(458, p.relAim);
  f(470, p.aimTarget);
  f(474, p.aimTargetCount);
  list(478, p.aimTargets);
  f(510, p.deathTime);
  list(514, p.powerupTime);
  f(710, p.fragCount);
  list(714, p.frags);
  f(746, p.team);
  f(750, p.killer);
  f(754, p.airTime);
  f(758, p.unused758);
  f(762, p.unused762);
  f(766, p.unused766);
  f(770, p.landingTime);
  f(774, p.unused774);
  f(778, p.idleTime);
  f(782, p.surfaceGateTime);
  f(786, p.tauntTime);
  f(790, p.quickTurn);
  f(794, p.invulnerable);
  f(795, p.fallScreamed);
  f(796, p.jumpHeld);
  f(797, p.packDisplayTime);
  f(801, p.packCurrent);
  for (int k = 0; k < kMaxPackItems; k++) {
    // Pack items are stored five bytes apart, a one-byte switch and then the percentage: item 2
    // has them at 815 and 816.
    f(805 + 5 * k, p.pack[k].on);
    f(806 + 5 * k, p.pack[k].percent);
  }
  list(830, p.armour);
  f(842, p.voodooTarget);
  f(846, p.unused846);
  f(850, p.unused850);
  f(854, p.unused854);
  f(858, p.shake);
  f(862, p.tiltEffect);
  f(866, p.visibility);
  f(870, p.painEffect);
  f(874, p.blindEffect);
  f(878, p.drownEffect);
  f(882, p.chokeTime);
  f(886, p.chokeHand);
  f(887, p.pickupEffect);
  f(891, p.flashEffect);
  f(895, p.quakeEffect);
}
// This checks only that the last field ends at the record size. An offset changed in the middle of
// the list still compiles, so compare it with its neighbours by hand.
static_assert(895 + 4 == kPlayerRecordSize);

template <class Rec, class Field>
void PlayerProfileFields(Rec& p, Field f) {
  f(0, p.autoAim);
  f(1, p.skill);
  f.Text(5, p.name);
}
static_assert(5 + 12 == kPlayerProfileSize);

// ---- The saved-game block ---------------------------------------------------

constexpr int kBlockProfiles = 4 * kMaxPlayers + 4;
// The block holds the team scores, the player count, the profiles and then the records. Profiles
// and records have a slot for each of kMaxPlayers, whatever the count, so these offsets are
// constants.
constexpr int kBlockRecords = kBlockProfiles + kMaxPlayers * kPlayerProfileSize;

// Why a loaded record cannot be used, or null.
const char* RecordFault(const PlayerRecord& p, int n) {
  // The checks run in order, and the later sprite tests rely on the first having bounded the
  // index. They look at the live sprite array, so the sprites of the saved game must be in place
  // before the player block is loaded.
  int s = p.spriteIndex;
  if (s < 0 || s >= kMaxSprites || sprite[s].statnum >= kMaxStatus) return "names no sprite";
  // Player n owns exactly one dude type, kDudePlayer1 + n. The sequence callbacks and
  // playerSetLifeMode find the player or the table row from that relation, so a mismatch would
  // touch somebody else's data.
  if (sprite[s].type != kDudePlayer1 + n) return "names a sprite of another type";
  if (sprite[s].extra <= 0 || sprite[s].extra >= kMaxXSprites) return "names a sprite without a record";
  if (p.playerNumber != n) return "has another player's number";
  if (p.weapon >= kMaxWeapons || p.nextWeapon >= kMaxWeapons) return "has a weapon out of range";
  // -1 is accepted here and in the client, ammunition and pack tests below, since it stands for
  // "none"; playerResetInventory itself stores it in qavId, qavClient and packCurrent.
  if (p.qavId < -1 || p.qavId >= 125) return "has an animation out of range";
  if (p.qavClient < -1 || p.qavClient >= kMaxQavClients) return "has an animation client out of range";
  if (p.stance < 0 || p.stance >= kMaxStances) return "has a stance out of range";
  if (p.lifeMode < kModeHuman || p.lifeMode > kModeBeast) return "has a life mode out of range";
  if (p.weaponAmmoType < -1 || p.weaponAmmoType >= kMaxAmmoTypes) return "has an ammunition type out of range";
  if (p.packCurrent < -1 || p.packCurrent >= kMaxPackItems) return "has a pack item out of range";
  if (p.team < 0 || p.team >= kMaxPlayers) return "has a team out of range";
  if (p.aimTargetCount < 0 || p.aimTargetCount > 16) return "has too many aim targets";
  return nullptr;
}

class PlayerSave : public SaveHandler {
 public:
  PlayerSave() : SaveHandler(SaveBlock::Players) {}
  void Load() override {
    // Static, so the whole block does not sit on the stack; Save keeps a buffer of its own in the
    // same way.
    static uint8_t block[kPlayerBlockSize];
    ReadBytes(block, kPlayerBlockSize);
    playerLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kPlayerBlockSize];
    playerSaveBlock(block);
    WriteBytes(block, kPlayerBlockSize);
  }
};
PlayerSave gPlayerSave;

}  // namespace

// ---- Stored forms ---------------------------------------------------------------

void PlayerRecordWrite(const PlayerRecord& player, uint8_t out[kPlayerRecordSize]) {
  // Clearing first makes any byte that no field covers come out as zero, so equal records give
  // equal images.
  std::memset(out, 0, kPlayerRecordSize);
  FieldWriter f{out};
  // The reference words hold what they refer to by number.
  int s = player.spriteIndex;
  // Without a valid sprite index the other two reference words become -1 and the sprite array is
  // not read. The third word is a row of gDudeInfo, also -1 when the sprite is not a dude.
  bool body = s >= 0 && s < kMaxSprites;
  f(0, uint32_t(s));
  f(4, uint32_t(body ? sprite[s].extra : -1));
  f(8, uint32_t(body && actIsDudeType(sprite[s].type) ? sprite[s].type - kDudeBase : -1));
  PlayerInputWrite(player.input, out + 12);
  PlayerRecordFields(player, f);
}

void PlayerRecordRead(PlayerRecord* player, const uint8_t in[kPlayerRecordSize]) {
  // The three reference words at 0 to 11 are not read back. The link to the sprite comes from
  // spriteIndex at 91, and the other two can be worked out from that sprite.
  PlayerInputRead(&player->input, in + 12);
  PlayerRecordFields(*player, FieldReader{in});
}

void PlayerProfileWrite(const PlayerProfile& profile, uint8_t out[kPlayerProfileSize]) {
  PlayerProfileFields(profile, FieldWriter{out});
}

void PlayerProfileRead(PlayerProfile* profile, const uint8_t in[kPlayerProfileSize]) {
  PlayerProfileFields(*profile, FieldReader{in});
  // The skill indexes the five entries of gPlayerSkillFactor, so a stored 9 becomes 4 and a
  // negative one 0.
  profile->skill = std::clamp<int32_t>(profile->skill, 0, 4);
}

void playerSaveBlock(uint8_t out[kPlayerBlockSize]) {
  FieldWriter f{out};
  for (int i = 0; i < kMaxPlayers; i++) f(4 * i, gTeamScore[i]);
  // Widened to 32 bits whatever the type of gNetPlayers, to match the int32_t that playerLoadBlock
  // reads from the same offset.
  f(4 * kMaxPlayers, int32_t(gNetPlayers));
  for (int i = 0; i < kMaxPlayers; i++) {
    PlayerProfileWrite(gPlayerProfile[i], out + kBlockProfiles + i * kPlayerProfileSize);
    PlayerRecordWrite(gPlayerTable[i], out + kBlockRecords + i * kPlayerRecordSize);
  }
}

bool playerLoadBlock(const uint8_t in[kPlayerBlockSize]) {
  // Loading works in two stages: everything is decoded into local copies and checked, and only
  // then are the globals written. A false return therefore leaves the scores, the player count,
  // the profiles and the records as they were.
  FieldReader f{in};
  int32_t count = 0;
  f(4 * kMaxPlayers, count);
  if (count < 1 || count > kMaxPlayers) {
    ThrowError("Saved game has a damaged player count (%d)", int(count));
    return false;
  }
  static PlayerRecord records[kMaxPlayers];
  PlayerProfile profiles[kMaxPlayers];
  for (int i = 0; i < kMaxPlayers; i++) {
    // Starting from the current record keeps the value of any member that the stored image does
    // not carry.
    records[i] = gPlayerTable[i];
    PlayerProfileRead(&profiles[i], in + kBlockProfiles + i * kPlayerProfileSize);
    PlayerRecordRead(&records[i], in + kBlockRecords + i * kPlayerRecordSize);
  }
  // Only the first count records belong to players in the game. The remaining slots are copied
  // below without a check, as they may name no sprite at all.
  for (int i = 0; i < count; i++) {
    if (const char* fault = RecordFault(records[i], i)) {
      ThrowError("Saved game's player %d %s", i + 1, fault);
      return false;
    }
  }
  for (int i = 0; i < kMaxPlayers; i++) f(4 * i, gTeamScore[i]);
  gNetPlayers = count;
  for (int i = 0; i < kMaxPlayers; i++) {
    gPlayerProfile[i] = profiles[i];
    gPlayerTable[i] = records[i];
  }
  // The players' rows of gDudeInfo are not in the block, so they are rebuilt here. This must
  // follow the copying, because playerSetLifeMode reads the skill from gPlayerProfile; RecordFault
  // has already bounded the life mode it asserts on.
  for (int i = 0; i < count; i++) playerSetLifeMode(&gPlayerTable[i], gPlayerTable[i].lifeMode);
  return true;
}

// ---- Links ------------------------------------------------------------------------

SpriteRec* playerSprite(const PlayerRecord* pPlayer) {
  // Null covers both an index out of range and a sprite slot whose status is not a live one. The
  // two helpers below build on this, so their callers need just one null test.
  int s = pPlayer->spriteIndex;
  return s >= 0 && s < kMaxSprites && sprite[s].statnum < kMaxStatus ? &sprite[s] : nullptr;
}

XSprite* playerXSprite(const PlayerRecord* pPlayer) {
  SpriteRec* s = playerSprite(pPlayer);
  // An extra of 0 or less means that the sprite has no XSprite, so index 0 is refused too.
  return s && s->extra > 0 && s->extra < kMaxXSprites ? &xsprite[s->extra] : nullptr;
}

DudeInfo* playerDudeInfo(const PlayerRecord* pPlayer) {
  SpriteRec* s = playerSprite(pPlayer);
  return s && actIsDudeType(s->type) ? &gDudeInfo[s->type - kDudeBase] : nullptr;
}

// ---- Module start, levels, spawn --------------------------------------------------

void playerModuleStart() {
  // A second call returns here, so the callbacks are not registered twice and the client numbers
  // stay valid.
  if (gPlayerRiseClient >= 0) return;
  gPlayerRiseClient = seqAddClient(playerRiseCallback);
  gPlayerSoulClient = seqAddClient(playerSoulCallback);
}

void playerModuleInit() {}

void playerClearForLevel(int32_t nPlayer, int32_t keep) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return;
  PlayerRecord* p = &gPlayerTable[nPlayer];
  // Bit 0 of keep carries the record over from the level before. Without it the record is replaced
  // whole, which is why the number and team are set afterwards and the inventory is reset at the
  // end.
  if (!(keep & 1)) *p = PlayerRecord();
  p->playerNumber = nPlayer;
  // Game type 3 splits the players by parity: 0, 2 and 4 form team 0, and 1, 3 and 5 form team 1.
  // Otherwise each player is a team of one.
  p->team = gGameSettings.gameType == 3 ? (nPlayer & 1) : nPlayer;
  p->fragCount = 0;
  // The scores of all teams go, not just this player's, so calling this for a single player in
  // mid-game would wipe everybody's.
  std::memset(gTeamScore, 0, sizeof gTeamScore);
  std::memset(gTeamScoreFlash, 0, sizeof gTeamScoreFlash);
  std::memset(p->frags, 0, sizeof p->frags);
  if (!(keep & 1)) playerResetInventory(p);
}

void playerResetInventory(PlayerRecord* pPlayer) {
  dassert(pPlayer != NULL);
  // gInfiniteAmmo doubles as the value stored: when it is set, all weapons are owned and the
  // ammunition below is filled to its maximum. When it is 0, only weapon 1, granted two lines
  // down, remains.
  for (int i = 0; i < kMaxWeapons; i++) pPlayer->hasWeapon[i] = gInfiniteAmmo;
  std::memset(pPlayer->weaponMode, 0, sizeof pPlayer->weaponMode);
  pPlayer->hasWeapon[1] = 1;
  pPlayer->weapon = 0;
  pPlayer->qavClient = -1;
  pPlayer->input.weapon = 1;
  std::copy(std::begin(gWeaponBestOrder), std::end(gWeaponBestOrder), pPlayer->weaponOrder);
  std::copy(std::begin(gWeaponBestOrder), std::end(gWeaponBestOrder), pPlayer->weaponOrder2);
  for (int i = 0; i < kMaxAmmoTypes; i++) pPlayer->ammo[i] = gInfiniteAmmo ? gAmmoInfo[i].max : 0;
  std::memset(pPlayer->armour, 0, sizeof pPlayer->armour);
  pPlayer->weaponTimer = 0;
  pPlayer->weaponState = 0;
  pPlayer->qavId = -1;
  pPlayer->qavLoop = 0;
  pPlayer->packCurrent = -1;
  for (PackItem& item : pPlayer->pack) item = PackItem();
}

void playerSetLifeMode(PlayerRecord* pPlayer, int nLifeMode) {
  dassert(nLifeMode >= kModeHuman && nLifeMode <= kModeBeast);
  pPlayer->lifeMode = nLifeMode;
  // The row depends on the player number alone. An invalid number still gets its life mode stored,
  // but returns before the table is touched.
  int row = kDudePlayer1 + pPlayer->playerNumber - kDudeBase;
  if (pPlayer->playerNumber < 0 || pPlayer->playerNumber >= kMaxPlayers) return;
  DudeInfo& info = gDudeInfo[row];
  // The template replaces the player's entire row, so earlier changes to that row are lost, and
  // the scaled factors must be worked out again after it. A changed skill takes effect only when
  // this method runs again. A damage factor of 256 at skill 0 gives 256 * 144 >> 8 = 144.
  info = gDudeInfo[kDudeTemplateHuman + nLifeMode];
  int skill = std::clamp<int32_t>(gPlayerProfile[pPlayer->playerNumber].skill, 0, 4);
  for (int i = 0; i < kDamageMax; i++)
    info.scaledDamageFactor[i] = int32_t((int64_t(info.damageFactor[i]) * gPlayerSkillFactor[skill]) >> 8);
}

void playerSpawnAtStart(int nPlayer) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return;
  PlayerRecord* p = &gPlayerTable[nPlayer];
  // Below game type 2 each player has a start of their own. Otherwise a 15-bit random number is
  // scaled to 0 to 7: 20000 * 8 >> 15 gives 4.
  int start = gGameSettings.gameType < 2 ? nPlayer : int((int64_t(gameRand()) * 8) >> 15);
  const StartZone& zone = gStartZone[start];
  // Tested before the sprite is created, so a bad start leaves the player record unchanged.
  if (zone.sector < 0 || zone.sector >= numsectors) {
    ThrowError("Player start %d lies outside the map", start + 1);
    return;
  }

  int nSprite = actCreateSprite(zone.sector, zone.x, zone.y, zone.z, kStatDude, true);
  SpriteRec* s = &sprite[nSprite];
  dassert(s->extra > 0 && s->extra < kMaxXSprites);
  XSprite* x = &xsprite[s->extra];
  p->spriteIndex = nSprite;
  p->playerNumber = nPlayer;
  // Needs playerNumber from the line above, and must come before info is used: it fills the row
  // from which the sequence, clip distance and starting health are taken.
  playerSetLifeMode(p, kModeHuman);
  const DudeInfo& info = gDudeInfo[kDudePlayer1 + nPlayer - kDudeBase];
  seqStart(info.seqStartID, kSeqSprite, s->extra, -1);
  // One bit for each sprite, eight to a byte: sprite 19 sets bit 3 of byte 2.
  if (nPlayer == gLocalPlayer) seensprites[nSprite >> 3] = uint8_t(seensprites[nSprite >> 3] | (1 << (nSprite & 7)));
  if ((s->flags & 0x30) != 0x20) {
    int32_t top, bottom;
    trgSpriteTopBottom(s, &top, &bottom);
    // z grows downwards. If the bottom comes out at 1200 for a start at 1000, z drops by 200 and
    // the feet rest on the start height.
    s->z -= bottom - zone.z;
  }
  // The mask keeps the lookup within 11 to 14, so team 5 shares 12 with team 1.
  s->lookup = uint8_t(11 + (p->team & 3));
  s->angle = zone.angle;
  s->type = int16_t(kDudePlayer1 + nPlayer);
  s->clipradius = info.clipDist;
  actSetFlags2(nSprite, 15);
  x->burnTimer(0);
  x->burnSource(-1);
  // Health is held in sixteenths of a point, hence the shift: 100 points are stored as 1600.
  x->health(actHealthField(info.startHealth << 4));
  s->flags &= uint16_t(~0x8000);

  p->unused99 = 0;
  p->look = p->horizon = p->tilt = p->aimSlope = 0;
  p->killer = -1;
  p->airTime = 1200;
  p->unused758 = p->unused762 = p->unused766 = p->landingTime = p->unused774 = 0;
  p->idleTime = p->surfaceGateTime = p->tauntTime = p->quickTurn = 0;
  p->stance = kStanceStand;
  p->voodooTarget = -1;
  p->unused846 = p->unused850 = p->unused854 = 0;
  // Reads the sprite's z and the stance, so both have to be final for the standing player by now.
  playerUpdateEyeHeights(nPlayer);
  p->weaponZVel = p->eyeZVel = 0;
  p->relAim[0] = 0x4000;
  p->relAim[1] = p->relAim[2] = 0;
  p->aimTarget = -1;
  // From game type 2 upwards the player starts with all keys; below that, with none.
  std::fill(std::begin(p->keys), std::end(p->keys), uint8_t(gGameSettings.gameType >= 2 ? 1 : 0));
  p->flagsCarried = 0;
  std::fill(std::begin(p->flagSource), std::end(p->flagSource), int16_t(-1));
  std::memset(p->immunity, 0, sizeof p->immunity);
  // The invulnerable flag outlives a spawn, so it is applied again, and only after the immunities
  // have been zeroed, so that the clearing cannot undo it.
  if (p->invulnerable) playerSetInvulnerable(p, true);

  // Both switches are global, so one player's spawn turns them off for everyone.
  // playerResetInventory reads gInfiniteAmmo, so a reset made before this point can still hand out
  // full ammunition.
  gInfiniteAmmo = 0;
  gFullMap = 0;
  p->throwPower = 0;
  p->deathTime = 0;
  p->nextWeapon = 0;
  gVelocityX[nSprite] = gVelocityY[nSprite] = gVelocityZ[nSprite] = 0;

  PlayerInput& in = p->input;
  in.forward = 0;
  in.turn = 0;
  in.strafe = 0;
  in.look = 0;
  // Only the low 8 bits are cleared here, 16 for the actions and 8 for the items; the bits above
  // them survive.
  in.buttons &= ~0xFFu;
  in.actions &= ~0xFFFFu;
  in.items &= ~0xFFu;
  in.weapon = 0;

  p->shake = p->tiltEffect = p->visibility = p->painEffect = p->blindEffect = 0;
  p->drownEffect = p->chokeTime = p->quakeEffect = 0;
  p->chokeHand = 0;
  p->weaponTimer = p->weaponState = 0;
  p->qavId = -1;
  std::memset(p->powerupTime, 0, sizeof p->powerupTime);

  // These follow the local player alone and copy the sprite's position, so they wait until its
  // height and angle are settled.
  if (nPlayer == gLocalPlayer) {
    viewResetPrediction();
    gAutomap.x = s->x;
    gAutomap.y = s->y;
    gAutomap.angle = s->angle;
    sfxSetListener(s);
  }
  if (actSectorSubmerged(s->sectnum)) {
    p->stance = kStanceSwim;
    x->immersion(1);
  }
}

void playerUpdateEyeHeights(int nPlayer) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return;
  PlayerRecord* p = &gPlayerTable[nPlayer];
  SpriteRec* s = playerSprite(p);
  if (!s) return;
  int mode = std::clamp<int32_t>(p->lifeMode, 0, kMaxLifeModes - 1);
  int stance = std::clamp<int32_t>(p->stance, 0, kMaxStances - 1);
  const int32_t* P = gStanceProps[mode][stance];
  // z grows downwards, so subtracting lifts the point. Standing in life mode 0 with the sprite at
  // z 10000, the eye is at 10000 - 5632 = 4368 and the weapon at 10000 - 4608 = 5392.
  p->eyeZ = s->z - P[9];
  p->weaponZ = s->z - P[10];
  viewSavePrevious(nPlayer);
}

bool playerInSeq(int nPlayer, int n) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return false;
  const SpriteRec* s = playerSprite(&gPlayerTable[nPlayer]);
  if (!s || !actIsDudeType(s->type) || s->extra <= 0 || s->extra >= kMaxXSprites) return false;
  // n counts from the first sequence of the sprite's dude row, so callers need not know absolute
  // sequence numbers. A negative frame makes the answer false even when the number matches.
  return seqIdOf(kSeqSprite, s->extra) == gDudeInfo[s->type - kDudeBase].seqStartID + n &&
         seqFrameOf(kSeqSprite, s->extra) >= 0;
}

// ---- Sequence clients ------------------------------------------------------------

void playerRiseCallback(int, int nXIndex) {
  if (nXIndex <= 0 || nXIndex >= kMaxXSprites) return;
  XSprite* x = &xsprite[nXIndex];
  int nSprite = x->reference();
  if (nSprite < 0 || nSprite >= kMaxSprites) return;
  SpriteRec* s = &sprite[nSprite];
  actRestoreHealth(x, 1, 2);
  bool player = actIsPlayerType(s->type);
  // The sound and the message belong to network games with more than one player; the health and
  // the weapon request are handled regardless.
  if (gGameSettings.gameType >= 1 && gNetPlayers > 1) {
    sfxStartOnSprite(s, kSoundRise, 0, 6);
    if (player) {
      // The type gives the player number back, the reverse of what playerSpawnAtStart stored.
      int n = s->type - kDudePlayer1;
      char text[64];
      if (n == gLocalPlayer)
        std::snprintf(text, sizeof text, "I LIVE...AGAIN!!");
      else
        std::snprintf(text, sizeof text, "%s lives again!", gPlayerProfile[n].name);
      viewPostMessage(text);
    }
  }
  if (player) gPlayerTable[s->type - kDudePlayer1].input.weapon = 1;
}

void playerSoulCallback(int, int nXIndex) {
  // Bounds the walk along gConnectNext, so a list that loops back on itself ends after kMaxPlayers
  // steps. If nobody owns the XSprite, nothing happens.
  int guard = 0;
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++) {
    PlayerRecord* pPlayer = &gPlayerTable[p];
    SpriteRec* s = playerSprite(pPlayer);
    if (s && s->extra == nXIndex) {
      // The damage is credited to whoever killed this player, as recorded in killer, which is -1
      // after a spawn until somebody does.
      playerDamage(pPlayer->killer, pPlayer, kDamageSpirit, 8000);
      return;
    }
  }
}

// Indexed by life mode, then stance, then property; playerUpdateEyeHeights takes 9 for the eye and
// 10 for the weapon. Both life modes hold the same numbers, so changing mode alone does not move
// either point.
const int32_t gStanceProps[kMaxLifeModes][kMaxStances][13] = {
    {{16384, 16384, 16384, 14, 17, 24, 16, 32, 80, 5632, 4608, 3072, 144},
     {4608, 4608, 4608, 14, 17, 24, 16, 32, 80, 5120, 4096, -1536, 176},
     {8192, 8192, 8192, 22, 28, 24, 16, 16, 40, 2048, 1536, -1536, 176}},
    {{16384, 16384, 16384, 14, 17, 24, 16, 32, 80, 5632, 4608, 3072, 144},
     {4608, 4608, 4608, 14, 17, 24, 16, 32, 80, 5120, 4096, -1536, 176},
     {8192, 8192, 8192, 22, 28, 24, 16, 16, 40, 2048, 1536, -1536, 176}},
};
