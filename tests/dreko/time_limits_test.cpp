// The tests' own time limits: each goes through tests/support/
// time_limits.h, counted in own time and scaled in the sanitizer build, so
// that neither a busy machine nor the slower build fails a test by chance.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/time_limits.h"

namespace fs = std::filesystem;

// Present only when the address sanitizer's run time is linked.
extern "C" void __asan_init() __attribute__((weak));

namespace {

// A wall-clock limit that does not go through the scale: a shell command's
// "timeout N", a deadline or duration of seconds, or a polling loop bounded
// by its count, whether the number is written there or comes in a variable.
// A line that names the scale (ScaledLimit, kTimeLimitScale) is scaled.  A
// line that holds one std::this_thread::sleep_for(...) statement and
// nothing else but the spaces before it is no limit, whatever its duration:
// such a sleep sets how long a scene lasts; it is no deadline whose expiry
// fails a test, so a slow machine needs no more of it.  A sleep_for that
// shares its line (a polling loop's body, say) and a sleep_until are
// scanned like any other line.
bool UnscaledLimit(const std::string& line) {
  // The patterns are slow; most lines hold none of their words.
  if (line.find("timeout") == std::string::npos && line.find("chrono::") == std::string::npos &&
      line.find("now()") == std::string::npos && line.find("sleep_for") == std::string::npos)
    return false;
  if (line.find("ScaledLimit(") != std::string::npos || line.find("kTimeLimitScale") != std::string::npos) return false;
  static const std::regex kPlainSleep(R"(^ *std::this_thread::sleep_for\([^;]*\); *$)");
  if (std::regex_search(line, kPlainSleep)) return false;
  static const std::regex kUnscaled[] = {
      std::regex(R"((^|[^-])\btimeout [0-9])"),
      std::regex(R"(\btimeout " *\+)"),
      std::regex(R"(chrono::(seconds|minutes|hours) *[({])"),
      std::regex(R"(now\(\) *\+)"),
      std::regex(R"(for \(.*&&.*sleep_for)"),
  };
  for (const std::regex& unscaled : kUnscaled)
    if (std::regex_search(line, unscaled)) return true;
  return false;
}

TEST(TestTimeLimits, TheScanFindsUnscaledLimits) {
  const struct {
    const char* line;
    bool unscaled;
  } kLines[] = {
      {R"(RunDreko(dir, "timeout 60 " + kDreko, args);)", true},
      {R"(std::string cmd = "timeout " + std::to_string(limitSeconds) + " " + program;)", true},
      {"auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);", true},
      {"auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);", true},
      {"auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);", true},
      {"auto deadline = start + std::chrono::minutes{limit};", true},
      {"auto deadline = std::chrono::steady_clock::now() + limit;", true},
      {"for (int i = 0; i < 100 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));", true},
      {"auto deadline = std::chrono::steady_clock::now() + ScaledLimit(limitSeconds);", false},
      {R"(const std::string env = "DREKO_TICKS=40 " + TimeoutCommand(60);)", false},
      {"EXPECT_TRUE(WaitUntil([&] { return Done(); }, 30));", false},
      {"std::this_thread::sleep_for(std::chrono::milliseconds(20));", false},
      {"std::this_thread::sleep_for(std::chrono::seconds(kStopSeconds));", false},
      {"for (int i = 0; i < n && !Done(); i++) std::this_thread::sleep_for(std::chrono::seconds(1));", true},
      {"std::this_thread::sleep_until(started + std::chrono::milliseconds(player.startAfterMs));", false},
      {R"({"--timeout soon", "dreko-net: the time limit must be a number of seconds"},)", false},
  };
  for (const auto& l : kLines) EXPECT_EQ(UnscaledLimit(l.line), l.unscaled) << l.line;
}

TEST(TestTimeLimits, EveryWallClockLimitIsScaled) {
  const fs::path tests = fs::path(DREKO_TEST_DATA_DIR).parent_path();
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tests)) {
    if (!e.is_regular_file() || (e.path().extension() != ".cpp" && e.path().extension() != ".h")) continue;
    // The scan's own table of examples.
    if (e.path().filename() == "time_limits_test.cpp") continue;
    files++;
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); n++)
      EXPECT_FALSE(UnscaledLimit(line)) << e.path().lexically_relative(tests).string() << ":" << n
                                        << ": an unscaled time limit\n  " << line;
  }
  EXPECT_GT(files, 100) << tests;
}

