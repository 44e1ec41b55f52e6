// Power-ups, pack items and the pick-up routines.
#include <algorithm>
#include <cstdio>

#include "src/actor.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/items.h"
#include "src/lib/error.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/triggers.h"
#include "src/weapon.h"

// Runs the player's timed power-ups, the pack items built on them and the pick-ups that hand them
// out. A pick-up routine checks the sprite's type, changes the record and returns whether the item
// is used up. Power-ups start in playerPowerupOn, lose time in playerPowerupCountdown and end in
// playerPowerupOff; pack items are only filled when picked up and run once switched on. Starts and
// ends must pair up, because they raise and lower shared immunity counters. In team games the
// flags pass between bases, records and dropped sprites, with flagSource remembering the base.
static constexpr char kSourceName[] = "src\\player";

namespace {

enum : int {
  kSoundPackTaken = 775,
  kSoundPowerUp = 776,
  kSoundWeaponTaken = 777,
  kSoundArmourTaken = 779,
  kSoundKeyTaken = 781,
  kSoundAmmoTaken = 782,
  // Team sounds: the flags captured, returned, dropped and stolen.
  kSoundBlueCaptured = 8000,
  kSoundRedCaptured = 8001,
  kSoundRedReturned = 8002,
  kSoundBlueReturned = 8003,
  kSoundRedDropped = 8004,
  kSoundBlueDropped = 8005,
  kSoundRedStolen = 8006,
  kSoundBlueStolen = 8007,
};

// Less 100, the types of the jump boots, diving suit, crystal ball and beast vision are their
// power-up numbers 15, 18, 21 and 25.
enum : int {
  kItemKeyFirst = 100,
  kItemKeyLast = 106,
  kItemTypeDoctorsBag = 107,
  kItemHealthFirst = 108,
  kItemHealthLast = 111,
  kItemTypeJumpBoots = 115,
  kItemTypeDivingSuit = 118,
  kItemTypeCrystalBall = 121,
  kItemTypeBeastVision = 125,
  kItemArmourFirst = 140,
  kItemArmourLast = 144,
  kItemBlueBase = 145,
  kItemRedBase = 146,
  kItemBlueFlag = 147,
  kItemRedFlag = 148,
  kThingLifeLeech = 431,
};

constexpr int kTeamGame = 3;
// playerPowerupCountdown takes off 4 per call, so the display lasts for 150 calls.
constexpr int kPackDisplayTime = 600;
constexpr int kCaptureScore = 10;
constexpr int kCaptureFlash = 240;

bool IsLocal(const PlayerRecord* p) { return p->playerNumber == gLocalPlayer; }

int PowerupTime(const PlayerRecord* p, int n) {
  int k = powerupToPack(n);
  // A pack item that is switched off keeps its stored time but reports 0, so it counts as not
  // running.
  if (k >= 0 && !p->pack[k].on) return 0;
  return p->powerupTime[n];
}

void SoundOnPlayer(PlayerRecord* p, int soundId) {
  if (SpriteRec* s = playerSprite(p)) sfxStartOnSprite(s, soundId, -1, 0);
}

void SoundAtPlayer(PlayerRecord* p, int soundId) {
  if (SpriteRec* s = playerSprite(p)) sfxStartAtPoint(s->x, s->y, s->z, soundId, s->sectnum);
}

// Team messages and sounds reach every machine; names are only arguments.
void TeamNews(const char* format, const PlayerRecord* p, int soundId) {
  char text[80];
  std::snprintf(text, sizeof text, format, gPlayerProfile[p->playerNumber].name);
  viewPostMessage(text);
  sndPlaySfx(soundId, 255, 2, false);
}

// Immunities are counters, not flags, so sources can overlap: if god mode and the invulnerability
// power-up both run, ending one leaves the count at 1 and the player still immune.
void ImmunityAll(PlayerRecord* p, int delta) {
  for (int32_t& i : p->immunity) i += delta;
}

// A team base is never taken: touching it steals, returns or captures.
void TouchBase(PlayerRecord* p, SpriteRec* pBase) {
  // The caller has checked the extension index. A base whose state is on has its flag at home.
  XSprite* base = &xsprite[pBase->extra];
  int nBase = int(pBase - sprite);
  bool blueBase = pBase->type == kItemBlueBase;
  int own = blueBase ? 0 : 1;     // the team whose base this is
  int other = 1 - own;
  // At the blue base own is 0, so ownFlag is 1 and otherFlag is 2, the bits used in flagsCarried.
  uint8_t ownFlag = uint8_t(1 << own), otherFlag = uint8_t(1 << other);
  int team = p->team & 1;
  if (team != own) {
    // A player of the other team can take the flag only while it is at home. Switching the base
    // off marks it as gone for whoever touches the base next.
    if (!(p->flagsCarried & ownFlag) && base->state()) {
      p->flagsCarried |= ownFlag;
      p->flagSource[own] = int16_t(nBase);
      trgPokeSprite(nBase, base, kCommandOff);
      TeamNews(blueBase ? "%s stole Blue Flag" : "%s stole Red Flag", p, blueBase ? kSoundBlueStolen : kSoundRedStolen);
    }
    return;
  }
  // The return is handled before the capture because a capture needs this base's state on, so a
  // player who brings both flags can do both in one touch.
  if ((p->flagsCarried & ownFlag) && !base->state()) {
    p->flagSource[own] = -1;
    p->flagsCarried &= uint8_t(~ownFlag);
    trgPokeSprite(nBase, base, kCommandOn);
    TeamNews(blueBase ? "%s returned Blue Flag" : "%s returned Red Flag", p,
             blueBase ? kSoundBlueReturned : kSoundRedReturned);
  }
  // A capture needs the own flag at home. The other base is not switched on directly here; the
  // capture only goes out as an event, on channel 81 from the blue base and 80 from the red.
  if ((p->flagsCarried & otherFlag) && base->state()) {
    p->flagSource[other] = -1;
    p->flagsCarried &= uint8_t(~otherFlag);
    gTeamScore[team] += kCaptureScore;
    gTeamScoreFlash[team] += kCaptureFlash;
    evqSendChannel(nBase, kObjSprite, blueBase ? 81 : 80, kCommandOn);
    TeamNews(blueBase ? "%s captured Red Flag!" : "%s captured Blue Flag!", p,
             blueBase ? kSoundRedCaptured : kSoundBlueCaptured);
  }
}

}  // namespace

