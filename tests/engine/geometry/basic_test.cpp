/*
 * Checks angle, root, containment, slope and map-editing functions against small worlds whose
 * answers can be worked out by hand. The base fixture empties the world before each test; a test
 * then appends sectors with AddBox or AddSector and keeps the returned numbers. Tests that depend
 * on neighbours call LinkWalls once all their sectors are in place, since that pairs the shared
 * walls. Heights grow downwards, so a floor has a larger z than its ceiling.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/engine/geometry.h"
#include "src/engine/tables.h"
#include "tests/support/world_builder.h"

namespace {

class BasicGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTestTables();
    ClearWorld();
  }
};

// A full turn is 2048 units, starting at +x and turning towards +y. The zero vector reads as angle
// 0. INT32_MIN is included because its negation does not fit in 32 bits.
TEST_F(BasicGeometry, VectorAngleAxesDiagonalsAndSweep) {
  struct Case {
    int32_t dx, dy, angle;
  } cases[] = {{0, 0, 0},     {1, 0, 0},      {0, 1, 512},    {-1, 0, 1024}, {0, -1, 1536},
               {1, 1, 256},   {1, -1, 1792},  {-1, 1, 768},   {-5, -5, 1280}, {INT32_MIN, 0, 1024},
               {0, INT32_MIN, 1536}};
  for (const Case& c : cases) EXPECT_EQ(vectorangle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;

  const double kUnits = 2048 / (2 * 3.14159265358979323846);
  for (int i = 0; i < 4096; i++) {
    double a = i * 2 * 3.14159265358979323846 / 4096 + 0.0001;
    int32_t dx = int32_t(std::lround(100000 * std::cos(a))), dy = int32_t(std::lround(100000 * std::sin(a)));
    double want = std::atan2(double(dy), double(dx)) * kUnits;
    // The result runs from 0 to 2047 but atan2 gives -1024 to 1024, so the difference is taken
    // round the circle. For 2047 against -1 it is 2048 + 4096 = 6144, which masks to 0.
    int diff = (vectorangle(dx, dy) - int(std::lround(want)) + 4096) & 2047;
    if (diff > 1024) diff -= 2048;
    EXPECT_LE(std::abs(diff), 3) << dx << "," << dy;
  }
  // Far-apart values must not overflow (checked by the sanitizer build).
  EXPECT_EQ(vectorangle(INT32_MAX, INT32_MIN + 1), 1792);
  EXPECT_GE(vectorangle(INT32_MIN, 12345), 1020);
}

// Large roots are approximate: the exact root of 1 << 30 is 32768, yet 32774 is expected. The
// reciprocal is 2^30 / n cut towards zero, and zero gives the same as 1.
TEST_F(BasicGeometry, IntegerSquareRootByTable) {
  struct Case {
    uint32_t v;
    int32_t root;
  } cases[] = {{0, 0},     {1, 1},         {4, 2},          {9, 3},
               {10000, 100}, {65536, 256}, {1u << 24, 4096}, {1u << 30, 32774}};
  for (const Case& c : cases) EXPECT_EQ(isqrt(c.v), c.root) << c.v;
  EXPECT_GT(isqrt(UINT32_MAX), 65000);
  EXPECT_EQ(reciprocal(0), 1 << 30);
  EXPECT_EQ(reciprocal(1024), 1 << 20);
  EXPECT_EQ(reciprocal(-3), -357913941);
}

TEST_F(BasicGeometry, PointInConvexConcaveAndHoledSectors) {
  int box = AddBox(0, 0, 1024, 1024, 0, 8192);
  int ell = AddSector({{{2000, 0}, {3000, 0}, {3000, 500}, {2500, 500}, {2500, 1000}, {2000, 1000}}}, 0, 8192);
  // A room with a square pillar: the hole loop runs the other way.
  int holed = AddSector({{{4000, 0}, {5000, 0}, {5000, 1000}, {4000, 1000}},
                         {{4400, 400}, {4400, 600}, {4600, 600}, {4600, 400}}},
                        0, 8192);
  // The point (2800, 800) lies within the bounding box of the L but in its notch, and (4500, 500)
  // lies inside the pillar, so both count as outside. A sector number that does not exist gives -1
  // instead.
  struct Case {
    int s;
    int32_t x, y;
    int inside;
  } cases[] = {{box, 512, 512, 1},    {box, 1500, 512, 0},  {box, -1, 512, 0},    {box, 512, 1025, 0},
               {ell, 2200, 800, 1},   {ell, 2800, 200, 1},  {ell, 2800, 800, 0},  {holed, 4200, 500, 1},
               {holed, 4500, 500, 0}, {holed, 4700, 500, 1}, {holed, 4500, 300, 1}};
  for (const Case& c : cases) EXPECT_EQ(pointinsector(c.x, c.y, c.s), c.inside) << c.s << ":" << c.x << "," << c.y;
  EXPECT_EQ(pointinsector(512, 512, -1), -1);
  EXPECT_EQ(pointinsector(512, 512, numsectors), -1);
  EXPECT_EQ(pointinsector(512, 512, 0x10000 + box), 1) << "the sector is taken as 16 bits";
}

TEST_F(BasicGeometry, PointInSectorWrapsForFarApartCoordinates) {
  // The box is 2^31 units wide, one more than a signed 32-bit difference of its corners can hold.
  int big = AddBox(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30, 0, 8192);
  EXPECT_EQ(pointinsector(0, 0, big), 1);
  EXPECT_EQ(pointinsector((1 << 30) - 1, -(1 << 30) + 1, big), 1);
  // Far outside: the wrapping products give some answer, never a fault.
  int r = pointinsector(INT32_MAX, INT32_MIN, big);
  EXPECT_TRUE(r == 0 || r == 1);
}

TEST_F(BasicGeometry, WallSectorMatchesOwnerSearch) {
  AddBox(0, 0, 1024, 1024, 0, 8192);
  AddBox(1024, 0, 2048, 1024, 0, 8192);
  AddSector({{{4000, 0}, {5000, 0}, {5000, 1000}, {4000, 1000}},
             {{4400, 400}, {4400, 600}, {4600, 600}, {4600, 400}}},
            0, 8192);
  AddBox(0, 1024, 1024, 2048, 0, 8192);
  AddBox(3000, 3000, 3100, 3100, 0, 8192);
  LinkWalls();
  for (int w = 0; w < numwalls; w++) {
    int owner = -1;
    for (int s = 0; s < numsectors; s++)
      if (w >= sector[s].firstwall && w < sector[s].firstwall + sector[s].wallcount) owner = s;
    EXPECT_EQ(wallsector(w), owner) << w;
  }
  EXPECT_EQ(wallsector(-1), -1);
  EXPECT_EQ(wallsector(numwalls), -1);
}

TEST_F(BasicGeometry, WallSectorOfUncoveredWallStopsAtTheArrayEnds) {
  AddBox(0, 0, 1024, 1024, 0, 8192);
  AddBox(2000, 0, 3000, 1024, 0, 8192);
  // Walls counted in numwalls that no sector owns.
  numwalls = int16_t(numwalls + 3);
  EXPECT_EQ(wallsector(numwalls - 1), -1);
  // Sector 0 now owns only walls 2 and 3, which leaves walls 0 and 1 before every range.
  sector[0].firstwall = 2;
  sector[0].wallcount = 2;
  EXPECT_EQ(wallsector(0), -1);
}

TEST_F(BasicGeometry, PrevWallInTwoLoopSector) {
  int s = AddSector({{{4000, 0}, {5000, 0}, {5000, 1000}, {4000, 1000}},
                     {{4400, 400}, {4400, 600}, {4600, 600}, {4600, 400}}},
                    0, 8192);
  // Offsets 0 to 3 are the outer loop and 4 to 7 the hole. Taking one from the wall number would
  // fail at offsets 0 and 4, where the predecessor is the last wall of the loop.
  int first = sector[s].firstwall;
  EXPECT_EQ(prevwall(first + 1), first);
  EXPECT_EQ(prevwall(first), first + 3) << "the first wall of the outer loop";
  EXPECT_EQ(prevwall(first + 4), first + 7) << "the first wall of the hole";
  EXPECT_EQ(prevwall(first + 6), first + 5);
}

class SlopedRoom : public BasicGeometry {
 protected:
  void SetUp() override {
    BasicGeometry::SetUp();
    room = AddBox(0, 0, 1024, 1024, 0, 8192);
    // The value 2 in the flags turns the slope on. The floor sinks and the ceiling rises away from
    // the first wall.
    sector[room].floorflags = 2;
    sector[room].floorslope = 512;
    sector[room].ceilflags = 2;
    sector[room].ceilslope = -256;
  }
  int room = 0;
};

TEST_F(SlopedRoom, HeightsAtPoints) {
  // The first wall runs along y = 0; the slope is per 256 units from it.
  struct Case {
    // The height is the level height plus slope times distance over 256: at y = 100 the floor is
    // 8192 + 512 * 100 / 256 = 8392. The distance is signed, so y = -256 gives 8192 - 512 = 7680.
    int32_t x, y, floor, ceil;
  } cases[] = {{512, 0, 8192, 0},      {100, 256, 8704, -256}, {900, 512, 9216, -512},
               {512, 100, 8392, -100}, {0, 1024, 10240, -1024}, {512, -256, 7680, 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(floorzatpoint(room, c.x, c.y), c.floor) << c.x << "," << c.y;
    EXPECT_EQ(ceilzatpoint(room, c.x, c.y), c.ceil) << c.x << "," << c.y;
    int32_t cz, fz;
    ceilfloorzatpoint(room, c.x, c.y, &cz, &fz);
    EXPECT_EQ(cz, c.ceil);
    EXPECT_EQ(fz, c.floor);
  }
  sector[room].floorflags = 0;
  EXPECT_EQ(floorzatpoint(room, 512, 512), 8192) << "the slope counts only with bit 1";
}

// A first wall of no length gives the slope no direction to be measured in, so the level heights
// come back although the slope flags are still set.
TEST_F(SlopedRoom, ZeroLengthFirstWallReadsLevel) {
  wall[sector[room].firstwall + 1].x = 0;  // the first wall now ends where it starts
  EXPECT_EQ(floorzatpoint(room, 512, 512), 8192);
  EXPECT_EQ(ceilzatpoint(room, 512, 512), 0);
}

TEST_F(SlopedRoom, TiltThroughAPoint) {
  sector[room].floorflags = 0;
  sector[room].floorslope = 0;
  // The slope is chosen so that the plane passes through the point: 9216 - 8192 = 1024 over a
  // distance of 512 makes 1024 * 256 / 512 = 512.
  tiltfloor(room, 512, 512, 9216);
  EXPECT_EQ(sector[room].floorslope, 512);
  EXPECT_EQ(sector[room].floorflags & 2, 2);
  EXPECT_EQ(floorzatpoint(room, 300, 512), 9216);

  tiltfloor(room, 700, 0, 1);  // on the first wall's line: no change
  EXPECT_EQ(sector[room].floorslope, 512);

  // Asking for the floor's own height makes it level again, and the slope flag goes off with it.
  tiltfloor(room, 512, 512, 8192);
  EXPECT_EQ(sector[room].floorslope, 0);
  EXPECT_EQ(sector[room].floorflags & 2, 0);

  tiltceiling(room, 100, 256, -256);
  EXPECT_EQ(sector[room].ceilslope, -256);
  EXPECT_EQ(sector[room].ceilflags & 2, 2);
}

TEST_F(BasicGeometry, ClipBoxLineSidesAndEdges) {
  // The result is 0 when the segment misses the square, 1 when it crosses with the centre in front
  // and 2 with the centre behind. The front of a wall is the side its room lies on.
  struct Case {
    int32_t x1, y1, x2, y2, want;
  } cases[] = {
      {-100, 5, 100, 5, 2},     // the centre lies behind the segment
      {100, 5, -100, 5, 1},     // in front of it
      {-100, 15, 100, 15, 0},   // wholly below the square
      {-100, -15, 100, -15, 0}, // wholly above
      {10, -100, 10, 100, 0},   // touches the right edge only
      {-100, 10, 100, 10, 0},   // touches the bottom edge only
      {-10, -100, -10, 100, 2}, // the left edge belongs to the square; it faces -x
      {-30, -30, -11, -11, 0},  // ends short of the corner
      {-30, 30, 30, -30, 1},    // through the centre counts as in front
      {30, -30, -30, 30, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clipboxline(0, 0, c.x1, c.y1, c.x2, c.y2, 10), c.want) << c.x1 << "," << c.y1 << "->" << c.x2 << ","
                                                                     << c.y2;
  int s = AddBox(0, 0, 1024, 1024, 0, 8192);
  // The wall lies on y = 0. A half side of 30 reaches from y = 20 to -10 and crosses it, but from
  // y = 40 only to 10.
  EXPECT_EQ(clipboxwall(512, 20, sector[s].firstwall, 30), 1) << "inside the room, near the first wall";
  EXPECT_EQ(clipboxwall(512, 40, sector[s].firstwall, 30), 0);
}

}  // namespace

namespace {

class MapTools : public BasicGeometry {};

TEST_F(MapTools, LoopOfWallAndRotation) {
  int s = AddSector({{{4000, 0}, {5000, 0}, {5000, 1000}, {4000, 1000}},
                     {{4400, 400}, {4400, 600}, {4600, 600}, {4600, 400}}},
                    0, 8192);
  int first = sector[s].firstwall;
  EXPECT_EQ(loopofwall(s, first + 2), 0);
  EXPECT_EQ(loopofwall(s, first + 3), 0);
  EXPECT_EQ(loopofwall(s, first + 4), 1);
  EXPECT_EQ(loopofwall(s, first + 7), 1);
  EXPECT_EQ(loopofwall(s, first + 8), -1);
  int32_t x, y;
  rotatepoint2d(100, 100, 200, 100, 512, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
}

TEST_F(MapTools, SetFirstWallKeepsLoopsAndTwins) {
  int a = AddBox(0, 0, 1024, 1024, 0, 8192);
  int b = AddBox(1024, 0, 2048, 1024, 0, 4096);
  LinkWalls();
  int door = WallAt(a, 1024, 0);
  // The twin lies in sector b, so its number still holds after the call; the door's new place is
  // found through firstwall.
  int twin = wall[door].nextwall;
  setfirstwall(a, door);
  EXPECT_EQ(wall[sector[a].firstwall].x, 1024);
  EXPECT_EQ(wall[sector[a].firstwall].y, 0);
  EXPECT_EQ(wall[sector[a].firstwall].othersector, b);
  EXPECT_EQ(wall[twin].nextwall, sector[a].firstwall) << "the twin follows its wall";
  for (int w = sector[a].firstwall; w < sector[a].firstwall + 4; w++) {
    const WallRec& n = wall[wall[w].nextpoint];
    EXPECT_TRUE(n.x != wall[w].x || n.y != wall[w].y);
  }
  EXPECT_EQ(pointinsector(512, 512, a), 1);
  EXPECT_EQ(wallsector(sector[a].firstwall), a);
}

TEST_F(MapTools, MoveWallPointMovesEveryWallStartingThere) {
  int a = AddBox(0, 0, 1024, 1024, 0, 8192);
  int b = AddBox(1024, 0, 2048, 1024, 0, 8192);
  int c = AddBox(0, 1024, 1024, 2048, 0, 8192);
  int d = AddBox(1024, 1024, 2048, 2048, 0, 8192);
  LinkWalls();
  // All four boxes have a corner at (1024, 1024). Moving only the wall that was passed would tear
  // the shared walls apart.
  movewallpoint(WallAt(a, 1024, 1024), 1100, 1000);
  for (int s : {a, b, c, d}) {
    EXPECT_EQ(WallAt(s, 1024, 1024), -1) << s;
    EXPECT_NE(WallAt(s, 1100, 1000), -1) << s;
  }
  movewallpoint(WallAt(a, 0, 0), -5, -5);  // a corner of one sector only
  EXPECT_NE(WallAt(a, -5, -5), -1);
}

TEST_F(MapTools, NextNeighbourHeight) {
  int a = AddBox(0, 0, 1024, 1024, 0, 8192);
  int b = AddBox(1024, 0, 2048, 1024, 1000, 7000);
  int c = AddBox(0, 1024, 1024, 2048, -500, 9000);
  LinkWalls();
  // The third argument picks floors (1) or ceilings (0), the fourth the direction, with 1
  // downwards. The result is a sector number, not a height: from 8192 the next floor down is 9000
  // in c, the next one up 7000 in b.
  EXPECT_EQ(nextneighbourheight(a, 8192, 1, 1), c) << "the nearest floor below";
  EXPECT_EQ(nextneighbourheight(a, 8192, 1, -1), b) << "the nearest floor above";
  EXPECT_EQ(nextneighbourheight(a, 0, 0, -1), c);
  EXPECT_EQ(nextneighbourheight(a, 0, 0, 1), b);
  EXPECT_EQ(nextneighbourheight(a, 10000, 1, 1), -1);
}

}  // namespace