// The scale follows the sanitizer's run time being in the program, whatever
// the compiler calls it.
TEST(TestTimeLimits, TheSanitizerBuildWaitsLonger) {
  const bool sanitized = &__asan_init != nullptr;
  EXPECT_EQ(ScaledLimit(60).count() >= 300, sanitized);
  EXPECT_EQ(TimeoutCommand(60), "timeout " + std::to_string(ScaledLimit(60).count()) + " ");
  int polls = 0;
  EXPECT_TRUE(WaitUntil([&] { return ++polls == 3; }, 5));
  EXPECT_EQ(polls, 3);
  EXPECT_FALSE(WaitUntil([] { return false; }, 0));
}

void Spin() { asm volatile(""); }

// Children that spin on one processor, four to it, so that each waits for
// it three quarters of the time; ended with the object.
class Spinners {
 public:
  Spinners() {
    cpu_set_t allowed, one;
    CPU_ZERO(&one);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one);
        break;
      }
    pid_t parent = ::getpid();
    for (int i = 0; i < 4; i++) {
      pid_t pid = ::fork();
      if (pid == 0) {
        EndWithParent(parent);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) _exit(1);
        for (;;) Spin();
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Spinners() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  bool Started() const { return pids_.size() == 4; }
  void Stop() {
    for (pid_t pid : pids_) ::kill(pid, SIGSTOP);
  }

 private:
  std::vector<pid_t> pids_;
};

bool KeepsWaitCounts() { return fs::exists("/proc/self/schedstat"); }

// Own time leaves out what the test's processes waited for a processor
// since it was made, and counts what they stood or slept.
TEST(TestTimeLimits, OwnTimeLeavesOutTheWaitsForAProcessor) {
  if (!KeepsWaitCounts()) GTEST_SKIP() << "the kernel keeps no schedstat";
  Spinners spinners;
  ASSERT_TRUE(spinners.Started());
  OwnTime busy;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(busy.Counted(), std::chrono::milliseconds(500));
  spinners.Stop();
  OwnTime stood;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_GT(stood.Counted(), std::chrono::milliseconds(500));
}

// So a wait's limit stretches with what its processes waited for: a limit
// of 1 second is not reached by the time half as much again has passed by
// the wall clock.
TEST(TestTimeLimits, AWaitOnABusyMachineWaitsLongerByTheWallClock) {
  if (!KeepsWaitCounts()) GTEST_SKIP() << "the kernel keeps no schedstat";
  Spinners spinners;
  ASSERT_TRUE(spinners.Started());
  const auto start = std::chrono::steady_clock::now();
  const auto later = std::chrono::milliseconds(ScaledLimit(3)) / 2;
  EXPECT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() - start >= later; }, 1));
}

// A clock and threads' waits for a processor that the test sets, in ms.
class SetClock {
 public:
  OwnTimeSource Source() {
    return {[this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(at_)); },
            [this] { return waited_; }};
  }
  void Set(long long at, const std::map<pid_t, long long>& waited) {
    at_ = at;
    waited_.clear();
    for (const auto& [thread, ms] : waited) waited_[thread] = ms * 1'000'000;
  }

 private:
  long long at_ = 0;
  std::map<pid_t, long long> waited_;
};

long long CountedMs(OwnTime& own) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(own.Counted()).count();
}

