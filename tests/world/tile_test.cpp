/*
 * Writes small ART and property files into a temporary directory, loads them through the tile
 * module and checks the global tile tables, the pixel cache and the files saved back. The module
 * finds its files by relative name, so the fixture makes that directory the current one. Tests
 * that fetch pixels first install a heap of their own, often small enough to force purges. A set
 * loads just once until tileCloseArt, so a test that changes files and wants them read must close
 * first.
 */
#include "src/tile.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/shell.h"
#include "tests/support/tempdir.h"
#include "tests/world/world_check.h"

namespace {

// One byte fills the whole tile, so whichever pixel is read tells which tile it came from.
struct ArtTile {
  int16_t w = 0, h = 0;
  int32_t anim = 0;
  uint8_t fill = 0;
};

// An ART file assembled at its documented offsets.
std::string MakeArt(int32_t first, int32_t last, const std::vector<ArtTile>& tiles, int32_t version = 69) {
  // The count may be zero or negative, since the bad-header cases ask for ranges such as 5 to 4;
  // the file is then the 16-byte header alone.
  int n = last - first + 1;
  std::string out(size_t(16 + 8 * (n > 0 ? n : 0)), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  PutLE32(p, uint32_t(version));
  PutLE32(p + 4, uint32_t(n));
  PutLE32(p + 8, uint32_t(first));
  PutLE32(p + 12, uint32_t(last));
  // Widths, heights and animation words are three separate arrays. For three tiles they start at
  // 16, 22 and 28, and the pixels at 40. Tiles missing from the list keep a size of zero.
  for (int k = 0; k < n && k < int(tiles.size()); k++) {
    PutLE16(p + 16 + 2 * k, uint16_t(tiles[size_t(k)].w));
    PutLE16(p + 16 + 2 * n + 2 * k, uint16_t(tiles[size_t(k)].h));
    PutLE32(p + 16 + 4 * n + 4 * k, uint32_t(tiles[size_t(k)].anim));
  }
  // A negative width would turn into a huge unsigned length, so the product is held at zero and
  // such a tile adds no pixels.
  for (int k = 0; k < n && k < int(tiles.size()); k++)
    out.append(size_t(std::max(0, tiles[size_t(k)].w * tiles[size_t(k)].h)), char(tiles[size_t(k)].fill));
  return out;
}

class TileTest : public ::testing::Test {
 protected:
  // Resources are purged before the swap, so that no cached block of the old heap is left to be
  // handled by the new one. Call it at most once in a test: a second call would lose the first
  // heap and the saved old one.
  void UseHeap(int32_t size) {
    gSysRes.PurgeAll();
    heap_ = new QHeap(size);
    old_ = Resource::heap;
    Resource::heap = heap_;
  }
  void SetUp() override {
    cd_ = new ScopedChdir(dir_.path());
    // Start from an empty tile cache, whatever an earlier test left there.
    tileEvictAll();
    tileCloseArt();
  }
  // The order matters. Tiles are evicted while the test's heap is still the current one, then the
  // old heap comes back, and just then is the test's heap deleted. The ART file is closed before
  // the directory is left.
  void TearDown() override {
    if (heap_) {
      tileEvictAll();
      Resource::heap = old_;
      delete heap_;
    }
    tileCloseArt();
    delete cd_;
  }
  TempDir dir_;
  ScopedChdir* cd_ = nullptr;
  QHeap* heap_ = nullptr;
  QHeap* old_ = nullptr;
};

// TILES001.ART is missing at first, so TILES002.ART is not reached and tile 3 keeps no size. The
// return value is the number of files loaded.
TEST_F(TileTest, LoadingStopsAtTheFirstMissingFileAndRunsOnce) {
  dir_.Write("TILES000.ART", MakeArt(0, 2, {{4, 8, 0x123, 1}, {0, 0}, {3, 3, 0, 2}}));
  dir_.Write("TILES002.ART", MakeArt(3, 3, {{1, 1}}));
  std::string surfaces(kMaxTiles + 100, '\x05');
  dir_.Write("SURFACE.DAT", surfaces);  // a longer file is read only as far as the table
  EXPECT_EQ(tileLoadArtSet(1, nullptr), 1);
  EXPECT_EQ(tilewidth[0], 4);
  EXPECT_EQ(tileheight[0], 8);
  EXPECT_EQ(tileanim[0], 0x123);
  // The high digit is the log of the height, the low one that of the width: 8 is 2 to the 3rd, 4
  // is 2 to the 2nd.
  EXPECT_EQ(tilesizelog[0], 0x32);
  // Header 16, three table entries of 8 bytes, then the 32 pixels of tile 0; tile 1 is empty and
  // adds nothing.
  EXPECT_EQ(tileartoffset[2], 16 + 24 + 32);
  EXPECT_EQ(tilewidth[3], 0);
  EXPECT_EQ(gSurfaceOfTile[6143], 5);
  // Without a VOXEL.DAT the table reads -1, meaning no voxel, rather than 0.
  EXPECT_EQ(gVoxelOfTile[7], -1);
  dir_.Write("TILES001.ART", MakeArt(5, 5, {{1, 1}}));
  EXPECT_EQ(tileLoadArtSet(1, nullptr), 1) << "a second call returns the first result";
  tileCloseArt();
  EXPECT_EQ(tileLoadArtSet(1, nullptr), 3);
  // Loaded again without the property files: nothing of the last set's
  // tables stays.
  gShadeOfTile[9] = 4;
  tileCloseArt();
  ASSERT_TRUE(plt::FileRemove(dir_.File("SURFACE.DAT")));
  EXPECT_EQ(tileLoadArtSet(1, nullptr), 3);
  EXPECT_EQ(gSurfaceOfTile[6143], 0);
  EXPECT_EQ(gShadeOfTile[9], 0);
}

TEST_F(TileTest, SurfaceTypesBeyondTheTableAreRefused) {
  dir_.Write("TILES000.ART", MakeArt(0, 0, {{1, 1}}));
  // 14 is the highest type accepted, so tile 300 is the first to fail. Tile 0 stays 0 afterwards
  // although its own value was good.
  std::string surfaces(kMaxTiles, '\x0E');
  surfaces[300] = 15;
  dir_.Write("SURFACE.DAT", surfaces);
  ErrorCatcher catcher;
  tileLoadArtSet(0, nullptr);
  EXPECT_EQ(catcher.message(), "Invalid SURFACE.DAT: tile 300 has surface type 15");
  EXPECT_EQ(gSurfaceOfTile[0], 0);
}

// Percent signs in a prefix must reach the file name unchanged, which fails if the prefix is ever
// used as a format string.
TEST_F(TileTest, PrefixIsLiteralText) {
  dir_.Write("a%n%s000.ART", MakeArt(0, 0, {{2, 2}}));
  EXPECT_EQ(tileLoadArtSet(0, "a%n%s"), 1);
  EXPECT_EQ(tilewidth[0], 2);
}

TEST_F(TileTest, BadHeadersAreRefused) {
  struct Case {
    const char* what;
    std::string art;
    int check;
  } cases[] = {
      {"tile 7000", MakeArt(7000, 7000, {{1, 1}}), 0},
      {"first above last", MakeArt(5, 4, {}), 0},
      {"negative first", MakeArt(-1, 0, {{1, 1}, {1, 1}}), 0},
      {"negative width", MakeArt(0, 0, {{-4, 4}}), 0},
      {"wrong version", MakeArt(0, 0, {{1, 1}}, 70), 1},
      {"short header", std::string(10, '\0'), 0},
      {"pixels missing", MakeArt(0, 0, {{4, 4}}).substr(0, 16 + 8 + 5), 0},
      {"table missing", MakeArt(0, 99, {}).substr(0, 100), 0},
  };
  // Closing first is needed because a loaded set would answer the next call with its old result.
  // In the cut files, a 4 by 4 tile has 5 of its 16 pixels, and a table for 100 tiles, which needs
  // 816 bytes, ends at 100.
  for (const Case& c : cases) {
    tileCloseArt();
    dir_.Write("TILES000.ART", c.art);
    ErrorCatcher catcher;
    EXPECT_EQ(tileLoadArtSet(c.check, nullptr), 0) << c.what;
    EXPECT_NE(catcher.message().find("Invalid .ART file"), std::string::npos) << c.what << ": " << catcher.message();
  }
  tileCloseArt();
  dir_.Write("TILES000.ART", MakeArt(0, 0, {{1, 1}}, 70));
  EXPECT_EQ(tileLoadArtSet(0, nullptr), 1) << "the version is checked only on request";
}

TEST_F(TileTest, FetchLockAndLeastRecentlyUsedPurge) {
  // A 128 by 128 tile takes 16384 bytes. Four would fill the 65536 exactly and leave nothing for
  // the heap's own bookkeeping, so three fit.
  UseHeap(64 * 1024);
  dir_.Write("TILES000.ART",
             MakeArt(0, 4, {{128, 128, 0, 1}, {128, 128, 0, 2}, {128, 128, 0, 3}, {0, 7}, {128, 128, 0, 5}}));
  ASSERT_EQ(tileLoadArtSet(0, nullptr), 1);
  int32_t before = heap_->TotalFree();
  EXPECT_EQ(tileFetch(3), nullptr);
  EXPECT_EQ(heap_->TotalFree(), before) << "a tile of no size allocates nothing";

  uint8_t* a = tileFetch(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[16383], 1);
  EXPECT_EQ(tileFetch(1)[0], 2);
  EXPECT_EQ(waloff[0], nullptr) << "an unlocked tile's pointer lasts until the next fetch";
  // The pixels are still cached in the node; just the public pointer was withdrawn, because an
  // unlocked block may be purged at any allocation.
  EXPECT_NE(gTileNode[0].ptr, nullptr);
  ASSERT_NE(tileLock(0), nullptr);
  tileFetch(2);
  EXPECT_NE(waloff[0], nullptr) << "locked";
  // The heap holds three tiles: the fourth pushes out the least recently used
  // unlocked one (tile 1), never the locked tile 0.
  EXPECT_EQ(tileFetch(4)[0], 5);
  EXPECT_EQ(gTileNode[1].ptr, nullptr);
  EXPECT_NE(gTileNode[0].ptr, nullptr);
  EXPECT_NE(gTileNode[2].ptr, nullptr);
  tileUnlock(0);
  EXPECT_EQ(waloff[0], nullptr);
  // Unlocking put tile 0 behind tile 4 in age, and this fetch makes 2 the newest, so the next
  // purge must take 4.
  tileFetch(2);
  EXPECT_EQ(tileFetch(1)[5], 2);
  EXPECT_EQ(gTileNode[4].ptr, nullptr) << "oldest of 4, 0, 2";
  EXPECT_NE(gTileNode[0].ptr, nullptr);
  // Tiles 0, 2 and 1 are now cached, oldest first, so bringing 4 back costs tile 0.
  tileFetch(4);
  EXPECT_EQ(gTileNode[0].ptr, nullptr) << "unlocked, tile 0 is purged like any other";
  // Eviction drops the tile at once, without waiting for memory to run short.
  tileEvict(2);
  EXPECT_EQ(gTileNode[2].ptr, nullptr);
}

TEST_F(TileTest, LoadingAgainDropsWhatTheLastSetCached) {
  UseHeap(64 * 1024);
  dir_.Write("TILES000.ART", MakeArt(0, 2, {{128, 128, 0, 1}, {128, 128, 0, 2}, {128, 128, 0, 3}}));
  ASSERT_EQ(tileLoadArtSet(0, nullptr), 1);
  int32_t before = heap_->TotalFree();
  tileFetch(0);
  // A created tile is locked and belongs to no ART file, so this checks that loading also frees
  // blocks that a purge would not take.
  ASSERT_NE(tileCreateBlank(4077, 64, 64, 0, 0), nullptr);
  // Closed without evicting, as a shutdown leaves it.
  tileCloseArt();
  ASSERT_EQ(tileLoadArtSet(0, nullptr), 1);
  EXPECT_EQ(gTileNode[0].ptr, nullptr);
  EXPECT_EQ(gTileNode[4077].ptr, nullptr);
  EXPECT_EQ(heap_->TotalFree(), before) << "nothing of the old set stays in the heap";
  // Fetched again and purged under pressure: the list holds each node once.
  for (int t : {0, 1, 2, 0, 1, 2}) EXPECT_EQ(tileFetch(t)[100], t + 1);
  // This tile needs 32768 bytes. With tile 0 alone gone, the free space would fall short by the
  // heap's overhead, so tile 1 has to go too and tile 2 survives.
  ASSERT_NE(tileCreateBlank(4078, 128, 256, 0, 0), nullptr);
  EXPECT_EQ(gTileNode[0].ptr, nullptr);
  EXPECT_EQ(gTileNode[1].ptr, nullptr);
  EXPECT_EQ(tileFetch(2)[0], 3);
  tileEvictAll();
  EXPECT_EQ(heap_->TotalFree(), before);
}

TEST_F(TileTest, BlankTilesClampOffsetsAndStayLocked) {
  UseHeap(64 * 1024);
  dir_.Write("TILES000.ART", MakeArt(0, 2, {{128, 128}, {128, 128}, {128, 128}}));
  ASSERT_EQ(tileLoadArtSet(0, nullptr), 1);
  // The low five bits hold the animation length and must be cleared by the new tile, while bit 5
  // and the top four bits must be kept.
  tileanim[4077] = int32_t(0xF0000020u | 0x1F);
  EXPECT_EQ(tileCreateBlank(4077, 0, 10, 0, 0), nullptr);
  uint8_t* p = tileCreateBlank(4077, 100, 100, 200, -300);
  ASSERT_NE(p, nullptr);
  // The offsets are signed bytes in bits 8 to 23, limited to 127 either way: 200 becomes 127 and
  // -300 becomes -127, stored as 0x81.
  EXPECT_EQ(tileanim[4077], int32_t(0xF0000020u | (127u << 8) | (0x81u << 16)));
  EXPECT_EQ(int8_t(tileanim[4077] >> 16), -127);
  // 100 is no power of two, so its log is rounded down to 6.
  EXPECT_EQ(tilesizelog[4077], 0x66);
  for (int t = 0; t < 3; t++) tileFetch(t);
  EXPECT_EQ(gTileNode[4077].ptr, p) << "pressure does not purge a created tile";
  EXPECT_NE(tileCreateBlank(4077, 50, 50, 0, 0), nullptr) << "made again without losing memory";
  tileRelease(4077);
  EXPECT_EQ(gTileNode[4077].ptr, nullptr);
  EXPECT_EQ(tilewidth[4077], 0);
  // Releasing clears the offsets along with the size, and again leaves the other bits alone.
  EXPECT_EQ(tileanim[4077], int32_t(0xF0000020u));
}

TEST_F(TileTest, AnimationOffsets) {
  // Collects the offset of tile 100 at clock 0, 1, 2 and so on; the loop uses the global clock as
  // its counter.
  auto series = [](int32_t anim, int object, int count) {
    tileanim[100] = anim;
    std::vector<int> out;
    for (gLogicClock = 0; gLogicClock < count; gLogicClock++) out.push_back(tileAnimOffset(100, object));
    return out;
  };
  // A length of 4 means five frames, offsets 0 to 4. Bits 6 and 7 choose the way: 1 goes there and
  // back, 2 forward, 3 backward.
  EXPECT_EQ(series(4 | (1 << 6), 0, 10), (std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1, 0, 1}));
  EXPECT_EQ(series(4 | (2 << 6), 0, 7), (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(series(4 | (3 << 6), 0, 6), (std::vector<int>{0, -1, -2, -3, -4, 0}));
  // The speed in bits 24 and up is a shift: 2 holds each frame for 4 clock steps.
  EXPECT_EQ(series(4 | (2 << 6) | (2 << 24), 0, 9), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2}));
  EXPECT_NE(series(4 | (2 << 6), 0x8000 + 1, 5), series(4 | (2 << 6), 0x8000 + 3, 5)) << "walls differ in phase";
  // A sprite's number does not shift the phase, unlike a wall's.
  EXPECT_EQ(series(4 | (2 << 6), 0xC000 + 1, 5), series(4 | (2 << 6), 0, 5));
  EXPECT_EQ(tileAnimOffset(-1, 0), 0);
  EXPECT_EQ(tileAnimOffset(6144, 0), 0);
  gLogicClock = 0;
}

// Distance adds to the shade and the sum is limited to 0 to 255 with fog mode on, 0 to 63 with it
// off. Without fog each 256 units add one row: 512 / 256 + 3 = 5.
TEST_F(TileTest, ShadeRowsAndSurfacesOfHits) {
  gFogMode = 1;
  EXPECT_EQ(tileShadeLookup(5000, 70), 255);
  EXPECT_EQ(tileShadeLookup(0, -8), 0);
  gFogMode = 0;
  EXPECT_EQ(tileShadeLookup(5000, 70), 63);
  EXPECT_EQ(tileShadeLookup(256, -10), 0);
  EXPECT_EQ(tileShadeLookup(512, 3), 5);

  gSurfaceOfTile[10] = 1;
  gSurfaceOfTile[11] = 2;
  gSurfaceOfTile[12] = 3;
  gSurfaceOfTile[13] = 4;
  sector[5].floorpicnum = 10;
  sector[5].ceilpicnum = 11;
  wall[7].picnum = 12;
  sprite[9].picnum = 13;
  // A hit code is a kind plus an index: 0x4000 floor, 0x6000 ceiling, 0x8000 wall, 0xC000 sprite.
  // Other kinds, indexes out of range and pictures outside the tile table all give surface 0.
  EXPECT_EQ(tileSurfaceOfHit(0x4000 + 5), 1);
  EXPECT_EQ(tileSurfaceOfHit(0x6000 + 5), 2);
  EXPECT_EQ(tileSurfaceOfHit(0x8000 + 7), 3);
  EXPECT_EQ(tileSurfaceOfHit(0xC000 + 9), 4);
  EXPECT_EQ(tileSurfaceOfHit(0xA000 + 9), 0);
  EXPECT_EQ(tileSurfaceOfHit(0x4000 + 5000), 0) << "no such sector";
  sprite[9].picnum = -3;
  EXPECT_EQ(tileSurfaceOfHit(0xC000 + 9), 0);
}

TEST_F(TileTest, ViewsAndFramesAreWalkedWithinTheTable) {
  UseHeap(1 << 20);
  std::vector<ArtTile> tiles(32, ArtTile{2, 2});
  tiles[0].anim = 1 << 28;                  // five views, no animation
  tiles[10].anim = (2 << 28) | 1 | (2 << 6);  // eight views of two frames
  dir_.Write("TILES000.ART", MakeArt(0, 31, tiles));
  ASSERT_EQ(tileLoadArtSet(0, nullptr), 1);
  tileLoadWithViews(0);
  for (int t = 0; t < 5; t++) EXPECT_NE(gTileNode[t].ptr, nullptr) << t;
  EXPECT_EQ(gTileNode[5].ptr, nullptr);
  // Eight views of two frames are 16 tiles in a row, 10 to 25, so 26 must stay unloaded.
  tileLoadWithViews(10);
  for (int t = 10; t < 26; t++) EXPECT_NE(gTileNode[t].ptr, nullptr) << t;
  EXPECT_EQ(gTileNode[26].ptr, nullptr);

  std::memset(drawntiles, 0, sizeof drawntiles);
  // Eight views of five frames would be 40 tiles, but 6143 is the last one. It is bit 7 of byte
  // 767, and a longer walk would write past the bitmap.
  tileanim[6143] = (2 << 28) | 4 | (2 << 6);
  tileQueueWithViews(6143);
  EXPECT_EQ(drawntiles[6143 >> 3], 0x80) << "the walk stops at the end of the table";
  tileanim[6000] = 3 << 28;  // two views
  tileQueueWithViews(6000);
  EXPECT_TRUE(drawntiles[6000 >> 3] & 1);
  EXPECT_TRUE(drawntiles[6001 >> 3] & 2);
  tileanim[5000] = 6 << 28;  // voxel: nothing queued
  tileQueueWithViews(5000);
  EXPECT_EQ(drawntiles[5000 >> 3], 0);
  // Loading drops this voxel number and clears the view bits, which makes the tile an ordinary
  // flat one again.
  gVoxelOfTile[5000] = 600;
  tileLoadWithViews(5000);
  EXPECT_EQ(gVoxelOfTile[5000], -1);
  EXPECT_EQ(tileanim[5000], 0);
}

TEST_F(TileTest, SavingWritesChangedFilesWithBackupsAndTheMarkedTables) {
  UseHeap(1 << 20);
  std::string art0 = MakeArt(0, 2, {{2, 3, 0, 1}, {1, 1, 0, 2}, {3, 1, 0x40, 3}});
  std::string art1 = MakeArt(3, 3, {{2, 2, 0, 4}});
  dir_.Write("TILES000.ART", art0);
  dir_.Write("TILES001.ART", art1);
  dir_.Write("TILES000.BAK", "an older backup");
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 2);
  uint8_t* p = tileCreateBlank(1, 2, 2, 0, 0);
  std::memset(p, 7, 4);
  tileanim[0] = 0x1234;
  // Marking one tile marks its whole file, so the new animation word of tile 0 is saved with it.
  tileMarkArtChanged(1);
  // The setters also mark their property table as changed, which is why the save creates the three
  // .DAT files though none existed.
  EXPECT_TRUE(tileSetSurface(5, 3));
  EXPECT_FALSE(tileSetSurface(6, kSurfaceTypes)) << "beyond the table";
  tileSetVoxel(5, 300);
  tileSetShade(5, 4);
  ErrorCatcher catcher;
  ASSERT_EQ(tileSaveArtSet(), 0);
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(dir_.Read("TILES000.BAK"), art0) << "the old file is kept";
  EXPECT_EQ(dir_.Read("TILES001.ART"), art1) << "unchanged files are not written";
  EXPECT_FALSE(plt::FileExists(dir_.File("TILES001.BAK")));
  std::string want = MakeArt(0, 2, {{2, 3, 0x1234, 1}, {2, 2, 0, 7}, {3, 1, 0x40, 3}});
  EXPECT_EQ(dir_.Read("TILES000.ART"), want) << "cached pixels from memory, the rest from the old file";
  // The set was loaded again from the new files.
  EXPECT_EQ(tilewidth[1], 2);
  // Tile 2 moved because tile 1 grew from one pixel to four: header 16, tables 24, then 6 and 4
  // pixels.
  EXPECT_EQ(tileartoffset[2], 16 + 24 + 6 + 4);
  uint8_t* q = tileFetch(2);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[0], 3);
  std::string surfaces = dir_.Read("SURFACE.DAT");
  ASSERT_EQ(surfaces.size(), size_t(kMaxTiles));
  EXPECT_EQ(surfaces[5], 3);
  std::string voxels = dir_.Read("VOXEL.DAT");
  ASSERT_EQ(voxels.size(), size_t(2 * kMaxTiles));
  // Voxel numbers take two bytes each, so tile 5 is at byte 10; tiles without one are written as
  // -1.
  EXPECT_EQ(GetLE16s(reinterpret_cast<const uint8_t*>(voxels.data()) + 10), 300);
  EXPECT_EQ(GetLE16s(reinterpret_cast<const uint8_t*>(voxels.data())), -1);
  EXPECT_EQ(dir_.Read("SHADE.DAT")[5], 4);
  EXPECT_EQ(gVoxelOfTile[5], 300) << "reloaded from the written table";
}

