// The renderer's probe: what is drawn under one screen point.
#include <gtest/gtest.h>

#include "src/engine/display.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "tests/engine/glue_fixture.h"
#include "tests/engine/render/scene.h"

using namespace rtest;

namespace {
constexpr int kW = 128, kH = 96, kX = 8, kY = 8;

class ProbeTest : public GlueTest {
 protected:
  void SetUp() override {
    GlueTest::SetUp();
    ASSERT_TRUE(Open());
    SetUpRenderWorld();
    auto pal = PaletteRgb();
    glideLoadPalette(pal.data());
    glideSetFilter(0);
    xdim = 512;
    ydim = 384;
    framebuffer = nullptr;
    Window();
  }
  static void Window() {
    setviewwindow(kX, kY, kX + kW - 1, kY + kH - 1);
    setviewscale(65536, 65536);
  }
  static void Draw(int x, int y, int z, int angle) {
    renderview(x, y, z, angle, 100, 0);
    rendermaskedlayer();
  }
  static void Arm(int px, int py) {
    probestate = 2;
    probex = kX + px;
    probey = kY + py;
  }
};

// Two rooms joined by a grate (masked portal wall 2); the far room has stone
// walls; a face sprite stands behind the grate, one in front, and a
// translucent wall sprite to the side.
struct Scene {
  int behind, front, side;
};
Scene MaskedScene() {
  AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
  AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, 0, -12800, kTileStone);
  LinkPortals();
  wall[2].flags = 0x10;
  wall[2].maskpicnum = kTileGrate;
  Scene s;
  s.behind = AddSprite(1, 1100, 0, 0, kTileFace, 0);
  s.front = AddSprite(0, 100, -200, 0, kTileFace, 0);
  s.side = AddSprite(0, 0, 300, 0, kTileFace, 0x12, 0);
  return s;
}

// What a palette index of the test tiles shows (shading keeps the high
// nibble); -1 where two tiles share colours.
int ClassOf(uint8_t c) {
  switch (c & 0xF0) {
    case 0x10: case 0x70: return kProbeWall;
    case 0x50: return 100;  // stone: a wall of the far room
    case 0x20: return kProbeFloor;
    case 0x30: return kProbeCeiling;
    case 0x80: return kProbeMaskedWall;
    case 0xA0: case 0xB0: return kProbeSprite;
    default: return -1;
  }
}

TEST_F(ProbeTest, NamesWhatThePictureShows) {
  Scene sc = MaskedScene();
  const int ex = -400, ey = 0, ez = -6400, ea = 0;
  std::vector<uint8_t> pic = RenderPicture(kW, kH, ex, ey, ez, ea, 100, 0);
  Window();
  int checked[6] = {};
  for (int py = 1; py < kH - 1; py += 3)
    for (int px = 1; px < kW - 1; px += 3) {
      int cls = ClassOf(pic[size_t(py) * kW + px]);
      bool uniform = cls >= 0;
      for (int dy = -1; dy <= 1 && uniform; dy++)
        for (int dx = -1; dx <= 1 && uniform; dx++) uniform = ClassOf(pic[size_t(py + dy) * kW + px + dx]) == cls;
      if (!uniform) continue;
      SCOPED_TRACE(testing::Message() << px << "," << py);
      Arm(px, py);
      Draw(ex, ey, ez, ea);
      ASSERT_EQ(probestate, 1);
      switch (cls) {
        case kProbeWall:
          EXPECT_EQ(probekind, kProbeWall);
          EXPECT_EQ(probesector, 0);
          EXPECT_GE(probehit, kHitWall + sector[0].firstwall);
          EXPECT_LT(probehit, kHitWall + sector[0].firstwall + sector[0].wallcount);
          EXPECT_NE(probehit, kHitWall + 2);
          checked[0]++;
          break;
        case 100:
          EXPECT_EQ(probekind, kProbeWall);
          EXPECT_EQ(probesector, 1);
          EXPECT_GE(probehit, kHitWall + sector[1].firstwall);
          checked[1]++;
          break;
        case kProbeFloor:
        case kProbeCeiling:
          EXPECT_EQ(probekind, cls);
          EXPECT_EQ(probehit, kHitSector + probesector);
          checked[2 + (cls == kProbeCeiling)]++;
          break;
        case kProbeMaskedWall:
          EXPECT_EQ(probekind, kProbeMaskedWall);
          EXPECT_EQ(probehit, kHitWall + 2);
          EXPECT_EQ(probesector, 0);
          checked[4]++;
          break;
        case kProbeSprite:
          EXPECT_EQ(probekind, kProbeSprite);
          EXPECT_TRUE(probehit == kHitSprite + sc.behind || probehit == kHitSprite + sc.front ||
                      probehit == kHitSprite + sc.side)
              << probehit;
          EXPECT_EQ(probesector, sprite[probehit - kHitSprite].sectnum);
          checked[5]++;
          break;
      }
    }
  // Every kind of surface was met.
  for (int i = 0; i < 6; i++) EXPECT_GT(checked[i], 0) << i;
}

