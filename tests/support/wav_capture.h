// Reading back the WAV file that a capture output wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Heard {
  int32_t rate = 0, channels = 0, bits = 0;
  std::vector<int32_t> left, right;  // 16-bit scale; right == left when mono
};

// Empty (rate 0) when the file is missing or not a whole PCM WAV file.
Heard ReadCapture(const std::string& path);
