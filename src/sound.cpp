/*
 * Plays effects, raw samples, wave files and one song at a time. A start call takes a channel,
 * locks the sample or loads a file block, hands it to the mixer and keeps the voice handle in the
 * channel. When the voice ends the mixer clears that handle, and a later sndReleaseChannels gives
 * the sample back. sndStartup must come first, since it opens the archive, allocates the song
 * buffer and starts the devices; sndShutdown undoes the channels, song and devices.
 */
#include "src/sound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/resource.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "sound.cpp";

SampleChannel gSampleChannel[kMaxSampleChannels];

int32_t FXDevice = -1;
int32_t MusicDevice = -1;
int32_t FXVolume = 220;
int32_t MusicVolume = 200;
int32_t NumVoices = 8;
int32_t NumChannels = 2;
int32_t NumBits = 1;
int32_t MixRate = 11000;
int32_t MidiPort = 0x330;
int32_t ReverseStereo = 0;
FxBlasterConfig BlasterConfig = {0x220, 6, 5, 1, 5, 0x330, 0x620};

namespace {

constexpr char kSoundArchive[] = "SOUNDS.RFF";
constexpr int32_t kSampleRate = 11025;

bool gStarted = false;
bool gNetworkGame = false;
bool gSlowSerial = false;
// Allocated from start-up to shut-down and reused by each song. A first byte of zero means no song
// is loaded; a MIDI file begins with the letter M, so a loaded one is not zero.
uint8_t* gSongBuffer = nullptr;
DictEntry* gSongEntry = nullptr;
int32_t gSongSize = 0;

// Guards both the start and the stop of the music device, so the values it reads must not change
// the answer between sndStartup and sndShutdown.
bool MusicOn() { return MusicDevice != -1 && !(gSlowSerial && gNetworkGame); }

// The end-of-voice callback: runs in the mixer and only clears the handle.
void VoiceEnded(uintptr_t value) {
  if (value) reinterpret_cast<std::atomic<int32_t>*>(value)->store(0);
}

void FxFatal() { ThrowError("%s", FX_ErrorString(FX_Error)); }
void MusicFatal() { ThrowError("%s", MUSIC_ErrorString(MUSIC_Error)); }

void sndInitFX() {
  if (FXDevice == -1) return;
  int status;
  if (FXDevice == 0 || FXDevice == 6) {
    int maxVoices, maxBits, maxChannels;
    status = FX_SetupSoundBlaster(BlasterConfig, &maxVoices, &maxBits, &maxChannels);
  } else {
    FxCardInfo info;
    status = FX_SetupCard(FXDevice, &info);
  }
  if (status != FX_Ok) return FxFatal();
  int voices = NumVoices, channels = NumChannels, bits = NumBits, rate = MixRate;
  // The slow case lowers the load through local copies, leaving the configured globals as they
  // are. Voices are only capped: 8 becomes 4, but 2 stays 2.
  if (gSlowSerial && gNetworkGame) {
    voices = std::min(NumVoices, 4);
    channels = 1;
    bits = 8;
    rate = 8000;
  }
  if (FX_Init(FXDevice, voices, channels, bits, unsigned(std::max(rate, 0))) != FX_Ok) return FxFatal();
  FX_SetVolume(FXVolume);
  if (ReverseStereo == 1) FX_SetReverseStereo(!FX_GetReverseStereo());
  if (FX_SetCallBack(VoiceEnded) != FX_Ok) FxFatal();
}

void sndInitMusic() {
  if (!MusicOn()) return;
  BlasterConfig.midi = MidiPort;
  if (FXDevice == 0 || FXDevice == 6) {
    int maxVoices, maxBits, maxChannels;
    FX_SetupSoundBlaster(BlasterConfig, &maxVoices, &maxBits, &maxChannels);
  }
  // Changes the global itself, so later readers see device 0 as well.
  if (MusicDevice == 6) MusicDevice = 0;
  if (MUSIC_Init(MusicDevice, MidiPort) != MUSIC_Ok) return MusicFatal();
  // The timbre bank is optional: without the entry the music starts with no bank registered.
  if (DictEntry* hTimbre = gSoundRes.Lookup("GMTIMBRE", "TMB"))
    MUSIC_RegisterTimbreBank(static_cast<const uint8_t*>(gSoundRes.Load(hTimbre)));
  MUSIC_SetVolume(MusicVolume);
}

void sndTermMusic() {
  if (!MusicOn()) return;
  FX_StopAllSounds();
  if (MUSIC_Shutdown() != MUSIC_Ok) MusicFatal();
}

// The flag tells what the untyped pointer is: a heap block to free, or an archive entry whose lock
// is given back. The flag is cleared with the block, or the next archive sample on this channel
// would be freed as heap memory. The voice must have stopped or ended before this.
void ReleaseSample(SampleChannel* c) {
  if (!c->sample) return;
  if (c->flags & kChannelFileBuffer) {
    CacheHeapFree(c->sample);
    c->flags &= uint8_t(~kChannelFileBuffer);
  } else {
    gSoundRes.Unlock(static_cast<DictEntry*>(c->sample));
  }
  c->sample = nullptr;
}

// The channel a new sound plays on, stopped and emptied; null when channel
// -1 finds every channel busy (the sound is dropped).
SampleChannel* TakeChannel(int32_t nChannel) {
  constexpr int kMaxChannels = kMaxSampleChannels;
  dassert(nChannel >= -1 && nChannel < kMaxChannels);
  if (nChannel == -1) {
    // Searches from the top, so the low numbers stay free longest for callers that name a channel:
    // with all free, the first sound takes 31 and the next 30. It tests the sample, not the voice,
    // so a channel whose voice has ended counts as busy until its sample is released.
    for (int i = kMaxSampleChannels - 1; i >= 0 && nChannel == -1; i--)
      if (!gSampleChannel[i].sample) nChannel = i;
    if (nChannel == -1) return nullptr;
  }
  SampleChannel* c = &gSampleChannel[nChannel];
  // Stopping comes before the release, as the mixer may still be reading the sample.
  if (c->voice > 0) sndStopChannel(c);
  ReleaseSample(c);
  return c;
}

void StartWave(SampleChannel* c, const uint8_t* data, uint32_t size, int32_t volume) {
  SoundLock lock;
  // A flag left from a looped sound would make sndStopChannel end a loop this voice does not have.
  // The file buffer flag is kept, since ReleaseSample needs it.
  c->flags &= uint8_t(~kChannelLooping);
  c->voice = FX_PlayWAV(data, size, 0, volume, volume, volume, volume, sndHandleValue(c->voice));
}

}  // namespace

