// The launch wrapper: it runs setup, then the line setup left, without a
// shell ever reading that line.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/setup/setup_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"
#include "tests/support/udp_ports.h"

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

// As built (and as installed): with no naming variable set, the wrapper
// finds setup, the game and the network launcher beside itself, and a
// single-player and a network launch start the game (headless, a few ticks).
TEST(WrapperLookup, LaunchesTheGameBesideItself) {
  const struct {
    const char* what;
    const char* keys;
    int players;
  } kCases[] = {
      {"single player", "Up Enter", 1},
      {"network game", "Down Down Down Enter Up Enter", 2},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(DREKO_CONTENT_DIR))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), std::filesystem::path(dir.path()) / e.path().filename());
    // The network game's ports: free ones, through the socket number setup passes on.
    int port = FreeUdpPortRun(2);
    ASSERT_NE(port, 0);
    std::string cfg = dir.Read("DREKO.CFG");
    char socket[64];
    std::snprintf(socket, sizeof socket, "[Comm Setup]\r\nSocketNumber = 0x%x\r\n", unsigned(port));
    size_t at = cfg.find("[Comm Setup]\r\n");
    if (at == std::string::npos)
      cfg += socket;
    else
      cfg.replace(at, std::strlen("[Comm Setup]\r\n"), socket);
    dir.Write("DREKO.CFG", cfg);
    std::string command = "cd " + dir.path() +
                          " && env -u DREKO_SETUP -u DREKO_GAME -u DREKO_NET_LAUNCHER DREKO_TIMER=manual "
                          "DREKO_TEXT_PRESENTER=none DREKO_KEYS='" + c.keys + "' DREKO_VIDEO=none DREKO_CLOCK=virtual "
                          "DREKO_TICKS=5 DREKO_AUDIO=none DREKO_HASHLOG=h.log " + Wrapper() +
                          " -map E1M1 -nocd > out.txt 2>&1; echo $?";
    std::string code = RunLimited(command, 120).out;
    EXPECT_EQ(code, "0\n") << c.what << "\n" << dir.Read("out.txt");
    std::string log = c.players == 1 ? dir.Read("h.log") : dir.Read("h.log.1");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << c.what << "\n" << dir.Read("out.txt");
    if (c.players > 1) {
      EXPECT_EQ(dir.Read("h.log.2"), log) << c.what;
    }
    EXPECT_EQ(dir.Read("out.txt").find("not found"), std::string::npos) << dir.Read("out.txt");
  }
}

}  // namespace
