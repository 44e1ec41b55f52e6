// Hit-scans: what they strike, their range, damage, push, fire, splatter and
// the marks they leave by surface; and the missiles' impacts by type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "src/actor_services.h"
#include "src/ai.h"
#include "src/callback.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/support/actor_spy.h"
#include "tests/world/actors/actor_world.h"

namespace {

// Both dudes and things wear this one picture, so setting its entry in gSurfaceOfTile changes the
// surface of every figure in a test at once.
constexpr int kFigure = 3240;
constexpr int kStoneTile = 1;
constexpr int kEastWall = 1;  // of the fixture's room: x = 4096

struct Range : ActorWorld {
  // Order matters here: the figure's tile must exist with non-zero pixels before a shot is fired,
  // and the shooter is placed last, at x 1000 on the line y 2048 along which the tests put their
  // targets.
  Range() {
    // Solid pixels: the hit-scans strike the figures wherever they cross.
    std::memset(tileCreateBlank(kFigure, 32, 48, 0, 0), 1, 32 * 48);
    gSurfaceOfTile[kStoneTile] = 1;
    for (int w = 0; w < 4; w++) wall[w].picnum = kStoneTile;
    shooter = Dude(201, 1000, 2048);
  }
  // The tile is dropped with the world, so the next Range builds its own solid picture again.
  ~Range() { tileEvict(kFigure); }
  // Health counts in sixteenths of a point, so 4000 is 250 points, enough for a figure to outlast
  // the repeated shots of a test. A player type is also entered in gPlayerTable at type -
  // kDudePlayer1, since damage and power-ups go through that slot.
  int Dude(int type, int32_t x, int32_t y) {
    int n = AddStanding(room, x, y, 0, kStatDude, type, kFigure);
    AddXSprite(n)->health(4000);
    sprite[n].flags = 0x1101;
    aiPrepareDude(n);
    if (actIsPlayerType(type)) gPlayerTable[type - kDudePlayer1].spriteIndex = n;
    return n;
  }
  // Takes health and flags from gThingInfo instead of fixed numbers. The start health is cut to
  // its low byte and shifted by 4 to turn whole points into sixteenths.
  int Thing(int type, int32_t x, int32_t y) {
    int n = AddStanding(room, x, y, 0, kStatThing, type, kFigure);
    XSprite* x_ = AddXSprite(n);
    x_->health(actHealthField((gThingInfo[type - kThingBase].startHealth & 0xFF) << 4));
    actSetFlags2(n, gThingInfo[type - kThingBase].thingFlags);
    sprite[n].flags = 0x101;
    return n;
  }
  // East, level, at the height of the figures' middle.
  void Fire(int vectorType, int from = -1) {
    // A negative from selects the shooter. The direction (16384, 0, 0) has no y or z part, so the
    // shot stays on the shooter's y, raised by 4000 because negative z is up.
    actTraceVector(from < 0 ? shooter : from, 0, -4000, 16384, 0, 0, vectorType);
  }
  int shooter;
};

// The sprite must already have an extra record, since extra is used as an index without a check.
XSprite* X(int n) { return &xsprite[sprite[n].extra]; }

// A copy of type and x taken at the time of the call. The sprite index still refers to the live
// sprite, so it serves for releasing it or reading its other fields.
struct Effect {
  int type;
  int32_t x;
  int sprite;
};
// Walks the effect list to its end before returning, so callers can release sprites while looping
// over the result. Sorting by type makes expectations independent of spawn order; effects of equal
// type come in no fixed order.
std::vector<Effect> Effects() {
  std::vector<Effect> out;
  for (int n = statusfirstsprite[kStatEffect]; n >= 0; n = statusnextsprite[n]) out.push_back({sprite[n].type, sprite[n].x, n});
  std::sort(out.begin(), out.end(), [](const Effect& a, const Effect& b) { return a.type < b.type; });
  return out;
}

std::vector<int> EffectTypes() {
  std::vector<int> out;
  for (const Effect& e : Effects()) out.push_back(e.type);
  return out;
}

// Picks the fourth argument of each recorded call, the sound number, in call order since the last
// spy reset.
std::vector<int32_t> PointSounds() {
  std::vector<int32_t> out;
  for (const auto& a : actorSpyArgs("sfxStartAtPoint")) out.push_back(a[3]);
  return out;
}

// ---- Hit-scans --------------------------------------------------------------------

TEST(HitScan, StrikesTheNearestSpriteThatTakesHitsElseTheWall) {
  Range w;
  // Both stand on the line of fire, so only distance decides between them at first, and then flag
  // 0x100 once it is cleared on the nearer one.
  int near = w.Dude(201, 2000, 2048), far = w.Dude(201, 3000, 2048);
  w.Fire(2);
  // The recorded arguments are source, target, damage type and amount. The amount is in
  // sixteenths: 7 * 16 = 112.
  EXPECT_EQ(actorSpyArgs("actApplyDamage"), (std::vector<std::vector<int32_t>>{{w.shooter, near, 2, 7 * 16}}));
  // Without flag 0x100 a sprite is not in the hit-scans' clip mask.
  sprite[near].flags &= ~0x100;
  actorSpyReset();
  w.Fire(2);
  EXPECT_EQ(actorSpyArgs("actApplyDamage"), (std::vector<std::vector<int32_t>>{{w.shooter, far, 2, 7 * 16}}));
  sprite[far].flags &= ~0x100;
  actorSpyReset();
  // Effects of the two earlier shots are released first, so the lists checked below hold just what
  // the wall shot raised.
  for (const Effect& e : Effects()) EffectPool::Release(e.sprite);
  w.Fire(2);
  EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
  // Stone under vector 2: a hole laid flat on the wall, two puffs, a sound,
  // a little short of the hit.
  EXPECT_EQ(EffectTypes(), (std::vector<int>{5, 7, 43}));
  for (const Effect& e : Effects()) EXPECT_EQ(e.x, 4096 - 16);
  // Index 2 is the hole because Effects sorts by type and 43 is the highest of the three.
  const SpriteRec& hole = sprite[Effects()[2].sprite];
  EXPECT_EQ(hole.flags & 0x10, 0x10);
  // A full circle is 2048, so 512 is a quarter turn from the wall's heading, and the mask wraps
  // the sum back into 0 to 2047.
  EXPECT_EQ(hole.angle, (WallHeading(kEastWall) + 512) & 2047);
  EXPECT_EQ(PointSounds(), (std::vector<int32_t>{510}));
}

// The puffs and dust a shot raises in front of its target do not shield
// it: the next shot strikes the target again.
TEST(HitScan, PassesThroughTheFreshPuffsOfTheLastShot) {
  Range w;
  gSurfaceOfTile[kFigure] = 6;  // flesh: two puffs
  int target = w.Dude(203, 3000, 2048);
  w.Fire(2);
  ASSERT_EQ(actorSpyCount("actApplyDamage"), 1);
  std::vector<Effect> puffs = Effects();
  ASSERT_FALSE(puffs.empty()) << "the shot raised puffs";
  // What solid() must put back: the tile number and the size it had before being blanked to 32 by
  // 48.
  struct Kept {
    int tile;
    int16_t width, height;
  };
  std::vector<Kept> kept;
  // Solid pictures as big as the figure, the target's included (the shot
  // woke it into another frame): only the puffs' flags may let the next
  // shot through.
  auto solid = [&](int tile) {
    // A tile already blanked is skipped. Saving it twice would record 32 by 48 as its original
    // size and restore the wrong one at the end.
    if (tile == kFigure || std::any_of(kept.begin(), kept.end(), [&](const Kept& k) { return k.tile == tile; })) return;
    kept.push_back({tile, tilewidth[tile], tileheight[tile]});
    std::memset(tileCreateBlank(tile, 32, 48, 0, 0), 1, 32 * 48);
  };
  // Done after the first shot, because only then is the target's current frame known.
  solid(sprite[target].picnum);
  for (const Effect& e : puffs) {
    solid(sprite[e.sprite].picnum);
    sprite[e.sprite].scalex = sprite[e.sprite].scaley = 64;
    sprite[e.sprite].z = sprite[w.shooter].z - 4000;  // centred on the shots' line
  }
  actorSpyReset();
  w.Fire(2);
  EXPECT_EQ(actorSpyArgs("actApplyDamage"), (std::vector<std::vector<int32_t>>{{w.shooter, target, 2, 7 * 16}}));
  // The sizes are global and outlast the fixture, so they are written back after eviction to leave
  // later tests the tiles they expect.
  for (const Kept& k : kept) {
    tileEvict(k.tile);
    tilewidth[k.tile] = k.width;
    tileheight[k.tile] = k.height;
  }
}

TEST(HitScan, NothingAtOrBeyondTheRange) {
  Range w;
  w.Fire(1);  // no range
  // The distances below are measured from where the trace really ended, not from the wall's
  // nominal 4096, so that the boundary is exact to one unit.
  int32_t wallX = gTraceHit.hitx;
  for (const Effect& e : Effects()) EffectPool::Release(e.sprite);
  actorSpyReset();
  // Vector 0 reaches 1152.
  sprite[w.shooter].x = wallX - 1152;
  // At exactly 1152 the shot leaves nothing, while at 1151 it marks the wall: the range itself is
  // excluded.
  w.Fire(0);
  EXPECT_TRUE(Effects().empty());
  EXPECT_TRUE(PointSounds().empty());
  sprite[w.shooter].x = wallX - 1151;
  w.Fire(0);
  EXPECT_EQ(EffectTypes(), (std::vector<int>{5, 43}));
  EXPECT_EQ(PointSounds(), (std::vector<int32_t>{500}));
  int target = w.Dude(201, 3000, 2048);
  // 1300 lies beyond the reach of 1152 and 1000 within it, each with about 150 units to spare, so
  // the figure's own width does not matter.
  sprite[w.shooter].x = 3000 - 1300;
  actorSpyReset();
  w.Fire(0);
  EXPECT_EQ(actorSpyCount("actApplyDamage"), 0) << "out of reach";
  sprite[w.shooter].x = 3000 - 1000;
  w.Fire(0);
  EXPECT_EQ(actorSpyArgs("actApplyDamage")[0][1], target);
}

TEST(HitScan, TheFirstVectorHalvesItsDamageOnAllButPlayers) {
  Range w;
  // One dude, one thing and one player, each 800 units from the shooter and so inside vector 0's
  // reach of 1152.
  for (int type : {201, 404, 231}) {
    SCOPED_TRACE(type);
    int t = type >= kThingBase ? w.Thing(type, 1800, 2048) : w.Dude(type, 1800, 2048);
    actorSpyReset();
    w.Fire(0);
    auto calls = actorSpyArgs("actApplyDamage");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], t);
    // 17 points are 272 sixteenths. A player takes them whole, the others 17 * 8 = 136.
    EXPECT_EQ(calls[0][3], actIsPlayerType(type) ? 17 * 16 : 17 * 8);
    // Each target stands in the same place, so the last one is taken out of the hit-scans' way
    // before the next is made.
    sprite[t].flags &= ~0x100;
  }
}

