// The menu stack and its item kinds: key codes to events, the stack's push,
// pop and close, focus movement, sliders, text entry, key capture and the
// parental-lock password.
#include "src/gamemenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/config.h"
#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/lib/config_keys.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/overlay.h"

namespace {

// Codes up to 89 are plain scan codes, and those from 156 up are extended keys, numbered 128 above
// their plain twins: Enter 28 gives keypad Enter 156, Up 72 gives grey Up 200.
enum : int {
  kEsc = 1, kBackSpace = 14, kTab = 15, kEnter = 28, kLCtrl = 29, kA = 30, kLShift = 42, kRShift = 54,
  kSpace = 57, kUp = 72, kLeft = 75, kRight = 77, kDown = 80, kDel = 83, kPause = 89, kPadEnter = 156,
  kGreyUp = 200, kGreyLeft = 203, kGreyRight = 205, kGreyDown = 208, kGreyDelete = 211,
};

// An item that records the events it gets and can ask to leave.
class Probe : public GameMenuItem {
 public:
  // The null text and font -1 do no harm to the tests, since Draw is overridden and just counts.
  explicit Probe(bool selectable = true, bool leaveOnKey = false)
      : GameMenuItem(nullptr, -1, 0, 0, 0), leaveOnKey_(leaveOnKey) {
    SetSelectable(selectable);
  }
  void Draw() override { draws++; }
  // Records the type before the base class handles it, then passes on the base's answer. Up and
  // Down therefore still move the menu's focus as with a real item, and the focus tests rely on
  // that.
  bool Event(MenuEvent& event) override {
    events.push_back(event.type);
    if (leaveOnKey_ && event.type == kMenuEventKey) return true;
    return GameMenuItem::Event(event);
  }
  // In order of arrival, so back() is the latest. Push sends an Init, so a test that wants to see
  // later events clears this after pushing.
  std::vector<uint16_t> events;
  int draws = 0;

 private:
  bool leaveOnKey_;
};

// Sets the held state of a key without putting a typed code in the ring. The two are separate
// inputs: modifiers are read from here, key presses from keyPushTyped.
void SetKey(int key, bool down) { gKeyState[key].store(down ? 1 : 0); }

// The menu manager, key state, controls and engine clock are globals shared by all tests, so each
// test starts by resetting them and ends by closing whatever it left open.
class MenuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    keyResetState();
    CONTROL_ResetState();
    gGameMenuMgr.Close();
    engineclock.store(0);
  }
  // A test's menus are locals and already destroyed by now. Close sends the items no event, where
  // Pop would send a DeInit to the active menu.
  void TearDown() override {
    gGameMenuMgr.Close();
    keyResetState();
  }
  static MenuEvent Ev(uint16_t type, uint8_t key = 0) { return MenuEvent{type, key}; }
  // Hands an event straight to one item, past the manager and the menu. The result is the item's
  // wish to leave: true asks for the menu to be closed.
  static bool Send(GameMenuItem& item, uint16_t type, uint8_t key = 0) {
    MenuEvent e{type, key};
    return item.Event(e);
  }
};

// Tab is the one row where Shift matters: held it means Up, released it means Down. The whole
// table runs once with each Shift key, so both must count.
TEST_F(MenuFixture, TypedCodesMakeTheirEvents) {
  const struct {
    int code;
    bool shift;
    uint16_t type;
  } kRows[] = {
      {0, false, kMenuEventNone},        {kUp, false, kMenuEventUp},         {kGreyUp, false, kMenuEventUp},
      {kTab, true, kMenuEventUp},        {kTab, false, kMenuEventDown},      {kDown, false, kMenuEventDown},
      {kGreyDown, false, kMenuEventDown}, {kLeft, false, kMenuEventLeft},    {kGreyLeft, false, kMenuEventLeft},
      {kRight, false, kMenuEventRight},  {kGreyRight, false, kMenuEventRight}, {kEnter, false, kMenuEventEnter},
      {kPadEnter, false, kMenuEventEnter}, {kEsc, false, kMenuEventEscape}, {kSpace, false, kMenuEventSpace},
      {kBackSpace, false, kMenuEventBackSpace}, {kDel, false, kMenuEventDelete},
      {kGreyDelete, false, kMenuEventDelete}, {kA, false, kMenuEventKey},
  };
  for (int shiftKey : {kLShift, kRShift}) {
    for (const auto& r : kRows) {
      SetKey(shiftKey, r.shift);
      MenuEvent e = menuEventOf(r.code);
      EXPECT_EQ(e.type, r.type) << "code " << r.code << " shift " << r.shift;
      // Code 0 means that no key was typed, so its event carries no key worth checking.
      if (r.code) { EXPECT_EQ(e.key, r.code); }
      SetKey(shiftKey, false);
    }
  }
}

