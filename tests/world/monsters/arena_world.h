// The kit's ARENA level for the monster tests: the map started as a level
// (actors, triggers, the AI) with player 0 put where a test wants it, a
// game tick in the game's order and a per-tick hash of the world.
#pragma once

#include <cstdint>
#include <vector>

#include "src/ai.h"
#include "tests/world/player/player_world.h"

// Sprites, records, velocities and the random generator's state.
uint32_t Hash();

class Arena : public PlayerWorld {
 public:
  Arena();
  ~Arena();

  // Spawns player 0 standing on the floor at (x, y) of the sector.
  int StartPlayer(int nSector, int32_t x, int32_t y, int16_t angle);
  // Spawns it the given distance ahead of a dude (along the dude's heading)
  // on the dude's sector's floor, facing the dude.
  int StartPlayerBefore(int nDude, int32_t distance);

  // Ticks until done() holds, at most limit ticks; the ticks run.  With
  // logging on every tick appends Hash() to the log.
  template <class Done>
  int RunUntil(Done done, int limit) {
    int ticks = 0;
    while (ticks < limit && !done()) {
      Tick();
      ticks++;
      if (logging) log.push_back(Hash());
    }
    return ticks;
  }

  bool loaded = false;
  bool logging = false;
  std::vector<uint32_t> log;
};

// The first dude of the type on the dude list, -1 for none.
int FindDude(int type);
// The state a dude is in, as an index into its kind's array (-1 for one
// outside it).
int StateOf(int nSprite, const AiState* kindStates, int count);
