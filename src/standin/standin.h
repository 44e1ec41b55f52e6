// STAND-INS: the interfaces of game modules that later work builds, as the
// program's start-up, main loop, game tick and level start call them, each
// with the smallest body that lets the program run honestly (nothing
// pretends to be a finished module; what is missing is said at each
// section, with the issue that builds the real module).  When a real module
// lands, its section here and its file in src/standin/ are deleted and the
// callers include the real header instead.
#pragma once

#include <cstdint>

#include "src/actor_services.h"  // kMaxPlayers, PlayerRecord
#include "src/controls.h"
#include "src/settings.h"

// ---- Screen, palettes and gamma (src/standin/screen_view.cpp; issue 22) -----

extern int32_t gGamma;
extern int32_t gGammaLevels;
// Engine start and the gamma table; fatal "Gamma table not found".
void scrLoadGamma();
void scrCreateStdColors();
void scrSetGameMode(int32_t mode, int32_t width, int32_t height);
void scrSetGamma(int32_t level);
// The 15 shade tables into the engine's slots (level start).
void scrLoadShadeTables();
// Presents the frame (the engine's page flip).
void scrShowPage();
// Palette fades on the VGA DAC: from the palette last sent to it towards a
// colour, or from the colour back to the current palette; t is 16.16.
void scrSetupFade(uint8_t red, uint8_t green, uint8_t blue);
void scrSetupUnfade();
void scrFadeAmount(int32_t t);
// scrReadPalettes and scrApplyPalette are shell services (shell.h).

// ---- View, interpolation, messages, automap (src/standin/screen_view.cpp;
// issue 22) -------------------------------------------------------------------
// Draws the 3-D world from the viewed player's start position; no status
// bar, weapon, messages or automap, no interpolation or prediction.

extern int32_t gViewSize;
extern int32_t gViewMode;  // 3 the 3-D view, 4 the map
extern int32_t gMapZoom;   // 64..4096
// The delirium offsets the in-game keys write: roll, turn and pitch.
extern int32_t gScreenTilt;
extern int32_t gDeliriumTurn;
extern int32_t gDeliriumPitch;
void viewInit();
void viewDrawScreen();
void viewLoadingScreen(int32_t tile, const char* title, const char* line1, const char* line2);
// Mode 3 gives the map; any other the 3-D view with the size applied again.
void viewToggleMap(int32_t mode);
void viewClearInterpolations();
void viewSavePrevious(int32_t connection);
// Forgets the local prediction (a spawn puts the player somewhere new).
void viewResetPrediction();
// Predicts local FIFO entry gPredictTail and advances it.
void viewUpdatePrediction(const PlayerInput* input);
void viewCorrectPrediction();
// The line below the messages (sync warnings); viewSetMessageLine copies
// into it, an empty text for null, and writes it to standard output.
extern char gMessageLine[128];
void viewSetMessageLine(const char* text);

class MessageList {
 public:
  void Clear();
  void SetPosition(int32_t x, int32_t y);
  int32_t x = 1, y = 0, count = 0;
};
extern MessageList gMessageList;

struct Automap {
  uint8_t active = 0;
  int32_t x = 0, y = 0, zoom = 1024;
  int16_t angle = 0;
  uint8_t follow = 1;
  int32_t forward = 0, turn = 0, strafe = 0;  // scroll of this frame
};
extern Automap gAutomap;
// The automap tracks the walls the player has seen (saved with the game).
extern uint8_t gAutomapTracking;
void automapSetFollow(int32_t follow);

// ---- Configuration file use (src/standin/config.cpp; issue 28) -------------
// Reads the screen, sound, controller, player, key binding and mouse keys and the
// controls' options; writes the view size, gamma and the controls' options
// back.  Joystick bindings and the other options come later.

extern int32_t ScreenMode, ScreenWidth, ScreenHeight;
extern int32_t ControllerType;
extern char PlayerName[12];
void ChooseSetupFile();
void WriteSetup();

// ---- The monster kinds of issue 26 (src/standin/ai_kind.h), the weapons and their
// animations (src/standin/weapon.cpp, weapon_burst.cpp, qav.cpp; issue 24):
// declared in their real headers (src/ai.h, src/weapon.h, src/qav.h). --------

// ---- Menus, messages, end of level (src/standin/menus.cpp; issue 28) -------
// No menu is drawn.  Opening the quit menu, or a main menu from the in-game
// keys, stands for choosing QUIT there; the others open nothing (tests may
// mark a menu open with menuSetOpen).  Message
// entry ends at Enter or Esc and sends nothing.  The end of a level shows no
// statistics: a key starts the next level.

enum GameMenuId : int32_t {
  kMenuMain, kMenuMainInGame, kMenuHelp, kMenuSave, kMenuLoad, kMenuSound, kMenuOptions, kMenuQuit, kMenuCredits,
};
void SetupMenus();
void menuCloseAll();
// The main menu of start-up and the demo loop.
void menuOpenMain();
void menuOpen(GameMenuId menu);
bool menuIsOpen();
void menuSetOpen(bool open);
void menuProcessKeys();
void menuDraw();
void menuFreePreviews();
// How often the menu was asked to open (tests).
int32_t menuOpenCount(GameMenuId menu);
void LoadingScreen(const char* title, const char* line);
// The level start's: the game type or "Loading Level" and the level's title.
void LoadingScreen();
// Quick save and load of the in-game keys (slots gQuickSaveSlot and
// gQuickLoadSlot); -1 when the slot's file does not exist.
void QuickSave();
int32_t QuickLoad();
void msgEntryProcess();
// Sends message macro n (0..9) of the configuration.
void msgSendMacro(int32_t n);

struct EndGameMgr {
  uint8_t active = 0;
  uint8_t inputMode = 0;  // saved on entry
};
extern EndGameMgr gEndGameMgr;
void EndGameStart();
void EndGameProcessKeys();
void EndGameDraw();

// ---- Cheat flags (src/standin/cheats.cpp; issue 28) ---------------------------
// The flags the player and weapon modules read; nothing sets them yet.

extern uint8_t gInfiniteAmmo;
extern uint8_t gFullMap;

// ---- The shell services the game answers (src/standin/services.cpp) --------

// Installs the game's ShellServices: netPollInput and ctrlKeyEvent go to the
// network layer and the controls; ReadSetup, scrReadPalettes,
// scrApplyPalette and viewSetWindowSize to the stand-ins above; the rest
// stay the recording doubles.
void standinInstallServices();
