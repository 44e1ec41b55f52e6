// The kit's sample episode as a new player meets it: the start of E1M1 is
// out of every monster's sight and stays quiet, its alcove is a secret,
// "-map ARENA" gets the title and CD track its episode gives it, and the
// demo the kit ships walks E1M1 through to its statistics screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <vector>
#include <string>

#include "platform/accel.h"
#include "platform/file.h"
#include "src/aihelp.h"
#include "src/db.h"
#include "src/demo.h"
#include "src/endgame.h"
#include "src/engine/geometry.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/lib/inifile.h"
#include "tests/dreko/game_world.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;
const std::string kContent = DREKO_CONTENT_DIR;
const std::string kBin = DREKO_BINARY_DIR;

// Runs a command line; its exit status.
int RunCommand(const std::string& cmd) {
  int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int DemoRecords() {
  return int((fs::file_size(kContent + "/DREKO000.DEM") - kDemoHeaderSize) / kPlayerInputSize);
}

// One tick of the main loop with the local player's input.
void Tick(const PlayerInput& in = PlayerInput()) {
  gFifoInput[gNetFifoTail % kInputFifoSize][gLocalPlayer] = in;
  gNetFifoHead[gLocalPlayer] = gNetFifoTail + 1;
  RunGameTick();
}

SpriteRec& LocalBody() { return sprite[gPlayerTable[gLocalPlayer].spriteIndex]; }
XSprite& LocalBodyX() { return xsprite[LocalBody().extra]; }

// E1M1 on the default difficulty with its monsters.
struct SampleStart : ::testing::Test {
  void SetUp() override {
    gGameSettings.difficulty = GameSettings().difficulty;
    gGameSettings.monsters = 1;
    world.StartLevel(0, 0);
    ASSERT_EQ(gGameStarted, 1);
  }
  GameWorld world;
};

TEST_F(SampleStart, NoMonsterSeesTheStart) {
  const SpriteRec& body = LocalBody();
  int32_t eye = body.z - 6144;
  int dudes = 0;
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    if (n == gPlayerTable[gLocalPlayer].spriteIndex) continue;
    const SpriteRec& dude = sprite[n];
    dudes++;
    EXPECT_FALSE(lineofsight(body.x, body.y, eye, body.sectnum, dude.x, dude.y, aiEyeZ(&dude), dude.sectnum))
        << "monster " << n << " of type " << dude.type << " at (" << dude.x << ", " << dude.y << ")";
  }
  EXPECT_GE(dudes, 5);
}

TEST_F(SampleStart, StandingStillTheFirstTenSecondsHurtsNothing) {
  const int full = LocalBodyX().health();
  ASSERT_GT(full, 0);
  for (int t = 0; t < 300; t++) Tick();
  EXPECT_EQ(LocalBodyX().health(), full) << "alive and unhurt after 10 seconds";
  EXPECT_EQ(gKillTally.count, 0);
}

TEST_F(SampleStart, TheAlcoveIsTheLevelsSecret) {
  EXPECT_EQ(gSecretTally.total, 1) << "set at level start";
  EXPECT_EQ(gSecretTally.found, 0);
}

// "-map ARENA" reads the map as a user map; its .DEF keeps it where the
// episodes have it, with its title and CD track.
TEST(SampleEpisode, ArenaStartedByNameKeepsItsTitleAndTrack) {
  GameWorld world;
  fs::copy_file(kContent + "/ARENA.DEF", world.dir().File("ARENA.DEF"));
  IniFile ini((kContent + "/DREKO.INI").c_str());
  const int track = ini.ReadInt("ARENA", "Track", -1);
  ASSERT_GT(track, 1);
  world.UseMap("ARENA");
  EXPECT_EQ(gGameSettings.episode, 4);
  EXPECT_EQ(gGameSettings.level, 0);
  const LevelInfo* level = levelRecordAt(4, 0);
  EXPECT_STREQ(level->title, "The Menagerie");
  EXPECT_EQ(level->cdTrack, track);
  ASSERT_TRUE(levelMakeCurrent(gGameSettings.episode, gGameSettings.level));
  EXPECT_EQ(gGameSettings.cdTrack, track);
}

// The kit's demo is recorded from the walk-through's input script, and a
// level end ends a recording: a demo shorter than its script reached the
// exit switch before the script ran out.
TEST(SampleEpisode, TheShippedDemoEndsAtTheExitSwitch) {
  std::vector<uint8_t> text;
  ASSERT_TRUE(plt::ReadWholeFile(std::string(DREKO_TEST_DATA_DIR) + "/../../content/walkthrough.txt", &text));
  int lastSample = 0;
  std::string line;
  for (uint8_t c : text) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    if (!line.empty() && line[0] != '#') lastSample = std::max(lastSample, std::atoi(line.c_str()));
    line.clear();
  }
  ASSERT_GT(lastSample, 1000);
  const int records = DemoRecords();
  EXPECT_GT(records, 1000) << "a walk through the whole level";
  EXPECT_LT(records, lastSample) << "the level ended before the script did";
}

// The program plays the shipped demo headless to its end, one tick past its
// last record, and stops with exit 0; its pictures go on one contact sheet.
TEST(SampleEpisode, TheProgramPlaysTheDemoAndLaysItsPicturesOnASheet) {
  GameWorld world;  // a scratch folder
  const TempDir& dir = world.dir();
  for (const auto& e : fs::directory_iterator(kContent))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
  const int ticks = DemoRecords() + 1;
  const std::string run = "cd '" + dir.path() + "' && env DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_AUDIO=none DREKO_TICKS=" +
                          std::to_string(ticks) + " DREKO_SHOTS=0," + std::to_string(ticks - 2) +
                          " DREKO_HASHLOG=play.log '" + std::string(DREKO_BIN_DIR) + "/dreko' -playback DREKO000.DEM -nocd";
  ASSERT_EQ(RunCommand(run), 0);
  std::vector<uint8_t> log;
  ASSERT_TRUE(plt::ReadWholeFile(dir.File("play.log"), &log));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), ticks);
  const std::string last = "tick" + std::string(6 - std::to_string(ticks - 2).size(), '0') + std::to_string(ticks - 2) + ".png";
  ASSERT_EQ(RunCommand("cd '" + dir.path() + "' && '" + kBin + "/content/contact_sheet' sheet.png tick000000.png " + last), 0);
  std::vector<uint8_t> rgb, frame;
  int32_t w = 0, h = 0, fw = 0, fh = 0;
  ASSERT_TRUE(plt::ReadPngRgb(dir.File("sheet.png"), &rgb, &w, &h));
  ASSERT_TRUE(plt::ReadPngRgb(dir.File("tick000000.png"), &frame, &fw, &fh));
  // Two pictures whole (the status bar legible) side by side, 4 pixels
  // apart and round, with a 12-pixel label under them.
  ASSERT_EQ(fw, 320);
  EXPECT_EQ(w, 4 + 2 * (fw + 4));
  EXPECT_EQ(h, 4 + fh + 12 + 4);
  ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3);
  int differ = 0;
  for (int y = 0; y < fh; y++)
    differ += std::memcmp(&rgb[(size_t(4 + y) * size_t(w) + 4) * 3], &frame[size_t(y) * size_t(fw) * 3], size_t(fw) * 3) != 0;
  EXPECT_EQ(differ, 0) << "rows of the first picture changed on the sheet";
  EXPECT_NE(RunCommand("cd '" + dir.path() + "' && '" + kBin + "/content/contact_sheet' bad.png DREKO.INI"), 0)
      << "a file that is no picture is refused";
}

}  // namespace
