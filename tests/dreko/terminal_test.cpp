// The game on a pseudo-terminal, as a user starts it from a shell: every
// way out leaves the terminal's settings as they were, Ctrl+C and SIGTERM
// end it wherever it waits (and tell the peers of a network game, or keep
// a failure's message), every failing end in play tells the peers, and the
// run command reaches the game's window without a key typed in the
// terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/textscreen.h"
#include "src/dreko.h"
#include "src/lib/error.h"
#include "src/lib/util_lib.h"
#include "src/network.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"
#include "tests/support/time_limits.h"
#include "tests/support/udp_ports.h"
#include "tests/support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string kDreko = std::string(DREKO_BIN_DIR) + "/dreko";
const std::string kCloseWindow = std::string(DREKO_BINARY_DIR) + "/tests/close_window";
const char kNotice[] = "Press a key to enter Dreko...";
const char kWaiting[] = "Waiting for network players!";
const char kInterrupted[] = "Interrupted (Ctrl+C)";
const char kTerminated[] = "Terminated (SIGTERM)";
const char kCtrlC[] = "\x03";
constexpr int kByCtrlC = 128 + SIGINT, kBySigterm = 128 + SIGTERM, kBySigsegv = 128 + SIGSEGV,
              kBySigabrt = 128 + SIGABRT;

void CopyKit(const TempDir& dir) {
  for (const auto& e : fs::directory_iterator(DREKO_CONTENT_DIR))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
}

// The kit and the options of a cooperative network game from its first level.
void CopyNetKit(const TempDir& dir) {
  CopyKit(dir);
  dir.Write("NET.INI", "[options]\nOnline=commit\nGameType=2\nEpisodeID=0\nLevelID=0\n");
}

// Nothing of the test's own environment stands in for a key typed.
std::vector<std::string> Plain(std::vector<std::string> env) {
  env.insert(env.end(), {"DREKO_KEYS=", "DREKO_KEYS_FILE=", "DREKO_INPUT=", "DREKO_HEADLESS=", "DREKO_WATCHDOG=",
                         "DREKO_AUDIO=none"});
  return env;
}

std::vector<std::string> Headless(const std::string& clock, const std::string& ticks) {
  return Plain({"DREKO_VIDEO=none", "DREKO_CLOCK=" + clock, "DREKO_TICKS=" + ticks});
}

// The picture of the level's first tick: written once the level runs.  Keys
// pressed before then are cleared with the rest at the level's start.
const char kLevelRuns[] = "tick000001.png";

// In a window of the display, with the real clock.  Under the sanitizer
// build, leaks inside the desktop libraries are not ours.
std::vector<std::string> InWindow(const VirtualDisplay& display, const std::string& ticks) {
  return Plain({"DISPLAY=" + display.name(), "DREKO_VIDEO=window", "DREKO_CLOCK=real", "DREKO_TICKS=" + ticks,
                "DREKO_SHOTS=1", std::string("LSAN_OPTIONS=suppressions=") + DREKO_TEST_DATA_DIR + "/lsan_window.supp"});
}

std::vector<std::string> Game(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kDreko};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

const std::vector<std::string> kE1M1 = {"-map", "E1M1", "-nocd"};
const std::string kForever = "100000000";

// What is done to a running game once its output shows a text.
struct Act {
  enum Kind { Type, Kill, CloseWindow, PressInWindow } kind;
  const char* after;
  std::string bytes = "";  // typed, or xdotool's key names pressed in the window
  int signal = SIGTERM;    // sent by Kill
};

// One way out: the game, what is done to it, and how it must end.
struct WayOut {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string script;  // DREKO_INPUT, when not empty
  std::vector<Act> acts;
  int code;
  const char* said;  // in its output
  const VirtualDisplay* display = nullptr;
  const char* unsaid = "";  // nowhere in its output
};

// Once the game's window is there: closes it, as a desktop's close button
// does, or presses keys in it, a second apart (a menu takes one
// key a pass: on a busy machine a pass can take over half a second).
bool InWindowOf(pid_t pid, const VirtualDisplay& display, const std::string& keys) {
  std::string find = "xdotool search --all --pid " + std::to_string(pid) + " --onlyvisible --name '^dreko$'";
  std::string polls = std::to_string(300 * kTimeLimitScale);
  std::string cmd = "export DISPLAY=" + display.name() + "; for i in $(seq " + polls + "); do W=$(" + find +
                    ") && break; sleep 0.2; done; [ -n \"$W\" ] && sleep 1 && ";
  if (keys.empty()) {
    cmd += "'" + kCloseWindow + "' $W";
  } else {
    cmd += "xdotool windowfocus $W";
    for (size_t at = 0; at < keys.size();) {
      size_t end = std::min(keys.find(' ', at), keys.size());
      cmd += " && sleep 1 && xdotool key " + keys.substr(at, end - at);
      at = end + 1;
    }
  }
  return std::system(cmd.c_str()) == 0;
}

