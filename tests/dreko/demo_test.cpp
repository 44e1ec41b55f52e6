// Demos on the kit's sample level: a recorded run plays back tick for tick,
// the file's layout, refused files, the demo list and the loop, and the
// state playback borrows given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/dreko/game_world.h"
#include "tests/support/error_catcher.h"

namespace {

PlayerInput ScriptedInput(int tick, int player) {
  PlayerInput in;
  in.forward = int8_t((tick + 17 * player) % 80 < 50 ? 8 : -3);
  in.turn = int16_t((tick + 5 * player) % 40 < 8 ? -80 : 0);
  in.strafe = int8_t(tick % 30 < 5 ? 4 : 0);
  if (tick % 19 == 0) in.buttons |= kButtonJump;
  if (tick % 33 == 3) in.actions |= kActionOpen;
  // A pause from tick 60 to tick 75: those ticks are in the demo too.
  if (player == 0 && (tick == 60 || tick == 75)) in.actions |= kActionPause;
  return in;
}

// Runs one recorded tick as the main loop does: every connected player's
// input at its FIFO head, then the tick.
void RecordedTick(int tick) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    gFifoInput[gNetFifoHead[p] % kInputFifoSize][p] = ScriptedInput(tick, p);
    gNetFifoHead[p]++;
  }
  RunGameTick();
}

// The settings of a network game, with the other machine at every barrier
// already.
void NetworkGame(uint8_t gameType) {
  gNetGameSettings = NetGameSettings();
  gNetGameSettings.gameType = gameType;
  gNetGameSettings.difficulty = 2;
  gNetGameSettings.monsters = 1;
  for (int32_t& n : gBarrierCount[1]) n = 1000;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> data;
  plt::ReadWholeFile(path, &data);
  return data;
}

class Demo : public ::testing::Test {
 protected:
  void TearDown() override {
    gDemo.Finish();
    gDemo.playbackNamed = false;
    gDemo.demoCount = 0;
    gDemo.demoIndex = 0;
    gNetGameSettings = NetGameSettings();
  }

  // Records ticks from the level start; the state hash after each.
  std::vector<uint32_t> Record(const char* name, int ticks) {
    EXPECT_TRUE(gDemo.Create(name));
    // A level start ends a recording begun in another level.
    gGameStarted = 0;
    world_.StartLevel(0, 0);
    std::vector<uint32_t> hashes;
    for (int t = 0; t < ticks; t++) {
      RecordedTick(t);
      hashes.push_back(gameStateHash());
    }
    gDemo.Finish();
    return hashes;
  }

  std::vector<uint32_t> Play(int ticks) {
    std::vector<uint32_t> hashes;
    for (int t = 0; t < ticks && gDemo.PlaybackTick(); t++) hashes.push_back(gameStateHash());
    return hashes;
  }

  GameWorld world_;
};

TEST_F(Demo, PlaybackRunsTheRecordedTicksAlike) {
  std::vector<uint32_t> recorded = Record("RUN.DEM", 200);
  ASSERT_EQ(gGameSettings.gameType, 0);
  gGameStarted = 0;
  ASSERT_TRUE(gDemo.SetupPlayback("RUN.DEM"));
  std::vector<uint32_t> played = Play(200);
  EXPECT_EQ(played, recorded);
  // The pause of the recording is in the demo: the world stood still.
  EXPECT_EQ(recorded[61], recorded[70]);
}

TEST_F(Demo, TwoPlayersOfACooperativeGamePlayBackOnOneMachine) {
  world_.AddSecondPlayer(1);
  NetworkGame(1);
  std::vector<uint32_t> recorded = Record("TWO.DEM", 120);
  std::vector<uint8_t> file = FileBytes("TWO.DEM");
  EXPECT_EQ(GetLE32s(file.data() + 10), 240);
  EXPECT_EQ(GetLE32s(file.data() + 14), 2);
  EXPECT_EQ(file.size(), size_t(kDemoHeaderSize + 240 * kPlayerInputSize));

  // A single-player machine plays it, and is single-player again after.
  gNetPlayers = 1;
  gConnectNext[0] = -1;
  gConnectCount = 1;
  gGameSettings.gameType = 0;
  ASSERT_TRUE(gDemo.SetupPlayback("TWO.DEM"));
  EXPECT_EQ(Play(120), recorded);
  EXPECT_EQ(gNetPlayers, 2);
  gDemo.Finish();
  EXPECT_EQ(gNetPlayers, 1);
  EXPECT_EQ(gConnectNext[0], -1);
  EXPECT_EQ(gConnectCount, 1);
  EXPECT_EQ(gGameSettings.gameType, 0);
}