TEST(HitScan, PushesByImpulseOverMass) {
  Range w;
  int pot = w.Thing(404, 2000, 2048);  // mass 150
  w.Fire(3);                             // impulse 65536
  // 65536 * 256 / 150 gives 111848, and scaling by the direction 16384 / 65536 leaves 27962. The
  // 64-bit product is needed: with mass 70 below, 16384 * 239674 no longer fits in 32 bits.
  EXPECT_EQ(gVelocityX[pot], int32_t((16384 * (int64_t(65536) * 256 / 150)) >> 16));
  EXPECT_EQ(gVelocityY[pot], 0);
  sprite[pot].flags &= ~0x100;
  int dude = w.Dude(201, 2500, 2048);  // mass 70
  w.Fire(3);
  EXPECT_EQ(gVelocityX[dude], int32_t((16384 * (int64_t(65536) * 256 / 70)) >> 16));
  sprite[dude].flags &= ~0x100;
  int still = w.Dude(201, 3000, 2048);
  w.Fire(7);  // no impulse
  EXPECT_EQ(gVelocityX[still], 0);
}

TEST(HitScan, FlameSetsThingsAndDudesBurning) {
  Range w;
  int barrel = w.Thing(400, 2000, 2048);
  // Each flame hit adds 15 to the timer, so two give 30. From 1195 the sum would be 1210 and is
  // held at 1200.
  w.Fire(kVectorFlame);
  EXPECT_EQ(X(barrel)->burnTimer(), 15);
  EXPECT_EQ(X(barrel)->burnSource(), actOwnerCode(w.shooter));
  // Counts the burning callbacks scheduled for one sprite. The spy is not reset between the shots,
  // so the count is a running total and must stay at 1 after the second.
  auto burning = [&](int n) {
    int k = 0;
    for (const auto& a : actorSpyArgs("evqScheduleCallback")) k += a[0] == n && a[3] == kCallbackBurning;
    return k;
  };
  EXPECT_EQ(burning(barrel), 1);
  w.Fire(kVectorFlame);
  EXPECT_EQ(X(barrel)->burnTimer(), 30);
  EXPECT_EQ(burning(barrel), 1) << "only a sprite not yet burning gets the callback";
  X(barrel)->burnTimer(1195);
  w.Fire(kVectorFlame);
  EXPECT_EQ(X(barrel)->burnTimer(), 1200) << "a thing burns at most 1200";
  sprite[barrel].flags &= ~0x100;
  int dude = w.Dude(201, 2500, 2048);
  X(dude)->burnTimer(2395);
  w.Fire(kVectorFlame);
  // Dudes have a higher limit than things: 2395 + 15 = 2410 is held at 2400.
  EXPECT_EQ(X(dude)->burnTimer(), 2400);
}

