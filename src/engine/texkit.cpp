/*
 * Turns tiles of any size into 8-bit textures the accelerator can hold, and stores the results in
 * checksummed files. texInfoSetup comes first, since it fixes the size and the byte count; the
 * caller then allocates the data, which is filled either by texLoad3df or by texConvertImage.
 * texTileChecksum supplies the key that ties a cache file to its source tile.
 */
#include "src/engine/texkit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/accel.h"
#include "platform/file.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"

namespace {

// Doubles from 1 until v is reached, then steps back once when rounding down: 100 gives 128 up and
// 64 down. An exact power stays as it is, and values of 1 or less give 1.
int32_t PowerOfTwo(int32_t v, bool down) {
  if (v <= 1) return 1;
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  if (down && p > v) p >>= 1;
  return p;
}

// Counts the halvings from 256 to the side: 256 gives 0, 64 gives 2 and 1 gives 8.
int32_t LodOf(int32_t side) {
  int32_t lod = 0;
  for (int32_t s = 256; s > side && lod < 8; s >>= 1) lod++;
  return lod;
}

}  // namespace

// A tile 100 high and 300 wide, rounded up, becomes 128 x 512 and then 128 x 256: level 0, aspect
// one step to the wide side, 32768 bytes. The level comes from the longer side.
uint32_t texInfoSetup(Tex3df* info, int32_t srcFormat, int32_t* h, int32_t* w, int32_t /*levels*/,
                      uint32_t flags) {
  bool down = (flags & kTexRoundDown) != 0;
  int32_t H = PowerOfTwo(*h, down), W = PowerOfTwo(*w, down);
  while (H > 256) H >>= 1;
  while (W > 256) W >>= 1;
  while (H / W > 8) H >>= 1;
  while (W / H > 8) W >>= 1;
  *h = H;
  *w = W;
  info->width = W;
  info->height = H;
  info->largeLod = info->smallLod = LodOf(std::max(H, W));
  int32_t aspect = plt::kAspect1x1;
  // Both sides are powers of two at most 8 times apart, so the ratio can only be 2, 4 or 8 here.
  if (H > W) aspect = plt::kAspect1x1 - (H / W == 8 ? 3 : H / W == 4 ? 2 : 1);
  if (W > H) aspect = plt::kAspect1x1 + (W / H == 8 ? 3 : W / H == 4 ? 2 : 1);
  info->aspect = aspect;
  info->format = srcFormat;
  info->memRequired = uint32_t(H) * uint32_t(W);
  return info->memRequired;
}

void texConvertImage(Tex3df* info, int32_t, int32_t h, int32_t w, const uint8_t* pixels, uint32_t,
                     const uint32_t palette[256]) {
  const int32_t W = info->width, H = info->height;
  if (info->data == nullptr || W <= 0 || H <= 0) return;
  std::memcpy(info->palette, palette, sizeof info->palette);
  for (int32_t X = 0; X < W; X++) {
    // The source columns covered by texel column X, at least one even when enlarging. With w = 300
    // and W = 256, column 5 averages source columns 5 and 6.
    int32_t x0 = int32_t(int64_t(X) * w / W), x1 = std::max(x0 + 1, int32_t(int64_t(X + 1) * w / W));
    for (int32_t Y = 0; Y < H; Y++) {
      int32_t y0 = int32_t(int64_t(Y) * h / H), y1 = std::max(y0 + 1, int32_t(int64_t(Y + 1) * h / H));
      uint32_t r = 0, g = 0, b = 0, opaque = 0, total = 0;
      for (int32_t x = x0; x < x1 && x < w; x++)
        for (int32_t y = y0; y < y1 && y < h; y++) {
          uint8_t v = pixels[size_t(x) * h + y];
          total++;
          if (v == 255) continue;
          opaque++;
          r += (palette[v] >> 16) & 0xFF;
          g += (palette[v] >> 8) & 0xFF;
          b += palette[v] & 0xFF;
        }
      uint8_t out = 255;
      // More than half must be opaque: 2 of 4 leaves the texel transparent, 3 of 4 colours it.
      // Transparent pixels are not part of the average.
      if (opaque * 2 > total && opaque > 0) {
        r /= opaque;
        g /= opaque;
        b /= opaque;
        uint32_t best = UINT32_MAX;
        for (int i = 0; i < 255; i++) {
          int32_t dr = int32_t((palette[i] >> 16) & 0xFF) - int32_t(r);
          int32_t dg = int32_t((palette[i] >> 8) & 0xFF) - int32_t(g);
          int32_t db = int32_t(palette[i] & 0xFF) - int32_t(b);
          uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
          // The strict comparison gives a tie to the lowest index.
          if (d < best) {
            best = d;
            out = uint8_t(i);
          }
        }
      }
      info->data[size_t(X) * H + Y] = out;
    }
  }
}