bool sndReadSfx(const void* data, uint32_t size, SFX* sfx) {
  if (!data || size <= uint32_t(kSfxNameOffset)) return false;
  // Filled with zeros so that a short entry still gives a terminated name: a 23-byte entry
  // supplies three name characters and the rest stay zero.
  uint8_t raw[kSfxSize] = {};
  std::memcpy(raw, data, std::min<uint32_t>(size, kSfxSize));
  sfx->relVol = GetLE32s(raw);
  sfx->pitch = GetLE32s(raw + 4);
  sfx->pitchrange = GetLE32s(raw + 8);
  sfx->format = GetLE32s(raw + 12);
  sfx->loopStart = GetLE32s(raw + 16);
  std::memcpy(sfx->rawName, raw + kSfxNameOffset, sizeof sfx->rawName);
  sfx->rawName[8] = 0;
  return true;
}

bool sndGetSfx(int32_t soundId, SFX* sfx) {
  // Before start-up the archive is not open: nothing to find.
  if (!gStarted) return false;
  DictEntry* hEffect = gSoundRes.Lookup(soundId, "SFX");
  if (!hEffect) return false;
  // Loaded without a lock, because the fields are copied out before another entry is loaded.
  void* pEffect = gSoundRes.Load(hEffect);
  dassert(pEffect != NULL);
  return sndReadSfx(pEffect, hEffect->size, sfx);
}

int32_t sndRateOfFormat(int32_t format) {
  if (format >= 5 && format <= 8) return 22050;
  if (format >= 9 && format <= 12) return 44100;
  return 11025;
}

