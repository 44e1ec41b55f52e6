// Movement on small built maps: things falling, bouncing and sliding, the
// bounce helpers, dudes against walls and stairs, landing, buoyancy, water
// portals for dudes and missiles.
#include <gtest/gtest.h>

#include <vector>

#include "src/actor_services.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/world/actors/actor_world.h"
#include "tests/support/actor_spy.h"
#include "tests/support/world_builder.h"

namespace {

constexpr int kPot = 642;      // thing 404's picture
constexpr int kFigure = 3240;  // a dude's picture
constexpr int32_t kHalf = 24 * 64 * 4;  // half the height of a 48-high picture at scale 64

struct Things : ActorWorld {
  Things() {
    SetPicture(kPot, 32, 48);
    SetPicture(kFigure, 32, 48);
  }
  // A pot (thing 404: elasticity 1/2, landing tolerance 80) standing with its
  // bottom at bottom.
  int Pot(int32_t x, int32_t y, int32_t bottom, int nSector = 0) {
    int n = AddStanding(nSector, x, y, bottom, kStatThing, 404, kPot);
    AddXSprite(n)->health(400);
    sprite[n].clipradius = 32;
    sprite[n].flags2 = 3;
    return n;
  }
  int Dude(int type, int32_t x, int32_t y, int32_t bottom, int nSector = 0) {
    int n = AddStanding(nSector, x, y, bottom, kStatDude, type, kFigure);
    AddXSprite(n)->health(640);
    sprite[n].clipradius = uint8_t(gDudeInfo[type - kDudeBase].clipDist);
    aiPrepareDude(n);
    return n;
  }
};

TEST(ThingPhysics, LandingReboundsByTheElasticityAndHurtsAboveTheTolerance) {
  struct Case {
    int32_t vz, rebound;
    bool hurt, rests;
  } cases[] = {
      {0x100000, -0x80000, true, false},  // lost 0x80000: (lost^2 >> 30) - 80 = 176
      {0x40000, -0x20000, false, false},  // lost 0x20000: 16, below the tolerance
      {0x18000, 0, false, true},          // rebound below 0x10000 on a still floor
      {0x20000, -0x10000, false, false},  // rebound of just 0x10000: bounces on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vz);
    Things w;
    int n = w.Pot(2048, 2048, -1);
    gVelocityZ[n] = c.vz;
    sprite[n].flags2 |= kPhysFalling;
    actorSpyReset();
    EXPECT_EQ(actMoveThing(n), kHitSector + w.room);
    EXPECT_EQ(gVelocityZ[n], c.rebound);
    EXPECT_EQ(SpriteBottom(n), 0) << "on the floor";
    EXPECT_EQ(gSpriteContact[sprite[n].extra].floorHit, kHitSector + w.room);
    if (c.hurt) {
      EXPECT_EQ(actorSpyArgs("actApplyDamage"), (std::vector<std::vector<int32_t>>{{n, n, 0, 176}}));
      EXPECT_EQ(xsprite[sprite[n].extra].health(), 400 - 176) << "its plain factor is 256";
    } else {
      EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
    }
    EXPECT_EQ((sprite[n].flags2 & kPhysFalling) == 0, c.rests);
  }
}

// A skull clatters and a head thuds (and is hurt by the fall) on a hard
// landing only.
TEST(ThingPhysics, SkullsAndHeadsSoundOnAHardLanding) {
  struct Case {
    int type;
    int32_t vz;
    int sound;  // -1: none
  };
  // A skull keeps 3/4 across the bounce: 0xAAAAA leaves exactly 0x80000 up,
  // still quiet; 0xAAAAC one more.
  const Case kCases[] = {{415, 0x200000, 374}, {427, 0x200000, 607}, {415, 0x40000, -1},
                         {427, 0x40000, -1},   {415, 0xAAAAA, -1},   {415, 0xAAAAC, 374}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.type << " at " << k.vz);
    Things w;
    int n = w.Pot(2048, 2048, -1);
    sprite[n].type = int16_t(k.type);
    gVelocityZ[n] = k.vz;
    sprite[n].flags2 |= kPhysFalling;
    actorSpyReset();
    actMoveThing(n);
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(sounds.size(), k.sound < 0 ? 0u : 1u);
    if (k.sound >= 0) {
      EXPECT_EQ(sounds[0][1], k.sound);
    }
    int falls = 0;
    for (const auto& a : actorSpyArgs("actApplyDamage"))
      if (a == std::vector<int32_t>{-1, n, kDamageFall, 80}) falls++;
    EXPECT_EQ(falls, k.type == 427 && k.sound >= 0 ? 1 : 0);
  }
}

