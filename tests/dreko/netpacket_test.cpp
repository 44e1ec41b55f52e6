// The network layer's packets over a fake transport: the input encoding,
// the exchange in broadcast and master/slave modes, the clock correction and
// the jitter reserve, messages, settings, profiles, departures, and every
// packet a peer may send wrongly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/timer.h"
#include "src/actor.h"
#include "src/commit.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/engine/display.h"
#include "src/engine/world.h"
#include "src/lib/bytes.h"
#include "src/lib/key.h"
#include "src/gamemenu.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/runcontrol.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/tendreko.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "tests/dreko/game_world.h"
#include "tests/support/child.h"
#include "tests/support/error_catcher.h"
#include "tests/support/sound_rig.h"
#include "tests/support/time_limits.h"
#include "tests/support/world_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the layer sent (to -1: broadcast) and what it is to receive.  The
// late packets come one at a time once the inbox has been found empty a
// while: they end a wait that would otherwise last for ever, and a test sees
// whether it needed them.
// The layer's wall clock in tests that set it (ManualClock): moved by hand,
// by each read of the fake transport, or each time the layer reads it.
int64_t gManualMs = 0;
int64_t gManualStepMs = 0;

struct FakeNet {
  struct Packet {
    int32_t peer;
    Bytes bytes;
    // A late packet comes no sooner than this on the manual clock.
    int64_t atMs = 0;
  };
  std::vector<Packet> sent;
  std::deque<Packet> inbox;
  std::deque<Packet> late;
  // A peer's answer to what this machine sends: it comes once the trigger
  // has gone (to the peer or to everyone), in order.
  struct Answer {
    Bytes trigger;
    Packet packet;
  };
  std::deque<Answer> answers;
  void Sent(int32_t peer, const Bytes& bytes) {
    sent.push_back({peer, bytes});
    for (auto a = answers.begin(); a != answers.end();) {
      if (a->trigger == bytes && (peer < 0 || peer == a->packet.peer)) {
        inbox.push_back(a->packet);
        a = answers.erase(a);
      } else {
        ++a;
      }
    }
  }
  int emptyReads = 0;
  // Each read moves the manual clock this far: a wait's passes take time.
  int64_t msPerRead = 0;
  int readsBeforeLate = 20;
};
FakeNet* gFake = nullptr;

const NetTransport kFakeTransport = {
    [](int32_t p, const uint8_t* d, int32_t n) { gFake->Sent(p, Bytes(d, d + n)); },
    [](const uint8_t* d, int32_t n) { gFake->Sent(-1, Bytes(d, d + n)); },
    [](int32_t* sender, uint8_t* buffer, int32_t size) -> int32_t {
      gManualMs += gFake->msPerRead;
      if (gFake->inbox.empty() && !gFake->late.empty() && ++gFake->emptyReads > gFake->readsBeforeLate &&
          gManualMs >= gFake->late.front().atMs) {
        gFake->emptyReads = 0;
        gFake->inbox.push_back(gFake->late.front());
        gFake->late.pop_front();
      }
      if (gFake->inbox.empty()) return 0;
      FakeNet::Packet p = gFake->inbox.front();
      gFake->inbox.pop_front();
      if (int32_t(p.bytes.size()) > size) return 0;
      std::memcpy(buffer, p.bytes.data(), p.bytes.size());
      *sender = p.peer;
      return int32_t(p.bytes.size());
    },
    nullptr,
};

Bytes Encoded(const PlayerInput& in) {
  uint8_t b[kEncodedInputMax];
  return Bytes(b, b + netEncodeInput(in, b));
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Le32(int32_t v) {
  uint8_t b[4];
  PutLE32(b, uint32_t(v));
  return Bytes(b, b + 4);
}

// A text with its terminator.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()) + Bytes{0}; }

Bytes Record(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Le32(a) + Le32(b) + Le32(c) + Le32(d); }

// A player's word that it stopped at the tick limit (its FIFO head, the
// players its stop names, a bit each), which goes before its stop's
// barrier packet.
Bytes StopNotice(int32_t player, uint32_t head, uint32_t names) {
  return Bytes{kPacketDeparturePassedOn} + Le32(player) + Le32(player) + Le32(int32_t(head)) + Le32(int32_t(names));
}

// A player's tick limit as it tells it at the start, before its start-up
// barrier packet: one (empty) input after it marks it.
Bytes LimitWord(int32_t player, int32_t limit) {
  return Bytes{kPacketDeparturePassedOn} + Le32(player) + Le32(player) + Le32(limit) + Le32(0) +
         Bytes{0, 0, 0, 0, 0};
}

// A player's word of a barrier: its purpose, and for a departure's two
// barriers the leaver.
Bytes Word(NetBarrierPurpose purpose, int32_t leaver = 0) { return Bytes{kPacketBarrier, purpose, uint8_t(leaver)}; }
// The words of the barriers of the leaver's departure, its first and second.
Bytes First(int32_t leaver) { return Word(kBarrierDeparture, leaver); }
Bytes Done(int32_t leaver) { return Word(kBarrierDepartureDone, leaver); }
const Bytes kScreenWord = Word(kBarrierEndScreen);
const Bytes kStopWord = Word(kBarrierStop);

class NetPackets : public ::testing::Test {
 protected:
  // On the virtual clock a waiting loop's pass does not sleep: the waits
  // run as fast as the manual clock lets them.
  void SetUp() override {
    gFake = &net_;
    netUseTransport(&kFakeTransport);
    gInputActive = 1;
    gGameStarted = 1;
    timerMode_ = plt::GetTimerMode();
    plt::SetTimerMode(plt::TimerMode::Manual);
  }
  // The layer's start state again: no test sees what another left (the
  // start-up's "episodes read", held settings, messages).
  void TearDown() override {
    plt::SetTimerMode(timerMode_);
    netResetModule();
    netSetWallClock(nullptr);
    gManualMs = 0;
    gFake = nullptr;
  }

  // The layer's wall clock from now on: moved by hand, by the fake
  // transport's reads, and by `step` milliseconds each time the layer reads
  // it.
  static void ManualClock(int64_t step = 0) {
    gManualMs = 1000000;
    gManualStepMs = step;
    netSetWallClock([] { return gManualMs += gManualStepMs; });
  }
  // Calls done every 10 ms of the manual clock until it holds or limitMs
  // have passed; whether it held.
  template <typename Done>
  static bool RunManualClock(int64_t limitMs, Done done) {
    for (int64_t end = gManualMs + limitMs;; gManualMs += 10) {
      if (done()) return true;
      if (gManualMs >= end) return false;
    }
  }
  // The layer's start state again over a new fake network: a table's row.
  void Restart() {
    netResetModule();
    netUseTransport(&kFakeTransport);
    net_ = FakeNet();
  }
  // On the manual clock, each pass of a wait (a read of the transport) takes
  // ms milliseconds, and a late packet may come on every other one.
  void PassesTake(int64_t ms) {
    ManualClock();
    net_.msPerRead = ms;
    net_.readsBeforeLate = 1;
  }
  // Every player is heard now, and then for as long as counts as silent
  // nobody sends anything.
  void EveryoneFallsSilent() {
    if (gManualMs == 0) ManualClock();
    netProcessPackets();
    gManualMs += 5000;
    netProcessPackets();
  }

  // A network game of n players in the given mode, this machine player me.
  void Game(int n, int me, int32_t mode, int32_t moves = 1) {
    for (int p = 0; p < kMaxPlayers; p++) gConnectNext[p] = int16_t(p + 1 < n ? p + 1 : -1);
    gConnectFirst = 0;
    gConnectCount = int16_t(n);
    myconnectindex = int16_t(me);
    gNetPlayers = n;
    gGameSettings.gameType = 2;
    gOptions.netMode = mode;
    gOptions.movesPerPacket = moves;
    for (int p = 0; p < n; p++) std::snprintf(gPlayerProfile[p].name, sizeof gPlayerProfile[p].name, "P%d", p);
    // A level starts: counters at 0, the lag reports' players taken.
    netResetState();
  }

  void Receive(int32_t from, const Bytes& bytes) { net_.inbox.push_back({from, bytes}); }

  // ms of the manual clock of the main loop while no tick can run, 50 ms a
  // pass: each of the speakers sends a keep-alive every half second.
  void StandHearing(std::initializer_list<int32_t> speakers, int64_t ms) {
    for (int64_t end = gManualMs + ms, next = gManualMs; gManualMs < end; gManualMs += 50) {
      if (gManualMs >= next) {
        for (int32_t p : speakers) Receive(p, Bytes{kPacketKeepAlive});
        next = gManualMs + 500;
      }
      netProcessPackets();
      netWatchInputWaits();
    }
  }

  // Every other player told a tick limit at the start (0 unless given):
  // its word that it stopped counts once the ticks reach it.  Right after
  // Game, on a layer that has played no level.
  void LimitsTold(int32_t limit = 0) {
    int32_t started = gGameStarted;
    gGameStarted = 0;
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (p != myconnectindex) Receive(p, LimitWord(p, limit));
    netProcessPackets();
    gGameStarted = started;
  }

  static const PlayerInput& Slot(int player, uint32_t n) { return gFifoInput[n % kInputFifoSize][player]; }

  GameWorld world_;
  FakeNet net_;
  plt::TimerMode timerMode_ = plt::TimerMode::Thread;
};

// ---- Encoding ------------------------------------------------------------------

// Every combination of the five optional fields: 5 to 11 bytes, and back.
TEST(InputCodec, EveryCombinationRoundTrips) {
  for (int mask = 0; mask < 32; mask++) {
    PlayerInput in;
    in.flags = kInputRunning;
    in.forward = -7;
    in.turn = -1000;
    in.strafe = 5;
    if (mask & 1) in.buttons = 0x25;
    if (mask & 2) in.actions = 0x4801;
    if (mask & 4) in.items = 0x09;
    if (mask & 8) in.weapon = 11;
    if (mask & 16) in.look = -90;
    uint8_t bytes[kEncodedInputMax + 4];
    int32_t n = netEncodeInput(in, bytes);
    int expect = 5 + (mask & 1) + ((mask & 2) ? 2 : 0) + ((mask & 4) ? 1 : 0) + ((mask & 8) ? 1 : 0) +
                 ((mask & 16) ? 1 : 0);
    EXPECT_EQ(n, expect) << mask;
    EXPECT_EQ(bytes[0], kInputRunning | uint32_t(mask)) << "the field marks";
    PlayerInput out;
    out.flags = out.buttons = out.actions = out.items = 0x5A5A;
    out.forward = out.strafe = out.weapon = out.look = 0x5A;
    out.turn = 0x5A5A;
    ASSERT_EQ(netDecodeInput(bytes, n, &out), n) << mask;
    PlayerInput expected = in;
    expected.flags = kInputRunning | uint32_t(mask);
    EXPECT_TRUE(out == expected) << mask;
    // One byte short: nothing is decoded, and the input is zeroed.
    EXPECT_EQ(netDecodeInput(bytes, n - 1, &out), 0) << mask;
    EXPECT_TRUE(out == PlayerInput()) << mask;
  }
}

// Only the low byte of the flags, buttons and items and the low 16 bits of
// the action keys travel.
TEST(InputCodec, WideFieldsAreCut) {
  PlayerInput in;
  in.flags = 0x120;
  in.buttons = 0x1FF;
  in.actions = 0x12345;
  in.items = 0x301;
  uint8_t bytes[kEncodedInputMax];
  int32_t n = netEncodeInput(in, bytes);
  PlayerInput out;
  ASSERT_EQ(netDecodeInput(bytes, n, &out), n);
  EXPECT_EQ(out.flags, 0x20u | 0x7u);
  EXPECT_EQ(out.buttons, 0xFFu);
  EXPECT_EQ(out.actions, 0x2345u);
  EXPECT_EQ(out.items, 0x01u);
}

// ---- Broadcast mode ------------------------------------------------------------

TEST_F(NetPackets, BroadcastPacketCarriesLagBytesInputAndSync) {
  Game(3, 0, kNetModeBroadcast);
  gNetFifoHead[1] = 0;
  gNetFifoHead[2] = 0;
  const uint32_t kRecord[4] = {1, 2, 3, 4};
  std::memcpy(gSyncHistory[0][0], kRecord, sizeof kRecord);
  gSyncHead[0] = 1;
  netExchangeInput();
  ASSERT_EQ(net_.sent.size(), 1u);
  const FakeNet::Packet& p = net_.sent[0];
  EXPECT_EQ(p.peer, -1);
  // Slot 0 is a multiple of 16: the master's lag bytes, one per other player
  // (lag = head - 1 - theirs = 0).
  Bytes expect = Bytes{kPacketBroadcastInput, 0, 0} + Encoded(gInput) + Record(1, 2, 3, 4);
  EXPECT_EQ(p.bytes, expect);
  EXPECT_EQ(gSyncSent, 1u);
  // The next slot: no lag bytes, no sync record left.
  net_.sent.clear();
  netExchangeInput();
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].bytes, Bytes{kPacketBroadcastInput} + Encoded(gInput));
}

// Two moves per packet: the packet fills two slots, the second without the
// one-shot keys.
TEST_F(NetPackets, BroadcastInputExpandsByMovesPerPacket) {
  Game(2, 0, kNetModeBroadcast, 2);
  PlayerInput in;
  in.forward = 6;
  in.turn = -40;
  in.actions = kActionOpen;
  in.items = kItemMedKit;
  in.weapon = 3;
  in.buttons = kButtonFire;
  Receive(1, Bytes{kPacketBroadcastInput} + Encoded(in) + Record(9, 8, 7, 6));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[1], 2u);
  EXPECT_EQ(Slot(1, 0).forward, 6);
  EXPECT_EQ(Slot(1, 0).actions, kActionOpen);
  EXPECT_EQ(Slot(1, 0).weapon, 3);
  EXPECT_EQ(Slot(1, 1).forward, 6);
  EXPECT_EQ(Slot(1, 1).turn, -40);
  EXPECT_EQ(Slot(1, 1).buttons, kButtonFire);
  EXPECT_EQ(Slot(1, 1).actions, 0u);
  EXPECT_EQ(Slot(1, 1).items, 0u);
  EXPECT_EQ(Slot(1, 1).weapon, 0);
  EXPECT_EQ(Slot(1, 1).flags & kInputWeaponMark, 0u);
  EXPECT_EQ(gSyncHead[1], 1u);
  EXPECT_EQ(gSyncHistory[0][1][3], 6u);
}

// The master's packet for a slot that is a multiple of 16 leads with the lag
// bytes; this machine's becomes the lag the master saw.
TEST_F(NetPackets, SlaveReadsItsLagFromTheMaster) {
  Game(3, 2, kNetModeBroadcast);
  Receive(0, Bytes{kPacketBroadcastInput, 0xFD, 0xF9} + Encoded(PlayerInput()));
  netProcessPackets();
  EXPECT_EQ(gOtherMinLag, -7);
  EXPECT_EQ(gNetFifoHead[0], 1u);
  // Another player's packet has no lag bytes.
  Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[1], 1u);
}

// d = the lag this slave saw of the master - the lag the master saw of it:
// |d| <= 2 nothing; <= 8 one frame; else d / 2 frames; 4 clock units each.
TEST_F(NetPackets, SlaveClockCorrection) {
  const struct {
    int32_t d, clockChange;
  } kRows[] = {{2, 0}, {-2, 0}, {3, -4}, {5, -4}, {8, -4}, {-5, 4}, {12, -24}, {-20, 40}, {9, -16}};
  for (const auto& r : kRows) {
    Game(2, 1, kNetModeBroadcast);
    // Slot 16 is the report's: head - 1 = 16; the master 16 - d behind.
    gNetFifoHead[1] = 17;
    gNetFifoHead[0] = uint32_t(16 - r.d);
    for (int32_t& lag : gMyMinLag) lag = 0x7FFFFFFF;
    gOtherMinLag = 0;
    gGameClock.store(1000);
    netSendInput();
    EXPECT_EQ(gGameClock.load() - 1000, r.clockChange) << "d = " << r.d;
    EXPECT_EQ(gMyMinLag[0], 0x7FFFFFFF) << "forgotten after the report";
    net_.sent.clear();
  }
}

// A master who is leaving sends no more inputs and its lag is measured no
// more: a report due then corrects nothing.  (Its unmeasured lag read as
// the largest number, and the corrections wrapped the clock far below 0:
// the slave never sampled again.)
TEST_F(NetPackets, NoClockCorrectionByAMasterWhoIsLeaving) {
  Game(2, 1, kNetModeBroadcast);
  gNetFifoHead[0] = 10;
  Receive(0, Bytes{kPacketPlayerLeaves} + Le32(0));
  Receive(0, First(0));
  netProcessPackets();
  gNetFifoHead[1] = 17;
  for (int32_t& lag : gMyMinLag) lag = 0x7FFFFFFF;
  gOtherMinLag = 0;
  gGameClock.store(1000);
  netSendInput();
  EXPECT_EQ(gGameClock.load(), 1000);
}

TEST_F(NetPackets, JitterReserveFollowsTheLargestLag) {
  Game(2, 0, kNetModeBroadcast);
  const struct {
    int32_t jitter, maxLag, expect;
  } kRows[] = {{0, 10, 3}, {3, 3, 3}, {3, 0, 2}, {0, 1, 0}, {8, 0, 6}, {2, 30, 9},
               // Never past the FIFO's room beyond the lead a peer may take.
               {39, 100, kInputFifoSize - kFifoMaxLead - 16}, {40, 41, 40}};
  for (const auto& r : kRows) {
    gBufferJitter = r.jitter;
    gMyMaxLag = r.maxLag;
    gNetFifoHead[0] = 16;
    gNetFifoHead[1] = 16;
    netSendInput();
    EXPECT_EQ(gBufferJitter, r.expect) << r.jitter << " " << r.maxLag;
    EXPECT_EQ(gMyMaxLag, 0);
  }
}

// ---- Master/slave mode ---------------------------------------------------------

TEST_F(NetPackets, MasterForwardsFramesOnceEveryoneHasInput) {
  Game(3, 0, kNetModeMasterSlave);
  netExchangeInput();
  // Nobody else has slot 0 yet: keep-alives to player 1 and every one after.
  ASSERT_EQ(net_.sent.size(), 2u);
  EXPECT_EQ(net_.sent[0].peer, 1);
  EXPECT_EQ(net_.sent[1].peer, 2);
  EXPECT_EQ(net_.sent[0].bytes, Bytes{kPacketKeepAlive});
  EXPECT_EQ(gMasterFifoTail, 0u);

  PlayerInput a, b;
  a.forward = 2;
  b.strafe = -3;
  b.look = 7;
  Receive(1, Bytes{kPacketSlaveInput} + Encoded(a) + Record(5, 5, 5, 5));
  Receive(2, Bytes{kPacketSlaveInput} + Encoded(b));
  net_.sent.clear();
  netExchangeInput();
  EXPECT_EQ(gMasterFifoTail, 1u) << "slot 1 waits for the slaves";
  EXPECT_EQ(gSyncHead[1], 1u);
  // Slot 0 to both slaves: the three inputs, the two lag bytes (both slaves'
  // inputs came in time: lag 0).
  ASSERT_GE(net_.sent.size(), 2u);
  Bytes frame = Bytes{kPacketMasterFrame} + Encoded(Slot(0, 0)) + Encoded(a) + Encoded(b) + Bytes{0, 0};
  EXPECT_EQ(net_.sent[0].peer, 1);
  EXPECT_EQ(net_.sent[0].bytes, frame);
  EXPECT_EQ(net_.sent[1].peer, 2);
  EXPECT_EQ(net_.sent[1].bytes, frame);
}

// The slaves' inputs for the last slot may come after the master's last
// sample: before it stops at a barrier the master forwards every slot that
// is complete, or the slaves never reach it.
TEST_F(NetPackets, MasterForwardsWhatIsCompleteBeforeItStops) {
  Game(2, 0, kNetModeMasterSlave);
  netExchangeInput();
  net_.sent.clear();
  Receive(1, Bytes{kPacketSlaveInput} + Encoded(PlayerInput()));
  netProcessPackets();
  EXPECT_EQ(gMasterFifoTail, 0u);
  EXPECT_TRUE(net_.sent.empty());
  netForwardFrames();
  EXPECT_EQ(gMasterFifoTail, 1u);
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].peer, 1);
  EXPECT_EQ(net_.sent[0].bytes[0], kPacketMasterFrame);

  // A slave, or any machine of a broadcast game, forwards nothing.
  for (auto [me, mode] : {std::pair{1, kNetModeMasterSlave}, std::pair{0, kNetModeBroadcast}}) {
    Game(2, me, mode);
    gNetFifoHead[0] = gNetFifoHead[1] = 1;
    net_.sent.clear();
    netForwardFrames();
    EXPECT_TRUE(net_.sent.empty()) << me << " " << mode;
    EXPECT_EQ(gMasterFifoTail, 0u);
  }
}

// The statistics screen's barrier of a master/slave game: the level's end
// stopped the master's samples, which send its frames, and the master ran
// the level's last tick on a slave's input that came after its last
// sample.  The slave reaches the statistics screen only with that frame:
// it goes before the master's barrier packet.  In a child, with an alarm:
// the barrier must not stand.
TEST_F(NetPackets, TheMastersLastFramesGoBeforeTheStatisticsScreensWait) {
  ChildResult r = RunInChild([&] {
    ::alarm(unsigned(20 * kTimeLimitScale));
    Game(2, 0, kNetModeMasterSlave);
    netExchangeInput();
    Receive(1, Bytes{kPacketSlaveInput} + Encoded(PlayerInput()));
    netProcessPackets();
    gInputActive = 0;
    net_.sent.clear();
    Receive(1, kScreenWord);
    gEndGameMgr.active = 1;
    constexpr int kSpace = 57;
    keyPushTyped(kSpace);
    EndGameProcessKeys();
    for (const auto& p : net_.sent) std::printf("%d:%d ", int(p.peer), int(p.bytes[0]));
    std::printf("next level %d, forwarded %u\n", int(gStartNewGame), unsigned(gMasterFifoTail));
    std::fflush(stdout);
  });
  EXPECT_EQ(r.signal, 0) << "it waited\n" << r.out;
  EXPECT_NE(r.out.find("1:0 -1:250 next level 1, forwarded 1\n"), std::string::npos) << r.out;
}

// Before each tick the master forwards the slot the tick runs, if it has
// not gone yet, and sends nothing else (no keep-alive: that is the sample's
// word); not once it has left or stopped, where the slaves end its frames
// (the slave's input comes after that here).
TEST_F(NetPackets, TheMasterForwardsTheSlotOfEveryTickItRuns) {
  const struct {
    const char* what;
    bool slaveInput;
    bool left, stopped;
    bool forwards;
  } kRows[] = {
      {"the slave's input came", true, false, false, true},
      {"the slot not complete", false, false, false, false},
      {"after the master's departure", true, true, false, false},
      {"after the master's stop", true, false, true, false},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(2, 0, kNetModeMasterSlave);
    LimitsTold();
    netExchangeInput();
    if (row.left) {
      Receive(1, First(0));
      netLeaveGame();
    }
    if (row.stopped) {
      Receive(1, StopNotice(1, 0, 2));
      Receive(1, kStopWord);
      netStopBarrier();
    }
    if (row.slaveInput) Receive(1, Bytes{kPacketSlaveInput} + Encoded(PlayerInput()));
    netProcessPackets();
    net_.sent.clear();
    netForwardBeforeTick();
    std::vector<Bytes> sent, frame;
    for (const auto& p : net_.sent) sent.push_back(p.bytes);
    // Slot 0 carries the slave's lag byte.
    if (row.forwards)
      frame.push_back(Bytes{kPacketMasterFrame} + Encoded(Slot(0, 0)) + Encoded(PlayerInput()) + Bytes{0});
    EXPECT_EQ(sent, frame) << row.what;
    netForwardBeforeTick();
    EXPECT_EQ(net_.sent.size(), frame.size()) << row.what << ": forwarded twice";
  }
}

// A master that takes a slave's departure forwards what is complete before
// its first barrier packet, and nothing between its two: the slaves take the
// departure at the frames that came before the first.  A slave's input for
// the next slot comes meanwhile, and the leaver's inputs end at the frames
// forwarded.
TEST_F(NetPackets, AMasterSendsNoFrameBetweenADeparturesBarrierPackets) {
  const Bytes kInput = Encoded(PlayerInput());
  Game(3, 0, kNetModeMasterSlave);
  netExchangeInput();
  netExchangeInput();
  net_.sent.clear();
  Receive(1, Bytes{kPacketSlaveInput} + kInput);
  Receive(2, Bytes{kPacketSlaveInput} + kInput);
  Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
  Receive(1, Bytes{kPacketSlaveInput} + kInput);
  Receive(1, First(2));
  Receive(1, Done(2));
  netProcessPackets();
  std::string sent;
  for (const auto& p : net_.sent) sent += std::to_string(p.peer) + ":" + std::to_string(p.bytes[0]) + " ";
  EXPECT_EQ(sent, "1:0 2:0 -1:250 -1:250 ") << "frames between the barrier packets";
  gNetFifoTail = 1;
  netApplyDepartures();
  EXPECT_EQ(gNetPlayers, 2) << "the leaver's inputs end at the frames forwarded";
}

// At the level start the last level's frames are over once the first
// barrier has passed (a slave may already read the next level's slots):
// a master that takes a slave's departure that waited for that barrier
// forwards nothing of the last level, though a slot of it came complete
// meanwhile.  The leaver is gone once the level's FIFO starts again (its
// players placed), as on a machine that takes its departure only then.
TEST_F(NetPackets, AMasterSendsNoFrameOfTheLastLevelAfterItsStart) {
  const Bytes kInput = Bytes{kPacketSlaveInput} + Encoded(PlayerInput());
  Game(3, 0, kNetModeMasterSlave);
  netExchangeInput();
  Receive(1, kInput);
  netProcessPackets();
  net_.sent.clear();
  gInputActive = 0;
  Receive(1, Word(kBarrierLevelStart));
  Receive(2, kInput);
  Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
  Receive(1, First(2));
  Receive(1, Done(2));
  netLevelStartBarrier();
  std::string sent;
  for (const auto& p : net_.sent) sent += std::to_string(p.peer) + ":" + std::to_string(p.bytes[0]) + " ";
  EXPECT_EQ(sent, "-1:250 -1:250 -1:250 ") << "a frame of the last level after its start";
  EXPECT_EQ(gNetPlayers, 3) << "gone before the players are placed";
  netResetState();
  EXPECT_EQ(gNetPlayers, 2);
}

