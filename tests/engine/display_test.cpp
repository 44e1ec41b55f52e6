// The VESA layer on the fake adapter, the display mode and frame presentation.
#include <string>

#include "platform/bios.h"
#include "platform/dpmi.h"
#include "platform/vga.h"
#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "src/engine/vesa.h"
#include "src/engine/world.h"
#include "tests/engine/glue_fixture.h"
#include "tests/engine/test_game.h"
#include "tests/support/child.h"

using namespace plt;

namespace {

// Display state lives in globals that outlast a test, so each test begins with no mode set,
// brightness 0 and the default adapter. Teardown shuts the engine down while the test's adapter is
// still in place, and only then resets it.
class DisplayTest : public GlueTest {
 protected:
  void SetUp() override {
    GlueTest::SetUp();
    Adapter({});
    displayset = 0;
    displaymode = 0;
    brightnesslevel = 0;
    vesavgacompatible = 0;
    gEngineDisplayHooks.permanentTilePass = nullptr;
    // Row l adds l to a 6-bit component and stops at 63: row 0 changes nothing, and row 15 turns
    // 50 into 63 because 65 is out of range.
    for (int l = 0; l < 16; l++)
      for (int i = 0; i < 64; i++) brightnesstable[l][i] = uint8_t(std::min(63, i + l));
  }
  void TearDown() override {
    engineshutdown();
    Adapter({});
    GlueTest::TearDown();
  }
  // The adapter with these modes (none: the default four) and VBE version.
  void Adapter(std::vector<VbeModeSpec> modes, uint16_t version = 0x0200) {
    VbeConfigure(true, version);
    VbeSetModes(modes);
    VbeSetCapabilities(0);
    DpmiSetDosAllocFails(false);
    ResetVgaDac();
    // Comes last so that the VESA layer drops what it read from the previous adapter and lists the
    // modes configured here.
    vesaReset();
  }
};

// Eight modes go in, out of order, and four come out sorted by size. The others each fail in their
// own way: four planes, a 16-bit direct colour model, 4 bits per pixel, or not marked as
// supported.
TEST_F(DisplayTest, ModeListFiltersAndSorts) {
  VbeModeSpec planar{0x102, 800, 600};
  planar.planes = 4;
  VbeModeSpec direct{0x110, 640, 480};
  direct.memoryModel = 6;
  direct.bitsPerPixel = 16;
  VbeModeSpec fourBit{0x104, 1024, 768};
  fourBit.bitsPerPixel = 4;
  VbeModeSpec unsupported{0x107, 1280, 1024};
  unsupported.supported = false;
  Adapter({{0x105, 1024, 768}, {0x101, 640, 480}, planar, {0x100, 640, 400}, direct, fourBit, unsupported,
           {0x103, 800, 600}});
  vesaGetModes();
  ASSERT_EQ(vesamodecount, 4);
  const int want[][3] = {{0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(vesamodenumber[i], want[i][0]);
    EXPECT_EQ(vesamodewidth[i], want[i][1]);
    EXPECT_EQ(vesamodeheight[i], want[i][2]);
  }
  // No listed mode has this size, so the set fails instead of taking a near one.
  EXPECT_EQ(vesaSetMode(720, 400), -1);
}

// Three adapters in turn show where drawing goes: straight to linear pages, to an off-screen block
// when the mode is banked, or to VGA memory at 320 x 200.
TEST_F(DisplayTest, LinearPagesAndBankedSinglePage) {
  displaymode = 1;
  // The banked case below draws into this block, so it has to exist before that mode is set.
  frameblock = static_cast<uint8_t*>(gGame.CacheHeapAlloc(640 * 480));
  VbeModeSpec twoPages{0x101, 640, 480};
  twoPages.pages = 2;
  Adapter({twoPages});
  ASSERT_EQ(vesaSetMode(640, 480), 0);
  // Mode 0x101 with bit 14 set, which in VBE asks for the linear frame buffer; the banked request
  // below goes out without it.
  EXPECT_EQ(VbeLastModeRequest(), 0x4101);
  EXPECT_EQ(vesalinear, 1);
  EXPECT_EQ(vesapagecount, 2);
  EXPECT_EQ(vesadrawtobuffer, 0);
  // The second page starts one whole screen after the first, 640 * 480 = 307200 bytes on, which is
  // display row 480.
  EXPECT_EQ(vesapagestart[1], vesalinearbuffer + 640 * 480);
  EXPECT_EQ(vesapagey[1], 480);
  setactivepage(1);
  EXPECT_EQ(framebuffer, vesalinearbuffer + 640 * 480);

  VbeModeSpec banked{0x101, 640, 480};
  banked.linear = false;
  banked.granularityKb = 4;
  Adapter({banked});
  ASSERT_EQ(vesaSetMode(640, 480), 0);
  EXPECT_EQ(VbeLastModeRequest(), 0x0101);
  EXPECT_EQ(vesalinear, 0);
  // This is a shift, not a size in KB: a 64 KB window in 4 KB steps has 16 = 1 << 4 of them.
  EXPECT_EQ(vesagranularity, 4);
  EXPECT_EQ(vesadrawtobuffer, 1);
  EXPECT_EQ(framebuffer, frameblock);

  VbeModeSpec low{0x13, 320, 200};
  low.linear = false;
  low.pages = 4;
  Adapter({low});
  ASSERT_EQ(vesaSetMode(320, 200), 0);
  EXPECT_EQ(framebuffer, vgaMemory());
  setactivepage(3);
  // A 320 x 200 page takes 64000 bytes and fits one 64 KB window, so page 3 is reached by moving
  // the bank while framebuffer stays at VGA memory.
  EXPECT_EQ(VbeBank(), 3 << vesagranularity);
  gGame.CacheHeapFree(frameblock);
  frameblock = nullptr;
}

TEST_F(DisplayTest, PalettePathsAndAccelerator) {
  uint8_t entries[8] = {10, 20, 30, 0, 63, 62, 61, 0};  // B, G, R
  // VBE 1.2: always the ports.
  Adapter({{0x101, 640, 480}}, 0x0102);
  vesaGetModes();
  displaymode = 1;
  vesavgacompatible = 0;
  EXPECT_EQ(vesaSetPalette(4, 2, entries), 1);
  EXPECT_EQ(VbePaletteCalls(), 0);
  // The DAC keeps three bytes per colour, red first, so the red of colour 4 is byte 12 and comes
  // from the third byte of its B, G, R entry.
  EXPECT_EQ(VgaDac()[3 * 4 + 0], 30);
  EXPECT_EQ(VgaDac()[3 * 5 + 0], 61);
  EXPECT_EQ(VgaDac()[3 * 5 + 2], 63);
  // VBE 2.0, not VGA compatible: function 4F09h.
  Adapter({{0x101, 640, 480}}, 0x0200);
  vesaGetModes();
  int calls = VbePaletteCalls();
  EXPECT_EQ(vesaSetPalette(4, 2, entries), 1);
  // Compared with the count taken just before, so that only this call's use of the function
  // matters.
  EXPECT_EQ(VbePaletteCalls(), calls + 1);
  EXPECT_EQ(VgaDac()[3 * 4 + 2], 10);
  uint8_t back[8] = {};
  vesaGetPalette(4, 2, back);
  EXPECT_EQ(0, std::memcmp(back, entries, 8));
  // The accelerator gets the colours widened to 8 bits through the gamma table.
  ASSERT_TRUE(Open());
  vesaSetPalette(4, 2, entries);
  // Red 61 widens to 61 << 2 | 61 >> 4 = 247, and 247 >> 2 gives 61 again as the gamma index. The
  // second entry lands at colour 5, with red above bit 16.
  EXPECT_EQ(glidePalette[5] >> 16, glideGammaTable[(61 << 2 | 61 >> 4) >> 2]);
  // 250 + 10 runs past the 256 colours, and the call reports 0 for failure.
  EXPECT_EQ(vesaSetPalette(250, 10, entries), 0);
}

// The failed allocation ends the process, so it happens in a child and the test reads the exit
// code and the message.
TEST(VesaFatal, TransferBufferFailureIsAFailure) {
  ChildResult r = RunInChild([] {
    DpmiSetDosAllocFails(true);
    vesaReset();
    vesaGetModes();
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "DPMI_allocRealSeg failed!\n");
}

TEST_F(DisplayTest, SetDisplayModeCachesAndFails) {
  int32_t before = displayset;
  // -1 marks the probe point as unset; the first successful mode set then fills it in.
  probex = -1;
  // An unknown mode is refused before the current display state is touched.
  EXPECT_EQ(setdisplaymode(3, 640, 480), -1);
  EXPECT_EQ(displayset, before);
  testing::internal::CaptureStdout();
  ASSERT_EQ(setdisplaymode(1, 640, 480), 0);
  // The message gives the requested size; the 512 x 384 window is forced on xdim afterwards.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "xdim=640 and ydim=480\n");
  EXPECT_EQ(displayset, 200);
  EXPECT_EQ(xdim, 512);  // forced
  EXPECT_EQ(soft->width(), 512);
  // Row offsets keep the 640-byte stride of the VESA mode although xdim is now 512.
  EXPECT_EQ(rowoffset[480], 480 * 640);
  // The probe point, unset, goes to the middle of the (forced) window.
  EXPECT_EQ(probex, 256);
  EXPECT_EQ(probey, 192);
  // Away from the middle, so that a later mode set which centred the point again would show.
  probex = 10;
  probey = 11;
  size_t opens = rec->Count(AccelOp::WinOpen);
  EXPECT_EQ(setdisplaymode(1, 640, 480), 0);
  // Asking for the current mode again succeeds without opening another window.
  EXPECT_EQ(rec->Count(AccelOp::WinOpen), opens);
  // Mode 2 is 320 x 200, and opens the accelerator at 512 x 384.
  testing::internal::CaptureStdout();
  ASSERT_EQ(setdisplaymode(2, 640, 480), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "xdim=320 and ydim=200\n");
  EXPECT_EQ(probex, 10);  // a point already set stays
  EXPECT_EQ(probey, 11);
  // The BIOS data area shows that the VGA side really went to mode 13h, 320 bytes a row, while the
  // accelerator's xdim is 512.
  EXPECT_EQ(BdaByte(kBdaVideoMode), 0x13);
  EXPECT_EQ(bytesperrow, 320);
  EXPECT_EQ(xdim, 512);
  // Without the 512 x 384 window mode 2 opens the accelerator at its own size.
  glideForce512 = 0;
  testing::internal::CaptureStdout();
  // The requested height of 240 is not used: mode 2 still opens a window 200 rows high.
  EXPECT_EQ(setdisplaymode(2, 320, 240), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(xdim, 320);
  EXPECT_EQ(glideWindowWidth, 320);
  EXPECT_EQ(glideWindowHeight, 200);
  // A size the accelerator has no mode for.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(setdisplaymode(1, 1024, 768), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Resolution 1024x768 is unsupported");
  // A size the adapter does not list.
  testing::internal::CaptureStdout();
  EXPECT_EQ(setdisplaymode(1, 720, 400), -1);
  testing::internal::GetCapturedStdout();
}

TEST_F(DisplayTest, BrightnessLevels) {
  for (int i = 0; i < 768; i++) enginepalette[i] = uint8_t(i % 256);
  applybrightness(20, enginepalette);
  // Levels above 15 are held at 15, the last of the table's 16 rows.
  EXPECT_EQ(brightnesslevel, 15);
  applybrightness(0, enginepalette);
  EXPECT_EQ(brightnesslevel, 0);
  // Level 0 row is the identity on 6 bits: component 200 -> 50.
  displaymode = 2;
  applybrightness(0, enginepalette);
  EXPECT_EQ(VgaDac()[200], 200 >> 2);
  applybrightness(15, enginepalette);
  // Component 200 is 50 in 6 bits, and 50 + 15 = 65 stops at 63.
  EXPECT_EQ(VgaDac()[200], 63);
}

// Globals, because the hook lambda below captures nothing.
int gPass1, gPass2;
TEST_F(DisplayTest, PresentFrameSwapsPollsAndCounts) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(setdisplaymode(1, 640, 480), 0);
  testing::internal::GetCapturedStdout();
  gPass1 = gPass2 = 0;
  gEngineDisplayHooks.permanentTilePass = [](int32_t pass) { (pass == 1 ? gPass1 : gPass2)++; };
  gTestPolls = 0;
  int32_t frames = framecount;
  // Taken before presenting: the same memory must be the front buffer afterwards, which shows a
  // swap of buffers and not a copy.
  uint16_t* back = soft->buffer(kBufferBack);
  presentframe();
  EXPECT_EQ(gTestPolls, 1);
  EXPECT_EQ(framecount, frames + 1);
  EXPECT_EQ(framepresented, 1);
  EXPECT_EQ(soft->buffer(kBufferFront), back);
  EXPECT_EQ(gPass1, 1);
  EXPECT_EQ(gPass2, 1);
  EXPECT_EQ(drawpage, 1);
  presentframe();
  EXPECT_EQ(drawpage, 0);
  gEngineDisplayHooks.permanentTilePass = nullptr;
}

// Follows a picture the whole way: palette and texture in, textured columns drawn, the frame
// presented, saved as PNG and read back with the same colours.
TEST_F(DisplayTest, DrawnFrameReachesAnImageFile) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(setdisplaymode(1, 640, 480), 0);
  testing::internal::GetCapturedStdout();
  uint8_t pal[768];
  for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 7);
  glideLoadPalette(pal);
  // A checkerboard of 8 x 8 squares in palette colours 40 and 90.
  auto t = Tile(64, 64, [](int x, int y) { return ((x / 8 + y / 8) & 1) ? 40 : 90; });
  ASSERT_EQ(setGlideTexInfo(64, 64, t.data(), 1, 0), 1);
  glideModeTexture();
  for (int x = 10; x < 200; x++) {
    glideS0 = 0;
    glideS1 = 256;
    // T is constant within a column and grows by 2 from one column to the next, while S runs down
    // the column.
    glideT0 = glideT1 = float(x) * 2.0f;
    glideTexturedColumn(x, 20, x, 300);
  }
  presentframe();
  ASSERT_TRUE(WritePng565(dir.File("frame.png"), soft->buffer(kBufferFront), soft->width(), soft->height()));
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ReadPngRgb(dir.File("frame.png"), &rgb, &w, &h));
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 384);
  EXPECT_EQ(rgb, Expand565Rgb(soft->buffer(kBufferFront), size_t(512) * 384));
  // The point lies inside the drawn columns, so an all-black frame, which would pass the
  // comparison above, fails here.
  EXPECT_NE(soft->Pixel(kBufferFront, 50, 100), 0);
}

}  // namespace

