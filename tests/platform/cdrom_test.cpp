// The CD-ROM drives: none, and the virtual disc in a folder of track files,
// heard through a captured null output at 12000 Hz (one clock unit is 100
// frames, one sector 160).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "platform/cdrom.h"
#include "platform/runctl.h"
#include "tests/support/tempdir.h"
#include "tests/support/wav_capture.h"

namespace {

constexpr int32_t kRate = 12000;
// 12000 / 75 is exactly 160, so sectors and frames convert without a remainder. Another rate
// should also be a multiple of 75.
constexpr int32_t kFramesPerSector = kRate / plt::kCdSectorsPerSecond;

// A 16-bit PCM WAV file of the samples (interleaved when stereo).
std::string Wav(const std::vector<int16_t>& samples, int32_t rate, int channels) {
  auto put16 = [](std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  std::string w = "RIFF";
  uint32_t bytes = uint32_t(samples.size() * 2);
  put32(w, 36 + bytes);
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 1);
  put16(w, uint32_t(channels));
  put32(w, uint32_t(rate));
  put32(w, uint32_t(rate * channels * 2));
  put16(w, uint32_t(channels * 2));
  put16(w, 16);
  w += "data";
  put32(w, bytes);
  // The cast keeps the bits of a negative sample: -2000 is stored as 0xF830.
  for (int16_t s : samples) put16(w, uint16_t(s));
  return w;
}

// n frames whose value tells the track (track x 1000) and the frame.
std::vector<int16_t> Tone(int track, int32_t n) {
  // Track 2 runs through 2000..2499 and track 3 through 3000..3499, so a single heard value tells
  // which track it came from. Tracks above 32 would not fit into 16 bits.
  std::vector<int16_t> v;
  for (int32_t i = 0; i < n; i++) v.push_back(int16_t(track * 1000 + i % 500));
  return v;
}

// The output as the sound mixer would hold it, captured to a file.
class Output {
 public:
  Output() {
    // Null mode and the capture file are chosen before the output is acquired, so the capture has
    // every frame from the first one on.
    plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
    plt::SetAudioCapture(dir_.File("mix.wav"));
    plt::AudioOut::Get().Acquire({kRate, 2, 16}, true);
  }
  ~Output() {
    // Finish() has already released the output if it ran. done_ keeps the two from releasing it
    // twice, and a test that fails early still lets go of it here.
    if (!done_) plt::AudioOut::Get().Release();
    plt::SetAudioCapture("");
  }
  void Units(int32_t units) { plt::AudioOut::Get().Advance(units); }
  Heard Finish() {
    done_ = true;
    // The output is released before the capture is read back, so that the file is complete.
    plt::AudioOut::Get().Release();
    return ReadCapture(dir_.File("mix.wav"));
  }

 private:
  TempDir dir_;
  bool done_ = false;
};

// A disc of a data track and three audio tracks of 1, 0.5 and 0.25 seconds.
class DiscTest : public ::testing::Test {
 protected:
  // The names differ in case on purpose: all of them must be found. The files are written before
  // Open(), which reads the folder.
  void SetUp() override {
    dir.Write("TRACK01.DAT", std::string(10000, 'D'));
    dir.Write("TRACK02.WAV", Wav(Tone(2, kRate), kRate, 1));
    dir.Write("Track03.wav", Wav(Tone(3, kRate / 2), kRate, 1));
    dir.Write("track04.WAV", Wav(Tone(4, kRate / 4), kRate, 1));
    disc = std::make_unique<plt::VirtualDisc>(dir.path());
    ASSERT_TRUE(disc->Open());
  }
  void TearDown() override { disc.reset(); }

  // Tests ask for the start of a track instead of writing the sector down, so they go on working
  // if the track lengths in SetUp() change.
  int32_t Start(int track) {
    plt::CdTrackInfo info;
    EXPECT_EQ(disc->ReadTrackInfo(track, &info), plt::kCdDone);
    return plt::CdMsfToSector(info.start);
  }
  plt::CdPosition Position() {
    plt::CdPosition p;
    EXPECT_EQ(disc->ReadPosition(&p), plt::kCdDone);
    return p;
  }

