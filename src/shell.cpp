#include "src/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/qheap.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"

static constexpr char kSourceName[] = "src\\dreko";

// ---- Clocks and input ------------------------------------------------------

std::atomic<int32_t> gGameClock{0};
int32_t gLogicClock = 0;

int32_t ctrlTime() { return gGameClock.load(std::memory_order_relaxed); }

static void PromptCenter() { std::printf("Center the joystick and press a button\n"); }
static void PromptUpperLeft() { std::printf("Move joystick to upper-left corner and press a button\n"); }
static void PromptLowerRight() { std::printf("Move joystick to lower-right corner and press a button\n"); }
static void PromptThrottle() { std::printf("Center the throttle control and press a button\n"); }
static void PromptRudder() { std::printf("Center the rudder control and press a button\n"); }

void (*const ctrlCalibrationPrompt[kCalibrationPrompts])() = {
    PromptCenter, PromptUpperLeft, PromptLowerRight, PromptThrottle, PromptRudder,
};

// ---- Memory ----------------------------------------------------------------

void* CacheHeapAlloc(int32_t size) {
  if (Resource::heap == nullptr || size <= 0) return nullptr;
  return Resource::heap->Allocate(size);
}

void CacheHeapFree(void* block) {
  if (Resource::heap) Resource::heap->Free(block);
}

// ---- Game settings and state -----------------------------------------------

GameSettings gGameSettings;

