// The player's tick on built maps: walking into a wall, stepping up a stair,
// jumping and landing, crouching under a ledge, swimming, turning, looking,
// and the use action on switches and locked doors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "tests/support/actor_spy.h"
#include "tests/support/world_builder.h"
#include "tests/world/player/player_world.h"

namespace {

// The reference goes straight into the live player table, so a value written here stays pressed
// over the following ticks until the test or the player's update changes it.
PlayerInput& In(int n = 0) { return gPlayerTable[n].input; }

TEST(PlayerMove, WalkIntoAWall) {
  PlayerWorld w;
  int n = w.Spawn(0);
  In().forward = 8;
  w.Ticks(150);
  const SpriteRec& s = sprite[n];
  EXPECT_GT(s.x, 3500) << "it walked east";
  // The clip radius is kept in quarters of a map unit, hence the factor of 4: it is the body's
  // edge, not its centre, that must stay west of the wall at x = 4096.
  EXPECT_LE(s.x + s.clipradius * 4, 4096) << "and stopped at the wall";
  EXPECT_EQ(s.y, 1024);
  EXPECT_EQ(s.sectnum, w.room);
  EXPECT_EQ(SpriteBottom(n), 0) << "on the floor";
}

TEST(PlayerMove, StepUpAStair) {
  PlayerWorld w;
  // Height grows downwards, so a floor at -1024 is a step up from the first room's floor at 0. The
  // new room begins at x = 4096, where the first one ends, and LinkWalls must run after both exist
  // to join that shared edge.
  int stair = w.AddRoom(4096, 0, 4096, -32768, -1024);
  LinkWalls();
  int n = w.Spawn(0);
  In().forward = 8;
  w.Ticks(120);
  EXPECT_EQ(sprite[n].sectnum, stair);
  EXPECT_EQ(SpriteBottom(n), -1024) << "standing on the step";
}

TEST(PlayerMove, AStepTooHighStopsTheBody) {
  PlayerWorld w;
  // The floor is 8192 up, eight times the stair that the body can climb in the test before.
  w.AddRoom(4096, 0, 4096, -32768, -8192);
  LinkWalls();
  int n = w.Spawn(0);
  In().forward = 8;
  w.Ticks(120);
  EXPECT_EQ(sprite[n].sectnum, w.room);
  EXPECT_LT(sprite[n].x, 4096);
}

TEST(PlayerMove, JumpAndLand) {
  PlayerWorld w;
  int n = w.Spawn(0);
  w.Tick();
  In().buttons = kButtonJump;
  w.Tick();
  EXPECT_EQ(w.P(0).jumpHeld, 1);
  EXPECT_LT(gVelocityZ[n], 0);
  // Up is negative, so the smallest z of the body's bottom marks the top of the jump.
  int32_t lowest = 0;
  int ticks = 0;
  // The first two ticks run whatever the height, because the bottom may still read 0 just after
  // take-off and would end the loop at once. The cap of 100 keeps a body that never lands from
  // hanging the test.
  for (; ticks < 100 && (ticks < 2 || SpriteBottom(n) < 0); ticks++) {
    w.Tick();
    lowest = std::min(lowest, SpriteBottom(n));
  }
  EXPECT_LT(lowest, -2048) << "it rose";
  EXPECT_EQ(SpriteBottom(n), 0) << "and landed";
  // Jump still held on landing: no second jump.
  w.Ticks(5);
  EXPECT_EQ(SpriteBottom(n), 0);
  // Released, then pressed: it jumps again.
  In().buttons = 0;
  w.Tick();
  EXPECT_EQ(w.P(0).jumpHeld, 0);
  In().buttons = kButtonJump;
  w.Tick();
  EXPECT_LT(gVelocityZ[n], 0);
}

TEST(PlayerMove, ThrustFallsOffAboveTheFloor) {
  const struct {
    int gap, stance;
    int32_t expect;
  } kRows[] = {{0, 0, 16384 * 8}, {128, 0, 16384 * 8 / 2}, {255, 0, 16384 * 8 / 256}, {256, 0, 0},
               {300, 1, 4608 * 8}};
  for (const auto& r : kRows) {
    PlayerWorld w;
    int n = w.Spawn(0);
    w.P(0).stance = r.stance;
    // The gap is set by hand and playerUpdate is called alone, so the velocity read below is the
    // thrust of exactly one update, without the rest of the tick acting on it.
    w.BodyX(0).floorGap(r.gap);
    gVelocityX[n] = gVelocityY[n] = 0;
    In().forward = 8;
    playerUpdate(&w.P(0));
    EXPECT_NEAR(gVelocityX[n], r.expect, 1) << r.gap;
  }
}

TEST(PlayerMove, StrafeIsSidewaysAndFallsOffAboveTheFloor) {
  // Facing east, a strafe to the right is north (-y).
  const struct {
    int gap;
    int32_t expect;
  } kRows[] = {{0, -8 * gStanceProps[0][0][1]}, {128, -8 * gStanceProps[0][0][1] / 2}, {256, 0}};
  for (const auto& r : kRows) {
    PlayerWorld w;
    int n = w.Spawn(0);
    w.BodyX(0).floorGap(r.gap);
    gVelocityX[n] = gVelocityY[n] = 0;
    In().strafe = 8;
    playerUpdate(&w.P(0));
    EXPECT_NEAR(gVelocityY[n], r.expect, 1) << r.gap;
    EXPECT_EQ(gVelocityX[n], 0) << r.gap;
  }
}

TEST(PlayerMove, WalkingBobsAndSwaysTheView) {
  PlayerWorld w;
  int n = w.Spawn(0);
  PlayerRecord& p = w.P(0);
  In().forward = 8;
  w.Ticks(10);
  EXPECT_GT(p.bobAmplitude, 0) << "speed builds the bob";
  EXPECT_LE(p.bobAmplitude, 30) << "walking caps it";
  // Standing still on the floor the phases still step; the sway rises and
  // falls twice per sway cycle, at full height where 2 * phase is a quarter.
  In().forward = 0;
  gVelocityX[n] = gVelocityY[n] = 0;
  const int32_t* P = gStanceProps[0][0];
  int32_t step = P[3] * 4;
  // One update takes the amplitude from 34 down by 4 to 30, and the sway height is then computed
  // from the 30, not the 34.
  p.bobAmplitude = 34;
  p.bobPhase = 0;
  // The sway phase advances by half a bob step, so starting that far short of 256 lands on it
  // exactly. Twice 256 is 512, a quarter of the 2048-unit circle, where the sine is 1 and the
  // height is the plain product P[7] * 30.
  p.swayPhase = 256 - step / 2;
  playerUpdate(&p);
  EXPECT_EQ(p.bobAmplitude, 30);
  EXPECT_EQ(p.bobPhase, step);
  EXPECT_EQ(p.swayPhase, 256);
  EXPECT_EQ(p.swayHeight, P[7] * 30);
}

TEST(PlayerMove, TiltSettlesOnTheFlat) {
  // Off a slope the tilt eases back by a quarter and snaps to 0 below 4.
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  // From 5 a quarter, rounded down, is 1, which leaves 4 and does not snap yet. The next update
  // reaches 3, below the limit, and so gives 0.
  p.tilt = 5;
  playerUpdate(&p);
  EXPECT_EQ(p.tilt, 4);
  playerUpdate(&p);
  EXPECT_EQ(p.tilt, 0);
}

TEST(PlayerMove, LandingSoundsTheFloorItLandsOn) {
  constexpr int kFloorTile = 3310;
  PlayerWorld w;
  int n = w.Spawn(0);
  ActorWorld::SetPicture(kFloorTile, 32, 32);
  // The surface table is global and outlives the world, so the old entry is kept and put back at
  // the end.
  uint8_t saved = gSurfaceOfTile[kFloorTile];
  gSurfaceOfTile[kFloorTile] = 2;
  sector[w.room].floorpicnum = kFloorTile;
  for (bool onFloor : {true, false}) {
    // A floor hit of 0x4000 plus the sector number stands for resting on that sector's floor, and
    // 0 for touching nothing, in which case no sound may start.
    gSpriteContact[sprite[n].extra].floorHit = onFloor ? 0x4000 | w.room : 0;
    // Resetting the spy on each pass makes the count cover only the call that follows.
    actorSpyReset();
    playerSurfaceSound(&w.P(0));
    auto sounds = actorSpyArgs("sfxStartOnSprite");
    // This has to be an ASSERT, since sounds[0] is read below and must exist.
    ASSERT_EQ(sounds.size(), onFloor ? 1u : 0u);
    if (onFloor) {
      EXPECT_EQ(sounds[0][1], 601) << "the second surface's step";
    }
  }
  gSurfaceOfTile[kFloorTile] = saved;
}

TEST(PlayerMove, TurnAndQuickTurn) {
  for (int stance : {0, 1}) {
    PlayerWorld w;
    int n = w.Spawn(0);
    w.P(0).stance = stance;
    In().turn = 40;
    In().actions = kActionTurnAround;
    int ticks = 0;
    // quickTurn is not negative until the first update has seen the action, so the loop must be
    // forced through once; after that it runs until the count is back at 0.
    while (ticks == 0 || w.P(0).quickTurn < 0) {
      playerUpdate(&w.P(0));
      ticks++;
    }
    EXPECT_EQ(ticks, stance ? 16 : 8);
    // The held turn of 40 adds 10 each tick on top of the half circle of 1024: 8 ticks give 1104
    // and 16 ticks give 1184. The mask wraps the angle into 0..2047.
    EXPECT_EQ(sprite[n].angle & 2047, (ticks * 10 + 1024) & 2047);
  }
}

TEST(PlayerMove, CrouchUnderALedge) {
  for (bool crouch : {false, true}) {
    PlayerWorld w;
    // A low tunnel east of the room: too low to stand in.
    int tunnel = w.AddRoom(4096, 0, 4096, -5000, 0);
    LinkWalls();
    int n = w.Spawn(0);
    In().buttons = crouch ? kButtonCrouch : 0;
    // One tick with the button alone lets the crouch begin before the body starts walking towards
    // the tunnel.
    w.Tick();
    In().forward = 8;
    w.Ticks(150);
    EXPECT_EQ(sprite[n].sectnum == tunnel, crouch) << (crouch ? "crouched it fits" : "standing it does not");
    EXPECT_EQ(w.P(0).stance, crouch ? 2 : 0);
  }
}

TEST(PlayerMove, Swim) {
  PlayerWorld w;
  // The pool starts at x = 8192, apart from the first room, so the swimmer can only be there
  // because its start is set inside it before the spawn.
  int pool = w.AddRoom(8192, 0, 4096, -32768, 0);
  w.AddXSector(pool)->underwater(1);
  w.SetStart(0, pool, 10240, 2048, -8192, 0);
  int n = w.Spawn(0);
  // Spawning in an underwater sector gives stance 1 at once, and the rest of the test depends on
  // it.
  ASSERT_EQ(w.P(0).stance, 1);
  int32_t z0 = sprite[n].z;
  In().buttons = kButtonJump;
  In().forward = 8;
  w.Ticks(10);
  EXPECT_LT(sprite[n].z, z0) << "up";
  // 170 comes to 17 for each of the ten ticks.
  EXPECT_EQ(w.P(0).bobPhase, 170) << "the swimmer's bob keeps its own pace";
  EXPECT_GT(sprite[n].x, 10240) << "and ahead";
  EXPECT_EQ(w.P(0).headUnderwater, 1);
  EXPECT_LT(w.P(0).airTime, 1200);
  In().buttons = kButtonCrouch;
  w.Ticks(20);
  EXPECT_GT(gVelocityZ[n], 0) << "down";
}

TEST(PlayerMove, LookAndCentre) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  In().buttons = kButtonLookUp;
  for (int i = 0; i < 20; i++) playerUpdate(&p);
  // Twenty updates are more than enough to reach the limit of 60, so this checks the clamp as well
  // as the movement.
  EXPECT_EQ(p.look, 60);
  // The look counts in steps of 8 angle units: 60 * 8 = 480 of 2048, whose sine is about 0.995,
  // and 120 times that is cut to 119.
  EXPECT_EQ(p.horizon, 119);
  EXPECT_EQ(p.aimSlope, -119 * 128);
  In().buttons = kButtonLookDown;
  for (int i = 0; i < 40; i++) playerUpdate(&p);
  EXPECT_EQ(p.look, -60);
  // Looking down scales by 180 instead of 120: about -179.1, which rounds down to -180.
  EXPECT_EQ(p.horizon, -180);
  In().buttons = 0;
  In().actions = kActionCenterView;
  for (int i = 0; i < 15; i++) playerUpdate(&p);
  EXPECT_EQ(p.look, 0);
  EXPECT_EQ(p.horizon, 0);
  EXPECT_EQ(In().actions & kActionCenterView, 0u) << "cleared when centred";
  In().look = 40;
  playerUpdate(&p);
  // The look input counts by a quarter, so 40 moves the look by 10 in a single update.
  EXPECT_EQ(p.look, 10);
  EXPECT_EQ(p.horizon, 29) << "120 * sin(10 * 8 steps)";
}

