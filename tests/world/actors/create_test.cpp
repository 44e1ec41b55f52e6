// Creating, throwing, launching, dropping and respawning actors, and the
// owner codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/actor_services.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "tests/world/actors/actor_world.h"
#include "tests/support/actor_spy.h"
#include "tests/support/sound_rig.h"

namespace {

// The queued callbacks of a sprite: {delay from now, id}.
std::vector<std::pair<uint32_t, int>> Callbacks(int nSprite) {
  // Reads the queue without disturbing it, so a test can call this between ticks. The nodes lie
  // from index 1 up to fNodeCount, and the count is inclusive.
  std::vector<std::pair<uint32_t, int>> out;
  for (int k = 1; k <= gEventQueue.fNodeCount; k++) {
    // A node's value is a packed event: the object's index and type, the command, and the callback
    // id. Filtering on both index and type matters because a sector or wall may share the sprite's
    // number.
    EventWord e(uint32_t(gEventQueue.elements[k].value));
    if (e.index() == nSprite && e.type() == kObjSprite && e.command() == kCommandCallback)
      out.push_back({gEventQueue.elements[k].priority - uint32_t(gLogicClock), e.funcID()});
  }
  // The queue's storage order is not the order of time, so the pairs are sorted to give tests a
  // fixed list to compare with. Equal delays fall in order of id.
  std::sort(out.begin(), out.end());
  return out;
}

// One bit per sprite, eight to a byte: sprite 13 is bit 5 of byte 1.
bool Seen(int n) { return seensprites[n >> 3] & (1 << (n & 7)); }

TEST(Create, ASpriteWithItsRecordAndCleanContacts) {
  ActorWorld w;
  // Stale contacts are planted in the slot beforehand, so the zeros checked below can only come
  // from the creation clearing them.
  gSpriteContact[kMaxXSprites - 1] = {1, 2, 3};  // the slot handed out next
  int n = actCreateSprite(w.room, 1000, 1100, -300, kStatThing, true);
  ASSERT_GE(n, 0);
  EXPECT_EQ(sprite[n].statnum, kStatThing);
  EXPECT_EQ(sprite[n].sectnum, w.room);
  EXPECT_EQ(sprite[n].x, 1000);
  EXPECT_EQ(sprite[n].z, -300);
  EXPECT_EQ(sprite[n].type, 0);
  ASSERT_EQ(sprite[n].extra, kMaxXSprites - 1);
  EXPECT_EQ(gSpriteContact[sprite[n].extra].ceilingHit, 0);
  EXPECT_EQ(gSpriteContact[sprite[n].extra].floorHit, 0);
  int plain = actCreateSprite(w.room, 0, 0, 0, kStatEffect, false);
  EXPECT_EQ(sprite[plain].extra, -1);
}

TEST(Create, WithEverySlotTakenASpareSpriteIsTakenOverCleanly) {
  ActorWorld w;
  int spare = w.AddSprite(w.room, 100, 100, 0, kStatRecycle, 426);
  // AddXSprite gives a pointer into xsprite; subtracting the array turns it into the index that
  // sequences are keyed by.
  int nOldX = w.AddXSprite(spare) - xsprite;
  // An event and a running sequence are left on the spare sprite. If they outlived the takeover,
  // the new sprite would be removed by its predecessor's callback.
  evqScheduleCallback(spare, kObjSprite, 50, kCallbackRemove);
  seqStart(4096, kSeqSprite, nOldX, -1);
  int second = w.AddSprite(w.room, 200, 100, 0, kStatRecycle, 426);
  // Uses up the free slots until creation answers with a negative number, which forces the next
  // creation to fall back on the recycle list.
  while (dbCreateSprite(w.room, 0) >= 0) {
  }
  // The head is read before the creation, and the test does not assume which of the two spares
  // comes first.
  int first = statusfirstsprite[kStatRecycle];
  int n = actCreateSprite(w.room, 3000, 3000, 0, kStatThing, true);
  EXPECT_EQ(n, first);
  EXPECT_EQ(sprite[n].statnum, kStatRecycle) << "moves only at the flush";
  EXPECT_TRUE(sprite[n].flags2 & kStatusPending);
  EXPECT_EQ(sprite[n].x, 3000);
  EXPECT_EQ(sprite[n].type, 0);
  EXPECT_EQ(Callbacks(n).size(), 0u) << "the old life's events are cancelled";
  EXPECT_EQ(seqActiveCount(), 0) << "and its sequence stopped";
  ASSERT_GT(sprite[n].extra, 0);
  EXPECT_EQ(xsprite[sprite[n].extra].health(), 0) << "a fresh record";
  // A second creation in the same tick does not take the same sprite.
  int m = actCreateSprite(w.room, 3100, 3000, 0, kStatThing, false);
  EXPECT_NE(m, n);
  // The first sprite is still on the recycle list because its move is only queued; the pending
  // flag is what keeps it from being picked twice. The other spare must be the one taken.
  EXPECT_EQ(m, first == spare ? second : spare);
  actFlushStatusQueue();
  EXPECT_EQ(sprite[n].statnum, kStatThing);
  EXPECT_EQ(sprite[m].statnum, kStatThing);
  EXPECT_EQ(sprite[n].flags2 & kStatusPending, 0);
}

TEST(Create, SpriteAtTheSourceTakesItsPlaceAndSpeed) {
  ActorWorld w;
  int src = w.AddSprite(w.room, 700, 800, -900, kStatThing, 400);
  // The three speeds differ so that a mixed-up axis would show.
  gVelocityX[src] = 11, gVelocityY[src] = 22, gVelocityZ[src] = 33;
  int n = actCreateSpriteAt(src, kStatMissile);
  EXPECT_EQ(sprite[n].statnum, kStatMissile);
  EXPECT_EQ(sprite[n].x, 700);
  EXPECT_EQ(sprite[n].y, 800);
  EXPECT_EQ(sprite[n].z, -900);
  EXPECT_EQ(gVelocityZ[n], 33);
  EXPECT_EQ(sprite[n].flags2, 0);
  EXPECT_GT(sprite[n].extra, 0);
}

TEST(Create, DudeAheadOfItsSourceRoundedAndPrepared) {
  ActorWorld w;
  int src = w.AddSprite(w.room, 2000, 2000, -512, 0, 0);
  sprite[src].angle = 300;
  int n = actCreateDude(src, 201, 700, -256);
  EXPECT_EQ(sprite[n].statnum, kStatDude);
  EXPECT_EQ(sprite[n].type, 201);
  EXPECT_EQ(sprite[n].angle, 300);
  // The cosine table has 30 fraction bits, so adding 1 << 29 before the shift rounds to the
  // nearest unit instead of down.
  EXPECT_EQ(sprite[n].x, 2000 + int32_t((int64_t(700) * cosineTable[300] + (1 << 29)) >> 30));
  // Sine is read as the cosine a quarter turn back. A circle has 2048 steps, and 2048 is added to
  // keep the index in range: 300 - 512 + 2048 = 1836.
  EXPECT_EQ(sprite[n].y, 2000 + int32_t((int64_t(700) * cosineTable[300 - 512 + 2048] + (1 << 29)) >> 30));
  // The height offset is added to the source's z: -512 - 256 = -768, and up is negative.
  EXPECT_EQ(sprite[n].z, -768);
  EXPECT_EQ(sprite[n].flags & 0x1101, 0x1101);
  EXPECT_EQ(sprite[n].clipradius, 48);
  // Health is held in sixteenths of a point, so 640 is 40 points.
  EXPECT_EQ(xsprite[sprite[n].extra].health(), 640);
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[n].extra), 4096);
  EXPECT_EQ(actorSpyArgs("aiPrepareDude"), (std::vector<std::vector<int32_t>>{{n}}));
  // A distance of -1 is not used as a length: one unit backwards at angle 300 would round to x =
  // 1999, yet the dude stands at the source's own 2000.
  int here = actCreateDude(src, 229, -1, 0);
  EXPECT_EQ(sprite[here].x, 2000);
  EXPECT_EQ(xsprite[sprite[here].extra].health(), 0xFFF);
}