// A player that took a departure in play, before the level's end, sends
// the words of the departure's barriers: they pass none of this machine's
// level start, which waits for its own words, and this machine takes the
// departure too, inside the level start's first barrier or as it loads.
// The leaver is gone once the level's FIFO starts again (its players
// placed), wherever the departure came.  (Barriers were counted, and a
// departure's two words passed the level start's: the other player played
// the next level while this machine still loaded it.)
TEST_F(NetPackets, ALevelStartWaitsForItsOwnWordsNotADeparturesTakenInPlay) {
  for (int32_t mode : {kNetModeBroadcast, kNetModeMasterSlave}) {
    for (bool inBarrier : {false, true}) {
      std::string what = std::string(mode == kNetModeBroadcast ? "broadcast" : "master/slave") +
                         (inBarrier ? ", the departure in the first barrier" : ", the departure while loading");
      const int32_t leaver = inBarrier ? 1 : 2, plays = 3 - leaver;
      Restart();
      Game(3, 0, mode);
      gInputActive = 0;
      Receive(plays, First(leaver));
      Receive(plays, Done(leaver));
      if (inBarrier) Receive(leaver, Bytes{kPacketPlayerLeaves} + Le32(leaver));
      if (!inBarrier) Receive(leaver, Word(kBarrierLevelStart));
      net_.late.push_back({plays, Word(kBarrierLevelStart)});
      netLevelStartBarrier();
      EXPECT_TRUE(net_.late.empty()) << what << ": passed by the departure's words";
      if (!inBarrier) {
        Receive(leaver, Bytes{kPacketPlayerLeaves} + Le32(leaver));
        netProcessPackets();
      }
      std::vector<Bytes> words;
      for (const auto& p : net_.sent)
        if (p.bytes[0] == kPacketBarrier) words.push_back(p.bytes);
      EXPECT_EQ(words, (std::vector<Bytes>{Word(kBarrierLevelStart), First(leaver), Done(leaver)})) << what;
      EXPECT_EQ(gNetPlayers, 3) << what << ": gone before the players are placed";
      netResetState();
      EXPECT_EQ(gNetPlayers, 2) << what;
    }
  }
}

// So does a master that leaves, before its departure: the slaves end at
// its last tick.
TEST_F(NetPackets, AMasterThatLeavesForwardsWhatIsCompleteFirst) {
  Game(2, 0, kNetModeMasterSlave);
  netExchangeInput();
  net_.sent.clear();
  Receive(1, Bytes{kPacketSlaveInput} + Encoded(PlayerInput()));
  netProcessPackets();
  Receive(1, First(0));
  netLeaveGame();
  ASSERT_GE(net_.sent.size(), 2u);
  EXPECT_EQ(net_.sent[0].bytes[0], kPacketMasterFrame);
  EXPECT_EQ(net_.sent[1].bytes[0], kPacketPlayerLeaves);
  EXPECT_EQ(gMasterFifoTail, 1u);
}

// A departure names its sender, in its packet's own layout, to every peer
// at once (a broadcast, peer -1 here).
TEST_F(NetPackets, ADepartureNamesItsSenderToEveryPeer) {
  Game(3, 2, kNetModeBroadcast);
  for (int p : {0, 1}) Receive(p, First(2));
  netLeaveGame();
  std::vector<int32_t> told;
  for (const auto& packet : net_.sent)
    if (packet.bytes == Bytes{kPacketPlayerLeaves} + Le32(2)) told.push_back(packet.peer);
  EXPECT_EQ(told, (std::vector<int32_t>{-1}));
}

// At the DREKO_TICKS stop the master forwards the last slot before it
// says that it stopped and enters the stop barrier (in a child: the run
// controls are the process's).
TEST_F(NetPackets, AtTheStopTheMasterForwardsBeforeItWaits) {
  ChildResult r = RunInChild([&] {
    ::alarm(unsigned(20 * kTimeLimitScale));
    // The tick the next rcAfterTick ends, whatever ran before in this process.
    setenv("DREKO_TICKS", std::to_string(rcTickCount() + 1).c_str(), 1);
    rcStart();
    Game(2, 0, kNetModeMasterSlave);
    LimitsTold();
    netExchangeInput();
    Receive(1, Bytes{kPacketSlaveInput} + Encoded(PlayerInput()));
    netProcessPackets();
    net_.sent.clear();
    Receive(1, StopNotice(1, 1, 2));
    Receive(1, kStopWord);
    rcAfterTick();
    for (const auto& p : net_.sent) std::printf("%d:%d ", int(p.peer), int(p.bytes[0]));
    std::printf("quit %d\n", int(gQuitGame));
    std::fflush(stdout);
  });
  EXPECT_EQ(r.signal, 0) << "it waited\n" << r.out;
  EXPECT_NE(r.out.find("1:0 -1:6 -1:250 quit 1\n"), std::string::npos) << r.out;
}

// Each player tells its tick limit before its start-up barrier packet, so
// that every peer has it before the game (a limit of 0 too, which ends the
// game before its first tick); one without a limit tells none.  In a
// child: the run controls are the process's.
TEST_F(NetPackets, APlayerTellsItsTickLimitBeforeTheStartUpBarrier) {
  const struct {
    const char* ticks;
    const char* sent;
  } kRows[] = {{"0", "told:0 -1:250 "}, {"700", "told:700 -1:250 "}, {nullptr, "-1:250 "}};
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      if (row.ticks)
        setenv("DREKO_TICKS", row.ticks, 1);
      else
        unsetenv("DREKO_TICKS");
      rcStart();
      Game(2, 0, kNetModeBroadcast);
      Receive(1, Word(kBarrierStartUp));
      netStartUpBarrier();
      for (const auto& p : net_.sent) {
        if (p.peer == -1 && row.ticks && p.bytes == LimitWord(0, std::atoi(row.ticks)))
          std::printf("told:%s ", row.ticks);
        else
          std::printf("%d:%d ", int(p.peer), int(p.bytes[0]));
      }
      std::printf("\n");
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << "it waited\n" << r.out;
    const char* ticks = row.ticks ? row.ticks : "none";
    EXPECT_NE(r.out.find(std::string(row.sent) + "\n"), std::string::npos) << ticks << "\n" << r.out;
  }
}

// A network demo played back has no other machines: at the DREKO_TICKS
// stop it ends without a barrier (which nobody would answer).
TEST_F(NetPackets, ANetworkDemoPlayedBackStopsAloneAtTheTickLimit) {
  ChildResult r = RunInChild([&] {
    ::alarm(unsigned(20 * kTimeLimitScale));
    setenv("DREKO_TICKS", std::to_string(rcTickCount() + 1).c_str(), 1);
    rcStart();
    Game(2, 0, kNetModeBroadcast);
    gDemo.playing = true;
    rcAfterTick();
    std::printf("quit %d, %d sent\n", int(gQuitGame), int(net_.sent.size()));
    std::fflush(stdout);
  });
  EXPECT_EQ(r.signal, 0) << "it waited\n" << r.out;
  EXPECT_NE(r.out.find("quit 1, 0 sent\n"), std::string::npos) << r.out;
}

// A player that stopped at its tick limit, or with one that did, says so
// before its stop's barrier packet: when the next tick waits for its input,
// this machine stops there too.  Barrier packets alone, one or two ahead,
// are a barrier the game shares (a departure's, the statistics screen's),
// and a slave heeds the master alone, whose frames come before its word.
// The line names those that reached their own limits, as the stopped
// players' words name them: each whose input the next tick lacks, and for
// a slave those the master's stop names, not a slave that stopped with it.
TEST_F(NetPackets, APlayerThatStoppedStopsThoseItsInputHoldsUp) {
  struct Stop {
    int player;
    uint32_t names;   // 0 with the barrier packets alone: no word
    bool inputCame = false;
  };
  const struct {
    const char* what;
    int players, me;
    int32_t mode;
    std::vector<Stop> stops;
    const char* told;  // null: no stop
  } kRows[] = {
      {"stopped, its input missing", 2, 0, kNetModeBroadcast, {{1, 2}}, "Stopped with player 2 (P1) at its tick limit"},
      {"one barrier packet ahead", 2, 0, kNetModeBroadcast, {{1, 0}}, nullptr},
      {"stopped, its input for the next tick here", 2, 0, kNetModeBroadcast, {{1, 2, true}}, nullptr},
      {"of three, stopped, its input missing", 3, 2, kNetModeBroadcast, {{0, 1}},
       "Stopped with player 1 (P0) at its tick limit"},
      {"master/slave, the master of a slave stopped", 3, 1, kNetModeMasterSlave, {{0, 1}},
       "Stopped with player 1 (P0) at its tick limit"},
      {"master/slave, another slave stopped", 3, 1, kNetModeMasterSlave, {{2, 4}}, nullptr},
      {"master/slave, a slave of the master stopped", 3, 0, kNetModeMasterSlave, {{2, 4}},
       "Stopped with player 3 (P2) at its tick limit"},
      {"master/slave, another slave stopped and the master with it", 3, 1, kNetModeMasterSlave, {{2, 4}, {0, 4}},
       "Stopped with player 3 (P2) at its tick limit"},
      {"master/slave of four, two slaves stopped and the master with them", 4, 3, kNetModeMasterSlave,
       {{1, 2}, {2, 4}, {0, 6}}, "Stopped with player 2 (P1) and player 3 (P2) at their tick limits"},
      {"master/slave of four, a slave stopped with the master that stopped with another", 4, 3, kNetModeMasterSlave,
       {{1, 2}, {0, 2}, {2, 2}}, "Stopped with player 2 (P1) at its tick limit"},
      {"master/slave of four, the master stopped with a slave whose word has not come here", 4, 3,
       kNetModeMasterSlave, {{0, 2}}, "Stopped with player 2 (P1) at its tick limit"},
      {"of three, two stopped", 3, 0, kNetModeBroadcast, {{1, 2}, {2, 4}},
       "Stopped with player 2 (P1) and player 3 (P2) at their tick limits"},
      {"of four, one stopped and two with it", 4, 0, kNetModeBroadcast, {{2, 4}, {1, 4, true}, {3, 4, true}},
       "Stopped with player 3 (P2) at its tick limit"},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(row.players, row.me, row.mode);
    LimitsTold();
    for (const Stop& stop : row.stops) {
      if (stop.inputCame) Receive(stop.player, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
      if (stop.names != 0) Receive(stop.player, StopNotice(stop.player, 0, stop.names));
      for (int b = stop.names != 0; b < 2; b++) Receive(stop.player, stop.names != 0 ? kStopWord : kScreenWord);
    }
    netProcessPackets();
    viewPostMessage("");
    EXPECT_EQ(netPeerStopped(), row.told != nullptr) << row.what;
    EXPECT_EQ(std::string(viewLastMessage()), row.told ? row.told : "") << row.what;
  }
}

// A word that a player stopped counts only where this machine holds the
// sender's inputs up to its end, and only for players of the game that told
// a tick limit at the start and have reached it there (the ticks run here
// and the slots to its end).  Any other (a player without a limit, one short
// of it, names outside the game, a limit told once the game ran, an end
// past the inputs held here, or the sender's input count since the game's
// start once a level has ended before, an end among the statistics screen's
// ticks, which count as none) is no stop: the game ends here as a failure,
// saying what came, and no barrier stops waiting for the sender.  A word
// naming players outside the game as well names only those of it; inputs
// held back for room count as held.
TEST_F(NetPackets, AStopCountsOnlyAtATickLimitToldAndReached) {
  constexpr char kRefused[] = "Player 2 (P1) said it stopped at a tick limit that no player has reached";
  const struct {
    const char* what;
    int32_t limit;  // told by player 2 at the start; -1 none
    uint32_t head;  // the end of its input, in slots from the tail
    uint32_t names;
    bool toldInPlay = false;
    const char* told = nullptr;  // the line when it counts
    uint32_t past = 0;           // its end lies this far past its input here
    int32_t earlier = 0;         // ticks of an earlier level, counted here
    uint32_t heldBack = 0;       // its last inputs wait here for room
    bool endScreen = false;      // this machine is at the statistics screen
  } kRows[] = {
      {"at its limit", 30, 10, 2, false, "Stopped with player 2 (P1) at its tick limit"},
      {"past its limit", 30, 12, 2, false, "Stopped with player 2 (P1) at its tick limit"},
      {"without a limit", -1, 10, 2},
      {"short of its limit", 31, 10, 2},
      {"naming nobody", 30, 10, 0},
      {"naming players outside the game", 30, 10, 0xF8},
      {"naming players outside the game too", 30, 10, 0xFA, false, "Stopped with player 2 (P1) at its tick limit"},
      {"a limit told once the game ran", 30, 10, 2, true},
      {"its end past its input here, where the limit is", 30, 10, 2, false, nullptr, 20},
      {"its end one slot past its input here", 30, 30, 2, false, nullptr, 1},
      {"its input count since the game's start, after a level's end", 50, 10, 2, false, nullptr, 40, 40},
      {"at its limit, its last inputs held back here", 30, kInputFifoSize + 2, 2, false,
       "Stopped with player 2 (P1) at its tick limit", 0, 0, 2},
      {"the limit among the statistics screen's ticks", 30, 10, 2, false, nullptr, 0, 0, 0, true},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      // The ticks here run slots 0 to 19 (after an earlier level's); the
      // sender's input ends `head` slots after.
      for (int t = 0; t < row.earlier; t++) rcAfterTick();
      const int32_t limit = int32_t(rcTickCount()) + row.limit;
      Game(3, 0, kNetModeBroadcast);
      gGameStarted = 0;
      if (row.limit >= 0 && !row.toldInPlay) Receive(1, LimitWord(1, limit));
      netProcessPackets();
      gGameStarted = 1;
      netExchangeInput();
      if (row.limit >= 0 && row.toldInPlay) Receive(1, LimitWord(1, limit));
      gNetFifoTail = 20;
      for (int p = 0; p < 3; p++) gNetFifoHead[p] = 20 + row.head;
      for (int t = 0; t < 20; t++) rcAfterTick();
      // Its last inputs find no room here yet, its FIFO full from the tail.
      if (row.heldBack > 0) {
        gNetFifoHead[1] = 20 + row.head - row.heldBack;
        for (uint32_t k = 0; k < row.heldBack; k++) Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
      }
      gEndGameMgr.active = row.endScreen;
      Receive(1, StopNotice(1, 20 + row.head + row.past, row.names));
      Receive(2, Word(kBarrierLevelPlay));
      ErrorCatcher errors;
      netProcessPackets();
      gNetFifoTail = 20 + row.head;
      // The ticks made room for what was held back.
      netProcessPackets();
      gNetFifoHead[0] = gNetFifoHead[2] = gNetFifoTail + 1;
      viewPostMessage("");
      bool stops = netPeerStopped();
      std::printf("[%s] stops %d: %s\n", errors.message().c_str(), int(stops), viewLastMessage());
      if (!stops) {
        // A barrier still waits for the sender.
        net_.late.push_back({1, Word(kBarrierLevelPlay)});
        netBarrier(kBarrierLevelPlay);
        std::printf("%zu late\n", net_.late.size());
      }
      std::fflush(stdout);
    });
    // (The statistics screen's wait names whom it waits for before that.)
    std::string expected = row.told ? std::string("[] stops 1: ") + row.told + "\n"
                                    : std::string("[") + kRefused + "] stops 0: \n";
    EXPECT_EQ(r.signal, 0) << row.what << "\n" << r.out;
    size_t at = r.out.find(expected);
    EXPECT_NE(at, std::string::npos) << row.what << "\n" << r.out;
    if (!row.told && at != std::string::npos) {
      EXPECT_NE(r.out.find("\n0 late\n", at), std::string::npos) << row.what;
    }
  }
}

// The main loop's check between ticks: a peer stopped at its tick limit
// that holds up the next tick ends the game here too, through its own
// stop: its word (naming those it stops with) and barrier packet.  Not
// while a demo plays back, nor once the game is ending anyway, nor for a
// peer only two barrier packets ahead.
TEST_F(NetPackets, AStoppedPeerEndsTheGameThroughAStopBarrier) {
  const struct {
    const char* what;
    bool word;
    bool demo;
    bool quitting;
    bool stops;
  } kRows[] = {
      {"the peer stopped", true, false, false, true},
      {"the peer two barrier packets ahead", false, false, false, false},
      {"a demo playing back", true, true, false, false},
      {"the game ending already", true, false, true, false},
  };
  const Bytes stop = StopNotice(0, 0, 2) + kStopWord;
  for (const auto& row : kRows) {
    // In a child, with an alarm: a stop's barrier that waited would stand.
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(2, 0, kNetModeBroadcast);
      LimitsTold();
      if (row.word) Receive(1, StopNotice(1, 0, 2));
      for (int b = row.word; b < 2; b++) Receive(1, row.word ? kStopWord : kScreenWord);
      netProcessPackets();
      gDemo.playing = row.demo;
      gQuitGame = row.quitting;
      rcStopWithAStoppedPeer();
      Bytes sent;
      for (const auto& p : net_.sent) sent = sent + p.bytes;
      std::printf("quit %d, sent %s\n", int(gQuitGame), sent == stop ? "its stop" : sent.empty() ? "nothing" : "other");
      std::fflush(stdout);
    });
    std::string expected = std::string("quit ") + (row.stops || row.quitting ? "1" : "0") + ", sent " +
                           (row.stops ? "its stop" : "nothing") + "\n";
    EXPECT_EQ(r.signal, 0) << row.what << ": it stood\n" << r.out;
    EXPECT_NE(r.out.find(expected), std::string::npos) << row.what << "\n" << r.out;
  }
}

// With a tick limit a network game samples no input for a tick past it
// (nor a packet of moves that begins past it), whatever the clock says, and
// its word that it stopped begins its stop: a peer given a later limit runs
// exactly as far and stops too.  A master still forwards what comes of its
// slaves' inputs.  In a child, as the run controls are the process's.
TEST_F(NetPackets, TheInputEndsAtTheTickLimit) {
  const struct {
    const char* what;
    int32_t mode;
    int32_t moves;
    int ticksLeft;
    uint32_t head;
  } kRows[] = {
      {"one move a packet", kNetModeBroadcast, 1, 3, 3},
      {"two moves a packet, the limit inside one", kNetModeBroadcast, 2, 3, 4},
      {"four moves a packet", kNetModeBroadcast, 4, 3, 4},
      {"the master of a master/slave game", kNetModeMasterSlave, 1, 3, 3},
      {"a limit of no ticks", kNetModeBroadcast, 1, 0, 0},
      {"a limit of no ticks, two moves a packet", kNetModeBroadcast, 2, 0, 0},
      {"a limit of no ticks, the master", kNetModeMasterSlave, 1, 0, 0},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      setenv("DREKO_TICKS", std::to_string(rcTickCount() + row.ticksLeft).c_str(), 1);
      rcStart();
      Game(2, 0, row.mode, row.moves);
      LimitsTold();
      for (int i = 0; i < 20; i++) netExchangeInput();
      int inputs = 0;
      for (const auto& p : net_.sent) inputs += p.bytes[0] == kPacketBroadcastInput;
      std::printf("head %u, %d inputs sent\n", unsigned(gNetFifoHead[0]), inputs);
      if (row.mode == kNetModeMasterSlave) {
        for (int i = 0; i < 3; i++) Receive(1, Bytes{kPacketSlaveInput} + Encoded(PlayerInput()));
        netExchangeInput();
        std::printf("forwarded %u\n", unsigned(gMasterFifoTail));
      }
      // The ticks run to the limit, and it stops with the peer.
      Receive(1, StopNotice(1, gNetFifoHead[0], 2));
      Receive(1, kStopWord);
      gNetFifoHead[1] = gNetFifoHead[0];
      net_.sent.clear();
      // As the main loop: a limit may be reached before a tick (0).
      for (int t = 0; t <= row.ticksLeft; t++) {
        rcStopBeforeATickPastTheLimit();
        if (gQuitGame) break;
        gNetFifoTail++;
        rcAfterTick();
      }
      std::printf("quit %d, tail %u:", int(gQuitGame), unsigned(gNetFifoTail));
      for (const auto& p : net_.sent)
        if (p.bytes[0] != kPacketKeepAlive) std::printf(" %d", int(p.bytes[0]));
      std::printf("\n");
      std::fflush(stdout);
    });
    std::string inputs = std::to_string(row.mode == kNetModeMasterSlave ? 0 : (row.head + row.moves - 1) / row.moves);
    EXPECT_NE(r.out.find("head " + std::to_string(row.head) + ", " + inputs + " inputs sent\n"), std::string::npos)
        << row.what << "\n" << r.out;
    if (row.mode == kNetModeMasterSlave) {
      EXPECT_NE(r.out.find("forwarded " + std::to_string(row.head) + "\n"), std::string::npos) << row.what << "\n"
                                                                                               << r.out;
    }
    EXPECT_NE(r.out.find("quit 1, tail " + std::to_string(row.ticksLeft) + ": 6 250\n"), std::string::npos)
        << row.what << "\n" << r.out;
  }
}

TEST_F(NetPackets, SlaveSendsToTheMasterAndTakesItsFrames) {
  Game(3, 1, kNetModeMasterSlave);
  netExchangeInput();
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].peer, 0);
  EXPECT_EQ(net_.sent[0].bytes[0], kPacketSlaveInput);

  PlayerInput m, mine, other;
  m.forward = 1;
  mine.forward = 8;
  other.turn = 77;
  Receive(0, Bytes{kPacketMasterFrame} + Encoded(m) + Encoded(mine) + Encoded(other) + Bytes{0xFE, 0x03} +
                 Record(1, 2, 3, 4));
  // A frame from another slave counts for nothing.
  Receive(2, Bytes{kPacketMasterFrame} + Encoded(m) + Encoded(mine) + Encoded(other));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[0], 1u);
  EXPECT_EQ(gNetFifoHead[1], 1u) << "its own slot is its own";
  EXPECT_EQ(gNetFifoHead[2], 1u);
  EXPECT_EQ(Slot(2, 0).turn, 77);
  EXPECT_EQ(gOtherMinLag, -2);
  EXPECT_EQ(gSyncHead[0], 1u);
  EXPECT_EQ(gSyncHead[2], 1u);
  EXPECT_EQ(gSyncHead[1], 0u) << "its own records are its own";
}

// ---- Messages, settings, profiles ----------------------------------------------

TEST_F(NetPackets, ChatRouting) {
  const struct {
    int me;
    std::string text;
    const char* shown;  // null: not shown
  } kRows[] = {
      {2, "/3only you", "P1 : /3only you"},
      {1, "/3only you", nullptr},
      {2, "/xnobody", nullptr},
      {0, "hello", "P1 : hello"},
      {2, "/", "P1 : /"},
  };
  for (const auto& r : kRows) {
    Game(4, r.me, kNetModeBroadcast);
    const int32_t posted = gMessageList.next;
    Bytes text(r.text.begin(), r.text.end());
    Receive(1, Bytes{kPacketMessage} + Le32(1) + text + Bytes{0});
    netProcessPackets();
    if (r.shown) {
      EXPECT_EQ(gMessageList.next, (posted + 1) % kMessageLines) << r.text;
      EXPECT_STREQ(viewLastMessage(), r.shown);
    } else {
      EXPECT_EQ(gMessageList.next, posted) << r.text;
    }
  }
}

// A peer's name and text stay as sent in the game's message lines; on the
// terminal each line stays one line, its control bytes (newline and tab
// too) shown escaped.
TEST_F(NetPackets, APeersNameAndTextReachTheTerminalEscaped) {
  Game(3, 0, kNetModeBroadcast);
  std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "%s", "A\nL\tX\x1b[1m");
  testing::internal::CaptureStdout();
  Receive(1, Bytes{kPacketMessage} + Le32(1) + Text("hi\x1b]0;x\a\b!\nYou"));
  netProcessPackets();
  std::string chat = viewLastMessage();
  gGameStarted = 0;
  netPlayerLeave(1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chat, "A\nL\tX\x1b[1m : hi\x1b]0;x\a\b!\nYou");
  EXPECT_STREQ(viewLastMessage(), "A\nL\tX\x1b[1m left the game with 0 frags.");
  EXPECT_EQ(out,
            "A\\x0aL\\x09X\\x1b[1m : hi\\x1b]0;x\\x07\\x08!\\x0aYou\n"
            "A\\x0aL\\x09X\\x1b[1m left the game with 0 frags.\n");
}

// Settings start a level; a version of another program is fatal; settings
// outside their ranges are ignored; in the level start's first barrier they
// start nothing new.
TEST_F(NetPackets, GameSettings) {
  Game(2, 0, kNetModeBroadcast);
  auto packet = [](NetGameSettings s, int32_t named = 1) {
    uint8_t b[kNetGameSettingsSize];
    NetGameSettingsWrite(s, b);
    return Bytes{kPacketGameSettings} + Le32(named) + Bytes(b, b + kNetGameSettingsSize);
  };
  NetGameSettings good;
  good.gameType = 3;
  good.difficulty = 4;
  good.monsters = 2;
  Receive(1, packet(good));
  netProcessPackets();
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gNetGameSettings.gameType, 3);

  gStartNewGame = 0;
  NetGameSettings bad[5] = {good, good, good, good, good};
  bad[0].gameType = 4;
  bad[1].difficulty = 5;
  bad[2].userMap = 1;
  std::snprintf(bad[2].userMapName, sizeof bad[2].userMapName, "../E1M1");
  bad[3].userMap = 1;
  std::snprintf(bad[3].userMapName, sizeof bad[3].userMapName, "C:E1M1");
  bad[4].episode = 200;
  for (const NetGameSettings& s : bad) Receive(1, packet(s));
  Receive(1, packet(good, 0));  // names another sender
  netProcessPackets();
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gNetGameSettings.gameType, 3);

  ErrorCatcher errors;
  NetGameSettings other = good;
  other.version = 0x0113;
  Receive(1, packet(other));
  netProcessPackets();
  EXPECT_EQ(errors.message(), "\nThese versions of Dreko cannot play together.\n");
}