// A player leaves a recorded network game: the demo keeps a record for it on
// every later tick, marked, and playback removes it before the same tick.
TEST_F(Demo, APlayerLeavingARecordedGameLeavesOnTheSameTickInPlayback) {
  world_.AddSecondPlayer(2);
  NetworkGame(2);
  const int kLeaves = 50, kTicks = 120;
  EXPECT_TRUE(gDemo.Create("LEFT.DEM"));
  gGameStarted = 0;
  world_.StartLevel(0, 0);
  std::vector<uint32_t> recorded;
  for (int t = 0; t < kTicks; t++) {
    if (t == kLeaves) netPlayerLeave(1);  // as the main loop applies a departure
    RecordedTick(t);
    recorded.push_back(gameStateHash());
  }
  gDemo.Finish();
  ASSERT_EQ(gNetPlayers, 1);
  std::vector<uint8_t> file = FileBytes("LEFT.DEM");
  ASSERT_EQ(file.size(), size_t(kDemoHeaderSize + 2 * kTicks * kPlayerInputSize));
  auto record = [&](int tick, int player) {
    PlayerInput in;
    PlayerInputRead(&in, file.data() + kDemoHeaderSize + (2 * tick + player) * kPlayerInputSize);
    return in;
  };
  EXPECT_EQ(record(kLeaves - 1, 1), ScriptedInput(kLeaves - 1, 1));
  for (int t = kLeaves; t < kTicks; t++) ASSERT_EQ(record(t, 1).flags, kDemoDeparted) << "tick " << t;
  EXPECT_EQ(record(kLeaves, 0), ScriptedInput(kLeaves, 0));

  // Played on a machine of the game: both players, then one.
  world_.AddSecondPlayer(2);
  gGameStarted = 0;
  ASSERT_TRUE(gDemo.SetupPlayback("LEFT.DEM"));
  std::vector<uint32_t> played;
  for (int t = 0; t < kTicks && gDemo.PlaybackTick(); t++) {
    played.push_back(gameStateHash());
    EXPECT_EQ(gNetPlayers, t < kLeaves ? 2 : 1) << "tick " << t;
  }
  EXPECT_EQ(played, recorded);
}

// The second player's demo, in which the first one leaves: playback views
// the recorder, and a single-player machine views its own player again
// after it (the departure moved the view to the recorder).
TEST_F(Demo, PlaybackViewsTheRecorderAndGivesTheViewBack) {
  world_.AddSecondPlayer(2);
  NetworkGame(2);
  for (int32_t& n : gBarrierCount[0]) n = 1 << 20;
  myconnectindex = 1;
  EXPECT_TRUE(gDemo.Create("SECOND.DEM"));
  gGameStarted = 0;
  world_.StartLevel(0, 0);
  for (int t = 0; t < 40; t++) {
    if (t == 20) netPlayerLeave(0);
    RecordedTick(t);
  }
  gDemo.Finish();

  myconnectindex = 0;
  gNetPlayers = 1;
  gConnectFirst = 0;
  gConnectNext[0] = gConnectNext[1] = -1;
  gConnectCount = 1;
  gGameSettings.gameType = 0;
  gViewIndex = gViewedPlayer = 0;
  ASSERT_TRUE(gDemo.SetupPlayback("SECOND.DEM"));
  ASSERT_EQ(Play(10).size(), 10u);
  EXPECT_EQ(gViewedPlayer, 1);
  ASSERT_EQ(Play(20).size(), 20u);
  EXPECT_EQ(gNetPlayers, 1) << "the first player left";
  gDemo.StopPlayback();
  EXPECT_EQ(myconnectindex, 0);
  EXPECT_EQ(gViewIndex, 0);
  EXPECT_EQ(gViewedPlayer, 0);
}

