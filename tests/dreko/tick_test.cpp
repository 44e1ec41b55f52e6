// The game tick and the level start in the test process: the order of the
// modules, the input merge, the sync schedule, the requests, the standstill
// rules, the seed, the sprites left out of a game and the carry-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/db.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/engine/display.h"
#include "src/engine/world.h"
#include "src/gamemenu.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/key.h"
#include "src/lib/random.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/player.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "src/warp.h"
#include "tests/dreko/game_world.h"
#include "tests/support/error_catcher.h"
#include "tests/support/world_builder.h"

namespace {

// Drives the game tick and the level start through the program's own globals and checks what they
// leave behind. The Tick tests have a level running before they begin and write input into the
// FIFO slot at the common tail, which a tick then consumes; the LevelStart tests set up their own
// world, map or settings first. Which modules ran, and in what order, comes from a list of step
// names that gameRecordSteps fills while it holds a pointer to it. Since input, settings, demo
// flags and window are globals, a test sets what it depends on before the call, and some put
// values back afterwards.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  // The newline keeps names apart, so that {"ab", "c"} and {"a", "bc"} do not compare equal, and
  // lets a failed comparison print one step to a line.
  for (const std::string& x : v) s += x + "\n";
  return s;
}

// The player's input for the tick at the common tail.
PlayerInput& TailInput(int player) { return gFifoInput[gNetFifoTail % kInputFifoSize][player]; }

// The steps of one world update with a single player. The sync checksum is not among them because
// it depends on the tick number, so a test adds it where it is due.
const std::vector<std::string> kWorldSteps = {
    "viewClearInterpolations", "viewSavePrevious", "playerUpdate",       "chokeTick", "trgAdvanceMotions",
    "evqRunDue",               "seqAdvanceAll",    "UpdateSectorScrolling", "actUpdateAllSprites",
    "actFlushStatusQueue",     "viewCorrectPrediction", "sndReleaseChannels", "ambientProcess",
    "sfxUpdate3D",
};

class Tick : public ::testing::Test {
 protected:
  // Recording begins after the level start, so steps_ holds names from the test's own ticks and
  // none from the loading. A failed assertion here keeps the test body from running.
  void SetUp() override {
    world_.StartLevel(0, 0);
    ASSERT_EQ(gGameStarted, 1);
    gameRecordSteps(&steps_);
  }
  // The recorder points into this fixture, so it has to be detached before steps_ is destroyed.
  void TearDown() override { gameRecordSteps(nullptr); }

  GameWorld world_;
  std::vector<std::string> steps_;
};

TEST_F(Tick, RunsTheModulesInTheirOrder) {
  RunGameTick();
  // Tick 0 is due for a sync record, and that is made ahead of the world update, so its name comes
  // first.
  std::vector<std::string> expect = {"netCalcSyncChecksums"};
  expect.insert(expect.end(), kWorldSteps.begin(), kWorldSteps.end());
  EXPECT_EQ(Joined(steps_), Joined(expect));
  EXPECT_EQ(gLogicTicks, 1);
  EXPECT_EQ(gLogicClock, 4);
  // The tick has used up one input slot. A later TailInput call therefore refers to a different
  // slot than before the tick.
  EXPECT_EQ(gNetFifoTail, 1u);

  // Two players: each saves its view and moves before the world modules.
  steps_.clear();
  // The next tick is number 1, which is not due for a sync record, so the list starts directly
  // with the view step.
  world_.AddSecondPlayer(1);
  RunGameTick();
  // The slice below reads five elements, so a shorter list has to end the test here.
  ASSERT_GE(steps_.size(), 5u);
  EXPECT_EQ(Joined({steps_.begin(), steps_.begin() + 5}),
            Joined({"viewClearInterpolations", "viewSavePrevious", "playerUpdate", "viewSavePrevious", "playerUpdate"}));
}

