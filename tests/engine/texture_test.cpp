// Tile textures, palettes, the texture-memory ring and the cache files.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>

#include "platform/file.h"
#include "src/engine/game_interface.h"
#include "src/engine/texkit.h"
#include "tests/engine/glue_fixture.h"

using namespace plt;

namespace {

// Even at equal sizes the map is not the identity: source texel 1 is skipped and the last one is
// used twice, giving 0, 2, 3 and so on up to 62, 63, 63.
TEST(Resampler, SteppingRule) {
  int32_t map[64];
  glideResampleMap(64, 64, map);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 2);
  for (int d = 1; d < 62; d++) EXPECT_EQ(map[d], d + 1) << d;
  EXPECT_EQ(map[62], 63);
  EXPECT_EQ(map[63], 63);
  // Enlarging never writes the last element.
  int32_t up[256];
  glideResampleMap(200, 256, up);
  EXPECT_EQ(up[255], -1);
  for (int d = 0; d < 255; d++) EXPECT_GE(up[d], 0) << d;
  int32_t down[256];
  glideResampleMap(320, 256, down);
  for (int d = 0; d < 256; d++) EXPECT_TRUE(down[d] >= 0 && down[d] < 320);
}

// The LOD counts down from a longer side of 256: 256 is LOD 0, 64 is 2 and 8 is 5. Beyond 8:1 the
// long side is cut, so 128 x 4, which is 32:1, becomes 32 x 4.
TEST(TexKit, InfoSetUpRoundsHalvesAndLimitsTheAspect) {
  struct Case {
    int h, w;
    uint32_t flag;
    int H, W, lod, aspect;
  } cases[] = {
      {64, 64, kTexRoundUp, 64, 64, 2, kAspect1x1},
      {60, 100, kTexRoundUp, 64, 128, 1, kAspect1x2},
      {200, 320, kTexRoundDown, 128, 256, 0, kAspect1x2},
      {256, 512, kTexRoundDown, 256, 256, 0, kAspect1x1},
      {128, 4, kTexRoundUp, 32, 4, 3, kAspect8x1},
      {1, 256, kTexRoundUp, 1, 8, 5, kAspect1x8},
  };
  for (const Case& c : cases) {
    Tex3df info;
    // texInfoSetup writes the final size back through its pointers, so it gets copies and the case
    // keeps its own numbers for the failure messages.
    int h = c.h, w = c.w;
    uint32_t bytes = texInfoSetup(&info, kTexFormatIndex8, &h, &w, 1, c.flag);
    EXPECT_EQ(h, c.H) << c.h << "x" << c.w;
    EXPECT_EQ(w, c.W) << c.h << "x" << c.w;
    // One level at one byte a texel: the 64 x 128 case takes 8192 bytes.
    EXPECT_EQ(bytes, uint32_t(c.H * c.W));
    EXPECT_EQ(info.largeLod, c.lod);
    EXPECT_EQ(info.aspect, c.aspect);
    EXPECT_EQ(glideAspectCode(c.H, c.W), c.aspect);
  }
}

// Runs the tile tests with the glue open and a known palette loaded. A failed ASSERT in SetUp
// makes GoogleTest skip the test body, so the tests can rely on both.
class TextureTest : public GlueTest {
 protected:
  void SetUp() override {
    GlueTest::SetUp();
    ASSERT_TRUE(Open());
    uint8_t pal[768];
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 37);
    glideLoadPalette(pal);
  }
  // mkdir fails when the directory already exists, so a test may call this only once.
  void MakeCacheDir() { ASSERT_EQ(::mkdir(dir.File("tx3dfx").c_str(), 0777), 0); }
};

