/*
 * Counts time for callers by tying each counter to a scheduler task that adds one to it. The first
 * TIME_AddTimer call clears the table and installs the pump hook; TimeStarted then stays set, so
 * the hook goes in once.
 */
#include "setup/time_dos.h"

#include "platform/textscreen.h"
#include "platform/timer.h"
#include "src/lib/task_man.h"

TimerSlot Timer[kMaxTimers];
int32_t TimeStarted = 0;

namespace {

void IncrementCounter(TimerTask* task) { static_cast<std::atomic<int32_t>*>(task->data)->fetch_add(1); }

bool AnyTimer() {
  for (const TimerSlot& t : Timer)
    if (t.inuse) return true;
  return false;
}

void ManualClockTick() {
  // The hook outlives the last timer, hence the AnyTimer test: with none left the manual clock
  // stands still.
  if (TimeStarted && AnyTimer() && plt::GetTimerMode() == plt::TimerMode::Manual) plt::TimerFire(1);
}

}  // namespace

int32_t TIME_AddTimer(int32_t rate, std::atomic<int32_t>* counter) {
  if (!TimeStarted) {
    for (TimerSlot& t : Timer) t = {nullptr, 0};
    TimeStarted = 1;
    plt::AddPumpHook(ManualClockTick);
  }
  for (int32_t slot = 0; slot < kMaxTimers; slot++) {
    if (Timer[slot].inuse) continue;
    Timer[slot].inuse = 1;
    Timer[slot].task = TS_ScheduleTask(IncrementCounter, rate, 1, counter);
    TS_Dispatch();
    return slot;
  }
  return -1;
}

void TIME_RemoveTimer(int32_t slot) {
  if (slot < 0 || slot >= kMaxTimers || !Timer[slot].inuse) return;
  TS_Terminate(Timer[slot].task);
  Timer[slot] = {nullptr, 0};
  if (!AnyTimer()) TS_Shutdown();
}
