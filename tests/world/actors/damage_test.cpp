// Damage by type, radius damage and concussion, the deaths of monsters by
// the death table, detonations that chain, pods that split, and taunts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/ai.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "tests/support/actor_spy.h"
#include "tests/support/child.h"
#include "tests/support/error_catcher.h"
#include "tests/support/world_builder.h"
#include "tests/world/actors/actor_world.h"

namespace {

// The first of six consecutive pictures given a known size, so that extents and blast areas can be
// worked out by hand.
constexpr int kFigure = 3240;

// A world with helpers that put dudes and things on the floor ready to be hurt. Sizes, health and
// flags come from fixed pictures and the game's own tables, so the tests can calculate results in
// advance.
struct Scene : ActorWorld {
  // The figure's frames (the kit's sequences show them) all of one size.
  Scene() {
    for (int f = 0; f < 6; f++) SetPicture(kFigure + f, 32, 48);
  }
  // A monster or a player's dude as the level start leaves it.
  int Dude(int type, int32_t x, int32_t y, int nSector = -1) {
    // A negative sector number stands for the world's first room.
    int n = AddStanding(nSector < 0 ? room : nSector, x, y, 0, kStatDude, type, kFigure);
    // The tables give health in whole points and the record holds sixteenths: 40 points become
    // 640. The tests' amounts of damage are in sixteenths too.
    AddXSprite(n)->health(actHealthField(gDudeInfo[type - kDudeBase].startHealth << 4));
    sprite[n].flags = 0x1101;
    aiPrepareDude(n);
    // A player type also becomes the body of its player, so type 231 belongs to player 0. Without
    // this the damage could not be led to a player record.
    if (actIsPlayerType(type)) gPlayerTable[type - kDudePlayer1].spriteIndex = n;
    return n;
  }
  int Thing(int type, int32_t x, int32_t y, int32_t bottom = 0) {
    int n = AddStanding(room, x, y, bottom, kStatThing, type, kFigure);
    XSprite* x_ = AddXSprite(n);
    const ThingProps& p = gThingInfo[type - kThingBase];
    // Only the low byte of the table's health is used before it is turned into sixteenths.
    x_->health(actHealthField((p.startHealth & 0xFF) << 4));
    x_->state(1);
    // The flags come from the thing table, since they decide whether a blast may push the thing.
    actSetFlags2(n, p.thingFlags);
    sprite[n].flags = uint16_t(p.spriteFlags);
    return n;
  }
};

// The sprite must have a record: with extra at -1 this would point before the array.
XSprite* X(int n) { return &xsprite[sprite[n].extra]; }

// The list a sprite is queued for, -1 when none.
int QueuedFor(int n) {
  // A change of list waits in gPost until the flush, and until then statnum shows the old list.
  // This tells what has been decided but not yet carried out.
  for (int i = 0; i < gPostCount; i++)
    if (gPost[i].nSprite == n) return gPost[i].nStatus;
  return -1;
}

int CountType(int nStat, int type) {
  int k = 0;
  // The comparison adds 0 or 1. A sprite queued for another list still counts here until the
  // flush.
  for (int n = statusfirstsprite[nStat]; n >= 0; n = statusnextsprite[n]) k += sprite[n].type == type;
  return k;
}

std::vector<int32_t> SoundsOn(int n) {
  // The ids come in the order of the calls, and only from calls since the last actorSpyReset.
  std::vector<int32_t> out;
  for (const auto& a : actorSpyArgs("sfxStartOnSprite"))
    if (a[0] == n) out.push_back(a[1]);
  return out;
}

bool Has(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// ---- Damage by type ---------------------------------------------------------------

struct DamageCase {
  int type;  // dude or thing
  int damageType;
  int amount;
  int difficulty;
  // What the health must fall by. For 201 and bullets: 160 x 96 / 256 = 60, and twice that at
  // difficulty 0.
  int dealt;  // sixteenths, after the factor
};

// Factors of the tables (256 = 1.0); monsters' scaled by difficulty
// {512, 384, 256, 208, 160}, things' not.
const DamageCase kDamageCases[] = {
    {201, kDamageFall, 160, 2, 160},    {201, kDamageBullet, 160, 2, 60},  // 96
    {201, kDamageBullet, 160, 0, 120},  // 96 x 2
    {201, kDamageTesla, 256, 4, 120},   // 192 x 160/256 = 120
    {204, kDamageExplode, 320, 2, 160},  // 128
    {249, kDamageTesla, 256, 2, 48},
    {207, kDamageFall, 500, 2, 0},       // immune
    {207, kDamageBurn, 500, 0, 0},       // immune at every difficulty
    {208, kDamageExplode, 500, 2, 0},
    {400, kDamageExplode, 160, 2, 40},   // 64
    {400, kDamageExplode, 160, 0, 40},   // things ignore the difficulty
    {401, kDamageTesla, 20, 2, 40},      // 512
    {403, kDamageBurn, 160, 2, 0},
    {411, kDamageFall, 64, 2, 16},
};

// Each row is struck in a fresh scene, and three things are compared: the returned points, the
// health lost, and what the AI was told.
TEST(Damage, ByTypeThroughTheFactorTables) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " damage type " << c.damageType << " difficulty "
                                    << c.difficulty);
    Scene w;
    gGameSettings.difficulty = c.difficulty;
    // The factors are computed from the difficulty, so they must be scaled again after it changes.
    // The next row's world puts them back to difficulty 2.
    actScaleDamageFactors(true);
    int shooter = w.Dude(201, 500, 500);
    int n = actIsDudeType(c.type) ? w.Dude(c.type, 2000, 2000) : w.Thing(c.type, 2000, 2000);
    int before = X(n)->health();
    // Preparing the dudes may itself have been recorded, so the spy is emptied just before the
    // blow.
    actorSpyReset();
    // The return value is in whole points with the rest dropped: 60 sixteenths give 3, although
    // the health falls by the full 60.
    EXPECT_EQ(actApplyDamage(shooter, n, c.damageType, c.amount), c.dealt / 16);
    EXPECT_EQ(before - int(X(n)->health()), c.dealt);
    if (actIsDudeType(c.type)) {
      // An immune monster is not even told it was hit.
      auto hurt = actorSpyArgs("aiDudeHurt");
      if (c.dealt == 0)
        EXPECT_TRUE(hurt.empty());
      else
        EXPECT_EQ(hurt, (std::vector<std::vector<int32_t>>{{n, shooter, c.damageType, c.dealt}}));
    }
  }
}

