// The textured overhead map.
//
// The golden picture is compared byte for byte; to make it again after a
// deliberate change, run scripts/regen-draw2d-goldens.sh and look at the
// picture before committing it.
#include <cstdlib>

#include "content/art.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/shell.h"
#include "tests/support/build_paths.h"
#include "tests/world/draw2d/draw2d_fixture.h"

using namespace plt;
using namespace content;

namespace {

// Beside this source file.
// From the source tree, not __FILE__: a compiler cache may spell that relative to the build.
const std::string kGoldenDir = std::string(DREKO_TEST_SOURCE_DIR) + "/world/draw2d/golden";

class Map2dTest : public Draw2dTest {
 protected:
  void SetUp() override {
    Draw2dTest::SetUp();
    std::memset(seensectors, 0, sizeof seensectors);
  }
  void SeeAll() {
    for (int i = 0; i < numsectors; i++) seensectors[i >> 3] |= uint8_t(1 << (i & 7));
  }
  bool Drawn(int n) const { return (drawnsectors[n >> 3] >> (n & 7)) & 1; }

  // A square room from (x0, y0) of side size with a square pillar of side
  // pillar in its middle (pillar 0: none), floor tile pic.
  void Room(int32_t x0, int32_t y0, int32_t size, int32_t pillar, int16_t pic) {
    std::memset(sector, 0, sizeof(SectorRec) * 2);
    numsectors = 1;
    SectorRec& s = sector[0];
    s.firstwall = 0;
    s.floorpicnum = pic;
    s.floorheight = 0;
    s.ceilheight = -8192;
    const int32_t outer[4][2] = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    int n = 0;
    auto loop = [&](const int32_t (*p)[2], int count) {
      int first = n;
      for (int i = 0; i < count; i++, n++) {
        std::memset(&wall[n], 0, sizeof(WallRec));
        wall[n].x = p[i][0];
        wall[n].y = p[i][1];
        wall[n].nextpoint = int16_t(i + 1 < count ? n + 1 : first);
        wall[n].nextwall = wall[n].othersector = -1;
      }
    };
    loop(outer, 4);
    if (pillar > 0) {
      int32_t a = x0 + (size - pillar) / 2, b = y0 + (size - pillar) / 2;
      const int32_t inner[4][2] = {{a, b}, {a, b + pillar}, {a + pillar, b + pillar}, {a + pillar, b}};
      loop(inner, 4);
    }
    s.wallcount = int16_t(n);
    numwalls = int16_t(n);
    for (int i = 0; i <= kMaxSectors; i++) sectorfirstsprite[i] = -1;
    seensectors[0] = 1;
  }

  // Pixels of the back buffer that are not the sentinel, in and out of the window.
  void Count(int* inside, int* outside) const {
    *inside = *outside = 0;
    for (int y = 0; y < glideWindowHeight; y++)
      for (int x = 0; x < glideWindowWidth; x++) {
        if (Back(x, y) == kSentinel) continue;
        bool in = x >= viewx1 && x <= viewx2 && y >= viewy1 && y <= viewy2;
        (in ? *inside : *outside) += 1;
      }
  }
};

TEST_F(Map2dTest, PillarStaysOpenAndNothingLeavesTheWindow) {
  setviewwindow(100, 80, 411, 303);
  Room(-2048, -2048, 4096, 1024, kTileStone);
  FillBoth(kSentinel);
  // 4096 units over 160 pixels (zoom / 16384 pixels a unit).
  drawmap2d(0, 0, 640, 0);
  EXPECT_TRUE(Drawn(0));
  int inside, outside;
  Count(&inside, &outside);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 100 * 100);
  // The pillar in the middle of the screen is not filled; the floor around it is.
  EXPECT_EQ(Back(xdim / 2, ydim / 2), kSentinel);
  EXPECT_NE(Back(xdim / 2 + 40, ydim / 2), kSentinel);
  // A room larger than the window fills the window exactly.
  Room(-65536, -65536, 131072, 0, kTileStone);
  FillBoth(kSentinel);
  drawmap2d(0, 0, 640, 300);
  Count(&inside, &outside);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 312 * 224);
}

