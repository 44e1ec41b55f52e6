/*
 * Without DREKO_HAVE_SDL2 every request for a device fails with a reason.
 */
#include "platform/audio_device.h"

#ifndef DREKO_HAVE_SDL2
namespace plt {

std::unique_ptr<AudioDevice> OpenAudioDevice(int32_t, AudioOut*, std::string* why) {
  *why = "this build has no sound device (SDL2 was not found)";
  return nullptr;
}

}  // namespace plt
#endif
