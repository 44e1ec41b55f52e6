/*
 * Follows effects through their life in EffectPool: Spawn puts a sprite on the kStatEffect list
 * with looks from gFXData, ticks move it, and it ends by timer, landing, hitting a ceiling,
 * displacement or Release. A timed end is a queued kCallbackRemove, so the tests look at the event
 * queue as well as at statnum, where kMaxStatus means the sprite is gone. Height grows downward,
 * so negative z is above the floor and negative velocity rises. AdultContent is a global that
 * tests set and put back themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/world_services.h"
#include "tests/world/effects/fx_world.h"

namespace {

// Compares two kinds of effect: type 13 is a still picture with a removal queued at spawn, while
// type 4 plays a sequence and gets no timed removal.
TEST(Effects, SpawnTakesItsLooksFromTheTable) {
  FxWorld w;
  int n = EffectPool::Spawn(13, w.room, 1024, 1024, -4096, 0);
  ASSERT_GE(n, 0);
  const SpriteRec& s = sprite[n];
  EXPECT_EQ(s.statnum, kStatEffect);
  EXPECT_EQ(s.type, 13);
  EXPECT_EQ(s.picnum, 2154);
  EXPECT_EQ(s.scalex, 40);
  EXPECT_EQ(s.scaley, 40);
  EXPECT_EQ(s.shading, -12);
  EXPECT_EQ(s.reserved, 2);  // detail
  EXPECT_EQ(s.extra, -1);
  EXPECT_EQ(QueuedCallbacks(n, kObjSprite, kCallbackRemove).size(), 1u);
  // A type with a sequence plays it on a record of its own.
  int puff = EffectPool::Spawn(4, w.room, 1024, 1024, -4096, 0);
  ASSERT_GE(puff, 0);
  // The sequence needs an extra record to run on, so extra must be a real index here, while the
  // plain effect above keeps -1.
  ASSERT_GT(sprite[puff].extra, 0);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[puff].extra), 7);
  EXPECT_TRUE(QueuedCallbacks(puff, kObjSprite, kCallbackRemove).empty());
}

// Pins the byte layout of a written record and spot-checks a few table entries.
TEST(Effects, TableRecordsArePackedInTwentySixBytes) {
  uint8_t out[kFXDataSize];
  FXDataWrite(gFXData[27], out);
  EXPECT_EQ(out[0], 14);
  // Multi-byte fields are stored low byte first. This one is three bytes wide: 27962 is 0x6D3A, so
  // the bytes are 0x3A, 0x6D, 0x00. Assembling them by shifts keeps the check independent of the
  // host's byte order.
  EXPECT_EQ(out[6] | out[7] << 8 | out[8] << 16, 27962);
  EXPECT_EQ(out[18] | out[19] << 8, 733);
  EXPECT_EQ(gFXData[56].seq, 70);
  EXPECT_EQ(gFXData[36].flags, 0x262);
  EXPECT_EQ(gFXData[7].gravity, -128);
  EXPECT_EQ(gFXData[53].funcID, 19);
  EXPECT_EQ(gFXData[0].funcID, kFXNoCallback);
}

// The allowed range of 240 to 719 is a base of 480 less or plus up to half of it. The inner
// bounds, 260 and 700, check that the spread really reaches both ends; 400 samples over 480 values
// make a miss there very unlikely.
TEST(Effects, LifetimeVariesByHalfEitherWay) {
  FxWorld w;
  uint32_t lo = ~0u, hi = 0;
  for (int i = 0; i < 400; i++) {
    int n = EffectPool::Spawn(13, w.room, 1024, 1024, -4096, 0);
    ASSERT_GE(n, 0);
    for (uint32_t t : QueuedCallbacks(n, kObjSprite, kCallbackRemove)) lo = std::min(lo, t), hi = std::max(hi, t);
    // Releasing each effect keeps the pool from filling up, so no spawn in the loop displaces
    // another.
    EffectPool::Release(n);
  }
  EXPECT_GE(lo, 240u);
  EXPECT_LE(hi, 719u);
  EXPECT_LT(lo, 260u);
  EXPECT_GT(hi, 700u);
}

// Each call has one bad argument and must return -1. The sector and type limits are tested one
// past the end as well as below zero.
TEST(Effects, RefusedSpawnsGiveNone) {
  FxWorld w;
  EXPECT_EQ(EffectPool::Spawn(13, -1, 1024, 1024, -4096, 0), -1);
  EXPECT_EQ(EffectPool::Spawn(13, numsectors, 1024, 1024, -4096, 0), -1);
  EXPECT_EQ(EffectPool::Spawn(13, w.room, 9000, 1024, -4096, 0), -1);  // outside the map
  EXPECT_EQ(EffectPool::Spawn(13, w.room, 1024, 1024, 4096, 0), -1);   // below the floor
  EXPECT_EQ(EffectPool::Spawn(kFXMax, w.room, 1024, 1024, -4096, 0), -1);
  EXPECT_EQ(EffectPool::Spawn(-1, w.room, 1024, 1024, -4096, 0), -1);
  // A refusal must leave nothing behind, not even a sprite without an owner on the effect list.
  EXPECT_EQ(CountStatus(kStatEffect), 0);
}

// With AdultContent set, the listed types are refused while type 14 still spawns. Changing
// gameType to 2 lets type 13 through with the flag still set.
TEST(Effects, GoreFilterAppliesOnlyToSinglePlayer) {
  FxWorld w;
  AdultContent = 1;
  for (int type : {0, 1, 2, 3, 13, 34, 35, 36}) EXPECT_EQ(EffectPool::Spawn(type, w.room, 1024, 1024, -4096, 0), -1);
  EXPECT_GE(EffectPool::Spawn(14, w.room, 1024, 1024, -4096, 0), 0);
  gGameSettings.gameType = 2;
  EXPECT_GE(EffectPool::Spawn(13, w.room, 1024, 1024, -4096, 0), 0);
  AdultContent = 0;
}

// Bit 0x20 of flags2 protects an effect from displacement. With the oldest marked, the next
// oldest, made[1], has to go and the pool stays at its limit.
TEST(Effects, FullPoolDisplacesTheOldestUnmarked) {
  FxWorld w;
  std::vector<int> made;
  for (int i = 0; i < kMaxEffects; i++) made.push_back(EffectPool::Spawn(28, w.room, 1024, 1024, -4096, 0));
  ASSERT_EQ(CountStatus(kStatEffect), kMaxEffects);
  sprite[made[0]].flags2 |= 0x20;
  int n = EffectPool::Spawn(28, w.room, 1024, 1024, -4096, 0);
  ASSERT_GE(n, 0);
  EXPECT_EQ(CountStatus(kStatEffect), kMaxEffects);
  EXPECT_EQ(sprite[made[0]].statnum, kStatEffect);
  // This also requires the new effect to take a different index, since the displaced one must
  // still read as unused.
  EXPECT_EQ(sprite[made[1]].statnum, kMaxStatus);
  EXPECT_EQ(statusfirstsprite[kStatEffect], made[0]);
  // With all effects marked there is nothing to displace, so the spawn is refused.
  for (int i = statusfirstsprite[kStatEffect]; i >= 0; i = statusnextsprite[i]) sprite[i].flags2 |= 0x20;
  EXPECT_EQ(EffectPool::Spawn(28, w.room, 1024, 1024, -4096, 0), -1);
}

// Height is recorded before each tick while the effect lives, so the vector's size is also the
// number of ticks it lasted.
TEST(Effects, FallLandAndExpire) {
  FxWorld w;
  int n = EffectPool::Spawn(28, w.room, 1024, 1024, -8192, 100000);  // no callback on landing
  ASSERT_GE(n, 0);
  std::vector<int32_t> z;
  for (int t = 0; t < 40 && sprite[n].statnum == kStatEffect; t++) {
    z.push_back(sprite[n].z);
    w.Tick();
  }
  // Guards the reads of z[1] to z[3] below.
  ASSERT_GT(z.size(), 3u);
  EXPECT_LT(z[1], z[2]);
  EXPECT_LT(z[2] - z[1], z[3] - z[2]);  // gravity speeds it up
  EXPECT_EQ(sprite[n].statnum, kMaxStatus);
  // Fewer than 30 heights shows that landing ended the effect, well before the loop's own limit of
  // 40.
  EXPECT_LT(z.size(), 30u);
}

// Lifetimes run from 480 to just under 1440. At four time units per tick, 100 ticks make 400,
// before the earliest end, and 400 ticks make 1600, after the latest.
TEST(Effects, LifetimeEndsAnEffectInTheAir) {
  FxWorld w;
  int n = EffectPool::Spawn(36, w.room, 1024, 1024, -8192, 0);  // hangs still for 960 +- 480
  ASSERT_GE(n, 0);
  w.Ticks(100);
  EXPECT_EQ(sprite[n].statnum, kStatEffect);
  w.Ticks(300);
  EXPECT_EQ(sprite[n].statnum, kMaxStatus);
}

// The landing routine leaves an effect of type 48 in place of the drop. Its index is not known in
// advance, so the list is searched by type.
TEST(Effects, LandingCallsTheTypesRoutine) {
  FxWorld w;
  int n = EffectPool::Spawn(27, w.room, 1024, 1024, -2048, 100000);  // drop: routine 14 on landing
  ASSERT_GE(n, 0);
  for (int t = 0; t < 40 && sprite[n].statnum == kStatEffect; t++) w.Tick();
  EXPECT_EQ(sprite[n].statnum, kMaxStatus);
  bool splash = false;
  for (int i = statusfirstsprite[kStatEffect]; i >= 0; i = statusnextsprite[i]) splash |= sprite[i].type == 48;
  EXPECT_TRUE(splash);
}

// Runs the same rise twice, with bit 0 of ceilflags as the one difference. Set, the effect passes
// above the ceiling height and lives on; clear, the ceiling ends it.
TEST(Effects, RisingEffectsKeepFlyingUnderTheSkyOnly) {
  for (bool sky : {true, false}) {
    FxWorld w;
    sector[w.room].ceilflags = sky ? 1 : 0;
    int n = EffectPool::Spawn(23, w.room, 1024, 1024, -15000, 100000);  // smoke rises
    ASSERT_GE(n, 0);
    w.Ticks(60);
    if (sky) {
      EXPECT_EQ(sprite[n].statnum, kStatEffect);
      EXPECT_LT(sprite[n].z, sector[w.room].ceilheight);
    } else {
      EXPECT_EQ(sprite[n].statnum, kMaxStatus);
    }
  }
}

TEST(Effects, HorizontalMotionChangesSector) {
  FxWorld w;
  int east = w.AddRoom(4096, 0, 4096, -16384, 0);
  // The walls have to be joined before the effect moves, so that the sector search can lead from
  // one room to the other.
  w.Join(1, 7);
  int n = EffectPool::Spawn(36, w.room, 4000, 2048, -8192, 100000);
  ASSERT_GE(n, 0);
  // Velocity is in 1/4096 units per tick, so this is 50 per tick: 4000 + 4 x 50 = 4200. The border
  // at 4096 is crossed on the second tick.
  gVelocityX[n] = 50 << 12;
  w.Ticks(4);
  EXPECT_EQ(sprite[n].sectnum, east);
  EXPECT_EQ(sprite[n].x, 4200);
  // Vertical motion alone never searches for a sector.
  int m = EffectPool::Spawn(36, w.room, 2048, 2048, -8192, 100000);
  gVelocityZ[m] = -256;
  w.Ticks(2);
  EXPECT_EQ(sprite[m].sectnum, w.room);
}

// Expire stops the sequence and sets the same 0x20 bit that protects from displacement, but the
// sprite stays on its list until the queued removal runs. Release frees it at once and drops its
// pending events.
TEST(Effects, ExpireQueuesTheRemovalReleaseIsAtOnce) {
  FxWorld w;
  int a = EffectPool::Spawn(4, w.room, 1024, 1024, -4096, 0);
  int b = EffectPool::Spawn(13, w.room, 1024, 1024, -4096, 0);
  EffectPool::Expire(a);
  EXPECT_EQ(sprite[a].statnum, kStatEffect);
  EXPECT_EQ(sprite[a].flags2 & 0x20, 0x20);
  EXPECT_EQ(seqFrameOf(kSeqSprite, sprite[a].extra), -1);
  EffectPool::Release(b);
  EXPECT_EQ(sprite[b].statnum, kMaxStatus);
  EXPECT_TRUE(QueuedCallbacks(b, kObjSprite, kCallbackRemove).empty());
  // Indices outside the sprite array must be accepted quietly; the test just needs these calls to
  // return.
  EffectPool::Release(-3);
  EffectPool::Expire(kMaxSprites);
}

TEST(Effects, DropsAndCasings) {
  FxWorld w;
  int src = w.AddSprite(w.room, 2048, 2048, -4096, 6, 221);
  SpatterDrop(&sprite[src]);
  PodSpatter(&sprite[src]);
  std::vector<int> types;
  for (int i = statusfirstsprite[kStatEffect]; i >= 0; i = statusnextsprite[i]) {
    types.push_back(sprite[i].type);
    EXPECT_EQ(sprite[i].angle, 1024);
    EXPECT_LT(gVelocityZ[i], 0);
  }
  // List order follows the order of the calls: the drop first, then the pod's effect.
  EXPECT_EQ(types, (std::vector<int>{27, 53}));
  EXPECT_EQ(QueuedCallbacks(statusfirstsprite[kStatEffect], kObjSprite, kCallbackDropTrail), std::vector<uint32_t>{8});
  AdultContent = 1;
  SpatterDrop(&sprite[src]);
  AdultContent = 0;
  // The count is still 2, so the filtered call added nothing.
  EXPECT_EQ(CountStatus(kStatEffect), 2);

  sprite[src].angle = 0;
  // A radius of 36 with angle 0 puts the casing (36 - 4) x 4 = 128 units ahead along x, at 2176.
  sprite[src].clipradius = 36;
  EjectCasing(&sprite[src], -4096, 0, 100);
  EjectShell(&sprite[src], -4096, 0, 100);
  int casing = -1, shell = -1;
  for (int i = statusfirstsprite[kStatEffect]; i >= 0; i = statusnextsprite[i]) {
    // A casing may be any of three types, and so may a shell, so both are found by range.
    if (sprite[i].type >= 37 && sprite[i].type <= 39) casing = i;
    if (sprite[i].type >= 40 && sprite[i].type <= 42) shell = i;
  }
  ASSERT_GE(casing, 0);
  ASSERT_GE(shell, 0);
  EXPECT_EQ(sprite[casing].x, 2048 + 32 * 4);  // clip radius - 4, x 4
  // Thrown sideways (angle + 512) at about speed x 2^18 / 120 per tick, and up.
  EXPECT_GT(gVelocityY[casing], 150000);
  // For speed 100 the sideways figure is about 100 x 262144 / 120 = 218453. The limits used here
  // and above sit well inside that, so moderate variation still passes.
  EXPECT_LT(gVelocityZ[casing], -100000);
}

}  // namespace
