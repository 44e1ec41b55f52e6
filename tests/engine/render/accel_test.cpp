// The renderer through the accelerator stand-in: pictures of the back
// buffer, and the same scenes compared with the software path.
#include <gtest/gtest.h>

#include <cstdio>

#include "src/engine/display.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "tests/engine/glue_fixture.h"
#include "tests/engine/render/scene.h"

using namespace rtest;

namespace {
// The window starts 8 pixels in from the corner, which leaves a margin where stray drawing shows
// up.
constexpr int kW = 128, kH = 96, kX = 8, kY = 8;
constexpr uint32_t kSentinelColour = 0x00FF00FF;

// Draws scenes through the accelerator and reads the pixels back from its back buffer. SetUp opens
// the device before it builds the world and loads the palette, and sets the view window that Draw
// relies on but does not set itself.
class RenderAccelTest : public GlueTest {
 protected:
  void SetUp() override {
    GlueTest::SetUp();
    // A fatal failure in SetUp makes googletest skip the test body, so no test draws without a
    // device.
    ASSERT_TRUE(Open());
    SetUpRenderWorld();
    auto pal = PaletteRgb();
    glideLoadPalette(pal.data());
    glideSetFilter(0);
    xdim = 512;
    ydim = 384;
    framebuffer = nullptr;
    setviewwindow(kX, kY, kX + kW - 1, kY + kH - 1);
    setviewscale(65536, 65536);
  }

  // Clears, renders from sector 0 and returns only the window, row by row, in the layout of the
  // software pictures. A pixel still in the clear colour was not drawn.
  std::vector<uint16_t> Draw(int x, int y, int z, int angle, bool masked = true) {
    glideClear(kSentinelColour);
    renderview(x, y, z, angle, 100, 0);
    if (masked) rendermaskedlayer();
    // Pixel (2, 2) lies outside the window, so it gives the clear colour as the 16-bit buffer
    // stores it.
    sentinel565 = soft->Pixel(plt::kBufferBack, 2, 2);
    std::vector<uint16_t> out(size_t(kW) * kH);
    for (int yy = 0; yy < kH; yy++)
      for (int xx = 0; xx < kW; xx++) out[size_t(yy) * kW + xx] = soft->Pixel(plt::kBufferBack, kX + xx, kY + yy);
    return out;
  }

  // Pixels that differ from the software picture of the same view.
  int Mismatches(const std::vector<uint16_t>& accel, const std::vector<uint8_t>& soft8) {
    int n = 0;
    for (size_t i = 0; i < accel.size(); i++) {
      // The colour the accelerator shows for a palette index.
      uint32_t c = glidePalette[soft8[i]];
      // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x00FF8040 gives 31, 32 and 8, which
      // pack to 0xFC08.
      uint16_t want = uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
      n += accel[i] != want;
    }
    return n;
  }

