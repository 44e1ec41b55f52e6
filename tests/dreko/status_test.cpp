// The status display of a player of the kit's first level, drawn into a
// recorder of the view's 2-D tiles.
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "src/engine/game_interface.h"
#include "src/engine/draw2d.h"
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

// Tests set fields of player 0 directly, call Draw for a view size, and read the recorded tile
// calls back as text or as single tiles with a position. The world is built anew for each test,
// but the game settings, clock and team scores are globals that outlive it, so tests that change
// the game type set it back to 0 at their end.
class Status : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    view->StartLevel(0, 0);
    statusResetState();
  }
  void TearDown() override {
    // A score or flash left over, such as the -3 of one test, would otherwise show up in the next
    // test that draws team scores.
    for (int& f : gTeamScoreFlash) f = 0;
    for (int& s : gTeamScore) s = 0;
    view.reset();
  }
  PlayerRecord& P() { return gPlayerTable[0]; }
  // Health is kept in sixteenths of a point: 1600 is drawn as 100 and 15 as 0.
  void Health(int h) { playerXSprite(&P())->health(h); }
  // The digits of one run drawn, left to right, as text.
  static std::string Digits(const std::vector<TileCall>& calls, int base) {
    std::string s;
    // A digit's tile is the base plus the digit, so base + 3 reads as '3'. The text follows the
    // order of the calls, and separate numbers in the same digits run together without a gap.
    for (const TileCall& c : calls)
      if (c.tile >= base && c.tile < base + 10) s += char('0' + c.tile - base);
    return s;
  }
  // Text drawn in a font.
  static std::string FontText(const std::vector<TileCall>& calls, int font) {
    std::string s;
    // The font's first tile is the space, character 32, so 'B' (66) is the tile 34 further on. A
    // space shows up in the text only if its tile is drawn.
    int first = gViewFont[font].firstTile;
    for (const TileCall& c : calls)
      if (c.tile >= first && c.tile < first + kFontGlyphs) s += char(c.tile - first + 32);
    return s;
  }
  std::vector<TileCall> Draw(int32_t size, int32_t delta = 0) {
    viewSetWindow(size);
    // The recorder is created after the window is set, so that it holds the calls of the status
    // display and none that setting the window might make.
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
  // 32 has bit 4 clear, which is the visible half of the blink.
  gGameClock.store(32);
  std::vector<TileCall> calls = Draw(1);
  EXPECT_EQ(Digits(calls, kStatusHealthDigits), "0");
  // Tile positions are 16.16 fixed point, hence the shift. The number is right aligned in three
  // columns starting at 8, so its one digit stands two steps further right.
  for (const TileCall& c : calls)
    if (c.tile == kStatusHealthDigits) { EXPECT_EQ(c.x >> 16, 8 + 2 * step) << "\"  0\""; }
  Health(0);
  // The clock is back at the value that hid a health of 15, so this shows that the blink needs
  // some health left.
  gGameClock.store(16);
  EXPECT_EQ(Digits(Draw(1), kStatusHealthDigits), "0") << "dead: steady";
  Health(1600);
  EXPECT_EQ(Digits(Draw(2), kStatusHealthDigits), "100");
}

TEST_F(Status, AmmunitionOfTheWeapon) {
  P().weapon = 4;
  P().weaponAmmoType = 6;
  // The amount is stored in tenths for this type and the division drops the rest: 125 gives 12.
  P().ammo[6] = 125;
  EXPECT_EQ(Digits(Draw(1), kStatusAmmoDigits), "12") << "type 6 shows a tenth";
  // -1 is no index into ammo, so it has to be caught before the amount is looked up.
  P().weaponAmmoType = -1;
  EXPECT_EQ(Digits(Draw(1), kStatusAmmoDigits), "") << "no ammunition type";
  P().weaponAmmoType = 2;
  P().ammo[2] = 7;
  // The ammunition type and amount are valid here, so it is the weapon number 0 alone that hides
  // the reading.
  P().weapon = 0;
  EXPECT_EQ(Digits(Draw(1), kStatusAmmoDigits), "") << "no weapon";
}

