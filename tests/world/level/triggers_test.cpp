/*
 * Checks how sectors, walls and sprites change state on commands, and what they queue and send
 * while doing so. Each test builds its own small world, sets the extension fields it needs, then
 * drives the code by a poke, a channel message or a direct command. Results are read back from
 * global tables such as the records, the event queue and the motion list, or from the actor spy
 * and the sound rig. Tests that send on a channel set up the receivers and call evqIndexChannels()
 * before the first send. Queue times are in clock units, twelve to one unit of hold or travel
 * time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/world_services.h"
#include "tests/support/actor_spy.h"
#include "tests/world/level/level_world.h"
#include "tests/support/sound_rig.h"

namespace {

// The base is constructed before the members, so AddRoom() can already run as the initializer of
// room.
struct Room : LevelWorld {
  int room = AddRoom(0, 0, 1024, -8192, 0);
  // The sprite gets an extension record at once, as the trigger functions are handed both. Channel
  // 0, the default, is used for sprites that a test drives directly.
  int Switch(int type, int channel = 0) {
    int s = AddSprite(room, 100, 100, 0, 0, int16_t(type));
    AddXSprite(s)->receiveChannel(channel);
    return s;
  }
  bool Queued(int index, int type, int command, uint32_t due) const {
    // The heap is one-based: its nodes are elements[1] to elements[fNodeCount]. A heap puts just
    // its earliest node in a known place, so the whole array is searched.
    for (int k = 1; k <= gEventQueue.fNodeCount; k++) {
      EventWord e(uint32_t(gEventQueue.elements[k].value));
      if (e.index() == index && e.type() == type && e.command() == command && gEventQueue.elements[k].priority == due)
        return true;
    }
    return false;
  }
};

TEST(Triggers, SectorAtRestInTheSameStateDoesNothing) {
  Room w;
  XSector* x = w.AddXSector(w.room);
  x->state(1);
  x->motion(65536);
  x->sendChannel(50);
  x->sendOnTurnOn(1);
  x->command(kCommandOn);
  evqSchedule(w.room, kObjSector, 100, kCommandToggle);
  int rx = w.Switch(0, 50);
  evqIndexChannels();
  evqSchedule(w.room, kObjSector, 100, kCommandToggle);
  // The sector is already in state 1 with full motion 65536. The switch must return false before
  // it has any effect: the queued Toggle stays, and nothing goes out on channel 50 although
  // sendOnTurnOn is set.
  EXPECT_FALSE(trgSwitchSector(w.room, x, 1));
  EXPECT_EQ(gEventQueue.fNodeCount, 1);
  EXPECT_EQ(XSpr(rx)->state(), 0);
}

TEST(Triggers, WallHoldQueuesItsReturnAndAManualSwitchCancelsIt) {
  Room w;
  XWall* x = w.AddXWall(0);
  x->holdTime(20);
  x->returnState(0);
  gLogicClock = 100;
  trgPokeWall(0, x, kCommandOn);
  EXPECT_EQ(x->state(), 1);
  // Due at 340: the clock stands at 100 and a hold of 20 adds 20 * 12 = 240.
  EXPECT_TRUE(w.Queued(0, kObjWall, kCommandOff, 340));
  trgPokeWall(0, x, kCommandOff);
  // The Off by hand takes the pending Off with it. Left in the queue, it would still arrive at 340
  // and could end a later On too early.
  EXPECT_EQ(gEventQueue.fNodeCount, 0);
}

TEST(Triggers, PassThroughSendsItsOwnCommand) {
  Room w;
  XWall* x = w.AddXWall(0);
  x->passThrough(1);
  x->sendChannel(60);
  x->command(kCommandOn);
  int rx = w.Switch(0, 60);
  evqIndexChannels();
  // The wall is poked with Off but sends the On from its own command field. It forwards without
  // switching, so the receiver goes to 1 while the wall stays at 0.
  trgPokeWall(0, x, kCommandOff);
  EXPECT_EQ(XSpr(rx)->state(), 1);
  EXPECT_EQ(x->state(), 0);
}

TEST(Triggers, SingleUseActsOnceOnPokesButStillHearsChannels) {
  Room w;
  int s = w.Switch(0, 70);
  XSprite* x = XSpr(s);
  x->singleUse(1);
  evqIndexChannels();
  // The first poke uses up the sprite for pokes, so the second leaves the state at 1. The Toggle
  // that comes over channel 70 is not held back and brings the state to 0.
  trgPokeSprite(s, x, kCommandToggle);
  EXPECT_EQ(x->state(), 1);
  trgPokeSprite(s, x, kCommandToggle);
  EXPECT_EQ(x->state(), 1);
  evqSendChannel(0, kObjWall, 70, kCommandToggle);
  EXPECT_EQ(x->state(), 0);
}

TEST(Triggers, LockedObjectsTakeOnlyUnlockCommands) {
  Room w;
  XSector* x = w.AddXSector(w.room);
  x->receiveChannel(180);
  x->locked(1);
  evqIndexChannels();
  evqSendChannel(0, kObjWall, 180, kCommandOn);
  EXPECT_EQ(x->state(), 0);
  // A poke must fail on a locked sector just as the channel message did; the two reach the object
  // by different ways, so both are tried.
  trgPokeSector(w.room, x, kCommandOn);
  EXPECT_EQ(x->state(), 0);
  evqSendChannel(0, kObjWall, 180, kCommandToggleLock);
  EXPECT_EQ(x->locked(), 0);
  evqSendChannel(0, kObjWall, 180, kCommandOn);
  EXPECT_EQ(x->state(), 1);

  int s = w.Switch(0, 181);
  XSpr(s)->locked(1);
  evqIndexChannels();
  evqSendChannel(0, kObjWall, 181, kCommandToggle);
  EXPECT_EQ(XSpr(s)->state(), 0);
  evqSendChannel(0, kObjWall, 181, kCommandUnlock);
  evqSendChannel(0, kObjWall, 181, kCommandToggle);
  EXPECT_EQ(XSpr(s)->state(), 1);
}

// Every kind of object takes the three lock commands from its channel.
TEST(Triggers, LockCommandsSetTheLockOfEveryKind) {
  struct Case { int command, before, after; };
  const Case cases[] = {{kCommandLock, 0, 1},       {kCommandLock, 1, 1},       {kCommandUnlock, 1, 0},
                        {kCommandUnlock, 0, 0},     {kCommandToggleLock, 0, 1}, {kCommandToggleLock, 1, 0}};
  // A fresh world for each row, so a lock left by one case cannot decide the next. The rows cover
  // both starting values, since Lock on a locked object must not act like ToggleLock.
  for (const Case& c : cases) {
    Room w;
    XSector* xs = w.AddXSector(w.room);
    xs->receiveChannel(190);
    XWall* xw = w.AddXWall(0);
    xw->receiveChannel(190);
    XSprite* xp = XSpr(w.Switch(0, 190));
    xs->locked(c.before);
    xw->locked(c.before);
    xp->locked(c.before);
    evqIndexChannels();
    evqSendChannel(1, kObjWall, 190, c.command);  // wall 0 hears it
    EXPECT_EQ(xs->locked(), c.after) << "sector, command " << c.command << " from " << c.before;
    EXPECT_EQ(xw->locked(), c.after) << "wall, command " << c.command << " from " << c.before;
    EXPECT_EQ(xp->locked(), c.after) << "sprite, command " << c.command << " from " << c.before;
  }
}

TEST(Triggers, HoldAtOffSkipsOneReturn) {
  Room w;
  XSector* x = w.AddXSector(w.room);
  x->returnFromOff(1);
  x->holdTimeOff(5);
  x->state(1);
  x->motion(65536);
  // HoldAtOff turns the sector off without a return, and the Off that follows queues none either
  // and leaves the flag cleared. The next On and Off therefore behave normally: holdTimeOff 5 puts
  // an On in the queue for 5 * 12 = 60.
  trgRunSectorCommand(w.room, x, EventWord(w.room, kObjSector, kCommandHoldAtOff));
  trgRunSectorCommand(w.room, x, EventWord(w.room, kObjSector, kCommandOff));
  EXPECT_EQ(gEventQueue.fNodeCount, 0);
  EXPECT_EQ(x->holdAtOff(), 0);
  trgRunSectorCommand(w.room, x, EventWord(w.room, kObjSector, kCommandOn));
  trgRunSectorCommand(w.room, x, EventWord(w.room, kObjSector, kCommandOff));
  EXPECT_TRUE(w.Queued(w.room, kObjSector, kCommandOn, 60));
}

TEST(Triggers, ReturnOrderAgainstSends) {
  // A wall queues its return before it sends; the receiver sends back to the
  // wall, whose switch cancels the return queued a moment earlier.
  Room w;
  XWall* x = w.AddXWall(0);
  x->receiveChannel(90 + 20);
  x->holdTime(10);
  x->sendChannel(111);
  x->sendOnTurnOn(1);
  x->command(kCommandOn);
  int s = w.Switch(0, 111);
  XSprite* xs = XSpr(s);
  xs->sendChannel(110);
  xs->sendOnTurnOn(1);
  xs->command(kCommandOff);
  evqIndexChannels();
  // The chain runs inside this one call: the wall goes to 1, queues Off for 120 and sends On on
  // 111; the switch goes to 1 and sends Off on 110; the wall hears it, goes back to 0 and cancels
  // its return. Both ends are settled when the poke returns.
  trgPokeWall(0, x, kCommandOn);
  EXPECT_EQ(xs->state(), 1);
  EXPECT_EQ(x->state(), 0);
  EXPECT_EQ(gEventQueue.fNodeCount, 0);

  // A sector sends before it queues: its return survives the same loop.
  Room v;
  XSector* xsec = v.AddXSector(v.room);
  xsec->receiveChannel(110);
  xsec->returnFromOn(1);
  xsec->holdTimeOn(10);
  xsec->sendChannel(111);
  xsec->sendOnTurnOn(1);
  xsec->command(kCommandOn);
  int t = v.Switch(0, 111);
  XSpr(t)->sendChannel(112);
  XSpr(t)->sendOnTurnOn(1);
  evqIndexChannels();
  trgPokeSector(v.room, xsec, kCommandOn);
  EXPECT_EQ(xsec->state(), 1);
  EXPECT_TRUE(v.Queued(v.room, kObjSector, kCommandOff, 120));
}

TEST(Triggers, GlassWallBlockingAndGibs) {
  Room w;
  SoundRig sound({300});
  int other = w.AddRoom(1024, 0, 1024, -8192, 0);
  w.Join(1, 7);
  XWall* x = w.AddXWall(1);
  wall[1].type = 511;
  x->onShot(1);
  x->param(2);  // gib type 1: sound 300, eight pieces of effect 18
  trgSetGlassBlocking(1, x);  // whole
  EXPECT_EQ(wall[1].flags & 0x51, 0x51);
  // The two sides of the joined opening differ while the glass is whole: bit 0x01 is set on wall 1
  // alone, while 0x50 is set on both. Shattering has to clear the bits on both walls, or one side
  // would still block.
  EXPECT_EQ(wall[7].flags & 0x51, 0x50);
  trgRunWallCommand(1, x, EventWord(1, kObjWall, 51));
  EXPECT_EQ(x->state(), 1);
  EXPECT_EQ(wall[1].flags & 0x51, 0);
  EXPECT_EQ(wall[7].flags & 0x51, 0);
  // Counts by walking the status list, which ends at a negative index.
  auto effects = [] {
    int n = 0;
    for (int i = statusfirstsprite[kStatEffect]; i >= 0; i = statusnextsprite[i]) n++;
    return n;
  };
  EXPECT_EQ(effects(), 8);
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{300});
  // A param outside the gib types must be ignored. The wall is restored and broken once more, and
  // the count stays at the eight pieces of the first break.
  x->param(-5);
  trgRunWallCommand(1, x, EventWord(1, kObjWall, kCommandOff));
  trgRunWallCommand(1, x, EventWord(1, kObjWall, kCommandOn));
  EXPECT_EQ(effects(), 8);
  (void)other;
}

TEST(Triggers, MovingTimedSectorReversesOnlyWithBlockCheck) {
  Room w;
  XSector* x = w.AddXSector(w.room);
  x->travelTimeOn(10);
  x->travelTimeOff(10);
  trgPokeSector(w.room, x, kCommandToggle);
  w.Ticks(5);
  int32_t m = x->motion();
  ASSERT_GT(m, 0);
  // A travel time of 10 takes 120 clock units, so each unit adds 65536 / 120 = 546. Without
  // motionBlockCheck a second Toggle in mid-travel changes neither the speed nor the state.
  trgPokeSector(w.room, x, kCommandToggle);
  EXPECT_EQ(gMotionList.entries[0].delta, 546);
  EXPECT_EQ(x->state(), 0);
  x->motionBlockCheck(1);
  trgPokeSector(w.room, x, kCommandToggle);
  EXPECT_EQ(gMotionList.entries[0].delta, -546);
  // In motion the state names the end the sector comes from: 0 on the way out, 1 on the way back.
  // It becomes 0 again on arrival, when the entry also leaves the motion list. Six ticks are
  // enough to undo the five ticks travelled.
  EXPECT_EQ(x->state(), 1);
  w.Ticks(6);
  EXPECT_EQ(x->motion(), 0);
  EXPECT_EQ(x->state(), 0);
  EXPECT_EQ(gMotionList.count, 0);
}

TEST(Triggers, StepwiseRotationRestartsFromOff) {
  Room w;
  sector[w.room].type = 613;
  XSector* x = w.AddXSector(w.room);
  x->state(1);
  x->motion(65536);
  x->travelTimeOn(1);
  // This type does not ignore an On when it is already on. It drops back to state 0 and motion 0
  // and runs the step again, in 1 * 12 clock units.
  trgPokeSector(w.room, x, kCommandOn);
  EXPECT_EQ(x->state(), 0);
  EXPECT_EQ(x->motion(), 0);
  ASSERT_EQ(gMotionList.count, 1);
  EXPECT_EQ(gMotionList.entries[0].routine, 5);
  EXPECT_EQ(gMotionList.entries[0].delta, 65536 / 12);
}

TEST(Triggers, SectorSoundSprites) {
  Room w;
  XSector* x = w.AddXSector(w.room);
  x->travelTimeOn(1);
  int snd = w.AddSprite(w.room, 0, 0, 0, 0, 709);
  XSprite* xs = w.AddXSprite(snd);
  xs->param1(11), xs->param2(12), xs->param3(13), xs->param4(14);
  w.AddSprite(w.room, 0, 0, 0, 0, 709);  // no record: plays nothing
  SoundRig sound({11, 12, 13, 14});
  // Turning on uses param1 for the start and param2 for the arrival; 13 and 14 must stay silent on
  // this trip. A travel time of 1 is 12 clock units, and a tick advances the clock by 4, so four
  // ticks go past the arrival.
  trgPokeSector(w.room, x, kCommandOn);
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{11});
  w.Ticks(4);
  // The same sprite and channel: the stop sound takes the start sound's place.
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{12});
  EXPECT_EQ(sound.Voice(0).sprite, &sprite[snd]);
}

TEST(Triggers, MonsterRespawnSwitch) {
  Room w;
  int s = w.AddSprite(w.room, 0, 0, 0, kStatDude, 210);
  XSprite* x = w.AddXSprite(s);
  x->state(1);
  x->motion(65536);
  x->holdTime(5);
  sprite[s].flags2 = 0x10;
  sprite[s].gamefield2 = 210;
  gGameSettings.monsterRespawnTime = 300;
  // A monster that is switched off queues a callback, not a plain command. It is due at 300, the
  // respawn time of the game settings; the sprite's own holdTime of 5 would have given 60.
  EXPECT_TRUE(trgSwitchSprite(s, x, 0));
  EXPECT_EQ(x->respawnPending(), 3);
  ASSERT_EQ(gEventQueue.fNodeCount, 1);
  EventWord e(uint32_t(gEventQueue.elements[1].value));
  EXPECT_EQ(e.command(), kCommandCallback);
  EXPECT_EQ(e.funcID(), 9);
  EXPECT_EQ(gEventQueue.elements[1].priority, 300u);
}

// ---- sprite commands ----

TEST(SpriteCommands, CounterDialWrapsAndLinks) {
  Room w;
  int dial = w.Switch(22);
  XSprite* x = XSpr(dial);
  // The dial counts from 0 to param3 - 1 and is in state 1 while param1 equals param2. With param3
  // at 4, On takes it from 3 to 0, which matches its goal, and Off takes it from 0 back to 3.
  x->param3(4);
  x->param1(3);
  x->param2(0);
  x->command(kCommandLink);
  x->sendChannel(120);
  int follower = w.Switch(22, 120);
  XSpr(follower)->param2(3);
  evqIndexChannels();
  trgRunSpriteCommand(dial, x, EventWord(dial, kObjSprite, kCommandOn));
  EXPECT_EQ(x->param1(), 0);
  EXPECT_EQ(x->state(), 1);
  // The link hands over the dial's value, not a step: the follower has no param3 of its own and
  // still shows 0, then 3. Its state follows its own goal of 3, so it is opposite to the dial's
  // here.
  EXPECT_EQ(XSpr(follower)->param1(), 0);
  EXPECT_EQ(XSpr(follower)->state(), 0);
  trgRunSpriteCommand(dial, x, EventWord(dial, kObjSprite, kCommandOff));
  EXPECT_EQ(x->param1(), 3);
  EXPECT_EQ(x->state(), 0);
  EXPECT_EQ(XSpr(follower)->param1(), 3);
  EXPECT_EQ(XSpr(follower)->state(), 1);
}

TEST(SpriteCommands, GunFiresItsMagazineThenStops) {
  Room w;
  int gun = w.Switch(413);
  XSprite* x = XSpr(gun);
  x->health(10);
  x->param1(5);
  trgPokeSprite(gun, x, kCommandOn);
  int nXSprite = sprite[gun].extra;
  EXPECT_EQ(seqIdOf(kSeqSprite, nXSprite), 38);
  EXPECT_EQ(seqInstanceOf(kSeqSprite, nXSprite)->client, gGunStartClient);
  EXPECT_EQ(x->param2(), 5);
  // The sequence clients are called by hand, as the sequences themselves do not play here. The
  // start client changes from sequence 38 to 39, and from then on gGunClient does the firing.
  trgGunStartClient(kSeqSprite, nXSprite);
  EXPECT_EQ(seqIdOf(kSeqSprite, nXSprite), 39);
  EXPECT_EQ(seqInstanceOf(kSeqSprite, nXSprite)->client, gGunClient);
  gLogicClock = 40;
  // Seven calls but five shots: param2 was loaded from param1 when the gun turned on and counts
  // down. With it at 0 the gun queues its own Off one unit after the clock, at 41, and that Off
  // brings sequence 40.
  for (int i = 0; i < 7; i++) trgGunClient(kSeqSprite, nXSprite);
  EXPECT_EQ(actorSpyCount("actTraceVector"), 5);
  EXPECT_EQ(x->param2(), 0);
  EXPECT_TRUE(w.Queued(gun, kObjSprite, kCommandOff, 41));
  evqRunDue(41);
  EXPECT_EQ(x->state(), 0);
  EXPECT_EQ(seqIdOf(kSeqSprite, nXSprite), 40);

  x->param1(0);  // endless
  x->param2(0);
  for (int i = 0; i < 20; i++) trgGunClient(kSeqSprite, nXSprite);
  EXPECT_EQ(actorSpyCount("actTraceVector"), 25);
}

TEST(SpriteCommands, GunSpreadDrawsThreeRandomsInOrder) {
  Room w;
  int gun = w.Switch(413);
  sprite[gun].angle = 0;
  gameSrand(7);
  // Declarators in one declaration are evaluated from left to right, so r1, r2 and r3 are the
  // first three draws in order. Seeding again with 7 makes the gun draw the same numbers.
  int r1 = gameRand(), r2 = gameRand(), r3 = gameRand();
  gameSrand(7);
  trgGunClient(kSeqSprite, sprite[gun].extra);
  ASSERT_EQ(actorSpyCount("actTraceVector"), 1);
  const std::vector<int32_t> a = actorSpyArgs("actTraceVector")[0];
  // Each axis is shifted by ((r * 1000) >> 14) - 1000: a draw of 0 gives -1000 and a draw of 16384
  // gives 0. Swapping two draws would change the shots even with the same seed.
  EXPECT_EQ(a[3], (cosineTable[0] >> 16) + ((r1 * 1000) >> 14) - 1000);
  EXPECT_EQ(a[4], ((r2 * 1000) >> 14) - 1000);
  EXPECT_EQ(a[5], ((r3 * 1000) >> 14) - 1000);
  EXPECT_EQ(a[6], 2);
}

TEST(SpriteCommands, GeneratorRepeatsAndStopsAtOnce) {
  Room w;
  int gen = w.Switch(708);
  XSprite* x = XSpr(gen);
  x->travelTime(10);
  x->param2(77);
  SoundRig sound({77});
  trgPokeSprite(gen, x, kCommandOn);
  int sounds = 0;
  for (int i = 0; i < 90; i++) {
    size_t before = sound.VoiceIds().size();
    w.Tick();
    if (sound.VoiceIds().size() != before) {
      // A tick moves the clock by 4 before it is read here, hence the - 4. A travel time of 10
      // repeats every 120 units, and 90 ticks cover 360, which leaves room for three sounds.
      EXPECT_EQ((gLogicClock - 4) % 120, 0) << gLogicClock;
      sounds++;
    }
  }
  EXPECT_EQ(sounds, 3);  // clock 0, 120, 240
  trgPokeSprite(gen, x, kCommandOff);
  EXPECT_EQ(gEventQueue.fNodeCount, 0);
}

TEST(SpriteCommands, GeneratorIntervalVariesByParam1) {
  Room w;
  int gen = w.Switch(700);
  XSprite* x = XSpr(gen);
  x->travelTime(10);
  x->param1(5);
  gameSrand(3);
  int r = gameRand();
  gameSrand(3);
  trgRunSpriteCommand(gen, x, EventWord(gen, kObjSprite, kCommandRepeat));
  ASSERT_EQ(gEventQueue.fNodeCount, 1);
  // param1 is the spread around travelTime, applied before the change to clock units. A draw of 0
  // gives (10 - 5) * 12 = 60, a draw of 16384 gives 10 * 12 = 120.
  EXPECT_EQ(gEventQueue.elements[1].priority, uint32_t((10 + ((r * 5) >> 14) - 5) * 12));
}

TEST(SpriteCommands, MonsterGeneratorNeedsMonsters) {
  Room w;
  int gen = w.Switch(18);
  XSpr(gen)->param1(240);
  gGameSettings.monsters = 0;
  trgPokeSprite(gen, XSpr(gen), kCommandOn);
  EXPECT_EQ(statusfirstsprite[kStatDude], -1);

  gGameSettings.monsters = 1;
  trgPokeSprite(gen, XSpr(gen), kCommandOn);
  int dude = statusfirstsprite[kStatDude];
  ASSERT_GE(dude, 0);
  EXPECT_EQ(statusnextsprite[dude], -1);
  EXPECT_EQ(sprite[dude].type, 240);
  EXPECT_EQ(sprite[dude].x, sprite[gen].x);
  EXPECT_EQ(gKillTally.total, 1);
  EXPECT_EQ(XSpr(dude)->health(), gDudeInfo[240 - kDudeBase].startHealth * 16);
  EXPECT_EQ(XSpr(dude)->burnLeft(), 10);
  EXPECT_EQ(XSpr(dude)->target(), -1);
  EXPECT_EQ(actorSpyArgs("aiAlertDude"), (std::vector<std::vector<int32_t>>{{dude, sprite[dude].extra}}));
}

TEST(SpriteCommands, ProximityBombDetonatesOnlyWhenItsTimerRunsOut) {
  Room w;
  int bomb = w.Switch(401);
  XSprite* x = XSpr(bomb);
  // The first command 35 starts the timer and the second must neither detonate the bomb nor start
  // another timer. One event remains, due by 30.
  trgRunSpriteCommand(bomb, x, EventWord(bomb, kObjSprite, 35));
  trgRunSpriteCommand(bomb, x, EventWord(bomb, kObjSprite, 35));
  EXPECT_EQ(actorSpyCount("actDetonate"), 0);
  EXPECT_EQ(gEventQueue.fNodeCount, 1);
  evqRunDue(30);
  EXPECT_EQ(actorSpyCount("actDetonate"), 1);
}

TEST(SpriteCommands, MonstersAreAlerted) {
  Room w;
  int dude = w.AddSprite(w.room, 0, 0, 0, kStatDude, 201);
  XSprite* x = w.AddXSprite(dude);
  struct Case {
    int command, startState, alerts, endState;
  } cases[] = {{1, 0, 1, 1}, {30, 1, 1, 1}, {33, 0, 1, 1}, {35, 1, 0, 1}, {35, 0, 1, 1}, {0, 1, 0, 0}, {3, 0, 0, 0}};
  for (const Case& c : cases) {
    actorSpyReset();
    x->state(c.startState);
    // Motion is kept in step with the state, 1 << 16 being 65536, so each row starts from an
    // object at rest. Command 35 shows why the start matters: it wakes a monster at state 0 but
    // leaves one at state 1 alone.
    x->motion(c.startState << 16);
    trgRunSpriteCommand(dude, x, EventWord(dude, kObjSprite, c.command));
    EXPECT_EQ(actorSpyCount("aiAlertDude"), c.alerts) << c.command;
    EXPECT_EQ(x->state(), c.endState) << c.command;
  }
}

TEST(SpriteCommands, ShowHideAndShake) {
  Room w;
  int s = w.Switch(456);
  trgRunSpriteCommand(s, XSpr(s), EventWord(s, kObjSprite, kCommandOff));
  EXPECT_EQ(sprite[s].flags & 0x8001, 0x8000);
  trgRunSpriteCommand(s, XSpr(s), EventWord(s, kObjSprite, kCommandToggle));
  EXPECT_EQ(sprite[s].flags & 0x8001, 0x0001);
  EXPECT_EQ(XSpr(s)->state(), 1);

  int quake = w.Switch(19);
  XSpr(quake)->param1(100);
  int player = w.AddSprite(w.room, 100 + 16 * 10, 100, 0, kStatDude, 231);
  gPlayerTable[0].spriteIndex = player;
  trgRunSpriteCommand(quake, XSpr(quake), EventWord(quake, kObjSprite, kCommandOn));
  // The player is 160 units away, which is 10 after division by 16, and 10 * 10 is the 100 below
  // the line. The 100 above it is param1. The result is 6553600 / 262244 = 24.
  EXPECT_EQ(gPlayerTable[0].shake, 100 * 65536 / (100 + 262144));
  EXPECT_EQ(XSpr(quake)->usedUp(), 1);

  // Far away: the squares wrap as 32-bit values; no fault, no division by zero.
  sprite[player].x = 0x7FFFFFF0;
  trgRunSpriteCommand(quake, XSpr(quake), EventWord(quake, kObjSprite, kCommandOn));
}

TEST(SpriteCommands, TurretFiresWithLeadAndReloads) {
  Room w;
  int turret = w.Switch(431);
  XSprite* x = XSpr(turret);
  int target = w.AddSprite(w.room, 900, 100, 0, kStatDude, 201);
  w.AddXSprite(target);
  x->target(target);
  x->param3(2);
  sprite[turret].owner = 77;
  trgRunTurretCommand(&sprite[turret], x, EventWord(turret, kObjSprite, 35));
  int missile = statusfirstsprite[kStatMissile];
  ASSERT_GE(missile, 0);
  EXPECT_EQ(sprite[missile].type, 317);
  // The missile takes over the turret's owner, 77, not the turret's own index. stateClock 1 marks
  // the reload, during which another command 35 fires nothing.
  EXPECT_EQ(sprite[missile].owner, 77);
  EXPECT_EQ(x->stateClock(), 1);
  EXPECT_EQ(x->param3(), 1);
  EXPECT_TRUE(w.Queued(turret, kObjSprite, kCommandCallback, 36));
  trgRunTurretCommand(&sprite[turret], x, EventWord(turret, kObjSprite, 35));
  EXPECT_EQ(statusnextsprite[missile], -1);  // still reloading

  // Ends the reload by hand, so that the free target slot is the one thing left to stop a shot.
  // Both ends of the missile list are checked, as a new missile could be linked before or after
  // the first.
  x->stateClock(0);
  x->target(4095);  // a free slot
  trgRunTurretCommand(&sprite[turret], x, EventWord(turret, kObjSprite, 35));
  EXPECT_EQ(statusnextsprite[missile], -1);
  EXPECT_EQ(statusfirstsprite[kStatMissile], missile);
}

TEST(SpriteCommands, TurretReturnsToItsPlayer) {
  Room w;
  int turret = w.Switch(431);
  XSprite* x = XSpr(turret);
  int player = w.AddSprite(w.room, 0, 0, 0, kStatDude, 231);
  w.AddXSprite(player)->health(100);
  gPlayerTable[0].spriteIndex = player;
  gPlayerTable[0].ammo[8] = 90;
  x->param4(0);
  x->param3(25);
  trgRunTurretCommand(&sprite[turret], x, EventWord(turret, kObjSprite, 30));
  // The 25 rounds in param3 would make 90 + 25 = 115, but the ammunition stops at 100. The turret
  // is not destroyed at once: it is posted for kStatFree, so its slot is still in use after the
  // call.
  EXPECT_EQ(gPlayerTable[0].ammo[8], 100);
  EXPECT_EQ(gPlayerTable[0].hasWeapon[9], 1);
  EXPECT_EQ(gPlayerTable[0].weapon, 9);
  ASSERT_EQ(gPostCount, 1);
  EXPECT_EQ(gPost[0].nSprite, turret);
  EXPECT_EQ(gPost[0].nStatus, kStatFree);
}

TEST(SpriteCommands, ClientsRegisterInTheirFixedOrder) {
  LevelWorld w;
  // The client numbers depend on the order of registration, so a client registered earlier than
  // these would move them all.
  EXPECT_EQ(gTrapMissileClient, 0);
  EXPECT_EQ(gGunClient, 1);
  EXPECT_EQ(gGunStartClient, 2);
  EXPECT_GE(seqClientCount(), 3);
  for (CallbackFunc f : gCallback) EXPECT_NE(f, nullptr);
}

}  // namespace
