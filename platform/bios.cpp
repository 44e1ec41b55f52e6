/*
 * Keeps a BIOS data area, text memory and a graphics window in ordinary arrays and serves INT 10h
 * calls on them. Mode, screen size and cursor live in the data area itself, so the video calls and
 * programs that read or write those bytes share one state. The first access through most entry
 * points resets everything to mode 3. Changes made by the video calls raise a dirty flag that a
 * presenter takes and clears. The timer and keyboard handlers feed the tick count and the
 * type-ahead ring in the same data area.
 */
#include "platform/bios.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace plt {

void VbeInt10(DosRegs& regs);  // vbe.cpp

namespace {

// Each byte is atomic by itself; a word is two separate accesses and may be seen half changed.
std::atomic<uint8_t> gBda[256];
// The tick count is written by the timer thread; it is kept whole.
std::atomic<uint32_t> gTicks{0};
std::atomic<bool> gDirty{true};
std::atomic<bool> gBlink{true};

uint8_t gColourText[kTextColumns * kTextMaxRows * 2];
uint8_t gMonoText[kTextColumns * 25 * 2];
uint8_t gVga[kVgaWindowSize];

// 0 is untouched, 1 is a reset in progress, 2 is done.
std::atomic<int> gInitState{0};

void EnsureInit() {
  int expected = 0;
  // The state moves to 1 before the reset, because ResetBios reads the data area through BdaByte,
  // which comes back here. Those nested calls find 1 and return instead of recursing.
  if (gInitState.compare_exchange_strong(expected, 1)) {
    ResetBios();
    gInitState.store(2);
  }
}

bool MonoMode() { return BdaByte(kBdaVideoMode) == 7; }

uint8_t* ActiveText() { return MonoMode() ? gMonoText : gColourText; }

int Rows() { return int(BdaByte(kBdaRowsMinus1)) + 1; }

// Programs can write this word, so zero or anything over 80 falls back to 80, the width of a row
// in memory.
int Columns() {
  int c = BdaWord(kBdaColumns);
  return c > 0 && c <= kTextColumns ? c : kTextColumns;
}

int RowsInRam() { return MonoMode() ? 25 : kTextMaxRows; }

void ClearCells(uint8_t* ram, int count, uint8_t attr) {
  for (int i = 0; i < count; i++) {
    ram[i * 2] = ' ';
    ram[i * 2 + 1] = attr;
  }
}

// The column is the low byte and the row the high byte of each page's word: page 1 uses 52h and
// 53h.
void SetCursor(int page, int row, int col) {
  SetBdaByte(uint16_t(kBdaCursorPos + page * 2), uint8_t(col));
  SetBdaByte(uint16_t(kBdaCursorPos + page * 2 + 1), uint8_t(row));
  gDirty.store(true);
}

// The window's corners are inclusive and get clipped to the screen. A count of 0, or one larger
// than the window, blanks all of it.
void Scroll(int lines, uint8_t attr, int top, int left, int bottom, int right, bool up) {
  int rows = Rows() < RowsInRam() ? Rows() : RowsInRam();
  int cols = Columns();
  if (bottom >= rows) bottom = rows - 1;
  if (right >= cols) right = cols - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  uint8_t* ram = ActiveText();
  // Rows are always 80 cells apart in memory, even when fewer columns are shown.
  auto cell = [&](int r, int c) { return ram + (r * kTextColumns + c) * 2; };
  int width = right - left + 1;
  if (up) {
    // Going from the top down reads each row before it is overwritten. On rows 0-24 with one line,
    // 1-24 move to 0-23 and row 24 is blanked.
    for (int r = top; r <= bottom - lines; r++) std::memmove(cell(r, left), cell(r + lines, left), size_t(width) * 2);
    for (int r = bottom - lines + 1; r <= bottom; r++) ClearCells(cell(r, left), width, attr);
  } else {
    // Moving down needs the opposite order, from the bottom up, for the same reason.
    for (int r = bottom; r >= top + lines; r--) std::memmove(cell(r, left), cell(r - lines, left), size_t(width) * 2);
    for (int r = top; r < top + lines; r++) ClearCells(cell(r, left), width, attr);
  }
  gDirty.store(true);
}

// Bit 7 of the request keeps the memory contents; the lower seven bits are the mode.
void SetMode(uint8_t request) {
  uint8_t mode = request & 0x7F;
  bool clear = (request & 0x80) == 0;
  SetBdaByte(kBdaVideoMode, mode);
  SetBdaByte(kBdaActivePage, 0);
  for (int p = 0; p < 8; p++) SetCursor(p, 0, 0);
  if (mode == 0x13) {
    SetBdaWord(kBdaColumns, 40);
    SetBdaByte(kBdaRowsMinus1, 24);
    SetBdaWord(kBdaCursorShape, 0x0607);
    if (clear) std::memset(gVga, 0, sizeof gVga);
    VgaSetMode13Registers(clear);
  } else if (mode == 7) {
    SetBdaWord(kBdaColumns, 80);
    SetBdaByte(kBdaRowsMinus1, 24);
    SetBdaWord(kBdaCrtcPort, 0x3B4);
    SetBdaWord(kBdaCursorShape, 0x0B0C);
    if (clear) ClearCells(gMonoText, 80 * 25, 0x07);
  } else {
    SetBdaWord(kBdaColumns, 80);
    SetBdaByte(kBdaRowsMinus1, uint8_t(TextRows() - 1));
    SetBdaWord(kBdaCrtcPort, 0x3D4);
    SetBdaWord(kBdaCursorShape, 0x0607);
    // Clears all 50 rows even when 25 are shown, so no old text remains below the screen.
    if (clear) ClearCells(gColourText, kTextColumns * kTextMaxRows, 0x07);
  }
  // Comes after the branches because it is worked out from the columns and rows they store: 80 x
  // 25 gives 4000 bytes.
  SetBdaWord(kBdaPageSize, uint16_t(Columns() * Rows() * 2));
  gBlink.store(true);
  gDirty.store(true);
}

// Works on the cursor of page 0. Backspace moves left without erasing and stops at column 0; a
// line feed keeps the column.
void Teletype(uint8_t c) {
  int col = BdaByte(kBdaCursorPos);
  int row = BdaByte(kBdaCursorPos + 1);
  int rows = Rows() < RowsInRam() ? Rows() : RowsInRam();
  int cols = Columns();
  switch (c) {
    case 7:
      return;
    case 8:
      if (col > 0) col--;
      break;
    case 10:
      row++;
      break;
    case 13:
      col = 0;
      break;
    default: {
      // Mode 13h has no text cells, so a printable character is dropped and the cursor stays.
      if (BdaByte(kBdaVideoMode) == 0x13) break;
      uint8_t* cell = ActiveText() + (row * kTextColumns + col) * 2;
      cell[0] = c;
      if (++col >= cols) {
        col = 0;
        row++;
      }
    }
  }
  // Reached by a line feed on the bottom row or by a wrap from its last column. The new line takes
  // its colour from the bottom row at the cursor's column, or 07h when that attribute is 0.
  if (row >= rows) {
    uint8_t* last = ActiveText() + ((rows - 1) * kTextColumns + col) * 2;
    Scroll(1, last[1] ? last[1] : 0x07, 0, 0, rows - 1, cols - 1, true);
    row = rows - 1;
  }
  SetCursor(0, row, col);
}

}  // namespace

