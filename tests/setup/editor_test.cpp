// The key-definition editor and the list pickers, driven by key scripts
// in-process over the real menu tree.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/mnu_make.h"
#include "setup/mnu_util.h"
#include "setup/wndo_lib.h"
#include "src/lib/config_keys.h"
#include "tests/setup/setup_fixture.h"

namespace {

class EditorTest : public SetupTree {
 protected:
  void SetUp() override {
    SetupTree::SetUp();
    SetDefaultKeyDefinitions();
  }
  static std::string Key(const char* function, int slot) {
    KeyDefNode* n = FindKeyFunction(function);
    EXPECT_NE(n, nullptr) << function;
    return n && n->keys[slot] ? n->keys[slot] : "";
  }
  // Runs the editor over the script; a window that waits for a key the
  // script does not give ends the test through the error hook.
  static void Edit(const char* keys) {
    Keys(keys);
    DoKeyDefs(0);
    EXPECT_EQ(WindowsOpen(), 0) << keys;
  }
  std::string Snap(const char* name) { return dir_->Read(std::string(name) + ".snap"); }
};

TEST_F(EditorTest, DefineAndClearKeys) {
  // Enter on the first row asks for a key; Q is free.
  Edit("Enter snap=ask Q Escape");
  EXPECT_EQ(Key("Move_Forward", 0), "Q");
  EXPECT_EQ(Key("Move_Forward", 1), "Kpad8");
  EXPECT_NE(Snap("ask").find("Press a Key"), std::string::npos);
  // Right moves to the secondary key; Delete clears it, and once more on the
  // empty slot does no harm.
  Edit("Down Right Delete Delete Left Down Enter F12 Escape");
  EXPECT_EQ(Key("Move_Backward", 0), "Down");
  EXPECT_EQ(Key("Move_Backward", 1), "");
  EXPECT_EQ(Key("Turn_Left", 0), "F12");
  // The keypad's Enter assigns too; the keypad's period is no Delete.
  Edit("End KpdEnt G Kpad. Escape");
  EXPECT_EQ(Key("RemoteBombs", 0), "G");
  // F1 puts every default back, the secondary keys too.
  Edit("Delete Right Delete Down Delete F1 Escape");
  for (int i = 0; i < kNumGameFunctions; i++) {
    EXPECT_EQ(Key(gamefunctions[i], 0), keydefaults[i][0]) << gamefunctions[i];
    EXPECT_EQ(Key(gamefunctions[i], 1), keydefaults[i][1]) << gamefunctions[i];
  }
}

TEST_F(EditorTest, Conflicts) {
  // The function's own other key: refused, and a key is asked for again.
  Edit("Right Enter Up snap=twice Space F12 Escape");
  EXPECT_NE(Snap("twice").find("ERROR: Up cannot be assigned to Move_Forward twice."), std::string::npos);
  EXPECT_EQ(Key("Move_Forward", 0), "Up");
  EXPECT_EQ(Key("Move_Forward", 1), "F12");
  // Another function's key: a warning, and both keep it.
  Edit("Home Down Down Down Down Down Down Down Down Enter Space snap=warn Space Escape");
  EXPECT_NE(Snap("warn").find("WARNING: Space has already been assigned to Open"), std::string::npos);
  EXPECT_EQ(Key("Jump", 0), "Space");
  EXPECT_EQ(Key("Open", 0), "Space");
  // The key the slot already holds: no window (a window would take the
  // Escape and leave the editor waiting for a key the script lacks).
  Edit("Home Enter Up Escape");
  EXPECT_EQ(Key("Move_Forward", 0), "Up");
  // Pause is no answer: the next key is.
  Edit("Home Enter Pause G Escape");
  EXPECT_EQ(Key("Move_Forward", 0), "G");
}

TEST_F(EditorTest, PagesAndScrollBar) {
  struct Case {
    const char* keys;
    const char* function;  // the row that the next Enter assigns
    int knob;              // the scroll bar's knob, 0..13
    const char* top;       // the first row shown
  } cases[] = {
      {"", "Move_Forward", 0, "Move_Forward"},
      {"PgDn", "Aim_Down", 4, "Jump"},                             // 16, with 16 - 8 on top
      {"PgDn PgDn PgDn", "BeastVision", 12, "Enlarge_Screen"},     // 48: the last 16 rows
      {"PgDn PgDn PgDn PgDn", "RemoteBombs", 13, "Enlarge_Screen"},  // 53: no page left, the last row
      {"End PgUp", "Shrink_Screen", 9, "Weapon_8"},                // 53 - 16 = 37
      {"End PgUp PgUp PgUp", "Strafe", 1, "Move_Forward"},        // 37, 21, 5 ...
      {"End PgUp PgUp PgUp PgUp", "Move_Forward", 0, "Move_Forward"},  // ... and then 0
      {"PgDn Up Up Up", "Weapon_Fire", 3, "Strafe"},
      {"Up Home End Down", "RemoteBombs", 13, "Enlarge_Screen"},   // no wrapping either way
      {"KPad3 Kpad9 Kpad1 KPad7 Kpad2", "Move_Backward", 0, "Move_Forward"},
  };
  for (const Case& c : cases) {
    SetDefaultKeyDefinitions();
    std::string keys = std::string(c.keys) + " snap=page Enter F11 Escape";
    Edit(keys.c_str());
    EXPECT_EQ(Key(c.function, 0), "F11") << c.keys;
    std::string page = Snap("page");
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos; at = end + 1)
      rows.push_back(page.substr(at, end - at));
    // The window's list starts on screen row 4; the bar's cells follow its
    // top end, the knob among them.
    ASSERT_GT(rows.size(), 20u);
    EXPECT_NE(rows[4].find(std::string("  ") + c.top + " "), std::string::npos) << c.keys << "\n" << rows[4];
    int knob = -1;
    for (int cell = 0; cell < 14; cell++)
      if (rows[size_t(5 + cell)].find("\u2588\u2502") != std::string::npos) knob = cell;
    EXPECT_EQ(knob, c.knob) << c.keys;
  }
}

