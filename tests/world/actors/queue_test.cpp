// The status-change queue and the actors' saved-game block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/lib/bytes.h"
#include "src/seq.h"
#include "src/shell.h"
#include "tests/world/actors/actor_world.h"

namespace {

// Exercises the queue that delays changes of a sprite's status list, and the saved-game block that
// carries this queue along with contacts and blast lists. actQueueStatus writes an entry to gPost
// and sets kStatusPending on the sprite; a further request for the same sprite overwrites its
// entry in place. actFlushStatusQueue then carries the entries out and empties the queue.
// actSaveBlock and actLoadBlock copy the state to and from a fixed layout, and loading checks that
// entries and pending bits agree. The tests therefore queue through the real call before saving,
// and damage one field at a time.
TEST(StatusQueue, TheLastRequestWinsInTheFirstRequestsPlace) {
  ActorWorld w;
  int a = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
  int b = w.AddSprite(w.room, 200, 100, 0, kStatDude, 201);
  int c = w.AddSprite(w.room, 300, 100, 0, kStatItem, 41);
  actQueueStatus(a, kStatThing + 1);
  actQueueStatus(b, kStatFree);
  actQueueStatus(c, kStatRespawn);
  actQueueStatus(a, kStatFree);
  actQueueStatus(b, kStatThing);
  // Five requests for three sprites leave three entries.
  ASSERT_EQ(gPostCount, 3);
  EXPECT_EQ(gPost[0].nSprite, a);
  EXPECT_EQ(gPost[0].nStatus, kStatFree);
  EXPECT_EQ(gPost[1].nSprite, b);
  EXPECT_EQ(gPost[1].nStatus, kStatThing);
  for (int n : {a, b, c}) EXPECT_TRUE(sprite[n].flags2 & kStatusPending) << n;
  // Nothing moves before the flush.
  EXPECT_EQ(sprite[a].statnum, kStatThing);
  EXPECT_EQ(sprite[b].statnum, kStatDude);
  actFlushStatusQueue();
  EXPECT_EQ(sprite[a].statnum, kStatFree) << "queued for a list, then removed";
  EXPECT_EQ(sprite[b].statnum, kStatThing) << "queued for removal, then moved";
  EXPECT_EQ(sprite[b].flags2 & kStatusPending, 0);
  EXPECT_EQ(sprite[c].statnum, kStatRespawn);
  EXPECT_EQ(gPostCount, 0);
}

TEST(StatusQueue, ARemovedSpriteKeepsItsSlotUntilTheFlush) {
  ActorWorld w;
  int a = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
  // The difference of the two pointers is the record number, which sequences are filed under.
  int nXSprite = w.AddXSprite(a) - xsprite;
  // The pending event and the running sequence give the removal something to clean up; both must
  // be gone after the flush.
  evqScheduleCallback(a, kObjSprite, 100, kCallbackRemove);
  seqStart(4096, kSeqSprite, nXSprite, -1);
  actQueueStatus(a, kStatFree);
  // Created while the removal is still waiting. If the new sprite were given slot a, the flush
  // would remove it in place of the old one.
  int b = actCreateSprite(w.room, 500, 500, 0, kStatThing, false);
  EXPECT_NE(b, a);
  EXPECT_EQ(sprite[a].statnum, kStatThing);
  actFlushStatusQueue();
  EXPECT_EQ(sprite[a].statnum, kStatFree);
  EXPECT_EQ(gEventQueue.fNodeCount, 0) << "its events go with it";
  EXPECT_EQ(seqActiveCount(), 0) << "and its sequence";
  EXPECT_EQ(xsprite[nXSprite].reference(), -1) << "and its record";
  EXPECT_EQ(sprite[b].statnum, kStatThing);
}

// A block with every part filled: contacts, blast lists, two entries in use
// and leftovers beyond them.
void FillActorState(ActorWorld& w, int* dude) {
  *dude = w.AddSprite(w.room, 100, 100, 0, kStatDude, 201);
  int other = w.AddSprite(w.room, 200, 100, 0, kStatThing, 400);
  // Contacts must stay in legal ranges because loading checks them, hence the modulo on the
  // sector. Record 3 gets 0, 0 and kHitSector + 3; record 5 has all three set.
  for (int i = 0; i < kMaxXSprites; i++)
    gSpriteContact[i] = {i % 3 ? kHitWall + i : 0, i % 5 ? 0 : kHitSprite + i, kHitSector + i % kMaxSectors};
  // Entry 0 is -3 and entry 10 is 67, so the sign has to survive the trip as well.
  for (int i = 0; i < kMaxSectors; i++) gBlastSectors[i] = int16_t(i * 7 - 3);
  for (int i = 0; i < 512; i++) gBlastWalls[i] = int16_t(-i);
  // The whole array is filled first and the count reset after it. The two requests below then
  // overwrite entries 0 and 1, and the pattern stays in the rest.
  for (int i = 0; i < kMaxSprites; i++) gPost[i] = {int16_t(i ^ 0x55), int16_t(i % 11)};
  gPostCount = 0;
  actQueueStatus(*dude, kStatFree);
  actQueueStatus(other, kStatItem);
}

TEST(ActorBlock, RoundTripsByteForByte) {
  ActorWorld w;
  int dude;
  FillActorState(w, &dude);
  // Each buffer takes 44036 bytes: 24576 for contacts, 2048 and 1024 for the blast lists, 4 for
  // the count and 16384 for 4096 queue entries. Being static keeps them off the stack.
  static uint8_t block[kActorBlockSize], again[kActorBlockSize];
  actSaveBlock(block);
  // A contact is three little-endian 32-bit values, 12 bytes in all, so record 3 starts at byte 36
  // and its last value lies 8 further on.
  EXPECT_EQ(GetLE32s(block + 12 * 3 + 8), kHitSector + 3);           // contact 3, floorHit
  EXPECT_EQ(GetLE16s(block + 24576 + 2 * 10), 10 * 7 - 3);          // gBlastSectors[10]
  EXPECT_EQ(GetLE16s(block + 24576 + 2048 + 2 * 511), -511);         // gBlastWalls[511]
  EXPECT_EQ(GetLE32s(block + 24576 + 2048 + 1024), 2);               // gPostCount
  EXPECT_EQ(GetLE16s(block + 24580 + 3072), dude);                    // entry 0
  EXPECT_EQ(GetLE16s(block + 24580 + 3072 + 2), kStatFree);
  EXPECT_EQ(GetLE16s(block + kActorBlockSize - 4), 4095 ^ 0x55);      // an unused entry
  // The live state is wiped so that the second save can match only through what the load restored.
  std::memset(gSpriteContact, 0, sizeof gSpriteContact);
  std::memset(gBlastSectors, 0, sizeof gBlastSectors);
  std::memset(gBlastWalls, 0, sizeof gBlastWalls);
  std::memset(gPost, 0, sizeof gPost);
  gPostCount = 0;
  ASSERT_TRUE(actLoadBlock(block));
  actSaveBlock(again);
  // The comparison includes the entries beyond the count, so unused ones must be kept as well.
  EXPECT_EQ(std::memcmp(block, again, kActorBlockSize), 0);
  // The loaded queue is carried out by the next flush.
  actFlushStatusQueue();
  EXPECT_EQ(sprite[dude].statnum, kStatFree);
}

TEST(ActorBlock, LoadingKeepsTheWorldAsSaved) {
  ActorWorld w;
  gGameSettings.difficulty = 2;
  int dude = w.AddSprite(w.room, 100, 100, 0, kStatDude, 201);
  XSprite* x = w.AddXSprite(dude);
  int player = w.AddSprite(w.room, 200, 100, 0, kStatDude, 231);
  w.AddXSprite(player)->health(1600);
  actLevelSetup();
  // These values are set after setup, so a load that made the monsters ready again would undo
  // them; health would go back to 640.
  x->health(100);  // wounded
  x->aiState(7);
  x->stateTimer(33);
  gVelocityX[dude] = 1234;
  gDudeInfo[231 - kDudeBase].scaledDamageFactor[0] = 999;  // the player module's own scaling
  static uint8_t block[kActorBlockSize];
  actSaveBlock(block);
  // The settings must be in place before the load, which works out the factors from them: 256 *
  // 512 >> 8 = 512. The setup above ran at difficulty 2, which gives 256.
  gGameSettings.difficulty = 0;  // as the loaded game's settings say
  gGameSettings.monsters = 0;
  ASSERT_TRUE(actLoadBlock(block));
  EXPECT_EQ(x->health(), 100);
  EXPECT_EQ(x->aiState(), 7);
  EXPECT_EQ(x->stateTimer(), 33);
  EXPECT_EQ(gVelocityX[dude], 1234);
  EXPECT_EQ(sprite[dude].statnum, kStatDude);
  EXPECT_EQ(sprite[player].statnum, kStatDude) << "no monsters does not take the player's body";
  EXPECT_EQ(gDudeInfo[201 - kDudeBase].scaledDamageFactor[0], 512) << "the loaded difficulty's factors";
  // Loading leaves the player rows alone, unlike the level start, which scales them too.
  EXPECT_EQ(gDudeInfo[231 - kDudeBase].scaledDamageFactor[0], 999);
}

TEST(ActorBlock, ADamagedBlockIsRefused) {
  struct Case {
    const char* what;
    // Receives the saved block, a sprite number that is not in use and the number of the sprite in
    // entry 0.
    std::function<void(uint8_t*, int free, int live)> damage;
  };
  // An entry is a 16-bit sprite followed by a 16-bit list. So kQueue + 2 is the list of entry 0
  // and kQueue + 4 the sprite of entry 1; writing the live sprite there names it twice. Lowering
  // the count to 1 drops the second entry while its sprite still has the pending bit.
  const int kCount = 24576 + 2048 + 1024, kQueue = kCount + 4;
  const Case cases[] = {
      {"count above the queue", [=](uint8_t* b, int, int) { PutLE32(b + kCount, 4097); }},
      {"negative count", [=](uint8_t* b, int, int) { PutLE32(b + kCount, uint32_t(-1)); }},
      {"sprite beyond the array", [=](uint8_t* b, int, int) { PutLE16(b + kQueue, 4096); }},
      {"negative sprite", [=](uint8_t* b, int, int) { PutLE16(b + kQueue, uint16_t(-1)); }},
      {"free sprite", [=](uint8_t* b, int free, int) { PutLE16(b + kQueue, uint16_t(free)); }},
      {"list beyond removal", [=](uint8_t* b, int, int) { PutLE16(b + kQueue + 2, 1025); }},
      {"negative list", [=](uint8_t* b, int, int) { PutLE16(b + kQueue + 2, uint16_t(-2)); }},
      {"sprite twice", [=](uint8_t* b, int, int live) { PutLE16(b + kQueue + 4, uint16_t(live)); }},
      {"pending without entry", [=](uint8_t* b, int, int) { PutLE32(b + kCount, 1); }},
      {"contact of no kind", [=](uint8_t* b, int, int) { PutLE32(b + 12 * 7, 0x2000 + 5); }},
      {"contact sector beyond", [=](uint8_t* b, int, int) { PutLE32(b + 12 * 7 + 4, kHitSector + kMaxSectors); }},
      {"contact sprite beyond", [=](uint8_t* b, int, int) { PutLE32(b + 12 * 7 + 8, kHitSprite + kMaxSprites); }},
      {"contact with high bits", [=](uint8_t* b, int, int) { PutLE32(b + 12 * 7, 0x10000 + kHitWall + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActorWorld w;
    int a = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
    int b = w.AddSprite(w.room, 200, 100, 0, kStatThing, 400);
    actQueueStatus(a, kStatFree);
    actQueueStatus(b, kStatItem);
    gSpriteContact[7] = {kHitWall + 1, kHitSector + 2, kHitSprite + 3};
    static uint8_t block[kActorBlockSize];
    // The block is valid when saved, so a refusal can come only from the one field damaged next.
    actSaveBlock(block);
    c.damage(block, 4000, a);
    ErrorCatcher catcher;
    EXPECT_FALSE(actLoadBlock(block));
    EXPECT_NE(catcher.message().find("Saved game has a damaged actor"), std::string::npos) << catcher.message();
    // Two entries and contact 7 were live before the load. A refused block leaves them cleared,
    // neither as they were nor half loaded.
    EXPECT_EQ(gPostCount, 0);
    EXPECT_EQ(gSpriteContact[7].moveHit, 0);
  }
}

}  // namespace
