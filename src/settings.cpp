#include "src/settings.h"

#include <cstring>

#include "src/lib/bytes.h"
#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\settings";

const GameSettings kDefaultGameSettings{};
GameSettings gGameSettings;
NetGameSettings gNetGameSettings;
GameOptions gOptions;

void settingsResetOptions() { gOptions = GameOptions(); }

// ---- Records ---------------------------------------------------------------

namespace {

// The two directions of one field list.
class RecordWriter {
 public:
  explicit RecordWriter(uint8_t* p) : p_(p) {}
  void U8(const uint8_t& v) { *p_++ = v; }
  void U16(const uint16_t& v) { PutLE16(p_, v), p_ += 2; }
  void I16(const int16_t& v) { U16(uint16_t(v)); }
  void U32(const uint32_t& v) { PutLE32(p_, v), p_ += 4; }
  void I32(const int32_t& v) { U32(uint32_t(v)); }
  void Text(const char* s, size_t n) { std::memcpy(p_, s, n), p_ += n; }
  uint8_t* p_;
};

class RecordReader {
 public:
  explicit RecordReader(const uint8_t* p) : p_(p) {}
  void U8(uint8_t& v) { v = *p_++; }
  void U16(uint16_t& v) { v = GetLE16(p_), p_ += 2; }
  void I16(int16_t& v) { v = GetLE16s(p_), p_ += 2; }
  void U32(uint32_t& v) { v = GetLE32(p_), p_ += 4; }
  void I32(int32_t& v) { v = GetLE32s(p_), p_ += 4; }
  void Text(char* s, size_t n) {
    std::memcpy(s, p_, n);
    s[n - 1] = '\0';
    p_ += n;
  }
  const uint8_t* p_;
};

template <class Io, class S>
void GameSettingsFields(Io& io, S& s) {
  io.U8(s.gameType);
  io.U8(s.difficulty);
  io.I32(s.episode);
  io.I32(s.level);
  io.Text(s.mapFile, sizeof s.mapFile);
  io.Text(s.song, sizeof s.song);
  io.I32(s.cdTrack);
  io.Text(s.saveFile, sizeof s.saveFile);
  io.Text(s.saveTitle, sizeof s.saveTitle);
  io.I16(s.saveSlot);
  io.I32(s.saveByteCount);
  io.I32(s.mapCRC);
  io.U8(s.monsters);
  io.U32(s.levelFlags);
  io.U32(s.gameOptions);
  io.U8(s.weapons);
  io.U8(s.items);
  io.U8(s.respawn);
  io.U8(s.reserved);
  io.I32(s.monsterRespawnTime);
  io.I32(s.weaponRespawnTime);
  io.I32(s.itemRespawnTime);
  io.I32(s.specialRespawnTime);
}

template <class Io, class S>
void NetGameSettingsFields(Io& io, S& s) {
  io.U16(s.version);
  io.U8(s.gameType);
  io.U8(s.difficulty);
  io.U8(s.monsters);
  io.U8(s.weapons);
  io.U8(s.items);
  io.U8(s.respawn);
  io.U8(s.episode);
  io.U8(s.level);
  io.I32(s.reserved);
  io.U8(s.userMap);
  io.Text(s.userMapName, sizeof s.userMapName);
}

}  // namespace

void GameSettingsWrite(const GameSettings& s, uint8_t out[kGameSettingsSize]) {
  RecordWriter w(out);
  GameSettingsFields(w, s);
  dassert(w.p_ - out == kGameSettingsSize);
}

void GameSettingsRead(GameSettings* s, const uint8_t in[kGameSettingsSize]) {
  RecordReader r(in);
  GameSettingsFields(r, *s);
  dassert(r.p_ - in == kGameSettingsSize);
}

void NetGameSettingsWrite(const NetGameSettings& s, uint8_t out[kNetGameSettingsSize]) {
  RecordWriter w(out);
  NetGameSettingsFields(w, s);
  dassert(w.p_ - out == kNetGameSettingsSize);
}

void NetGameSettingsRead(NetGameSettings* s, const uint8_t in[kNetGameSettingsSize]) {
  RecordReader r(in);
  NetGameSettingsFields(r, *s);
  dassert(r.p_ - in == kNetGameSettingsSize);
}

