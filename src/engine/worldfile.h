// The engine's own world file (version 7) and its small tile routine.  The
// game reads maps and tiles with its own code; these serve tools and tests.
#pragma once

#include <cstdint>

constexpr int32_t kWorldVersion = 7;

// 0, or -1 when the file cannot be opened, is not of version 7, ends early
// or holds counts or sprite places outside the arrays.  The start sector is
// returned as stored.
int loadworld(const char* name, int32_t* x, int32_t* y, int32_t* z, int16_t* angle, int16_t* nSector);
// 0, or -1 when the file cannot be written.  Sprites are written in the
// order of the sector lists.
int saveworld(const char* name, const int32_t* x, const int32_t* y, const int32_t* z, const int16_t* angle,
              const int16_t* nSector);
// Frame offset of an animated tile on the engine clock (6-bit frame count).
int tileanimoffset(int nTile);