TEST(Create, ThingsStartUpByType) {
  ActorWorld w;
  // The clock is moved off zero so that a stored time can be told apart from a stored delay.
  gLogicClock = 400;
  int barrel = actCreateThing(w.room, 1000, 1000, 0, 400);
  EXPECT_EQ(sprite[barrel].type, 400);
  EXPECT_EQ(sprite[barrel].picnum, 907);
  EXPECT_EQ(sprite[barrel].clipradius, 32);
  EXPECT_EQ(sprite[barrel].flags2, 11 | kPhysFalling);
  EXPECT_EQ(sprite[barrel].flags & 0x180, 0x180);
  EXPECT_EQ(xsprite[sprite[barrel].extra].health(), 400);
  EXPECT_TRUE(Seen(barrel));
  EXPECT_TRUE(Callbacks(barrel).empty());

  int part = actCreateThing(w.room, 1000, 1000, 0, 425);
  XSprite* xp = &xsprite[sprite[part].extra];
  EXPECT_TRUE(xp->locked());
  // An absolute time: the clock's 400 plus 180.
  EXPECT_EQ(xp->targetX(), 580);
  EXPECT_EQ(xp->param1(), 19);
  EXPECT_EQ(xp->param4(), 319);
  EXPECT_EQ(xp->state(), 1);
  int head = actCreateThing(w.room, 1000, 1000, 0, 427);
  EXPECT_EQ(xsprite[sprite[head].extra].param1(), 8);
  EXPECT_EQ(xsprite[sprite[head].extra].param4(), 318);
  EXPECT_EQ(sprite[head].scalex, 40);
  int jar = actCreateThing(w.room, 1000, 1000, 0, 432);
  EXPECT_EQ(xsprite[sprite[jar].extra].singleUse(), 1);
  EXPECT_EQ(xsprite[sprite[jar].extra].noTouchTrigger(), 0);

  // The rig must exist before the torch is made, because the creation itself starts the sound that
  // is checked below.
  SoundRig sound({450});
  int torch = actCreateThing(w.room, 1000, 1000, 0, 418);
  // A delay of 0 means the callback is due at the present clock and runs when events are next
  // processed.
  EXPECT_EQ(Callbacks(torch), (std::vector<std::pair<uint32_t, int>>{{0, kCallbackSidePuffs}}));
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{450});
  EXPECT_EQ(sprite[torch].shading, -32);
}

