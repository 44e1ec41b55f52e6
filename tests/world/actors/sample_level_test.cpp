// The kit's ACTORS level run headless: its things move, its pick-ups stay
// where they lie, and two runs end the same.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/lib/crc32.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/support/build_paths.h"
#include "tests/world/actors/actor_world.h"
#include "tests/support/tempdir.h"

namespace {

// Runs the ACTORS map for whole ticks and checks where its actors end up. Each test builds a
// Sample, whose constructor loads the art, reads the map, seeds the random generator and sets the
// level up, in that order. The tests then find actors by status list and type, call Ticks, and
// read the global sprite arrays. As that state is global, one Sample must be gone before the next
// is built.
struct Sample : ActorWorld {
  Sample() {
    ScopedChdir cd(DREKO_CONTENT_DIR);
    tileCloseArt();
    loaded = tileLoadArtSet(1, nullptr);
    int32_t x, y, z;
    int16_t angle, nSector;
    uint32_t crc = 0;
    dbReadMapFile("ACTORS", &x, &y, &z, &angle, &nSector, &crc);
    // The seed is the map's own checksum, filled in by the read above, so two Samples of one map
    // start from the same random state. It is set before the set-up calls so that numbers drawn
    // there repeat too.
    gameSrand(crc);
    warpScanLevel();
    actLevelSetup();
    evqIndexChannels();
    trgPrepareLevel();
  }
  ~Sample() {
    tileEvictAll();
    tileCloseArt();
  }
  int loaded;
};

// Returns the first match on one status list, or -1 if there is none; the same type on another
// list is not found.
int FindType(int nStat, int type) {
  for (int n = statusfirstsprite[nStat]; n >= 0; n = statusnextsprite[n])
    if (sprite[n].type == type) return n;
  return -1;
}

// Hashes whole arrays, unused slots included, so anything left over from an earlier run would show
// as a difference.
uint32_t WorldHash() {
  return ComputeCRC32(sprite, sizeof sprite) ^ ComputeCRC32(xsprite, sizeof xsprite) ^
         ComputeCRC32(gVelocityZ, sizeof gVelocityZ) ^ gameRandState();
}

TEST(SampleLevel, ThingsMoveAndPickupsStayInPlace) {
  Sample w;
  ASSERT_GT(w.loaded, 0) << "the kit's ART files";
  // Start x and z by item type. Two items of one type would share an entry, so the count of 4
  // below also needs four different types.
  std::map<int, std::pair<int32_t, int32_t>> pickups;
  for (int n = statusfirstsprite[kStatItem]; n >= 0; n = statusnextsprite[n]) pickups[sprite[n].type] = {sprite[n].x, sprite[n].z};
  ASSERT_EQ(pickups.size(), 4u);
  for (int type : {41, 67, 108, 100}) EXPECT_EQ(pickups.count(type), 1u) << type;
  int crate = FindType(kStatThing, 403), head = FindType(kStatThing, 427), pot = FindType(kStatThing, 404);
  int barrel = FindType(kStatThing, 400), cultist = FindType(kStatDude, 201);
  ASSERT_TRUE(crate >= 0 && head >= 0 && pot >= 0 && barrel >= 0 && cultist >= 0);
  int32_t crateX = sprite[crate].x;
  int under = -1;
  // Keeps the last sector with a linked ceiling, which serves as the room under the pool.
  for (int s = 0; s < numsectors; s++)
    if (gCeilingPortal[s] >= 0) under = s;
  ASSERT_GE(under, 0) << "the water portal is linked";

  w.Ticks(300);

  for (int n = statusfirstsprite[kStatItem]; n >= 0; n = statusnextsprite[n]) {
    // An item type not seen at the start would get a new entry of 0, 0 here and be compared with
    // that.
    EXPECT_EQ(sprite[n].x, pickups[sprite[n].type].first) << sprite[n].type;
    EXPECT_EQ(sprite[n].z, pickups[sprite[n].type].second) << sprite[n].type;
  }
  EXPECT_LT(sprite[crate].x, crateX - 1500) << "carried off the belt into the hall";
  EXPECT_EQ(SpriteBottom(head), 0) << "the head came down and rests";
  EXPECT_EQ(gVelocityZ[head], 0);
  EXPECT_EQ(sprite[pot].sectnum, under) << "the pot sank through the pool into the water room";
  EXPECT_EQ(SpriteBottom(barrel), 0);
  EXPECT_EQ(sprite[cultist].statnum, kStatDude);
  EXPECT_EQ(SpriteBottom(cultist), 0);
  // Health is kept in sixteenths of a point: 40 * 16 = 640, the full health of type 201.
  EXPECT_EQ(xsprite[sprite[cultist].extra].health(), 40 * 16);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[cultist].extra), 4096);
  EXPECT_EQ(gKillTally.total, 1);
}

TEST(SampleLevel, ShotsLeaveMarksAndTheBarrelBlowsUpTheHall) {
  Sample w;
  ASSERT_GT(w.loaded, 0);
  int barrel = FindType(kStatThing, 400), head = FindType(kStatThing, 427), cultist = FindType(kStatDude, 201);
  ASSERT_TRUE(barrel >= 0 && head >= 0 && cultist >= 0);
  w.Ticks(60);  // the head comes down first
  const SpriteRec& b = sprite[barrel];
  // A post south of the barrel, at its height, shooting north.
  int post = w.AddSprite(b.sectnum, b.x, b.y - 800, b.z, 0, 0);
  sprite[post].angle = 512;
  int32_t headX = sprite[head].x, headY = sprite[head].y;
  // The direction 0, 16384 is angle 512 as cosine values scaled to 14 bits.
  for (int i = 0; i < 3; i++) actTraceVector(post, 0, 0, 0, 16384, 0, 3);
  w.Tick();
  EXPECT_EQ(sprite[barrel].statnum, kStatFree) << "three rounds break it";
  EXPECT_EQ(CountList(kStatExplode), 1);
  w.Ticks(3);
  // The dead cultist keeps its sprite index and changes type, so the old index still finds it.
  EXPECT_EQ(sprite[cultist].type, 426) << "the blast killed the cultist";
  EXPECT_EQ(gKillTally.count, 1);
  w.Ticks(30);
  EXPECT_TRUE(sprite[head].x != headX || sprite[head].y != headY) << "and threw the head";
  // With the barrel gone the next round strikes the brick wall behind.
  int before = CountList(kStatEffect);
  actTraceVector(post, 0, 0, 0, 16384, 0, 2);
  bool hole = false;
  for (int n = statusfirstsprite[kStatEffect]; n >= 0; n = statusnextsprite[n])
    hole |= sprite[n].type == 43 && sprite[n].picnum == 838 && (sprite[n].flags & 0x10);
  EXPECT_TRUE(hole) << "a bullet hole on the wall";
  // More than one new effect: the hole and at least one other besides it.
  EXPECT_GT(CountList(kStatEffect), before + 1);
}

TEST(SampleLevel, TwoRunsEndTheSame) {
  uint32_t hashes[2];
  for (uint32_t& h : hashes) {
    // Built and destroyed inside the loop, so the second run starts from what the first left in
    // the globals.
    Sample w;
    w.Ticks(300);
    h = WorldHash();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
