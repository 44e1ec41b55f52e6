// What the support library, the engine and the game world use of the game
// shell: clocks, input, settings, palettes, view, sound, tallies, cut-scene
// stops and the saved-game handlers.
//
// Data lives here for real.  The routines whose real form needs parts of the
// shell not built yet forward to the installed ShellServices object; until
// the shell installs its own, a recording double (ShellDoubles) stands in.
// See docs/shell-services.md.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings.h"

struct SpriteRec;
struct WallRec;
struct SectorRec;

// ---- Clocks and input ------------------------------------------------------

// +1 at 120 Hz by the timer task, at interrupt time.
extern std::atomic<int32_t> gGameClock;
// Game-logic clock: +4 per game tick; event due times are on it.
extern int32_t gLogicClock;
// Game ticks since the level started: +1 per tick.
extern int32_t gLogicTicks;
// engineclock, which the timer task sets from gGameClock, is the engine's
// (src/engine/game_interface.h).

// The input service and the engine's idle hook during long drawing.
void netPollInput();
// The controller layer's time source: gGameClock.
int32_t ctrlTime();
// The keyboard interrupt's event routine; returns the code unchanged.
int32_t ctrlKeyEvent(int32_t code, int32_t pressed);
// The joystick calibration prompts, in the order calibration asks for them:
// centre, upper left, lower right, throttle, rudder.
constexpr int kCalibrationPrompts = 5;
extern void (*const ctrlCalibrationPrompt[kCalibrationPrompts])();
// The game's configuration reader.
void ReadSetup();

// ---- Memory ----------------------------------------------------------------

// A block of the resource heap, or null when it has none; never purges.
void* CacheHeapAlloc(int32_t size);
void CacheHeapFree(void* block);

// ---- Game settings and state -----------------------------------------------

// GameSettings, gGameSettings and their byte image: settings.h.

// The players in the game: the first connection, and per player the next
// (-1 ends the list).  Start state: one local player, number 0.
extern int16_t myconnectindex;
extern int16_t gConnectFirst;
extern int16_t gConnectNext[8];
extern int16_t gConnectCount;

// [Options] settings of the configuration file.
extern int32_t AdultContent;
extern int32_t Detail;
// Put in front of a user map's name.
extern char UserPath[144];

// The screen module's fog flag.
extern uint8_t gFogMode;
// A level is running (saved in the levels' block).
extern uint8_t gGameStarted;
// A level start is pending; the main loop starts the level at the end of its pass.
extern uint8_t gStartNewGame;

// ---- Palettes and screen ---------------------------------------------------

void scrReadPalettes();
void scrApplyPalette();

// ---- View ------------------------------------------------------------------

struct SpritePrevLoc {
  int32_t x, y, z, angle;
};
// Per sprite, its location at the start of the tick.
extern SpritePrevLoc gSpritePrevLoc[4096];
// Per sprite, one bit: its previous location is recorded (the view's
// interpolation bitmap).  A sprite that jumped has its bit cleared.
extern uint8_t gSpritePrevLocSet[4096 >> 3];
// The 64 KB translucency table that the palette set-up loads.
extern uint8_t transbuffer[65536];

void viewPostMessage(const char* text);
// kind 0: a 32-bit value, 1: a 16-bit value.
void viewTrackValue(void* address, int32_t kind);
void viewBackupSpriteLoc(int32_t sprite, SpriteRec* s);
void viewInterpolateWall(int32_t wall, WallRec* w);
void viewInterpolateSector(int32_t sector, SectorRec* s);
void viewDecorateSprites(int32_t camX, int32_t camY, int32_t camZ);
void viewSetWindowSize(int32_t size);

// ---- Sound -----------------------------------------------------------------
// The sound modules themselves: src/sound.h (channels, songs), src/sfx.h
// (3-D sounds), src/asound.h (ambient sounds).

// ---- Tallies and menus -----------------------------------------------------

class LevelTally {
 public:
  void SetTotal(int32_t n) { total = n; }
  void AddTotal(int32_t n) { total += n; }
  int32_t total = 0;
  int32_t count = 0;
};

// Enemies in the level and enemies killed.
class KillTally : public LevelTally {
 public:
  void Reset() { total = count = 0; }
  // total := the dudes of the dude list that count as enemies; fatal for a
  // sprite there that is not a dude.
  void CountEnemies();
  // A dude of the dude list that counts as an enemy died.
  void CountKill(int32_t nSprite);
};

class SecretTally {
 public:
  void SetTotal(int32_t n) { total = n; }
  // kind 0 a secret, any other a super secret; negative kinds are fatal.
  void Discover(int32_t kind);
  void Reset() { total = found = superFound = 0; }
  int32_t total = 0;
  int32_t found = 0;
  int32_t superFound = 0;
};

extern KillTally gKillTally;
extern SecretTally gSecretTally;

void menuCollectLevelTitles();

// ---- Movies and stops ------------------------------------------------------

void moviePlay(const char* file, int32_t sound);
void moviePlayWithAudioFile(const char* file, const char* soundFile);
void creditsClearScreen();

// ---- Saved games -----------------------------------------------------------

// Where the blocks go: the open saved game, or memory in tests.
class SaveStream {
 public:
  virtual ~SaveStream() = default;
  // 0, or the system error number of a failed transfer.
  virtual int Read(void* buffer, int32_t count) = 0;
  virtual int Write(const void* buffer, int32_t count) = 0;
};

