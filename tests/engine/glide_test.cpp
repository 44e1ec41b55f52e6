// Start-up, window, switches, drawing state and primitives of the glue.
#include <string>

#include "tests/engine/glue_fixture.h"
#include "tests/support/child.h"

using namespace plt;

namespace {

TEST_F(GlueTest, GammaTableAtEachResolution) {
  ASSERT_TRUE(Open());
  const int head[] = {0, 1, 2, 4, 6, 8, 10, 12};
  for (int i = 0; i < 8; i++) EXPECT_EQ(glideGammaTable[i], head[i]) << i;
  // 63 is the highest index a palette byte can give after >> 2, so 218 is full brightness at this
  // size; 800 x 600 has its own scale and reaches 240.
  EXPECT_EQ(glideGammaTable[62], 213);
  EXPECT_EQ(glideGammaTable[63], 218);
  EXPECT_LT(glideGammaTable[70], 255);
  EXPECT_EQ(glideGammaTable[71], 255);
  EXPECT_EQ(glideGammaTable[255], 255);
  ASSERT_TRUE(Open(800, 600));
  EXPECT_EQ(glideGammaTable[63], 240);
  EXPECT_LT(glideGammaTable[65], 255);
  EXPECT_EQ(glideGammaTable[66], 255);
  // Values that are not finite numbers keep the defaults; a negative scale gives 0, not wrapped bytes.
  setenv("VEXEL_GAMMA", "nan", 1);
  setenv("VEXEL_8X6GAMMASCALE", "-2", 1);
  ASSERT_TRUE(Open(800, 600));
  EXPECT_FLOAT_EQ(glideGamma, 1.3f);
  EXPECT_EQ(glideGammaTable[63], 0);
}

TEST_F(GlueTest, MirrorTintIsNotMaskedToEightBits) {
  // 300 is 0x12C. The low byte, 44, stays in red and the ninth bit lands on bit 0 of green,
  // turning 200 into 201.
  setenv("VEXEL_MRED", "300", 1);
  ASSERT_TRUE(Open());
  EXPECT_EQ(glideMirrorTint & 0xFF, 44u);
  EXPECT_EQ((glideMirrorTint >> 8) & 0xFF, 201u);  // 200 with bit 0 from red
  EXPECT_EQ((glideMirrorTint >> 16) & 0xFF, 255u);
  EXPECT_EQ(glideMirrorTint >> 24, 0xFFu);
}

TEST_F(GlueTest, WindowSizesAndSwitches) {
  // The fixture sets this to 1. It is cleared so that 640 x 480 opens at its own size; the 512 x
  // 384 window further down sets it again.
  glideForce512 = 0;
  setenv("VEXEL_TRICOUNT", "3x", 1);
  setenv("VEXEL_FPS", "abc", 1);
  ASSERT_TRUE(Open(640, 480));
  EXPECT_EQ(glideForce512, 0);
  EXPECT_EQ(soft->width(), 640);
  EXPECT_EQ(glideShowTriangles, 3);
  EXPECT_EQ(glideShowFps, 0);
  EXPECT_STREQ(glideVersionText, "SOFTWARE RASTER 1.0");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Open(1024, 768));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resolution 1024x768 is unsupported");
  EXPECT_EQ(glideWindowOpen, 0);
  ASSERT_TRUE(Open(512, 384));
  EXPECT_EQ(glideForce512, 1);
  // Clip window keeps the outermost rows and columns.
  const AccelCall* clip = nullptr;
  // Calls made for the earlier windows are in the same recording, so the search keeps the last
  // clip call.
  for (const AccelCall& c : rec->calls)
    if (c.op == AccelOp::ClipWindow) clip = &c;
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->args, (std::vector<int64_t>{1, 1, 511, 383}));
}

TEST_F(GlueTest, StartupOnceAndShutdownTwice) {
  // SetUp has already started the glue, so this call must not query the hardware again; after a
  // shutdown the next start must.
  glideStartup();
  EXPECT_EQ(rec->Count(AccelOp::QueryHardware), 1u);
  glideShutdown();
  glideShutdown();
  EXPECT_EQ(rec->Count(AccelOp::Shutdown), 1u);
  glideStartup();
  EXPECT_EQ(rec->Count(AccelOp::QueryHardware), 2u);
}

