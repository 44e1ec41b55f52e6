// The menu tree walked with keys, headless: a new game from the main menu,
// the options writing their settings, quitting, the save slots, the online
// pages from the GUI archive and the video-mode list.
#include "src/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/file.h"

#include "src/config.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/engine/vesa.h"
#include "src/gametick.h"
#include "src/gui.h"
#include "src/levels.h"
#include "src/lib/console.h"
#include "src/lib/key.h"
#include "src/lib/resource.h"
#include "src/network.h"
#include "src/overlay.h"
#include "src/screen.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "tests/dreko/game_world.h"
#include "tests/support/build_paths.h"
#include "tests/support/error_catcher.h"
#include "tests/support/rff_writer.h"

namespace {

// Keyboard scan codes, the form in which the tests pass keys to the menus.
enum : int { kEsc = 1, kY = 21, kEnter = 28, kN = 49, kUp = 72, kLeft = 75, kRight = 77, kDown = 80 };

const std::string kContent = DREKO_CONTENT_DIR;

// Builds the whole menu tree in a fresh world for each test and drives it one key at a time. The
// helpers look only at the menu manager's open menu, so each call shows the state after the last
// key.
class MenuTree : public ::testing::Test {
 protected:
  // The menus are built from global state as it stands at that moment, so the world comes first. A
  // test that changes episode flags, settings or the game type afterwards has to call
  // menuResetState and SetupMenus again before the menus show it.
  void SetUp() override {
    world_ = std::make_unique<GameWorld>();
    menuCollectTitles();
    SetupMenus();
  }
  // Runs in the reverse order of SetUp, so the menus are reset while the world they were built in
  // still exists.
  void TearDown() override {
    menuResetState();
    world_.reset();
  }
  // Queues one key and lets the manager handle it at once, so its effect can be checked on the
  // next line.
  static void Key(int code) {
    keyPushTyped(code);
    gGameMenuMgr.ProcessKeys();
  }
  static GameMenu* Open() { return gGameMenuMgr.m_pActiveMenu; }
  // Gives null when no menu is open or the open one has no focus, such as a menu without items.
  static GameMenuItem* Focused() {
    GameMenu* m = Open();
    return m && m->m_nFocus >= 0 ? m->m_pItems[m->m_nFocus] : nullptr;
  }
  // A missing item or text gives an empty string, since a std::string cannot be made from a null
  // pointer.
  static std::string FocusedText() {
    GameMenuItem* item = Focused();
    return item && item->m_pzText ? item->m_pzText : "";
  }