void sndStartup(bool networkGame, const char* archive, bool slowSerial) {
  // Both flags must be set before the devices start, as MusicOn and sndInitFX read them.
  gNetworkGame = networkGame;
  gSlowSerial = slowSerial;
  gSoundRes.Open(archive && *archive ? archive : kSoundArchive, nullptr);
  for (SampleChannel& c : gSampleChannel) {
    c.voice = 0;
    c.flags = 0;
    c.sample = nullptr;
  }
  gSongBuffer = static_cast<uint8_t*>(Resource::CacheAlloc(kMaxSongSize));
  gSongBuffer[0] = 0;
  gSongEntry = nullptr;
  gSongSize = 0;
  // Music goes first: it stores MidiPort in BlasterConfig, which sndInitFX then passes to the card
  // set-up.
  sndInitMusic();
  sndInitFX();
  // Keeps a second start-up from registering the exit handler again.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(sndShutdown);
  }
  gStarted = true;
}

void sndShutdown() {
  if (!gStarted) return;
  // Cleared first, so a repeated call, such as the exit handler after an explicit shut-down,
  // returns at once. The song is halted before its buffer is freed, because sndHaltSong writes to
  // it.
  gStarted = false;
  sndStopAll();
  sndHaltSong();
  Resource::CacheFree(gSongBuffer);
  gSongBuffer = nullptr;
  if (FX_Shutdown() != FX_Ok) FxFatal();
  sndTermMusic();
}

bool sndStarted() { return gStarted; }

void sndPlaySfx(int32_t soundId, int32_t volume, int32_t channel, bool loop) {
  if (FXDevice == -1) return;
  SFX sfx;
  // Looked up before a channel is taken, so an unknown id leaves the channel's present sound
  // playing. A missing raw sample is found only afterwards, when that sound has already been
  // stopped.
  if (!sndGetSfx(soundId, &sfx)) return;
  SampleChannel* c = TakeChannel(channel);
  if (!c) return;
  DictEntry* hRaw = gSoundRes.Lookup(sfx.rawName, "RAW");
  if (!hRaw) return;
  if (volume < 0) volume = sfx.relVol;
  // The library caps voices at 255, so only volumes below 4 are quieter.
  int32_t v = std::clamp(volume, 0, 255) * 80;
  int32_t n = int32_t(std::min<uint32_t>(hRaw->size, INT32_MAX));
  // Returns before the lock is taken, so an empty sample leaves no lock behind.
  if (n <= 0) return;
  const uint8_t* d = static_cast<const uint8_t*>(gSoundRes.Lock(hRaw));
  c->sample = hRaw;
  int32_t rate = sndRateOfFormat(sfx.format);
  SoundLock lock;
  // Only a known channel can loop: a looping sound on "any" channel could
  // never be stopped.
  if (channel != -1 && loop && sfx.loopStart >= 0 && sfx.loopStart < n) {
    c->voice = FX_PlayLoopedRaw(d, uint32_t(n), d + sfx.loopStart, d + n - 1, unsigned(rate), 0, v, v, v, v,
                                sndHandleValue(c->voice));
    c->flags |= kChannelLooping;
  } else {
    c->voice = FX_PlayRaw(d, uint32_t(n), unsigned(rate), 0, v, v, v, v, sndHandleValue(c->voice));
    c->flags &= uint8_t(~kChannelLooping);
  }
}

void sndPlaySample(const char* rawName, int32_t volume, int32_t channel) {
  if (!gStarted || FXDevice == -1 || !rawName || !*rawName) return;
  SampleChannel* c = TakeChannel(channel);
  if (!c) return;
  DictEntry* hRaw = gSoundRes.Lookup(rawName, "RAW");
  // The size is checked before the lock, since these returns do not give one back.
  if (!hRaw || hRaw->size == 0 || hRaw->size > INT32_MAX) return;
  const uint8_t* d = static_cast<const uint8_t*>(gSoundRes.Lock(hRaw));
  c->sample = hRaw;
  SoundLock lock;
  c->flags &= uint8_t(~kChannelLooping);
  c->voice = FX_PlayRaw(d, hRaw->size, kSampleRate, 0, volume, volume, volume, volume, sndHandleValue(c->voice));
}

void sndPlayWave(int32_t waveId, int32_t volume, int32_t channel) {
  if (!gStarted || FXDevice == -1) return;
  SampleChannel* c = TakeChannel(channel);
  if (!c) return;
  DictEntry* hWave = gSoundRes.Lookup(waveId, "WAV");
  if (!hWave) return;
  const uint8_t* d = static_cast<const uint8_t*>(gSoundRes.Lock(hWave));
  c->sample = hWave;
  StartWave(c, d, hWave->size, volume);
}