int playerPowerupTime(int nPlayer, int n) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers || n < 0 || n >= kMaxPowerUps) return 0;
  return PowerupTime(&gPlayerTable[nPlayer], n);
}

bool playerPowerupOn(PlayerRecord* pPlayer, int n) {
  dassert(pPlayer != NULL);
  dassert(n >= 0 && n < kMaxPowerUps);
  const PowerupProps& info = gPowerupInfo[n];
  // Read before the pack switch is set below. Afterwards a resumed pack item would look as if it
  // had been running, and its effects would be skipped.
  bool running = PowerupTime(pPlayer, n) > 0;
  if (info.takeOnce && running) return false;
  // Only a time of zero is loaded. A pack item switched on again goes on with what it had left,
  // and a running power-up taken again gains no time.
  if (pPlayer->powerupTime[n] == 0) pPlayer->powerupTime[n] = info.amount;
  int k = powerupToPack(n);
  if (k >= 0) pPlayer->pack[k].on = 1;
  // The echo is a sound setting of this machine, so another player's power-up must not change it.
  bool echo = IsLocal(pPlayer) && gGameSettings.gameType == 0;
  // A running power-up taken again keeps its effects as they are: raised
  // twice, an immunity would outlast the one switch-off at the end.
  if (!running) {
    switch (n) {
      case kPowerUpFeatherFall:
      case kPowerUpJumpBoots: pPlayer->immunity[kDamageFall]++; break;
      case kPowerUpInvulnerability: ImmunityAll(pPlayer, 1); break;
      case kPowerUpAkimbo:
        pPlayer->input.weapon = int8_t(pPlayer->weapon);
        weaponRaise(pPlayer);
        break;
      case kPowerUpDivingSuit:
        pPlayer->immunity[kDamageDrown]++;
        if (echo) sfxSetEchoShort(true);
        break;
      case kPowerUpGasMask: pPlayer->immunity[kDamageDrown]++; break;
      case kPowerUpReflectShots:
        if (echo) sfxSetEchoLong(true);
        break;
      case kPowerUpAsbestosArmour: pPlayer->immunity[kDamageBurn]++; break;
      default: break;
    }
  }
  SoundOnPlayer(pPlayer, kSoundPowerUp);
  return true;
}

