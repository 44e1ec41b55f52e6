// CD audio: the module on a scripted drive that logs what it is asked (track
// plays, the disc read, polling, volume, the door's lock), a level start and
// the main loop's polling on the virtual disc, and start-up in the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "platform/cdrom.h"
#include "src/cdaudio.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/levels.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/dreko/game_world.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
// The levels of the kit's DREKO.INI, each with its track.
constexpr int32_t kContentLevels = 10;
// The built game itself, run as a separate process by the start-up test.
const std::string kDreko = std::string(DREKO_BIN_DIR) + "/dreko";

// Tracks 1..highest, track t from sector 1000 (t - 1), the lead-out after the
// last; track 1 data.
class ScriptedDrive : public plt::CdDrive {
 public:
  bool Open() override { return true; }
  void Close() override { log.push_back("close"); }
  int32_t DriveCount() override { return drives; }
  // Not zero, so a test can tell a drive number that was passed on from a default.
  int32_t FirstDrive() override { return 3; }
  uint16_t ReadDiscInfo(plt::CdDiscInfo* info) override {
    // Counted before the drive may refuse, so failed attempts show in the total: 499 refusals and
    // one success make 500.
    discReads++;
    if (notReady > 0) {
      notReady--;
      return plt::kCdNotReady;
    }
    if (status & plt::kCdDoorOpen) return plt::kCdNotReady;
    info->lowest = 1;
    info->highest = uint8_t(highest);
    // With 12 tracks the lead-out is at sector 12000. Setting extra moves it without touching the
    // track count or the track starts.
    info->leadOut = plt::CdSectorToMsf(1000 * highest + extra);
    return plt::kCdDone;
  }
  uint16_t ReadTrackInfo(int32_t track, plt::CdTrackInfo* info) override {
    // Refused reads count as well; the door test relies on this in its total.
    trackReads++;
    if (status & plt::kCdDoorOpen) return plt::kCdNotReady;
    if (track < 1 || track > highest) return plt::kCdSectorNotFound;
    info->start = plt::CdSectorToMsf(1000 * (track - 1));
    // Track 1 differs in the upper four bits, 0x40 against 0 for the others, and that is what
    // CDTrackControl is expected to report.
    info->control = track == 1 ? 0x41 : 0x01;
    return plt::kCdDone;
  }
  uint16_t ReadChannels(plt::CdChannels* c) override {
    *c = channels;
    return plt::kCdDone;
  }
  uint16_t ReadStatus(uint32_t* s) override {
    statusReads++;
    *s = status;
    return plt::kCdDone;
  }
  uint16_t ReadPosition(plt::CdPosition*) override { return plt::kCdDone; }
  uint16_t SetChannels(const plt::CdChannels& c) override {
    channels = c;
    // The odd entries of pairs are the volumes. The even ones, the input channels, are left out of
    // the log and checked directly by the volume test.
    log.push_back("volume " + std::to_string(c.pairs[1]) + " " + std::to_string(c.pairs[3]) + " " +
                  std::to_string(c.pairs[5]) + " " + std::to_string(c.pairs[7]));
    return plt::kCdDone;
  }
  // Only logs the request; the lock state in status does not follow it, so a lock by itself never
  // looks like a status change.
  uint16_t LockDoor(bool lock) override {
    log.push_back(lock ? "lock" : "unlock");
    return plt::kCdDone;
  }
  uint16_t Seek(int32_t sector) override {
    log.push_back("seek " + std::to_string(sector));
    return plt::kCdDone;
  }
  uint16_t Play(int32_t start, int32_t count) override {
    log.push_back("play " + std::to_string(start) + " " + std::to_string(count));
    // The drive takes its time; the game clock must not count it.
    gGameClock.fetch_add(30);
    return plt::kCdDone;
  }
  uint16_t StopAudio() override {
    log.push_back("stop");
    return plt::kCdDone;
  }
  uint16_t ResumeAudio() override { return plt::kCdDone; }

