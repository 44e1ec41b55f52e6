// The multiplayer driver: the word that names it, the faults, the block's
// commands over the in-memory network, what each injected fault does, and
// the host's UDP link on the loopback (only the game's players are heard,
// nothing over the frame limit).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/netdriver.h"
#include "tests/support/udp_ports.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(NetDescriptor, Forms) {
  plt::NetDescriptor d;
  std::string error;
  // The short form puts the players on the loopback at consecutive ports: base 40000 with three
  // players gives 40000, 40001 and 40002. me counts from 1, the players vector from 0.
  ASSERT_TRUE(plt::ParseNetDescriptor("udp:2:3:40000", &d, &error)) << error;
  EXPECT_EQ(d.me, 2);
  EXPECT_EQ(d.count, 3);
  ASSERT_EQ(d.players.size(), 3u);
  EXPECT_EQ(d.players[0].host, "127.0.0.1");
  EXPECT_EQ(d.players[2].port, 40002);

  ASSERT_TRUE(plt::ParseNetDescriptor("UDP:1:2:10.0.0.5:5000,game-b.lan:5001", &d, &error)) << error;
  EXPECT_EQ(d.me, 1);
  EXPECT_EQ(d.players[0].host, "10.0.0.5");
  EXPECT_EQ(d.players[0].port, 5000);
  EXPECT_EQ(d.players[1].host, "game-b.lan");
  EXPECT_EQ(d.players[1].port, 5001);

  ASSERT_TRUE(plt::ParseNetDescriptor("udp:1:1:7000", &d, &error)) << error;
  EXPECT_EQ(d.count, 1);
}

TEST(NetDescriptor, Mistakes) {
  // A row holds only the reason; the check below puts net and the word in front. The base port is
  // limited by the count: 65535 with two players would need port 65536. Host names are compared
  // without regard to case, so a:1 and A:1 are one address.
  const struct {
    const char* word;
    const char* error;
  } kRows[] = {
      {"", "expected udp:ME:COUNT:PORT or udp:ME:COUNT:HOST:PORT,..."},
      {"tcp:1:2:5000", "expected udp:ME:COUNT:PORT or udp:ME:COUNT:HOST:PORT,..."},
      {"0x1234abcd", "expected udp:ME:COUNT:PORT or udp:ME:COUNT:HOST:PORT,..."},
      {"udp:1:9:5000", "the player count must be 1 to 8"},
      {"udp:1:0:5000", "the player count must be 1 to 8"},
      {"udp:3:2:5000", "this player's number must be 1 to the player count"},
      {"udp:0:2:5000", "this player's number must be 1 to the player count"},
      {"udp:1:2", "the player count must be 1 to 8"},
      {"udp:1:2:65535", "the base port must leave room for every player"},
      {"udp:1:2:0", "the base port must leave room for every player"},
      {"udp:1:2:port", "the base port must leave room for every player"},
      {"udp:1:2:a:1", "expected one HOST:PORT for each player"},
      {"udp:1:2:a:1,b:2,c:3", "expected one HOST:PORT for each player"},
      {"udp:1:2:a:1,b", "\"b\" is not HOST:PORT"},
      {"udp:1:2:a:1,b:70000", "\"b:70000\" is not HOST:PORT"},
      {"udp:1:2:a:1,:2", "\":2\" is not HOST:PORT"},
      {"udp:1:2:a:1,A:1", "\"A:1\" is named twice"},
  };
  for (const auto& r : kRows) {
    plt::NetDescriptor d;
    std::string error;
    EXPECT_FALSE(plt::ParseNetDescriptor(r.word, &d, &error)) << r.word;
    EXPECT_EQ(error, std::string("net ") + r.word + ": " + r.error);
  }
}

