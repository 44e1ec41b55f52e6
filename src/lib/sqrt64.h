// The floor of the square root of a 64-bit value, exact for every input and
// the same on every machine (no floating point), so distances that decide
// damage, gibs or tables never differ between peers or runs.
#pragma once

#include <cstdint>

inline uint32_t FloorSqrt64(uint64_t v) {
  uint64_t r = 0;
  for (uint64_t bit = uint64_t(1) << 62; bit != 0; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return uint32_t(r);
}
