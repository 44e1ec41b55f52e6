// The renderer's flags and settings, each in a scene where it shows: an
// exact equivalence where one exists (a flipped or panned wall is the wall
// of a flipped or rotated tile, an animated tile is its next frame), else a
// small golden.  Every case also checks that the feature changes the
// picture, so a renderer that ignores it fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "tests/engine/render/scene.h"

using namespace rtest;

namespace {
constexpr int kW = 128, kH = 96;
// Further tiles of these scenes.
constexpr int kTileCopy = 8, kTileFrame = 9, kTileFrame2 = 10, kTileRed = 11, kTileBlue = 12, kTileBricks = 13;

// The source of a derived tile (MakeTile takes a plain function).
int gFrom = 0;
uint8_t Texel(int x, int y) { return waloff[gFrom][size_t(x) * tileheight[gFrom] + y]; }
// Tiles of a test made again after every SetUpRenderWorld, which forgets them.
std::function<void()> gExtraTiles;
void Derive(int to, int from, uint8_t (*f)(int x, int y)) {
  gExtraTiles = [=] {
    gFrom = from;
    MakeTile(to, tilewidth[from], tileheight[from], f);
  };
}
void SetUpScene() {
  SetUpRenderWorld();
  if (gExtraTiles) gExtraTiles();
}

class RenderFeatures : public testing::Test {
 protected:
  void SetUp() override {
    gExtraTiles = nullptr;
    SetUpRenderWorld();
  }
  void TearDown() override {
    engineclock.store(0);
    gExtraTiles = nullptr;
  }

  std::vector<uint8_t> Render(int x = -300, int y = -100, int z = -6400, int angle = 100, int sect = 0) {
    return RenderPicture(kW, kH, x, y, z, angle, 100, sect);
  }
  void Expect(const char* name, const std::vector<uint8_t>& pic) {
    std::string r = CheckGolden(name, To565(pic), kW, kH);
    EXPECT_TRUE(r.empty()) << r;
  }
};

int Box(int half = 512, int floorz = 0, int ceilz = -12800) {
  return AddSector({{-half, -half}, {half, -half}, {half, half}, {-half, half}}, floorz, ceilz);
}

// A room with a portal in its east wall (wall 2) to a second room.
void TwoRooms(int floor2 = -2048, int ceil2 = -9000) {
  AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
  AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, floor2, ceil2, kTileStone);
  LinkPortals();
}

// ---- walls ----

// The wall seen straight on: its texture runs exactly once along it.
std::vector<uint8_t> FacingWall(int tile, uint16_t flags, int panx = 0, int pany = 0, int32_t anim = 0) {
  SetUpScene();
  tileanim[tile] = anim;
  Box();
  wall[1].picnum = int16_t(tile);
  wall[1].flags = flags;
  wall[1].panx = uint8_t(panx);
  wall[1].pany = uint8_t(pany);
  return RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0);
}

TEST_F(RenderFeatures, WallXFlipIsTheMirroredTile) {
  Derive(kTileCopy, kTileWall, [](int x, int y) { return Texel(63 - x, y); });
  auto flipped = FacingWall(kTileWall, 0x08);
  EXPECT_EQ(flipped, FacingWall(kTileCopy, 0));
  EXPECT_NE(flipped, FacingWall(kTileWall, 0));
}

TEST_F(RenderFeatures, WallPanningIsTheRotatedTile) {
  Derive(kTileCopy, kTileWall, [](int x, int y) { return Texel((x + 20) & 63, y); });
  auto panned = FacingWall(kTileWall, 0, 20);
  EXPECT_EQ(panned, FacingWall(kTileCopy, 0));
  EXPECT_NE(panned, FacingWall(kTileWall, 0));
  // pany moves by a quarter texel row per unit on a 64-high tile.
  Derive(kTileCopy, kTileWall, [](int x, int y) { return Texel(x, (y + 5) & 63); });
  auto down = FacingWall(kTileWall, 0, 0, 20);
  EXPECT_EQ(down, FacingWall(kTileCopy, 0));
  EXPECT_NE(down, FacingWall(kTileWall, 0));
}

TEST_F(RenderFeatures, WallYFlip) {
  auto flipped = FacingWall(kTileWall, 0x100);
  EXPECT_NE(flipped, FacingWall(kTileWall, 0));
  Expect("wall_yflip", flipped);
}

