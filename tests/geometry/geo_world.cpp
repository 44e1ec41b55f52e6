/*
 * Computes the engine's lookup tables from formulas and writes boxes, sprites and tile attributes
 * straight into the global arrays. A test installs the tables, builds its rooms and can then find
 * a wall by its start point. Tile settings stay in place until ClearTiles, which drops pixel
 * pointers without freeing them.
 */
#include "tests/geometry/geo_world.h"

#include <cmath>

#include "src/db.h"
#include "src/engine/tables.h"
#include "src/lib/trig.h"
#include "src/tile.h"

void InstallTestTables() {
  buildsqrttables();
  const double kPi = 3.14159265358979323846;
  for (int i = 0; i < 2048; i++) sinetable[i] = int16_t(std::lround(16384.0 * std::sin(2 * kPi * i / 2048)));
  // m[k] = entry 640 + k holds the angle of (160, k + 1/2) in 1/64 units.
  for (int i = 0; i < 640; i++) {
    // Only the lower half is computed and the upper is its mirror, so the table is exactly odd:
    // entry 639 is -65 and entry 640 is 65.
    int k = i - 640;
    arctantable[i] = int16_t(std::lround(std::atan((k + 0.5) / 160.0) * 65536.0 * 2 / (2 * kPi)));
  }
  for (int i = 0; i < 640; i++) arctantable[1279 - i] = int16_t(-arctantable[i]);
  for (int i = 0; i < 2048; i++) cosineTable[i] = int32_t(std::lround(1073741824.0 * std::cos(2 * kPi * i / 2048)));
  tablesloaded = 1;
}

int AddBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ceil, int32_t floor) {
  return AddSector({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, ceil, floor);
}

int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int picnum, uint16_t flags, int angle) {
  int i = dbCreateSprite(nSector, 0);
  SpriteRec& s = sprite[i];
  s.x = x;
  s.y = y;
  s.z = z;
  s.picnum = int16_t(picnum);
  s.flags = flags;
  s.angle = int16_t(angle);
  return i;
}

void SetTile(int picnum, int width, int height, int xoff, int yoff) {
  tilewidth[picnum] = int16_t(width);
  tileheight[picnum] = int16_t(height);
  // The uint8_t step keeps a negative offset within its own byte: offsets -1 and 2 give
  // 0x0002FF00.
  tileanim[picnum] = int32_t((uint32_t(uint8_t(int8_t(xoff))) << 8) | (uint32_t(uint8_t(int8_t(yoff))) << 16));
}

void SetTilePixels(int picnum, uint8_t* pixels) {
  gTileNode[picnum].ptr = pixels;
  gTileNode[picnum].lockCount = 1;
}

void ClearTiles() {
  for (int t = 0; t < kMaxTiles; t++) {
    tilewidth[t] = tileheight[t] = 0;
    tileanim[t] = 0;
    gTileNode[t].ptr = nullptr;
    gTileNode[t].lockCount = 0;
    waloff[t] = nullptr;
  }
}

int WallAt(int nSector, int32_t x, int32_t y) {
  for (int w = sector[nSector].firstwall; w < sector[nSector].firstwall + sector[nSector].wallcount; w++)
    if (wall[w].x == x && wall[w].y == y) return w;
  return -1;
}
