// Standard MIDI files and the synth that sounds them.
//
// ParseMidiSong reads format 0 and 1 files (format 2 is refused), with
// metrical or SMPTE time, every chunk and event length checked against the
// bytes given.  The song becomes one list of channel messages in time order
// (ties keep track order, then file order), each stamped in microseconds
// through the tempo map; system exclusive and meta events other than tempo
// and end of track are dropped.
//
// A MidiSynth turns channel messages into stereo float samples at the rate
// it was made for.  CreateMidiSynth gives none when no synth is built in or
// no General MIDI sound font is found (DREKO_SOUNDFONT names one; else the
// distribution's usual places); a font named that is no file, or one that
// does not load, is said on standard error ("Music is off: ...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plt {

struct MidiEvent {
  int64_t time;  // microseconds from the start
  uint8_t status, data1, data2;
};

struct MidiSong {
  std::vector<MidiEvent> events;
  int64_t length = 0;  // microseconds, to the last event or end of track
};

bool ParseMidiSong(const uint8_t* data, size_t size, MidiSong* song, std::string* error);

class MidiSynth {
 public:
  virtual ~MidiSynth() = default;
  virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Every note off and every controller back to its start value.
  virtual void Reset() = 0;
  // Writes (not adds) frames into left and right, full scale 1.0.
  virtual void Render(float* left, float* right, int32_t frames) = 0;
};

std::unique_ptr<MidiSynth> CreateMidiSynth(int32_t rate);
// The sound font CreateMidiSynth would load; empty when none is found or no
// synth is built in.
std::string MidiSoundFont();

}  // namespace plt
