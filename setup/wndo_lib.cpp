/*
 * Keeps the open windows in a table and turns window coordinates into screen cells for the text
 * library. OpenWindow takes the lowest free slot, checks size and place, saves the cells
 * underneath and then draws; the handle it returns is the slot index, which the drawing and query
 * calls check before use. CloseWindow puts the cells back and frees the slot, so a later window
 * can get the same handle. Should Error return, the functions still leave with a defined result.
 */
#include "setup/wndo_lib.h"

#include <cstring>

#include "setup/text_lib.h"
#include "src/lib/util_lib.h"

WindowRecord Windows[kMaxWindows];
int32_t NumOpenWindows = 0;

namespace {

constexpr int32_t kMaxWindowWidth = 78;
constexpr int32_t kMaxWindowHeight = 23;
constexpr int32_t kMaxBlockLine = 80;

// Fatal for a handle outside the table or a free slot.
WindowRecord* CheckWindowHandle(int32_t handle) {
  if (handle < 0 || handle >= kMaxWindows) {
    Error("Illegal Window handle = %ld\n", long(handle));
    return nullptr;
  }
  if (!Windows[handle].active) {
    Error("Window is not active Window handle = %ld\n", long(handle));
    return nullptr;
  }
  return &Windows[handle];
}

// The frame must fit wholly on the screen, while the shadow may run over the edge, where SavedArea
// cuts it. With 80 columns and x = 0, width 77 puts the right frame in column 79 and passes; width
// 78 gives 80 and is refused.
bool CheckWindowBounds(int32_t handle, const WindowRecord& w) {
  if (w.x < 0) {
    Error("Window %ld X value min is out of range = %ld\n", long(handle), long(w.x));
    return false;
  }
  if (w.x + w.width + 2 >= maxtextwidth) {
    Error("Window %ld X value max is out of range = %ld\n", long(handle), long(w.x + w.width + 2));
    return false;
  }
  if (w.y < 0) {
    Error("Window %ld Y value min is out of range = %ld\n", long(handle), long(w.y));
    return false;
  }
  if (w.y + w.height + 2 >= maxtextheight) {
    Error("Window %ld Y value max is out of range = %ld\n", long(handle), long(w.y + w.height + 2));
    return false;
  }
  return true;
}

// The saved area: w + 5 columns by h + 4 rows, cut at the right and bottom.
void SavedArea(const WindowRecord& w, int32_t* width, int32_t* height) {
  *width = w.width + 5;
  *height = w.height + 4;
  // With 80 columns, x = 10 and width 66 ask for 71 columns, which would end at column 80; the cut
  // leaves 70, ending at 79.
  if (w.x + *width > maxtextwidth) *width = maxtextwidth - w.x;
  if (w.y + *height > maxtextheight) *height = maxtextheight - w.y;
}

void SaveWindowBackground(WindowRecord& w) {
  int32_t width, height;
  SavedArea(w, &width, &height);
  // Two bytes for each saved cell.
  w.saved = static_cast<uint8_t*>(SafeMalloc(width * height * 2));
  SaveTextBackground(w.x, w.y, width, height, w.saved);
}

void RestoreWindowBackground(WindowRecord& w) {
  int32_t width, height;
  // The area is worked out again from the record, so position and size must stay as they were when
  // the window opened, or the block would be read with the wrong row length.
  SavedArea(w, &width, &height);
  RestoreTextBackground(w.x, w.y, width, height, w.saved);
}

void DrawWindow(const WindowRecord& w) {
  // The shadow goes first because its rectangle overlaps the frame and the interior. Once those
  // are drawn over it, two columns at the right and one row below remain.
  AttributeBox(w.x + 2, w.y + 1, w.x + w.width + 4, w.y + w.height + 3, 8, 0);
  TextFrame(w.x, w.y, w.x + w.width + 2, w.y + w.height + 2, 1, w.foreground, w.background);
  TextBox(w.x + 1, w.y + 1, w.x + w.width + 1, w.y + w.height + 1, ' ', w.foreground, w.background);
}

}  // namespace

void StartWindows() {
  // Drops the records without freeing saved blocks; ShutdownWindows is the one that frees them.
  for (auto& w : Windows) w = {};
  NumOpenWindows = 0;
}

void ShutdownWindows() {
  for (auto& w : Windows) {
    // The blocks are freed without being restored, so the windows stay visible on the screen.
    if (w.active && w.saved) SafeFree(w.saved);
    w = {};
  }
  NumOpenWindows = 0;
}

int32_t OpenWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t foreground, int32_t background) {
  int32_t handle = 0;
  while (handle < kMaxWindows && Windows[handle].active) handle++;
  if (handle == kMaxWindows) {
    Error("Too many open windows, cannot allocate new window");
    return -1;
  }
  WindowRecord& w = Windows[handle];
  // The slot is filled and counted before the checks. A window that fails one has a null saved
  // pointer, by which CloseWindow knows to free the slot without restoring anything.
  w = {1, int16_t(x), int16_t(y), int16_t(width), int16_t(height), int16_t(foreground), int16_t(background), nullptr};
  NumOpenWindows++;
  if (width > kMaxWindowWidth) {
    Error("Menu too wide width = %ld\n", long(width));
    return handle;
  }
  if (height > kMaxWindowHeight) {
    Error("Menu too tall height = %ld\n", long(height));
    return handle;
  }
  if (!CheckWindowBounds(handle, w)) return handle;
  // Saving must come before drawing, or the window would save its own cells.
  SaveWindowBackground(w);
  DrawWindow(w);
  return handle;
}

