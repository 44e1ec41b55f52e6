// The game's menus: the manager gGameMenuMgr with its stack of open menus,
// the menu GameMenu (at most 32 items with a focus) and the item classes.
// Which menus exist and what their callbacks do is src/menu.h.
//
// Contract:
// - Keys come from the typed-key ring, one code per ProcessKeys call; the
//   rest of the ring is dropped (keys typed faster than a frame are lost).
//   No key sends kMenuEventNone to the focused item, so items animate and
//   pass the focus on without input.
// - Everything is drawn in 320 x 200 menu coordinates through gOverlayDraw
//   (src/overlay.h).  Menus make no sound.
// - Close gives the keys back to the screen the first menu was opened over
//   (m_nModeUnder): play, the end screen or message entry.
// - A key the game presses for the player (PressForPlayer: a peer's abort
//   presses Escape, so that the player sees the menu) opens menus that are
//   the game's (m_bOpenedByGame): they end with the screen they were opened
//   over, where menus the player opened stay.
// - Push sends kMenuEventInit to every item of the pushed menu and Pop sends
//   kMenuEventDeInit to the popped one; Close sends nothing, so items that
//   hold resources keep them until their menu is pushed and popped again.
// - A menu that owns its items (the menus items build at run time) deletes
//   them when it is destroyed, except items marked shared (the drip and the
//   empty picture cycle, which many menus hold).
// - Failed assertions and a missing animation are fatal (errRaise).
#pragma once

#include <cstdint>

#include "src/qav.h"

struct DictEntry;
class IniFile;

constexpr int kMaxGameMenuItems = 32;
constexpr int kMaxGameCycleItems = 32;
constexpr int kMaxPicCycleItems = 32;
constexpr int kMenuStackDepth = 8;

enum MenuEventType : uint16_t {
  kMenuEventNone = 0,
  kMenuEventKey = 1,
  kMenuEventUp = 2,
  kMenuEventDown = 3,
  kMenuEventLeft = 4,
  kMenuEventRight = 5,
  kMenuEventEnter = 6,
  kMenuEventEscape = 7,
  kMenuEventSpace = 8,
  kMenuEventBackSpace = 9,
  kMenuEventDelete = 10,
  kMenuEventInit = 0x8000,
  kMenuEventDeInit = 0x8001,
};

struct MenuEvent {
  uint16_t type;
  uint8_t key;  // the typed code, extended keys + 128
};

// The event a typed code makes (Tab reads the Shift keys); 0 is None.
MenuEvent menuEventOf(int code);

// A menu is showing; the tick, the view and the demos read this.
extern uint8_t gMenuActive;

class GameMenu;
class GameMenuItem;
using MenuItemCallback = void (*)(GameMenuItem* item);

enum MenuItemFlag : uint8_t { kItemEnabled = 1, kItemCanSelect = 2, kItemHidden = 8 };

class GameMenuItem {
 public:
  GameMenuItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width);
  virtual ~GameMenuItem() = default;
  GameMenuItem(const GameMenuItem&) = delete;
  GameMenuItem& operator=(const GameMenuItem&) = delete;

  virtual void Draw() = 0;
  // True asks the manager to leave the current menu.
  virtual bool Event(MenuEvent& event);

  void Enable(bool on) { SetFlag(kItemEnabled, on); }
  void SetSelectable(bool on) { SetFlag(kItemCanSelect, on); }
  void SetHidden(bool on) { SetFlag(kItemHidden, on); }
  bool Enabled() const { return m_nFlags & kItemEnabled; }
  bool CanSelect() const { return m_nFlags & kItemCanSelect; }
  bool Hidden() const { return m_nFlags & kItemHidden; }
  bool CanFocus() const { return Enabled() && CanSelect(); }
  bool Focused() const;
  // The focused item pulses; other items 32.
  int32_t Shade() const;

  GameMenu* m_pMenu = nullptr;
  const char* m_pzText;
  int32_t m_nFont;
  int32_t m_nX, m_nY, m_nWidth;
  uint8_t m_nFlags;
  // Held by many menus: never deleted by a menu that owns its items.
  bool m_bShared = false;

 private:
  void SetFlag(uint8_t flag, bool on) { m_nFlags = on ? uint8_t(m_nFlags | flag) : uint8_t(m_nFlags & ~flag); }
};

