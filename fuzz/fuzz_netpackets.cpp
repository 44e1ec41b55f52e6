// The network layer's packet handling: a game the input chooses (see
// fuzz_net.h), then packets from chosen senders through a fake transport,
// between the steps of the main loop.  Whatever the peers send, nothing
// crashes or hangs, and the connection list and the FIFO heads stay sound
// (checked before each packet is read and after each step).
//
// A barrier waits for ever for the others' barrier packets: once the
// records reach a step, the input's end or a fatal error, the transport
// brings the packet of each player the barrier lacks, so that every wait
// ends.  A fatal error (a peer of another version, one whose start failed)
// ends the input, as it ends the game.
//
// Also checked, for a player that never said itself that it leaves (a
// departure or an abort naming itself), whatever another says of it:
// - once it sends a packet after another passed its departure on, while
//   it is in the game, it stays in the game (a run is far shorter than the
//   silence, 5 seconds, after which a leaver is taken for gone);
// - in broadcast mode, while all it sent was taken as it came (nothing of
//   it can be held back), an input packet of its own that has room in the
//   FIFO, no lag bytes due and no sync record, fills its next slots.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_net.h"

namespace {

FuzzBytes gStream{nullptr, 0};

// What each player said, or was said of it.
struct Word {
  bool leaves = false;     // it said that it leaves
  bool namedGone = false;  // another passed its departure on
  bool sentAfter = false;  // it sent a packet after that, in the game
  bool unsure = false;     // what it sent may have been held back
};
Word gWord[kMaxPlayers];
std::chrono::steady_clock::time_point gRunStart;
// An input packet that must have filled the sender's next slots once the
// layer has handled it (at its next read): the sender, its head before.
int32_t gOwedBy = -1;
uint32_t gOwedHead = 0;

// An input packet the layer takes at once, whatever the sender's state.
bool TakenAtOnce(int32_t sender, const uint8_t* p, int32_t n) {
  PlayerInput in;
  uint32_t head = gNetFifoHead[sender];
  return p[0] == kPacketBroadcastInput && gOptions.netMode != kNetModeMasterSlave && FuzzNetConnected(sender) &&
         head % 16 != 0 && int32_t(head + uint32_t(gOptions.movesPerPacket) - gNetFifoTail) <= kInputFifoSize &&
         n > kEncodedInputMin && netDecodeInput(p + 1, n - 1, &in) == n - 1;
}

void NoteWord(int32_t sender, const uint8_t* p, int32_t n) {
  if (sender < 0 || sender >= kMaxPlayers || sender == myconnectindex) return;
  Word& w = gWord[sender];
  if ((p[0] == kPacketPlayerLeaves && n >= 5 && int32_t(GetLE32(p + 1)) == sender) ||
      (p[0] == kPacketAbort && n >= 2 && p[1] == sender))
    w.leaves = true;
  if (w.namedGone && FuzzNetConnected(sender)) w.sentAfter = true;
  if (p[0] == kPacketDeparturePassedOn && n >= 9) {
    int32_t leaver = int32_t(GetLE32(p + 5));
    if (leaver >= 0 && leaver < kMaxPlayers && leaver != sender) gWord[leaver].namedGone = true;
  }
  if (!w.unsure && !w.leaves && TakenAtOnce(sender, p, n)) {
    gOwedBy = sender;
    gOwedHead = gNetFifoHead[sender];
    return;
  }
  // Inputs, and what waits for a barrier's end or for inputs passed on.
  switch (p[0]) {
    case kPacketMasterFrame:
    case kPacketSlaveInput:
    case kPacketBroadcastInput:
    case kPacketDeparturePassedOn:
    case kPacketPlayerLeaves:
    case kPacketAbort: w.unsure = true; break;
    default: break;
  }
}

void CheckWord() {
  if (gOwedBy >= 0 && gNetFifoHead[gOwedBy] != gOwedHead + uint32_t(gOptions.movesPerPacket)) __builtin_trap();
  gOwedBy = -1;
  if (std::chrono::steady_clock::now() - gRunStart > std::chrono::seconds(4)) return;
  for (int32_t p = 0; p < kMaxPlayers; p++)
    if (gWord[p].sentAfter && !gWord[p].leaves && !FuzzNetConnected(p)) __builtin_trap();
}

int32_t Receive(int32_t* sender, uint8_t* buffer, int32_t size) {
  FuzzNetCheck();
  CheckWord();
  FuzzNetRecord r;
  while (!errGetRaised() && !FuzzNetAtStep(gStream) && FuzzNetNextRecord(&gStream, &r)) {
    // The transport drops what does not fit, and has no empty packets.
    if (r.length == 0 || r.length > size) continue;
    std::memcpy(buffer, r.bytes, size_t(r.length));
    *sender = r.sender;
    NoteWord(r.sender, buffer, r.length);
    return r.length;
  }
  int32_t laggard = FuzzNetBarrierLaggard();
  if (laggard < 0) return 0;
  buffer[0] = kPacketBarrier;
  *sender = laggard;
  return 1;
}

const NetTransport kTransport = {
    [](int32_t, const uint8_t*, int32_t) {},
    [](const uint8_t*, int32_t) {},
    Receive,
    nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gStream = FuzzBytes{data, size};
  for (Word& w : gWord) w = Word();
  gOwedBy = -1;
  gRunStart = std::chrono::steady_clock::now();
  if (!FuzzNetGame(&gStream, &kTransport)) return 0;
  FuzzNetCheck();
  while (!errGetRaised() && gStream.left > 0) {
    if (FuzzNetAtStep(gStream)) {
      FuzzNetRecord r;
      FuzzNetNextRecord(&gStream, &r);
      FuzzNetStep(r.code);
    } else {
      netProcessPackets();
    }
    FuzzNetCheck();
    CheckWord();
  }
  return 0;
}