  TempDir dir;
  std::unique_ptr<plt::VirtualDisc> disc;
};

// A position is (minute * 60 + second) * 75 + frame - 150, as sector 0 lies two seconds in. {1, 0,
// 0} is 4500 - 150 = 4350. The round trip tries both sides of a second (74, 75) and of a minute
// (4349, 4350).
TEST(CdRom, RedBookPositions) {
  EXPECT_EQ(plt::CdMsfToSector({0, 2, 0}), 0);
  EXPECT_EQ(plt::CdMsfToSector({1, 0, 0}), 4350);
  EXPECT_EQ(plt::CdMsfToSector({2, 3, 4}), 2 * 4500 + 3 * 75 + 4 - 150);
  for (int32_t s : {0, 1, 74, 75, 4349, 4350, 123456}) {
    plt::CdMsf m = plt::CdSectorToMsf(s);
    EXPECT_EQ(plt::CdMsfToSector(m), s) << s;
    EXPECT_LT(m.second, 60);
    EXPECT_LT(m.frame, 75);
  }
}

// Without a drive the calls still answer, with the error bit set in the result, so callers need no
// check for a missing drive object.
TEST(CdRom, NoDriveByDefault) {
  plt::CdNoDrive none;
  EXPECT_EQ(none.DriveCount(), 0);
  plt::CdDiscInfo info;
  EXPECT_TRUE(none.ReadDiscInfo(&info) & plt::kCdError);
  EXPECT_TRUE(none.Play(0, 75) & plt::kCdError);
  // The run controls name no folder here.
  EXPECT_EQ(plt::CdDriveInUse().DriveCount(), 0);
}

TEST(CdRom, TheFolderIsARunControl) {
  TempDir dir;
  // The lambda below captures nothing, and a static variable is one it can still reach. The string
  // also keeps alive the text whose pointer the lambda returns.
  static std::string folder;
  folder = dir.path();
  plt::RunControls rc;
  std::string error;
  auto named = [](const char* name) -> const char* {
    return std::string(name) == "DREKO_CDDIR" ? folder.c_str() : nullptr;
  };
  ASSERT_TRUE(plt::ParseRunControls(named, &rc, &error)) << error;
  EXPECT_EQ(rc.cdDir, dir.path());
  // A folder that does not exist fails the parsing, and the message has to name the setting.
  folder = dir.File("missing");
  EXPECT_FALSE(plt::ParseRunControls(named, &rc, &error));
  EXPECT_NE(error.find("DREKO_CDDIR"), std::string::npos) << error;
}

TEST_F(DiscTest, TracksAndPositionsComeFromTheFiles) {
  EXPECT_EQ(disc->DriveCount(), 1);
  EXPECT_EQ(disc->FirstDrive(), 3);
  plt::CdDiscInfo info;
  ASSERT_EQ(disc->ReadDiscInfo(&info), plt::kCdDone);
  EXPECT_EQ(info.lowest, 1);
  EXPECT_EQ(info.highest, 4);
  // Data: 10000 bytes are 4 sectors, taken as 2 seconds; then 75, 38 and 19
  // sectors of audio (half a sector rounds up).
  EXPECT_EQ(Start(1), 0);
  EXPECT_EQ(Start(2), 150);
  EXPECT_EQ(Start(3), 225);
  EXPECT_EQ(Start(4), 263);
  EXPECT_EQ(plt::CdMsfToSector(info.leadOut), 282);
  plt::CdTrackInfo t;
  ASSERT_EQ(disc->ReadTrackInfo(1, &t), plt::kCdDone);
  EXPECT_EQ(t.control, plt::kCdDataTrack);
  ASSERT_EQ(disc->ReadTrackInfo(2, &t), plt::kCdDone);
  EXPECT_EQ(t.control, 0);
  // The first number past the last track and number 0 are both refused in the same way.
  EXPECT_EQ(disc->ReadTrackInfo(5, &t), plt::kCdSectorNotFound);
  EXPECT_EQ(disc->ReadTrackInfo(0, &t), plt::kCdSectorNotFound);
  EXPECT_EQ(disc->Root(), dir.path());
}

// The first file found sets the lowest track, here 3. The missing track 4 and the broken track 5
// become data tracks of 150 sectors each, so the later tracks keep their numbers: starts 0, 75,
// 225 and 375. The last two files do not have a name of the form TRACK and two digits, and are
// passed over.
TEST(CdRom, AGapOrABadWaveBecomesADataTrack) {
  TempDir dir;
  dir.Write("TRACK03.WAV", Wav(Tone(3, kRate), kRate, 1));
  dir.Write("TRACK05.WAV", "RIFF-but-not-a-wave");
  dir.Write("TRACK06.WAV", Wav(Tone(6, 2 * kRate), kRate, 2));
  dir.Write("TRACKS.TXT", "not a track");
  dir.Write("TRACK7.WAV", "not a track either");
  plt::VirtualDisc disc(dir.path());
  ASSERT_TRUE(disc.Open());
  plt::CdDiscInfo info;
  ASSERT_EQ(disc.ReadDiscInfo(&info), plt::kCdDone);
  EXPECT_EQ(info.lowest, 3);
  EXPECT_EQ(info.highest, 6);
  const uint8_t control[] = {0, plt::kCdDataTrack, plt::kCdDataTrack, 0};
  const int32_t start[] = {0, 75, 225, 375};
  for (int track = 3; track <= 6; track++) {
    plt::CdTrackInfo t;
    ASSERT_EQ(disc.ReadTrackInfo(track, &t), plt::kCdDone);
    EXPECT_EQ(t.control, control[track - 3]) << track;
    EXPECT_EQ(plt::CdMsfToSector(t.start), start[track - 3]) << track;
  }
  // Stereo at 12000 Hz for a second: 75 sectors.
  EXPECT_EQ(plt::CdMsfToSector(info.leadOut), 450);
}

// Opening the folder works, so the drive exists. It is reading or playing that reports that it is
// not ready.
TEST(CdRom, AnEmptyFolderIsADriveWithoutADisc) {
  TempDir dir;
  plt::VirtualDisc disc(dir.path());
  ASSERT_TRUE(disc.Open());
  plt::CdDiscInfo info;
  EXPECT_EQ(disc.ReadDiscInfo(&info), plt::kCdNotReady);
  uint32_t status = 0;
  ASSERT_EQ(disc.ReadStatus(&status), plt::kCdDone);
  EXPECT_TRUE(status & plt::kCdNoDisc);
  EXPECT_EQ(disc.Play(0, 75), plt::kCdNotReady);
}

TEST_F(DiscTest, ATrackPlaysToItsEndAndStops) {
  Output out;
  ASSERT_EQ(disc->Play(Start(2), Start(3) - Start(2)), plt::kCdDone);
  EXPECT_TRUE(Position().playing);
  EXPECT_EQ(Position().track, 2);
  // Half a second in: sector 150 + 37.5.
  out.Units(60);
  // 60 units are 6000 frames, or 37.5 sectors; the position counts whole sectors.
  EXPECT_EQ(Position().sector, 150 + 37);
  out.Units(60);
  out.Units(60);
  plt::CdPosition p = Position();
  EXPECT_FALSE(p.playing);
  // A finished play rests on the sector after its last one, which is the start of track 3.
  EXPECT_EQ(p.sector, Start(3));
  disc->Close();
  Heard heard = out.Finish();
  ASSERT_EQ(heard.left.size(), size_t(kRate * 3 / 2));
  std::vector<int16_t> tone = Tone(2, kRate);
  for (int32_t i = 0; i < kRate; i++) {
    ASSERT_EQ(heard.left[size_t(i)], tone[size_t(i)]) << i;
    // A mono track goes to both sides at its full level.
    ASSERT_EQ(heard.right[size_t(i)], tone[size_t(i)]) << i;
  }
  // Nothing plays it again.
  for (size_t i = size_t(kRate); i < heard.left.size(); i++) ASSERT_EQ(heard.left[i], 0) << i;
}

TEST_F(DiscTest, APlayRunsOnIntoTheNextTrackAndEndsAtItsCount) {
  Output out;
  // From the last quarter second of track 2 into track 3 for 30 sectors.
  int32_t start = Start(2) + 56;
  ASSERT_EQ(disc->Play(start, 30), plt::kCdDone);
  out.Units(60);
  EXPECT_FALSE(Position().playing);
  EXPECT_EQ(Position().sector, start + 30);
  disc->Close();
  Heard heard = out.Finish();
  std::vector<int16_t> two = Tone(2, kRate), three = Tone(3, kRate);
  // 56 sectors into track 2 is frame 8960, so 3040 frames, or 19 sectors, are left of it. The
  // other 11 of the 30 sectors come from the start of track 3, with no gap between them.
  int32_t from = 56 * kFramesPerSector;
  int32_t inTwo = kRate - from;
  for (int32_t i = 0; i < 30 * kFramesPerSector; i++) {
    int16_t want = i < inTwo ? two[size_t(from + i)] : three[size_t(i - inTwo)];
    ASSERT_EQ(heard.left[size_t(i)], want) << i;
  }
  EXPECT_EQ(heard.left[30 * kFramesPerSector], 0);
}

TEST_F(DiscTest, ANewPlayTakesOverAtOnce) {
  Output out;
  ASSERT_EQ(disc->Play(Start(2), 75), plt::kCdDone);
  out.Units(12);
  // There is no stop before this call. 1200 frames of track 2 have been heard, and the very next
  // frame must be the first one of track 4.
  ASSERT_EQ(disc->Play(Start(4), 19), plt::kCdDone);
  out.Units(12);
  disc->Close();
  Heard heard = out.Finish();
  ASSERT_EQ(heard.left.size(), 2400u);
  EXPECT_EQ(heard.left[1199], Tone(2, kRate)[1199]);
  EXPECT_EQ(heard.left[1200], Tone(4, kRate)[0]);
  EXPECT_EQ(heard.left[2399], Tone(4, kRate)[1199]);
}

// The first stop pauses and a second one while paused ends the play, after which there is nothing
// to resume. The position must stand still while output time goes on.
TEST_F(DiscTest, StopPausesResumeGoesOnAndASecondStopEnds) {
  Output out;
  ASSERT_EQ(disc->Play(Start(2), 75), plt::kCdDone);
  out.Units(24);
  ASSERT_EQ(disc->StopAudio(), plt::kCdDone);
  plt::CdPosition p = Position();
  EXPECT_TRUE(p.paused);
  EXPECT_FALSE(p.playing);
  int32_t at = p.sector;
  out.Units(24);
  EXPECT_EQ(Position().sector, at);
  ASSERT_EQ(disc->ResumeAudio(), plt::kCdDone);
  out.Units(12);
  EXPECT_TRUE(Position().playing);
  ASSERT_EQ(disc->StopAudio(), plt::kCdDone);
  ASSERT_EQ(disc->StopAudio(), plt::kCdDone);
  EXPECT_FALSE(Position().paused);
  EXPECT_TRUE(disc->ResumeAudio() & plt::kCdError);
  disc->Close();
  Heard heard = out.Finish();
  std::vector<int16_t> tone = Tone(2, kRate);
  // 24 units played, 24 silent, then it went on where it stopped.
  EXPECT_EQ(heard.left[2399], tone[2399]);
  EXPECT_EQ(heard.left[2400], 0);
  EXPECT_EQ(heard.left[4799], 0);
  // Output frame 4800 carries on with tone frame 2400: the 2400 silent frames used up output time
  // but nothing of the track.
  EXPECT_EQ(heard.left[4800], tone[2400]);
  EXPECT_EQ(heard.left[5999], tone[3599]);
}

TEST_F(DiscTest, VolumeAndChannelsScaleAndRouteTheTrack) {
  dir.Write("TRACK05.WAV", Wav({1000, -2000, 3000, -4000}, kRate, 2));
  // Track 5 was written after the disc was opened. Closing the door makes the drive read the
  // folder again, and only then does Start(5) find it.
  disc->CloseDoor();
  Output out;
  plt::CdChannels channels;
  // The pairs are an input and a volume, first for the left output, then for the right one.
  channels.pairs[0] = 1;  // left from the right input
  channels.pairs[1] = 128;
  channels.pairs[2] = 0;
  channels.pairs[3] = 255;
  ASSERT_EQ(disc->SetChannels(channels), plt::kCdDone);
  plt::CdChannels back;
  ASSERT_EQ(disc->ReadChannels(&back), plt::kCdDone);
  EXPECT_EQ(back.pairs[1], 128);
  ASSERT_EQ(disc->Play(Start(5), 1), plt::kCdDone);
  out.Units(1);
  disc->Close();
  Heard heard = out.Finish();
  // The sides are swapped and the left one is scaled: -2000 * 128 / 255 is -1003, cut towards
  // zero. The right output has the left input at full volume.
  EXPECT_EQ(heard.left[0], -2000 * 128 / 255);
  EXPECT_EQ(heard.right[0], 1000);
  EXPECT_EQ(heard.left[1], -4000 * 128 / 255);
  EXPECT_EQ(heard.right[1], 3000);
}

// A locked door refuses to open. Once unlocked, opening it ends the audio and makes the disc not
// ready, even for sector 150, which was valid before. Closing the door on another folder gives a
// new disc, and the old play does not go on.
TEST_F(DiscTest, TheDoorStopsTheAudioAndAChangedFolderIsAnotherDisc) {
  Output out;
  ASSERT_EQ(disc->LockDoor(true), plt::kCdDone);
  uint32_t status = 0;
  ASSERT_EQ(disc->ReadStatus(&status), plt::kCdDone);
  EXPECT_EQ(status & (plt::kCdDoorOpen | plt::kCdDoorUnlocked), 0u);
  EXPECT_FALSE(disc->OpenDoor());
  ASSERT_EQ(disc->LockDoor(false), plt::kCdDone);
  ASSERT_EQ(disc->Play(Start(2), 75), plt::kCdDone);
  ASSERT_TRUE(disc->OpenDoor());
  ASSERT_EQ(disc->ReadStatus(&status), plt::kCdDone);
  EXPECT_TRUE(status & plt::kCdDoorOpen);
  plt::CdDiscInfo info;
  EXPECT_EQ(disc->ReadDiscInfo(&info), plt::kCdNotReady);
  EXPECT_EQ(disc->Play(150, 75), plt::kCdNotReady);
  TempDir other;
  other.Write("TRACK01.WAV", Wav(Tone(1, kRate), kRate, 1));
  other.Write("TRACK02.WAV", Wav(Tone(2, kRate), kRate, 1));
  disc->CloseDoor(other.path());
  ASSERT_EQ(disc->ReadDiscInfo(&info), plt::kCdDone);
  EXPECT_EQ(info.highest, 2);
  // Two tracks of 75 sectors put the lead-out at 150. That is the first sector past the disc, so
  // the seek and the play to it below are refused.
  EXPECT_EQ(plt::CdMsfToSector(info.leadOut), 150);
  EXPECT_FALSE(Position().playing);
  EXPECT_EQ(disc->Seek(150), plt::kCdSectorNotFound);
  EXPECT_EQ(disc->Play(150, 1), plt::kCdSectorNotFound);
  disc->Close();
  out.Finish();
}

}  // namespace