// Two items make a second Down visible: handling both keys would take the focus from 0 to 1 and
// wrap it back to 0, so a focus of 1 shows that one key was used.
TEST_F(MenuFixture, OneKeyPerCallAndTheRingIsEmptied) {
  GameMenu menu;
  Probe a, b;
  menu.Add(&a, true);
  menu.Add(&b, false);
  ASSERT_TRUE(gGameMenuMgr.Push(&menu, -1));
  a.events.clear();
  keyPushTyped(kDown);
  keyPushTyped(kDown);
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(menu.m_nFocus, 1);
  EXPECT_EQ(keyReadTyped(), 0) << "the second key is dropped";
  // The ring is empty now. The call still delivers an event of type None to the focused item,
  // which lets items act without a key, as the key capture does.
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(menu.m_nFocus, 1);
  ASSERT_FALSE(b.events.empty());
  EXPECT_EQ(b.events.back(), kMenuEventNone) << "no key still reaches the focused item";
}

TEST_F(MenuFixture, StackHoldsEightMenus) {
  GameMenu menus[9];
  Probe items[9];
  // Each menu needs an item, both to receive the Init and because an empty menu leaves by itself.
  for (int i = 0; i < 9; i++) menus[i].Add(&items[i], true);
  for (int i = 0; i < 8; i++) ASSERT_TRUE(gGameMenuMgr.Push(&menus[i], -1)) << i;
  EXPECT_FALSE(gGameMenuMgr.Push(&menus[8], -1));
  EXPECT_EQ(gGameMenuMgr.m_pActiveMenu, &menus[7]);
  // The pointer counts the open menus, so the active one is at pointer minus 1: 8 open, menus[7]
  // on top. A refused push must change neither.
  EXPECT_EQ(gGameMenuMgr.m_nMenuPointer, 8);
  EXPECT_TRUE(items[8].events.empty()) << "the refused menu got no init";
  EXPECT_EQ(gMenuActive, 1);
  EXPECT_EQ(gInputMode, kInputMenu);
}

TEST_F(MenuFixture, PopSendsDeInitAndTheMenuBelowGetsNoInit) {
  GameMenu lower, upper;
  Probe a, b;
  lower.Add(&a, true);
  upper.Add(&b, true);
  gGameMenuMgr.Push(&lower, -1);
  gGameMenuMgr.Push(&upper, -1);
  // Drops the Init that the push gave it, so anything found here after the Pop would come from
  // being uncovered.
  a.events.clear();
  gGameMenuMgr.Pop();
  EXPECT_EQ(b.events.back(), kMenuEventDeInit);
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(gGameMenuMgr.m_pActiveMenu, &lower);
  // Left in the ring on purpose. Popping the last menu must empty the ring, or a key typed at the
  // menu would act in the game.
  keyPushTyped(kA);
  gGameMenuMgr.Pop();
  EXPECT_EQ(a.events.back(), kMenuEventDeInit);
  EXPECT_EQ(gGameMenuMgr.m_pActiveMenu, nullptr);
  EXPECT_EQ(gMenuActive, 0);
  EXPECT_EQ(gInputMode, kInputGame);
  EXPECT_EQ(keyReadTyped(), 0);
}

// Contrast with Pop: Close drops the stack without telling the items. An item that must undo
// something on leaving gets no chance to do so here.
TEST_F(MenuFixture, CloseSendsNoDeInitAndInitResetsTheFocus) {
  GameMenu menu;
  Probe a, b;
  menu.Add(&a, true);
  menu.Add(&b, false);
  gGameMenuMgr.Push(&menu, -1);
  // Moves the focus off its starting item, so that the reset by the next push can be seen.
  menu.FocusNextItem();
  ASSERT_EQ(menu.m_nFocus, 1);
  a.events.clear();
  b.events.clear();
  gGameMenuMgr.Close();
  EXPECT_TRUE(a.events.empty());
  EXPECT_TRUE(b.events.empty());
  // The Init of a new push returns the focus to the item that was added with true, here index 0,
  // and that item gets the Init event.
  gGameMenuMgr.Push(&menu, -1);
  EXPECT_EQ(menu.m_nFocus, 0);
  EXPECT_EQ(a.events.back(), kMenuEventInit);
}