class GameMenu {
 public:
  GameMenu() = default;
  explicit GameMenu(bool ownsItems) : m_bOwnsItems(ownsItems) {}
  ~GameMenu();
  GameMenu(const GameMenu&) = delete;
  GameMenu& operator=(const GameMenu&) = delete;

  int32_t Add(GameMenuItem* item, bool takeFocus);
  bool SetFocusItem(int32_t n);
  bool CanSelectItem(int32_t n);
  void FocusPrevItem();
  void FocusNextItem();
  bool IsFocusItem(const GameMenuItem* item);
  void Draw();
  bool Event(MenuEvent& event);
  // Forgets every item (deleting the ones it owns); focus none.
  void Clear();

  int32_t m_nItems = 0;
  int32_t m_nFocus = -1;
  int32_t m_nDefaultFocus = -1;
  bool m_bOwnsItems = false;
  GameMenuItem* m_pItems[kMaxGameMenuItems] = {};
};

class GameMenuStack {
 public:
  GameMenuStack();
  ~GameMenuStack();
  GameMenuStack(const GameMenuStack&) = delete;
  GameMenuStack& operator=(const GameMenuStack&) = delete;

  // byGame: the menu opens for a key the game pressed (TookKeyPressedForPlayer).
  bool Push(GameMenu* menu, int32_t focusItem, bool byGame = false);
  void Pop();
  void Close();
  void PressForPlayer(int code);
  // The game's key, read and kept for the screen it was pressed for, goes
  // back into the ring (a wait does not take it).
  void PushAgainForPlayer(int code);
  // Whether the key just read from the ring is the one the game pressed;
  // true once.
  bool TookKeyPressedForPlayer();
  // The screen under the menus ends (a level's end): the game's menus
  // close, and its key goes if it was not read.
  void ScreenEnds();
  void Draw();
  void ProcessKeys();
  bool IsOpen() const { return m_pActiveMenu != nullptr; }

  GameMenu* m_pActiveMenu = nullptr;
  GameMenu* m_pMenuStack[kMenuStackDepth] = {};
  int32_t m_nMenuPointer = 0;
  // The input mode of the screen the menus were opened over, given back
  // when they close: the end screen's keys come back to it, not to play.
  uint8_t m_nModeUnder = 0;
  // The menus up were opened by a key the game pressed for the player.
  bool m_bOpenedByGame = false;

 private:
  static bool m_bInitialized;
  // The ring slot of the key the game pressed, while it may still be read.
  bool m_bKeyForPlayer = false;
  uint32_t m_nKeyForPlayerAt = 0;
};

extern GameMenuStack gGameMenuMgr;

// ---- The item classes ----------------------------------------------------------

// Alignment: 0 left edge at x; in a text item 1 centres on x and 2 ends at x;
// in the link-like items 1 centres in x .. x + width and 2 ends at
// x + width - 1.
enum MenuAlign : int32_t { kMenuAlignLeft = 0, kMenuAlignCentre = 1, kMenuAlignRight = 2 };

class MenuTextItem : public GameMenuItem {
 public:
  MenuTextItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t align);
  void Draw() override;
  int32_t m_nAlign;
};

class MenuTitleItem : public GameMenuItem {
 public:
  MenuTitleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t tile);
  void Draw() override;
  int32_t m_nTile;
};

class MenuToggleItem : public GameMenuItem {
 public:
  MenuToggleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, bool on,
                 MenuItemCallback callback, const char* onText = nullptr, const char* offText = nullptr);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  uint8_t m_bOn;
  const char* m_pzOnText;
  const char* m_pzOffText;
  MenuItemCallback m_pCallback;
};

