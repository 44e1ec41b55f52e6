// The AI framework: the state machine and its timing, the think rate,
// entering states, the recoil threshold, the looks, the path test and
// heading choice, the moves, hurts, the AI sound routine and the AI block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "src/actor_services.h"
#include "src/aicult.h"
#include "src/aihelp.h"
#include "src/aizomba.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "tests/support/actor_spy.h"
#include "tests/support/error_catcher.h"
#include "tests/support/world_builder.h"
#include "tests/world/ai/ai_world.h"

namespace {

const AiState* Cult(int id) { return &gCultStates[id]; }

// Seeds the generator so that its next draw satisfies the test.
template <typename Pred>
void SeedNextDraw(Pred pred) {
  // Tries the seeds from 1 upward and seeds again after a match, so the draw that was tested is
  // still to come. The condition must be one that some seed can meet, as nothing else ends the
  // loop.
  for (uint32_t seed = 1;; seed++) {
    gameSrand(seed);
    if (pred(gameRand())) {
      gameSrand(seed);
      return;
    }
  }
}

// Draws made since the state was s.
int DrawsSince(uint32_t s) {
  // Rewinds the generator to s and draws until it reaches the present state again. A match leaves
  // the generator where it was found, so counting does not disturb later draws; -1 means the state
  // was not met within 999 draws.
  uint32_t now = gameRandState();
  gameSetRandState(s);
  for (int n = 0; n < 1000; n++) {
    if (gameRandState() == now) return n;
    gameRand();
  }
  return -1;
}

// ---- The state machine ------------------------------------------------------------

TEST(AiStates, TheTableHasEveryKindsRangeInOrder) {
  EXPECT_TRUE(aiStateTableValid());
  int base = 0;
  // The running sum is where each kind should begin: a kind starts right where the one before it
  // ends, with no gap or overlap.
  for (int k = 0; k < kAiKindCount; k++) {
    EXPECT_EQ(aiStateIndex(gAiKinds[k]->states), base) << k;
    EXPECT_EQ(aiStateAt(base), gAiKinds[k]->states) << k;
    base += kAiKindStates[k];
  }
  EXPECT_EQ(base, kAiStateCount);
  EXPECT_EQ(aiStateAt(kAiStateCount), nullptr);
  EXPECT_EQ(aiStateAt(-1), nullptr);
  // The cultists' goto is the seventh state of their range, after the two of
  // the framework: the saved index of a state never moves.
  EXPECT_EQ(aiStateIndex(&cultGoto), 2 + 6);
  // The terms before the last add up to 170, the start of the zombies' range, and 3 picks the
  // fourth state in it, index 173.
  EXPECT_EQ(aiStateIndex(&zombieGoto), 2 + 27 + 16 + 17 + 14 + 9 + 16 + 15 + 11 + 6 + 8 + 6 + 7 + 8 + 8 + 3);
}

TEST(AiStates, ATimedStateTakesItsNextWhenTheTimeIsUp) {
  AiWorld w;
  int d = w.Monster(221, 2000, 2000);  // no sequences in the kit
  aiEnterState(&sprite[d], &X(d), &genericRecoil);
  EXPECT_EQ(X(d).stateTimer(), 20);
  // A tick takes 4 off the timer: 20 goes to 16, 12, 8 and 4 with the state unchanged, and the
  // fifth tick reaches 0 and moves on to the next state.
  for (int t = 1; t <= 4; t++) {
    w.Tick();
    EXPECT_EQ(StateOf(d), &genericRecoil) << t;
    EXPECT_EQ(X(d).stateTimer(), 20 - 4 * t);
  }
  w.Tick();
  EXPECT_EQ(StateOf(d), &genericIdle);
}

TEST(AiStates, AnUntimedStateWaitsForItsSequenceToEnd) {
  AiWorld w;
  int c = w.Monster(201, 2000, 2000);
  aiEnterState(&sprite[c], &X(c), Cult(kCultRecoil));
  ASSERT_EQ(seqIdOf(kObjSprite, sprite[c].extra), 4096 + 5);
  int ticks = 0;
  while (StateOf(c) == Cult(kCultRecoil) && ticks < 50) {
    ASSERT_GE(seqFrameOf(kObjSprite, sprite[c].extra), 0) << "left only after the sequence ended";
    w.Tick();
    ticks++;
  }
  EXPECT_EQ(StateOf(c), Cult(kCultDodge));
  EXPECT_GT(ticks, 1);

  // The same state over a sequence that never ends stays.
  aiEnterState(&sprite[c], &X(c), Cult(kCultRecoil));
  // Only the sequence is swapped, for a looping one; the state stays the recoil, so nothing but
  // the missing end can hold it there.
  seqStart(4096, kObjSprite, sprite[c].extra, -1);  // loops
  w.Ticks(60);
  EXPECT_EQ(StateOf(c), Cult(kCultRecoil));
}

TEST(AiStates, AStateWithoutNextStaysAndItsTimerStopsAtZero) {
  AiWorld w;
  int c = w.Monster(201, 2000, 2000);
  EXPECT_EQ(StateOf(c), Cult(kCultIdle));
  // Steps of 4 would carry 6 past zero (6, 2, -2), so the 0 read at the end shows that the timer
  // is held there.
  X(c).stateTimer(6);
  w.Ticks(100);
  EXPECT_EQ(StateOf(c), Cult(kCultIdle));
  EXPECT_EQ(X(c).stateTimer(), 0);
}

TEST(AiStates, ThinksComeEveryFourthTickByIndexMovesEveryTick) {
  AiWorld w;  // the player is not in the level: a look only draws
  std::vector<int> idle;
  for (int i = 0; i < 6; i++) idle.push_back(w.Monster(201, 500 + 500 * i, 2000));
  int dodger = w.Monster(201, 2000, 3000);
  aiEnterState(&sprite[dodger], &X(dodger), Cult(kCultDodge));  // a move, no think
  X(dodger).goalAngle(1000);
  for (int t = 0; t < 8; t++) {
    // The count is read before Tick advances it, since this is the value that picks the thinkers.
    int ticks = gLogicTicks;
    int angle = sprite[dodger].angle;
    uint32_t before = gameRandState();
    w.Tick();
    // A dude thinks when the low two bits of its index equal those of the tick count. With the six
    // in slots 0 to 5, a count ending in binary 00 wakes slots 0 and 4, and one ending in 10 wakes
    // slot 2 alone.
    int thinkers = int(std::count_if(idle.begin(), idle.end(), [&](int n) { return (ticks & 3) == (n & 3); }));
    // An idle think with nobody to notice makes exactly one draw and the dodger makes none, so the
    // number of draws is the number of thinkers.
    EXPECT_EQ(DrawsSince(before), thinkers) << "tick " << ticks;
    // The dodger gains 64 on each of the eight ticks whatever its index, going from 0 to 512,
    // still short of its goal of 1000.
    EXPECT_EQ(sprite[dodger].angle, std::min(angle + 64, 1000)) << "turns at most turnRate / 4";
  }
}

TEST(AiStates, EnteringTheRunningSequenceKeepsItsFrameAndClient) {
  AiWorld w;
  int c = w.Monster(201, 2000, 2000);
  aiEnterState(&sprite[c], &X(c), Cult(kCultTommyFire));
  // This moves the sequences alone, without running the AI, so the frame goes past 0 while the
  // dude stays in the same state.
  for (int i = 0; i < 3; i++) seqAdvanceAll(4);
  int frame = seqFrameOf(kObjSprite, sprite[c].extra);
  ASSERT_GT(frame, 0);
  aiEnterState(&sprite[c], &X(c), Cult(kCultShotgunFire));  // the same sequence, another client
  EXPECT_EQ(seqFrameOf(kObjSprite, sprite[c].extra), frame);
  // The sequence was not started again, so it still carries the first state's client, while the
  // state and its timer are already the new ones.
  EXPECT_EQ(seqInstanceOf(kObjSprite, sprite[c].extra)->client, gCultTommyClient);
  EXPECT_EQ(StateOf(c), Cult(kCultShotgunFire));
  EXPECT_EQ(X(c).stateTimer(), 60);
  // A state without a client runs its sequence with none: no frame of it
  // may fire another state's attack.
  aiEnterState(&sprite[c], &X(c), Cult(kCultRecoil));
  EXPECT_EQ(seqInstanceOf(kObjSprite, sprite[c].extra)->client, -1);
}

TEST(AiStates, AMissingSequenceSkipsTheSequenceAndTheEnterRoutine) {
  AiWorld w;
  int z = w.Monster(205, 2000, 2000);
  // The row belongs to a table that all dudes of the type share, so the sequence id is changed for
  // one call only and put back before the checks.
  DudeInfo& row = gDudeInfo[205 - kDudeBase];
  int16_t saved = row.seqStartID;
  row.seqStartID = 30000;
  aiEnterState(&sprite[z], &X(z), &gZombieStates[kZombieRisen]);
  row.seqStartID = saved;
  EXPECT_EQ(StateOf(z), &gZombieStates[kZombieRisen]);
  // The state and its timer are set even when the sequence cannot be found; only the steps after
  // the lookup are left out.
  EXPECT_EQ(X(z).stateTimer(), 1);
  EXPECT_EQ(sprite[z].type, 205) << "zombieEnterUpright did not run";
  aiEnterState(&sprite[z], &X(z), &gZombieStates[kZombieRisen]);
  EXPECT_EQ(sprite[z].type, 203) << "with its sequence it runs";
}

// ---- Recoil threshold -----------------------------------------------------------------

struct RecoilCase {
  const char* what;
  int first, second;  // damage in this tick and the next
  bool recoils;
};

TEST(AiRecoil, OneTicksDamageAgainstTheThreshold) {
  // Type 221: recoilThreshold 10, start health 50 (800), the framework's recoil.
  const RecoilCase kCases[] = {
      {"exactly the threshold", 160, 0, true},
      {"one less", 159, 0, false},
      {"spread over two ticks", 80, 80, false},
      {"dies in the tick", 800, 0, false},
  };
  // The threshold of 10 is 160 in sixteenths, so 159 falls short. Two hits of 80 also miss it,
  // because each tick is judged by its own sum, and 800 takes all the health, so the dude dies
  // instead of recoiling.
  for (const RecoilCase& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int d = w.Monster(221, 2000, 2000);
    // The damage has no source, so no change of target can move the dude out of its idle state and
    // blur the result.
    aiDudeHurt(&sprite[d], &X(d), -1, kDamageBullet, k.first);
    w.Tick();
    if (k.second) {
      aiDudeHurt(&sprite[d], &X(d), -1, kDamageBullet, k.second);
      w.Tick();
    }
    EXPECT_EQ(StateOf(d) == &genericRecoil, k.recoils);
    if (k.recoils) { EXPECT_EQ(X(d).hitDamage(), k.first); }
    // The sums must be zero after a tick in every case, the death included, or old damage would
    // count toward the next tick's threshold.
    EXPECT_TRUE(std::all_of(std::begin(aiTickDamage), std::end(aiTickDamage), [](int32_t v) { return v == 0; }));
  }
}

// ---- Looks -----------------------------------------------------------------------------

TEST(AiLook, APlayerInSightIsTakenAsTarget) {
  AiWorld w;
  int p = w.Player(1024, 2048);
  int c = w.Monster(201, 3000, 2048, 1024);
  // Noticing hangs on a draw, so the seed is picked to give a low one and the outcome is the same
  // in every run.
  SeedNextDraw([](int r) { return r < 16384; });
  Think(c);
  EXPECT_EQ(X(c).target(), p);
  EXPECT_EQ(X(c).targetX(), sprite[p].x);
  EXPECT_EQ(X(c).state(), 1) << "awake";
  EXPECT_EQ(StateOf(c), Cult(kCultChaseStill));
}

TEST(AiLook, APlayerBehindIsHeardAsAPointOnly) {
  AiWorld w;
  int p = w.Player(1024, 2048);
  // The player lies to the west while the dude faces east. It learns where the sound came from but
  // gets no target, and so it searches instead of chasing.
  int c = w.Monster(201, 3000, 2048, 0);  // facing away
  SeedNextDraw([](int r) { return r < 16384; });
  Think(c);
  EXPECT_EQ(X(c).target(), -1);
  EXPECT_EQ(X(c).targetX(), sprite[p].x);
  EXPECT_EQ(X(c).targetY(), sprite[p].y);
  EXPECT_EQ(StateOf(c), Cult(kCultSearch));
}

struct UnseenCase {
  const char* what;
  // Runs after the player and the dude are placed and before the first think, and spoils one
  // condition for being noticed.
  void (*arrange)(AiWorld& w, int player, int dude);
};

TEST(AiLook, PlayersThatAreNeverNoticed) {
  const UnseenCase kCases[] = {
      {"invisible", [](AiWorld&, int, int) { gPlayerTable[0].powerupTime[13] = 1200; }},
      {"the dude's owner", [](AiWorld&, int, int d) { sprite[d].owner = kOwnerPlayer + 0; }},
      {"dead", [](AiWorld&, int p, int) { X(p).health(0); }},
      {"behind a wall",
       [](AiWorld& w, int, int d) {
         int other = w.AddRoom(8192, 0, 4096, -32768, 0);
         // The dude is moved rather than the player. Its position and its sector must change
         // together, since 8300 lies in the new room that begins at 8192.
         sprite[d].x = 8300;
         dbMoveSpriteSector(d, other);
       }},
  };
  for (const UnseenCase& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int p = w.Player(3900, 2048);
    int d = w.Monster(201, 3000, 2048, 0);
    k.arrange(w, p, d);
    // Each think makes a new draw, so twenty of them make it unlikely that the dude stays idle
    // only by an unlucky draw.
    for (int i = 0; i < 20; i++) {
      uint32_t before = gameRandState();
      Think(d);
      EXPECT_EQ(DrawsSince(before), 1) << "one draw a think when nothing is noticed";
    }
    EXPECT_EQ(X(d).target(), -1);
    // A zero here means that not even a point was heard, which is the difference from a player
    // standing behind the dude.
    EXPECT_EQ(X(d).targetX(), 0);
    EXPECT_EQ(StateOf(d), Cult(kCultIdle));
  }
}

TEST(AiLook, AwakeSearchersTakeAnInnocentWithinItsHearing) {
  struct Case {
    const char* what;
    int awake;
    int32_t distance;
    bool takes;
  };
  // The innocent's hearing range, 2560, decides; a sleeper takes no one.
  const Case kCases[] = {
      {"at the edge of its hearing", 1, 2560, true},
      {"one further", 1, 2561, false},
      {"asleep", 0, 1000, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;  // the player is not in the level
    int c = w.Monster(201, 500, 2048, 0);
    // Both dudes share the same y, so the distance lies wholly along x: 500 + 2560 puts the
    // innocent at 3060, and one unit more puts it out of range.
    int i = w.Monster(245, 500 + k.distance, 2048, 1024);
    X(c).state(k.awake);
    aiLookForVictims(&sprite[c], &X(c));
    EXPECT_EQ(X(c).target(), k.takes ? i : -1);
    EXPECT_EQ(StateOf(c) != Cult(kCultIdle), k.takes) << "alerted only when taken";
  }
}

TEST(AiLook, ASearcherNeverTakesItsOwnersBody) {
  AiWorld w;
  int p = w.Player(3000, 2048);
  int c = w.Monster(201, 2000, 2048, 0);  // facing the player, in sight
  sprite[c].owner = kOwnerPlayer + 0;
  // The dude is awake, faces the player and gets a favourable draw, so ownership is the one thing
  // left that can stop it.
  X(c).state(1);
  SeedNextDraw([](int r) { return r < 16384; });
  aiLookForVictims(&sprite[c], &X(c));
  EXPECT_EQ(X(c).target(), -1);
  EXPECT_NE(X(c).targetX(), sprite[p].x);
  EXPECT_EQ(StateOf(c), Cult(kCultIdle)) << "not alerted by its owner";
}

TEST(AiLook, AWakingDudeHeadsForThePointItHeard) {
  AiWorld w;
  int c = w.Monster(201, 3000, 1000, 0);  // facing east, asleep
  // The point lies 2000 to the west at the same y, which is angle 1024. The dude faces 0, so a
  // goal angle of 1024 can only come from the point.
  aiSetGoalPoint(&X(c), 1000, 1000, 0);    // heard in the west
  ASSERT_EQ(X(c).state(), 0);
  aiAlertDude(c, sprite[c].extra);
  EXPECT_EQ(X(c).state(), 1);
  EXPECT_EQ(X(c).goalAngle(), 1024);
}

TEST(AiAlert, ArgumentsOutsideTheArraysAreIgnored) {
  AiWorld w;
  int c = w.Monster(201, 2048, 2048, 0);
  const XSprite x0 = xsprite[0];
  const int nX = sprite[c].extra;
  // Each pair joins one valid index with one bad one. Record 0 counts as bad because an extra of 0
  // means that a sprite has no record, and the two maximums are one past the end of their arrays.
  const int kBad[][2] = {{c, 0}, {c, kMaxXSprites}, {c, -1}, {-1, nX}, {kMaxSprites, nX}};
  for (const auto& b : kBad) {
    SCOPED_TRACE(testing::Message() << b[0] << ", " << b[1]);
    aiAlertDude(b[0], b[1]);
    EXPECT_EQ(X(c).state(), 0);
    EXPECT_EQ(StateOf(c), Cult(kCultIdle));
    EXPECT_EQ(xsprite[0].state(), x0.state());
  }
}

TEST(AiPrepare, TheLevelPreparesEveryDudeFromTheFirstSlot) {
  AiWorld w;
  int first = w.Monster(201, 1000, 2048, 0);
  int second = w.Monster(203, 3000, 2048, 0);
  // The dude in slot 0 is the point of the test: a pass over the sprites that began at 1, or took
  // index 0 for none, would leave it unprepared.
  ASSERT_EQ(first, 0) << "the first slot holds a dude";
  for (int d : {first, second}) {
    // Both fields are spoiled first, so a state and a cleared point afterwards can only come from
    // aiPrepareLevel.
    X(d).aiState(kAiStateNone);
    X(d).targetX(99);
  }
  aiPrepareLevel();
  for (int d : {first, second}) {
    SCOPED_TRACE(d);
    EXPECT_NE(StateOf(d), nullptr);
    EXPECT_EQ(X(d).targetX(), 0);
  }
}

// ---- The path test ------------------------------------------------------------------------

enum Dest { kPlain, kDeep, kUnderwater, kWaterBelow, kWaterAbove10, kWaterAbove14, kHazard, kDamageField, kDrop8192, kDrop8193 };

// One destination with the expected answer for each type; the four flags stand in the order of the
// types array in the test.
struct StepCase {
  Dest dest;
  bool walker, flyer, eel, other;  // 204, 206, 218, 201
};

TEST(AiStep, DestinationsByTypeGroup) {
  const StepCase kCases[] = {
      {kPlain, true, true, false, true},          {kDeep, false, false, false, true},
      {kUnderwater, false, true, true, true},     {kWaterBelow, false, false, false, true},
      {kWaterAbove10, false, false, false, true}, {kWaterAbove14, false, false, false, true},
      {kHazard, false, true, false, false},       {kDamageField, false, true, false, false},
      {kDrop8192, true, true, false, true},       {kDrop8193, false, true, false, false},
  };
  for (const StepCase& k : kCases) {
    const int types[] = {204, 206, 218, 201};
    const bool want[] = {k.walker, k.flyer, k.eel, k.other};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(testing::Message() << "destination " << k.dest << ", type " << types[i]);
      AiWorld w;
      // Larger z is lower, so these floors lie 8192 and 8193 below the room's floor at 0. The
      // first is the deepest drop that the walker and type 201 accept, and one unit more stops
      // both but not the flyer.
      int32_t floor = k.dest == kDrop8192 ? 8192 : k.dest == kDrop8193 ? 8193 : 0;
      // The box shares the room's edge at x 4096, and LinkWalls has to follow it, as the new walls
      // are joined to their neighbours only there.
      int b = AddBox(4096, 0, 8192, 4096, -32768, floor);
      LinkWalls();
      XSector* xb = w.AddXSector(b);
      switch (k.dest) {
        case kDeep: xb->depth(1); break;
        case kUnderwater: xb->underwater(1); break;
        case kWaterBelow: {
          int m = w.AddSprite(b, 6000, 2048, floor, kStatMarker, 9);
          // A portal entry holds the index of a marker sprite, and the marker's type tells the
          // kind: 9 in the floor, 10 or 14 in the ceiling.
          gFloorPortal[b] = int16_t(m);
          break;
        }
        case kWaterAbove10:
        case kWaterAbove14: {
          int m = w.AddSprite(b, 6000, 2048, -32768, kStatMarker, k.dest == kWaterAbove10 ? 10 : 14);
          gCeilingPortal[b] = int16_t(m);
          break;
        }
        case kHazard: sector[b].type = 618; break;
        case kDamageField: xb->damageType(1); break;
        default: break;
      }
      int d = w.Monster(types[i], 3500, 2048, 0);
      // From x 3500 a probe of 1024 ends at 4524, which is 428 inside the box, so the answer
      // depends on that sector and not on the room.
      EXPECT_EQ(aiStepAllowed(&sprite[d], -1, 0, 1024), want[i]);
    }
  }
}

TEST(AiStep, BlockedByAWallOrASpriteUnlessItIsTheTarget) {
  AiWorld w;
  int d = w.Monster(201, 3500, 2048, 0);
  EXPECT_FALSE(aiStepAllowed(&sprite[d], -1, 0, 1024)) << "the east wall at 596";
  // The second dude stands 1000 to the west, just within the probe of 1024. It blocks the way as a
  // stranger and leaves it open when it is passed as the target.
  int t = w.Monster(201, 2500, 2048, 0);
  EXPECT_FALSE(aiStepAllowed(&sprite[d], -1, 1024, 1024));
  EXPECT_TRUE(aiStepAllowed(&sprite[d], t, 1024, 1024));
  EXPECT_TRUE(aiStepAllowed(&sprite[d], -1, 512, 1024)) << "south is open";
}

// ---- Heading choice --------------------------------------------------------------------------

struct HeadingCase {
  const char* what;
  int32_t x, y;
  int expect;  // goalAngle - angle
};

TEST(AiHeading, TheFirstOpenWayElseAFallback) {
  // Facing east with a speed that probes 1000 ahead, the wall 1000 away
  // blocks the own heading; the ways 341 either side reach it at 2000.
  const HeadingCase kCases[] = {
      {"own blocked, +341 open", 3096, 2048, 341},
      {"+341 runs into the south wall", 3096, 4096 - 400, -341},
      {"both blocked: +341", 3596, 2048, 341},
  };
  // A turn of 341 is a sixth of a circle, so a probe of 1000 gains 500 in x and 866 in y. From y
  // 3696 the south wall is only 400 away, which leaves -341; from x 3596 the east wall is 500
  // away, so both sides touch it and the fallback decides.
  for (const HeadingCase& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int d = w.Monster(201, k.x, k.y, 0);
    // The product is 8192010; the shift makes it 2000, and half of that is the probe of 1000.
    gVelocityX[d] = 546134;  // ((v * 15) >> 12) / 2 = 1000
    aiPickHeading(&sprite[d], &X(d), 0);
    // The goal angle is kept within 0 to 2047, so -341 is compared as 1707.
    EXPECT_EQ(X(d).goalAngle(), k.expect & 2047);
  }
}

TEST(AiHeading, NoSidestepBetweenNearWalls) {
  AiWorld w;
  int corridor = AddBox(8192, 0, 12288, 600, -32768, 0);
  // The corridor is 600 wide and the dude stands in its middle, with 300 to the wall on either
  // side.
  int d = w.Monster(201, 10000, 300, 0, corridor);
  aiPickHeading(&sprite[d], &X(d), 0);
  EXPECT_EQ(X(d).sidestep(), 0);
  int open = w.Monster(201, 2048, 2048, 0);
  gameSrand(1);
  aiPickHeading(&sprite[open], &X(open), 0);
  // Only the presence of a sidestep is checked, not its side.
  EXPECT_NE(X(open).sidestep(), 0);
}

// ---- Moves ------------------------------------------------------------------------------------

TEST(AiMoves, AheadOnlyWithinASixthOfATurn) {
  AiWorld w;
  int d = w.Monster(201, 2048, 2048, 0);
  // A sixth of 2048 is 341.33, so 342 is just too far off. The dude still turns by 64 but gains no
  // speed.
  X(d).goalAngle(342);
  aiMoveAhead(&sprite[d], &X(d));
  EXPECT_EQ(gVelocityX[d], 0);
  EXPECT_EQ(gVelocityY[d], 0);
  EXPECT_EQ(sprite[d].angle, 64);
  // The first move turned the dude to 64, so the angle is reset to make the second difference
  // exactly 341.
  sprite[d].angle = 0;
  X(d).goalAngle(341);
  aiMoveAhead(&sprite[d], &X(d));
  EXPECT_EQ(sprite[d].angle, 64);
  // The speed follows the angle after the turn, 64, and not the one before it. The table is scaled
  // by 2^30, hence the shift, and the sine is the cosine taken 512 earlier.
  EXPECT_EQ(gVelocityX[d], int32_t((int64_t(46603) * cosineTable[64]) >> 30));
  EXPECT_EQ(gVelocityY[d], int32_t((int64_t(46603) * cosineTable[(64 - 512) & 2047]) >> 30));
}

TEST(AiMoves, ASidestepPushesSidewaysOnly) {
  AiWorld w;
  int d = w.Monster(201, 2048, 2048, 0);
  gVelocityX[d] = 100000;
  gVelocityY[d] = 50000;
  // With the goal equal to the heading the dude does not turn, so forward remains the x axis and
  // sideways the y axis through all three moves.
  X(d).goalAngle(0);
  X(d).sidestep(1);
  aiMoveSidestep(&sprite[d], &X(d));
  // Forward 100000 stays; sideways -50000 + 34952 (sidestepAccel).
  EXPECT_EQ(gVelocityX[d], 100000);
  EXPECT_EQ(gVelocityY[d], 50000 - 34952);
  // The opposite side adds the same 34952 back, from 15048 to 50000, and a sidestep of 0 then
  // changes nothing.
  X(d).sidestep(-1);
  aiMoveSidestep(&sprite[d], &X(d));
  EXPECT_EQ(gVelocityY[d], 50000);
  X(d).sidestep(0);
  aiMoveSidestep(&sprite[d], &X(d));
  EXPECT_EQ(gVelocityY[d], 50000);
}

// ---- Hurt ----------------------------------------------------------------------------------------

TEST(AiHurt, SourceRulesAndRetargeting) {
  AiWorld w;
  int c = w.Monster(201, 2048, 2048, 0);
  int other = w.Monster(201, 3000, 2048, 0);
  int stranger = w.Monster(203, 3000, 3000, 0);

  EXPECT_EQ(aiDudeHurt(&sprite[c], &X(c), -1, kDamageBullet, 32), 32) << "no source";
  EXPECT_EQ(X(c).health(), 640 - 32);
  EXPECT_EQ(StateOf(c), Cult(kCultIdle)) << "no reaction";
  EXPECT_EQ(X(c).target(), -1);
  // A hit from itself returns 0 and yet costs health, so the return value does not tell whether
  // damage was taken.
  EXPECT_EQ(aiDudeHurt(&sprite[c], &X(c), c, kDamageBullet, 16), 0) << "from itself";
  EXPECT_EQ(X(c).health(), 640 - 48);

  aiDudeHurt(&sprite[c], &X(c), other, kDamageTesla, 16);
  EXPECT_EQ(X(c).target(), other) << "no target yet: takes the source";
  EXPECT_EQ(aiScratch[sprite[c].extra].type6Hit, 1);
  uint32_t before = gameRandState();
  aiDudeHurt(&sprite[c], &X(c), other, kDamageBullet, 16);
  EXPECT_EQ(StateOf(c), Cult(kCultDodge));
  EXPECT_EQ(DrawsSince(before), 0) << "the source is the target: no retarget draw";

  // Kin: k = damage x 16; a stranger: damage x 256.  A draw decides.
  int kin = w.Monster(201, 1000, 1000, 0);
  // The target is set by hand before each case, so the result depends only on this hit and its
  // draw.
  X(c).target(stranger);
  SeedNextDraw([](int r) { return r >= 100 * 16 / 2; });
  aiDudeHurt(&sprite[c], &X(c), kin, kDamageBullet, 100);
  EXPECT_EQ(X(c).target(), stranger) << "kin chance 1600 / 2 not beaten";
  X(c).target(kin);
  // The stranger's limit is 100 * 256 / 2 = 12800 and the kin limit 800. A draw between the two
  // passes only if the stranger is judged by the larger chance.
  SeedNextDraw([](int r) { return r < 100 * 256 / 2 && r >= 100 * 16 / 2; });
  aiDudeHurt(&sprite[c], &X(c), stranger, kDamageBullet, 100);
  EXPECT_EQ(X(c).target(), stranger) << "the stranger's chance";

  X(c).health(0);
  EXPECT_EQ(aiDudeHurt(&sprite[c], &X(c), other, kDamageBullet, 16), 0) << "already dead";
  // The sum is 280. It includes the hit without a source and the one from itself, but not the 16
  // dealt after death.
  EXPECT_EQ(aiTickDamage[sprite[c].extra], 32 + 16 + 16 + 16 + 100 + 100);
}

// The source becomes the target when damage x chance / 2 beats the draw:
// kin with the kin chance (16), others with the plain one (256).
TEST(AiHurt, RetargetChanceAtItsEdge) {
  const struct {
    int sourceType;
    int chance;
    int extra;  // damage beyond the draw's own
    bool retargets;
  } kCases[] = {{201, 16, 0, false}, {201, 16, 1, true}, {203, 256, 0, false}, {203, 256, 1, true}};
  for (const auto& c : kCases) {
    AiWorld w;
    int hurt = w.Monster(201, 2048, 2048, 0);
    int old = w.Monster(203, 3000, 3000, 0);
    int source = w.Monster(c.sourceType, 1000, 1000, 0);
    X(hurt).target(old);
    const int per = c.chance / 2;
    // The draw is a whole multiple of per, so some damage meets it exactly. With per 128 and a
    // draw of 1280, damage 10 only ties and the target stays, while 11 gives 1408 and wins.
    // Staying below 4000 keeps the damage at 500 or less, under the dude's 640 health.
    SeedNextDraw([per](int r) { return r > 0 && r < 4000 && r % per == 0; });
    // The draw is looked at to work out the damage, and the state is then put back so that
    // aiDudeHurt gets the very same draw.
    const uint32_t seeded = gameRandState();
    const int drawn = gameRand();
    gameSetRandState(seeded);
    aiDudeHurt(&sprite[hurt], &X(hurt), source, kDamageBullet, drawn / per + c.extra);
    EXPECT_EQ(X(hurt).target(), c.retargets ? source : old)
        << "type " << c.sourceType << ", draw " << drawn << ", damage " << drawn / per + c.extra;
  }
}

// ---- Sounds ----------------------------------------------------------------------------------------

TEST(AiSound, PriorityAndTheOneSecondWindow) {
  AiWorld w;
  int c = w.Monster(201, 2048, 2048, 0);
  struct Step {
    int clock, sound, priority;
    bool plays;
  };
  const Step kSteps[] = {
      {0, 10, 0, true},     // priority 0 always, and takes no window
      {0, 11, 1, true},     // holds priority 1 until 120
      {60, 12, 1, false},   // not above the held priority, inside the window
      {60, 13, 2, true},    // above it
      {176, 14, 1, false},  // 2 is held until 180
      {180, 15, 1, true},   // the window is over
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.sound);
    // The clock is set directly, without ticks, so the steps land exactly on the window's edges; a
    // second is 120 units.
    gLogicClock = s.clock;
    actorSpyReset();
    aiPlaySound(&sprite[c], s.sound, s.priority, -1);
    auto started = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(started.size(), s.plays ? 1u : 0u);
    if (s.plays) {
      // The last argument differs by priority: sounds of priority 0 pass 2 and the others 0.
      EXPECT_EQ(started[0], (std::vector<int32_t>{c, s.sound, -1, s.priority == 0 ? 2 : 0}));
    }
  }
  // The last sound to take the window started at 180 and holds it for 120 more.
  EXPECT_EQ(aiScratch[sprite[c].extra].soundUntil, 300);
}

