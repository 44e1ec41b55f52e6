// The driver's portable half: the word that names it, the faults, the
// in-memory network, the fault layer and the block's routine; see
// netdriver.h.  The host's sockets are in host/udp_link.cpp.
#include "platform/netdriver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace plt {

namespace {

// A whole decimal number in lo..hi; false otherwise.
bool Number(const std::string& text, long lo, long hi, long* out) {
  // Ten characters are enough for 4294967295, the largest bound a caller passes. A sign, a space
  // or a hex prefix is refused, but leading zeros pass, so "007" reads as 7.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Empty pieces are kept: "a,,b" gives three parts and an empty text gives one. A stray comma
// therefore reaches the callers as an empty item, which they refuse.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// HOST:PORT, split at the last colon.
bool PeerName(const std::string& text, NetPeerName* out) {
  size_t colon = text.rfind(':');
  long port;
  if (colon == std::string::npos || colon == 0 || !Number(text.substr(colon + 1), 1, 65535, &port)) return false;
  out->host = text.substr(0, colon);
  out->port = uint16_t(port);
  return true;
}

}  // namespace

// Fields are checked into a local descriptor and copied out at the end, so a failure leaves *out
// as it was.
bool ParseNetDescriptor(const char* word, NetDescriptor* out, std::string* error) {
  std::string text = word ? word : "";
  auto fail = [&](const std::string& what) {
    *error = "net " + text + ": " + what;
    return false;
  };
  size_t first = text.find(':');
  if (first == std::string::npos || strcasecmp(text.substr(0, first).c_str(), "udp") != 0)
    return fail("expected udp:ME:COUNT:PORT or udp:ME:COUNT:HOST:PORT,...");
  // An address list is cut up here too: "udp:1:2:a:5000,b:5001" gives 1, 2, a, "5000,b" and 5001.
  // Only the first two pieces are used; the third just has to exist. The count is read before this
  // player's number because it is that number's upper limit.
  std::vector<std::string> head = Split(text.substr(first + 1), ':');
  long me, count;
  if (head.size() < 3 || !Number(head[1], 1, kMaxNetPlayers, &count))
    return fail("the player count must be 1 to 8");
  if (!Number(head[0], 1, count, &me)) return fail("this player's number must be 1 to the player count");
  // Everything after the second field: a base port or the address list.
  size_t restAt = first + 1 + head[0].size() + 1 + head[1].size() + 1;
  // Taken from the original text so that the colons of an address list survive. For "udp:1:2:5000"
  // the offset is 3+1+1+1+1+1 = 8, which leaves "5000".
  std::string rest = text.substr(restAt);
  NetDescriptor d;
  d.me = int(me);
  d.count = int(count);
  long base;
  if (rest.find(':') == std::string::npos) {
    // The last player gets base + count - 1, which must not pass 65535. With 8 players the highest
    // base is 65528, and 65528 + 7 = 65535.
    if (!Number(rest, 1, 65536 - count, &base)) return fail("the base port must leave room for every player");
    for (int i = 0; i < count; i++) d.players.push_back({"127.0.0.1", uint16_t(base + i)});
  } else {
    std::vector<std::string> names = Split(rest, ',');
    if (long(names.size()) != count) return fail("expected one HOST:PORT for each player");
    for (const std::string& name : names) {
      NetPeerName peer;
      if (!PeerName(name, &peer)) return fail("\"" + name + "\" is not HOST:PORT");
      // Hosts are compared as text without regard to case. Nothing is resolved here, so two
      // different names for one machine count as different peers.
      for (const NetPeerName& other : d.players)
        if (strcasecmp(other.host.c_str(), peer.host.c_str()) == 0 && other.port == peer.port)
          return fail("\"" + name + "\" is named twice");
      d.players.push_back(peer);
    }
  }
  *out = d;
  return true;
}

// Starts from the default faults, so a null or empty text succeeds with every chance at zero. When
// a key is repeated the last value wins, and *out changes only on success.
bool ParseNetFaults(const char* text, NetFaults* out, std::string* error) {
  NetFaults f;
  std::string all = text ? text : "";
  if (!all.empty()) {
    for (const std::string& item : Split(all, ',')) {
      // Without an equals sign the whole item becomes the key and the value stays empty, which
      // Number then refuses.
      size_t eq = item.find('=');
      std::string key = item.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
      long v;
      int* percent = key == "drop"                        ? &f.drop
                     : key == "dup" || key == "duplicate" ? &f.duplicate
                     : key == "corrupt"                   ? &f.corrupt
                     : key == "delay"                     ? &f.delay
                     : key == "reorder"                   ? &f.reorder
                     : key == "late"                      ? &f.late
                                                          : nullptr;
      if (percent) {
        if (!Number(value, 0, 100, &v)) {
          *error = "\"" + item + "\": expected a percentage 0..100";
          return false;
        }
        *percent = int(v);
      } else if (key == "seed") {
        if (!Number(value, 0, 0xFFFFFFFFL, &v)) {
          *error = "\"" + item + "\": expected a seed 0..4294967295";
          return false;
        }
        f.seed = uint32_t(v);
      } else if (key == "hold") {
        // The lower bound of 1 matters: FaultyLink::Send takes a remainder by this value, and zero
        // would divide by zero.
        if (!Number(value, 1, 1000, &v)) {
          *error = "\"" + item + "\": expected 1..1000 calls";
          return false;
        }
        f.delayCalls = int(v);
      } else if (key == "latems") {
        if (!Number(value, 1, 600000, &v)) {
          *error = "\"" + item + "\": expected 1..600000 milliseconds";
          return false;
        }
        f.lateMs = int(v);
      } else {
        *error = "\"" + item + "\": expected seed, drop, dup, corrupt, delay, reorder, hold, late or latems";
        return false;
      }
    }
  }
  *out = f;
  return true;
}

// ---- The in-memory network ---------------------------------------------------

namespace {

// Sending appends a copy to the receiver's queue in the shared network, and receiving pops from
// this player's own. The network is held by plain pointer and must outlive its links.
class MemoryLink : public DatagramLink {
 public:
  MemoryLink(MemoryNetwork* network, int me) : network_(network), me_(me) {}
  void Send(int player, const uint8_t* data, int length) override {
    if (player < 0 || player >= int(network_->queues.size()) || player == me_ || length < 0) return;
    network_->queues[size_t(player)].push_back({me_, std::vector<uint8_t>(data, data + length)});
  }
  int Receive(int* player, uint8_t* buffer, int size) override {
    auto& queue = network_->queues[size_t(me_)];
    while (!queue.empty()) {
      MemoryNetwork::Datagram d = std::move(queue.front());
      queue.pop_front();
      // An oversized datagram has already been popped, so the loop moves on to the next one and it
      // cannot block those behind it. An empty datagram returns 0, distinct from the -1 for an
      // empty queue.
      if (int(d.bytes.size()) > size) continue;
      if (!d.bytes.empty()) std::memcpy(buffer, d.bytes.data(), d.bytes.size());
      *player = d.from;
      return int(d.bytes.size());
    }
    return -1;
  }
  void Wait(int) override {}