// Every machine of a getopt start sends the settings and starts the level;
// settings that arrive in the level start's first barrier were sent before
// their sender started it, and must not start the level a second time.
TEST_F(NetPackets, SettingsInTheLevelStartBarrierStartNothingMore) {
  Game(2, 0, kNetModeBroadcast);
  NetGameSettings s;
  s.gameType = 2;
  s.level = 1;
  uint8_t b[kNetGameSettingsSize];
  NetGameSettingsWrite(s, b);
  Receive(1, Bytes{kPacketGameSettings} + Le32(1) + Bytes(b, b + kNetGameSettingsSize));
  Receive(1, Word(kBarrierLevelStart));
  netLevelStartBarrier();
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gNetGameSettings.level, 1) << "the settings are taken";
  // After it, settings start a level again.
  Receive(1, Bytes{kPacketGameSettings} + Le32(1) + Bytes(b, b + kNetGameSettingsSize));
  netProcessPackets();
  EXPECT_EQ(gStartNewGame, 1);
}

// One rule for the sender, the peers and the level start: the key of the
// first field that cannot be used.
TEST_F(NetPackets, SettingsFaultNamesTheFirstUnusableField) {
  NetGameSettings good;
  good.gameType = 2;
  const struct {
    const char* what;
    void (*change)(NetGameSettings&);
    const char* fault;  // null: usable
  } kRows[] = {
      {"good", [](NetGameSettings&) {}, nullptr},
      {"game type 0", [](NetGameSettings& s) { s.gameType = 0; }, "GameType"},
      {"game type 4", [](NetGameSettings& s) { s.gameType = 4; }, "GameType"},
      {"difficulty 5", [](NetGameSettings& s) { s.difficulty = 5; }, "GameDifficulty"},
      {"monsters 3", [](NetGameSettings& s) { s.monsters = 3; }, "MonsterSettings"},
      {"no such episode", [](NetGameSettings& s) { s.episode = uint8_t(gEpisodeCount); }, "EpisodeID"},
      {"no such level", [](NetGameSettings& s) { s.level = uint8_t(gEpisodeInfo[0].nLevels); }, "LevelID"},
      {"bare user map", [](NetGameSettings& s) { s.userMap = 1, std::strcpy(s.userMapName, "MYMAP.MAP"); }, nullptr},
      {"user map, any episode",
       [](NetGameSettings& s) { s.userMap = 1, s.episode = 200, std::strcpy(s.userMapName, "M"); }, nullptr},
      {"user map without a name", [](NetGameSettings& s) { s.userMap = 1; }, "UserMapName"},
      {"user map in a folder", [](NetGameSettings& s) { s.userMap = 1, std::strcpy(s.userMapName, "MAPS/M"); },
       "UserMapName"},
      {"user map in a DOS folder", [](NetGameSettings& s) { s.userMap = 1, std::strcpy(s.userMapName, "MAPS\\M"); },
       "UserMapName"},
      {"user map on a drive", [](NetGameSettings& s) { s.userMap = 1, std::strcpy(s.userMapName, "C:M"); },
       "UserMapName"},
      {"user map above", [](NetGameSettings& s) { s.userMap = 1, std::strcpy(s.userMapName, "..M"); }, "UserMapName"},
      {"user map unterminated",
       [](NetGameSettings& s) { s.userMap = 1, std::memset(s.userMapName, 'M', sizeof s.userMapName); },
       "UserMapName"},
  };
  for (const auto& row : kRows) {
    NetGameSettings s = good;
    row.change(s);
    const char* fault = netGameSettingsFault(s);
    EXPECT_STREQ(fault ? fault : "", row.fault ? row.fault : "") << row.what;
  }
}

// Settings that come while this machine still waits at start-up, before it
// read the episode list, are kept and checked once the list is read.
TEST_F(NetPackets, SettingsBeforeTheEpisodeListWaitForIt) {
  Game(2, 0, kNetModeBroadcast);
  auto packet = [](uint8_t level) {
    NetGameSettings s;
    s.gameType = 2;
    s.level = level;
    uint8_t b[kNetGameSettingsSize];
    NetGameSettingsWrite(s, b);
    return Bytes{kPacketGameSettings} + Le32(1) + Bytes(b, b + kNetGameSettingsSize);
  };
  const int32_t episodes = gEpisodeCount;
  gEpisodeCount = 0;
  gStartNewGame = 0;
  gNetGameSettings = NetGameSettings();
  Receive(1, packet(1));
  Receive(1, Word(kBarrierStartUp));
  netBarrier(kBarrierStartUp);
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gNetGameSettings.gameType, 0) << "not taken yet";
  gEpisodeCount = episodes;
  netTakeHeldSettings();
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gNetGameSettings.gameType, 2);
  EXPECT_EQ(gNetGameSettings.level, 1);
  gStartNewGame = 0;
  netTakeHeldSettings();
  EXPECT_EQ(gStartNewGame, 0) << "taken once";

  // Held settings the list cannot play are ignored then.
  gEpisodeCount = 0;
  Receive(1, packet(uint8_t(gEpisodeInfo[0].nLevels)));
  netProcessPackets();
  gEpisodeCount = episodes;
  netTakeHeldSettings();
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gNetGameSettings.level, 1);
}

TEST_F(NetPackets, ProfilesAreCheckedBeforeUse) {
  Game(2, 0, kNetModeBroadcast);
  Bytes profile = {5, 9, 0, 0, 0};
  for (int i = 0; i < 12; i++) profile.push_back('A');
  Receive(1, Bytes{kPacketProfile} + profile);
  netProcessPackets();
  EXPECT_EQ(gPlayerProfile[1].autoAim, 1);
  EXPECT_EQ(gPlayerProfile[1].skill, 4);
  EXPECT_STREQ(gPlayerProfile[1].name, "AAAAAAAAAAA");
}

// ---- Sounds, texts, keep-alives ------------------------------------------------

// The sound a peer asked for (its number after the remote base) plays here.
TEST_F(NetPackets, ARemoteSoundPlaysTheNumberThePeerAsked) {
  Game(2, 0, kNetModeBroadcast);
  sndShutdown();  // the rig's archive takes the kit's place
  SoundRig rig({4400, 4403, 4404});
  Receive(1, Bytes{kPacketRemoteSound, 3});
  Receive(1, Bytes{kPacketRemoteSound});  // no number: nothing
  netProcessPackets();
  std::vector<int32_t> playing;
  for (int c = 0; c < kMaxSampleChannels; c++)
    if (rig.ChannelId(c) >= 0) playing.push_back(rig.ChannelId(c));
  EXPECT_EQ(playing, std::vector<int32_t>{4403});
  // Sent: to everyone, and played here too.
  netSendRemoteSound(0, 4);
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].peer, -1);
  EXPECT_EQ(net_.sent[0].bytes, (Bytes{kPacketRemoteSound, 4}));
  playing.clear();
  for (int c = 0; c < kMaxSampleChannels; c++)
    if (rig.ChannelId(c) >= 0) playing.push_back(rig.ChannelId(c));
  std::sort(playing.begin(), playing.end());
  EXPECT_EQ(playing, (std::vector<int32_t>{4403, 4404}));
}

// Chat and frag texts go to every peer, terminated, cut to the packet; with
// one player, or no text, nothing is sent.
TEST_F(NetPackets, ChatAndFragTextsGoToEveryPeer) {
  Game(3, 1, kNetModeMasterSlave);
  netSendMessage(1, "/3hi");
  netSendFragText("P1 killed P2");
  netSendFragText("");
  netSendFragText(nullptr);
  ASSERT_EQ(net_.sent.size(), 2u);
  EXPECT_EQ(net_.sent[0].peer, -1) << "not only to the master";
  EXPECT_EQ(net_.sent[0].bytes, (Bytes{kPacketMessage} + Le32(1) + Bytes{'/', '3', 'h', 'i', 0}));
  EXPECT_EQ(net_.sent[1].peer, -1);
  std::string frag = "P1 killed P2";
  EXPECT_EQ(net_.sent[1].bytes, (Bytes{kPacketFragText} + Bytes(frag.begin(), frag.end()) + Bytes{0}));

  net_.sent.clear();
  std::string longText(2 * kNetPacketSize, 'x');
  netSendMessage(1, longText.c_str());
  netSendFragText(longText.c_str());
  ASSERT_EQ(net_.sent.size(), 2u);
  for (const auto& p : net_.sent) {
    EXPECT_EQ(p.bytes.size(), size_t(kNetPacketSize));
    EXPECT_EQ(p.bytes.back(), 0);
  }

  net_.sent.clear();
  Game(1, 0, kNetModeBroadcast);
  netSendMessage(0, "hello");
  netSendFragText("P1 killed P2");
  EXPECT_TRUE(net_.sent.empty());
}

// Shut-down's keep-alives go to everyone; a keep-alive or a frag text from a
// peer changes nothing here.
TEST_F(NetPackets, KeepAlives) {
  Game(2, 0, kNetModeBroadcast);
  netSendKeepAlives();
  ASSERT_FALSE(net_.sent.empty());
  for (const auto& p : net_.sent) {
    EXPECT_EQ(p.peer, -1);
    EXPECT_EQ(p.bytes, Bytes{kPacketKeepAlive});
  }
  net_.sent.clear();
  const int32_t posted = gMessageList.next;
  Receive(1, Bytes{kPacketKeepAlive});
  Receive(1, Bytes{kPacketFragText, 'x', 0});
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[1], 0u);
  EXPECT_EQ(gMessageList.next, posted);
  EXPECT_TRUE(net_.sent.empty());
  EXPECT_EQ(gStartNewGame, 0);
}

// A master/slave master that waits for a slave's input forwards no frames:
// once the wait has lasted a second it sends the other slaves a keep-alive,
// so that they do not take it for the silent one; never the slave it waits
// for.  A machine that did not look at its waits for over a second (it was
// stopped itself) starts them again.
TEST_F(NetPackets, AWaitingMasterKeepsTheOtherSlavesHearing) {
  Game(3, 0, kNetModeMasterSlave);
  gNetFifoHead[0] = 1;
  gNetFifoHead[1] = 1;
  auto keepAlivesTo = [&](int32_t peer) {
    return std::count_if(net_.sent.begin(), net_.sent.end(), [&](const FakeNet::Packet& p) {
      return p.peer == peer && p.bytes == Bytes{kPacketKeepAlive};
    });
  };
  ManualClock();
  EXPECT_TRUE(RunManualClock(10000, [&] { netWatchInputWaits(); return keepAlivesTo(1) > 0; }));
  EXPECT_EQ(keepAlivesTo(2), 0) << "the slave waited for";
  net_.sent.clear();
  gManualMs += 1500;
  // Half a second of watching.
  RunManualClock(500, [] { netWatchInputWaits(); return false; });
  EXPECT_EQ(keepAlivesTo(1), 0) << "a wait through this machine's own stop";
}

// ---- Departures ------------------------------------------------------------------

// The departure takes effect before the tick of the first slot the player
// sent no input for: the same tick on every machine.
TEST_F(NetPackets, PlayerLeavesBetweenTwoBarriers) {
  Game(3, 0, kNetModeBroadcast);
  int room = AddSquareRoom(0, 0, 1024, -4096, 0);
  int n = AddTypedSprite(room, 100, 100, 0, 6, 232);
  gPlayerTable[1].spriteIndex = n;
  gViewIndex = 1;
  gNetFifoHead[1] = 3;
  gNetFifoTail = 1;
  shellResetCalls();
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
  Receive(1, First(1));
  Receive(2, First(1));
  Receive(2, Done(1));
  netProcessPackets();
  // Broadcast barriers: two, the second without the player who leaves.
  std::vector<Bytes> words;
  for (const auto& p : net_.sent)
    if (p.bytes[0] == kPacketBarrier) words.push_back(p.bytes);
  EXPECT_EQ(words, (std::vector<Bytes>{First(1), Done(1)}));

  netApplyDepartures();
  EXPECT_EQ(gConnectNext[0], 1) << "slots 1 and 2 still have its input";
  gNetFifoTail = 3;
  netApplyDepartures();
  EXPECT_EQ(gConnectNext[0], 2) << "unlinked";
  EXPECT_EQ(gNetPlayers, 2);
  EXPECT_EQ(gConnectCount, 2);
  EXPECT_STREQ(viewLastMessage(), "P1 left the game with 0 frags.");
  // Its sprite goes at the tick's flush.
  EXPECT_NE(sprite[n].statnum, kMaxStatus);
  actFlushStatusQueue();
  EXPECT_EQ(sprite[n].statnum, kMaxStatus);
  EXPECT_EQ(gViewIndex, 0) << "the view follows the local player again";
  EXPECT_EQ(gQuitGame, 0);
}