// Tiles and textures are both stored column by column, with texel (x, y) at x * height + y. A 64 x
// 64 tile needs no change of size, so each palette index stays in the low byte and gets alpha 0xFF
// in the high byte.
TEST_F(TextureTest, SquareTileIsCopied) {
  auto t = Tile(64, 64, [](int x, int y) { return (x * 3 + y) % 255; });
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 10, 0), 1);
  EXPECT_EQ(glideTexWidth, 64);
  EXPECT_EQ(glideTexHeight, 64);
  EXPECT_EQ(glideTexAspect, kAspect1x1);
  EXPECT_EQ(glideTexResampled, 0);
  const uint16_t* tex = Texels(10);
  for (int x = 0; x < 64; x++)
    for (int y = 0; y < 64; y++) ASSERT_EQ(tex[x * 64 + y], 0xFF00 | t[x * 64 + y]);
  // The second call only binds.
  size_t downloads = rec->Count(AccelOp::TexDownloadMipMap);
  EXPECT_EQ(setGlideTexInfo(64, 64, t.data(), 10, 0), 1);
  EXPECT_EQ(rec->Count(AccelOp::TexDownloadMipMap), downloads);
  // A width of 0 is refused even though tile 10 already has its texture.
  EXPECT_EQ(setGlideTexInfo(0, 64, t.data(), 10, 0), 0);
}

// The sides go up to the next powers of two, 100 to 128 and 60 to 64, and the tile keeps its
// scale. The space left over holds one repeat of the edge, then zeros, and in the very last row
// and column a copy of the first one with alpha 0.
TEST_F(TextureTest, OddSizedTileIsPadded) {
  auto t = Tile(100, 60, [](int x, int y) { return (x + 2 * y) % 250; });
  ASSERT_EQ(setGlideTexInfo(100, 60, t.data(), 11, 0), 1);
  EXPECT_EQ(glideTexWidth, 128);
  EXPECT_EQ(glideTexHeight, 64);
  EXPECT_EQ(glideTexResampled, 0);
  const uint16_t* tex = Texels(11);
  const int H = 64;
  auto px = [&](int x, int y) { return uint16_t(0xFF00 | t[x * 60 + y]); };
  for (int y = 0; y < 59; y++) EXPECT_EQ(tex[100 * H + y], px(99, y));  // column 100 repeats 99
  for (int x = 0; x < 100; x++) {
    EXPECT_EQ(tex[x * H + 60], px(x, 59));                 // texel 60 repeats 59
    EXPECT_EQ(tex[x * H + 63], px(x, 0) & 0x00FF);         // transparent copy of texel 0
    EXPECT_EQ(tex[x * H + 61], 0);                         // the rest stays 0
  }
  // The loop stops before texel 63, where the padding of the last column and that of the last row
  // meet.
  for (int y = 0; y < 63; y++) EXPECT_EQ(tex[127 * H + y], tex[y] & 0x00FF);  // column 127
  EXPECT_EQ(tex[101 * H + 5], 0);
}

TEST_F(TextureTest, TransparentTexelsTakeTheirFirstOpaqueNeighbour) {
  // Columns of 4; 255 is transparent.
  const uint8_t px[] = {
      255, 7, 255, 255,    // next, then previous
      255, 255, 255, 9,    // texel 0: next and previous none, previous column transparent, next column 255..
      3, 255, 255, 255,    //
      255, 255, 255, 255,  // all transparent: left column then right
  };
  // The four neighbours are the next and previous texel of the column and the same texel in the
  // columns on either side. A transparent texel takes only the index of an opaque one and keeps
  // alpha 0; with no opaque neighbour it keeps index 255.
  ASSERT_EQ(setGlideTexInfo(4, 4, px, 12, 0), 1);
  const uint16_t* tex = Texels(12);
  EXPECT_EQ(tex[0], 0x0007);       // next texel
  EXPECT_EQ(tex[1], 0xFF07);
  EXPECT_EQ(tex[2], 0x0007);       // previous texel
  // Neighbours are judged by the source tile, not by values already filled in: texel 2 has been
  // given 7 by now, but it is transparent in the source, so texel 3 passes over it and takes 9
  // from the next column.
  EXPECT_EQ(tex[3], 0x0009);       // next column
  EXPECT_EQ(tex[4 + 0], 0x0003);   // same texel of the next column
  EXPECT_EQ(tex[4 + 1], 0x0007);   // previous column
  EXPECT_EQ(tex[4 + 2], 0x0009);   // next texel in the column
  EXPECT_EQ(tex[8 + 1], 0x0003);   // previous texel
  EXPECT_EQ(tex[12 + 0], 0x0003);  // left column
  EXPECT_EQ(tex[12 + 3], 0x00FF);
}

