// The actors' level start: difficulty scaling, pick-ups, traps, things,
// monsters on and off, and the maps it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/ai.h"
#include "src/seq.h"
#include "src/shell.h"
#include "tests/world/actors/actor_world.h"
#include "tests/support/actor_spy.h"
#include "tests/support/world_builder.h"

namespace {

// Runs actLevelSetup on small built worlds and reads back the global tables and sprite arrays it
// writes. The tests share one path: build an ActorWorld, put sprites on status lists with or
// without a record, plant values that setup must replace or leave alone, call actLevelSetup, then
// compare. A sprite's extra links it to its record, and contacts, AI state and sequences are filed
// under that same number. The later tests plant state from an earlier level or from the map itself
// and check that it is gone before the first tick or queue flush can act on it.
TEST(LevelStart, DamageFactorsFollowTheDifficulty) {
  const int kFactor[] = {512, 384, 256, 208, 160};
  for (int difficulty = 0; difficulty < 5; difficulty++) {
    SCOPED_TRACE(difficulty);
    ActorWorld w;
    gGameSettings.difficulty = uint8_t(difficulty);
    actLevelSetup();
    const DudeInfo& cultist = gDudeInfo[201 - kDudeBase];
    EXPECT_EQ(cultist.scaledDamageFactor[0], kFactor[difficulty]);        // 256 in the table
    // A scaled factor is the table value times the difficulty's factor, shifted right by 8. At
    // difficulty 4 the 96 here becomes 96 * 160 >> 8 = 60.
    EXPECT_EQ(cultist.scaledDamageFactor[2], 96 * kFactor[difficulty] >> 8);
    EXPECT_EQ(cultist.scaledDamageFactor[6], 192 * kFactor[difficulty] >> 8);
    // Scaling is a product, so a zero in the table stays zero at each difficulty.
    for (int f : gDudeInfo[208 - kDudeBase].scaledDamageFactor) EXPECT_EQ(f, 0) << "immune stays immune";
    EXPECT_EQ(gDudeInfo[245 - kDudeBase].scaledDamageFactor[3], 288 * kFactor[difficulty] >> 8);
    EXPECT_EQ(gDudeInfo[231 - kDudeBase].scaledDamageFactor[1], kFactor[difficulty]) << "player rows too";
  }
}

TEST(LevelStart, PickupsTrapsAndThingsAreMadeReady) {
  ActorWorld w;
  // Items are converted by type: 44 is rewritten to 70, while 67 passes through unchanged.
  int doll = w.AddSprite(w.room, 100, 100, 0, kStatItem, 44);
  int shells = w.AddSprite(w.room, 200, 100, 0, kStatItem, 67);
  int trap = w.AddSprite(w.room, 300, 100, 0, kStatTrap, 459);
  XSprite* xt = w.AddXSprite(trap);
  // The trap enters switched on and with a flag bit set. The exact comparisons below therefore
  // show that setup overwrites both and does not merely add to them.
  xt->state(1);
  sprite[trap].flags = 1;
  int barrel = w.AddSprite(w.room, 400, 100, 0, kStatThing, 400);
  XSprite* xb = w.AddXSprite(barrel);
  gVelocityX[barrel] = 99;
  int bomb = w.AddSprite(w.room, 500, 100, 0, kStatThing, 401);
  XSprite* xbomb = w.AddXSprite(bomb);
  xbomb->state(1);
  // The table gives this type 1000 points. Masked to 8 bits that is 232, and 232 * 16 = 3712 is
  // the health stored.
  int heavy = w.AddSprite(w.room, 600, 100, 0, kStatThing, 413);
  XSprite* xh = w.AddXSprite(heavy);
  actLevelSetup();
  EXPECT_EQ(sprite[doll].type, 70);
  EXPECT_EQ(sprite[shells].type, 67);
  EXPECT_EQ(xt->state(), 0);
  EXPECT_EQ(xt->waitTime(), 1);
  EXPECT_EQ(sprite[trap].flags, 0x8000);
  EXPECT_EQ(sprite[barrel].clipradius, 32);
  EXPECT_EQ(sprite[barrel].flags2, 11 | kPhysFalling);
  EXPECT_EQ(gVelocityX[barrel], 0);
  // Health is stored as points times 16, so 25 points read as 400.
  EXPECT_EQ(xb->health(), 25 * 16);
  // The starting state depends on the type: the barrel is switched on, while the 401 below is
  // switched off although it came in with state 1.
  EXPECT_EQ(xb->state(), 1);
  EXPECT_EQ(xbomb->state(), 0);
  // Only the low 8 bits of 1000 count.
  EXPECT_EQ(xh->health(), (1000 & 0xFF) * 16);
  EXPECT_EQ(sprite[heavy].flags2, 8);
  EXPECT_EQ(xh->state(), 0);
}

// A type's sequences moved to ids the kit does not have, for the test.
struct NoSequences {
  // The row is part of the global table, so the destructor must put the old id back or later tests
  // in the same process would see 30000.
  explicit NoSequences(int type) : row(gDudeInfo[type - kDudeBase]), saved(row.seqStartID) { row.seqStartID = 30000; }
  ~NoSequences() { row.seqStartID = saved; }
  // Keep row declared before saved: members are initialised in declaration order, and saved reads
  // through row.
  DudeInfo& row;
  int16_t saved;
};

TEST(LevelStart, MonstersAreMadeReady) {
  ActorWorld w;
  // This has to be in place before actLevelSetup looks up the zombie's sequence, and it holds
  // until the test ends.
  NoSequences none(203);
  int cultist = w.AddSprite(w.room, 100, 100, 0, kStatDude, 201);
  XSprite* xc = w.AddXSprite(cultist);
  int zombie = w.AddSprite(w.room, 200, 100, 0, kStatDude, 203);
  w.AddXSprite(zombie);
  int tchern = w.AddSprite(w.room, 300, 100, 0, kStatDude, 229);
  XSprite* xtch = w.AddXSprite(tchern);
  int bat = w.AddSprite(w.room, 400, 100, 0, kStatDude, 219);  // no record in the map
  int player = w.AddSprite(w.room, 500, 100, 0, kStatDude, 231);
  XSprite* xp = w.AddXSprite(player);
  // The health and the clipradius are odd values on purpose: setup must leave both as they are on
  // a player's body.
  xp->health(77);
  sprite[player].clipradius = 9;
  gVelocityX[cultist] = 500;
  actLevelSetup();
  // All three bits of the mask must be set; other flag bits are not checked.
  EXPECT_EQ(sprite[cultist].flags & 0x1101, 0x1101);
  EXPECT_EQ(sprite[cultist].clipradius, 48);
  EXPECT_EQ(gVelocityX[cultist], 0);
  EXPECT_EQ(xc->health(), 40 * 16);
  // Sprite sequences are looked up by record number, hence extra and not the sprite number.
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[cultist].extra), 4096) << "its first sequence is in the kit";
  EXPECT_EQ(seqFrameOf(kSeqSprite, sprite[zombie].extra), -1) << "no sequence 30000 in the kit";
  // 800 * 16 = 12800 needs more than the field's 12 bits. Cut to 12 bits it would read 512, so the
  // full 4095 shows that the value is clamped.
  EXPECT_EQ(xtch->health(), 0xFFF) << "800 points do not fit: the field is full, not wrapped";
  // A fatal check, because the next line uses extra as an index.
  ASSERT_GT(sprite[bat].extra, 0) << "a dude gets its record";
  EXPECT_EQ(xsprite[sprite[bat].extra].health(), 10 * 16);
  EXPECT_EQ(xp->health(), 77) << "a player's body is the player module's";
  EXPECT_EQ(sprite[player].clipradius, 9);
  // Five sprites stand on the dude list. Without the bat that leaves 4, so the player's body is
  // part of the total.
  EXPECT_EQ(gKillTally.total, 4) << "the bat does not count";
  EXPECT_EQ(actorSpyCount("aiPrepareLevel"), 1);
}