TEST(Create, ThrownThingsLeaveAheadWithHalfTheThrowersSpeed) {
  ActorWorld w;
  int thrower = w.AddSprite(w.room, 2048, 2048, -1000, kStatDude, 231);
  sprite[thrower].angle = 0;
  sprite[thrower].clipradius = 32;
  gVelocityX[thrower] = 0x10001;
  gVelocityZ[thrower] = -3;
  // Making the thrower player 0's body changes what is stored as owner: a player code instead of
  // the sprite's number.
  gPlayerTable[0].spriteIndex = thrower;
  int t = actThrowThing(thrower, 0, -100, -16384, 400, 0x20000);
  // The start lies four clip radii ahead: 2048 + 128 = 2176.
  EXPECT_EQ(sprite[t].x, 2048 + 4 * 32);
  EXPECT_EQ(sprite[t].z, -1100);
  // The thrower's 0x10001 halves to 0x8000 with the odd unit dropped, and is added to the throw's
  // own speed.
  EXPECT_EQ(gVelocityX[t], 0x20000 + 0x8000);
  EXPECT_EQ(gVelocityY[t], 0);
  // The slope -16384 is -1.0 with 14 fraction bits, giving -0x20000. Half of -3 adds -1; a plain
  // right shift would have given -2.
  EXPECT_EQ(gVelocityZ[t], -0x20000 - 1) << "halves round toward zero";
  EXPECT_EQ(sprite[t].owner, kOwnerPlayer + 0);
  EXPECT_EQ(actOwnerSprite(t), thrower);

  // Facing a wall closer than the throw's reach: it starts short of the wall.
  sprite[thrower].x = 4096 - 40;
  // From 4056 the usual 128 units would end at 4184, past the wall at 4096. The thing is placed
  // eight clip radii before the wall instead, at 3840.
  int near = actThrowThing(thrower, 0, 0, 0, 400, 0x20000);
  EXPECT_EQ(sprite[near].x, 4096 - 8 * 32);
}