  int32_t drives = 1;
  int32_t highest = 12;
  int32_t extra = 0;  // a different disc of as many tracks
  // How many more disc reads to refuse; it counts down with each refusal.
  int notReady = 0;
  int discReads = 0, trackReads = 0, statusReads = 0;
  uint32_t status = plt::kCdPlaysAudio | plt::kCdDoorUnlocked;
  plt::CdChannels channels;
  std::vector<std::string> log;
};

// Every test starts from a reset module and a new drive. The drive is a member of the fixture, so
// TearDown uninstalls it before it is destroyed, and the module's state is reset while it is still
// installed.
class CdAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDReset();
    plt::CdInstall(&drive);
    gInputMode = kInputGame;
    framecount = 0;
  }
  void TearDown() override {
    CDReset();
    plt::CdInstall(nullptr);
    gInputMode = kInputGame;
  }
  // Start-up's steps for a drive with audio.
  void StartUp() {
    // The order matters: the drive must be found before its disc is read, and the status is stored
    // before the first poll so that later polls have something to compare with. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(CDAllocBuffers());
    ASSERT_TRUE(CDFindDrive());
    ASSERT_EQ(CDReadDisc(), 1);
    ASSERT_TRUE(CDHasAudio());
    gCDAvailable = 1;
    CDReadStatus();
    CDStoreStatus();
    CDPoll();
    CDSetVolume(255);
    CDLockDoor(1);
    // From here the log holds just what the test itself causes. The read counters are not cleared,
    // so trackReads still includes the 12 tracks read above.
    drive.log.clear();
  }
  // One pass of the main loop as far as CD audio goes.
  void Pass() {
    // Polling comes before the tick, and one pass advances the poll counter once, so 121 passes
    // include one look at the drive.
    if (gCDAvailable) CDPoll();
    if (gCDAvailable) CDTick();
  }

  ScriptedDrive drive;
};

TEST(CdSector, RedBookToHsg) {
  // A minute is 75 * 60 = 4500 sectors and the count starts two seconds in, so 1:00:00 is 4500 -
  // 150 = 4350.
  EXPECT_EQ(CDSector(0, 2, 0), 0);
  EXPECT_EQ(CDSector(0, 2, 1), 1);
  EXPECT_EQ(CDSector(1, 0, 0), 4350);
  EXPECT_EQ(CDSector(10, 20, 30), 10 * 4500 + 20 * 75 + 30 - 150);
}

TEST_F(CdAudioTest, NoDriveIsNoCd) {
  drive.drives = 0;
  ASSERT_TRUE(CDAllocBuffers());
  EXPECT_FALSE(CDFindDrive());
  EXPECT_EQ(gMovieDrive, -1);
  EXPECT_EQ(drive.discReads, 0);
}

TEST_F(CdAudioTest, FindingTheDriveReadsTheDiscAndNamesTheMovieDrive) {
  ASSERT_TRUE(CDAllocBuffers());
  ASSERT_TRUE(CDFindDrive());
  EXPECT_EQ(gMovieDrive, 3);
  EXPECT_EQ(CDHighestTrack(), 12);
  EXPECT_EQ(CDLowestTrack(), 1);
  EXPECT_EQ(CDLeadOutSector(), 12000);
}

