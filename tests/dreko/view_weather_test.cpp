// Weather in the picture the player sees: the effects level's rain falls in
// its yard under the sky, drawn through the accelerator over the 3-D view
// and under the status bar, and fades out under a roof.
//
// To write the golden again after a deliberate change, run
// DREKO_UPDATE_GOLDENS=1 build/default/tests/dreko_tests --gtest_filter='ViewWeather*'
// and look at it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/db.h"
#include "src/engine/display.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/engine/world.h"
#include "src/levels.h"
#include "src/player.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/view.h"
#include "src/weather.h"
#include "tests/dreko/view_world.h"

namespace {

class ViewWeather : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    view->StartLevel(2, 0);
    ASSERT_EQ(gEpisodeInfo[2].levels[0].weather, 1) << "the effects level has rain";
    // As the program's start-up does, the particles scattered the same way
    // on every run.
    engineseed = 1;
    gWeather.Setup(framebuffer, viewx1, viewy1, viewx2 - viewx1 + 1, viewy2 - viewy1 + 1, rowoffset, 0, 32, kNoTile);
  }
  void TearDown() override {
    gWeather = WeatherField();
    view.reset();
  }

  // Puts the player at (x, y) on the floor, facing angle, and lets a few
  // ticks settle the body and the eye.
  void StandAt(int32_t x, int32_t y, int16_t angle) {
    PlayerRecord& p = gPlayerTable[0];
    SpriteRec* s = playerSprite(&p);
    ASSERT_NE(s, nullptr);
    int16_t nSector = s->sectnum;
    findsector(x, y, &nSector);
    ASSERT_GE(nSector, 0);
    dbMoveSpriteSector(p.spriteIndex, nSector);
    s->x = x;
    s->y = y;
    s->angle = angle;
    for (int i = 0; i < 4; i++) view->Tick();
  }
  // A tick and a frame, n times.
  void Frames(int n) {
    for (int i = 0; i < n; i++) {
      view->Tick();
      view->Frame();
    }
  }
  // Pixels that differ between two pictures: in all, on the status bar's
  // rows (the bar is drawn over the view), and beyond the quarter of the
  // screen at its top left.
  struct Diff {
    int all = 0, bar = 0, beyondQuarter = 0;
  };
  Diff Compare(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) const {
    Diff d;
    const int32_t w = view->soft().width(), h = view->soft().height();
    for (size_t i = 0; i < a.size(); i++) {
      if (a[i] == b[i]) continue;
      int32_t x = int32_t(i % size_t(w)), y = int32_t(i / size_t(w));
      d.all++;
      d.bar += y >= h - kBarRows;
      d.beyondQuarter += x >= w / 2 || y >= h / 2;
    }
    return d;
  }
  // Rows at the bottom of a 200-row screen that the full status bar covers.
  static constexpr int32_t kBarRows = 32;

  // The picture without the weather's layer, then the field put back.
  std::vector<uint16_t> DryFrame() {
    WeatherField off = gWeather;
    gWeather = WeatherField();
    view->Frame();
    std::vector<uint16_t> dry = view->Picture();
    gWeather = off;
    return dry;
  }

  std::unique_ptr<ViewWorld> view;
};

// Rain over the yard: the view's count grows to its full field, the drops
// show over the 3-D view and under the status bar, and the picture is the
// golden one.
TEST_F(ViewWeather, RainFallsInTheYard) {
  StandAt(-3584, 2048, 0);  // the yard's west end, facing the hall
  ASSERT_TRUE(sector[playerSprite(&gPlayerTable[0])->sectnum].ceilflags & 1) << "under the sky";
  std::vector<uint16_t> dry = DryFrame();
  Frames(160);
  EXPECT_EQ(gWeather.count(), kMaxVectors - 1);
  view->Frame();
  Diff d = Compare(dry, view->Picture());
  EXPECT_GT(d.all, 300) << "drops in the view";
  EXPECT_EQ(d.bar, 0) << "nothing over the status bar";
  EXPECT_EQ(view->Golden("view_weather"), "");
}

// A field set up for a smaller screen (before a change of video mode) still
// rains over the whole view: each frame gives it the view's window.
TEST_F(ViewWeather, TheFieldTakesTheViewWindowOfEachFrame) {
  gWeather.Setup(framebuffer, 0, 0, 160, 100, rowoffset, 0, 32, kNoTile);
  StandAt(-3584, 2048, 0);
  std::vector<uint16_t> dry = DryFrame();
  Frames(160);
  view->Frame();
  Diff d = Compare(dry, view->Picture());
  EXPECT_GT(d.beyondQuarter, d.all / 2) << d.all << " drops";
}

// Walking under the hall's roof, the drops thin out to none: after a few
// frames the field is no longer drawn and its particles stop falling.
TEST_F(ViewWeather, RainStopsUnderARoof) {
  auto heights = [] {
    std::vector<int16_t> z;
    for (int i = 0; i < kMaxVectors; i++) z.push_back(gWeather.particle(i).z);
    return z;
  };
  StandAt(-3584, 2048, 0);
  Frames(40);
  std::vector<int16_t> before = heights();
  Frames(1);
  EXPECT_NE(heights(), before) << "falling in the yard";
  StandAt(2048, 2048, 0);
  Frames(20);
  before = heights();
  Frames(3);
  EXPECT_EQ(heights(), before) << "still under the roof";
}

}  // namespace
