// Tile textures and the texture palette of the accelerator glue.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "src/engine/game_interface.h"
#include "src/engine/glide.h"
#include "src/engine/texcache.h"
#include "src/engine/texkit.h"

using namespace plt;

// An entry number is an index into the cache that CacheOf names for the tile. CheckBudget zeroes
// the whole table when it flushes, so no entry number may be kept across a call to Take.
GlideTileTexture glideTileTextures[kGlideTiles];
// Bytes obtained through Take and still held. Index images are subtracted again once they are
// freed; textures stay counted until a flush.
uint32_t glideTextureBytes;
int32_t glideRenderTile = -1;
int32_t glideTexWidth;
int32_t glideTexHeight;
int32_t glideTexAspect;
int32_t glideTexResampled;
uint32_t glidePalette[256];
const uint8_t* glideLastShade;
int32_t glideConversions;
int32_t glideCacheFileLoads;

namespace {

// The record is counted at the size it really takes from the heap.
constexpr uint32_t kTexInfoBytes = sizeof(AccelTexInfo);
constexpr int16_t kAlwaysResampled[] = {328, 3338, 3353};

// Tiles whose pixels changed since their conversion.
bool gTileDirty[kGlideTiles];

// With two caches, odd tiles live in the second: tile 7 goes to vexelCache2, tile 8 to vexelCache.
// Entry numbers mean nothing in the other cache, so every lookup has to come through here.
TexCache* CacheOf(int32_t tile) { return (glideTwoCaches && (tile & 1)) ? &vexelCache2 : &vexelCache; }

// Makes room by dropping everything at once when n more bytes would pass the budget. heldSoFar is
// what the conversion under way has already taken: those blocks are in no cache yet, outlive the
// flush and so stay in the count.
void CheckBudget(uint32_t n, uint32_t heldSoFar) {
  if (glideTextureBytes + n > kGlideTextureBudget) {
    TexCache::Flush(&vexelCache);
    if (glideTwoCaches) TexCache::Flush(&vexelCache2);
    // Entry numbers into flushed caches would be stale; zero makes each tile convert again on its
    // next use.
    std::memset(glideTileTextures, 0, sizeof glideTileTextures);
    glideTextureBytes = heldSoFar;
  }
}

// Checks the budget before allocating, so that a flush can free heap space for this very request.
// Never returns null, because glideFatal does not come back.
void* Take(uint32_t n, uint32_t heldSoFar, const char* failure) {
  CheckBudget(n, heldSoFar);
  void* p = gGame.CacheHeapAlloc(int32_t(n));
  if (p == nullptr) glideFatal(failure);
  glideTextureBytes += n;
  return p;
}

// The glue's resampler: w x h column-major into W x H; unwritten texels 255.
void Resample(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t W, int32_t H) {
  // Each axis gets its own map, so a texel is copied whole from one source texel and indices are
  // never averaged, which would give unrelated colours.
  std::vector<int32_t> cols(static_cast<size_t>(W)), rows(static_cast<size_t>(H));
  glideResampleMap(w, W, cols.data());
  glideResampleMap(h, H, rows.data());
  for (int32_t x = 0; x < W; x++)
    for (int32_t y = 0; y < H; y++)
      dst[size_t(x) * H + y] =
          (cols[x] >= 0 && rows[y] >= 0) ? src[size_t(cols[x]) * h + size_t(rows[y])] : uint8_t(255);
}

// An 8-bit image of iw columns of ih texels into the texture (H to a column).
void Expand(const uint8_t* img, int32_t iw, int32_t ih, uint16_t* tex, int32_t H) {
  // Writes alpha in the high byte and the palette index in the low one: index 40 becomes 0xFF28.
  // Index 255 is the transparent one and gets alpha 0.
  auto at = [&](int32_t x, int32_t y) { return img[size_t(x) * ih + y]; };
  for (int32_t x = 0; x < iw; x++) {
    for (int32_t y = 0; y < ih; y++) {
      uint8_t v = at(x, y);
      uint16_t out;
      if (v != 255) {
        out = uint16_t(0xFF00 | v);
      } else {
        // A transparent texel borrows the index of an opaque neighbour, trying y + 1, y - 1, x -
        // 1, then x + 1. Beside index 40 it becomes 0x0028, so a bilinear filter fades the edge
        // out in the neighbour's colour instead of mixing in entry 255.
        uint8_t n = 255;
        if (y + 1 < ih && at(x, y + 1) != 255) n = at(x, y + 1);
        else if (y > 0 && at(x, y - 1) != 255) n = at(x, y - 1);
        else if (x > 0 && at(x - 1, y) != 255) n = at(x - 1, y);
        else if (x + 1 < iw && at(x + 1, y) != 255) n = at(x + 1, y);
        out = n;
      }
      tex[size_t(x) * H + y] = out;
    }
  }
}

// Extends an image smaller than its texture by one texel on each short axis, so filtering at the
// image's edge meets its own colour. Runs after Expand, since it copies finished texels.
void Pad(uint16_t* tex, int32_t w, int32_t h, int32_t W, int32_t H) {
  if (w < W) std::memcpy(tex + size_t(w) * H, tex + size_t(w - 1) * H, size_t(H) * 2);
  // Covers all W columns, so the column copied just before reaches the corner too.
  if (h < H)
    for (int32_t x = 0; x < W; x++) tex[size_t(x) * H + h] = tex[size_t(x) * H + h - 1];
  // The last row and column take the first one's colours with alpha 0, for filtering that wraps
  // round from the opposite edge. This must follow the copies: with w = 63 and W = 64, column 63
  // is both, and the wrapped colours win.
  if (h < H)
    for (int32_t x = 0; x < W; x++) tex[size_t(x) * H + H - 1] = tex[size_t(x) * H] & 0x00FF;
  if (w < W)
    for (int32_t y = 0; y < H; y++) tex[size_t(W - 1) * H + y] = tex[size_t(y)] & 0x00FF;
}

bool AlwaysResampled(int32_t tile) {
  return std::find(std::begin(kAlwaysResampled), std::end(kAlwaysResampled), tile) != std::end(kAlwaysResampled);
}

void ResampleFromMemory(Tex3df* info, const uint8_t* pixels, int32_t w, int32_t h, bool library) {
  // The library is handed h before w because the image is stored by columns, so a run of h texels
  // is what it sees as a row.
  if (library)
    texConvertImage(info, kTexFormatIndex8, h, w, pixels, 0x10000, glidePalette);
  else
    Resample(pixels, w, h, info->data, info->width, info->height);
  glideConversions++;
}

// Fills the texels of a set-up record from the tile; returns the resampled flag.
int32_t Convert(Tex3df* info, const uint8_t* pixels, int32_t w, int32_t h, int32_t tile, uint16_t* tex) {
  // Expects info->data to be filled with 255 and tex with 0. An image that fits bypasses
  // info->data and is expanded directly, leaving the rest of tex transparent apart from what Pad
  // adds.
  const int32_t W = info->width, H = info->height;
  int32_t resampled;
  if (h > H || w > W) {
    // The render target changes every frame: never from a cache file.
    if (glideConvFromMemory || tile == glideRenderTile) {
      ResampleFromMemory(info, pixels, w, h, false);
    } else {
      char name[32];
      glideCacheFileName(tile, name, sizeof name);
      // The checksum covers size and pixels and goes to both the load and the write, tying the
      // file to this picture rather than to the tile number alone.
      uint32_t crc = texTileChecksum(w, h, pixels);
      if (texLoad3df(name, info, crc)) {
        glideCacheFileLoads++;
      } else {
        ResampleFromMemory(info, pixels, w, h, glideResample != 0);
        std::memcpy(info->palette, glidePalette, sizeof info->palette);
        // A file that cannot be written only costs a conversion next time.
        texWrite3df(*info, name, crc);
      }
    }
    resampled = 1;
    Expand(info->data, W, H, tex, H);
  } else if (AlwaysResampled(tile)) {
    ResampleFromMemory(info, pixels, w, h, glideResample != 0);
    resampled = 1;
    Expand(info->data, W, H, tex, H);
  } else {
    resampled = 0;
    glideConversions++;
    Expand(pixels, w, h, tex, H);
  }
  Pad(tex, w, h, W, H);
  return resampled;
}

// Converts a tile whose pixels changed into its existing texture when the
// size still matches; false when a new texture is needed.
bool Reconvert(int32_t width, int32_t height, const uint8_t* pixels, int32_t tile) {
  GlideTileTexture& rec = glideTileTextures[tile];
  TexCache* cache = CacheOf(tile);
  // Entry 0 means not converted; the upper bound rejects numbers the cache does not hold at
  // present.
  if (rec.entry <= 0 || rec.entry >= cache->num_entries) return false;
  TexCacheEntry& e = cache->entries[rec.entry];
  int32_t H = 1, W = 1;
  while (H < height) H <<= 1;
  while (W < width) W <<= 1;
  Tex3df info;
  uint32_t S = texInfoSetup(&info, kTexFormatIndex8, &H, &W, 1, (H > 256 || W > 256) ? kTexRoundDown : kTexRoundUp);
  // The texel block was allocated for the old shape, so size, level of detail and aspect must all
  // agree before S texels are written into it.
  if (e.texture == nullptr || e.width != W || e.height != H || e.texture->largeLod != info.largeLod ||
      e.texture->aspect != info.aspect)
    return false;
  // A temporary image outside the cache heap: nothing here goes through Take, so no flush can
  // remove the entry being rewritten.
  std::vector<uint8_t> image(S, 255);
  info.data = image.data();
  uint16_t* tex = static_cast<uint16_t*>(e.texture->data);
  std::memset(tex, 0, size_t(S) * 2);
  rec.resampled = Convert(&info, pixels, width, height, tile, tex);
  // The entry keeps its number although its texels differ, so the cache has to be told to drop
  // what it loaded earlier.
  TexCache::Evict(cache, rec.entry);
  return true;
}

}  // namespace

