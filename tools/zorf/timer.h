// Timer-interrupt task module: routines called from the timer chip's
// interrupt at their own rates.  The chip, its interrupt vector and the
// interrupt controller are simulated: port writes go to a hook, and
// pitInterrupt() is called by whoever plays the part of the hardware.
#pragma once

#include <cstdint>

using PitRoutine = void (*)();

struct PitTask {
  PitRoutine routine;
  int32_t countdown;
  int32_t rate;  // Hz
};

constexpr int kMaxPitTasks = 16;
constexpr int32_t kPitInputClock = 1193180;
constexpr int32_t kPitStandardDivisor = 65536;

extern PitTask gPitTasks[kMaxPitTasks];
extern int32_t gPitTaskCount;
extern uint8_t gPitInstalled;
extern int32_t gPitMasterRate;
extern int32_t gPitDivisor;
extern int32_t gPitClockAccumulator;
extern PitRoutine gPitPreviousHandler;

void pitInstall();
void pitRemove();
void pitSetRate(int32_t minimum);
void pitAddTask(PitRoutine routine, int32_t rate);
void pitRemoveTask(PitRoutine routine);
void pitSetTaskRate(PitRoutine routine, int32_t rate);
void pitInterrupt();

// The simulated hardware.
using PitPortHook = void (*)(uint16_t port, uint8_t value);
PitPortHook pitSetPortHook(PitPortHook hook);
void pitPortOut(uint16_t port, uint8_t value);
// The timer interrupt's vector; at start the system clock's handler, which
// only acknowledges the interrupt.
PitRoutine pitGetVector();
void pitSetVector(PitRoutine handler);
