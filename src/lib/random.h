// The game's random generator: the C run time's linear congruential
// sequence, reproduced exactly because demos and lock-step network games
// replay it.  Never use the host's rand().
#pragma once

#include <cstdint>

constexpr int32_t kGameRandMax = 0x7FFF;

// 0..32767
int32_t gameRand();
void gameSrand(uint32_t seed);
// The raw state, for saved games and tests.
uint32_t gameRandState();
void gameSetRandState(uint32_t state);
