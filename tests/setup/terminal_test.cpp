// Setup in a real terminal: tmux runs it in a detached 80 x 25 pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "tests/setup/setup_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"
#include "tests/support/tmux.h"

namespace {

// Runs setup in the folder, then reports its exit code and the terminal's
// line discipline flags.
std::string Command(const TempDir& dir) {
  return "cd " + dir.path() + " && echo MARKER && env -u DREKO_KEYS -u DREKO_KEYS_FILE -u DREKO_TIMER " +
         "-u DREKO_TEXT_PRESENTER -u DREKO_TEXT_ROWS " + SetupProgram() +
         "; echo EXIT=\\$?; stty -a | tr -s ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)\\$'; sleep 30";
}

void ExpectTerminalRestored(Tmux& tmux) {
  EXPECT_TRUE(tmux.WaitFor("\nicanon"));
  std::string after = tmux.Capture();
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << after;
  EXPECT_NE(after.find("\necho\n"), std::string::npos) << after;
  EXPECT_NE(after.find("MARKER"), std::string::npos) << after;  // the user's screen is back
}

TEST(SetupTerminal, MenusKeysAndQuit) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  Tmux tmux;
  tmux.Start(Command(dir));
  ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_EQ(screen.rfind(" Dreko Setup Version 1.10", 0), 0u) << screen;
  EXPECT_TRUE(tmux.WaitFor("Setup sound and music for Dreko"));
  // Bright black behind the background pattern: blinking is off.
  EXPECT_NE(tmux.Capture(true).find("100m"), std::string::npos);
  tmux.Keys("Down");
  EXPECT_TRUE(tmux.WaitFor("Setup screen modes for Dreko")) << tmux.Capture();
  tmux.Keys("Up");
  EXPECT_TRUE(tmux.WaitFor("Setup sound and music for Dreko")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Settings")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Type DREKO to play Dreko"), std::string::npos);
  ExpectTerminalRestored(tmux);
  struct stat st;
  EXPECT_EQ(::stat(dir.File("DREKO.CFG").c_str(), &st), 0);
}

// A terminal too small for the screens gets a message saying how big it
// must be, on the user's own screen, and no menus.
TEST(SetupTerminal, TooSmallATerminalIsNamed) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  for (auto [columns, rows] : {std::pair{79, 25}, {80, 24}, {60, 20}}) {
    TempDir dir;
    Tmux tmux(columns, rows);
    tmux.Start(Command(dir));
    ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << columns << " x " << rows << "\n" << tmux.Capture();
    std::string screen = tmux.Capture();
    std::string size = std::to_string(columns) + " x " + std::to_string(rows);
    EXPECT_NE(screen.find("at least 80 x 25"), std::string::npos) << screen;
    EXPECT_NE(screen.find("this one is " + size), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Main Menu"), std::string::npos) << screen;
    struct stat st;
    EXPECT_NE(::stat(dir.File("DREKO.CFG").c_str(), &st), 0) << "nothing written";
  }
}

// The key editor and a list picker take their keys from the terminal.
TEST(SetupTerminal, KeyEditorAndPicker) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  Tmux tmux;
  tmux.Start(Command(dir));
  ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Capture();
  tmux.Keys("Down Down Enter");
  ASSERT_TRUE(tmux.WaitFor("Controls Menu")) << tmux.Capture();
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitFor("Choose a key definition to modify")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Press a Key")) << tmux.Capture();
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor("Move_Forward           Q.....")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Setup keyboard definitions for Dreko")) << tmux.Capture();
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitFor("Single Clicked Mouse Buttons")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Choose an entry from the list")) << tmux.Capture();
  tmux.Keys("m");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Left Button    ( Map_Follow_Mode )")) << tmux.Capture();
  // Escape is told from a sequence by the quiet after it: one at a time.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Setup Mouse button definitions for Dreko")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Setup controls.  Change button and key assignments.")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Settings")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  ExpectTerminalRestored(tmux);
  std::string saved = dir.Read("DREKO.CFG");
  EXPECT_NE(saved.find("Move_Forward = \"Q\" \"Kpad8\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("MouseButton0 = \"Map_Follow_Mode\""), std::string::npos);
}

