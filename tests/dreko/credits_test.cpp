// Cut scenes: the kit's movie played frame by frame onto the software
// accelerator's screen with the virtual clock (golden pictures of a frame
// and of a fade, reviewed by eye), Esc ending it, movies refused, the movie
// drive's rule, the memory callbacks and the palette fades on the VGA DAC.
//
// To write the golden pictures again after a deliberate change, run
// DREKO_UPDATE_GOLDENS=1 build/default/tests/dreko_tests --gtest_filter='CutScene*'
// and look at them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "platform/cdrom.h"
#include "platform/file.h"
#include "platform/movie.h"
#include "platform/timer.h"
#include "platform/vga.h"
#include "src/cdaudio.h"
#include "src/credits.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/glide.h"
#include "src/lib/console.h"
#include "src/lib/key.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/screen.h"
#include "tests/dreko/game_world.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
// From the source tree, not __FILE__: a compiler cache may spell that relative to the build.
const std::string kGoldenDir = std::string(DREKO_TEST_SOURCE_DIR) + "/dreko/golden";
// The kit's movie: 48 frames of 160 x 100 at 15 a second, fading in over
// the first 8 and out over the last 8.
constexpr int kKitFrames = 48;
constexpr int32_t kScreenW = 512, kScreenH = 384;

// The tests' timer client.  Installed after the clock's, it runs first on
// each tick and sees the clock the waiting loop has just finished with: a
// key typed at clock c arrives with the tick to c + 1.
int32_t gEscapeAt = -1;
int32_t gKeyAt = -1;
void (*gProbe)() = nullptr;
void ProbeClient() {
  int32_t clock = gGameClock.load();
  if (clock == gEscapeAt) keyPushTyped(1);
  if (clock == gKeyAt) keyPushTyped(57);
  if (gProbe) gProbe();
}

std::vector<std::string> gLines;
void KeepLine(const char* line) { gLines.push_back(line); }

