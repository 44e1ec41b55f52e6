/*
 * Runs a stack of menus and implements the items they are made of. ProcessKeys turns one typed key
 * into a MenuEvent for the top menu, which passes it to its focused item; an item that returns
 * true gets its menu popped. Links and built pages push further menus through gGameMenuMgr. Push
 * sends init and Pop sends de-init to every item of a menu, and there items load or release what
 * they hold. The first Push saves the input mode and Close restores it. Drawing also advances
 * animations and timed messages.
 */
#include "src/gamemenu.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "src/config.h"
#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/engine/vesa.h"
#include "src/lib/config_keys.h"
#include "src/lib/control.h"
#include "src/lib/error.h"
#include "src/lib/inifile.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/resource.h"
#include "src/menu.h"
#include "src/overlay.h"
#include "src/shell.h"
#include "src/status.h"

static constexpr char kSourceName[] = "src\\gamemenu";

// Follows the stack: Push sets it and Close clears it.
uint8_t gMenuActive = 0;
bool GameMenuStack::m_bInitialized = false;
GameMenuStack gGameMenuMgr;

namespace {

// Keyboard scan codes. Those from 156 up are another key's code plus 128, as with Enter at 28 and
// keypad Enter at 156, so most actions list two codes.
enum : int {
  kKeyEsc = 1,
  kKeyBackSpace = 14,
  kKeyTab = 15,
  kKeyEnter = 28,
  kKeyLCtrl = 29,
  kKeyLShift = 42,
  kKeyRShift = 54,
  kKeySpace = 57,
  kKeyLeft = 75,
  kKeyUp = 72,
  kKeyRight = 77,
  kKeyDown = 80,
  kKeyPadDel = 83,
  kKeyPause = 89,
  kKeyPadEnter = 156,
  kKeyRCtrl = 157,
  kKeyGreyUp = 200,
  kKeyGreyLeft = 203,
  kKeyGreyRight = 205,
  kKeyGreyDown = 208,
  kKeyGreyDelete = 211,
  kKeyY = 21,
  kKeyN = 49,
};

constexpr int32_t kShadeStatic = -128;
constexpr int32_t kShadeIdle = 32;
constexpr int32_t kTitleTile = 2038;
constexpr int32_t kTitleFlags = 78;
constexpr int32_t kPictureFlags = 82;
constexpr int32_t kPreviewFlags = 66;
constexpr int32_t kSliderFlags = 10;
constexpr int32_t kQavFlags = 10;
// Sizes the undo buffers, which is why the MenuTextEntryItem constructor demands a capacity below
// it.
constexpr int32_t kUndoSize = 256;
constexpr int32_t kIniLines = 21;
constexpr int32_t kNameSize = 45;
constexpr int32_t kMaxModeEntries = 20;

bool Down(int key) { return gKeyState[key].load() != 0; }
bool CtrlDown() { return Down(kKeyLCtrl) || Down(kKeyRCtrl); }

// A sawtooth: the shade falls from 32 to -31 over 64 clock units and then jumps back, which makes
// the focused item pulse.
int32_t Pulse() { return 32 - (engineclock.load() & 63); }

// The x of a caption in a link-like item's box.
int32_t BoxX(const GameMenuItem& item, int32_t align, const char* text) {
  // In a box at x 0 and 320 wide, a text 100 wide starts at 160 - 50 = 110 when centred and at 320
  // - 1 - 100 = 219 when right-aligned.
  int32_t w = overlayTextWidth(item.m_nFont, text);
  switch (align) {
    case kMenuAlignCentre: return item.m_nX + item.m_nWidth / 2 - w / 2;
    case kMenuAlignRight: return item.m_nX + item.m_nWidth - 1 - w;
    default: return item.m_nX;
  }
}

// BoxX has already applied the alignment, so the text itself is drawn left-aligned from that x.
void DrawBoxed(const GameMenuItem& item, int32_t align, bool shadow) {
  if (!item.m_pzText) return;
  overlayText(item.m_nFont, item.m_pzText, BoxX(item, align, item.m_pzText), item.m_nY, item.Shade(), 0,
              kMenuAlignLeft, shadow);
}

// Text ending at x.
void DrawRight(int32_t font, const char* text, int32_t x, int32_t y, int32_t shade) {
  overlayText(font, text, x - overlayTextWidth(font, text), y, shade, 0, kMenuAlignLeft, false);
}

// The remainder keeps the sign of n in C++, so count is added before the second one: with 4
// entries -1 becomes 3 and 4 becomes 0. An empty list gives 0 rather than a division by zero.
int32_t Wrap(int32_t n, int32_t count) { return count > 0 ? (n % count + count) % count : 0; }

// Left steps back, right and the choose keys step on, both round the ends;
// false for any other event.
bool StepCycle(int32_t type, int32_t* focus, int32_t count) {
  switch (type) {
    case kMenuEventLeft:
      *focus = Wrap(*focus - 1, count);
      return true;
    case kMenuEventRight:
    case kMenuEventEnter:
    case kMenuEventSpace:
      *focus = Wrap(*focus + 1, count);
      return true;
    default: return false;
  }
}

// Floor division for the slider's steps.
int32_t FloorDiv(int32_t a, int32_t b) {
  // C++ division rounds toward zero, so a remainder with operands of unlike sign takes one more
  // off: -1 / 5 gives 0 and becomes -1.
  int32_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

bool menuShiftDown() { return Down(kKeyLShift) || Down(kKeyRShift); }

// Returns 0 for a code outside the tables and for a key without a printable ASCII character, so
// callers can use the result as a test.
char menuTypedChar(int code, bool shift) {
  if (code <= 0 || code >= kNumKeyCodes) return 0;
  char c = shift ? ShiftNames[code] : ASCIINames[code];
  return c >= 32 && c < 127 ? c : 0;
}

// The raw code stays in the event beside its type. MenuKeyBindingItem needs it to tell Tab from
// the arrows, and the text items need it to find the character.
MenuEvent menuEventOf(int code) {
  MenuEvent e{kMenuEventKey, uint8_t(code)};
  switch (code) {
    case 0: e.type = kMenuEventNone; break;
    case kKeyUp:
    case kKeyGreyUp: e.type = kMenuEventUp; break;
    case kKeyDown:
    case kKeyGreyDown: e.type = kMenuEventDown; break;
    // Tab moves like an arrow, and Shift reverses it.
    case kKeyTab: e.type = menuShiftDown() ? kMenuEventUp : kMenuEventDown; break;
    case kKeyLeft:
    case kKeyGreyLeft: e.type = kMenuEventLeft; break;
    case kKeyRight:
    case kKeyGreyRight: e.type = kMenuEventRight; break;
    case kKeyEnter:
    case kKeyPadEnter: e.type = kMenuEventEnter; break;
    case kKeyEsc: e.type = kMenuEventEscape; break;
    case kKeySpace: e.type = kMenuEventSpace; break;
    case kKeyBackSpace: e.type = kMenuEventBackSpace; break;
    case kKeyPadDel:
    case kKeyGreyDelete: e.type = kMenuEventDelete; break;
    default: break;
  }
  return e;
}

// ---- GameMenuItem --------------------------------------------------------------

GameMenuItem::GameMenuItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width)
    : m_pzText(text), m_nFont(font), m_nX(x), m_nY(y), m_nWidth(width), m_nFlags(kItemEnabled | kItemCanSelect) {}

// Returning true asks the stack to pop the menu, and here Escape alone does so. Items call this
// for the events they do not handle themselves.
bool GameMenuItem::Event(MenuEvent& event) {
  switch (event.type) {
    case kMenuEventUp:
      if (m_pMenu) m_pMenu->FocusPrevItem();
      return false;
    case kMenuEventDown:
      if (m_pMenu) m_pMenu->FocusNextItem();
      return false;
    case kMenuEventEscape: return true;
    default: return false;
  }
}

// Depends on m_pMenu being the menu at work, which GameMenu sets again before each draw and event
// because an item may be shared by several menus.
bool GameMenuItem::Focused() const { return m_pMenu && m_pMenu->IsFocusItem(this); }

int32_t GameMenuItem::Shade() const { return Focused() ? Pulse() : kShadeIdle; }

// ---- GameMenu ------------------------------------------------------------------

GameMenu::~GameMenu() { Clear(); }

void GameMenu::Clear() {
  // Only an owning menu touches its items: a static menu may outlive them.
  for (int32_t i = 0; i < m_nItems; i++) {
    // A shared item outlives the menu, so even an owning menu leaves it alone.
    if (m_bOwnsItems && !m_pItems[i]->m_bShared) delete m_pItems[i];
    m_pItems[i] = nullptr;
  }
  m_nItems = 0;
  m_nFocus = m_nDefaultFocus = -1;
}

// Returns the item's index, which SetFocusItem and Push accept. Taking the focus also makes the
// item the default that init and de-init restore.
int32_t GameMenu::Add(GameMenuItem* pItem, bool takeFocus) {
  dassert(pItem != NULL);
  dassert(m_nItems < kMaxGameMenuItems);
  m_pItems[m_nItems] = pItem;
  pItem->m_pMenu = this;
  if (takeFocus) m_nFocus = m_nDefaultFocus = m_nItems;
  return m_nItems++;
}

// Also changes the default focus; otherwise the init event that follows in Push would undo the
// choice.
bool GameMenu::SetFocusItem(int32_t nItem) {
  dassert(nItem >= 0 && nItem < m_nItems && nItem < kMaxGameMenuItems);
  if (!CanSelectItem(nItem)) return false;
  m_nFocus = m_nDefaultFocus = nItem;
  return true;
}

bool GameMenu::CanSelectItem(int32_t nItem) {
  dassert(nItem >= 0 && nItem < m_nItems && nItem < kMaxGameMenuItems);
  return m_pItems[nItem]->CanFocus();
}

// Steps back past items that cannot take the focus, wrapping at the top. From no focus it starts
// at the last item. The count of tries ends the search when no item can be selected.
void GameMenu::FocusPrevItem() {
  dassert(m_nFocus >= -1 && m_nFocus < m_nItems && m_nFocus < kMaxGameMenuItems);
  if (m_nItems == 0) return;
  int32_t n = m_nFocus < 0 ? m_nItems : m_nFocus;
  for (int32_t tries = 0; tries < m_nItems; tries++) {
    n = n > 0 ? n - 1 : m_nItems - 1;
    m_nFocus = n;
    if (CanSelectItem(n)) return;
  }
}

// The mirror of FocusPrevItem: from no focus (-1) the first candidate is item 0.
void GameMenu::FocusNextItem() {
  dassert(m_nFocus >= -1 && m_nFocus < m_nItems && m_nFocus < kMaxGameMenuItems);
  if (m_nItems == 0) return;
  int32_t n = m_nFocus;
  for (int32_t tries = 0; tries < m_nItems; tries++) {
    n = n + 1 < m_nItems ? n + 1 : 0;
    m_nFocus = n;
    if (CanSelectItem(n)) return;
  }
}

bool GameMenu::IsFocusItem(const GameMenuItem* pItem) {
  if (m_nFocus < 0) return false;
  dassert(m_nFocus >= 0 && m_nFocus < m_nItems && m_nFocus < kMaxGameMenuItems);
  return m_pItems[m_nFocus] == pItem;
}

// A shared item belongs to whichever menu is at work.
void GameMenu::Draw() {
  for (int32_t i = 0; i < m_nItems; i++) {
    // A hidden item is drawn only while it has the focus.
    if (m_pItems[i]->Hidden() && i != m_nFocus) continue;
    m_pItems[i]->m_pMenu = this;
    m_pItems[i]->Draw();
  }
}

bool GameMenu::Event(MenuEvent& event) {
  // An empty menu closes at its first key event. This is how a built page whose resource or
  // section was not found goes away again.
  if (m_nItems == 0) return true;
  // Init and de-init reach every item, not just the focused one, and their results are ignored, so
  // an item cannot close the menu from here.
  if (event.type == kMenuEventInit || event.type == kMenuEventDeInit) {
    if (m_nDefaultFocus >= 0) m_nFocus = m_nDefaultFocus;
    for (int32_t i = 0; i < m_nItems; i++) {
      m_pItems[i]->m_pMenu = this;
      m_pItems[i]->Event(event);
    }
    return false;
  }
  // Without a focused item nothing could handle Escape, so the menu asks to be closed.
  if (m_nFocus < 0) return true;
  m_pItems[m_nFocus]->m_pMenu = this;
  return m_pItems[m_nFocus]->Event(event);
}

// ---- GameMenuStack -------------------------------------------------------------

GameMenuStack::GameMenuStack() {
  // Permits one stack at a time; the destructor clears the mark again.
  dassert(!m_bInitialized);
  m_bInitialized = true;
}

GameMenuStack::~GameMenuStack() { m_bInitialized = false; }

// Returns false and changes nothing when the stack is full. byGame counts for the first menu only,
// and ScreenEnds uses it to decide whether to close the stack.
bool GameMenuStack::Push(GameMenu* pMenu, int32_t nItem, bool byGame) {
  dassert(pMenu != NULL);
  if (m_nMenuPointer == kMenuStackDepth) return false;
  if (m_nMenuPointer == 0) {
    // Remembers the mode to return to. If the mode is already the menu's own, the game mode is
    // stored instead, so that Close cannot leave input in menu mode with no menu open.
    m_nModeUnder = gInputMode == kInputMenu ? uint8_t(kInputGame) : gInputMode;
    m_bOpenedByGame = byGame;
  }
  m_pActiveMenu = m_pMenuStack[m_nMenuPointer++] = pMenu;
  // Must come before the init event, which resets the focus to the default that SetFocusItem
  // changes.
  if (nItem >= 0) pMenu->SetFocusItem(nItem);
  gMenuActive = 1;
  gInputMode = kInputMenu;
  MenuEvent event{kMenuEventInit, 0};
  pMenu->Event(event);
  return true;
}

// The de-init event goes out while the menu is still on the stack, so its items can release things
// before the menu below becomes active.
void GameMenuStack::Pop() {
  if (m_nMenuPointer <= 0) return;
  MenuEvent event{kMenuEventDeInit, 0};
  m_pActiveMenu->Event(event);
  m_nMenuPointer--;
  m_pMenuStack[m_nMenuPointer] = nullptr;
  if (m_nMenuPointer == 0)
    Close();
  else
    m_pActiveMenu = m_pMenuStack[m_nMenuPointer - 1];
}

// Drops all menus at once and restores the saved mode. It sends no de-init events; Pop sends one
// before it gets here.
void GameMenuStack::Close() {
  m_pActiveMenu = nullptr;
  m_nMenuPointer = 0;
  for (GameMenu*& m : m_pMenuStack) m = nullptr;
  // Keys typed at the menu must not reach the mode that takes over.
  keyClearTyped();
  gMenuActive = 0;
  gInputMode = m_nModeUnder;
  m_nModeUnder = kInputGame;
  m_bOpenedByGame = false;
  // The ring is emptied: the game's key, if it was still there, with it.
  m_bKeyForPlayer = false;
}

// Marks the key as held as well as typed, so code that looks at gKeyState sees it too.
void GameMenuStack::PressForPlayer(int code) {
  gKeyState[code].store(1);
  PushAgainForPlayer(code);
}

// Keeps the ring slot the key went into, so that TookKeyPressedForPlayer can recognise it after it
// has been read.
void GameMenuStack::PushAgainForPlayer(int code) {
  m_nKeyForPlayerAt = keyPushTyped(code);
  m_bKeyForPlayer = true;
}

// Closes the stack only if the game opened it; menus opened otherwise stay. The pending key is
// forgotten in both cases.
void GameMenuStack::ScreenEnds() {
  if (m_bOpenedByGame && IsOpen()) Close();
  m_bKeyForPlayer = false;
}

// Call this after reading a key: it compares the slot just read with the one that was pushed. A
// match is reported once, as the mark is then cleared.
bool GameMenuStack::TookKeyPressedForPlayer() {
  // Adding the size before subtracting 1 handles the wrap: a read position of 0 means the last
  // slot of the ring.
  uint32_t last = (gKeyRingRead.load() + kKeyRingSize - 1) % kKeyRingSize;
  if (!m_bKeyForPlayer || last != m_nKeyForPlayerAt) return false;
  m_bKeyForPlayer = false;
  return true;
}

void GameMenuStack::Draw() {
  if (!m_pActiveMenu) return;
  m_pActiveMenu->Draw();
  viewRedrawStatus();
}

// Runs even when no key was typed: the item then gets a kMenuEventNone event, which key capture in
// MenuKeyBindingItem relies on.
void GameMenuStack::ProcessKeys() {
  if (!m_pActiveMenu) return;
  int code = keyReadTyped();
  // One key is handled per call and the rest are thrown away, so a burst of typing cannot run on
  // into a menu that this key opens.
  if (code) keyClearTyped();
  MenuEvent event = menuEventOf(code);
  if (m_pActiveMenu->Event(event)) Pop();
}

// ---- Texts, titles, toggles and links ------------------------------------------

MenuTextItem::MenuTextItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t align)
    : GameMenuItem(text, font, x, y, 0), m_nAlign(align) {
  // Plain text is skipped when the focus moves; a page that needs a text line to hold the focus
  // must switch this back on.
  SetSelectable(false);
}