// In a row, copy is the input held so far, slot the one merged into it, and expect the held input
// afterwards. Fields a row does not name are zero on both sides and have to stay so. For the
// action keys, 0x10040 cut to 16 bits is 0x40, and with 0x1 gives 0x41; for the items, 0x102 cut
// to a byte is 0x2, and with 0x1 gives 0x3. In the flags, bit 0x20 follows the slot while the
// other bits of the copy stay: 0x21 with 0x1E gives 0x01.
TEST(MergeInput, RulesOfTheMerge) {
  const struct {
    const char* what;
    PlayerInput copy, slot, expect;
  } kRows[] = {
      {"weapon 0 keeps the choice", {.weapon = 3}, {.weapon = 0}, {.weapon = 3}},
      {"a weapon replaces it", {.weapon = 3}, {.weapon = 5}, {.weapon = 5}},
      {"action keys accumulate, low 16 bits", {.actions = 0x1}, {.actions = 0x10040}, {.actions = 0x41}},
      {"item keys accumulate, low byte", {.items = 0x1}, {.items = 0x102}, {.items = 0x3}},
      {"movement and buttons are copied",
       {.forward = 8, .turn = 100, .strafe = 8, .buttons = 0xFF, .look = 20},
       {.forward = -4, .turn = -3, .strafe = 0, .buttons = 0x100, .look = 0},
       {.forward = -4, .turn = -3, .strafe = 0, .buttons = 0x100, .look = 0}},
      {"the run flag is copied, the rest kept", {.flags = 0x21}, {.flags = 0x1E}, {.flags = 0x01}},
      {"the run flag is set", {.flags = 0x0}, {.flags = 0x20}, {.flags = 0x20}},
  };
  for (const auto& r : kRows) {
    // The merge writes into its first argument, so it works on a copy of the constant row.
    PlayerInput copy = r.copy;
    MergePlayerInput(&copy, r.slot);
    EXPECT_TRUE(copy == r.expect) << r.what;
  }
}

TEST_F(Tick, AccumulatedKeysReachThePlayer) {
  // A quick turn, then the next pack item: the player update sees each once
  // and clears it.
  TailInput(0).actions = kActionTurnAround;
  RunGameTick();
  TailInput(0).actions = kActionInvRight;
  RunGameTick();
  // The turn starts at -1024 and both ticks, the one with the key included, move it by 128, which
  // leaves -768.
  EXPECT_EQ(gPlayerTable[0].quickTurn, -1024 + 2 * 128);
  EXPECT_EQ(gPlayerTable[0].packDisplayTime, 600);
  // The keys must be gone from the player's held input: action keys accumulate in the merge, so
  // one left there would act again in the next tick.
  EXPECT_EQ(gPlayerTable[0].input.actions & (kActionTurnAround | kActionInvRight), 0u);
}

// One sync record every 8 x (moves per packet) ticks, each one random draw.
TEST_F(Tick, SyncScheduleFollowsMovesPerPacket) {
  uint32_t states[2], firstPlayers[2];
  for (int moves = 1; moves <= 2; moves++) {
    // Set before the level starts, so that tick 0 of the run already follows this schedule.
    gOptions.movesPerPacket = moves;
    world_.StartLevel(0, 0);
    // The recorder is still attached while the level starts again, so the names of the level start
    // are dropped here.
    steps_.clear();
    RunGameTick();
    // After the first tick both worlds are alike; later the sample level's
    // monsters draw as their own luck goes.
    states[moves - 1] = gameRandState();
    // One tick has run already; with these 32 the run covers ticks 0 to 32, and tick 32 is due
    // under both schedules.
    for (int i = 1; i < 33; i++) RunGameTick();
    int syncs = int(std::count(steps_.begin(), steps_.end(), "netCalcSyncChecksums"));
    EXPECT_EQ(syncs, moves == 1 ? 5 : 3) << moves;  // 0, 8, 16, 24, 32 / 0, 16, 32
    EXPECT_EQ(gSyncHead[0], uint32_t(syncs));
    firstPlayers[moves - 1] = gSyncHistory[0][0][1];
  }
  // Sync records of equal worlds (the first tick of each run) are equal, and
  // each took its one draw.
  EXPECT_EQ(firstPlayers[0], firstPlayers[1]);
  // Equal generator states after tick 0 mean that the number of draws in it does not depend on the
  // moves per packet.
  EXPECT_EQ(states[0], states[1]);
}

