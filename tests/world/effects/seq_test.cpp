/*
 * Checks the sequence player from start to saved game. Sequences are started on an object's extra
 * record with seqStart, moved on with seqAdvanceAll, and judged by the fields they write into
 * walls, sectors and sprites. Trigger frames are observed through a client that logs its calls,
 * sounds through SoundRig, and refusals through ErrorCatcher. The later tests save the player's
 * state as a fixed-size block, reload it, and damage it byte by byte to see that it is refused.
 * The call log outlives a test, so tests that count calls clear it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/eventq.h"
#include "src/lib/bytes.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/world_services.h"
#include "tests/world/effects/fx_world.h"
#include "tests/support/sound_rig.h"

namespace {

struct ClientCall {
  int type, index;
};
std::vector<ClientCall> gClientLog;
void LogClient(int nType, int nXIndex) { gClientLog.push_back({nType, nXIndex}); }
// The static registers the client once per program, on first use, and later calls return the same
// number. With kSeqOwnerAny it may be attached to walls as well as sprites.
int LogClientNumber() {
  static int n = seqAddClient(LogClient, kSeqOwnerAny);
  return n;
}

// A sprite with its record in the room; returns the record's number.
int XSpriteIn(FxWorld& w, int32_t x = 1024, int16_t type = 0) {
  int n = w.AddSprite(w.room, x, 1024, 0, 0, type);
  return w.AddXSprite(n);
}

// Ticks left go 8, 4, 0, then -4, at which point the next frame adds its 8 and leaves 4. The
// overshoot is carried over, so frame 0 outlasts two steps at the start while later frames take
// two steps each.
TEST(Sequences, FramesFollowTheClockAndLoop) {
  FxWorld w;
  int nX = XSpriteIn(w);
  int nSprite = xsprite[nX].reference();
  seqStart(kSeqThreeLoop, kSeqSprite, nX, -1);
  EXPECT_EQ(sprite[nSprite].picnum, 10);  // frame 0 at once
  // A frame of 8 units lasts until its ticks left go below zero.
  std::vector<int> seen;
  for (int i = 0; i < 9; i++) {
    seqAdvanceAll(4);
    seen.push_back(sprite[nSprite].picnum);
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 10, 11, 11, 12, 12, 10, 10, 11}));
  EXPECT_EQ(seqFrameOf(kSeqSprite, nX), 1);
}

TEST(Sequences, EachKindOfObjectTakesItsFields) {
  FxWorld w;
  int other = w.AddRoom(4096, 0, 4096, -16384, 0);
  w.Join(1, 7);
  int xw = dbAllocXWall(0);
  // Wall 1 is one half of the joined pair, so the masked sequence below has to write to its twin,
  // wall 7, as well.
  int xm = dbAllocXWall(1);
  int xs = dbAllocXSector(w.room);
  wall[0].shading = 9;
  wall[0].lookup = 4;
  wall[0].flags = 0x80;  // cleared by a frame without the bit
  seqStart(kSeqLooks, kSeqWall, xw, -1);
  EXPECT_EQ(wall[0].picnum, 100);
  EXPECT_EQ(wall[0].shading, 9);  // walls keep their shade
  EXPECT_EQ(wall[0].lookup, 4);   // palette 0 keeps
  // Frame 0 keeps 0x80 and adds 0x40. Frame 1 later drops both and leaves 0x201.
  EXPECT_EQ(wall[0].flags, 0x80 | 0x40);
  seqStart(kSeqLooks, kSeqMasked, xm, -1);
  for (int n : {1, 7}) {
    EXPECT_EQ(wall[n].maskpicnum, 100) << n;
    // The mask picks out the four flags that the two frames change, so other flags on the twins do
    // not matter.
    EXPECT_EQ(wall[n].flags & 0x2C1, 0xC0) << n;
  }
  seqStart(kSeqLooks, kSeqCeiling, xs, -1);
  seqStart(kSeqLooks, kSeqFloor, xs, -1);
  EXPECT_EQ(sector[w.room].ceilpicnum, 100);
  EXPECT_EQ(sector[w.room].ceilshading, -5);
  EXPECT_EQ(sector[w.room].floorpicnum, 100);
  EXPECT_EQ(sector[w.room].floorshading, -5);

  int nX = XSpriteIn(w);
  SpriteRec& s = sprite[xsprite[nX].reference()];
  s.scalex = 64;
  s.scaley = 64;
  s.lookup = 2;
  s.flags2 = 0x8;
  // Made after the wall and sector sequences have started, so the single voice expected below is
  // the one from the sprite's frame 0.
  SoundRig sound({55});
  seqStart(kSeqLooks, kSeqSprite, nX, -1);
  EXPECT_EQ(s.picnum, 100);
  EXPECT_EQ(s.shading, -5);
  EXPECT_EQ(s.scalex, 64);  // repeat 0 keeps
  EXPECT_EQ(s.lookup, 2);
  EXPECT_EQ(s.flags, 0x2 | 0x100);
  EXPECT_EQ(s.flags2, 0x100);  // bit 14 sets 0x100, bit 15 clear clears 0x8
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{55});

  // Three steps of 4 take the 8 ticks to -4. The sequences above all began together, so this one
  // loop brings each of them to frame 1.
  for (int i = 0; i < 3; i++) seqAdvanceAll(4);  // to frame 1
  EXPECT_EQ(wall[0].picnum, 101);
  EXPECT_EQ(wall[0].flags, 0x200 | 0x1);
  EXPECT_EQ(wall[0].lookup, 3);
  EXPECT_EQ(wall[7].flags & 0x2C1, 0x201);
  EXPECT_EQ(sector[w.room].floorshading, 7);
  EXPECT_EQ(s.picnum, 101);
  EXPECT_EQ(s.scalex, 20);
  EXPECT_EQ(s.scaley, 30);
  EXPECT_EQ(s.lookup, 3);
  EXPECT_EQ(s.flags, 0x200 | 0x1 | 0x1000);
  EXPECT_EQ(s.flags2, 0x800);
  // Still one voice: reaching frame 1 has added no second sound.
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{55});
  (void)other;
}

TEST(Sequences, MaskedWallWithOneSideTakesTheFrameThere) {
  FxWorld w;
  int xm = dbAllocXWall(2);
  seqStart(kSeqLooks, kSeqMasked, xm, -1);
  EXPECT_EQ(wall[2].maskpicnum, 100);
  // The third step reaches frame 1 and the fifth runs past it, which ends the sequence.
  for (int i = 0; i < 5; i++) seqAdvanceAll(4);
  EXPECT_EQ(seqFrameOf(kSeqMasked, xm), -1);
}

TEST(Sequences, HeightChangeMarksTheSprite) {
  FxWorld w;
  tileheight[100] = 32;
  tileheight[101] = 48;
  int nX = XSpriteIn(w);
  SpriteRec& s = sprite[xsprite[nX].reference()];
  s.picnum = 100;
  s.flags2 = 0x2;
  seqStart(kSeqLooks, kSeqSprite, nX, -1);
  // Frame 0 shows tile 100, the one the sprite already had, so the height stays at 32 and no mark
  // is set. Frame 1 brings tile 101 with height 48, and then 0x4 appears.
  EXPECT_EQ(s.flags2 & 0x4, 0);
  for (int i = 0; i < 3; i++) seqAdvanceAll(4);
  EXPECT_EQ(s.flags2 & 0x4, 0x4);
}

TEST(Sequences, RestartingTheSameChangesNothingAnotherReusesTheEntry) {
  FxWorld w;
  int client = LogClientNumber();
  int nX = XSpriteIn(w);
  seqStart(kSeqThreeLoop, kSeqSprite, nX, client);
  seqAdvanceAll(12);
  // Copied by value, since a pointer would show the instance as it is after the restart and the
  // comparison would prove nothing.
  SeqInstance before = *seqInstanceOf(kSeqSprite, nX);
  seqStart(kSeqThreeLoop, kSeqSprite, nX, -1);
  SeqInstance* now = seqInstanceOf(kSeqSprite, nX);
  EXPECT_EQ(now->frameIndex, before.frameIndex);
  EXPECT_EQ(now->ticksLeft, before.ticksLeft);
  // Asking for the sequence already playing is ignored as a whole, so the client of -1 passed with
  // it does not replace the old one.
  EXPECT_EQ(now->client, client);
  seqStart(kSeqTwoStop, kSeqSprite, nX, -1);
  EXPECT_EQ(seqActiveCount(), 1);
  // The pointer fetched earlier is still good here: the instance belongs to the object, and a
  // different sequence overwrites it in place, client included.
  EXPECT_EQ(now->client, -1);
  EXPECT_EQ(seqFrameOf(kSeqSprite, nX), 0);
  EXPECT_EQ(seqIdOf(kSeqSprite, nX), kSeqTwoStop);
}

TEST(Sequences, BigStepAppliesEveryFrameItPasses) {
  FxWorld w;
  int client = LogClientNumber();
  gClientLog.clear();
  int nX = XSpriteIn(w);
  SoundRig sound({77});
  seqStart(kSeqTriggerAll, kSeqSprite, nX, client);
  ASSERT_EQ(gClientLog.size(), 1u);
  seqAdvanceAll(20);  // ticks left 2 - 20 = -18: nine frames
  // Starting applies frame 0 and makes one call. The step then passes nine frames of 2 ticks, from
  // -18 up to 0, for ten in total.
  EXPECT_EQ(gClientLog.size(), 10u);
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>(10, 77));
  EXPECT_EQ(gClientLog.back().type, kSeqSprite);
  EXPECT_EQ(gClientLog.back().index, nX);
  EXPECT_EQ(seqFrameOf(kSeqSprite, nX), 9 % 4);
}

TEST(Sequences, TriggerFrameCallsTheClient) {
  FxWorld w;
  int client = LogClientNumber();
  gClientLog.clear();
  int xw = dbAllocXWall(0);
  seqStart(kSeqThreeLoop, kSeqWall, xw, client);
  // Frame 1 arrives on the third step and still has 0 ticks left after the fourth, so the trigger
  // on frame 2 waits for the fifth.
  for (int i = 0; i < 4; i++) seqAdvanceAll(4);
  EXPECT_TRUE(gClientLog.empty());
  seqAdvanceAll(4);  // frame 2
  ASSERT_EQ(gClientLog.size(), 1u);
  EXPECT_EQ(gClientLog[0].type, kSeqWall);
  EXPECT_EQ(gClientLog[0].index, xw);
}

TEST(Sequences, EndWithoutRemoveKeepsTheLastFrameAndTheId) {
  FxWorld w;
  int nX = XSpriteIn(w);
  int nSprite = xsprite[nX].reference();
  seqStart(kSeqTwoStop, kSeqSprite, nX, -1);
  seqAdvanceAll(100);
  EXPECT_EQ(seqFrameOf(kSeqSprite, nX), -1);
  // A finished sequence reports frame -1 but its id remains, so the id alone does not tell whether
  // it is playing.
  EXPECT_EQ(seqIdOf(kSeqSprite, nX), kSeqTwoStop);
  EXPECT_EQ(sprite[nSprite].picnum, 21);
  EXPECT_EQ(seqActiveCount(), 0);
  EXPECT_LT(sprite[nSprite].statnum, kMaxStatus);
}

TEST(Sequences, RemoveDestroysOrRespawns) {
  FxWorld w;
  int plain = XSpriteIn(w, 1000);
  int monster = XSpriteIn(w, 2000, 210);
  int nPlain = xsprite[plain].reference(), nMonster = xsprite[monster].reference();
  // The monster is set up to respawn, in contrast to the plain sprite: when the same sequence
  // ends, one is destroyed and the other stays in the world.
  sprite[nMonster].flags2 = 0x10;
  sprite[nMonster].gamefield2 = 210;
  gGameSettings.monsterRespawnTime = 3600;
  evqScheduleCallback(nMonster, kObjSprite, 50, kCallbackDrip);
  seqStart(kSeqTwoRemove, kSeqSprite, plain, -1);
  seqStart(kSeqTwoRemove, kSeqSprite, monster, -1);
  // With 4 ticks a frame, 4 - 8 = -4 moves to the last frame and leaves 0. That is not below zero,
  // so removal waits for the next step.
  seqAdvanceAll(8);
  EXPECT_EQ(sprite[nPlain].statnum, 0);  // on its last frame
  seqAdvanceAll(4);
  EXPECT_EQ(sprite[nPlain].statnum, kMaxStatus);
  EXPECT_LT(sprite[nMonster].statnum, kMaxStatus);
  // The drip queued earlier is dropped when the sequence ends, and the respawn is due at 3600
  // because the clock still stands at 0.
  EXPECT_TRUE(QueuedCallbacks(nMonster, kObjSprite, kCallbackDrip).empty());
  EXPECT_EQ(QueuedCallbacks(nMonster, kObjSprite, kCallbackRespawnSprite), std::vector<uint32_t>{3600});
}

TEST(Sequences, RemovalInMidPassAdvancesTheMovedEntry) {
  FxWorld w;
  int a = XSpriteIn(w, 500), b = XSpriteIn(w, 1500), c = XSpriteIn(w, 2500);
  seqStart(kSeqTwoRemove, kSeqSprite, a, -1);
  seqStart(kSeqThreeLoop, kSeqSprite, b, -1);
  seqStart(kSeqThreeLoop, kSeqSprite, c, -1);
  seqAdvanceAll(4);
  // Entry a goes from 0 to -8, which covers its last frame and its end. If the pass moved on
  // without looking at the slot again, c would miss this step and stay at frame 0.
  seqAdvanceAll(8);  // a ends; c moves into its place and still advances
  EXPECT_EQ(seqActiveCount(), 2);
  EXPECT_EQ(seqFrameOf(kSeqSprite, b), 1);
  EXPECT_EQ(seqFrameOf(kSeqSprite, c), 1);
}

TEST(Sequences, UnplayableSequencesAreRefusedWithAMessage) {
  FxWorld w;
  struct Case {
    int id;
    const char* message;
  } cases[] = {
      {kSeqBadMagic, "Invalid sequence 2100"},       {kSeqOldVersion, "Sequence 2101 is obsolete version"},
      {kSeqShort, "Invalid sequence 2102"},          {kSeqNoTime, "Invalid sequence 2103"},
      {kSeqNoFrames, "Invalid sequence 2104"},       {4999, "Missing sequence #4999"},
  };
  int nX = XSpriteIn(w);
  for (const Case& c : cases) {
    // A new catcher for each case ties the message to that case. Its handler returns, so the state
    // after the refusal can be examined.
    ErrorCatcher catcher;
    seqStart(c.id, kSeqSprite, nX, -1);
    EXPECT_EQ(catcher.message(), c.message);
    EXPECT_EQ(seqFrameOf(kSeqSprite, nX), -1);
    EXPECT_EQ(seqActiveCount(), 0);
  }
  // A playing object refused a new sequence keeps no entry.
  seqStart(kSeqThreeLoop, kSeqSprite, nX, -1);
  ErrorCatcher catcher;
  // The loop playing until now is stopped even though its replacement cannot play.
  seqStart(kSeqNoTime, kSeqSprite, nX, -1);
  EXPECT_EQ(seqActiveCount(), 0);
  seqAdvanceAll(100);
}

TEST(Sequences, ObjectsWithoutSlotsAreIgnored) {
  FxWorld w;
  seqStart(kSeqThreeLoop, 5, 1, -1);
  // Record number 0 means no record, so it is refused like the numbers past the end.
  seqStart(kSeqThreeLoop, kSeqSprite, 0, -1);
  seqStart(kSeqThreeLoop, kSeqWall, kMaxXWalls, -1);
  seqStop(kSeqSprite, 9999);
  EXPECT_EQ(seqActiveCount(), 0);
  EXPECT_EQ(seqIdOf(7, 1), -1);
  EXPECT_EQ(seqFrameOf(kSeqSprite, -1), -1);
  // The highest record number has a slot although no such wall record was made: the lookup goes by
  // range, not by what is in use.
  EXPECT_NE(seqInstanceOf(kSeqMasked, kMaxXWalls - 1), nullptr);
  EXPECT_EQ(seqInstanceOf(kSeqSprite, kMaxXSprites), nullptr);
}

// ---- saved games ----

std::vector<uint8_t> SaveBlock() {
  std::vector<uint8_t> block(kSeqBlockSize);
  seqSaveBlock(block.data());
  return block;
}

// Returns the wall record's number.
int PlaySome(FxWorld& w) {
  // Starts four sequences on different kinds of object, one of them with a client, so that a saved
  // block holds some of everything.
  int client = LogClientNumber();
  int xw = dbAllocXWall(0);
  int xs = dbAllocXSector(w.room);
  seqStart(kSeqThreeLoop, kSeqWall, xw, client);
  seqStart(kSeqTriggerAll, kSeqFloor, xs, -1);
  seqStart(kSeqTwoStop, kSeqCeiling, xs, -1);
  seqStart(kSeqThreeLoop, kSeqSprite, XSpriteIn(w), -1);
  seqAdvanceAll(4);
  // After 16 ticks the stopping sequence is on its last frame with 0 left, so all four are still
  // active when the block is saved.
  seqAdvanceAll(12);
  return xw;
}

TEST(SequenceSave, RoundTripsByteForByteAndPlaysOn) {
  FxWorld w;
  PlaySome(w);
  std::vector<uint8_t> block = SaveBlock();
  // The block has one size however many sequences are playing.
  ASSERT_EQ(block.size(), 84996u);
  ASSERT_TRUE(seqLoadBlock(block.data()));
  EXPECT_EQ(SaveBlock(), block);
  EXPECT_EQ(seqActiveCount(), 4);
  // This step ends the stopping sequence, so the replay below covers an ending as well as plain
  // frame changes.
  seqAdvanceAll(8);
  std::vector<uint8_t> after = SaveBlock();
  // The same steps from the saved state give the same state.
  ASSERT_TRUE(seqLoadBlock(block.data()));
  seqAdvanceAll(8);
  EXPECT_EQ(SaveBlock(), after);
}

TEST(SequenceSave, DamagedBlocksAreRefused) {
  FxWorld w;
  int xw = PlaySome(w);
  const std::vector<uint8_t> good = SaveBlock();
  // The block ends with a 4-byte count, preceded by kMaxSequences active entries of 3 bytes each:
  // a type byte and a two-byte index.
  const size_t kActive = size_t(kSeqBlockSize) - 4 - 3 * kMaxSequences;
  // Wall records come first in the block and are placed by record number.
  const size_t kWallRec1 = size_t(xw) * kSeqInstanceRecSize;  // the playing wall
  // Each case spoils one thing in an otherwise good block. For example, the count becomes 0x07D0 =
  // 2000, and the frame becomes 9 in a sequence of 3. The offsets are passed as arguments because
  // a lambda with captures would not convert to a function pointer.
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>& b, size_t active, size_t wall1);
  } cases[] = {
      {"count", [](std::vector<uint8_t>& b, size_t, size_t) { b[b.size() - 4] = 0xD0, b[b.size() - 3] = 0x07; }},
      {"type", [](std::vector<uint8_t>& b, size_t active, size_t) { b[active] = 7; }},
      {"index", [](std::vector<uint8_t>& b, size_t active, size_t) { b[active + 1] = 0xFF, b[active + 2] = 0x7F; }},
      {"client", [](std::vector<uint8_t>& b, size_t, size_t wall1) { b[wall1 + 12] = 200; }},
      {"sequence", [](std::vector<uint8_t>& b, size_t, size_t wall1) { b[wall1 + 8] = 0x11, b[wall1 + 9] = 0x27; }},
      {"frame", [](std::vector<uint8_t>& b, size_t, size_t wall1) { b[wall1 + 18] = 9; }},
      {"duplicate", [](std::vector<uint8_t>& b, size_t active, size_t) {
         // Copies the first active entry over the second, so the wall is listed twice.
         std::memcpy(&b[active + 3], &b[active], 3);
       }},
      {"not playing", [](std::vector<uint8_t>& b, size_t, size_t wall1) { b[wall1 + 19] = 0; }},
  };
  // A sprite's hook on a wall's sequence is refused by name.
  {
    // Registered without an owner argument, this client is for sprites only, unlike the logging
    // client. The static keeps it to one registration.
    static const int spriteHook = seqAddClient([](int, int) {});
    std::vector<uint8_t> bad = good;
    PutLE32(&bad[kWallRec1 + 12], uint32_t(spriteHook));
    ErrorCatcher catcher;
    EXPECT_FALSE(seqLoadBlock(bad.data()));
    EXPECT_EQ(catcher.message(), "Saved game has a damaged sequence hook");
    EXPECT_EQ(seqActiveCount(), 0);
  }
  // An object gone from the world cannot play.
  int lone = w.AddXSprite(w.AddSprite(w.room, 3000, 3000, 0));
  seqStart(kSeqThreeLoop, kSeqSprite, lone, -1);
  // Saved while the sprite is playing. The sprite is then destroyed, so the block names an object
  // that no longer exists.
  std::vector<uint8_t> orphan = SaveBlock();
  seqStop(kSeqSprite, lone);
  dbDestroySprite(xsprite[lone].reference());
  {
    ErrorCatcher catcher;
    EXPECT_FALSE(seqLoadBlock(orphan.data()));
    EXPECT_EQ(catcher.message(), "Saved game has a damaged sequence object");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.damage(bad, kActive, kWallRec1);
    ErrorCatcher catcher;
    EXPECT_FALSE(seqLoadBlock(bad.data()));
    EXPECT_FALSE(catcher.message().empty());
    // A refused load leaves nothing playing, neither the entries read before the damage was found
    // nor what was running earlier.
    EXPECT_EQ(seqActiveCount(), 0);
    EXPECT_EQ(seqFrameOf(kSeqWall, xw), -1);
    // Advancing after the refusal checks that no half-loaded entry is left to be stepped.
    seqAdvanceAll(8);
  }
  // The untouched block still loads, so the refusals above have not spoiled the player or the
  // world it refers to.
  ASSERT_TRUE(seqLoadBlock(good.data()));
  EXPECT_EQ(SaveBlock(), good);
}

TEST(SequenceSave, HandlerWritesTheBlockInTheChain) {
  FxWorld w;
  PlaySome(w);
  std::vector<uint8_t> block = SaveBlock();
  MemorySaveStream stream;
  SaveHandler::SetStream(&stream);
  SaveHandler::SaveAll();
  // Detaches the stream, which is a local object, so that the handlers keep no pointer to it after
  // this test.
  SaveHandler::SetStream(nullptr);
  // The block must appear as one unbroken run of bytes, wherever the other handlers' data places
  // it.
  auto it = std::search(stream.bytes.begin(), stream.bytes.end(), block.begin(), block.end());
  EXPECT_NE(it, stream.bytes.end());
}

}  // namespace
