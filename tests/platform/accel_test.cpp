// The software accelerator: coverage, sampling, combine, blend, texture
// memory, buffers, recording and frame dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/accel.h"
#include "tests/support/tempdir.h"

using namespace plt;

namespace {

AccelVertex V(float x, float y, float s = 0, float t = 0, float oow = 1.0f) {
  AccelVertex v;
  v.x = x;
  v.y = y;
  v.oow = oow;
  v.tmu[0].sow = s * oow;
  v.tmu[0].tow = t * oow;
  v.tmu[0].oow = oow;
  return v;
}

// Palette whose 565 form gives the index back: red holds bits 0-4, green bits 5-7.
uint32_t IndexColour(int i) { return uint32_t((i & 31) << 3) << 16 | uint32_t((i >> 5) << 2) << 8; }
// Inverse of IndexColour after the cut to 565. Index 183 has low bits 23 and high bits 5, is
// written as red 184 and green 20, comes back as red 23 and green 5, and gives 5 * 32 + 23 = 183.
// It holds only for pixels drawn without blending or tint.
int IndexOf(uint16_t p) { return (p >> 11) | (((p >> 5) & 63) << 5); }

// Each test gets its own accelerator. Within a test, the modes, palette and texture source set by
// the helpers stay in force until another call replaces them, so the order of helper calls
// matters.
class AccelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    acc.Init();
    // A failed ASSERT here keeps the test body from running on a window that never opened.
    ASSERT_TRUE(acc.WinOpen(0, kRes512x384, 0, kColorFormatAbgr, 0, 2, 0));
    // The upper limits are exclusive: columns 1 to 510 and rows 1 to 382 can be drawn, which
    // leaves a border one pixel wide.
    acc.ClipWindow(1, 1, 511, 383);
  }
  // Overwrites the destination with the constant colour, whatever the texture. The constant is
  // ABGR, the reverse byte order of the palette entries.
  void Flat(uint32_t abgr) {
    acc.ColorCombine(kCombineLocal, kFactorZero, kLocalConstant, kOtherConstant, false);
    acc.AlphaBlendFunction(kBlendOne, kBlendZero, kBlendOne, kBlendZero);
    acc.ConstantColorValue(abgr);
  }
  // Each layer adds to what is there, so a pixel covered twice shows twice the step and a missed
  // one stays 0. Flat could not tell one layer from two.
  void Additive(uint32_t abgr) {
    acc.ColorCombine(kCombineLocal, kFactorZero, kLocalConstant, kOtherConstant, false);
    acc.AlphaBlendFunction(kBlendOne, kBlendOne, kBlendOne, kBlendZero);
    acc.ConstantColorValue(abgr);
  }
  // Shows the texel colour unblended; a texel with alpha 0 also replaces the destination. The
  // filter is left alone, so tests that need exact texels select point sampling themselves.
  void TextureMode() {
    acc.ColorCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
    acc.AlphaCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
    acc.AlphaBlendFunction(kBlendOne, kBlendZero, kBlendOne, kBlendZero);
  }
  // Downloads 16-bit texels at start and makes them the source.
  void Texture(int lod, int aspect, const std::vector<uint16_t>& texels, uint32_t start = 0) {
    AccelTexInfo info;
    // Equal lods make a texture of a single level. The longer side is 256 >> lod, so lod 5 is 8
    // texels long.
    info.smallLod = info.largeLod = lod;
    info.aspect = aspect;
    // The high byte of a texel is alpha and the low byte the palette index: 0xFF01 is opaque index
    // 1, 0x0001 the same colour at alpha 0.
    info.format = kTexFormatAlphaIndex88;
    info.data = const_cast<uint16_t*>(texels.data());
    acc.TexDownloadMipMap(0, start, kMipLevelsBoth, info);
    acc.TexSource(0, start, kMipLevelsBoth, info);
  }
  // Replaces all 256 entries, each 0x00RRGGBB. The parameter is a plain function pointer, so only
  // a lambda without captures fits.
  void Palette(uint32_t (*f)(int)) {
    uint32_t p[256];
    for (int i = 0; i < 256; i++) p[i] = f(i);
    acc.TexDownloadTable(0, kTexTablePalette, p);
  }
  // Pixels of the back buffer that differ from 0.
  std::vector<std::pair<int, int>> Lit() {
    // Listed row by row and left to right, the same order as Rect, so that the two vectors compare
    // directly. A pixel drawn in colour 0 does not count as lit.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < acc.height(); y++)
      for (int x = 0; x < acc.width(); x++)
        if (acc.Pixel(kBufferBack, x, y) != 0) out.emplace_back(x, y);
    return out;
  }
  std::vector<std::pair<int, int>> Rect(int x0, int y0, int x1, int y1) {  // inclusive
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) out.emplace_back(x, y);
    return out;
  }
  // The one-pixel sample of a tiny quad at (x, y) with constant s, t.
  uint16_t SampleAt(float s, float t, int x = 100, int y = 100) {
    // The pixel's centre lies on the diagonal that both triangles share, so the fill rule must
    // give it to just one of them; with blending on, a second layer would change the result.
    // Constant s and t keep interpolation out of it.
    acc.DrawTriangle(V(x, y, s, t), V(x + 1, y, s, t), V(x, y + 1, s, t));
    acc.DrawTriangle(V(x + 1, y, s, t), V(x + 1, y + 1, s, t), V(x, y + 1, s, t));
    return acc.Pixel(kBufferBack, x, y);
  }

  SoftAccel acc;
};

