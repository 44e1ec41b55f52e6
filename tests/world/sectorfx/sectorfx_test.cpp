/*
 * Checks sector lighting, texture panning and the lists that drive both, plus the packed sector
 * groups. Tests set fields on extended records, call CollectSectorEffects, run an update and
 * compare shades, palettes or pan positions. Collecting has to come after amplitudes and speeds
 * are set, because a record without them is left out of the lists. Light follows gGameClock, which
 * tests set directly, while panning advances one step per update call.
 */
#include <gtest/gtest.h>

#include "src/sectorfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/world/sectorfx/sector_world.h"

namespace {

// Weights each entry by its position, counted from 1, so that swapped entries show up as well as
// changed ones: {1, 2} gives 5 but {2, 1} gives 4.
int WeightedSum(const uint8_t* t, int n) {
  int s = 0;
  for (int i = 0; i < n; i++) s += (i + 1) * t[i];
  return s;
}

TEST(SectorLight, FlickerTablesMatchTheirDesign) {
  EXPECT_EQ(WeightedSum(kFlicker6, 64), 1081);
  EXPECT_EQ(WeightedSum(kFlicker7, 64), 4047);
  EXPECT_EQ(WeightedSum(kFlicker8, 64), 6287);
  EXPECT_EQ(WeightedSum(kFlicker9, 128), 2621);
  EXPECT_EQ(WeightedSum(kFlicker10, 64), 1703);
}

// Fractions round down, not toward zero: wave 3 at phase 2047 comes to 63.97 for amplitude 64 and
// gives 63, while for -64 it gives -64.
TEST(SectorLight, WaveShapesAtKeyPhases) {
  SectorWorld world;  // fills the cosine table
  struct Case {
    int wave, p, a, want;
  } cases[] = {
      {0, 1536, 64, 64},   {0, 0, -64, -64},
      {1, 0, 64, 0},       {1, 1023, 64, 0},     {1, 1024, 64, 64},   {1, 2047, -64, -64},
      {2, 0, 64, 64},      {2, 1024, 64, 0},     {2, 2047, 64, 63},   {2, 2047, -64, -64},
      {3, 0, 64, 0},       {3, 1024, 64, 32},    {3, 2047, 64, 63},   {3, 2047, -64, -64},
      {4, 0, 64, 63},      {4, 2047, 64, 0},     {4, 1024, -64, -32},
      {5, 0, 64, 32},      {5, 512, 64, 64},     {5, 1536, 64, 0},    {5, 512, -64, -64},
      {6, 0, 64, 0},       {6, 64, 64, 64},      {6, 2047, -64, -64},
      {7, 0, 64, 16},      {7, 64, 64, 64},      {7, 2047, -64, -32},
      {8, 0, 64, 64},      {8, 1536, 64, 0},
      {9, 0, 64, 0},       {9, 256, 64, 64},     {9, 1024, 64, 0},    {9, 2047, -64, 0},
      {10, 0, 64, 64},     {10, 96, 64, 48},     {10, 1024, 64, 0},   {10, 0, -64, -64},
      {11, 0, 64, 0},      {11, 256, 64, 64},    {11, 512, 64, 0},    {11, 1024, 64, 0},  {11, 256, -64, -64},
      {12, 512, 64, 0},    {15, 1024, -64, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetWaveValue(c.wave, c.p, c.a), c.want) << "wave " << c.wave << " p " << c.p << " a " << c.a;
}

class LightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = world.AddRoom(0, 0, 1024, -8192, 0);
    x = world.AddXSector(s);
    sector[s].floorshading = 10;
    sector[s].ceilshading = 4;
    // Walls 0 to 3 are this room's because it is the first one built; differing shades show that
    // each is offset from its own value.
    for (int w = 0; w < 4; w++) wall[w].shading = int8_t(w);
    x->lightAmplitude(20);
    x->lightWave(0);
    x->lightAlways(1);
    x->lightFloor(1);
    x->lightCeiling(1);
    x->lightWalls(1);
    CollectSectorEffects();
  }
  SectorWorld world;
  int s = -1;
  XSector* x = nullptr;
};

// The amount applied is kept in lightShade and taken off at the next update, so the floor goes 10,
// 30, 30 and not 10, 30, 50.
TEST_F(LightTest, OffsetIsUndoneBeforeItIsAppliedAgain) {
  UpdateSectorShading();
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorshading, 30);
  EXPECT_EQ(sector[s].ceilshading, 24);
  for (int w = 0; w < 4; w++) EXPECT_EQ(wall[w].shading, w + 20);
  EXPECT_EQ(x->lightShade(), 20);
}

