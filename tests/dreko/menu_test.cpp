// The menu tree walked with keys, headless: a new game from the main menu,
// the options writing their settings, quitting, the save slots, the online
// pages from the GUI archive and the video-mode list.
#include "src/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "src/config.h"
#include "src/dreko.h"
#include "src/engine/vesa.h"
#include "src/gametick.h"
#include "src/gui.h"
#include "src/levels.h"
#include "src/lib/key.h"
#include "src/lib/resource.h"
#include "src/network.h"
#include "src/screen.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "tests/dreko/game_world.h"

namespace {

enum : int { kEsc = 1, kY = 21, kEnter = 28, kN = 49, kUp = 72, kLeft = 75, kRight = 77, kDown = 80 };

const std::string kContent = DREKO_CONTENT_DIR;

class MenuTree : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = std::make_unique<GameWorld>();
    menuCollectTitles();
    SetupMenus();
  }
  void TearDown() override {
    menuResetState();
    world_.reset();
  }
  static void Key(int code) {
    keyPushTyped(code);
    gGameMenuMgr.ProcessKeys();
  }
  static GameMenu* Open() { return gGameMenuMgr.m_pActiveMenu; }
  static GameMenuItem* Focused() {
    GameMenu* m = Open();
    return m && m->m_nFocus >= 0 ? m->m_pItems[m->m_nFocus] : nullptr;
  }
  static std::string FocusedText() {
    GameMenuItem* item = Focused();
    return item && item->m_pzText ? item->m_pzText : "";
  }

  std::unique_ptr<GameWorld> world_;
};

TEST_F(MenuTree, NewGameStartsTheFirstEpisodeAtTheChosenDifficulty) {
  gGameSettings.episode = 3;
  gGameSettings.level = 2;
  menuOpenMain();
  EXPECT_EQ(FocusedText(), "NEW GAME");
  Key(kEnter);
  ASSERT_EQ(Open(), menuOf(kMenuEpisodes));
  EXPECT_EQ(FocusedText(), std::string(gEpisodeInfo[0].title));
  Key(kEnter);
  ASSERT_EQ(Open(), menuOf(kMenuDifficulty));
  EXPECT_EQ(FocusedText(), "LIGHTLY BROILED");
  Key(kDown);
  EXPECT_EQ(FocusedText(), "WELL DONE");
  Key(kEnter);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(gMenuActive, 0);
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gGameSettings.episode, 0);
  EXPECT_EQ(gGameSettings.level, 0);
  EXPECT_EQ(gGameSettings.difficulty, 3);
  EXPECT_EQ(gOptions.skill, 3);
}

TEST_F(MenuTree, EscapeWalksBackAndClosesAtTheTop) {
  menuOpenMain();
  Key(kEnter);
  Key(kEnter);
  ASSERT_EQ(Open(), menuOf(kMenuDifficulty));
  Key(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuEpisodes));
  Key(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuMain));
  Key(kEsc);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(gInputMode, kInputGame);
  EXPECT_EQ(gStartNewGame, 0);
}

TEST_F(MenuTree, QuitAsksThenQuits) {
  menuOpenMain();
  Key(kUp);  // wraps past the drip to the last link
  EXPECT_EQ(FocusedText(), "QUIT");
  Key(kEnter);
  ASSERT_EQ(Open(), menuOf(kMenuQuit));
  Key(kN);
  EXPECT_EQ(Open(), menuOf(kMenuMain)) << "N goes back";
  EXPECT_EQ(gQuitGame, 0);
  Key(kEnter);
  Key(kY);
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(Open(), nullptr);
}

TEST_F(MenuTree, NetworkQuitAsksToLeave) {
  world_->AddSecondPlayer(1);
  gGameMenuMgr.Push(menuOf(kMenuQuit), -1);
  Key(kY);
  EXPECT_EQ(gQuitGame, 0);
  EXPECT_EQ(gQuitRequest, 1);
}

TEST_F(MenuTree, OptionsWriteTheirSettings) {
  Detail = 4;
  ViewVBobbing = 1;
  menuResetState();
  SetupMenus();
  gGameMenuMgr.Push(menuOf(kMenuOptions), -1);
  EXPECT_EQ(FocusedText(), "CONTROLS...");
  Key(kDown);
  EXPECT_EQ(FocusedText(), "DETAIL:");
  Key(kLeft);
  EXPECT_EQ(Detail, 3);
  Key(kDown);  // GAMMA
  int32_t gamma = gGamma;
  Key(kRight);
  EXPECT_EQ(gGamma, std::min((gamma / 2 + 1) * 2, 15));
  for (int i = 0; i < 8; i++) Key(kDown);
  EXPECT_EQ(FocusedText(), "VIEW BOBBING:");
  Key(kEnter);
  EXPECT_EQ(ViewVBobbing, 0);
}

TEST_F(MenuTree, CDSlidersEndAt255And256) {
  EXPECT_EQ(gMenuItems.optionsCD->m_nRangeHigh, 255);
  EXPECT_EQ(gMenuItems.soundsCD->m_nRangeHigh, 256);
}

