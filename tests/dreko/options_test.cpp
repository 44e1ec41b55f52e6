// The command line's option table, the two settings records and the
// network options file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/support/child.h"
#include "tests/support/command_line.h"
#include "tests/support/error_catcher.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Feeds words, settings structs and small NET.INI files to code that works on globals, then
// compares those globals, the written bytes and the captured error text. Parse first puts
// gOptions, gGameSettings and UserPath back to their defaults, so calls in a row do not build on
// each other, and adds the program name as word zero. An ErrorCatcher has to exist before the call
// whose message it reports. The network tests share a fixture that gives them a folder of their
// own and known episode counts.
void Parse(std::vector<std::string> words) {
  settingsResetOptions();
  gGameSettings = kDefaultGameSettings;
  UserPath[0] = '\0';
  words.insert(words.begin(), "dreko");
  SetCommandLine(words);
  ParseOptions();
}

// The three numbers are the full expected state after parsing, so a row also checks the fields its
// words do not mention: 1, 0 and 2 when left alone.
struct NumberCase {
  std::vector<std::string> words;
  int32_t movesPerPacket, netMode, skill;
};

TEST(Options, NumbersAndTheirOrder) {
  // Order matters for the packet rows. -f4 before -masterslave keeps 4 and turns the mode into 2,
  // while -masterslave first gives mode 1 and holds the count at 1. An -f value is not simply
  // clamped: 9 becomes 4, but 3 becomes 1. Skill is clamped to 0..4, so 9 gives 4 and -1 gives 0.
  const NumberCase kCases[] = {
      {{"-f2"}, 2, 0, 2},
      {{"-f", "2"}, 2, 0, 2},
      {{"-F4"}, 4, 0, 2},
      {{"-f3"}, 1, 0, 2},
      {{"-f9"}, 4, 0, 2},
      {{"-f0"}, 1, 0, 2},
      {{"-masterslave", "-f4"}, 1, 1, 2},
      {{"-f4", "-masterslave"}, 4, 2, 2},
      {{"-broadcast"}, 1, 2, 2},
      {{"-skill9"}, 1, 0, 4},
      {{"-skill-1"}, 1, 0, 0},
      {{"-skill", "0x3"}, 1, 0, 3},
      {{"-skill", "01"}, 1, 0, 1},
      {{"/SKILL", "3"}, 1, 0, 3},
  };
  for (const NumberCase& c : kCases) {
    ErrorCatcher errors;
    Parse(c.words);
    EXPECT_EQ(errors.message(), "") << c.words[0];
    EXPECT_EQ(gOptions.movesPerPacket, c.movesPerPacket) << c.words[0];
    EXPECT_EQ(gOptions.netMode, c.netMode) << c.words[0];
    EXPECT_EQ(gOptions.skill, c.skill) << c.words[0];
  }
}

TEST(Options, HeapLimit) {
  // The number counts megabytes: 16 gives 16 << 20 bytes. Zero and negative values fall back to
  // 0x3000000, which is 48 MB, the same limit as with no option at all.
  const struct {
    const char* word;
    int64_t limit;
  } kCases[] = {
      {"-MAXALLOC0", 0x3000000},
      {"-maxalloc16", 16 << 20},
      {"-MAXALLOC-4", 0x3000000},
      // 2048 MB and more would wrap 32 bits: the largest arena instead.
      {"-MAXALLOC4096", 0x7FFFF000},
      {"-MAXALLOC99999999999999", 0x7FFFF000},
  };
  for (const auto& c : kCases) {
    Parse({c.word});
    EXPECT_EQ(gOptions.heapLimit, c.limit) << c.word;
  }
  Parse({});
  EXPECT_EQ(gOptions.heapLimit, 0x3000000);
}