TEST(Damage, PlayersGoToThePlayerModuleAndUnknownTypesDealNothing) {
  Scene w;
  int body = w.Dude(231, 1000, 1000);
  int monster = w.Dude(201, 2000, 1000);
  // 320 sixteenths are 20 points. The player's health does fall, but by way of playerDamage, which
  // gets the player's number and not the sprite's.
  EXPECT_EQ(actApplyDamage(monster, body, kDamageBullet, 320), 20);
  EXPECT_EQ(actorSpyArgs("playerDamage"), (std::vector<std::vector<int32_t>>{{monster, 0, kDamageBullet, 320}}));
  EXPECT_EQ(X(body)->health(), 100 * 16 - 320);
  // A dead player outside the soul sequence takes nothing more.
  X(body)->health(0);
  actorSpyReset();
  // The blow is still reported as 20 points although nothing is passed on, so the return value
  // does not prove that anyone was hurt.
  EXPECT_EQ(actApplyDamage(monster, body, kDamageBullet, 320), 20);
  EXPECT_EQ(actorSpyCount("playerDamage"), 0);
  // One below the range, one past its end, and a far value: each must be refused before it is used
  // as an index into the factors.
  for (int type : {-1, kDamageMax, 255}) {
    EXPECT_EQ(actApplyDamage(body, monster, type, 320), 0);
    EXPECT_EQ(X(monster)->health(), 40 * 16);
  }
}

TEST(Damage, IgnoredForLockedQueuedAndRecordlessSprites) {
  Scene w;
  // Three dudes with records: one to lock, one to queue for another list, and one as the source of
  // the damage.
  int a = w.Dude(201, 1000, 1000), b = w.Dude(201, 1500, 1000), c = w.Dude(201, 2000, 1000);
  X(a)->locked(1);
  actQueueStatus(b, kStatThing);
  // No record is added, so there is no health to take from. The check must come before the record
  // is read.
  int bare = w.AddSprite(w.room, 2500, 1000, 0, kStatDude, 201);
  for (int n : {a, b, bare}) EXPECT_EQ(actApplyDamage(c, n, kDamageFall, 320), 0);
  EXPECT_EQ(X(a)->health(), 640);
  EXPECT_EQ(X(b)->health(), 640);
  // Neither dude nor thing: nothing is taken, the damage is reported.
  int item = w.AddSprite(w.room, 3000, 1000, 0, kStatItem, 108);
  w.AddXSprite(item)->health(100);
  EXPECT_EQ(actApplyDamage(c, item, kDamageFall, 320), 20);
  EXPECT_EQ(X(item)->health(), 100);
}

TEST(Damage, AThingAtZeroTakesItsSourceAsOwnerAndTriggersItself) {
  Scene w;
  int shooter = w.Dude(201, 500, 500);
  int pot = w.Thing(404, 2000, 2000);
  // The return is the damage after the factor, 1000 / 16 = 62, and not the health that was left to
  // lose.
  EXPECT_EQ(actApplyDamage(shooter, pot, kDamageFall, 1000), 1000 / 16);
  EXPECT_EQ(X(pot)->health(), 0) << "clamped, not wrapped";
  EXPECT_EQ(sprite[pot].owner, shooter);
  // Breaking works through the thing's own trigger, with the off command, sent once.
  EXPECT_EQ(actorSpyArgs("trgPokeSprite"), (std::vector<std::vector<int32_t>>{{pot, kCommandOff}}));
  actorSpyReset();
  EXPECT_EQ(actApplyDamage(shooter, pot, kDamageFall, 1000), 0) << "nothing left to break";
  EXPECT_EQ(actorSpyCount("trgPokeSprite"), 0);
  // A sixteenth of a point left holds it together.
  int other = w.Thing(404, 2600, 2000);
  // Seventeen sixteenths less 16 leave 1. A test on whole points would take this for zero and
  // break the pot.
  X(other)->health(17);
  actorSpyReset();
  EXPECT_EQ(actApplyDamage(shooter, other, kDamageFall, 16), 1);
  EXPECT_EQ(X(other)->health(), 1);
  EXPECT_EQ(actorSpyCount("trgPokeSprite"), 0);
}

TEST(Damage, ThingTypesBreakTheirWay) {
  Scene w;
  int shooter = w.Dude(201, 500, 500);
  int vanish = w.Thing(412, 2000, 2000);
  // For type 412 the first parameter chooses the ending: -1 makes it vanish with a sound at its
  // place, while 0 keeps the sprite and starts a sequence.
  X(vanish)->param1(-1);
  int becomes = w.Thing(412, 2600, 2000);
  X(becomes)->param1(0);
  int machine = w.Thing(410, 3200, 2000);
  // Counted beforehand, because the gibs of the vanishing thing can only be noticed as growth of
  // the effect list.
  int effects = CountList(kStatEffect);
  actApplyDamage(shooter, vanish, kDamageExplode, 64);
  EXPECT_EQ(QueuedFor(vanish), kStatFree);
  ASSERT_EQ(actorSpyCount("sfxStartAtPoint"), 1);
  EXPECT_EQ(actorSpyArgs("sfxStartAtPoint")[0][3], 312);
  EXPECT_GT(CountList(kStatEffect), effects) << "gib type 14";
  actApplyDamage(shooter, becomes, kDamageExplode, 64);
  EXPECT_EQ(QueuedFor(becomes), -1);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[becomes].extra), 25);
  // The client is what the sequence calls when it reaches its trigger, and it is named here for
  // the later change of type.
  EXPECT_EQ(seqInstanceOf(kSeqSprite, sprite[becomes].extra)->client, gThingBecomes417Client);
  EXPECT_TRUE(Has(SoundsOn(becomes), 351));
  actApplyDamage(shooter, machine, kDamageFall, 64);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[machine].extra), 15);
}