TEST_F(Status, ArmourMeterAndNumber) {
  // Armour is in sixteenths like health, and a full meter stands for 3200: 1600 reads as 100 and
  // fills half.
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
  // x2 is the last screen column drawn, hence the -1. With a meter 40 wide and a scale of 2.0
  // (131072), (250 + 20) * 2 - 1 gives 539.
  EXPECT_EQ(meter[0].x2, (((250 + w / 2) * gViewXScale) >> 16) - 1) << "half the meter";
  EXPECT_EQ(Digits(calls, kStatusSmallDigits), "100");
  for (const TileCall& c : calls) EXPECT_NE(c.tile, kStatusMeter0) << "the other armours are 0";
}

TEST_F(Status, NegativeScoresShowAsZero) {
  gGameSettings.gameType = 3;
  gTeamScore[0] = -3;
  // The full bar draws other numbers in the same small digits, so just the first digit is
  // compared. On an empty string substr(0, 1) gives "" and the check fails without throwing.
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
  // The names, skills and frags of both players end up in one string, so each entry is searched
  // for. A skill of 2 adds nothing, while 4 appears in brackets.
  std::string text = FontText(Draw(2), 4);
  EXPECT_NE(text.find("ALICE 0"), std::string::npos) << text;
  EXPECT_NE(text.find("BOB [4] 7"), std::string::npos) << text;
  gGameSettings.gameType = 0;
}

TEST_F(Status, FivePlayersMakeTwoRows) {
  gGameSettings.gameType = 2;
  for (int p = 0; p < 5; p++) {
    // The players form a linked list, 0 to 1 and on to 4, where -1 ends it. The count below has to
    // agree with its length.
    gConnectNext[p] = p < 4 ? int16_t(p + 1) : int16_t(-1);
    std::snprintf(gPlayerProfile[p].name, sizeof gPlayerProfile[p].name, "%c", 'A' + p);
  }
  gConnectCount = 5;
  gNetPlayers = 5;
  std::vector<TileCall> calls = Draw(2);
  int boxes = 0;
  for (const TileCall& c : calls) boxes += c.tile == kStatusNameBox;
  // A row has four boxes and is drawn whole even when partly used: five players need two rows,
  // which makes 8 boxes.
  EXPECT_EQ(boxes, 8);
  // 'E' is the name of player 4, the fifth, who opens the second row. No other name here contains
  // that letter.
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
    // The x position of 1 picks the first letter of the blue team's name at the left edge of the
    // screen.
    for (const TileCall& c : calls)
      if (c.tile == first + 'B' - 32 && (c.x >> 16) == 1) return true;
    return false;
  };
  gGameClock.store(0);
  // Clock bit 3 decides the blink: at 0 the team is hidden and the 100 ticks passed in are not
  // taken off, at 8 it is drawn and 240 becomes 140.
  EXPECT_FALSE(blue(Draw(2, 100)));
  EXPECT_EQ(gTeamScoreFlash[0], 240);
  gGameClock.store(8);
  EXPECT_TRUE(blue(Draw(2, 100)));
  EXPECT_EQ(gTeamScoreFlash[0], 140);
  EXPECT_TRUE(blue(Draw(2, 200)));
  // 140 - 200 would be -60, but the counter stops at 0.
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
  // The items are owned already, so it is the display time of 0 that keeps the list away. Size 0
  // has no bar, which leaves no calls at all.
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
  // Items with 0 percent are left out of the list: two items with two backings each make 4, and
  // the fifth call is the picture of item 3, which uses the same tile.
  EXPECT_EQ(backings, 2 * 2 + 1) << "two per item, and item 3's own picture";
  // "100" and "50" run together because both are drawn in the pack digits.
  EXPECT_EQ(Digits(calls, kStatusPackDigits), "10050");
}

// Where each reading of a bar sits, and in which shade and palette.
struct NumberRow {
  const char* what;
  // base is the tile of the digit 0, and x, y is the place of the first column, before scaling to
  // the screen.
  int32_t base, x, y;
  const char* text;  // "%3d" or "%2d" as drawn, one column a character
  int32_t shade, palette;
};

