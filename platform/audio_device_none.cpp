#include "platform/audio_device.h"

#ifndef DREKO_HAVE_SDL2
namespace plt {

std::unique_ptr<AudioDevice> OpenAudioDevice(int32_t, AudioOut*) { return nullptr; }

}  // namespace plt
#endif
