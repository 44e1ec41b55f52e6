// STAND-IN for the player module's record, level preparation and update
// (issue 21): the record holds only what the world and the actors use, a
// player is cleared for a level but its input moves nothing, and the packed
// record carries the fields the record has at their places.  The entry
// points the world and the actors call (src/player.h): no spawn or eye
// heights of its own, a power-up's time is what the record holds (pack items
// are not told apart); playerInSeq and playerSurfaceSound follow their full
// rules.  See standin.h.
#include <cstring>

#include "src/actor.h"
#include "src/engine/world.h"
#include "src/lib/record.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/standin/standin.h"
#include "src/tile.h"

PlayerProfile gPlayerProfile[kMaxPlayers];

namespace {

template <class Rec, class Field>
void PlayerProfileFields(Rec& p, Field f) {
  f(0, p.autoAim);
  f(1, p.skill);
  f.Text(5, p.name);
}
static_assert(5 + 12 == kPlayerProfileSize);

}  // namespace

void PlayerProfileWrite(const PlayerProfile& profile, uint8_t out[kPlayerProfileSize]) {
  PlayerProfileFields(profile, FieldWriter{out});
}

void PlayerProfileRead(PlayerProfile* profile, const uint8_t in[kPlayerProfileSize]) {
  PlayerProfileFields(*profile, FieldReader{in});
}

void playerClearForLevel(int32_t nPlayer, int32_t keep) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return;
  PlayerRecord& p = gPlayerTable[nPlayer];
  if (!(keep & 1)) p = PlayerRecord();
  p.team = gGameSettings.gameType == 3 ? (nPlayer & 1) : nPlayer;
}

void playerUpdate(PlayerRecord*) {}

// No player sprite yet: the ears stand where the view starts.
static SpriteRec gStandinListener;

void standinPlaceListener(int32_t x, int32_t y, int32_t z, int16_t angle, int16_t sector) {
  gStandinListener = SpriteRec{};
  gStandinListener.x = x;
  gStandinListener.y = y;
  gStandinListener.z = z;
  gStandinListener.angle = angle;
  gStandinListener.sectnum = sector;
  sfxSetListener(&gStandinListener);
}

void playerWriteRecord(int32_t nPlayer, uint8_t out[kPlayerRecordSize]) {
  std::memset(out, 0, kPlayerRecordSize);
  const PlayerRecord& p = gPlayerTable[nPlayer];
  FieldWriter f{out};
  PlayerInputWrite(p.input, out + 12);
  f(189, uint8_t(p.curWeapon));
  f(190, uint8_t(p.nextWeapon));
  f(195, p.weaponState);
  f.Bytes(203, p.hasWeapon);
  for (int i = 0; i < kMaxAmmoTypes; i++) f(385 + 4 * i, p.ammoCount[i]);
  f(746, p.team);
}

PlayerRecord gPlayerTable[kMaxPlayers];
int32_t gLocalPlayer = 0;
int32_t gViewedPlayer = 0;

bool playerInSeq(int nPlayer, int n) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return false;
  int nSprite = gPlayerTable[nPlayer].nSprite;
  if (nSprite < 0 || nSprite >= kMaxSprites || !actIsDudeType(sprite[nSprite].type)) return false;
  int nXSprite = sprite[nSprite].extra;
  if (nXSprite <= 0) return false;
  return seqIdOf(kSeqSprite, nXSprite) == gDudeInfo[sprite[nSprite].type - kDudeBase].seqStartID + n &&
         seqFrameOf(kSeqSprite, nXSprite) >= 0;
}

int playerPowerupTime(int nPlayer, int n) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers || n < 0 || n >= kMaxPowerUps) return 0;
  return gPlayerTable[nPlayer].powerupTime[n];
}

void playerSpawnAtStart(int) {}

void playerUpdateEyeHeights(int) {}

void playerSurfaceSound(PlayerRecord* pPlayer) {
  static const int16_t kSurfaceSound[kSurfMax] = {-1, 600, 601, 602, 603, 604, 605, 605, 605, 600, 605, 605, 605, 604, 603};
  int nSprite = pPlayer->nSprite;
  if (nSprite < 0 || nSprite >= kMaxSprites || sprite[nSprite].extra <= 0) return;
  int32_t hit = gSpriteContact[sprite[nSprite].extra].floorHit;
  if (!hit) return;
  int surface = tileSurfaceOfHit(hit);
  if (surface > 0 && surface < kSurfMax) sfxStartOnSprite(&sprite[nSprite], kSurfaceSound[surface], -1, 0);
}

bool playerPackIsOn(PlayerRecord* pPlayer, int k) { return k >= 0 && k < kMaxPackItems && pPlayer->pack[k].on; }

int playerPackPercent(PlayerRecord* pPlayer, int k) {
  return k >= 0 && k < kMaxPackItems ? pPlayer->pack[k].percent : 0;
}

void playerUsePackItem(PlayerRecord* pPlayer, int k) {
  if (k < 1 || k >= kMaxPackItems || pPlayer->pack[k].percent == 0) return;
  pPlayer->pack[k].on ^= 1;
}