int32_t OpenCenteredWindow(int32_t width, int32_t height, int32_t foreground, int32_t background) {
  // The frame takes width + 3 columns. With 80 columns and width 40, x is (80 - 40 - 2) / 2 = 19,
  // so the frame covers 19 to 61 and leaves 19 columns at the left and 18 at the right.
  return OpenWindow((maxtextwidth - width - 2) / 2, (maxtextheight - height - 2) / 2, width, height, foreground,
                    background);
}

void CloseWindow(int32_t handle) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w) return;
  if (w->saved) {
    RestoreWindowBackground(*w);
    SafeFree(w->saved);
  }
  *w = {};
  NumOpenWindows--;
}

int32_t WindowsOpen() { return NumOpenWindows; }

int32_t WindowWidth(int32_t handle) {
  WindowRecord* w = CheckWindowHandle(handle);
  // One less than the number of interior columns, which run from 0 to width.
  return w ? w->width : 0;
}

int32_t WindowHeight(int32_t handle) {
  WindowRecord* w = CheckWindowHandle(handle);
  return w ? w->height : 0;
}

int32_t WindowForegroundColor(int32_t handle) {
  WindowRecord* w = CheckWindowHandle(handle);
  return w ? w->foreground : 0;
}

int32_t WindowBackgroundColor(int32_t handle) {
  WindowRecord* w = CheckWindowHandle(handle);
  return w ? w->background : 0;
}

void DrawWindowString(int32_t handle, int32_t x, int32_t y, const char* text, int32_t foreground,
                      int32_t background) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w || !text) return;
  DrawString(w->x + 1 + x, w->y + 1 + y, text, foreground, background);
}

void DrawWindowCharacter(int32_t handle, int32_t x, int32_t y, uint8_t ch, int32_t foreground, int32_t background) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w) return;
  // Coordinates are not held to the interior; DrawWindowDivider relies on this to reach the frame
  // at columns -1 and width + 1.
  DrawCharacter(w->x + 1 + x, w->y + 1 + y, ch, foreground, background);
}

void GetWindowCharacter(int32_t handle, int32_t x, int32_t y, uint8_t* ch, int32_t* foreground,
                        int32_t* background) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w) {
    *ch = 0;
    *foreground = *background = 0;
    return;
  }
  GetCharacter(w->x + 1 + x, w->y + 1 + y, ch, foreground, background);
}

void DrawWindowBlock(int32_t handle, int32_t x, int32_t y, const char* block, int32_t foreground,
                     int32_t background) {
  if (!CheckWindowHandle(handle) || !block) return;
  for (const char* p = block; p && *p; y++) {
    int32_t length;
    const char* next = NextStringInBlock(p, &length);
    // Tested before the copy, since the buffer holds 80 characters and the terminator. Lines above
    // the long one are already drawn by then.
    if (length > kMaxBlockLine) {
      Error("String in block too long\n");
      return;
    }
    char line[kMaxBlockLine + 1];
    std::memcpy(line, p, size_t(length));
    line[length] = '\0';
    DrawWindowString(handle, x, y, line, foreground, background);
    p = next;
  }
}

void DrawWindowCenteredString(int32_t handle, int32_t y, const char* text, int32_t foreground,
                              int32_t background) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w || !text) return;
  // The + 1 accounts for the interior being width + 1 columns wide. Width 40 and 11 characters
  // give column 15, with 15 free columns on both sides.
  DrawWindowString(handle, (w->width - int32_t(std::strlen(text)) + 1) / 2, y, text, foreground, background);
}

void DrawWindowCenteredBlock(int32_t handle, int32_t y, const char* block, int32_t foreground,
                             int32_t background) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w || !block) return;
  int32_t widest, lines;
  BlockSize(block, &widest, &lines);
  // Without the + 1 of DrawWindowCenteredString, a block can start one column further left: width
  // 40 and a widest line of 11 give 14, not 15.
  DrawWindowBlock(handle, (w->width - widest) / 2, y, block, foreground, background);
}

void DrawWindowDivider(int32_t handle, int32_t y) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w) return;
  // Row height itself is allowed, being the last interior row.
  if (y > w->height) {
    Error("Attempt to draw divider outside of window\n");
    return;
  }
  for (int32_t x = 0; x <= w->width; x++) DrawWindowCharacter(handle, x, y, 196, w->foreground, w->background);
  DrawWindowCharacter(handle, -1, y, 195, w->foreground, w->background);
  DrawWindowCharacter(handle, w->width + 1, y, 180, w->foreground, w->background);
}

void ClearWindowLine(int32_t handle, int32_t y) {
  WindowRecord* w = CheckWindowHandle(handle);
  if (!w) return;
  DrawBlankLine(w->x + 1, w->y + 1 + y, w->width, w->foreground, w->background);
}