// Runs the game in a copy of the kit on a terminal with a user's settings,
// acts, and checks its end and the settings after it.
void RunWayOut(const WayOut& way, const TempDir& dir) {
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened()) << way.what;
  pty.SetUsersSettings();
  std::string before = pty.Settings();
  std::vector<std::string> env = way.env;
  if (!way.script.empty()) {
    dir.Write("keys.txt", way.script);
    env.push_back("DREKO_INPUT=keys.txt");
  }
  ASSERT_TRUE(pty.Start(Game(way.args), dir.path(), env)) << way.what;
  for (const Act& act : way.acts) {
    EXPECT_TRUE(pty.WaitFor(act.after, 300)) << way.what << ": no \"" << act.after << "\"\n" << pty.Output();
    switch (act.kind) {
      case Act::Type: pty.Type(act.bytes); break;
      case Act::Kill: ::kill(pty.pid(), act.signal); break;
      case Act::CloseWindow: EXPECT_TRUE(InWindowOf(pty.pid(), *way.display, "")) << way.what; break;
      case Act::PressInWindow:
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(fs::path(dir.path()) / kLevelRuns); }, 300))
            << way.what << ": the level did not run\n" << pty.Output();
        EXPECT_TRUE(InWindowOf(pty.pid(), *way.display, act.bytes)) << way.what;
        break;
    }
  }
  EXPECT_EQ(pty.Wait(300), way.code) << way.what << "\n" << pty.Output();
  if (*way.said) {
    EXPECT_TRUE(pty.WaitFor(way.said, 10)) << way.what << "\n" << pty.Output();
  }
  // Once it has ended, all it wrote is in the output (Wait).
  if (*way.unsaid) {
    EXPECT_EQ(pty.Output().find(way.unsaid), std::string::npos) << way.what << "\n" << pty.Output();
  }
  EXPECT_EQ(pty.Settings(), before) << way.what << ": the terminal's settings changed\n" << pty.Output();
}

void RunWayOut(const WayOut& way) {
  TempDir dir;
  CopyKit(dir);
  RunWayOut(way, dir);
}

// Headless, the terminal is no input of the game's and Ctrl+C comes as
// SIGINT.  The kit has a single setup file: the chooser takes nothing from
// the terminal, and must put nothing back.
TEST(DrekoTerminal, EveryHeadlessWayOutGivesTheTerminalBack) {
  const char kLevel[] = "Loading Level";
  const WayOut kWays[] = {
      {"the last tick", kE1M1, Headless("virtual", "60"), "", {}, 0, ""},
      {"a fatal error", {"-map", "NOSUCH", "-nocd"}, Headless("virtual", "60"), "", {}, 1, "NOSUCH"},
      {"the menu's quit", kE1M1, Headless("virtual", kForever), "20 Escape\n21 Up\n22 Enter\n23 Y\n", {}, 0, ""},
      {"F10 and Y", kE1M1, Headless("virtual", kForever), "20 F10\n30 Y\n", {}, 0, ""},
      {"Ctrl+C", kE1M1, Headless("real", kForever), "", {{Act::Type, kLevel, kCtrlC}}, kByCtrlC, kInterrupted},
      {"SIGTERM", kE1M1, Headless("real", kForever), "", {{Act::Kill, kLevel}}, kBySigterm, kTerminated},
  };
  for (const WayOut& way : kWays) RunWayOut(way);
}