void glideCacheFileName(int32_t tile, char* name, int size) { std::snprintf(name, size_t(size), "tx3dfx\\tx%d.3df", int(tile)); }

// An error-term line stepper, where later source elements overwrite earlier ones. Going from 2 to
// 4 gives 0, 1, 1, -1; going from 4 to 2 gives 0, 3. Equal sizes are not an identity: 4 to 4 gives
// 0, 2, 3, 3.
void glideResampleMap(int32_t n, int32_t m, int32_t* map) {
  for (int32_t d = 0; d < m; d++) map[d] = -1;
  int64_t e = 0;
  int32_t d = 0;
  for (int32_t s = 0; s < n; s++) {
    if (d < m) map[d] = s;
    while (e >= 0) {
      d++;
      if (d < m) map[d] = s;
      e -= 2 * int64_t(n);
    }
    e += 2 * int64_t(m - 1);
  }
}

// Codes run from 0 for h = 8w through 3 for square; 6 stands for w = 8h and also for any ratio not
// listed.
int32_t glideAspectCode(int32_t h, int32_t w) {
  if (h == 8 * w) return 0;
  if (h == 4 * w) return 1;
  if (h == 2 * w) return 2;
  if (h == w) return 3;
  if (w == 2 * h) return 4;
  if (w == 4 * h) return 5;
  return 6;
}