TEST_F(GlueTest, TextureCacheSplit) {
  struct Case {
    uint32_t tmuBytes;
    int boards;
    int two;
    uint32_t max1, min2, max2;
    int tmu2;
  } cases[] = {
      {2u << 20, 1, 0, 2u << 20, 0, 0, 0},
      {4u << 20, 1, 1, 2u << 20, 2u << 20, 4u << 20, 0},
      {2u << 20, 2, 1, 2u << 20, 0, 2u << 20, 1},
  };
  for (const Case& c : cases) {
    // SetUp has started a default board, so it is stopped before another is configured. One 2 MB
    // unit gets one cache, 4 MB is split in the middle, and a second board brings a cache on unit
    // 1 with addresses from 0.
    Stop();
    SoftAccelConfig config;
    config.tmuBytes = c.tmuBytes;
    config.boardCount = c.boards;
    Start(config);
    EXPECT_EQ(glideTwoCaches, c.two);
    EXPECT_EQ(vexelCache.max_address, c.max1);
    EXPECT_EQ(vexelCache.max_entries, 6145);
    if (c.two) {
      EXPECT_EQ(vexelCache2.min_address, c.min2);
      EXPECT_EQ(vexelCache2.max_address, c.max2);
      EXPECT_EQ(vexelCache2.tmu, c.tmu2);
    }
  }
}

TEST(GlueFatal, HardwareFailuresEndTheProgram) {
  for (int kind = 0; kind < 2; kind++) {
    // The failure ends the process, so each kind runs in a child and the test sees just its exit
    // code.
    ChildResult r = RunInChild([kind] {
      SoftAccelConfig config;
      if (kind == 0) config.queryFails = true;
      else config.boardType = 1;
      // Static, so that the installed pointer stays valid once the lambda's scope is left.
      static SoftAccel soft(config);
      AccelInstall(&soft);
      glideStartup();
    });
    EXPECT_EQ(r.exitCode, 255) << kind;
  }
}

TEST_F(GlueTest, ModesMakeOnlyTheCallsThatChangeState) {
  ASSERT_TRUE(Open());
  rec->calls.clear();
  // The second call finds the state already set and must send nothing, or the counts of 1 below
  // would be 2.
  glideModeMasked();
  glideModeMasked();
  EXPECT_EQ(rec->Count(AccelOp::ColorCombine), 1u);
  EXPECT_EQ(rec->Count(AccelOp::AlphaCombine), 1u);
  EXPECT_EQ(rec->Count(AccelOp::AlphaBlendFunction), 1u);
  glideModeMaskedAlt();  // blend 3 is the same library call, made once more
  EXPECT_EQ(rec->Count(AccelOp::AlphaBlendFunction), 2u);
  rec->calls.clear();
  // Both modes use the same constant colour, so each switch has to send its value again; without
  // that the last translucent drawing would keep the mirror tint.
  glideModeTranslucent();
  glideModeTinted();
  glideModeTranslucent();
  std::vector<int64_t> constants;
  for (const AccelCall& c : rec->calls)
    if (c.op == AccelOp::ConstantColorValue) constants.push_back(c.args[0]);
  EXPECT_EQ(constants, (std::vector<int64_t>{0x80000000, glideMirrorTint, 0x80000000}));
}