class MenuLinkItem : public GameMenuItem {
 public:
  MenuLinkItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align, GameMenu* target,
               int32_t targetFocus, MenuItemCallback callback, int32_t id);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  int32_t m_nAlign;
  GameMenu* m_pTarget;
  int32_t m_nTargetFocus;
  MenuItemCallback m_pCallback;
  int32_t m_nId;
};

class MenuEpisodeLinkItem : public MenuLinkItem {
 public:
  MenuEpisodeLinkItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                      GameMenu* target, int32_t targetFocus, MenuItemCallback callback, int32_t episode);
  bool Event(MenuEvent& event) override;
  int32_t m_nEpisode;
};

// A page of text from a "MNU" resource of the GUI archive: the section's
// "Title" and its lines "Line1".."Line21".
class MenuIniTextLinkItem : public MenuLinkItem {
 public:
  MenuIniTextLinkItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                      int32_t targetFocus, const char* resource, const char* section);
  ~MenuIniTextLinkItem() override;
  bool Event(MenuEvent& event) override;
  // The page last built (null before the first Enter and after DeInit).
  GameMenu* Built() const { return m_pBuilt; }

  IniFile* m_pIni = nullptr;
  char m_zResource[16];
  char m_zSection[16];

 private:
  void Build();
  void Forget();
  GameMenu* m_pBuilt = nullptr;
  char* m_pText = nullptr;
};

// The list of video modes, built at each Enter, and the notice its entries
// lead to.
class MenuVideoModeItem : public GameMenuItem {
 public:
  MenuVideoModeItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                    int32_t targetFocus, MenuItemCallback setMode);
  ~MenuVideoModeItem() override;
  void Draw() override;
  bool Event(MenuEvent& event) override;
  GameMenu* List() const { return m_pList; }
  GameMenu* Notice() const { return m_pNotice; }

  int32_t m_nTargetFocus;
  int32_t m_nAlign;
  MenuItemCallback m_pSetMode;

 private:
  void Build();
  void Forget();
  GameMenu* m_pList = nullptr;
  GameMenu* m_pNotice = nullptr;
};

class MenuPictureItem : public GameMenuItem {
 public:
  MenuPictureItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t tile);
  void Draw() override {}
  bool Event(MenuEvent& event) override;
  int32_t m_nTile;
};

class MenuPreviewItem : public MenuPictureItem {
 public:
  MenuPreviewItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t defaultTile);
  void Draw() override;
  int32_t m_nDefaultTile;
};

class MenuKeyBindingItem : public GameMenuItem {
 public:
  MenuKeyBindingItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t rows,
                     int32_t functions, MenuItemCallback callback);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  MenuItemCallback m_pCallback;
  int32_t m_nCursorRow = 0;
  int32_t m_nRows;
  int32_t m_nSelected = 0;
  int32_t m_nFunctions;
  uint8_t m_bCapturing = 0;
};

class MenuSliderItem : public GameMenuItem {
 public:
  MenuSliderItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t value,
                 int32_t minimum, int32_t maximum, int32_t step, MenuItemCallback callback, int32_t barTile = -1,
                 int32_t knobTile = -1);
  MenuSliderItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t* value,
                 int32_t minimum, int32_t maximum, int32_t step, MenuItemCallback callback, int32_t barTile = -1,
                 int32_t knobTile = -1);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  int32_t* m_pValue = nullptr;
  int32_t m_nValue;
  int32_t m_nRangeLow, m_nRangeHigh;
  int32_t m_nStep;
  MenuItemCallback m_pCallback;
  int32_t m_nBarTile = 2204;
  int32_t m_nKnobTile = 2028;

 private:
  void Refresh();
};

// The text entry of MenuEditItem and MenuSaveSlotItem.  The text lives in
// the caller's buffer of capacity bytes (the terminator included).
class MenuTextEntryItem : public GameMenuItem {
 public:
  MenuTextEntryItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, char* buffer,
                    int32_t capacity, bool highlight, MenuItemCallback callback);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  char* m_pzBuffer;
  int32_t m_nCapacity;
  MenuItemCallback m_pCallback;
  uint8_t m_bEditing = 0;
  uint8_t m_bEditable = 1;
  uint8_t m_bHighlight;

 protected:
  // The class's one undo buffer.
  virtual char* Undo() = 0;
  virtual void StartEditing() {}
};