 private:
  MemoryNetwork* network_;
  int me_;
};

}  // namespace

MemoryNetwork::MemoryNetwork(int players) : queues(size_t(players)) {}
MemoryNetwork::~MemoryNetwork() = default;

// The player must be within 0..players-1, since Receive indexes the queues with it directly.
std::unique_ptr<DatagramLink> MemoryNetwork::Link(int player) {
  return std::make_unique<MemoryLink>(this, player);
}

int MemoryNetwork::Pending(int player) const { return int(queues[size_t(player)].size()); }

// ---- The fault layer ---------------------------------------------------------

namespace {

// Each Send, Receive and Wait first ages the held datagrams, so polling for input also moves
// delayed output along. Whatever is still held when the link is destroyed is discarded, not sent.
class FaultyLink : public DatagramLink {
 public:
  // A zero seed is replaced because xorshift turns zero into zero for ever. Counts go to the
  // caller's structure when one is given, which must then outlive the link.
  FaultyLink(std::unique_ptr<DatagramLink> inner, const NetFaults& faults, NetFaultCounts* counts)
      : inner_(std::move(inner)), faults_(faults), state_(faults.seed ? faults.seed : 0x9E3779B9u),
        counts_(counts ? counts : &ownCounts_) {}

  void Send(int player, const uint8_t* data, int length) override {
    Age();
    counts_->sent++;
    // Taken after Age and before anything is added, so a datagram held for reordering is not
    // released by its own Send.
    size_t before = held_.size();
    if (Chance(faults_.drop)) {
      counts_->dropped++;
    } else {
      Held h{player, std::vector<uint8_t>(data, data + length), 0, false, {}};
      // Corruption comes before duplication, so both copies carry the same damage. The order of
      // these draws is part of what a seed reproduces.
      if (!h.bytes.empty() && Chance(faults_.corrupt)) {
        // The mask is 1..255, never zero, so the chosen byte always changes.
        h.bytes[Next() % h.bytes.size()] ^= uint8_t(1 + Next() % 255);
        counts_->corrupted++;
      }
      int copies = Chance(faults_.duplicate) ? 2 : 1;
      if (copies == 2) counts_->duplicated++;
      // At most one of reorder, delay and late applies, and each is drawn only if the one before
      // it missed. With reorder=50 and delay=50, about a quarter of the undropped datagrams are
      // delayed.
      if (Chance(faults_.reorder)) {
        // Held until the next datagram to this player has gone, or a while.
        h.untilNext = true;
        // The fallback lets the last datagram to a player leave even if no other follows: 16 calls
        // with the default of 8.
        h.callsLeft = 2 * faults_.delayCalls;
        counts_->reordered++;
        for (int i = 0; i < copies; i++) held_.push_back(h);
      } else if (Chance(faults_.delay)) {
        // With the default of 8 this gives 1..8. Age has already run for this call, so a value of
        // 1 means the start of the next call.
        h.callsLeft = 1 + int(Next() % uint32_t(faults_.delayCalls));
        counts_->delayed++;
        for (int i = 0; i < copies; i++) held_.push_back(h);
      } else if (Chance(faults_.late)) {
        // Of a repeated one, the first copy goes now: the late one is an
        // old copy sent again.
        if (copies == 2) inner_->Send(player, h.bytes.data(), int(h.bytes.size()));
        h.due = Clock::now() + std::chrono::milliseconds(faults_.lateMs);
        counts_->late++;
        held_.push_back(h);
      } else {
        for (int i = 0; i < copies; i++) inner_->Send(player, h.bytes.data(), int(h.bytes.size()));
      }
    }
    // What was held for reordering goes after this datagram.
    for (size_t i = 0; i < before && i < held_.size();) {
      // This runs even when the current datagram was dropped or held. Release closes the gap at i,
      // so the limit shrinks and the index stays.
      if (held_[i].untilNext && held_[i].player == player) {
        Release(i);
        before--;
      } else {
        i++;
      }
    }
  }

