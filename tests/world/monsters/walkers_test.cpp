// The walkers: the two-headed hound, tchern, hound, hand, rat, innocent,
// spiders and gill (their attack ranges, what their attacks fire and at
// whom, the burn, the choke, the spiders' bites, leaps and births).
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aicerber.h"
#include "src/aigarg.h"
#include "src/aighost.h"
#include "src/aigilbst.h"
#include "src/aihand.h"
#include "src/aihound.h"
#include "src/aiinnoc.h"
#include "src/airat.h"
#include "src/aispid.h"
#include "src/aitchern.h"
#include "src/callback.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/support/actor_spy.h"
#include "tests/support/world_builder.h"
#include "tests/world/monsters/monster_world.h"

namespace {

// Each kind keeps its states in one table, so the address returned here can be compared with
// StateOf by pointer, and two states of the same table can even be ordered, as the rising hound's
// test does.
const AiState* Cerber(int id) { return &gCerberStates[id]; }
const AiState* Tchern(int id) { return &gTchernStates[id]; }
const AiState* Hound(int id) { return &gHoundStates[id]; }
const AiState* Hand(int id) { return &gHandStates[id]; }
const AiState* Rat(int id) { return &gRatStates[id]; }
const AiState* Spid(int id) { return &gSpidStates[id]; }
const AiState* Gill(int id) { return &gGillStates[id]; }
const AiState* Innoc(int id) { return &gInnocStates[id]; }

// The hall starts at y 8192 and is 16384 deep, so its middle lies at 8192 + 8192 = 16384.
constexpr int32_t kRow = 16384;  // the hall's middle row

// Counts recorded sound starts of one sprite with an id from low to high, both included; pass the
// same id twice for a single sound. The count runs over whatever the spy still holds, so callers
// reset it before the step they measure.
int SoundsOf(int nDude, int low, int high) {
  int n = 0;
  for (const auto& a : actorSpyArgs("sfxStartOnSprite")) n += a[0] == nDude && a[1] >= low && a[1] <= high;
  return n;
}

// ---- Attack ranges -----------------------------------------------------------------------

struct RangeCase {
  const char* what;
  int type;
  int32_t distance;
  int fellow;        // a dude of this type halfway, 0 for none
  // Angles run 2048 to the full circle. The target lies along angle 0 from the walker, so this
  // number is both its heading and its error.
  int turnedAway;    // the walker's heading off the target's direction
  int gameType;
  // The state set before the single think. Where next is the same pointer, the row demands that
  // the walker hold its attack.
  const AiState* start;
  const AiState* next;
};

// The rows mostly come in pairs on either side of a bound, so that a shift by one unit shows up:
// the hound spits at 1281 and 2815 but does nothing at 1280 and 2816. The rows with a fellow check
// who blocks an attack, those with a game type where the hand may leap.
TEST(Walkers, AttackOnlyInTheirRanges) {
  const AiState* cerber = Cerber(kCerberChase);
  const AiState* tchern = Tchern(kTchernChase);
  const AiState* hound = Hound(kHoundChase);
  const AiState* spid = Spid(kSpidChase);
  const AiState* gill = Gill(kGillChase);
  const RangeCase kCases[] = {
      {"cerber: nothing at 3000", 227, 3000, 0, 0, 0, cerber, cerber},
      {"cerber fires from 3329", 227, 3329, 0, 0, 0, cerber, Cerber(kCerberFire)},
      {"cerber fires below 6912", 227, 6911, 0, 0, 0, cerber, Cerber(kCerberFire)},
      {"cerber: nothing at 6912", 227, 6912, 0, 0, 0, cerber, cerber},
      {"cerber fire 2 below 2816", 227, 2815, 0, 0, 0, cerber, Cerber(kCerberFire2)},
      {"cerber fire 2 from 1281", 227, 1281, 0, 0, 0, cerber, Cerber(kCerberFire2)},
      {"cerber only chases at 1280", 227, 1280, 0, 0, 0, cerber, cerber},
      {"cerber only chases at 512", 227, 512, 0, 0, 0, cerber, cerber},
      {"cerber bites below 512", 227, 511, 0, 0, 0, cerber, Cerber(kCerberBite)},
      {"cerber: a hound in the way", 227, 500, 211, 0, 0, cerber, cerber},
      {"cerber: a cultist in the way", 227, 500, 201, 0, 0, cerber, Cerber(kCerberBite)},
      {"one head bites", 228, 511, 0, 0, 0, Cerber(kCerber2Chase), Cerber(kCerber2Bite)},
      {"one head fires", 228, 4000, 0, 0, 0, Cerber(kCerber2Chase), Cerber(kCerber2Fire)},
      {"tchern burns below 7936", 229, 7935, 0, 0, 0, tchern, Tchern(kTchernBurn)},
      {"tchern: nothing at 7936", 229, 7936, 0, 0, 0, tchern, tchern},
      {"tchern burns at 5000", 229, 5000, 0, 0, 0, tchern, Tchern(kTchernBurn)},
      {"tchern: nothing at 3328", 229, 3328, 0, 0, 0, tchern, tchern},
      {"tchern fires at 3000", 229, 3000, 0, 0, 0, tchern, Tchern(kTchernFire)},
      {"tchern: nothing at 2816", 229, 2816, 0, 0, 0, tchern, tchern},
      {"tchern fire 2 at 2000", 229, 2000, 0, 0, 0, tchern, Tchern(kTchernFire2)},
      {"tchern: nothing at 1280", 229, 1280, 0, 0, 0, tchern, tchern},
      {"tchern: nothing turned away", 229, 5000, 0, 100, 0, tchern, tchern},
      {"hound spits from 1281", 211, 1281, 0, 0, 0, hound, Hound(kHoundBurn)},
      {"hound spits below 2816", 211, 2815, 0, 0, 0, hound, Hound(kHoundBurn)},
      {"hound: nothing at 1280", 211, 1280, 0, 0, 0, hound, hound},
      {"hound: nothing at 2816", 211, 2816, 0, 0, 0, hound, hound},
      {"hound bites below 614", 211, 613, 0, 0, 0, hound, Hound(kHoundBite)},
      {"hound: nothing at 614", 211, 614, 0, 0, 0, hound, hound},
      {"hand leaps below 563", 212, 562, 0, 0, 0, Hand(kHandChase), Hand(kHandJump)},
      {"hand: not at 563", 212, 563, 0, 0, 0, Hand(kHandChase), Hand(kHandChase)},
      {"hand: not in a cooperative game", 212, 300, 0, 0, 1, Hand(kHandChase), Hand(kHandChase)},
      {"hand: not in a team game", 212, 300, 0, 0, 3, Hand(kHandChase), Hand(kHandChase)},
      {"rat bites at 920", 220, 920, 0, 0, 0, Rat(kRatChase), Rat(kRatBite)},
      {"rat: not at 921", 220, 921, 0, 0, 0, Rat(kRatChase), Rat(kRatChase)},
      {"spider 213 leaps from 922", 213, 922, 0, 0, 0, spid, Spid(kSpidJump)},
      {"spider 213 leaps below 1843", 213, 1842, 0, 0, 0, spid, Spid(kSpidJump)},
      {"spider 213: nothing at 1843", 213, 1843, 0, 0, 0, spid, spid},
      {"spider 213: nothing at 921", 213, 921, 0, 0, 0, spid, spid},
      {"spider 213 bites below 921", 213, 920, 0, 0, 0, spid, Spid(kSpidBite)},
      {"spider 215 leaps", 215, 1500, 0, 0, 0, spid, Spid(kSpidJump)},
      {"spider 214 never leaps", 214, 1500, 0, 0, 0, spid, spid},
      {"spider 214 bites", 214, 900, 0, 0, 0, spid, Spid(kSpidBite)},
      {"gill bites below 921", 217, 920, 0, 0, 0, gill, Gill(kGillBite)},
      {"gill: not at 921", 217, 921, 0, 0, 0, gill, gill},
      {"gill bites facing within 27", 217, 800, 0, 27, 0, gill, Gill(kGillBite)},
      {"gill: not at 28 off", 217, 800, 0, 28, 0, gill, gill},
      {"gill sidesteps a gill", 217, 800, 217, 0, 0, gill, Gill(kGillDodge)},
      {"gill bites past a rat", 217, 800, 220, 0, 0, gill, Gill(kGillBite)},
  };
  // A new world for each row keeps states, targets and positions of one case out of the next.
  for (const RangeCase& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    // Walker and player share a row, so the difference in x is the whole distance: 3329 puts the
    // player at 4329, with the walker at 1000. Heading 1024 is half a turn, facing the walker.
    int p = w.Player(1000 + k.distance, kRow, 1024, hall);
    int d = w.Monster(k.type, 1000, kRow, k.turnedAway, hall);
    // Halfway on the same row puts the fellow squarely in the line of attack: for a distance of
    // 500 it stands at 1000 + 250 = 1250.
    if (k.fellow) w.Monster(k.fellow, 1000 + k.distance / 2, kRow, 0, hall);
    gGameSettings.gameType = uint8_t(k.gameType);
    Chasing(d, p, k.start);
    Think(d);
    EXPECT_EQ(StateOf(d), k.next) << "state " << StateIndexOf(d);
    // The target must survive whether or not an attack began; holding fire is not the same as
    // giving up.
    EXPECT_EQ(X(d).target(), p);
    // The game type is a global that outlives this world, so it goes back to 0 for the tests that
    // follow.
    gGameSettings.gameType = 0;
  }
}

// A step between: the level trace strikes its wall, the target's eyes
// stay in sight.  The gill bites whatever the trace strikes but a fellow;
// the ghost's slash and the gargoyle's claw need nothing in the way.
TEST(Walkers, ABiteOverAStep) {
  struct Case {
    int type;
    const AiState *start, *next;
  };
  // The gill must start its bite here, while the ghost and the gargoyle must stay in their chase,
  // all three at the same distance of 4300 - 3500 = 800.
  const Case kCases[] = {
      {217, Gill(kGillChase), Gill(kGillBite)},
      {210, &gGhostStates[kGhostChase], &gGhostStates[kGhostChase]},
      {206, &gGargStates[kGargChase], &gGargStates[kGargChase]},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int low = w.AddRoom(0, 8192, 4096, -32768, 0);
    // Heights grow downward, so a floor at -6000 is a step up from the low room's 0. The rooms
    // meet at x = 4096, between the dude and the player.
    int step = w.AddRoom(4096, 8192, 4096, -32768, -6000);
    // Comes after both rooms are added, since it is their shared edge that has to be open for the
    // dude to see the player over the step.
    LinkWalls();
    int p = w.Player(4300, 10240, 1024, step);
    int d = w.Monster(k.type, 3500, 10240, 0, low);
    // Guards the setup: a dude whose z were at or above the upper floor could trace over the step,
    // and the case would no longer test a blocked trace.
    ASSERT_GT(sprite[d].z, -6000) << "the trace runs below the step";
    Chasing(d, p, k.start);
    Think(d);
    EXPECT_EQ(StateOf(d), k.next) << "state " << StateIndexOf(d);
    EXPECT_EQ(X(d).target(), p);
  }
}

// Walkers give up a target out of sight or out of view at once, toward the
// point where they last took it; the gill cries once.
TEST(Walkers, GiveUpATargetOutOfSightAtOnce) {
  struct Case {
    const char* what;
    int type;
    // Chooses how the target is lost: true puts the player in the fixture's own room, false leaves
    // both in the hall with the walker's back to the player.
    bool behindWall;
    const AiState *start, *next;
    // The sound expected exactly once at the loss, or 0 for a kind whose sounds are not checked.
    int cry;
  };
  const Case kCases[] = {
      {"cerber behind a wall", 227, true, Cerber(kCerberChase), Cerber(kCerberGoto), 0},
      {"hound out of view", 211, false, Hound(kHoundChase), Hound(kHoundGoto), 0},
      {"hand out of view", 212, false, Hand(kHandChase), Hand(kHandGoto), 0},
      {"rat behind a wall", 220, true, Rat(kRatChase), Rat(kRatGoto), 0},
      {"gill behind a wall", 217, true, Gill(kGillChase), Gill(kGillGoto), 1701},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    // The fixture's room and the hall share no wall; out of view is behind.
    int p = k.behindWall ? w.Player(2048, 3000, 0) : w.Player(2500, kRow, 0, hall);
    // In the out of view case the walker stands at 2000 facing 1024, away from the player at 2500,
    // so nothing but the heading hides a target 500 away.
    int d = w.Monster(k.type, 2000, k.behindWall ? 9000 : kRow, k.behindWall ? 0 : 1024, hall);
    Chasing(d, p, k.start);
    // Read between taking the target and thinking: these are the coordinates stored when the
    // target was taken, and the think must leave them alone because the goto state heads there.
    int32_t lastX = X(d).targetX(), lastY = X(d).targetY();
    // Clears anything recorded while the world was set up, so the cry counted below can come only
    // from the thinks.
    actorSpyReset();
    Think(d);
    EXPECT_EQ(StateOf(d), k.next) << "state " << StateIndexOf(d);
    // -1 stands for no target. The sprite is forgotten while its last known place is kept.
    EXPECT_EQ(X(d).target(), -1);
    EXPECT_EQ(X(d).targetX(), lastX);
    EXPECT_EQ(X(d).targetY(), lastY);
    if (k.cry) {
      EXPECT_EQ(SoundsOf(d, k.cry, k.cry), 1);
      // A second think, now from the goto state and without a new reset: a repeated cry would
      // raise the count to 2.
      Think(d);
      EXPECT_EQ(SoundsOf(d, k.cry, k.cry), 1) << "once";
    }
  }
}

// A rat or spider whose player has the invisibility running searches and
// keeps the target; an innocent searches on any player.
TEST(Walkers, SearchWhileThePlayerIsHidden) {
  struct Case {
    int type;
    bool invisible;
    const AiState *start, *next;
  };
  // The rat appears with and without the invisibility, which shows that the power-up and not the
  // player's mere presence causes the search. The innocent's row needs no power-up.
  const Case kCases[] = {
      {220, true, Rat(kRatChase), Rat(kRatSearch)},
      {220, false, Rat(kRatChase), Rat(kRatChase)},
      {213, true, Spid(kSpidChase), Spid(kSpidSearch)},
      {245, false, Innoc(kInnocChase), Innoc(kInnocSearch)},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.type << (k.invisible ? " invisible" : ""));
    AiWorld w;
    int hall = Hall(w);
    // At a distance of 3000 the player is beyond the rat's bite (920) and the 213's leap (below
    // 1843), so no attack state can hide the choice between chasing and searching.
    int p = w.Player(4000, kRow, 1024, hall);
    int d = w.Monster(k.type, 1000, kRow, 0, hall);
    if (k.invisible) gPlayerTable[0].powerupTime[13] = 1000;
    Chasing(d, p, k.start);
    Think(d);
    EXPECT_EQ(StateOf(d), k.next) << "state " << StateIndexOf(d);
    // Searching keeps the target, unlike the losses above, which end with -1.
    EXPECT_EQ(X(d).target(), p);
  }
}

