// The external driver transport: two machines' transports in one process,
// joined by the in-memory network (with the driver's fault layer where a
// test wants it): the CRC, sequencing, acknowledgement and resending, the
// frames' limits, and delivery under every fault the driver can inject.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include <memory>
#include <string>
#include <vector>

#include "platform/netdriver.h"
#include "src/commit.h"
#include "src/engine/game_interface.h"
#include "src/lib/bytes.h"
#include "src/network.h"
#include "src/shell.h"
#include "tests/support/error_catcher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The layer's largest packets, two to a frame, fit the driver's buffer.
static_assert(kCommitFrameTwo + 2 * kNetPacketSize <= plt::kCommBufferSize);

// The CRC from its definition, bit by bit, bytes from the last to the first.
uint16_t SlowCrc(const Bytes& data) {
  uint16_t crc = 0;
  for (size_t i = data.size(); i-- > 0;) {
    crc ^= uint16_t(data[i] << 8);
    for (int b = 0; b < 8; b++) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST(CommitCrc, KnownAnswers) {
  // Bytes taken last to first: "987654321" is CRC-16/XMODEM of "123456789".
  const Bytes kReversed = {'9', '8', '7', '6', '5', '4', '3', '2', '1'};
  EXPECT_EQ(commitCrc16(kReversed.data(), 9), 0x31C3);
  EXPECT_EQ(commitCrc16(kReversed.data(), 0), 0);
  const Bytes kA = {'A'};
  EXPECT_EQ(commitCrc16(kA.data(), 1), 0x58E5);
  Bytes data;
  for (int i = 0; i < 300; i++) data.push_back(uint8_t(i * 37 + 11));
  EXPECT_EQ(commitCrc16(data.data(), int32_t(data.size())), SlowCrc(data));
}

// A frame as a peer would write it, with a valid CRC: its sequence,
// acknowledgement, resend request counter and the request of ours it acted
// on last, whether two packets follow, and the payload after the header.
Bytes FrameOf(int64_t sequence, int64_t ack, uint32_t asked, uint32_t done, bool two, const Bytes& payload) {
  Bytes f(size_t(kCommitFrameHeader), 0);
  PutLE32(f.data(), uint32_t(sequence));
  PutLE32(f.data() + 4, uint32_t(ack));
  PutLE32(f.data() + 8, asked);
  PutLE32(f.data() + 12, done);
  f[16] = two ? 0x80 : 0;
  f.insert(f.end(), payload.begin(), payload.end());
  uint16_t crc = commitCrc16(f.data(), int32_t(f.size()));
  f.push_back(uint8_t(crc));
  f.push_back(uint8_t(crc >> 8));
  return f;
}

// The same with small counters in flags: bits 0..2 the request, 3..5 the
// one acted on, 7 two packets.
Bytes Frame(int64_t sequence, uint8_t flags, int64_t ack, const Bytes& payload) {
  return FrameOf(sequence, ack, flags & 7u, (flags >> 3) & 7u, (flags & 0x80) != 0, payload);
}

// A frame's header as read back.
struct Header {
  int64_t sequence, ack;
  uint32_t asked, done;
  bool two;
};
Header HeaderOf(const Bytes& f) {
  EXPECT_GE(f.size(), size_t(kCommitFrameOne));
  if (f.size() < size_t(kCommitFrameOne)) return {};
  return {GetLE32(f.data()), GetLE32(f.data() + 4), GetLE32(f.data() + 8), GetLE32(f.data() + 12), (f[16] & 0x80) != 0};
}
// The payload: one packet, or the two's length and both.
Bytes PayloadOf(const Bytes& f) { return Bytes(f.begin() + kCommitFrameHeader, f.end() - 2); }

// Each side's driver state and the players' ring back to a lone machine at
// clock 0, for the tests after.
void ResetDrivers(std::initializer_list<CommitState*> states) {
  for (CommitState* s : states) {
    commitSelect(s);
    commitResetState();
  }
  commitSelect(nullptr);
  myconnectindex = 0;
  gConnectFirst = 0;
  for (int16_t& n : gConnectNext) n = -1;
  gConnectCount = 1;
  engineclock.store(0);
}

class Commit : public ::testing::Test {
 protected:
  void SetUp() override {
    engineclock.store(0);
    Start(nullptr);
  }
  void TearDown() override { ResetDrivers({a_.get(), b_.get()}); }

  // Both sides over the memory network, through the fault layer when faults
  // are given.
  void Start(const plt::NetFaults* faults) {
    for (int side = 0; side < 2; side++) {
      CommitState* s = side ? b_.get() : a_.get();
      commitSelect(s);
      commitResetState();
      links_[side] = net_.Link(side);
      if (faults) {
        plt::NetFaults f = *faults;
        f.seed += uint32_t(side);
        links_[side] = plt::MakeFaultyLink(std::move(links_[side]), f, &counts_[side]);
      }
      plt::NetDriverAttach(&s->block, links_[side].get(), side, 2);
      commitStart(side, 2);
    }
  }

  void Send(CommitState* from, const Bytes& packet) {
    commitSelect(from);
    commitSend(from == a_.get() ? 1 : 0, packet.data(), int32_t(packet.size()));
  }
  // Every packet that comes out now, up to a limit of calls.
  std::vector<Bytes> ReceiveAll(CommitState* at, int32_t size = 576) {
    commitSelect(at);
    std::vector<Bytes> got;
    for (int i = 0; i < 64; i++) {
      uint8_t buffer[plt::kCommBufferSize];
      int32_t source;
      int32_t n = commitReceive(&source, buffer, size);
      if (n > 0) got.emplace_back(buffer, buffer + n);
    }
    return got;
  }
  // Puts a datagram for a side as if its peer had sent it.
  void Inject(int side, const Bytes& bytes) { net_.queues[size_t(side)].push_back({1 - side, bytes}); }
  // Frames waiting for a side, taken away.
  std::vector<Bytes> TakeFrames(int side) {
    std::vector<Bytes> frames;
    for (auto& d : net_.queues[size_t(side)]) frames.push_back(d.bytes);
    net_.queues[size_t(side)].clear();
    return frames;
  }

  // Side b asks a for every packet from 0 again, once a's ring has reused
  // the first ones' bytes, and a sends one more: the error this ends with.
  std::string ResendAllAfterTheRingWrapped() {
    TakeFrames(1);
    Inject(0, Frame(0, 1, 0, {1}));
    ErrorCatcher errors;
    ReceiveAll(a_.get());
    Send(a_.get(), Packet(201));
    return errors.message();
  }

  // Both sides read and answer while the clock runs from `from` to `to`:
  // what side b is given.
  std::vector<Bytes> RunClock(int32_t from, int32_t to, int32_t size = 576) {
    std::vector<Bytes> got;
    for (int32_t clock = from; clock <= to; clock++) {
      engineclock.store(clock);
      for (Bytes& p : ReceiveAll(b_.get(), size)) got.push_back(std::move(p));
      ReceiveAll(a_.get());
    }
    return got;
  }

  static Bytes Packet(int n, size_t size = 6) {
    Bytes p(size, uint8_t(n));
    p[0] = uint8_t(n >> 8);
    return p;
  }

  std::unique_ptr<CommitState> a_ = std::make_unique<CommitState>();
  std::unique_ptr<CommitState> b_ = std::make_unique<CommitState>();
  plt::MemoryNetwork net_{2};
  std::unique_ptr<plt::DatagramLink> links_[2];
  plt::NetFaultCounts counts_[2];
};

TEST_F(Commit, DeliversInOrder) {
  for (int i = 0; i < 10; i++) Send(a_.get(), Packet(i));
  std::vector<Bytes> got = ReceiveAll(b_.get());
  ASSERT_EQ(got.size(), 10u);
  for (int i = 0; i < 10; i++) EXPECT_EQ(got[size_t(i)], Packet(i));
  // Each frame: sequence, flags, acknowledgement, the packet, the CRC.
  EXPECT_EQ(b_->connection[0].inExpected, 10);
}

// A corrupt frame is dropped; the next frame back raises the request counter;
// the sender then resends from what the receiver acknowledged, two packets
// to a frame, which come out of two calls.
TEST_F(Commit, CorruptFrameIsAskedForAgain) {
  Send(a_.get(), Packet(1));
  Send(a_.get(), Packet(2));
  net_.queues[1][0].bytes[4] ^= 0x40;
  net_.queues[1].pop_back();  // the second is lost
  EXPECT_TRUE(ReceiveAll(b_.get()).empty());
  EXPECT_EQ(b_->connection[0].resendAsk, 1);

  Send(b_.get(), Packet(9));
  std::vector<Bytes> back = TakeFrames(0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(HeaderOf(back[0]).asked, 1u) << "the raised counter";
  EXPECT_EQ(HeaderOf(back[0]).ack, 0) << "expects packet 0";
  Inject(0, back[0]);
  ASSERT_EQ(ReceiveAll(a_.get()), std::vector<Bytes>{Packet(9)});
  EXPECT_EQ(a_->connection[1].outSent, 0) << "rewound to the acknowledgement";

  Send(a_.get(), Packet(3));
  std::vector<Bytes> frames = TakeFrames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(HeaderOf(frames[0]).two) << "two packets in the frame";
  EXPECT_EQ(frames[0].size(), size_t(kCommitFrameTwo + 12));
  Inject(1, frames[0]);
  commitSelect(b_.get());
  uint8_t buffer[576];
  int32_t source;
  ASSERT_EQ(commitReceive(&source, buffer, sizeof buffer), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), Packet(1));
  ASSERT_EQ(commitReceive(&source, buffer, sizeof buffer), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), Packet(2));
  EXPECT_EQ(source, 0);
  // Packet 3 follows on a later frame.
  Send(a_.get(), Packet(4));
  EXPECT_EQ(ReceiveAll(b_.get()), (std::vector<Bytes>{Packet(3), Packet(4)}));
}

// Each raised request counter from the peer is acted on once: resendDone
// follows the counter, the sender rewinds to what the peer acknowledged, and
// its frames carry resendDone back; the same counter again (a duplicate or
// a later frame) rewinds nothing more.
TEST_F(Commit, ResendDoneFollowsThePeersRequests) {
  for (int i = 0; i < 4; i++) Send(a_.get(), Packet(i));
  TakeFrames(1);
  CommitConnection& c = a_->connection[1];
  ASSERT_EQ(c.outSent, 4);
  const struct {
    uint8_t ask, ack;
    uint8_t done;
    int32_t outSent;
  } kSteps[] = {
      {1, 2, 1, 2},  // asks again from packet 2
      {1, 2, 1, 2},  // the same request: nothing more
      {2, 3, 2, 3},  // a new one
      {2, 4, 2, 3},  // acknowledges more, asks nothing
  };
  for (const auto& step : kSteps) {
    Inject(0, Frame(0, step.ask, step.ack, {}));
    ReceiveAll(a_.get());
    EXPECT_EQ(c.resendDone, step.done) << int(step.ask) << " " << int(step.ack);
    EXPECT_EQ(c.outSent, step.outSent) << int(step.ask) << " " << int(step.ack);
  }
  EXPECT_EQ(c.outAcked, 4);
  Send(a_.get(), Packet(4));
  std::vector<Bytes> frames = TakeFrames(1);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(HeaderOf(frames[0]).done, 2u) << "the requests acted on, told back";
}

// The ring bytes that unacknowledged packets hold, from the oldest one any
// peer still lacks; acknowledgements free them.
TEST_F(Commit, UnacknowledgedBytesCountFromTheOldestPacketStillLacking) {
  commitSelect(a_.get());
  EXPECT_EQ(commitUnacknowledgedBytes(), 0);
  for (int i = 0; i < 5; i++) Send(a_.get(), Packet(i, 100));
  TakeFrames(1);
  commitSelect(a_.get());
  EXPECT_EQ(commitUnacknowledgedBytes(), 500);
  Inject(0, Frame(0, 0, 3, {}));  // has packets 0..2
  ReceiveAll(a_.get());
  EXPECT_EQ(commitUnacknowledgedBytes(), 200);
  Inject(0, Frame(1, 0, 5, {}));
  ReceiveAll(a_.get());
  EXPECT_EQ(commitUnacknowledgedBytes(), 0);
  // One the ring has reused the bytes of counts as past its size: nothing
  // more goes that waits for room in it.
  for (int i = 5; i < 5 + kCommitRingSize / 500 + 1; i++) Send(a_.get(), Packet(i, 500));
  commitSelect(a_.get());
  EXPECT_GT(commitUnacknowledgedBytes(), kCommitRingSize);
}

// An acknowledgement rides on a frame of the last packet sent: a side that
// has sent none owes none (it could never send it, and its shut-down would
// wait for it), and one that has owes it until a frame carried it.
TEST_F(Commit, AnAcknowledgementIsOwedOnlyWhereAFrameCanCarryIt) {
  Send(a_.get(), Packet(1));
  EXPECT_EQ(ReceiveAll(b_.get()).size(), 1u);
  commitSelect(b_.get());
  EXPECT_FALSE(commitAcknowledgementOwed()) << "nothing sent to carry it";
  Send(b_.get(), Packet(2));
  commitSelect(b_.get());
  EXPECT_FALSE(commitAcknowledgementOwed()) << "the packet's frame carried it";
  Send(a_.get(), Packet(3));
  EXPECT_EQ(ReceiveAll(b_.get()).size(), 1u);
  commitSelect(b_.get());
  EXPECT_TRUE(commitAcknowledgementOwed());
}

// Every packet a peer may still ask for goes again whole until the ring
// reuses its bytes, on either side of the link; asked for after that, it
// ends the game instead.
TEST_F(Commit, APacketIsResendableUntilTheRingReusesItsBytes) {
  for (int side = 0; side < 2; side++) {
    CommitState* from = side ? b_.get() : a_.get();
    const int32_t peer = 1 - side;
    SCOPED_TRACE(side ? "player 2" : "player 1");
    for (int i = 0; i < kCommitRingSize / 500; i++) Send(from, Packet(i, 500));
    TakeFrames(peer);
    // The peer asks for all of them again, in a frame that is an old
    // duplicate otherwise.
    Inject(side, Frame(255, 1, 0, {}));
    ReceiveAll(from);
    commitSelect(from);
    commitTransmit(peer);
    std::vector<Bytes> again = TakeFrames(peer);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].size(), size_t(kCommitFrameTwo + 1000));
    EXPECT_EQ(Bytes(again[0].begin() + kCommitFrameHeader + 2, again[0].begin() + kCommitFrameHeader + 502),
              Packet(0, 500))
        << "packet 0 whole";
    Send(from, Packet(99, 500));
    TakeFrames(peer);
    ErrorCatcher errors;
    Inject(side, Frame(255, 2, 0, {}));
    ReceiveAll(from);
    commitSelect(from);
    commitTransmit(peer);
    EXPECT_TRUE(TakeFrames(peer).empty());
    EXPECT_EQ(errors.message(),
              std::string("Lost the connection to player ") + (side ? "1" : "2") + ": packet 0 can no longer be resent");
  }
}

