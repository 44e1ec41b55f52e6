// Timer-task scheduler: owns the timer interrupt, runs the chip at the
// fastest task's rate, calls each task at its own rate and keeps the BIOS
// clock at 18.2 Hz.  Task routines run at interrupt time (on the timer
// thread): what they share with the program must be atomic.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

struct TimerTask {
  TimerTask* next;
  TimerTask* prev;
  void (*TaskService)(TimerTask* task);
  void* data;
  int32_t rate;
  int32_t count;
  int32_t priority;
  int32_t active;
};

using task = TimerTask;

constexpr int32_t kTaskClockRate = 1192030;

extern TimerTask HeadTask;
extern TimerTask* TaskList;
extern int32_t TaskServiceRate;
extern int32_t TaskServiceCount;
extern uint8_t TS_Installed;
extern plt::InterruptHandler OldInt8;

TimerTask* TS_ScheduleTask(void (*function)(TimerTask*), int32_t rate, int32_t priority, void* data);
void TS_AddTask(TimerTask* node);
void TS_Dispatch();
void TS_SetTaskRate(TimerTask* task, int32_t rate);
int32_t TS_Terminate(TimerTask* task);
void TS_Shutdown();
int32_t TS_Startup();
int32_t TS_SetTimer(int32_t tickBase);
void TS_SetTimerToMaxTaskRate();
void TS_SetClockSpeed(int32_t speed);
void TS_FreeTaskList();
void TS_ServiceSchedule();