// Having no sight at all, an innocent gives up a monster it has taken at
// each think, and screams each time.
TEST(Innocent, ScreamsOnEveryLoss) {
  AiWorld w;
  int hall = Hall(w);
  int m = w.Monster(201, 2000, kRow, 1024, hall);
  int i = w.Monster(245, 1000, kRow, 0, hall);
  // The one reset stands before the loop, so the screams add up over the rounds: 1, 2, then 3.
  actorSpyReset();
  for (int n = 1; n <= 3; n++) {
    // The think of the round before dropped the target, so it has to be given again for there to
    // be another loss.
    Chasing(i, m, Innoc(kInnocChase));
    Think(i);
    EXPECT_EQ(StateOf(i), Innoc(kInnocGoto));
    EXPECT_EQ(X(i).target(), -1);
    // The scream may be any id from 7000 to 7005, so the whole range is counted rather than one
    // sound.
    EXPECT_EQ(SoundsOf(i, 7000, 7005), n);
    gLogicClock += 120;  // the cry has ended
  }
}

// ---- Bites --------------------------------------------------------------------------------

// The bites of the hound and rat hit players only, one vector straight at
// the target's height; the sequence still plays against a monster.
TEST(Walkers, BitesHitPlayersOnly) {
  struct Case {
    int type;
    void (*trigger)(int, int);
    int vector;
  };
  const Case kCases[] = {{211, houndBiteTrigger, 15}, {220, ratBiteTrigger, 16}};
  for (const Case& k : kCases) {
    // Player and monster both stand in the world in either round; only the one taken as target
    // differs, so the missing vector can be put down to the target's kind.
    for (bool player : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.type << (player ? " at a player" : " at a monster"));
      AiWorld w;
      int p = w.Player(1500, 2048, 1024);
      int m = w.Monster(201, 1500, 2600, 1024);
      int d = w.Monster(k.type, 1000, 2048, 0);
      int t = player ? p : m;
      aiSetTargetSprite(&X(d), t);
      actorSpyReset();
      Trigger(k.trigger, d);
      auto v = VectorsOf(d);
      ASSERT_EQ(v.size(), player ? 1u : 0u);
      // Against a monster the list is empty, and reading v[0] below would run off its end.
      if (!player) continue;
      EXPECT_EQ(v[0][1], 0);
      EXPECT_EQ(v[0][2], 0);
      // Arguments 3 to 5 are the direction. 16384 is one whole in 14-bit fixed point, so a dude
      // with heading 0 strikes along (16384, 0), and the last part is the plain difference in
      // height.
      EXPECT_EQ(v[0][3], 16384);
      EXPECT_EQ(v[0][4], 0);
      EXPECT_EQ(v[0][5], sprite[t].z - sprite[d].z);
      EXPECT_EQ(v[0][6], k.vector);
    }
  }
}

