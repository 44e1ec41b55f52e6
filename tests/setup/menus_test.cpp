// The menu tree: every menu opens and closes, and the screen routines.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/sound.h"
#include "setup/mnu_util.h"
#include "setup/setup.h"
#include "setup/wndo_lib.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/tempdir.h"

namespace {

using TreeTest = SetupTree;

TEST_F(TreeTest, EveryMenuOpensAndCloses) {
  for (auto& [name, global] : AllMenus()) {
    Menu* m = *global;
    ASSERT_NE(m, nullptr) << name;
    int32_t width, height;
    GetMenuDimensions(m, &width, &height);
    EXPECT_LE(width, 77) << name;
    EXPECT_LE(height, 23) << name;
    for (int32_t k = 0; k < m->numsections; k++)
      for (int32_t i = 0; i < m->sections[k]->numentries; i++) {
        const MenuEntry* e = m->sections[k]->entries[i];
        if (e->type == EntryType::MenuLink) {
          EXPECT_NE(e->menu, nullptr) << name << " entry " << e->text;
        }
      }
    Keys("Escape");
    EXPECT_EQ(HandleMenu(m), 1) << name;
    EXPECT_EQ(WindowsOpen(), 0) << name;
  }
}

TEST_F(TreeTest, ScreenModes) {
  struct Case {
    const char* keys;
    int32_t mode, width, height;
  } cases[] = {
      {"Down Enter Down Enter snap=advice Enter", 1, 320, 400},  // a key takes the advice away
      {"Down Enter Down Enter", 1, 640, 480},                    // opens on 320 x 400; no advice
      {"Enter", 2, 320, 200},                                    // one choice closes the menu
      {"Down Enter Escape", 1, 640, 480},                        // Esc keeps the last VESA mode
  };
  for (const Case& c : cases) {
    DisplaySetupMenu->sections[0]->curentry = -1;
    VesaSetupMenu->sections[0]->curentry = -1;
    Keys(c.keys);
    // An advice window that should not be there would find no key left.
    EXPECT_EQ(HandleMenu(DisplaySetupMenu), 0) << c.keys;
    EXPECT_EQ(ScreenMode, c.mode) << c.keys;
    EXPECT_EQ(ScreenWidth, c.width) << c.keys;
    EXPECT_EQ(ScreenHeight, c.height) << c.keys;
  }
  EXPECT_NE(dir_->Read("advice.snap").find("requires a VESA 2.0 compliant video card"), std::string::npos);
}

TEST_F(TreeTest, MenusThatStayAndMenusThatClose) {
  // The sound menu stays open after a choice; Esc leaves it.
  Keys("Down Down Down Down Down Down Enter Enter Escape");
  EXPECT_EQ(HandleMenu(SoundSetupMenu), 1);
  EXPECT_EQ(ReverseStereo, 0);  // toggled twice
  // "Use These Settings and Continue..." calls nothing and ends the menu.
  Keys("Enter");
  EXPECT_EQ(HandleMenu(BlasterSetupMenu), 0);
  // The quit menu opens on "Yes".
  Keys("snap=quit Enter");
  EXPECT_EQ(HandleMenu(QuitMenu), 0);
  EXPECT_EQ(SaveSetup, 1);
  EXPECT_NE(dir_->Read("quit.snap").find("Save current setup and exit setup program"), std::string::npos);
  // The controller choice opens on the configured type, the last entry for 3.
  ControllerType = 3;
  Keys("snap=choice Escape Escape");
  EXPECT_EQ(HandleMenu(ControlMenu), 1);
  Keys("Enter snap=choice Escape Escape");
  HandleMenu(ControlMenu);
  EXPECT_NE(dir_->Read("choice.snap").find("Use the keyboard and an External Control API"), std::string::npos);
  EXPECT_EQ(ControllerType, 3);
}

TEST_F(TreeTest, SoundCardMenus) {
  struct Music {
    const char* keys;
    int32_t card, midi, emu;
  } music[] = {
      {"Up Up Up Up Enter Down Enter", 7, 0x332, 0x620},              // Wave Blaster: the MIDI port
      {"Up Enter", 3, 0x330, 0x620},                                  // Adlib: nothing more
      {"Up Up Up Up Up Up Enter Down Enter Enter", 6, 0x330, 0x630},  // AWE 32: EMU address, then port
      {"Up Up Up Up Up Up Enter Escape", 6, 0x330, 0x620},            // Esc on the EMU address: no port
  };
  for (const Music& m : music) {
    SetDefaults();
    MusicMenu->sections[0]->curentry = 0;
    BlasterEmuAddressMenu->sections[0]->curentry = -1;
    MidiPortMenu->sections[0]->curentry = -1;
    Keys(m.keys);
    EXPECT_EQ(HandleMenu(MusicMenu), 0) << m.keys;
    EXPECT_EQ(MusicDevice, m.card) << m.keys;
    EXPECT_EQ(MidiPort, m.midi) << m.keys;
    EXPECT_EQ(BlasterConfig.Emu, m.emu) << m.keys;
  }
  // The configured cards become the menus' current entries.
  FXDevice = 8;
  MusicDevice = 5;
  InitializeSoundAndMusic();
  EXPECT_EQ(SoundFXMenu->sections[0]->curentry, 6);
  EXPECT_EQ(MusicMenu->sections[0]->curentry, 9);
}

TEST(Names, UnknownValuesShowEmpty) {
  EXPECT_STREQ(SoundCardName(13), "None");
  EXPECT_STREQ(SoundCardName(6), "Awe 32");
  EXPECT_STREQ(SoundCardName(14), "");
  EXPECT_STREQ(SoundCardName(-1), "");
  EXPECT_STREQ(BlasterTypeName(6), "Sound Blaster 16 or AWE32");
  EXPECT_STREQ(BlasterTypeName(5), "");
  EXPECT_STREQ(BlasterTypeName(1234567), "");
  EXPECT_STREQ(ControllerTypeName(3), "Keyboard and External");
  EXPECT_STREQ(ControllerTypeName(7), "");
}

}  // namespace

