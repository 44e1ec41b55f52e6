// The PC's interrupt machinery as the programs see it: one process-wide
// "interrupts disabled" section that nests, and a vector table through which
// the timer and keyboard devices call whatever handler is installed.
//
// Handlers run with interrupts disabled, on the thread that raised the
// interrupt (the timer thread, or the thread pumping input).  While any
// thread holds interrupts disabled no handler runs; a raised interrupt waits.
#pragma once

#include <atomic>
#include <cstdint>

namespace plt {

using InterruptHandler = void (*)();

constexpr int kIntTimer = 0x08;
constexpr int kIntKeyboard = 0x09;
constexpr int kNumVectors = 256;

InterruptHandler GetInterruptVector(int number);
void SetInterruptVector(int number, InterruptHandler handler);

// "pushf; cli" and "popf": the saved flags tell whether interrupts were
// already disabled on this thread.  Calls nest.
uint32_t DisableInterrupts();
void RestoreInterrupts(uint32_t flags);
// True while this thread has interrupts disabled (in a handler, too).
bool InterruptsDisabledHere();

class InterruptsOff {
 public:
  InterruptsOff() : flags_(DisableInterrupts()) {}
  ~InterruptsOff() { RestoreInterrupts(flags_); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  uint32_t flags_;
};

// Runs the handler installed for the vector with interrupts disabled.
// Nothing happens when the vector is empty.
void RaiseInterrupt(int number);
// The same, but gives up when interrupts stay disabled elsewhere for longer
// than the wait, or when *cancel becomes true; false when it gave up.
bool TryRaiseInterrupt(int number, int waitMicroseconds, const std::atomic<bool>* cancel);

// The BIOS handlers that sit in the table at start.
void BiosTimerInterrupt();
void BiosKeyboardInterrupt();

// Puts the table back to its start state (tests).
void ResetInterruptVectors();

}  // namespace plt
