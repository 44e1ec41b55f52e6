// A cursor over a memory buffer that refuses to pass the buffer's end.
#pragma once

#include <cstdint>

struct ByteCursor {
  int32_t remaining;
  uint8_t* position;

  void Read(void* dest, int32_t n);
  void Write(const void* src, int32_t n);
  void Skip(int32_t n);
};
