// The General MIDI synth through FluidSynth.  Compiled only when FluidSynth
// was found.
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>

#include "platform/file.h"
#include "platform/midi.h"

namespace plt {
namespace {

// MidiSoundFont tries these from the top and takes the first that exists, so the order is the
// order of preference.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// The synth's own messages would land on the game's terminal.
void QuietSynth() {
  // A null handler makes FluidSynth drop the messages of that level.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
}

class FluidSynth : public MidiSynth {
 public:
  // The synth was built from the settings, so it goes first. Either pointer may still be null when
  // Start gave up early.
  ~FluidSynth() override {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  // The settings must be filled in before new_fluid_synth reads them. On failure the members stay
  // as they are, and the destructor frees whatever was made.
  bool Start(int32_t rate, const std::string& font) {
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", rate);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    // With this off the synth does no locking of its own, so callers must keep Send, Reset and
    // Render from overlapping.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setint(settings_, "synth.polyphony", 64);
    fluid_settings_setnum(settings_, "synth.gain", 1.0);
    synth_ = new_fluid_synth(settings_);
    return synth_ && fluid_synth_sfload(synth_, font.c_str(), 1) != FLUID_FAILED;
  }

  void Send(uint8_t status, uint8_t d1, uint8_t d2) override {
    int ch = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth_, ch, d1); break;
      case 0x90: fluid_synth_noteon(synth_, ch, d1, d2); break;
      case 0xA0: fluid_synth_key_pressure(synth_, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(synth_, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(synth_, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(synth_, ch, d1); break;
      // The bend is 14 bits with the low seven first: d1 = 0 and d2 = 0x40 give 64 << 7 = 8192,
      // the centre.
      case 0xE0: fluid_synth_pitch_bend(synth_, ch, d1 | d2 << 7); break;
      default: break;
    }
  }

  void Reset() override { fluid_synth_system_reset(synth_); }

  void Render(float* left, float* right, int32_t frames) override {
    // Two separate buffers, each written from offset 0 with a stride of 1, not one interleaved
    // buffer.
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
  }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
};

}  // namespace

std::string MidiSoundFont() {
  const char* env = std::getenv("DREKO_SOUNDFONT");
  // A variable that is set decides alone: if it names no file the result is empty, and the list is
  // not tried.
  if (env && *env) return FileExists(env) ? std::string(env) : std::string();
  for (const char* f : kSoundFonts)
    if (FileExists(f)) return f;
  return std::string();
}

std::unique_ptr<MidiSynth> CreateMidiSynth(int32_t rate) {
  auto off = [](const std::string& why) {
    std::fprintf(stderr, "Music is off: %s\n", why.c_str());
    return nullptr;
  };
  std::string font = MidiSoundFont();
  const char* named = std::getenv("DREKO_SOUNDFONT");
  if (font.empty() && named && *named)
    return off(std::string("the sound font ") + named + " (DREKO_SOUNDFONT) is not a file");
  // No variable and no font in the usual places is an ordinary setup, so music stays off without a
  // message.
  if (font.empty()) return nullptr;
  QuietSynth();
  // Looked at first: the loader of other formats that the synth tries after
  // its own complains on the terminal about a file that is neither.
  if (!fluid_is_soundfont(font.c_str())) return off("the sound font " + font + " is not a SoundFont file");
  auto synth = std::make_unique<FluidSynth>();
  if (!synth->Start(rate, font)) return off("the sound font " + font + " does not load");
  return synth;
}

}  // namespace plt