// Frames behind the expected number, however far (a copy a route held for
// minutes, 256 behind or 193..255, which 8-bit numbers read as the one due
// or as ahead), are old duplicates dropped silently; one ahead (a gap) asks
// for a resend, and so does one a whole store ahead, which no peer sent.
TEST_F(Commit, SequenceWindow) {
  const int32_t kExpected = 5000;
  const struct {
    int64_t sequence;
    bool asks;
  } kRows[] = {{kExpected - 1, false},   {kExpected - 32, false},  {kExpected - 33, false},
               {kExpected - 193, false}, {kExpected - 255, false}, {kExpected - 256, false},
               {kExpected - 512, false}, {0, false},               {kExpected + 1, true},
               {kExpected + 160, true},  {kExpected + 256, true},  {0xFFFFFFFFll, true}};
  for (const auto& r : kRows) {
    b_->connection[0].inExpected = kExpected;
    b_->connection[0].resendAsk = 0;
    b_->connection[0].resendSeen = 0;
    Inject(1, Frame(r.sequence, 0, 0, {uint8_t(r.sequence)}));
    EXPECT_TRUE(ReceiveAll(b_.get()).empty()) << r.sequence;
    EXPECT_EQ(b_->connection[0].resendAsk != 0, r.asks) << r.sequence;
    EXPECT_EQ(b_->connection[0].inExpected, kExpected) << r.sequence;
  }
  // The one a number ahead was kept: it comes in its turn.
  Inject(1, Frame(kExpected, 0, 0, {1}));
  EXPECT_EQ(ReceiveAll(b_.get()), (std::vector<Bytes>{Bytes{1}, Bytes{uint8_t(kExpected + 1)}}));
}

