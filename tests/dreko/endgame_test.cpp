// The end-of-level screen and the kill tally: which dudes count, the saved
// block, the screen's state and key, and the figures it draws.
#include "src/endgame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/controls.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "src/gamemenu.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/key.h"
#include "src/menu.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/overlay.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/dreko/game_world.h"
#include "tests/support/error_catcher.h"
#include "tests/support/world_builder.h"

namespace {

struct DrawnText {
  int32_t font;
  std::string text;
  int32_t x, y, palette;
};
std::vector<DrawnText> gDrawn;

void RecordText(int32_t font, const char* text, int32_t x, int32_t y, int32_t, int32_t palette, int32_t, bool) {
  gDrawn.push_back({font, text ? text : "", x, y, palette});
}
void IgnoreTile(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                int32_t) {}
void IgnoreFill(int32_t) {}

class EndGame : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = std::make_unique<GameWorld>();
    ClearWorld();
    dbResetWorld();
    room_ = AddSquareRoom(0, 0, 4096, -4096, 0);
    saved_ = gOverlayDraw;
    gOverlayDraw = {RecordText, IgnoreTile, IgnoreFill};
    gDrawn.clear();
  }
  void TearDown() override {
    gOverlayDraw = saved_;
    world_.reset();
  }
  int Dude(int type) { return AddTypedSprite(room_, 100, 100, 0, kStatDude, type); }
  static bool Drew(const std::string& text) {
    for (const DrawnText& d : gDrawn)
      if (d.text == text) return true;
    return false;
  }
  // The texts of one row, left to right.
  static std::string Row(int32_t y) {
    std::string row;
    for (const DrawnText& d : gDrawn)
      if (d.y == y) row += (row.empty() ? "" : " ") + d.text;
    return row;
  }

  std::unique_ptr<GameWorld> world_;
  int room_ = 0;
  OverlayDraw saved_{};
};

TEST_F(EndGame, EnemiesExceptTheFourTypes) {
  for (int type : {201, 202, 219, 220, 239, 245, 230}) Dude(type);
  gKillTally.CountEnemies();
  EXPECT_EQ(gKillTally.total, 3);
}

TEST_F(EndGame, NonDudeOnTheDudeListIsFatal) {
  Dude(201);
  int n = Dude(40);
  ErrorCatcher errors;
  gKillTally.CountEnemies();
  EXPECT_EQ(errors.message(), "Non-enemy sprite (" + std::to_string(n) + ") in the enemy sprite list.\n");
}

TEST_F(EndGame, KillsCountOnlyEnemyDudes) {
  int enemy = Dude(201);
  int rat = Dude(220);
  int thing = AddTypedSprite(room_, 0, 0, 0, 4, 201);
  gKillTally.Reset();
  gKillTally.CountKill(enemy);
  gKillTally.CountKill(rat);
  gKillTally.CountKill(thing);
  gKillTally.CountKill(-1);
  EXPECT_EQ(gKillTally.count, 1);
}

TEST_F(EndGame, SaveBlockOrder) {
  gSecretTally.total = 1;
  gSecretTally.found = 2;
  gSecretTally.superFound = 3;
  gKillTally.total = 4;
  gKillTally.count = 5;
  uint8_t block[kEndGameBlockSize];
  static_assert(kEndGameBlockSize == 20);
  endgameSaveBlock(block);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(block[4 * i], i + 1) << i;
    EXPECT_EQ(block[4 * i + 1] | block[4 * i + 2] | block[4 * i + 3], 0) << i;
  }
  endgameResetState();
  endgameLoadBlock(block);
  EXPECT_EQ(gSecretTally.superFound, 3);
  EXPECT_EQ(gKillTally.count, 5);
}

TEST_F(EndGame, AKeyGoesOnToTheNextLevel) {
  world_->StartLevel(0, 0);
  gNextLevel = 1;
  gInputMode = kInputGame;
  keyPushTyped(57);  // the use that ended the level
  EndGameStart();
  EXPECT_EQ(gInputMode, kInputEndGame);
  EXPECT_EQ(gEndGameMgr.active, 1);
  EndGameProcessKeys();
  EXPECT_EQ(gEndGameMgr.active, 1) << "no key: nothing";
  EXPECT_EQ(gStartNewGame, 0);
  keyPushTyped(57);
  EndGameProcessKeys();
  EXPECT_EQ(gEndGameMgr.active, 0);
  EXPECT_EQ(gInputMode, kInputGame);
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gGameSettings.level, 1);
}