  std::unique_ptr<GameWorld> world_;
};

TEST_F(MenuTree, NewGameStartsTheFirstEpisodeAtTheChosenDifficulty) {
  // Starts from another episode and level, so the zeros checked at the end must have been written
  // by the menu.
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
  // The focus began one entry above, so one step down gives difficulty 3. It has to reach both the
  // game settings and the options.
  EXPECT_EQ(gGameSettings.difficulty, 3);
  EXPECT_EQ(gOptions.skill, 3);
}

TEST_F(MenuTree, EscapeWalksBackAndClosesAtTheTop) {
  menuOpenMain();
  // The first Enter opens the episodes and the second the difficulties, which gives Escape two
  // levels to walk back through.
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
  // Looking at the difficulties without choosing one must not start a game.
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
  // The focus is still on QUIT after coming back, so Enter opens the question again without
  // moving.
  Key(kEnter);
  Key(kY);
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(Open(), nullptr);
}

// A network game's player asks to leave; the last one left just quits.
TEST_F(MenuTree, NetworkQuitAsksToLeave) {
  for (int connected : {2, 1}) {
    world_->AddSecondPlayer(1);
    if (connected == 1) {
      // Ends the chain of connected players after the first one, which leaves this player alone in
      // the game.
      gConnectNext[0] = -1;
      gConnectCount = 1;
    }
    // The flags are cleared in each round, because the round before has set one of them.
    gQuitGame = gQuitRequest = 0;
    gGameMenuMgr.Push(menuOf(kMenuQuit), -1);
    Key(kY);
    // Just one of the two flags may be set in each round: the request while another player is
    // connected, the quit itself when nobody is.
    EXPECT_EQ(gQuitGame, connected == 1) << connected << " connected";
    EXPECT_EQ(gQuitRequest, connected == 2) << connected << " connected";
  }
}

// The loading screen's title: the game type in a network game, else whether
// a demo plays or is being recorded.
TEST_F(MenuTree, LoadingScreenTitles) {
  // Static because the echo function is a lambda without captures and can reach only variables
  // that outlive the call.
  static std::string said;
  conSetEcho([](const char* line) { said = line; });
  // The last row has both a network game type and a recording, and shows that the game type
  // decides the title.
  const struct {
    uint8_t gameType;
    bool playing, recording;
    const char* title;
  } kCases[] = {{0, false, false, "Loading Level"},
                {0, true, false, "Loading Demo"},
                {0, false, true, "Loading Demo"},
                {2, false, true, "Drekobath"}};
  for (const auto& c : kCases) {
    gGameSettings.gameType = c.gameType;
    gDemo.playing = c.playing;
    gDemo.recording = c.recording;
    said.clear();
    LoadingScreen();
    gDemo.playing = gDemo.recording = false;
    // Compares the text before the first colon. A line without a colon is compared whole, since
    // substr then takes everything.
    EXPECT_EQ(said.substr(0, said.find(':')), c.title) << said;
  }
  gGameSettings.gameType = 0;
  // Removes the echo, so that later tests' console lines no longer end up in this test's string.
  conSetEcho(nullptr);
}

TEST_F(MenuTree, OptionsWriteTheirSettings) {
  const int32_t saved[] = {Detail, gGamma, ViewVBobbing};
  // Fixed starting values, so the steps below have known results: one step left takes 4 to 3, and
  // one toggle takes 1 to 0. The menus are built again so that their items take these values up.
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
  // A step goes to the next even number and stops at 15. From 5 it gives (2 + 1) * 2 = 6; from 14
  // it would give 16 and is held at 15.
  EXPECT_EQ(gGamma, std::min((gamma / 2 + 1) * 2, 15));
  for (int i = 0; i < 8; i++) Key(kDown);
  EXPECT_EQ(FocusedText(), "VIEW BOBBING:");
  Key(kEnter);
  EXPECT_EQ(ViewVBobbing, 0);
  // The settings are globals that outlive the test. The checks above are all of the kind that
  // carries on after a failure, so these lines are reached in any case.
  Detail = saved[0];
  gGamma = saved[1];
  ViewVBobbing = saved[2];
}

TEST_F(MenuTree, CDSlidersEndAt255And256) {
  EXPECT_EQ(gMenuItems.optionsCD->m_nRangeHigh, 255);
  EXPECT_EQ(gMenuItems.soundsCD->m_nRangeHigh, 256);
}

TEST_F(MenuTree, DrekoBathOnlyEpisodesAreNotOfferedAlone) {
  ASSERT_GE(gEpisodeCount, 1);
  int32_t saved = gEpisodeInfo[0].flags;
  // Bit 0 marks an episode as playable only in network games. The menus have to be built again, as
  // the episode list is made when they are set up.
  gEpisodeInfo[0].flags |= 1;
  menuResetState();
  SetupMenus();
  GameMenu* episodes = menuOf(kMenuEpisodes);
  for (int i = 0; i < episodes->m_nItems; i++) {
    // The list also holds items without a text, so the pointer is tested before it is compared.
    const char* t = episodes->m_pItems[i]->m_pzText;
    EXPECT_FALSE(t && std::string(t) == gEpisodeInfo[0].title) << "episode 0 is network-only";
  }
  // Only the first five episodes are considered, and the hidden one is not replaced by a later
  // one. With four episodes the menu has 2 + 4 - 1 = 5 items.
  EXPECT_EQ(episodes->m_nItems, 2 + std::min(gEpisodeCount, 5) - 1) << "title, the others, drip";
  gEpisodeInfo[0].flags = saved;
}

TEST_F(MenuTree, SaveSlotsKeepTheFocusOnTheFirstSlot) {
  gGameMenuMgr.Push(menuOf(kMenuSave), -1);
  GameMenuItem* first = Focused();
  Key(kUp);  // wraps to the preview picture, which passes the focus on
  // A second pass without a new key, which gives the preview the chance to hand the focus on.
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(Focused(), first);
  // The slot is still empty, so its placeholder has to go when typing starts.
  EXPECT_TRUE(gMenuItems.save[0]->m_bClearOnEdit);
}

TEST_F(MenuTree, SavingNeedsARunningSinglePlayerLevel) {
  gGameStarted = 0;
  gGameMenuMgr.Push(menuOf(kMenuSave), -1);
  Key(kEnter);  // start editing
  Key(kEnter);  // done: the save callback refuses
  // Minus one means that no slot was taken, so the refusal left no quick-save slot behind. The
  // menu stays open as well.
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
  // One step from the starting choice gives game type 3, the value checked below.
  Key(kRight);  // Teams
  for (int i = 0; i < 3; i++) Key(kDown);
  Key(kRight);  // difficulty 3
  for (int i = 0; i < 5; i++) Key(kDown);
  ASSERT_EQ(FocusedText(), "START GAME");
  Key(kEnter);
  EXPECT_EQ(gNetGameSettings.gameType, 3);
  EXPECT_EQ(gNetGameSettings.difficulty, 3);
  // This item and the next two were only passed over, so their starting values must arrive
  // unchanged.
  EXPECT_EQ(gNetGameSettings.monsters, 0);
  EXPECT_EQ(gNetGameSettings.weapons, 1);
  EXPECT_EQ(gNetGameSettings.userMap, 0);
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(Open(), nullptr);
}

// The choices a menu reaches through its links: the callbacks of its items
// and of the menus they lead to, each menu once.
void ReachableChoices(GameMenu* menu, std::vector<GameMenu*>* seen, std::vector<MenuItemCallback>* choices) {
  // Menus link back to one another, so without the list of menus already seen the recursion would
  // never end. Null covers links that lead to no menu.
  if (!menu || std::find(seen->begin(), seen->end(), menu) != seen->end()) return;
  seen->push_back(menu);
  for (int i = 0; i < menu->m_nItems; i++) {
    GameMenuItem* item = menu->m_pItems[i];
    // The kind of item decides which callback counts. Items of other kinds, such as titles and
    // sliders, add nothing.
    if (auto* link = dynamic_cast<MenuLinkItem*>(item)) {
      choices->push_back(link->m_pCallback);
      ReachableChoices(link->m_pTarget, seen, choices);
    } else if (auto* entry = dynamic_cast<MenuTextEntryItem*>(item)) {
      choices->push_back(entry->m_pCallback);
    } else if (auto* yesNo = dynamic_cast<MenuYesNoItem*>(item)) {
      choices->push_back(yesNo->m_pYes);
    }
  }
}

// The menu a network wait opens reaches its QUIT and nothing that starts,
// loads or saves a game or launches another program; the main menus, alone
// and in a network game, reach those.
TEST_F(MenuTree, TheWaitsMenuOffersNothingThatStartsAGame) {
  // The callbacks are compared by address, so a choice is found wherever it hangs in the tree and
  // whatever its text says.
  const struct {
    const char* what;
    MenuItemCallback choice;
  } kGameChoices[] = {
      {"a difficulty (a new game)", menuDifficulty}, {"START GAME", menuStartNetworkGame},
      {"a load slot", menuLoadSlot},                 {"a save slot", menuSaveSlot},
      {"TEN", menuLaunchTen},
  };
  // The two main menus are there as a control. If the search missed links, the wait's menu would
  // seem to pass, but these rows would fail.
  const struct {
    const char* what;
    uint8_t gameType;
    MenuId menu;
    bool startsGames;
  } kMenus[] = {
      {"the wait's menu", 0, kMenuWait, false},
      {"the wait's menu in a network game", 2, kMenuWait, false},
      {"the main menu", 0, kMenuMain, true},
      {"the network game's main menu in a level", 2, kMenuMainInGame, true},
  };
  for (const auto& m : kMenus) {
    // Set before the menus are built again, as the tree is made for the game type in force at that
    // time.
    gGameSettings.gameType = m.gameType;
    menuResetState();
    SetupMenus();
    std::vector<GameMenu*> seen;
    std::vector<MenuItemCallback> choices;
    ReachableChoices(menuOf(m.menu), &seen, &choices);
    auto reaches = [&](MenuItemCallback c) { return std::find(choices.begin(), choices.end(), c) != choices.end(); };
    EXPECT_TRUE(reaches(menuQuit)) << m.what;
    bool any = false;
    for (const auto& c : kGameChoices) {
      // A wait's menu may reach none of these, and each one found is reported by name. For the
      // main menus it is enough that one of them is reached.
      if (!m.startsGames) {
        EXPECT_FALSE(reaches(c.choice)) << m.what << " reaches " << c.what;
      }
      any = any || reaches(c.choice);
    }
    EXPECT_EQ(any, m.startsGames) << m.what;
  }
  gGameSettings.gameType = 0;
}

TEST_F(MenuTree, OnlinePagesComeFromTheGuiArchive) {
  std::string gui = kContent + "/GUI.RFF";
  gGuiRes.Open(gui.c_str(), nullptr);
  gGameMenuMgr.Push(menuOf(kMenuOnline), -1);
  Key(kEnter);
  GameMenu* page = Open();
  ASSERT_NE(page, menuOf(kMenuOnline));
  ASSERT_GE(page->m_nItems, 3);
  // STREQ accepts two null pointers as equal, so this checks that the item has no text at all.
  EXPECT_STREQ(page->m_pItems[1]->m_pzText, nullptr) << "the shared blank holds the focus";
  // Compares the address: the page uses the one static blank and not a copy of it.
  EXPECT_EQ(page->m_pItems[page->m_nFocus], menuSharedBlank());
  Key(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuOnline));
  // The page went with its de-init; deleting the static blank with it would
  // have been a bad free (AddressSanitizer).
  Key(kDown);
  Key(kEnter);  // ENGAGE: its own page
  EXPECT_NE(Open(), menuOf(kMenuOnline));
  Key(kEsc);
  // The archive is a global, so it is closed by destroying it and making a new empty one in the
  // same place. The second step is required, because the object is destroyed once more when the
  // program ends.
  gGuiRes.~Resource();
  new (&gGuiRes) Resource();
}

