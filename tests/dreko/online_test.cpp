// The online services' transports over their emulations: MPATH and HEAT
// (the resident driver's queues), ENGAGE (the driver block) and the TEN
// glue (a scripted arena); and the shipped program, where none of them
// exists and choosing one ends start-up with the service's own message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/args.h"
#include "platform/netdriver.h"
#include "platform/online_services.h"
#include "src/config.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/engage.h"
#include "src/heat.h"
#include "src/lib/bytes.h"
#include "src/mpath.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/tendreko.h"
#include "tests/dreko/game_world.h"
#include "tests/dreko/online_emulation.h"
#include "tests/support/build_paths.h"
#include "tests/support/error_catcher.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs as machine `me` of a service: its driver installed.
class Online : public ::testing::Test {
 protected:
  void TearDown() override {
    plt::MpathDriverInstall(nullptr);
    plt::EngageBlockInstall(nullptr);
    plt::TenLibraryInstall(nullptr);
    heatResetState();
    tenResetState();
    plt::SetArgs(0, nullptr);
  }
  GameWorld world_;
};

Bytes Received(int32_t (*receive)(int32_t*, uint8_t*, int32_t), int32_t* source, int32_t size = kNetPacketSize) {
  uint8_t buffer[2048];
  int32_t n = receive(source, buffer, size);
  return Bytes(buffer, buffer + (n > 0 ? n : 0));
}

// ---- MPATH ---------------------------------------------------------------------

TEST_F(Online, MpathStartUpResults) {
  EXPECT_EQ(mpathInit(), -1) << "no driver";
  EmulatedMpathService service(2, false);
  EmulatedMpath& d = service.Driver(1);
  plt::MpathDriverInstall(&d);
  d.present = false;
  EXPECT_EQ(mpathInit(), -1);
  d.present = true;
  d.infoSize = 30;
  EXPECT_EQ(mpathInit(), -2);
  d.infoSize = 28;
  d.playerInfo.resize(24);
  EXPECT_EQ(mpathInit(), -3) << "player information of 24 bytes";
  d.playerInfo.resize(20);
  PutLE32(d.playerInfo.data() + 16, 9);
  EXPECT_EQ(mpathInit(), -3) << "nine players";
  PutLE32(d.playerInfo.data() + 16, 2);
  ASSERT_EQ(mpathInit(), 0);
  // Driver player 2 is connection 1; driver player 1 is the first, 0.
  EXPECT_EQ(myconnectindex, 1);
  EXPECT_EQ(gConnectFirst, 0);
  EXPECT_EQ(gConnectNext[0], 1);
  EXPECT_EQ(gConnectNext[1], -1);
  EXPECT_EQ(gConnectCount, 2);
  EXPECT_EQ(gOnlineService, kServiceMpath);
  EXPECT_EQ(gOptions.movesPerPacket, 4);
}

// Eight players fit the eight-entry tables: driver player 8 is connection 7.
TEST_F(Online, MpathEightPlayers) {
  EmulatedMpathService service(8, false);
  plt::MpathDriverInstall(&service.Driver(7));
  ASSERT_EQ(mpathInit(), 0);
  EXPECT_EQ(myconnectindex, 7);
  int n = 0;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) EXPECT_EQ(p, n++);
  EXPECT_EQ(n, 8);
}

TEST_F(Online, MpathCarriesPackets) {
  EmulatedMpathService service(3, false);
  plt::MpathDriverInstall(&service.Driver(0));
  ASSERT_EQ(mpathInit(), 0);
  mpathSend(2, Bytes{1, 2, 3}.data(), 3);
  mpathSend(-1, Bytes{9}.data(), 1);
  EXPECT_EQ(service.Driver(0).Queued(plt::kMpathFreeSend), 16) << "the buffers came back";
  plt::MpathDriverInstall(&service.Driver(2));
  int32_t source;
  EXPECT_EQ(Received(mpathReceive, &source), (Bytes{1, 2, 3}));
  EXPECT_EQ(source, 0);
  EXPECT_EQ(Received(mpathReceive, &source), Bytes{9});
  EXPECT_TRUE(Received(mpathReceive, &source).empty());
  plt::MpathDriverInstall(&service.Driver(1));
  EXPECT_EQ(Received(mpathReceive, &source), Bytes{9}) << "the broadcast";
  // Longer than the caller's buffer, a header cut short, a source of no
  // player: dropped.
  EmulatedMpath& d = service.Driver(1);
  d.Deliver(Bytes{1, 0, 0, 0, 5, 6, 7});
  EXPECT_TRUE(Received(mpathReceive, &source, 2).empty());
  d.Deliver(Bytes{1, 0});
  EXPECT_TRUE(Received(mpathReceive, &source).empty());
  d.Deliver(Bytes{0, 0, 0, 0, 5});
  EXPECT_TRUE(Received(mpathReceive, &source).empty());
  EXPECT_EQ(d.Queued(plt::kMpathHeld), 0) << "every buffer given back";
}

