// Views at the limits of the numbers: coordinates and heights near the
// 32-bit limits, the steepest slopes, a sky tile with no pixels.  Each must
// draw without undefined behaviour (the sanitizer build halts on any) and
// leave the picture inside the window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "tests/engine/render/scene.h"

using namespace rtest;

namespace {
constexpr int kW = 96, kH = 64;

struct View {
  int32_t x, y, z;
  int angle, horizon;
};

// A square room with its corners given, floor and ceiling, and sprites of
// every orientation at its middle.
int Room(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t floorz, int32_t ceilz) {
  int s = AddSector({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, floorz, ceilz);
  int32_t mx = int32_t((int64_t(x1) + x2) / 2), my = int32_t((int64_t(y1) + y2) / 2);
  for (uint16_t flags : {0x00, 0x10, 0x20, 0x22, 0x80, 0x0C})
    AddSprite(s, mx, my, int32_t((int64_t(floorz) + ceilz) / 2), kTileFace, flags, 300);
  return s;
}

void DrawEvery(const View& v) {
  for (int a : {0, 256, 512, 1024, 1536, 2047})
    for (int h : {v.horizon, -400, 600}) RenderPicture(kW, kH, v.x, v.y, v.z, (v.angle + a) & 2047, h, 0);
}

TEST(RenderLimits, CoordinatesNearTheLimits) {
  struct Case {
    const char* what;
    int32_t x1, y1, x2, y2, floorz, ceilz;
    View eye;
  } cases[] = {
      {"room at the top corner", INT32_MAX - 4096, INT32_MAX - 4096, INT32_MAX - 1, INT32_MAX - 1, 0, -8192,
       {INT32_MAX - 2048, INT32_MAX - 2048, -4096, 100, 100}},
      {"room at the bottom corner", INT32_MIN + 1, INT32_MIN + 1, INT32_MIN + 4096, INT32_MIN + 4096, 0, -8192,
       {INT32_MIN + 2048, INT32_MIN + 2048, -4096, 300, 100}},
      {"room across everything", INT32_MIN + 1, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1,
       INT32_MIN + 1, {0, 0, 0, 100, 100}},
      {"eye far from a small room", -512, -512, 512, 512, 0, -8192, {-512 + 16, 0, INT32_MIN + 1, 0, 100}},
      {"heights at the limits", -1 << 20, -1 << 20, 1 << 20, 1 << 20, INT32_MAX, INT32_MIN, {0, 0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpRenderWorld();
    Room(c.x1, c.y1, c.x2, c.y2, c.floorz, c.ceilz);
    DrawEvery(c.eye);
    // Flat, their texture aligned to the first wall (as long as a wall can
    // be), swapped and flipped.
    for (uint16_t flags : {0x40, 0x40 | 0x04 | 0x10 | 0x20 | 0x08}) {
      sector[0].floorflags = sector[0].ceilflags = flags;
      DrawEvery(c.eye);
    }
    // With the floor and ceiling sloped as far as they go.
    sector[0].floorflags = sector[0].ceilflags = 2;
    sector[0].floorslope = INT16_MAX;
    sector[0].ceilslope = INT16_MIN;
    DrawEvery(c.eye);
    sector[0].floorflags = sector[0].ceilflags = 1;
    sector[0].floorpicnum = sector[0].ceilpicnum = kTileSky;
    DrawEvery(c.eye);
  }
}

// Flats whose texture is aligned to a first wall as long as a wall can be,
// running past the eye from one end of the map to the other: its length
// squared does not fit in 63 bits.
TEST(RenderLimits, FlatsAlignedToTheLongestWall) {
  SetUpRenderWorld();
  int s = AddSector({{INT32_MIN + 1, -4096}, {INT32_MAX - 1, -4096}, {4096, 4096}, {-4096, 4096}}, 0, -8192);
  for (uint16_t flags : {0x40, 0x40 | 0x04 | 0x10 | 0x20 | 0x08}) {
    sector[s].floorflags = sector[s].ceilflags = flags;
    DrawEvery({0, 0, -4096, 0, 100});
    std::vector<uint8_t> pic = RenderPicture(kW, kH, 0, 0, -4096, 512, 100, 0);
    EXPECT_NE(pic[size_t(kH - 1) * kW + kW / 2], kSentinel) << "the floor is drawn";
    EXPECT_NE(pic[kW / 2], kSentinel) << "the ceiling is drawn";
  }
}

// A parallax sky whose tile has no pixels draws nothing where the sky would
// be, and the rest of the frame as usual.
TEST(RenderLimits, SkyTileWithoutPixels) {
  SetUpRenderWorld();
  int s = AddSector({{-1024, -1024}, {1024, -1024}, {1024, 1024}, {-1024, 1024}}, 0, -12800);
  sector[s].ceilflags = 1;
  sector[s].ceilpicnum = kTileSky;
  tilewidth[kTileSky] = tileheight[kTileSky] = 0;
  for (int32_t offset : {0, 100}) {
    skyyoffset = offset;
    std::vector<uint8_t> pic = RenderPicture(kW, kH, 0, 0, -6400, 300, 100, 0);
    EXPECT_EQ(pic[0], kSentinel) << "no sky drawn at the top";
    EXPECT_NE(pic[size_t(kH - 1) * kW], kSentinel) << "the floor is drawn";
  }
  skyyoffset = 0;
}

}  // namespace