// In master/slave mode a slave has the leaver's inputs from the master's
// frames, not from the leaver: the departure takes effect at the frames the
// master had sent when its barrier packet came, those still held for want of
// room too.  The frames after it carry no input for the leaver.
TEST_F(NetPackets, ASlaveLeavesAtTheMastersFrames) {
  const Bytes kInput = Encoded(PlayerInput());
  for (bool held : {false, true}) {
    const char* what = held ? "frames held" : "frames taken";
    Game(3, 1, kNetModeMasterSlave);
    // No frame here falls on a lag report's slot.  With room for two frames
    // only, the last three wait.
    gNetFifoTail = held ? 100 : 1;
    gNetFifoHead[0] = gNetFifoHead[2] = held ? gNetFifoTail + kInputFifoSize - 2 : 1;
    gNetFifoHead[1] = gNetFifoHead[0] + 10;
    uint32_t first = gNetFifoHead[0];
    // The departure comes before the master's last two frames with its
    // inputs.
    for (int i = 0; i < 3; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    Receive(2, First(2));
    for (int i = 0; i < 2; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
    Receive(0, First(2));
    Receive(0, Done(2));
    netProcessPackets();
    // The master's frames after the departure (sent once this slave's second
    // barrier packet came) hold players 0 and 1 alone.
    for (int i = 0; i < 3; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput);
    netProcessPackets();
    if (held) {
      EXPECT_EQ(gNetFifoHead[0], first + 2) << what;
      gNetFifoTail += 20;
      netProcessPackets();
    }
    EXPECT_EQ(gNetFifoHead[0], first + 8) << what << ": every frame read whole";
    EXPECT_EQ(gNetFifoHead[2], first + 5) << what << ": the leaver's inputs end with the frames before";
    EXPECT_EQ(gOutOfSync, 0) << what;
    gNetFifoTail = first + 5;
    netApplyDepartures();
    EXPECT_EQ(gConnectNext[1], -1) << what << ": unlinked at the master's frames";
    netResetModule();
    netUseTransport(&kFakeTransport);
  }
}

// A slave that takes another slave's departure after the master said it
// stopped (its stop's barrier packet still on its way): the master took no
// departure, and its frames, all in, hold the leaver's inputs to their end.
// The leaver stays in them, and the slave stops where they end.  In a
// child, with an alarm: the departure's barriers must not stand.
TEST_F(NetPackets, ASlaveKeepsTheLeaverInTheFramesOfAMasterThatStopped) {
  ChildResult r = RunInChild([&] {
    ::alarm(unsigned(20 * kTimeLimitScale));
    const Bytes kInput = Encoded(PlayerInput());
    Game(3, 1, kNetModeMasterSlave);
    LimitsTold();
    gNetFifoTail = 1;
    for (int p = 0; p < 3; p++) gNetFifoHead[p] = 1;
    gNetFifoHead[1] = 6;
    for (int i = 0; i < 5; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
    Receive(0, StopNotice(0, 6, 1));
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    Receive(2, First(2));
    netProcessPackets();
    Receive(0, kStopWord);
    netProcessPackets();
    std::printf("frames to %u; ", unsigned(gNetFifoHead[2]));
    uint32_t removedAt = 0;
    for (uint32_t tail = 1; tail < 6 && removedAt == 0; tail++) {
      gNetFifoTail = tail;
      netApplyDepartures();
      if (gNetPlayers != 3) removedAt = tail;
    }
    std::printf("removed at %u; ", unsigned(removedAt));
    gNetFifoTail = 6;
    viewPostMessage("");
    bool stops = netPeerStopped();
    std::printf("stops %d: %s; out of sync %d\n", int(stops), viewLastMessage(), int(gOutOfSync));
    std::fflush(stdout);
  });
  EXPECT_EQ(r.signal, 0) << "a barrier stood\n" << r.out;
  // Every frame read whole; the leaver not removed within them.
  EXPECT_NE(r.out.find("frames to 6; removed at 0; "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stops 1: Stopped with player 1 (P0) at its tick limit; out of sync 0\n"), std::string::npos)
      << r.out;
}

// A slave has another slave's inputs from the master's frames, which may
// come after that slave's word that it stopped: the word waits for the
// frames that bring its end, and counts then (this machine's own stop is
// over once the master and that slave have stopped).  The frames end where
// the master stopped, however far a player's own input went (the master's
// too): once they are all here, a word is judged at the last of them, and
// counts only where a named player's told limit is reached there.
TEST_F(NetPackets, AnotherSlavesStopWaitsForTheMastersFrames) {
  constexpr char kRefused[] = "Player 2 (P1) said it stopped at a tick limit that no player has reached";
  const struct {
    const char* what;
    int frames;         // the master's frames before its own word
    uint32_t masterEnd;  // the end its word gives
    const char* error;
    uint32_t wordEnd = 6;  // the end player 2's word gives
    int framesFirst = 0;   // of the frames, read in a pass of their own first
  } kRows[] = {
      {"the frames bring its end", 6, 6, ""},
      {"the master's input past its frames", 6, 9, ""},
      {"the frames end short of it, past the limit", 4, 4, ""},
      {"the frames end one short of it, past the limit", 5, 5, ""},
      {"the frames end short of it and of the limit", 2, 2, kRefused},
      {"its end at the limit, the frames one short of it a pass before", 3, 3, "", 3, 2},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      const Bytes kInput = Encoded(PlayerInput());
      Game(3, 2, kNetModeMasterSlave);
      // The master's limit is reached 2 ticks into the level, player 2's 3.
      gGameStarted = 0;
      Receive(0, LimitWord(0, int32_t(rcTickCount()) + 2));
      Receive(1, LimitWord(1, int32_t(rcTickCount()) + 3));
      netProcessPackets();
      gGameStarted = 1;
      ErrorCatcher errors;
      Receive(1, StopNotice(1, row.wordEnd, 2));
      Receive(1, kStopWord);
      netProcessPackets();
      std::printf("first [%s]\n", errors.message().c_str());
      // Slot 0 of the lag reports' master carries a lag byte per slave.
      for (int i = 0; i < row.frames; i++) {
        Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput + (i == 0 ? Bytes{0, 0} : Bytes{}));
        if (i + 1 == row.framesFirst) netProcessPackets();
      }
      Receive(0, StopNotice(0, row.masterEnd, 1));
      Receive(0, kStopWord);
      netProcessPackets();
      gNetFifoTail = uint32_t(row.frames);
      std::printf("then [%s]\n", errors.message().c_str());
      // Its stop's barrier would stand for a word not taken.
      if (errors.message().empty() && netPeerStopped()) {
        netStopBarrier();
        std::printf("stopped\n");
      }
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << ": a barrier stood\n" << r.out;
    std::string expected = std::string("first []\nthen [") + row.error + "]\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << row.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("stopped\n") != std::string::npos, !*row.error) << row.what << "\n" << r.out;
  }
}

// A master/slave master's abort ends its slaves' game: after the line of
// Ctrl+C or SIGTERM as its quit (its departure taken, the game over once
// its frames are run: exit code 0), after any other line, or none, as its
// failure, which the slave reports as its own at once, why on one line,
// also while the abort would wait behind the master's frames held for
// room.  A slave's or a broadcast player's abort is no master's.
TEST_F(NetPackets, AMastersFailureEndsItsSlavesAsAFailure) {
  const std::string kFailed = "Dreko exited the network game because the master computer failed";
  const struct {
    const char* what;
    const char* line;  // the master's last message, if any
    std::string error;
    int32_t mode = kNetModeMasterSlave;
    int32_t sender = 0;
    bool framesHeld = false;
  } kRows[] = {
      {"a failure", "Map File does not match CRC", kFailed + ": Map File does not match CRC"},
      {"a failure on lines of its own", "\nThese versions of Dreko cannot play together.\n",
       kFailed + ": These versions of Dreko cannot play together."},
      {"no line", nullptr, kFailed + "."},
      {"a chat line", "gg", kFailed + ": gg"},
      {"behind the master's frames held for room", "Out of memory", kFailed + ": Out of memory",
       kNetModeMasterSlave, 0, true},
      {"Ctrl+C", kInterruptedLine, ""},
      {"SIGTERM", kTerminatedLine, ""},
      {"a slave's failure", "Out of memory", "", kNetModeMasterSlave, 2},
      {"broadcast, the first player's failure", "Out of memory", "", kNetModeBroadcast},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 1, row.mode);
    ManualClock();
    if (row.framesHeld) {
      // The master's frames run a FIFO ahead of the ticks here: the last
      // one waits for room.
      gNetFifoTail = 10;
      for (int p = 0; p < 3; p++) gNetFifoHead[p] = 10 + kInputFifoSize;
      Receive(0, Bytes{kPacketMasterFrame} + Encoded(PlayerInput()) + Encoded(PlayerInput()) + Encoded(PlayerInput()));
    }
    if (row.line) Receive(row.sender, Bytes{kPacketMessage} + Le32(row.sender) + Text(row.line));
    Receive(row.sender, Bytes{kPacketAbort, uint8_t(row.sender)});
    // The departure's barriers, which the other player comes to.
    int32_t other = row.sender == 2 ? 0 : 2;
    for (const Bytes& word : {First(row.sender), Done(row.sender)}) Receive(other, word);
    ErrorCatcher errors;
    netProcessPackets();
    EXPECT_EQ(errors.message(), row.error) << row.what;
    if (!row.error.empty()) continue;
    gNetFifoTail = gNetFifoHead[row.sender];
    netApplyDepartures();
    bool masterQuit = row.mode == kNetModeMasterSlave && row.sender == 0;
    EXPECT_EQ(gMasterQuit, masterQuit ? 1 : 0) << row.what;
    EXPECT_EQ(gQuitGame, masterQuit ? 1 : 0) << row.what;
    gMasterQuit = gQuitGame = gQuitRequest = 0;
  }
}

// A master/slave master that goes where no level runs (at the statistics
// screen, or between the level start's barrier and the level's first
// tick), by its departure or by Ctrl+C, ends its slaves there at once as
// after its quit: a slave at the screen's wait, or before its own key
// there, waits for no other slave's key.  In play the slave takes the
// departure without waiting for the other slave either (which may lack
// the word, and play on), and ends at the end of the master's frames.  In
// a child, with an alarm: a barrier that waited would stand.
TEST_F(NetPackets, AMasterWhoLeavesWhereNoLevelRunsEndsItsSlavesAtOnce) {
  const struct {
    const char* what;
    bool endScreen;
    bool inTheWait;  // this slave pressed its key there already
    bool byCtrlC;
  } kRows[] = {
      {"at the screen's wait", true, true, false},
      {"at the screen, before the key", true, false, false},
      {"at the screen's wait, Ctrl+C", true, true, true},
      {"in play", false, false, false},
      {"in play, Ctrl+C", false, false, true},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(3, 1, kNetModeMasterSlave);
      PassesTake(100);
      gEndGameMgr.active = row.endScreen;
      // The other slave plays on, but comes to no barrier for a minute.
      Receive(2, Bytes{kPacketKeepAlive});
      netProcessPackets();
      int64_t t0 = gManualMs;
      Bytes going = row.byCtrlC ? Bytes{kPacketAbort, 0} : Bytes{kPacketPlayerLeaves} + Le32(0);
      if (row.byCtrlC) net_.late.push_back({0, Bytes{kPacketMessage} + Le32(0) + Text(kInterruptedLine), t0 + 100});
      net_.late.push_back({0, going, t0 + 100});
      if (!row.byCtrlC) net_.late.push_back({0, First(0), t0 + 100});
      for (int t = 500; t < 60000; t += 500) net_.late.push_back({2, Bytes{kPacketKeepAlive}, t0 + t});
      for (const Bytes& word : {kScreenWord, First(0)}) net_.late.push_back({2, word, t0 + 60000});
      if (row.inTheWait) {
        netBarrier(kBarrierEndScreen);
      } else {
        // As the main loop: the master's frames here end at slot 0.
        while (!gQuitGame && gManualMs - t0 < 70000) {
          netProcessPackets();
          netApplyDepartures();
          gManualMs += 100;
        }
      }
      std::printf("waited %lld s, master quit %d, quit %d\n", static_cast<long long>((gManualMs - t0) / 1000),
                  int(gMasterQuit), int(gQuitGame));
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << ": the wait stood\n" << r.out;
    size_t at = r.out.find("waited ");
    ASSERT_NE(at, std::string::npos) << row.what << "\n" << r.out;
    EXPECT_LE(std::atoi(r.out.c_str() + at + 7), 1) << row.what << ": the slave waited for the other slave\n" << r.out;
    EXPECT_NE(r.out.find("master quit 1, quit 1"), std::string::npos) << row.what << "\n" << r.out;
  }
}

// A master/slave slave whose master is going ends with it, and waits at
// a barrier for no other slave, silent or answering: one that had the word
// ends too, and one that lacks it (the word may be another's, forged to
// this slave alone) plays on with the master and never comes.  The
// departure it takes once the barrier is over is passed on to the other
// slave at once, and waits for it no more than that barrier did.  In a
// child, with an alarm: a barrier that waited would stand.
TEST_F(NetPackets, ASlaveWhoseMasterIsGoingWaitsForNoOtherSlave) {
  const struct {
    const char* what;
    bool answers;  // the other slave, without ever coming to a barrier
  } kRows[] = {
      {"the other slave silent (heard just before)", false},
      {"the other slave answering", true},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(3, 1, kNetModeMasterSlave);
      PassesTake(100);
      Receive(2, Bytes{kPacketKeepAlive});
      netProcessPackets();
      int64_t t0 = gManualMs;
      net_.late.push_back({0, Bytes{kPacketMessage} + Le32(0) + Text(kInterruptedLine), t0 + 100});
      net_.late.push_back({0, Bytes{kPacketAbort, 0}, t0 + 100});
      for (int t = 500; row.answers && t < 60000; t += 500) net_.late.push_back({2, Bytes{kPacketKeepAlive}, t0 + t});
      netBarrier(kBarrierLevelPlay);
      int64_t barrier = gManualMs - t0;
      // The abort waited for the barrier's end: its departure now.
      netProcessPackets();
      // To the other slave alone (not to this one).
      int passedOn = 0;
      for (const FakeNet::Packet& p : net_.sent)
        if (p.bytes.size() == 17 && p.bytes[0] == kPacketDeparturePassedOn && GetLE32(p.bytes.data() + 5) == 0)
          passedOn += p.peer == 2 ? 1 : 100;
      std::printf("barrier %lld s, departure %lld s, passed on %d\n", static_cast<long long>(barrier / 1000),
                  static_cast<long long>((gManualMs - t0) / 1000), passedOn);
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << ": the barrier stood\n" << r.out;
    size_t at = r.out.find("barrier ");
    ASSERT_NE(at, std::string::npos) << row.what << "\n" << r.out;
    EXPECT_LE(std::atoi(r.out.c_str() + at + 8), 1) << row.what << "\n" << r.out;
    at = r.out.find("departure ");
    ASSERT_NE(at, std::string::npos) << row.what << "\n" << r.out;
    EXPECT_LE(std::atoi(r.out.c_str() + at + 10), 1) << row.what << "\n" << r.out;
    EXPECT_NE(r.out.find("passed on 1\n"), std::string::npos) << row.what << "\n" << r.out;
  }
}

// A master/slave slave ends with its master wherever it stands, and tells
// the others as it goes (its departure, to the master too: the word that
// the master went may be another's), so that nobody waits for it:
// - at its statistics screen before its key, with the master's departure
//   taken in play at slots its own input never reaches (the screen runs
//   only the slots it sampled);
// - at the next level's start, its master gone already while the other
//   slave never comes (it ended with the master);
// - at the next level's last barrier before its first tick, the master
//   leaving there while the other slave answers but does not come.
// In a child, with an alarm: a wait that stood would stand for ever.
TEST_F(NetPackets, ASlaveEndsWithItsMasterWhereverItStandsAndSaysSo) {
  enum Where { kScreenAfterPlay, kStartMasterGone, kStartLastBarrier };
  const struct {
    const char* what;
    Where where;
  } kRows[] = {
      {"at the statistics screen, the departure taken in play", kScreenAfterPlay},
      {"at the next level's start, the master gone already", kStartMasterGone},
      {"at the next level's last barrier", kStartLastBarrier},
  };
  const Bytes kInput = Encoded(PlayerInput());
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(3, 1, kNetModeMasterSlave);
      PassesTake(100);
      Receive(2, Bytes{kPacketKeepAlive});
      netProcessPackets();
      int64_t t0 = gManualMs;
      switch (row.where) {
        case kScreenAfterPlay:
          // In play: the master's frames run 12 slots, this slave sampled 5
          // (no frame falls on a lag report's slot).
          gNetFifoTail = gNetFifoHead[0] = gNetFifoHead[2] = 1;
          gNetFifoHead[1] = 6;
          for (int i = 0; i < 12; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
          Receive(0, Bytes{kPacketMessage} + Le32(0) + Text(kInterruptedLine));
          Receive(0, Bytes{kPacketAbort, 0});
          for (const Bytes& word : {First(0), Done(0)}) Receive(2, word);
          netProcessPackets();
          // The level ends at slot 4; the screen runs up to its own input.
          gNetFifoTail = 5;
          gEndGameMgr.active = 1;
          t0 = gManualMs;
          gInputActive = 0;
          for (int pass = 0; pass < 50 && !gQuitGame; pass++) {
            netProcessPackets();
            netApplyDepartures();
            gManualMs += 100;
          }
          break;
        case kStartMasterGone:
          gEndGameMgr.active = 1;
          gInputActive = 0;
          Receive(0, Bytes{kPacketPlayerLeaves} + Le32(0));
          netProcessPackets();
          // The next level starts with the quit under way.
          gEndGameMgr.active = 0;
          netBarrier(kBarrierLevelStart);
          break;
        case kStartLastBarrier:
          gInputActive = 0;
          net_.late.push_back({0, Bytes{kPacketPlayerLeaves} + Le32(0), t0 + 100});
          for (int t = 500; t < 60000; t += 500) net_.late.push_back({2, Bytes{kPacketKeepAlive}, t0 + t});
          net_.late.push_back({2, Word(kBarrierLevelPlay), t0 + 60000});
          netBarrier(kBarrierLevelPlay);
          break;
      }
      bool told = false;
      for (const FakeNet::Packet& p : net_.sent)
        told = told || (p.peer == -1 && p.bytes == Bytes{kPacketPlayerLeaves} + Le32(1));
      std::printf("waited %lld s, master quit %d, quit %d, told %d\n",
                  static_cast<long long>((gManualMs - t0) / 1000), int(gMasterQuit), int(gQuitGame), int(told));
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << ": the slave stood\n" << r.out;
    size_t at = r.out.find("waited ");
    ASSERT_NE(at, std::string::npos) << row.what << "\n" << r.out;
    EXPECT_LE(std::atoi(r.out.c_str() + at + 7), 1) << row.what << "\n" << r.out;
    EXPECT_NE(r.out.find("master quit 1, quit 1, told 1"), std::string::npos) << row.what << "\n" << r.out;
  }
}

// A slave that ended with its master tells the others, which end with the
// master too: one that takes that departure where the master never came to
// its barrier does not take it at the master's frames, which hold that
// slave's inputs to their end.  Taken at the frames of the master's last
// barrier, it removed that slave ticks before the master's frames ended,
// and read the frames after with one input too few.
TEST_F(NetPackets, ASlavesDepartureBesideAGoingMasterWaitsForTheMastersEnd) {
  const Bytes kInput = Encoded(PlayerInput());
  Game(3, 1, kNetModeMasterSlave);
  ManualClock();
  // The master's frames run 6 slots from slot 1 (none on a lag report's
  // slot), its barrier came after 2 (a departure's, long before), then it
  // ended by Ctrl+C.
  gNetFifoTail = gNetFifoHead[0] = gNetFifoHead[2] = 1;
  gNetFifoHead[1] = 10;
  for (int i = 0; i < 2; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
  Receive(0, Word(kBarrierLevelPlay));
  Receive(2, Word(kBarrierLevelPlay));
  netBarrier(kBarrierLevelPlay);
  for (int i = 0; i < 4; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
  Receive(0, Bytes{kPacketMessage} + Le32(0) + Text(kInterruptedLine));
  Receive(0, Bytes{kPacketAbort, 0});
  // The other slave, at its statistics screen, ended with the master first.
  Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
  netProcessPackets();
  netProcessPackets();
  ASSERT_EQ(gNetFifoHead[0], 7u);
  for (gNetFifoTail = 1; gNetFifoTail < 7; gNetFifoTail++) {
    netApplyDepartures();
    ASSERT_EQ(gQuitGame, 0) << "slot " << gNetFifoTail;
    EXPECT_EQ(gConnectNext[1], 2) << "slot " << gNetFifoTail << ": the other slave plays in the master's frames";
  }
  netApplyDepartures();
  EXPECT_EQ(gMasterQuit, 1);
  EXPECT_EQ(gQuitGame, 1);
}

// A module reset starts the next game with nothing of the last one: a
// departure left waiting for its slot is dropped, not taken (which would
// send this slave's own departure as it ended with its master, end the
// game and change the connection list).
TEST_F(NetPackets, AModuleResetTakesNoDepartureOfTheLastGame) {
  const struct {
    const char* what;
    int32_t mode;
    int32_t leaver, other;
  } kRows[] = {
      {"a master/slave slave, its master's departure waiting", kNetModeMasterSlave, 0, 2},
      {"broadcast, a player's departure waiting", kNetModeBroadcast, 2, 0},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 1, row.mode);
    ManualClock();
    Receive(row.leaver, Bytes{kPacketPlayerLeaves} + Le32(row.leaver));
    for (const Bytes& word : {First(row.leaver), Done(row.leaver)}) Receive(row.other, word);
    netProcessPackets();
    ASSERT_EQ(gQuitGame, 0) << row.what << ": the departure waits for its slot";
    net_.sent.clear();
    netResetModule();
    EXPECT_TRUE(net_.sent.empty()) << row.what;
    EXPECT_EQ(gMasterQuit, 0) << row.what;
    EXPECT_EQ(gQuitGame, 0) << row.what;
    EXPECT_EQ(gConnectFirst, 0) << row.what;
    EXPECT_EQ(gConnectNext[1], 2) << row.what;
  }
}

// A departure passed on: named by its sender, the leaver, the slot after
// the leaver's last input, the first slot, then the leaver's inputs from it.
Bytes PassedOn(int32_t sender, int32_t leaver, int32_t end, int32_t first, const std::vector<PlayerInput>& inputs) {
  Bytes packet = Bytes{kPacketDeparturePassedOn} + Le32(sender) + Le32(leaver) + Le32(end) + Le32(first);
  for (const PlayerInput& in : inputs) packet = packet + Encoded(in);
  return packet;
}

PlayerInput Moving(int forward) {
  PlayerInput in;
  in.forward = int8_t(forward);
  return in;
}

int BarriersSent(const FakeNet& net) {
  return int(std::count_if(net.sent.begin(), net.sent.end(),
                           [](const FakeNet::Packet& p) { return p.bytes[0] == kPacketBarrier; }));
}

// A wait for a player's input says whether the player answers: one whose
// frames come but no input is behind, one that sends nothing is told as
// that.  A slave waits for the master's frames, and tells its own stand
// after 5 seconds whatever else the master sends (a departure passed on,
// while it stands at a barrier; its keep-alives, which say that it waits
// for another slave): the other slaves it does not hear either, else the
// master, behind or silent.
TEST_F(NetPackets, AWaitForInputSaysWhetherThePlayerAnswers) {
  const struct {
    const char* what;
    int32_t mode;
    int me;
    Bytes sent;  // every half second from player 1 (index 0 in master/slave)
    const char* told;
    bool otherSlaveSpeaks = true;
  } kRows[] = {
      {"nothing", kNetModeBroadcast, 0, {}, "Waiting for player 2 (P1): nothing from it for 5 seconds"},
      {"keep-alives", kNetModeBroadcast, 0, Bytes{kPacketKeepAlive}, "Waiting for player 2 (P1): behind for 5 seconds"},
      {"nothing, this machine not the first", kNetModeBroadcast, 2, {},
       "Waiting for player 2 (P1): nothing from it for 5 seconds"},
      {"a master's departures passed on", kNetModeMasterSlave, 2, PassedOn(0, 1, 4, 4, {}),
       "Waiting for player 1 (P0): behind for 5 seconds"},
      {"a master's keep-alives", kNetModeMasterSlave, 2, Bytes{kPacketKeepAlive},
       "Waiting for player 1 (P0): behind for 5 seconds"},
      {"a master's keep-alives, the other slave silent", kNetModeMasterSlave, 2, Bytes{kPacketKeepAlive},
       "Waiting for player 2 (P1): nothing from it for 5 seconds", false},
      {"the master silent", kNetModeMasterSlave, 2, {}, "Waiting for player 1 (P0): nothing from it for 5 seconds"},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, row.me, row.mode);
    ManualClock();
    viewPostMessage("");
    gNetFifoTail = 1;
    for (int p = 0; p < 3; p++) gNetFifoHead[p] = 1;
    gNetFifoHead[row.me] = 4;
    // Player 3 of a broadcast game has its input in.
    if (row.mode == kNetModeBroadcast) gNetFifoHead[2] = 4;
    bool masterSlave = row.mode == kNetModeMasterSlave;
    int64_t end = gManualMs + 6000, next = gManualMs;
    for (; gManualMs < end; gManualMs += 50) {
      if (gManualMs >= next) {
        if (!row.sent.empty()) Receive(masterSlave ? 0 : 1, row.sent);
        // The other slave still plays: a departure passed on of it is not
        // taken.
        if (masterSlave && row.otherSlaveSpeaks) Receive(1, Bytes{kPacketKeepAlive});
        next = gManualMs + 500;
      }
      netProcessPackets();
      netWatchInputWaits();
    }
    EXPECT_STREQ(viewLastMessage(), row.told) << row.what;
  }
}

// A wait for a player that goes on while the ticks run now and then on its
// inputs passed on by another (the players who stay wait long for a
// leaver's last moves): each new stand inside it is told 5 seconds after
// it began, with the whole wait's length, not on the long wait's doubled
// schedule.
TEST_F(NetPackets, AStandInsideALongWaitIsToldOnItsOwn) {
  Game(2, 0, kNetModeBroadcast);
  ManualClock();
  gNetFifoTail = 1;
  gNetFifoHead[1] = 1;
  gNetFifoHead[0] = 10;
  std::vector<std::pair<int64_t, std::string>> told;
  int64_t t0 = gManualMs;
  auto stand = [&](int64_t ms) {
    for (int64_t end = gManualMs + ms; gManualMs < end; gManualMs += 50) {
      netProcessPackets();
      netWatchInputWaits();
      netQuitIfStalled();
      if (*viewLastMessage()) told.push_back({(gManualMs - t0) / 1000, viewLastMessage()});
      viewPostMessage("");
    }
  };
  stand(25000);
  // Player 2's input for the next slots comes from another: the ticks run.
  gNetFifoHead[1] += 2;
  gNetFifoTail += 2;
  stand(6000);
  std::vector<std::pair<int64_t, std::string>> expected = {
      {5, "Waiting for player 2 (P1): nothing from it for 5 seconds"},
      {10, "Waiting for player 2 (P1): nothing from it for 10 seconds"},
      {20, "Waiting for player 2 (P1): nothing from it for 20 seconds"},
      {30, "Waiting for player 2 (P1): nothing from it for 30 seconds"},
  };
  EXPECT_EQ(told, expected);
}

// A slave's stand names whom it waits for now: another slave while that
// one is silent (the master's input waits for it), then, the other heard
// again and the stand going on, the master, its wait timed from then: not
// as long as the stand, nor told before its own 5 seconds.
TEST_F(NetPackets, ASlavesStandNamesWhomItWaitsForNow) {
  Game(3, 2, kNetModeMasterSlave);
  ManualClock();
  viewPostMessage("");
  gNetFifoTail = 1;
  for (int p = 0; p < 3; p++) gNetFifoHead[p] = 1;
  gNetFifoHead[2] = 4;
  std::vector<std::string> told;
  auto stand = [&](int64_t ms, bool otherSpeaks) {
    int64_t end = gManualMs + ms, next = gManualMs;
    for (; gManualMs < end; gManualMs += 50) {
      if (gManualMs >= next) {
        Receive(0, Bytes{kPacketKeepAlive});
        if (otherSpeaks) Receive(1, Bytes{kPacketKeepAlive});
        next = gManualMs + 500;
      }
      netProcessPackets();
      netWatchInputWaits();
      if (*viewLastMessage()) told.push_back(viewLastMessage());
      viewPostMessage("");
    }
  };
  stand(12000, false);
  EXPECT_EQ(told, (std::vector<std::string>{"Waiting for player 2 (P1): nothing from it for 5 seconds",
                                            "Waiting for player 2 (P1): nothing from it for 10 seconds"}));
  told.clear();
  stand(4500, true);
  EXPECT_EQ(told, std::vector<std::string>{}) << "the master named for the other's silence";
  stand(1000, true);
  EXPECT_EQ(told, std::vector<std::string>{"Waiting for player 1 (P0): behind for 5 seconds"});
}

// A slave that has stood a while, waiting for the master's frames (the
// master waits for a slow slave), comes to a departure's barrier: the
// barrier's wait for the slow slave is the same stand, told 5 seconds
// after it began, not 5 seconds into the barrier.
TEST_F(NetPackets, ASlavesStandIsToldFromItsStartAtABarrierToo) {
  Game(4, 1, kNetModeMasterSlave);
  PassesTake(10);
  viewPostMessage("");
  gNetFifoTail = 1;
  for (int p = 0; p < 4; p++) gNetFifoHead[p] = 1;
  gNetFifoHead[1] = 4;
  int64_t start = gManualMs;
  StandHearing({0, 2, 3}, 3000);
  EXPECT_STREQ(viewLastMessage(), "") << "told before its 5 seconds";
  Receive(0, First(3));
  Receive(3, Bytes{kPacketPlayerLeaves} + Le32(3));
  for (int64_t at = 500; at < 4000; at += 500) net_.late.push_back({2, Bytes{kPacketKeepAlive}, start + 3000 + at});
  net_.late.push_back({2, First(3), start + 7000});
  for (int p : {0, 2}) net_.late.push_back({p, Done(3), start + 7000});
  testing::internal::CaptureStdout();
  netProcessPackets();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(BarriersSent(net_), 2) << "the departure's barriers";
  EXPECT_NE(out.find("Waiting for player 3 (P2): behind for 5 seconds\n"), std::string::npos) << out;
}

// A slave that stood because its master fell silent, and then leaves (the
// master and the other slaves end alike a moment later), has waited for the
// master alone: the leave barrier's wait for another slave begins there,
// and is told only after its own 5 seconds.
TEST_F(NetPackets, AStandOnASilentMasterIsNoWaitForAnotherSlave) {
  for (int64_t othersLeaveAfter : {300, 6000}) {
    Restart();
    Game(4, 3, kNetModeMasterSlave);
    // The last row's leave ended the input.
    gInputActive = 1;
    PassesTake(10);
    viewPostMessage("");
    gMessageList.Clear();
    gNetFifoTail = 1;
    for (int p = 0; p < 4; p++) gNetFifoHead[p] = 1;
    gNetFifoHead[3] = 4;
    testing::internal::CaptureStdout();
    StandHearing({1, 2}, 10500);
    std::string stood = testing::internal::GetCapturedStdout();
    ASSERT_NE(stood.find("Waiting for player 1 (P0): nothing from it for 10 seconds\n"), std::string::npos) << stood;
    gMessageList.Clear();
    int64_t left = gManualMs;
    for (int64_t at = 500; at < othersLeaveAfter; at += 500)
      for (int p : {1, 2}) net_.late.push_back({p, Bytes{kPacketKeepAlive}, left + at});
    for (int p : {1, 2}) net_.late.push_back({p, Bytes{kPacketPlayerLeaves} + Le32(p), left + othersLeaveAfter});
    net_.late.push_back({0, Bytes{kPacketPlayerLeaves} + Le32(0), left + othersLeaveAfter + 500});
    testing::internal::CaptureStdout();
    netLeaveGame();
    std::string out = testing::internal::GetCapturedStdout();
    bool slaveNamed =
        out.find("Waiting for player 2") != std::string::npos || out.find("Waiting for player 3") != std::string::npos;
    EXPECT_EQ(slaveNamed, othersLeaveAfter > 5000) << othersLeaveAfter << "\n" << out;
    EXPECT_EQ(out.find("Waiting for player 3 (P2): behind for 5 seconds\n") != std::string::npos,
              othersLeaveAfter > 5000)
        << othersLeaveAfter << "\n" << out;
  }
}

// A player that lacks what a leaver sent last (its link lost it, and the
// leaver is gone) gets it passed on by one that took the departure: the
// leaver's inputs from where this machine's stop, in packets that may split
// them, and the departure at the end of the last; one move a packet or two.
// Nothing of it counts before the last part has come.  What the leaver
// itself still sends (its inputs from the slot they stopped at, its
// departure) then counts no more, nor does the same departure passed on by
// another player.
TEST_F(NetPackets, ADepartureLostOnTheWayIsPassedOnWithTheLeaversInputs) {
  for (int32_t moves : {1, 2}) {
    Restart();
    Game(4, 0, kNetModeBroadcast, moves);
    gNetFifoTail = 6;
    gNetFifoHead[1] = gNetFifoHead[3] = 60;
    gNetFifoHead[2] = 10;
    std::vector<PlayerInput> early, late;
    for (int slot = 4; slot < 20; slot += moves) early.push_back(Moving(slot));
    for (int slot = 20; slot < 40; slot += moves) late.push_back(Moving(slot));
    EveryoneFallsSilent();
    Receive(1, PassedOn(1, 2, 40, 4, early));
    Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[2], 10u) << moves << " moves: a part taken before the last came";
    EXPECT_EQ(BarriersSent(net_), 0) << moves << " moves: taken before its last inputs came";
    EXPECT_EQ(gNetFifoHead[1], uint32_t(60 + moves)) << moves << " moves: what its sender sent next is not held";
    Receive(1, PassedOn(1, 2, 40, 20, late));
    for (int player : {1, 3}) {
      Receive(player, First(2));
      Receive(player, Done(2));
    }
    Receive(3, PassedOn(3, 2, 40, 20, late));
    Receive(2, Bytes{kPacketBroadcastInput} + Encoded(Moving(99)));
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    // Were the departure taken twice, these would end its second barriers.
    for (int player : {1, 3}) net_.late.push_back({player, First(2)});
    for (int player : {1, 3}) net_.late.push_back({player, Done(2)});
    netProcessPackets();
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[2], 40u) << moves << " moves";
    for (uint32_t slot = 10; slot < 40; slot++)
      EXPECT_EQ(Slot(2, slot).forward, int(slot - slot % uint32_t(moves))) << moves << " moves, slot " << slot;
    EXPECT_EQ(BarriersSent(net_), 2) << moves << " moves: the departure's two barriers, once";
    gNetFifoTail = 39;
    netApplyDepartures();
    EXPECT_EQ(gConnectNext[1], 2) << moves << " moves";
    gNetFifoTail = 40;
    netApplyDepartures();
    EXPECT_EQ(gConnectNext[1], 3) << moves << " moves: gone before the tick of slot 40";
  }
}

// A departure passed on in part changes nothing: the leaver that is heard
// again plays on, its own packets taken, and the parts that came are
// forgotten (a last part alone, after another stall, completes nothing).
// A player whose machine stood a few seconds is slow, not gone: taken as a
// departure, the parts would drop it for good and stop the game.
TEST_F(NetPackets, APartOfADeparturePassedOnIsForgottenWhenTheLeaverSpeaks) {
  Game(3, 0, kNetModeBroadcast);
  gNetFifoTail = 6;
  gNetFifoHead[1] = 60;
  gNetFifoHead[2] = 10;
  std::vector<PlayerInput> early, late;
  for (int slot = 4; slot < 20; slot++) early.push_back(Moving(slot));
  for (int slot = 20; slot < 40; slot++) late.push_back(Moving(slot));
  EveryoneFallsSilent();
  Receive(1, PassedOn(1, 2, 40, 4, early));
  Receive(2, Bytes{kPacketBroadcastInput} + Encoded(Moving(77)));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], 11u) << "the leaver's own input is taken";
  EXPECT_EQ(Slot(2, 10).forward, 77);
  gManualMs += 5000;
  netProcessPackets();
  Receive(1, PassedOn(1, 2, 40, 20, late));
  for (const Bytes& word : {First(2), Done(2)}) net_.late.push_back({1, word});
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], 11u);
  EXPECT_EQ(BarriersSent(net_), 0);
  Receive(2, Bytes{kPacketBroadcastInput} + Encoded(Moving(78)));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], 12u);
  EXPECT_EQ(gNetPlayers, 3);
}

// A departure passed on that comes whole while its leaver is still heard
// is kept, and counts once the leaver has been silent for 5 seconds: a
// starved player need not get it again after that.
TEST_F(NetPackets, AWholeDeparturePassedOnWaitsForTheLeaversSilence) {
  Game(3, 0, kNetModeBroadcast);
  ManualClock();
  gNetFifoTail = 6;
  gNetFifoHead[1] = 60;
  gNetFifoHead[2] = 10;
  std::vector<PlayerInput> inputs;
  for (int slot = 10; slot < 20; slot++) inputs.push_back(Moving(slot));
  netProcessPackets();
  Receive(1, PassedOn(1, 2, 20, 10, inputs));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], 10u) << "taken while the leaver was heard";
  gManualMs += 5000;
  netProcessPackets();
  for (const Bytes& word : {First(2), Done(2)}) Receive(1, word);
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], 20u);
  EXPECT_EQ(Slot(2, 19).forward, 19);
  EXPECT_EQ(BarriersSent(net_), 2);
}

// A barrier packet counts only for the barrier it was sent for.  This
// machine's stop waits for every other player's stop, whatever barrier
// packets of other barriers come before: one packet of a peer at the
// statistics screen, two of a peer inside a departure it took (its leaver's
// departure comes here meanwhile).  In a child, as a wait that takes the
// others' packets for its own ends before their stops, and one that counts
// them as anything else may never end.
TEST_F(NetPackets, AStopWaitsForTheOthersStopsAlone) {
  const struct {
    const char* what;
    int players;
    int aheadBy;   // barrier packets of the others before the stop's
    bool leaves;   // player 3 left, its departure here during the stop
  } kRows[] = {
      {"the peer at the statistics screen", 2, 1, false},
      {"the peer in a departure it took", 3, 2, true},
      {"the peer at the statistics screen, one left", 3, 1, true},
      {"the peer level with it", 2, 0, false},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(row.players, 1, kNetModeBroadcast);
      LimitsTold();
      PassesTake(10);
      gNetFifoTail = 40;
      for (int p = 0; p < row.players; p++) gNetFifoHead[p] = 40;
      for (int b = 0; b < row.aheadBy; b++) Receive(0, row.aheadBy == 1 ? kScreenWord : b == 0 ? First(2) : Done(2));
      netProcessPackets();
      if (row.leaves) Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
      net_.late.push_back({0, StopNotice(0, 40, 1)});
      net_.late.push_back({0, kStopWord});
      netStopBarrier();
      std::printf("%zu late packets left\n", net_.late.size());
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << ": it waited for ever\n" << r.out;
    EXPECT_NE(r.out.find("0 late packets left\n"), std::string::npos) << row.what << ": over before the peer stopped\n"
                                                                       << r.out;
  }
}

