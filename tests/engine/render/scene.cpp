/*
 * Builds small repeatable worlds for the renderer tests and turns what is drawn into pictures that
 * can be compared. SetUpRenderWorld must run first, since it clears the world and installs tiles
 * and colour tables; rooms and sprites follow, then LinkPortals, then RenderPicture, which returns
 * palette indices. To565 and CheckGolden compare those with a stored PNG. The engine's globals
 * point straight into the static buffers here, so the buffers must outlive every draw.
 */
#include "tests/engine/render/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/accel.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "tests/support/build_paths.h"
#include "tests/support/world_builder.h"

namespace rtest {
namespace {
// MakeTile indexes this without growing it, so tile numbers passed there must be below 16.
std::vector<std::vector<uint8_t>> gTiles(16);
std::vector<uint8_t> gShade(64 * 256), gTrans(65536), gTarget;
}  // namespace

// Texels are stored column by column: in the 32 by 64 face tile, (2, 5) is at 2 * 64 + 5 = 133.
// Making a tile again may move its pixels, so waloff is set last.
void MakeTile(int n, int w, int h, uint8_t (*f)(int x, int y)) {
  gTiles[n].resize(size_t(w) * h);
  for (int x = 0; x < w; x++)
    for (int y = 0; y < h; y++) gTiles[n][size_t(x) * h + y] = f(x, y);
  tilewidth[n] = int16_t(w);
  tileheight[n] = int16_t(h);
  int we = 0, he = 0;
  while ((1 << we) < w) we++;
  while ((1 << he) < h) he++;
  // Width exponent in the low nibble, height exponent in the high one, both rounded up: the 256 by
  // 128 sky gives 8 | 7 << 4 = 0x78.
  tilesizelog[n] = uint8_t(we | he << 4);
  tileanim[n] = 0;
  waloff[n] = gTiles[n].data();
}

// The high nibble picks a hue and the low one its brightness, from 1/16 to 16/16. The index is
// spread over the low 2, 3 and 3 bits of red, green and blue, so no two indices share a colour:
// 0x2C gives 8, 35, 9, whose low bits 0, 3, 1 rebuild 0x2C.
uint16_t Colour565(uint8_t i) {
  static const int kHue[16][3] = {{255, 255, 255}, {200, 90, 60},  {90, 170, 90},  {90, 110, 200}, {210, 190, 80},
                                  {170, 90, 190},  {80, 190, 190}, {160, 160, 160}, {230, 140, 60}, {120, 200, 60},
                                  {60, 90, 140},   {200, 60, 110}, {140, 110, 80},  {100, 100, 60}, {60, 140, 110},
                                  {255, 0, 255}};
  const int* c = kHue[i >> 4];
  int k = (i & 15) + 1;
  int r = c[0] * k / 16, g = c[1] * k / 16, b = c[2] * k / 16;
  // The low bits carry the index so that the picture stays exact in 565.
  uint16_t r5 = uint16_t(((r >> 3) & ~3) | (i & 3));
  uint16_t g6 = uint16_t(((g >> 2) & ~7) | ((i >> 2) & 7));
  uint16_t b5 = uint16_t(((b >> 3) & ~7) | ((i >> 5) & 7));
  return uint16_t(r5 << 11 | g6 << 5 | b5);
}

std::vector<uint8_t> PaletteRgb() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; i++) {
    uint16_t c = Colour565(uint8_t(i));
    // The low bits stay zero, so cutting these bytes back to 565 returns the same colour.
    p[3 * i] = uint8_t((c >> 11) << 3);
    p[3 * i + 1] = uint8_t(((c >> 5) & 63) << 2);
    p[3 * i + 2] = uint8_t((c & 31) << 3);
  }
  return p;
}

void SetUpRenderWorld() {
  InstallTestTables();
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::fill(std::begin(waloff), std::end(waloff), nullptr);
  MakeTile(0, 64, 64, [](int x, int y) { return uint8_t(((x ^ y) & 8) ? 0x7C : 0x78); });
  // Bricks: rows get lighter downward, so an upside-down wall shows.
  MakeTile(kTileWall, 64, 64, [](int x, int y) {
    // Odd courses shift by half a brick, 8 of 16 texels. The brick shades run from 0x14 to 0x1B
    // and so stay within one hue.
    int row = y / 8, off = (row & 1) * 8;
    bool mortar = (y % 8) == 0 || ((x + off) % 16) == 0;
    if (x < 4 && y < 12) return uint8_t(0x40 + 15);  // a mark at the top left
    return uint8_t(mortar ? 0x75 : 0x10 + 4 + y / 8);
  });
  // Floor and ceiling keep hues 2 and 3 to themselves; tests tell surfaces apart by the high
  // nibble.
  MakeTile(kTileFloor, 64, 64, [](int x, int y) { return uint8_t((((x >> 3) ^ (y >> 3)) & 1) ? 0x2C : 0x26); });
  MakeTile(kTileCeil, 64, 64, [](int x, int y) { return uint8_t((x % 16 == 0 || y % 16 == 0) ? 0x38 : 0x3D); });
  MakeTile(kTileSky, 256, 128, [](int x, int y) {
    if (y > 100 && ((x * 7) % 64) > y - 100 + 20) return uint8_t(0xD6);
    return uint8_t(0x60 + 4 + y / 12 + ((x % 64) == 0 ? 2 : 0));
  });
  // Index 255 is a hole in masked drawing; the bars are 4 texels wide in every 16.
  MakeTile(kTileGrate, 64, 64, [](int x, int y) { return uint8_t((x % 16 < 4 || y % 16 < 4) ? 0x8C : 255); });
  MakeTile(kTileFace, 32, 64, [](int x, int y) {
    int dx = x - 16;
    if (y < 16) return uint8_t(dx * dx + (y - 8) * (y - 8) < 50 ? 0x4E : 255);
    if (y < 44) return uint8_t(std::abs(dx) < 10 ? 0xB8 + (y - 16) / 8 : 255);
    return uint8_t(std::abs(dx) > 2 && std::abs(dx) < 8 ? 0xA6 : 255);
  });
  MakeTile(kTileStone, 64, 64, [](int x, int y) { return uint8_t(0x50 + 6 + ((x * 13 + y * 7) % 5)); });
  for (int r = 0; r < 64; r++)
    for (int i = 0; i < 256; i++) {
      // Every four rows darken by one step, stopping at 0 and keeping the hue: 0x7C in row 20
      // becomes 0x77. 255 stays 255 so that holes survive shading.
      int v = i == 255 ? 255 : (i & 0xF0) | std::max(0, (i & 15) - r / 4);
      gShade[size_t(r) * 256 + i] = uint8_t(v);
    }
  for (int d = 0; d < 256; d++)
    for (int s = 0; s < 256; s++) gTrans[size_t(d) * 256 + s] = uint8_t((s & 0xF0) | (((s & 15) + (d & 15)) / 2));
  renderreset();
  // Set after renderreset, so that nothing it resets can undo these pointers.
  shadelookup[0] = gShade.data();
  transtable = gTrans.data();
  std::memset(sprite, 0, sizeof sprite);
  ClearWorld();
  skysizelog = 2;
  skytype = 2;
  for (int i = 0; i < 4; i++) skytileoffset[i] = 0;
  mapvisibility = 512;
}

