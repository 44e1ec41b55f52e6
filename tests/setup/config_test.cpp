// The configuration file and the multiplayer driver's file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "setup/config.h"
#include "setup/mnu_util.h"
#include "setup/setup.h"
#include "src/lib/scriplib.h"
#include "src/lib/shown.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

// Each test works in a temporary directory of its own, because setup's file names are relative to
// the current one. The settings, the key definitions and the file name are globals that outlive a
// test, so they are set back around each.
class ConfigTest : public SetupScreen {
 protected:
  void SetUp() override {
    SetupScreen::SetUp();
    ::unsetenv("BLASTER");
    // The key definitions are a global list; freeing it before the defaults are loaded drops what
    // an earlier test bound.
    FreeKeyDefList();
    InitKeyDefList();
    std::snprintf(setupfilename, sizeof setupfilename, "%s", kDefaultSetupFile);
    // The defaults walk leaves these alone: as a fresh process has them.
    ModemName[0] = PhoneNumber[0] = '\0';
    ConnectType = 0;
  }
  void TearDown() override {
    FreeKeyDefList();
    // The name a fresh process starts with, whatever the test chose.
    std::snprintf(setupfilename, sizeof setupfilename, "%s", kDefaultSetupFile);
    SetupScreen::TearDown();
  }
  std::string Saved() { return dir_.Read(setupfilename); }
  // A fresh file of the defaults, as setup writes it.
  std::string Fresh() {
    dir_.Write("fresh.cfg", "");
    return ReadGolden("fresh-defaults.cfg");
  }
  // Only the first match is replaced. A text that is not found fails the test but comes back
  // unchanged, so an edit that no longer fits the golden file is reported and does not pass
  // unnoticed.
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  // Declared before cd_, which needs its path. Members are destroyed in reverse order, so cd_ goes
  // before the directory does.
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
};

