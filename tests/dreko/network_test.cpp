// The network layer's core: the input poll's gate, the exchange with moves
// per packet, the copies for other connections, flow control, the reset,
// the sync records and their check, and leaving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/netdriver.h"
#include "platform/timer.h"
#include "src/commit.h"
#include "src/config.h"
#include "src/controls.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/engine/game_interface.h"
#include "src/engine/world.h"
#include "src/lib/control.h"
#include "src/lib/keyboard.h"
#include "src/lib/random.h"
#include "src/network.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "src/lib/bytes.h"
#include "tests/dreko/game_world.h"
#include "tests/support/child.h"
#include "tests/support/error_catcher.h"
#include "tests/support/world_builder.h"

namespace {

class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    ControllerType = controltype_keyboard;
    ctrlInit();
    for (int f = 0; f < kNumGameFunctions; f++)
      CONTROL_MapKey(f, KB_StringToScanCode(keydefaults[f][0]), KB_StringToScanCode(keydefaults[f][1]));
    AutoRun = 0;
    gGameStarted = 1;
    gInputActive = 1;
  }
  void TearDown() override {
    netSetWallClock(nullptr);
    ctrlTerm();
  }

  static const PlayerInput& Slot(int player, uint32_t n) { return gFifoInput[n % kInputFifoSize][player]; }

  GameWorld world_;
};

TEST_F(Network, PollSamplesWhenTheClockIsDueAndInputIsActive) {
  gGameClock.store(0);
  netPollInputDue();
  EXPECT_EQ(gNetFifoHead[0], 1u);
  EXPECT_EQ(gNextInputTime, 4);
  netPollInputDue();
  EXPECT_EQ(gNetFifoHead[0], 1u) << "not due";
  gGameClock.store(4);
  gInputActive = 0;
  netPollInputDue();
  EXPECT_EQ(gNetFifoHead[0], 1u) << "input not active";
  gInputActive = 1;
  netPollInputDue();
  EXPECT_EQ(gNetFifoHead[0], 2u);
  EXPECT_EQ(gNextInputTime, 8);
}

// Two moves per packet: a boundary slot gets the samples since the last
// boundary summed and divided by 2 (the first slot of a level has one
// sample); the slot between repeats the movement without the one-shot keys.
TEST_F(Network, MovesPerPacketAccumulate) {
  gOptions.movesPerPacket = 2;
  ctrlKeyFilter(200, 1);  // Up: forward 4
  ctrlKeyFilter(57, 1);   // Space: open
  netExchangeInput();     // slot 0: a boundary
  ctrlKeyFilter(57, 0);
  ctrlKeyFilter(4, 1);    // 3: weapon 3
  netExchangeInput();     // slot 1: repeats slot 0
  ctrlKeyFilter(4, 0);
  ctrlKeyFilter(200, 0);
  ctrlKeyFilter(42, 1);   // LShift: running, no movement
  netExchangeInput();     // slot 2: samples 1 and 2
  EXPECT_EQ(gNetFifoHead[0], 3u);
  EXPECT_EQ(Slot(0, 0).forward, 2);
  EXPECT_EQ(Slot(0, 0).actions, kActionOpen);
  EXPECT_EQ(Slot(0, 1).forward, 2);
  EXPECT_EQ(Slot(0, 1).actions, 0u);
  EXPECT_EQ(Slot(0, 1).weapon, 0);
  EXPECT_EQ(Slot(0, 2).forward, 2) << "(4 + 0) / 2";
  EXPECT_EQ(Slot(0, 2).weapon, 3) << "kept from the sample between";
  EXPECT_EQ(Slot(0, 2).flags, kInputRunning) << "ORed, not divided";
  EXPECT_TRUE(gInput == Slot(0, 2));
}

TEST_F(Network, OtherConnectionsOfASinglePlayerGameRepeatTheirInput) {
  world_.AddSecondPlayer(0);
  gFifoInput[0][1].forward = -3;
  gNetFifoHead[1] = 1;
  netExchangeInput();
  netExchangeInput();
  EXPECT_EQ(gNetFifoHead[0], 2u);
  EXPECT_EQ(gNetFifoHead[1], 3u);
  EXPECT_EQ(Slot(1, 2).forward, -3);
}

// The local head runs at most 200 slots ahead of every other player's.
TEST_F(Network, FlowControlWaitsForTheSlowest) {
  world_.AddSecondPlayer(1);
  gNetFifoHead[0] = 200;
  gNetFifoHead[1] = 0;
  netExchangeInput();
  EXPECT_EQ(gNetFifoHead[0], 201u);
  netExchangeInput();
  EXPECT_EQ(gNetFifoHead[0], 201u);
  // Near the wrap of the counters the distance still counts.
  gNetFifoHead[0] = 5;
  gNetFifoHead[1] = 0xFFFFFFF0u;
  netExchangeInput();
  EXPECT_EQ(gNetFifoHead[0], 6u);
}

// Nor does it run a whole FIFO past the slot the next tick runs, however
// far the peers' heads are: a machine that lacks one peer's input while
// another's fill the FIFO samples on, and its own slots not yet run must
// keep what the peers were sent.
TEST_F(Network, LocalInputWaitsForASlotThatHasRun) {
  const struct {
    int me;
    int32_t moves;
  } kRows[] = {{0, 1}, {1, 1}, {0, 2}};
  for (const auto& row : kRows) {
    world_.AddSecondPlayer(1);
    myconnectindex = int16_t(row.me);
    gOptions.movesPerPacket = row.moves;
    gNetFifoTail = 10;
    gNetFifoHead[row.me] = 9 + kInputFifoSize;
    gNetFifoHead[1 - row.me] = 10 + kInputFifoSize;
    gFifoInput[10][row.me] = PlayerInput();
    gFifoInput[10][row.me].forward = 5;
    netExchangeInput();
    EXPECT_EQ(gNetFifoHead[row.me], 10u + kInputFifoSize) << "me " << row.me << ": slot 9 has run";
    netExchangeInput();
    EXPECT_EQ(gNetFifoHead[row.me], 10u + kInputFifoSize) << "me " << row.me << ": slot 10 has not";
    EXPECT_EQ(Slot(row.me, 10).forward, 5) << "me " << row.me;
    gNetFifoTail = 11;
    netExchangeInput();
    EXPECT_EQ(gNetFifoHead[row.me], 11u + kInputFifoSize) << "me " << row.me;
  }
}

TEST_F(Network, ResetClearsClocksCountersAndSync) {
  gGameClock.store(50);
  gLogicClock = 40;
  gNextInputTime = 52;
  gNetFifoHead[3] = 9;
  gNetFifoTail = 7;
  gMasterFifoTail = 6;
  gPredictTail = 5;
  gSyncHead[2] = 4;
  gSyncSent = gSyncChecked = 3;
  gSyncHistory[10][1][2] = 77;
  gOutOfSync = 1;
  gInputAccumulator.forward = 12;
  netResetState();
  EXPECT_EQ(gGameClock.load(), 0);
  EXPECT_EQ(gLogicClock, 0);
  EXPECT_EQ(gNextInputTime, 0);
  EXPECT_EQ(gNetFifoHead[3], 0u);
  EXPECT_EQ(gNetFifoTail | gMasterFifoTail | gPredictTail | gSyncHead[2] | gSyncSent | gSyncChecked, 0u);
  EXPECT_EQ(gSyncHistory[10][1][2], 0u);
  EXPECT_EQ(gOutOfSync, 0);
  EXPECT_EQ(gInputAccumulator.forward, 0);
}

// Words 1 to 3 are XORs over the players of dword sums: a player's own
// changes show, and two players with one body cancel.
TEST_F(Network, SyncRecordsSumThePlayers) {
  ClearWorld();
  dbResetWorld();
  int room = AddSquareRoom(0, 0, 1024, -4096, 0);
  int n = AddTypedSprite(room, 100, 100, 0, 6, 231);
  xsprite[dbAllocXSprite(n)].health(100);
  gPlayerTable[0].spriteIndex = n;
  uint32_t record[kSyncWords], before[kSyncWords];
  netSyncRecord(5, before);
  EXPECT_EQ(before[0], 5u);
  EXPECT_NE(before[2], 0u);
  EXPECT_NE(before[3], 0u);
  sprite[n].x += 1;
  netSyncRecord(5, record);
  EXPECT_EQ(record[2], before[2] + 1);
  EXPECT_EQ(record[3], before[3]);
  xsprite[sprite[n].extra].health(101);
  netSyncRecord(5, record);
  EXPECT_NE(record[3], before[3]);
  // The player record from byte 34: the input is not in it; the ammunition
  // count at 393 is the top byte of the dword from 390.
  netSyncRecord(5, before);
  gPlayerTable[0].input.forward = 8;
  netSyncRecord(5, record);
  EXPECT_EQ(record[1], before[1]);
  gPlayerTable[0].ammo[2] = 9;
  netSyncRecord(5, record);
  EXPECT_EQ(record[1], before[1] + (9u << 24));
  // A second player with the same record and body: everything cancels.
  world_.AddSecondPlayer(1);
  gPlayerTable[1] = gPlayerTable[0];
  netSyncRecord(5, record);
  EXPECT_EQ(record[1] | record[2] | record[3], 0u);
}

TEST_F(Network, SyncChecksumsDrawOneNumberAndStoreIt) {
  gameSrand(99);
  netCalcSyncChecksums();
  EXPECT_EQ(gSyncHead[0], 1u);
  gameSrand(99);
  EXPECT_EQ(gSyncHistory[0][0][0], uint32_t(gameRand()));
  netCalcSyncChecksums();
  EXPECT_EQ(gSyncHead[0], 2u);
}

