/*
 * Checks the particle field that draws weather into a frame buffer: Setup points a WeatherField at
 * a 320 by 200 buffer, Place puts particles at known offsets, and Draw plots them and lets them
 * fall in one go. Draw's last argument is the number of particles to handle, with -1 taking the
 * field's stored count. Since skipped particles do not fall, a changed z tells which ones were in
 * view.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "src/levels.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/weather.h"
#include "tests/world/sectorfx/sector_world.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.assign(kWidth * kHeight, 0);
    for (int i = 0; i < kWeatherRows; i++) rows[i] = i * kWidth;
    field = std::make_unique<WeatherField>();
    engineseed = 1;
    field->Setup(frame.data(), 0, 0, kWidth, kHeight, rows, 0, 32, kNoTile);
    for (int i = 0; i < kMaxVectors; i++) field->particle(i) = {0, 0, 0};  // at the viewer: never drawn
  }
  // A particle dx ahead (angle 0) and dy to the side of a viewer at the origin.
  void Place(int i, int dx, int dy, int dz) {
    // 8192 is the middle of the 0 to 0x3FFF range, leaving room for offsets either way. dy goes
    // into the first field and dx into the second.
    field->particle(i) = {int16_t(8192 + dy), int16_t(8192 + dx), int16_t(8192 + dz)};
  }
  int Changed() const {
    int n = 0;
    // Counts nonzero pixels, so it needs a cleared frame and a drawn colour above 0.
    for (uint8_t b : frame) n += b != 0;
    return n;
  }
  SectorWorld world;
  std::vector<uint8_t> frame;
  int32_t rows[kWeatherRows];
  std::unique_ptr<WeatherField> field;
};

TEST_F(WeatherTest, ConstructionClearsAndSetupTurnsOn) {
  WeatherField fresh;
  EXPECT_EQ(fresh.flags(), 0);
  EXPECT_EQ(fresh.count(), 0);
  EXPECT_EQ(fresh.tile(), kNoTile);
  EXPECT_EQ(field->flags() & 1, 1);
  EXPECT_EQ(field->speed(), 32);
}

TEST_F(WeatherTest, ScatterIsDeterministicAndLeavesTheGameGeneratorAlone) {
  gameSrand(99);
  uint32_t state = gameRandState();
  engineseed = 5;
  WeatherField a, b;
  a.Scatter();
  engineseed = 5;
  b.Scatter();
  EXPECT_EQ(gameRandState(), state);
  int differ = 0;
  for (int i = 0; i < kMaxVectors; i++) {
    ASSERT_EQ(a.particle(i).x, b.particle(i).x);
    ASSERT_EQ(a.particle(i).y, b.particle(i).y);
    ASSERT_EQ(a.particle(i).z, b.particle(i).z);
    ASSERT_GE(a.particle(i).x, 0);
    ASSERT_LT(a.particle(i).x, 0x4000);
    differ += a.particle(i).x != a.particle(0).x;
  }
  // Without this, a Scatter that gave every particle the same x would pass the checks above.
  EXPECT_GT(differ, 4000);
}

TEST_F(WeatherTest, CountZeroDrawsNothing) {
  Place(0, 1000, 0, 0);
  field->SetColor(100);
  field->Draw(0, 0, 0, 0, 100, -1);
  EXPECT_EQ(Changed(), 0);
  EXPECT_EQ(field->particle(0).z, 8192);
}

// Depth darkens the colour by one per 256 units: 1000 >> 8 is 3, so colour 100 is drawn as 97.
TEST_F(WeatherTest, AParticleDeadAheadLandsOnTheCentreColumn) {
  Place(0, 1000, 0, 0);
  field->SetColor(100);
  field->Draw(0, 0, 0, 0, 100, 1);
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(frame[100 * kWidth + kWidth / 2], 100 - (1000 >> 8));
  EXPECT_EQ(field->particle(0).z, 8192 + 32) << "it fell";
  // The same particle seen from a viewer facing along +y, standing so that it is
  // ahead again: the field repeats around the viewer.
  std::fill(frame.begin(), frame.end(), 0);
  Place(0, 0, 1000, 0);
  field->Draw(8192, 0, 0, 512, 100, 1);
  EXPECT_EQ(frame[100 * kWidth + kWidth / 2], 100 - 3);
}

// A depth of 4 is too near and 5 is enough. Particle 1 is about 8602 away although both its
// offsets are below 8192.
TEST_F(WeatherTest, ParticlesTooNearOrFarNeitherDrawNorFall) {
  field->SetColor(100);
  Place(0, 4, 0, 0);     // 4 deep
  Place(1, 5000, 7000, 0);  // beyond the radius
  Place(2, 5, 0, 0);
  field->Draw(0, 0, 0, 0, 100, 3);
  EXPECT_EQ(field->particle(0).z, 8192);
  EXPECT_EQ(field->particle(1).z, 8192);
  EXPECT_EQ(field->particle(2).z, 8192 + 32);
}

TEST_F(WeatherTest, WithATileNothingIsDrawnButParticlesFall) {
  Place(0, 1000, 0, 0);
  field->SetColor(100);
  field->SetCount(1, 50, 7);
  field->Draw(0, 0, 0, 0, 100, -1);
  EXPECT_EQ(Changed(), 0);
  EXPECT_EQ(field->particle(0).z, 8192 + 50);
}

// The table's formula is not symmetric, so swapped indices give other values: mode 1 uses 97 as
// the high byte and 40 as the low one, 799 & 255 = 31, and mode 2 the reverse, 571 & 255 = 59.
// Mode 0 overwrites the pixel.
TEST_F(WeatherTest, TranslucentModesIndexTheTableEachTheirWay) {
  for (int i = 0; i < 65536; i++) transbuffer[i] = uint8_t((i >> 8) * 7 + (i & 255) * 3);
  const int at = 100 * kWidth + kWidth / 2;
  struct Case {
    int mode;
    uint8_t want;
  } cases[] = {{0, 97}, {1, uint8_t(97 * 7 + 40 * 3)}, {2, uint8_t(40 * 7 + 97 * 3)}};
  for (const Case& c : cases) {
    frame[at] = 40;
    // Placed anew for each mode, because the previous Draw let the particle fall.
    Place(0, 1000, 0, 0);
    field->SetColor(100);
    field->SetMode(c.mode);
    field->Draw(0, 0, 0, 0, 100, 1);
    EXPECT_EQ(frame[at], c.want) << "mode " << c.mode;
  }
  // A colour darker than 0 stays at 0 rather than reading before the table.
  frame[at] = 40;
  Place(0, 1000, 0, 0);
  field->SetColor(1);
  field->SetMode(1);
  field->Draw(0, 0, 0, 0, 100, 1);
  EXPECT_EQ(frame[at], uint8_t(0 * 7 + 40 * 3));
  // The table is global, so the pattern would otherwise reach later tests.
  std::memset(transbuffer, 0, sizeof transbuffer);
}

TEST_F(WeatherTest, KindsAndSetters) {
  // Bit 0 of flags is the on switch and the mode sits above it; 9 is clamped to 2.
  field->SetMode(9);
  EXPECT_EQ(field->flags() >> 1, 2);
  field->SetShadeShift(5);
  EXPECT_EQ(field->shadeShift(), 2);
  field->SetCount(100, 1, kNoTile);
  field->SetKind(3);
  EXPECT_EQ(field->speed(), 84);
  EXPECT_EQ(field->color(), 152);
  EXPECT_EQ(field->flags() >> 1, 0);
  field->SetKind(7);
  EXPECT_EQ(field->count(), 0);
}

// The count moves one step per call, up under a sky with weather and down otherwise, and stays
// within 0 and kMaxVectors - 1. The roofed room is checked while weather is 1, so it is the roof
// that lowers the count.
TEST_F(WeatherTest, ViewCountRisesUnderASkyWhenTheLevelHasWeather) {
  int open = world.AddRoom(0, 0, 1024, -8192, 0);
  int roofed = world.AddRoom(2048, 0, 1024, -8192, 0);
  sector[open].ceilflags = 1;
  gGameSettings.episode = 0;
  gGameSettings.level = 0;
  gEpisodeInfo[0].levels[0].weather = 0;
  EXPECT_EQ(weatherViewCount(100, open), 100 - kWeatherCountStep);
  gEpisodeInfo[0].levels[0].weather = 1;
  EXPECT_EQ(weatherViewCount(100, open), 100 + kWeatherCountStep);
  EXPECT_EQ(weatherViewCount(4090, open), kMaxVectors - 1);
  EXPECT_EQ(weatherViewCount(10, roofed), 0);
  gEpisodeInfo[0].levels[0].weather = 0;
}

}  // namespace