// The kinds that break into a sequence of their own, with no client.
TEST(Damage, ThingKindsBreakIntoTheirSequence) {
  const struct {
    int type, sequence;
  } kCases[] = {{407, 12}, {410, 15}, {411, 21}, {413, 28}, {422, 19}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.type);
    Scene w;
    int shooter = w.Dude(201, 500, 500);
    int t = w.Thing(k.type, 2000, 2000);
    // One point of health, so that the blast breaks each kind even where its factor is low.
    X(t)->health(16);
    // A sequence the thing may already run is stopped, so that the one found afterwards was
    // started by the breaking.
    seqStop(kObjSprite, sprite[t].extra);
    actApplyDamage(shooter, t, kDamageExplode, 4000);
    ASSERT_EQ(X(t)->health(), 0);
    EXPECT_EQ(seqIdOf(kSeqSprite, sprite[t].extra), k.sequence);
    ASSERT_NE(seqInstanceOf(kSeqSprite, sprite[t].extra), nullptr);
    // A client of -1 means nothing is called back during the sequence, unlike for type 412 above.
    EXPECT_EQ(seqInstanceOf(kSeqSprite, sprite[t].extra)->client, -1);
  }
}

TEST(Damage, APlayerTauntsAtMostOnceIn3600) {
  Scene w;
  int body = w.Dude(231, 500, 500);
  int taunts = 0;
  int32_t lastTaunt = -1;
  for (int i = 0; i < 200; i++) {
    // Shots come every 400 units, nine steps to a taunt's wait of 3600. Most shots therefore fall
    // inside a wait and must be silent.
    gLogicClock = i * 400;
    int box = w.Thing(416, 2000 + (i % 8) * 200, 2000);
    actorSpyReset();
    actApplyDamage(body, box, kDamageExplode, 1000);
    // The broken box leaves the world here; without the flush, boxes would pile up over 200
    // rounds.
    actFlushStatusQueue();
    auto s = SoundsOn(body);
    // Silence is a valid result of a round; what is checked is the spacing of the taunts that do
    // come.
    if (s.empty()) continue;
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE((s[0] >= 734 && s[0] <= 741) || s[0] == 3038 || s[0] == 3049) << s[0];
    if (lastTaunt >= 0) { EXPECT_GE(gLogicClock - lastTaunt, 3600); }
    lastTaunt = gLogicClock;
    // tauntTime holds the earliest clock at which the next taunt is allowed, not the time of the
    // last one.
    EXPECT_EQ(gPlayerTable[0].tauntTime, gLogicClock + 3600);
    taunts++;
  }
  EXPECT_GE(taunts, 2) << "80000 clock units leave room for several";
  // Not for other damage.
  gLogicClock += 10000;
  for (int i = 0; i < 50; i++) {
    int box = w.Thing(416, 2000, 3000);
    actorSpyReset();
    actApplyDamage(body, box, kDamageBullet, 1000);
    EXPECT_TRUE(SoundsOn(body).empty());
    actFlushStatusQueue();
  }
}

// ---- Concussion and radius damage ----------------------------------------------------

TEST(Concussion, FullDamageAtTheCentreFallingWithTheSquareAndAPushAway) {
  Scene w;
  // Two barrels of the same mass and factor, at distances 0 and 512 from the blast's centre, so
  // that only the distance differs.
  int centre = w.Thing(400, 2000, 2000);
  int side = w.Thing(400, 2512, 2000);
  const SpriteRec& c = sprite[centre];
  ConcussSprite(-1, centre, c.x, c.y, c.z, 800);
  ConcussSprite(-1, side, c.x, c.y, c.z, 800);
  // The barrel starts at 400 sixteenths and its factor is 64 of 256: 800 becomes 200, which leaves
  // 200.
  EXPECT_EQ(X(centre)->health(), 400 - (800 * 64 >> 8)) << "0x40000 / 0x40000";
  // The damage is scaled by 0x40000 / (0x40000 + d x d). At 512 the square is also 0x40000, so 800
  // halves to 400 and the factor leaves 100 to lose.
  EXPECT_EQ(X(side)->health(), 400 - (400 * 64 >> 8)) << "512 away: half";
  // With no distance there is no direction, so even the full blast moves nothing sideways.
  EXPECT_EQ(gVelocityX[centre], 0);
  // k = damage x area / mass, area = 32 x 64 x 48 x 64 / 2.
  int64_t k = int64_t(400) * 3145728 / 250;
  // The push grows with the offset from the centre: k x 512 >> 16 = 39321.
  EXPECT_EQ(gVelocityX[side], int32_t((k * 512) >> 16));
  EXPECT_EQ(gVelocityY[side], 0);
}

TEST(Concussion, AMovableSpriteThatIsNeitherDudeNorThingIsFatal) {
  Scene w;
  int odd = w.AddSprite(w.room, 2000, 2000, 0, kStatThing, 100);
  w.AddXSprite(odd)->health(100);
  // Only a movable sprite is pushed, and the push needs a mass looked up by type. Type 100 has
  // none to look up, which leads to the error.
  sprite[odd].flags2 = kPhysMove;
  ErrorCatcher catcher;
  ConcussSprite(-1, odd, 2000, 2000, 0, 100);
  EXPECT_EQ(catcher.message(), "Unexpected type in ConcussSprite(): Sprite: " + std::to_string(odd) +
                                   "  Type: 100  Stat: 4");
}

