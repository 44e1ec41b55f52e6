/*
 * Polls interrupt 33h for buttons and motion counts and turns them into a pointer position kept in
 * gMouse, bounded by gMouseRange. mouseUpdate accelerates and scales the counts, then Advance
 * moves each axis and carries the unused fraction of a pixel to the next poll. mouseSetRange
 * rescales position and fraction together, so the pointer keeps its relative place.
 */
#include "src/lib/mouse.h"

#include <cmath>

#include "platform/bios.h"
#include "platform/mouse.h"

MouseState gMouse;
MouseRange gMouseRange = {320, 200};

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Adds scaled motion to one axis; returns the new position.
int32_t Advance(int32_t pos, int32_t& frac, int32_t motion, int32_t size) {
  // One horizontal count in a 320 range adds 80 * 320 = 25600 of 65536, which is no whole pixel;
  // three counts add 76800, which moves one pixel and leaves 11264.
  int64_t sum = int64_t(frac) + int64_t(motion) * size;
  int64_t whole = sum >> 16;
  frac = int32_t(sum & 0xFFFF);
  int64_t next = int64_t(pos) + whole;
  if (next < 0) next = 0;
  if (next > size - 1) next = size - 1;
  return int32_t(next);
}

// One axis in 16.16 rescaled to a new size.
void Rescale(int32_t& pos, int32_t& frac, int32_t oldSize, int32_t newSize) {
  if (oldSize <= 0) return;
  int64_t fixed = (int64_t(pos) << 16) + (frac & 0xFFFF);
  fixed = fixed * newSize / oldSize;
  pos = int32_t(fixed >> 16);
  frac = int32_t(fixed & 0xFFFF);
}

}  // namespace

int32_t mouseAccelerate(int32_t m, int32_t a) {
  if (a <= 0 || m == 0) return m;
  double sign = m < 0 ? -1.0 : 1.0;
  double magnitude = std::fabs(double(m)) / double(a);
  // With m = 20 and a = 10 this gives 10 * 2^1.12 = 21.7, cut to 21; counts below a shrink, so 5
  // becomes 4.
  return int32_t(std::trunc(double(a) * sign * std::pow(magnitude, kMouseAccelExponent)));
}

int32_t mouseUpdate(int32_t a) {
  plt::DosRegs r;
  r.ax = 0x03;
  plt::Int33(r);
  gMouse.buttons = uint8_t(r.bx);
  r = plt::DosRegs{};
  r.ax = 0x0B;
  plt::Int33(r);
  int32_t mx = int16_t(r.cx);
  int32_t my = int16_t(r.dx);
  mx = mouseAccelerate(mx, a) * kMouseFactorX;
  my = mouseAccelerate(my, a) * kMouseFactorY;
  int32_t oldX = gMouse.x, oldY = gMouse.y;
  gMouse.x = Clamp(Advance(gMouse.x, gMouse.fracX, mx, gMouseRange.width), 0, gMouseRange.width - 1);
  gMouse.y = Clamp(Advance(gMouse.y, gMouse.fracY, my, gMouseRange.height), 0, gMouseRange.height - 1);
  // Taken after clamping, so a push against the edge reports 0.
  gMouse.dx = gMouse.x - oldX;
  gMouse.dy = gMouse.y - oldY;
  return gMouse.dy;
}

void mouseCenter() {
  gMouse.x = gMouseRange.width / 2;
  gMouse.y = gMouseRange.height / 2;
}

void mouseSetRange(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  Rescale(gMouse.x, gMouse.fracX, gMouseRange.width, width);
  Rescale(gMouse.y, gMouse.fracY, gMouseRange.height, height);
  gMouseRange.width = width;
  gMouseRange.height = height;
  gMouse.x = Clamp(gMouse.x, 0, width - 1);
  gMouse.y = Clamp(gMouse.y, 0, height - 1);
}

void mouseResetState() {
  gMouse = MouseState{};
  gMouseRange = {320, 200};
}
