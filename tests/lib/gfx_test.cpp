/*
 * Draws with the graphics routines into the emulated VGA and reads the pixels back. The fixture
 * resets BIOS, VGA, driver and drawing state, sets the 320x200 chained mode and opens the clip to
 * the full page, in that order. Synthetic pictures and fonts with known pixels feed the drawing
 * calls, whose results are compared with positions worked out by hand. Clip, colour and active
 * driver are global, so a test sets what it depends on. Broken data must be refused without
 * drawing outside its bounds.
 */
#include "src/lib/gfx.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/font8x8.h"
#include "platform/vga.h"
#include "src/lib/bytes.h"
#include "src/lib/vga.h"
#include "tests/support/child.h"

namespace {

constexpr int kW = 320, kH = 200;

class Gfx : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::ResetBios();
    plt::ResetVga();
    vgaResetState();
    gfxResetState();
    // The driver has to be found before its setMode is called, and the clip comes last because it
    // is limited to the active page.
    ASSERT_TRUE(vgaFindDriver(320, 200, 256, 3));
    gVgaActive.setMode();
    gfxClipTo(0, 0, kW, kH);
  }
  void TearDown() override {
    vgaResetState();
    gfxResetState();
    plt::ResetVga();
    plt::ResetBios();
  }
  // Reads video memory as one byte per pixel in rows of 320, which holds for the chained mode; the
  // planar test uses VgaVisibleImage instead.
  static uint8_t At(int x, int y) { return plt::VgaRam()[y * kW + x]; }
  static std::vector<uint8_t> Screen() { return std::vector<uint8_t>(plt::VgaRam(), plt::VgaRam() + kW * kH); }
  // Counts pixels other than 0 outside the half-open clip, so the background must be 0. With the
  // empty clip {0, 0, 0, 0} it counts the whole screen, which serves as a check that nothing was
  // drawn.
  static int CountOutside(const GfxClip& c) {
    int n = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        if (At(x, y) && (x < c.x0 || x >= c.x1 || y < c.y0 || y >= c.y1)) n++;
    return n;
  }
};

// Builds a picture: a 12-byte header with type, key colour and little-endian width, height and
// stride, then the rows, stride bytes apart. Width 4, height 4 and stride 6 give 12 + 24 = 36
// bytes, with two zero bytes ending each row.
std::vector<uint8_t> MakeQbm(int type, uint8_t key, int w, int h, int stride,
                             const std::function<uint8_t(int, int)>& pixel) {
  std::vector<uint8_t> q(12 + size_t(h) * stride, 0);
  q[0] = uint8_t(type);
  q[1] = key;
  PutLE16(&q[2], uint16_t(w));
  PutLE16(&q[4], uint16_t(h));
  PutLE16(&q[6], uint16_t(stride));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) q[12 + y * stride + x] = pixel(x, y);
  return q;
}

// A font whose glyphs are boxes: 'A' 3 wide, 10 high (two bands), advance 4,
// top -8; 'B' 2 wide, 2 high; every other code 1 wide, 1 high.
std::vector<uint8_t> MakeFont(int format, int spacing, int baseline = 8) {
  std::vector<uint8_t> f(kFontDataStart, 0);
  PutLE16(&f[6], uint16_t(format));
  f[15] = uint8_t(baseline);
  f[16] = 0xFF;  // key colour of format 1
  f[17] = uint8_t(int8_t(spacing));
  // Appends one glyph's data and fills in its record. The offset counts from kFontDataStart, so
  // 'A', added first, has offset 0.
  auto add = [&f, format](int code, int w, int h, int advance, int top, const std::vector<std::string>& rows) {
    uint32_t offset = uint32_t(f.size() - kFontDataStart);
    if (format == 0) {
      // Format 0 stores bands of eight rows, one byte per column with bit 0 on top. 'A', 10 rows
      // by 3 columns, takes 2 bands and 6 bytes; its row 9 is bit 1 of the second band.
      int bands = (h + 7) / 8;
      std::vector<uint8_t> data(size_t(bands) * w, 0);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          if (rows[y][x] == '#') data[(y / 8) * w + x] |= uint8_t(1 << (y % 8));
      f.insert(f.end(), data.begin(), data.end());
    } else {
      // Format 1 stores a byte per pixel, row by row; 0xFF is the key colour set above and marks
      // the blank pixels.
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) f.push_back(rows[y][x] == '#' ? 7 : 0xFF);
    }
    // Taken only after the data has been appended, because growing the vector may move it and
    // leave an earlier pointer dangling.
    uint8_t* rec = &f[kFontGlyphTable + code * 8];
    PutLE32(rec, offset);
    rec[4] = uint8_t(w), rec[5] = uint8_t(h), rec[6] = uint8_t(advance), rec[7] = uint8_t(int8_t(top));
  };
  std::vector<std::string> a(10, "#.#");
  a[0] = "###";
  a[9] = "###";
  add('A', 3, 10, 4, -8, a);
  add('B', 2, 2, 3, -2, {"##", "##"});
  for (int c = 0; c < 256; c++)
    if (c != 'A' && c != 'B') add(c, 1, 1, 2, -1, {"#"});
  return f;
}

