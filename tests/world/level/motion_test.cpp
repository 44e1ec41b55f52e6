/*
 * Runs doors, lifts, and sliding, turning and bobbing sectors tick by tick and checks their
 * positions, timing, carried sprites and saved motions. A test builds rooms and extension records,
 * lets trgPrepareLevel set the start position where markers are involved, pokes a sector with a
 * command and then ticks. A motion is a fraction from 0 (off) to 65536 (on) that a curve turns
 * into a place between the two ends. Heights become more negative upwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/support/actor_spy.h"
#include "tests/world/level/level_world.h"

namespace {

// A door: ceiling closed at the floor (off), open 8192 higher (on).
struct Door : LevelWorld {
  // Members are initialised in this order after the base class has emptied the world. The room
  // therefore gets walls 0 to 3 and the door walls 4 to 7, which the Join in the body relies on.
  int room = AddRoom(0, 0, 1024, -8192, 0);
  int door = AddRoom(1024, 0, 512, 0, 0, 600);
  XSector* x = AddXSector(door);
  Door() {
    Join(1, 7);
    x->ceilHeightOff(0);
    x->ceilHeightOn(-8192);
    x->floorHeightOff(0);
    x->floorHeightOn(0);
    // A travel time of 10 is 10 * 12 = 120 clock units, so the motion grows by 65536 / 120 = 546
    // per unit and by 2184 per tick.
    x->travelTimeOn(10);
    x->travelTimeOff(10);
    // Curve 1 is a straight line, so the height follows the motion in proportion and can be worked
    // out by hand.
    x->curveToOn(1);
    x->curveToOff(1);
  }
};

TEST(MovingSectors, DoorOpensHoldsAndCloses) {
  Door w;
  w.x->returnFromOn(1);
  // The hold is 20 * 12 = 240 clock units.
  w.x->holdTimeOn(20);
  trgPokeSector(w.door, w.x, kCommandToggle);
  w.Tick();
  EXPECT_EQ(sector[w.door].ceilheight, trgInterpolate(0, -8192, 546 * 4));
  int ticks = 1;
  while (w.x->state() == 0 && ticks < 100) w.Tick(), ticks++;
  EXPECT_EQ(ticks, 31);  // 65536 / (546 * 4) rounded up
  EXPECT_EQ(sector[w.door].ceilheight, -8192);
  EXPECT_EQ(gMotionList.count, 0);
  // Tick has already moved the clock on, so the tick that finished the opening began 4 units
  // earlier.
  int32_t openedAt = gLogicClock - 4;
  while (w.x->state() == 1 && gLogicClock < 2000) w.Tick();
  // The close starts 240 units after the open ended, then takes 31 ticks.
  EXPECT_EQ(gLogicClock - 4, openedAt + 240 + 31 * 4);
  EXPECT_EQ(sector[w.door].ceilheight, 0);
  EXPECT_GT(gSectorCeilVel[w.door], 0);  // the closing ceiling came down
}

TEST(MovingSectors, LockedDoorOpensOnceUnlocked) {
  Door w;
  w.x->locked(1);
  trgPokeSector(w.door, w.x, kCommandToggle);
  // Forty ticks are more than the 31 a full opening takes, so an unmoved ceiling means the command
  // was refused and not that time ran out.
  w.Ticks(40);
  EXPECT_EQ(sector[w.door].ceilheight, 0);
  trgRunSectorCommand(w.door, w.x, EventWord(w.door, kObjSector, kCommandUnlock));
  trgPokeSector(w.door, w.x, kCommandToggle);
  w.Ticks(40);
  EXPECT_EQ(sector[w.door].ceilheight, -8192);
}

TEST(MovingSectors, ZeroTravelTimeCompletesInOneTick) {
  Door w;
  w.x->travelTimeOn(0);
  trgPokeSector(w.door, w.x, kCommandOn);
  // A travel time of zero cannot be divided by, so the whole range is used as the step per unit.
  // One tick of 4 units then overshoots by far, and the motion has to stop at exactly 65536 for
  // the ceiling to land on -8192.
  EXPECT_EQ(gMotionList.entries[0].delta, 65536);
  w.Tick();
  EXPECT_EQ(w.x->state(), 1);
  EXPECT_EQ(sector[w.door].ceilheight, -8192);
}

TEST(MovingSectors, FullListDropsNewMotionsSilently) {
  LevelWorld w;
  // The list holds 128 motions, so the last two of the 130 starts are dropped without an error.
  for (int i = 0; i < 130; i++) trgMotionStart(i, 6, 100);
  EXPECT_EQ(gMotionList.count, 128);
  trgMotionStart(5, 6, -100);  // an existing entry still turns
  EXPECT_EQ(gMotionList.entries[5].delta, -100);
  EXPECT_EQ(gMotionList.entries[5].motion, 0);
}

TEST(MovingSectors, LiftCarriesFaceSpritesOnly) {
  LevelWorld w;
  int lift = w.AddRoom(0, 0, 1024, -16384, 0, 600);
  XSector* x = w.AddXSector(lift);
  x->floorHeightOff(0);
  x->floorHeightOn(-4096);
  // 5 * 12 = 60 units need 16 ticks, well within the 30 run below.
  x->travelTimeOn(5);
  int rider = w.AddSprite(lift, 100, 100, 0, 0, 0);
  int wallSprite = w.AddSprite(lift, 200, 100, 0, 0, 0);
  // This flag keeps the sprite from being carried although it stands on the same floor as the
  // rider.
  sprite[wallSprite].flags = 0x10;
  // Its z is far above the floor, so it does not rest on the lift and has to stay where it is.
  int above = w.AddSprite(lift, 300, 100, -8000, 0, 0);
  trgPokeSector(lift, x, kCommandOn);
  w.Ticks(30);
  EXPECT_EQ(sector[lift].floorheight, -4096);
  EXPECT_EQ(sprite[rider].z, -4096);
  EXPECT_EQ(sprite[wallSprite].z, 0);
  EXPECT_EQ(sprite[above].z, -8000);
  EXPECT_GT(shellCalls().spriteBackups, 0);
}

TEST(MovingSectors, CrushingCeilingDamagesTheLivingAndReversesOnTheDead) {
  Door w;
  w.x->crushing(1);
  // The door starts out open without having moved, so state, motion and ceiling height must be set
  // to agree before the off command.
  w.x->state(1);
  w.x->motion(65536);
  sector[w.door].ceilheight = -8192;
  tileheight[5] = 66;  // top at -8448: above the open ceiling
  // Immune to every damage, so it lives through each crush.
  int dude = w.AddSprite(w.door, 1200, 100, 0, kStatDude, 208);
  sprite[dude].picnum = 5;
  // With tile height 66 and scale 64 the sprite reaches 66 * 64 * 2 = 8448 above its z, so the
  // ceiling overlaps it from the first tick of closing.
  sprite[dude].scaley = 64;
  XSprite* xd = w.AddXSprite(dude);
  xd->health(50);
  trgPokeSector(w.door, w.x, kCommandOff);
  w.Ticks(5);
  // The damage is dealt again in each tick of contact, so five ticks give five calls.
  EXPECT_EQ(actorSpyCount("actApplyDamage"), 5);
  EXPECT_EQ(actorSpyCalls()[0].args, (std::vector<int32_t>{dude, dude, 0, 500 * 16}));

  // Dead and with the block check, the door turns back.
  actorSpyReset();
  xd->health(0);
  w.x->motionBlockCheck(1);
  // The delta is read before the tick, since the turn shows as the same number with the opposite
  // sign.
  int32_t delta = gMotionList.entries[0].delta;
  w.Tick();
  EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
  EXPECT_EQ(gMotionList.entries[0].delta, -delta);
}

TEST(MovingSectors, CurveValues) {
  LevelWorld w;
  EXPECT_EQ(trgMotionCurve(32768, 0), 32768);
  // Curve 2 is 65536 minus a cosine over a quarter turn, so it starts slowly. Half the motion is
  // table index 256, an eighth of the 2048-unit circle, and gives about 65536 * (1 - 0.7071) =
  // 19195. Curve 3 is the matching sine with a quick start.
  EXPECT_EQ(trgMotionCurve(32768, 2), 65536 - (cosineTable[256] >> 14));
  EXPECT_EQ(trgMotionCurve(0, 2), 0);
  EXPECT_EQ(trgMotionCurve(65536, 3), cosineTable[0] >> 14);
  EXPECT_EQ(trgMotionCurve(0, 3), 0);
  EXPECT_EQ(trgMotionCurve(12345, 1), 12345);
  // A curve number outside the known ones passes the motion through unchanged, as curve 1 does.
  EXPECT_EQ(trgMotionCurve(12345, 7), 12345);
  EXPECT_EQ(trgInterpolate(-100, 100, 32768), 0);
}

// A sliding door: walls flagged to move, slid by anchorB - anchorA.
struct Slider : LevelWorld {
  int room = AddRoom(0, 0, 2048, -8192, 0, 614);
  XSector* x = AddXSector(room);
  int a = AddSprite(room, 512, 512, 0, kStatMarker, 3);
  int b = AddSprite(room, 768, 512, 0, kStatMarker, 4);
  Slider() {
    x->anchorA(a);
    x->anchorB(b);
    x->travelTimeOn(3);
    x->travelTimeOff(3);
    x->curveToOn(0);
    x->curveToOff(2);
    // The flag on wall 1 moves both of its end points, so the start of wall 2 slides along with it
    // while walls 0 and 3 stay.
    wall[1].flags = 0x4000;
  }
};

TEST(MovingSectors, RepeatedSlidesReturnWallsExactly) {
  Slider w;
  trgPrepareLevel();
  // The copy is taken after preparation, so it holds the walls at motion 0, where each off command
  // must bring them back.
  std::vector<WallRec> start(wall, wall + numwalls);
  // Prepared at motion 0: flagged walls moved back by anchorB - anchorA.
  EXPECT_EQ(wall[1].x, 2048 - 256);
  EXPECT_EQ(wall[2].x, 2048 - 256);
  EXPECT_EQ(wall[0].x, 0);
  // An error of a single unit per trip would add up over five trips. The two directions use
  // different curves, so a step out cannot simply be undone by the same step back.
  for (int cycle = 0; cycle < 5; cycle++) {
    trgPokeSector(w.room, w.x, kCommandOn);
    w.Ticks(20);
    EXPECT_EQ(wall[1].x, 2048);
    trgPokeSector(w.room, w.x, kCommandOff);
    w.Ticks(20);
  }
  for (int i = 0; i < numwalls; i++) {
    EXPECT_EQ(wall[i].x, start[i].x) << i;
    EXPECT_EQ(wall[i].y, start[i].y) << i;
  }
}

TEST(MovingSectors, StepwiseTurnAccumulatesItsAngle) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0, 613);
  XSector* x = w.AddXSector(room);
  int m = w.AddSprite(room, 512, 512, 0, kStatMarker, 3);
  // The marker's angle is the turn made by one activation: 512 of 2048 units is a quarter turn.
  sprite[m].angle = 512;
  x->anchorA(m);
  x->travelTimeOn(1);
  x->travelTimeOff(1);
  trgPrepareLevel();
  trgPokeSector(room, x, kCommandOn);
  w.Ticks(5);
  EXPECT_EQ(x->param(), 512);
  // A quarter turn about (512, 512): wall 0 at (0, 0) goes to (1024, 0).
  EXPECT_EQ(wall[0].x, 1024);
  EXPECT_EQ(wall[0].y, 0);
  // A second on command needs no off in between, and param keeps the sum of the turns so far. An
  // off command takes one turn away again.
  trgPokeSector(room, x, kCommandOn);
  w.Ticks(5);
  EXPECT_EQ(x->param(), 1024);
  trgPokeSector(room, x, kCommandOff);
  w.Ticks(5);
  EXPECT_EQ(x->param(), 512);
  for (int i = 0; i < 3; i++) {
    trgPokeSector(room, x, kCommandOn);
    w.Ticks(5);
  }
  // From 512, three more turns make 2048, which wraps to 0.
  EXPECT_EQ(x->param(), (512 * 4) & 2047);
}

TEST(MovingSectors, LinkedSectorFollowsTheDoor) {
  Door w;
  w.x->command(kCommandLink);
  w.x->sendChannel(200);
  int linked = w.AddRoom(4096, 0, 512, -100, 0);
  XSector* lx = w.AddXSector(linked);
  lx->receiveChannel(200);
  // The index has to be built after the receive channel is set and before the poke, or the link
  // would not find this sector.
  evqIndexChannels();
  trgPokeSector(w.door, w.x, kCommandOn);
  // The door needs 31 ticks. During the first 30 the linked sector copies the motion but must not
  // change state; that comes with the last tick.
  for (int i = 0; i < 30; i++) {
    w.Tick();
    EXPECT_EQ(lx->motion(), w.x->motion()) << i;
    EXPECT_EQ(lx->state(), 0);
  }
  w.Tick();
  EXPECT_EQ(lx->motion(), 65536);
  EXPECT_EQ(lx->state(), 1);
}

TEST(MovingSectors, BobbingRidersStayOnTheSurface) {
  LevelWorld w;
  int raft = w.AddRoom(0, 0, 1024, -16384, 0);
  XSector* x = w.AddXSector(raft);
  x->swaySpeed(37);
  x->swayRange(8);
  x->swayAlways(1);
  x->swayFloor(1);
  int rider = w.AddSprite(raft, 100, 100, 0, 0, 0);
  // The sway runs without a command. The heights are compared in each tick, because rider and
  // floor rounded apart would differ somewhere along the way even if they met again at the end.
  for (int i = 0; i < 500; i++) {
    w.Tick();
    ASSERT_EQ(sprite[rider].z, sector[raft].floorheight) << i;
  }
}

TEST(MovingSectors, SlopeOffsetsBeyondTheSectorAreIgnored) {
  LevelWorld w;
  int a = w.AddRoom(0, 0, 1024, -8192, 0);
  w.AddRoom(1024, 0, 1024, -8192, -2048);
  w.Join(1, 7);
  // The value is an offset from the sector's first wall. This room has four walls, so 200 points
  // past them and the floor stays flat.
  sector[a].reserved = 200;
  w.Tick();
  EXPECT_EQ(sector[a].floorslope, 0);
  // Offset 1 is the wall joined to the room whose floor lies at -2048, so the floor now tilts.
  sector[a].reserved = 1;
  w.Tick();
  EXPECT_EQ(sector[a].floorheight, 0);  // the first wall's line stays put
  EXPECT_NE(sector[a].floorslope, 0);
}

TEST(MovingSectors, SavedBlockRoundTripsAndRefusesDamage) {
  Door w;
  trgPokeSector(w.door, w.x, kCommandOn);
  w.Ticks(3);
  gPathAnchor[3] = 17;
  static uint8_t block[kTriggerBlockSize], again[kTriggerBlockSize];
  ASSERT_EQ(kTriggerBlockSize, 5764);
  trgSaveBlock(block);
  // The live values are cleared so that the second save can match the first only through what was
  // loaded.
  gMotionList.count = 0;
  gPathAnchor[3] = 0;
  ASSERT_TRUE(trgLoadBlock(block));
  trgSaveBlock(again);
  EXPECT_EQ(std::memcmp(block, again, kTriggerBlockSize), 0);
  EXPECT_EQ(gPathAnchor[3], 17);

  ErrorCatcher catcher;
  struct Damage {
    int offset;
    uint8_t value;
  } damages[] = {{0, 200}, {3, 0x80}, {4 + 12, 8}, {4, 99}};  // count, negative count, routine, sector
  // Each case starts from the good block again, so a single byte is wrong at a time: a count of
  // 200 exceeds the 128 entries, 0x80 in the top byte of the count makes it negative, and sector
  // 99 is not in this two-room world.
  for (const Damage& d : damages) {
    std::memcpy(again, block, kTriggerBlockSize);
    again[d.offset] = d.value;
    catcher.Clear();
    EXPECT_FALSE(trgLoadBlock(again)) << d.offset;
    // A refused block leaves an empty list, not one filled part of the way.
    EXPECT_EQ(gMotionList.count, 0);
  }
}

}  // namespace

namespace {

TEST(MovingSectors, SharedWallPointsMoveTogether) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0);
  int door = w.AddRoom(1024, 0, 512, -8192, 0, 614);
  w.Join(1, 7);
  XSector* x = w.AddXSector(door);
  int a = w.AddSprite(door, 1200, 500, 0, kStatMarker, 3);
  int b = w.AddSprite(door, 1300, 500, 0, kStatMarker, 4);
  x->anchorA(a);
  x->anchorB(b);
  // The sector starts on, so preparation leaves the walls where they were built, and the off
  // command shifts them by 1200 - 1300 = -100.
  x->state(1);
  x->travelTimeOff(2);
  wall[7].flags = 0x4000;
  trgPrepareLevel();
  trgPokeSector(door, x, kCommandOff);
  w.Ticks(10);
  EXPECT_EQ(x->state(), 0);
  EXPECT_EQ(wall[7].x, 1024 - 100);
  EXPECT_EQ(wall[4].x, 1024 - 100);
  // The neighbour's end points of the joined wall have to follow, or the two rooms would come
  // apart along it.
  EXPECT_EQ(wall[2].x, wall[7].x);
  EXPECT_EQ(wall[1].x, wall[4].x);
  EXPECT_EQ(wall[5].x, 1536);  // unflagged walls stay
  (void)room;
}

TEST(MovingSectors, RidersOfType602FollowTheirSurface) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0, 602);
  XSector* x = w.AddXSector(room);
  x->floorHeightOff(0);
  x->floorHeightOn(-2048);
  x->travelTimeOn(1);
  int rider = w.AddSprite(room, 10, 10, 0, 0, 0);
  // In this type of sector the flag makes a sprite ride; the other sprite lacks it and stays.
  sprite[rider].flags = 0x2000;
  int other = w.AddSprite(room, 20, 10, 0, 0, 0);
  trgPokeSector(room, x, kCommandOn);
  w.Ticks(4);
  EXPECT_EQ(sprite[rider].z, -2048);
  EXPECT_EQ(sprite[other].z, 0);
  EXPECT_EQ(sector[room].floorheight, 0);  // the surface itself stays
}

}  // namespace