TEST(Create, MissilesFlyOrStrikeAtOnce) {
  ActorWorld w;
  int shooter = w.AddSprite(w.room, 1000, 2048, -4000, kStatDude, 201);
  w.AddXSprite(shooter);
  sprite[shooter].angle = 0;
  sprite[shooter].clipradius = 48;
  int m = actLaunchMissile(shooter, 0, -100, 16384, 0, 2000, 300);
  ASSERT_GE(m, 0);
  EXPECT_EQ(sprite[m].statnum, kStatMissile);
  // The muzzle lies 4 x (16 + 48) = 256 units ahead, where 48 is the shooter's clip radius.
  EXPECT_EQ(sprite[m].x, 1000 + 4 * (16 + 48));
  EXPECT_EQ(sprite[m].z, -4100);
  // The sprite is turned a quarter circle (512 of 2048) from the direction of flight, which goes
  // with its wall alignment.
  EXPECT_EQ(sprite[m].angle, 512);
  EXPECT_EQ(sprite[m].picnum, 2138);
  EXPECT_EQ(sprite[m].flags & 0x11, 0x11) << "blocking and wall-aligned";
  EXPECT_EQ(sprite[m].flags2, kPhysMove);
  EXPECT_EQ(gVelocityX[m], 978670);
  // The direction has 14 fraction bits, so a slope of 2000 gives 978670 x 2000 / 16384 = 119466.
  EXPECT_EQ(gVelocityZ[m], int32_t((int64_t(978670) * 2000) >> 14));
  EXPECT_EQ(actOwnerSprite(m), shooter);
  EXPECT_EQ(xsprite[sprite[m].extra].target(), -1);
  // A missile that hits nothing removes itself 600 clock units after its launch.
  EXPECT_EQ(Callbacks(m), (std::vector<std::pair<uint32_t, int>>{{600, kCallbackRemove}}));
  EXPECT_TRUE(Seen(m));

  // A fire spray jitters and adds the shooter's speed: three draws.
  gVelocityX[shooter] = 1000;
  gameSrand(5);
  // The random state is saved before the launch and put back afterwards, so the test can draw the
  // same numbers and work out the result from them.
  uint32_t before = gameRandState();
  int f = actLaunchMissile(shooter, 0, 0, 16384, 0, 0, 304);
  ASSERT_GE(f, 0);
  gameSetRandState(before);
  // The order of the draws counts: the first picks the sequence, the second the sideways jitter in
  // x. The third is not needed for the checks here.
  int32_t chance = gameRand(), jx = gameRand();
  EXPECT_EQ(seqIdOf(kSeqSprite, sprite[f].extra), chance < 0x4000 ? 0 : 1);
  // The draw runs from 0 to 32767, so the scaled jitter spans 0 to almost 2 x 0x11111 and the
  // subtraction centres it on zero. A draw of 16384 gives no jitter. The shooter's 1000 comes on
  // top.
  EXPECT_EQ(gVelocityX[f], int32_t((int64_t(1118481) * 16384) >> 14) + int32_t((int64_t(jx) * 0x11111) >> 14) -
                               0x11111 + 1000);

  // Muzzle in the wall: the missile is made, strikes at once, none returned.
  actorSpyReset();
  // From 3996 the muzzle, 256 units ahead, would lie beyond the wall at 4096.
  sprite[shooter].x = 4096 - 100;
  EXPECT_EQ(actLaunchMissile(shooter, 0, 0, 16384, 0, 0, 311), -1);
  // The launch returned -1, so the missile's number can only be had from the recorded impact call,
  // whose first argument it is.
  auto impacts = actorSpyArgs("actImpactMissile");
  ASSERT_EQ(impacts.size(), 1u);
  EXPECT_EQ(impacts[0][1], 0) << "a wall";
  EXPECT_EQ(sprite[impacts[0][0]].type, 311);
  // It is set back 16 units from the wall, not left at the unreachable muzzle.
  EXPECT_EQ(sprite[impacts[0][0]].x, 4096 - 16);
}

