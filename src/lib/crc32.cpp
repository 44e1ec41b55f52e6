/*
 * Runs the buffer through zlib in pieces of up to 1 GB, handing the running CRC from each to the
 * next.
 */
#include "src/lib/crc32.h"

#include <zlib.h>

#include <algorithm>

uint32_t ComputeCRC32(const void* data, size_t length) {
  const Bytef* p = static_cast<const Bytef*>(data);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GB - 1 per call.
  while (length > 0) {
    uInt n = uInt(std::min<size_t>(length, 0x40000000u));
    crc = crc32(crc, p, n);
    p += n;
    length -= n;
  }
  return uint32_t(crc);
}