TEST(PlayerMove, EyeFollowsTheBody) {
  PlayerWorld w;
  int n = w.Spawn(0);
  PlayerRecord& p = w.P(0);
  // Entry 9 of a stance's row is the eye's height above the sprite's z; it is subtracted because
  // up is negative.
  int32_t stand = sprite[n].z - gStanceProps[0][0][9];
  EXPECT_EQ(p.eyeZ, stand);
  In().buttons = kButtonCrouch;
  w.Ticks(30);
  EXPECT_NEAR(p.eyeZ, sprite[n].z - gStanceProps[0][2][9], 64) << "crouched eye";
  EXPECT_NEAR(p.weaponZ, sprite[n].z - gStanceProps[0][2][10], 64) << "and the weapon with it";
}

// Use: a switch, and a door that wants a key.
class PlayerUse : public ::testing::Test {
 protected:
  PlayerUse() {
    // A hall with a door sector in its east wall and a room beyond.
    hall_ = Sector({{8192, 0}, {12288, 0}, {12288, 1536}, {12288, 1792}, {12288, 4096}, {8192, 4096}}, -32768);
    // Ceiling and floor are both 0, so the door starts shut.
    door_ = Sector({{12288, 1536}, {12544, 1536}, {12544, 1792}, {12288, 1792}}, 0);
    Sector({{12544, 0}, {16384, 0}, {16384, 4096}, {12544, 4096}, {12544, 1792}, {12544, 1536}}, -32768);
    LinkWalls();
    sector[door_].type = 600;
    XSector* xd = w_.AddXSector(door_);
    // State 0 puts the ceiling on the floor and state 1 lifts it to -16384, which makes state 1
    // the open door.
    xd->ceilHeightOff(0);
    xd->ceilHeightOn(-16384);
    xd->travelTimeOn(10);
    xd->travelTimeOff(10);
    xd->onWallUse(1);
    xd->key(2);
    door_x_ = xd;
    // The body stands 488 units west of the door, at the middle of its 1536..1792 opening and
    // facing it, so the use action's trace meets the door.
    w_.SetStart(0, hall_, 11800, 1664, 0, 0);
    body_ = w_.Spawn(0);
  }
  static int Sector(Loop loop, int32_t ceil) {
    int n = AddSector({loop}, ceil, 0, 0);
    gSectorBaseFloor[n] = 0;
    gSectorBaseCeil[n] = ceil;
    return n;
  }
  void Use() {
    // The bit is ORed in to leave other input alone. The update clears it again, so each call
    // counts as a fresh press.
    In().actions |= kActionOpen;
    w_.Tick();
  }
  PlayerWorld w_;
  int hall_, door_, body_;
  XSector* door_x_;
};