TEST_F(Network, OutOfSyncShowsTheDifferingWordsOnce) {
  world_.AddSecondPlayer(1);
  const uint32_t kMine[4] = {1, 2, 3, 4}, kTheirs[4] = {1, 9, 3, 7};
  std::memcpy(gSyncHistory[0][0], kMine, sizeof kMine);
  std::memcpy(gSyncHistory[0][1], kTheirs, sizeof kTheirs);
  gSyncHead[0] = 1;
  netCheckSync();
  EXPECT_STREQ(gMessageLine, "") << "player 1 has no record yet";
  gSyncHead[1] = 1;
  netCheckSync();
  EXPECT_STREQ(gMessageLine, "OUT OF SYNC (1): 1 3");
  EXPECT_EQ(gOutOfSync, 1);
  EXPECT_EQ(gSyncChecked, 1u);
  viewSetMessageLine("");
  std::memcpy(gSyncHistory[1][1], kTheirs, sizeof kTheirs);
  gSyncHead[0] = gSyncHead[1] = 2;
  netCheckSync();
  EXPECT_STREQ(gMessageLine, "") << "checked no more";
  // A single player checks nothing.
  gOutOfSync = 0;
  gNetPlayers = 1;
  netCheckSync();
  EXPECT_STREQ(gMessageLine, "");
}

// With the external driver a machine sends each peer a frame every half
// second of wall-clock time, whatever its clock does (here it stands
// still), so that a leaver never takes a machine that runs for gone.
TEST_F(Network, AWaitingMachineStillSpeaksToItsPeers) {
  netResetModule();
  plt::MemoryNetwork net(2);
  std::unique_ptr<plt::DatagramLink> link = net.Link(0);
  plt::NetDriverAttach(&gCommit->block, link.get(), 0, 2);
  commitStart(0, 2);
  gNetPlayers = 2;
  const uint8_t packet = kPacketKeepAlive;
  commitSend(1, &packet, 1);
  net.queues[1].clear();
  // The clock stands still: no resend time-out is due.
  netProcessPackets();
  EXPECT_EQ(net.Pending(1), 1);
  netResetModule();
  for (int16_t& n : gConnectNext) n = -1;
  gConnectCount = 1;
}

// The layer's wall clock in the tests that set it, moved by hand.
int64_t gClockMs = 0;

void SetClock() {
  gClockMs = 1000000;
  netSetWallClock([] { return gClockMs; });
}

// The virtual timer, and a wall clock a millisecond on at each reading: a
// wait that reads it ends by itself.
void SetTickingClock() {
  plt::SetTimerMode(plt::TimerMode::Manual);
  gClockMs = 1000000;
  netSetWallClock([] { return ++gClockMs; });
}

// Calls done every 10 ms of the clock until it holds or limitMs have
// passed; whether it held.
template <typename Done>
bool RunClockUntil(int64_t limitMs, Done done) {
  for (int64_t end = gClockMs + limitMs;; gClockMs += 10) {
    if (done()) return true;
    if (gClockMs >= end) return false;
  }
}

// This machine (the game's own transport state) and its peers, each with
// a state of its own, over the memory network, in a broadcast game.
class Peers {
 public:
  // With faults, the links of the players in `faulty` (a bit each) fault
  // what they send.
  Peers(int players, int me, const plt::NetFaults* faults = nullptr, unsigned faulty = 0) : net_(players), me_(me) {
    netResetModule();
    for (int p = 0; p < players; p++) {
      links_.push_back(net_.Link(p));
      if (faults && (faulty >> p & 1)) {
        plt::NetFaults f = *faults;
        f.seed += uint32_t(p);
        links_.back() = plt::MakeFaultyLink(std::move(links_.back()), f);
      }
      states_.push_back(std::make_unique<CommitState>());
      Select(p);
      plt::NetDriverAttach(&gCommit->block, links_.back().get(), p, players);
    }
    // This machine's last: the start sets the connection list and who is who.
    for (int p = 0; p < players; p++) {
      if (p == me) continue;
      Select(p);
      commitStart(p, players);
    }
    Select(me);
    commitStart(me, players);
    gNetPlayers = players;
    gGameSettings.gameType = 2;
    gOptions.netMode = kNetModeBroadcast;
    for (int p = 0; p < players; p++) std::snprintf(gPlayerProfile[p].name, sizeof gPlayerProfile[p].name, "P%d", p);
  }
  ~Peers() {
    for (size_t p = 0; p < states_.size(); p++) {
      Select(int(p));
      commitResetState();
    }
    commitSelect(nullptr);
    netResetModule();
    for (int16_t& n : gConnectNext) n = -1;
    gConnectFirst = 0;
    gConnectCount = 1;
    gNetPlayers = 1;
    myconnectindex = 0;
  }
  // A peer sends this machine a packet.
  void Send(int from, const std::vector<uint8_t>& packet) {
    Select(from);
    commitSend(me_, packet.data(), int32_t(packet.size()));
    Select(me_);
  }
  // The packets a peer takes from what waits for it.
  std::vector<std::vector<uint8_t>> Read(int at, size_t most = SIZE_MAX) {
    Select(at);
    std::vector<std::vector<uint8_t>> packets;
    uint8_t buffer[kNetPacketSize];
    int32_t sender, n;
    while (packets.size() < most && (n = commitReceive(&sender, buffer, sizeof buffer)) > 0)
      packets.emplace_back(buffer, buffer + n);
    Select(me_);
    return packets;
  }
  // A peer reads what came to it and answers with a keep-alive, which
  // acknowledges all of it.
  void Answer(int from) {
    Read(from);
    Send(from, {kPacketKeepAlive});
  }
  int players() const { return int(states_.size()); }
  plt::MemoryNetwork& net() { return net_; }
  // The peer's next n packets to this machine are lost on the way.
  void Lose(int from, int n) {
    CommitConnection& c = states_[size_t(from)]->connection[me_];
    c.outNext += n;
    c.outSent += n;
  }

 private:
  // This machine's state is the game's own.
  void Select(int p) { commitSelect(p == me_ ? nullptr : states_[size_t(p)].get()); }

  plt::MemoryNetwork net_;
  int me_;
  std::vector<std::unique_ptr<plt::DatagramLink>> links_;
  std::vector<std::unique_ptr<CommitState>> states_;
};

std::vector<uint8_t> Departure(int player) {
  std::vector<uint8_t> packet(5, 0);
  packet[0] = kPacketPlayerLeaves;
  PutLE32(packet.data() + 1, uint32_t(player));
  return packet;
}

// A player's word of a barrier, and of the leaver's departure's two.
std::vector<uint8_t> Word(NetBarrierPurpose purpose, int32_t leaver = 0) {
  return {kPacketBarrier, purpose, uint8_t(leaver)};
}
std::vector<uint8_t> First(int32_t leaver) { return Word(kBarrierDeparture, leaver); }
std::vector<uint8_t> Done(int32_t leaver) { return Word(kBarrierDepartureDone, leaver); }
// A player's word that it lacks the leaver's last moves too.
std::vector<uint8_t> Lacks(int32_t leaver) { return Word(kBarrierLacksMoves, leaver); }
// The words of the leaver's departure this machine sent.
int32_t DepartureWordsSent(int32_t leaver) {
  return gBarrierCount[myconnectindex][netBarrierCountIndex(kBarrierDeparture, leaver)] +
         gBarrierCount[myconnectindex][netBarrierCountIndex(kBarrierDepartureDone, leaver)];
}

// A broadcast input packet, standing still.
std::vector<uint8_t> Input() {
  uint8_t packet[1 + kEncodedInputMax] = {kPacketBroadcastInput};
  return std::vector<uint8_t>(packet, packet + 1 + netEncodeInput(PlayerInput(), packet + 1));
}

// One pass of the main loop's reads and its lost departures: whether the
// game ended.
bool ReadsEndTheGame(const ErrorCatcher& errors) {
  netProcessPackets();
  netTakeLostDepartures();
  return !errors.message().empty();
}

// Player 2's departure comes, its last input lost on the way: it is seen
// beyond a loss.
void DepartureBeyondALoss(Peers& peers) {
  peers.Send(1, Input());
  peers.Lose(1, 1);
  peers.Send(1, Departure(1));
  netProcessPackets();
}

// A peer stopped acknowledging (it sends, but reads nothing): no more than
// 161 of this machine's inputs go unanswered, then its own input waits, and
// after 5 seconds it says for whom.  Once the peer's departure comes, what
// it did not acknowledge, and never will, holds nothing back: this machine
// samples again at once.
TEST_F(Network, APeersUnansweredPacketsHoldTheInputUntilItsDepartureComes) {
  SetClock();
  Peers peers(2, 1);
  peers.Send(0, Input());
  for (int i = 0; i < 162; i++) netExchangeInput();
  ASSERT_EQ(gNetFifoHead[0], 1u);
  ASSERT_EQ(gNetFifoHead[1], 161u);
  EXPECT_TRUE(RunClockUntil(10000, [] {
    netWatchInputWaits();
    return std::string(viewLastMessage()) == "Waiting for player 1 (P0): 161 packets unanswered for 5 seconds";
  })) << viewLastMessage();
  peers.Send(0, Departure(0));
  peers.Send(0, First(0));
  netExchangeInput();
  EXPECT_EQ(gNetFifoHead[1], 162u);
}

