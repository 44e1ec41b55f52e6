// The IFF (ILBM and PBM) reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/zorf/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t palette[768];
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  ReadIFFData(data, int64_t(size), palette, &w, &h, &pixels);
  std::free(pixels);
  return 0;
}