// The faults read from the file are seen: a window of setup's names them
// over its screen, which the messages on the terminal's error stream left
// no trace on, until a key; the menus follow, and the save keeps the lines.
TEST(SetupTerminal, FaultsInTheFileAreSeenBeforeTheMenus) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  const std::string kLines[] = {"Move_Forward = \"Up\" \"Kp\" ad8\"", "ScreenWidth = 3.5e2",
                                "MouseSensitivity = \"320\""};
  dir.Write("DREKO.CFG", "[Setup]\r\nSetupVersion = \"1.10\"\r\n[KeyDefinitions]\r\n" + kLines[0] +
                             "\r\n[Screen Setup]\r\n" + kLines[1] + "\r\n[Controls]\r\n" + kLines[2] + "\r\n");
  Tmux tmux;
  tmux.Start(Command(dir));
  ASSERT_TRUE(tmux.WaitFor("Press any key to continue")) << tmux.Capture();
  std::string screen = tmux.Capture();
  for (const char* shown : {"Faults in DREKO.CFG:",
                            "DREKO.CFG line 6: [Screen Setup] ScreenWidth: 3.5e2 holds more than a",
                            "DREKO.CFG line 8: [Controls] MouseSensitivity: \"320\" is not a number; it",
                            "DREKO.CFG line 4: [KeyDefinitions] Move_Forward: \"Up\" \"Kp\" ad8\" holds",
                            "A value not used keeps its line in the file until you change it here."})
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
  // The window's three, and nothing left of the error stream's lines.
  size_t told = 0;
  for (size_t at = screen.find("is not used"); at != std::string::npos; at = screen.find("is not used", at + 1)) told++;
  EXPECT_EQ(told, 3u) << screen;
  EXPECT_EQ(screen.find("Main Menu"), std::string::npos) << screen;
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Faults in"), std::string::npos) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Settings")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  ExpectTerminalRestored(tmux);
  std::string saved = dir.Read("DREKO.CFG");
  for (const std::string& line : kLines) EXPECT_NE(saved.find("\n" + line + "\r\n"), std::string::npos) << line;
}

TEST(SetupTerminal, FatalErrorGivesTheTerminalBack) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  dir.Write("DREKO.CFG", "[Setup]\nSetupVersion = \"1.10\"\n[Comm Setup]\nPlayerName = DIRED\n");
  Tmux tmux;
  tmux.Start(Command(dir));
  ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("SCRIPT_GetString: no \" found"), std::string::npos) << tmux.Capture();
  ExpectTerminalRestored(tmux);
}

TEST(SetupTerminal, SignalGivesTheTerminalBack) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  Tmux tmux;
  // The shell becomes setup, so the number it leaves is setup's.
  tmux.Start("cd " + dir.path() + " && echo MARKER && sh -c 'echo \\$\\$ > setup.pid; exec env -u DREKO_KEYS " +
             "-u DREKO_TIMER -u DREKO_TEXT_PRESENTER " + SetupProgram() + "'; echo EXIT=\\$?; stty -a | tr -s ' ;' " +
             "'\\n\\n' | grep -E '^-?(icanon|echo)\\$'; sleep 30");
  ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Capture();
  std::string pid = dir.Read("setup.pid");
  ASSERT_FALSE(pid.empty());
  RunShell("kill -TERM " + pid);
  ASSERT_TRUE(tmux.WaitFor("EXIT=143")) << tmux.Capture();
  ExpectTerminalRestored(tmux);
}

// A name typed in UTF-8, as a terminal sends it: the characters the screen
// shows are kept, shown in the menu and saved as UTF-8; others are dropped.
TEST(SetupTerminal, ATypedNameKeepsItsCharactersBeyondAscii) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  Tmux tmux;
  tmux.Start(Command(dir));
  ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Capture();
  tmux.Keys("Down Down Down Enter");
  ASSERT_TRUE(tmux.WaitFor("Network Game  ")) << tmux.Capture();
  tmux.Keys("Up Up Enter");
  ASSERT_TRUE(tmux.WaitFor("Type the new text")) << tmux.Capture();
  // "Zoë日!" and Enter, byte for byte.
  tmux.Keys("BSpace BSpace BSpace BSpace BSpace");
  tmux.Keys("-H 5a 6f c3 ab e6 97 a5 21 0d");
  ASSERT_TRUE(tmux.WaitFor("Player Name ( Zo\xc3\xab! )")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Play a network game of Dreko")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Settings")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  ExpectTerminalRestored(tmux);
  std::string saved = dir.Read("DREKO.CFG");
  EXPECT_NE(saved.find("\r\nPlayerName = \"Zo\xc3\xab!\"\r\n"), std::string::npos) << saved;
}