TEST(HitScan, APowerUpTurnsTheShotBackOnItsShooter) {
  Range w;
  gSurfaceOfTile[kFigure] = 4;
  int body = w.Dude(231, 2000, 2048);
  // The body is of type 231 and so sits in player slot 0, the slot whose power-up is switched on
  // here.
  gPlayerTable[0].powerupTime[24] = 400;
  w.Fire(2);
  EXPECT_EQ(actorSpyArgs("actApplyDamage"),
            (std::vector<std::vector<int32_t>>{{w.shooter, w.shooter, 2, 7 * 16}}));
  EXPECT_EQ(actorSpyCount("playerDamage"), 0);
  // Flesh under vector 2: a splatter and its sound, at the shooter.
  int splatters = 0;
  for (const Effect& e : Effects())
    if (e.type == 0) {
      splatters++;
      // The splatter lies 128 units west of the shooter, at 872 for a shooter at 1000: the 16 held
      // back from a hit, as at the wall, and 112 more.
      EXPECT_EQ(e.x, sprite[w.shooter].x - 16 - 112);
    }
  EXPECT_EQ(splatters, 1);
  EXPECT_EQ(PointSounds(), (std::vector<int32_t>{513}));
  // The counter-check: with the power-up gone the same shot reaches the player, which shows that
  // nothing else was turning it back.
  gPlayerTable[0].powerupTime[24] = 0;
  actorSpyReset();
  w.Fire(2);
  EXPECT_EQ(actorSpyArgs("playerDamage").size(), 1u);
  (void)body;
}

