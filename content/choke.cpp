// The choke overlay's animation (type "QAV", id 518): a hand that tightens
// over the whole screen in four frames, drawn from the face picture.  The
// layout is the QAV header (36 bytes) and frames of 204 bytes, eight layers
// of 24 bytes each.
#include "content/art.h"
#include "content/kit.h"
#include "src/lib/bytes.h"

namespace content {

namespace {

constexpr int kHeaderSize = 36, kFrameSize = 204;
constexpr int kFrames = 4, kTicksPerFrame = 10;
constexpr int kChokeQavId = 518;

}  // namespace

void MakeChoke(Kit& kit) {
  Bytes out(size_t(kHeaderSize + kFrameSize * kFrames));
  PutLE32(&out[8], kFrames);
  PutLE32(&out[12], kTicksPerFrame);
  PutLE32(&out[16], kFrames * kTicksPerFrame);
  for (int f = 0; f < kFrames; f++) {
    uint8_t* frame = &out[size_t(kHeaderSize + kFrameSize * f)];
    uint8_t* layer = frame + 12;
    // Closer and larger frame by frame, centred on the origin.
    PutLE32(layer + 0, kTileFace);
    PutLE32(layer + 4, 0);
    PutLE32(layer + 8, 100 - 8 * f);
    PutLE32(layer + 12, 0x30000 + f * 0x8000);
    PutLE32(layer + 16, 0);
    layer[20] = uint8_t(int8_t(-4 * f));
  }
  kit.WriteEntry("CHOKE", "QAV", out, kChokeQavId);
}

}  // namespace content
