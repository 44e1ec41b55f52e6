// One tick of the actor update: explosions, burning, proximity, traps,
// followers, dudes' contacts and touches, and the same run twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/lib/crc32.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "tests/world/actors/actor_world.h"
#include "tests/support/actor_spy.h"
#include "tests/support/world_builder.h"

namespace {

// Builds small rooms by hand, puts a few sprites in them, and either runs ticks or calls
// actDudeTouch directly. Results are read from the global sprite arrays and from the spy, which
// logs the arguments of calls such as actApplyDamage. Where a result hangs on chance, the test
// seeds the generator, draws the numbers itself, then seeds it again so that the code under test
// draws the same ones. Contacts are often written into gSpriteContact by hand instead of being
// brought about by movement.
constexpr int kFigure = 3240;

struct Scene : ActorWorld {
  Scene() { SetPicture(kFigure, 32, 48); }
  // Puts a dude on its feet at the given bottom height. Health is 640, or 40 points, whatever the
  // type, so it need not match the type's table row. The extra record must exist before
  // aiPrepareDude is called.
  int Dude(int type, int32_t x, int32_t y, int32_t bottom = 0, int nSector = 0) {
    int n = AddStanding(nSector, x, y, bottom, kStatDude, type, kFigure);
    AddXSprite(n)->health(640);
    aiPrepareDude(n);
    return n;
  }
  // The type is also the row in gExplodeInfo, from which the three counters are copied. A target
  // of 0 means the direct hit is still to come; the update sets it to 1 once it is done.
  int Explosion(int type, int32_t x, int32_t y, int32_t z) {
    int n = AddSprite(room, x, y, z, kStatExplode, type);
    XSprite* x_ = AddXSprite(n);
    const ExplosionProps& e = gExplodeInfo[type];
    x_->param1(e.activeTime);
    x_->param2(e.shakeStrength);
    x_->param3(e.flash);
    x_->target(0);
    return n;
  }
};

// Picks the logged damage calls for one victim and one damage type. Each entry holds source,
// victim, type and amount, the amount in sixteenths of a point. The log runs on from the last
// actorSpyReset, so tests that make several calls reset it in between.
std::vector<std::vector<int32_t>> DamageTo(int nSprite, int type) {
  std::vector<std::vector<int32_t>> out;
  for (const auto& a : actorSpyArgs("actApplyDamage"))
    if (a[1] == nSprite && a[2] == type) out.push_back(a);
  return out;
}

TEST(Explosions, OneDirectHitConcussionWhileActiveThenGone) {
  Scene w;
  int a = w.Dude(201, 1800, 2048);
  int b = w.Dude(201, 2300, 2048);
  // Locked: they take no damage, so they live through the blast.
  for (int n : {a, b}) xsprite[sprite[n].extra].locked(1);
  int e = w.Explosion(1, 2048, 2048, -2000);
  int body = w.Dude(231, 2048, 2600);
  gPlayerTable[0].spriteIndex = body;
  // The direct hit goes to the head of the dude list, so the head is read here, before the tick.
  int first = statusfirstsprite[kStatDude];
  gameSrand(3);
  // Draws the number the tick will use first; the same seed is then set again.
  int32_t r = gameRand();
  gameSrand(3);
  w.Tick();
  auto direct = actorSpyArgs("actApplyDamage");
  ASSERT_FALSE(direct.empty());
  // The damage is 20 points plus a random part below 10. A draw of 16384 would give 20 + 5 = 25
  // points, or 400 in sixteenths. The source is -1, as the explosion has no owner.
  EXPECT_EQ(direct[0], (std::vector<int32_t>{-1, first, 3, (20 + int32_t((int64_t(r) * 10) >> 15)) * 16}));
  EXPECT_EQ(xsprite[sprite[e].extra].target(), 1);
  EXPECT_GT(gPlayerTable[0].shake, 0);
  EXPECT_NE(gVelocityX[a], 0) << "pushed away";
  // Dude a stands west of the blast and b east of it, so their x speeds have opposite signs.
  EXPECT_LT(gVelocityX[a], 0);
  EXPECT_GT(gVelocityX[b], 0);
  // With the first tick this makes 39. The explosion must still be there after them and be gone
  // after the 40th.
  w.Ticks(38);
  int concussed[2] = {0, 0};
  // The index is 1 for b and 0 for any other sprite; the amount added is 0 unless the sprite is a
  // or b, so the player's body is not counted.
  for (const auto& c : actorSpyArgs("ConcussSprite")) concussed[c[1] == b] += c[1] == a || c[1] == b;
  EXPECT_EQ(concussed[0], 15) << "concussion while param1 lasts";
  EXPECT_EQ(concussed[1], 15);
  EXPECT_EQ(DamageTo(first, 3).size(), 1u) << "one direct hit in all";
  EXPECT_EQ(sprite[e].statnum, kStatExplode);
  w.Tick();
  EXPECT_EQ(sprite[e].statnum, kStatFree) << "all counters out and no sequence";
}

TEST(Explosions, BlastsTriggerWallsAndSetFire) {
  Scene w;
  // The rooms share the edge at x 4096. LinkWalls must run before the search below, which knows
  // the shared wall by its othersector.
  int east = w.AddRoom(4096, 0, 4096, -32768, 0);
  LinkWalls();
  int shared = -1;
  for (int k = sector[w.room].firstwall; k < sector[w.room].firstwall + 4; k++)
    if (wall[k].othersector == east) shared = k;
  ASSERT_GE(shared, 0);
  XWall* xw = &xwall[dbAllocXWall(shared)];
  // The wall is set to answer shots, and the blast has to set it off just as a shot would.
  xw->onShot(1);
  int d = w.Dude(201, 3600, 2048);
  w.Explosion(4, 3800, 2048, -2000);  // burns: 10
  w.Tick();
  EXPECT_EQ(xw->state(), 1);
  XSprite* xd = &xsprite[sprite[d].extra];
  EXPECT_EQ(xd->burnTimer(), 40 - 4) << "four times the burn time, less this tick's";
  w.Ticks(5);
  // Each tick adds 40 and takes away 4, so after six ticks the timer is 6 * 36 = 216.
  EXPECT_EQ(xd->burnTimer(), 4 * 10 * 6 - 4 * 6) << "more each tick while active";
}

// Every one of eight players is shaken by a blast.
TEST(Explosions, ShakeEveryOneOfEightPlayers) {
  Scene w;
  // The list of connected players is global, so it is saved here and put back at the end for later
  // tests.
  int16_t first = gConnectFirst;
  int16_t next[8];
  std::copy(std::begin(gConnectNext), std::end(gConnectNext), next);
  gConnectFirst = 0;
  for (int p = 0; p < 8; p++) {
    // Links each player to the next, with -1 after the last.
    gConnectNext[p] = int16_t(p < 7 ? p + 1 : -1);
    int body = w.Dude(kDudePlayer1 + p, 500 + p * 400, 3500);
    // Locked, so the blast does not hurt them.
    xsprite[sprite[body].extra].locked(1);
    gPlayerTable[p].spriteIndex = body;
  }
  w.Explosion(1, 2048, 2048, -2000);
  w.Tick();
  for (int p = 0; p < 8; p++) EXPECT_GT(gPlayerTable[p].shake, 0) << "player " << p;
  gConnectFirst = first;
  std::copy(std::begin(next), std::end(next), gConnectNext);
}

TEST(Burning, TimersRunDownAndHurt) {
  Scene w;
  int d = w.Dude(201, 1000, 1000);
  int burner = w.Dude(240, 2000, 1000);
  int thing = w.AddSprite(w.room, 3000, 1000, 0, kStatThing, 400);
  XSprite* xt = w.AddXSprite(thing);
  for (int n : {d, burner}) xsprite[sprite[n].extra].burnTimer(100);
  xsprite[sprite[d].extra].burnSource(int16_t(burner));
  // Less than the 4 that one tick takes off, to show that the timer stops at 0 and does not go
  // below it.
  xt->burnTimer(2);
  w.Tick();
  EXPECT_EQ(xsprite[sprite[d].extra].burnTimer(), 96);
  EXPECT_EQ(xsprite[sprite[burner].extra].burnTimer(), 100) << "the burning kinds burn on";
  EXPECT_EQ(xt->burnTimer(), 0);
  // One tick of burning costs 8 sixteenths, half a point, and is charged to the burn source, not
  // to the victim.
  EXPECT_EQ(DamageTo(d, 1), (std::vector<std::vector<int32_t>>{{burner, d, 1, 8}}));
  EXPECT_EQ(DamageTo(thing, 1).size(), 1u);
}

TEST(ThingTriggers, NearnessPokesAndOwnsALockedPartUnlocks) {
  Scene w;
  int bomb = w.AddSprite(w.room, 1000, 1000, -6000, kStatThing, 401);
  XSprite* xb = w.AddXSprite(bomb);
  xb->proximityTrigger(1);
  int part = w.AddSprite(w.room, 3000, 3000, 0, kStatThing, 425);
  XSprite* xp = w.AddXSprite(part);
  xp->locked(1);
  // For this thing targetX holds the clock time at which the lock comes off.
  xp->targetX(4);
  int far = w.Dude(201, 3000, 1000);
  w.Tick();
  EXPECT_EQ(sprite[bomb].owner, -1) << "no dude near";
  // 800 units away is near enough to set the bomb off; the first dude, 2000 away, was not. The
  // bomb takes the one that came near as its owner.
  int near = w.Dude(201, 1000 + 16 * 50, 1000);
  w.Tick();
  EXPECT_EQ(sprite[bomb].owner, near);
  EXPECT_EQ(xp->locked(), 0) << "unlocked once the clock passed its time";
  (void)far;
}

// A leech next to one dude: whom it picks, given who launched it and the game.
struct LeechCase {
  const char* what;
  int gameType;
  int victim;       // dude type near the leech
  int ownerType;    // 0: no owner; else a player's dude far off that launched it
  int victimTeam, ownerTeam;
  bool picked;
};

// The cases come in close pairs, so a failure points at one condition. Players 232 and 231 on the
// same team make a victim in game type 2 but not in type 3, so the team counts only there. The
// pair 238 and 237 repeats this for the last player slots.
const LeechCase kLeechCases[] = {
    {"a cultist", 0, 201, 0, 0, 0, true},
    {"kind 204", 0, 204, 0, 0, 0, true},
    {"kind 205 passed over", 0, 205, 0, 0, 0, false},
    {"kind 206", 0, 206, 0, 0, 0, true},
    {"kind 218", 0, 218, 0, 0, 0, true},
    {"kind 219 passed over", 0, 219, 0, 0, 0, false},
    {"kind 220 passed over", 0, 220, 0, 0, 0, false},
    {"kind 221", 0, 221, 0, 0, 0, true},
    {"a player in a cooperative game", 1, 232, 0, 0, 0, false},
    {"a player in a free-for-all", 2, 232, 231, 1, 1, true},
    {"a team mate", 3, 232, 231, 1, 1, false},
    {"a team mate of the last player", 3, 238, 237, 3, 3, false},
    {"another team", 3, 232, 231, 0, 1, true},
    {"a monster in a team game", 3, 201, 231, 0, 1, true},
};

TEST(ThingTriggers, TheLeechPicksItsVictim) {
  for (const LeechCase& c : kLeechCases) {
    SCOPED_TRACE(c.what);
    Scene w;
    gGameSettings.gameType = uint8_t(c.gameType);
    // The victim last on the list: the leech takes the last it has not passed over.
    int owner = -1;
    if (c.ownerType) {
      // In the far corner, so the victim is much the nearer of the two.
      owner = w.Dude(c.ownerType, 3900, 3900);
      gPlayerTable[c.ownerType - kDudePlayer1].team = c.ownerTeam;
    }
    int victim = w.Dude(c.victim, 2300, 2048);
    sprite[victim].flags |= 1;
    // Only players have a team entry; for another type the index would fall outside the players'
    // slots.
    if (actIsPlayerType(c.victim)) gPlayerTable[c.victim - kDudePlayer1].team = c.victimTeam;
    int leech = w.AddSprite(w.room, 2048, 2048, -2000, kStatThing, 431);
    XSprite* xl = w.AddXSprite(leech);
    xl->proximityTrigger(1);
    sprite[leech].owner = int16_t(owner);
    gameSrand(5);
    w.Tick();
    EXPECT_EQ(xl->target(), c.picked ? victim : -1);
  }
}

TEST(Traps, TheFlameTrapsReachFollowsItsParameter) {
  Scene w;
  int trap = w.AddSprite(w.room, 1000, 2048, -4000, kStatTrap, 452);
  XSprite* x = w.AddXSprite(trap);
  x->state(1);
  x->param1(10);
  sprite[trap].angle = 0;
  int spikes = w.AddSprite(w.room, 3000, 2048, 0, kStatTrap, 454);
  w.AddXSprite(spikes)->param2(10);
  w.Tick();
  // The reach is param1 times 512: 10 gives 5120, and 3 gives 1536 further down. The tick writes
  // it into the shared vector table, where it stays after the test.
  EXPECT_EQ(gVectorInfo[kVectorFlame].range, 10 << 9);
  auto shots = actorSpyArgs("actTraceVector");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0][0], trap);
  // Argument 3 is the x part of the direction: the cosine of angle 0, cut down to 14 bits.
  EXPECT_EQ(shots[0][3], cosineTable[0] >> 16);
  EXPECT_EQ(shots[0][6], kVectorFlame);
  EXPECT_EQ(CountList(kStatEffect), 2) << "two flames";
  // One at the nozzle and one half a step on (speed 699050 east: 85; both
  // have moved once since), each thrown with its own jitter of under 0x8888 either way.
  std::vector<int32_t> xs, vzs;
  for (int f = statusfirstsprite[kStatEffect]; f >= 0; f = statusnextsprite[f]) {
    xs.push_back(sprite[f].x);
    vzs.push_back(gVelocityZ[f]);
  }
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[1] - xs[0], 85);
  ASSERT_EQ(vzs.size(), 2u);
  // Different speeds show that each flame drew its own jitter.
  EXPECT_NE(vzs[0], vzs[1]);
  for (int32_t vz : vzs) {
    EXPECT_GT(vz, -0x8888);
    EXPECT_LT(vz, 0x8888);
  }
  x->param1(3);
  w.Tick();
  EXPECT_EQ(gVectorInfo[kVectorFlame].range, 3 << 9);
  // Down from 10 by 4 in each of two ticks.
  EXPECT_EQ(xsprite[sprite[spikes].extra].param2(), 2);
  x->state(0);
  w.Tick();
  // Still the two shots of the first two ticks: with its state at 0 the trap did not fire in the
  // third.
  EXPECT_EQ(actorSpyCount("actTraceVector"), 2);
}