// A player that took a departure waits at its barriers for the others; one
// that stopped meanwhile at its tick limit (it had the leaver's inputs up
// to there) comes to no barrier but its stop.  This machine passes the
// departure's barriers without it, runs on to where its input ends, stops
// there too and ends at once: the other's stop packet is in.
TEST_F(NetPackets, ADepartureBesideAStopDoesNotWaitForThePlayerThatStopped) {
  ChildResult r = RunInChild([&] {
    ::alarm(unsigned(20 * kTimeLimitScale));
    Game(3, 0, kNetModeBroadcast);
    LimitsTold();
    PassesTake(10);
    gNetFifoTail = 40;
    gNetFifoHead[0] = gNetFifoHead[1] = 45;
    gNetFifoHead[2] = 47;
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    net_.late.push_back({1, StopNotice(1, 45, 2)});
    net_.late.push_back({1, kStopWord});
    netProcessPackets();
    std::printf("departure at its barriers: %d sent\n", BarriersSent(net_));
    gNetFifoTail = 45;
    netApplyDepartures();
    bool stops = netPeerStopped();
    std::printf("stops %d: %s\n", int(stops), viewLastMessage());
    netStopBarrier();
    std::printf("stopped: %d sent\n", BarriersSent(net_));
    gNetFifoTail = 47;
    netApplyDepartures();
    std::printf("players %d\n", int(gNetPlayers));
    std::fflush(stdout);
  });
  EXPECT_EQ(r.signal, 0) << "it waited for ever\n" << r.out;
  EXPECT_NE(r.out.find("departure at its barriers: 2 sent\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stops 1: Stopped with player 2 (P1) at its tick limit\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped: 3 sent\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("players 2\n"), std::string::npos) << "the departure was not taken\n" << r.out;
}

// A player that stopped holds the departure of a leaver whose last packets
// another player lacks (it came during the stop, where no departure is
// taken): the stop passes it on with the leaver's inputs to those it waits
// for, as a departure's barrier does; a player that lacks it never stops.
// So it does for a leaver that failed (its abort, which leaves as a
// departure does), and to each player it waits for (in a game of four, the
// fourth plays on, then stops too).  A departure held behind the leaver's
// inputs, which wait for room in the FIFO, is not passed on: its end is
// past what this machine has of them.
TEST_F(NetPackets, AStopPassesOnTheDeparturesItHolds) {
  const struct {
    const char* what;
    int players;
    Bytes leaves;
    uint32_t leaverHead;
    bool passedOn;
  } kRows[] = {
      {"a departure", 3, Bytes{kPacketPlayerLeaves} + Le32(2), 30, true},
      {"an abort", 3, Bytes{kPacketAbort, 2}, 30, true},
      {"a departure, four players", 4, Bytes{kPacketPlayerLeaves} + Le32(2), 30, true},
      {"a departure behind inputs that wait for room", 3, Bytes{kPacketPlayerLeaves} + Le32(2), 290, false},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      // This machine stops at its own limit; the others but the leaver stop
      // with it.
      setenv("DREKO_TICKS", std::to_string(rcTickCount()).c_str(), 1);
      rcStart();
      Game(row.players, 0, kNetModeBroadcast);
      LimitsTold();
      PassesTake(10);
      gNetFifoTail = 40;
      gNetFifoHead[0] = 40;
      for (int p : {1, 3}) gNetFifoHead[p] = p < row.players ? 60 : 0;
      gNetFifoHead[2] = row.leaverHead;
      netProcessPackets();
      for (int i = 0; i < 12; i++) Receive(2, Bytes{kPacketBroadcastInput} + Encoded(Moving(int(row.leaverHead) + i)));
      Receive(2, row.leaves);
      int64_t start = gManualMs;
      for (int p : {1, 3}) {
        if (p >= row.players) continue;
        net_.late.push_back({p, StopNotice(p, 60, 1), start + 3000});
        net_.late.push_back({p, kStopWord, start + 3000});
      }
      netStopBarrier();
      for (int peer : {1, 3}) {
        for (const auto& p : net_.sent) {
          if (p.peer != peer || p.bytes[0] != kPacketDeparturePassedOn) continue;
          std::printf("to %d: passed on from %d: player %d to slot %d\n", peer, int(GetLE32(p.bytes.data() + 1)),
                      int(GetLE32(p.bytes.data() + 5)), int(GetLE32(p.bytes.data() + 9)));
          break;
        }
      }
      std::printf("players %d\n", int(gNetPlayers));
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << ": it waited for ever\n" << r.out;
    for (int peer : {1, 3}) {
      std::string line = "to " + std::to_string(peer) + ": passed on from 0: player 2 to slot 42\n";
      if (peer >= row.players) continue;
      if (row.passedOn) {
        EXPECT_NE(r.out.find(line), std::string::npos) << row.what << "\n" << r.out;
      } else {
        EXPECT_EQ(r.out.find("passed on from"), std::string::npos) << row.what << "\n" << r.out;
      }
    }
    EXPECT_NE(r.out.find("players " + std::to_string(row.players) + "\n"), std::string::npos)
        << row.what << ": a departure taken at the stop\n" << r.out;
  }
}

// A player whose departure this machine took passed on by another (it
// stood for 5 seconds, or the departure was forged) may still play: it is
// told so, before the barrier packets of that departure (it would read them
// as a stop at the tick limit), and told again when it is heard after 2
// seconds.  A player whose own departure came is told nothing.
TEST_F(NetPackets, APlayerRemovedByAnothersWordIsToldSo) {
  Game(3, 0, kNetModeBroadcast);
  ManualClock();
  gNetFifoTail = 6;
  gNetFifoHead[1] = 60;
  gNetFifoHead[2] = 10;
  std::vector<PlayerInput> inputs;
  for (int slot = 10; slot < 20; slot++) inputs.push_back(Moving(slot));
  EveryoneFallsSilent();
  Receive(1, PassedOn(1, 2, 20, 10, inputs));
  for (const Bytes& word : {First(2), Done(2)}) Receive(1, word);
  netProcessPackets();
  ASSERT_EQ(BarriersSent(net_), 2);
  const Bytes told = PassedOn(0, 2, 20, 20, {});
  auto isTold = [&](const FakeNet::Packet& p) { return p.peer == 2 && p.bytes == told; };
  auto timesTold = [&] { return std::count_if(net_.sent.begin(), net_.sent.end(), isTold); };
  auto toldAt = std::find_if(net_.sent.begin(), net_.sent.end(), isTold);
  auto barrierAt = std::find_if(net_.sent.begin(), net_.sent.end(),
                                [](const FakeNet::Packet& p) { return p.bytes[0] == kPacketBarrier; });
  EXPECT_LT(toldAt, barrierAt) << "told after the departure's barrier packets, or not at all";
  gManualMs += 2500;
  netProcessPackets();
  EXPECT_EQ(timesTold(), 1) << "told again while silent";
  Receive(2, Bytes{kPacketKeepAlive});
  netProcessPackets();
  EXPECT_EQ(timesTold(), 2) << "not told again when heard";
  gManualMs += 1000;
  Receive(2, Bytes{kPacketKeepAlive});
  netProcessPackets();
  EXPECT_EQ(timesTold(), 2) << "told again within 2 seconds";

  Restart();
  Game(3, 0, kNetModeBroadcast);
  Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
  for (const Bytes& word : {First(2), Done(2)}) Receive(1, word);
  netProcessPackets();
  EXPECT_EQ(BarriersSent(net_), 2);
  for (const auto& p : net_.sent) EXPECT_NE(p.bytes[0], kPacketDeparturePassedOn) << "a leaver told it was removed";
}

// Told by another player that it was removed (a departure passed on that
// names this machine, without inputs), in sequence or beyond a loss, a
// player ends as a failure saying so, its departure sent first for the
// players that have not removed it; the barrier packets of that departure
// after the word are no stop at the tick limit.  A master/slave master
// sends no departure: that would end its slaves as after its quit, where
// its failure's abort ends them as after a failure.  A departure passed on
// of this machine with inputs, or of another player beyond a loss, is no
// such word.
TEST_F(NetPackets, APlayerToldItWasRemovedEndsSayingSo) {
  const Bytes kTold = PassedOn(1, 0, 7, 7, {});
  const struct {
    const char* what;
    Bytes packet;
    bool beyondALoss;
    bool ends;
    int32_t mode = kNetModeBroadcast;
  } kRows[] = {
      {"told", kTold, false, true},
      {"told beyond a loss", kTold, true, true},
      {"with inputs", PassedOn(1, 0, 8, 7, {Moving(1)}), false, false},
      {"beyond a loss, of another player", PassedOn(1, 2, 7, 7, {}), true, false},
      {"beyond a loss, named by another than its sender", PassedOn(2, 0, 7, 7, {}), true, false},
      {"told, a master/slave master", kTold, false, true, kNetModeMasterSlave},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 0, row.mode);
    ErrorCatcher errors;
    if (row.beyondALoss)
      gCommit->aheadWatch(1, 3, row.packet.data(), int32_t(row.packet.size()));
    else
      Receive(1, row.packet);
    for (const Bytes& word : {First(0), Done(0)}) Receive(1, word);
    netProcessPackets();
    EXPECT_EQ(errors.message(), row.ends ? "Removed from the game by player 2 (P1)" : "") << row.what;
    bool departed = std::any_of(net_.sent.begin(), net_.sent.end(), [](const FakeNet::Packet& p) {
      return p.peer == -1 && p.bytes == Bytes{kPacketPlayerLeaves} + Le32(0);
    });
    EXPECT_EQ(departed, row.ends && row.mode == kNetModeBroadcast) << row.what;
    if (row.ends) {
      EXPECT_FALSE(netPeerStopped()) << row.what << ": read as a stop";
    }
  }
}

// Inputs passed on wait for room in the FIFO, as the leaver's own would,
// and the departure with them.
TEST_F(NetPackets, InputsPassedOnWaitForRoomInTheFifo) {
  Game(3, 0, kNetModeBroadcast);
  gNetFifoTail = 6;
  gNetFifoHead[1] = 60;
  gNetFifoHead[2] = 6 + kInputFifoSize - 4;
  std::vector<PlayerInput> inputs;
  for (int i = 0; i < 8; i++) inputs.push_back(Moving(i));
  uint32_t first = gNetFifoHead[2], end = first + 8;
  EveryoneFallsSilent();
  Receive(1, PassedOn(1, 2, int32_t(end), int32_t(first), inputs));
  Receive(1, First(2));
  Receive(1, Done(2));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], first) << "over slots not yet run";
  EXPECT_EQ(BarriersSent(net_), 0);
  gNetFifoTail = 10;
  netProcessPackets();
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], end);
  for (uint32_t slot = first; slot < end; slot++) EXPECT_EQ(Slot(2, slot).forward, int(slot - first)) << slot;
  EXPECT_EQ(BarriersSent(net_), 2);
}

// In master/slave mode the master's frames hold a slave's inputs: the
// departure alone is passed on, and taken at the master's frames as the
// slave's own would be.
TEST_F(NetPackets, AMasterSlaveDepartureIsPassedOnWithoutInputs) {
  const Bytes kInput = Encoded(PlayerInput());
  Game(3, 1, kNetModeMasterSlave);
  gNetFifoTail = 1;
  gNetFifoHead[0] = gNetFifoHead[2] = 1;
  gNetFifoHead[1] = 11;
  EveryoneFallsSilent();
  for (int i = 0; i < 3; i++) Receive(0, Bytes{kPacketMasterFrame} + kInput + kInput + kInput);
  Receive(0, First(2));
  Receive(0, PassedOn(0, 2, 0, 0, {}));
  Receive(0, Done(2));
  netProcessPackets();
  EXPECT_EQ(BarriersSent(net_), 2);
  EXPECT_EQ(gNetFifoHead[2], 4u);
  gNetFifoTail = 4;
  netApplyDepartures();
  EXPECT_EQ(gConnectNext[1], -1) << "unlinked at the master's frames";
}

// A master that leaves ends the game at its last frame.  While its frames
// still come, so will its own departure: one passed on by a slave counts
// only once the master is silent here (the master is told that it was
// removed), and is taken at the frames that came, without a barrier.
TEST_F(NetPackets, AMastersDeparturePassedOnWaitsForItsSilence) {
  const Bytes kFrame = Bytes{kPacketMasterFrame} + Encoded(PlayerInput()) + Encoded(PlayerInput()) +
                       Encoded(PlayerInput());
  auto toldRemoved = [&] {
    return std::count_if(net_.sent.begin(), net_.sent.end(), [](const FakeNet::Packet& p) {
      return p.peer == 0 && p.bytes[0] == kPacketDeparturePassedOn && GetLE32(p.bytes.data() + 5) == 0;
    });
  };
  Game(3, 2, kNetModeMasterSlave);
  ManualClock();
  gNetFifoTail = 1;
  for (int p = 0; p < 3; p++) gNetFifoHead[p] = 1;
  Receive(0, kFrame);
  Receive(0, kFrame);
  Receive(1, PassedOn(1, 0, 4, 4, {}));
  netProcessPackets();
  EXPECT_EQ(toldRemoved(), 0) << "taken while the master was heard";
  gManualMs += 5000;
  netProcessPackets();
  Receive(1, PassedOn(1, 0, 4, 4, {}));
  netProcessPackets();
  EXPECT_EQ(toldRemoved(), 1);
  EXPECT_EQ(BarriersSent(net_), 0);
  EXPECT_EQ(gNetFifoHead[0], 3u);
  gNetFifoTail = 2;
  netApplyDepartures();
  EXPECT_EQ(gConnectFirst, 0) << "gone before its last frame";
  gNetFifoTail = 3;
  netApplyDepartures();
  EXPECT_EQ(gConnectFirst, 1);
  EXPECT_EQ(gQuitGame, 1);
}

// What cannot be a departure passed on changes nothing, and the leaver's
// own inputs still count: a sender naming another, a leaver that is this
// machine, the sender, or nobody in the game, a packet cut short, inputs
// that start after this machine's last (nobody can fill the gap) or a FIFO
// or more before it, an end before this machine's last input or a FIFO
// beyond it, inputs past the end, a departure this machine has from the
// leaver itself, one before the level has started, one under an online
// service (they lose no departure), one of a player that still plays (it
// is not silent here), and a part of one whose last part has not come.
TEST_F(NetPackets, DeparturesThatCannotBePassedOnAreIgnored) {
  // The leaver's last input here is slot kHead - 1.
  constexpr int32_t kHead = 300;
  const std::vector<PlayerInput> kTwo = {Moving(1), Moving(2)};
  Bytes whole = PassedOn(1, 2, kHead + 2, kHead, kTwo);
  const struct {
    const char* what;
    Bytes packet;
    bool ownDeparture = false;
    bool started = true;
    bool silent = true;
    int32_t service = kServiceCommit;
  } kRows[] = {
      {"named by another", PassedOn(2, 2, kHead + 2, kHead, kTwo)},
      {"this machine leaving", PassedOn(1, 0, kHead + 2, kHead, kTwo)},
      {"its sender leaving", PassedOn(1, 1, kHead + 2, kHead, kTwo)},
      {"nobody in the game", PassedOn(1, 5, kHead + 2, kHead, kTwo)},
      {"cut short", Bytes(whole.begin(), whole.begin() + 15)},
      {"cut in an input", Bytes(whole.begin(), whole.end() - 3)},
      {"a gap before its inputs", PassedOn(1, 2, kHead + 4, kHead + 2, kTwo)},
      {"a first slot 2^31 from the head", PassedOn(1, 2, kHead + 2, int32_t(kHead + 0x80000000u), kTwo)},
      {"a first slot a FIFO and more before the head", PassedOn(1, 2, kHead + 2, kHead - kInputFifoSize - 2, kTwo)},
      {"an end before the head", PassedOn(1, 2, kHead - 1, kHead - 2, {Moving(1)})},
      {"an end far off", PassedOn(1, 2, kHead + kInputFifoSize + 1, kHead, kTwo)},
      {"an end 2^31 off", PassedOn(1, 2, int32_t(kHead + 2 + 0x80000000u), kHead, kTwo)},
      {"inputs past the end", PassedOn(1, 2, kHead + 1, kHead, kTwo)},
      {"the leaver's own came", whole, true},
      {"before the level", whole, false, false},
      {"under an online service", whole, false, true, true, kServiceHeat},
      {"the leaver still plays", whole, false, true, false},
      {"the leaver still plays, no inputs", PassedOn(1, 2, 0, 0, {}), false, true, false},
      {"a part of one", PassedOn(1, 2, kHead + 4, kHead, kTwo)},
      {"a part of one without inputs, around the head", PassedOn(1, 2, kHead + 20, kHead - 20, {})},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 0, kNetModeBroadcast);
    gOnlineService = row.service;
    gGameStarted = row.started ? 1 : 0;
    gNetFifoTail = kHead - 10;
    gNetFifoHead[1] = kHead + 10;
    gNetFifoHead[2] = kHead;
    ManualClock();
    if (row.silent) EveryoneFallsSilent();
    if (row.ownDeparture) {
      Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
      Receive(1, First(2));
      Receive(1, Done(2));
      netProcessPackets();
      net_.sent.clear();
    }
    Receive(1, row.packet);
    Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
    // Were the departure taken, these would end its barriers.
    for (const Bytes& word : {First(2), Done(2)}) net_.late.push_back({1, word});
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[2], uint32_t(kHead)) << row.what;
    EXPECT_EQ(BarriersSent(net_), 0) << row.what;
    EXPECT_EQ(gNetFifoHead[1], uint32_t(kHead + 11)) << row.what << ": what its sender sent after it is not held back";
    Receive(2, Bytes{kPacketBroadcastInput} + Encoded(Moving(7)));
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[2], uint32_t(kHead + 1)) << row.what << ": the leaver's own input is dropped";
    EXPECT_EQ(Slot(2, kHead).forward, 7) << row.what;
    EXPECT_EQ(gNetPlayers, 3) << row.what;
  }
  gGameStarted = 1;
}

// A machine that took a departure waits at its barrier for the others; one
// that has not come after a second may lack it, and is passed it on once,
// with the leaver's inputs it may lack: from its own lead behind the last
// one at most.  One that came is passed nothing.  However the leaver left:
// by its departure, or by its abort (a failure, Ctrl+C).
TEST_F(NetPackets, ADepartureIsPassedOnToThoseItsBarrierWaitsFor) {
  for (const Bytes& leave : {Bytes{kPacketPlayerLeaves} + Le32(2), Bytes{kPacketAbort, 2}}) {
    SCOPED_TRACE(leave[0] == kPacketAbort ? "an abort" : "a departure");
    Restart();
    Game(4, 0, kNetModeBroadcast);
    gNetFifoTail = 100;
    gNetFifoHead[0] = 300;
    gNetFifoHead[1] = 290;
    gNetFifoHead[3] = 320;
    gNetFifoHead[2] = 330;
    for (uint32_t slot = 74; slot < 330; slot++) gFifoInput[slot % kInputFifoSize][2] = Moving(int(slot % 100));
    Receive(2, leave);
    Receive(3, First(2));
    Receive(3, Done(2));
    // Player 1's barrier packets come after a second and a half, once the
    // departure is due to be passed on; a wait's pass takes a tenth of a
    // second.
    ManualClock();
    net_.msPerRead = 100;
    net_.readsBeforeLate = 1;
    net_.late.push_back({1, First(2), gManualMs + 1500});
    net_.late.push_back({1, Done(2), gManualMs + 1500});
    netProcessPackets();
    std::vector<PlayerInput> passed;
    int32_t first = -1, packets = 0;
    for (const FakeNet::Packet& p : net_.sent) {
      if (p.bytes[0] != kPacketDeparturePassedOn) continue;
      packets++;
      ASSERT_EQ(p.peer, 1) << "only the one that did not come";
      ASSERT_GE(p.bytes.size(), 17u);
      EXPECT_EQ(GetLE32(p.bytes.data() + 1), 0u);
      EXPECT_EQ(GetLE32(p.bytes.data() + 5), 2u);
      EXPECT_EQ(GetLE32(p.bytes.data() + 9), 330u);
      uint32_t from = GetLE32(p.bytes.data() + 13);
      if (first < 0) first = int32_t(from);
      EXPECT_EQ(from, uint32_t(first) + passed.size()) << "packets in order, without a gap";
      for (size_t at = 17; at < p.bytes.size();) {
        PlayerInput in;
        int32_t n = netDecodeInput(p.bytes.data() + at, int32_t(p.bytes.size() - at), &in);
        ASSERT_GT(n, 0);
        passed.push_back(in);
        at += size_t(n);
      }
    }
    EXPECT_GE(packets, 2) << "more than a packet holds";
    // Player 1 may run 200 slots ahead of the leaver's last input it has.
    EXPECT_EQ(first, 290 - kFifoMaxLead - 2);
    ASSERT_EQ(passed.size(), size_t(330 - first));
    for (size_t i = 0; i < passed.size(); i++) EXPECT_EQ(passed[i].forward, int(size_t(first) + i) % 100) << i;
  }
}

// One that still has not come is passed the departure again two seconds
// later, if it has been heard since (it takes one only once the leaver is
// silent there too); one that was not heard is not (a stopped machine
// finds its socket full and reads nothing new).
TEST_F(NetPackets, ADepartureIsPassedOnAgainToAPlayerHeardSince) {
  for (bool heard : {true, false}) {
    Restart();
    Game(3, 0, kNetModeBroadcast);
    PassesTake(100);
    for (int p = 0; p < 3; p++) gNetFifoHead[p] = 10;
    int64_t t0 = gManualMs;
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    if (heard) {
      net_.late.push_back({1, Bytes{kPacketKeepAlive}, t0 + 1500});
      net_.late.push_back({1, Bytes{kPacketKeepAlive}, t0 + 3600});
    }
    net_.late.push_back({1, First(2), t0 + 6000});
    net_.late.push_back({1, Done(2), t0 + 6000});
    netProcessPackets();
    int passes = int(std::count_if(net_.sent.begin(), net_.sent.end(), [](const FakeNet::Packet& p) {
      return p.peer == 1 && p.bytes[0] == kPacketDeparturePassedOn;
    }));
    EXPECT_EQ(passes, heard ? 3 : 1) << (heard ? "heard" : "not heard");
  }
}

// The view's last line as it stood while a wait went on: the layer's clock
// looks at it each time it is read.
std::string gWaitShown;

int64_t ClockThatWatchesTheView() {
  if (std::strncmp(viewLastMessage(), "Waiting for", 11) == 0) gWaitShown = viewLastMessage();
  return gManualMs;
}

// At a barrier the wait is for the player's barrier word, whatever else
// it sends: one that is behind, its inputs still coming, is told as that,
// and one that sends nothing as that.  The line leaves the view once the
// wait is over.
TEST_F(NetPackets, ABarrierSaysWhatItWaitsFor) {
  for (bool answering : {true, false}) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    PassesTake(100);
    int64_t t0 = gManualMs;
    for (int t = 100; answering && t < 7000; t += 500)
      net_.late.push_back({1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()), t0 + t});
    net_.late.push_back({1, Word(kBarrierLevelPlay), t0 + 7000});
    netSetWallClock(ClockThatWatchesTheView);
    gWaitShown.clear();
    netBarrier(kBarrierLevelPlay);
    EXPECT_EQ(gWaitShown, answering ? "Waiting for player 2 (P1): behind for 5 seconds"
                                    : "Waiting for player 2 (P1): nothing from it for 5 seconds");
    EXPECT_STREQ(viewLastMessage(), "") << "the wait is over";
  }
}

// A departure taken in play waits at each of its two barriers for the
// words of that barrier: the player whose word of the barrier it stands at
// is late is named after 5 seconds, and one whose word of it came is not,
// whatever it sent of the other.
TEST_F(NetPackets, ADeparturesBarriersNameWhoseWordOfTheirOwnIsLate) {
  const struct {
    const char* what;
    std::vector<Bytes> now;  // player 3's words at once; the rest come 8 seconds on
    std::vector<Bytes> late;
  } kRows[] = {
      {"the first barrier's word late", {}, {First(1), Done(1)}},
      {"the second barrier's word late", {First(1)}, {Done(1)}},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 0, kNetModeBroadcast);
    PassesTake(100);
    int64_t t0 = gManualMs;
    Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
    for (const Bytes& word : row.now) Receive(2, word);
    for (const Bytes& word : row.late) net_.late.push_back({2, word, t0 + 8000});
    netSetWallClock(ClockThatWatchesTheView);
    gWaitShown.clear();
    netProcessPackets();
    EXPECT_TRUE(net_.late.empty()) << row.what << ": the departure was not over";
    EXPECT_EQ(gWaitShown, "Waiting for player 3 (P2): nothing from it for 5 seconds") << row.what;
  }
}

// The player's name in a wait report is one line, as the terminal shows it,
// and cut to what the report holds; the view draws the report as it is.
TEST_F(NetPackets, AWaitReportShowsThePlayersNameOnOneLine) {
  const struct {
    const char* name;
    const char* shown;
  } kRows[] = {
      {"A\nLeft\tX", "A\\x0aLeft\\x09X"},
      {"\x1b\x1b\x1b\x1b\x1b\x1b", "\\x1b\\x1b\\x1b\\x1b\\x1b"},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "%s", row.name);
    PassesTake(100);
    net_.late.push_back({1, Word(kBarrierLevelPlay), gManualMs + 7000});
    netSetWallClock(ClockThatWatchesTheView);
    gWaitShown.clear();
    testing::internal::CaptureStdout();
    netBarrier(kBarrierLevelPlay);
    std::string out = testing::internal::GetCapturedStdout();
    std::string line = std::string("Waiting for player 2 (") + row.shown + "): nothing from it for 5 seconds";
    EXPECT_EQ(gWaitShown, line);
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
  }
}

// A leaver gives up on a silent player after 5 seconds, "without an
// answer"; on one that answers but has not come only after 30, and says
// so.
TEST_F(NetPackets, ALeaverSaysWhetherThoseItLeftAnswered) {
  for (bool answering : {true, false}) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    PassesTake(250);
    int64_t t0 = gManualMs;
    for (int t = 500; answering && t < 40000; t += 500) net_.late.push_back({1, Bytes{kPacketKeepAlive}, t0 + t});
    netLeaveBarrier();
    EXPECT_STREQ(viewLastMessage(), answering ? "Left before player 2 (P1) caught up"
                                              : "Left without an answer from player 2");
    if (answering)
      EXPECT_GE(gManualMs - t0, 30000);
    else
      EXPECT_LT(gManualMs - t0, 6000);
  }
}

