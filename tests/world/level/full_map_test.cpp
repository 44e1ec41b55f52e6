// Maps at the arrays' capacity: whatever the map reader accepts can start.
// Mirrors need a scratch sector and four walls past the map's own records,
// so a full map either has none and starts, or is refused by the reader
// with a message that names the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "src/actor.h"
#include "src/db.h"
#include "src/eventq.h"
#include "src/lib/bytes.h"
#include "src/mirrors.h"
#include "src/sectorfx.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/support/child.h"
#include "tests/support/error_catcher.h"
#include "tests/world/map_builder.h"

namespace {

// count square rooms of 1024 units side by side along x.
TestMap RowOfRooms(int count) {
  TestMap m;
  m.x = 512;
  m.y = 512;
  for (int n = 0; n < count; n++) {
    int16_t first = int16_t(m.walls.size());
    m.sectors.push_back({TestSector(first, 4, -8192, 0), {}});
    const int32_t px[4] = {n * 1024, n * 1024 + 1024, n * 1024 + 1024, n * 1024}, py[4] = {0, 0, 1024, 1024};
    for (int i = 0; i < 4; i++) m.walls.push_back({TestWall(px[i], py[i], int16_t(first + (i + 1) % 4)), {}});
  }
  return m;
}

// One sector whose single loop has this many walls (a polygon close to a
// circle), the eye at its centre.
TestMap Polygon(int walls) {
  TestMap m;
  m.x = 0;
  m.y = 0;
  m.sectors.push_back({TestSector(0, int16_t(walls), -8192, 0), {}});
  for (int i = 0; i < walls; i++) {
    double a = 2 * M_PI * i / walls;
    m.walls.push_back({TestWall(int32_t(std::lround(4000000 * std::cos(a))), int32_t(std::lround(4000000 * std::sin(a))),
                                int16_t((i + 1) % walls)),
                       {}});
  }
  return m;
}

void ShowMirror(TestMap& m) { PutLE16(&m.walls[1].rec[16], kMirrorTile); }

// The level start of the game world, in the game's order.
void StartLevel() {
  CollectSectorEffects();
  warpScanLevel();
  actLevelSetup();
  evqIndexChannels();
  mirFindMirrors();
  trgPrepareLevel();
}

struct Case {
  const char* what;
  TestMap (*build)();
};

const Case kFull[] = {
    {"1024 sectors", [] { return RowOfRooms(kMaxSectors); }},
    {"8192 walls", [] { return Polygon(kMaxWalls); }},
    {"8189 walls", [] { return Polygon(kMaxWalls - 3); }},
};

TEST(FullMaps, WithoutMirrorsTheyLoadAndStart) {
  for (const Case& c : kFull) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = c.build().Build();
    ChildResult r = RunInChild([&] {
      if (dbLoadMapImage(image.data(), int32_t(image.size()), "FULL", nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) < 0)
        std::_Exit(2);
      StartLevel();
      std::printf("started with %d mirrors\n", gMirrorCount);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "started with 0 mirrors\n");
  }
}

TEST(FullMaps, WithAMirrorTheReaderRefusesThemNamingTheMap) {
  for (const Case& c : kFull) {
    SCOPED_TRACE(c.what);
    TestMap m = c.build();
    ShowMirror(m);
    std::vector<uint8_t> image = m.Build();
    ErrorCatcher catcher;
    EXPECT_EQ(dbLoadMapImage(image.data(), int32_t(image.size()), "BIGMIRROR", nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
              -1);
    EXPECT_NE(catcher.message().find("Map file BIGMIRROR has mirrors but no room for their scratch sector and walls"),
              std::string::npos)
        << catcher.message();
    EXPECT_EQ(numsectors, 0);
  }
  // One sector and four walls fewer, and the mirror has its room.
  TestMap m = RowOfRooms(kMaxSectors - 1);
  ShowMirror(m);
  std::vector<uint8_t> image = m.Build();
  ChildResult r = RunInChild([&] {
    if (dbLoadMapImage(image.data(), int32_t(image.size()), "ROOM", nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) < 0)
      std::_Exit(2);
    StartLevel();
    std::printf("started with %d mirrors, scratch sector %d\n", gMirrorCount, gMirrorSector);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "started with 1 mirrors, scratch sector 1023\n");
}

// A saved game of a full map without mirrors carries scratch numbers that
// lie outside the arrays; they are not needed and the block loads.
TEST(FullMaps, TheirMirrorBlockLoadsWithoutMirrors) {
  std::vector<uint8_t> image = RowOfRooms(kMaxSectors).Build();
  ASSERT_GE(dbLoadMapImage(image.data(), int32_t(image.size()), "FULL", nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            0);
  mirFindMirrors();
  uint8_t block[kMirrorBlockSize];
  mirSaveBlock(block);
  ErrorCatcher catcher;
  EXPECT_TRUE(mirLoadBlock(block));
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(gMirrorCount, 0);
}

}  // namespace