TEST(ThingPhysics, OnAMovingFloorAThingNeverRests) {
  Things w;
  int n = w.Pot(2048, 2048, -1);
  gSectorFloorVel[w.room] = 0x100;
  gVelocityZ[n] = 0x18000;
  actMoveThing(n);
  EXPECT_EQ(gVelocityZ[n], -((0x18000 - 0x100) / 2)) << "bounced relative to the floor";
  EXPECT_TRUE(sprite[n].flags2 & kPhysFalling);
}

// A thing let go in the air drops 455 in its first move and gains 58254.
TEST(ThingPhysics, TheFirstMoveOfAFall) {
  Things w;
  int n = w.Pot(2048, 2048, -20000);
  int32_t z = sprite[n].z;
  actMoveThing(n);
  EXPECT_EQ(sprite[n].z, z + 455);
  EXPECT_EQ(gVelocityZ[n], 58254);
  actMoveThing(n);
  EXPECT_EQ(sprite[n].z, z + 455 + (58254 >> 8) + 455);
  EXPECT_EQ(gVelocityZ[n], 2 * 58254);
}

TEST(ThingPhysics, ADroppedThingFallsBouncesAndComesToRest) {
  Things w;
  int n = w.Pot(2048, 2048, -20000);
  int ticks = 0, bounces = 0;
  int32_t last = gVelocityZ[n];
  for (; ticks < 300; ticks++) {
    w.Tick();
    if (last > 0 && gVelocityZ[n] < 0) bounces++;
    last = gVelocityZ[n];
    if (!(sprite[n].flags2 & kPhysFalling) && gVelocityZ[n] == 0 && SpriteBottom(n) == 0) break;
  }
  EXPECT_LT(ticks, 300);
  EXPECT_GE(bounces, 1);
  EXPECT_EQ(SpriteBottom(n), 0);
  EXPECT_EQ(sprite[n].x, 2048);
  // At rest it costs nothing until the sixteenth-tick check wakes it.
  int32_t z = sprite[n].z;
  w.Ticks(40);
  EXPECT_EQ(sprite[n].z, z);
}

// Friction on the floor takes the same share off both directions, so a
// diagonal slide keeps its heading.
TEST(ThingPhysics, FloorFrictionKeepsTheHeading) {
  Things w;
  int n = w.Pot(1024, 1024, 0);
  gVelocityX[n] = 0x30000;
  gVelocityY[n] = 0x30000;
  actMoveThing(n);
  EXPECT_LT(gVelocityX[n], 0x30000);
  EXPECT_GT(gVelocityX[n], 0);
  EXPECT_EQ(gVelocityY[n], gVelocityX[n]);
  EXPECT_EQ(sprite[n].angle, 256);
}

TEST(BounceHelpers, WallReflectsTheNormalPartOnly) {
  ActorWorld w;
  // Wall 0 runs east along y = 0: its normal is (0, 1).
  int32_t vx = 0x10000, vy = -0x20000;
  EXPECT_EQ(actBounceOffWall(&vx, &vy, sector[w.room].firstwall, 0), -0x20000);
  EXPECT_EQ(vx, 0x10000);
  EXPECT_EQ(vy, 0) << "elasticity 0 slides along the wall";
  vx = 0x10000, vy = -0x20000;
  EXPECT_EQ(actBounceOffWall(&vx, &vy, sector[w.room].firstwall, 0x8000), -0x10000);
  EXPECT_EQ(vy, 0x10000) << "half the speed comes back";
}