TEST_F(TileTest, HeaderRewriteKeepsPixelsAndRefusesChangedSizes) {
  UseHeap(1 << 20);
  std::string art = MakeArt(0, 1, {{2, 2, 5, 1}, {1, 3, 6, 2}});
  dir_.Write("TILES000.ART", art);
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 1);
  tileanim[1] = 0x70000042;
  tileMarkArtChanged(kNoTile);
  tileSetShade(0, 9);
  ErrorCatcher catcher;
  ASSERT_EQ(tileRewriteArtHeaders(), 0);
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(dir_.Read("TILES000.ART"), MakeArt(0, 1, {{2, 2, 5, 1}, {1, 3, 0x70000042, 2}}));
  EXPECT_EQ(dir_.Read("SHADE.DAT")[0], 9);
  EXPECT_FALSE(plt::FileExists(dir_.File("SURFACE.DAT"))) << "only marked tables are written";
  uint8_t* p = tileFetch(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[2], 2) << "the reopened file serves the pixels";

  std::string before = dir_.Read("TILES000.ART");
  // Growing tile 0 from 4 to 16 pixels would move the data of tile 1, which new headers alone
  // cannot do. The call must fail and leave the file as it was.
  tileCreateBlank(0, 4, 4, 0, 0);
  tileMarkArtChanged(0);
  EXPECT_EQ(tileRewriteArtHeaders(), -1);
  EXPECT_EQ(catcher.message(), "Tile 0 of TILES000.ART changed its size: save the set instead");
  EXPECT_EQ(dir_.Read("TILES000.ART"), before);
}

