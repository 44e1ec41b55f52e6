// The engine's tables.dat and the game's cosine table.
#include <cmath>
#include <numbers>

#include "content/glyphs.h"
#include "content/kit.h"
#include "src/engine/tables.h"
#include "src/lib/bytes.h"

namespace content {

namespace {

constexpr int kSineOffset = 0;
constexpr int kArctanOffset = 4096;
constexpr int kFont8Offset = 5376;
constexpr int kFontSmallOffset = 6400;
constexpr int kBrightnessOffset = 7424;
static_assert(kBrightnessOffset + 16 * 64 == kTablesFileSize);

int Round(double v) { return int(std::lround(v)); }

// The 8 x 8 font: 128 characters of 8 row bytes, bit 7 the leftmost column;
// the kit's glyphs stand one column and one row in.
void PutFont(uint8_t* font) {
  for (int c = 32; c < 128; c++) {
    const uint8_t* rows = GlyphRows(char(c));
    for (int y = 0; y < 7; y++) font[c * 8 + 1 + y] = uint8_t(rows[y] << 2);
  }
}

Bytes TablesFile() {
  Bytes out(kTablesFileSize);
  const double pi = std::numbers::pi;
  // Sine at 2^14, the unit of the engine's ">> 14" rotations.
  for (int i = 0; i < 2048; i++)
    PutLE16(&out[kSineOffset + 2 * i], uint16_t(int16_t(Round(16384.0 * std::sin(2 * pi * i / 2048)))));
  // Angles in 2048ths of a turn, times 64, over slopes (i - 639.5) / 160, so
  // that the mirrored half continues the curve.
  for (int i = 0; i < 640; i++) {
    double a = (2048.0 * 64.0 / (2 * pi)) * std::atan((i - 639.5) / 160.0);
    PutLE16(&out[kArctanOffset + 2 * i], uint16_t(int16_t(Round(a))));
  }
  PutFont(&out[kFont8Offset]);
  (void)kFontSmallOffset;  // the small font stays empty: nothing draws with it
  // Level 0 is the identity; higher levels brighten, capped at 63.
  for (int level = 0; level < 16; level++) {
    for (int v = 0; v < 64; v++) {
      double e = 1.0 / (1.0 + level / 8.0);
      int b = Round(63.0 * std::pow(v / 63.0, e));
      out[kBrightnessOffset + level * 64 + v] = uint8_t(b > 63 ? 63 : b);
    }
  }
  return out;
}

// The first quarter turn, 1.0 = 2^30.
Bytes CosineQuarter() {
  Bytes out(2048);
  for (int i = 0; i < 512; i++) {
    double c = std::cos(2 * std::numbers::pi * i / 2048) * 1073741824.0;
    PutLE32(&out[4 * i], uint32_t(int32_t(std::llround(c))));
  }
  return out;
}

}  // namespace

void MakeTables(Kit& kit) {
  kit.WriteLoose("tables.dat", TablesFile());
  kit.WriteEntry("COSINE", "DAT", CosineQuarter());
}

}  // namespace content
