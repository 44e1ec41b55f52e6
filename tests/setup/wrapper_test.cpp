// The launch wrapper: it runs setup, then the line setup left, without a
// shell ever reading that line.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/setup/setup_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

std::string Wrapper() { return std::string(DREKO_BIN_DIR) + "/dreko-setup"; }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A setup that leaves $FAKE_LAUNCH and ends with $FAKE_STATUS, and two
    // programs that write down how they were called.
    Script("fake-setup",
           "printf '%s\\n' \"$@\" > setup.args\n"
           "[ -n \"$FAKE_LAUNCH\" ] && printf '%s' \"$FAKE_LAUNCH\" > launch.tmp\n"
           "exit $FAKE_STATUS\n");
    Script("fake-game", "{ echo game; for a; do printf '%s\\n' \"$a\"; done; } > ran.txt\n");
    Script("fake-net", "{ echo net; for a; do printf '%s\\n' \"$a\"; done; } > ran.txt\n");
  }
  void Script(const std::string& name, const std::string& body) {
    bin_.Write(name, "#!/bin/sh\n" + body);
    ::chmod(bin_.File(name).c_str(), 0755);
  }
  // Runs the wrapper in the work folder; returns its exit code.
  int Run(const std::string& env, const std::string& args = "") {
    std::string command = "cd " + work_.path() + " && env DREKO_GAME=" + bin_.File("fake-game") +
                          " DREKO_NET_LAUNCHER=" + bin_.File("fake-net") + " " + env + " " + Wrapper() + " " +
                          args + " >/dev/null 2>&1; echo $?";
    return std::stoi(RunShell(command));
  }
  std::string FakeSetup(const std::string& launch, int status) {
    return "DREKO_SETUP=" + bin_.File("fake-setup") + " FAKE_LAUNCH='" + launch + "' FAKE_STATUS=" +
           std::to_string(status);
  }
  TempDir bin_, work_;
};

TEST_F(WrapperTest, RunsTheLineWordForWord) {
  struct Case {
    const char* launch;
    const char* ran;
  } cases[] = {
      {"DREKO.EXE -SETUPFILE DREKO.CFG ", "game\n-SETUPFILE\nDREKO.CFG\n"},
      {"dreko.exe -map .\\X.MAP ", "game\n-map\n.\\X.MAP\n"},
      {"COMMIT.EXE -SETUPFILE DREKO.CFG ", "net\n-SETUPFILE\nDREKO.CFG\n"},
      {"GCOMMIT.EXE ", "net\n"},
      // Nothing in the line is ever read by a shell.
      {"DREKO.EXE $HOME `touch x` ;touch y |z $(touch w) ", "game\n$HOME\n`touch\nx`\n;touch\ny\n|z\n$(touch\nw)\n"},
  };
  for (const Case& c : cases) {
    ::unlink(work_.File("ran.txt").c_str());
    EXPECT_EQ(Run(FakeSetup(c.launch, 0)), 0) << c.launch;
    EXPECT_EQ(work_.Read("ran.txt"), c.ran) << c.launch;
    EXPECT_FALSE(Exists(work_.File("launch.tmp"))) << c.launch;
  }
  for (const char* f : {"x", "y", "w"}) EXPECT_FALSE(Exists(work_.File(f))) << f;
}

TEST_F(WrapperTest, NothingRunsWithoutAFreshLineOrAfterAFailure) {
  work_.Write("launch.tmp", "DREKO.EXE ");  // left by an earlier run
  EXPECT_EQ(Run(FakeSetup("", 0)), 0);
  EXPECT_FALSE(Exists(work_.File("ran.txt")));
  EXPECT_FALSE(Exists(work_.File("launch.tmp")));
  EXPECT_EQ(Run(FakeSetup("DREKO.EXE ", 1)), 1);
  EXPECT_FALSE(Exists(work_.File("ran.txt")));
  // Setup gets the wrapper's arguments.
  Run(FakeSetup("", 0), "SETUPFILE my.cfg");
  EXPECT_EQ(work_.Read("setup.args"), "SETUPFILE\nmy.cfg\n");
}

TEST_F(WrapperTest, WithTheRealSetup) {
  int code = Run("DREKO_TIMER=manual DREKO_TEXT_PRESENTER=none DREKO_KEYS='Up Enter'");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(work_.Read("ran.txt"), "game\n-SETUPFILE\nDREKO.CFG\n");
  EXPECT_TRUE(Exists(work_.File("DREKO.CFG")));
}

}  // namespace
