// Palettes, shade tables, fog, translucency, gamma and the fire colour map.
#include "content/palette.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "content/kit.h"

namespace content {

namespace {

// Builds one 256-colour base palette and derives the kit's recoloured palettes and lookup tables
// from it. MakePalettes drives the work: each palette recolours the base entry by entry, while the
// shade, fog, translucency and fire tables compute a wanted RGB colour and turn it into a base
// index. That last step goes through one shared Matcher, which remembers what NearestColor found.
// The gamma tables map component levels instead and need no palette.
constexpr int kShades = 64;
constexpr int kFogRows = 256;  // the fog layout addresses rows up to 255
constexpr int kGammaLevels = 16;

int Clamp255(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// Base hue of each ramp.
constexpr Rgb kRampHue[kRampCount] = {
    {200, 40, 30},  {230, 120, 30}, {230, 210, 60},  {140, 90, 50},   {70, 170, 50},
    {40, 110, 60},  {40, 160, 150}, {80, 200, 230},  {50, 80, 220},   {80, 60, 170},
    {150, 60, 170}, {220, 100, 160}, {220, 170, 130}, {150, 140, 120}, {110, 130, 150},
};

Palette BuildBase() {
  Palette p{};
  for (int i = 0; i < 16; i++) p[i] = {i * 17, i * 17, i * 17};
  for (int k = 0; k < kRampCount; k++) {
    const Rgb& h = kRampHue[k];
    for (int j = 0; j < 16; j++) {
      // Dark to full hue over the first twelve shades, then towards white.
      double t = (j + 1) / 16.0;
      Rgb c;
      // At j = 11, t is 0.75 and the shade is the pure hue; j = 0 gives a twelfth of it, and j =
      // 15 goes 60% of the way to white, so {200, 40, 30} ends at {233, 169, 165}.
      if (t <= 0.75) {
        double f = t / 0.75;
        c = {Clamp255(h.r * f), Clamp255(h.g * f), Clamp255(h.b * f)};
      } else {
        double f = (t - 0.75) / 0.25 * 0.6;
        c = {Clamp255(h.r + (255 - h.r) * f), Clamp255(h.g + (255 - h.g) * f), Clamp255(h.b + (255 - h.b) * f)};
      }
      p[16 + 16 * k + j] = c;
    }
  }
  // The fifteenth ramp's last shade also lands on 16 + 16 * 14 + 15 = 255, so this has to follow
  // the loop to win.
  p[kTransparent] = {255, 0, 255};
  return p;
}

double Luma(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// c moved towards (amount > 0) or away from (amount < 0) its luma times tint.
Rgb Tint(const Rgb& c, double tr, double tg, double tb, double amount) {
  // Amount 1 leaves pure tinted luma. Amount -0.5 pushes away from grey: {200, 40, 30} has luma
  // 86.7 and, with tints of 1, becomes {255, 17, 2}, its red clamped from about 257.
  double l = Luma(c);
  return {Clamp255(c.r + (l * tr - c.r) * amount), Clamp255(c.g + (l * tg - c.g) * amount),
          Clamp255(c.b + (l * tb - c.b) * amount)};
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {Clamp255(a.r + (b.r - a.r) * t), Clamp255(a.g + (b.g - a.g) * t), Clamp255(a.b + (b.b - a.b) * t)};
}

Rgb Scale(const Rgb& c, double f) { return {Clamp255(c.r * f), Clamp255(c.g * f), Clamp255(c.b * f)}; }

// Nearest colours of the base palette, remembered by exact colour.
class Matcher {
 public:
  explicit Matcher(const Palette& pal) : pal_(pal) {}
  uint8_t operator()(const Rgb& c) {
    // Packing needs components in 0..255; one outside would spill into its neighbour's bits and
    // could share another colour's key.
    uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    auto it = memo_.find(key);
    if (it != memo_.end()) return it->second;
    uint8_t v = NearestColor(pal_, c.r, c.g, c.b);
    memo_.emplace(key, v);
    return v;
  }

 private:
  // Held by reference: the palette must outlive the matcher and stay unchanged, since remembered
  // answers are not checked again.
  const Palette& pal_;
  std::unordered_map<uint32_t, uint8_t> memo_;
};

Bytes PaletteBytes(const Palette& p) {
  Bytes out(768);
  for (int i = 0; i < 256; i++) {
    out[3 * i] = uint8_t(p[i].r);
    out[3 * i + 1] = uint8_t(p[i].g);
    out[3 * i + 2] = uint8_t(p[i].b);
  }
  return out;
}

// ---- the five palettes ----

struct PaletteDef {
  const char* name;
  Rgb (*color)(const Rgb& c);
};

const PaletteDef kPalettes[] = {
    {"DREKO", [](const Rgb& c) { return c; }},
    {"WATER", [](const Rgb& c) { return Mix(c, {20, 60, 140}, 0.35); }},
    {"BEAST", [](const Rgb& c) { return Mix(c, {180, 0, 0}, 0.40); }},
    {"SEWER", [](const Rgb& c) { return Mix(c, {60, 110, 20}, 0.35); }},
    {"INVULN1", [](const Rgb& c) { int l = 255 - Clamp255(Luma(c)); return Rgb{l, Clamp255(l * 0.9), Clamp255(l * 0.5)}; }},
};

// ---- the fifteen shade tables: a colour change, then darkening ----

struct ShadeDef {
  const char* name;
  double tr, tg, tb, amount;  // Tint() arguments; amount 0 keeps the colour
};

const ShadeDef kShadeTables[] = {
    {"NORMAL", 1, 1, 1, 0},         {"SATURATE", 1, 1, 1, -0.5},   {"BEAST", 1.4, 0.35, 0.35, 1},
    {"TOMMY", 1.15, 0.95, 0.65, 1}, {"SPIDER3", 0.6, 1.3, 0.5, 1}, {"GRAY", 1, 1, 1, 1},
    {"GRAYISH", 1, 1, 1, 0.6},      {"SPIDER1", 0.5, 0.7, 1.4, 1}, {"SPIDER2", 1.1, 0.5, 1.3, 1},
    {"FLAME", 1.35, 0.85, 0.3, 1},  {"COLD", 0.6, 0.95, 1.35, 1},  {"P1", 0.5, 0.6, 1.5, 0.8},
    {"P2", 1.5, 0.5, 0.45, 0.8},    {"P3", 0.5, 1.4, 0.5, 0.8},    {"P4", 1.35, 1.25, 0.3, 0.8},
};
static_assert(sizeof kShadeTables / sizeof *kShadeTables == 15);

Bytes ShadeTable(const ShadeDef& def, const Palette& pal, Matcher& match) {
  Bytes out(kShades * 256);
  for (int c = 0; c < 256; c++) {
    Rgb base = def.amount == 0 ? pal[c] : Tint(pal[c], def.tr, def.tg, def.tb, def.amount);
    // The factor runs from 64/64 in row 0 through 32/64 in row 32 to 1/64 in row 63, where an
    // untinted white is down to {4, 4, 4} before matching.
    for (int s = 0; s < kShades; s++) {
      // Row 0 is full light, row 63 nearly black; the transparent index stays.
      out[s * 256 + c] = c == kTransparent ? kTransparent : match(Scale(base, (kShades - s) / double(kShades)));
    }
  }
  return out;
}

// Row band * 16 + step: darkened by the shade step, then faded into the fog
// colour by the distance band.
Bytes FogTable(const Palette& pal, Matcher& match) {
  constexpr Rgb kFog = {96, 96, 104};
  Bytes out(kFogRows * 256);
  for (int row = 0; row < kFogRows; row++) {
    // Row 37 is band 2, step 5: the colour is scaled by 11/16, then mixed about 11% into the fog.
    // Band 15 stops at 85%, so some of the darkened colour still counts.
    int band = row >> 4, step = row & 15;
    for (int c = 0; c < 256; c++) {
      Rgb dark = Scale(pal[c], (16 - step) / 16.0);
      out[row * 256 + c] = c == kTransparent ? kTransparent : match(Mix(dark, kFog, band / 15.0 * 0.85));
    }
  }
  return out;
}

Bytes TranslucencyTable(const Palette& pal, Matcher& match) {
  Bytes out(65536);
  for (int a = 0; a < 256; a++) {
    // The average is the same either way round, so b starts at a and the result is stored for both
    // orders.
    for (int b = a; b < 256; b++) {
      Rgb avg = {(pal[a].r + pal[b].r) / 2, (pal[a].g + pal[b].g) / 2, (pal[a].b + pal[b].b) / 2};
      uint8_t v = match(avg);
      out[a * 256 + b] = v;
      out[b * 256 + a] = v;
    }
  }
  return out;
}

// Level 0 is the identity; each further level lifts the dark components.
Bytes GammaTables() {
  Bytes out(kGammaLevels * 256);
  for (int g = 0; g < kGammaLevels; g++) {
    // The exponent falls from 1 at level 0 to 0.4 at level 15, where 64 becomes 147; 0 and 255
    // stay put at every level.
    double e = 1.0 / (1.0 + 0.1 * g);
    for (int i = 0; i < 256; i++) out[g * 256 + i] = uint8_t(Clamp255(255.0 * std::pow(i / 255.0, e)));
  }
  return out;
}

// Heat 0..255 through black, dark red, red, orange and yellow to near white.
Bytes FireColorMap(Matcher& match) {
  constexpr Rgb kStops[] = {{0, 0, 0}, {120, 0, 0}, {230, 40, 0}, {255, 150, 0}, {255, 230, 60}, {255, 255, 220}};
  constexpr int kSegments = sizeof kStops / sizeof *kStops - 1;
  Bytes out(256);
  for (int h = 0; h < 256; h++) {
    double pos = h / 255.0 * kSegments;
    // Heat 255 gives pos 5, one past the last segment; the cap makes it segment 4 with fraction 1,
    // the last stop itself, and keeps seg + 1 inside kStops.
    int seg = std::min(int(pos), kSegments - 1);
    out[h] = match(Mix(kStops[seg], kStops[seg + 1], pos - seg));
  }
  return out;
}

}  // namespace

uint8_t RampColor(Ramp ramp, int shade) {
  int i = 16 + 16 * int(ramp) + std::clamp(shade, 0, 15);
  // Shade 15 of kSteel would be 255, so it comes out as 254, the same index as its shade 14.
  return uint8_t(std::min(i, kTransparent - 1));
}

uint8_t GreyColor(int level) { return uint8_t(std::clamp(level, 0, 15)); }

const Palette& BasePalette() {
  static const Palette pal = BuildBase();
  return pal;
}

uint8_t NearestColor(const Palette& pal, int r, int g, int b) {
  int best = 0;
  int bestDist = 1 << 30;
  for (int i = 0; i < kTransparent; i++) {
    int dg = pal[i].g - g, dr = pal[i].r - r, db = pal[i].b - b;
    int d = dg * dg;
    // The squares only add up, so a partial sum already at bestDist cannot win. Testing with >=
    // also leaves an equal distance to the lower index found first.
    if (d >= bestDist) continue;
    d += dr * dr;
    if (d >= bestDist) continue;
    d += db * db;
    if (d >= bestDist) continue;
    best = i;
    bestDist = d;
    if (d == 0) break;
  }
  return uint8_t(best);
}

void MakePalettes(Kit& kit) {
  const Palette& base = BasePalette();
  for (const PaletteDef& def : kPalettes) {
    Palette p;
    for (int i = 0; i < 256; i++) p[i] = i == kTransparent ? base[i] : def.color(base[i]);
    kit.WriteEntry(def.name, "PAL", PaletteBytes(p));
  }
  Matcher match(base);
  for (const ShadeDef& def : kShadeTables) kit.WriteEntry(def.name, "PLU", ShadeTable(def, base, match));
  kit.WriteEntry("FOG", "FLU", FogTable(base, match));
  kit.WriteEntry("TRANS", "TLU", TranslucencyTable(base, match));
  kit.WriteEntry("GAMMA", "DAT", GammaTables());
  kit.WriteEntry("RFIRE", "CLU", FireColorMap(match));
}

}  // namespace content