// Takes back what playerPowerupOn added without testing that the power-up was running, so call it
// only for one that was. An extra call could push an immunity to -1, and playerDamage treats any
// nonzero count as immune. The stored time is left alone, which lets a paused pack item resume.
void playerPowerupOff(PlayerRecord* pPlayer, int n) {
  dassert(pPlayer != NULL);
  dassert(n >= 0 && n < kMaxPowerUps);
  int k = powerupToPack(n);
  if (k >= 0) pPlayer->pack[k].on = 0;
  switch (n) {
    case kPowerUpFeatherFall:
    case kPowerUpJumpBoots: pPlayer->immunity[kDamageFall]--; break;
    case kPowerUpInvulnerability: ImmunityAll(pPlayer, -1); break;
    case kPowerUpAkimbo:
      pPlayer->input.weapon = int8_t(pPlayer->weapon);
      weaponRaise(pPlayer);
      break;
    case kPowerUpDivingSuit:
      pPlayer->immunity[kDamageDrown]--;
      if (IsLocal(pPlayer)) sfxSetEchoShort(false);
      break;
    case kPowerUpGasMask: pPlayer->immunity[kDamageDrown]--; break;
    case kPowerUpReflectShots:
      if (IsLocal(pPlayer)) sfxSetEchoLong(false);
      break;
    case kPowerUpAsbestosArmour: pPlayer->immunity[kDamageBurn]--; break;
    default: break;
  }
}

void playerPowerupSet(PlayerRecord* pPlayer, int n, bool on) {
  if (on)
    playerPowerupOn(pPlayer, n);
  else
    playerPowerupOff(pPlayer, n);
}

// Zeroes the times only. Immunity counters and pack switches stay as they are, and the countdown
// passes over a zero time, so playerPowerupOff does not follow from here.
void playerClearPowerups(PlayerRecord* pPlayer) {
  std::fill(std::begin(pPlayer->powerupTime), std::end(pPlayer->powerupTime), 0);
}

void playerPowerupCountdown(PlayerRecord* pPlayer) {
  pPlayer->packDisplayTime = std::max(pPlayer->packDisplayTime - 4, 0);
  for (int n = kMaxPowerUps - 1; n >= 0; n--) {
    int32_t& t = pPlayer->powerupTime[n];
    int k = powerupToPack(n);
    // A pack item that is off is paused: its time stands still until it is switched on again.
    if (k >= 0 && !pPlayer->pack[k].on) continue;
    if (t <= 0) continue;
    t = std::max(t - 4, 0);
    if (t > 0) {
      // With an amount of 3600, a time of 904 drops to 900 and gives 25 percent. The product is
      // taken in 64 bits so that a long time cannot overflow it.
      if (k >= 0) pPlayer->pack[k].percent = int32_t(int64_t(t) * 100 / gPowerupInfo[n].amount);
      continue;
    }
    playerPowerupOff(pPlayer, n);
    // A used-up item that was selected hands the selection to item 0, the doctor's bag.
    if (k >= 0 && pPlayer->packCurrent == k) pPlayer->packCurrent = 0;
  }
}

