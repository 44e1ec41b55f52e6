// The flyers and swimmers: gargoyles and their statues, the ghost, the bat
// and the bone eel (their chase decisions, moves, home return and attacks),
// and the auto-aim the missile throwers share.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aibat.h"
#include "src/aiboneel.h"
#include "src/aiflyer.h"
#include "src/aigarg.h"
#include "src/aighost.h"
#include "src/aigilbst.h"
#include "src/engine/geometry.h"
#include "src/settings.h"
#include "src/triggers.h"
#include "tests/support/actor_spy.h"
#include "tests/world/monsters/monster_world.h"

namespace {

const AiState* Garg(int id) { return &gGargStates[id]; }
const AiState* Ghost(int id) { return &gGhostStates[id]; }
const AiState* Bat(int id) { return &gBatStates[id]; }
const AiState* Eel(int id) { return &gEelStates[id]; }

constexpr int32_t kRow = 16384;  // the hall's middle row

// ---- Auto-aim ---------------------------------------------------------------------------

// A ghost 3000 before the player in the hall, the player (dz) above or below
// it; the missile's vertical aim is the height over the distance with the
// correction by height.
TEST(AutoAim, TheVerticalAimIsCorrectedByHeight) {
  struct Case {
    int32_t dz, correction;
  };
  const Case kCases[] = {{-1000, 9460}, {-819, 0}, {-2867, 0}, {-3000, 9460},
                         {-12288, 0},   {-20000, -7500}, {0, 0}, {2000, 0}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.dz);
    AiWorld w;
    int hall = Hall(w);
    int g = w.Monster(210, 1000, kRow, 0, hall);
    int p = w.Player(4000, kRow, 1024, hall);
    sprite[g].z = -24000;
    sprite[p].z = sprite[g].z + k.dz;
    sprite[p].flags2 |= 8;
    Chasing(g, p, Ghost(kGhostFire));
    actorSpyReset();
    Trigger(ghostFireTrigger, g);
    auto shots = MissilesOf(g);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0][3], 16384);
    EXPECT_EQ(shots[0][4], 0);
    EXPECT_EQ(shots[0][5], k.dz * 1024 / 3000 + k.correction);
    EXPECT_EQ(shots[0][6], 307);
  }
}

// A moving candidate is aimed at where it will be after d x 4096 / 1747626
// ticks of its velocity: 7 ticks at 3000.
TEST(AutoAim, AMovingCandidateIsLed) {
  for (int32_t vy : {0, 1 << 20, -(1 << 20)}) {
    SCOPED_TRACE(vy);
    AiWorld w;
    int hall = Hall(w);
    int g = w.Monster(210, 1000, kRow, 0, hall);
    int p = w.Player(4000, kRow, 1024, hall);
    sprite[p].flags2 |= 8;
    gVelocityY[p] = vy;
    Chasing(g, p, Ghost(kGhostFire));
    actorSpyReset();
    Trigger(ghostFireTrigger, g);
    auto shots = MissilesOf(g);
    ASSERT_EQ(shots.size(), 1u);
    int b = vectorangle(3000, int32_t((int64_t(vy) * 7) >> 12));
    EXPECT_EQ(shots[0][3], actor::Cos(b) >> 16);
    EXPECT_EQ(shots[0][4], actor::Sin(b) >> 16);
  }
}

// Only a player target draws fire; the search still runs for a monster's.
TEST(AutoAim, AMonsterTargetGetsNoMissile) {
  struct Case {
    int type;
    void (*trigger)(int, int);
    const AiState* state;
    int missile, count, sound;
  };
  const Case kCases[] = {
      {210, ghostFireTrigger, Ghost(kGhostFire), 307, 1, 489},
      {207, gargStoneTrigger, Garg(kGargStoneFire), 311, 2, -1},
  };
  for (const Case& k : kCases) {
    for (bool player : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.type << (player ? " at a player" : " at a monster"));
      AiWorld w;
      int hall = Hall(w);
      int d = w.Monster(k.type, 1000, kRow, 0, hall);
      int p = w.Player(4000, kRow, 1024, hall);
      int m = w.Monster(201, 4000, kRow + 400, 1024, hall);
      Chasing(d, player ? p : m, k.state);
      actorSpyReset();
      Trigger(k.trigger, d);
      auto shots = MissilesOf(d);
      ASSERT_EQ(shots.size(), player ? size_t(k.count) : 0u);
      for (const auto& s : shots) EXPECT_EQ(s[6], k.missile);
      if (k.count == 2 && player) {
        EXPECT_EQ(shots[0][1], -120);
        EXPECT_EQ(shots[1][1], 120);
      }
      int sounds = 0;
      for (const auto& a : actorSpyArgs("sfxStartOnSprite")) sounds += a[1] == k.sound;
      EXPECT_EQ(sounds, player && k.sound > 0 ? 1 : 0);
    }
  }
}

// ---- Chase decisions --------------------------------------------------------------------

