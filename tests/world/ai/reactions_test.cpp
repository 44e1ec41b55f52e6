// The reactions by dude type: start states and movement flags, alerts,
// hurts and recoils of the cultists, zombies, fat zombie and burning dudes.
#include <gtest/gtest.h>

#include <vector>

#include "src/actor_services.h"
#include "src/aiburn.h"
#include "src/aicult.h"
#include "src/aizomba.h"
#include "src/aizombf.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/support/actor_spy.h"
#include "tests/world/ai/ai_world.h"

namespace {

// The tests tell states apart by address, so these return the table entries themselves. States
// outside the tables, such as genericIdle or burnCultGoto, are compared by their own addresses in
// the same way.
const AiState* Cult(int id) { return &gCultStates[id]; }
const AiState* Zombie(int id) { return &gZombieStates[id]; }
const AiState* Fat(int id) { return &gFatZombieStates[id]; }
const AiState* Burn(int id) { return &gBurnStates[id]; }

// The draws a seed gives, in order.
std::vector<int> DrawsOf(uint32_t seed, int n) {
  // The generator is seeded again after the draws, so it is left at the start of the sequence just
  // listed.
  gameSrand(seed);
  std::vector<int> r;
  for (int i = 0; i < n; i++) r.push_back(gameRand());
  gameSrand(seed);
  return r;
}

// A seed whose first draws pass the test.
template <typename Pred>
uint32_t SeedWhere(Pred pred) {
  // Only four draws are listed, so a test may look at r[0] to r[3]. With a condition that no seed
  // meets the loop does not end.
  for (uint32_t seed = 1;; seed++) {
    if (pred(DrawsOf(seed, 4))) return seed;
  }
}

// Entry 1 of a recorded call is the sound's number. The order of the calls is kept, so a
// comparison also checks which sound came first.
std::vector<int> SoundIds() {
  std::vector<int> ids;
  for (const auto& a : actorSpyArgs("sfxStartOnSprite")) ids.push_back(a[1]);
  return ids;
}

// ---- Start ----------------------------------------------------------------------------

struct PrepareCase {
  int type;
  const AiState* state;
  int flags2;
};

// The buried and the lying zombie start with flags 7, the other types listed with 15, so those two
// lack the bit of value 8.
TEST(AiPrepare, StartStatesAndMovementFlags) {
  const PrepareCase kCases[] = {
      {201, Cult(kCultIdle), 15},       {202, Cult(kCultIdle), 15},         {230, Cult(kCultProneIdle2), 15},
      {246, Cult(kCultProneIdle), 15},  {203, Zombie(kZombieIdle), 15},     {205, Zombie(kZombieBuried), 7},
      {244, Zombie(kZombieLying), 7},   {204, Fat(kFatZombieIdle), 15},     {240, &genericIdle, 15},
      {241, &genericIdle, 15},          {221, &genericIdle, 15},
  };
  for (const PrepareCase& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int d = w.Monster(k.type, 2048, 2048);
    // These values are set to something other than what is expected below. Otherwise the checks
    // would also pass if the preparation cleared nothing.
    X(d).target(7);
    X(d).targetX(99);
    X(d).stateTimer(50);
    aiScratch[sprite[d].extra].soundUntil = 500;
    aiScratch[sprite[d].extra].type6Hit = 1;
    aiPrepareDude(d);
    EXPECT_EQ(StateOf(d), k.state);
    EXPECT_EQ(sprite[d].flags2, k.flags2);
    EXPECT_EQ(X(d).target(), -1);
    EXPECT_EQ(X(d).targetX(), 0);
    EXPECT_EQ(X(d).stateTimer(), 0);
    EXPECT_EQ(aiScratch[sprite[d].extra].soundUntil, 0);
    EXPECT_EQ(aiScratch[sprite[d].extra].type6Hit, 0);
  }
}

struct FlagsCase {
  int type;
  bool flipped, underwater;
  // The flags2 value as the preparation finds it and as it leaves it.
  int before, after;
};

// The types that keep their gravity have 9 added to the bits they came with: 2 becomes 11, 4
// becomes 13 and 0 becomes 9. The others end at 15. Types 213 and 217 go either way, by the
// flipped flag and by the underwater sector.
TEST(AiPrepare, FlyersSwimmersAndCeilingSpidersKeepTheirGravity) {
  const FlagsCase kCases[] = {
      {206, false, false, 2, 11}, {206, false, false, 0, 9},  {219, false, false, 4, 13},
      {213, true, false, 0, 9},   {213, false, false, 0, 15}, {217, false, true, 2, 11},
      {217, false, false, 0, 15}, {210, false, false, 0, 9},  {218, false, false, 0, 9},
  };
  for (const FlagsCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.type << " " << k.before);
    AiWorld w;
    // The sector is made underwater before the dude exists, so the preparation finds it that way.
    if (k.underwater) w.AddXSector(w.room)->underwater(1);
    int d = w.Monster(k.type, 2048, 2048);
    if (k.flipped) sprite[d].flags |= 8;
    // Set after the dude is made and right before the call, so this is the value that the
    // preparation starts from.
    sprite[d].flags2 = int16_t(k.before);
    aiPrepareDude(d);
    EXPECT_EQ(sprite[d].flags2, k.after);
  }
}