TEST_F(PlayerUse, LockedDoorRefusesWithoutTheKeyAndOpensWithIt) {
  shellResetCalls();
  Use();
  EXPECT_EQ(door_x_->state(), 0);
  EXPECT_STREQ(shellCalls().lastMessage, "That requires a key.");
  EXPECT_EQ(In().actions & kActionOpen, 0u);
  w_.P(0).keys[2] = 1;
  Use();
  w_.Ticks(30);
  EXPECT_EQ(door_x_->state(), 1) << "open";
  // The ceiling has to have really moved, by nearly half of its 16384 travel, and not just the
  // state.
  EXPECT_LT(sector[door_].ceilheight, -8000);
}

TEST_F(PlayerUse, ALockedDoorSaysSo) {
  door_x_->locked(1);
  // Holding the right key shows that the lock is what refuses, not the missing key.
  w_.P(0).keys[2] = 1;
  shellResetCalls();
  Use();
  w_.Ticks(30);
  EXPECT_EQ(door_x_->state(), 0);
  EXPECT_EQ(shellCalls().messages, 1);
  EXPECT_STREQ(shellCalls().lastMessage, "It's locked");
}

TEST_F(PlayerUse, ARemotePlayerHearsNothing) {
  // Player 0 still does the using, but is no longer this machine's player. The next world's
  // constructor sets the local player back to 0.
  gLocalPlayer = 1;
  shellResetCalls();
  Use();
  EXPECT_EQ(shellCalls().messages, 0);
}

