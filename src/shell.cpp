/*
 * Holds the shell's shared state and the small routines on it, and passes the remaining calls on
 * to the installed ShellServices. The largest part is the saved-game machinery: handlers link
 * themselves into a ring sorted by block, and Run walks that ring, calling Save or Load on each.
 * The handlers move their data with ReadBytes and WriteBytes, which go to the stream last given to
 * SetStream. An error raised here can return to its caller when it is trapped, so code after
 * errRaise still has to leave a sound state.
 */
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
int32_t gLogicTicks = 0;

// Relaxed order is enough for the bare tick count; it does not make other data written by the
// timer task visible.
int32_t ctrlTime() { return gGameClock.load(std::memory_order_relaxed); }

static void PromptCenter() { std::printf("Center the joystick and press a button\n"); }
static void PromptUpperLeft() { std::printf("Move joystick to upper-left corner and press a button\n"); }
static void PromptLowerRight() { std::printf("Move joystick to lower-right corner and press a button\n"); }
static void PromptThrottle() { std::printf("Center the throttle control and press a button\n"); }
static void PromptRudder() { std::printf("Center the rudder control and press a button\n"); }

// Callers index this by calibration step, so the order is fixed. A list that is too short would
// still compile and leave null pointers at the end.
void (*const ctrlCalibrationPrompt[kCalibrationPrompts])() = {
    PromptCenter, PromptUpperLeft, PromptLowerRight, PromptThrottle, PromptRudder,
};

// ---- Memory ----------------------------------------------------------------

void* CacheHeapAlloc(int32_t size) {
  // Returns null before the heap exists and for sizes of zero or less, so callers have to test the
  // result.
  if (Resource::heap == nullptr || size <= 0) return nullptr;
  return Resource::heap->Allocate(size);
}

void CacheHeapFree(void* block) {
  if (Resource::heap) Resource::heap->Free(block);
}

// ---- Game settings and state -----------------------------------------------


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

// ---- View ------------------------------------------------------------------

SpritePrevLoc gSpritePrevLoc[4096];
uint8_t gSpritePrevLocSet[4096 >> 3];
uint8_t transbuffer[65536];

// ---- Tallies ---------------------------------------------------------------

KillTally gKillTally;
SecretTally gSecretTally;

void SecretTally::Discover(int32_t kind) {
  if (kind < 0) {
    // The return below matters when the error is trapped: a negative kind must not be counted as a
    // super secret.
    errSetSource("src\\endgame", __LINE__);
    errRaise("Invalid secret type %d triggered.", kind);
    return;
  }
  if (kind == 0)
    found++;
  else
    superFound++;
  // Other game types post no message and also draw no number from gameRand.
  if (gGameSettings.gameType == 0) {
    if (gameRand() < 0x4000)
      viewPostMessage("A secret is revealed.");
    else
      viewPostMessage("You found a secret.");
  }
}

// ---- Saved games -----------------------------------------------------------

int MemorySaveStream::Read(void* buffer, int32_t count) {
  // Compares with the bytes left instead of adding to position, which relies on position never
  // being past the end. With 10 bytes and position 8, a count of 3 exceeds the 2 left: EIO,
  // nothing copied, position unchanged.
  if (count < 0 || size_t(count) > bytes.size() - position) return EIO;
  if (count > 0) std::memcpy(buffer, bytes.data() + position, size_t(count));
  position += size_t(count);
  return 0;
}

int MemorySaveStream::Write(const void* buffer, int32_t count) {
  if (count < 0) return EINVAL;
  // Grows the buffer only as far as needed: 10 bytes, position 8 and count 4 give 12. Writing
  // after Rewind overwrites in place, and a shorter save leaves the old tail behind.
  if (position + size_t(count) > bytes.size()) bytes.resize(position + size_t(count));
  if (count > 0) std::memcpy(bytes.data() + position, buffer, size_t(count));
  position += size_t(count);
  return 0;
}

// Borrowed, not owned: nothing here deletes it, so the stream has to outlive its use or be
// replaced through SetStream.
static SaveStream* gSaveStream = nullptr;
static int32_t gBlockBytes = 0;
static int64_t gSaveBytesTotal = 0;
static bool gCountTotal = true;

// Linked to itself, the anchor is an empty ring, so inserting and removing need no null checks.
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
  // Created on first use, so a static handler in any source file can link itself whatever the
  // start-up order. As that happens inside the handler's constructor, the anchor is also destroyed
  // after such handlers, and their unlinking still finds it alive.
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
  // Has to come before the next line, which overwrites the only path from at to the old successor.
  at->next->prev = this;
  at->next = this;
}

SaveHandler::~SaveHandler() {
  prev->next = next;
  next->prev = prev;
  next = prev = this;
}

void SaveHandler::ReadBytes(void* buffer, int32_t count) {
  // Counted before the transfer, so BlockBytes includes a read that fails.
  gBlockBytes += count;
  int hFile = gSaveStream ? 0 : -1;
  dassert(hFile != -1);
  if (int err = gSaveStream->Read(buffer, count)) {
    // Nothing of an earlier block is taken for this one.
    if (count > 0) std::memset(buffer, 0, size_t(count));
    // When trapped, this returns and the handler's Load goes on with the zeros; Run notices the
    // error only once Load has returned.
    errSetSource("src\\loadsave", __LINE__);
    errRaise("File error #%d reading save file.", err);
  }
}

void SaveHandler::WriteBytes(const void* buffer, int32_t count) {
  gBlockBytes += count;
  // gBlockBytes grows in either case; only the running total leaves out KeepAll. A failed write is
  // counted too.
  if (gCountTotal) gSaveBytesTotal += count;
  int hFile = gSaveStream ? 0 : -1;
  dassert(hFile != -1);
  if (int err = gSaveStream->Write(buffer, count)) {
    errSetSource("src\\loadsave", __LINE__);
    errRaise("File error #%d writing save file.", err);
  }
}

// Returns the previous stream so that the caller can put it back afterwards.
SaveStream* SaveHandler::SetStream(SaveStream* stream) {
  SaveStream* old = gSaveStream;
  gSaveStream = stream;
  return old;
}

bool SaveHandler::Run(bool save) {
  SaveHandler& anchor = Anchor();
  for (SaveHandler* h = anchor.next; h != &anchor; h = h->next) {
    // Restarts the count for each handler, so BlockBytes gives the position within the current
    // block.
    gBlockBytes = 0;
    if (save) {
      h->Save();
    } else {
      h->Load();
      // A refused block ends the load: the blocks after it would be read
      // from the wrong place or against a world that is not there.
      if (errTrapped()) {
        gBlockBytes = 0;
        return false;
      }
    }
  }
  // Outside a walk BlockBytes reads 0.
  gBlockBytes = 0;
  return true;
}

void SaveHandler::SaveAll() { Run(true); }
void SaveHandler::KeepAll() {
  // Switched off just for this walk; WriteBytes checks it on each call.
  gCountTotal = false;
  Run(true);
  gCountTotal = true;
}
bool SaveHandler::LoadAll() { return Run(false); }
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