// ---- The AI block of saved games ------------------------------------------------------------------

TEST(AiSave, TheBlockRoundTripsAndStatesComeBack) {
  AiWorld w;
  int c = w.Monster(201, 2048, 2048, 0);
  aiEnterState(&sprite[c], &X(c), Cult(kCultSearch));
  // The four bytes all differ, so the checks below can tell the byte order: the lowest one, 0x44,
  // is stored first.
  aiTickDamage[5] = 0x11223344;
  aiAimSlope[2047] = -7;
  static uint8_t block[kAiBlockSize];
  aiSaveBlock(block);
  EXPECT_EQ(block[5 * 4], 0x44);
  EXPECT_EQ(block[5 * 4 + 3], 0x11);
  // The block ends with the last aim slope. As a 32-bit value -7 is 0xFFFFFFF9, so its low byte F9
  // stands four from the end and FF is the very last.
  EXPECT_EQ(block[kAiBlockSize - 1], 0xFF);
  EXPECT_EQ(block[kAiBlockSize - 4], 0xF9);
  // The values are cleared so that only the load can bring them back.
  aiTickDamage[5] = 0;
  aiAimSlope[2047] = 0;
  ASSERT_TRUE(aiLoadBlock(block));
  EXPECT_EQ(aiTickDamage[5], 0x11223344);
  EXPECT_EQ(aiAimSlope[2047], -7);
  EXPECT_EQ(StateOf(c), Cult(kCultSearch)) << "the record carries the state index";

  // These arrays are global and outlive the world, so the test's values are taken out again.
  std::fill(std::begin(aiTickDamage), std::end(aiTickDamage), 0);
  std::fill(std::begin(aiAimSlope), std::end(aiAimSlope), 0);
}

