// Wall-clock limits of tests.  A limit is chosen for the default build on a
// busy machine; the sanitizer build runs several times slower, so every
// limit is scaled there.  A limit only stops a hang: tests measure what they
// check in ticks, lines or files, never in time.
//
// Every wall-clock limit of a test goes through these: a shell command's
// "timeout N" (TimeoutCommand), a deadline (ScaledLimit) and a polling wait
// (WaitUntil).
#pragma once

#include <chrono>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define DREKO_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DREKO_TESTS_SANITIZED 1
#endif
#endif

#ifdef DREKO_TESTS_SANITIZED
inline constexpr int kTimeLimitScale = 6;
#else
inline constexpr int kTimeLimitScale = 1;
#endif

inline std::chrono::seconds ScaledLimit(int seconds) { return std::chrono::seconds(seconds * kTimeLimitScale); }

// "timeout N " to put before a shell command, N the scaled limit.
inline std::string TimeoutCommand(int seconds) { return "timeout " + std::to_string(seconds * kTimeLimitScale) + " "; }

// Polls done() every 10 ms until it holds or the scaled limit has passed;
// whether it held.
template <typename Done>
bool WaitUntil(Done done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + ScaledLimit(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
