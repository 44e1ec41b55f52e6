// The game library's pointer: the mouse driver's motion counters turned into
// a position inside a fixed range, with optional power-law acceleration and
// sub-pixel precision.  Polled once per frame; main thread only.
#pragma once

#include <cstdint>

struct MouseState {
  int32_t x, y;
  int32_t dx, dy;
  int32_t fracX, fracY;  // 16.16 sub-pixel remainders (low 16 bits)
  uint8_t buttons;       // bit 0 left, bit 1 right, bit 2 middle
};

struct MouseRange {
  int32_t width, height;
};

extern MouseState gMouse;
extern MouseRange gMouseRange;

constexpr int32_t kMouseFactorX = 80;
constexpr int32_t kMouseFactorY = 160;
constexpr double kMouseAccelExponent = 1.12;

// Reads the driver and moves the pointer; a <= 0 means no acceleration.
// Returns dy.
int32_t mouseUpdate(int32_t a);
void mouseCenter();
void mouseSetRange(int32_t width, int32_t height);
// One axis's motion after acceleration with divisor a.
int32_t mouseAccelerate(int32_t m, int32_t a);
// Start state: range 320 x 200, pointer at 0, 0 (tests).
void mouseResetState();
