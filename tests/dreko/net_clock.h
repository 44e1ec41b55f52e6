// The network layer's wall clock under a test's control (netSetWallClock):
// it stands still until the test moves it, so that seconds of a scene pass
// in no time and every run sees the same moments.  One at a time; the
// steady clock is back when it ends.
#pragma once

#include <cstdint>

#include "src/network.h"

class NetTestClock {
 public:
  // Far from 0, which the layer takes for "never".
  static constexpr int64_t kStart = 1000000;

  NetTestClock() {
    now_ = kStart;
    netSetWallClock(Read);
  }
  ~NetTestClock() { netSetWallClock(nullptr); }
  NetTestClock(const NetTestClock&) = delete;
  NetTestClock& operator=(const NetTestClock&) = delete;

  static int64_t Read() { return now_; }
  static void Advance(int64_t milliseconds) { now_ += milliseconds; }
  // Milliseconds since the clock was set.
  static int64_t Elapsed() { return now_ - kStart; }

  // Calls done until it returns true, the clock moved by stepMs before each
  // call after the first; false once limitMs have passed without.
  template <typename Done>
  static bool RunUntil(Done done, int64_t limitMs, int64_t stepMs = 10) {
    for (int64_t end = now_ + limitMs;; Advance(stepMs)) {
      if (done()) return true;
      if (now_ >= end) return false;
    }
  }

 private:
  static inline int64_t now_ = kStart;
};
