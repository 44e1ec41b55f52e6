// Positional sound: sounds at a point of the world or on a sprite, heard by
// two ears beside the listener.  Per ear: a volume from distance and
// direction, a start delay from the ear's distance and, with the Doppler
// option on, a pitch from the source's and the ear's movement (two voices per
// sound); with it off one stereo voice.
//
// - The records never move: the mixer holds the address of their handles.
//   The active ones are the first gVoiceCount entries of gVoiceTable; a record
//   leaves by swapping places with the last.
// - At most 256 sounds at once; more are not started.  A record whose voices
//   ended is freed by the next sfxUpdate3D, a stopped one at once.
// - Bound sounds (a sprite and a channel >= 0) follow their sprite slot; a
//   sound started with channel -1 stays where it started.  Sounds at a point
//   and unbound ones carry channel -1, so no channel search finds them.
// - The listener is a sprite the shell names (the local player's); until it
//   does, the ears stand at the origin facing angle 0.
// - Start and stop calls do nothing with FXDevice -1, after the descriptor
//   lookups (a negative id at a point is fatal even then).
#pragma once

#include <atomic>
#include <cstdint>

struct DictEntry;
struct SpriteRec;

constexpr int kMaxVoices3D = 256;
// Map units a tick: sound crosses this much of the world in 1/30 s.
constexpr int32_t kSoundSpeed = 5853;

struct Voice3D {
  std::atomic<int32_t> left{0};   // the left ear's voice, or the only one
  std::atomic<int32_t> right{0};  // the right ear's voice; 0 with Doppler off
  DictEntry* sample = nullptr;    // locked while the record is in use
  int32_t soundId = 0;
  SpriteRec* sprite = nullptr;  // followed; null at a point or unbound
  SpriteRec* source = nullptr;  // started on, bound or not
  int32_t channel = -1;
  int32_t pitch = 0;   // Hz
  int32_t volume = 0;  // the descriptor's relVol
  int32_t x = 0, y = 0, z = 0;
  int32_t prevX = 0, prevY = 0, prevZ = 0;
  int32_t sector = -1;
  int32_t format = 0;
};

extern Voice3D* gVoiceTable[kMaxVoices3D];
extern int32_t gVoiceCount;

// The [Options] setting: two voices with delay and Doppler pitch.
extern uint8_t Doppler;

// What the ears make of a voice.
struct EarMix {
  int32_t leftVol, rightVol;    // may exceed 255; the library clamps
  int32_t leftSkip, rightSkip;  // bytes to skip: the nearer ear starts later in the sample
  int32_t leftPitch, rightPitch;
};

void sfxInit();
// Places the ears at once, with no speed yet; null: the origin.
void sfxSetListener(SpriteRec* listener);
SpriteRec* sfxListener();
void sfxCalcEars(const Voice3D& voice, EarMix* mix);

void sfxStartAtPoint(int32_t x, int32_t y, int32_t z, int32_t soundId, int32_t sector);
// channel -1: unbound one-shot; >= 0 bound.  flags: 1 any sprite's voice on
// the channel counts, 2 a running voice of the same sound keeps playing, 4
// any running voice of the channel keeps playing.
void sfxStartOnSprite(SpriteRec* sprite, int32_t soundId, int32_t channel, int32_t flags);
// The last started bound sound of the sprite that matches; -1 matches any
// channel or sound.
void sfxStopSpriteSound(SpriteRec* sprite, int32_t channel, int32_t soundId);
// Every sound started on the sprite, bound or not.
void sfxStopAllSpriteSounds(SpriteRec* sprite);
void sfxStopAll();
// Once a tick, after ambientProcess.
void sfxUpdate3D();