// Only sets a flag, so repeated calls before the next use cost one conversion. Numbers out of
// range are ignored.
void glideInvalidateTile(int32_t tile) {
  if (tile >= 0 && tile < kGlideTiles) gTileDirty[tile] = true;
}

// An unchanged tile is just bound, without looking at its size or pixels. A changed one is
// rewritten in place if Reconvert can, otherwise it gets a new entry. The render tile counts as
// changed on every call.
int32_t setGlideTexInfo(int32_t width, int32_t height, const uint8_t* pixels, int16_t tile, int32_t) {
  if (width <= 0 || height <= 0 || pixels == nullptr || tile < 0 || tile >= kGlideTiles) return 0;
  GlideTileTexture& rec = glideTileTextures[tile];
  bool changed = gTileDirty[tile] || tile == glideRenderTile;
  if (rec.entry == 0 || !changed || !Reconvert(width, height, pixels, tile)) {
    if (rec.entry == 0 || changed) {
      int32_t H = 1, W = 1;
      while (H < height) H <<= 1;
      while (W < width) W <<= 1;
      auto* texInfo = new (Take(kTexInfoBytes, 0, "Out of memory (texInfo) in setGlideTexInfo\n")) AccelTexInfo;
      Tex3df info;
      uint32_t S = texInfoSetup(&info, kTexFormatIndex8, &H, &W, 1, (H > 256 || W > 256) ? kTexRoundDown : kTexRoundUp);
      // Tells the next Take what this conversion already owns, should it trigger a flush.
      uint32_t held = kTexInfoBytes;
      info.data = static_cast<uint8_t*>(Take(S, held, "Out of memory (info.data) in setGlideTexInfo.\n"));
      std::memset(info.data, 255, S);
      held += S;
      auto* tex = static_cast<uint16_t*>(Take(2 * S, held, "Out of memory for current_texture_data in setGlideTexInfo\n"));
      std::memset(tex, 0, size_t(S) * 2);
      // rec is filled in only after the last Take, because a flush in any of them would zero it
      // again.
      rec.resampled = Convert(&info, pixels, width, height, tile, tex);
      // The index image is needed only during conversion. With S = 8192, 24576 bytes are taken
      // besides the record and 16384 stay with the texture.
      gGame.CacheHeapFree(info.data);
      glideTextureBytes -= S;
      texInfo->smallLod = info.smallLod;
      texInfo->largeLod = info.largeLod;
      texInfo->aspect = info.aspect;
      // The set-up used the 8-bit format for the index image; the texels handed over are the
      // 16-bit ones from Expand.
      texInfo->format = kTexFormatAlphaIndex88;
      texInfo->data = tex;
      int32_t entry = TexCache::Add(CacheOf(tile), texInfo, W, H);
      if (entry < 0) glideFatal("Not enough space left in texture cache");
      rec.entry = entry;
    }
  }
  gTileDirty[tile] = false;
  TexCache::Bind(CacheOf(tile), rec.entry);
  glideTexResampled = rec.resampled;
  glideTexAspect = glideAspectCode(glideTexHeight, glideTexWidth);
  return 1;
}

