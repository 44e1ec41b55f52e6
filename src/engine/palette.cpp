/*
 * Loads the palette, shade rows and translucency table of palette.dat and matches colours against
 * that palette. The reader sets basepalette, shadecount and paletteloaded only after the last read
 * has succeeded, so a failed load leaves them alone and the next call tries again. Matching adds
 * three table lookups per palette entry, and makeshadetable repeats it for 255 cells of each row.
 * Both work from basepalette, which has to be filled first.
 */
#include "src/engine/palette.h"

#include <algorithm>
#include <cstring>

#include "src/engine/game_interface.h"
#include "src/engine/group.h"
#include "src/engine/render.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"

static constexpr char kSourceName[] = "engine\\palette";

uint8_t paletteloaded;
uint8_t basepalette[768];
uint8_t* paletteshadetable;
uint8_t* palettetranstable;
int32_t colourdistance[3][128];

namespace {
// Luminance weights of red, green and blue.
constexpr int32_t kColourWeight[3] = {30, 59, 11};
bool gDistanceTablesBuilt;

// A short read and the -1 of a failed one both differ from length, so either counts as failure.
bool ReadAll(int handle, void* buffer, int32_t length) { return groupread(handle, buffer, length) == length; }

// Clears both pointers after freeing, so a second call does nothing, and copes with only one of
// the tables allocated.
void FreeTables() {
  if (paletteshadetable) gGame.tileEngineFree(paletteshadetable);
  if (palettetranstable) gGame.tileEngineFree(palettetranstable);
  paletteshadetable = palettetranstable = nullptr;
}
}  // namespace

void readpalettefile() {
  if (paletteloaded) return;
  int h = groupopen("palette.dat", 0);
  if (h < 0) {
    ThrowError("Cannot open palette.dat");
    return;
  }
  uint8_t head[770];
  if (!ReadAll(h, head, sizeof head)) {
    groupclose(h);
    ThrowError("palette.dat is too short");
    return;
  }
  for (int i = 0; i < 768; i++) {
    if (head[i] > 63) {
      groupclose(h);
      ThrowError("palette.dat: colour component %d is %d, above 63", i, int(head[i]));
      return;
    }
  }
  // Read as signed, so a count with its top bit set comes out negative and fails the lower bound.
  int32_t shades = GetLE16s(head + 768);
  if (shades < 1 || shades > kPaletteFileMaxShades) {
    groupclose(h);
    ThrowError("palette.dat: %d shades (1 to %d allowed)", int(shades), kPaletteFileMaxShades);
    return;
  }
  FreeTables();
  paletteshadetable = static_cast<uint8_t*>(gGame.tileEngineAlloc(shades * 256));
  palettetranstable = static_cast<uint8_t*>(gGame.tileEngineAlloc(kTransTableSize));
  if (paletteshadetable == nullptr || palettetranstable == nullptr) {
    groupclose(h);
    FreeTables();
    ThrowError("Out of memory for the tables of palette.dat");
    return;
  }
  bool ok = ReadAll(h, paletteshadetable, shades * 256) && ReadAll(h, palettetranstable, kTransTableSize);
  groupclose(h);
  if (!ok) {
    FreeTables();
    ThrowError("palette.dat is too short for %d shades", int(shades));
    return;
  }
  std::memcpy(basepalette, head, 768);
  shadecount = shades;
  paletteloaded = 1;
}

// A green difference of 10 costs 59 * 100 = 5900, the same one in blue 1100.
void colourdistancetables() {
  for (int c = 0; c < 3; c++)
    for (int d = -64; d < 64; d++) colourdistance[c][d + 64] = kColourWeight[c] * d * d;
  gDistanceTablesBuilt = true;
}

uint8_t closestcolour(int32_t r, int32_t g, int32_t b) {
  if (!gDistanceTablesBuilt) colourdistancetables();
  r = std::clamp(r, 0, 63);
  g = std::clamp(g, 0, 63);
  b = std::clamp(b, 0, 63);
  int32_t best = INT32_MAX;
  uint8_t index = 0;
  for (int i = 0; i < 256; i++) {
    const uint8_t* c = basepalette + 3 * i;
    // Components within 0..63 keep each index in 1..127, which is why r, g and b are clamped
    // first.
    int32_t d = colourdistance[0][c[0] - r + 64] + colourdistance[1][c[1] - g + 64] + colourdistance[2][c[2] - b + 64];
    if (d <= best) {
      best = d;
      index = uint8_t(i);
    }
  }
  return index;
}

int32_t makeshadetable(uint8_t* lookup, const uint8_t remap[256], int32_t r, int32_t g, int32_t b) {
  if (lookup == nullptr || remap == nullptr || shadecount <= 0) return 0;
  for (int32_t v : {r, g, b})
    if (v < 0 || v > 63) return 0;
  const int32_t target[3] = {r, g, b};
  for (int32_t k = 0; k < shadecount; k++) {
    uint8_t* row = lookup + size_t(k) * 256;
    for (int i = 0; i < 255; i++) {
      const uint8_t* c = basepalette + 3 * remap[i];
      int32_t v[3];
      // Dividing by shadecount stops the last row one step short of the target: with 32 shades, 40
      // fading to 0 gives 20 in row 16 and 2 in row 31.
      for (int j = 0; j < 3; j++) v[j] = c[j] + (target[j] - c[j]) * k / shadecount;
      row[i] = closestcolour(v[0], v[1], v[2]);
    }
    row[255] = 255;
  }
  return 1;
}