void MenuTextItem::Draw() {
  if (!m_pzText) return;
  overlayText(m_nFont, m_pzText, m_nX, m_nY, kShadeStatic, 0, m_nAlign, false);
}

MenuTitleItem::MenuTitleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t tile)
    : GameMenuItem(text, font, x, y, 0), m_nTile(tile) {
  SetSelectable(false);
}

void MenuTitleItem::Draw() {
  if (!m_pzText) return;
  // Tile positions are 16.16 fixed point. The tile sits at x 160, the middle of a 320-wide screen,
  // whatever m_nX says; the text is raised by half its height to centre it on the tile.
  overlayTile(160 << 16, m_nY << 16, 0x10000, m_nTile, kShadeStatic, 0, kTitleFlags);
  overlayText(m_nFont, m_pzText, m_nX, m_nY - overlayFontHeight(m_nFont) / 2, kShadeStatic, 0, kMenuAlignCentre,
              false);
}

MenuToggleItem::MenuToggleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, bool on,
                               MenuItemCallback callback, const char* onText, const char* offText)
    : GameMenuItem(text, font, x, y, width),
      m_bOn(on),
      m_pzOnText(onText ? onText : "On"),
      m_pzOffText(offText ? offText : "Off"),
      m_pCallback(callback) {}

void MenuToggleItem::Draw() {
  int32_t shade = Shade();
  if (m_pzText) overlayText(m_nFont, m_pzText, m_nX, m_nY, shade, 0, kMenuAlignLeft, false);
  // The state text ends at the right edge of the item's width.
  DrawRight(m_nFont, m_bOn ? m_pzOnText : m_pzOffText, m_nX + m_nWidth - 1, m_nY, shade);
}

