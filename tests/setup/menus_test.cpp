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