TEST(HitScan, ASkyTakesNoMark) {
  Range w;
  sector[w.room].ceilpicnum = kStoneTile;
  // Steeply upward, as negative z is up, so the shot meets the ceiling before the east wall. An
  // ordinary stone ceiling gives the puffs and sound of a wall but no hole, type 43.
  auto up = [&] { actTraceVector(w.shooter, 0, -4000, 2000, 0, -30000, 2); };
  up();
  EXPECT_EQ(EffectTypes(), (std::vector<int>{5, 7}));
  EXPECT_EQ(PointSounds(), (std::vector<int32_t>{510}));
  for (const Effect& e : Effects()) EffectPool::Release(e.sprite);
  actorSpyReset();
  // Bit 1 of the ceiling flags makes it a sky. The picture stays stone, so the bit alone must
  // suppress the effects.
  sector[w.room].ceilflags |= 1;
  up();
  EXPECT_TRUE(Effects().empty());
  EXPECT_TRUE(PointSounds().empty());
}

TEST(HitScan, SurfacesAndDamageTypesOutsideTheirTablesDoNothing) {
  Range w;
  // kSurfMax is one past the last valid surface, so the lookup has to be refused rather than made.
  gSurfaceOfTile[kStoneTile] = kSurfMax;  // a damaged surface file
  w.Fire(2);
  EXPECT_TRUE(Effects().empty());
  EXPECT_TRUE(PointSounds().empty());
  w.Dude(201, 2000, 2048);
  actorSpyReset();
  w.Fire(19);  // no damage type
  EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
}

