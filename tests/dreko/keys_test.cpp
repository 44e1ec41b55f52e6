// The in-game keys: menus, quick save and load, gamma, screenshot names,
// remote sounds, quitting, the chase and co-op views, and the delirium
// view offsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/controls.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/world.h"
#include "src/gamemenu.h"
#include "src/gametick.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/lib/trig.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/screen.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "src/warp.h"
#include "tests/dreko/game_world.h"
#include "tests/support/sound_rig.h"
#include "tests/support/world_builder.h"

namespace {

// F11 and F12 do not follow F10: their codes are 87 and 88, so counting up from F1 works just up
// to F10.
enum : int {
  kEsc = 1, kF1 = 59, kF3 = 61, kF6 = 64, kF9 = 67, kF10 = 68, kF11 = 87, kF12 = 88, kEnd = 207, kDelete = 211,
  kLCtrl = 29, kLAlt = 56, kRShift = 54,
};

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { gGameStarted = 1; }

  // Queues one key and runs one pass of the in-game keys, which is how most tests press a key.
  static void Typed(int code) {
    keyPushTyped(code);
    ProcessKeys();
  }
  // The local player with a body of the given health.
  static void GiveLocalPlayerHealth(int health) {
    ClearWorld();
    dbResetWorld();
    int room = AddSquareRoom(0, 0, 1024, -4096, 0);
    // The player is found through this sprite and its health through the sprite's extra record, so
    // both must exist before the index is stored below.
    int n = AddTypedSprite(room, 10, 10, 0, 6, 231);
    xsprite[dbAllocXSprite(n)].health(health);
    gPlayerTable[0].spriteIndex = n;
    warpScanLevel();  // the hand-made world's starts and portals (none)
  }
  // The functions are bits in 32-bit words: function 37, for example, is bit 5 of word 1. Setting
  // one here acts as if its bound key were down.
  static void SetFunction(int f, bool on) {
    if (on)
      CONTROL_FunctionState[f >> 5] |= 1u << (f & 31);
    else
      CONTROL_FunctionState[f >> 5] &= ~(1u << (f & 31));
  }

  static GameMenu* Open() { return gGameMenuMgr.m_pActiveMenu; }

  GameWorld world_;
};

TEST_F(Keys, EscapeOpensTheMainMenuForTheLivingOrTheDead) {
  GiveLocalPlayerHealth(0);
  Typed(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuMain)) << "dead: no SAVE GAME";
  gGameMenuMgr.Close();
  GiveLocalPlayerHealth(100);
  Typed(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuMainInGame));
  gGameMenuMgr.Close();
  gGameStarted = 0;
  Typed(kEsc);
  EXPECT_EQ(Open(), menuOf(kMenuMain)) << "no level";
  gGameMenuMgr.Close();
  gGameMenuMgr.Push(menuOf(kMenuSounds), -1);
  Typed(kEsc);
  // The in-game keys leave Escape to the open menu: nothing is pushed on top and the count stays
  // 1.
  EXPECT_EQ(Open(), menuOf(kMenuSounds)) << "a menu is open";
  EXPECT_EQ(gGameMenuMgr.m_nMenuPointer, 1);
}

// The keys typed after one that opens a menu are the menu's, though one
// pass takes them all (a slow window): F10 and Y quit.
TEST_F(Keys, KeysAfterTheOneThatOpensAMenuAreTheMenus) {
  constexpr int kY = 21;
  menuCollectTitles();
  // The quit menu must have its items, since the test ends by answering its question.
  SetupMenus();
  GiveLocalPlayerHealth(100);
  gGameSettings.gameType = 0;
  keyPushTyped(kF10);
  keyPushTyped(kY);
  // The pass must stop at F10. If it went on, it would take the Y from the ring as an in-game key
  // and the menu would wait for an answer.
  ProcessKeys();
  EXPECT_EQ(Open(), menuOf(kMenuQuit));
  gGameMenuMgr.ProcessKeys();
  EXPECT_EQ(gQuitGame, 1) << "the Y answered the question";
  EXPECT_EQ(Open(), nullptr);
  gQuitGame = 0;
  menuResetState();
}

