// The PCX reader over arbitrary bytes, with and without size limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/zorf/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t palette[768];
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  ReadPCXData(data, int64_t(size), palette, &w, &h, &pixels);
  std::free(pixels);
  w = 64;
  h = 64;
  pixels = nullptr;
  ReadPCXData(data, int64_t(size), nullptr, &w, &h, &pixels);
  std::free(pixels);
  return 0;
}