struct ChaseCase {
  const char* what;
  int type;
  int32_t distance;
  int fellow;            // a dude of this type halfway, 0 for none
  int32_t aboveFloor;    // the flyer's bottom over the floor
  int turnedAway;        // the flyer's heading off the target's direction
  const AiState* start;  // the state the think runs in
  const AiState* next;   // the state it leaves the flyer in
};

void RunChase(const ChaseCase& k) {
  SCOPED_TRACE(k.what);
  AiWorld w;
  int hall = Hall(w);
  int p = w.Player(1000 + k.distance, kRow, 1024, hall);
  int d = w.Monster(k.type, 1000, kRow, k.turnedAway, hall);
  sprite[d].z -= k.aboveFloor;
  if (k.fellow) w.Monster(k.fellow, 1000 + k.distance / 2, kRow, 0, hall);
  Chasing(d, p, k.start);
  Think(d);
  EXPECT_EQ(StateOf(d), k.next) << "state " << StateIndexOf(d);
  EXPECT_EQ(X(d).target(), p);
}

TEST(Gargoyle, ChoosesItsAttackByRangeHeightAndWhatIsInTheWay) {
  const AiState* chase = Garg(kGargChase);
  const ChaseCase kCases[] = {
      {"206 throws at middle range", 206, 4000, 0, 0, 0, chase, Garg(kGargThrow)},
      {"206 past a 207 does not", 206, 4000, 207, 0, 0, chase, chase},
      {"206 past a 206 does not", 206, 4000, 206, 0, 0, chase, chase},
      {"206 past a cultist does", 206, 4000, 201, 0, 0, chase, Garg(kGargThrow)},
      {"206 claws close by", 206, 800, 0, 0, 0, chase, Garg(kGargClaw)},
      {"206 past a 207 does not claw", 206, 800, 207, 0, 0, chase, chase},
      {"207 fires stones at middle range", 207, 4000, 0, 0, 0, chase, Garg(kGargStoneFire)},
      {"207 past a 206 does not", 207, 4000, 206, 0, 0, chase, chase},
      {"207 claws close by", 207, 800, 0, 0, 0, chase, Garg(kGargClaw)},
      {"206 between the ranges only chases", 206, 2000, 0, 0, 0, chase, chase},
      // High over the floor and turned away from the target: the swoop.
      {"206 swoops from 2561", 206, 2561, 0, 9000, 200, chase, Garg(kGargSwoop)},
      {"206 not at 2560", 206, 2560, 0, 9000, 200, chase, chase},
      {"206 swoops below 5120", 206, 5119, 0, 9000, 200, chase, Garg(kGargSwoop)},
      {"206 not at 5120", 206, 5120, 0, 9000, 200, chase, chase},
      {"207 swoops from 2049", 207, 2049, 0, 9000, 200, chase, Garg(kGargSwoop)},
      {"207 not at 2048", 207, 2048, 0, 9000, 200, chase, chase},
      {"207 not when low", 207, 3000, 0, 0, 200, chase, chase},
  };
  for (const ChaseCase& k : kCases) RunChase(k);
}

TEST(Ghost, FiresOrSlashesOnlyInItsRanges) {
  const AiState* chase = Ghost(kGhostChase);
  const ChaseCase kCases[] = {
      {"slash", 210, 1023, 0, 0, 0, chase, Ghost(kGhostSlash)},
      {"gap from 1024", 210, 1024, 0, 0, 0, chase, chase},
      {"gap", 210, 3000, 0, 0, 0, chase, chase},
      {"gap to 4096", 210, 4096, 0, 0, 0, chase, chase},
      {"fire from 4097", 210, 4097, 0, 0, 0, chase, Ghost(kGhostFire)},
      {"fire below 8192", 210, 8191, 0, 0, 0, chase, Ghost(kGhostFire)},
      {"none at 8192", 210, 8192, 0, 0, 0, chase, chase},
      {"not past a ghost", 210, 6000, 210, 0, 0, chase, chase},
      {"past a cultist", 210, 6000, 201, 0, 0, chase, Ghost(kGhostFire)},
      {"dives from high", 210, 3000, 0, 9000, 0, chase, Ghost(kGhostDive)},
  };
  for (const ChaseCase& k : kCases) RunChase(k);
}

