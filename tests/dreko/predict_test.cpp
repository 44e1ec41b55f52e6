// Interpolation of tracked values, and the local player's prediction on the
// kit's first level: a prediction that matches the tick is kept, one that
// misses it is made again from the tick's start, a single-player game never
// corrects, and predicting leaves the world and the generator alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/actor.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/gametick.h"
#include "src/lib/crc32.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "tests/dreko/view_world.h"

namespace {

TEST(Interpolation, AValueGoesHalfwayAndBack) {
  viewClearInterpolations();
  int32_t floor = -8192;
  interpTrackValue(&floor, kInterpInt32);
  floor = -4096;
  gInterpolate = 32768;
  viewApplyInterpolations();
  EXPECT_EQ(floor, -6144);
  viewRestoreInterpolations();
  EXPECT_EQ(floor, -4096);
  viewClearInterpolations();
}

TEST(Interpolation, SixteenBitValuesAreSignExtendedAndCutBack) {
  viewClearInterpolations();
  int16_t slope[2] = {-30000, 0x5555};
  interpTrackValue(&slope[0], kInterpInt16);
  slope[0] = 30000;
  gInterpolate = 16384;
  viewApplyInterpolations();
  EXPECT_EQ(slope[0], -15000);
  EXPECT_EQ(slope[1], 0x5555) << "the next value is untouched";
  viewRestoreInterpolations();
  EXPECT_EQ(slope[0], 30000);
  viewClearInterpolations();
}

// A wall moved twice in a tick keeps the start of its first move; a sector
// tracks its floor, ceiling and slope once.
TEST(Interpolation, EachWallAndSectorOncePerTick) {
  viewClearInterpolations();
  WallRec& w = wall[10];
  w.x = 100;
  interpWall(10, &w);
  w.x = 200;
  interpWall(10, &w);
  w.x = 300;
  EXPECT_EQ(gInterpCount, 2);
  gInterpolate = 32768;
  viewApplyInterpolations();
  EXPECT_EQ(w.x, 200);
  viewRestoreInterpolations();
  interpSector(3, &sector[3]);
  interpSector(3, &sector[3]);
  EXPECT_EQ(gInterpCount, 5);
  viewClearInterpolations();
  interpWall(10, &w);
  EXPECT_EQ(gInterpCount, 2) << "a new tick tracks it again";
  viewClearInterpolations();
  w.x = 0;
}

// More values than the table holds are drawn where the tick puts them; the
// game goes on.
TEST(Interpolation, PastTheTableValuesStayPut) {
  viewClearInterpolations();
  static int32_t values[kMaxInterpolations + 10];
  for (int32_t& v : values) {
    v = 0;
    interpTrackValue(&v, kInterpInt32);
    v = 1000;
  }
  EXPECT_EQ(gInterpCount, kMaxInterpolations);
  gInterpolate = 0;
  viewApplyInterpolations();
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[kMaxInterpolations + 5], 1000);
  viewRestoreInterpolations();
  viewClearInterpolations();
}

TEST(Interpolation, SpritesBackedUpOncePerTick) {
  viewClearInterpolations();
  SpriteRec s{};
  s.x = 5;
  s.angle = 100;
  interpBackupSpriteLoc(7, &s);
  s.x = 9;
  interpBackupSpriteLoc(7, &s);
  EXPECT_EQ(gSpritePrevLoc[7].x, 5);
  EXPECT_EQ(gSpritePrevLoc[7].angle, 100);
  EXPECT_EQ(interpAngle(2040, 8, 32768), 2048) << "the short way round";
  viewClearInterpolations();
}