// ---- Alert -----------------------------------------------------------------------------

struct AlertCase {
  const char* what;
  int type, immersion;
  bool sprite;  // a target sprite, else a point
  const AiState* state;  // null: unchanged
  // Differs from the type before only where the alert itself turns the dude into another: 230 into
  // 201, 246 into 202 and 244 into 203. The buried 205 keeps its type while it rises.
  int typeAfter;
};

// Immersions 1 and 2 lead a cultist to its swimming states. With immersion 3 neither a point nor a
// sprite changes its state.
TEST(AiAlert, StatesByTypeTargetAndImmersion) {
  const AlertCase kCases[] = {
      {"cultist, point", 201, 0, false, Cult(kCultSearch), 201},
      {"cultist, point, swimming", 201, 1, false, Cult(kCultSwimSearch), 201},
      {"cultist, point, immersion 3", 201, 3, false, nullptr, 201},
      {"gunman, sprite", 201, 0, true, Cult(kCultChaseStill), 201},
      {"shotgun, sprite", 202, 0, true, Cult(kCultChase), 202},
      {"gunman, sprite, swimming", 201, 2, true, Cult(kCultSwimChase), 201},
      {"gunman, sprite, immersion 3", 201, 3, true, nullptr, 201},
      {"prone gunman wakes", 230, 0, true, Cult(kCultProneChase), 201},
      {"prone shotgun wakes", 246, 0, true, Cult(kCultProneChase), 202},
      {"prone gunman, point", 230, 0, false, Cult(kCultSearch), 201},
      {"zombie, point", 203, 0, false, Zombie(kZombieSearch), 203},
      {"zombie, sprite", 203, 0, true, Zombie(kZombieChase), 203},
      {"buried zombie rises", 205, 0, false, Zombie(kZombieRise), 205},
      {"lying zombie gets up", 244, 0, true, Zombie(kZombieGetUp), 203},
      {"fat zombie, point", 204, 0, false, Fat(kFatZombieSearch), 204},
      {"fat zombie, sprite", 204, 0, true, Fat(kFatZombieChase), 204},
      {"burning cultist, point", 240, 0, false, Burn(kBurnCultSearch), 240},
      {"burning cultist, sprite", 240, 0, true, Burn(kBurnCultChase), 240},
      {"burning zombie, sprite", 241, 0, true, Burn(kBurnZombieChase), 241},
      {"burning fat zombie, point", 242, 0, false, Burn(kBurnFatZombieSearch), 242},
      {"burning innocent", 239, 0, true, nullptr, 239},
      {"burning beast", 253, 0, true, nullptr, 253},
  };
  for (const AlertCase& k : kCases) {
    SCOPED_TRACE(k.what);
    AiWorld w;
    int p = w.Player(1024, 2048);
    int d = w.Monster(k.type, 3000, 2048, 1024);
    // Read before the alert, as the rows with a null state expect to find this one again.
    const AiState* before = StateOf(d);
    X(d).state(1);  // awake already: no heading choice
    X(d).immersion(k.immersion);
    if (k.sprite)
      aiSetTargetSprite(&X(d), p);
    else
      aiSetGoalPoint(&X(d), 1024, 2048, 0);
    aiAlertDude(d, sprite[d].extra);
    EXPECT_EQ(StateOf(d), k.state ? k.state : before);
    EXPECT_EQ(sprite[d].type, k.typeAfter);
  }
}

