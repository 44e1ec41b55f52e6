// A small world built in code for the geometry tests, and the engine tables
// generated from their definitions (no tables.dat needed).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "src/engine/world.h"
#include "tests/support/world_builder.h"

// Fills sinetable, arctantable, the square-root tables and the cosine table.
void InstallTestTables();

// ClearWorld, AddSector and LinkWalls come from the shared world builder.
// A square room from (x0, y0) to (x1, y1).
int AddBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ceil, int32_t floor);

// A sprite in a sector with the given tile and flags; tile sizes are set
// with SetTile.
int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int picnum, uint16_t flags, int angle = 0);
void SetTile(int picnum, int width, int height, int xoff = 0, int yoff = 0);
// Gives a tile pixels (kept locked so the tile store hands them out).
void SetTilePixels(int picnum, uint8_t* pixels);
void ClearTiles();

// The wall of sector s that starts at (x, y), -1 when none.
int WallAt(int nSector, int32_t x, int32_t y);
