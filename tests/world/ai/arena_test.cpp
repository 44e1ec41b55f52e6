// Monsters against a player on built maps and on the kit's sample level,
// tick by tick as the game runs them, and the same run twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "src/actor_services.h"
#include "src/aiburn.h"
#include "src/aicult.h"
#include "src/aizomba.h"
#include "src/aizombf.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gametick.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/support/actor_spy.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"
#include "tests/world/ai/ai_world.h"

namespace {

// Searches the calls recorded since the last actorSpyReset: argument 0 is the shooter and argument
// 6 the vector type.
bool FiredBy(int nSprite, int vectorType) {
  for (const auto& v : actorSpyArgs("actTraceVector"))
    if (v[0] == nSprite && v[6] == vectorType) return true;
  return false;
}

// Argument 0 of a recorded call is the source and argument 3 the amount, so a hit that does no
// damage is not counted.
bool PlayerHurtBy(int nSprite) {
  for (const auto& d : actorSpyArgs("playerDamage"))
    if (d[0] == nSprite && d[3] > 0) return true;
  return false;
}

bool InBurnStates(int nSprite) {
  const AiState* s = StateOf(nSprite);
  return s >= gBurnStates && s < gBurnStates + kBurnStateCount;
}

TEST(Arena, ACultistNoticesAPlayerFiresAndBurns) {
  AiWorld w;
  int p = w.Player(1000, 2048, 0);
  int c = w.Monster(201, 3500, 2048, 1024);
  gameSrand(7);
  actorSpyReset();
  int ticks = 0;
  // The tick limit ends the wait when no shot comes; the assertion after the loop then reports it.
  while (!FiredBy(c, 2) && ticks < 300) {
    w.Tick();
    ticks++;
  }
  ASSERT_TRUE(FiredBy(c, 2)) << "the gun's vector";
  EXPECT_EQ(X(c).target(), p);
  EXPECT_EQ(X(c).state(), 1);
  for (const auto& v : actorSpyArgs("actTraceVector")) {
    if (v[0] != c) continue;
    // The player stands at x 1000 and the gunman at 3500, so a straight shot has the direction
    // (-16384, 0). Up to 5000 of spread is allowed on either axis.
    EXPECT_LT(v[3], -16384 + 5000) << "toward the player, west";
    EXPECT_LT(std::abs(v[4]), 5000);
  }
  // Under fire it catches light and runs burning.
  for (int i = 0; i < 200 && sprite[c].type == 201; i++) {
    // Small burns are dealt tick by tick until the type changes. The health check after the loop
    // shows that the dude became the burning type while still alive.
    actApplyDamage(p, c, kDamageBurn, 64);
    w.Tick();
  }
  EXPECT_EQ(sprite[c].type, 240);
  EXPECT_GT(X(c).health(), 0);
  EXPECT_EQ(seqIdOf(kObjSprite, sprite[c].extra), 4096 + 3) << "the burning run";
  int32_t x0 = sprite[c].x, y0 = sprite[c].y;
  w.Ticks(30);
  EXPECT_TRUE(InBurnStates(c));
  EXPECT_NE(std::abs(sprite[c].x - x0) + std::abs(sprite[c].y - y0), 0) << "it runs";
}

TEST(Arena, ABuriedZombieRisesChasesAndStrikes) {
  AiWorld w;
  int p = w.Player(1000, 2048, 0);
  int z = w.Monster(205, 3500, 2048, 1024);
  gameSrand(3);
  actorSpyReset();
  std::set<const AiState*> seen;
  int ticks = 0;
  while (!PlayerHurtBy(z) && ticks < 900) {
    w.Tick();
    // States are gathered on every tick because the rise is over long before the first blow lands;
    // looking only at the end would miss it.
    seen.insert(StateOf(z));
    ticks++;
  }
  EXPECT_TRUE(seen.count(&gZombieStates[kZombieRise]));
  // The buried type 205 turns into the walking type 203 once it is up.
  EXPECT_EQ(sprite[z].type, 203);
  EXPECT_TRUE(seen.count(&gZombieStates[kZombieChase]));
  EXPECT_TRUE(FiredBy(z, 10)) << "the hack";
  EXPECT_TRUE(PlayerHurtBy(z));
  EXPECT_LT(X(p).health(), 100 * 16);
  EXPECT_LT(sprite[z].x, 3500 - 1000) << "it came over";
}

// Every tick's state hash of one fight.
std::vector<uint32_t> FightLog(uint32_t seed, int ticks) {
  // Each call builds its own world, which resets the slots and AI arrays, so two logs can differ
  // only through what the run itself does.
  AiWorld w;
  w.Player(1000, 2048, 0);
  w.Monster(201, 3500, 1500, 1024);
  w.Monster(202, 3500, 2600, 1024);
  w.Monster(203, 3000, 3500, 1024);
  w.Monster(204, 3800, 800, 1024);
  // Seeding follows the placing of the dudes, so draws made during setup cannot shift the fight.
  gameSrand(seed);
  std::vector<uint32_t> log;
  for (int i = 0; i < ticks; i++) {
    w.Tick();
    log.push_back(gameStateHash());
  }
  return log;
}

TEST(Arena, TwoRunsFromOneSeedGiveTheSameLog) {
  std::vector<uint32_t> a = FightLog(12345, 400);
  std::vector<uint32_t> b = FightLog(12345, 400);
  EXPECT_EQ(a, b);
  // A different seed must change the log; without this check, a hash blind to the fight would pass
  // the comparison above.
  EXPECT_NE(FightLog(54321, 400), a) << "the log follows the draws";
}

// The kit's sample level with its monsters, the player standing in the
// neck between the first and the second room (the start is out of sight).
struct SampleLevel : AiWorld {
  SampleLevel() {
    // The base constructor's change of directory has already ended, so the map needs its own while
    // it is read.
    ScopedChdir cd(DREKO_CONTENT_DIR);
    // The height of the monsters' tile is above zero only when the art was loaded; the test
    // asserts this before it trusts the fight.
    loaded = tileheight[3240];
    int32_t x, y, z;
    int16_t angle, nSector;
    uint32_t crc = 0;
    dbReadMapFile("E1M1", &x, &y, &z, &angle, &nSector, &crc);
    // The map's checksum is the seed, so the level plays the same way in every run.
    gameSrand(crc);
    warpScanLevel();
    actLevelSetup();
    evqIndexChannels();
    playerClearForLevel(0, 0);
    playerSpawnAtStart(0);
    SpriteRec& body = Body(0);
    // findsector takes the body's present sector as its starting guess and replaces it with the
    // one that holds (2304, 1024).
    int16_t neck = body.sectnum;
    findsector(2304, 1024, &neck);
    dbMoveSpriteSector(gPlayerTable[0].spriteIndex, neck);
    body.x = 2304;
    body.y = 1024;
    body.z = sector[neck].floorheight;
    body.angle = 0;
    trgPrepareLevel();
  }
  int loaded;
};

TEST(Arena, TheSampleLevelsMonstersFightThePlayer) {
  SampleLevel w;
  ASSERT_GT(w.loaded, 0);
  std::multiset<int> types;
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) types.insert(sprite[n].type);
  for (int t : {201, 202, 203, 204, 205}) EXPECT_EQ(types.count(t), 1u) << t;
  actorSpyReset();
  // Every monster that takes the player for its target in the run.
  std::set<int> hunters;
  for (int i = 0; i < 600; i++) {
    w.Tick();
    // Targets are collected on every tick, as a monster may drop the player again before the run
    // ends.
    for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n])
      if (!actIsPlayerType(sprite[n].type) && X(n).target() == gPlayerTable[0].spriteIndex) hunters.insert(n);
  }
  std::set<int> attackers;
  // A source can be no sprite at all, so its range is checked before it indexes the sprite array.
  for (const auto& d : actorSpyArgs("playerDamage"))
    if (d[0] >= 0 && d[0] < kMaxSprites && actIsDudeType(sprite[d[0]].type) && !actIsPlayerType(sprite[d[0]].type))
      attackers.insert(d[0]);
  EXPECT_FALSE(attackers.empty()) << "someone hurt the player";
  EXPECT_LT(w.BodyX(0).health(), 100 * 16);
  int hunting = int(hunters.size());
  EXPECT_GE(hunting, 2) << "the second room's zombie and gunman";
}

}  // namespace
