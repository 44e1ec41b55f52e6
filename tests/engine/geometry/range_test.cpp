#include <gtest/gtest.h>

#include "src/engine/geometry.h"
#include "tests/support/world_builder.h"

namespace {

class Range : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTestTables();
    ClearWorld();
    ClearTiles();
    // A (0,0)-(1024,1024) with floor 8192; B east of it with a floor 512
    // higher; C south of A.
    a = AddBox(0, 0, 1024, 1024, 0, 8192);
    b = AddBox(1024, 0, 2048, 1024, 0, 7680);
    c = AddBox(0, 1024, 1024, 2048, 0, 8192);
    LinkWalls();
    door = WallAt(a, 1024, 0);
  }
  struct Out {
    int32_t cz, ch, fz, fh;
  };
  Out Query(int32_t x, int32_t y, int32_t z, int s, int32_t radius = 64, uint32_t mask = 0x10001) {
    Out o;
    floorceilrange(x, y, z, s, &o.cz, &o.ch, &o.fz, &o.fh, radius, mask);
    return o;
  }
  int a = 0, b = 0, c = 0, door = 0;
};

TEST_F(Range, FindSectorPaths) {
  int16_t s = int16_t(a);
  findsector(512, 512, &s);
  EXPECT_EQ(s, a) << "still inside";
  findsector(1500, 512, &s);
  EXPECT_EQ(s, b) << "through a wall to the neighbour";
  s = -1;
  findsector(512, 1500, &s);
  EXPECT_EQ(s, c) << "full search";
  findsector(5000, 5000, &s);
  EXPECT_EQ(s, -1);
  s = 900;
  findsector(512, 512, &s);
  EXPECT_EQ(s, a) << "a sector number past the map searches everything";
}

TEST(FindSector, OverlappingSectorsHighestNumberWins) {
  InstallTestTables();
  ClearWorld();
  AddBox(0, 0, 1024, 1024, 0, 8192);
  AddBox(0, 0, 1024, 1024, 0, 4096);
  AddBox(0, 0, 1024, 1024, 0, 2048);
  AddBox(5000, 0, 6000, 1024, 0, 8192);
  int16_t s = 3;
  findsector(512, 512, &s);
  EXPECT_EQ(s, 2);
}

TEST(EngineRandom, SequenceFromSeedZero) {
  engineseed = 0;
  EXPECT_EQ(enginerandom(), 0);
  EXPECT_EQ(enginerandom(), 420);
  EXPECT_EQ(enginerandom(), 31314);
  EXPECT_EQ(enginerandom(), 46367);
  EXPECT_EQ(engineseed, 46367u * 65536u + (engineseed & 0xFFFF));
}

TEST_F(Range, OwnSurfacesAndNegativeSector) {
  Out o = Query(512, 512, 4096, a);
  EXPECT_EQ(o.cz, 0);
  EXPECT_EQ(o.ch, kHitSector + a);
  EXPECT_EQ(o.fz, 8192);
  EXPECT_EQ(o.fh, kHitSector + a);
  o = Query(512, 512, 4096, -1);
  EXPECT_EQ(o.cz, INT32_MIN);
  EXPECT_EQ(o.ch, -1);
  EXPECT_EQ(o.fz, INT32_MAX);
  EXPECT_EQ(o.fh, -1);
}

TEST_F(Range, LedgeOfANeighbour) {
  // Standing near the step: the neighbour's floor is less than 768 above z.
  EXPECT_EQ(Query(1000, 512, 8000, a).fz, 8192);
  EXPECT_EQ(Query(1000, 512, 6913, a).fz, 8192);
  // High enough above it: the neighbour's floor bounds the object.
  Out o = Query(1000, 512, 6911, a);
  EXPECT_EQ(o.fz, 7680);
  EXPECT_EQ(o.fh, kHitSector + b);
  // Out of reach of the wall: only the own floor.
  EXPECT_EQ(Query(900, 512, 6000, a).fz, 8192);
  // A sky floor on the neighbour never refuses entry.
  sector[b].floorflags = 1;
  EXPECT_EQ(Query(1000, 512, 8000, a).fz, 7680);
}

TEST_F(Range, MaskedWallShutsOutItsNeighbour) {
  wall[door].flags = 1;
  Out o = Query(1000, 512, 6000, a);
  EXPECT_EQ(o.fz, 8192);
  EXPECT_EQ(o.fh, kHitSector + a);
  // The neighbour's sprites are not looked at either.
  SetTile(10, 64, 64);
  AddSprite(b, 1070, 512, 7000, 10, 0x21, 0);
  EXPECT_EQ(Query(1000, 512, 6000, a).fz, 8192);
  wall[door].flags = 0;
  EXPECT_EQ(Query(1000, 512, 6000, a).fz, 7000);
}

TEST_F(Range, FloorSpritesBoundTheObject) {
  SetTile(10, 16, 16);  // 256 units square at scale 64
  int above = AddSprite(a, 512, 512, 2000, 10, 0x21, 0);
  int below = AddSprite(a, 512, 512, 6000, 10, 0x21, 0);
  Out o = Query(512, 512, 4096, a);
  EXPECT_EQ(o.cz, 2000);
  EXPECT_EQ(o.ch, kHitSprite + above);
  EXPECT_EQ(o.fz, 6000);
  EXPECT_EQ(o.fh, kHitSprite + below);
  // The corners move out diagonally by (radius + 4) x sin 45: half side 176.
  EXPECT_EQ(Query(512 + 178, 512, 4096, a).fz, 8192);
  EXPECT_EQ(Query(512 + 174, 512, 4096, a).fz, 6000);
  EXPECT_EQ(Query(512, 512, 4096, a, 64, 0x1).fz, 8192) << "sprites left out by the mask";
}

TEST_F(Range, FaceSpriteBounds) {
  SetTile(10, 32, 32);  // 8192 high at scale 64
  int s = AddSprite(a, 600, 512, 3000, 10, 0x01, 0);
  sprite[s].clipradius = 8;  // 32 units
  Out o = Query(512, 512, 6000, a);
  EXPECT_EQ(o.cz, 3000) << "standing under it: its bottom is the ceiling";
  EXPECT_EQ(o.ch, kHitSprite + s);
  EXPECT_EQ(Query(512 - 10, 512, 6000, a).cz, 0) << "beyond clipradius x 4 + radius + 1";
}

}  // namespace
