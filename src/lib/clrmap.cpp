/*
 * Converts colours between spaces and builds lookup tables that name the nearest palette entry for
 * a changed colour. Each map builder turns the byte palette into a table of 0..1 doubles, computes
 * a wanted colour per cell and hands it to CMAP_GetBestColorFast, a linear search using Distance.
 * These searches share cmap_weights, so changing the weights affects later calls but not finished
 * maps. Maps with several rows are indexed as row * 256 + colour.
 */
#include "src/lib/clrmap.h"

#include <cmath>

#include "src/lib/util_lib.h"

double cmap_weights[3] = {0.299, 0.587, 0.114};

const uint8_t egargb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
uint8_t egacolor[16];

namespace {

// D65 white.
constexpr double kWhiteX = 0.950456, kWhiteY = 1.0, kWhiteZ = 1.088754;

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Squared, with no root taken, since the order is enough to find the nearest. With the initial
// weights a difference of 0.1 costs 0.00587 in green but 0.00114 in blue.
double Distance(const double a[3], ColourRGB c) {
  double dr = a[0] - c.r, dg = a[1] - c.g, db = a[2] - c.b;
  return cmap_weights[0] * dr * dr + cmap_weights[1] * dg * dg + cmap_weights[2] * db * db;
}

void Entry(const uint8_t* palette, int32_t i, double out[3]) {
  for (int k = 0; k < 3; k++) out[k] = palette[i * 3 + k] / 255.0;
}

// Limits only the outer ends, so a range with first above last stays empty and the loops over it
// do nothing.
void ClampRange(int32_t& first, int32_t& last) {
  if (first < 0) first = 0;
  if (last > 255) last = 255;
}

void WhiteUV(double* u, double* v) {
  double d = kWhiteX + 15 * kWhiteY + 3 * kWhiteZ;
  *u = 4 * kWhiteX / d;
  *v = 9 * kWhiteY / d;
}

}  // namespace

// h is in degrees, and a negative h means no hue, as RGB_TO_HSV reports for greys. Values of 360
// and above are taken as 0.
void HSV_TO_RGB(double h, double s, double v, double* r, double* g, double* b) {
  if (s <= 0 || h < 0) {
    *r = *g = *b = v;
    return;
  }
  if (h >= 360) h = 0;
  h /= 60;
  int i = int(std::floor(h));
  // i picks the 60-degree sector and f the place within it. For h = 90, s = 1, v = 1: i is 1, f is
  // 0.5, q is 0.5 and p is 0, giving (0.5, 1, 0).
  double f = h - i;
  double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
  }
}

void RGB_TO_HSV(double r, double g, double b, double* h, double* s, double* v) {
  double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  *v = max;
  *s = max > 0 ? (max - min) / max : 0;
  // Greys and black leave here, before delta would be a zero divisor.
  if (*s == 0) {
    *h = -1;
    return;
  }
  double delta = max - min;
  if (r == max)
    *h = (g - b) / delta;
  else if (g == max)
    *h = 2 + (b - r) / delta;
  else
    *h = 4 + (r - g) / delta;
  *h *= 60;
  // Red with more blue than green comes out negative: (1, 0, 1) gives -60 and ends as 300.
  if (*h < 0) *h += 360;
}

ColourRGB GetDarkenedColor(ColourRGB colour, int32_t step, int32_t steps) {
  if (steps <= 0) return colour;
  double h, s, v;
  RGB_TO_HSV(colour.r, colour.g, colour.b, &h, &s, &v);
  double f = double(step) / steps;
  v = Clamp01(v * (1 - f));
  // Saturation rises as the colour darkens: at step 1 of 4, f is 0.25 and 0.5 becomes 0.5625.
  // Greys keep a saturation of 0. A step equal to steps gives black.
  if (h >= 0) s = Clamp01(s + (1 - s) * f * 0.5);
  ColourRGB out;
  HSV_TO_RGB(h, s, v, &out.r, &out.g, &out.b);
  return out;
}

void RGB_TO_YIQ(double r, double g, double b, double* y, double* i, double* q) {
  *y = 0.299 * r + 0.587 * g + 0.114 * b;
  *i = 0.596 * r - 0.274 * g - 0.322 * b;
  *q = 0.211 * r - 0.523 * g + 0.312 * b;
}

void YIQ_TO_RGB(double y, double i, double q, double* r, double* g, double* b) {
  *r = y + 0.956 * i + 0.621 * q;
  *g = y - 0.272 * i - 0.647 * q;
  *b = y - 1.106 * i + 1.703 * q;
}