// Keys a person types in a wait, one a pass of it (the menus take one key
// a pass): each goes into the typed-key ring once the last was read.
std::deque<int> gKeysToType;

int64_t ClockThatTypes() {
  if (!gKeysToType.empty() && gKeyRingRead.load() == gKeyRingWrite.load()) {
    keyPushTyped(gKeysToType.front());
    gKeysToType.pop_front();
  }
  return gManualMs;
}

// A player can leave at every wait: a level's start, the statistics screen,
// inside another's departure in a running level, by closing the window, by
// F10 and Y, or by the menu's quit (Escape, Up, Enter, Y).  Its departure
// goes out after its barrier packet, a line names whom it waited for, and
// the game ends here without a failure.  Player 2 does not answer: the
// leave barrier gives up on it within 2 seconds.
TEST_F(NetPackets, APlayerLeavesAtEveryWait) {
  constexpr int kEsc = 1, kEnter = 28, kY = 21, kF10 = 68, kUp = 200;
  menuCollectTitles();
  SetupMenus();
  const struct {
    const char* where;
    bool level;
    bool endScreen;
    NetBarrierPurpose purpose;
  } kWaits[] = {
      {"a level's start", false, false, kBarrierLevelStart},
      {"the statistics screen", true, true, kBarrierEndScreen},
      {"a running level", true, false, kBarrierLevelPlay},
  };
  const struct {
    const char* how;
    std::vector<int> keys;
  } kWays[] = {
      {"the window closed", {}},
      {"F10 and Y", {kF10, kY}},
      {"the menu's quit", {kEsc, kUp, kEnter, kY}},
  };
  for (const auto& wait : kWaits) {
    for (const auto& way : kWays) {
      std::string what = std::string(way.how) + " at " + wait.where;
      Restart();
      Game(2, 0, kNetModeBroadcast);
      PassesTake(100);
      netSetWallClock(ClockThatTypes);
      gGameStarted = wait.level;
      gInputActive = wait.level && !wait.endScreen;
      gEndGameMgr.active = wait.endScreen;
      keyClearTyped();
      gKeysToType.assign(way.keys.begin(), way.keys.end());
      gQuitRequest = way.keys.empty();
      int64_t t0 = gManualMs;
      testing::internal::CaptureStdout();
      ErrorCatcher errors;
      netBarrier(wait.purpose);
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(errors.message(), "") << what;
      EXPECT_EQ(gQuitGame, 1) << what;
      ASSERT_GE(net_.sent.size(), 2u) << what;
      EXPECT_EQ(net_.sent[0].bytes, Word(wait.purpose)) << what;
      EXPECT_EQ(net_.sent[1].bytes, Bytes{kPacketPlayerLeaves} + Le32(0)) << what;
      EXPECT_NE(out.find("Left while waiting for player 2 (P1)\n"), std::string::npos) << what << "\n" << out;
      EXPECT_LT(gManualMs - t0, 3000) << what;
      gQuitGame = gQuitRequest = 0;
      gEndGameMgr.active = 0;
      gGameMenuMgr.Close();
    }
  }
  gGameStarted = 1;
  menuResetState();
}

// From the player's key at the statistics screen its wait is shown: a
// frame at once, the screen no longer asking for a key, and a line naming
// each player it waits for (those who have yet to press theirs), before any
// wait of 5 seconds is told.  Before its key the player waits for nobody:
// a departure's barriers there name nobody so, also where a player who
// pressed its key (and waits for this one) brings its barrier packet of
// the departure a second late, from the next level's start.
TEST_F(NetPackets, TheStatisticsScreensWaitIsShownFromThePlayersKey) {
  struct Coming {
    int32_t from;
    Bytes bytes;
    int64_t afterMs;
  };
  const struct {
    const char* what;
    int me;
    std::vector<Coming> now;  // at once
    std::vector<Coming> late;
    bool key;  // the player pressed its key, else the packets are read
    const char* line;  // naming whom it waits for; null: none
  } kRows[] = {
      // Player 2 is there already; player 3 comes a second later.
      {"the screen's wait", 0, {{1, kScreenWord, 0}}, {{2, kScreenWord, 1000}}, true, "Waiting for player 3 (P2)\n"},
      {"a departure's barriers at the screen",
       0,
       {{1, Bytes{kPacketPlayerLeaves} + Le32(1), 0}},
       {{2, First(1), 1000}, {2, Done(1), 1000}},
       false,
       nullptr},
      {"a peer's Ctrl+C at the screen, another waiting there for this player",
       1,
       {{0, kScreenWord, 0},
        {2, Bytes{kPacketMessage} + Le32(2) + Text(kInterruptedLine), 0},
        {2, Bytes{kPacketAbort, 2}, 0}},
       {{0, First(2), 1000}, {0, Done(2), 1000}},
       false,
       nullptr},
      // The player that has the departure too is stopped for 8 seconds.
      {"a departure's barriers at the screen beside a stopped player",
       0,
       {{1, Bytes{kPacketPlayerLeaves} + Le32(1), 0}},
       {{2, First(1), 8000}, {2, Done(1), 8000}},
       false,
       nullptr},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, row.me, kNetModeBroadcast);
    PassesTake(100);
    gEndGameMgr.active = 1;
    gInputMode = kInputEndGame;
    gMessageList.Clear();
    int64_t t0 = gManualMs;
    for (const Coming& p : row.now) Receive(p.from, p.bytes);
    for (const Coming& p : row.late) net_.late.push_back({p.from, p.bytes, t0 + p.afterMs});
    int32_t frames = framecount;
    testing::internal::CaptureStdout();
    if (row.key)
      EndGameGoOn();
    else
      netProcessPackets();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(net_.late.empty()) << row.what << ": the wait was not over";
    EXPECT_LT(gManualMs - t0, row.late.back().afterMs + 4000) << row.what;
    // No wait line but the row's: neither one of 5 seconds nor one naming
    // a player who is there.
    std::string others = out;
    if (row.line) {
      size_t at = others.find(row.line);
      ASSERT_NE(at, std::string::npos) << row.what << "\n" << out;
      others.erase(at, std::strlen(row.line));
      EXPECT_GT(framecount, frames) << row.what << ": the screen still asked for a key";
      EXPECT_EQ(gEndGameMgr.active, 0) << row.what << ": it went on";
    } else {
      EXPECT_EQ(std::string(viewLastMessage()).find("Waiting for player"), std::string::npos) << row.what;
      EXPECT_EQ(gEndGameMgr.active, 1) << row.what << ": it went on without its key";
    }
    EXPECT_EQ(others.find("Waiting for player"), std::string::npos) << row.what << "\n" << out;
    gEndGameMgr.active = 0;
    gInputMode = kInputGame;
    gStartNewGame = 0;
  }
}

// The frames drawn when the line naming player 2 left the view (-1: it has
// not left): the layer's clock looks each time it is read.
int32_t gFramesAtWithdrawal = -1;
bool gPlayer2Named = false;

int64_t ClockThatWatchesPlayer2sLine() {
  bool named = false;
  for (int32_t i = 0; i < gMessageList.count; i++)
    named = named || std::strncmp(gMessageList.lines[(gMessageList.first + i) % kMessageLines].text,
                                  "Waiting for player 2", 20) == 0;
  if (gPlayer2Named && !named && gFramesAtWithdrawal < 0) gFramesAtWithdrawal = framecount;
  gPlayer2Named = named;
  return gManualMs;
}

// The statistics screen's wait shows at once that a line has gone, as it
// shows one that comes: player 2 presses its key a second after this
// player, player 3 two seconds later, before any 5 seconds' report.
TEST_F(NetPackets, ALineWithdrawnFromAWaitIsShownGoneAtOnce) {
  Game(3, 0, kNetModeBroadcast);
  PassesTake(100);
  gEndGameMgr.active = 1;
  gInputMode = kInputEndGame;
  gMessageList.Clear();
  int64_t t0 = gManualMs;
  net_.late.push_back({1, kScreenWord, t0 + 1000});
  net_.late.push_back({2, kScreenWord, t0 + 3000});
  netSetWallClock(ClockThatWatchesPlayer2sLine);
  gFramesAtWithdrawal = -1;
  gPlayer2Named = false;
  testing::internal::CaptureStdout();
  EndGameGoOn();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(net_.late.empty()) << "the wait was not over";
  ASSERT_GE(gFramesAtWithdrawal, 0) << "player 2 was never named, or its line stayed";
  EXPECT_GT(framecount, gFramesAtWithdrawal) << "no frame was drawn without the line";
  gEndGameMgr.active = 0;
  gInputMode = kInputGame;
  gStartNewGame = 0;
}

// What the layer's clock saw of the screen while a wait went on: the
// frames drawn, whether the player saw a wait, and a key typed at keyAtMs.
struct ScreenSeen {
  int32_t framesAt900ms = -1;
  int32_t waitShownAt2s = -1;
  int64_t keyAtMs = 0;
  int64_t t0 = 0;
};
ScreenSeen gScreenSeen;

int64_t ClockThatWatchesTheScreen() {
  ScreenSeen& s = gScreenSeen;
  if (s.framesAt900ms < 0 && gManualMs >= s.t0 + 900) s.framesAt900ms = framecount;
  if (s.waitShownAt2s < 0 && gManualMs >= s.t0 + 2000) s.waitShownAt2s = netWaitShown();
  if (s.keyAtMs != 0 && gManualMs >= s.t0 + s.keyAtMs) {
    s.keyAtMs = 0;
    keyPushTyped(57);
  }
  return gManualMs;
}

// A peer's departure taken at the statistics screen before the player's key
// leaves the screen live while a player who has it too stands (stopped 8
// seconds): drawn as the main loop draws it, asking for the key, and no
// wait named.  The key, pressed meanwhile, is the screen's: the wait is
// shown from it and names at once whom it waits for, and the key stays for
// the main loop, which goes on with it once the departure is over.
TEST_F(NetPackets, ADepartureTakenAtTheStatisticsScreenLeavesItLive) {
  const struct {
    const char* what;
    int64_t keyAtMs;  // 0: none
  } kRows[] = {
      {"no key", 0},
      {"the key pressed a second in", 1000},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 0, kNetModeBroadcast);
    PassesTake(100);
    gEndGameMgr.active = 1;
    gInputMode = kInputEndGame;
    gMessageList.Clear();
    keyClearTyped();
    gScreenSeen = ScreenSeen{};
    gScreenSeen.t0 = gManualMs;
    gScreenSeen.keyAtMs = row.keyAtMs;
    Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
    for (const Bytes& word : {First(1), Done(1)}) net_.late.push_back({2, word, gManualMs + 8000});
    netSetWallClock(ClockThatWatchesTheScreen);
    int32_t frames = framecount;
    testing::internal::CaptureStdout();
    netProcessPackets();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(net_.late.empty()) << row.what << ": the departure was not over";
    EXPECT_GE(gScreenSeen.framesAt900ms - frames, 5) << row.what << ": the screen was not drawn";
    EXPECT_EQ(gScreenSeen.waitShownAt2s, row.keyAtMs != 0) << row.what;
    if (row.keyAtMs != 0) {
      EXPECT_EQ(out.find("Waiting for player 3 (P2)\n"), 0u) << row.what << "\n" << out;
      EXPECT_EQ(keyReadTyped(), 57) << row.what << ": the key was lost";
    } else {
      EXPECT_EQ(out, "") << row.what;
    }
    EXPECT_EQ(gEndGameMgr.active, 1) << row.what;
    gEndGameMgr.active = 0;
    gInputMode = kInputGame;
  }
}

// At the statistics screen the player's own key goes on: a peer's failure
// presses no Escape there (the screen would take it for the key, or the
// player find a menu over it), and a menu the player opens in another's
// departure gives the screen its keys back when it closes.  Either way the
// player's key then takes it on to the next level.
TEST_F(NetPackets, AtTheStatisticsScreenThePlayersKeyGoesOn) {
  constexpr int kEsc = 1, kSpace = 57;
  const struct {
    const char* what;
    Bytes leaves;
    std::vector<int> typed;  // in the departure's wait
    bool menu;
  } kRows[] = {
      {"a peer fails", Bytes{kPacketAbort, 1}, {}, false},
      {"a peer leaves, the player opens the wait's menu", Bytes{kPacketPlayerLeaves} + Le32(1), {kEsc}, true},
  };
  menuCollectTitles();
  for (const auto& row : kRows) {
    Restart();
    SetupMenus();
    Game(3, 0, kNetModeBroadcast);
    PassesTake(100);
    netSetWallClock(ClockThatTypes);
    keyClearTyped();
    gKeyState[kEsc].store(0);
    gEndGameMgr.active = 1;
    gEndGameMgr.inputMode = kInputGame;
    gInputMode = kInputEndGame;
    gKeysToType.assign(row.typed.begin(), row.typed.end());
    // Its departure's barriers, which player 3 comes to.
    Receive(1, row.leaves);
    net_.late.push_back({2, First(1)});
    net_.late.push_back({2, Done(1)});
    netProcessPackets();
    EXPECT_EQ(BarriersSent(net_), 2) << row.what;
    EXPECT_EQ(gKeyState[kEsc].load(), 0) << row.what;
    EXPECT_EQ(menuIsOpen(), row.menu) << row.what;
    if (row.menu) {
      keyPushTyped(kEsc);
      gGameMenuMgr.ProcessKeys();
      EXPECT_FALSE(menuIsOpen()) << row.what;
    }
    EXPECT_EQ(gInputMode, kInputEndGame) << row.what;
    EXPECT_EQ(keyReadTyped(), 0) << row.what << ": a key no player pressed";
    keyPushTyped(kSpace);
    net_.late.push_back({2, kScreenWord});
    EndGameProcessKeys();
    EXPECT_EQ(gEndGameMgr.active, 0) << row.what;
    EXPECT_EQ(gStartNewGame, 1) << row.what;
    EXPECT_EQ(gInputMode, kInputGame) << row.what;
    gStartNewGame = 0;
    gGameMenuMgr.Close();
  }
  gEndGameMgr = EndGameMgr();
  menuResetState();
}

// A player that leaves from a wait says whom it waited for, and no more of
// that wait: a peer that answers but never comes holds the leave up to its
// end, with no "Waiting for" line after the player's own.
TEST_F(NetPackets, ALeaveFromAWaitToldNoWaitAfterIt) {
  constexpr int kY = 21, kF10 = 68;
  menuCollectTitles();
  SetupMenus();
  Game(2, 0, kNetModeBroadcast);
  PassesTake(100);
  netSetWallClock(ClockThatTypes);
  keyClearTyped();
  gKeysToType = {kF10, kY};
  int64_t t0 = gManualMs;
  for (int t = 500; t < 40000; t += 500) net_.late.push_back({1, Bytes{kPacketKeepAlive}, t0 + t});
  testing::internal::CaptureStdout();
  netBarrier(kBarrierLevelPlay);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(gQuitGame, 1);
  size_t left = out.find("Left while waiting for player 2 (P1)\n");
  ASSERT_NE(left, std::string::npos) << out;
  EXPECT_EQ(out.find("Waiting for player", left), std::string::npos) << out;
  EXPECT_NE(out.find("Left before player 2 (P1) caught up", left), std::string::npos) << out;
  gQuitGame = gQuitRequest = 0;
  gGameMenuMgr.Close();
  menuResetState();
}

// A player that quits (F10 and Y) while it waits at its DREKO_TICKS stop
// for another that plays on leaves as at any wait: its departure goes, and
// its leave is over as soon as the other, which answers, has sent its
// departure's barrier packets, not when that one stops too.
TEST_F(NetPackets, AQuitAtTheStopIsOverOnceTheOthersTookTheDeparture) {
  constexpr int kY = 21, kF10 = 68;
  menuCollectTitles();
  SetupMenus();
  Game(2, 0, kNetModeBroadcast);
  LimitsTold(1000000);
  PassesTake(100);
  netSetWallClock(ClockThatTypes);
  keyClearTyped();
  gKeysToType = {kF10, kY};
  int64_t t0 = gManualMs;
  for (int t = 500; t < 40000; t += 500) net_.late.push_back({1, Bytes{kPacketKeepAlive}, t0 + t});
  // Player 2 takes the departure: its two barrier packets, a second in.
  net_.late.insert(net_.late.begin() + 1, {1, First(0), t0 + 1000});
  net_.late.insert(net_.late.begin() + 2, {1, Done(0), t0 + 1000});
  testing::internal::CaptureStdout();
  netStopBarrier();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_NE(out.find("Left while waiting for player 2 (P1)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("caught up"), std::string::npos) << out;
  EXPECT_LT(gManualMs - t0, 3000);
  gQuitGame = gQuitRequest = 0;
  gGameMenuMgr.Close();
  menuResetState();
}

// A player that is leaving, held by one that answers but is behind, goes
// at once when it asks again (F10, yes); answered no, it waits on.
TEST_F(NetPackets, ALeaverThatAsksAgainGoesAtOnce) {
  constexpr int kF10 = 68, kY = 21, kN = 49;
  menuCollectTitles();
  SetupMenus();
  for (bool yes : {true, false}) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    PassesTake(250);
    int64_t t0 = gManualMs;
    for (int t = 500; t < 40000; t += 500) net_.late.push_back({1, Bytes{kPacketKeepAlive}, t0 + t});
    keyClearTyped();
    gQuitRequest = 1;
    keyPushTyped(kF10);
    keyPushTyped(yes ? kY : kN);
    netLeaveGame();
    EXPECT_STREQ(viewLastMessage(), "Left before player 2 (P1) caught up") << (yes ? "yes" : "no");
    EXPECT_EQ(gQuitGame, 1);
    if (yes)
      EXPECT_LT(gManualMs - t0, 3000);
    else
      EXPECT_GE(gManualMs - t0, 30000);
    gQuitGame = 0;
    gQuitRequest = 0;
    gGameMenuMgr.Close();
  }
  menuResetState();
}

// A quit asked in play takes effect at the tick of the input that carries
// it, and beside a slow player (one whose inputs come, but late) that tick
// lies far off.  The view names at once whom the tick waits for; when no
// tick has taken the quit 2 seconds after the ask, or the player asks
// again (a menu opened: F10, Escape), the departure goes out.  The leave
// is timed from the ask: with the slow one answering but never catching
// up it is over within 30 seconds of it; asked again, at once.
TEST_F(NetPackets, AQuitBesideASlowPlayerNamesItAndTakesEffectSoon) {
  constexpr int kY = 21;
  menuCollectTitles();
  SetupMenus();
  for (bool again : {false, true}) {
    const char* what = again ? "asked again" : "asked once";
    Restart();
    Game(3, 2, kNetModeBroadcast);
    PassesTake(250);
    viewPostMessage("");
    gNetFifoHead[0] = gNetFifoHead[2] = 40;
    gNetFifoHead[1] = 30;
    int64_t asked = gManualMs;
    // The slow one answers, behind; the other reaches the leave's barrier.
    for (int t = 500; t < 40000; t += 500) net_.late.push_back({1, Bytes{kPacketKeepAlive}, asked + t});
    net_.late.push_back({0, First(2), asked + 2500});
    keyClearTyped();
    gQuitRequest = 1;
    int64_t departed = 0;
    // The main loop's passes: the ticks crawl on, one every 100 ms.
    for (; !gQuitGame && gManualMs - asked < 60000; gManualMs += 10) {
      if ((gManualMs - asked) % 100 == 0) gNetFifoTail++;
      if (again && gManualMs - asked == 1000) {
        gGameMenuMgr.Push(menuOf(kMenuQuit), -1);
        keyPushTyped(kY);
      }
      int64_t before = gManualMs;
      netQuitIfStalled();
      bool gone = std::any_of(net_.sent.begin(), net_.sent.end(),
                              [](const FakeNet::Packet& p) { return p.bytes[0] == kPacketPlayerLeaves; });
      if (gone && !departed) departed = before;
      if (gManualMs - asked == 200) {
        EXPECT_STREQ(viewLastMessage(), "") << what << ": too soon to name anyone";
      }
      // Only the slow one: the other's input for the quit's slot came.
      if (gManualMs - asked == 300 || gManualMs - asked == 900) {
        EXPECT_STREQ(viewLastMessage(), "Leaving: waiting for player 2 (P1)") << what;
      }
    }
    EXPECT_EQ(gQuitGame, 1) << what;
    EXPECT_EQ(departed - asked, again ? 1000 : 2000) << what;
    EXPECT_STREQ(viewLastMessage(), "Left before player 2 (P1) caught up") << what;
    if (again) {
      EXPECT_LT(gManualMs - asked, 2000) << what;
    } else {
      EXPECT_GE(gManualMs - asked, 29000) << what;
      EXPECT_LE(gManualMs - asked, 30500) << what;
    }
    gQuitGame = gQuitRequest = 0;
    gGameMenuMgr.Close();
  }
  menuResetState();
}

// The last lines posted, oldest first.
std::vector<std::string> LastPosted(int n) {
  std::vector<std::string> lines;
  for (int k = n; k >= 1; k--)
    lines.push_back(gMessageList.lines[(gMessageList.next - k + kMessageLines) % kMessageLines].text);
  return lines;
}

// A leave beside a peer that has not been heard for a while names it at
// once, whichever way the leave goes: the game had stood 2 seconds, so the
// quit leaves at once, and its barrier gives up on the silent peer at once
// or 2 seconds later; or the quit's tick came, and the barrier waits.
TEST_F(NetPackets, ALeaveBesideASilentPeerSaysSoAtOnce) {
  const struct {
    const char* what;
    int64_t silentMs;  // when the quit is asked
    bool stood;        // no tick ran meanwhile
  } kRows[] = {
      {"silent as long as counts as gone", 6000, true},
      {"silent 3 seconds", 3000, true},
      {"the quit's tick came", 3000, false},
  };
  menuCollectTitles();
  SetupMenus();
  for (const auto& row : kRows) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    PassesTake(10);
    gNetFifoHead[0] = 40;
    gNetFifoHead[1] = 30;
    netProcessPackets();
    netQuitIfStalled();
    viewPostMessage("");
    gManualMs += row.silentMs;
    netProcessPackets();
    if (!row.stood) gNetFifoTail++;
    int64_t asked = gManualMs;
    gQuitRequest = 1;
    if (row.stood) {
      netQuitIfStalled();
    } else {
      netLeaveGame();
    }
    EXPECT_EQ(gQuitGame, 1) << row.what;
    EXPECT_LE(gManualMs - asked, std::max<int64_t>(5000 - row.silentMs, 0) + 500)
        << row.what << ": it gave up 5 seconds into the silence";
    std::vector<std::string> lines = LastPosted(2);
    EXPECT_EQ(lines[0], "Leaving: waiting for player 2 (P1)") << row.what;
    EXPECT_EQ(lines[1], "Left without an answer from player 2") << row.what;
    gQuitGame = gQuitRequest = 0;
  }
  menuResetState();
}

// The view names a peer whose input for the quit's slot (the last this
// machine sampled) has not come, and none whose input has; with one peer
// as with more, the departure goes out when no tick took the quit within
// 2 seconds.
TEST_F(NetPackets, AQuitNamesThoseWithoutTheInputOfItsSlot) {
  const struct {
    const char* what;
    uint32_t head;
    bool named;
  } kRows[] = {
      {"the quit's slot missing", 40, true},
      {"two slots missing", 39, true},
      {"the quit's slot there", 41, false},
  };
  menuCollectTitles();
  SetupMenus();
  for (const auto& row : kRows) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    PassesTake(250);
    viewPostMessage("");
    gNetFifoHead[0] = 41;
    gNetFifoHead[1] = row.head;
    int64_t asked = gManualMs, departed = 0;
    keyClearTyped();
    gQuitRequest = 1;
    for (; !gQuitGame && gManualMs - asked < 60000; gManualMs += 10) {
      int64_t before = gManualMs;
      netQuitIfStalled();
      bool gone = std::any_of(net_.sent.begin(), net_.sent.end(),
                              [](const FakeNet::Packet& p) { return p.bytes[0] == kPacketPlayerLeaves; });
      if (gone && !departed) departed = before;
      if (before - asked == 300) {
        EXPECT_STREQ(viewLastMessage(), row.named ? "Leaving: waiting for player 2 (P1)" : "") << row.what;
      }
    }
    EXPECT_EQ(gQuitGame, 1) << row.what;
    EXPECT_EQ(departed - asked, 2000) << row.what;
    gQuitGame = gQuitRequest = 0;
  }
  menuResetState();
}

// A peer that lost a leaver's last moves ends the game, naming the leaver,
// and its abort ends this machine too with its line when it lacks them as
// well: the leaver is silent here and its departure not taken.  Otherwise
// the abort only removes its sender, whatever its last message says.
TEST_F(NetPackets, AGameThatLostALeaversLastMovesEndsEveryPeer) {
  const std::string kLine = "Player 3 (P2) left, and its last moves were lost: the game cannot go on";
  const struct {
    const char* what;
    std::string text;
    bool silent = true;
    bool departureTaken = false;
    bool ends = false;
    int me = 0;
  } kRows[] = {
      {"the leaver silent here", kLine, true, false, true},
      {"the leaver player 1, this machine player 3",
       "Player 1 (P0) left, and its last moves were lost: the game cannot go on", true, false, true, 2},
      {"without a name", "Player 3 left, and its last moves were lost: the game cannot go on", true, false, true},
      {"the leaver still heard", kLine, false},
      {"its departure taken here", kLine, true, true},
      {"naming this machine", "Player 1 (P0) left, and its last moves were lost: the game cannot go on"},
      {"naming its sender", "Player 2 (P1) left, and its last moves were lost: the game cannot go on"},
      {"naming nobody in the game", "Player 7 left, and its last moves were lost: the game cannot go on"},
      {"naming player 0", "Player 0 left, and its last moves were lost: the game cannot go on"},
      {"a chat line", "Player 3 said: the game cannot go on"},
      {"more after the line", kLine + "!"},
      {"two blanks", "Player  3 (P2) left, and its last moves were lost: the game cannot go on"},
      {"a number past 32 bits", "Player 4294967299 (P2) left, and its last moves were lost: the game cannot go on"},
      {"another name", "Player 3 (P9) left, and its last moves were lost: the game cannot go on"},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, row.me, kNetModeBroadcast);
    ManualClock();
    if (row.departureTaken) {
      Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
      Receive(1, First(2));
      Receive(1, Done(2));
      netProcessPackets();
    }
    if (row.silent) EveryoneFallsSilent();
    Receive(1, Bytes{kPacketMessage} + Le32(1) + Text(row.text));
    Receive(1, Bytes{kPacketAbort, 1});
    // One that only removes its sender is taken at its departure's
    // barriers, which the third player comes to.
    if (!row.ends && !row.departureTaken)
      for (const Bytes& word : {First(1), Done(1)}) Receive(2, word);
    ErrorCatcher errors;
    netProcessPackets();
    EXPECT_EQ(errors.message(), row.ends ? row.text : "") << row.what;
    if (row.ends) continue;
    gNetFifoTail = gNetFifoHead[1];
    netApplyDepartures();
    EXPECT_EQ(gConnectNext[0], row.departureTaken ? -1 : 2) << row.what << ": the sender removed";
  }
}

