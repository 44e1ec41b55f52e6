// The automap on the kit's feature map: scrolling, the explored area's
// edges, the full-map cheat, and the players drawn on it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/automap.h"
#include "src/engine/draw2d.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/engine/world.h"
#include "src/messages.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/triggers.h"
#include "src/view.h"
#include "tests/dreko/view_world.h"

namespace {

// Each test gets a fresh world with a started level. The explored bits and the cheat are cleared
// after the start, so that only the sectors a test marks through See count as explored.
class AutomapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    view->StartLevel(0, 1);
    std::memset(seensectors, 0, sizeof seensectors);
    gFullMap = 0;
  }
  void TearDown() override {
    gFullMap = 0;
    view.reset();
  }
  // One bit per sector: sector 10 is bit 2 of byte 1.
  static void See(int n) { seensectors[n >> 3] |= uint8_t(1 << (n & 7)); }
  SpriteRec* Body() { return playerSprite(&gPlayerTable[0]); }
  std::unique_ptr<ViewWorld> view;
};

// The last argument of automapInit picks the mode, 0 to scroll and 1 to follow. Scrolling needs no
// sprite, hence the null pointer. At angle 0 an input of 64 moves the map 64 * 64 = 4096 units,
// forward along x and strafe along y.
TEST_F(AutomapTest, ScrollModeMovesAlongTheMapsAngle) {
  automapInit(1000, 2000, 1024, 0, 0);
  gAutomap.forward = 64;
  automapUpdate(nullptr);
  EXPECT_EQ(gAutomap.x, 1000 + 4096);
  EXPECT_EQ(gAutomap.y, 2000);
  // Cleared so that the next update shows strafing alone; x must stay where it was.
  gAutomap.forward = 0;
  gAutomap.strafe = 64;
  automapUpdate(nullptr);
  EXPECT_EQ(gAutomap.x, 1000 + 4096);
  EXPECT_EQ(gAutomap.y, 2000 + 4096);
  gAutomap.strafe = 0;
  // One update turns the map by an eighth of the input: 4096 / 8 = 512.
  gAutomap.turn = 8 * 512;
  automapUpdate(nullptr);
  EXPECT_EQ(gAutomap.angle, 512);
  gMapZoom = 333;
  automapUpdate(nullptr);
  EXPECT_EQ(gAutomap.zoom, 333);
}

TEST_F(AutomapTest, FollowModeTakesTheViewedPlayer) {
  automapInit(0, 0, 1024, 0, 1);
  SpriteRec* s = Body();
  ASSERT_NE(s, nullptr);
  automapUpdate(s);
  EXPECT_EQ(gAutomap.x, s->x);
  EXPECT_EQ(gAutomap.y, s->y);
  EXPECT_EQ(gAutomap.angle, s->angle);
}

// Lines where the explored area ends at a step; every one-sided wall with a
// picture.  The full-map cheat shows every sector and no edge lines.
TEST_F(AutomapTest, EdgesOfTheExploredArea) {
  int stepWall = -1;
  for (int w = 0; w < numwalls && stepWall < 0; w++) {
    const WallRec& wl = wall[w];
    if (wl.nextwall < 0) continue;
    // A wall names the sector across it, so its own sector is found by going to the partner wall
    // and asking for the one across that.
    int own = wall[wl.nextwall].othersector;
    if (sector[own].floorheight != sector[wl.othersector].floorheight ||
        sector[own].ceilheight != sector[wl.othersector].ceilheight)
      stepWall = w;
  }
  ASSERT_GE(stepWall, 0) << "the feature map has a step between sectors";
  const int own = wall[wall[stepWall].nextwall].othersector, other = wall[stepWall].othersector;
  See(own);
  EXPECT_TRUE(automapSectorShown(own));
  EXPECT_FALSE(automapSectorShown(other));
  EXPECT_TRUE(automapWallLine(stepWall)) << "the neighbour is not explored yet";
  See(other);
  EXPECT_FALSE(automapWallLine(stepWall)) << "both explored";
  int oneSided = -1;
  for (int w = sector[own].firstwall; w < sector[own].firstwall + sector[own].wallcount; w++)
    if (wall[w].nextwall < 0) oneSided = w;
  ASSERT_GE(oneSided, 0);
  EXPECT_TRUE(automapWallLine(oneSided));
  // With nothing explored, whatever is shown from here on comes from the cheat.
  std::memset(seensectors, 0, sizeof seensectors);
  gFullMap = 1;
  for (int n = 0; n < numsectors; n++) EXPECT_TRUE(automapSectorShown(n));
  for (int w = 0; w < numwalls; w++)
    if (wall[w].nextwall >= 0) { EXPECT_FALSE(automapWallLine(w)) << w; }
  // Drawing leaves the engine's seen bits as they were.
  gViewMode = kViewModeMap;
  automapDraw();
  for (uint8_t b : seensectors) EXPECT_EQ(b, 0);
}

TEST_F(AutomapTest, TheViewedPlayerAtTheCentreInFollowModeOnly) {
  SpriteRec* s = Body();
  ASSERT_NE(s, nullptr);
  automapInit(0, 0, 1024, 0, 1);
  automapUpdate(s);
  {
    TileRecorder rec;
    automapDraw();
    std::vector<TileCall> me = rec.Of(s->picnum);
    ASSERT_EQ(me.size(), 1u);
    // Half the screen in 16.16 fixed point: a width of 320 gives 160 * 65536 = 320 << 15.
    EXPECT_EQ(me[0].x, xdim << 15);
    EXPECT_EQ(me[0].y, ydim << 15);
    EXPECT_EQ(me[0].angle, 0) << "pointing up";
  }
  for (uint16_t seeThrough : {uint16_t(0), uint16_t(2)}) {
    s->flags = uint16_t((s->flags & ~2) | seeThrough);
    TileRecorder rec;
    automapDraw();
    ASSERT_EQ(rec.Of(s->picnum).size(), 1u);
    EXPECT_EQ(rec.Of(s->picnum)[0].flags & kTile2dTranslucent, seeThrough ? kTile2dTranslucent : 0) << seeThrough;
  }
  automapSetFollow(0);
  TileRecorder rec;
  automapDraw();
  EXPECT_TRUE(rec.Of(s->picnum).empty()) << "scroll mode: not drawn";
}

// A player on the floor with y scale 64 at map zoom 1024 (z 256) is drawn at
// 64 x 256 x A >> 16.
TEST_F(AutomapTest, PlayersZoomFromTheirHeightAboveTheFloor) {
  SpriteRec* s = Body();
  ASSERT_NE(s, nullptr);
  s->scaley = 64;
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  // Moves the sprite by the distance between its bottom edge and the floor, which leaves it at
  // height zero.
  s->z += floorzatpoint(s->sectnum, s->x, s->y) - bottom;
  automapInit(0, 0, 1024, 0, 1);
  int32_t aspect = viewyscale;
  // A scale of 1.0 in 16.16, so the screen's aspect drops out of the numbers: 64 * 256 = 16384.
  // The old value is put back at the end because it is global.
  viewyscale = 65536;
  EXPECT_EQ(automapPlayerZoom(s, false), 16384);
  EXPECT_EQ(automapPlayerZoom(s, true), 8000) << "under water";
  // A zoom sixteen times smaller takes the result below the lower limit of 8000.
  gAutomap.zoom = 64;
  EXPECT_EQ(automapPlayerZoom(s, false), 8000) << "clamped";
  viewyscale = aspect;
}

}  // namespace