TEST(Create, DroppedPickupsLieOnTheFloor) {
  ActorWorld w;
  // The height of the picture decides where the sprite's bottom lies, so it must be known before
  // the item is dropped.
  ActorWorld::SetPicture(2552, 16, 24);
  int src = w.AddSprite(w.room, 1500, 1600, -5000, kStatDude, 201);
  int key = actDropItem(src, 100);
  ASSERT_GE(key, 0);
  EXPECT_EQ(sprite[key].statnum, kStatItem);
  EXPECT_EQ(sprite[key].type, 100);
  EXPECT_EQ(sprite[key].picnum, 2552);
  EXPECT_EQ(sprite[key].scalex, 32);
  EXPECT_EQ(sprite[key].shading, -8);
  // Both bits are clear, unlike on a dude, whose flags hold 0x101.
  EXPECT_EQ(sprite[key].flags & 0x101, 0);
  // The source hangs at -5000; the item is placed by its bottom on the floor at 0 and does not
  // keep the source's height.
  EXPECT_EQ(SpriteBottom(key), 0);
  EXPECT_EQ(sprite[key].extra, -1) << "not a cooperative game";
  // 99 and 149 are refused with -1, while 100 and 147 on either inner side are accepted.
  EXPECT_EQ(actDropItem(src, 99), -1);
  EXPECT_EQ(actDropItem(src, 149), -1);
  EXPECT_EQ(actDropItem(4000, 100), -1) << "a free slot";

  gGameSettings.gameType = 1;
  int coop = actDropItem(src, 101);
  ASSERT_GT(sprite[coop].extra, 0);
  EXPECT_EQ(xsprite[sprite[coop].extra].respawnMode(), 3);
  EXPECT_EQ(actRespawnDelay(coop), 0) << "it stays for every player";
  gGameSettings.gameType = 3;
  // In game type 3 a dropped flag is given 1800 clock units before the callback that returns it.
  int flag = actDropItem(src, 147);
  EXPECT_EQ(Callbacks(flag), (std::vector<std::pair<uint32_t, int>>{{1800, kCallbackFlagReturns}}));
}