namespace {

TEST_F(TreeTest, PortSpeedsAndSliders) {
  // 9600 gives no advice (a window would take the Escape); faster ones do.
  Keys("Enter");
  EXPECT_EQ(HandleMenu(ChangePortSpeedMenu), 0);
  EXPECT_EQ(PortSpeed, 9600);
  Keys("Down Down Down Down Enter snap=fast Space");
  EXPECT_EQ(HandleMenu(ChangePortSpeedMenu), 0);
  EXPECT_EQ(PortSpeed, 57600);
  EXPECT_NE(dir_->Read("fast.snap").find("back to 9600 BAUD."), std::string::npos);
  // The number of players moves by one, within 2..8.
  Keys("Enter Right Enter Enter Left Left Left Enter Escape");
  HandleMenu(NetworkGameMenu);
  EXPECT_EQ(NumberPlayers, 2);
  Keys("Enter Right Enter Escape");
  HandleMenu(NetworkGameMenu);
  EXPECT_EQ(NumberPlayers, 3);
  // Mouse sensitivity: 32768 reads 1.00, one step is a tenth of 32767.
  Keys("Down Down Down Down Down Down Enter snap=one Right Enter Escape");
  HandleMenu(SetupMouseMenu);
  EXPECT_NE(dir_->Read("one.snap").find("(   1.00)"), std::string::npos) << dir_->Read("one.snap");
  EXPECT_EQ(MouseSensitivity, 32768 + 3276);
}

TEST_F(TreeTest, NoInputForTheUnsetPortValues) {
  // An empty IRQ is "Default"; a number outside 1..15 is asked for again.
  IrqNumber = 5;
  Keys("Down Enter BakSpc \"16\" Enter BakSpc BakSpc Enter snap=irq Escape");
  HandleMenu(PortSetupMenu);
  EXPECT_EQ(IrqNumber, -1);
  EXPECT_NE(dir_->Read("irq.snap").find("IRQ Number [ Default ]"), std::string::npos);
}

}  // namespace