// The run of a base drawn at x, y: one column a character, ' ' where no
// digit is drawn; shade and palette of its digits must be the row's.
std::string RunAt(const std::vector<TileCall>& calls, const NumberRow& r) {
  const int32_t step = tilewidth[r.base] + 1;
  std::string s(std::strlen(r.text), ' ');
  for (const TileCall& c : calls) {
    if (c.tile < r.base || c.tile >= r.base + 10 || (c.y >> 16) != r.y) continue;
    const int32_t dx = (c.x >> 16) - r.x;
    // Digits off the column grid or beyond the text are skipped, so a misplaced one leaves a blank
    // and the comparison fails. The test for dx < 0 is needed because -step also has remainder 0
    // and would index before the string.
    if (dx < 0 || dx % step != 0 || dx / step >= int32_t(s.size())) continue;
    s[size_t(dx / step)] = char('0' + c.tile - r.base);
    EXPECT_EQ(c.shade, r.shade) << r.what;
    EXPECT_EQ(c.lookup, r.palette) << r.what;
  }
  return s;
}

void ExpectNumbers(const std::vector<TileCall>& calls, const std::vector<NumberRow>& rows) {
  // Digits that no row covers are not noticed, so a number that should be absent needs a row of
  // blanks or a check of its own.
  for (const NumberRow& r : rows) EXPECT_EQ(RunAt(calls, r), r.text) << r.what;
}

// One call of a tile at a place, with its shade and palette.
void ExpectTile(const std::vector<TileCall>& calls, int32_t tile, int32_t x, int32_t y, int32_t shade,
                int32_t palette, const char* what) {
  // Counting the matches makes a tile drawn twice at the same place fail just as a missing one
  // does.
  int found = 0;
  for (const TileCall& c : calls)
    if (c.tile == tile && (c.x >> 16) == x && (c.y >> 16) == y) {
      found++;
      EXPECT_EQ(c.shade, shade) << what;
      EXPECT_EQ(c.lookup, palette) << what;
      EXPECT_EQ(c.flags & kTile2dTranslucent, 0) << what << " is solid";
    }
  EXPECT_EQ(found, 1) << what << " at " << x << "," << y;
}

class StatusBar : public Status {
 protected:
  void SetUp() override {
    // The base set-up comes first, since it starts the level and the changes below go into the
    // player record that this leaves behind.
    Status::SetUp();
    Health(1600);
    P().weapon = 3;
    P().weaponAmmoType = 5;
    // Types 1 to 11 get 11 to 21, so two readings that changed places would show. Type 6 is stored
    // in tenths, and its 160 keeps the pattern as 16.
    for (int t = 1; t <= 11; t++) P().ammo[t] = 10 + t;
    P().ammo[6] = 160;  // shown as 16
    P().armour[0] = 320;    // 20, middle row
    P().armour[1] = 48;     // 3, top row
    P().armour[2] = 3200;   // 200, bottom row
    P().pack[2].percent = 75;
    P().packCurrent = 2;
    P().packDisplayTime = 0;
    P().throwPower = 0;
    for (int k = 0; k < 7; k++) P().keys[k] = 0;
    // Key 0 has no picture on the bar: key n uses picture n - 1, so keys 1 and 4 light pictures 0
    // and 3.
    P().keys[1] = P().keys[4] = 1;
    P().running = 1;
  }
};

