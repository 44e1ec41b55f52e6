// The scan, the wall drawer's bookkeeping and the limits of the scratch
// lists, through the software path.
#include <gtest/gtest.h>

#include <cstring>

#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "tests/engine/render/scene.h"

using namespace rtest;

namespace {
constexpr int kW = 128, kH = 96;

class ScanTest : public testing::Test {
 protected:
  void SetUp() override { SetUpRenderWorld(); }
};

// With the default half, wall 0 runs along y = -512 and wall 1 along x = 512. Heights grow
// downward, so the ceiling at -12800 is above the floor at 0 and an eye at z = -6400 is midway.
int Box(int half = 512) { return AddSector({{-half, -half}, {half, -half}, {half, half}, {-half, half}}, 0, -12800); }

// One bit per sector: sector 10 is bit 2 of byte 1.
bool Drawn(int s) { return (drawnsectors[s >> 3] >> (s & 7)) & 1; }

// From inside a convex room each column ends on exactly one wall, so the pieces must tile the
// window without gaps or overlaps.
TEST_F(ScanTest, ConvexRoomPiecesCoverEveryColumnOnce) {
  Box();
  rendertotile(kTileTarget, 1, 1);  // refused: no pixels yet
  std::vector<uint8_t> px(size_t(kW) * kH);
  // The tile's width is the picture's height, because each column of the tile holds one row of the
  // screen.
  tilewidth[kTileTarget] = kH;
  tileheight[kTileTarget] = kW;
  waloff[kTileTarget] = px.data();
  rendertotile(kTileTarget, kH, kW);
  renderview(-100, 50, -6400, 300, 100, 0);
  std::vector<int> cover(kW, 0);
  // Both ends are inclusive: a piece from 0 to 127 covers 128 columns.
  for (int p = 0; p < scancount; p++)
    for (int x = scancol1[p]; x <= scancol2[p]; x++) cover[x]++;
  rendertoscreen();
  for (int x = 0; x < kW; x++) EXPECT_EQ(cover[x], 1) << x;
}

// The eye looks along +x. The first count of 3 is the face sprite in front plus the wall and floor
// sprites behind; showinvisible adds the one flagged 0x8000. The sprite with scaley 0 is left out
// both times.
TEST_F(ScanTest, SpritesGatheredByKind) {
  Box();
  AddSprite(0, 0, 300, 0, kTileFace, 0);          // face sprite beside the eye: not gathered
  AddSprite(0, 200, 0, 0, kTileFace, 0);          // in front
  AddSprite(0, -200, 0, 0, kTileFace, 0x10);      // wall sprite behind: gathered
  AddSprite(0, -200, 50, 0, kTileFace, 0x20);     // floor sprite behind: gathered
  int hidden = AddSprite(0, 100, 0, 0, kTileFace, 0x8000);
  int flat = AddSprite(0, 150, 0, 0, kTileFace, 0);
  sprite[flat].scaley = 0;
  // Without the masked layer the gathered list survives the call and can be inspected.
  RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 0, false);
  EXPECT_EQ(spritesortcnt, 3);
  showinvisible = 1;
  RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 0, false);
  EXPECT_EQ(spritesortcnt, 4);
  bool found = false;
  for (int i = 0; i < spritesortcnt; i++) found |= viewsprite[i].owner == hidden;
  EXPECT_TRUE(found);
  showinvisible = 0;
  // The masked layer empties the list.
  RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 0, true);
  EXPECT_EQ(spritesortcnt, 0);
  EXPECT_EQ(maskwallcount, 0);
}

TEST_F(ScanTest, SolidPortalIsNotEnteredAndHiddenPortalLeavesOneRecord) {
  AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
  AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, 0, -12800, kTileStone);
  LinkPortals();
  RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0, false);
  EXPECT_TRUE(Drawn(1));
  // Flag 0x20 makes the portal solid: it is drawn with maskpicnum, which must fill the opening
  // since nothing behind it is scanned.
  wall[2].flags = 0x20;
  wall[2].maskpicnum = kTileStone;
  auto pic = RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0, false);
  EXPECT_FALSE(Drawn(1));
  for (uint8_t p : pic) ASSERT_NE(p, kSentinel);
  // A portal whose neighbour is shut (floor at the ceiling) closes its
  // columns with one type-0 record and is not scanned.
  wall[2].flags = 0;
  // Both heights equal the first room's ceiling, so the opening has no height left to see through.
  sector[1].floorheight = -12800;
  sector[1].ceilheight = -12800;
  RenderPicture(kW, kH, -300, 0, -6400, 0, 100, 0, false);
  EXPECT_FALSE(Drawn(1));
  int zeros = 0;
  // A clip record names a piece and the piece names its wall; wall 2 is the portal.
  for (int r = 0; r < clipreccount; r++) zeros += scanwall[cliprecpiece[r]] == 2 && cliprectype[r] == 0;
  EXPECT_EQ(zeros, 1);
}