TEST(AiAlert, AZombieOutOfItsGraveIsNotAlertedAgain) {
  AiWorld w;
  int z = w.Monster(205, 2048, 2048);
  // The type stays 205 and only the state changes. So it is the buried state, not the type, that
  // lets an alert raise the zombie.
  aiEnterState(&sprite[z], &X(z), Zombie(kZombieIdle));
  X(z).state(1);
  aiAlertDude(z, sprite[z].extra);
  EXPECT_EQ(StateOf(z), Zombie(kZombieIdle));
}

struct CryCase {
  int type;
  bool sprite;
  int low, high;  // the cries at the smallest and largest second draw
};

// The first draw decides whether there is a cry, the second which one. The prone gunman, 230,
// alerted by a sprite cries from the range that 201 uses for a point, while 246 uses the same
// range as 202.
TEST(AiAlert, CriesComeFromTheirRangesInDrawOrder) {
  const CryCase kCases[] = {
      {201, false, 4008, 4012}, {202, false, 1008, 1012}, {201, true, 4003, 4006},
      {202, true, 1003, 1006},  {230, true, 4008, 4012},  {246, true, 1003, 1006},
  };
  for (const CryCase& k : kCases) {
    for (bool high : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.type << (k.sprite ? " sprite" : " point") << (high ? " high" : " low"));
      AiWorld w;
      int p = w.Player(1024, 2048);
      int d = w.Monster(k.type, 3000, 2048, 1024);
      X(d).state(1);
      if (k.sprite) aiSetTargetSprite(&X(d), p);
      uint32_t seed = SeedWhere([&](const std::vector<int>& r) {
        // The ranges hold five or four cries. A fifth of 32768 is 6553, so a draw below 6552 picks
        // the first cry and one from 26216 up the last. Quarters are wider, so the same limits fit
        // the ranges of four.
        return r[0] < 16384 && (high ? r[1] >= 32768 - 32768 / 5 + 1 : r[1] < 32768 / 5 - 1);
      });
      // The seed is set after the world is built, so no draw made during the setup can shift the
      // order.
      gameSrand(seed);
      actorSpyReset();
      aiAlertDude(d, sprite[d].extra);
      EXPECT_EQ(SoundIds(), (std::vector<int>{high ? k.high : k.low}));
    }
  }
  // The first draw at 16384 or more: no cry.
  AiWorld w;
  int d = w.Monster(201, 3000, 2048, 1024);
  X(d).state(1);
  gameSrand(SeedWhere([](const std::vector<int>& r) { return r[0] >= 16384; }));
  actorSpyReset();
  aiAlertDude(d, sprite[d].extra);
  // An empty list means that no sound of any kind was started, not just no cry.
  EXPECT_TRUE(SoundIds().empty());
}

// ---- Hurt -----------------------------------------------------------------------------

struct FireCase {
  int type;
  int healthAfter;  // sixteenths, after the hit
  int typeAfter;
  const AiState* state;
};