TEST(Options, UserMapFromTheOptionOrABareWord) {
  Parse({"-map", "E1M2"});
  EXPECT_TRUE(gOptions.userMap);
  EXPECT_TRUE(gOptions.noDemo);
  EXPECT_STREQ(gOptions.userMapName, "E1M2");
  EXPECT_STREQ(UserPath, "");

  // A bare word is split after its last separator: the front, separator included, goes to
  // UserPath, and the rest loses its extension and becomes the map name. With -map the path stays
  // empty.
  Parse({"maps/extra/MYMAP.MAP"});
  EXPECT_TRUE(gOptions.userMap);
  EXPECT_TRUE(gOptions.noDemo);
  EXPECT_STREQ(gOptions.userMapName, "MYMAP");
  EXPECT_STREQ(UserPath, "maps/extra/");

  // Backslashes and a drive letter are split as plain text, so this holds on systems whose own
  // separator is the slash.
  Parse({"C:\\GAMES\\LEVELS\\TOWER.MAP"});
  EXPECT_STREQ(gOptions.userMapName, "TOWER");
  EXPECT_STREQ(UserPath, "C:\\GAMES\\LEVELS\\");

  Parse({"-mapE1M1"});
  EXPECT_STREQ(gOptions.userMapName, "E1M1");

  // Longer than the field: cut, never past it.
  std::string longName(300, 'x');
  Parse({"-map", longName});
  EXPECT_EQ(std::strlen(gOptions.userMapName), 143u);
}

TEST(Options, FlagsAndTexts) {
  // "pad" and "5" must be consumed as the arguments of -control and -vector. Left over, they would
  // count as bare words and select a user map, which the userMap check below would catch.
  Parse({"-nodudes", "-nocd", "-8250", "-noaim", "-noresend", "-silentaim", "-robust", "-quick", "-nodemo",
         "-control", "pad", "-vector", "5"});
  EXPECT_EQ(gGameSettings.monsters, 0);
  EXPECT_TRUE(gOptions.noCD);
  EXPECT_TRUE(gOptions.uart8250);
  EXPECT_EQ(gOptions.autoAim, 0);
  EXPECT_EQ(gOptions.resend, 0);
  EXPECT_EQ(gOptions.silentAim, 1);
  EXPECT_EQ(gOptions.robust, 1);
  EXPECT_TRUE(gOptions.noDemo);
  EXPECT_FALSE(gOptions.userMap);

  Parse({"-setupfile", "OTHER.CFG", "-art", "MYART", "-snd", "MYSND.RFF", "-RFF", "GAME.RFF", "-pname",
         std::string(200, 'p')});
  EXPECT_STREQ(gOptions.setupFile, "OTHER.CFG");
  EXPECT_TRUE(gOptions.setupFileNamed);
  EXPECT_EQ(gOptions.artName, "MYART");
  EXPECT_EQ(gOptions.soundArchiveName, "MYSND.RFF");
  EXPECT_EQ(gOptions.gameArchiveName, "GAME.RFF");
  EXPECT_TRUE(gOptions.playerNameGiven);
  EXPECT_EQ(std::strlen(gOptions.playerName), 143u);

  Parse({"-ini", "other.ini"});
  EXPECT_STREQ(levelIniName(), "other.ini");
  EXPECT_TRUE(gOptions.noDemo);
  // Parse does not put this name back itself, so without this line later tests in the same process
  // would still see other.ini.
  levelSetIniName("DREKO.INI");
}

TEST(Options, NetworkStarts) {
  Parse({"-net", "0x1234"});
  EXPECT_EQ(gGameSettings.gameType, 2);
  // Taken whole: cut to 12 characters it named another file.
  Parse({"-auto", "averyveryverylongname.ini"});
  EXPECT_TRUE(gOptions.autoStart);
  EXPECT_FALSE(gOptions.getOpt);
  EXPECT_EQ(gOptions.optionsFile, "averyveryverylongname.ini");
  // Parse has reset gGameSettings since the -net call, so this 2 comes from -auto and is not left
  // over.
  EXPECT_EQ(gGameSettings.gameType, 2);
  Parse({"-getopt", "net.ini"});
  EXPECT_TRUE(gOptions.getOpt);
  EXPECT_TRUE(gOptions.autoStart);
  Parse({"-ten"});
  EXPECT_TRUE(gOptions.ten);
  EXPECT_TRUE(gOptions.autoStart);
  EXPECT_EQ(gGameSettings.gameType, 2);
}