void glideLoadPalette(const uint8_t* palette) {
  // 8-bit components; the gamma table's rows hold the 64 steps of 6 bits.
  for (int i = 0; i < 256; i++) {
    // A component of 200 reads gamma step 200 >> 2 = 50. The words are laid out as 0x00RRGGBB.
    const uint8_t* c = palette + 3 * i;
    glidePalette[i] = uint32_t(glideGammaTable[c[0] >> 2]) << 16 | uint32_t(glideGammaTable[c[1] >> 2]) << 8 |
                      glideGammaTable[c[2] >> 2];
  }
  // Index 255 is the transparent one; it is held at black whatever the palette brings.
  glidePalette[255] = 0;
  Accel().TexDownloadTable(0, kTexTablePalette, glidePalette);
  // The next shade row downloads again, through the new palette.
  glideLastShade = nullptr;
}

namespace {
// Shade rows already turned into palette words, by the row's address.  An
// entry keeps the row and the palette it was built from, so a table that
// moved or changed and a palette written anew are both built again.
struct ShadeWords {
  // Null marks an empty slot; glideSetShade never passes a null row.
  const uint8_t* lookup;
  uint8_t row[256];
  uint32_t words[256];
};
constexpr int kShadeCacheSize = 256;
ShadeWords gShadeCache[kShadeCacheSize];
uint32_t gShadePalette[256];  // the palette the cached words come from

// Returns the row's 256 palette words, building them only when the slot does not match. The
// pointer leads into the cache, and a later call may overwrite what it shows.
const uint32_t* ShadeRowWords(const uint8_t* lookup) {
  if (std::memcmp(gShadePalette, glidePalette, sizeof gShadePalette) != 0) {
    std::memcpy(gShadePalette, glidePalette, sizeof gShadePalette);
    for (ShadeWords& e : gShadeCache) e.lookup = nullptr;
  }
  // Rows of one table lie 256 bytes apart: consecutive slots.
  uintptr_t key = reinterpret_cast<uintptr_t>(lookup);
  ShadeWords& e = gShadeCache[((key >> 8) ^ (key >> 16)) % kShadeCacheSize];
  // Two addresses can share a slot, the later row replacing the earlier. Comparing the contents
  // also catches a table rewritten at the same address.
  if (e.lookup != lookup || std::memcmp(e.row, lookup, sizeof e.row) != 0) {
    e.lookup = lookup;
    std::memcpy(e.row, lookup, sizeof e.row);
    for (int i = 0; i < 256; i++) e.words[i] = glidePalette[lookup[i]];
  }
  return e.words;
}
}  // namespace

