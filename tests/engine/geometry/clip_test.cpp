/*
 * Moves a point with a radius through two joined rooms and checks where it stops, which sector it
 * ends in and what it hit. A hit is 0, or a wall or sprite number added to a base constant. The
 * engine writes position and sector back through pointers into a Mover. The number of slide passes
 * and the list of clip lines are engine globals, so the fixture sets slidepasses before and after
 * its tests. Later tests push a point out of walls it overlaps and call the line helpers directly.
 */
#include <gtest/gtest.h>

#include "src/engine/geometry.h"
#include "tests/support/world_builder.h"

namespace {

constexpr int32_t kRadius = 64;
constexpr int32_t kCeilDist = 1024;
constexpr int32_t kFloorDist = 1024;
// The upper 16 bits are matched against sprite flags, so a sprite with flag 0x01 blocks and one
// with only 0x100 does not.
constexpr uint32_t kMask = 0x10001;

struct Mover {
  int32_t x, y, z;
  int16_t sect;
  int32_t hit = 0;
};

// Room A (0,0)-(1024,1024), ceiling 0, floor 8192; room B east of it.
class Clip : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTestTables();
    ClearWorld();
    ClearTiles();
    slidepasses = 3;
    a = AddBox(0, 0, 1024, 1024, 0, 8192);
    b = AddBox(1024, 0, 2048, 1024, 0, 8192);
    LinkWalls();
    // Walls are found by their starting corner. The corners run (0,0), (1024,0), (1024,1024),
    // (0,1024), so the wall starting at (0,1024) is the west side.
    door = WallAt(a, 1024, 0);
    west = WallAt(a, 0, 1024);
    north = WallAt(a, 0, 0);
    SetTile(10, 32, 32);
  }
  void TearDown() override { slidepasses = 3; }
  Mover Move(int32_t x, int32_t y, int32_t z, int s, int32_t dx, int32_t dy, int32_t radius = kRadius) {
    Mover m{x, y, z, int16_t(s)};
    m.hit = moveclipped(&m.x, &m.y, &m.z, &m.sect, dx * 16384, dy * 16384, radius, kCeilDist, kFloorDist, kMask);
    return m;
  }
  int a = 0, b = 0, door = 0, west = 0, north = 0;
};

TEST_F(Clip, ZeroVelocityOrNoSectorChangesNothing) {
  Mover m{512, 512, 8000, int16_t(a)};
  EXPECT_EQ(moveclipped(&m.x, &m.y, &m.z, &m.sect, 0, 0, kRadius, kCeilDist, kFloorDist, kMask), 0);
  EXPECT_EQ(m.x, 512);
  EXPECT_EQ(m.sect, a);
  m.sect = -1;
  EXPECT_EQ(moveclipped(&m.x, &m.y, &m.z, &m.sect, 100 << 14, 0, kRadius, kCeilDist, kFloorDist, kMask), 0);
  EXPECT_EQ(m.x, 512);
  EXPECT_EQ(m.sect, -1);
}

TEST_F(Clip, FreeMoveReachesTheGoal) {
  Mover m = Move(512, 512, 8000, a, 100, -37);
  EXPECT_EQ(m.hit, 0);
  EXPECT_EQ(m.x, 612);
  EXPECT_EQ(m.y, 475);
  EXPECT_EQ(m.sect, a);
  m = Move(900, 512, 8000, a, 400, 0);
  EXPECT_EQ(m.x, 1300);
  EXPECT_EQ(m.sect, b) << "into the neighbour";
  // Sub-unit velocities shift away (arithmetic shift of the 1/16384 units).
  Mover n{512, 512, 8000, int16_t(a)};
  // -1 >> 14 is -1, so the smallest negative velocity still moves one unit, while 16383 >> 14 is
  // 0.
  moveclipped(&n.x, &n.y, &n.z, &n.sect, -1, 16383, kRadius, kCeilDist, kFloorDist, kMask);
  EXPECT_EQ(n.x, 511);
  EXPECT_EQ(n.y, 512);
}