TEST(NetFaults, Text) {
  plt::NetFaults f;
  std::string error;
  ASSERT_TRUE(plt::ParseNetFaults("seed=7,drop=10,dup=5,corrupt=2,delay=3,reorder=4,hold=20,late=6,latems=8000", &f,
                                  &error))
      << error;
  EXPECT_EQ(f.seed, 7u);
  EXPECT_EQ(f.drop, 10);
  EXPECT_EQ(f.duplicate, 5);
  EXPECT_EQ(f.corrupt, 2);
  EXPECT_EQ(f.delay, 3);
  EXPECT_EQ(f.reorder, 4);
  EXPECT_EQ(f.delayCalls, 20);
  EXPECT_EQ(f.late, 6);
  EXPECT_EQ(f.lateMs, 8000);
  EXPECT_TRUE(f.Any());
  ASSERT_TRUE(plt::ParseNetFaults("late=1", &f, &error));
  EXPECT_TRUE(f.Any());
  // An empty text is valid and means no faults; it also has to clear the late=1 that f still holds
  // from the parse before.
  ASSERT_TRUE(plt::ParseNetFaults("", &f, &error));
  EXPECT_FALSE(f.Any());
  // The message quotes the one item at fault, not the whole text. An empty item after a comma is
  // an error, although an empty text is not.
  const struct {
    const char* text;
    const char* error;
  } kRows[] = {
      {"drop=101", "\"drop=101\": expected a percentage 0..100"},
      {"drop=", "\"drop=\": expected a percentage 0..100"},
      {"drop=-1", "\"drop=-1\": expected a percentage 0..100"},
      {"seed=x", "\"seed=x\": expected a seed 0..4294967295"},
      {"hold=0", "\"hold=0\": expected 1..1000 calls"},
      {"latems=0", "\"latems=0\": expected 1..600000 milliseconds"},
      {"late=x", "\"late=x\": expected a percentage 0..100"},
      {"loss=5", "\"loss=5\": expected seed, drop, dup, corrupt, delay, reorder, hold, late or latems"},
      {"drop=5,,", "\"\": expected seed, drop, dup, corrupt, delay, reorder, hold, late or latems"},
  };
  for (const auto& r : kRows) {
    EXPECT_FALSE(plt::ParseNetFaults(r.text, &f, &error)) << r.text;
    EXPECT_EQ(error, r.error);
  }
}

// ---- The block's commands ----------------------------------------------------

class Block : public ::testing::Test {
 protected:
  // Players are numbered from 0 in the arrays and on the links but from 1 in the blocks.
  // NetDriverAttach gets a bare pointer, so links_ has to keep the links until TearDown has closed
  // the blocks.
  void SetUp() override {
    for (int p = 0; p < 3; p++) {
      links_[p] = net_.Link(p);
      plt::NetDriverAttach(&blocks_[p], links_[p].get(), p, 3);
    }
  }
  void TearDown() override {
    for (plt::CommBlock& b : blocks_) plt::NetDriverClose(&b);
  }
  // other is the receiver, counted from 1, with 0 for everybody else; from is an index into
  // blocks_. A call is made by filling the block and then running its routine, so command,
  // receiver, length and data must be set first.
  void Send(int from, int16_t other, const Bytes& bytes) {
    plt::CommBlock& b = blocks_[from];
    b.command = plt::kCommSend;
    b.other = other;
    b.numbytes = int16_t(bytes.size());
    std::memcpy(b.buffer, bytes.data(), bytes.size());
    b.routine(&b);
  }
  // Sender (1-based, -1 none) and bytes.
  std::pair<int, Bytes> Receive(int at) {
    plt::CommBlock& b = blocks_[at];
    b.command = plt::kCommReceive;
    b.routine(&b);
    if (b.other < 0) return {b.other, {}};
    return {b.other, Bytes(b.buffer, b.buffer + b.numbytes)};
  }

  plt::MemoryNetwork net_{3};
  std::unique_ptr<plt::DatagramLink> links_[3];
  plt::CommBlock blocks_[3];
};

TEST_F(Block, FilledByTheDriver) {
  EXPECT_EQ(blocks_[1].myplayer, 2);
  EXPECT_EQ(blocks_[1].numplayers, 3);
  EXPECT_GE(blocks_[1].intnum, plt::kCommCallRoutine);
  EXPECT_NE(blocks_[1].routine, nullptr);
}