// Each call moves the counters by one whatever the flag was, so calls for on and off must
// alternate.
void playerSetInvulnerable(PlayerRecord* pPlayer, bool on) {
  ImmunityAll(pPlayer, on ? 1 : -1);
  pPlayer->invulnerable = on;
}

int packToPowerup(int k) {
  // The doctor's bag has no power-up behind it, so a caller must handle -1 before using the result
  // as an index.
  static const int kPowerup[kMaxPackItems] = {-1, kPowerUpDivingSuit, kPowerUpCrystalBall, kPowerUpBeastVision,
                                              kPowerUpJumpBoots};
  if (k < 0 || k >= kMaxPackItems) {
    ThrowError("Unhandled pack item %d", k);
    return -1;
  }
  return kPowerup[k];
}

int powerupToPack(int n) {
  switch (n) {
    case kPowerUpJumpBoots: return kPackJumpBoots;
    case kPowerUpDivingSuit: return kPackDivingSuit;
    case kPowerUpCrystalBall: return kPackCrystalBall;
    case kPowerUpBeastVision: return kPackBeastVision;
    default: return -1;
  }
}

bool playerGivePackItem(PlayerRecord* pPlayer, int k) {
  if (k < 0 || k >= kMaxPackItems) {
    ThrowError("Unhandled pack item %d", k);
    return false;
  }
  PackItem& item = pPlayer->pack[k];
  // A full item is refused. A partly used one is filled up again, and its power-up time with it,
  // but it is not switched on.
  if (item.percent >= 100) return false;
  item.percent = 100;
  int n = packToPowerup(k);
  if (n >= 0) pPlayer->powerupTime[n] = gPowerupInfo[n].amount;
  // The test for -1 must come first, as it keeps pack[-1] from being read. A selected item that
  // still has something left stays selected.
  if (pPlayer->packCurrent == -1 || pPlayer->pack[pPlayer->packCurrent].percent == 0) pPlayer->packCurrent = k;
  return true;
}

bool playerPackIsOn(PlayerRecord* pPlayer, int k) { return k >= 0 && k < kMaxPackItems && pPlayer->pack[k].on; }

int playerPackPercent(PlayerRecord* pPlayer, int k) {
  return k >= 0 && k < kMaxPackItems ? pPlayer->pack[k].percent : 0;
}

void playerUsePackItem(PlayerRecord* pPlayer, int k) {
  if (k < 0 || k >= kMaxPackItems) {
    ThrowError("Unhandled pack item %d", k);
    return;
  }
  PackItem& item = pPlayer->pack[k];
  if (item.percent > 0) {
    if (k == kPackDoctorsBag) {
      XSprite* x = playerXSprite(pPlayer);
      // Health is held in sixteenths, so the shift gives whole points. Without a body h is 100,
      // which skips the healing and the use of x.
      int h = x ? x->health() >> 4 : 100;
      if (h < 100) {
        // With 60 points of health and 70 percent in the bag, 40 points are healed and 30 percent
        // remain.
        int heal = std::min(100 - h, int(item.percent));
        actRestoreHealth(x, heal, 100);
        item.percent -= heal;
      }
    } else {
      int n = packToPowerup(k);
      if (item.on)
        playerPowerupOff(pPlayer, n);
      else
        playerPowerupOn(pPlayer, n);
    }
  }
  // Closes the pack display, even if the item was empty, so the next press of a selection key only
  // opens it again.
  pPlayer->packDisplayTime = 0;
}

// The first press only opens the display; further presses, while it shows, move to the nearest
// lower item that is not empty. If there is none the selection stays, with no wrap to the other
// end.
void playerPrevPackItem(PlayerRecord* pPlayer) {
  if (pPlayer->packDisplayTime > 0) {
    for (int k = pPlayer->packCurrent - 1; k >= 0; k--)
      if (pPlayer->pack[k].percent > 0) {
        pPlayer->packCurrent = k;
        break;
      }
  }
  pPlayer->packDisplayTime = kPackDisplayTime;
}