TEST(Respawn, DelaysByKindModeAndSettings) {
  struct Case {
    // An expected 0 means the pickup stays in place, -1 that it does not come back, and a positive
    // number is the delay in clock units.
    int type, mode, gameType, monsters, weapons, items, expected;
  } cases[] = {
      {201, 2, 0, 1, 0, 0, 3600},  {201, 1, 0, 2, 0, 0, -1},    {201, 0, 0, 2, 0, 0, 3600},
      {201, 0, 0, 1, 0, 0, -1},    {231, 2, 0, 2, 0, 0, -1},    {41, 3, 0, 1, 0, 0, 0},
      {41, 0, 0, 1, 1, 0, 0},      {41, 1, 0, 1, 2, 0, -1},     {41, 2, 0, 1, 0, 0, -1},
      {41, 2, 0, 1, 2, 0, 1800},   {67, 2, 0, 1, 0, 0, 1800},   {67, 0, 0, 1, 0, 0, -1},
      {67, 0, 0, 1, 2, 0, 1800},   {67, 1, 0, 1, 2, 0, -1},     {108, 0, 0, 1, 0, 1, 1800},
      {108, 0, 0, 1, 0, 0, -1},    {108, 2, 0, 1, 0, 0, 1800},  {108, 1, 0, 1, 0, 1, -1},
      {113, 2, 0, 1, 0, 0, 7200},  {114, 2, 0, 1, 0, 0, 14400}, {100, 3, 1, 1, 0, 0, 0},
      {100, 3, 0, 1, 0, 0, -1},    {100, 3, 0, 1, 0, 1, 1800},  {400, 2, 0, 1, 0, 0, -1},
  };
  // Rows are set against each other to separate the rules: with weapons at 0, type 41 in mode 2
  // gives -1 while type 67 in mode 2 still gives 1800. Mode 1 refuses even when the setting allows
  // respawning.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
    // A fresh world for each row resets the settings, so no row inherits another's.
    ActorWorld w;
    gGameSettings.gameType = uint8_t(c.gameType);
    gGameSettings.monsters = uint8_t(c.monsters);
    gGameSettings.weapons = uint8_t(c.weapons);
    gGameSettings.items = uint8_t(c.items);
    int n = w.AddSprite(w.room, 100, 100, 0, kStatItem, c.type);
    w.AddXSprite(n)->respawnMode(c.mode);
    EXPECT_EQ(actRespawnDelay(n), c.expected);
  }
  ActorWorld w;
  EXPECT_EQ(actRespawnDelay(w.AddSprite(w.room, 100, 100, 0, kStatItem, 41)), -1) << "no record";
}

TEST(Respawn, PickupsWaitFiveEighthsThenAQuarterThenAnEighth) {
  ActorWorld w;
  gGameSettings.items = 1;
  gGameSettings.itemRespawnTime = 800;
  int n = w.AddSprite(w.room, 100, 100, 0, kStatItem, 108);
  w.AddXSprite(n);
  // The bits are set by hand so that their clearing below is visible.
  sprite[n].flags = 0x101;
  sprite[n].x = 900;  // moved since the level began
  ASSERT_TRUE(actArrangeRespawn(n));
  EXPECT_EQ(xsprite[sprite[n].extra].respawnPending(), 1);
  // While the sprite waits, the owner field holds the list it must return to; the last check of
  // the test sees it back there.
  EXPECT_EQ(sprite[n].owner, kStatItem);
  EXPECT_TRUE(sprite[n].flags2 & kRespawnAttr);
  EXPECT_EQ(sprite[n].flags & 0x101, 0);
  EXPECT_EQ(sprite[n].x, 100) << "back at its start";
  // The first stage is five eighths of 800. The later stages are 200 and 100, queued one after the
  // other.
  EXPECT_EQ(Callbacks(n), (std::vector<std::pair<uint32_t, int>>{{500, kCallbackRespawnSprite}}));
  actFlushStatusQueue();
  EXPECT_EQ(sprite[n].statnum, kStatRespawn);
  int ticks = 0;
  while (sprite[n].statnum == kStatRespawn && ticks < 1000) w.Tick(), ticks++;
  // The stages add up to 800. Events run before the clocks within a tick, so the callback due at
  // 800 needs one tick more: 804 units, or 201 ticks of 4.
  EXPECT_EQ(ticks * 4, 500 + 200 + 100 + 4) << "the whole delay, then the tick that runs the last stage";
  EXPECT_EQ(sprite[n].statnum, kStatItem);
  EXPECT_EQ(sprite[n].type, 108);
}

TEST(Respawn, ThingsWaitTheWholeDelayAndNeverIsFalse) {
  ActorWorld w;
  gGameSettings.items = 1;
  int barrel = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
  // Mode 2 makes a monster respawn, so the refusal below is due to the type and not to the mode.
  w.AddXSprite(barrel)->respawnMode(2);
  // Things have no respawn rule of their own: never.
  EXPECT_FALSE(actArrangeRespawn(barrel));
  int potion = w.AddSprite(w.room, 200, 100, 0, kStatItem, 109);
  EXPECT_FALSE(actArrangeRespawn(potion)) << "no record";
  int monster = w.AddSprite(w.room, 300, 100, 0, kStatDude, 210);
  XSprite* xm = w.AddXSprite(monster);
  xm->respawnMode(2);
  gGameSettings.monsterRespawnTime = 1600;
  ASSERT_TRUE(actArrangeRespawn(monster));
  // Five eighths of the monsters' 1600.
  EXPECT_EQ(Callbacks(monster), (std::vector<std::pair<uint32_t, int>>{{1000, kCallbackRespawnSprite}}));
  // A monster waiting as a corpse keeps its respawn rule by its start type.
  sprite[monster].type = 426;
  EXPECT_EQ(actRespawnDelay(monster), 1600);
}

