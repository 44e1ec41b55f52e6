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
