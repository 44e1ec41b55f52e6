// Services of the game-world modules that arrive after the level logic: the
// sequence player, the callback table, the effect pool and the gibs.  Until
// those modules exist, recording stand-ins in src/doubles/world_doubles.cpp
// answer; each module takes its declarations over when it is built.
#pragma once

#include <cstdint>

// ---- Callback table ----
constexpr int kCallbackMax = 22;
using CallbackFunc = void (*)(int nIndex);
// Routine numbers are stored in queued events and so in saved games.
extern CallbackFunc gCallback[kCallbackMax];

// ---- Sequences ----
using SeqClientFunc = void (*)(int nXIndex);
// Appends a client and returns its number.
int seqAddClient(SeqClientFunc client);
// Object type 0 wall, 3 sprite, 6 sector...; client -1 for none.
void seqStart(int nSeq, int nType, int nXIndex, int nClient);

// ---- Effects and gibs ----
struct EffectPool {
  // The effect's sprite or -1; lifetime 0 takes the type's.
  static int Spawn(int type, int nSector, int32_t x, int32_t y, int32_t z, int32_t lifetime);
};
struct GibVector {
  int32_t x, y, z;
};
void ScatterWallGibs(int nWall, int nGibType, const GibVector* velocity);
