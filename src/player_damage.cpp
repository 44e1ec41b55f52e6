// Player damage through armour, death with its sequences, the soul state,
// frags and team scores.
#include <algorithm>
#include <cstdio>

#include "src/actor.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gib.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/network.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/triggers.h"

// Turns a hit on a player into lost armour, lost health and, once health runs out, a death
// sequence and a frag. playerDamage is the entry: it cuts the damage through playerArmourAbsorb,
// and a survivor only gets a pain sound. A fatal hit either finishes the body or leaves a soul at
// zero health, which a later hit can finish. The clean-up and playerKillCredit, which leads on to
// playerFrag, run only for a finished body, so turning into a soul counts as no frag.
static constexpr char kSourceName[] = "src\\player";

// Indexed by damage type. An armour entry of 0..2 picks a slot of the record's armour array. The
// death sounds are reached only when the body turns into a soul; the other fatal branches use
// fixed sounds or none.
const PlayerDamageProps gPlayerDamageInfo[kDamageMax] = {
    {-1, {731, 732, 733}, {710, 0, 0}},  // fall
    {1, {742, 743, 744}, {711, 0, 0}},   // burn
    {0, {731, 732, 733}, {712, 0, 0}},   // bullet
    {1, {731, 732, 733}, {713, 0, 0}},   // explosion
    {-1, {724, 724, 724}, {714, 0, 0}},  // drowning
    {2, {731, 732, 733}, {715, 0, 0}},   // spirit
    {0, {0, 0, 0}, {0, 0, 0}},           // tesla
};

const FragText gFragText[30] = {
    {"%s boned %s like a fish", 4100},
    {"%s castrated %s", 4101},
    {"%s creamed %s", 4102},
    {"%s destroyed %s", 4103},
    {"%s diced %s", 4104},
    {"%s disemboweled %s", 4105},
    {"%s flattened %s", 4106},
    {"%s gave %s Anal Justice", 4107},
    {"%s gave AnAl MaDnEsS to %s", 4108},
    {"%s hurt %s real bad", 4109},
    {"%s killed %s", 4110},
    {"%s made mincemeat out of %s", 4111},
    {"%s massacred %s", 4112},
    {"%s mutilated %s", 4113},
    {"%s reamed %s", 4114},
    {"%s ripped %s a new orifice", 4115},
    {"%s slaughtered %s", 4116},
    {"%s sliced %s", 4117},
    {"%s smashed %s", 4118},
    {"%s sodomized %s", 4119},
    {"%s splattered %s", 4120},
    {"%s squashed %s", 4121},
    {"%s throttled %s", 4122},
    {"%s wasted %s", 4123},
    {"%s body bagged %s", 4124},
    {"%s is excrement", 4202},
    {"%s is hamburger", 4203},
    {"%s suffered scrotum separation", 4204},
    {"%s volunteered for population control", 4206},
    {"%s has suicided", 4207},
};

namespace {

// The two counts must match the blocks of gFragText, 25 kill rows followed by 5 suicide rows, or a
// draw would land in the wrong block.
constexpr int kKillTexts = 25;
constexpr int kSuicideTexts = 5;
constexpr int kTeamGame = 3;
constexpr int kSoundBurning = 441;
constexpr int kSoundDrownPain = 714;
constexpr int kSoundDeath = 716;
constexpr int kSoundExplodeDeath = 717;
constexpr int kSoundBurnDeath = 718;
constexpr int kCommandPlayerDeath = 43;
constexpr int kGibExplode = 7, kGibBurst = 15, kGibSoul = 27;

void Gibs(SpriteRec* s) {
  ScatterGibs(s, kGibExplode, nullptr, nullptr);
  ScatterGibs(s, kGibBurst, nullptr, nullptr);
  s->flags |= 0x8000;
}

// A soul hit by anything but an explosion or a spirit: a spray from its top.
void SoulBleeds(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  if ((s->flags & 0x30) != 0x20) {
    int32_t top, bottom;
    trgSpriteTopBottom(s, &top, &bottom);
    GibVector at = {s->x, s->y, top};
    GibVector v = {gVelocityX[nSprite] >> 1, gVelocityY[nSprite] >> 1, -838860};
    ScatterGibs(s, kGibSoul, &at, &v);
  }
  ScatterGibs(s, kGibExplode, nullptr, nullptr);
  SpatterDrop(s);
  SpatterDrop(s);
}

void PlaySound2D(int soundId) { sndPlaySfx(soundId, 255, 2, false); }

}  // namespace

// The absorbed share grows with the armour, from a quarter of the damage near 0 to seven eighths
// at 3200. With damage 160 and armour 1600 it is 40 + (140 - 40) * 1600 / 3200 = 90, so 70 comes
// through and the armour falls to 1510.
int playerArmourAbsorb(PlayerRecord* pPlayer, int type, int damage) {
  int k = gPlayerDamageInfo[type].armour;
  if (k < 0) return damage;
  int32_t a = pPlayer->armour[k];
  if (a == 0) return damage;
  int64_t d = damage;
  int64_t e = d / 4 + (d * 7 / 8 - d / 4) * a / 3200;
  pPlayer->armour[k] = int32_t(std::max<int64_t>(a - e, 0));
  return int(d - e);
}

