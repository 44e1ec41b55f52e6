/*
 * Checks the task scheduler's rates, service order, BIOS chaining, termination and shutdown
 * against the platform's timer. In manual mode a test fires the interrupts itself with TimerFire,
 * so call counts are exact; the last test uses a real timer thread and can only set bounds. Tasks
 * are scheduled first and get served once TS_Dispatch has run, and Record logs their tags in the
 * order of service.
 */
#include "src/lib/task_man.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/timer.h"
#include "tests/support/time_limits.h"

namespace {

// The log is static because Record is a plain callback without a fixture object, so SetUp must
// empty it or calls from an earlier test would be counted. TearDown shuts the scheduler down
// before it returns to manual mode, also after the threaded test.
class TaskMan : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::SetTimerMode(plt::TimerMode::Manual);
    plt::ResetInterruptVectors();
    calls.clear();
  }
  void TearDown() override {
    TS_Shutdown();
    plt::SetTimerMode(plt::TimerMode::Manual);
  }
  static std::vector<int> calls;
  static void Record(TimerTask* t) { calls.push_back(int(reinterpret_cast<intptr_t>(t->data))); }
  // The number itself travels in the task's data pointer; Record turns it back and never
  // dereferences it.
  static void* Tag(int n) { return reinterpret_cast<void*>(intptr_t(n)); }
};
std::vector<int> TaskMan::calls;

TEST_F(TaskMan, ChipFollowsTheFastestTask) {
  TimerTask* slow = TS_ScheduleTask(Record, 18, 1, Tag(1));
  // The rate is the chip ticks between two calls. 66223 is more than 0x10000, the longest period
  // programmed here, so the divisor stays at 0x10000.
  EXPECT_EQ(slow->rate, 66223);
  EXPECT_EQ(TaskServiceRate, 0x10000);
  EXPECT_EQ(plt::TimerDivisor(), 0x10000u);
  TimerTask* fast = TS_ScheduleTask(Record, 120, 1, Tag(2));
  EXPECT_EQ(fast->rate, 9933);
  EXPECT_EQ(TaskServiceRate, 9933);
  EXPECT_EQ(plt::TimerDivisor(), 9933u);
  TS_SetTaskRate(fast, 60);
  EXPECT_EQ(plt::TimerDivisor(), 19867u);
  EXPECT_EQ(TS_Terminate(fast), 0);
  EXPECT_EQ(plt::TimerDivisor(), 0x10000u);
  EXPECT_EQ(TS_Terminate(slow), 0);
  EXPECT_EQ(TaskServiceRate, 0x10000);
  TimerTask stranger{};
  EXPECT_EQ(TS_Terminate(&stranger), -2);
}

TEST_F(TaskMan, InactiveUntilDispatchedThenByPriorityNewestFirst) {
  TS_ScheduleTask(Record, 120, 2, Tag(1));
  TS_ScheduleTask(Record, 120, 1, Tag(2));
  TS_ScheduleTask(Record, 120, 1, Tag(3));
  plt::TimerFire(1);
  EXPECT_TRUE(calls.empty());
  TS_Dispatch();
  plt::TimerFire(1);
  // Lower priority numbers are served first, and the newer task goes first among equals: 3 and 2
  // share priority 1, then comes 1 with priority 2.
  EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
}

TEST_F(TaskMan, RatesAndBiosChaining) {
  TimerTask* a = TS_ScheduleTask(Record, 120, 1, Tag(1));
  TS_ScheduleTask(Record, 60, 1, Tag(2));
  TS_Dispatch();
  EXPECT_EQ(a->rate, 9933);
  uint32_t before = plt::BdaDword(plt::kBdaTicks);
  plt::TimerFire(66);
  // 66 x 9933 chip ticks make ten 65536-tick BIOS periods.
  EXPECT_EQ(plt::BdaDword(plt::kBdaTicks) - before, 10u);
  plt::TimerFire(1200 - 66);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), 1200);
  // 60 Hz is 19867 ticks: the remainder carries, so 1200 x 9933 ticks give 599 calls.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 2), 1200 * 9933 / 19867);
  // 599 calls use 11900333 of the 11919600 ticks and leave 19267; another 9933 passes 19867 and
  // brings call 600.
  plt::TimerFire(1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 2), 600);
}

TimerTask* gOther = nullptr;
int gSelfCalls = 0;
// Clearing gOther after its termination keeps a further call from terminating the same task twice.
void TerminateSelfAndOther(TimerTask* t) {
  gSelfCalls++;
  TS_Terminate(t);
  if (gOther) {
    TS_Terminate(gOther);
    gOther = nullptr;
  }
}

TEST_F(TaskMan, RoutinesMayTerminateTasksWhileServed) {
  gSelfCalls = 0;
  TS_ScheduleTask(Record, 120, 2, Tag(9));
  gOther = TS_ScheduleTask(Record, 120, 1, Tag(8));
  // Priority 0 runs this routine first, so tag 8 is gone before its turn in the same interrupt,
  // while tag 9 is still served in all three.
  TS_ScheduleTask(TerminateSelfAndOther, 120, 0, nullptr);
  TS_Dispatch();
  plt::TimerFire(3);
  EXPECT_EQ(gSelfCalls, 1);
  EXPECT_EQ(calls, (std::vector<int>{9, 9, 9}));
}

TEST_F(TaskMan, ShutdownRestoresVectorAndDivisor) {
  TS_ScheduleTask(Record, 120, 1, Tag(1));
  // Scheduling alone already hooks the vector, without TS_Dispatch.
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntTimer), TS_ServiceSchedule);
  EXPECT_EQ(OldInt8, plt::BiosTimerInterrupt);
  // TearDown calls TS_Shutdown again, so a repeated shutdown has to be harmless.
  TS_Shutdown();
  EXPECT_EQ(TS_Installed, 0);
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntTimer), plt::BiosTimerInterrupt);
  EXPECT_EQ(plt::TimerDivisor(), 0x10000u);
  EXPECT_EQ(TaskList->next, TaskList);
}

// Atomic because the timer thread counts while the test thread reads.
std::atomic<int> gThreadCalls{0};
void CountCall(TimerTask*) { gThreadCalls++; }

TEST_F(TaskMan, RealTimerThreadSmoke) {
  plt::SetTimerMode(plt::TimerMode::Thread);
  gThreadCalls = 0;
  // Taken before scheduling, so the measured time covers every counted call.
  auto from = std::chrono::steady_clock::now();
  TS_ScheduleTask(CountCall, 120, 1, nullptr);
  TS_Dispatch();
  // A live timer calls, however busy the machine; a dead one never does.
  bool called = WaitUntil([] { return gThreadCalls.load() > 10; }, 60);
  TS_Shutdown();
  int n = gThreadCalls.load();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  EXPECT_TRUE(called) << n;
  // At 120 Hz: a runaway timer calls far more often than the time that
  // passed allows.
  EXPECT_LT(n, 4 * 120 * seconds + 10) << seconds << " s";
}

}  // namespace