int AddSector(const std::vector<std::pair<int, int>>& pts, int floorz, int ceilz, int wallpic) {
  // The world builder takes the ceiling before the floor, the reverse of this function's order.
  int s = ::AddSector({Loop(pts.begin(), pts.end())}, ceilz, floorz, 0);
  sector[s].floorpicnum = kTileFloor;
  sector[s].ceilpicnum = kTileCeil;
  // The new sector's walls are the last ones, so running to numwalls touches no earlier room.
  for (int w = sector[s].firstwall; w < numwalls; w++) {
    wall[w].picnum = int16_t(wallpic);
    wall[w].scalex = 8;
    wall[w].scaley = 8;
  }
  return s;
}

// Call it once all rooms exist; a wall shared by two rooms then becomes a portal.
void LinkPortals() { LinkWalls(); }

int AddSprite(int sect, int x, int y, int z, int pic, uint16_t flags, int angle) {
  int n = ::AddSprite(sect, x, y, z, pic, flags, angle);
  sprite[n].scalex = 32;
  sprite[n].scaley = 32;
  return n;
}

// Draws one frame into the target tile and returns a copy, so a later call leaves earlier pictures
// intact. Pixels that nothing drew keep kSentinel.
std::vector<uint8_t> RenderPicture(int w, int h, int x, int y, int z, int angle, int horizon, int sect, bool masked) {
  gTarget.assign(size_t(w) * h, kSentinel);
  tilewidth[kTileTarget] = int16_t(h);
  tileheight[kTileTarget] = int16_t(w);
  // The assign above may have moved the buffer, so the pointer is renewed on each call.
  waloff[kTileTarget] = gTarget.data();
  rendertotile(kTileTarget, h, w);
  renderview(x, y, z, angle, horizon, sect);
  if (masked) rendermaskedlayer();
  rendertoscreen();
  // Screen rows run along the tile's columns.
  std::vector<uint8_t> pic(size_t(w) * h);
  for (int yy = 0; yy < h; yy++)
    for (int xx = 0; xx < w; xx++) pic[size_t(yy) * w + xx] = gTarget[size_t(yy) * w + xx];
  return pic;
}

std::vector<uint16_t> To565(const std::vector<uint8_t>& pic) {
  std::vector<uint16_t> out(pic.size());
  for (size_t i = 0; i < pic.size(); i++) out[i] = Colour565(pic[i]);
  return out;
}

std::string GoldenDir() {
  // From the source tree, not __FILE__: a compiler cache may spell that relative to the build.
  return std::string(DREKO_TEST_SOURCE_DIR) + "/engine/render/golden";
}

// Returns an empty string on a match, otherwise the message for the failing test.
std::string CheckGolden(const std::string& name, const std::vector<uint16_t>& pixels, int w, int h) {
  std::string path = GoldenDir() + "/" + name + ".png";
  // Any value counts, even 0: the golden is overwritten and the check passes without comparing.
  if (std::getenv("DREKO_UPDATE_GOLDENS")) {
    plt::WritePng565(path, pixels.data(), w, h);
    return "";
  }
  // Decoded pixels are compared, so the encoder's choices never matter.
  std::vector<uint8_t> stored;
  int32_t sw = 0, sh = 0;
  std::string error;
  if (!plt::ReadPngRgb(path, &stored, &sw, &sh, &error))
    return "missing golden " + path + " (" + error + "; run with DREKO_UPDATE_GOLDENS=1 after looking at the picture)";
  // The sizes are compared too, since 96 by 128 and 128 by 96 hold equally many bytes.
  if (sw != w || sh != h || stored != plt::Expand565Rgb(pixels.data(), pixels.size())) {
    std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
    plt::WritePng565(actual, pixels.data(), w, h);
    return "picture differs from " + path + " (this run's picture: " + actual + ")";
  }
  return "";
}

}  // namespace rtest