// The packets of frames that come ahead of the expected one (after a loss)
// are kept, up to kCommitHeldAhead - 1 numbers on, the first copy of each,
// and come in order once what was lost has come; an empty packet ahead is
// none.  One longer than the caller's buffer is dropped in its turn, its
// number used up, as one in sequence is.  (Every frame after a loss was
// dropped: a machine that reads only now and then took no more than what
// came before the first loss of each burst.)
TEST_F(Commit, FramesAheadAreKeptForTheirTurn) {
  const uint8_t kTwo = 0x80;
  Inject(1, Frame(2, 0, 0, {2}));
  Inject(1, Frame(3, kTwo, 0, {1, 0, 3, 4}));
  Inject(1, Frame(2, 0, 0, {99}));
  Inject(1, Frame(5, 0, 0, {}));
  Inject(1, Frame(6, 0, 0, Bytes(40, 6)));
  Inject(1, Frame(7, 0, 0, {7}));
  Inject(1, Frame(kCommitHeldAhead, 0, 0, {100}));
  EXPECT_TRUE(ReceiveAll(b_.get()).empty()) << "delivered before what was lost";
  EXPECT_NE(b_->connection[0].resendAsk, 0) << "what was lost not asked for";
  Inject(1, Frame(0, 0, 0, {0}));
  EXPECT_EQ(ReceiveAll(b_.get()), (std::vector<Bytes>{Bytes{0}}));
  Inject(1, Frame(1, 0, 0, {1}));
  EXPECT_EQ(ReceiveAll(b_.get()), (std::vector<Bytes>{Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}));
  EXPECT_EQ(b_->connection[0].inExpected, 5) << "an empty packet kept";
  Inject(1, Frame(5, 0, 0, {5}));
  EXPECT_EQ(ReceiveAll(b_.get(), 20), (std::vector<Bytes>{Bytes{5}, Bytes{7}})) << "the long one in its turn";
  EXPECT_EQ(b_->connection[0].inExpected, 8);
  Inject(1, Frame(4, 0, 0, {44}));
  EXPECT_TRUE(ReceiveAll(b_.get()).empty()) << "an old duplicate after a packet kept";
  for (int n = 8; n < kCommitHeldAhead; n++) Inject(1, Frame(uint8_t(n), 0, 0, {uint8_t(n)}));
  std::vector<Bytes> rest = ReceiveAll(b_.get());
  ASSERT_EQ(rest.size(), size_t(kCommitHeldAhead - 8));
  EXPECT_EQ(b_->connection[0].inExpected, kCommitHeldAhead) << "the one past the window was kept";
}

// Copies of the peer's frames that a route held for seconds or minutes
// (or that anyone sent again) come after hundreds or thousands of newer
// ones: each is an old duplicate, never the packet due nor one kept for its
// turn.  With 8-bit numbers one 256 behind was the packet due, and one
// 193..255 behind was kept as ahead and delivered in place of the real one,
// which then counted as the duplicate: a split game.
TEST_F(Commit, ALateCopyIsNeverDeliveredInPlaceOfThePacketDue) {
  constexpr int kSent = 3000;
  std::vector<Bytes> sent;
  for (int i = 0; i < kSent; i++) {
    Send(a_.get(), Packet(i));
    std::vector<Bytes> frames = TakeFrames(1);
    ASSERT_EQ(frames.size(), 1u);
    sent.push_back(frames[0]);
    Inject(1, frames[0]);
    ASSERT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Packet(i)});
  }
  // The next one is lost: the late copies come first, then what follows.
  const int kBehind[] = {1, 32, 33, 64, 128, 192, 193, 200, 223, 240, 255, 256, 257, 512, 1000, kSent - 1, kSent};
  for (int behind : kBehind) Inject(1, sent[size_t(kSent - behind)]);
  Send(a_.get(), Packet(kSent));
  TakeFrames(1);
  std::vector<Bytes> want;
  for (int i = kSent + 1; i < kSent + kCommitHeldAhead; i++) Send(a_.get(), Packet(i));
  EXPECT_TRUE(ReceiveAll(b_.get()).empty()) << "delivered before the lost one came";
  // Now the lost one, and each late copy again.
  commitSelect(a_.get());
  a_->connection[1].outSent = kSent;
  commitTransmit(1);
  for (int behind : kBehind) Inject(1, sent[size_t(kSent - behind)]);
  std::vector<Bytes> got;
  for (int i = 0; i < 4; i++)
    for (Bytes& p : ReceiveAll(b_.get())) got.push_back(std::move(p));
  for (int i = kSent; i < kSent + kCommitHeldAhead; i++) want.push_back(Packet(i));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << "packet " << kSent + int(i);
}

// What the peer acknowledged and the requests it made only go up: a late
// frame neither moves the acknowledgement (an 8-bit one 256 or more behind
// read as a later one) nor takes it back and sends again (a 3-bit request
// counter eight requests old read as a new one).
TEST_F(Commit, ALateAcknowledgementMovesNothing) {
  for (int i = 0; i < 300; i++) Send(a_.get(), Packet(i));
  TakeFrames(1);
  CommitConnection& c = a_->connection[1];
  Inject(0, FrameOf(0, 290, 0, 0, false, {}));
  ReceiveAll(a_.get());
  ASSERT_EQ(c.outAcked, 290);
  Inject(0, FrameOf(0, 40, 0, 0, false, {}));  // 250 behind
  ReceiveAll(a_.get());
  EXPECT_EQ(c.outAcked, 290) << "a late acknowledgement moved what was acknowledged";
  // Ten requests acted on, then all acknowledged.
  for (uint32_t asked = 1; asked <= 10; asked++) Inject(0, FrameOf(0, 290, asked, 0, false, {}));
  ReceiveAll(a_.get());
  ASSERT_EQ(c.resendDone, 10u);
  Inject(0, FrameOf(0, 300, 10, 0, false, {}));
  ReceiveAll(a_.get());
  TakeFrames(1);
  ASSERT_EQ(c.outAcked, 300);
  const int32_t sent = c.outSent;
  // A copy of the frame of the third request, which acknowledged 295.
  Inject(0, FrameOf(0, 295, 3, 0, false, {}));
  ReceiveAll(a_.get());
  EXPECT_EQ(c.outAcked, 300) << "taken back";
  EXPECT_EQ(c.outSent, sent) << "sent again";
  EXPECT_EQ(c.resendDone, 10u);
  EXPECT_TRUE(TakeFrames(1).empty());
}

// A late frame's count of this side's requests the peer acted on is behind:
// it must not make the next request look acted on already.  (With 3-bit
// counters it moved the count on by up to seven, and the next request
// carried the number the peer had acted on last: it went unanswered.)
TEST_F(Commit, ALateFrameLosesNoRequest) {
  for (int i = 0; i < 10; i++) Send(a_.get(), Packet(i));
  ASSERT_EQ(ReceiveAll(b_.get()).size(), 10u);
  // Three requests of b's were acted on.
  b_->connection[0].resendAsk = 3;
  b_->connection[0].resendSeen = 3;
  a_->connection[1].resendDone = 3;
  Inject(1, FrameOf(3, 0, 0, 2, false, {}));  // a's frame from before the third
  EXPECT_TRUE(ReceiveAll(b_.get()).empty());
  // Packet 10 comes damaged: b asks for it again.
  Send(a_.get(), Packet(10));
  net_.queues[1].back().bytes[kCommitFrameHeader] ^= 1;
  EXPECT_TRUE(ReceiveAll(b_.get()).empty());
  Send(b_.get(), Packet(100));
  ASSERT_EQ(ReceiveAll(a_.get()), std::vector<Bytes>{Packet(100)});
  EXPECT_EQ(a_->connection[1].resendDone, 4u) << "the request was taken for one acted on";
  commitSelect(a_.get());
  commitTransmit(1);
  for (const Bytes& f : TakeFrames(1)) Inject(1, f);
  EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Packet(10)});
}