TEST_F(PlayerUse, ASwitchOnTheWall) {
  // This is the piece of the hall's east wall from y = 0 to 1536, beside the door; the body is
  // moved to y = 512 to face it.
  int sw = WallAt(hall_, 12288, 0);
  ASSERT_GE(sw, 0);
  XWall* xs = &xwall[dbAllocXWall(sw)];
  xs->onUse(1);
  sprite[body_].y = 512;
  sprite[body_].angle = 0;
  w_.P(0).eyeZ = sprite[body_].z - 4096;
  Use();
  EXPECT_EQ(xs->state(), 1);
  // The second use flips the switch back, so the state toggles instead of latching.
  Use();
  EXPECT_EQ(xs->state(), 0);
}

// A sprite the use action's trace meets as it meets the player's body.
void LookLike(int n, int body) {
  // Only looks, flags and height are copied. The target keeps its own x and y, so it stands in
  // front of the body and covers the same vertical span.
  sprite[n].picnum = sprite[body].picnum;
  sprite[n].scalex = sprite[body].scalex;
  sprite[n].scaley = sprite[body].scaley;
  sprite[n].flags = sprite[body].flags;
  sprite[n].z = sprite[body].z;
}

TEST(PlayerUseLeech, ALeechIsTakenOverExceptASecondInABattle) {
  // Using a life leech makes it the user's; in a battle only while the user
  // has no other leech out.
  const struct {
    int gameType;
    bool ownsAnother, taken;
  } kRows[] = {{0, true, true}, {1, true, true}, {2, false, true}, {2, true, false}, {3, true, false}};
  for (const auto& r : kRows) {
    PlayerWorld w(1, r.gameType);
    int body = w.Spawn(0);
    sprite[body].x = 1024;  // a battle may start the body elsewhere
    sprite[body].y = 1024;
    sprite[body].angle = 0;
    int leech = w.AddSprite(w.room, 1024 + 256, 1024, 0, kStatThing, 431);
    LookLike(leech, body);
    XSprite* x = w.AddXSprite(leech);
    // Both values are markers: a takeover clears them, a refusal leaves them as set here.
    x->param4(5);
    x->noTouchTrigger(1);
    if (r.ownsAnother) {
      int other = w.AddSprite(w.room, 3000, 3000, 0, kStatThing, 431);
      w.AddXSprite(other);
      // Ownership is what the rule looks at. This second leech stands far off the line of the
      // trace, so it cannot be the one used.
      sprite[other].owner = int16_t(actOwnerCode(body));
    }
    w.P(0).eyeZ = sprite[body].z - 2048;  // within the figure's height
    In().actions |= kActionOpen;
    playerUpdate(&w.P(0));
    EXPECT_EQ(x->param4(), r.taken ? 0 : 5) << r.gameType << " " << r.ownsAnother;
    EXPECT_EQ(x->noTouchTrigger(), r.taken ? 0 : 1) << r.gameType << " " << r.ownsAnother;
  }
}

