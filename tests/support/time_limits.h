// Time limits of tests.  A limit only stops a hang: a test checks what it
// counts (ticks, samples, lines, files), never how long that took.  A
// game's scene is counted in its own samples and ticks, and a busy machine
// stretches it by the wall clock far beyond the load: a network game waits
// for its peers a millisecond at a time, and for a processor after each.
// So a limit is counted in own time (OwnTime): the wall time less what the
// test's most held thread, or its processes' (the games it started and
// theirs), waited for a processor while it could run.  A scene takes as
// much own time on a busy machine as on an idle one, as long as its most
// held thread gets a 20th of a processor: own time never counts less than a
// 20th of the wall time, so that a hang always ends the wait, one that
// spins beside any load too, by 20 times its limit on the wall clock at the
// latest (one that stands or sleeps counts at the wall clock's pace).
// The sanitizer build runs several times slower: every limit is scaled.
//
// Every limit of a test goes through these: a polling wait (WaitUntil), a
// loop's own clock (OwnTime::Passed) and a shell command run to its end
// (RunLimited, tests/support/child.h).  A deadline of the wall clock
// (ScaledLimit) and a shell's "timeout N" (TimeoutCommand) bound only what
// no game counts: a server's or a window's start, a tool's run.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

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

// Own time never counts less than the wall time divided by this.
inline constexpr int kOwnTimeLeastShare = 20;

// What own time is counted from: the wall clock, and what each thread has
// waited for a processor while it could run, in ns, by thread.
struct OwnTimeSource {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<std::map<pid_t, long long>()> waited;
};

// The own time of a process (the test's, unless another is given) and of
// every process it started, theirs included, since this was made: the wall
// time less the most that any one of their threads waited for a processor
// meanwhile (its schedstat), but never less than the wall time over
// kOwnTimeLeastShare.  A thread that has gone keeps what it waited.  Where
// the kernel keeps no such count, the wall time.
class OwnTime {
 public:
  explicit OwnTime(pid_t root = ::getpid());
  // Counted from the given clock and waits instead of the system's.
  explicit OwnTime(OwnTimeSource source);

  // Reads the threads now.
  std::chrono::nanoseconds Counted();

  // Whether the scaled limit has passed; the threads are read at most every
  // 100 ms, so that a loop may ask on every pass.
  bool Passed(int seconds);

 private:
  OwnTimeSource source_;
  std::chrono::steady_clock::time_point from_, read_;
  std::chrono::nanoseconds counted_{0};
  std::map<pid_t, std::pair<long long, long long>> waited_;  // by thread, in ns: when first seen, and now
};

// Polls done() every 10 ms until it holds or the scaled limit has passed
// in the test's own time; whether it held.
template <typename Done>
bool WaitUntil(Done done, int seconds) {
  OwnTime clock;
  for (;;) {
    if (done()) return true;
    if (clock.Passed(seconds)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