// In a window, the terminal is the game's input until the window opens:
// the start-up notice waits for a key there, and Ctrl+C typed there is no
// key but the interrupt.
TEST(DrekoTerminal, EveryWayOutOfAGameInAWindowGivesTheTerminalBack) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const Act kKey = {Act::Type, kNotice, " "};
  std::vector<WayOut> ways = {
      {"Ctrl+C at the notice", kE1M1, InWindow(display, kForever), "", {{Act::Type, kNotice, kCtrlC}}, kByCtrlC,
       kInterrupted},
      {"SIGTERM at the notice", kE1M1, InWindow(display, kForever), "", {{Act::Kill, kNotice}}, kBySigterm,
       kTerminated},
      // A crash there, as another process makes one: its signal still ends the game.
      {"SIGSEGV at the notice", kE1M1, InWindow(display, kForever), "", {{Act::Kill, kNotice, "", SIGSEGV}},
       kBySigsegv, ""},
      {"SIGABRT at the notice", kE1M1, InWindow(display, kForever), "", {{Act::Kill, kNotice, "", SIGABRT}},
       kBySigabrt, ""},
      {"a key, then the last tick", kE1M1, InWindow(display, "45"), "", {kKey}, 0, ""},
      {"a fatal error after a key", {"-map", "NOSUCH", "-nocd"}, InWindow(display, kForever), "", {kKey}, 1,
       "NOSUCH"},
  };
  if (VirtualDisplay::Drivable()) {
    ways.push_back({"a key, then F10 and Y", kE1M1, InWindow(display, kForever), "",
                    {kKey, {Act::PressInWindow, "Loading Level", "F10 y"}}, 0, "", &display});
    ways.push_back({"a key, then the menu's quit", kE1M1, InWindow(display, kForever), "",
                    {kKey, {Act::PressInWindow, "Loading Level", "Escape Up Return y"}}, 0, "", &display});
  }
  if (VirtualDisplay::Drivable() && fs::exists(kCloseWindow))
    ways.push_back({"a key, then the window closed", kE1M1, InWindow(display, kForever), "",
                    {kKey, {Act::CloseWindow, "Loading Level"}}, 0, "", &display});
  for (const WayOut& way : ways) RunWayOut(way);
}

// A window that cannot open (a DISPLAY left from a session that has gone)
// ends the game at once with one line naming the display and SDL's reason,
// the terminal as it was; a headless run under such a display still plays.
TEST(DrekoTerminal, AWindowThatCannotOpenEndsTheGameInOneLine) {
  const std::string dead = VirtualDisplay::Unanswered();
  ASSERT_NE(dead, "") << "no display number is free";
  TempDir dir;
  CopyKit(dir);
  const std::string runtime = "XDG_RUNTIME_DIR=" + dir.path();
  const struct {
    const char* what;
    std::vector<std::string> env;
    int code;
    std::string line;  // the message, as a pattern, when the code is 1 (SDL words its reasons)
  } kCases[] = {
      {"an X display", {"DISPLAY=" + dead, "WAYLAND_DISPLAY="}, 1,
       "Cannot open the window on display " + dead + ": .+"},
      {"a Wayland display", {"DISPLAY=", "WAYLAND_DISPLAY=dreko-gone", runtime}, 1,
       "Cannot open the window on display dreko-gone: .+"},
      {"both", {"DISPLAY=" + dead, "WAYLAND_DISPLAY=dreko-gone", runtime}, 1,
       "Cannot open the window on display " + dead + ": .+; nor on dreko-gone: .+"},
      {"a window asked for, no display named", {"DISPLAY=", "WAYLAND_DISPLAY=", "DREKO_VIDEO=window"}, 1,
       "Cannot open the window: no display is named \\(DISPLAY and WAYLAND_DISPLAY are unset\\)"},
      {"headless asked for", {"DISPLAY=" + dead, "DREKO_VIDEO=none", "DREKO_TICKS=30"}, 0, ""},
      {"no display named", {"DISPLAY=", "WAYLAND_DISPLAY=", "DREKO_TICKS=30"}, 0, ""},
  };
  for (const auto& c : kCases) {
    PtyProgram pty;
    ASSERT_TRUE(pty.Opened()) << c.what;
    pty.SetUsersSettings();
    std::string before = pty.Settings();
    std::vector<std::string> env = {"DREKO_CLOCK=virtual", "DREKO_TICKS=" + kForever};
    env.insert(env.end(), c.env.begin(), c.env.end());
    ASSERT_TRUE(pty.Start(Game(kE1M1), dir.path(), Plain(env))) << c.what;
    EXPECT_EQ(pty.Wait(300), c.code) << c.what << "\n" << pty.Output();
    std::string out = pty.Output();
    if (c.code == 1) {
      // The fatal error's own form, alone: where it was raised, then the message.
      EXPECT_TRUE(std::regex_match(out, std::regex("src\\\\dreko\\([0-9]+\\): " + c.line + "\r\n")))
          << c.what << "\n" << out;
    } else {
      EXPECT_EQ(out.find("Cannot open the window"), std::string::npos) << c.what << "\n" << out;
    }
    EXPECT_EQ(pty.Settings(), before) << c.what << ": the terminal's settings changed\n" << out;
  }
}

