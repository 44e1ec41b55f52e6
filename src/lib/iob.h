// A cursor over a memory buffer that refuses to pass the buffer's end: the
// one bounds-checked cursor through which readers and writers of whole file
// images take records out and put them in.
//
// The user sets both fields (or uses ReadCursor) before the first call.  A
// count that is negative or beyond what remains raises the operation's fatal
// error ("Read buffer overflow", "Write buffer overflow", "Skip overflow")
// and leaves the cursor where it was; when the installed handler returns,
// the caller goes on with nothing copied (Take returns null).  The error is
// reported from source, when the user names one (a module that has the
// cursor's operations as its own), else from the cursor's module.
#pragma once

#include <cstdint>

struct ByteCursor {
  int32_t remaining;
  uint8_t* position;
  const char* source = nullptr;

  void Read(void* dest, int32_t n);
  void Write(const void* src, int32_t n);
  void Skip(int32_t n);
  // The next n bytes where they lie, the cursor moved past them; null past
  // the end, after the read error.
  const uint8_t* Take(int32_t n);
};

// A cursor for reading a buffer it never writes (a negative size reads as
// empty).
inline ByteCursor ReadCursor(const uint8_t* data, int32_t size, const char* source = nullptr) {
  return {size < 0 ? 0 : size, const_cast<uint8_t*>(data), source};
}
