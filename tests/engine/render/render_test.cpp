// The renderer through its software path (rendering into a tile): goldens of
// small scenes and invariants that need no picture.
#include <gtest/gtest.h>

#include <cstring>

#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "tests/engine/render/scene.h"

using namespace rtest;

namespace {
constexpr int kW = 128, kH = 96;

class RenderTest : public testing::Test {
 protected:
  void SetUp() override { SetUpRenderWorld(); }
};

int Box(int half = 512, int floorz = 0, int ceilz = -12800) {
  return AddSector({{-half, -half}, {half, -half}, {half, half}, {-half, half}}, floorz, ceilz);
}

void Expect(const char* name, const std::vector<uint8_t>& pic) {
  std::string r = CheckGolden(name, To565(pic), kW, kH);
  EXPECT_TRUE(r.empty()) << r;
}

TEST_F(RenderTest, BoxRoomGoldenAndNoSentinelLeft) {
  Box();
  auto pic = RenderPicture(kW, kH, -300, -100, -6400, 100, 100, 0);
  for (size_t i = 0; i < pic.size(); i++) ASSERT_NE(pic[i], kSentinel) << "pixel " << i % kW << "," << i / kW;
  Expect("box", pic);
  // The same frame again gives the same pixels and bookkeeping.
  int pieces = scancount;
  auto again = RenderPicture(kW, kH, -300, -100, -6400, 100, 100, 0);
  EXPECT_EQ(pic, again);
  EXPECT_EQ(scancount, pieces);
}

TEST_F(RenderTest, SymmetricRoomRendersSymmetric) {
  Box();
  auto pic = RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 0, false);
  // The outline of the walls (not their texture) is symmetric within a pixel.
  auto isWall = [&](int x, int y) {
    int hue = pic[size_t(y) * kW + x] >> 4;
    return hue != 2 && hue != 3;
  };
  int diffs = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 1; x < kW - 1; x++) {
      int m = kW - 1 - x;
      if (isWall(x, y) != isWall(m, y) && isWall(x, y) != isWall(m - 1, y) && isWall(x, y) != isWall(m + 1, y))
        diffs++;
    }
  EXPECT_LE(diffs, 4) << "wall outline not symmetric";
}

TEST_F(RenderTest, TwoRoomsThroughAPortal) {
  Box();
  AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, -2048, -9000, kTileStone);
  // The first room's east wall becomes two walls and a portal.
  // Rebuild the first room with the opening.
  SetUpRenderWorld();
  AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
  AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, -2048, -9000, kTileStone);
  LinkPortals();
  ASSERT_EQ(wall[2].othersector, 1);
  auto pic = RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0);
  for (size_t i = 0; i < pic.size(); i++) ASSERT_NE(pic[i], kSentinel);
  Expect("tworooms", pic);
}

TEST_F(RenderTest, SlopedFloor) {
  int s = Box();
  sector[s].floorflags = 2;
  sector[s].floorslope = -768;
  sector[s].ceilflags = 2;
  sector[s].ceilslope = 512;
  auto pic = RenderPicture(kW, kH, -300, -100, -6400, 200, 100, 0);
  for (size_t i = 0; i < pic.size(); i++) ASSERT_NE(pic[i], kSentinel);
  Expect("slope", pic);
  // Texture along the (slanted) first wall.
  SetUpRenderWorld();
  s = AddSector({{-512, -512}, {512, -256}, {512, 512}, {-512, 512}}, 0, -12800);
  sector[s].floorflags = 2 | 0x40;
  sector[s].floorslope = -1024;
  sector[s].ceilflags = 0x40;
  Expect("slope_aligned", RenderPicture(kW, kH, -300, 0, -6400, 256, 100, 0));
}

TEST_F(RenderTest, SkyCeiling) {
  int s = Box(1024);
  sector[s].ceilflags = 1;
  sector[s].ceilpicnum = kTileSky;
  auto pic = RenderPicture(kW, kH, 0, 0, -6400, 300, 100, 0);
  for (size_t i = 0; i < pic.size(); i++) ASSERT_NE(pic[i], kSentinel);
  Expect("sky", pic);
}

TEST_F(RenderTest, MaskedWallAndSprites) {
  AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
  AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, 0, -12800, kTileStone);
  LinkPortals();
  wall[2].flags = 0x10;
  wall[2].maskpicnum = kTileGrate;
  AddSprite(1, 1100, 0, 0, kTileFace, 0);       // behind the grate
  AddSprite(0, 100, -200, 0, kTileFace, 0);     // in front
  AddSprite(0, 0, 300, 0, kTileFace, 0x12, 0);  // a wall sprite, translucent
  auto pic = RenderPicture(kW, kH, -400, 0, -6400, 0, 100, 0);
  Expect("masked", pic);
}

TEST_F(RenderTest, FloorSprites) {
  Box();
  int a = AddSprite(0, 0, -150, 0, kTileFace, 0x20, 256);    // lying on the floor, turned
  int b = AddSprite(0, 100, 200, -200, kTileFace, 0x22, 0);  // translucent, a little above the floor
  int c = AddSprite(0, 0, 0, -12000, kTileFace, 0x60);       // one-sided, seen from its back: hidden
  for (int n : {a, b, c}) sprite[n].scalex = sprite[n].scaley = 48;
  auto pic = RenderPicture(kW, kH, -400, 0, -6400, 0, 100, 0);
  Expect("floor_sprites", pic);
}