// With several setup files the chooser reads its letter from the terminal
// before the keyboard does: each gives back only what it took.
TEST(DrekoTerminal, TheSetupFileChooserAndTheNoticeShareTheTerminal) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const char kChoose[] = "seconds left.";
  const WayOut kWays[] = {
      {"a letter, then Ctrl+C at the notice", kE1M1, InWindow(display, kForever), "",
       {{Act::Type, kChoose, "b"}, {Act::Type, kNotice, kCtrlC}}, kByCtrlC, "Using Setup file: OTHER.CFG"},
      // Typed before the chooser reads the terminal, as a quick hand does.
      {"a letter typed ahead", kE1M1, InWindow(display, kForever), "", {{Act::Type, "", "b"}, {Act::Type, kNotice, kCtrlC}},
       kByCtrlC, "Using Setup file: OTHER.CFG"},
      {"Ctrl+C in the chooser", kE1M1, InWindow(display, kForever), "", {{Act::Type, kChoose, kCtrlC}}, kByCtrlC,
       kInterrupted},
      {"a letter, a key, then the last tick", kE1M1, InWindow(display, "45"), "",
       {{Act::Type, kChoose, "a"}, {Act::Type, kNotice, " "}}, 0, "Using Setup file: DREKO.CFG"},
  };
  for (const WayOut& way : kWays) {
    TempDir dir;
    CopyKit(dir);
    fs::copy_file(dir.File("DREKO.CFG"), dir.File("OTHER.CFG"));
    RunWayOut(way, dir);
  }
}

// A network start with no second player waits for it; Ctrl+C ends it
// there, headless (SIGINT) and in a window (the byte, the terminal raw),
// and SIGTERM ends it alike, with the terminal given back.
TEST(DrekoTerminal, CtrlCEndsANetworkStartThatWaitsForItsPeer) {
  int port = FreeUdpPortRun(2);
  ASSERT_NE(port, 0) << "no free ports";
  std::vector<std::string> args = {"-net", "udp:1:2:" + std::to_string(port), "-getopt", "NET.INI", "-nocd"};
  std::vector<WayOut> ways = {
      {"headless", args, Headless("real", kForever), "", {{Act::Type, kWaiting, kCtrlC}}, kByCtrlC, kInterrupted},
      {"headless, SIGTERM", args, Headless("real", kForever), "", {{Act::Kill, kWaiting}}, kBySigterm, kTerminated},
  };
  std::unique_ptr<VirtualDisplay> display;
  if (VirtualDisplay::Installed()) {
    display = std::make_unique<VirtualDisplay>();
    EXPECT_NE(display->name(), "") << "no virtual X server";
    ways.push_back({"in a window", args, InWindow(*display, kForever), "",
                    {{Act::Type, kNotice, " "}, {Act::Type, kWaiting, kCtrlC}}, kByCtrlC, kInterrupted});
    ways.push_back({"in a window, SIGTERM", args, InWindow(*display, kForever), "",
                    {{Act::Type, kNotice, " "}, {Act::Kill, kWaiting}}, kBySigterm, kTerminated});
    // The second ends it at once, before the first has told anyone or
    // said why, the terminal given back all the same.
    ways.push_back({"in a window, twice", args, InWindow(*display, kForever), "",
                    {{Act::Type, kNotice, " "}, {Act::Type, kWaiting, std::string(kCtrlC) + kCtrlC}}, kByCtrlC, "",
                    nullptr, kInterrupted});
  }
  for (const WayOut& way : ways) {
    TempDir dir;
    CopyNetKit(dir);
    RunWayOut(way, dir);
  }
}

