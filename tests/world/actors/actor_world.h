// Small worlds built in code for the actor tests: the actors' state reset,
// rooms, sprites with pictures of known size, and a game tick in the game's
// order (motions, events, sequences, actors, status flush, clocks).
#pragma once

#include <cstdint>

#include "src/db.h"
#include "tests/support/error_catcher.h"

class ActorWorld {
 public:
  // Empties the world and every actor, event, sequence and player record;
  // difficulty 2 (damage factors as in the tables); one room 0..4096 with
  // its floor at 0 and ceiling at -32768.
  ActorWorld();
  ~ActorWorld();

  int AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor);
  int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int type);
  XSprite* AddXSprite(int nSprite);
  XSector* AddXSector(int nSector);
  // A picture of the given size (no offsets) for the extents rule.
  static void SetPicture(int nTile, int width, int height);
  // A sprite using picture nTile with scale 64 whose bottom is at bottom.
  int AddStanding(int nSector, int32_t x, int32_t y, int32_t bottom, int nStat, int type, int nTile);

  void Tick();
  void Ticks(int n) {
    for (int i = 0; i < n; i++) Tick();
  }

  int room;
};

// Sprites on a status list.
int CountList(int nStat);
// The extents rule's top and bottom of a sprite.
int32_t SpriteBottom(int nSprite);
int32_t SpriteTop(int nSprite);
