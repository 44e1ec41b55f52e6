// The tests' own wall-clock limits: each goes through tests/support/
// time_limits.h, so that the sanitizer build, several times slower, does not
// fail on a busy machine where the default build passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/build_paths.h"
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

}  // namespace
