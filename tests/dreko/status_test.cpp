// The status display of a player of the kit's first level, drawn into a
// recorder of the view's 2-D tiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/status.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "tests/dreko/view_world.h"

namespace {

class Status : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    view->StartLevel(0, 0);
    statusResetState();
  }
  void TearDown() override {
    for (int& f : gTeamScoreFlash) f = 0;
    for (int& s : gTeamScore) s = 0;
    view.reset();
  }
  PlayerRecord& P() { return gPlayerTable[0]; }
  void Health(int h) { playerXSprite(&P())->health(h); }
  // The digits of one run drawn, left to right, as text.
  static std::string Digits(const std::vector<TileCall>& calls, int base) {
    std::string s;
    for (const TileCall& c : calls)
      if (c.tile >= base && c.tile < base + 10) s += char('0' + c.tile - base);
    return s;
  }
  // Text drawn in a font.
  static std::string FontText(const std::vector<TileCall>& calls, int font) {
    std::string s;
    int first = gViewFont[font].firstTile;
    for (const TileCall& c : calls)
      if (c.tile >= first && c.tile < first + kFontGlyphs) s += char(c.tile - first + 32);
    return s;
  }
  std::vector<TileCall> Draw(int32_t size, int32_t delta = 0) {
    viewSetWindow(size);
    TileRecorder rec;
    viewDrawStatus(delta);
    return rec.calls;
  }
  std::unique_ptr<ViewWorld> view;
};

TEST_F(Status, HealthUnderOnePointBlinks) {
  const int32_t step = tilewidth[kStatusHealthDigits] + 1;
  Health(15);
  gGameClock.store(16);
  EXPECT_EQ(Digits(Draw(1), kStatusHealthDigits), "") << "clock bit 4 set: hidden";
  gGameClock.store(32);
  std::vector<TileCall> calls = Draw(1);
  EXPECT_EQ(Digits(calls, kStatusHealthDigits), "0");
  for (const TileCall& c : calls)
    if (c.tile == kStatusHealthDigits) { EXPECT_EQ(c.x >> 16, 8 + 2 * step) << "\"  0\""; }
  Health(0);
  gGameClock.store(16);
  EXPECT_EQ(Digits(Draw(1), kStatusHealthDigits), "0") << "dead: steady";
  Health(1600);
  EXPECT_EQ(Digits(Draw(2), kStatusHealthDigits), "100");
}

TEST_F(Status, AmmunitionOfTheWeapon) {
  P().weapon = 4;
  P().weaponAmmoType = 6;
  P().ammo[6] = 125;
  EXPECT_EQ(Digits(Draw(1), kStatusAmmoDigits), "12") << "type 6 shows a tenth";
  P().weaponAmmoType = -1;
  EXPECT_EQ(Digits(Draw(1), kStatusAmmoDigits), "") << "no ammunition type";
  P().weaponAmmoType = 2;
  P().ammo[2] = 7;
  P().weapon = 0;
  EXPECT_EQ(Digits(Draw(1), kStatusAmmoDigits), "") << "no weapon";
}

TEST_F(Status, ArmourMeterAndNumber) {
  P().armour[0] = 1600;
  std::vector<TileCall> calls = Draw(1);
  std::vector<TileCall> meter;
  for (const TileCall& c : calls)
    if (c.tile == kStatusMeter1) meter.push_back(c);
  ASSERT_EQ(meter.size(), 1u);
  EXPECT_EQ(meter[0].x >> 16, 250);
  EXPECT_EQ(meter[0].y >> 16, 183);
  EXPECT_EQ(meter[0].flags, 0x5A);
  const int32_t w = tilewidth[kStatusMeter1];
  EXPECT_EQ(meter[0].x2, (((250 + w / 2) * gViewXScale) >> 16) - 1) << "half the meter";
  EXPECT_EQ(Digits(calls, kStatusSmallDigits), "100");
  for (const TileCall& c : calls) EXPECT_NE(c.tile, kStatusMeter0) << "the other armours are 0";
}

