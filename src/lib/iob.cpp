#include "src/lib/iob.h"

#include <cstring>

#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\iob";

// Counts come from files: a negative one is refused like one past the end.
void ByteCursor::Read(void* dest, int32_t n) {
  if (n < 0 || n > remaining) {
    ThrowError("Read buffer overflow");
    return;
  }
  if (n > 0) std::memcpy(dest, position, size_t(n));
  position += n;
  remaining -= n;
}

void ByteCursor::Write(const void* src, int32_t n) {
  if (n < 0 || n > remaining) {
    ThrowError("Write buffer overflow");
    return;
  }
  if (n > 0) std::memcpy(position, src, size_t(n));
  position += n;
  remaining -= n;
}

void ByteCursor::Skip(int32_t n) {
  if (n < 0 || n > remaining) {
    ThrowError("Skip overflow");
    return;
  }
  position += n;
  remaining -= n;
}