TEST(BounceHelpers, FloorFlatAndSloped) {
  ActorWorld w;
  int32_t vx = 5, vy = 6, vz = 0x40000;
  EXPECT_EQ(actBounceOffFloor(&vx, &vy, &vz, w.room, 0x4000), 0x30000);
  EXPECT_EQ(vz, -0x10000);
  EXPECT_EQ(vx, 5);
  // Sloped: first wall heading 0, slope 1024 (s = 16384); octagonal length
  // 71680; normal (0, 14979, -59918) in 16.16.
  sector[w.room].floorflags = 2;
  sector[w.room].floorslope = 1024;
  vx = 0, vy = 0, vz = 0x40000;
  EXPECT_EQ(actBounceOffFloor(&vx, &vy, &vz, w.room, 0), -239672);
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(vy, 54780);
  EXPECT_EQ(vz, 43018);
}

TEST(ThingPhysics, AWallBouncesAThing) {
  Things w;
  int n = w.Pot(2048, 300, 0);
  gVelocityY[n] = -0x100000;  // north, into the wall at y = 0
  int r = actMoveThing(n);
  EXPECT_EQ(r, kHitWall + sector[w.room].firstwall);
  EXPECT_EQ(gSpriteContact[sprite[n].extra].moveHit, r);
  EXPECT_GT(gVelocityY[n], 0) << "it comes back";
  EXPECT_GE(sprite[n].y, 4 * 32 - 1) << "held off the wall by its radius";
}

// Against a wall a skull clatters and a head thuds and is hurt as by a fall.
TEST(ThingPhysics, SkullsAndHeadsAgainstAWall) {
  const struct {
    int type, sound;
  } kCases[] = {{415, 374}, {427, 607}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.type);
    Things w;
    int n = w.Pot(2048, 300, 0);
    sprite[n].type = int16_t(k.type);
    gVelocityY[n] = -0x100000;
    actorSpyReset();
    EXPECT_EQ(actMoveThing(n), kHitWall + sector[w.room].firstwall);
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0][1], k.sound);
    auto hurt = actorSpyArgs("actApplyDamage");
    if (k.type == 427) {
      EXPECT_EQ(hurt, (std::vector<std::vector<int32_t>>{{-1, n, kDamageFall, 80}}));
    } else {
      EXPECT_TRUE(hurt.empty());
    }
  }
}

TEST(ThingPhysics, AConveyorCarriesAThingAlong) {
  Things w;
  XSector* belt = w.AddXSector(w.room);
  belt->scrollSpeed(16);
  belt->scrollAngle(1024);  // west
  belt->scrollAlways(1);
  int n = w.Pot(2048, 2048, 0);
  sprite[n].flags2 = 0;  // resting: the belt wakes it
  w.Ticks(10);
  EXPECT_EQ(sprite[n].x, 2048 - 10 * ((16 << 9) >> 12));
  EXPECT_EQ(sprite[n].y, 2048);
  EXPECT_EQ(SpriteBottom(n), 0);
}

TEST(DudeMoves, AWallStopsADude) {
  Things w;
  int n = w.Dude(201, 400, 2048, 0);
  gVelocityX[n] = -0x200000;
  actMoveDude(n);
  EXPECT_EQ(sprite[n].sectnum, w.room);
  EXPECT_GE(sprite[n].x, 48 * 4 - 1);
  EXPECT_EQ(gSpriteContact[sprite[n].extra].moveHit & kHitTypeMask, kHitWall);
  EXPECT_EQ(gVelocityX[n], 0) << "nothing of the speed into the wall is left";
}

