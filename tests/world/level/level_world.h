// Small worlds built in code for the level-logic tests, a tick runner and a
// catcher for fatal errors whose handler returns.
#pragma once

#include <cstdint>
#include <string>

#include "src/db.h"
#include "src/triggers.h"
#include "tests/support/error_catcher.h"

class LevelWorld {
 public:
  // Empties the world, the queue, the motion list, the clocks, the settings
  // and every recording double; fills the cosine table.
  LevelWorld();
  ~LevelWorld();

  // A square room with its walls; returns the sector.
  int AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor, int16_t type = 0);
  XSector* AddXSector(int nSector);
  XWall* AddXWall(int nWall);
  int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type = 0);
  XSprite* AddXSprite(int nSprite);
  // Joins wall a of one room and wall b of another as twins (same points reversed).
  void Join(int a, int b);

  // One game tick of the level logic: motions, then due events, then the clock.
  void Tick();
  void Ticks(int n) {
    for (int i = 0; i < n; i++) Tick();
  }
};

XSector* XSec(int nSector);
XWall* XWal(int nWall);
XSprite* XSpr(int nSprite);