TEST_F(Status, NegativeScoresShowAsZero) {
  gGameSettings.gameType = 3;
  gTeamScore[0] = -3;
  EXPECT_EQ(Digits(Draw(2), kStatusSmallDigits).substr(0, 1), "0");
  gGameSettings.gameType = 0;
}

TEST_F(Status, NamesOfThePlayersInCapitalsWithTheirSkill) {
  view->world().AddSecondPlayer(2);
  std::snprintf(gPlayerProfile[0].name, sizeof gPlayerProfile[0].name, "alice");
  std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "Bob");
  gPlayerProfile[0].skill = 2;
  gPlayerProfile[1].skill = 4;
  gPlayerTable[1].fragCount = 7;
  std::string text = FontText(Draw(2), 4);
  EXPECT_NE(text.find("ALICE 0"), std::string::npos) << text;
  EXPECT_NE(text.find("BOB [4] 7"), std::string::npos) << text;
  gGameSettings.gameType = 0;
}

TEST_F(Status, FivePlayersMakeTwoRows) {
  gGameSettings.gameType = 2;
  for (int p = 0; p < 5; p++) {
    gConnectNext[p] = p < 4 ? int16_t(p + 1) : int16_t(-1);
    std::snprintf(gPlayerProfile[p].name, sizeof gPlayerProfile[p].name, "%c", 'A' + p);
  }
  gConnectCount = 5;
  gNetPlayers = 5;
  std::vector<TileCall> calls = Draw(2);
  int boxes = 0;
  for (const TileCall& c : calls) boxes += c.tile == kStatusNameBox;
  EXPECT_EQ(boxes, 8);
  const int e = gViewFont[4].firstTile + 'E' - 32;
  bool found = false;
  for (const TileCall& c : calls)
    if (c.tile == e) {
      EXPECT_EQ(c.x >> 16, 4);
      EXPECT_EQ(c.y >> 16, 10);
      found = true;
    }
  EXPECT_TRUE(found);
  // The window starts two rows of name boxes down.
  EXPECT_EQ(gViewWindow.top, ydim * tileheight[kStatusNameBox] * 2 / 200);
  gGameSettings.gameType = 0;
}

// A flash counts down only on the frames that draw its team.
TEST_F(Status, BlueFlashCountsDownOnDrawnFrames) {
  gGameSettings.gameType = 3;
  gTeamScoreFlash[0] = 240;
  const int first = gViewFont[0].firstTile;
  auto blue = [&](const std::vector<TileCall>& calls) {
    for (const TileCall& c : calls)
      if (c.tile == first + 'B' - 32 && (c.x >> 16) == 1) return true;
    return false;
  };
  gGameClock.store(0);
  EXPECT_FALSE(blue(Draw(2, 100)));
  EXPECT_EQ(gTeamScoreFlash[0], 240);
  gGameClock.store(8);
  EXPECT_TRUE(blue(Draw(2, 100)));
  EXPECT_EQ(gTeamScoreFlash[0], 140);
  EXPECT_TRUE(blue(Draw(2, 200)));
  EXPECT_EQ(gTeamScoreFlash[0], 0);
  gGameClock.store(0);
  EXPECT_TRUE(blue(Draw(2, 100))) << "no flash left: always drawn";
  gGameSettings.gameType = 0;
}

TEST_F(Status, PackListWhileItIsShown) {
  P().pack[0].percent = 100;
  P().pack[3].percent = 50;
  P().pack[3].on = 1;
  P().packCurrent = 3;
  gStatusRedraw = 0;
  EXPECT_TRUE(Draw(0).empty()) << "nothing while the list is not shown";
  P().packDisplayTime = 60;
  std::vector<TileCall> calls = Draw(0);
  EXPECT_GT(gStatusRedraw, 0) << "the list came up: the border is drawn again";
  int frames = 0, backings = 0;
  for (const TileCall& c : calls) {
    frames += c.tile == kStatusPackFrame;
    backings += c.tile == kStatusPackBacking;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(backings, 2 * 2 + 1) << "two per item, and item 3's own picture";
  EXPECT_EQ(Digits(calls, kStatusPackDigits), "10050");
}

}  // namespace