// The menus give the keys back to the screen they were opened over: play,
// the end screen or message entry, however many were stacked meanwhile.
TEST_F(MenuFixture, CloseGivesTheKeysBackToTheScreenUnder) {
  GameMenu first, second;
  Probe a, b;
  first.Add(&a, true);
  second.Add(&b, true);
  for (uint8_t under : {kInputGame, kInputEndGame, kInputMessage}) {
    gInputMode = under;
    gGameMenuMgr.Push(&first, -1);
    // The mode is already kInputMenu when this second menu opens. The mode to give back must be
    // the one found by the first push, or the last Pop would return to kInputMenu with no menu up.
    gGameMenuMgr.Push(&second, -1);
    EXPECT_EQ(gInputMode, kInputMenu);
    gGameMenuMgr.Pop();
    EXPECT_EQ(gInputMode, kInputMenu) << "a menu is still up";
    gGameMenuMgr.Pop();
    EXPECT_EQ(gInputMode, under);
    gGameMenuMgr.Push(&first, -1);
    // Closing directly must give back the same mode as popping one menu at a time.
    gGameMenuMgr.Close();
    EXPECT_EQ(gInputMode, under);
    // The screen went on to play; a level's start closes whatever is up:
    // nothing, and play keeps its keys.
    gInputMode = kInputGame;
    gGameMenuMgr.Close();
    EXPECT_EQ(gInputMode, kInputGame) << "a closed menu left the screen " << int(under) << " behind";
  }
}

TEST_F(MenuFixture, FocusWrapsOverSelectableItems) {
  GameMenu menu;
  // Indices 0 and 4 cannot take the focus. From 1, Up passes over 0 and 4 and lands on 3; from 3,
  // Down passes over 4 and 0 and lands on 1.
  Probe title(false), first, middle, last, drip(false);
  menu.Add(&title, false);
  menu.Add(&first, true);
  menu.Add(&middle, false);
  menu.Add(&last, false);
  menu.Add(&drip, false);
  EXPECT_FALSE(Send(first, kMenuEventUp));
  EXPECT_EQ(menu.m_nFocus, 3) << "Up on the first wraps to the last selectable";
  Send(last, kMenuEventDown);
  EXPECT_EQ(menu.m_nFocus, 1);
  // A refused focus change returns false and leaves the focus where it was.
  EXPECT_FALSE(menu.SetFocusItem(0));
  EXPECT_EQ(menu.m_nFocus, 1);
}

TEST_F(MenuFixture, MenuWithoutSelectableItemsAndEmptyMenu) {
  GameMenu menu;
  Probe a(false), b(false);
  // Adding with true does not make an item selectable. The search for a next item must stop after
  // one round here, or it would loop for good.
  menu.Add(&a, true);
  menu.Add(&b, false);
  MenuEvent down = Ev(kMenuEventDown);
  EXPECT_FALSE(menu.Event(down));
  menu.FocusNextItem();
  EXPECT_EQ(menu.m_nFocus, 0) << "every item tried once: the focus ends where it started";
  GameMenu empty;
  gGameMenuMgr.Push(&empty, -1);
  // With no item to take the event, the menu asks to leave and the manager pops it. Otherwise the
  // player would be stuck in a menu that answers no key.
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(gGameMenuMgr.m_pActiveMenu, nullptr) << "an empty menu leaves on the first call";
}

// Hiding affects drawing and not focus: the hidden item can still be reached, and is drawn as soon
// as it is.
TEST_F(MenuFixture, HiddenItemsDrawOnlyWhenFocused) {
  GameMenu menu;
  Probe a, hidden;
  hidden.SetHidden(true);
  menu.Add(&a, true);
  menu.Add(&hidden, false);
  menu.Draw();
  EXPECT_EQ(hidden.draws, 0);
  menu.FocusNextItem();
  menu.Draw();
  EXPECT_EQ(hidden.draws, 1);
}

TEST_F(MenuFixture, SharedItemsSurviveAnOwningMenu) {
  auto* shared = new Probe(false);
  // An owning menu deletes its items when it is destroyed, except those with this flag. Without
  // it, an item placed in two owning menus would be deleted twice.
  shared->m_bShared = true;
  {
    // The true makes the menu own its items, so the unnamed Probe added next is deleted with it.
    GameMenu owner(true);
    owner.Add(new Probe, true);
    owner.Add(shared, false);
  }
  shared->Draw();  // still alive (AddressSanitizer watches this)
  EXPECT_EQ(shared->draws, 1);
  // The menu left the item alone, so its creator has to delete it.
  delete shared;
}