TEST_F(Gfx, ClipRectangleAndItsFixedCopy) {
  gfxClipTo(10, 20, 30, 40);
  EXPECT_EQ(gGfxClip.x1, 30);
  // The copy is in 1/256 pixel. Its far edge is 40 * 256 - 1 = 10239, the last fraction still
  // inside the exclusive edge 40.
  EXPECT_EQ(gGfxClipFixed.x0, 10 * 256);
  EXPECT_EQ(gGfxClipFixed.y1, 40 * 256 - 1);
  // Never beyond the page drawn into.
  gfxClipTo(-5, -5, 1000, 1000);
  EXPECT_EQ(gGfxClip.x0, 0);
  EXPECT_EQ(gGfxClip.x1, 320);
  EXPECT_EQ(gGfxClip.y1, 200);
  gfxClipTo(5, 5, 6, 6);
  gfxClipToScreen();
  EXPECT_EQ(gGfxClip.x1, 320);
}

// Runs each primitive well past the clip on a blank page, then demands that nothing lies outside
// and that something lies near all four edges. The second check keeps a primitive that draws
// nothing from passing.
TEST_F(Gfx, EveryPrimitiveStopsAtAllFourEdges) {
  const GfxClip clip = {40, 30, 120, 90};
  // Colours run from 1 to 200 and so are never the background 0, which keeps every picture pixel
  // countable.
  std::vector<uint8_t> qbm = MakeQbm(0, 0, 200, 150, 200, [](int x, int y) { return uint8_t(1 + (x + y) % 200); });
  std::vector<uint8_t> font = MakeFont(0, 1);
  GfxFont f{font.data(), int32_t(font.size())};
  QBM q{qbm.data(), int32_t(qbm.size())};
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"plots", [] {
         for (int y = -5; y < 205; y++)
           for (int x = -5; x < 325; x++)
             if ((x + y) % 3 == 0) gfxPlot(x, y);
       }},
      {"horizontal spans", [] { for (int y = -5; y < 205; y += 2) gfxSpanH(y, -50 + y, 400 - y); }},
      {"vertical spans", [] { for (int x = -5; x < 325; x += 2) gfxSpanV(x, -50 + x, 400 - x); }},
      {"raster spans", [] { gfxSpanHAlt(50, -1, 400); gfxSpanVAlt(60, -1, 400); }},
      {"rectangle", [] { gfxFillRect(-10, -10, 500, 500); }},
      {"lines", [] {
         // The start (80, 60) is the middle of the clip. The far ends range from x -50 to 175 and
         // y -60 to 120, so lines leave through different sides.
         for (int a = 0; a < 360; a += 15) gfxClippedLine(80, 60, 80 + (a % 90) * 3 - 130, 60 + (a % 60) * 4 - 120);
         gfxClippedLine(0, 0, 319, 199);
         gfxClippedLine(319, 0, 0, 199);
       }},
      {"picture", [q] { gfxBlitQBM(&q, 0, 0); }},
      {"font text", [f] { for (int y = 20; y < 100; y += 9) gfxPrintText(20, y, 6, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", &f); }},
      {"8x8 text", [] { for (int y = 20; y < 100; y += 10) gfxPrintText(0, y, 6, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVgaActive.clearPage(0);
    gfxClipTo(clip.x0, clip.y0, clip.x1, clip.y1);
    gVgaColor = 15;
    c.draw();
    EXPECT_EQ(CountOutside(clip), 0);
    // Something reached within a few pixels of each edge.
    bool left = false, right = false, top = false, bottom = false;
    // The margin of four allows for shapes that step over rows or come in whole cells: the last
    // 8x8 line inside starts at y 80 and ends at 87, while the clip's last row is 89.
    for (int d = 0; d < 4; d++) {
      for (int i = clip.y0; i < clip.y1; i++) left |= At(clip.x0 + d, i) != 0, right |= At(clip.x1 - 1 - d, i) != 0;
      for (int i = clip.x0; i < clip.x1; i++) top |= At(i, clip.y0 + d) != 0, bottom |= At(i, clip.y1 - 1 - d) != 0;
    }
    EXPECT_TRUE(left && right && top && bottom) << left << right << top << bottom;
  }
}

TEST_F(Gfx, SpansAndRectanglesMatchTheClippedShape) {
  gfxClipTo(10, 10, 50, 40);
  gVgaColor = 4;
  gfxSpanH(20, 45, 70);
  for (int x = 0; x < 80; x++) EXPECT_EQ(At(x, 20), (x >= 45 && x <= 49) ? 4 : 0) << x;
  gfxSpanH(21, 60, 70);  // clipped away: x0 > x1
  gfxSpanH(40, 0, 100);  // y on the bottom edge
  gfxSpanH(9, 0, 100);
  gfxSpanV(10, 35, 100);
  // The far edges are exclusive: after clipping, columns and rows 10 and 11 are filled and 12
  // stays blank.
  gfxFillRect(5, 5, 12, 12);
  gfxFillRect(30, 30, 30, 35);  // empty
  for (int x = 0; x < 80; x++) {
    EXPECT_EQ(At(x, 21), 0);
    EXPECT_EQ(At(x, 40), 0);
    EXPECT_EQ(At(x, 9), 0);
  }
  // Rows 10 and 11 come from the rectangle, rows 35 to 39 from the vertical span, which stops
  // before the clip's bottom edge at 40.
  for (int y = 0; y < 60; y++) EXPECT_EQ(At(10, y), (y >= 10 && y < 12) || (y >= 35 && y < 40) ? 4 : 0) << y;
  EXPECT_EQ(At(11, 11), 4);
  EXPECT_EQ(At(12, 11), 0);
  EXPECT_EQ(At(30, 30), 0);
}

TEST_F(Gfx, ClippedLineKeepsItsCourse) {
  gfxClipTo(0, 0, 100, 100);
  gVgaColor = 8;
  gfxClippedLine(-50, 50, 150, 50);  // horizontal, both ends outside
  for (int x = 0; x < 120; x++) EXPECT_EQ(At(x, 50), x < 100 ? 8 : 0) << x;
  gfxClippedLine(20, -10, 20, 300);
  for (int y = 0; y < 120; y++) EXPECT_EQ(At(20, y), y < 100 ? 8 : 0) << y;
  gVgaActive.clearPage(0);
  // Both ends lie outside, so the line has to enter at (0, 0) on its true course; moving one
  // coordinate to the edge by itself would leave the diagonal.
  gfxClippedLine(-100, -100, 200, 200);  // the diagonal
  for (int i = 0; i < 100; i++) EXPECT_EQ(At(i, i), 8) << i;
  gVgaActive.clearPage(0);
  gfxClippedLine(-100, 150, -10, 300);  // wholly outside
  EXPECT_EQ(CountOutside({0, 0, 0, 0}), 0);
}

TEST_F(Gfx, PicturesOpaqueKeyedAndHalfOutside) {
  // A background of 9 tells a pixel left alone from one overwritten with 0.
  gVgaColor = 9;
  gfxFillRect(0, 0, 320, 200);
  // Pixels with an odd x + y hold the key 0, the others 20 + x, so column 2 of the first row is
  // 22.
  std::vector<uint8_t> keyed = MakeQbm(1, 0, 4, 4, 6, [](int x, int y) { return uint8_t((x + y) % 2 ? 0 : 20 + x); });
  QBM k{keyed.data(), int32_t(keyed.size())};
  gfxBlitQBM(&k, 10, 10);
  EXPECT_EQ(At(10, 10), 20);
  EXPECT_EQ(At(11, 10), 9);  // key 0: the screen stays
  EXPECT_EQ(At(12, 10), 22);

  std::vector<uint8_t> wide = MakeQbm(0, 0, 10, 2, 10, [](int x, int) { return uint8_t(100 + x); });
  QBM w{wide.data(), int32_t(wide.size())};
  gfxClipTo(50, 0, 320, 200);
  // Five columns fall left of the clip, so screen column 50 shows source column 5, value 105. The
  // last, 109, lands on 54.
  gfxBlitQBM(&w, 45, 20);
  EXPECT_EQ(At(49, 20), 9);
  EXPECT_EQ(At(50, 20), 105);  // source column clip x0 - x
  EXPECT_EQ(At(54, 21), 109);
  EXPECT_EQ(At(55, 21), 9);

  std::vector<uint8_t> other = MakeQbm(2, 0, 2, 2, 2, [](int, int) { return uint8_t(1); });
  QBM o{other.data(), int32_t(other.size())};
  gfxBlitQBM(&o, 60, 60);
  EXPECT_EQ(At(60, 60), 9);  // unknown type draws nothing
}

// A good picture yields a null result from gfxCheckQBM, a bad one a non-null result, and drawing a
// bad one leaves the screen blank. A null picture pointer is treated differently: it ends the
// process.
TEST_F(Gfx, MalformedPicturesAreRefused) {
  std::vector<uint8_t> good = MakeQbm(0, 0, 8, 8, 8, [](int, int) { return uint8_t(3); });
  EXPECT_EQ(gfxCheckQBM({good.data(), int32_t(good.size())}), nullptr);
  // The intact picture has 12 + 64 = 76 bytes; one less no longer holds the last row.
  std::vector<uint8_t> shortData(good.begin(), good.end() - 1);
  std::vector<uint8_t> narrow = good;
  PutLE16(&narrow[6], 4);  // stride below width
  std::vector<uint8_t> tall = good;
  // 60000 rows of 8 bytes would need 480012 bytes, far more than are there.
  PutLE16(&tall[4], 60000);
  std::vector<uint8_t> header(good.begin(), good.begin() + 5);
  for (auto* bad : {&shortData, &narrow, &tall, &header}) {
    QBM q{bad->data(), int32_t(bad->size())};
    EXPECT_NE(gfxCheckQBM(q), nullptr);
    gfxBlitQBM(&q, 0, 0);
  }
  EXPECT_EQ(CountOutside({0, 0, 0, 0}), 0);
  ChildResult r = RunInChild([] { gfxBlitQBM(nullptr, 0, 0); });
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(Gfx, FontTextBothFormats) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    gVgaActive.clearPage(0);
    std::vector<uint8_t> font = MakeFont(format, 1);
    GfxFont f{font.data(), int32_t(font.size())};
    EXPECT_EQ(gfxCheckFont(f), nullptr);
    gfxPrintText(10, 20, 7, "AB", &f);
    // Pen y 20 + baseline 8; 'A' from top -8: rows 20..29.
    EXPECT_EQ(At(10, 20), 7);
    EXPECT_EQ(At(11, 20), 7);
    EXPECT_EQ(At(11, 21), 0);
    EXPECT_EQ(At(10, 29), 7);
    EXPECT_EQ(At(12, 28), 7);
    EXPECT_EQ(At(10, 30), 0);
    // 'B' at x 10 + 4 + 1, rows 26..27.
    EXPECT_EQ(At(15, 26), 7);
    EXPECT_EQ(At(16, 27), 7);
    EXPECT_EQ(At(15, 25), 0);
    // A glyph cut at the top edge starts in its second band.
    gVgaActive.clearPage(0);
    gfxClipTo(0, 29, 320, 200);
    gfxPrintText(10, 20, 7, "A", &f);
    EXPECT_EQ(At(10, 29), 7);
    // Row 29 is the glyph's closed bottom row, so its middle pixel is set, whereas rows 21 to 28
    // are open there.
    EXPECT_EQ(At(11, 29), 7);
    EXPECT_EQ(CountOutside({0, 29, 320, 200}), 0);
    gfxClipTo(0, 0, 320, 200);
  }
}

TEST_F(Gfx, MeasuringText) {
  std::vector<uint8_t> font = MakeFont(0, 1);
  GfxFont f{font.data(), int32_t(font.size())};
  // Spacing goes between glyphs but not after the last: 4 + 1 for 'A', then 3 for 'B'.
  EXPECT_EQ(gfxMeasureText("AB", &f), 4 + 1 + 3);
  EXPECT_EQ(gfxMeasureText("", &f), 0);
  EXPECT_EQ(gfxMeasureText("ABC", nullptr), 24);
  EXPECT_EQ(gfxMeasureTextN("ABBB", &f, 2), 8);
  // The ampersand only marks the hot key and adds no width.
  EXPECT_EQ(gfxMeasureHotKeyText("&AB", &f), gfxMeasureText("AB", &f));
  EXPECT_EQ(gfxMeasureHotKeyText("&File", nullptr), 32);
  // Built-in cells are 8 wide, so 20 pixels hold two whole ones.
  EXPECT_EQ(gfxCharsInWidth("ABCDEF", nullptr, 20), 2);
  // Running widths: A 4, AB 8, ABB 12.
  EXPECT_EQ(gfxCharsInWidth("ABB", &f, 3), 0);
  // A width that is met exactly still counts: 8 admits "AB", and the third glyph needs 12.
  EXPECT_EQ(gfxCharsInWidth("ABB", &f, 8), 2);
  EXPECT_EQ(gfxCharsInWidth("ABB", &f, 11), 2);
  EXPECT_EQ(gfxCharsInWidth("ABB", &f, 12), 3);
}

TEST_F(Gfx, HotKeyUnderlines) {
  // Built-in font: the hot key's cell is underlined from x to x + 6 at y + 8.
  gfxPrintHotKeyText(16, 40, 5, "&File", nullptr);
  for (int x = 14; x < 60; x++) EXPECT_EQ(At(x, 48), (x >= 16 && x <= 22) ? 5 : 0) << x;
  std::vector<uint8_t> plain = Screen();
  gVgaActive.clearPage(0);
  gfxPrintText(16, 40, 5, "File", nullptr);
  std::vector<uint8_t> word = Screen();
  // Adding the underline to the plain word must reproduce the first screen exactly, so the
  // ampersand leaves neither pixels nor a gap.
  for (int x = 16; x <= 22; x++) word[48 * kW + x] = 5;
  EXPECT_EQ(plain, word);

  // A font: at y + 2 under the baseline, over the glyph's width.
  gVgaActive.clearPage(0);
  std::vector<uint8_t> font = MakeFont(0, 1);
  GfxFont f{font.data(), int32_t(font.size())};
  gfxPrintHotKeyText(10, 50, 3, "A&B", &f);
  EXPECT_EQ(At(15, 60), 3);  // baseline 58, underline at 60 from 15 to 16
  EXPECT_EQ(At(16, 60), 3);
  EXPECT_EQ(At(17, 60), 0);
  EXPECT_EQ(At(10, 60), 0);
}

TEST_F(Gfx, BuiltInCellsDrawOnlyWhenWhollyInside) {
  gfxClipTo(0, 0, 100, 100);
  gfxPrintText(90, 10, 2, "XY", nullptr);  // X fits (90..97), Y would cross the edge
  bool x = false;
  for (int i = 90; i < 98; i++)
    for (int j = 10; j < 18; j++) x |= At(i, j) == 2;
  EXPECT_TRUE(x);
  // The limit is 98 rather than the clip's 100, so a partly drawn Y in columns 98 and 99 would be
  // counted.
  EXPECT_EQ(CountOutside({0, 0, 98, 100}), 0);
}

TEST_F(Gfx, OwnFontGlyphs) {
  const uint8_t* font = plt::Font8x8();
  for (int c = 0; c < 256; c++) {
    bool any = false;
    for (int r = 0; r < 8; r++) any |= font[c * 8 + r] != 0;
    // Exactly the codes 33 to 126 have visible pixels; the space, the control codes and the upper
    // half are blank.
    EXPECT_EQ(any, c > 32 && c < 127) << c;
  }
  gfxGlyph8x8(0, 0, '|');
  for (int r = 0; r < 7; r++) EXPECT_EQ(At(3, r), gVgaColor) << r;
}

TEST_F(Gfx, MalformedFontsAreRefused) {
  std::vector<uint8_t> font = MakeFont(0, 1);
  // Leaves 4 data bytes where 'A' needs 6.
  std::vector<uint8_t> truncated(font.begin(), font.begin() + kFontDataStart + 4);
  std::vector<uint8_t> header(font.begin(), font.begin() + 100);
  std::vector<uint8_t> format = font;
  PutLE16(&format[6], 7);
  std::vector<uint8_t> offset = font;
  // Adding the data start to this offset passes the largest signed 32-bit value, so a bounds check
  // that sums in that type could wrap and accept it.
  PutLE32(&offset[kFontGlyphTable + 'A' * 8], 0x7FFFFFF0);
  for (auto* bad : {&truncated, &header, &format, &offset}) {
    GfxFont f{bad->data(), int32_t(bad->size())};
    EXPECT_NE(gfxCheckFont(f), nullptr);
    gfxPrintText(10, 20, 7, "AAAA", &f);
  }
  // Only the intact glyphs of the truncated font may show.
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++)
      if (At(x, y)) {
        // A one-pixel glyph with top -1 lands here: 20 + baseline 8 - 1 = 27. An 'A' would begin
        // at row 20.
        EXPECT_EQ(y, 27) << x;
      }
}

TEST_F(Gfx, PaletteWrites) {
  plt::ResetVgaDac();
  const uint8_t rgb[] = {255, 128, 3, 4, 8, 252};
  // Components are cut from 8 to 6 bits by dropping the low two: 255 gives 63, 128 gives 32, 3
  // gives 0 and 4 gives 1. Colour 10 starts at byte 30, three bytes to a colour.
  gfxLoadDAC(10, 2, rgb);
  const uint8_t* dac = plt::VgaDac();
  EXPECT_EQ(dac[30], 63);
  EXPECT_EQ(dac[31], 32);
  EXPECT_EQ(dac[32], 0);
  EXPECT_EQ(dac[33], 1);
  EXPECT_EQ(dac[35], 63);
  gfxSetDACColor(255, 255, 0, 255);
  EXPECT_EQ(dac[765], 63);
  EXPECT_EQ(dac[766], 0);
  // A count of 0 must write nothing; otherwise the first component, 255, would turn entry 0 into
  // 63.
  gfxLoadDAC(0, 0, rgb);  // nothing
  EXPECT_EQ(dac[0], 0);
}

// Draws one scene in the chained mode and again in the planar one, and expects the same visible
// picture.
TEST_F(Gfx, PlanarModesDrawTextAndPicturesPixelByPixel) {
  std::vector<uint8_t> qbm = MakeQbm(1, 0, 12, 9, 12, [](int x, int y) { return uint8_t((x * y) % 5 ? 40 + x : 0); });
  QBM q{qbm.data(), int32_t(qbm.size())};
  std::vector<uint8_t> font = MakeFont(1, 0);
  GfxFont f{font.data(), int32_t(font.size())};
  // Mode-X spreads neighbouring pixels over four planes by x modulo 4. Starting at 3 and 101 and
  // ending at 231 puts edges off the plane boundaries, where plane selection is easiest to get
  // wrong.
  auto scene = [&] {
    gfxClipTo(0, 0, 320, 200);
    gfxPrintText(3, 5, 14, "Planar 123", nullptr);
    gfxPrintText(3, 20, 15, "ABAB", &f);
    gfxBlitQBM(&q, 101, 50);
    gVgaColor = 6;
    gfxFillRect(200, 100, 231, 117);
  };
  scene();
  // Captured before the driver changes, since afterwards the visible image belongs to the new
  // mode.
  plt::VgaImage chained = plt::VgaVisibleImage();
  vgaActivateDriver(gVgaRegistry[2]);  // Mode-X
  gVgaActive.setMode();
  scene();
  plt::VgaImage planar = plt::VgaVisibleImage();
  // The loop indexes both images with a row length of 320, so the planar width is settled first.
  ASSERT_EQ(planar.width, 320);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++)
      ASSERT_EQ(planar.pixels[y * 320 + x], chained.pixels[y * 320 + x]) << x << "," << y;
}

// Does without the fixture on purpose, so no driver is active after the reset; the calls have to
// return without one, and reaching the end is the whole check.
TEST(GfxWithoutDriver, DrawsNothing) {
  vgaResetState();
  gfxResetState();
  gfxPlot(1, 1);
  gfxFillRect(0, 0, 10, 10);
  gfxPrintText(0, 0, 1, "A", nullptr);
  gfxClippedLine(0, 0, 5, 5);
  SUCCEED();
}

}  // namespace