int16_t myconnectindex = 0;
int16_t gConnectFirst = 0;
int16_t gConnectNext[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
int16_t gConnectCount = 1;

int32_t AdultContent = 0;
int32_t Detail = 4;
char UserPath[144] = {};

uint8_t gFogMode = 0;
uint8_t gGameStarted = 0;
uint8_t gStartNewGame = 0;

namespace {

// Field by field at the record's offsets.
class SettingsWriter {
 public:
  explicit SettingsWriter(uint8_t* p) : p_(p) {}
  void U8(uint8_t v) { *p_++ = v; }
  void I16(int16_t v) { PutLE16(p_, uint16_t(v)), p_ += 2; }
  void U32(uint32_t v) { PutLE32(p_, v), p_ += 4; }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void Text(const char* s, size_t n) { std::memcpy(p_, s, n), p_ += n; }
  uint8_t* p_;
};

class SettingsReader {
 public:
  explicit SettingsReader(const uint8_t* p) : p_(p) {}
  uint8_t U8() { return *p_++; }
  int16_t I16() { return int16_t(GetLE16((p_ += 2) - 2)); }
  uint32_t U32() { return GetLE32((p_ += 4) - 4); }
  int32_t I32() { return int32_t(U32()); }
  void Text(char* s, size_t n) {
    std::memcpy(s, p_, n);
    s[n - 1] = '\0';
    p_ += n;
  }
  const uint8_t* p_;
};

}  // namespace

void GameSettingsWrite(const GameSettings& s, uint8_t out[kGameSettingsSize]) {
  SettingsWriter w(out);
  w.U8(s.gameType);
  w.U8(s.difficulty);
  w.I32(s.episode);
  w.I32(s.level);
  w.Text(s.mapFile, sizeof s.mapFile);
  w.Text(s.song, sizeof s.song);
  w.I32(s.cdTrack);
  w.Text(s.saveFile, sizeof s.saveFile);
  w.Text(s.saveTitle, sizeof s.saveTitle);
  w.I16(s.saveSlot);
  w.I32(s.saveByteCount);
  w.I32(s.mapCRC);
  w.U8(s.monsters);
  w.U32(s.levelFlags);
  w.U32(s.gameOptions);
  w.U8(s.weapons);
  w.U8(s.items);
  w.U8(s.respawn);
  w.U8(s.reserved);
  w.I32(s.monsterRespawnTime);
  w.I32(s.weaponRespawnTime);
  w.I32(s.itemRespawnTime);
  w.I32(s.specialRespawnTime);
  dassert(w.p_ - out == kGameSettingsSize);
}

void GameSettingsRead(GameSettings* s, const uint8_t in[kGameSettingsSize]) {
  SettingsReader r(in);
  s->gameType = r.U8();
  s->difficulty = r.U8();
  s->episode = r.I32();
  s->level = r.I32();
  r.Text(s->mapFile, sizeof s->mapFile);
  r.Text(s->song, sizeof s->song);
  s->cdTrack = r.I32();
  r.Text(s->saveFile, sizeof s->saveFile);
  r.Text(s->saveTitle, sizeof s->saveTitle);
  s->saveSlot = r.I16();
  s->saveByteCount = r.I32();
  s->mapCRC = r.I32();
  s->monsters = r.U8();
  s->levelFlags = r.U32();
  s->gameOptions = r.U32();
  s->weapons = r.U8();
  s->items = r.U8();
  s->respawn = r.U8();
  s->reserved = r.U8();
  s->monsterRespawnTime = r.I32();
  s->weaponRespawnTime = r.I32();
  s->itemRespawnTime = r.I32();
  s->specialRespawnTime = r.I32();
  dassert(r.p_ - in == kGameSettingsSize);
}

// ---- View ------------------------------------------------------------------

SpritePrevLoc gSpritePrevLoc[4096];
uint8_t gSpritePrevLocSet[4096 >> 3];
uint8_t transbuffer[65536];

// ---- Tallies ---------------------------------------------------------------

KillTally gKillTally;
SecretTally gSecretTally;

void SecretTally::Discover(int32_t kind) {
  if (kind < 0) {
    errSetSource("src\\endgame", __LINE__);
    errRaise("Invalid secret type %d triggered.", kind);
    return;
  }
  if (kind == 0)
    found++;
  else
    superFound++;
  if (gGameSettings.gameType == 0) {
    if (gameRand() < 0x4000)
      viewPostMessage("A secret is revealed.");
    else
      viewPostMessage("You found a secret.");
  }
}

// ---- Saved games -----------------------------------------------------------

int MemorySaveStream::Read(void* buffer, int32_t count) {
  if (count < 0 || size_t(count) > bytes.size() - position) return EIO;
  if (count > 0) std::memcpy(buffer, bytes.data() + position, size_t(count));
  position += size_t(count);
  return 0;
}

int MemorySaveStream::Write(const void* buffer, int32_t count) {
  if (count < 0) return EINVAL;
  if (position + size_t(count) > bytes.size()) bytes.resize(position + size_t(count));
  if (count > 0) std::memcpy(bytes.data() + position, buffer, size_t(count));
  position += size_t(count);
  return 0;
}

static SaveStream* gSaveStream = nullptr;
static int32_t gBlockBytes = 0;
static int64_t gSaveBytesTotal = 0;

SaveHandler::SaveHandler() : next(this), prev(this), block(SaveBlock::Main) {}

void SaveHandler::Load() {
  errSetSource("src\\loadsave", __LINE__);
  errRaise("Pure virtual function called");
}

void SaveHandler::Save() {
  errSetSource("src\\loadsave", __LINE__);
  errRaise("Pure virtual function called");
}

SaveHandler& SaveHandler::Anchor() {
  static SaveHandler anchor;
  return anchor;
}

// The ring runs anchor -> blocks in SaveBlock order -> anchor; a handler goes
// after every handler of its own or an earlier block.
SaveHandler::SaveHandler(SaveBlock b) : block(b) {
  SaveHandler& anchor = Anchor();
  SaveHandler* at = &anchor;
  while (at->next != &anchor && at->next->block <= b) at = at->next;
  next = at->next;
  prev = at;
  at->next->prev = this;
  at->next = this;
}

SaveHandler::~SaveHandler() {
  prev->next = next;
  next->prev = prev;
  next = prev = this;
}

void SaveHandler::ReadBytes(void* buffer, int32_t count) {
  gBlockBytes += count;
  int hFile = gSaveStream ? 0 : -1;
  dassert(hFile != -1);
  if (int err = gSaveStream->Read(buffer, count)) {
    errSetSource("src\\loadsave", __LINE__);
    errRaise("File error #%d reading save file.", err);
  }
}

void SaveHandler::WriteBytes(const void* buffer, int32_t count) {
  gBlockBytes += count;
  gSaveBytesTotal += count;
  int hFile = gSaveStream ? 0 : -1;
  dassert(hFile != -1);
  if (int err = gSaveStream->Write(buffer, count)) {
    errSetSource("src\\loadsave", __LINE__);
    errRaise("File error #%d writing save file.", err);
  }
}

SaveStream* SaveHandler::SetStream(SaveStream* stream) {
  SaveStream* old = gSaveStream;
  gSaveStream = stream;
  return old;
}

void SaveHandler::Run(bool save) {
  SaveHandler& anchor = Anchor();
  for (SaveHandler* h = anchor.next; h != &anchor; h = h->next) {
    gBlockBytes = 0;
    if (save)
      h->Save();
    else
      h->Load();
  }
  gBlockBytes = 0;
}

void SaveHandler::SaveAll() { Run(true); }
void SaveHandler::LoadAll() { Run(false); }
int32_t SaveHandler::BlockBytes() { return gBlockBytes; }
int64_t SaveHandler::TotalBytesWritten() { return gSaveBytesTotal; }

// ---- Forwarding to the installed services ----------------------------------

void netPollInput() { shellServices().NetPollInput(); }
int32_t ctrlKeyEvent(int32_t code, int32_t pressed) { return shellServices().CtrlKeyEvent(code, pressed); }
void ReadSetup() { shellServices().ReadSetup(); }
void scrReadPalettes() { shellServices().ScrReadPalettes(); }
void scrApplyPalette() { shellServices().ScrApplyPalette(); }
void viewPostMessage(const char* text) { shellServices().ViewPostMessage(text); }
void viewTrackValue(void* address, int32_t kind) { shellServices().ViewTrackValue(address, kind); }
void viewBackupSpriteLoc(int32_t sprite, SpriteRec* s) { shellServices().ViewBackupSpriteLoc(sprite, s); }
void viewInterpolateWall(int32_t wall, WallRec* w) { shellServices().ViewInterpolateWall(wall, w); }
void viewInterpolateSector(int32_t sector, SectorRec* s) { shellServices().ViewInterpolateSector(sector, s); }
void viewDecorateSprites(int32_t camX, int32_t camY, int32_t camZ) {
  shellServices().ViewDecorateSprites(camX, camY, camZ);
}
void viewSetWindowSize(int32_t size) { shellServices().ViewSetWindowSize(size); }
void menuCollectLevelTitles() { shellServices().MenuCollectLevelTitles(); }
void moviePlay(const char* file, int32_t sound) { shellServices().MoviePlay(file, sound); }
void moviePlayWithAudioFile(const char* file, const char* soundFile) {
  shellServices().MoviePlayWithAudioFile(file, soundFile);
}
void creditsClearScreen() { shellServices().CreditsClearScreen(); }
