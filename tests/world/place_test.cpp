// The engine's placesprite over the game's sprite lists, which it moves
// through the game's hook.
#include <gtest/gtest.h>

#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "tests/support/world_builder.h"

namespace {

// Room A (0,0)-(1024,1024) with room B east of it.
class Place : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTestTables();
    ClearWorld();
    dbResetWorld();
    a = AddBox(0, 0, 1024, 1024, 0, 8192);
    b = AddBox(1024, 0, 2048, 1024, 0, 8192);
    LinkWalls();
    first = AddSprite(a, 100, 100, 8192, 0, 0);
    second = AddSprite(a, 200, 200, 8192, 0, 0);
  }
  int a = 0, b = 0, first = 0, second = 0;
};

TEST_F(Place, SameSectorKeepsTheListsUntouched) {
  EXPECT_EQ(placesprite(first, 900, 800, 4000), 0);
  EXPECT_EQ(sprite[first].x, 900);
  EXPECT_EQ(sprite[first].y, 800);
  EXPECT_EQ(sprite[first].z, 4000);
  EXPECT_EQ(sprite[first].sectnum, a);
  // The game's move would have sent it to the tail of the list.
  EXPECT_EQ(sectorfirstsprite[a], first) << "the game's hook was not called";
  EXPECT_EQ(sectornextsprite[first], second);
}

TEST_F(Place, IntoANeighbourMovesItThroughTheGamesHook) {
  EXPECT_EQ(placesprite(first, 1500, 500, 4000), 0);
  EXPECT_EQ(sprite[first].sectnum, b);
  EXPECT_EQ(sectorfirstsprite[b], first);
  EXPECT_EQ(sectorfirstsprite[a], second);
  EXPECT_EQ(sprite[first].statnum, 0) << "its status list stays";
}

TEST_F(Place, OutsideEverySectorKeepsTheSectorButTakesThePoint) {
  EXPECT_EQ(placesprite(first, 5000, 500, 123), -1);
  EXPECT_EQ(sprite[first].x, 5000);
  EXPECT_EQ(sprite[first].y, 500);
  EXPECT_EQ(sprite[first].z, 123);
  EXPECT_EQ(sprite[first].sectnum, a);
  EXPECT_EQ(sectorfirstsprite[a], first);
  EXPECT_EQ(sectornextsprite[first], second);

  // Back in the world from a stale place: found by the full search.
  EXPECT_EQ(placesprite(first, 1500, 500, 0), 0);
  EXPECT_EQ(sprite[first].sectnum, b);
}

TEST_F(Place, SpriteNumbersOutsideTheArrayChangeNothing) {
  EXPECT_EQ(placesprite(-1, 10, 10, 10), -1);
  EXPECT_EQ(placesprite(kMaxSprites, 10, 10, 10), -1);
}

}  // namespace