uint8_t BdaByte(uint16_t offset) {
  EnsureInit();
  offset &= 0xFF;
  // The tick bytes come out of gTicks, lowest first: offset 6Dh gives bits 8-15.
  if (offset >= kBdaTicks && offset < kBdaTicks + 4) return uint8_t(gTicks.load() >> ((offset - kBdaTicks) * 8));
  return gBda[offset].load();
}

uint16_t BdaWord(uint16_t offset) { return uint16_t(BdaByte(offset) | (BdaByte(uint16_t(offset + 1)) << 8)); }

uint32_t BdaDword(uint16_t offset) {
  // One load gives a whole tick count. Reading it as bytes or words loads it anew each time, and a
  // tick in between could mix two values.
  if ((offset & 0xFF) == kBdaTicks) {
    EnsureInit();
    return gTicks.load();
  }
  return uint32_t(BdaWord(offset)) | (uint32_t(BdaWord(uint16_t(offset + 2))) << 16);
}

void SetBdaByte(uint16_t offset, uint8_t value) {
  offset &= 0xFF;
  if (offset >= kBdaTicks && offset < kBdaTicks + 4) {
    int shift = (offset - kBdaTicks) * 8;
    uint32_t t = gTicks.load();
    // Replaces one byte of the count: writing ABh at 6Dh turns 00123456h into 0012AB56h.
    gTicks.store((t & ~(0xFFu << shift)) | (uint32_t(value) << shift));
    return;
  }
  gBda[offset].store(value);
}

void SetBdaWord(uint16_t offset, uint16_t value) {
  SetBdaByte(offset, uint8_t(value));
  SetBdaByte(uint16_t(offset + 1), uint8_t(value >> 8));
}

uint8_t* ColourTextRam() {
  EnsureInit();
  return gColourText;
}

uint8_t* MonoTextRam() {
  EnsureInit();
  return gMonoText;
}

uint8_t* VgaRam() {
  EnsureInit();
  return gVga;
}

int TextRows() {
  // The variable is read once, so the row count stays the same for the whole run.
  static const int rows = [] {
    const char* env = std::getenv("DREKO_TEXT_ROWS");
    return env && std::atoi(env) == 50 ? 50 : 25;
  }();
  return rows;
}