void glideSetShade(const uint8_t* lookup) {
  // A repeat of the last row is recognised by address alone, which saves the download;
  // glideLoadPalette clears the address to force one.
  if (glideNoPalette || lookup == nullptr || lookup == glideLastShade) return;
  glideLastShade = lookup;
  const uint32_t* words = ShadeRowWords(lookup);
  // The fog colour follows the shade: it is index 0 seen through this row.
  Accel().FogColorValue(words[0]);
  Accel().TexDownloadTable(0, kTexTablePalette, words);
}

int32_t GetLod(int32_t width, int32_t height) {
  // Only the longer side counts: 64 x 32 gives 2, and 100 x 32 matches no power of two and ends in
  // the shutdown below.
  int32_t side = std::max(width, height);
  int32_t lod = 0;
  for (int32_t s = 256; s >= 1; s >>= 1, lod++)
    if (side == s) return lod;
  std::printf("GetLod: texture too large\n");
  std::printf("Width = %d,  Height = %d\n", int(width), int(height));
  glideShutdown();
  return 8;
}

void glideResample16(const uint16_t* src, int32_t w, int32_t h, uint16_t* dst, int32_t W, int32_t H) {
  if (src == nullptr || dst == nullptr || w <= 0 || h <= 0 || W <= 0 || H <= 0) return;
  std::vector<int32_t> cols(static_cast<size_t>(W)), rows(static_cast<size_t>(H));
  glideResampleMap(w, W, cols.data());
  glideResampleMap(h, H, rows.data());
  // Elements the stepping never reaches keep what the buffer held.
  for (int32_t x = 0; x < W; x++)
    for (int32_t y = 0; y < H; y++)
      if (cols[x] >= 0 && rows[y] >= 0) dst[size_t(x) * H + y] = src[size_t(cols[x]) * h + size_t(rows[y])];
}

void glideExpandAlphaFromPalette(const uint8_t* image, int32_t w, int32_t h, uint16_t* tex, int32_t H) {
  if (image == nullptr || tex == nullptr || w <= 0 || h <= 0 || H < h) return;
  for (int32_t x = 0; x < w; x++)
    for (int32_t y = 0; y < h; y++) {
      uint8_t v = image[size_t(x) * h + y];
      // The whole 24-bit word is scaled as one number, so red weighs most: 0x800000 gives 127,
      // while 0x00FF00 gives 0.
      uint32_t alpha = uint32_t(uint64_t(glidePalette[v] & 0xFFFFFFu) * 255u / 0xFFFFFFu);
      tex[size_t(x) * H + y] = uint16_t(alpha << 8 | v);
    }
}
