// The game map reader against arbitrary bytes.  The input's check value is
// made right first (a mutated map would almost never pass it, and the reader
// would stop there), so the fuzzer reaches the records.  A map that loads
// must write back to an image that loads to the same image again, and must
// start: the game world's level start runs on it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/actor.h"
#include "src/db.h"
#include "src/eventq.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"
#include "src/mirrors.h"
#include "src/sectorfx.h"
#include "src/triggers.h"
#include "src/warp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > (1u << 22) || size < 4) return 0;
  FuzzIgnoreErrors();
  std::vector<uint8_t> data(input, input + size);
  PutLE32(&data[size - 4], ComputeCRC32(data.data(), size - 4));
  int32_t x, y, z;
  int16_t angle, sect;
  uint32_t crc;
  int version = dbLoadMapImage(data.data(), int32_t(size), "FUZZ", &x, &y, &z, &angle, &sect, &crc);
  if (version < 0) {
    if (numsectors != 0 || numwalls != 0) std::abort();
    return 0;
  }
  bool format7 = version == 0x0700;
  std::vector<uint8_t> a(size_t(dbMapImageSize(format7)));
  dbBuildMapImage(a.data(), int32_t(a.size()), format7, gMapSigned != 0, x, y, z, angle, sect);
  if (dbLoadMapImage(a.data(), int32_t(a.size()), "FUZZ", &x, &y, &z, &angle, &sect, &crc) != version) std::abort();
  std::vector<uint8_t> b(size_t(dbMapImageSize(format7)));
  dbBuildMapImage(b.data(), int32_t(b.size()), format7, gMapSigned != 0, x, y, z, angle, sect);
  if (a != b) std::abort();

  // The level start of the game world, in the game's order.
  CollectSectorEffects();
  warpScanLevel();
  actLevelSetup();
  evqIndexChannels();
  mirFindMirrors();
  trgPrepareLevel();
  return 0;
}
