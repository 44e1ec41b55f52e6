// The glue's routines that the game does not call: LOD codes, the 16-bit
// resampler, the palette-alpha expansion, the texture display, the debug
// helpers, and the engine's palette file with its colour matching.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/file.h"
#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/palette.h"
#include "tests/engine/glue_fixture.h"
#include "tests/support/child.h"

using namespace plt;

namespace {

// Packs 0xRRGGBB into 5, 6 and 5 bits by dropping the low bits: 0x808080 gives 16, 32 and 16, or
// 0x8410.
uint16_t To565(uint32_t rgb) {
  return uint16_t(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

class GlueHelpersTest : public GlueTest {
 protected:
  void SetUp() override {
    GlueTest::SetUp();
    ASSERT_TRUE(Open());
    uint8_t pal[768];
    // 37 is odd, so the bytes run through 256 different values before repeating, and a mixed-up
    // entry or channel shows.
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 37 + 11);
    glideLoadPalette(pal);
  }
};

TEST_F(GlueHelpersTest, LodCodesAndTheTooLargeReport) {
  // The code counts halvings from 256 down to the longer side: 128 gives 1, 32 gives 3, 1 gives 8.
  EXPECT_EQ(GetLod(256, 256), 0);
  EXPECT_EQ(GetLod(128, 16), 1);
  EXPECT_EQ(GetLod(4, 32), 3);
  EXPECT_EQ(GetLod(1, 1), 8);
  EXPECT_EQ(glideStarted, 1);
  // A side above 256 clears glideStarted and returns 8, so this runs in a child and leaves the
  // glue here running.
  ChildResult r = RunInChild([] {
    int lod = GetLod(300, 20);
    std::printf("lod=%d started=%d\n", lod, int(glideStarted));
    std::fflush(stdout);
  });
  EXPECT_EQ(r.out, "GetLod: texture too large\nWidth = 300,  Height = 20\nlod=8 started=0\n");
}

TEST_F(GlueHelpersTest, SixteenBitResamplerFollowsTheSteppingRule) {
  // 3 columns of 4 texels to 4 columns of 8: every written texel is the
  // source texel that the stepping rule maps there.
  std::vector<uint16_t> src(12), dst(32, 0xBEEF);
  for (int i = 0; i < 12; i++) src[i] = uint16_t(0x1000 + i);
  glideResample16(src.data(), 3, 4, dst.data(), 4, 8);
  int32_t cols[4], rows[8];
  glideResampleMap(3, 4, cols);
  glideResampleMap(4, 8, rows);
  for (int x = 0; x < 4; x++)
    for (int y = 0; y < 8; y++) {
      uint16_t want = (cols[x] < 0 || rows[y] < 0) ? 0xBEEF : src[cols[x] * 4 + rows[y]];
      EXPECT_EQ(dst[x * 8 + y], want) << x << "," << y;
    }
  // The last row is never written when enlarging.
  EXPECT_EQ(dst[7], 0xBEEF);
}

TEST_F(GlueHelpersTest, AlphaComesFromThePaletteWord) {
  glidePalette[1] = 0xFFFFFF;
  glidePalette[2] = 0x000000;
  glidePalette[3] = 0x808080;
  const uint8_t image[4] = {1, 2, 3, 1};  // 2 columns of 2
  uint16_t tex[8];
  std::memset(tex, 0xAA, sizeof tex);
  // The image's columns are {1, 2} and {3, 1}. The last argument is the distance between output
  // columns, so they start at tex[0] and tex[4].
  glideExpandAlphaFromPalette(image, 2, 2, tex, 4);
  EXPECT_EQ(tex[0], 0xFF01);
  EXPECT_EQ(tex[1], 0x0002);
  // 0x808080 is 128/255 of white, so the alpha is 128 and the texel 0x8003.
  EXPECT_EQ(tex[4], uint16_t((0x808080ull * 255 / 0xFFFFFF) << 8 | 3));
  EXPECT_EQ(tex[5], 0xFF01);
  EXPECT_EQ(tex[2], 0xAAAA);  // padding rows untouched
}

TEST_F(GlueHelpersTest, BoundTextureShowsUprightOnTheFrontBuffer) {
  // 4 columns of 8 texels, each texel its own colour.
  auto t = Tile(4, 8, [](int x, int y) { return 1 + x + 4 * y; });
  ASSERT_EQ(setGlideTexInfo(4, 8, t.data(), 12, 0), 1);
  glideSetFilter(0);
  soft->buffer(kBufferFront)[0] = 0x1234;
  glideShowTexture();
  for (int x = 0; x < 4; x++)
    for (int y = 0; y < 8; y++)
      EXPECT_EQ(soft->Pixel(kBufferFront, 300 + x, 300 + y), To565(glidePalette[1 + x + 4 * y])) << x << "," << y;
  EXPECT_EQ(soft->Pixel(kBufferFront, 304, 300), 0);
  EXPECT_EQ(soft->Pixel(kBufferFront, 300, 308), 0);
  // Drawing goes back to the back buffer.
  EXPECT_EQ(rec->calls.back().op, AccelOp::RenderBuffer);
  EXPECT_EQ(rec->calls.back().args[0], kBufferBack);
}

TEST_F(GlueHelpersTest, BudgetCountsWhatATextureHolds) {
  auto t = Tile(64, 32, [](int x, int y) { return x ^ y; });
  glideTextureBytes = 0;
  ASSERT_EQ(setGlideTexInfo(64, 32, t.data(), 14, 0), 1);
  // The record as allocated plus the 16-bit texels; the 8-bit image is returned.
  EXPECT_EQ(glideTextureBytes, uint32_t(sizeof(AccelTexInfo) + 2 * 64 * 32));
  // Taken before the flush, so the difference is what the cached textures gave back. The test asks
  // for at least the counted bytes, as block overhead may return too.
  int32_t freeBefore = heap->TotalFree();
  TexCache::Flush(&vexelCache);
  if (glideTwoCaches) TexCache::Flush(&vexelCache2);
  EXPECT_GE(heap->TotalFree() - freeBefore, int32_t(glideTextureBytes));
}

TEST(TexDebug, RangeTestAndMonochromeLine) {
  EXPECT_TRUE(texInRange16(-32768));
  EXPECT_TRUE(texInRange16(32767));
  EXPECT_FALSE(texInRange16(32768));
  EXPECT_FALSE(texInRange16(-32769));
  // A row is 160 bytes, 80 pairs of character and attribute, and row 24 is the last. The call
  // scrolls the text up by one row, writes its line there and fills the rest with blanks in the
  // given attribute.
  uint8_t* mono = MonoTextRam();
  mono[160 * 24] = 'A';
  mono[160 * 24 + 1] = 0x07;
  texMonoLine("HELLO", 0x70);
  EXPECT_EQ(mono[160 * 23], 'A');  // the old last row moved up
  EXPECT_EQ(mono[160 * 24], 'H');
  EXPECT_EQ(mono[160 * 24 + 8], 'O');
  EXPECT_EQ(mono[160 * 24 + 9], 0x70);
  EXPECT_EQ(mono[160 * 24 + 10], ' ');
  EXPECT_EQ(mono[160 * 24 + 159], 0x70);
  // Without an open log nothing is written and nothing breaks.
  texLogPrintf("%d\n", 5);
}

// ---- palette.dat ----------------------------------------------------------------

std::vector<uint8_t> PaletteFile(int shades) {
  std::vector<uint8_t> f(768 + 2 + size_t(shades) * 256 + 65536);
  for (int i = 0; i < 256; i++) {
    f[3 * i] = uint8_t(i & 63);
    f[3 * i + 1] = uint8_t((i >> 2) & 63);
    f[3 * i + 2] = uint8_t(63 - (i & 63));
  }
  f[768] = uint8_t(shades);
  f[769] = uint8_t(shades >> 8);
  for (size_t i = 770; i < f.size(); i++) f[i] = uint8_t(i * 7);
  return f;
}

class PaletteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chdir = std::make_unique<ScopedChdir>(dir.path());
    // While this is set readpalettefile reads nothing, so it is cleared for a test to get a real
    // read.
    paletteloaded = 0;
  }
  // Puts back globals that a read changes. chdir is let go here, before dir, which is destroyed
  // after TearDown.
  void TearDown() override {
    paletteloaded = 0;
    shadecount = 64;
    chdir.reset();
  }
  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileAtomic("palette.dat", bytes.data(), bytes.size()));
  }
  TempDir dir;
  std::unique_ptr<ScopedChdir> chdir;
};