TEST_F(Map2dTest, HalfOutsideSectorsAreClipped) {
  setviewwindow(100, 80, 411, 303);
  for (int16_t angle : {0, 100, 512, 1400}) {
    Room(-8192, -1024, 8192, 0, kTileBricks);
    FillBoth(kSentinel);
    drawmap2d(-1024, 0, 200, angle);
    int inside, outside;
    Count(&inside, &outside);
    EXPECT_EQ(outside, 0) << angle;
    EXPECT_GT(inside, 0) << angle;
  }
}

TEST_F(Map2dTest, SkyFloorsAndAlignedFloorsWithoutAFirstWall) {
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  Room(-1024, -1024, 2048, 0, kTileStone);
  sector[0].floorflags = 1;  // sky
  FillBoth(kSentinel);
  rec->calls.clear();
  drawmap2d(0, 0, 256, 0);
  EXPECT_TRUE(Drawn(0));
  EXPECT_EQ(rec->Count(AccelOp::DrawTriangle), 0u);
  // First-wall alignment with a zero-length first wall draws nothing.
  sector[0].floorflags = 64;
  wall[0].x = wall[1].x;
  wall[0].y = wall[1].y;
  drawmap2d(0, 0, 256, 0);
  EXPECT_EQ(rec->Count(AccelOp::DrawTriangle), 0u);
  // Not seen: not drawn, not marked.
  sector[0].floorflags = 0;
  seensectors[0] = 0;
  drawmap2d(0, 0, 256, 0);
  EXPECT_FALSE(Drawn(0));
  EXPECT_EQ(rec->Count(AccelOp::DrawTriangle), 0u);
}

TEST_F(Map2dTest, ViewCentreLandsOnTheScreenCentre) {
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  // A tiny room around the view centre: its one filled pixel block is at
  // the screen centre whatever the zoom and angle.
  for (int32_t zoom : {64, 256, 1024})
    for (int16_t angle : {0, 333, 1024, 2000}) {
      Room(777 - 1024, -555 - 1024, 2048, 0, kTileBricks);
      FillBoth(kSentinel);
      drawmap2d(777, -555, zoom, angle);
      EXPECT_NE(Back(xdim / 2, ydim / 2), kSentinel) << zoom << " " << angle;
      EXPECT_NE(Back(xdim / 2 - 1, ydim / 2 - 1), kSentinel) << zoom << " " << angle;
    }
}

TEST_F(Map2dTest, FloorSpritesOfBothFaces) {
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  Room(-4096, -4096, 8192, 0, kTileStone);
  sector[0].floorflags = 1;  // sky: only the sprite shows
  std::memset(&sprite[0], 0, sizeof(SpriteRec));
  sprite[0].x = 0;
  sprite[0].y = 0;
  sprite[0].picnum = kTileRune;
  sprite[0].flags = 0x20;
  sprite[0].scalex = sprite[0].scaley = 64;
  sprite[0].sectnum = 0;
  sprite[0].statnum = 0;
  sectorfirstsprite[0] = 0;
  sectornextsprite[0] = -1;
  FillBoth(kSentinel);
  drawmap2d(0, 0, 256, 0);
  EXPECT_NE(Back(xdim / 2, ydim / 2), kSentinel);
  // One-sided and flipped to face down: never on the map.
  sprite[0].flags = 0x20 | 8 | 64;
  FillBoth(kSentinel);
  drawmap2d(0, 0, 256, 0);
  EXPECT_EQ(Back(xdim / 2, ydim / 2), kSentinel);
}

TEST_F(Map2dTest, HigherFloorSpritesCoverLowerOnes) {
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  Room(-4096, -4096, 8192, 0, kTileStone);
  sector[0].floorflags = 1;
  // Listed high first, so only the sort puts the low one first.
  const int32_t zs[2] = {-4096, 0};
  for (int i = 0; i < 2; i++) {
    std::memset(&sprite[i], 0, sizeof(SpriteRec));
    sprite[i].picnum = int16_t(kTileSolidFirst + i);
    sprite[i].flags = 0x20;
    sprite[i].z = zs[i];
    sprite[i].scalex = sprite[i].scaley = 64;
    sprite[i].sectnum = 0;
    sectornextsprite[i] = int16_t(i == 0 ? 1 : -1);
  }
  sectorfirstsprite[0] = 0;
  FillBoth(kSentinel);
  drawmap2d(0, 0, 256, 0);
  uint16_t top = Back(xdim / 2, ydim / 2);
  // The same picture with only the high sprite.
  sectornextsprite[0] = -1;
  FillBoth(kSentinel);
  drawmap2d(0, 0, 256, 0);
  EXPECT_EQ(top, Back(xdim / 2, ydim / 2));
  // And with only the low one it differs.
  sectorfirstsprite[0] = 1;
  FillBoth(kSentinel);
  drawmap2d(0, 0, 256, 0);
  EXPECT_NE(top, Back(xdim / 2, ydim / 2));
}