// The sender of the line ran far ahead, and its inputs wait here for room
// in the FIFO, which the ticks make only with the leaver's last moves: its
// line and abort do not wait behind them.  They end this machine at once
// when the leaver is silent here, or once it has fallen silent; an abort
// that only removes its sender waits behind its inputs, which come first.
TEST_F(NetPackets, AnAbortThatEndsTheGameIsNotHeldBehindInputs) {
  const std::string kLine = "Player 3 (P2) left, and its last moves were lost: the game cannot go on";
  const struct {
    const char* what;
    std::string text;
    bool silentFirst;
    bool ends;
  } kRows[] = {
      {"the leaver silent here", kLine, true, true},
      {"the leaver silent later", kLine, false, true},
      {"an abort of the sender's own", "Out of memory", true, false},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(3, 1, kNetModeBroadcast);
    ManualClock();
    gNetFifoTail = 10;
    gNetFifoHead[0] = 10 + kInputFifoSize;
    gNetFifoHead[1] = 60;
    gNetFifoHead[2] = 10;
    if (row.silentFirst) EveryoneFallsSilent();
    Receive(0, Bytes{kPacketBroadcastInput} + Encoded(Moving(5)));
    Receive(0, Bytes{kPacketMessage} + Le32(0) + Text(row.text));
    Receive(0, Bytes{kPacketAbort, 0});
    // An abort that only removes its sender is taken at its departure's
    // barriers, which the third player comes to.
    if (!row.ends)
      for (const Bytes& word : {First(0), Done(0)}) Receive(2, word);
    ErrorCatcher errors;
    netProcessPackets();
    if (!row.silentFirst) {
      EXPECT_EQ(errors.message(), "") << row.what << ": ended while the leaver was heard";
      EveryoneFallsSilent();
      netProcessPackets();
    }
    EXPECT_EQ(errors.message(), row.ends ? row.text : "") << row.what;
    if (row.ends) continue;
    EXPECT_EQ(gNetFifoHead[0], uint32_t(10 + kInputFifoSize)) << row.what;
    gNetFifoTail = 11;
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[0], uint32_t(11 + kInputFifoSize)) << row.what << ": the input after the abort";
    gNetFifoTail = 11 + kInputFifoSize;
    netApplyDepartures();
    EXPECT_EQ(gConnectFirst, 1) << row.what << ": the sender is not removed at its head";
  }
}

// A player far ahead passes on a leaver's last moves that this machine
// lacks, behind inputs of its own that wait here for room in the FIFO: the
// ticks make room only with those moves.  The departure passed on does not
// wait behind them; taken once the leaver is silent, it makes the room, and
// the held inputs follow in their order.
TEST_F(NetPackets, ADeparturePassedOnIsNotHeldBehindInputsThatWaitForIt) {
  Game(3, 1, kNetModeBroadcast);
  ManualClock();
  gNetFifoTail = 10;
  gNetFifoHead[0] = 10 + kInputFifoSize;
  gNetFifoHead[1] = 60;
  gNetFifoHead[2] = 10;
  netProcessPackets();
  std::vector<PlayerInput> moves;
  for (int slot = 10; slot < 20; slot++) moves.push_back(Moving(slot));
  Receive(0, Bytes{kPacketBroadcastInput} + Encoded(Moving(1)));
  Receive(0, Bytes{kPacketBroadcastInput} + Encoded(Moving(2)));
  Receive(0, First(2));
  Receive(0, PassedOn(0, 2, 20, 10, moves));
  Receive(0, Done(2));
  netProcessPackets();
  gManualMs += 5000;
  netProcessPackets();
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[2], 20u) << "the leaver's last moves were held behind inputs";
  EXPECT_EQ(BarriersSent(net_), 2);
  EXPECT_EQ(gNetFifoHead[0], uint32_t(10 + kInputFifoSize));
  gNetFifoTail = 12;
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[0], uint32_t(12 + kInputFifoSize));
  EXPECT_EQ(Slot(0, 10 + kInputFifoSize).forward, 1);
  EXPECT_EQ(Slot(0, 11 + kInputFifoSize).forward, 2);
  gNetFifoTail = 20;
  netApplyDepartures();
  EXPECT_EQ(gNetPlayers, 2);
}

// A level that ended on a player's tick limit: that player stopped, and
// this one pressed a key at the statistics screen (a barrier the game
// shares) before or after its word came here.  That barrier waits for no
// player that stopped, and the game ends here in step, through its stop:
// no next level is played alone, nor waited for.
TEST_F(NetPackets, TheStatisticsScreensWaitBesideAPlayerThatStoppedEndsThere) {
  for (bool wordFirst : {true, false}) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(2, 0, kNetModeBroadcast);
      LimitsTold();
      PassesTake(10);
      gNetFifoTail = gNetFifoHead[0] = gNetFifoHead[1] = 40;
      auto& to = wordFirst ? net_.inbox : net_.late;
      to.push_back({1, StopNotice(1, 40, 2)});
      to.push_back({1, kStopWord});
      if (wordFirst) netProcessPackets();
      netBarrier(kBarrierEndScreen);
      std::printf("quit %d: %s; sent", int(gQuitGame), viewLastMessage());
      for (const auto& p : net_.sent) std::printf(" %d", int(p.bytes[0]));
      std::printf("\n");
      std::fflush(stdout);
    });
    std::string what = wordFirst ? "the word first" : "the key first";
    EXPECT_EQ(r.signal, 0) << what << ": it waited for ever\n" << r.out;
    EXPECT_NE(r.out.find("quit 1: Stopped with player 2 (P1) at its tick limit; sent 250 6 250\n"), std::string::npos)
        << what << "\n" << r.out;
  }
}

// A departure names its sender: one naming this machine, another player or
// nobody in the game is ignored (it would unlink a player that stays).
TEST_F(NetPackets, CraftedDeparturesAreIgnored) {
  Game(3, 0, kNetModeBroadcast);
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(0));
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(2));
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(9));
  Receive(1, Bytes{kPacketPlayerLeaves, 1, 0});
  netProcessPackets();
  EXPECT_EQ(gConnectNext[0], 1);
  EXPECT_EQ(gConnectNext[1], 2);
  EXPECT_EQ(gNetPlayers, 3);
  EXPECT_TRUE(net_.sent.empty()) << "no barrier was entered";
}

TEST_F(NetPackets, MasterLeavingAMasterSlaveGameEndsIt) {
  Game(2, 1, kNetModeMasterSlave);
  netPlayerLeave(0);
  EXPECT_EQ(gMasterQuit, 1);
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(gQuitRequest, 1);
  // The slave says that it goes too: the word may have been another's.
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].bytes, Bytes{kPacketPlayerLeaves} + Le32(1));
  EXPECT_EQ(gConnectFirst, 1);
  EXPECT_EQ(gConnectCount, 1);
  // A player not in the list leaves nothing behind; the count stays 1.
  netPlayerLeave(0);
  EXPECT_EQ(gConnectCount, 1);
  EXPECT_EQ(gNetPlayers, 1);
}

TEST_F(NetPackets, SlaveLeavingABroadcastGameLeavesItRunning) {
  Game(2, 0, kNetModeBroadcast);
  netPlayerLeave(1);
  EXPECT_EQ(gQuitGame, 0);
  EXPECT_EQ(gMasterQuit, 0);
  EXPECT_EQ(gNetPlayers, 1);
  EXPECT_EQ(gConnectNext[0], -1);
}

// ---- What peers may send wrongly ---------------------------------------------

// Packets that end early change nothing.
TEST_F(NetPackets, TruncatedPacketsAreDropped) {
  Game(2, 1, kNetModeBroadcast);
  PlayerInput in;
  in.buttons = 1;
  in.look = 3;
  // From the master at slot 0 an input packet leads with one lag byte; the
  // packet without its sync record is whole too.
  const Bytes kInput = Bytes{kPacketBroadcastInput, 0} + Encoded(in);
  const Bytes kWhole[] = {
      kInput + Record(1, 2, 3, 4),
      Bytes{kPacketMessage} + Le32(0) + Bytes{'h', 'i', 0},
      Bytes{kPacketProfile} + Bytes(17, 1),
      Bytes{kPacketPlayerLeaves} + Le32(0),
  };
  for (const Bytes& whole : kWhole) {
    for (size_t n = 1; n < whole.size(); n++) {
      if (whole[0] == kPacketBroadcastInput && n == kInput.size()) continue;
      const int32_t posted = gMessageList.next;
      Receive(0, Bytes(whole.begin(), whole.begin() + long(n)));
      netProcessPackets();
      EXPECT_EQ(gNetFifoHead[0], 0u) << int(whole[0]) << " cut to " << n;
      EXPECT_EQ(gSyncHead[0], 0u);
      EXPECT_EQ(gMessageList.next, posted) << "nothing posted";
      EXPECT_EQ(gNetPlayers, 2);
    }
  }
  EXPECT_EQ(gPlayerProfile[0].skill, 2);
  // The whole input packet is taken.
  Receive(0, kWhole[0]);
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[0], 1u);
  EXPECT_EQ(gSyncHead[0], 1u);
}

// Packets the transport says came from this machine or from a player not in
// the game are dropped.
TEST_F(NetPackets, OnlyConnectedPeersAreHeard) {
  Game(2, 0, kNetModeBroadcast);
  for (int32_t from : {0, 2, 7, -1, 8, 300}) Receive(from, kScreenWord);
  Receive(1, kScreenWord);
  netProcessPackets();
  EXPECT_EQ(gBarrierCount[0][kBarrierEndScreen] + gBarrierCount[2][kBarrierEndScreen] +
                gBarrierCount[7][kBarrierEndScreen],
            0);
  EXPECT_EQ(gBarrierCount[1][kBarrierEndScreen], 1);
}

// A barrier word counts for its purpose alone, a departure's for its
// leaver and barrier; one outside its layout (a purpose or leaver out of
// range, a player byte where none belongs, bytes missing or too many)
// counts for nothing.
TEST_F(NetPackets, ABarrierWordCountsForItsPurposeAlone) {
  const struct {
    const char* what;
    Bytes word;
    int32_t index;  // -1: none
  } kRows[] = {
      {"the start-up's", Word(kBarrierStartUp), kBarrierStartUp},
      {"the level start's", Word(kBarrierLevelStart), kBarrierLevelStart},
      {"the level's first tick's", Word(kBarrierLevelPlay), kBarrierLevelPlay},
      {"the statistics screen's", kScreenWord, kBarrierEndScreen},
      {"a loaded game's", Word(kBarrierLoaded), kBarrierLoaded},
      {"the stop's", kStopWord, kBarrierStop},
      {"player 3's departure's first", First(2), netBarrierCountIndex(kBarrierDeparture, 2)},
      {"player 3's departure's second", Done(2), netBarrierCountIndex(kBarrierDepartureDone, 2)},
      {"player 8's departure's second", Done(7), kBarrierCounts - 1},
      {"a word that it lacks player 3's last moves", Bytes{kPacketBarrier, kBarrierLacksMoves, 2}, -1},
      {"a purpose past the last", Bytes{kPacketBarrier, kBarrierPurposes, 0}, -1},
      {"a departure of player 9", Bytes{kPacketBarrier, kBarrierDeparture, 8}, -1},
      {"a departure of player 256", Bytes{kPacketBarrier, kBarrierDepartureDone, 255}, -1},
      {"the screen's, naming a player", Bytes{kPacketBarrier, kBarrierEndScreen, 1}, -1},
      {"without its player", Bytes{kPacketBarrier, kBarrierEndScreen}, -1},
      {"without its purpose", Bytes{kPacketBarrier}, -1},
      {"a byte too many", kScreenWord + Bytes{0}, -1},
  };
  for (const auto& row : kRows) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    Receive(1, row.word);
    netProcessPackets();
    for (int32_t index = 0; index < kBarrierCounts; index++)
      EXPECT_EQ(gBarrierCount[1][index], index == row.index ? 1 : 0) << row.what << ", count " << index;
    if (row.index < 0) continue;
    uint8_t written[kBarrierWordSize];
    netBarrierWord(row.index, written);
    EXPECT_EQ(Bytes(written, written + kBarrierWordSize), row.word) << row.what;
  }
}

// Inputs that would overrun slots not yet run wait, in every kind of input
// packet, and nothing of them is stored; what their sender sent after them
// waits behind them, but its barrier packets count at once.  Once the ticks
// make room they are taken, in order.  The game stays in step.
TEST_F(NetPackets, InputsWithoutRoomWaitForIt) {
  const Bytes kInput = Encoded(PlayerInput());
  const struct {
    const char* what;
    int players, me, from, full;
    int32_t mode;
    Bytes packet;
  } kRows[] = {
      {"broadcast", 2, 0, 1, 1, kNetModeBroadcast, Bytes{kPacketBroadcastInput} + kInput},
      {"slave input at the master", 2, 0, 1, 1, kNetModeMasterSlave, Bytes{kPacketSlaveInput} + kInput},
      {"master frame at a slave", 3, 1, 0, 2, kNetModeMasterSlave,
       Bytes{kPacketMasterFrame} + kInput + kInput + kInput},
  };
  for (const auto& row : kRows) {
    Game(row.players, row.me, row.mode);
    gNetFifoTail = 10;
    for (int p = 0; p < row.players; p++) gNetFifoHead[p] = 11;
    gNetFifoHead[row.full] = 10 + kInputFifoSize;
    uint32_t heads[kMaxPlayers];
    std::memcpy(heads, gNetFifoHead, sizeof heads);
    // One that does not read is dropped, room or not: nothing waits behind it.
    Receive(row.from, Bytes(row.packet.begin(), row.packet.begin() + 3));
    Receive(row.from, Bytes{kPacketMessage} + Le32(row.from) + Bytes{'x', 0});
    netProcessPackets();
    std::string first = std::string("P") + char('0' + row.from) + " : x";
    EXPECT_EQ(viewLastMessage(), first) << row.what;
    viewPostMessage("-");
    Receive(row.from, row.packet);
    Receive(row.from, Bytes{kPacketMessage} + Le32(row.from) + Bytes{'h', 'i', 0});
    Receive(row.from, kScreenWord);
    netProcessPackets();
    EXPECT_EQ(std::memcmp(heads, gNetFifoHead, sizeof heads), 0) << row.what << ": nothing stored";
    EXPECT_STREQ(viewLastMessage(), "-") << row.what << ": the message waits behind the inputs";
    EXPECT_EQ(gBarrierCount[row.from][kBarrierEndScreen], 1) << row.what << ": a barrier word does not wait";
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[row.full], 10u + kInputFifoSize) << row.what << ": still no room";
    gNetFifoTail = 11;
    netProcessPackets();
    EXPECT_EQ(gNetFifoHead[row.full], 11u + kInputFifoSize) << row.what;
    std::string said = std::string("P") + char('0' + row.from) + " : hi";
    EXPECT_EQ(viewLastMessage(), said) << row.what;
    EXPECT_EQ(gOutOfSync, 0) << row.what;
    gBarrierCount[row.from][kBarrierEndScreen] = 0;
  }
}

// A sender cannot run further ahead than its lead and its unacknowledged
// packets allow; beyond any such distance its inputs are lost after all, and
// the game is reported out of sync.
TEST_F(NetPackets, InputsFarBeyondTheFifoAreLostAndReported) {
  Game(2, 0, kNetModeBroadcast);
  gNetFifoTail = 10;
  gNetFifoHead[1] = 10 + kInputFifoSize;
  for (int i = 0; i < 1100; i++) Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
  netProcessPackets();
  EXPECT_STREQ(gMessageLine, "OUT OF SYNC (1): input queue overrun");
  EXPECT_EQ(gOutOfSync, 1);
}

// At a level's start the FIFO starts again: inputs held back were the last
// level's and are dropped, what came after them is taken, as in the level
// start's barrier (settings start no other level).
TEST_F(NetPackets, ALevelStartDropsTheHeldInputsAndTakesTheRest) {
  Game(2, 1, kNetModeBroadcast);
  gNetFifoTail = 10;
  gNetFifoHead[0] = 10 + kInputFifoSize;
  NetGameSettings settings;
  settings.gameType = 2;
  settings.level = 1;
  uint8_t b[kNetGameSettingsSize];
  NetGameSettingsWrite(settings, b);
  Receive(0, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
  Receive(0, Bytes{kPacketMessage} + Le32(0) + Bytes{'o', 'k', 0});
  Receive(0, Bytes{kPacketGameSettings} + Le32(0) + Bytes(b, b + kNetGameSettingsSize));
  viewPostMessage("-");
  netProcessPackets();
  EXPECT_STREQ(viewLastMessage(), "-");
  netResetState();
  EXPECT_STREQ(viewLastMessage(), "P0 : ok");
  EXPECT_EQ(gNetGameSettings.level, 1) << "the settings are taken";
  EXPECT_EQ(gStartNewGame, 0);
  EXPECT_EQ(gNetFifoHead[0], 0u);
  // Slot 0 of the lag reports' master: one lag byte leads.
  Receive(0, Bytes{kPacketBroadcastInput, 0} + Encoded(PlayerInput()));
  netProcessPackets();
  EXPECT_EQ(gNetFifoHead[0], 1u) << "nothing is held any more";
}

// The lag bytes of a level name the players connected at its start, a
// departure that waits for the start among them, whether it came before
// the start (and is taken there) or only after it: every machine reads the
// first connection's packets as it wrote them.  Four players, the last one
// here; player 2 (1) left in the level before, so the list of the game's
// start is no longer the level's, and player 3 (2) leaves at the start.
TEST_F(NetPackets, ALevelsLagBytesNameItsPlayersBeforeTheDeparturesAtItsStart) {
  const struct {
    const char* what;
    bool beforeTheStart;
  } kRows[] = {{"the departure came before the level's start", true},
               {"the departure came after the level's start", false}};
  PlayerInput in;
  in.forward = 9;
  in.turn = -40;
  in.buttons = kButtonFire;
  // Player 3's departure and its barriers, all in.
  auto leaves = [&] {
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    Receive(2, First(2));
    Receive(0, First(2));
    Receive(0, Done(2));
    netProcessPackets();
    netApplyDepartures();
  };
  for (const auto& row : kRows) {
    Restart();
    Game(4, 3, kNetModeBroadcast);
    netInitUsers();
    netPlayerLeave(1);
    ASSERT_EQ(gConnectNext[0], 2) << row.what;
    if (row.beforeTheStart) {
      // Inputs of the leaver still to run: its departure waits for them,
      // then for the next level's start.
      gNetFifoTail = 1;
      gNetFifoHead[2] = 3;
      leaves();
      ASSERT_EQ(gConnectNext[0], 2) << row.what << ": taken before its inputs ran";
    }
    netResetState();
    if (!row.beforeTheStart) leaves();
    ASSERT_EQ(gConnectNext[0], 3) << row.what << ": the departure was not taken";
    // Slot 0: player 1's packet leads with a byte for player 3, then this
    // machine's.
    Receive(0, Bytes{kPacketBroadcastInput, 0x11, 0xFD} + Encoded(in));
    netProcessPackets();
    EXPECT_EQ(gOtherMinLag, -3) << row.what;
    EXPECT_EQ(gNetFifoHead[0], 1u) << row.what;
    EXPECT_EQ(Slot(0, 0).forward, 9) << row.what;
    EXPECT_EQ(Slot(0, 0).turn, -40) << row.what;
    EXPECT_EQ(Slot(0, 0).buttons, kButtonFire) << row.what;
  }
}

// The abort packet of a machine that failed: it leaves (no barrier waits for
// it any more), and the player sees the menu: the Escape it presses waits
// through its departure's barriers and opens play's menu in play.  It
// names its sender.
TEST_F(NetPackets, AbortPressesEscapeAndTheSenderLeaves) {
  menuCollectTitles();
  SetupMenus();
  Game(3, 0, kNetModeBroadcast);
  Receive(1, Bytes{kPacketAbort, 2});
  netProcessPackets();
  EXPECT_EQ(gKeyState[1].load(), 0) << "it named another machine";
  // Taken as its departure, at the departure's barriers, which player 3
  // comes to: one who stays and lacks its last moves gets them there.
  Receive(1, Bytes{kPacketAbort, 1});
  Receive(2, First(1));
  Receive(2, Done(1));
  netProcessPackets();
  EXPECT_EQ(BarriersSent(net_), 2);
  EXPECT_EQ(gKeyState[1].load(), 1);
  EXPECT_FALSE(menuIsOpen()) << "the wait's menu is for a wait";
  gInputMode = kInputGame;
  ProcessKeys();
  EXPECT_TRUE(gGameMenuMgr.m_pActiveMenu == menuOf(kMenuMainInGame) ||
              gGameMenuMgr.m_pActiveMenu == menuOf(kMenuMain));
  gGameMenuMgr.Close();
  // A barrier now waits for player 3 only.
  Receive(2, Word(kBarrierLevelPlay));
  netBarrier(kBarrierLevelPlay);
  netApplyDepartures();
  EXPECT_EQ(gConnectNext[0], 2);
  menuResetState();
}

// Before the level has started the others cannot go on without the machine
// that failed: the abort ends this one too, with the reason its last message
// gave (the fatal-error hook sends its text just before the abort).
TEST_F(NetPackets, AbortBeforeTheLevelStartedEndsTheGameWithTheReason) {
  const struct {
    Bytes before;
    const char* message;
  } kRows[] = {
      {{}, "Player 2 could not start the game."},
      {Bytes{kPacketMessage} + Le32(1) + Bytes{'N', 'o', ' ', 'm', 'a', 'p', 0},
       "Player 2 could not start the game: No map"},
      // Player 2 ended on player 3's abort and passes it on: player 3 failed.
      {Bytes{kPacketMessage} + Le32(1) + Text("Player 3 could not start the game: No map"),
       "Player 3 could not start the game: No map"},
      {Bytes{kPacketMessage} + Le32(1) + Text("Player 3 could not start the game."),
       "Player 3 could not start the game."},
      {Bytes{kPacketMessage} + Le32(1) + Text("Player 3 could not load SOUNDS.RFF"),
       "Player 2 could not start the game: Player 3 could not load SOUNDS.RFF"},
  };
  for (const auto& row : kRows) {
    netResetModule();
    netUseTransport(&kFakeTransport);
    Game(3, 0, kNetModeBroadcast);
    gGameStarted = 0;
    if (!row.before.empty()) Receive(1, row.before);
    Receive(1, Bytes{kPacketAbort, 1});
    ErrorCatcher errors;
    netProcessPackets();
    EXPECT_EQ(errors.message(), row.message);
  }
}

// A machine waiting at a barrier runs no ticks, so inputs held for want of
// room stay held there, and so does what their sender sent after them.  A
// departure or an abort among those says that the sender is going: no
// barrier waits for it (its barrier packet may never come), and the packet
// itself is taken in its turn, at the tick its inputs reach or right after
// the next level's first barrier, which drops them: the sender is gone
// once that level's FIFO starts again, before its first tick.  In a child,
// with an alarm: a barrier that waited would stand.
TEST_F(NetPackets, ABarrierDoesNotWaitForAPlayerGoingBehindHeldInputs) {
  const Bytes kInput = Bytes{kPacketBroadcastInput} + Encoded(PlayerInput());
  const struct {
    const char* what;
    Bytes going;       // from player 2, behind its inputs
    bool levelStart;   // at the next level's first barrier, else at another's departure
  } kRows[] = {
      {"an abort, at the level start", Bytes{kPacketAbort, 2}, true},
      {"a departure, at the level start", Bytes{kPacketPlayerLeaves} + Le32(2), true},
      {"an abort, at another player's departure", Bytes{kPacketAbort, 2}, false},
      {"a departure, at another player's departure", Bytes{kPacketPlayerLeaves} + Le32(2), false},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(3, 0, kNetModeBroadcast);
      gNetFifoTail = 10;
      gNetFifoHead[1] = 11;
      gNetFifoHead[2] = 10 + kInputFifoSize;
      Receive(2, kInput);
      Receive(2, row.going);
      netProcessPackets();
      std::printf("held %d; ", int(gNetFifoHead[2] == 10u + kInputFifoSize));
      // Were the barriers to wait for player 2, these would end them.
      for (const Bytes& word : {Word(kBarrierLevelStart), First(1), Done(1)}) net_.late.push_back({2, word});
      if (row.levelStart) {
        // The level start's, and player 2's departure's two.
        for (const Bytes& word : {Word(kBarrierLevelStart), First(2), Done(2)}) Receive(1, word);
        netLevelStartBarrier();
        std::printf("late %zu, next %d %d; ", net_.late.size(), int(gConnectNext[0]), int(gConnectNext[1]));
        netResetState();
        std::printf("then next %d %d\n", int(gConnectNext[0]), int(gConnectNext[1]));
      } else {
        Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
        Receive(1, First(1));
        netProcessPackets();
        std::printf("late %zu, barriers %d; ", net_.late.size(), BarriersSent(net_));
        // Once the ticks make room, the input is taken and then what came
        // after it: player 2 leaves after its last input, player 1 after its.
        for (const Bytes& word : {First(2), Done(2)}) Receive(1, word);
        gNetFifoTail = 11;
        netProcessPackets();
        std::printf("head %d; ", int(gNetFifoHead[2] - kInputFifoSize));
        netApplyDepartures();
        std::printf("next %d; ", int(gConnectNext[0]));
        gNetFifoTail = gNetFifoHead[2];
        netApplyDepartures();
        std::printf("players %d\n", int(gNetPlayers));
      }
      std::fflush(stdout);
    });
    // Player 1's departure waited for nobody (its barrier packets were in),
    // nor the level start for player 2, which left there.
    std::vector<std::string> expected = {"held 1; "};
    if (row.levelStart)
      expected.insert(expected.end(), {"late 3, next 1 2; ", "then next 1 -1\n"});
    else
      expected.insert(expected.end(), {"late 3, barriers 2; ", "head 11; ", "next 2; ", "players 1\n"});
    EXPECT_EQ(r.signal, 0) << row.what << ": a barrier waited\n" << r.out;
    size_t at = 0;
    for (const std::string& part : expected) {
      at = r.out.find(part, at);
      ASSERT_NE(at, std::string::npos) << row.what << ": " << part << "\n" << r.out;
    }
  }
}

