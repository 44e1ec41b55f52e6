/*
 * These tests check the world's record keeping: sprite slots and their sector and status lists,
 * the extension records of sprites, walls and sectors, and the passes that bind, check and repair
 * links. Each test starts from a reset world with four cleared sectors and eight cleared walls.
 * Many then compare the lists with CheckSpriteLists, which returns an empty string when they hold
 * together. Calls that end the program run in a child process, so that its exit code and output
 * can be examined.
 */
#include "src/db.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "src/actor_services.h"
#include "tests/support/child.h"
#include "tests/world/world_check.h"

namespace {

class DbTest : public ::testing::Test {
 protected:
  // This does not set numwalls, so a test whose check or repair must cover walls sets it itself.
  void SetUp() override {
    dbResetWorld();
    numsectors = 4;
    for (int i = 0; i < 4; i++) sector[i] = SectorRec{};
    for (int i = 0; i < 8; i++) wall[i] = WallRec{};
  }
};

TEST_F(DbTest, ExtensionAllocatorsHandOutHighestSlotFirstAndReuseFreedSlot) {
  EXPECT_EQ(dbAllocXSprite(5), 2047);
  EXPECT_EQ(dbAllocXSprite(6), 2046);
  EXPECT_EQ(sprite[5].extra, 2047);
  EXPECT_EQ(xsprite[2047].reference(), 5);
  xsprite[2047].health(300);
  xsprite[2047].param4(0xBEEF);
  // The freed slot goes to the front of the free list, so the next allocation returns 2047 again
  // and not 2045.
  dbFreeXSprite(2047);
  EXPECT_EQ(sprite[5].extra, -1);
  EXPECT_EQ(xsprite[2047].reference(), -1);
  EXPECT_EQ(xsprite[2047].health(), 300) << "freeing keeps every field but reference";
  EXPECT_EQ(xsprite[2047].param4(), 0xBEEF);
  EXPECT_EQ(dbAllocXSprite(7), 2047);
  EXPECT_EQ(xsprite[2047].health(), 0) << "allocation clears the record";
  EXPECT_EQ(dbAllocXWall(3), 511);
  EXPECT_EQ(dbAllocXSector(2), 511);
  EXPECT_EQ(wall[3].extra, 511);
  EXPECT_EQ(sector[2].extra, 511);
}

TEST_F(DbTest, ExhaustedExtensionListsAreFatal) {
  struct Case {
    const char* message;
    int count;
    int (*alloc)(int);
  } cases[] = {
      {"Out of free XSprites", kMaxXSprites, dbAllocXSprite},
      {"Out of free XWalls", kMaxXWalls, dbAllocXWall},
      {"Out of free XSectors", kMaxXSectors, dbAllocXSector},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      dbResetWorld();
      // One allocation fewer than the array size succeeds, because slot 0 is never handed out: it
      // heads the free list, and 0 marks the end.
      for (int i = 1; i < c.count; i++) c.alloc(0);
      // Printed before the last call, this line proves that the earlier allocations all passed and
      // only the final one was fatal.
      std::printf("allocated\n");
      c.alloc(0);
    });
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.out.find("allocated\n"), std::string::npos);
    // The source line number stands between the two pieces searched for, so the test does not
    // depend on it.
    EXPECT_NE(r.out.find(std::string("src\\db(")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("): ") + c.message + "\n"), std::string::npos) << r.out;
  }
}