TEST_F(LightTest, NoMotionRestoresTheDesignedShades) {
  UpdateSectorShading();
  x->lightAlways(0);
  x->motion(0);
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorshading, 10);
  EXPECT_EQ(sector[s].ceilshading, 4);
  for (int w = 0; w < 4; w++) EXPECT_EQ(wall[w].shading, w);
  EXPECT_EQ(x->lightShade(), 0);
  x->motion(32768);  // half strength
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorshading, 20);
}

// 120 + 20 is clamped to 127, but undoing subtracts the full 20 and leaves 107.
TEST_F(LightTest, ClampedShadeDoesNotComeBackExactly) {
  sector[s].floorshading = 120;
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorshading, 127);
  UndoSectorShading();
  EXPECT_EQ(sector[s].floorshading, 107);
}

// Rate 16 advances the phase by 16 per clock unit, so the 2048 steps of a period take 128 units
// and the lit half begins at phase 1024, clock 64.
TEST_F(LightTest, SquareWaveLightsHalfThePeriod) {
  x->lightWave(1);
  x->lightRate(16);  // one period every 128 clock units
  int lit = 0;
  for (int clock = 0; clock < 128; clock++) {
    gGameClock = clock;
    UpdateSectorShading();
    if (sector[s].floorshading == 30) lit++;
    else EXPECT_EQ(sector[s].floorshading, 10);
    EXPECT_EQ(sector[s].floorshading == 30, clock >= 64) << clock;
  }
  EXPECT_EQ(lit, 64);
}

// Palettes are exchanged, not copied: while lit the sector shows 5 and the record keeps the
// sector's own 1, so swapping again restores both.
TEST_F(LightTest, PalettesSwapOnlyWhileLit) {
  x->lightWave(1);
  x->lightRate(16);
  x->lightWalls(1);
  x->lightPalettes(1);
  x->lightFloorPalette(5);
  x->lightCeilPalette(6);
  sector[s].floorlookup = 1;
  sector[s].ceillookup = 2;
  gGameClock = 0;  // offset 0
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorlookup, 1);
  EXPECT_EQ(sector[s].ceillookup, 2);
  gGameClock = 64;  // second half: lit
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorlookup, 5);
  EXPECT_EQ(sector[s].ceillookup, 6);
  EXPECT_EQ(x->lightFloorPalette(), 1);
  EXPECT_EQ(wall[0].lookup, 5);
  gGameClock = 0;
  UpdateSectorShading();
  EXPECT_EQ(sector[s].floorlookup, 1);
  EXPECT_EQ(sector[s].ceillookup, 2);
  EXPECT_EQ(x->lightFloorPalette(), 5);
}

// Records are made for sectors 3, 1 and 0 in turn, yet the lit list runs 0, 3: it follows sector
// order, not allocation order. Negative amplitudes and speeds count as effects.
TEST(SectorEffects, ListsHoldOnlyRecordsWithEffectsInOrder) {
  SectorWorld world;
  for (int i = 0; i < 4; i++) world.AddRoom(i * 2048, 0, 1024, -8192, 0);
  world.AddXSector(3)->lightAmplitude(5);
  world.AddXSector(1)->scrollSpeed(2);
  world.AddXSector(0)->lightAmplitude(-3);
  world.AddXSector(2);  // nothing
  world.AddXWall(9)->scrollSpeedY(-1);
  world.AddXWall(2)->scrollSpeedX(1);
  world.AddXWall(5);
  CollectSectorEffects();
  ASSERT_EQ(gLitXSectorCount, 2);
  EXPECT_EQ(gLitXSectors[0], sector[0].extra);
  EXPECT_EQ(gLitXSectors[1], sector[3].extra);
  ASSERT_EQ(gPanXSectorCount, 1);
  EXPECT_EQ(gPanXSectors[0], sector[1].extra);
  ASSERT_EQ(gPanXWallCount, 2);
  EXPECT_EQ(gPanXWalls[0], wall[2].extra);
  EXPECT_EQ(gPanXWalls[1], wall[9].extra);
}

class PanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = world.AddRoom(0, 0, 1024, -8192, 0);
    x = world.AddXSector(s);
    sector[s].floorpicnum = 1;
    sector[s].ceilpicnum = 1;
    tilesizelog[1] = 0x66;  // 64 x 64
    tilesizelog[2] = 0x77;  // 128 x 128
    x->scrollSpeed(1);
    x->scrollAngle(1024);  // the pan angle becomes 0
    x->scrollAlways(1);
    x->scrollFloor(1);
    x->scrollCeiling(1);
  }
  // Collecting on each call picks up wall records a test adds after SetUp. Pan positions carry
  // over from one call to the next.
  void Ticks(int n) {
    CollectSectorEffects();
    for (int i = 0; i < n; i++) UpdateSectorScrolling();
  }
  SectorWorld world;
  int s = -1;
  XSector* x = nullptr;
};