TEST_F(Demo, AFullBufferIsWrittenOnceAndTheHeaderCountsTheRecords) {
  ASSERT_TRUE(gDemo.Create("FULL.DEM"));
  world_.StartLevel(0, 0);
  for (int t = 0; t < 1023; t++) RecordedTick(t);
  // Nothing but the header is on disk until the buffer is full.
  ASSERT_TRUE(gDemo.recording);
  RecordedTick(1023);
  gDemo.Finish();
  std::vector<uint8_t> file = FileBytes("FULL.DEM");
  EXPECT_EQ(file.size(), size_t(kDemoHeaderSize + 1024 * kPlayerInputSize));
  DemoFileHeader h;
  DemoHeaderRead(&h, file.data());
  EXPECT_EQ(h.recordCount, 1024);
  EXPECT_EQ(h.players, 1);
  EXPECT_EQ(h.version, 0x0114);
  EXPECT_EQ(h.release, 3);
  EXPECT_EQ(std::memcmp(file.data(), "DEM\x1a", 4), 0);
  PlayerInput last;
  PlayerInputRead(&last, file.data() + file.size() - kPlayerInputSize);
  EXPECT_TRUE(last == ScriptedInput(1023, 0));
}

TEST_F(Demo, DefaultNamesTakeTheFirstFreeNumber) {
  for (const char* n : {"DREKO000.DEM", "DREKO001.DEM"}) ASSERT_TRUE(plt::WriteFileAtomic(n, "x", 1));
  ASSERT_TRUE(gDemo.Create(nullptr));
  world_.StartLevel(0, 0);
  RecordedTick(0);
  gDemo.Finish();
  EXPECT_EQ(FileBytes("DREKO002.DEM").size(), size_t(kDemoHeaderSize + kPlayerInputSize));
  for (int i = 3; i < 8; i++) {
    char n[16];
    std::snprintf(n, sizeof n, "DREKO0%02d.DEM", i);
    ASSERT_TRUE(plt::WriteFileAtomic(n, "x", 1));
  }
  EXPECT_FALSE(gDemo.Create(nullptr));
  EXPECT_FALSE(gDemo.recording);
}

// The header's episode, level and (unless null) map name changed.
void ChangeSettings(std::vector<uint8_t>& d, int32_t episode, int32_t level, const char* map) {
  DemoFileHeader h;
  DemoHeaderRead(&h, d.data());
  h.settings.episode = episode;
  h.settings.level = level;
  if (map) std::snprintf(h.settings.mapFile, sizeof h.settings.mapFile, "%s", map);
  DemoHeaderWrite(h, d.data());
}

struct Craft {
  const char* name;
  void (*apply)(std::vector<uint8_t>& d);
};

const Craft kCrafts[] = {
    {"magic", [](std::vector<uint8_t>& d) { d[3] = 0; }},
    {"release", [](std::vector<uint8_t>& d) { PutLE32(d.data() + 6, 4); }},
    {"no players", [](std::vector<uint8_t>& d) { PutLE32(d.data() + 14, 0); }},
    {"nine players", [](std::vector<uint8_t>& d) { PutLE32(d.data() + 14, 9); }},
    {"negative count", [](std::vector<uint8_t>& d) { PutLE32(d.data() + 10, uint32_t(-2)); }},
    {"connection index", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 18, 8); }},
    {"first connection", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 20, 12); }},
    {"link past the players", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 22, 9); }},
    {"link below the end mark", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 22 + 2 * 5, uint16_t(-2)); }},
    {"circular list", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 22, 0); }},
    {"list longer than the players",
     [](std::vector<uint8_t>& d) {
       PutLE16(d.data() + 22, 1);
       PutLE16(d.data() + 24, uint16_t(-1));
     }},
    {"map name without its end", [](std::vector<uint8_t>& d) { std::memset(d.data() + 38 + 10, 'M', 144); }},
    {"episode beyond the table", [](std::vector<uint8_t>& d) { ChangeSettings(d, kMaxEpisodes, 0, nullptr); }},
    {"negative level", [](std::vector<uint8_t>& d) { ChangeSettings(d, 0, -1, nullptr); }},
    {"level beyond the table", [](std::vector<uint8_t>& d) { ChangeSettings(d, 0, kMaxLevels, nullptr); }},
    {"header cut", [](std::vector<uint8_t>& d) { d.resize(300); }},
    {"no records", [](std::vector<uint8_t>& d) { d.resize(kDemoHeaderSize); }},
};

class CraftedDemo : public Demo, public ::testing::WithParamInterface<Craft> {};