TEST(HitScan, AStruckDudeSplattersTheWallBehindIt) {
  Range w;
  int dude = w.Dude(201, 3400, 2048);
  xsprite[sprite[dude].extra].target(w.shooter);  // already on the shooter: the AI draws nothing
  // A seed whose first draw after the damage passes vector 3's chance.
  int32_t seed = 1;
  // Tries seeds until the first draw is below 8192. Draws run from 0 to 32767, so about one seed
  // in four will do.
  for (;; seed++) {
    gameSrand(seed);
    if (gameRand() < 16384 / 2) break;
  }
  // The search used up a draw, so the generator is seeded again for the shot to see that same
  // first value.
  gameSrand(seed);
  w.Fire(3);
  std::vector<Effect> splats;
  for (const Effect& e : Effects())
    if (e.type == 34 || e.type == 35) splats.push_back(e);
  ASSERT_EQ(splats.size(), 1u);
  const SpriteRec& s = sprite[splats[0].sprite];
  EXPECT_EQ(gVelocityZ[splats[0].sprite], 0x2222) << "slides down the wall";
  EXPECT_EQ(s.flags & 0x10, 0x10);
  EXPECT_EQ(s.angle, (WallHeading(kEastWall) + 512) & 2047);
  // The mark must lie beyond the dude as seen from the shooter, on the wall and not on the body.
  EXPECT_GT(s.x, sprite[dude].x);
  // The chance missed: no splatter.
  for (;; seed++) {
    gameSrand(seed);
    if (gameRand() >= 16384 / 2) break;
  }
  for (const Effect& e : Effects()) EffectPool::Release(e.sprite);
  gameSrand(seed);
  w.Fire(3);
  for (const Effect& e : Effects()) EXPECT_TRUE(e.type != 34 && e.type != 35) << e.type;
}

// ---- Missile impacts ---------------------------------------------------------------------

struct Shot {
  int missile;
  int launcher;
  int target;
};

// A missile of the type launched by a dude, striking the target (a sprite),
// or a wall when target is -1.
Shot Strike(Range& w, int type, int target, int kind = kTraceSprite) {
  // Placed at x 1900, just short of the targets at 2000. The impact is called directly, so the
  // missile does not have to fly there.
  int m = w.AddSprite(w.room, 1900, 2048, -6144, kStatMissile, type);
  w.AddXSprite(m);
  // Both flag bits are set on purpose, so that a test can see the impact clear them.
  sprite[m].flags = 0x101;
  // Damage is credited through the owner, so the recorded source is the shooter and not the
  // missile.
  actPropagateOwner(m, w.shooter);
  // Starts with only the sector filled in; the kind then adds the sprite or the wall. Floor and
  // ceiling hits need nothing more.
  gTraceHit = {int16_t(w.room), -1, -1, sprite[m].x, sprite[m].y, sprite[m].z};
  if (kind == kTraceSprite)
    gTraceHit.hitsprite = int16_t(target);
  else if (kind == kTraceWall || kind == kTraceMasked)
    gTraceHit.hitwall = kEastWall;
  // Reset right before the impact, so the recorded calls are the impact's own and not those of the
  // setup.
  actorSpyReset();
  actImpactMissile(m, kind);
  return {m, w.shooter, target};
}