TEST_F(MenuFixture, SliderStepsToMultiplesAndClamps) {
  // The last numbers are start value 0, lowest 0, highest 256 and step 48.
  MenuSliderItem slider("S", -1, 0, 0, 100, 0, 0, 256, 48, nullptr);
  std::vector<int> right, left;
  for (int i = 0; i < 7; i++) {
    Send(slider, kMenuEventRight);
    right.push_back(slider.m_nValue);
  }
  // Right goes to the next multiple of 48. After 240 that would be 288, which is cut to the
  // highest value, 256.
  EXPECT_EQ(right, (std::vector<int>{48, 96, 144, 192, 240, 256, 256}));
  for (int i = 0; i < 7; i++) {
    Send(slider, kMenuEventLeft);
    left.push_back(slider.m_nValue);
  }
  // From 256 the first step down is 16, to the multiple 240, and not a full 48 to 208. A plain
  // subtraction would leave the values off the multiples from there on.
  EXPECT_EQ(left, (std::vector<int>{240, 192, 144, 96, 48, 0, 0}));
  MenuSliderItem high("S", -1, 0, 0, 100, 999, 0, 256, 48, nullptr);
  EXPECT_EQ(high.m_nValue, 256) << "the constructor clamps";
  MenuSliderItem low("S", -1, 0, 0, 100, -5, 0, 15, 2, nullptr);
  EXPECT_EQ(low.m_nValue, 0);
}

// At namespace scope so that the plain function used as a callback can count into it.
int32_t gSliderCalls;
void CountCall(GameMenuItem*) { gSliderCalls++; }

TEST_F(MenuFixture, SliderReReadsItsValueEveryEvent) {
  int32_t setting = 300;
  MenuSliderItem slider("S", -1, 0, 0, 100, &setting, 0, 256, 48, CountCall);
  EXPECT_EQ(setting, 256) << "the pointed value is clamped";
  gSliderCalls = 0;
  // Changed behind the slider's back, which still holds 256. Right must start from 100 and reach
  // 144, the next multiple of 48; starting from 256 it would stay at 256.
  setting = 100;
  Send(slider, kMenuEventRight);
  EXPECT_EQ(slider.m_nValue, 144);
  EXPECT_EQ(setting, 100) << "the item keeps the value; the callback writes it";
  Send(slider, kMenuEventEnter);
  // One call for Right and one for Enter: Enter reports the value even though it does not change
  // it.
  EXPECT_EQ(gSliderCalls, 2);
}

TEST_F(MenuFixture, SliderKnobFollowsTheValue) {
  struct Tile {
    int32_t x, tile;
  };
  // Static, so that the drawing hook below can reach it without a capture.
  static std::vector<Tile> tiles;
  tiles.clear();
  OverlayDraw saved = gOverlayDraw;
  gOverlayDraw.text = [](int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {};
  gOverlayDraw.tile = [](int32_t x, int32_t, int32_t, int32_t, int32_t tile, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t, int32_t) { tiles.push_back({x, tile}); };
  int16_t barWidth = tilewidth[2204];
  // Fixes the width of the bar tile, so that the expected positions do not depend on loaded art.
  // Half of it is the 36 in the sum below.
  tilewidth[2204] = 72;
  int32_t value = 0;
  MenuSliderItem slider("S", 3, 10, 50, 200, &value, 0, 256, 48, nullptr);
  slider.Draw();
  value = 256;
  slider.Draw();
  // Put back before the assertions, because a failed ASSERT returns at once and would leave the
  // hooks in place for later tests.
  gOverlayDraw = saved;
  tilewidth[2204] = barWidth;
  // Each Draw gives two tiles, the bar and then the knob, so indices 1 and 3 are the knob at value
  // 0 and at value 256.
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].tile, 2204);
  EXPECT_EQ(tiles[1].tile, 2028);
  // Bar centre at 10 + 200 - 1 - 36 = 173; the knob travels 64 pixels.
  EXPECT_EQ(tiles[0].x, 173 << 16);
  // Positions are 16.16 fixed point. The lowest value puts the knob half its travel left of the
  // centre, the highest half its travel right.
  EXPECT_EQ(tiles[1].x, (173 - 32) << 16);
  EXPECT_EQ(tiles[3].x, (173 + 32) << 16);
}

// A text item over a 16-byte buffer that starts as OLD. The item works in the caller's buffer, so
// the tests read the result there, and the buffer is declared first because the item takes its
// address.
class TextEntry : public MenuFixture {
 protected:
  char buffer[16] = "OLD";
  MenuEditItem edit{"NAME:", -1, 0, 0, 300, buffer, 16, true, nullptr};
  // Turns each character into the lowest key code that types it without Shift, then sends that
  // code as a key event. The item must already be editing, so the tests send Enter first.
  void Type(const char* text) {
    for (const char* c = text; *c; c++) {
      int code = 0;
      for (int k = 1; k < 128 && !code; k++)
        if (menuTypedChar(k, false) == *c) code = k;
      ASSERT_NE(code, 0) << *c;
      Send(edit, kMenuEventKey, uint8_t(code));
    }
  }
};