TEST_F(MenuTree, ParentalLockNeedsThePasswordToTurnOff) {
  AdultContent = 1;
  // Sets the password that the keys further down have to spell. The menus are built again after
  // it, so the lock item starts switched on.
  adultPasswordChange("KEY");
  menuResetState();
  SetupMenus();
  gGameMenuMgr.Push(menuOf(kMenuParentalLock), -1);
  ASSERT_EQ(FocusedText(), "LOCK:");
  EXPECT_TRUE(gMenuItems.lock->m_bOn);
  // With the lock on, Enter does not switch it but sends the focus to the password field, which
  // then waits in its unlock state.
  Key(kEnter);
  EXPECT_TRUE(gMenuItems.lock->m_bOn) << "the lock stays until the password is given";
  EXPECT_EQ(Focused(), gMenuItems.password);
  EXPECT_EQ(gMenuItems.password->m_nState, MenuPasswordItem::kUnlock);
  // Right or wrong, the focus goes back to the lock once a password is in.
  Key(18);  // E
  // Sends just the E, which is not the whole password, and expects the lock to stay on.
  Key(kEnter);
  EXPECT_TRUE(gMenuItems.lock->m_bOn);
  EXPECT_EQ(FocusedText(), "LOCK:") << "after a wrong password";
  Key(kEnter);
  ASSERT_EQ(Focused(), gMenuItems.password);
  Key(37);  // K
  Key(18);  // E
  Key(kY);
  Key(kEnter);
  EXPECT_FALSE(gMenuItems.lock->m_bOn);
  EXPECT_EQ(AdultContent, 0);
  EXPECT_EQ(FocusedText(), "LOCK:") << "after the right password";
}

