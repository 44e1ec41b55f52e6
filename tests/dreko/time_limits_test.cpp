// The tests' own wall-clock limits: each goes through tests/support/
// time_limits.h, so that the sanitizer build, several times slower, does not
// fail on a busy machine where the default build passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/time_limits.h"

namespace fs = std::filesystem;

// Present only when the address sanitizer's run time is linked.
extern "C" void __asan_init() __attribute__((weak));

namespace {

TEST(TestTimeLimits, EveryWallClockLimitIsScaled) {
  // A shell command's "timeout N", a deadline of N seconds and a polling
  // loop bounded by its count, each written with a bare number.
  const std::regex kBare[] = {
      std::regex(R"((^|[^-])\btimeout [0-9])"),
      std::regex(R"(chrono::seconds\([0-9])"),
      std::regex(R"(for \(.*&&.*sleep_for)"),
  };
  const fs::path tests = fs::path(DREKO_TEST_DATA_DIR).parent_path();
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tests)) {
    if (!e.is_regular_file() || (e.path().extension() != ".cpp" && e.path().extension() != ".h")) continue;
    files++;
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
      // The patterns are slow; most lines hold none of their words.
      if (line.find("timeout") == std::string::npos && line.find("seconds(") == std::string::npos &&
          line.find("sleep_for") == std::string::npos)
        continue;
      for (const std::regex& bare : kBare)
        EXPECT_FALSE(std::regex_search(line, bare))
            << e.path().lexically_relative(tests).string() << ":" << n << ": an unscaled time limit\n  " << line;
    }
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