// The state flips before the callback runs, so the callback reads the new value from m_bOn.
bool MenuToggleItem::Event(MenuEvent& event) {
  if (event.type == kMenuEventEnter || event.type == kMenuEventSpace) {
    m_bOn = !m_bOn;
    if (m_pCallback) m_pCallback(this);
    return false;
  }
  return GameMenuItem::Event(event);
}

MenuLinkItem::MenuLinkItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                           GameMenu* target, int32_t targetFocus, MenuItemCallback callback, int32_t id)
    : GameMenuItem(text, font, x, y, width),
      m_nAlign(align),
      m_pTarget(target),
      m_nTargetFocus(targetFocus),
      m_pCallback(callback),
      m_nId(id) {}

void MenuLinkItem::Draw() { DrawBoxed(*this, m_nAlign, true); }

// The callback runs before the push, so it can prepare the target menu or the settings it shows.
// Either one may be missing.
bool MenuLinkItem::Event(MenuEvent& event) {
  if (event.type != kMenuEventEnter) return GameMenuItem::Event(event);
  if (m_pCallback) m_pCallback(this);
  if (m_pTarget) gGameMenuMgr.Push(m_pTarget, m_nTargetFocus);
  return false;
}

MenuEpisodeLinkItem::MenuEpisodeLinkItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                         int32_t align, GameMenu* target, int32_t targetFocus,
                                         MenuItemCallback callback, int32_t episode)
    : MenuLinkItem(text, font, x, y, width, align, target, targetFocus, callback, 0), m_nEpisode(episode) {}

