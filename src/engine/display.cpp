/*
 * Owns the screen state and takes it from start-up through mode setting and frame presentation to
 * shutdown. setdisplaymode allocates one block for the frame and the view's row tables, sets the
 * hardware mode, then opens the glide window and readies the view through gEngineDisplayHooks.
 * displayset becomes 200 only after all of that has succeeded, and presentframe flips or copies
 * the frame only in that state. Each presented frame also polls input and, at intervals of
 * engineclock, runs the cache hook. engineshutdown releases the block and clears the state, so the
 * next setdisplaymode does the full work again.
 */
#include "src/engine/display.h"
#include "src/engine/render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "src/engine/draw2d.h"
#include "src/engine/game_interface.h"
#include "src/engine/glide.h"
#include "src/engine/palette.h"
#include "src/engine/tables.h"
#include "src/engine/vesa.h"
#include "src/engine/world.h"

uint8_t displaymode;
int32_t xdim, ydim;
int32_t bytesperrow;
int32_t rowoffset[kMaxRowOffsets];
uint8_t* framebuffer;
int32_t pagecount;
int32_t displayset;
int32_t drawpage, shownpage;
int32_t brightnesslevel;
int32_t overdrawpixels, viewpixels;
int32_t framepresented;
int32_t framecount;
uint8_t enginepalette[768];
uint8_t* frameblock;
int32_t* rowinverse;
int32_t* rowdistance;

// The entries follow the field order of EngineDisplayHooks. The last one, engineCacheHook, starts
// unset and is skipped until something installs it.
EngineDisplayHooks gEngineDisplayHooks = {renderreset,     setviewwindow,      resetviewtables, clearpages,
                                          placeprobepoint, drawpermanenttiles, nullptr};

namespace {
// The size as requested, kept apart from xdim and ydim because setdisplaymode may replace those. A
// repeated request is compared with this one.
int32_t gAskedWidth, gAskedHeight;
int32_t gClockSeen;
}  // namespace

uint8_t* vgaMemory() { return plt::VgaRam(); }

void enginestartup() {
  readtablesfile();
  skytileoffset[0] = 0;
  skysizelog = 0;
  skytype = 2;
  paletteloaded = 0;
  if (gEngineDisplayHooks.resetRenderer) gEngineDisplayHooks.resetRenderer();
  std::fill(std::begin(waloff), std::end(waloff), nullptr);
  std::memset(seensectors, 0, sizeof seensectors);
  std::memset(seensprites, 0, sizeof seensprites);
  std::memset(seenwalls, 0, sizeof seenwalls);
  trackseen = 0;
  vesamodecount = 0;
  engineclock = 0;
  mapvisibility = 512;
  gGame.tileEngineLoadPalettes();
}

int32_t setdisplaymode(uint8_t mode, int32_t width, int32_t height) {
  if (displayset == 200 && mode == displaymode && width == gAskedWidth && height == gAskedHeight) return 0;
  // An unknown mode changes nothing.
  if (mode != 1 && mode != 2) return -1;
  // The height limit leaves room in rowoffset for the extra entry at index ydim. With the width
  // limit it also keeps xdim * ydim well inside 32 bits.
  if (mode == 1 && (width <= 0 || height <= 0 || height >= kMaxRowOffsets || width > 4096)) return -1;
  displaymode = mode;
  gAskedWidth = width;
  gAskedHeight = height;
  xdim = width;
  ydim = height;
  drawpage = shownpage = 0;
  int32_t frameBytes;
  if (mode == 1) {
    frameBytes = xdim * ydim;
  } else {
    xdim = 320;
    ydim = 200;
    frameBytes = 64000;
  }
  if (frameblock) gGame.tileEngineFree(frameblock);
  frameblock = nullptr;
  rowinverse = rowdistance = nullptr;
  // Each row table holds 4 * ydim int32 values, or 16 * ydim bytes, so both need 32 * ydim. For
  // 320 x 200 that is 64000 + 6400 = 70400 bytes.
  frameblock = static_cast<uint8_t*>(gGame.tileEngineAlloc(frameBytes + 32 * ydim));
  if (frameblock == nullptr) return -1;
  framebuffer = frameblock;
  rowinverse = reinterpret_cast<int32_t*>(frameblock + frameBytes);
  rowdistance = rowinverse + 4 * ydim;
  std::printf("xdim=%d and ydim=%d\n", int(xdim), int(ydim));
  if (mode == 1) {
    if (vesaSetMode(xdim, ydim) == -1) return -1;
  } else {
    bytesperrow = xdim;
    plt::DosRegs r;
    // BIOS function 00h with mode 13h: 320 x 200 in 256 colours.
    r.ax = 0x0013;
    plt::Int10(r);
  }
  if (gEngineDisplayHooks.resetViewTables) gEngineDisplayHooks.resetViewTables();
  // Must follow the mode set, which settles bytesperrow. The entry for ydim itself gives the end
  // of the last row.
  for (int32_t i = 0; i <= ydim && i < kMaxRowOffsets; i++) rowoffset[i] = i * bytesperrow;
  pagecount = 2;
  // The requested size stays in gAskedWidth and gAskedHeight, so repeating the same request still
  // returns early despite this override.
  if (glideForce512) {
    xdim = 512;
    ydim = 384;
  }
  // Inclusive corners: the whole screen and not a row or column more.
  if (gEngineDisplayHooks.setViewWindow) gEngineDisplayHooks.setViewWindow(0, 0, xdim - 1, ydim - 1);
  if (!glideOpenWindow(xdim, ydim)) return -1;
  if (gEngineDisplayHooks.clearPages) gEngineDisplayHooks.clearPages(0);
  applybrightness(uint8_t(brightnesslevel), enginepalette);
  if (gEngineDisplayHooks.placeProbePoint) gEngineDisplayHooks.placeProbePoint();
  displayset = 200;
  return 0;
}