TEST_P(CraftedDemo, IsRefused) {
  Record("GOOD.DEM", 10);
  std::vector<uint8_t> data = FileBytes("GOOD.DEM");
  GetParam().apply(data);
  ASSERT_TRUE(plt::WriteFileAtomic("BAD.DEM", data.data(), data.size()));
  const int32_t players = gNetPlayers;
  EXPECT_FALSE(gDemo.SetupPlayback("BAD.DEM"));
  EXPECT_FALSE(gDemo.playing);
  EXPECT_FALSE(gDemo.PlaybackTick());
  EXPECT_EQ(gNetPlayers, players);
}

INSTANTIATE_TEST_SUITE_P(Headers, CraftedDemo, ::testing::ValuesIn(kCrafts), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST_F(Demo, ATruncatedDemoPlaysWhatItHoldsAndRepeats) {
  std::vector<uint32_t> recorded = Record("CUT.DEM", 40);
  std::vector<uint8_t> data = FileBytes("CUT.DEM");
  data.resize(kDemoHeaderSize + 25 * kPlayerInputSize + 7);
  ASSERT_TRUE(plt::WriteFileAtomic("CUT.DEM", data.data(), data.size()));
  ASSERT_TRUE(gDemo.SetupPlayback("CUT.DEM"));
  std::vector<uint32_t> played = Play(50);
  ASSERT_EQ(played.size(), 50u);
  // 25 ticks, then the level starts again from the header.
  EXPECT_EQ(std::vector<uint32_t>(played.begin(), played.begin() + 25),
            std::vector<uint32_t>(recorded.begin(), recorded.begin() + 25));
  EXPECT_EQ(std::vector<uint32_t>(played.begin() + 25, played.end()),
            std::vector<uint32_t>(recorded.begin(), recorded.begin() + 25));
}

// Cut inside a tick of a two-player demo: the half tick is never played
// (its second record lies past the file's data).
TEST_F(Demo, ATwoPlayerDemoCutInsideATickStopsAtTheLastWholeOne) {
  world_.AddSecondPlayer(1);
  NetworkGame(1);
  std::vector<uint32_t> recorded = Record("CUT2.DEM", 30);
  std::vector<uint8_t> data = FileBytes("CUT2.DEM");
  data.resize(kDemoHeaderSize + (2 * 20 + 1) * kPlayerInputSize);
  ASSERT_TRUE(plt::WriteFileAtomic("CUT2.DEM", data.data(), data.size()));
  gNetPlayers = 1;
  gConnectNext[0] = -1;
  gConnectCount = 1;
  gGameSettings.gameType = 0;
  ASSERT_TRUE(gDemo.SetupPlayback("CUT2.DEM"));
  std::vector<uint32_t> played = Play(22);
  ASSERT_EQ(played.size(), 22u);
  EXPECT_EQ(std::vector<uint32_t>(played.begin(), played.begin() + 20),
            std::vector<uint32_t>(recorded.begin(), recorded.begin() + 20));
  EXPECT_EQ(played[20], recorded[0]) << "the level starts again after 20 ticks";
  EXPECT_EQ(played[21], recorded[1]);
}

TEST_F(Demo, TheListHoldsFiveDemosInNameOrderAndTheLoopCyclesThem) {
  Record("DREKO003.DEM", 6);
  std::vector<uint8_t> good = FileBytes("DREKO003.DEM");
  auto put = [&](const char* name, void (*change)(std::vector<uint8_t>&)) {
    std::vector<uint8_t> d = good;
    if (change) change(d);
    ASSERT_TRUE(plt::WriteFileAtomic(name, d.data(), d.size()));
  };
  put("DREKO001.DEM", [](std::vector<uint8_t>& d) { PutLE32(d.data() + 6, 2); });       // other release
  put("DREKO000.DEM", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 4, 0x0101); });  // other version
  put("DREKO002.DEM", [](std::vector<uint8_t>& d) { d.resize(kDemoHeaderSize + 3 * kPlayerInputSize); });
  put("DREKO005.DEM", nullptr);
  put("DREKO006.DEM", nullptr);
  put("DREKO007.DEM", nullptr);
  gDemo.ScanDemos();
  ASSERT_EQ(gDemo.demoCount, 5);
  const char* expect[] = {"DREKO000.DEM", "DREKO002.DEM", "DREKO003.DEM", "DREKO005.DEM", "DREKO006.DEM"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(gDemo.demoNames[i], expect[i]);

  // The loop: the first entry, then the next one when its records are used.
  ASSERT_TRUE(gDemo.SetupPlayback(nullptr));
  EXPECT_EQ(Play(6).size(), 6u);
  EXPECT_EQ(gDemo.demoIndex, 1);
  ASSERT_TRUE(gDemo.playing);
  EXPECT_EQ(Play(3).size(), 3u);
  EXPECT_EQ(gDemo.demoIndex, 2);
  for (int i = 0; i < 3; i++) gDemo.NextDemo();
  EXPECT_EQ(gDemo.demoIndex, 0);
  EXPECT_TRUE(gDemo.playing);
}