// The episode is stored first, so the link's callback and target already see it. A negative
// episode leaves the setting alone.
bool MenuEpisodeLinkItem::Event(MenuEvent& event) {
  if (event.type == kMenuEventEnter && m_nEpisode >= 0) gGameSettings.episode = m_nEpisode;
  return MenuLinkItem::Event(event);
}

// ---- Pages built at run time ---------------------------------------------------

MenuIniTextLinkItem::MenuIniTextLinkItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                         int32_t align, int32_t targetFocus, const char* resource,
                                         const char* section)
    : MenuLinkItem(text, font, x, y, width, align, nullptr, targetFocus, nullptr, 0) {
  std::snprintf(m_zResource, sizeof m_zResource, "%s", resource ? resource : "");
  std::snprintf(m_zSection, sizeof m_zSection, "%s", section ? section : "");
}

MenuIniTextLinkItem::~MenuIniTextLinkItem() { Forget(); }

// The order matters: the page's items point at strings the INI returned, and the INI was opened on
// m_pText, so the page goes first and the text last.
void MenuIniTextLinkItem::Forget() {
  delete m_pBuilt;
  m_pBuilt = nullptr;
  delete m_pIni;
  m_pIni = nullptr;
  delete[] m_pText;
  m_pText = nullptr;
}

// Always leaves a menu in m_pBuilt, if need be an empty one, so that Event has something to push.
void MenuIniTextLinkItem::Build() {
  Forget();
  m_pBuilt = new GameMenu(true);
  DictEntry* entry = gGuiRes.Lookup(m_zResource, "MNU");
  if (!entry) return;
  // Entry data has no terminator; the INI reader wants one.
  uint32_t size = gGuiRes.Size(entry);
  m_pText = new char[size + 1];
  gGuiRes.Read(entry, m_pText);
  m_pText[size] = '\0';
  m_pIni = new IniFile(IniFile::kFromMemory, m_pText);
  if (!m_pIni->SeekSection(m_zSection)) return;
  const char* title = m_pIni->ReadString(m_zSection, "Title", m_zSection);
  m_pBuilt->Add(new MenuTitleItem(title, 1, 160, 20, kTitleTile), false);
  // The title and the text lines do not take the focus, and a page without a focused item would
  // close at the first event.
  m_pBuilt->Add(menuSharedBlank(), true);
  static char keys[kIniLines][kNameSize];
  int32_t y = 40;
  // Reads Line1, Line2 and so on up to the first missing key. An empty line adds a gap of 10: with
  // text, an empty line and text, the two texts stand at y 40 and 70.
  for (int32_t n = 1; n <= kIniLines; n++) {
    char* key = keys[n - 1];
    std::snprintf(key, kNameSize, "Line%ld", long(n));
    if (!m_pIni->HasKey(m_zSection, key)) break;
    const char* line = m_pIni->ReadString(m_zSection, key, "");
    if (!*line) {
      y += 10;
      continue;
    }
    m_pBuilt->Add(new MenuTextItem(line, 1, 160, y, kMenuAlignCentre), false);
    y += 20;
  }
  m_pBuilt->Add(menuSharedDrip(), false);
}

// The page is built anew at each Enter and kept while it is on the stack. The de-init comes from
// the menu holding this link, by which time the page has been popped.
bool MenuIniTextLinkItem::Event(MenuEvent& event) {
  if (event.type == kMenuEventDeInit) {
    Forget();
    return false;
  }
  if (event.type != kMenuEventEnter) return MenuLinkItem::Event(event);
  if (m_pCallback) m_pCallback(this);
  Build();
  gGameMenuMgr.Push(m_pBuilt, m_nTargetFocus);
  return false;
}

MenuVideoModeItem::MenuVideoModeItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                     int32_t align, int32_t targetFocus, MenuItemCallback setMode)
    : GameMenuItem(text, font, x, y, width), m_nTargetFocus(targetFocus), m_nAlign(align), m_pSetMode(setMode) {}

MenuVideoModeItem::~MenuVideoModeItem() { Forget(); }

void MenuVideoModeItem::Draw() { DrawBoxed(*this, m_nAlign, true); }

// Deletes both menus; the notice must be cleared as well because Build makes it only when the
// pointer is null.
void MenuVideoModeItem::Forget() {
  delete m_pList;
  m_pList = nullptr;
  delete m_pNotice;
  m_pNotice = nullptr;
}

// Makes the list of modes and the notice that every entry leads to. Choosing an entry runs
// m_pSetMode first and then pushes the notice.
void MenuVideoModeItem::Build() {
  delete m_pList;
  m_pList = new GameMenu(true);
  m_pList->Add(new MenuTitleItem("Video Mode", 1, 160, 20, kTitleTile), false);
  // Made again whenever a de-init deleted it.
  if (!m_pNotice) {
    m_pNotice = new GameMenu(true);
    m_pNotice->Add(new MenuTitleItem(" Mode Change ", 1, 160, 20, kTitleTile), false);
    m_pNotice->Add(menuSharedBlank(), false);
    m_pNotice->Add(new MenuTextItem("VIDEO MODE WAS SET", 1, 160, 90, kMenuAlignCentre), false);
    m_pNotice->Add(new MenuTextItem("NOT ALL MODES Work correctly", 1, 160, 110, kMenuAlignCentre), false);
    auto* leave = new MenuTextItem("Press ESC to exit", 3, 160, 140, kMenuAlignCentre);
    // This line holds the notice's focus, so that Escape has an item to handle it.
    leave->SetSelectable(true);
    m_pNotice->Add(leave, true);
    m_pNotice->Add(menuSharedDrip(), false);
  }
  // Static because the list's items keep pointers to these names after Build returns.
  static char names[kMaxModeEntries][kNameSize];
  vesaGetModes();
  // The names array holds 20 entries, so further modes are not listed.
  int32_t count = std::clamp<int32_t>(vesamodecount, 0, kMaxModeEntries);
  // The default entry's id is vesamodecount, one past the last mode's index, which lets the
  // callback tell it from a listed mode.
  m_pList->Add(new MenuLinkItem("320 x 200 (default)", 3, 0, 40, 320, kMenuAlignCentre, m_pNotice, -1, m_pSetMode,
                                vesamodecount),
               true);
  // Keeps the list within 200 lines: 10 modes at 15 apart end at y 195 and 20 modes at 7 apart end
  // at 193, while 11 at 15 would end at 210.
  int32_t step = count > 10 ? 7 : 15;
  for (int32_t i = 0; i < count; i++) {
    std::snprintf(names[i], kNameSize, "%d x %d", int(vesamodewidth[i]), int(vesamodeheight[i]));
    m_pList->Add(new MenuLinkItem(names[i], 3, 0, 60 + step * i, 320, kMenuAlignCentre, m_pNotice, -1, m_pSetMode, i),
                 false);
  }
  m_pList->Add(menuSharedDrip(), false);
}

