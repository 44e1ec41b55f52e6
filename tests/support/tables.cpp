#include "tests/support/tables.h"

#include <algorithm>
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
  // With tablesloaded set the engine never reads the file's brightness rows,
  // so a display started later in the process would turn every colour black.
  for (int level = 0; level < 16; level++)
    for (int v = 0; v < 64; v++)
      brightnesstable[level][v] = uint8_t(std::min(63L, std::lround(63.0 * std::pow(v / 63.0, 1.0 / (1.0 + level / 8.0)))));
  tablesloaded = 1;
}
