/*
 * Builds the game's menus from constant tables of rows and carries out what is chosen in them,
 * from starting, saving and loading games to video modes and the parental lock. SetupMenus turns
 * the rows into items through Fill and MakeItem, and the items that callbacks need go by way of
 * gKept into gMenuItems. A chosen item calls back into the functions here, which change settings
 * globals, save or load directly, or raise flags such as gStartNewGame and gQuitGame. The episode
 * and level lists show text only after menuCollectTitles has filled the title arrays.
 * menuResetState takes everything down again, so the menus can be built anew.
 */
#include "src/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/cdaudio.h"
#include "src/config.h"
#include "src/controls.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/engine/vesa.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/config_keys.h"
#include "src/lib/console.h"
#include "src/lib/control.h"
#include "src/lib/error.h"
#include "src/lib/keyboard.h"
#include "src/lib/resource.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/overlay.h"
#include "src/screen.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "src/viewmsg.h"

static constexpr char kSourceName[] = "src\\menu";

GameMenu gMenu[kMenuCount];
char gUserMapName[kUserMapNameSize];
// Filled by menuCollectTitles with pointers into gEpisodeInfo, not copies, so that text has to
// outlive the menus that show it. Entries past an episode's last level are null.
const char* gLevelTitle[5][16];
const char* gEpisodeTitle[5];
// A slot's buffer is allocated the first time the save menu saves into it and is then reused until
// menuFreePreviews hands it back to the resource cache.
void* gSavePreview[kSaveSlots];
MenuItems gMenuItems;

