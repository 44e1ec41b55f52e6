// The engine's world file and tile copy over the game's sprite lists and
// tile store, which the engine reaches through its interface.
#include "src/engine/worldfile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/tile.h"
#include "tests/support/tempdir.h"
#include "tests/world/world_check.h"

namespace {

// Two square rooms side by side, (0,0)-(1024,1024) and (1024,0)-(2048,1024),
// joined by the wall at x = 1024.
void SmallWorld() {
  dbResetWorld();
  numsectors = 2;
  numwalls = 8;
  const int32_t corners[2][4][2] = {{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}},
                                    {{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}};
  for (int s = 0; s < 2; s++) {
    sector[s] = SectorRec{};
    sector[s].firstwall = int16_t(4 * s);
    sector[s].wallcount = 4;
    sector[s].floorheight = 8192;
    sector[s].extra = -1;
    for (int i = 0; i < 4; i++) {
      WallRec& w = wall[4 * s + i];
      w = WallRec{};
      w.x = corners[s][i][0];
      w.y = corners[s][i][1];
      // The modulo closes each loop: wall 7 gets 4 + (3 + 1) % 4 = 4, the first wall of sector 1.
      w.nextpoint = int16_t(4 * s + (i + 1) % 4);
      w.nextwall = w.othersector = -1;
      w.extra = -1;
    }
  }
  // Wall 1 runs from (1024,0) to (1024,1024) and wall 7 back the other way: two sides of one edge,
  // which must name each other.
  wall[1].nextwall = 7;
  wall[1].othersector = 1;
  wall[7].nextwall = 1;
  wall[7].othersector = 0;
  sector[1].ceilheight = -4096;
  wall[2].picnum = 77;
  // The sprite in sector 1 is created before the one in sector 0, so creation order and the order
  // in the saved file differ.
  int a = dbCreateSprite(1, 4);
  int b = dbCreateSprite(0, 2);
  sprite[a].picnum = 55;
  sprite[b].type = 9;
}

// Header, two sectors of 40 bytes, wall count, eight walls of 32, sprite count, two sprites of 44:
// 450 bytes.
constexpr size_t kSmallWorldSize = 22 + 80 + 2 + 256 + 2 + 88;
// Version (4 bytes), x, y and z (12) and the angle (2) come before it.
constexpr size_t kStartSectorAt = 18;

TEST(WorldFile, SaveAndLoadRoundTrip) {
  TempDir dir;
  SmallWorld();
  int32_t x = 1500, y = 2, z = 3;
  int16_t angle = 4, sect = 1;
  ASSERT_EQ(saveworld(dir.File("w.dat").c_str(), &x, &y, &z, &angle, &sect), 0);
  std::string bytes = dir.Read("w.dat");
  EXPECT_EQ(bytes.size(), kSmallWorldSize);
  dbResetWorld();
  int32_t rx, ry, rz;
  int16_t ra, rs;
  ASSERT_EQ(loadworld(dir.File("w.dat").c_str(), &rx, &ry, &rz, &ra, &rs), 0);
  EXPECT_EQ(rz, 3);
  EXPECT_EQ(rs, 1);
  EXPECT_EQ(numsectors, 2);
  EXPECT_EQ(sector[1].ceilheight, -4096);
  EXPECT_EQ(wall[2].picnum, 77);
  // Sector lists are written from sector 0 up: the type-9 sprite comes first.
  EXPECT_EQ(sprite[0].type, 9);
  EXPECT_EQ(sprite[1].picnum, 55) << "the stored record survives the creation";
  EXPECT_EQ(sprite[1].statnum, 4);
  EXPECT_EQ(sprite[1].index, 1);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST(WorldFile, StartSectorIsTheOneHoldingTheStartPoint) {
  TempDir dir;
  SmallWorld();
  int32_t x = 0, y = 0, z = 0;
  int16_t angle = 0, sect = 0;
  ASSERT_EQ(saveworld(dir.File("w.dat").c_str(), &x, &y, &z, &angle, &sect), 0);
  std::string good = dir.Read("w.dat");
  struct Case {
    int32_t x, y;
    int16_t stored;
    int16_t want;
  } cases[] = {
      {500, 500, 0, 0},     // still there
      {1500, 500, 0, 1},    // the neighbour
      {1500, 500, 900, 1},  // a stored sector outside the map: the full search
      {500, 500, -1, 0},
      {5000, 500, 1, -1},   // in no sector
  };
  for (const Case& c : cases) {
    // Only the start point and stored sector are patched, so the cases share one map.
    std::string bytes = good;
    uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
    PutLE32(p + 4, uint32_t(c.x));
    PutLE32(p + 8, uint32_t(c.y));
    PutLE16(p + kStartSectorAt, uint16_t(c.stored));
    dir.Write("s.dat", bytes);
    // 77 is none of the wanted results, so a load that leaves the sector unset fails.
    int16_t got = 77;
    ASSERT_EQ(loadworld(dir.File("s.dat").c_str(), &x, &y, &z, &angle, &got), 0);
    EXPECT_EQ(got, c.want) << c.x << " " << c.stored;
  }
}

TEST(WorldFile, WrongVersionOversizeCountsBadGeometryAndShortFilesAreRefused) {
  TempDir dir;
  SmallWorld();
  int32_t x = 0, y = 0, z = 0;
  int16_t angle = 0, sect = 0;
  ASSERT_EQ(saveworld(dir.File("w.dat").c_str(), &x, &y, &z, &angle, &sect), 0);
  std::string good = dir.Read("w.dat");
  // Changes one 16-bit value in a copy of the good file, so that a refusal has a single cause.
  auto patched16 = [&](size_t at, int16_t v) {
    std::string bytes = good;
    PutLE16(reinterpret_cast<uint8_t*>(bytes.data()) + at, uint16_t(v));
    return bytes;
  };
  // Offsets 104 and 362: the walls follow the header, two sectors and the wall count; the sprites
  // follow eight walls and the sprite count.
  constexpr size_t kWalls = 22 + 80 + 2, kSprites = kWalls + 256 + 2;
  std::string wrong = good;
  // The low byte of the version number that opens the file.
  wrong[0] = 6;
  dir.Write("bad.dat", wrong);
  EXPECT_EQ(loadworld(dir.File("bad.dat").c_str(), &x, &y, &z, &angle, &sect), -1);
  EXPECT_EQ(numsectors, 2) << "refused before the world is touched";
  const std::string bad[] = {
      patched16(20, 1025),                 // sector count
      good.substr(0, good.size() - 3),     // short
      patched16(kSprites + 24, 9),         // a sprite's sector
      patched16(22 + 40 + 0, 30000),       // sector 1's first wall far outside the walls
      patched16(kWalls + 3 * 32 + 8, 900), // a next point outside its loop
      patched16(kWalls + 1 * 32 + 10, 3),  // a twin that does not point back
  };
  // Unlike a wrong version, which leaves the old world in place, each of these must leave a world
  // with no sectors or walls.
  for (const std::string& bytes : bad) {
    dir.Write("bad.dat", bytes);
    EXPECT_EQ(loadworld(dir.File("bad.dat").c_str(), &x, &y, &z, &angle, &sect), -1);
    EXPECT_EQ(numsectors, 0);
    EXPECT_EQ(numwalls, 0);
  }
  EXPECT_EQ(loadworld(dir.File("none.dat").c_str(), &x, &y, &z, &angle, &sect), -1);
}

// Gives the tile functions a 4 MB heap of their own for one test and puts the former heap back
// afterwards.
class GameTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = Resource::heap;
    Resource::heap = &heap_;
  }
  void TearDown() override {
    // Tiles are evicted while heap_ is still the current heap, and the waloff entries are cleared
    // because heap_ goes away with the fixture.
    tileEvictAll();
    for (int t = 0; t < kMaxTiles; t++) waloff[t] = nullptr;
    Resource::heap = old_;
  }
  QHeap heap_{4 << 20};
  QHeap* old_ = nullptr;
};

