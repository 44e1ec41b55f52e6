/*
 * Builds a full-turn cosine table from a stored quarter and rotates integer points with it.
 * LoadCosineTable checks the resource's size and SetCosineQuarter mirrors the quarter over the
 * rest of the turn. Both rotations read the table through Rotate64, so it must be filled before
 * either is called.
 */
#include "src/lib/trig.h"

#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"

static constexpr char kSourceName[] = "src\\trig";

int32_t cosineTable[2048];

void LoadCosineTable(Resource& res) {
  DictEntry* h = res.Lookup("cosine", "dat");
  if (!h) {
    ThrowError("Cosine table not found");
    return;
  }
  if (res.Size(h) != 2048) {
    ThrowError("Cosine table incorrect size");
    return;
  }
  if (const void* data = res.Load(h)) SetCosineQuarter(static_cast<const uint8_t*>(data));
}

void SetCosineQuarter(const uint8_t quarter[2048]) {
  for (int i = 0; i < 512; i++) cosineTable[i] = GetLE32s(quarter + i * 4);
  // The stored quarter stops at entry 511, so the zero at a quarter turn is set here; entry 513
  // then becomes minus entry 511.
  cosineTable[512] = 0;
  // Negation in unsigned form: a corrupt entry of INT32_MIN must not overflow.
  for (int i = 513; i <= 1024; i++) cosineTable[i] = int32_t(0u - uint32_t(cosineTable[1024 - i]));
  // Entry 1025 copies 1023, and 2047 copies 1.
  for (int i = 1025; i < 2048; i++) cosineTable[i] = cosineTable[2048 - i];
}

// Products in 64 bits; + 2^29 then an arithmetic shift rounds half up.
static void Rotate64(int64_t x, int64_t y, int32_t angle, int64_t* outX, int64_t* outY) {
  int64_t co = cosineTable[angle & 2047];
  // The mask also wraps negative values: angle 0 reads entry 1536.
  int64_t si = cosineTable[(angle - 512) & 2047];
  *outX = (x * co - y * si + (int64_t(1) << 29)) >> 30;
  *outY = (x * si + y * co + (int64_t(1) << 29)) >> 30;
}

void RotateXY(int32_t* x, int32_t* y, int32_t angle) {
  int64_t nx, ny;
  Rotate64(*x, *y, angle, &nx, &ny);
  *x = int32_t(nx);
  *y = int32_t(ny);
}

void RotateXYAround(int32_t* x, int32_t* y, int32_t angle, int32_t centerX, int32_t centerY) {
  int64_t nx, ny;
  // Offsets wrap in 32 bits as the game's integer arithmetic does.
  int32_t dx = int32_t(uint32_t(*x) - uint32_t(centerX));
  int32_t dy = int32_t(uint32_t(*y) - uint32_t(centerY));
  Rotate64(dx, dy, angle, &nx, &ny);
  *x = int32_t(uint32_t(nx) + uint32_t(centerX));
  *y = int32_t(uint32_t(ny) + uint32_t(centerY));
}

int32_t OctantOf(int32_t x, int32_t y) {
  // Widened before negating, since INT32_MIN has no positive 32-bit counterpart.
  int64_t ax = x < 0 ? -int64_t(x) : x;
  int64_t ay = y < 0 ? -int64_t(y) : y;
  bool steep = ax < ay;
  if (y >= 0) {
    if (x >= 0) return steep ? 1 : 0;
    return steep ? 2 : 3;
  }
  if (x < 0) return steep ? 5 : 4;
  return steep ? 6 : 7;
}