TEST_F(TextEntry, TakesAtMostCapacityMinusOne) {
  Send(edit, kMenuEventEnter);
  ASSERT_TRUE(edit.m_bEditing);
  Type("abcdefghijklmnopqrst");
  // One byte is kept for the terminator: 3 old characters and 12 new ones make 15, and m to t are
  // dropped.
  EXPECT_EQ(std::string(buffer), "OLDabcdefghijkl");
  EXPECT_EQ(std::strlen(buffer), 15u);
}

TEST_F(TextEntry, EscapeRestoresThenLeaves) {
  Send(edit, kMenuEventEnter);
  Type("xy");
  // Backspace removes the y, leaving the text changed, so that the Escape has something to undo.
  Send(edit, kMenuEventBackSpace);
  EXPECT_EQ(std::string(buffer), "OLDx");
  // While editing, Escape ends the edit and brings back the text as it was at Enter. It must not
  // also close the menu.
  EXPECT_FALSE(Send(edit, kMenuEventEscape)) << "the menu stays";
  EXPECT_EQ(std::string(buffer), "OLD");
  EXPECT_FALSE(edit.m_bEditing);
  EXPECT_TRUE(Send(edit, kMenuEventEscape)) << "the second Escape leaves";
}

TEST_F(TextEntry, UpAndDownSwallowedWhileEditing) {
  GameMenu menu;
  Probe other;
  menu.Add(&edit, true);
  menu.Add(&other, false);
  Send(edit, kMenuEventEnter);
  // Swallowed by the edit. If it moved the focus, the item would be left half edited with no keys
  // reaching it.
  Send(edit, kMenuEventDown);
  EXPECT_EQ(menu.m_nFocus, 0);
  // The second Enter accepts the text and ends the edit, after which Down moves the focus again.
  Send(edit, kMenuEventEnter);
  EXPECT_FALSE(edit.m_bEditing);
  Send(edit, kMenuEventDown);
  EXPECT_EQ(menu.m_nFocus, 1);
}

int32_t gSlotCalls;
void SlotCall(GameMenuItem*) { gSlotCalls++; }

TEST_F(TextEntry, EmptySlotStartsEmptyAndNotEditableOnlyCalls) {
  char caption[16] = "<Empty>";
  MenuSaveSlotItem slot(nullptr, -1, 0, 0, 300, caption, 16, 3, true, SlotCall);
  // Marks the caption as a placeholder: Enter blanks it before typing starts, and Escape must
  // still bring the placeholder back.
  slot.m_bClearOnEdit = 1;
  MenuEvent enter{kMenuEventEnter, 0};
  slot.Event(enter);
  EXPECT_EQ(std::string(caption), "") << "typing into <Empty> starts from nothing";
  MenuEvent esc{kMenuEventEscape, 0};
  slot.Event(esc);
  EXPECT_EQ(std::string(caption), "<Empty>");
  char used[16] = "LEVEL TWO";
  MenuSaveSlotItem load(nullptr, -1, 0, 0, 300, used, 16, 4, true, SlotCall);
  // A slot that cannot be edited skips the text entry: Enter goes straight to the callback, as
  // loading a game needs.
  load.m_bEditable = 0;
  gSlotCalls = 0;
  load.Event(enter);
  EXPECT_EQ(gSlotCalls, 1);
  EXPECT_FALSE(load.m_bEditing);
}

// A list of the game functions with their keys. The selection starts at function 0, which is the
// one that Capture rebinds.
class KeyCapture : public MenuFixture {
 protected:
  MenuKeyBindingItem keys{nullptr, 3, 56, 40, 200, 16, kNumGameFunctions, nullptr};
  // Enter starts the capture. The key to bind is then taken from KB_LastScan at the next event,
  // not from the event itself, so an event of type None is enough to finish.
  void Capture(uint8_t code) {
    Send(keys, kMenuEventEnter);
    ASSERT_TRUE(keys.m_bCapturing);
    KB_LastScan.store(code);
    Send(keys, kMenuEventNone);
  }
  // Returns the primary and secondary key of a function, with kControlNone turned into 0 so that
  // the tables can write 0 for no key.
  std::pair<int, int> Keys(int f) {
    uint8_t p = 0, s = 0;
    CONTROL_GetKeyMap(f, &p, &s);
    return {p == kControlNone ? 0 : p, s == kControlNone ? 0 : s};
  }
};