// ---- Coverage --------------------------------------------------------------------

TEST_F(AccelTest, StripsAndQuadsCoverExactlyTheirPixels) {
  struct Case {
    const char* name;
    AccelVertex a, b, c;
    std::vector<std::pair<int, int>> expected;
  };
  // Column (x, y1)-(x, y2), row (x1, y)-(x2, y) in both directions, as the glue builds them.
  auto column = [](int x, int y1, int y2) {
    // The left edge runs through the pixel centres and counts as inside, while the right edge and
    // the bottom tip do not. For (10, 20, 30), centre 10.5 is covered from row 20 to 29, however
    // narrow the triangle gets.
    return std::array<AccelVertex, 3>{V(x + 0.5f, y1 + 0.5f), V(x + 1.5f, y1 + 0.5f), V(x + 0.5f, y2 + 0.5f)};
  };
  auto row = [](int x1, int y, int x2) {
    // The top edge runs through the centres of row y, and the centre at the larger x is left out
    // in both directions. From 40 to 60 this gives 40..59; from 61 to 39, with the opposite
    // winding, 39..60.
    return std::array<AccelVertex, 3>{V(x1 + 0.5f, y + 0.5f), V(x2 + 0.5f, y + 1.5f), V(x2 + 0.5f, y + 0.5f)};
  };
  std::vector<Case> cases;
  auto c1 = column(10, 20, 30);
  cases.push_back({"column", c1[0], c1[1], c1[2], Rect(10, 20, 10, 29)});
  auto r1 = row(40, 50, 60);  // floor-sprite span x1..x2-1
  cases.push_back({"row", r1[0], r1[1], r1[2], Rect(40, 50, 59, 50)});
  auto r2 = row(61, 70, 39);  // level span passed as (x2 + 1, y), (x1 - 1, y)
  cases.push_back({"reversed row", r2[0], r2[1], r2[2], Rect(39, 70, 60, 70)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wiped directly in memory, since Lit would otherwise report the pixels of the case before.
    // The size is that of the window opened in SetUp.
    std::fill(acc.buffer(kBufferBack), acc.buffer(kBufferBack) + 512 * 384, 0);
    Flat(0xFFFFFFFF);
    acc.DrawTriangle(c.a, c.b, c.c);
    EXPECT_EQ(Lit(), c.expected);
  }
  // A quad with integer corners covers x0..x1-1, y0..y1-1, each pixel once.
  std::fill(acc.buffer(kBufferBack), acc.buffer(kBufferBack) + 512 * 384, 0);
  Additive(0xFF080000);  // blue 8: one step of 565 blue a layer
  acc.DrawTriangle(V(100, 100), V(120, 130), V(100, 130));
  acc.DrawTriangle(V(100, 100), V(120, 100), V(120, 130));
  EXPECT_EQ(Lit(), Rect(100, 100, 119, 129));
  // Lit only shows that a pixel was touched; the value 1 shows that the two halves did not both
  // draw it.
  for (auto [x, y] : Lit()) ASSERT_EQ(acc.Pixel(kBufferBack, x, y), 0x0001) << x << "," << y;
}

TEST_F(AccelTest, AdjacentStripsNeitherOverlapNorLeaveGaps) {
  Additive(0xFF080000);  // blue 8 -> 565 blue 1 per layer
  // Columns side by side with ragged ends, and rows stacked under each other.
  for (int x = 10; x < 60; x++) {
    // The ends differ from column to column: x = 10 runs from 24 to 91, x = 11 from 20 to 83. The
    // checking loop repeats these formulas, so both places must change together.
    int y1 = 20 + (x * 7) % 11, y2 = 80 + (x * 5) % 13;
    acc.DrawTriangle(V(x + 0.5f, y1 + 0.5f), V(x + 1.5f, y1 + 0.5f), V(x + 0.5f, y2 + 0.5f));
  }
  for (int x = 10; x < 60; x++) {
    int y1 = 20 + (x * 7) % 11, y2 = 80 + (x * 5) % 13;
    for (int y = 0; y < 384; y++) {
      // y1 is inside and y2 outside, so column 10 is lit in rows 24 to 90. Scanning the full
      // height also catches stray pixels above and below.
      uint16_t want = (y >= y1 && y < y2) ? 1 : 0;
      ASSERT_EQ(acc.Pixel(kBufferBack, x, y), want) << x << "," << y;
    }
  }
  // A fan of triangles sharing edges at odd angles covers a polygon once.
  std::fill(acc.buffer(kBufferBack), acc.buffer(kBufferBack) + 512 * 384, 0);
  // Fractional, so that the shared corner and the edges fall between pixel centres.
  const float cx = 300.3f, cy = 200.7f;
  for (int i = 0; i < 16; i++) {
    // 0.392699 is a sixteenth of a full turn in radians, so the 16 triangles close the circle.
    float a0 = float(i) * 0.392699f, a1 = float(i + 1) * 0.392699f;
    acc.DrawTriangle(V(cx, cy), V(cx + 80 * std::cos(a0), cy + 80 * std::sin(a0)),
                     V(cx + 80 * std::cos(a1), cy + 80 * std::sin(a1)));
  }
  int covered = 0;
  for (auto [x, y] : Lit()) {
    ASSERT_EQ(acc.Pixel(kBufferBack, x, y), 1) << x << "," << y;
    covered++;
  }
  // The 16-sided polygon of radius 80 has an area of about 19593 pixels. Losing one triangle,
  // about 1225 pixels, would bring the count below the limit.
  EXPECT_GT(covered, 19000);
}

TEST_F(AccelTest, ClipBorderStaysUntouched) {
  Flat(0xFFFFFFFF);
  // Both triangles reach beyond the screen on every side, so only the clip window can keep the
  // border black.
  acc.DrawTriangle(V(-50, -50), V(600, -50), V(-50, 500));
  acc.DrawTriangle(V(600, -50), V(600, 500), V(-50, 500));
  // The line runs along row 0, outside the clip window, and starts and ends off the screen.
  AccelVertex a = V(-20 + kSnapBias, 0 + kSnapBias), b = V(600 + kSnapBias, 0 + kSnapBias);
  acc.DrawLine(a, b);
  for (int x = 0; x < 512; x++) {
    EXPECT_EQ(acc.Pixel(kBufferBack, x, 0), 0);
    EXPECT_EQ(acc.Pixel(kBufferBack, x, 383), 0);
  }
  for (int y = 0; y < 384; y++) {
    EXPECT_EQ(acc.Pixel(kBufferBack, 0, y), 0);
    EXPECT_EQ(acc.Pixel(kBufferBack, 511, y), 0);
  }
  // The first and last pixels inside the window must be lit, or an empty buffer would pass the
  // border checks.
  EXPECT_EQ(acc.Pixel(kBufferBack, 1, 1), 0xFFFF);
  EXPECT_EQ(acc.Pixel(kBufferBack, 510, 382), 0xFFFF);
  EXPECT_EQ(acc.Pixel(kBufferFront, 100, 100), 0);
}

// ---- Sampling ----------------------------------------------------------------------

TEST_F(AccelTest, PerspectiveColumnFollowsHyperbolicInterpolation) {
  TextureMode();
  acc.TexFilterMode(0, kFilterPoint, kFilterPoint);
  Palette(IndexColour);
  // 256 texels along s, each its own index.
  std::vector<uint16_t> tex(256 * 256);
  // The index depends on s alone, so a pixel read back names the texel column that was sampled.
  for (int t = 0; t < 256; t++)
    for (int s = 0; s < 256; s++) tex[size_t(t) * 256 + s] = uint16_t(0xFF00 | s);
  Texture(0, kAspect1x1, tex);
  const int x = 50, y1 = 10, y2 = 210;
  const float w0 = 1.0f, w1 = 0.25f, s0 = 3.3f, s1 = 250.1f;
  // The left edge joins the first and third vertices and passes through the pixel centres of the
  // column, so each row's s depends only on its share of the way down. The second vertex only
  // gives the triangle its width.
  acc.DrawTriangle(V(x + 0.5f, y1 + 0.5f, s0, 0, w0), V(x + 1.5f, y1 + 0.5f, s1, 0, w1),
                   V(x + 0.5f, y2 + 0.5f, s1, 0, w1));
  for (int y : {10, 30, 77, 150, 209}) {
    // s/w and 1/w are interpolated linearly and then divided. At row 150, f is 0.7, oow 0.475 and
    // sow 44.7575, which gives 94.2 and so texel 94; a straight blend of s would give 176.
    double f = double(y - y1) / double(y2 - y1);
    double oow = w0 + (w1 - w0) * f;
    double sow = double(s0) * w0 + (double(s1) * w1 - double(s0) * w0) * f;
    int expected = int(std::floor(sow / oow));
    double affine = s0 + (s1 - s0) * f;
    EXPECT_EQ(IndexOf(acc.Pixel(kBufferBack, x, y)), expected) << "row " << y;
    // Near the ends both ways of interpolating come together (at row 10 both give 3.3), so only
    // the rows between can show that the division took place.
    if (y > 20 && y < 200) {
      EXPECT_GT(std::fabs(affine - expected), 2.0) << "row " << y;
    }
  }
}

TEST_F(AccelTest, AddressingForEveryAspectWithWrap) {
  TextureMode();
  acc.TexFilterMode(0, kFilterPoint, kFilterPoint);
  Palette(IndexColour);
  for (int lod : {0, 2}) {
    for (int aspect = kAspect8x1; aspect <= kAspect1x8; aspect++) {
      SCOPED_TRACE(testing::Message() << "lod " << lod << " aspect " << aspect);
      int ss, st;
      AccelTexSize(lod, aspect, &ss, &st);
      int longer = std::max(ss, st);
      ASSERT_EQ(longer, 256 >> lod);
      // The aspects are numbered 0 to 6 around 1x1 at 3, and each step away doubles the ratio:
      // aspect 0 at lod 2 is 64 x 8.
      ASSERT_EQ(std::max(ss, st) / std::min(ss, st), 1 << std::abs(aspect - 3));
      ASSERT_EQ(ss >= st, aspect <= kAspect1x1);
      std::vector<uint16_t> tex(size_t(ss) * st);
      // The index changes along both s and t, so a wrong row length or swapped coordinates show up
      // as another index.
      for (int t = 0; t < st; t++)
        for (int s = 0; s < ss; s++) tex[size_t(t) * ss + s] = uint16_t(0xFF00 | ((s * 3 + t * 11) & 0xFF));
      Texture(lod, aspect, tex);
      // Coordinates run 0..256 along the longer side.
      double unit = 256.0 / longer;
      for (auto [is, it] : std::vector<std::pair<int, int>>{{0, 0}, {ss - 1, 0}, {0, st - 1}, {ss - 1, st - 1}, {ss / 3, st / 2}}) {
        // Aims at the texel's centre, away from any rounding at its edges. At 64 x 8 a texel is 4
        // units, so the last one, (63, 7), is sampled at (254, 30), and its index is 266 & 255 =
        // 10.
        float s = float((is + 0.5) * unit), t = float((it + 0.5) * unit);
        int want = (is * 3 + it * 11) & 0xFF;
        EXPECT_EQ(IndexOf(SampleAt(s, t)), want);
        // One period further, and one before: the same texel.
        EXPECT_EQ(IndexOf(SampleAt(s + float(ss * unit), t - float(st * unit))), want);
      }
    }
  }
}

TEST_F(AccelTest, ClampHoldsTheEdgeTexel) {
  TextureMode();
  acc.TexFilterMode(0, kFilterPoint, kFilterPoint);
  acc.TexClampMode(0, kClampClamp, kClampClamp);
  Palette(IndexColour);
  std::vector<uint16_t> tex(8 * 8);
  for (int i = 0; i < 64; i++) tex[i] = uint16_t(0xFF00 | i);
  Texture(5, kAspect1x1, tex);  // 8 x 8, 32 units a texel
  // 300 / 32 lies in texel 9, beyond the last, so texel 7 is held; wrapping would give 1. Likewise
  // -40 holds texel 0, where wrapping would give 6.
  EXPECT_EQ(IndexOf(SampleAt(300, 16)), 7);
  EXPECT_EQ(IndexOf(SampleAt(-40, 16)), 0);
  EXPECT_EQ(IndexOf(SampleAt(16, 1000)), 56);
}

// Red 200 for index 1 and 100 for index 2. 200 is 25 in the five red bits of a pixel.
uint32_t RedRamp(int i) { return i == 1 ? 0x00C80000u : i == 2 ? 0x00640000u : 0; }

TEST_F(AccelTest, BilinearAtCentresAndHalfWay) {
  TextureMode();
  // No filter mode is set here, so the expected blends rest on bilinear being the mode in force
  // after SetUp.
  Palette(RedRamp);
  // 8 x 8 texture: texel s = 0 is index 0 (black), s = 1 is index 1 (red 200).
  std::vector<uint16_t> tex(64, 0xFF00);
  for (int t = 0; t < 8; t++) tex[size_t(t) * 8 + 1] = 0xFF01;
  Texture(5, kAspect1x1, tex);
  const float unit = 32.0f;
  // Texel centres lie at half units: s = 48 is the centre of texel 1 and gives it undiluted, s =
  // 16 that of texel 0. Half-way, at 32, red is 100, or 12 in five bits. All rows are alike, so t
  // has no influence.
  EXPECT_EQ(SampleAt(1.5f * unit, 3.5f * unit) >> 11, 200 >> 3);
  EXPECT_EQ(SampleAt(0.5f * unit, 3.5f * unit) >> 11, 0);
  EXPECT_EQ(SampleAt(1.0f * unit, 3.5f * unit) >> 11, 100 >> 3);
  // A quarter of the way: 200 * 64 / 256 = 50.
  EXPECT_EQ(SampleAt(0.75f * unit, 3.5f * unit) >> 11, 50 >> 3);
}

// Every pixel of long runs, columns and rows, wide and narrow triangles,
// against the sampling rules evaluated in doubles at the pixel's centre.
// Pixels whose coordinate lies within a hair of a texel or weight boundary,
// but not on it, may go either way and are left out.
TEST_F(AccelTest, LongRunsSampleWhereTheirPlanesSay) {
  TextureMode();
  const int kSize = 64;  // lod 2: 64 x 64, 4 units a texel
  std::vector<uint16_t> tex(kSize * kSize);
  // A fixed seed gives the same texture in each run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  uint32_t seed = 12345;
  for (uint16_t& t : tex) {
    seed = seed * 1103515245u + 12345u;
    t = uint16_t(0xFF00 | (seed >> 16 & 0xFF));
  }
  Texture(2, kAspect1x1, tex);
  // The multipliers are odd, so each channel takes every value from 0 to 255 once, and
  // neighbouring indices get clearly different colours.
  auto colour = [](int i) { return uint32_t((i * 37) & 255) << 16 | uint32_t((i * 91) & 255) << 8 | uint32_t((i * 173) & 255); };
  uint32_t pal[256];
  for (int i = 0; i < 256; i++) pal[i] = colour(i);
  acc.TexDownloadTable(0, kTexTablePalette, pal);
  // The mask wraps negative texels too: -1 & 63 is 63.
  auto texel = [&](int64_t s, int64_t t) { return pal[tex[size_t(t & (kSize - 1)) * kSize + size_t(s & (kSize - 1))] & 0xFF]; };
  // Weights are in 256ths and each channel is cut down, not rounded: 200 and 100 at f = 64 give
  // 44800 >> 8 = 175. The cut happens at each blend, so the order, s first and then t, affects the
  // result.
  auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) out |= ((((a >> sh) & 255) * (256 - f) + ((b >> sh) & 255) * f) >> 8) << sh;
    return out;
  };
  auto to565 = [](uint32_t c) { return uint16_t((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F)); };
  // Exactly on a boundary is no doubt (texel centres along a wall column)
  // unless the doubles themselves are coarse there.
  auto nearBoundary = [](double x) {
    // Values come in as 256ths of a texel, where whole numbers are the places at which the weight
    // or the texel changes.
    double d = std::fabs(x - std::round(x));
    return d < 1e-3 && !(d == 0 && std::fabs(x) < 1e6);
  };

  struct Case {
    const char* name;
    AccelVertex a, b, c;
  };
  const float big = 34359738368.0f;  // 2^35 units: 2^33 texels, wrapped
  const Case cases[] = {
      {"wall column", V(100.5f, 10.5f, 13.2f, 42.0f), V(101.5f, 10.5f, 482.8f, 42.0f), V(100.5f, 370.5f, 482.8f, 42.0f)},
      {"floor row", V(5.5f, 200.5f, 31.7f, -70.1f), V(500.5f, 201.5f, 913.3f, 377.9f), V(500.5f, 200.5f, 913.3f, 377.9f)},
      {"wide triangle", V(20.3f, 30.1f, -5.0f, 7.0f), V(400.9f, 60.2f, 700.4f, -90.0f), V(90.7f, 350.6f, 160.0f, 610.5f)},
      {"narrow slanted", V(300.2f, 20.0f, 0.0f, 0.0f), V(302.1f, 20.0f, 0.0f, 130.0f), V(299.4f, 330.0f, 500.0f, 60.0f)},
      {"far coordinates", V(50.5f, 100.5f, big, big), V(450.5f, 110.5f, big + 2048.0f, big - 4096.0f),
       V(60.5f, 300.5f, big - 8192.0f, big + 4096.0f)},
  };
  for (bool bilinear : {true, false}) {
    acc.TexFilterMode(0, bilinear ? kFilterBilinear : kFilterPoint, bilinear ? kFilterBilinear : kFilterPoint);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (bilinear ? " bilinear" : " point"));
      // White marks pixels not drawn, because black is a possible texel colour here. A drawn pixel
      // that comes out as 0xFFFF is skipped as well.
      std::fill(acc.buffer(kBufferBack), acc.buffer(kBufferBack) + 512 * 384, 0xFFFF);
      acc.DrawTriangle(c.a, c.b, c.c);
      // The planes of s and t in texels over the screen.
      const AccelVertex* v[3] = {&c.a, &c.b, &c.c};
      // Twice the signed area of the triangle. Dividing by it gives the weights w1 and w2 of the
      // second and third vertices for either winding.
      double det = (double(v[1]->x) - v[0]->x) * (double(v[2]->y) - v[0]->y) -
                   (double(v[2]->x) - v[0]->x) * (double(v[1]->y) - v[0]->y);
      auto at = [&](double px, double py, int k) {
        double w1 = ((px - v[0]->x) * (double(v[2]->y) - v[0]->y) - (double(v[2]->x) - v[0]->x) * (py - v[0]->y)) / det;
        double w2 = ((double(v[1]->x) - v[0]->x) * (py - v[0]->y) - (px - v[0]->x) * (double(v[1]->y) - v[0]->y)) / det;
        // sow and tow serve as s and t without a division, since all these vertices have oow 1.
        // Dividing by 4 turns units into texels at lod 2.
        auto get = [&](const AccelVertex* p) { return double(k == 0 ? p->tmu[0].sow : p->tmu[0].tow) / 4.0; };
        return get(v[0]) + w1 * (get(v[1]) - get(v[0])) + w2 * (get(v[2]) - get(v[0]));
      };
      int compared = 0, drawn = 0;
      for (int y = 0; y < 384; y++)
        for (int x = 0; x < 512; x++) {
          uint16_t got = acc.Pixel(kBufferBack, x, y);
          if (got == 0xFFFF) continue;
          drawn++;
          double s = at(x + 0.5, y + 0.5, 0), t = at(x + 0.5, y + 0.5, 1);
          uint32_t want;
          if (bilinear) {
            // Subtracting 128 moves whole numbers onto texel centres. s = 2.25 becomes 448: texel
            // 1 with fu = 192, so texel 2 gets three quarters of the weight.
            double us = s * 256.0 - 128.0, ut = t * 256.0 - 128.0;
            if (nearBoundary(us) || nearBoundary(ut)) continue;
            // 64 bits are needed: the far case reaches 2^33 texels, or 2^41 in 256ths.
            int64_t u = int64_t(std::floor(us)), w = int64_t(std::floor(ut));
            uint32_t fu = uint32_t(u & 255), fv = uint32_t(w & 255);
            int64_t iu = u >> 8, iv = w >> 8;
            want = lerp(lerp(texel(iu, iv), texel(iu + 1, iv), fu), lerp(texel(iu, iv + 1), texel(iu + 1, iv + 1), fu), fv);
          } else {
            if (nearBoundary(s * 256.0) || nearBoundary(t * 256.0)) continue;
            want = texel(int64_t(std::floor(s)), int64_t(std::floor(t)));
          }
          compared++;
          ASSERT_EQ(got, to565(want)) << x << "," << y << " s " << s << " t " << t;
        }
      // Keeps the comparison from passing on nothing. The narrow triangle, the smallest case,
      // covers about 294 pixels, and at most a tenth of the drawn ones may be left out as
      // doubtful.
      EXPECT_GT(drawn, 250);
      EXPECT_GT(compared, drawn * 9 / 10);
    }
  }
}

