/*
 * Steps one 32-bit state, which starts at 1, and returns its bits 16 to 30.
 */
#include "src/lib/random.h"

namespace {
uint32_t gRandNext = 1;
}

int32_t gameRand() {
  gRandNext = gRandNext * 1103515245u + 12345u;
  return int32_t((gRandNext >> 16) & 0x7FFF);
}

void gameSrand(uint32_t seed) { gRandNext = seed; }

uint32_t gameRandState() { return gRandNext; }

void gameSetRandState(uint32_t state) { gRandNext = state; }