TEST(Concussion, AMovableThingWithoutMassAsserts) {
  // The assertion ends the process, so the scene runs in a child and is judged by its exit code
  // and output.
  ChildResult r = RunInChild([] {
    Scene w;
    int n = w.Thing(405, 2000, 2000);  // mass 0
    sprite[n].flags2 = kPhysMove;
    ConcussSprite(-1, n, 2000, 2000, 0, 100);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("ERROR ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("src\\actor"), std::string::npos) << r.out;
}

// What a sprite lost to a blast, in sixteenths.
struct Health {
  // A snapshot taken on construction: make it after the health is set and before the blast. Lost
  // counts the total since then, over several blasts if there are more.
  explicit Health(int n) : n(n), before(int(X(n)->health())) {}
  int Lost() const { return before - int(X(n)->health()); }
  int n, before;
};

// A monster that takes explosions and fire whole (factor 256) and lives.
int Sturdy(Scene& w, int32_t x, int32_t y, int nSector = -1) {
  int n = w.Dude(201, x, y, nSector);
  // 4000 sixteenths are 250 points, so that the blasts here cannot kill and cut the measured loss
  // short.
  X(n)->health(4000);
  return n;
}

TEST(RadiusDamage, FallsOffWithDistanceUpToTheRadius) {
  Scene w;
  const int32_t x = 1000, y = 2048;
  int source = Sturdy(w, x, y);
  int32_t z = sprite[source].z;
  // Distances of 800, 1500 and 1700 against a radius of 1600: two inside and one just outside.
  int near = Sturdy(w, x + 800, y), mid = Sturdy(w, x + 1500, y), far = Sturdy(w, x + 1700, y);
  // Things measure only across the floor; dudes count height / 16 too.
  int high = Sturdy(w, x, y + 800);
  sprite[high].z -= 16000;
  // Raised as high as the dude before it but also 800 away on the plane. Being a thing, it must be
  // measured as 800 and not as 1280.
  int box = w.Thing(400, x, y - 800, -16000);
  int locked = w.Thing(400, x, y - 1200);
  X(locked)->locked(1);
  Health hs(source), hn(near), hm(mid), hf(far), hh(high), hb(box), hl(locked);
  // Radius 100: R = 1600 map units; 5 + 20 x (R - d) / R points.
  actRadiusDamage(source, x, y, z, w.room, 100, 5, 20, kDamageExplode, 6, 0);
  // Whole points are computed first, with the division rounding down, and only then turned into
  // sixteenths. At 800 this is (5 + 10) x 16 = 240; at 1500 it is (5 + 1) x 16 = 96.
  auto amount = [](int32_t d) { return (5 + 20 * (1600 - d) / 1600) * 16; };
  EXPECT_EQ(hs.Lost(), 0) << "the source is spared without flag 1";
  EXPECT_EQ(hn.Lost(), amount(800));
  EXPECT_EQ(hm.Lost(), amount(1500));
  EXPECT_EQ(hf.Lost(), 0) << "beyond the radius";
  EXPECT_EQ(hh.Lost(), amount(1280)) << "800 across and 1000 (16000 / 16) up";
  // A barrel takes a quarter of an explosion: 240 x 64 / 256 = 60.
  EXPECT_EQ(hb.Lost(), amount(800) * 64 / 256) << "the barrel's factor";
  EXPECT_EQ(hl.Lost(), 0);
  Health again(box);
  actRadiusDamage(source, x, y, z, w.room, 100, 5, 20, kDamageExplode, 3, 0);
  // The source lost nothing in the first blast, so its whole loss comes from this one at distance
  // 0: 25 points, or 400 sixteenths.
  EXPECT_EQ(hs.Lost(), amount(0));
  EXPECT_EQ(again.Lost(), 0) << "things only with flag 4";
}

TEST(RadiusDamage, BlockedByWallsAndBurning) {
  Scene w;
  int east = w.AddRoom(4096, 0, 4096, -32768, 0);
  // The order matters: linking now opens the wall towards the east room, while the north room,
  // added afterwards, stays cut off.
  LinkWalls();
  int north = w.AddRoom(0, 4096, 4096, -32768, 0);  // a solid wall between
  // Close to the corner, so that both neighbouring rooms lie well inside the radius of 1600 and
  // only the walls decide who is hit.
  const int32_t x = 3700, y = 3700;
  int source = w.Dude(201, 1000, 1000);
  int through = Sturdy(w, x + 500, y, east);
  int behind = Sturdy(w, x, y + 500, north);
  int here = Sturdy(w, x, y - 500);
  Health ht(through), hb(behind), hh(here);
  // Flag 2 takes dudes only. The last argument is the burning time given to those who are hit.
  actRadiusDamage(source, x, y, sprite[here].z, w.room, 100, 5, 20, kDamageBurn, 2, 300);
  EXPECT_GT(ht.Lost(), 0) << "through the opening";
  EXPECT_GT(hh.Lost(), 0);
  EXPECT_EQ(hb.Lost(), 0) << "the wall blocks the blast";
  EXPECT_EQ(X(here)->burnTimer(), 300);
  EXPECT_EQ(X(here)->burnSource(), source);
  EXPECT_EQ(X(behind)->burnTimer(), 0);
  actRadiusDamage(source, x, y, sprite[here].z, w.room, 100, 5, 20, kDamageBurn, 2, 3000);
  // The timer stood at 300 and 3000 more were asked for; the sum is cut to the cap.
  EXPECT_EQ(X(here)->burnTimer(), 2400) << "a dude burns at most 2400";
}

// ---- Deaths ------------------------------------------------------------------------------

TEST(Death, ACultistShotDownDropsCriesAndBecomesACorpse) {
  Scene w;
  int shooter = w.Dude(231, 500, 500);
  int c = w.Dude(201, 2000, 2000);
  X(c)->key(2);
  X(c)->target(shooter);  // already on the shooter: the AI draws nothing
  // The same seed is used twice: first to draw the numbers the death will draw, then again so that
  // it really draws them. One more draw inside the kill would upset the prediction.
  gameSrand(11);
  // Draws run from 0 to 32767, so x 100 >> 15 gives 0 to 99, and x 2 >> 15 gives 0 or 1, for cry
  // 1018 or 1019.
  int drop = (gameRand() * 100) >> 15, cry = 1018 + ((gameRand() * 2) >> 15);
  gameSrand(11);
  int items = CountList(kStatItem);
  // The factor of 96 leaves 1500 of the 4000, well above the 640 the cultist has.
  actApplyDamage(shooter, c, kDamageBullet, 4000);
  EXPECT_EQ(X(c)->health(), 0);
  EXPECT_EQ(sprite[c].type, 426);
  // The type has changed already, but the move to the things' list waits for the flush.
  EXPECT_EQ(QueuedFor(c), kStatThing);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[c].extra), 4096 + 1);
  EXPECT_EQ(seqInstanceOf(kSeqSprite, sprite[c].extra)->client, gCorpseClient);
  EXPECT_EQ(SoundsOn(c), (std::vector<int32_t>{cry}));
  EXPECT_EQ(gKillTally.count, 1);
  EXPECT_EQ(sprite[c].flags2 & 7, 7) << "the body falls freely";
  ASSERT_FALSE(actorSpyArgs("trgPokeSprite").empty());
  EXPECT_EQ(actorSpyArgs("trgPokeSprite")[0], (std::vector<int32_t>{c, kCommandOff}));
  EXPECT_EQ(CountList(kStatItem), items + 1 + (drop < 50)) << "the key, and a weapon or ammunition by chance";
  EXPECT_EQ(CountType(kStatItem, 101), 1);
  // Below 10 the draw drops item 42, from 10 to 49 item 69, and from 50 upwards nothing but the
  // key.
  EXPECT_EQ(CountType(kStatItem, 42), drop < 10);
  EXPECT_EQ(CountType(kStatItem, 69), drop >= 10 && drop < 50);
  // The corpse client on the last frame makes it a weak corpse thing.
  w.Ticks(8);
  EXPECT_EQ(sprite[c].statnum, kStatThing);
  EXPECT_EQ(X(c)->health(), 30);
  EXPECT_EQ(X(c)->param1(), 8);
}

struct DeathCase {
  const char* what;
  int damageType;
  int health;     // sixteenths before the hit
  int amount;
  int sequence;   // offset from 4096
  bool gibs;      // gib type 15 scattered (seven things 425)
  int32_t sound;  // heard on the dude, 0 none
};

const DeathCase kDeaths[] = {
    {"plain", kDamageFall, 640, 1000, 1, false, 0},
    {"piercing", kDamageBullet, 640, 4000, 1, false, 0},
    {"explosion", kDamageExplode, 640, 1000, 2, true, 717},
    {"weak explosion counts as plain", kDamageExplode, 100, 150, 1, false, 0},
    {"electric", kDamageTesla, 640, 4000, 1, false, 0},
    {"spirit", kDamageSpirit, 640, 1000, 1, false, 0},
};

TEST(Death, TheDamageTypePicksTheDeath) {
  for (const DeathCase& d : kDeaths) {
    SCOPED_TRACE(d.what);
    Scene w;
    int source = w.Dude(231, 500, 500);
    int c = w.Dude(201, 2000, 2000);
    X(c)->health(d.health);
    // Counted before the blow so that only the new pieces are compared: seven for gib type 15,
    // none otherwise.
    int things = CountType(kStatThing, 425);
    actApplyDamage(source, c, d.damageType, d.amount);
    EXPECT_EQ(seqIdOf(kSeqSprite, sprite[c].extra), 4096 + d.sequence);
    EXPECT_EQ(CountType(kStatThing, 425) - things, d.gibs ? 7 : 0);
    if (d.sound) { EXPECT_TRUE(Has(SoundsOn(c), d.sound)); }
    EXPECT_EQ(sprite[c].type, 426);
  }
}

// Each kind's death cry and sequence.  The kind borrows the cultist's
// sequences so that every death sequence the kit holds is found.
struct KindDeath {
  int type;
  int damageType;
  int damage;     // as dealt, sixteenths
  int sequence;   // offset from 4096
  int32_t soundLo, soundHi;
};

const KindDeath kKindDeaths[] = {
    {222, kDamageFall, 5, 1, 2471, 2471},   {222, kDamageFall, 80, 1, 2472, 2472},
    {223, kDamageFall, 5, 1, 2451, 2451},   {223, kDamageFall, 80, 1, 2452, 2452},
    {224, kDamageFall, 80, 1, 2501, 2501},  {229, kDamageFall, 80, 1, 2380, 2380},
    {216, kDamageFall, 80, 1, 1850, 1850},  {219, kDamageFall, 80, 1, 2003, 2004},
    {220, kDamageFall, 80, 1, 2103, 2104},  {206, kDamageFall, 80, 1, 1403, 1404},
    {204, kDamageFall, 80, 1, 1204, 1205},
    {241, kDamageFall, 80, 13, 1107, 1108}, {251, kDamageFall, 80, 1, 9000, 9001},
};

struct BorrowedSequences {
  // The table row is global and outlives the scene, so the old value is saved here and put back by
  // the destructor, even if a check leaves the loop body early. The member row is declared first
  // because saved reads through it.
  explicit BorrowedSequences(int type) : row(gDudeInfo[type - kDudeBase]), saved(row.seqStartID) {
    row.seqStartID = gDudeInfo[201 - kDudeBase].seqStartID;
  }
  ~BorrowedSequences() { row.seqStartID = saved; }
  DudeInfo& row;
  int16_t saved;
};

TEST(Death, EachKindItsCryAndSequence) {
  // High draws: a choice of two takes the second, of three would take the third.
  uint32_t seed = 1;
  for (;; seed++) {
    gameSrand(seed);
    int32_t a = gameRand(), b = gameRand();
    // 21846 is the first draw above two thirds of 32768: x 3 >> 15 gives 2 and x 2 >> 15 gives 1,
    // the last choice in either case.
    if (a >= 21846 && b >= 21846) break;
  }
  for (const KindDeath& k : kKindDeaths) {
    SCOPED_TRACE(testing::Message() << k.type << " damage type " << k.damageType << " dealt " << k.damage);
    // The row must be changed before the kill, since the death sequence's number is reckoned from
    // it.
    BorrowedSequences borrowed(k.type);
    Scene w;
    int source = w.Dude(231, 500, 500);
    int d = w.Dude(k.type, 2000, 2000);
    actorSpyReset();
    // Seeded right before the kill, because preparing the scene may draw numbers of its own.
    gameSrand(seed);
    // Called directly so that the damage arrives exactly as the table gives it, with no factor in
    // between. For types 222 and 223 the amount, 5 or 80, decides the cry.
    actKillDude(source, d, k.damageType, k.damage);
    EXPECT_EQ(seqIdOf(kSeqSprite, sprite[d].extra), 4096 + k.sequence);
    auto cries = SoundsOn(d);
    ASSERT_EQ(cries.size(), 1u);
    EXPECT_GE(cries[0], k.soundLo);
    EXPECT_LE(cries[0], k.soundHi);
    for (const auto& a : actorSpyArgs("sfxStartOnSprite")) {
      EXPECT_EQ(a[2], -1) << "any channel";
      EXPECT_EQ(a[3], 0);
    }
  }
}

// A burning death's special cry, when the first draw is under the kind's chance.
TEST(Death, BurningKindsTheirSpecialCry) {
  const struct {
    int type;
    int32_t cry;
  } kCases[] = {{241, 1109}, {240, 718}, {242, 1206}, {219, 2005}, {220, 2105}, {206, 1405}};
  uint32_t seed = 1;
  for (;; seed++) {
    gameSrand(seed);
    // A quarter of the draws lie below 0x2000, so the search is short.
    if (gameRand() < 0x2000) break;
  }
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.type);
    BorrowedSequences borrowed(k.type);
    Scene w;
    int source = w.Dude(231, 500, 500);
    int d = w.Dude(k.type, 2000, 2000);
    actorSpyReset();
    gameSrand(seed);
    actKillDude(source, d, kDamageBurn, 80);
    // A burning death is heard twice: first 351, then the cry of the kind.
    EXPECT_EQ(SoundsOn(d), (std::vector<int32_t>{351, k.cry}));
    // Not burning, the same draw gives one of the plain cries.
    int plain = w.Dude(k.type, 3000, 2000);
    // The same first draw is repeated, so that only the damage type differs between the two
    // deaths.
    actorSpyReset();
    gameSrand(seed);
    actKillDude(source, plain, kDamageFall, 80);
    auto cries = SoundsOn(plain);
    ASSERT_EQ(cries.size(), 1u);
    EXPECT_NE(cries[0], k.cry);
  }
}

