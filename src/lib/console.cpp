/*
 * Draws text, fields, boxes and a progress bar as character and attribute cells in text memory.
 * conInit loads screen size and cursor from the BIOS data area into shared globals; until it runs
 * they describe an 80 by 25 screen. Drawing calls build their view of text memory from these
 * globals through Screen() and leave the cell work to textcells. Most coordinates count from the
 * window's corner, but conPutText counts from the screen's. conPrintf and conProgressBar write at
 * the shared cursor.
 */
#include "src/lib/console.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/bios.h"

int32_t gConColumns = 80;
int32_t gConRows = 25;
int32_t gConBytesPerRow = 160;
TextWindow gConWindow = {0, 0, 25, 80};
int32_t gConCursorRow = 0, gConCursorCol = 0;
uint8_t gConAttr = 7;
uint8_t gConCursorStart = 6, gConCursorEnd = 7;

// clang-format off
const uint8_t gConFrameStyles[3][9] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0x20, 0xB3, 0xC0, 0xC4, 0xD9},
    {0xC9, 0xCD, 0xBB, 0xBA, 0x20, 0xBA, 0xC8, 0xCD, 0xBC},
    {0xDB, 0xDF, 0xDB, 0xDB, 0x20, 0xDB, 0xDB, 0xDC, 0xDB},
};
// clang-format on

namespace {

// Foreground colours 0-6 turn black, 7 turns dark grey (8) and a bright one drops to its dark
// twin. A background keeps the bright bit just for 8. So 0x1F gives 0x07, and 0x97 gives 0x18.
constexpr uint8_t ShadowOf(int a) {
  int b = a >> 4, f = a & 15;
  int nb = b < 8 ? 0 : b == 8 ? 8 : b - 8;
  int nf = f < 7 ? 0 : f == 7 ? 8 : f - 8;
  return uint8_t(nb << 4 | nf);
}


// Built anew for each call, so it follows size changes. The byte limit is the smaller of the
// visible screen and the text memory there is.
TextCells Screen() {
  int32_t ramBytes = plt::kTextColumns * plt::kTextMaxRows * 2;
  int32_t limit = gConBytesPerRow * gConRows;
  return TextCells{plt::ColourTextRam(), gConBytesPerRow, limit < ramBytes ? limit : ramBytes};
}

void Bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  plt::DosRegs r;
  r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
  plt::Int10(r);
}

// The BIOS wants screen coordinates, row in the high byte and column in the low one. With the
// window at 2,3 and the cursor at 5,10 it gets 0x070D. The mask keeps a large column out of the
// row byte.
void MoveHardwareCursor() {
  Bios(0x0200, 0, 0, uint16_t((gConWindow.top + gConCursorRow) << 8 | ((gConWindow.left + gConCursorCol) & 0xFF)));
}

// BIOS function 06h takes inclusive corners, hence the - 1, and fills freed lines with the current
// attribute. A count of 0 blanks the whole window, which is how conClearWindow uses it.
void ScrollWindowUp(int lines) {
  const TextWindow& w = gConWindow;
  Bios(uint16_t(0x0600 | lines), uint16_t(gConAttr << 8), uint16_t(w.top << 8 | w.left),
       uint16_t((w.top + w.height - 1) << 8 | ((w.left + w.width - 1) & 0xFF)));
}

}  // namespace

const std::array<uint8_t, 256> gConShadow = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; i++) t[size_t(i)] = ShadowOf(i);
  return t;
}();

void conInit(int32_t flags) {
  gConColumns = plt::BdaWord(0x4A);
  if (gConColumns <= 0 || gConColumns > plt::kTextColumns) gConColumns = plt::kTextColumns;
  // The BIOS stores the last row's number, so 24 means 25 rows.
  gConRows = plt::BdaByte(0x84) + 1;
  if (gConRows > plt::kTextMaxRows) gConRows = plt::kTextMaxRows;
  gConBytesPerRow = gConColumns * 2;
  // The cursor shape must be read before conHideCursor below, because setting a shape overwrites
  // these BIOS bytes and conRestoreCursor would then bring back a hidden cursor.
  gConCursorEnd = plt::BdaByte(0x60);
  gConCursorStart = plt::BdaByte(0x61);
  gConCursorCol = plt::BdaByte(0x50);
  gConCursorRow = plt::BdaByte(0x51);
  conHideCursor();
  gConAttr = 7;
  gConWindow = {0, 0, gConRows, gConColumns};
  if (flags & 1) conClearWindow();
}

// The cursor keeps its row and column, which from now on count from the new corner; call
// conSetCursor to place it.
void conSetWindow(int32_t top, int32_t left, int32_t height, int32_t width) { gConWindow = {top, left, height, width}; }

void conSetCursor(int32_t row, int32_t col) {
  gConCursorRow = row;
  gConCursorCol = col;
  MoveHardwareCursor();
}

uint8_t conSetAttr(uint8_t attr) {
  uint8_t old = gConAttr;
  gConAttr = attr;
  return old;
}

void conClearWindow() {
  ScrollWindowUp(0);
  conSetCursor(0, 0);
}