// Results go back into the same registers. Functions not listed leave them unchanged.
void Int10(DosRegs& r) {
  EnsureInit();
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al());
      break;
    case 0x01:
      SetBdaByte(kBdaCursorShape, r.cl());
      SetBdaByte(kBdaCursorShape + 1, r.ch());
      gDirty.store(true);
      break;
    case 0x02:
      // The mask keeps the page within the eight cursor words; a larger number would write over
      // the fields after them.
      SetCursor(r.bh() & 7, r.dh(), r.dl());
      break;
    case 0x03:
      r.setDl(BdaByte(uint16_t(kBdaCursorPos + (r.bh() & 7) * 2)));
      r.setDh(BdaByte(uint16_t(kBdaCursorPos + (r.bh() & 7) * 2 + 1)));
      r.setCl(BdaByte(kBdaCursorShape));
      r.setCh(BdaByte(kBdaCursorShape + 1));
      break;
    case 0x06:
    case 0x07:
      Scroll(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl(), r.ah() == 0x06);
      break;
    case 0x08: {
      int col = BdaByte(kBdaCursorPos), row = BdaByte(kBdaCursorPos + 1);
      uint8_t* cell = ActiveText() + (row * kTextColumns + col) * 2;
      r.setAl(cell[0]);
      r.setAh(cell[1]);
      break;
    }
    case 0x09: {
      int col = BdaByte(kBdaCursorPos), row = BdaByte(kBdaCursorPos + 1);
      int cells = Rows() * kTextColumns;
      // Repeats the cell cx times from the cursor, running on into the next rows and stopping at
      // the end of the screen. The cursor does not move.
      for (int i = 0, at = row * kTextColumns + col; i < r.cx && at < cells; i++, at++) {
        ActiveText()[at * 2] = r.al();
        ActiveText()[at * 2 + 1] = r.bl();
      }
      gDirty.store(true);
      break;
    }
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x0F:
      r.setAl(BdaByte(kBdaVideoMode));
      r.setAh(uint8_t(BdaWord(kBdaColumns)));
      r.setBh(BdaByte(kBdaActivePage));
      break;
    case 0x10:
      if (r.al() == 0x03) {
        gBlink.store(r.bl() != 0);
        gDirty.store(true);
      }
      break;
    case 0x4F:
      VbeInt10(r);
      break;
    default:
      break;
  }
}

void TextWrite(const char* text, int length) {
  EnsureInit();
  for (int i = 0; i < length; i++) {
    // Teletype's line feed keeps the column, so the carriage return has to be sent first.
    if (text[i] == '\n') Teletype('\r');
    Teletype(uint8_t(text[i]));
  }
}

// Reading and clearing are one step, so a change made meanwhile raises the flag again for the next
// call. The flag serves one presenter; a second would miss what the first took.
bool TextScreenTakeDirty() { return gDirty.exchange(false); }
void MarkTextScreenDirty() { gDirty.store(true); }
bool TextBlinkEnabled() { return gBlink.load(); }

void ResetBios() {
  for (auto& b : gBda) b.store(0);
  gTicks.store(0);
  SetBdaWord(kBdaKbdBufStart, kBdaKbdBuffer);
  // The end lies just past the 16 words, at 3Eh. Equal head and tail mean an empty ring.
  SetBdaWord(kBdaKbdBufEnd, kBdaKbdBuffer + 32);
  SetBdaWord(kBdaKbdHead, kBdaKbdBuffer);
  SetBdaWord(kBdaKbdTail, kBdaKbdBuffer);
  ClearCells(gColourText, kTextColumns * kTextMaxRows, 0x07);
  ClearCells(gMonoText, 80 * 25, 0x07);
  std::memset(gVga, 0, sizeof gVga);
  // Runs last, since the zeroing above would wipe the screen size, cursor shape and mode it
  // stores.
  SetMode(0x03);
}

void BiosTimerInterrupt() {
  // 1800B0h ticks make a day.
  uint32_t t = gTicks.load() + 1;
  // The count runs from 0 to 1800AFh; the next tick starts again at 0 and sets the midnight flag.
  if (t >= 0x1800B0) {
    t = 0;
    SetBdaByte(kBdaMidnight, 1);
  }
  gTicks.store(t);
}

void BiosKeyboardInterrupt() {
  // Make codes go to the type-ahead buffer as (scan code, no character).
  uint8_t code = InPort(0x60);
  // Bit 7 marks a key release; E0h and E1h are prefixes of longer codes. None of them is stored.
  if (code & 0x80 || code == 0xE0 || code == 0xE1) return;
  uint16_t tail = BdaWord(kBdaKbdTail);
  uint16_t next = uint16_t(tail + 2);
  // With the start values, the slot after 3Ch is 1Eh again. The bounds come from the data area, so
  // a program can move the ring.
  if (next >= BdaWord(kBdaKbdBufEnd)) next = BdaWord(kBdaKbdBufStart);
  // One slot stays free to tell full from empty, so 16 words hold 15 keys; a further key is
  // dropped.
  if (next == BdaWord(kBdaKbdHead)) return;
  // The key is stored before the tail moves, so a reader that sees the new tail finds it there.
  // Scan code 1Eh is stored as 1E00h.
  SetBdaWord(tail, uint16_t(code << 8));
  SetBdaWord(kBdaKbdTail, next);
}

}  // namespace plt
