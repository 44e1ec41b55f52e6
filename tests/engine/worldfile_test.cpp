/*
 * Checks how the engine reads tile attributes and ART files and how it creates tiles.
 * MakeEngineArt builds file images in memory and the tests write them to a temporary directory;
 * loadartfiles then fills the global size and animation tables, and loadtilepixels copies pixels
 * into the buffers that waloff points to. These tables outlive a test, so cleanup matters.
 */
#include "src/engine/worldfile.h"

#include <gtest/gtest.h>
#include <string>

#include "src/engine/game_interface.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/engine/test_game.h"
#include "tests/support/tempdir.h"

namespace {

TEST(WorldFile, EngineAnimationOffsetUsesSixBitCount) {
  // The low six bits are the count and the two above them the mode. Forward gives 45 % 41 = 4; a
  // five-bit count would read 40 as 8. Mode 0x40 swings back after count 4, so clock 6 gives 2,
  // and backward gives -(6 % 5).
  tileanim[200] = 40 | 0x80;  // forward, 40 frames
  engineclock = 45;
  EXPECT_EQ(tileanimoffset(200), 45 % 41);
  tileanim[200] = 4 | 0x40;
  engineclock = 6;
  EXPECT_EQ(tileanimoffset(200), 2);
  tileanim[200] = 4 | 0xC0;
  EXPECT_EQ(tileanimoffset(200), -1);
  EXPECT_EQ(tileanimoffset(-5), 0);
  engineclock = 0;
  tileanim[200] = 0;
}

// A version-1 ART file: header, sizes, animation words, then pixels (tile k
// filled with fill + k).
std::string MakeEngineArt(int32_t version, int32_t first, int32_t last, int16_t w, int16_t h, uint8_t fill) {
  // After the 16-byte header come 8 bytes a tile, as three arrays in turn: all widths, all
  // heights, all animation words.
  int n = last - first + 1;
  std::string out(size_t(16 + 8 * n), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  PutLE32(p, uint32_t(version));
  PutLE32(p + 4, uint32_t(n));
  PutLE32(p + 8, uint32_t(first));
  PutLE32(p + 12, uint32_t(last));
  for (int k = 0; k < n; k++) {
    PutLE16(p + 16 + 2 * k, uint16_t(w));
    PutLE16(p + 16 + 2 * n + 2 * k, uint16_t(h));
    PutLE32(p + 16 + 4 * n + 4 * k, uint32_t(0x100 * k + 3));
  }
  for (int k = 0; k < n; k++) out.append(size_t(w * h > 0 ? w * h : 0), char(fill + k));
  return out;
}

class EngineTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = new ScopedChdir(dir_.path());
    old_ = Resource::heap;
    Resource::heap = &heap_;
  }
  void TearDown() override {
    // The test's buffers are gone by now, so no pointer to them may stay. loadartfiles runs while
    // heap_ is still installed, and cd_ goes before the directory it entered.
    for (int t = 0; t < kMaxTiles; t++) waloff[t] = nullptr;
    loadartfiles(nullptr);
    Resource::heap = old_;
    delete cd_;
  }
  TempDir dir_;
  ScopedChdir* cd_ = nullptr;
  QHeap heap_{4 << 20};
  QHeap* old_ = nullptr;
};

TEST_F(EngineTiles, ArtFilesOfVersionOneAreReadAndTheirPixelsLoaded) {
  dir_.Write("TILES000.ART", MakeEngineArt(1, 10, 11, 2, 3, 0x40));
  dir_.Write("TILES002.ART", MakeEngineArt(1, 20, 20, 4, 1, 0x70));  // no file 001: skipped
  tilewidth[500] = 9;
  ASSERT_EQ(loadartfiles("TILES000.ART"), 0);
  EXPECT_EQ(tilewidth[500], 0) << "the directory starts empty";
  EXPECT_EQ(tilewidth[11], 2);
  EXPECT_EQ(tileheight[11], 3);
  EXPECT_EQ(tileanim[11], 0x103);
  EXPECT_EQ(tilewidth[20], 4);
  uint8_t a[6] = {}, b[4] = {}, c[6] = {};
  waloff[11] = a;
  waloff[20] = b;
  waloff[10] = c;
  int32_t polls = gTestPolls;
  EXPECT_EQ(loadtilepixels(11), 0);
  EXPECT_EQ(gTestPolls - polls, 3) << "after the open, the seek and the read";
  EXPECT_EQ(loadtilepixels(20), 0);
  EXPECT_EQ(loadtilepixels(10), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 6), std::string(6, 0x41));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string(4, 0x70));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c), 6), std::string(6, 0x40));
  // Tile 10 was read last and shares its file with tile 11, so there is no open to count.
  polls = gTestPolls;
  EXPECT_EQ(loadtilepixels(11), 0);
  EXPECT_EQ(gTestPolls - polls, 2) << "the open file is kept";
  waloff[12] = a;
  EXPECT_EQ(loadtilepixels(12), -1) << "a tile of no size";
  EXPECT_EQ(loadtilepixels(500), -1) << "no buffer";
}

TEST_F(EngineTiles, OtherVersionsAndBadDirectoriesAreRefused) {
  EXPECT_EQ(loadartfiles("T.ART"), -1) << "no room for the file number";
  // In turn: a wrong version, a range reaching 6144, a last tile below the first, a 32-byte
  // directory cut at 30, and a negative width.
  const std::string cases[] = {
      MakeEngineArt(69, 0, 0, 1, 1, 0),
      MakeEngineArt(1, 6143, 6144, 1, 1, 0),
      MakeEngineArt(1, 5, 4, 1, 1, 0),
      MakeEngineArt(1, 0, 1, 2, 2, 0).substr(0, 30),
      MakeEngineArt(1, 0, 0, -1, 2, 0),
  };
  for (const std::string& bytes : cases) {
    dir_.Write("TILES000.ART", bytes);
    EXPECT_EQ(loadartfiles("TILES000.ART"), -1);
    EXPECT_EQ(tilewidth[0], 0);
  }
}

// The low nibble is for the width and the high one for the height: 100 rounds up to 128, exponent
// 7, and height 1 gets exponent 1, giving 0x17.
TEST(EngineCreateTile, SetsLockSizeAndRoundedUpExponents) {
  tileanim[300] = 0x7FFF;
  waloff[300] = nullptr;
  EXPECT_EQ(createtile(300, 100, 1), nullptr) << "the cache hook supplies no memory";
  EXPECT_EQ(walock[300], 255);
  EXPECT_EQ(tilewidth[300], 100);
  EXPECT_EQ(tileheight[300], 1);
  EXPECT_EQ(tileanim[300], 0);
  EXPECT_EQ(tilesizelog[300], 0x17);
  createtile(300, 32767, 64);
  EXPECT_EQ(tilesizelog[300], 0x6F);
  walock[301] = 0;
  EXPECT_EQ(createtile(301, 0, 5), nullptr);
  EXPECT_EQ(walock[301], 0) << "a size that is not positive changes nothing";
  EXPECT_EQ(createtile(kMaxTiles, 4, 4), nullptr);
  tilewidth[300] = tileheight[300] = 0;
  tilesizelog[300] = 0;
  walock[300] = 0;
}

}  // namespace
