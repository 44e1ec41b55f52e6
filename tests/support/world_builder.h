// The one world builder of the tests: worlds made in code on the engine's
// arrays, for every program from the engine up.  It reaches the sprite lists
// through the engine's interface (gGame), so the engine's tests build on the
// engine's own lists and the game's tests on the game's; tests of the game
// world reset its extension records themselves (dbResetWorld) after
// ClearWorld.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "src/engine/world.h"
#include "tests/support/tables.h"

using Loop = std::vector<std::pair<int32_t, int32_t>>;

// Empties the sectors and walls and every sprite list.
void ClearWorld();

// Appends a sector made of loops (the first the outer boundary, clockwise in
// map coordinates so the sector lies on the walls' front side; holes run the
// other way).  The sector and its walls get the given extra index.  Returns
// the sector number.
int AddSector(const std::vector<Loop>& loops, int32_t ceil, int32_t floor, int16_t extra = -1);
// A square room from (x, y) with sides of size.
int AddSquareRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor, int16_t extra = -1);
// A square room from (x0, y0) to (x1, y1).
int AddBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ceil, int32_t floor);

// Joins wall a and wall b as twins, each naming the other's sector.
void JoinWalls(int a, int b);
// Joins every pair of walls of different sectors that run between the same
// two points in opposite directions.
void LinkWalls();
// The wall of sector s that starts at (x, y), -1 when none.
int WallAt(int nSector, int32_t x, int32_t y);

// A new sprite in the sector and status list, its record set as the game's
// creator sets it (flags 128, clip radius 32, scale 64, no owner or extra).
int NewSprite(int nSector, int nStat);
// A sprite placed in a sector with the given status and type, flags cleared.
int AddTypedSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type);
// A sprite of status 0 in a sector with the given tile and flags; tile
// sizes are set with SetTile.
int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int picnum, uint16_t flags, int angle = 0);

// A tile's size and offsets in the engine's tile tables.
void SetTile(int picnum, int width, int height, int xoff = 0, int yoff = 0);
// Every tile without size, animation or pixels.
void ClearTiles();
