// Setup's window stack: up to 10 framed, shadowed windows on the text
// screen (text_lib.h).  Each window saves the cells it covers when it opens
// and puts them back when it closes, so windows are closed in the reverse
// order of opening.
//
// A window with parameters x, y, width w, height h has its frame from column
// x to x + w + 2 and row y to y + h + 2, its interior from (x + 1, y + 1) to
// (x + w + 1, y + h + 1) and a shadow (colour 8 on 0) to the right and below,
// up to (x + w + 4, y + h + 3).  Window coordinates (c, r) address the
// interior cell (x + 1 + c, y + 1 + r).
//
// Misuse is fatal through Error: an eleventh window, a window wider than 78
// or taller than 23, a window off the screen, a bad or closed handle, a
// divider below the window, a block line longer than 80 characters.
#pragma once

#include <cstdint>

constexpr int32_t kMaxWindows = 10;

struct WindowRecord {
  int32_t active;
  int16_t x, y;
  int16_t width, height;
  int16_t foreground, background;
  uint8_t* saved;
};

extern WindowRecord Windows[kMaxWindows];
extern int32_t NumOpenWindows;

void StartWindows();
void ShutdownWindows();
int32_t OpenWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t foreground, int32_t background);
int32_t OpenCenteredWindow(int32_t width, int32_t height, int32_t foreground, int32_t background);
void CloseWindow(int32_t handle);
int32_t WindowsOpen();
int32_t WindowWidth(int32_t handle);
int32_t WindowHeight(int32_t handle);
int32_t WindowForegroundColor(int32_t handle);
int32_t WindowBackgroundColor(int32_t handle);

void DrawWindowString(int32_t handle, int32_t x, int32_t y, const char* text, int32_t foreground,
                      int32_t background);
void DrawWindowCharacter(int32_t handle, int32_t x, int32_t y, uint8_t ch, int32_t foreground, int32_t background);
void GetWindowCharacter(int32_t handle, int32_t x, int32_t y, uint8_t* ch, int32_t* foreground,
                        int32_t* background);
// One line of the block per row from row y.
void DrawWindowBlock(int32_t handle, int32_t x, int32_t y, const char* block, int32_t foreground,
                     int32_t background);
void DrawWindowCenteredString(int32_t handle, int32_t y, const char* text, int32_t foreground, int32_t background);
// All lines at one column, the one that centres the widest.
void DrawWindowCenteredBlock(int32_t handle, int32_t y, const char* block, int32_t foreground, int32_t background);
void DrawWindowDivider(int32_t handle, int32_t y);
void ClearWindowLine(int32_t handle, int32_t y);