void presentframe() {
  glideEndFrame();
  if (displayset == 200) {
    if (gEngineDisplayHooks.permanentTilePass) gEngineDisplayHooks.permanentTilePass(1);
    if (displaymode == 1) {
      shownpage = drawpage;
      showpage();
      if (vesapagecount > 1) {
        // Draws through a buffer when overdraw exceeds an eighth of the view's pixels: with 64000
        // view pixels, 8000 leaves it off and 8001 turns it on. The product is 64-bit because the
        // counts may be saturated.
        vesadrawtobuffer = int64_t(overdrawpixels) * 8 > viewpixels ? 1 : 0;
        overdrawpixels = viewpixels = 0;
      }
      // Cycles through the pages, 0, 1, 0 with two of them; the std::max avoids a remainder by
      // zero.
      drawpage = (drawpage + 1) % std::max(pagecount, 1);
      setactivepage(drawpage);
    } else if (framebuffer) {
      std::memcpy(vgaMemory(), framebuffer, 64000);
    }
    if (gEngineDisplayHooks.permanentTilePass) gEngineDisplayHooks.permanentTilePass(2);
  }
  gGame.netPollInput();
  int32_t clock = engineclock.load();
  // Runs the hook once the clock is more than 8 ticks past the last run: after 100, 108 is too
  // early and 109 is enough. A clock that has gone back, as when enginestartup zeroes it, also
  // counts, or the hook would wait until the old value was passed.
  if (clock > gClockSeen + 8 || clock < gClockSeen) {
    gClockSeen = clock;
    if (gEngineDisplayHooks.engineCacheHook) gEngineDisplayHooks.engineCacheHook();
  }
  framepresented = 1;
  framecount++;
}

void applybrightness(uint8_t level, const uint8_t* palette) {
  brightnesslevel = std::min<int32_t>(level, 15);
  uint8_t entries[1024];
  uint8_t rgb[768];
  const uint8_t* row = brightnesstable[brightnesslevel];
  for (int i = 0; i < 256; i++) {
    // 8-bit components; the table's rows have 64 steps.
    uint8_t r = row[palette[3 * i] >> 2], g = row[palette[3 * i + 1] >> 2], b = row[palette[3 * i + 2] >> 2];
    // The VESA entries are four bytes, blue first, holding the table's values as they are.
    entries[4 * i] = b;
    entries[4 * i + 1] = g;
    entries[4 * i + 2] = r;
    entries[4 * i + 3] = 0;
    // Widens 6 bits to 8 by repeating the top bits below, so that 63 becomes 255 rather than 252,
    // and 32 becomes 130.
    rgb[3 * i] = uint8_t((r & 63) << 2 | (r & 63) >> 4);
    rgb[3 * i + 1] = uint8_t((g & 63) << 2 | (g & 63) >> 4);
    rgb[3 * i + 2] = uint8_t((b & 63) << 2 | (b & 63) >> 4);
  }
  vesaSetPalette(0, 256, entries);
  glideLoadPalette(rgb);
}

void engineshutdown() {
  if (displaymode == 1) vesaReset();
  if (frameblock) gGame.tileEngineFree(frameblock);
  frameblock = nullptr;
  rowinverse = rowdistance = nullptr;
  framebuffer = nullptr;
  displayset = 0;
}