  uint16_t sentinel565 = 0;
};

// A closed room 1024 units square. Heights grow downwards, so the ceiling is at -12800 and an eye
// at -6400 is halfway up.
int Box() { return AddSector({{-512, -512}, {512, -512}, {512, 512}, {-512, 512}}, 0, -12800); }

TEST_F(RenderAccelTest, BoxRoomFillsTheWindowAndNothingElse) {
  Box();
  auto pic = Draw(-300, -100, -6400, 100);
  for (size_t i = 0; i < pic.size(); i++) ASSERT_NE(pic[i], sentinel565) << i % kW << "," << i / kW;
  // Every third pixel in each direction is sampled over the whole 512 by 384 screen.
  for (int y = 1; y < 383; y += 3)
    for (int x = 1; x < 511; x += 3) {
      bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
      if (inside) continue;
      ASSERT_EQ(soft->Pixel(plt::kBufferBack, x, y), sentinel565) << x << "," << y;
    }
  std::string r = CheckGolden("accel_box", pic, kW, kH);
  EXPECT_TRUE(r.empty()) << r;
}

// Outside a paged VESA mode nothing resets the pixel counts: a long game's
// views saturate them instead of overflowing.
TEST_F(RenderAccelTest, PixelCountsSaturateOverALongGame) {
  Box();
  // The window has 128 * 96 = 12288 pixels, far more than the 100 left before the limit.
  viewpixels = INT32_MAX - 100;
  overdrawpixels = INT32_MAX - 1;
  Draw(-300, -100, -6400, 100);
  EXPECT_EQ(viewpixels, INT32_MAX);
  addpixelcount(overdrawpixels, 5);
  EXPECT_EQ(overdrawpixels, INT32_MAX);
  // The amount itself does not fit in 32 bits, and the sum of about -4.29 billion lies below
  // INT32_MIN, so the count has to stop there.
  addpixelcount(overdrawpixels, -int64_t(INT32_MAX) * 3);
  EXPECT_EQ(overdrawpixels, INT32_MIN);
  // The counts are globals, so they are reset for the tests that follow.
  viewpixels = overdrawpixels = 0;
}

TEST_F(RenderAccelTest, AgreesWithTheSoftwarePath) {
  struct Case {
    const char* name;
    int x, y, angle;
    void (*build)();
    bool masked = false;
  } cases[] = {
      {"box", -300, -100, 100, [] { Box(); }},
      {"tworooms", -300, 0, 0,
       [] {
         // The east side is split in three so that wall 2, from (512, -256) to (512, 256), matches
         // an edge of the second room and can become the portal.
         AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
         // The higher floor and lower ceiling leave wall pieces visible below and above the
         // opening.
         AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, -2048, -9000, kTileStone);
         LinkPortals();
       }},
      {"sky", 0, 0, 300,
       [] {
         int s = AddSector({{-1024, -1024}, {1024, -1024}, {1024, 1024}, {-1024, 1024}}, 0, -12800);
         sector[s].ceilflags = 1;
         sector[s].ceilpicnum = kTileSky;
       }},
      {"slope", -300, -100, 200,
       [] {
         int s = Box();
         sector[s].floorflags = 2;
         sector[s].floorslope = -768;
       }},
      {"sprites", -400, 0, 0,
       [] {
         AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
         AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, 0, -12800, kTileStone);
         LinkPortals();
         wall[2].flags = 0x10;
         wall[2].maskpicnum = kTileGrate;
         // This sprite stands in the second room, so it is seen through the grate on wall 2.
         AddSprite(1, 1100, 0, 0, kTileFace, 0);
         AddSprite(0, 100, -200, 0, kTileFace, 0);
         AddSprite(0, 0, 300, 0, kTileFace, 0x10, 0);
         int f = AddSprite(0, 0, 250, 0, kTileFace, 0x20, 300);
         sprite[f].scalex = sprite[f].scaley = 48;
       },
       true},
  };
  for (const Case& c : cases) {
    // The view starts in sector 0, so each case needs an empty world in which its first room gets
    // that index.
    SetUpRenderWorld();
    c.build();
    auto accel = Draw(c.x, c.y, -6400, c.angle, c.masked);
    auto sw = RenderPicture(kW, kH, c.x, c.y, -6400, c.angle, 100, 0, c.masked);
    // Set again after the software render, because the next Draw uses whatever window and scale
    // are current.
    setviewwindow(kX, kY, kX + kW - 1, kY + kH - 1);
    setviewscale(65536, 65536);
    int bad = Mismatches(accel, sw);
    // Only pixels along polygon edges and texel borders may differ.
    EXPECT_LE(bad, kW) << c.name;
    // The box case shares the golden accel_box with the box room test, which draws the same view,
    // so a new picture has to suit both.
    std::string r = CheckGolden(std::string("accel_") + c.name, accel, kW, kH);
    EXPECT_TRUE(r.empty()) << r;
  }
}

TEST_F(RenderAccelTest, UprightUnclippedSpriteIsOneQuadOnScreenButColumnsInATile) {
  Box();
  AddSprite(0, 100, 0, 0, kTileFace, 0);
  glideClear(kSentinelColour);
  renderview(-300, 0, -6400, 0, 100, 0);
  // Forgets the calls made for the room, so that only the masked layer is counted; two triangles
  // make the one quad.
  rec->calls.clear();
  rendermaskedlayer();
  EXPECT_EQ(rec->Count(plt::AccelOp::DrawTriangle), 2u);
  // Into a tile the same sprite is written column by column.
  auto pic = RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0, true);
  auto bare = RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0, false);
  EXPECT_NE(pic, bare);
}

