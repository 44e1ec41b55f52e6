// The screen module on archives of the tests' own: the nearest colour, the
// shade and fog tables, gamma, the palette sent to the DAC and the
// accelerator, fades, the checks of every table's size, the video mode and
// the tint of the presented frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "platform/file.h"
#include "platform/vga.h"
#include "src/engine/display.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/lib/gfx.h"
#include "src/screen.h"
#include "src/shell.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/error_catcher.h"
#include "tests/support/kit_archive.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
constexpr int kLevels = 4;

// A palette of greys: colour i is (i, i, i).
std::string GreyPalette() {
  std::string p(768, '\0');
  for (int i = 0; i < 256; i++) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = char(i);
  return p;
}

// Gamma level g adds 10 x g to each component, up to 255.
std::string GammaTables(int levels) {
  std::string t(size_t(levels) * 256, '\0');
  for (int g = 0; g < levels; g++)
    for (int i = 0; i < 256; i++) t[size_t(g) * 256 + i] = char(std::min(i + 10 * g, 255));
  return t;
}

// Shade table n holds n in every byte, so a slot tells which table it got.
std::string ShadeTable(int n, size_t size = 64 * 256) { return std::string(size, char(n)); }

const char* const kPalettes[] = {"DREKO", "WATER", "BEAST", "SEWER", "INVULN1"};
const char* const kShades[] = {"NORMAL", "SATURATE", "BEAST", "TOMMY", "SPIDER3", "GRAY",  "GRAYISH", "SPIDER1",
                               "SPIDER2", "FLAME",   "COLD",  "P1",    "P2",      "P3",    "P4"};

struct Tables {
  std::vector<RffTestEntry> entries;
  Tables() {
    std::string base = GreyPalette();
    for (int i = 0; i < 5; i++) {
      std::string p = base;
      p[0] = char(i);  // tells the palettes apart
      entries.push_back({kPalettes[i], "PAL", p});
    }
    for (int i = 0; i < 15; i++) entries.push_back({kShades[i], "PLU", ShadeTable(i + 1)});
    entries.push_back({"FOG", "FLU", ShadeTable(99, 65536)});
    entries.push_back({"TRANS", "TLU", std::string(65536, '\x07')});
    entries.push_back({"GAMMA", "DAT", GammaTables(kLevels)});
  }
  RffTestEntry& Find(const std::string& name, const std::string& type) {
    for (RffTestEntry& e : entries)
      if (e.name == name && e.type == type) return e;
    return entries.front();
  }
};

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    soft = std::make_unique<plt::SoftAccel>(plt::SoftAccelConfig{});
    plt::AccelInstall(soft.get());
    glideStartup();
    glideOpenWindow(320, 200);
    screenResetState();
    gFogMode = 0;
  }
  void TearDown() override {
    gFogMode = 0;
    screenResetState();
    engineshutdown();
    glideShutdown();
    plt::AccelInstall(nullptr);
    soft.reset();
    ResetGameArchive();
  }

  // Opens the tables as the game archive; the palettes and gamma loaded.
  void Open(Tables& t) {
    dir.Write("TEST.RFF", BuildRff(t.entries));
    ResetGameArchive();
    gSysRes.Open(dir.File("TEST.RFF").c_str(), nullptr);
    ASSERT_GE(gSysRes.handle, 0);
  }
  void Load(Tables& t) {
    Open(t);
    std::vector<uint8_t> tables;
    ASSERT_TRUE(plt::ReadWholeFile(kContent + "/tables.dat", &tables));
    dir.Write("tables.dat", std::string(tables.begin(), tables.end()));
    ScopedChdir cd(dir.path());
    scrLoadGamma();
    scrLoadPalettes();
  }

  TempDir dir;
  std::unique_ptr<plt::SoftAccel> soft;
};

TEST_F(Screen, ClosestColourByDistanceLowestIndexAndExactMatch) {
  Tables t;
  std::string pal(768, '\0');
  auto set = [&](int i, int r, int g, int b) {
    pal[3 * i] = char(r);
    pal[3 * i + 1] = char(g);
    pal[3 * i + 2] = char(b);
  };
  for (int i = 0; i < 256; i++) set(i, 255, 255, 255);
  set(3, 160, 80, 10);   // distance 100 + 25 + 100 = 225 from (170, 85, 0)
  set(7, 180, 90, 10);   // also 225: the lower index wins
  set(9, 172, 85, 0);    // 4: the nearest
  set(200, 0, 0, 170);   // exact for (0, 0, 170)
  set(201, 0, 0, 170);
  t.Find("DREKO", "PAL").data = pal;
  Load(t);
  EXPECT_EQ(scrFindClosestColor(170, 85, 0), 9);
  set(9, 255, 255, 255);
  t.Find("DREKO", "PAL").data = pal;
  Load(t);
  EXPECT_EQ(scrFindClosestColor(170, 85, 0), 3) << "ties go to the lowest index";
  EXPECT_EQ(scrFindClosestColor(0, 0, 170), 200);
  scrCreateStdColors();
  EXPECT_EQ(gStdColor[1], 200) << "(0, 0, 170) is standard colour 1";
  EXPECT_EQ(gStdColor[6], 3) << "(170, 85, 0) is standard colour 6";
}

