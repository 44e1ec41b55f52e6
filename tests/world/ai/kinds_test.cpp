// The cultists', zombies', fat zombie's and burning dudes' thinks and
// attack triggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "src/actor_services.h"
#include "src/aiburn.h"
#include "src/aicult.h"
#include "src/aizomba.h"
#include "src/aizombf.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/support/actor_spy.h"
#include "tests/support/world_builder.h"
#include "tests/world/ai/ai_world.h"

namespace {

// States are compared by address throughout, so these helpers hand out pointers into the state
// tables themselves. A copy of an entry would never equal what StateOf gives. The id is used as an
// index without a range check.
const AiState* Cult(int id) { return &gCultStates[id]; }
const AiState* Zombie(int id) { return &gZombieStates[id]; }
const AiState* Fat(int id) { return &gFatZombieStates[id]; }
const AiState* Burn(int id) { return &gBurnStates[id]; }

// Seeds the generator so that its next draw satisfies the test.
template <typename Pred>
void SeedNextDraw(Pred pred) {
  // The search has no upper bound, so a test that no draw can pass would loop forever. The draw
  // that passed is used up by testing it, hence the second seeding with the same number.
  for (uint32_t seed = 1;; seed++) {
    gameSrand(seed);
    if (pred(gameRand())) {
      gameSrand(seed);
      return;
    }
  }
}

// A long hall for the longer ranges: 0..16384 by 0..4096, apart from the
// fixture's room.
int Hall(AiWorld& w) { return w.AddRoom(0, 8192, 16384, -32768, 0); }

// The dude chasing the player it has in sight.
void Chasing(int d, int p, const AiState* state) {
  // The target is set last, so the next Think starts from exactly this target and from the
  // position recorded with it.
  aiEnterState(&sprite[d], &X(d), state);
  X(d).state(1);
  aiSetTargetSprite(&X(d), p);
}

// As the tests below read a recorded call, entry 0 is the shooter, 3 to 5 are the direction in x,
// y and z, and 6 is the vector type.
std::vector<std::vector<int32_t>> Vectors() { return actorSpyArgs("actTraceVector"); }

// ---- Cultists ------------------------------------------------------------------------------

struct ThrowCase {
  const char* what;
  int type, difficulty;
  // Measured along x from the player at 1000, so 5000 puts the dude at 6000.
  int32_t distance;
  bool running, explosiveNear;
  const AiState* state;
};

// The gunman throws at a runner from difficulty 3, the shotgun cultist at a walker from difficulty
// 2. The second to fourth rows each change one condition of the first, so each shows that this
// condition alone stops the throw.
TEST(Cultist, ThrowsOnlyAtTheRightPlayersAndDifficulties) {
  const ThrowCase kCases[] = {
      {"gunman at a runner", 201, 3, 5000, true, false, Cult(kCultTommyThrow)},
      {"gunman at a walker", 201, 3, 5000, false, false, Cult(kCultTommyFire)},
      {"gunman, difficulty 2", 201, 2, 5000, true, false, Cult(kCultTommyFire)},
      {"gunman, a bundle lies there", 201, 3, 5000, true, true, Cult(kCultTommyFire)},
      {"shotgun at a walker", 202, 2, 8000, false, false, Cult(kCultShotgunThrow)},
      {"shotgun at a runner", 202, 2, 8000, true, false, Cult(kCultShotgunFire)},
      {"shotgun, difficulty 1", 202, 1, 8000, false, false, Cult(kCultShotgunFire)},
      {"shotgun near enough to shoot", 202, 1, 5000, false, false, Cult(kCultShotgunFire)},
  };
  for (const ThrowCase& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    gGameSettings.difficulty = uint8_t(k.difficulty);
    int hall = Hall(w);
    int p = w.Player(1000, 10240, 0, hall);
    // Angle 1024 is half of the 2048 units of a full turn, so the dude looks down the x axis
    // straight at the player.
    int c = w.Monster(k.type, 1000 + k.distance, 10240, 1024, hall);
    gPlayerTable[0].running = k.running;
    // The bundle lies 200 by 240 units from the player. It has type 418, the same type that a
    // cultist throws in ANearThrowSometimesGoesOffOnImpact.
    if (k.explosiveNear) w.AddSprite(hall, 1200, 10000, 0, kStatThing, 418);
    Chasing(c, p, Cult(kCultChase));
    // The heading's sidestep draw, then the throw's chance.
    for (uint32_t seed = 1;; seed++) {
      // SeedNextDraw looks only at the first draw, and here the second one counts, so the search
      // is written out. The rows that expect gunfire get such a seed too: their throw is refused
      // by the conditions and not by bad luck.
      gameSrand(seed);
      gameRand();
      if (gameRand() < 16384) {
        gameSrand(seed);
        break;
      }
    }
    Think(c);
    EXPECT_EQ(StateOf(c), k.state);
  }
}

// The fellow stands at 2500, on the straight line between the cultist at 3500 and the player at
// 1000. Only types 201 and 202 hold the fire; a zombie, 203, in the same place is shot through.
TEST(Cultist, AFellowInTheLineOfFireMakesItDodge) {
  for (int fellow : {201, 202, 203}) {
    SCOPED_TRACE(fellow);
    AiWorld w;
    int p = w.Player(1000, 2048);
    int c = w.Monster(202, 3500, 2048, 1024);
    w.Monster(fellow, 2500, 2048, 1024);
    Chasing(c, p, Cult(kCultChase));
    Think(c);
    EXPECT_EQ(StateOf(c), fellow == 203 ? Cult(kCultShotgunFire) : Cult(kCultDodge));
  }
}

TEST(Cultist, TheGunsSpreadNarrowsWithDifficulty) {
  for (int difficulty : {0, 4}) {
    SCOPED_TRACE(difficulty);
    AiWorld w;
    gGameSettings.difficulty = uint8_t(difficulty);
    int c = w.Monster(201, 2048, 2048, 0);
    aiAimSlope[sprite[c].extra] = 300;
    // Difficulty 0 gives a span of 5000 across and 2500 in height, difficulty 4 only 1000 and 500.
    int32_t span = 5000 - 1000 * difficulty, spanZ = 2500 - 500 * difficulty;
    // The extremes start far outside any direction checked here, so the first shot replaces all
    // four.
    int32_t lowX = 1 << 30, highX = -(1 << 30), lowZ = 1 << 30, highZ = -(1 << 30);
    actorSpyReset();
    for (int i = 0; i < 400; i++) cultTommyTrigger(kObjSprite, sprite[c].extra);
    auto shots = Vectors();
    ASSERT_EQ(shots.size(), 400u);
    for (const auto& v : shots) {
      EXPECT_EQ(v[0], c);
      EXPECT_EQ(v[6], 2) << "vector type";
      // The dude faces angle 0, so an exact shot has 16384 in x. The spread is measured around
      // that, and around the aim slope of 300 in z.
      lowX = std::min(lowX, v[3]), highX = std::max(highX, v[3]);
      lowZ = std::min(lowZ, v[5]), highZ = std::max(highZ, v[5]);
    }
    // The low end may be reached but the high end may not, as with an offset drawn from -span up
    // to span - 1.
    EXPECT_GE(lowX, 16384 - span);
    EXPECT_LT(highX, 16384 + span);
    // Staying inside the limits would also hold for a gun with no spread at all. So the 400 shots
    // must also reach past 80 percent of the span on both sides: at difficulty 0, below 12384 and
    // above 20384.
    EXPECT_LT(lowX, 16384 - span * 8 / 10);
    EXPECT_GT(highX, 16384 + span * 8 / 10);
    EXPECT_GE(lowZ, 300 - spanZ);
    EXPECT_LT(highZ, 300 + spanZ);
    EXPECT_EQ(actorSpyCount("sfxStartOnSprite"), 400);
  }
}

// The pellets are of vector type 1, while the other gun's shots are of type 2. The sound is one of
// two and is played once for the whole shot, not once per pellet.
TEST(Cultist, TheShotgunFiresEightPelletsAndOneSound) {
  AiWorld w;
  int c = w.Monster(202, 2048, 2048, 0);
  actorSpyReset();
  cultShotgunTrigger(kObjSprite, sprite[c].extra);
  auto shots = Vectors();
  ASSERT_EQ(shots.size(), 8u);
  for (const auto& v : shots) EXPECT_EQ(v[6], 1);
  auto sounds = actorSpyArgs("sfxStartOnSprite");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_TRUE(sounds[0][1] == 1001 || sounds[0][1] == 1002);
}

// The thing thrown last: the newest of the type.
int NewestOfType(int type, const std::vector<int>& known) {
  // The scan goes up by index and returns the first match not in the known list. The result is the
  // newest thing only if the caller has listed all the earlier ones of the type. Slots whose
  // status is kMaxStatus or above are passed over.
  for (int n = 0; n < kMaxSprites; n++)
    if (sprite[n].statnum < kMaxStatus && sprite[n].type == type &&
        std::find(known.begin(), known.end(), n) == known.end())
      return n;
  // Callers must check for -1 before they use the result as an index.
  return -1;
}

// Delays of the queued commands 1 (on) for the sprite.
std::vector<uint32_t> FuseDelays(int nSprite) {
  std::vector<uint32_t> delays;
  // The queue's entries are counted from 1, so the loop runs up to and including fNodeCount. The
  // delays come out in array order, which need not be the order in time.
  for (int k = 1; k <= gEventQueue.fNodeCount; k++) {
    uint32_t v = uint32_t(gEventQueue.elements[k].value);
    // The value packs the object index in the low 13 bits, the object type in the next 3 and the
    // command in the 8 above. The priority is an absolute time, so taking off the clock leaves the
    // delay.
    if (int(v & 0x1FFF) == nSprite && int((v >> 13) & 7) == kObjSprite && int((v >> 16) & 0xFF) == kCommandOn)
      delays.push_back(gEventQueue.elements[k].priority - uint32_t(gLogicClock));
  }
  return delays;
}

// The player is 8000 away. Forty seeds are tried, because one throw could have a timed fuse by
// chance.
TEST(Cultist, AFarThrowAlwaysHasATimedFuse) {
  AiWorld w;
  gGameSettings.difficulty = 3;
  int hall = Hall(w);
  int p = w.Player(1000, 10240, 0, hall);
  int c = w.Monster(201, 9000, 10240, 1024, hall);
  aiSetTargetSprite(&X(c), p);
  std::vector<int> thrown;
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    gameSrand(seed);
    cultThrowTrigger(kObjSprite, sprite[c].extra);
    int t = NewestOfType(419, thrown);
    ASSERT_GE(t, 0) << "difficulty 3 throws 419";
    // No tick runs between the throws, so the earlier things are still in the sprite table.
    // Without this list the next search would find an old one again.
    thrown.push_back(t);
    EXPECT_EQ(X(t).impactTrigger(), 0);
    auto delays = FuseDelays(t);
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_TRUE(delays[0] == 120 || delays[0] == 240) << delays[0];
  }
}