// A change of list is queued in gPost and not made at once, so the tests look here instead of at
// statnum. Gives the first entry for the sprite, or -1 when none is queued.
int QueuedFor(int n) {
  for (int i = 0; i < gPostCount; i++)
    if (gPost[i].nSprite == n) return gPost[i].nStatus;
  return -1;
}

struct ImpactCase {
  int type;
  int damageType;  // -1 none
  // For type 305, base 800 and spread 50 allow 800 to 800 + 16 * 49 = 1584 in steps of 16. A
  // spread of 1 means a fixed amount.
  int base, spread;  // amount = base + 16 x (0 .. spread - 1)
  int fate;          // the list it is queued for, -1 stays a missile
};

const ImpactCase kImpacts[] = {
    {300, kDamageSpirit, 160, 10, kStatDebris}, {302, kDamageTesla, 2512, 1, kStatFree},
    {303, -1, 0, 0, kStatExplode},              {304, kDamageBurn, 8, 1, -1},
    {305, kDamageBullet, 800, 50, kStatExplode}, {306, kDamageTesla, 240, 10, kStatFree},
    {307, kDamageSpirit, 400, 10, kStatDebris}, {308, kDamageBurn, 8, 1, -1},
    {309, kDamageBullet, 240, 7, kStatFree},     {310, kDamageFall, 160, 10, kStatFree},
    {311, kDamageSpirit, 400, 20, kStatFree},   {312, kDamageBullet, 800, 50, kStatExplode},
    {316, kDamageSpirit, 48, 3, kStatFree},     {317, kDamageSpirit, 96, 6, kStatFree},
};

TEST(Impact, EachMissileTypeDealsItsDamageAndEndsItsWay) {
  for (const ImpactCase& c : kImpacts) {
    SCOPED_TRACE(c.type);
    // A fresh world for each type, so that no queue entry, call or wounded target carries over to
    // the next case.
    Range w;
    int target = w.Dude(201, 2000, 2048);
    Shot s = Strike(w, c.type, target);
    auto calls = actorSpyArgs("actApplyDamage");
    if (c.damageType < 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0][0], s.launcher);
      EXPECT_EQ(calls[0][1], target);
      EXPECT_EQ(calls[0][2], c.damageType);
      int extra = calls[0][3] - c.base;
      // The roll is random, so the check is on range and step: for type 300 the amount may be 160,
      // 176 and so on up to 304.
      EXPECT_TRUE(extra >= 0 && extra < 16 * c.spread && extra % 16 == 0) << calls[0][3];
    }
    EXPECT_EQ(QueuedFor(s.missile), c.fate);
    EXPECT_EQ(sprite[s.missile].flags & 0x101, 0) << "no longer blocks or takes hit-scans";
  }
}

TEST(Impact, FireMissilesBurnTwiceAndExplode) {
  for (int type : {313, 314}) {
    SCOPED_TRACE(type);
    Range w;
    int target = w.Dude(201, 2000, 2048);
    Shot s = Strike(w, type, target);
    auto calls = actorSpyArgs("actApplyDamage");
    ASSERT_EQ(calls.size(), 2u);
    // The direct hit comes first, with its own damage type and amount for each missile; the second
    // call is of type kDamageBullet.
    EXPECT_EQ(calls[0], (std::vector<int32_t>{s.launcher, target, type == 313 ? 1 : 5, type == 313 ? 8 : 12}));
    EXPECT_EQ(calls[1][2], kDamageBullet);
    EXPECT_EQ(X(target)->burnTimer(), type == 313 ? 16 + 4 * 2 : 32);
    EXPECT_EQ(QueuedFor(s.missile), kStatExplode);
    EXPECT_EQ(sprite[s.missile].type, 3);
  }
}

