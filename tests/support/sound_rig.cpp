/*
 * Builds a small sound archive in a temporary folder, starts the sound modules on it with the null
 * output, and later takes everything down again. The constructor writes a descriptor and a sample
 * entry for each id, sets the global sound settings and then starts sound. Ticks drives the
 * modules by hand, and Finish stops them and restores the settings. All of it works on globals, so
 * two rigs must not overlap.
 */
#include "tests/support/sound_rig.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio_out.h"
#include "src/asound.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/sound.h"

namespace {

std::string Descriptor(const SoundRigSample& s) {
  // Zero-filled, so the bytes not set below stay 0 and the name copied without a terminator is
  // padded.
  std::string d(kSfxSize, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(d.data());
  PutLE32(p, uint32_t(s.relVol));
  PutLE32(p + 4, uint32_t(s.pitch));
  PutLE32(p + 12, uint32_t(s.format));
  PutLE32(p + 16, uint32_t(s.loopStart));
  std::string name = SoundRig::SampleName(s.id);
  std::memcpy(p + kSfxNameOffset, name.data(), name.size());
  return d;
}

// Destroys and rebuilds the global in place, so that no entry of an earlier archive remains.
void ResetSoundArchive() {
  gSoundRes.~Resource();
  new (&gSoundRes) Resource();
}

std::vector<SoundRigSample> Silent(std::initializer_list<int32_t> ids) {
  std::vector<SoundRigSample> samples;
  for (int32_t id : ids) samples.push_back({id, std::string(64, char(0x80))});
  return samples;
}

}  // namespace

SoundRig::SoundRig(std::initializer_list<int32_t> ids) : SoundRig(Silent(ids)) {}

SoundRig::SoundRig(const std::vector<SoundRigSample>& samples, const SoundRigOptions& options) {
  // Made only when no heap is installed; it is kept for later rigs, not freed by this one.
  if (!Resource::heap) Resource::heap = new QHeap(64 << 20);
  std::vector<RffTestEntry> entries = options.entries;
  for (const SoundRigSample& s : samples) {
    entries.push_back({std::to_string(s.id), "SFX", Descriptor(s), kDictId, s.id});
    entries.push_back({SampleName(s.id), "RAW", s.data});
  }
  dir_.Write("SOUNDS.RFF", BuildRff(entries));
  ResetSoundArchive();
  plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
  plt::SetAudioCapture(options.capture ? dir_.File("mix.wav") : std::string());
  FXDevice = options.fxDevice;
  MusicDevice = options.musicDevice;
  MixRate = options.mixRate;
  NumVoices = options.voices;
  NumChannels = options.channels;
  NumBits = 16;
  FXVolume = 255;
  MusicVolume = 255;
  ReverseStereo = 0;
  Doppler = 1;
  sfxInit();
  sfxSetListener(nullptr);
  sndStartup(options.networkGame, dir_.File("SOUNDS.RFF").c_str(), options.slowSerial);
}

SoundRig::~SoundRig() { Finish(); }

void SoundRig::Ticks(int n) {
  for (int i = 0; i < n; i++) {
    sndReleaseChannels();
    ambientProcess();
    sfxUpdate3D();
  }
}

Heard SoundRig::Finish() {
  // The destructor calls this too: after a test's own call, a second one does nothing and returns
  // an empty result.
  if (finished_) return Heard{};
  finished_ = true;
  sfxStopAll();
  ambientStopAll();
  sndShutdown();
  plt::SetAudioCapture(std::string());
  // The settings as the game has them before its configuration is read.
  FXDevice = MusicDevice = -1;
  MixRate = 11000;
  NumVoices = 8;
  NumChannels = 2;
  NumBits = 1;
  FXVolume = 220;
  MusicVolume = 200;
  ResetSoundArchive();
  return ReadCapture(dir_.File("mix.wav"));
}

std::vector<int32_t> SoundRig::VoiceIds() const {
  std::vector<int32_t> ids;
  for (int i = 0; i < gVoiceCount; i++) ids.push_back(gVoiceTable[i]->soundId);
  return ids;
}

int32_t SoundRig::ChannelId(int channel) const {
  const SampleChannel& c = gSampleChannel[channel];
  // For a file buffer, sample is not read as a dictionary entry, so it gives -1 too.
  if (!c.sample || (c.flags & kChannelFileBuffer)) return -1;
  const DictEntry* h = static_cast<const DictEntry*>(c.sample);
  // A name of eight characters has no terminator: "S1234567" fills the field and gives 1234567.
  std::string name(h->name, strnlen(h->name, sizeof h->name));
  return name.size() > 1 && name[0] == 'S' ? std::atoi(name.c_str() + 1) : -1;
}
