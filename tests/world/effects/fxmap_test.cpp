/*
 * Soaks the effect code by loading the kit's map and running it for 3000 ticks, which is 12000
 * clock units. Sequences are started on its walls, floor and ceiling, callbacks are queued for two
 * sprites, and a third is made to scatter gibs at intervals. At the end no error may have been
 * raised, the effect count must have stayed within its limit, and the world's links must still
 * hold.
 */
#include <gtest/gtest.h>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/world_services.h"
#include "tests/world/effects/fx_world.h"

namespace {

// The kit's effect map for a few thousand ticks: its walls, floor, ceiling
// and grate animate, the fountain spurts, the post sprays, and the column
// breaks into gibs now and then.
TEST(EffectMap, RunsForThousandsOfTicks) {
  FxWorld w;
  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc;
  ASSERT_GE(dbReadMapFile("FXROOM", &x, &y, &z, &angle, &nSector, &crc), 0x600);
  // Seeding from the map's checksum ties the random run to the map's content, so a failure can be
  // repeated.
  gameSrand(crc);
  ErrorCatcher catcher;
  int hall = nSector;
  int xWall = -1, xGrate = -1;
  for (int i = 0; i < numwalls; i++) {
    if (wall[i].extra <= 0) continue;
    if (wall[i].flags & 0x10)
      xGrate = wall[i].extra;
    else
      xWall = wall[i].extra;
  }
  ASSERT_GT(xWall, 0);
  ASSERT_GT(xGrate, 0);
  ASSERT_GT(sector[hall].extra, 0);
  seqStart(1002, kSeqWall, xWall, -1);
  seqStart(1003, kSeqFloor, sector[hall].extra, -1);
  seqStart(1004, kSeqCeiling, sector[hall].extra, -1);
  seqStart(1005, kSeqMasked, xGrate, -1);
  int fountain = -1, post = -1, column = -1;
  for (int i = 0; i < kMaxSprites; i++) {
    if (sprite[i].statnum != 0 || sprite[i].extra <= 0) continue;
    // The order of these checks matters: a sprite with param2 of 3 is the fountain even if it is
    // also high up, and height is tested before the flag. Up is negative z.
    if (xsprite[sprite[i].extra].param2() == 3) fountain = i;
    else if (sprite[i].z < -4096) post = i;
    else if (sprite[i].flags & 1) column = i;
  }
  ASSERT_GE(fountain, 0);
  ASSERT_GE(post, 0);
  ASSERT_GE(column, 0);
  evqScheduleCallback(fountain, kObjSprite, 0, kCallbackSpurt);
  evqScheduleCallback(post, kObjSprite, 0, kCallbackSpray);
  int most = 0;
  for (int t = 0; t < 3000; t++) {
    // Runs at t = 0, 200, ... 2800, giving gib types 0 to 14, wrapped at kGibMax.
    if (t % 200 == 0) ScatterGibs(&sprite[column], (t / 200) % kGibMax, nullptr, nullptr);
    if (t % 300 == 0) xsprite[sprite[fountain].extra].param2(3);
    w.Tick();
    // The peak is sampled after each tick because effects also expire, so the final count alone
    // would say little.
    most = std::max(most, CountStatus(kStatEffect));
  }
  EXPECT_EQ(catcher.message(), "");
  EXPECT_GT(most, 20);
  EXPECT_LE(most, kMaxEffects);
  // At least four, not exactly four, as effects may be playing sequences of their own beside those
  // started above.
  EXPECT_EQ(seqActiveCount() >= 4, true);
  EXPECT_NE(seqFrameOf(kSeqWall, xWall), -1);
  char why[128];
  EXPECT_TRUE(dbCheckWorldLinks(why, sizeof why)) << why;
}

}  // namespace