// A departure seen only beyond a loss (the leaver gave up on this machine
// and never resent what was lost), then 5 seconds of silence: alone with
// the leaver, this machine takes the departure at the inputs that came and
// plays on; with another player who stays, which may have what was lost,
// it waits until that one says it lacks them too, then ends the game.  A
// peer that falls silent after a loss with no departure seen is waited for.
TEST_F(Network, ALeaverSeenBeyondALossIsLetGo) {
  const struct {
    int players;
    bool departureSeen;
  } kRows[] = {{2, true}, {3, true}, {2, false}};
  SetClock();
  for (const auto& row : kRows) {
    std::string what = std::to_string(row.players) + " players" + (row.departureSeen ? "" : ", no departure seen");
    Peers peers(row.players, 0);
    peers.Send(1, Input());
    peers.Send(1, {kPacketKeepAlive});
    peers.Send(1, row.departureSeen ? Departure(1) : std::vector<uint8_t>{kPacketKeepAlive});
    // The first keep-alive's frame is lost.
    auto& queue = peers.net().queues[0];
    ASSERT_EQ(queue.size(), 3u);
    queue.erase(queue.begin() + 1);
    ErrorCatcher errors;
    int64_t start = gClockMs;
    auto seconds = [&] { return double(gClockMs - start) / 1000; };
    auto pass = [&] {
      netProcessPackets();
      netTakeLostDepartures();
      return std::string(viewLastMessage()).find("what it sent last was lost") != std::string::npos ||
             !errors.message().empty();
    };
    if (!row.departureSeen) {
      // Seven seconds of the peer's silence: the scene's length.
      EXPECT_FALSE(RunClockUntil(7000, pass)) << what;
      netApplyDepartures();
      EXPECT_EQ(gNetPlayers, 2) << what;
      continue;
    }
    if (row.players == 2) {
      // Held up itself meanwhile (running ticks, say), this machine did not
      // listen: the leaver's frame that waits in its socket says it is there.
      netProcessPackets();
      gClockMs += 6000;
      peers.Send(1, {kPacketKeepAlive});
      netTakeLostDepartures();
      EXPECT_EQ(std::string(viewLastMessage()).find("was lost"), std::string::npos) << what << ": taken for silent";
      EXPECT_EQ(errors.message(), "") << what;
      start = gClockMs;
    }
    if (row.players == 3) {
      EXPECT_FALSE(RunClockUntil(20000, pass)) << what << ": " << errors.message();
      peers.Send(2, Lacks(1));
    }
    ASSERT_TRUE(RunClockUntil(20000, pass)) << what;
    EXPECT_EQ(gNetFifoHead[1], 1u) << what;
    if (row.players == 2) {
      EXPECT_GE(seconds(), 5.0);
      EXPECT_STREQ(viewLastMessage(), "Player 2 (P1) left: what it sent last was lost");
      EXPECT_EQ(errors.message(), "");
      netApplyDepartures();
      EXPECT_EQ(gNetPlayers, 2) << "its input first";
      gNetFifoTail = 1;
      netApplyDepartures();
      EXPECT_EQ(gNetPlayers, 1);
    } else {
      EXPECT_EQ(errors.message(), "Player 2 (P1) left, and its last moves were lost: the game cannot go on");
    }
    gNetFifoTail = 0;
  }
}

// An empty message list, the texts of its lines too (Clear keeps them).
void ClearMessages() {
  gMessageList.Clear();
  for (MessageLine& l : gMessageList.lines) l.text[0] = 0;
}

// How many of the view's message lines read so.
int LinesPosted(const std::string& line) {
  int n = 0;
  for (const MessageLine& l : gMessageList.lines) n += line == l.text;
  return n;
}

// A departure seen beyond a loss, with a third player who stays.  While
// that one may pass the leaver's last moves on, this machine waits for
// them however long that takes, and says so: it took the departure (its
// barrier packets came), or it is heard and its frames still come ahead of
// a loss (a slow machine on a lossy link brings them a few at a time).
// The moves passed on are taken.  One behind that takes the departure
// after all (its frames come in sequence again, then its barrier packets)
// is named then.  However long the other is silent or speaks on without
// bringing them, it is waited for; once it says that it lacks them too,
// nobody can pass them on, and the game ends.
TEST_F(Network, ALeaversLastMovesAreAwaitedWhileAnotherMayPassThemOn) {
  enum class Other { kTookIt, kTookItThenSilent, kBehindThenTookIt, kBehindThenCaughtUp, kBehindThenSilent };
  const struct {
    const char* what;
    Other other;
    int me = 0, another = 2;  // the leaver is player 2
  } kRows[] = {
      {"the other took the departure", Other::kTookIt},
      {"the first player took the departure, this machine the third", Other::kTookIt, 2, 0},
      {"the other took the departure, then silent", Other::kTookItThenSilent},
      {"the other behind, then took the departure", Other::kBehindThenTookIt},
      {"the other behind, then caught up", Other::kBehindThenCaughtUp},
      {"the other behind, then silent", Other::kBehindThenSilent},
  };
  for (const auto& row : kRows) {
    SetClock();
    ClearMessages();
    Peers peers(3, row.me);
    int o = row.another;
    std::string holder = "player " + std::to_string(o + 1) + " (P" + std::to_string(o) + ")";
    DepartureBeyondALoss(peers);
    ErrorCatcher errors;
    bool took = row.other == Other::kTookIt || row.other == Other::kTookItThenSilent;
    // Its departure's two barriers: the first waits for this machine.
    if (took) peers.Send(o, First(1));
    if (took) peers.Send(o, Done(1));
    if (!took) peers.Lose(o, 1);
    int ahead = 0;
    int64_t start = gClockMs;
    auto pass = [&](bool speaks) {
      if (speaks && (gClockMs - start) % 1000 == 0) {
        peers.Send(o, {kPacketKeepAlive});
        ahead++;
      }
      netProcessPackets();
      netTakeLostDepartures();
      return !errors.message().empty();
    };
    // A minute of the leaver's silence; the other speaks every second.
    EXPECT_FALSE(RunClockUntil(60000, [&] { return pass(true); })) << row.what << ": " << errors.message();
    // Said once, however many passes the wait takes.
    std::string awaited = "Player 2 (P1) left: its last moves to come from " +
                          (took ? holder : std::string("the players who stay"));
    EXPECT_EQ(LinesPosted(awaited), 1) << row.what;
    if (row.other == Other::kBehindThenTookIt) {
      // What was lost comes after all, and what came ahead of it was kept.
      peers.Lose(o, -ahead - 1);
      peers.Send(o, {kPacketKeepAlive});
      peers.Lose(o, ahead);
      for (const auto& word : {First(1), Done(1)}) peers.Send(o, word);
      netProcessPackets();
      netTakeLostDepartures();
      EXPECT_EQ(LinesPosted("Player 2 (P1) left: its last moves to come from " + holder), 1) << row.what;
    }
    if (row.other == Other::kTookIt || row.other == Other::kBehindThenTookIt) {
      EXPECT_EQ(viewLastMessage(), "Player 2 (P1) left: its last moves to come from " + holder) << row.what;
      std::vector<uint8_t> passedOn = {kPacketDeparturePassedOn};
      for (uint32_t v : {uint32_t(o), 1u, 3u, 1u})
        for (int b = 0; b < 4; b++) passedOn.push_back(uint8_t(v >> (8 * b)));
      for (int i = 0; i < 2; i++) {
        uint8_t in[kEncodedInputMax];
        passedOn.insert(passedOn.end(), in, in + netEncodeInput(PlayerInput(), in));
      }
      peers.Send(o, passedOn);
      netProcessPackets();
      EXPECT_EQ(gNetFifoHead[1], 3u) << row.what;
      EXPECT_EQ(errors.message(), "") << row.what;
      gNetFifoTail = 3;
      netApplyDepartures();
      EXPECT_EQ(gNetPlayers, 2) << row.what << ": the departure taken";
      gNetFifoTail = 0;
      continue;
    }
    EXPECT_EQ(viewLastMessage(), "Player 2 (P1) left: its last moves to come from " +
                                     (took ? holder : std::string("the players who stay")))
        << row.what;
    bool speaks = row.other == Other::kBehindThenCaughtUp;
    if (speaks) {
      // What was lost comes: from here on its frames come in sequence.
      peers.Lose(o, -ahead - 1);
      peers.Send(o, {kPacketKeepAlive});
    }
    start = gClockMs;
    EXPECT_FALSE(RunClockUntil(60000, [&] { return pass(speaks); })) << row.what << ": " << errors.message();
    EXPECT_EQ(viewLastMessage(), "Player 2 (P1) left: its last moves to come from " +
                                     (took ? holder : std::string("the players who stay")))
        << row.what;
    if (took) continue;
    if (!speaks) {
      // What was lost comes at last, and after it the word that it lacks
      // them (the transport delivers nothing beyond a loss).
      peers.Lose(o, -ahead - 1);
      peers.Send(o, {kPacketKeepAlive});
      peers.Lose(o, ahead);
    }
    peers.Send(o, Lacks(1));
    EXPECT_TRUE(pass(false)) << row.what;
    EXPECT_EQ(errors.message(), "Player 2 (P1) left, and its last moves were lost: the game cannot go on") << row.what;
  }
}