TEST_F(Online, MpathControlReplyLargerThanTheRoom) {
  EmulatedMpathService service(2, false);
  EmulatedMpath& d = service.Driver(0);
  plt::MpathDriverInstall(&d);
  uint8_t room[8];
  int32_t size = sizeof room;
  mpathControl(1, room, &size);
  EXPECT_EQ(size, 0);
  uint8_t info[20];
  size = sizeof info;
  d.controlStatus = 5;
  mpathControl(1, info, &size);
  EXPECT_EQ(size, 0) << "a failed request";
  d.controlStatus = 0;
  size = sizeof info;
  mpathControl(1, info, &size);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(d.Queued(plt::kMpathFreeControl), 4);
}

// A machine 30 frames ahead of the slowest waits 3 clock units, then moves
// its clock back by 3; 200 behind it is not ready; the wait is at most 8.
TEST_F(Online, MpathTiming) {
  EmulatedMpathService service(3, false);
  EmulatedMpath& d = service.Driver(0);
  plt::MpathDriverInstall(&d);
  ASSERT_EQ(mpathInit(), 0);
  d.onIdle = [] { gGameClock.fetch_add(1); };
  const struct {
    uint32_t mine, slowest;
    bool ready;
    int32_t waited;
  } kRows[] = {{30, 0, true, 3}, {9, 0, true, 0}, {150, 60, true, 8}, {201, 0, false, 0}, {200, 0, true, 8}};
  for (const auto& r : kRows) {
    gNetFifoHead[0] = r.mine;
    gNetFifoHead[1] = r.mine;
    gNetFifoHead[2] = r.slowest;
    gGameClock.store(100);
    d.idleCalls = 0;
    EXPECT_EQ(mpathTiming(), r.ready) << r.mine;
    EXPECT_EQ(d.idleCalls, r.waited) << r.mine;
    EXPECT_EQ(gGameClock.load(), 100) << "waited, then moved back: " << r.mine;
  }
}

// ---- HEAT ----------------------------------------------------------------------

TEST_F(Online, HeatStartUp) {
  EXPECT_EQ(heatInit(), -1);
  EmulatedMpathService service(2, true);
  EmulatedMpath& d = service.Driver(1);
  plt::MpathDriverInstall(&d);
  d.playerInfo.resize(28);
  EXPECT_EQ(heatInit(), -2);
  d.playerInfo.resize(20);
  ASSERT_EQ(heatInit(), 1);
  EXPECT_EQ(myconnectindex, 1);
  EXPECT_EQ(gConnectFirst, 0);
  EXPECT_EQ(gConnectCount, 2);
  EXPECT_EQ(gOnlineService, kServiceHeat);
}

TEST_F(Online, HeatReportsADesyncOnce) {
  EmulatedMpathService service(2, true);
  plt::MpathDriverInstall(&service.Driver(0));
  ASSERT_EQ(heatInit(), 1);
  gOutOfSync = 1;
  int32_t source;
  Received(heatReceive, &source);
  Received(heatReceive, &source);
  plt::MpathDriverInstall(&service.Driver(1));
  EXPECT_EQ(Received(heatReceive, &source), (Bytes{0xFE, 'H', 0xF1}));
  EXPECT_EQ(source, 0);
  EXPECT_TRUE(Received(heatReceive, &source).empty()) << "once";
  gOutOfSync = 0;
}

// A machine that only receives takes at most one packet every second call
// after three.
TEST_F(Online, HeatPacesAMachineThatOnlyReceives) {
  EmulatedMpathService service(2, true);
  plt::MpathDriverInstall(&service.Driver(0));
  ASSERT_EQ(heatInit(), 1);
  for (int i = 0; i < 6; i++) service.Driver(0).Deliver(Bytes{1, uint8_t(i)});
  int32_t source;
  std::vector<int> got;
  for (int call = 0; call < 7; call++) got.push_back(int(Received(heatReceive, &source).size()));
  EXPECT_EQ(got, (std::vector<int>{1, 1, 1, 0, 1, 0, 1}));
  // A send starts the count again.
  heatSend(1, Bytes{7}.data(), 1);
  EXPECT_EQ(Received(heatReceive, &source), Bytes{5});
}