TEST(LevelStart, WithoutMonstersOnlyTheirKeysRemain) {
  ActorWorld w;
  gGameSettings.monsters = 0;
  // A leftover total, so that the 0 expected below has to come from setup.
  gKillTally.total = 9;
  // The monster hangs 500 above the floor, which lets the check on SpriteBottom show that its key
  // is set down and not left at the monster's height.
  int a = w.AddSprite(w.room, 1000, 1200, -500, kStatDude, 201);
  w.AddXSprite(a)->key(3);
  int b = w.AddSprite(w.room, 2000, 1200, 0, kStatDude, 203);
  w.AddXSprite(b);
  // Having no record means there is no key field to read, and setup must still take the sprite off
  // the list.
  int c = w.AddSprite(w.room, 2500, 1200, 0, kStatDude, 204);  // no record, no key
  (void)c;
  actLevelSetup();
  EXPECT_EQ(CountList(kStatDude), 0);
  EXPECT_EQ(gKillTally.total, 0);
  // With exactly one item on the list, its head is a valid sprite number and must be the dropped
  // key.
  ASSERT_EQ(CountList(kStatItem), 1);
  int key = statusfirstsprite[kStatItem];
  EXPECT_EQ(sprite[key].type, 102);
  EXPECT_EQ(sprite[key].x, 1000);
  EXPECT_EQ(sprite[key].y, 1200);
  EXPECT_EQ(sprite[key].picnum, 2554);
  EXPECT_EQ(SpriteBottom(key), 0) << "on the floor";
  EXPECT_EQ(actorSpyCount("aiPrepareLevel"), 0);
}