// Each kind of dude burns as its own type: the cultists as 240, zombies 203 and 205 as 241, the
// fat zombie as 242. At 11 the dude keeps its type, and the gunman dodges as from any other hit.
TEST(AiHurt, FireAtTheBurnThresholdSetsTheDudeAlight) {
  // burnThreshold 10 (in health units, as the field is compared).
  const FireCase kCases[] = {
      {201, 10, 240, &burnCultGoto},       {201, 11, 201, Cult(kCultDodge)},
      {202, 10, 240, &burnCultGoto},       {203, 10, 241, &burnZombieGoto},
      {203, 11, 203, Zombie(kZombieIdle)}, {205, 9, 241, &burnZombieGoto},
      {204, 10, 242, &burnFatZombieGoto},  {204, 11, 204, Fat(kFatZombieIdle)},
  };
  for (const FireCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.type << " at " << k.healthAfter);
    AiWorld w;
    int p = w.Player(1024, 2048);
    int d = w.Monster(k.type, 3000, 2048, 1024);
    // The player is the target beforehand, so the hit comes from an attacker the dude already
    // knows.
    X(d).target(p);
    // The hit takes 16, so the row for 10 starts at 26.
    X(d).health(k.healthAfter + 16);
    // Two callbacks are queued so that the count shows the difference between clearing the flames'
    // own and clearing everything queued for the sprite.
    evqScheduleCallback(d, kObjSprite, 600, kCallbackBurning);
    evqScheduleCallback(d, kObjSprite, 600, kCallbackRemove);
    aiDudeHurt(&sprite[d], &X(d), p, kDamageBurn, 16);
    EXPECT_EQ(sprite[d].type, k.typeAfter);
    EXPECT_EQ(StateOf(d), k.state);
    if (k.typeAfter != k.type) {
      // Health is kept in sixteenths, hence the factor of 16. The burning dude starts afresh with
      // its new type's health, not with the few points that were left.
      EXPECT_EQ(X(d).health(), gDudeInfo[k.typeAfter - kDudeBase].startHealth * 16) << "full health";
      EXPECT_EQ(gEventQueue.fNodeCount, 1) << "only the flames' callbacks go";
    } else {
      EXPECT_EQ(gEventQueue.fNodeCount, 2);
    }
  }
}

TEST(AiHurt, ABurningCultistCatchingFireCriesAndHoldsItsCry) {
  AiWorld w;
  int p = w.Player(1024, 2048);
  int d = w.Monster(201, 3000, 2048, 1024);
  X(d).target(p);
  // The hit of 16 leaves 4, well under the limit of 10.
  X(d).health(20);
  gLogicClock = 1000;
  uint32_t seed = SeedWhere([](const std::vector<int>& r) { return r[0] >= 16384; });
  gameSrand(seed);
  actorSpyReset();
  aiDudeHurt(&sprite[d], &X(d), p, kDamageBurn, 16);
  EXPECT_EQ(SoundIds(), (std::vector<int>{361, 1032}));
  // The cry is held for 360 from the clock's 1000.
  EXPECT_EQ(aiScratch[sprite[d].extra].soundUntil, 1360);
  EXPECT_EQ(aiScratch[sprite[d].extra].soundPriority, 2);
}

TEST(AiHurt, ABurningCultistInALiquidIsPutOut) {
  for (bool low : {true, false}) {
    AiWorld w;
    int p = w.Player(1024, 2048);
    int d = w.Monster(240, 3000, 2048, 1024);
    X(d).target(p);
    // Immersion is what tells the hurt code that the dude is in a liquid. Without it, as in the
    // second half of this test, the dude stays type 240.
    X(d).immersion(1);
    X(d).burnTimer(800);
    // The cry's draw fails; the third draw decides the kind.
    uint32_t seed = SeedWhere([&](const std::vector<int>& r) { return r[0] >= 8192 && (r[1] < 768) == low; });
    gameSrand(seed);
    aiDudeHurt(&sprite[d], &X(d), p, kDamageBullet, 16);
    EXPECT_EQ(sprite[d].type, low ? 201 : 202);
    // The timer must be cleared together with the type, or the swimming cultist would still count
    // as burning.
    EXPECT_EQ(X(d).burnTimer(), 0);
    EXPECT_EQ(StateOf(d), &cultSwimGoto);
  }
  // On land it burns on.
  AiWorld w;
  int d = w.Monster(240, 3000, 2048, 1024);
  X(d).target(d);
  aiDudeHurt(&sprite[d], &X(d), w.Player(1024, 2048), kDamageBullet, 16);
  EXPECT_EQ(sprite[d].type, 240);
}