TEST(Gill, TheBitesThreeVectorsShareOneDirection) {
  AiWorld w;
  int p = w.Player(1500, 2048, 1024);
  int g = w.Monster(217, 1000, 2048, 0);
  // Raises the player, since smaller z is higher; the expected height part of the direction is
  // then below zero and cannot be confused with a level bite.
  sprite[p].z -= 3000;
  aiSetTargetSprite(&X(g), p);
  // A fixed seed makes the bite's direction repeatable from run to run. The check on the x part
  // still leaves 4000 of room around 16384 instead of demanding an exact value.
  gameSrand(5);
  actorSpyReset();
  Trigger(gillBiteTrigger, g);
  auto v = VectorsOf(g);
  ASSERT_EQ(v.size(), 3u);
  for (int i = 1; i < 3; i++) {
    // Argument 0 is the dude, already matched by VectorsOf; 1 to 6 cover offsets, direction and
    // vector kind, so all three vectors must be identical.
    for (int a = 1; a < 7; a++) EXPECT_EQ(v[i][a], v[0][a]) << "argument " << a;
  }
  EXPECT_EQ(v[0][5], sprite[p].z - sprite[g].z) << "up toward the higher target";
  EXPECT_LT(v[0][5], 0);
  EXPECT_EQ(v[0][6], 8);
  EXPECT_LT(std::abs(v[0][3] - 16384), 4000) << "toward the target";
}