TEST_F(KeyCapture, NewKeysReplaceTheOldOnes) {
  const struct {
    uint8_t p, s, n;
    // The new key becomes primary and the old primary moves to secondary. With keys 10 and 20, a
    // new 30 gives 30 and 10. A new key that is already one of the two stays alone, so no function
    // holds the same key twice. An empty primary leaves the secondary in place.
    int wantP, wantS;
  } kRows[] = {{10, 20, 30, 30, 10}, {10, 20, 10, 10, 0}, {10, 20, 20, 20, 0}, {0, 20, 30, 30, 20}};
  for (const auto& r : kRows) {
    CONTROL_MapKey(0, r.p, r.s);
    Capture(r.n);
    EXPECT_FALSE(keys.m_bCapturing);
    EXPECT_EQ(Keys(0), std::make_pair(r.wantP, r.wantS)) << int(r.p) << " " << int(r.s) << " " << int(r.n);
  }
}

TEST_F(KeyCapture, PauseWaitsAndEscapeBinds) {
  CONTROL_MapKey(0, 10, 0);
  Send(keys, kMenuEventEnter);
  KB_LastScan.store(kPause);
  // The event says Escape but the last scan code is Pause. The scan code decides, so the capture
  // goes on waiting.
  EXPECT_FALSE(Send(keys, kMenuEventEscape));
  EXPECT_TRUE(keys.m_bCapturing) << "Pause is ignored";
  KB_LastScan.store(kEsc);
  EXPECT_FALSE(Send(keys, kMenuEventEscape)) << "Escape is a key like any other";
  // Escape is bound instead of cancelling, and the earlier primary 10 moves to secondary.
  EXPECT_EQ(Keys(0), std::make_pair(int(kEsc), 10));
}

TEST_F(KeyCapture, CtrlDeleteClearsAndTabLeaves) {
  GameMenu menu;
  Probe other;
  menu.Add(&keys, true);
  menu.Add(&other, false);
  CONTROL_MapKey(1, 10, 20);
  // Down moves the selection inside the list; the menu's focus stays on this item.
  Send(keys, kMenuEventDown);
  EXPECT_EQ(keys.m_nSelected, 1);
  Send(keys, kMenuEventDelete);
  EXPECT_EQ(Keys(1), std::make_pair(10, 20)) << "Delete alone does nothing";
  // Clearing needs Ctrl held at the moment of the Delete, which is read from the key state and not
  // from the event.
  SetKey(kLCtrl, true);
  Send(keys, kMenuEventDelete);
  SetKey(kLCtrl, false);
  EXPECT_EQ(Keys(1), std::make_pair(0, 0));
  // The event type is the same Down as above. The key it carries tells Tab from the arrow, and so
  // leaving the list from moving within it.
  Send(keys, kMenuEventDown, kTab);
  EXPECT_EQ(menu.m_nFocus, 1) << "Tab leaves the list";
}

// A lock toggle and the password item that controls it. The password item keeps a pointer to the
// toggle, so the toggle is declared first.
class Password : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    configResetState();
    menu.Add(&lock, false);
    menu.Add(&item, true);
  }
  // Types a word and submits it with Enter. The codes are looked up in the shifted table because
  // the words are in capitals. The item must already be asking for a password.
  void Enter(const char* text) {
    for (const char* c = text; *c; c++) {
      int code = 0;
      for (int k = 1; k < 128 && !code; k++)
        if (menuTypedChar(k, true) == *c) code = k;
      ASSERT_NE(code, 0) << *c;
      Send(item, kMenuEventKey, uint8_t(code));
    }
    Send(item, kMenuEventEnter);
  }
  GameMenu menu;
  MenuToggleItem lock{"LOCK:", -1, 66, 70, 180, true, nullptr};
  MenuPasswordItem item{"SET PASSWORD:", -1, 160, 80, &lock};
};

// Enter on the idle item asks for a new password when none is set, and for the old one otherwise.
// AskToUnlock is a third way in, which checks the password and switches the lock off without
// clearing the password.
TEST_F(Password, SetChangeAndUnlock) {
  Send(item, kMenuEventEnter);
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kNew) << "no password yet";
  Enter("SECRET");
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kIdle);
  EXPECT_TRUE(adultPasswordMatches("SECRET"));
  EXPECT_EQ(std::string(adultPasswordStored()).find("SECRET"), std::string::npos) << "kept hashed";

  Send(item, kMenuEventEnter);
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kOld);
  engineclock.store(1000);
  Enter("WRONG");
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kFailed);
  // A wrong old password must leave the stored one in force.
  EXPECT_TRUE(adultPasswordSet());

  item.AskToUnlock();
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kUnlock);
  Enter("NOPE");
  EXPECT_TRUE(lock.m_bOn) << "a wrong password leaves the lock on";
  item.AskToUnlock();
  Enter("SECRET");
  EXPECT_FALSE(lock.m_bOn);

  // Unlocking kept the password, so Enter asks for the old one again.
  Send(item, kMenuEventEnter);
  ASSERT_EQ(item.m_nState, MenuPasswordItem::kOld);
  Enter("SECRET");
  EXPECT_FALSE(adultPasswordSet()) << "the right old password clears it";
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kIdle);
}