TEST(Followers, FollowTheirTargetAndFallApartWhenItDies) {
  Scene w;
  int target = w.Dude(201, 2000, 2000);
  sprite[target].angle = 100;
  gVelocityX[target] = 777;
  int f = w.AddSprite(w.room, 0, 0, 0, kStatFollower, 0);
  XSprite* x = w.AddXSprite(f);
  x->target(target);
  // The goal angle is added to the target's own angle, and targetZ to its height, so the follower
  // keeps its place as the target turns and moves.
  x->goalAngle(512);
  x->targetZ(-1000);
  w.Tick();
  // Read after the tick, since the follower is placed by where the target ended up.
  const SpriteRec& t = sprite[target];
  int a = t.angle + 512;
  int64_t reach = 2 * t.clipradius;
  // Cosines are scaled so that 1 is 1 << 30; adding half of that before the shift rounds to the
  // nearest unit. The y line takes the angle less 512, which turns the cosine into a sine.
  EXPECT_EQ(sprite[f].x, t.x + int32_t((cosineTable[a & 2047] * reach + (1 << 29)) >> 30));
  EXPECT_EQ(sprite[f].y, t.y + int32_t((cosineTable[(a - 512) & 2047] * reach + (1 << 29)) >> 30));
  EXPECT_EQ(sprite[f].z, t.z - 1000);
  EXPECT_EQ(gVelocityX[f], gVelocityX[target]);
  xsprite[sprite[target].extra].health(0);
  // The gibs may be effects or things, so the two lists are counted together.
  int effects = CountList(kStatEffect) + CountList(kStatThing);
  w.Tick();
  EXPECT_EQ(sprite[f].statnum, kStatFree);
  EXPECT_GT(CountList(kStatEffect) + CountList(kStatThing), effects) << "gibs";
}