// A width of 320 is over the limit of 256, so the tile is resampled and the result kept in a file.
// The two counters are running totals, so the test compares differences from their starting
// values.
TEST_F(TextureTest, LargeTileGoesThroughTheCacheFile) {
  MakeCacheDir();
  auto t = Tile(320, 200, [](int x, int y) { return (x / 3 + y / 2) % 250; });
  int conversions = glideConversions, loads = glideCacheFileLoads;
  ASSERT_EQ(setGlideTexInfo(320, 200, t.data(), 20, 0), 1);
  EXPECT_EQ(glideTexWidth, 256);
  EXPECT_EQ(glideTexHeight, 256);
  EXPECT_EQ(glideTexResampled, 1);
  EXPECT_EQ(glideConversions, conversions + 1);
  EXPECT_TRUE(FileExists("tx3dfx/tx20.3df"));
  std::vector<uint16_t> first(Texels(20), Texels(20) + 256 * 256);
  for (int x = 0; x < 256; x++) {
    // The 200 source texels of a column are followed by the usual padding: a repeat of the edge at
    // 200 and a transparent copy of texel 0 at 255.
    EXPECT_EQ(first[x * 256 + 200], first[x * 256 + 199]);
    EXPECT_EQ(first[x * 256 + 255], first[x * 256] & 0x00FF);
  }
  // Flushed, it comes back from the file without converting.
  TexCache::Flush(&vexelCache);
  // Entry 0 means that a tile has no texture. With the cache flushed and the table zeroed, the
  // next call can't simply bind and has to load or convert.
  std::memset(glideTileTextures, 0, sizeof glideTileTextures);
  ASSERT_EQ(setGlideTexInfo(320, 200, t.data(), 20, 0), 1);
  EXPECT_EQ(glideConversions, conversions + 1);
  EXPECT_EQ(glideCacheFileLoads, loads + 1);
  EXPECT_EQ(0, std::memcmp(Texels(20), first.data(), first.size() * 2));

  // A damaged file, and a file of other pixels, are converted anew and replaced.
  for (int damage = 0; damage < 3; damage++) {
    // The file is read again in each pass because the pass before has replaced it. Pass 0 flips
    // one bit, pass 1 cuts off the last 100 bytes and pass 2 leaves the file whole but changes the
    // tile.
    std::string path = dir.File("tx3dfx/tx20.3df");
    std::string bytes = dir.Read("tx3dfx/tx20.3df");
    auto pixels = t;
    if (damage == 0) bytes[2000] ^= 0x40;
    if (damage == 1) bytes.resize(bytes.size() - 100);
    // Index 12345 is column 61, texel 145, whose value goes from 92 to 93. One changed pixel must
    // be enough to reject the file.
    if (damage == 2) pixels[12345] ^= 1;
    dir.Write("tx3dfx/tx20.3df", bytes);
    TexCache::Flush(&vexelCache);
    std::memset(glideTileTextures, 0, sizeof glideTileTextures);
    int before = glideConversions;
    ASSERT_EQ(setGlideTexInfo(320, 200, pixels.data(), 20, 0), 1);
    EXPECT_EQ(glideConversions, before + 1) << damage;
    // The replacement is whole again: the next load takes it.
    TexCache::Flush(&vexelCache);
    std::memset(glideTileTextures, 0, sizeof glideTileTextures);
    int loadsBefore = glideCacheFileLoads;
    ASSERT_EQ(setGlideTexInfo(320, 200, pixels.data(), 20, 0), 1);
    EXPECT_EQ(glideCacheFileLoads, loadsBefore + 1) << damage;
    t = pixels;
  }
}

