/*
 * Drives the event queue and its channels: objects send commands to receivers listening on a
 * channel, at once or after a delay, and numbered callbacks run when they fall due. Most tests
 * build a small world, give objects their channels and then call evqIndexChannels, because a send
 * looks receivers up in the index made there. Results are read from the receivers' state, from the
 * log that the callbacks fill, or from the queue and index tables directly. The later tests cover
 * the saved form of the queue and links that feed back into themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/levels.h"
#include "src/mirrors.h"
#include "src/network.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/world_services.h"
#include "tests/support/child.h"
#include "tests/world/level/level_world.h"

namespace {

// Walls in one room that receive on channels; their state shows what arrived.
struct Receivers : LevelWorld {
  int room = AddRoom(0, 0, 1024, -8192, 0);
  // Gives a wall its extra record and a channel. Call it before evqIndexChannels, or the wall is
  // missing from the index.
  XWall* Rx(int nWall, int channel) {
    XWall* x = AddXWall(nWall);
    x->receiveChannel(channel);
    return x;
  }
};

// Wall 0 is both the sender and a listener on channel 100. Without the exclusion it would switch
// itself.
TEST(EventQueue, SenderNeverReceivesItsOwnSend) {
  Receivers w;
  XWall* a = w.Rx(0, 100);
  XWall* b = w.Rx(1, 100);
  XWall* c = w.Rx(2, 101);
  evqIndexChannels();
  evqSendChannel(0, kObjWall, 100, kCommandOn);
  EXPECT_EQ(a->state(), 0);
  EXPECT_EQ(b->state(), 1);
  EXPECT_EQ(c->state(), 0);
}

// The start table holds, for each channel, where its receivers begin; they end where the next
// channel begins. Channel 5 has places 0 and 1, channel 17 has place 2 and channel 300 has 3 and
// 4, so the entry at 1024 equals the total of 5.
TEST(EventQueue, IndexSlicesAreSortedByChannel) {
  Receivers w;
  w.Rx(0, 300);
  w.Rx(1, 5);
  w.Rx(2, 300);
  XSector* xs = w.AddXSector(w.room);
  xs->receiveChannel(17);
  int s = w.AddSprite(w.room, 10, 10, 0, 0);
  w.AddXSprite(s)->receiveChannel(5);
  evqIndexChannels();
  EXPECT_EQ(rxBucketStart[1024], 5);
  EXPECT_EQ(rxBucketStart[5], 0);
  EXPECT_EQ(rxBucketStart[6], 2);
  EXPECT_EQ(rxBucket[0].type(), kObjWall);  // map order within a channel: the wall before the sprite
  EXPECT_EQ(rxBucket[1].type(), kObjSprite);
  EXPECT_EQ(rxBucket[2].type(), kObjSector);
  EXPECT_EQ(rxBucketStart[300], 3);
  EXPECT_EQ(rxBucketStart[301], 5);
  EXPECT_EQ(rxBucket[3].index(), 0);
  EXPECT_EQ(rxBucket[4].index(), 2);
}

// The two sender-state commands are turned into plain on or off before anyone receives them, so a
// later change of the sender has no influence on what arrives.
TEST(EventQueue, SenderStateIsTakenWhenSentOrQueued) {
  Receivers w;
  XWall* sender = w.Rx(0, 0);
  XWall* rx = w.Rx(1, 100);
  evqIndexChannels();
  sender->state(1);
  evqSendChannel(0, kObjWall, 100, kCommandSenderState);
  EXPECT_EQ(rx->state(), 1);
  evqSendChannel(0, kObjWall, 100, kCommandSenderNotState);
  EXPECT_EQ(rx->state(), 0);

  // Queued for wall 1: resolved against wall 1's own state (off) at queue time.
  evqSchedule(1, kObjWall, 8, kCommandSenderNotState);
  rx->state(0);
  rx->motion(0);
  // The heap counts from 1, so element 1 is the next event due. It already holds the resolved
  // command.
  EXPECT_EQ(EventWord(uint32_t(gEventQueue.elements[1].value)).command(), kCommandOn);
  evqRunDue(8);
  EXPECT_EQ(rx->state(), 1);
}

TEST(EventQueue, DelayedCommandArrivesOnItsTick) {
  Receivers w;
  XWall* rx = w.Rx(1, 0);
  evqIndexChannels();
  // A tick is 4 clock units and the first one runs at clock 0, so a delay of 12 is reached on the
  // fourth tick.
  evqSchedule(1, kObjWall, 12, kCommandOn);
  w.Ticks(3);  // clock 0, 4, 8
  EXPECT_EQ(rx->state(), 0);
  w.Tick();  // clock 12
  EXPECT_EQ(rx->state(), 1);
}

std::vector<int> gCallbackLog;
void LogCallback(int n) { gCallbackLog.push_back(n); }
// Queues its successor with no delay while the queue is being run. The limit of 3 keeps the chain,
// and so the pass, finite.
void ChainCallback(int n) {
  gCallbackLog.push_back(n);
  if (n < 3) evqScheduleCallback(n + 1, kObjSprite, 0, 1);
}

TEST(EventQueue, CallbacksQueuedWithNoDelayRunInTheSamePass) {
  LevelWorld w;
  gCallbackLog.clear();
  gCallback[1] = ChainCallback;
  evqScheduleCallback(0, kObjSprite, 4, 1);
  // The first event is due at 4, so a run at 3 must leave it alone. The run at 4 handles it and
  // the three events it leads to.
  evqRunDue(3);
  EXPECT_TRUE(gCallbackLog.empty());
  evqRunDue(4);
  EXPECT_EQ(gCallbackLog, (std::vector<int>{0, 1, 2, 3}));
}

// 600 events go in: 200 callbacks for sprite 7, half of them number 2, and 200 commands plus 200
// callbacks for wall 1. Cancelling number 2 for sprite 7 must leave its other 100 and all 400 of
// the wall, although the wall uses number 2 as well.
TEST(EventQueue, CancelRemovesEveryMatchingEvent) {
  Receivers w;
  w.Rx(1, 0);
  gCallback[2] = LogCallback;
  gCallback[3] = LogCallback;
  // Interleave many events of two objects so removals reorder the heap.
  for (int i = 0; i < 200; i++) {
    evqSchedule(1, kObjWall, uint32_t(1000 - i * 3), kCommandToggle);
    evqScheduleCallback(7, kObjSprite, uint32_t(i * 5), i & 1 ? 2 : 3);
    evqScheduleCallback(1, kObjWall, uint32_t(500 + i), 2);
  }
  evqCancelCallback(7, kObjSprite, 2);
  int left7 = 0, left1 = 0;
  for (int k = 1; k <= gEventQueue.fNodeCount; k++) {
    EventWord e(uint32_t(gEventQueue.elements[k].value));
    if (e.index() == 7) {
      left7++;
      EXPECT_EQ(e.funcID(), 3);
    } else {
      left1++;
    }
  }
  EXPECT_EQ(left7, 100);
  EXPECT_EQ(left1, 400);
  // Taking events out of the middle can break the order between parents and children, which would
  // make later events come out at the wrong time.
  EXPECT_TRUE(gEventQueue.IsHeap());
  evqCancel(1, kObjWall);  // commands and callbacks alike
  EXPECT_EQ(gEventQueue.fNodeCount, 100);
  EXPECT_TRUE(gEventQueue.IsHeap());
}

// Ties are not broken by age. The order is the one that results when equal times never swap: once
// 0 is taken, the last entry 7 moves to the top, then 6, and so on.
TEST(EventQueue, EqualDueTimesComeOutInHeapOrder) {
  LevelWorld w;
  gCallbackLog.clear();
  gCallback[0] = LogCallback;
  for (int i = 0; i < 8; i++) evqScheduleCallback(i, kObjSprite, 4, 0);
  evqRunDue(4);
  // The heap's fixed order for this push order (golden).
  EXPECT_EQ(gCallbackLog, (std::vector<int>{0, 7, 6, 5, 4, 3, 2, 1}));
}

// On these channels a command of 64 or more carries a number, the command minus 64: 64 + 5
// announces five secrets, and 64 and 65 count an ordinary and a super secret.
TEST(EventQueue, SecretChannelsCountAndDeliver) {
  Receivers w;
  XWall* rx1 = w.Rx(1, kChannelSecret);
  XWall* rx3 = w.Rx(2, kChannelTextOver);
  evqIndexChannels();
  evqSendChannel(0, kObjWall, kChannelSetupSecret, 64 + 5);
  EXPECT_EQ(gSecretTally.total, 5);
  evqSendChannel(0, kObjWall, kChannelSecret, 64);
  EXPECT_EQ(gSecretTally.found, 1);
  EXPECT_EQ(rx1->state(), 1);  // 64 toggles
  evqSendChannel(0, kObjWall, kChannelSecret, 65);
  EXPECT_EQ(gSecretTally.superFound, 1);

  delete gEpisodeIni;
  gEpisodeIni = new IniFile(IniFile::kFromMemory, "[Episode1]\nMap1=A\n[A]\nMessage2=Over here\n");
  levelReadEpisodes();
  // 65 stands for message 1 counted from 0, which is the key Message2 in the episode file. The
  // text is shown, but the wall listening on this channel is not switched.
  evqSendChannel(0, kObjWall, kChannelTextOver, 65);
  EXPECT_STREQ(shellCalls().lastMessage, "Over here");
  EXPECT_EQ(rx3->state(), 0);
  int before = shellCalls().messages;
  evqSendChannel(0, kObjWall, kChannelTextOver, 64 + 100);  // no such message
  EXPECT_EQ(shellCalls().messages, before);
}

// Commands below 64 carry no number for this channel and end the program, hence the child process.
// The error text names the sender by index and type.
TEST(EventQueue, LowCommandsOnSpecialChannelsAreFatal) {
  Receivers w;
  evqIndexChannels();
  ChildResult r = RunInChild([] { evqSendChannel(3, kObjWall, kChannelTextOver, 1); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Invalid TextOver command by xobject 3(type 0)"), std::string::npos) << r.out;
}

// The level is marked as over and the next one is chosen from EndingA. The file counts maps from 1
// and the game from 0, so 2 becomes 1.
TEST(EventQueue, EndLevelChannels) {
  Receivers w;
  delete gEpisodeIni;
  gEpisodeIni = new IniFile(IniFile::kFromMemory, "[Episode1]\nMap1=A\nMap2=B\n[A]\nEndingA=2\n[B]\n");
  levelReadEpisodes();
  evqIndexChannels();
  evqSendChannel(0, kObjWall, kChannelEndLevelA, kCommandOn);
  EXPECT_EQ(gGameSettings.levelFlags & 0xFF, kLevelOver);
  EXPECT_EQ(gNextLevel, 1);
}

// These sprites get their channels after the index was made. A send on channel 90 still finds the
// one that stays, while one on channel 20 does not, and a sprite already queued for removal is
// passed over.
TEST(EventQueue, BroadcastReachesThingsMadeDuringPlay) {
  Receivers w;
  evqIndexChannels();
  int thing = w.AddSprite(w.room, 0, 0, 0, kStatThing, 999);
  w.AddXSprite(thing)->receiveChannel(90);
  int other = w.AddSprite(w.room, 0, 0, 0, kStatThing, 999);
  w.AddXSprite(other)->receiveChannel(20);
  int leaving = w.AddSprite(w.room, 0, 0, 0, kStatThing, 999);
  w.AddXSprite(leaving)->receiveChannel(90);
  actQueueStatus(leaving, kStatFree);
  evqSendChannel(0, kObjWall, 90, kCommandOn);
  evqSendChannel(0, kObjWall, 20, kCommandOn);  // not indexed: made after the index
  EXPECT_EQ(XSpr(thing)->state(), 1);
  EXPECT_EQ(XSpr(other)->state(), 0);
  EXPECT_EQ(XSpr(leaving)->state(), 0);
}

// The sprite is in the index and still exists, since its removal is only queued. The send must
// therefore check for the pending removal itself.
TEST(EventQueue, PendingRemovalReceivesNothing) {
  Receivers w;
  int s = w.AddSprite(w.room, 0, 0, 0, 0, 999);
  w.AddXSprite(s)->receiveChannel(100);
  evqIndexChannels();
  actQueueStatus(s, kStatFree);
  evqSendChannel(0, kObjWall, 100, kCommandOn);
  EXPECT_EQ(XSpr(s)->state(), 0);
}

TEST(EventQueue, BadExtensionReferenceIsFatal) {
  Receivers w;
  // No such record was made for this wall. The catcher has to be in place before the index is
  // built, because the error is raised there.
  wall[2].extra = 600;
  ErrorCatcher catcher;
  evqIndexChannels();
  EXPECT_EQ(catcher.message(), "Invalid xwall reference in wall 2");
}

TEST(EventQueue, SavedBlockRoundTripsAndRefusesDamage) {
  Receivers w;
  w.Rx(1, 100);
  w.Rx(2, 200);
  evqIndexChannels();
  for (int i = 0; i < 10; i++) evqSchedule(i % 2 ? 1 : 2, kObjWall, uint32_t(i * 7), kCommandToggle);
  static uint8_t block[kEventBlockSize], again[kEventBlockSize];
  ASSERT_EQ(kEventBlockSize, 26638);
  evqSaveBlock(block);
  // The queue count and the start table are wiped first, so a load that restored nothing could not
  // pass the comparison of the two saved blocks.
  gEventQueue.fNodeCount = 0;
  std::memset(rxBucketStart, 0, sizeof rxBucketStart);
  ASSERT_TRUE(evqLoadBlock(block));
  evqSaveBlock(again);
  EXPECT_EQ(std::memcmp(block, again, kEventBlockSize), 0);

  // Through the saved-game handler chain too (the levels' block needs a level,
  // the mirrors' block the scratch records a level start makes).
  mirFindMirrors();
  delete gEpisodeIni;
  gEpisodeIni = new IniFile(IniFile::kFromMemory, "[Episode1]\nMap1=A\n[A]\n");
  levelReadEpisodes();
  gGameSettings = GameSettings{};
  gNextLevel = 0;
  // The players' block needs the body of the one player in the game; loading
  // it sets player 1's dude row by life mode, which later tests read as built.
  struct KeepRow {
    DudeInfo row = gDudeInfo[kDudePlayer1 - kDudeBase];
    // Runs on every way out of the test, including a failed assertion.
    ~KeepRow() { gDudeInfo[kDudePlayer1 - kDudeBase] = row; }
  } keepRow;
  int body = dbCreateSprite(0, kStatDude);
  sprite[body].type = kDudePlayer1;
  dbAllocXSprite(body);
  gPlayerTable[0] = PlayerRecord{};
  gPlayerTable[0].spriteIndex = body;
  gNetPlayers = 1;
  MemorySaveStream stream;
  SaveHandler::SetStream(&stream);
  SaveHandler::SaveAll();
  gEventQueue.fNodeCount = 0;
  stream.Rewind();
  SaveHandler::LoadAll();
  // The stream is a local of this test, so the handlers must let go of it before it disappears.
  SaveHandler::SetStream(nullptr);
  EXPECT_EQ(gEventQueue.fNodeCount, 10);

  ErrorCatcher catcher;
  struct Damage {
    int offset;
    uint8_t value;
  } damages[] = {
      {PQueue::kImageSize - 1, 0x7F},                        // count
      {PQueue::kImageSize + kMaxChannels * 4 + 2 * 1024 + 1, 0xFF},  // start[1024] past 4096
      {PQueue::kImageSize + 1, 0xFF},                        // receiver 0 of another type
      {PQueue::kImageSize + kMaxChannels * 4 + 2 * 1023, 0x00},  // start table decreasing
  };
  // Each round starts from an intact copy and spoils one byte. In the last case start[1023] drops
  // from 2 to 0 although channel 200 ended at 2, so the table no longer rises. A refused block
  // must leave an empty queue and index, not a half-loaded one.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.offset);
    std::memcpy(again, block, kEventBlockSize);
    again[d.offset] = d.value;
    catcher.Clear();
    EXPECT_FALSE(evqLoadBlock(again));
    EXPECT_EQ(gEventQueue.fNodeCount, 0);
    EXPECT_EQ(rxBucketStart[1024], 0);
  }
}

}  // namespace

namespace {

// Each wall sends on the channel the other one receives, and each change causes another send.
// Getting back from the first call is the whole check; the final states are left open.
TEST(EventQueue, SendLoopsEndInsteadOfRecursingForEver) {
  Receivers w;
  // Two walls that toggle each other on every change.
  XWall* a = w.Rx(0, 300);
  XWall* b = w.Rx(1, 301);
  for (XWall* x : {a, b}) {
    x->sendOnTurnOn(1);
    x->sendOnTurnOff(1);
    x->command(kCommandToggle);
  }
  a->sendChannel(301);
  b->sendChannel(300);
  evqIndexChannels();
  trgPokeWall(0, a, kCommandOn);
  SUCCEED();

  // Two linked doors that follow each other.
  LevelWorld v;
  int d1 = v.AddRoom(0, 0, 512, 0, 0, 600);
  int d2 = v.AddRoom(1024, 0, 512, 0, 0, 600);
  XSector* x1 = v.AddXSector(d1);
  XSector* x2 = v.AddXSector(d2);
  // The doors listen to each other in the same crosswise way but move over time, so ten ticks are
  // run before both must have settled in the on state.
  x1->sendChannel(400), x1->receiveChannel(401), x1->command(kCommandLink);
  x2->sendChannel(401), x2->receiveChannel(400), x2->command(kCommandLink);
  for (XSector* x : {x1, x2}) x->ceilHeightOn(-4096), x->travelTimeOn(2);
  evqIndexChannels();
  trgPokeSector(d1, x1, kCommandOn);
  v.Ticks(10);
  EXPECT_EQ(x1->state(), 1);
  EXPECT_EQ(x2->state(), 1);
}

}  // namespace

namespace {

// Both directions return by themselves and no hold time is set, so every arrival asks for the next
// move at once. One tick has to finish and leave a single event waiting.
TEST(EventQueue, ReturnLoopsWithoutHoldTimeWaitForTheNextTick) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0);
  XSector* x = w.AddXSector(room);
  x->returnFromOn(1);
  x->returnFromOff(1);
  trgPokeSector(room, x, kCommandOn);
  w.Tick();  // returns at once, again and again: bounded
  EXPECT_EQ(gEventQueue.fNodeCount, 1);
}

}  // namespace