TEST(DudeContacts, ACerberusRisesAgainAndPlayersRunOutOfAir) {
  Scene w;
  int cerberus = w.Dude(227, 1000, 1000);
  xsprite[sprite[cerberus].extra].health(0);
  // While this sequence runs, the dead dude must stay as it is. Stopping it below stands for its
  // end, and the next tick changes the type to 228 with full health.
  seqStart(4097, kObjSprite, sprite[cerberus].extra, -1);  // its first death just begun
  w.Tick();
  EXPECT_EQ(sprite[cerberus].type, 227) << "not before the death has played";
  seqStop(kObjSprite, sprite[cerberus].extra);  // its first death has played
  w.Tick();
  EXPECT_EQ(sprite[cerberus].type, 228);
  EXPECT_EQ(xsprite[sprite[cerberus].extra].health(), 100 * 16);
  EXPECT_EQ(actorSpyArgs("aiAlertDude").size(), 1u);

  int body = w.Dude(231, 3000, 3000);
  PlayerRecord& p = gPlayerTable[0];
  p.spriteIndex = body;
  p.headUnderwater = 1;
  // Air goes down by 4 a tick, so 8 lasts two ticks. The drowning counter already grows in the
  // tick that reaches 0.
  p.airTime = 8;
  w.Ticks(2);
  EXPECT_EQ(p.airTime, 0);
  EXPECT_EQ(p.drownEffect, 4) << "from the tick the air ran out";
  w.Tick();
  EXPECT_EQ(p.drownEffect, 8);
  p.pack[kPackDivingSuit].percent = 50;
  w.Tick();
  EXPECT_TRUE(p.pack[kPackDivingSuit].on) << "the suit goes on by itself";
  w.Tick();
  // The suit goes on in one tick and the air is back at 1200 in the next.
  EXPECT_EQ(p.airTime, 1200);
}