TEST_F(Online, HeatDropsWhatFindsNoRoom) {
  EmulatedMpathService service(2, true, 0);
  EmulatedMpath& d = service.Driver(0);
  plt::MpathDriverInstall(&d);
  ASSERT_EQ(heatInit(), 1);
  d.status[3] = 0;
  heatSend(1, Bytes{1, 2}.data(), 2);
  EXPECT_EQ(service.Driver(1).Queued(plt::kMpathReceived), 0);
  EXPECT_EQ(d.Queued(plt::kMpathHeld), 0);
}

// The service's match-over message ends the game at the end of the pass,
// after the end screen has started; the same bytes from a player are only
// a packet (nobody may end everyone's match).
TEST_F(Online, HeatMatchOver) {
  EmulatedMpathService service(2, true);
  EmulatedMpath& d = service.Driver(0);
  plt::MpathDriverInstall(&d);
  ASSERT_EQ(heatInit(), 1);
  gNetPlayers = 2;
  gStartNewGame = 1;
  int32_t source;
  d.Deliver(Bytes{1, 0xFE, 'H', 0xF0});
  EXPECT_EQ(Received(heatReceive, &source), (Bytes{0xFE, 'H', 0xF0}));
  EXPECT_EQ(gLaunchedHeat, 0);
  d.Deliver(Bytes{kHeatServiceSource, 0xFE, 'H', 0xF0});
  EXPECT_TRUE(Received(heatReceive, &source).empty());
  EXPECT_EQ(gLaunchedHeat, 1);
  EXPECT_EQ(gEndGameMgr.active, 1);
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gNetPlayers, 1);
  gLaunchedHeat = 0;
}

// In a team game the match ends with each player credited its team's score;
// in other games the frags stay each player's own.
TEST_F(Online, HeatMatchOverCreditsTeamScoresInTeamGamesOnly) {
  const struct {
    uint8_t gameType;
    int32_t frags0, frags1;
  } kRows[] = {{3, 7, 4}, {2, 1, 2}};
  for (const auto& row : kRows) {
    EmulatedMpathService service(2, true);
    EmulatedMpath& d = service.Driver(0);
    plt::MpathDriverInstall(&d);
    ASSERT_EQ(heatInit(), 1);
    gNetPlayers = 2;
    gGameSettings.gameType = row.gameType;
    gPlayerTable[0].team = 8;  // team 0: only the low bits name the team
    gPlayerTable[1].team = 1;
    gPlayerTable[0].fragCount = 1;
    gPlayerTable[1].fragCount = 2;
    gTeamScore[0] = 7;
    gTeamScore[1] = 4;
    int32_t source;
    d.Deliver(Bytes{kHeatServiceSource, 0xFE, 'H', 0xF0});
    EXPECT_TRUE(Received(heatReceive, &source).empty());
    EXPECT_EQ(gLaunchedHeat, 1);
    EXPECT_EQ(gPlayerTable[0].fragCount, row.frags0) << "game type " << int(row.gameType);
    EXPECT_EQ(gPlayerTable[1].fragCount, row.frags1) << "game type " << int(row.gameType);
    gLaunchedHeat = 0;
    plt::MpathDriverInstall(nullptr);
  }
  gTeamScore[0] = gTeamScore[1] = 0;
}

// ---- ENGAGE --------------------------------------------------------------------

class Engage : public Online {
 protected:
  void SetUp() override {
    links_[0] = net_.Link(0);
    links_[1] = net_.Link(1);
    plt::NetDriverAttach(&blocks_[0], links_[0].get(), 0, 2);
    plt::NetDriverAttach(&blocks_[1], links_[1].get(), 1, 2);
  }
  void TearDown() override {
    plt::NetDriverClose(&blocks_[0]);
    plt::NetDriverClose(&blocks_[1]);
    Online::TearDown();
  }
  void As(int player) {
    plt::EngageBlockInstall(&blocks_[player]);
    ASSERT_EQ(engageInit(), 0);
  }

  char* args_[3] = {const_cast<char*>("dreko"), const_cast<char*>("-net"), const_cast<char*>("engage")};
  plt::MemoryNetwork net_{2};
  std::unique_ptr<plt::DatagramLink> links_[2];
  plt::CommBlock blocks_[2];
};