namespace {

// SetupSlots compares captions with this text to find unused slots, so it has to stay equal to the
// caption given to an empty slot when the slot files are scanned.
constexpr char kEmptySlot[] = "<Empty>";
constexpr int32_t kTitleTile = 2038;
constexpr int32_t kBackgroundTile = 2046;
constexpr int32_t kLoadingTile = 2049;
constexpr int32_t kSavePreviewTile = 2050;
constexpr int32_t kPreviewBytes = 64000;
// Results of gTenLauncher that menuLaunchTen turns into a message for the player; a value it does
// not know is ignored.
constexpr int32_t kTenNotWindows = 3801;
constexpr int32_t kTenNoSetup = 3803;
constexpr int32_t kTenNotInstalled = 3805;

// One static object placed in nearly every menu. It is not in gMade, so it outlives
// menuResetState, which makes it forget its state instead of deleting it.
MenuAnimationItem gDrip("BDRIP");
MenuPictureCycleItem gBlank(nullptr, 3, 0, 0, 0, nullptr, nullptr, 0, 0, 0);

// Every item SetupMenus made; the menus do not own them.
std::vector<std::unique_ptr<GameMenuItem>> gMade;

// Takes ownership of a new item and hands the same pointer back. The pointer stays good until
// menuResetState clears gMade, so nothing else may delete the item.
template <class T>
T* Keep(T* item) {
  gMade.emplace_back(item);
  return item;
}

// ---- Callbacks of the option items ---------------------------------------------

int32_t ValueOf(GameMenuItem* item) { return static_cast<MenuSliderItem*>(item)->m_nValue; }
// The cast is unchecked here and in ValueOf: a callback using this one belongs on a toggle row,
// and one using ValueOf on a slider row.
int32_t OnOf(GameMenuItem* item) { return static_cast<MenuToggleItem*>(item)->m_bOn; }

// The setting's address is a template argument, so StoreValue<&Detail> is a plain function of its
// own and fits a MenuItemCallback, which has no place for extra data.
template <int32_t* Setting>
void StoreValue(GameMenuItem* item) {
  *Setting = ValueOf(item);
}

template <int32_t* Setting>
void StoreOn(GameMenuItem* item) {
  *Setting = OnOf(item);
}

void SetGamma(GameMenuItem* item) {
  // gGamma keeps the slider's own value; only the value handed to scrSetGamma is clamped to the
  // levels that exist.
  gGamma = ValueOf(item);
  // Before the screen has its gamma tables there is nothing to apply.
  if (gGammaLevels > 0) scrSetGamma(scrClampGamma(gGamma));
}

void SetMusic(GameMenuItem* item) {
  MusicVolume = ValueOf(item);
  sndSetMusicVolume(MusicVolume);
}

void SetSound(GameMenuItem* item) {
  FXVolume = ValueOf(item);
  sndSetFXVolume(FXVolume);
}

void SetCD(GameMenuItem* item) {
  // Without a CD the slider may move, but CDVolume keeps its earlier value.
  if (!gCDAvailable) return;
  CDVolume = ValueOf(item);
  CDSetVolume(CDVolume);
}

void SetMouse(GameMenuItem* item) {
  MouseSensitivity = ValueOf(item);
  CONTROL_SetMouseSensitivity(MouseSensitivity);
}

// The Doppler toggles have no value pointer: they start from DopplerStart and are written back
// here.
void SetDoppler(GameMenuItem* item) { Doppler = uint8_t(OnOf(item)); }

// Maps both keys of every game function again, turning the key names in keydefaults into scan
// codes. Bindings the player made are overwritten.
void ResetKeys(GameMenuItem*) {
  for (int32_t f = 0; f < kNumGameFunctions; f++)
    CONTROL_MapKey(f, KB_StringToScanCode(keydefaults[f][0]), KB_StringToScanCode(keydefaults[f][1]));
}

// Gives the level cycle the titles of the newly chosen episode. The test guards the assertion in
// SetLevelList: with no episodes the focus 0 is not below the count 0, and nothing is done.
void EpisodeChanged(GameMenuItem* item) {
  int32_t episode = static_cast<MenuTextCycleItem*>(item)->m_nFocus;
  if (episode < gEpisodeCount) SetLevelList(episode);
}

int32_t DopplerStart() { return Doppler; }
int32_t CDStart() { return gCDAvailable ? CDGetVolume() : 0; }
int32_t AdultStart() { return AdultContent; }

// ---- The tables ----------------------------------------------------------------

enum class Kind : uint8_t {
  // Each kind has its case in MakeItem. A kind added here without one would make MakeItem return
  // null, which Fill passes on to the menu.
  Title, Text, Link, Slider, Toggle, VideoMode, KeyBinding, IniLink, TextCycle, Edit, YesNo, Password, Page, Drip,
};

// Items the callbacks reach, kept by the rows that make them.
enum Kept : uint8_t {
  // Indexes into gKept. TakeKeptItems casts each entry to a fixed item class, so a row may use a
  // value only if its kind makes that class; kKeptNone, the default, keeps nothing.
  kKeptNone, kKeptLock, kKeptPassword, kKeptGame, kKeptEpisode, kKeptLevel, kKeptDifficulty, kKeptMonsters,
  kKeptWeapons, kKeptItems, kKeptUserMap, kKeptOptionsCD, kKeptSoundsCD, kKeptCount,
};

// One menu item as plain data. MakeItem reads just the fields its kind needs, and the defaults
// give font 1 and a centred item across the full 320 pixels, so most rows name only text, position
// and action.
struct Row {
  Kind kind;
  const char* text = nullptr;
  int8_t font = 1;
  int16_t x = 0, y = 0, width = 320;
  int8_t align = kMenuAlignCentre;
  // kMenuCount is one past the last menu, so it can stand for no target; MakeItem turns it into a
  // null menu pointer.
  MenuId target = kMenuCount;  // none
  int8_t targetFocus = -1;
  MenuItemCallback callback = nullptr;
  int32_t id = 0;
  // Sliders and toggles: the setting, or where the start value comes from.
  int32_t* value = nullptr;
  // Called once, when the item is made. A slider uses it only if value is null, while a toggle
  // prefers it over value.
  int32_t (*start)() = nullptr;
  int32_t minimum = 0, maximum = 0, step = 0;
  // Text cycles.
  const char* const* list = nullptr;
  int8_t listCount = 0;
  int8_t current = 0;
  // Animations and text pages: the QAV, or the resource and its section.
  const char* name = nullptr;
  // Passed to the menu's Add with the item; a table marks one row, the one that is to have the
  // focus.
  bool focus = false;
  Kept keep = kKeptNone;
};

const Row kTitle = {.kind = Kind::Title};
const Row kDripRow = {.kind = Kind::Drip};

constexpr const char* kDifficulties[] = {"STILL KICKING", "PINK ON THE INSIDE", "LIGHTLY BROILED", "WELL DONE",
                                         "EXTRA CRISPY"};
constexpr const char* kGameTypes[] = {"Cooperative", "Drekobath", "Teams"};
constexpr const char* kMonsterModes[] = {"None", "Bring 'em on", "Respawn"};
constexpr const char* kWeaponModes[] = {"Do not Respawn", "Are Permanent", "Respawn", "Respawn with Markers"};
constexpr const char* kItemModes[] = {"Do not Respawn", "Respawn", "Respawn with Markers"};

// A title row.
constexpr Row Title(const char* text) { return {.kind = Kind::Title, .text = text, .x = 160, .y = 20}; }
constexpr Row Link(const char* text, int16_t y, MenuId target, bool focus = false, int8_t targetFocus = -1) {
  return {.kind = Kind::Link, .text = text, .y = y, .target = target, .targetFocus = targetFocus, .focus = focus};
}

const Row kMainRows[] = {
    Title("DREKO"),
    Link("NEW GAME", 45, kMenuEpisodes, true),
    Link("PLAY ONLINE", 65, kMenuOnline),
    Link("OPTIONS", 85, kMenuOptions),
    Link("LOAD GAME", 105, kMenuLoad),
    Link("HELP", 125, kMenuHelp),
    Link("CREDITS", 145, kMenuCredits),
    Link("QUIT", 165, kMenuQuit),
    kDripRow,
};
// Used when the game type is above 0: NEW GAME opens the network settings instead of the episode
// list.
const Row kMainNetworkRows[] = {
    Title("DREKO"),
    Link("NEW GAME", 45, kMenuNetwork, true, 2),
    Link("PLAY ONLINE", 65, kMenuOnline),
    Link("OPTIONS", 85, kMenuOptions),
    Link("LOAD GAME", 105, kMenuLoad),
    Link("HELP", 125, kMenuHelp),
    Link("CREDITS", 145, kMenuCredits),
    Link("QUIT", 165, kMenuQuit),
    kDripRow,
};
// Nothing here starts or loads a game: HEAT's main menu, and the menu a
// network wait opens (a game started there would go on without the players
// it waits for).
const Row kMainHeatRows[] = {
    Title("DREKO"),
    Link("OPTIONS", 85, kMenuOptions, true),
    Link("HELP", 125, kMenuHelp),
    Link("CREDITS", 145, kMenuCredits),
    Link("QUIT", 165, kMenuQuit),
    kDripRow,
};
// SAVE GAME makes eight links, so they stand 15 pixels apart instead of 20: from 45 the last one
// lands at 45 + 7 * 15 = 150, where a step of 20 would put it at 185, close to the bottom of a
// 200-line screen.
const Row kMainInGameRows[] = {
    Title("DREKO"),
    Link("NEW GAME", 45, kMenuEpisodes, true),
    Link("PLAY ONLINE", 60, kMenuOnline),
    Link("OPTIONS", 75, kMenuOptions),
    Link("SAVE GAME", 90, kMenuSave),
    Link("LOAD GAME", 105, kMenuLoad),
    Link("HELP", 120, kMenuHelp),
    Link("CREDITS", 135, kMenuCredits),
    Link("QUIT", 150, kMenuQuit),
    kDripRow,
};
const Row kMainInGameNetworkRows[] = {
    Title("DREKO"),
    Link("NEW GAME", 45, kMenuNetwork, true, 2),
    Link("PLAY ONLINE", 60, kMenuOnline),
    Link("OPTIONS", 75, kMenuOptions),
    Link("SAVE GAME", 90, kMenuSave),
    Link("LOAD GAME", 105, kMenuLoad),
    Link("HELP", 120, kMenuHelp),
    Link("CREDITS", 135, kMenuCredits),
    Link("QUIT", 150, kMenuQuit),
    kDripRow,
};
// Keeps the heights of the other in-game menus and leaves out the rows for new, online, saved and
// loaded games.
const Row kMainInGameHeatRows[] = {
    Title("DREKO"),
    Link("OPTIONS", 75, kMenuOptions, true),
    Link("HELP", 120, kMenuHelp),
    Link("CREDITS", 135, kMenuCredits),
    Link("QUIT", 150, kMenuQuit),
    kDripRow,
};

// The id is the difficulty itself, which menuDifficulty reads back from the item. There is no
// target menu, as the callback closes the menus.
constexpr Row Difficulty(const char* text, int16_t y, int32_t id, bool focus = false) {
  return {.kind = Kind::Link, .text = text, .y = y, .callback = menuDifficulty, .id = id, .focus = focus};
}
const Row kDifficultyRows[] = {
    Title("DIFFICULTY"),
    Difficulty("STILL KICKING", 60, 0),
    Difficulty("PINK ON THE INSIDE", 80, 1),
    Difficulty("LIGHTLY BROILED", 100, 2, true),
    Difficulty("WELL DONE", 120, 3),
    Difficulty("EXTRA CRISPY", 140, 4),
    kDripRow,
};

constexpr Row Slider(const char* text, int8_t font, int16_t x, int16_t y, int16_t width, int32_t* value,
                     int32_t minimum, int32_t maximum, int32_t step, MenuItemCallback callback, bool focus = false) {
  return {.kind = Kind::Slider, .text = text, .font = font, .x = x, .y = y, .width = width, .callback = callback,
          .value = value, .minimum = minimum, .maximum = maximum, .step = step, .focus = focus};
}
// A toggle row needs either value or start for its first state; with neither it begins switched
// off. Changes reach the setting only through the callback.
constexpr Row Toggle(const char* text, int8_t font, int16_t x, int16_t y, int16_t width, int32_t* value,
                     MenuItemCallback callback, int32_t (*start)() = nullptr) {
  return {.kind = Kind::Toggle, .text = text, .font = font, .x = x, .y = y, .width = width, .callback = callback,
          .value = value, .start = start};
}
// There is no value pointer, so the slider begins at the volume CDStart reports and SetCD alone
// writes CDVolume. The caller gives each of the two sliders its own keep index, so that both can
// be reached through gMenuItems.
constexpr Row CDSlider(int16_t x, int16_t y, int32_t maximum, Kept keep) {
  return {.kind = Kind::Slider, .text = "CD AUDIO:", .font = 3, .x = x, .y = y, .width = 180, .callback = SetCD,
          .start = CDStart, .minimum = 0, .maximum = maximum, .step = 48, .keep = keep};
}

// StoreValue and StoreOn rows only write their setting, while SetGamma, SetMusic, SetSound and
// SetCD also pass the new value on to the screen or sound code as soon as they are called.
const Row kOptionsRows[] = {
    Title("OPTIONS"),
    {.kind = Kind::Link, .text = "CONTROLS...", .font = 3, .y = 40, .target = kMenuControls, .focus = true},
    Slider("DETAIL:", 3, 66, 50, 180, &Detail, 0, 4, 1, StoreValue<&Detail>),
    Slider("GAMMA:", 3, 66, 60, 180, &gGamma, 0, 15, 2, SetGamma),
    Slider("MUSIC:", 3, 66, 70, 180, &MusicVolume, 0, 256, 48, SetMusic),
    Slider("SOUND:", 3, 66, 80, 180, &FXVolume, 0, 256, 48, SetSound),
    CDSlider(66, 90, 255, kKeptOptionsCD),
    Toggle("3D AUDIO:", 3, 66, 100, 180, nullptr, SetDoppler, DopplerStart),
    Toggle("CROSSHAIR:", 3, 66, 110, 180, &AimReticle, StoreOn<&AimReticle>),
    Toggle("SHOW WEAPONS:", 3, 66, 120, 180, &ShowWeapon, StoreOn<&ShowWeapon>),
    Toggle("SLOPE TILTING:", 3, 66, 130, 180, &SlopeTilting, StoreOn<&SlopeTilting>),
    Toggle("VIEW BOBBING:", 3, 66, 140, 180, &ViewVBobbing, StoreOn<&ViewVBobbing>),
    Toggle("VIEW SWAYING:", 3, 66, 150, 180, &ViewHBobbing, StoreOn<&ViewHBobbing>),
    {.kind = Kind::VideoMode, .text = "VIDEO MODE...", .font = 3, .y = 160, .callback = menuSetVideoMode},
    {.kind = Kind::Link, .text = "PARENTAL LOCK", .font = 3, .y = 170, .target = kMenuParentalLock},
    kDripRow,
};

// The mouse slider runs from 0 to 0x20000 in steps of 4096, which makes 32 steps from end to end.
const Row kControlsRows[] = {
    Title("CONTROLS"),
    Slider("Mouse Sensitivity:", 1, 10, 70, 300, &MouseSensitivity, 0, 0x20000, 4096, SetMouse, true),
    Toggle("Invert Mouse Aim:", 1, 10, 90, 300, &MouseAimingFlipped, StoreOn<&MouseAimingFlipped>),
    Slider("Key Turn Speed:", 1, 10, 110, 300, &TurnSpeed, 64, 128, 4, StoreValue<&TurnSpeed>),
    Link("Configure Keys...", 130, kMenuKeys),
    {.kind = Kind::Link, .text = "Reset Keys...", .y = 160, .target = kMenuKeys, .callback = ResetKeys},
    kDripRow,
};

const Row kKeysRows[] = {
    Title("KEY SETUP"),
    {.kind = Kind::KeyBinding, .font = 3, .x = 56, .y = 40, .width = 200, .focus = true},
    kDripRow,
};

const Row kSoundsRows[] = {
    Title("SOUNDS"),
    Slider("MUSIC:", 3, 40, 60, 180, &MusicVolume, 0, 256, 48, SetMusic, true),
    Slider("SOUND:", 3, 40, 70, 180, &FXVolume, 0, 256, 48, SetSound),
    CDSlider(40, 80, 256, kKeptSoundsCD),
    Toggle("3D SOUND:", 3, 40, 90, 180, nullptr, SetDoppler, DopplerStart),
    kDripRow,
};

const Row kQuitRows[] = {
    Title("QUIT"),
    {.kind = Kind::Text, .text = "Do you really want to quit?", .font = 0, .x = 160, .y = 100},
    {.kind = Kind::YesNo, .text = "[Y/N]", .font = 0, .x = 20, .y = 110, .width = 280, .callback = menuQuit,
     .focus = true},
    kDripRow,
};

const Row kCreditsRows[] = {
    {.kind = Kind::Page, .name = "CREDITS", .focus = true},
};

const Row kHelpRows[] = {
    {.kind = Kind::Page, .name = "HELP4", .focus = true},
    {.kind = Kind::Page, .name = "HELP5"},
    {.kind = Kind::Page, .name = "HELP3"},
    {.kind = Kind::Page, .name = "HELP3B"},
};

// Despite its name this makes an IniLink row, not a Kind::Page one. The service name serves twice,
// as the label and as the section its text is read from.
constexpr Row Page(const char* service, int16_t y, bool focus = false) {
  return {.kind = Kind::IniLink, .text = service, .y = y, .name = service, .focus = focus};
}
const Row kOnlineRows[] = {
    Title(" ONLINE "),
    Page("DWANGO", 45, true),
    Page("ENGAGE", 65),
    Page("HEAT", 85),
    Page("KALI", 105),
    Page("MPATH", 125),
    {.kind = Kind::Link, .text = "TEN", .y = 145, .callback = menuLaunchTen},
    kDripRow,
};

// The LOCK row has to stay ahead of the password row: MakeItem gives the password item the toggle
// found in gKept, which is filled only once the toggle's row has been handled.
const Row kLockRows[] = {
    Title("PARENTAL LOCK"),
    {.kind = Kind::Toggle, .text = "LOCK:", .font = 3, .x = 66, .y = 70, .width = 180, .callback = menuLock,
     .start = AdultStart, .focus = true, .keep = kKeptLock},
    {.kind = Kind::Password, .text = "SET PASSWORD:", .font = 3, .x = 160, .y = 80, .keep = kKeptPassword},
    kDripRow,
};

// The position in list is what menuStartNetworkGame later stores as the setting, so reordering one
// of these lists changes what is sent to the other players.
constexpr Row Cycle(const char* text, int16_t y, const char* const* list, int8_t count, int8_t current, Kept keep,
                    bool focus = false) {
  return {.kind = Kind::TextCycle, .text = text, .x = 20, .y = y, .width = 280, .align = kMenuAlignLeft,
          .list = list, .listCount = count, .current = current, .focus = focus, .keep = keep};
}
// The episode row gives no count because it is known only when the menus are built; MakeItem
// supplies it. The level row starts empty and is filled by SetLevelList, first from SetupMenus and
// then whenever the episode changes.
const Row kNetworkRows[] = {
    Title("NETWORK GAME"),
    Cycle("GAME", 35, kGameTypes, 3, 1, kKeptGame, true),
    {.kind = Kind::TextCycle, .text = "EPISODE", .x = 20, .y = 50, .width = 280, .align = kMenuAlignLeft,
     .callback = EpisodeChanged, .list = gEpisodeTitle, .keep = kKeptEpisode},
    Cycle("LEVEL", 65, nullptr, 0, 0, kKeptLevel),
    Cycle("DIFFICULTY", 80, kDifficulties, 5, 2, kKeptDifficulty),
    Cycle("MONSTERS", 95, kMonsterModes, 3, 0, kKeptMonsters),
    Cycle("WEAPONS", 110, kWeaponModes, 4, 1, kKeptWeapons),
    Cycle("ITEMS", 125, kItemModes, 3, 1, kKeptItems),
    {.kind = Kind::Edit, .text = "USER MAP:", .x = 20, .y = 155, .width = 280, .keep = kKeptUserMap},
    {.kind = Kind::Link, .text = "START GAME", .x = 20, .y = 170, .width = 280, .align = kMenuAlignLeft,
     .callback = menuStartNetworkGame},
    kDripRow,
};

const Row kLoadingRows[] = {
    {.kind = Kind::Text, .text = "LOADING...", .x = 160, .y = 100, .focus = true},
};

// Borrowed pointers to items owned by gMade, null until Fill has made the row concerned and again
// after menuResetState.
GameMenuItem* gKept[kKeptCount];

// Makes the item a row describes. Everything but the shared drip is new and owned by gMade, and
// calling it twice for one row gives two separate items.
GameMenuItem* MakeItem(const Row& r) {
  GameMenu* target = r.target == kMenuCount ? nullptr : &gMenu[r.target];
  switch (r.kind) {
    case Kind::Title: return Keep(new MenuTitleItem(r.text, r.font, r.x, r.y, kTitleTile));
    case Kind::Text: return Keep(new MenuTextItem(r.text, r.font, r.x, r.y, kMenuAlignCentre));
    case Kind::Link:
      return Keep(new MenuLinkItem(r.text, r.font, r.x, r.y, r.width, r.align, target, r.targetFocus, r.callback,
                                   r.id));
    case Kind::Slider:
      // With a pointer the slider is tied to the setting itself; otherwise it gets a plain number
      // as its starting value, 0 if the row has no start function.
      if (r.value)
        return Keep(new MenuSliderItem(r.text, r.font, r.x, r.y, r.width, r.value, r.minimum, r.maximum, r.step,
                                       r.callback));
      return Keep(new MenuSliderItem(r.text, r.font, r.x, r.y, r.width, r.start ? r.start() : 0, r.minimum,
                                     r.maximum, r.step, r.callback));
    case Kind::Toggle: {
      bool on = r.start ? r.start() != 0 : (r.value && *r.value != 0);
      return Keep(new MenuToggleItem(r.text, r.font, r.x, r.y, r.width, on, r.callback));
    }
    case Kind::VideoMode:
      return Keep(new MenuVideoModeItem(r.text, r.font, r.x, r.y, r.width, r.align, r.targetFocus, r.callback));
    case Kind::KeyBinding:
      return Keep(new MenuKeyBindingItem(r.text, r.font, r.x, r.y, r.width, 16, kNumGameFunctions, r.callback));
    case Kind::IniLink:
      return Keep(new MenuIniTextLinkItem(r.text, r.font, r.x, r.y, r.width, r.align, r.targetFocus, "qelu", r.name));
    case Kind::TextCycle: {
      const char* const* list = r.list;
      int32_t count = r.listCount;
      // The list's address marks the episode row. The clamp keeps the count within the five
      // entries of gEpisodeTitle: seven loaded episodes still give a list of five.
      if (list == gEpisodeTitle) count = std::clamp(gEpisodeCount, 0, 5);
      return Keep(new MenuTextCycleItem(r.text, r.font, r.x, r.y, r.width, r.align, r.callback, list, count,
                                        r.current));
    }
    case Kind::Edit:
      return Keep(new MenuEditItem(r.text, r.font, r.x, r.y, r.width, gUserMapName, kUserMapNameSize, false,
                                   r.callback));
    case Kind::YesNo: return Keep(new MenuYesNoItem(r.text, r.font, r.x, r.y, r.width, r.align, r.callback));
    case Kind::Password:
      return Keep(new MenuPasswordItem(r.text, r.font, r.x, r.y, static_cast<MenuToggleItem*>(gKept[kKeptLock])));
    case Kind::Page: {
      auto* page = Keep(new MenuAnimationItem(r.name));
      page->SetSelectable(true);
      page->SetHidden(true);
      return page;
    }
    // Returned without Keep, since gMade would otherwise try to delete a static object.
    case Kind::Drip: return &gDrip;
  }
  return nullptr;
}

// Adds the rows to the menu in table order. Taking the table by reference gives the row count from
// its type, and each kept item is stored before the next row is made, so a later row can refer to
// an earlier one.
template <size_t N>
void Fill(MenuId id, const Row (&rows)[N]) {
  GameMenu& menu = gMenu[id];
  for (const Row& r : rows) {
    GameMenuItem* item = MakeItem(r);
    if (r.keep != kKeptNone) gKept[r.keep] = item;
    menu.Add(item, r.focus);
  }
}

bool SinglePlayer() { return gGameSettings.gameType == 0; }

// Built in code rather than from a table because the number of episodes and their titles are known
// only at run time. At most five are listed, the size of the title arrays.
void SetupEpisodes() {
  GameMenu& menu = gMenu[kMenuEpisodes];
  menu.Add(MakeItem(Title("EPISODES")), false);
  int32_t step = overlayFontHeight(1) + 8;
  int32_t shown = 0;
  for (int32_t e = 0; e < std::min(gEpisodeCount, 5); e++) {
    // Episodes with the lowest flag bit set are left out of a single-player game. Positions count
    // only the shown ones, so no gap appears: with episode 1 left out, episode 2 stands at 55 +
    // step, yet its link still carries the number 2.
    if (SinglePlayer() && (gEpisodeInfo[e].flags & 1)) continue;
    menu.Add(Keep(new MenuEpisodeLinkItem(gEpisodeInfo[e].title, 1, 0, 55 + shown * step, 320, kMenuAlignCentre,
                                          &gMenu[kMenuDifficulty], 3, nullptr, e)),
             shown == 0);
    shown++;
  }
  menu.Add(&gDrip, false);
}

// Makes the save or the load menu, which differ in title, callback, preview tile and whether names
// can be edited. The slots stand at heights 60 to 150, and both menus show the same
// gSaveSlotCaption entries.
void SetupSlots(MenuId id, bool save) {
  GameMenu& menu = gMenu[id];
  menu.Add(MakeItem(Title(save ? "Save Game" : "Load Game")), false);
  for (int32_t k = 0; k < kSaveSlots; k++) {
    auto* slot = Keep(new MenuSaveSlotItem(nullptr, 3, 20, 60 + 10 * k, 320, gSaveSlotCaption[k], kSlotCaptionSize,
                                           k, true, save ? menuSaveSlot : menuLoadSlot));
    slot->m_bEditable = save;
    // Tested while the menu is built, so the captions must already be right by then. In a used
    // slot the old name stays as the start of the edit; in an empty one the placeholder is
    // cleared.
    if (save && std::strcmp(gSaveSlotCaption[k], kEmptySlot) == 0) slot->m_bClearOnEdit = 1;
    (save ? gMenuItems.save : gMenuItems.load)[k] = slot;
    menu.Add(slot, k == 0);
  }
  menu.Add(Keep(new MenuPreviewItem(nullptr, 3, 0, 0, 0, save ? kSavePreviewTile : kBackgroundTile)), false);
  menu.Add(&gDrip, false);
}

template <class T>
T* KeptItem(Kept k) {
  return static_cast<T*>(gKept[k]);
}

// Has to run after the tables are filled and before SetLevelList, which does nothing while
// gMenuItems.level is null.
void TakeKeptItems() {
  gMenuItems.lock = KeptItem<MenuToggleItem>(kKeptLock);
  gMenuItems.password = KeptItem<MenuPasswordItem>(kKeptPassword);
  gMenuItems.game = KeptItem<MenuTextCycleItem>(kKeptGame);
  gMenuItems.episode = KeptItem<MenuTextCycleItem>(kKeptEpisode);
  gMenuItems.level = KeptItem<MenuTextCycleItem>(kKeptLevel);
  gMenuItems.difficulty = KeptItem<MenuTextCycleItem>(kKeptDifficulty);
  gMenuItems.monsters = KeptItem<MenuTextCycleItem>(kKeptMonsters);
  gMenuItems.weapons = KeptItem<MenuTextCycleItem>(kKeptWeapons);
  gMenuItems.items = KeptItem<MenuTextCycleItem>(kKeptItems);
  gMenuItems.userMap = KeptItem<MenuEditItem>(kKeptUserMap);
  gMenuItems.optionsCD = KeptItem<MenuSliderItem>(kKeptOptionsCD);
  gMenuItems.soundsCD = KeptItem<MenuSliderItem>(kKeptSoundsCD);
}

bool SlotFileExists(const char* name) { return plt::FileExists(plt::ResolvePath(name)); }

// The settings of a save into slot; the loading screen; the save.
void SaveInto(int32_t slot) {
  // Slot 3 gives "GAME0003.SAV", 12 characters and the terminator, which fits.
  char name[16];
  SaveSlotFileName(slot, name);
  // Title, file name and slot go into the settings before SaveGame because the file stores these
  // settings; ScanSaveSlots later reads the caption back from them.
  std::snprintf(gGameSettings.saveTitle, sizeof gGameSettings.saveTitle, "%s", gSaveSlotCaption[slot]);
  std::snprintf(gGameSettings.saveFile, sizeof gGameSettings.saveFile, "%s", name);
  gGameSettings.saveSlot = int16_t(slot);
  viewLoadingScreen(kBackgroundTile, "Saving", "Saving Your Game", gSaveSlotCaption[slot]);
  // After a failed save the table entry and the quick-save slot stay as they were, matching the
  // slot's previous file, which SaveGame leaves in place.
  if (!SaveGame(name)) return;
  // The table keeps what the file holds, with the size just written.
  int h = plt::FileOpen(plt::ResolvePath(name), plt::kFileRead);
  if (h >= 0) {
    gGameSettings.saveByteCount = int32_t(plt::FileSize(h));
    plt::FileClose(h);
  }
  gSaveGameSettings[slot] = gGameSettings;
  // Must follow the assignment, as the caption is made from the table entry.
  RefreshSlotCaption(slot);
  gQuickSaveSlot = int16_t(slot);
}

// The default launcher: it starts nothing and reports that TEN is not installed, so the menu
// answers with that message.
int32_t TenLauncherStub() { return kTenNotInstalled; }

}  // namespace