// The sequence being played tells the posture: offset 9 leads to the standing dodge, 14 to the
// prone one and 13 to the swimming one. Offset 9 with immersion 2 gives no dodge.
TEST(AiHurt, CultistsDodgeByPosture) {
  struct Case {
    int seqOffset, immersion;
    const AiState* state;  // null: no dodge
  } kCases[] = {
      {9, 0, Cult(kCultDodge)}, {14, 0, Cult(kCultProneDodge)}, {13, 1, Cult(kCultSwimDodge)}, {9, 2, nullptr},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.seqOffset);
    AiWorld w;
    int p = w.Player(1024, 2048);
    int d = w.Monster(202, 3000, 2048, 1024);
    X(d).target(p);
    aiEnterState(&sprite[d], &X(d), Cult(kCultSearch));
    // The sequence is started after the state is entered, so that the posture under test is the
    // one in force when the hit comes.
    seqStart(11520 + k.seqOffset, kObjSprite, sprite[d].extra, -1);
    X(d).immersion(k.immersion);
    aiDudeHurt(&sprite[d], &X(d), p, kDamageBullet, 16);
    // A row without a dodge must still be in the search state it was put in, so the hit changed
    // nothing.
    EXPECT_EQ(StateOf(d), k.state ? k.state : Cult(kCultSearch));
  }
}

// ---- Recoil ------------------------------------------------------------------------------

TEST(AiRecoil, TheFirstDrawIsAlwaysMade) {
  AiWorld w;
  int thing = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
  XSprite* x = w.AddXSprite(thing);
  // One draw is made to learn the state it leads to, then the generator is put back. After the
  // call the two states must match, so neither no draw nor a second one would pass.
  uint32_t before = gameRandState();
  gameRand();
  uint32_t oneDraw = gameRandState();
  gameSetRandState(before);
  aiDudeRecoil(&sprite[thing], x);
  EXPECT_EQ(gameRandState(), oneDraw) << "exactly one draw, for a sprite that is no dude";
  EXPECT_EQ(x->aiState(), kAiStateNone);
}

struct ZombieRecoilCase {
  int hitDamage;
  bool type6;
  const AiState* state;
};

// A type 6 hit matters only when the hit is heavy as well: 21 gives the special recoil, 20 the
// ordinary one. A negative damage counts as light.
TEST(AiRecoil, ZombiesFallOverFromAHeavyHit) {
  // Start health 60: heavy is more than 20.
  const ZombieRecoilCase kCases[] = {
      {20, false, Zombie(kZombieRecoil)},
      {21, false, Zombie(kZombieKnockdown)},
      {21, true, Zombie(kZombieRecoil6)},
      {20, true, Zombie(kZombieRecoil)},
      {-5, false, Zombie(kZombieRecoil)},
  };
  for (const ZombieRecoilCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.hitDamage << (k.type6 ? " type 6" : ""));
    AiWorld w;
    int z = w.Monster(203, 2048, 2048);
    X(z).hitDamage(k.hitDamage);
    aiScratch[sprite[z].extra].type6Hit = k.type6;
    actorSpyReset();
    aiDudeRecoil(&sprite[z], &X(z));
    EXPECT_EQ(StateOf(z), k.state);
    EXPECT_EQ(SoundIds(), (std::vector<int>{1106}));
    // The mark is cleared after the light hits too, so it cannot carry over to a later recoil.
    EXPECT_EQ(aiScratch[sprite[z].extra].type6Hit, 0);
  }
}

