// The menu tree: every menu of the game with its items, built from tables
// once at start-up (SetupMenus, after the configuration and the episodes are
// read), and the routines the menus and the in-game keys call: difficulty,
// network start, saving and loading (also quick save and quick load),
// quitting, video modes, the parental lock, TEN and the loading screen.
//
// Contract:
// - The menus reflect the state at SetupMenus: the main menus' HEAT and
//   network variants, the option values, the save slots' clear-on-edit flags
//   and the episode list.  Option items write their setting back at once.
// - Saving and loading are refused in a network game; saving also while no
//   level runs; a load slot without its file does nothing.
// - Slot numbers and titles from saved games are checked before they reach
//   a caption (0..9, at most 15 characters).
// - The DrekoBath-only episodes are not offered in a single-player game.
// - The menu of a network wait (kMenuWait) holds nothing that starts or
//   loads a game; a menu opened before the wait starts none there either.
#pragma once

#include <cstdint>

#include "src/gamemenu.h"
#include "src/loadsave.h"

enum MenuId : int32_t {
  kMenuLoading,
  kMenuKeys,
  kMenuControls,
  kMenuSave,
  kMenuLoad,
  kMenuOptions,
  kMenuCredits,
  kMenuHelp,
  kMenuSounds,
  kMenuDifficulty,
  kMenuEpisodes,
  kMenuMain,
  kMenuMainInGame,
  kMenuNetwork,
  kMenuQuit,
  kMenuParentalLock,
  kMenuOnline,
  kMenuWait,
  kMenuCount = 21,  // with the spares
};

extern GameMenu gMenu[kMenuCount];
GameMenu* menuOf(MenuId id);

constexpr int kUserMapNameSize = 13;
extern char gUserMapName[kUserMapNameSize];
extern const char* gLevelTitle[5][16];
extern const char* gEpisodeTitle[5];
// 64000 bytes each from the resource heap, made by the first save into the
// slot; released at shut-down.
extern void* gSavePreview[kSaveSlots];

// The drip every menu ends with and the empty picture cycle of the pages of
// text; many menus hold them.
GameMenuItem* menuSharedDrip();
GameMenuItem* menuSharedBlank();

void SetupMenus();
// The level and episode title tables: the shell's menuCollectLevelTitles,
// which the level module calls after reading episodes or a user map.
void menuCollectTitles();
// The network menu's LEVEL list for an episode.
void SetLevelList(int32_t nEpisode);
void QuickSave();
// -1 when the slot's file does not exist.
int32_t QuickLoad();
// The level start's: game type or "Loading Demo"/"Loading Level", the level's title.
void LoadingScreen();
void LoadingScreen(const char* title, const char* line);
void menuFreePreviews();
// The main menu of start-up, the demo loop and the in-game keys.
void menuOpenMain();
// An open menu that stops a single-player game.
bool menuIsOpen();

// The callbacks, by name for tests.
void menuDifficulty(GameMenuItem* item);
void menuStartNetworkGame(GameMenuItem* item);
void menuSaveSlot(GameMenuItem* item);
void menuLoadSlot(GameMenuItem* item);
void menuQuit(GameMenuItem* item);
void menuSetVideoMode(GameMenuItem* item);
void menuLock(GameMenuItem* item);
void menuLaunchTen(GameMenuItem* item);
// The TEN launcher's result (the platform has none: 3805).
extern int32_t (*gTenLauncher)();

// Items the callbacks and tests reach.
struct MenuItems {
  MenuToggleItem* lock;
  MenuPasswordItem* password;
  MenuTextCycleItem* game;
  MenuTextCycleItem* episode;
  MenuTextCycleItem* level;
  MenuTextCycleItem* difficulty;
  MenuTextCycleItem* monsters;
  MenuTextCycleItem* weapons;
  MenuTextCycleItem* items;
  MenuEditItem* userMap;
  MenuSaveSlotItem* save[kSaveSlots];
  MenuSaveSlotItem* load[kSaveSlots];
  MenuSliderItem* optionsCD;
  MenuSliderItem* soundsCD;
};
extern MenuItems gMenuItems;

// Every menu emptied, its items deleted, the slots "<Empty>", the drip
// without its QAV (tests reopen the archive).
void menuResetState();