TEST_F(CdAudioTest, ReadingTheDiscWaitsForTheDriveAndCountsThroughItsTracks) {
  ASSERT_TRUE(CDAllocBuffers());
  // One short of the limit: the 500th attempt succeeds. With 500 refusals below, the reader gives
  // up after the same number of attempts and returns -1.
  drive.notReady = 499;
  EXPECT_EQ(CDReadDisc(), 1);
  EXPECT_EQ(drive.discReads, 500);
  // Every track read, the current track one above the highest.
  EXPECT_EQ(drive.trackReads, 12);
  EXPECT_EQ(gCDAudio.track, 13);
  EXPECT_EQ(gCDAudio.channels[0], 4);
  EXPECT_EQ(gCDAudio.channels[2], 255);
  drive.discReads = 0;
  drive.notReady = 500;
  EXPECT_EQ(CDReadDisc(), -1);
  EXPECT_EQ(drive.discReads, 500);
  // A disc of more than 30 tracks is read as 35.
  drive.highest = 31;
  EXPECT_EQ(CDReadDisc(), 1);
  EXPECT_EQ(CDHighestTrack(), 35);
  // Again one above the highest track, which is now taken to be 35.
  EXPECT_EQ(gCDAudio.track, 36);
}

TEST_F(CdAudioTest, ADiscHasAudioWithTwoToThirtyTracks) {
  ASSERT_TRUE(CDAllocBuffers());
  const struct {
    int32_t highest;
    bool audio;
  } cases[] = {{1, false}, {2, true}, {12, true}, {30, true}, {31, false}, {99, false}};
  for (const auto& c : cases) {
    drive.highest = c.highest;
    EXPECT_EQ(CDHasAudio(), c.audio) << c.highest;
  }
  // Nor has a disc that cannot be read.
  drive.highest = 12;
  drive.status |= plt::kCdDoorOpen;
  EXPECT_FALSE(CDHasAudio());
}

TEST_F(CdAudioTest, ATrackPlaysFromItsStartToTheNext) {
  StartUp();
  // A track's length is the start of the next one less its own start: track 5 runs from 4000 to
  // 5000. Track 12 has no successor and ends at the lead-out, 12000 - 11000 = 1000.
  const struct {
    int32_t track;
    int32_t result;
    std::vector<std::string> log;
  } cases[] = {
      {5, 1, {"lock", "seek 4000", "play 4000 1000"}},
      {12, 1, {"lock", "seek 11000", "play 11000 1000"}},  // to the lead-out
      {1, 0, {}},                                          // data
      {0, 0, {}},
      {13, 0, {}},
      {-1, 0, {}},
  };
  for (const auto& c : cases) {
    drive.log.clear();
    // Compared with the count before the call, since locks add up over the cases; a track that
    // plays adds one and a refused one adds none.
    int32_t lock = CDLockCount();
    EXPECT_EQ(CDPlayTrack(c.track), c.result) << c.track;
    EXPECT_EQ(drive.log, c.log) << c.track;
    // The requested number is stored even when nothing plays.
    EXPECT_EQ(gCDAudio.track, c.track);
    EXPECT_EQ(CDLockCount(), lock + c.result);
  }
  EXPECT_EQ(CDTrackControl(), 0x40);
}

TEST_F(CdAudioTest, VolumeGoesToAllFourChannelsAtMost255) {
  StartUp();
  // Set on the drive before the module reads the channels, so that unchanged values at the end
  // show it sends back what it read.
  drive.channels.pairs[0] = 1;
  drive.channels.pairs[2] = 0;
  CDReadChannels();
  // Covers both ends of the range: 256 is cut to 255 and -5 is raised to 0.
  for (const auto& [asked, sent] : {std::pair{256, 255}, {255, 255}, {128, 128}, {0, 0}, {-5, 0}}) {
    drive.log.clear();
    CDSetVolume(asked);
    ASSERT_EQ(drive.log.size(), 1u);
    std::string v = std::to_string(sent);
    EXPECT_EQ(drive.log[0], "volume " + v + " " + v + " " + v + " " + v) << asked;
    EXPECT_EQ(CDGetVolume(), sent);
  }
  // The input channels stay as the drive had them.
  EXPECT_EQ(drive.channels.pairs[0], 1);
  EXPECT_EQ(drive.channels.pairs[2], 0);
}