int playerDamage(int nSource, PlayerRecord* pPlayer, int nDamageType, int damage) {
  dassert(nSource < kMaxSprites);
  dassert(pPlayer != NULL);
  dassert(nDamageType >= 0 && nDamageType < kDamageMax);
  // Any nonzero count stops the hit here, before armour is worn down or the pain effect grows.
  if (pPlayer->immunity[nDamageType]) return 0;
  SpriteRec* pSprite = playerSprite(pPlayer);
  XSprite* pXSprite = playerXSprite(pPlayer);
  DudeInfo* pDudeInfo = playerDudeInfo(pPlayer);
  if (!pSprite || !pXSprite || !pDudeInfo) return 0;
  int nSprite = pPlayer->spriteIndex;
  int nPlayer = pPlayer->playerNumber;

  damage = playerArmourAbsorb(pPlayer, nDamageType, damage);
  pPlayer->painEffect = std::min(pPlayer->painEffect + damage / 8, 600);

  int nDeathSeqID = -1;
  int nClient = -1;
  if (pXSprite->health() != 0) {
    // h keeps the signed result apart from the stored field, because the soul test below depends
    // on how far under zero the hit went.
    int h = pXSprite->health() - damage;
    pXSprite->health(actHealthField(h));
    // Less than one whole point left counts as dead. With health 100, damage 90 leaves 10, which
    // becomes 0; the type turns to bullet and h to -25, so the death takes the default branch and
    // passes its h < -20 test.
    if (pXSprite->health() > 0 && pXSprite->health() < 16) {
      pXSprite->health(0);
      nDamageType = kDamageBullet;
      h = -25;
    }
    const PlayerDamageProps& info = gPlayerDamageInfo[nDamageType];
    if (pXSprite->health() > 0) {
      int sound = damage < 160 ? info.painSound[(int64_t(gameRand()) * 3) >> 15] : info.painSound[0];
      if (nDamageType == kDamageDrown && pXSprite->immersion() == 1 && !pPlayer->chokeHand) sound = kSoundDrownPain;
      sfxStartOnSprite(pSprite, sound, 0, 6);
      return damage;
    }
    sfxStopSpriteSound(pSprite, -1, kSoundBurning);
    if (gGameSettings.gameType == kTeamGame) {
      if (pPlayer->flagsCarried & 1) playerDropFlag(pPlayer, 147);
      if (pPlayer->flagsCarried & 2) playerDropFlag(pPlayer, 148);
    }
    // With deathTime at 0 the loop over the connected players below skips this record, so the
    // killer stored here survives it.
    pPlayer->deathTime = 0;
    pPlayer->qavLoop = 0;
    pPlayer->weapon = 0;
    pPlayer->killer = nSource;
    pPlayer->unused846 = 0;
    // An explosion that brings less than 144 (9 points) through the armour does not tear the body
    // apart; it ends in the default branch as a fall.
    if (nDamageType == kDamageExplode && damage < 144) nDamageType = kDamageFall;
    switch (nDamageType) {
      case kDamageExplode:
        sfxStartOnSprite(pSprite, kSoundExplodeDeath, -1, 0);
        Gibs(pSprite);
        nDeathSeqID = kPlayerSeqDeathExplode;
        break;
      case kDamageBurn:
        sfxStartOnSprite(pSprite, kSoundBurnDeath, -1, 0);
        nDeathSeqID = kPlayerSeqDeathBurn;
        break;
      case kDamageDrown: nDeathSeqID = kPlayerSeqDeath; break;
      default:
        // The draw stands last, so a random number is used only when the first two tests pass.
        // Reordering the tests would change the random sequence that demos and lock-step games
        // rely on.
        if (h < -20 && gGameSettings.gameType >= 2 && gameRand() < 0x2000) {
          sfxStartOnSprite(pSprite, gPlayerDamageInfo[nDamageType].deathSound[0], 0, 2);
          nDeathSeqID = kPlayerSeqSoul;
          nClient = gPlayerSoulClient;
          playerPowerupOn(pPlayer, kPowerUpDelirium);
          pXSprite->target(nSource);
          evqScheduleCallback(nSprite, kObjSprite, 15, kCallbackTargetSound);
        } else {
          sfxStartOnSprite(pSprite, kSoundDeath, -1, 0);
          nDeathSeqID = kPlayerSeqDeath;
        }
        break;
    }
  } else {
    // Health is already zero here. Only a body still playing the soul sequence can be hit again; a
    // finished one returns before a second frag could be credited.
    if (!playerInSeq(nPlayer, kPlayerSeqSoul)) return 0;
    switch (nDamageType) {
      case kDamageExplode:
        Gibs(pSprite);
        nDeathSeqID = kPlayerSeqSoulDeath;
        break;
      case kDamageSpirit:
        sfxStartOnSprite(pSprite, kSoundDeath, -1, 0);
        nDeathSeqID = kPlayerSeqSoulSpirit;
        break;
      default:
        SoulBleeds(nSprite);
        nDeathSeqID = kPlayerSeqSoulDeath;
        break;
    }
  }

  // A new soul skips this clean-up. When it is finished later, the frag goes to the source of that
  // last hit, not of the first.
  if (nDeathSeqID != kPlayerSeqSoul) {
    playerClearPowerups(pPlayer);
    int nSector = pSprite->sectnum;
    int nXSector = nSector >= 0 && nSector < kMaxSectors ? sector[nSector].extra : -1;
    if (nXSector > 0 && nXSector < kMaxXSectors && xsector[nXSector].deathTrigger())
      trgPokeSector(nSector, &xsector[nXSector], kCommandPlayerDeath);
    pSprite->flags2 |= 7;
    int guard = 0;
    // Dead players who still name this body as their killer lose that link. The guard ends the
    // walk after eight steps even if the connection list runs in a circle.
    for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++)
      if (gPlayerTable[p].deathTime > 0 && gPlayerTable[p].killer == nSprite) gPlayerTable[p].killer = -1;
    playerKillCredit(pPlayer, nSource);
    trgPokeSprite(nSprite, pXSprite, kCommandOff);
  }
  dassert(gSysRes.Lookup(pDudeInfo->seqStartID + nDeathSeqID, "SEQ") != NULL);
  seqStart(pDudeInfo->seqStartID + nDeathSeqID, kSeqSprite, pSprite->extra, nClient);
  return damage;
}