TEST_F(MenuTree, VideoModeListHoldsAtMostTwentyModes) {
  vesaGetModes();  // read once; the list below stands for the presenter's
  const int32_t savedCount = vesamodecount;
  MenuVideoModeItem item("VIDEO MODE...", 3, 0, 160, 320, kMenuAlignCentre, -1, nullptr);
  GameMenu options;
  options.Add(&item, true);
  gGameMenuMgr.Push(&options, -1);
  for (int32_t modes : {1, 3, 12, 25}) {  // none makes the engine read the list again
    vesamodecount = modes;
    // Gives each mode a different size, so that a wrong entry would show in its text: mode 0 is
    // 320 x 240 and mode 1 is 384 x 288.
    for (int i = 0; i < modes; i++) {
      vesamodewidth[i] = 320 + 64 * i;
      vesamodeheight[i] = 240 + 48 * i;
    }
    Key(kEnter);
    GameMenu* list = Open();
    ASSERT_EQ(list, item.List());
    // The list stops at 20, so 25 modes show 20 entries besides the title, the default and the
    // drip.
    const int32_t shown = std::min(modes, 20);
    ASSERT_EQ(list->m_nItems, 1 + 1 + shown + 1) << modes << ": title, default, modes, drip";
    auto* def = static_cast<MenuLinkItem*>(list->m_pItems[1]);
    EXPECT_STREQ(def->m_pzText, "320 x 200 (default)");
    // The default has the first number past the real modes, so its id cannot be taken for an index
    // into the mode table. With three modes these are 0 to 2 and the default is 3.
    EXPECT_EQ(def->m_nId, modes);
    EXPECT_EQ(def->m_nY, 40);
    if (shown > 0) {
      auto* first = static_cast<MenuLinkItem*>(list->m_pItems[2]);
      EXPECT_STREQ(first->m_pzText, "320 x 240");
      EXPECT_EQ(first->m_nId, 0);
      EXPECT_EQ(first->m_nY, 60);
    }
    if (shown > 1) {
      auto* second = static_cast<MenuLinkItem*>(list->m_pItems[3]);
      // More than ten modes are set closer together: the second entry is at 75 with three modes
      // and at 67 with twelve.
      EXPECT_EQ(second->m_nY, 60 + (modes > 10 ? 7 : 15)) << modes;
    }
    EXPECT_EQ(list->m_pItems[list->m_nItems - 1], menuSharedDrip());
    Key(kEnter);  // the default entry leads to the notice
    EXPECT_EQ(Open(), item.Notice());
    // The first Escape leaves the notice for the list and the second leaves the list for the
    // options, ready for the next round.
    Key(kEsc);
    Key(kEsc);
    EXPECT_EQ(Open(), &options);
  }
  gGameMenuMgr.Pop();  // the options' de-init deletes both built menus
  EXPECT_EQ(item.List(), nullptr);
  EXPECT_EQ(item.Notice(), nullptr);
  vesamodecount = savedCount;
}

