// The text screen and the window stack, on the cell buffer.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/textscreen.h"
#include "setup/setup.h"
#include "setup/text_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/util_lib.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child.h"

namespace {

using ScreenTest = SetupScreen;

// A copy, so it keeps the screen as it was while drawing goes on. It holds character and attribute
// bytes: 80 * 25 * 2 = 4000 for 25 rows.
std::vector<uint8_t> Cells() {
  const uint8_t* ram = plt::ColourTextRam();
  return std::vector<uint8_t>(ram, ram + plt::kTextColumns * maxtextheight * 2);
}

// Every cell different from its neighbours, so a misplaced restore shows.
void FillPattern() {
  // Cells on one diagonal share x + y, and with it letter and foreground; the background, which
  // follows the row, tells them apart. (5, 2) and (4, 3) are both 'H' in colour 7, on backgrounds
  // 2 and 3.
  for (int y = 0; y < maxtextheight; y++)
    for (int x = 0; x < maxtextwidth; x++) DrawCharacter(x, y, uint8_t('A' + (x + y) % 26), (x + y) % 16, y % 8);
}

TEST_F(ScreenTest, WindowFrameShadowAndInterior) {
  TextBox(0, 0, 79, 24, 176, 0, 8);
  // The far frame edges lie at 10 + 20 + 2 = 32 and 5 + 6 + 2 = 13, so the interior covers columns
  // 11 to 31 and rows 6 to 12, one more each way than the size passed.
  int32_t w = OpenWindow(10, 5, 20, 6, 11, 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(WindowsOpen(), 1);
  // The shadow is the frame's rectangle moved right by 2 and down by 1: columns 12 to 34, rows 6
  // to 14, seen where the window does not cover it. The last group of cells lies just outside
  // that.
  struct Cell {
    int x, y;
    uint8_t ch, attr;
  } cells[] = {
      {10, 5, 218, 0x1B},  {32, 5, 191, 0x1B},  {10, 13, 192, 0x1B}, {32, 13, 217, 0x1B}, {20, 5, 196, 0x1B},
      {10, 9, 179, 0x1B},  {11, 6, ' ', 0x1B},  {31, 12, ' ', 0x1B},  // interior corners
      {33, 6, 176, 0x08},  {34, 14, 176, 0x08}, {12, 14, 176, 0x08}, // shadow keeps the characters
      {33, 5, 176, 0x80},  {11, 14, 176, 0x80}, {35, 10, 176, 0x80}, // outside it, untouched
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(CharAt(c.x, c.y), c.ch) << c.x << "," << c.y;
    EXPECT_EQ(AttrAt(c.x, c.y), c.attr) << c.x << "," << c.y;
  }
  // Window positions count from the first interior cell, so 0, 0 is screen cell 11, 6. Foreground
  // 14 on background 1 gives 0x1E.
  DrawWindowString(w, 0, 0, "Hi", 14, 1);
  EXPECT_EQ(CharAt(11, 6), 'H');
  EXPECT_EQ(AttrAt(11, 6), 0x1E);
  DrawWindowDivider(w, 2);
  EXPECT_EQ(CharAt(10, 8), 195);
  EXPECT_EQ(CharAt(11, 8), 196);
  EXPECT_EQ(CharAt(31, 8), 196);
  EXPECT_EQ(CharAt(32, 8), 180);
  DrawWindowCenteredString(w, 3, "abc", 15, 1);  // (20 - 3 + 1) / 2 = 9
  EXPECT_EQ(CharAt(11 + 9, 9), 'a');
  ClearWindowLine(w, 3);
  EXPECT_EQ(CharAt(11 + 9, 9), ' ');
  CloseWindow(w);
}

TEST_F(ScreenTest, CloseRestoresTheScreenByteForByte) {
  // In the cut cases the frame just fits and only the shadow falls off the screen: 60 + 17 + 2 =
  // 79 is the last column, and 17 + 5 + 2 = 24 the last row.
  struct Case {
    const char* name;
    int x, y, w, h;
  } cases[] = {{"inside", 5, 3, 30, 10}, {"cut at the right", 60, 4, 17, 6}, {"cut at the bottom", 3, 17, 40, 5}};
  for (const Case& c : cases) {
    FillPattern();
    std::vector<uint8_t> before = Cells();
    int32_t a = OpenWindow(c.x, c.y, c.w, c.h, 15, 1);
    int32_t b = OpenCenteredWindow(10, 2, 7, 4);
    // Without this, windows that drew nothing would pass the comparison below.
    EXPECT_NE(Cells(), before) << c.name;
    // Closed in reverse order, as the second window saved cells that already showed the first.
    CloseWindow(b);
    CloseWindow(a);
    EXPECT_EQ(Cells(), before) << c.name;
    EXPECT_EQ(WindowsOpen(), 0);
  }
}

TEST_F(ScreenTest, CentredWindowsFollowTheScreenSize) {
  // The position is half of what the window and its frame leave over, rounded down: (80 - 35 - 2)
  // / 2 = 21, (25 - 13 - 2) / 2 = 5, and (50 - 13 - 2) / 2 = 17 for 50 rows.
  struct Case {
    int rows, width, height, x, y;
  } cases[] = {{25, 35, 13, 21, 5}, {25, 36, 13, 21, 5}, {25, 20, 4, 29, 9}, {50, 35, 13, 21, 17}};
  for (const Case& c : cases) {
    // The row count is picked up when text mode starts, so the mode is ended, the BIOS byte
    // changed and the mode started again.
    ShutdownTextMode();
    plt::SetBdaByte(plt::kBdaRowsMinus1, uint8_t(c.rows - 1));
    StartTextMode();
    plt::ConsoleCaptureStop();
    EXPECT_EQ(maxtextheight, c.rows);
    int32_t w = OpenCenteredWindow(c.width, c.height, 15, 1);
    EXPECT_EQ(Windows[w].x, c.x) << c.width;
    EXPECT_EQ(Windows[w].y, c.y) << c.rows;
    // The extra column of an odd remainder goes to the right.
    int right = maxtextwidth - c.width - 2 - c.x;
    EXPECT_TRUE(right == c.x || right == c.x + 1) << c.width;
    CloseWindow(w);
  }
}

TEST(ScreenFatal, MisuseEndsTheProgramWithItsMessage) {
  // The range messages give the far frame edge: 2 + 76 + 2 = 80 is one past the last column, and
  // 21 + 2 + 2 = 25 one past the last row.
  struct Case {
    const char* message;
    void (*misuse)();
  } cases[] = {
      {"Too many open windows, cannot allocate new window",
       [] {
         for (int i = 0; i < 11; i++) OpenWindow(1, 1, 5, 2, 15, 1);
       }},
      {"Menu too wide width = 79", [] { OpenWindow(0, 0, 79, 2, 15, 1); }},
      {"Menu too tall height = 24", [] { OpenWindow(0, 0, 10, 24, 15, 1); }},
      {"Window 0 X value min is out of range = -1", [] { OpenWindow(-1, 0, 10, 2, 15, 1); }},
      {"Window 0 X value max is out of range = 80", [] { OpenWindow(2, 0, 76, 2, 15, 1); }},
      {"Window 0 Y value max is out of range = 25", [] { OpenWindow(0, 21, 10, 2, 15, 1); }},
      {"Attempt to draw divider outside of window", [] { DrawWindowDivider(OpenWindow(1, 1, 10, 3, 15, 1), 4); }},
      {"Illegal Window handle = 10", [] { CloseWindow(10); }},
      {"Window is not active Window handle = 3", [] { DrawWindowString(3, 0, 0, "x", 15, 1); }},
      {"String in block too long", [] {
         std::string block = "short\n" + std::string(81, 'x') + "\n";
         DrawWindowBlock(OpenWindow(1, 1, 70, 5, 15, 1), 0, 0, block.c_str(), 15, 1);
       }},
  };
  for (const Case& c : cases) {
    // Each misuse ends its process, so it runs in a child, whose exit code and output are examined
    // here.
    ChildResult r = RunInChild([&] {
      ::setenv("DREKO_TEXT_PRESENTER", "terminal", 1);
      plt::ResetBios();
      // Registered before text mode starts, so that the fatal exit has a routine to restore the
      // terminal with.
      RegisterShutdownFunction(ShutDown);
      StartTextMode();
      StartWindows();
      c.misuse();
    });
    EXPECT_EQ(r.exitCode, 1) << c.message;
    size_t message = r.out.find(c.message);
    ASSERT_NE(message, std::string::npos) << c.message << "\n" << r.out;
    // The terminal was given back before the message came.
    size_t leave = r.out.find("\x1b[?1049l");
    // If the sequence never came, leave is npos, the largest value, and this fails as well.
    EXPECT_LT(leave, message) << c.message;
  }
}

TEST_F(ScreenTest, TextDrawingClampsToTheScreen) {
  // A start left of the screen moves the whole string to column 0; its first characters are not
  // cut off.
  DrawString(-5, 3, "abc", 15, 1);
  EXPECT_EQ(CharAt(0, 3), 'a');
  DrawString(78, 3, "xyz", 15, 1);
  EXPECT_EQ(CharAt(79, 3), 'y');
  EXPECT_NE(CharAt(0, 4), 'z');  // no wrap onto the next row
  DrawString(10, 99, "low", 15, 1);
  EXPECT_EQ(CharAt(10, 24), 'l');
  // Both coordinates are clamped, to column 79 and row 0. Foreground 14 on background 4 gives
  // 0x4E.
  DrawCharacter(200, -3, '#', 14, 4);
  EXPECT_EQ(CharAt(79, 0), '#');
  EXPECT_EQ(AttrAt(79, 0), 0x4E);
  uint8_t ch;
  int32_t fg, bg;
  GetCharacter(79, 0, &ch, &fg, &bg);
  EXPECT_EQ(ch, '#');
  EXPECT_EQ(fg, 14);
  EXPECT_EQ(bg, 4);
  TextBox(70, 20, 90, 30, '*', 1, 2);
  EXPECT_EQ(CharAt(79, 24), '*');
  AttributeBox(-3, -3, 0, 0, 8, 0);
  EXPECT_EQ(AttrAt(0, 0), 0x08);
  DrawBlankLine(75, 5, 20, 0, 7);
  EXPECT_EQ(AttrAt(79, 5), 0x70);
}

TEST_F(ScreenTest, FramesOfEveryType) {
  // The 'x' filling shows which cells a frame leaves alone.
  TextBox(0, 0, 79, 24, 'x', 7, 0);
  TextFrame(2, 2, 6, 5, 2, 7, 0);
  EXPECT_EQ(CharAt(2, 2), 201);
  EXPECT_EQ(CharAt(6, 2), 187);
  EXPECT_EQ(CharAt(2, 5), 200);
  EXPECT_EQ(CharAt(6, 5), 188);
  EXPECT_EQ(CharAt(4, 2), 205);
  EXPECT_EQ(CharAt(2, 3), 186);
  EXPECT_EQ(CharAt(4, 3), 'x');
  TextFrame(2, 2, 6, 5, 0, 7, 0);  // the edges erased, the corners kept
  EXPECT_EQ(CharAt(4, 2), 0);
  EXPECT_EQ(CharAt(2, 4), 0);
  EXPECT_EQ(CharAt(2, 2), 201);
  // Type 3 draws no corner, so the filling is still there.
  TextFrame(10, 10, 12, 12, 3, 7, 0);
  EXPECT_EQ(CharAt(10, 10), 'x');
}

TEST(TextBlocks, SizesAndLines) {
  // A closing line feed starts no further line, but an empty line in the middle counts:
  // "ab\ncde\n" has 2 lines, "a\n\nb" has 3.
  struct Case {
    const char* block;
    int32_t widest, lines;
  } cases[] = {{"", 0, 0}, {"x", 1, 1}, {"ab\ncde\n", 3, 2}, {"a\n\nb", 1, 3}, {"line\n", 4, 1}};
  for (const Case& c : cases) {
    int32_t widest, lines;
    BlockSize(c.block, &widest, &lines);
    EXPECT_EQ(widest, c.widest) << c.block;
    EXPECT_EQ(lines, c.lines) << c.block;
  }
  int32_t length;
  // The length leaves out the line feed, and the result points at the following string, or is null
  // after the last one.
  const char* next = NextStringInBlock("ab\ncd", &length);
  EXPECT_EQ(length, 2);
  EXPECT_STREQ(next, "cd");
  EXPECT_EQ(NextStringInBlock("cd", &length), nullptr);
}

TEST(TextConsole, OutputGoesToTheScreenWhileStarted) {
  ChildResult r = RunInChild([] {
    ::setenv("DREKO_TEXT_PRESENTER", "none", 1);
    plt::ResetBios();
    // This may still be in stdio's buffer when text mode starts, yet it must come out on the real
    // output and not on the screen.
    std::printf("before|");
    StartTextMode();
    std::printf("\n");
    printfcentered("%s\n", "Hello");
    // Longer than the 128-byte buffer: cut, never overrun.
    printfcentered("%s", std::string(300, 'z').c_str());
    int32_t x, y;
    // The long text starts on row 2 and is cut to 127 characters, the buffer less its terminator.
    // 80 fill row 2 and 47 go onto row 3, which leaves the cursor at 47, 3.
    GetCursor(&x, &y);
    std::string row1;
    // Read before the shutdown, which puts the earlier screen back. The factor 2 skips the
    // attribute bytes.
    for (int c = 0; c < 80; c++) row1 += char(plt::ColourTextRam()[(1 * 80 + c) * 2]);
    ShutdownTextMode();
    std::printf("row1=[%s] cursor=%d,%d|after\n", row1.c_str(), int(x), int(y));
  });
  EXPECT_EQ(r.exitCode, 0);
  // (80 - 6) / 2 = 37 blanks: the line feed counts.
  EXPECT_EQ(r.out, "before|row1=[" + std::string(37, ' ') + "Hello" + std::string(38, ' ') +
                       "] cursor=47,3|after\n");
}

TEST(TextConsole, ShutdownPutsTheScreenAndCursorBack) {
  ::setenv("DREKO_TEXT_PRESENTER", "none", 1);
  plt::ResetBios();
  // Twelve characters leave the cursor at 12, 0, the place that dosx and dosy must hold once text
  // mode has started.
  plt::TextWrite("dos prompt> ", 12);
  std::vector<uint8_t> before(plt::ColourTextRam(), plt::ColourTextRam() + 80 * 25 * 2);
  StartTextMode();
  EXPECT_EQ(dosx, 12);
  EXPECT_EQ(dosy, 0);
  TextBox(0, 0, 79, 24, 176, 0, 8);
  // With blinking off, the top attribute bit means a bright background, so background 8 in the box
  // above is a steady colour.
  EXPECT_FALSE(plt::TextBlinkEnabled());
  ShutdownTextMode();
  EXPECT_EQ(std::vector<uint8_t>(plt::ColourTextRam(), plt::ColourTextRam() + 80 * 25 * 2), before);
  int32_t x, y;
  GetCursor(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(plt::BdaWord(plt::kBdaCursorShape), 0x0708);
  EXPECT_EQ(TextModeStarted, 0);
  // This test has no fixture to tidy up after it, so it resets the BIOS state itself.
  plt::ResetBios();
}

}  // namespace
