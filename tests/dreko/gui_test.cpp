// The GUI toolkit: the event reader's clicks and repeats, the text and
// number fields' editing, hot keys, and the modal prompts run on the kit's
// GUI archive with scripted keys.
#include "src/gui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/eventq.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/resource.h"
#include "src/shell.h"
#include "tests/support/build_paths.h"
#include "tests/support/kit_archive.h"

namespace {

// The cursor keys are the extended codes here, 128 above the keypad's: Left is 75 + 128 = 203.
enum : int {
  kEsc = 1, kMinus = 12, kBackSpace = 14, kEnter = 28, kLAlt = 56, kLShift = 42, kSpace = 57, kHome = 199,
  kLeft = 203, kRight = 205, kEnd = 207, kDelete = 211,
};

const std::string kContent = DREKO_CONTENT_DIR;

// The typed code of a character (unshifted table).
int CodeOf(char c) {
  // Takes the lowest code that types the character, or 0 if none does. Codes from 128 up are
  // outside the character tables.
  for (int k = 1; k < 128; k++)
    if (ASCIINames[k] == c) return k;
  return 0;
}

// Builds a key event as the reader would: with Ctrl or Alt held, or for a code beyond the tables,
// it carries no character.
GuiEvent Key(int code, uint16_t modifiers = 0) {
  GuiEvent e{};
  e.type = kGuiKey;
  e.key = uint8_t(code);
  e.modifiers = modifiers;
  if (!(modifiers & (kGuiCtrl | kGuiAlt)) && code < kNumKeyCodes)
    e.ascii = uint8_t((modifiers & kGuiShift) ? ShiftNames[code] : ASCIINames[code]);
  return e;
}

void Type(GuiTextField& field, const char* text) {
  for (const char* c = text; *c; c++) {
    GuiEvent e = Key(CodeOf(*c));
    field.HandleEvent(e);
  }
}

class Gui : public ::testing::Test {
 protected:
  void SetUp() override { keyResetState(); }
  void TearDown() override { keyResetState(); }
};

// The time is counted from press to press, not from the release at 1010: a second press 59 ticks
// after the first is a double click, one at 60 is a new single click.
TEST_F(Gui, DoubleClickWithinSixtyTicks) {
  GuiEventReader reader;
  MouseState mouse{};
  GuiEvent e;
  const struct {
    int32_t second;
    bool doubled;
  } kRows[] = {{59, true}, {60, false}};
  for (const auto& r : kRows) {
    // A fresh reader, so that the clicks of the row before cannot count as the first of a pair.
    reader = GuiEventReader();
    mouse.buttons = 1;
    reader.Read(&e, 1000, mouse);
    ASSERT_EQ(e.type, kGuiButtonDown);
    EXPECT_FALSE(e.doubleClick);
    mouse.buttons = 0;
    reader.Read(&e, 1010, mouse);
    EXPECT_EQ(e.type, kGuiButtonUp);
    mouse.buttons = 1;
    reader.Read(&e, 1000 + r.second, mouse);
    EXPECT_EQ(e.type, kGuiButtonDown);
    EXPECT_EQ(bool(e.doubleClick), r.doubled) << r.second;
  }
}

TEST_F(Gui, HeldButtonRepeatsAfterSixtyThenEverySix) {
  GuiEventReader reader;
  MouseState mouse{};
  mouse.buttons = 1;
  GuiEvent e;
  reader.Read(&e, 0, mouse);
  ASSERT_EQ(e.type, kGuiButtonDown);
  std::string seen;
  for (int32_t t = 1; t <= 80; t++) {
    // The reader does not advance the hold time itself. Its owner must add the elapsed ticks, or
    // no repeat ever comes.
    reader.holdTime[0] += 1;  // what the modal loop adds per elapsed tick
    reader.Read(&e, t, mouse);
    if (e.type == kGuiButtonRepeat) seen += std::to_string(t) + " ";
  }
  // The hold time must pass 60, so the first repeat comes at 61, and then one every 6 ticks.
  EXPECT_EQ(seen, "61 67 73 79 ");
}

TEST_F(Gui, KeysFromTheRingCarryModifiersAndCharacters) {
  GuiEventReader reader;
  MouseState mouse{};
  GuiEvent e;
  gKeyState[kLShift].store(1);
  keyPushTyped(CodeOf('a'));
  reader.Read(&e, 0, mouse);
  EXPECT_EQ(e.type, kGuiKey);
  EXPECT_EQ(e.ascii, 'A');
  // Both the general Shift bit and the bit of the side are set, so code can test for either.
  EXPECT_EQ(e.modifiers, kGuiShift | kGuiLShift);
  gKeyState[kLShift].store(0);
  gKeyState[kLAlt].store(1);
  keyPushTyped(CodeOf('a'));
  reader.Read(&e, 0, mouse);
  EXPECT_EQ(e.ascii, 0) << "no character with Alt";
  gKeyState[kLAlt].store(0);
}

TEST_F(Gui, TextFieldEditsAtTheCursor) {
  GuiTextField field(0, 0, 154, 16, "ace");
  // Stands for typing a b, so that the table needs a single key column; no key code is negative.
  constexpr int kTypeB = -1;
  const struct {
    int key;
    const char* text;
    int32_t cursor;
  } kRows[] = {
      {kHome, "ace", 0},   {kRight, "ace", 1},  {kTypeB, "abce", 2},    {kEnd, "abce", 4}, {kLeft, "abce", 3},
      {kDelete, "abc", 3}, {kDelete, "abc", 3}, {kBackSpace, "ab", 2}, {kHome, "ab", 0},  {kBackSpace, "ab", 0},
  };
  field.cursor = 3;
  for (const auto& r : kRows) {
    GuiEvent e = r.key == kTypeB ? Key(CodeOf('b')) : Key(r.key);
    field.HandleEvent(e);
    EXPECT_STREQ(field.text, r.text) << r.key;
    EXPECT_EQ(field.cursor, r.cursor) << r.key;
    // The field marks the event as used even when there was nothing to do, such as Delete at the
    // end or Backspace at the start. Otherwise a parent could act on the same key.
    EXPECT_EQ(e.type, kGuiEventNone);
  }
}

TEST_F(Gui, FieldOf154TakesEighteen) {
  GuiTextField field(0, 0, 154, 16, "");
  // The limit comes from the width of the field, and holds for typed and for initial text alike.
  EXPECT_EQ(field.maxLength, 18);
  Type(field, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(field.length, 18);
  GuiTextField seeded(0, 0, 154, 16, "0123456789012345678901234");
  EXPECT_EQ(seeded.length, 18) << "a longer start text is cut to the field";
}

// A minus is taken only at the front and only once, and letters are ignored. Values too large for
// 32 bits stop at the limits. The minus uses one of the 18 places, so the last row keeps 17 nines.
TEST_F(Gui, NumberFieldTakesDigitsAndALeadingMinus) {
  const struct {
    const char* typed;
    const char* text;
    int32_t value;
  } kRows[] = {{"-12", "-12", -12}, {"1-2", "12", 12}, {"--5", "-5", -5}, {"4a2", "42", 42},
               {"999999999999999999", "999999999999999999", INT32_MAX},
               {"-999999999999999999", "-99999999999999999", INT32_MIN}};
  for (const auto& r : kRows) {
    GuiNumberField field(0, 0, 154, 16, 0);
    // The constructor puts its value, 0, in the text. It must be emptied, or a leading minus would
    // not be at the front.
    field.SetText("");
    for (const char* c = r.typed; *c; c++) {
      GuiEvent e = *c == '-' ? Key(kMinus) : Key(CodeOf(*c));
      field.HandleEvent(e);
    }
    EXPECT_STREQ(field.text, r.text) << r.typed;
    EXPECT_EQ(field.value, r.value) << r.typed;
  }
}

TEST_F(Gui, AltHotKeyFocusesItsControl) {
  GuiGroup group(0, 0, 100, 100);
  auto* ok = new GuiCommandButton(0, 0, 40, 16, "&Ok", kGuiAccepted);
  auto* help = new GuiCommandButton(0, 20, 40, 16, "&Help", 0);
  group.Add(ok);
  group.Add(help);
  group.MoveFocus(1);
  ASSERT_EQ(group.focus, ok);
  EXPECT_EQ(help->hotKey, 'H');
  GuiEvent e = Key(CodeOf('h'), kGuiAlt | kGuiLAlt);
  // Key gives no character with Alt, so one is put in by hand. The hot key is stored as a capital
  // H and is found from the small h too.
  e.ascii = 'h';
  group.HandleEvent(e);
  EXPECT_EQ(group.focus, help);
}

// ---- Modal prompts on the kit's GUI archive --------------------------------

class GuiModal : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    // Must come before the archive is opened, since resources are loaded into this heap.
    ResetGameArchive();  // the resource heap
    std::string rff = kContent + "/GUI.RFF";
    gGuiRes.Open(rff.c_str(), nullptr);
    ASSERT_NE(gGuiRes.Lookup("FONT1", "QFN"), nullptr);
    // The prompt's loop calls this while it waits. Nothing else moves the clock here, so each call
    // counts as one tick.
    gGuiIdle = [] { gGameClock.store(gGameClock.load() + 1); };
    gGameClock.store(100);
    // A marker value: the prompts run on the game clock and must leave this one alone.
    gLogicClock = 77;
  }
  void TearDown() override {
    gGuiIdle = nullptr;
    // Destroys the global and builds it anew in the same place, so the next Open starts from an
    // empty object and the destructor at program exit still finds a live one.
    gGuiRes.~Resource();
    new (&gGuiRes) Resource();
    Gui::TearDown();
  }
  // Queues the whole input before the prompt opens, since the prompt does not return until it is
  // answered. The last key must therefore be one that ends it.
  static void Script(const char* text, int last) {
    for (const char* c = text; *c; c++) keyPushTyped(*c == '-' ? kMinus : CodeOf(*c));
    keyPushTyped(last);
  }
};

