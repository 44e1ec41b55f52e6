/*
 * Checks how mirrors and links between rooms are found, rendered, masked, given copies of sprites
 * and saved. The tests build small maps and mark surfaces with kMirrorTile. mirFindMirrors turns
 * these into numbered records and gives each surface the picture kMirrorPicture plus its record's
 * number. Rendering works from the drawn bits of those pictures, so the tests set the bits and
 * then read the calls that gRenderDoubles recorded. Portals also need markers with equal keys and
 * a warpScanLevel call before the search.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/engine/geometry.h"
#include "src/mirrors.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/warp.h"
#include "tests/world/sectorfx/render_doubles.h"
#include "tests/world/sectorfx/sector_world.h"

namespace {

void MarkDrawn(int nTile) { drawntiles[nTile >> 3] |= uint8_t(1 << (nTile & 7)); }
bool Drawn(int nTile) { return drawntiles[nTile >> 3] & (1 << (nTile & 7)); }

class MirrorTest : public ::testing::Test {
 protected:
  // The key is what joins two markers: an upper and a lower one with the same param1 become a
  // link.
  int Marker(int nSector, int32_t x, int32_t y, int32_t z, int type, int key) {
    int n = world.AddSprite(nSector, x, y, z, kStatMarker, int16_t(type));
    world.AddXSprite(n)->param1(key);
    return n;
  }
  // A room with a floor portal above a room with a ceiling portal.
  void BuildPortalPair() {
    upper = world.AddRoom(0, 0, 1024, -8192, 0);
    lower = world.AddRoom(4096, 0, 1024, 8192, 16384);
    sector[upper].floorpicnum = kMirrorTile;
    sector[lower].ceilpicnum = kMirrorTile;
    // Both markers stand at the same place within their rooms, so their difference (4096, 0, 8192)
    // is the shift from the upper room to the lower one.
    upperMarker = Marker(upper, 512, 512, 0, kMarkerFloorPortal, 5);
    lowerMarker = Marker(lower, 4608, 512, 8192, kMarkerCeilingPortal, 5);
    // The scan comes last because it needs both markers, and mirFindMirrors relies on the links it
    // makes.
    warpScanLevel();
  }
  SectorWorld world;
  int upper = -1, lower = -1, upperMarker = -1, lowerMarker = -1;
};

TEST_F(MirrorTest, SeventeenMirrorWallsGiveTheSixteenHighest) {
  // Five rooms of four walls give 20 walls, enough for the 17 that are marked.
  for (int i = 0; i < 5; i++) world.AddRoom(i * 2048, 0, 1024, -8192, 0);
  for (int w = 0; w < 17; w++) wall[w].picnum = kMirrorTile;
  // The sizes are made non-zero first, so the zeros expected later show that the search cleared
  // them.
  tilewidth[kMirrorTile] = tileheight[kMirrorTile] = 16;
  tilewidth[kMirrorPicture + 3] = 8;
  mirFindMirrors();
  ASSERT_EQ(gMirrorCount, 16);
  for (int n = 0; n < 16; n++) {
    EXPECT_EQ(gMirror[n].kind, kMirrorWall);
    // The search runs from the highest wall down. Wall 16 becomes record 0 and wall 1 becomes
    // record 15, which leaves no record for wall 0.
    EXPECT_EQ(gMirror[n].own, 16 - n);
    EXPECT_EQ(gMirror[n].link, 16 - n);
    EXPECT_EQ(wall[16 - n].picnum, kMirrorPicture + n);
    EXPECT_TRUE(wall[16 - n].flags & 0x20);
  }
  EXPECT_EQ(wall[0].picnum, kMirrorTile) << "the seventeenth keeps the mark";
  EXPECT_EQ(tilewidth[kMirrorTile], 0);
  EXPECT_EQ(tileheight[kMirrorTile], 0);
  EXPECT_EQ(tilewidth[kMirrorPicture + 3], 0);
}

TEST_F(MirrorTest, ScratchWallsFormAClosedLoopPastTheMap) {
  world.AddRoom(0, 0, 1024, -8192, 0);
  wall[1].picnum = kMirrorTile;
  // The counts are remembered because the scratch sector and its walls must lie just past them
  // without being counted as part of the map.
  int sectors = numsectors, walls = numwalls;
  mirFindMirrors();
  EXPECT_EQ(numsectors, sectors);
  EXPECT_EQ(numwalls, walls);
  EXPECT_EQ(gMirrorSector, sectors);
  for (int i = 0; i < 4; i++) EXPECT_EQ(gMirrorWall[i], walls + i);
  const SectorRec& s = sector[gMirrorSector];
  EXPECT_EQ(s.firstwall, walls);
  EXPECT_EQ(s.wallcount, 4);
  EXPECT_EQ(s.ceilpicnum, kMirrorTile);
  EXPECT_EQ(s.floorpicnum, kMirrorTile);
  // Following nextpoint four times must lead back to the first wall, as the renderer expects a
  // sector's walls to form a closed loop.
  int w = gMirrorWall[0];
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(wall[w].picnum, kMirrorTile);
    EXPECT_EQ(wall[w].maskpicnum, kMirrorTile);
    EXPECT_EQ(wall[w].nextwall, -1);
    EXPECT_EQ(wall[w].othersector, -1);
    EXPECT_EQ(wall[w].nextpoint, gMirrorWall[(i + 1) % 4]);
    w = wall[w].nextpoint;
  }
  EXPECT_EQ(w, gMirrorWall[0]);
}

TEST_F(MirrorTest, WallLinksPairByKey) {
  world.AddRoom(0, 0, 1024, -8192, 0);
  world.AddRoom(2048, 0, 1024, -8192, 0);
  // Walls 1 and 6 belong to different rooms and share the key 42, which makes them partners.
  for (int w : {1, 6}) {
    wall[w].maskpicnum = kMirrorTile;
    wall[w].type = kWallLinkType;
    world.AddXWall(w)->param(42);
  }
  wall[3].maskpicnum = kMirrorTile;  // a mask without the link: left alone
  wall[3].picnum = kMirrorTile;
  mirFindMirrors();
  ASSERT_EQ(gMirrorCount, 2);
  // Wall 6 is found first because it has the higher number. A linked wall's record names its
  // partner in link, where a plain mirror names itself.
  EXPECT_EQ(gMirror[0].own, 6);
  EXPECT_EQ(gMirror[0].link, 1);
  EXPECT_EQ(gMirror[1].own, 1);
  EXPECT_EQ(gMirror[1].link, 6);
  EXPECT_EQ(wall[6].flags2, 1);
  // The partner's wall number is also left in the wall itself. Loading a saved block reads it from
  // there.
  EXPECT_EQ(wall[1].flags2, 6);
  // Links are drawn through the masked picture, so that is the one replaced, not picnum.
  EXPECT_EQ(wall[6].maskpicnum, kMirrorPicture);
  EXPECT_EQ(wall[1].maskpicnum, kMirrorPicture + 1);
  EXPECT_EQ(wall[3].picnum, kMirrorTile);
}

TEST_F(MirrorTest, FindingFailsOnBrokenLinks) {
  world.AddRoom(0, 0, 1024, -8192, 0);
  wall[2].maskpicnum = kMirrorTile;
  wall[2].type = kWallLinkType;
  // No other wall carries the key 9, so the search for a partner has to fail.
  world.AddXWall(2)->param(9);
  {
    ErrorCatcher catcher;
    mirFindMirrors();
    EXPECT_EQ(catcher.message(), "wall[2] has no matching wall link! (data=9)\n");
  }
  // The new world empties the shared map arrays. The fixture's own world can still add to them, so
  // the portal pair gets sectors 0 and 1 again.
  SectorWorld again;
  BuildPortalPair();
  // Only the upper side keeps its mark. A link needs the mark on both surfaces, and the message
  // names the side that lacks it.
  sector[lower].ceilpicnum = 1;
  ErrorCatcher catcher;
  mirFindMirrors();
  EXPECT_EQ(catcher.message(), "Lower link sector 1 doesn't have mirror picnum!\n");
}

// Only mirrors need the scratch records past the map.
TEST_F(MirrorTest, MapsWithNoRoomForTheScratchRecordsStartWithoutMirrors) {
  world.AddRoom(0, 0, 1024, -8192, 0);
  // With the sector count at its limit there is no place for the scratch sector. That is accepted
  // while nothing is marked and becomes an error once wall 0 is a mirror.
  numsectors = kMaxSectors;
  ErrorCatcher catcher;
  mirFindMirrors();
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(gMirrorCount, 0);
  wall[0].picnum = kMirrorTile;
  mirFindMirrors();
  EXPECT_NE(catcher.message().find("no room"), std::string::npos);
  EXPECT_EQ(gMirrorCount, 0);
}

TEST_F(MirrorTest, FloorPortalAddsTwoRecordsUnlessFifteenExist) {
  BuildPortalPair();
  mirFindMirrors();
  ASSERT_EQ(gMirrorCount, 2);
  const MirrorRecord& f = gMirror[0];
  const MirrorRecord& c = gMirror[1];
  EXPECT_EQ(f.kind, kMirrorFloor);
  EXPECT_EQ(f.own, upper);
  EXPECT_EQ(f.link, lower);
  // The shift comes from the markers: 4608 - 512 = 4096 in x and 8192 - 0 in z. The ceiling's
  // record has the same shift with the signs turned round.
  EXPECT_EQ(f.dx, 4096);
  EXPECT_EQ(f.dy, 0);
  EXPECT_EQ(f.dz, 8192);
  EXPECT_EQ(c.kind, kMirrorCeiling);
  EXPECT_EQ(c.own, lower);
  EXPECT_EQ(c.link, upper);
  EXPECT_EQ(c.dx, -4096);
  EXPECT_EQ(c.dz, -8192);
  EXPECT_EQ(sector[upper].floorpicnum, kMirrorPicture);
  EXPECT_EQ(sector[lower].ceilpicnum, kMirrorPicture + 1);

  SectorWorld again;
  BuildPortalPair();
  for (int i = 0; i < 4; i++) world.AddRoom(i * 2048, 8192, 1024, -8192, 0);
  // The portal rooms own walls 0 to 7, so walls 8 to 22 are 15 mirrors in the added rooms. That
  // leaves one of the 16 records, but a portal needs two, so neither is made and the floor keeps
  // its mark.
  for (int w = 8; w < 23; w++) wall[w].picnum = kMirrorTile;
  mirFindMirrors();
  EXPECT_EQ(gMirrorCount, 15);
  EXPECT_EQ(sector[upper].floorpicnum, kMirrorTile);
}

TEST_F(MirrorTest, OnlyTheHighestDrawnMirrorIsRendered) {
  world.AddRoom(0, 0, 1024, -8192, 0);
  wall[1].picnum = kMirrorTile;  // the east wall, x = 1024
  wall[3].picnum = kMirrorTile;
  wall[3].shading = 0;
  mirFindMirrors();
  ASSERT_EQ(gMirrorCount, 2);  // 0 is wall 3, 1 is wall 1
  MarkDrawn(kMirrorPicture);
  MarkDrawn(kMirrorPicture + 1);
  // The callback captures nothing, so what it sees has to be stored in static variables.
  static int seenNext, seenOther;
  static WallRec scratch[4];
  // The wall is opened and the scratch walls are placed only for the time of the view, so their
  // state has to be copied during that call.
  gRenderDoubles.onCall = [](const RenderCall& call) {
    if (call.kind != RenderCallKind::View) return;
    seenNext = wall[1].nextwall;
    seenOther = wall[1].othersector;
    for (int i = 0; i < 4; i++) scratch[i] = wall[gMirrorWall[i]];
  };
  mirRenderVisible(500, 300, -4000, 0, 100);
  // The bit of the rendered mirror is cleared and the other stays set. That is how a later call
  // gets to the remaining mirror.
  EXPECT_FALSE(Drawn(kMirrorPicture + 1));
  EXPECT_TRUE(Drawn(kMirrorPicture)) << "the other waits for a later frame";
  const auto& calls = gRenderDoubles.calls;
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, RenderCallKind::MirrorBegin);
  EXPECT_EQ(calls[0].wall, 1);
  EXPECT_EQ(calls[0].sector, gMirrorSector);
  EXPECT_EQ(calls[1].kind, RenderCallKind::View);
  EXPECT_EQ(calls[1].x, 2 * 1024 - 500);  // reflected about x = 1024
  EXPECT_EQ(calls[1].y, 300);
  // A viewer looking east at angle 0 is seen looking west, half of the 2048 steps further round.
  EXPECT_EQ(calls[1].angle, 1024);
  EXPECT_EQ(calls[1].z, -4000);
  // The scratch sector's number is passed with kMaxSectors added, and portal views pass their
  // linked sector in the same form.
  EXPECT_EQ(calls[1].sector, gMirrorSector + kMaxSectors);
  EXPECT_EQ(calls[2].kind, RenderCallKind::Masked);
  EXPECT_EQ(calls[3].kind, RenderCallKind::MirrorEnd);
  EXPECT_EQ(shellCalls().decorateSprites, 1);
  // While the view was drawn the wall opened onto the scratch sector.
  EXPECT_EQ(seenNext, gMirrorWall[0]);
  EXPECT_EQ(seenOther, gMirrorSector);
  // The first scratch wall lies on the mirror wall and points back to it. It runs the opposite
  // way, from (1024, 1024) to (1024, 0), as the two sides of an opening do.
  EXPECT_EQ(scratch[0].nextwall, 1);
  EXPECT_EQ(scratch[0].othersector, 0);
  EXPECT_EQ(scratch[0].x, 1024);  // the wall's second point
  EXPECT_EQ(scratch[0].y, 1024);
  EXPECT_EQ(scratch[1].x, 1024);
  EXPECT_EQ(scratch[1].y, 0);
  // The far corners are moved out by 16 times the wall's length, here to y = -16384 and y = 17408,
  // which makes the space behind the mirror much wider than the wall.
  EXPECT_EQ(scratch[2].y, 0 + 16 * (0 - 1024));
  EXPECT_EQ(scratch[3].y, 1024 + 16 * 1024);
  // The scratch sector takes the floor and ceiling heights of the mirror's room.
  EXPECT_EQ(sector[gMirrorSector].floorheight, 0);
  EXPECT_EQ(sector[gMirrorSector].ceilheight, -8192);
  // And is closed again.
  EXPECT_EQ(wall[1].nextwall, -1);
  EXPECT_EQ(wall[1].othersector, -1);

  gRenderDoubles.calls.clear();
  // Nothing is marked again before these two calls. The first uses up the bit left for wall 3 and
  // the second finds no bit and renders nothing.
  mirRenderVisible(500, 300, -4000, 0, 100);
  ASSERT_EQ(gRenderDoubles.calls.size(), 4u);
  EXPECT_EQ(gRenderDoubles.calls[0].wall, 3);
  gRenderDoubles.calls.clear();
  mirRenderVisible(500, 300, -4000, 0, 100);
  EXPECT_TRUE(gRenderDoubles.calls.empty());
}

TEST_F(MirrorTest, TintedMirrorShadesTheWholeFrame) {
  world.AddRoom(0, 0, 1024, -8192, 0);
  wall[1].picnum = kMirrorTile;
  wall[1].shading = 70;  // clamped to 63
  wall[1].lookup = 3;
  mirFindMirrors();
  std::vector<uint8_t> table(64 * 256), frame(8 * 4, 9);
  // The row of the table is the shade and the column is the colour, so shade 63 turns the frame's
  // 9 into 63 + 9 = 72. Without the clamp, shade 70 would read past the 64 rows.
  for (int i = 0; i < 64 * 256; i++) table[i] = uint8_t(i / 256 + (i & 255));
  shadelookup[3] = table.data();
  framebuffer = frame.data();
  // The frame of 8 by 4 pixels has no gap between its rows, so all 32 bytes belong to the picture
  // and must be shaded.
  xdim = bytesperrow = 8;
  ydim = 4;
  MarkDrawn(kMirrorPicture);
  mirRenderVisible(500, 300, 0, 0, 100);
  for (uint8_t b : frame) EXPECT_EQ(b, 63 + 9);
  // The globals point into vectors that end with this test, so they are cleared before those
  // vectors are destroyed.
  shadelookup[3] = nullptr;
  framebuffer = nullptr;
}

TEST_F(MirrorTest, PortalsRenderFromTheLinkedPlace) {
  BuildPortalPair();
  mirFindMirrors();
  MarkDrawn(kMirrorPicture);  // the floor of the upper room
  static uint16_t ceilDuringMask;
  static int lowerSector;
  lowerSector = lower;
  // The linked ceiling has its masking bit only during the masked pass, so it is read inside that
  // call and must be clear again afterwards.
  gRenderDoubles.onCall = [](const RenderCall& call) {
    if (call.kind == RenderCallKind::Masked) ceilDuringMask = sector[lowerSector].ceilflags;
  };
  mirRenderVisible(100, 200, -300, 64, 90);
  const auto& calls = gRenderDoubles.calls;
  // A portal needs no reflection, so there are no MirrorBegin and MirrorEnd calls around the view.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, RenderCallKind::View);
  // The viewer is moved by the record's shift, while angle and horizon stay as they are.
  EXPECT_EQ(calls[0].x, 100 + 4096);
  EXPECT_EQ(calls[0].y, 200);
  EXPECT_EQ(calls[0].z, -300 + 8192);
  EXPECT_EQ(calls[0].angle, 64);
  EXPECT_EQ(calls[0].horizon, 90);
  EXPECT_EQ(calls[0].sector, lower + kMaxSectors);
  EXPECT_EQ(calls[1].kind, RenderCallKind::Masked);
  EXPECT_EQ(ceilDuringMask & 1, 1);
  EXPECT_EQ(sector[lower].ceilflags & 1, 0);

  // Rendering has cleared the floor's bit, so it is marked again. mirMaskLinkSurfaces(1) sets the
  // masking bit on both drawn surfaces and a call with 0 takes it away.
  MarkDrawn(kMirrorPicture);
  MarkDrawn(kMirrorPicture + 1);
  mirMaskLinkSurfaces(1);
  EXPECT_EQ(sector[upper].floorflags & 1, 1);
  EXPECT_EQ(sector[lower].ceilflags & 1, 1);
  mirMaskLinkSurfaces(0);
  EXPECT_EQ(sector[upper].floorflags & 1, 0);
  EXPECT_EQ(sector[lower].ceilflags & 1, 0);
}

TEST_F(MirrorTest, MonstersReachingThroughAPortalAreAdded) {
  BuildPortalPair();
  mirFindMirrors();
  tileheight[100] = 64;
  // Reaches above the lower room's ceiling (8192): 64 x 4 x 4 high.
  int monster = world.AddSprite(lower, 4700, 600, 8192 + 500, 6);
  sprite[monster].picnum = 100;
  sprite[monster].scaley = 4;
  sprite[monster].scalex = 4;
  sprite[monster].index = int16_t(monster);
  sprite[monster].angle = 100;
  // The previous place and angle differ from the present ones so that the interpolation shows. The
  // angle goes from 2000 through the wrap to 100, which is 148 steps, not 1900 the other way.
  gSpritePrevLoc[monster] = {4600, 600, 8192 + 500, 2000};
  // This one is only 64 * 4 = 256 units high and stands near 16000, far from the ceiling at 8192,
  // so it gets no copy.
  int inside = world.AddSprite(lower, 4800, 600, 16000, 6);  // wholly inside
  sprite[inside].picnum = 100;
  sprite[inside].scaley = 1;
  // The viewed player's body reaches through the ceiling as the monster does, but it must not be
  // added to the list.
  int player = world.AddSprite(lower, 4700, 700, 8192 + 500, 6);
  sprite[player].picnum = 100;
  sprite[player].scaley = 4;
  gViewedPlayer = 2;
  gPlayerTable[2].spriteIndex = player;
  spritesortcnt = 1;
  viewsprite[0].scalex = viewsprite[0].scaley = 9;
  MarkDrawn(kMirrorPicture);  // the upper room's floor
  // The last argument is the fraction of the way from the previous place, with 0x10000 as the
  // whole. Half the way from 4600 to 4700 is 4650.
  mirAddLinkedSprites(0, 0, 0x8000);
  EXPECT_EQ(viewsprite[0].scalex, 0);
  EXPECT_EQ(viewsprite[0].scaley, 0);
  // One entry was there before and only the monster's copy has joined it.
  ASSERT_EQ(spritesortcnt, 2);
  const SpriteRec& v = viewsprite[1];
  EXPECT_EQ(v.owner, monster);
  EXPECT_EQ(v.sectnum, upper);
  EXPECT_EQ(v.statnum, 0);
  EXPECT_EQ(v.x, 4650 - 4096);  // halfway from the previous place, shifted up
  EXPECT_EQ(v.y, 600);
  EXPECT_EQ(v.z, 500);
  EXPECT_EQ(v.angle, (2000 + 74) & 2047) << "along the shorter arc";
  EXPECT_TRUE(v.flags2 & 0x200);
  EXPECT_EQ(v.scalex, 4);
}

TEST_F(MirrorTest, LinkedSpritesShowTheFrameFacingTheViewer) {
  BuildPortalPair();
  mirFindMirrors();
  tileheight[100] = 64;
  tileanim[100] = (1 << 28) | 4;  // eight views folded to five, 4 more frames each
  int monster = world.AddSprite(lower, 4700, 600, 8192 + 500, 6);
  sprite[monster].picnum = 100;
  sprite[monster].scaley = 4;
  sprite[monster].angle = 0;
  gSpritePrevLoc[monster] = {4700, 600, 8192 + 500, 0};
  // With no body set for the viewed player, no sprite is left out on that account.
  gPlayerTable[0].spriteIndex = -1;
  // The copy stands at (604, 600) in the upper room, facing +x.
  struct Case {
    int32_t x, y;
    int frame;
    bool flipped;
  } cases[] = {
      {2000, 600, 0, false},   // in front
      {604, 2000, 2, false},   // to its left
      {-800, 600, 4, false},   // behind
      {604, -800, 2, true},    // to its right: the left view mirrored
  };
  // The list is emptied and the floor marked again for each position, so a case does not depend on
  // the one before it.
  for (const Case& c : cases) {
    spritesortcnt = 0;
    MarkDrawn(kMirrorPicture);
    mirAddLinkedSprites(c.x, c.y, 0);
    ASSERT_EQ(spritesortcnt, 1);
    // A view takes five tiles, its first frame and four more, so view 2 starts at 100 + 2 * 5 =
    // 110.
    EXPECT_EQ(viewsprite[0].picnum, 100 + c.frame * 5) << c.x << "," << c.y;
    EXPECT_EQ((viewsprite[0].flags & 4) != 0, c.flipped) << c.x << "," << c.y;
  }
}

TEST_F(MirrorTest, ViewSpriteListNeverOverflows) {
  BuildPortalPair();
  mirFindMirrors();
  tileheight[100] = 64;
  for (int i = 0; i < 8; i++) {
    int m = world.AddSprite(lower, 4700, 600, 8192 + 500, 6);
    sprite[m].picnum = 100;
    sprite[m].scaley = 4;
  }
  gPlayerTable[0].spriteIndex = -1;
  // Only three places are left for eight monsters that reach through the ceiling, so the copying
  // must stop exactly at the limit.
  spritesortcnt = kMaxViewSprites - 3;
  MarkDrawn(kMirrorPicture);
  mirAddLinkedSprites(0, 0, 0);
  EXPECT_EQ(spritesortcnt, kMaxViewSprites);
}

TEST_F(MirrorTest, SavedBlockRoundTripsRebuildsTheScratchAndRefusesBadOnes) {
  BuildPortalPair();
  world.AddRoom(8192, 0, 1024, -8192, 0);
  wall[9].picnum = kMirrorTile;
  mirFindMirrors();
  // The wall comes first as record 0, followed by the portal's floor as record 1 and its ceiling
  // as record 2. The offsets of the damaged blocks below depend on this order.
  ASSERT_EQ(gMirrorCount, 3);
  std::vector<uint8_t> block(kMirrorBlockSize), again(kMirrorBlockSize);
  mirSaveBlock(block.data());
  EXPECT_EQ(block[0], 3);
  // The loaded world would not hold the scratch records.
  for (int i = 0; i < 4; i++) wall[gMirrorWall[i]] = WallRec{};
  sector[gMirrorSector] = SectorRec{};
  gMirrorCount = 0;
  // The width is made non-zero to show that loading clears it again, as the search does.
  tilewidth[kMirrorTile] = 32;
  ASSERT_TRUE(mirLoadBlock(block.data()));
  mirSaveBlock(again.data());
  EXPECT_EQ(block, again);
  EXPECT_EQ(tilewidth[kMirrorTile], 0);
  EXPECT_EQ(sector[gMirrorSector].wallcount, 4);
  EXPECT_EQ(wall[gMirrorWall[3]].nextpoint, gMirrorWall[0]);

  // The value is written with its lowest byte first. The cast to unsigned makes -1 four bytes of
  // 255.
  auto put = [](std::vector<uint8_t>& b, int offset, int32_t v) {
    for (int i = 0; i < 4; i++) b[offset + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  // The offsets follow the block's layout: the count at 0, the scratch sector at 4, sixteen
  // records of 24 bytes from 8, and the four scratch wall numbers from 8 + 16 * 24 = 392. A floor
  // record must be followed by its ceiling record, so changing the kind of one half breaks the
  // pair.
  struct Bad {
    const char* what;
    int offset;
    int32_t value;
  } bad[] = {
      {"count 17", 0, 17},
      {"negative count", 0, -1},
      {"mirror sector inside the map", 4, 0},
      {"mirror sector past the array", 4, kMaxSectors},
      {"wall record past the walls", 8 + 0 * 24 + 20, 5000},
      {"portal record past the sectors", 8 + 1 * 24 + 4, 900},
      {"unknown kind", 8 + 2 * 24, 3},
      {"floor portal without its partner", 8 + 2 * 24, kMirrorFloor},
      {"ceiling portal without its partner", 8 + 1 * 24, kMirrorCeiling},
      {"scratch walls apart", 8 + 16 * 24 + 8, 7000},
      {"scratch walls past the array", 8 + 16 * 24, kMaxWalls - 2},
      {"scratch walls inside the map", 8 + 16 * 24, 0},
  };
  ASSERT_EQ(gMirror[0].kind, kMirrorWall);
  for (const Bad& b : bad) {
    // A fresh copy of the good block is taken for each row, so only one value is wrong at a time.
    std::vector<uint8_t> broken = block;
    put(broken, b.offset, b.value);
    ErrorCatcher catcher;
    EXPECT_FALSE(mirLoadBlock(broken.data())) << b.what;
    EXPECT_NE(catcher.message().find("damaged"), std::string::npos) << b.what;
    // A refused block leaves no mirrors at all, so later rendering cannot use a half-loaded table.
    EXPECT_EQ(gMirrorCount, 0) << b.what;
    // The good block is loaded again so that the next row starts with three mirrors, and a count
    // of 0 is then the work of its own refusal.
    ASSERT_TRUE(mirLoadBlock(block.data()));
  }
  // A wall link whose partner number in the world is out of range.
  SectorWorld again2;
  world.AddRoom(0, 0, 1024, -8192, 0);
  world.AddRoom(2048, 0, 1024, -8192, 0);
  for (int w : {1, 6}) {
    wall[w].maskpicnum = kMirrorTile;
    wall[w].type = kWallLinkType;
    world.AddXWall(w)->param(1);
  }
  mirFindMirrors();
  mirSaveBlock(block.data());
  // The block was saved before this change and is itself intact. The load has to compare it with
  // the walls of the world, where the partner's number now lies outside the map.
  wall[1].flags2 = 8000;
  ErrorCatcher catcher;
  EXPECT_FALSE(mirLoadBlock(block.data()));
}

}  // namespace
