// Setup's text screen: the colour text memory of the emulated BIOS
// (platform/bios.h), written cell by cell as (character, attribute) with the
// attribute background * 16 + foreground.  Blinking is off while the screen
// is started, so backgrounds 8-15 are bright colours.
//
// StartTextMode takes the size from the BIOS data area, keeps the screen and
// cursor found there, shows the screen through the platform's presenter (the
// terminal's alternate screen when standard output is one) and sends the
// program's standard output to the screen's teletype; ShutdownTextMode puts
// all of that back.  Both do nothing when already in the requested state.
//
// Every drawing call clamps its coordinates to the screen; a text that runs
// past the right edge is cut there.  Nothing here fails.
#pragma once

#include <cstdint>

extern int32_t TextModeStarted;
extern int32_t maxtextwidth;
extern int32_t maxtextheight;
extern int32_t* textylookup;     // byte offset of each row in text memory
extern uint8_t* dosbackground;   // the screen as it was at start
extern int32_t dosx;
extern int32_t dosy;

void StartTextMode();
void ShutdownTextMode();
void GetCursor(int32_t* x, int32_t* y);

void DrawCharacter(int32_t x, int32_t y, uint8_t ch, int32_t foreground, int32_t background);
void DrawString(int32_t x, int32_t y, const char* text, int32_t foreground, int32_t background);
void GetCharacter(int32_t x, int32_t y, uint8_t* ch, int32_t* foreground, int32_t* background);
// Rectangles include both corners.
void TextBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t ch, int32_t foreground, int32_t background);
void AttributeBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t foreground, int32_t background);
// length blanks from column x.
void DrawBlankLine(int32_t x, int32_t y, int32_t length, int32_t foreground, int32_t background);
// Type 1 single line, 2 double line, 0 erases the edges (not the corners)
// with character 0; other types draw nothing.
void TextFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t type, int32_t foreground,
               int32_t background);
// width x height cells, row by row, two bytes each; cells off the screen are
// skipped (their place in the buffer is left alone).
void SaveTextBackground(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* buffer);
void RestoreTextBackground(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* buffer);

// A block is text with lines separated by line feeds; a final line feed
// ends the last line rather than starting an empty one.
void BlockSize(const char* block, int32_t* widest, int32_t* lines);
// Length of the block's first line; returns the start of the next line, or
// nullptr when this was the last.
const char* NextStringInBlock(const char* block, int32_t* length);

// Formats (at most 127 characters), then prints it centred on the current
// line through standard output.
void printfcentered(const char* format, ...) __attribute__((format(printf, 1, 2)));
