// The one audio output of the program and the streams mixed into it (the
// digital voices, the music and CD audio).
//
// The output is opened by its first user and closed by its last.  It has one
// format: the rate, 1 or 2 channels and 8 or 16 bits; the digital mixer sets
// it, other users take what is open (44100 Hz stereo 16-bit when they open
// it).  Streams always mix 16-bit stereo at the output's rate; the output
// then folds to mono and drops to 8 bits when its format says so.
//
// Three kinds of output:
// - device: SDL2 audio, mixed in SDL's thread;
// - null: no sound; FX_AdvanceGameTime mixes by game time, so voices end and
//   callbacks run at fixed points of the game, in the main thread;
// - capture: a null output that also writes the mix into a WAV file.
// Which one: SetAudioOutputMode, else the run controls: DREKO_AUDIO_OUT names
// a capture file; DREKO_AUDIO=none or =device asks for one; otherwise a
// device when a window could be shown (DREKO_HEADLESS unset, DREKO_VIDEO not
// "none") and the clock is real (DREKO_CLOCK not "virtual"), and null when
// no device opens.  Tests ask for Null.
//
// The lock is recursive and held while the output mixes; a stream's Mix and
// SetRate always run under it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace plt {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds frames of 16-bit-scale stereo (left, right interleaved) into mix.
  // A null mix means nobody listens: advance time only.
  virtual void Mix(int32_t* mix, int32_t frames) = 0;
  // The output now runs at this rate.
  virtual void SetRate(int32_t rate) { (void)rate; }
};

struct AudioFormat {
  int32_t rate = 44100;
  int32_t channels = 2;
  int32_t bits = 16;
  bool operator==(const AudioFormat&) const = default;
};

enum class AudioOutputMode { Auto, Null, Device };

// For the next opening of the output.
void SetAudioOutputMode(AudioOutputMode mode);
// A capture file for the next opening; empty: DREKO_AUDIO_OUT decides.
void SetAudioCapture(const std::string& path);

class AudioOut {
 public:
  static AudioOut& Get();

  std::recursive_mutex& mutex() { return mutex_; }

  // Opens the output for one more user.  With own set (the digital mixer) the
  // output takes this format, reopening when it differs; otherwise an open
  // output is taken as it is.
  void Acquire(const AudioFormat& format, bool own);
  void Release();
  bool IsOpen() const { return users_ > 0; }
  AudioFormat format() const { return format_; }
  // A device plays or a file records: the streams must really mix.
  bool Audible() const;
  bool IsDevice() const;
  bool IsCapturing() const;

  void AddSource(AudioSource* source);
  void RemoveSource(AudioSource* source);

  // Null and capture outputs: mixes clockUnits / 120 seconds.
  void Advance(int32_t clockUnits);
  // Frames mixed since the output opened.
  int64_t FramesMixed() const { return framesMixed_; }

  // The device's pull: frames of 16-bit stereo.  Takes the lock.
  void RenderDevice(int16_t* out, int32_t frames);

 private:
  AudioOut() = default;
  void Open();
  void Close();
  void Render(int16_t* out, int32_t frames);
  void MixFrames(int32_t frames);

  std::recursive_mutex mutex_;
  int32_t users_ = 0;
  AudioFormat format_;
  struct State;
  State* state_ = nullptr;
  int32_t carry_ = 0;  // clock units x rate not yet mixed, in 120ths
  int64_t framesMixed_ = 0;
};

// Holds the output's lock for a scope.
class AudioLock {
 public:
  AudioLock() : lock_(AudioOut::Get().mutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

}  // namespace plt