TEST(Impact, FireMissilesSurviveWallsAndSetSpritesBurning) {
  for (int type : {304, 308}) {
    SCOPED_TRACE(type);
    Range w;
    // The target is made only after these three kinds, so no figure is there to be hurt by them.
    for (int kind : {kTraceWall, kTraceFloor, kTraceCeiling}) {
      Shot s = Strike(w, type, -1, kind);
      EXPECT_EQ(QueuedFor(s.missile), -1);
      EXPECT_EQ(sprite[s.missile].statnum, kStatMissile);
      EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
    }
    int target = w.Dude(201, 2000, 2048);
    Strike(w, type, target);
    EXPECT_EQ(X(target)->burnTimer(), 16 + 4 * 2) << "difficulty 2";
    EXPECT_EQ(actorSpyArgs("evqScheduleCallback")[0], (std::vector<int32_t>{target, kObjSprite, 0, kCallbackBurning}));
  }
}

TEST(Impact, AFlareSticksInFleshAndBreaksOnAnythingElse) {
  Range w;
  int target = w.Dude(201, 2000, 2048);
  Shot s = Strike(w, 301, target);
  EXPECT_EQ(X(target)->burnTimer(), 480 + 480) << "a burnable target: the hit's and the small blast's";
  EXPECT_EQ(QueuedFor(s.missile), kStatFree) << "no flesh: it breaks up";
  // Compares against a list of the same length filled with 28, so any number of pieces passes. An
  // empty list would pass too, hence the check that follows.
  EXPECT_EQ(EffectTypes(), std::vector<int>(EffectTypes().size(), 28)) << "gib type 17";
  EXPECT_FALSE(EffectTypes().empty());
  gSurfaceOfTile[kFigure] = 4;
  int victim = w.Dude(201, 2500, 2048);
  s = Strike(w, 301, victim);
  EXPECT_EQ(QueuedFor(s.missile), kStatFollower);
  const SpriteRec& m = sprite[s.missile];
  EXPECT_EQ(m.picnum, 2123);
  // The flare keeps its host in target, and its height and bearing relative to the host, the
  // bearing less the host's own angle, so that its place can be worked out again when the host
  // moves or turns.
  EXPECT_EQ(X(s.missile)->target(), victim);
  EXPECT_EQ(X(s.missile)->targetZ(), m.z - sprite[victim].z);
  EXPECT_EQ(X(s.missile)->goalAngle(), (vectorangle(m.x - sprite[victim].x, m.y - sprite[victim].y) - sprite[victim].angle) & 2047);
  // Lets the queued move to the follower list take effect before the host is disturbed.
  w.Tick();
  // The host walks only as pushed here: no burning hurts it into a dodge.
  X(victim)->burnTimer(0);
  aiEnterState(&sprite[victim], X(victim), &genericIdle);
  gVelocityX[victim] = 200 << 12;
  sprite[victim].x += 300;
  w.Tick();
  EXPECT_EQ(sprite[s.missile].statnum, kStatFollower);
  EXPECT_EQ(gVelocityX[s.missile], gVelocityX[victim]) << "it moves with its host";
}