class Prediction : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    // Monsters pushing and hurting the player are the tick's to know: the
    // prediction leaves them out, so the level is played without them here.
    gGameSettings.monsters = 0;
    view->StartLevel(0, 0);
    // The second player joins the level (a network level start would wait
    // for it at the barrier).
    view->world().AddSecondPlayer(2);
    playerClearForLevel(1, 0);
    playerSpawnAtStart(1);
    ASSERT_NE(playerSprite(&gPlayerTable[0]), nullptr);
    ASSERT_NE(playerSprite(&gPlayerTable[1]), nullptr);
    gPredictRestarts = 0;
  }
  void TearDown() override { view.reset(); }

  // The local input of the next slot, predicted as the main loop does,
  // then the tick of it.
  void Step(const PlayerInput& in) {
    uint32_t slot = gNetFifoHead[0];
    gFifoInput[slot % kInputFifoSize][0] = in;
    gFifoInput[slot % kInputFifoSize][1] = PlayerInput();
    gNetFifoHead[0] = gNetFifoHead[1] = slot + 1;
    while (int32_t(gNetFifoHead[myconnectindex] - gPredictTail) > 0)
      viewUpdatePrediction(&gFifoInput[gPredictTail % kInputFifoSize][myconnectindex]);
    RunGameTick();
  }
  static PlayerInput Walk(int8_t forward, int16_t turn = 0) {
    PlayerInput in;
    in.forward = forward;
    in.turn = turn;
    return in;
  }
  std::unique_ptr<ViewWorld> view;
};

// Walking, turning and standing still: the prediction agrees with every tick.
TEST_F(Prediction, AMatchingPredictionIsKept) {
  const int32_t x0 = playerSprite(&gPlayerTable[0])->x, y0 = playerSprite(&gPlayerTable[0])->y;
  for (int i = 0; i < 20; i++) Step(Walk(8, i < 10 ? 64 : 0));
  for (int i = 0; i < 20; i++) Step(Walk(0));
  EXPECT_EQ(gPredictRestarts, 0);
  const SpriteRec* s = playerSprite(&gPlayerTable[0]);
  EXPECT_EQ(gPredict.x, s->x);
  EXPECT_EQ(gPredict.y, s->y);
  EXPECT_EQ(gPredict.angle, s->angle);
  EXPECT_GT(std::abs(s->x - x0) + std::abs(s->y - y0), 1000) << "the player did walk";
}

// Jumping, crouching (a shorter picture the body settles to), looking and
// strafing while walking: each tick's result was predicted.
TEST_F(Prediction, JumpCrouchLookAndStrafeArePredicted) {
  const struct {
    const char* name;
    uint32_t buttons;
    int8_t look, strafe;
  } kCases[] = {{"jump", kButtonJump, 0, 0},
                {"crouch", kButtonCrouch, 0, 0},
                {"look up", kButtonLookUp, 0, 0},
                {"mouse look", 0, 60, 0},
                {"strafe", 0, 0, 8}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    gPredictRestarts = 0;
    for (int i = 0; i < 30; i++) {
      PlayerInput in = Walk(i < 15 ? 4 : 0);
      in.buttons = i % 10 < 3 ? c.buttons : 0;
      in.look = c.look;
      in.strafe = c.strafe;
      Step(in);
    }
    for (int i = 0; i < 30; i++) Step(Walk(0));
    EXPECT_EQ(gPredictRestarts, 0);
  }
}

// One unit of z off: the prediction starts again at the tick's start.
TEST_F(Prediction, AMissRestartsFromTheTicksStart) {
  Step(Walk(8));
  uint32_t slot = gNetFifoHead[0];
  gFifoInput[slot % kInputFifoSize][0] = Walk(8);
  gFifoInput[slot % kInputFifoSize][1] = PlayerInput();
  gNetFifoHead[0] = gNetFifoHead[1] = slot + 1;
  viewUpdatePrediction(&gFifoInput[slot % kInputFifoSize][0]);
  gPredictHistory[slot % kInputFifoSize].z += 1;
  RunGameTick();
  EXPECT_EQ(gPredictRestarts, 1);
  EXPECT_EQ(gPredictTail, gNetFifoHead[0]);
  const SpriteRec* s = playerSprite(&gPlayerTable[0]);
  EXPECT_EQ(gPredict.z, s->z) << "made again from the real state";
  EXPECT_EQ(gPredictPrev.x, gPrevViewState[0].x);
  EXPECT_EQ(gPredictPrev.eyeZ, gPrevViewState[0].eyeZ);
}

