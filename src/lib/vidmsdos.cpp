/*
 * Runs the mouse, the keyboard interrupt and the display through BIOS calls, INT 33h and port
 * access. The global vid describes the current screen: VID_Init fills it and allocates an
 * off-screen buffer, and VID_Update copies that buffer to the display. In VESA mode the mouse
 * cursor is drawn into display memory itself, so clears and blits that touch the screen hide it
 * first and show it again afterwards. Keyboard bytes arrive one per interrupt in KEYBOARD_Isr,
 * which folds multi-byte sequences into single key codes for KB_KeyEvent.
 */
#include "src/lib/vidmsdos.h"

#include <cstring>

#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "platform/textscreen.h"
#include "src/lib/clrmap.h"
#include "src/lib/keyboard.h"
#include "src/lib/util_lib.h"
#include "src/lib/vesa.h"

int32_t MOUSE_Installed = 0;
int32_t ShiftMouse = 0;
VideoState vid = {vid_none, 0, 0, 0, 0, 0, 0.0, nullptr, nullptr, nullptr};
uint8_t vid_white = 0;
int32_t vid_flushall = 0;

std::atomic<int32_t> KEYBOARD_Started{0};
plt::InterruptHandler oldkeyboardisr = nullptr;
// KEYBOARD_Isr compares incoming bytes with this sequence, using PauseCount as the index of the
// byte it expects next.
const uint8_t PauseScanCode[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
std::atomic<int32_t> PauseCount{0};
std::atomic<int32_t> ExtendedKeyFlag{0};

// Indexed by the low seven bits of the byte that follows 0xE0; for example 0x48 becomes 90. An
// entry of 0 makes the handler drop the key.
const uint8_t ExtendedScanCodes[128] = {
    // 0x00-0x1F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 104, 102, 0, 0,
    // 0x20-0x3F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 103, 0, 105, 101, 0, 0, 0, 0, 0, 0, 0,
    // 0x40-0x5F
    0, 0, 0, 0, 0, 0, 0, 97, 90, 99, 0, 107, 0, 108, 0, 98, 106, 100, 94, 95, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x60-0x7F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

plt::DosRegs Mouse(uint16_t function) {
  plt::DosRegs r;
  r.ax = function;
  plt::Int33(r);
  return r;
}

// Software cursor of the VESA modes.
struct SoftMouse {
  int32_t x = 0, y = 0, buttons = 0;
  // Counts nested hides; the cursor is drawn only while this is 0.
  int32_t hide = 0;
  bool drawn = false;
  bool inIsr = false;
  // Where the cursor was last drawn, kept apart from x and y because the background must go back
  // there after the mouse has moved.
  int32_t savedX = 0, savedY = 0;
  // MOUSE_DrawCursor ANDs the screen with cursormask, then ORs in screenmask.
  uint8_t cursormask[256];
  uint8_t screenmask[256];
  uint8_t background[256];
};
SoftMouse gMouse;

// A 16 x 16 arrow: the AND mask keeps the screen where 0xFF, the colour mask
// is ORed in.
struct DefaultCursor {
  uint8_t andMask[256];
  uint8_t colourMask[256];
  DefaultCursor() {
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        // Row y fills columns 0 to y, up to column 10, and rows 14 and 15 stay clear: row 3 covers
        // columns 0 to 3, row 12 covers 0 to 10.
        bool inside = x <= y && x < 11 && y < 14;
        andMask[y * 16 + x] = inside ? 0x00 : 0xFF;
        colourMask[y * 16 + x] = inside ? 0xFF : 0x00;
      }
  }
};
const DefaultCursor& Default() {
  static const DefaultCursor cursor;
  return cursor;
}

// Trims r in place to the bitmap and returns false when nothing is left. With x = -5 and width =
// 20 in a 320-wide bitmap, r becomes x = 0, width = 15.
bool ClipRect(int32_t bw, int32_t bh, VidRect& r) {
  if (r.x < 0) {
    r.width += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.height += r.y;
    r.y = 0;
  }
  if (r.x + r.width > bw) r.width = bw - r.x;
  if (r.y + r.height > bh) r.height = bh - r.y;
  return r.width > 0 && r.height > 0;
}

bool IsScreen(const uint8_t* p) { return p && p == vid.screen; }

// Must be paired with ShowIfScreen using the same flag, or the hide count stays raised and the
// cursor does not come back.
void HideIfScreen(bool screen) {
  if (screen && vid.mode == vid_vesa && MOUSE_Installed) MOUSE_VesaHideMouse();
}
void ShowIfScreen(bool screen) {
  if (screen && vid.mode == vid_vesa && MOUSE_Installed) MOUSE_VesaShowMouse();
}

}  // namespace