// The sync record is made before the quit key is handled, so it still appears; the tick then
// leaves the game without reaching the world modules, and the tick count stays at 0.
TEST_F(Tick, LocalQuitRunsNoWorldUpdate) {
  TailInput(0).actions = kActionQuit;
  RunGameTick();
  EXPECT_EQ(Joined(steps_), Joined({"netCalcSyncChecksums", "netLeaveGame"}));
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(gInputActive, 0);
  EXPECT_EQ(gLogicTicks, 0);
  EXPECT_EQ(gPlayerTable[0].input.actions & kActionQuit, 0u);
}

// The key sits in the slot of player 1 while player 0 is the local one. The tick must neither set
// the quit flag nor skip the world update.
TEST_F(Tick, AnotherPlayersQuitIsNotHandledHere) {
  world_.AddSecondPlayer(1);
  TailInput(1).actions = kActionQuit;
  RunGameTick();
  EXPECT_EQ(gQuitGame, 0);
  EXPECT_EQ(gLogicTicks, 1);
}

// The tick just files the request: it names the map, sets gStartNewGame and stops before the world
// update, and no level loading shows in the steps. Episode and level count from 0 but the map name
// counts from 1, so 0 and 1 give E1M2.
TEST_F(Tick, RestartRequestStartsTheLevelAgain) {
  gGameSettings.episode = 0;
  gGameSettings.level = 1;
  TailInput(0).actions = kActionRestart;
  RunGameTick();
  EXPECT_EQ(Joined(steps_), Joined({"netCalcSyncChecksums", "levelRequestRestart"}));
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_STREQ(gGameSettings.mapFile, "E1M2");
  EXPECT_EQ(gLogicTicks, 0);
}

TEST_F(Tick, PauseTogglesAndIsAnnouncedInANetworkGame) {
  // Compared as a difference, since the level start may have posted messages of its own.
  int32_t messages = gMessageList.next;
  TailInput(0).actions = kActionPause;
  RunGameTick();
  EXPECT_EQ(gPaused, 1);
  EXPECT_EQ(gLogicTicks, 0);
  EXPECT_EQ(gMessageList.next, messages) << "nothing posted";
  // This tick carries no pause key, which shows that the pause lasts until the key comes again and
  // does not end with the tick that set it.
  RunGameTick();
  EXPECT_EQ(gLogicTicks, 0);
  TailInput(0).actions = kActionPause;
  RunGameTick();
  EXPECT_EQ(gPaused, 0);
  // The tick that lifts the pause runs the world itself, with no further tick of delay.
  EXPECT_EQ(gLogicTicks, 1);

  world_.AddSecondPlayer(2);
  std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "ALICE");
  // Player 1 pauses here, so the message has to take its name from the player who pressed the key,
  // not from the local one.
  TailInput(1).actions = kActionPause;
  RunGameTick();
  EXPECT_EQ(gPaused, 1);
  EXPECT_STREQ(viewLastMessage(), "ALICE paused the game");
}

// When the world stands still: the pause always (it comes from the inputs,
// so playback pauses where the recording did), the end screen outside
// demos, and a single-player menu: while recording too, where the tick is
// marked held, and in playback where the recorded tick is marked so.
TEST_F(Tick, WhenTheWorldStandsStill) {
  const struct {
    const char* what;
    bool paused, endScreen, menu;
    uint8_t gameType;
    bool playing, recording, markedHeld;
    bool runs;
  } kRows[] = {
      {"nothing", false, false, false, 0, false, false, false, true},
      {"paused", true, false, false, 0, false, false, false, false},
      {"paused in playback", true, false, false, 0, true, false, false, false},
      {"end screen", false, true, false, 0, false, false, false, false},
      {"end screen in playback", false, true, false, 0, true, false, false, true},
      {"single-player menu", false, false, true, 0, false, false, false, false},
      {"menu in playback", false, false, true, 0, true, false, false, true},
      {"held tick in playback", false, false, false, 0, true, false, true, false},
      {"menu while recording", false, false, true, 0, false, true, false, false},
      {"no menu while recording, stale mark", false, false, false, 0, false, true, true, true},
      {"menu in a cooperative game", false, false, true, 1, false, false, false, true},
  };
  for (const auto& r : kRows) {
    // A row sets the whole group of conditions again, so nothing carries over from the row before.
    gPaused = r.paused;
    gEndGameMgr.active = r.endScreen;
    gMenuActive = r.menu;
    gGameSettings.gameType = r.gameType;
    gDemo.playing = r.playing;
    gDemo.recording = r.recording;
    // Fetched anew for a row because ticks move the tail. The reference is bound before the tick,
    // so the check of the mark below still reads the slot this tick used.
    PlayerInput& tail = TailInput(0);
    tail.flags = r.markedHeld ? kInputWorldHeld : 0;
    // The count runs on through the rows, so a row looks at its own difference.
    int32_t ticks = gLogicTicks;
    RunGameTick();
    EXPECT_EQ(gLogicTicks - ticks, r.runs ? 1 : 0) << r.what;
    // The recording marks exactly the ticks the menu held.
    if (r.recording) {
      // This works both ways: a held tick gains the mark, and a tick that runs loses a stale one,
      // as in the row that starts with the mark set and no menu.
      EXPECT_EQ((tail.flags & kInputWorldHeld) != 0, !r.runs) << r.what;
    }
  }
  gDemo.playing = gDemo.recording = false;
}