// The cache file is optional: with no directory to write to, the call still succeeds and delivers
// a resampled texture.
TEST_F(TextureTest, WithoutTheDirectoryLargeTilesStillConvert) {
  auto t = Tile(300, 10, [](int x, int) { return x % 200; });
  ASSERT_EQ(setGlideTexInfo(300, 10, t.data(), 21, 0), 1);
  EXPECT_EQ(glideTexResampled, 1);
  EXPECT_FALSE(FileExists("tx3dfx/tx21.3df"));
}

// A tile of 4 x 100 is longer than 8:1, so its height is brought down to 32, and that counts as
// resampling.
TEST_F(TextureTest, ElongatedAndAlwaysResampledTiles) {
  auto thin = Tile(4, 100, [](int x, int y) { return x * 50 + y % 50; });
  ASSERT_EQ(setGlideTexInfo(4, 100, thin.data(), 30, 0), 1);
  EXPECT_EQ(glideTexHeight, 32);
  EXPECT_EQ(glideTexWidth, 4);
  EXPECT_EQ(glideTexAspect, kAspect8x1);
  EXPECT_EQ(glideTexResampled, 1);
  auto t = Tile(100, 60, [](int x, int y) { return (x + y) % 200; });
  // This is the size that tile 11 has in the padding test, yet tile 328 is resampled to 128 x 64
  // instead of padded.
  ASSERT_EQ(setGlideTexInfo(100, 60, t.data(), 328, 0), 1);
  EXPECT_EQ(glideTexWidth, 128);
  EXPECT_EQ(glideTexHeight, 64);
  EXPECT_EQ(glideTexResampled, 1);
}

TEST_F(TextureTest, BudgetFlushesEverythingAndTilesConvertAgain) {
  auto t = Tile(256, 256, [](int x, int y) { return (x ^ y) % 250; });
  // The record as allocated + 2 x 65536 bytes a texture: 39 fit with the first tile's.
  const uint32_t kRecord = sizeof(AccelTexInfo);
  // Tiles 100 to 138 are the 39 that fit; the loop leaves tile at 139, the first that would go
  // over the budget.
  int tile = 100;
  while (glideTextureBytes + kRecord + 2 * 65536 <= kGlideTextureBudget) ASSERT_EQ(setGlideTexInfo(256, 256, t.data(), int16_t(tile++), 0), 1);
  EXPECT_EQ(tile - 100, 39);
  EXPECT_NE(glideTileTextures[100].entry, 0);
  int conversions = glideConversions;
  ASSERT_EQ(setGlideTexInfo(256, 256, t.data(), int16_t(tile), 0), 1);
  // Making room drops the oldest tile's texture along with the others, and the byte count falls to
  // that of the new texture alone.
  EXPECT_EQ(glideTileTextures[100].entry, 0);
  EXPECT_EQ(glideTextureBytes, kRecord + 2u * 65536u);
  // Slot 0 is never handed out, as entry 0 means none, so one texture in slot 1 makes the count 2.
  EXPECT_EQ(vexelCache.num_entries, 2);
  ASSERT_EQ(setGlideTexInfo(256, 256, t.data(), 100, 0), 1);
  // One conversion for the tile that went over the budget and one for tile 100, which had lost its
  // texture.
  EXPECT_EQ(glideConversions, conversions + 2);
}

