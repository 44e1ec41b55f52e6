/*
 * Keeps the mouse driver's state in separate atomics, which MouseMove and MouseSetButtons feed and
 * Int33 reads or changes by the function number in ax. Each value is atomic by itself, but x and y
 * are not updated as a pair.
 */
#include "platform/mouse.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plt {

namespace {

// -1 until the first MousePresent call settles it from the environment.
std::atomic<int> gPresent{-1};
std::atomic<int> gButtons{0};
std::atomic<int> gX{320}, gY{100};
std::atomic<int> gMickeyX{0}, gMickeyY{0};
std::atomic<int> gMinX{0}, gMaxX{639}, gMinY{0}, gMaxY{199};
// Counts hides: two calls of 02h need two of 01h, and 01h stops at 0.
std::atomic<int> gHide{1};
std::atomic<MouseEventHandler> gHandler{nullptr};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

bool MousePresent() {
  int p = gPresent.load();
  if (p < 0) {
    const char* env = std::getenv("DREKO_MOUSE");
    p = env && std::strcmp(env, "1") == 0;
    int expected = -1;
    // Replaces only -1, so a MouseSetPresent that came in between wins; the reload picks up its
    // value.
    gPresent.compare_exchange_strong(expected, p);
    p = gPresent.load();
  }
  return p != 0;
}

void MouseSetPresent(bool present) { gPresent.store(present ? 1 : 0); }

void MouseMove(int dx, int dy) {
  gMickeyX.fetch_add(dx);
  gMickeyY.fetch_add(dy);
  gX.store(Clamp(gX.load() + dx, gMinX.load(), gMaxX.load()));
  gY.store(Clamp(gY.load() + dy, gMinY.load(), gMaxY.load()));
  // Called last, on the caller's thread, so the handler sees the new position and counters.
  if (MouseEventHandler h = gHandler.load()) h();
}

void MouseSetEventHandler(MouseEventHandler handler) { gHandler.store(handler); }

void MouseSetButtons(int buttons) { gButtons.store(buttons & 7); }

void ResetMouse() {
  gButtons.store(0);
  gMickeyX.store(0);
  gMickeyY.store(0);
  gMinX.store(0);
  gMaxX.store(639);
  gMinY.store(0);
  gMaxY.store(199);
  gX.store(320);
  gY.store(100);
  gHide.store(1);
  gHandler.store(nullptr);
}

void Int33(DosRegs& r) {
  // Without a driver the call comes back with the registers as they were.
  if (!MousePresent()) return;
  switch (r.ax) {
    case 0x00:
      ResetMouse();
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x01:
      if (gHide.load() > 0) gHide.fetch_sub(1);
      break;
    case 0x02:
      gHide.fetch_add(1);
      break;
    case 0x03:
      r.bx = uint16_t(gButtons.load());
      r.cx = uint16_t(gX.load());
      r.dx = uint16_t(gY.load());
      break;
    case 0x07:
      gMinX.store(int16_t(r.cx));
      gMaxX.store(int16_t(r.dx));
      // Pulls the pointer into the new range at once, without waiting for a movement.
      gX.store(Clamp(gX.load(), gMinX.load(), gMaxX.load()));
      break;
    case 0x08:
      gMinY.store(int16_t(r.cx));
      gMaxY.store(int16_t(r.dx));
      gY.store(Clamp(gY.load(), gMinY.load(), gMaxY.load()));
      break;
    case 0x0B:
      // Read and cleared in one step, so motion arriving meanwhile is kept for the next call. A
      // count of -5 comes back as 0xFFFB.
      r.cx = uint16_t(int16_t(gMickeyX.exchange(0)));
      r.dx = uint16_t(int16_t(gMickeyY.exchange(0)));
      break;
    default:
      break;
  }
}

}  // namespace plt