// A game world with its display on a recording software accelerator at
// 512 x 384, the virtual clock and a timer client that types keys on cue.
class CutSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<GameWorld>();
    soft = std::make_unique<plt::SoftAccel>(plt::SoftAccelConfig{});
    rec = std::make_unique<plt::RecordingAccel>(soft.get());
    plt::AccelInstall(rec.get());
    glideForce512 = 1;
    glideStartup();
    displayset = 0;
    ASSERT_EQ(setdisplaymode(2, 320, 200), 0);
    ASSERT_EQ(xdim, kScreenW);
    ASSERT_EQ(ydim, kScreenH);
    oldMode = plt::GetTimerMode();
    plt::SetTimerMode(plt::TimerMode::Manual);
    timerInstallClient(ClockTick, 120);
    timerInstallClient(ProbeClient, 120);
    timerStart();
    gGameClock.store(0);
    gEscapeAt = gKeyAt = -1;
    gProbe = nullptr;
    gLines.clear();
    conSetEcho(KeepLine);
  }

  void TearDown() override {
    conSetEcho(nullptr);
    gProbe = nullptr;
    timerStop();
    plt::SetTimerMode(oldMode);
    plt::MovieSetClock(nullptr);
    CDReset();
    plt::CdInstall(nullptr);
    engineshutdown();
    glideShutdown();
    plt::AccelInstall(nullptr);
    rec.reset();
    soft.reset();
    world.reset();
  }

  // The screens the movie wrote from call `from` of the recording on.
  std::vector<std::vector<uint16_t>> Screens(size_t from = 0) const {
    std::vector<std::vector<uint16_t>> screens;
    for (size_t i = from; i < rec->calls.size(); i++) {
      const plt::AccelCall& c = rec->calls[i];
      if (c.op != plt::AccelOp::LfbWriteRegion) continue;
      std::vector<uint16_t> s(c.data.size() / 2);
      std::memcpy(s.data(), c.data.data(), s.size() * 2);
      screens.push_back(std::move(s));
    }
    return screens;
  }
  size_t Swaps() const { return rec->Count(plt::AccelOp::BufferSwap); }
  bool Said(const std::string& text) const {
    for (const std::string& l : gLines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Kit(const char* name) const { return kContent + "/" + name; }

  std::unique_ptr<GameWorld> world;
  std::unique_ptr<plt::SoftAccel> soft;
  std::unique_ptr<plt::RecordingAccel> rec;
  plt::TimerMode oldMode = plt::TimerMode::Thread;
};

void ExpectGolden(const std::vector<uint16_t>& screen, const char* name) {
  ASSERT_EQ(screen.size(), size_t(kScreenW) * kScreenH);
  const std::string golden = kGoldenDir + "/" + name;
  if (const char* update = std::getenv("DREKO_UPDATE_GOLDENS"); update && *update == '1') {
    ASSERT_TRUE(plt::WritePng565(golden, screen.data(), kScreenW, kScreenH));
    GTEST_SKIP() << "golden written: " << golden;
  }
  std::vector<uint8_t> want;
  int32_t w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(plt::ReadPngRgb(golden, &want, &w, &h, &error)) << "missing golden " << golden << ": " << error;
  if (w != kScreenW || h != kScreenH || want != plt::Expand565Rgb(screen.data(), screen.size())) {
    std::string got = std::string(DREKO_BINARY_DIR) + "/" + name + ".got.png";
    plt::WritePng565(got, screen.data(), kScreenW, kScreenH);
    FAIL() << "the screen differs from " << golden << "; this run's: " << got;
  }
}

TEST_F(CutSceneTest, TheKitMoviePlaysFrameByFrameOnTheGameClock) {
  size_t swaps = Swaps();
  EXPECT_EQ(creditsMoviePlay(Kit("INTRO.DMV").c_str(), -1), kMoviePlayed);
  std::vector<std::vector<uint16_t>> screens = Screens();
  ASSERT_EQ(screens.size(), size_t(kKitFrames));
  EXPECT_EQ(Swaps() - swaps, size_t(kKitFrames));
  // 15 frames a second are 8 clock units each; the last one is shown its time too.
  EXPECT_NEAR(gGameClock.load(), kKitFrames * 8, 2);
  // Three times the movie's size, in the middle; black around it.
  const std::vector<uint16_t>& title = screens[20];
  EXPECT_EQ(title[0], 0);
  EXPECT_EQ(title[size_t(41) * kScreenW + 256], 0);
  EXPECT_NE(title[size_t(42) * kScreenW + 16], 0);
  EXPECT_EQ(title[size_t(42) * kScreenW + 15], 0);
  EXPECT_EQ(title[size_t(341) * kScreenW + 495], title[size_t(341) * kScreenW + 494]);
  EXPECT_EQ(title[size_t(342) * kScreenW + 256], 0);
  // Faded out at the end, on a palette of its own (the frame has none).
  for (uint16_t p : screens.back()) ASSERT_EQ(p, 0);
  ExpectGolden(title, "movie_title.png");
  // Frame 4 of the fade in: the same sky at half brightness.
  ExpectGolden(screens[3], "movie_fade.png");
}

TEST_F(CutSceneTest, FramesWithoutAPaletteKeepThePaletteBefore) {
  // Two frames of one picture: palette A, then none, then palette B.
  std::vector<uint8_t> pic(8 * 4, 1), a(768, 0), b(768, 0);
  a[3] = 255;  // colour 1 red
  b[5] = 255;  // colour 1 blue
  plt::DmvWriter writer(8, 4, 50000);
  writer.AddFrame(pic.data(), a.data());
  writer.AddFrame(pic.data(), nullptr);
  writer.AddFrame(pic.data(), b.data());
  std::vector<uint8_t> bytes = writer.Finish();
  world->dir().Write("PAL.DMV", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(creditsMoviePlay("PAL.DMV", -1), kMoviePlayed);
  std::vector<std::vector<uint16_t>> screens = Screens();
  ASSERT_EQ(screens.size(), 3u);
  // At the largest whole scale: 8 x 4 becomes 512 x 256.
  size_t middle = size_t(kScreenH / 2) * kScreenW + kScreenW / 2;
  // Through the accelerator's gamma table, like every palette.
  const uint16_t red = uint16_t((glideGammaTable[63] >> 3) << 11), blue = uint16_t(glideGammaTable[63] >> 3);
  ASSERT_NE(red, 0);
  EXPECT_EQ(screens[0][middle], red);
  EXPECT_EQ(screens[1][middle], red);
  EXPECT_EQ(screens[2][middle], blue);
  EXPECT_EQ(screens[2][0], 0);
}

TEST_F(CutSceneTest, EscapeEndsTheMovieAndStopsTheSound) {
  gEscapeAt = 100;
  EXPECT_EQ(creditsMoviePlayWithAudioFile(Kit("INTRO.DMV").c_str(), Kit("INTRO.WAV").c_str()), kMoviePlayed);
  // Escape came during frame 13's wait; nothing after it was shown.
  EXPECT_EQ(Screens().size(), 13u);
  EXPECT_LT(gGameClock.load(), 110);
  for (const SampleChannel& c : gSampleChannel) EXPECT_EQ(c.sample, nullptr);
  EXPECT_EQ(keyReadTyped(), 0);
}

TEST_F(CutSceneTest, OtherKeysDoNotEndIt) {
  gKeyAt = 50;
  EXPECT_EQ(creditsMoviePlay(Kit("INTRO.DMV").c_str(), -1), kMoviePlayed);
  EXPECT_EQ(Screens().size(), size_t(kKitFrames));
}

// Whether a sample channel held a sound at clock 20.
bool gHeardAt20 = false;
void SoundProbe() {
  if (gGameClock.load() != 20) return;
  for (const SampleChannel& c : gSampleChannel) gHeardAt20 = gHeardAt20 || c.sample != nullptr;
}

TEST_F(CutSceneTest, TheMovieSoundPlaysWhileItRuns) {
  gHeardAt20 = false;
  gProbe = SoundProbe;
  EXPECT_EQ(creditsMoviePlayWithAudioFile(Kit("INTRO.DMV").c_str(), Kit("INTRO.WAV").c_str()), kMoviePlayed);
  EXPECT_TRUE(gHeardAt20);
  for (const SampleChannel& c : gSampleChannel) EXPECT_EQ(c.sample, nullptr);
}

TEST_F(CutSceneTest, AMovieThatCannotBeOpenedShowsNothing) {
  std::vector<uint8_t> movie;
  ASSERT_TRUE(plt::ReadWholeFile(Kit("INTRO.DMV"), &movie));
  movie[movie.size() / 3] ^= 0x40;
  world->dir().Write("BROKEN.DMV", std::string(movie.begin(), movie.end()));
  world->dir().Write("SOUND.DMV", "RIFF....WAVEfmt ");
  const struct {
    const char* file;
    const char* said;
  } cases[] = {
      {"BROKEN.DMV", "damaged"},
      {"SOUND.DMV", "not a movie"},
      {"MISSING.DMV", "cannot be opened"},
  };
  size_t swaps = Swaps();
  for (const auto& c : cases) {
    gLines.clear();
    EXPECT_EQ(creditsMoviePlay(c.file, -1), kMovieCannotOpen) << c.file;
    EXPECT_TRUE(Said(c.file) && Said(c.said)) << c.file << ": " << (gLines.empty() ? "" : gLines.back());
  }
  EXPECT_EQ(Swaps(), swaps);
  EXPECT_TRUE(Screens().empty());
}

TEST_F(CutSceneTest, AMovieTheScreenCannotHoldIsNotPlayed) {
  std::vector<uint8_t> pic(600 * 20, 0), pal(768, 0);
  plt::DmvWriter writer(600, 20, 50000);
  writer.AddFrame(pic.data(), pal.data());
  std::vector<uint8_t> bytes = writer.Finish();
  world->dir().Write("WIDE.DMV", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(creditsMoviePlay("WIDE.DMV", -1), kMovieNoScreen);
  displayset = 0;
  EXPECT_EQ(creditsMoviePlay(Kit("INTRO.DMV").c_str(), -1), kMovieNoScreen);
  displayset = 200;
  EXPECT_TRUE(Screens().empty());
}

// A drive whose disc is the kit's folder with the tracks it is told.
class MovieDrive : public plt::CdNoDrive {
 public:
  explicit MovieDrive(int32_t highest) : highest_(highest) {}
  int32_t DriveCount() override { return 1; }
  int32_t FirstDrive() override { return 3; }
  uint16_t ReadDiscInfo(plt::CdDiscInfo* info) override {
    info->lowest = highest_ ? 1 : 0;
    info->highest = uint8_t(highest_);
    info->leadOut = plt::CdSectorToMsf(1000 * highest_);
    return plt::kCdDone;
  }
  uint16_t StopAudio() override {
    stops++;
    return plt::kCdDone;
  }
  std::string Root() const override { return kContent; }
  int stops = 0;

 private:
  int32_t highest_;
};

TEST_F(CutSceneTest, AMovieOnTheDiscPlaysOnlyFromTheGamesDisc) {
  for (int32_t highest : {0, 21, 12}) {
    MovieDrive drive(highest);
    plt::CdInstall(&drive);
    ASSERT_TRUE(CDAllocBuffers());
    ASSERT_TRUE(CDFindDrive());
    ASSERT_EQ(gMovieDrive, 3);
    size_t swaps = Swaps();
    int32_t result = creditsMoviePlay("d:\\intro.dmv", -1);
    if (highest == 12) {
      EXPECT_EQ(result, kMoviePlayed);
      EXPECT_EQ(Swaps() - swaps, size_t(kKitFrames));
      EXPECT_EQ(drive.stops, 1);
    } else {
      EXPECT_EQ(result, kMovieNotOnDisc) << highest;
      EXPECT_EQ(Swaps(), swaps);
      EXPECT_EQ(drive.stops, 0);
    }
    // Elsewhere than on the disc, CD audio stops all the same.
    gEscapeAt = gGameClock.load() + 1;
    EXPECT_EQ(creditsMoviePlay(Kit("INTRO.DMV").c_str(), -1), kMoviePlayed);
    EXPECT_EQ(drive.stops, highest == 12 ? 2 : 1);
    CDReset();
    plt::CdInstall(nullptr);
  }
}

TEST(MovieMemory, AlignedBlocksOfTheResourceHeapGoBackWhole) {
  QHeap heap(1 << 20);
  QHeap* old = Resource::heap;
  Resource::heap = &heap;
  const int32_t free = heap.TotalFree();
  EXPECT_EQ(movieAlloc(0), nullptr);
  EXPECT_EQ(movieAlloc(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(movieAlloc(2 << 20), nullptr);  // more than the heap holds: none, not a fatal error
  std::vector<void*> blocks;
  for (uint32_t size : {1u, 15u, 16u, 17u, 1000u, 65536u}) {
    void* p = movieAlloc(size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    uint8_t distance = static_cast<uint8_t*>(p)[-1];
    EXPECT_GE(distance, 1);
    EXPECT_LE(distance, 16);
    EXPECT_TRUE(heap.Owns(static_cast<uint8_t*>(p) - distance));
    std::memset(p, 0xAA, size);
    blocks.push_back(p);
  }
  for (void* p : blocks) movieFree(p);
  movieFree(nullptr);
  EXPECT_EQ(heap.TotalFree(), free);
  heap.CheckAll();
  Resource::heap = old;
}

TEST(MovieClock, TheGameClockIn1024thsWrapsAsA32BitProduct) {
  int32_t old = gGameClock.load();
  gGameClock.store(120);
  EXPECT_EQ(movieClockRead(), 1024u);
  gGameClock.store(0x400000);  // x 1024 is 2^32
  EXPECT_EQ(movieClockRead(), 0u);
  gGameClock.store(0x400000 + 120);
  EXPECT_EQ(movieClockRead(), 1024u);
  gGameClock.store(old);
}

// ---- Fades ------------------------------------------------------------------

// Records the DAC's colour 15 (white in the kit's palette) after each clock unit.
std::vector<std::array<uint8_t, 3>> gDacByClock;
void DacClient() {
  const uint8_t* dac = plt::VgaDac() + 3 * 15;
  gDacByClock.push_back({dac[0], dac[1], dac[2]});
}

// The whole DAC after clock 8.
uint8_t gDacAt8[768];
void HalfwayClient() {
  if (gGameClock.load() == 8) std::memcpy(gDacAt8, plt::VgaDac(), sizeof gDacAt8);
}

class FadeTest : public CutSceneTest {
 protected:
  void SetUp() override {
    CutSceneTest::SetUp();
    std::vector<uint8_t> tables;
    ASSERT_TRUE(plt::ReadWholeFile(Kit("tables.dat"), &tables));
    ASSERT_TRUE(plt::WriteFileAtomic(world->dir().File("tables.dat"), tables.data(), tables.size()));
    scrReadPalettes();
    gGamma = 0;
    scrLoadGamma();
    scrApplyPalette();
    std::memcpy(screen, plt::VgaDac(), sizeof screen);
    // Gamma level 0 leaves the kit's palette as it is: 0-15 greys up to white.
    ASSERT_TRUE(plt::ReadWholeFile(Kit("rff/PAL/DREKO.PAL"), &palette));
    ASSERT_EQ(palette.size(), 768u);
    ASSERT_EQ(screen[3 * 15], 63);
    gDacByClock.clear();
    gProbe = DacClient;
  }
  uint8_t screen[768];
  std::vector<uint8_t> palette;
};

TEST_F(FadeTest, FadeAndUnfadeRunFromThePaletteToTheColourAndBack) {
  gGameClock.store(1000);
  gLogicClock = 4000;
  ASSERT_TRUE(FadePalette(252, 128, 4, 16));
  // The clocks started again from 0: the steps came at 0, 2 ... 16.
  EXPECT_EQ(gGameClock.load(), 16);
  EXPECT_EQ(gLogicClock, 18);
  const uint8_t* dac = plt::VgaDac();
  for (int i = 0; i < 256; i++) {
    ASSERT_EQ(dac[3 * i], 63) << i;
    ASSERT_EQ(dac[3 * i + 1], 32) << i;
    ASSERT_EQ(dac[3 * i + 2], 1) << i;
  }
  // White on its way to (252, 128, 4), seen one unit after each step.
  ASSERT_GE(gDacByClock.size(), 16u);
  EXPECT_EQ(gDacByClock[0][1], 63);  // amount 0 at clock 0
  EXPECT_GT(gDacByClock[8][1], 32);  // halfway at clock 8
  EXPECT_LT(gDacByClock[8][1], 63);
  EXPECT_EQ(gDacByClock[15][1], gDacByClock[14][1]);
  ASSERT_TRUE(UnfadePalette(16));
  EXPECT_EQ(std::memcmp(plt::VgaDac(), screen, sizeof screen), 0);
}

TEST_F(FadeTest, HalfwayTheDacIsHalfwayForEveryColour) {
  gProbe = HalfwayClient;
  ASSERT_TRUE(FadePalette(0, 0, 252, 16));
  // The step at clock 8 set start + (target - start) / 2 of the palette sent.
  for (int i = 0; i < 768; i++) {
    int start = palette[size_t(i)], target = i % 3 == 2 ? 252 : 0;
    int want = (start + ((target - start) * 0x8000 >> 16)) >> 2;
    ASSERT_EQ(gDacAt8[i], want) << i;
  }
}

TEST_F(FadeTest, AKeyEndsAFadeWhereItIs) {
  gKeyAt = 7;
  EXPECT_FALSE(FadePalette(252, 252, 252, 32));
  EXPECT_EQ(gGameClock.load(), 8);
  // Stopped before the step of clock 8: not yet white.
  EXPECT_LT(plt::VgaDac()[0], 63);
  EXPECT_GT(plt::VgaDac()[0], 0);
}

TEST_F(FadeTest, AFadeOfOneUnitStillReachesItsColour) {
  ASSERT_TRUE(FadePalette(252, 0, 0, 1));
  EXPECT_EQ(plt::VgaDac()[3 * 15], 63);
  EXPECT_EQ(plt::VgaDac()[3 * 15 + 1], 0);
  ASSERT_TRUE(UnfadePalette(3));
  EXPECT_EQ(std::memcmp(plt::VgaDac(), screen, sizeof screen), 0);
}

TEST_F(FadeTest, ClearingTheScreenShowsItBlackAndPutsThePaletteBack) {
  size_t swaps = Swaps();
  creditsClear();
  EXPECT_EQ(Swaps(), swaps + 1);
  for (int y : {0, kScreenH / 2, kScreenH - 1})
    for (int x : {0, kScreenW / 2, kScreenW - 1}) EXPECT_EQ(soft->Pixel(plt::kBufferFront, x, y), 0);
  EXPECT_EQ(std::memcmp(plt::VgaDac(), screen, sizeof screen), 0);
}

TEST_F(FadeTest, AClockThatDoesNotRunCannotHangAFadeOrAMovie) {
  timerStop();
  EXPECT_TRUE(FadePalette(0, 0, 0, 4));
  EXPECT_EQ(creditsMoviePlay(Kit("INTRO.DMV").c_str(), -1), kMoviePlayed);
  EXPECT_EQ(Screens().size(), size_t(kKitFrames));
}

TEST(Fade, NoTicksIsAnAssertion) {
  ChildResult r = RunInChild([] { FadePalette(0, 0, 0, 0); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\credits"), std::string::npos) << r.out;
}

}  // namespace