namespace {

// The nth entry (from 0) of a menu whose text starts with the given text.
const MenuEntry* FindEntry(Menu* m, const char* text, int occurrence = 0) {
  for (int32_t k = 0; k < m->numsections; k++)
    for (int32_t i = 0; i < m->sections[k]->numentries; i++) {
      const MenuEntry* e = m->sections[k]->entries[i];
      if (e->text && std::strncmp(e->text, text, std::strlen(text)) == 0 && occurrence-- == 0) return e;
    }
  return nullptr;
}

// All entries of a menu in order.
std::vector<const MenuEntry*> Entries(Menu* m) {
  std::vector<const MenuEntry*> all;
  for (int32_t k = 0; k < m->numsections; k++)
    for (int32_t i = 0; i < m->sections[k]->numentries; i++) all.push_back(m->sections[k]->entries[i]);
  return all;
}

TEST_F(TreeTest, ChoicesSetTheValueTheyShow) {
  // Each choice's label names the value the game reads back.
  struct Case {
    Menu** menu;
    const char* text;
    int32_t* variable;
    int32_t value;
  } cases[] = {
      {&ControllerChoiceMenu, "Keyboard Only", &ControllerType, 0},
      {&ControllerChoiceMenu, "Keyboard and Mouse", &ControllerType, 1},
      {&ControllerChoiceMenu, "Keyboard and Joystick", &ControllerType, 2},
      {&ControllerChoiceMenu, "Keyboard and External", &ControllerType, 3},
      {&ControllerChoiceMenu, "Keyboard and GamePad", &ControllerType, 4},
      {&ControllerChoiceMenu, "Keyboard and FlightStick", &ControllerType, 5},
      {&ControllerChoiceMenu, "Keyboard and ThrustMaster", &ControllerType, 6},
  };
  for (const Case& c : cases) {
    const MenuEntry* e = FindEntry(*c.menu, c.text);
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(e->variable, c.variable) << c.text;
    EXPECT_EQ(e->value, c.value) << c.text;
    // The name shown for the configured type begins the entry's own label.
    const char* name = ControllerTypeName(c.value);
    EXPECT_EQ(std::strncmp(c.text, name, std::strlen(name)), 0) << c.text << " / " << name;
  }
  // The hardware lists: every setting a card may be jumpered to, in order.
  struct List {
    Menu** menu;
    int32_t* variable;
    std::vector<int32_t> values;
    const char* help;  // each entry's help holds this and the value
  } lists[] = {
      {&BlasterInterruptMenu, &BlasterConfig.Interrupt, {2, 3, 5, 7, 10, 11, 12, 15}, "set to Interrupt "},
      {&Blaster8DmaMenu, &BlasterConfig.Dma8, {0, 1, 3}, "8-bit DMA is set to DMA "},
      {&Blaster16DmaMenu, &BlasterConfig.Dma16, {5, 6, 7}, "16-bit DMA is set to DMA "},
  };
  for (const List& l : lists) {
    std::vector<const MenuEntry*> all = Entries(*l.menu);
    ASSERT_EQ(all.size(), l.values.size()) << l.help;
    for (size_t i = 0; i < all.size(); i++) {
      std::string n = std::to_string(l.values[i]);
      EXPECT_EQ(all[i]->variable, l.variable) << l.help << n;
      EXPECT_EQ(all[i]->value, l.values[i]) << l.help << n;
      EXPECT_NE(std::string(all[i]->text).find(n), std::string::npos) << all[i]->text;
      EXPECT_NE(std::string(all[i]->help).find(l.help + n), std::string::npos) << all[i]->help;
    }
  }
}

TEST_F(TreeTest, VesaModesGiveTheirSizes) {
  // Each VESA entry gives the size it names; a mode only the file can set
  // (1600 x 1200) is kept when the menu is left with Esc.
  struct Case {
    const char* keys;
    int32_t vesaMode, width, height;
  } cases[] = {
      {"Enter Enter", -1, 320, 200},  // the advice window takes the second
      {"Down Down Enter", -1, 640, 480},
      {"Down Down Down Enter", -1, 800, 600},
      {"Escape", 12, 1600, 1200},
      {"Escape", 11, 1280, 1024},
      {"Escape", 10, 1024, 768},
  };
  for (const Case& c : cases) {
    VesaSetupMenu->sections[0]->curentry = 0;
    if (c.vesaMode >= 0) VesaBufferMode = c.vesaMode;
    Keys(c.keys);
    DoVesaBufferModeSetup(0);
    EXPECT_EQ(ScreenWidth, c.width) << c.keys << " " << c.vesaMode;
    EXPECT_EQ(ScreenHeight, c.height) << c.keys << " " << c.vesaMode;
  }
}

TEST_F(TreeTest, ButtonsEditTheirOwnFunction) {
  // Single clicks, then double clicks, each row the button it names.
  struct Case {
    Menu** menu;
    std::vector<const char*> buffers;
  } cases[] = {
      {&SetupJoystickMenu,
       {JoystickButtons[0], JoystickButtons[1], JoystickButtons[2], JoystickButtons[3], JoystickButtonsClicked[0],
        JoystickButtonsClicked[1], JoystickButtonsClicked[2], JoystickButtonsClicked[3]}},
      {&SetupGamePadButtonsMenu,
       {JoystickButtons[0], JoystickButtons[1], JoystickButtons[2], JoystickButtons[3], JoystickButtonsClicked[0],
        JoystickButtonsClicked[1], JoystickButtonsClicked[2], JoystickButtonsClicked[3]}},
      // Up, down, left, right: the hat is buttons 4, 6, 7 and 5.
      {&SetupHatButtonsMenu,
       {JoystickButtons[4], JoystickButtons[6], JoystickButtons[7], JoystickButtons[5], JoystickButtonsClicked[4],
        JoystickButtonsClicked[6], JoystickButtonsClicked[7], JoystickButtonsClicked[5]}},
      // Left, middle, right: the mouse's middle button is 2.
      {&SetupMouseMenu,
       {MouseButtons[0], MouseButtons[2], MouseButtons[1], MouseButtonsClicked[0], MouseButtonsClicked[2],
        MouseButtonsClicked[1]}},
  };
  for (const Case& c : cases) {
    std::vector<const MenuEntry*> functions;
    for (const MenuEntry* e : Entries(*c.menu))
      if (e->type == EntryType::FromFunctions) functions.push_back(e);
    ASSERT_EQ(functions.size(), c.buffers.size()) << (*c.menu)->title;
    for (size_t i = 0; i < functions.size(); i++) {
      EXPECT_EQ(functions[i]->buffer, c.buffers[i]) << (*c.menu)->title << " row " << i << " " << functions[i]->text;
      if (*c.menu == SetupJoystickMenu || *c.menu == SetupGamePadButtonsMenu) {
        EXPECT_EQ(std::string(functions[i]->text), "Button " + std::to_string(i % 4 + 1)) << (*c.menu)->title;
      }
    }
  }
  // The joystick's Y axis and its scale are the second of each.
  const MenuEntry* y = FindEntry(AdvancedJoystickMenu, "Joystick Y Axis   ");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->buffer, JoystickAnalogAxes[1]);
  const MenuEntry* x = FindEntry(AdvancedJoystickMenu, "Joystick X Axis   ");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->buffer, JoystickAnalogAxes[0]);
  const MenuEntry* ys = FindEntry(AdvancedJoystickMenu, "Joystick Y Axis Scale");
  ASSERT_NE(ys, nullptr);
  EXPECT_EQ(ys->variable, &JoystickAnalogScales[1]);
}

