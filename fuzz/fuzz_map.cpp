// The game map reader against arbitrary bytes.  A map that loads must also
// write back to an image that loads to the same image again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "src/db.h"
#include "src/lib/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  FuzzIgnoreErrors();
  int32_t x, y, z;
  int16_t angle, sect;
  uint32_t crc;
  int version = dbLoadMapImage(data, int32_t(size), "FUZZ", &x, &y, &z, &angle, &sect, &crc);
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
  return 0;
}
