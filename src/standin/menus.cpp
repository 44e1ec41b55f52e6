// STAND-IN for the menus, message entry and end-of-level screen (issue 28;
// no menu is drawn, message entry sends nothing, the end screen shows no
// statistics).  See standin.h.
#include <cstdio>

#include "src/demo.h"
#include "src/dreko.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/console.h"
#include "src/lib/key.h"
#include "src/network.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/standin/standin.h"
#include "src/viewfont.h"

// Stands in for menus by counting the requests to open them, and carries the game through the end
// of a level. Opening the quit menu or a main menu leads straight to quitting. EndGameStart saves
// the input mode, and EndGameProcessKeys waits for a key, selects the next level and restores that
// mode.
EndGameMgr gEndGameMgr;

namespace {

constexpr int kKeyEsc = 1;
constexpr int kLoadingBackdrop = 2049;
constexpr int kKeyEnter = 28;
constexpr int kKeyPadEnter = 156;
constexpr int32_t kEndGameSound = 268;

// Indexed by menu, with one extra so that kMenuCredits itself has a place.
int32_t gMenuOpened[kMenuCredits + 1];
bool gMenuOpen = false;

// The quit menu's "yes".
void ChooseQuit() {
  // A lone player quits at once; with others connected only a request is raised.
  if (gGameSettings.gameType == 0 || gConnectCount == 1)
    gQuitGame = 1;
  else
    gQuitRequest = 1;
}

}  // namespace

void SetupMenus() {
  gQuickLoadSlot = -1;
  gQuickSaveSlot = -1;
}
void menuCloseAll() { gMenuOpen = false; }
void menuOpenMain() {}
void menuOpen(GameMenuId menu) {
  gMenuOpened[menu]++;
  if (menu == kMenuQuit || menu == kMenuMain || menu == kMenuMainInGame) ChooseQuit();
}
int32_t menuOpenCount(GameMenuId menu) { return gMenuOpened[menu]; }
bool menuIsOpen() { return gMenuOpen; }
void menuSetOpen(bool open) { gMenuOpen = open; }
void menuProcessKeys() {}
void menuDraw() {}
void menuFreePreviews() {}
void LoadingScreen(const char* title, const char* line) {
  conPrintf("%s: %s", title, line);
  viewLoadingScreen(kLoadingBackdrop, title, line, nullptr);
}

void LoadingScreen() {
  static const char* const kGameTypes[] = {"Cooperative", "Drekobath", "Teams"};
  const char* title = "Loading Level";
  // Types 1 to 3 pick a name, so 3 takes index 2, "Teams". This comes before the demo check, which
  // therefore applies only to other types.
  if (gGameSettings.gameType >= 1 && gGameSettings.gameType <= 3)
    title = kGameTypes[gGameSettings.gameType - 1];
  else if (gDemo.playing || gDemo.recording)
    title = "Loading Demo";
  LoadingScreen(title, levelCurrentTitle() ? levelCurrentTitle() : "");
}

void QuickSave() {}
int32_t QuickLoad() { return -1; }

void msgEntryProcess() {
  int key;
  // Empties the typed keys; those other than Escape and Enter are dropped.
  while ((key = keyReadTyped()) != 0)
    if (key == kKeyEsc || key == kKeyEnter || key == kKeyPadEnter) gInputMode = kInputGame;
}
void msgSendMacro(int32_t) {}

void EndGameStart() {
  // Saved before it is overwritten, since EndGameProcessKeys puts it back.
  gEndGameMgr.inputMode = gInputMode;
  gInputMode = kInputEndGame;
  gEndGameMgr.active = 1;
  StopLevel();
  sndPlaySfx(kEndGameSound, 128, -1, true);
}

// Any key goes on to the level chosen when this one ended.
void EndGameProcessKeys() {
  if (!keyReadTyped()) return;
  netBarrier();
  // The episode stays the same and only the level changes. gStartNewGame then asks for the level
  // to be started.
  levelMakeCurrent(gGameSettings.episode, gNextLevel);
  sndStopAll();
  gStartNewGame = 1;
  gInputMode = gEndGameMgr.inputMode;
  gEndGameMgr.active = 0;
}
void EndGameDraw() {}