// A frame whose counters no peer could have written (a request more than
// one past the last acted on, or more of this side's requests acted on
// than it made) is dropped and asked for again, whatever its CRC: taken,
// it would move the count on, and the peer's next real request would read
// as one acted on already and go unanswered.
TEST_F(Commit, AFrameWithCountersNoPeerWroteIsRefused) {
  const struct {
    const char* what;
    uint32_t asked, done;
  } kRows[] = {
      {"a request two past the last acted on", 2, 0},
      {"a request far past it", 1000, 0},
      {"more requests acted on than were made", 0, 1},
  };
  for (const auto& row : kRows) {
    ResetDrivers({a_.get(), b_.get()});
    Start(nullptr);
    for (int i = 0; i < 4; i++) Send(a_.get(), Packet(i));
    TakeFrames(1);
    CommitConnection& c = a_->connection[1];
    Inject(0, FrameOf(0, 4, row.asked, row.done, false, {}));
    EXPECT_TRUE(ReceiveAll(a_.get()).empty()) << row.what;
    EXPECT_EQ(c.resendDone, 0u) << row.what << ": taken as acted on";
    EXPECT_EQ(c.outAcked, 0) << row.what << ": its acknowledgement taken";
    EXPECT_EQ(c.resendAsk, c.resendSeen + 1) << row.what << ": not asked for again";
    // The peer's real first request is answered.
    Inject(0, FrameOf(0, 1, 1, 0, false, {}));
    ReceiveAll(a_.get());
    EXPECT_EQ(c.resendDone, 1u) << row.what << ": the real request went unanswered";
  }
}

TEST_F(Commit, AnOldDuplicateIsDroppedSilently) {
  Send(a_.get(), Packet(5));
  net_.queues[1].push_back(net_.queues[1].front());
  EXPECT_EQ(ReceiveAll(b_.get()).size(), 1u);
  EXPECT_EQ(b_->connection[0].resendAsk, 0);
}

// A lost last frame goes again after 60 clock units, asking the peer too;
// packets still outstanding then go every 4 units.
TEST_F(Commit, LostFramesAreResentOnTime) {
  Send(a_.get(), Packet(1));
  TakeFrames(1);
  engineclock.store(60);
  ReceiveAll(a_.get());
  EXPECT_TRUE(TakeFrames(1).empty()) << "not before 60 units";
  engineclock.store(61);
  ReceiveAll(a_.get());
  std::vector<Bytes> again = TakeFrames(1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(HeaderOf(again[0]).sequence, 0) << "packet 0 once more";
  EXPECT_EQ(HeaderOf(again[0]).asked, 1u) << "and a resend request";
  Inject(1, again[0]);
  EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Packet(1)});

  // Three outstanding after the peer asks from 0.
  commitSelect(a_.get());
  for (int i = 2; i <= 3; i++) Send(a_.get(), Packet(i));
  TakeFrames(1);
  a_->connection[1].outSent = 0;
  a_->connection[1].lastTime = 0;
  engineclock.store(61);
  commitSelect(a_.get());
  int32_t source;
  uint8_t buffer[576];
  commitReceive(&source, buffer, sizeof buffer);
  EXPECT_EQ(TakeFrames(1).size(), 1u);
  EXPECT_EQ(a_->connection[1].lastTime, 4);
  commitReceive(&source, buffer, sizeof buffer);
  EXPECT_TRUE(TakeFrames(1).empty()) << "4 units later, not sooner";
  engineclock.store(65);
  commitReceive(&source, buffer, sizeof buffer);
  EXPECT_EQ(TakeFrames(1).size(), 1u);
  EXPECT_EQ(a_->connection[1].outSent, 3);
}

// Frames that bring no packet (old duplicates, bare acknowledgements,
// corrupt ones) do not end a receive: a machine flooded with them still
// finds the packet behind them in one call, and has read them all.
TEST_F(Commit, OneReceiveReadsPastFramesWithoutAPacket) {
  Send(a_.get(), Packet(0));
  ASSERT_EQ(ReceiveAll(b_.get()).size(), 1u);
  Bytes corrupt = Frame(1, 0, 0, Packet(1));
  corrupt[3] ^= 1;
  for (int i = 0; i < 300; i++) Inject(1, i % 3 ? Frame(0, 0, 0, Packet(0)) : corrupt);
  Inject(1, Frame(1, 0, 0, Packet(7)));
  commitSelect(b_.get());
  uint8_t buffer[576];
  int32_t source;
  ASSERT_EQ(commitReceive(&source, buffer, sizeof buffer), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), Packet(7));
  EXPECT_EQ(source, 0);
  EXPECT_EQ(net_.Pending(1), 0);
}

// A flood of frames without a packet does not hold a receive for ever: it
// reads at most so many, then returns, and the packet behind them comes
// with a later call.
TEST_F(Commit, AFloodOfFramesWithoutAPacketEndsAReceive) {
  Send(a_.get(), Packet(0));
  ASSERT_EQ(ReceiveAll(b_.get()).size(), 1u);
  for (int i = 0; i < 3000; i++) Inject(1, Frame(0, 0, 0, Packet(0)));
  Inject(1, Frame(1, 0, 0, Packet(7)));
  commitSelect(b_.get());
  uint8_t buffer[576];
  int32_t source;
  EXPECT_EQ(commitReceive(&source, buffer, sizeof buffer), 0);
  EXPECT_GT(net_.Pending(1), 1);
  EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Packet(7)});
}

// A receiver that finds a gap asks for a resend in its next frame to the
// sender, not at the time-out: every 8 units while the request is
// unanswered, with the last packet it sent again.  The sender, rewound,
// sends what was lost just as soon.
TEST_F(Commit, AResendRequestIsPromptedEvery8Units) {
  Send(b_.get(), Packet(9));
  ASSERT_EQ(ReceiveAll(a_.get()), std::vector<Bytes>{Packet(9)});
  Send(a_.get(), Packet(0));
  Send(a_.get(), Packet(1));
  net_.queues[1].pop_front();
  EXPECT_TRUE(ReceiveAll(b_.get()).empty());
  std::vector<Bytes> prompts;
  for (int32_t clock = 1; clock <= 16; clock++) {
    engineclock.store(clock);
    ReceiveAll(b_.get());
    for (Bytes& f : TakeFrames(0)) {
      EXPECT_TRUE(clock == 8 || clock == 16) << "a prompt at " << clock;
      prompts.push_back(f);
    }
  }
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(HeaderOf(prompts[0]).asked, 1u) << "the request";
  EXPECT_EQ(HeaderOf(prompts[0]).ack, 0) << "expects packet 0";
  Inject(0, prompts[0]);
  ReceiveAll(a_.get());
  for (const Bytes& f : TakeFrames(1)) Inject(1, f);
  EXPECT_EQ(ReceiveAll(b_.get()), (std::vector<Bytes>{Packet(0), Packet(1)})) << "long before the time-out";
}

TEST_F(Commit, SwitchedOffResendsSendNothingMore) {
  commitSelect(a_.get());
  commitSetTimeouts(0x3FFFFFFF, 0x3FFFFFFF);
  Send(a_.get(), Packet(1));
  TakeFrames(1);
  engineclock.store(1 << 29);
  ReceiveAll(a_.get());
  EXPECT_TRUE(TakeFrames(1).empty());
}

TEST_F(Commit, AnIdenticalPacketSharesItsCopy) {
  Send(a_.get(), Packet(1, 40));
  int64_t used = a_->ringWritten;
  Send(a_.get(), Packet(1, 40));
  EXPECT_EQ(a_->ringWritten, used);
  Send(a_.get(), Packet(2, 40));
  EXPECT_EQ(a_->ringWritten, used + 40);
  EXPECT_EQ(ReceiveAll(b_.get()).size(), 3u);
}