// The local player runs three inputs ahead while the other player's input
// is late; when it arrives the other body has come to stand in the way.  The
// tick that runs into it restarts the prediction, which then holds.
TEST_F(Prediction, ALateInputCorrectsThePrediction) {
  Step(Walk(0));
  const uint32_t first = gNetFifoHead[0];
  for (uint32_t slot = first; slot < first + 3; slot++) {
    gFifoInput[slot % kInputFifoSize][0] = Walk(8);
    gNetFifoHead[0] = slot + 1;
    while (int32_t(gNetFifoHead[0] - gPredictTail) > 0)
      viewUpdatePrediction(&gFifoInput[gPredictTail % kInputFifoSize][0]);
  }
  SpriteRec* me = playerSprite(&gPlayerTable[0]);
  SpriteRec* other = playerSprite(&gPlayerTable[1]);
  // Distances along the facing.
  auto along = [me](int32_t x, int32_t y) {
    return int32_t((int64_t(x) * cosineTable[me->angle & 2047] + int64_t(y) * cosineTable[(me->angle - 512) & 2047]) >> 30);
  };
  const int32_t predicted = along(gPredict.x, gPredict.y);
  EXPECT_GT(predicted, along(me->x, me->y) + 100) << "three steps ahead";
  // Meanwhile the other body came to stand ahead, just beyond the reach of
  // the two bodies' clip distances.
  int32_t ax = me->x + int32_t((int64_t(cosineTable[me->angle & 2047]) * 500) >> 30);
  int32_t ay = me->y + int32_t((int64_t(cosineTable[(me->angle - 512) & 2047]) * 500) >> 30);
  other->x = ax;
  other->y = ay;
  other->z = me->z;
  other->flags |= 1;  // it blocks
  int16_t nSector = me->sectnum;
  findsector(ax, ay, &nSector);
  ASSERT_GE(nSector, 0);
  dbMoveSpriteSector(gPlayerTable[1].spriteIndex, nSector);
  for (uint32_t slot = first; slot < first + 3; slot++) gFifoInput[slot % kInputFifoSize][1] = PlayerInput();
  gNetFifoHead[1] = first + 3;
  for (int i = 0; i < 3; i++) RunGameTick();
  EXPECT_EQ(gPredictRestarts, 1);
  EXPECT_EQ(gPredict.x, me->x) << "the prediction caught up with the tick";
  EXPECT_EQ(gPredict.y, me->y);
  EXPECT_LT(along(me->x, me->y), predicted) << "the body stopped it";
}

TEST_F(Prediction, SinglePlayerGamesNeverCorrect) {
  gGameSettings.gameType = 0;
  Step(Walk(8));
  gPredictHistory[(gNetFifoTail - 1) % kInputFifoSize].z += 1;
  viewCorrectPrediction();
  EXPECT_EQ(gPredictRestarts, 0);
}

// The prediction runs any number of times without a trace in the world.
TEST_F(Prediction, PredictingLeavesTheWorldAlone) {
  Step(Walk(8, 32));
  auto hash = [] {
    return ComputeCRC32(sprite, sizeof sprite) ^ ComputeCRC32(sector, sizeof sector) ^
           ComputeCRC32(wall, sizeof wall) ^ ComputeCRC32(xsprite, sizeof xsprite) ^
           ComputeCRC32(gVelocityX, sizeof gVelocityX) ^ ComputeCRC32(gSpriteContact, sizeof gSpriteContact);
  };
  const uint32_t before = hash(), rand = gameRandState();
  PlayerInput jump = Walk(8, 100);
  jump.buttons = kButtonJump;
  for (int i = 0; i < 100; i++) viewUpdatePrediction(&jump);
  EXPECT_EQ(hash(), before);
  EXPECT_EQ(gameRandState(), rand);
  EXPECT_NE(gPredict.x, playerSprite(&gPlayerTable[0])->x) << "it did move the copy";
}

}  // namespace