// Own time leaves out the most that any one thread waited, not the sum of
// their waits (threads wait side by side); a thread that has gone keeps
// its wait, one seen later counts from then; and it never counts less than
// a 20th of the wall time.
TEST(TestTimeLimits, OwnTimeLeavesOutTheMostAnyOneThreadWaited) {
  struct Reading {
    long long at;                        // ms of the wall clock
    std::map<pid_t, long long> waited;  // ms, by thread
  };
  const struct {
    const char* what;
    std::vector<Reading> readings;  // the first when the clock is made
    long long counted;              // ms, at the last
  } kCases[] = {
      {"nothing waited", {{0, {{1, 5}}}, {10000, {{1, 5}}}}, 10000},
      {"one thread", {{0, {{1, 0}}}, {10000, {{1, 3000}}}}, 7000},
      {"threads side by side", {{0, {{1, 0}, {2, 0}, {3, 500}}}, {10000, {{1, 3000}, {2, 3000}, {3, 3100}}}},
       7000},
      {"waits from before the clock", {{0, {{1, 50000}, {2, 0}}}, {10000, {{1, 51000}, {2, 2000}}}}, 8000},
      {"a thread that has gone",
       {{0, {{1, 0}, {2, 0}}}, {5000, {{1, 1000}, {2, 4000}}}, {10000, {{1, 2000}}}},
       6000},
      {"a thread seen later", {{0, {{1, 0}}}, {5000, {{1, 1000}, {2, 30000}}}, {10000, {{1, 2000}, {2, 33000}}}},
       7000},
      {"a spinning hang beside a heavy load", {{0, {{1, 0}}}, {400000, {{1, 399000}}}}, 20000},
      {"waited all the while", {{0, {{1, 0}}}, {100000, {{1, 100000}}}}, 5000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SetClock clock;
    clock.Set(c.readings[0].at, c.readings[0].waited);
    OwnTime own(clock.Source());
    for (size_t i = 1; i < c.readings.size(); i++) {
      clock.Set(c.readings[i].at, c.readings[i].waited);
      own.Counted();
    }
    EXPECT_EQ(CountedMs(own), c.counted);
  }
}

// So a limit always ends: a thread that spins beside any load and waits
// nearly all the time passes a limit of 20 seconds by 20 times as long on
// the wall clock, and not before.
TEST(TestTimeLimits, AHangThatSpinsBesideAnyLoadEndsItsLimit) {
  const long long limit = std::chrono::duration_cast<std::chrono::milliseconds>(ScaledLimit(20)).count();
  const long long ceiling = kOwnTimeLeastShare * limit;
  SetClock clock;
  clock.Set(0, {{1, 0}});
  OwnTime own(clock.Source());
  for (long long at = 1000; at < ceiling; at += 1000) {
    clock.Set(at, {{1, at - 900}});
    ASSERT_FALSE(own.Passed(20)) << at << " ms";
  }
  clock.Set(ceiling, {{1, ceiling - 900}});
  EXPECT_TRUE(own.Passed(20));
  // The same spin given its share of a processor passes the limit in own
  // time: a tenth of the wall time.
  SetClock fair;
  fair.Set(0, {{1, 0}});
  OwnTime shared(fair.Source());
  fair.Set(10 * limit - 1000, {{1, 9 * limit - 900}});
  EXPECT_FALSE(shared.Passed(20));
  fair.Set(10 * limit, {{1, 9 * limit}});
  EXPECT_TRUE(shared.Passed(20));
}

// A shell command runs to its end with its output; one that stands is
// killed at the limit with all it started, and says so.
TEST(TestTimeLimits, AShellCommandRunsToItsEndOrItsLimit) {
  ChildResult done = RunLimited("echo said; exit 3", 60);
  EXPECT_EQ(done.exitCode, 3);
  EXPECT_EQ(done.out, "said\n");
  ChildResult stood = RunLimited("sleep 600 & echo $!; wait", 1);
  EXPECT_EQ(stood.exitCode, -1);
  EXPECT_EQ(stood.signal, SIGKILL);
  pid_t sleeper = pid_t(std::atoi(stood.out.c_str()));
  ASSERT_GT(sleeper, 0) << stood.out;
  const std::string said =
      "\n(killed: still running after " + std::to_string(ScaledLimit(1).count()) + " seconds of the test's own time)\n";
  EXPECT_NE(stood.out.find(said), std::string::npos) << stood.out;
  EXPECT_TRUE(WaitUntil([&] { return ::kill(sleeper, 0) != 0; }, 60)) << "the command's own child outlived it";
}

}  // namespace