class MenuEditItem : public MenuTextEntryItem {
 public:
  using MenuTextEntryItem::MenuTextEntryItem;

 protected:
  char* Undo() override;
};

class MenuSaveSlotItem : public MenuTextEntryItem {
 public:
  MenuSaveSlotItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, char* buffer,
                   int32_t capacity, int32_t slot, bool highlight, MenuItemCallback callback);
  int32_t m_nSlot;
  uint8_t m_bClearOnEdit = 0;

 protected:
  char* Undo() override;
  void StartEditing() override;
};

// A looping QAV drawn at (x, y); the help and credits pages page through
// their animations with Left and Right.
class MenuAnimationItem : public GameMenuItem {
 public:
  MenuAnimationItem(const char* qavName, int32_t x = 160, int32_t y = 100);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  // Forgets the QAV without unlocking it (its archive was closed).
  void Forget() {
    m_pEntry = nullptr;
    m_pQAV = nullptr;
  }
  const char* m_pzName;
  DictEntry* m_pEntry = nullptr;
  QAV* m_pQAV = nullptr;
  int32_t m_nTimeLeft = 0;
  int32_t m_nLastClock = 0;
};

class MenuTextCycleItem : public GameMenuItem {
 public:
  MenuTextCycleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                    MenuItemCallback callback, const char* const* texts, int32_t count, int32_t current);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  int32_t Add(const char* text, bool makeCurrent);
  void SetTextArray(const char* const* texts, int32_t count, int32_t current);
  int32_t m_nItems = 0;
  int32_t m_nFocus = 0;
  int32_t m_nAlign;
  const char* m_pzTexts[kMaxGameCycleItems] = {};
  MenuItemCallback m_pCallback;
};

class MenuYesNoItem : public GameMenuItem {
 public:
  // yes runs on Y or Enter.
  MenuYesNoItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                MenuItemCallback yes);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  int32_t m_nAlign;
  MenuItemCallback m_pYes;
};

class MenuPictureCycleItem : public GameMenuItem {
 public:
  MenuPictureCycleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                       MenuItemCallback callback, const int32_t* tiles, int32_t count, int32_t current,
                       int32_t background);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  int32_t Add(int32_t tile, bool makeCurrent);
  void SetTileArray(const int32_t* tiles, int32_t count, int32_t current);
  int32_t m_nItems = 0;
  int32_t m_nFocus = 0;
  int32_t m_nTiles[kMaxPicCycleItems] = {};
  MenuItemCallback m_pCallback;
  int32_t m_nBackground;
};

// The parental-lock password: set, changed and asked for to unlock.  The
// password itself stays with the configuration (src/config.h), hashed.
class MenuPasswordItem : public GameMenuItem {
 public:
  enum State : int32_t { kIdle = 0, kUnlock = 1, kOld = 2, kNew = 3, kFailed = 4 };
  static constexpr int32_t kMaxTyped = 8;
  static constexpr int32_t kFailTime = 256;

  MenuPasswordItem(const char* text, int32_t font, int32_t x, int32_t y, MenuToggleItem* lock);
  void Draw() override;
  bool Event(MenuEvent& event) override;
  // Asks for the password that unlocks (the lock toggle's callback).
  void AskToUnlock();

  char m_zEntered[kMaxTyped + 1] = {};
  int32_t m_nEntered = 0;
  int32_t m_nState = kIdle;
  int32_t m_nFailTime = 0;
  MenuToggleItem* m_pLock;
};

// The character a typed code gives (the unshifted or shifted table) when it
// is a letter, digit, blank or punctuation; 0 otherwise.
char menuTypedChar(int code, bool shift);
bool menuShiftDown();
