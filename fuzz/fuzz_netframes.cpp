// The external driver transport's frames: arbitrary datagrams from
// arbitrary peers, read by the transport through its block's routine,
// between sends, resends and the passing of time; the packets it delivers
// go on into the network layer, or are only looked at.
//
// The input: the game's bytes (fuzz_net.h); a byte whose bit 0 puts the
// network layer on top of the transport, bit 1 makes every datagram's last
// two bytes its CRC (so that its check passes) and bit 2, alone, makes the
// peers sound (below); then records.  A packet record is a datagram from
// the driver's player sender + 1 (1-based; what is outside the game tests
// the transport's own check); a step with bit 7 is the transport's
// (below), without it (with the layer on top) the main loop's.  Alone, the
// transport's receives take buffers of the size the input chose last
// (TransportStep).
//
// Sound peers: each peer is this program, its datagrams over a link that
// loses them, holds them back arbitrarily long and sends old copies again;
// a packet record from a peer is what the link does next (HonestRecord):
// the peer sends a new packet or two (passed on, or held back), sends again
// from a number, or the link passes on a copy of any frame it ever carried,
// whole or damaged.  Checked beyond the above: every packet delivered from
// a peer is the next one it sent, once, in order, never another one's
// bytes (a late copy taken for a newer packet splits a game).
//
// The target keeps its own account of the frames it gave and the packets
// it sent, apart from the transport's: the sequence each peer's next frame
// must carry (frames whose CRC, by its bit-by-bit definition, and lengths
// hold; an empty packet is none, and the sequence stops before it), the
// packets of frames ahead of it that the transport keeps (up to
// kCommitHeldAhead - 1 on), through which the sequence goes on as the
// transport delivers them, and,
// alone, each peer's packets sent and acknowledged (an acknowledgement is
// taken back by a request from before it while the packets from there on
// are the last 32 and whole in the ring; an older one is ignored).  Checked:
// every frame the transport sends is whole (that CRC, its lengths, a peer
// of the game, the acknowledgement of what that account says came), and a
// packet sent again under a number is the one first sent under it; what it
// delivers fits the caller's buffer and comes from a peer; what it shows
// the ahead watch lies inside the frame, as far ahead as the account says;
// its counters stay in order and agree with the account; with the layer on
// top, what fuzz_net.h checks.  Barriers end as in fuzz_netpackets.cpp: a
// frame with the barrier packet, in sequence, from each player they lack.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "fuzz/fuzz_net.h"
#include "src/commit.h"
#include "src/engine/game_interface.h"