TEST_F(Tick, LevelEndStartsTheEndScreen) {
  gGameSettings.levelFlags |= kLevelOver;
  RunGameTick();
  // The level end is handled after the world modules, so the end screen's start is the last step.
  EXPECT_EQ(steps_.back(), "EndGameStart");
  EXPECT_EQ(gInputActive, 0);
  EXPECT_EQ(gEndGameMgr.active, 1);
  EXPECT_EQ(gInputMode, kInputEndGame);
  EXPECT_EQ(gQuitGame, 0);
  // Any key goes on to the next level.
  keyPushTyped(57);
  EndGameProcessKeys();
  // The key press just requests the next level and gives the input back to the game; the level
  // itself starts elsewhere.
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gInputMode, kInputGame);
}

// With both flags set, the end of the episode takes precedence over the end screen. The flags are
// cleared in the same tick, so the end is not handled a second time.
TEST_F(Tick, EpisodeEndReturnsToTheStart) {
  gGameSettings.levelFlags |= kLevelOver | kEpisodeOver;
  RunGameTick();
  EXPECT_EQ(gRestartGame, 1);
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(gGameSettings.levelFlags & (kLevelOver | kEpisodeOver), 0u);
  EXPECT_EQ(gGameMenuMgr.m_pActiveMenu, menuOf(kMenuCredits));
}

// A start that is already requested comes first: the level-over flag brings up no end screen and
// the input stays active.
TEST_F(Tick, PendingLevelStartDefersTheLevelEnd) {
  gGameSettings.levelFlags |= kLevelOver;
  gStartNewGame = 1;
  RunGameTick();
  EXPECT_EQ(gEndGameMgr.active, 0);
  EXPECT_EQ(gInputActive, 1);
}

// ---- Level start -----------------------------------------------------------

class LevelStart : public ::testing::Test {
 protected:
  // No level is started for these tests in advance, so they can prepare the world, the settings or
  // the recorder before the first start.
  GameWorld world_;
};

TEST_F(LevelStart, SeedsTheGeneratorWithTheMapCrc) {
  uint32_t crc = dbProbeMapFile("E1M1");
  ASSERT_NE(crc, 0u);
  std::vector<int32_t> draws[2];
  for (int run = 0; run < 2; run++) {
    // The two runs begin from different seeds, 7 and 8, so equal draws can come only from the
    // level start seeding the generator itself.
    gameSrand(run + 7);
    world_.StartLevel(0, 0);
    EXPECT_EQ(uint32_t(gGameSettings.mapCRC), crc);
    for (int i = 0; i < 100; i++) draws[run].push_back(gameRand());
  }
  // This is the first value of a linear congruential generator seeded with the CRC: multiply, add,
  // keep bits 16 to 30. A CRC of 1 would give 1103527590, and shifted by 16 that is 16838. The
  // check also means that nothing in the level start may draw between the seeding and its end, or
  // the first draw here would be a later one.
  EXPECT_EQ(draws[0][0], int32_t(((crc * 1103515245u + 12345u) >> 16) & 0x7FFF));
  EXPECT_EQ(draws[0], draws[1]) << "the same map, the same sequence";
}

