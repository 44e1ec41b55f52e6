// The colour text console: direct writes into text memory at B8000h inside
// a window, with its own cursor and attribute; the BIOS only moves the
// hardware cursor and scrolls.  Texts are cut at the end of the screen.
#pragma once

#include <cstdint>

#include "src/lib/textcells.h"

extern int32_t gConColumns;
extern int32_t gConRows;
extern int32_t gConBytesPerRow;
extern TextWindow gConWindow;
extern int32_t gConCursorRow, gConCursorCol;  // window-relative
extern uint8_t gConAttr;
extern uint8_t gConCursorStart, gConCursorEnd;  // saved at conInit

void conInit(int32_t flags);
void conSetWindow(int32_t top, int32_t left, int32_t height, int32_t width);
void conSetCursor(int32_t row, int32_t col);
uint8_t conSetAttr(uint8_t attr);
void conClearWindow();
// A routine that also gets every conPrintf line (a program whose text
// screen is not shown logs it); null for none.
void conSetEcho(void (*echo)(const char* line));
void conPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Screen row and column, not window-relative.
void conPutText(int32_t row, int32_t col, const char* text, uint8_t attr);
void conPutTextAt(int32_t row, int32_t col, const char* text, uint8_t attr);
void conPutTextCentered(int32_t row, int32_t col, const char* text, uint8_t attr);
void conPutTextRight(int32_t row, int32_t col, const char* text, uint8_t attr);
void conFieldLeft(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr);
void conFieldCenter(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr);
void conFieldRight(int32_t row, int32_t col0, int32_t col1, const char* text, uint8_t attr);
void conFillBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch, uint8_t attr);
void conFillChars(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t ch);
void conFillAttrs(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t attr);
void conShadowBox(int32_t row, int32_t col, int32_t height, int32_t width);
void conFrame(int32_t row, int32_t col, int32_t height, int32_t width, int32_t style, uint8_t attr);
void conSaveBox(int32_t row, int32_t col, int32_t height, int32_t width, uint8_t* buffer);
void conRestoreBox(int32_t row, int32_t col, int32_t height, int32_t width, const uint8_t* buffer);
int32_t conProgressBar(int32_t done, int32_t total);
void conHideCursor();
void conRestoreCursor();