// Out of air, the counter grows by 4 a tick and the player is hurt with
// chance counter / 2 in 32768: the draw just below and just at it.
TEST(DudeContacts, DrowningHurtsWithChanceHalfTheCounter) {
  // Shows that the draw must be strictly below the chance. If r is 1000, the counter starts at
  // 1996, grows to 2000 and gives a chance of 1000: no harm. In the second pass it starts at 1998
  // and gives 1001, so the player is hurt.
  for (int hurt : {0, 1}) {
    Scene w;
    int body = w.Dude(231, 3000, 3000);
    PlayerRecord& p = gPlayerTable[0];
    p.spriteIndex = body;
    p.headUnderwater = 1;
    p.airTime = 0;
    gameSetRandState(0x1234567);
    const uint32_t start = gameRandState();
    const int32_t r = gameRand();
    const uint32_t afterOne = gameRandState();
    // Keeps the starting counter, 2 * r - 4, above 0.
    ASSERT_GT(r, 4);
    gameSetRandState(start);
    // The 4 taken off here is what the tick adds before it works out the chance.
    p.drownEffect = 2 * (r + hurt) - 4;
    actorSpyReset();
    w.Tick();
    // The damage draws more (its sound); without it the one draw is the chance's.
    if (!hurt) {
      ASSERT_EQ(gameRandState(), afterOne) << "one number drawn in the tick";
    }
    EXPECT_EQ(p.drownEffect, 2 * (r + hurt)) << hurt;
    const auto damage = DamageTo(body, kDamageDrown);
    ASSERT_EQ(damage.size(), size_t(hurt)) << "drawn " << r << ", counter " << p.drownEffect;
    if (hurt) {
      // Three points, in sixteenths.
      EXPECT_EQ(damage[0][3], 48);
    }
  }
}

