// STAND-INS: the interfaces of game modules that later work builds, as the
// program's start-up, main loop and shut-down call them, each with the
// smallest body that lets the program run honestly (nothing pretends to be
// a finished module; what is missing is said at each section).  When a real
// module lands, its section here and its file in src/standin/ are deleted
// and the callers include the real header instead.
#pragma once

#include <cstdint>

#include "src/actor_services.h"  // kMaxPlayers
#include "src/settings.h"

// ---- Screen, palettes and gamma (src/standin/screen_view.cpp) ---------------

extern int32_t gGamma;
extern int32_t gGammaLevels;
// Engine start and the gamma table; fatal "Gamma table not found".
void scrLoadGamma();
void scrCreateStdColors();
void scrSetGameMode(int32_t mode, int32_t width, int32_t height);
void scrSetGamma(int32_t level);
// Presents the frame (the engine's page flip).
void scrShowPage();
// Palette fades on the VGA DAC: from the palette last sent to it towards a
// colour, or from the colour back to the current palette; t is 16.16.
void scrSetupFade(uint8_t red, uint8_t green, uint8_t blue);
void scrSetupUnfade();
void scrFadeAmount(int32_t t);
// scrReadPalettes and scrApplyPalette are shell services (shell.h).

// ---- View (src/standin/screen_view.cpp) -----------------------------------
// Draws the 3-D world from the level's start point; no status bar, no
// weapon, no messages, no automap.

extern int32_t gViewSize;
// Where the level stand-in put the camera: the map's start.
struct StartPoint {
  int32_t x = 0, y = 0, z = 0;
  int16_t angle = 0, sector = -1;
};
extern StartPoint gStandinStart;
void viewInit();
void viewDrawScreen();
void viewLoadingScreen(int32_t tile, const char* title, const char* line1, const char* line2);

// ---- Configuration file use (src/standin/config.cpp) ----------------------
// Reads and writes back the screen, sound, controller and player keys only.

extern int32_t ScreenMode, ScreenWidth, ScreenHeight;
extern int32_t ControllerType;
extern char PlayerName[12];
void ChooseSetupFile();
void WriteSetup();

// ---- Input sampling and controls (src/standin/input_net_tick.cpp) ---------

void ctrlInit();
void ctrlTerm();
void ctrlClearKeys();
void ctrlSampleInput();
bool ctrlJoystickNeedsCalibration();

// ---- Network layer, single player only (src/standin/input_net_tick.cpp) ---

constexpr int kInputFifoSize = 256;
constexpr int kPlayerInputSize = 22;

struct PlayerInput {
  uint32_t flags = 0;
  int8_t forward = 0;
  int16_t turn = 0;
  int8_t strafe = 0;
  uint32_t buttons = 0;
  uint32_t actions = 0;
  uint32_t items = 0;
  int8_t weapon = 0;
  int8_t look = 0;
};

extern PlayerInput gInput;
extern PlayerInput gFifoInput[kInputFifoSize][kMaxPlayers];
extern uint32_t gNetFifoHead[kMaxPlayers];
extern uint32_t gNetFifoTail;
extern int32_t gNetFifoLag;
extern int32_t gNetPlayers;
void netInitUsers();
void netProcessPackets();
void netBarrier();
void netSendProfile(int32_t player);
void netSendGameSettings();
void netSendKeepAlives();
void netLeaveGame();
void netResetState();
void netCheckSync();
// The input service's body (shell.h routes netPollInput here).
void netPollInputStandIn();

// ---- Game tick and level start (src/standin/input_net_tick.cpp) -----------
// The world modules only: no players, actors, sound or view state.

void RunGameTick();
void BeginLevel(GameSettings* settings);
void ProcessKeys();
// The hash the run controls log per tick: CRC-32 of the sprite, sector,
// wall and extension arrays and the game clocks.
uint32_t gameStateHash();
// Where the ears are until the local player's sprite exists: the start.
extern SpriteRec gStandinListener;

// ---- Online services (src/standin/online.cpp): none exist here ------------

int32_t mpathInit();
int32_t engageInit();
int32_t heatInit();
int32_t tenDrekoInit();
void tenPreGame();

// ---- Menus, messages, end of level (src/standin/menus.cpp) ----------------

void SetupMenus();
void menuCloseAll();
void menuOpenMain();
bool menuIsOpen();
void menuProcessKeys();
void menuDraw();
void menuFreePreviews();
void LoadingScreen(const char* title, const char* line);
void msgEntryProcess();
void EndGameProcessKeys();
void EndGameDraw();

// ---- Saved games and demos (src/standin/menus.cpp) ------------------------

void ScanSaveSlots();

class CDemo {
 public:
  bool Create(const char* name);
  void Finish();
  bool SetupPlayback(const char* name);
  void ScanDemos();
  void NextDemo();
  void Playback();
  void StopPlayback();
  bool recording = false;   // at0
  bool playing = false;     // at1
  bool playbackNamed = false;
  int32_t demoCount = 0;
};
extern CDemo gDemo;

// ---- Players, weapons and the choke (src/standin/menus.cpp) ---------------

struct Choke {
  int32_t qavId = -1;
};
extern Choke gChoke;
void playerModuleInit();
void weaponLoadQavs();
void chokeOnHit();
void chokeLoad(Choke* choke, int32_t qavId, void (*onHit)());

// ---- The shell services these stand-ins answer ----------------------------

// Installs the game's ShellServices (netPollInput, ctrlKeyEvent, ReadSetup,
// scrReadPalettes, scrApplyPalette, viewSetWindowSize); the rest stay the
// recording doubles.
void standinInstallServices();