TEST_F(CdAudioTest, TheLockCountNeverGoesBelowZeroAndFreeingUnlocksIt) {
  ASSERT_TRUE(CDAllocBuffers());
  // An unlock with no lock outstanding must leave the count at zero.
  CDLockDoor(0);
  EXPECT_EQ(CDLockCount(), 0);
  CDLockDoor(1);
  CDLockDoor(1);
  CDLockDoor(1);
  // Stopping gives back one of the three locks, and freeing the buffers must then unlock twice
  // before it closes the drive.
  CDStop();
  EXPECT_EQ(CDLockCount(), 2);
  drive.log.clear();
  CDFreeBuffers();
  EXPECT_EQ(CDLockCount(), 0);
  EXPECT_EQ(drive.log, (std::vector<std::string>{"unlock", "unlock", "close"}));
}

TEST_F(CdAudioTest, PollingLooksAtTheDriveEvery121stPass) {
  StartUp();
  CDPlayTrack(5);
  // Takes the status after the track has started as the reference, so the polls below find no
  // difference.
  CDReadStatus();
  CDStoreStatus();
  drive.statusReads = 0;
  int reads[3] = {};
  for (int pass = 0; pass < 363; pass++) {
    Pass();
    // Overwritten on every pass, so each entry ends up with the running total after its block of
    // 121 passes: 1, 2 and 3.
    reads[pass / 121] = drive.statusReads;
  }
  // The counter started at 0: passes 120, 241 and 362 looked.
  EXPECT_EQ(reads[0], 1);
  EXPECT_EQ(reads[1], 2);
  EXPECT_EQ(reads[2], 3);
  // An unchanged status starts nothing.
  EXPECT_EQ(drive.log, (std::vector<std::string>{"lock", "seek 4000", "play 4000 1000"}));
}

TEST_F(CdAudioTest, OpeningAndClosingTheDoorRestartsTheTrackEachTime) {
  StartUp();
  CDPlayTrack(5);
  CDReadStatus();
  CDStoreStatus();
  drive.log.clear();
  // A full round with no change first, to show that the restarts below come from the door.
  for (int pass = 0; pass < 121; pass++) Pass();
  drive.status |= plt::kCdDoorOpen;
  // A known clock value, against which the 30 ticks added by the drive's Play would show.
  gGameClock.store(500);
  for (int pass = 0; pass < 121; pass++) Pass();
  // The restart with the door open finds nothing to play, but says so.
  EXPECT_TRUE(drive.log.empty());
  // The restart screen accounts for one frame; the second comes when the door closes.
  EXPECT_EQ(framecount, 1);
  EXPECT_EQ(gCDAudio.track, 5);
  drive.status &= ~plt::kCdDoorOpen;
  for (int pass = 0; pass < 121; pass++) Pass();
  EXPECT_EQ(drive.log, (std::vector<std::string>{"lock", "seek 4000", "play 4000 1000"}));
  EXPECT_EQ(framecount, 2);
  // The drive's time is not game time.
  EXPECT_EQ(gGameClock.load(), 500);
  // The same disc was not read again.
  EXPECT_EQ(drive.trackReads, 12 + 3 + 1 + 3);
}

TEST_F(CdAudioTest, TheRestartScreenShowsOnlyInTheGameAndMessageEntry) {
  StartUp();
  for (uint8_t mode : {kInputGame, kInputMenu, kInputMessage, kInputEndGame}) {
    gInputMode = mode;
    framecount = 0;
    // Flipping the bit, rather than setting it, makes the status differ from the stored one in
    // every round of the loop.
    drive.status ^= plt::kCdDoorUnlocked;  // any change of the status word
    for (int pass = 0; pass < 121; pass++) Pass();
    EXPECT_EQ(framecount, mode == kInputGame || mode == kInputMessage ? 1 : 0) << int(mode);
  }
}

