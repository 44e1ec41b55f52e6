// The kit's colours: the base palette's layout and nearest-colour mapping,
// shared by the palette tables and the tile painters.
#pragma once

#include <array>
#include <cstdint>

namespace content {

struct Rgb {
  int r, g, b;  // 0..255
};
using Palette = std::array<Rgb, 256>;

// Index 255 is the transparent texel; it is never the nearest colour.
constexpr int kTransparent = 255;

// Layout of the base palette: 16 greys at 0..15, then 15 ramps of 16 shades
// (dark to light) from 16 up.  The last shade of the last ramp is index 255.
enum Ramp {
  kRed,
  kOrange,
  kYellow,
  kBrown,
  kGreen,
  kDarkGreen,
  kTeal,
  kCyan,
  kBlue,
  kIndigo,
  kPurple,
  kPink,
  kSkin,
  kStone,
  kSteel,
  kRampCount
};

// Shade 0..15 of a ramp (clamped; never the transparent index).
uint8_t RampColor(Ramp ramp, int shade);
// Grey 0..15.
uint8_t GreyColor(int level);

const Palette& BasePalette();
// The index of the nearest colour (squared distance, lowest index among
// equals), 255 excluded.
uint8_t NearestColor(const Palette& pal, int r, int g, int b);

}  // namespace content
