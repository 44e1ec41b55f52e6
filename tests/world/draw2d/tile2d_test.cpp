// Rotated and scaled 2-D tiles, the permanent tile queue, text and lines.
#include <set>

#include "platform/mouse.h"

#include "content/art.h"
#include "tests/world/draw2d/draw2d_fixture.h"

using namespace plt;
using namespace content;

namespace {

class Tile2dTest : public Draw2dTest {
 protected:
  // Pixels of the back buffer that differ from the sentinel, split by
  // whether they lie inside the inclusive rectangle.
  void CountChanged(int x1, int y1, int x2, int y2, int* inside, int* outside) const {
    *inside = *outside = 0;
    for (int y = 0; y < glideWindowHeight; y++)
      for (int x = 0; x < glideWindowWidth; x++) {
        if (Back(x, y) == kSentinel) continue;
        bool in = x >= x1 && x <= x2 && y >= y1 && y <= y2;
        (in ? *inside : *outside) += 1;
      }
  }
};

TEST_F(Tile2dTest, RotatedAndScaledTilesStayInsideTheClipWindow) {
  struct Case {
    int32_t cx, cy;  // centre, pixels
    int32_t zoom;
    int16_t angle;
    uint8_t flags;
  } cases[] = {
      {100, 80, 3 * 65536, 0, 0},           // on the top-left corner
      {300, 80, 2 * 65536, 300, 0},         // across the top edge, rotated
      {300, 250, 5 * 65536 / 2, 1100, 0},   // on the bottom-right corner
      {100, 170, 4 * 65536, 1700, 0},       // across the left edge
      {200, 160, 8 * 65536, 77, 0},         // larger than the window
      {200, 160, 3 * 65536, 512, kTile2dFlipY},
      {200, 160, 2 * 65536, 256, kTile2dOpaque},
      {200, 160, 2 * 65536, 256, kTile2dTranslucent},
      {90, 70, 65536, 100, kTile2dTopLeft},
  };
  const int x1 = 100, y1 = 80, x2 = 299, y2 = 249;
  for (const Case& c : cases) {
    FillBoth(kSentinel);
    drawtile2d(c.cx << 16, c.cy << 16, c.zoom, c.angle, kTileBricks, 0, 0, c.flags | kTile2dWholeScreen, x1, y1, x2,
               y2);
    int inside, outside;
    CountChanged(x1, y1, x2, y2, &inside, &outside);
    EXPECT_EQ(outside, 0) << c.cx << "," << c.cy << " angle " << c.angle;
    EXPECT_GT(inside, 0) << c.cx << "," << c.cy << " angle " << c.angle << " flags " << int(c.flags);
  }
}

TEST_F(Tile2dTest, ClipRectanglesBeyondTheScreenAreHarmless) {
  FillBoth(kSentinel);
  drawtile2d(10 << 16, 10 << 16, 6 * 65536, 100, kTileStone, 0, 0, kTile2dWholeScreen, -5000, -5000, 100000,
             100000);
  drawtile2d(500 << 16, 380 << 16, 6 * 65536, 100, kTileStone, 0, 0, kTile2dWholeScreen, -5000, -5000, 100000,
             100000);
  EXPECT_NE(Back(10, 10), kSentinel);
  EXPECT_NE(Back(500, 380), kSentinel);
}

TEST_F(Tile2dTest, NaturalSizeTileLandsTexelForTexel) {
  // Tile 24: texel = column + 16 x row, 16 x 15, drawn upright from (40, 30).
  FillBoth(kSentinel);
  drawtile2d(40 << 16, 30 << 16, 65536, 0, kTileCoords, 0, 0, kTile2dTopLeft | kTile2dWholeScreen | kTile2dOpaque, 0,
             0, xdim - 1, ydim - 1);
  // Without the design-space flag the tile keeps its natural size.
  int inside, outside;
  CountChanged(40, 30, 55, 44, &inside, &outside);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 16 * 15);
  // Each pixel shows its own texel through the normal shade row.
  for (int x = 0; x < 16; x += 5)
    for (int y = 0; y < 15; y += 4) {
      uint8_t texel = uint8_t(x + 16 * y);
      uint32_t rgb = glidePalette[normal[texel]];
      uint16_t want = uint16_t(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
      EXPECT_EQ(Back(40 + x, 30 + y), want) << x << "," << y;
    }
}

TEST_F(Tile2dTest, TinyZoomDrawsAndQueuesNothing) {
  FillBoth(kSentinel);
  rec->calls.clear();
  drawtile2d(100 << 16, 100 << 16, 16, 0, kTileBricks, 0, 0, kTile2dPermanent, 0, 0, xdim - 1, ydim - 1);
  drawtile2d(100 << 16, 100 << 16, 65536, 0, kTileBricks, 0, 0, kTile2dPermanent, 10, 10, 5, 20);
  EXPECT_EQ(rec->Count(AccelOp::DrawTriangle), 0u);
  EXPECT_EQ(permanenttilehead, permanenttiletail);
}

TEST_F(Tile2dTest, PermanentTileAfterAPresentIsInBothBuffersAfterTwoPresents) {
  FillBoth(kSentinel);
  framepresented = 1;
  drawtile2d(60 << 16, 60 << 16, 65536, 0, kTileMarble, 0, 0, kTile2dPermanent | kTile2dWholeScreen, 0, 0, xdim - 1,
             ydim - 1);
  ASSERT_EQ((permanenttilehead - permanenttiletail + kPermanentTiles) % kPermanentTiles, 1);
  EXPECT_EQ(permanenttilequeue[permanenttiletail].pages, 0x82);
  EXPECT_NE(Back(60, 60), kSentinel);  // drawn at once
  presentframe();
  EXPECT_EQ(permanenttilequeue[permanenttiletail].pages, 0x81);
  presentframe();
  EXPECT_NE(Front(60, 60), kSentinel);
  EXPECT_NE(Back(60, 60), kSentinel);
  // Its count ran out at the tail: the queue is empty again.
  EXPECT_EQ(permanenttilehead, permanenttiletail);
}

TEST_F(Tile2dTest, PermanentTileAfterAViewWaitsForTheNextTwoFrames) {
  FillBoth(kSentinel);
  framepresented = 0;  // a view was drawn since the last present
  drawtile2d(60 << 16, 60 << 16, 65536, 0, kTileMarble, 0, 0, kTile2dPermanent | kTile2dWholeScreen, 0, 0, xdim - 1,
             ydim - 1);
  EXPECT_EQ(Back(60, 60), kSentinel);
  EXPECT_EQ(permanenttilequeue[permanenttiletail].pages, 2);
  presentframe();  // first pass draws it into the page shown next
  EXPECT_EQ(permanenttilequeue[permanenttiletail].pages, 1);
  EXPECT_NE(Back(60, 60), kSentinel);
  FillBoth(kSentinel);
  presentframe();
  // The first pass runs after the buffer swap: it draws into the next frame.
  EXPECT_NE(Back(60, 60), kSentinel);
  EXPECT_EQ(Front(60, 60), kSentinel);
  EXPECT_EQ(permanenttilehead, permanenttiletail);
}

TEST_F(Tile2dTest, FullScreenBackgroundEmptiesTheQueueAndCoverRules) {
  framepresented = 1;
  const uint8_t perm = kTile2dPermanent | kTile2dWholeScreen;
  drawtile2d(60 << 16, 60 << 16, 65536, 0, kTileMarble, 0, 0, perm, 0, 0, xdim - 1, ydim - 1);
  drawtile2d(70 << 16, 70 << 16, 65536, 0, kTileMarble, 0, 0, perm, 0, 0, xdim - 1, ydim - 1);
  ASSERT_EQ(permanenttilehead, 2);
  // An opaque tile over the same place covers the earlier one.
  drawtile2d(60 << 16, 60 << 16, 65536, 0, kTileStone, 0, 0, perm | kTile2dOpaque, 0, 0, xdim - 1, ydim - 1);
  EXPECT_EQ(permanenttilequeue[0].pages, 0);
  EXPECT_EQ(permanenttilequeue[1].pages, 0x82);  // elsewhere: kept
  // The full-screen background at the design centre empties the queue first.
  drawtile2d(160 << 16, 100 << 16, 65536, 0, kTileLarge, 0, 0, kTile2dPermanent | kTile2dOpaque | kTile2dDesignSpace,
             0, 0, xdim - 1, ydim - 1);
  EXPECT_EQ(permanenttiletail, 0);
  EXPECT_EQ(permanenttilehead, 1);
  EXPECT_EQ(permanenttilequeue[0].tile, kTileLarge);
}

TEST_F(Tile2dTest, AFullRingRefusesNewEntries) {
  framepresented = 1;
  for (int i = 0; i < kPermanentTiles + 5; i++)
    drawtile2d((i % 400) << 16, 60 << 16, 65536, 0, kTileMarble, 0, 0, kTile2dPermanent, 0, 0, xdim - 1, ydim - 1);
  EXPECT_EQ(permanenttiletail, 0);
  EXPECT_EQ(permanenttilehead, kPermanentTiles - 1);
  EXPECT_EQ(permanenttilequeue[0].x, 0);
}

TEST_F(Tile2dTest, DesignSpaceTileIsCentredInTheWindow) {
  FillBoth(kSentinel);
  // A 16 x 15 tile at the design centre lands around the window's centre.
  drawtile2d(160 << 16, 100 << 16, 65536, 0, kTileCoords, 0, 0, kTile2dDesignSpace | kTile2dWholeScreen, 0, 0,
             xdim - 1, ydim - 1);
  int minx = 9999, maxx = -1, miny = 9999, maxy = -1;
  for (int y = 0; y < ydim; y++)
    for (int x = 0; x < xdim; x++)
      if (Back(x, y) != kSentinel) {
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
      }
  ASSERT_GE(maxx, 0);
  EXPECT_NEAR((minx + maxx) / 2.0, xdim / 2.0, 2.0);
  EXPECT_NEAR((miny + maxy) / 2.0, ydim / 2.0, 2.0);
  // 16 columns scaled by 512 / 320.
  EXPECT_NEAR(maxx - minx + 1, 16 * 512 / 320, 1);
}

TEST_F(Tile2dTest, TextGoesToBothBuffersInCapitals) {
  FillBoth(kSentinel);
  drawtext2d(20, 30, 7, 8, "ab", 9);
  // 'A' has its top row .##. in both buffers, 'B' starts 6 pixels on.
  EXPECT_EQ(Back(21, 30), 0xFFFF);
  EXPECT_EQ(Front(21, 30), 0xFFFF);
  EXPECT_EQ(Back(20, 30), 0x0000);
  EXPECT_EQ(Back(26, 30), 0xFFFF);
  EXPECT_EQ(Back(24, 30), kSentinel);  // the gap between cells
}

TEST_F(Tile2dTest, LinesAreClippedToTheViewWindow) {
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  rec->calls.clear();
  drawline2d(-4096, 0, 8192, 0, 20);
  ASSERT_EQ(rec->Count(AccelOp::DrawLine), 1u);
  const AccelCall* line = nullptr;
  for (const AccelCall& c : rec->calls)
    if (c.op == AccelOp::DrawLine) line = &c;
  EXPECT_FLOAT_EQ(line->vertices[0].x, 0.0f + kSnapBias);
  EXPECT_FLOAT_EQ(line->vertices[1].x, 2.0f + kSnapBias);
  // Wholly outside: nothing.
  drawline2d(-8192, 10 << 12, -4096, 20 << 12, 20);
  drawline2d(10 << 12, (ydim + 1) << 12, 20 << 12, (ydim + 5) << 12, 20);
  EXPECT_EQ(rec->Count(AccelOp::DrawLine), 1u);
  // A diagonal leaving through the right edge ends on it.
  setviewwindow(10, 10, 109, 109);
  rec->calls.clear();
  drawline2d(100 << 12, 100 << 12, 200 << 12, 120 << 12, 20);
  for (const AccelCall& c : rec->calls)
    if (c.op == AccelOp::DrawLine) line = &c;
  EXPECT_FLOAT_EQ(line->vertices[1].x, 110.0f + kSnapBias);
  EXPECT_FLOAT_EQ(line->vertices[1].y, 102.0f + kSnapBias);
}

TEST_F(Tile2dTest, TilePickerDrawsItsPageWithThe2dLayer) {
  FillBoth(kSentinel);
  const int16_t tiles[] = {kTileBricks, kTileStone, kTileCoords};
  TilePickerScreen screen{4, 3};
  rec->calls.clear();
  tilePickerDrawPage(&screen, tiles, 3, 1);
  EXPECT_GT(rec->Count(AccelOp::DrawTriangle), 0u);
  EXPECT_GT(rec->Count(AccelOp::LfbWriteRegion), 0u);   // the numbers
  EXPECT_EQ(rec->Count(AccelOp::DrawLine), 4u);         // the cursor's frame
  EXPECT_NE(Back(20, 20), 0);  // the first cell shows its picture over the cleared screen
}

TEST_F(Tile2dTest, IntoATileTheColumnsWriteTheTilesPixels) {
  // A 32 x 32 target: screen rows run along the tile's columns.
  uint8_t* target = tileCreateBlank(4080, 32, 32, 0, 0);
  ASSERT_NE(target, nullptr);
  std::memset(target, 7, 32 * 32);
  rendertotile(4080, 32, 32);
  drawtile2d(4 << 16, 2 << 16, 65536, 0, kTileCoords, 0, 0, kTile2dTopLeft | kTile2dWholeScreen | kTile2dOpaque, 0,
             0, 31, 31);
  rendertoscreen();
  // Screen pixel (x, y) is tile pixel y * 32 + x; tile 24 texel = column + 16 x row.
  for (int x = 0; x < 16; x++)
    for (int y = 0; y < 15; y++) ASSERT_EQ(target[(2 + y) * 32 + 4 + x], normal[x + 16 * y]) << x << "," << y;
  EXPECT_EQ(target[1 * 32 + 4], 7);
  EXPECT_EQ(target[2 * 32 + 3], 7);
  EXPECT_EQ(target[2 * 32 + 20], 7);
  tileEvict(4080);
}

TEST_F(Tile2dTest, TileStoreDrawsTilesUprightOrTurned) {
  FillBoth(kSentinel);
  tileDraw2d(kTileCoords, 40, 30, 0, 0);
  int inside, outside;
  CountChanged(40, 30, 55, 44, &inside, &outside);
  EXPECT_EQ(inside, 16 * 15);
  EXPECT_EQ(outside, 0);
  // A quarter turn about the top-left corner: the tile's columns run down
  // the screen and its rows leftwards.
  FillBoth(kSentinel);
  tileDraw2d(kTileCoords, 40, 30, 0, kTileDrawRotate);
  CountChanged(25, 30, 39, 45, &inside, &outside);
  EXPECT_EQ(inside, 16 * 15);
  EXPECT_EQ(outside, 0);
  tileDraw2d(-5, 40, 30, 0, 0);  // no such tile: nothing
}

TEST(Draw2dUnused, MouseReadsZerosWithoutAMouse) {
  MouseSetPresent(false);
  EXPECT_EQ(mouseinit(), 0);
  int16_t dx = 5, dy = 5, b = 5;
  mouseread(&dx, &dy, &b);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(b, 0);
  MouseSetPresent(true);
  EXPECT_EQ(mouseinit(), 1);
  MouseMove(12, -3);
  MouseSetButtons(2);
  mouseread(&dx, &dy, &b);
  EXPECT_EQ(dx, 12);
  EXPECT_EQ(dy, -3);
  EXPECT_EQ(b, 2);
  MouseSetPresent(false);
  ResetMouse();
  mouseinit();
}

TEST_F(Tile2dTest, ScreenCaptureNumbersItsFiles) {
  FillBoth(0xFFFF);
  char name[] = "SHOTxxxx.TGA";
  capturecount = 41;
  ASSERT_TRUE(capturescreen(name));
  EXPECT_STREQ(name, "SHOT0041.TGA");
  EXPECT_EQ(capturecount, 42);
  std::ifstream in(dir.File("SHOT0041.TGA"), std::ios::binary);
  std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(tga.size(), 18u + 512u * 384u * 3u);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(tga[12] | tga[13] << 8, 512);
  EXPECT_EQ(tga[16], 24);
  EXPECT_EQ(tga[18], 255);  // white stays white
  char shortName[] = "A.TGA";
  EXPECT_FALSE(capturescreen(shortName));
}

}  // namespace