  int Receive(int* player, uint8_t* buffer, int size) override {
    Age();
    return inner_->Receive(player, buffer, size);
  }

  void Wait(int milliseconds) override {
    Age();
    // Only a late datagram's own time lets the wait sleep on.
    for (const Held& h : held_) {
      // Datagrams counted in calls leave only when the link is called again, so sleeping would
      // hold them up.
      if (!IsLate(h)) return inner_->Wait(0);
      // Rounding up keeps the sleep from ending just before the due time: 1.2 ms left becomes 2.
      // Successive clamps leave the shortest wait, and an overdue datagram gives 0.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(h.due - Clock::now()).count();
      milliseconds = int(std::clamp<int64_t>(left, 0, milliseconds));
    }
    inner_->Wait(milliseconds);
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    int player;
    std::vector<uint8_t> bytes;
    int callsLeft;
    bool untilNext;
    Clock::time_point due;  // a late datagram's time to go; otherwise unset
  };
  static bool IsLate(const Held& h) { return h.due != Clock::time_point(); }

  uint32_t Next() {
    // xorshift32: the same faults from the same seed on every host.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // A zero chance uses no random number, so turning a fault on or off shifts the draws of the
  // others. At 100 it always holds, as the remainder is at most 99.
  bool Chance(int percent) { return percent > 0 && int(Next() % 100) < percent; }

  void Release(size_t i) {
    Held h = std::move(held_[i]);
    held_.erase(held_.begin() + long(i));
    inner_->Send(h.player, h.bytes.data(), int(h.bytes.size()));
  }

  void Age() {
    // One clock reading serves the whole pass, and none is made when nothing is held.
    Clock::time_point now = held_.empty() ? Clock::time_point() : Clock::now();
    for (size_t i = 0; i < held_.size();) {
      if (IsLate(held_[i]) ? held_[i].due <= now : --held_[i].callsLeft <= 0)
        Release(i);
      else
        i++;
    }
  }

  std::unique_ptr<DatagramLink> inner_;
  NetFaults faults_;
  uint32_t state_;
  NetFaultCounts ownCounts_;
  NetFaultCounts* counts_;
  std::vector<Held> held_;
};

}  // namespace

std::unique_ptr<DatagramLink> MakeFaultyLink(std::unique_ptr<DatagramLink> inner, const NetFaults& faults,
                                             NetFaultCounts* counts) {
  return std::make_unique<FaultyLink>(std::move(inner), faults, counts);
}

// ---- The driver --------------------------------------------------------------

namespace {

// The link is what gets called; owned stays empty when the link belongs to the caller. The fault
// layer may point at counts, so the state must stay at one address.
struct DriverState {
  std::unique_ptr<DatagramLink> owned;
  DatagramLink* link = nullptr;
  NetFaultCounts counts;
  NetDriverStats stats;
  int me = 0;  // 0-based
  int count = 1;
};

void DriverRoutine(CommBlock* block) {
  auto* d = static_cast<DriverState*>(block->driver);
  if (!d) return;
  if (block->command == kCommSend) {
    int length = block->numbytes;
    if (length < 0 || length > kCommBufferSize) return;
    for (int p = 0; p < d->count; p++) {
      // The block counts players from 1 and the link from 0: other = 3 selects p = 2. Naming
      // oneself or a player beyond the count sends nothing.
      if (p == d->me || (block->other != 0 && block->other - 1 != p)) continue;
      d->link->Send(p, block->buffer, length);
      // Counted per receiver and before any fault: 100 bytes to everyone in a four-player game
      // adds 3 frames and 300 bytes.
      d->stats.framesSent++;
      d->stats.bytesSent += length;
    }
  } else if (block->command == kCommReceive) {
    int from = -1;
    int length = d->link->Receive(&from, block->buffer, kCommBufferSize);
    // A datagram from an unknown sender or from this player is used up and reported as nothing
    // waiting, even if another is queued behind it.
    if (length < 0 || from < 0 || from >= d->count || from == d->me) {
      block->other = -1;
      block->numbytes = 0;
      return;
    }
    block->other = int16_t(from + 1);
    block->numbytes = int16_t(length);
    d->stats.framesReceived++;
    d->stats.bytesReceived += length;
  }
}

// Ownership of the state passes to the block's untyped pointer, and NetDriverClose deletes it.
void Fill(CommBlock* block, std::unique_ptr<DriverState> d) {
  block->intnum = kCommCallRoutine;
  block->myplayer = int16_t(d->me + 1);
  block->numplayers = int16_t(d->count);
  block->other = -1;
  block->routine = DriverRoutine;
  block->driver = d.release();
}

}  // namespace

bool NetDriverOpen(const char* word, const NetFaults& faults, CommBlock* block, std::string* error) {
  NetDescriptor descriptor;
  if (!ParseNetDescriptor(word, &descriptor, error)) return false;
  std::unique_ptr<DatagramLink> link = OpenUdpLink(descriptor, error);
  if (!link) {
    *error = std::string("net ") + word + ": " + *error;
    return false;
  }
  // The old driver is closed only after the new link has opened, so a failed open leaves the block
  // as it was.
  NetDriverClose(block);
  auto d = std::make_unique<DriverState>();
  if (faults.Any()) link = MakeFaultyLink(std::move(link), faults, &d->counts);
  d->owned = std::move(link);
  d->link = d->owned.get();
  d->me = descriptor.me - 1;
  d->count = descriptor.count;
  Fill(block, std::move(d));
  return true;
}

// Here me is 0-based, unlike the block's myplayer; Fill adds the 1. The block must be initialised,
// since closing reads its routine.
void NetDriverAttach(CommBlock* block, DatagramLink* link, int me, int count) {
  NetDriverClose(block);
  auto d = std::make_unique<DriverState>();
  d->link = link;
  d->me = me;
  d->count = count;
  Fill(block, std::move(d));
}

void NetDriverClose(CommBlock* block) {
  // The routine's address marks a block as ours. Another driver's block is left alone, and closing
  // twice does nothing.
  if (block->routine != DriverRoutine) return;
  delete static_cast<DriverState*>(block->driver);
  block->routine = nullptr;
  block->driver = nullptr;
}

void NetDriverWait(CommBlock* block, int milliseconds) {
  if (block->routine != DriverRoutine || !block->driver) return;
  static_cast<DriverState*>(block->driver)->link->Wait(milliseconds);
}

// The totals go with the driver state, so they must be read before closing; afterwards this
// returns zeros.
NetDriverStats NetDriverStatsOf(const CommBlock* block) {
  if (block->routine != DriverRoutine || !block->driver) return {};
  return static_cast<const DriverState*>(block->driver)->stats;
}

NetFaultCounts NetDriverFaultCounts(const CommBlock* block) {
  if (block->routine != DriverRoutine || !block->driver) return {};
  return static_cast<const DriverState*>(block->driver)->counts;
}

}  // namespace plt