void RGB_TO_XYZ(double r, double g, double b, double* x, double* y, double* z) {
  *x = 0.412453 * r + 0.357580 * g + 0.180423 * b;
  *y = 0.212671 * r + 0.715160 * g + 0.072169 * b;
  *z = 0.019334 * r + 0.119193 * g + 0.950227 * b;
}

void XYZ_TO_RGB(double x, double y, double z, double* r, double* g, double* b) {
  *r = std::fmax(0.0, 3.240479 * x - 1.537150 * y - 0.498535 * z);
  *g = std::fmax(0.0, -0.969256 * x + 1.875992 * y + 0.041556 * z);
  *b = std::fmax(0.0, 0.055648 * x - 0.204043 * y + 1.057311 * z);
}

void XYZ_TO_LUV(double x, double y, double z, double* l, double* u, double* v) {
  double un, vn;
  WhiteUV(&un, &vn);
  double yr = y / kWhiteY;
  *l = yr > 0.008856 ? 116 * std::cbrt(yr) - 16 : 903.3 * yr;
  double d = x + 15 * y + 3 * z;
  // Black has no chromaticity and d would be a zero divisor; l is already set here.
  if (d <= 0) {
    *u = *v = 0;
    return;
  }
  *u = 13 * *l * (4 * x / d - un);
  *v = 13 * *l * (9 * y / d - vn);
}

void LUV_TO_XYZ(double l, double u, double v, double* x, double* y, double* z) {
  if (l <= 0) {
    *x = *y = *z = 0;
    return;
  }
  double un, vn;
  WhiteUV(&un, &vn);
  *y = l > 8 ? kWhiteY * std::pow((l + 16) / 116, 3) : kWhiteY * l / 903.3;
  double up = u / (13 * l) + un, vp = v / (13 * l) + vn;
  if (vp <= 0) {
    *x = *z = 0;
    return;
  }
  *x = *y * 9 * up / (4 * vp);
  *z = *y * (12 - 3 * up - 20 * vp) / (4 * vp);
}

void CMAP_CreateFloatPalette(const uint8_t* palette, double table[256][3]) {
  for (int i = 0; i < 256; i++) Entry(palette, i, table[i]);
}

void CMAP_RezedYIQPalette(const uint8_t* palette, int32_t first, int32_t last, double table[256][3]) {
  ClampRange(first, last);
  for (int32_t i = first; i <= last; i++) {
    double c[3];
    Entry(palette, i, c);
    RGB_TO_YIQ(c[0], c[1], c[2], &table[i][0], &table[i][1], &table[i][2]);
  }
}