TEST_F(RenderFeatures, AnimatedWallShowsItsNextFrame) {
  gExtraTiles = [] {
    MakeTile(kTileFrame, 64, 64, [](int x, int y) { return uint8_t(0x80 + ((x / 8 + y / 8) & 7)); });
    MakeTile(kTileFrame2, 64, 64, [](int x, int) { return uint8_t(0xA0 + (x / 16)); });
  };
  constexpr int32_t kForwardOneMore = 0x80 | 1;  // every clock unit
  engineclock.store(0);
  auto still = FacingWall(kTileFrame, 0, 0, 0, kForwardOneMore);
  EXPECT_EQ(still, FacingWall(kTileFrame, 0));
  engineclock.store(1);
  auto moved = FacingWall(kTileFrame, 0, 0, 0, kForwardOneMore);
  EXPECT_NE(moved, still);
  EXPECT_EQ(moved, FacingWall(kTileFrame2, 0));
}

// Bit 1: the lower wall of a portal takes the other side's picture.
TEST_F(RenderFeatures, LowerWallFromTheOtherSide) {
  auto picture = [](int16_t pic, uint16_t flags) {
    SetUpRenderWorld();
    TwoRooms(-2048, -9000);
    wall[2].picnum = pic;
    wall[2].flags = flags;
    wall[wall[2].nextwall].picnum = kTileStone;
    return RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0);
  };
  auto other = picture(kTileWall, 0x02);
  EXPECT_NE(other, picture(kTileWall, 0));
  // The upper wall keeps this side's picture, so only the lower one changed.
  auto upperOnly = picture(kTileWall, 0);
  auto lowerStone = other;
  EXPECT_EQ(std::memcmp(upperOnly.data(), lowerStone.data(), size_t(kW) * 30), 0);
}

// Bit 2 moves the anchor of the texture: the rows slide.
TEST_F(RenderFeatures, AnchorToTheOtherHeight) {
  auto picture = [](uint16_t flags) {
    SetUpRenderWorld();
    TwoRooms(-2048, -9000);
    wall[2].flags = flags;
    return RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0);
  };
  auto anchored = picture(0x04);
  EXPECT_NE(anchored, picture(0));
  Expect("wall_anchor", anchored);
}

// Bit 5: the portal is drawn solid with its masked picture and the sector
// behind is not entered.
TEST_F(RenderFeatures, SolidPortalIsNotEntered) {
  TwoRooms(0, -12800);
  wall[2].maskpicnum = kTileGrate;
  auto open = Render(-300, 0, -6400, 0);
  EXPECT_TRUE(drawnsectors[0] & 2) << "the portal leads into sector 1";
  wall[2].flags = 0x20;
  auto solid = Render(-300, 0, -6400, 0);
  EXPECT_FALSE(drawnsectors[0] & 2);
  EXPECT_NE(solid, open);
  Expect("wall_solid_portal", solid);
}

// ---- ceilings and floors ----

std::vector<uint8_t> Floor(uint16_t flags, int panx = 0, int pany = 0) {
  SetUpScene();
  MakeTile(kTileBricks, 64, 64, [](int x, int y) {
    if (x < 8 && y < 24) return uint8_t(0xB0 + 15);  // a mark at one corner
    return uint8_t(0x10 + 4 + y / 8 + ((x % 32) == 0 ? 4 : 0));
  });
  int s = Box(1024);
  sector[s].floorpicnum = kTileBricks;
  sector[s].floorflags = flags;
  sector[s].floorpanx = uint8_t(panx);
  sector[s].floorpany = uint8_t(pany);
  sector[s].ceilpicnum = kTileBricks;
  sector[s].ceilflags = flags;
  return RenderPicture(kW, kH, 100, 60, -6400, 300, 100, 0);
}

TEST_F(RenderFeatures, SurfaceFlagsAndPanning) {
  struct Case {
    const char* golden;
    uint16_t flags;
    int panx, pany;
  } cases[] = {
      {"flat_swap", 0x04, 0, 0},   {"flat_xflip", 0x10, 0, 0},  {"flat_yflip", 0x20, 0, 0},
      {"flat_double", 0x08, 0, 0}, {"flat_aligned", 0x40, 0, 0}, {"flat_panned", 0, 40, 100},
  };
  auto plain = Floor(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    auto pic = Floor(c.flags, c.panx, c.pany);
    EXPECT_NE(pic, plain);
    Expect(c.golden, pic);
  }
}

// ---- shading ----

