/*
 * Draws text in the monochrome adapter's memory, with positions counted from the top left of a
 * current window. Running text goes from monoPrintf through monoWrite, which calls monoNewLine at
 * line ends, and that scrolls once the window is full. Window, cursor and attribute are globals
 * shared by these calls; the field, fill, frame and box functions use the window but leave the
 * cursor alone.
 */
#include "src/lib/mono.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/bios.h"

TextWindow gMonoWindow = {0, 0, kMonoRows, kMonoColumns};
int32_t gMonoCursorRow = 0, gMonoCursorCol = 0;
uint8_t gMonoAttr = 7;

namespace {

// A cell is two bytes, character then attribute, hence the doubled sizes.
TextCells Screen() { return TextCells{plt::MonoTextRam(), kMonoColumns * 2, kMonoColumns * kMonoRows * 2}; }

void CopyRow(int32_t from, int32_t to) {
  TextCells s = Screen();
  for (int32_t c = 0; c < gMonoWindow.width; c++) {
    uint8_t* src = s.At(gMonoWindow.top + from, gMonoWindow.left + c);
    uint8_t* dst = s.At(gMonoWindow.top + to, gMonoWindow.left + c);
    if (src && dst) dst[0] = src[0], dst[1] = src[1];
  }
}

}  // namespace

// The cursor keeps its row and column, which now count from the new window's corner.
void monoSetWindow(int32_t top, int32_t left, int32_t height, int32_t width) { gMonoWindow = {top, left, height, width}; }

void monoSetCursor(int32_t row, int32_t col) {
  gMonoCursorRow = row;
  gMonoCursorCol = col;
}

uint8_t monoSetAttr(uint8_t attr) {
  uint8_t old = gMonoAttr;
  gMonoAttr = attr;
  return old;
}

// Clears with attribute 7, whatever gMonoAttr holds.
void monoClearWindow() {
  textcells::Box(Screen(), gMonoWindow, 0, 0, gMonoWindow.height, gMonoWindow.width, textcells::Fill::Both, ' ', 7);
  monoSetCursor(0, 0);
}

void monoNewLine() {
  gMonoCursorCol = 0;
  if (++gMonoCursorRow >= gMonoWindow.height) {
    monoScrollUp(1);
    gMonoCursorRow = gMonoWindow.height - 1;
    // Scrolling leaves the old text in the bottom row, so it is blanked here, in gMonoAttr even
    // when monoWrite was given another attribute.
    textcells::Box(Screen(), gMonoWindow, gMonoCursorRow, 0, 1, gMonoWindow.width, textcells::Fill::Both, ' ',
                   gMonoAttr);
  }
}

void monoWrite(const char* text, uint8_t attr) {
  if (!text) return;
  TextCells s = Screen();
  for (const char* p = text; *p; p++) {
    if (*p == '\n') {
      monoNewLine();
      continue;
    }
    // Other control characters, tabs included, are dropped without moving the cursor. The cast
    // keeps codes from 128 up, which would be negative in a signed char.
    if (uint8_t(*p) < 32) continue;
    if (uint8_t* cell = s.At(gMonoWindow.top + gMonoCursorRow, gMonoWindow.left + gMonoCursorCol))
      cell[0] = uint8_t(*p), cell[1] = attr;
    // Wraps as soon as the last column is filled, so a line feed right after a full row leaves an
    // empty row.
    if (++gMonoCursorCol >= gMonoWindow.width) monoNewLine();
  }
}

void monoPrintf(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  // Longer output is cut to 255 characters.
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  monoWrite(text, gMonoAttr);
}

void monoPutTextAt(int32_t row, int32_t col, const char* text, uint8_t attr) {
  monoSetCursor(row, col);
  monoWrite(text, attr);
}

// Five characters at column 40 start at 40 - 2 = 38 and end at 42.
void monoPutTextCentered(int32_t row, int32_t col, const char* text, uint8_t attr) {
  if (text) monoPutTextAt(row, col - int32_t(std::strlen(text)) / 2, text, attr);
}

// The last character lands on col: five characters at column 79 start at 75.
void monoPutTextRight(int32_t row, int32_t col, const char* text, uint8_t attr) {
  if (text) monoPutTextAt(row, col - int32_t(std::strlen(text)) + 1, text, attr);
}

// Unlike monoPutTextAt, the three field functions do not move the cursor.
void monoFieldLeft(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr) {
  textcells::Field(Screen(), gMonoWindow, row, col0, col1, text, attr, textcells::Align::Left);
}

void monoFieldCenter(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr) {
  textcells::Field(Screen(), gMonoWindow, row, col0, col1, text, attr, textcells::Align::Center);
}

void monoFieldRight(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr) {
  textcells::Field(Screen(), gMonoWindow, row, col0, col1, text, attr, textcells::Align::Right);
}

void monoFillBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch, uint8_t attr) {
  textcells::Box(Screen(), gMonoWindow, row, col, height, width, textcells::Fill::Both, ch, attr);
}

void monoFillChars(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch) {
  textcells::Box(Screen(), gMonoWindow, row, col, height, width, textcells::Fill::Chars, ch, 0);
}

void monoFillAttrs(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t attr) {
  textcells::Box(Screen(), gMonoWindow, row, col, height, width, textcells::Fill::Attrs, 0, attr);
}

void monoFrame(int32_t row, int32_t col, int32_t height, int32_t width, int32_t style, uint8_t attr) {
  textcells::Frame(Screen(), gMonoWindow, row, col, height, width, style, attr);
}

void monoSaveBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t* buffer) {
  textcells::CopyBox(Screen(), gMonoWindow, row, col, height, width, buffer, true);
}

void monoRestoreBox(int32_t row, int32_t col, int32_t height, int32_t width, const uint8_t* buffer) {
  // CopyBox takes one buffer type for both directions, hence the cast; the last argument selects
  // the direction.
  textcells::CopyBox(Screen(), gMonoWindow, row, col, height, width, const_cast<uint8_t*>(buffer), false);
}

// Copies from the top down, so each row is read before it is overwritten: for two rows, 2 goes to
// 0, then 3 to 1. The bottom rows keep their old text for the caller to blank.
void monoScrollUp(int32_t rows) {
  if (rows <= 0) return;
  for (int32_t r = rows; r < gMonoWindow.height; r++) CopyRow(r, r - rows);
}

// Copies from the bottom up, since going down would overwrite rows not yet moved. The top rows
// keep their old text.
void monoScrollDown(int32_t rows) {
  if (rows <= 0) return;
  for (int32_t r = gMonoWindow.height - 1 - rows; r >= 0; r--) CopyRow(r, r + rows);
}

// Counts from the screen's corner, not the window's: row 0, column 5 gives 0xB000A.
uint32_t monoCellAddress(int32_t row, int32_t col) { return 0xB0000u + uint32_t(row * kMonoColumns + col) * 2u; }