int32_t (*gTenLauncher)() = TenLauncherStub;

GameMenuItem* menuSharedDrip() { return &gDrip; }
GameMenuItem* menuSharedBlank() { return &gBlank; }
GameMenu* menuOf(MenuId id) { return &gMenu[id]; }

// Expects empty menus: items are added to what is there, so a second call needs menuResetState
// first. The online service and game type are read here once, and a later change of either does
// not alter the main menus already built.
void SetupMenus() {
  gDrip.m_bShared = true;
  gBlank.m_bShared = true;
  bool heat = gOnlineService == kServiceHeat;
  bool network = gGameSettings.gameType > 0;
  Fill(kMenuLoading, kLoadingRows);
  Fill(kMenuKeys, kKeysRows);
  Fill(kMenuControls, kControlsRows);
  SetupSlots(kMenuSave, true);
  SetupSlots(kMenuLoad, false);
  Fill(kMenuOptions, kOptionsRows);
  Fill(kMenuCredits, kCreditsRows);
  Fill(kMenuHelp, kHelpRows);
  Fill(kMenuSounds, kSoundsRows);
  Fill(kMenuDifficulty, kDifficultyRows);
  SetupEpisodes();
  // HEAT comes before the game type, so its reduced menu is used for network games as well.
  if (heat)
    Fill(kMenuMain, kMainHeatRows);
  else
    network ? Fill(kMenuMain, kMainNetworkRows) : Fill(kMenuMain, kMainRows);
  if (heat)
    Fill(kMenuMainInGame, kMainInGameHeatRows);
  else
    network ? Fill(kMenuMainInGame, kMainInGameNetworkRows) : Fill(kMenuMainInGame, kMainInGameRows);
  Fill(kMenuNetwork, kNetworkRows);
  Fill(kMenuQuit, kQuitRows);
  Fill(kMenuParentalLock, kLockRows);
  Fill(kMenuOnline, kOnlineRows);
  Fill(kMenuWait, kMainHeatRows);
  TakeKeptItems();
  // Without episodes there is no level list to fill.
  if (gEpisodeCount > 0) SetLevelList(0);
  // -1 means no slot yet: QuickSave then does nothing and QuickLoad returns -1. A successful save
  // sets the first kind of slot, menuLoadSlot the second.
  gQuickLoadSlot = -1;
  gQuickSaveSlot = -1;
}