TEST_F(Keys, FunctionKeysOpenTheirMenus) {
  const struct {
    int key;
    MenuId menu;
    // Help and save open in single player, type 0, and not in a network game. Sounds and options
    // open in a network game too.
    uint8_t gameType;
    bool opens;
  } kRows[] = {
      {kF1, kMenuHelp, 0, true},     {kF1, kMenuHelp, 1, false},    {kF1 + 1, kMenuSave, 0, true},
      {kF1 + 1, kMenuSave, 1, false}, {kF3, kMenuLoad, 0, true},     {kF1 + 3, kMenuSounds, 1, true},
      {kF1 + 4, kMenuOptions, 1, true}, {kF1 + 7, kMenuOptions, 0, true},
  };
  for (const auto& r : kRows) {
    gGameSettings.gameType = r.gameType;
    // Closes the menu of the row before, which would otherwise block this key.
    gGameMenuMgr.Close();
    Typed(r.key);
    EXPECT_EQ(Open(), r.opens ? menuOf(r.menu) : nullptr) << r.key << " type " << int(r.gameType);
  }
}

TEST_F(Keys, QuickSaveAndLoadSlots) {
  // Saving needs a living player, so F6 would do nothing without this.
  GiveLocalPlayerHealth(100);
  Typed(kF6);
  EXPECT_EQ(Open(), menuOf(kMenuSave)) << "no quick slot yet";
  Typed(kF9);
  EXPECT_EQ(Open(), menuOf(kMenuSave)) << "not while a menu is open";
  gGameMenuMgr.Close();
  Typed(kF9);
  EXPECT_EQ(Open(), menuOf(kMenuLoad));
  gGameMenuMgr.Close();
  gQuickSaveSlot = 3;
  Typed(kF6);
  EXPECT_EQ(Open(), nullptr) << "saved into the slot";
  Typed(kF9);
  // The quick save also sets the slot that F9 loads from, so no slot has to be picked in the load
  // menu first.
  EXPECT_EQ(gQuickLoadSlot, 3) << "the last save is loaded";
  EXPECT_EQ(Open(), nullptr) << "its file is missing: nothing opens";
}

// F6 saves only a living player's level, and not over an open menu.
TEST_F(Keys, QuickSaveNeedsALivingPlayerAndNoMenu) {
  const struct {
    const char* what;
    int health;
    bool body, menu, saves;
  } kRows[] = {
      {"alive", 100, true, false, true},
      {"dead", 0, true, false, false},
      {"no body", 100, false, false, false},
      {"a menu is open", 100, true, true, false},
  };
  const std::string file = world_.dir().File("GAME0003.SAV");
  for (const auto& r : kRows) {
    // Removes the save of an earlier row, so a file found afterwards was written by this one.
    std::filesystem::remove(file);
    gGameMenuMgr.Close();
    GiveLocalPlayerHealth(r.health);
    // An index of -1 means that the player has no sprite, so there is no health to look at and
    // saving must be refused before that.
    if (!r.body) gPlayerTable[0].spriteIndex = -1;
    if (r.menu) gGameMenuMgr.Push(menuOf(kMenuSounds), -1);
    // With a slot chosen, F6 would save at once. A missing file is then due to the refusal and not
    // to the save menu opening instead.
    gQuickSaveSlot = 3;
    Typed(kF6);
    EXPECT_EQ(std::filesystem::exists(file), r.saves) << r.what;
    EXPECT_EQ(Open(), r.menu ? menuOf(kMenuSounds) : nullptr) << r.what;
  }
}

TEST_F(Keys, GammaWrapsAndIsAnnounced) {
  // Three levels are numbered 0 to 2, so the step after 2 goes back to 0.
  gGammaLevels = 3;
  gGamma = 1;
  Typed(kF11);
  EXPECT_EQ(gGamma, 2);
  EXPECT_STREQ(viewLastMessage(), "Gamma correction level 2");
  Typed(kF11);
  EXPECT_EQ(gGamma, 0);
  EXPECT_STREQ(viewLastMessage(), "Gamma correction level 0");
}