TEST(Bat, BitesSwoopsAndClimbsByRangeAndHeight) {
  const AiState* chase = Bat(kBatChase);
  const ChaseCase kCases[] = {
      {"bite", 219, 500, 0, 0, 0, chase, Bat(kBatBite)},
      {"climb when low", 219, 600, 0, 0, 0, chase, Bat(kBatClimb)},
      {"swoop from high", 219, 3000, 0, 22000, 0, chase, Bat(kBatSwoop)},
      {"high but too far to swoop: climbs", 219, 6000, 0, 22000, 0, chase, Bat(kBatClimb)},
      {"turned away", 219, 3000, 0, 0, 200, chase, chase},
      {"bite below 512", 219, 511, 0, 0, 0, chase, Bat(kBatBite)},
      {"no bite at 512", 219, 512, 0, 0, 0, chase, Bat(kBatClimb)},
      {"turned 84: still facing", 219, 500, 0, 0, 84, chase, Bat(kBatBite)},
      {"turned 85: not facing", 219, 500, 0, 0, 85, chase, chase},
      {"swoop from 2049", 219, 2049, 0, 22000, 0, chase, Bat(kBatSwoop)},
      {"no swoop at 2048", 219, 2048, 0, 22000, 0, chase, Bat(kBatClimb)},
      {"swoop below 5120", 219, 5119, 0, 22000, 0, chase, Bat(kBatSwoop)},
      {"no swoop at 5120", 219, 5120, 0, 22000, 0, chase, Bat(kBatClimb)},
      // The bat's bottom by its picture is 2304 over the fixture's: 20480
      // over the floor at 18176.
      {"swoop from 20481 over the floor", 219, 3000, 0, 18177, 0, chase, Bat(kBatSwoop)},
      {"no swoop at 20480", 219, 3000, 0, 18176, 0, chase, Bat(kBatClimb)},
  };
  for (const ChaseCase& k : kCases) RunChase(k);
}

// After a bite the bat dodges up or down by the target's eye height over
// its own (eye height x vertical scale x 4): at most 16384 up, else down,
// at every range and heading.
TEST(Bat, PondersUpOrDownByTheHeightOfTheTargetsEyes) {
  struct Scales {
    uint8_t target, bat;
  };
  // Cultist eyes 41, bat eyes 2: H = 164 x target - 8 x bat.
  const Scales kScales[] = {{40, 24}, {60, 24}, {90, 2}, {100, 2}, {100, 1}, {130, 24}, {160, 24}};
  for (const Scales& s : kScales) {
    const int32_t h = 164 * s.target - 8 * s.bat;
    for (int32_t d : {400, 2500, 4000, 5500, 7000}) {
      for (int turned : {0, 100}) {
        SCOPED_TRACE(testing::Message() << "H " << h << ", d " << d << ", turned " << turned);
        AiWorld w;
        int hall = Hall(w);
        int t = w.Monster(201, 1000 + d, kRow, 1024, hall);
        int b = w.Monster(219, 1000, kRow, turned, hall);
        sprite[t].scaley = s.target;
        sprite[b].scaley = s.bat;
        ASSERT_EQ(aiEyeOffset(&sprite[t]) - aiEyeOffset(&sprite[b]), h);
        Chasing(b, t, Bat(kBatPonder));
        Think(b);
        EXPECT_EQ(StateOf(b), Bat(h <= 16384 ? kBatDodgeUp : kBatDodgeDown));
        EXPECT_EQ(X(b).target(), t);
      }
    }
  }
}

// The climb lifts and the swoop drops at their own vertical speeds.
TEST(Bat, ClimbsAndSwoopsAtTheirVerticalSpeeds) {
  struct Case {
    void (*move)(SpriteRec*, XSprite*);
    int32_t vz;
  };
  const Case kCases[] = {{batMoveClimb, -185685}, {batMoveSwoop, 279620}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.vz);
    AiWorld w;
    int hall = Hall(w);
    int p = w.Player(6000, kRow, 1024, hall);
    int b = w.Monster(219, 1000, kRow, 0, hall);
    aiSetTargetSprite(&X(b), p);
    X(b).goalAngle(0);
    gVelocityZ[b] = 0;
    SeedNextDraw([](int r) { return r >= 16384; });
    k.move(&sprite[b], &X(b));
    EXPECT_EQ(gVelocityZ[b], k.vz);
  }
}

// Alerted with a target the bat screeches (sound 2000) on five draws in eight.
TEST(Bat, ScreechesWhenAlertedAtATarget) {
  for (bool low : {true, false}) {
    SCOPED_TRACE(low ? "low draw" : "high draw");
    AiWorld w;
    int hall = Hall(w);
    int p = w.Player(6000, kRow, 1024, hall);
    int b = w.Monster(219, 1000, kRow, 0, hall);
    aiSetTargetSprite(&X(b), p);
    actorSpyReset();
    SeedNextDraw([&](int r) { return (r < 20480) == low; });
    gAiKindBat.alert(&sprite[b], &X(b));
    EXPECT_EQ(StateOf(b), Bat(kBatChase));
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(sounds.size(), low ? 1u : 0u);
    if (low) { EXPECT_EQ(sounds[0][1], 2000); }
  }
}

TEST(BoneEel, BitesOrDivesByTheTargetsHeight) {
  const AiState* chase = Eel(kEelChase);
  const ChaseCase kCases[] = {
      {"bite at 921", 218, 921, 0, 0, 0, chase, Eel(kEelBite)},
      // The eel higher than the target's top: it dives, also within 920.
      {"dive within 920", 218, 900, 0, 8000, 0, chase, Eel(kEelSwoop)},
      {"dive from afar", 218, 3000, 0, 8000, 0, chase, Eel(kEelSwoop)},
      {"turned away", 218, 3000, 0, 8000, 200, chase, chase},
      {"turned 84: still facing", 218, 900, 0, 0, 84, chase, Eel(kEelBite)},
      {"turned 85: not facing", 218, 900, 0, 0, 85, chase, chase},
      {"dive from above at 920", 218, 920, 0, 8000, 0, chase, Eel(kEelSwoop)},
      {"from above at 921: a bite", 218, 921, 0, 8000, 0, chase, Eel(kEelBite)},
  };
  for (const ChaseCase& k : kCases) RunChase(k);
}