// A menu up when the level ends (a network game's runs on under it) stays
// over the end screen, which gets the keys when it closes; one opened over
// the end screen (at its wait) and still up when the players go on stays
// over the next level, and gives the keys back to play.
TEST_F(EndGame, MenusOverTheScreenGiveItsKeysBack) {
  world_->StartLevel(0, 0);
  gNextLevel = 1;
  gInputMode = kInputGame;
  GameMenu menu;
  gGameMenuMgr.Push(&menu, -1);
  EndGameStart();
  EXPECT_EQ(gInputMode, kInputMenu) << "the menu stays up";
  EXPECT_EQ(gEndGameMgr.active, 1);
  gGameMenuMgr.Close();
  EXPECT_EQ(gInputMode, kInputEndGame);
  gGameMenuMgr.Push(&menu, -1);
  keyPushTyped(57);
  EndGameGoOn();
  EXPECT_EQ(gEndGameMgr.active, 0);
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gInputMode, kInputMenu);
  gGameMenuMgr.Close();
  EXPECT_EQ(gInputMode, kInputGame);
  keyClearTyped();
}

// A peer's abort presses Escape for the player, which opens play's menu in
// play, also when it came in a wait (a departure's barriers), which leaves
// it to play; the level ends under it (a network game runs on under a
// menu).  That menu was the game's: it ends with the level, and the
// player's key at the statistics screen is the screen's.  One the player
// opened stays, also when the game's Escape came after the player's own,
// which opened it; a game's Escape still unread at the level's end goes.
TEST_F(EndGame, AMenuTheGameOpenedForThePlayerEndsWithTheLevel) {
  constexpr int kEscape = 1, kSpace = 57;
  const struct {
    const char* what;
    bool playersEscapeFirst;
    bool atAWait;       // the wait's menu opens, in a barrier
    bool readBeforeEnd;  // the game's Escape is read before the level ends
    bool menuStays;
  } kRows[] = {
      {"in play", false, false, true, false},
      {"at a wait", false, true, true, false},
      {"the player's Escape first", true, false, true, true},
      {"unread at the level's end", false, false, false, false},
  };
  for (const auto& row : kRows) {
    world_->StartLevel(0, 0);
    gNextLevel = 1;
    gInputMode = kInputGame;
    gStartNewGame = 0;
    if (row.playersEscapeFirst) keyPushTyped(kEscape);
    gGameMenuMgr.PressForPlayer(kEscape);
    if (row.readBeforeEnd) {
      if (row.atAWait) {
        QuitAskedInWait();
        EXPECT_EQ(gInputMode, kInputGame) << row.what << ": the wait leaves the game's key to play";
      }
      ProcessKeys();
      ASSERT_EQ(gInputMode, kInputMenu) << row.what;
      EXPECT_NE(gGameMenuMgr.m_pActiveMenu, menuOf(kMenuWait)) << row.what << ": play's menu";
    }
    EndGameStart();
    EXPECT_EQ(gInputMode, row.menuStays ? kInputMenu : kInputEndGame) << row.what;
    EXPECT_EQ(menuIsOpen(), row.menuStays) << row.what;
    if (row.menuStays) gGameMenuMgr.Close();
    keyPushTyped(kSpace);
    EndGameProcessKeys();
    EXPECT_EQ(gStartNewGame, 1) << row.what << ": the player's key went on";
    EXPECT_EQ(gInputMode, kInputGame) << row.what;
    gGameMenuMgr.Close();
    keyClearTyped();
  }
}

// In a wait the player's own Escape still opens the wait's menu, also
// behind the game's: that menu is the player's, and stays over the
// statistics screen.
TEST_F(EndGame, ThePlayersEscapeInAWaitOpensTheWaitsMenu) {
  constexpr int kEscape = 1;
  world_->StartLevel(0, 0);
  gInputMode = kInputGame;
  gGameMenuMgr.PressForPlayer(kEscape);
  keyPushTyped(kEscape);
  QuitAskedInWait();
  ASSERT_EQ(gInputMode, kInputMenu);
  EXPECT_EQ(gGameMenuMgr.m_pActiveMenu, menuOf(kMenuWait));
  EndGameStart();
  EXPECT_TRUE(menuIsOpen()) << "the player's menu stays";
  gGameMenuMgr.Close();
  keyClearTyped();
}