TEST(DudeContacts, TheDivingSuitGoesOnOnlyOnceTheAirIsBelow1080) {
  Scene w;
  int body = w.Dude(231, 3000, 3000);
  PlayerRecord& p = gPlayerTable[0];
  p.spriteIndex = body;
  p.headUnderwater = 1;
  p.pack[kPackDivingSuit].percent = 50;
  // One tick brings this to exactly 1080, which is not yet below the limit; the second brings it
  // to 1076.
  p.airTime = 1084;
  w.Tick();
  EXPECT_EQ(p.airTime, 1080);
  EXPECT_FALSE(p.pack[kPackDivingSuit].on) << "air enough left";
  w.Tick();
  EXPECT_EQ(p.airTime, 1076);
  EXPECT_TRUE(p.pack[kPackDivingSuit].on);
}

TEST(DudeContacts, ADeadPlayersChokingHandIsLetGoOnEveryMachine) {
  Scene w;
  int body = w.Dude(231, 3000, 3000);
  gPlayerTable[0].spriteIndex = body;
  gPlayerTable[0].chokeHand = 1;
  xsprite[sprite[body].extra].health(0);
  // A draw made for a dead player would shift the random numbers that follow, so the state itself
  // is compared.
  uint32_t before = gameRandState();
  w.Tick();
  EXPECT_EQ(gPlayerTable[0].chokeHand, 0);
  EXPECT_EQ(gameRandState(), before) << "no number drawn for the dead";
}