TEST_F(AccelTest, TransparentNeighbourWithOpaqueIndexDoesNotDarkenTheEdge) {
  acc.ColorCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
  acc.AlphaCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
  acc.AlphaBlendFunction(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero);
  Palette(RedRamp);
  // Texel s = 1 opaque red; s = 0 transparent, once with the red index
  // (as the glue expands it) and once with black.
  for (uint16_t transparent : {uint16_t(0x0001), uint16_t(0x0000)}) {
    std::vector<uint16_t> tex(64, transparent);
    for (int t = 0; t < 8; t++) tex[size_t(t) * 8 + 1] = 0xFF01;
    Texture(5, kAspect1x1, tex);
    std::fill(acc.buffer(kBufferBack), acc.buffer(kBufferBack) + 512 * 384, uint16_t(25 << 11));
    // s = 32 is half-way between the two texels, so alpha is about half. With the red index the
    // colour stays 200 over an equal red; with black it drops to 100, and blending over the
    // destination gives about 150, or 18 in five bits.
    uint16_t p = SampleAt(32.0f, 3.5f * 32.0f);
    if (transparent == 1) {
      EXPECT_EQ(p >> 11, 25);  // 200 stays 200
    } else {
      EXPECT_LT(p >> 11, 20);
    }
  }
}