// A packet longer than the caller's buffer is dropped (its number used up,
// so what follows still comes); frames too short or whose lengths run past
// their end are asked for again.
TEST_F(Commit, FramesOutsideTheirLimits) {
  Send(a_.get(), Packet(1, 600));
  Send(a_.get(), Packet(2));
  EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Packet(2)});

  const Bytes kBad[] = {
      Bytes{0, 0, 0, 0},                          // shorter than any frame
      Frame(2, 0x80, 0, {}),                      // two packets, no length
      Frame(2, 0x80, 0, {0xFF, 0x7F, 1, 2}),      // first length past the end
      Frame(2, 0x80, 0, {0xFF, 0xFF, 1, 2}),      // negative first length
  };
  for (const Bytes& bad : kBad) {
    b_->connection[0].resendAsk = 0;
    Inject(1, bad);
    EXPECT_TRUE(ReceiveAll(b_.get()).empty());
    EXPECT_EQ(b_->connection[0].resendAsk, 1) << bad.size();
    EXPECT_EQ(b_->connection[0].inExpected, 2);
  }
  Inject(1, Frame(2, 0x80, 0, {1, 0, 5, 6}));
  EXPECT_EQ(ReceiveAll(b_.get()), (std::vector<Bytes>{Bytes{5}, Bytes{6}}));
  // A second packet is given to the next call only if that call's buffer
  // holds it.
  Inject(1, Frame(4, 0x80, 0, {1, 0, 7, 8, 9, 10}));
  commitSelect(b_.get());
  uint8_t buffer[4] = {};
  int32_t source;
  EXPECT_EQ(commitReceive(&source, buffer, 4), 1);
  EXPECT_EQ(commitReceive(&source, buffer, 2), 0) << "dropped, its number used";
  EXPECT_EQ(b_->connection[0].inExpected, 6);
}

// What is not sent at all, nor counted: a packet to this side itself or to
// a player outside the game, an empty one, or one longer than a frame
// holds.  The longest a frame holds goes, and comes out of a buffer it
// fills.
TEST_F(Commit, PacketsThatAreNotSent) {
  const int32_t kLongest = plt::kCommBufferSize - kCommitFrameOne;
  const struct {
    const char* what;
    int32_t to;
    int32_t length;
  } kRows[] = {
      {"to itself", 0, 6}, {"outside the game", 2, 6}, {"empty", 1, 0}, {"too long", 1, kLongest + 1},
  };
  const Bytes data(size_t(kLongest + 1), 7);
  commitSelect(a_.get());
  for (const auto& row : kRows) {
    commitSend(row.to, data.data(), row.length);
    EXPECT_EQ(net_.Pending(0) + net_.Pending(1), 0) << row.what;
    EXPECT_EQ(commitUnacknowledged(row.to), 0) << row.what;
  }
  Send(a_.get(), Bytes(size_t(kLongest), 8));
  EXPECT_EQ(ReceiveAll(b_.get(), kLongest), std::vector<Bytes>{Bytes(size_t(kLongest), 8)});
}

// A packet as long as the receiver's buffer comes, alone in its frame or
// either of two; one byte longer it is dropped there.
TEST_F(Commit, APacketAsLongAsTheBufferComes) {
  const Bytes kFirst = Packet(1, 100), kSecond = Packet(2, 100);
  Bytes two = {100, 0};
  two.insert(two.end(), kFirst.begin(), kFirst.end());
  two.insert(two.end(), kSecond.begin(), kSecond.end());
  for (int32_t size : {100, 99}) {
    uint8_t next = uint8_t(b_->connection[0].inExpected);
    Inject(1, Frame(next, 0, 0, kFirst));
    Inject(1, Frame(uint8_t(next + 1), 0x80, 0, two));
    Inject(1, Frame(uint8_t(next + 3), 0, 0, {7}));
    std::vector<Bytes> want = {Bytes{7}};
    if (size == 100) want = {kFirst, kFirst, kSecond, Bytes{7}};
    EXPECT_EQ(ReceiveAll(b_.get(), size), want) << size;
  }
}

// Two packets go in one frame only when both fit in it.
TEST_F(Commit, TwoPacketsShareAFrameOnlyWhenTheyFit) {
  const int32_t kRoom = plt::kCommBufferSize - kCommitFrameTwo;
  for (int32_t second : {kRoom - 1000, kRoom - 999}) {
    ResetDrivers({a_.get(), b_.get()});
    Start(nullptr);
    Send(a_.get(), Packet(0, 1000));
    Send(a_.get(), Packet(1, size_t(second)));
    TakeFrames(1);
    commitSelect(a_.get());
    a_->connection[1].outSent = 0;  // as after a resend request
    commitTransmit(1);
    commitTransmit(1);
    std::vector<Bytes> frames = TakeFrames(1);
    EXPECT_EQ(frames.size(), second == kRoom - 1000 ? 1u : 2u) << second;
    for (const Bytes& f : frames) {
      EXPECT_LE(f.size(), size_t(plt::kCommBufferSize));
      Inject(1, f);
    }
    EXPECT_EQ(ReceiveAll(b_.get(), plt::kCommBufferSize), (std::vector<Bytes>{Packet(0, 1000), Packet(1, size_t(second))}))
        << second;
  }
}

// A packet stored across the ring's end goes whole, and again while its
// bytes last: until a whole ring's bytes were written from its start on.
TEST_F(Commit, APacketAcrossTheRingsEndGoesWhole) {
  Bytes packet;
  for (int i = 0; i < 200; i++) packet.push_back(uint8_t(i * 7 + 1));
  a_->ringWritten = kCommitRingSize - 84;
  Send(a_.get(), packet);
  EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{packet});
  a_->ringWritten += kCommitRingSize - 200;
  a_->connection[1].outSent = 0;
  commitSelect(a_.get());
  commitTransmit(1);
  std::vector<Bytes> again = TakeFrames(1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(PayloadOf(again[0]), packet);
  a_->ringWritten++;
  a_->connection[1].outSent = 0;
  ErrorCatcher errors;
  commitSelect(a_.get());
  commitTransmit(1);
  EXPECT_EQ(errors.message(), "Lost the connection to player 2: packet 0 can no longer be resent");
}

// Player 1 counts like any other peer: what player 2 sent it and it lacks
// is in the backlog and the bytes unacknowledged until it acknowledges it,
// and player 2's departure goes to it.
TEST_F(Commit, ThePeerOfTheSecondPlayerCounts) {
  for (int i = 0; i < 5; i++) Send(b_.get(), Packet(i, 100));
  ASSERT_EQ(ReceiveAll(a_.get()).size(), 5u);
  const struct {
    int ack;
    int32_t lacking;
  } kSteps[] = {{0, 5}, {2, 3}, {5, 0}};
  for (size_t step = 0; step < 3; step++) {
    if (step > 0) Inject(1, Frame(int64_t(step - 1), 0, kSteps[step].ack, {}));
    ReceiveAll(b_.get());
    commitSelect(b_.get());
    int32_t lacking = kSteps[step].lacking;
    EXPECT_EQ(commitBacklog(), lacking);
    EXPECT_EQ(commitUnacknowledged(0), lacking);
    EXPECT_EQ(commitUnacknowledgedBytes(), lacking * 100);
    EXPECT_EQ(commitAllAcknowledged(), lacking == 0);
  }
  commitSelect(b_.get());
  commitLeave();
  EXPECT_EQ(ReceiveAll(a_.get()), std::vector<Bytes>{Bytes({255, 1})});
}

// A resend of a packet whose bytes the ring has since reused ends the game
// instead of sending other bytes under its number.
TEST_F(Commit, ResendingAnOverwrittenPacketIsFatal) {
  for (int i = 0; i < 200; i++) Send(a_.get(), Packet(i, 100));
  EXPECT_EQ(ResendAllAfterTheRingWrapped(), "Lost the connection to player 2: packet 0 can no longer be resent");
}

// A peer that left the game never acknowledges what it was sent last: once
// it has left, those packets count in neither the backlog nor the bytes
// unacknowledged, the players still in the game lack no acknowledgement, and
// a resend after the ring has reused their bytes gives them up without
// ending the game.
TEST_F(Commit, APeerThatLeftIsGivenUp) {
  for (int i = 0; i < 100; i++) Send(a_.get(), Packet(i, 100));
  commitSelect(a_.get());
  EXPECT_EQ(commitBacklog(), 100);
  EXPECT_EQ(commitUnacknowledgedBytes(), 100 * 100);
  commitPeerLeft(1);
  EXPECT_EQ(commitBacklog(), 0);
  EXPECT_EQ(commitUnacknowledgedBytes(), 0);
  EXPECT_FALSE(commitAllAcknowledged()) << "it may still wait for them";
  for (int i = 100; i < 200; i++) Send(a_.get(), Packet(i, 100));
  EXPECT_EQ(ResendAllAfterTheRingWrapped(), "");
  commitSelect(a_.get());
  EXPECT_TRUE(commitAllAcknowledged());
}

