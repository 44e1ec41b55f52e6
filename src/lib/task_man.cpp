/*
 * Runs periodic tasks from the timer interrupt, keeping them in a circular list whose sentinel is
 * HeadTask. A scheduled task joins the list inactive and runs only after TS_Dispatch;
 * TS_ServiceSchedule then adds the current timer divisor to its count at each interrupt and calls
 * it when its rate is reached. Rates are divisors, so a smaller number is faster, and the smallest
 * one sets the chip. The program and the handler share the list, so changes to it are made under
 * InterruptsOff.
 */
#include "src/lib/task_man.h"

#include "platform/ports.h"
#include "src/lib/util_lib.h"

TimerTask HeadTask = {&HeadTask, &HeadTask, nullptr, nullptr, 0, 0, 0, 0};
TimerTask* TaskList = &HeadTask;
int32_t TaskServiceRate = 0x10000;
int32_t TaskServiceCount = 0;
uint8_t TS_Installed = 0;
plt::InterruptHandler OldInt8 = nullptr;

namespace {

// While the handler walks the list, removed tasks are not freed at once:
// they are marked inactive and kept (their forward links intact) until the
// walk ends, so a routine may terminate any task, its own included.
bool gServicing = false;
TimerTask* gGraveyard = nullptr;

// Turns a frequency into clock units: 100 Hz gives 1192030 / 100 = 11920. Zero or less counts as 1
// Hz, which avoids a division by zero.
int32_t RateOf(int32_t hz) { return kTaskClockRate / (hz > 0 ? hz : 1); }

void Unlink(TimerTask* t) {
  t->prev->next = t->next;
  t->next->prev = t->prev;
}

void Release(TimerTask* t) {
  if (gServicing) {
    t->active = 0;
    // The walk follows next alone, so prev can chain the graveyard. If a routine ends the very
    // task saved as next, the walk still reaches it, skips it as inactive and goes on.
    t->prev = gGraveyard;
    gGraveyard = t;
  } else {
    SafeFree(t);
  }
}

void BuryAll() {
  while (gGraveyard) {
    TimerTask* next = gGraveyard->prev;
    SafeFree(gGraveyard);
    gGraveyard = next;
  }
}

void FreeAll() {
  TimerTask* t = TaskList->next;
  while (t != TaskList) {
    TimerTask* next = t->next;
    Unlink(t);
    Release(t);
    t = next;
  }
}

}  // namespace

void TS_ServiceSchedule() {
  gServicing = true;
  TimerTask* t = TaskList->next;
  while (t != TaskList) {
    TimerTask* next = t->next;
    if (t->active) {
      t->count += TaskServiceRate;
      if (t->count >= t->rate) {
        // The remainder is kept so that the average rate holds: with rate 10000 and steps of 4000
        // the task runs at 12000, keeps 2000, and runs again two interrupts later.
        t->count -= t->rate;
        t->TaskService(t);
      }
    }
    t = next;
  }
  gServicing = false;
  BuryAll();
  TaskServiceCount += TaskServiceRate;
  // A full 0x10000 units is one BIOS tick: at a divisor of 0x4000 the old handler runs on every
  // fourth interrupt. The others are acknowledged here.
  if (TaskServiceCount > 0xFFFF) {
    TaskServiceCount &= 0xFFFF;
    if (OldInt8) OldInt8();
  } else {
    plt::OutPort(0x20, 0x20);
  }
}

void TS_SetClockSpeed(int32_t speed) {
  plt::InterruptsOff off;
  // 0x10000 goes out as two zero bytes, which the chip takes as 65536, its slowest rate.
  if (speed <= 0 || speed > 0xFFFF) speed = 0x10000;
  TaskServiceRate = speed;
  plt::OutPort(0x43, 0x36);
  plt::OutPort(0x40, uint8_t(speed & 0xFF));
  plt::OutPort(0x40, uint8_t((speed >> 8) & 0xFF));
}

int32_t TS_SetTimer(int32_t tickBase) {
  int32_t speed = RateOf(tickBase);
  // This only ever speeds the chip up; TS_SetTimerToMaxTaskRate slows it again.
  if (speed < TaskServiceRate) TS_SetClockSpeed(speed);
  return speed;
}

void TS_SetTimerToMaxTaskRate() {
  plt::InterruptsOff off;
  int32_t maxRate = 0x10000;
  for (TimerTask* t = TaskList->next; t != TaskList; t = t->next)
    if (t->rate < maxRate) maxRate = t->rate;
  if (TaskServiceRate != maxRate) TS_SetClockSpeed(maxRate);
}

int32_t TS_Startup() {
  if (!TS_Installed) {
    {
      plt::InterruptsOff off;
      TaskList = &HeadTask;
      HeadTask.next = HeadTask.prev = &HeadTask;
      TaskServiceRate = 0x10000;
      TaskServiceCount = 0;
    }
    OldInt8 = plt::GetInterruptVector(plt::kIntTimer);
    plt::SetInterruptVector(plt::kIntTimer, TS_ServiceSchedule);
    TS_Installed = 1;
  }
  return 0;
}

void TS_Shutdown() {
  if (!TS_Installed) return;
  {
    plt::InterruptsOff off;
    FreeAll();
  }
  TS_SetClockSpeed(0);
  plt::SetInterruptVector(plt::kIntTimer, OldInt8);
  TS_Installed = 0;
}

void TS_FreeTaskList() {
  plt::InterruptsOff off;
  FreeAll();
}

void TS_AddTask(TimerTask* node) {
  plt::InterruptsOff off;
  // Lower priority numbers run first, and a new task goes ahead of older ones with an equal
  // number.
  TimerTask* ptr = TaskList->next;
  while (ptr != TaskList && ptr->priority < node->priority) ptr = ptr->next;
  // The new record's own links first, then the neighbours' (the handler
  // walks successor links only).
  node->next = ptr;
  node->prev = ptr->prev;
  ptr->prev->next = node;
  ptr->prev = node;
}

TimerTask* TS_ScheduleTask(void (*function)(TimerTask*), int32_t rate, int32_t priority, void* data) {
  auto* t = static_cast<TimerTask*>(SafeMalloc(sizeof(TimerTask)));
  if (!t) return nullptr;
  // Must precede TS_SetTimer, since startup puts TaskServiceRate back to 0x10000.
  if (!TS_Installed) TS_Startup();
  t->data = data;
  t->TaskService = function;
  t->rate = TS_SetTimer(rate);
  t->count = 0;
  t->priority = priority;
  t->active = 0;
  TS_AddTask(t);
  return t;
}

void TS_Dispatch() {
  plt::InterruptsOff off;
  for (TimerTask* t = TaskList->next; t != TaskList; t = t->next) t->active = 1;
}

void TS_SetTaskRate(TimerTask* task, int32_t rate) {
  plt::InterruptsOff off;
  task->rate = TS_SetTimer(rate);
  TS_SetTimerToMaxTaskRate();
}

int32_t TS_Terminate(TimerTask* task) {
  plt::InterruptsOff off;
  for (TimerTask* t = TaskList->next; t != TaskList; t = t->next) {
    // The pointer is only compared until it is found in the list, so an unknown task is not
    // touched and gives -2.
    if (t != task) continue;
    Unlink(t);
    Release(t);
    TS_SetTimerToMaxTaskRate();
    return 0;
  }
  return -2;
}