// A departure seen beyond a loss, with a third player who stays that took
// it while this machine stood (stopped), and is held up itself now, as on
// a busy machine: what it sent meanwhile comes a few packets at a time, in
// sequence, neither ahead of a loss nor yet with its barrier packets, long
// after the leaver fell silent.  While its packets still come, its
// barrier's and the departure passed on may be among them: this machine
// waits however long that takes, and takes the leaver's moves when they
// come.  Once it says that it lacks them too, nobody can pass them on, and
// the game ends.  (It ended 10 seconds after the leaver fell silent, the
// other still bringing the moves: both who stayed were thrown out of a
// game that could go on.)
TEST_F(Network, ALeaversLastMovesAreAwaitedWhileAnotherStillBringsWhatItSent) {
  for (bool bringsThem : {true, false}) {
    std::string what = bringsThem ? "it brings them" : "it brings nothing more";
    SetClock();
    ClearMessages();
    Peers peers(3, 0);
    DepartureBeyondALoss(peers);
    ErrorCatcher errors;
    auto pass = [&] { return ReadsEndTheGame(errors); };
    // Half a minute of the leaver's silence, an older packet of the
    // other's (an input) every 2 seconds.
    int64_t start = gClockMs;
    EXPECT_FALSE(RunClockUntil(30000, [&] {
      if ((gClockMs - start) % 2000 == 0) peers.Send(2, Input());
      return pass();
    })) << what << ": " << errors.message();
    EXPECT_EQ(LinesPosted("Player 2 (P1) left: its last moves to come from the players who stay"), 1) << what;
    if (bringsThem) {
      for (const auto& word : {First(1), Done(1)}) peers.Send(2, word);
      std::vector<uint8_t> passedOn = {kPacketDeparturePassedOn};
      for (uint32_t v : {2u, 1u, 3u, 1u})
        for (int b = 0; b < 4; b++) passedOn.push_back(uint8_t(v >> (8 * b)));
      for (int i = 0; i < 2; i++) {
        uint8_t in[kEncodedInputMax];
        passedOn.insert(passedOn.end(), in, in + netEncodeInput(PlayerInput(), in));
      }
      peers.Send(2, passedOn);
      EXPECT_FALSE(pass()) << what << ": " << errors.message();
      EXPECT_EQ(gNetFifoHead[1], 3u) << what;
      gNetFifoTail = 3;
      netApplyDepartures();
      EXPECT_EQ(gNetPlayers, 2) << what << ": the departure taken";
      gNetFifoTail = 0;
      continue;
    }
    // It speaks on, and brings nothing, then says it lacks them.
    start = gClockMs;
    EXPECT_FALSE(RunClockUntil(20000, [&] {
      if ((gClockMs - start) % 1000 == 0) peers.Send(2, {kPacketKeepAlive});
      return pass();
    })) << what << ": " << errors.message();
    peers.Send(2, Lacks(1));
    EXPECT_TRUE(pass()) << what;
    EXPECT_EQ(errors.message(), "Player 2 (P1) left, and its last moves were lost: the game cannot go on") << what;
  }
}

// How many of the packets read say that their sender lacks the leaver's
// last moves.
int LackWords(const std::vector<std::vector<uint8_t>>& packets, int32_t leaver) {
  int n = 0;
  for (const auto& packet : packets) n += packet == Lacks(leaver);
  return n;
}

// A departure seen beyond a loss, and the other players who stay starved
// (heard once, then silent far longer than a player counts as gone): each
// may have the leaver's last moves, so this machine waits for them, says so
// and says once that it lacks them itself, until every other one has said
// that it lacks them too; then the game cannot go on.  (It ended 10
// seconds after the leaver fell silent, a starved player who had them
// still to come.)
TEST_F(Network, ALeaversLastMovesAreAwaitedUntilEveryOtherWhoStaysLacksThem) {
  const std::string kLine = "Player 2 (P1) left, and its last moves were lost: the game cannot go on";
  for (int players : {3, 4}) {
    std::string what = std::to_string(players) + " players";
    SetClock();
    ClearMessages();
    Peers peers(players, 0);
    for (int o = 2; o < players; o++) peers.Send(o, Input());
    DepartureBeyondALoss(peers);
    ErrorCatcher errors;
    auto pass = [&] { return ReadsEndTheGame(errors); };
    EXPECT_FALSE(RunClockUntil(60000, pass)) << what << ": " << errors.message();
    EXPECT_EQ(LinesPosted("Player 2 (P1) left: its last moves to come from the players who stay"), 1) << what;
    for (int o = 2; o < players; o++) EXPECT_EQ(LackWords(peers.Read(o), 1), 1) << what << ", to player " << o + 1;
    for (int o = 2; o < players; o++) {
      peers.Send(o, Lacks(1));
      bool last = o == players - 1;
      EXPECT_EQ(RunClockUntil(10000, pass), last) << what << ", player " << o + 1 << " lacks them";
    }
    EXPECT_EQ(errors.message(), kLine) << what;
    gNetFifoTail = 0;
  }
}

// The player the leaver's last moves are said to come from is one that
// passes them on: it took the departure (its word of the departure's first
// barrier came), or its departure passed on is coming.  Another player
// that stays is not named, nor one whose words are of another departure.
TEST_F(Network, ALostDeparturesHolderIsTheOneNamed) {
  std::vector<uint8_t> part = {kPacketDeparturePassedOn};
  for (uint32_t v : {3u, 1u, 5u, 1u})
    for (int b = 0; b < 4; b++) part.push_back(uint8_t(v >> (8 * b)));
  uint8_t in[kEncodedInputMax];
  part.insert(part.end(), in, in + netEncodeInput(PlayerInput(), in));
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> fromFourth;
    const char* from;
  } kRows[] = {
      {"the fourth took the departure", {First(1)}, "player 4 (P3)"},
      {"the fourth's departure passed on is coming", {part}, "player 4 (P3)"},
      {"the fourth took another's departure", {First(2)}, "the players who stay"},
      {"nobody passes them on", {}, "the players who stay"},
  };
  for (const auto& row : kRows) {
    SetClock();
    ClearMessages();
    Peers peers(4, 0);
    DepartureBeyondALoss(peers);
    for (const auto& packet : row.fromFourth) peers.Send(3, packet);
    ErrorCatcher errors;
    int64_t start = gClockMs;
    RunClockUntil(10000, [&] {
      if ((gClockMs - start) % 1000 == 0)
        for (int o : {2, 3}) peers.Send(o, {kPacketKeepAlive});
      return ReadsEndTheGame(errors);
    });
    EXPECT_EQ(errors.message(), "") << row.what;
    int told = 0;
    for (const MessageLine& l : gMessageList.lines)
      told += std::string(l.text).starts_with("Player 2 (P1) left: its last moves to come from");
    EXPECT_EQ(told, 1) << row.what;
    EXPECT_EQ(LinesPosted(std::string("Player 2 (P1) left: its last moves to come from ") + row.from), 1)
        << row.what;
    gNetFifoTail = 0;
  }
}

// A machine that stopped at its tick limit runs no main loop: at its
// stop's barrier it says that it lacks the last moves of a departure seen
// beyond a loss, or another player who lacks them too, short of its own
// stop, would wait for it for ever.  The other leaves (beyond a loss too)
// once it hears that word, or half a minute into the stop.
Peers* gStopPeers = nullptr;
bool gLackHeardAtStop = false;
int64_t gStopLeaveAt = 0;

int64_t ClockOfAPeerThatLacksTheMovesToo() {
  if (++gClockMs % 100 != 0 || !gStopPeers) return gClockMs;
  gLackHeardAtStop = gLackHeardAtStop || LackWords(gStopPeers->Read(2), 1) > 0;
  if (gLackHeardAtStop || gClockMs >= gStopLeaveAt) {
    gStopPeers->Lose(2, 1);
    gStopPeers->Send(2, Departure(2));
    gStopPeers = nullptr;
  } else if (gClockMs % 1000 == 0) {
    gStopPeers->Send(2, {kPacketKeepAlive});
  }
  return gClockMs;
}

TEST_F(Network, APlayerThatStoppedSaysItLacksALostDeparturesLastMoves) {
  plt::TimerMode mode = plt::GetTimerMode();
  plt::SetTimerMode(plt::TimerMode::Manual);
  SetClock();
  ClearMessages();
  Peers peers(3, 0);
  DepartureBeyondALoss(peers);
  gStopPeers = &peers;
  gLackHeardAtStop = false;
  gStopLeaveAt = gClockMs + 30000;
  netSetWallClock(ClockOfAPeerThatLacksTheMovesToo);
  ErrorCatcher errors;
  netStopBarrier();
  gStopPeers = nullptr;
  EXPECT_TRUE(gLackHeardAtStop);
  EXPECT_LT(gClockMs, gStopLeaveAt);
  EXPECT_EQ(errors.message(), "");
  plt::SetTimerMode(mode);
}

// A departure seen beyond a loss at the statistics screen, where its
// leaver's last moves are of no use: this machine ran the level's last
// tick.  Once the leaver is as silent as counts as gone, this machine takes
// the departure itself, with its barriers (the third player's packets of
// them come), and waits for nobody to pass the moves on: at the screen, or,
// when it was waiting at the screen's barrier meanwhile (which then waits
// for the leaver no more), at the next level's start, before its first
// tick.  Either way the leaver is gone before that tick.
TEST_F(Network, ALeaverSeenBeyondALossAtTheStatisticsScreenIsTakenOnceSilent) {
  const struct {
    const char* what;
    bool atTheLevelStart;  // else in the screen's main loop
  } kRows[] = {
      {"at the statistics screen", false},
      {"at the next level's start", true},
  };
  const std::string kLost = "Player 2 (P1) left: what it sent last was lost";
  for (const auto& row : kRows) {
    SetClock();
    ClearMessages();
    Peers peers(3, 0);
    DepartureBeyondALoss(peers);
    gEndGameMgr.active = 1;
    // The departure's two barriers (and the level start's, for the second
    // row, first).
    for (const auto& word : {Word(kBarrierLevelStart), First(1), Done(1)}) peers.Send(2, word);
    ErrorCatcher errors;
    int64_t start = gClockMs;
    bool taken = RunClockUntil(20000, [&] {
      if ((gClockMs - start) % 1000 == 0) peers.Send(2, {kPacketKeepAlive});
      netProcessPackets();
      if (!row.atTheLevelStart) netTakeLostDepartures();
      return !errors.message().empty() || LinesPosted(kLost) > 0 || gClockMs - start >= 7000;
    });
    double seconds = double(gClockMs - start) / 1000;
    if (row.atTheLevelStart) {
      EXPECT_EQ(LinesPosted(kLost), 0) << row.what;
      gEndGameMgr.active = 0;
      netLevelStartBarrier();
    } else {
      EXPECT_TRUE(taken) << row.what;
      EXPECT_LE(seconds, 6.0) << row.what << ": it waited for the moves";
      // Held for the level's start.
      netApplyDepartures();
      EXPECT_EQ(gNetPlayers, 3) << row.what;
      gEndGameMgr.active = 0;
    }
    EXPECT_EQ(errors.message(), "") << row.what;
    EXPECT_EQ(LinesPosted(kLost), 1) << row.what;
    EXPECT_EQ(LinesPosted("Player 2 (P1) left: its last moves to come from the players who stay"), 0) << row.what;
    netResetState();
    EXPECT_EQ(gNetPlayers, 2) << row.what;
  }
}

