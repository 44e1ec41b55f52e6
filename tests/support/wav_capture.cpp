/*
 * Decodes a WAV capture with a fixed 44-byte header into left and right sample lists, returning an
 * empty result when a header check fails.
 */
#include "tests/support/wav_capture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "src/lib/bytes.h"

Heard ReadCapture(const std::string& path) {
  Heard h;
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return h;
  const uint8_t* p = bytes.data();
  uint32_t size = GetLE32(p + 40);
  int32_t channels = GetLE16(p + 22), bits = GetLE16(p + 34);
  // The length check above keeps this subtraction from wrapping, and h is still untouched here.
  if (size > bytes.size() - 44 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return h;
  h.channels = channels;
  h.bits = bits;
  h.rate = int32_t(GetLE32(p + 24));
  const uint8_t* d = p + 44;
  uint32_t frameBytes = uint32_t(channels * bits / 8);
  // A partial last frame is dropped: 10 bytes of 4-byte frames give two. An 8-bit 128 becomes 0,
  // and 255 becomes 32512.
  for (uint32_t i = 0; i + frameBytes <= size; i += frameBytes) {
    int32_t v[2] = {0, 0};
    for (int c = 0; c < channels; c++)
      v[c] = bits == 8 ? (int32_t(d[i + c]) - 128) * 256 : int32_t(GetLE16s(d + i + 2 * c));
    h.left.push_back(v[0]);
    h.right.push_back(channels == 2 ? v[1] : v[0]);
  }
  return h;
}
