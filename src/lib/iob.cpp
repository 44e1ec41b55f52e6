/*
 * Each operation makes the same bounds check before touching memory, then moves position and
 * remaining by one count, so together they keep marking the buffer's end.
 */
#include "src/lib/iob.h"

#include <cstring>

#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\iob";

namespace {

// Compares n with what remains instead of advancing a pointer first, so a huge count cannot wrap;
// zero passes with nothing left.
bool Overflows(const ByteCursor& c, int32_t n, const char* message) {
  if (n >= 0 && n <= c.remaining) return false;
  errSetSource(c.source ? c.source : kSourceName, __LINE__);
  errRaise("%s", message);
  return true;
}

}  // namespace

// Counts come from files: a negative one is refused like one past the end.
void ByteCursor::Read(void* dest, int32_t n) {
  if (Overflows(*this, n, "Read buffer overflow")) return;
  // A zero count may come with a null pointer, which memcpy must not get.
  if (n > 0) std::memcpy(dest, position, size_t(n));
  position += n;
  remaining -= n;
}

void ByteCursor::Write(const void* src, int32_t n) {
  if (Overflows(*this, n, "Write buffer overflow")) return;
  if (n > 0) std::memcpy(position, src, size_t(n));
  position += n;
  remaining -= n;
}

void ByteCursor::Skip(int32_t n) {
  if (Overflows(*this, n, "Skip overflow")) return;
  position += n;
  remaining -= n;
}

const uint8_t* ByteCursor::Take(int32_t n) {
  if (Overflows(*this, n, "Read buffer overflow")) return nullptr;
  const uint8_t* at = position;
  position += n;
  remaining -= n;
  return at;
}
