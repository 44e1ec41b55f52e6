// Loads damaged copies of a valid sequence saved-game block over a small
// world (the input is a list of 3-byte patches: offset u16 scaled over the
// block, value), then advances what was accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/world_services.h"
#include "tests/support/rff_writer.h"

namespace {

void NoClient(int, int) {}

std::string Seq(int frames, int ticks, uint32_t flags) {
  std::string out(size_t(kSeqHeaderSize + kSeqFrameSize * frames), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  seqWriteHeader(p, {kSeqVersion, int16_t(frames), int16_t(ticks), 0, flags});
  for (int f = 0; f < frames; f++) PutLE32(p + kSeqHeaderSize + kSeqFrameSize * f, uint32_t(100 + f));
  return out;
}

void OpenArchive() {
  FuzzUseResourceHeap(8 << 20);
  std::vector<RffTestEntry> entries = {
      {"A", "SEQ", Seq(3, 8, kSeqLoop), kDictId, 1},
      {"B", "SEQ", Seq(2, 4, kSeqRemove), kDictId, 2},
      {"C", "SEQ", Seq(4, 2, 0), kDictId, 3},
  };
  std::string path = "/tmp/fuzz_seq_block." + std::to_string(uint64_t(getpid())) + ".rff";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string rff = BuildRff(entries);
  std::fwrite(rff.data(), 1, rff.size(), f);
  std::fclose(f);
  gSysRes.Open(path.c_str(), nullptr);
  std::remove(path.c_str());
}

void BuildWorld() {
  seqStopAll();
  FuzzRowOfRooms(3);
  for (int n = 0; n < 3; n++) {
    int xs = dbAllocXSector(n);
    int xw = dbAllocXWall(n * 4);
    int xsp = dbAllocXSprite(dbCreateSprite(n, 0));
    seqStart(1 + n, kSeqWall, xw, 0);
    seqStart(1 + (n + 1) % 3, kSeqFloor, xs, -1);
    seqStart(1 + (n + 2) % 3, kSeqSprite, xsp, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    OpenArchive();
    seqAddClient(NoClient);
    ready = true;
  }
  FuzzIgnoreErrors();
  BuildWorld();
  static uint8_t block[kSeqBlockSize];
  seqSaveBlock(block);
  for (size_t i = 0; i + 3 <= size; i += 3) {
    uint32_t at = uint32_t(GetLE16(data + i)) * uint32_t(kSeqBlockSize) / 65536u;
    block[at] = data[i + 2];
  }
  if (seqLoadBlock(block))
    for (int i = 0; i < 8; i++) seqAdvanceAll(4);
  return 0;
}