void playerFrag(PlayerRecord* pKiller, PlayerRecord* pVictim) {
  dassert(pKiller != NULL);
  dassert(pVictim != NULL);
  SpriteRec* killerSprite = playerSprite(pKiller);
  SpriteRec* victimSprite = playerSprite(pVictim);
  int nKiller = killerSprite ? killerSprite->type - kDudePlayer1 : -1;
  int nVictim = victimSprite ? victimSprite->type - kDudePlayer1 : -1;
  dassert(nKiller >= 0 && nKiller < kMaxPlayers);
  dassert(nVictim >= 0 && nVictim < kMaxPlayers);
  char text[128] = "";
  // Only the first player in the connection list sends the line, so it goes out once. The text is
  // emptied afterwards, or the post at the end could show it on this machine.
  if (myconnectindex == gConnectFirst) {
    std::snprintf(text, sizeof text, "frag %d killed %d\n", int(pKiller->playerNumber + 1),
                  int(pVictim->playerNumber + 1));
    netSendFragText(text);
    text[0] = '\0';
  }
  bool team = gGameSettings.gameType == kTeamGame;
  bool sounds = gGameSettings.gameType >= 1 && gGameSettings.gameType <= 3;
  if (nKiller == nVictim) {
    pVictim->killer = -1;
    pVictim->fragCount--;
    pVictim->frags[nVictim]--;
    if (team) gTeamScore[pVictim->team & 7]--;
    // Drawn before the test for the local player, so each machine uses up the same random numbers.
    // The kill branch draws its row outside that test for the same reason.
    int sound = gFragText[kKillTexts + ((int64_t(gameRand()) * kSuicideTexts) >> 15)].sound;
    if (nVictim == gLocalPlayer && pVictim->chokeTime <= 0) {
      std::snprintf(text, sizeof text, "You killed yourself!");
      if (sounds) PlaySound2D(sound);
    }
  } else {
    pKiller->fragCount++;
    pKiller->frags[nVictim]++;
    if (team) {
      // The mask keeps the index inside the eight scores. Killing a team mate costs the team a
      // point, though the killer's own count still rises.
      int t = pKiller->team & 7;
      if (pKiller->team == pVictim->team) {
        gTeamScore[t]--;
      } else {
        gTeamScore[t]++;
        gTeamScoreFlash[t] += 120;
      }
    }
    const FragText& frag = gFragText[(int64_t(gameRand()) * kKillTexts) >> 15];
    std::snprintf(text, sizeof text, frag.text, gPlayerProfile[nKiller].name, gPlayerProfile[nVictim].name);
    if (sounds && nKiller == gLocalPlayer) PlaySound2D(frag.sound);
  }
  if (text[0]) viewPostMessage(text);
}

// A negative source, a free sprite slot or a creature gives no frag. A player who is the source of
// the fatal hit on himself passes the tests, and playerFrag counts it as a suicide.
void playerKillCredit(PlayerRecord* pVictim, int nSource) {
  if (nSource < 0 || nSource >= kMaxSprites || sprite[nSource].statnum >= kMaxStatus) return;
  if (!actIsPlayerType(sprite[nSource].type)) return;
  playerFrag(&gPlayerTable[sprite[nSource].type - kDudePlayer1], pVictim);
  evqSendChannel(nSource, kObjSprite, (pVictim->team & 1) ? 16 : 15, kCommandToggle);
}