TEST_F(CdAudioTest, AnotherDiscIsReadAgainAndPlaysNothingUntilALevelAsks) {
  StartUp();
  CDPlayTrack(5);
  drive.log.clear();
  // Same number of tracks with the same starts, so the lead-out alone tells the two discs apart:
  // 12000 against 12075.
  drive.extra = 75;
  drive.status ^= plt::kCdDoorUnlocked;
  drive.trackReads = 0;
  for (int pass = 0; pass < 121; pass++) Pass();
  EXPECT_EQ(drive.trackReads, 12);
  EXPECT_EQ(CDLeadOutSector(), 12075);
  // Reading the disc leaves the current track one above the highest, a number CDPlayTrack refuses,
  // so the old track does not carry over to the new disc.
  EXPECT_EQ(gCDAudio.track, 13);
  EXPECT_TRUE(drive.log.empty());
  EXPECT_EQ(CDPlayTrack(5), 1);
}

TEST_F(CdAudioTest, ADriveThatStaysNotReadyFailsThePoll) {
  StartUp();
  drive.status ^= plt::kCdDoorUnlocked;
  drive.notReady = 2500;
  // Puts the counter at its limit so that the very next poll looks at the drive, without running
  // the passes before it.
  gCDAudio.pollCounter = kCDPollPasses;
  drive.discReads = 0;
  EXPECT_EQ(CDPoll(), 0);
  // The poll uses up all the refusals and then reports failure instead of trying on.
  EXPECT_EQ(drive.discReads, 2500);
  EXPECT_TRUE(drive.log.empty());
}

// ---- The virtual disc in the game --------------------------------------------

// The kit's disc in the game world, heard by the null output.
class VirtualCdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world is created before the disc is installed, and the rest repeats the start-up steps
    // on the virtual disc, so the levels started by the tests find CD audio available.
    world = std::make_unique<GameWorld>();
    CDReset();
    disc = std::make_unique<plt::VirtualDisc>(kContent + "/CD");
    plt::CdInstall(disc.get());
    ASSERT_TRUE(CDAllocBuffers());
    ASSERT_TRUE(CDFindDrive());
    ASSERT_EQ(CDReadDisc(), 1);
    ASSERT_TRUE(CDHasAudio());
    gCDAvailable = 1;
    CDReadStatus();
    CDStoreStatus();
    CDPoll();
    CDSetVolume(255);
    CDLockDoor(1);
  }
  void TearDown() override {
    CDReset();
    // The module's pointer to the disc must go before the disc does.
    plt::CdInstall(nullptr);
    disc.reset();
    world.reset();
  }
  // Expects the disc to answer, so it is no use with the door open; the test below asks the disc
  // directly there.
  plt::CdPosition Position() {
    plt::CdPosition p;
    EXPECT_EQ(disc->ReadPosition(&p), plt::kCdDone);
    return p;
  }

  std::unique_ptr<GameWorld> world;
  std::unique_ptr<plt::VirtualDisc> disc;
};

TEST_F(VirtualCdTest, EachLevelStartsItsOwnTrack) {
  // Track 1 is data, then the levels of DREKO.INI in order.
  EXPECT_EQ(CDHighestTrack(), kContentLevels + 1);
  // The track is 2 plus the level's place in the list counted from 0. Episode 2 opens on track 9,
  // so seven levels come before it.
  const struct {
    int32_t episode, level, track;
  } cases[] = {{0, 0, 2}, {0, 1, 3}, {1, 0, 4}, {2, 0, 9}};
  for (const auto& c : cases) {
    world->StartLevel(c.episode, c.level);
    EXPECT_TRUE(Position().playing);
    EXPECT_EQ(Position().track, c.track);
  }
}