// A word selects the first row whose name it begins with; after a switch
// without argument the rest of the word is a word of its own.
TEST(Options, PrefixRule) {
  Parse({"-nodudesX"});
  EXPECT_EQ(gGameSettings.monsters, 0);
  EXPECT_TRUE(gOptions.userMap);
  EXPECT_STREQ(gOptions.userMapName, "X");

  Parse({"-NOCD"});
  EXPECT_TRUE(gOptions.noCD);

  // "-tenth": ten, then "th" as a user map; "-t" names no row.
  Parse({"-tenth"});
  EXPECT_TRUE(gOptions.ten);
  EXPECT_STREQ(gOptions.userMapName, "th");

  ErrorCatcher errors;
  Parse({"-t"});
  EXPECT_EQ(errors.message(), "Invalid argument: -t");
  errors.Clear();
  // Both "nodudes" and "nodemo" start with "nod", yet neither is chosen: the word must contain the
  // whole row name, so abbreviations are refused.
  Parse({"-nod"});
  EXPECT_EQ(errors.message(), "Invalid argument: -nod");
}

TEST(Options, Errors) {
  // An argument is missing both at the end of the line and when the next word is itself a switch,
  // so -map does not swallow -nocd. The invalid word is reported as typed, with its own dash or
  // slash.
  const struct {
    std::vector<std::string> words;
    const char* message;
  } kCases[] = {
      {{"-map"}, "Missing argument"},
      {{"-map", "-nocd"}, "Missing argument"},
      {{"-skill"}, "Missing argument"},
      {{"-net"}, "Missing argument for -net parameter"},
      {{"-zzz"}, "Invalid argument: -zzz"},
      {{"-"}, "Invalid argument: -"},
      {{"-nocd", "/what"}, "Invalid argument: /what"},
  };
  for (const auto& c : kCases) {
    ErrorCatcher errors;
    Parse(c.words);
    EXPECT_EQ(errors.message(), c.message) << c.words[0];
  }
}

TEST(Options, UsageEndsTheProgramWithCodeZero) {
  // The help ends the process, hence the child. The invalid -zzz behind it would raise an error if
  // parsing went on, so exit code 0 also shows that it stopped at -?.
  ChildResult r = RunInChild([] { Parse({"-?", "-zzz"}); });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Dreko Command-line Options:\n-?            This help\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("-ini          Specify an INI file name (default is dreko.ini)\n"), std::string::npos);
  // A line added to or taken from the help text has to be counted here too.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 23);
}

// ---- Records ---------------------------------------------------------------

TEST(Records, GameSettingsDefaultsAreTheDocumentedBytes) {
  uint8_t b[kGameSettingsSize];
  // The filler exposes bytes the writer skips: one left at 0xEE differs from the expected zero.
  std::memset(b, 0xEE, sizeof b);
  GameSettingsWrite(kDefaultGameSettings, b);
  uint8_t expect[kGameSettingsSize] = {};
  expect[1] = 2;
  PutLE32(expect + 298, 2);
  expect[344] = 1;
  expect[356] = 2;
  // Four 32-bit fields follow each other from odd offset 357 without padding, low byte first: 3600
  // is stored as 10 0E 00 00 in hex.
  PutLE32(expect + 357, 3600);
  PutLE32(expect + 361, 1800);
  PutLE32(expect + 365, 1800);
  PutLE32(expect + 369, 7200);
  EXPECT_EQ(std::memcmp(b, expect, sizeof b), 0);
}

