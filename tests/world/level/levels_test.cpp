/*
 * Feeds INI text to the episode reader and checks the tables it fills, then the code that works on
 * them: endings, the choice of the next level, messages, user maps and the saved block. The
 * episode table, the game settings and the next-level number are globals, so a test loads its own
 * text and resets the settings it depends on. Errors that end the process are run in a child,
 * while those whose handler returns are read from an ErrorCatcher.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/levels.h"
#include "src/shell.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"
#include "tests/world/level/level_world.h"

namespace {

// Reads the INI text as the episode file of a fresh table.
void LoadEpisodes(const char* text) {
  // The global pointer owns the file, so the previous one is freed before it is replaced; delete
  // accepts a null pointer.
  delete gEpisodeIni;
  gEpisodeIni = new IniFile(IniFile::kFromMemory, text);
  levelReadEpisodes();
}

// The finish tests lean on this layout: the first level leads on to the second, and the second has
// no next level, so a normal exit there ends the episode.
const char kSample[] =
    "[Episode1]\nTitle=Test Episode\nMap1=E1M1\nMap2=E1M2\nCutSceneB=OUTRO.SMK\n"
    "[E1M1]\nTitle=First Room\nSong=TEST\nEndingA=2\nEndingB=7\nMessage1=Hello\nMessage32=Last\n"
    "[E1M2]\nTitle=Feature Map\nEndingA=-1\n";

TEST(Levels, ReadsEpisodesAndLevelKeys) {
  LoadEpisodes(kSample);
  ASSERT_EQ(gEpisodeCount, 1);
  const EpisodeInfo& e = gEpisodeInfo[0];
  EXPECT_STREQ(e.title, "Test Episode");
  ASSERT_EQ(e.nLevels, 2);
  EXPECT_STREQ(e.levels[0].mapFile, "E1M1");
  EXPECT_STREQ(e.levels[0].title, "First Room");
  EXPECT_STREQ(e.levels[0].song, "TEST");
  // The text gives no track and no CutWavA, and -1 stands for none. Zero would not do, as a cut
  // wave given by name is stored with number 0.
  EXPECT_EQ(e.levels[0].cdTrack, -1);
  EXPECT_STREQ(e.levels[0].messages[0], "Hello");
  // Messages count from 1 in the text and from 0 in the table, so Message32 fills the last of the
  // 32 slots.
  EXPECT_STREQ(e.levels[0].messages[31], "Last");
  EXPECT_STREQ(e.levels[1].title, "Feature Map");
  EXPECT_EQ(e.cutWavA, -1);
}

TEST(Levels, ListsStopAtTheFirstGap) {
  // Map3 is missing, so Map4 is not read although [D] exists. In the same way the missing
  // [Episode2] hides [Episode3].
  LoadEpisodes("[Episode1]\nMap1=A\nMap2=B\nMap4=D\n[A]\n[B]\n[D]\n[Episode3]\nMap1=A\n");
  EXPECT_EQ(gEpisodeCount, 1);
  EXPECT_EQ(gEpisodeInfo[0].nLevels, 2);
  EXPECT_STREQ(gEpisodeInfo[0].levels[1].title, "B");  // the title defaults to the map name
  // The slot after the last episode must be blank and not keep a title from an earlier load.
  EXPECT_STREQ(gEpisodeInfo[1].title, "");
}

TEST(Levels, EpisodeFlagsAndCutWaves) {
  // The level for cut scene A is stored zero-based above bit 0: 3 becomes 2 << 1 = 4. Bit 0 is the
  // DrekoBathOnly flag, which a value of 3 sets just as 1 would. Level 16 is out of range and
  // leaves the field at zero instead of 15 << 1 = 30. A numeric CutWavA gives the number, and a
  // file name gives number 0 plus the name.
  struct Case {
    const char* keys;
    int32_t flags, wave;
    const char* waveName;
  } cases[] = {
      {"CutSceneALevel=3\n", 2 << 1, -1, ""},
      {"CutSceneALevel=0\nDrekoBathOnly=3\n", 1, -1, ""},
      {"CutSceneALevel=16\n", 0, -1, ""},
      {"CutWavA=12\n", 0, 12, ""},
      {"CutWavA=OUTRO.WAV\n", 0, 0, "OUTRO.WAV"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("[Episode1]\n") + c.keys;
    LoadEpisodes(text.c_str());
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(gEpisodeInfo[0].flags, c.flags);
    EXPECT_EQ(gEpisodeInfo[0].cutWavA, c.wave);
    EXPECT_STREQ(gEpisodeInfo[0].cutWavAName, c.waveName);
  }
}

TEST(Levels, LongTextsAreCut) {
  std::string title(80, 'T'), song(40, 'S');
  std::string text = "[Episode1]\nTitle=" + title + "\nMap1=L\n[L]\nSong=" + song + "\n";
  LoadEpisodes(text.c_str());
  // Both cuts must leave room for the closing zero: 80 characters shrink to 31 and 40 shrink to
  // 15.
  EXPECT_EQ(std::strlen(gEpisodeInfo[0].title), 31u);
  EXPECT_EQ(std::strlen(gEpisodeInfo[0].levels[0].song), 15u);
}

TEST(Levels, MissingLevelSectionIsFatal) {
  ChildResult r = RunInChild([] { LoadEpisodes("[Episode1]\nMap1=NOWHERE\n"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Section [NOWHERE] expected in DREKO.INI"), std::string::npos) << r.out;
}

TEST(Levels, MissingIniIsFatal) {
  TempDir dir;
  // Working in an empty directory makes sure the file cannot be found.
  ScopedChdir cd(dir.path());
  levelSetIniName("NOPE.INI");
  ChildResult r = RunInChild([] { levelOpenIni(); });
  // The name was changed in this process, not in the child, so it has to be put back for the tests
  // that follow.
  levelSetIniName("DREKO.INI");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Initialization: NOPE.INI does not exist"), std::string::npos) << r.out;
}

TEST(Levels, EndingsAreZeroBased) {
  LoadEpisodes("[Episode1]\nMap1=A\nMap2=B\nMap3=C\nMap4=D\n[A]\nEndingA=1\nEndingB=0\n[B]\nEndingA=-1\n[C]\n"
               "[D]\nEndingA=9\n");
  int a, b;
  // EndingA=1 becomes index 0. EndingB=0 would become index -1, which is also the value for no
  // ending.
  levelEndings(0, 0, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, -1);
  // An explicit -1 stays -1 and is not lowered to -2; level [C] below has no key at all and gives
  // the same result.
  levelEndings(0, 1, &a, &b);
  EXPECT_EQ(a, -1);
  levelEndings(0, 2, &a, &b);
  EXPECT_EQ(a, -1);
  levelEndings(0, 3, &a, &b);  // past the episode's last level
  EXPECT_EQ(a, -1);
}

TEST(Levels, FinishChoosesTheNextLevel) {
  LoadEpisodes(kSample);
  gGameSettings = GameSettings{};
  gGameSettings.episode = 0;
  gGameSettings.level = 0;
  // EndingA=2 is index 1, a level that exists, so the level is over but the episode goes on.
  levelFinish(0);
  EXPECT_EQ(gGameSettings.levelFlags & 0xFF, kLevelOver);
  EXPECT_EQ(gNextLevel, 1);

  // A normal exit at the episode's end with a cut scene B.
  gGameSettings.levelFlags = 0;
  gGameSettings.level = 1;
  // EndingA=-1 leaves no next level, so the episode ends too. OUTRO.SMK adds the cut scene bit,
  // and the level number goes back to 0 for what follows.
  levelFinish(0);
  EXPECT_EQ(gGameSettings.levelFlags & 0xFF, kLevelOver | kEpisodeOver | kPlayCutSceneB);
  EXPECT_EQ(gGameSettings.level, 0);

  // A secret exit from the last level of the last episode.
  gGameSettings.levelFlags = 0;
  gGameSettings.level = 1;
  // This level has no EndingB and no episode follows. The result differs from the normal exit
  // above: neither the episode bit nor the cut scene bit is set, yet the level number still
  // returns to 0.
  levelFinish(1);
  EXPECT_EQ(gGameSettings.levelFlags & 0xFF, kLevelOver);
  EXPECT_EQ(gGameSettings.level, 0);
}

TEST(Levels, SecretExitWithAFurtherEpisode) {
  LoadEpisodes("[Episode1]\nMap1=A\nCutSceneB=X.SMK\n[A]\n[Episode2]\nMap1=B\n[B]\n");
  gGameSettings = GameSettings{};
  // As in the test before, the secret exit has no EndingB, but here a second episode exists, so
  // the exit ends the episode and plays its cut scene.
  levelFinish(1);
  EXPECT_EQ(gGameSettings.levelFlags & 0xFF, kLevelOver | kEpisodeOver | kPlayCutSceneB);
}

TEST(Levels, MessagesOutsideTheTableAreNone) {
  LoadEpisodes(kSample);
  gGameSettings = GameSettings{};
  EXPECT_STREQ(levelMessageText(0), "Hello");
  // Slot 1 lies inside the table but has no text, and the caller gets null for it, not an empty
  // string. Slot 32 is the first one past the end.
  EXPECT_EQ(levelMessageText(1), nullptr);
  EXPECT_EQ(levelMessageText(32), nullptr);
  EXPECT_EQ(levelMessageText(191), nullptr);
  EXPECT_EQ(levelMessageText(-1), nullptr);
  EXPECT_STREQ(levelCurrentTitle(), "First Room");
}

TEST(Levels, MakeCurrentRefusesLevelsNotInTheTable) {
  LoadEpisodes(kSample);
  ErrorCatcher catcher;
  // The sample has levels 0 and 1, so 2 is the first index that must be refused.
  EXPECT_FALSE(levelMakeCurrent(0, 2));
  EXPECT_EQ(catcher.message(), "Level 2 of episode 0 does not exist");
  catcher.Clear();
  EXPECT_FALSE(levelMakeCurrent(3, 0));
  EXPECT_FALSE(levelMakeCurrent(-1, 0));
}

TEST(Levels, UserMapAppendsToAClampedEpisode) {
  LoadEpisodes(kSample);
  TempDir dir;
  // Both numbers are too large on purpose. Episode 7 is brought down to index 4, and level 40
  // becomes the next free level of that episode, which is index 0 because it is empty. The episode
  // count then has to be 5 to take in index 4, although the slots between hold no levels.
  dir.Write("MINE.DEF", "Episode=7\nLevel=40\nTitle=Mine\nSong=ROCK\n");
  std::string user = dir.path() + "/";
  std::strcpy(UserPath, user.c_str());
  ErrorCatcher catcher;  // the probe finds no archive
  // The directory part of the argument is dropped: the map is looked for under UserPath by its
  // bare file name.
  levelReadUserMap("../../somewhere/MINE.MAP");
  // UserPath is a global buffer, so the temporary path must not stay in it for later tests.
  UserPath[0] = 0;
  EXPECT_EQ(gGameSettings.episode, 4);
  EXPECT_EQ(gGameSettings.level, 0);
  EXPECT_EQ(gEpisodeInfo[4].nLevels, 1);
  EXPECT_EQ(gEpisodeCount, 5);
  EXPECT_STREQ(gEpisodeInfo[4].title, "Episode 4");
  EXPECT_STREQ(gEpisodeInfo[4].levels[0].title, "Mine");
  EXPECT_EQ(std::string(gEpisodeInfo[4].levels[0].mapFile), user + "MINE.MAP");
  EXPECT_EQ(levelRecordAt(4, 0), &gEpisodeInfo[4].levels[0]);
}

TEST(Levels, UserMapReplacesALevel) {
  LoadEpisodes(kSample);
  TempDir dir;
  // Level counts from 0 here, unlike the endings in the INI. Index 1 exists, so it is overwritten
  // and the number of levels stays 2. With no Title key the title falls back to the map's path,
  // and the .MAP ending is added to the bare name.
  dir.Write("MINE.DEF", "Level=1\n");
  std::strcpy(UserPath, (dir.path() + "/").c_str());
  ErrorCatcher catcher;
  levelReadUserMap("MINE");
  UserPath[0] = 0;
  EXPECT_EQ(gEpisodeInfo[0].nLevels, 2);
  EXPECT_EQ(gGameSettings.level, 1);
  EXPECT_NE(std::string(gEpisodeInfo[0].levels[1].title).find("MINE.MAP"), std::string::npos);
}

TEST(Levels, SavedBlockRoundTrips) {
  LoadEpisodes(kSample);
  gGameSettings = GameSettings{};
  gGameSettings.level = 1;
  std::strcpy(gGameSettings.mapFile, "E1M2");
  gNextLevel = 1;
  gGameStarted = 1;
  uint8_t block[kLevelsBlockSize];
  levelSaveBlock(block);
  EXPECT_EQ(block[4], 0xFF);
  EXPECT_EQ(block[5], 0xFF);
  // The state is cleared so that the values checked below can come from nowhere but the block.
  gGameSettings = GameSettings{};
  gNextLevel = 0;
  gGameStarted = 0;
  ASSERT_TRUE(levelLoadBlock(block));
  uint8_t again[kLevelsBlockSize];
  levelSaveBlock(again);
  EXPECT_EQ(std::memcmp(block, again, kLevelsBlockSize), 0);
  EXPECT_EQ(gGameSettings.level, 1);
  EXPECT_EQ(gNextLevel, 1);
  EXPECT_EQ(gGameStarted, 1);

  // Level 9 is not in the two-level sample, so the block is refused, and the settings keep level 1
  // instead of taking over half of it.
  block[6 + 6] = 9;  // the level field of the settings
  ErrorCatcher catcher;
  EXPECT_FALSE(levelLoadBlock(block));
  EXPECT_EQ(gGameSettings.level, 1);
}

}  // namespace
