/*
 * Checks how gibs are scattered from sprites and walls: how many pieces appear, where they start
 * and how fast they move. Each test builds a fresh FxWorld, calls ScatterGibs or ScatterWallGibs,
 * and reads the pieces back from the status lists, effects on kStatEffect and things on list 4.
 * Wall geometry is also checked directly through GibWallInfo. Heights are negative upward, so a
 * ceiling has a lower z than its floor.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/actor_services.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/world_services.h"
#include "tests/world/effects/fx_world.h"
#include "tests/support/sound_rig.h"

namespace {

// Returns a copy of the list's sprite numbers, so a caller may release the sprites while looping
// over the result.
std::vector<int> OnList(int nStat) {
  std::vector<int> out;
  for (int i = statusfirstsprite[nStat]; i >= 0; i = statusnextsprite[i]) out.push_back(i);
  return out;
}

// A chance of 65536 is certainty, and 917504, fourteen times that, still gives no more than the 3
// pieces asked for.
TEST(Gibs, ChanceCount) {
  EXPECT_EQ(GibChanceCount(65536, 8), 8);
  EXPECT_EQ(GibChanceCount(917504, 3), 3);
  gameSrand(77);
  int n = GibChanceCount(32768, 1000);
  // Reseeding replays the same draws, which shows that one draw is spent per piece and that a
  // chance of 32768 keeps those below 16384, about half.
  gameSrand(77);
  int kept = 0;
  for (int i = 0; i < 1000; i++) kept += gameRand() < 16384;
  EXPECT_EQ(n, kept);
  EXPECT_NEAR(n, 500, 60);
}

TEST(Gibs, SpriteScattersItsEffectsAroundIt) {
  FxWorld w;
  // The tile spans 16 * 64 * 4 = 4096 units, centred on the sprite's z of -2048.
  tileheight[500] = 16;  // top -4096, bottom 0 at scale 64
  int s = w.AddSprite(w.room, 2048, 2048, -2048, 0);
  sprite[s].picnum = 500;
  sprite[s].clipradius = 32;
  ScatterGibs(&sprite[s], 1, nullptr, nullptr);
  std::vector<int> fx = OnList(kStatEffect);
  ASSERT_EQ(fx.size(), 8u);
  for (int n : fx) {
    EXPECT_EQ(sprite[n].type, 18);
    // The clip radius of 32 is in units of four, which gives a reach of 128 to each side.
    EXPECT_LE(std::abs(sprite[n].x - 2048), 128);
    EXPECT_LE(std::abs(sprite[n].y - 2048), 128);
    EXPECT_GE(sprite[n].z, -4096);
    EXPECT_LE(sprite[n].z, 0);
  }
}

TEST(Gibs, ThingsWithHugeChanceAreAlwaysMade) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -2048, 0);
  for (int i = 0; i < 5; i++) ScatterGibs(&sprite[s], 27, nullptr, nullptr);
  std::vector<int> things = OnList(4);
  ASSERT_EQ(things.size(), 5u);
  for (int n : things) {
    EXPECT_EQ(sprite[n].type, 427);
    EXPECT_EQ(sprite[n].picnum, 3405);
  }
}

TEST(Gibs, VerticalSpeedNearCeilingAndFloor) {
  FxWorld w;
  int low = w.AddSprite(w.room, 1024, 1024, -16384 + 0x1000, 0);  // under the ceiling
  ScatterGibs(&sprite[low], 2, nullptr, nullptr);
  for (int n : OnList(kStatEffect)) EXPECT_EQ(gVelocityZ[n], 0);
  // Clears away the first batch, so that the count of 12 below covers the second scatter alone.
  for (int n : OnList(kStatEffect)) EffectPool::Release(n);
  int high = w.AddSprite(w.room, 1024, 1024, -0x1000, 0);  // above the floor
  ScatterGibs(&sprite[high], 2, nullptr, nullptr);
  ASSERT_EQ(OnList(kStatEffect).size(), 12u);
  // Zero or negative means still or rising: pieces made this near the floor are not thrown down
  // into it.
  for (int n : OnList(kStatEffect)) EXPECT_LE(gVelocityZ[n], 0);
}

TEST(Gibs, GivenVelocityAndPosition) {
  FxWorld w;
  int s = w.AddSprite(w.room, 1024, 1024, -4096, 0);
  // The position passed in replaces the sprite's own and is used without scatter, while the
  // velocity is a base that each piece varies by up to 500.
  GibVector pos{3000, 3000, -5000}, vel{1000000, 0, 0};
  ScatterGibs(&sprite[s], 5, &pos, &vel);
  ASSERT_EQ(OnList(kStatEffect).size(), 8u);
  for (int n : OnList(kStatEffect)) {
    EXPECT_EQ(sprite[n].x, 3000);
    EXPECT_EQ(sprite[n].z, -5000);
    EXPECT_GE(gVelocityX[n], 1000000 - 500);
    EXPECT_LE(gVelocityX[n], 1000000 + 500);
  }
}

TEST(Gibs, AdultFilterInSinglePlayerLeavesFilteredTypesEmpty) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -2048, 0);
  AdultContent = 1;
  ScatterGibs(&sprite[s], 7, nullptr, nullptr);
  ScatterGibs(&sprite[s], 27, nullptr, nullptr);
  EXPECT_TRUE(OnList(kStatEffect).empty());
  EXPECT_TRUE(OnList(4).empty());
  // The filter depends on the game type as well as on AdultContent. With type 2 the same two calls
  // make their full 8 effects and 1 thing although AdultContent is still set.
  gGameSettings.gameType = 2;
  ScatterGibs(&sprite[s], 7, nullptr, nullptr);
  ScatterGibs(&sprite[s], 27, nullptr, nullptr);
  EXPECT_EQ(OnList(kStatEffect).size(), 8u);
  EXPECT_EQ(OnList(4).size(), 1u);
  AdultContent = 0;
}

TEST(Gibs, SpriteOutsideTheMapScattersNothing) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -2048, 0);
  // The value numsectors is the first index past the last sector, the nearest invalid one. It is
  // put back afterwards so the sprite ends in a real sector.
  sprite[s].sectnum = int16_t(numsectors);
  ScatterGibs(&sprite[s], 1, nullptr, nullptr);
  EXPECT_TRUE(OnList(kStatEffect).empty());
  sprite[s].sectnum = int16_t(w.room);
}

TEST(Gibs, WallGibsLieOnTheWallWithinTheSharedOpening) {
  FxWorld w;
  int east = w.AddRoom(4096, 0, 4096, -8192, -2048);  // lower ceiling, higher floor
  // Rooms have four walls, so 1 is the first room's side at x = 4096 and 7 is the second room's
  // side on the same line.
  w.Join(1, 7);
  SoundRig sound({300});
  ScatterWallGibs(1, 12, nullptr);  // sound 300, 15 + 10 pieces
  ASSERT_EQ(sound.VoiceIds(), std::vector<int32_t>{300});
  EXPECT_EQ(sound.Voice(0).x, 4096);
  EXPECT_EQ(sound.Voice(0).y, 2048);
  // The sound sits in the middle of the opening, at z = -5120, not in the middle of the taller
  // room.
  EXPECT_EQ(sound.Voice(0).z, (-8192 + -2048) / 2);
  std::vector<int> fx = OnList(kStatEffect);
  ASSERT_EQ(fx.size(), 25u);
  for (int n : fx) {
    EXPECT_EQ(sprite[n].x, 4096);
    EXPECT_GE(sprite[n].y, 0);
    EXPECT_LE(sprite[n].y, 4096);
    EXPECT_GE(sprite[n].z, -8192);
    EXPECT_LE(sprite[n].z, -2048);
    EXPECT_LE(gVelocityZ[n], 0);
  }
  (void)east;
}

TEST(Gibs, WallGeometry) {
  FxWorld w;
  int east = w.AddRoom(4096, 0, 4096, -8192, -2048);
  w.Join(1, 7);
  GibWallGeometry g;
  // A portal: the opening it shares with the lower, shallower room.
  ASSERT_TRUE(GibWallInfo(1, &g));
  EXPECT_EQ(g.x, 4096);
  EXPECT_EQ(g.y, 2048);
  EXPECT_EQ(g.nSector, w.room);
  // The sector is that of the side asked about, so asking through wall 7 gives the other room with
  // the same area.
  EXPECT_EQ(g.top, -8192);
  EXPECT_EQ(g.bottom, -2048);
  EXPECT_EQ(g.dx, wall[wall[1].nextpoint].x - wall[1].x);
  EXPECT_EQ(g.dy, wall[wall[1].nextpoint].y - wall[1].y);
  EXPECT_EQ(int64_t(g.dx) * g.dx + int64_t(g.dy) * g.dy, int64_t(4096) * 4096);
  // The area is length times height over 16: 4096 * 6144 / 16 = 1572864, where 6144 is the
  // distance from -8192 to -2048.
  EXPECT_EQ(g.area, int64_t(4096) * 6144 / 16);
  // The same portal seen from the other side shares the same opening.
  ASSERT_TRUE(GibWallInfo(7, &g));
  EXPECT_EQ(g.nSector, east);
  EXPECT_EQ(g.area, int64_t(4096) * 6144 / 16);
  // A solid wall: the room's whole height.
  ASSERT_TRUE(GibWallInfo(0, &g));
  EXPECT_EQ(g.top, -16384);
  EXPECT_EQ(g.bottom, 0);
  EXPECT_EQ(g.area, int64_t(4096) * 16384 / 16);

  // A neighbour lying wholly above: no opening, no area.
  int high = w.AddRoom(0, 4096, 4096, -40000, -20000);
  // Finds in each room the wall with both ends at y = 4096, the line the two rooms share, rather
  // than relying on wall order.
  int south = -1, north = -1;
  for (int i = sector[w.room].firstwall; i < sector[w.room].firstwall + sector[w.room].wallcount; i++)
    if (wall[i].y == 4096 && wall[wall[i].nextpoint].y == 4096) south = i;
  for (int i = sector[high].firstwall; i < sector[high].firstwall + sector[high].wallcount; i++)
    if (wall[i].y == 4096 && wall[wall[i].nextpoint].y == 4096) north = i;
  ASSERT_GE(south, 0);
  ASSERT_GE(north, 0);
  w.Join(south, north);
  ASSERT_TRUE(GibWallInfo(south, &g));
  // The opening runs from the lower ceiling, -16384, to the higher floor, -20000, so it is
  // inverted. The area is held at 0 instead of going negative.
  EXPECT_GT(g.top, g.bottom);
  EXPECT_EQ(g.area, 0);
}

TEST(Gibs, WallGeometryOfAVeryLongWallDoesNotOverflow) {
  FxWorld w;
  int big = w.AddRoom(-1000000, -1000000, 2000000, -16384, 0);
  GibWallGeometry g;
  ASSERT_TRUE(GibWallInfo(sector[big].firstwall, &g));
  // The product before division is 32768000000, far beyond 32 bits, although the result of
  // 2048000000 would fit. The multiplication therefore has to be done in 64 bits.
  EXPECT_EQ(g.area, int64_t(2000000) * 16384 / 16);
}

}  // namespace
