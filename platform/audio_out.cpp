/*
 * Mixes the registered streams into 16-bit stereo and sends the result to a sound device, a WAV
 * capture or nowhere. The first user opens the output and the last one closes it, while sources
 * may register before or after that. Two paths reach the common render step: the device pulls
 * frames when it needs them, or game time pushes them through Advance when there is no device. The
 * recursive mutex guards the user count, the format and the state, but a device is destroyed only
 * after the mutex is let go.
 */
#include "platform/audio_out.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio_device.h"
#include "platform/file.h"

namespace plt {
namespace {

constexpr int32_t kChunkFrames = 1024;
constexpr int32_t kClockRate = 120;
// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header come before the samples.
constexpr int32_t kWavHeaderSize = 44;

AudioOutputMode gMode = AudioOutputMode::Auto;
std::string gCapturePath;

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

// A variable that exists but is empty counts as unset.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// Fills all 44 bytes, with numbers little-endian. The RIFF size leaves out its own first 8 bytes,
// so it is dataBytes + 36. For 44100 Hz stereo 16-bit, block is 4 and the byte rate 176400.
void WavHeader(uint8_t* h, const AudioFormat& f, uint32_t dataBytes) {
  uint32_t block = uint32_t(f.channels * (f.bits / 8));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, dataBytes + kWavHeaderSize - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, uint32_t(f.channels));
  Put32(h + 24, uint32_t(f.rate));
  Put32(h + 28, uint32_t(f.rate) * block);
  Put16(h + 32, block);
  Put16(h + 34, uint32_t(f.bits));
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

// The sum of all streams is kept under full scale by one gain for both
// sides: it drops at once to what the loudest frame needs and comes back
// to 1 with a 50 ms time constant.  Below the ceiling, at a gain of 1, a
// frame passes bit for bit.
class Limiter {
 public:
  static constexpr int32_t kCeiling = 127 * 256;  // a full 8-bit sample passes

  void SetRate(int32_t rate) { recover_ = std::exp(-1.0 / (0.05 * std::max(rate, 1))); }
  void Reset() { gain_ = 1.0; }
  void Apply(int32_t* l, int32_t* r) {
    int64_t peak = std::max(std::llabs(*l), std::llabs(*r));
    // A peak of 65024 gives a gain of 0.5 and comes out as 32512. The gain is shared, so the
    // balance between left and right stays.
    if (peak * gain_ > kCeiling) gain_ = double(kCeiling) / peak;
    if (gain_ < 1.0) {
      *l = std::clamp(int32_t(std::lround(*l * gain_)), -kCeiling, kCeiling);
      *r = std::clamp(int32_t(std::lround(*r * gain_)), -kCeiling, kCeiling);
      gain_ = 1.0 - (1.0 - gain_) * recover_;
      // The recovery only creeps towards 1; the snap ends it, so that later frames skip the
      // scaling and pass unchanged.
      if (1.0 - gain_ < 1e-6) gain_ = 1.0;
    }
  }