// A target beyond the eel's sight is dropped for a search.
TEST(BoneEel, DropsATargetOutOfRange) {
  AiWorld w;
  int hall = Hall(w);
  int far = w.AddRoom(60000, 8192, 4096, -32768, 0);
  int p = w.Player(62000, kRow, 1024, far);
  int e = w.Monster(218, 1000, kRow, 0, hall);
  Chasing(e, p, Eel(kEelChase));
  Think(e);
  EXPECT_EQ(StateOf(e), Eel(kEelSearch));
  EXPECT_EQ(X(e).target(), -1);
}

// The eel's moves by their records: the chase stops within 921 of its
// point, the swoop and the climb push at twice the step with their own
// vertical speeds and keep the sideways speed.
TEST(BoneEel, MovesByTheirRecords) {
  struct Case {
    const char* what;
    void (*move)(SpriteRec*, XSprite*);
    bool target;
    int32_t distance;
    int steps;  // forward speed in eel steps
    int32_t vz;
  };
  const Case kCases[] = {
      {"chase within 921 of the point", eelMoveChase, false, 921, 0, 0},
      {"chase from 922", eelMoveChase, false, 922, 4, 0},
      {"chase with a target", eelMoveChase, true, 6000, 2, 0},
      {"swoop", eelMoveSwoop, true, 6000, 2, 139810},
      {"climb", eelMoveClimb, true, 6000, 2, -32768},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    w.AddXSector(hall)->underwater(1);
    int p = w.Player(1000 + k.distance, kRow, 1024, hall);
    int e = w.Monster(218, 1000, kRow, 0, hall);
    if (k.target)
      aiSetTargetSprite(&X(e), p);
    else
      aiSetGoalPoint(&X(e), 1000 + k.distance, kRow, 0);
    X(e).goalAngle(0);
    gVelocityX[e] = 0;
    gVelocityY[e] = -10000;  // sideways
    gVelocityZ[e] = 0;
    SeedNextDraw([](int r) { return r >= 16384; });
    k.move(&sprite[e], &X(e));
    int32_t f, g;
    aiVelocityFrame(e, sprite[e].angle, &f, &g);
    // Without a target the chase also turns 256, which mixes the speeds.
    if (k.target) { EXPECT_NEAR(f, int64_t(eelAccel(&sprite[e])) * k.steps, 2); }
    if (!k.target && k.steps == 0) {
      EXPECT_EQ(gVelocityX[e], 0) << "no push";
      EXPECT_EQ(gVelocityY[e], -10000);
    }
    if (!k.target && k.steps != 0) { EXPECT_NE(gVelocityX[e], 0) << "pushed"; }
    if (k.target) { EXPECT_NEAR(g, 10000, 2) << "the sideways speed stays"; }
    EXPECT_EQ(gVelocityZ[e], k.vz);
  }
}

// The bites are one hit-scan straight ahead at the target's eyes.
TEST(Flyers, BitesAreOneVectorAtTheEyes) {
  struct Case {
    int type;
    void (*trigger)(int, int);
    int vector;
  };
  const Case kCases[] = {{219, batBiteTrigger, 6}, {218, eelBiteTrigger, 7}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int p = w.Player(1500, 2048, 1024);
    int d = w.Monster(k.type, 1000, 2048, 0);
    aiSetTargetSprite(&X(d), p);
    actorSpyReset();
    Trigger(k.trigger, d);
    auto v = VectorsOf(d);
    ASSERT_EQ(v.size(), 1u);
    auto eye = [](int n) { return gDudeInfo[sprite[n].type - kDudeBase].eyeHeight * sprite[n].scaley * 4; };
    EXPECT_EQ(v[0], (std::vector<int32_t>{d, 0, 0, 16384, 0, eye(p) - eye(d), k.vector}));
  }
}