// ---------------------------------------------------------------------------
// Mouse

int32_t MOUSE_Init() {
  plt::DosRegs r = Mouse(0x00);
  // The driver answers a reset with 0xFFFF in AX when it is present.
  MOUSE_Installed = r.ax == 0xFFFF;
  // VID_Init makes the same test, so the cursor starts whichever of the two is called second.
  if (vid.mode == vid_vesa && MOUSE_Installed) MOUSE_VesaInit();
  return MOUSE_Installed;
}

void MOUSE_Shutdown() {
  Mouse(0x00);
  if (vid.mode == vid_vesa) MOUSE_VesaShutdown();
  MOUSE_Installed = 0;
}

void MOUSE_GetDelta(int32_t* x, int32_t* y) {
  // Function 0x0B reports the movement since its previous call as signed 16-bit counts, so the
  // casts keep left and up negative.
  plt::DosRegs r = Mouse(0x0B);
  *x = int16_t(r.cx);
  *y = int16_t(r.dx);
}

int32_t MOUSE_GetButtons() { return Mouse(0x03).bl(); }

void MOUSE_GetPosition(int32_t* x, int32_t* y) {
  plt::DosRegs r = Mouse(0x03);
  *x = int16_t(r.cx);
  *y = int16_t(r.dx);
  // In mode 13h the driver counts x over 640 positions, so 638 becomes pixel 319.
  if (ShiftMouse) *x >>= 1;
}

void ServiceEvents() { plt::PumpEvents(10); }

// ---------------------------------------------------------------------------
// BIOS video mode

int32_t getBiosVideoMode() {
  plt::DosRegs r;
  r.ax = 0x0F00;
  plt::Int10(r);
  return r.al();
}

int32_t setBiosVideoMode(int32_t mode) {
  int32_t previous = getBiosVideoMode();
  // Mode 0 only asks for the current mode and sets nothing.
  if (mode) {
    plt::DosRegs r;
    r.ax = uint16_t(mode & 0xFF);
    plt::Int10(r);
  }
  return previous;
}

// ---------------------------------------------------------------------------
// Keyboard interrupt

void KEYBOARD_Isr() {
  uint8_t byte = plt::InPort(0x60);
  uint8_t control = plt::InPort(0x61);
  // Pulsing bit 7 of port 0x61 acknowledges the byte, so the keyboard can send the next one.
  plt::OutPort(0x61, control | 0x80);
  plt::OutPort(0x61, control);
  int32_t count = PauseCount.load();
  // PauseCount stays within 0 to 5, because the sixth match resets it. A byte that breaks the
  // sequence also resets it and is then handled as an ordinary key.
  if (byte == PauseScanCode[count]) {
    if (++count < 6) {
      PauseCount.store(count);
      // Each way out sends the end of interrupt; without it the controller would hold back further
      // keyboard interrupts.
      plt::OutPort(0x20, 0x20);
      return;
    }
    PauseCount.store(0);
    byte = plt::kKeyPause;
  } else {
    PauseCount.store(0);
  }
  // Pause sends no release: the next byte lets it go.
  if (KB_KeyDown[plt::kKeyPause].load()) KB_KeyDown[plt::kKeyPause].store(0);
  if (byte == 0xE0) {
    ExtendedKeyFlag.store(1);
    plt::OutPort(0x20, 0x20);
    return;
  }
  // Bit 7 set marks a release; the other seven bits name the key.
  int32_t code = byte & 0x7F;
  bool pressed = (byte & 0x80) == 0;
  if (ExtendedKeyFlag.load()) {
    // 0xE0 0x2A and 0xE0 0x36 are shift codes the keyboard adds around some extended keys, not
    // real presses, so they are dropped.
    code = (code == 0x2A || code == 0x36) ? 0 : ExtendedScanCodes[code];
  }
  if (code != 0) KB_KeyEvent(code, pressed);
  ExtendedKeyFlag.store(0);
  plt::OutPort(0x20, 0x20);
}