TEST_F(PaletteFileTest, ReadsOnceIntoFreshTables) {
  std::vector<uint8_t> f = PaletteFile(32);
  Write(f);
  std::unique_ptr<QHeap> heap = std::make_unique<QHeap>(4 << 20);
  Resource::heap = heap.get();
  readpalettefile();
  ASSERT_EQ(paletteloaded, 1);
  EXPECT_EQ(shadecount, 32);
  EXPECT_EQ(0, std::memcmp(basepalette, f.data(), 768));
  EXPECT_EQ(0, std::memcmp(paletteshadetable, f.data() + 770, 32 * 256));
  EXPECT_EQ(0, std::memcmp(palettetranstable, f.data() + 770 + 32 * 256, 65536));
  // A second call reads nothing.
  uint8_t* shades = paletteshadetable;
  // With 8 shades in the new file, a second read would change shadecount from 32.
  Write(PaletteFile(8));
  readpalettefile();
  EXPECT_EQ(paletteshadetable, shades);
  EXPECT_EQ(shadecount, 32);
  // The heap is local to this test, so the tables are freed and the global pointers cleared before
  // it is destroyed.
  gGame.tileEngineFree(paletteshadetable);
  gGame.tileEngineFree(palettetranstable);
  paletteshadetable = palettetranstable = nullptr;
  Resource::heap = nullptr;
}