// An INI page from a small "MNU" text: a title, the blank holding the
// focus, then the lines 20 apart (an empty line 10), then the drip.
TEST_F(MenuTree, IniPageLaysOutItsLines) {
  // Line2 is there but empty and only adds space. Line4 is not there at all, which ends the page,
  // so Line5 must never appear.
  const std::string text = "[SVC]\r\nTitle=THE SERVICE\r\nLine1=ONE\r\nLine2=\r\nLine3=THREE\r\nLine5=GONE";
  const std::string rff = BuildRff({{"QELU", "MNU", text}});
  // Written in binary mode so that no line-end conversion changes the archive's bytes.
  std::ofstream(world_->dir().File("TEST.RFF"), std::ios::binary) << rff;
  gGuiRes.Open(world_->dir().File("TEST.RFF").c_str(), nullptr);
  ASSERT_GE(gGuiRes.handle, 0);
  // The entry was stored in capitals and is looked up in small letters, as the items below do.
  ASSERT_NE(gGuiRes.Lookup("qelu", "MNU"), nullptr);
  MenuIniTextLinkItem page("SVC", 1, 0, 45, 320, kMenuAlignCentre, -1, "qelu", "SVC");
  MenuIniTextLinkItem missing("NONE", 1, 0, 65, 320, kMenuAlignCentre, -1, "qelu", "NONE");
  GameMenu online;
  online.Add(&page, true);
  online.Add(&missing, false);
  gGameMenuMgr.Push(&online, -1);
  Key(kEnter);
  GameMenu* built = Open();
  ASSERT_EQ(built, page.Built());
  ASSERT_EQ(built->m_nItems, 5) << "title, blank, ONE, THREE (line 4 missing ends it), drip";
  EXPECT_STREQ(built->m_pItems[0]->m_pzText, "THE SERVICE");
  EXPECT_EQ(built->m_pItems[0]->m_nY, 20) << "the title's place";
  EXPECT_EQ(built->m_pItems[1], menuSharedBlank());
  EXPECT_STREQ(built->m_pItems[2]->m_pzText, "ONE");
  EXPECT_EQ(built->m_pItems[2]->m_nY, 40);
  EXPECT_STREQ(built->m_pItems[3]->m_pzText, "THREE");
  // The line before is at 40; its own step of 20 and the empty line's 10 make 70.
  EXPECT_EQ(built->m_pItems[3]->m_nY, 70) << "the empty line added 10";
  EXPECT_EQ(built->m_pItems[4], menuSharedDrip());
  Key(kEsc);
  EXPECT_EQ(Open(), &online);
  Key(kDown);
  Key(kEnter);
  EXPECT_EQ(Open()->m_nItems, 0) << "a missing section gives an empty menu";
  // No key is waiting here. The empty menu closes itself on the next pass.
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(Open(), &online) << "which leaves at once";
  gGameMenuMgr.Close();
  gGuiRes.~Resource();
  new (&gGuiRes) Resource();
}

