// The engine's own palette file and the colour matching behind its shade
// tables.  The game loads its palettes itself; nothing in it calls these.
#pragma once

#include <cstdint>

#include "src/engine/render.h"  // shadecount

// palette.dat: 768 bytes R, G, B (0..63), the shade count (int16), that many
// rows of 256 shade entries, then the 64 KB translucency table.
constexpr int kPaletteFileMaxShades = 256;
constexpr int kTransTableSize = 65536;

extern uint8_t paletteloaded;
// The palette of palette.dat, components 0..63.
extern uint8_t basepalette[768];
// Allocated by readpalettefile through the engine's allocation hook.
extern uint8_t* paletteshadetable;  // shadecount x 256
extern uint8_t* palettetranstable;  // 65536
// Weighted squared differences of one component, index difference + 64.
extern int32_t colourdistance[3][128];

// Reads palette.dat once; a missing or malformed file is fatal.
void readpalettefile();
void colourdistancetables();
// The index of basepalette nearest to (r, g, b) (0..63 each, clamped), by the
// weighted squared distance; ties go to the highest index.
uint8_t closestcolour(int32_t r, int32_t g, int32_t b);
// Fills shadecount rows of 256 entries: row k maps colour i to the colour
// nearest to basepalette[remap[i]] faded k / shadecount of the way towards
// (r, g, b); entry 255 stays 255.  0 (lookup untouched) when a component is
// outside 0..63 or there are no shades, else 1.
int32_t makeshadetable(uint8_t* lookup, const uint8_t remap[256], int32_t r, int32_t g, int32_t b);