TEST(Impact, TheSpiritMissileDealsARandomDamageType) {
  std::set<int> types;
  for (int32_t seed = 1; seed <= 30; seed++) {
    Range w;
    int target = w.Dude(201, 2000, 2048);
    gameSrand(seed);
    // Replays the impact's two draws in order, type first and then amount. Each maps to 0 through
    // 6: a draw of 16384 gives 3, which as an amount is 112 + 48 = 160.
    int type = (gameRand() * 7) >> 15, amount = 112 + 16 * ((gameRand() * 7) >> 15);
    // Seeding again makes the impact draw the same two values that were just predicted.
    gameSrand(seed);
    Shot s = Strike(w, 315, target);
    EXPECT_EQ(actorSpyArgs("actApplyDamage")[0], (std::vector<int32_t>{s.launcher, target, type, amount}));
    EXPECT_EQ(QueuedFor(s.missile), 0);
    EXPECT_EQ(sprite[s.missile].type, 0);
    types.insert(type);
  }
  // With seven possible types, thirty seeds must turn up at least five, which rules out a type
  // that is in fact fixed.
  EXPECT_GE(types.size(), 5u);
}

TEST(Impact, TheLeechHealsItsLauncherUpToItsStartHealth) {
  struct Case {
    int before, after;  // the launcher's health, whole points (start 40)
  };
  // Health rises by 10 points: 20 becomes 30, 35 stops at the start health of 40, and a full
  // launcher gains nothing. One at 0 stays at 0, so the leech does not revive the dead.
  for (Case c : {Case{20, 30}, Case{35, 40}, Case{40, 40}, Case{0, 0}}) {
    SCOPED_TRACE(c.before);
    Range w;
    X(w.shooter)->health(c.before * 16);
    int target = w.Dude(201, 2000, 2048);
    Strike(w, 300, target);
    EXPECT_EQ(X(w.shooter)->health(), c.after * 16);
  }
  // Only a struck dude feeds it.
  Range w;
  X(w.shooter)->health(20 * 16);
  Strike(w, 300, -1, kTraceWall);
  EXPECT_EQ(X(w.shooter)->health(), 20 * 16);
}

TEST(Impact, ResolvingAHitGivesTheStruckObject) {
  Range w;
  int t = w.Dude(201, 2000, 2048);
  // Sector, wall and sprite are all filled in, so only the kind passed can decide which of them is
  // returned; the others must come back as -1.
  TraceHit hit = {int16_t(w.room), kEastWall, int16_t(t), 0, 0, 0};
  ResolvedHit h = actResolveHit(kTraceSprite, &hit);
  EXPECT_EQ(h.nSprite, t);
  EXPECT_EQ(h.pXSprite, X(t));
  EXPECT_EQ(h.nWall, -1);
  // A masked wall resolves like a wall. Its record is null because this wall has none.
  h = actResolveHit(kTraceMasked, &hit);
  EXPECT_EQ(h.nWall, kEastWall);
  EXPECT_EQ(h.pXWall, nullptr);
  EXPECT_EQ(h.nSprite, -1);
  h = actResolveHit(kTraceFloor, &hit);
  EXPECT_EQ(h.nSector, w.room);
  EXPECT_EQ(h.pSector, &sector[w.room]);
  EXPECT_EQ(h.pXSector, nullptr) << "the room has no record";
  h = actResolveHit(kTraceNone, &hit);
  EXPECT_EQ(h.nSprite, -1);
  EXPECT_EQ(h.nWall, -1);
  EXPECT_EQ(h.nSector, -1);
}

TEST(Impact, DecalsStayOffDoorsAndFlaggedWalls) {
  Range w;
  EXPECT_TRUE(actWallAcceptsDecal(kEastWall));
  // Each reason for refusal is set alone and cleared before the next, so each is shown to be
  // enough by itself.
  wall[kEastWall].flags = 0x4000;
  EXPECT_FALSE(actWallAcceptsDecal(kEastWall));
  wall[kEastWall].flags = 0;
  wall[kEastWall].type = 505;
  EXPECT_FALSE(actWallAcceptsDecal(kEastWall));
  wall[kEastWall].type = 0;
  int east = w.AddRoom(4096, 0, 4096, -32768, 0);
  sector[east].type = 600;
  // Here the wall has neither flag nor type; the refusal comes from the sector behind it, whose
  // type is 600.
  wall[kEastWall].othersector = int16_t(east);
  EXPECT_FALSE(actWallAcceptsDecal(kEastWall));
}

}  // namespace