TEST_F(StatusBar, FullBarPlacesEveryReading) {
  std::vector<TileCall> calls = Draw(2);
  ExpectNumbers(calls, {
      {"health", kStatusHealthDigits, 86, 183, "100", 0, 0},
      {"ammunition of the weapon", kStatusAmmoDigits, 216, 183, " 15", 0, 0},
      {"ammo 1", kStatusSmallDigits, 135, 182, " 11", 32, 10},
      {"ammo 2", kStatusSmallDigits, 135, 188, " 12", 32, 10},
      {"ammo 3", kStatusSmallDigits, 135, 194, " 13", 32, 10},
      {"ammo 4", kStatusSmallDigits, 158, 182, " 14", 32, 10},
      {"ammo 5, the weapon's", kStatusSmallDigits, 158, 188, " 15", -128, 10},
      {"ammo 6 in tenths", kStatusSmallDigits, 158, 194, " 16", 32, 10},
      {"ammo 7", kStatusSmallDigits, 181, 182, " 17", 32, 10},
      {"ammo 8", kStatusSmallDigits, 181, 188, " 18", 32, 10},
      {"ammo 9", kStatusSmallDigits, 181, 194, " 19", 32, 10},
      {"ammo 10", kStatusSmallDigits, 291, 194, "20", 32, 10},
      {"ammo 11", kStatusSmallDigits, 309, 194, "21", 32, 10},
      {"armour entry 1", kStatusSmallDigits, 50, 177, "  3", 0, 0},
      {"armour entry 0", kStatusSmallDigits, 50, 185, " 20", 0, 0},
      {"armour entry 2", kStatusSmallDigits, 50, 193, "200", 0, 0},
      {"pack item", kStatusPackDigits, 260, 172, " 75", 4, 0},
  });
  ExpectTile(calls, kStatusBar, 160, 172, 16, 0, "the bar");
  ExpectTile(calls, gPackItemTile[2], 265, 186, 0, 0, "current pack item");
  for (int i = 0; i < 6; i++) {
    const bool held = i == 0 || i == 3;
    // The low bit of i picks the left or right column and the rest picks the row: i = 3 gives x =
    // 173 + 73 = 246 and y = 11 + 171 = 182.
    ExpectTile(calls, kStatusKeys + i, (i & 1) * 173 + 73, (i >> 1) * 11 + 171, held ? 0 : 40, held ? 0 : 5,
               held ? "held key" : "missing key");
  }
  ExpectTile(calls, kStatusRunLamp, 118, 185, 16, 0, "left run lamp");
  ExpectTile(calls, kStatusRunLamp, 201, 185, 16, 0, "right run lamp");
  const struct {
    int32_t meter, y, value;
  } kMeters[] = {{kStatusMeter0, 174, 48}, {kStatusMeter1, 182, 320}, {kStatusMeter2, 190, 3200}};
  for (const auto& m : kMeters) {
    std::vector<TileCall> of;
    for (const TileCall& c : calls)
      if (c.tile == m.meter) of.push_back(c);
    ASSERT_EQ(of.size(), 1u) << m.meter;
    EXPECT_EQ(of[0].x >> 16, 44);
    EXPECT_EQ(of[0].y >> 16, m.y);
    // The lit part is value / 3200 of the tile's width, so 320 fills a tenth and 3200 the whole
    // meter. The right edge is also kept within the last screen column.
    EXPECT_EQ(of[0].x2, std::min<int32_t>((((44 + m.value * tilewidth[m.meter] / 3200) * gViewXScale) >> 16) - 1,
                                          xdim - 1))
        << m.meter;
  }
  for (const TileCall& c : calls) EXPECT_NE(c.tile, kStatusThrowMeter) << "no throw under way";
  // Just the leading letter is compared, so that the test does not depend on the number after it.
  EXPECT_EQ(FontText(calls, 3).substr(0, 1), "v") << "the version";
  const int32_t font3 = gViewFont[3].firstTile;
  for (const TileCall& c : calls)
    if (c.tile >= font3 && c.tile < font3 + kFontGlyphs) {
      EXPECT_EQ(c.y >> 16, 191) << "version";
      EXPECT_EQ(c.shade, 32) << "version";
    }

  P().running = 0;
  // The bright shade has to follow the weapon's type: ammo 5 falls back to shade 32 and ammo 10
  // takes -128.
  P().weaponAmmoType = 10;
  calls = Draw(2);
  ExpectTile(calls, kStatusRunLamp, 118, 185, 40, 0, "lamp off");
  ExpectNumbers(calls, {{"ammo 5 no longer the weapon's", kStatusSmallDigits, 158, 188, " 15", 32, 10},
                        {"ammo 10, the weapon's", kStatusSmallDigits, 291, 194, "20", -128, 10}});
}

