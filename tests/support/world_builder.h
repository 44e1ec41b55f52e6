// Building blocks for tests that make a world in code: the generated trig
// tables, an emptied map, rooms from wall loops, joined walls and sprites.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "src/engine/world.h"

using Loop = std::vector<std::pair<int32_t, int32_t>>;

// Fills the cosine table from a generated quarter wave and builds the
// square-root tables.
void InstallCosineQuarter();

// Empties the sectors and walls and resets the sprite lists and free lists.
void ClearWorld();

// Appends a sector made of loops (the first the outer boundary, clockwise in
// map coordinates so the sector lies on the walls' front side; holes run the
// other way).  The sector and its walls get the given extra index.  Returns
// the sector number.
int AddSector(const std::vector<Loop>& loops, int32_t ceil, int32_t floor, int16_t extra = -1);
// A square room from (x, y) with sides of size.
int AddSquareRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor, int16_t extra = -1);

// Joins wall a and wall b as twins, each naming the other's sector.
void JoinWalls(int a, int b);
// Joins every pair of walls of different sectors that run between the same
// two points in opposite directions.
void LinkWalls();

// A sprite placed in a sector with the given status and type, flags cleared.
int AddTypedSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type);
