// The engine's own world file (version 7) and its own tile-file routines.
// The game reads maps and tiles with its own code; these serve tools and
// tests.
#pragma once

#include <cstdint>

#include "src/engine/world.h"

constexpr int32_t kWorldVersion = 7;

// 0, or -1 when the file cannot be opened, is not of version 7, ends early,
// holds counts or sprite places outside the arrays or walls that do not form
// closed loops with consistent twins.  The start sector is the one that holds
// the start point, searched from the stored one; -1 when none does.
int loadworld(const char* name, int32_t* x, int32_t* y, int32_t* z, int16_t* angle, int16_t* nSector);
// 0, or -1 when the file cannot be written.  Sprites are written in the
// order of the sector lists.
int saveworld(const char* name, const int32_t* x, const int32_t* y, const int32_t* z, const int16_t* angle,
              const int16_t* nSector);
// Frame offset of an animated tile on the engine clock (6-bit frame count).
int tileanimoffset(int nTile);

constexpr int32_t kEngineArtVersion = 1;
// The file numbers the pattern can name: 000 to 255.
constexpr int kEngineArtFiles = 256;
constexpr int32_t kEngineTileBufferSize = 1 << 20;

// The engine's lock byte per tile (255 for tiles it made itself).
extern uint8_t walock[kMaxTiles];

// Reads the ART directory of the files named by pattern with the file number
// at characters 5 to 7 ("TILES000.ART"), files 000..255, skipping missing
// ones; only version 1 is accepted.  Records each tile's size, animation word,
// file and offset and reserves the tile buffer.  0, or -1 when the pattern is
// too short or a file is of another version or lies about its contents.
int loadartfiles(const char* pattern);
// Reads a tile's pixels from its ART file into waloff[nTile].  0, or -1 when
// the tile has no size or buffer or the read fails.
int loadtilepixels(int nTile);
// Sets up an engine-made tile (lock 255, size, no animation, size exponents
// rounded up); memory comes from the cache hook, which supplies none, so the
// tile's pixel pointer is returned as it was.  Null for a tile number outside
// the tables.
uint8_t* createtile(int nTile, int width, int height);
// Copies a rectangle of the source tile into the target tile; transparent
// pixels (255) are skipped, source coordinates wrap at the source's size and
// pixels outside the target are dropped.
void copytilerect(int nSource, int sx, int sy, int width, int height, int nTarget, int tx, int ty);