// At 2000 units, a draw below 12288, three eighths of the range of 32768, picks the impact fuse.
// Such a thing gets its impact trigger and no timed command, the reverse of the far throw.
TEST(Cultist, ANearThrowSometimesGoesOffOnImpact) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  int c = w.Monster(201, 3000, 2048, 1024);
  aiSetTargetSprite(&X(c), p);
  SeedNextDraw([](int r) { return r < 12288; });
  actorSpyReset();
  cultThrowTrigger(kObjSprite, sprite[c].extra);
  int t = NewestOfType(418, {});
  ASSERT_GE(t, 0);
  EXPECT_EQ(X(t).impactTrigger(), 1);
  EXPECT_TRUE(FuseDelays(t).empty());
  auto sounds = actorSpyArgs("sfxStartOnSprite");
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0], (std::vector<int32_t>{c, 455, -1, 0}));
}

TEST(Cultist, LosingSightItGoesToTheLastSightingThenSearches) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  int c = w.Monster(201, 3000, 2048, 1024);
  Chasing(c, p, Cult(kCultChase));
  Think(c);
  // Taken while the player is still in sight, to show later that the point outlives the target.
  int32_t seenX = X(c).targetX();
  // The player leaves through a wall: to a room of its own.
  int away = w.AddRoom(8192, 8192, 4096, -32768, 0);
  sprite[p].x = 10000;
  sprite[p].y = 10000;
  // Writing x and y alone would leave the player in the old sector, so the move to the new one is
  // made explicitly.
  dbMoveSpriteSector(p, away);
  Think(c);
  EXPECT_EQ(StateOf(c), Cult(kCultGoto));
  // Target and point are separate: the sprite is dropped to -1, but the last point seen stays and
  // is what the dude walks to.
  EXPECT_EQ(X(c).target(), -1);
  EXPECT_EQ(X(c).targetX(), seenX);
  // Within 5120 of the point and facing it: search.
  sprite[c].angle = int16_t(vectorangle(X(c).targetX() - sprite[c].x, X(c).targetY() - sprite[c].y));
  Think(c);
  EXPECT_EQ(StateOf(c), Cult(kCultSearch));
}

