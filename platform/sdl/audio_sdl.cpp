// The audio device through SDL2.  Compiled only when SDL2 was found.
#include <SDL.h>
#include <dlfcn.h>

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

// ALSA writes every step of a failed device search to standard error, eight
// lines an attempt on a machine without a sound card.  While SDL looks for
// the device they are held back (SDL's own error says why in one line);
// later ones, while sound plays, are printed again.  SDL loads ALSA itself,
// by its name, so the handler is set in the same library when it is there.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void AlsaSilent(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
 public:
  QuietAlsa() {
    if (Set()) Set()(AlsaSilent);
  }
  ~QuietAlsa() {
    if (Set()) Set()(nullptr);  // ALSA's own handler again
  }

 private:
  static AlsaSetErrorHandler Set() {
    // Loaded once and kept, so that the handler stays in the library SDL uses.
    static const AlsaSetErrorHandler set = [] {
      void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
      return alsa ? reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
    }();
    return set;
  }
};

}  // namespace

std::unique_ptr<AudioDevice> OpenAudioDevice(int32_t rate, AudioOut* out, std::string* why) {
  QuietAlsa quiet;
  // The audio starts SDL's events too: the signals stay the game's (window_sdl.cpp).
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return nullptr;
  }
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
    *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(id, 0);
  return std::make_unique<SdlAudioDevice>(id);
}

}  // namespace plt
