// The audio device through SDL2.  Compiled only when SDL2 was found.
#include <SDL.h>

#include "platform/audio_device.h"
#include "platform/audio_out.h"

namespace plt {
namespace {

class SdlAudioDevice : public AudioDevice {
 public:
  explicit SdlAudioDevice(SDL_AudioDeviceID id) : id_(id) {}
  ~SdlAudioDevice() override {
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  SDL_AudioDeviceID id_;
};

void Pull(void* userdata, Uint8* stream, int len) {
  static_cast<AudioOut*>(userdata)->RenderDevice(reinterpret_cast<int16_t*>(stream), len / 4);
}

}  // namespace

std::unique_ptr<AudioDevice> OpenAudioDevice(int32_t rate, AudioOut* out) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // About 25 ms a buffer: short enough for shots to sound on time.
  want.samples = rate <= 24000 ? 512 : 1024;
  want.callback = Pull;
  want.userdata = out;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(id, 0);
  return std::make_unique<SdlAudioDevice>(id);
}

}  // namespace plt