TEST_F(EndGame, MpathNeedsNoKey) {
  world_->StartLevel(0, 0);
  gOnlineService = kServiceMpath;
  EndGameStart();
  EndGameProcessKeys();
  EXPECT_EQ(gEndGameMgr.active, 0);
  EXPECT_EQ(gStartNewGame, 1);
  gOnlineService = 0;
}

TEST_F(EndGame, LevelStatsFigures) {
  gKillTally.total = 12;
  gKillTally.count = 7;
  gCheatsUsed = 0;
  gGameClock.store(32);
  EndGameDraw();
  EXPECT_TRUE(Drew("LEVEL STATS"));
  EXPECT_EQ(Row(50), "KILLS:  7 OF 12");
  EXPECT_EQ(Row(70), "SECRETS:  0 OF  0");
  EXPECT_FALSE(Drew("YOU FOUND A SUPER SECRET!"));
  EXPECT_FALSE(Drew(">>> YOU CHEATED! <<<"));
  EXPECT_FALSE(Drew("FRAG STATS"));
  EXPECT_TRUE(Drew("PRESS A KEY TO CONTINUE"));
  gDrawn.clear();
  gGameClock.store(0);
  gCheatsUsed = 1;
  gSecretTally.superFound = 1;
  EndGameDraw();
  EXPECT_TRUE(Drew(">>> YOU CHEATED! <<<"));
  bool super = false;
  for (const DrawnText& d : gDrawn) super |= d.text == "YOU FOUND A SUPER SECRET!" && d.palette == 2;
  EXPECT_TRUE(super);
  EXPECT_FALSE(Drew("PRESS A KEY TO CONTINUE")) << "it blinks";
  gCheatsUsed = 0;
}

TEST_F(EndGame, NetworkShowsFragsAndNoKills) {
  gGameSettings.gameType = 2;
  gFragTableRows = 2;
  std::memcpy(gPlayerProfile[0].name, "ALICE", 6);
  std::memset(gPlayerProfile[1].name, 'B', sizeof gPlayerProfile[1].name);  // no terminator from the peer
  gPlayerTable[0].fragCount = 3;
  gPlayerTable[1].fragCount = -1;
  EndGameDraw();
  EXPECT_TRUE(Drew("FRAG STATS"));
  EXPECT_FALSE(Drew("KILLS:"));
  EXPECT_TRUE(Drew("ALICE"));
  EXPECT_TRUE(Drew(std::string(12, 'B'))) << "a peer's name is cut to its 12 bytes";
  EXPECT_TRUE(Drew("-1"));
}

TEST_F(EndGame, MpathTableStopsAtTheLastPlayer) {
  gGameSettings.gameType = 2;
  gOnlineService = kServiceMpath;
  gFragTableRows = kMaxPlayers;
  EndGameDraw();  // reads players 1..7 only (AddressSanitizer would see 8)
  int rows = 0;
  for (const DrawnText& d : gDrawn) rows += d.x == 85 && d.text != "#";
  EXPECT_EQ(rows, kMaxPlayers - 1);
  gOnlineService = 0;
}

// The sample level's exit: the switch on the hall's far wall, which wants
// the Skull Key.
TEST(SampleLevel, EndsAtItsExitSwitch) {
  GameWorld world;
  world.StartLevel(0, 0);
  ASSERT_EQ(gGameStarted, 1);
  PlayerRecord& player = gPlayerTable[gLocalPlayer];
  SpriteRec& body = sprite[player.spriteIndex];
  int16_t hall = body.sectnum;
  findsector(6200, 1024, &hall);
  ASSERT_GE(hall, 0);
  dbMoveSpriteSector(player.spriteIndex, hall);
  body.x = 6200;
  body.y = 1024;
  body.z = sector[hall].floorheight;
  body.angle = 0;  // east, at the wall
  auto use = [] {
    for (int i = 0; i < 8 && !gEndGameMgr.active; i++) {
      gFifoInput[gNetFifoTail % kInputFifoSize][gLocalPlayer].actions = i == 0 ? kActionOpen : 0;
      gNetFifoHead[gLocalPlayer] = gNetFifoTail + 1;
      RunGameTick();
    }
  };
  use();
  EXPECT_EQ(gEndGameMgr.active, 0) << "not without the Skull Key";
  player.keys[1] = 1;
  use();
  EXPECT_EQ(gEndGameMgr.active, 1);
  EXPECT_EQ(gInputMode, kInputEndGame);
  EXPECT_EQ(gNextLevel, 1);
}

}  // namespace
