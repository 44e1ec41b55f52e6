// Counter timers on the task scheduler and the manual clock.
#include <atomic>
#include <gtest/gtest.h>

#include "platform/interrupts.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "setup/time_dos.h"
#include "src/lib/task_man.h"

namespace {

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::SetTimerMode(plt::TimerMode::Manual);
    plt::ResetInterruptVectors();
  }
  void TearDown() override {
    for (int32_t i = 0; i < kMaxTimers; i++) TIME_RemoveTimer(i);
    plt::ResetInterruptVectors();
  }
};

TEST_F(TimeTest, TenSlotsThenNone) {
  std::atomic<int32_t> counters[11] = {};
  for (int32_t i = 0; i < 10; i++) EXPECT_EQ(TIME_AddTimer(19, &counters[i]), i);
  EXPECT_EQ(TIME_AddTimer(19, &counters[10]), -1);
  EXPECT_EQ(TS_Installed, 1);
  // Out of range or free: nothing happens.
  TIME_RemoveTimer(10);
  TIME_RemoveTimer(-1);
  TIME_RemoveTimer(3);
  TIME_RemoveTimer(3);
  EXPECT_EQ(TIME_AddTimer(19, &counters[3]), 3);  // the freed slot comes back first
  for (int32_t i = 0; i < 9; i++) TIME_RemoveTimer(i);
  EXPECT_EQ(TS_Installed, 1);
  TIME_RemoveTimer(9);  // the last one stops the scheduler
  EXPECT_EQ(TS_Installed, 0);
}

TEST_F(TimeTest, ManualClockCountsOnePerPump) {
  std::atomic<int32_t> fast{0}, slow{0};
  int32_t a = TIME_AddTimer(19, &fast);
  for (int i = 0; i < 190; i++) plt::PumpEvents(0);
  EXPECT_EQ(fast.load(), 190);
  int32_t b = TIME_AddTimer(2, &slow);
  for (int i = 0; i < 38; i++) plt::PumpEvents(0);
  EXPECT_EQ(fast.load(), 228);
  // Two seconds of the slower timer, as near as the chip's divisors allow.
  EXPECT_GE(slow.load(), 3);
  EXPECT_LE(slow.load(), 4);
  TIME_RemoveTimer(a);
  TIME_RemoveTimer(b);
  for (int i = 0; i < 10; i++) plt::PumpEvents(0);
  EXPECT_EQ(fast.load(), 228);
}

}  // namespace
