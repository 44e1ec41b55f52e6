// Engine start-up, the display mode and frame presentation.
#pragma once

#include <cstdint>

extern uint8_t displaymode;  // 1 VESA, 2 VGA 320 x 200
extern int32_t xdim, ydim;
extern int32_t bytesperrow;
constexpr int kMaxRowOffsets = 1201;
extern int32_t rowoffset[kMaxRowOffsets];
extern uint8_t* framebuffer;
extern int32_t pagecount;
extern int32_t displayset;  // 200 once a mode is set
extern int32_t drawpage, shownpage;
extern int32_t brightnesslevel;
extern int32_t overdrawpixels, viewpixels;
// Adds to one of the two pixel counts. Only a paged VESA mode resets them at
// each frame, so elsewhere they saturate instead of overflowing.
inline void addpixelcount(int32_t& count, int64_t pixels) {
  const int64_t sum = int64_t(count) + pixels;
  count = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}
extern int32_t framepresented;
extern int32_t framecount;
// The base palette the game loads: 256 R, G, B with 8-bit components.
extern uint8_t enginepalette[768];

// The frame block: frame bytes, then the two row tables of the view
// (4 x ydim int32 each), their centre at index 2 x ydim.
extern uint8_t* frameblock;
extern int32_t* rowinverse;
extern int32_t* rowdistance;
// 64000 bytes standing for the VGA memory at 0xA0000.
uint8_t* vgaMemory();

// What the display set-up and presentation call in the view and the 2-D
// layer; skipped while unset, and the modules that own them install them.
// Memory and the palettes come from the game (gGame).
struct EngineDisplayHooks {
  void (*resetRenderer)();  // sky, visibility, shade lookups and tile pointers at start-up
  void (*setViewWindow)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void (*resetViewTables)();                             // cached view-table values := -1
  void (*clearPages)(int32_t colour);
  void (*placeProbePoint)();                             // only when unset
  void (*permanentTilePass)(int32_t pass);               // 1 before, 2 after the page flip
  void (*engineCacheHook)();
};
extern EngineDisplayHooks gEngineDisplayHooks;

void enginestartup();
// 0 when set (or already set), -1 on failure.
int32_t setdisplaymode(uint8_t mode, int32_t width, int32_t height);
void presentframe();
// palette: 256 R, G, B with 8-bit components.
void applybrightness(uint8_t level, const uint8_t* palette);
void engineshutdown();