void KEYBOARD_Startup() {
  // A second start would save KEYBOARD_Isr as the old handler, and shutdown would then restore the
  // wrong one.
  if (KEYBOARD_Started.load()) return;
  PauseCount.store(0);
  ExtendedKeyFlag.store(0);
  oldkeyboardisr = plt::GetInterruptVector(plt::kIntKeyboard);
  plt::SetInterruptVector(plt::kIntKeyboard, KEYBOARD_Isr);
  KEYBOARD_Started.store(1);
  plt::KbdStartTerminal();
}

void KEYBOARD_Shutdown() {
  if (!KEYBOARD_Started.load()) return;
  plt::SetInterruptVector(plt::kIntKeyboard, oldkeyboardisr);
  PauseCount.store(0);
  ExtendedKeyFlag.store(0);
  // Setting the tail equal to the head empties the BIOS type-ahead buffer.
  plt::SetBdaWord(plt::kBdaKbdTail, plt::BdaWord(plt::kBdaKbdHead));
  plt::KbdStopTerminal();
  KEYBOARD_Started.store(0);
}

// ---------------------------------------------------------------------------
// Frame-buffer layer

void VID_Init(int32_t width, int32_t height, const uint8_t* palette, int32_t mode) {
  if (mode == vid_vesa) {
    vid.screen = VESA_SetMode(width, height);
    vid.bytesperline = VesaBytesPerLine;
    ShiftMouse = 0;
  } else {
    // Any mode other than VESA becomes 13h, and the requested size is replaced by 320 x 200.
    mode = vid_mode13;
    setBiosVideoMode(0x13);
    vid.screen = plt::VgaRam();
    width = 320;
    height = 200;
    vid.bytesperline = 320;
    ShiftMouse = 1;
  }
  // A repeated call replaces the buffers of the previous mode.
  if (vid.buffer) SafeFree(vid.buffer);
  if (vid.rowoffsets) SafeFree(vid.rowoffsets);
  vid.buffer = nullptr;
  vid.rowoffsets = nullptr;
  vid.mode = mode;
  vid_white = uint8_t(CMAP_BestColor(palette, 255, 255, 255));
  VID_SetPalette(palette);
  vid.width = width;
  vid.height = height;
  vid.bitsperpixel = 8;
  vid.numcolors = 256;
  // Pixel aspect on a 4:3 display: 200 / 320 * 4 / 3 is about 0.833.
  vid.aspect = (double(height) / width) * (4.0 / 3.0);
  vid.buffer = static_cast<uint8_t*>(SafeMalloc(height * vid.bytesperline));
  vid.rowoffsets = static_cast<int32_t*>(SafeMalloc(height * int32_t(sizeof(int32_t))));
  if (!vid.buffer || !vid.rowoffsets) return;
  for (int32_t y = 0; y < height; y++) vid.rowoffsets[y] = y * vid.bytesperline;
  std::memset(vid.buffer, 0, size_t(height * vid.bytesperline));
  // Comes last because the cursor set-up draws at once and needs the screen address, the
  // dimensions and vid_white.
  if (mode == vid_vesa && MOUSE_Installed) MOUSE_VesaInit();
}

void VID_Shutdown() {
  // The cursor goes first, while vid.screen still points at the display its background is restored
  // to.
  if (vid.mode == vid_vesa && MOUSE_Installed) MOUSE_VesaShutdown();
  setBiosVideoMode(3);
  if (vid.buffer) {
    VESA_Shutdown();
    SafeFree(vid.buffer);
    vid.buffer = nullptr;
  }
  if (vid.rowoffsets) {
    SafeFree(vid.rowoffsets);
    vid.rowoffsets = nullptr;
  }
  vid.screen = nullptr;
  vid.mode = vid_none;
}

uint8_t* VID_GetBuffer() { return nullptr; }