// The list is made again at each Enter, so it shows the modes vesaGetModes finds at that time.
bool MenuVideoModeItem::Event(MenuEvent& event) {
  if (event.type == kMenuEventDeInit) {
    Forget();
    return false;
  }
  if (event.type != kMenuEventEnter) return GameMenuItem::Event(event);
  Build();
  gGameMenuMgr.Push(m_pList, m_nTargetFocus);
  return false;
}

// ---- Pictures ------------------------------------------------------------------

MenuPictureItem::MenuPictureItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t tile)
    : GameMenuItem(text, font, x, y, width), m_nTile(tile) {}

// A focused picture passes the focus to the next selectable item before the event gets its usual
// handling.
bool MenuPictureItem::Event(MenuEvent& event) {
  if (CanFocus() && Focused() && m_pMenu) m_pMenu->FocusNextItem();
  return GameMenuItem::Event(event);
}

MenuPreviewItem::MenuPreviewItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                 int32_t defaultTile)
    : MenuPictureItem(text, font, x, y, width, defaultTile), m_nDefaultTile(defaultTile) {}

void MenuPreviewItem::Draw() {
  if (m_pzText) overlayText(m_nFont, m_pzText, m_nX, m_nY, Shade(), 0, kMenuAlignLeft, false);
  // Centred at x 100, y 107.5 and drawn at half size, since 0x10000 is full size.
  overlayTile(100 << 16, (107 << 16) + 0x8000, 0x8000, m_nDefaultTile, 0, 0, kPreviewFlags);
}

// ---- Key bindings --------------------------------------------------------------

MenuKeyBindingItem::MenuKeyBindingItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                       int32_t rows, int32_t functions, MenuItemCallback callback)
    : GameMenuItem(text, font, x, y, width), m_pCallback(callback), m_nRows(rows), m_nFunctions(functions) {}

void MenuKeyBindingItem::Draw() {
  int32_t h = overlayFontHeight(m_nFont);
  // The function in the top row. With function 9 selected and the cursor in row 4, the rows start
  // at function 5.
  int32_t first = m_nSelected - m_nCursorRow;
  for (int32_t row = 0; row < m_nRows; row++) {
    int32_t f = first + row;
    if (f < 0 || f >= m_nFunctions) continue;
    int32_t y = m_nY + row * h;
    uint8_t key1 = 0, key2 = 0;
    CONTROL_GetKeyMap(f, &key1, &key2);
    // An unused key slot can read as 0 or as kControlNone, and both count as unbound.
    auto bound = [](uint8_t k) { return k != 0 && k != kControlNone; };
    char text[40];
    if (bound(key1) && bound(key2))
      std::snprintf(text, sizeof text, "%s or %s", KB_ScanCodeToString(key1), KB_ScanCodeToString(key2));
    else if (bound(key1))
      std::snprintf(text, sizeof text, "%s", KB_ScanCodeToString(key1));
    else
      std::snprintf(text, sizeof text, "????");
    const char* name = FunctionName(f);
    if (f == m_nSelected) {
      int32_t shade = Shade();
      overlayText(3, name, m_nX, y, shade, 0, kMenuAlignLeft, false);
      // While waiting for a key, the binding is replaced by a line that blinks every 32 clock
      // units.
      const char* shown = m_bCapturing ? ((gGameClock.load() & 32) ? "____" : nullptr) : text;
      if (shown) DrawRight(m_nFont, shown, m_nX + m_nWidth - 1, y, shade);
    } else {
      overlayText(3, name, m_nX, y, 24, 0, kMenuAlignLeft, false);
      DrawRight(3, text, m_nX + m_nWidth - 1, y, 24);
    }
  }
}

bool MenuKeyBindingItem::Event(MenuEvent& event) {
  if (m_bCapturing) {
    // Every key, Escape too, becomes the binding; Pause alone does not.
    uint8_t n = KB_LastScan.load();
    if (n == 0 || n == kKeyPause) return false;
    if (KB_KeyWaiting()) KB_Getch();
    uint8_t p = 0, s = 0;
    CONTROL_GetKeyMap(m_nSelected, &p, &s);
    if (p == kControlNone) p = 0;
    if (s == kControlNone) s = 0;
    // The new key becomes the first and the old first key moves to second. With keys 30 and 48,
    // pressing 57 gives 57 and 30; pressing 30 again gives 30 alone, as the next line removes a
    // duplicate.
    uint8_t secondary = (p > 0 && n != s) ? p : s;
    if (secondary == n) secondary = 0;
    CONTROL_MapKey(m_nSelected, n, secondary);
    // Empties every key buffer so the captured key does not act on the menu as well; Escape would
    // otherwise close it.
    KB_FlushKeyboardQueue();
    KB_ClearKeysDown();
    keyClearTyped();
    m_bCapturing = 0;
    return false;
  }
  // Arrows scroll within the list until its end, while Tab leaves the item at once.
  bool fromTab = event.key == kKeyTab;
  switch (event.type) {
    case kMenuEventEnter:
      if (m_pCallback) m_pCallback(this);
      KB_FlushKeyboardQueue();
      KB_ClearKeysDown();
      // Cleared so that the Enter that started the capture is not taken as the new binding.
      KB_LastScan.store(0);
      m_bCapturing = 1;
      return false;
    case kMenuEventUp:
      if (!fromTab && m_nSelected > 0) {
        m_nSelected--;
        // The cursor moves up until it reaches the top row; after that the list scrolls under it.
        m_nCursorRow = std::max(m_nCursorRow - 1, 0);
        return false;
      }
      break;
    case kMenuEventDown:
      if (!fromTab && m_nSelected < m_nFunctions - 1) {
        m_nSelected++;
        // In the bottom row the cursor stays and the list scrolls instead.
        if (m_nCursorRow + 1 < m_nRows) m_nCursorRow++;
        return false;
      }
      break;
    case kMenuEventDelete:
      // Ctrl with Delete removes both keys of the function; Delete alone does nothing.
      if (CtrlDown()) CONTROL_MapKey(m_nSelected, 0, 0);
      return false;
    default: break;
  }
  return GameMenuItem::Event(event);
}

// ---- Sliders -------------------------------------------------------------------

MenuSliderItem::MenuSliderItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t value,
                               int32_t minimum, int32_t maximum, int32_t step, MenuItemCallback callback,
                               int32_t barTile, int32_t knobTile)
    : GameMenuItem(text, font, x, y, width),
      m_nValue(std::clamp(value, minimum, std::max(minimum, maximum))),
      m_nRangeLow(minimum),
      m_nRangeHigh(maximum),
      m_nStep(step),
      m_pCallback(callback) {
  // Checked after the members are set, which is why the clamp above uses std::max: its lower bound
  // must not exceed its upper bound. Negative tile numbers keep the default tiles.
  dassert(maximum > minimum);
  if (barTile >= 0) m_nBarTile = barTile;
  if (knobTile >= 0) m_nKnobTile = knobTile;
}