TEST_F(Engage, StartUp) {
  EXPECT_EQ(engageInit(), 1) << "no net on the command line";
  plt::SetArgs(3, args_);
  EXPECT_EQ(engageInit(), 1) << "no driver behind it";
  As(0);
  EXPECT_EQ(myconnectindex, 0) << "the block's player 1 is connection 0";
  EXPECT_EQ(gConnectFirst, 0);
  EXPECT_EQ(gConnectCount, 2);
  EXPECT_EQ(gOnlineService, kServiceEngage);
  blocks_[1].numplayers = 9;
  plt::EngageBlockInstall(&blocks_[1]);
  EXPECT_EQ(engageInit(), 1) << "nine players";
}

TEST_F(Engage, CarriesPackets) {
  plt::SetArgs(3, args_);
  As(0);
  EXPECT_EQ(engageSend(-1, Bytes{4, 5}.data(), 2), 0);
  EXPECT_EQ(blocks_[0].other, 0) << "a broadcast goes with other 0";
  Bytes big(2049, 1);
  EXPECT_EQ(engageSend(1, big.data(), int32_t(big.size())), 1);
  EXPECT_EQ(engageSend(1, Bytes(30, 7).data(), 30), 0);
  As(1);
  int32_t source;
  EXPECT_EQ(Received(engageReceive, &source), (Bytes{4, 5}));
  EXPECT_EQ(source, 0);
  EXPECT_TRUE(Received(engageReceive, &source, 20).empty()) << "longer than the buffer";
  EXPECT_TRUE(Received(engageReceive, &source).empty());
}

// ---- TEN -----------------------------------------------------------------------

class Ten : public Online {
 protected:
  void SetUp() override { plt::TenLibraryInstall(&arena_); }
  // Two players: the game created on this machine (player 0), then the
  // other joining.
  void Join(const std::string& options = "pmax '2' game '1' epis '0' levl '1' ") {
    arena_.events.push_back([options](const plt::TenRoutines& r) { r.gameJoined("created", options.c_str(), "ALICE"); });
    arena_.events.push_back([](const plt::TenRoutines& r) { r.playerJoined(0, true, "name 'ALICE' ", "created"); });
    arena_.events.push_back([](const plt::TenRoutines& r) { r.playerJoined(1, false, "name 'BOB' ", "joined"); });
    arena_.step = 50;
    ASSERT_EQ(tenDrekoInit(), 0);
    arena_.step = 0;
  }
  FakeTenArena arena_;
};

TEST_F(Ten, WithoutTheLibraryStartUpEnds) {
  plt::TenLibraryInstall(nullptr);
  ErrorCatcher errors;
  EXPECT_NE(tenDrekoInit(), 0);
  EXPECT_EQ(errors.message(), "TEN error -1 in tenArInitArena(\"dreko\")");
}

TEST_F(Ten, JoinsAndStarts) {
  Join();
  EXPECT_EQ(arena_.arenaName, "dreko");
  EXPECT_EQ(arena_.options, (std::vector<std::pair<int32_t, int32_t>>{{5, 1}}));
  EXPECT_EQ(gTenCreator, 1);
  EXPECT_EQ(gTenGameStarted, 1);
  EXPECT_EQ(gConnectCount, 2);
  EXPECT_EQ(myconnectindex, 0);
  EXPECT_EQ(gOnlineService, kServiceTen);
  EXPECT_EQ(gOptions.movesPerPacket, 2);
  EXPECT_EQ(gOptions.netMode, kNetModeBroadcast);
  EXPECT_STREQ(PlayerName, "ALICE");
  EXPECT_EQ(arena_.playerOptions, std::vector<std::string>{"name 'ALICE' "});
  EXPECT_EQ(arena_.gameOptions, std::vector<std::string>{""});
}

