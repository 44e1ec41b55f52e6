/*
 * Draws on the emulated colour text memory and keeps what is needed to undo it. StartTextMode
 * reads the size, saves the screen and the cursor and only then takes over display and standard
 * output; ShutdownTextMode gives them back. Drawing calls cut or clamp their coordinates and reach
 * memory through Cell, which uses the row table while it exists. Until a size has been read,
 * maxtextwidth is 0 and the drawing calls do nothing.
 */
#include "setup/text_lib.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "platform/textscreen.h"
#include "src/lib/util_lib.h"

int32_t TextModeStarted = 0;
int32_t maxtextwidth = 0;
int32_t maxtextheight = 0;
int32_t* textylookup = nullptr;
uint8_t* dosbackground = nullptr;
int32_t dosx = 0;
int32_t dosy = 0;

namespace {

// Colours are cut to four bits each: foreground 15 on background 1 gives 0x1F, and 16 wraps round
// to 0.
uint8_t Attribute(int32_t foreground, int32_t background) {
  return uint8_t(((background & 15) << 4) | (foreground & 15));
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool OnScreen(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < maxtextwidth && y < maxtextheight; }

// A row is kTextColumns cells long in memory even when fewer columns are shown, so the offset must
// not be worked out from maxtextwidth. The caller has to make sure the position is on the screen.
uint8_t* Cell(int32_t x, int32_t y) {
  if (textylookup) return plt::ColourTextRam() + textylookup[y] + x * 2;
  return plt::ColourTextRam() + (y * plt::kTextColumns + x) * 2;
}

void ReadScreenSize() {
  int32_t columns = plt::BdaWord(plt::kBdaColumns);
  // The data area holds the number of the last row, so 24 means 25 rows.
  int32_t rows = plt::BdaByte(plt::kBdaRowsMinus1) + 1;
  // Text memory holds no more than this; a bad data area cannot widen it.
  maxtextwidth = Clamp(columns, 1, plt::kTextColumns);
  maxtextheight = Clamp(rows, 1, plt::kTextMaxRows);
}

void Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  plt::DosRegs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  plt::Int10(r);
}

// The rectangle cut to the screen; false when nothing is left.
bool ClipBox(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  if (x1 > x2 || y1 > y2 || maxtextwidth <= 0) return false;
  // A box wholly off the screen has to be refused before clamping, or it would be squeezed into a
  // line along the border. One that reaches in is cut: columns -5 to 3 become 0 to 3.
  if (x2 < 0 || y2 < 0 || x1 >= maxtextwidth || y1 >= maxtextheight) return false;
  x1 = Clamp(x1, 0, maxtextwidth - 1);
  x2 = Clamp(x2, 0, maxtextwidth - 1);
  y1 = Clamp(y1, 0, maxtextheight - 1);
  y2 = Clamp(y2, 0, maxtextheight - 1);
  return true;
}

void PutCell(int32_t x, int32_t y, uint8_t ch, uint8_t attr) {
  if (!OnScreen(x, y)) return;
  uint8_t* p = Cell(x, y);
  p[0] = ch;
  p[1] = attr;
}

// Copies in either direction. The buffer place is worked out from the full width, so a rectangle
// partly off the screen is restored to the same cells it was saved from.
void CopyCells(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* buffer, bool save) {
  for (int32_t r = 0; r < height; r++)
    for (int32_t c = 0; c < width; c++) {
      if (!OnScreen(x + c, y + r)) continue;
      uint8_t* p = Cell(x + c, y + r);
      uint8_t* b = buffer + (r * width + c) * 2;
      if (save)
        b[0] = p[0], b[1] = p[1];
      else
        p[0] = b[0], p[1] = b[1];
    }
}

}  // namespace

void StartTextMode() {
  ReadScreenSize();
  if (TextModeStarted) return;
  // The row table comes first, because the CopyCells call below already reaches text memory
  // through it.
  textylookup = static_cast<int32_t*>(SafeMalloc(maxtextheight * int32_t(sizeof(int32_t))));
  for (int32_t y = 0; y < maxtextheight; y++) textylookup[y] = y * plt::kTextColumns * 2;
  dosbackground = static_cast<uint8_t*>(SafeMalloc(maxtextwidth * maxtextheight * 2));
  CopyCells(0, 0, maxtextwidth, maxtextheight, dosbackground, true);
  // The position is read before the screen is cleared and the cursor moved, so ShutdownTextMode
  // can return to it.
  GetCursor(&dosx, &dosy);
  // This cursor shape hides the cursor; the next call turns blinking off, which frees the
  // attribute's top bit for bright backgrounds.
  Int10(0x0100, 0, 0x2000);
  Int10(0x1003, 0);
  TextModeStarted = 1;
  plt::TextPresenterStart();
  plt::ConsoleCaptureStart();
  // One line feed for each row scrolls the old contents away. This works only once the capture is
  // on; before that the line feeds would go to the program's real output.
  for (int32_t y = 0; y < maxtextheight; y++) std::printf("\n");
  Int10(0x0200, 0, 0, 0);
}

void ShutdownTextMode() {
  if (!TextModeStarted) return;
  // A fixed visible shape, since GetCursor keeps only the position.
  Int10(0x0100, 0, 0x0708);
  // The cells go back before the two buffers are freed, as the copy uses both.
  CopyCells(0, 0, maxtextwidth, maxtextheight, dosbackground, false);
  SafeFree(dosbackground);
  SafeFree(textylookup);
  dosbackground = nullptr;
  // With the pointer cleared, Cell works out the offset itself instead of reading freed memory.
  textylookup = nullptr;
  // The row goes in the high byte and the column in the low one: row 24, column 5 is 0x1805.
  Int10(0x0200, 0, 0, uint16_t(((dosy & 0xFF) << 8) | (dosx & 0xFF)));
  TextModeStarted = 0;
  plt::ConsoleCaptureStop();
  plt::TextPresenterStop();
}