TEST(Death, FireOnLandMakesABurningCultistInWaterADeath) {
  Scene w;
  int source = w.Dude(231, 500, 500);
  int land = w.Dude(201, 2000, 2000);
  X(land)->health(16);
  actApplyDamage(source, land, kDamageBurn, 100);
  // On land the fatal fire is no death yet: the cultist becomes type 240 on the same sprite, stays
  // on the dude list, and is not counted as a kill.
  EXPECT_EQ(sprite[land].type, 240);
  EXPECT_EQ(X(land)->health(), 30 * 16) << "the burning form's full health";
  EXPECT_EQ(QueuedFor(land), -1);
  EXPECT_EQ(gKillTally.count, 0);
  int wet = w.Dude(201, 3000, 2000);
  // Immersion is the only difference that matters to the outcome: under water there is no burning
  // form, and the cultist dies at once.
  X(wet)->immersion(1);
  X(wet)->health(16);
  X(wet)->target(source);  // already on the source: no waking cry
  actorSpyReset();
  actApplyDamage(source, wet, kDamageBurn, 100);
  EXPECT_EQ(sprite[wet].type, 426);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[wet].extra), 4096 + 3);
  EXPECT_EQ(seqInstanceOf(kSeqSprite, sprite[wet].extra)->client, gGibCorpseClient);
  auto cries = SoundsOn(wet);
  ASSERT_EQ(cries.size(), 2u);
  EXPECT_EQ(cries[0], 351);
  EXPECT_TRUE(cries[1] >= 1018 && cries[1] <= 1020);
}