TEST_F(GameTiles, CopyRectWrapsTheSourceSkipsTransparencyAndClipsTheTarget) {
  uint8_t* src = tileCreateBlank(600, 2, 2, 0, 0);
  uint8_t* dst = tileCreateBlank(601, 3, 3, 0, 0);
  ASSERT_TRUE(src && dst);
  // Columns: (0,0)=1 (0,1)=2 (1,0)=255 (1,1)=4.
  src[0] = 1;
  src[1] = 2;
  src[2] = 255;
  src[3] = 4;
  std::memset(dst, 9, 9);
  // Tiles are stored column by column. Target column 1 gets source column 1 from row 1 on, so 4,
  // 255, 4, and the 255 leaves the 9 in place; column 2 gets source column 0 as 2, 1, 2. The third
  // copied column would land at 3, past the 3-wide target, and is dropped.
  copytilerect(600, 1, 1, 3, 3, 601, 1, 0);
  // Target column 1 takes source column 1, 0, 1 wrapped; rows 0..2 take source rows 1, 0, 1.
  const uint8_t want[9] = {9, 9, 9, 4, 9, 4, 2, 1, 2};
  EXPECT_EQ(std::memcmp(dst, want, 9), 0);
  EXPECT_EQ(waloff[600], src) << "created tiles keep their pointers";
  EXPECT_EQ(waloff[601], dst);
  copytilerect(600, 0, 0, 2, 2, 601, -5, -5);  // wholly outside: nothing happens
  EXPECT_EQ(std::memcmp(dst, want, 9), 0);
  // Nothing is compared here: the call only has to return.
  copytilerect(600, 0, 0, 2, 2, 602, 0, 0);  // a target of no size
  tileRelease(600);
  tileRelease(601);
}

}  // namespace
