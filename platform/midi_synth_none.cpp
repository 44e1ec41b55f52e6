/*
 * Without DREKO_HAVE_FLUIDSYNTH, supplies no synth and an empty font name.
 */
#include "platform/midi.h"

#ifndef DREKO_HAVE_FLUIDSYNTH
namespace plt {

std::unique_ptr<MidiSynth> CreateMidiSynth(int32_t) { return nullptr; }
std::string MidiSoundFont() { return std::string(); }

}  // namespace plt
#endif