// Peers that answer while this machine waits: each reading of the clock
// moves it a millisecond, and every 100 every peer answers.
// Those in gSilentPeers (a bit each) have ended and answer nothing.
Peers* gAnswering = nullptr;
unsigned gSilentPeers = 0;

int64_t ClockOfAnsweringPeers() {
  if (++gClockMs % 100 == 0 && gAnswering)
    for (int p = 0; p < gAnswering->players(); p++)
      if (p != myconnectindex && !(gSilentPeers >> p & 1)) gAnswering->Answer(p);
  return gClockMs;
}

// A player who leaves from the statistics screen's wait (its window
// closed) goes once the others hold its departure: the level's ticks are
// over there, and they take it at the next level's start, not in this
// barrier, so it does not wait for their keys.  In a running level's wait
// it still waits for their barrier packets: 30 seconds at most beside
// players who answer.
TEST_F(Network, ALeaveFromTheStatisticsScreensWaitGoesOnceTheOthersHoldIt) {
  const struct {
    const char* what;
    bool endScreen;
  } kRows[] = {
      {"at the statistics screen", true},
      {"in a running level", false},
  };
  plt::TimerMode mode = plt::GetTimerMode();
  plt::SetTimerMode(plt::TimerMode::Manual);
  for (const auto& row : kRows) {
    SetClock();
    netSetWallClock(ClockOfAnsweringPeers);
    ClearMessages();
    Peers peers(3, 0);
    gAnswering = &peers;
    gEndGameMgr.active = row.endScreen;
    gInputActive = !row.endScreen;
    gQuitRequest = 1;
    int64_t start = gClockMs;
    netBarrier(row.endScreen ? kBarrierEndScreen : kBarrierLevelPlay);
    gAnswering = nullptr;
    double seconds = double(gClockMs - start) / 1000;
    EXPECT_EQ(gQuitGame, 1) << row.what;
    EXPECT_EQ(LinesPosted("Left while waiting for player 2 (P1)"), 1) << row.what;
    EXPECT_EQ(LinesPosted("Left while waiting for player 3 (P2)"), 1) << row.what;
    if (row.endScreen) {
      EXPECT_LT(seconds, 2.0) << row.what << ": it waited for their keys";
      EXPECT_EQ(LinesPosted("Left before player 2 (P1) caught up"), 0) << row.what;
      EXPECT_FALSE(commitAwaitsArrival(1) || commitAwaitsArrival(2)) << row.what << ": they lack the departure";
    } else {
      EXPECT_GE(seconds, 30.0) << row.what;
      EXPECT_EQ(LinesPosted("Left before player 2 (P1) caught up"), 1) << row.what;
    }
    gQuitGame = gQuitRequest = 0;
    gEndGameMgr.active = 0;
    gInputActive = 1;
  }
  plt::SetTimerMode(mode);
}

// A player that leaves from the statistics screen's wait names whom it
// waited for there: those that have yet to press their keys, not one that
// pressed its key long before and waits for this one, nor one that ended
// there before (its end taken by this machine and the others), which is
// not left "without an answer" either.  With nobody to wait for, it leaves
// at once all the same, naming nobody: gone on, it left from the next
// level's start, naming player 2, who waited for it there.  (Barrier
// packets were counted: the words of the departure taken there passed the
// one of the key, and the leaver named a player that waited for it, and
// one that had ended.)
TEST_F(Network, ALeaverAtTheStatisticsScreenNamesOnlyThoseItWaitedFor) {
  const struct {
    const char* what;
    bool keyPressed;  // player 2 pressed its key before
  } kRows[] = {
      {"player 2 has yet to press its key", false},
      {"player 2 pressed its key before", true},
  };
  plt::TimerMode mode = plt::GetTimerMode();
  plt::SetTimerMode(plt::TimerMode::Manual);
  for (const auto& row : kRows) {
    SetClock();
    netSetWallClock(ClockOfAnsweringPeers);
    ClearMessages();
    Peers peers(3, 0);
    gEndGameMgr.active = 1;
    gInputActive = 0;
    if (row.keyPressed) peers.Send(1, Word(kBarrierEndScreen));
    // Player 3 ended by SIGTERM at the screen; player 2 took its end too.
    std::vector<uint8_t> line = {kPacketMessage, 2, 0, 0, 0};
    line.insert(line.end(), kTerminatedLine, kTerminatedLine + std::strlen(kTerminatedLine) + 1);
    peers.Send(2, line);
    peers.Send(2, {kPacketAbort, 2});
    peers.Send(1, First(2));
    peers.Send(1, Done(2));
    netProcessPackets();
    gAnswering = &peers;
    gSilentPeers = 1u << 2;
    gQuitRequest = 1;
    int64_t start = gClockMs;
    netBarrier(kBarrierEndScreen);
    bool left = gQuitGame != 0;
    gAnswering = nullptr;
    gSilentPeers = 0;
    EXPECT_LT(gClockMs - start, 3000) << row.what;
    EXPECT_EQ(LinesPosted("Left while waiting for player 2 (P1)"), row.keyPressed ? 0 : 1) << row.what;
    EXPECT_EQ(LinesPosted("Left while waiting for player 3 (P2)"), 0) << row.what;
    EXPECT_EQ(LinesPosted("Left without an answer from player 3"), 0) << row.what;
    EXPECT_TRUE(left) << row.what << ": it went on";
    gQuitGame = gQuitRequest = 0;
    gEndGameMgr.active = 0;
    gInputActive = 1;
  }
  plt::SetTimerMode(mode);
}

// A departure seen beyond a loss, and the other player who stays ends too
// ("cannot go on"), its line and abort also seen only beyond a loss: this
// machine is left alone.  It never says that the leaver's last moves are
// to come from the players who stay; once the other has been silent as
// long as counts as gone, it takes both departures alone and plays on.
// Meanwhile it names the other only while that one's frames may still
// bring them: its end came ahead of a loss within the last 5 seconds (it
// ended 3 seconds after the leaver).  One heard since only by a late copy
// of an older frame (the link delayed it) is named by nobody.
TEST_F(Network, APlayerLeftAloneSaysNothingOfThePlayersWhoStay) {
  const struct {
    const char* what;
    int64_t otherEndsAtMs;
    int64_t lateCopyAtMs;  // 0: none
    const char* named;     // the line that names it, or none
  } kRows[] = {
      {"both end at once", 0, 0, nullptr},
      {"the other ends 3 seconds later", 3000, 0, "Player 2 (P1) left: its last moves to come from player 3 (P2)"},
      {"a late copy of the other's older frame", 0, 4500, nullptr},
  };
  const std::string kLine = "Player 2 (P1) left, and its last moves were lost: the game cannot go on";
  std::vector<uint8_t> message = {kPacketMessage, 2, 0, 0, 0};
  message.insert(message.end(), kLine.begin(), kLine.end());
  message.push_back(0);
  for (const auto& row : kRows) {
    SetClock();
    ClearMessages();
    Peers peers(3, 0);
    int64_t start = gClockMs;
    peers.Send(1, Input());
    peers.Lose(1, 1);
    peers.Send(1, Departure(1));
    peers.Send(2, Input());
    plt::MemoryNetwork::Datagram older = peers.net().queues[0].back();
    bool ended = false, copied = row.lateCopyAtMs == 0;
    ErrorCatcher errors;
    RunClockUntil(20000, [&] {
      int64_t at = gClockMs - start;
      if (!ended && at >= row.otherEndsAtMs) {
        peers.Lose(2, 1);
        peers.Send(2, message);
        peers.Send(2, {kPacketAbort, 2});
        ended = true;
      } else if (!ended && at % 1000 == 0) {
        peers.Send(2, {kPacketKeepAlive});
      }
      if (!copied && at >= row.lateCopyAtMs) {
        peers.net().queues[0].push_back(older);
        copied = true;
      }
      return ReadsEndTheGame(errors);
    });
    EXPECT_EQ(errors.message(), "") << row.what;
    EXPECT_EQ(LinesPosted("Player 2 (P1) left: its last moves to come from the players who stay"), 0) << row.what;
    int named = 0;
    for (const MessageLine& l : gMessageList.lines)
      named += std::string(l.text).starts_with("Player 2 (P1) left: its last moves to come from");
    EXPECT_EQ(named, row.named ? 1 : 0) << row.what;
    if (row.named) {
      EXPECT_EQ(LinesPosted(row.named), 1) << row.what;
    }
    EXPECT_EQ(LinesPosted("Player 2 (P1) left: what it sent last was lost"), 1) << row.what;
    EXPECT_EQ(LinesPosted("Player 3 (P2) left: what it sent last was lost"), 1) << row.what;
    gNetFifoTail = gNetFifoHead[2];
    netApplyDepartures();
    EXPECT_EQ(gNetPlayers, 1) << row.what << ": both taken, the leavers after their input";
    gNetFifoTail = 0;
  }
}

