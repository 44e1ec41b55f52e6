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

// ---- Configuration file use (src/standin/config.cpp; issue 28) -------------
// Reads the screen, sound, controller, player, key binding and mouse keys and the
// controls' options; writes the view size, gamma and the controls' options
// back.  Joystick bindings and the other options come later.

extern int32_t ScreenMode, ScreenWidth, ScreenHeight;
extern int32_t ControllerType;
extern char PlayerName[12];
void ChooseSetupFile();
void WriteSetup();

// ---- The monster kinds of issue 26 (src/standin/ai_kind.h): declared in
// their real header (src/ai.h). ------------------------------------------------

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
// network layer and the controls, the palettes to the screen module, the
// view's routines (messages, interpolation, view sprites, window) to the
// view, ReadSetup to the configuration stand-in above; the rest stay the
// recording doubles.
void standinInstallServices();