TEST_F(Screen, EachSlotHoldsItsTableOrTheFogInAll) {
  Tables t;
  Load(t);
  for (int i = 0; i < 15; i++) {
    ASSERT_NE(shadelookup[i], nullptr);
    EXPECT_EQ(shadelookup[i][1000], i + 1) << "slot " << i;
  }
  EXPECT_EQ(transtable[12345], 7);
  EXPECT_EQ(shadecount, 64);
  skyvisibility = 0;
  gFogMode = 1;
  scrLoadShadeTables();
  for (int i = 0; i < 15; i++) EXPECT_EQ(shadelookup[i][60000], 99) << "slot " << i;
  EXPECT_EQ(skyvisibility, 3072);
}

// Every table is checked where it is locked: a missing one and one of the
// wrong size are fatal with a message naming it.
TEST_F(Screen, MissingOrWrongSizedTablesAreFatal) {
  struct Case {
    const char* name;
    const char* type;
    size_t size;  // 0: the entry is missing
    bool fog;
    const char* message;
  } kCases[] = {
      {"NORMAL", "PLU", 100, false, "Incorrect PLU size"},
      {"COLD", "PLU", 0, false, "COLD.PLU not found"},
      {"WATER", "PAL", 700, false, "Incorrect PAL size"},
      {"SEWER", "PAL", 0, false, "SEWER.PAL not found (RFF files may be wrong version)"},
      {"TRANS", "TLU", 65535, false, "Incorrect TLU size"},
      {"TRANS", "TLU", 0, false, "TRANS.TLU not found"},
      {"FOG", "FLU", 4096, true, "Incorrect FLU size"},
      {"FOG", "FLU", 0, true, "FOG.FLU not found"},
      {"GAMMA", "DAT", 300, false, "Incorrect gamma table size"},
      {"GAMMA", "DAT", 0, false, "Gamma table not found"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "." + c.type);
    Tables t;
    RffTestEntry& e = t.Find(c.name, c.type);
    if (c.size)
      e.data.resize(c.size);
    else
      e.name = "GONE";
    gFogMode = c.fog ? 1 : 0;
    ErrorCatcher catcher;
    Load(t);
    EXPECT_EQ(catcher.message(), c.message);
  }
}