TEST_F(Password, NinthCharacterIsDropped) {
  Send(item, kMenuEventEnter);
  Enter("ABCDEFGHI");
  EXPECT_TRUE(adultPasswordMatches("ABCDEFGH"));
  EXPECT_FALSE(adultPasswordMatches("ABCDEFGHI"));
}

TEST_F(Password, FailureShowsForAWhile) {
  static std::vector<std::string> texts;
  OverlayDraw saved = gOverlayDraw;
  gOverlayDraw.text = [](int32_t, const char* t, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
    // The text may be null, and a std::string cannot be made from a null pointer.
    texts.push_back(t ? t : "");
  };
  adultPasswordChange("PW");
  Send(item, kMenuEventEnter);
  engineclock.store(2000);
  Enter("X");
  ASSERT_EQ(item.m_nState, MenuPasswordItem::kFailed);
  texts.clear();
  engineclock.store(2000 + 40);  // blink on: (40 AND 32) != 0
  item.Draw();
  bool shown = false;
  for (const std::string& t : texts) shown |= t == "INVALID PASSWORD.";
  EXPECT_TRUE(shown);
  // Past the time the message stays up. Draw itself ends the failed state, so no key is needed to
  // get back to idle.
  engineclock.store(2000 + 257);
  item.Draw();
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kIdle);
  gOverlayDraw = saved;
}

// Text and picture cycles: the current entry is kept within the list, both
// ends wrap, the callback follows each step, and only the current entry is drawn.
TEST_F(MenuFixture, CyclesStayWithinTheirListsAndWrap) {
  static std::vector<std::string> texts;
  static std::vector<int32_t> tiles;
  static int calls;
  texts.clear();
  tiles.clear();
  calls = 0;
  OverlayDraw saved = gOverlayDraw;
  gOverlayDraw.text = [](int32_t, const char* text, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
    texts.push_back(text);
  };
  gOverlayDraw.tile = [](int32_t, int32_t, int32_t, int32_t, int32_t tile, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t, int32_t) { tiles.push_back(tile); };
  auto counted = [](GameMenuItem*) { calls++; };
  static const char* const kModes[] = {"ONE", "TWO", "THREE"};
  // Three entries with a start index of 7, which is brought back to 2.
  MenuTextCycleItem text("MODE", 3, 20, 50, 200, kMenuAlignLeft, counted, kModes, 3, 7);
  EXPECT_EQ(text.m_nFocus, 2) << "past the end: the last";
  text.SetTextArray(kModes, 3, -4);
  EXPECT_EQ(text.m_nFocus, 0) << "before the start: the first";
  // Starts at entry 0: Left wraps to 2, Right wraps to 0, and Enter and Space step forward like
  // Right. Up belongs to the menu, so it changes nothing and makes no call.
  const struct {
    uint16_t type;
    int32_t focus;
  } kSteps[] = {{kMenuEventLeft, 2},  {kMenuEventRight, 0}, {kMenuEventEnter, 1},
                {kMenuEventSpace, 2}, {kMenuEventRight, 0}, {kMenuEventUp, 0}};
  int steps = 0;
  for (const auto& s : kSteps) {
    EXPECT_FALSE(Send(text, s.type));
    EXPECT_EQ(text.m_nFocus, s.focus) << s.type;
    steps += s.type != kMenuEventUp;
    EXPECT_EQ(calls, steps) << s.type;
  }
  text.m_nFocus = 1;
  texts.clear();
  text.Draw();
  EXPECT_EQ(texts, (std::vector<std::string>{"MODE", "TWO"}));
  // An empty list must put the index at 0 and must not be read: stepping stays at 0 and the
  // drawing shows question marks in place of an entry.
  text.SetTextArray(kModes, 0, 5);
  EXPECT_EQ(text.m_nFocus, 0);
  Send(text, kMenuEventRight);
  Send(text, kMenuEventLeft);
  EXPECT_EQ(text.m_nFocus, 0) << "an empty cycle stays put";
  texts.clear();
  text.Draw();
  EXPECT_EQ(texts, (std::vector<std::string>{"MODE", "????"}));

  static const int32_t kTiles[] = {100, 0, 300};
  // The start index 9 is brought back to 2, and 50 is the background tile.
  MenuPictureCycleItem picture(nullptr, 3, 0, 0, 320, counted, kTiles, 3, 9, 50);
  EXPECT_EQ(picture.m_nFocus, 2);
  picture.Draw();
  // The background comes first, since the picture is drawn over it.
  EXPECT_EQ(tiles, (std::vector<int32_t>{50, 300}));
  calls = 0;
  Send(picture, kMenuEventRight);
  EXPECT_EQ(picture.m_nFocus, 0);
  Send(picture, kMenuEventLeft);
  Send(picture, kMenuEventLeft);
  // Right wraps from 2 to 0, then two Lefts go through 2 to 1, the entry whose tile is 0.
  EXPECT_EQ(picture.m_nFocus, 1);
  EXPECT_EQ(calls, 3);
  tiles.clear();
  picture.Draw();
  EXPECT_EQ(tiles, (std::vector<int32_t>{50})) << "tile 0: only the background";
  picture.SetTileArray(kTiles, 0, 3);
  tiles.clear();
  picture.Draw();
  EXPECT_EQ(tiles, (std::vector<int32_t>{50}));
  gOverlayDraw = saved;
}