// F12 holds the first name that no file has, whatever the case of the files.
TEST_F(Keys, ScreenshotTakesTheFirstFreeName) {
  world_.dir().Write("SS000000.TGA", "x");
  // In small letters, yet it counts as taken: the next free name is the one with 02.
  world_.dir().Write("ss010000.tga", "x");
  Typed(kF12);
  EXPECT_STREQ(HeldScreenshotName(), "SS020000.TGA");
  world_.dir().Write("SS020000.TGA", "x");
  Typed(kF12);
  EXPECT_STREQ(HeldScreenshotName(), "SS020000.TGA") << "held until a frame is written";
  // Nothing presented here: the name is released all the same.
  WriteHeldScreenshot();
  EXPECT_STREQ(HeldScreenshotName(), "");
  Typed(kF12);
  EXPECT_STREQ(HeldScreenshotName(), "SS030000.TGA");
  WriteHeldScreenshot();
  // Fills the numbers 00 to 99. With no free name left the key holds none, and no existing file is
  // overwritten.
  for (int n = 0; n < 100; n++) {
    char name[16];
    std::snprintf(name, sizeof name, "SS%02d0000.TGA", n);
    world_.dir().Write(name, "x");
  }
  Typed(kF12);
  EXPECT_STREQ(HeldScreenshotName(), "") << "every name taken";
}

// In a network game, Alt with a function key sends a sound to the other players, and the other
// in-game keys are discarded for that pass.
TEST_F(Keys, RemoteSoundAndMacrosOnlyInANetworkGame) {
  gKeyState[kLAlt].store(1);
  gGameSettings.gameType = 0;
  Typed(kF3);
  EXPECT_EQ(Open(), menuOf(kMenuLoad)) << "single player: F3 as ever";
  gGameMenuMgr.Close();
  world_.AddSecondPlayer(2);
  sndShutdown();  // the rig's archive takes the kit's place
  SoundRig rig({4402});
  // The remote sound looks at the held state, while F3 in the ring would open the load menu. Both
  // are set to show that the first wins and the second is thrown away.
  gKeyState[kF3].store(1);
  keyPushTyped(kF3);
  keyPushTyped(kF1);
  SetFunction(gamefunc_See_Chase_View, true);
  ProcessKeys();
  std::vector<int32_t> playing;
  for (int c = 0; c < kMaxSampleChannels; c++)
    if (rig.ChannelId(c) >= 0) playing.push_back(rig.ChannelId(c));
  EXPECT_EQ(playing, std::vector<int32_t>{4402}) << "the remote sound of F3 plays here too";
  EXPECT_EQ(keyReadTyped(), 0) << "typed keys discarded";
  // Cleared by the pass, so that holding F3 down does not send the sound again each time.
  EXPECT_EQ(gKeyState[kF3].load(), 0);
  EXPECT_FALSE(CONTROL_FunctionOn(gamefunc_See_Chase_View));
  EXPECT_EQ(gChaseView, 0);
  gKeyState[kLAlt].store(0);
}

// All three keys are needed: Delete with Ctrl alone and End with both held must leave the game
// running.
TEST_F(Keys, ControlAltDeleteQuits) {
  gKeyState[kLCtrl].store(1);
  Typed(kDelete);
  EXPECT_EQ(gQuitGame, 0) << "without Alt";
  gKeyState[kLAlt].store(1);
  Typed(kEnd);
  EXPECT_EQ(gQuitGame, 0) << "another key with Ctrl and Alt";
  Typed(kDelete);
  EXPECT_EQ(gQuitGame, 1);
  // In a network game it leaves as the menu's quit does: the others are
  // told (the main loop's leave), where the game's end would tell nobody.
  gQuitGame = 0;
  gGameSettings.gameType = 2;
  gConnectCount = 2;
  Typed(kDelete);
  EXPECT_EQ(gQuitGame, 0);
  EXPECT_EQ(gQuitRequest, 1);
  // These are globals outside the fixture, so they are put back by hand for the tests that follow.
  gQuitRequest = 0;
  gConnectCount = 1;
  gGameSettings.gameType = 0;
  gKeyState[kLCtrl].store(0);
  gKeyState[kLAlt].store(0);
}