// The strict comparison keeps the lowest index among equal distances. An empty range returns the
// clamped first without comparing anything.
int32_t CMAP_GetBestColorFast(const double table[256][3], int32_t first, int32_t last, ColourRGB colour) {
  ClampRange(first, last);
  int32_t best = first;
  double bestDistance = HUGE_VAL;
  for (int32_t i = first; i <= last; i++) {
    double d = Distance(table[i], colour);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The table must come from CMAP_RezedYIQPalette and cover this range. The three weights then apply
// to y, i and q.
int32_t CMAP_GetBestYIQColor(const double table[256][3], int32_t first, int32_t last, ColourRGB yiq) {
  return CMAP_GetBestColorFast(table, first, last, yiq);
}

int32_t CMAP_GetBestColor(const uint8_t* palette, int32_t first, int32_t last, ColourRGB colour) {
  double table[256][3];
  CMAP_CreateFloatPalette(palette, table);
  return CMAP_GetBestColorFast(table, first, last, colour);
}

int32_t CMAP_BestColor(const uint8_t* palette, int32_t r, int32_t g, int32_t b) {
  return CMAP_GetBestColor(palette, 0, 255, {r / 255.0, g / 255.0, b / 255.0});
}

// Only rows first..last are written, each at its own colour number, so map must reach (last + 1) *
// 256 bytes. The blend is matched against all 256 entries, not just the range.
void CMAP_CalculateTranslucentMap(const uint8_t* palette, int32_t first, int32_t last, double opacity,
                                  uint8_t* map) {
  ClampRange(first, last);
  double table[256][3];
  CMAP_CreateFloatPalette(palette, table);
  for (int32_t c = first; c <= last; c++)
    for (int k = 0; k < 256; k++) {
      ColourRGB blend = {opacity * table[c][0] + (1 - opacity) * table[k][0],
                         opacity * table[c][1] + (1 - opacity) * table[k][1],
                         opacity * table[c][2] + (1 - opacity) * table[k][2]};
      map[c * 256 + k] = uint8_t(CMAP_GetBestColorFast(table, 0, 255, blend));
    }
}

void CMAP_CalculateColorMap(const uint8_t* palette, int32_t first, int32_t last, ColourRGB target,
                            int32_t levels, uint8_t* map) {
  ClampRange(first, last);
  double table[256][3];
  CMAP_CreateFloatPalette(palette, table);
  for (int32_t l = 0; l < levels; l++) {
    // Five levels give f = 0, 0.25, 0.5, 0.75 and 1; a single level gives 0 and avoids dividing by
    // zero.
    double f = levels > 1 ? double(l) / (levels - 1) : 0;
    for (int k = 0; k < 256; k++) {
      // Colours outside the range map to themselves in each row, and colours inside it stay
      // inside.
      if (k < first || k > last) {
        map[l * 256 + k] = uint8_t(k);
        continue;
      }
      ColourRGB c = {table[k][0] + (target.r - table[k][0]) * f, table[k][1] + (target.g - table[k][1]) * f,
                     table[k][2] + (target.b - table[k][2]) * f};
      map[l * 256 + k] = uint8_t(CMAP_GetBestColorFast(table, first, last, c));
    }
  }
}

void CMAP_CalculateLightMap(const uint8_t* palette, int32_t first, int32_t last, double from, double to,
                            int32_t levels, uint8_t* map) {
  ClampRange(first, last);
  double table[256][3];
  CMAP_CreateFloatPalette(palette, table);
  for (int32_t l = 0; l < levels; l++) {
    double level = levels > 1 ? from + (to - from) * l / (levels - 1) : from;
    for (int k = 0; k < 256; k++) {
      if (k < first || k > last) {
        map[l * 256 + k] = uint8_t(k);
        continue;
      }
      double x, y, z, L, u, v;
      RGB_TO_XYZ(table[k][0], table[k][1], table[k][2], &x, &y, &z);
      XYZ_TO_LUV(x, y, z, &L, &u, &v);
      // Only L is scaled, while u and v go back as they were. The cap at 100 matters for levels
      // above 1.
      L = std::fmin(100.0, L * level);
      LUV_TO_XYZ(L, u, v, &x, &y, &z);
      ColourRGB c;
      XYZ_TO_RGB(x, y, z, &c.r, &c.g, &c.b);
      map[l * 256 + k] = uint8_t(CMAP_GetBestColorFast(table, first, last, c));
    }
  }
}

uint8_t* CMAP_RezedColorMap(const uint8_t* palette, int32_t first, int32_t last, double level1, double level2,
                            int32_t levels) {
  if (levels <= 0) return nullptr;
  auto* map = static_cast<uint8_t*>(SafeMalloc(levels * 256));
  if (!map) return nullptr;
  // Sorting the two levels puts the lower one in row 0. The caller owns the returned table.
  double lo = std::fmin(level1, level2), hi = std::fmax(level1, level2);
  CMAP_CalculateLightMap(palette, first, last, lo, hi, levels, map);
  return map;
}

void CMAP_RezedMonochromeMap(const uint8_t* palette, int32_t first, int32_t last, ColourRGB tint, uint8_t* map) {
  ClampRange(first, last);
  double table[256][3];
  CMAP_CreateFloatPalette(palette, table);
  // Unlike in CMAP_CalculateColorMap, colours outside the range are mapped into it too. A colour
  // of brightness 0.5 with tint (1, 0.5, 0) looks for (0.5, 0.25, 0).
  for (int k = 0; k < 256; k++) {
    double i = 0.299 * table[k][0] + 0.587 * table[k][1] + 0.114 * table[k][2];
    map[k] = uint8_t(CMAP_GetBestColorFast(table, first, last, {tint.r * i, tint.g * i, tint.b * i}));
  }
}

void CMAP_GetIntensity(const uint8_t* palette, int32_t from, int32_t to, double* distances) {
  double table[256][3];
  CMAP_CreateFloatPalette(palette, table);
  const double* a = table[from & 255];
  const double* b = table[to & 255];
  double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  for (int k = 0; k < 256; k++) {
    // t is the place on the line from a to b nearest to colour k, held to 0..1 so that the ends
    // aren't passed. Equal end colours leave t at 0. The stored distances are squared.
    double t = 0;
    if (len > 0)
      t = Clamp01(((table[k][0] - a[0]) * d[0] + (table[k][1] - a[1]) * d[1] + (table[k][2] - a[2]) * d[2]) / len);
    distances[k] = Distance(table[k], {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]});
  }
}

// Must run again whenever the palette changes, or egacolor keeps indices chosen for the former
// one.
void CMAP_FindEGAColors(const uint8_t* palette) {
  for (int i = 0; i < 16; i++) egacolor[i] = uint8_t(CMAP_BestColor(palette, egargb[i][0], egargb[i][1], egargb[i][2]));
}
