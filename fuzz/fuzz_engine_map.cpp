// The converter's engine-map reader against arbitrary bytes.  Whatever it
// accepts, the game's reader must accept once written.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/db.h"
#include "src/lib/error.h"
#include "tools/v2drek/v2drek.h"

// Converts the input into the global map state, writes that state out as a format 7 image and
// loads it back; a refusal of that image aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 4 MiB cap also keeps the cast of size to int32_t exact.
  if (size > (1u << 22)) return 0;
  FuzzIgnoreErrors();
  EngineMapStart start{};
  char why[128];
  if (v2dLoadEngineMap(data, int32_t(size), &start, why, sizeof why) != EngineMapResult::kConverted) return 0;
  // A conversion reported as good must not have raised an error on the way.
  if (errGetRaised()) std::abort();
  std::vector<uint8_t> image(size_t(dbMapImageSize(true)));
  gMapRevision = 1;
  dbBuildMapImage(image.data(), int32_t(image.size()), true, true, start.x, start.y, start.z, start.angle,
                  start.sector);
  if (dbLoadMapImage(image.data(), int32_t(image.size()), "FUZZ", nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr) != 0x0700)
    std::abort();
  return 0;
}