TEST_F(Keys, ChaseAndCoopViews) {
  SetFunction(gamefunc_See_Chase_View, true);
  ProcessKeys();
  EXPECT_EQ(gChaseView, 1);
  // No key was pressed since. The pass clears the function after acting on it, or holding the key
  // would flip the view on each pass.
  ProcessKeys();
  EXPECT_EQ(gChaseView, 1) << "cleared: counts once";
  gKeyState[kRShift].store(1);
  SetFunction(gamefunc_See_Chase_View, true);
  ProcessKeys();
  EXPECT_EQ(gChaseView, 1) << "not with Shift";
  gKeyState[kRShift].store(0);

  // Cooperative: every player in turn; teams: only the local player's team.
  gConnectNext[0] = 1;
  gConnectNext[1] = 2;
  gConnectNext[2] = 3;
  gConnectNext[3] = -1;
  // Players 0 and 2 are in one team, 1 and 3 in the other. In a team game, type 3, the view goes
  // from 0 to 2 and back, where cooperative, type 1, visits 1, 2, 3 and 0.
  for (int p = 0; p < 4; p++) gPlayerTable[p].team = p & 1;
  const struct {
    uint8_t gameType;
    int views[4];
  } kRows[] = {{1, {1, 2, 3, 0}}, {3, {2, 0, 2, 0}}};
  for (const auto& r : kRows) {
    gGameSettings.gameType = r.gameType;
    gViewIndex = 0;
    for (int view : r.views) {
      SetFunction(gamefunc_See_Coop_View, true);
      ProcessKeys();
      EXPECT_EQ(gViewIndex, view) << "type " << int(r.gameType);
      EXPECT_EQ(gViewedPlayer, view);
    }
  }
}

// The expected swing for a given amplitude and counter c: the sum of two waves at k and k + 1
// times c, each halved so that together they stay within the amplitude. Subtracting 512, a quarter
// of the 2048-step circle, turns the cosine into a sine, so c = 0 gives 0.
int32_t Offset(int64_t amplitude, int32_t c, int k) {
  auto half = [](int32_t angle) { return int64_t(cosineTable[angle & 2047] / 2); };
  return int32_t((amplitude * (half(k * c - 512) + half((k + 1) * c - 512))) >> 30);
}

TEST_F(Keys, DeliriumTiltsTheView) {
  // Anything from 512 up gives the full amplitudes, 170 for tilt and turn and 20 for pitch.
  gPlayerTable[gViewedPlayer].powerupTime[kPowerUpDelirium] = 600;
  ProcessKeys();
  ProcessKeys();
  // The counter rises by 4 a call, so two calls make 8. Tilt, turn and pitch use different
  // multiples of it, which keeps them from moving in step.
  EXPECT_EQ(gScreenTilt, Offset(170, 8, 2));
  EXPECT_EQ(gDeliriumTurn, Offset(170, 8, 3));
  EXPECT_EQ(gDeliriumPitch, Offset(20, 8, 4));
  EXPECT_NE(gScreenTilt, 0);
  // Under 512 left the amplitudes shrink with the time.
  gPlayerTable[gViewedPlayer].powerupTime[kPowerUpDelirium] = 256;
  ProcessKeys();
  EXPECT_EQ(gScreenTilt, Offset(85, 12, 2));
  EXPECT_EQ(gDeliriumPitch, Offset(10, 12, 4));
  // Without it the tilt goes back to 0 by 8 a call, from its wrapped value.
  gPlayerTable[gViewedPlayer].powerupTime[kPowerUpDelirium] = 0;
  const struct {
    int32_t from, to;
  } kDecay[] = {{20, 12}, {12, 4}, {4, 0}, {-13, -5}, {-8, 0}, {2050, 0}, {1030, -1010}};
  for (const auto& d : kDecay) {
    gScreenTilt = d.from;
    ProcessKeys();
    EXPECT_EQ(gScreenTilt, d.to) << d.from;
  }
}

}  // namespace
