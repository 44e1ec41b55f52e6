// Small worlds for the player tests: the actors' world (ActorWorld) with
// player starts, connected players, spawned bodies and a game tick in the
// game's order (players, the choke's grip, then the world and the actors).
#pragma once

#include <cstdint>

#include "src/player.h"
#include "tests/world/actors/actor_world.h"

class PlayerWorld : public ActorWorld {
 public:
  // Players 0..players-1 connected, player 0 local; every start at
  // (1024 + 256 n, 1024) of the room, facing east (angle 0), on its floor.
  explicit PlayerWorld(int players = 1, int gameType = 0);
  ~PlayerWorld();

  void SetStart(int n, int nSector, int32_t x, int32_t y, int32_t z, int16_t angle);
  // Clears the record for the level and spawns the body; its sprite.
  int Spawn(int nPlayer);
  PlayerRecord& P(int n) { return gPlayerTable[n]; }
  SpriteRec& Body(int n) { return sprite[gPlayerTable[n].spriteIndex]; }
  XSprite& BodyX(int n) { return xsprite[sprite[gPlayerTable[n].spriteIndex].extra]; }

  void Tick();
  void Ticks(int n) {
    for (int i = 0; i < n; i++) Tick();
  }

 private:
  DudeInfo savedRows_[kMaxPlayers];
};

// A pick-up of the type in the room at (x, y), lying on the floor.
int AddPickup(int nSector, int32_t x, int32_t y, int type);