TEST_F(PaletteFileTest, MalformedFilesAreReported) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> bright = PaletteFile(4);
  bright[5] = 64;
  std::vector<uint8_t> noShades = PaletteFile(4);
  noShades[768] = 0;
  std::vector<uint8_t> shortTables = PaletteFile(4);
  shortTables.resize(shortTables.size() - 1);
  Case cases[] = {
      {"component", bright, "above 63"},
      {"no shades", noShades, "0 shades"},
      {"short", shortTables, "too short for 4 shades"},
      {"header", std::vector<uint8_t>(100, 1), "too short"},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    // A bad file ends the process with code 1, so each one is read in a child with its own heap.
    ChildResult r = RunInChild([] {
      QHeap heap(4 << 20);
      Resource::heap = &heap;
      readpalettefile();
    });
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
  }
  ::unlink("palette.dat");
  ChildResult r = RunInChild([] { readpalettefile(); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Cannot open palette.dat"), std::string::npos) << r.out;
}

TEST(ColourMatching, NearestColourAndShadeTables) {
  std::memset(basepalette, 0, sizeof basepalette);
  for (int i = 0; i < 256; i++) basepalette[3 * i] = basepalette[3 * i + 1] = basepalette[3 * i + 2] = uint8_t(i / 4);
  colourdistancetables();
  // An entry is weight * difference squared, stored at difference + 64 so that negative
  // differences fit: 3 off costs 59 * 9 in green and 30 * 9 in red.
  EXPECT_EQ(colourdistance[1][64 + 3], 59 * 9);
  EXPECT_EQ(colourdistance[0][64 - 3], 30 * 9);
  // Four entries share each grey: ties go to the highest index.
  EXPECT_EQ(closestcolour(10, 10, 10), 43);
  EXPECT_EQ(closestcolour(0, 0, 0), 3);
  EXPECT_EQ(closestcolour(500, 70, 64), 255);  // clamped to 63
  // Green weighs most: (10, 12, 10) is nearer grey 12 than grey 10 would be.
  EXPECT_EQ(closestcolour(10, 12, 10) / 4, 11);

  shadecount = 4;
  uint8_t remap[256];
  for (int i = 0; i < 256; i++) remap[i] = uint8_t(i);
  std::vector<uint8_t> lookup(4 * 256, 0xCD);
  EXPECT_EQ(makeshadetable(lookup.data(), remap, 0, 0, 0), 1);
  // Row 0 keeps the colour (the highest index of its grey), row k fades k/4 to black.
  EXPECT_EQ(lookup[200], 203);
  // Entry 200 is grey 50, halved to 25 in row 2; row 3 leaves a quarter, 12.5, which comes out as
  // 13.
  EXPECT_EQ(lookup[256 * 2 + 200] / 4, 25);
  EXPECT_EQ(lookup[256 * 3 + 200] / 4, 50 - 150 / 4);
  // The last entry keeps its index in each row instead of fading.
  for (int k = 0; k < 4; k++) EXPECT_EQ(lookup[256 * k + 255], 255);
  std::vector<uint8_t> untouched(4 * 256, 0xCD);
  // The fade colour's components must lie in 0 to 63; otherwise the call returns 0 and leaves the
  // table alone.
  EXPECT_EQ(makeshadetable(untouched.data(), remap, 64, 0, 0), 0);
  EXPECT_EQ(makeshadetable(untouched.data(), remap, 0, -1, 0), 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(4 * 256, 0xCD));
  shadecount = 64;
}

}  // namespace