TEST_F(Block, SendsToOnePlayerOrAll) {
  Send(0, 3, {1, 2, 3});
  EXPECT_EQ(Receive(2), std::make_pair(1, Bytes{1, 2, 3}));
  EXPECT_EQ(Receive(1).first, -1);
  Send(1, 0, {9});
  EXPECT_EQ(Receive(0), std::make_pair(2, Bytes{9}));
  EXPECT_EQ(Receive(2), std::make_pair(2, Bytes{9}));
  EXPECT_EQ(Receive(1).first, -1) << "not to itself";
  // No such player, itself, or a count outside the buffer: nothing.
  Send(0, 4, {1});
  Send(0, 1, {1});
  Send(0, -3, {1});
  blocks_[0].numbytes = 4000;
  blocks_[0].command = plt::kCommSend;
  blocks_[0].other = 2;
  blocks_[0].routine(&blocks_[0]);
  // The receives above emptied the queues, so anything pending could come only from the refused
  // sends.
  EXPECT_EQ(net_.Pending(0) + net_.Pending(1) + net_.Pending(2), 0);
}

// ---- Faults ------------------------------------------------------------------------

// What player 1 receives of n datagrams {i} sent by player 0 through faults;
// each Receive call also counts as a call of the sending link.
std::vector<Bytes> ThroughFaults(const plt::NetFaults& faults, int n, plt::NetFaultCounts* counts) {
  plt::MemoryNetwork net(2);
  // Only the sending side is faulty; the receiver is a plain link, so got shows just what the
  // faults let through.
  std::unique_ptr<plt::DatagramLink> sender = plt::MakeFaultyLink(net.Link(0), faults, counts);
  std::unique_ptr<plt::DatagramLink> receiver = net.Link(1);
  std::vector<Bytes> got;
  auto drain = [&] {
    uint8_t buffer[64];
    int from;
    int length;
    while ((length = receiver->Receive(&from, buffer, sizeof buffer)) >= 0) got.emplace_back(buffer, buffer + length);
  };
  for (int i = 0; i < n; i++) {
    // Four equal bytes carry the number of the datagram: one damaged byte stands out against the
    // other three, and the first byte tells the order. The numbers are distinct for n up to 256.
    Bytes b = {uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)};
    sender->Send(1, b.data(), int(b.size()));
    drain();
  }
  // Datagrams held for a number of calls need more calls to come out; a hundred waits of zero
  // supply them. Ones held by time stay back unless their time has passed.
  for (int i = 0; i < 100; i++) {
    sender->Wait(0);
    drain();
  }
  return got;
}

TEST(NetFaultLayer, EachFault) {
  plt::NetFaultCounts counts;
  std::vector<Bytes> got;

  // At 100 percent the outcome does not depend on the seed, so exact counts can be expected.
  got = ThroughFaults({.drop = 100}, 20, &counts);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(counts.dropped, 20);

  counts = {};
  got = ThroughFaults({.duplicate = 100}, 5, &counts);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0], got[1]);

  counts = {};
  got = ThroughFaults({.corrupt = 100}, 20, &counts);
  ASSERT_EQ(got.size(), 20u);
  for (int i = 0; i < 20; i++) {
    int differ = 0;
    for (uint8_t b : got[size_t(i)]) differ += b != uint8_t(i);
    EXPECT_EQ(differ, 1) << i;
  }

  // Delayed ones come later, all of them.
  counts = {};
  // Half of 40 are to be held, about 20; the bound of 5 leaves wide room. All 40 must still
  // arrive, since a delay loses nothing.
  got = ThroughFaults({.delay = 50, .delayCalls = 5}, 40, &counts);
  ASSERT_EQ(got.size(), 40u);
  EXPECT_GT(counts.delayed, 5);
  bool outOfOrder = false;
  for (size_t i = 1; i < got.size(); i++) outOfOrder |= got[i][0] < got[i - 1][0];
  EXPECT_TRUE(outOfOrder);

  // A reordered one goes after the next.
  counts = {};
  got = ThroughFaults({.seed = 2, .reorder = 30}, 40, &counts);
  ASSERT_EQ(got.size(), 40u);
  EXPECT_GT(counts.reordered, 3);
  int swapped = 0;
  // Counts each step down in the numbers: 0 2 1 3 has one, at the 1.
  for (size_t i = 1; i < got.size(); i++) swapped += got[i][0] < got[i - 1][0];
  EXPECT_GT(swapped, 3);
}