// Clears all entries first, so no title of an earlier episode list remains, then copies pointers
// for at most 5 episodes of 16 levels, the size of the arrays.
void menuCollectTitles() {
  for (auto& e : gLevelTitle)
    for (const char*& t : e) t = nullptr;
  for (const char*& t : gEpisodeTitle) t = nullptr;
  for (int32_t e = 0; e < std::min(gEpisodeCount, 5); e++) {
    gEpisodeTitle[e] = gEpisodeInfo[e].title;
    for (int32_t l = 0; l < std::min(gEpisodeInfo[e].nLevels, 16); l++) gLevelTitle[e][l] = gEpisodeInfo[e].levels[l].title;
  }
}

void SetLevelList(int32_t nEpisode) {
  dassert(nEpisode >= 0 && nEpisode < gEpisodeCount);
  // The level item does not exist until SetupMenus has reached TakeKeptItems, and gLevelTitle has
  // rows for episodes 0 to 4 only.
  if (!gMenuItems.level || nEpisode >= 5) return;
  gMenuItems.level->SetTextArray(gLevelTitle[nEpisode], std::clamp(gEpisodeInfo[nEpisode].nLevels, 0, 16), 0);
}

// Sets each pointer to null after freeing it, so it may be called repeatedly and the next menu
// save allocates a new buffer.
void menuFreePreviews() {
  for (void*& p : gSavePreview) {
    if (p) Resource::CacheFree(p);
    p = nullptr;
  }
}

