// The multiplayer driver: the communication block a network game hands its
// packets to, and our own driver behind it, which carries them as datagrams
// between the game processes of one game.
//
// - The block has the external driver's fields; its routine is a function
//   pointer that the driver fills in when it is opened, never an address
//   taken from outside.  Command 1 sends the buffer's byte count to player
//   `other` (1-based; 0 sends to every other player); command 2 receives one
//   datagram without waiting: `other` := its sender (1-based) and the byte
//   count := its length, or `other` := -1 when nothing is waiting.
// - The driver is named by one word (the word after "net" on the game's
//   command line):
//       udp:ME:COUNT:PORT                 every player on this machine, player
//                                         n at 127.0.0.1:(PORT + n - 1)
//       udp:ME:COUNT:HOST:PORT,HOST:PORT,...   COUNT addresses, player 1 first
//   ME is this player's number (1-based), COUNT the players (1..8).  This
//   player binds its own address; a datagram from any address that is not
//   another player's, and one longer than the block's buffer, is dropped.
//   IPv4 only.
// - Faults can be injected into what this machine sends, from a seed, so
//   runs repeat: drop, duplicate, corrupt one byte, delay (held back for a
//   number of the link's later calls) and reorder (held until the next
//   datagram to the same player has gone).
// - Links: the UDP link of the host (platform/host/udp_link.cpp; where the
//   host has none, udp_link_none.cpp refuses to open), an in-memory network
//   for tests, and the fault layer over either.  Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace plt {

// ---- The communication block -------------------------------------------------

constexpr int kCommBufferSize = 2048;
constexpr int16_t kCommSend = 1;
constexpr int16_t kCommReceive = 2;
// An interrupt number at or above this calls the block's routine.
constexpr int16_t kCommCallRoutine = 256;
constexpr int kMaxNetPlayers = 8;

struct CommBlock;
using CommRoutine = void (*)(CommBlock* block);

struct CommBlock {
  int16_t intnum = kCommCallRoutine;
  int16_t command = 0;
  int16_t other = -1;     // 1-based; negative: nothing arrived
  int16_t numbytes = 0;
  int16_t myplayer = 1;   // 1-based
  int16_t numplayers = 1;
  int16_t reserved[2] = {};
  uint8_t buffer[kCommBufferSize] = {};
  CommRoutine routine = nullptr;
  void* driver = nullptr;  // the driver's own state
};

// ---- The word that names the driver ------------------------------------------

struct NetPeerName {
  std::string host;
  uint16_t port = 0;
};

struct NetDescriptor {
  int me = 1;      // 1-based
  int count = 1;
  std::vector<NetPeerName> players;  // count entries, player 1 first
};

// False with a message naming what is wrong.
bool ParseNetDescriptor(const char* word, NetDescriptor* out, std::string* error);

// ---- Fault injection ---------------------------------------------------------

// Chances in percent of each datagram sent; delay holds a datagram back for
// 1..delayCalls later calls of the link, late for lateMs milliseconds of the
// steady clock while later ones pass (a congested or multipath route; of a
// duplicated one only the second copy is late).
struct NetFaults {
  uint32_t seed = 1;
  int drop = 0;
  int duplicate = 0;
  int corrupt = 0;
  int delay = 0;
  int reorder = 0;
  int delayCalls = 8;
  int late = 0;
  int lateMs = 4000;
  bool Any() const { return drop || duplicate || corrupt || delay || reorder || late; }
};

// "seed=7,drop=10,dup=5,corrupt=2,delay=10,reorder=5,hold=8,late=2,latems=8000"
// (any subset, any order); false with a message.
bool ParseNetFaults(const char* text, NetFaults* out, std::string* error);

// What the fault layer did (tests, benchmarks).
struct NetFaultCounts {
  int64_t sent = 0, dropped = 0, duplicated = 0, corrupted = 0, delayed = 0, reordered = 0, late = 0;
};

// ---- Links -------------------------------------------------------------------

// Datagrams between this player and the others; players are 0-based here.
class DatagramLink {
 public:
  virtual ~DatagramLink() = default;
  virtual void Send(int player, const uint8_t* data, int length) = 0;
  // The length of one waiting datagram copied into buffer (at most size
  // bytes; a longer one is dropped), its sender in *player; -1 when none.
  virtual int Receive(int* player, uint8_t* buffer, int size) = 0;
  // Sleeps until a datagram may be waiting, at most milliseconds.
  virtual void Wait(int milliseconds) = 0;
};

// The host's UDP link for this player of the descriptor; null with a message
// when the host has no network, a name does not resolve or the address
// cannot be bound.
std::unique_ptr<DatagramLink> OpenUdpLink(const NetDescriptor& descriptor, std::string* error);

// The fault layer over a link (what it sends is faulted; it receives as the
// inner link does).
std::unique_ptr<DatagramLink> MakeFaultyLink(std::unique_ptr<DatagramLink> inner, const NetFaults& faults,
                                             NetFaultCounts* counts = nullptr);

// Players of one process joined by queues: link(n) is player n's end.
class MemoryNetwork {
 public:
  explicit MemoryNetwork(int players);
  ~MemoryNetwork();
  std::unique_ptr<DatagramLink> Link(int player);
  // Datagrams waiting for a player.
  int Pending(int player) const;

  struct Datagram {
    int from;
    std::vector<uint8_t> bytes;
  };
  std::vector<std::deque<Datagram>> queues;
};

// ---- The driver --------------------------------------------------------------

// Opens the driver the word names (with the faults, when any) and fills the
// block: its players, its routine.  False with a message.
bool NetDriverOpen(const char* word, const NetFaults& faults, CommBlock* block, std::string* error);
// The driver over a link of the caller's (tests); the block keeps a pointer
// to the link, which must outlive it.
void NetDriverAttach(CommBlock* block, DatagramLink* link, int me, int count);
// Closes what NetDriverOpen opened; the block's routine is cleared.
void NetDriverClose(CommBlock* block);
// Sleeps until a datagram may have arrived, at most milliseconds; returns at
// once without a driver.
void NetDriverWait(CommBlock* block, int milliseconds);
// The fault layer's counts of an opened driver (zeros without faults).
NetFaultCounts NetDriverFaultCounts(const CommBlock* block);

// What went through a driver's block (frames and their bytes, without the
// link's own headers).
struct NetDriverStats {
  int64_t framesSent = 0, bytesSent = 0, framesReceived = 0, bytesReceived = 0;
};
NetDriverStats NetDriverStatsOf(const CommBlock* block);

}  // namespace plt
