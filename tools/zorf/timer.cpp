#include "tools/zorf/timer.h"

#include <cstdlib>
#include <mutex>

PitTask gPitTasks[kMaxPitTasks];
int32_t gPitTaskCount = 0;
uint8_t gPitInstalled = 0;
int32_t gPitMasterRate = 0;
int32_t gPitDivisor = kPitStandardDivisor;
int32_t gPitClockAccumulator = 0;
PitRoutine gPitPreviousHandler = nullptr;

namespace {

constexpr uint16_t kPortChannel0 = 0x40;
constexpr uint16_t kPortMode = 0x43;
constexpr uint16_t kPortPic = 0x20;
constexpr uint8_t kModeSquareWave = 0x36;
constexpr uint8_t kEndOfInterrupt = 0x20;

PitPortHook gPortHook = nullptr;

// Stands in for disabling interrupts: the handler and the table changes
// never overlap.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

void SystemClockHandler() { pitPortOut(kPortPic, kEndOfInterrupt); }

PitRoutine gVector = SystemClockHandler;
bool gExitRegistered = false;

void ProgramChip(int32_t divisor) {
  pitPortOut(kPortMode, kModeSquareWave);
  pitPortOut(kPortChannel0, uint8_t(divisor & 0xFF));
  pitPortOut(kPortChannel0, uint8_t((divisor >> 8) & 0xFF));
}

void ExitRemove() { pitRemove(); }

}  // namespace

PitPortHook pitSetPortHook(PitPortHook hook) {
  PitPortHook old = gPortHook;
  gPortHook = hook;
  return old;
}

void pitPortOut(uint16_t port, uint8_t value) {
  if (gPortHook) gPortHook(port, value);
}

PitRoutine pitGetVector() { return gVector; }
void pitSetVector(PitRoutine handler) { gVector = handler ? handler : SystemClockHandler; }

void pitSetRate(int32_t minimum) {
  if (!gPitInstalled) return;
  int32_t rate = minimum;
  for (int i = 0; i < gPitTaskCount; i++)
    if (gPitTasks[i].rate > rate) rate = gPitTasks[i].rate;
  if (rate <= 0) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    gPitMasterRate = 0;
    gPitDivisor = kPitStandardDivisor;
    ProgramChip(0);
  } else if (rate >= 19) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    gPitDivisor = kPitInputClock / rate;
    gPitMasterRate = rate;
    ProgramChip(gPitDivisor);
  }
}

void pitInstall() {
  if (gPitInstalled) return;
  gPitInstalled = 1;
  pitSetRate(0);
  gPitPreviousHandler = pitGetVector();
  pitSetVector(pitInterrupt);
  if (!gExitRegistered) {
    gExitRegistered = true;
    std::atexit(ExitRemove);
  }
}

void pitRemove() {
  if (!gPitInstalled) return;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ProgramChip(0);
  }
  pitSetVector(gPitPreviousHandler);
  gPitPreviousHandler = nullptr;
  gPitInstalled = 0;
}

void pitAddTask(PitRoutine routine, int32_t rate) {
  if (gPitTaskCount >= kMaxPitTasks) return;
  gPitTasks[gPitTaskCount] = {routine, 0, rate};
  if (rate > gPitMasterRate) pitSetRate(rate);
  // Published last, so the handler never sees a half-written entry.
  std::lock_guard<std::recursive_mutex> guard(Lock());
  gPitTaskCount++;
}

void pitRemoveTask(PitRoutine routine) {
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    int i = 0;
    while (i < gPitTaskCount && gPitTasks[i].routine != routine) i++;
    if (i == gPitTaskCount) return;
    gPitTasks[i] = gPitTasks[gPitTaskCount - 1];
    gPitTaskCount--;
  }
  pitSetRate(0);
}

void pitSetTaskRate(PitRoutine routine, int32_t rate) {
  int i = 0;
  while (i < gPitTaskCount && gPitTasks[i].routine != routine) i++;
  if (i == gPitTaskCount) return;
  if (rate > gPitMasterRate) pitSetRate(rate);
  std::lock_guard<std::recursive_mutex> guard(Lock());
  gPitTasks[i].rate = rate;
}

void pitInterrupt() {
  PitRoutine chain = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (int i = 0; i < gPitTaskCount; i++) {
      PitTask& task = gPitTasks[i];
      task.countdown = int32_t(uint32_t(task.countdown) - uint32_t(task.rate));
      if (task.countdown < 0) {
        task.countdown += gPitMasterRate;
        if (task.routine) task.routine();
      }
    }
    gPitClockAccumulator -= gPitDivisor;
    if (gPitClockAccumulator < 0) {
      gPitClockAccumulator += kPitStandardDivisor;
      chain = gPitPreviousHandler ? gPitPreviousHandler : SystemClockHandler;
    }
  }
  // The previous handler acknowledges the interrupt itself.
  if (chain)
    chain();
  else
    pitPortOut(kPortPic, kEndOfInterrupt);
}
