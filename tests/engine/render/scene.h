// Scenes built in code for the renderer's tests: tiles, shade tables, a
// palette and small worlds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "src/engine/world.h"

namespace rtest {

constexpr int kTileWall = 1, kTileFloor = 2, kTileCeil = 3, kTileSky = 4, kTileGrate = 5, kTileFace = 6,
              kTileStone = 7, kTileTarget = 4000;
constexpr uint8_t kSentinel = 254;

// Tiles, tables, shade lookups and an empty world.
void SetUpRenderWorld();
// A further tile of the scene (n below 16), texel (x, y) from f.
void MakeTile(int n, int w, int h, uint8_t (*f)(int x, int y));
// A sector from its points (counter-clockwise seen from above is not
// required: walls run in the given order).  Returns the sector number.
int AddSector(const std::vector<std::pair<int, int>>& pts, int floorz, int ceilz, int wallpic = kTileWall);
// Joins walls of different sectors that share both points.
void LinkPortals();
int AddSprite(int sect, int x, int y, int z, int pic, uint16_t flags, int angle = 0);
// Renders into a w x h picture (palette indices, row by row).
std::vector<uint8_t> RenderPicture(int w, int h, int x, int y, int z, int angle, int horizon, int sect,
                                   bool masked = true);
std::vector<uint16_t> To565(const std::vector<uint8_t>& pic);
uint16_t Colour565(uint8_t index);
std::vector<uint8_t> PaletteRgb();
// Compares with tests/engine/render/golden/<name>.png, or writes it when
// DREKO_UPDATE_GOLDENS is set.  Returns an empty string when equal.
std::string CheckGolden(const std::string& name, const std::vector<uint16_t>& pixels, int w, int h);

}  // namespace rtest
