// The menu library: layout, cursor movement, choosing, the input boxes and
// the message windows, driven by key scripts in-process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/bios.h"
#include "platform/keyboard.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/mnu_inpt.h"
#include "setup/mnu_make.h"
#include "setup/text_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/keyboard.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child.h"

namespace {

using MenuTest = SetupScreen;

// The escapes are single code page 437 bytes: the up and down arrows, then three cells that
// together draw the Enter key's sign.
constexpr char kFooter[] = "Esc Exits  \x18\x19 Move  \x11\xC4\xD9 Selects";

// The entries are given the addresses of these fields, so a LayoutState has to outlive the
// HandleMenu call on its menu.
struct LayoutState {
  // The values are picked for how they print: -1 shows as Default, 0x3F8 as 0x3f8, and 6 becomes
  // Awe 32 through SoundCardName.
  int32_t flag = 1, value = -1, hex = 0x3F8, card = 6, connect = 0;
  char name[16] = "Joe";
  char number[28] = "555-1234";
  char target[28] = "";
};

// The expected dimensions and both golden dumps depend on this menu, so a changed label, entry or
// buffer size changes them too.
Menu* LayoutMenu(LayoutState& st, int32_t centered) {
  Menu* m = KeepMenu(MENU_Create(centered, "Layout", kFooter));
  MenuSection* s1 = MENU_AddSection(m, 0, nullptr);
  ENTRY_ToggleButton(s1, "Toggle", "Flip it", &st.flag);
  ENTRY_DisplayValue(s1, "Value", &st.value, 0);
  ENTRY_DisplayValue(s1, "Hex", &st.hex, 1);
  ENTRY_TranslateValue(s1, "Card", SoundCardName, &st.card);
  MenuSection* s2 = MENU_AddSection(m, 0, "Phone");
  // 16 and 28 repeat the array sizes in LayoutState, with target as large as number; change them
  // together.
  ENTRY_DualString(s2, "Edit with E", st.name, st.number, 16, 28, "Name", "Number", st.target);
  ENTRY_Value(s2, "Dial", "Dial it", &st.connect, 1);
  return m;
}

TEST_F(MenuTest, LayoutMatchesTheSnapshot) {
  // Centring must not change the measured size, so both passes expect the same width and height
  // and differ in the golden dump alone.
  for (int32_t centered : {0, 1}) {
    LayoutState st;
    Menu* m = LayoutMenu(st, centered);
    int32_t width, height;
    GetMenuDimensions(m, &width, &height);
    // DualString 15 + 27 + 3, TranslateValue 4 + 18 + 5; rows 4 + 3, + 2 + 2 - 1.
    EXPECT_EQ(width, 46);
    EXPECT_EQ(height, 10);
    // Armed before HandleMenu runs, so the picture is taken when the drawn menu waits for its key;
    // once Esc is handled the window is gone.
    CatchScreenAtNextKey();
    Keys("Escape");
    // 1 means the menu was left with Esc; ChoosingEachKindOfEntry gets 0 when choosing an entry
    // closes it.
    EXPECT_EQ(HandleMenu(m), 1);
    ExpectGolden(centered ? "menu_layout_centred.dump" : "menu_layout.dump", CaughtScreen());
  }
  // The current entry is drawn with its colours exchanged; its help is on
  // the bottom row.
  std::string screen = CaughtScreen();
  // This is still the screen of the second, centred pass. No cursor key was pressed, so Toggle is
  // current and its help is shown.
  EXPECT_NE(screen.find("Flip it"), std::string::npos);
  EXPECT_NE(screen.find("( Awe 32 )"), std::string::npos);
  EXPECT_NE(screen.find("Value [ Default ]"), std::string::npos);
  EXPECT_NE(screen.find("Hex [ 0x3f8 ]"), std::string::npos);
}

struct NavState {
  // Compared with the values of the choices: 1 opens the menu on A, 2 on B, and 0 matches neither.
  int32_t var = 0;
  Menu* menu = nullptr;
};

// Section 0: a display line, choices A (1) and B (2); section 1: a display
// line and C; section 2: D and a display line.
Menu* NavMenu(NavState& st) {
  Menu* m = KeepMenu(MENU_Create(0, "Nav", nullptr));
  MenuSection* s0 = MENU_AddSection(m, 0, nullptr);
  ENTRY_Display(s0, "top");
  ENTRY_Choice(s0, "A", "help A", &st.var, 1);
  ENTRY_Choice(s0, "B", "help B", &st.var, 2);
  MenuSection* s1 = MENU_AddSection(m, 0, "");
  ENTRY_Display(s1, "middle");
  // C has no function to call, yet the cursor still stops on it; being active depends on the kind
  // of entry.
  ENTRY_FunctionLink(s1, "C", "help C", nullptr, 0);
  MenuSection* s2 = MENU_AddSection(m, 0, "");
  ENTRY_FunctionLink(s2, "D", "help D", nullptr, 0);
  ENTRY_Display(s2, "bottom");
  return m;
}

// The stops in order are A (0,1), B (0,2), C (1,1) and D (2,0). Entry indexes count the display
// lines too, which is why A is entry 1. Four Downs therefore lead back to A.
TEST_F(MenuTest, CursorMovesOverActiveEntriesAndWraps) {
  struct Case {
    int32_t var;
    const char* keys;
    int section, entry;
  } cases[] = {
      {0, "", 0, 1},                      // first active entry
      {2, "", 0, 2},                      // the choice matching its variable
      {0, "Down", 0, 2},
      {0, "Down Down", 1, 1},             // display lines are skipped
      {0, "Down Down Down", 2, 0},
      {0, "Down Down Down Down", 0, 1},   // wraps to the top
      {0, "Up", 2, 0},                    // wraps to the bottom
      {0, "Up Up", 1, 1},
      {0, "Kpad2 Kpad2 Kpad8", 0, 2},     // the keypad twins
  };
  for (const Case& c : cases) {
    // A menu remembers its cursor between calls, so each case needs a new one; otherwise it would
    // start where the previous case stopped.
    NavState st;
    st.var = c.var;
    Menu* m = NavMenu(st);
    // The added Escape closes the menu without choosing anything, which leaves the cursor where
    // the case's keys put it.
    std::string keys = std::string(c.keys) + " Escape";
    Keys(keys.c_str());
    EXPECT_EQ(HandleMenu(m), 1);
    EXPECT_EQ(m->cursection, c.section) << c.keys << " var " << c.var;
    // Each section keeps its own curentry, so the position is the pair of cursection and that
    // section's curentry.
    EXPECT_EQ(m->sections[m->cursection]->curentry, c.entry) << c.keys << " var " << c.var;
    // -1 is the handle of a menu with no window open.
    EXPECT_EQ(m->window, -1);
  }
  // The menu reopens where it was left.
  NavState st;
  Menu* m = NavMenu(st);
  Keys("Down Down Escape");
  HandleMenu(m);
  // Armed after the first HandleMenu, so that the reopened menu is caught. Down Down went from A
  // over B to C, hence the help of C.
  CatchScreenAtNextKey();
  Keys("Escape");
  HandleMenu(m);
  EXPECT_NE(CaughtScreen().find("help C"), std::string::npos);
}

// These errors end the process with exit code 1, so each menu is built in a child whose output and
// exit code are checked here.
TEST(MenuFatal, MenuWithoutActiveEntries) {
  ChildResult r = RunInChild([] {
    Menu* m = KeepMenu(MENU_Create(0, "Only text", nullptr));
    MenuSection* s = MENU_AddSection(m, 0, nullptr);
    ENTRY_Display(s, "nothing to choose");
    HandleMenu(m);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Could not find an active section"), std::string::npos) << r.out;
  struct Limit {
    const char* message;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*build)();
  } limits[] = {
      {"Too many sections for menu", [] {
         Menu* m = KeepMenu(MENU_Create(0, nullptr, nullptr));
         // The error must come by the ninth section.
         for (int i = 0; i < 9; i++) MENU_AddSection(m, 0, nullptr);
       }},
      {"Too many entries for section", [] {
         MenuSection* s = MENU_AddSection(KeepMenu(MENU_Create(0, nullptr, nullptr)), 0, nullptr);
         // The error must come by the twenty-first entry; nine in one section are fine, as
         // ChoosingEachKindOfEntry shows.
         for (int i = 0; i < 21; i++) ENTRY_Display(s, "x");
       }},
  };
  for (const Limit& l : limits) {
    ChildResult lr = RunInChild(l.build);
    EXPECT_EQ(lr.exitCode, 1) << l.message;
    EXPECT_NE(lr.out.find(l.message), std::string::npos) << lr.out;
  }
}

// Starts at a value no entry passes, so a call that never happened would show. It is a global
// because a function link takes a plain function with one number.
int32_t gCalledWith = -1;
void Record(int32_t argument) { gCalledWith = argument; }

// One script walks down the whole menu, so its Downs rely on the order in which the entries are
// added. Inserting or moving an entry means changing the script as well.
TEST_F(MenuTest, ChoosingEachKindOfEntry) {
  // flag starts at 2 to tell flipping bit 0, which gives 3, from a logical not, which would give
  // 0.
  int32_t flag = 2, value = 0, choice = 0, number = 7;
  char text[11] = "old";
  char name[16] = "Ann", phone[28] = "123", target[28] = "", function[30] = "Jump";
  Menu* sub = KeepMenu(MENU_Create(0, "Sub", nullptr));
  // Passes 5 where the outer link passes 9, so the last recorded value tells which call came
  // later.
  ENTRY_FunctionLink(MENU_AddSection(sub, 0, nullptr), "Call", "call", Record, 5);
  Menu* m = KeepMenu(MENU_Create(0, "Kinds", nullptr));
  MenuSection* s = MENU_AddSection(m, 0, nullptr);
  ENTRY_ToggleButton(s, "Toggle", nullptr, &flag);                                   // 0
  ENTRY_Value(s, "Value", nullptr, &value, 3);                                       // 1
  ENTRY_FunctionLink(s, "Call", nullptr, Record, 9);                                 // 2
  ENTRY_FunctionLink(s, "Nothing", nullptr, nullptr, 0);                             // 3
  ENTRY_MenuLink(s, "Sub", nullptr, sub);                                            // 4
  ENTRY_String(s, "Text", nullptr, text, sizeof text);                               // 5
  ENTRY_DualString(s, nullptr, name, phone, 16, 28, "Name", "Number", target);       // 6
  ENTRY_EnterValue(s, "Number", nullptr, &number, kValueDecimal, 1, 40, 1, 0);      // 7
  ENTRY_FromFunctions(s, "Function", nullptr, function, sizeof function);            // 8
  MenuSection* exit = MENU_AddSection(m, 1, "");
  ENTRY_Choice(exit, "Leave", nullptr, &choice, 4);

  // Space chooses as Enter does. The second Enter after opening Sub makes its call, and the Escape
  // closes Sub alone, back to the outer menu.
  Keys("Enter Down Space Down Enter Down Enter Down Enter Enter Escape "  // toggle, value, call, nothing, sub
       "Down Enter End \"new\" Enter "                                   // text
       "Down Enter Delete e \"Bo\" Enter \"99\" Enter "                  // dual: copy, delete, edit
       "Down Enter BakSpc \"12\" Enter "                                // number
       "Down Delete Down Enter");                                        // function emptied, leave
  // The last Down moves into the exit section, where Enter stores 4 and closes the menu, hence 0
  // and not the 1 of Esc.
  EXPECT_EQ(HandleMenu(m), 0);
  EXPECT_EQ(flag, 3);  // bit 0 flipped
  EXPECT_EQ(value, 3);
  EXPECT_EQ(gCalledWith, 5);  // the sub-menu's call came last
  EXPECT_STREQ(text, "oldnew");
  // The number was copied before Delete and the edit, so target keeps 123 while phone ends as 99.
  EXPECT_STREQ(target, "123");
  EXPECT_STREQ(name, "Bo");
  EXPECT_STREQ(phone, "99");
  EXPECT_EQ(number, 12);
  EXPECT_STREQ(function, "");
  EXPECT_EQ(choice, 4);
}

// An empty box stores -1, although that lies outside 1 to 4: the range applies to typed numbers.
// In the hexadecimal case 3f8 loses its 8 and gains an A, giving 0x3FA. The start value -5 is not
// put in the box, or typing 2 would not give 2.
TEST_F(MenuTest, ValueBoxTakesOnlyNumbersInRange) {
  struct Case {
    int32_t start;
    bool hex;
    int32_t minimum, maximum;
    const char* keys;
    int32_t result, expect;
  } cases[] = {
      {2, false, 1, 4, "BakSpc \"5\" Enter BakSpc \"3\" Enter", 1, 3},  // 5 asks again
      {2, false, 1, 4, "BakSpc Enter", 1, -1},                           // empty: Default
      {2, false, 1, 4, "BakSpc \"x\" Enter BakSpc \"-\" Enter BakSpc \"4\" Enter", 1, 4},
      {2, false, 1, 4, "Escape", 0, 2},
      {0x3F8, true, 0, 0xFFFF, "BakSpc \"A\" Enter", 1, 0x3FA},
      {1234567, false, 1, 15, "Enter", 1, -1},  // too long for the box: it starts empty
      {-5, false, 0, 4, "\"2\" Enter", 1, 2},
  };
  for (const Case& c : cases) {
    int32_t v = c.start;
    Keys(c.keys);
    // 1 means a value was taken, 0 that Esc left the box; v then keeps its start value.
    EXPECT_EQ(MenuInputValue(&v, "Test", 1, c.hex, c.minimum, c.maximum), c.result) << c.keys;
    EXPECT_EQ(v, c.expect) << c.keys;
  }
  // Hexadecimal is shown in lower case, with its range on the help row.
  int32_t v = 0x3F8;
  CatchScreenAtNextKey();
  Keys("Escape");
  MenuInputValue(&v, "Change UART address", 1, 1, 0, 0xFFFF);
  std::string screen = CaughtScreen();
  EXPECT_NE(screen.find(" 3f8 "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Enter a value to Change UART address in hexadecimal."), std::string::npos);
  EXPECT_NE(screen.find("Enter a value between 0 and ffff"), std::string::npos);
}

// The slider's row on the screen: its window is centred on row 9.
constexpr int kSliderRow = 12;

// In 0 to 255 one step is 8, so Left Left takes 100 to 84, and a step past an end stops there: 250
// gives 255, 3 gives 0. The small range 2 to 8 still moves by 1. The fixed-point case moves 6553,
// which is 65536 / 10 rounded down.
TEST_F(MenuTest, SliderStepsAndBounds) {
  struct Case {
    int32_t start, minimum, maximum, fixed, scale;
    const char* keys;
    int32_t expect;
  } cases[] = {
      {100, 0, 255, 0, 1, "Right Enter", 108},
      {100, 0, 255, 0, 1, "Left Left Enter", 84},
      {250, 0, 255, 0, 1, "Right Enter", 255},
      {3, 0, 255, 0, 1, "Left Enter", 0},
      {100, 0, 255, 0, 1, "End Enter", 255},
      {100, 0, 255, 0, 1, "Home Kpad6 Enter", 8},
      {100, 0, 255, 0, 1, "Right Right Escape", 100},
      {65536, -262144, 262144, 1, 65536, "Right Enter", 72089},
      {2, 2, 8, 0, 1, "Right KpdEnt", 3},
  };
  for (const Case& c : cases) {
    int32_t v = c.start;
    Keys(c.keys);
    MenuInputSlider(&v, "Volume", c.minimum, c.maximum, c.fixed, c.scale);
    // Enter keeps the moved value; Esc brings back the start value, so two Rights from 100 still
    // end at 100.
    EXPECT_EQ(v, c.expect) << c.keys;
  }
  struct Shown {
    int32_t value, minimum, maximum, fixed, scale;
    // Counted in cells from the left end mark, 0 to 29. A quarter of the range, 65536 of 262144,
    // gives 29 / 4 = 7.25, so cell 7.
    int knob;
    const char* text;
  } shown[] = {
      {0, 0, 255, 0, 1, 0, "(0)       "},
      {255, 0, 255, 0, 1, 29, "(255)     "},
      {65536, 0, 262144, 1, 65536, 7, "(   1.00)"},
      {300, 0, 255, 0, 1, 29, "(300)     "},   // out of range: the knob stays in the bar
      {-50, 0, 255, 0, 1, 0, "(-50)     "},
      {5, 5, 5, 0, 1, 0, "(5)       "},        // an empty range
  };
  for (const Shown& s : shown) {
    int32_t v = s.value;
    CatchScreenAtNextKey();
    Keys("Escape");
    MenuInputSlider(&v, "Volume", s.minimum, s.maximum, s.fixed, s.scale);
    std::string screen = CaughtScreen();
    size_t rowStart = 0;
    // The caught text has one line per screen row, so skipping twelve line ends reaches the
    // slider's row.
    for (int r = 0; r < kSliderRow; r++) rowStart = screen.find('\n', rowStart) + 1;
    std::string row = screen.substr(rowStart, screen.find('\n', rowStart) - rowStart);
    EXPECT_NE(row.find(s.text), std::string::npos) << row;
    EXPECT_NE(row.find("\u25ba"), std::string::npos);  // end marks 16 and 17
    EXPECT_NE(row.find("\u25c4"), std::string::npos);
    int count = 0;
    for (size_t at = row.find("\u2588"); at != std::string::npos; at = row.find("\u2588", at + 1)) count++;
    EXPECT_EQ(count, 1) << row;
    // The position from the text row: cells before the knob.
    size_t bar = row.find("\u25ba");
    size_t knob = row.find("\u2588");
    int cells = 0;
    // Positions in row are bytes. The end mark and the bar's characters take three bytes each in
    // UTF-8, so the first cell is at bar + 3 and each step of 3 is one cell.
    for (size_t at = bar + 3; at < knob; at += 3) cells++;
    EXPECT_EQ(cells, s.knob) << s.value;
  }
}

TEST_F(MenuTest, TextBoxEditing) {
  struct Case {
    const char* start;
    // The size in bytes including the terminating zero. With 12 there is room for 11 bytes: five
    // two-byte letters fit and a sixth does not, while after ten plain letters a two-byte one is
    // refused and the K still goes in.
    int32_t length;
    const char* keys;
    int32_t result;
    const char* expect;
  } cases[] = {
      {"", 11, "\"abcdefghijklm\" Enter", 1, "abcdefghij"},  // length 11: 10 characters
      {"", 11, "\"abc\" Home \"X\" End \"Y\" Left Left BakSpc Delete Enter", 1, "XaY"},
      {"keep", 11, "\"more\" Escape", 0, "keep"},
      {"", 11, "\"a\" +LShift ' -LShift \"b\" Enter", 1, "ab"},  // no double quote
      {"tab", 11, "Tab", 1, "tab"},
      {"", 11, "\"ab\" Right Right Left \"c\" KpdEnt", 1, "acb"},
      // Typed characters the cells show are kept as UTF-8, edited whole and
      // taken only when all their bytes fit; others are dropped.
      {"", 12, "\"Zo\xc3\xab\" Enter", 1, "Zo\xc3\xab"},
      {"", 12, "\"\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\" Enter", 1,
       "\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab"},
      {"", 12, "\"ABCDEFGHIJ\xc3\xabK\" Enter", 1, "ABCDEFGHIJK"},
      {"", 12, "\"a\xe6\x97\xa5" "b\" Enter", 1, "ab"},
      {"Zo\xc3\xab", 12, "BakSpc \"e\" Enter", 1, "Zoe"},
      {"Zo\xc3\xab", 12, "Left Left Delete \"\xc3\xb6\" Enter", 1, "Z\xc3\xb6\xc3\xab"},
      {"ABCDEFGHIJ\xc3\xab", 12, "Enter", 1, "ABCDEFGHIJ"},
      {"A\xe6\x97\xa5", 12, "End BakSpc Enter", 1, "A"},
  };
  for (const Case& c : cases) {
    // Larger than any length in the table, because some start texts are longer than the box allows
    // and must be cut at a whole character.
    char buffer[80];
    std::strcpy(buffer, c.start);
    Keys(c.keys);
    // In the second case X and Y make XabcY; two Lefts put the cursor after b, BakSpc removes the
    // b and Delete the c, leaving XaY.
    EXPECT_EQ(InputString(buffer, "Prompt", 1, c.length), c.result) << c.keys;
    EXPECT_STREQ(buffer, c.expect) << c.keys;
  }
  // The box shows the characters as the cells can.
  char name[12] = "Zo\xc3\xab";
  CatchScreenAtNextKey();
  Keys("Escape");
  InputString(name, "Change Player Name", 1, sizeof name);
  std::string screen = CaughtScreen();
  EXPECT_NE(screen.find(" Zo\xc3\xab "), std::string::npos) << screen;
  // Without escape allowed, Esc does nothing.
  char buffer[11] = "x";
  Keys("Escape \"y\" Enter");
  EXPECT_EQ(InputString(buffer, "Prompt", 0, 11), 1);
  // The y lands behind the x, so the cursor starts at the end of the given text.
  EXPECT_STREQ(buffer, "xy");
}

TEST_F(MenuTest, MessageWindows) {
  CatchScreenAtNextKey();
  Keys("a b");
  // Waits for one key, here the a, and closes its own window.
  ErrorWindow("Line one\nLonger line two\n");
  // The second key was not taken.
  EXPECT_EQ(KB_Getch(), 'b');
  EXPECT_EQ(WindowsOpen(), 0);
  // Width max(15 + 4, 24), height 2, centred: frame (27, 10) to (53, 14).
  std::string screen = CaughtScreen();
  EXPECT_NE(screen.find("Press any key to continue"), std::string::npos);
  size_t attrs = 0;
  // The dump holds the 25 text rows first and the attribute rows after them; this steps over the
  // text.
  for (int r = 0; r < 25; r++) attrs = screen.find('\n', attrs) + 1;
  // An attribute row is 80 cells of two hex digits and a line end, 161 bytes. Cell (27, 10) is
  // thus at 1610 + 54 = 1664.
  auto attrAt = [&](int x, int y) { return screen.substr(attrs + size_t(y) * 161 + size_t(x) * 2, 2); };
  EXPECT_EQ(attrAt(27, 10), "47");
  EXPECT_EQ(attrAt(53, 14), "47");
  // The frame is in column 27, so the interior starts at 28. (24 - 15) / 2 rounds down to 4, which
  // puts the text block at 32 and leaves 31 in the window's own colours.
  EXPECT_EQ(attrAt(32, 11), "4F");  // the block from column (24 - 15) / 2 of the interior
  EXPECT_EQ(attrAt(31, 11), "47");
  // Unlike ErrorWindow this takes no key and returns the open window, which the caller has to
  // close.
  int32_t w = MessageWindow("abc\nde");
  EXPECT_EQ(WindowWidth(w), 7);
  // The height is the number of lines less one: two lines give 1. ErrorWindow's two lines and its
  // prompt give 2.
  EXPECT_EQ(WindowHeight(w), 1);
  EXPECT_EQ(WindowForegroundColor(w), 7);
  EXPECT_EQ(WindowBackgroundColor(w), 15);
  // One column for the frame and two of margin, (7 - 3) / 2, lead to the first letter. The high
  // digit F is the background 15, the low digit the text colour 1.
  EXPECT_EQ(AttrAt(Windows[w].x + 1 + 2, Windows[w].y + 1), 0xF1);
  CloseWindow(w);
  // Lines too wide for the screen are broken at blanks, or cut without one.
  std::string words;
  for (int i = 0; i < 30; i++) words += "word" + std::to_string(i) + " ";
  w = MessageWindow((words + "\n" + std::string(100, 'x')).c_str());
  // 77 less the margin of 4 leaves 73 columns for text.
  EXPECT_EQ(WindowWidth(w), 77);
  EXPECT_EQ(WindowHeight(w), 4);  // three lines of words and two of x, less one
  EXPECT_NE(Row(Windows[w].y + 1).find("word0 word1"), std::string::npos);
  // The 100 x's have no blank to break at, so they are cut after 73 and the other 27 stand on the
  // fifth line, at y + 5 below the frame.
  EXPECT_NE(Row(Windows[w].y + 5).find(std::string(27, 'x') + " "), std::string::npos);
  CloseWindow(w);
}

}  // namespace

namespace {

// There is no fixture here: the child starts the text screen and keyboard itself, and the parent
// judges it by its output.
TEST(RunProgramEntry, RunsAndComesBackToTheMenus) {
  struct Case {
    const char* program;
    const char* shown;
  } cases[] = {{"true", "launching true\n"},
               {"no-such-program-dreko", "Spawn Error: No such file or directory\n\n< Press a key to continue >\n"}};
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      ::setenv("DREKO_TEXT_PRESENTER", "none", 1);
      plt::ResetBios();
      // The script names its keys, so the resolver has to be in place before KbdLoadScript is
      // called.
      plt::KbdSetKeyNameResolver([](const char* name) { return int(KB_StringToScanCode(name)); });
      StartTextMode();
      StartWindows();
      KB_Startup();
      // Fills the whole screen with character 176, a background that can be recognised after the
      // program has run.
      TextBox(0, 0, 79, 24, 176, 0, 8);
      Menu* m = KeepMenu(MENU_Create(0, "Run", nullptr));
      ENTRY_RunProgram(MENU_AddSection(m, 0, nullptr), "Run it", nullptr, c.program, 0);
      // Enter runs the program and Escape leaves the menu; in the failing case the x answers the
      // prompt to press a key.
      plt::KbdLoadScript("Enter x Escape");
      int32_t left = HandleMenu(m);
      // Read before ShutdownTextMode, while the menus' screen is still up: the corner must hold
      // the 176 again.
      bool screenBack = plt::ColourTextRam()[0] == 176;
      ShutdownTextMode();
      // The results go out as text, with a bar in front to mark them off from the program's own
      // output.
      std::printf("|left=%d screen=%d\n", int(left), int(screenBack));
    });
    // This is the child's exit code. It stays 0 for the missing program too, because a failed
    // launch must come back to the menu and not end the process.
    EXPECT_EQ(r.exitCode, 0) << c.program;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("|left=1 screen=1\n"), std::string::npos) << r.out;
  }
}

}  // namespace