TEST_F(GlueTest, DrawTextCapitalsBlanksAndBothBuffers) {
  ASSERT_TRUE(Open());
  char text[] = "a= 1~";
  // The lower-case a is drawn with the capital's glyph, but the caller's string must stay as it
  // was.
  glideDrawText(20, 30, text);
  EXPECT_STREQ(text, "a= 1~");
  for (int buffer : {kBufferBack, kBufferFront}) {
    // 'A' at x = 20: the glyph's pixels.
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 4; x++)
        EXPECT_EQ(soft->Pixel(buffer, 20 + x, 30 + y), glideFont['A' - 32][y * 4 + x]);
    // '=', blank and '~' are empty cells 6 pixels apart; '1' has pixels at x = 38.
    for (int cell : {1, 2, 4})
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(soft->Pixel(buffer, 20 + 6 * cell + x, 30 + y), 0);
    int lit = 0;
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 4; x++) lit += soft->Pixel(buffer, 38 + x, 30 + y) != 0;
    EXPECT_GT(lit, 4);
  }
  // Five characters in two buffers: blank cells are written as well.
  EXPECT_EQ(rec->Count(AccelOp::LfbWriteRegion), 10u);
  // Only '-', '.', digits and capitals have pixels.
  for (int c = 32; c <= 90; c++) {
    bool any = false;
    for (uint16_t p : glideFont[c - 32]) any |= p != 0;
    bool drawn = c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    EXPECT_EQ(any, drawn) << char(c);
  }
}

TEST_F(GlueTest, MirroredColumnLandsAtTheFarSide) {
  ASSERT_TRUE(Open());
  rec->calls.clear();
  // A mirrored column x is drawn at 512 - x, half a pixel to each side, so 0 spans 511.5 to 512.5.
  glideMirror = 1;
  glideTexturedColumn(0, 10, 0, 20);
  glideMirror = 0;
  ASSERT_EQ(rec->Count(AccelOp::DrawTriangle), 1u);
  const AccelCall& tri = rec->calls.back();
  EXPECT_FLOAT_EQ(tri.vertices[0].x, 511.5f);
  EXPECT_FLOAT_EQ(tri.vertices[1].x, 512.5f);
  EXPECT_EQ(rec->Count(AccelOp::ConstantColorValue), 1u);  // tinted mode
}

TEST_F(GlueTest, TriangleCountShownAndClearedByTheOverlay) {
  setenv("VEXEL_TRICOUNT", "1", 1);
  ASSERT_TRUE(Open());
  glideTexturedColumn(5, 5, 5, 10);
  glideTexturedQuad(10, 10, 20, 10, 10, 20, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0);
  glideFlatLine(4096 * 3, 4096 * 3, 4096 * 9, 4096 * 3, 7);
  // The column is one triangle, as in the mirror test, which leaves four for the quad and the
  // line.
  EXPECT_EQ(glideTriangleCount, 5);
  rec->calls.clear();
  glideEndFrame();
  EXPECT_EQ(glideTriangleCount, 0);
  // "NUMTRIS:5" and "RESOLUTION:512x384": 9 + 18 characters, two buffers each.
  EXPECT_EQ(rec->Count(AccelOp::LfbWriteRegion), 2u * (9 + 18));
  // The text is written before the swap, so it belongs to the frame being shown.
  EXPECT_EQ(rec->calls.back().op, AccelOp::BufferSwap);
  // The text is in the new front buffer ('N' at x = 362).
  int lit = 0;
  for (int y = 34; y < 39; y++)
    for (int x = 362; x < 366; x++) lit += soft->Pixel(kBufferFront, x, y) != 0;
  EXPECT_GT(lit, 0);
}

TEST_F(GlueTest, FlatLineUsesThePaletteColour) {
  ASSERT_TRUE(Open());
  uint8_t pal[768] = {};
  pal[3 * 7 + 0] = 252;  // red, >> 2 = 63 -> 218
  glideLoadPalette(pal);
  // Coordinates carry 12 fraction bits, so this runs from x = 3 to 9 on row 3, and the end pixel
  // is left out. The red level 218 >> 3 = 27 goes into the top five bits.
  glideFlatLine(4096 * 3, 4096 * 3, 4096 * 9, 4096 * 3, 7);
  EXPECT_EQ(soft->Pixel(kBufferBack, 3, 3), uint16_t((218 >> 3) << 11));
  EXPECT_EQ(soft->Pixel(kBufferBack, 8, 3), uint16_t((218 >> 3) << 11));
  EXPECT_EQ(soft->Pixel(kBufferBack, 9, 3), 0);
}

}  // namespace
