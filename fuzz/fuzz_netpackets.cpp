// The network layer's packet handling: a game the input chooses (see
// fuzz_net.h), then packets from chosen senders through a fake transport,
// between the steps of the main loop.  Whatever the peers send, nothing
// crashes or hangs, and the connection list and the FIFO heads stay sound
// (checked before each packet is read and after each step).
//
// A barrier waits for ever for the others' barrier packets: once the
// records reach a step (time steps apart, which the transport takes
// itself, so that time passes in a barrier too, and then has nothing for a
// read), the input's end or a fatal error, the transport brings the packet
// of each player the barrier lacks (after this machine's stop, its word
// that it stopped too), so that every wait ends.  A fatal error (a peer of another
// version, one whose start failed) ends the input, as it ends the game.
//
// Also checked, of what a peer says of another player: a player heard
// within the last 5 seconds (the silence after which it is taken for
// gone) is not gone on another's word:
// - a departure passed on for it changes nothing when it comes (no
//   barrier, no input), nor does one (in broadcast mode) whose slots do not
//   lie within a FIFO of the leaver's head here;
// - an abort whose sender's last message says that its last moves were
//   lost does not end this machine (nor does one while everybody is heard,
//   but a master/slave master's own, which ends its slaves);
// - while it never said itself that it leaves (a departure or an abort
//   naming itself) and all it sent was taken as it came (nothing of it can
//   be held back), an input packet of its own in broadcast mode that has
//   room in the FIFO, no lag bytes due and no sync record, fills its next
//   slots (but while a level starts: it may be the next level's, which
//   waits), unless a departure passed on for it may be taken: one that came
//   whole, or may come whole with a later part, is kept until the player
//   is silent, and may be taken long after it came.
// And of any player, silent or not: a departure passed on for it in part
// (broadcast mode, its first slot not its end) and without inputs can take
// nothing, nor complete what its sender passed on before.  It changes
// nothing when it is read, nor afterwards: the player's own input packets
// that come after it are taken as above, and one dropped leaves its head
// where it was, which the check sees.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_net.h"

namespace {

constexpr int64_t kSilentMs = 5000;

FuzzBytes gStream{nullptr, 0};

// What each player said, or was said of it.
struct Word {
  int64_t heardAt = 0;          // a packet of its came, in the game
  bool leaves = false;          // it said that it leaves
  bool maybePassedOn = false;   // another's word may have been taken
  bool unsure = false;          // what it sent may have been held back
};
Word gWord[kMaxPlayers];

// What the packet just read must have done once the layer has handled it
// (at the next read): an input that filled its sender's next slots, or a
// departure passed on that changed nothing, or an abort that ended nothing.
struct Owed {
  enum Kind { kNone, kInput, kNothing } kind = kNone;
  int32_t player = -1;
  uint32_t head = 0;
  int32_t barriers = 0;
  bool connected = false;
};
Owed gOwed;

bool HeardLately(int32_t player) { return gFuzzNetNowMs - gWord[player].heardAt < kSilentMs; }

// Everybody else in the game was heard lately.
bool AllHeardLately(int32_t sender) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && p != sender && !HeardLately(p)) return false;
  return true;
}

// An input packet the layer takes at once, whatever the sender's state.
bool TakenAtOnce(int32_t sender, const uint8_t* p, int32_t n) {
  PlayerInput in;
  uint32_t head = gNetFifoHead[sender];
  return p[0] == kPacketBroadcastInput && gOptions.netMode != kNetModeMasterSlave && !gFuzzNetLevelStarting &&
         head % 16 != 0 &&
         int32_t(head + uint32_t(gOptions.movesPerPacket) - gNetFifoTail) <= kInputFifoSize &&
         n > kEncodedInputMin && netDecodeInput(p + 1, n - 1, &in) == n - 1;
}

// A departure passed on in broadcast mode that carries no inputs and does
// not reach its end: no leaver's departure, no slot of its.
bool InPartWithoutInputs(const uint8_t* p, int32_t n) {
  return n == 17 && gOptions.netMode != kNetModeMasterSlave && GetLE32(p + 9) != GetLE32(p + 13);
}

// A departure passed on in broadcast mode whose slots do not lie within a
// FIFO of the leaver's head here.  A part may go on from an earlier one,
// whose first slot then counts: only a first slot too far back tells.
bool OutsideTheFifo(int32_t leaver, const uint8_t* p, int32_t n) {
  if (n < 17 || gOptions.netMode == kNetModeMasterSlave) return false;
  int64_t head = gNetFifoHead[leaver], end = GetLE32(p + 9), first = GetLE32(p + 13);
  return head - first > kInputFifoSize || end < head || end - head > kInputFifoSize;
}

