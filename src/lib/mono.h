// The monochrome debug console: text memory at B0000h (80 columns, 25 rows,
// 160 bytes per row), no BIOS, no hardware cursor, scrolling by copying
// memory.  Nothing in the game calls it.
#pragma once

#include <cstdint>

#include "src/lib/textcells.h"

// Declares a text console that has one window, one cursor position and one current attribute, held
// in globals and so shared by all its callers. The clear, new-line and scroll calls take no
// position, while the put, field, fill, frame and box calls are given a row and column. The caller
// supplies the buffer handed to monoSaveBox and monoRestoreBox.
constexpr int32_t kMonoColumns = 80;
// At two bytes per cell, 80 columns make the 160-byte row, and 25 such rows take 4000 bytes.
constexpr int32_t kMonoRows = 25;

extern TextWindow gMonoWindow;
extern int32_t gMonoCursorRow, gMonoCursorCol;
extern uint8_t gMonoAttr;

void monoSetWindow(int32_t top, int32_t left, int32_t height, int32_t width);
void monoSetCursor(int32_t row, int32_t col);
uint8_t monoSetAttr(uint8_t attr);
void monoClearWindow();
void monoWrite(const char* text, uint8_t attr);
void monoNewLine();
// The format attribute makes the compiler check the arguments from the second onwards against fmt,
// as it does for printf.
void monoPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void monoPutTextAt(int32_t row, int32_t col, const char* text, uint8_t attr);
void monoPutTextCentered(int32_t row, int32_t col, const char* text, uint8_t attr);
void monoPutTextRight(int32_t row, int32_t col, const char* text, uint8_t attr);
void monoFieldLeft(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr);
void monoFieldCenter(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr);
void monoFieldRight(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr);
void monoFillBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch, uint8_t attr);
void monoFillChars(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch);
void monoFillAttrs(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t attr);
void monoFrame(int32_t row, int32_t col, int32_t height, int32_t width, int32_t style, uint8_t attr);
void monoSaveBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t* buffer);
void monoRestoreBox(int32_t row, int32_t col, int32_t height, int32_t width, const uint8_t* buffer);
void monoScrollUp(int32_t rows);
void monoScrollDown(int32_t rows);
uint32_t monoCellAddress(int32_t row, int32_t col);