// A peer that plays is told: the player stopped by Ctrl+C or SIGTERM
// sends why and leaves, and the other removes it and plays on.
TEST(DrekoTerminal, CtrlCTellsThePeerThatPlays) {
  const struct {
    const char* what;
    bool typed;  // Ctrl+C typed in the terminal, else SIGTERM sent
    int code;
    const char* line;
  } kRows[] = {
      {"Ctrl+C", true, kByCtrlC, kInterrupted},
      {"SIGTERM", false, kBySigterm, kTerminated},
  };
  for (const auto& row : kRows) {
    int port = FreeUdpPortRun(2);
    ASSERT_NE(port, 0) << "no free ports";
    TempDir dir;
    CopyNetKit(dir);
    auto args = [&](int me) {
      return Game({"-net", "udp:" + std::to_string(me) + ":2:" + std::to_string(port), "-getopt", "NET.INI", "-nocd"});
    };
    // Each tells its sample 30's Caps Lock: both play.
    dir.Write("keys.txt", "30 CapLck\n");
    std::vector<std::string> env = Headless("virtual", kForever);
    env.push_back("DREKO_INPUT=keys.txt");
    PtyProgram first, second;
    ASSERT_TRUE(first.Opened() && second.Opened());
    std::string before = first.Settings();
    ASSERT_TRUE(second.Start(args(2), dir.path(), env));
    ASSERT_TRUE(first.Start(args(1), dir.path(), env));
    const char kPlays[] = "Auto run OFF";
    ASSERT_TRUE(first.WaitFor(kPlays, 300)) << row.what << "\n" << first.Output();
    ASSERT_TRUE(second.WaitFor(kPlays, 300)) << row.what << "\n" << second.Output();
    if (row.typed)
      first.Type(kCtrlC);
    else
      ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.Wait(300), row.code) << row.what << "\n" << first.Output();
    EXPECT_NE(first.Output().find(row.line), std::string::npos) << row.what << "\n" << first.Output();
    EXPECT_EQ(first.Settings(), before) << row.what << "\n" << first.Output();
    EXPECT_TRUE(second.WaitFor(std::string(" : ") + row.line, 300)) << row.what << "\n" << second.Output();
    EXPECT_TRUE(second.WaitFor(" left the game with ", 300)) << row.what << "\n" << second.Output();
    EXPECT_EQ(::kill(second.pid(), 0), 0) << row.what << ": the one who stays plays on\n" << second.Output();
  }
}

static constexpr char kSourceName[] = "tests\\terminal";

// The player that fails or is interrupted, in a child of the test, and its
// peer.
pid_t gSilentPeer = 0;
bool gInterruptSent = false;
int gInterruptSignal = SIGINT;  // sent by the child's hook
const char kFailure[] = "A failure while the peer is silent";
const char kPumped[] = "(the events were pumped after the interrupt)";

// The game in a child of the test, in dir, with hook run at every pass of
// the event pump: the waits of a failure's or an interrupt's end too.
ChildResult RunGameInChild(const TempDir& dir, std::vector<std::string> args, const std::vector<std::string>& env,
                           plt::PumpHook hook) {
  return RunInChild([&] {
    if (::chdir(dir.path().c_str()) != 0) return;
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq + 1 == e.size())
        ::unsetenv(e.substr(0, eq).c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    // As a game started from a shell: Ctrl+C not ignored.  A hang ends by SIGALRM.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::alarm(unsigned(120 * kTimeLimitScale));
    plt::CatchInterrupts(true);
    settingsResetOptions();
    errResetState();
    plt::AddPumpHook(hook);
    args.insert(args.begin(), "dreko");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    dreMain(int(args.size()), argv.data());
  });
}

// Player 2 in a child of the test (player 1, the peer, already runs in
// dir).
ChildResult RunSecondPlayerInChild(const TempDir& dir, int port, const std::vector<std::string>& env,
                                   plt::PumpHook hook) {
  return RunGameInChild(dir, {"-net", "udp:2:2:" + std::to_string(port), "-getopt", "NET.INI", "-nocd"}, env, hook);
}

// Player 1 of a two-player game on the loopback, on the test's terminal:
// player 2 is the test's child (RunSecondPlayerInChild).
bool StartFirstPlayer(PtyProgram& peer, const TempDir& dir, int port, const std::vector<std::string>& env) {
  return peer.Start(Game({"-net", "udp:1:2:" + std::to_string(port), "-getopt", "NET.INI", "-nocd"}), dir.path(),
                    env);
}

// The peer falls silent once both play, and the failure's end waits for
// its answers.
void FailThenInterrupt() {
  if (errGetRaised()) {
    if (!gInterruptSent) {
      gInterruptSent = true;
      ::raise(gInterruptSignal);
    }
    return;
  }
  if (!gGameStarted || gNetFifoTail < 30) return;
  ::kill(gSilentPeer, SIGSTOP);
  ThrowError("%s", kFailure);
}

// The signals that end a game as Ctrl+C does, and the line each gets.
const struct {
  int signal;
  const char* line;
} kInterruptSignals[] = {{SIGINT, kInterrupted}, {SIGTERM, kTerminated}};