void menuOpenMain() { gGameMenuMgr.Push(&gMenu[kMenuMain], -1); }

bool menuIsOpen() { return gMenuActive != 0; }

// ---- Callbacks -----------------------------------------------------------------

namespace {

// A game started while a network game waits at a barrier would go on
// without the players it waits for.
bool RefusedInWait() {
  // True means the caller must give up. The message has then been posted, and the callers return
  // with the menu still open.
  if (!netWaiting()) return false;
  viewPostMessage("No new game while waiting for the other players");
  return true;
}

}  // namespace

void menuDifficulty(GameMenuItem* item) {
  if (RefusedInWait()) return;
  int32_t id = static_cast<MenuLinkItem*>(item)->m_nId;
  // The episode menu chose the episode while a demo may be playing; playback
  // stops first, putting the game's own settings back, then the choice applies.
  int32_t episode = gGameSettings.episode;
  if (gDemo.playing) gDemo.StopPlayback();
  gGameSettings.episode = episode;
  gGameSettings.difficulty = uint8_t(id);
  // The difficulty is kept in two places, the game settings and the options, and both are set so
  // that they agree.
  gOptions.skill = id;
  gGameSettings.level = 0;
  gStartNewGame = 1;
  CheatReset();
  gGameMenuMgr.Close();
}

