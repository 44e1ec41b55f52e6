// Sample files the mixer plays: RIFF WAVE (PCM) and Creative Voice Files.
// The readers check every size against the bytes given and never read past
// them; the clip they return points into the caller's data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plt {

struct AudioClip {
  const uint8_t* data = nullptr;  // first frame
  uint32_t frames = 0;
  uint32_t rate = 0;
  uint8_t bits = 8;      // 8: unsigned; 16: signed little-endian
  uint8_t channels = 1;  // interleaved
};

// PCM format 1, 8 or 16 bits, 1 or 2 channels, rate 1..192000.  A data chunk
// that claims more than the file holds is cut to what is there; a chunk head
// or the format chunk running past the end is an error.  On failure *why says
// what is wrong.
bool ParseWave(const uint8_t* data, size_t size, AudioClip* clip, const char** why);

// The first sound block: type 1 (8-bit unsigned mono, rate from the time
// constant) or type 9 (PCM 8 or 16 bits, 1 or 2 channels).
bool ParseVoc(const uint8_t* data, size_t size, AudioClip* clip, const char** why);

}  // namespace plt