void GetCursor(int32_t* x, int32_t* y) {
  plt::DosRegs r;
  r.ax = 0x0300;
  plt::Int10(r);
  *x = r.dl();
  *y = r.dh();
}

void DrawCharacter(int32_t x, int32_t y, uint8_t ch, int32_t foreground, int32_t background) {
  if (maxtextwidth <= 0) return;
  // A position off the screen is moved to the nearest edge cell, not dropped.
  PutCell(Clamp(x, 0, maxtextwidth - 1), Clamp(y, 0, maxtextheight - 1), ch, Attribute(foreground, background));
}

void DrawString(int32_t x, int32_t y, const char* text, int32_t foreground, int32_t background) {
  if (!text || maxtextwidth <= 0) return;
  // A start left of the screen moves to column 0 and the text is shown from its first letter; only
  // the right end is ever cut.
  x = Clamp(x, 0, maxtextwidth - 1);
  y = Clamp(y, 0, maxtextheight - 1);
  uint8_t attr = Attribute(foreground, background);
  for (const char* p = text; *p && x < maxtextwidth; p++, x++) PutCell(x, y, uint8_t(*p), attr);
}

void GetCharacter(int32_t x, int32_t y, uint8_t* ch, int32_t* foreground, int32_t* background) {
  if (maxtextwidth <= 0) {
    *ch = 0;
    *foreground = *background = 0;
    return;
  }
  const uint8_t* p = Cell(Clamp(x, 0, maxtextwidth - 1), Clamp(y, 0, maxtextheight - 1));
  *ch = p[0];
  *foreground = p[1] & 15;
  *background = p[1] >> 4;
}

void TextBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t ch, int32_t foreground, int32_t background) {
  if (!ClipBox(x1, y1, x2, y2)) return;
  uint8_t attr = Attribute(foreground, background);
  for (int32_t y = y1; y <= y2; y++)
    for (int32_t x = x1; x <= x2; x++) PutCell(x, y, ch, attr);
}

void AttributeBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t foreground, int32_t background) {
  if (!ClipBox(x1, y1, x2, y2)) return;
  uint8_t attr = Attribute(foreground, background);
  // Only the second byte of each cell changes, so the characters stay.
  for (int32_t y = y1; y <= y2; y++)
    for (int32_t x = x1; x <= x2; x++) Cell(x, y)[1] = attr;
}

void DrawBlankLine(int32_t x, int32_t y, int32_t length, int32_t foreground, int32_t background) {
  if (length <= 0) return;
  // Both corners count, hence the -1: five blanks from column 10 fill columns 10 to 14.
  TextBox(x, y, x + length - 1, y, ' ', foreground, background);
}

void TextFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t type, int32_t foreground,
               int32_t background) {
  // top-left, top-right, bottom-left, bottom-right, horizontal, vertical
  static const uint8_t kFrames[3][6] = {
      {0, 0, 0, 0, 0, 0}, {218, 191, 192, 217, 196, 179}, {201, 187, 200, 188, 205, 186}};
  if (type < 0 || type > 2) return;
  const uint8_t* f = kFrames[type];
  uint8_t attr = Attribute(foreground, background);
  // The box is not clipped first: PutCell drops each cell off the screen, so an edge lying outside
  // is missing instead of being drawn along the border.
  for (int32_t x = x1 + 1; x < x2; x++) {
    PutCell(x, y1, f[4], attr);
    PutCell(x, y2, f[4], attr);
  }
  for (int32_t y = y1 + 1; y < y2; y++) {
    PutCell(x1, y, f[5], attr);
    PutCell(x2, y, f[5], attr);
  }
  if (type == 0) return;
  PutCell(x1, y1, f[0], attr);
  PutCell(x2, y1, f[1], attr);
  PutCell(x1, y2, f[2], attr);
  PutCell(x2, y2, f[3], attr);
}

void SaveTextBackground(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* buffer) {
  CopyCells(x, y, width, height, buffer, true);
}

void RestoreTextBackground(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* buffer) {
  // The cast only satisfies the shared signature; with save false the buffer is read, not written.
  CopyCells(x, y, width, height, const_cast<uint8_t*>(buffer), false);
}

void BlockSize(const char* block, int32_t* widest, int32_t* lines) {
  *widest = 0;
  *lines = 0;
  // A null or empty block gives 0 and 0, while "ab\ncdef\n" gives a width of 4 and 2 lines.
  for (const char* p = block; p && *p;) {
    int32_t length;
    p = NextStringInBlock(p, &length);
    if (length > *widest) *widest = length;
    (*lines)++;
  }
}

const char* NextStringInBlock(const char* block, int32_t* length) {
  const char* end = std::strchr(block, '\n');
  if (!end) {
    *length = int32_t(std::strlen(block));
    return nullptr;
  }
  *length = int32_t(end - block);
  // An empty line in the middle is returned with length 0; a line feed at the very end yields
  // nullptr, so no extra line is counted.
  return end[1] ? end + 1 : nullptr;
}

void printfcentered(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // On 80 columns a text of 10 gets 35 blanks. One wider than the screen gives a negative number,
  // so no blanks are printed.
  int32_t blanks = (maxtextwidth - int32_t(std::strlen(text))) / 2;
  for (int32_t i = 0; i < blanks; i++) std::putchar(' ');
  std::fputs(text, stdout);
}