// ---- Missiles -------------------------------------------------------------------------------

// Two heads fire two of each breath, one head one; the spit and the second
// breath's extra missile fly level.
TEST(Walkers, MissilesByKindAndHeads) {
  struct Case {
    const char* what;
    int type;
    void (*trigger)(int, int);
    // The missile's type, and how many the trigger must launch in one call.
    int missile, count;
    bool secondLevel;  // the last one straight ahead and level
  };
  const Case kCases[] = {
      {"227 fire", 227, cerberFireTrigger, 313, 2, false},
      {"228 fire", 228, cerberFireTrigger, 313, 1, false},
      {"227 fire 2", 227, cerberFire2Trigger, 308, 2, true},
      {"228 fire 2", 228, cerberFire2Trigger, 308, 1, false},
      {"hound spit", 211, houndBurnTrigger, 308, 1, true},
      {"tchern fire", 229, tchernFireTrigger, 314, 2, false},
      {"tchern fire 2", 229, tchernFire2Trigger, 314, 2, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int hall = Hall(w);
    // A target off the heading and above: the aimed ones turn and rise.
    int p = w.Player(5000, kRow + 1500, 1024, hall);
    sprite[p].z -= 6000;
    sprite[p].flags2 |= 8;
    int d = w.Monster(k.type, 1000, kRow, 0, hall);
    aiSetTargetSprite(&X(d), p);
    actorSpyReset();
    Trigger(k.trigger, d);
    auto shots = MissilesOf(d);
    ASSERT_EQ(shots.size(), size_t(k.count));
    for (const auto& s : shots) EXPECT_EQ(s[6], k.missile);
    // With a single shot the last is also the first, which is how the hound's row has its only
    // missile checked for flying level.
    const auto& last = shots.back();
    if (k.secondLevel) {
      EXPECT_EQ(last[3], 16384);
      EXPECT_EQ(last[4], 0);
      EXPECT_EQ(last[5], 0);
    }
    if (k.count == 2) {
      // Argument 1 is the sideways offset: equal and opposite values put the two missiles on
      // either side of the middle.
      EXPECT_EQ(shots[0][1], -shots[1][1]) << "side by side";
      // Only a pair that is aimed together shares its direction; in the other pairs the first is
      // aimed and the second flies level, so they must differ.
      if (!k.secondLevel) {
        for (int a = 3; a < 6; a++) EXPECT_EQ(shots[0][a], shots[1][a]) << "parallel";
      }
    }
    // The hound is left out because its one missile is the level one. For the rest the player
    // stands 1500 further along y and 6000 higher, hence a positive y part and a negative z part.
    if (k.type != 211) {
      EXPECT_GT(shots[0][4], 0) << "the aimed one turns toward the target";
      EXPECT_LT(shots[0][5], 0) << "and rises toward it";
    }
  }
}

// With no dude to aim at, the tchern's pair flies along its heading with the
// stored slope.
TEST(Tchern, WithNoCandidateThePairFliesStraight) {
  AiWorld w;
  int t = w.Monster(229, 1000, 2048, 0);
  // The slope is stored per extra index, not per sprite number. A value as odd as -1234 shows that
  // the missiles' z part comes from here and not from a default of 0.
  aiAimSlope[sprite[t].extra] = -1234;
  actorSpyReset();
  Trigger(tchernFireTrigger, t);
  auto shots = MissilesOf(t);
  ASSERT_EQ(shots.size(), 2u);
  for (const auto& s : shots) {
    EXPECT_EQ(s[3], 16384);
    EXPECT_EQ(s[4], 0);
    EXPECT_EQ(s[5], -1234);
  }
}

// ---- The burn -------------------------------------------------------------------------------

TEST(Tchern, TheBurnAddsFortyUpToTheCapAndStartsTheBurningOnce) {
  AiWorld w;
  int hall = Hall(w);
  int p = w.Player(6000, kRow, 1024, hall);
  int t = w.Monster(229, 1000, kRow, 0, hall);
  aiSetTargetSprite(&X(t), p);
  actorSpyReset();
  // 40 a time reaches the cap at the sixtieth burn (40 * 60 = 2400), so the last ten rounds check
  // that the timer stays there instead of rising to 2800.
  for (int n = 1; n <= 70; n++) {
    Trigger(tchernBurnTrigger, t);
    EXPECT_EQ(X(p).burnTimer(), std::min(40 * n, 2400));
  }
  // The source is held as an owner code, not as a bare sprite number, so it must be compared
  // through actOwnerCode.
  EXPECT_EQ(X(p).burnSource(), actOwnerCode(t));
  int burning = 0;
  // Counts the burning callbacks scheduled for the player across all 70 burns. One more per burn
  // would leave many running at once on the same sprite.
  for (const auto& a : actorSpyArgs("evqScheduleCallback")) burning += a[0] == p && a[3] == kCallbackBurning;
  EXPECT_EQ(burning, 1);
}

// Its own player is no exception for the tchern's and the two-headed
// hound's idle: the look stops at it and alerts the dude, though the owner
// is never taken as target.  The hound's idle passes over its owner.
TEST(Walkers, IdleLooksAtEvenTheOwningPlayer) {
  struct Case {
    int type;
    const AiState *idle, *alerted;
  };
  const Case kCases[] = {{229, Tchern(kTchernIdle), Tchern(kTchernSearch)},
                         {227, Cerber(kCerberIdle), Cerber(kCerberSearch)},
                         {211, Hound(kHoundIdle), Hound(kHoundIdle)}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int hall = Hall(w);
    int p = w.Player(4000, kRow, 1024, hall);
    int d = w.Monster(k.type, 1000, kRow, 0, hall);
    // The owner is written straight into the sprite; the assertion after it confirms that it
    // resolves to the player, without which the rows would test an ordinary stranger.
    sprite[d].owner = int16_t(p);
    ASSERT_EQ(actOwnerSprite(d), p);
    ASSERT_EQ(StateOf(d), k.idle);
    // Must stay directly before the think: any draw in between would use up the seeded one, and
    // the idle dude might then not look around at all.
    SeedNextDraw([](int32_t r) { return r < 16384; });
    Think(d);
    EXPECT_EQ(StateOf(d), k.alerted) << "state " << StateIndexOf(d);
    // No row may end with a target, so the state alone tells the dudes that were alerted from the
    // hound that was not.
    EXPECT_EQ(X(d).target(), -1);
  }
}

// ---- The two-headed hound rises again ---------------------------------------------------

// Killed, it plays its first death and rises as the one-headed 228 with that
// type's health, still after the same player, and fires one breath at a time.
TEST(TwoHeadedHound, RisesAgainWithOneHead) {
  AiWorld w;
  int hall = Hall(w);
  int p = w.Player(5000, kRow, 1024, hall);
  int c = w.Monster(227, 1000, kRow, 0, hall);
  Chasing(c, p, Cerber(kCerberChase));
  // Strikes until the health is gone; the limit of 20 blows turns a hound that takes no damage
  // into a failed assertion instead of an endless loop.
  for (int i = 0; i < 20 && X(c).health() > 0; i++) actApplyDamage(p, c, kDamageSpirit, 4000);
  ASSERT_EQ(X(c).health(), 0);
  EXPECT_EQ(sprite[c].type, 227) << "it does not die";
  EXPECT_EQ(sprite[c].statnum, kStatDude);
  // The change of type comes during play, so the world runs until it happens, for at most 600
  // ticks.
  for (int i = 0; i < 600 && sprite[c].type == 227; i++) w.Tick();
  ASSERT_EQ(sprite[c].type, 228);
  // The table's starting health is shifted left by 4 and put through actHealthField, so that the
  // expected number has the same form as the one read from the dude.
  EXPECT_EQ(X(c).health(), actHealthField(gDudeInfo[228 - kDudeBase].startHealth << 4));
  EXPECT_EQ(X(c).target(), p);
  const AiState* st = StateOf(c);
  // Both forms share one table, with the one-headed states from kCerber2Idle to its end. Any of
  // them will do, since the hound may already have moved on from the first.
  EXPECT_TRUE(st >= Cerber(kCerber2Idle) && st < Cerber(kCerberStateCount)) << "state " << StateIndexOf(c);
  actorSpyReset();
  // Stops at the first tick that has a missile, so the count of 1 below measures a single breath;
  // running on would add later breaths to it.
  for (int i = 0; i < 600 && MissilesOf(c).empty(); i++) w.Tick();
  auto shots = MissilesOf(c);
  ASSERT_EQ(shots.size(), 1u) << "one head";
  EXPECT_EQ(shots[0][6], 313);
}

// ---- The hand's choke -----------------------------------------------------------------------

TEST(Hand, ChokesAPlayerOnceAtATime) {
  for (bool alreadyHeld : {false, true}) {
    SCOPED_TRACE(alreadyHeld ? "already held" : "free");
    AiWorld w;
    int p = w.Player(1400, 2048, 1024);
    int h = w.Monster(212, 1000, 2048, 0);
    // Set before the trigger runs, as if another hand had the player already.
    gPlayerTable[0].chokeHand = alreadyHeld;
    Chasing(h, p, Hand(kHandJump));
    Trigger(handChokeTrigger, h);
    w.Tick();
    EXPECT_EQ(gPlayerTable[0].chokeHand, 1);
    // A successful choke uses up the hand, whose sprite is then free; when the player is already
    // held, the hand must stay in the world.
    EXPECT_EQ(sprite[h].statnum == kStatFree, !alreadyHeld);
    if (alreadyHeld) {
      // Only the refused hand still has a state to look at. It must finish its jump and return to
      // the chase within 200 ticks.
      for (int i = 0; i < 200 && StateOf(h) == Hand(kHandJump); i++) w.Tick();
      EXPECT_EQ(StateOf(h), Hand(kHandChase));
    }
  }
}

// ---- Spiders ---------------------------------------------------------------------------------

// The bite needs a player first on the level trace.
TEST(Spider, TheBiteNeedsAPlayerFirstOnTheTrace) {
  // 0 leaves the line clear; 214 is a fellow spider and 201 another monster, and either one
  // standing halfway must stop the bite entirely.
  for (int between : {0, 214, 201}) {
    SCOPED_TRACE(between);
    AiWorld w;
    int p = w.Player(1800, 2048, 1024);
    int s = w.Monster(214, 1000, 2048, 0);
    if (between) w.Monster(between, 1400, 2048, 0);
    aiSetTargetSprite(&X(s), p);
    actorSpyReset();
    Trigger(spidBiteTrigger, s);
    auto v = VectorsOf(s);
    ASSERT_EQ(v.size(), between ? 0u : 1u);
    if (!between) { EXPECT_EQ(v[0][6], 17); }
  }
}

// Another player first on the trace takes the vector; the blinding goes to
// the spider's target.
TEST(Spider, ABiteThroughAnotherPlayerBlindsTheTarget) {
  AiWorld w(2);
  int p = w.Player(1900, 2048, 1024);
  // The second player stands at 1400 on the same row, between the spider at 1000 and its target at
  // 1900, and so is struck first.
  w.SetStart(1, w.room, 1400, 2048, 0, 1024);
  w.Spawn(1);
  int s = w.Monster(215, 1000, 2048, 0);
  aiSetTargetSprite(&X(s), p);
  actorSpyReset();
  Trigger(spidBiteTrigger, s);
  auto v = VectorsOf(s);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0][6], 17);
  // 128 is a step of 8 counted at 16 each, the scale the cap's test below also shows. It must land
  // on player 0, the target, and leave player 1, who was struck, at 0.
  EXPECT_EQ(gPlayerTable[0].blindEffect, 128);
  EXPECT_EQ(gPlayerTable[1].blindEffect, 0);
  bool struck = false;
  for (const auto& d : actorSpyArgs("playerDamage")) struck |= d[1] == 1;
  EXPECT_TRUE(struck) << "the vector strikes the player in the way";
}

