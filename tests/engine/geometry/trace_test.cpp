/*
 * Checks the engine's geometry queries against small worlds built from boxes: line of sight,
 * traces to walls, floors, ceilings and sprites, the segment intersections, and the search for the
 * nearest tagged thing. The world lives in globals, so it is cleared, rebuilt and linked before it
 * is queried. Tests then edit sectors, walls and sprites in place and ask again, so later
 * expectations rest on the edits above them. Trace and Near gather the out-parameters in structs
 * preset with marker values, which shows what a call left unwritten.
 */
#include <gtest/gtest.h>

#include "src/engine/geometry.h"
#include "tests/support/world_builder.h"

namespace {

// The low half is matched with wall flags (0x40), the high half with sprite flags (0x1000000 >> 16
// = 0x100). Tests drop one half to let a trace pass that kind of obstacle.
constexpr uint32_t kTraceMask = 0x1000040;

struct Hit {
  int16_t sect = 77, wall = 77, sprite = 77;
  int32_t x = 0, y = 0, z = 12345;
  int32_t ret = 0;
};

Hit Trace(int32_t x, int32_t y, int32_t z, int s, int32_t vx, int32_t vy, int32_t vz, uint32_t mask = kTraceMask) {
  Hit h;
  h.ret = tracehit(x, y, z, s, vx, vy, vz, &h.sect, &h.wall, &h.sprite, &h.x, &h.y, &h.z, mask);
  return h;
}

// Room A (0,0)-(1024,1024), ceiling 0, floor 8192; room B east of it with a
// higher floor and a lower ceiling: ceiling 1024, floor 7168.
class TwoRooms : public ::testing::Test {
 protected:
  // Both boxes must exist before LinkWalls, since the doorway is the edge at x = 1024 that they
  // share. Tile 10 is set here for the sprite tests.
  void SetUp() override {
    InstallTestTables();
    ClearWorld();
    ClearTiles();
    tracelimitx = tracelimity = 0x1FFFFFFF;
    a = AddBox(0, 0, 1024, 1024, 0, 8192);
    b = AddBox(1024, 0, 2048, 1024, 1024, 7168);
    LinkWalls();
    door = WallAt(a, 1024, 0);
    bEast = WallAt(b, 2048, 0);
    SetTile(10, 32, 32);
  }
  void TearDown() override { tracelimitx = tracelimity = 0x1FFFFFFF; }
  int a = 0, b = 0, door = 0, bEast = 0;
};

// z grows downwards, so the opening runs from 1024 to 7168, and a line at exactly either height is
// blocked. The last case slants from 1025 to 7167 and meets the doorway halfway, at 4096.
TEST_F(TwoRooms, LineOfSightThroughThePortal) {
  struct Case {
    int32_t z1, z2;
    int want;
    const char* why;
  } cases[] = {
      {4096, 4096, 1, "open portal"},
      {512, 512, 0, "above the neighbour's ceiling"},
      {7168, 7168, 0, "exactly at the neighbour's floor"},
      {1024, 1024, 0, "exactly at the neighbour's ceiling"},
      {1025, 7167, 1, "just inside the opening"},
  };
  for (const Case& c : cases) EXPECT_EQ(lineofsight(512, 512, c.z1, a, 1536, 512, c.z2, b), c.want) << c.why;
  wall[door].flags = kWallBlockSight;
  EXPECT_EQ(lineofsight(512, 512, 4096, a, 1536, 512, 4096, b), 0) << "bit 5 blocks";
}

TEST_F(TwoRooms, LineOfSightSamePointAndEndOnWall) {
  // With equal x and y no wall is crossed and the sectors decide: the same one gives 1 although
  // 99999 is far below the floor at 8192, a different one gives 0.
  EXPECT_EQ(lineofsight(512, 512, 0, a, 512, 512, 99999, a), 1);
  EXPECT_EQ(lineofsight(512, 512, 4096, a, 512, 512, 4096, b), 0);
  // A segment that ends exactly on the portal does not cross it.
  EXPECT_EQ(lineofsight(512, 512, 4096, a, 1024, 256, 4096, b), 0);
  EXPECT_EQ(lineofsight(512, 512, 4096, a, 1024, 256, 4096, a), 1);
  EXPECT_EQ(lineofsight(512, 512, 4096, -1, 1536, 512, 4096, b), 0);
}

TEST(LineOfSight, CrossingAtAWallEndCountsForTheWallStartingThere) {
  InstallTestTables();
  ClearWorld();
  // A's east side is split at y = 512, and the sight line ends on the edge shared by B and C.
  // Counting both walls at the corner would let B be seen as well; counting neither would hide C.
  int a = AddSector({{{0, 0}, {1024, 0}, {1024, 512}, {1024, 1024}, {0, 1024}}}, 0, 8192);
  int b = AddBox(1024, 0, 2048, 512, 0, 8192);
  int c = AddBox(1024, 512, 2048, 1024, 0, 8192);
  LinkWalls();
  // The ray runs through (1024, 512), the end of A's wall to B and the start
  // of its wall to C.
  EXPECT_EQ(lineofsight(512, 512, 4096, a, 1536, 512, 4096, c), 1);
  EXPECT_EQ(lineofsight(512, 512, 4096, a, 1536, 512, 4096, b), 0);
}

TEST(LineOfSight, FiveSectorCorridor) {
  InstallTestTables();
  ClearWorld();
  for (int i = 0; i < 5; i++) AddBox(i * 512, 0, (i + 1) * 512, 512, 0, 8192);
  LinkWalls();
  EXPECT_EQ(lineofsight(100, 256, 4096, 0, 2400, 300, 4096, 4), 1);
  EXPECT_EQ(lineofsight(2400, 300, 4096, 4, 100, 256, 4096, 0), 1);
  sector[2].floorheight = 4000;  // a raised floor in the middle
  EXPECT_EQ(lineofsight(100, 256, 4096, 0, 2400, 300, 4096, 4), 0);
  EXPECT_EQ(lineofsight(100, 256, 2000, 0, 2400, 300, 2000, 4), 1);
}

TEST(SearchSectors, ListIsBoundedAndDropsTheRest) {
  InstallTestTables();
  ClearWorld();
  for (int i = 0; i < 600; i++) AddBox(i * 16, 0, (i + 1) * 16, 512, 0, 8192);
  LinkWalls();
  uint32_t before = searchsectorsdropped;
  EXPECT_EQ(lineofsight(8, 256, 4096, 0, 16 * 500 + 8, 256, 4096, 500), 1);
  EXPECT_EQ(searchsectorsdropped, before);
  // Sector 599 would be the 600th entry: past the 512 the walk stops there.
  EXPECT_EQ(lineofsight(8, 256, 4096, 0, 16 * 599 + 8, 256, 4096, 599), 0);
  EXPECT_GT(searchsectorsdropped, before);
  EXPECT_EQ(searchsectorcount, kMaxSearchSectors);
  int16_t hs, hw, hp;
  int32_t hx, hy, hz;
  // The ray is level and the portals are open, so no surface on the way ends it. It runs out of
  // listed sectors short of the corridor's end wall and reports sector -1.
  tracehit(8, 256, 4096, 0, 16384, 0, 0, &hs, &hw, &hp, &hx, &hy, &hz, 0x40);
  EXPECT_EQ(hs, -1) << "the trace ends, deterministically, where the list ends";
}

TEST_F(TwoRooms, TraceHitsNothingWithinTheLimit) {
  tracelimitx = 600;
  tracelimity = 512;
  // The door at x = 1024 lies past the limit of 600, so there is no hit, and the limits themselves
  // come back as x and y.
  Hit h = Trace(512, 512, 4096, a, 16384, 0, 0);
  EXPECT_EQ(h.ret, 0);
  EXPECT_EQ(h.sect, -1);
  EXPECT_EQ(h.wall, -1);
  EXPECT_EQ(h.sprite, -1);
  EXPECT_EQ(h.x, 600);
  EXPECT_EQ(h.y, 512);
  EXPECT_EQ(h.z, 12345) << "hit z is not written";

  h = Trace(512, 512, 4096, -1, 16384, 0, 0);
  EXPECT_EQ(h.ret, -1);
  EXPECT_EQ(h.sect, -1);
  EXPECT_EQ(h.x, 0) << "nothing else is written for a negative sector";
}

TEST_F(TwoRooms, TraceTable) {
  // A hit is the start plus t times the velocity. For the ceiling at an angle, t = 512 / 8192 =
  // 1/16, so x = 512 + 4096 / 16 = 768. The last two cases strike the door wall at or below B's
  // floor of 7168.
  struct Case {
    const char* what;
    int32_t z, vx, vy, vz;
    int sect, wallIs;  // wallIs: -1 none, 0 the door, 1 B's far wall
    int32_t x, y, hz;
  } cases[] = {
      {"up to the level ceiling", 4096, 0, 0, -16384, 0, -1, 512, 512, 0},
      {"down to the level floor", 4096, 0, 0, 16384, 0, -1, 512, 512, 8192},
      {"ceiling at an angle", 512, 4096, 0, -8192, 0, -1, 768, 512, 0},
      {"through the portal to the far wall", 4096, 16384, 0, 0, 1, 1, 2048, 512, 4096},
      {"below the portal's opening", 7500, 16384, 0, 0, 0, 0, 1024, 512, 7500},
      {"at the opening's floor", 7168, 16384, 0, 0, 0, 0, 1024, 512, 7168},
  };
  for (const Case& c : cases) {
    Hit h = Trace(512, 512, c.z, a, c.vx, c.vy, c.vz);
    EXPECT_EQ(h.ret, 0) << c.what;
    EXPECT_EQ(h.sect, c.sect == 0 ? a : b) << c.what;
    EXPECT_EQ(h.wall, c.wallIs < 0 ? -1 : (c.wallIs == 0 ? door : bEast)) << c.what;
    EXPECT_EQ(h.sprite, -1) << c.what;
    EXPECT_EQ(h.x, c.x) << c.what;
    EXPECT_EQ(h.y, c.y) << c.what;
    EXPECT_EQ(h.z, c.hz) << c.what;
  }
}

// For the ceiling t = 512 / 4096 = 1/8, and x = 512 + 4096 / 8 = 1024 is the door's own line. A
// wall has to be strictly nearer to take over, so wall stays -1.
TEST_F(TwoRooms, WallDoesNotReplaceAnEqualEarlierHit) {
  // The ceiling is met at x = 1024, as far as the wall.
  Hit h = Trace(512, 512, 512, a, 4096, 0, -4096);
  EXPECT_EQ(h.sect, a);
  EXPECT_EQ(h.wall, -1);
  EXPECT_EQ(h.x, 1024);
  EXPECT_EQ(h.z, 0);
}

TEST_F(TwoRooms, MaskedWallBlocksTheTrace) {
  wall[door].flags = 0x40;
  Hit h = Trace(512, 512, 4096, a, 16384, 0, 0);
  EXPECT_EQ(h.wall, door);
  EXPECT_EQ(h.x, 1024);
  h = Trace(512, 512, 4096, a, 16384, 0, 0, 0x1000000);
  EXPECT_EQ(h.wall, bEast) << "the mask selects which walls block";
}

TEST_F(TwoRooms, SlopedFloorAndCeiling) {
  sector[a].floorflags = 2;
  // The height changes by slope * distance / 256, measured from the first wall on y = 0: 512 * 512
  // / 256 = 1024 lowers the floor from 8192 to 9216, and the ceiling below moves by -256 * 512 /
  // 256 = -512.
  sector[a].floorslope = 512;  // 9216 at y = 512
  Hit h = Trace(512, 512, 4096, a, 0, 0, 16384);
  EXPECT_EQ(h.sect, a);
  EXPECT_EQ(h.z, 9216);
  EXPECT_EQ(h.x, 512);
  sector[a].ceilflags = 2;
  sector[a].ceilslope = -256;  // -512 at y = 512
  h = Trace(512, 512, 4096, a, 0, 0, -16384);
  EXPECT_EQ(h.sect, a);
  EXPECT_EQ(h.z, -512);
  // A sloped surface whose first wall has no length ends the sector's part.
  wall[sector[a].firstwall + 1].x = 0;
  h = Trace(512, 512, 4096, a, 16384, 0, 0);
  EXPECT_EQ(h.sect, -1);
}

TEST_F(TwoRooms, SpritesInTheWayOfATrace) {
  // 32 x 32 tile at scale 64: 8192 high, about 181 units of reach.
  int face = AddSprite(a, 800, 512, 8192, 10, 0x100);
  Hit h = Trace(512, 512, 4096, a, 16384, 0, 0);
  EXPECT_EQ(h.sprite, face);
  EXPECT_EQ(h.sect, a);
  EXPECT_EQ(h.wall, -1);
  EXPECT_EQ(h.x, 800);
  EXPECT_EQ(h.z, 4096);
  EXPECT_EQ(Trace(512, 512, 4096, a, 16384, 0, 0, 0x40).wall, bEast) << "sprites left out by the mask";
  // At a slope of 3000 / 16384 the ray passes about 52 units from the sprite's centre, inside its
  // reach of 181; at 45 degrees it passes 288 / sqrt(2), about 204, and misses.
  EXPECT_EQ(Trace(512, 512, 4096, a, 16384, 3000, 0).sprite, face) << "passes within the sprite's width";
  EXPECT_EQ(Trace(512, 512, 4096, a, 16384, 16384, 0).sprite, -1) << "passes beside it";
  EXPECT_EQ(Trace(512, 512, 4096, a, -16384, 0, 0).sprite, -1) << "behind the start";
  // z is the sprite's base, and its height extends towards smaller z. With the base at 4000 the
  // ray at 4096 runs below it.
  sprite[face].z = 4000;
  EXPECT_EQ(Trace(512, 512, 4096, a, 16384, 0, 0).sprite, -1) << "above the sprite";
}

TEST_F(TwoRooms, SpriteAtTheWallsDistanceReplacesIt) {
  int face = AddSprite(a, 1024, 512, 8192, 10, 0x100);
  Hit h = Trace(512, 512, 4096, a, 16384, 0, 0);
  EXPECT_EQ(h.sprite, face);
  EXPECT_EQ(h.wall, -1);
}

TEST_F(TwoRooms, WallSpriteOneSided) {
  // Angle 0: the segment runs along -y at x = 800 and faces +x.
  int ws = AddSprite(a, 800, 512, 8192, 10, 0x100 | 0x10, 0);
  Hit h = Trace(512, 512, 4096, a, 16384, 0, 0);
  EXPECT_EQ(h.sprite, ws);
  EXPECT_EQ(h.x, 800);
  // Until now the sprite was hit from behind too. With this flag the side counts, and a ray
  // travelling towards +x meets the back of a sprite that faces +x; an angle of 1024, half a turn,
  // brings the front round.
  sprite[ws].flags |= 0x40;
  EXPECT_EQ(Trace(512, 512, 4096, a, 16384, 0, 0).sprite, -1) << "seen from behind";
  sprite[ws].angle = 1024;
  EXPECT_EQ(Trace(512, 512, 4096, a, 16384, 0, 0).sprite, ws) << "seen from the front";
}

TEST_F(TwoRooms, FloorSprite) {
  SetTile(11, 16, 16);
  // 16 x 16 at scale 64: 256 units square around (700, 512), at height 6000.
  int fs = AddSprite(a, 700, 512, 6000, 11, 0x100 | 0x20, 0);
  // The drop from 4096 to 6000 is 1904, so t = 1904 / 16384 and x = 512 + 1024 * t = 631, within
  // the sprite's 572 to 828. With vx = 4096 the plane is met at 988, past its edge.
  Hit h = Trace(512, 512, 4096, a, 1024, 0, 16384);
  EXPECT_EQ(h.sprite, fs);
  EXPECT_EQ(h.x, 631);
  EXPECT_EQ(h.z, 6000);
  EXPECT_EQ(Trace(512, 512, 4096, a, 4096, 0, 16384).sprite, -1) << "lands beyond the sprite";
  EXPECT_EQ(Trace(512, 512, 4096, a, 1024, 0, -16384).sprite, -1) << "going away from its plane";
  sprite[fs].flags |= 0x40;
  EXPECT_EQ(Trace(512, 512, 4096, a, 1024, 0, 16384).sprite, fs) << "one-sided, seen from above (z grows down)";
  sprite[fs].flags |= 0x08;
  EXPECT_EQ(Trace(512, 512, 4096, a, 1024, 0, 16384).sprite, -1) << "one-sided, facing down";
}

TEST_F(TwoRooms, RaySegment) {
  int32_t x, y, z;
  // The second triple is a direction, not an end point as in spansegment: with equal rates in x
  // and z, 512 units of x bring z from 0 to 512.
  EXPECT_EQ(raysegment(512, 512, 0, 16384, 0, 16384, 1024, 0, 1024, 1024, &x, &y, &z), 1);
  EXPECT_EQ(x, 1024);
  EXPECT_EQ(y, 512);
  EXPECT_EQ(z, 512);
  EXPECT_EQ(raysegment(512, 512, 0, 0, 16384, 0, 1024, 0, 1024, 1024, &x, &y, &z), 0) << "parallel";
  EXPECT_EQ(raysegment(512, 512, 0, -16384, 0, 0, 1024, 0, 1024, 1024, &x, &y, &z), 0) << "pointing away";
  EXPECT_EQ(raysegment(512, 512, 0, 16384, 0, 0, 1024, 600, 1024, 1024, &x, &y, &z), 0) << "beside the segment";
  EXPECT_EQ(raysegment(512, 512, 0, 16384, 0, 0, 1024, 1024, 1024, 0, &x, &y, &z), 1) << "either direction";
}


TEST_F(TwoRooms, SpanSegmentEndsAtItsFarPoint) {
  int32_t x, y, z;
  EXPECT_EQ(spansegment(512, 512, 0, 1536, 512, 1024, 1024, 0, 1024, 1024, &x, &y, &z), 1);
  EXPECT_EQ(x, 1024);
  EXPECT_EQ(y, 512);
  EXPECT_EQ(z, 512) << "height taken along the segment";
  EXPECT_EQ(spansegment(512, 512, 0, 1024, 512, 0, 1024, 0, 1024, 1024, &x, &y, &z), 1) << "ends on the wall";
  EXPECT_EQ(spansegment(512, 512, 0, 1023, 512, 0, 1024, 0, 1024, 1024, &x, &y, &z), 0) << "stops short";
  EXPECT_EQ(spansegment(512, 512, 0, 1536, 512, 0, 1024, 1024, 1024, 0, &x, &y, &z), 1) << "either direction";
  EXPECT_EQ(spansegment(512, 512, 0, 512, 1536, 0, 1024, 0, 1024, 1024, &x, &y, &z), 0) << "parallel";
  // A third of the way: the 24-bit fraction truncates.
  EXPECT_EQ(spansegment(0, 0, 0, 3000, 0, 3, 1000, -5, 1000, 5, &x, &y, &z), 1);
  EXPECT_EQ(x, 999);
  EXPECT_EQ(z, 0);
}

struct Tag {
  int16_t sect = 77, wall = 77, sprite = 77;
  int32_t dist = 77;
  int32_t ret = 0;
};

// The argument which picks what counts as a tag: bit 0 goes by type, bit 1 by the flags word
// (flags2 for walls and sprites, flags for sectors), and 3 accepts either. Angle 0 looks towards
// +x.
Tag Near(int32_t x, int32_t y, int32_t z, int s, int angle, int32_t range, int which) {
  Tag t;
  t.ret = nearesttagged(x, y, z, s, angle, &t.sect, &t.wall, &t.sprite, &t.dist, range, which);
  return t;
}

TEST_F(TwoRooms, NearestTaggedWallsAndSectors) {
  Tag t = Near(512, 512, 4096, a, 0, 2000, 3);
  EXPECT_EQ(t.ret, 0);
  EXPECT_EQ(t.sect, -1);
  EXPECT_EQ(t.wall, -1);
  EXPECT_EQ(t.sprite, -1);
  EXPECT_EQ(t.dist, 0) << "nothing tagged";

  wall[bEast].type = 5;
  t = Near(512, 512, 4096, a, 0, 2000, 1);
  EXPECT_EQ(t.wall, bEast) << "through the open portal";
  EXPECT_EQ(t.sect, -1);
  // The crossing is taken through a truncated 24-bit fraction of the look.
  EXPECT_EQ(t.dist, 1535);
  EXPECT_EQ(Near(512, 512, 4096, a, 0, 2000, 2).wall, -1) << "which bit 1 asks for the flags word";
  EXPECT_EQ(Near(512, 512, 4096, a, 0, 1500, 1).wall, -1) << "out of range";
  EXPECT_EQ(Near(512, 512, 4096, a, 1024, 2000, 1).wall, -1) << "looking the other way";
  EXPECT_EQ(Near(512, 512, 512, a, 0, 2000, 1).wall, -1) << "above the opening: the look stops at the door";

  sector[b].flags = 1;
  // A sector is found through the wall leading into it, so its distance is that of the door: 512,
  // cut to 511 by the truncation.
  t = Near(512, 512, 4096, a, 0, 2000, 2);
  EXPECT_EQ(t.sect, b);
  EXPECT_EQ(t.wall, -1) << "the door wall itself is not tagged";
  EXPECT_EQ(t.dist, 511);
  wall[door].flags2 = 1;
  t = Near(512, 512, 4096, a, 0, 2000, 3);
  EXPECT_EQ(t.sect, b);
  EXPECT_EQ(t.wall, door) << "the nearest crossing wins over the far wall";
  EXPECT_EQ(t.dist, 511);

  // A closed door: its sector is still found, nothing beyond it is.
  wall[door].flags2 = 0;
  sector[b].ceilheight = sector[b].floorheight;
  t = Near(512, 512, 4096, a, 0, 2000, 3);
  EXPECT_EQ(t.sect, b);
  EXPECT_EQ(t.wall, -1);

  EXPECT_EQ(Near(512, 512, 4096, -1, 0, 2000, 3).ret, -1);
  EXPECT_EQ(Near(512, 512, 4096, numsectors, 0, 2000, 3).ret, -1);
}

TEST_F(TwoRooms, NearestTaggedSprites) {
  int far = AddSprite(b, 1500, 512, 8192, 10, 0);
  sprite[far].scalex = sprite[far].scaley = 64;  // 512 wide, 8192 tall
  sprite[far].type = 3;
  Tag t = Near(512, 512, 4096, a, 0, 2000, 1);
  EXPECT_EQ(t.sprite, far);
  EXPECT_EQ(t.dist, 1500 - 512 - 1) << "its picture turned across the look, at its centre";
  // The look runs at y = 800, 288 units from the sprite's centre, and the picture reaches 256 to
  // each side.
  EXPECT_EQ(Near(512, 800, 4096, a, 0, 2000, 1).sprite, -1) << "passes beside it";
  EXPECT_EQ(Near(512, 512, 4096, a, 0, 2000, 2).sprite, -1) << "flags2 is clear";

  // A nearer tagged wall is reported too; the distance is the nearer one's.
  wall[door].type = 1;
  t = Near(512, 512, 4096, a, 0, 2000, 1);
  EXPECT_EQ(t.wall, door);
  EXPECT_EQ(t.sprite, far);
  EXPECT_EQ(t.dist, 511);

  // Behind a wall that stops the look.
  wall[door].flags = kWallBlockSight;
  t = Near(512, 512, 4096, a, 0, 2000, 1);
  EXPECT_EQ(t.wall, door);
  EXPECT_EQ(t.sprite, -1);

  // The sprite lies at 8192 while the look is level at 4096, yet it is found: a flat sprite is
  // matched by its outline in plan. Its near edge is at 800 - 16 = 784, giving 271.
  int flat = AddSprite(a, 800, 512, 8192, 10, 0x20);
  sprite[flat].scalex = sprite[flat].scaley = 4;  // 32 x 32
  sprite[flat].flags2 = 2;
  t = Near(512, 512, 4096, a, 0, 2000, 2);
  EXPECT_EQ(t.sprite, flat);
  EXPECT_EQ(t.dist, 800 - 16 - 512 - 1) << "where the look passes over its edge";
}

}  // namespace