TEST_F(StatusBar, SmallBarPlacesEveryReading) {
  std::vector<TileCall> calls = Draw(1);
  ExpectNumbers(calls, {
      {"health", kStatusHealthDigits, 8, 183, "100", 0, 0},
      {"ammunition of the weapon", kStatusAmmoDigits, 42, 183, " 15", 0, 0},
      {"armour entry 1", kStatusSmallDigits, 255, 178, "  3", 0, 0},
      {"armour entry 0", kStatusSmallDigits, 255, 186, " 20", 0, 0},
      {"armour entry 2", kStatusSmallDigits, 255, 194, "200", 0, 0},
      {"pack item", kStatusPackDigits, 302, 183, " 75", 4, 0},
  });
  ExpectTile(calls, kStatusSmallLeft, 34, 187, 16, 0, "left box");
  ExpectTile(calls, kStatusSmallRight, 284, 187, 16, 0, "right box");
  ExpectTile(calls, gPackItemTile[2], 286, 186, 0, 0, "current pack item");
  // This size has no table of ammunition types either, so its small digits are the three armour
  // readings.
  for (const TileCall& c : calls) {
    EXPECT_NE(c.tile, kStatusBar) << "the small bar has no full bar";
    EXPECT_NE(c.tile, kStatusKeys) << "nor keys";
  }
}

TEST_F(StatusBar, TeamColoursTheBarAndNoPlayerNoDisplay) {
  gGameSettings.gameType = 3;
  P().team = 1;
  ExpectTile(Draw(2), kStatusBar, 160, 172, 16, 7, "odd team: red");
  ExpectTile(Draw(1), kStatusSmallLeft, 34, 187, 16, 7, "odd team: red");
  P().team = 2;
  ExpectTile(Draw(2), kStatusBar, 160, 172, 16, 10, "even team: blue");
  gGameSettings.gameType = 2;
  P().team = 1;
  ExpectTile(Draw(2), kStatusBar, 160, 172, 16, 0, "no teams: no colour");
  gGameSettings.gameType = 0;
  const int32_t viewed = gViewedPlayer;
  // The two values lie just outside the valid range 0 to kMaxPlayers - 1, and neither may be used
  // to index the player table.
  for (int32_t bad : {-1, int32_t(kMaxPlayers)}) {
    gViewedPlayer = bad;
    EXPECT_TRUE(Draw(2).empty()) << bad;
  }
  gViewedPlayer = viewed;
}

TEST_F(StatusBar, ThrowMeterTakesThePackListsPlaceInTheSmallerBars) {
  P().packDisplayTime = 60;
  // A full throw is 65536, so 16384 fills a quarter of the meter.
  P().throwPower = 16384;
  for (int32_t size : {0, 1, 2}) {
    std::vector<TileCall> calls = Draw(size);
    std::vector<TileCall> meter;
    int backings = 0;
    for (const TileCall& c : calls) {
      if (c.tile == kStatusThrowMeter) meter.push_back(c);
      backings += c.tile == kStatusPackBacking;
    }
    ASSERT_EQ(meter.size(), 1u) << size;
    EXPECT_EQ(meter[0].x >> 16, 124);
    EXPECT_EQ(meter[0].y >> 16, 175);
    EXPECT_EQ(meter[0].x2, std::min<int32_t>((((124 + tilewidth[kStatusThrowMeter] / 4) * gViewXScale) >> 16) - 1,
                                             xdim - 1))
        << "a quarter of the throw";
    // The list holds one item, the one at 75 percent, and an item has two backings.
    EXPECT_EQ(backings, size == 2 ? 2 : 0) << "the full bar keeps its list, size " << size;
  }
}