TEST_F(MenuTree, AnimationLocksWhileItsMenuIsOpen) {
  MenuAnimationItem drip("BDRIP");
  GameMenu menu;
  menu.Add(&drip, false);
  gGameMenuMgr.Push(&menu, -1);
  ASSERT_NE(drip.m_pEntry, nullptr);
  // Kept in a local variable so that the lock count can still be read after the menu has been
  // popped.
  DictEntry* entry = drip.m_pEntry;
  EXPECT_EQ(entry->lockCount, 1);
  gGameMenuMgr.Pop();
  EXPECT_EQ(entry->lockCount, 0);
  EXPECT_EQ(drip.m_pQAV, nullptr);
  gGameMenuMgr.Push(&menu, -1);
  gGameMenuMgr.Close();
  EXPECT_EQ(entry->lockCount, 1) << "Close sends no de-init";
  EXPECT_NE(drip.m_pQAV, nullptr);
  // Gives back the lock that Close left in place, so the entry is not left locked by this test.
  gSysRes.Unlock(entry);

  MenuAnimationItem missing("NOSUCH");
  GameMenu other;
  other.Add(&missing, false);
  // Has to exist before the push, because the missing animation is reported while the menu opens.
  ErrorCatcher errors;
  gGameMenuMgr.Push(&other, -1);
  EXPECT_EQ(errors.message(), "Could not load QAV NOSUCH\n");
  gGameMenuMgr.Close();
}

