// Colour maps: colour-space conversions (HSV, YIQ, XYZ, L*u*v*) on triples
// of doubles, and palette lookup tables (nearest colours, translucency,
// lighting, monochrome).  Palettes are 256 x 3 bytes of 8-bit components;
// the float tables hold components scaled to 0..1.
#pragma once

#include <cstdint>

struct ColourRGB {
  double r, g, b;
};

void HSV_TO_RGB(double h, double s, double v, double* r, double* g, double* b);
void RGB_TO_HSV(double r, double g, double b, double* h, double* s, double* v);
ColourRGB GetDarkenedColor(ColourRGB colour, int32_t step, int32_t steps);
void RGB_TO_YIQ(double r, double g, double b, double* y, double* i, double* q);
void YIQ_TO_RGB(double y, double i, double q, double* r, double* g, double* b);
void RGB_TO_XYZ(double r, double g, double b, double* x, double* y, double* z);
void XYZ_TO_RGB(double x, double y, double z, double* r, double* g, double* b);
void XYZ_TO_LUV(double x, double y, double z, double* l, double* u, double* v);
void LUV_TO_XYZ(double l, double u, double v, double* x, double* y, double* z);

// Weights of the distance between colours (red, green, blue).
extern double cmap_weights[3];

void CMAP_CreateFloatPalette(const uint8_t* palette, double table[256][3]);
void CMAP_RezedYIQPalette(const uint8_t* palette, int32_t first, int32_t last, double table[256][3]);
int32_t CMAP_GetBestColor(const uint8_t* palette, int32_t first, int32_t last, ColourRGB colour);
int32_t CMAP_BestColor(const uint8_t* palette, int32_t r, int32_t g, int32_t b);
int32_t CMAP_GetBestColorFast(const double table[256][3], int32_t first, int32_t last, ColourRGB colour);
int32_t CMAP_GetBestYIQColor(const double table[256][3], int32_t first, int32_t last, ColourRGB yiq);
// map[c * 256 + k]: the blend of colour c (at opacity) over colour k.
void CMAP_CalculateTranslucentMap(const uint8_t* palette, int32_t first, int32_t last, double opacity,
                                  uint8_t* map);
// levels rows of 256: each colour of first..last moved toward the target.
void CMAP_CalculateColorMap(const uint8_t* palette, int32_t first, int32_t last, ColourRGB target,
                            int32_t levels, uint8_t* map);
// levels rows of 256 by lightness between two levels (0..1) in L*u*v*.
void CMAP_CalculateLightMap(const uint8_t* palette, int32_t first, int32_t last, double from, double to,
                            int32_t levels, uint8_t* map);
// The same in a new SafeMalloc'd table; the levels may come in either order.
uint8_t* CMAP_RezedColorMap(const uint8_t* palette, int32_t first, int32_t last, double level1, double level2,
                            int32_t levels);
void CMAP_RezedMonochromeMap(const uint8_t* palette, int32_t first, int32_t last, ColourRGB tint, uint8_t* map);
// Weighted distance of each palette colour from the ramp between two
// palette entries, stored in distances[256].
void CMAP_GetIntensity(const uint8_t* palette, int32_t from, int32_t to, double* distances);

extern const uint8_t egargb[16][3];
extern uint8_t egacolor[16];
void CMAP_FindEGAColors(const uint8_t* palette);