TEST(DudeTouch, KicksSpikesAndHurtingFloors) {
  Scene w;
  int d = w.Dude(201, 1000, 1000);
  int skull = w.AddSprite(w.room, 1200, 1000, 0, kStatThing, 415);
  w.AddXSprite(skull);
  // Contacts are indexed by the sprite's extra record, not by its sprite number.
  SpriteContact& c = gSpriteContact[sprite[d].extra];
  // A contact holds the kind of thing hit and its index in one number.
  c.moveHit = kHitSprite + skull;
  gameSrand(21);
  // The jitter runs from -85 to 84 angle units: a draw of 0 gives -85 and a draw of 16384 gives 0.
  // The x and y speeds use separate draws, so there are two angles, and they must be drawn in this
  // order.
  int a1 = sprite[d].angle + int((int64_t(gameRand()) * 85) >> 14) - 85;
  int a2 = sprite[d].angle + int((int64_t(gameRand()) * 85) >> 14) - 85;
  gameSrand(21);
  actDudeTouch(d, sprite[d].extra);
  EXPECT_GE(gVelocityX[skull], 600000) << "kicked at the floor speed";
  // A standing kicker kicks at the least speed, 699050, up at half of it.
  EXPECT_EQ(gVelocityX[skull], int32_t((int64_t(699050) * Cos(a1)) >> 30));
  EXPECT_EQ(gVelocityY[skull], int32_t((int64_t(699050) * Cos(a2 - 512)) >> 30));
  // Negative z is up.
  EXPECT_EQ(gVelocityZ[skull], -349525);
  EXPECT_EQ(sprite[skull].flags2, 7);
  // Cleared so that the next call sees only the spikes.
  c.moveHit = 0;
  int spikes = w.AddSprite(w.room, 1000, 1000, -9000, kStatTrap, 454);
  XSprite* xs = w.AddXSprite(spikes);
  xs->state(1);
  // Close to the top on purpose: the touch must leave it at 600.
  xs->param2(598);
  c.ceilingHit = kHitSprite + spikes;
  actorSpyReset();
  actDudeTouch(d, sprite[d].extra);
  EXPECT_EQ(xs->param1(), 1);
  EXPECT_EQ(xs->param2(), 600);
  EXPECT_EQ(DamageTo(d, 2), (std::vector<std::vector<int32_t>>{{d, d, 2, 16}}));
  c.ceilingHit = 0;
  XSector* floor = w.AddXSector(w.room);
  floor->damageType(2);  // burning, amount 1000
  c.floorHit = kHitSector + w.room;
  actorSpyReset();
  actDudeTouch(d, sprite[d].extra);
  // The division comes first and drops the remainder: 4000 / 120 is 33 points, times 16 is 528.
  // The floor's type 2 arrives as damage type 1.
  EXPECT_EQ(DamageTo(d, 1), (std::vector<std::vector<int32_t>>{{d, d, 1, (1000 * 4 / 120) * 16}}));
}