TEST_F(LevelStart, PreparesTheModulesInOrder) {
  std::vector<std::string> steps;
  gameRecordSteps(&steps);
  // From here to the start request, the state is given values a fresh level must not have, so the
  // zeros below prove a reset.
  gNetFifoHead[0] = 5;
  gNetFifoTail = 3;
  gGameClock.store(77);
  gLogicTicks = 9;
  gPaused = 1;
  gStartNewGame = 1;
  world_.StartLevel(0, 1);
  // The list is local to this test, so the recorder must let go of it before the test returns.
  gameRecordSteps(nullptr);
  const std::vector<std::string> kExpect = {
      "StopLevel",        "netBarrier",         "levelMakeCurrent", "dbReadMapFile",   "gameSrand",
      "scrLoadShadeTables", "CollectSectorEffects", "warpScanLevel", "actLevelSetup",  "evqIndexChannels",
      "playerClearForLevel", "playerSpawnAtStart", "PrecacheTiles",   "mirFindMirrors", "trgPrepareLevel",
      "ambientInit",      "netResetState",
  };
  EXPECT_EQ(Joined(steps), Joined(kExpect));
  EXPECT_STREQ(gGameSettings.mapFile, "E1M2");
  EXPECT_EQ(gNetFifoHead[0], 0u);
  EXPECT_EQ(gNetFifoTail, 0u);
  EXPECT_EQ(gGameClock.load(), 0);
  EXPECT_EQ(gLogicTicks, 0);
  EXPECT_EQ(gPaused, 0);
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gGameStarted, 1);
  EXPECT_EQ(gInputActive, 1);
  EXPECT_EQ(trackseen, 1);
  // The profile of a one-player game comes from the local settings.
  EXPECT_EQ(gPlayerProfile[0].skill, gOptions.skill);
}

TEST_F(LevelStart, StartPositionsBeginAtTheMapStart) {
  // The room is built in an empty world, so the map written from it holds no start sprites and the
  // zones must fall back to the map's own start position.
  ClearWorld();
  dbResetWorld();
  int room = AddSquareRoom(0, 0, 2048, -8192, 0);
  uint32_t crc = world_.WriteMap("START", 512, 600, -4096, 256, int16_t(room));
  ASSERT_NE(crc, 0u);
  world_.UseMap("START");
  BeginLevel(&gGameSettings);
  for (const StartZone& z : gStartZone) {
    EXPECT_EQ(z.x, 512);
    EXPECT_EQ(z.y, 600);
    // The map's start is at height -4096, halfway between the ceiling at -8192 and the floor at 0,
    // and is brought down to the floor.
    EXPECT_EQ(z.z, 0) << "on the floor";
    EXPECT_EQ(z.angle, 256);
    EXPECT_EQ(z.sector, room);
  }
}

// Sprites that do not belong in the game: the difficulty mask and the flag
// of each game type.
TEST_F(LevelStart, SpritesLeftOutOfTheGame) {
  ClearWorld();
  dbResetWorld();
  int room = AddSquareRoom(0, 0, 4096, -8192, 0);
  enum { kPlain, kDifficulty2, kNotSingle, kNotCoop, kNotBath, kNotTeams, kDifficulty0, kNoXSprite, kCount };
  for (int i = 0; i < kCount; i++) {
    int n = AddTypedSprite(room, 100 * i, 100, 0, 0, 0);
    // The rows below name sprites by these enum values, so a value must equal the sprite's index.
    ASSERT_EQ(n, i);
    // A sprite without the extra record has no exclusion fields; it is in no row's list and so has
    // to stay in the game.
    if (i == kNoXSprite) continue;
    XSprite& x = xsprite[dbAllocXSprite(n)];
    switch (i) {
      // The mask has one bit per difficulty: 4 is bit 2, for difficulty 2, and 1 in the next case
      // is bit 0, for difficulty 0. At difficulty 4 neither bit matches, so the last row loses
      // just the sprite of its game type.
      case kDifficulty2: x.excludeDifficulty(4); break;
      case kDifficulty0: x.excludeDifficulty(1); break;
      case kNotSingle: x.excludeType0(1); break;
      case kNotCoop: x.excludeType1(1); break;
      case kNotBath: x.excludeType2(1); break;
      case kNotTeams: x.excludeType3(1); break;
      default: break;
    }
  }
  // Written once and read again by each BeginLevel, so sprites removed in one row are back for the
  // next.
  world_.WriteMap("FILTER", 10, 10, 0, 0, int16_t(room));
  const struct {
    uint8_t gameType, difficulty;
    std::vector<int> removed;
  } kRows[] = {
      {0, 2, {kDifficulty2, kNotSingle}},
      {0, 0, {kNotSingle, kDifficulty0}},
      {1, 2, {kDifficulty2, kNotCoop}},
      {2, 2, {kDifficulty2, kNotBath}},
      {3, 4, {kNotTeams}},
  };
  for (const auto& r : kRows) {
    // A single-player start reads the map and difficulty from the game settings. With another game
    // type they come from the network settings, so these have to carry the map name and difficulty
    // as well.
    if (r.gameType == 0) {
      world_.UseMap("FILTER");
      gGameSettings.gameType = 0;
      gGameSettings.difficulty = r.difficulty;
    } else {
      gNetGameSettings = NetGameSettings();
      gNetGameSettings.gameType = r.gameType;
      gNetGameSettings.difficulty = r.difficulty;
      gNetGameSettings.monsters = 1;
      gNetGameSettings.userMap = 1;
      std::snprintf(gNetGameSettings.userMapName, sizeof gNetGameSettings.userMapName, "FILTER");
      gGameSettings.gameType = r.gameType;
    }
    BeginLevel(&gGameSettings);
    std::vector<int> removed;
    // A sprite left out keeps its index but has a status outside the valid lists. Going up by
    // index gives the same order as the rows.
    for (int i = 0; i < kCount; i++)
      if (sprite[i].statnum >= kMaxStatus) removed.push_back(i);
    EXPECT_EQ(removed, r.removed) << "game type " << int(r.gameType) << " difficulty " << int(r.difficulty);
  }
}

