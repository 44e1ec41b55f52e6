/*
 * Checks the fire effect from the building of its tables through single steps to updates driven by
 * the clock. A step copies a randomly chosen source pattern into the bottom rows, lets heat rise
 * and cool through a table, and paints the field into the fire tile through the colour map. These
 * tables are globals, so the fixture resets the map, the step time and the shift generator before
 * a test and removes the tile afterwards. A test either calls fireStartup to build the tables or
 * fills them with SeedField before it steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/fire.h"
#include "src/lib/crc32.h"
#include "src/lib/misc.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/support/child.h"
#include "tests/world/sectorfx/sector_world.h"

namespace {

// Fills the field with a pattern that has hot and cool cells everywhere.
void SeedField() {
  // The product wraps at 32 bits and its top byte is used, which scatters neighbouring cells: cell
  // 1 gets 158 and cell 2 gets 60.
  for (int i = 0; i < kFireSize * kFireRows; i++) gFireHeat[i] = uint8_t((i * 2654435761u) >> 24);
  for (int r = 0; r < kFireSourceRows; r++)
    for (int x = 0; x < kFireSize; x++) gFireSource[r][x] = uint8_t(r * 16 + x);
  // These are the values fireStartup is expected to build: sums below 10 cool to 0, 10 gives 1 and
  // 1023 gives 254.
  for (int i = 0; i < kFireCoolSize; i++) gFireCool[i] = uint8_t(i < 6 ? 0 : (i - 6) / 4);
}

class FireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The map reverses the colours, so heat painted without going through it would show as a wrong
    // pixel.
    for (int i = 0; i < 256; i++) identity[i] = uint8_t(255 - i);
    gFireColorMap = nullptr;
    gFireLastStep = 0;
    SetShiftRandomSeed(1);
    ResetGameArchive();  // the tile cache lives in the resource heap
  }
  void TearDown() override {
    tileEvict(kFireTile);
    tilewidth[kFireTile] = tileheight[kFireTile] = 0;
    gFireColorMap = nullptr;
  }
  SectorWorld world;
  uint8_t identity[256];
};

TEST_F(FireTest, StartupBuildsTheTablesFromTheGameGenerator) {
  ReopenKitArchive();
  gameSrand(1234);
  // The state is kept so that the draws of fireStartup can be repeated and compared one by one.
  uint32_t before = gameRandState();
  fireStartup();
  ASSERT_NE(gFireColorMap, nullptr);
  for (int i = 0; i < 10; i++) EXPECT_EQ(gFireCool[i], 0) << i;
  EXPECT_EQ(gFireCool[10], 1);
  EXPECT_EQ(gFireCool[1023], 254);
  // One draw per column pair, row after row; the steps draw nothing more.
  uint32_t after = gameRandState();
  gameSetRandState(before);
  for (int r = 0; r < kFireSourceRows; r++)
    for (int x = 0; x < kFireSize; x += 2) {
      uint8_t v = uint8_t(gameRand());
      ASSERT_EQ(gFireSource[r][x], v);
      ASSERT_EQ(gFireSource[r][x + 1], v);
    }
  // Equal states at the end mean that startup drew nothing beyond the source rows.
  EXPECT_EQ(gameRandState(), after);
}

TEST_F(FireTest, TheTileAfterSomeStepsIsTheSameEveryRun) {
  ReopenKitArchive();
  auto run = [] {
    // Both generators are seeded because startup fills the source from the game generator, while
    // the steps choose patterns with the shift generator.
    gameSrand(77);
    SetShiftRandomSeed(1);
    tileCreateBlank(kFireTile, kFireSize, kFireSize, 0, 0);
    fireStartup();
    for (int i = 0; i < 50; i++) fireStep();
    return ComputeCRC32(tileFetch(kFireTile), kFireSize * kFireSize);
  };
  uint32_t first = run();
  uint32_t heat = ComputeCRC32(gFireHeat, sizeof gFireHeat);
  EXPECT_EQ(run(), first);
  EXPECT_EQ(ComputeCRC32(gFireHeat, sizeof gFireHeat), heat);
  // The field itself depends only on the two generators' seeds.
  EXPECT_EQ(heat, 2739648157u);
}

TEST_F(FireTest, OneStepMatchesTheRuleOnTheFieldBeforeTheStep) {
  SeedField();
  std::vector<uint8_t> old(gFireHeat, gFireHeat + sizeof gFireHeat);
  SetShiftRandomSeed(7);
  // The draw predicts which source pattern the step will choose. The generator is seeded again
  // before fireStep so that the step draws the same number.
  int r = ShiftRandom() & 15;
  // The source goes into the bottom rows before the heat is computed, so the cells just above
  // already see the new pattern.
  for (int row = 132; row < kFireRows; row++) std::memcpy(&old[row * kFireSize], gFireSource[r], kFireSize);
  SetShiftRandomSeed(7);
  fireStep();
  int hot = 0;
  for (int i = 0; i < 132 * kFireSize; i++) {
    auto at = [&](int row, int dx) { return int(old[i + row * kFireSize + dx]); };
    // A cell looks at the rows below it. If all its neighbours are 90, the sum is 360 and the cell
    // becomes 88. If all are 100, the cell two rows down is above 96, the wider sum 800 is halved
    // to 400, and the result is 98. The largest halved sum is 1020, which still lies inside the
    // cooling table.
    int sum = at(2, 0) <= 96 ? at(1, -1) + at(1, 0) + at(1, 1) + at(2, 0)
                             : (at(1, -1) + at(1, 0) + at(1, 1) + 2 * at(2, 0) + at(2, -1) + at(2, 1) + at(3, 0)) >> 1;
    hot += at(2, 0) > 96;
    ASSERT_EQ(gFireHeat[i], gFireCool[sum]) << "cell " << i;
  }
  // This makes sure that the pattern really exercised the hot branch.
  EXPECT_GT(hot, 1000);
  for (int row = 132; row < kFireRows; row++)
    EXPECT_EQ(std::memcmp(&gFireHeat[row * kFireSize], gFireSource[r], kFireSize), 0);
}

TEST_F(FireTest, PaintsColumnByColumnThroughTheMap) {
  SeedField();
  uint8_t* tile = tileCreateBlank(kFireTile, kFireSize, kFireSize, 0, 0);
  ASSERT_NE(tile, nullptr);
  gFireColorMap = identity;
  fireStep();
  tile = tileFetch(kFireTile);
  // The tile is stored by columns and the field by rows, so the two indices change places.
  for (int x = 0; x < kFireSize; x++)
    for (int y = 0; y < kFireSize; y++)
      ASSERT_EQ(tile[x * kFireSize + y], 255 - gFireHeat[y * kFireSize + x]) << x << "," << y;
}

TEST_F(FireTest, ATileOfAnotherSizeIsLeftAlone) {
  SeedField();
  uint8_t* tile = tileCreateBlank(kFireTile, 64, 64, 0, 0);
  std::memset(tile, 7, 64 * 64);
  gFireColorMap = identity;
  fireStep();
  tile = tileFetch(kFireTile);
  for (int i = 0; i < 64 * 64; i++) ASSERT_EQ(tile[i], 7);
  tileEvict(kFireTile);
  tilewidth[kFireTile] = tileheight[kFireTile] = 0;
  fireStep();  // no tile at all: nothing to paint
}

TEST_F(FireTest, UpdateStepsAtMostOncePerTwoClockUnits) {
  SeedField();
  auto steps = [] {
    static uint32_t last = 0;
    uint32_t now = ComputeCRC32(gFireHeat, sizeof gFireHeat);
    bool changed = now != last;
    last = now;
    return changed;
  };
  // The first call only records the present field, so that later calls report changes made since
  // then.
  steps();
  gGameClock = 10;
  fireUpdate();
  EXPECT_TRUE(steps());
  EXPECT_EQ(gFireLastStep, 10);
  // Two units after the last step is still too early, and the step time must stay at 10. At 13 the
  // difference is 3 and a step is due.
  gGameClock = 12;
  fireUpdate();
  EXPECT_FALSE(steps());
  EXPECT_EQ(gFireLastStep, 10);
  gGameClock = 13;
  fireUpdate();
  EXPECT_TRUE(steps());
  // A clock behind the last step counts as due at once. Otherwise the fire would stand still until
  // the clock had passed the old time again.
  gGameClock = 5;  // the clock was reset
  fireUpdate();
  EXPECT_TRUE(steps());
  EXPECT_EQ(gFireLastStep, 5);
}

TEST_F(FireTest, MissingColourMapIsFatal) {
  ResetGameArchive();
  gSysRes.Open(nullptr, nullptr);  // an empty archive
  // The fatal error ends the process with exit code 1, so it runs in a child to keep the test
  // program alive.
  ChildResult r = RunInChild([] { fireStartup(); });
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("RFIRE.CLU not found"), std::string::npos) << r.out;
}

}  // namespace