void NoteWord(int32_t sender, const uint8_t* p, int32_t n) {
  if (sender < 0 || sender >= kMaxPlayers || sender == myconnectindex || !FuzzNetConnected(sender)) return;
  Word& w = gWord[sender];
  bool clean = !w.unsure;
  if ((p[0] == kPacketPlayerLeaves && n >= 5 && int32_t(GetLE32(p + 1)) == sender) ||
      (p[0] == kPacketAbort && n >= 2 && p[1] == sender))
    w.leaves = true;
  if (p[0] == kPacketDeparturePassedOn && n >= 9) {
    int32_t leaver = int32_t(GetLE32(p + 5));
    if (leaver >= 0 && leaver < kMaxPlayers && leaver != sender && leaver != myconnectindex) {
      // Refused at once when it is read now, outside the FIFO.
      bool nothing = InPartWithoutInputs(p, n), refused = clean && OutsideTheFifo(leaver, p, n);
      if (clean && (nothing || refused || HeardLately(leaver)))
        gOwed = {Owed::kNothing, leaver, gNetFifoHead[leaver], FuzzNetWordsOf(myconnectindex),
                 FuzzNetConnected(leaver)};
      if (!nothing && !refused) gWord[leaver].maybePassedOn = true;
    }
  }
  bool mastersOwn = gOptions.netMode == kNetModeMasterSlave && sender == gConnectFirst && myconnectindex != sender &&
                    n >= 2 && p[1] == sender;
  if (p[0] == kPacketAbort && clean && gGameStarted && AllHeardLately(sender) && !mastersOwn)
    gOwed = {Owed::kNothing};
  if (clean && !w.leaves && !w.maybePassedOn && TakenAtOnce(sender, p, n))
    gOwed = {Owed::kInput, sender, gNetFifoHead[sender]};
  w.heardAt = gFuzzNetNowMs;
  // Inputs, and what may wait for a barrier's end or for room in the FIFO.
  switch (p[0]) {
    case kPacketMasterFrame:
    case kPacketSlaveInput:
    case kPacketDeparturePassedOn:
    case kPacketPlayerLeaves:
    case kPacketAbort: w.unsure = true; break;
    case kPacketBroadcastInput: w.unsure = w.unsure || gOwed.kind != Owed::kInput; break;
    default: break;
  }
}

void CheckOwed() {
  const Owed& o = gOwed;
  if (o.kind == Owed::kInput && gNetFifoHead[o.player] != o.head + uint32_t(gOptions.movesPerPacket))
    __builtin_trap();
  bool changed = o.player >= 0 && (gNetFifoHead[o.player] != o.head || FuzzNetConnected(o.player) != o.connected ||
                                   FuzzNetWordsOf(myconnectindex) != o.barriers);
  if (o.kind == Owed::kNothing && (errGetRaised() || changed)) __builtin_trap();
  gOwed = Owed();
}

int32_t Receive(int32_t* sender, uint8_t* buffer, int32_t size) {
  FuzzNetCheck();
  CheckOwed();
  while (!errGetRaised()) {
    int32_t step = FuzzNetNextStep(gStream);
    if (step >= 0 && (step & 15) == kStepTime) {
      // Nothing more comes meanwhile: a barrier's wait goes round.
      FuzzNetRecord time;
      FuzzNetNextRecord(&gStream, &time);
      FuzzNetStep(time.code);
      return 0;
    }
    FuzzNetRecord r;
    if (FuzzNetAtStep(gStream) || !FuzzNetNextRecord(&gStream, &r)) break;
    // The transport drops what does not fit, and has no empty packets.
    if (r.length == 0 || r.length > size) continue;
    std::memcpy(buffer, r.bytes, size_t(r.length));
    *sender = r.sender;
    NoteWord(r.sender, buffer, r.length);
    return r.length;
  }
  uint8_t packet[17];
  int32_t length;
  int32_t laggard = FuzzNetBarrierLaggard(packet, &length);
  if (laggard < 0 || length > size) return 0;
  std::memcpy(buffer, packet, size_t(length));
  *sender = laggard;
  gWord[laggard].heardAt = gFuzzNetNowMs;
  return length;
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
  gOwed = Owed();
  if (!FuzzNetGame(&gStream, &kTransport)) return 0;
  for (Word& w : gWord) w = Word{gFuzzNetNowMs};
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
  }
  return 0;
}