TEST_F(RenderTest, SpriteHalfBehindAWall) {
  AddSector({{-512, -512}, {512, -512}, {512, 0}, {0, 0}, {0, 512}, {-512, 512}}, 0, -12800);
  AddSprite(0, -250, 250, 0, kTileFace, 0);
  AddSprite(0, -200, -100, 0, kTileFace, 0);
  auto pic = RenderPicture(kW, kH, 300, -300, -6400, 768, 100, 0);
  Expect("sprite_behind_wall", pic);
}

// The same scene reflected across x = y (the room is its own reflection):
// now the corner hides the sprite's right part, a wall that starts well
// inside the sprite's columns.
TEST_F(RenderTest, SpriteHalfBehindAWallOnItsRight) {
  AddSector({{-512, -512}, {512, -512}, {512, 0}, {0, 0}, {0, 512}, {-512, 512}}, 0, -12800);
  AddSprite(0, 250, -250, 0, kTileFace, 0);
  AddSprite(0, -100, -200, 0, kTileFace, 0);
  auto pic = RenderPicture(kW, kH, -300, 300, -6400, 1792, 100, 0);
  Expect("sprite_behind_wall_right", pic);
}

TEST_F(RenderTest, MirrorReflectsTheEye) {
  Box();
  int ox = 0, oy = 0, oa = 0;
  mirrorbegin(-200, 100, -6400, 100, 100, 1, 0, &ox, &oy, &oa);
  mirrorend();
  // Wall 1 runs along x = 512.
  EXPECT_EQ(ox, 1224);
  EXPECT_EQ(oy, 100);
  EXPECT_EQ(oa, (2 * 512 - 100) & 2047);
  int keep = 77;
  wall[3].x = wall[2].x;
  wall[3].y = wall[2].y;
  mirrorbegin(1, 2, 0, 0, 100, 2, 0, &keep, &keep, &keep);
  mirrorend();
  EXPECT_EQ(keep, 77);
}

TEST_F(RenderTest, WindowSetUpAndTables) {
  xdim = 640;
  ydim = 480;
  setviewwindow(0, 0, 639, 479);
  EXPECT_EQ(viewyscale, 78643);
  xdim = 320;
  ydim = 200;
  setviewwindow(10, 10, 109, 89);
  EXPECT_EQ(viewyscale, 65536);
  EXPECT_EQ(windowtop[5], 1);
  EXPECT_EQ(windowbottom[5], 0);
  EXPECT_EQ(windowtop[10], 10);
  EXPECT_EQ(windowbottom[109], 90);
  Box();
  // Drawing without a target would need the accelerator: no tiles here.
  std::memset(tilewidth, 0, sizeof tilewidth);
  renderview(0, 0, -6400, 0, 100, 0);
  EXPECT_EQ(horizonrow, 40);
  int builds = viewtablebuilds;
  renderview(0, 0, -6400, 0, 100, 0);
  EXPECT_EQ(viewtablebuilds, builds);
  // Column angles grow across the window and cross zero in its middle.
  for (int i = 1; i < 100; i++) EXPECT_GE(columnangle[i], columnangle[i - 1]) << i;
  EXPECT_LT(columnangle[0], 0);
  EXPECT_GT(columnangle[99], 0);
  EXPECT_NEAR(columnangle[0] + columnangle[99], 0, 4);
}

TEST_F(RenderTest, RenderToTileRestoresTheWindow) {
  xdim = 320;
  ydim = 200;
  setviewwindow(0, 0, 319, 199);
  int yscale = viewyscale;
  std::vector<uint8_t> px(128 * 64);
  tilewidth[kTileTarget] = 128;
  tileheight[kTileTarget] = 64;
  waloff[kTileTarget] = px.data();
  rendertotile(kTileTarget, 128, 64);
  EXPECT_EQ(viewwidth, 64);
  EXPECT_EQ(viewheight, 128);
  EXPECT_EQ(viewyscale, 65536);
  rendertoscreen();
  EXPECT_EQ(viewwidth, 320);
  EXPECT_EQ(viewyscale, yscale);
  rendertoscreen();
  EXPECT_EQ(tiletargetactive, 0);
  // A size beyond the tile's pixels is refused.
  rendertotile(kTileTarget, 256, 64);
  EXPECT_EQ(tiletargetactive, 0);
}

TEST_F(RenderTest, SoftwareColumnsAndTranslucency) {
  std::vector<uint8_t> px(16, 0);
  tilewidth[kTileTarget] = 1;
  tileheight[kTileTarget] = 16;
  waloff[kTileTarget] = px.data();
  rendertotile(kTileTarget, 1, 16);
  uint8_t shade[256];
  for (int i = 0; i < 256; i++) shade[i] = uint8_t(i);
  uint8_t texels[4] = {7, 255, 9, 10};
  uint8_t* dst = px.data();
  setcolumnshift(30);
  drawcolumn(1 << 30, shade, 0, 0, texels, dst);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 0) << "count 0 writes one pixel";
  rendertoscreen();
  uint8_t table[65536];
  for (int i = 0; i < 65536; i++) table[i] = uint8_t(i >> 8);
  uint8_t* saved = transtable;
  transtable = table;
  std::vector<uint8_t> col(4, 3);
  waloff[kTileTarget] = col.data();
  tileheight[kTileTarget] = 4;
  rendertotile(kTileTarget, 1, 4);
  settransnormal();
  drawtranscolumn(1 << 30, shade, 1, 0, texels, col.data());
  EXPECT_EQ(col[0], 3) << "normal: table[d * 256 + s] = d here";
  EXPECT_EQ(col[1], 3) << "255 skipped";
  settransreverse();
  drawtranscolumn(1 << 30, shade, 0, 0, texels, col.data());
  EXPECT_EQ(col[0], 7) << "reversed: table[d + s * 256] = s here";
  settransnormal();
  rendertoscreen();
  transtable = saved;
}

}  // namespace
