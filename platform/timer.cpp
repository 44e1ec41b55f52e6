/*
 * Raises the timer interrupt at the rate programmed through the counter port, from a worker thread
 * or by hand. Two port writes make up a divisor, and the worker turns it into deadlines. It ticks
 * only while a handler other than the BIOS clock is installed. Divisor and vector changes set a
 * shared flag and wake it, so that it reads both again before the next tick. The mutex covers
 * starting, stopping and sleeping, while the settings themselves are atomics.
 */
#include "platform/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/interrupts.h"

namespace plt {

namespace {

std::atomic<uint32_t> gDivisor{0x10000};
// -1 until a mode is set or first asked for.
std::atomic<int> gMode{-1};
std::atomic<uint64_t> gFired{0};
std::atomic<int> gWritePhase{0};
std::atomic<uint8_t> gLowByte{0};

struct TimerThread {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> changed{false};
  bool running = false;
  bool atexitDone = false;
};

TimerThread& Thread() {
  // Never deleted, because destroying a joinable std::thread at exit would call std::terminate.
  static auto* t = new TimerThread;
  return *t;
}

std::chrono::nanoseconds Period(uint32_t divisor) {
  // The product needs 64 bits: 0x10000 * 1000000000 / 1193182 is about 54.925 ms.
  return std::chrono::nanoseconds(uint64_t(divisor) * 1000000000ull / kTimerInputHz);
}

bool Idle() {
  InterruptHandler h = GetInterruptVector(kIntTimer);
  return h == nullptr || h == BiosTimerInterrupt;
}

void Run() {
  using Clock = std::chrono::steady_clock;
  TimerThread& t = Thread();
  uint32_t divisor = gDivisor.load();
  auto next = Clock::now() + Period(divisor);
  while (!t.stop.load()) {
    if (Idle()) {
      std::unique_lock<std::mutex> lock(t.mutex);
      t.wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return t.stop.load() || t.changed.load(); });
      t.changed.store(false);
      // The deadline moves along while idle, so a newly installed handler does not get a burst of
      // overdue ticks.
      next = Clock::now() + Period(gDivisor.load());
      continue;
    }
    uint32_t d = gDivisor.load();
    if (d != divisor) {
      divisor = d;
      next = Clock::now() + Period(divisor);
    }
    {
      // The lock ends with the wait. A handler raised below may call TimerStopThread, which takes
      // the same mutex.
      std::unique_lock<std::mutex> lock(t.mutex);
      t.wake.wait_until(lock, next, [&] { return t.stop.load() || t.changed.load(); });
    }
    if (t.stop.load()) break;
    if (t.changed.exchange(false)) continue;
    auto now = Clock::now();
    // Absolute deadlines keep the average rate; a stall is made up by a few
    // quick ticks at most, the rest is dropped.
    for (int n = 0; next <= now && n <= kTimerMaxCatchUp; n++) {
      if (!TryRaiseInterrupt(kIntTimer, 200000, &t.stop)) break;
      gFired.fetch_add(1);
      next += Period(divisor);
    }
    // With a 10 ms period and a wake-up 100 ms late, five ticks are raised and the deadline is
    // still 50 ms behind. It restarts one period from now.
    if (next <= now) next = now + Period(divisor);
  }
}

void StartThread() {
  TimerThread& t = Thread();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.running) return;
  t.stop.store(false);
  t.running = true;
  t.thread = std::thread(Run);
  if (!t.atexitDone) {
    t.atexitDone = true;
    std::atexit(TimerStopThread);
  }
}

void Notify() {
  TimerThread& t = Thread();
  t.changed.store(true);
  t.wake.notify_all();
}

}  // namespace

void TimerVectorChanged() {
  if (GetTimerMode() == TimerMode::Thread && !Idle()) StartThread();
  Notify();
}

void SetTimerMode(TimerMode mode) {
  gMode.store(int(mode));
  if (mode == TimerMode::Manual)
    TimerStopThread();
  else
    TimerVectorChanged();
}

TimerMode GetTimerMode() {
  int m = gMode.load();
  if (m < 0) {
    const char* env = std::getenv("DREKO_TIMER");
    m = (env && std::strcmp(env, "manual") == 0) ? int(TimerMode::Manual) : int(TimerMode::Thread);
    int expected = -1;
    // Only replaces -1, so a SetTimerMode running at the same time wins over the environment.
    gMode.compare_exchange_strong(expected, m);
    m = gMode.load();
  }
  return TimerMode(m);
}

uint32_t TimerDivisor() { return gDivisor.load(); }

void TimerFire(int count) {
  for (int i = 0; i < count; i++) {
    RaiseInterrupt(kIntTimer);
    gFired.fetch_add(1);
  }
}

uint64_t TimerTicksFired() { return gFired.load(); }

void TimerStopThread() {
  TimerThread& t = Thread();
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.running) return;
    t.running = false;
    t.stop.store(true);
    // Moved out under the lock but joined after it, since the worker needs the mutex to leave its
    // wait. A handler stopping its own thread cannot join itself and detaches instead.
    worker = std::move(t.thread);
  }
  t.wake.notify_all();
  if (worker.get_id() == std::this_thread::get_id())
    worker.detach();
  else if (worker.joinable())
    worker.join();
}

void TimerWriteControl(uint8_t value) {
  // Channel 0 only; any access mode is taken as low byte then high byte.
  if ((value & 0xC0) == 0) gWritePhase.store(0);
}

void TimerWriteCounter(uint8_t value) {
  if (gWritePhase.load() == 0) {
    gLowByte.store(value);
    gWritePhase.store(1);
    return;
  }
  gWritePhase.store(0);
  // 0xA9 then 0x04 gives 0x04A9 = 1193, about 1000 Hz.
  uint32_t divisor = uint32_t(gLowByte.load()) | (uint32_t(value) << 8);
  gDivisor.store(divisor == 0 ? 0x10000 : divisor);
  Notify();
}

}  // namespace plt
