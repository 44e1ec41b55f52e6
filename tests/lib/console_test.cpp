/*
 * Calls the colour and the monochrome console and compares the cells they leave in the emulated
 * text memory, along with the cursor values in the BIOS data. A test goes from a BIOS reset to a
 * console or window set-up, then to the drawing calls, and reads the character and attribute bytes
 * back directly. Window, attribute and cursor are state shared between calls, so a set-up call has
 * to come before the drawing that relies on it.
 */
#include "src/lib/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "src/lib/mono.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { plt::ResetBios(); }
  void TearDown() override { plt::ResetBios(); }
  // A cell is two bytes, character first, so row 1 column 0 is byte 160. A count reaching past
  // column 79 runs on into the next row.
  static std::string Row(int row, int from = 0, int count = 80) {
    std::string s;
    for (int c = from; c < from + count; c++) s += char(plt::ColourTextRam()[(row * 80 + c) * 2]);
    return s;
  }
  static uint8_t AttrAt(int row, int col) { return plt::ColourTextRam()[(row * 80 + col) * 2 + 1]; }
  static uint8_t CharAt(int row, int col) { return plt::ColourTextRam()[(row * 80 + col) * 2]; }
  // BIOS video function 2 takes the row in DH and the column in DL: row 7, column 12 is dx 0x070C.
  static void PutCursor(int row, int col) {
    plt::DosRegs r;
    r.ax = 0x0200;
    r.dx = uint16_t(row << 8 | col);
    plt::Int10(r);
  }
};

TEST_F(Console, InitReadsTheBiosAndHidesTheCursor) {
  // The cursor is placed first because conInit(0) takes its position from the BIOS; it also leaves
  // the text on screen alone.
  PutCursor(7, 12);
  conInit(0);
  EXPECT_EQ(gConColumns, 80);
  EXPECT_EQ(gConRows, 25);
  EXPECT_EQ(gConCursorRow, 7);
  EXPECT_EQ(gConCursorCol, 12);
  EXPECT_EQ(gConAttr, 7);
  EXPECT_EQ(gConCursorStart, 6);
  EXPECT_EQ(gConCursorEnd, 7);
  EXPECT_EQ(plt::BdaWord(plt::kBdaCursorShape) >> 8, 0x20);
  conRestoreCursor();
  EXPECT_EQ(plt::BdaWord(plt::kBdaCursorShape), 0x0607);
}

TEST_F(Console, PrintOnTheLastRowScrolls) {
  conPutText(0, 0, "top line", 7);
  conPutText(1, 0, "second", 7);
  PutCursor(24, 0);
  conInit(0);
  conSetAttr(0x4E);
  conPrintf("value %d", 42);
  // The text went to row 24 and the line end scrolled the screen by one: row 24 became 23, row 1
  // became 0, and the cursor stayed on the blank last row.
  EXPECT_EQ(Row(23, 0, 8), "value 42");
  EXPECT_EQ(AttrAt(23, 0), 0x4E);
  EXPECT_EQ(Row(0, 0, 6), "second");
  EXPECT_EQ(Row(24, 0, 8), "        ");
  EXPECT_EQ(gConCursorRow, 24);
  EXPECT_EQ(plt::BdaByte(plt::kBdaCursorPos + 1), 24);
}

TEST_F(Console, ControlCharactersAreShownNotObeyed) {
  conInit(1);
  conPrintf("a\nb");
  EXPECT_EQ(CharAt(0, 0), 'a');
  EXPECT_EQ(CharAt(0, 1), 10);
  EXPECT_EQ(CharAt(0, 2), 'b');
  // The step down comes from the end of the conPrintf call, not from the newline, which took a
  // cell of its own.
  EXPECT_EQ(gConCursorRow, 1);
}

TEST_F(Console, WindowClearAndPositions) {
  conInit(1);
  conFillBox(0, 0, 25, 80, 'x', 0x17);
  conSetWindow(5, 10, 4, 20);
  conSetAttr(0x20);
  conClearWindow();
  EXPECT_EQ(CharAt(5, 10), ' ');
  EXPECT_EQ(AttrAt(8, 29), 0x20);
  EXPECT_EQ(CharAt(8, 30), 'x');
  EXPECT_EQ(CharAt(4, 10), 'x');
  conPutTextAt(1, 2, "at", 0x31);
  EXPECT_EQ(Row(6, 12, 2), "at");
  // Column 10 is the middle, so the text starts at 10 - 4 / 2 = 8 in the window, 18 on screen. For
  // conPutTextRight the given column is the last one used.
  conPutTextCentered(2, 10, "abcd", 0x31);
  EXPECT_EQ(Row(7, 18, 4), "abcd");
  conPutTextRight(3, 19, "end", 0x31);
  EXPECT_EQ(Row(8, 27, 3), "end");
  conSetCursor(2, 3);
  EXPECT_EQ(plt::BdaByte(plt::kBdaCursorPos), 13);
  EXPECT_EQ(plt::BdaByte(plt::kBdaCursorPos + 1), 7);
}