TEST_F(RenderFeatures, DistanceShadingAndSectorVisibility) {
  auto picture = [](int32_t visibility, uint8_t visfactor) {
    SetUpRenderWorld();
    int s = Box(4096);
    mapvisibility = visibility;
    sector[s].visfactor = visfactor;
    return RenderPicture(kW, kH, -3800, 0, -6400, 0, 100, 0);
  };
  auto none = picture(0, 0);
  auto normal = picture(512, 0);
  EXPECT_NE(normal, none) << "the far wall is darker with distance";
  EXPECT_NE(picture(512, 48), normal) << "visfactor 48 quadruples it";
  // visfactor 240 gives factor 0: no distance shading in that sector.
  EXPECT_EQ(picture(512, 240), none);
  Expect("distance_shading", normal);
}

// ---- sky ----

TEST_F(RenderFeatures, SkyScaleAndOffset) {
  auto picture = [](int32_t scale, int32_t offset) {
    SetUpRenderWorld();
    int s = Box(1024);
    sector[s].ceilflags = 1;
    sector[s].ceilpicnum = kTileSky;
    skyyscale = scale;
    skyyoffset = offset;
    return RenderPicture(kW, kH, 0, 0, -6400, 300, 170, 0);
  };
  auto plain = picture(65536, 0);
  auto offset = picture(65536, 24);
  auto scaled = picture(131072, 0);
  EXPECT_NE(offset, plain);
  EXPECT_NE(scaled, plain);
  Expect("sky_offset", offset);
  Expect("sky_scaled", scaled);
}

// ---- the masked layer ----

// Two sprites at the same depth (the same place, one above the other,
// overlapping on the screen): the one whose height key is nearer the eye is
// drawn last; with equal keys the lower status list is drawn last.
TEST_F(RenderFeatures, EqualDepthSpriteOrder) {
  constexpr int32_t kEye = -6400;
  struct Case {
    int32_t redZ, blueZ;
    int16_t redStat, blueStat;
    uint8_t front;
  } cases[] = {
      {0, -2048, 0, 0, 0x98},  // blue is higher, nearer the eye
      {-2048, 0, 0, 0, 0xB8},  // red is
      {kEye, kEye, 1, 0, 0x98},  // both at the eye: the lower list last
      {kEye, kEye, 0, 1, 0xB8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.redZ) + " " + std::to_string(c.redStat));
    SetUpRenderWorld();
    MakeTile(kTileRed, 16, 32, [](int, int) { return uint8_t(0xB8); });
    MakeTile(kTileBlue, 16, 32, [](int, int) { return uint8_t(0x98); });
    Box();
    bool atEye = c.redZ == kEye;
    int red = AddSprite(0, 0, 0, c.redZ, kTileRed, atEye ? 0x80 : 0);
    int blue = AddSprite(0, 0, 0, c.blueZ, kTileBlue, atEye ? 0x80 : 0);
    for (int n : {red, blue}) sprite[n].scalex = sprite[n].scaley = 32;
    sprite[red].statnum = c.redStat;
    sprite[blue].statnum = c.blueStat;
    auto pic = RenderPicture(kW, kH, -600, 0, kEye, 0, 100, 0);
    // The middle column, at a height both sprites cover.
    int y = atEye ? kH / 2 : 66;
    EXPECT_EQ(pic[size_t(y) * kW + kW / 2], c.front);
  }
}

TEST_F(RenderFeatures, TranslucentMaskedWalls) {
  auto picture = [](uint16_t flags) {
    SetUpRenderWorld();
    TwoRooms(0, -12800);
    wall[2].flags = flags;
    wall[2].maskpicnum = kTileGrate;
    return RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0);
  };
  auto solid = picture(0x10);
  auto normal = picture(0x10 | 0x80);
  auto reverse = picture(0x10 | 0x80 | 0x200);
  EXPECT_NE(normal, solid);
  EXPECT_NE(reverse, normal);
  Expect("masked_translucent", normal);
  Expect("masked_translucent_reverse", reverse);
}

// ---- the eye ----

// An eye outside every sector draws with the sector it was given: here the
// room is seen from outside, through its near wall's back.
TEST_F(RenderFeatures, EyeOutsideEverySectorUsesTheCallersSector) {
  Box();
  auto pic = Render(-900, 0, -6400, 0, 0);
  size_t drawn = 0;
  for (uint8_t p : pic) drawn += p != kSentinel;
  EXPECT_GT(drawn, pic.size() / 4);
  Expect("eye_outside", pic);
}

}  // namespace
