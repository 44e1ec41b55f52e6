#include "tests/support/tables.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "src/engine/tables.h"
#include "src/lib/bytes.h"
#include "src/lib/trig.h"

void InstallCosineQuarter() {
  uint8_t quarter[2048];
  for (int i = 0; i < 512; i++) {
    double v = std::round(1073741824.0 * std::cos(2.0 * std::numbers::pi * i / 2048.0));
    PutLE32(quarter + i * 4, uint32_t(int32_t(v)));
  }
  SetCosineQuarter(quarter);
  buildsqrttables();
}

void InstallTestTables() {
  const double pi = std::numbers::pi;
  buildsqrttables();
  for (int i = 0; i < 2048; i++) sinetable[i] = int16_t(std::lround(16384.0 * std::sin(2 * pi * i / 2048)));
  // Angles in 2048ths of a turn, times 64, over slopes (i - 639.5) / 160;
  // the upper half mirrors the lower, as readtablesfile makes it.
  for (int i = 0; i < 640; i++)
    arctantable[i] = int16_t(std::lround((2048.0 * 64.0 / (2 * pi)) * std::atan((i - 639.5) / 160.0)));
  for (int i = 0; i < 640; i++) arctantable[1279 - i] = int16_t(-arctantable[i]);
  for (int i = 0; i < 2048; i++) cosineTable[i] = int32_t(std::lround(1073741824.0 * std::cos(2 * pi * i / 2048)));
  tablesloaded = 1;
}