// A completed level carries its players over: no new records, and the map
// is the one the level end chose.
// The sample level: the local player's body stands at the first start,
// facing north up the passage; it is what the sound hears; the tick's input
// walks it.
TEST_F(LevelStart, TheLocalPlayerHearsAndWalks) {
  world_.StartLevel(0, 0);
  PlayerRecord& p = gPlayerTable[myconnectindex];
  SpriteRec* body = playerSprite(&p);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->type, kDudePlayer1 + myconnectindex);
  EXPECT_EQ(body->x, gStartZone[0].x);
  EXPECT_EQ(body->angle, 1536);
  EXPECT_EQ(sfxListener(), body);
  // Heading 1536 faces towards smaller y, so walking north lowers it from this value.
  int32_t y0 = body->y;
  for (int i = 0; i < 10; i++) {
    TailInput(0).forward = 8;
    // A head one past the tail marks the slot just filled as ready for the tick.
    gNetFifoHead[0] = gNetFifoTail + 1;
    RunGameTick();
  }
  EXPECT_LT(body->y, y0 - 400) << "walked north";
  EXPECT_EQ(p.hasWeapon[3], 1) << "the sawed-off on the way";
}

TEST_F(LevelStart, CarriedOverPlayersKeepTheirRecords) {
  world_.StartLevel(0, 0);
  // These are values a cleared record would hardly hold, so finding them again below shows that
  // the record was not rebuilt.
  gPlayerTable[0].weapon = 3;
  gPlayerTable[0].nextWeapon = 4;
  gPlayerTable[0].weaponState = 2;
  gPlayerTable[0].weaponTimer = 12;
  gPlayerTable[0].weaponAmmoType = 2;
  gPlayerTable[0].qavId = 52;
  gPlayerTable[0].qavClient = 13;
  gPlayerTable[0].ammo[1] = 50;
  SpriteRec* body = playerSprite(&gPlayerTable[0]);
  ASSERT_NE(body, nullptr);
  ASSERT_GT(body->extra, 0);
  // Health is held in sixteenths, so 37 points are stored as 592.
  xsprite[body->extra].health(37 << 4);
  std::snprintf(gGameSettings.mapFile, sizeof gGameSettings.mapFile, "E1M2");
  // The level-over flag is what makes this start a continuation: the records are not cleared and
  // the map named above is used without levelMakeCurrent.
  gGameSettings.levelFlags = kLevelOver;
  std::vector<std::string> steps;
  gameRecordSteps(&steps);
  BeginLevel(&gGameSettings);
  gameRecordSteps(nullptr);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "playerClearForLevel"), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "levelMakeCurrent"), 0);
  // The player is still placed anew, since the body of the old map is gone; only its record goes
  // on.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "playerSpawnAtStart"), 1);
  EXPECT_EQ(uint32_t(gGameSettings.mapCRC), dbProbeMapFile("E1M2"));
  EXPECT_EQ(gPlayerTable[0].weapon, 3);
  EXPECT_EQ(gPlayerTable[0].nextWeapon, 4);
  EXPECT_EQ(gPlayerTable[0].weaponState, 2);
  EXPECT_EQ(gPlayerTable[0].weaponTimer, 12) << "the weapon's animation goes on";
  EXPECT_EQ(gPlayerTable[0].weaponAmmoType, 2);
  EXPECT_EQ(gPlayerTable[0].qavId, 52);
  EXPECT_EQ(gPlayerTable[0].qavClient, 13);
  EXPECT_EQ(gPlayerTable[0].ammo[1], 50);
  // Looked up again, because the earlier pointer belongs to the body in the level that has been
  // left.
  body = playerSprite(&gPlayerTable[0]);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(xsprite[body->extra].health(), 37 << 4) << "the wounds are carried too";
  // The start uses up the flag; left set, it would make the following tick end the new level at
  // once.
  EXPECT_EQ(gGameSettings.levelFlags & (kLevelOver | kEpisodeOver), 0u);
}