 private:
  double gain_ = 1.0;
  double recover_ = 0.0;
};

}  // namespace

void SetAudioOutputMode(AudioOutputMode mode) { gMode = mode; }
void SetAudioCapture(const std::string& path) { gCapturePath = path; }

// Stays allocated after the output closes, so the registered sources and toldSoundOff carry over
// to the next opening.
struct AudioOut::State {
  std::unique_ptr<AudioDevice> device;
  std::unique_ptr<AtomicWriter> capture;
  // Sample bytes written, without the header; Close needs the count to fill in the final sizes.
  uint32_t capturedBytes = 0;
  bool captureFull = false;
  // Not owned: a source must be removed before it is destroyed.
  std::vector<AudioSource*> sources;
  std::vector<int32_t> mix;
  std::vector<int16_t> frames;
  std::vector<uint8_t> bytes;
  Limiter limiter;
  bool toldSoundOff = false;
};

AudioOut& AudioOut::Get() {
  static AudioOut out;
  return out;
}

bool AudioOut::Audible() const { return state_ != nullptr && (state_->device || state_->capture); }
bool AudioOut::IsDevice() const { return state_ != nullptr && state_->device != nullptr; }
bool AudioOut::IsCapturing() const { return state_ != nullptr && state_->capture != nullptr; }

// Expects the lock to be held and format_ to be set. An explicit mode wins over the environment,
// and within Auto a capture wins over a device.
void AudioOut::Open() {
  if (!state_) state_ = new State;
  std::string capture;
  bool wantDevice = false;
  if (gMode == AudioOutputMode::Null) {
    capture = gCapturePath;
  } else if (gMode == AudioOutputMode::Device) {
    wantDevice = true;
  } else if (!gCapturePath.empty() || EnvSet("DREKO_AUDIO_OUT")) {
    // getenv cannot give null here: with an empty gCapturePath, this branch is reached only when
    // EnvSet found the variable.
    capture = gCapturePath.empty() ? std::getenv("DREKO_AUDIO_OUT") : gCapturePath;
  } else if (EnvIs("DREKO_AUDIO", "none")) {
    wantDevice = false;
  } else if (EnvIs("DREKO_AUDIO", "device")) {
    wantDevice = true;
  } else {
    // Game time and real time part under a virtual clock; without a
    // display the program is being run, not played.
    wantDevice = !EnvSet("DREKO_HEADLESS") && !EnvIs("DREKO_VIDEO", "none") && !EnvIs("DREKO_CLOCK", "virtual");
  }
  if (!capture.empty()) {
    auto writer = std::make_unique<AtomicWriter>();
    uint8_t header[kWavHeaderSize];
    // The length is not known yet, so a header for zero bytes holds the place until Close writes
    // the real one.
    WavHeader(header, format_, 0);
    if (writer->Open(capture) && writer->Write(header, sizeof header)) {
      state_->capture = std::move(writer);
      state_->capturedBytes = 0;
      state_->captureFull = false;
    } else {
      std::fprintf(stderr, "audio: cannot write the capture %s: %s\n", capture.c_str(), writer->error().c_str());
    }
  }
  state_->limiter.SetRate(format_.rate);
  state_->limiter.Reset();
  if (wantDevice) {
    std::string why;
    // On failure the device stays null, IsDevice is false and Advance takes over the mixing, so
    // streams still move on.
    state_->device = OpenAudioDevice(format_.rate, this, &why);
    // Once a run: the output opens again whenever its format changes.
    if (!state_->device && !state_->toldSoundOff) {
      std::fprintf(stderr, "Sound is off: %s\n", why.empty() ? "no sound device answered" : why.c_str());
      state_->toldSoundOff = true;
    }
  }
  carry_ = 0;
  framesMixed_ = 0;
}

// Finishes only the capture. Callers move the device out of the state first, because it has to be
// destroyed outside the lock.
void AudioOut::Close() {
  if (!state_) return;
  if (state_->capture) {
    uint8_t header[kWavHeaderSize];
    WavHeader(header, format_, state_->capturedBytes);
    AtomicWriter& w = *state_->capture;
    // Commit runs only when the final header was written in full.
    if (!(w.Seek(0) && w.Write(header, sizeof header) && w.Commit()))
      std::fprintf(stderr, "audio: cannot finish the capture %s: %s\n", w.target().c_str(), w.error().c_str());
    state_->capture.reset();
  }
}

void AudioOut::Acquire(const AudioFormat& format, bool own) {
  std::unique_ptr<AudioDevice> old;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    users_++;
    if (users_ == 1) {
      format_ = format;
      Open();
      for (AudioSource* s : state_->sources) s->SetRate(format_.rate);
      return;
    }
    // A user without own, or one asking for the format already open, just adds to the count.
    if (!own || format == format_) return;
    old = std::move(state_->device);
    Close();
  }
  // The old device's thread must be gone before the new one starts.
  old.reset();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  format_ = format;
  Open();
  for (AudioSource* s : state_->sources) s->SetRate(format_.rate);
}

// Calls beyond the last user are ignored. As in Acquire, the device leaves the state under the
// lock and is destroyed after it.
void AudioOut::Release() {
  std::unique_ptr<AudioDevice> old;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (users_ == 0) return;
    if (--users_ > 0) return;
    old = std::move(state_->device);
    Close();
  }
  old.reset();
}

// Adding a source twice has no effect. While the output is closed the source gets no rate; the
// first Acquire hands it out.
void AudioOut::AddSource(AudioSource* source) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!state_) state_ = new State;
  auto& v = state_->sources;
  if (std::find(v.begin(), v.end(), source) == v.end()) v.push_back(source);
  if (users_ > 0) source->SetRate(format_.rate);
}