TEST(Records, NetGameSettingsImage) {
  NetGameSettings s;
  s.gameType = 3;
  s.difficulty = 4;
  s.monsters = 2;
  s.weapons = 5;
  s.items = 6;
  s.respawn = 7;
  s.episode = 1;
  s.level = 9;
  s.reserved = -2;
  s.userMap = 1;
  std::strcpy(s.userMapName, "TOWER.MAP");
  uint8_t b[kNetGameSettingsSize];
  NetGameSettingsWrite(s, b);
  // The first two bytes come from the writer, not from a field set above. Eight one-byte settings
  // follow, then -2 as four little-endian bytes, the user map flag at offset 14 and a 13-byte name
  // field padded with zeros.
  const uint8_t expect[kNetGameSettingsSize] = {0x14, 0x01, 3, 4, 2, 5, 6, 7, 1, 9, 0xFE, 0xFF, 0xFF, 0xFF,
                                                1,    'T',  'O', 'W', 'E', 'R', '.', 'M', 'A', 'P', 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b, expect, sizeof b), 0);

  // Comparing the bytes written again, not the structs, keeps struct padding out of the check.
  NetGameSettings back;
  NetGameSettingsRead(&back, b);
  uint8_t again[kNetGameSettingsSize];
  NetGameSettingsWrite(back, again);
  EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);

  // A name without its zero from a peer stays inside its field.
  std::memset(b + 15, 'Z', 13);
  NetGameSettingsRead(&back, b);
  EXPECT_EQ(std::strlen(back.userMapName), 12u);
}

// ---- Network options file --------------------------------------------------

class OptionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // NET.INI is a relative name, so the working directory must change before anything reads it.
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
    settingsResetOptions();
    gOptions.optionsFile = "NET.INI";
    gOptions.getOpt = true;
    // These counts set the limits for the range tests: episodes 0 and 1 exist, with levels 0..2 in
    // the first and only level 0 in the second.
    gEpisodeCount = 2;
    gEpisodeInfo[0].nLevels = 3;
    gEpisodeInfo[1].nLevels = 1;
    gStartNewGame = 0;
  }
  void TearDown() override { gStartNewGame = 0; }
  // Members are destroyed in reverse order, so cd_ goes before the folder it refers to.
  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(OptionsFile, MissingFileOrSection) {
  ErrorCatcher errors;
  ReadNetworkOptions();
  EXPECT_EQ(errors.message(), "The network options file NET.INI does not exist");
  errors.Clear();
  ReadOnlineService();
  EXPECT_EQ(errors.message(), "The network options file NET.INI does not exist");
  errors.Clear();
  fs::create_directory(dir_.File("NET.INI"));
  ReadOnlineService();
  EXPECT_EQ(errors.message(), "The network options file NET.INI is a folder, not a file");
  // The folder has to go before a file of the same name can be written.
  fs::remove(dir_.File("NET.INI"));
  errors.Clear();
  dir_.Write("NET.INI", "[other]\nGameType=1\n");
  ReadOnlineService();
  EXPECT_EQ(errors.message(), "Section [options] expected in NET.INI");
  EXPECT_EQ(gStartNewGame, 0);
}

TEST_F(OptionsFile, OnlineService) {
  ErrorCatcher errors;
  dir_.Write("NET.INI", "[options]\nGameType=1\n");
  ReadOnlineService();
  EXPECT_EQ(errors.message(), "Unknown Online Service specified in NET.INI");
  errors.Clear();
  dir_.Write("NET.INI", "[options]\nOnline=COMMIT\n");
  ReadOnlineService();
  EXPECT_EQ(errors.message(), "");
  // No such service exists on this platform: its start-up fails.
  dir_.Write("NET.INI", "[options]\nOnline=mpath\n");
  ReadOnlineService();
  EXPECT_EQ(errors.message(), "Can't initailize MPATH Service.  Please check your installation.");
}