// Collects the network menu's choices into gNetGameSettings, checks them, sends them to the other
// players and asks for a new game. If the check finds a fault, nothing is sent or started and the
// menu stays open for a correction.
void menuStartNetworkGame(GameMenuItem*) {
  if (RefusedInWait()) return;
  NetGameSettings& n = gNetGameSettings;
  // Game type 0 is single player, so the list position is moved up by one: Cooperative, at 0,
  // becomes 1 and Teams, at 2, becomes 3. LoadingScreen takes the one off again.
  n.gameType = uint8_t(gMenuItems.game->m_nFocus + 1);
  n.episode = uint8_t(gMenuItems.episode->m_nFocus);
  n.level = uint8_t(gMenuItems.level->m_nFocus);
  n.difficulty = uint8_t(gMenuItems.difficulty->m_nFocus);
  n.monsters = uint8_t(gMenuItems.monsters->m_nFocus);
  n.weapons = uint8_t(gMenuItems.weapons->m_nFocus);
  n.items = uint8_t(gMenuItems.items->m_nFocus);
  n.respawn = 0;
  n.reserved = 0;
  // Zeroing the whole field keeps the rest of a longer, earlier name out of it. The copy takes at
  // most 12 characters, the length of an 8.3 file name, and an empty name means that no user map
  // is used.
  std::memset(n.userMapName, 0, sizeof n.userMapName);
  std::snprintf(n.userMapName, sizeof n.userMapName, "%.12s", gUserMapName);
  n.userMap = n.userMapName[0] != '\0';
  // The peers would ignore settings they cannot use, and this machine would
  // start alone.
  if (const char* fault = netGameSettingsFault(n)) {
    char text[64];
    std::snprintf(text, sizeof text, "Invalid %s", fault);
    viewPostMessage(text);
    return;
  }
  netSendGameSettings();
  gStartNewGame = 1;
  gGameMenuMgr.Close();
}