namespace {

int gPaletteLoads;
TEST_F(DisplayTest, EngineStartupResetsAndLoadsPalettes) {
  std::string tables(kTablesFileSize, '\0');
  // The brightness table starts at byte 7424 with 64 bytes a row, so this is byte 7557.
  tables[7424 + 64 * 2 + 5] = 9;  // brightnesstable[2][5]
  dir.Write("tables.dat", tables);
  // The tables are read once per process; without this the file written above would be ignored.
  tablesloaded = 0;
  // From here each global gets a value that start-up must replace, so a reset that did nothing
  // would be noticed.
  skytype = 0;
  mapvisibility = 0;
  trackseen = 1;
  seenwalls[3] = 0xFF;
  engineclock = 77;
  probestate = 2;
  probex = 40;
  gPaletteLoads = 0;
  // The whole interface is saved and put back, so the counting hook does not reach later tests.
  GameInterface game = gGame;
  gGame.tileEngineLoadPalettes = [] { gPaletteLoads++; };
  enginestartup();
  gGame = game;
  EXPECT_EQ(brightnesstable[2][5], 9);
  EXPECT_EQ(skytype, 2);
  EXPECT_EQ(mapvisibility, 512);
  EXPECT_EQ(trackseen, 0);
  EXPECT_EQ(seenwalls[3], 0);
  EXPECT_EQ(engineclock.load(), 0);
  EXPECT_EQ(probestate, 0);
  EXPECT_EQ(probex, -1);
  EXPECT_EQ(gPaletteLoads, 1);
}

// A second start-up empties the adapter's mode list; the next mode set reads
// it again instead of finding no modes (also after a first set that failed
// and left no VESA mode to reset).
TEST_F(DisplayTest, ModesAreReadAgainAfterASecondStartUp) {
  dir.Write("tables.dat", std::string(kTablesFileSize, '\0'));
  GameInterface game = gGame;
  gGame.tileEngineLoadPalettes = [] {};
  enginestartup();
  testing::internal::CaptureStdout();
  // Fails for want of a 720 x 400 mode, but has already filled the mode list that the second
  // start-up must empty.
  EXPECT_EQ(setdisplaymode(1, 720, 400), -1);
  EXPECT_EQ(setdisplaymode(2, 320, 200), 0);
  engineshutdown();
  enginestartup();
  EXPECT_EQ(vesamodecount, 0);
  EXPECT_EQ(setdisplaymode(1, 640, 480), 0);
  testing::internal::GetCapturedStdout();
  gGame = game;
  // The default adapter's four modes, listed again by the mode set above.
  EXPECT_EQ(vesamodecount, 4);
}

}  // namespace
