// The mixer on a capture output: every test hears exactly what was mixed.
// At 12000 Hz one clock unit (1/120 s) is 100 frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "tests/support/tempdir.h"
#include "tests/support/wav_capture.h"

constexpr int32_t kTestRate = 12000;
constexpr int32_t kFramesPerUnit = kTestRate / 120;

// Counts end-of-voice callbacks by callback value.
extern std::map<uintptr_t, int> gEnded;
void CountEnd(uintptr_t value);

class MixerCapture {
 public:
  explicit MixerCapture(int32_t voices = 8, int32_t channels = 2, int32_t bits = 16, int32_t rate = kTestRate);
  ~MixerCapture();
  // Mixes this many frames (a multiple of kFramesPerUnit).
  void Frames(int32_t frames) { FX_AdvanceGameTime(frames / kFramesPerUnit); }
  // Shuts the mixer down and reads what was heard.
  Heard Finish();

 private:
  TempDir dir_;
  bool finished_ = false;
};

// Unsigned 8-bit samples from values -128..127.
std::vector<uint8_t> Raw8(const std::vector<int>& values);