// A departure seen beyond a loss is the frame it claims to be only within
// what the player could have had in flight, and only while no frame of its
// comes in sequence after it: anyone can send a frame under a player's
// address.  Alone with the player, a machine that believes it takes the
// departure once the player has been silent for 5 seconds.  One the
// transport kept, a few numbers past the loss, comes in its turn once what
// was lost comes: it is the player's own departure.
TEST_F(Network, ADepartureSeenBeyondALossMustBeTheFrameItClaims) {
  const struct {
    const char* what;
    int lost;
    bool inSequenceAfter;
    bool taken;
  } kRows[] = {
      {"a loss it may have had in flight", 100, false, true},
      {"as far ahead as it may have had in flight", 168, false, true},
      {"one further ahead", 169, false, false},
      {"further ahead than it could send", 200, false, false},
      {"a frame in sequence after it", 100, true, false},
      // Kept by the transport, it comes in its turn after what was lost:
      // the player's own departure.
      {"a loss of one, what was lost coming after", 1, true, true},
  };
  for (const auto& row : kRows) {
    SetClock();
    Peers peers(2, 0);
    peers.Send(1, Input());
    netProcessPackets();
    peers.Lose(1, row.lost);
    peers.Send(1, Departure(1));
    netProcessPackets();
    if (row.inSequenceAfter) {
      // What was lost comes after all: the player still sends.
      peers.Lose(1, -row.lost - 1);
      peers.Send(1, {kPacketKeepAlive});
      netProcessPackets();
    }
    gClockMs += 6000;
    netProcessPackets();
    netTakeLostDepartures();
    gNetFifoTail = gNetFifoHead[1];
    netApplyDepartures();
    EXPECT_EQ(gNetPlayers, row.taken ? 1 : 2) << row.what;
    gNetFifoTail = 0;
  }
}

// Whether every packet a peer still in the game has not acknowledged could
// go again: its entry in the store still holds it, and the ring has not
// written a whole ring's bytes since the packet's own.
bool AllResendable() {
  for (int32_t p = 0; p < gCommit->players; p++) {
    const CommitConnection& c = gCommit->connection[p];
    if (p == gCommit->me || c.left) continue;
    for (int32_t n = c.outAcked; n < c.outNext; n++) {
      const CommitStored& s = c.store[n % kCommitStoreSize];
      if (s.sequence != n || gCommit->ringWritten - s.start > kCommitRingSize) return false;
    }
  }
  return true;
}

// The master of a master/slave game lacks a slave's input: it sends the
// other slaves keep-alives (as it samples, and every second while the
// wait lasts), which say that its report names the one it waits for.  A
// slave that has yet to acknowledge more than a second of its packets
// would have them late, behind those, and its own wait for the master
// would stand untold for as long: it gets none.
TEST_F(Network, AMastersKeepAlivesGoOnlyToSlavesThatHaveThemInTime) {
  for (int behind : {0, 30, 31, 100}) {
    SetClock();
    Peers peers(3, 0);
    gOptions.netMode = kNetModeMasterSlave;
    const uint8_t text[] = {kPacketFragText, 'x', 0};
    for (int i = 0; i < behind; i++) commitSend(2, text, sizeof text);
    gNetFifoHead[0] = 4;
    gNetFifoHead[2] = 4;
    RunClockUntil(3000, [] {
      netForwardFrames();
      netWatchInputWaits();
      return false;
    });
    std::vector<std::vector<uint8_t>> packets = peers.Read(2);
    long keepAlives = std::count(packets.begin(), packets.end(), std::vector<uint8_t>{kPacketKeepAlive});
    if (behind > 30)
      EXPECT_EQ(keepAlives, 0) << behind << " packets behind";
    else
      EXPECT_GT(keepAlives, 0) << behind << " packets behind";
    for (uint32_t& head : gNetFifoHead) head = 0;
  }
  gOptions.netMode = kNetModeBroadcast;
}

// A slow player on a link that loses 3 datagrams in 10 (a starved machine:
// it stands a second and a half, then reads two packets and answers) is
// awaited at a departure's barrier for over a minute, while this machine
// passes it the departure on, the leaver's last inputs with it.  Nothing
// this machine sends of its own accord takes the place of what the slow
// one may still ask for again: no packet it has not acknowledged is lost
// to the resend ring, the game does not end on a lost connection, and when
// it comes the barrier is over.
TEST_F(Network, ASlowPeerAwaitedInADepartureLosesNothingItMayAskFor) {
  static Peers* peers;
  static bool resendable;
  static int64_t wakeAt, answerAt;
  static int passedOn;
  static int64_t firstSlot;
  plt::NetFaults faults;
  faults.seed = 11;
  faults.drop = 30;
  SetClock();
  // The links between this machine and the slow player.
  Peers three(3, 0, &faults, 0b011);
  peers = &three;
  resendable = true;
  passedOn = 0;
  firstSlot = -1;
  gGameSettings.gameType = 2;
  gNetFifoTail = 100;
  gNetFifoHead[0] = 300;
  gNetFifoHead[1] = 290;
  gNetFifoHead[2] = 330;
  for (uint32_t slot = 74; slot < 330; slot++) gFifoInput[slot % kInputFifoSize][2].forward = int8_t(slot % 100);
  const int64_t start = gClockMs;
  wakeAt = start;
  answerAt = start + 70000;
  engineclock.store(0);
  // Each look at the clock: time passes, and now and then the slow player
  // runs for a moment; once a minute is over it reaches the barrier.
  netSetWallClock([] {
    gClockMs += 2;
    engineclock.store(int32_t((gClockMs - 1000000) * 120 / 1000));
    if (!AllResendable()) resendable = false;
    if (gClockMs < wakeAt) return gClockMs;
    wakeAt = gClockMs + 1500;
    for (const std::vector<uint8_t>& packet : peers->Read(1, 2)) {
      if (packet[0] != kPacketDeparturePassedOn || packet.size() < 17) continue;
      // Player, leaver, end, then the first slot its inputs start at: each
      // time it is passed on, its first packet starts at the same slot.
      int64_t first = GetLE32(packet.data() + 13);
      if (firstSlot < 0) firstSlot = first;
      passedOn += first == firstSlot;
    }
    peers->Send(1, {kPacketKeepAlive});
    if (gClockMs >= answerAt) {
      peers->Send(1, First(2));
      peers->Send(1, Done(2));
    }
    return gClockMs;
  });
  // A waiting pass does not sleep.
  plt::TimerMode mode = plt::GetTimerMode();
  plt::SetTimerMode(plt::TimerMode::Manual);
  three.Send(2, Input());
  three.Send(2, Departure(2));
  three.Send(2, First(2));
  ErrorCatcher errors;
  netProcessPackets();
  EXPECT_EQ(errors.message(), "");
  EXPECT_TRUE(resendable) << "a packet the slow player may ask for again was lost to the ring";
  EXPECT_GE(gClockMs - start, 70000);
  EXPECT_LT(gClockMs - start, 80000) << "it came at 70 seconds";
  EXPECT_EQ(DepartureWordsSent(2), 2) << "both barriers of the departure";
  EXPECT_GE(passedOn, 2) << "passed on again once acknowledged, as it did not answer";
  EXPECT_GE(firstSlot, 0);
  EXPECT_LE(firstSlot, 290) << "with the leaver's inputs from before the slow player's own head";
  plt::SetTimerMode(mode);
  netSetWallClock(nullptr);
  engineclock.store(0);
}

// What this machine sends of its own accord waits while the packets a peer
// has not acknowledged hold what the inputs may of the resend ring: a
// departure passed on goes only once they are answered.
TEST_F(Network, ADeparturePassedOnWaitsForRoomInTheRing) {
  static Peers* peers;
  static int64_t readAt;
  static int passedOn[2];
  static int reads;
  SetClock();
  Peers three(3, 0);
  peers = &three;
  passedOn[0] = passedOn[1] = 0;
  reads = 0;
  gGameSettings.gameType = 2;
  for (int p = 0; p < 3; p++) gNetFifoHead[p] = 10;
  // Over half the ring, unanswered.
  for (int i = 0; i < 17; i++) {
    std::vector<uint8_t> packet(500, uint8_t(i));
    packet[0] = kPacketKeepAlive;
    commitSend(1, packet.data(), int32_t(packet.size()));
  }
  readAt = gClockMs + 1500;
  // Half a second after the barrier first tried to pass the departure on,
  // player 1 reads what came and answers; the departure goes at once, and
  // 0.7 seconds later it reads again and reaches the barrier.
  netSetWallClock([] {
    gClockMs += 2;
    if (gClockMs < readAt) return gClockMs;
    readAt = gClockMs + 700;
    for (const std::vector<uint8_t>& packet : peers->Read(1))
      passedOn[reads] += packet[0] == kPacketDeparturePassedOn;
    peers->Send(1, {kPacketKeepAlive});
    if (++reads == 2) {
      peers->Send(1, First(2));
      peers->Send(1, Done(2));
    }
    return gClockMs;
  });
  plt::TimerMode mode = plt::GetTimerMode();
  plt::SetTimerMode(plt::TimerMode::Manual);
  three.Send(2, Input());
  three.Send(2, Departure(2));
  netProcessPackets();
  EXPECT_EQ(passedOn[0], 0) << "passed on over what player 1 may ask for again";
  EXPECT_GT(passedOn[1], 0) << "not passed on as soon as there was room";
  EXPECT_EQ(DepartureWordsSent(2), 2);
  plt::SetTimerMode(mode);
  netSetWallClock(nullptr);
}

// The player left alone still owes a leaver the acknowledgement of its last
// packets (its barrier came after the departure was taken): it goes on
// reading until a frame has carried it, within a few units, and not only
// until the leaver has acknowledged all it was sent, or the leaver waits
// at its shut-down for an answer that never comes.
TEST_F(Network, APlayerLeftAloneTellsTheLeaverItsLastPacketsCame) {
  SetClock();
  engineclock.store(0);
  Peers peers(2, 0);
  const uint8_t keepAlive = kPacketKeepAlive;
  commitSend(1, &keepAlive, 1);
  peers.Read(1);
  // Its half-second frame has just gone.
  netProcessPackets();
  peers.Send(1, First(1));
  netProcessPackets();
  netPlayerLeave(1);
  ASSERT_TRUE(commitAllAcknowledged());
  EXPECT_TRUE(netPeersStillWaiting()) << "the leaver's barrier unacknowledged";
  peers.net().queues[1].clear();
  engineclock.store(8);
  netProcessPackets();
  EXPECT_EQ(peers.net().Pending(1), 1) << "no frame carried the acknowledgement";
  EXPECT_FALSE(netPeersStillWaiting());
  engineclock.store(0);
}