TEST_F(TextureTest, RewrittenTilesAndTheRenderTargetShowTheirNewPixels) {
  auto t = Tile(64, 64, [](int, int) { return 5; });
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 2342, 0), 1);
  t[0] = 6;
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 2342, 0), 1);
  EXPECT_EQ(Texels(2342)[0], 0xFF05);  // as specified: converted once
  // A change to the pixels is not noticed by itself: whoever rewrites a tile has to invalidate it
  // before the next bind.
  glideInvalidateTile(2342);
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 2342, 0), 1);
  EXPECT_EQ(Texels(2342)[0], 0xFF06);
  // The texture memory has it too.
  const TexCacheEntry& e = vexelCache.entries[glideTileTextures[2342].entry];
  // start is a byte address, and the 16-bit texel 0xFF06 lies there low byte first, so the first
  // byte is the palette index 6.
  EXPECT_EQ(soft->tmuMemory(0)[e.start], 6);

  // The render target: 320 x 320, reconverted from memory at every bind,
  // never through a cache file, in the same cache entry.
  MakeCacheDir();
  glideRenderTile = 4078;
  auto r = Tile(320, 320, [](int x, int) { return x % 100; });
  ASSERT_EQ(setGlideTexInfo(320, 320, r.data(), 4078, 0), 1);
  int entries = vexelCache.num_entries;
  uint32_t bytes = glideTextureBytes;
  for (int frame = 0; frame < 5; frame++) {
    // With one value in the whole tile, resampling can't affect the result: texel 1000 must read
    // 0xFF0A in the first frame, whichever source pixel it came from.
    std::fill(r.begin(), r.end(), uint8_t(frame + 10));
    ASSERT_EQ(setGlideTexInfo(320, 320, r.data(), 4078, 0), 1);
    EXPECT_EQ(Texels(4078)[1000], 0xFF00 | (frame + 10));
  }
  EXPECT_EQ(vexelCache.num_entries, entries);
  EXPECT_EQ(glideTextureBytes, bytes);
  // The directory exists at this point, so a missing file means that none was written by choice.
  EXPECT_FALSE(FileExists("tx3dfx/tx4078.3df"));
}

TEST_F(TextureTest, PalettesAndShadeRows) {
  uint8_t pal[768] = {};
  pal[3] = 255;       // entry 1 red 255 -> 63 -> 218
  pal[3 * 255] = 255; // entry 255 is always 0
  glideLoadPalette(pal);
  EXPECT_EQ(glidePalette[1], 218u << 16);
  EXPECT_EQ(glidePalette[255], 0u);
  uint8_t row[256];
  // The row is reversed, so entry 254 shows palette entry 1, the red one, and entry 0 shows entry
  // 255, which is black. The fog colour follows entry 0 of the row and is therefore 0.
  for (int i = 0; i < 256; i++) row[i] = uint8_t(255 - i);
  // Loading palettes has already been recorded, so the list is emptied to count from here. The
  // second call with the same row must add nothing.
  rec->calls.clear();
  glideSetShade(row);
  glideSetShade(row);
  EXPECT_EQ(rec->Count(AccelOp::TexDownloadTable), 1u);
  EXPECT_EQ(soft->palette()[254], 218u << 16);
  EXPECT_EQ(soft->fogColor(), 0u);  // word of entry 255
  // After a new palette the same row downloads again.
  glideLoadPalette(pal);
  glideSetShade(row);
  // The palette load and the shade call after it add two downloads between them.
  EXPECT_EQ(rec->Count(AccelOp::TexDownloadTable), 3u);
  // While this flag is set a shade call downloads nothing, even for a different row. It is global,
  // so it goes back to 0 at once.
  glideNoPalette = 1;
  glideSetShade(pal);
  glideNoPalette = 0;
  EXPECT_EQ(rec->Count(AccelOp::TexDownloadTable), 3u);
}

