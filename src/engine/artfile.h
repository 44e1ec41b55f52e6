// The stored layout of an ART file, listed once for everything that reads or
// writes one (the engine's tile routines, the game's tile store, the content
// kit): a 16-byte header, then per tile of the file its width (int16), all
// together, its height (int16), all together, and its animation word (int32),
// all together; then the pixels, tile after tile, column by column.
#pragma once

#include <cstdint>

constexpr int kArtHeaderSize = 16;

struct ArtHeader {
  int32_t version = 0;
  int32_t countWord = 0;  // the tile count, as the writer stored it
  int32_t first = 0;      // the tiles the file covers
  int32_t last = 0;
};

void GetArtHeader(const uint8_t* p, ArtHeader* h);
void PutArtHeader(uint8_t* p, const ArtHeader& h);

// Header and tables of a file covering first..last.
inline int64_t ArtDirectorySize(int first, int last) { return kArtHeaderSize + 8 * (int64_t(last) - first + 1); }

struct ArtTile {
  int16_t width = 0;
  int16_t height = 0;
  int32_t anim = 0;
};

// Tile k (0 = the file's first) of the tables that follow the header, in a
// file of count tiles.
ArtTile GetArtTile(const uint8_t* tables, int count, int k);
void PutArtTile(uint8_t* tables, int count, int k, const ArtTile& t);