// ---- Palette, combine, blend --------------------------------------------------------

TEST_F(AccelTest, PaletteChangeBetweenTrianglesChangesOnlyTheSecond) {
  TextureMode();
  std::vector<uint16_t> tex(64, 0xFF01);
  Texture(5, kAspect1x1, tex);
  Palette(RedRamp);
  uint16_t first = SampleAt(100, 100, 20, 20);
  // The texture source is not set again: the new table applies to the texture already selected,
  // while the pixel drawn before keeps its colour.
  Palette([](int i) { return i == 1 ? 0x000000FFu : 0u; });
  uint16_t second = SampleAt(100, 100, 30, 20);
  EXPECT_EQ(acc.Pixel(kBufferBack, 20, 20), first);
  EXPECT_EQ(first, uint16_t(25 << 11));
  EXPECT_EQ(second, uint16_t(31));
}

TEST_F(AccelTest, CombineAndBlendResults) {
  Palette([](int i) { return i == 1 ? 0x00C86432u : 0u; });  // 200, 100, 50
  // Both use the same index, so only alpha can make the results differ.
  std::vector<uint16_t> opaque(64, 0xFF01), clear(64, 0x0001);
  auto fillDst = [&](uint16_t p) { std::fill(acc.buffer(kBufferBack), acc.buffer(kBufferBack) + 512 * 384, p); };
  const uint16_t dst = 0xFFFF;  // white

  // Texture: the texel colour.
  TextureMode();
  Texture(5, kAspect1x1, opaque);
  fillDst(dst);
  EXPECT_EQ(SampleAt(16, 16), uint16_t((200 >> 3) << 11 | (100 >> 2) << 5 | (50 >> 3)));

  // Masked: alpha 0 leaves the destination.
  acc.AlphaBlendFunction(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero);
  // The texel still has colour 200, 100, 50; only its alpha of 0 keeps it out of the picture.
  Texture(5, kAspect1x1, clear);
  fillDst(dst);
  EXPECT_EQ(SampleAt(16, 16), dst);

  // Translucent: alpha 255 * 128 / 255 = 128 over white.
  acc.AlphaCombine(kCombineScaleOther, kFactorLocal, kLocalConstant, kOtherTexture, false);
  acc.ConstantColorValue(0x80000000u);
  Texture(5, kAspect1x1, opaque);
  fillDst(dst);
  uint16_t half = SampleAt(16, 16);
  // (25600 + 32385) / 255 = 227, which is 28 in five bits. Green comes to 177 and blue to 152.
  EXPECT_EQ(half >> 11, ((200 * 128 + 255 * 127) / 255) >> 3);
  EXPECT_EQ((half >> 5) & 63, ((100 * 128 + 255 * 127) / 255) >> 2);
  EXPECT_EQ(half & 31, ((50 * 128 + 255 * 127) / 255) >> 3);

  // Tinted: texel x tint / 255, tint ABGR (blue 255, green 128, red 64).
  TextureMode();
  // The opaque texture is still the source. The constant now multiplies the colour: red 200 * 64 /
  // 255 = 50, or 6 in five bits.
  acc.ColorCombine(kCombineScaleOther, kFactorLocal, kLocalConstant, kOtherTexture, false);
  acc.ConstantColorValue(0xFFFF8040u);
  uint16_t tinted = SampleAt(16, 16);
  EXPECT_EQ(tinted >> 11, (200 * 64 / 255) >> 3);
  EXPECT_EQ((tinted >> 5) & 63, (100 * 128 / 255) >> 2);
  EXPECT_EQ(tinted & 31, (50 * 255 / 255) >> 3);

  // Flat line in the constant colour (ABGR: red 0x10, green 0x20, blue 0x30).
  Flat(0xFF302010u);
  acc.DrawLine(V(10 + kSnapBias, 40 + kSnapBias), V(12 + kSnapBias, 40 + kSnapBias));
  EXPECT_EQ(acc.Pixel(kBufferBack, 10, 40), uint16_t((0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3)));
}