TEST_F(TreeTest, NumberedRowsEditTheirOwnSlot) {
  // Macro #n is macro n; phone row n is name and number n.
  std::vector<const MenuEntry*> macros = Entries(MacrosSetupMenu);
  ASSERT_EQ(macros.size(), 10u);
  for (size_t i = 0; i < macros.size(); i++) {
    EXPECT_EQ(macros[i]->buffer, CommbatMacro[i]) << i;
    EXPECT_EQ(std::string(macros[i]->text), "Macro #" + std::to_string(i + 1));
  }
  std::vector<const MenuEntry*> phones;
  for (const MenuEntry* e : Entries(PhoneNumberMenu))
    if (e->type == EntryType::DualString) phones.push_back(e);
  ASSERT_EQ(phones.size(), 16u);
  for (size_t i = 0; i < phones.size(); i++) {
    EXPECT_EQ(phones[i]->buffer, PhoneNames[i]) << i;
    EXPECT_EQ(phones[i]->buffer2, PhoneNumbers[i]) << i;
  }
}

TEST_F(TreeTest, JoystickMenuStaysAfterTheHatSwitch) {
  // Back from the hat switch menu the joystick menu is still open.
  SetupJoystickMenu->cursection = -1;
  Keys("Down Down Down Down Down Down Down Down Enter Escape Escape");
  EXPECT_EQ(HandleMenu(SetupJoystickMenu), 1);
  EXPECT_EQ(WindowsOpen(), 0);
}

TEST_F(TreeTest, MouseSensitivityEndsAtFour) {
  // End takes the slider to its top, four times the normal 32768.
  Keys("Down Down Down Down Down Down Enter End Enter Escape");
  HandleMenu(SetupMouseMenu);
  EXPECT_EQ(MouseSensitivity, 131072);
}

}  // namespace
