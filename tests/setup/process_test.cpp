// The setup program run as a process with a key script in a scratch folder:
// the files it leaves, its output and its exit code.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "setup/setup.h"
#include "setup/text_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/shown.h"
#include "src/lib/vidmsdos.h"
#include "tests/setup/setup_fixture.h"
#include "setup/config.h"
#include "tests/support/child.h"
#include "tests/support/command_line.h"
#include "tests/support/tempdir.h"

namespace {

constexpr char kClosing[] = "\nType DREKO to play Dreko\n";

std::string Fresh() { return ReadGolden("fresh-defaults.cfg"); }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool Exists(const TempDir& dir, const char* name) {
  struct stat st;
  return ::stat(dir.File(name).c_str(), &st) == 0;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(SetupRunTest, QuitWithoutSavingLeavesTheFileAlone) {
  TempDir dir;
  std::string file = "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Options]\r\nDetail = 2\r\n";
  dir.Write("DREKO.CFG", file);
  SetupRun r = RunSetup(dir.path(), {}, "Escape Down Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, kClosing);
  EXPECT_EQ(dir.Read("DREKO.CFG"), file);
  EXPECT_FALSE(Exists(dir, "launch.tmp"));
  TempDir empty;
  r = RunSetup(empty.path(), {}, "Escape Down Enter");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Exists(empty, "DREKO.CFG"));
}

TEST(SetupRunTest, ChangedSettingIsSaved) {
  TempDir dir;
  // Screen Setup, VESA modes, 640 x 480; then leave and save.
  SetupRun r = RunSetup(dir.path(), {}, "Down Enter Down Enter Down Down Enter Escape Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(EndsWith(r.out, kClosing));
  std::string expect = Replace(Fresh(), "ScreenMode = 2", "ScreenMode = 1");
  expect = Replace(expect, "ScreenWidth = 320", "ScreenWidth = 640");
  expect = Replace(expect, "ScreenHeight = 200", "ScreenHeight = 480");
  EXPECT_EQ(dir.Read("DREKO.CFG"), expect);
}

TEST(SetupRunTest, EscapeInTheQuitMenuGoesBack) {
  TempDir dir;
  SetupRun r = RunSetup(dir.path(), {}, "snap=main Escape Escape snap=back Escape Down Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string back = dir.Read("back.snap");
  EXPECT_NE(back.find("Main Menu"), std::string::npos) << back;
  EXPECT_EQ(back.find("Save Settings"), std::string::npos) << back;
  ExpectGolden("main_menu.snap", dir.Read("main.snap"));
}

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  std::string config;  // lines for [Controls] and [Comm Setup], or empty
  const char* keys;
  const char* line;
  const char* commit;  // COMMTYPE expected in COMMIT.DAT, or null for none
  const char* saved;   // the file the settings went to
};

std::string Config(const std::string& controls, const std::string& comm) {
  return "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Controls]\r\n" + controls + "[Comm Setup]\r\n" + comm;
}

// The modem menu opens on the connection type's entry, "Game Connection"
// for 4; "Launch Dreko" is six entries further.
constexpr char kModemLaunch[] = "Down Down Down Down Enter Down Down Down Down Down Down Enter";

TEST(SetupRunTest, LaunchLines) {
  const LaunchCase cases[] = {
      {"game", {}, "", "Up Enter", "DREKO.EXE -SETUPFILE DREKO.CFG ", nullptr, "DREKO.CFG"},
      {"external controller", {}, Config("ControllerType = 3\r\n", ""), "Up Enter",
       "EXTERNAL.EXE -launch DREKO.EXE -SETUPFILE DREKO.CFG ", nullptr, "DREKO.CFG"},
      {"own arguments", {"-nomonsters", "SETUPFILE", "my.cfg"}, "", "Up Enter",
       "DREKO.EXE -nomonsters -SETUPFILE my.cfg ", nullptr, "my.cfg"},
      {"switch kept", {"/setupfile", "my.cfg"}, "", "Up Enter", "DREKO.EXE /setupfile my.cfg ", nullptr, "my.cfg"},
      {"network game", {}, "", "Down Down Down Enter Up Enter", "COMMIT.EXE -SETUPFILE DREKO.CFG ", "3", "DREKO.CFG"},
      {"serial game", {}, "", "Up Up Up Up Enter Up Enter", "COMMIT.EXE -SETUPFILE DREKO.CFG ", "1", "DREKO.CFG"},
      {"modem game connection, external", {}, Config("ControllerType = 3\r\n", "ConnectType = 4\r\n"),
       kModemLaunch, "EXTERNAL.EXE -launch GCOMMIT.EXE -SETUPFILE DREKO.CFG ", "2",
       "DREKO.CFG"},
      {"modem game connection, mouse", {}, Config("ControllerType = 1\r\n", "ConnectType = 4\r\n"),
       kModemLaunch, "COMMIT.EXE -SETUPFILE DREKO.CFG ", "2", "DREKO.CFG"},
      // The settings go to the new name; the line keeps the name it was given.
      {"file renamed", {"SETUPFILE", "a.cfg"}, "", "Up Up Enter BakSpc BakSpc BakSpc BakSpc BakSpc \"b.cfg\" Enter "
       "Down Enter", "DREKO.EXE -SETUPFILE a.cfg ", nullptr, "b.cfg"},
  };
  for (const LaunchCase& c : cases) {
    TempDir dir;
    if (!c.config.empty()) dir.Write("DREKO.CFG", c.config);
    SetupRun r = RunSetup(dir.path(), c.args, c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out, "") << c.name;  // no closing line after a launch
    EXPECT_EQ(dir.Read("launch.tmp"), c.line) << c.name;
    EXPECT_NE(dir.Read(c.saved).find("[KeyDefinitions]"), std::string::npos) << c.name;
    if (c.commit) {
      EXPECT_NE(dir.Read("COMMIT.DAT").find(std::string("COMMTYPE = ") + c.commit + "\r\n"), std::string::npos)
          << c.name;
    } else {
      EXPECT_FALSE(Exists(dir, "COMMIT.DAT")) << c.name;
    }
  }
  // 31 bytes for the plain game.
  TempDir dir;
  RunSetup(dir.path(), {}, "Up Enter");
  EXPECT_EQ(dir.Read("launch.tmp").size(), 31u);
}

// A number beyond 32 bits is clamped with a message naming the key, on
// the error stream and in a window of setup's, and the clamped number is
// what is saved (never a wrapped one).
TEST(SetupRunTest, NumbersBeyond32BitsAreClampedAndNamed) {
  TempDir dir;
  dir.Write("DREKO.CFG", Config("MouseSensitivity = -99999999999\r\n", ""));
  SetupRun r = RunSetup(dir.path(), {}, "snap=fault Enter Up Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string kMessage = "DREKO.CFG line 4: [Controls] MouseSensitivity: -99999999999 is beyond 32 bits";
  EXPECT_NE(r.out.find(kMessage), std::string::npos) << r.out;
  EXPECT_NE(dir.Read("fault.snap").find(kMessage.substr(0, 71)), std::string::npos) << dir.Read("fault.snap");
  std::string saved = dir.Read("DREKO.CFG");
  EXPECT_NE(saved.find("MouseSensitivity = -2147483648\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("-1215752191"), std::string::npos) << saved;
}

// A player name with a control byte is named in a message and not used:
// setup shows the default name, and its save keeps the line as it was.
TEST(SetupRunTest, APlayerNameWithAControlByteIsNotUsed) {
  TempDir dir;
  dir.Write("DREKO.CFG", Config("", "PlayerName = \"DI\x1bRED\"\r\n"));
  SetupRun r = RunSetup(dir.path(), {}, "Enter Down Down Down Enter snap=network Escape Escape Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[Comm Setup] PlayerName: \"DI\\x1bRED\" holds the control byte \\x1b; it is not used"),
            std::string::npos)
      << r.out;
  EXPECT_NE(dir.Read("network.snap").find("Player Name ( DIRED )"), std::string::npos) << dir.Read("network.snap");
  std::string saved = dir.Read("DREKO.CFG");
  EXPECT_NE(saved.find("\nPlayerName = \"DI\x1bRED\"\r\n"), std::string::npos) << ShownName(saved);
}

// A key binding whose second key opens past the 80th character is read as
// any other: after a wide gap it is taken, after a first key of 80
// characters it is named as naming no key and the default kept; the save
// keeps both lines as they were read.
TEST(SetupRunTest, ABindingsSecondKeyMayOpenFarAlongItsLine) {
  const std::string kEighty(80, 'k');
  const std::string kWide = "Move_Forward = \"W\"" + std::string(78, ' ') + "\"Kpad8\"";
  const std::string kFirst = "Jump = \"" + kEighty + "\" \"Q\"";
  TempDir dir;
  dir.Write("DREKO.CFG", "[Setup]\r\nSetupVersion = \"1.10\"\r\n[KeyDefinitions]\r\n" + kWide + "\r\n" + kFirst + "\r\n");
  // The window of the fault; Controls, Setup Keyboard; back, save and quit.
  SetupRun r = RunSetup(dir.path(), {}, "Enter Down Down Enter Down Enter snap=keys Escape Escape Escape Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("DREKO.CFG line 5: [KeyDefinitions] Jump: \"" + kEighty + "\" \"Q\" holds \"" + kEighty +
                       "\", which names no key; it is not used"),
            std::string::npos)
      << r.out;
  const std::string keys = dir.Read("keys.snap");
  EXPECT_NE(keys.find("Move_Forward           W..... Kpad8."), std::string::npos) << keys;
  EXPECT_NE(keys.find("Jump                   A..... /....."), std::string::npos) << keys;
  const std::string saved = dir.Read("DREKO.CFG");
  EXPECT_NE(saved.find("\n" + kWide + "\r\n" + kFirst + "\r\n"), std::string::npos) << saved;
}

// Any value setup cannot use (a number, a key binding or a text with a
// control byte, a carriage return or NUL among them, a binding or a text
// with one after its closing quote or with a quote inside, a binding naming
// a key no key has, a value it would
// take only in part, a value on a line longer than the file's lines) is
// named on the error stream and in setup's windows before its menus; setup
// goes on with its default, and its save, the plain one as the launch's,
// keeps the line as it was read, as the game's does.  A long comment is
// kept as it is, and so is a comment after a value used.
TEST(SetupRunTest, AValueSetupCannotUseIsNamedAndItsLineKept) {
  using namespace std::string_literals;
  const std::string kMacro(150, 'm'), kNote(150, 'c');
  const std::string kRefused[] = {
      "Move_Forward = \"U\x01p\" \"W\"",
      "MouseSensitivity = 4096\r7",
      "NumberPlayers = 4\x01" "5",
      "PlayerName = \"DI\0RED\""s,
      "CommbatMacro#1 = \"" + kMacro + "\"",
      // A tab, another control byte, a tab before a comment.
      "Move_Backward = \"S\" \"X\"\t ",
      "Aim_Up = \"Q\" \"\"\x1b[0m",
      "Look_Up = \"Up\" \"KPad8\"\t; mine",
      "RTSName = \"MINE.RTS\"\t ",
      "CommbatMacro#2 = \"Hi\" \x01!",
      "CommbatMacro#3 = \"Hello\"\t; mine",
      // A quote inside a key or a text.
      "Strafe = \"U\"p\" \"Kpad8\"",
      "InitString = \"AT\"Z\"",
      "MouseButton0 = \"Open\"\"",
      // Numbers of every form: hexadecimal, unset.
      "BlasterAddress = 0x2\x01" "20",
      "UartAddress = ~\x01~",
      // What a reader would take only in part, its line as it was written.
      "ScreenWidth = 3.5e2",
      "ScreenHeight=320x",
      "FXVolume   =  \"320\"",
      "Turn_Left = \"Left\" \"Kp\" ad8\"",
      "Turn_Right = \"Right\" \"KPad6\" \"X\"",
      "HangupString = \"ATH0\" \"X\"",
      "IrqNumber = ~5",
      // A control byte between a binding's keys, where only blanks may be.
      "Aim_Down = \"Q\"\x01\"W\"",
      "Look_Down = \"Q\"\0\"W\""s,
      "Crouch = \"Q\" \r \"W\"",
      // A key name no key has, in either place.
      "Strafe_Left = \"Spce\" \"\"",
      "Strafe_Right = \"\" \"A\xe9\"",
  };
  std::string file = "[Setup]\r\nSetupVersion = \"1.10\"\r\n[KeyDefinitions]\r\n" + kRefused[0] +
                     "\r\nJump = \"Q\" \"\"\r\n[Controls]\r\n" + kRefused[1] + "\r\n[Comm Setup]\r\n" + kRefused[2] +
                     "\r\n" + kRefused[3] + "\r\n" + kRefused[4] + "\r\n;" + kNote + "\r\n[KeyDefinitions]\r\n" +
                     kRefused[5] + "\r\n" + kRefused[6] + "\r\n" + kRefused[7] + "\r\n[Comm Setup]\r\n" + kRefused[8] +
                     "\r\n" + kRefused[9] + "\r\n" + kRefused[10] + "\r\n[KeyDefinitions]\r\n" + kRefused[11] +
                     "\r\n[Comm Setup]\r\n" + kRefused[12] + "\r\n[Controls]\r\n" + kRefused[13] +
                     "\r\n[Sound Setup]\r\n" + kRefused[14] + "\r\n[Comm Setup]\r\n" + kRefused[15] +
                     "\r\n[Screen Setup]\r\n" + kRefused[16] + "\r\n" + kRefused[17] + "\r\n[Sound Setup]\r\n" +
                     kRefused[18] + "\r\n[KeyDefinitions]\r\n" + kRefused[19] + "\r\n" + kRefused[20] +
                     "\r\nRun = \"LShift\" \"\" ; mine\r\n[Comm Setup]\r\n" + kRefused[21] + "\r\n" + kRefused[22] +
                     "\r\nToneDial = 0 ; mine\r\n[KeyDefinitions]\r\n" + kRefused[23] + "\r\n" + kRefused[24] + "\r\n" +
                     kRefused[25] + "\r\n" + kRefused[26] + "\r\n" + kRefused[27] + "\r\n";
  const std::string kLong = " is on a line longer than 125 bytes";
  // Five windows of messages; then the plain save (Escape, then Enter in
  // the quit menu) and the launch's.
  for (const char* keys : {"Escape Enter", "Up Enter"}) {
    SCOPED_TRACE(keys);
    TempDir dir;
    dir.Write("DREKO.CFG", file);
    SetupRun r = RunSetup(dir.path(), {}, "Enter Enter Enter Enter snap=last Enter " + std::string(keys));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(dir.Read("last.snap").find("Faults in DREKO.CFG (5 of 5):"), std::string::npos) << dir.Read("last.snap");
    for (const std::string& message :
         {"line 4: [KeyDefinitions] Move_Forward: \"U\\x01p\" \"W\" holds the control byte \\x01; it is not used"s,
          "line 7: [Controls] MouseSensitivity: 4096\\x0d7 holds the control byte \\x0d; it is not used"s,
          "line 9: [Comm Setup] NumberPlayers: 4\\x015 holds the control byte \\x01; it is not used"s,
          "line 10: [Comm Setup] PlayerName: \"DI\\x00RED\" holds the control byte \\x00; it is not used"s,
          "line 11: [Comm Setup] CommbatMacro#1: \"" + kMacro.substr(0, 59) + "..." + kLong + "; it is not used",
          "line 12: ;" + kNote.substr(0, 59) + "..." + kLong + "; it is kept as it is",
          "line 14: [KeyDefinitions] Move_Backward: \"S\" \"X\"\\x09  holds the control byte \\x09; it is not used"s,
          "line 15: [KeyDefinitions] Aim_Up: \"Q\" \"\"\\x1b[0m holds the control byte \\x1b; it is not used"s,
          "line 16: [KeyDefinitions] Look_Up: \"Up\" \"KPad8\"\\x09; mine holds the control byte \\x09; it is not used"s,
          "line 18: [Comm Setup] RTSName: \"MINE.RTS\"\\x09  holds the control byte \\x09; it is not used"s,
          "line 19: [Comm Setup] CommbatMacro#2: \"Hi\" \\x01! holds the control byte \\x01; it is not used"s,
          "line 20: [Comm Setup] CommbatMacro#3: \"Hello\"\\x09; mine holds the control byte \\x09; it is not used"s,
          "line 22: [KeyDefinitions] Strafe: \"U\"p\" \"Kpad8\" holds a quote inside a key name; it is not used"s,
          "line 24: [Comm Setup] InitString: \"AT\"Z\" holds a quote inside its text; it is not used"s,
          "line 26: [Controls] MouseButton0: \"Open\"\" holds a quote inside its text; it is not used"s,
          "line 28: [Sound Setup] BlasterAddress: 0x2\\x0120 holds the control byte \\x01; it is not used"s,
          "line 30: [Comm Setup] UartAddress: ~\\x01~ holds the control byte \\x01; it is not used"s,
          "line 32: [Screen Setup] ScreenWidth: 3.5e2 holds more than a number; it is not used"s,
          "line 33: [Screen Setup] ScreenHeight: 320x holds more than a number; it is not used"s,
          "line 35: [Sound Setup] FXVolume: \"320\" is not a number; it is not used"s,
          "line 37: [KeyDefinitions] Turn_Left: \"Left\" \"Kp\" ad8\" holds more than two key names; it is not used"s,
          "line 38: [KeyDefinitions] Turn_Right: \"Right\" \"KPad6\" \"X\" holds more than two key names; it is "
          "not used"s,
          "line 41: [Comm Setup] HangupString: \"ATH0\" \"X\" holds more than its text; it is not used"s,
          "line 42: [Comm Setup] IrqNumber: ~5 holds more than a number; it is not used"s,
          "line 45: [KeyDefinitions] Aim_Down: \"Q\"\\x01\"W\" holds the control byte \\x01; it is not used"s,
          "line 46: [KeyDefinitions] Look_Down: \"Q\"\\x00\"W\" holds the control byte \\x00; it is not used"s,
          "line 47: [KeyDefinitions] Crouch: \"Q\" \\x0d \"W\" holds the control byte \\x0d; it is not used"s,
          "line 48: [KeyDefinitions] Strafe_Left: \"Spce\" \"\" holds \"Spce\", which names no key; it is not used"s,
          "line 49: [KeyDefinitions] Strafe_Right: \"\" \"A\\xe9\" holds \"A\\xe9\", which names no key; it is not "
          "used"s})
      EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
    std::string saved = dir.Read("DREKO.CFG");
    for (const std::string& line : kRefused)
      EXPECT_NE(saved.find("\n" + line + "\r\n"), std::string::npos) << "kept: " << ShownName(line) << "\n"
                                                                      << ShownName(saved);
    for (const std::string& line : {"\nJump = \"Q\" \"\"\r\n"s, "\n;" + kNote + "\r\n",
                                    "\nRun = \"LShift\" \"\" ; mine\r\n"s, "\nToneDial = 0 ; mine\r\n"s})
      EXPECT_NE(saved.find(line), std::string::npos) << line << ShownName(saved);
  }
}

// A file of many faults: five windows of them, the last with the number of
// the others; every one is on the error stream.
TEST(SetupRunTest, ManyFaultsTakeFiveWindows) {
  std::string file = "[Setup]\r\nSetupVersion = \"1.10\"\r\n[KeyDefinitions]\r\n";
  for (int n = 0; n < 40; n++) file += "Mine_" + std::to_string(n) + " = \"A\" \"B\" \"C\"\r\n";
  TempDir dir;
  dir.Write("DREKO.CFG", file);
  SetupRun r = RunSetup(dir.path(), {}, "Enter Enter Enter Enter snap=last Enter snap=menu Escape Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string last = dir.Read("last.snap");
  EXPECT_NE(last.find("Faults in DREKO.CFG (5 of 5):"), std::string::npos) << last;
  EXPECT_NE(last.find("[KeyDefinitions] Mine_29:"), std::string::npos) << last;
  EXPECT_NE(last.find("... and 10 more."), std::string::npos) << last;
  EXPECT_NE(dir.Read("menu.snap").find("Main Menu"), std::string::npos);
  EXPECT_NE(r.out.find("[KeyDefinitions] Mine_39: \"A\" \"B\" \"C\" holds more than two key names"),
            std::string::npos);
  EXPECT_NE(dir.Read("DREKO.CFG").find(file.substr(file.find("Mine_0"))), std::string::npos) << "every line kept";
}

// A value the player changes in setup is written over the line the readers
// refused for it, a number, a text or a key binding alike; a refused line
// whose value the player left alone stays as it was read.
TEST(SetupRunTest, AValueChangedInSetupIsWrittenOverItsRefusedLine) {
  const struct {
    std::string section, refused, written;
  } kChanged[] = {
      {"Screen Setup", "ScreenWidth = 32\x01" "0", "ScreenWidth = 640"},
      {"KeyDefinitions", "Move_Forward = \"U\"p\" \"Kpad8\"", "Move_Forward = \"Q\" \"Kpad8\""},
      // A text is compared whole: the name read (the default) and the new
      // one begin alike.
      {"Comm Setup", "PlayerName = \"DI\"RED\"", "PlayerName = \"DIREK\""},
  };
  const std::string kUnchanged = "Jump = \"A\" \"/\"\t; mine";
  std::string file = "[Setup]\r\nSetupVersion = \"1.10\"\r\n[KeyDefinitions]\r\n" + kUnchanged + "\r\n";
  for (const auto& c : kChanged) file += "[" + c.section + "]\r\n" + c.refused + "\r\n";
  TempDir dir;
  dir.Write("DREKO.CFG", file);
  // VESA at 640 x 480; Q for Move_Forward in the key list; the name DIREK;
  // then the plain save.
  SetupRun r = RunSetup(dir.path(), {},
                        "Enter Down Enter Down Enter Down Down Enter "
                        "Down Enter Down Enter Enter Q Escape Escape "
                        "Down Enter Down Down Down Enter BakSpc BakSpc BakSpc BakSpc BakSpc \"DIREK\" Enter "
                        "Escape Escape Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string saved = dir.Read("DREKO.CFG");
  for (const auto& c : kChanged) {
    EXPECT_NE(saved.find("\n" + c.written + "\r\n"), std::string::npos) << c.written << "\n" << ShownName(saved);
    EXPECT_EQ(saved.find(c.refused), std::string::npos) << ShownName(c.refused);
  }
  EXPECT_NE(saved.find("\n" + kUnchanged + "\r\n"), std::string::npos) << "left alone: " << ShownName(saved);
}

// A screen mode chosen in Screen Setup is written over the refused lines of
// the screen's keys, also where it is the default they left: their faults
// are not named again at the next start.  A refused line of another key
// stays, and so does its fault.
TEST(SetupRunTest, AScreenModeChosenIsWrittenOverRefusedLines) {
  const std::string kRefused = "ScreenWidth = 0x 5\r\nScreenHeight = 0x-5\r\n";
  const std::string kOther = "MidiPort = 0x-330";
  const struct {
    const char* name;
    const char* keys;  // from the main menu
    const char* mode;
  } kChoices[] = {
      {"normal mode", "Down Enter Enter", "2"},
      {"VESA 320 x 200", "Down Enter Down Enter Enter Enter", "1"},
  };
  for (const auto& c : kChoices) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("DREKO.CFG", "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Screen Setup]\r\n" + kRefused +
                               "[Sound Setup]\r\n" + kOther + "\r\n[Options]\r\nDetail = 2\r\n");
    SetupRun r = RunSetup(dir.path(), {}, "Enter " + std::string(c.keys) + " Escape Enter");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[Screen Setup] ScreenWidth: 0x 5 is not a number; it is not used"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[Screen Setup] ScreenHeight: 0x-5 is not a number; it is not used"), std::string::npos)
        << r.out;
    std::string saved = dir.Read("DREKO.CFG");
    EXPECT_NE(saved.find("[Screen Setup]\r\nScreenWidth = 320\r\nScreenHeight = 200\r\nScreenMode = " +
                         std::string(c.mode) + "\r\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\n" + kOther + "\r\n"), std::string::npos) << saved;
    // The next start names the other line's fault alone.
    r = RunSetup(dir.path(), {}, "Enter snap=menu Escape Down Enter");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("[Screen Setup]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Sound Setup] MidiPort: 0x-330 is not a number; it is not used"), std::string::npos)
        << r.out;
    EXPECT_NE(dir.Read("menu.snap").find("Main Menu"), std::string::npos) << dir.Read("menu.snap");
  }
}

// A value the player sets in any menu is written over the line the readers
// refused for it, also where it is the value setup went on with (the
// default the line left): a slider or a value box taken as it stood, a
// toggle turned twice, a card chosen again, a name taken as it was, a key
// bound again in the key editor, a port speed chosen.  A box left by
// Escape sets nothing: the line stays.
TEST(SetupRunTest, AValueSetInAnyMenuIsWrittenOverItsRefusedLine) {
  const struct {
    const char* section;
    const char* refused;
    const char* written;  // null: the refused line stays
    const char* keys;     // from the main menu back to it
  } kSet[] = {
      {"Sound Setup", "FXVolume = \"220\"", "FXVolume = 220", "Enter Down Down Down Down Enter Enter Escape"},
      {"Sound Setup", "ReverseStereo = 0x", "ReverseStereo = 0",
       "Enter Down Down Down Down Down Down Enter Enter Escape"},
      {"Sound Setup", "MusicDevice = 13x", "MusicDevice = 13", "Enter Down Enter Enter Escape"},
      {"KeyDefinitions", "Jump = \"J\" or \"K\"", "Jump = \"A\" \"/\"",
       "Down Down Enter Down Enter Down Down Down Down Down Down Down Down Enter A Escape Escape"},
      {"Comm Setup", "PlayerName = \"DI\"RED\"", "PlayerName = \"DIRED\"",
       "Down Down Down Enter Down Down Down Enter Enter Escape"},
      {"Comm Setup", "PlayerName = \"DI\"RED\"", nullptr, "Down Down Down Enter Down Down Down Enter Escape Escape"},
      {"Comm Setup", "ComPort = 2x", "ComPort = 2",
       "Down Down Down Down Enter Down Down Enter Enter Enter Escape Escape"},
      {"Comm Setup", "PortSpeed = 96OO", "PortSpeed = 9600",
       "Down Down Down Down Enter Down Down Enter Down Down Down Enter Enter Escape Escape"},
  };
  for (const auto& c : kSet) {
    SCOPED_TRACE(c.refused);
    TempDir dir;
    dir.Write("DREKO.CFG",
              "[Setup]\r\nSetupVersion = \"1.10\"\r\n[" + std::string(c.section) + "]\r\n" + c.refused + "\r\n");
    // The faults' window, the keys and the plain save.
    SetupRun r = RunSetup(dir.path(), {}, "Enter " + std::string(c.keys) + " Escape Enter");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("it is not used"), std::string::npos) << r.out;
    std::string saved = dir.Read("DREKO.CFG");
    if (!c.written) {
      EXPECT_NE(saved.find("\n" + std::string(c.refused) + "\r\n"), std::string::npos) << ShownName(saved);
      continue;
    }
    EXPECT_NE(saved.find("\n" + std::string(c.written) + "\r\n"), std::string::npos) << ShownName(saved);
    EXPECT_EQ(saved.find(c.refused), std::string::npos) << ShownName(saved);
  }
}

TEST(SetupRunTest, NetworkGameDriverFile) {
  TempDir dir;
  dir.Write("DREKO.CFG", Config("", "NumberPlayers = 4\r\nDialoutString = \"9,\"\r\nPhoneNumber = \"5551234\"\r\n"));
  SetupRun r = RunSetup(dir.path(), {}, "Down Down Down Enter Up Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  ExpectGolden("commit-network-4.dat", dir.Read("COMMIT.DAT"));
}

TEST(SetupRunTest, LaunchWordsThatCannotBeCarried) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string config;
    const char* message;
  } cases[] = {
      {"blank in the external program", {}, Config("ControllerType = 3\r\nExternalFilename = \"MY PROG.EXE\"\r\n", ""),
       "holds a blank or a control character"},
      {"too many words", std::vector<std::string>(38, "-x"), "", "more than 40 words"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.config.empty()) dir.Write("DREKO.CFG", c.config);
    SetupRun r = RunSetup(dir.path(), c.args, "Up Enter");
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_FALSE(Exists(dir, "launch.tmp")) << c.name;
  }
}