TEST(AiSave, ADamagedStateIsRefused) {
  AiWorld w;
  int c = w.Monster(201, 2048, 2048, 0);
  static uint8_t block[kAiBlockSize] = {};
  // The block begins with the damage sum of record 0, so a load that goes through leaves 9 there
  // and a refused one leaves the 0 set below.
  block[0] = 9;
  // The field holds the index plus one, so kAiStateCount is still the last valid value and the
  // first one refused is one above it.
  for (int32_t bad : {kAiStateCount + 1, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(bad);
    X(c).aiState(bad);
    aiTickDamage[0] = 0;
    ErrorCatcher catcher;
    EXPECT_FALSE(aiLoadBlock(block));
    EXPECT_NE(catcher.message().find("damaged AI state"), std::string::npos);
    // A zero shows that the states are checked before anything is copied, so a refused block
    // leaves no half-loaded data.
    EXPECT_EQ(aiTickDamage[0], 0) << "nothing taken";
  }
  X(c).aiState(kAiStateCount);
  EXPECT_TRUE(aiLoadBlock(block));
  X(c).aiState(kAiStateNone);
  EXPECT_TRUE(aiLoadBlock(block));
  // The two accepted loads wrote the 9 from the block, which would otherwise stay in the global
  // array.
  aiTickDamage[0] = 0;
}

// ---- Targets ------------------------------------------------------------------------------------------

TEST(AiTarget, StaleOrInvalidTargetsCountAsDead) {
  AiWorld w;
  int c = w.Monster(201, 2048, 2048, 0);
  int other = w.Monster(203, 3000, 2048, 0);
  X(c).target(other);
  EXPECT_EQ(aiTargetSprite(&X(c)), other);
  // Indexes outside the sprite array are caught before they are used and reported as a dead
  // target; only -1 stands for having none.
  for (int bad : {-2, 4096, 30000}) {
    X(c).target(bad);
    EXPECT_EQ(aiTargetSprite(&X(c)), -1) << bad;
    EXPECT_EQ(aiChaseLook(&sprite[c], &X(c), AiHidden::None).outcome, AiChaseOutcome::Dead) << bad;
  }
  X(c).target(-1);
  EXPECT_EQ(aiChaseLook(&sprite[c], &X(c), AiHidden::None).outcome, AiChaseOutcome::NoTarget) << "none, not dead";
  X(c).target(other);
  // The chaser's record still holds the old index, so the lookup has to see that the slot is no
  // longer in use.
  dbDestroySprite(other);  // its slot is free, its record gone
  EXPECT_EQ(aiTargetSprite(&X(c)), -1);
  aiEnterState(&sprite[c], &X(c), Cult(kCultChase));
  Think(c);
  EXPECT_EQ(StateOf(c), Cult(kCultSearch)) << "a dead target: search";
}

TEST(AiTarget, NeverTheOwnersBody) {
  AiWorld w;
  int p = w.Player(1024, 2048);
  int c = w.Monster(201, 3000, 2048, 1024);
  // The owner field names a player as kOwnerPlayer plus the player's number, here player 0, whose
  // body the call must then refuse.
  sprite[c].owner = kOwnerPlayer + 0;
  aiSetTargetSprite(&X(c), p);
  EXPECT_EQ(X(c).target(), -1);
  sprite[c].owner = -1;
  aiSetTargetSprite(&X(c), p);
  EXPECT_EQ(X(c).target(), p);
  // The aim is at the eyes: the type's eye height, scaled by the body's own size, is taken off z
  // because up is the smaller value.
  EXPECT_EQ(X(c).targetZ(), sprite[p].z - gDudeInfo[sprite[p].type - kDudeBase].eyeHeight * sprite[p].scaley * 4);
}

}  // namespace