// Rows come back from the glue's cache of built palettes; each download must
// still be the current palette seen through the row's current contents.
TEST_F(TextureTest, ShadeRowsAlwaysDownloadTheirCurrentColours) {
  uint8_t pal[768];
  for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 7);
  glideLoadPalette(pal);
  // Two tables of a few rows each, rows 256 bytes apart as in a lookup.
  std::vector<uint8_t> tableA(4 * 256), tableB(4 * 256);
  // Values wrap at 256, so the rows of one table hold the same bytes at different addresses:
  // tableA[0] is 1, and so is tableA[256], from 769. Tables A and B differ, so each switch between
  // them changes the colours.
  for (size_t i = 0; i < tableA.size(); i++) {
    tableA[i] = uint8_t(i * 3 + 1);
    tableB[i] = uint8_t(i * 5 + 2);
  }
  auto expectDownloaded = [&](const uint8_t* row, const char* what) {
    SCOPED_TRACE(what);
    // Each downloaded entry must equal the palette word that the row selects, compared on its 24
    // colour bits.
    for (int i = 0; i < 256; i++) ASSERT_EQ(soft->palette()[i], glidePalette[row[i]] & 0xFFFFFF) << i;
    EXPECT_EQ(soft->fogColor(), glidePalette[row[0]]);
  };
  auto use = [&](const uint8_t* row, const char* what) {
    glideSetShade(row);
    expectDownloaded(row, what);
  };
  // The second pass asks for rows that were all used in the first.
  for (int pass = 0; pass < 2; pass++)
    for (int r = 0; r < 4; r++) {
      use(&tableA[size_t(r) * 256], "table A");
      use(&tableB[size_t(r) * 256], "table B");
    }
  // A row rewritten in place.
  for (int i = 0; i < 256; i++) tableA[256 + size_t(i)] = uint8_t(255 - i);
  // The address is one used before but the bytes are new, so a palette remembered by address alone
  // would be out of date.
  use(&tableA[256], "rewritten row");
  // A new palette, loaded and written directly.
  for (int i = 0; i < 768; i++) pal[i] = uint8_t(255 - i);
  glideLoadPalette(pal);
  use(&tableB[0], "new palette");
  // This write goes round glideLoadPalette, so nothing announces it. tableA[0] is 1, so entry 1
  // changes, and with it both the first palette word and the fog colour.
  glidePalette[tableA[0]] ^= 0x00FF00;
  use(&tableA[0], "palette word written");
}

// ---- Texture-memory ring ------------------------------------------------------------

class RingTest : public GlueTest {
 protected:
  // A texture record of one level of the given LOD and aspect.
  AccelTexInfo* Texture(int lod, int aspect, uint16_t fill) {
    auto* info = static_cast<AccelTexInfo*>(gGame.CacheHeapAlloc(sizeof(AccelTexInfo)));
    info->smallLod = info->largeLod = lod;
    info->aspect = aspect;
    info->format = kTexFormatAlphaIndex88;
    uint32_t bytes = AccelTexBytes(lod, aspect, info->format);
    auto* texels = static_cast<uint16_t*>(gGame.CacheHeapAlloc(int32_t(bytes)));
    // Texels count up from fill, so different fills give different contents and a read-back shows
    // which texture is there.
    for (uint32_t i = 0; i < bytes / 2; i++) texels[i] = uint16_t(fill + i);
    info->data = texels;
    return info;
  }
  // AccelTexSize delivers s before t, while Add takes t first.
  int Add(TexCache* c, int lod, int aspect, uint16_t fill = 0) {
    int32_t s, t;
    AccelTexSize(lod, aspect, &s, &t);
    return TexCache::Add(c, Texture(lod, aspect, fill), t, s);
  }
};