void AudioOut::RemoveSource(AudioSource* source) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!state_) return;
  auto& v = state_->sources;
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

// Needs the lock and an existing state. When nobody listens, the sources only advance and out is
// left untouched.
void AudioOut::Render(int16_t* out, int32_t frames) {
  State& s = *state_;
  if (!Audible()) {
    for (AudioSource* src : s.sources) src->Mix(nullptr, frames);
    framesMixed_ += frames;
    return;
  }
  // Sources add to what is there, so the buffer must start at zero. The 32-bit sums leave headroom
  // above 16 bits until the limiter runs.
  s.mix.assign(size_t(frames) * 2, 0);
  for (AudioSource* src : s.sources) src->Mix(s.mix.data(), frames);
  bool mono = format_.channels == 1;
  bool eight = format_.bits == 8;
  for (int32_t i = 0; i < frames; i++) {
    int32_t l = s.mix[2 * i], r = s.mix[2 * i + 1];
    // Folding comes before the limiter, so the gain follows what is really heard: 1000 and 500
    // become 750 on both sides.
    if (mono) l = r = (l + r) / 2;
    s.limiter.Apply(&l, &r);
    if (eight) {
      // Keeps 16-bit scale but only 8-bit steps: 1000 becomes 3 * 256 = 768.
      l = (l >> 8) * 256;
      r = (r >> 8) * 256;
    }
    out[2 * i] = int16_t(l);
    out[2 * i + 1] = int16_t(r);
  }
  framesMixed_ += frames;
}

void AudioOut::MixFrames(int32_t frames) {
  State& s = *state_;
  s.frames.resize(size_t(kChunkFrames) * 2);
  while (frames > 0) {
    int32_t n = std::min(frames, kChunkFrames);
    Render(s.frames.data(), n);
    frames -= n;
    // The test comes after Render, so the streams keep time even when nothing is written.
    if (!s.capture || s.captureFull) continue;
    // Stereo 16-bit becomes the file's format.
    s.bytes.clear();
    // After a mono fold both sides are equal, so the left one alone is enough.
    int channels = format_.channels == 1 ? 1 : 2;
    for (int32_t i = 0; i < n; i++) {
      for (int c = 0; c < channels; c++) {
        int16_t v = s.frames[2 * i + c];
        if (format_.bits == 8) {
          // 8-bit WAV samples are unsigned around 128: 768 becomes 131 and -32512 becomes 1.
          s.bytes.push_back(uint8_t((v >> 8) + 128));
        } else {
          s.bytes.push_back(uint8_t(v));
          s.bytes.push_back(uint8_t(uint16_t(v) >> 8));
        }
      }
    }
    // A RIFF file cannot say more than 4 GB; a longer run keeps the start.
    if (uint64_t(s.capturedBytes) + s.bytes.size() > 0xFFFFFF00u) {
      s.captureFull = true;
      continue;
    }
    if (!s.capture->Write(s.bytes.data(), s.bytes.size())) {
      std::fprintf(stderr, "audio: cannot write the capture %s: %s\n", s.capture->target().c_str(),
                   s.capture->error().c_str());
      s.capture->Abort();
      // Without a capture Audible turns false, and the following chunks only advance the sources.
      s.capture.reset();
      continue;
    }
    s.capturedBytes += uint32_t(s.bytes.size());
  }
}

// Does nothing with a device, which pulls its own frames; mixing here too would run the streams
// too fast.
void AudioOut::Advance(int32_t clockUnits) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (users_ == 0 || clockUnits <= 0 || IsDevice()) return;
  // The remainder is carried so that no time is lost to rounding. At 44100 Hz one unit is 367.5
  // frames: the first call mixes 367 and carries 60, the second mixes 368 and carries 0.
  int64_t total = int64_t(clockUnits) * format_.rate + carry_;
  carry_ = int32_t(total % kClockRate);
  MixFrames(int32_t(total / kClockRate));
}

void AudioOut::RenderDevice(int16_t* out, int32_t frames) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A device already taken out of the state may still ask for frames until it is destroyed; it
  // gets silence, 4 bytes a frame.
  if (users_ == 0 || !state_ || !state_->device) {
    std::memset(out, 0, size_t(frames) * 4);
    return;
  }
  Render(out, frames);
}

}  // namespace plt