// A late datagram stays back for its time however often the link is
// called, while the ones after it pass, and then comes.
TEST(NetFaultLayer, ALateDatagramComesAfterItsTime) {
  plt::NetFaultCounts counts;
  // Ten minutes is far longer than the test runs, so a late datagram never comes within it and the
  // number received is 40 less the late ones.
  std::vector<Bytes> got = ThroughFaults({.seed = 3, .late = 25, .lateMs = 600000}, 40, &counts);
  EXPECT_GT(counts.late, 3);
  EXPECT_EQ(got.size(), size_t(40 - counts.late)) << "the ones after a late one were held too, or it came";
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));

  // Of a duplicated one, the second copy alone is late.
  counts = {};
  got = ThroughFaults({.seed = 3, .duplicate = 100, .late = 25, .lateMs = 600000}, 40, &counts);
  EXPECT_GT(counts.late, 3);
  // Forty sends make 80 copies, less the late ones. The loop finds every number at least once,
  // which shows that a first copy is not held.
  EXPECT_EQ(got.size(), size_t(80 - counts.late));
  for (int i = 0; i < 40; i++) EXPECT_NE(std::find(got.begin(), got.end(), Bytes(4, uint8_t(i))), got.end()) << i;

  // Held a millisecond: once that has passed, all come.
  plt::MemoryNetwork net(2);
  std::unique_ptr<plt::DatagramLink> sender = plt::MakeFaultyLink(net.Link(0), {.seed = 3, .late = 25, .lateMs = 1});
  for (int i = 0; i < 40; i++) {
    Bytes b(4, uint8_t(i));
    sender->Send(1, b.data(), int(b.size()));
  }
  int before = net.Pending(1);
  EXPECT_LT(before, 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  sender->Wait(0);
  EXPECT_EQ(net.Pending(1), 40);
}

TEST(NetFaultLayer, TheSeedRepeatsTheRun) {
  // The late time is long enough that nothing late comes back during a run; otherwise the real
  // clock would have a say in the result and equal seeds could differ.
  plt::NetFaults f = {.seed = 11, .drop = 20, .duplicate = 20, .corrupt = 20, .delay = 20, .reorder = 20, .late = 20,
                      .lateMs = 600000};
  plt::NetFaultCounts a, b;
  std::vector<Bytes> first = ThroughFaults(f, 200, &a);
  EXPECT_EQ(ThroughFaults(f, 200, &b), first);
  f.seed = 12;
  EXPECT_NE(ThroughFaults(f, 200, &b), first);
}

// ---- UDP on the loopback ---------------------------------------------------------

