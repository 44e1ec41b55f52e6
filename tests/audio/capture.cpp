/*
 * Runs the mixer on the null output while its sound is captured to a wave file, then turns that
 * file into left and right samples for tests to compare. Finish must shut the mixer down before
 * the file is read. The counts of ended voices are global and restart with each MixerCapture.
 */
#include "tests/audio/capture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/audio_out.h"
#include "src/lib/bytes.h"

std::map<uintptr_t, int> gEnded;

void CountEnd(uintptr_t value) { gEnded[value]++; }

Heard ReadCapture(const std::string& path) {
  Heard h;
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return h;
  const uint8_t* p = bytes.data();
  h.channels = GetLE16(p + 22);
  h.rate = int32_t(GetLE32(p + 24));
  h.bits = GetLE16(p + 34);
  uint32_t size = GetLE32(p + 40);
  // Checked against what follows the 44-byte header, so a truncated file gives an empty result
  // instead of a read past the end.
  if (size > bytes.size() - 44) return Heard{};
  for (uint32_t i = 0; i < size;) {
    int32_t v[2];
    for (int c = 0; c < h.channels; c++) {
      if (h.bits == 8) {
        // Centres unsigned samples and scales them to the 16-bit range: 0 becomes -32768, 255
        // becomes 32512.
        v[c] = (int32_t(p[44 + i]) - 128) * 256;
        i += 1;
      } else {
        v[c] = int16_t(GetLE16(p + 44 + i));
        i += 2;
      }
    }
    h.left.push_back(v[0]);
    h.right.push_back(h.channels == 2 ? v[1] : v[0]);
  }
  return h;
}

MixerCapture::MixerCapture(int32_t voices, int32_t channels, int32_t bits, int32_t rate) {
  gEnded.clear();
  plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
  plt::SetAudioCapture(dir_.File("mix.wav"));
  FX_Init(0, voices, channels, bits, unsigned(rate));
  FX_SetCallBack(CountEnd);
  FX_SetVolume(255);
  FX_SetReverseStereo(0);
  FX_SetFastReverb(0);
}

MixerCapture::~MixerCapture() {
  if (!finished_) FX_Shutdown();
  plt::SetAudioCapture("");
}

Heard MixerCapture::Finish() {
  finished_ = true;
  FX_Shutdown();
  return ReadCapture(dir_.File("mix.wav"));
}

std::vector<uint8_t> Raw8(const std::vector<int>& values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(uint8_t(v + 128));
  return out;
}
