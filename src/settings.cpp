/*
 * Defines the global settings objects and converts two of the records to and from packed byte
 * images. The offsets of each record stand once, in a template that takes either a FieldWriter or
 * a FieldReader, so writing and reading cannot drift apart. The options have no byte image; they
 * are only reset.
 */
#include "src/settings.h"

#include <cstring>

#include "src/lib/record.h"

const GameSettings kDefaultGameSettings{};
GameSettings gGameSettings;
NetGameSettings gNetGameSettings;
GameOptions gOptions;

void settingsResetOptions() { gOptions = GameOptions(); }

// ---- Records ---------------------------------------------------------------

namespace {

// The stored layouts (src/lib/record.h).
template <class Rec, class Field>
void GameSettingsFields(Rec& s, Field f) {
  // Rec becomes const GameSettings when called with a FieldWriter and plain GameSettings with a
  // FieldReader.
  f(0, s.gameType);
  f(1, s.difficulty);
  f(2, s.episode);
  f(6, s.level);
  f.Text(10, s.mapFile);
  // The 144 characters of mapFile at 10 end at 154; song then ends at 298.
  f.Text(154, s.song);
  f(298, s.cdTrack);
  f.Text(302, s.saveFile);
  f.Text(318, s.saveTitle);
  f(334, s.saveSlot);
  f(336, s.saveByteCount);
  f(340, s.mapCRC);
  f(344, s.monsters);
  // The image has no padding, so this 32-bit field sits at an odd offset.
  f(345, s.levelFlags);
  f(349, s.gameOptions);
  f(353, s.weapons);
  f(354, s.items);
  f(355, s.respawn);
  f(356, s.reserved);
  f(357, s.monsterRespawnTime);
  f(361, s.weaponRespawnTime);
  f(365, s.itemRespawnTime);
  f(369, s.specialRespawnTime);
}
// A field added at the end must change this sum and kGameSettingsSize together.
static_assert(369 + 4 == kGameSettingsSize);

template <class Rec, class Field>
void NetGameSettingsFields(Rec& s, Field f) {
  f(0, s.version);
  f(2, s.gameType);
  f(3, s.difficulty);
  f(4, s.monsters);
  f(5, s.weapons);
  f(6, s.items);
  f(7, s.respawn);
  f(8, s.episode);
  f(9, s.level);
  f(10, s.reserved);
  f(14, s.userMap);
  f.Text(15, s.userMapName);
}
static_assert(15 + 13 == kNetGameSettingsSize);

}  // namespace

void GameSettingsWrite(const GameSettings& s, uint8_t out[kGameSettingsSize]) {
  GameSettingsFields(s, FieldWriter{out});
}

void GameSettingsRead(GameSettings* s, const uint8_t in[kGameSettingsSize]) {
  GameSettingsFields(*s, FieldReader{in});
}

void NetGameSettingsWrite(const NetGameSettings& s, uint8_t out[kNetGameSettingsSize]) {
  NetGameSettingsFields(s, FieldWriter{out});
}

void NetGameSettingsRead(NetGameSettings* s, const uint8_t in[kNetGameSettingsSize]) {
  NetGameSettingsFields(*s, FieldReader{in});
}