// Saving from the menu: a name typed into an "<Empty>" slot, the file
// written, the slot and its table entry filled; the load menu loads it back.
TEST_F(MenuTree, SaveSlotNamesAndWritesTheGame) {
  // A running level is needed, as saving is refused without one.
  world_->StartLevel(0, 0);
  ASSERT_EQ(gGameStarted, 1);
  gGameMenuMgr.Push(menuOf(kMenuSave), -1);
  ASSERT_EQ(Focused(), gMenuItems.save[0]);
  // Starts the edit, which drops the placeholder, so the typed letters make up the whole name.
  Key(kEnter);
  for (int code : {25, 18, 31, 20}) Key(code);  // P E S T
  Key(kEnter);
  EXPECT_EQ(Open(), nullptr) << "all menus close";
  EXPECT_STREQ(gSaveSlotCaption[0], "pest");
  EXPECT_TRUE(plt::FileExists(world_->dir().File("GAME0000.SAV")));
  EXPECT_STREQ(gSaveGameSettings[0].saveTitle, "pest");
  EXPECT_EQ(gSaveGameSettings[0].saveSlot, 0);
  // The size of the written file is put into the slot's table entry too.
  EXPECT_GT(gSaveGameSettings[0].saveByteCount, 0);
  EXPECT_EQ(gQuickSaveSlot, 0);
  EXPECT_FALSE(gMenuItems.save[0]->m_bClearOnEdit) << "the next edit starts from the name";

  gGameMenuMgr.Push(menuOf(kMenuLoad), -1);
  // The load menu opens on its first slot, the one just saved, so Enter is enough.
  Key(kEnter);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(gQuickLoadSlot, 0);
  EXPECT_STREQ(LoadSaveError(), "");
}

struct Drawn {
  std::string text;
  int32_t shade;
};
// At namespace scope because the lambda that fills it captures nothing. The test clears it before
// drawing.
std::vector<Drawn> gDrawn;

TEST_F(MenuTree, MainMenuDrawsItsLinksWithThePulseOnTheFocus) {
  OverlayDraw saved = gOverlayDraw;
  gOverlayDraw.text = [](int32_t, const char* t, int32_t, int32_t, int32_t shade, int32_t, int32_t, bool) {
    gDrawn.push_back({t ? t : "", shade});
  };
  // Tiles are dropped, so the menu can be drawn without a screen.
  gOverlayDraw.tile = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t) {};
  gDrawn.clear();
  menuOpenMain();
  // A fixed clock makes the pulse predictable: the focused link is drawn at 32 - 10 = 22, the
  // others at 32.
  engineclock.store(10);
  gGameMenuMgr.Draw();
  gOverlayDraw = saved;
  std::vector<std::string> texts;
  for (const Drawn& d : gDrawn) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"DREKO", "NEW GAME", "PLAY ONLINE", "OPTIONS", "LOAD GAME", "HELP",
                                             "CREDITS", "QUIT"}));
  // Fatal, because the lines below index the list. The texts are in the order in which the menu
  // draws its items, the title first.
  ASSERT_EQ(gDrawn.size(), 8u);
  EXPECT_EQ(gDrawn[0].shade, -128) << "the title";
  EXPECT_EQ(gDrawn[1].shade, 32 - 10) << "the focus pulses";
  EXPECT_EQ(gDrawn[2].shade, 32);
}

}  // namespace