TEST(Cultist, ADeadTargetGetsATauntAndASearch) {
  for (int type : {201, 202}) {
    AiWorld w;
    int p = w.Player(1000, 2048);
    int c = w.Monster(type, 3000, 2048, 1024);
    Chasing(c, p, Cult(kCultChase));
    // The player dies only after the chase has begun, so the think meets a target that was valid
    // when it was set.
    X(p).health(0);
    actorSpyReset();
    Think(c);
    EXPECT_EQ(StateOf(c), Cult(kCultSearch));
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(sounds.size(), 1u);
    // Each type has four taunts in a row, 4021 to 4024 for the gunman and 1021 to 1024 for the
    // shotgun cultist.
    int base = type == 201 ? 4021 : 1021;
    EXPECT_GE(sounds[0][1], base);
    EXPECT_LE(sounds[0][1], base + 3);
  }
}

// Both sprites share x and y, so the horizontal distance is 0 and a slope of height over distance
// has no value. The marker 77 must survive the think.
TEST(Cultist, ATargetOnItsHeadLeavesTheAimAsItWas) {
  AiWorld w;
  int p = w.Player(2048, 2048);
  int c = w.Monster(201, 2048, 2048, 0);
  sprite[p].z = sprite[c].z - 20000;
  Chasing(c, p, Cult(kCultChase));
  aiAimSlope[sprite[c].extra] = 77;
  Think(c);
  EXPECT_EQ(aiAimSlope[sprite[c].extra], 77);
}