void playerNextPackItem(PlayerRecord* pPlayer) {
  if (pPlayer->packDisplayTime > 0) {
    // With nothing selected packCurrent is -1, so the search starts at item 0.
    for (int k = pPlayer->packCurrent + 1; k < kMaxPackItems; k++)
      if (pPlayer->pack[k].percent > 0) {
        pPlayer->packCurrent = k;
        break;
      }
  }
  pPlayer->packDisplayTime = kPackDisplayTime;
}

bool playerPickupItem(PlayerRecord* pPlayer, SpriteRec* pItem) {
  int type = pItem->type;
  if (type < kItemBase || type >= kItemMax) return false;
  int n = type - kItemBase;
  const PowerupProps& info = gPowerupInfo[n];
  switch (type) {
    case kItemTypeDoctorsBag:
    case kItemTypeJumpBoots:
    case kItemTypeDivingSuit:
    case kItemTypeCrystalBall:
    case kItemTypeBeastVision:
      if (type == kItemTypeCrystalBall && gGameSettings.gameType == 0) return false;
      if (!playerGivePackItem(pPlayer, gItemInfo[n].packItem)) return false;
      SoundAtPlayer(pPlayer, kSoundPackTaken);
      return true;
    case kItemBlueBase:
    case kItemRedBase:
      if (gGameSettings.gameType == kTeamGame && pItem->extra > 0 && pItem->extra < kMaxXSprites)
        TouchBase(pPlayer, pItem);
      // A base stays in the level, so it counts as not taken even when the touch stole, returned
      // or captured a flag.
      return false;
    case kItemBlueFlag:
    case kItemRedFlag: {
      if (gGameSettings.gameType != kTeamGame) return false;
      int flag = type == kItemBlueFlag ? 0 : 1;
      // The callback that sends a dropped flag back must not fire once a player carries it.
      evqCancelCallback(int(pItem - sprite), kObjSprite, kCallbackFlagReturns);
      // playerDropFlag stored the base's sprite number in owner, so the link to the base survives
      // each drop and pick-up.
      pPlayer->flagSource[flag] = pItem->owner;
      pPlayer->flagsCarried |= uint8_t(1 << flag);
      SoundAtPlayer(pPlayer, kSoundPackTaken);
      return true;
    }
    default: break;
  }
  if (type >= kItemKeyFirst && type <= kItemKeyLast) {
    // Type 100 sets key 1 and type 106 sets key 7. A key already held is refused.
    if (pPlayer->keys[n + 1]) return false;
    pPlayer->keys[n + 1] = 1;
    SoundAtPlayer(pPlayer, kSoundKeyTaken);
    return true;
  }
  if (type >= kItemHealthFirst && type <= kItemHealthLast) {
    XSprite* x = playerXSprite(pPlayer);
    return x && actRestoreHealth(x, info.amount, info.max);
  }
  if (type >= kItemArmourFirst && type <= kItemArmourLast) {
    bool grew = false;
    for (int i = 0; i < 3; i++) {
      const ArmourPickup& a = gArmourPickup[type - kItemArmourFirst][i];
      // A slot at or above this pick-up's maximum is skipped, since the min below would cut it
      // down. With 1500 held, 800 to add and a maximum of 1600, the slot ends at 1600. One slot
      // that grew is enough to take the item.
      if (pPlayer->armour[i] >= a.max) continue;
      int32_t was = pPlayer->armour[i];
      pPlayer->armour[i] = std::min(was + a.add, a.max);
      grew |= pPlayer->armour[i] > was;
    }
    if (grew) SoundAtPlayer(pPlayer, kSoundArmourTaken);
    return grew;
  }
  return playerPowerupOn(pPlayer, n);
}