TEST_F(GuiModal, NumberPromptAcceptsAndCancels) {
  keyPushTyped(kBackSpace);  // the field starts with the value
  Script("-12", kEnter);
  EXPECT_EQ(guiAskNumber("Tile", 5, 99), -12);
  Script("3", kEnter);
  // The field opens with 5 and the cursor behind it, so typing 3 gives 53. The Backspace in the
  // first case removed that 5.
  EXPECT_EQ(guiAskNumber("Tile", 5, 99), 53);
  EXPECT_EQ(gLogicClock, 77) << "the logic clock is the level's";
  Script("3", kEsc);
  EXPECT_EQ(guiAskNumber("Tile", 5, 99), 99) << "cancel gives the default";
}

TEST_F(GuiModal, TextPromptCopiesAtMostTheBuffer) {
  char buffer[6] = "ab";
  Script("cdefgh", kEnter);
  EXPECT_TRUE(guiAskText("Name", buffer, sizeof buffer));
  // Six bytes hold five characters and the terminator: ab and then cde, with f to h dropped.
  EXPECT_STREQ(buffer, "abcde");
  Script("zz", kEsc);
  EXPECT_FALSE(guiAskText("Name", buffer, sizeof buffer));
  // After a cancel the buffer still has its earlier text, not a partly edited one.
  EXPECT_STREQ(buffer, "abcde");
}

}  // namespace