// ---- Zombies ---------------------------------------------------------------------------------

TEST(Zombie, LosingSightInPonderKeepsTheTargetInChaseDropsIt) {
  for (const AiState* state : {Zombie(kZombiePonder), Zombie(kZombieChase)}) {
    AiWorld w;
    int p = w.Player(1000, 2048);
    int z = w.Monster(203, 1600, 2048, 1024);
    Chasing(z, p, state);
    // The player stands on the side of angle 1024, so angle 0 puts it right behind the zombie.
    sprite[z].angle = 0;  // looking away
    Think(z);
    if (state == Zombie(kZombiePonder)) {
      EXPECT_EQ(StateOf(z), Zombie(kZombieChase));
      EXPECT_EQ(X(z).target(), p);
    } else {
      EXPECT_EQ(StateOf(z), Zombie(kZombieGoto));
      EXPECT_EQ(X(z).target(), -1);
    }
  }
}

// The zombie faces the player from 600 away, nearer than the 900 at which it strikes in
// HacksWhenCloseAndFacing. Only the running power-up can send it to the goto state.
TEST(Zombie, PowerUp31HidesAPlayerAsWellAs13) {
  for (int powerup : {13, 31}) {
    AiWorld w;
    int p = w.Player(1000, 2048);
    int z = w.Monster(203, 1600, 2048, 1024);
    Chasing(z, p, Zombie(kZombieChase));
    gPlayerTable[0].powerupTime[powerup] = 600;
    Think(z);
    EXPECT_EQ(StateOf(z), Zombie(kZombieGoto)) << powerup;
  }
}

TEST(Zombie, HacksWhenCloseAndFacing) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  int z = w.Monster(203, 1900, 2048, 1024);
  Chasing(z, p, Zombie(kZombieChase));
  Think(z);
  EXPECT_EQ(StateOf(z), Zombie(kZombieHack));
}

TEST(Zombie, TheHackAimsAtTheRecordedPoint) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  int z = w.Monster(203, 1900, 2048, 1024);
  aiSetTargetSprite(&X(z), p);
  // The point was recorded before this step. A hack aimed at the player's present place would have
  // a y part other than 0.
  sprite[p].y += 600;  // side-stepped since
  actorSpyReset();
  zombieHackTrigger(kObjSprite, sprite[z].extra);
  auto shots = Vectors();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0][3], cosineTable[1024] >> 16);
  // A sine is read from the cosine table a quarter turn, 512, back. Here that is entry 512, where
  // the cosine is 0.
  EXPECT_EQ(shots[0][4], cosineTable[(1024 - 512) & 2047] >> 16);
  // The vertical part is the difference of the two eye heights, with 24 as the zombie's scale and
  // the player's own scaley for the other side.
  int32_t dz = gDudeInfo[203 - kDudeBase].eyeHeight * 24 * 4 -
               gDudeInfo[231 - kDudeBase].eyeHeight * sprite[p].scaley * 4;
  EXPECT_EQ(shots[0][5], dz);
  EXPECT_EQ(shots[0][6], 10);
  EXPECT_EQ(actorSpyArgs("sfxStartOnSprite"), (std::vector<std::vector<int32_t>>{{z, 1101, 1, 0}}));
  // The recorded point is still there, so this shows that the trigger asks for the target sprite
  // and not just for a point.
  X(z).target(-1);
  actorSpyReset();
  zombieHackTrigger(kObjSprite, sprite[z].extra);
  EXPECT_TRUE(Vectors().empty()) << "nothing without a target";
}