TEST(SetupRunTest, ChoiceOfTheSetupFile) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> args;
    const char* keys;     // then a setting changes and is saved into the chosen file
    const char* chosen;
    bool list;
  } cases[] = {
      {"no file", {}, {}, "", "DREKO.CFG", false},
      {"one file", {"other.cfg"}, {}, "", "other.cfg", false},
      {"a directory is no file", {"one.cfg", "X.CFG/"}, {}, "", "one.cfg", false},
      {"a letter picks", {"Zeta.cfg", "alpha.CFG", "DREKO.CFG"}, {}, "c", "Zeta.cfg", true},
      {"upper case is ignored", {"Zeta.cfg", "alpha.CFG"}, {}, "\"B\" wait=10000", "DREKO.CFG", true},
      {"the time runs out", {"Zeta.cfg", "alpha.CFG"}, {}, "wait=10000", "DREKO.CFG", true},
      {"named on the command line", {"Zeta.cfg", "alpha.CFG"}, {"SETUPFILE", "mine.cfg"}, "", "mine.cfg", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& f : c.files) {
      if (f.back() == '/')
        ::mkdir(dir.File(f.substr(0, f.size() - 1)).c_str(), 0755);
      else
        dir.Write(f, Fresh());
    }
    std::string keys = std::string(c.keys) + " Down Enter Down Enter Down Down Enter Escape Enter";
    SetupRun r = RunSetup(dir.path(), c.args, keys, {"DREKO_TEXT_PRESENTER=mirror"});
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out;
    EXPECT_NE(dir.Read(c.chosen).find("ScreenWidth = 640"), std::string::npos) << c.name;
    for (const std::string& f : c.files)
      if (f != c.chosen && f.back() != '/') {
        EXPECT_EQ(dir.Read(f), Fresh()) << c.name << " " << f;
      }
    EXPECT_NE(r.out.find(std::string("Using Setup file: ") + c.chosen), std::string::npos) << c.name;
    EXPECT_EQ(r.out.find("Multiple Configuration Files Encountered") != std::string::npos, c.list) << c.name;
    if (c.list) {
      EXPECT_NE(r.out.find("a. alpha.CFG\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("9 seconds left."), std::string::npos);
    }
  }
}

TEST(SetupRunTest, CountdownAndTwentyFiles) {
  TempDir dir;
  for (int i = 1; i <= 21; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.cfg", i);
    dir.Write(name, Fresh());
  }
  dir.Write("DREKO.CFG", Fresh());
  // u is past the twentieth letter.
  SetupRun r = RunSetup(dir.path(), {}, "u wait=10000 Escape Enter", {"DREKO_TEXT_PRESENTER=mirror"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("a. DREKO.CFG <DEFAULT>"), std::string::npos);
  EXPECT_NE(r.out.find("t. f19.cfg"), std::string::npos);
  EXPECT_EQ(r.out.find("f20.cfg"), std::string::npos);
  EXPECT_NE(r.out.find("(DREKO.CFG will be used if no selection is made within 10 seconds.)"), std::string::npos);
  EXPECT_NE(r.out.find("0 seconds left."), std::string::npos);
  EXPECT_EQ(dir.Read("DREKO.CFG"), Fresh());
}

TEST(SetupRunTest, HelpScreen) {
  TempDir dir;
  SetupRun r = RunSetup(dir.path(), {"?"}, "Enter", {"DREKO_TEXT_PRESENTER=mirror"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Command Line Paramaters"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SETUPFILE - <filename> specify setup file to use"), std::string::npos);
  EXPECT_NE(r.out.find("press any key to continue"), std::string::npos);
  EXPECT_NE(r.out.find("Dreko Setup V1.10"), std::string::npos);
  EXPECT_EQ(r.out.find("KB_Startup"), std::string::npos);
  EXPECT_EQ(r.out.find("Main Menu"), std::string::npos);
  EXPECT_EQ(r.out.find("Type DREKO"), std::string::npos);
}

TEST(SetupRunTest, FailuresEndWithCodeOne) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string config;  // empty: no file
    const char* keys;
    const char* message;
  } cases[] = {
      {"text without quotes", {}, "[Setup]\nSetupVersion = \"1.10\"\n[Comm Setup]\nPlayerName = DIRED\n", "Escape",
       "DREKO.CFG line 4: [Comm Setup] PlayerName"},
      // A blank inside a key's name: no "=" after the key.
      {"line without separator", {},
       "[Setup]\r\nSetupVersion = \"1.10\"\r\n\r\n[KeyDefinitions]\r\nMove Forward = \"Up\" \"\"\r\nJump = \"A\" \"\"\r\n",
       "Escape", "No entry separator found for KeyDefinitions in DREKO.CFG\nDREKO.CFG line 5: Move Forward = \"Up\" \"\""},
      // Cut at its NUL, the header would open another section.
      {"NUL in a section's name",
       {},
       "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Comm\0Setup]\r\nPlayerName = \"Ann\"\r\n"s,
       "Escape", "NUL found in section name in file DREKO.CFG\nDREKO.CFG line 3: [Comm\\x00Setup]"},
      {"no keys left", {}, "", "", "key script exhausted"},
      {"no keyboard at all", {}, "", nullptr, "No keyboard: standard input is not a terminal"},
      {"setup file name too long", {"SETUPFILE", std::string(64, 'n')}, "", "", "is too long"},
      {"setup file name missing", {"SETUPFILE"}, "", "", "SETUPFILE needs the name"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.config.empty()) dir.Write("DREKO.CFG", c.config);
    std::vector<std::string> env = {"DREKO_TEXT_PRESENTER=terminal"};
    if (!c.keys) env.push_back("DREKO_KEYS=");
    SetupRun r = RunSetup(dir.path(), c.args, c.keys ? c.keys : "", env);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    size_t message = r.out.find(c.message);
    ASSERT_NE(message, std::string::npos) << c.name << "\n" << r.out;
    // The terminal's own screen is back before the message.
    size_t leave = r.out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << c.name;
    EXPECT_LT(leave, message) << c.name;
    EXPECT_FALSE(Exists(dir, "launch.tmp")) << c.name;
    if (!c.config.empty()) {
      EXPECT_EQ(dir.Read("DREKO.CFG"), c.config) << c.name;
    }
  }
  // A broken file ends setup before any menu shows.
  TempDir dir;
  dir.Write("DREKO.CFG", cases[0].config);
  SetupRun r = RunSetup(dir.path(), {}, "snap=menu Escape");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(Exists(dir, "menu.snap"));
}

}  // namespace