// Saves only from a started single-player game; otherwise the choice is ignored and the menu stays
// open. The title written is whatever the slot's caption holds at that moment.
void menuSaveSlot(GameMenuItem* item) {
  if (!SinglePlayer() || !gGameStarted) return;
  auto* slot = static_cast<MenuSaveSlotItem*>(item);
  int32_t k = slot->m_nSlot;
  if (k < 0 || k >= kSaveSlots) return;
  if (!gSavePreview[k]) gSavePreview[k] = Resource::CacheAlloc(kPreviewBytes);
  SaveInto(k);
  // The slot holds a game now: editing starts from its name.
  slot->m_bClearOnEdit = 0;
  gGameMenuMgr.Close();
}

void menuLoadSlot(GameMenuItem* item) {
  if (!SinglePlayer()) return;
  int32_t k = static_cast<MenuSaveSlotItem*>(item)->m_nSlot;
  if (k < 0 || k >= kSaveSlots) return;
  char name[16];
  SaveSlotFileName(k, name);
  // Choosing a slot without a file does nothing and leaves the menu open.
  if (!SlotFileExists(name)) return;
  // A playing demo is ended before the load replaces the world it runs in.
  if (gDemo.playing) gDemo.Finish();
  viewLoadingScreen(kBackgroundTile, "Loading", "Loading Saved Game", gSaveSlotCaption[k]);
  // The result is not needed here: LoadGame posts its own message on failure, and the menus close
  // either way.
  LoadGame(name);
  gGameMenuMgr.Close();
  gQuickLoadSlot = int16_t(k);
}

// Saves again into the slot of the last successful save, under its present caption, without
// asking. Until there has been one, the slot is -1 and nothing happens.
void QuickSave() {
  if (!SinglePlayer() || !gGameStarted) return;
  int32_t s = gQuickSaveSlot;
  if (s < 0 || s >= kSaveSlots) return;
  SaveInto(s);
  gGameMenuMgr.Close();
}

// Returns -1 when no slot has been chosen or its file is gone. 0 covers the rest: a load that was
// tried, whether or not it succeeded, and a call ignored because of a network game or a playing
// demo.
int32_t QuickLoad() {
  if (!SinglePlayer()) return 0;
  // A demo plays the recorded game: a load would change its world.
  if (gDemo.playing) return 0;
  int32_t s = gQuickLoadSlot;
  if (s < 0 || s >= kSaveSlots) return -1;
  char name[16];
  SaveSlotFileName(s, name);
  if (!SlotFileExists(name)) return -1;
  viewLoadingScreen(kBackgroundTile, "Loading", "Loading Saved Game", gSaveSlotCaption[s]);
  LoadGame(name);
  gGameMenuMgr.Close();
  return 0;
}

