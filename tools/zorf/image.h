// 256-colour PCX reader and writer, IFF (ILBM and PBM) reader.
//
// Width and height are in-out: on entry a value above 0 is the largest size
// accepted, on return the image's size.  pixels may be null (header and
// palette only); a null *pixels is replaced by a malloc'd buffer of width x
// height bytes that the caller frees.
#pragma once

#include <cstdint>

enum PcxResult : int {
  kPcxOk = 0,
  kPcxOpen = 1,
  kPcxNotPcx = 2,
  kPcxNot8Bit = 3,
  kPcxNoPalette = 4,
  kPcxNoMemory = 5,
  kPcxBadData = 6,
  kPcxTooLarge = 7,
};

enum IffResult : int {
  kIffOk = 0,
  kIffOpen = 1,
  kIffNotForm = 2,
  kIffBadType = 3,
  kIffNoMemory = 4,
  kIffBadData = 5,
  kIffTooLarge = 6,
};

int ReadPCX(const char* fileName, uint8_t* palette, int32_t* width, int32_t* height, uint8_t** pixels);
int WritePCX(const char* fileName, const uint8_t* palette, int32_t width, int32_t height, const uint8_t* pixels);
int ReadIFF(const char* fileName, uint8_t* palette, int32_t* width, int32_t* height, uint8_t** pixels);

// The same readers over a file already in memory (the fuzz targets use them).
int ReadPCXData(const uint8_t* data, int64_t size, uint8_t* palette, int32_t* width, int32_t* height,
                uint8_t** pixels);
int ReadIFFData(const uint8_t* data, int64_t size, uint8_t* palette, int32_t* width, int32_t* height,
                uint8_t** pixels);

// Unpacks count bytes; the source must not be read past sourceEnd.  Returns
// the source position after the data, or null when the data is bad.
const uint8_t* UnpackByteRun1(uint8_t* dest, const uint8_t* source, int32_t count, const uint8_t* sourceEnd);
constexpr int kIlbmMaxPlanes = 9;
constexpr int kIlbmMaxRowBytes = 128;
void PlanarToChunky(int32_t width, uint8_t* dest, const uint8_t (*planes)[kIlbmMaxRowBytes], int32_t planeCount);