TEST(Death, WithoutItsDeathSequenceADudeIsRemovedButCounted) {
  Scene w;
  int source = w.Dude(231, 500, 500);
  int c = w.Dude(202, 2000, 2000);
  DudeInfo& row = gDudeInfo[202 - kDudeBase];
  int16_t saved = row.seqStartID;
  row.seqStartID = 30000;  // no such sequences in the kit
  // With no sequence there is no last frame to turn the dude into a corpse, so it is queued for
  // removal straight away and keeps its type.
  actApplyDamage(source, c, kDamageFall, 4000);
  EXPECT_EQ(QueuedFor(c), kStatFree);
  EXPECT_EQ(gKillTally.count, 1);
  EXPECT_EQ(sprite[c].type, 202);
  // The row is global and must be put back for later tests. The checks above are EXPECTs, which
  // carry on after a failure, so this line is still reached.
  row.seqStartID = saved;
}

TEST(Death, TheRisingDudeFallsAndRisesAgain) {
  Scene w;
  int source = w.Dude(231, 500, 500);
  int c = w.Dude(227, 2000, 2000);
  // 20000 x 96 / 256 = 7500 sixteenths, so the blow is fatal in spite of the low factor.
  actApplyDamage(source, c, kDamageSpirit, 20000);  // its best factor: 96
  EXPECT_EQ(sprite[c].type, 227);
  EXPECT_EQ(X(c)->health(), 0);
  // It stays on the dude list while it lies down, as type 227 at zero health, and the kill is not
  // counted because it will get up as type 228.
  EXPECT_EQ(QueuedFor(c), -1);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[c].extra), 9728 + 1);
  EXPECT_EQ(gKillTally.count, 0);
  w.Ticks(10);
  EXPECT_EQ(sprite[c].type, 228);
  EXPECT_EQ(X(c)->health(), 100 * 16);
  EXPECT_EQ(sprite[c].statnum, kStatDude);
}

TEST(Death, ASpiderIsOneChildLessForTheSpiderThatBoreIt) {
  Scene w;
  int source = w.Dude(231, 500, 500);
  int mother = w.Dude(216, 1000, 3000);
  // The mother keeps the number of her living children in her scratch word, which is found by her
  // record's index and not by her sprite number.
  aiScratch[sprite[mother].extra].scratchWord = 3;
  // The kit has no spider sequences: the cultist's stand in for the death.
  struct Seqs {
    // Both rows are global, so the destructor puts back their usual numbers at the end of the
    // test.
    Seqs() { gDudeInfo[213 - kDudeBase].seqStartID = gDudeInfo[214 - kDudeBase].seqStartID = 4096; }
    ~Seqs() {
      gDudeInfo[213 - kDudeBase].seqStartID = 6144;
      gDudeInfo[214 - kDudeBase].seqStartID = 6400;
    }
  } seqs;
  int child = w.Dude(214, 2000, 2000);
  actPropagateOwner(child, mother);
  actApplyDamage(source, child, kDamageFall, 4000);
  EXPECT_EQ(aiScratch[sprite[mother].extra].scratchWord, 2);
  // An owner whose slot another sprite has taken is left alone.
  DudeScratch before[kMaxXSprites];
  // The whole table is copied, because a count taken from the wrong owner could land in any entry.
  std::copy(std::begin(aiScratch), std::end(aiScratch), before);
  int orphan = w.Dude(214, 2500, 2000);
  int item = w.AddSprite(w.room, 100, 100, 0, kStatItem, 108);  // no record
  // The item has no record: its extra of -1 would be an index before the table if the owner's kind
  // were not checked first.
  sprite[orphan].owner = int16_t(item);
  int other = w.Dude(213, 3000, 2000);
  int stranger = w.Dude(201, 3500, 3000);
  // This owner has a record and is a living dude, but of type 201, so its scratch word means
  // something else and must not be lowered.
  sprite[other].owner = int16_t(stranger);
  actApplyDamage(source, orphan, kDamageFall, 4000);
  actApplyDamage(source, other, kDamageFall, 4000);
  for (int i = 0; i < kMaxXSprites; i++) EXPECT_EQ(aiScratch[i].scratchWord, before[i].scratchWord) << i;
}