void VID_ClearRegion(uint8_t* buffer, int32_t bufWidth, int32_t bufHeight, const VidRect& rect,
                     const VidRect& clip, uint8_t colour) {
  // Intersects the rectangle with clip before trimming it to the buffer: x = 10, width = 50
  // against a clip starting at 30 leaves columns 30 to 59. bufWidth is also the distance between
  // rows, so for the screen it must be bytesperline.
  VidRect r = rect;
  int32_t x0 = r.x > clip.x ? r.x : clip.x;
  int32_t y0 = r.y > clip.y ? r.y : clip.y;
  int32_t x1 = (r.x + r.width < clip.x + clip.width) ? r.x + r.width : clip.x + clip.width;
  int32_t y1 = (r.y + r.height < clip.y + clip.height) ? r.y + r.height : clip.y + clip.height;
  r = {x0, y0, x1 - x0, y1 - y0};
  if (!ClipRect(bufWidth, bufHeight, r)) return;
  bool screen = IsScreen(buffer);
  HideIfScreen(screen);
  for (int32_t y = r.y; y < r.y + r.height; y++) std::memset(buffer + y * bufWidth + r.x, colour, size_t(r.width));
  ShowIfScreen(screen);
}

void VID_BlitRegion(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                    uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, int32_t op) {
  // Clip against the source, then the destination, moving both corners.
  auto clipAxis = [](int32_t& a, int32_t& b, int32_t& len, int32_t limitA, int32_t limitB) {
    // Cutting one side shifts the other by the same amount so the pixels stay matched: sx = -4, dx
    // = 10, width = 20 becomes sx = 0, dx = 14, width = 16.
    if (a < 0) {
      len += a;
      b -= a;
      a = 0;
    }
    if (b < 0) {
      len += b;
      a -= b;
      b = 0;
    }
    if (a + len > limitA) len = limitA - a;
    if (b + len > limitB) len = limitB - b;
  };
  clipAxis(sx, dx, width, srcWidth, dstWidth);
  clipAxis(sy, dy, height, srcHeight, dstHeight);
  if (width <= 0 || height <= 0) return;
  // A read from the screen counts too, or the cursor would be copied as part of the picture.
  bool screen = IsScreen(src) || IsScreen(dst);
  HideIfScreen(screen);
  // When whole rows are copied and both pitches equal the width, the area is one contiguous block.
  if (op == blit_copy && width == srcWidth && width == dstWidth && sx == 0 && dx == 0) {
    std::memmove(dst + dy * dstWidth, src + sy * srcWidth, size_t(width) * size_t(height));
  } else {
    for (int32_t y = 0; y < height; y++) {
      const uint8_t* s = src + (sy + y) * srcWidth + sx;
      uint8_t* d = dst + (dy + y) * dstWidth + dx;
      switch (op) {
        case blit_and:
          for (int32_t x = 0; x < width; x++) d[x] &= s[x];
          break;
        case blit_or:
          for (int32_t x = 0; x < width; x++) d[x] |= s[x];
          break;
        default:
          std::memmove(d, s, size_t(width));
          break;
      }
    }
  }
  ShowIfScreen(screen);
}

void VID_UpdateRegion(const VidRect& rect) {
  if (!vid.buffer || !vid.screen) return;
  // bytesperline is passed as the width on both sides, because the blit steps from row to row by
  // it.
  VID_BlitRegion(vid.buffer, vid.bytesperline, vid.height, rect.x, rect.y, vid.screen, vid.bytesperline,
                 vid.height, rect.x, rect.y, rect.width, rect.height, blit_copy);
}

void VID_Update() { VID_UpdateRegion({0, 0, vid.width, vid.height}); }

void VID_UpdateScreen() {
  vid_flushall = 1;
  VID_Update();
}

void VID_NormalizePalette(uint8_t* palette) {
  // Scales 0-255 down to the 0-63 of the VGA DAC in place, so a second call would darken the
  // palette again.
  for (int i = 0; i < 768; i++) palette[i] = uint8_t(palette[i] / 4);
}

void VID_GetPalette(uint8_t* palette) {
  plt::OutPort(0x3C7, 0);
  // The DAC steps to the next component by itself after each read. It holds 6 bits, so a component
  // set as 255 reads back as 252.
  for (int i = 0; i < 768; i++) palette[i] = uint8_t(plt::InPort(0x3C9) << 2);
}

void VID_SetPalette(const uint8_t* palette) {
  plt::OutPort(0x3C8, 0);
  for (int i = 0; i < 768; i++) plt::OutPort(0x3C9, uint8_t(palette[i] >> 2));
}

void VID_ClearViewBuffer(uint8_t colour) {
  if (vid.buffer) std::memset(vid.buffer, colour, size_t(vid.height * vid.bytesperline));
}

// Host memory is never paged out from under a handler.
bool lock_region(void*, uint32_t) { return true; }
bool unlock_region(void*, uint32_t) { return true; }

