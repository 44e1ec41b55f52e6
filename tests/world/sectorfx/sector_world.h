// Small worlds for the sector-effect tests and a catcher for fatal errors
// whose handler returns.
#pragma once

#include <cstdint>
#include <string>

#include "src/db.h"
#include "tests/support/error_catcher.h"
#include "tests/support/kit_archive.h"

class SectorWorld {
 public:
  // Empties the world, the tiles' sizes, the clocks and the doubles; fills
  // the cosine table.
  SectorWorld();
  ~SectorWorld();
  // A square room; returns the sector.
  int AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor);
  XSector* AddXSector(int nSector) { return &xsector[dbAllocXSector(nSector)]; }
  XWall* AddXWall(int nWall) { return &xwall[dbAllocXWall(nWall)]; }
  int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type = 0);
  XSprite* AddXSprite(int nSprite) { return &xsprite[dbAllocXSprite(nSprite)]; }
};

// ResetGameArchive and ReopenKitArchive set up the game archive.