TEST_F(DbTest, CreateTakesLowestSlotsAndDestroyedSlotComesBackLast) {
  EXPECT_EQ(dbCreateSprite(0, 0), 0);
  EXPECT_EQ(dbCreateSprite(1, 3), 1);
  dbDestroySprite(0);
  // Slot 0 went to the tail of the free list, behind every unused slot, so the next one is 2.
  EXPECT_EQ(dbCreateSprite(0, 0), 2);
  const SpriteRec& s = sprite[2];
  EXPECT_EQ(s.flags, 128);
  EXPECT_EQ(s.clipradius, 32);
  EXPECT_EQ(s.scalex, 64);
  EXPECT_EQ(s.scaley, 64);
  EXPECT_EQ(s.owner, -1);
  EXPECT_EQ(s.extra, -1);
  EXPECT_EQ(s.index, 2);
  EXPECT_EQ(s.sectnum, 0);
  EXPECT_EQ(s.statnum, 0);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST_F(DbTest, CreateZeroesVelocityAndDestroyFreesXSprite) {
  // Slot 0 is dirtied because it is the first one a fresh world hands out.
  gVelocityX[0] = gVelocityY[0] = gVelocityZ[0] = 99;
  int s = dbCreateSprite(0, 0);
  EXPECT_EQ(gVelocityX[s] | gVelocityY[s] | gVelocityZ[s], 0);
  int x = dbAllocXSprite(s);
  dbDestroySprite(s);
  EXPECT_EQ(xsprite[x].reference(), -1);
  EXPECT_EQ(dbAllocXSprite(s), x);
}

TEST_F(DbTest, CreateReturnsMinusOneWhenFull) {
  // Slots come out in ascending order, so the slot number must equal the loop counter until the
  // array is full.
  for (int i = 0; i < kMaxSprites; i++) ASSERT_EQ(dbCreateSprite(i % 4, 0), i);
  // A full sprite array is reported to the caller with -1, whereas running out of extension
  // records ends the program.
  EXPECT_EQ(dbCreateSprite(0, 0), -1);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST_F(DbTest, RemovingTailAndOnlyElementKeepsLinks) {
  int a = dbCreateSprite(1, 5), b = dbCreateSprite(1, 5), c = dbCreateSprite(1, 5);
  EXPECT_EQ(statusfirstsprite[5], a);
  // The head's prev link points at the tail, while the tail's next link is -1. Removing the tail
  // must therefore also update the head, as the move of c checks.
  EXPECT_EQ(statusprevsprite[a], c);
  dbMoveSpriteStatus(c, 6);
  EXPECT_EQ(statusprevsprite[a], b);
  EXPECT_EQ(statusnextsprite[b], -1);
  EXPECT_EQ(statusprevsprite[c], c) << "one-element list points at itself";
  dbMoveSpriteStatus(c, 7);
  EXPECT_EQ(statusfirstsprite[6], -1);
  dbMoveSpriteSector(a, 2);
  // a was the head of sector 1's list, so its removal must make b the new head.
  EXPECT_EQ(sectorfirstsprite[1], b);
  EXPECT_EQ(sectorfirstsprite[2], a);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST_F(DbTest, RandomOperationsKeepListInvariants) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(1234);
  std::vector<int> used;
  for (int step = 0; step < 3000; step++) {
    int op = int(rng() % 4);
    if (op == 0 || used.empty()) {
      int s = dbCreateSprite(int(rng() % 4), int(rng() % 12));
      // Creation may return -1 when no slot is left, and such a result must not enter the list of
      // live sprites.
      if (s >= 0) used.push_back(s);
    } else {
      size_t i = rng() % used.size();
      int s = used[i];
      if (op == 1) {
        dbDestroySprite(s);
        used.erase(used.begin() + long(i));
      } else if (op == 2) {
        dbMoveSpriteSector(s, int(rng() % 4));
      } else {
        dbMoveSpriteStatus(s, int(rng() % 12));
      }
    }
    // A broken list is noticed within a hundred steps of the operation that broke it.
    if (step % 100 == 0) {
      ASSERT_EQ(CheckSpriteLists(), "") << "step " << step;
    }
  }
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST_F(DbTest, ListIndexAssertionsEndTheProgram) {
  ChildResult r = RunInChild([] { dbMoveSpriteStatus(0, 5); });  // sprite 0 is free
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("ERROR ("), std::string::npos);
  EXPECT_NE(r.out.find("src\\db"), std::string::npos);
}

TEST_F(DbTest, MarkerBindingKeepsAnchorsAndDestroysTheRest) {
  int xs = dbAllocXSector(1);
  // Every marker is placed in sector 0; its owner field names the sector it belongs to.
  auto marker = [](int type, int owner) {
    int s = dbCreateSprite(0, kStatMarker);
    sprite[s].type = int16_t(type);
    sprite[s].owner = int16_t(owner);
    return s;
  };
  int a = marker(8, 1);
  int b = marker(4, 1);
  int other = marker(6, 1);
  int noX = marker(3, 2);       // sector without an XSector
  int badOwner = marker(5, 77);  // beyond numsectors
  int keep = dbCreateSprite(0, 0);
  dbBindSectorAnchors();
  EXPECT_EQ(xsector[xs].anchorA(), a);
  EXPECT_EQ(xsector[xs].anchorB(), b);
  // A statnum of kMaxStatus marks a free slot, so these three were destroyed.
  for (int s : {other, noX, badOwner}) EXPECT_EQ(sprite[s].statnum, kMaxStatus) << s;
  EXPECT_EQ(sprite[keep].statnum, 0);
  EXPECT_EQ(sprite[a].statnum, kStatMarker);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST_F(DbTest, ResetWorldMarksRecordsFreeAndSetsSpriteFlags) {
  int s = dbCreateSprite(0, 0);
  sprite[s].flags = 3;
  dbAllocXWall(0);
  dbResetWorld();
  EXPECT_EQ(xwall[511].reference(), -1);
  EXPECT_EQ(sprite[s].flags, 128);
  EXPECT_EQ(sprite[s].statnum, kMaxStatus);
  EXPECT_EQ(sprite[s].sectnum, -1);
  // Entry 0 holds the head, and every other entry names the next free slot: 2047 leads down to 1,
  // whose entry 0 ends the list.
  EXPECT_EQ(gXSpriteFreeList[0], 2047);
  EXPECT_EQ(gXSpriteFreeList[1], 0);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST_F(DbTest, WorldLinkCheckFindsBrokenExtensionLinks) {
  char why[128];
  int s = dbCreateSprite(1, 0);
  int x = dbAllocXSprite(s);
  dbAllocXWall(2);
  numwalls = 4;
  EXPECT_TRUE(dbCheckWorldLinks(why, sizeof why)) << why;
  // 3000 lies beyond the 2048 sprite records. Each break is undone before the next, so each failed
  // check has a single cause.
  sprite[s].extra = 3000;
  EXPECT_FALSE(dbCheckWorldLinks(why, sizeof why));
  sprite[s].extra = int16_t(x);
  xsprite[x].reference(7);  // names a free sprite
  EXPECT_FALSE(dbCheckWorldLinks(why, sizeof why));
  xsprite[x].reference(s);
  // Record 5 was never allocated, so it does not name wall 2 in return.
  wall[2].extra = 5;
  EXPECT_FALSE(dbCheckWorldLinks(why, sizeof why));
  // The first XWall allocated after a reset is 511, so this restores the original link.
  wall[2].extra = 511;
  // Only sectors 0 to 3 exist.
  sprite[s].sectnum = 9;
  EXPECT_FALSE(dbCheckWorldLinks(why, sizeof why));
  EXPECT_NE(std::string(why).find("sprite"), std::string::npos);
}

TEST_F(DbTest, RepairGivesSharersCopiesAndFreesOrphanedRecords) {
  int a = dbCreateSprite(0, 0), b = dbCreateSprite(0, 0), c = dbCreateSprite(1, 0);
  int nX = dbAllocXSprite(a);
  xsprite[nX].health(77);
  sprite[b].extra = int16_t(nX);  // a pasted copy shares a's record
  sprite[c].extra = 0;
  int orphan = dbAllocXSprite(c);
  sprite[c].extra = 0;  // the record still names c
  dbRepairXSprites();
  EXPECT_EQ(sprite[a].extra, nX);
  EXPECT_NE(sprite[b].extra, nX);
  ASSERT_GT(sprite[b].extra, 0);
  EXPECT_EQ(xsprite[sprite[b].extra].reference(), b);
  EXPECT_EQ(xsprite[sprite[b].extra].health(), 77) << "the copy keeps the fields";
  EXPECT_EQ(sprite[c].extra, -1);
  EXPECT_EQ(xsprite[orphan].reference(), -1);
  EXPECT_EQ(dbAllocXSprite(c), orphan) << "the orphan went back to the front of the free list";
  // A sprite linking a free record takes it back, off the free list.
  int d = dbCreateSprite(2, 0);
  int freed = dbAllocXSprite(d);
  xsprite[freed].health(12);
  dbFreeXSprite(freed);
  // The freed record kept its fields but no longer names an owner, so the repair can restore the
  // link with health 12 intact.
  sprite[d].extra = int16_t(freed);
  dbRepairXSprites();
  EXPECT_EQ(sprite[d].extra, freed);
  EXPECT_EQ(xsprite[freed].reference(), d);
  EXPECT_EQ(xsprite[freed].health(), 12);
  // The step limit ends the walk even if the free list has become a loop.
  for (int n = gXSpriteFreeList[0], steps = 0; n > 0 && steps < kMaxXSprites; n = gXSpriteFreeList[n], steps++)
    EXPECT_NE(n, freed) << "taken back records leave the free list";
  char why[128];
  EXPECT_TRUE(dbCheckWorldLinks(why, sizeof why)) << why;
}

TEST_F(DbTest, RepairOfWallsAndSectorsDropsLinksToFreeOrForeignRecords) {
  numwalls = 6;
  int w0 = dbAllocXWall(0);
  wall[1].extra = int16_t(w0);  // shares wall 0's record
  int w2 = dbAllocXWall(2);
  int w4 = dbAllocXWall(4);
  wall[4].extra = -1;  // the record still names wall 4
  dbFreeXWall(w2);
  // Unlike a sprite, a wall that links a free record does not get it back; its link becomes -1.
  wall[2].extra = int16_t(w2);  // links a free record
  wall[3].extra = 9000;        // outside the array
  dbRepairXWalls();
  EXPECT_EQ(wall[0].extra, w0);
  ASSERT_GT(wall[1].extra, 0);
  EXPECT_NE(wall[1].extra, w0);
  EXPECT_EQ(xwall[wall[1].extra].reference(), 1);
  EXPECT_EQ(wall[2].extra, -1);
  EXPECT_EQ(wall[3].extra, -1);
  // No wall links this record any more, so the repair frees it although it still named wall 4.
  EXPECT_EQ(xwall[w4].reference(), -1);

  int s0 = dbAllocXSector(0);
  sector[1].extra = int16_t(s0);
  // Slot 0 is never a real record, so the repair turns this link into -1.
  sector[2].extra = 0;
  xsector[s0].param(5);
  dbRepairXSectors();
  EXPECT_EQ(sector[0].extra, s0);
  ASSERT_GT(sector[1].extra, 0);
  // The sharing sector gets a record of its own, with the fields copied from sector 0's.
  EXPECT_EQ(xsector[sector[1].extra].param(), 5);
  EXPECT_EQ(sector[2].extra, -1);
  char why[128];
  EXPECT_TRUE(dbCheckWorldLinks(why, sizeof why)) << why;
}

}  // namespace
