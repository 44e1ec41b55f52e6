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
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_net.h"

namespace {

FuzzBytes gStream{nullptr, 0};

int32_t Receive(int32_t* sender, uint8_t* buffer, int32_t size) {
  FuzzNetCheck();
  FuzzNetRecord r;
  while (!errGetRaised() && !FuzzNetAtStep(gStream) && FuzzNetNextRecord(&gStream, &r)) {
    // The transport drops what does not fit, and has no empty packets.
    if (r.length == 0 || r.length > size) continue;
    std::memcpy(buffer, r.bytes, size_t(r.length));
    *sender = r.sender;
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
  }
  return 0;
}