TEST_F(AccelTest, LinesDropTheSnapBiasAndStopBeforeTheirEnd) {
  Flat(0xFFFFFFFF);
  acc.DrawLine(V(10 + kSnapBias, 5 + kSnapBias), V(20 + kSnapBias, 5 + kSnapBias));
  // Fractions are dropped, not rounded: the line stays in column 30 and runs from row 10 to 13,
  // with row 14 left out as its end.
  acc.DrawLine(V(30.7f, 10.2f), V(30.7f, 14.9f));  // no bias
  std::vector<std::pair<int, int>> want = Rect(10, 5, 19, 5);
  for (int y = 10; y < 14; y++) want.emplace_back(30, y);
  // Brings the list into the row-by-row order of Lit.
  std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  EXPECT_EQ(Lit(), want);
}

// ---- Texture memory and buffers -------------------------------------------------------

TEST_F(AccelTest, TextureMemoryDownloadsOverlapAndRefusal) {
  std::vector<uint16_t> a(64, 0xFF11), b(64, 0xFF22);
  Texture(5, kAspect1x1, a, 1000);
  const std::vector<uint8_t>& mem = acc.tmuMemory(0);
  // The 64 texels take 128 bytes, 1000 to 1127, with the index byte before the alpha byte. 1128 is
  // the first byte after them.
  EXPECT_EQ(mem[1000], 0x11);
  EXPECT_EQ(mem[1127], 0xFF);
  EXPECT_EQ(mem[1128], 0);
  // 1064 is four rows of 16 bytes into the first texture, so its rows 0 to 3 survive and rows 4 to
  // 7 are replaced.
  Texture(5, kAspect1x1, b, 1064);  // overlaps the second half
  EXPECT_EQ(mem[1063], 0xFF);
  EXPECT_EQ(mem[1062], 0x11);
  EXPECT_EQ(mem[1064], 0x22);
  // The first texture now draws with the second's texels in its upper half.
  TextureMode();
  acc.TexFilterMode(0, kFilterPoint, kFilterPoint);
  Palette(IndexColour);
  AccelTexInfo info;
  info.smallLod = info.largeLod = 5;
  info.aspect = kAspect1x1;
  // Only the source address goes back to 1000; nothing is downloaded again. Row 7 starts at byte
  // 1112, inside the second texture.
  acc.TexSource(0, 1000, kMipLevelsBoth, info);
  EXPECT_EQ(IndexOf(SampleAt(16, 16)), 0x11);
  EXPECT_EQ(IndexOf(SampleAt(16, 7 * 32 + 16)), 0x22);
  // Past the end of the unit: refused, memory untouched.
  int before = acc.refusedDownloads();
  // The level needs 128 bytes, but only 64 remain before the maximum address.
  Texture(5, kAspect1x1, a, acc.TexMaxAddress(0) - 64);
  EXPECT_EQ(acc.refusedDownloads(), before + 1);
  // At 8x1 the longer side is 256 and the shorter 32, with two bytes a texel.
  EXPECT_EQ(acc.TexCalcMemRequired(0, 0, kAspect8x1, kTexFormatAlphaIndex88), 256u * 32u * 2u);
}

