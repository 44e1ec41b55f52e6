// The real output device behind AudioOut: it pulls 16-bit stereo frames
// through AudioOut::RenderDevice from its own thread.  Built on SDL2 when it
// is found; elsewhere no device ever opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plt {

class AudioOut;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
};

// Null when no device answers, with *why saying why in a few words; the
// sound library's own messages about it are held back where it allows.
// Closing (destroying) waits for the device's thread, so the caller must not
// hold the output's lock then.
std::unique_ptr<AudioDevice> OpenAudioDevice(int32_t rate, AudioOut* out, std::string* why);

}  // namespace plt