class Udp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two ports are for the players; the third stays free for a sender who is no player.
    base_ = FreeUdpPortRun(3);
    ASSERT_NE(base_, 0) << "no free ports";
    for (int p = 0; p < 2; p++) {
      std::string word = "udp:" + std::to_string(p + 1) + ":2:" + std::to_string(base_);
      std::string error;
      ASSERT_TRUE(plt::NetDriverOpen(word.c_str(), plt::NetFaults(), &blocks_[p], &error)) << error;
    }
  }
  void TearDown() override {
    // One test closes blocks_[1] itself, so a block may be closed a second time here.
    for (plt::CommBlock& b : blocks_) plt::NetDriverClose(&b);
  }
  // Waits a little for a datagram; sender 1-based or -1.
  std::pair<int, Bytes> Receive(int at) {
    plt::CommBlock& b = blocks_[at];
    // A datagram over a real socket may take a moment, so up to 200 polls are made with a short
    // wait after each. An expected -1 therefore costs the whole run of polls.
    for (int i = 0; i < 200; i++) {
      b.command = plt::kCommReceive;
      b.routine(&b);
      if (b.other >= 0) return {b.other, Bytes(b.buffer, b.buffer + b.numbytes)};
      plt::NetDriverWait(&b, 5);
    }
    return {-1, {}};
  }
  // A datagram from a socket of the test's own.
  void SendFrom(int fromPort, int toPort, const Bytes& bytes) {
    // Binding to fromPort sets the source address that the driver sees. The bind fails while a
    // driver still holds that port.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(fromPort));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << fromPort;
    a.sin_port = htons(uint16_t(toPort));
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
  }

  int base_ = 0;
  plt::CommBlock blocks_[2];
};

TEST_F(Udp, PlayersExchangeDatagrams) {
  plt::CommBlock& b = blocks_[0];
  b.command = plt::kCommSend;
  b.other = 2;
  b.numbytes = 3;
  std::memcpy(b.buffer, "abc", 3);
  b.routine(&b);
  EXPECT_EQ(Receive(1), std::make_pair(1, Bytes{'a', 'b', 'c'}));
  // A full-size frame.
  plt::CommBlock& c = blocks_[1];
  c.command = plt::kCommSend;
  c.other = 0;
  c.numbytes = plt::kCommBufferSize;
  std::memset(c.buffer, 7, plt::kCommBufferSize);
  c.routine(&c);
  std::pair<int, Bytes> got = Receive(0);
  EXPECT_EQ(got.first, 2);
  EXPECT_EQ(got.second, Bytes(plt::kCommBufferSize, 7));
}

// From a port that is no player's, or longer than a frame: dropped.
TEST_F(Udp, OnlyPlayersAndFramesAreHeard) {
  SendFrom(base_ + 2, base_, {1, 2, 3});
  EXPECT_EQ(Receive(0).first, -1);
  // From player 2's address (its driver closed to free it): a frame too
  // long, then one that is heard.
  plt::NetDriverClose(&blocks_[1]);
  // Were the long one accepted, it would be received first, so getting {4} shows that it was
  // dropped.
  SendFrom(base_ + 1, base_, Bytes(plt::kCommBufferSize + 1, 5));
  SendFrom(base_ + 1, base_, {4});
  EXPECT_EQ(Receive(0), std::make_pair(2, Bytes{4}));
}

TEST_F(Udp, AnAddressInUseIsAClearError) {
  plt::CommBlock other;
  std::string error;
  // SetUp already opened player 1 on base_, so this second open of the same address must fail and
  // leave routine null.
  std::string word = "udp:1:2:" + std::to_string(base_);
  EXPECT_FALSE(plt::NetDriverOpen(word.c_str(), plt::NetFaults(), &other, &error));
  EXPECT_EQ(error, "net " + word + ": cannot use 127.0.0.1:" + std::to_string(base_) + ": Address already in use");
  EXPECT_EQ(other.routine, nullptr);
  // The two texts differ, so the parser lets them through; the clash shows only once localhost has
  // been looked up as 127.0.0.1.
  word = "udp:1:2:127.0.0.1:1,localhost:1";
  EXPECT_FALSE(plt::NetDriverOpen(word.c_str(), plt::NetFaults(), &other, &error));
  EXPECT_EQ(error, "net " + word + ": 127.0.0.1:1 is named for two players");
  // Names under .invalid are reserved and never resolve, so the lookup is expected to fail on any
  // machine.
  word = "udp:1:2:127.0.0.1:1,no.such.host.invalid:1";
  EXPECT_FALSE(plt::NetDriverOpen(word.c_str(), plt::NetFaults(), &other, &error));
  EXPECT_EQ(error.rfind("net " + word + ": cannot find the address of no.such.host.invalid", 0), 0u) << error;
}

}  // namespace
