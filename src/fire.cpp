/*
 * Keeps a field of heat values and turns it into the pixels of one tile, step by step. Each step
 * copies a random source row under the field, averages the heat upward through gFireCool and
 * paints the upper rows through gFireColorMap. fireStartup must run first, since it fills the
 * source rows, the cooling table and the colour map that the steps read.
 */
#include "src/fire.h"

#include <cstring>

#include "src/engine/world.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/shell.h"
#include "src/tile.h"

static constexpr char kSourceName[] = "src\\fire";

uint8_t gFireHeat[kFireSize * kFireRows];
uint8_t gFireSource[kFireSourceRows][kFireSize];
uint8_t gFireCool[kFireCoolSize];
const uint8_t* gFireColorMap;
int32_t gFireLastStep;

namespace {

constexpr int kCoolRows = kFireSize + 4;  // rows 0-131
constexpr int kCooling = 6;
constexpr int kHotThreshold = 96;

void Stir() {
  const uint8_t* src = gFireSource[ShiftRandom() & 15];
  for (int r = kCoolRows; r < kFireRows; r++) std::memcpy(&gFireHeat[r * kFireSize], src, kFireSize);
}

// Every cell reads only rows below it, which the sweep reaches later, so one
// in-place pass uses the field as it was before the step.
void Cool() {
  uint8_t* p = gFireHeat;
  // At column 0, r1[-1] is the last cell of the current row, which the sweep has not reached yet.
  for (int i = 0; i < kCoolRows * kFireSize; i++, p++) {
    const uint8_t* r1 = p + kFireSize;
    const uint8_t* r2 = r1 + kFireSize;
    const uint8_t* r3 = r2 + kFireSize;
    // Both sums stay inside gFireCool: at most 3 * 255 + 96 = 861 in the first case and 8 * 255 /
    // 2 = 1020 in the second.
    int sum;
    if (*r2 <= kHotThreshold)
      sum = r1[-1] + r1[0] + r1[1] + r2[0];
    else
      sum = (r1[-1] + r1[0] + r1[1] + 2 * r2[0] + r2[-1] + r2[1] + r3[0]) >> 1;
    *p = gFireCool[sum];
  }
}

void Paint() {
  // A tile of any other size would be overrun.
  if (tilewidth[kFireTile] != kFireSize || tileheight[kFireTile] != kFireSize || !gFireColorMap) return;
  // The tile is stored by columns and the field by rows, so x and y swap places; the computed rows
  // 128-131 are not shown.
  uint8_t* pixels = tileFetch(kFireTile);
  if (!pixels) return;
  for (int x = 0; x < kFireSize; x++)
    for (int y = 0; y < kFireSize; y++) pixels[x * kFireSize + y] = gFireColorMap[gFireHeat[y * kFireSize + x]];
}

}  // namespace

void fireStep() {
  Stir();
  Cool();
  Paint();
}

void fireStartup() {
  std::memset(gFireHeat, 0, sizeof gFireHeat);
  // A sum of 400 gives (400 - 6) / 4 = 98, a little under the plain average of 100.
  for (int i = 0; i < kFireCoolSize; i++) gFireCool[i] = uint8_t(i < kCooling ? 0 : (i - kCooling) / 4);
  for (int r = 0; r < kFireSourceRows; r++)
    for (int x = 0; x < kFireSize; x += 2) gFireSource[r][x] = gFireSource[r][x + 1] = uint8_t(gameRand());
  DictEntry* h = gSysRes.Lookup("RFIRE", "CLU");
  // A short map would be read past its end.
  if (!h || gSysRes.Size(h) < 256) {
    ThrowError("RFIRE.CLU not found");
    return;
  }
  gFireColorMap = static_cast<const uint8_t*>(gSysRes.Lock(h));
  for (int i = 0; i < 100; i++) fireStep();
}

void fireUpdate() {
  int32_t now = gGameClock.load();
  // After a step at clock 100, 101 and 102 wait and 103 steps once, however late the call; a clock
  // that went back steps too.
  if (now < gFireLastStep || now > gFireLastStep + 2) {
    fireStep();
    gFireLastStep = now;
  }
}

void fireUpdateIfDrawn() {
  if (!(drawntiles[kFireTile >> 3] & (1 << (kFireTile & 7)))) return;
  fireUpdate();
  drawntiles[kFireTile >> 3] &= uint8_t(~(1 << (kFireTile & 7)));
}