TEST_F(Demo, ANamedDemoPlaysAloneAmongOthers) {
  Record("DREKO000.DEM", 5);
  Record("MINE.DEM", 8);
  gDemo.ScanDemos();
  ASSERT_EQ(gDemo.demoCount, 1);
  ASSERT_TRUE(gDemo.SetupPlayback("MINE.DEM"));
  EXPECT_TRUE(gDemo.playbackNamed);
  // It repeats instead of going on to the list.
  EXPECT_EQ(Play(20).size(), 20u);
  EXPECT_EQ(gDemo.recordCount, 4);
  EXPECT_EQ(gDemo.demoIndex, 0);
}

// The demo's settings are borrowed: when playback stops, the game's own
// difficulty, episode, level and game type come back.
TEST_F(Demo, StoppingPlaybackPutsTheGamesOwnSettingsBack) {
  world_.AddSecondPlayer(2);
  NetworkGame(2);
  gNetGameSettings.difficulty = 3;
  Record("NET.DEM", 10);
  gNetPlayers = 1;
  gConnectNext[0] = -1;
  gConnectCount = 1;
  GameSettings own = gGameSettings;
  own.gameType = 0;
  own.difficulty = 1;
  own.episode = 0;
  own.level = 1;
  gGameSettings = own;
  gOptions.skill = 1;
  ASSERT_TRUE(gDemo.SetupPlayback("NET.DEM"));
  Play(3);
  EXPECT_EQ(gGameSettings.gameType, 2);
  EXPECT_EQ(gGameSettings.difficulty, 3);
  EXPECT_EQ(gGameSettings.level, 0);
  gDemo.StopPlayback();
  EXPECT_FALSE(gDemo.playing);
  EXPECT_EQ(gGameSettings.gameType, 0);
  EXPECT_EQ(gGameSettings.difficulty, 1);
  EXPECT_EQ(gGameSettings.episode, 0);
  EXPECT_EQ(gGameSettings.level, 1);
  EXPECT_EQ(gOptions.skill, 1);
  EXPECT_EQ(gNetPlayers, 1);
}

// A demo whose level cannot start is refused with a message before the
// level is touched, never with a fatal error: a named one ends playback,
// the loop goes on without it (and a scan leaves out one whose map is gone).
TEST_F(Demo, ADemoWhoseLevelCannotStartIsRefused) {
  Record("GOOD.DEM", 6);
  std::vector<uint8_t> good = FileBytes("GOOD.DEM");
  ASSERT_TRUE(plt::WriteFileAtomic("FOREIGN.MAP", "not a map of this game", 22));
  const struct {
    const char* what;
    int32_t episode, level;
    const char* map;
  } kCases[] = {
      {"missing map", 0, 0, "NOSUCH"},
      {"foreign map", 0, 0, "FOREIGN"},
      {"damaged name", 0, 0, "E1\x01M1"},
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> d = good;
    ChangeSettings(d, c.episode, c.level, c.map);
    ASSERT_TRUE(plt::WriteFileAtomic("BAD.DEM", d.data(), d.size()));
    gGameSettings.difficulty = 1;
    ErrorCatcher catcher;
    ASSERT_TRUE(gDemo.SetupPlayback("BAD.DEM")) << c.what;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gDemo.PlaybackTick()) << c.what;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(catcher.message(), "") << c.what;
    EXPECT_NE(out.find("Cannot play the demo BAD.DEM: "), std::string::npos) << c.what << out;
    EXPECT_FALSE(gDemo.playing) << c.what;
    EXPECT_EQ(gGameSettings.difficulty, 1) << c.what;
    gDemo.playbackNamed = false;
  }

  // In the loop: a missing map leaves the demo out at the scan; one whose
  // map is gone by its turn is dropped then, and the next one plays.
  std::vector<uint8_t> d = good;
  ChangeSettings(d, 0, 0, "NOSUCH");
  ASSERT_TRUE(plt::WriteFileAtomic("DREKO000.DEM", d.data(), d.size()));
  ASSERT_TRUE(plt::WriteFileAtomic("DREKO001.DEM", good.data(), good.size()));
  ASSERT_TRUE(plt::WriteFileAtomic("DREKO002.DEM", good.data(), good.size()));
  testing::internal::CaptureStdout();
  gDemo.ScanDemos();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The demo DREKO000.DEM is left out of the loop: its map is not in the archive"), std::string::npos)
      << out;
  ASSERT_EQ(gDemo.demoCount, 2);
  ASSERT_TRUE(plt::WriteFileAtomic("DREKO001.DEM", d.data(), d.size()));
  ASSERT_TRUE(gDemo.SetupPlayback(nullptr));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Play(4).size(), 4u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gDemo.demoCount, 1);
  EXPECT_STREQ(gDemo.demoNames[0], "DREKO002.DEM");
  EXPECT_TRUE(gDemo.playing);
}