static void (*gConEcho)(const char* line) = nullptr;

void conSetEcho(void (*echo)(const char* line)) { gConEcho = echo; }

void conPrintf(const char* fmt, ...) {
  // A longer text is cut to 255 characters, for the echo routine as well as for the screen.
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (gConEcho) gConEcho(text);
  Screen().PutRun(gConWindow.top + gConCursorRow, gConWindow.left + gConCursorCol, text, int32_t(std::strlen(text)),
                  &gConAttr);
  // Each call ends its line, so no newline is needed in the format. In a window 25 high, printing
  // on row 24 scrolls one line and leaves the cursor on row 24.
  gConCursorCol = 0;
  if (++gConCursorRow >= gConWindow.height) {
    ScrollWindowUp(1);
    gConCursorRow = gConWindow.height - 1;
  }
  MoveHardwareCursor();
}

void conPutText(int32_t row, int32_t col, const char* text, uint8_t attr) {
  if (text) Screen().PutRun(row, col, text, int32_t(std::strlen(text)), &attr);
}

void conPutTextAt(int32_t row, int32_t col, const char* text, uint8_t attr) {
  conPutText(gConWindow.top + row, gConWindow.left + col, text, attr);
}

// Half the length rounds down: five characters centred on column 40 start at 38 and end at 42.
void conPutTextCentered(int32_t row, int32_t col, const char* text, uint8_t attr) {
  if (text) conPutTextAt(row, col - int32_t(std::strlen(text)) / 2, text, attr);
}

// The column is that of the last character: five characters at column 79 start at 75.
void conPutTextRight(int32_t row, int32_t col, const char* text, uint8_t attr) {
  if (text) conPutTextAt(row, col - int32_t(std::strlen(text)) + 1, text, attr);
}

void conFieldLeft(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr) {
  textcells::Field(Screen(), gConWindow, row, col0, col1, text, attr, textcells::Align::Left);
}

void conFieldCenter(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr) {
  textcells::Field(Screen(), gConWindow, row, col0, col1, text, attr, textcells::Align::Center);
}

void conFieldRight(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr) {
  textcells::Field(Screen(), gConWindow, row, col0, col1, text, attr, textcells::Align::Right);
}

void conFillBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch, uint8_t attr) {
  textcells::Box(Screen(), gConWindow, row, col, height, width, textcells::Fill::Both, ch, attr);
}

void conFillChars(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch) {
  textcells::Box(Screen(), gConWindow, row, col, height, width, textcells::Fill::Chars, ch, 0);
}

void conFillAttrs(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t attr) {
  textcells::Box(Screen(), gConWindow, row, col, height, width, textcells::Fill::Attrs, 0, attr);
}

void conShadowBox(int32_t row, int32_t col, int32_t height, int32_t width) {
  textcells::Box(Screen(), gConWindow, row, col, height, width, textcells::Fill::Shadow, 0, 0);
}

void conFrame(int32_t row, int32_t col, int32_t height, int32_t width, int32_t style, uint8_t attr) {
  textcells::Frame(Screen(), gConWindow, row, col, height, width, style, attr);
}

void conSaveBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t* buffer) {
  textcells::CopyBox(Screen(), gConWindow, row, col, height, width, buffer, true);
}

void conRestoreBox(int32_t row, int32_t col, int32_t height, int32_t width, const uint8_t* buffer) {
  textcells::CopyBox(Screen(), gConWindow, row, col, height, width, const_cast<uint8_t*>(buffer), false);
}

// Returns 1 while work remains and redraws in place, as the cursor stays put; at the end it
// returns 0 and moves to the next line.
int32_t conProgressBar(int32_t done, int32_t total) {
  // An empty job counts as done, instead of dividing by zero.
  if (total <= 0) total = 1, done = 1;
  if (done < 0) done = 0;
  if (done > total) done = total;
  char bar[33];
  // The bar has 32 cells of two halves, and an odd count of halves puts a half block after the
  // full ones. 52 of 100 gives 16 full cells and 33 halves, so cell 16 is half filled. The 64-bit
  // products keep large counts from overflowing.
  int32_t full = int32_t(int64_t(done) * 32 / total);
  int32_t halves = int32_t(int64_t(done) * 64 / total);
  for (int32_t i = 0; i < 32; i++) bar[i] = char(i < full ? 219 : 249);
  if (full < 32 && (halves & 1)) bar[full] = char(221);
  bar[32] = '\0';
  char text[64];
  std::snprintf(text, sizeof text, "%s  %3d%%", bar, int(int64_t(done) * 100 / total));
  Screen().PutRun(gConWindow.top + gConCursorRow, gConWindow.left + gConCursorCol, text, int32_t(std::strlen(text)),
                  &gConAttr);
  if (done < total) return 1;
  conPrintf("%s", "");
  return 0;
}

// Bit 5 of the start line turns the cursor off.
void conHideCursor() { Bios(0x0100, 0, 0x2000, 0); }

void conRestoreCursor() { Bios(0x0100, 0, uint16_t(gConCursorStart << 8 | gConCursorEnd), 0); }