TEST_F(Console, Fields) {
  conInit(1);
  // Both end columns belong to the field, so it has ten cells; of the 7 spare ones 3 go left and 4
  // right.
  conFieldCenter(3, 10, 19, "abc", 0x1F);
  EXPECT_EQ(Row(3, 10, 10), "   abc    ");
  EXPECT_EQ(AttrAt(3, 19), 0x1F);
  EXPECT_EQ(AttrAt(3, 20), 0x07);
  conFieldLeft(4, 0, 4, "longer text", 0x1F);
  EXPECT_EQ(Row(4, 0, 6), "longe ");
  conFieldRight(5, 0, 4, "longer text", 0x1F);
  EXPECT_EQ(Row(5, 0, 5), " text");
  conFieldRight(6, 0, 4, "ab", 0x1F);
  EXPECT_EQ(Row(6, 0, 5), "   ab");
  // A centred text longer than its field stays in the field.
  conFieldCenter(7, 10, 12, "abcdef", 0x1F);
  EXPECT_EQ(Row(7, 9, 5), " abc ");
}

TEST_F(Console, BoxesFramesShadowsAndSaving) {
  conInit(1);
  conSetWindow(2, 2, 10, 10);
  conFrame(0, 0, 4, 5, 1, 0x1E);
  EXPECT_EQ(CharAt(2, 2), 0xC9);
  EXPECT_EQ(CharAt(2, 3), 0xCD);
  EXPECT_EQ(CharAt(2, 6), 0xBB);
  EXPECT_EQ(CharAt(3, 2), 0xBA);
  EXPECT_EQ(CharAt(3, 3), ' ');
  EXPECT_EQ(CharAt(5, 2), 0xC8);
  EXPECT_EQ(CharAt(5, 6), 0xBC);
  EXPECT_EQ(AttrAt(5, 6), 0x1E);
  // Boxes are cut to the window's size, not to its edge.
  conFillBox(0, 0, 30, 30, '#', 0x1F);
  EXPECT_EQ(CharAt(11, 11), '#');
  EXPECT_EQ(CharAt(12, 2), ' ');
  EXPECT_EQ(CharAt(2, 12), ' ');
  conFillChars(0, 0, 1, 2, '*');
  EXPECT_EQ(CharAt(2, 3), '*');
  EXPECT_EQ(AttrAt(2, 3), 0x1F);
  conFillAttrs(1, 0, 1, 1, 0x87);
  conShadowBox(0, 0, 2, 1);
  EXPECT_EQ(AttrAt(2, 2), 0x07);  // 1F: background 1 -> 0, foreground F -> 7
  EXPECT_EQ(AttrAt(3, 2), 0x88);  // 87: background 8 stays, foreground 7 -> 8
  uint8_t saved[2 * 3 * 2];
  conSaveBox(0, 0, 2, 3, saved);
  conFillBox(0, 0, 2, 3, '.', 0);
  conRestoreBox(0, 0, 2, 3, saved);
  EXPECT_EQ(CharAt(2, 3), '*');
  EXPECT_EQ(AttrAt(3, 2), 0x88);
}

TEST_F(Console, ShadowTable) {
  // The two halves of an attribute follow different rules: foreground 7 turns into 8 and 8 into 0,
  // while background 7 turns into 0 and 8 stays. Above 8 both lose their top bit, as in 0x97,
  // where background 9 gives 1.
  const std::pair<int, int> cases[] = {{0x1F, 0x07}, {0x78, 0x00}, {0x87, 0x88}, {0x97, 0x18}, {0x07, 0x08}, {0x06, 0x00}, {0xFF, 0x77}};
  for (auto [in, out] : cases) EXPECT_EQ(gConShadow[size_t(in)], out) << std::hex << in;
}

TEST_F(Console, ProgressBar) {
  conInit(1);
  // The bar is 32 cells counted in halves: 16 * 64 / 32 = 32 halves fill 16 cells. While work
  // remains the result is 1 and the cursor row stays, so the next call draws over the same bar.
  EXPECT_EQ(conProgressBar(16, 32), 1);
  for (int i = 0; i < 16; i++) EXPECT_EQ(CharAt(0, i), 219) << i;
  EXPECT_EQ(CharAt(0, 16), 249);  // 16 * 64 / 32 is even
  EXPECT_EQ(CharAt(0, 31), 249);
  EXPECT_EQ(Row(0, 32, 6), "   50%");
  EXPECT_EQ(conProgressBar(1, 64), 1);
  EXPECT_EQ(CharAt(0, 0), 221);  // the half cell
  EXPECT_EQ(gConCursorRow, 0);
  EXPECT_EQ(conProgressBar(32, 32), 0);
  EXPECT_EQ(Row(0, 32, 6), "  100%");
  EXPECT_EQ(gConCursorRow, 1);
  EXPECT_EQ(conProgressBar(0, 0), 0);  // an empty job is done
}

