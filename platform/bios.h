// The BIOS as the programs see it: the data area at 0400h, text memory at
// B8000h (colour) and B0000h (monochrome), the mode 13h frame buffer at
// A0000h and the subset of INT 10h they call.
#pragma once

#include <cstdint>

namespace plt {

// Offsets in the BIOS data area (segment 0040h).
enum : uint16_t {
  kBdaKbdHead = 0x1A,
  kBdaKbdTail = 0x1C,
  kBdaKbdBuffer = 0x1E,     // 16 words, offsets 1Eh-3Dh
  kBdaVideoMode = 0x49,
  kBdaColumns = 0x4A,       // word
  kBdaPageSize = 0x4C,      // word
  kBdaCursorPos = 0x50,     // 8 words: column, row per page
  kBdaCursorShape = 0x60,   // word: end line, start line
  kBdaActivePage = 0x62,
  kBdaCrtcPort = 0x63,      // word
  kBdaTicks = 0x6C,         // dword, 18.2 per second
  kBdaMidnight = 0x70,
  kBdaKbdBufStart = 0x80,   // word
  kBdaKbdBufEnd = 0x82,     // word
  kBdaRowsMinus1 = 0x84,
};

uint8_t BdaByte(uint16_t offset);
uint16_t BdaWord(uint16_t offset);
uint32_t BdaDword(uint16_t offset);
void SetBdaByte(uint16_t offset, uint8_t value);
void SetBdaWord(uint16_t offset, uint16_t value);

constexpr int kTextColumns = 80;
constexpr int kTextMaxRows = 50;
// Cells of (character, attribute), row by row, kTextColumns wide.
uint8_t* ColourTextRam();  // B8000h, room for 80 x 50
uint8_t* MonoTextRam();    // B0000h, 80 x 25
uint8_t* VgaRam();         // A0000h: the 64 KB CPU window (mode 13h uses 64000 bytes)
constexpr int kVgaWindowSize = 65536;
// Rows of the colour text screen: 25, or 50 with DREKO_TEXT_ROWS=50.
int TextRows();

// Registers of a real-mode software interrupt call.
struct DosRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void setBh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void setBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void setCh(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void setCl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void setDh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void setDl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

// INT 10h: 00h set mode, 01h cursor shape, 02h/03h set/get cursor, 06h/07h
// scroll, 08h read cell, 09h write cells, 0Eh teletype, 0Fh get mode,
// 1003h blink; 4Fxxh goes to the VESA stand-in.
void Int10(DosRegs& regs);

// Teletype output at the cursor of page 0: '\n' is CR LF (the run time's
// text mode), '\r', '\b', '\a' (ignored) and scrolling at the bottom row.
void TextWrite(const char* text, int length);

// True once the text or cursor changed since the last call (for presenters).
bool TextScreenTakeDirty();
void MarkTextScreenDirty();
// Whether INT 10h 1003h turned blinking off (backgrounds 8-15 bright).
bool TextBlinkEnabled();

// Puts the data area, text memory and mode back to their start (mode 3,
// empty screen, cursor at 0, 0).
void ResetBios();

}  // namespace plt