namespace {

// Setup's choice of its setup file in the folder, the keys typed from the
// script; prints the name chosen.
ChildResult ChooseSetupFile(const TempDir& dir, const char* keys) {
  return RunInChild([&] {
    ScopedChdir cd(dir.path());
    ::setenv("DREKO_TEXT_PRESENTER", "mirror", 1);
    plt::SetTimerMode(plt::TimerMode::Manual);
    plt::ResetBios();
    plt::KbdLoadScript(keys);
    StartTextMode();
    StartWindows();
    KEYBOARD_Startup();
    GetSetupFilename();
    ShutdownTextMode();
    std::printf("chosen=%s\n", setupfilename);
  });
}

// The countdown by the clock alone: one count per pass of the event pump.
TEST(SetupFileChoice, CountdownShowsEverySecond) {
  TempDir dir;
  dir.Write("a.cfg", "");
  dir.Write("b.cfg", "");
  ChildResult r = ChooseSetupFile(dir, "");
  EXPECT_EQ(r.exitCode, 0);
  size_t at = 0;
  for (int s = 9; s >= 0; s--) {
    at = r.out.find("|" + std::to_string(s) + " seconds left.\n", at);
    EXPECT_NE(at, std::string::npos) << s << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("|Using Setup file: DREKO.CFG"), std::string::npos);
  EXPECT_NE(r.out.find("chosen=DREKO.CFG\n"), std::string::npos);
}

// A file's name is listed with its control bytes shown escaped, so that it
// neither drives the terminal nor moves the screen's cursor, a character
// the screen has as its glyph, and one it has not escaped; the name chosen
// is kept as it is.
TEST(SetupFileChoice, NamesAreShownEscaped) {
  TempDir dir;
  dir.Write("\x1b[2J\b\r.cfg", "");
  dir.Write("b.cfg", "");
  dir.Write("Zo\xc3\xab.cfg", "");
  dir.Write("\xe6\x97\xa5.cfg", "");
  ChildResult r = ChooseSetupFile(dir, "a");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("|a. \\x1b[2J\\x08\\x0d.cfg\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|c. Zo\xc3\xab.cfg\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|d. \\xe6\\x97\\xa5.cfg\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|Using Setup file: \\x1b[2J\\x08\\x0d.cfg\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("chosen=\x1b[2J\b\r.cfg\n"), std::string::npos) << r.out;
}
}  // namespace

namespace {

TEST(LaunchLine, UserMapPath) {
  struct Case {
    const char* path;
    const char* level;
    std::vector<std::string> words;
  } cases[] = {
      {".\\", "", {"DREKO.EXE", "-SETUPFILE", "DREKO.CFG"}},
      {".\\", "X.MAP", {"DREKO.EXE", "-SETUPFILE", "DREKO.CFG", "-map", ".\\X.MAP"}},
      {"maps", "E1M1.MAP", {"DREKO.EXE", "-SETUPFILE", "DREKO.CFG", "-map", "maps\\E1M1.MAP"}},
  };
  SetCommandLine({"setup"});
  std::snprintf(setupfilename, sizeof setupfilename, "DREKO.CFG");
  for (const Case& c : cases) {
    std::snprintf(UserPath, sizeof UserPath, "%s", c.path);
    std::snprintf(UserLevel, sizeof UserLevel, "%s", c.level);
    EXPECT_EQ(LaunchWords("DREKO.EXE", nullptr, 0), c.words) << c.level;
  }
  UserLevel[0] = '\0';
}

// Outside names on the screen: the setup file's, a user level's in the list
// and in its field; a character the screen has as its glyph, the others
// escaped.
TEST(SetupRunTest, OutsideNamesAreShownAsTheScreenCan) {
  TempDir dir;
  ::mkdir(dir.File("maps").c_str(), 0755);
  dir.Write("maps/Zo\xc3\xab.map", "x");
  dir.Write("maps/\xe6\x97\xa5.map", "x");
  SetupRun r = RunSetup(dir.path(), {"SETUPFILE", "Zo\xc3\xab\a.cfg"},
                        "snap=main Up Up Up Enter Enter BakSpc BakSpc \"maps\" Enter Down Enter snap=list Enter "
                        "snap=level Escape Escape Down Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(dir.Read("main.snap").find("Current Filename ( Zo\xc3\xab\\x07.cfg )"), std::string::npos)
      << dir.Read("main.snap");
  std::string list = dir.Read("list.snap");
  EXPECT_NE(list.find("Zo\xc3\xab.map"), std::string::npos) << list;
  EXPECT_NE(list.find("\\xe6\\x97\\xa5.map"), std::string::npos) << list;
  EXPECT_NE(dir.Read("level.snap").find("User Level Name ( Zo\xc3\xab.map"), std::string::npos)
      << dir.Read("level.snap");
}

TEST(SetupRunTest, LongFileNameStaysInsideItsField) {
  TempDir dir;
  std::string name(40, 'n');
  SetupRun r = RunSetup(dir.path(), {"SETUPFILE", name}, "snap=main Escape Down Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string snap = dir.Read("main.snap");
  EXPECT_NE(snap.find("\u2502 Current Filename ( nnnnnnnnnnnn )  \u2502"), std::string::npos) << snap;
}

}  // namespace

namespace {

// Every controller and multiplayer menu once, then a modem game: what the
// menus set reaches DREKO.CFG and COMMIT.DAT.
TEST(SetupRunTest, ControllerAndMultiplayerMenusReachTheFiles) {
  TempDir dir;
  dir.Write("MODEM.PCK", "; test modems\nHayes Basic\nATZ\nATH0\n# fast\nFast Modem 33.6\nAT&F&C1&D2\n+++ATH\n");
  const char* const keys[] = {
      // Controls: joystick, a key, the mouse, the joystick and gamepad buttons.
      "Down Down Enter",
      "Enter Down Enter",                                    // Keyboard and Joystick
      "Down Enter Enter Q Down Right Delete Escape",         // Move_Forward Q; no Kpad2
      "Down Enter",                                          // Setup Mouse, on the left button
      "Delete Down Enter j Enter",                           // left emptied, middle Jump
      "Down Down Down Down Down Enter End snap=slider Enter",  // sensitivity 4.00
      "Down Down Enter Down Enter Escape",                   // momentary, inverted
      "Down Enter Enter r Enter Escape",                     // joystick button 1
      "Down Enter Down Down Down Down Enter snap=gamepad Escape Escape",
      "Down Enter Enter BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc BakSpc "
      "\"CTRL.EXE\" Enter Escape",
      "Down Enter Enter Enter Down Enter Down Delete Down Enter Left Enter Escape Escape",
      "Escape",
      // Network: players, socket, a macro, the name.
      "Down Enter Enter Right Right Enter",
      "Down Enter Enter \"1234\" Enter Escape",
      "Down Enter Down Enter \" Yes\" Enter Escape",
      "Down Enter BakSpc BakSpc BakSpc BakSpc BakSpc \"Ann\" Enter Escape",
      // Modem: wait for a call, the port, the modem, the phone list.
      "Down Enter Up Enter",
      "Down Down Down Enter Enter BakSpc \"3\" Enter",
      "Down Enter \"7\" Enter Enter BakSpc Enter snap=port",
      "Down Enter \"3f8\" Enter Down Enter Down Down Enter snap=speed Space Escape",
      "Down Enter Down Enter Down Enter Down Enter Down Down Down Enter \"9,\" Enter Escape",
      "Down Down Down Enter e \"Bob\" Enter \"5551234\" Enter Down e \"Eve\" Enter \"5559876\" Enter Delete Up Enter",
      "snap=modem Down Enter",
  };
  std::string script;
  for (const char* k : keys) script += std::string(k) + " ";
  SetupRun r = RunSetup(dir.path(), {}, script);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(dir.Read("launch.tmp"), "COMMIT.EXE -SETUPFILE DREKO.CFG ");
  ExpectGolden("controls-and-comm.cfg", dir.Read("DREKO.CFG"));
  ExpectGolden("commit-modem.dat", dir.Read("COMMIT.DAT"));
  EXPECT_NE(dir.Read("slider.snap").find("(   4.00)"), std::string::npos) << dir.Read("slider.snap");
  // The gamepad's buttons are the joystick's.
  EXPECT_NE(dir.Read("gamepad.snap").find("Button 1 ( RemoteBombs )"), std::string::npos) << dir.Read("gamepad.snap");
  EXPECT_NE(dir.Read("port.snap").find("IRQ Number [ Default ]"), std::string::npos) << dir.Read("port.snap");
  EXPECT_NE(dir.Read("speed.snap").find("You should not need a greater port speed for"), std::string::npos);
  EXPECT_NE(dir.Read("modem.snap").find("Phone Number ( 5551234 )"), std::string::npos) << dir.Read("modem.snap");
}

}  // namespace

namespace {

// A user level picked from its folder goes on the game's line.
TEST(SetupRunTest, UserLevelFromItsFolder) {
  TempDir dir;
  ::mkdir(dir.File("maps").c_str(), 0755);
  dir.Write("maps/mine.map", "x");
  dir.Write("maps/E1M1.MAP", "x");
  dir.Write("top.map", "x");
  // User Level; its folder "maps"; the second map; back; save and launch.
  SetupRun r = RunSetup(dir.path(), {},
                        "Up Up Up Enter Enter BakSpc BakSpc \"maps\" Enter Down Enter Down Enter snap=level Escape "
                        "Down Down Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(dir.Read("launch.tmp"), "DREKO.EXE -SETUPFILE DREKO.CFG -map maps\\mine.map ");
  EXPECT_NE(dir.Read("level.snap").find("User Level Name ( mine.map"), std::string::npos) << dir.Read("level.snap");
  EXPECT_NE(dir.Read("DREKO.CFG").find("UserPath = \"maps\"\r\n"), std::string::npos);
}

}  // namespace
