// Ambient sound generators: sprites on status list 12 whose looping sound
// swells as the listener comes near.  Generators of one sound share one of
// 16 channels, and their volumes add.
//
// A generator's X-sprite: param1 the distance of full volume, param2 the
// distance of silence, param3 the sound id, param4 the full volume; its state
// says whether it sounds and its motion value scales it while switching.
// ambientInit stores the generator's channel in the sprite's owner field (-1
// none).  A generator whose descriptor or sample is missing ends the level's
// start with a fatal error; one with no channel (16 sounds already, an empty
// sample, param1 not below param2) stays silent.  The listener is sfx.h's.
#pragma once

#include <atomic>
#include <cstdint>

struct DictEntry;

constexpr int kMaxAmbChannels = 16;
constexpr int kStatAmbience = 12;

struct AmbientChannel {
  std::atomic<int32_t> voice{0};
  int32_t volume = 0;  // summed over this tick's generators
  int32_t soundId = 0;
  DictEntry* sample = nullptr;
  const uint8_t* data = nullptr;  // locked
  int32_t size = 0;
  int32_t format = 0;
};

extern AmbientChannel gAmbChannels[kMaxAmbChannels];
extern int32_t gAmbChannelCount;

// At level start and after a game is loaded.
void ambientInit();
// Once a tick, before sfxUpdate3D.
void ambientProcess();
void ambientStopAll();