// A player alone quits at once, which includes a network game with one connected machine left.
// With others connected only a request is raised.
void menuQuit(GameMenuItem*) {
  if (SinglePlayer() || gConnectCount == 1)
    gQuitGame = 1;
  else
    gQuitRequest = 1;
  gGameMenuMgr.Close();
}

void menuSetVideoMode(GameMenuItem* item) {
  int32_t id = static_cast<MenuLinkItem*>(item)->m_nId;
  // Valid ids are 0 to vesamodecount - 1. The id equal to the count, like any other outside that
  // range, selects the 320 by 200 mode, so the size arrays are not read past their ends.
  if (id == vesamodecount || id < 0 || id >= vesamodecount) {
    ScreenMode = 2;
    ScreenWidth = 320;
    ScreenHeight = 200;
  } else {
    ScreenMode = 1;
    ScreenWidth = vesamodewidth[id];
    ScreenHeight = vesamodeheight[id];
  }
  // The palette and the view window are set again after the mode change, the window with the view
  // size already in use.
  scrSetGameMode(ScreenMode, ScreenWidth, ScreenHeight);
  scrApplyPalette();
  viewSetWindowSize(gViewSize);
}

// The toggle has already changed when this runs, so m_bOn is the state the player wants. Locking
// takes effect and is written at once; unlocking does so only if no password is set.
void menuLock(GameMenuItem* item) {
  auto* lock = static_cast<MenuToggleItem*>(item);
  if (lock->m_bOn) {
    AdultContent = 1;
    WriteAdultSettings();
    return;
  }
  // Shows the lock as still on while the password is asked for. AdultContent has not been touched,
  // so giving up the question leaves the lock in force.
  lock->m_bOn = 1;
  if (adultPasswordSet()) {
    MenuPasswordItem* password = gMenuItems.password;
    if (password && password->m_pMenu) {
      // SetFocusItem wants a position, so the password item is looked up in its own menu to move
      // the focus to it before it asks.
      for (int32_t i = 0; i < password->m_pMenu->m_nItems; i++)
        if (password->m_pMenu->m_pItems[i] == password) password->m_pMenu->SetFocusItem(i);
      password->AskToUnlock();
    }
    return;
  }
  lock->m_bOn = 0;
  AdultContent = 0;
  WriteAdultSettings();
}

namespace {

// A message wider than the 320-pixel screen is posted as several lines,
// broken at blanks.
void PostFitting(const char* text) {
  constexpr int32_t kRoom = 320 - 1;  // the list draws from x = 1
  std::string rest = text;
  auto width = [&](size_t n) {
    int32_t w = 0;
    viewMeasureText(gMessageList.font, rest.substr(0, n).c_str(), &w, nullptr);
    return w;
  };
  while (!rest.empty()) {
    size_t cut = rest.size();
    // Moves the cut back one blank at a time until the text before it fits. The search starts at
    // cut - 1 so that the blank just tried is not found again. A single word wider than the screen
    // has no blank to break at and is posted whole.
    while (width(cut) > kRoom) {
      size_t blank = rest.rfind(' ', cut - 1);
      if (blank == std::string::npos || blank == 0) break;
      cut = blank;
    }
    viewPostMessage(rest.substr(0, cut).c_str());
    // Drops the blanks at the break so that the next line begins with a word. If nothing but
    // blanks is left, or the cut was at the end, the rest is emptied and the loop ends.
    size_t next = rest.find_first_not_of(' ', cut);
    rest.erase(0, next == std::string::npos ? rest.size() : next);
  }
}

}  // namespace

void menuLaunchTen(GameMenuItem*) {
  // This platform's launcher never stores a command to run.
  int32_t result = gTenLauncher();
  const char* text = nullptr;
  switch (result) {
    case 0:
      // Success counts only if there is a command to run on exit; the game then quits with
      // gLaunchedTen set. Without one the menu simply stays open.
      if (gExitCommand) {
        gQuitGame = 1;
        gLaunchedTen = 1;
        gGameMenuMgr.Close();
      }
      return;
    case kTenNotWindows: text = "You can only run TEN from Windows 95."; break;
    case kTenNoSetup: text = "The TEN setup files could not be found."; break;
    case kTenNotInstalled: text = "Could not find an installed version of TEN on this computer."; break;
    default: return;
  }
  gGameMenuMgr.Close();
  PostFitting(text);
}

// Also prints the two texts to the console, so neither may be null.
void LoadingScreen(const char* title, const char* line) {
  conPrintf("%s: %s", title, line);
  viewLoadingScreen(kLoadingTile, title, line, nullptr);
}

// Picks the title from the running game: type 1 shows "Cooperative", 2 "Drekobath" and 3 "Teams".
// A network type goes before a demo, and a type outside 1 to 3 does not index the list.
void LoadingScreen() {
  const char* title = "Loading Level";
  // The game type may come from a peer.
  if (gGameSettings.gameType >= 1 && gGameSettings.gameType <= 3)
    title = kGameTypes[gGameSettings.gameType - 1];
  else if (gDemo.playing || gDemo.recording)
    title = "Loading Demo";
  // A level without a title gives an empty line, because the text is printed with %s.
  LoadingScreen(title, levelCurrentTitle() ? levelCurrentTitle() : "");
}

// Undoes SetupMenus and sets captions, user map name, previews and launcher back to their starting
// state. The slot files are not touched, so the captions read as empty until they are scanned
// again.
void menuResetState() {
  gGameMenuMgr.Close();
  // The menus hold plain pointers to the items, so they are closed and emptied before gMade
  // deletes them. gKept and gMenuItems are cleared afterwards for the same reason, since their
  // pointers no longer lead anywhere.
  for (GameMenu& m : gMenu) m.Clear();
  gMade.clear();
  gDrip.Forget();
  for (GameMenuItem*& k : gKept) k = nullptr;
  gMenuItems = MenuItems{};
  for (auto& c : gSaveSlotCaption) std::snprintf(c, kSlotCaptionSize, "%s", kEmptySlot);
  std::memset(gUserMapName, 0, sizeof gUserMapName);
  menuFreePreviews();
  gTenLauncher = TenLauncherStub;
}