TEST(Death, KillsCountForThePlayerInCooperativeGamesAndClearKillers) {
  Scene w;
  gGameSettings.gameType = 1;
  int body = w.Dude(231, 500, 500);
  int c = w.Dude(201, 2000, 2000);
  // A nonzero death time marks the player as dead, and the killer is the very dude about to die.
  // The death must not leave him pointing at it.
  gPlayerTable[0].deathTime = 40;
  gPlayerTable[0].killer = c;
  actApplyDamage(body, c, kDamageFall, 4000);
  EXPECT_EQ(gPlayerTable[0].fragCount, 1);
  EXPECT_EQ(gPlayerTable[0].killer, -1);
}

TEST(Death, EveryOneOfEightDeadPlayersLetsGoOfTheirKiller) {
  Scene w;
  int16_t first = gConnectFirst;
  int16_t next[8];
  std::copy(std::begin(gConnectNext), std::end(gConnectNext), next);
  gConnectFirst = 0;
  // Chains the eight players 0 to 7 and ends with -1, so that the walk has to reach the last one.
  for (int p = 0; p < 8; p++) gConnectNext[p] = int16_t(p < 7 ? p + 1 : -1);
  int source = w.Dude(201, 500, 500);
  int c = w.Dude(201, 2000, 2000);
  for (int p = 0; p < 8; p++) {
    gPlayerTable[p].deathTime = 40;
    gPlayerTable[p].killer = c;
  }
  actKillDude(source, c, kDamageFall, 4000);
  for (int p = 0; p < 8; p++) EXPECT_EQ(gPlayerTable[p].killer, -1) << "player " << p;
  // The chain is global state, so it is put back for the tests that follow.
  gConnectFirst = first;
  std::copy(std::begin(next), std::end(next), gConnectNext);
}

TEST(Death, ADudeOfAnotherTypeOnTheDudeListIsFatal) {
  ChildResult r = RunInChild([] {
    Scene w;
    int n = w.AddSprite(w.room, 2000, 2000, 0, kStatDude, 100);
    w.AddXSprite(n)->health(100);
    // The message reports this field as the initial type; 7 is chosen to differ from the present
    // type, 100.
    sprite[n].gamefield2 = 7;
    actApplyDamage(-1, n, kDamageFall, 10);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Bad Dude Failed: initial=7 type=100 NORMAL"), std::string::npos) << r.out;
}

TEST(RestoreHealth, UpToTheCapAndHeardOnPlayers) {
  Scene w;
  int body = w.Dude(231, 500, 500);
  X(body)->health(50 * 16);
  // The arguments are whole points while the record holds sixteenths. 50 + 10 would be 60, so the
  // cap of 55 applies, and true tells that something was gained.
  EXPECT_TRUE(actRestoreHealth(X(body), 10, 55));
  EXPECT_EQ(X(body)->health(), 55 * 16);
  EXPECT_EQ(actorSpyArgs("sfxStartAtPoint")[0][3], 780);
  // Already at the cap: nothing is gained and the answer is false, so a caller can tell that the
  // healing was not used.
  EXPECT_FALSE(actRestoreHealth(X(body), 10, 55));
  int c = w.Dude(201, 2000, 2000);
  X(c)->health(16);
  actorSpyReset();
  EXPECT_TRUE(actRestoreHealth(X(c), 10, 40));
  // 1 + 10 = 11 points, below the cap of 40.
  EXPECT_EQ(X(c)->health(), 11 * 16);
  EXPECT_EQ(actorSpyCount("sfxStartAtPoint"), 0);
}

// ---- Detonations and pods ----------------------------------------------------------------

int Explosions() { return CountList(kStatExplode); }

TEST(Barrels, ABarrelShotDetonatesAndTheBlastSetsOffTheNext) {
  Scene w;
  int shooter = w.Dude(231, 200, 200);
  // A locked dude takes no damage, so the chain of blasts cannot kill the shooter and confuse the
  // result.
  X(shooter)->locked(1);
  int a = w.Thing(400, 2000, 2000), b = w.Thing(400, 2900, 2000);
  int c = w.Dude(201, 2000, 2600);
  actApplyDamage(shooter, a, kDamageBullet, 1000);
  EXPECT_EQ(QueuedFor(a), kStatFree);
  // The explosion is put on its list by the flush, so a whole tick is needed before it can be
  // counted.
  w.Tick();
  ASSERT_EQ(Explosions(), 1);
  int e = statusfirstsprite[kStatExplode];
  EXPECT_NE(e, a) << "a new sprite explodes for the barrel";
  EXPECT_EQ(sprite[e].type, 2);
  EXPECT_EQ(sprite[e].scalex, gExplodeInfo[2].size);
  EXPECT_EQ(sprite[e].owner, actOwnerCode(shooter)) << "the barrel took its breaker as owner";
  EXPECT_EQ(sprite[a].statnum, kStatFree);
  int ticks = 0;
  // The limit of 20 ticks keeps a failed chain from looping forever; the check after it then
  // reports the failure.
  while (sprite[b].statnum == kStatThing && ticks < 20) {
    w.Tick();
    ticks++;
  }
  EXPECT_EQ(sprite[b].statnum, kStatFree) << "the second barrel went up";
  EXPECT_GT(ticks, 1) << "worn down by the blast over a few ticks";
  EXPECT_GE(CountType(kStatExplode, 2), 1);
  EXPECT_EQ(sprite[c].type, 426) << "the cultist beside them died";
}

// How each kind blows up: sequence (3 or 4 for the seated kinds, by whether
// it rests on something), mirrored, sound and its channel, gibs, explosion.
struct BlastCase {
  int type;
  bool resting;
  int sequence;
  bool mirror;
  int32_t sound;
  bool ownChannel;
  bool gibs;
  int explosion;
};

const BlastCase kBlastCases[] = {
    {303, false, 9, true, 306, true, true, 3},     {312, false, 4, true, 303, false, true, 7},
    {313, false, 5, false, 304, false, true, 3},   {314, false, 5, false, 304, false, true, 3},
    {401, true, 3, false, 304, false, true, 1},    {401, false, 4, false, 304, false, true, 1},
    {402, true, 3, false, 304, false, true, 1},    {418, false, 4, false, 303, false, true, 0},
    {419, true, 3, false, 304, false, true, 1},    {420, false, 5, false, 307, false, true, 4},
    {459, false, 4, false, 304, false, false, 1},  {404, false, 4, true, 303, false, true, 1},
};

TEST(Barrels, EachKindBlowsUpItsWay) {
  uint32_t seed = 1;  // a first draw that mirrors
  // The same seed serves every row, and its first draw is one that mirrors. A kind that never
  // mirrors must stay unmirrored even so.
  for (;; seed++) {
    gameSrand(seed);
    if (gameRand() < 0x4000) break;
  }
  for (const BlastCase& k : kBlastCases) {
    SCOPED_TRACE(testing::Message() << k.type << (k.resting ? " resting" : ""));
    Scene w;
    // Types below kThingBase are missiles and the others things, and each is put on the list it
    // would be on in play.
    int n = w.AddSprite(w.room, 2000, 2000, -1000, k.type < kThingBase ? kStatMissile : kStatThing, k.type);
    w.AddXSprite(n);
    // Only the contact says that the sprite rests. It hangs at -1000 in either case, so the height
    // plays no part.
    if (k.resting) gSpriteContact[sprite[n].extra].floorHit = kHitSector + w.room;
    int pieces = CountList(kStatEffect) + CountList(kStatThing);
    actorSpyReset();
    gameSrand(seed);
    actDetonate(n);
    EXPECT_EQ(seqIdOf(kSeqSprite, sprite[n].extra), k.sequence);
    EXPECT_EQ((sprite[n].flags & 4) != 0, k.mirror);
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0][1], k.sound);
    // Kinds with a channel of their own take one of 24 to 27 by the low two bits of the sprite
    // number: sprite 5 plays on 25. The others pass -1.
    EXPECT_EQ(sounds[0][2], k.ownChannel ? 24 + (n & 3) : -1);
    EXPECT_EQ(CountList(kStatEffect) + CountList(kStatThing) > pieces, k.gibs);
    // The sprite itself turns into the explosion, and its type now numbers a row of the explosion
    // table.
    EXPECT_EQ(sprite[n].type, k.explosion);
    EXPECT_EQ(QueuedFor(n), kStatExplode);
  }
}

