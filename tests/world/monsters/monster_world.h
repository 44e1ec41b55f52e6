// Helpers of the monster kinds' tests over the AI tests' world: a long hall,
// a dude put into a state with a target, the generator seeded for a draw and
// the spy's records of one dude's attacks.
#pragma once

#include <cstdint>
#include <vector>

#include "src/ai.h"
#include "src/lib/random.h"
#include "tests/world/ai/ai_world.h"

// A square hall 16384 on a side from (0, 8192) (floor 0, ceiling -32768), apart from the
// fixture's room.
inline int Hall(AiWorld& w) { return w.AddRoom(0, 8192, 16384, -32768, 0); }

// The dude in the state with the target sprite taken.
inline void Chasing(int nDude, int nTarget, const AiState* state) {
  aiEnterState(&sprite[nDude], &X(nDude), state);
  X(nDude).state(1);
  aiSetTargetSprite(&X(nDude), nTarget);
}

// Seeds the generator so that its next draw satisfies the test.
template <typename Pred>
void SeedNextDraw(Pred pred) {
  for (uint32_t seed = 1;; seed++) {
    gameSrand(seed);
    if (pred(gameRand())) {
      gameSrand(seed);
      return;
    }
  }
}

// The spy's records of the dude's hit-scans, missiles and thrown things.
std::vector<std::vector<int32_t>> VectorsOf(int nDude);
std::vector<std::vector<int32_t>> MissilesOf(int nDude);
std::vector<std::vector<int32_t>> ThrowsOf(int nDude);
// The dude's attack trigger run as its sequence would run it.
void Trigger(void (*trigger)(int, int), int nDude);