// Their cries: the alert at a target (a draw picks one of two for the eel)
// and the recoil's, which holds priority 2.
TEST(Flyers, AlertAndRecoilCries) {
  struct Case {
    const char* what;
    int type;
    const AiKind* kind;
    bool recoil, lowDraw;
    int sound;
  };
  const Case kCases[] = {
      {"eel alert, low draw", 218, &gAiKindEel, false, true, 1501},
      {"eel alert, high draw", 218, &gAiKindEel, false, false, 1500},
      {"eel recoil", 218, &gAiKindEel, true, false, 1502},
      {"bat recoil", 219, &gAiKindBat, true, false, 2002},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    int p = w.Player(6000, kRow, 1024, hall);
    int d = w.Monster(k.type, 1000, kRow, 0, hall);
    aiSetTargetSprite(&X(d), p);
    aiScratch[sprite[d].extra].scratchWord = 7;
    actorSpyReset();
    SeedNextDraw([&](int r) { return (r < 8192) == k.lowDraw; });
    if (k.recoil)
      k.kind->recoil(&sprite[d], &X(d), false);
    else
      k.kind->alert(&sprite[d], &X(d));
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0][1], k.sound);
    EXPECT_EQ(aiScratch[sprite[d].extra].soundPriority, k.recoil ? 2 : 1);
    if (!k.recoil) { EXPECT_EQ(aiScratch[sprite[d].extra].scratchWord, 0) << "the idle count starts again"; }
  }
}