TEST(Barrels, ABlastPushesWhatItDoesNotBreak) {
  Scene w;
  int a = w.Thing(400, 2000, 2000);
  int pot = w.Thing(404, 2900, 2000);
  // Immune to everything; it shows the kit's statue, whose picture's area
  // takes the push.
  ActorWorld::SetPicture(3250, 64, 48);
  int heavy = w.Dude(208, 2000, 2900);
  actDetonate(a);
  w.Tick();
  // Within a tick the actors act before the flush, so the first tick only puts the explosion on
  // its list. It begins to push in the second.
  EXPECT_EQ(gVelocityX[pot], 0);
  w.Tick();
  EXPECT_GT(gVelocityX[pot], 0) << "blown east";
  EXPECT_GT(gVelocityY[heavy], 0) << "blown north";
  EXPECT_EQ(X(heavy)->health(), 100 * 16);
}

TEST(Barrels, TwoBlastsInOneTickMakeOneExplosion) {
  Scene w;
  int a = w.Thing(400, 2000, 2000);
  int missile = w.AddSprite(w.room, 1000, 1000, -2000, kStatMissile, 303);
  w.AddXSprite(missile);
  actDetonate(a);
  actDetonate(a);
  // Both a thing and a missile are detonated twice, since each could be hit again before the
  // flush. Two sprites must give two explosions, not four.
  actDetonate(missile);
  actDetonate(missile);
  w.Tick();
  EXPECT_EQ(Explosions(), 2);
}

TEST(Pods, APodSplitsUntilItsCountIsOne) {
  Scene w;
  int owner = w.Dude(201, 200, 200);
  int pod = w.Thing(428, 2000, 2000, -4000);
  actPropagateOwner(pod, owner);
  // The fourth parameter holds how many pods are still inside, and a burst shares it out between
  // two new ones.
  X(pod)->param4(5);
  actPodBurst(pod, sprite[pod].extra);
  EXPECT_EQ(QueuedFor(pod), 0);
  std::vector<int> kids;
  // The burst pod is still on the things' list until the flush, so it has to be left out by
  // number.
  for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n])
    if (sprite[n].type == 428 && n != pod) kids.push_back(n);
  ASSERT_EQ(kids.size(), 2u);
  std::vector<int> counts;
  for (int k : kids) {
    counts.push_back(X(k)->param4());
    EXPECT_EQ(sprite[k].owner, owner);
    EXPECT_EQ(seqIdOf(kSeqSprite, sprite[k].extra), 61);
  }
  // Which child gets the larger share depends on the order of creation and of the list, so the
  // counts are sorted before they are compared.
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<int>{2, 3}));
  // 2 gives 1 + 1, 3 gives 1 + 2; a pod of 1 only bursts.
  for (int k : kids) {
    // The bursting pod is in both counts, as no flush comes between them, so the difference is
    // exactly the number of new pods.
    int before = CountType(kStatThing, 428);
    int n = X(k)->param4();
    actPodBurst(k, sprite[k].extra);
    EXPECT_EQ(CountType(kStatThing, 428) - before, 2) << n;
  }
  int single = w.Thing(428, 3000, 3000, -4000);
  // A count of 1 cannot be shared out, which is what ends the splitting.
  X(single)->param4(1);
  int before = CountType(kStatThing, 428);
  actPodBurst(single, sprite[single].extra);
  EXPECT_EQ(CountType(kStatThing, 428), before);
}

}  // namespace