void sndPlayWaveFile(const char* fileName, int32_t volume, int32_t channel) {
  if (!gStarted || FXDevice == -1 || !fileName) return;
  SampleChannel* c = TakeChannel(channel);
  if (!c) return;
  long long size = plt::FileLength(fileName);
  if (size <= 0 || size > INT32_MAX) return;
  void* block = CacheHeapAlloc(int32_t(size));
  if (!block) return;
  // The channel does not own the block yet, so a failed read has to free it here.
  if (!ReadFileBytes(fileName, block, int32_t(size))) {
    CacheHeapFree(block);
    return;
  }
  c->sample = block;
  // Set together with the pointer, or ReleaseSample would take the block for an archive entry.
  c->flags |= kChannelFileBuffer;
  StartWave(c, static_cast<const uint8_t*>(block), uint32_t(size), volume);
}

void sndStopChannel(SampleChannel* c) {
  // Read once, because the mixer may clear the handle between the two tests. The sample stays
  // held; releasing it is left to the caller or to sndReleaseChannels.
  int32_t voice = c->voice;
  if (c->flags & kChannelLooping) {
    if (voice > 0) FX_EndLooping(voice);
    c->flags &= uint8_t(~kChannelLooping);
  }
  if (voice > 0) FX_StopSound(voice);
}

void sndStopAll() {
  if (FXDevice == -1) return;
  for (SampleChannel& c : gSampleChannel) {
    sndStopChannel(&c);
    ReleaseSample(&c);
  }
}

void sndReleaseChannels() {
  // Time advances first, so a voice that ends in this step has its sample released in the same
  // call.
  if (gStarted) FX_AdvanceGameTime(kSoundTickClock);
  for (SampleChannel& c : gSampleChannel)
    if (c.voice <= 0 && c.sample) ReleaseSample(&c);
}

void sndPlaySong(const char* songName, bool loop) {
  if (!MusicOn() || !gSongBuffer) return;
  // Done before the name is checked, so an unknown or oversized song also ends the old one.
  if (gSongBuffer[0]) sndHaltSong();
  if (!songName || !*songName) return;
  DictEntry* hSong = gSoundRes.Lookup(songName, "MID");
  if (!hSong || hSong->size == 0 || hSong->size > uint32_t(kMaxSongSize)) return;
  gSoundRes.Read(hSong, gSongBuffer);
  gSongEntry = hSong;
  gSongSize = int32_t(hSong->size);
  // Set again because sndFadeSong may have taken the volume down to 0.
  MUSIC_SetVolume(MusicVolume);
  MUSIC_PlaySong(gSongBuffer, uint32_t(gSongSize), loop ? 1 : 0);
}

void sndHaltSong() {
  if (!MusicOn() || !gSongBuffer) return;
  MUSIC_StopSong();
  gSongEntry = nullptr;
  gSongSize = 0;
  gSongBuffer[0] = 0;
}

bool sndSongPlaying() { return MusicOn() && MUSIC_SongPlaying(); }

void sndFadeSong(int32_t milliseconds) {
  // Only the volume falls: the song stays loaded until sndHaltSong or the next sndPlaySong.
  if (MusicOn()) MUSIC_FadeVolume(0, milliseconds);
}

void sndSetMusicVolume(int32_t volume) {
  // With music off the new volume is not stored either, so MusicVolume keeps its old value.
  if (!MusicOn()) return;
  MusicVolume = volume;
  MUSIC_SetVolume(volume);
}

void sndSetFXVolume(int32_t volume) {
  if (FXDevice == -1) return;
  FXVolume = volume;
  FX_SetVolume(volume);
}

namespace {

void SetEcho(bool on, int32_t delay) {
  // Device 8 gets no echo calls, just like no device at all.
  if (FXDevice == -1 || FXDevice == 8) return;
  if (!on) {
    FX_SetFastReverb(0);
    return;
  }
  FX_SetFastReverb(1);
  MV_SetReverbDelay(delay);
}

}  // namespace

// Both echoes share one reverb and differ only in delay, 10 against 20, so the later call wins and
// switching either off ends the other too.
void sfxSetEchoShort(bool on) { SetEcho(on, 10); }
void sfxSetEchoLong(bool on) { SetEcho(on, 20); }