TEST(Spider, BlindingStopsAtItsCap) {
  struct Case {
    int32_t before;
    int step;
    int32_t after;
    bool changed;
  };
  // Step and cap both count in sixteens: a step of 4 adds 64, and the cap of 16 means 256. From
  // 250 a step of 8 would reach 378 and is held at 256. A value already above the cap, such as
  // 300, is left as it is and not lowered.
  const Case kCases[] = {{0, 4, 64, true}, {250, 8, 256, true}, {256, 8, 256, false}, {300, 4, 300, false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.before);
    AiWorld w;
    int p = w.Player(1800, 2048, 1024);
    int m = w.Monster(201, 1000, 2048, 0);
    gPlayerTable[0].blindEffect = k.before;
    // The return value tells whether the blinding rose, so it is false at the cap and for a dude
    // that is no player.
    EXPECT_EQ(spidBlindPlayer(&X(p), k.step, 16), k.changed);
    EXPECT_EQ(gPlayerTable[0].blindEffect, k.after);
    EXPECT_FALSE(spidBlindPlayer(&X(m), k.step, 16)) << "not a player";
  }
}

TEST(Spider, The213sPoisonSparesTheProtected) {
  struct Case {
    const char* what;
    bool god, power14;
    bool poisoned;
  };
  const Case kCases[] = {{"open", false, false, true}, {"god mode", true, false, false}, {"power-up 14", false, true, false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int p = w.Player(1500, 2048, 1024);
    int s = w.Monster(213, 1000, 2048, 0);
    gPlayerTable[0].invulnerable = k.god;
    if (k.power14) {
      playerPowerupOn(&gPlayerTable[0], 14);
      // Makes sure the power-up really runs; otherwise the row would be an unprotected player
      // under another name.
      ASSERT_GT(playerPowerupTime(0, 14), 0);
    }
    aiSetTargetSprite(&X(s), p);
    // Every draw low: the poison's chance comes whatever the spread.
    bool poisoned = false;
    // The poison depends on chance, so one bite proves nothing. An open player needs just one of
    // the 199 seeds to succeed, while a protected one must come through all of them.
    for (uint32_t seed = 1; seed < 200 && !poisoned; seed++) {
      gameSrand(seed);
      Trigger(spidBiteTrigger, s);
      poisoned = gPlayerTable[0].powerupTime[28] > 0;
    }
    EXPECT_EQ(poisoned, k.poisoned);
  }
}

TEST(Spider, TheLeapWrapsIn32Bits) {
  AiWorld w;
  // The ceiling is at -131072 so that a spider can hang 60000 above the player and still be inside
  // the room.
  int deep = w.AddRoom(20000, 0, 8192, -131072, 0);
  int p = w.Player(24000, 4096, 1024, deep);
  for (int type : {213, 216}) {
    SCOPED_TRACE(type);
    int s = w.Monster(type, 23000, 4096, 0, deep);
    sprite[s].z = sprite[p].z - 60000;
    aiSetTargetSprite(&X(s), p);
    // 7 marks the velocities as untouched, which lets the mother's case tell no leap from a leap.
    gVelocityX[s] = gVelocityY[s] = gVelocityZ[s] = 7;
    Trigger(spidJumpTrigger, s);
    if (type == 216) {
      EXPECT_EQ(gVelocityZ[s], 7) << "the mother does not leap";
      continue;
    }
    // cz = 60000 +- 200: its product with 65536 passes 2^31.
    uint32_t vz = uint32_t(gVelocityZ[s]);
    EXPECT_EQ(vz & 0xFFFF, 0u);
    EXPECT_LT(gVelocityZ[s], 0) << "wrapped";
    int32_t cz = int32_t(vz >> 16);
    EXPECT_GE(cz, 60000 - 200);
    EXPECT_LT(cz, 60000 + 200);
    EXPECT_GT(gVelocityX[s], 16000 * 65536 / 2) << "ahead";
  }
}

// A mother bears a 213 near, a 214 farther, nothing at the exact bounds, out
// of view or after ten children.
TEST(Spider, BirthsByDistanceUpToTen) {
  struct Case {
    int32_t distance;
    int children;  // born before
    int turnedAway;
    int child;     // 0: none
  };
  // Below 3072 and from 3073 to 5119 comes a 213, from 5121 to 6655 a 214; 3072, 5120 and 6656
  // themselves give nothing. Nine earlier children still allow a tenth, ten do not.
  const Case kCases[] = {
      {2000, 0, 0, 213}, {3071, 0, 0, 213}, {3072, 0, 0, 0},   {3073, 0, 0, 213}, {5119, 0, 0, 213},
      {5120, 0, 0, 0},   {5121, 0, 0, 214}, {6655, 0, 0, 214}, {6656, 0, 0, 0},   {4000, 9, 0, 213},
      {4000, 10, 0, 0},  {4000, 0, 700, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.distance << " after " << k.children << " turned " << k.turnedAway);
    AiWorld w;
    int hall = Hall(w);
    int p = w.Player(12000, kRow, 1024, hall);
    int m = w.Monster(216, 1000, kRow, k.turnedAway, hall);
    aiSetTargetSprite(&X(m), p);
    // The player stays at 12000 in every row; the distance under test comes from the stored target
    // position. It must be written after aiSetTargetSprite, which stores a position of its own.
    X(m).targetX(1000 + k.distance);
    // The number of children is kept in the mother's scratch word, indexed by her extra.
    aiScratch[sprite[m].extra].scratchWord = k.children;
    int32_t total = gKillTally.total;
    actorSpyReset();
    Trigger(spidBirthTrigger, m);
    auto made = actorSpyArgs("actCreateDude");
    if (!k.child) {
      // A refused birth must leave no trace: no dude, the same count of children and the same kill
      // total.
      EXPECT_TRUE(made.empty());
      EXPECT_EQ(aiScratch[sprite[m].extra].scratchWord, k.children);
      EXPECT_EQ(gKillTally.total, total);
      continue;
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][1], k.child);
    int c = made[0][4];
    // The recorded sprite number is used as an index right after this, so a negative one has to
    // end the test here.
    ASSERT_GE(c, 0);
    EXPECT_EQ(sprite[c].type, k.child);
    EXPECT_EQ(sprite[c].owner, m);
    EXPECT_EQ(aiScratch[sprite[m].extra].scratchWord, k.children + 1);
    // A newborn counts as one more monster to kill, so the tally's total must rise with each
    // birth.
    EXPECT_EQ(gKillTally.total, total + 1);
  }
}

}  // namespace
