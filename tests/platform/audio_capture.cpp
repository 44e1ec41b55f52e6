/*
 * Plays the mixer into a WAV file in a temporary folder and reads it back, with the output mode
 * and capture path set before FX_Init.
 */
#include "tests/platform/audio_capture.h"

#include "platform/audio_out.h"

std::map<uintptr_t, int> gEnded;

void CountEnd(uintptr_t value) { gEnded[value]++; }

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
  // Keeps the destructor from shutting down a second time. The file is read only after
  // FX_Shutdown.
  finished_ = true;
  FX_Shutdown();
  return ReadCapture(dir_.File("mix.wav"));
}

std::vector<uint8_t> Raw8(const std::vector<int>& values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(uint8_t(v + 128));
  return out;
}