// Swimming comes first and hides even a type 6 hit. Next comes the type 6 recoil, and only then
// the prone one, which needs a low draw, a difficulty above 0 and no immersion.
TEST(AiRecoil, CultistsByChanceImmersionAndDifficulty) {
  struct Case {
    int difficulty, immersion;
    bool e, type6;
    const AiState* state;
  } kCases[] = {
      {2, 0, false, false, Cult(kCultRecoil)},    {2, 0, true, false, Cult(kCultProneRecoil)},
      {0, 0, true, false, Cult(kCultRecoil)},     {2, 0, true, true, Cult(kCultRecoil6)},
      {2, 0, false, true, Cult(kCultRecoil6)},    {2, 1, true, true, Cult(kCultSwimRecoil)},
      {2, 3, true, false, Cult(kCultRecoil)},     {2, 3, false, true, Cult(kCultRecoil6)},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << "difficulty " << k.difficulty << " immersion " << k.immersion << " e " << k.e);
    AiWorld w;
    gGameSettings.difficulty = uint8_t(k.difficulty);
    int c = w.Monster(201, 2048, 2048);
    X(c).immersion(k.immersion);
    aiScratch[sprite[c].extra].type6Hit = k.type6;
    // The seed is chosen so that the first draw falls in the lower half exactly when the row's e
    // is set, which takes the chance out of the result.
    gameSrand(SeedWhere([&](const std::vector<int>& r) { return (r[0] < 16384) == k.e; }));
    actorSpyReset();
    aiDudeRecoil(&sprite[c], &X(c));
    EXPECT_EQ(StateOf(c), k.state);
    ASSERT_EQ(SoundIds().size(), 1u);
    EXPECT_GE(SoundIds()[0], 4013);
    EXPECT_LE(SoundIds()[0], 4014);
  }
}

// The three burning types 240 to 242 go to their goto states instead of a recoil. The burning
// zombie and fat zombie still make the sounds of the unburnt ones, 1106 and 1202, while 239 and
// 240 make none.
TEST(AiRecoil, BurningDudesRunOn) {
  struct Case {
    int type;
    const AiState* state;
    std::vector<int> sounds;
  } kCases[] = {
      {240, &burnCultGoto, {}},
      {241, &burnZombieGoto, {1106}},
      {242, &burnFatZombieGoto, {1202}},
      {239, &genericRecoil, {}},
      {204, Fat(kFatZombieRecoil), {1202}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.type);
    AiWorld w;
    int d = w.Monster(k.type, 2048, 2048);
    actorSpyReset();
    aiDudeRecoil(&sprite[d], &X(d));
    EXPECT_EQ(StateOf(d), k.state);
    EXPECT_EQ(SoundIds(), k.sounds);
  }
}

TEST(AiRecoil, AProneCultistHitWakesAsACultistUnlessTheHitHasNoSource) {
  {
    // The block ends this world before the second one is built, as both work on the same global
    // tables.
    AiWorld w;
    int p = w.Player(1024, 2048);
    int c = w.Monster(230, 3000, 2048, 1024);
    aiDudeHurt(&sprite[c], &X(c), p, kDamageBullet, 10 * 16);
    // The type is checked before the tick, which shows that the hit itself wakes the dude.
    EXPECT_EQ(sprite[c].type, 201) << "the alert came first";
    w.Tick();
    const AiState* s = StateOf(c);
    // No seed is fixed here, so any of the three recoils on land is accepted. What counts is that
    // it is a cultist's recoil and not the generic one.
    EXPECT_TRUE(s == Cult(kCultRecoil) || s == Cult(kCultProneRecoil) || s == Cult(kCultRecoil6));
  }
  AiWorld w;
  int c = w.Monster(230, 3000, 2048, 1024);
  // A source of -1 gives nobody to be alerted to. The dude stays type 230 and falls back on the
  // generic recoil, which ends in the generic idle state.
  aiDudeHurt(&sprite[c], &X(c), -1, kDamageBullet, 10 * 16);
  w.Tick();
  EXPECT_EQ(sprite[c].type, 230);
  EXPECT_EQ(StateOf(c), &genericRecoil);
  w.Ticks(5);
  EXPECT_EQ(StateOf(c), &genericIdle);
}

}  // namespace