TEST(DudeMoves, ADudeStepsUpAStairButNotAWall) {
  struct Case {
    int32_t step;
    bool climbs;
  } cases[] = {{-512, true}, {-12000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Things w;
    int high = w.AddRoom(4096, 0, 4096, -32768, c.step);
    LinkWalls();
    int n = w.Dude(201, 3900, 2048, 0);
    for (int i = 0; i < 10; i++) {
      gVelocityX[n] = 0x100000;
      actMoveDude(n);
    }
    EXPECT_EQ(sprite[n].sectnum == high, c.climbs);
    EXPECT_EQ(SpriteBottom(n), c.climbs ? c.step : 0) << "standing on the floor it reached";
  }
}

TEST(DudeMoves, LandingHurtsAboveALostSpeedOf1600) {
  for (int32_t vz : {1311130, 1311129}) {
    SCOPED_TRACE(vz);
    Things w;
    int n = w.Dude(201, 2048, 2048, -1);
    gVelocityZ[n] = vz;
    actorSpyReset();
    actMoveDude(n);
    if (vz == 1311130) {
      EXPECT_EQ(actorSpyArgs("actApplyDamage"), (std::vector<std::vector<int32_t>>{{n, n, 0, 1}}));
    } else {
      EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
    }
    EXPECT_EQ(SpriteBottom(n), 0);
    EXPECT_EQ(gVelocityZ[n], 0);
  }
}

// A monster that uses triggers pokes the push-trigger wall it walks into,
// when the wall is free to go; a player never does.
TEST(DudeMoves, WalkingIntoAPushTriggerWall) {
  const struct {
    const char* what;
    int type;
    int key, locked, state;
    bool poked;
  } kCases[] = {
      {"a cultist", 201, 0, 0, 0, true},    {"a player", 231, 0, 0, 0, false},
      {"needs a key", 201, 1, 0, 0, false}, {"locked", 201, 0, 1, 0, false},
      {"already on", 201, 0, 0, 1, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    Things w;
    int north = sector[w.room].firstwall;
    XWall* xw = &xwall[dbAllocXWall(north)];
    xw->pushTrigger(1);
    xw->key(k.key);
    xw->locked(k.locked);
    xw->state(k.state);
    int n = w.Dude(k.type, 2048, 300, 0);
    if (actIsPlayerType(k.type)) gPlayerTable[k.type - kDudePlayer1].spriteIndex = n;
    gVelocityY[n] = -0x100000;
    actorSpyReset();
    actMoveDude(n);
    ASSERT_EQ(gSpriteContact[sprite[n].extra].moveHit, kHitWall + north);
    auto pokes = actorSpyArgs("trgPokeWall");
    EXPECT_EQ(pokes.size(), k.poked ? 1u : 0u);
    if (k.poked && !pokes.empty()) { EXPECT_EQ(pokes[0][0], north); }
  }
}

// Jumping into the ceiling: stopped under it and sent down at an eighth of
// the speed, only while in the air.
TEST(DudeMoves, AHeadAgainstTheCeilingTurnsDown) {
  Things w;
  int n = w.Dude(201, 2048, 2048, -32768 + 2 * kHalf + 100);
  sprite[n].flags2 = kPhysMove | kPhysGravity | kPhysFalling;
  gVelocityZ[n] = -0x100000;
  actMoveDude(n);
  EXPECT_EQ(SpriteTop(n), -32768);
  EXPECT_GT(gVelocityZ[n], 0);
  EXPECT_LT(gVelocityZ[n], 0x100000 / 8);
}

// A pool whose floor (8192) is a water portal into a room under water far
// east whose ceiling is at the same height.
struct Pool : Things {
  int pool = AddRoom(8192, 0, 4096, -32768, 8192);
  int under = AddRoom(16384, 0, 4096, 8192, 32768);
  Pool() {
    AddXSector(under)->underwater(1);
    int top = AddSprite(pool, 10240, 2048, 8192, 0, 9);
    AddXSprite(top)->param1(5);
    int bottom = AddSprite(under, 18432, 2048, 8192, 0, 10);
    AddXSprite(bottom)->param1(5);
    warpScanLevel();
  }
};

TEST(Buoyancy, HalfInTheWaterFullyInAndAPictureWithoutHeight) {
  Pool w;
  // Centred on the surface: half immersed.
  int n = w.Dude(201, 18432, 2048, 8192 + kHalf, w.under);
  sprite[n].flags2 = kPhysGravity;
  actMoveDude(n);
  EXPECT_EQ(gVelocityZ[n], 58254 - 80099 / 2);
  // Its top just under the surface: fully in, no pull either way.
  int deep = w.Dude(201, 18000, 2048, 8193 + 2 * kHalf, w.under);
  sprite[deep].flags2 = kPhysGravity;
  actMoveDude(deep);
  EXPECT_EQ(gVelocityZ[deep], 0);
  // A picture of no height: a point above or below the surface.
  ActorWorld::SetPicture(kFigure + 1, 32, 0);
  int flat = w.Dude(201, 17500, 2048, 8000, w.under);
  sprite[flat].picnum = kFigure + 1;
  sprite[flat].flags2 = kPhysGravity;
  actMoveDude(flat);
  EXPECT_EQ(gVelocityZ[flat], 58254);
}

TEST(WaterPortals, DudesIntoAndOutOfWater) {
  {
    Pool w;
    int burning = w.Dude(240, 10000, 2048, 8192 - 100 + kHalf, w.pool);
    XSprite* x = &xsprite[sprite[burning].extra];
    x->burnTimer(500);
    gVelocityZ[burning] = 0x10000;
    // A draw between 512 and 1280: into this water it comes out a 201, where
    // any other passage would make it a 202.
    uint32_t seed = 1;
    for (;; seed++) {
      gameSrand(seed);
      int32_t r = gameRand();
      if (r >= 512 && r < 1280) break;
    }
    gameSrand(seed);
    actMoveDude(burning);
    EXPECT_EQ(sprite[burning].sectnum, w.under);
    EXPECT_EQ(sprite[burning].type, 201);
    EXPECT_EQ(x->burnTimer(), 0) << "the fire is out";
    EXPECT_EQ(x->immersion(), 1);
  }
  {
    Pool w;
    int bat = w.Dude(219, 10000, 2048, 8192 - 100 + kHalf, w.pool);
    gVelocityZ[bat] = 0x10000;
    actMoveDude(bat);
    EXPECT_EQ(actorSpyArgs("actKillDude"), (std::vector<std::vector<int32_t>>{{bat, bat, 0, 16000}}));
  }
  {
    Pool w;
    int eel = w.Dude(218, 18432, 2048, 8192 + 100 + kHalf, w.under);
    gVelocityZ[eel] = -0x10000;
    sprite[eel].flags2 = kPhysMove;
    actMoveDude(eel);
    EXPECT_EQ(sprite[eel].sectnum, w.pool);
    EXPECT_EQ(actorSpyArgs("actKillDude"), (std::vector<std::vector<int32_t>>{{eel, eel, 0, 16000}}));
  }
  {
    Pool w;
    int body = w.Dude(231, 10000, 2048, 8192 - 100 + kHalf, w.pool);
    gPlayerTable[0].spriteIndex = body;
    gVelocityZ[body] = 0x30000;
    actMoveDude(body);
    EXPECT_EQ(sprite[body].sectnum, w.under);
    EXPECT_EQ(gPlayerTable[0].stance, 1) << "swimming";
    EXPECT_EQ(gPlayerTable[0].landingTime, gVelocityZ[body] >> 12) << "its speed at the surface";
    EXPECT_GT(gPlayerTable[0].landingTime, 0);
    EXPECT_EQ(xsprite[sprite[body].extra].immersion(), 1);
    EXPECT_EQ(actorSpyArgs("playerUpdateEyeHeights"), (std::vector<std::vector<int32_t>>{{0}}));
    // And back out, jumping.
    gPlayerTable[0].input.buttons = kButtonJump;
    sprite[body].z = 8192 + 100 + kHalf - kHalf;
    gVelocityZ[body] = -0x30000;
    sprite[body].flags2 = kPhysMove;
    actMoveDude(body);
    EXPECT_EQ(sprite[body].sectnum, w.pool);
    EXPECT_EQ(gPlayerTable[0].stance, 0);
    EXPECT_EQ(gPlayerTable[0].jumpHeld, 1);
    EXPECT_EQ(xsprite[sprite[body].extra].immersion(), 0);
  }
}

// A missile with a living dude for target turns on it at its own speed and
// steers to its height; a dead dude or a thing it leaves alone.
TEST(MissileMoves, AMissileHomesOnALivingDude) {
  const struct {
    const char* what;
    int nStat, health;
    bool homes;
  } kCases[] = {{"a living dude", kStatDude, 640, true},
                {"a dead dude", kStatDude, 0, false},
                {"a thing", kStatThing, 640, false}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    Things w;
    int t = w.AddStanding(w.room, 1000, 3000, 0, k.nStat, k.nStat == kStatDude ? 201 : 404, kFigure);
    w.AddXSprite(t)->health(k.health);
    int m = w.AddSprite(w.room, 1000, 1000, -8000, kStatMissile, 311);
    w.AddXSprite(m)->target(t);
    sprite[m].picnum = 3056;
    ActorWorld::SetPicture(3056, 16, 16);
    sprite[m].clipradius = 16;
    gVelocityX[m] = 0x10000;
    actMoveMissile(m);
    if (k.homes) {
      EXPECT_EQ(gVelocityX[m], 0);
      EXPECT_EQ(gVelocityY[m], gMissileInfo[311 - kMissileBase].velocity);
      EXPECT_EQ(gVelocityZ[m], (sprite[t].z - (-8000)) / 10);
    } else {
      EXPECT_EQ(gVelocityX[m], 0x10000);
      EXPECT_EQ(gVelocityY[m], 0);
      EXPECT_EQ(gVelocityZ[m], 0);
    }
  }
}

TEST(MissileMoves, AMissileDivesThroughTheWaterPortal) {
  Pool w;
  int m = w.AddSprite(w.pool, 10240, 2048, 8000, kStatMissile, 311);
  w.AddXSprite(m)->target(-1);
  sprite[m].picnum = 3056;
  ActorWorld::SetPicture(3056, 16, 16);
  sprite[m].clipradius = 16;
  gVelocityZ[m] = 0x20000;  // 512 down a tick
  EXPECT_EQ(actMoveMissile(m), -1);
  EXPECT_EQ(sprite[m].sectnum, w.under);
  EXPECT_EQ(sprite[m].x, 18432);
  EXPECT_EQ(sprite[m].z, 8000 + 512);
}

TEST(MissileMoves, ATriggeredOpeningLetsTheMissileOnUnlessItsWallHoldsIt) {
  for (bool holds : {false, true}) {
    SCOPED_TRACE(holds);
    ActorWorld w;
    int east = w.AddRoom(4096, 0, 4096, -32768, 0);
    LinkWalls();
    int glass = -1;
    for (int k = sector[w.room].firstwall; k < sector[w.room].firstwall + 4; k++)
      if (wall[k].nextwall >= 0) glass = k;
    ASSERT_GE(glass, 0);
    // Glass breaks open when triggered; a plain wall with bit 6 stays.
    wall[glass].type = int16_t(holds ? 0 : 511);
    wall[glass].flags = uint16_t(holds ? 0x41 : 0x01);
    XWall* xw = &xwall[dbAllocXWall(glass)];
    xw->impactTrigger(1);
    int m = w.AddSprite(w.room, 4000, 2048, -1000, kStatMissile, 311);
    w.AddXSprite(m);
    sprite[m].clipradius = 4;
    gVelocityX[m] = 0x100000;
    int r = actMoveMissile(m);
    EXPECT_EQ(xw->state(), 1) << "the wall is triggered";
    if (holds) {
      EXPECT_EQ(r, kTraceMasked);
      EXPECT_EQ(sprite[m].sectnum, w.room);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(sprite[m].sectnum, east) << "and the missile flies on";
    }
  }
}

}  // namespace