// The tick draws a sync record, a number from the game's generator, every
// 8 x moves-per-packet ticks.  A demo keeps the moves per packet it was
// recorded with (where its settings hold the save byte count, so not the
// size of a quick save made before) and plays with them whatever the
// playing program's, which it gives back.
TEST_F(Demo, ADemoPlaysWithTheMovesPerPacketItWasRecordedWith) {
  const struct {
    int32_t recorded, playing;
  } kRows[] = {{2, 1}, {4, 1}, {1, 4}, {4, 2}};
  for (const auto& row : kRows) {
    std::string what = "recorded with " + std::to_string(row.recorded) + ", played with " + std::to_string(row.playing);
    gOptions.movesPerPacket = row.recorded;
    gGameSettings.saveByteCount = 250000;
    std::vector<uint32_t> recorded = Record("MOVES.DEM", 40);
    std::vector<uint8_t> file = FileBytes("MOVES.DEM");
    EXPECT_EQ(GetLE32s(file.data() + 38 + 336), row.recorded) << what;
    gOptions.movesPerPacket = row.playing;
    gGameStarted = 0;
    ASSERT_TRUE(gDemo.SetupPlayback("MOVES.DEM")) << what;
    EXPECT_EQ(Play(40), recorded) << what;
    EXPECT_EQ(gOptions.movesPerPacket, row.recorded) << what;
    gDemo.Finish();
    EXPECT_EQ(gOptions.movesPerPacket, row.playing) << what;
  }
}

// A demo written before holds 0 where the moves per packet now are, or the
// byte count of a quick save: it plays with the program's own, as it did.
TEST_F(Demo, ADemoWrittenBeforePlaysWithTheProgramsMovesPerPacket) {
  gOptions.movesPerPacket = 2;
  std::vector<uint32_t> recorded = Record("NEW.DEM", 40);
  for (int32_t held : {0, 250000, -1, 5}) {
    std::vector<uint8_t> d = FileBytes("NEW.DEM");
    PutLE32(d.data() + 38 + 336, uint32_t(held));
    ASSERT_TRUE(plt::WriteFileAtomic("OLD.DEM", d.data(), d.size()));
    for (int32_t own : {2, 1}) {
      gOptions.movesPerPacket = own;
      gGameStarted = 0;
      ASSERT_TRUE(gDemo.SetupPlayback("OLD.DEM")) << held;
      std::vector<uint32_t> played = Play(40);
      gDemo.Finish();
      if (own == 2)
        EXPECT_EQ(played, recorded) << held;
      else
        EXPECT_NE(played, recorded) << held << ": played with 2 moves per packet";
      EXPECT_EQ(gOptions.movesPerPacket, own) << held;
    }
  }
}

// Each playback borrows the settings afresh: a choice made between two
// demos comes back after the second.
TEST_F(Demo, EachPlaybackGivesBackTheSettingsItFound) {
  Record("LOOP.DEM", 5);
  for (int32_t skill : {1, 3}) {
    gOptions.skill = skill;
    ASSERT_TRUE(gDemo.SetupPlayback("LOOP.DEM"));
    EXPECT_EQ(Play(2).size(), 2u);
    gDemo.StopPlayback();
    EXPECT_EQ(gOptions.skill, skill);
  }
}

}  // namespace