// ---------------------------------------------------------------------------
// Software cursor

void MOUSE_RestoreBackground() {
  // Clearing drawn at the end makes a repeated call harmless to pixels drawn since.
  if (!gMouse.drawn || !vid.screen) return;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      int32_t px = gMouse.savedX + x, py = gMouse.savedY + y;
      if (px < 0 || py < 0 || px >= vid.width || py >= vid.height) continue;
      vid.screen[py * vid.bytesperline + px] = gMouse.background[y * 16 + x];
    }
  gMouse.drawn = false;
}

void MOUSE_DrawCursor() {
  if (gMouse.hide > 0 || !vid.screen) return;
  // The old cursor must go first, or its own pixels would be saved as background.
  MOUSE_RestoreBackground();
  gMouse.savedX = gMouse.x;
  gMouse.savedY = gMouse.y;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      int32_t px = gMouse.x + x, py = gMouse.y + y;
      if (px < 0 || py < 0 || px >= vid.width || py >= vid.height) continue;
      uint8_t& pixel = vid.screen[py * vid.bytesperline + px];
      gMouse.background[y * 16 + x] = pixel;
      pixel = uint8_t((pixel & gMouse.cursormask[y * 16 + x]) | gMouse.screenmask[y * 16 + x]);
    }
  gMouse.drawn = true;
}

void MOUSE_Isr() {
  // Stops a nested call from interfering with a redraw under way.
  if (gMouse.inIsr) return;
  gMouse.inIsr = true;
  MOUSE_RestoreBackground();
  plt::DosRegs r = Mouse(0x03);
  gMouse.buttons = r.bl();
  gMouse.x = int16_t(r.cx);
  gMouse.y = int16_t(r.dx);
  // Draws nothing while hidden, but the position has been updated, so the next show uses the
  // current place.
  MOUSE_DrawCursor();
  gMouse.inIsr = false;
}

void MOUSE_SetCursor(const uint8_t* andMask, const uint8_t* colourMask, uint8_t colour) {
  MOUSE_RestoreBackground();
  std::memcpy(gMouse.cursormask, andMask, 256);
  // The mask selects which bits of colour appear: 0xFF gives the colour itself, 0 leaves the AND
  // result alone.
  for (int i = 0; i < 256; i++) gMouse.screenmask[i] = colourMask[i] & colour;
  MOUSE_DrawCursor();
}

void MOUSE_VesaInit() {
  Mouse(0x00);
  if (!lock_region(&gMouse, sizeof gMouse)) {
    Error("MOUSE_VesaInit : Unable to lock memory for mouse handler.");
    return;
  }
  // Hides the driver's own cursor, since this code draws one.
  Mouse(0x02);
  gMouse.hide = 0;
  MOUSE_SetCursor(Default().andMask, Default().colourMask, vid_white);
  plt::DosRegs r;
  r.ax = 0x07;
  r.cx = 0;
  r.dx = uint16_t(vid.width - 1);
  plt::Int33(r);
  // The registers are set again in full, as the call before also returns its results in r.
  r.ax = 0x08;
  r.cx = 0;
  r.dx = uint16_t(vid.height - 1);
  plt::Int33(r);
  // Installed once the masks and ranges are ready, because the handler can draw from then on.
  plt::MouseSetEventHandler(MOUSE_Isr);
}

void MOUSE_VesaShutdown() {
  // Removed first, so no event redraws the cursor after its background is restored.
  plt::MouseSetEventHandler(nullptr);
  Mouse(0x00);
  MOUSE_RestoreBackground();
  unlock_region(&gMouse, sizeof gMouse);
}

void MOUSE_VesaHideMouse() {
  gMouse.hide++;
  MOUSE_RestoreBackground();
}

void MOUSE_VesaShowMouse() {
  // Two hides need two shows; a show without a hide does nothing.
  if (gMouse.hide > 0 && --gMouse.hide == 0) MOUSE_DrawCursor();
}

void MOUSE_ShowCursor() {
  if (vid.mode == vid_vesa)
    MOUSE_VesaShowMouse();
  else
    Mouse(0x01);
}

void MOUSE_HideCursor() {
  if (vid.mode == vid_vesa)
    MOUSE_VesaHideMouse();
  else
    Mouse(0x02);
}

void MOUSE_SetCapture() {}
void MOUSE_ReleaseCapture() {}