// The options become the network game settings; numbers outside their
// tables take the defaults; without "umap" the episode and level start.
TEST_F(Ten, PreGameSettings) {
  const struct {
    const char* options;
    uint8_t gameType, weapons, items, level, userMap;
  } kRows[] = {
      {"pmax '2' game '1' epis '0' levl '1' ", 3, 3, 2, 1, 0},
      {"pmax '2' game '7' wpns '9' itms '-1' ", 2, 3, 2, 0, 0},
      {"pmax '2' game '2' wpns '3' itms '2' umap 'USERMAP' ", 1, 0, 0, 0, 1},
      {"pmax '2' umap 'X' ", 2, 3, 2, 0, 0},
  };
  for (const auto& r : kRows) {
    tenResetState();
    Join(r.options);
    gStartNewGame = 0;
    tenPreGame();
    EXPECT_EQ(gNetGameSettings.gameType, r.gameType) << r.options;
    EXPECT_EQ(gNetGameSettings.weapons, r.weapons) << r.options;
    EXPECT_EQ(gNetGameSettings.items, r.items) << r.options;
    EXPECT_EQ(gNetGameSettings.level, r.level) << r.options;
    EXPECT_EQ(gNetGameSettings.userMap, r.userMap) << r.options;
    EXPECT_EQ(gStartNewGame, 1);
  }
  EXPECT_STREQ(gNetGameSettings.userMapName, "");
}

// The server's timer adjustment of n moves back n x moves per packet x 4.
TEST_F(Ten, ServerTimerAdjustment) {
  Join();
  gGameClock.store(500);
  gTenPrevClock = 500;
  arena_.now = gTenStartMs + 500 * 1000 / 120 + 1;  // in step with the clock
  Bytes message(8);
  PutLE32(message.data(), 1);
  PutLE32(message.data() + 4, 3);
  arena_.routines.receive(kTenServerIndex, message.data(), 8);
  int32_t source;
  EXPECT_TRUE(Received(tenReceive, &source).empty());
  EXPECT_EQ(gGameClock.load(), 476);
  EXPECT_EQ(gTenPrevClock, 476);
}

// The adjustment moves the start time on by as much as the clock went back,
// so that the next correction keeps it instead of undoing it.
TEST_F(Ten, ServerTimerAdjustmentMovesTheStartTime) {
  Join();
  arena_.now = gTenStartMs + 6000;  // the service's clock: 720
  gGameClock.store(720);
  gTenPrevClock = 720;
  const uint32_t start = gTenStartMs;
  Bytes message(8);
  PutLE32(message.data(), 1);
  PutLE32(message.data() + 4, 15);  // 15 moves of 2 x 4 units: 1 second
  arena_.routines.receive(kTenServerIndex, message.data(), 8);
  int32_t source;
  EXPECT_TRUE(Received(tenReceive, &source).empty());
  EXPECT_EQ(gTenStartMs, start + 1000);
  EXPECT_EQ(gGameClock.load(), 600);
  tenAdjustClock();
  EXPECT_EQ(gGameClock.load(), 600) << "the correction keeps the adjustment";
}

