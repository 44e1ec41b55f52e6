/*
 * Drives the mouse, BIOS mode, frame buffer and VESA services against the emulated platform, then
 * checks the colour conversions and palette maps as plain arithmetic. Video and mouse state is
 * global, so those tests set up the platform first and shut the services down at the end. Drawing
 * goes to vid.buffer and reaches the screen through an update. Failures that end the program run
 * in a child process.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/bios.h"
#include "platform/dpmi.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "src/lib/clrmap.h"
#include "src/lib/util_lib.h"
#include "src/lib/vesa.h"
#include "src/lib/vidmsdos.h"
#include "tests/support/child.h"

namespace {

// Entry i is the grey of brightness i, so in the checks below a palette index can be read directly
// as a brightness.
std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; i++) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = uint8_t(i);
  return p;
}

TEST(MouseServices, InitDeltaButtons) {
  plt::MouseSetPresent(false);
  EXPECT_EQ(MOUSE_Init(), 0);
  EXPECT_EQ(MOUSE_Installed, 0);
  plt::MouseSetPresent(true);
  EXPECT_EQ(MOUSE_Init(), 1);
  plt::MouseMove(3, -4);
  plt::MouseSetButtons(2);
  int32_t x = 0, y = 0;
  MOUSE_GetDelta(&x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, -4);
  // Reading the movement also clears it, so a second read without new movement gives zero.
  MOUSE_GetDelta(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(MOUSE_GetButtons(), 2);
  ShiftMouse = 1;
  MOUSE_GetPosition(&x, &y);
  // The mouse started at (320, 100) and moved by (3, -4). ShiftMouse halves the column alone: 323
  // / 2 = 161, while the row stays 96.
  EXPECT_EQ(x, 323 / 2);
  EXPECT_EQ(y, 96);
  // ShiftMouse is global and would halve the columns of later tests too.
  ShiftMouse = 0;
  MOUSE_Shutdown();
  EXPECT_EQ(MOUSE_Installed, 0);
  plt::MouseSetPresent(false);
}

TEST(VideoServices, BiosModeHelpers) {
  plt::ResetBios();
  EXPECT_EQ(getBiosVideoMode(), 3);
  plt::ColourTextRam()[0] = 'Q';
  // The call returns the previous mode. A request for mode 0 changes nothing, not even the text on
  // the screen.
  EXPECT_EQ(setBiosVideoMode(0), 3);
  EXPECT_EQ(getBiosVideoMode(), 3);
  EXPECT_EQ(plt::ColourTextRam()[0], 'Q');
  EXPECT_EQ(setBiosVideoMode(0x13), 3);
  EXPECT_EQ(getBiosVideoMode(), 0x13);
  EXPECT_EQ(setBiosVideoMode(3), 0x13);
  // Really setting the text mode clears its memory to blanks.
  EXPECT_EQ(plt::ColourTextRam()[0], ' ');
}

TEST(VideoServices, Mode13FrameBuffer) {
  plt::ResetBios();
  plt::ResetVgaDac();
  auto pal = GreyPalette();
  // This mode has a fixed size, so the 640x480 that was asked for becomes 320x200.
  VID_Init(640, 480, pal.data(), vid_mode13);
  EXPECT_EQ(vid.mode, vid_mode13);
  EXPECT_EQ(vid.width, 320);
  EXPECT_EQ(getBiosVideoMode(), 0x13);
  EXPECT_EQ(vid_white, 255);
  // The DAC holds 6 bits per channel, so 200 is stored as 50; reading the palette back below
  // scales it up to 200 again.
  EXPECT_EQ(plt::VgaDac()[3 * 200], 200 >> 2);
  // The rectangle is position and size: it covers -5 to 4 in both directions, and the clip keeps 0
  // to 4. That is why (4, 4) is filled and (5, 5) is not.
  VID_ClearRegion(vid.buffer, 320, 200, {-5, -5, 10, 10}, {0, 0, 320, 200}, 7);
  EXPECT_EQ(vid.buffer[4 * 320 + 4], 7);
  EXPECT_EQ(vid.buffer[5 * 320 + 5], 0);
  VID_UpdateRegion({0, 0, 8, 8});
  EXPECT_EQ(plt::VgaRam()[0], 7);
  uint8_t small[4] = {0xF0, 0xF0, 0xF0, 0xF0};
  // At (318, 199) only the top row of the 2x2 block fits; the second row would lie below the
  // buffer and is clipped.
  VID_BlitRegion(small, 2, 2, 0, 0, vid.buffer, 320, 200, 318, 199, 2, 2, blit_or);
  EXPECT_EQ(vid.buffer[199 * 320 + 319], 0xF0);
  uint8_t back[768];
  VID_GetPalette(back);
  EXPECT_EQ(back[3 * 200], 200);
  VID_Shutdown();
  EXPECT_EQ(getBiosVideoMode(), 3);
  EXPECT_EQ(vid.buffer, nullptr);
}

TEST(VideoServices, VesaModeAndCursor) {
  plt::ResetBios();
  plt::VbeConfigure(true, 0x200);
  plt::MouseSetPresent(true);
  // The mouse has to be running before the video mode is set for the cursor checks to work.
  MOUSE_Init();
  auto pal = GreyPalette();
  VID_Init(640, 480, pal.data(), vid_vesa);
  ASSERT_NE(vid.screen, nullptr);
  EXPECT_EQ(plt::VbeCurrentMode(), 0x101);
  EXPECT_EQ(VesaBytesPerLine, 640);
  // The cursor is drawn where the mouse is and follows it.
  plt::MouseMove(-1000, -1000);
  // The large negative move is held at the top left corner, so the cursor sits on the first byte
  // of the screen.
  EXPECT_EQ(vid.screen[0], 255);
  plt::MouseMove(100, 0);
  // When the cursor moves away it puts back the pixel it had covered.
  EXPECT_EQ(vid.screen[0], 0);
  EXPECT_EQ(vid.screen[100], 255);
  MOUSE_HideCursor();
  EXPECT_EQ(vid.screen[100], 0);
  MOUSE_ShowCursor();
  EXPECT_EQ(vid.screen[100], 255);
  VID_Shutdown();
  MOUSE_Shutdown();
  plt::MouseSetPresent(false);
}

TEST(VideoServices, VesaFailures) {
  ChildResult r = RunInChild([] {
    // 0x102 means VBE 1.2, below the required 2.0.
    plt::VbeConfigure(true, 0x102);
    VESA_SetMode(640, 480);
  });
  EXPECT_EQ(r.out, "This program requires VBE 2.0; Please install UniVBE 5.1.\n");
  r = RunInChild([] {
    plt::VbeConfigure(true, 0x200);
    VESA_SetMode(123, 45);
  });
  EXPECT_EQ(r.out, "Valid video mode not found\n\n");
  r = RunInChild([] {
    uint16_t sel, seg;
    // Real-mode memory lies in the first megabyte, so two million bytes can never be found there.
    DPMI_allocRealSeg(2000000, &sel, &seg);
  });
  EXPECT_EQ(r.out, "DPMI_allocRealSeg : Failed on allocation of 2000000 bytes in VESA.C.\n");
}

TEST(ColourMaps, Conversions) {
  double x, y, z, r, g, b;
  RGB_TO_XYZ(1, 0, 0, &x, &y, &z);
  // Pure red picks out one single coefficient of the matrix.
  EXPECT_DOUBLE_EQ(x, 0.412453);
  RGB_TO_XYZ(0.2, 0.5, 0.7, &x, &y, &z);
  XYZ_TO_RGB(x, y, z, &r, &g, &b);
  EXPECT_NEAR(r, 0.2, 1e-4);
  EXPECT_NEAR(b, 0.7, 1e-4);
  double l, u, v;
  XYZ_TO_LUV(x, y, z, &l, &u, &v);
  double x2, y2, z2;
  LUV_TO_XYZ(l, u, v, &x2, &y2, &z2);
  EXPECT_NEAR(x2, x, 1e-9);
  EXPECT_NEAR(z2, z, 1e-9);
  double h, s, val;
  RGB_TO_HSV(0.5, 0.5, 0.5, &h, &s, &val);
  // Grey has no hue, and -1 marks that case.
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  RGB_TO_HSV(0.0, 0.5, 1.0, &h, &s, &val);
  HSV_TO_RGB(h, s, val, &r, &g, &b);
  EXPECT_NEAR(g, 0.5, 1e-12);
  EXPECT_NEAR(b, 1.0, 1e-12);
  double yy, i, q;
  RGB_TO_YIQ(0.3, 0.6, 0.1, &yy, &i, &q);
  YIQ_TO_RGB(yy, i, q, &r, &g, &b);
  EXPECT_NEAR(r, 0.3, 2e-3);
  ColourRGB dark = GetDarkenedColor({1, 0.5, 0.5}, 1, 2);
  EXPECT_NEAR(dark.r, 0.5, 1e-12);
}

TEST(ColourMaps, PaletteTools) {
  std::vector<uint8_t> pal(768, 0);
  pal[3 * 5] = 200;  // entries 5 and 6 equally near to red
  pal[3 * 6] = 200;
  pal[3 * 7 + 2] = 255;
  // Entries 5 and 6 are equal, and the tie goes to the lower index.
  EXPECT_EQ(CMAP_BestColor(pal.data(), 255, 0, 0), 5);
  // The search starts at entry 6, which leaves 5 out. This call takes channels from 0 to 1, not 0
  // to 255.
  EXPECT_EQ(CMAP_GetBestColor(pal.data(), 6, 255, {1, 0, 0}), 6);
  EXPECT_EQ(CMAP_BestColor(pal.data(), 0, 0, 0), 0);
  auto grey = GreyPalette();
  std::vector<uint8_t> trans(256 * 256);
  CMAP_CalculateTranslucentMap(grey.data(), 0, 255, 0.5, trans.data());
  // The table is indexed by a pair of colours, 256 per row; half of 200 plus half of 100 is 150.
  EXPECT_EQ(trans[200 * 256 + 100], 150);
  uint8_t* light = CMAP_RezedColorMap(grey.data(), 0, 255, 1.0, 0.0, 4);
  ASSERT_NE(light, nullptr);
  // Level 0 is black and the last level, 3, gives the colour unchanged.
  EXPECT_EQ(light[0 * 256 + 128], 0);
  EXPECT_EQ(light[3 * 256 + 128], 128);
  // The map was allocated by the call and belongs to the caller.
  SafeFree(light);
  std::vector<uint8_t> mono(256);
  CMAP_RezedMonochromeMap(grey.data(), 0, 255, {1, 1, 1}, mono.data());
  EXPECT_EQ(mono[77], 77);
  std::vector<uint8_t> tint(4 * 256);
  CMAP_CalculateColorMap(grey.data(), 0, 255, {1, 1, 1}, 4, tint.data());
  // These levels run the other way: 0 keeps the colour, and the last one is the full tint, here
  // white.
  EXPECT_EQ(tint[3 * 256 + 10], 255);
  EXPECT_EQ(tint[0 * 256 + 10], 10);
  double dist[256];
  CMAP_GetIntensity(grey.data(), 0, 255, dist);
  EXPECT_NEAR(dist[99], 0, 1e-12);
  CMAP_FindEGAColors(grey.data());
  EXPECT_EQ(egacolor[15], 255);
  EXPECT_EQ(egacolor[0], 0);
}

}  // namespace