bool playerPickupAmmo(PlayerRecord* pPlayer, SpriteRec* pItem) {
  if (pItem->type < kItemAmmoBase || pItem->type >= kItemAmmoMax) return false;
  const AmmoItemProps& info = gAmmoItemInfo[pItem->type - kItemAmmoBase];
  int t = info.ammoType;
  // The retired rows name no ammunition type at all.
  if (t >= kMaxAmmoTypes) return false;
  int32_t max = gAmmoInfo[t].max;
  if (pPlayer->ammo[t] >= max) return false;
  pPlayer->ammo[t] = std::min(pPlayer->ammo[t] + info.count, max);
  // Weapon 0 means none; any other number in the row also hands the player that weapon.
  if (info.weapon) pPlayer->hasWeapon[info.weapon] = 1;
  SoundOnPlayer(pPlayer, kSoundAmmoTaken);
  return true;
}

bool playerPickupWeapon(PlayerRecord* pPlayer, SpriteRec* pItem) {
  if (pItem->type < kItemWeaponBase || pItem->type >= kItemWeaponMax) return false;
  const WeaponItemProps& info = gWeaponItemInfo[pItem->type - kItemWeaponBase];
  int w = info.weapon, t = info.ammoType;
  // A negative t marks a weapon without ammunition, which must not index gAmmoInfo or the ammo
  // array.
  int32_t max = t >= 0 ? gAmmoInfo[t].max : 0;
  uint8_t setting = gGameSettings.weapons;
  // Under weapon settings 2 and 3 a weapon already owned is taken like a new one, even when its
  // ammunition is full.
  if (!pPlayer->hasWeapon[w] || setting == 2 || setting == 3) {
    pPlayer->hasWeapon[w] = 1;
    if (t >= 0) pPlayer->ammo[t] = std::min(pPlayer->ammo[t] + info.count, max);
    uint8_t choice = weaponPickupChoice(pPlayer, w);
    if (choice != pPlayer->weapon) {
      pPlayer->weaponState = 0;
      pPlayer->nextWeapon = choice;
    }
    SoundOnPlayer(pPlayer, kSoundWeaponTaken);
    return true;
  }
  // Otherwise an owned weapon is taken only for its ammunition, and only if the item has a respawn
  // delay and there is room for more.
  if (actRespawnDelay(int(pItem - sprite)) == 0 || t < 0 || pPlayer->ammo[t] >= max) return false;
  pPlayer->ammo[t] = std::min(pPlayer->ammo[t] + info.count, max);
  SoundOnPlayer(pPlayer, kSoundWeaponTaken);
  return true;
}

const char* playerPickupName(int type) {
  if (type >= kItemWeaponBase && type < kItemWeaponMax) return gWeaponItemName[type - kItemWeaponBase];
  if (type >= kItemAmmoBase && type < kItemAmmoMax) return gAmmoItemName[type - kItemAmmoBase];
  if (type >= kItemBase && type < kItemMax) return gPowerupInfo[type - kItemBase].name;
  return nullptr;
}

bool playerOwnsLeech(PlayerRecord* pPlayer, SpriteRec* pIgnore) {
  for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n]) {
    const SpriteRec& s = sprite[n];
    if (&sprite[n] == pIgnore || s.type != kThingLifeLeech) continue;
    // The owner field holds a code, which must be turned into a sprite number before it can be
    // compared.
    if (actOwnerCodeSprite(s.owner) == pPlayer->spriteIndex) return true;
  }
  return false;
}

void playerDropFlag(PlayerRecord* pPlayer, int type) {
  if (type != kItemBlueFlag && type != kItemRedFlag) return;
  int flag = type == kItemBlueFlag ? 0 : 1;
  pPlayer->flagsCarried &= uint8_t(~(1 << flag));
  int n = actDropItem(pPlayer->spriteIndex, type);
  // A negative n means no flag sprite was made, so there is no owner to write.
  if (n >= 0) sprite[n].owner = pPlayer->flagSource[flag];
  if (flag == 0)
    TeamNews("%s dropped Blue Flag", pPlayer, kSoundBlueDropped);
  else
    TeamNews("%s dropped Red Flag", pPlayer, kSoundRedDropped);
}
