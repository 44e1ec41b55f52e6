// The sound library that the game and setup call, our own: a software mixer
// of digital voices (FX_, MV_), a General MIDI song player (MUSIC_) and the
// one output they share (platform/audio_out.h).
//
// - Call every routine from the program's main thread.  The mixing runs in
//   the output device's thread, or inside FX_AdvanceGameTime for the null and
//   capture outputs.  MV_Lock holds the mixing off (it nests), so several
//   changes reach the mix together.
// - A voice plays the caller's bytes in place: they must stay valid until its
//   end-of-voice callback has run.  RAW data is unsigned 8-bit mono.
// - Handles are positive and increase by one per start, so a stale handle
//   never reaches a newer voice; calls with a stale handle do nothing and
//   return FX_Warning.  A start that fails returns FX_Error or FX_Warning
//   (both below 1) and FX_ErrorString(FX_Error) says why.
// - The end-of-voice callback runs exactly once per started voice: when it
//   plays out, when it is stopped or stolen, and at FX_Shutdown.  It runs with
//   the mixer lock held, in whichever thread ended the voice, and must do no
//   more than store a value.
// - Volumes, pans and priorities are clamped to 0..255.  A stereo output uses
//   left and right, a mono output the volume; reverse stereo swaps the sides.
// - With every voice busy a start steals the voice of lowest priority (the
//   oldest among equals) when that priority is not above its own, else fails.
// - Music: standard MIDI files, format 0 or 1, through a General MIDI synth
//   when one is available (MUSIC_SynthAvailable); without one songs still run
//   their course in time, silently.  Fades run in output time.
#pragma once

#include <cstdint>

enum { FX_Warning = -2, FX_Error = -1, FX_Ok = 0 };
enum { MUSIC_Warning = -2, MUSIC_Error = -1, MUSIC_Ok = 0 };

// Card numbers 0..12 all select the software mixer; setup's 13 is "none".
constexpr int kFxCardCount = 13;
constexpr int kFxMaxVoices = 32;

// A Sound Blaster's settings, in setup's order.  Types 1..6; type 6 reports
// 16-bit stereo, 2, 4 and 5 8-bit stereo, 1 and 3 8-bit mono.
struct FxBlasterConfig {
  int32_t address, type, interrupt, dma8, dma16, midi, emu;
};

struct FxCardInfo {
  int32_t maxVoices, maxSampleBits, maxChannels;
};

// What FX_Init settled on: the voice count, 1 or 2 channels, 8 or 16 bits
// (any request other than 8 mixes 16) and the rate in Hz.
struct FxMixFormat {
  int32_t voices, channels, bits, rate;
};

int FX_SetupSoundBlaster(FxBlasterConfig blaster, int* maxVoices, int* maxSampleBits, int* maxChannels);
int FX_SetupCard(int card, FxCardInfo* info);
// voices 1..32; rate clamped to 4000..48000.  Opens the output.
int FX_Init(int card, int voices, int channels, int bits, unsigned mixRate);
// Stops every voice (callbacks run) and releases the output.
int FX_Shutdown();
// FX_Error gives the text of the last error.
const char* FX_ErrorString(int code);
int FX_GetMixFormat(FxMixFormat* format);

// The routine called with a voice's callback value when it ends; null none.
int FX_SetCallBack(void (*function)(uintptr_t callbackValue));
// 0..255, the level of all voices together.
void FX_SetVolume(int volume);
int FX_GetVolume();
void FX_SetReverseStereo(int on);
int FX_GetReverseStereo();
// Echo of the whole mix: level 0 off, level n feeds back 1/2^n (n up to 8).
void FX_SetFastReverb(int level);
// The echo's delay in hundredths of a second, 1..100.
void MV_SetReverbDelay(int delay);

// pitchOffset is in hundredths of a semitone; the rate is the sample's own.
int FX_PlayRaw(const uint8_t* data, uint32_t length, unsigned rate, int pitchOffset, int vol, int left, int right,
               int priority, uintptr_t callbackValue);
// After length bytes the voice goes on from loopStart through loopEnd
// (inclusive) until FX_EndLooping; loopEnd must lie within the first length
// bytes and loopStart at or before it (it may lie before data, inside the
// caller's same sample).  A bad pair plays the sound once.
int FX_PlayLoopedRaw(const uint8_t* data, uint32_t length, const uint8_t* loopStart, const uint8_t* loopEnd,
                     unsigned rate, int pitchOffset, int vol, int left, int right, int priority,
                     uintptr_t callbackValue);
// RIFF WAVE, PCM 8 or 16 bits, mono or stereo; the chunk sizes are checked
// against length.
int FX_PlayWAV(const uint8_t* data, uint32_t length, int pitchOffset, int vol, int left, int right, int priority,
               uintptr_t callbackValue);
// Creative Voice File: its first block of sound data.
int FX_PlayVOC(const uint8_t* data, uint32_t length, int pitchOffset, int vol, int left, int right, int priority,
               uintptr_t callbackValue);

int FX_SoundActive(int handle);
int FX_SoundsPlaying();
int FX_StopSound(int handle);
int FX_StopAllSounds();
int FX_EndLooping(int handle);
int FX_SetPan(int handle, int vol, int left, int right);
int FX_SetFrequency(int handle, unsigned rate);

// Null and capture outputs mix this much game time, in 120ths of a second
// (the remainder carries to the next call); a real device mixes on its own
// and ignores it.
void FX_AdvanceGameTime(int32_t clockUnits);

void MV_Lock();
void MV_Unlock();

// card 0..12.  Opens the output (44100 Hz stereo unless FX_Init set it).
int MUSIC_Init(int card, int port);
int MUSIC_Shutdown();
const char* MUSIC_ErrorString(int code);
void MUSIC_SetVolume(int volume);
int MUSIC_GetVolume();
// The song is copied; a bad file gives MUSIC_Error and plays nothing.
int MUSIC_PlaySong(const uint8_t* song, uint32_t length, int loop);
void MUSIC_StopSong();
int MUSIC_SongPlaying();
// Setup asks the MIDI layer directly; the same answer.
int MIDI_SongPlaying();
// From the current volume to the given one over the time (0: at once).
void MUSIC_FadeVolume(int toVolume, int milliseconds);
int MUSIC_FadeActive();
// Accepted for the cards that need one; the synth has its own instruments.
void MUSIC_RegisterTimbreBank(const uint8_t* bank);
// Where the song is and how long it lasts, in milliseconds.
int32_t MUSIC_SongPosition();
int32_t MUSIC_SongLength();
// True when songs are heard: a synth is built in and its sound font found.
int MUSIC_SynthAvailable();