// Addresses are multiples of 8: a lower limit of 3 becomes 8, the second texture starts at 8 +
// 131072 = 131080, and the 2 bytes it needs push the third to 131088. Binding a resident texture
// again downloads nothing.
TEST_F(RingTest, PlacementBoundaryWrapAndRebind) {
  TexCache c;
  ASSERT_EQ(TexCache::Init(&c, 3, 2u << 20, 100, 0, "test"), 1);
  EXPECT_EQ(c.min_address, 8u);
  int a = Add(&c, 0, kAspect1x1);       // 128 KB
  int b = Add(&c, 8, kAspect1x1);       // 2 bytes
  int d = Add(&c, 0, kAspect1x1);
  ASSERT_EQ(TexCache::Bind(&c, a), 1);
  EXPECT_EQ(c.entries[a].start, 8u);
  ASSERT_EQ(TexCache::Bind(&c, b), 1);
  EXPECT_EQ(c.entries[b].start, 8u + 131072u);
  ASSERT_EQ(TexCache::Bind(&c, d), 1);
  EXPECT_EQ(c.entries[d].start, 8u + 131072u + 8u);  // rounded up to 8
  size_t downloads = rec->Count(AccelOp::TexDownloadMipMap);
  ASSERT_EQ(TexCache::Bind(&c, a), 1);
  EXPECT_EQ(rec->Count(AccelOp::TexDownloadMipMap), downloads);
  TexCache::Flush(&c);

  // A range over 2 MB: a texture that would cross the boundary starts at it.
  TexCache big;
  ASSERT_EQ(TexCache::Init(&big, 0, 4u << 20, 100, 0, "big"), 1);
  std::vector<int> ids;
  for (int i = 0; i < 16; i++) ids.push_back(Add(&big, 0, kAspect1x1));
  // The small texture takes 512 bytes at 1966080. From 1966592 another 131072 bytes would end at
  // 2097664, past the 2 MB boundary at 2097152, so the last texture moves up to the boundary.
  int small = Add(&big, 4, kAspect1x1);
  int last = Add(&big, 0, kAspect1x1);
  for (int i = 0; i < 15; i++) ASSERT_EQ(TexCache::Bind(&big, ids[i]), 1);
  ASSERT_EQ(TexCache::Bind(&big, small), 1);
  EXPECT_EQ(big.entries[small].start, 15u * 131072u);
  ASSERT_EQ(TexCache::Bind(&big, last), 1);
  EXPECT_EQ(big.entries[last].start, 2u << 20);
  TexCache::Flush(&big);

  // A full range wraps to the bottom and evicts what it overlaps.
  TexCache ring;
  ASSERT_EQ(TexCache::Init(&ring, 0, 4 * 131072, 100, 0, "ring"), 1);
  std::vector<int> r;
  // The range holds four of these textures. The fifth goes to address 0 and displaces only the
  // first; the second stays at 131072.
  for (int i = 0; i < 5; i++) r.push_back(Add(&ring, 0, kAspect1x1));
  for (int i = 0; i < 5; i++) ASSERT_EQ(TexCache::Bind(&ring, r[i]), 1);
  EXPECT_EQ(ring.entries[r[4]].start, 0u);
  EXPECT_EQ(ring.entries[r[0]].start, kTexNotResident);
  EXPECT_EQ(ring.entries[r[1]].start, 131072u);
  // Too large for the whole range: never resident, the previous texture stays.
  TexCache tiny;
  ASSERT_EQ(TexCache::Init(&tiny, 0, 1000, 10, 0, "tiny"), 1);
  int huge = Add(&tiny, 0, kAspect1x1);
  // 77 is a marker that no bind would produce, so finding it unchanged shows that the failed bind
  // left the current size alone.
  glideTexWidth = 77;
  EXPECT_EQ(TexCache::Bind(&tiny, huge), 0);
  EXPECT_EQ(glideTexWidth, 77);
  TexCache::Flush(&ring);
  TexCache::Flush(&tiny);
}

// Entries are numbered from 1, so a table of 6144 hands out 1 to 6144 and answers the next request
// with -1.
TEST_F(RingTest, EntryTableFillsAtItsCount) {
  TexCache c;
  ASSERT_EQ(TexCache::Init(&c, 0, 2u << 20, 6144, 0, "full"), 1);
  AccelTexInfo info;
  info.largeLod = info.smallLod = 8;
  for (int i = 1; i <= 6144; i++) ASSERT_EQ(TexCache::Add(&c, &info, 1, 1), i);
  EXPECT_EQ(TexCache::Add(&c, &info, 1, 1), -1);
  // All entries share one record on the stack, not from the cache heap, and the table is emptied
  // here with Reset instead of Flush.
  TexCache::Reset(&c);
}