// The directory is empty here, so all values come from the defaults. A missing file does not count
// as an older version: newversion stays 0.
TEST_F(ConfigTest, FreshFileOfTheDefaults) {
  ReadSetup();
  EXPECT_EQ(newversion, 0);
  WriteSetup();
  ExpectGolden("fresh-defaults.cfg", Saved());
  std::string text = Saved();
  // These lines are checked by themselves as well as through the golden file. A "~" is the file's
  // form of -1, a number that is not set.
  for (const char* line : {"MidiPort = 0x330\r\n", "BlasterEmu = 0x620\r\n", "IrqNumber = ~\r\n",
                           "UartAddress = ~\r\n", "SocketNumber = ~\r\n", "RTSPath = \".\\\"\r\n",
                           "Move_Forward = \"Up\" \"Kpad8\"\r\n", "MouseButtonClicked1 = \"Open\"\r\n",
                           "JoystickDigitalAxes3_0 = \"Run\"\r\n", "GamePadDigitalAxes0_0 = \"Turn_Left\"\r\n",
                           "PlayerName = \"DIRED\"\r\n", "; - Keyboard and Gamepad      - 4\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ConfigTest, ReadThenSaveChangesNothing) {
  dir_.Write(setupfilename, ReadGolden("fresh-defaults.cfg"));
  ReadSetup();
  WriteSetup();
  EXPECT_EQ(Saved(), ReadGolden("fresh-defaults.cfg"));
}

// A comment, an unknown key and a whole unknown section are added to a file of the current
// version. The expected text is the input with two values replaced, so comparing it whole also
// shows that the order of the lines and the unknown ones survive the save.
TEST_F(ConfigTest, UpdateKeepsWhatSetupDoesNotKnow) {
  std::string file = ReadGolden("fresh-defaults.cfg");
  file = Replace(file, "[Controls]\r\n", "[Controls]\r\n;my own note\r\n");
  file = Replace(file, "ControllerType = 1\r\n", "ControllerType = 1\r\nMyOwnKey = 5\r\n");
  file += "[Options]\r\nDetail = 4\r\nAdultPassword = \"\"\r\n";
  dir_.Write(setupfilename, file);
  ReadSetup();
  FXVolume = 100;
  ControllerType = 3;
  WriteSetup();
  std::string expect = Replace(file, "FXVolume = 220\r\n", "FXVolume = 100\r\n");
  expect = Replace(expect, "ControllerType = 1\r\n", "ControllerType = 3\r\n");
  EXPECT_EQ(Saved(), expect);
}

// A file with another version, or with no [Setup] section at all, is copied to its .OLD name while
// it is read, and newversion becomes 1. The save then builds a new file in place of an update:
// FXVolume = 99 was read and carries over, but the [Options] section is found only in the copy.
TEST_F(ConfigTest, OlderVersionIsCopiedThenWrittenAfresh) {
  struct Case {
    const char* name;
    std::string file;
    const char* file_name;
    // The extension gives way to .OLD, and a name without one has it added. A name that already
    // ends in .OLD gets a second, since the copy would otherwise have the same name as the file it
    // is made from.
    const char* old_name;
  } cases[] = {
      {"version 1.1", Replace(ReadGolden("fresh-defaults.cfg"), "\"1.10\"", "\"1.1\""), "DREKO.CFG", "DREKO.OLD"},
      {"no [Setup]", ReadGolden("fresh-defaults.cfg").substr(ReadGolden("fresh-defaults.cfg").find("[Screen")),
       "DREKO.CFG", "DREKO.OLD"},
      {"an .OLD file", Replace(ReadGolden("fresh-defaults.cfg"), "\"1.10\"", "\"1.0\""), "SAVED.OLD",
       "SAVED.OLD.OLD"},
      {"no extension", Replace(ReadGolden("fresh-defaults.cfg"), "\"1.10\"", "\"1.0\""), "settings",
       "settings.OLD"},
      {"a long name", Replace(ReadGolden("fresh-defaults.cfg"), "\"1.10\"", "\"1.0\""),
       "my_very_own_configuration_file_for_dreko.cfg", "my_very_own_configuration_file_for_dreko.OLD"},
  };
  for (const Case& c : cases) {
    std::snprintf(setupfilename, sizeof setupfilename, "%s", c.file_name);
    std::string file = Replace(c.file, "FXVolume = 220", "FXVolume = 99") + "[Options]\r\nDetail = 4\r\n";
    dir_.Write(c.file_name, file);
    // The notice is shown and answered inside ReadSetup, so both the catch and the key have to be
    // waiting before the call.
    CatchScreenAtNextKey();
    Keys("Enter");
    ReadSetup();
    EXPECT_EQ(newversion, 1) << c.name;
    EXPECT_NE(CaughtScreen().find("is from an older version of Setup."), std::string::npos) << c.name;
    EXPECT_EQ(dir_.Read(c.old_name), file) << c.name;
    EXPECT_EQ(dir_.Read(c.file_name), file) << c.name << ": untouched until saved";
    WriteSetup();
    // Fresh, with the values that were read.
    EXPECT_EQ(dir_.Read(c.file_name), Replace(ReadGolden("fresh-defaults.cfg"), "FXVolume = 220", "FXVolume = 99"))
        << c.name;
  }
}

// A letter missing from the variable leaves its default, so each case expects the whole record.
// The address is read as hexadecimal (A240 is 0x240) but the interrupt as decimal (i10 is 10), and
// small letters work too. After a lone X the I7 has no effect and the interrupt stays 5, while Q5
// is passed over and the A260 behind it is taken.
TEST_F(ConfigTest, BlasterVariable) {
  struct Case {
    const char* value;
    BlasterSettings expect;
  } cases[] = {
      {"A240 I7 D3 H7 P300 T6 E640", {0x240, 6, 7, 3, 7, 0x300, 0x640}},
      {"A220 X I7", {0x220, 1, 5, 1, 5, 0x330, 0x620}},
      {"", {0x220, 1, 5, 1, 5, 0x330, 0x620}},
      {"a230 i10", {0x230, 1, 10, 1, 5, 0x330, 0x620}},
      {"Q5 A260", {0x260, 1, 5, 1, 5, 0x330, 0x620}},  // unknown letters are skipped
  };
  for (const Case& c : cases) {
    ::setenv("BLASTER", c.value, 1);
    // The variable is read again on each call, and fields it does not name return to their
    // defaults, so nothing carries over from the case before.
    SetDefaults();
    const BlasterSettings& b = BlasterConfig;
    EXPECT_EQ(b.Address, c.expect.Address) << c.value;
    EXPECT_EQ(b.Type, c.expect.Type) << c.value;
    EXPECT_EQ(b.Interrupt, c.expect.Interrupt) << c.value;
    EXPECT_EQ(b.Dma8, c.expect.Dma8) << c.value;
    EXPECT_EQ(b.Dma16, c.expect.Dma16) << c.value;
    EXPECT_EQ(b.Midi, c.expect.Midi) << c.value;
    EXPECT_EQ(b.Emu, c.expect.Emu) << c.value;
    // The MIDI port of the settings follows the variable too, not just the record of the card.
    EXPECT_EQ(MidiPort, c.expect.Midi) << c.value;
  }
  ::unsetenv("BLASTER");
}

// The same values are read from a file with bare line feeds and from one with carriage returns,
// and have to come out alike. Either way the saved lines looked for end in a carriage return and a
// line feed.
TEST_F(ConfigTest, ValuesAsTheFileHasThem) {
  std::string file =
      "[Setup]\nSetupVersion = \"1.10\"\n"
      "[Sound Setup]\nFXVolume = 300\nMidiPort = 0x300\n"
      "[Comm Setup]\nIrqNumber = 1234567\nUartAddress = ~\nSocketNumber = 0x9854\n"
      "PlayerName = \"ABCDEFGHIJKLMNOPQRST\"\n"
      "InitString = \"" + std::string(60, 'I') + "\"\n"
      "[KeyDefinitions]\nJump = \"\" \"/\"\nFoo_Bar = \"Q\" \"\"\nmove_forward = \"W\" \"\"\n";
  for (bool crlf : {false, true}) {
    std::string text = file;
    // The inserted carriage return pushes the line feed to at + 1, so the search goes on from at +
    // 2; any earlier and it would find the same line feed for ever.
    if (crlf)
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    dir_.Write(setupfilename, text);
    ReadSetup();
    EXPECT_EQ(FXVolume, 300);  // taken as it stands
    EXPECT_EQ(MidiPort, 0x300);
    EXPECT_EQ(IrqNumber, 1234567);
    EXPECT_EQ(UartAddress, -1);
    EXPECT_EQ(SocketNumber, 0x9854);
    EXPECT_STREQ(PlayerName, "ABCDEFGHIJK");  // cut to the field
    // 60 letters are in the file and 49 are kept.
    EXPECT_EQ(std::string(InitString), std::string(49, 'I'));
    KeyDefNode* jump = FindKeyFunction("Jump");
    ASSERT_NE(jump, nullptr);
    // An empty pair of quotes means no key, held as a null pointer and not as an empty string; the
    // save writes it as empty quotes again.
    EXPECT_EQ(jump->keys[0], nullptr);
    EXPECT_STREQ(jump->keys[1], "/");
    // Function names match whatever their case: move_forward in the file binds Move_Forward.
    EXPECT_STREQ(FindKeyFunction("Move_Forward")->keys[0], "W");
    EXPECT_EQ(FindKeyFunction("Move_Forward")->keys[1], nullptr);
    // A function setup does not know is not added to the list, though its line stays in the file.
    EXPECT_EQ(FindKeyFunction("Foo_Bar"), nullptr);
    WriteSetup();
    std::string saved = Saved();
    EXPECT_NE(saved.find("Jump = \"\" \"/\"\r\n"), std::string::npos);
    EXPECT_NE(saved.find("UartAddress = ~\r\n"), std::string::npos);
    EXPECT_NE(saved.find("IrqNumber = 1234567\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Foo_Bar = \"Q\" \"\"\r\n"), std::string::npos);  // an update keeps it
    // The first spelling of a name stays.
    EXPECT_NE(saved.find("move_forward = \"W\" \"\"\r\n"), std::string::npos);
    // Without fresh definitions the second pass would still hold the keys bound by the first, and
    // would succeed even if it read none.
    FreeKeyDefList();
    InitKeyDefList();
  }
}

// A value setup would take only in part is refused: setup keeps its
// default, names the value in a window before anything else, and saves its
// line as it was written.  A whole value takes a comment after a blank, and
// the save keeps its line as it was written, the comment with it.
TEST_F(ConfigTest, AValueTakenOnlyInPartKeepsItsDefaultAndAWholeOneItsComment) {
  // Each of these starts with something that could be taken, such as 3 from 3.5e2, 320 from 320x
  // or ~ from ~5, and then goes on. Storing that part would give the player a value the file does
  // not say.
  const std::string kRefused[] = {
      "ScreenWidth = 3.5e2", "ScreenHeight=320x", "MouseSensitivity = \"320\"", "IrqNumber = ~5",
      "Move_Forward = \"Up\" \"Kp\" ad8\"", "Turn_Left = \"Left\" \"KPad4\" \"X\"", "Jump = \"J\" or \"K\"",
      "PlayerName = \"DIREK\" \"X\"", "MouseButton0 = \"Jump\" x",
  };
  // A semicolon within quotes is text and one after the value starts a comment, so "9;" ; mine
  // gives 9; and the key of Inventory_Left is the semicolon itself.
  const std::string kWhole[] = {
      "MusicVolume = 90 ; mine", "JoystickAnalogScale0 = -65536", "UartAddress = 0x3f8 ; com1",
      "Turn_Around = \"BakSpc\" \"\" ; mine", "Inventory_Left = \";\" \"\"", "DialoutString = \"9;\" ; mine",
      "PhoneNumber = \"\"   ",
  };
  // The entries are placed by index under the section their key belongs to. ScreenWidth has to
  // stay on the fourth line, because the message expected below names that line.
  std::string file = "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Screen Setup]\r\n" + kRefused[0] + "\r\n" + kRefused[1] +
                     "\r\n[Sound Setup]\r\n" + kWhole[0] + "\r\n[Controls]\r\n" + kRefused[2] + "\r\n" + kRefused[8] +
                     "\r\n" + kWhole[1] + "\r\n[Comm Setup]\r\n" + kRefused[3] + "\r\n" + kRefused[7] + "\r\n" +
                     kWhole[2] + "\r\n" + kWhole[5] + "\r\n" + kWhole[6] + "\r\n[KeyDefinitions]\r\n" + kRefused[4] +
                     "\r\n" + kRefused[5] + "\r\n" + kRefused[6] + "\r\n" + kWhole[3] + "\r\n" + kWhole[4] + "\r\n";
  dir_.Write(setupfilename, file);
  // Two windows of them.
  CatchScreenAtNextKey();
  Keys("Enter Enter");
  testing::internal::CaptureStderr();
  ReadSetup();
  std::string messages = testing::internal::GetCapturedStderr();
  // One line of output for each refused value, so a complaint about any of the whole ones would
  // show in the count.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), std::ssize(kRefused)) << messages;
  std::string screen = CaughtScreen();
  EXPECT_NE(screen.find("Faults in DREKO.CFG (1 of 2):"), std::string::npos) << screen;
  EXPECT_NE(screen.find("DREKO.CFG line 4: [Screen Setup] ScreenWidth: 3.5e2 holds more than a"), std::string::npos)
      << screen;
  EXPECT_EQ(ScreenWidth, 320);
  // The default, where the digits of 320x would have given 320.
  EXPECT_EQ(ScreenHeight, 200);
  EXPECT_EQ(MouseSensitivity, 32768);
  EXPECT_EQ(IrqNumber, -1);
  EXPECT_STREQ(PlayerName, "DIRED");
  EXPECT_STREQ(MouseButtons[0], "Weapon_Fire");
  // Gives the two keys of a function with a slash between them, a null one as nothing: "A//" is
  // the keys A and /, and "BakSpc/" is a first key alone. A function that is not in the list gives
  // "none".
  auto keys = [](const char* name) {
    KeyDefNode* n = FindKeyFunction(name);
    return n ? std::string(n->keys[0] ? n->keys[0] : "") + "/" + (n->keys[1] ? n->keys[1] : "") : "none";
  };
  EXPECT_EQ(keys("Move_Forward"), "Up/Kpad8");
  EXPECT_EQ(keys("Turn_Left"), "Left/Kpad4");
  EXPECT_EQ(keys("Jump"), "A//");
  EXPECT_EQ(MusicVolume, 90);
  EXPECT_EQ(JoystickAnalogScales[0], -65536);
  EXPECT_EQ(UartAddress, 0x3f8);
  EXPECT_EQ(keys("Turn_Around"), "BakSpc/");
  EXPECT_EQ(keys("Inventory_Left"), ";/");
  EXPECT_STREQ(DialoutString, "9;");
  EXPECT_STREQ(PhoneNumber, "");
  WriteSetup();
  std::string saved = Saved();
  for (const std::string& line : kRefused)
    EXPECT_NE(saved.find("\n" + line + "\r\n"), std::string::npos) << "kept: " << line << "\n" << saved;
  // Taken whole and left alone: each line as it was written, its blanks too.
  for (const std::string& line : kWhole)
    EXPECT_NE(saved.find("\n" + line + "\r\n"), std::string::npos) << line << "\n" << saved;
}

// The player name keeps the 11 bytes the game takes, and a name cut to them
// ends between two UTF-8 characters: what setup saves, the game reads whole.
TEST_F(ConfigTest, ThePlayerNameKeepsTheGamesElevenBytes) {
  // The limit is in bytes, not characters. Ten letters and a two-byte character make 12 bytes; a
  // cut at 11 would leave half the character, so only the ten letters are kept. Eight letters and
  // a three-byte character fill the 11 exactly, and the Z after them is dropped.
  const struct {
    const char* file;
    const char* kept;
  } kNames[] = {
      {"ABCDEFGHIJK", "ABCDEFGHIJK"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJK"},
      {"ABCDEFGHI\xc3\xab", "ABCDEFGHI\xc3\xab"},
      {"ABCDEFGHIJ\xc3\xab", "ABCDEFGHIJ"},
      {"ABCDEFGH\xe6\x97\xa5Z", "ABCDEFGH\xe6\x97\xa5"},
      {"Zo\xc3\xab", "Zo\xc3\xab"},
  };
  for (const auto& name : kNames) {
    dir_.Write(setupfilename, "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Comm Setup]\r\nPlayerName = \"" +
                                  std::string(name.file) + "\"\r\n");
    ReadSetup();
    EXPECT_STREQ(PlayerName, name.kept) << name.file;
    // The saved name is checked as well as the one in memory, since the cut form is what has to
    // reach the file.
    WriteSetup();
    EXPECT_NE(Saved().find("\r\nPlayerName = \"" + std::string(name.kept) + "\"\r\n"), std::string::npos)
        << name.file;
    FreeKeyDefList();
    InitKeyDefList();
  }
}

// A value setup took whole and the player left alone is saved as the user
// wrote it, byte for byte: setup's own form of it (a negative number in a
// key written in hexadecimal, other digits, blanks or spelling) changes
// nothing the game reads and need not be written.  A value the player
// changed is written in setup's form, a comment after it kept.
TEST_F(ConfigTest, AValueLeftAloneKeepsItsLineAsWritten) {
  struct Case {
    const char* section;
    std::string line;
    std::string setupForm;  // of the same value
    void (*change)() = nullptr;  // none: left alone
    std::string changed = "";    // the line after the change
  };
  // Some rows turn on how a number is read. -5 in hexadecimal is its 32-bit two's complement,
  // 0xfffffffb, and 0200 is 200, as a leading zero does not make it octal (that would be 128).
  // ComPort = ~ has 2 as its value in setup's form.
  const Case kCases[] = {
      {kSectionSound, "MidiPort = -5", "MidiPort = 0xfffffffb", [] { MidiPort = 0x300; }, "MidiPort = 0x300"},
      {kSectionSound, "BlasterAddress = 0x2A0", "BlasterAddress = 0x2a0"},
      {kSectionSound, "BlasterEmu = 1568", "BlasterEmu = 0x620"},
      {kSectionSound, "FXVolume   =   200", "FXVolume = 200", [] { FXVolume = 100; }, "FXVolume = 100"},
      {kSectionSound, "MusicVolume=0200 ; mine", "MusicVolume = 200 ; mine", [] { MusicVolume = 90; },
       "MusicVolume = 90 ; mine"},
      {kSectionSound, "NumVoices = +8", "NumVoices = 8"},
      {kSectionControls, "MouseSensitivity = 0x8000", "MouseSensitivity = 32768"},
      {kSectionComm, "UartAddress = 0x03F8", "UartAddress = 0x3f8"},
      {kSectionComm, "SocketNumber = -1", "SocketNumber = ~", [] { SocketNumber = 0x9854; },
       "SocketNumber = 0x9854"},
      {kSectionComm, "IrqNumber = 0x7", "IrqNumber = 7"},
      {kSectionComm, "ComPort = ~", "ComPort = 2"},
      {kSectionComm, "PlayerName =  \"Zo\xc3\xab\"  ", "PlayerName = \"Zo\xc3\xab\"",
       [] { std::snprintf(PlayerName, sizeof PlayerName, "DIREK"); }, "PlayerName = \"DIREK\""},
      {kSectionKeys, "Move_Forward = \"Up\"   \"Kpad8\"", "Move_Forward = \"Up\" \"Kpad8\"",
       [] { AddKeyDef("Move_Forward", "W", 0); }, "Move_Forward = \"W\" \"Kpad8\""},
      {kSectionKeys, "Jump = \"A\"\t\"/\"", "Jump = \"A\" \"/\""},
  };
  std::string file = "[Setup]\r\nSetupVersion = \"1.10\"\r\n";
  for (size_t i = 0; i < std::size(kCases); i++) {
    // A heading is written when the section differs from that of the row before, so rows of one
    // section have to stand together in the table; one out of place would open the section a
    // second time.
    if (i == 0 || kCases[i].section != kCases[i - 1].section) file += "[" + std::string(kCases[i].section) + "]\r\n";
    file += kCases[i].line + "\r\n";
  }
  // The first pass saves with nothing touched. The second changes only the rows that have a
  // change, which shows that rewriting one line leaves its neighbours in the same section as they
  // were written.
  for (bool changing : {false, true}) {
    SCOPED_TRACE(changing ? "some changed" : "none changed");
    dir_.Write(setupfilename, file);
    testing::internal::CaptureStderr();
    ReadSetup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every value is taken";
    if (changing)
      for (const Case& c : kCases)
        if (c.change) c.change();
    WriteSetup();
    std::string saved = Saved();
    for (const Case& c : kCases) {
      bool changed = changing && c.change;
      const std::string& line = changed ? c.changed : c.line;
      // What must not be in the file: the old line once a value was changed, or setup's own form
      // of a value left alone. The search includes both line ends, so a longer line that merely
      // contains the text does not match.
      const std::string& notLine = changed ? c.line : c.setupForm;
      EXPECT_NE(saved.find("\n" + line + "\r\n"), std::string::npos) << ShownName(line) << "\n" << ShownName(saved);
      EXPECT_EQ(saved.find("\n" + notLine + "\r\n"), std::string::npos) << ShownName(notLine);
    }
    FreeKeyDefList();
    InitKeyDefList();
  }
}

// Text without quotes is fatal, unlike the values that are refused and reported: the process ends
// with code 1. It therefore runs in a child, which also keeps the change of directory out of the
// test program.
TEST(ConfigFatal, TextWithoutQuotes) {
  TempDir dir;
  dir.Write("DREKO.CFG", "[Setup]\nSetupVersion = \"1.10\"\n[Comm Setup]\nPlayerName = DIRED\n");
  ChildResult r = RunInChild([&] {
    ScopedChdir cd(dir.path());
    ReadSetup();
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("SCRIPT_GetString: no \" found"), std::string::npos) << r.out;
}

// Adds the defaults to the setup of ConfigTest, because WriteCommitFile is called here without a
// ReadSetup before it and takes its values from the globals.
class CommitTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    SetDefaults();
  }
  std::string Commit() { return dir_.Read("COMMIT.DAT"); }
};

TEST_F(CommitTest, NetworkGameFile) {
  NumberPlayers = 4;
  std::snprintf(DialoutString, sizeof DialoutString, "9,");
  std::snprintf(PhoneNumber, sizeof PhoneNumber, "5551234");
  // An earlier file with a foreign key is put in the way first; unlike the configuration file,
  // this one does not keep keys it does not know.
  dir_.Write("COMMIT.DAT", "[Commit]\r\nOLDKEY = 1\r\n");
  WriteCommitFile(3);
  ExpectGolden("commit-network-4.dat", Commit());
  EXPECT_EQ(Commit().find("OLDKEY"), std::string::npos);  // replaced, not merged
}

TEST_F(CommitTest, FieldsByGameKind) {
  // The player count depends on the kind of game: kinds 1 and 2 write 2 although NumberPlayers is
  // 6, kind 3 writes the 6, and kind 4 writes no count. One COMMIT.DAT serves all the cases, each
  // write replacing the last.
  struct Case {
    int32_t commtype;
    const char* present;
    const char* absent;
  } cases[] = {
      {1, "NUMPLAYERS = 2\r\n", nullptr},
      {2, "NUMPLAYERS = 2\r\n", nullptr},
      {3, "NUMPLAYERS = 6\r\n", nullptr},
      {4, "COMMTYPE = 4\r\n", "NUMPLAYERS ="},
  };
  NumberPlayers = 6;
  UartAddress = 0x3F8;
  std::snprintf(DialoutString, sizeof DialoutString, "*7");
  std::snprintf(PhoneNumber, sizeof PhoneNumber, "5551234");
  for (const Case& c : cases) {
    WriteCommitFile(c.commtype);
    std::string text = Commit();
    EXPECT_NE(text.find(c.present), std::string::npos) << c.commtype;
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.commtype;
    }
    // The dialling prefix and the number are joined into one string, *7 and 5551234, for every
    // kind of game.
    EXPECT_NE(text.find("PHONENUMBER = \"*75551234\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("UARTADDRESS = 0x3f8\r\n"), std::string::npos);
    EXPECT_NE(text.find("IRQNUMBER = ~\r\n"), std::string::npos);
    // No socket number is set in this test, yet the file has to hold one. It is written in
    // decimal, 38996 being 0x9854, while the UART address is in hexadecimal.
    EXPECT_NE(text.find("SOCKETNUMBER = 38996\r\n"), std::string::npos);
  }
}

}  // namespace