// Ctrl+C or SIGTERM while a failure's end waits for a silent peer stops the
// wait: the failure's message is printed, then the interrupt's, and the
// game ends by the signal.
TEST(DrekoTerminal, CtrlCWhileAFailureWaitsForItsPeerKeepsTheFailuresMessage) {
  for (const auto& sent : kInterruptSignals) {
    int port = FreeUdpPortRun(2);
    ASSERT_NE(port, 0) << "no free ports";
    TempDir dir;
    CopyNetKit(dir);
    PtyProgram peer;
    ASSERT_TRUE(peer.Opened());
    ASSERT_TRUE(StartFirstPlayer(peer, dir, port, Headless("virtual", kForever)));
    gSilentPeer = peer.pid();
    gInterruptSignal = sent.signal;
    ChildResult r = RunSecondPlayerInChild(dir, port, Headless("virtual", kForever), FailThenInterrupt);
    EXPECT_EQ(r.signal, sent.signal) << sent.line << "\n" << r.out;
    size_t failure = r.out.find(std::string("): ") + kFailure + "\n");
    ASSERT_NE(failure, std::string::npos) << sent.line << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(sent.line) + "\n", failure), std::string::npos) << sent.line << "\n" << r.out;
  }
}

// The signal once both play; every pass of the pump after it is the
// interrupt's end (the wait for the peer's answers), and the first says so.
void InterruptInPlay() {
  if (gInterruptSent) {
    static bool said = false;
    if (!said) std::printf("%s\n", kPumped);
    said = true;
    return;
  }
  if (!gGameStarted || gNetFifoTail < 30) return;
  gInterruptSent = true;
  ::raise(gInterruptSignal);
}

// Ctrl+C or SIGTERM in play on a link that loses 3 datagrams in 10: the
// line comes at once, before the wait for the peer's answers to the
// player's last packets, which takes seconds on such a link.
TEST(DrekoTerminal, CtrlCInPlayOnALossyLinkSaysSoBeforeItWaitsForThePeer) {
  for (const auto& sent : kInterruptSignals) {
    int port = FreeUdpPortRun(2);
    ASSERT_NE(port, 0) << "no free ports";
    TempDir dir;
    CopyNetKit(dir);
    std::vector<std::string> env = Headless("virtual", kForever);
    PtyProgram peer;
    ASSERT_TRUE(peer.Opened());
    env.push_back("DREKO_NETFAULT=seed=1,drop=30");
    ASSERT_TRUE(StartFirstPlayer(peer, dir, port, env));
    env.back() = "DREKO_NETFAULT=seed=2,drop=30";
    gInterruptSignal = sent.signal;
    ChildResult r = RunSecondPlayerInChild(dir, port, env, InterruptInPlay);
    EXPECT_EQ(r.signal, sent.signal) << sent.line << "\n" << r.out;
    size_t interrupted = r.out.find(std::string(sent.line) + "\n");
    ASSERT_NE(interrupted, std::string::npos) << sent.line << "\n" << r.out;
    EXPECT_NE(r.out.find(kPumped, interrupted), std::string::npos) << sent.line << ": the line came after the wait\n"
                                                                 << r.out;
  }
}

// How player 2 fails once both play.  The last row fails again inside its
// first failure's end, whose wait for the peer's answers pumps the events.
enum class Failure { Uncaught, Assertion, SupportError, FatalError, UncaughtTwice };
Failure gFailure = Failure::Uncaught;

// An exception that nothing catches: terminate with it current, as where no
// handler is found (here the test's own would catch it).
void Uncaught() {
  try {
    throw std::bad_alloc();
  } catch (...) {
    std::terminate();
  }
}

void FailInPlay() {
  static bool failed = false;
  if (failed) {
    if (gFailure == Failure::UncaughtTwice) Uncaught();
    return;
  }
  if (!gGameStarted || gNetFifoTail < 30) return;
  failed = true;
  // An uncaught exception's message is read with the rest.
  ::dup2(STDOUT_FILENO, STDERR_FILENO);
  switch (gFailure) {
    case Failure::Uncaught:
    case Failure::UncaughtTwice: Uncaught(); break;
    case Failure::Assertion: assertFailed("nSprite >= 0 && nSprite < kMaxSprites", kSourceName, 12); break;
    case Failure::SupportError: Error("Unable to close file %s", "DREKO.CFG"); break;
    case Failure::FatalError: ThrowError("%s", kFailure); break;
  }
}