TEST_F(Clip, HeadOnAndGlancingWalls) {
  Mover m = Move(512, 512, 8000, a, -1000, 0);
  EXPECT_EQ(m.hit, kHitWall + west);
  EXPECT_GE(m.x, kRadius);
  EXPECT_LE(m.x, kRadius + 2);
  EXPECT_EQ(m.y, 512);
  EXPECT_EQ(m.sect, a);

  Mover g = Move(512, 512, 8000, a, -1000, 300);
  EXPECT_EQ(g.hit, kHitWall + west);
  EXPECT_GE(g.x, kRadius);
  // Contact comes after 512 - 64 = 448 of the 1000 units, when y has moved 134; anything beyond
  // 646 comes from the slide.
  EXPECT_GT(g.y, 512 + 300 * 448 / 1000) << "slid along the wall beyond the contact point";

  slidepasses = 1;
  Mover one = Move(512, 512, 8000, a, -1000, 300);
  EXPECT_EQ(one.hit, kHitWall + west);
  EXPECT_LT(one.y, g.y) << "one pass: the remaining velocity is not used";
  EXPECT_GE(one.x, kRadius);
}

TEST_F(Clip, CornerWedgeKeepsTheEarlierPass) {
  Mover three = Move(200, 300, 8000, a, -1000, -1000);
  EXPECT_TRUE(three.hit == kHitWall + west || three.hit == kHitWall + north) << three.hit;
  EXPECT_GE(three.x, kRadius);
  EXPECT_GE(three.y, kRadius);
  slidepasses = 1;
  Mover one = Move(200, 300, 8000, a, -1000, -1000);
  EXPECT_EQ(one.hit, three.hit) << "the first pass's hit";
  EXPECT_EQ(one.x, three.x) << "wedged: stays where the first pass ended";
  EXPECT_EQ(one.y, three.y);
}

TEST_F(Clip, SlidePassesOutOfRangeAreClamped) {
  slidepasses = 7;
  Mover m = Move(200, 300, 8000, a, -1000, -1000);
  EXPECT_GE(m.x, kRadius);
  // Zero still runs a pass, as the wall is met and reported.
  slidepasses = 0;
  m = Move(512, 512, 8000, a, -1000, 0);
  EXPECT_EQ(m.hit, kHitWall + west);
}

TEST_F(Clip, StepsAndLowCeilings) {
  struct Case {
    int32_t floorB, ceilB;
    uint16_t floorFlagsB;
    int32_t z;
    bool passes;
    const char* why;
  } cases[] = {
      {8192 - 256, 0, 0, 8192, true, "a step of exactly 256"},
      {8192 - 257, 0, 0, 8192, false, "a step of 257"},
      {8192 - 257, 0, 0, 6800, true, "flying high enough over the step"},
      {8192 - 257, 0, 0, 6912, false, "floor distance - 1 above the step's top"},
      {4000, 0, 1, 8192, true, "a sky floor never blocks"},
      {8192, 2000, 0, 2500, false, "a low ceiling"},
      {8192, 2000, 0, 4000, true, "head room enough"},
  };
  // Each case sets all three fields of room B, so nothing is left over from the case before. With
  // the step's top at 7935, z = 6912 is 1023 above it, one short of the floor distance. Under the
  // ceiling at 2000, z = 2500 leaves 500 of the 1024 needed and z = 4000 leaves 2000.
  for (const Case& c : cases) {
    sector[b].floorheight = c.floorB;
    sector[b].ceilheight = c.ceilB;
    sector[b].floorflags = c.floorFlagsB;
    Mover m = Move(900, 512, c.z, a, 400, 0);
    if (c.passes) {
      EXPECT_EQ(m.hit, 0) << c.why;
      EXPECT_EQ(m.x, 1300) << c.why;
      EXPECT_EQ(m.sect, b) << c.why;
    } else {
      EXPECT_EQ(m.hit, kHitWall + door) << c.why;
      EXPECT_LE(m.x, 1024 - kRadius) << c.why;
      EXPECT_EQ(m.sect, a) << c.why;
    }
  }
}

