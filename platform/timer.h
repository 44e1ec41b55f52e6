// Channel 0 of the 8253/8254 timer chip.  The divisor comes from the ports
// (0x36 to 43h, then the low and high byte to 40h; 0 means 0x10000).
//
// Thread mode: while a handler other than the BIOS clock sits in the timer
// vector, a thread raises the timer interrupt at 1193182 / divisor Hz on
// absolute deadlines; when it falls behind it catches up by at most a few
// ticks and drops the rest.  Manual mode: no thread; tests and headless runs
// fire ticks themselves.  DREKO_TIMER=manual selects manual mode at start.
#pragma once

#include <cstdint>

namespace plt {

constexpr uint32_t kTimerInputHz = 1193182;
constexpr int kTimerMaxCatchUp = 4;

enum class TimerMode { Thread, Manual };

void SetTimerMode(TimerMode mode);
TimerMode GetTimerMode();

// The divisor in use, 1..0x10000.
uint32_t TimerDivisor();
// Raises the timer interrupt count times on the calling thread.
void TimerFire(int count);
// Timer interrupts raised since start (either mode).
uint64_t TimerTicksFired();
// Stops the thread (it starts again on demand); called at exit.
void TimerStopThread();

// Port side, for ports.cpp.
void TimerWriteControl(uint8_t value);
void TimerWriteCounter(uint8_t value);

}  // namespace plt