TEST_F(OptionsFile, SettingsWithBaseDetection) {
  // The prefix picks the base: 0x1 is hexadecimal, 04 and 010 are octal, so WeaponSettings becomes
  // 8, not 10. GameType=0 in the file is stored as 2. The absent ItemSettings reads as 1. The long
  // map name is cut to 12 characters without an error because UserMap is not set.
  dir_.Write("NET.INI",
             "[options]\nGameType=0\nEpisodeID=0x1\nLevelID=0\nGameDifficulty=04\nMonsterSettings=2\n"
             "WeaponSettings=010\nUserMapName=AVERYLONGMAPNAME.MAP\n");
  ErrorCatcher errors;
  ReadNetworkOptions();
  EXPECT_EQ(errors.message(), "");
  EXPECT_EQ(gNetGameSettings.gameType, 2);
  EXPECT_EQ(gNetGameSettings.episode, 1);
  EXPECT_EQ(gNetGameSettings.difficulty, 4);
  EXPECT_EQ(gNetGameSettings.monsters, 2);
  EXPECT_EQ(gNetGameSettings.weapons, 8);
  EXPECT_EQ(gNetGameSettings.items, 1);
  EXPECT_EQ(gNetGameSettings.respawn, 0);
  EXPECT_STREQ(gNetGameSettings.userMapName, "AVERYLONGMAP");
  EXPECT_EQ(gStartNewGame, 1);
}

// A user map with a bare name is sent whatever the episode fields say.
TEST_F(OptionsFile, AUserMapWithABareNameIsSent) {
  // Episode 7 is beyond the two the fixture sets up and would be refused without UserMap=1.
  dir_.Write("NET.INI", "[options]\nUserMap=1\nUserMapName=MYMAP.MAP\nEpisodeID=7\n");
  ErrorCatcher errors;
  ReadNetworkOptions();
  EXPECT_EQ(errors.message(), "");
  EXPECT_EQ(gNetGameSettings.userMap, 1);
  EXPECT_STREQ(gNetGameSettings.userMapName, "MYMAP.MAP");
  EXPECT_EQ(gStartNewGame, 1);
}

TEST_F(OptionsFile, ValuesOutOfRangeNeverLeaveThisMachine) {
  // Several rows sit just past a limit: episode 2 of two, level 1 where only level 0 exists,
  // difficulty 5 after 4. ItemSettings=300 must be checked before it is narrowed to the record's
  // single byte, where it would turn into 44.
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"GameType=7", "Invalid GameType in NET.INI"},
      {"EpisodeID=2", "Invalid EpisodeID in NET.INI"},
      {"EpisodeID=-1", "Invalid EpisodeID in NET.INI"},
      {"EpisodeID=1\nLevelID=1", "Invalid LevelID in NET.INI"},
      {"GameDifficulty=5", "Invalid GameDifficulty in NET.INI"},
      {"MonsterSettings=3", "Invalid MonsterSettings in NET.INI"},
      {"ItemSettings=300", "Invalid ItemSettings in NET.INI"},
      // The peers would ignore these user maps: the game would start here alone.
      {"UserMap=1", "Invalid UserMapName in NET.INI"},
      {"UserMap=1\nUserMapName=", "Invalid UserMapName in NET.INI"},
      {"UserMap=1\nUserMapName=MAPS/E1M1", "Invalid UserMapName in NET.INI"},
      {"UserMap=1\nUserMapName=..\\E1M1", "Invalid UserMapName in NET.INI"},
      {"UserMap=1\nUserMapName=C:E1M1", "Invalid UserMapName in NET.INI"},
      // Checked whole: cut to 12 characters these named another map, or hid a path.
      {"UserMap=1\nUserMapName=USERMAPXXXXXX", "Invalid UserMapName in NET.INI"},
      {"UserMap=1\nUserMapName=USERMAP.MAPXYZ", "Invalid UserMapName in NET.INI"},
      {"UserMap=1\nUserMapName=USERMAP.MAPX/../E1M1", "Invalid UserMapName in NET.INI"},
  };
  for (const auto& c : kCases) {
    dir_.Write("NET.INI", std::string("[options]\n") + c.text + "\n");
    // Cleared for each row, so a start requested by one bad file cannot be blamed on the next.
    gStartNewGame = 0;
    ErrorCatcher errors;
    ReadNetworkOptions();
    EXPECT_EQ(errors.message(), c.message) << c.text;
    EXPECT_EQ(gStartNewGame, 0) << c.text;
  }
}

}  // namespace