TEST(Zombie, TheBuriedOneHearsButNeverSeesThenRisesAsAZombie) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  int z = w.Monster(205, 3000, 2048, 1024);  // facing the player, 2000 away
  int ticks = 0;
  // The limit of 200 ticks keeps a zombie that never wakes from hanging the test; the assertion on
  // the state then fails instead.
  while (StateOf(z) == Zombie(kZombieBuried) && ticks < 200) {
    w.Tick();
    ticks++;
  }
  ASSERT_EQ(StateOf(z), Zombie(kZombieRise));
  EXPECT_EQ(X(z).target(), -1) << "heard, not seen";
  EXPECT_EQ(X(z).targetX(), sprite[p].x);
  // Rising does not change the type at once. It is still 205 when the rise begins and turns into
  // 203 by the time the search starts, within 46 ticks.
  EXPECT_EQ(sprite[z].type, 205);
  w.Ticks(46);
  EXPECT_EQ(sprite[z].type, 203);
  EXPECT_EQ(sprite[z].flags2 & 1, 1);
  EXPECT_EQ(StateOf(z), Zombie(kZombieSearch));
}

// The limit is inclusive: 920 ends the walk, 921 does not. The goal lies along angle 0, the
// zombie's own heading, so facing is not in question.
TEST(Zombie, GotoEndsInASearchWithin920) {
  for (int32_t distance : {920, 921}) {
    AiWorld w;
    int z = w.Monster(203, 2048, 2048, 0);
    aiEnterState(&sprite[z], &X(z), Zombie(kZombieGoto));
    aiSetGoalPoint(&X(z), 2048 + distance, 2048, 0);
    Think(z);
    EXPECT_EQ(StateOf(z), distance == 920 ? Zombie(kZombieSearch) : Zombie(kZombieGoto)) << distance;
  }
}

// ---- Fat zombie -------------------------------------------------------------------------------

TEST(FatZombie, TheAttackByDistance) {
  // The distances sit on the edges of the ranges. Spitting runs from 1537 to 3584 and throwing
  // from 3585 to 5119. Between 1024 and 1536, and again at 5120, there is no attack and the chase
  // goes on.
  struct Case {
    int32_t distance;
    const AiState* state;
  } kCases[] = {
      {900, Fat(kFatZombieHack)},   {1024, Fat(kFatZombieChase)}, {1536, Fat(kFatZombieChase)},
      {1537, Fat(kFatZombieSpit)},  {3584, Fat(kFatZombieSpit)},  {3585, Fat(kFatZombieThrow)},
      {5119, Fat(kFatZombieThrow)}, {5120, Fat(kFatZombieChase)},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.distance);
    AiWorld w;
    int hall = Hall(w);
    int p = w.Player(1000, 10240, 0, hall);
    int f = w.Monster(204, 1000 + k.distance, 10240, 1024, hall);
    Chasing(f, p, Fat(kFatZombieChase));
    Think(f);
    EXPECT_EQ(StateOf(f), k.state);
  }
}

// The player is 2500 away, inside the spitting range, so a zombie of type 203 between them does
// not stop the spit.
TEST(FatZombie, OnlyAFellowFatZombieInTheWayMakesItSidestep) {
  for (int fellow : {204, 203}) {
    AiWorld w;
    int p = w.Player(1000, 2048);
    int f = w.Monster(204, 3500, 2048, 1024);
    w.Monster(fellow, 2500, 2048, 1024);
    Chasing(f, p, Fat(kFatZombieChase));
    Think(f);
    EXPECT_EQ(StateOf(f), fellow == 204 ? Fat(kFatZombieDodge) : Fat(kFatZombieSpit)) << fellow;
  }
}