TEST_F(ScanTest, BadTileNumbersAndLookupsAreClamped) {
  int s = Box();
  for (int w = 0; w < 4; w++) {
    wall[w].picnum = int16_t(-5 - w * 3000);
    wall[w].lookup = 200;  // an empty slot
    // The shade table built by SetUpRenderWorld has 64 rows, so 127 used directly as a row would
    // read past its end.
    wall[w].shading = 127;
  }
  sector[s].floorpicnum = 9000;
  sector[s].ceilpicnum = -1;
  sector[s].floorlookup = 99;
  auto pic = RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 0);
  for (uint8_t p : pic) ASSERT_NE(p, kSentinel);
}

TEST_F(ScanTest, WideSkiesNeverShiftNegatively) {
  int s = Box(2048);
  sector[s].ceilflags = 1;
  sector[s].ceilpicnum = kTileSky;
  // A log of 8 gives 256 panels. The next SetUpRenderWorld puts skysizelog and skytype back to 2
  // and clears the first four offsets.
  for (int log : {0, 2, 4, 8}) {
    skysizelog = int16_t(log);
    for (int i = 0; i < (1 << log); i++) skytileoffset[i] = int16_t(i & 1);
    for (int type : {0, 1, 2}) {
      skytype = uint8_t(type);
      auto pic = RenderPicture(kW, kH, 0, 0, -6400, 700, 100, 0);
      for (uint8_t p : pic) ASSERT_NE(p, kSentinel) << log << " " << type;
    }
  }
}

TEST_F(ScanTest, ScratchListsDropEntriesPastTheirBounds) {
  // A saw-tooth of 3000 walls and more sprites than the view list holds.
  std::vector<std::pair<int, int>> pts;
  // Two points per tooth and three closing corners make 3003 walls. The last tooth ends at x =
  // 29980, just short of the corner at 30000, so the outline never crosses itself.
  const int kTeeth = 1500;
  for (int i = 0; i < kTeeth; i++) {
    pts.push_back({-30000 + i * 40, 2000});
    pts.push_back({-30000 + i * 40 + 20, 2100});
  }
  pts.push_back({30000, 2000});
  pts.push_back({30000, -2000});
  pts.push_back({-30000, -2000});
  AddSector(pts, 0, -12800);
  // Rows of 30 sprites from y = -1000 to 440, all ahead of the eye at y = -1800, which looks along
  // +y.
  for (int i = 0; i < 1100; i++) AddSprite(0, 500 + (i % 30) * 20, -1000 + (i / 30) * 40, 0, kTileFace, 0);
  RenderPicture(640, 96, 0, -1800, -6400, 512, 100, 0, false);
  EXPECT_EQ(spritesortcnt, kMaxViewSprites);
  EXPECT_GT(scancount, 20);
  // The piece count must stop one short of its bound, while the lists below may fill theirs.
  EXPECT_LE(scancount, kMaxWallPieces - 1);
  EXPECT_LE(bunchcount, kMaxBunches);
  EXPECT_LE(clipreccount, kMaxClipRecords);
  EXPECT_LE(clipcellcount, kMaxClipCells);
}

TEST_F(ScanTest, EyeAboveItsCeilingAndTrackedSeenBits) {
  Box();
  trackseen = 1;
  std::memset(seensectors, 0, sizeof seensectors);
  std::memset(seenwalls, 0, sizeof seenwalls);
  // At z = -13000 the eye is 200 above the ceiling, yet the sector and its walls must still be
  // marked as seen.
  RenderPicture(kW, kH, 0, 0, -13000, 0, 100, 0);
  EXPECT_EQ(eyebelowceiling, 0);
  EXPECT_EQ(eyeabovefloor, 1);
  EXPECT_EQ(seensectors[0] & 1, 1);
  EXPECT_NE(seenwalls[0], 0);
  trackseen = 0;
  // Sector + 1024 is used without a search, even when the eye is elsewhere.
  AddSector({{2000, 0}, {3000, 0}, {3000, 1000}, {2000, 1000}}, 0, -12800);
  RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 1024 + 1);
  EXPECT_EQ(viewsector, 1);
  // Without the added 1024 the sector is only a hint: (0, 0) lies outside sector 1, which begins
  // at x = 2000, so the view settles on sector 0.
  RenderPicture(kW, kH, 0, 0, -6400, 0, 100, 1);
  EXPECT_EQ(viewsector, 0);
}

}  // namespace