TEST_F(Screen, GammaAppliesItsTableToTheBasePalette) {
  Tables t;
  Load(t);
  EXPECT_EQ(gGammaLevels, kLevels);
  scrSetGamma(kLevels - 1);
  const uint8_t* p = scrCurrentPalette();
  EXPECT_EQ(p[3 * 100], 100 + 30);
  EXPECT_EQ(p[3 * 250 + 1], 255);
  EXPECT_TRUE(scrPaletteChanged());
  scrSetPalette(kPalBeast);
  EXPECT_EQ(scrCurrentPalette()[0], 2 + 30) << "the base palette's first byte";
  EXPECT_EQ(scrClampGamma(kLevels + 5), kLevels - 1);
  EXPECT_EQ(scrClampGamma(-2), 0);
  ChildResult r = RunInChild([] { scrSetGamma(kLevels); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("ERROR ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("src\\screen"), std::string::npos) << r.out;
}

// The level read from DREKO.CFG before the tables are loaded stays, clamped
// to the tables the archive holds.
TEST_F(Screen, LoadingTheGammaTablesKeepsTheConfiguredLevel) {
  for (int32_t configured : {2, kLevels + 4}) {
    Tables t;
    gGamma = configured;
    Load(t);
    int32_t level = std::min(configured, kLevels - 1);
    EXPECT_EQ(gGamma, level) << configured;
    EXPECT_EQ(scrCurrentPalette()[3 * 100], 100 + 10 * level) << configured;
    screenResetState();
  }
}

TEST_F(Screen, TheDacGetsThePaletteWhenItChangedTheAcceleratorAlways) {
  Tables t;
  Load(t);
  scrSetGamma(1);
  scrSendPalette();
  const uint8_t* dac = plt::VgaDac();
  EXPECT_EQ(dac[3 * 200], (200 + 10) >> 2);
  uint32_t words[256];
  std::memcpy(words, glidePalette, sizeof words);
  // Someone else writes the DAC and the accelerator's palette.
  uint8_t black[768] = {};
  gfxLoadDAC(0, 256, black);
  glideLoadPalette(black);
  scrSendPalette();
  EXPECT_EQ(dac[3 * 200], 0) << "unchanged: the DAC is not written";
  EXPECT_EQ(std::memcmp(words, glidePalette, sizeof words), 0) << "the accelerator always";
  scrSetGamma(2);
  scrSendPalette();
  EXPECT_EQ(dac[3 * 200], (200 + 20) >> 2);
}

TEST_F(Screen, FadesRunFromTheStartToTheTargetOnTheDacOnly) {
  Tables t;
  Load(t);
  scrSendPalette();
  uint8_t start[768];
  std::memcpy(start, plt::VgaDac(), sizeof start);
  uint32_t words[256];
  std::memcpy(words, glidePalette, sizeof words);
  scrSetupFade(252, 128, 4);
  scrFadeAmount(0);
  EXPECT_EQ(std::memcmp(plt::VgaDac(), start, sizeof start), 0);
  scrFadeAmount(65536);
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(plt::VgaDac()[3 * i], 63) << i;
    EXPECT_EQ(plt::VgaDac()[3 * i + 1], 32) << i;
    EXPECT_EQ(plt::VgaDac()[3 * i + 2], 1) << i;
  }
  EXPECT_EQ(std::memcmp(words, glidePalette, sizeof words), 0) << "the accelerator keeps the palette";
  // Back from the colour: the unfade starts at the current palette.
  scrSetupUnfade();
  scrFadeAmount(65536);
  EXPECT_EQ(plt::VgaDac()[3 * 100], 63);
  scrFadeAmount(0);
  EXPECT_EQ(std::memcmp(plt::VgaDac(), start, sizeof start), 0);
}

// The chosen mode's size is the frame's size (the window scales it); mode 1
// at a size the adapter or the accelerator does not list falls back to the
// standard mode 2 at 320 x 200.
TEST_F(Screen, GameModeDrawsAtTheChosenSizeOrFallsBack) {
  Tables t;
  Load(t);
  const struct {
    int32_t mode, width, height, shownMode, shownWidth, shownHeight;
  } kCases[] = {{1, 640, 480, 1, 640, 480}, {1, 800, 600, 1, 800, 600}, {2, 320, 200, 2, 320, 200},
                {1, 720, 400, 2, 320, 200}, {1, 1024, 768, 2, 320, 200}, {1, 640, 480, 1, 640, 480}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    displayset = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    scrSetGameMode(c.mode, c.width, c.height);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(displaymode, c.shownMode);
    EXPECT_EQ(xdim, c.shownWidth);
    EXPECT_EQ(ydim, c.shownHeight);
    EXPECT_EQ(glideWindowWidth, c.shownWidth) << "the frame is drawn at the mode's size";
    EXPECT_EQ(glideWindowHeight, c.shownHeight);
  }
}

// The tint set for a frame is added to the presented picture of that frame
// only.
TEST_F(Screen, TheFrameTintReachesThePresentedPictureOnce) {
  Tables t;
  Load(t);
  displayset = 0;
  testing::internal::CaptureStdout();
  scrSetGameMode(1, 320, 200);
  testing::internal::GetCapturedStdout();
  auto fill = [&](uint16_t colour) {
    std::vector<uint16_t> frame(320 * 200, colour);
    plt::Accel().LfbWriteRegion(plt::kBufferBack, 0, 0, plt::kLfb565, 320, 200, 640, frame.data());
  };
  const uint16_t grey = uint16_t((16 << 11) | (32 << 5) | 16);
  fill(grey);
  scrSetFrameTint(170, -255, 0);
  scrShowPage();
  uint16_t p = soft->Pixel(plt::kBufferFront, 10, 10);
  EXPECT_EQ(p >> 11, 31) << "red up, clamped";
  EXPECT_EQ((p >> 5) & 63, 0) << "green down to nothing";
  EXPECT_EQ(p & 31, 16) << "blue kept";
  fill(grey);
  scrShowPage();
  EXPECT_EQ(soft->Pixel(plt::kBufferFront, 10, 10), grey) << "the next frame is untinted";
  // What no frame draws again takes the tint once, not once per frame on
  // each of the two buffers.
  fill(grey);
  scrShowPage();
  const uint16_t once = uint16_t((21 << 11) | (32 << 5) | 16);
  for (int frame = 0; frame < 4; frame++) {
    scrSetFrameTint(40, 0, 0);
    scrShowPage();
    EXPECT_EQ(soft->Pixel(plt::kBufferFront, 10, 10), once) << frame;
  }
  scrShowPage();
  scrShowPage();
  EXPECT_EQ(soft->Pixel(plt::kBufferFront, 10, 10), grey) << "untinted again on both buffers";
}

}  // namespace