// A machine that ends waits for a peer to acknowledge what it must have
// (all before the last mark), not what went after, whether the peer left
// or not (one that left may wait at its barrier for it); one taken for
// gone is not waited for, though it was heard a moment ago.  How long a
// silent peer is waited for is the network layer's (by the wall clock).
TEST_F(Commit, AnEndingMachineAwaitsWhatAPeerNeeds) {
  Send(a_.get(), Packet(1));
  commitNeedArrival(1);
  Send(a_.get(), Packet(2));
  TakeFrames(1);
  EXPECT_TRUE(commitAwaitsArrival(1));
  EXPECT_FALSE(commitAwaitsArrival(0)) << "itself";
  EXPECT_FALSE(commitAwaitsArrival(7)) << "no such peer";
  // b has the first packet only.
  Inject(0, Frame(0, 0, 1, {9}));
  EXPECT_EQ(ReceiveAll(a_.get()), std::vector<Bytes>{Bytes{9}});
  EXPECT_FALSE(commitAwaitsArrival(1));
  EXPECT_FALSE(commitAllAcknowledged());

  commitNeedArrival(1);
  commitPeerLeft(1);
  EXPECT_TRUE(commitAwaitsArrival(1)) << "one that left may still wait";
  // The same from the other side: player 2 awaits player 1.
  Send(b_.get(), Packet(3));
  commitNeedArrival(0);
  EXPECT_TRUE(commitAwaitsArrival(0));
}

TEST_F(Commit, APeerTakenForGoneIsNotAwaited) {
  Send(a_.get(), Packet(1));
  commitNeedArrival(1);
  Inject(0, Frame(0, 0, 0, {9}));
  ReceiveAll(a_.get());
  EXPECT_TRUE(commitAwaitsArrival(1));
  commitPeerGone(1);
  EXPECT_FALSE(commitAwaitsArrival(1));
  EXPECT_EQ(commitBacklog(), 0);
}

// A hushed peer (one silent a while) gets no resends at the time-out and no
// prompts: a stopped machine's socket would fill with them and lose what
// comes after.  commitSpeak still reaches it, and once it is heard again
// the time-out resends at once.
TEST_F(Commit, AHushedPeerGetsOnlyWhatIsSpoken) {
  Send(a_.get(), Packet(1));
  TakeFrames(1);
  commitSelect(a_.get());
  commitHush(1, true);
  for (int32_t clock : {61, 130, 200, 400}) {
    engineclock.store(clock);
    ReceiveAll(a_.get());
    commitSelect(a_.get());
    commitAcknowledge(1);
  }
  EXPECT_TRUE(TakeFrames(1).empty()) << "no time-out, prompt or acknowledgement";
  commitSpeak(1);
  std::vector<Bytes> spoken = TakeFrames(1);
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(HeaderOf(spoken[0]).sequence, 0) << "the last packet again";
  commitHush(1, false);
  ReceiveAll(a_.get());
  EXPECT_EQ(TakeFrames(1).size(), 1u) << "the time-out, long past";
}

// A frame that only carries this side's acknowledgement goes empty when the
// peer has the packet it is sent under: a waiting machine sends one every
// few units, and its last packet may be half a kilobyte.  One the peer may
// lack still goes whole.
TEST_F(Commit, AFrameForAPacketThePeerHasGoesEmpty) {
  Send(a_.get(), Packet(1, 500));
  commitSelect(a_.get());
  commitSpeak(1);
  ASSERT_EQ(net_.queues[1].size(), 2u);
  EXPECT_EQ(net_.queues[1].back().bytes.size(), size_t(kCommitFrameOne + 500)) << "not yet acknowledged";
  EXPECT_EQ(ReceiveAll(b_.get()).size(), 1u);
  Send(b_.get(), Packet(2));
  ReceiveAll(a_.get());
  commitSelect(a_.get());
  commitSpeak(1);
  std::vector<Bytes> spoken = TakeFrames(1);
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(spoken[0].size(), size_t(kCommitFrameOne)) << "acknowledged, yet sent whole";
  EXPECT_EQ(HeaderOf(spoken[0]).sequence, 0) << "under the last packet's number";
  EXPECT_EQ(HeaderOf(spoken[0]).ack, 1) << "with this side's acknowledgement";
  Inject(1, spoken[0]);
  EXPECT_TRUE(ReceiveAll(b_.get()).empty()) << "an old duplicate to the peer";
}

// A packet of no bytes is none: the frames for a packet the sender takes
// for had go empty, and a receiver that lacks it (the acknowledgement was
// damaged or forged) stops before it and asks for it again, whether it
// stands alone in its frame or first or second of two.
TEST_F(Commit, AnEmptyPacketIsNoneToAPeerThatLacksIt) {
  const struct {
    const char* what;
    Bytes frame;  // under the number expected, 0
    std::vector<Bytes> given;
    int32_t expected;
  } kRows[] = {
      {"alone", Frame(0, 0, 0, {}), {}, 0},
      {"first of two", Frame(0, 0x80, 0, {0, 0, 7}), {}, 0},
      {"second of two", Frame(0, 0x80, 0, {1, 0, 7}), {Bytes{7}}, 1},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    ResetDrivers({a_.get(), b_.get()});
    Start(nullptr);
    Inject(1, row.frame);
    EXPECT_EQ(ReceiveAll(b_.get()), row.given);
    EXPECT_EQ(b_->connection[0].inExpected, row.expected);
    EXPECT_EQ(b_->connection[0].resendAsk, 1) << "asked for again";
    Inject(1, Frame(uint8_t(row.expected), 0, 0, {9}));
    EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Bytes{9}}) << "the packet itself, when it comes";
  }
}

// An acknowledgement of packets the peer lacks (a damaged frame whose CRC
// still fits, or a forged one) loses none of them: the frames that then
// go empty are not taken for them, the peer asks for them, and the sender
// takes the acknowledgement back and sends them again.
TEST_F(Commit, PacketsBehindAWrongAcknowledgementStillCome) {
  const struct {
    const char* what;
    std::vector<int> lost;  // of the first four
    int after;              // packets sent after the acknowledgement
  } kRows[] = {
      {"all lost", {0, 1, 2, 3}, 0},
      {"the last lost", {3}, 0},
      {"the first lost", {0}, 0},
      {"all lost, more sent after", {0, 1, 2, 3}, 3},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    ResetDrivers({a_.get(), b_.get()});
    Start(nullptr);
    // b has a packet of its own to carry its requests.
    Send(b_.get(), Packet(100));
    ASSERT_EQ(ReceiveAll(a_.get()).size(), 1u);
    for (int i = 0; i < 4; i++) {
      Send(a_.get(), Packet(i));
      if (std::find(row.lost.begin(), row.lost.end(), i) != row.lost.end()) net_.queues[1].pop_back();
    }
    Inject(0, Frame(0, 0, 4, {}));  // an old duplicate that acknowledges all four
    ReceiveAll(a_.get());
    ASSERT_EQ(a_->connection[1].outAcked, 4);
    for (int i = 4; i < 4 + row.after; i++) Send(a_.get(), Packet(i));
    std::vector<Bytes> want;
    for (int i = 0; i < 4 + row.after; i++) want.push_back(Packet(i));
    ErrorCatcher errors;
    EXPECT_EQ(RunClock(1, 1000), want);
    EXPECT_EQ(errors.message(), "");
    EXPECT_EQ(a_->connection[1].outAcked, 4 + row.after);
  }
}

