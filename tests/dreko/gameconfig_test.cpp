// The game's use of the configuration file: choosing it, reading it into the
// settings and bindings, writing it back without losing what setup put
// there, and the parental-lock password kept as a salted hash.
#include "src/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/password.h"
#include "src/controls.h"
#include "src/lib/config_keys.h"
#include "src/lib/control.h"
#include "src/lib/keyboard.h"
#include "src/lib/shown.h"
#include "src/lib/util_lib.h"
#include "src/screen.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/sound.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"

namespace {

// The folder of the game's own content, named by a macro outside this code. KitFileRoundTrip takes
// the configuration file there as its real-world input; the other fixture tests build theirs from
// text.
const std::string kContent = DREKO_CONTENT_DIR;

// The file's text with DOS line ends made plain.
std::string ReadText(const std::string& path) {
  // Binary mode hands over the bytes as they lie in the file, so the loop below decides alone what
  // happens to carriage returns. It drops each one, those inside a value too, so a test that cares
  // about them must open the file itself, as the ones for refused values do.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str(), plain;
  for (char c : text)
    if (c != '\r') plain += c;
  return plain;
}

// Binary mode again, so "\r\n" and stray control bytes in a test's text reach the file unchanged.
// An existing file of that name is replaced, not added to.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A minimal configuration as setup writes it, with extras the game does not know.
const char kSmall[] =
    "[Setup]\nSetupVersion = \"1.10\"\n\n"
    "[Screen Setup]\nScreenMode = 1\nScreenWidth = 640\nScreenHeight = 480\nSize = 2\nGamma = 3\n\n"
    "[Sound Setup]\nFXDevice = 13\nMusicDevice = 13\nFXVolume = 100\nMusicVolume = 90\n\n"
    "[KeyDefinitions]\nMove_Forward = \"\" \"W\"\nNo_Such_Function = \"Q\" \"\"\nJump = \"A\" \"\"\n\n"
    "[Controls]\n; set by hand\nControllerType = 0\nMouseButton0 = \"Weapon_Fire\"\nTurnSpeed = 92\nSomethingNew = 7\n\n"
    "[Comm Setup]\nPlayerName = \"AVERYLONGPLAYERNAMEINDEED\"\n"
    "CommbatMacro#0 = \"0123456789012345678901234567890123456789\"\n\n"
    "[Options]\nDetail = 2\nAdultContent = 1\nAdultPassword = \"OLDPW\"\n\n"
    "[Misc]\nKeepMe = \"yes\"\n";

// Holds the last message given to the error hook. It sits outside the fixture because CatchError
// is a free function with no object to store into. CatchError returns to its caller, so a test
// carries on after an error; an empty string at the end means that no error was raised.
std::string gLastError;
void CatchError(const char* message) { gLastError = message; }

// Gives each test a temporary folder as its working directory and the game's global settings and
// bindings in their reset state. A typical test writes a configuration with Read, looks at the
// globals it filled, changes some, calls WriteSetup and then examines the text of the file. The
// globals outlive a test, so SetUp must bring them back before the next one starts.
class GameConfig : public ::testing::Test {
 protected:
  // chdir_ takes its path from dir_, so dir_ has to be constructed first. Members are built in the
  // order they are declared, not in the order of this list.
  GameConfig() : chdir_(dir_.path()) {}
  void SetUp() override {
    configResetState();
    CONTROL_ResetState();
    // A UserPath that is not empty wins over the file's, so one left by an earlier test would hide
    // what the next file says.
    UserPath[0] = '\0';
    // The name has no folder, so it resolves inside the temporary directory. It is set again for
    // each test because the chooser's tests put other names here.
    std::snprintf(gOptions.setupFile, sizeof gOptions.setupFile, "DREKO.CFG");
    previousHook_ = utilSetErrorHook(CatchError);
    gLastError.clear();
  }
  void TearDown() override {
    // Leaves no test's settings behind for whatever runs next in the same process, and the line
    // after gives the error hook back to its former holder.
    configResetState();
    utilSetErrorHook(previousHook_);
  }
  // Puts the text in the default file and reads it on top of whatever the settings hold now.
  // Nothing is reset here: a second Read in one test sees the results of the first, and a test
  // that wants a fresh start must call the reset functions itself.
  void Read(const std::string& text) {
    WriteText(dir_.File("DREKO.CFG"), text);
    ReadSetupFile();
  }
  // Gives the two keys of a function as a pair of ints that compares easily with make_pair. An
  // empty slot comes out as 0: for Jump = "A" "" the pair is the code of A and 0.
  static std::pair<int, int> Keys(int f) {
    uint8_t a = 0, b = 0;
    CONTROL_GetKeyMap(f, &a, &b);
    // kControlNone is folded into 0, so a test need not care which of the two marks a free slot.
    // The price is that a key bound to code 0 looks like no key.
    return {a == kControlNone ? 0 : a, b == kControlNone ? 0 : b};
  }