namespace {

FuzzBytes gStream{nullptr, 0};
bool gLayer = false;
bool gFitCrc = false;
CommitAheadWatch gLayerWatch = nullptr;
// The size of the transport's receives when it runs alone.
int32_t gReceiveSize = kNetPacketSize;

// The account (see the top): per peer, the sequence of the next frame in
// order; alone, the packets sent to it, what it acknowledged, the requests
// acted on, whether it left, the bytes of every packet and the ring bytes
// written before it (a packet like the last one shares its bytes).
struct Account {
  int32_t expected = 0;
  std::set<int32_t> held;
  int32_t sent = 0;
  int32_t acked = 0;
  uint32_t done = 0;
  bool left = false;
  int64_t bytesBefore[kCommitStoreSize] = {};
  std::vector<uint8_t> packets[kCommitStoreSize];
};
Account gAccount[kCommitConnections];
int64_t gBytesSent = 0;

// Whether the ring still holds a packet's bytes: fewer than its size were
// written after them.
bool Whole(const Account& a, int32_t sequence) {
  return gBytesSent - a.bytesBefore[sequence & (kCommitStoreSize - 1)] <= kCommitRingSize;
}

// The frames' CRC-16 by its definition: polynomial 0x1021, initial 0, the
// bytes from the last to the first, bit by bit.
uint16_t Crc16(const uint8_t* data, int32_t length) {
  uint16_t crc = 0;
  for (int32_t i = length - 1; i >= 0; i--) {
    crc ^= uint16_t(data[i] << 8);
    for (int b = 0; b < 8; b++) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

bool IsPeer(int32_t player) { return player >= 0 && player < gCommit->players && player != gCommit->me; }

// The transport delivers the packets it kept in their turn, between the
// frames it reads: the account goes on through those it has delivered.
void Follow(int32_t player) {
  Account& a = gAccount[player];
  while (a.expected < gCommit->connection[player].inExpected && a.held.count(a.expected)) a.held.erase(a.expected++);
  while (!a.held.empty() && *a.held.begin() < a.expected) a.held.erase(a.held.begin());
}

// A frame whose CRC and lengths hold: whether it has two packets, and the
// first one's length.
bool FrameHolds(const uint8_t* f, int32_t n, bool* two, int32_t* firstLength) {
  if (n < kCommitFrameOne || n > plt::kCommBufferSize || Crc16(f, n - 2) != GetLE16(f + n - 2)) return false;
  *two = (f[16] & 0x80) != 0;
  *firstLength = *two && n >= kCommitFrameTwo ? GetLE16s(f + kCommitFrameHeader) : n - kCommitFrameOne;
  return !*two || (n >= kCommitFrameTwo && *firstLength >= 0 && kCommitFrameTwo + *firstLength <= n);
}

// A frame's header (src/commit.h).
struct FrameHeader {
  int64_t sequence, ack;
  uint32_t asked, done;
};
FrameHeader HeaderOf(const uint8_t* f) { return {GetLE32(f), GetLE32(f + 4), GetLE32(f + 8), GetLE32(f + 12)}; }

void PutHeader(uint8_t* f, const FrameHeader& h, bool two) {
  PutLE32(f, uint32_t(h.sequence));
  PutLE32(f + 4, uint32_t(h.ack));
  PutLE32(f + 8, h.asked);
  PutLE32(f + 12, h.done);
  f[16] = two ? 0x80 : 0;
}

// A resend request from the packet the peer has: whether it is acted on.
// From before what the peer acknowledged, only while the packets from
// there on are the last 32 and whole, and then the acknowledgement is
// taken back.
bool TakesRequest(Account& a, int32_t has) {
  if (has >= a.acked) return true;
  if (a.sent - has > 32) return false;
  for (int32_t n = has; n < a.sent; n++)
    if (!Whole(a, n)) return false;
  a.acked = has;
  return true;
}

// A sound peer (see the top): the packets it sent, every frame its link
// carried, what it was told (the most of this machine's request counters
// its frames carried) and its own header's fields, which only go up; the
// packets delivered from it so far.
struct HonestPeer {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<std::vector<uint8_t>> frames;
  uint32_t toldAsked = 0, toldDone = 0;
  FrameHeader header{0, 0, 0, 0};
  size_t delivered = 0;
};
bool gHonest = false;
HonestPeer gHonestPeer[kCommitConnections];

// What a frame of the transport's tells a sound peer.
void NoteHeard(int32_t to, const FrameHeader& h) {
  HonestPeer& peer = gHonestPeer[to];
  peer.toldAsked = std::max(peer.toldAsked, h.asked);
  peer.toldDone = std::max(peer.toldDone, h.done);
}

// A sound peer's frame of its packets from `first` (two when `two` and
// both fit), headed by what it knows now: it acknowledges more of what this
// machine sent, asks for a resend or acts on a request as the choice says.
std::vector<uint8_t> HonestFrame(HonestPeer& peer, int32_t player, int64_t first, bool two, uint8_t choice) {
  FrameHeader& h = peer.header;
  int64_t sent = gAccount[player].sent;
  if (h.ack < sent) h.ack += choice % (sent - h.ack + 1);
  if (choice & 0x40) h.asked = std::max(h.asked, peer.toldDone + 1);
  if (choice & 0x80) h.done = std::max(h.done, peer.toldAsked);
  h.sequence = first;
  two = two && first + 1 < int64_t(peer.packets.size());
  const std::vector<uint8_t>& one = peer.packets[size_t(first)];
  std::vector<uint8_t> f(static_cast<size_t>(kCommitFrameHeader));
  PutHeader(f.data(), h, two);
  if (two) {
    const std::vector<uint8_t>& next = peer.packets[size_t(first + 1)];
    uint8_t length[2];
    PutLE16(length, uint16_t(one.size()));
    f.insert(f.end(), length, length + 2);
    f.insert(f.end(), one.begin(), one.end());
    f.insert(f.end(), next.begin(), next.end());
  } else {
    f.insert(f.end(), one.begin(), one.end());
  }
  uint16_t crc = Crc16(f.data(), int32_t(f.size()));
  f.push_back(uint8_t(crc));
  f.push_back(uint8_t(crc >> 8));
  return f;
}

// What a sound peer's link does next, from a record's bytes: 0 the peer
// sends a new packet (its number first, then the record's bytes), 1 two
// in a frame, 2 one whose frame the link holds back, 3 the link passes on
// a copy of any frame it ever carried, 4 that copy damaged, 5 the peer
// sends again from a number.  False when there is nothing to give.
bool HonestRecord(int32_t player, const uint8_t* bytes, int32_t length, plt::CommBlock* b) {
  HonestPeer& peer = gHonestPeer[player];
  uint8_t op = length > 0 ? bytes[0] % 6 : 0, choice = length > 1 ? bytes[1] : 0;
  uint32_t pick = length > 3 ? GetLE16(bytes + 2) : 0;
  std::vector<uint8_t> frame;
  if (op <= 2) {
    std::vector<uint8_t> packet(4);
    PutLE32(packet.data(), uint32_t(peer.packets.size()));
    if (length > 4) packet.insert(packet.end(), bytes + 4, bytes + std::min(length, 4 + kNetPacketSize - 4));
    peer.packets.push_back(std::move(packet));
    int64_t last = int64_t(peer.packets.size()) - 1;
    frame = op == 1 && last > 0 ? HonestFrame(peer, player, last - 1, true, choice)
                                : HonestFrame(peer, player, last, false, choice);
    peer.frames.push_back(frame);
    if (op == 2) return false;
  } else if (op <= 4) {
    if (peer.frames.empty()) return false;
    frame = peer.frames[pick % peer.frames.size()];
    if (op == 4) frame[(pick >> 4) % frame.size()] ^= uint8_t(1 + (choice % 255));
  } else {
    if (peer.packets.empty()) return false;
    frame = HonestFrame(peer, player, pick % peer.packets.size(), choice & 1, choice);
    peer.frames.push_back(frame);
  }
  std::memcpy(b->buffer, frame.data(), frame.size());
  b->other = int16_t(player + 1);
  b->numbytes = int16_t(frame.size());
  return true;
}

// A packet delivered from a sound peer: the next one it sent.
void CheckDelivered(int32_t source, const uint8_t* packet, int32_t length) {
  if (!gHonest) return;
  HonestPeer& peer = gHonestPeer[source];
  if (peer.delivered >= peer.packets.size()) __builtin_trap();
  const std::vector<uint8_t>& next = peer.packets[peer.delivered++];
  if (size_t(length) != next.size() || std::memcmp(packet, next.data(), next.size()) != 0) __builtin_trap();
}

// A frame given to the transport, as the account takes it.
void NoteGiven(const plt::CommBlock& b) {
  int32_t from = b.other - 1;
  bool two;
  int32_t firstLength;
  if (b.other < 0 || !IsPeer(from) || !FrameHolds(b.buffer, b.numbytes, &two, &firstLength)) return;
  Account& a = gAccount[from];
  FrameHeader h = HeaderOf(b.buffer);
  int64_t ahead = h.sequence - a.expected;
  // One no peer wrote: acknowledging what was never sent, counting
  // requests neither side made, a whole store ahead.  (The transport's own
  // request counter is read before it takes the frame.)
  const CommitConnection& c = gCommit->connection[from];
  if (h.asked > int64_t(c.resendDone) + 1 || h.done > c.resendAsk || ahead >= kCommitStoreSize) return;
  h.ack = std::min<int64_t>(h.ack, c.outNext);
  // Only fresh acknowledgements and requests count.
  int32_t has = int32_t(h.ack);
  a.acked = std::max(a.acked, has);
  if (h.asked > a.done && TakesRequest(a, has)) a.done = h.asked;
  int32_t secondLength = two ? b.numbytes - kCommitFrameTwo - firstLength : 0;
  if (ahead < 0) return;
  if (ahead > 0) {
    // Ahead: what it brings is kept, the first copy of each.
    if (firstLength > 0 && ahead < kCommitHeldAhead) a.held.insert(a.expected + int32_t(ahead));
    if (secondLength > 0 && ahead + 1 < kCommitHeldAhead) a.held.insert(a.expected + int32_t(ahead) + 1);
    return;
  }
  if (firstLength == 0) return;
  a.expected += secondLength > 0 ? 2 : 1;
}

// Alone, the target sends every packet: the transport's counts are the
// account's, the ring has taken the bytes the account says, and it holds
// no more than the target wrote since the oldest packet a peer still lacks.
// A peer that lacks more packets than the store holds lacks one whose slot
// was reused: the transport says its bytes are past the whole ring.
void CheckAlone() {
  int32_t backlog = 0;
  int64_t bytes = 0;
  bool reused = false;
  for (int32_t p = 0; p < gCommit->players; p++) {
    const Account& a = gAccount[p];
    if (!IsPeer(p) || a.left) continue;
    if (commitUnacknowledged(p) != a.sent - a.acked) __builtin_trap();
    backlog = std::max(backlog, a.sent - a.acked);
    reused = reused || a.sent - a.acked > kCommitStoreSize;
    if (a.acked < a.sent) bytes = std::max(bytes, gBytesSent - a.bytesBefore[a.acked & (kCommitStoreSize - 1)]);
  }
  int64_t unacknowledged = commitUnacknowledgedBytes();
  bool ringOk = reused ? unacknowledged == kCommitRingSize + 1 : unacknowledged >= 0 && unacknowledged <= bytes;
  if (commitBacklog() != backlog || !ringOk || gCommit->ringWritten != gBytesSent) __builtin_trap();
}

void CheckCounters() {
  for (int32_t p = 0; p < gCommit->players; p++) {
    const CommitConnection& c = gCommit->connection[p];
    if (IsPeer(p)) Follow(p);
    if (c.outAcked < 0 || c.outAcked > c.outNext || c.outSent < 0 || c.outSent > c.outNext ||
        (IsPeer(p) && c.inExpected != gAccount[p].expected))
      __builtin_trap();
  }
  if (!gLayer) CheckAlone();
}

// A frame the transport sent: whole, to a peer, acknowledging what came;
// alone, each packet in it the one the target sent under its number, or
// none (an acknowledgement whose packet's bytes the ring reused).
void CheckSent(const plt::CommBlock& b) {
  int32_t n = b.numbytes, to = b.other - 1;
  bool two;
  int32_t firstLength;
  if (!IsPeer(to) || !FrameHolds(b.buffer, n, &two, &firstLength)) __builtin_trap();
  FrameHeader h = HeaderOf(b.buffer);
  const CommitConnection& c = gCommit->connection[to];
  if (h.ack != gAccount[to].expected || h.asked != c.resendAsk || h.done != c.resendDone) __builtin_trap();
  NoteHeard(to, h);
  if (gLayer) return;
  const Account& a = gAccount[to];
  if (h.sequence < 0 || h.sequence >= std::max(a.sent, 1)) __builtin_trap();
  int32_t first = int32_t(h.sequence);
  if (!two && n == kCommitFrameOne) {
    // Empty: only under the last number, the peer having all; or to a peer
    // that left, given up once the ring reused what it lacked.
    if (!a.left && (first != a.sent - 1 || a.acked < a.sent)) __builtin_trap();
    return;
  }
  const uint8_t* packet = b.buffer + kCommitFrameHeader + (two ? 2 : 0);
  for (int32_t i = 0, length = firstLength; i < (two ? 2 : 1); i++) {
    const std::vector<uint8_t>& kept = a.packets[(first + i) & (kCommitStoreSize - 1)];
    if (first + i >= a.sent || size_t(length) != kept.size() || std::memcmp(packet, kept.data(), kept.size()) != 0)
      __builtin_trap();
    packet += length;
    length = n - kCommitFrameTwo - firstLength;
  }
}

// A frame from the player, in sequence, that brings what the barrier
// lacks of it (FuzzNetBarrierLaggard).
// It acknowledges all, asks nothing, and acted on every request.
void BarrierFrame(plt::CommBlock* b, int32_t player, const uint8_t* packet, int32_t length) {
  const CommitConnection& c = gCommit->connection[player];
  uint8_t* f = b->buffer;
  PutHeader(f, {c.inExpected, c.outNext, c.resendDone, c.resendAsk}, false);
  std::memcpy(f + kCommitFrameHeader, packet, size_t(length));
  uint16_t crc = Crc16(f, kCommitFrameHeader + length);
  PutLE16(f + kCommitFrameHeader + length, crc);
  b->other = int16_t(player + 1);
  b->numbytes = int16_t(kCommitFrameOne + length);
}

bool IsTransportStep(uint8_t code) { return (code & 0x80) || !gLayer; }

bool IsTimeStep(uint8_t code) { return IsTransportStep(code) ? (code & 7) == 1 : (code & 15) == kStepTime; }

// Time passes for the engine's clock (in units of 1/120 s) and the layer's
// wall clock alike.
void PassTime(uint8_t code) {
  int32_t units = IsTransportStep(code) ? 1 + ((code >> 3) & 15) * 8 : 60 * (1 + ((code >> 4) & 7));
  engineclock.fetch_add(units);
  gGameClock.fetch_add(units);
  gFuzzNetNowMs += units * 1000 / 120;
}

void Routine(plt::CommBlock* b) {
  CheckCounters();
  if (b->command == plt::kCommSend) {
    CheckSent(*b);
    return;
  }
  if (b->command != plt::kCommReceive) return;
  if (gLayer) FuzzNetCheck();
  FuzzNetRecord r;
  while (!errGetRaised()) {
    int32_t step = FuzzNetNextStep(gStream);
    if (step >= 0 && IsTimeStep(uint8_t(step))) {
      // Nothing more comes meanwhile: a barrier's wait goes round.
      FuzzNetRecord time;
      FuzzNetNextRecord(&gStream, &time);
      PassTime(time.code);
      b->other = -1;
      return;
    }
    if (FuzzNetAtStep(gStream) || !FuzzNetNextRecord(&gStream, &r)) break;
    if (gHonest && IsPeer(r.sender)) {
      if (!HonestRecord(r.sender, r.bytes, r.length, b)) continue;
      NoteGiven(*b);
      return;
    }
    // The driver drops a datagram longer than its buffer.
    if (r.length > plt::kCommBufferSize) continue;
    std::memcpy(b->buffer, r.bytes, size_t(r.length));
    if (gFitCrc && r.length >= 2) PutLE16(b->buffer + r.length - 2, Crc16(b->buffer, r.length - 2));
    b->other = int16_t(r.sender + 1);
    b->numbytes = int16_t(r.length);
    NoteGiven(*b);
    return;
  }
  uint8_t packet[17];
  int32_t length = 0;
  int32_t laggard = gLayer ? FuzzNetBarrierLaggard(packet, &length) : -1;
  if (laggard >= 0) {
    BarrierFrame(b, laggard, packet, length);
    NoteGiven(*b);
  } else {
    b->other = -1;
  }
}

// A packet shown the watch is the first or second of the frame just read,
// which lies ahead of the sequence the account expects (no old duplicate:
// more than 32 back), as far ahead as the account says (the second packet
// one further).
void Watch(int32_t player, int32_t ahead, const uint8_t* packet, int32_t length) {
  if (player != gCommit->block.other - 1 || !IsPeer(player)) __builtin_trap();
  const uint8_t* frame = gCommit->block.buffer;
  int32_t n = gCommit->block.numbytes;
  bool two = (frame[16] & 0x80) != 0;
  const uint8_t* at = frame + kCommitFrameHeader + (two ? 2 : 0);
  int32_t firstLength = two ? GetLE16s(frame + kCommitFrameHeader) : n - kCommitFrameOne;
  bool first = packet == at && length == firstLength;
  bool second = two && packet == at + firstLength && length == n - kCommitFrameTwo - firstLength;
  int64_t base = HeaderOf(frame).sequence - gAccount[player].expected;
  if (base <= 0 || base >= kCommitStoreSize || !((first && ahead == base) || (second && ahead == base + 1)))
    __builtin_trap();
  if (gLayerWatch) gLayerWatch(player, ahead, packet, length);
}

void Receive() {
  if (gLayer) {
    netProcessPackets();
    return;
  }
  // Until nothing more comes, or a step is next: a frame's second packet
  // then waits across the step for the next receive, whose buffer the
  // step may have made smaller than the first's.
  for (;;) {
    // Exactly the size given, so that a write past it is an overrun.
    int32_t source, size = gReceiveSize;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    int32_t n = commitReceive(&source, buffer.data(), size);
    if (n < 0 || n > size || (n > 0 && !IsPeer(source))) __builtin_trap();
    if (n > 0) CheckDelivered(source, buffer.data(), n);
    if (n == 0 || FuzzNetAtStep(gStream)) return;
  }
}

// The sizes of the receives' buffers the input may choose: what every
// caller gives first, then small ones, one byte past it and the largest
// packet's room.
constexpr int32_t kReceiveSizes[8] = {kNetPacketSize, 1, 2, 7, 64, 300, kNetPacketSize + 1, plt::kCommBufferSize};

// A packet the target sends, in its account (before the transport sees it:
// the send's frame goes out within the call).
void NoteSent(int32_t peer, const uint8_t* packet, int32_t length) {
  if (gCommit->players < 2 || !IsPeer(peer)) return;
  Account& a = gAccount[peer];
  std::vector<uint8_t> bytes(packet, packet + length);
  int32_t slot = a.sent & (kCommitStoreSize - 1), last = (a.sent - 1) & (kCommitStoreSize - 1);
  if (a.sent > 0 && a.packets[last] == bytes && Whole(a, a.sent - 1)) {
    a.bytesBefore[slot] = a.bytesBefore[last];
  } else {
    a.bytesBefore[slot] = gBytesSent;
    gBytesSent += length;
  }
  a.packets[slot] = std::move(bytes);
  a.sent++;
}

void PeerLeaves(int32_t peer) {
  if (IsPeer(peer)) gAccount[peer].left = true;
}

// The transport's own steps: sends of every length (the ring wraps), time
// that passes (resends), acknowledgements, farewells, peers that leave or
// fall silent, the size of the receives' buffers.
void TransportStep(uint8_t code) {
  int32_t arg = (code >> 3) & 15, peer = arg & 7;
  switch (code & 7) {
    case 0: {
      uint8_t packet[plt::kCommBufferSize];
      int32_t length = 1 + arg * 130;
      for (int32_t i = 0; i < length; i++) packet[i] = uint8_t(i + code);
      packet[0] = kPacketKeepAlive;
      if (!gLayer) NoteSent(peer, packet, length);
      commitSend(peer, packet, length);
      break;
    }
    case 1: PassTime(code); break;
    case 2: (arg & 8) ? commitSpeak(peer) : commitAcknowledge(peer); break;
    case 3: commitFarewell(peer, 1 + (arg >> 3)); break;
    case 4:
      PeerLeaves(peer);
      (arg & 8) ? commitPeerGone(peer) : commitPeerLeft(peer);
      break;
    case 5: commitHush(peer, arg & 8); break;
    case 6:
      // Sound peers' packets are read whole: one too long for the buffer
      // is dropped, its number used up, and the check would miss it.
      if (arg & 8)
        gReceiveSize = gHonest ? kNetPacketSize : kReceiveSizes[peer];
      else
        commitTransmit(peer);
      break;
    case 7:
      commitNeedArrival(peer);
      commitAwaitsArrival(peer);
      commitAllAcknowledged();
      break;
  }
}

// The layer's set-up runs over a transport of its own (the driver's would
// open the command line's); then the external driver's takes over, with the
// game's connection list, as at the start-up.
const NetTransport kSetUp = {
    [](int32_t, const uint8_t*, int32_t) {},
    [](const uint8_t*, int32_t) {},
    [](int32_t*, uint8_t*, int32_t) -> int32_t { return 0; },
    nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gStream = FuzzBytes{data, size};
  engineclock.store(0);
  gGameClock.store(0);
  for (Account& a : gAccount) a = Account();
  gBytesSent = 0;
  gReceiveSize = kNetPacketSize;
  int players = 0;
  if (!FuzzNetGame(&gStream, &kSetUp, &players) || gStream.left == 0) return 0;
  uint8_t how = gStream.Byte();
  gLayer = how & 1;
  gFitCrc = how & 2;
  gHonest = !gLayer && (how & 4);
  for (HonestPeer& peer : gHonestPeer) peer = HonestPeer();
  gLayerWatch = gLayer ? gCommit->aheadWatch : nullptr;
  int16_t first = gConnectFirst, next[kMaxPlayers], me = myconnectindex;
  std::memcpy(next, gConnectNext, sizeof next);
  gOnlineService = kServiceCommit;
  netUseTransport(nullptr);
  gCommit->block.routine = Routine;
  gCommit->block.intnum = plt::kCommCallRoutine;
  commitStart(me, players);
  // Who left before the game: gone from the list, and for the transport.
  gConnectFirst = first;
  std::memcpy(gConnectNext, next, sizeof next);
  gConnectCount = int16_t(gNetPlayers);
  for (int p = 0; p < players; p++)
    if (!FuzzNetConnected(p)) {
      PeerLeaves(p);
      commitPeerLeft(p);
    }
  gCommit->aheadWatch = Watch;
  while (!errGetRaised() && gStream.left > 0) {
    if (FuzzNetAtStep(gStream)) {
      FuzzNetRecord r;
      FuzzNetNextRecord(&gStream, &r);
      if (IsTimeStep(r.code))
        PassTime(r.code);
      else if (IsTransportStep(r.code))
        TransportStep(r.code);
      else
        FuzzNetStep(r.code & 0x7F);
    } else {
      Receive();
    }
    CheckCounters();
    if (gLayer) FuzzNetCheck();
  }
  gCommit->aheadWatch = nullptr;
  return 0;
}