TEST_F(ProbeTest, SeesThroughTheGratesHoles) {
  MaskedScene();
  std::vector<uint8_t> pic = RenderPicture(kW, kH, -400, 0, -6400, 0, 100, 0);
  Window();
  // Find a grate bar and a hole beside it on the same row.
  int barX = -1, holeX = -1, row = -1;
  for (int py = 30; py < 60 && row < 0; py++)
    for (int px = 60; px < 70; px++) {
      int a = ClassOf(pic[size_t(py) * kW + px]), b = ClassOf(pic[size_t(py) * kW + px + 1]);
      if (a == kProbeMaskedWall && b != kProbeMaskedWall && b >= 0 && b != kProbeSprite) {
        barX = px;
        holeX = px + 1;
        row = py;
        break;
      }
    }
  ASSERT_GE(row, 0);
  Arm(barX, row);
  Draw(-400, 0, -6400, 0);
  EXPECT_EQ(probekind, kProbeMaskedWall);
  Arm(holeX, row);
  Draw(-400, 0, -6400, 0);
  EXPECT_NE(probekind, kProbeMaskedWall);
  EXPECT_NE(probekind, kProbeNone);
}

TEST_F(ProbeTest, ArmingAndLifecycle) {
  // The start-up state (the engine's reset of the renderer): disarmed, point unset.
  probestate = 2;
  probex = 7;
  probehit = 5;
  SetUpRenderWorld();
  EXPECT_EQ(probehit, 0);
  EXPECT_EQ(probestate, 0);
  EXPECT_EQ(probex, -1);
  placeprobepoint();
  EXPECT_EQ(probex, kX + kW / 2);
  EXPECT_EQ(probey, kY + kH / 2);
  probex = 20;
  placeprobepoint();  // a point already set stays
  EXPECT_EQ(probex, 20);

  AddSector({{-512, -512}, {512, -512}, {512, 512}, {-512, 512}}, 0, -12800);
  // Not armed: nothing recorded.
  probestate = 0;
  probex = kX + kW / 2;
  probey = kY + 5;
  Draw(-300, 0, -6400, 0);
  EXPECT_EQ(probestate, 0);
  EXPECT_EQ(probekind, kProbeNone);
  EXPECT_EQ(probehit, 0);

  // A view into a tile leaves the probe armed and empty.
  probestate = 2;
  RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0);
  Window();
  EXPECT_EQ(probestate, 2);
  EXPECT_EQ(probekind, kProbeNone);
  // So does a mirror pass; the screen's view then records.
  int ox = 0, oy = 0, oa = 0;
  mirrorbegin(-300, 0, -6400, 0, 100, 1, 0, &ox, &oy, &oa);
  Draw(ox, oy, -6400, oa);
  mirrorend();
  EXPECT_EQ(probestate, 2);
  EXPECT_EQ(probekind, kProbeNone);
  Draw(-300, 0, -6400, 0);
  EXPECT_EQ(probestate, 1);
  EXPECT_EQ(probekind, kProbeCeiling);
  EXPECT_EQ(probehit, kHitSector + 0);

  // Once done it records nothing more until armed again.
  probey = kY + kH - 5;
  Draw(-300, 0, -6400, 0);
  EXPECT_EQ(probekind, kProbeCeiling);
  probestate = 2;
  Draw(-300, 0, -6400, 0);
  EXPECT_EQ(probekind, kProbeFloor);

  // A point outside the window finds nothing.
  probestate = 2;
  probex = kX + kW + 10;
  Draw(-300, 0, -6400, 0);
  EXPECT_EQ(probestate, 1);
  EXPECT_EQ(probekind, kProbeNone);
  EXPECT_EQ(probehit, 0);
}

}  // namespace