// A late copy of a resend request (delayed or reordered on the way), or a
// forged one, from a packet the peer has acknowledged ends nothing.  The
// late copy's request was acted on already: nothing goes again (with 3-bit
// counters a copy eight requests old was a new request).  A forged new
// one, while the packets from there on are the last few the ring holds,
// sends them again and the peer drops them as old duplicates; further
// back, or once the ring has reused their bytes, it is ignored (its counter
// is not told back as acted on).  Either way the peer gets every packet
// once, in order, and the game goes on.
TEST_F(Commit, ALateResendRequestForWhatThePeerHasEndsNothing) {
  const struct {
    const char* what;
    int more;  // packets sent after both requests
    size_t size;
    bool forged;
    bool resent;  // the packets from the request's on go again
  } kRows[] = {
      {"a few packets on", 5, 6, false, false},
      {"a hundred packets on", 100, 6, false, false},
      {"a few long packets on, past the ring", 20, 1000, false, false},
      {"after the ring went round", 200, 100, false, false},
      {"forged, a few packets on", 5, 6, true, true},
      {"forged, after the ring went round", 200, 100, true, false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    const int32_t size = std::max(576, int32_t(row.size));
    ResetDrivers({a_.get(), b_.get()});
    Start(nullptr);
    Send(b_.get(), Packet(100));
    ASSERT_EQ(ReceiveAll(a_.get()).size(), 1u);
    // Packet 0 is lost; b finds the gap at packet 1 and asks from 0.
    Send(a_.get(), Packet(0));
    net_.queues[1].pop_back();
    Send(a_.get(), Packet(1));
    std::vector<Bytes> got = ReceiveAll(b_.get());
    engineclock.store(8);
    ReceiveAll(b_.get());
    std::vector<Bytes> asked = TakeFrames(0);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(HeaderOf(asked[0]).asked, 1u) << "the request";
    ASSERT_EQ(HeaderOf(asked[0]).ack, 0) << "from packet 0";
    Inject(0, asked[0]);
    for (Bytes& p : RunClock(9, 100)) got.push_back(std::move(p));
    // Packet 2 is lost too: b's next request is a new one.
    Send(a_.get(), Packet(2));
    net_.queues[1].pop_back();
    Send(a_.get(), Packet(3));
    for (Bytes& p : RunClock(101, 200)) got.push_back(std::move(p));
    ASSERT_GT(a_->connection[1].resendDone, 1u) << "the first request's counter is no longer the one acted on";
    for (int i = 4; i < 4 + row.more; i++) {
      Send(a_.get(), Packet(i, row.size));
      for (Bytes& p : ReceiveAll(b_.get(), size)) got.push_back(std::move(p));
    }
    for (Bytes& p : RunClock(201, 300, size)) got.push_back(std::move(p));
    ASSERT_EQ(a_->connection[1].outAcked, 4 + row.more) << "b has acknowledged everything";
    // The first request's copy comes now.
    Bytes late = row.forged ? FrameOf(0, 0, a_->connection[1].resendDone + 1, 0, false, {}) : asked[0];
    const uint32_t done = a_->connection[1].resendDone;
    ErrorCatcher errors;
    Inject(0, late);
    ReceiveAll(a_.get());
    engineclock.store(330);  // the time-out's frame
    ReceiveAll(a_.get());
    std::vector<Bytes> answer = TakeFrames(1);
    bool resent = std::any_of(answer.begin(), answer.end(), [](const Bytes& f) { return f.size() > kCommitFrameOne; });
    EXPECT_EQ(resent, row.resent);
    // An ignored request is not told back as acted on.
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(HeaderOf(answer.back()).done, done + (row.resent ? 1 : 0));
    for (const Bytes& f : answer) Inject(1, f);
    for (Bytes& p : RunClock(331, 400, size)) got.push_back(std::move(p));
    EXPECT_EQ(errors.message(), "") << "with nothing unacknowledged";
    for (int i = 4 + row.more; i < 7 + row.more; i++) Send(a_.get(), Packet(i, row.size));
    for (Bytes& p : RunClock(401, 600, size)) got.push_back(std::move(p));
    EXPECT_EQ(errors.message(), "");
    std::vector<Bytes> want;
    for (int i = 0; i < 4; i++) want.push_back(Packet(i));
    for (int i = 4; i < 7 + row.more; i++) want.push_back(Packet(i, row.size));
    EXPECT_EQ(got, want);
    EXPECT_EQ(a_->connection[1].outAcked, 7 + row.more);
  }
}

// A leaver's farewell to a peer that lacks some of its packets, through a
// link that loses 3 datagrams in 10 (and repeats and holds back some): the
// peer gets every one of them, in order, whether it expects the packet
// after what it acknowledged or a later one (its acknowledgements were
// lost), in no more frames than a socket holds.  When that many frames
// cannot carry them, or the ring has reused the bytes of some, only the
// frame of the last two packets and that of the last alone go: a peer that
// lacks no more than those gets them, one that lacks more sees them beyond
// its loss.
TEST_F(Commit, AFarewellBringsAPeerWhatItLacksInOrder) {
  const struct {
    const char* what;
    int sent, has, acknowledged;  // packets sent, those the peer has, those it acknowledged
    size_t size;                  // of each packet
    bool lastTwo;                 // only the last two go
  } kRows[] = {
      {"lacks every one", 20, 0, 0, 6, false},
      {"lacks the last 20", 30, 10, 10, 6, false},
      {"has one more than it acknowledged", 30, 11, 10, 6, false},
      {"has three more than it acknowledged", 30, 13, 10, 6, false},
      {"lacks one", 8, 7, 7, 6, false},
      {"lacks 40: fewer copies", 40, 0, 0, 6, false},
      {"lacks 43: one frame too many", 43, 0, 0, 6, true},
      {"lacks 60: too many frames", 60, 0, 0, 6, true},
      {"lacks what the ring reused", 200, 10, 10, 100, true},
      // The peer has more than it acknowledged: all but the last ones.
      {"too many frames, lacks the last two", 60, 58, 0, 6, true},
      {"too many frames, lacks the last", 60, 59, 0, 6, true},
      {"ring reused, lacks the last two", 200, 198, 10, 100, true},
      {"ring reused, lacks the last", 200, 199, 10, 100, true},
      {"ring reused, lacks the last two, each a frame's worth", 30, 28, 10, 1100, true},
      {"ring reused, lacks the last, each a frame's worth", 30, 29, 10, 1100, true},
  };
  static std::vector<std::pair<int32_t, Bytes>> ahead;
  constexpr int kCopies = 10;
  for (const auto& row : kRows) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
      SCOPED_TRACE(::testing::Message() << row.what << ", seed " << seed);
      ResetDrivers({a_.get(), b_.get()});
      net_.queues[0].clear();
      net_.queues[1].clear();
      Start(nullptr);
      for (int i = 0; i < row.sent; i++) Send(a_.get(), Packet(i, row.size));
      std::vector<Bytes> frames = TakeFrames(1);
      ASSERT_EQ(frames.size(), size_t(row.sent)) << "a frame each";
      const int32_t size = std::max(576, int32_t(row.size));
      for (int i = 0; i < row.has; i++) Inject(1, frames[size_t(i)]);
      size_t had = 0;
      while (!net_.queues[1].empty()) had += ReceiveAll(b_.get(), size).size();
      ASSERT_EQ(had, size_t(row.has));
      TakeFrames(0);
      // The acknowledgement that reached the leaver, on a frame ahead.
      Inject(0, Frame(255, 0, row.acknowledged, {1}));
      ReceiveAll(a_.get());
      ASSERT_EQ(a_->connection[1].outAcked, row.acknowledged);
      // The farewell goes through the faults.
      plt::NetFaults faults{.seed = seed, .drop = 30, .duplicate = 5, .delay = 10};
      counts_[0] = {};
      links_[0] = plt::MakeFaultyLink(net_.Link(0), faults, &counts_[0]);
      plt::NetDriverAttach(&a_->block, links_[0].get(), 0, 2);
      commitSelect(a_.get());
      ErrorCatcher errors;
      commitFarewell(1, kCopies);
      EXPECT_EQ(errors.message(), "");
      EXPECT_LE(counts_[0].sent, kCommitFarewellMostFrames);
      EXPECT_GT(counts_[0].dropped, 0) << "the link lost some";

      ahead.clear();
      b_->aheadWatch = [](int32_t, int32_t by, const uint8_t* packet, int32_t length) {
        ahead.emplace_back(by, Bytes(packet, packet + length));
      };
      std::vector<Bytes> got;
      while (!net_.queues[1].empty() || b_->pendingWaiting)
        for (Bytes& p : ReceiveAll(b_.get(), size)) got.push_back(std::move(p));
      b_->aheadWatch = nullptr;
      if (row.lastTwo) {
        EXPECT_EQ(counts_[0].sent, 2 * kCopies) << "the frame of the last two, and of the last";
      }
      if (!row.lastTwo || row.sent - row.has <= 2) {
        std::vector<Bytes> want;
        for (int i = row.has; i < row.sent; i++) want.push_back(Packet(i, row.size));
        EXPECT_EQ(got, want);
        EXPECT_EQ(b_->connection[0].inExpected, row.sent);
      } else {
        EXPECT_TRUE(got.empty());
        // Each packet of it, as far ahead as it lies.
        const Bytes last = Packet(row.sent - 1, row.size), before = Packet(row.sent - 2, row.size);
        int32_t lastAhead = row.sent - 1 - row.has;
        auto seen = [&](int32_t by, const Bytes& p) {
          return std::find(ahead.begin(), ahead.end(), std::make_pair(by, p)) != ahead.end();
        };
        EXPECT_TRUE(seen(lastAhead - 1, before) && seen(lastAhead, last));
      }
    }
  }
}