// Standing on a skull kicks it; a player's feet only once in 60 ticks, a
// monster's every time.
TEST(DudeTouch, SteppingOnASkullKicksIt) {
  Scene w;
  int m = w.Dude(201, 1000, 1000);
  int body = w.Dude(231, 3000, 3000);
  gPlayerTable[0].spriteIndex = body;
  int skull = w.AddSprite(w.room, 1200, 1000, 0, kStatThing, 415);
  w.AddXSprite(skull);
  // The speeds are set to 0 first, so that an upward speed afterwards can only come from this
  // kick. The contact is removed again so that it does not act in a later call, and exactly one
  // sound must have been started.
  auto kicked = [&](int by) {
    gVelocityX[skull] = gVelocityY[skull] = gVelocityZ[skull] = 0;
    gSpriteContact[sprite[by].extra].floorHit = kHitSprite + skull;
    actorSpyReset();
    actDudeTouch(by, sprite[by].extra);
    gSpriteContact[sprite[by].extra].floorHit = 0;
    return gVelocityZ[skull] != 0 && actorSpyCount("sfxStartAtPoint") == 1;
  };
  EXPECT_TRUE(kicked(m));
  EXPECT_TRUE(kicked(m)) << "a monster has no gate";
  gLogicClock = 100;
  EXPECT_TRUE(kicked(body));
  EXPECT_EQ(gPlayerTable[0].surfaceGateTime, 160);
  // One tick of the clock before the gate time of 160 the kick is still refused; at 160 itself it
  // is allowed.
  gLogicClock = 159;
  EXPECT_FALSE(kicked(body));
  gLogicClock = 160;
  EXPECT_TRUE(kicked(body));
}

// A player landing on a dude of a stompable kind hurts it for 8; monsters
// stomp no one.
TEST(DudeTouch, APlayerStompsTheStompableKinds) {
  const struct {
    int type;
    bool stomped;
  } kCases[] = {{201, true},  {207, true},  {208, false}, {209, false}, {210, true},  {215, true},
                {216, false}, {217, true},  {218, false}, {219, true},  {229, true},  {230, false},
                {232, true}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.type);
    Scene w;
    int body = w.Dude(231, 1000, 1000);
    gPlayerTable[0].spriteIndex = body;
    // The bottom at 100 puts this dude lower than the player, as z grows downward.
    int under = w.Dude(k.type, 1000, 1000, 100);
    gSpriteContact[sprite[body].extra].floorHit = kHitSprite + under;
    actorSpyReset();
    actDudeTouch(body, sprite[body].extra);
    EXPECT_EQ(DamageTo(under, kDamageBullet).size(), k.stomped ? 1u : 0u);
  }
  // A second scene for the monster's case; those of the loop are already gone.
  Scene w;
  int m = w.Dude(202, 1000, 1000);
  int under = w.Dude(201, 1000, 1000, 100);
  gSpriteContact[sprite[m].extra].floorHit = kHitSprite + under;
  actorSpyReset();
  actDudeTouch(m, sprite[m].extra);
  EXPECT_TRUE(DamageTo(under, kDamageBullet).empty());
}