TEST(PlayerUseDude, UsePushesAMonsterAwayByItsMass) {
  // Facing south, the push is along +y, harder on a lighter body; a
  // massless row in the table pushes nothing (and divides by nothing).
  constexpr int kType = 204;
  for (uint16_t mass : {uint16_t(100), uint16_t(0)}) {
    PlayerWorld w;
    int body = w.Spawn(0);
    sprite[body].angle = 512;
    int dude = w.AddSprite(w.room, 1024, 1024 + 256, 0, kStatDude, kType);
    LookLike(dude, body);
    DudeInfo& info = gDudeInfo[kType - kDudeBase];
    // The monster table is shared by all tests, so the mass is put back right after the update,
    // before any check.
    uint16_t saved = info.mass;
    info.mass = mass;
    gVelocityX[dude] = gVelocityY[dude] = 0;
    w.P(0).eyeZ = sprite[body].z - 2048;  // within the figure's height
    In().actions |= kActionOpen;
    playerUpdate(&w.P(0));
    info.mass = saved;
    EXPECT_EQ(gVelocityX[dude], 0) << mass;
    // For a mass of 100 the push is 2147481 / 4 = 536870; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(gVelocityY[dude], mass ? 214748160 / mass / 4 : 0, 2) << mass;
  }
}

}  // namespace