// The packets of a frame that comes after a loss cannot be delivered until
// the lost ones are resent; the watch sees them all the same (a leaver's
// departure there tells that it left), with how far ahead each lies.
// Frames in sequence, old duplicates and corrupt frames are not shown to it.
TEST_F(Commit, FramesAheadOfTheSequenceAreShownToTheWatch) {
  static std::vector<Bytes> seen;
  static std::vector<int32_t> aheads;
  seen.clear();
  aheads.clear();
  b_->aheadWatch = [](int32_t player, int32_t ahead, const uint8_t* packet, int32_t length) {
    EXPECT_EQ(player, 0);
    aheads.push_back(ahead);
    seen.emplace_back(packet, packet + length);
  };
  Send(a_.get(), Packet(0));
  Send(a_.get(), Packet(1));
  std::vector<Bytes> frames = TakeFrames(1);
  ASSERT_EQ(frames.size(), 2u);
  Inject(1, frames[0]);
  EXPECT_EQ(ReceiveAll(b_.get()).size(), 1u);
  Inject(1, frames[0]);
  Bytes corrupt = Frame(5, 0, 0, {7, 0, 0, 0, 0});
  corrupt[3] ^= 1;
  Inject(1, corrupt);
  EXPECT_TRUE(ReceiveAll(b_.get()).empty());
  EXPECT_TRUE(seen.empty()) << "in sequence, an old duplicate, a corrupt frame";
  Inject(1, Frame(3, 0, 0, {7, 0, 0, 0, 0}));
  Inject(1, Frame(4, 0x80, 0, {1, 0, 250, 255, 0}));  // a barrier, then an abort
  EXPECT_TRUE(ReceiveAll(b_.get()).empty());
  EXPECT_EQ(seen, (std::vector<Bytes>{{7, 0, 0, 0, 0}, {250}, {255, 0}}));
  EXPECT_EQ(aheads, (std::vector<int32_t>{2, 3, 4})) << "packet 1 is the one expected";
  Inject(1, frames[1]);
  EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Packet(1)}) << "the lost one, when it comes";
  b_->aheadWatch = nullptr;
}

// In a game of three a machine may send one peer nothing for minutes (a
// master/slave slave sends the other slaves nothing but barriers) while what
// it sends another reuses the ring.  The last packet to the quiet peer,
// which it has, still goes again to carry acknowledgements (at the resend
// time-out, or to be heard), empty and after its bytes are gone too: an old
// duplicate that the peer hears and drops.
TEST(CommitOfThree, AFrameToAPeerOutlivesTheBytesOfItsLastPacket) {
  engineclock.store(0);
  plt::MemoryNetwork net(3);
  std::unique_ptr<plt::DatagramLink> links[3];
  std::unique_ptr<CommitState> states[3];
  for (int side = 0; side < 3; side++) {
    states[side] = std::make_unique<CommitState>();
    commitSelect(states[side].get());
    commitResetState();
    links[side] = net.Link(side);
    plt::NetDriverAttach(&states[side]->block, links[side].get(), side, 3);
    commitStart(side, 3);
  }
  uint8_t buffer[plt::kCommBufferSize];
  int32_t source;
  auto receive = [&](int side) {
    commitSelect(states[side].get());
    return commitReceive(&source, buffer, sizeof buffer);
  };
  const uint8_t kBarrier = 1;
  commitSelect(states[1].get());
  commitSend(2, &kBarrier, 1);
  ASSERT_EQ(receive(2), 1);
  commitSelect(states[2].get());
  commitSend(1, &kBarrier, 1);
  ASSERT_EQ(receive(1), 1);
  ASSERT_EQ(states[1]->connection[2].outAcked, 1);
  // Player 2's inputs to player 1 wrap the ring.
  uint8_t input[100] = {};
  commitSelect(states[1].get());
  for (int i = 0; i < 2 * kCommitRingSize / 100; i++) {
    input[0] = uint8_t(i);
    commitSend(0, input, sizeof input);
  }
  net.queues[0].clear();
  ErrorCatcher errors;
  commitSelect(states[1].get());
  commitAcknowledge(2);
  engineclock.store(100);
  receive(1);
  EXPECT_EQ(errors.message(), "");
  ASSERT_EQ(net.Pending(2), 2) << "at once, and at the time-out";
  int64_t heard = states[2]->connection[1].framesHeard;
  engineclock.store(0);  // no time-out of player 3's own
  EXPECT_EQ(receive(2), 0);
  EXPECT_EQ(net.Pending(2), 0);
  EXPECT_EQ(states[2]->connection[1].framesHeard, heard + 2);
  EXPECT_EQ(states[2]->connection[1].inExpected, 1);
  EXPECT_EQ(states[2]->connection[1].resendAsk, 0) << "dropped as old, not asked for";
  ResetDrivers({states[0].get(), states[1].get(), states[2].get()});
}

// The abort goes to a peer that left too (it may wait for its last
// packets), but only one still in the game counts as told.
TEST_F(Commit, LeavingTellsThePeer) {
  for (bool left : {false, true}) {
    commitSelect(a_.get());
    if (left) commitPeerLeft(1);
    EXPECT_EQ(commitLeave(), left ? 0 : 1) << (left ? "the peer left" : "the peer plays");
    EXPECT_EQ(ReceiveAll(b_.get()), std::vector<Bytes>{Bytes({255, 0})}) << (left ? "the peer left" : "the peer plays");
  }
}

// Each fault the driver can inject, and all of them at once: both sides send
// a stream while the clock runs, and each gets the other's stream whole, in
// order, once.
TEST_F(Commit, CarriesThroughEveryFault) {
  const struct {
    const char* name;
    plt::NetFaults faults;
  } kRows[] = {
      {"drop", {.seed = 3, .drop = 30}},
      {"duplicate", {.seed = 4, .duplicate = 40}},
      {"corrupt", {.seed = 5, .corrupt = 25}},
      {"delay", {.seed = 6, .delay = 40, .delayCalls = 12}},
      {"reorder", {.seed = 7, .reorder = 40}},
      {"all", {.seed = 8, .drop = 15, .duplicate = 10, .corrupt = 10, .delay = 15, .reorder = 15}},
  };
  constexpr int kPackets = 400;
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.name);
    net_.queues[0].clear();
    net_.queues[1].clear();
    counts_[0] = counts_[1] = {};
    engineclock.store(0);
    Start(&r.faults);
    std::vector<Bytes> got[2];
    int step = 0;
    for (; step < 40000 && (got[0].size() < kPackets || got[1].size() < kPackets); step++) {
      engineclock.store(step);
      if (step < kPackets) {
        Send(a_.get(), Packet(step, 8 + step % 20));
        Send(b_.get(), Packet(step + 1000, 8 + step % 7));
      }
      for (const Bytes& p : ReceiveAll(b_.get())) got[1].push_back(p);
      for (const Bytes& p : ReceiveAll(a_.get())) got[0].push_back(p);
    }
    ASSERT_EQ(got[1].size(), size_t(kPackets));
    ASSERT_EQ(got[0].size(), size_t(kPackets));
    for (int i = 0; i < kPackets; i++) {
      ASSERT_EQ(got[1][size_t(i)], Packet(i, size_t(8 + i % 20))) << i;
      ASSERT_EQ(got[0][size_t(i)], Packet(i + 1000, size_t(8 + i % 7))) << i;
    }
    int64_t faulted = counts_[0].dropped + counts_[0].duplicated + counts_[0].corrupted + counts_[0].delayed +
                      counts_[0].reordered;
    EXPECT_GT(faulted, 20) << "the faults happened";
  }
}

}  // namespace
