// Worlds for the AI tests: the players' world (one player by default, none
// spawned until asked) with monsters made as the level start makes them,
// and helpers to read their states.
#pragma once

#include <cstdint>

#include "src/ai.h"
#include "tests/world/player/player_world.h"

class AiWorld : public PlayerWorld {
 public:
  explicit AiWorld(int players = 1);
  ~AiWorld();
  // A monster of the type on the floor of the sector (the room by default)
  // at (x, y) facing angle, at the kit's monster size (scale 40 x 24 of the
  // 48 x 96 figure), prepared by the AI.
  int Monster(int type, int32_t x, int32_t y, int angle = 0, int nSector = -1);
  // The player's body at (x, y) of the sector (the room by default) facing
  // angle.
  int Player(int32_t x, int32_t y, int angle = 0, int nSector = -1);
};

XSprite& X(int nSprite);
const AiState* StateOf(int nSprite);
// The state's table index, for messages.
int StateIndexOf(int nSprite);
// Runs the think of the dude's state once.
void Think(int nSprite);