// ---------------------------------------------------------------------------
// Pickers

class PickerTest : public SetupTree {
 protected:
  Menu* menu_ = nullptr;
  MenuSection* section_ = nullptr;
  char function_[kFunctionNameSize] = "Jump";
  char file_[16] = "OLD.RTS";
  char dirname_[48] = ".\\";
  char name_[50] = "", init_[50] = "", hangup_[50] = "";
  char fourth_[50] = "untouched";

  void SetUp() override {
    SetupTree::SetUp();
    menu_ = KeepMenu(MENU_Create(0, "Pick", nullptr));
    section_ = MENU_AddSection(menu_, 0, nullptr);
    ENTRY_FromFunctions(section_, "Function", nullptr, function_, sizeof function_);
    ENTRY_FromList(section_, "Axis", nullptr, function_, AnalogNames(), 3, sizeof function_);
    ENTRY_ChooseFile(section_, "File", nullptr, file_, dirname_, "*.RTS", sizeof file_);
    ENTRY_FromFile(section_, "Modem", nullptr, "MODEM.PCK", 3, name_, init_, hangup_, nullptr, sizeof name_);
  }
  static const char* const* AnalogNames() {
    static const char* const kNames[] = {"analog_turning", "analog_strafing", "analog_moving"};
    return kNames;
  }
  MenuEntry* Entry(int i) { return section_->entries[i]; }
  void Pick(int entry, const char* keys) {
    Keys(keys);
    switch (entry) {
      case 0: DoFromFunctions(Entry(0)); break;
      case 1: DoFromPickList(Entry(1)); break;
      case 2: DoChooseFile(Entry(2)); break;
      default: DoFromFile(Entry(3)); break;
    }
    EXPECT_EQ(WindowsOpen(), 0) << keys;
  }
  std::string Snap(const char* name) { return dir_->Read(std::string(name) + ".snap"); }
};

TEST_F(PickerTest, FunctionNamesSortedWithFirstLetters) {
  struct Case {
    const char* keys;
    const char* chosen;
  } cases[] = {
      {"Enter", "Aim_Center"},                  // sorted: the first name
      {"w Enter", "Weapon_1"},
      {"w w Enter", "Weapon_10"},               // the next name with that letter
      {"W w w Enter", "Weapon_2"},              // either case
      {"m j Enter", "Jump"},                    // from the top when the current one differs
      {"End Enter", "Weapon_Special_Fire"},
      {"End w Enter", "Weapon_Special_Fire"},   // on the last w: no later one, no wrapping
      {"q Enter", "Aim_Center"},                // nothing starts with q
      {"PgDn Enter", "Map_Follow_Mode"},
      {"Down Down Escape", "Jump"},             // Esc changes nothing
  };
  for (const Case& c : cases) {
    std::snprintf(function_, sizeof function_, "Jump");
    Pick(0, c.keys);
    EXPECT_STREQ(function_, c.chosen) << c.keys;
  }
}

TEST_F(PickerTest, AnalogNames) {
  Pick(1, "snap=list Down Enter");
  EXPECT_STREQ(function_, "analog_strafing");
  // Three names: the smallest window, the names in order.
  std::string list = Snap("list");
  size_t moving = list.find("analog_moving"), strafing = list.find("analog_strafing"),
         turning = list.find("analog_turning");
  EXPECT_LT(moving, strafing);
  EXPECT_LT(strafing, turning);
  EXPECT_NE(list.find("Choose an entry from the list"), std::string::npos);
}