TEST_F(Clip, SpritesBlock) {
  int face = AddSprite(a, 700, 512, 8192, 10, 0x01);
  // The sprite's own radius is clipradius * 4 = 32, so the mover stops at 700 - 32 - 64 = 604 or
  // before.
  sprite[face].clipradius = 8;
  Mover m = Move(400, 512, 8000, a, 600, 0);
  EXPECT_EQ(m.hit, kHitSprite + face);
  EXPECT_LE(m.x, 700 - 32 - kRadius);
  sprite[face].flags = 0x100;  // not selected by the movement mask
  EXPECT_EQ(Move(400, 512, 8000, a, 600, 0).x, 1000);
  sprite[face].flags = 0x01;
  sprite[face].z = 4000;  // hanging above the mover's head room
  EXPECT_EQ(Move(400, 512, 8000, a, 600, 0).x, 1000);
}

TEST_F(Clip, WallSpriteBlocksFromTheFrontOnly) {
  // Angle 1024: the segment runs along +y at x = 700 and faces -x.
  int ws = AddSprite(a, 700, 512, 8192, 10, 0x01 | 0x10, 1024);
  Mover m = Move(400, 512, 8000, a, 600, 0);
  EXPECT_EQ(m.hit, kHitSprite + ws);
  EXPECT_LT(m.x, 700);
  sprite[ws].angle = 0;  // now seen from behind
  m = Move(400, 512, 8000, a, 600, 0);
  EXPECT_EQ(m.hit, kHitSprite + ws) << "two-sided: blocks from behind too";
  sprite[ws].flags |= 0x40;
  m = Move(400, 512, 8000, a, 600, 0);
  EXPECT_EQ(m.hit, 0) << "one-sided seen from behind adds nothing";
  EXPECT_EQ(m.x, 1000);
}

TEST_F(Clip, FloorSpriteBlocks) {
  SetTile(11, 16, 16);  // 256 units square
  // Flag 0x20 lays the sprite flat. Its near edge is at 700 - 128 = 572, and z = 6000 is 2000
  // above it, more than the floor distance.
  int fs = AddSprite(a, 700, 512, 8000, 11, 0x01 | 0x20, 0);
  Mover m = Move(300, 512, 8100, a, 600, 0);
  EXPECT_EQ(m.hit, kHitSprite + fs);
  EXPECT_LT(m.x, 572);
  EXPECT_EQ(Move(300, 512, 6000, a, 600, 0).x, 900) << "far above it";
}

TEST_F(Clip, PushOutOfWalls) {
  Mover m{30, 512, 8000, int16_t(a)};
  EXPECT_EQ(pushoutofwalls(&m.x, &m.y, &m.z, &m.sect, kRadius, kCeilDist, kFloorDist, kMask), 0);
  // 30, 38, 46 and 54 are still within 60 of the wall; 62 is the first value beyond it.
  EXPECT_EQ(m.x, 62) << "steps of 8 until the wall leaves the box of half side radius - 4";
  EXPECT_EQ(m.y, 512);
  EXPECT_EQ(m.sect, a);

  Mover free{512, 512, 8000, int16_t(a)};
  EXPECT_EQ(pushoutofwalls(&free.x, &free.y, &free.z, &free.sect, kRadius, kCeilDist, kFloorDist, kMask), 0);
  EXPECT_EQ(free.x, 512);

  Mover none{512, 512, 8000, -1};
  EXPECT_EQ(pushoutofwalls(&none.x, &none.y, &none.z, &none.sect, kRadius, kCeilDist, kFloorDist, kMask), -1);
}

