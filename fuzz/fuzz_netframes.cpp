// The external driver transport's frames: arbitrary datagrams from
// arbitrary peers, read by the transport through its block's routine,
// between sends, resends and the passing of time; the packets it delivers
// go on into the network layer, or are only looked at.
//
// The input: the game's bytes (fuzz_net.h); a byte whose bit 0 puts the
// network layer on top of the transport and bit 1 makes every datagram's
// last two bytes its CRC (so that its check passes); then records.  A
// packet record is a datagram from the driver's player sender + 1 (1-based;
// what is outside the game tests the transport's own check); a step with
// bit 7 is the transport's (below), without it (with the layer on top) the
// main loop's.
//
// Checked: every frame the transport sends is whole (its CRC, its lengths,
// a peer of the game, this side's acknowledgement), what it delivers fits
// the caller's buffer and comes from a peer, what it shows the ahead watch
// lies inside the frame, and its counters stay in order; with the layer
// on top, what fuzz_net.h checks.  Barriers end as in fuzz_netpackets.cpp:
// a frame with the barrier packet, in sequence, from each player they lack.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_net.h"
#include "src/commit.h"
#include "src/engine/game_interface.h"

namespace {

FuzzBytes gStream{nullptr, 0};
bool gLayer = false;
bool gFitCrc = false;
CommitAheadWatch gLayerWatch = nullptr;

void CheckCounters() {
  for (int32_t p = 0; p < gCommit->players; p++) {
    const CommitConnection& c = gCommit->connection[p];
    if (c.outAcked < 0 || c.outAcked > c.outNext || c.outSent < 0 || c.outSent > c.outNext || c.inExpected < 0)
      __builtin_trap();
  }
}

// A frame the transport sent: whole, to a peer, acknowledging what came.
void CheckSent(const plt::CommBlock& b) {
  int32_t n = b.numbytes, to = b.other - 1;
  if (to < 0 || to >= gCommit->players || to == gCommit->me || n < kCommitFrameOne || n > plt::kCommBufferSize)
    __builtin_trap();
  if (commitCrc16(b.buffer, n - 2) != GetLE16(b.buffer + n - 2)) __builtin_trap();
  if (b.buffer[2] != uint8_t(gCommit->connection[to].inExpected)) __builtin_trap();
  if ((b.buffer[1] & 0x80) && (n < kCommitFrameTwo || kCommitFrameTwo + GetLE16s(b.buffer + 3) > n ||
                               GetLE16s(b.buffer + 3) < 0))
    __builtin_trap();
}

// A frame from the player, in sequence, that says it reached the barrier.
void BarrierFrame(plt::CommBlock* b, int32_t player) {
  const CommitConnection& c = gCommit->connection[player];
  uint8_t* f = b->buffer;
  f[0] = uint8_t(c.inExpected);
  f[1] = uint8_t((c.resendDone & 7) | (c.resendAsk & 7) << 3);
  f[2] = uint8_t(c.outNext);
  f[3] = kPacketBarrier;
  uint16_t crc = commitCrc16(f, 4);
  f[4] = uint8_t(crc);
  f[5] = uint8_t(crc >> 8);
  b->other = int16_t(player + 1);
  b->numbytes = 6;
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
    // The driver drops a datagram longer than its buffer.
    if (r.length > plt::kCommBufferSize) continue;
    std::memcpy(b->buffer, r.bytes, size_t(r.length));
    if (gFitCrc && r.length >= 2) PutLE16(b->buffer + r.length - 2, commitCrc16(b->buffer, r.length - 2));
    b->other = int16_t(r.sender + 1);
    b->numbytes = int16_t(r.length);
    return;
  }
  int32_t laggard = gLayer ? FuzzNetBarrierLaggard() : -1;
  if (laggard >= 0)
    BarrierFrame(b, laggard);
  else
    b->other = -1;
}

// A packet shown the watch lies inside the frame just read, ahead of the
// sequence expected.
void Watch(int32_t player, int32_t ahead, const uint8_t* packet, int32_t length) {
  const uint8_t* frame = gCommit->block.buffer;
  int32_t n = gCommit->block.numbytes;
  if (player != gCommit->block.other - 1 || player < 0 || player >= gCommit->players || player == gCommit->me ||
      length < 0 || packet < frame + 3 || packet + length > frame + n - 2 || ahead < 1 || ahead > 256 ||
      uint8_t(ahead - uint8_t(frame[0] - gCommit->connection[player].inExpected)) > 1)
    __builtin_trap();
  if (gLayerWatch) gLayerWatch(player, ahead, packet, length);
}

void Receive() {
  if (gLayer) {
    netProcessPackets();
    return;
  }
  for (;;) {
    // The size every caller gives (a pending second packet was measured
    // against the call before).
    uint8_t buffer[kNetPacketSize];
    int32_t source, size = kNetPacketSize;
    int32_t n = commitReceive(&source, buffer, size);
    if (n < 0 || n > size || (n > 0 && (source < 0 || source >= gCommit->players || source == gCommit->me)))
      __builtin_trap();
    if (n == 0) return;
  }
}

// The transport's own steps: sends of every length (the ring wraps), time
// that passes (resends), acknowledgements, farewells, peers that leave or
// fall silent.
void TransportStep(uint8_t code) {
  int32_t arg = (code >> 3) & 15, peer = arg & 7;
  switch (code & 7) {
    case 0: {
      uint8_t packet[plt::kCommBufferSize];
      int32_t length = 1 + arg * 130;
      for (int32_t i = 0; i < length; i++) packet[i] = uint8_t(i + code);
      packet[0] = kPacketKeepAlive;
      commitSend(peer, packet, length);
      break;
    }
    case 1: PassTime(code); break;
    case 2: (arg & 8) ? commitSpeak(peer) : commitAcknowledge(peer); break;
    case 3: commitFarewell(peer, 1 + (arg >> 3)); break;
    case 4: (arg & 8) ? commitPeerGone(peer) : commitPeerLeft(peer); break;
    case 5: commitHush(peer, arg & 8); break;
    case 6: commitTransmit(peer); break;
    case 7:
      commitNeedArrival(peer);
      if (commitBacklog() < 0 || commitUnacknowledgedBytes() < 0) __builtin_trap();
      commitAwaitingPeers(engineclock.load(), 600);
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
  int players = 0;
  if (!FuzzNetGame(&gStream, &kSetUp, &players) || gStream.left == 0) return 0;
  uint8_t how = gStream.Byte();
  gLayer = how & 1;
  gFitCrc = how & 2;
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
    if (!FuzzNetConnected(p)) commitPeerLeft(p);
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