MenuSliderItem::MenuSliderItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                               int32_t* pnValue, int32_t minimum, int32_t maximum, int32_t step,
                               MenuItemCallback callback, int32_t barTile, int32_t knobTile)
    : MenuSliderItem(text, font, x, y, width, 0, minimum, maximum, step, callback, barTile, knobTile) {
  // The delegated constructor starts from 0, and the caller's variable then supplies the value.
  // The variable itself is clamped into the range, and it must outlive the slider.
  dassert(pnValue != NULL);
  *pnValue = std::clamp(*pnValue, minimum, maximum);
  m_pValue = pnValue;
  m_nValue = *pnValue;
}

// With a bound variable, that variable is the authority. Event changes m_nValue alone, so the
// callback has to store the new value or the next refresh brings back the old one.
void MenuSliderItem::Refresh() {
  if (m_pValue) m_nValue = *m_pValue;
}

void MenuSliderItem::Draw() {
  Refresh();
  int32_t shade = Shade();
  if (m_pzText) overlayText(m_nFont, m_pzText, m_nX, m_nY, shade, 0, kMenuAlignLeft, false);
  int32_t nRange = m_nRangeHigh - m_nRangeLow;
  dassert(nRange > 0);
  int32_t barWidth = m_nBarTile >= 0 && m_nBarTile < kMaxTiles ? tilewidth[m_nBarTile] : 0;
  int32_t cx = m_nX + m_nWidth - 1 - barWidth / 2;
  int32_t cy = m_nY + overlayFontHeight(m_nFont) / 2;
  overlayTile(cx << 16, cy << 16, 0x10000, m_nBarTile, shade, 0, kSliderFlags);
  // The knob's centre travels the bar's width less 8. With a bar 108 wide and a range of 0 to 100,
  // value 25 gives 25 - 50 = -25, left of the bar's centre. A negative step mirrors the offset.
  int32_t travel = barWidth - 8;
  int32_t sign = m_nStep < 0 ? -1 : 1;
  int32_t offset = ((m_nValue - m_nRangeLow) * travel / nRange - travel / 2) * sign;
  overlayTile((cx + offset) << 16, cy << 16, 0x10000, m_nKnobTile, shade, 0, kSliderFlags);
}

bool MenuSliderItem::Event(MenuEvent& event) {
  Refresh();
  int32_t step = m_nStep != 0 ? m_nStep : 1;
  switch (event.type) {
    case kMenuEventLeft:
    case kMenuEventRight: {
      // Moves to the next multiple of the step, not by the step: with step 5, 12 goes left to 10
      // and right to 15, and 10 goes left to 5. The clamp then keeps the ends of the range
      // reachable.
      int32_t v = event.type == kMenuEventLeft ? FloorDiv(m_nValue - 1, step) * step
                                               : (FloorDiv(m_nValue, step) + 1) * step;
      m_nValue = std::clamp(v, m_nRangeLow, m_nRangeHigh);
      if (m_pCallback) m_pCallback(this);
      return false;
    }
    case kMenuEventEnter:
      // Enter confirms the current value without changing it.
      if (m_pCallback) m_pCallback(this);
      return false;
    default: return GameMenuItem::Event(event);
  }
}

// ---- Text entry ----------------------------------------------------------------

MenuTextEntryItem::MenuTextEntryItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                     char* buffer, int32_t capacity, bool highlight, MenuItemCallback callback)
    : GameMenuItem(text, font, x, y, width),
      m_pzBuffer(buffer),
      m_nCapacity(capacity),
      m_pCallback(callback),
      m_bHighlight(highlight) {
  // The capacity counts the terminator, and the text must fit the undo buffer.
  dassert(buffer != NULL && capacity > 0 && capacity < kUndoSize);
}

void MenuTextEntryItem::Draw() {
  int32_t shade = m_bEditing ? kShadeStatic : Shade();
  if (m_pzText) overlayText(m_nFont, m_pzText, m_nX, m_nY, shade, 0, kMenuAlignLeft, false);
  int32_t charWidth = overlayTextWidth(m_nFont, nullptr);
  // The field starts far enough left for the capacity and one more character to end at the item's
  // right edge.
  int32_t x = m_nX + m_nWidth - 1 - charWidth * (m_nCapacity + 1);
  if (m_pzBuffer[0]) {
    int32_t textShade = m_bEditing ? kShadeStatic : (m_bHighlight ? shade : kShadeIdle);
    overlayText(m_nFont, m_pzBuffer, x, m_nY, textShade, 0, kMenuAlignLeft, false);
  }
  if (m_bEditing && (gGameClock.load() & 32))
    overlayText(m_nFont, "_", x + overlayTextWidth(m_nFont, m_pzBuffer) + 1, m_nY, kShadeStatic, 0, kMenuAlignLeft,
                false);
}

bool MenuTextEntryItem::Event(MenuEvent& event) {
  switch (event.type) {
    case kMenuEventKey:
    case kMenuEventSpace:
      if (m_bEditing) {
        char c = menuTypedChar(event.key, menuShiftDown());
        int32_t len = int32_t(std::strlen(m_pzBuffer));
        // Leaves room for the terminator: a capacity of 16 holds 15 characters, and further keys
        // are ignored.
        if (c && len < m_nCapacity - 1) {
          m_pzBuffer[len] = c;
          m_pzBuffer[len + 1] = '\0';
        }
        return false;
      }
      return GameMenuItem::Event(event);
    case kMenuEventUp:
    case kMenuEventDown:
      // The focus cannot leave during editing, so at most one item of the menu is using the undo
      // buffer.
      if (m_bEditing) return false;
      return GameMenuItem::Event(event);
    case kMenuEventEnter:
      if (!m_bEditable) {
        if (m_pCallback) m_pCallback(this);
      } else if (m_bEditing) {
        // The callback runs while m_bEditing is still set, with the finished text in the buffer.
        if (m_pCallback) m_pCallback(this);
        m_bEditing = 0;
      } else {
        // The old text is saved before StartEditing, which may empty the buffer.
        std::snprintf(Undo(), size_t(m_nCapacity), "%s", m_pzBuffer);
        StartEditing();
        m_bEditing = 1;
      }
      return false;
    case kMenuEventEscape:
      // During editing Escape puts the old text back and keeps the menu open; a second Escape then
      // closes it.
      if (!m_bEditing) return true;
      std::snprintf(m_pzBuffer, size_t(m_nCapacity), "%s", Undo());
      m_bEditing = 0;
      return false;
    case kMenuEventBackSpace:
      if (m_bEditing) {
        size_t len = std::strlen(m_pzBuffer);
        if (len > 0) m_pzBuffer[len - 1] = '\0';
      }
      return false;
    case kMenuEventLeft:
    case kMenuEventRight:
    case kMenuEventDelete: return false;
    default: return GameMenuItem::Event(event);
  }
}