TEST(PushOut, StuckPointGivesUpAfter32Pushes) {
  InstallTestTables();
  ClearWorld();
  // Narrower than the mover: it is pushed back and forth between the walls.
  int s = AddBox(0, 0, 100, 2000, 0, 8192);
  Mover m{50, 1000, 8000, int16_t(s)};
  EXPECT_EQ(pushoutofwalls(&m.x, &m.y, &m.z, &m.sect, kRadius, kCeilDist, kFloorDist, kMask), -1);
  EXPECT_EQ(m.y, 1000);
  EXPECT_GT(m.x, 0);
  EXPECT_LT(m.x, 100);
  EXPECT_EQ(m.sect, s);
  // Pushed out of every sector: it gives up rather than read sector -1.
  Mover w{50, 1000, 8000, int16_t(s)};
  EXPECT_EQ(pushoutofwalls(&w.x, &w.y, &w.z, &w.sect, 200, kCeilDist, kFloorDist, kMask), -1);
  EXPECT_EQ(w.sect, -1);
}

TEST(PushOut, ThirtyOnePushesFreeAPointAndTheThirtySecondGivesUp) {
  InstallTestTables();
  ClearWorld();
  // One wall in reach: a push moves the point at most 16 steps of 8 units
  // east, and a point at x is free once x > radius - 4.
  int s = AddBox(0, 0, 20000, 20000, 0, 8192);
  struct Case {
    int32_t radius;
    int want;
    int32_t x;
  } cases[] = {
      {3968, 0, 1 + 8 * 496},   // 496 steps: 31 pushes
      {4096, -1, 1 + 8 * 512},  // 512 steps: the 32nd push frees it, too late
  };
  // Radius 3968 needs x > 3964: 3961 fails and 3969 passes. Radius 4096 needs x > 4092, and 4097
  // is reached, but by the push at which the function gives up. A result of -1 therefore does not
  // prove that the point still overlaps a wall.
  for (const Case& c : cases) {
    Mover m{1, 10000, 4000, int16_t(s)};
    EXPECT_EQ(pushoutofwalls(&m.x, &m.y, &m.z, &m.sect, c.radius, kCeilDist, kFloorDist, kMask), c.want) << c.radius;
    EXPECT_EQ(m.x, c.x) << c.radius;
    EXPECT_EQ(m.y, 10000);
  }
}

TEST_F(Clip, TraceClipAndNudge) {
  cliplinecount = 0;
  // The list is filled by hand because traceclip and nudgeoffline work on it directly. Entry n of
  // clipobjects names what line n belongs to.
  cliplines[0] = {100, 0, 100, 1000};  // faces -x
  clipobjects[0] = kHitWall + 5;
  cliplinecount = 1;
  int32_t ex = 300, ey = 500;
  // The result is the index of the line that was crossed, and the end is pulled back in front of
  // it.
  EXPECT_EQ(traceclip(0, 500, &ex, &ey), 0);
  EXPECT_LE(ex, 99);
  EXPECT_EQ(ey, 500);
  ex = 50, ey = 500;
  EXPECT_EQ(traceclip(0, 500, &ex, &ey), -1) << "the end is still in front";
  int32_t px = 100, py = 500;
  nudgeoffline(&px, &py, 0);
  EXPECT_EQ(px, 99);
  EXPECT_EQ(py, 500);
  // A line of no length has no front, so stepping until the point lies in front of it would never
  // end.
  cliplines[1] = {5, 5, 5, 5};
  px = 5, py = 5;
  nudgeoffline(&px, &py, 1);  // a line of no length: nothing to do, no hang
  EXPECT_EQ(px, 5);
}

TEST_F(Clip, ClipLineListIsBounded) {
  // Many blocking sprites in one spot: more than 512 lines would be needed.
  for (int i = 0; i < 300; i++) AddSprite(a, 600, 512, 8192, 10, 0x01);
  // The counter may already be above zero, so only its growth is checked. Lines that do not fit
  // are counted and left out, and the stored ones still stop the mover.
  uint32_t before = cliplinesdropped;
  Mover m = Move(400, 512, 8000, a, 600, 0);
  EXPECT_EQ(cliplinecount, kMaxClipLines);
  EXPECT_GT(cliplinesdropped, before);
  EXPECT_LT(m.x, 600);
}

}  // namespace
