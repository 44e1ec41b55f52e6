// The texture kit: texture set-up for a tile, conversion of a tile to a
// texture of palette indices, and the cache files of converted tiles.
//
// Cache file (little-endian): "V3DF", version 1 (16 bits), format (16),
// W (16), H (16), small LOD, large LOD, aspect, 0 (8 bits each), CRC-32 of
// the source tile (32), data bytes (32); then 256 palette words 0x00RRGGBB,
// the W x H texels (column-major, H to a column) and a CRC-32 of everything
// before it.
#pragma once

#include <cstdint>

constexpr int kTex3dfHeaderSize = 24;
constexpr int kTex3dfPaletteSize = 1024;
constexpr uint32_t kTexRoundUp = 0x1000;
constexpr uint32_t kTexRoundDown = 0x2000;

struct Tex3df {
  int32_t width = 0;   // W: texels along t (the tile's columns)
  int32_t height = 0;  // H: texels along s (down a column)
  int32_t smallLod = 0;
  int32_t largeLod = 0;
  int32_t aspect = 0;
  int32_t format = 0;
  uint32_t memRequired = 0;
  uint32_t palette[256] = {};
  uint8_t* data = nullptr;  // memRequired bytes, owned by the caller
};

// Rounds *h and *w to powers of two (up, or down with kTexRoundDown), halves
// each while above 256 and the longer while above 8 times the other; fills
// the record and returns the bytes of the 8-bit image.
uint32_t texInfoSetup(Tex3df* info, int32_t srcFormat, int32_t* h, int32_t* w, int32_t levels,
                      uint32_t flags);

// Resizes a w x h tile (column-major, 255 transparent) to the record's size
// in true colour and maps each texel to the nearest palette entry (255
// excluded); mostly transparent texels stay 255.
void texConvertImage(Tex3df* info, int32_t srcFormat, int32_t h, int32_t w, const uint8_t* pixels,
                     uint32_t flags, const uint32_t palette[256]);

// CRC-32 of a tile's size and pixels, the key of its cache file.
uint32_t texTileChecksum(int32_t w, int32_t h, const uint8_t* pixels);

// Writes the record through a temporary file; false on any failure.
bool texWrite3df(const Tex3df& info, const char* path, uint32_t sourceCrc);
// Reads a cache file into the record's allocated data; true only when the
// file is whole and its format, size and source checksum match the record.
bool texLoad3df(const char* path, Tex3df* info, uint32_t sourceCrc);