TEST(FatZombie, TheHackLeavesAlongItsOwnHeading) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  // The heading is 1100 while the player lies at 1024. That difference tells a blow along the
  // heading from one aimed at the target.
  int f = w.Monster(204, 1800, 2048, 1100);
  aiSetTargetSprite(&X(f), p);
  actorSpyReset();
  fatZombieHackTrigger(kObjSprite, sprite[f].extra);
  auto shots = Vectors();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0][3], cosineTable[1100] >> 16);
  EXPECT_EQ(shots[0][4], cosineTable[(1100 - 512) & 2047] >> 16);
  // This comes to 3072. The player's scale is multiplied by 0 and so has no effect on the height.
  EXPECT_EQ(shots[0][5], 128 * 24 - 0 * sprite[p].scaley);
  EXPECT_EQ(shots[0][6], 11);
  EXPECT_TRUE(actorSpyArgs("sfxStartOnSprite").empty());
}

// At 2000 units a visible player would be spat at. The fat zombie goes straight to its search
// here, where the zombie of type 203 goes to the last point first.
TEST(FatZombie, AnInvisiblePlayerIsGivenUp) {
  for (int powerup : {13, 31}) {
    AiWorld w;
    int p = w.Player(1000, 2048);
    int f = w.Monster(204, 3000, 2048, 1024);
    Chasing(f, p, Fat(kFatZombieChase));
    gPlayerTable[0].powerupTime[powerup] = 600;
    Think(f);
    EXPECT_EQ(StateOf(f), Fat(kFatZombieSearch)) << powerup;
  }
}

// ---- Burning dudes ------------------------------------------------------------------------------

TEST(Burning, ABurningCultistChasesAnInvisiblePlayerInSight) {
  AiWorld w;
  int p = w.Player(1000, 2048);
  int b = w.Monster(240, 3000, 2048, 1024);
  Chasing(b, p, Burn(kBurnCultChase));
  gPlayerTable[0].powerupTime[13] = 600;
  Think(b);
  EXPECT_EQ(StateOf(b), Burn(kBurnCultChase));
  EXPECT_EQ(X(b).target(), p);
  // This puts the dude 700 from the player. At 2000 it only chased; inside 819 it attacks, still
  // with the power-up running.
  sprite[b].x = 1700;
  Think(b);
  EXPECT_EQ(StateOf(b), Burn(kBurnCultAttack)) << "within 819 and facing";
}

TEST(Burning, AnAttackKeepsTheBurningAnimation) {
  AiWorld w;
  int b = w.Monster(240, 3000, 2048, 1024);
  aiEnterState(&sprite[b], &X(b), &burnCultGoto);
  for (int i = 0; i < 3; i++) seqAdvanceAll(4);
  int frame = seqFrameOf(kObjSprite, sprite[b].extra);
  // A restarted animation would stand at frame 0. Unless the frame has moved on by now, the
  // comparison below could not tell a kept animation from a restarted one.
  ASSERT_GT(frame, 0);
  aiEnterState(&sprite[b], &X(b), Burn(kBurnCultAttack));
  EXPECT_EQ(seqFrameOf(kObjSprite, sprite[b].extra), frame);
  EXPECT_EQ(seqIdOf(kObjSprite, sprite[b].extra), 4096 + 3);
}

TEST(Burning, SearchesThatEndAndThatRunOn) {
  AiWorld w;
  int z = w.Monster(241, 2048, 2048, 0);
  aiEnterState(&sprite[z], &X(z), Burn(kBurnZombieSearch));
  // Apart: burning dudes that touch set each other's fire going.
  int other = w.AddRoom(8192, 0, 4096, -32768, 0);
  int c = w.Monster(240, 10240, 2048, 0, other);
  aiEnterState(&sprite[c], &X(c), Burn(kBurnCultSearch));
  // A tick takes 4 off the state timer, so 900 ticks use up the 3600 exactly and the timer is seen
  // just as it starts over.
  w.Ticks(3600 / 4);
  EXPECT_EQ(StateOf(c), Burn(kBurnCultSearch));
  EXPECT_EQ(X(c).stateTimer(), 3600) << "it starts its time again";
  w.Ticks(10);
  EXPECT_EQ(StateOf(z), Burn(kBurnZombieSearch));
  // The zombie's search has no time to run out: after 910 ticks its timer is 0 and the state has
  // not changed.
  EXPECT_EQ(X(z).stateTimer(), 0);
}

}  // namespace
