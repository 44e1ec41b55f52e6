/*
 * Calls the routines in gCallback directly by index and checks what they leave behind: requeued
 * events, spawned effects, moved or removed sprites. A test builds a fresh FxWorld, sets up the
 * sprite, sector and extra-record fields the routine reads, runs it, and then inspects
 * QueuedCallbacks and the status lists. The event queue is global, so tests that run a routine
 * several times set gEventQueue.fNodeCount to 0 in between and see just the newest delay. The
 * closing test measures how far a routine advances the random generator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/world_services.h"
#include "tests/support/actor_spy.h"
#include "tests/world/effects/fx_world.h"
#include "tests/support/sound_rig.h"

namespace {

// The trail keeps itself alive by queuing its own next run, so the test follows the chain from the
// first call to the sprite's removal. The drop inherits the sprite's velocity shifted right by 8:
// 256 << 8 on the sprite becomes 256 on the drop.
TEST(Callbacks, TrailRequeuesUntilTheSpriteIsRemoved) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -8192, 0);
  gVelocityX[s] = 256 << 8;
  gCallback[kCallbackDropTrail](s);
  EXPECT_EQ(QueuedCallbacks(s, kObjSprite, kCallbackDropTrail), std::vector<uint32_t>{6});
  ASSERT_EQ(CountStatus(kStatEffect), 1);
  int drop = statusfirstsprite[kStatEffect];
  EXPECT_EQ(sprite[drop].type, 27);
  EXPECT_EQ(gVelocityX[drop], 256);
  // Six ticks cover the delay of 6, so the event has run and queued a successor: one is pending
  // again, not none and not two, and at least a second drop exists.
  w.Ticks(6);
  EXPECT_EQ(QueuedCallbacks(s, kObjSprite, kCallbackDropTrail).size(), 1u);
  EXPECT_GE(CountStatus(kStatEffect), 2);
  // Removal must take the pending trail event along. Left in the queue, it would later run for an
  // index that holds no sprite, or a different one.
  gCallback[kCallbackRemove](s);
  EXPECT_EQ(sprite[s].statnum, kMaxStatus);
  EXPECT_TRUE(QueuedCallbacks(s, kObjSprite, kCallbackDropTrail).empty());
}

// The type is checked when the routine runs, not when it was queued. On a mismatch the chain ends:
// nothing is requeued and no effect is spawned.
TEST(Callbacks, PlayerSmokeOnABodyThatIsNoPlayerAnyMoreEnds) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -4096, 0);
  sprite[s].type = 426;  // the player died and left a corpse
  gCallback[kCallbackPlayerSmoke](s);
  EXPECT_TRUE(QueuedCallbacks(s, kObjSprite, kCallbackPlayerSmoke).empty());
  EXPECT_EQ(CountStatus(kStatEffect), 0);
}

// Calls the routine by hand instead of ticking, and records the delay each call asks for until one
// asks for none. With param2 at 2, two pauses are expected between three bursts.
TEST(Callbacks, SpurtBurstsOfTenWithPauses) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -4096, 0);
  XSprite* x = &xsprite[w.AddXSprite(s)];
  x->param1(40);
  x->param2(2);
  std::vector<uint32_t> delays;
  // The bound of 40 leaves room beyond the 32 delays expected. A routine that never stopped would
  // fill all 40 entries and fail the comparison instead of hanging the test.
  for (int i = 0; i < 40; i++) {
    gEventQueue.fNodeCount = 0;
    gCallback[kCallbackSpurt](s);
    std::vector<uint32_t> q = QueuedCallbacks(s, kObjSprite, kCallbackSpurt);
    if (q.empty()) break;
    delays.push_back(q[0]);
  }
  // Three bursts of ten delays of 4 with two pauses of 60 between them make 3 x 10 + 2 = 32
  // entries. Call 33 must queue nothing, as no pause follows the last burst.
  std::vector<uint32_t> expected;
  for (int burst = 0; burst < 3; burst++) {
    for (int i = 0; i < 10; i++) expected.push_back(4);
    if (burst < 2) expected.push_back(60);
  }
  EXPECT_EQ(delays, expected);
}

// Walks the wait through its stages with three calls: with a respawn time of 800 the first queues
// 800 / 4 = 200, the second 800 / 8 = 100, and the third brings the monster back.
TEST(Callbacks, RespawnWaitsAQuarterThenAnEighth) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, 0, kStatRespawn, 0);
  XSprite* x = &xsprite[w.AddXSprite(s)];
  sprite[s].flags2 = 0x10;
  // While the sprite waits, owner holds the status list to return to and gamefield2 the type to
  // become. Both are read on the last call, after which owner is -1.
  sprite[s].owner = kStatDude;
  sprite[s].gamefield2 = 210;
  gSpriteBase[s] = {1000, 1100, -100};
  x->respawnMode(2);
  gGameSettings.monsterRespawnTime = 800;
  x->respawnPending(1);
  // A leftover burn time that the respawn must clear, or the monster would come back still
  // burning.
  x->burnLeft(9);
  gCallback[kCallbackRespawnSprite](s);
  EXPECT_EQ(QueuedCallbacks(s, kObjSprite, kCallbackRespawnSprite), std::vector<uint32_t>{200});
  gEventQueue.fNodeCount = 0;
  gCallback[kCallbackRespawnSprite](s);
  EXPECT_EQ(QueuedCallbacks(s, kObjSprite, kCallbackRespawnSprite), std::vector<uint32_t>{100});
  // The rig is created before the third call because that is the one expected to play sound 350.
  SoundRig sound({350});
  gCallback[kCallbackRespawnSprite](s);
  EXPECT_EQ(sprite[s].statnum, kStatDude);
  EXPECT_EQ(sprite[s].type, 210);
  EXPECT_EQ(sprite[s].owner, -1);
  EXPECT_EQ(sprite[s].flags2 & 0x10, 0);
  EXPECT_EQ(sprite[s].flags & 0x1101, 0x1101);
  EXPECT_EQ(sprite[s].x, 1000);
  EXPECT_EQ(sprite[s].clipradius, gDudeInfo[210 - kDudeBase].clipDist);
  EXPECT_EQ(x->respawnPending(), 0);
  EXPECT_EQ(x->burnLeft(), 0);
  // Health in the extra record is kept in sixteenths, so the table's startHealth is multiplied by
  // 16.
  EXPECT_EQ(x->health(), gDudeInfo[210 - kDudeBase].startHealth * 16);
  EXPECT_EQ(actorSpyArgs("aiPrepareDude"), (std::vector<std::vector<int32_t>>{{s}}));
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{350});
  ASSERT_EQ(CountStatus(kStatEffect), 1);
  EXPECT_EQ(sprite[statusfirstsprite[kStatEffect]].type, 29);
}

// Three refusals, reached one after another: each block repairs what the previous one complained
// about, so the next check in the routine is the one that fires. The order of the blocks therefore
// follows the order of the checks: list, attribute, pending value.
TEST(Callbacks, RespawnRefusesSpritesItCannotRespawn) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, 0, 0, 0);
  XSprite* x = &xsprite[w.AddXSprite(s)];
  char expect[96];
  {
    // The catcher must exist before the call so that it receives the message, and each block has
    // its own so that messages do not mix.
    ErrorCatcher c;
    gCallback[kCallbackRespawnSprite](s);
    std::snprintf(expect, sizeof expect, "Sprite %d is not on Respawn or Thing list\n", s);
    EXPECT_EQ(c.message(), expect);
  }
  dbMoveSpriteStatus(s, kStatRespawn);
  {
    ErrorCatcher c;
    gCallback[kCallbackRespawnSprite](s);
    std::snprintf(expect, sizeof expect, "Sprite %d does not have the respawn attribute\n", s);
    EXPECT_EQ(c.message(), expect);
  }
  sprite[s].flags2 = 0x10;
  x->respawnPending(0);
  {
    ErrorCatcher c;
    gCallback[kCallbackRespawnSprite](s);
    EXPECT_EQ(c.message(), "Unexpected respawnPending value = 0");
  }
}

// The sector counts sprites whose type equals param, and holdTimeOn holds how many are needed. One
// sprite of type 5 and one of type 4 count as 1 of 2, so the routine checks again after 5; a
// second sprite of type 5 completes the count.
TEST(Callbacks, CountingSectorPokesWhenEnoughAreIn) {
  FxWorld w;
  sector[w.room].type = 619;
  XSector* x = &xsector[dbAllocXSector(w.room)];
  x->param(5);
  x->holdTimeOn(2);
  w.AddSprite(w.room, 1000, 1000, 0, 0, 5);
  w.AddSprite(w.room, 1200, 1000, 0, 0, 4);
  gCallback[kCallbackCountSector](w.room);
  EXPECT_EQ(QueuedCallbacks(w.room, kObjSector, kCallbackCountSector), std::vector<uint32_t>{5});
  EXPECT_EQ(x->holdTimeOn(), 2);
  gEventQueue.fNodeCount = 0;
  w.AddSprite(w.room, 1400, 1000, 0, 0, 5);
  gCallback[kCallbackCountSector](w.room);
  EXPECT_TRUE(QueuedCallbacks(w.room, kObjSector, kCallbackCountSector).empty());
  // Clearing the needed count goes with ending the polling: the sector has switched on and nothing
  // is queued any more.
  EXPECT_EQ(x->holdTimeOn(), 0);
  EXPECT_EQ(x->state(), 1);
}

// Eight pieces are thrown in a ring, each 256 angle units from the last in a circle of 2048. Every
// piece also gets the source's own velocity, hence 4096 in x and the 1000 in z.
TEST(Callbacks, BurstMakesEightFragments) {
  FxWorld w;
  int s = w.AddSprite(w.room, 2048, 2048, -4096, 0);
  sprite[s].owner = 77;
  gVelocityX[s] = 4096;
  gVelocityZ[s] = 1000;
  gCallback[kCallbackFragments](s);
  std::vector<int> frags;
  // The checks below take list order as piece order, so frags[i] must be the piece made at step i.
  for (int i = statusfirstsprite[5]; i >= 0; i = statusnextsprite[i]) frags.push_back(i);
  ASSERT_EQ(frags.size(), 8u);
  for (int f : frags) {
    EXPECT_EQ(sprite[f].type, 303);
    EXPECT_EQ(sprite[f].picnum, 2424);
    EXPECT_EQ(sprite[f].owner, 77);
    EXPECT_EQ(QueuedCallbacks(f, kObjSprite, kCallbackRemove), std::vector<uint32_t>{960});
  }
  // Piece 0 goes straight up, piece 2 sideways, odd pieces at half speed.
  EXPECT_EQ(gVelocityX[frags[0]], 4096);
  EXPECT_EQ(gVelocityY[frags[0]], 0);
  EXPECT_EQ(gVelocityZ[frags[0]], 1000 - 349525);
  EXPECT_EQ(gVelocityY[frags[2]], 349525);
  EXPECT_EQ(gVelocityZ[frags[2]], 1000);
  // Piece 1 lies at angle 256, whose sine is read as the cosine of 256 - 512. Adding 2048 keeps
  // the index positive, at 1792. The 1 << 29 rounds the 30-bit fraction, and the last shift halves
  // the speed: about 247,151 becomes 123,575.
  EXPECT_EQ(gVelocityY[frags[1]], ((int64_t(349525) * cosineTable[256 - 512 + 2048] + (1 << 29)) >> 30) >> 1);
  EXPECT_EQ(QueuedCallbacks(s, kObjSprite, kCallbackRemove), std::vector<uint32_t>{0});
}

// The victim is pulled to the routine's own sprite at (3000, 3000). The type 205 monster must be
// passed over although it was added first, and the last one added is taken.
TEST(Callbacks, DrainTakesTheLastMonsterWhenNoneEarlier) {
  FxWorld w;
  int owner = w.AddSprite(w.room, 100, 100, 0, kStatDude, 231);
  w.AddXSprite(owner);
  int self = w.AddSprite(w.room, 3000, 3000, 0, 0, 0);
  XSprite* x = &xsprite[w.AddXSprite(self)];
  x->param1(5);
  // The player table entry is what makes this sprite count as a player; the drain works for a
  // player owner.
  gPlayerTable[0].spriteIndex = owner;
  sprite[self].owner = int16_t(actOwnerCode(owner));
  int never = w.AddSprite(w.room, 500, 500, 0, kStatDude, 205);
  xsprite[w.AddXSprite(never)].health(10);
  int last = w.AddSprite(w.room, 700, 700, 0, kStatDude, 210);
  xsprite[w.AddXSprite(last)].health(10);
  // A fixed seed makes any random choice in the routine come out the same on each run.
  gameSrand(3);
  gCallback[kCallbackDrainPull](self);
  EXPECT_EQ(sprite[never].x, 500);
  EXPECT_EQ(sprite[last].x, 3000);
  EXPECT_EQ(sprite[last].y, 3000);
  EXPECT_EQ(QueuedCallbacks(self, kObjSprite, kCallbackRemove), std::vector<uint32_t>{0});
  // Without a player owner it just goes away.
  gEventQueue.fNodeCount = 0;
  sprite[self].owner = int16_t(never);
  gCallback[kCallbackDrainPull](self);
  EXPECT_EQ(QueuedCallbacks(self, kObjSprite, kCallbackRemove), std::vector<uint32_t>{0});
}

// A base index that names no sprite must not stop the flag from being announced and removed. The
// second half reuses the flag with the other type and a real base, whose state must then turn on.
TEST(Callbacks, FlagWithAStrayBaseStillLeaves) {
  FxWorld w;
  int flag = w.AddSprite(w.room, 1000, 1000, 0, 0, 147);
  w.AddXSprite(flag);
  sprite[flag].owner = 4000;  // no sprite in use
  shellResetCalls();
  SoundRig sound({8002, 8003});
  gCallback[kCallbackFlagReturns](flag);
  EXPECT_STREQ(shellCalls().lastMessage, "Blue Flag returned to base.");
  EXPECT_EQ(sound.ChannelId(2), 8003);
  EXPECT_EQ(QueuedCallbacks(flag, kObjSprite, kCallbackRemove), std::vector<uint32_t>{0});
  int base = w.AddSprite(w.room, 2000, 1000, 0, 0, 0);
  XSprite* xb = &xsprite[w.AddXSprite(base)];
  sprite[flag].type = 148;
  sprite[flag].owner = int16_t(base);
  gCallback[kCallbackFlagReturns](flag);
  EXPECT_STREQ(shellCalls().lastMessage, "Red Flag returned to base.");
  EXPECT_EQ(xb->state(), 1);
}

// A casing with downward speed bounces; one with none settles into a still type with its own
// picture and scale.
TEST(Callbacks, CasingBouncesThenSettles) {
  FxWorld w;
  int c = EffectPool::Spawn(37, w.room, 1024, 1024, -10, 0);
  ASSERT_GE(c, 0);
  gVelocityZ[c] = 0x40000;
  SoundRig sound({608, 609});
  gCallback[kCallbackCasingBounce](c);
  // 0x40000 x 0x9000 does not fit in 32 bits, hence the 64-bit product. The result is 262144 x 9 /
  // 16 = 147456, negated because up is negative z.
  EXPECT_EQ(gVelocityZ[c], -int32_t((int64_t(0x40000) * 0x9000) >> 16));  // bounced with 9/16 of its speed
  ASSERT_EQ(sound.VoiceIds().size(), 1u);
  // Either of the two sounds may be picked, so the test accepts the range.
  EXPECT_GE(sound.VoiceIds()[0], 608);
  EXPECT_LE(sound.VoiceIds()[0], 609);
  gVelocityZ[c] = 0;
  gCallback[kCallbackCasingBounce](c);
  EXPECT_EQ(sprite[c].type, 51);
  EXPECT_EQ(sprite[c].picnum, 2465);
  EXPECT_EQ(sprite[c].scalex, 10);
}

// The tests above call through gCallback with no null check, so an empty slot would crash.
TEST(Callbacks, TableIsCompleteAndFixed) {
  FxWorld w;
  for (int i = 0; i < kCallbackMax; i++) EXPECT_NE(gCallback[i], nullptr) << i;
}

}  // namespace

namespace {

// Random values drawn between two generator states.
int DrawsBetween(uint32_t from, uint32_t to) {
  // Replays the generator from the first state, one draw at a time, and counts steps until it
  // reaches the second. Equal states give 0. After 1000 draws without a match it gives -1, which
  // equals no expected count. On a match the generator is left in the second state.
  gameSetRandState(from);
  for (int n = 0; n < 1000; n++) {
    if (gameRandState() == to) return n;
    gameRand();
  }
  return -1;
}

// The number of random values each trail routine draws: the effect's flips
// and lifetime, then its velocity (the order machines replay in lock-step).
TEST(Callbacks, TrailRoutinesDrawTheirRandomsInAFixedCount) {
  struct Case {
    int routine, draws;
  } cases[] = {
      {kCallbackDrip, 2 + 1 + 3},        // type 28: two flips, lifetime, three jitters
      {kCallbackSlowDrip, 2 + 1 + 3},
      {kCallbackDropTrail, 2 + 1},       // type 27: two flips, lifetime
      {kCallbackSpray, 2 + 1 + 3},       // type 15
      {kCallbackHeavySpray, 2 + 3},      // type 49: two flips, no lifetime
      {kCallbackSidePuffs, 1},           // type 7: one flip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    FxWorld w;
    int s = w.AddSprite(w.room, 2048, 2048, -4096, 0);
    gVelocityZ[s] = 100;
    // The state is read after the world and sprite are set up, so draws made by the setup are not
    // counted.
    uint32_t before = gameRandState();
    gCallback[c.routine](s);
    EXPECT_EQ(DrawsBetween(before, gameRandState()), c.draws);
    EXPECT_EQ(CountStatus(kStatEffect), 1);
  }
}

}  // namespace
