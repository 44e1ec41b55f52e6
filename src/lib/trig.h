// The cosine table and the rotations built on it.  Angles run 0..2047 for a
// full turn; 1.0 is 2^30.
#pragma once

#include <cstdint>

extern int32_t cosineTable[2048];

// Cosine and sine of any angle (taken modulo a turn), 1.0 = 2^30.
inline int32_t Cos(int32_t a) { return cosineTable[a & 2047]; }
inline int32_t Sin(int32_t a) { return cosineTable[(a - 512) & 2047]; }

class Resource;

// Fills the table from the archive's "cosine" "dat" resource (fatal when it
// is missing or not 2048 bytes).
void LoadCosineTable(Resource& res);

// Fills the whole table from its first quarter turn: 512 little-endian int32
// values (2048 bytes), the form the "cosine" resource stores.
void SetCosineQuarter(const uint8_t quarter[2048]);

void RotateXY(int32_t* x, int32_t* y, int32_t angle);
void RotateXYAround(int32_t* x, int32_t* y, int32_t angle, int32_t centerX, int32_t centerY);
// 0..7 counter-clockwise from +x; the diagonals belong to 0, 3, 4 and 7.
int32_t OctantOf(int32_t x, int32_t y);
