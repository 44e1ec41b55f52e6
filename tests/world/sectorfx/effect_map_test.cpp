// The content kit's effect map, run headless through every module of the
// sector effects for a few thousand ticks.
#include <gtest/gtest.h>

#include <vector>

#include "src/engine/render.h"
#include "src/fire.h"
#include "src/levels.h"
#include "src/lib/crc32.h"
#include "src/mirrors.h"
#include "src/sectorfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/warp.h"
#include "src/weather.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"
#include "tests/world/sectorfx/render_doubles.h"
#include "tests/world/sectorfx/sector_world.h"

namespace {

// The table keeps one bit per tile: tile 19 is bit 3 of byte 2.
void MarkDrawn(int nTile) { drawntiles[nTile >> 3] |= uint8_t(1 << (nTile & 7)); }

TEST(EffectMap, RunsHeadlessForThousandsOfTicks) {
  SectorWorld world;
  ReopenKitArchive();
  ScopedChdir cd(DREKO_CONTENT_DIR);
  tileCloseArt();
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 5);
  levelSetIniName("DREKO.INI");
  levelOpenIni();
  levelReadEpisodes();
  ASSERT_STREQ(gEpisodeInfo[2].levels[0].mapFile, "EFFECTS");
  ASSERT_EQ(gEpisodeInfo[2].levels[0].weather, 1);
  gGameSettings.episode = 2;
  gGameSettings.level = 0;
  ErrorCatcher catcher;

  int32_t x, y, z;
  int16_t angle, nStart;
  uint32_t crc;
  ASSERT_EQ(dbReadMapFile("EFFECTS", &x, &y, &z, &angle, &nStart, &crc), 0x0600);
  const int hall = 0, pool = 1, yard = 2, under = 3;
  CollectSectorEffects();
  // The link scan has to run before the mirror search, which makes its floor and ceiling records
  // from the portals found here.
  warpScanLevel();
  mirFindMirrors();
  EXPECT_EQ(gLitXSectorCount, 2);
  EXPECT_EQ(gPanXSectorCount, 1);
  EXPECT_EQ(gPanXWallCount, 1);
  ASSERT_EQ(gMirrorCount, 3);  // the hall's mirror wall and the water's two sides
  EXPECT_EQ(gMirror[0].kind, kMirrorWall);
  EXPECT_EQ(gMirror[1].kind, kMirrorFloor);
  EXPECT_EQ(gMirror[1].own, pool);
  EXPECT_EQ(gMirror[1].link, under);
  EXPECT_GE(gFloorPortal[pool], 0);
  EXPECT_GE(gCeilingPortal[under], 0);
  EXPECT_EQ(gStartZone[0].sector, hall);
  fireStartup();
  // The checksum is taken after startup, so a difference at the end comes from the steps in the
  // loop.
  uint32_t fireBefore = ComputeCRC32(tileFetch(kFireTile), kFireSize * kFireSize);

  std::vector<uint8_t> frame(320 * 200);
  int32_t rows[kWeatherRows];
  for (int i = 0; i < kWeatherRows; i++) rows[i] = i * 320;
  auto weather = std::make_unique<WeatherField>();
  weather->Setup(frame.data(), 0, 0, 320, 200, rows, 0, 32, kNoTile);
  weather->SetColor(200);
  int32_t count = 0, mostParticles = 0;

  // A crate dropped into the pool sinks through the water surface.
  int crate = dbCreateSprite(pool, 0);
  sprite[crate].x = 5200;
  sprite[crate].y = 2000;
  sprite[crate].z = 1000;
  int passes = 0;

  // The floor is compared with its starting offset only at the end, while the wall's offsets are
  // gathered during the run.
  uint8_t floorPan = sector[hall].floorpanx, wallPan = 0;
  const int kTicks = 3000;
  for (int tick = 0; tick < kTicks; tick++) {
    UpdateSectorScrolling();
    // Four units per pass are more than the two that fireUpdate waits for, so the fire takes a
    // step in every pass.
    gGameClock += 4;
    // The crate goes down 100 units per pass until it reaches 16000. It must cross the surface
    // once and not bounce back through the link, which is why the passes are counted.
    if (sprite[crate].z < 16000) sprite[crate].z += 100;
    if (warpPassSprite(crate)) passes++;

    // The viewer walks from the hall into the yard and back.
    int32_t vx = 2048 - ((tick / 4) % 1024) * 5, vy = 2048, vz = -4096;
    // At tick 1640 the viewer's x becomes 2048 - 410 * 5 = -2, and from there the yard is the
    // viewer's sector.
    int nView = vx < 0 ? yard : hall;
    warpPassView(&vx, &vy, &vz, &nView);
    // The pictures are marked by hand in each pass because mirRenderVisible looks at these bits
    // and clears the one it has rendered.
    for (int n = 0; n < gMirrorCount; n++) MarkDrawn(kMirrorPicture + n);
    UpdateSectorShading();
    spritesortcnt = 0;
    mirRenderVisible(vx, vy, vz, (tick * 8) & 2047, 100);
    mirMaskLinkSurfaces(1);
    mirMaskLinkSurfaces(0);
    mirAddLinkedSprites(vx, vy, 0x8000);
    fireUpdate();
    // The particle count is fed back into the next call, so it can build up over many passes while
    // the viewer stays under the sky.
    count = weatherViewCount(count, nView);
    if (count > mostParticles) mostParticles = count;
    weather->Draw(vx, vy, vz, (tick * 8) & 2047, 100, count);
    // The offset is a byte that can wrap to 0, so the values are combined to show that it was
    // non-zero at some time.
    wallPan |= wall[xwall[gPanXWalls[0]].reference()].pany;
  }
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(sprite[crate].sectnum, under);
  // The link to the water room shifts x by 4096, so the crate keeps its place relative to the
  // room.
  EXPECT_EQ(sprite[crate].x, 5200 + 4096);
  EXPECT_NE(sector[hall].floorpanx, floorPan);
  EXPECT_NE(wallPan, 0);
  EXPECT_NE(ComputeCRC32(tileFetch(kFireTile), kFireSize * kFireSize), fireBefore);
  EXPECT_EQ(mostParticles, kMaxVectors - 1) << "the yard under the sky fills with rain";
  // The count must exceed the number of passes, so a renderer that stopped early would be noticed.
  EXPECT_GT(gRenderDoubles.calls.size(), size_t(kTicks));
  int lit = 0;
  // The frame starts as zeros and only the weather gets a pointer to it, so a non-zero byte is a
  // drawn particle.
  for (uint8_t b : frame) lit += b != 0;
  EXPECT_GT(lit, 100);
  tileCloseArt();
}

}  // namespace