// Every way out of setup, on a terminal with a user's settings, leaves
// those settings exactly as they were.  Ctrl+C, a byte while the terminal
// is raw, ends setup with nothing saved, as SIGINT ends a program; a crash
// still ends it by its signal.
TEST(SetupTerminal, EveryWayOutGivesTheTerminalBack) {
  struct Step {
    const char* after;
    std::string typed;   // empty: the signal is sent
    int signal = SIGTERM;
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* files;  // setup files in the folder: "bad" one that stops it, "two"
    std::vector<Step> steps;
    int code;
    const char* said;
    int columns = 80, rows = 25;
  } kWays[] = {
      {"the quit menu", {}, "", {{"Main Menu", "\x1b"}, {"Save Settings", "\r"}}, 0, "Type DREKO to play Dreko"},
      {"a fatal error", {}, "bad", {}, 1, "SCRIPT_GetString"},
      {"Ctrl+C in the menus", {}, "", {{"Main Menu", "\x03"}}, 128 + SIGINT, "Setup interrupted (Ctrl+C)"},
      {"Ctrl+C in the chooser", {}, "two", {{"seconds left.", "\x03"}}, 128 + SIGINT, "Setup interrupted (Ctrl+C)"},
      {"SIGTERM in the menus", {}, "", {{"Main Menu", ""}}, 128 + SIGTERM, ""},
      {"SIGSEGV in the menus", {}, "", {{"Main Menu", "", SIGSEGV}}, 128 + SIGSEGV, ""},
      {"SIGABRT in the chooser", {}, "two", {{"seconds left.", "", SIGABRT}}, 128 + SIGABRT, ""},
      {"the help's key", {"?"}, "", {{"press any key to continue", " "}}, 0, ""},
      {"too small a terminal", {}, "", {}, 1, "at least 80 x 25", 79, 25},
  };
  for (const auto& way : kWays) {
    TempDir dir;
    if (std::string(way.files) == "bad")
      dir.Write("DREKO.CFG", "[Setup]\nSetupVersion = \"1.10\"\n[Comm Setup]\nPlayerName = DIRED\n");
    if (std::string(way.files) == "two") {
      dir.Write("DREKO.CFG", "");
      dir.Write("OTHER.CFG", "");
    }
    PtyProgram pty(way.columns, way.rows);
    ASSERT_TRUE(pty.Opened());
    pty.SetUsersSettings();
    std::string before = pty.Settings();
    std::vector<std::string> argv = {SetupProgram()};
    argv.insert(argv.end(), way.args.begin(), way.args.end());
    ASSERT_TRUE(pty.Start(argv, dir.path(),
                          {"DREKO_KEYS=", "DREKO_KEYS_FILE=", "DREKO_TIMER=", "DREKO_TEXT_PRESENTER=",
                           "DREKO_TEXT_ROWS=", "DREKO_WATCHDOG="}));
    for (const Step& step : way.steps) {
      EXPECT_TRUE(pty.WaitFor(step.after, 120)) << way.what << ": no \"" << step.after << "\"\n" << pty.Output();
      if (step.typed.empty())
        ::kill(pty.pid(), step.signal);
      else
        pty.Type(step.typed);
    }
    EXPECT_EQ(pty.Wait(120), way.code) << way.what << "\n" << pty.Output();
    if (*way.said) {
      EXPECT_TRUE(pty.WaitFor(way.said, 10)) << way.what << "\n" << pty.Output();
    }
    EXPECT_EQ(pty.Settings(), before) << way.what << ": the terminal's settings changed\n" << pty.Output();
  }
}

}  // namespace