// A link's caption sits at the left edge, the middle or the right edge of its box.
TEST_F(MenuFixture, LinkCaptionsFollowTheirAlignment) {
  static std::vector<int32_t> xs;
  OverlayDraw saved = gOverlayDraw;
  gOverlayDraw.text = [](int32_t, const char*, int32_t x, int32_t, int32_t, int32_t, int32_t, bool) {
    xs.push_back(x);
  };
  const int32_t w = overlayTextWidth(1, "QUIT");
  const struct {
    int32_t align, x;
  } kRows[] = {{kMenuAlignLeft, 20}, {kMenuAlignCentre, 20 + 100 - w / 2}, {kMenuAlignRight, 20 + 199 - w}};
  for (const auto& r : kRows) {
    xs.clear();
    MenuLinkItem link("QUIT", 1, 20, 50, 200, r.align, nullptr, -1, nullptr, 0);
    link.Draw();
    ASSERT_EQ(xs.size(), 1u) << r.align;
    EXPECT_EQ(xs[0], r.x) << r.align;
  }
  gOverlayDraw = saved;
}

// Up and Down step one item at a time and wrap at both ends.
TEST_F(MenuFixture, FocusStepsOneItemAtATime) {
  GameMenu menu;
  Probe a, b, c;
  menu.Add(&a, false);
  menu.Add(&b, true);
  menu.Add(&c, false);
  const struct {
    uint16_t type;
    int32_t focus;
  } kSteps[] = {{kMenuEventUp, 0}, {kMenuEventUp, 2}, {kMenuEventUp, 1},
                {kMenuEventDown, 2}, {kMenuEventDown, 0}, {kMenuEventDown, 1}};
  for (const auto& s : kSteps) {
    // Sent to the item that has the focus, as the manager would do, so each step starts where the
    // last one ended. From 1, three Ups visit 0, 2 and 1.
    Send(*menu.m_pItems[menu.m_nFocus], s.type);
    EXPECT_EQ(menu.m_nFocus, s.focus) << s.type;
  }
}

// While a password is typed, the arrows and Space change nothing, Backspace
// takes back a character, and all keep the menu open; Escape gives up
// without leaving it.
TEST_F(Password, EditingKeysKeepTheMenuOpenWhileTyping) {
  Send(item, kMenuEventEnter);
  ASSERT_EQ(item.m_nState, MenuPasswordItem::kNew);
  for (uint16_t type : {kMenuEventLeft, kMenuEventRight, kMenuEventSpace}) {
    EXPECT_FALSE(Send(item, type)) << type;
    EXPECT_EQ(item.m_nState, MenuPasswordItem::kNew) << type;
    EXPECT_EQ(item.m_nEntered, 0) << type;
  }
  Send(item, kMenuEventKey, kA);
  ASSERT_EQ(item.m_nEntered, 1);
  // The second Backspace finds nothing left to remove. The count must stay at 0 and the prompt
  // stay open.
  for (int i = 0; i < 2; i++) {
    EXPECT_FALSE(Send(item, kMenuEventBackSpace)) << "Backspace keeps the menu open";
    EXPECT_EQ(item.m_nEntered, 0);
    EXPECT_EQ(item.m_nState, MenuPasswordItem::kNew);
  }
  EXPECT_FALSE(Send(item, kMenuEventEscape));
  EXPECT_EQ(item.m_nState, MenuPasswordItem::kIdle);
  // The character typed earlier must not have been stored by giving up.
  EXPECT_FALSE(adultPasswordSet());
}

}  // namespace