// Every failing end of a player in play, not only a fatal error's, tells
// the peer once, with the failure's text, and says so on its last lines:
// the peer plays on alone to its tick limit.  A fatal error's handler ends
// the program through a failing end too, and an end inside a failure's
// end ends it with code 1 all the same; neither tells the peer again.
TEST(DrekoTerminal, EveryFailingEndInPlayTellsThePeerOnce) {
  const struct {
    const char* what;
    Failure failure;
    std::string said;  // by player 2, ending
    std::string told;  // the peer's line of it, on its terminal
  } kRows[] = {
      {"an uncaught exception", Failure::Uncaught, "Fatal error: std::bad_alloc\n", " : std::bad_alloc\r\n"},
      {"an assertion", Failure::Assertion, "ERROR (12) tests\\terminal\n", " : ERROR (12) tests\\terminal\r\n"},
      {"a support module's error", Failure::SupportError, "Unable to close file DREKO.CFG\n",
       " : Unable to close file DREKO.CFG\r\n"},
      {"a fatal error", Failure::FatalError, std::string("): ") + kFailure + "\n",
       std::string(" : ") + kFailure + "\r\n"},
      {"an uncaught exception inside the failure's end", Failure::UncaughtTwice, "Fatal error: std::bad_alloc\n",
       " : std::bad_alloc\r\n"},
  };
  const std::string told = std::string(kToldLine) + "\n";
  for (const auto& row : kRows) {
    int port = FreeUdpPortRun(2);
    ASSERT_NE(port, 0) << "no free ports";
    TempDir dir;
    CopyNetKit(dir);
    PtyProgram peer;
    ASSERT_TRUE(peer.Opened());
    ASSERT_TRUE(StartFirstPlayer(peer, dir, port, Headless("virtual", "300")));
    gFailure = row.failure;
    ChildResult r = RunSecondPlayerInChild(dir, port, Headless("virtual", kForever), FailInPlay);
    EXPECT_EQ(r.exitCode, 1) << row.what << "\n" << r.out;
    EXPECT_NE(r.out.find(row.said), std::string::npos) << row.what << "\n" << r.out;
    size_t first = r.out.find(told);
    EXPECT_NE(first, std::string::npos) << row.what << "\n" << r.out;
    EXPECT_EQ(r.out.find(told, first + 1), std::string::npos) << row.what << ": told twice\n" << r.out;
    EXPECT_EQ(peer.Wait(120), 0) << row.what << "\n" << peer.Output();
    EXPECT_NE(peer.Output().find(row.told), std::string::npos) << row.what << "\n" << peer.Output();
    EXPECT_NE(peer.Output().find(" left the game with "), std::string::npos) << row.what << "\n" << peer.Output();
  }
}

// A demo that player 1 of a two-player network game on the loopback
// recorded into dir as name.
bool RecordNetworkDemo(const TempDir& dir, const std::string& name) {
  int port = FreeUdpPortRun(2);
  if (port == 0) return false;
  std::vector<std::string> env = Headless("virtual", "100");
  PtyProgram first, second;
  auto args = [&](int n) {
    std::vector<std::string> a = {"-net", "udp:" + std::to_string(n) + ":2:" + std::to_string(port), "-getopt",
                                  "NET.INI", "-nocd"};
    if (n == 1) a.insert(a.end(), {"-record", name});
    return Game(a);
  };
  return first.Opened() && second.Opened() && second.Start(args(2), dir.path(), env) &&
         first.Start(args(1), dir.path(), env) && first.Wait(300) == 0 && second.Wait(300) == 0 &&
         fs::exists(dir.File(name));
}

// A game of one player has nobody to tell: its failing end in play, and
// Ctrl+C or SIGTERM there, says nothing of others told.  Nor does a
// network game's demo played back alone, which counts its recorder's
// players but has no peers.
TEST(DrekoTerminal, AOnePlayersFailingEndTellsOfNoOthers) {
  const std::vector<std::string> kPlayback = {"-playback", "NET.DEM", "-nocd"};
  const struct {
    const char* what;
    const std::vector<std::string>& args;
    Failure failure;
    int signal;  // raised in play instead of the failure
    std::string said;
  } kRows[] = {
      {"an uncaught exception", kE1M1, Failure::Uncaught, 0, "Fatal error: std::bad_alloc\n"},
      {"a fatal error", kE1M1, Failure::FatalError, 0, std::string("): ") + kFailure + "\n"},
      {"Ctrl+C", kE1M1, Failure::Uncaught, SIGINT, std::string(kInterrupted) + "\n"},
      {"SIGTERM", kE1M1, Failure::Uncaught, SIGTERM, std::string(kTerminated) + "\n"},
      {"Ctrl+C in a network game's demo", kPlayback, Failure::Uncaught, SIGINT, std::string(kInterrupted) + "\n"},
      {"SIGTERM in a network game's demo", kPlayback, Failure::Uncaught, SIGTERM, std::string(kTerminated) + "\n"},
  };
  TempDir recorded;
  CopyNetKit(recorded);
  ASSERT_TRUE(RecordNetworkDemo(recorded, "NET.DEM"));
  for (const auto& row : kRows) {
    TempDir dir;
    CopyKit(dir);
    fs::copy_file(recorded.File("NET.DEM"), dir.File("NET.DEM"));
    gFailure = row.failure;
    gInterruptSignal = row.signal;
    ChildResult r = RunGameInChild(dir, row.args, Headless("virtual", kForever), row.signal ? InterruptInPlay : FailInPlay);
    if (row.signal)
      EXPECT_EQ(r.signal, row.signal) << row.what << "\n" << r.out;
    else
      EXPECT_EQ(r.exitCode, 1) << row.what << "\n" << r.out;
    EXPECT_NE(r.out.find(row.said), std::string::npos) << row.what << "\n" << r.out;
    EXPECT_EQ(r.out.find(kToldLine), std::string::npos) << row.what << "\n" << r.out;
  }
}