TEST(LevelStart, MapsThatBreakTheListsAreRefused) {
  struct Case {
    const char* what;
    int stat, type;
    // Whether the sprite gets a record. Cases with a fitting type leave it out, and the others
    // have it, so each case breaks one rule.
    bool record;
    std::string message;
  } cases[] = {
      {"thing without record", kStatThing, 400, false, "is on the wrong status list!\n"},
      {"no thing on the thing list", kStatThing, 150, true, "is on the wrong status list!\n"},
      {"no dude on the dude list", kStatDude, 150, true, "in the enemy sprite list.\n"},
      {"explosion type out of range", kStatExplode, 9, true, "is on the wrong status list!\n"},
      {"no missile on the missile list", kStatMissile, 299, true, "is on the wrong status list!\n"},
      {"trap without record", kStatTrap, 452, false, "is on the wrong status list!\n"},
      {"follower without record", kStatFollower, 0, false, "is on the wrong status list!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActorWorld w;
    int n = w.AddSprite(w.room, 100, 100, 0, c.stat, c.type);
    if (c.record) w.AddXSprite(n);
    // The catcher must exist before setup runs, since it collects the error that setup raises.
    ErrorCatcher catcher;
    actLevelSetup();
    const std::string& m = catcher.message();
    // Without this check a shorter message would make the unsigned subtraction below wrap, and
    // substr would throw.
    ASSERT_GE(m.size(), c.message.size());
    EXPECT_EQ(m.substr(m.size() - c.message.size()), c.message) << m;
    // The message must also name the offending sprite by its number.
    EXPECT_NE(m.find(std::to_string(n)), std::string::npos) << m;
  }
}

// What the level start finds of the last level: the map is read into
// emptied arrays and the world's records are handed out again from the
// first, while the actors' own tables are as the last level left them.
void StartNextLevel(ActorWorld& w) {
  for (XSprite& x : xsprite) std::memset(x.raw, 0, sizeof x.raw);
  std::memset(sprite, 0, sizeof sprite);
  ClearWorld();
  dbResetWorld();
  // Rooms start 5000 apart and are 4096 wide, so they share no walls. Room 1 begins at x = 5000,
  // which is why the caller puts its pick-up there at 5100.
  for (int i = 0; i < 4; i++) w.room = w.AddRoom(5000 * i, 0, 4096, -32768, 0);
}

// Two levels played one after the other: a monster that stood in sector 7
// of an eight-room map, a player's body queued to go while the world stood
// still, a missile in flight and the monster's AI state; then a map of four
// rooms whose sprites take the same numbers.
TEST(LevelStart, NothingOfTheLastLevelActsOnTheNext) {
  ActorWorld w;
  // The world already has room 0, so counting from 1 brings it to eight rooms, numbered 0 to 7.
  for (int i = 1; i < 8; i++) w.room = w.AddRoom(5000 * i, 0, 4096, -32768, 0);
  int oldBody = w.AddSprite(0, 100, 100, 0, kStatDude, kDudePlayer1 + 1);
  int oldDude = w.AddSprite(7, 35100, 100, 0, kStatDude, 201);
  w.AddXSprite(oldDude);
  // The player's body is given no record, so the monster holds the first one. The barrel is the
  // first to ask in the next level and receives the same number.
  int nRecord = sprite[oldDude].extra;
  int oldMissile = w.AddSprite(0, 900, 100, -500, kStatMissile, 300);
  // Sector 7 exists here but not in the next map, whose sectors run from 0 to 3; a contact kept
  // across the change would point outside it.
  gSpriteContact[nRecord] = {kHitWall + 40, kHitSector + 7, kHitSector + 7};
  gVelocityX[oldMissile] = 1 << 20;
  gVelocityZ[oldMissile] = -4096;
  aiTickDamage[nRecord] = 5000;
  aiAimSlope[nRecord] = 1234;
  aiScratch[nRecord].scratchWord = 9;
  aiScratch[nRecord].activeFlag = 1;
  // Queued but not flushed. If the entry survived, the next flush would remove whichever sprite
  // has this number by then, which is the barrel.
  actQueueStatus(oldBody, kStatFree);
  gBlastSectors[0] = 7;

  StartNextLevel(w);
  int barrel = w.AddSprite(0, 100, 100, -2000, kStatThing, 400);
  XSprite* xBarrel = w.AddXSprite(barrel);
  int pickup = w.AddSprite(1, 5100, 100, 0, kStatItem, 67);
  int shells = w.AddSprite(2, 10100, 100, 0, kStatItem, 67);
  // The test proves something only if the numbers really are reused, so these are fatal checks
  // made before setup.
  ASSERT_EQ(barrel, oldBody);
  ASSERT_EQ(pickup, oldDude);
  ASSERT_EQ(shells, oldMissile);
  ASSERT_EQ(sprite[barrel].extra, nRecord) << "the record number comes round again";
  actLevelSetup();

  EXPECT_EQ(gPostCount, 0);
  // The sweep covers the whole table, not just nRecord, so leftovers under unused numbers are
  // caught too.
  for (int n = 0; n < kMaxXSprites; n++) {
    const SpriteContact& c = gSpriteContact[n];
    ASSERT_TRUE(c.moveHit == 0 && c.ceilingHit == 0 && c.floorHit == 0) << "record " << n;
    ASSERT_EQ(aiTickDamage[n], 0) << "record " << n;
    ASSERT_EQ(aiAimSlope[n], 0) << "record " << n;
    ASSERT_TRUE(aiScratch[n].scratchWord == 0 && aiScratch[n].activeFlag == 0) << "record " << n;
  }
  for (int n = 0; n < kMaxSprites; n++)
    ASSERT_TRUE(gVelocityX[n] == 0 && gVelocityY[n] == 0 && gVelocityZ[n] == 0) << "sprite " << n;
  EXPECT_EQ(gBlastSectors[0], 0);

  ErrorCatcher errors;
  // The barrel starts 2000 above the floor, so this first tick moves it under the reused sprite
  // and record numbers.
  w.Tick();
  EXPECT_EQ(errors.message(), "");
  EXPECT_EQ(sprite[barrel].statnum, kStatThing) << "the old body's removal does not take the barrel";
  EXPECT_EQ(xBarrel->health(), 25 * 16);
}

// A map's sprite may carry the queued bit, which no entry backs: the level
// start clears it, so the sprite's first change is queued and carried out.
TEST(LevelStart, AQueuedBitFromTheMapIsCleared) {
  ActorWorld w;
  int barrel = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
  w.AddXSprite(barrel);
  // The cast is needed because the OR is computed as int while flags2 has 16 bits.
  sprite[barrel].flags2 = int16_t(sprite[barrel].flags2 | kStatusPending);
  actLevelSetup();
  EXPECT_EQ(sprite[barrel].flags2 & kStatusPending, 0);
  ErrorCatcher errors;
  actQueueStatus(barrel, kStatDebris);
  actFlushStatusQueue();
  EXPECT_EQ(errors.message(), "");
  EXPECT_EQ(sprite[barrel].statnum, kStatDebris);
}

}  // namespace