// One buffer serves all items that use this version, which works because only one is edited at a
// time.
char* MenuEditItem::Undo() {
  static char undo[kUndoSize];
  return undo;
}

MenuSaveSlotItem::MenuSaveSlotItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                   char* buffer, int32_t capacity, int32_t slot, bool highlight,
                                   MenuItemCallback callback)
    : MenuTextEntryItem(text, font, x, y, width, buffer, capacity, highlight, callback), m_nSlot(slot) {}

// Save slots have a buffer of their own, apart from other text entries.
char* MenuSaveSlotItem::Undo() {
  static char undo[kUndoSize];
  return undo;
}

// Typing starts from an empty name when m_bClearOnEdit is set; Escape still recovers the old one
// from the undo copy.
void MenuSaveSlotItem::StartEditing() {
  if (m_bClearOnEdit) m_pzBuffer[0] = '\0';
}

// ---- Animations ----------------------------------------------------------------

MenuAnimationItem::MenuAnimationItem(const char* qavName, int32_t x, int32_t y)
    : GameMenuItem(nullptr, 3, x, y, 0), m_pzName(qavName) {
  SetSelectable(false);
}

void MenuAnimationItem::Draw() {
  if (!m_pQAV) return;
  int32_t now = engineclock.load();
  // Advances by the engine time since the last draw. With a duration of 120, 50 left and 4
  // elapsed, 46 remain, t is 74 and the triggers from 70 to 74 run.
  int32_t elapsed = now - m_nLastClock;
  m_nLastClock = now;
  m_nTimeLeft -= elapsed;
  // When the time runs out the animation starts over; a value above the duration is reset as well.
  if (m_nTimeLeft <= 0 || m_nTimeLeft > m_pQAV->duration) m_nTimeLeft = m_pQAV->duration;
  int32_t t = m_pQAV->duration - m_nTimeLeft;
  int32_t savedLogic = gLogicClock;
  // The animation runs with gLogicClock set to the game clock and the view window opened to the
  // full screen. Both are restored below, since the rest of the program uses them.
  gLogicClock = gGameClock.load();
  int32_t x1 = viewx1, y1 = viewy1, x2 = viewx2, y2 = viewy2;
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  m_pQAV->x = m_nX;
  m_pQAV->y = m_nY;
  qavRunTriggers(m_pQAV, t - elapsed, t, -1, nullptr);
  qavDrawAt(m_pQAV, t, kQavFlags, 0, 0);
  setviewwindow(x1, y1, x2, y2);
  gLogicClock = savedLogic;
}

bool MenuAnimationItem::Event(MenuEvent& event) {
  switch (event.type) {
    case kMenuEventInit:
      if (!m_pzName) return false;
      if (m_pQAV) {
        // Each init takes a lock, even when the animation is already loaded, so that every de-init
        // has one to give back. An item shared by stacked menus can get several inits in a row.
        gSysRes.Lock(m_pEntry);
        return false;
      }
      m_pEntry = gSysRes.Lookup(m_pzName, "QAV");
      if (!m_pEntry) {
        ThrowError("Could not load QAV %s\n", m_pzName);
        return false;
      }
      m_pQAV = static_cast<QAV*>(gSysRes.Lock(m_pEntry));
      m_pQAV->x = m_nX;
      m_pQAV->y = m_nY;
      qavWarmTiles(m_pQAV);
      m_nTimeLeft = m_pQAV->duration;
      m_nLastClock = engineclock.load();
      return false;
    case kMenuEventDeInit:
      if (!m_pQAV) return false;
      gSysRes.Unlock(m_pEntry);
      // The pointers are dropped only when no lock remains; until then another menu may still draw
      // the animation.
      if (m_pEntry->lockCount <= 0) {
        m_pQAV = nullptr;
        m_pEntry = nullptr;
      }
      return false;
    // Left and right act as up and down here, so the animation does not hold on to the focus.
    case kMenuEventLeft:
    case kMenuEventBackSpace:
      if (m_pMenu) m_pMenu->FocusPrevItem();
      return false;
    case kMenuEventRight:
    case kMenuEventEnter:
    case kMenuEventSpace:
      if (m_pMenu) m_pMenu->FocusNextItem();
      return false;
    default: return GameMenuItem::Event(event);
  }
}

// ---- Cycles --------------------------------------------------------------------

MenuTextCycleItem::MenuTextCycleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                     int32_t align, MenuItemCallback callback, const char* const* texts,
                                     int32_t count, int32_t current)
    : GameMenuItem(text, font, x, y, width), m_nAlign(align), m_pCallback(callback) {
  if (texts) SetTextArray(texts, count, current);
}

// Keeps the pointer and not a copy, so the text must outlive the item.
int32_t MenuTextCycleItem::Add(const char* pItem, bool makeCurrent) {
  dassert(pItem != NULL);
  dassert(m_nItems < kMaxGameCycleItems);
  m_pzTexts[m_nItems] = pItem;
  if (makeCurrent) m_nFocus = m_nItems;
  return m_nItems++;
}

// Replaces all entries. current is forced into the list, so a stale setting such as 7 of 4 entries
// selects the last one.
void MenuTextCycleItem::SetTextArray(const char* const* texts, int32_t nTextPtrCount, int32_t current) {
  dassert(nTextPtrCount <= kMaxGameCycleItems);
  m_nItems = 0;
  m_nFocus = 0;
  for (int32_t i = 0; i < nTextPtrCount; i++) Add(texts[i], false);
  if (m_nItems > 0) m_nFocus = std::clamp(current, 0, m_nItems - 1);
}

void MenuTextCycleItem::Draw() {
  DrawBoxed(*this, m_nAlign, false);
  const char* pzText = m_nItems > 0 ? m_pzTexts[m_nFocus] : "????";
  dassert(pzText != NULL);
  DrawRight(m_nFont, pzText, m_nX + m_nWidth - 1, m_nY, Shade());
}

// The new entry is already in m_nFocus when the callback runs.
bool MenuTextCycleItem::Event(MenuEvent& event) {
  if (!StepCycle(event.type, &m_nFocus, m_nItems)) return GameMenuItem::Event(event);
  if (m_pCallback) m_pCallback(this);
  return false;
}

MenuPictureCycleItem::MenuPictureCycleItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width,
                                           MenuItemCallback callback, const int32_t* tiles, int32_t count,
                                           int32_t current, int32_t background)
    : GameMenuItem(text, font, x, y, width), m_pCallback(callback), m_nBackground(background) {
  if (tiles) SetTileArray(tiles, count, current);
}

