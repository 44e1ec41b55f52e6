// The sound library's cost: seconds of output mixed per second, for the
// digital voices and for the music synth, on a capture output (so the mix
// is really computed, as for a device).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_out.h"

namespace {

// The capture goes beside the benchmark's working folder and is removed.
std::string TempCapture() { return "dreko-bench-audio.wav"; }

void BM_MixVoices(benchmark::State& state) {
  const int voices = int(state.range(0));
  std::string capture = TempCapture();
  plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
  plt::SetAudioCapture(capture);
  FX_Init(0, voices, 2, 16, 44100);
  std::vector<uint8_t> raw(22050);
  for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(128 + (i * 7 % 200) - 100);
  // Rates apart, so that every voice resamples.
  for (int v = 0; v < voices; v++)
    FX_PlayLoopedRaw(raw.data(), uint32_t(raw.size()), raw.data(), raw.data() + raw.size() - 1, 11025 + 397 * v, 0,
                     200, 180, 220, 1, 0);
  for (auto _ : state) FX_AdvanceGameTime(120);  // one second
  state.counters["audio_s_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  FX_Shutdown();
  plt::SetAudioCapture("");
  std::remove(capture.c_str());
}
BENCHMARK(BM_MixVoices)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// A second of a dense chord through the synth at 22050 Hz.
void BM_MusicSynth(benchmark::State& state) {
  if (!MUSIC_SynthAvailable()) {
    state.SkipWithError("no synth");
    return;
  }
  std::string capture = TempCapture();
  plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
  plt::SetAudioCapture(capture);
  FX_Init(0, 8, 2, 16, 22050);
  MUSIC_Init(4, 0x330);
  std::string t;
  for (int ch = 0; ch < 8; ch++) {
    t += std::string{0, char(0xC0 | ch), char(ch * 8)};
    for (int k = 0; k < 4; k++) t += std::string{0, char(0x90 | ch), char(48 + ch * 3 + k * 4), 90};
  }
  t += std::string{char(0x83), char(0xFF), char(0x7F), char(0xFF), 0x2F, 0};  // a long wait, then the end
  std::string song = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk" +
                     std::string{0, 0, char(t.size() >> 8), char(t.size() & 0xFF)} + t;
  MUSIC_PlaySong(reinterpret_cast<const uint8_t*>(song.data()), uint32_t(song.size()), 1);
  for (auto _ : state) FX_AdvanceGameTime(120);
  state.counters["audio_s_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  MUSIC_Shutdown();
  FX_Shutdown();
  plt::SetAudioCapture("");
  std::remove(capture.c_str());
}
BENCHMARK(BM_MusicSynth)->Unit(benchmark::kMillisecond);

}  // namespace