TEST(DudeTouch, WalkingIntoAHeadOrABurningDude) {
  Scene w;
  int d = w.Dude(201, 1000, 1000);
  SpriteContact& c = gSpriteContact[sprite[d].extra];
  // A head is kicked away and hurt by the fall, from no one.
  int head = w.AddSprite(w.room, 1200, 1000, 0, kStatThing, 427);
  w.AddXSprite(head);
  c.moveHit = kHitSprite + head;
  actorSpyReset();
  actDudeTouch(d, sprite[d].extra);
  // 80 sixteenths are 5 points, with -1 as the source, so the kicker gets no credit.
  EXPECT_EQ(DamageTo(head, kDamageFall), (std::vector<std::vector<int32_t>>{{-1, head, kDamageFall, 80}}));
  EXPECT_EQ(actorSpyArgs("sfxStartAtPoint").size(), 1u);
  EXPECT_EQ(sprite[head].flags2, 7);
  // A burning dude burns the one walking into it and burns down by 4.
  int torch = w.Dude(240, 1300, 1000);
  XSprite* xt = &xsprite[sprite[torch].extra];
  xt->burnTimer(100);
  c.moveHit = kHitSprite + torch;
  actorSpyReset();
  actDudeTouch(d, sprite[d].extra);
  EXPECT_EQ(xt->burnTimer(), 96);
  // The damage is charged to whoever set the torch alight, found through its burn source, and not
  // to the torch itself.
  EXPECT_EQ(DamageTo(d, kDamageBurn),
            (std::vector<std::vector<int32_t>>{{actOwnerCodeSprite(xt->burnSource()), d, kDamageBurn, 8}}));
}

// A busy scene: things falling and sliding, missiles flying, an explosion,
// dudes; its state after n ticks.
uint32_t RunScene(int ticks, uint32_t* rand) {
  Scene w;
  ActorWorld::SetPicture(642, 32, 48);
  XSector* belt = w.AddXSector(w.room);
  belt->scrollSpeed(4);
  belt->scrollAlways(1);
  // Seeded after the room is built, so the things, dudes and missiles that follow draw the same
  // numbers in each run.
  gameSrand(77);
  for (int i = 0; i < 20; i++) {
    int t = actCreateThing(w.room, 300 + i * 170, 500 + (i % 5) * 600, -3000 - i * 400, 404);
    // Speeds run from -90000 to 81000, so things slide both ways and number 10 drops straight
    // down.
    gVelocityX[t] = (i - 10) * 9000;
  }
  for (int i = 0; i < 4; i++) w.Dude(201, 600 + i * 900, 3500);
  int shooter = w.Dude(201, 2048, 2048, -2000);
  xsprite[sprite[shooter].extra].locked(1);  // takes no damage: it shoots to the end
  w.Explosion(2, 2048, 1000, -1000);
  for (int k = 0; k < ticks; k++) {
    // Fires at tick 0 and at each tenth tick after it. Runs of 299 and 300 ticks both launch 30
    // missiles, so they differ by nothing but the last tick.
    if (k % 10 == 0) {
      // The multiplication is done before the mask, which wraps the angle to a full turn of 2048:
      // at k = 60, 2220 becomes 172.
      sprite[shooter].angle = int16_t(k * 37 & 2047);
      actLaunchMissile(shooter, 0, 0, cosineTable[sprite[shooter].angle] >> 16,
                       cosineTable[(sprite[shooter].angle - 512) & 2047] >> 16, 1000, 311);
    }
    w.Tick();
  }
  *rand = gameRandState();
  // Worked out while the scene still stands; its end could change the arrays.
  return ComputeCRC32(sprite, sizeof sprite) ^ ComputeCRC32(gVelocityX, sizeof gVelocityX) ^
         ComputeCRC32(gVelocityZ, sizeof gVelocityZ) ^ ComputeCRC32(xsprite, sizeof xsprite) ^
         ComputeCRC32(gSpriteContact, sizeof gSpriteContact);
}

TEST(Determinism, TheSameSceneTwiceEndsTheSame) {
  uint32_t r1, r2;
  uint32_t a = RunScene(300, &r1);
  uint32_t b = RunScene(300, &r2);
  EXPECT_EQ(a, b);
  // Compared on its own, as a number drawn without effect on any sprite would not show in the
  // hash.
  EXPECT_EQ(r1, r2);
  uint32_t r3;
  // Without this, a hash that did not depend on the scene would pass the checks above.
  EXPECT_NE(RunScene(299, &r3), a) << "the state does change from tick to tick";
}

}  // namespace