int32_t MenuPictureCycleItem::Add(int32_t tile, bool makeCurrent) {
  dassert(m_nItems < kMaxPicCycleItems);
  m_nTiles[m_nItems] = tile;
  if (makeCurrent) m_nFocus = m_nItems;
  return m_nItems++;
}

// Works as SetTextArray does: the old tiles are dropped and current is limited to the new list.
void MenuPictureCycleItem::SetTileArray(const int32_t* tiles, int32_t nTileCount, int32_t current) {
  dassert(nTileCount <= kMaxPicCycleItems);
  m_nItems = 0;
  m_nFocus = 0;
  for (int32_t i = 0; i < nTileCount; i++) Add(tiles[i], false);
  if (m_nItems > 0) m_nFocus = std::clamp(current, 0, m_nItems - 1);
}

void MenuPictureCycleItem::Draw() {
  // Opens the view to the full screen and leaves it so.
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  // Tile 0 stands for no picture, both here and in the list.
  if (m_nBackground) overlayTile(0, 0, 0x10000, m_nBackground, 0, 0, kPictureFlags);
  if (m_nItems > 0 && m_nTiles[m_nFocus]) overlayTile(0, 0, 0x10000, m_nTiles[m_nFocus], 0, 0, kPictureFlags);
}

bool MenuPictureCycleItem::Event(MenuEvent& event) {
  if (!StepCycle(event.type, &m_nFocus, m_nItems)) return GameMenuItem::Event(event);
  if (m_pCallback) m_pCallback(this);
  return false;
}

// ---- Yes or no -----------------------------------------------------------------

MenuYesNoItem::MenuYesNoItem(const char* text, int32_t font, int32_t x, int32_t y, int32_t width, int32_t align,
                             MenuItemCallback yes)
    : GameMenuItem(text, font, x, y, width), m_nAlign(align), m_pYes(yes) {}

void MenuYesNoItem::Draw() { DrawBoxed(*this, m_nAlign, true); }

// Y is recognised by its scan code, and Enter also means yes. The menu stays open after the yes
// callback unless the callback closes it.
bool MenuYesNoItem::Event(MenuEvent& event) {
  if ((event.type == kMenuEventKey && event.key == kKeyY) || event.type == kMenuEventEnter) {
    if (m_pYes) m_pYes(this);
    return false;
  }
  if (event.type == kMenuEventKey) {
    // Pops the menu itself and returns false, so that ProcessKeys does not pop a second one.
    if (event.key == kKeyN) gGameMenuMgr.Pop();
    return false;
  }
  return GameMenuItem::Event(event);
}

// ---- The parental-lock password ------------------------------------------------

MenuPasswordItem::MenuPasswordItem(const char* text, int32_t font, int32_t x, int32_t y, MenuToggleItem* lock)
    : GameMenuItem(text, font, x, y, 0), m_pLock(lock) {}

// Starts the prompt from outside the item, with nothing typed yet; the result is handled under
// kUnlock in Event.
void MenuPasswordItem::AskToUnlock() {
  m_zEntered[0] = '\0';
  m_nEntered = 0;
  m_nState = kUnlock;
}

void MenuPasswordItem::Draw() {
  static const char* const kPrompts[] = {"ENTER PASSWORD: ", "ENTER OLD PASSWORD: ", "ENTER NEW PASSWORD: "};
  bool asking = m_nState >= kUnlock && m_nState <= kNew;
  if (asking) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s", kPrompts[m_nState - kUnlock]);
    // Shows a star per typed character. The limit leaves the last two bytes of the line for the
    // cursor and the terminator.
    for (int32_t i = 0; i < m_nEntered && n < int(sizeof line) - 2; i++) line[n++] = '*';
    line[n++] = '_';
    line[n] = '\0';
    overlayText(m_nFont, line, m_nX, m_nY + 20, Pulse(), 0, kMenuAlignCentre, false);
  } else if (m_nState == kFailed) {
    // The failure message blinks every 32 clock units. Drawing also ends it: once kFailTime has
    // passed, the state returns to idle.
    int32_t since = engineclock.load() - m_nFailTime;
    if (since & 32) overlayText(m_nFont, "INVALID PASSWORD.", m_nX, m_nY + 20, kShadeIdle, 0, kMenuAlignCentre, false);
    if (since > kFailTime) {
      m_nFailTime = 0;
      m_nState = kIdle;
    }
  }
  if (m_pzText) overlayText(m_nFont, m_pzText, m_nX, m_nY, asking ? kShadeIdle : Shade(), 0, kMenuAlignCentre, false);
}

// While idle, Enter opens a prompt and everything else is handled as usual. While a prompt is
// open, most keys edit the entry, and Enter passes it to the second switch.
bool MenuPasswordItem::Event(MenuEvent& event) {
  if (m_nState == kIdle || m_nState == kFailed) {
    if (event.type != kMenuEventEnter) return GameMenuItem::Event(event);
    m_zEntered[0] = '\0';
    m_nEntered = 0;
    // An existing password has to be given before it can be changed.
    m_nState = adultPasswordSet() ? kOld : kNew;
    return false;
  }
  switch (event.type) {
    case kMenuEventKey: {
      // Characters are looked up as if Shift were held, so it makes no difference whether the
      // player holds it.
      char c = menuTypedChar(event.key, true);
      if (c && m_nEntered < kMaxTyped) {
        m_zEntered[m_nEntered++] = c;
        m_zEntered[m_nEntered] = '\0';
      }
      return false;
    }
    case kMenuEventBackSpace:
      if (m_nEntered > 0) m_zEntered[--m_nEntered] = '\0';
      return false;
    case kMenuEventLeft:
    case kMenuEventRight:
    case kMenuEventSpace: return false;
    // Cancels the prompt and keeps the menu open.
    case kMenuEventEscape: m_nState = kIdle; return false;
    case kMenuEventEnter: break;
    default: return GameMenuItem::Event(event);
  }
  switch (m_nState) {
    case kUnlock:
      if (adultPasswordMatches(m_zEntered)) {
        if (m_pLock) m_pLock->m_bOn = 0;
        AdultContent = 0;
        WriteAdultSettings();
        m_nState = kIdle;
      } else {
        m_nState = kFailed;
        m_nFailTime = engineclock.load();
      }
      // The focus goes back to the item before this one whether or not the password matched.
      if (m_pMenu) m_pMenu->FocusPrevItem();
      break;
    case kOld:
      if (adultPasswordMatches(m_zEntered)) {
        adultPasswordChange("");
        WriteAdultSettings();
        m_nState = kIdle;
      } else {
        m_nState = kFailed;
        m_nFailTime = engineclock.load();
      }
      break;
    case kNew:
      adultPasswordChange(m_zEntered);
      WriteAdultSettings();
      m_nState = kIdle;
      break;
    default: break;
  }
  // The typed characters are wiped as soon as they have been used, whatever the outcome.
  std::memset(m_zEntered, 0, sizeof m_zEntered);
  m_nEntered = 0;
  return false;
}
