/*
 * Checks portals between rooms: warpScanLevel pairs floor and ceiling markers by key and records
 * start places, and warpPassSprite and warpPassView then carry a sprite or a view point across.
 * The scan must run before any pass, as it fills gFloorPortal and gCeilingPortal and links each
 * marker to its partner through owner. Saving and loading that state is tested for a round trip
 * and for damaged data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/engine/geometry.h"
#include "src/shell.h"
#include "src/warp.h"
#include "tests/world/sectorfx/sector_world.h"

namespace {

// One bit per sprite: sprite 13 is bit 5 of byte 1.
bool InterpolationBit(int n) { return gSpritePrevLocSet[n >> 3] & (1 << (n & 7)); }

class WarpTest : public ::testing::Test {
 protected:
  // Upper room 0 (floor 0) above lower room 1 (ceiling 8192), far apart on
  // the map, joined by a floor marker in 0 and a ceiling marker in 1.
  void SetUp() override {
    upper = world.AddRoom(0, 0, 1024, -8192, 0);
    lower = world.AddRoom(4096, 0, 1024, 8192, 16384);
    floorMarker = Marker(upper, 512, 512, 0, kMarkerFloorPortal, 5);
    ceilMarker = Marker(lower, 4608, 512, 8192, kMarkerCeilingPortal, 5);
  }
  int Marker(int nSector, int32_t x, int32_t y, int32_t z, int type, int key) {
    int n = world.AddSprite(nSector, x, y, z, kStatMarker, int16_t(type));
    world.AddXSprite(n)->param1(key);
    return n;
  }
  SectorWorld world;
  int upper = -1, lower = -1, floorMarker = -1, ceilMarker = -1;
};

// The marker's key picks the slot, so key 3 fills gStartZone[3] and key 8 is out of range. Start
// markers are freed whether recorded or not, while portal markers stay.
TEST_F(WarpTest, StartMarkersAreRecordedByKindAndRemoved) {
  int good = Marker(upper, 100, 200, -300, kMarkerStartCoop, 3);
  sprite[good].angle = 512;
  int outOfRange = Marker(upper, 1, 1, 1, kMarkerStartCoop, 8);
  int wrongKind = Marker(upper, 2, 2, 2, kMarkerStartBattle, 4);
  for (auto& z : gStartZone) z = {};
  gGameSettings.gameType = 1;
  warpScanLevel();
  EXPECT_EQ(gStartZone[3].x, 100);
  EXPECT_EQ(gStartZone[3].y, 200);
  EXPECT_EQ(gStartZone[3].z, -300);
  EXPECT_EQ(gStartZone[3].sector, upper);
  EXPECT_EQ(gStartZone[3].angle, 512);
  EXPECT_EQ(gStartZone[4].x, 0) << "a start of the other kind is not recorded";
  for (int n : {good, outOfRange, wrongKind}) EXPECT_EQ(sprite[n].statnum, kMaxStatus) << n;
  EXPECT_EQ(sprite[floorMarker].statnum, kStatMarker);
}

// Each marker's owner becomes the sprite index of its partner, and the old flags are replaced, not
// added to: 0x101 turns into 0x8000.
TEST_F(WarpTest, ScanPairsMarkersAndFlagsThem) {
  sprite[floorMarker].flags = 0x101;
  warpScanLevel();
  EXPECT_EQ(gFloorPortal[upper], floorMarker);
  EXPECT_EQ(gCeilingPortal[lower], ceilMarker);
  EXPECT_EQ(sprite[floorMarker].owner, ceilMarker);
  EXPECT_EQ(sprite[ceilMarker].owner, floorMarker);
  EXPECT_EQ(sprite[floorMarker].flags, 0x8000);
}

// The marker in the higher-numbered sector replaces the earlier match. The stale owner 1234 must
// not be followed, so the unpaired floor marker leaves no portal and a sprite below it stays put.
TEST_F(WarpTest, LastMatchInSectorOrderWinsAndUnpairedPortalsAreIgnored) {
  int third = world.AddRoom(8192, 0, 1024, 8192, 16384);
  int later = Marker(third, 8704, 512, 8192, kMarkerCeilingPortal, 5);
  int lonely = Marker(third, 8704, 600, 16384, kMarkerFloorPortal, 99);
  sprite[lonely].owner = 1234;
  warpScanLevel();
  EXPECT_EQ(sprite[floorMarker].owner, later);
  EXPECT_EQ(sprite[later].owner, floorMarker);
  EXPECT_EQ(gFloorPortal[third], -1) << "no ceiling marker has key 99";
  int s = world.AddSprite(third, 8704, 600, 20000, 0);
  EXPECT_EQ(warpPassSprite(s), 0);
}

// A pass shifts the sprite by the difference between the two markers, here 4096 in x and 8192 in
// z. Being exactly at the portal's height counts as crossing, in both directions.
TEST_F(WarpTest, ASpriteCrossingTheFloorAppearsAtTheLinkedPlace) {
  warpScanLevel();
  int s = world.AddSprite(upper, 600, 700, -1, 0);
  // The whole byte is set so that the neighbour s ^ 1, which shares it, shows that a pass clears
  // one bit and not the byte.
  gSpritePrevLocSet[s >> 3] = 0xFF;
  EXPECT_EQ(warpPassSprite(s), 0) << "above the portal height";
  sprite[s].z = 0;  // exactly at the height
  EXPECT_EQ(warpPassSprite(s), kMarkerFloorPortal);
  EXPECT_EQ(sprite[s].sectnum, lower);
  EXPECT_EQ(sprite[s].x, 600 + 4096);
  EXPECT_EQ(sprite[s].y, 700);
  EXPECT_EQ(sprite[s].z, 8192);
  EXPECT_FALSE(InterpolationBit(s));
  EXPECT_TRUE(InterpolationBit(s ^ 1));
  // And back up through the ceiling, exactly at its height.
  EXPECT_EQ(warpPassSprite(s), kMarkerCeilingPortal);
  EXPECT_EQ(sprite[s].sectnum, upper);
  EXPECT_EQ(sprite[s].x, 600);
  EXPECT_EQ(sprite[s].z, 0);
  sprite[s].z = 100;
  EXPECT_EQ(warpPassSprite(s), kMarkerFloorPortal);
  EXPECT_EQ(sprite[s].z, 8292) << "the depth below the portal is kept";
}

TEST_F(WarpTest, FloorIsTestedFirstAndOnePortalPassedPerCall) {
  // A middle room with both portals, below `upper` and above a bottom room.
  int middle = world.AddRoom(0, 4096, 1024, 0, 100);
  int bottom = world.AddRoom(4096, 4096, 1024, 20000, 30000);
  Marker(middle, 512, 4608, 100, kMarkerFloorPortal, 7);
  Marker(bottom, 4608, 4608, 20000, kMarkerCeilingPortal, 7);
  sprite[ceilMarker].sectnum = lower;  // unchanged pair 5
  int top = Marker(middle, 512, 4608, 0, kMarkerCeilingPortal, 6);
  Marker(upper, 512, 512, 0, kMarkerFloorPortal, 6);
  (void)top;
  warpScanLevel();
  int32_t x = 600, y = 4700, z = 100;  // at both heights at once
  int nSector = middle;
  // Pair 7 moves x by 4608 - 512 = 4096 and z by 20000 - 100 = 19900. The view lands exactly at
  // the bottom room's ceiling portal, so a second pass in the same call would send it straight
  // back to the middle room.
  EXPECT_EQ(warpPassView(&x, &y, &z, &nSector), kMarkerFloorPortal);
  EXPECT_EQ(nSector, bottom);
  EXPECT_EQ(x, 600 + 4096);
  EXPECT_EQ(z, 20000);
}

// A sloped portal's height depends on the point, so both sides are measured where the view stands,
// not at the marker: 10 below the floor at (300, 300) becomes 10 below the ceiling at (4396, 300).
TEST_F(WarpTest, SlopedPortalsUseTheSlopeOnBothSides) {
  sector[upper].floorflags = 2;
  sector[upper].floorslope = -1024;
  sector[lower].ceilflags = 2;
  sector[lower].ceilslope = 512;
  sprite[floorMarker].type = 9;
  sprite[ceilMarker].type = 10;
  warpScanLevel();
  EXPECT_EQ(sprite[floorMarker].z, floorzatpoint(upper, 512, 512));
  EXPECT_EQ(sprite[ceilMarker].z, ceilzatpoint(lower, 4608, 512));
  int32_t x = 300, y = 300;
  int32_t z0 = floorzatpoint(upper, x, y);
  ASSERT_NE(z0, floorzatpoint(upper, 512, 512));
  int32_t z = z0 + 10;
  int nSector = upper;
  EXPECT_EQ(warpPassView(&x, &y, &z, &nSector), 9);
  EXPECT_EQ(nSector, lower);
  EXPECT_EQ(z, ceilzatpoint(lower, 4396, 300) + 10);
  // Just above the slope at another point: no pass.
  x = 900, y = 900, nSector = upper;
  z = floorzatpoint(upper, x, y) - 1;
  EXPECT_EQ(warpPassView(&x, &y, &z, &nSector), 0);
}

TEST_F(WarpTest, SavedBlockRoundTripsAndABadOneIsRefused) {
  gGameSettings.gameType = 0;
  Marker(upper, 10, 20, 30, kMarkerStartCoop, 0);
  warpScanLevel();
  std::vector<uint8_t> block(kWarpBlockSize), again(kWarpBlockSize);
  warpSaveBlock(block.data());
  EXPECT_EQ(block[0], 10);
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  for (auto& z : gStartZone) z = {};
  ASSERT_TRUE(warpLoadBlock(block.data()));
  warpSaveBlock(again.data());
  EXPECT_EQ(block, again);
  EXPECT_EQ(gFloorPortal[upper], floorMarker);

  // Offsets follow the block's layout: 128 bytes of starts, 16 each with the sector at byte 12,
  // then two tables of 1024 two-byte sprite indices, low byte first. -1 means no portal, hence -2
  // as the bad negative.
  struct Bad {
    const char* what;
    int offset;
    int16_t value;
  } bad[] = {
      {"a free sprite", 128 + 2 * 3, 100},
      {"past the sprite array", 128 + 2048 + 2 * 7, 4096},
      {"a negative index", 128 + 2 * 9, -2},
      {"a start sector past the array", 12, 1024},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> broken = block;
    broken[b.offset] = uint8_t(b.value);
    broken[b.offset + 1] = uint8_t(b.value >> 8);
    ErrorCatcher catcher;
    EXPECT_FALSE(warpLoadBlock(broken.data())) << b.what;
    EXPECT_NE(catcher.message().find("damaged"), std::string::npos) << b.what;
    EXPECT_EQ(gFloorPortal[upper], -1) << b.what;
    // Puts the portal back, so that the -1 expected in the next case comes from that refusal and
    // not from this one.
    ASSERT_TRUE(warpLoadBlock(block.data()));
  }
  // A portal whose partner was freed would be followed into nowhere.
  dbDestroySprite(ceilMarker);
  ErrorCatcher catcher;
  // These bytes loaded a moment ago; the check also depends on the sprites now in the world, so
  // sprites have to be in place before the block is loaded.
  EXPECT_FALSE(warpLoadBlock(block.data()));
}

}  // namespace