TEST_F(PickerTest, FilesSortedAndFitting) {
  dir_->Write("b.RTS", "x");
  dir_->Write("A.rts", "x");
  dir_->Write("c.RTS", "x");
  dir_->Write("other.map", "x");
  dir_->Write("has blank.RTS", "x");
  dir_->Write("quote\".RTS", "x");
  dir_->Write("muchtoolongname.RTS", "x");  // 19 characters: no room in 16
  ::mkdir(dir_->File("dir.RTS").c_str(), 0755);
  Pick(2, "snap=files End Enter");
  EXPECT_STREQ(file_, "c.RTS");
  std::string files = Snap("files");
  EXPECT_LT(files.find("A.rts"), files.find("b.RTS"));
  EXPECT_LT(files.find("b.RTS"), files.find("c.RTS"));
  for (const char* absent : {"has blank", "quote", "muchtoolong", "dir.RTS", "other.map"})
    EXPECT_EQ(files.find(absent), std::string::npos) << absent;
  // The directory of the entry, with or without its backslash.
  ::mkdir(dir_->File("sub").c_str(), 0755);
  dir_->Write("sub/Z.RTS", "x");
  std::snprintf(dirname_, sizeof dirname_, "sub");
  Pick(2, "Enter");
  EXPECT_STREQ(file_, "Z.RTS");
  // Nothing matches: a message, no change.
  std::snprintf(dirname_, sizeof dirname_, "nothing\\");
  Pick(2, "snap=none Space");
  EXPECT_STREQ(file_, "Z.RTS");
  EXPECT_NE(Snap("none").find("No files matching *.RTS found."), std::string::npos);
}

TEST_F(PickerTest, ModemFile) {
  struct Case {
    const char* name;
    std::string file;
    const char* keys;
    const char* modem;
    std::string init;
    const char* hangup;
  } cases[] = {
      {"comments and a partial record",
       "; modems\n# tested ones\nFast Modem\nATZ1\nATH1\n\n   Slow Modem\n  AT&F\nATH0\nLeft over\n", "Down Enter",
       "Slow Modem", "AT&F", "ATH0"},
      {"file order, not sorted", "Zeta\nAT1\nATH\nAlpha\nAT2\nATH\n", "Enter", "Zeta", "AT1", "ATH"},
      {"carriage returns", "Modem\r\nAT\r\nATH0=0\r\n", "Enter", "Modem", "AT", "ATH0=0"},
      {"long init string", "Modem\n" + std::string(60, 'I') + "\nH\n", "Enter", "Modem", std::string(49, 'I'), "H"},
      {"a double quote", "Say \"hi\"\nAT\"X\nH\n", "Enter", "Say hi", "ATX", "H"},
      {"Esc", "Modem\nAT\nH\n", "Escape", "before", "before", "before"},
  };
  for (const Case& c : cases) {
    dir_->Write("MODEM.PCK", c.file);
    std::snprintf(name_, sizeof name_, "before");
    std::snprintf(init_, sizeof init_, "before");
    std::snprintf(hangup_, sizeof hangup_, "before");
    Pick(3, c.keys);
    EXPECT_STREQ(name_, c.modem) << c.name;
    EXPECT_EQ(init_, c.init) << c.name;
    EXPECT_STREQ(hangup_, c.hangup) << c.name;
    EXPECT_STREQ(fourth_, "untouched");
  }
  // A line of 126 characters is taken; one of 127 is fatal.
  dir_->Write("MODEM.PCK", "Modem\n" + std::string(126, 'A') + "\nH\n");
  Pick(3, "Enter");
  EXPECT_EQ(std::string(init_), std::string(49, 'A'));
  dir_->Write("MODEM.PCK", "Modem\n" + std::string(127, 'A') + "\nH\n");
  Keys("Enter");
  try {
    DoFromFile(Entry(3));
    ADD_FAILURE() << "a line of 127 characters was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Token too large on line 2"), std::string::npos) << e.what();
  }
}

TEST_F(PickerTest, MissingModemFile) {
  std::snprintf(name_, sizeof name_, "before");
  Pick(3, "snap=missing Space");
  EXPECT_STREQ(name_, "before");
  EXPECT_NE(Snap("missing").find("MODEM.PCK does not exist, cannot continue."), std::string::npos);
}

TEST_F(PickerTest, LongListScrolls) {
  // Twenty records: the tallest window, 16 rows, and the bar's knob.
  std::string file;
  for (int i = 0; i < 20; i++) file += "M" + std::to_string(100 + i) + "\nAT\nH\n";
  dir_->Write("MODEM.PCK", file);
  Pick(3, "PgDn snap=down Enter");
  EXPECT_STREQ(name_, "M116");
  std::string down = Snap("down");
  // 16 - 8 would leave rows empty at the end: the last 16 records.
  EXPECT_NE(down.find("M104"), std::string::npos);
  EXPECT_NE(down.find("M119"), std::string::npos);
  EXPECT_EQ(down.find("M103"), std::string::npos);
  Pick(3, "End PgUp Enter");
  EXPECT_STREQ(name_, "M103");
  Pick(3, "PgDn PgDn Enter");  // 16 is not below 20 - 17: to the last
  EXPECT_STREQ(name_, "M119");
}

}  // namespace
