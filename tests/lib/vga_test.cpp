/*
 * Draws through the VGA drivers and checks the result in emulated video memory, registers and the
 * visible picture. Activating a driver fills the global gVgaActive with its functions and sets up
 * the page table; setMode then programs the hardware. The drawing calls take their colour, and
 * some a raster operation, from globals, so the tests set those first. One scene is compared with
 * a plain pixel array in every registered mode, and the later tests cover planar addressing, page
 * flips, lines and blits in detail.
 */
#include "src/lib/vga.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "src/lib/vidmsdos.h"
#include "tests/support/child.h"

namespace {

// The picture every driver should show: a plain array drawn the obvious way.
struct Model {
  // Pixels are stored row by row without padding, the same layout that VgaImage is indexed with.
  int width, height;
  std::vector<uint8_t> pixels;
  Model(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  void Set(int x, int y, uint8_t c) { pixels[size_t(y) * width + x] = c; }
  uint8_t Get(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The active driver, its pages and the emulated hardware are all global, so they are reset on both
// sides of each test.
class VgaDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::ResetBios();
    plt::ResetVga();
    vgaResetState();
  }
  void TearDown() override {
    vgaResetState();
    plt::ResetBios();
    plt::ResetVga();
  }
};

// Draws the same scene through a driver and into the model.
void DrawScene(Model& m, bool withLines) {
  const int w = gVgaActive.width, h = gVgaActive.height;
  auto colour = [](uint8_t c) { gVgaColor = c; };
  colour(3);
  // The right and bottom edges are excluded: this fills columns 10 to 39 and rows 12 to 29.
  gVgaActive.fillRect(0, 10, 12, 40, 30);
  for (int y = 12; y < 30; y++)
    for (int x = 10; x < 40; x++) m.Set(x, y, 3);
  colour(7);
  // Line ends are inclusive, and the fixed coordinate comes before the range: the row for hLine,
  // the column for vLine.
  gVgaActive.hLine(0, 0, 0, w - 1);
  gVgaActive.hLine(0, h - 1, 0, w - 1);
  for (int x = 0; x < w; x++) m.Set(x, 0, 7), m.Set(x, h - 1, 7);
  colour(9);
  // The sides run from row 1 to h - 2, so the corners keep colour 7 from the horizontal lines.
  gVgaActive.vLine(0, 0, 1, h - 2);
  gVgaActive.vLine(0, w - 1, 1, h - 2);
  for (int y = 1; y < h - 1; y++) m.Set(0, y, 9), m.Set(w - 1, y, 9);
  // Scatters points inside the frame and clear of the rectangle. At 320x200, i = 1 gives (50 + 37,
  // 40 + 53) = (87, 93). Should two points meet, the later colour wins in both pictures, since
  // both are drawn in the same order.
  for (int i = 0; i < 64; i++) {
    colour(uint8_t(100 + i));
    int x = 50 + (i * 37) % (w - 60), y = 40 + (i * 53) % (h - 50);
    gVgaActive.putPixel(0, x, y);
    m.Set(x, y, uint8_t(100 + i));
  }
  colour(5);
  gVgaActive.hLine(0, 35, 5, 5);  // one pixel
  m.Set(5, 35, 5);
  // The line call is left to the caller's choice, because the scene is also drawn through planar
  // drivers.
  if (withLines) {
    colour(12);
    gVgaActive.line(0, 60, 100, 60, 100);
    m.Set(60, 100, 12);
  }
}

// Returns an empty string for equal pictures. The sizes are compared first, so the pixel loop can
// use one index for both.
std::string FirstDifference(const plt::VgaImage& image, const Model& m) {
  if (image.width != m.width || image.height != m.height)
    return "size " + std::to_string(image.width) + "x" + std::to_string(image.height);
  for (int y = 0; y < m.height; y++)
    for (int x = 0; x < m.width; x++)
      if (image.pixels[size_t(y) * m.width + x] != m.Get(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(image.pixels[size_t(y) * m.width + x]) + " not " + std::to_string(m.Get(x, y));
  return "";
}

TEST_F(VgaDrivers, RegistryFindsByFigures) {
  struct Case {
    int w, h, colours, type;
    const char* name;
  };
  // Size, colour count and memory type must all match: 320x200 fails with 16 colours, and also
  // with type 4.
  const Case cases[] = {
      {320, 200, 256, 3, "MCGA 320x200 256 Color"},   {320, 240, 256, 4, "Mode-X 320x240 256 Color"},
      {360, 270, 256, 4, "Mode-W 360x270 256 Color"}, {320, 400, 256, 4, "Mode-Y 320x400 256 Color"},
      {360, 480, 256, 4, "Mode-Z 360x480 256 Color"}, {320, 200, 16, 3, nullptr},
      {320, 240, 256, 3, nullptr},                    {320, 200, 256, 4, nullptr},
  };
  for (const Case& c : cases) {
    // Without this reset, a driver left by the previous case would hide a failed lookup.
    vgaResetState();
    bool found = vgaFindDriver(c.w, c.h, c.colours, c.type);
    EXPECT_EQ(found, c.name != nullptr) << c.w << "x" << c.h << " " << c.colours;
    if (c.name) {
      EXPECT_STREQ(gVgaActive.name, c.name);
    } else {
      EXPECT_FALSE(gVgaHaveDriver);
    }
  }
}

TEST_F(VgaDrivers, ListNamesEveryDriver) {
  // The listing goes to standard output, so it is captured from a child process. Its numbers are
  // one above the indexes into gVgaRegistry.
  ChildResult r = RunInChild([] { vgaListDrivers(); });
  EXPECT_EQ(r.out,
            " 1: MCGA 320x200 256 Color         (320x200x8 3:CHAIN256) \n"
            " 2: Mode-W 360x270 256 Color       (360x270x8 4:NONCHAIN256) \n"
            " 3: Mode-X 320x240 256 Color       (320x240x8 4:NONCHAIN256) \n"
            " 4: Mode-Y 320x400 256 Color       (320x400x8 4:NONCHAIN256) \n"
            " 5: Mode-Z 360x480 256 Color       (360x480x8 4:NONCHAIN256) \n");
}

TEST_F(VgaDrivers, ActivationSavesTheModeAndFillsPages) {
  // The mode must be set before the driver is found, because that is when it is saved for
  // vgaRestoreMode.
  setBiosVideoMode(3);
  ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
  EXPECT_EQ(gVgaSavedMode, 3);
  EXPECT_EQ(gVgaPageCount, 2);
  // Page 1 starts 0xFA00 = 64000 = 320 * 200 bytes in. So little of the 64 KB window is left after
  // it that the page has no visible rows.
  EXPECT_EQ(gVgaPages[1].base, plt::VgaRam() + 0xFA00);
  EXPECT_EQ(gVgaPages[1].visible, 0);
  // Each entry is the row number times the 320-byte stride, and the table goes on far below the
  // visible 200 rows.
  EXPECT_EQ(gVgaRowTable[1199], 1199 * 320);
  gVgaColor = 44;
  gVgaActive.putPixel(0, 10, 2);
  // Row 2, column 10 is byte 2 * 320 + 10 = 650.
  EXPECT_EQ(plt::VgaRam()[650], 44);
  EXPECT_EQ(gVgaActive.getPixel(0, 10, 2), 44);
  gVgaActive.setMode();
  EXPECT_EQ(getBiosVideoMode(), 0x13);
  vgaRestoreMode();
  EXPECT_EQ(getBiosVideoMode(), 3);
}

TEST_F(VgaDrivers, EveryModeShowsWhatWasDrawn) {
  // A last page that fits only in part is counted too. A Mode-X page takes 80 * 240 = 19200 bytes
  // of each 65536-byte plane, or 3.4 pages, and the count is 4.
  const int pages[] = {2, 3, 4, 3, 2};
  for (int d = 0; d < kVgaDriverCount; d++) {
    const VgaDriver* driver = gVgaRegistry[d];
    SCOPED_TRACE(driver->name);
    vgaActivateDriver(driver);
    EXPECT_EQ(gVgaPageCount, pages[d]);
    gVgaActive.setMode();
    Model m(driver->width, driver->height);
    // Only the chained driver gets the general line call; the planar ones draw the rest of the
    // scene.
    DrawScene(m, driver->memoryType == kVgaChain256);
    plt::VgaImage image = plt::VgaVisibleImage();
    EXPECT_EQ(FirstDifference(image, m), "");
    // A blank model also catches pixels that clearPage leaves behind, for instance in one plane.
    gVgaActive.clearPage(0);
    EXPECT_EQ(FirstDifference(plt::VgaVisibleImage(), Model(driver->width, driver->height)), "");
  }
}

TEST_F(VgaDrivers, PlanarModesProgramTheirRegisters) {
  vgaActivateDriver(gVgaRegistry[2]);  // Mode-X
  gVgaActive.setMode();
  EXPECT_FALSE(plt::VgaChain4());
  EXPECT_EQ(plt::VgaSeqReg(4), 0x06);
  EXPECT_EQ(plt::VgaMiscOutput(), 0xE3);
  EXPECT_EQ(plt::VgaCrtcReg(0x06), 0x0D);
  EXPECT_EQ(plt::VgaCrtcReg(0x11), 0xAC);
  // The register counts in units of two bytes: 320 pixels over four planes make 80 bytes a row,
  // stored as 40.
  EXPECT_EQ(plt::VgaCrtcReg(0x13), 40);  // 80 bytes a row in byte mode
  // Mode-Y keeps the write protection and writes no protected register.
  vgaActivateDriver(gVgaRegistry[3]);
  gVgaActive.setMode();
  // Bit 7 of this register protects CRTC registers 0 to 7 from writes, and it is set in 0x8E.
  EXPECT_EQ(plt::VgaCrtcReg(0x11), 0x8E);
  EXPECT_EQ(plt::VgaCrtcReg(0x09), 0x40);
  // Mode-W sets the protection again after its timings.
  vgaActivateDriver(gVgaRegistry[1]);
  gVgaActive.setMode();
  EXPECT_EQ(plt::VgaCrtcReg(0x00), 0x6B);
  EXPECT_EQ(plt::VgaCrtcReg(0x11), 0xAA);
  // Port 0x3D4 selects the register and 0x3D5 writes it. With the protection on, the 0x11 must be
  // dropped and 0x6B must stay.
  plt::OutPort(0x3D4, 0x00);
  plt::OutPort(0x3D5, 0x11);
  EXPECT_EQ(plt::VgaCrtcReg(0x00), 0x6B);
}

TEST_F(VgaDrivers, PlanarPixelsLandInPlaneAndByte) {
  vgaActivateDriver(gVgaRegistry[2]);
  gVgaActive.setMode();
  gVgaColor = 77;
  gVgaActive.putPixel(0, 13, 2);
  // Column 13 lies in plane 13 & 3 = 1, at byte 2 * 80 + 3 = 163 of that plane.
  EXPECT_EQ(plt::VgaPlane(13 & 3)[2 * 80 + 13 / 4], 77);
  // The same byte in the other planes must stay 0, or the neighbouring pixels 12, 14 and 15 would
  // light up as well.
  for (int p = 0; p < 4; p++) {
    if (p != 1) {
      EXPECT_EQ(plt::VgaPlane(p)[2 * 80 + 3], 0);
    }
  }
  EXPECT_EQ(gVgaActive.getPixel(0, 13, 2), 0);  // planar drivers read nothing
}

TEST_F(VgaDrivers, ShowPageFlipsAndPans) {
  vgaActivateDriver(gVgaRegistry[2]);  // Mode-X, 4 pages
  gVgaActive.setMode();
  gVgaColor = 21;
  // The pixel goes to page 1 while page 0 is shown, so it can appear only after a flip.
  gVgaActive.putPixel(1, 7, 9);
  gVgaActive.showPage(1, 0, 0, 1);
  EXPECT_EQ(gVgaActive.currentPage(), 1);
  plt::VgaImage image = plt::VgaVisibleImage();
  EXPECT_EQ(image.pixels[9 * 320 + 7], 21);
  // Registers 0x0C and 0x0D hold the high and low byte of the start address: page 1 begins at 80 *
  // 240 = 19200 = 0x4B00.
  EXPECT_EQ(plt::VgaCrtcReg(0x0C) << 8 | plt::VgaCrtcReg(0x0D), 0x4B00);
  // A pixel offset: start address for y and x / 4, pel panning for x & 3.
  gVgaActive.showPage(0, 3, 6, 1);
  image = plt::VgaVisibleImage();
  // The vertical offset comes first: 3 rows down and 6 columns across move the pixel from (7, 9)
  // to (1, 6).
  EXPECT_EQ(image.pixels[6 * 320 + 1], 21);
  // Column 6 is one whole byte plus 2 pixels, and in this mode the panning register takes twice
  // the pixel count, so 4.
  EXPECT_EQ(plt::VgaAttrReg(0x13), 4);
  // A page that does not exist changes nothing.
  gVgaActive.showPage(0, 0, 0, 9);
  EXPECT_EQ(gVgaActive.currentPage(), 1);
}

TEST_F(VgaDrivers, McgaLinesAndRectangles) {
  ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
  gVgaActive.setMode();
  gVgaColor = 1;
  gVgaActive.fillRect(0, 10, 10, 13, 12);  // right and bottom edges excluded
  int count = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) count += gVgaActive.getPixel(0, x, y) == 1;
  // Three columns by two rows.
  EXPECT_EQ(count, 6);
  EXPECT_EQ(gVgaActive.getPixel(0, 13, 10), 0);
  EXPECT_EQ(gVgaActive.getPixel(0, 10, 12), 0);

  // Every octant: both ends, one pixel per step of the major axis, each
  // within half a pixel of the true line.
  const int ends[][2] = {{40, 7}, {40, -7}, {-40, 7}, {-40, -7}, {7, 40}, {-7, 40}, {7, -40}, {-7, -40}, {0, 30}, {30, 0}, {25, 25}};
  for (auto [dx, dy] : ends) {
    // Each line starts on an empty page, since the loop below counts every pixel of colour 2.
    gVgaActive.clearPage(0);
    const int x0 = 160, y0 = 100, x1 = x0 + dx, y1 = y0 + dy;
    gVgaColor = 2;
    gVgaActive.line(0, x0, y0, x1, y1);
    EXPECT_EQ(gVgaActive.getPixel(0, x0, y0), 2);
    EXPECT_EQ(gVgaActive.getPixel(0, x1, y1), 2);
    // The longer side sets the number of steps: for (40, 7) it is 40, which gives 41 pixels with
    // both ends counted.
    int major = std::max(std::abs(dx), std::abs(dy));
    int pixels = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        if (gVgaActive.getPixel(0, x, y) != 2) continue;
        pixels++;
        // Distance from the line, times the length of the major axis.
        double cross = std::abs(double(x - x0) * dy - double(y - y0) * dx);
        // Dividing the cross product by the major length gives the offset along the minor axis, so
        // for (40, 7) it may reach 20. The small extra absorbs floating-point error.
        EXPECT_LE(cross, 0.5 * major + 1e-9) << dx << "," << dy << " at " << x << "," << y;
      }
    EXPECT_EQ(pixels, major + 1) << dx << "," << dy;
  }
}

TEST_F(VgaDrivers, McgaRasterOperationLines) {
  ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
  // The operations are replace, and, or and xor of the new colour 0x0F over 0x0C: 0x0F, 0x0C, 0x0F
  // and 0x03.
  const std::pair<int, uint8_t> ops[] = {{0, 0x0F}, {1, 0x0C & 0x0F}, {2, 0x0C | 0x0F}, {3, 0x0C ^ 0x0F}};
  for (auto [op, expected] : ops) {
    gVgaColor = 0x0C;
    // The background goes down with plain replacement, because the previous round left another
    // operation set.
    gVgaRasterOp = 0;
    gVgaActive.hLine(0, 5, 0, 9);
    gVgaActive.vLine(0, 20, 0, 9);
    gVgaColor = 0x0F;
    gVgaRasterOp = op;
    gVgaActive.hLineRop(0, 5, 0, 9);
    gVgaActive.vLineRop(0, 20, 0, 9);
    EXPECT_EQ(gVgaActive.getPixel(0, 9, 5), expected) << op;
    EXPECT_EQ(gVgaActive.getPixel(0, 20, 9), expected) << op;
    // The range 0 to 9 includes its end, so column 10 stays untouched.
    EXPECT_EQ(gVgaActive.getPixel(0, 10, 5), 0);
  }
  gVgaRasterOp = 0;
}

TEST_F(VgaDrivers, McgaBlits) {
  ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
  // Rows are five bytes apart but three wide; the 9s are padding that must never reach the screen.
  const uint8_t source[] = {1, 0, 2, 9, 9,  //
                            0, 3, 0, 9, 9};
  gVgaColor = 50;
  gVgaActive.fillRect(0, 0, 0, 10, 10);
  // Value 0 is the key and leaves the background showing: the middle pixel of the first row keeps
  // 50.
  gVgaActive.keyedBlit(0, 2, 2, 3, 2, 0, source, 5);
  EXPECT_EQ(gVgaActive.getPixel(0, 2, 2), 1);
  EXPECT_EQ(gVgaActive.getPixel(0, 3, 2), 50);
  EXPECT_EQ(gVgaActive.getPixel(0, 3, 3), 3);
  EXPECT_EQ(gVgaActive.getPixel(0, 5, 2), 50);
  // Without a key the zeros are copied like any other value and overwrite the 50.
  gVgaActive.opaqueBlit(0, 2, 5, 3, 2, source, 5);
  EXPECT_EQ(gVgaActive.getPixel(0, 3, 5), 0);
  EXPECT_EQ(gVgaActive.getPixel(0, 4, 6), 0);
  EXPECT_EQ(gVgaActive.getPixel(0, 5, 5), 50);

  // Run-length rows: skip 1, 2 pixels; end.  Skip 0, 1 pixel; end.
  std::vector<uint8_t> rle = {0, 0, 4, 0, 2, 0, 4, 0, 0, 0, 0, 0, 1, 2, 7, 8, 0, 0, 0, 1, 6, 0, 0};
  gVgaActive.rleBlit(0, 100, 50, rle.data(), int32_t(rle.size()));
  EXPECT_EQ(gVgaActive.getPixel(0, 101, 50), 7);
  EXPECT_EQ(gVgaActive.getPixel(0, 102, 50), 8);
  EXPECT_EQ(gVgaActive.getPixel(0, 100, 51), 6);
  // A truncated bitmap stops where its data ends.
  gVgaActive.rleBlit(0, 200, 50, rle.data(), 15);
  // The row data begins at byte 12, so 15 bytes end after 1, 2, 7: a run of two with one pixel
  // present. The incomplete run is not drawn at all.
  EXPECT_EQ(gVgaActive.getPixel(0, 201, 50), 0);

  // Glyph bands: column bytes, bit k = row k.
  const uint8_t glyph[] = {0x01, 0x02, 0x81};
  // Column 2 is 0x81, bits 0 and 7, so it lights rows 30 and 37; column 1 is 0x02, which lights
  // row 31 and not row 30.
  gVgaColor = 4;
  gVgaActive.glyphBlit(0, 30, 30, 3, 8, glyph, 0, 3);
  EXPECT_EQ(gVgaActive.getPixel(0, 30, 30), 4);
  EXPECT_EQ(gVgaActive.getPixel(0, 31, 31), 4);
  EXPECT_EQ(gVgaActive.getPixel(0, 32, 37), 4);
  EXPECT_EQ(gVgaActive.getPixel(0, 31, 30), 0);
}

TEST_F(VgaDrivers, McgaRunLengthBlitWithRasterOperation) {
  ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
  // Row 0: skip 1, pixels 0x0F 0xF0; row 1: skip 0, pixel 0x3C.
  std::vector<uint8_t> rle = {0, 0, 4, 0, 2, 0, 4, 0, 0, 0, 0, 0, 1, 2, 0x0F, 0xF0, 0, 0, 0, 1, 0x3C, 0, 0};
  struct Case {
    int32_t rop;
    uint8_t want[3];  // (11, 20), (12, 20), (10, 21) over a screen of 0x55
  };
  // The wanted values are each pixel combined with 0x55. For 0x0F, replace gives 0x0F, and gives
  // 0x05, or gives 0x5F and xor gives 0x5A.
  const Case cases[] = {{0, {0x0F, 0xF0, 0x3C}},
                        {1, {0x05, 0x50, 0x14}},
                        {2, {0x5F, 0xF5, 0x7D}},
                        {3, {0x5A, 0xA5, 0x69}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop);
    // The operation goes back to replace so that the background is 0x55 in each round.
    gVgaRasterOp = 0;
    gVgaColor = 0x55;
    gVgaActive.fillRect(0, 0, 0, 320, 200);
    gVgaRasterOp = c.rop;
    vgaMcgaRleBlitRop(0, 10, 20, rle.data(), int32_t(rle.size()));
    EXPECT_EQ(gVgaActive.getPixel(0, 11, 20), c.want[0]);
    EXPECT_EQ(gVgaActive.getPixel(0, 12, 20), c.want[1]);
    EXPECT_EQ(gVgaActive.getPixel(0, 10, 21), c.want[2]);
    EXPECT_EQ(gVgaActive.getPixel(0, 10, 20), 0x55);  // skipped
    EXPECT_EQ(gVgaActive.getPixel(0, 13, 20), 0x55);
  }
  // Off the page and past the data: nothing outside is touched.
  gVgaRasterOp = 0;
  gVgaColor = 0;
  gVgaActive.fillRect(0, 0, 0, 320, 200);
  // The first pixel falls on column 319, the second would be column 320, and the second row would
  // be row 200; only the first may be drawn.
  vgaMcgaRleBlitRop(0, 318, 199, rle.data(), int32_t(rle.size()));
  EXPECT_EQ(gVgaActive.getPixel(0, 319, 199), 0x0F);
  vgaMcgaRleBlitRop(0, 50, 50, rle.data(), 15);
  EXPECT_EQ(gVgaActive.getPixel(0, 51, 50), 0);
  // An empty bitmap has no header to read, so the call must return before it touches the pointer.
  vgaMcgaRleBlitRop(0, 50, 50, nullptr, 0);
}

TEST_F(VgaDrivers, PageInOtherMemoryUsesItsStride) {
  ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
  std::vector<uint8_t> buffer(640 * 480, 0);
  // The page now lies in the test's own buffer, which must outlive the drawing. Its size and
  // 640-byte stride replace the driver's 320x200, so (600, 300) is byte 300 * 640 + 600.
  vgaSetPage(0, buffer.data(), 640, 480, 640);
  gVgaColor = 9;
  gVgaActive.putPixel(0, 600, 300);
  EXPECT_EQ(buffer[300 * 640 + 600], 9);
  gVgaActive.hLine(0, 479, 630, 639);
  EXPECT_EQ(buffer[479 * 640 + 639], 9);
}

}  // namespace