// At shut-down a player that left and has gone silent is not waited for,
// nor spoken to (one still heard may wait at its barrier for this
// machine's last packets).  In a child with a limit: the clock that ends
// the wait does not run here.
TEST_F(Network, AtShutDownAPlayerThatLeftIsNotAwaitedOnceSilent) {
  ChildResult child = RunInChild([] {
    alarm(10);
    SetClock();
    Peers peers(2, 0);
    peers.Send(1, Input());
    netProcessPackets();
    const uint8_t barrier = kPacketBarrier;
    commitSend(1, &barrier, 1);
    commitNeedArrival(1);
    netPlayerLeave(1);
    gClockMs += 1500;
    peers.net().queues[1].clear();
    netSendKeepAlives();
    std::printf("needed %d, frames %d\n", int(gCommit->connection[1].outNeeded), peers.net().Pending(1));
  });
  EXPECT_EQ(child.signal, 0) << "waited for it";
  EXPECT_NE(child.out.find("needed 0, frames 1\n"), std::string::npos) << child.out;
}

// Nothing waits for a peer never heard from (one that never came): neither
// the flush of a machine that fails (Ctrl+C at the wait for the others,
// say), nor shut-down.  One that was heard gets the flush's 3 seconds, and
// then what it lacks of the failing machine's packets (here its line and
// its abort) a few times more: nobody sends them again, and a peer that
// lost them takes them from those.  In children with a limit: a wait that
// does not end is a failure, not a hang.
TEST_F(Network, NothingWaitsForAPeerNeverHeardFrom) {
  const struct {
    const char* what;
    bool heard;
    bool failure;  // else shut-down
  } kRows[] = {
      {"a failure's flush, the peer never heard", false, true},
      {"a failure's flush, the peer heard", true, true},
      {"shut-down, the peer never heard", false, false},
  };
  for (const auto& row : kRows) {
    ChildResult child = RunInChild([&] {
      alarm(20);
      SetTickingClock();
      Peers peers(2, 0);
      if (row.heard) peers.Send(1, Input());
      netProcessPackets();
      int64_t start = gClockMs;
      if (row.failure) {
        netSendMessage(0, "Interrupted (Ctrl+C)");
        commitLeave();
        // The frames of both are lost on the way.
        peers.net().queues[1].clear();
        netFlushAfterFailure();
      } else {
        const uint8_t barrier = kPacketBarrier;
        commitSend(1, &barrier, 1);
        commitNeedArrival(1);
        netSendKeepAlives();
      }
      std::printf("waited %lld ms\n", static_cast<long long>(gClockMs - start));
      for (const std::vector<uint8_t>& packet : peers.Read(1)) std::printf("the peer took type %d\n", packet[0]);
    });
    EXPECT_EQ(child.signal, 0) << row.what << ": it waited\n" << child.out;
    long long waited = -1;
    size_t at = child.out.find("waited ");
    if (at != std::string::npos) waited = std::atoll(child.out.c_str() + at + 7);
    if (row.heard) {
      EXPECT_GE(waited, 3000) << row.what << "\n" << child.out;
      EXPECT_NE(child.out.find("the peer took type 3\nthe peer took type 255\n"), std::string::npos)
          << row.what << "\n" << child.out;
    } else {
      EXPECT_GE(waited, 0) << row.what << "\n" << child.out;
      EXPECT_LT(waited, 100) << row.what << "\n" << child.out;
    }
  }
}

// A player that left waits at shut-down 1.5 seconds at most for the others
// to acknowledge its last packets, and no longer once one who stays has
// them all: that one passes the departure on.  It sends no keep-alive:
// its departure and barrier stay its last two packets, and go a few times
// more to each that lacks them, so a peer whose link lost them takes them
// from those.  In children with a limit.
TEST_F(Network, APlayerThatLeftWaitsALittleForItsLastPackets) {
  for (bool acknowledged : {false, true}) {
    const char* what = acknowledged ? "one acknowledged all" : "nobody acknowledged";
    ChildResult child = RunInChild([&] {
      alarm(20);
      SetTickingClock();
      Peers peers(3, 0);
      peers.Send(1, Input());
      peers.Send(2, Input());
      netProcessPackets();
      // Both took the departure at once: their barrier packets are there.
      peers.Send(1, First(0));
      peers.Send(2, First(0));
      netLeaveGame();
      if (acknowledged) {
        peers.Read(1);
        peers.Send(1, {kPacketKeepAlive});
      }
      // What went to the second is lost on the way.
      peers.net().queues[2].clear();
      int64_t start = gClockMs;
      netSendKeepAlives();
      std::printf("waited %lld ms\n", static_cast<long long>(gClockMs - start));
      for (const std::vector<uint8_t>& packet : peers.Read(2)) std::printf("the second took type %d\n", packet[0]);
    });
    EXPECT_EQ(child.signal, 0) << what << ": it waited\n" << child.out;
    size_t at = child.out.find("waited ");
    long long waited = at == std::string::npos ? -1 : std::atoll(child.out.c_str() + at + 7);
    if (acknowledged) {
      EXPECT_GE(waited, 0) << what << "\n" << child.out;
      EXPECT_LT(waited, 100) << what << "\n" << child.out;
    } else {
      EXPECT_GE(waited, 1400) << what << "\n" << child.out;
      EXPECT_LT(waited, 1700) << what << "\n" << child.out;
    }
    EXPECT_NE(child.out.find("the second took type 7\nthe second took type 250\n"), std::string::npos)
        << what << "\n" << child.out;
    // A wait that lasts names whom it waits for, as the leave's barrier does.
    bool named = child.out.find("Leaving: waiting for player 2 (P1)\nLeaving: waiting for player 3 (P2)\n") !=
                 std::string::npos;
    EXPECT_EQ(named, !acknowledged) << what << "\n" << child.out;
  }
}

// The other slave of ASlaveThatEndsWithItsMasterWaitsUntilTheOthersHaveItsDeparture,
// answering: from 2 seconds into the shut-down it reads what came every
// half second, and acknowledges it.
Peers* gOtherSlave = nullptr;
int64_t gOtherSlaveFromMs = 0;
int64_t gOtherSlaveTookItAtMs = -1;

int64_t ClockOfAnAnsweringSlave() {
  ++gClockMs;
  if (gClockMs >= gOtherSlaveFromMs && gClockMs % 500 == 0) {
    for (const std::vector<uint8_t>& packet : gOtherSlave->Read(2))
      if (packet == Departure(1) && gOtherSlaveTookItAtMs < 0) gOtherSlaveTookItAtMs = gClockMs;
    gOtherSlave->Send(2, {kPacketKeepAlive});
  }
  return gClockMs;
}

// A master/slave slave whose master quit ends with it, and tells the
// others (its departure), who would otherwise wait for it for ever: its
// shut-down waits until they have the departure, not only a little as a
// player that chose to leave.  Its first sends to the other slave are lost
// on the way.  One that answers takes it from the frames the wait sends
// again, and the slave ends only then; one silent for 5 seconds is no
// longer waited for, and is left it a few times more.  In children with a
// limit.
TEST_F(Network, ASlaveThatEndsWithItsMasterWaitsUntilTheOthersHaveItsDeparture) {
  for (bool answers : {true, false}) {
    const char* what = answers ? "the other slave answers" : "the other slave is silent";
    ChildResult child = RunInChild([&] {
      alarm(20);
      SetTickingClock();
      Peers peers(3, 1);
      gOptions.netMode = kNetModeMasterSlave;
      peers.Send(0, {kPacketKeepAlive});
      peers.Send(2, {kPacketKeepAlive});
      netProcessPackets();
      // The master quit.
      netPlayerLeave(0);
      peers.net().queues[0].clear();
      peers.net().queues[2].clear();
      int64_t start = gClockMs;
      if (answers) {
        gOtherSlave = &peers;
        gOtherSlaveFromMs = start + 2000;
        netSetWallClock(ClockOfAnAnsweringSlave);
      }
      netSendKeepAlives();
      std::printf("master quit %d, waited %lld ms\n", int(gMasterQuit), static_cast<long long>(gClockMs - start));
      if (answers) {
        std::printf("it took the departure at %lld ms\n",
                    static_cast<long long>(gOtherSlaveTookItAtMs < 0 ? -1 : gOtherSlaveTookItAtMs - start));
      } else {
        std::printf("frames left for it %d\n", peers.net().Pending(2));
        for (const std::vector<uint8_t>& packet : peers.Read(2))
          if (packet == Departure(1)) std::printf("it took the departure afterwards\n");
      }
    });
    EXPECT_EQ(child.signal, 0) << what << ": it waited for ever\n" << child.out;
    size_t at = child.out.find("master quit 1, waited ");
    ASSERT_NE(at, std::string::npos) << what << "\n" << child.out;
    long long waited = std::atoll(child.out.c_str() + at + 22);
    if (answers) {
      at = child.out.find("it took the departure at ");
      ASSERT_NE(at, std::string::npos) << what << "\n" << child.out;
      long long took = std::atoll(child.out.c_str() + at + 25);
      EXPECT_GE(took, 2000) << what << ": it never had it\n" << child.out;
      EXPECT_GE(waited, took) << what << ": it ended before the other had it\n" << child.out;
      EXPECT_LT(waited, took + 1000) << what << "\n" << child.out;
    } else {
      EXPECT_GE(waited, 5000) << what << "\n" << child.out;
      EXPECT_LT(waited, 5500) << what << "\n" << child.out;
      at = child.out.find("frames left for it ");
      ASSERT_NE(at, std::string::npos) << what << "\n" << child.out;
      EXPECT_GE(std::atoi(child.out.c_str() + at + 19), 5) << what << ": a frame lost would lose it\n" << child.out;
      EXPECT_NE(child.out.find("it took the departure afterwards\n"), std::string::npos) << what << "\n"
                                                                                         << child.out;
    }
  }
}