// A departure that comes while this machine waits at a barrier is taken
// inside it, with its own two barriers, whose words are their own: another
// player that took the departure in play, before it came to this barrier,
// waits at the departure's first for this machine's word, and comes to
// this barrier only once the departure is over.  Neither waits for the
// leaver.  At the statistics screen (after the player's key) the departure
// is done only at the next level's start.  (Held until the barrier was
// over, the departure's barrier packets were counted for this barrier's,
// or both players waited for each other for ever; in a child, with an
// alarm.)
TEST_F(NetPackets, ADepartureDuringABarrierIsTakenInsideIt) {
  const struct {
    const char* what;
    NetBarrierPurpose purpose;
    bool endScreen;
  } kRows[] = {
      {"the level's first tick's", kBarrierLevelPlay, false},
      {"the level start's", kBarrierLevelStart, false},
      {"the statistics screen's", kBarrierEndScreen, true},
  };
  // A departure, and an abort (a machine that failed or was ended by a
  // signal), which leaves through the same barriers.
  const Bytes kLeaves[] = {Bytes{kPacketPlayerLeaves} + Le32(1), Bytes{kPacketAbort, 1}};
  for (const auto& row : kRows) {
    for (const Bytes& leaves : kLeaves) {
      std::string what = std::string(row.what) + (leaves[0] == kPacketAbort ? ", an abort" : ", a departure");
      ChildResult r = RunInChild([&] {
        ::alarm(unsigned(20 * kTimeLimitScale));
        Game(3, 0, kNetModeBroadcast);
        gEndGameMgr.active = row.endScreen;
        gInputActive = !row.endScreen;
        gNetFifoHead[1] = 5;
        Receive(1, leaves);
        // Player 3 took the departure in play: it waits at its first
        // barrier for this machine's word, then at its second.  What
        // would end this barrier otherwise waits for the leaver's.
        Receive(2, First(1));
        net_.answers.push_back({First(1), {2, Done(1)}});
        net_.answers.push_back({Done(1), {2, Word(row.purpose)}});
        for (int i = 0; i < 2; i++) net_.late.push_back({1, Word(row.purpose)});
        netBarrier(row.purpose);
        std::vector<Bytes> words;
        for (const auto& p : net_.sent)
          if (p.bytes[0] == kPacketBarrier) words.push_back(p.bytes);
        std::printf("words %s, %zu late\n",
                    words == std::vector<Bytes>{Word(row.purpose), First(1), Done(1)} ? "in order" : "others",
                    net_.late.size());
        gNetFifoTail = 5;
        netApplyDepartures();
        int32_t next = gConnectNext[0];
        gEndGameMgr.active = 0;
        netResetState();
        std::printf("next %d, then %d\n", int(next), int(gConnectNext[0]));
        std::fflush(stdout);
      });
      EXPECT_EQ(r.signal, 0) << what << ": it stood\n" << r.out;
      // Done at the leaver's last input, or at the statistics screen once
      // the level's FIFO starts again.
      EXPECT_NE(r.out.find("words in order, 2 late\n"), std::string::npos) << what << "\n" << r.out;
      std::string next = std::string("next ") + (row.endScreen ? "1" : "2") + ", then 2\n";
      EXPECT_NE(r.out.find(next), std::string::npos) << what << "\n" << r.out;
    }
  }
}

// Two players take two departures in turns of their own (each came to
// them in another order): each departure's barriers wait for its own
// words, and one that comes while departures are taken joins them, so
// neither player waits for the other's turn.  Player 4 took player 3's
// departure first and answers each word of this machine's as it comes;
// this machine took player 2's first.  (Taken one after the other, each
// waited at a barrier of another departure for the other, for ever; in a
// child, with an alarm.)
TEST_F(NetPackets, TwoDeparturesTakenInTurnsOfTheirOwnWaitForNeitherTurn) {
  for (int32_t mode : {kNetModeBroadcast, kNetModeMasterSlave}) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(4, 0, mode);
      PassesTake(10);
      gNetFifoHead[1] = gNetFifoHead[2] = 5;
      Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
      Receive(1, First(1));
      Receive(3, First(2));
      // Player 3's departure comes here once this machine waits at player
      // 2's first barrier.
      net_.late.push_back({2, Bytes{kPacketPlayerLeaves} + Le32(2)});
      net_.late.push_back({2, First(2)});
      net_.answers.push_back({First(2), {3, Done(2)}});
      net_.answers.push_back({Done(2), {3, First(1)}});
      net_.answers.push_back({First(1), {3, Done(1)}});
      netProcessPackets();
      int32_t words = 0;
      for (const auto& p : net_.sent) words += p.bytes[0] == kPacketBarrier;
      gNetFifoTail = 5;
      netApplyDepartures();
      std::printf("%d words, %d players, %zu answers left\n", int(words), int(gNetPlayers), net_.answers.size());
      std::fflush(stdout);
    });
    const char* what = mode == kNetModeBroadcast ? "broadcast" : "master/slave";
    EXPECT_EQ(r.signal, 0) << what << ": it stood\n" << r.out;
    EXPECT_NE(r.out.find("4 words, 2 players, 0 answers left\n"), std::string::npos) << what << "\n" << r.out;
  }
}

// An input sample reads the packets too, and the engine's drawing takes
// samples in the middle of a frame: a departure that comes then is taken
// by the main loop's own read.
TEST_F(NetPackets, ADepartureWaitsForTheMainLoopsRead) {
  Game(2, 0, kNetModeBroadcast);
  gKeyState[1].store(0);
  keyClearTyped();
  gNetFifoHead[1] = 3;
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
  Receive(1, First(1));
  netExchangeInput();
  EXPECT_EQ(BarriersSent(net_), 0) << "a barrier inside a sample";
  netProcessPackets();
  EXPECT_EQ(BarriersSent(net_), 2);
  gNetFifoTail = 3;
  netApplyDepartures();
  EXPECT_EQ(gNetPlayers, 1);
}

// A player who asks to quit (here it closed the window) while it waits at
// the barrier of another's departure for a silent peer leaves from there:
// its departure goes out after its barrier packet, and nothing between (a
// master's frames end where the departure's barriers began); the barrier
// goes on as its leave barrier, and the game ends here.  The departure it
// waited in is not taken, and no later one starts a barrier.  Player 2's
// one barrier packet comes long after: without the quit, the departure's
// second barrier would wait for another (in a child, with a limit).  A
// slave takes its master's departure without a barrier: it passes it on to
// the other slave and ends with the master at its last frame, whatever it
// asked.
TEST_F(NetPackets, AQuitInADeparturesBarrierLeavesFromIt) {
  const std::string kLeftFromTheBarrier = "250 7 250 quit 1, not taken\nthen 0 sent\n";
  const struct {
    const char* what;
    int32_t mode;
    int me;
    int leaver;
    std::string out;
  } kRows[] = {
      {"broadcast", kNetModeBroadcast, 1, 0, kLeftFromTheBarrier},
      {"master/slave, the master stays", kNetModeMasterSlave, 0, 1, kLeftFromTheBarrier},
      {"master/slave, the master leaves", kNetModeMasterSlave, 1, 0,
       "6 quit 0, P0 left the game with 0 frags.\ndeparture taken\nthen 0 sent\n"},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(20 * kTimeLimitScale));
      Game(3, row.me, row.mode);
      gNetFifoTail = gMasterFifoTail = 5;
      gNetFifoHead[0] = gNetFifoHead[1] = 6;
      gNetFifoHead[2] = 5;
      Receive(row.leaver, Bytes{kPacketPlayerLeaves} + Le32(row.leaver));
      Receive(row.leaver, First(row.leaver));
      // Slot 5 is complete once it is here: a master that forwarded it now
      // would send a frame between its barrier packet and its departure.
      Receive(2, Bytes{uint8_t(row.mode == kNetModeMasterSlave ? kPacketSlaveInput : kPacketBroadcastInput)} +
                     Encoded(PlayerInput()));
      net_.late.push_back({2, First(row.me)});
      gQuitRequest = 1;
      netProcessPackets();
      for (const auto& p : net_.sent) std::printf("%d ", int(p.bytes[0]));
      std::printf("quit %d, ", int(gQuitGame));
      gNetFifoTail = 6;
      netApplyDepartures();
      std::printf("%s\n", gNetPlayers == 3 ? "not taken" : "departure taken");
      net_.sent.clear();
      Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
      netProcessPackets();
      std::printf("then %zu sent\n", net_.sent.size());
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << "\n" << r.out;
    EXPECT_NE(r.out.find(row.out), std::string::npos) << row.what << "\n" << r.out;
  }
}

// A barrier reads the keys that open a menu (F10, Escape); the others wait
// for the main loop, the Escape a peer's abort presses too: it opens the
// menu of play, where the wait goes back to.
TEST_F(NetPackets, KeysAtABarrierWaitForTheMainLoop) {
  constexpr int kA = 30;
  menuCollectTitles();
  SetupMenus();
  for (bool abort : {false, true}) {
    Restart();
    Game(3, 0, kNetModeBroadcast);
    keyClearTyped();
    keyPushTyped(kA);
    if (abort) Receive(1, Bytes{kPacketAbort, 1});
    if (abort) net_.late.insert(net_.late.end(), {{2, First(1)}, {2, Done(1)}});
    net_.late.push_back({2, Word(kBarrierLevelPlay)});
    if (!abort) net_.late.push_back({1, Word(kBarrierLevelPlay)});
    netBarrier(kBarrierLevelPlay);
    EXPECT_EQ(net_.late.size(), 0u) << "the barrier waited";
    EXPECT_FALSE(menuIsOpen());
    EXPECT_EQ(keyReadTyped(), kA);
    if (abort) {
      EXPECT_EQ(keyReadTyped(), 1) << "the game's Escape, in its turn";
      EXPECT_TRUE(gGameMenuMgr.TookKeyPressedForPlayer());
    }
    EXPECT_EQ(gQuitGame, 0);
    gGameMenuMgr.Close();
  }
  menuResetState();
}

// A menu opened in play stays up when a barrier begins (a departure's, the
// stop's), but its choices that would start a game do nothing there: the
// others, waiting at the barrier or still on their end screens, would start
// it without this player, or this one would go on alone.
TEST_F(NetPackets, AMenuOpenedBeforeAWaitStartsNoGameThere) {
  constexpr int kEnter = 28;
  const struct {
    const char* what;
    MenuId menu;
    const char* choice;
  } kRows[] = {
      {"the network game's START GAME", kMenuNetwork, "START GAME"},
      {"a difficulty, which starts a new game", kMenuDifficulty, "WELL DONE"},
  };
  menuCollectTitles();
  for (const auto& row : kRows) {
    Restart();
    Game(2, 0, kNetModeBroadcast);
    SetupMenus();
    GameMenu* menu = menuOf(row.menu);
    int focus = -1;
    for (int i = 0; i < menu->m_nItems; i++)
      if (menu->m_pItems[i]->m_pzText && std::string(menu->m_pItems[i]->m_pzText) == row.choice) focus = i;
    ASSERT_GE(focus, 0) << row.what;
    gGameMenuMgr.Push(menu, focus);
    ManualClock();
    netSetWallClock(ClockThatTypes);
    keyClearTyped();
    gKeysToType = {kEnter};
    net_.late.push_back({1, Word(kBarrierLevelPlay)});
    gStartNewGame = 0;
    const GameSettings settings = gGameSettings;
    const NetGameSettings netSettings = gNetGameSettings;
    const int32_t skill = gOptions.skill;
    netBarrier(kBarrierLevelPlay);
    EXPECT_TRUE(gKeysToType.empty()) << row.what << ": the key was not read";
    EXPECT_EQ(net_.late.size(), 0u) << row.what;
    for (const auto& p : net_.sent) EXPECT_NE(p.bytes[0], kPacketGameSettings) << row.what;
    EXPECT_EQ(gStartNewGame, 0) << row.what;
    EXPECT_STREQ(viewLastMessage(), "No new game while waiting for the other players") << row.what;
    // Chosen again after the wait, it starts the game.
    keyPushTyped(kEnter);
    gGameMenuMgr.ProcessKeys();
    EXPECT_EQ(gStartNewGame, 1) << row.what;
    gStartNewGame = 0;
    gGameSettings = settings;
    gNetGameSettings = netSettings;
    gOptions.skill = skill;
    gGameMenuMgr.Close();
    menuResetState();
  }
}

// The start-up's barrier is no wait to leave from (no window is open
// yet), nor is a departure taken inside it: the window closed meanwhile
// sends no departure of this player's there.
TEST_F(NetPackets, ADepartureInsideTheStartUpIsNoWaitToLeaveFrom) {
  Game(3, 0, kNetModeBroadcast);
  gGameStarted = 0;
  gQuitRequest = 1;
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
  Receive(1, First(1));
  for (const Bytes& word : {First(1), Done(1), Word(kBarrierStartUp)}) net_.late.push_back({2, word});
  netStartUpBarrier();
  EXPECT_TRUE(net_.late.empty());
  EXPECT_EQ(gQuitGame, 0);
  for (const auto& p : net_.sent) EXPECT_NE(p.bytes, Bytes{kPacketPlayerLeaves} + Le32(0)) << "it left";
  EXPECT_EQ(gNetPlayers, 2) << "the departure taken";
  gQuitRequest = 0;
  gGameStarted = 1;
}

// A departure taken inside a wait the player may leave from (the
// statistics screen's, from its key) is one too: asked there (F10, yes),
// the player leaves without the answers that departure waits for, and the
// screen's wait, over with it, names nobody.
TEST_F(NetPackets, ADepartureInsideAWaitToLeaveFromIsOneToo) {
  constexpr int kF10 = 68, kY = 21;
  menuCollectTitles();
  SetupMenus();
  Game(3, 0, kNetModeBroadcast);
  PassesTake(250);
  Receive(1, Bytes{kPacketPlayerLeaves} + Le32(1));
  Receive(1, First(1));
  // Player 3 answers, but only long after the player has asked.
  int64_t later = gManualMs + 60000;
  for (const Bytes& word : {First(1), Done(1), Word(kBarrierEndScreen)}) net_.late.push_back({2, word, later});
  keyClearTyped();
  keyPushTyped(kF10);
  keyPushTyped(kY);
  testing::internal::CaptureStdout();
  netBarrier(kBarrierEndScreen);
  std::string printed = testing::internal::GetCapturedStdout();
  bool left = false;
  for (const auto& p : net_.sent) left = left || p.bytes == Bytes{kPacketPlayerLeaves} + Le32(0);
  EXPECT_TRUE(left);
  EXPECT_EQ(net_.late.size(), 3u) << "it waited for player 3";
  EXPECT_LT(gManualMs, later);
  // Its lines: the screen's wait it left names nobody after them.
  EXPECT_EQ(printed, "Left while waiting for player 3 (P2)\nLeft without an answer from player 3\n");
  gQuitGame = gQuitRequest = 0;
  gGameMenuMgr.Close();
  menuResetState();
}

// When the player asks to leave (F10, yes) in a wait, on the layer's
// clock: 0, asked already.
int64_t gAskToLeaveAtMs = 0;

int64_t ClockThatAsksToLeave() {
  constexpr int kF10 = 68, kY = 21;
  if (gAskToLeaveAtMs != 0 && gManualMs >= gAskToLeaveAtMs) {
    gAskToLeaveAtMs = 0;
    keyPushTyped(kF10);
    keyPushTyped(kY);
  }
  return gManualMs;
}

// A player that leaves (F10, yes) while a third player's end is taken at
// the statistics screen names whom the wait it saw waited for: nobody
// before its key, and after it those that have yet to press theirs, not
// one that pressed its key and waits for this one, though that one has not
// answered the departure yet; unless the wait has named it for that
// (nothing from it for 5 seconds).
TEST_F(NetPackets, ALeaveInsideADepartureAtTheStatisticsScreenNamesWhomThePlayerWaitedFor) {
  const struct {
    const char* what;
    bool itsKey;     // this player pressed its key: the screen's wait
    bool othersKey;  // player 2 pressed its key before
    int64_t askAfterMs;
    bool named;  // player 2, as waited for
  } kRows[] = {
      {"before its key", false, true, 0, false},
      {"before its key, player 2's key not pressed either", false, false, 0, false},
      {"after its key, player 2's pressed", true, true, 0, false},
      {"after its key, player 2's not", true, false, 0, true},
      {"after its key, player 2's pressed, 6 seconds in", true, true, 6000, true},
  };
  menuCollectTitles();
  SetupMenus();
  for (const auto& row : kRows) {
    Restart();
    Game(3, 0, kNetModeBroadcast);
    PassesTake(250);
    gEndGameMgr.active = 1;
    gInputMode = kInputEndGame;
    if (row.othersKey) Receive(1, kScreenWord);
    Receive(2, Bytes{kPacketPlayerLeaves} + Le32(2));
    // Player 2 answers the departure only long after the player has asked.
    int64_t later = gManualMs + 60000;
    for (const Bytes& word : {First(2), Done(2)}) net_.late.push_back({1, word, later});
    keyClearTyped();
    gAskToLeaveAtMs = gManualMs + row.askAfterMs;
    netSetWallClock(ClockThatAsksToLeave);
    ClockThatAsksToLeave();
    testing::internal::CaptureStdout();
    if (row.itsKey)
      netBarrier(kBarrierEndScreen);
    else
      netProcessPackets();
    std::string printed = testing::internal::GetCapturedStdout();
    bool left = false;
    for (const auto& p : net_.sent) left = left || p.bytes == Bytes{kPacketPlayerLeaves} + Le32(0);
    EXPECT_TRUE(left) << row.what;
    EXPECT_EQ(printed.find("Left while waiting for player 2 (P1)\n") != std::string::npos, row.named)
        << row.what << "\n" << printed;
    EXPECT_EQ(printed.find("Left while waiting for player 3"), std::string::npos) << row.what << "\n" << printed;
    gQuitGame = gQuitRequest = 0;
    gGameMenuMgr.Close();
    gEndGameMgr.active = 0;
    gInputMode = kInputGame;
  }
  menuResetState();
}

// A peer that sends departures without end: the first is taken, the rest
// are ignored, and no departure's barriers start inside another's, so the
// stack stays shallow and no barrier waits for a packet nobody sends.  The
// game goes on without the peer.  In a child, with a limit.
TEST_F(NetPackets, DeparturesWithoutEndAreTakenOnce) {
  const Bytes kLeaves = Bytes{kPacketPlayerLeaves} + Le32(1);
  const struct {
    const char* what;
    bool started;
    bool held;          // behind an input without room
    bool inBarrier;     // they come while this machine waits at start-up
    int barriersOf2;    // player 2's answers
  } kRows[] = {
      {"in play", true, false, false, 2},
      {"in play, behind an input without room", true, true, false, 2},
      {"at start-up, in its barrier", false, false, true, 3},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::alarm(unsigned(60 * kTimeLimitScale));
      Game(3, 0, kNetModeBroadcast);
      gGameStarted = row.started;
      if (row.held) {
        gNetFifoTail = 10;
        gNetFifoHead[1] = 10 + kInputFifoSize;
        gNetFifoHead[2] = 11;
        Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()));
      }
      for (int i = 0; i < 10000; i++) Receive(1, kLeaves);
      Receive(1, First(1));
      if (row.inBarrier) Receive(2, Word(kBarrierStartUp));
      for (const Bytes& word : {First(1), Done(1)}) Receive(2, word);
      if (row.inBarrier) netBarrier(kBarrierStartUp);
      netProcessPackets();
      if (row.held) {
        gNetFifoTail = 11;
        netProcessPackets();
        gNetFifoTail = gNetFifoHead[1];
      }
      netApplyDepartures();
      std::printf("players %d, next %d, barriers %d\n", int(gNetPlayers), int(gConnectNext[0]), BarriersSent(net_));
      std::fflush(stdout);
    });
    EXPECT_EQ(r.signal, 0) << row.what << "\n" << r.out;
    EXPECT_EQ(r.exitCode, 0) << row.what << "\n" << r.out;
    std::string expected = "players 2, next 2, barriers " + std::to_string(row.barriersOf2) + "\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << row.what << "\n" << r.out;
  }
}

// Once a game has been played, an abort that comes between two games (an
// episode ended, no level runs) is a player leaving, as in the level: the
// sender is removed and the player here sees the menu.
TEST_F(NetPackets, AbortBetweenTwoGamesRemovesTheSender) {
  Game(3, 0, kNetModeBroadcast);
  gKeyState[1].store(0);
  keyClearTyped();
  netExchangeInput();
  gGameStarted = 0;
  Receive(1, Bytes{kPacketMessage} + Le32(1) + Bytes{'N', 'o', ' ', 'm', 'a', 'p', 0});
  Receive(1, Bytes{kPacketAbort, 1});
  ErrorCatcher errors;
  netProcessPackets();
  EXPECT_EQ(errors.message(), "");
  EXPECT_EQ(gConnectNext[0], 2) << "removed at once: no level runs";
  EXPECT_EQ(gNetPlayers, 2);
  EXPECT_STREQ(viewLastMessage(), "P1 left the game with 0 frags.");
  EXPECT_EQ(gKeyState[1].load(), 1);
  EXPECT_EQ(keyReadTyped(), 1);
}

// Settings that reach a machine whose episode list is empty wait for its
// start-up to read the list; after that they are taken at once, even when
// the list stayed empty (an INI without episodes plays a user map).
TEST_F(NetPackets, SettingsWaitOnlyForTheStartUp) {
  Game(2, 0, kNetModeBroadcast);
  gGameStarted = 0;
  int32_t episodes = gEpisodeCount;
  gEpisodeCount = 0;
  auto packet = [](uint8_t difficulty) {
    NetGameSettings s;
    s.gameType = 2;
    s.difficulty = difficulty;
    s.userMap = 1;
    std::snprintf(s.userMapName, sizeof s.userMapName, "USERMAP.MAP");
    uint8_t b[kNetGameSettingsSize];
    NetGameSettingsWrite(s, b);
    return Bytes{kPacketGameSettings} + Le32(1) + Bytes(b, b + kNetGameSettingsSize);
  };
  gStartNewGame = 0;
  Receive(1, packet(1));
  netProcessPackets();
  EXPECT_EQ(gStartNewGame, 0) << "held while the start-up runs";
  netTakeHeldSettings();
  EXPECT_EQ(gStartNewGame, 1);
  EXPECT_EQ(gNetGameSettings.difficulty, 1);
  gStartNewGame = 0;
  Receive(1, packet(3));
  netProcessPackets();
  EXPECT_EQ(gStartNewGame, 1) << "after the start-up they are taken at once";
  EXPECT_EQ(gNetGameSettings.difficulty, 3);
  gEpisodeCount = episodes;
}

// ---- Sync ----------------------------------------------------------------------------

TEST_F(NetPackets, EqualRecordsStayQuiet) {
  Game(3, 1, kNetModeBroadcast);
  for (int k = 0; k < 5; k++)
    for (int p = 0; p < 3; p++) {
      const uint32_t kRecord[4] = {uint32_t(k), 2, 3, 4};
      std::memcpy(gSyncHistory[k][p], kRecord, sizeof kRecord);
    }
  gSyncHead[0] = gSyncHead[1] = gSyncHead[2] = 5;
  netCheckSync();
  EXPECT_EQ(gSyncChecked, 5u);
  EXPECT_EQ(gOutOfSync, 0);
  EXPECT_STREQ(gMessageLine, "");
}

// Records arrive with the input packets and are compared as they come.
TEST_F(NetPackets, ADesyncArrivingByPacketIsReported) {
  Game(2, 0, kNetModeBroadcast);
  const uint32_t kMine[4] = {7, 1, 2, 3};
  std::memcpy(gSyncHistory[0][0], kMine, sizeof kMine);
  gSyncHead[0] = 1;
  Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()) + Record(7, 1, 2, 9));
  netProcessPackets();
  netCheckSync();
  EXPECT_STREQ(gMessageLine, "OUT OF SYNC (1): 3");
}

// Under TEN a peer sends one byte of its record: it is kept and checked
// against the same byte of this machine's record.
TEST_F(NetPackets, TenSyncByteIsKeptAndCompared) {
  for (int off : {0, 1}) {
    Game(2, 0, kNetModeBroadcast);
    const int32_t service = gOnlineService;
    gOnlineService = kServiceTen;
    gOutOfSync = 0;
    gMessageLine[0] = 0;
    const uint32_t kMine[4] = {0x01020304, 5, 6, 0x700};
    std::memcpy(gSyncHistory[0][0], kMine, sizeof kMine);
    gSyncHead[0] = 1;
    Receive(1, Bytes{kPacketBroadcastInput} + Encoded(PlayerInput()) + Bytes{uint8_t(tenSyncByte(kMine) + off)});
    netProcessPackets();
    netCheckSync();
    gOnlineService = service;
    EXPECT_EQ(gSyncChecked, 1u) << off;
    EXPECT_EQ(gOutOfSync, off ? 1 : 0) << off;
    EXPECT_STREQ(gMessageLine, off ? "OUT OF SYNC (1):" : "") << off;
  }
}

}  // namespace