TEST_F(TileTest, PickerSortsByUseAndWalksPages) {
  dir_.Write("TILES000.ART", MakeArt(0, 5, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 1}}));
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 1);
  numsectors = 0;
  numwalls = 4;
  for (int w = 0; w < 4; w++) wall[w] = WallRec{};
  wall[0].picnum = 4;
  wall[1].picnum = 4;
  wall[2].picnum = 2;
  wall[3].picnum = 3;  // a tile without a size is never offered
  // A neighbour and a mask picture make this wall count as masked, under tile 5; the plain wall
  // count still uses its picnum.
  wall[3].nextwall = 0;
  wall[3].maskpicnum = 5;
  int32_t counts[kMaxTiles];
  tileCountUses(kTileUseWalls, counts);
  EXPECT_EQ(counts[4], 2);
  EXPECT_EQ(counts[3], 1);
  int16_t order[kMaxTiles];
  ASSERT_EQ(tileSortByUse(counts, order), 5);
  // The most used come first and equal counts go by tile number: 4 with two uses, 2 with one, then
  // 0, 1 and 5 with none.
  EXPECT_EQ(std::vector<int16_t>(order, order + 5), (std::vector<int16_t>{4, 2, 0, 1, 5}));
  tileCountUses(kTileUseMaskedWalls, counts);
  EXPECT_EQ(counts[5], 1);
  EXPECT_EQ(counts[4], 0);

  // Stands in for the screen and keyboard: it records the page and cursor of each draw and hands
  // out the keys in turn. When they run out it answers cancel, so the picker cannot wait forever.
  struct Script {
    std::vector<TilePickKey> keys;
    size_t next = 0;
    std::vector<std::vector<int16_t>> pages;
    std::vector<int> cursors;
  } script;
  TilePickerIO io{[](void* c, const int16_t* tiles, int count, int cursor) {
                    auto* s = static_cast<Script*>(c);
                    s->pages.emplace_back(tiles, tiles + count);
                    s->cursors.push_back(cursor);
                  },
                  [](void* c) {
                    auto* s = static_cast<Script*>(c);
                    return s->next < s->keys.size() ? s->keys[s->next++] : kPickCancel;
                  },
                  &script};
  // Two by one to a page: [4 2] [0 1] [5]; the current tile 0 opens page two.
  script.keys = {kPickRight, kPickPageDown, kPickLeft, kPickSelect};
  EXPECT_EQ(tilePicker(0, kTileUseWalls, 2, 1, io), 1);
  ASSERT_EQ(script.pages.size(), 4u);
  EXPECT_EQ(script.pages[0], (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(script.cursors[0], 0);
  EXPECT_EQ(script.pages[2], (std::vector<int16_t>{5}));
  // Assigned in place, because io keeps a pointer to this object.
  script = Script{};
  // With one row to a page, down moves two tiles on, from 4 to 0 on the next page.
  script.keys = {kPickDown, kPickSelect};
  EXPECT_EQ(tilePicker(4, kTileUseWalls, 2, 1, io), 0);
  script = Script{};
  script.keys = {kPickRight, kPickCancel};
  EXPECT_EQ(tilePicker(4, kTileUseWalls, 2, 1, io), 4) << "cancel keeps the current tile";
  numwalls = 0;
}

}  // namespace