TEST_F(Map2dTest, ContentMapMatchesItsGolden) {
  std::vector<uint8_t> image = ReadContentFile("rff/E1M2.MAP");
  ASSERT_FALSE(image.empty());
  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc;
  ASSERT_GE(dbLoadMapImage(image.data(), int32_t(image.size()), "E1M2", &x, &y, &z, &angle, &nSector, &crc), 0);
  SeeAll();
  // A small window around the screen centre, the map's middle in it.
  const int32_t w = 192, h = 144;
  setviewwindow(xdim / 2 - w / 2, ydim / 2 - h / 2, xdim / 2 + w / 2 - 1, ydim / 2 + h / 2 - 1);
  int32_t minx = INT32_MAX, maxx = INT32_MIN, miny = INT32_MAX, maxy = INT32_MIN;
  for (int i = 0; i < numwalls; i++) {
    minx = std::min(minx, wall[i].x), maxx = std::max(maxx, wall[i].x);
    miny = std::min(miny, wall[i].y), maxy = std::max(maxy, wall[i].y);
  }
  FillBoth(kSentinel);
  const int32_t extent = std::max(maxx - minx, maxy - miny);
  drawmap2d((minx + maxx) / 2, (miny + maxy) / 2, 16384 * 136 / extent, 512);
  for (int i = 0; i < numsectors; i++) EXPECT_TRUE(Drawn(i)) << i;
  std::vector<uint16_t> picture(size_t(w) * h);
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++) picture[size_t(j) * w + i] = Back(viewx1 + i, viewy1 + j);
  const std::string golden = kGoldenDir + "/e1m2_map.png";
  if (const char* regen = std::getenv("DREKO_REGENERATE_GOLDENS"); regen && *regen == '1') {
    ASSERT_TRUE(WritePng565(golden, picture.data(), w, h));
    GTEST_SKIP() << "golden written: " << golden;
  }
  std::vector<uint8_t> want;
  int32_t gw = 0, gh = 0;
  std::string error;
  ASSERT_TRUE(ReadPngRgb(golden, &want, &gw, &gh, &error)) << "missing golden " << golden << ": " << error;
  if (gw != w || gh != h || want != Expand565Rgb(picture.data(), picture.size())) {
    std::string got = std::string(DREKO_BINARY_DIR) + "/e1m2_map.got.png";
    WritePng565(got, picture.data(), w, h);
    FAIL() << "the map differs from " << golden << "; this run's picture: " << got;
  }
}

TEST_F(Map2dTest, FrameBufferServices) {
  // The VGA frame is 64000 bytes although the engine works at 512 x 384.
  ASSERT_EQ(displaymode, 2);
  std::memset(framebuffer, 5, 64000);
  int32_t polls = shellCalls().netPollInput;
  clearpages(9);
  for (int i = 0; i < 64000; i += 997) ASSERT_EQ(framebuffer[i], 0) << i;
  EXPECT_EQ(shellCalls().netPollInput, polls + 1);
  putpixel2d(3, 2, 77);
  EXPECT_EQ(framebuffer[2 * bytesperrow + 3], 77);
  EXPECT_EQ(getpixel2d(3, 2), 77);
  putpixel2d(-1, 2, 1);
  putpixel2d(3, 100000, 1);
  putpixel2d(3, 300, 1);  // below the 200 rows of the VGA frame
  EXPECT_EQ(getpixel2d(3, 300), 0);
  EXPECT_EQ(getpixel2d(bytesperrow, 0), 0);
  // The screen clear goes to the accelerator once the display is set.
  rec->calls.clear();
  fillview(0);
  EXPECT_EQ(rec->Count(AccelOp::BufferClear), 1u);
  displayset = 0;
  fillview(0);
  EXPECT_EQ(rec->Count(AccelOp::BufferClear), 1u);
  displayset = 200;
}

}  // namespace