// A player that did not leave waits at shut-down for its last packets too
// (at the stop, say), and says nothing of leaving.  A peer silent 5 seconds
// while it listens is waited for no longer, by the wall clock: the game
// clock stands still here, as a starved machine's, which drops the ticks
// it missed, may.  What the peer lacks of the packets it must have
// then goes a few times more: a peer that stood silent while this
// machine's stop barrier packet was lost to it would wait for it for ever.
// From either seat: player 1 is awaited as any other.
TEST_F(Network, AShutDownWaitsForASilentPeerByTheWallClockAndLeavesItItsPackets) {
  for (int me : {0, 1}) {
    ChildResult child = RunInChild([me] {
      alarm(20);
      SetTickingClock();
      Peers peers(2, me);
      int peer = 1 - me;
      peers.Send(peer, Input());
      netProcessPackets();
      const uint8_t barrier = kPacketBarrier;
      commitSend(peer, &barrier, 1);
      commitNeedArrival(peer);
      peers.net().queues[peer].clear();
      int64_t start = gClockMs;
      netSendKeepAlives();
      std::printf("waited %lld ms\n", static_cast<long long>(gClockMs - start));
      for (const std::vector<uint8_t>& packet : peers.Read(peer)) std::printf("the peer took type %d\n", packet[0]);
    });
    std::string what = "player " + std::to_string(me + 1) + "\n" + child.out;
    EXPECT_EQ(child.signal, 0) << "it waited for ever, " << what;
    size_t at = child.out.find("waited ");
    ASSERT_NE(at, std::string::npos) << what;
    long long waited = std::atoll(child.out.c_str() + at + 7);
    EXPECT_GE(waited, 5000) << what;
    EXPECT_LT(waited, 5500) << what;
    EXPECT_NE(child.out.find("the peer took type 250\n"), std::string::npos) << "no barrier packet, " << what;
    EXPECT_EQ(child.out.find("Leaving:"), std::string::npos) << what;
  }
}

// The frame a peer keeps sending in AShutDownWaitsForAPeerThatIsHeard,
// into this machine's queue, every half second until then.
std::deque<plt::MemoryNetwork::Datagram>* gHeardQueue = nullptr;
plt::MemoryNetwork::Datagram gHeardFrame;
int64_t gHeardUntilMs = 0;

// A peer that is heard (a starved machine's frames come now and then) but
// has not acknowledged this machine's last packets is waited for at
// shut-down: it is there and will; only 5 seconds of silence while this
// machine listens let it go.
TEST_F(Network, AShutDownWaitsForAPeerThatIsHeard) {
  ChildResult child = RunInChild([] {
    alarm(60);
    SetTickingClock();
    Peers peers(2, 0);
    peers.Send(1, Input());
    gHeardQueue = &peers.net().queues[0];
    gHeardFrame = gHeardQueue->back();
    netProcessPackets();
    const uint8_t barrier = kPacketBarrier;
    commitSend(1, &barrier, 1);
    commitNeedArrival(1);
    peers.net().queues[1].clear();
    int64_t start = gClockMs;
    gHeardUntilMs = start + 15000;
    netSetWallClock([] {
      if (++gClockMs < gHeardUntilMs && gClockMs % 500 == 0) gHeardQueue->push_back(gHeardFrame);
      return gClockMs;
    });
    netSendKeepAlives();
    std::printf("waited %lld ms\n", static_cast<long long>(gClockMs - start));
  });
  EXPECT_EQ(child.signal, 0) << "it waited for ever\n" << child.out;
  size_t at = child.out.find("waited ");
  ASSERT_NE(at, std::string::npos) << child.out;
  long long waited = std::atoll(child.out.c_str() + at + 7);
  EXPECT_GE(waited, 19500) << "gave up on a peer that was heard\n" << child.out;
  EXPECT_LT(waited, 20500) << child.out;
}

// Player 3 left, and this machine waits at its departure's barrier for
// player 2, whose abort it saw only beyond a loss: player 2 failed (its
// line and abort were the last it sent, and the loss before them is never
// sent again).  Once player 2 has been silent for 5 seconds the barrier
// waits no more, and alone with it this machine takes its departure at the
// inputs that came and plays on.
TEST_F(Network, ABarrierLetsGoAPlayerSeenFailingBeyondALoss) {
  ChildResult child = RunInChild([] {
    alarm(20);
    SetTickingClock();
    Peers peers(3, 0);
    peers.Send(1, Input());
    netProcessPackets();
    peers.Lose(1, 1);
    peers.Send(1, {kPacketAbort, 1});
    peers.Send(2, Departure(2));
    peers.Send(2, First(2));
    netProcessPackets();
    netTakeLostDepartures();
    std::printf("%s\n", viewLastMessage());
    gNetFifoTail = 1;
    netApplyDepartures();
    std::printf("%d players\n", int(gNetPlayers));
  });
  EXPECT_EQ(child.signal, 0) << "the barrier waited for it\n" << child.out;
  EXPECT_NE(child.out.find("Player 2 (P1) left: what it sent last was lost\n"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("\n1 players\n"), std::string::npos) << child.out;
}

// A silent peer still hears this machine every few seconds (it may only be
// stopped); one that left and has gone silent waits for nothing more.
TEST_F(Network, APlayerThatLeftHearsNothingOnceSilent) {
  for (bool left : {false, true}) {
    SetClock();
    Peers peers(2, 0);
    peers.Send(1, Input());
    netProcessPackets();
    const uint8_t keepAlive = kPacketKeepAlive;
    commitSend(1, &keepAlive, 1);
    if (left) netPlayerLeave(1);
    gClockMs += 6000;
    peers.net().queues[1].clear();
    netProcessPackets();
    EXPECT_EQ(peers.net().Pending(1), left ? 0 : 1) << (left ? "left" : "silent");
  }
}

// A peer silent for a second is hushed: what it has not acknowledged no
// longer goes at every time-out and prompt, which would fill a stopped
// machine's socket, and it hears this machine twice a second, after 10
// seconds once every 2.  Heard again, it gets the resends at once.
TEST_F(Network, ASilentPeerIsHushed) {
  engineclock.store(0);
  SetClock();
  Peers peers(2, 0);
  peers.Send(1, Input());
  netProcessPackets();
  const uint8_t keepAlive = kPacketKeepAlive;
  netBroadcastPacket(&keepAlive, 1);
  auto& queue = peers.net().queues[1];
  // The frames sent to the peer in a span, this machine polling every 10 ms
  // and its clock moving a unit each time.
  auto framesIn = [&](int64_t milliseconds) {
    queue.clear();
    RunClockUntil(milliseconds, [] {
      engineclock.store(engineclock.load() + 1);
      netProcessPackets();
      return false;
    });
    return queue.size();
  };
  EXPECT_GE(framesIn(1000), 4u) << "resends and prompts";
  size_t frames = framesIn(9000);
  EXPECT_GE(frames, 9u);
  EXPECT_LE(frames, 19u);
  frames = framesIn(10000);
  EXPECT_GE(frames, 4u);
  EXPECT_LE(frames, 6u);
  peers.Send(1, {kPacketKeepAlive});
  EXPECT_GE(framesIn(200), 3u) << "heard again";
  engineclock.store(0);
}

// A leaver that gets no answer gives up once the peer has been silent 5
// seconds, and sends its departure and barrier a few more times: a peer
// that was only held up, and lost the departure's frame, still takes it.
// On the virtual clock, each reading of the wall clock a millisecond on.
TEST_F(Network, ALeaverWithoutAnAnswerSaysFarewell) {
  const plt::TimerMode mode = plt::GetTimerMode();
  SetTickingClock();
  Peers peers(2, 0);
  peers.Send(1, Input());
  netProcessPackets();
  netLeaveGame();
  plt::SetTimerMode(mode);
  EXPECT_STREQ(viewLastMessage(), "Left without an answer from player 2");
  auto& queue = peers.net().queues[1];
  ASSERT_FALSE(queue.empty());
  queue.pop_front();
  std::vector<std::vector<uint8_t>> packets = peers.Read(1);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0], Departure(0));
  EXPECT_EQ(packets[1], First(0));
}

TEST_F(Network, LeavingEndsTheGame) {
  netLeaveGame();
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(gInputActive, 0);
}

// The connection list comes from the service's start-up (here: none, as
// with a service that started before).
TEST_F(Network, InitUsersChoosesTheModeByPlayers) {
  const NetTransport kSilent = {[](int32_t, const uint8_t*, int32_t) {}, [](const uint8_t*, int32_t) {},
                                [](int32_t*, uint8_t*, int32_t) { return 0; }, nullptr};
  netUseTransport(&kSilent);
  const struct {
    int16_t players;
    int32_t mode, moves, expectMode;
  } kRows[] = {
      {1, kNetModeAuto, 1, kNetModeBroadcast},
      {4, kNetModeAuto, 1, kNetModeBroadcast},
      {5, kNetModeAuto, 1, kNetModeMasterSlave},
      {2, kNetModeMasterSlave, 1, kNetModeMasterSlave},
      // The master does not expand moves: master/slave sends every move.
      {5, kNetModeAuto, 2, kNetModeBroadcast},
  };
  for (const auto& r : kRows) {
    gConnectCount = r.players;
    gOptions.netMode = r.mode;
    gOptions.movesPerPacket = r.moves;
    netInitUsers();
    EXPECT_EQ(gNetPlayers, r.players);
    EXPECT_EQ(gOptions.netMode, r.expectMode) << r.players << " players, mode " << r.mode;
  }
}

// Without "net" on the command line the external driver gives one player.
TEST_F(Network, WithoutNetTheDriverGivesOnePlayer) {
  gConnectCount = 3;
  gConnectNext[0] = 1;
  netInitUsers();
  EXPECT_EQ(gNetPlayers, 1);
  EXPECT_EQ(gConnectNext[0], -1);
  EXPECT_EQ(myconnectindex, 0);
}

}  // namespace