class MemorySaveStream : public SaveStream {
 public:
  int Read(void* buffer, int32_t count) override;
  int Write(const void* buffer, int32_t count) override;
  void Rewind() { position = 0; }
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

// The order of the blocks in a saved game.  Handlers link in this order
// whatever order the static constructors run in.
enum class SaveBlock : int32_t {
  Main, Ai, Messages, Warps, Mirrors, Sequences, Weapons, EventQueue,
  Triggers, Players, Actors, Controls, Levels, EndGame, View, MainModule,
};

// Every module that keeps state across a save owns one static object of a
// class derived from this; Load reads exactly what Save writes.
class SaveHandler {
 public:
  explicit SaveHandler(SaveBlock block);
  virtual ~SaveHandler();
  SaveHandler(const SaveHandler&) = delete;
  SaveHandler& operator=(const SaveHandler&) = delete;

  // The base's are fatal: "Pure virtual function called".
  virtual void Load();
  virtual void Save();

  // Fatal "File error #%d reading save file." / "... writing save file.".
  void ReadBytes(void* buffer, int32_t count);
  void WriteBytes(const void* buffer, int32_t count);

  // The open saved game; null when none is open.
  static SaveStream* SetStream(SaveStream* stream);
  // Every handler's block in order through the current stream.  Inside a
  // refusal section (ErrorTrap, src/lib/error.h) a block whose load was
  // refused ends the load: LoadAll returns false and the handlers after it
  // are not run.  A failed read fills the buffer with zeros.
  static void SaveAll();
  static bool LoadAll();
  // SaveAll for a copy the program keeps for itself (not in the total).
  static void KeepAll();
  // Bytes of the block being transferred, and all bytes written since start.
  static int32_t BlockBytes();
  static int64_t TotalBytesWritten();

  SaveHandler* next;
  SaveHandler* prev;
  const SaveBlock block;

 private:
  SaveHandler();  // the ring's anchor
  static SaveHandler& Anchor();
  static bool Run(bool save);
};

// ---- The services behind the forwarding routines ---------------------------

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual void NetPollInput() = 0;
  virtual int32_t CtrlKeyEvent(int32_t code, int32_t pressed) = 0;
  virtual void ReadSetup() = 0;
  virtual void ScrReadPalettes() = 0;
  virtual void ScrApplyPalette() = 0;
  virtual void ViewPostMessage(const char* text) = 0;
  virtual void ViewTrackValue(void* address, int32_t kind) = 0;
  virtual void ViewBackupSpriteLoc(int32_t sprite, SpriteRec* s) = 0;
  virtual void ViewInterpolateWall(int32_t wall, WallRec* w) = 0;
  virtual void ViewInterpolateSector(int32_t sector, SectorRec* s) = 0;
  virtual void ViewDecorateSprites(int32_t camX, int32_t camY, int32_t camZ) = 0;
  virtual void ViewSetWindowSize(int32_t size) = 0;
  virtual void MenuCollectLevelTitles() = 0;
  virtual void MoviePlay(const char* file, int32_t sound) = 0;
  virtual void MoviePlayWithAudioFile(const char* file, const char* soundFile) = 0;
  virtual void CreditsClearScreen() = 0;
};

// Installs the shell's services (null puts the doubles back); returns the
// previous ones.
ShellServices* shellInstall(ShellServices* services);
ShellServices& shellServices();

// What the doubles saw.
struct ShellCalls {
  std::atomic<int32_t> netPollInput{0};
  std::atomic<int32_t> keyEvents{0};  // at interrupt time
  std::atomic<int32_t> lastKeyCode{-1};
  std::atomic<int32_t> lastKeyPressed{-1};
  int32_t readSetup = 0;
  int32_t scrReadPalettes = 0;
  int32_t scrApplyPalette = 0;
  int32_t messages = 0;
  char lastMessage[128] = {};
  int32_t trackedValues = 0;
  void* lastTrackedAddress = nullptr;
  int32_t lastTrackedKind = -1;
  int32_t spriteBackups = 0;
  int32_t lastBackupSprite = -1;
  int32_t wallInterpolations = 0;
  int32_t lastInterpolatedWall = -1;
  int32_t sectorInterpolations = 0;
  int32_t lastInterpolatedSector = -1;
  int32_t decorateSprites = 0;
  int32_t lastCamera[3] = {};
  int32_t windowSize = -1;
  int32_t levelTitles = 0;
  int32_t movies = 0;
  char lastMovie[144] = {};
  int32_t lastMovieSound = 0;
  char lastMovieAudio[144] = {};
  int32_t screenClears = 0;
};

// Records every call and does nothing else.  The shell may derive from it while only some of its
// services exist.
class ShellDoubles : public ShellServices {
 public:
  void NetPollInput() override;
  int32_t CtrlKeyEvent(int32_t code, int32_t pressed) override;
  void ReadSetup() override;
  void ScrReadPalettes() override;
  void ScrApplyPalette() override;
  void ViewPostMessage(const char* text) override;
  void ViewTrackValue(void* address, int32_t kind) override;
  void ViewBackupSpriteLoc(int32_t sprite, SpriteRec* s) override;
  void ViewInterpolateWall(int32_t wall, WallRec* w) override;
  void ViewInterpolateSector(int32_t sector, SectorRec* s) override;
  void ViewDecorateSprites(int32_t camX, int32_t camY, int32_t camZ) override;
  void ViewSetWindowSize(int32_t size) override;
  void MenuCollectLevelTitles() override;
  void MoviePlay(const char* file, int32_t sound) override;
  void MoviePlayWithAudioFile(const char* file, const char* soundFile) override;
  void CreditsClearScreen() override;
};

// The doubles installed by default, and their record.
ShellDoubles& shellDoubles();
ShellCalls& shellCalls();
// Zeroes the record.
void shellResetCalls();
