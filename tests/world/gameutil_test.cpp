/*
 * Runs the geometry helpers against a small fixed map and compares exact numbers: sector lookup,
 * nearness, ray and vector traces, floor and ceiling queries, clipped movement, blast collection
 * and sight lines through portals. The fixture rebuilds the map for each of its tests and hands
 * out the room and wall numbers that the cases use. Traces answer twice, with a kind as the return
 * value and the details in the global gTraceHit, so a detail must be read before the next trace.
 * Heights grow downward: a floor has a larger z than its ceiling. The frame-rate clock and the
 * saved hit record are tested without the map.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/support/child.h"
#include "tests/support/world_builder.h"

namespace {

// Gives a tile pixels in the tile store, kept locked (so off the purge list)
// so that it hands them out; ClearTileNodes takes them back.
std::vector<int> gPixelTiles;

// The tile store only borrows the pixels. They belong to a vector in the test, which can therefore
// change single texels between two traces, and the node must be cleared before another test uses
// that tile.
void SetTilePixels(int picnum, uint8_t* pixels) {
  gTileNode[picnum].ptr = pixels;
  gTileNode[picnum].lockCount = 1;
  gPixelTiles.push_back(picnum);
}

void ClearTileNodes() {
  for (int picnum : gPixelTiles) gTileNode[picnum] = CacheNode{};
  gPixelTiles.clear();
}

// A (0,0)-(1024,1024) ceiling 0 floor 8192; B east of it, ceiling 1024 floor
// 7168; C south of A; D far away and unconnected; L a lower room for portals.
class GameUtil : public ::testing::Test {
 protected:
  // The order matters: old map and tile state goes first, all boxes must exist before LinkWalls
  // can join the walls they share, and the walls are looked up last. A touches B along x = 1024
  // and C along y = 1024, while B and C meet only in the corner (1024, 1024).
  void SetUp() override {
    InstallTestTables();
    ClearWorld();
    dbResetWorld();
    ClearTiles();
    ClearTileNodes();
    // The wide-open trace limits. A trace with a range narrows them for its own duration, and the
    // tests check that this value is back afterwards.
    tracelimitx = tracelimity = 0x1FFFFFFF;
    a = AddBox(0, 0, 1024, 1024, 0, 8192);
    b = AddBox(1024, 0, 2048, 1024, 1024, 7168);
    c = AddBox(0, 1024, 1024, 2048, 0, 8192);
    d = AddBox(3000, 0, 4000, 1024, 0, 8192);
    l = AddBox(5000, 0, 6024, 1024, 10000, 20000);
    LinkWalls();
    door = WallAt(a, 1024, 0);
    bEast = WallAt(b, 2048, 0);
    for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
    SetTile(10, 32, 32);
  }
  // The portal tables are global and outlive the fixture. PortalTables.EmptyAtProgramStart fails
  // if a test leaves a marker number behind.
  void TearDown() override {
    for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
    ClearTiles();
    ClearTileNodes();
  }
  // A portal from sector `from` at height fromZ to sector `to` at toZ; both
  // markers sit at the same offset inside their rooms.
  void Portal(bool floor, int from, int32_t fx, int32_t fy, int32_t fromZ, int to, int32_t tx, int32_t ty,
              int32_t toZ) {
    // The two markers own each other, so from either one the partner, and with it the shift
    // between the rooms, can be found. For floor = true, `from` gets the floor entry and `to` the
    // ceiling entry.
    int m = AddSprite(from, fx, fy, fromZ, 0, 0x8000);
    int p = AddSprite(to, tx, ty, toZ, 0, 0x8000);
    sprite[m].owner = int16_t(p);
    sprite[p].owner = int16_t(m);
    (floor ? gFloorPortal : gCeilingPortal)[from] = int16_t(m);
    (floor ? gCeilingPortal : gFloorPortal)[to] = int16_t(p);
  }
  int a = 0, b = 0, c = 0, d = 0, l = 0, door = 0, bEast = 0;
};

// The sector passed in is a guess and is overwritten on success only. These cases cover the guess
// itself, a neighbour of it, and a room that only the scan of the whole map can find.
TEST_F(GameUtil, LocateSector) {
  int s = a;
  EXPECT_EQ(LocateSectorXYZ(512, 512, 4096, &s), 1);
  EXPECT_EQ(s, a);
  EXPECT_EQ(LocateSectorXYZ(1500, 512, 4096, &s), 1);
  EXPECT_EQ(s, b) << "a neighbour";
  s = a;
  EXPECT_EQ(LocateSectorXYZ(3500, 512, 4096, &s), 1);
  EXPECT_EQ(s, d) << "the scan of all sectors";
  s = a;
  EXPECT_EQ(LocateSectorXYZ(9000, 512, 4096, &s), 0);
  EXPECT_EQ(s, a) << "nothing holds it: the guess stays";
  EXPECT_EQ(LocateSectorXYZ(512, 512, 0, &s), 1) << "on the ceiling counts";
  EXPECT_EQ(LocateSectorXYZ(512, 512, 8192, &s), 1) << "on the floor counts";
  EXPECT_EQ(LocateSectorXYZ(512, 512, 8193, &s), 0);
  EXPECT_EQ(LocateSectorXY(512, 512, &s), 1);
  s = a;
  // B's floor is at 7168, so z 7500 lies outside B in the three-dimensional lookup, while the flat
  // lookup ignores the height and accepts it.
  EXPECT_EQ(LocateSectorXYZ(1500, 512, 7500, &s), 0) << "below B's floor";
  EXPECT_EQ(LocateSectorXY(1500, 512, &s), 1);
  EXPECT_EQ(s, b);
  s = 900;
  EXPECT_EQ(LocateSectorXYZ(512, 512, 4096, &s), 1) << "a sector past the map does not hold the point";
  EXPECT_EQ(s, a);
}

// A guess of -1 ends the process with exit code 1, so the call runs in a child and its output is
// searched for the error text.
TEST_F(GameUtil, LocateSectorAssertsOnABadGuess) {
  ChildResult r = RunInChild([] {
    int s = -1;
    LocateSectorXY(0, 0, &s);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("ERROR"), std::string::npos);
}

// Distances are compared in whole steps of 16 units across and 256 in height, and must be less
// than the limit of 10. An offset of -159 still counts as 9 steps because the sign is dropped
// before rounding. Diagonals use the larger step count plus three eighths of the smaller: 7 and 7
// give 7 + 21/8 = 9, near, but 8 and 8 give 8 + 3 = 11, not near.
TEST_F(GameUtil, SpriteNearDistances) {
  int s = AddSprite(a, 512, 512, 8192, 10, 0);
  struct Case {
    int32_t dx, dy, dz;
    bool near;
  } cases[] = {
      {16 * 9, 0, 0, true},   {16 * 10, 0, 0, false}, {-16 * 9 - 15, 0, 0, true},
      {16 * 7, 16 * 7, 0, true},  // octagonal 7 + 2
      {16 * 8, 16 * 8, 0, false}, // octagonal 8 + 3
      {0, 0, -256 * 9, true},     {0, 0, -256 * 10, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(SpriteNear(&sprite[s], 512 + k.dx, 512 + k.dy, 8192 + k.dz, a, 10), k.near)
        << k.dx << "," << k.dy << "," << k.dz;
}

// The points are 100 units apart, 6 steps, so distance never decides here; the wall flag and the
// floor heights do.
TEST_F(GameUtil, SpriteNearNeedsASightLine) {
  int s = AddSprite(a, 1000, 512, 4096, 10, 0);
  EXPECT_TRUE(SpriteNear(&sprite[s], 1100, 512, 4096, b, 10));
  wall[door].flags = kWallBlockSight;
  EXPECT_FALSE(SpriteNear(&sprite[s], 1100, 512, 4096, b, 10));
  wall[door].flags = 0;
  // Only the sprite's top sees over B's raised floor... its centre does not.
  sprite[s].z = 7600;
  // The sprite's z of 7600 is lower than B's floor at 7168, which hides its centre. The height gap
  // of 1600 is 6 steps and still within reach.
  EXPECT_TRUE(SpriteNear(&sprite[s], 1100, 512, 6000, b, 10));
}

// The limit of 4 means 64 units from the wall, on either side of it. Beyond an end the corner
// counts: (-40, -40) is about 57 away and near, (-50, -50) about 71 and not, and (1070, 0) is 46
// past the far end.
TEST_F(GameUtil, WallNearWallHeadingAndNormal) {
  int north = WallAt(a, 0, 0);
  struct Case {
    int32_t x, y;
    bool near;
  } cases[] = {{512, 50, true},  {512, 70, false}, {512, -63, true},    {-40, -40, true},
               {-50, -50, false}, {1070, 0, true},  {1100, 0, false}, {1060, 30, true}};
  for (const Case& k : cases) EXPECT_EQ(WallNear(north, k.x, k.y, 4), k.near) << k.x << "," << k.y;

  EXPECT_EQ(WallHeading(north), 0);
  // This wall runs from (0, 1024) to (0, 0), towards -y. A full circle is 2048 and +y is 512, so
  // -y is 1536.
  EXPECT_EQ(WallHeading(WallAt(a, 0, 1024)), 1536);
  int32_t nx, ny;
  // Normals are 16.16 fixed point, 65536 being 1.0, and point into the wall's own room: +y from
  // the north wall, +x from the west wall.
  WallUnitNormal(north, &nx, &ny);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 65536);
  WallUnitNormal(WallAt(a, 0, 1024), &nx, &ny);
  EXPECT_EQ(nx, 65536);
  EXPECT_EQ(ny, 0);
}

// A range of 0 sets no limit; otherwise it counts 16 units a step from the shooter. B's far wall
// is 2048 - 512 = 1536 away, so range 10 (160 units) falls short and range 100 (1600 units)
// reaches it.
TEST_F(GameUtil, TraceRayKinds) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x101);
  struct Case {
    int32_t dx, dy, dz;
    uint32_t mask;
    int32_t range;
    int kind;
    const char* why;
  } cases[] = {
      {16384, 0, 0, 0x40, 0, kTraceWall, "B's far wall"},
      {16384, 0, 0, 0x40, 10, kTraceNone, "range 160 along the facing"},
      {0, 16384, 0, 0x40, 10, kTraceNone, "the range follows the facing, not the ray"},
      {16384, 0, 0, 0x40, 100, kTraceWall, "range 1600 reaches the far wall"},
      {1, 0, -1024, 0x40, 0, kTraceCeiling, "up"},
      {1, 0, 1024, 0x40, 0, kTraceFloor, "down"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(TraceRay(&sprite[me], 4096, k.dx, k.dy, k.dz, k.mask, k.range), k.kind) << k.why;
    // A trace changes the shooter's flags and the limits while it runs. Leaving either changed
    // would spoil the next trace, so both are checked after each case.
    EXPECT_EQ(sprite[me].flags, 0x101) << "the shooter's flags come back";
    EXPECT_EQ(tracelimitx, 0x1FFFFFFF);
    EXPECT_EQ(tracelimity, 0x1FFFFFFF);
  }
  // The opening between A and B spans B's ceiling at 1024 to its floor at 7168. Height 4096 meets
  // the flagged opening, while 7500 meets the solid step beneath it.
  wall[door].flags = 0x40;
  EXPECT_EQ(TraceRay(&sprite[me], 4096, 16384, 0, 0, 0x40, 0), kTraceMasked) << "inside the opening";
  EXPECT_EQ(gTraceHit.hitwall, door);
  EXPECT_EQ(TraceRay(&sprite[me], 7500, 16384, 0, 0, 0x40, 0), kTraceWall) << "below the opening";
  int other = AddSprite(a, 800, 512, 8192, 10, 0x100);
  // The upper half of the mask selects sprites and the lower half walls: 0x100 there matches the
  // flags of both sprites, so the shooter would qualify too if it were not excluded.
  EXPECT_EQ(TraceRay(&sprite[me], 4096, 16384, 0, 0, 0x1000040, 0), kTraceSprite);
  EXPECT_EQ(gTraceHit.hitsprite, other) << "the shooter itself is never struck";
}

// A struck sprite stops the vector only where its tile has an opaque texel; 255 is the transparent
// colour. Otherwise the trace goes on behind it, here as far as B's east wall.
TEST_F(GameUtil, TraceVectorThroughSpriteTexels) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x100);
  std::vector<uint8_t> pixels(32 * 32, 255);
  SetTile(20, 32, 32);
  SetTilePixels(20, pixels.data());
  int target = AddSprite(a, 800, 512, 8192, 20, 0x100);
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceWall) << "all transparent";
  EXPECT_EQ(gTraceHit.hitwall, bEast);
  // Texels are stored column by column, so the index is column x 32 + row: this one is column 16,
  // row 16.
  pixels[16 * 32 + 16] = 7;  // the texel at the ray's height in the middle column
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceSprite);
  EXPECT_EQ(gTraceHit.hitsprite, target);
  pixels[16 * 32 + 16] = 255;
  EXPECT_EQ(sprite[target].flags, 0x100) << "flags restored after passing it";
  // 100 units to the right of the ray's centre line: column 16 + 100 x 32 / 384.
  pixels[24 * 32 + 16] = 9;
  // The offset of 100 lands in column 16 + 8 = 24, the one just filled. The mirrored offset of
  // -100 falls in a transparent column on the other side and passes.
  EXPECT_EQ(TraceVectorHits(&sprite[me], 100, 0, 16384, 0, 0, 0, 1), kTraceSprite);
  EXPECT_EQ(TraceVectorHits(&sprite[me], -100, 0, 16384, 0, 0, 0, 1), kTraceWall);
  pixels[24 * 32 + 16] = 255;
  sprite[target].flags2 = 8;
  // With 0 as the last argument the sprite stops the vector although its tile is fully transparent
  // again. With 1 the texels decide as before.
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 0), kTraceSprite) << "flags2 bit 3 without bit 0";
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceWall);
  sprite[target].scalex = 0;  // struck dead centre, but no width to find a texel in
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceSprite) << "no scale: solid";
  EXPECT_EQ(sprite[me].flags, 0x100);
}

// Masked walls get the same texel test as sprites. The tile is filled with one value at a time, so
// the result does not depend on which texel the ray meets.
TEST_F(GameUtil, TraceVectorThroughMaskedWalls) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x100);
  std::vector<uint8_t> pixels(8 * 8, 255);
  SetTile(21, 8, 8);
  SetTilePixels(21, pixels.data());
  wall[door].flags = 0x40 | 0x10;
  wall[door].maskpicnum = 21;
  wall[door].scalex = wall[door].scaley = 8;
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceWall) << "transparent: on to B's wall";
  EXPECT_EQ(gTraceHit.hitwall, bEast);
  // The wall is altered while the trace continues past it. If its flags stayed changed, the door
  // would behave differently for whatever came next.
  EXPECT_EQ(wall[door].flags, 0x50) << "the wall's flags come back";
  for (uint8_t& p : pixels) p = 3;
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceMasked);
  EXPECT_EQ(gTraceHit.hitwall, door);
  // The third argument is an offset from the sprite's z, so 3500 - 4096 starts the ray at height
  // 3500, inside the opening, and 7500 - 4096 starts it below B's floor.
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 3500 - 4096, 16384, 0, 0, 0, 1), kTraceMasked);
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 7500 - 4096, 16384, 0, 0, 0, 1), kTraceWall) << "below the opening";
  wall[door].flags = 0x40;
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 0, 1), kTraceWall) << "not masked";
}

TEST_F(GameUtil, TraceVectorSideOffsetAndRange) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x100);
  // Side offset: moved across the facing (angle 0 faces +x, so along y).
  EXPECT_EQ(TraceVectorHits(&sprite[me], 100, 0, 16384, 0, 0, 0, 1), kTraceWall);
  EXPECT_EQ(gTraceHit.hity, 512 + 100);
  // 40 steps are 640 units and end at x = 1152, inside B and well short of its far wall at 2048.
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 16384, 0, 0, 40, 1), kTraceNone) << "range 640";
  EXPECT_EQ(tracelimitx, 0x1FFFFFFF);
}

// The vector reaches A's floor at 8192, continues from L's ceiling at 10000 and ends on L's floor.
// The hit is reported in L's own coordinates, not shifted back to A's.
TEST_F(GameUtil, TraceVectorThroughAFloorPortal) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x100);
  Portal(true, a, 512, 512, 8192, l, 5512, 512, 10000);
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 100, 0, 1024, 0, 1), kTraceFloor);
  EXPECT_EQ(gTraceHit.hitsect, l);
  EXPECT_EQ(gTraceHit.hitz, 20000);
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 100, 0, -1024, 0, 1), kTraceCeiling) << "no ceiling portal in A";
}

// The count of continuations is what ends this trace. When it runs out the answer is that nothing
// was hit, not the last floor passed.
TEST_F(GameUtil, TraceVectorGivesUpAfter256Continuations) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x100);
  // A's floor leads back to its own ceiling: the ray falls for ever.
  Portal(true, a, 512, 512, 8192, a, 512, 512, 0);
  EXPECT_EQ(TraceVectorHits(&sprite[me], 0, 0, 0, 0, 1024, 0, 1), kTraceNone);
}

// The surfaces come back as heights together with what was found there, coded as kHitSector plus
// the sector number. Flags, water depth and portals then move the height away from the plain 0 and
// 8192 of room A.
TEST_F(GameUtil, FloorAndCeilingWithSkyWaterAndPortals) {
  int me = AddSprite(a, 512, 512, 4096, 10, 0x101);
  int32_t cz, ch, fz, fh;
  SpriteFloorCeiling(&sprite[me], &cz, &ch, &fz, &fh, 64, 0x10001);
  EXPECT_EQ(cz, 0);
  EXPECT_EQ(fz, 8192);
  EXPECT_EQ(fh, kHitSector + a);
  EXPECT_EQ(sprite[me].flags, 0x101);

  sector[a].floorflags = 1;
  sector[a].ceilflags = 1;
  SpriteFloorCeiling(&sprite[me], &cz, &ch, &fz, &fh, 64, 0x10001);
  // A sky surface has no height to stand on or bump against, so the extreme values stand for
  // unlimited. The extra bits 0x3000 in the next mask bring the real heights back.
  EXPECT_EQ(fz, 0x7FFFFFFF);
  EXPECT_EQ(cz, INT32_MIN);
  SpriteFloorCeiling(&sprite[me], &cz, &ch, &fz, &fh, 64, 0x13001);
  EXPECT_EQ(fz, 8192);
  EXPECT_EQ(cz, 0);
  sector[a].floorflags = sector[a].ceilflags = 0;

  int x = dbAllocXSector(a);
  xsector[x].waterDepth(2);
  PointFloorCeiling(512, 512, 4096, a, &cz, &ch, &fz, &fh, 64, 0x10001);
  // Each unit of water depth lowers the floor by 1024, so depth 2 adds 2048. It is set to 0 again
  // afterwards to keep it out of the portal sums.
  EXPECT_EQ(fz, 8192 + 2048);
  xsector[x].waterDepth(0);

  Portal(true, a, 512, 512, 8192, l, 5512, 512, 10000);
  PointFloorCeiling(512, 512, 4096, a, &cz, &ch, &fz, &fh, 64, 0x10001);
  // The floor is translated into A's heights: L's 20000 lies 10000 below its own ceiling, which
  // gives 8192 + 10000 = 18192. Looking up from L, A's ceiling becomes 0 + 10000 - 8192 = 1808.
  EXPECT_EQ(fz, 20000 + 8192 - 10000) << "the floor seen through the portal";
  EXPECT_EQ(fh, kHitSector + l);
  EXPECT_EQ(cz, 0);
  PointFloorCeiling(5512, 512, 15000, l, &cz, &ch, &fz, &fh, 64, 0x1);
  EXPECT_EQ(cz, 0 + 10000 - 8192) << "the ceiling seen through the portal";
  EXPECT_EQ(ch, kHitSector + a);

  // With no sector there is nothing to stand on: the hit is -1 and the floor is at the largest
  // value.
  PointFloorCeiling(512, 512, 4096, -1, &cz, &ch, &fz, &fh, 64, 0x10001);
  EXPECT_EQ(fh, -1);
  EXPECT_EQ(fz, INT32_MAX);
}

// Position and sector are updated in place, and the return value is 0 for a free move or kHitWall
// plus the wall that stopped it. The first move passes through the door, so the sector changes
// from A to B.
TEST_F(GameUtil, MoveWithClip) {
  int32_t x = 512, y = 512, z = 4096;
  int s = a;
  EXPECT_EQ(MoveWithClip(&x, &y, &z, &s, 600, -100, 64, 1024, 1024, 0x10001), 0);
  EXPECT_EQ(x, 1112);
  EXPECT_EQ(y, 412);
  EXPECT_EQ(s, b);
  EXPECT_EQ(MoveWithClip(&x, &y, &z, &s, 2000, 0, 64, 1024, 1024, 0x10001), kHitWall + bEast);
  // Outside every sector: the position is put back and the sector kept.
  x = 9000, y = 9000, z = 77;
  s = a;
  MoveWithClip(&x, &y, &z, &s, 100, 0, 64, 1024, 1024, 0x10001);
  EXPECT_EQ(x, 9000);
  EXPECT_EQ(z, 77);
  EXPECT_EQ(s, a);
}

// The sector list starts with the origin and ends with -1, and the count leaves out that end mark.
// Radius 4 is 64 units: the door is 512 away from the room's centre, but only 24 from x = 1000.
TEST_F(GameUtil, CollectBlastSectors) {
  int16_t list[kMaxSectors];
  int16_t walls[512];
  uint8_t map[128];
  EXPECT_EQ(CollectBlastSectors(a, 512, 512, 4, list, map, walls), 1);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], -1);
  EXPECT_EQ(walls[0], -1);
  // One bit for each sector, in bytes of eight, so 128 bytes cover 1024 sectors.
  EXPECT_EQ(map[0], 1 << a);

  // Walls are reported only if they react to being shot and are still off. The map and the wall
  // list may each be null when the caller does not need them.
  int xw = dbAllocXWall(door);
  xwall[xw].onShot(1);
  EXPECT_EQ(CollectBlastSectors(a, 1000, 512, 4, list, map, walls), 2);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], -1);
  EXPECT_EQ(map[0], (1 << a) | (1 << b));
  EXPECT_EQ(walls[0], door);
  EXPECT_EQ(walls[1], -1);
  xwall[xw].state(1);
  CollectBlastSectors(a, 1000, 512, 4, list, nullptr, walls);
  EXPECT_EQ(walls[0], -1) << "a wall that is on does not react";
  // The end mark takes a place of its own, so B is dropped here although the blast reaches it.
  EXPECT_EQ(CollectBlastSectors(a, 1000, 512, 4, list, nullptr, nullptr, 2), 1) << "capacity 2: one sector and -1";
  EXPECT_EQ(list[1], -1);
}

// The border between A and B is split at (1024, 100). The point (1000, 600) is 24 units from the
// long piece but about 500 from the short one, which comes first in A's wall order and alone
// decides about B.
TEST(CollectBlast, OnlyTheFirstWallToASectorCounts) {
  InstallTestTables();
  ClearWorld();
  dbResetWorld();
  int a = AddSector({{{0, 0}, {1024, 0}, {1024, 100}, {1024, 1024}, {0, 1024}}}, 0, 8192);
  int b = AddSector({{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}, {1024, 100}}}, 0, 8192);
  LinkWalls();
  int16_t list[8];
  // Near the second wall to B only: B was reached first through the far one.
  EXPECT_EQ(CollectBlastSectors(a, 1000, 600, 4, list, nullptr, nullptr), 1);
  EXPECT_EQ(CollectBlastSectors(a, 1000, 60, 4, list, nullptr, nullptr), 2);
  EXPECT_EQ(list[1], b);
}

TEST(PortalTables, EmptyAtProgramStart) {
  // Whatever ran before it in the process: the fixtures that scan levels
  // with portals clear the tables when they end.
  for (int i = 0; i < kMaxSectors; i++) {
    ASSERT_EQ(gFloorPortal[i], -1);
    ASSERT_EQ(gCeilingPortal[i], -1);
  }
}

// The rate is 7680 divided by the clock time since the entry stored 64 calls earlier. After a
// reset the entries are 0, so the first call at clock 4 gives 7680 / 4.
TEST(FrameRate, ScriptedClock) {
  ResetFrameRate();
  gLogicClock = 0;
  for (int i = 1; i <= 64; i++) {
    gLogicClock += 4;
    MeasureFrameRate();
    if (i == 1) {
      EXPECT_EQ(gFrameRate, 7680 / 4);
    }
  }
  gLogicClock += 4;
  MeasureFrameRate();
  // The clock is at 260 and the oldest entry is 4: 7680 / 256 = 30. That call replaced the oldest
  // entry, so the next one measures from 8.
  EXPECT_EQ(gFrameRate, 30) << "64 frames over 256 clock units";
  MeasureFrameRate();  // the clock has not moved since that entry was stored
  EXPECT_EQ(gFrameRate, 7680 / (260 - 8));
  gLogicClock = 0;
  ResetFrameRate();
  EXPECT_EQ(gFrameRate, 0) << "nothing measured since";
}

// Three 16-bit numbers come first, then three 32-bit ones at offsets 6, 10 and 14: 3 x 2 + 3 x 4 =
// 18 bytes. The lowest byte goes first, so byte 10 is 0x78 and byte 17 is the top byte of hitz.
TEST(TraceHitRecord, EighteenBytesLittleEndian) {
  TraceHit h{3, -1, 4095, -2, 0x12345678, 7};
  uint8_t buf[kTraceHitSize];
  TraceHitWrite(h, buf);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[2], 0xFF);
  EXPECT_EQ(buf[6], 0xFE);
  EXPECT_EQ(buf[10], 0x78);
  EXPECT_EQ(buf[17], 0);
  TraceHit r{};
  TraceHitRead(&r, buf);
  EXPECT_EQ(r.hitsprite, 4095);
  EXPECT_EQ(r.hitwall, -1);
  EXPECT_EQ(r.hitx, -2);
  EXPECT_EQ(r.hity, 0x12345678);
  EXPECT_EQ(r.hitz, 7);
}

}  // namespace

namespace {

TEST_F(GameUtil, UncalledHelpers) {
  EXPECT_TRUE(SectorsAdjacent(a, b));
  EXPECT_TRUE(SectorsAdjacent(c, a));
  // A shared corner does not make neighbours, and -1 is a legal argument that matches nothing.
  EXPECT_FALSE(SectorsAdjacent(b, c));
  EXPECT_FALSE(SectorsAdjacent(a, -1));

  EXPECT_TRUE(PointNear(0, 0, 0, 16 * 9, 0, 256 * 9, 10));
  EXPECT_FALSE(PointNear(0, 0, 0, 16 * 8, 16 * 8, 0, 10));

  EXPECT_EQ(SegmentDistance(500, 100, 0, 0, 1000, 0), 100);
  EXPECT_EQ(SegmentDistance(500, -100, 0, 0, 1000, 0), -1) << "behind it";
  // Beyond the end the distance goes to the end point, again as the larger part plus three eighths
  // of the smaller: 100 + 240/8 = 130.
  EXPECT_EQ(SegmentDistance(1100, 80, 0, 0, 1000, 0), 100 + (3 * 80 >> 3)) << "past the end";

  int16_t list[8];
  // The walls to B end at (1024, 1024) for A's door; C is reached through
  // A's south wall, which ends at (0, 1024).
  EXPECT_EQ(CollectSectorsInRadius(a, 1000, 1000, 4, list), 2);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list[2], -1);
  // From the centre both wall ends are about 724 away, far over the 64 units, so the origin stands
  // alone.
  EXPECT_EQ(CollectSectorsInRadius(a, 512, 512, 4, list), 1);
}


// The crossing is start + t x direction, with t in 16.16. The first ray needs t = 2 to cover 512
// units, so its height is 2 x 128.
TEST_F(GameUtil, RayCrossesSegment) {
  int32_t x, y, z;
  EXPECT_TRUE(RayCrossesSegment(512, 512, 0, 256, 0, 128, 1024, 0, 1024, 1024, &x, &y, &z));
  EXPECT_EQ(x, 1024);
  EXPECT_EQ(y, 512);
  EXPECT_EQ(z, 256) << "height interpolated along the ray";
  // Five and a bit lengths of the ray: the 16.16 parameter truncates.
  EXPECT_TRUE(RayCrossesSegment(512, 512, 0, 100, 0, 50, 1024, 0, 1024, 1024, &x, &y, &z));
  // t is 5.12 but is cut to 335544/65536, so 100 x t gives 511 instead of 512 and 50 x t gives 255
  // instead of 256.
  EXPECT_EQ(x, 1023);
  EXPECT_EQ(z, 255);
  EXPECT_TRUE(RayCrossesSegment(512, 512, 0, 100, 0, 0, 1024, 1024, 1024, 0, &x, &y, &z)) << "from behind";
  EXPECT_FALSE(RayCrossesSegment(512, 512, 0, -100, 0, 0, 1024, 0, 1024, 1024, &x, &y, &z)) << "pointing away";
  EXPECT_FALSE(RayCrossesSegment(512, 512, 0, 0, 100, 0, 1024, 0, 1024, 1024, &x, &y, &z)) << "parallel";
  // A corner belongs to the wall that starts there and not to the one that ends there, so a ray
  // through a joint of two walls crosses one of them, not both or neither.
  EXPECT_TRUE(RayCrossesSegment(0, 0, 0, 100, 0, 0, 1024, 0, 1024, 1024, &x, &y, &z)) << "the start counts";
  EXPECT_FALSE(RayCrossesSegment(0, 0, 0, 100, 0, 0, 1024, 1024, 1024, 0, &x, &y, &z)) << "the end does not";
  // Far coordinates: the products need more than 64 bits.
  EXPECT_TRUE(RayCrossesSegment(-2000000000, 0, 0, 2000000000, 1, 0, 1000000000, -2000000000, 1000000000,
                                2000000000, &x, &y, &z));
  EXPECT_EQ(x, 1000000000);
  // t is 1.5 here, and the y step of 1 x 1.5 is cut to 1.
  EXPECT_EQ(y, 1);
}

// Walls alone decide in this test, since no portals are set: the line must pass through linked
// openings, within their heights, and end in the sector named for the target.
TEST_F(GameUtil, PortalLineOfSightThroughWalls) {
  EXPECT_TRUE(PortalLineOfSight(512, 512, 4096, a, 1500, 512, 4096, b));
  EXPECT_TRUE(PortalLineOfSight(512, 512, 4096, a, 512, 1500, 4096, c));
  EXPECT_FALSE(PortalLineOfSight(512, 512, 512, a, 1500, 512, 512, b)) << "above B's ceiling";
  EXPECT_FALSE(PortalLineOfSight(512, 512, 4096, a, 3500, 512, 4096, d)) << "an unconnected room";
  EXPECT_FALSE(PortalLineOfSight(512, 512, 4096, -1, 1500, 512, 4096, b));
  wall[door].flags = 0x20;
  EXPECT_FALSE(PortalLineOfSight(512, 512, 4096, a, 1500, 512, 4096, b)) << "a sight-blocking wall";
}

// Both points are given in the coordinates of the start sector. A's (600, 9000) is therefore L's
// (5400, 10808), since the markers differ by 4800 in x and by 1808 in height; x = 1200 becomes
// 6000, just inside L's edge at 6024.
TEST_F(GameUtil, PortalLineOfSightThroughAFloorPortal) {
  // A's floor (8192) leads to L's ceiling (10000); L is 4800 east of A.
  EXPECT_FALSE(PortalLineOfSight(512, 512, 4000, a, 600, 512, 9000, l)) << "no portal yet";
  Portal(true, a, 512, 512, 8192, l, 5312, 512, 10000);
  struct Case {
    int32_t x1, z1, x2, z2;
    bool want;
    const char* why;
  } cases[] = {
      {512, 4000, 600, 9000, true, "the end lies under A's floor"},
      {512, 4000, 512, 9000, true, "straight down"},
      {900, 7000, 1200, 12000, true, "below the floor where it meets A's east wall"},
      {512, 4000, 600, 30000, false, "below L's floor"},
      {512, 4000, 600, 4000, false, "the end stays in A"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(PortalLineOfSight(k.x1, 512, k.z1, a, k.x2, 512, k.z2, l), k.want) << k.why;
  // The same rule from the other side: in A this target is at x = 600 and z = 9000 - 1808 = 7192,
  // above A's floor.
  EXPECT_TRUE(PortalLineOfSight(5500, 512, 12000, l, 5400, 512, 9000, a)) << "up through L's ceiling";
  EXPECT_TRUE(PortalLineOfSight(512, 512, 4000, a, 600, 512, 4000, a));
  EXPECT_FALSE(PortalLineOfSight(512, 512, 4000, a, 600, 512, -100, a)) << "A's ceiling has no portal";
  // lineofsight itself stops at the floor.
  EXPECT_EQ(lineofsight(900, 512, 7000, a, 1200, 512, 12000, l), 0);
}

}  // namespace