TEST(Respawn, ADeathSequenceDoesNotArrangeItAgain) {
  ActorWorld w;
  gGameSettings.monsters = 2;
  gGameSettings.monsterRespawnTime = 1600;
  int monster = w.AddSprite(w.room, 300, 100, 0, kStatDude, 201);
  int nXSprite = w.AddXSprite(monster) - xsprite;
  ASSERT_TRUE(actArrangeRespawn(monster));
  actFlushStatusQueue();
  seqStart(1001, kSeqSprite, nXSprite, -1);  // removes its object at the end
  // Earlier messages are cleared so that the one searched at the end comes from this sequence.
  shellResetCalls();
  // Forty clock units carry the sequence past its last frame, where it would remove the sprite.
  // The removal must not queue a second respawn, so one callback remains.
  for (int i = 0; i < 10; i++) seqAdvanceAll(4);
  EXPECT_EQ(sprite[monster].statnum, kStatRespawn) << "still waiting";
  EXPECT_EQ(Callbacks(monster), (std::vector<std::pair<uint32_t, int>>{{1000, kCallbackRespawnSprite}}));
  EXPECT_NE(std::string(shellCalls().lastMessage).find("respawns"), std::string::npos) << shellCalls().lastMessage;
}

TEST(Owners, CodesRoundTrip) {
  ActorWorld w;
  int thing = w.AddSprite(w.room, 100, 100, 0, kStatThing, 400);
  int body = w.AddSprite(w.room, 200, 100, 0, kStatDude, 233);
  int shot = w.AddSprite(w.room, 300, 100, 0, kStatMissile, 300);
  // The chain of players is 0, 2, end. Player 1 is left out on purpose, which makes his owner code
  // one of the malformed ones below.
  gConnectFirst = 0;
  gConnectNext[0] = 2;
  gConnectNext[2] = -1;
  gPlayerTable[2].spriteIndex = body;
  EXPECT_EQ(actOwnerCode(-1), -1);
  EXPECT_EQ(actOwnerCode(thing), thing);
  // A player's body is stored by player number, not by sprite number, so that the code outlives
  // the body.
  EXPECT_EQ(actOwnerCode(body), kOwnerPlayer + 2);
  actPropagateOwner(shot, body);
  EXPECT_EQ(sprite[shot].owner, kOwnerPlayer + 2);
  EXPECT_EQ(actOwnerSprite(shot), body);
  // The player respawns into a new body: the code follows.
  int reborn = w.AddSprite(w.room, 400, 100, 0, kStatDude, 233);
  gPlayerTable[2].spriteIndex = reborn;
  EXPECT_EQ(actOwnerSprite(shot), reborn);
  actPropagateOwner(shot, thing);
  EXPECT_EQ(actOwnerSprite(shot), thing);
  // Codes just past each valid range: negatives other than -1, the first number beyond the
  // sprites, a ninth player, and stray bits. Each must resolve to -1 and not index a table.
  const int kMalformed[] = {-2, -4096, kMaxSprites, kOwnerPlayer + 8, kOwnerPlayer + 1 /* not in the game */,
                            0x2000 + 5, 0x7FFF};
  for (int code : kMalformed) EXPECT_EQ(actOwnerCodeSprite(code), -1) << code;
  EXPECT_EQ(actOwnerCodeSprite(-1), -1);
}

}  // namespace
