// STAND-IN for the player module's record, level preparation and update
// (issue 21): the record holds only what the world and the actors use, a
// player is cleared for a level but its input moves nothing, and the packed
// record carries the fields the record has at their places.  See standin.h.
#include <cstring>

#include "src/engine/world.h"
#include "src/lib/record.h"
#include "src/sfx.h"
#include "src/standin/standin.h"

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

int32_t playerFragCount(int32_t) { return 0; }

void playerTakeTeamScores() {}