TEST_F(StatusBar, PackListIsCentredAndMarksItemsThatAreOn) {
  P().pack[0].percent = 100;
  P().pack[0].on = 1;
  P().pack[2].on = 0;
  P().packDisplayTime = 60;
  const int32_t w0 = tilewidth[gPackItemTile[0]] + 1, w2 = tilewidth[gPackItemTile[2]] + 1;
  const struct {
    int32_t size, centre, y;
  } kSizes[] = {{0, 166, 200 - tileheight[kStatusBar] / 2}, {2, 160, 200 - tileheight[kStatusBar]}};
  for (const auto& s : kSizes) {
    std::vector<TileCall> calls = Draw(s.size);
    // Each item is as wide as its picture plus one, and half the total is taken off the centre.
    // With two items of 32 around 160 the list starts at 128 and the second item at 160.
    const int32_t x0 = s.centre - (w0 + w2) / 2;
    ExpectTile(calls, gPackItemTile[0], x0 + 1, s.y + 1, 0, 0, "first item");
    ExpectTile(calls, kStatusPackBacking, x0 + 1, s.y - 8, 0, 0, "upper backing");
    ExpectTile(calls, kStatusPackBacking, x0 + 1, s.y - 6, 0, 0, "lower backing");
    // Item 2 is the current one and comes second in the list, so the frame is one item width to
    // the right.
    ExpectTile(calls, kStatusPackFrame, x0 + w0 + 1, s.y + 1, 0, 0, "frame on the current item");
    ExpectNumbers(calls, {{"on: bright", kStatusPackDigits, x0 - 4, s.y - 13, "100", 4, 0},
                          {"off: dark", kStatusPackDigits, x0 + w0 - 4, s.y - 13, " 75", 24, 0}});
  }
}

// A run whose ten digits would pass the last tile draws nothing.
TEST_F(Status, NumberRunPastTheLastTileIsNotDrawn) {
  TileRecorder rec;
  // The tiles for 1, 2 and 3 would still be in range here, since they end at kMaxTiles - 2. The
  // run is refused because the digit 9 would be at kMaxTiles + 4.
  viewDrawNumber(kMaxTiles - 5, 123, 10, 10, 0, 0, kNumber3);
  EXPECT_TRUE(rec.calls.empty());
  // This base puts the digit 9 on kMaxTiles - 1, the last valid tile.
  viewDrawNumber(kMaxTiles - 10, 123, 10, 10, 0, 0, kNumber3);
  EXPECT_EQ(rec.calls.size(), 3u) << "the last whole run still draws";
}

TEST_F(Status, TeamScoresOnBothSides) {
  gGameSettings.gameType = 3;
  gTeamScore[0] = 5;
  gTeamScore[1] = 42;
  gGameClock.store(0);
  std::vector<TileCall> calls = Draw(2);
  // Three columns of this width end at x = 319, so the red score starts 3 * step to the left of
  // it. Blue fills its columns from the left.
  const int32_t step = tilewidth[kStatusSmallDigits] + 1;
  ExpectNumbers(calls, {{"blue, left aligned", kStatusSmallDigits, 1, 11, "5  ", -128, 10},
                        {"red, right aligned", kStatusSmallDigits, 319 - 3 * step, 11, " 42", -128, 7}});
  const int first = gViewFont[0].firstTile;
  ExpectTile(calls, first + 'B' - 32, 1, 1, -128, 10, "BLUE");
  int bs = 0;
  for (const TileCall& c : calls) bs += c.tile == first + 'B' - 32;
  EXPECT_EQ(bs, 1) << "the team names have no shadow";
  bool red = false;
  // The exact start depends on the width of the letters, so the position is checked as a range
  // near the right edge.
  for (const TileCall& c : calls)
    if (c.tile == first + 'R' - 32 && (c.y >> 16) == 1) {
      red = true;
      EXPECT_EQ(c.lookup, 7);
      EXPECT_LT(c.x >> 16, 319) << "ends at the right edge";
      EXPECT_GT(c.x >> 16, 250);
    }
  EXPECT_TRUE(red);
  gTeamScoreFlash[1] = 50;
  // The clock is still 0, the hidden half of the blink, so red disappears and its counter keeps 50
  // although 20 ticks are passed in. Blue has no flash running and stays on screen.
  calls = Draw(2, 20);
  EXPECT_EQ(gTeamScoreFlash[1], 50) << "hidden this frame: no count down";
  EXPECT_EQ(RunAt(calls, {"red hidden", kStatusSmallDigits, 319 - 3 * step, 11, "   ", -128, 7}), "   ");
  EXPECT_EQ(RunAt(calls, {"blue still", kStatusSmallDigits, 1, 11, "5  ", -128, 10}), "5  ");
  gGameSettings.gameType = 0;
}

}  // namespace
