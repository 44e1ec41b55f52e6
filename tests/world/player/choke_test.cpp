// The choking hand: the grip tightens in the game tick only, the overlay's
// drawing keeps its own time, and the player struggles free with use.
#include <gtest/gtest.h>

#include <vector>

#include "src/actor_services.h"
#include "src/choke.h"
#include "src/engine/game_interface.h"
#include "src/gametick.h"
#include "src/lib/crc32.h"
#include "src/lib/random.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/support/error_catcher.h"
#include "tests/world/player/player_world.h"

namespace {

// Each grip adds to a choked player's chokeTime, up to 64, and once that passes a level set by the
// difficulty it feeds blindEffect too. The tests reach the grip directly through chokeOnHit,
// through chokeTick against the logic clock, and through whole world ticks. Drawing runs on
// engineclock instead and must leave the world's hash alone. Struggling or dying ends the choke in
// playerUpdate. gChoke, the settings and the clocks are globals that outlive a single test.
TEST(ChokeGrip, BlindsByDifficulty) {
  const struct {
    int difficulty, firstBlind;
  } kRows[] = {{4, 18}, {2, 28}, {0, 36}};
  for (const auto& r : kRows) {
    PlayerRecord p;
    gGameSettings.difficulty = uint8_t(r.difficulty);
    while (p.blindEffect == 0) chokeOnHit(&gChoke, &p);
    EXPECT_EQ(p.chokeTime, r.firstBlind) << r.difficulty;
    EXPECT_EQ(p.blindEffect, (r.difficulty + 2) * 4);
    for (int i = 0; i < 100; i++) chokeOnHit(&gChoke, &p);
    EXPECT_EQ(p.chokeTime, 64);
    EXPECT_EQ(p.blindEffect, 128);
  }
  gGameSettings = GameSettings{};
}

// The tick covers the logic clock (c, c + 4]: a grip when a multiple of 5
// lies in it, for every choked player.
TEST(ChokeGrip, OnTicksThatPassAMultipleOfFive) {
  PlayerWorld w(2, 1);
  w.Spawn(0);
  w.Spawn(1);
  w.P(0).chokeHand = 1;
  std::vector<int> times;
  for (int i = 0; i < 6; i++) {
    int before = w.P(0).chokeTime;
    chokeTick(&gChoke);
    times.push_back(w.P(0).chokeTime - before);
    // chokeTick is called here without the rest of the game tick, so the test has to move the
    // clock itself, after the call.
    gLogicClock += 4;
  }
  // Clock 0: (0, 4] none; 4: 5; 8: 10; 12: 15; 16: 20; 20: (20, 24] none.
  EXPECT_EQ(times, (std::vector<int>{0, 4, 4, 4, 4, 0}));
  EXPECT_EQ(w.P(1).chokeTime, 0) << "not choked";
}

// Joins the world's hash and a CRC of player 0's written record into one number, so a change in
// either reaches the result.
uint32_t TickHash() {
  uint8_t image[kPlayerRecordSize];
  PlayerRecordWrite(gPlayerTable[0], image);
  uint32_t parts[2] = {gameStateHash(), ComputeCRC32(image, sizeof image)};
  return ComputeCRC32(parts, sizeof parts);
}

// Two machines drawing at different frame rates keep the same world.
std::vector<uint32_t> ChokedRun(const std::vector<int>& frameSteps) {
  PlayerWorld w;
  chokeLoad(&gChoke, 518, chokeOnHit);
  EXPECT_NE(gChoke.qav, nullptr);
  // The same seed and a zeroed engine clock give each run the same start, leaving the frame steps
  // as the one difference.
  gameSrand(5);
  w.Spawn(0);
  w.P(0).chokeHand = 1;
  engineclock.store(0);
  std::vector<uint32_t> log;
  for (int tick = 0; tick < 90; tick++) {
    for (int step : frameSteps) {
      engineclock.store(engineclock.load() + step);
      gGameClock.store(engineclock.load());
      chokeDraw(&gChoke, 160, 100);
    }
    w.Tick();
    log.push_back(TickHash());
  }
  // Equal logs would prove nothing if the hand had never gripped.
  EXPECT_GT(w.P(0).chokeTime, 30);
  EXPECT_GT(w.P(0).blindEffect, 0);
  return log;
}

// Each list adds up to 4, so the clocks agree at every tick while the draws per tick are 1, 4 and
// 2.
TEST(ChokeGrip, FrameRateChangesNothing) {
  std::vector<uint32_t> slow = ChokedRun({4});
  std::vector<uint32_t> fast = ChokedRun({1, 1, 1, 1});
  std::vector<uint32_t> uneven = ChokedRun({3, 1});
  EXPECT_EQ(slow, fast);
  EXPECT_EQ(slow, uneven);
}

TEST(ChokeOverlay, TimeWrapsToTheWholeAnimation) {
  PlayerWorld w;
  chokeLoad(&gChoke, 518, chokeOnHit);
  ASSERT_NE(gChoke.qav, nullptr);
  int32_t duration = gChoke.qav->duration;
  engineclock.store(1000);
  chokeReset(&gChoke);
  engineclock.store(1010);
  chokeDraw(&gChoke, 160, 100);
  EXPECT_EQ(gChoke.timeLeft, duration - 10);
  EXPECT_EQ(gChoke.qav->x, 160);
  // The gap is duration + 7 with duration - 10 left, which would give -17; the time goes back to
  // the full duration, not to duration - 17.
  engineclock.store(1010 + duration + 7);
  chokeDraw(&gChoke, 160, 100);
  EXPECT_EQ(gChoke.timeLeft, duration) << "a long gap starts the animation again";
}

TEST(ChokeOverlay, MissingAnimationIsFatal) {
  PlayerWorld w;
  ErrorCatcher catcher;
  chokeLoad(&gChoke, 9999, chokeOnHit);
  EXPECT_EQ(catcher.message(), "Could not load QAV 9999\n");
  // gChoke may still hold an animation from an earlier test, so a failed load has to leave null
  // behind.
  EXPECT_EQ(gChoke.qav, nullptr);
}

TEST(ChokeGrip, StruggleFree) {
  PlayerWorld w;
  gGameSettings.difficulty = 2;
  int n = w.Spawn(0);
  PlayerRecord& p = w.P(0);
  p.chokeHand = 1;
  p.chokeTime = 20;
  int dudes = CountList(kStatDude);
  p.input.actions |= kActionOpen;
  playerUpdate(&p);
  EXPECT_EQ(p.chokeTime, 4) << "(6 - difficulty) x 4 less";
  EXPECT_EQ(p.chokeHand, 1);
  // The second struggle takes 16 from the remaining 4; the time stops at 0 and the hand lets go.
  p.input.actions |= kActionOpen;
  playerUpdate(&p);
  EXPECT_EQ(p.chokeTime, 0);
  EXPECT_EQ(p.chokeHand, 0) << "free";
  EXPECT_EQ(CountList(kStatDude), dudes + 1) << "the hand falls away";
  int hand = statusfirstsprite[kStatDude];
  // The player's own body is in the same status list, so step past it if it comes first.
  if (hand == n) hand = statusnextsprite[hand];
  EXPECT_EQ(sprite[hand].type, 212);
  EXPECT_EQ(sprite[hand].angle, (sprite[n].angle + 1024) & 2047);
}

TEST(ChokeGrip, DeathLetsGoOnEveryMachine) {
  PlayerWorld w(2, 1);
  w.Spawn(0);
  w.Spawn(1);
  w.P(1).chokeHand = 1;
  w.BodyX(1).health(0);
  playerUpdate(&w.P(1));
  EXPECT_EQ(w.P(1).chokeHand, 0) << "a remote player's hand too";
}

}  // namespace