uint32_t texTileChecksum(int32_t w, int32_t h, const uint8_t* pixels) {
  // The size goes in front of the pixels, so a 64 x 32 tile and a 32 x 64 tile with equal bytes
  // get different input. Negative sides count as zero.
  std::vector<uint8_t> buf(8 + size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
  PutLE32(buf.data(), uint32_t(w));
  PutLE32(buf.data() + 4, uint32_t(h));
  if (buf.size() > 8 && pixels) std::memcpy(buf.data() + 8, pixels, buf.size() - 8);
  return ComputeCRC32(buf.data(), buf.size());
}

bool texWrite3df(const Tex3df& info, const char* path, uint32_t sourceCrc) {
  if (info.data == nullptr) return false;
  // A 256 x 256 texture takes 24 + 1024 + 65536 + 4 = 66588 bytes.
  std::vector<uint8_t> out(kTex3dfHeaderSize + kTex3dfPaletteSize + info.memRequired + 4);
  uint8_t* p = out.data();
  std::memcpy(p, "V3DF", 4);
  PutLE16(p + 4, 1);
  PutLE16(p + 6, uint16_t(info.format));
  PutLE16(p + 8, uint16_t(info.width));
  PutLE16(p + 10, uint16_t(info.height));
  p[12] = uint8_t(info.smallLod);
  p[13] = uint8_t(info.largeLod);
  p[14] = uint8_t(info.aspect);
  p[15] = 0;
  PutLE32(p + 16, sourceCrc);
  PutLE32(p + 20, info.memRequired);
  for (int i = 0; i < 256; i++) PutLE32(p + kTex3dfHeaderSize + 4 * i, info.palette[i]);
  std::memcpy(p + kTex3dfHeaderSize + kTex3dfPaletteSize, info.data, info.memRequired);
  size_t body = out.size() - 4;
  PutLE32(p + body, ComputeCRC32(p, body));
  return plt::WriteFileAtomic(path, out.data(), out.size());
}

// The record must already be set up, because the header is compared with it and not copied into
// it. Nothing is written to the record until every check has passed, so a failed load leaves it
// ready for conversion.
bool texLoad3df(const char* path, Tex3df* info, uint32_t sourceCrc) {
  if (info->data == nullptr) return false;
  size_t expected = kTex3dfHeaderSize + kTex3dfPaletteSize + size_t(info->memRequired) + 4;
  long long length = plt::FileLength(path);
  // The sign is tested first, since a negative length would turn into a huge size_t.
  if (length < 0 || size_t(length) != expected) return false;
  std::vector<uint8_t> in;
  if (!plt::ReadWholeFile(path, &in) || in.size() != expected) return false;
  const uint8_t* p = in.data();
  if (std::memcmp(p, "V3DF", 4) != 0 || GetLE16(p + 4) != 1 || GetLE16(p + 6) != uint16_t(info->format) ||
      GetLE16(p + 8) != uint16_t(info->width) || GetLE16(p + 10) != uint16_t(info->height) ||
      p[12] != uint8_t(info->smallLod) || p[13] != uint8_t(info->largeLod) || p[14] != uint8_t(info->aspect) ||
      GetLE32(p + 16) != sourceCrc || GetLE32(p + 20) != info->memRequired)
    return false;
  if (GetLE32(p + expected - 4) != ComputeCRC32(p, expected - 4)) return false;
  for (int i = 0; i < 256; i++) info->palette[i] = GetLE32(p + kTex3dfHeaderSize + 4 * i);
  std::memcpy(info->data, p + kTex3dfHeaderSize + kTex3dfPaletteSize, info->memRequired);
  return true;
}