TEST_F(RingTest, RandomPlacementsNeverOverlapAndReadBack) {
  TexCache c;
  const uint32_t range = 600 * 1024;
  ASSERT_EQ(TexCache::Init(&c, 0, range, 6144, 0, "random"), 1);
  std::mt19937 rng(1234);
  std::vector<int> ids;
  for (int i = 0; i < 300; i++) ids.push_back(Add(&c, 1 + int(rng() % 7), int(rng() % 7), uint16_t(i * 977)));
  // A reference, not a copy, so it shows the texture memory as it is after each bind.
  const std::vector<uint8_t>& mem = soft->tmuMemory(0);
  for (int step = 0; step < 10000; step++) {
    int n = ids[rng() % ids.size()];
    ASSERT_EQ(TexCache::Bind(&c, n), 1);
    // Resident textures lie inside the range and never overlap.
    std::map<uint32_t, uint32_t> spans;
    // Slot 0 is not a texture, so the walk over the entries starts at 1.
    for (int k = 1; k < c.num_entries; k++)
      if (c.entries[k].start != kTexNotResident) {
        ASSERT_LE(c.entries[k].start + c.entries[k].size, range);
        // spans maps start to size. It is enough to check the nearest texture above and the
        // nearest below. An equal start counts as below, so two textures at one address fail the
        // second check.
        auto it = spans.upper_bound(c.entries[k].start);
        if (it != spans.end()) {
          ASSERT_LE(c.entries[k].start + c.entries[k].size, it->first);
        }
        if (it != spans.begin()) {
          --it;
          ASSERT_LE(it->first + it->second, c.entries[k].start);
        }
        spans[c.entries[k].start] = c.entries[k].size;
      }
    // The bound texture's texels are in texture memory.
    const TexCacheEntry& e = c.entries[n];
    ASSERT_EQ(0, std::memcmp(mem.data() + e.start, e.texture->data, e.size)) << step;
  }
  TexCache::Flush(&c);
}

// An existing directory makes the pass do nothing, with no screen writes and no files. Without it
// the pass creates the directory and converts tile 5, which is wider than 256; tile 6 is small and
// gets no entry.
TEST_F(TextureTest, ConversionPassOnlyWithoutTheDirectory) {
  std::vector<uint8_t> big = Tile(300, 20, [](int x, int) { return x % 200; });
  std::vector<uint8_t> small = Tile(16, 16, [](int, int) { return 1; });
  tilewidth[5] = 300;
  tileheight[5] = 20;
  waloff[5] = big.data();
  tilewidth[6] = tileheight[6] = 16;
  waloff[6] = small.data();
  MakeCacheDir();
  size_t writes = rec->Count(AccelOp::LfbWriteRegion);
  glideConvertTextures();
  EXPECT_EQ(rec->Count(AccelOp::LfbWriteRegion), writes);
  EXPECT_FALSE(FileExists("tx3dfx/tx5.3df"));
  // rmdir succeeds only on an empty directory, so this also shows that the first call left no file
  // of any name.
  ASSERT_EQ(::rmdir(dir.File("tx3dfx").c_str()), 0);
  glideConvertTextures();
  EXPECT_GT(rec->Count(AccelOp::LfbWriteRegion), writes);
  EXPECT_TRUE(FileExists("tx3dfx/tx5.3df"));
  EXPECT_NE(glideTileTextures[5].entry, 0);
  EXPECT_EQ(glideTileTextures[6].entry, 0);
  // waloff points into this test's vectors, so the entries must be cleared before those are
  // destroyed.
  for (int t : {5, 6}) {
    tilewidth[t] = tileheight[t] = 0;
    waloff[t] = nullptr;
  }
}

}  // namespace

namespace {

// Tile 3 must lose its entry in the restart; a number kept from before would refer to a cache that
// has since been emptied.
TEST_F(TextureTest, RestartBeginsWithEmptyCaches) {
  auto t = Tile(64, 64, [](int x, int) { return x; });
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 3, 0), 1);
  glideShutdown();
  glideStartup();
  ASSERT_TRUE(Open());
  EXPECT_EQ(glideTileTextures[3].entry, 0);
  EXPECT_EQ(glideTextureBytes, 0u);
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 3, 0), 1);
  EXPECT_EQ(glideTexWidth, 64);
}

}  // namespace