// Apart from its one bad value a row is an ordinary network setup, so the error can be put down to
// that value. The nonzero game type set first is what makes BeginLevel look at the network
// settings.
TEST_F(LevelStart, NetworkSettingsAreCheckedBeforeUse) {
  gGameSettings.gameType = 1;
  const struct {
    const char* what;
    NetGameSettings settings;
  } kRows[] = {
      {"game type 0", {.gameType = 0}},
      {"game type 4", {.gameType = 4}},
      {"difficulty 5", {.gameType = 1, .difficulty = 5}},
      {"monsters 3", {.gameType = 1, .monsters = 3}},
      {"a path for a user map", {.gameType = 1, .userMap = 1, .userMapName = "../E1M1"}},
      {"a folder for a user map", {.gameType = 1, .userMap = 1, .userMapName = "MAPS\\E1M1"}},
      {"a drive for a user map", {.gameType = 1, .userMap = 1, .userMapName = "C:E1M1"}},
  };
  for (const auto& r : kRows) {
    gNetGameSettings = r.settings;
    // Made anew for a row, so a message caught earlier cannot satisfy this one's check.
    ErrorCatcher errors;
    BeginLevel(&gGameSettings);
    EXPECT_EQ(errors.message(), "Invalid network game settings") << r.what;
    EXPECT_EQ(gGameStarted, 0) << r.what;
  }
}

// The highest values of each setting are a game; a team game's messages go
// below its frag bar, other games leave them where they are.
TEST_F(LevelStart, NetworkSettingsAtTheirLimitsStartTheGame) {
  // No screen here (an earlier test may have left one): the window the
  // messages are kept in is the standard one.
  const auto window = gScaledWindow;
  const int32_t screenWidth = xdim, screenHeight = ydim;
  xdim = ydim = 0;
  gScaledWindow.left = gScaledWindow.top = 0;
  gScaledWindow.right = 319;
  gScaledWindow.bottom = 199;
  for (uint8_t type : {1, 2, 3}) {
    SCOPED_TRACE(int(type));
    gNetGameSettings = NetGameSettings();
    gNetGameSettings.gameType = type;
    gNetGameSettings.difficulty = 4;
    gNetGameSettings.monsters = 2;
    gGameSettings.gameType = type;
    // Reset before each start, because the team game moves the messages and the other types leave
    // the position as they find it.
    gMessageList.x = gMessageList.y = 0;
    BeginLevel(&gGameSettings);
    ASSERT_EQ(gGameStarted, 1);
    EXPECT_EQ(gGameSettings.difficulty, 4);
    EXPECT_EQ(gGameSettings.monsters, 2);
    // Type 3 is the team game, and its frag bar pushes the messages down to 15.
    EXPECT_EQ(gMessageList.y, type == 3 ? 15 : 0);
  }
  // The window and screen size are globals shared with the other tests in the process, so they are
  // put back.
  gScaledWindow = window;
  xdim = screenWidth;
  ydim = screenHeight;
}

}  // namespace
