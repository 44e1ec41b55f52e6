#include "engine/worldfile.h"

#include <gtest/gtest.h>
#include <string>

#include "db.h"
#include "lib/bytes.h"
#include "shell.h"
#include "tests/support/tempdir.h"
#include "tile.h"
#include "world_check.h"

namespace {

void SmallWorld() {
  dbResetWorld();
  numsectors = 2;
  numwalls = 3;
  sector[1].ceilheight = -4096;
  sector[1].extra = -1;
  wall[2].x = 77;
  int a = dbCreateSprite(1, 4);
  int b = dbCreateSprite(0, 2);
  sprite[a].picnum = 55;
  sprite[b].type = 9;
}

TEST(WorldFile, SaveAndLoadRoundTrip) {
  TempDir dir;
  SmallWorld();
  int32_t x = 1, y = 2, z = 3;
  int16_t angle = 4, sect = 1;
  ASSERT_EQ(saveworld(dir.File("w.dat").c_str(), &x, &y, &z, &angle, &sect), 0);
  std::string bytes = dir.Read("w.dat");
  EXPECT_EQ(bytes.size(), size_t(22 + 80 + 2 + 96 + 2 + 88));
  dbResetWorld();
  int32_t rx, ry, rz;
  int16_t ra, rs;
  ASSERT_EQ(loadworld(dir.File("w.dat").c_str(), &rx, &ry, &rz, &ra, &rs), 0);
  EXPECT_EQ(rz, 3);
  EXPECT_EQ(rs, 1);
  EXPECT_EQ(numsectors, 2);
  EXPECT_EQ(sector[1].ceilheight, -4096);
  EXPECT_EQ(wall[2].x, 77);
  // Sector lists are written from sector 0 up: the type-9 sprite comes first.
  EXPECT_EQ(sprite[0].type, 9);
  EXPECT_EQ(sprite[1].picnum, 55) << "the stored record survives the creation";
  EXPECT_EQ(sprite[1].statnum, 4);
  EXPECT_EQ(sprite[1].index, 1);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST(WorldFile, WrongVersionOversizeCountsAndShortFilesAreRefused) {
  TempDir dir;
  SmallWorld();
  int32_t x = 0, y = 0, z = 0;
  int16_t angle = 0, sect = 0;
  ASSERT_EQ(saveworld(dir.File("w.dat").c_str(), &x, &y, &z, &angle, &sect), 0);
  std::string good = dir.Read("w.dat");
  std::string wrong = good;
  wrong[0] = 6;
  std::string big = good;
  PutLE16(reinterpret_cast<uint8_t*>(big.data()) + 20, 1025);
  std::string badSprite = good;
  PutLE16(reinterpret_cast<uint8_t*>(badSprite.data()) + 22 + 80 + 2 + 96 + 2 + 24, 9);  // sectnum 9
  for (const std::string& bytes : {wrong, big, good.substr(0, good.size() - 3), badSprite}) {
    dir.Write("bad.dat", bytes);
    EXPECT_EQ(loadworld(dir.File("bad.dat").c_str(), &x, &y, &z, &angle, &sect), -1);
  }
  EXPECT_EQ(numsectors, 0);
  EXPECT_EQ(loadworld(dir.File("none.dat").c_str(), &x, &y, &z, &angle, &sect), -1);
}

TEST(WorldFile, EngineAnimationOffsetUsesSixBitCount) {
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

}  // namespace