// Out of sight but in range the flyer climbs (the eel stays) and keeps its
// target; out of its view the bat roosts and drops it.
TEST(Flyers, LosingSightOfTheTarget) {
  struct Case {
    const char* what;
    int type;
    bool behindWall;
    int turnedAway;
    const AiState *start, *next;
    bool keepsTarget;
  };
  const Case kCases[] = {
      {"bat behind a wall", 219, true, 0, Bat(kBatChase), Bat(kBatClimb), true},
      {"bat out of view", 219, false, 1024, Bat(kBatChase), Bat(kBatRoost), false},
      {"gargoyle behind a wall", 206, true, 0, Garg(kGargChase), Garg(kGargClimb), true},
      {"ghost behind a wall", 210, true, 0, Ghost(kGhostChase), Ghost(kGhostRise), true},
      {"eel behind a wall", 218, true, 0, Eel(kEelChase), Eel(kEelChase), true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    // The fixture's room and the hall share no wall.
    int p = k.behindWall ? w.Player(2048, 3000, 0) : w.Player(4000, kRow, 0, hall);
    int d = w.Monster(k.type, 2000, k.behindWall ? 9000 : kRow, k.turnedAway, hall);
    Chasing(d, p, k.start);
    Think(d);
    EXPECT_EQ(StateOf(d), k.next) << "state " << StateIndexOf(d);
    EXPECT_EQ(X(d).target(), k.keepsTarget ? p : -1);
  }
}

// ---- Idle and home return ---------------------------------------------------------------

// Ten idle thinks of an active flyer count; the eleventh turns it home.  The
// bat and the eel count ten again, the gargoyle and the ghost go home on
// every idle think after.
TEST(Flyers, HomeReturnAfterTenIdleThinks) {
  struct Case {
    int type;
    const AiState *idle, *back;
    bool countsAgain;
  };
  const Case kCases[] = {
      {206, Garg(kGargIdle), Garg(kGargReturn), false},
      {210, Ghost(kGhostIdle), Ghost(kGhostTurnHome), false},
      {219, Bat(kBatIdle), Bat(kBatReturn), true},
      {218, Eel(kEelIdle), Eel(kEelReturn), true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int hall = Hall(w);
    int d = w.Monster(k.type, 2000, kRow, 0, hall);
    gSpriteBase[d] = {5000, kRow + 3000, -1000};
    aiScratch[sprite[d].extra].activeFlag = 1;
    aiEnterState(&sprite[d], &X(d), k.idle);
    for (int i = 0; i < 10; i++) Think(d);
    EXPECT_EQ(StateOf(d), k.idle);
    int goal = X(d).goalAngle();
    Think(d);
    EXPECT_EQ(StateOf(d), k.back);
    EXPECT_EQ(X(d).goalAngle(), (goal + 256) & 2047);
    EXPECT_EQ(X(d).targetX(), 5000);
    EXPECT_EQ(X(d).targetY(), kRow + 3000);
    EXPECT_EQ(X(d).targetZ(), -1000);
    aiEnterState(&sprite[d], &X(d), k.idle);
    Think(d);
    EXPECT_EQ(StateOf(d), k.countsAgain ? k.idle : k.back);
    if (!k.countsAgain) continue;
    // The count starts again from nothing: ten more thinks, then home.
    for (int i = 0; i < 9; i++) Think(d);
    EXPECT_EQ(StateOf(d), k.idle);
    Think(d);
    EXPECT_EQ(StateOf(d), k.back);
  }
}

TEST(Gargoyle, StatuesStandUntilAlertedAndWakeWithFullHealth) {
  for (int statue : {208, 209}) {
    SCOPED_TRACE(statue);
    AiWorld w;
    int p = w.Player(1000, 2048, 0);
    int s = w.Monster(statue, 3000, 2048, 1024);
    X(s).health(actHealthField(20 << 4));
    EXPECT_EQ(StateOf(s), Garg(kGargStatue));
    w.Ticks(60);
    EXPECT_EQ(StateOf(s), Garg(kGargStatue)) << "no look";
    aiDudeRecoil(&sprite[s], &X(s));
    EXPECT_EQ(StateOf(s), Garg(kGargStatue)) << "no recoil";
    aiSetTargetSprite(&X(s), p);
    aiAlertDude(s, sprite[s].extra);
    EXPECT_EQ(StateOf(s), Garg(statue == 208 ? kGargStatueWake : kGargStatueWake2));
    for (int i = 0; i < 600 && sprite[s].type == statue; i++) w.Tick();
    int flyer = statue == 208 ? 206 : 207;
    EXPECT_EQ(sprite[s].type, flyer);
    EXPECT_EQ(X(s).health(), actHealthField(gDudeInfo[flyer - kDudeBase].startHealth << 4));
  }
}

// ---- Bat's roost and dodges -------------------------------------------------------------

TEST(Bat, RoostsUnderTheCeilingThenHangsIdle) {
  AiWorld w;
  int hall = Hall(w);
  int b = w.Monster(219, 2000, kRow, 0, hall);
  aiScratch[sprite[b].extra].activeFlag = 1;
  actSetFlags2(b, 9);
  aiEnterState(&sprite[b], &X(b), Bat(kBatRoost));
  X(b).target(-1);
  aiSetGoalPoint(&X(b), 0, 0, -32768);
  batMoveRoost(&sprite[b], &X(b));
  EXPECT_EQ(StateOf(b), Bat(kBatRoost)) << "far below the point";
  EXPECT_EQ(X(b).targetX(), sprite[b].x) << "the point is above it";
  EXPECT_EQ(X(b).targetY(), sprite[b].y);
  EXPECT_EQ(X(b).targetZ(), -32768);
  sprite[b].z = -32768 + 4095;
  batMoveRoost(&sprite[b], &X(b));
  EXPECT_EQ(StateOf(b), Bat(kBatIdle));
  // The idle sequence's frame sets the auto-aim bit again; the flying bit stays off.
  EXPECT_EQ(sprite[b].flags2 & ~8, 0);
  EXPECT_EQ(aiScratch[sprite[b].extra].activeFlag, 0);
}

TEST(Bat, DodgesWithNoSideOpen) {
  struct Case {
    int sidestep;
    void (*move)(SpriteRec*, XSprite*);
    int32_t vz;       // 0: unchanged
    int sideSign;     // the sideways push
  };
  const Case kCases[] = {
      {0, batMoveDodgeUp, -338602, -1}, {1, batMoveDodgeUp, -338602, 1}, {-1, batMoveDodgeUp, -338602, -1},
      {0, batMoveDodgeDown, 0, 0},      {1, batMoveDodgeDown, 279620, 1}, {-1, batMoveDodgeDown, 279620, -1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.sidestep << (k.move == batMoveDodgeUp ? " up" : " down"));
    AiWorld w;
    int b = w.Monster(219, 2000, 2048, 0);
    X(b).goalAngle(0);
    X(b).sidestep(k.sidestep);
    gVelocityX[b] = gVelocityY[b] = gVelocityZ[b] = 0;
    k.move(&sprite[b], &X(b));
    EXPECT_EQ(gVelocityZ[b], k.vz);
    int32_t f, g;
    aiVelocityFrame(b, 0, &f, &g);
    EXPECT_EQ(f, 0);
    EXPECT_NEAR(g, k.sideSign * gDudeInfo[219 - kDudeBase].sidestepAccel, 1);
  }
}

// ---- The eel's moves -------------------------------------------------------------------

TEST(BoneEel, StaysPutWhileGoingToAPoint) {
  AiWorld w;
  int hall = Hall(w);
  int e = w.Monster(218, 2000, kRow, 0, hall);
  aiSetGoalPoint(&X(e), 9000, kRow + 3000, sprite[e].z);
  aiEnterState(&sprite[e], &X(e), Eel(kEelGoto));
  int32_t x0 = sprite[e].x, y0 = sprite[e].y;
  w.Ticks(100);
  EXPECT_EQ(StateOf(e), Eel(kEelGoto));
  EXPECT_EQ(sprite[e].x, x0);
  EXPECT_EQ(sprite[e].y, y0);
}

// The swimmers accelerate less on the easier difficulties.
TEST(Swimmers, AccelerationByDifficulty) {
  const int32_t kEelLess[5] = {18641, 13981, 9320, 4660, 0};
  const int32_t kGillSwim[5] = {83888, 121168, 158452, 195736, 233016};
  AiWorld w;
  int e = w.Monster(218, 1000, 1000, 0);
  int g = w.Monster(217, 3000, 3000, 0);
  for (int difficulty = 0; difficulty < 5; difficulty++) {
    SCOPED_TRACE(difficulty);
    gGameSettings.difficulty = uint8_t(difficulty);
    EXPECT_EQ(eelAccel(&sprite[e]), gDudeInfo[218 - kDudeBase].forwardAccel - kEelLess[difficulty]);
    EXPECT_EQ(gillSwimAccel(&sprite[g]), kGillSwim[difficulty]);
  }
}

// The chase moves: without a target sprite the dude turns 256 more and
// speeds up by the larger step, so it circles; with one it keeps its heading.
TEST(Flyers, ChaseMovesCircleWithoutATarget) {
  struct Case {
    int type;
    void (*move)(SpriteRec*, XSprite*);
    int32_t (*step)(const SpriteRec*);  // the kind's acceleration
    int withTarget, without;            // its multiples (in quarters)
  };
  auto plain = [](const SpriteRec* s) { return gDudeInfo[s->type - kDudeBase].forwardAccel; };
  const Case kCases[] = {
      {206, gargMoveChase, plain, 8, 16},        {210, ghostMoveForward, plain, 8, 16},
      {219, batMoveChase, plain, 8, 16},         {218, eelMoveChase, eelAccel, 8, 16},
      {217, gillMoveSwimChase, gillSwimAccel, 1, 4},
  };
  for (const Case& k : kCases) {
    for (bool target : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.type << (target ? " with a target" : " without"));
      AiWorld w;
      int hall = Hall(w);
      int p = w.Player(14000, kRow, 1024, hall);
      int d = w.Monster(k.type, 1000, kRow, 0, hall);
      if (target)
        aiSetTargetSprite(&X(d), p);
      else
        aiSetGoalPoint(&X(d), 14000, kRow, 0);
      X(d).goalAngle(0);
      gVelocityX[d] = gVelocityY[d] = gVelocityZ[d] = 0;
      k.move(&sprite[d], &X(d));
      EXPECT_EQ(sprite[d].angle, target ? 0 : 256);
      int32_t f, g;
      aiVelocityFrame(d, sprite[d].angle, &f, &g);
      EXPECT_NEAR(f, int64_t(k.step(&sprite[d])) * (target ? k.withTarget : k.without) / 4, 2);
      EXPECT_NEAR(g, 0, 2);
      EXPECT_EQ(gVelocityZ[d], 0);
    }
  }
}

// The shared fly move by its record: the wide turn, the early stop near the
// target point and the vertical speed.
TEST(Flyers, TheFlyMoveByItsRecord) {
  struct Case {
    const char* what;
    AiWideTurn wide;
    int goal;
    bool stopDraws, lowDraw;
    int32_t pointDx;  // the target point ahead of the bat
    AiVertical vertical;
    int angle, goalAfter;
    bool moves;
    int vz;  // the vertical speed in forward speeds
  };
  // Turning by at most 96 (turn rate 384) from 0 toward 1024 leaves 1952.
  const Case kCases[] = {
      {"wide turn: stops", AiWideTurn::Stop, 1024, true, false, 8000, AiVertical::Keep, 1952, 1024, false, 0},
      {"wide turn: the goal a quarter on", AiWideTurn::GoalPlus512, 1024, true, false, 8000, AiVertical::Keep, 1952,
       416, false, 0},
      {"wide turn: the heading a quarter on", AiWideTurn::AnglePlus512, 1024, true, false, 8000, AiVertical::Keep,
       416, 1024, false, 0},
      {"far point, low draw", AiWideTurn::Stop, 0, true, true, 8000, AiVertical::Keep, 0, 0, true, 0},
      {"near point, low draw: stops", AiWideTurn::Stop, 0, true, true, 400, AiVertical::Keep, 0, 0, false, 0},
      {"near point, high draw", AiWideTurn::Stop, 0, true, false, 400, AiVertical::Keep, 0, 0, true, 0},
      {"near point, no draw: stops", AiWideTurn::Stop, 0, false, false, 400, AiVertical::Keep, 0, 0, false, 0},
      {"far point, no draw", AiWideTurn::Stop, 0, false, false, 8000, AiVertical::Keep, 0, 0, true, 0},
      {"rises by the forward speed", AiWideTurn::Stop, 0, true, false, 8000, AiVertical::MinusForward, 0, 0, true, -1},
      {"sinks by it", AiWideTurn::Stop, 0, true, false, 8000, AiVertical::Forward, 0, 0, true, 1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    int b = w.Monster(219, 2000, kRow, 0, hall);
    aiSetGoalPoint(&X(b), 2000 + k.pointDx, kRow, 0);
    X(b).goalAngle(k.goal);
    gVelocityX[b] = gVelocityY[b] = gVelocityZ[b] = 0;
    const AiFlyMove m = {k.wide, 0, k.stopDraws, 16384, 512, AiForward::Add, 0, 1, 1, false, k.vertical, 0, 0, 0};
    SeedNextDraw([&](int r) { return (r < 16384) == k.lowDraw; });
    aiFlyMoveWith(&sprite[b], &X(b), m);
    EXPECT_EQ(sprite[b].angle, k.angle);
    EXPECT_EQ(X(b).goalAngle(), k.goalAfter);
    int32_t f, g;
    aiVelocityFrame(b, sprite[b].angle, &f, &g);
    EXPECT_NEAR(f, k.moves ? gDudeInfo[219 - kDudeBase].forwardAccel : 0, 2);
    EXPECT_EQ(gVelocityZ[b], k.vz * f);
  }
}

// A swimmer steers up or down by the eye heights, also toward the first sprite.
TEST(Swimmers, SteerByTheEyeHeights) {
  AiWorld w;
  int hall = Hall(w);
  w.AddXSector(hall)->underwater(1);
  int p = w.Player(6000, kRow, 1024, hall);
  ASSERT_EQ(p, 0);
  int g = w.Monster(217, 2000, kRow, 0, hall);
  sprite[g].z -= 3000;
  aiSetTargetSprite(&X(g), p);
  X(g).goalAngle(0);
  gVelocityZ[g] = 0;
  const AiFlyMove m = {AiWideTurn::Stop, 0, false, 0, 512, AiForward::Add, 0, 4, 4, false,
                       AiVertical::EyeDifference, 0, 0, 0};
  aiFlyMoveWith(&sprite[g], &X(g), m);
  int64_t own = int64_t(sprite[g].z) + gDudeInfo[217 - kDudeBase].eyeHeight;
  int64_t their = int64_t(sprite[p].z) + gDudeInfo[sprite[p].type - kDudeBase].eyeHeight;
  EXPECT_EQ(gVelocityZ[g], int32_t((their - own) * 8));
  EXPECT_GT(gVelocityZ[g], 0) << "down toward the lower player";
}

// Among the flagged dudes the one nearest the line of the shot is aimed at,
// whichever comes first in the list.
TEST(AutoAim, TheDudeNearestTheLineOfFire) {
  const AiAimOptions kAim = {false, 4, 341, 0x1000, AiAimBlocked::Skip, false, false, false};
  for (bool onLineFirst : {true, false}) {
    SCOPED_TRACE(onLineFirst ? "on the line made first" : "off the line made first");
    AiWorld w;
    int hall = Hall(w);
    int g = w.Monster(210, 1000, kRow, 0, hall);
    int a = -1, b = -1;
    if (onLineFirst) a = w.Monster(201, 5000, kRow + 40, 1024, hall);
    b = w.Monster(201, 4000, kRow + 700, 1024, hall);
    if (!onLineFirst) a = w.Monster(201, 5000, kRow + 40, 1024, hall);
    AiAim aim = aiAutoAim(&sprite[g], &X(g), kAim);
    EXPECT_EQ(aim.nChosen, a);
    EXPECT_NE(aim.nChosen, b);
  }
}

// The gill takes its swimming states in a sector under water.
TEST(Gill, SwimsUnderWater) {
  for (bool underwater : {false, true}) {
    SCOPED_TRACE(underwater ? "under water" : "on land");
    AiWorld w;
    int hall = Hall(w);
    if (underwater) w.AddXSector(hall)->underwater(1);
    int p = w.Player(3000, kRow, 1024, hall);
    int g = w.Monster(217, 1000, kRow, 0, hall);
    aiSetTargetSprite(&X(g), p);
    aiAlertDude(g, sprite[g].extra);
    EXPECT_EQ(StateOf(g), &gGillStates[underwater ? kGillSwimChase : kGillChase]);
  }
}

// ---- Claws and bites --------------------------------------------------------------------

// Three claws share the height; the first goes straight ahead, the strays
// are spread by up to 50 either side of it (their draws mix with the
// hit-scans' own).
TEST(Flyers, ClawsAndSlashesAreThreeVectors) {
  struct Case {
    int type;
    void (*trigger)(int, int);
    int vector;
  };
  const Case kCases[] = {{206, gargClawTrigger, 13}, {210, ghostSlashTrigger, 12}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int p = w.Player(1500, 2048, 1024);
    int d = w.Monster(k.type, 1000, 2048, 0);
    aiSetTargetSprite(&X(d), p);
    actorSpyReset();
    Trigger(k.trigger, d);
    auto v = VectorsOf(d);
    ASSERT_EQ(v.size(), 3u);
    // Eye offsets are eye height x vertical scale x 4.
    auto eye = [](int n) { return gDudeInfo[sprite[n].type - kDudeBase].eyeHeight * sprite[n].scaley * 4; };
    int32_t h = eye(d) - eye(p);
    EXPECT_EQ(aiEyeOffset(&sprite[d]) - aiEyeOffset(&sprite[p]), h);
    EXPECT_EQ(v[0][3], 16384);
    EXPECT_EQ(v[0][4], 0);
    EXPECT_GE(v[1][3], 16384);
    EXPECT_LT(v[1][3], 16384 + 50);
    EXPECT_LE(v[1][4], 0);
    EXPECT_GT(v[1][4], -50);
    EXPECT_LE(v[2][3], 16384);
    EXPECT_GT(v[2][3], 16384 - 50);
    EXPECT_GE(v[2][4], 0);
    EXPECT_LT(v[2][4], 50);
    for (const auto& a : v) {
      EXPECT_EQ(a[1], 0);
      EXPECT_EQ(a[2], 0);
      EXPECT_EQ(a[5], h);
      EXPECT_EQ(a[6], k.vector);
    }
  }
}

}  // namespace
