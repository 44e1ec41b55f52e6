// The game's sound module: the sound archive, the digital and the music
// device, 32 sample channels for sounds that have no place in the world, the
// level's song, the volumes and the echo.  Positional and ambient sounds are
// sfx.h and asound.h; they share the archive and the device.
//
// - Everything runs in the main thread.  The one thing the mixer changes is a
//   voice handle: when a voice ends it stores 0 into the handle whose address
//   was its callback value.  Handles are atomics, and every start stores its
//   new handle under SoundLock, so a voice that ends at once is never
//   recorded as playing.
// - A channel keeps its sample locked until the tick after its voice ended
//   (sndReleaseChannels), so the mixer never reads freed data.
// - Missing descriptors and samples play nothing; before sndStartup nothing
//   is found, so every sound is missing.  Device errors at start-up
//   and shut-down are fatal with the sound library's text.
// - With FXDevice -1 every call that starts or stops a voice returns at once;
//   music is off with MusicDevice -1, or with the 8250 option in a network
//   game.
// - The null and capture outputs mix by game time: sndReleaseChannels, run
//   once a tick, advances them by one tick first.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio.h"

struct DictEntry;

constexpr int kMaxSampleChannels = 32;
constexpr int kMaxSongSize = 65535;
// Game clock units (1/120 s) in one game tick.
constexpr int kSoundTickClock = 4;

// The sound descriptor, an "SFX" entry of 29 little-endian bytes.
struct SFX {
  int32_t relVol;      // 0..255
  int32_t pitch;       // 16.16, 0x10000 the recorded pitch
  int32_t pitchrange;  // not used by the game
  int32_t format;      // sample rate code; 1 also selects the slower ear delay
  int32_t loopStart;   // byte offset, -1 no loop
  char rawName[9];     // the "RAW" entry
};
constexpr int kSfxSize = 29;
constexpr int kSfxNameOffset = 20;

// From an entry's bytes.  An entry may end inside the name (the archive
// tool's data statements write no padding), but must hold its five numbers
// and at least the name's first byte; the name is cut at 8 characters.
bool sndReadSfx(const void* data, uint32_t size, SFX* sfx);
// The descriptor of an id in the sound archive; false when it is missing or
// too short.
bool sndGetSfx(int32_t soundId, SFX* sfx);
// 0..4 11025 Hz, 5..8 22050, 9..12 44100, anything else 11025.
int32_t sndRateOfFormat(int32_t format);

enum : uint8_t {
  kChannelLooping = 0x01,
  kChannelFileBuffer = 0x02,  // sample is a block of the resource heap
};

struct SampleChannel {
  std::atomic<int32_t> voice{0};  // <= 0: none or ended
  uint8_t flags = 0;
  void* sample = nullptr;         // the locked DictEntry, or the file buffer; null: free
};
extern SampleChannel gSampleChannel[kMaxSampleChannels];

// Device settings, read from the configuration file by the shell (card
// numbers 0..12, -1 none).
extern int32_t FXDevice;
extern int32_t MusicDevice;
extern int32_t FXVolume;
extern int32_t MusicVolume;
extern int32_t NumVoices;
extern int32_t NumChannels;
extern int32_t NumBits;
extern int32_t MixRate;
extern int32_t MidiPort;
extern int32_t ReverseStereo;
extern FxBlasterConfig BlasterConfig;

// archive: the snd option's name (null: "SOUNDS.RFF"); slowSerial: the 8250
// option.  Registers sndShutdown to run at exit.
void sndStartup(bool networkGame, const char* archive = nullptr, bool slowSerial = false);
// Runs once after each start-up; stops and releases every channel first.
void sndShutdown();
bool sndStarted();

// volume: negative uses the descriptor's; 80 per step, so 4 and above play
// at full volume.  channel -1 takes a free channel (none free: the sound is
// dropped); only a channel number with loop set loops.
void sndPlaySfx(int32_t soundId, int32_t volume, int32_t channel, bool loop);
// At 11025 Hz, the volume as given.
void sndPlaySample(const char* rawName, int32_t volume, int32_t channel);
void sndPlayWave(int32_t waveId, int32_t volume, int32_t channel);
void sndPlayWaveFile(const char* fileName, int32_t volume, int32_t channel);
void sndStopChannel(SampleChannel* channel);
void sndStopAll();
// Once a tick.
void sndReleaseChannels();

// A song of at most 65535 bytes; a null or empty name only halts the old one.
void sndPlaySong(const char* songName, bool loop);
void sndHaltSong();
bool sndSongPlaying();
void sndFadeSong(int32_t milliseconds);
void sndSetMusicVolume(int32_t volume);
void sndSetFXVolume(int32_t volume);

void sfxSetEchoShort(bool on);
void sfxSetEchoLong(bool on);

// The callback value that makes the end of a voice clear this handle.
inline uintptr_t sndHandleValue(std::atomic<int32_t>& handle) { return reinterpret_cast<uintptr_t>(&handle); }

// Holds the mixer off while several voices change together.
class SoundLock {
 public:
  SoundLock() { MV_Lock(); }
  ~SoundLock() { MV_Unlock(); }
  SoundLock(const SoundLock&) = delete;
  SoundLock& operator=(const SoundLock&) = delete;
};