TEST_F(Console, LongTextsStopAtTheScreenEnd) {
  conInit(1);
  std::string text(300, 'z');
  // Column 70 leaves 10 cells on the last row; the other 290 characters are dropped.
  conPutText(24, 70, text.c_str(), 7);
  EXPECT_EQ(CharAt(24, 79), 'z');
  // The row past the screen (rows 25 and on exist in text memory) is untouched.
  EXPECT_EQ(CharAt(25, 0), ' ');
  conPutText(100, 0, "far", 7);
  conPutText(-1, 0, "far", 7);
  SUCCEED();
}

class MonoConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::ResetBios();
    monoSetWindow(0, 0, kMonoRows, kMonoColumns);
    monoSetAttr(7);
    monoClearWindow();
  }
  static std::string Row(int row, int from, int count) {
    std::string s;
    for (int c = from; c < from + count; c++) s += char(plt::MonoTextRam()[(row * 80 + c) * 2]);
    return s;
  }
};

TEST_F(MonoConsole, WriteWrapsSkipsAndBreaksLines) {
  monoSetWindow(2, 5, 3, 4);
  monoClearWindow();
  // The window is 4 columns wide. The tab takes no cell, so the first four letters fill row 2, the
  // next two wrap to row 3, and the newline moves on to row 4.
  monoWrite("ab\tcdef\ng", 0x70);
  EXPECT_EQ(Row(2, 5, 4), "abcd");
  EXPECT_EQ(Row(3, 5, 4), "ef  ");
  EXPECT_EQ(Row(4, 5, 4), "g   ");
  EXPECT_EQ(plt::MonoTextRam()[(2 * 80 + 5) * 2 + 1], 0x70);
  EXPECT_EQ(Row(2, 9, 1), " ");
  // The bottom row scrolls the window up and is blanked.
  monoSetAttr(0x0F);
  monoPrintf("hij%d", 1);
  EXPECT_EQ(Row(2, 5, 4), "ef  ");
  EXPECT_EQ(Row(3, 5, 4), "ghij");
  EXPECT_EQ(Row(4, 5, 4), "1   ");
  EXPECT_EQ(plt::MonoTextRam()[(4 * 80 + 6) * 2 + 1], 0x0F);
}

TEST_F(MonoConsole, ScrollingKeepsTheRowsLeftBehind) {
  // One column wider than the texts, so that writing does not wrap.
  monoSetWindow(0, 0, 4, 4);
  for (int r = 0; r < 4; r++) monoPutTextAt(r, 0, std::string(3, char('a' + r)).c_str(), 7);
  // Rows 1 to 3 are copied to 0 to 2 and the bottom row keeps its old text instead of being
  // blanked. Scrolling down by 2 then copies rows 0 and 1 to 2 and 3.
  monoScrollUp(1);
  EXPECT_EQ(Row(0, 0, 3), "bbb");
  EXPECT_EQ(Row(2, 0, 3), "ddd");
  EXPECT_EQ(Row(3, 0, 3), "ddd");
  monoScrollDown(2);
  EXPECT_EQ(Row(0, 0, 3), "bbb");
  EXPECT_EQ(Row(2, 0, 3), "bbb");
  EXPECT_EQ(Row(3, 0, 3), "ccc");
}

TEST_F(MonoConsole, FieldsBoxesAndAddresses) {
  monoFieldCenter(1, 10, 19, "abc", 7);
  EXPECT_EQ(Row(1, 10, 10), "   abc    ");
  monoFrame(3, 0, 3, 3, 0, 7);
  EXPECT_EQ(uint8_t(Row(3, 0, 1)[0]), 0xDA);
  EXPECT_EQ(uint8_t(Row(5, 2, 1)[0]), 0xD9);
  monoPutTextRight(8, 9, "xyz", 7);
  EXPECT_EQ(Row(8, 7, 3), "xyz");
  monoPutTextCentered(9, 9, "xyz", 7);
  EXPECT_EQ(Row(9, 8, 3), "xyz");
  // Cell offset (1 * 80 + 2) * 2 = 164 from the start of monochrome text memory.
  EXPECT_EQ(monoCellAddress(1, 2), 0xB0000u + 164u);
  uint8_t saved[4];
  monoSaveBox(1, 13, 1, 2, saved);
  monoFillBox(1, 13, 1, 2, '-', 7);
  monoRestoreBox(1, 13, 1, 2, saved);
  EXPECT_EQ(Row(1, 13, 2), "ab");
}

}  // namespace
