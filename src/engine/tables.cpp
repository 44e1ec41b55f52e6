/*
 * Fills the lookup tables that the engine reads directly as globals. The square root tables are
 * computed, while sine, arctangent and brightness are cut from one file read in a single call. The
 * loaded flag is set after the last copy, so a finished load is not repeated and a failed one
 * leaves the flag clear.
 */
#include "src/engine/tables.h"

#include "src/engine/group.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/sqrt64.h"

static constexpr char kSourceName[] = "engine\\tables";

int16_t sinetable[2048];
int16_t arctantable[1280];
uint8_t brightnesstable[16][64];
uint16_t sqrttable[4096];
uint16_t sqrtshift[4096 + 256];
uint8_t tablesloaded;

namespace {
// The number of powers of 4 (1, 4, 16, ...) not above i.
int PowersOfFourUpTo(int i) {
  int k = 0;
  for (int64_t p = 1; p <= i; p *= 4) k++;
  return k;
}
}  // namespace

void buildsqrttables() {
  for (int i = 0; i < 4096; i++) {
    sqrttable[i] = uint16_t(2 * FloorSqrt64(uint64_t(i) * (1u << 18) + (1u << 17)));
    int k = PowersOfFourUpTo(i);
    // High byte 10 - k, low byte 2 * k: i = 5 has k = 2 (for 1 and 4), which gives 8 * 256 + 4 =
    // 2052.
    sqrtshift[i] = uint16_t((10 - k) * 256 + 2 * k);
  }
  for (int i = 0; i < 256; i++) {
    int k = PowersOfFourUpTo(i) + 6;
    sqrtshift[4096 + i] = uint16_t((10 - k) * 256 + 2 * k);
  }
}

void readtablesfile() {
  if (tablesloaded) return;
  buildsqrttables();
  int h = groupopen("tables.dat", 0);
  if (h < 0) {
    // Without the tables every angle and projection would be silently wrong.
    ThrowError("Cannot open tables.dat");
    return;
  }
  static uint8_t data[kTablesFileSize];
  int32_t n = groupread(h, data, kTablesFileSize);
  groupclose(h);
  if (n != kTablesFileSize) {
    ThrowError("tables.dat is too short (%d of %d bytes)", int(n < 0 ? 0 : n), kTablesFileSize);
    return;
  }
  for (int i = 0; i < 2048; i++) sinetable[i] = GetLE16s(data + 2 * i);
  for (int i = 0; i < 640; i++) arctantable[i] = GetLE16s(data + 4096 + 2 * i);
  // The second half mirrors the first with the sign changed: entry 640 is minus entry 639.
  for (int i = 0; i < 640; i++) arctantable[1279 - i] = int16_t(-arctantable[i]);
  // The two fonts at 5376 and 6400 are not used.
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 64; j++) brightnesstable[i][j] = data[7424 + i * 64 + j];
  tablesloaded = 1;
}