TEST_F(AccelTest, SwapExchangesAndRegionWritesReachOneBuffer) {
  Flat(0xFFFFFFFF);
  acc.DrawTriangle(V(10, 10), V(20, 10), V(10, 20));
  uint16_t* back = acc.buffer(kBufferBack);
  acc.BufferSwap(1);
  // The swap exchanges the buffers and copies nothing, so a pointer taken from buffer() before it
  // refers to the other role afterwards.
  EXPECT_EQ(acc.buffer(kBufferFront), back);
  EXPECT_EQ(acc.Pixel(kBufferFront, 11, 11), 0xFFFF);
  EXPECT_EQ(acc.Pixel(kBufferBack, 11, 11), 0);
  // The stride of 8 bytes is four pixels but the region is three wide, so the 4 and the 8 are
  // skipped and pixel (2, 1) gets the 7.
  const uint16_t glyph[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(acc.LfbWriteRegion(kBufferBack, 0, 0, kLfb565, 3, 2, 8, glyph));
  EXPECT_EQ(acc.Pixel(kBufferBack, 0, 0), 1);  // outside the clip window too
  EXPECT_EQ(acc.Pixel(kBufferBack, 2, 1), 7);
  EXPECT_EQ(acc.Pixel(kBufferBack, 3, 0), 0);
  EXPECT_EQ(acc.Pixel(kBufferFront, 0, 0), 0);
  // Clipped at the buffer's edge, not beyond it.
  EXPECT_TRUE(acc.LfbWriteRegion(kBufferFront, 510, 383, kLfb565, 4, 2, 8, glyph));
  // From x = 510 only two columns and one row fit; column 511 gets the second value of the glyph.
  EXPECT_EQ(acc.Pixel(kBufferFront, 511, 383), 2);
  // Clear fills the draw buffer inside the clip window in ABGR.
  acc.BufferClear(0x000000FFu, 0, 0);
  EXPECT_EQ(acc.Pixel(kBufferBack, 5, 5), 0xF800);
  // The border keeps the value written earlier, as the clear respects the clip window while region
  // writes do not.
  EXPECT_EQ(acc.Pixel(kBufferBack, 0, 0), 1);
}

// ---- Recording, replay and dumps -------------------------------------------------------

TEST(AccelRecording, ReplayGivesTheSamePixels) {
  RecordingAccel rec;
  rec.Init();
  rec.WinOpen(0, kRes640x480, 0, kColorFormatAbgr, 0, 2, 0);
  rec.ClipWindow(1, 1, 639, 479);
  uint32_t pal[256];
  for (int i = 0; i < 256; i++) pal[i] = uint32_t(i * 0x010203);
  rec.TexDownloadTable(0, kTexTablePalette, pal);
  std::vector<uint16_t> tex(64 * 64);
  for (size_t i = 0; i < tex.size(); i++) tex[i] = uint16_t(0xFF00 | (i * 7 & 0xFF));
  AccelTexInfo info;
  info.smallLod = info.largeLod = 2;
  info.data = tex.data();
  rec.TexDownloadMipMap(0, 4096, kMipLevelsBoth, info);
  rec.TexSource(0, 4096, kMipLevelsBoth, info);
  rec.ColorCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
  for (int i = 0; i < 50; i++)
    rec.DrawTriangle(V(i * 12.f, 5), V(i * 12.f + 1, 5, 64, 0, 0.5f), V(i * 7.f + 3, 470, 0, 200, 0.5f));
  const uint16_t glyph[20] = {0xFFFF, 0, 0xFFFF};
  rec.LfbWriteRegion(kBufferBack, 3, 3, kLfb565, 4, 5, 8, glyph);
  EXPECT_EQ(rec.Count(AccelOp::DrawTriangle), 50u);

  SoftAccel fresh;
  // The new accelerator gets no Init or WinOpen of its own, so the recorded calls have to supply
  // them; the width check confirms that they did.
  AccelReplay(rec.calls, fresh);
  // The cast relies on the recorder wrapping a SoftAccel, which did the drawing while the calls
  // were recorded.
  auto& orig = static_cast<SoftAccel&>(rec.inner());
  ASSERT_EQ(fresh.width(), 640);
  EXPECT_EQ(0, std::memcmp(fresh.buffer(kBufferBack), orig.buffer(kBufferBack), 640 * 480 * 2));
}

TEST(AccelDump, PngAndTgaHoldThePixels) {
  TempDir dir;
  const int w = 300, h = 250;
  std::vector<uint16_t> px(size_t(w) * h);
  // Scatters the values so that neighbouring pixels differ, and repeats exactly in each run.
  for (size_t i = 0; i < px.size(); i++) px[i] = uint16_t(i * 2654435761u >> 16);
  ASSERT_TRUE(WriteTga565(dir.File("a.tga"), px.data(), w, h));
  ASSERT_TRUE(WritePng565(dir.File("a.png"), px.data(), w, h));
  std::string tga = dir.Read("a.tga");
  // An 18-byte header and three bytes a pixel: 225018 bytes. Each pixel is stored blue first,
  // hence blue at offset 0 and red at 2 below.
  ASSERT_EQ(tga.size(), 18u + 3u * w * h);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(uint8_t(tga[16]), 24);
  uint8_t r, g, b;
  Expand565(px[w + 5], &r, &g, &b);
  EXPECT_EQ(uint8_t(tga[18 + 3 * (w + 5)]), b);
  EXPECT_EQ(uint8_t(tga[18 + 3 * (w + 5) + 2]), r);

  std::string png = dir.Read("a.png");
  ASSERT_GT(png.size(), 8u);
  // A PNG starts with a non-text byte, and the three letters follow it.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Compressed: far below the raw rows for a picture of repeated rows.
  std::vector<uint16_t> stripes(size_t(w) * h);
  for (size_t i = 0; i < stripes.size(); i++) stripes[i] = uint16_t((i % w) * 97);
  // The limit is 7500 bytes, against 225000 for the raw pixels.
  EXPECT_LT(EncodePng565(stripes.data(), w, h).size(), size_t(w) * h / 10);
  // Decoded, every pixel as written.
  std::vector<uint8_t> rgb;
  int32_t dw = 0, dh = 0;
  std::string error;
  ASSERT_TRUE(ReadPngRgb(dir.File("a.png"), &rgb, &dw, &dh, &error)) << error;
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
  size_t at = 3 * (size_t(7) * w + 11);
  Expand565(px[size_t(7) * w + 11], &r, &g, &b);
  EXPECT_EQ(rgb[at], r);
  EXPECT_EQ(rgb[at + 1], g);
  EXPECT_EQ(rgb[at + 2], b);
  EXPECT_EQ(rgb, Expand565Rgb(px.data(), px.size()));
}

TEST(AccelDump, DamagedPngIsRefusedWithAReason) {
  const uint16_t px[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  std::vector<uint8_t> png = EncodePng565(px, 2, 2);
  ASSERT_FALSE(png.empty());
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  std::string error;
  // The intact image must decode first, so that the refusals below can be put down to the damage.
  ASSERT_TRUE(DecodePngRgb(png.data(), png.size(), &rgb, &w, &h, &error)) << error;
  EXPECT_EQ(rgb, Expand565Rgb(px, 4));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  std::vector<uint8_t> badSignature = png;
  badSignature[1] = 'X';
  std::vector<uint8_t> badCrc = png;
  // The signature takes 8 bytes, the chunk's length and type 8 more and its data 13, so byte 29 is
  // the first of the check value. The header fields themselves stay intact.
  badCrc[29] ^= 0xFF;  // inside the IHDR chunk
  for (const Case& c : {Case{"empty", {}}, Case{"truncated", truncated}, Case{"signature", badSignature},
                        Case{"header check value", badCrc}}) {
    // Cleared so that a message left by the case before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(DecodePngRgb(c.bytes.data(), c.bytes.size(), &rgb, &w, &h, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  EXPECT_FALSE(ReadPngRgb("/nonexistent/dir/x.png", &rgb, &w, &h, &error));
  // The message must name the file that could not be read.
  EXPECT_NE(error.find("x.png"), std::string::npos);
}

}  // namespace