  // Must stay above chdir_: construction needs the folder first, and destruction runs the other
  // way round, so chdir_ is gone before the folder it was given.
  TempDir dir_;
  ScopedChdir chdir_;
  ErrorHook previousHook_ = nullptr;
};

TEST_F(GameConfig, ReadsTheSettings) {
  Read(kSmall);
  EXPECT_EQ(ScreenMode, 1);
  EXPECT_EQ(ScreenWidth, 640);
  // Both devices stand as 13 in kSmall, and the reader turns that number into -1 rather than
  // storing it.
  EXPECT_EQ(FXDevice, -1) << "device 13 is none";
  EXPECT_EQ(MusicDevice, -1);
  EXPECT_EQ(TurnSpeed, 92);
  EXPECT_EQ(Detail, 2);
  EXPECT_EQ(AdultContent, 1);
}

// The file's UserPath is the maps' folder unless -map named a folder already.
TEST_F(GameConfig, UserPathYieldsToTheMapOptionsFolder) {
  std::string text = kSmall;
  // Replacing zero characters is an insertion: the new line goes in just before PlayerName and so
  // falls under [Comm Setup].
  text.replace(text.find("PlayerName"), 0, "UserPath = \"cfgmaps/\"\n");
  Read(text);
  EXPECT_STREQ(UserPath, "cfgmaps/");
  // Stands for a folder taken from -map. The second Read uses the same text as the first, so the
  // different outcome comes from UserPath already being filled.
  std::snprintf(UserPath, sizeof UserPath, "sub/");
  Read(text);
  EXPECT_STREQ(UserPath, "sub/");
}

TEST_F(GameConfig, KeyDefinitions) {
  Read(kSmall);
  // The line is Move_Forward = "" "W". The empty name must keep its place as the first key,
  // otherwise W would move up and the pair would read (W, 0).
  EXPECT_EQ(Keys(gamefunc_Move_Forward), std::make_pair(0, int(KB_StringToScanCode("W"))))
      << "an empty first name binds only the second key";
  EXPECT_EQ(Keys(gamefunc_Jump).first, KB_StringToScanCode("A"));
  int bound = 0;
  // Counts the functions with at least one key. The two are Move_Forward and Jump, so the check
  // also shows that functions missing from this file are left without keys after the reset.
  for (int f = 0; f < kNumGameFunctions; f++) bound += Keys(f).first != 0 || Keys(f).second != 0;
  EXPECT_EQ(bound, 2) << "the unknown function binds nothing";
}

TEST_F(GameConfig, KeyboardOnlyReadsNoMouseKeys) {
  std::string text = kSmall;
  text.replace(text.find("TurnSpeed"), 0, "MouseSensitivity = 4096\n");
  // A marker that differs from the 4096 in the file, so an untouched setting can be told from one
  // that was read.
  MouseSensitivity = 1234;
  Read(text);
  EXPECT_EQ(MouseSensitivity, 1234) << "controller type 0 has no mouse";
  // 18 is the length of "ControllerType = 0"; the text keeps its other lines, so the controller
  // type is the single difference between the two reads.
  text.replace(text.find("ControllerType = 0"), 18, "ControllerType = 1");
  Read(text);
  EXPECT_EQ(MouseSensitivity, 4096) << "with a mouse its keys are read";
}

// A mouse's buttons and axes: the first function and the first analog
// function bind like any other, an unknown analog name binds nothing.
TEST_F(GameConfig, MouseBindings) {
  std::string text = kSmall;
  // The new lines take the place of the 18 characters of "ControllerType = 0" and so stay inside
  // [Controls]. MouseButton0 = "Weapon_Fire" further down comes from kSmall and is checked along
  // with them.
  text.replace(text.find("ControllerType = 0"), 18,
               "ControllerType = 1\nMouseButton1 = \"Move_Forward\"\nMouseButtonClicked2 = \"Jump\"\n"
               "MouseAnalogAxes0 = \"analog_turning\"\nMouseAnalogAxes1 = \"analog_bending\"\n"
               "MouseDigitalAxes0_0 = \"Turn_Left\"\nMouseDigitalAxes1_1 = \"Move_Forward\"\n"
               "MouseButton3 = \"Jump\"\nMouseAnalogScale1 = 32768");
  Read(text);
  // Weapon_Fire, Move_Forward and analog_turning guard against a lookup that takes the first entry
  // of a table for "not found": index 0 is a valid answer, and kControlNone is the one that means
  // nothing is bound.
  EXPECT_EQ(CONTROL_ButtonMapping[0].singleclicked, gamefunc_Weapon_Fire);
  EXPECT_EQ(CONTROL_ButtonMapping[1].singleclicked, gamefunc_Move_Forward);
  EXPECT_EQ(CONTROL_ButtonMapping[2].doubleclicked, gamefunc_Jump);
  // Button 2 has a clicked binding and no plain one. The two slots are filled separately, so the
  // plain slot stays empty.
  EXPECT_EQ(CONTROL_ButtonMapping[2].singleclicked, kControlNone);
  EXPECT_EQ(CONTROL_ButtonMapping[3].singleclicked, kControlNone) << "a mouse has three buttons";
  EXPECT_EQ(CONTROL_AxisMapping[0].analog, analog_turning);
  EXPECT_EQ(CONTROL_AxisMapping[1].analog, kControlNone) << "an unknown analog function";
  // The number after the underscore does not match the field's: MouseDigitalAxes0_0 fills digital2
  // of axis 0, and MouseDigitalAxes1_1 fills digital1 of axis 1. Swapping the fields would reverse
  // the directions in existing files.
  EXPECT_EQ(CONTROL_AxisMapping[0].digital2, gamefunc_Turn_Left);
  EXPECT_EQ(CONTROL_AxisMapping[1].digital1, gamefunc_Move_Forward);
  // Axis 0 has no scale in the text and keeps the default 0x10000, which is 65536; axis 1 takes
  // the 32768 written for it, half of that.
  EXPECT_EQ(CONTROL_AxisScale[0], 0x10000);
  EXPECT_EQ(CONTROL_AxisScale[1], 32768);
}

TEST_F(GameConfig, OverlongTextsAreCut) {
  Read(kSmall);
  // 25 characters come in and 11 stay. Cutting is for texts that fit the reader's own limit but
  // not the game's field; a text over 80 characters is refused whole, as a later test shows.
  EXPECT_EQ(std::string(PlayerName), "AVERYLONGPL");
  // The macro in the file has 40 characters, of which the first 33 are kept.
  EXPECT_EQ(std::string(CommbatMacro[0]), std::string("0123456789012345678901234567890123456789").substr(0, 33));
  EXPECT_EQ(std::string(CommbatMacro[1]), "Is that gasoline I smell?") << "unset macros keep their defaults";
}

// The message sends the user to the setup program by its installed name.
TEST_F(GameConfig, MissingFileIsAnError) {
  // No file was written, so the temporary folder is empty. The hook returns instead of ending the
  // program, which lets the test compare the whole message, line break and indent included.
  ReadSetupFile();
  EXPECT_EQ(gLastError, "ReadSetup: DREKO.CFG does not exist\n           Please run setup\n");
}

TEST_F(GameConfig, WriteBackKeepsWhatTheGameDoesNotKnow) {
  Read(kSmall);
  // Two settings change so that the written file shows new values beside kept ones; ScreenWidth
  // stays at 640 and is checked as the unchanged case.
  TurnSpeed = 100;
  Detail = 4;
  WriteSetup();
  std::string text = ReadText(dir_.File("DREKO.CFG"));
  EXPECT_NE(text.find("[Controls]\n; set by hand\nControllerType = 0\n"), std::string::npos) << "comments stay\n"
                                                                                           << text;
  EXPECT_NE(text.find("SetupVersion = \"1.10\""), std::string::npos);
  EXPECT_NE(text.find("SomethingNew = 7"), std::string::npos);
  EXPECT_NE(text.find("[Misc]\nKeepMe = \"yes\""), std::string::npos);
  EXPECT_NE(text.find("TurnSpeed = 100"), std::string::npos);
  EXPECT_NE(text.find("Detail = 4"), std::string::npos);
  EXPECT_NE(text.find("ScreenWidth = 640"), std::string::npos);
  // Each function gets a line in the file, even those kSmall does not mention. The line break
  // before the name and the " = " after it tie the match to a whole key, so a name that is part of
  // a longer one does not count.
  for (int f = 0; f < kNumGameFunctions; f++)
    EXPECT_NE(text.find(std::string("\n") + gamefunctions[f] + " = "), std::string::npos) << gamefunctions[f];
  EXPECT_EQ(text.find("OLDPW"), std::string::npos) << "the old clear password is gone";
}

TEST_F(GameConfig, KitFileRoundTrip) {
  // ReadText removes the carriage returns, so the copy that Read puts in the temporary folder has
  // plain line ends. The original is left alone.
  std::string kit = ReadText(kContent + "/DREKO.CFG");
  ASSERT_FALSE(kit.empty());
  Read(kit);
  int32_t fxVolume = FXVolume;
  auto jump = Keys(gamefunc_Jump);
  WriteSetup();
  // Without these resets the values checked below could simply be the ones still in memory from
  // the first read. After them, the volume and the Jump keys can come from the saved file.
  configResetState();
  CONTROL_ResetState();
  ReadSetupFile();
  EXPECT_EQ(FXVolume, fxVolume);
  EXPECT_EQ(Keys(gamefunc_Jump), jump);
  WriteSetup();
  // The text kept for comparison is the game's own output, not the kit's file, because writing may
  // respell a value or add lines. From here on, reading and writing must settle: one more round
  // gives the same bytes.
  std::string once = ReadText(dir_.File("DREKO.CFG"));
  ReadSetupFile();
  WriteSetup();
  EXPECT_EQ(ReadText(dir_.File("DREKO.CFG")), once) << "a second round changes nothing";
}

// Every value the reader cannot use (a control byte in a number, a key
// binding or a text, a carriage return or NUL among them, or after the
// closing quote of a binding or a text, a quote inside a key or a text, a
// text over 80 characters, a key name no key has) leaves the game its default with a word on
// standard error, and the line stays in the file as it was, though the game
// writes the key.
// The password's key is named once in a file: each of its refused forms
// gets a round of its own (a hash is longer than 80 characters, a password
// in the clear is not).
TEST_F(GameConfig, ValuesTheReaderRefusesKeepTheirDefaultsAndTheirLines) {
  using namespace std::string_literals;
  // Each entry pairs a value for AdultPassword with the end of its expected message. The length
  // decides which refusal applies: 81 characters in quotes make a line of 99 bytes, which passes
  // the line limit of 125 and fails the text limit of 80, while 150 characters make 168 bytes and
  // fail on the line. A NUL inside a literal needs the s suffix, since a plain C string would end
  // there.
  const struct {
    std::string value;
    std::string message;
  } kPasswords[] = {
      {"\"" + std::string(150, 'p') + "\"", "\"ppp"},
      {"\"se\x01t\"", "\"se\\x01t\" holds the control byte \\x01; it is not used\n"},
      {"\"se\rt\"", "\"se\\x0dt\" holds the control byte \\x0d; it is not used\n"},
      {"\"se\0t\""s, "\"se\\x00t\" holds the control byte \\x00; it is not used\n"},
      {"se\x1bt", "se\\x1bt holds the control byte \\x1b; it is not used\n"},
      {"\"" + std::string(81, 'q') + "\"",
       "\"" + std::string(81, 'q') + "\" is longer than 80 characters; it is not used\n"},
      {"\"se\"t\"", "\"se\"t\" holds a quote inside its text; it is not used\n"},
  };
  for (const auto& password : kPasswords) {
    SCOPED_TRACE(ShownName(password.value));
    // SetUp ran once for the whole test, but the loop reads a new file in each round. Resetting
    // here clears the previous round's values, among them the TurnSpeed of 100 set near its end.
    configResetState();
    CONTROL_ResetState();
    // The order matters: the text below picks these lines by index to put them under the right
    // section, and the expected messages name their line numbers. Literals such as "1\x01" "2" are
    // split because \x takes in as many hexadecimal digits as follow, so "\x012" would be one
    // escape.
    const std::string kRefused[] = {
        "Gamma = 1\x01" "2",
        "MouseSensitivity = 4096\r7",
        "Move_Forward = \"U\x01p\" \"W\"",
        "Jump = \"Q\" \"\0\""s,
        "PlayerName = \"DI\rRED\"",
        "CommbatMacro#0 = \"" + std::string(81, 'm') + "\"",
        // Lines longer than a line of the file holds.
        "Turn_Right = \"" + std::string(150, 'r') + "\" \"\"",
        "AdultPassword = " + password.value,
        // A control byte after the closing quote: a tab, another byte, a
        // tab before a comment.
        "Move_Backward = \"S\" \"X\"\t ",
        "Aim_Up = \"Q\" \"\"\x1b[0m",
        "Look_Up = \"Up\" \"KPad8\"\t; mine",
        "RTSName = \"MINE.RTS\"\t ",
        "CommbatMacro#1 = \"Hi\" \x01!",
        "CommbatMacro#2 = \"Hello\"\t; mine",
        // A quote inside a key or a text.
        "Strafe = \"U\"p\" \"Kpad8\"",
        "CommbatMacro#3 = \"DI\"RED\"",
        // A control byte between the keys, where only blanks may be.
        "Aim_Down = \"Q\"\x01\"W\"",
        "Look_Down = \"Q\"\0\"W\""s,
        "Crouch = \"Q\" \r \"W\"",
        // A key name no key has, in either place; N/A is code 0, no key.
        "Strafe_Left = \"Spce\" \"\"",
        "Strafe_Right = \"\" \"A\xe9\"",
        "Run = \"N/A\" \"RShift\"",
    };
    std::string text =
        "[Screen Setup]\r\n" + kRefused[0] + "\r\nSize = 3\r\n[Controls]\r\nControllerType = 1\r\n" + kRefused[1] +
        "\r\nTurnSpeed = 80\r\n[KeyDefinitions]\r\n" + kRefused[2] + "\r\n" + kRefused[3] +
        "\r\nTurn_Left = \"Z\" \"\"\r\n[Comm Setup]\r\n" + kRefused[4] + "\r\n" + kRefused[5] +
        "\r\n[KeyDefinitions]\r\n" + kRefused[6] + "\r\n[Options]\r\n" + kRefused[7] + "\r\n[KeyDefinitions]\r\n" +
        kRefused[8] + "\r\n" + kRefused[9] + "\r\n" + kRefused[10] + "\r\n[Comm Setup]\r\n" + kRefused[11] + "\r\n" +
        kRefused[12] + "\r\n" + kRefused[13] + "\r\n[KeyDefinitions]\r\n" + kRefused[14] + "\r\n[Comm Setup]\r\n" +
        kRefused[15] + "\r\n[KeyDefinitions]\r\n" + kRefused[16] + "\r\n" + kRefused[17] + "\r\n" + kRefused[18] +
        "\r\n" + kRefused[19] + "\r\n" + kRefused[20] + "\r\n" + kRefused[21] + "\r\n";
    // Gives the setting a known value that none of the digits in the refused "1\x01" "2" could
    // produce, so any partial reading would show.
    gGamma = 0;
    // Captured around the read alone, so the count of messages further down is not disturbed by
    // anything the write-back prints.
    testing::internal::CaptureStderr();
    Read(text);
    std::string messages = testing::internal::GetCapturedStderr();
    // Refused values are reported on standard error and do not go through the error hook; the game
    // can start with such a file.
    EXPECT_EQ(gLastError, "");
    EXPECT_EQ(gGamma, 0);
    EXPECT_EQ(gViewSize, 3) << "the rest of the file is read";
    EXPECT_EQ(CONTROL_GetMouseSensitivity(), 32768);
    EXPECT_EQ(TurnSpeed, 80);
    // A binding is refused as a whole. The second key of this line, "W", is a good name, yet both
    // slots keep their defaults rather than mixing an old key with a new one.
    EXPECT_EQ(Keys(gamefunc_Move_Forward),
              std::make_pair(int(KB_StringToScanCode("Up")), int(KB_StringToScanCode("Kpad8"))));
    EXPECT_EQ(Keys(gamefunc_Jump), std::make_pair(int(KB_StringToScanCode("A")), int(KB_StringToScanCode("/"))));
    EXPECT_EQ(Keys(gamefunc_Turn_Left), std::make_pair(int(KB_StringToScanCode("Z")), 0));
    EXPECT_EQ(Keys(gamefunc_Turn_Right),
              std::make_pair(int(KB_StringToScanCode("Right")), int(KB_StringToScanCode("KPad6"))));
    // A refused password must not leave a lock behind: none is set, as if the line were absent.
    EXPECT_FALSE(adultPasswordSet()) << adultPasswordStored();
    EXPECT_STREQ(PlayerName, "DIRED");
    EXPECT_STREQ(CommbatMacro[0], "I love the smell of napalm...");
    EXPECT_EQ(Keys(gamefunc_Move_Backward),
              std::make_pair(int(KB_StringToScanCode("Down")), int(KB_StringToScanCode("Kpad2"))));
    EXPECT_EQ(Keys(gamefunc_Aim_Up),
              std::make_pair(int(KB_StringToScanCode("Home")), int(KB_StringToScanCode("KPad7"))));
    EXPECT_EQ(Keys(gamefunc_Look_Up),
              std::make_pair(int(KB_StringToScanCode("PgUp")), int(KB_StringToScanCode("Kpad9"))));
    EXPECT_STREQ(RTSName, "DREKO.RTS");
    EXPECT_STREQ(CommbatMacro[1], "Is that gasoline I smell?");
    EXPECT_STREQ(CommbatMacro[2], "Ta da!");
    EXPECT_EQ(Keys(gamefunc_Strafe),
              std::make_pair(int(KB_StringToScanCode("LAlt")), int(KB_StringToScanCode("RAlt"))));
    EXPECT_STREQ(CommbatMacro[3], "Who wants some, huh? Who's next?");
    EXPECT_EQ(Keys(gamefunc_Aim_Down),
              std::make_pair(int(KB_StringToScanCode("End")), int(KB_StringToScanCode("Kpad1"))));
    EXPECT_EQ(Keys(gamefunc_Look_Down),
              std::make_pair(int(KB_StringToScanCode("PgDn")), int(KB_StringToScanCode("Kpad3"))));
    EXPECT_EQ(Keys(gamefunc_Crouch), std::make_pair(int(KB_StringToScanCode("Z")), 0));
    EXPECT_EQ(Keys(gamefunc_Strafe_Left), std::make_pair(int(KB_StringToScanCode(",")), 0));
    EXPECT_EQ(Keys(gamefunc_Strafe_Right), std::make_pair(int(KB_StringToScanCode(".")), 0));
    // The first key tells the cases apart. Had "N/A" been taken as code 0, the pair would be 0 and
    // RShift; the default has LShift in front.
    EXPECT_EQ(Keys(gamefunc_Run),
              std::make_pair(int(KB_StringToScanCode("LShift")), int(KB_StringToScanCode("RShift"))));
    // Fragments to be found in the messages: file, line number, section, key and the value with
    // its control bytes escaped. Turn_Right has two fragments because a long value is cut short
    // with dots in the message, so its start and its end are looked for separately.
    for (const std::string& line :
         {"DREKO.CFG line 2: [Screen Setup] Gamma: 1\\x012 holds the control byte \\x01"s,
          "DREKO.CFG line 6: [Controls] MouseSensitivity: 4096\\x0d7 holds the control byte \\x0d"s,
          "DREKO.CFG line 9: [KeyDefinitions] Move_Forward: \"U\\x01p\" \"W\" holds the control byte"s,
          "DREKO.CFG line 10: [KeyDefinitions] Jump: \"Q\" \"\\x00\" holds the control byte \\x00"s,
          "DREKO.CFG line 13: [Comm Setup] PlayerName: \"DI\\x0dRED\" holds the control byte \\x0d"s,
          "DREKO.CFG line 14: [Comm Setup] CommbatMacro#0: \"mmm"s,
          "DREKO.CFG line 16: [KeyDefinitions] Turn_Right: \"rrr"s,
          "rrr... is on a line longer than 125 bytes; it is not used\n"s,
          "DREKO.CFG line 18: [Options] AdultPassword: " + password.message,
          "DREKO.CFG line 20: [KeyDefinitions] Move_Backward: \"S\" \"X\"\\x09  holds the control byte \\x09"s,
          "DREKO.CFG line 21: [KeyDefinitions] Aim_Up: \"Q\" \"\"\\x1b[0m holds the control byte \\x1b"s,
          "DREKO.CFG line 22: [KeyDefinitions] Look_Up: \"Up\" \"KPad8\"\\x09; mine holds the control byte \\x09"s,
          "DREKO.CFG line 24: [Comm Setup] RTSName: \"MINE.RTS\"\\x09  holds the control byte \\x09"s,
          "DREKO.CFG line 25: [Comm Setup] CommbatMacro#1: \"Hi\" \\x01! holds the control byte \\x01"s,
          "DREKO.CFG line 26: [Comm Setup] CommbatMacro#2: \"Hello\"\\x09; mine holds the control byte \\x09"s,
          "DREKO.CFG line 28: [KeyDefinitions] Strafe: \"U\"p\" \"Kpad8\" holds a quote inside a key name"s,
          "DREKO.CFG line 30: [Comm Setup] CommbatMacro#3: \"DI\"RED\" holds a quote inside its text"s,
          "DREKO.CFG line 32: [KeyDefinitions] Aim_Down: \"Q\"\\x01\"W\" holds the control byte \\x01"s,
          "DREKO.CFG line 33: [KeyDefinitions] Look_Down: \"Q\"\\x00\"W\" holds the control byte \\x00"s,
          "DREKO.CFG line 34: [KeyDefinitions] Crouch: \"Q\" \\x0d \"W\" holds the control byte \\x0d"s,
          "DREKO.CFG line 35: [KeyDefinitions] Strafe_Left: \"Spce\" \"\" holds \"Spce\", which names no key"s,
          "DREKO.CFG line 36: [KeyDefinitions] Strafe_Right: \"\" \"A\\xe9\" holds \"A\\xe9\", which names no key"s,
          "DREKO.CFG line 37: [KeyDefinitions] Run: \"N/A\" \"RShift\" holds \"N/A\", which names no key"s})
      EXPECT_NE(messages.find(line), std::string::npos) << line << "\n" << messages;
    // One message for each of the 22 refused lines. This also shows that a line break never comes
    // from a value itself and that the good lines between them cause no complaint.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 22) << messages;
    // One real change proves that the file was rewritten; otherwise the refused lines could have
    // survived because nothing was saved.
    TurnSpeed = 100;
    WriteSetup();
    // Read as raw bytes, since ReadText would strip the carriage returns that some of these lines
    // contain and that end each line.
    std::ifstream in(dir_.File("DREKO.CFG"), std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line break in front and the "\r\n" behind pin the complete line, so trailing blanks and
    // bytes after the closing quote have to survive as well.
    for (const std::string& line : kRefused)
      EXPECT_NE(saved.find("\n" + line + "\r\n"), std::string::npos) << "kept: " << ShownName(line);
    // Lines the game does rewrite keep the line ends the file came with.
    EXPECT_NE(saved.find("\nTurnSpeed = 100\r\n"), std::string::npos) << ShownName(saved);
    EXPECT_NE(saved.find("\nTurn_Left = \"Z\" \"\"\r\n"), std::string::npos) << ShownName(saved);
  }
}

// A value the reader would take only in part (more than a number, a text
// where a number is wanted, more than blanks and a comment after a blank
// after the last closing quote of a text or a binding, more than blanks
// between a binding's keys) is refused as any value it cannot use: the
// game keeps what it had, with a word on standard error, and its write-back
// keeps the line byte for byte, blanks and all, though it writes the key.
TEST_F(GameConfig, AValueTakenOnlyInPartIsRefusedAndItsLineKeptAsWritten) {
  // The values held before the read are remembered and compared afterwards, so the test does not
  // depend on what the defaults are.
  const int32_t size = gViewSize, turn = TurnSpeed, detail = Detail, autoRun = AutoRun, count = MessageCount;
  const int32_t fx = FXVolume, music = MusicVolume, cd = CDVolume, time = MessageTime;
  const auto up = KB_StringToScanCode("Up"), kpad8 = KB_StringToScanCode("Kpad8");
  const struct {
    const char* section;
    std::string line;
    std::string message;
  } kCases[] = {
      {"Screen Setup", "Gamma=3.5e2", "Gamma: 3.5e2 holds more than a number"},
      {"Screen Setup", "Size = 320x", "Size: 320x holds more than a number"},
      {"Controls", "MouseSensitivity   =  \"320\"   ", "MouseSensitivity: \"320\"    is not a number"},
      {"Controls", "TurnSpeed = 92 x", "TurnSpeed: 92 x holds more than a number"},
      {"Options", "Detail = ~5", "Detail: ~5 holds more than a number"},
      {"Options", "AutoRun = 1;mine", "AutoRun: 1;mine holds more than a number"},
      {"Options", "MessageCount = 0x", "MessageCount: 0x is not a number"},
      // After 0x only hexadecimal digits, after a sign only decimal ones.
      {"Sound Setup", "FXVolume = 0x 5", "FXVolume: 0x 5 is not a number"},
      {"Sound Setup", "MusicVolume = 0x-5", "MusicVolume: 0x-5 is not a number"},
      {"Sound Setup", "CDVolume = +-5", "CDVolume: +-5 is not a number"},
      {"Options", "MessageTime = 0x0x5", "MessageTime: 0x0x5 holds more than a number"},
      {"KeyDefinitions", "Move_Forward = \"Up\" \"Kp\" ad8\"",
       "Move_Forward: \"Up\" \"Kp\" ad8\" holds more than two key names"},
      {"KeyDefinitions", "Jump = \"J\" \"\" \"X\"", "Jump: \"J\" \"\" \"X\" holds more than two key names"},
      {"KeyDefinitions", "Crouch = \"C\" or \"V\"", "Crouch: \"C\" or \"V\" is not two key names"},
      {"Comm Setup", "PlayerName = \"DIREK\" \"X\"", "PlayerName: \"DIREK\" \"X\" holds more than its text"},
      {"Comm Setup", "CommbatMacro#0 = \"Hi\" there", "CommbatMacro#0: \"Hi\" there holds more than its text"},
  };
  std::string text = "[Controls]\r\nControllerType = 1\r\n";
  // Each case brings its own section header, so cases can be added in any order without regard to
  // their neighbours.
  for (const auto& c : kCases) text += "[" + std::string(c.section) + "]\r\n" + c.line + "\r\n";
  gGamma = 0;
  testing::internal::CaptureStderr();
  Read(text);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gLastError, "");
  // The "] " ends the section's name in the message, which ties the match to the start of the key;
  // file name and line number are left out here, so the table can grow freely.
  for (const auto& c : kCases)
    EXPECT_NE(messages.find("] " + c.message + "; it is not used\n"), std::string::npos) << c.message << "\n"
                                                                                         << messages;
  // ssize gives a signed count, matching the signed result of std::count. More messages than cases
  // would mean that a line was reported twice or a good one refused.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), std::ssize(kCases)) << messages;
  EXPECT_EQ(gGamma, 0);
  EXPECT_EQ(CONTROL_GetMouseSensitivity(), 32768);
  EXPECT_STREQ(PlayerName, "DIRED");
  EXPECT_STREQ(CommbatMacro[0], "I love the smell of napalm...");
  EXPECT_EQ(gViewSize, size);
  EXPECT_EQ(TurnSpeed, turn);
  EXPECT_EQ(Detail, detail);
  EXPECT_EQ(AutoRun, autoRun);
  EXPECT_EQ(MessageCount, count);
  EXPECT_EQ(FXVolume, fx);
  EXPECT_EQ(MusicVolume, music);
  EXPECT_EQ(CDVolume, cd);
  EXPECT_EQ(MessageTime, time);
  EXPECT_EQ(Keys(gamefunc_Move_Forward), std::make_pair(int(up), int(kpad8)));
  EXPECT_EQ(Keys(gamefunc_Jump), std::make_pair(int(KB_StringToScanCode("A")), int(KB_StringToScanCode("/"))));
  EXPECT_EQ(Keys(gamefunc_Crouch), std::make_pair(int(KB_StringToScanCode("Z")), 0));
  WriteSetup();
  std::ifstream in(dir_.File("DREKO.CFG"), std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The comparison is with the line exactly as it was written, including the uneven blanks around
  // the equals sign of MouseSensitivity, where a rewritten line would have the plain " = ".
  for (const auto& c : kCases)
    EXPECT_NE(saved.find("\n" + c.line + "\r\n"), std::string::npos) << "kept: " << c.line << "\n" << saved;
}

// Every kind of value the game reads is taken as it was: numbers negative
// and hexadecimal, bindings of one key, two or none, texts empty or not, a
// key name that is a ';', the password; blanks and a comment after a blank
// follow any of them, and the write-back keeps the comment after the value
// it writes.
TEST_F(GameConfig, WholeValuesAreTakenAndACommentAfterABlankStays) {
  using namespace std::string_literals;
  // The saved column shows the form the game writes: one blank on both sides of the equals sign,
  // numbers in decimal, so 0x2000 becomes 8192, and blanks at the end dropped unless a comment
  // follows. A semicolon inside quotes is a key's name, and a tab between two keys counts as a
  // blank.
  const struct {
    const char* section;
    std::string line;
    std::string saved;  // the line written back
  } kCases[] = {
      {"Screen Setup", "Size = 5 ; mine", "Size = 5 ; mine"},
      {"Screen Setup", "Gamma=2", "Gamma = 2"},
      {"Controls", "TurnSpeed = -40   ", "TurnSpeed = -40"},
      {"Controls", "MouseSensitivity = 0x2000 ; hex", "MouseSensitivity = 8192 ; hex"},
      {"KeyDefinitions", "Move_Forward = \"W\" \"KPad8\" ; mine", "Move_Forward = \"W\" \"KPad8\" ; mine"},
      {"KeyDefinitions", "Move_Backward = \"\" \"\"", "Move_Backward = \"\" \"\""},
      {"KeyDefinitions", "Jump = \"\" \"/\"", "Jump = \"\" \"/\""},
      {"KeyDefinitions", "Aim_Center = \";\"\t\"\" ;", "Aim_Center = \";\" \"\" ;"},
      // Key names are taken without regard to case, and written as the game spells them.
      {"KeyDefinitions", "Open = \"kpdent\" \"SPACE\"", "Open = \"KpdEnt\" \"Space\""},
      {"Comm Setup", "PlayerName = \"Ann\" ; mine", "PlayerName = \"Ann\" ; mine"},
      {"Comm Setup", "CommbatMacro#4 = \"\"", "CommbatMacro#4 = \"\""},
      {"Options", "Detail = 3 ;", "Detail = 3 ;"},
      {"Options", "AutoRun = 0", "AutoRun = 0"},
      {"Options", "AdultPassword = \"OLDPW\"   ; mine", ""},
  };
  std::string text = "[Controls]\r\nControllerType = 1\r\n";
  for (const auto& c : kCases) text += "[" + std::string(c.section) + "]\r\n" + c.line + "\r\n";
  // Set to the opposite of the file's AutoRun = 0, so the 0 found afterwards must have been read.
  AutoRun = 1;
  testing::internal::CaptureStderr();
  Read(text);
  // Good values, whatever their spelling, cause no message at all.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gViewSize, 5);
  EXPECT_EQ(gGamma, 2);
  EXPECT_EQ(TurnSpeed, -40);
  EXPECT_EQ(CONTROL_GetMouseSensitivity(), 8192);
  EXPECT_EQ(Keys(gamefunc_Move_Forward),
            std::make_pair(int(KB_StringToScanCode("W")), int(KB_StringToScanCode("Kpad8"))));
  EXPECT_EQ(Keys(gamefunc_Move_Backward), std::make_pair(0, 0));
  EXPECT_EQ(Keys(gamefunc_Jump), std::make_pair(0, int(KB_StringToScanCode("/"))));
  EXPECT_EQ(Keys(gamefunc_Aim_Center), std::make_pair(int(KB_StringToScanCode(";")), 0));
  EXPECT_EQ(Keys(gamefunc_Open),
            std::make_pair(int(KB_StringToScanCode("KpdEnt")), int(KB_StringToScanCode("Space"))));
  EXPECT_STREQ(PlayerName, "Ann");
  // An empty text is a value of its own: the macro becomes empty instead of falling back to a
  // default.
  EXPECT_STREQ(CommbatMacro[4], "");
  EXPECT_EQ(Detail, 3);
  EXPECT_EQ(AutoRun, 0);
  EXPECT_TRUE(adultPasswordMatches("OLDPW"));
  // The write comes before adultPasswordStored is asked, so the expected line below is built from
  // the form of the password that went into the file.
  WriteSetup();
  std::string saved = ReadText(dir_.File("DREKO.CFG"));
  // The password in the clear is written as its hash.
  const std::string password = "AdultPassword = \""s + adultPasswordStored() + "\"   ; mine";
  for (const auto& c : kCases) {
    // An empty saved column marks the password, whose hash cannot be written into a table because
    // its salt differs from run to run.
    std::string line = c.saved.empty() ? password : c.saved;
    EXPECT_NE(saved.find("\n" + line + "\n"), std::string::npos) << line << "\n" << saved;
  }
}

// A value the player changes is written over the line the reader refused
// for it, whatever the reason, so the next start reads it without a word;
// a refused line whose value the player left alone stays as it was.
TEST_F(GameConfig, AChangedValueIsWrittenOverItsRefusedLine) {
  using namespace std::string_literals;
  // Each entry holds a line to be refused, the change a player would make afterwards and the line
  // expected in its place. The lambdas capture nothing, which lets them be stored as plain
  // function pointers; they work on the game's globals. The Gamma line has a value of 1 after its
  // zeros, but is refused for being longer than 125 bytes.
  const struct {
    const char* section;
    std::string refused;
    void (*change)();
    std::string written;  // "" for the password, whose hash is new each time
  } kChanged[] = {
      {"Screen Setup", "Size = 3\t; a note", [] { gViewSize = 5; }, "Size = 5"},
      {"Screen Setup", "Gamma = " + std::string(130, '0') + "1", [] { gGamma = 2; }, "Gamma = 2"},
      {"Controls", "MouseSensitivity = 4096\r7", [] { CONTROL_SetMouseSensitivity(8192); },
       "MouseSensitivity = 8192"},
      {"KeyDefinitions", "Jump = \"Q\" \"\0\""s, [] { CONTROL_MapKey(gamefunc_Jump, KB_StringToScanCode("J"), 0); },
       "Jump = \"J\" \"\""},
      {"KeyDefinitions", "Look_Up = \"Up\" \"KPad8\"\t; mine",
       [] { CONTROL_MapKey(gamefunc_Look_Up, KB_StringToScanCode("L"), 0); }, "Look_Up = \"L\" \"\""},
      {"KeyDefinitions", "Strafe = \"U\"p\" \"Kpad8\"",
       [] { CONTROL_MapKey(gamefunc_Strafe, KB_StringToScanCode("S"), 0); }, "Strafe = \"S\" \"\""},
      {"Options", "AutoRun = 1\x01" "1", [] { AutoRun = !AutoRun; }, "AutoRun = 0"},
      {"Options", "AdultPassword = \"se\x01t\"", [] { adultPasswordChange("new"); }, ""},
  };
  // \x7f is refused like the control bytes below the blank. No entry in the table changes Detail,
  // so this line is the one that must outlast the write.
  const std::string kUnchanged = "Detail = 2\x7f";
  std::string text = "[Controls]\r\nControllerType = 1\r\n[Options]\r\n" + kUnchanged + "\r\n";
  for (const auto& c : kChanged) text += "[" + std::string(c.section) + "]\r\n" + c.refused + "\r\n";
  testing::internal::CaptureStderr();
  Read(text);
  std::string messages = testing::internal::GetCapturedStderr();
  // One message for each of the eight lines in the table and one more for Detail.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), std::size(kChanged) + 1) << messages;
  // Taken after the refusal and compared again at the very end: reading the same refused line a
  // second time must leave the same value.
  int32_t detail = Detail;
  // The changes have to come after the read and before the write, since the writer tells a line to
  // replace from a line to keep by whether the setting was changed.
  for (const auto& c : kChanged) c.change();
  WriteSetup();
  std::string saved = ReadText(dir_.File("DREKO.CFG"));
  std::string password = "AdultPassword = \""s + adultPasswordStored() + "\"";
  for (const auto& c : kChanged) {
    std::string line = c.written.empty() ? password : c.written;
    EXPECT_NE(saved.find("\n" + line + "\n"), std::string::npos) << line << "\n" << ShownName(saved);
    EXPECT_EQ(saved.find(c.refused), std::string::npos) << ShownName(c.refused);
  }
  EXPECT_NE(saved.find("\n" + kUnchanged + "\n"), std::string::npos) << "left alone: " << ShownName(saved);

  // Plays the part of the next start of the game: with the state reset, the values checked below
  // have to come from the saved file.
  configResetState();
  CONTROL_ResetState();
  testing::internal::CaptureStderr();
  ReadSetupFile();
  messages = testing::internal::GetCapturedStderr();
  // Eight of the nine complaints are gone because their lines were replaced; Detail's remains, as
  // its line was kept.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  EXPECT_NE(messages.find("[Options] Detail: 2\\x7f holds the control byte \\x7f; it is not used\n"), std::string::npos)
      << messages;
  EXPECT_EQ(gViewSize, 5);
  EXPECT_EQ(gGamma, 2);
  EXPECT_EQ(CONTROL_GetMouseSensitivity(), 8192);
  EXPECT_EQ(Keys(gamefunc_Jump), std::make_pair(int(KB_StringToScanCode("J")), 0));
  EXPECT_EQ(Keys(gamefunc_Look_Up), std::make_pair(int(KB_StringToScanCode("L")), 0));
  EXPECT_EQ(Keys(gamefunc_Strafe), std::make_pair(int(KB_StringToScanCode("S")), 0));
  EXPECT_EQ(AutoRun, 0);
  EXPECT_TRUE(adultPasswordMatches("new"));
  EXPECT_EQ(Detail, detail);
}

// The parental lock's own save writes a new password over a refused line
// at once, and leaves the refused line of a setting the player kept.
TEST_F(GameConfig, TheLocksSaveWritesANewPasswordOverItsRefusedLine) {
  // Hides the content folder of the same name within this test. The literal is split so that the
  // second 1 is not taken as part of the hexadecimal escape.
  const std::string kContent = "AdultContent = 1\x01" "1";
  testing::internal::CaptureStderr();
  Read("[Options]\r\n" + kContent + "\r\nAdultPassword = \"se\rt\"\r\n");
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
  // The refused line must leave no password set before a new one is chosen; stopping here keeps
  // the later checks from passing or failing for another reason.
  ASSERT_FALSE(adultPasswordSet());
  ASSERT_TRUE(adultPasswordChange("new"));
  // Saves through the lock's own path instead of WriteSetup. That path must follow the same rule:
  // a changed value replaces its refused line, and an unchanged one leaves the line alone.
  WriteAdultSettings();
  std::string saved = ReadText(dir_.File("DREKO.CFG"));
  EXPECT_NE(saved.find("\nAdultPassword = \"" + std::string(adultPasswordStored()) + "\"\n"), std::string::npos)
      << ShownName(saved);
  EXPECT_NE(saved.find("\n" + kContent + "\n"), std::string::npos) << ShownName(saved);
}

TEST_F(GameConfig, LegacyPasswordIsAcceptedOnceThenHashed) {
  Read(kSmall);
  // At this point the password is still the clear text from the file. It is compared with regard
  // to case, as the next line shows.
  EXPECT_TRUE(adultPasswordMatches("OLDPW"));
  EXPECT_FALSE(adultPasswordMatches("oldpw"));
  WriteAdultSettings();
  std::string text = ReadText(dir_.File("DREKO.CFG"));
  EXPECT_EQ(text.find("OLDPW"), std::string::npos);
  // Forgets the password in memory, so the checks that follow work with what WriteAdultSettings
  // put in the file.
  configResetState();
  ReadSetupFile();
  // Asserted before the password is tried, because a clear text would match "OLDPW" too and prove
  // nothing about the hash.
  ASSERT_TRUE(plt::PasswordIsHash(adultPasswordStored()));
  EXPECT_TRUE(adultPasswordMatches("OLDPW")) << "the hash still takes the old password";
  EXPECT_FALSE(adultPasswordMatches("OLDPX"));
}

TEST(PasswordHash, SaltedAndChecked) {
  std::string a, b;
  ASSERT_TRUE(plt::PasswordHash("letmein", &a));
  ASSERT_TRUE(plt::PasswordHash("letmein", &b));
  // With the same password in both, equal results would mean the salt is fixed. For this reason
  // hashes cannot be compared with each other; PasswordMatches has to do the check.
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("letmein"), std::string::npos);
  // Strictly smaller, which leaves a byte for the closing NUL in a buffer of that size.
  EXPECT_LT(a.size(), plt::kPasswordHashMax);
  EXPECT_TRUE(plt::PasswordIsHash(a.c_str()));
  EXPECT_FALSE(plt::PasswordIsHash("letmein"));
  EXPECT_TRUE(plt::PasswordMatches(a.c_str(), "letmein"));
  EXPECT_FALSE(plt::PasswordMatches(a.c_str(), "letmeout"));
  // PasswordMatches takes a hash as its first argument and refuses anything else, even text equal
  // to the password. Accepting an old clear password is therefore the work of
  // adultPasswordMatches.
  EXPECT_FALSE(plt::PasswordMatches("letmein", "letmein")) << "a clear text is no hash";
}

// ---- The chooser -------------------------------------------------------------

struct FakeIo {
  // The chooser's clock in hundredths of a second. It stands still except when ReadChar is called,
  // so the tests wait no real time. It is static because the chooser is given bare functions
  // without an object.
  static int32_t now;
  static std::vector<int> keys;
  static int32_t Hundredths() { return now; }
  // Each look at the keyboard costs half a second. That drives the countdown to its end: with no
  // keys, 20 calls bring the clock to 1000, which is ten seconds. If time did not move here, a
  // chooser waiting for its limit would loop forever.
  static int ReadChar() {
    now += 50;
    // 0 tells the chooser that no key is waiting, and once the script is used up each further call
    // says so. A scripted -1 is passed on as it is and stands for a missing terminal.
    if (keys.empty()) return 0;
    int c = keys.front();
    keys.erase(keys.begin());
    return c;
  }
};
int32_t FakeIo::now = 0;
std::vector<int> FakeIo::keys;

// Adds a scripted keyboard and clock to the fixture. The files a test writes to the temporary
// folder are the ones the chooser lists.
class Chooser : public GameConfig {
 protected:
  // Runs the chooser once with the given keys and returns the file it settled on; the printed text
  // is left in output for further checks. Clock and keys start anew on each call, but
  // gOptions.setupFile keeps the previous choice, so a later call in the same test also shows that
  // the default does not depend on it.
  std::string Choose(std::vector<int> keys) {
    FakeIo::now = 0;
    FakeIo::keys = std::move(keys);
    testing::internal::CaptureStdout();
    ChooseSetupFile(SetupChooserIo{FakeIo::Hundredths, FakeIo::ReadChar});
    output = testing::internal::GetCapturedStdout();
    return gOptions.setupFile;
  }
  std::string output;
};

TEST_F(Chooser, TimeoutKeepsTheDefault) {
  WriteText(dir_.File("DREKO.CFG"), kSmall);
  // A second file is needed to get a prompt at all; a single one is used without asking.
  WriteText(dir_.File("OTHER.CFG"), kSmall);
  EXPECT_EQ(Choose({}), "DREKO.CFG");
  EXPECT_NE(output.find("DREKO.CFG <DEFAULT>"), std::string::npos) << output;
  EXPECT_NE(output.find("OTHER.CFG"), std::string::npos);
  // The carriage return at the end sends the cursor back to the start of the line, so the next
  // number overwrites this one.
  EXPECT_NE(output.find("9 seconds left. \r"), std::string::npos);
  EXPECT_GE(FakeIo::now, 1000) << "ten seconds waited";
  EXPECT_NE(output.find("Using Setup file: DREKO.CFG\n"), std::string::npos);
}

// A file's name is listed on one line with its control bytes (newline and
// tab too) shown escaped; the chosen name is kept as it is.
TEST_F(Chooser, NamesAreShownEscaped) {
  const std::string kName = "\x1b[2J\a\n\t.CFG", kShown = "\\x1b[2J\\x07\\x0a\\x09.CFG";
  WriteText(dir_.File("DREKO.CFG"), kSmall);
  WriteText(dir_.File(kName), kSmall);
  // The test does not assume where the odd name lands in the list. It tries the first letter and,
  // if that gives the other file, takes the second.
  char letter = Choose({'a'}) == kName ? 'a' : 'b';
  EXPECT_EQ(Choose({letter}), kName);
  EXPECT_NE(output.find(std::string(1, letter) + ". " + kShown + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Using Setup file: " + kShown + "\n"), std::string::npos) << output;
  // Newlines are part of the listing and cannot be searched for here, so the check is for the raw
  // escape and bell bytes; the exact match of the listed line above covers the newline and the
  // tab.
  EXPECT_EQ(output.find_first_of("\x1b\a"), std::string::npos) << output;
}

// The letter after the last file names nothing: it is ignored like any key.
TEST_F(Chooser, ALetterPastTheListIsIgnored) {
  WriteText(dir_.File("DREKO.CFG"), kSmall);
  WriteText(dir_.File("OTHER.CFG"), kSmall);
  // Two files have the letters a and b, so c is the first one past the end. The chooser goes on
  // waiting and takes the b that follows.
  EXPECT_EQ(Choose({'c', 'b'}), "OTHER.CFG");
  // OTHER.CFG is still in gOptions.setupFile from the call before, yet Enter gives DREKO.CFG.
  EXPECT_EQ(Choose({'c', '\r'}), "DREKO.CFG");
}

TEST_F(Chooser, LowerCaseLetterPicksCapitalsAreIgnored) {
  WriteText(dir_.File("DREKO.CFG"), kSmall);
  WriteText(dir_.File("OTHER.CFG"), kSmall);
  EXPECT_EQ(Choose({'B', 'b'}), "OTHER.CFG");
  // Two keys put the clock at 100, far below the 1000 of a timeout, so the choice came from the
  // key and not from the end of the wait.
  EXPECT_LT(FakeIo::now, 1000);
  EXPECT_EQ(Choose({'\r'}), "DREKO.CFG") << "Enter keeps the default";
  EXPECT_LT(FakeIo::now, 1000) << "at once";
  EXPECT_EQ(Choose({'\n'}), "DREKO.CFG");
  EXPECT_LT(FakeIo::now, 1000);
  // Without a terminal no key can ever arrive, so waiting out the ten seconds would serve nothing;
  // the default is taken after the first look.
  EXPECT_EQ(Choose({-1}), "DREKO.CFG") << "no terminal: no wait";
  EXPECT_LT(FakeIo::now, 1000);
}

TEST_F(Chooser, OneFileIsUsedWithoutAPrompt) {
  // The default DREKO.CFG is not in the folder. The one file present is used whatever its name.
  WriteText(dir_.File("MINE.CFG"), kSmall);
  EXPECT_EQ(Choose({}), "MINE.CFG");
  EXPECT_EQ(output.find("seconds left"), std::string::npos);
  // The clock moves only in ReadChar, so 0 proves that the keyboard was not looked at even once.
  EXPECT_EQ(FakeIo::now, 0);
}

}  // namespace