// Speed 1 adds 64 to a fraction of 256 per tick: one tick leaves 64 and no whole texel, eight make
// 512, which is two texels.
TEST_F(PanTest, FloorAndCeilingPanAQuarterTexelPerTick) {
  Ticks(1);
  EXPECT_EQ(sector[s].floorpanx, 0);
  EXPECT_EQ(x->floorScrollFracX(), 64);
  Ticks(7);
  EXPECT_EQ(sector[s].floorpanx, 2);
  EXPECT_EQ(sector[s].ceilpanx, 2);
  EXPECT_EQ(sector[s].floorpany, 0);
  EXPECT_EQ(sector[s].ceilpany, 0);
}

TEST_F(PanTest, TurnAndDoubleBitsActPerSurface) {
  sector[s].floorflags = 0x40;  // turned by a quarter: moves along y only
  sector[s].ceilflags = 0x08;   // doubled texels
  Ticks(8);
  EXPECT_EQ(sector[s].floorpanx, 0);
  EXPECT_EQ(sector[s].floorpany, 2);
  EXPECT_EQ(sector[s].ceilpanx, 4);
  EXPECT_EQ(sector[s].ceilpany, 0);
}

// The three runs add up: no motion moves nothing, full motion two texels, half motion one more,
// giving 3.
TEST_F(PanTest, MotionScalesSpeedUnlessItIsFull) {
  x->scrollAlways(0);
  x->motion(0);
  Ticks(8);
  EXPECT_EQ(sector[s].floorpanx, 0);
  x->motion(65536);
  Ticks(8);
  EXPECT_EQ(sector[s].floorpanx, 2);
  x->motion(32768);
  Ticks(8);
  EXPECT_EQ(sector[s].floorpanx, 3);
}

// At the same speed a 64-wide tile moves 2 in eight ticks and a 128-wide one moves 1. Pan is a
// byte, so -2 wraps to 254.
TEST_F(PanTest, WallPanningDividesByTheTileSize) {
  XWall* a = world.AddXWall(0);
  XWall* b = world.AddXWall(1);
  wall[0].picnum = 1;
  wall[1].picnum = 2;
  a->scrollSpeedX(1);
  a->scrollSpeedY(-1);
  a->scrollAlways(1);
  b->scrollSpeedX(1);
  b->scrollAlways(1);
  Ticks(8);
  EXPECT_EQ(wall[0].panx, 2);
  EXPECT_EQ(wall[0].pany, uint8_t(-2));
  EXPECT_EQ(wall[1].panx, 1);
  EXPECT_EQ(wall[1].pany, 0);
}

// Groups share one run of values, so appending to group 0 shifts group 1: 10, 20 ends as 10, 11,
// 12, 20, 21. Appending to a group not yet added is refused.
TEST(SectorGroups, AppendMovesLaterGroupsUp) {
  SectorGroupList list;
  EXPECT_EQ(list.AddGroup(10), 0);
  EXPECT_EQ(list.AddGroup(20), 1);
  EXPECT_TRUE(list.Append(0, 11));
  EXPECT_TRUE(list.Append(1, 21));
  EXPECT_TRUE(list.Append(0, 12));
  EXPECT_FALSE(list.Append(2, 0));
  ASSERT_EQ(list.Length(0), 3);
  ASSERT_EQ(list.Length(1), 2);
  EXPECT_EQ(list.At(0, 2), 12);
  EXPECT_EQ(list.At(1, 0), 20);
  EXPECT_EQ(list.At(1, 1), 21);
  for (int i = 2; i < SectorGroupList::kMaxGroups; i++) EXPECT_EQ(list.AddGroup(int16_t(i)), i);
  EXPECT_EQ(list.AddGroup(99), -1);
  for (int i = 0; i < SectorGroupList::kMaxValues; i++) list.Append(5, 1);
  // 35 values are held before the loop: 3 and 2 in the first two groups and one in each other.
  // Group 5 takes all the remaining room on top of its own one, and further appends add nothing.
  EXPECT_EQ(list.Length(5), SectorGroupList::kMaxValues - 35 + 1);
  list.Clear();
  EXPECT_EQ(list.groupCount(), 0);
}

}  // namespace
