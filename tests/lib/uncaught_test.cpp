// A program whose exception nothing catches ends as a fatal error does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/build_paths.h"

namespace {

// An uncaught exception normally ends in abort and a signal, so a plain exit with code 1 shows
// that the program handled its own end.
TEST(UncaughtException, EndsTheProgramWithAMessageAndCodeOne) {
  // The shell joins error output to standard output, so one pipe carries both.
  std::string program = std::string(DREKO_BINARY_DIR) + "/tests/throw_uncaught";
  FILE* p = ::popen((program + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "Fatal error: std::bad_alloc\n");
}

}  // namespace