TEST_F(MenuTree, DrekoBathOnlyEpisodesAreNotOfferedAlone) {
  ASSERT_GE(gEpisodeCount, 1);
  int32_t saved = gEpisodeInfo[0].flags;
  gEpisodeInfo[0].flags |= 1;
  menuResetState();
  SetupMenus();
  GameMenu* episodes = menuOf(kMenuEpisodes);
  for (int i = 0; i < episodes->m_nItems; i++) {
    const char* t = episodes->m_pItems[i]->m_pzText;
    EXPECT_FALSE(t && std::string(t) == gEpisodeInfo[0].title) << "episode 0 is network-only";
  }
  EXPECT_EQ(episodes->m_nItems, 2 + std::min(gEpisodeCount, 5) - 1) << "title, the others, drip";
  gEpisodeInfo[0].flags = saved;
}

TEST_F(MenuTree, SaveSlotsKeepTheFocusOnTheFirstSlot) {
  gGameMenuMgr.Push(menuOf(kMenuSave), -1);
  GameMenuItem* first = Focused();
  Key(kUp);  // wraps to the preview picture, which passes the focus on
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(Focused(), first);
  EXPECT_TRUE(gMenuItems.save[0]->m_bClearOnEdit);
}

TEST_F(MenuTree, SavingNeedsARunningSinglePlayerLevel) {
  gGameStarted = 0;
  gGameMenuMgr.Push(menuOf(kMenuSave), -1);
  Key(kEnter);  // start editing
  Key(kEnter);  // done: the save callback refuses
  EXPECT_EQ(gQuickSaveSlot, -1);
  EXPECT_EQ(Open(), menuOf(kMenuSave));
}

TEST_F(MenuTree, LoadSlotWithoutFileDoesNothing) {
  gGameMenuMgr.Push(menuOf(kMenuLoad), -1);
  Key(kEnter);
  EXPECT_EQ(Open(), menuOf(kMenuLoad));
  EXPECT_EQ(gQuickLoadSlot, -1);
}

TEST_F(MenuTree, NetworkStartFillsTheSettings) {
  world_->AddSecondPlayer(2);
  gGameMenuMgr.Push(menuOf(kMenuNetwork), -1);
  EXPECT_EQ(FocusedText(), "GAME");
  Key(kRight);  // Teams
  for (int i = 0; i < 3; i++) Key(kDown);
  Key(kRight);  // difficulty 3
  for (int i = 0; i < 5; i++) Key(kDown);
  ASSERT_EQ(FocusedText(), "START GAME");
  Key(kEnter);
  EXPECT_EQ(gNetGameSettings.gameType, 3);
  EXPECT_EQ(gNetGameSettings.difficulty, 3);
  EXPECT_EQ(gNetGameSettings.monsters, 0);
  EXPECT_EQ(gNetGameSettings.weapons, 1);
  EXPECT_EQ(gNetGameSettings.userMap, 0);
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(Open(), nullptr);
}

TEST_F(MenuTree, OnlinePagesComeFromTheGuiArchive) {
  std::string gui = kContent + "/GUI.RFF";
  gGuiRes.Open(gui.c_str(), nullptr);
  gGameMenuMgr.Push(menuOf(kMenuOnline), -1);
  Key(kEnter);
  GameMenu* page = Open();
  ASSERT_NE(page, menuOf(kMenuOnline));
  ASSERT_GE(page->m_nItems, 3);
  EXPECT_STREQ(page->m_pItems[1]->m_pzText, nullptr) << "the shared blank holds the focus";
  EXPECT_EQ(page->m_pItems[page->m_nFocus], menuSharedBlank());
  Key(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuOnline));
  // The page went with its de-init; deleting the static blank with it would
  // have been a bad free (AddressSanitizer).
  Key(kDown);
  Key(kEnter);  // ENGAGE: its own page
  EXPECT_NE(Open(), menuOf(kMenuOnline));
  Key(kEsc);
  gGuiRes.~Resource();
  new (&gGuiRes) Resource();
}

TEST_F(MenuTree, ParentalLockNeedsThePasswordToTurnOff) {
  AdultContent = 1;
  adultPasswordChange("KEY");
  menuResetState();
  SetupMenus();
  gGameMenuMgr.Push(menuOf(kMenuParentalLock), -1);
  ASSERT_EQ(FocusedText(), "LOCK:");
  EXPECT_TRUE(gMenuItems.lock->m_bOn);
  Key(kEnter);
  EXPECT_TRUE(gMenuItems.lock->m_bOn) << "the lock stays until the password is given";
  EXPECT_EQ(Focused(), gMenuItems.password);
  EXPECT_EQ(gMenuItems.password->m_nState, MenuPasswordItem::kUnlock);
  Key(37);  // K
  Key(18);  // E
  Key(kY);
  Key(kEnter);
  EXPECT_FALSE(gMenuItems.lock->m_bOn);
  EXPECT_EQ(AdultContent, 0);
}

}  // namespace
