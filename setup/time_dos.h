// Counter timers: up to 10 caller-owned counters, each advanced by one at
// its own rate by a task of the timer-task scheduler.  The counter is
// written at interrupt time and read by the program, hence atomic.
//
// With the manual clock (headless runs), every pass of the event pump
// advances the clock by one tick of the fastest timer, so a wait of n counts
// takes n pump passes and no time.
#pragma once

#include <atomic>
#include <cstdint>

struct TimerTask;

constexpr int32_t kMaxTimers = 10;

struct TimerSlot {
  TimerTask* task;
  int32_t inuse;
};

extern TimerSlot Timer[kMaxTimers];
extern int32_t TimeStarted;

// A slot 0-9 whose counter goes up rate times a second, or -1 when all ten
// are taken.
int32_t TIME_AddTimer(int32_t rate, std::atomic<int32_t>* counter);
// Stops the slot's timer; a slot out of range or not in use is ignored.  The
// last one stops the scheduler.
void TIME_RemoveTimer(int32_t slot);
