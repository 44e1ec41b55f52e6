/*
 * Emulates interrupt delivery with one process-wide recursive lock and a table of handler
 * pointers. Raising an interrupt takes the lock, runs the installed handler on the calling thread
 * and lets go; code that disables interrupts holds the same lock, so handlers elsewhere wait. The
 * table fills with the BIOS handlers on first use.
 */
#include "platform/interrupts.h"

#include <chrono>
#include <mutex>

namespace plt {

void TimerVectorChanged();  // timer.cpp

namespace {

std::atomic<InterruptHandler> gVectors[kNumVectors];
std::atomic<bool> gVectorsReady{false};

// The "interrupt flag": whoever holds the lock has interrupts disabled.
std::recursive_timed_mutex& Lock() {
  // Allocated and never destroyed, so threads still running during process exit can lock it.
  static auto* lock = new std::recursive_timed_mutex;
  return *lock;
}
// Counts this thread's open DisableInterrupts calls plus the handlers it is running.
thread_local int tDepth = 0;

void EnsureVectors() {
  if (gVectorsReady.load(std::memory_order_acquire)) return;
  static std::once_flag once;
  std::call_once(once, [] {
    gVectors[kIntTimer].store(BiosTimerInterrupt);
    gVectors[kIntKeyboard].store(BiosKeyboardInterrupt);
    gVectorsReady.store(true, std::memory_order_release);
  });
}

void RunHandler(int number) {
  // Raised around the handler so that InterruptsDisabledHere is true inside it.
  tDepth++;
  InterruptHandler handler = gVectors[number & 0xFF].load(std::memory_order_acquire);
  if (handler) handler();
  tDepth--;
}

}  // namespace

InterruptHandler GetInterruptVector(int number) {
  EnsureVectors();
  return gVectors[number & 0xFF].load(std::memory_order_acquire);
}

void SetInterruptVector(int number, InterruptHandler handler) {
  EnsureVectors();
  gVectors[number & 0xFF].store(handler, std::memory_order_release);
  if ((number & 0xFF) == kIntTimer) TimerVectorChanged();
}

void ResetInterruptVectors() {
  EnsureVectors();
  for (auto& v : gVectors) v.store(nullptr);
  gVectors[kIntTimer].store(BiosTimerInterrupt);
  gVectors[kIntKeyboard].store(BiosKeyboardInterrupt);
  TimerVectorChanged();
}

uint32_t DisableInterrupts() {
  Lock().lock();
  return uint32_t(tDepth++);
}

// The saved value is not needed: each call undoes one lock level, so calls must pair with
// DisableInterrupts on the same thread.
void RestoreInterrupts(uint32_t) {
  tDepth--;
  Lock().unlock();
}

bool InterruptsDisabledHere() { return tDepth > 0; }

void RaiseInterrupt(int number) {
  EnsureVectors();
  std::lock_guard<std::recursive_timed_mutex> guard(Lock());
  RunHandler(number);
}

bool TryRaiseInterrupt(int number, int waitMicroseconds, const std::atomic<bool>* cancel) {
  EnsureVectors();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(waitMicroseconds);
  for (;;) {
    if (cancel && cancel->load()) return false;
    // Waiting in 2 ms slices lets a cancel be noticed soon; the lock is tried before the deadline
    // is looked at.
    if (Lock().try_lock_for(std::chrono::milliseconds(2))) break;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
  RunHandler(number);
  Lock().unlock();
  return true;
}

}  // namespace plt