TEST_F(RenderAccelTest, MirroredViewLandsMirroredAndTinted) {
  Box();
  int32_t mx = 0, my = 0, ma = 0;
  mirrorbegin(-300, -100, -6400, 100, 100, 1, 0, &mx, &my, &ma);
  // Wall 1 lies at x = 512, so the eye at -300 is reflected to 2 * 512 + 300 = 1324.
  EXPECT_EQ(mx, 1324);
  // A full turn is 2048, so reflection in this wall turns 100 into 1024 - 100 = 924.
  EXPECT_EQ(ma, (1024 - 100) & 2047);
  glideClear(kSentinelColour);
  rec->calls.clear();
  // Takes the unreflected eye; the picture lands mirrored because the call stands between
  // mirrorbegin and mirrorend.
  renderview(-300, -100, -6400, 100, 100, 0);
  mirrorend();
  EXPECT_EQ(glideMirror, 0);
  int triangles = 0;
  // Column x lands at width - 1 - x. With a width of 512 the window covers 376 to 503, and the
  // limits of 375 and 505 allow one pixel beyond its outer edges.
  const float lo = float(glideWindowWidth - 1 - (kX + kW - 1)) - 1.0f, hi = float(glideWindowWidth - 1 - kX) + 2.0f;
  for (const auto& c : rec->calls) {
    if (c.op != plt::AccelOp::DrawTriangle) continue;
    triangles++;
    for (const auto& v : c.vertices) {
      ASSERT_GE(v.x, lo);
      ASSERT_LE(v.x, hi);
    }
  }
  // Without this the vertex checks would also pass if nothing had been drawn.
  EXPECT_GT(triangles, kW);
  // The mirrored window is covered without cracks.
  uint16_t sentinel = soft->Pixel(plt::kBufferBack, 2, 2);
  int x0 = glideWindowWidth - 1 - (kX + kW - 1);
  int holes = 0, interior = 0;
  for (int y = kY; y < kY + kH; y++)
    for (int x = x0; x < x0 + kW; x++) {
      bool hole = soft->Pixel(plt::kBufferBack, x, y) == sentinel;
      holes += hole;
      // Leaves out the two outermost columns on each side, so a failure tells a crack inside the
      // picture from an uncovered edge.
      interior += hole && x > x0 + 1 && x < x0 + kW - 2;
    }
  EXPECT_EQ(interior, 0);
  EXPECT_EQ(holes, 0);
  std::vector<uint16_t> m(size_t(kW) * kH);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) m[size_t(y) * kW + x] = soft->Pixel(plt::kBufferBack, x0 + x, kY + y);
  std::string r = CheckGolden("accel_mirror", m, kW, kH);
  EXPECT_TRUE(r.empty()) << r;
}

// Translucent floors and ceilings blend with what the frame holds; the
// two floor bits and the ceiling bit each change the picture.
TEST_F(RenderAccelTest, TranslucentFloorsAndCeilings) {
  // Rebuilds the world on each call, so the flags of one picture do not carry over into the next.
  // Draw clears the frame first, which gives each picture the same background to blend with.
  auto draw = [&](uint16_t floorFlags, uint16_t ceilFlags) {
    SetUpRenderWorld();
    int s = Box();
    sector[s].floorflags = floorFlags;
    sector[s].ceilflags = ceilFlags;
    return Draw(-300, -100, -6400, 100);
  };
  auto opaque = draw(0, 0);
  auto floor80 = draw(0x80, 0);
  auto floor100 = draw(0x100, 0);
  auto ceil80 = draw(0, 0x80);
  EXPECT_NE(floor80, opaque);
  EXPECT_NE(floor100, opaque);
  EXPECT_NE(ceil80, opaque);
  std::string r = CheckGolden("accel_translucent_floor", floor80, kW, kH);
  EXPECT_TRUE(r.empty()) << r;
  r = CheckGolden("accel_translucent_ceiling", ceil80, kW, kH);
  EXPECT_TRUE(r.empty()) << r;
}

}  // namespace