// A new level sets the clock back to 0: the next broadcast asks the server to
// sync its clock and starts the service's count again from now; later
// broadcasts ask nothing more.
TEST_F(Ten, ClockSyncRequestAfterTheClockWentBack) {
  Join();
  arena_.now = gTenStartMs + 10000;
  gGameClock.store(1200);
  const Bytes kPacket = {kPacketBroadcastInput, 0, 0, 0, 0, 0};
  tenSend(-1, kPacket.data(), int32_t(kPacket.size()));
  EXPECT_EQ(gTenPrevClock, 1200);
  arena_.sent.clear();
  gGameClock.store(0);
  arena_.now += 5000;
  tenSend(-1, kPacket.data(), int32_t(kPacket.size()));
  ASSERT_EQ(arena_.sent.size(), 2u);
  EXPECT_EQ(arena_.sent[0].to, kTenServerIndex);
  EXPECT_EQ(arena_.sent[0].bytes, (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(arena_.sent[1].to, -1);
  EXPECT_EQ(gTenStartMs, arena_.now) << "counted again from the request";
  EXPECT_EQ(gGameClock.load(), 0) << "in step with the new count";
  EXPECT_EQ(gTenPrevClock, 0);
  arena_.sent.clear();
  gGameClock.store(8);
  tenSend(-1, kPacket.data(), int32_t(kPacket.size()));
  ASSERT_EQ(arena_.sent.size(), 1u);
  EXPECT_EQ(arena_.sent[0].to, -1);
}

// Behind the service's clock at all: corrected; up to 32 ahead: left;
// further ahead: set back.
TEST_F(Ten, ClockFollowsTheService) {
  Join();
  const struct {
    int32_t offset;
    bool corrected;
  } kRows[] = {{-10, true}, {20, false}, {32, false}, {40, true}, {0, false}};
  for (const auto& r : kRows) {
    arena_.now = gTenStartMs + 1200 * 1000 / 120;  // expected 1200
    gGameClock.store(1200 + r.offset);
    tenAdjustClock();
    EXPECT_EQ(gGameClock.load(), r.corrected ? 1200 : 1200 + r.offset) << r.offset;
  }
}

TEST_F(Ten, SyncByteIsTheSumOfTheRecord) {
  const uint32_t kRecord[4] = {0x01020304, 0xFF000000, 0x00000001, 0x80808080};
  EXPECT_EQ(tenSyncByte(kRecord), uint8_t(1 + 2 + 3 + 4 + 0xFF + 1 + 4 * 0x80));
}

// Packets of 128 bytes or more, and a full ring, are dropped with a log line.
TEST_F(Ten, ReceiveRingLimits) {
  Join();
  Bytes big(128, 1);
  arena_.routines.receive(1, big.data(), int32_t(big.size()));
  for (int i = 0; i < kTenRingSize + 5; i++) arena_.routines.receive(1, Bytes{uint8_t(i)}.data(), 1);
  int32_t source;
  int got = 0;
  while (!Received(tenReceive, &source).empty()) got++;
  EXPECT_EQ(got, kTenRingSize - 1);
  bool logged = false;
  for (const std::string& line : arena_.log) logged |= line.find("the receive ring is full") != std::string::npos;
  EXPECT_TRUE(logged);
}

// "tendebug" as a chat text switches the debug display on and goes nowhere.
TEST_F(Ten, DebugSwitch) {
  Join();
  gNetPlayers = 2;
  netSendMessage(0, "tendebug on");
  EXPECT_TRUE(arena_.sent.empty());
  EXPECT_EQ(gTenDebug, 1);
  netSendMessage(0, "hello");
  ASSERT_EQ(arena_.sent.size(), 1u);
  EXPECT_EQ(arena_.sent[0].to, -1);
}

TEST_F(Ten, KillsAreReported) {
  Join();
  tenReportKill("frag 2 killed 1");
  EXPECT_EQ(arena_.results, std::vector<std::string>{"kill '1 0' "});
}

// The status display's text: frags, or with the debug display the jitter
// reserve (this machine) and the range of FIFO differences (the others).
TEST_F(Ten, PlayerStatusText) {
  Join();
  EXPECT_STREQ(tenPlayerStatusText(1), " 0");
  EXPECT_STREQ(tenPlayerStatusText(9), "");
  gTenDebug = 1;
  gNetFifoHead[0] = 12;
  gNetFifoHead[1] = 5;
  tenReportLag();
  arena_.now += 600;
  gNetFifoHead[1] = 9;
  tenReportLag();
  EXPECT_STREQ(tenPlayerStatusText(1), " 3 -  7");
  EXPECT_EQ(gBufferJitter, 2 + 7) << "moves per packet + the largest lag";
  EXPECT_STREQ(tenPlayerStatusText(0), "jit  9");
}

// ---- The shipped program ---------------------------------------------------------

// No service exists on this host: choosing one ends start-up with its
// message.
TEST(OnlineProgram, EveryServiceIsAbsent) {
  const std::string kDreko = std::string(DREKO_BIN_DIR) + "/dreko";
  TempDir dir;
  for (const auto& e : fs::directory_iterator(DREKO_CONTENT_DIR))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
  const struct {
    const char* service;
    const char* args;
    const char* message;
  } kRows[] = {
      {"mpath", "", "Can't initailize MPATH Service.  Please check your installation."},
      {"heat", "", "Cannot initialize the HEAT service.  Please check your installation."},
      {"engage", "-net engage", "Can't initailize ENGAGE Service.  Please check your installation."},
      {"engage", "", "Can't initailize ENGAGE Service.  Please check your installation."},
      {"ten", "", "TEN error -1 in tenArInitArena(\"dreko\")"},
      {"nothing", "", "Unknown Online Service specified in S.INI"},
  };
  for (const auto& r : kRows) {
    dir.Write("S.INI", std::string("[options]\nOnline=") + r.service + "\n");
    std::string cmd = "cd '" + dir.path() + "' && env DREKO_VIDEO=none DREKO_CLOCK=virtual '" + kDreko +
                      "' -getopt S.INI -nocd " + r.args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << r.service;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.service << "\n" << out;
  }
  // -ten starts the TEN glue directly.
  std::string cmd = "cd '" + dir.path() + "' && env DREKO_VIDEO=none '" + kDreko + "' -ten -nocd 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 1);
  EXPECT_NE(out.find("TEN error -1 in tenArInitArena(\"dreko\")"), std::string::npos) << out;
}

}  // namespace