TEST_F(VirtualCdTest, TheTrackPlaysOnceAndTheDoorRestartsIt) {
  world->StartLevel(0, 0);
  ASSERT_EQ(Position().track, 2);
  int32_t start = Position().sector;
  plt::CdTrackInfo next;
  ASSERT_EQ(disc->ReadTrackInfo(3, &next), plt::kCdDone);
  // Whole seconds only, so a remainder is dropped; the extra second added in the second Advance
  // covers it. Advance counts game ticks, 120 to a second.
  int32_t seconds = (plt::CdMsfToSector(next.start) - start) / plt::kCdSectorsPerSecond;
  // The track's length of music by game time, then silence: nothing repeats it.
  plt::AudioOut::Get().Advance(120 * (seconds / 2));
  EXPECT_TRUE(Position().playing);
  EXPECT_GT(Position().sector, start + 200);
  plt::AudioOut::Get().Advance(120 * (seconds - seconds / 2 + 1));
  EXPECT_FALSE(Position().playing);
  // The game locked the door; the player unlocks it here to change discs.
  ASSERT_EQ(disc->LockDoor(false), plt::kCdDone);
  ASSERT_TRUE(disc->OpenDoor());
  // The counter may stand anywhere after the level start, but 121 passes in a row always include
  // one look at the drive.
  for (int pass = 0; pass < 121; pass++) {
    CDPoll();
    CDTick();
  }
  plt::CdPosition open;
  EXPECT_EQ(disc->ReadPosition(&open), plt::kCdNotReady);
  disc->CloseDoor();
  for (int pass = 0; pass < 121; pass++) {
    CDPoll();
    CDTick();
  }
  plt::CdPosition p = Position();
  EXPECT_TRUE(p.playing);
  EXPECT_EQ(p.track, 2);
  // The restart goes back to the beginning of the track, not to where the door interrupted it.
  EXPECT_EQ(p.sector, start);
}

// ---- Start-up in the program ---------------------------------------------------

std::string RunDreko(const std::string& dir, const std::string& env, const std::string& args) {
  // Runs the game from the given folder, so relative paths in env refer to it. With no video, a
  // virtual clock and a limit of 5 ticks it ends by itself, and 2>&1 puts its error messages into
  // the same text.
  std::string cmd = "cd '" + dir + "' && env DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=5 " + env + " '" +
                    kDreko + "' " + args + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // If the command cannot be started the text is empty, and every search in it fails the test.
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  // The exit code becomes part of the text, so the cases can look for it like any other message. A
  // process ended by a signal has no exit code and gives -1.
  out += "\nexit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
  return out;
}

TEST(CdStartUp, TheProgramSaysWhatItFound) {
  TempDir dir;
  // Subfolders are not copied, so the CD folder is absent from the temporary one and the cases
  // that want the disc name it by its path in the content folder.
  for (const auto& e : fs::directory_iterator(kContent))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
  fs::create_directory(dir.File("EMPTY"));
  // In turn: no disc folder set, the kit's disc, the same disc switched off by -nocd, a folder
  // without tracks, and a folder that does not exist. Only the last one stops the program with an
  // error.
  const struct {
    std::string env, args;
    std::vector<const char*> said;
  } cases[] = {
      {"", "-map E1M1", {"CD-ROM drive not initialized.", "exit 0"}},
      {"DREKO_CDDIR=" + kContent + "/CD", "-map E1M1",
       {"CD-ROM drive initialized.", "Audio track(s) found.", "exit 0"}},
      {"DREKO_CDDIR=" + kContent + "/CD", "-map E1M1 -nocd", {"CD-ROM drive not initialized.", "exit 0"}},
      {"DREKO_CDDIR=EMPTY", "-map E1M1", {"CD-ROM drive initialized.", "Audio track(s) not found.", "exit 0"}},
      {"DREKO_CDDIR=MISSING", "-map E1M1", {"DREKO_CDDIR=MISSING: not a folder", "exit 1"}},
  };
  for (const auto& c : cases) {
    std::string out = RunDreko(dir.path(), c.env, c.args);
    // Looks for each phrase anywhere in the output, so other messages and their order do not
    // matter.
    for (const char* s : c.said) EXPECT_NE(out.find(s), std::string::npos) << c.env << " " << c.args << "\n" << out;
  }
}

}  // namespace