// The run command's game step, as scripts/run.sh has it, written into dir
// as game.sh, its paths leading to this build's programs and kit.
void WriteRunCommandsGameStep(const TempDir& dir) {
  std::ifstream file(std::string(DREKO_TEST_SOURCE_DIR) + "/../scripts/run.sh");
  std::string kit, step;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("kit=", 0) == 0) kit = line + "\n";
    if (line.rfind("game=", 0) == 0 || !step.empty()) step += line + "\n";
  }
  ASSERT_FALSE(kit.empty() || step.empty()) << "scripts/run.sh names its kit and runs the game";
  fs::create_directories(dir.File("build/default"));
  fs::create_directory_symlink(DREKO_BIN_DIR, dir.File("build/default/bin"));
  fs::create_directory_symlink(std::string(DREKO_BINARY_DIR) + "/content", dir.File("build/default/content"));
  fs::create_directory_symlink(std::string(DREKO_TEST_SOURCE_DIR) + "/../content", dir.File("content"));
  dir.Write("game.sh", "set -euo pipefail\n" + kit + step);
}

// The README's run command on a desktop: from a terminal, the game reaches
// its window and plays without a key typed there.  The script's game step
// runs here on this build's programs and kit, for a few ticks.
TEST(DrekoTerminal, TheRunCommandReachesTheGameWithoutAKey) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteRunCommandsGameStep(dir));
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened());
  std::string before = pty.Settings();
  std::vector<std::string> env = InWindow(display, "60");
  env.insert(env.end(), {"DREKO_SHOTS=30", "DREKO_VIDEO="});
  ASSERT_TRUE(pty.Start({"/bin/bash", "game.sh"}, dir.path(), env));
  EXPECT_EQ(pty.Wait(300), 0) << "(-1: it still waited at the time limit)\n" << pty.Output();
  EXPECT_NE(pty.Output().find("Playing E1M1 in a window"), std::string::npos) << pty.Output();
  std::string shot = dir.File("build/run/game/tick000030.png");
  EXPECT_TRUE(fs::exists(shot)) << "no frame of the game's\n" << pty.Output();
  EXPECT_EQ(pty.Settings(), before) << pty.Output();
}

// The run command where DISPLAY names a display that does not answer (a
// session that has gone): it says so and plays the headless walk-through,
// as where no display is named.
TEST(DrekoTerminal, TheRunCommandPlaysHeadlessWhereTheDisplayDoesNotAnswer) {
  if (std::system("command -v xdpyinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "xdpyinfo is not installed";
  const std::string dead = VirtualDisplay::Unanswered();
  ASSERT_NE(dead, "") << "no display number is free";
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteRunCommandsGameStep(dir));
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened());
  std::string before = pty.Settings();
  std::vector<std::string> env = {"DISPLAY=" + dead, "WAYLAND_DISPLAY=", "DREKO_VIDEO=", "DREKO_CLOCK=", "DREKO_TICKS="};
  ASSERT_TRUE(pty.Start({"/bin/bash", "game.sh"}, dir.path(), Plain(env)));
  EXPECT_EQ(pty.Wait(300), 0) << pty.Output();
  std::string out = pty.Output();
  EXPECT_NE(out.find("The display " + dead + " does not answer: running headless instead of in a window."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Playing E1M1 in a window"), std::string::npos) << out;
  EXPECT_NE(out.find("Headless run done"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir.File("build/run/game/contact.png"))) << out;
  EXPECT_EQ(pty.Settings(), before) << out;
}

}  // namespace
