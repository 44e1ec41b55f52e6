// The view's fonts, text, tiled fill and loading screen, and the message
// list, drawn into a recorder of the view's 2-D tiles on fonts made of test
// tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/endgame.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/status.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "src/viewmsg.h"
#include "tests/dreko/view_world.h"

namespace {

constexpr int kFontTile = 5200;  // a run of test glyphs past the kit's tiles

// Glyph c of the test fonts: 'A' 8 wide, 'B' 7, the blank and '#' empty,
// others 5 x 9.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::AccelInstall(&soft);
    std::memcpy(savedWidth, tilewidth + kFontTile, sizeof savedWidth);
    std::memcpy(savedHeight, tileheight + kFontTile, sizeof savedHeight);
    for (int i = 0; i < kFontGlyphs; i++) {
      tilewidth[kFontTile + i] = 5;
      tileheight[kFontTile + i] = 9;
    }
    Size('A', 8, 9);
    Size('B', 7, 12);
    Size(' ', 0, 0);
    Size('#', 5, 0);
    for (int f = 0; f < kViewFonts; f++) viewSetFont(f, kFontTile, f == 1 ? 1 : 0);
    savedXdim = xdim;
    savedYdim = ydim;
    xdim = 320;
    ydim = 200;
    viewSetWindow(0);
    gMessageList = MessageList();
    gMessageList.Enable(true);
    gLogicClock = 0;
    gInputMode = kInputGame;
    gViewMode = kViewModeNormal;
    statusResetState();
  }
  void TearDown() override {
    std::memcpy(tilewidth + kFontTile, savedWidth, sizeof savedWidth);
    std::memcpy(tileheight + kFontTile, savedHeight, sizeof savedHeight);
    xdim = savedXdim;
    ydim = savedYdim;
    gMessageList = MessageList();
    gInputMode = kInputGame;
    gLogicClock = 0;
    plt::AccelInstall(nullptr);
  }
  static void Size(char c, int w, int h) {
    tilewidth[kFontTile + c - 32] = int16_t(w);
    tileheight[kFontTile + c - 32] = int16_t(h);
  }
  // The glyphs drawn, as characters.
  static std::string Text(const std::vector<TileCall>& calls) {
    std::string s;
    for (const TileCall& c : calls) s += char(c.tile - kFontTile + 32);
    return s;
  }
  // The lines of the message list drawn: y to text.
  static std::map<int32_t, std::string> Lines(const std::vector<TileCall>& calls) {
    std::map<int32_t, std::string> lines;
    for (const TileCall& c : calls) lines[c.y >> 16] += char(c.tile - kFontTile + 32);
    return lines;
  }

  int16_t savedWidth[kFontGlyphs], savedHeight[kFontGlyphs];
  int32_t savedXdim = 0, savedYdim = 0;
  plt::SoftAccel soft;
};

TEST_F(TextTest, MeasuringAddsTheSpacingBetweenPresentGlyphs) {
  EXPECT_EQ(gViewFont[1].width, 8);
  EXPECT_EQ(gViewFont[1].height, 12);
  int32_t w = -1, h = -1;
  viewMeasureText(1, "AB", &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 12);
  viewMeasureText(1, "A B#", &w, nullptr);
  EXPECT_EQ(w, 16) << "empty glyphs take no room";
  viewMeasureText(1, nullptr, &w, nullptr);
  EXPECT_EQ(w, 8) << "no text: the widest glyph";
  w = h = -1;
  viewMeasureText(5, "AB", &w, &h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  // Characters 160..255 share the glyphs of 32..127; 0..31 and 128..159
  // have none.
  const char high[] = {char(0xC1), char(0xC2), 0};
  viewMeasureText(1, high, &w, nullptr);
  EXPECT_EQ(w, 16);
  const char none[] = {char(0x01), char(0x81), char(0x9F), 0};
  viewMeasureText(1, none, &w, nullptr);
  EXPECT_EQ(w, -1) << "nothing present: minus the spacing";
}

TEST_F(TextTest, AlignedTextWithAShadow) {
  TileRecorder rec;
  viewDrawText(1, "AB", 100, 50, 12, 3, kAlignRight, true);
  ASSERT_EQ(rec.calls.size(), 4u);
  // Shadow first, one pixel down and right, shade 127, the same palette.
  EXPECT_EQ(rec.calls[0].x >> 16, 85);
  EXPECT_EQ(rec.calls[0].y >> 16, 51);
  EXPECT_EQ(rec.calls[0].shade, 127);
  EXPECT_EQ(rec.calls[0].lookup, 3);
  EXPECT_EQ(rec.calls[1].x >> 16, 84) << "right-aligned at 100: 16 wide";
  EXPECT_EQ(rec.calls[1].shade, 12);
  EXPECT_EQ(rec.calls[1].flags, 26);
  EXPECT_EQ(rec.calls[3].x >> 16, 84 + 8 + 1);
  EXPECT_EQ(rec.calls[1].x2, xdim - 1);
  rec.calls.clear();
  viewDrawText(1, "AB", 100, 50, 0, 0, kAlignCentre, false);
  EXPECT_EQ(rec.calls[0].x >> 16, 92);
  rec.calls.clear();
  viewDrawText(5, "AB", 0, 0, 0, 0, kAlignLeft, false);
  viewDrawText(0, nullptr, 0, 0, 0, 0, kAlignLeft, false);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(TextTest, TheViewsOwnFlagTurnsAndFlips) {
  TileRecorder rec;
  viewDrawSprite(0, 0, 65536, 100, 30, 0, 0, kViewFlagTurned | 0x06, 0, 0, 319, 199);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].angle, 1124);
  EXPECT_EQ(rec.calls[0].flags, 0x02) << "flag 4 toggled off, the view's own bit dropped";
}

TEST_F(TextTest, TiledFillRepeatsFromTheScreensOrigin) {
  TileRecorder rec;
  tilewidth[kFontTile] = 64;
  tileheight[kFontTile] = 32;
  viewTileFill(kFontTile, 20, 0, 100, 10, 200, 50);
  // Copies at multiples of the tile's size, each clipped to the rectangle.
  std::vector<std::pair<int32_t, int32_t>> at;
  for (const TileCall& c : rec.calls) {
    at.push_back({c.x >> 16, c.y >> 16});
    EXPECT_EQ(c.x1, 100);
    EXPECT_EQ(c.y1, 10);
    EXPECT_EQ(c.x2, 199);
    EXPECT_EQ(c.y2, 49);
    EXPECT_EQ(c.shade, 20);
  }
  EXPECT_EQ(at, (std::vector<std::pair<int32_t, int32_t>>{{64, 0}, {128, 0}, {192, 0}, {64, 32}, {128, 32}, {192, 32}}));
}

TEST_F(TextTest, LoadingScreenDrawsInOrderAndShowsThePageOnce) {
  TileRecorder rec;
  int32_t frames = framecount;
  viewLoadingScreen(2049, "AB", "A", "B");
  EXPECT_EQ(framecount, frames + 1);
  ASSERT_GE(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].tile, 2049);
  EXPECT_EQ(rec.calls[0].flags, 0x4A);
  EXPECT_EQ(rec.calls[1].tile, 2038);
  EXPECT_EQ(rec.calls[1].flags, 0x4E);
  // The title centred at (160, 20 - h / 2) with its shadow, then the lines.
  EXPECT_EQ(rec.calls[3].x >> 16, 160 - 8);
  EXPECT_EQ(rec.calls[3].y >> 16, 20 - 6);
  std::string text;
  for (size_t i = 2; i < rec.calls.size(); i++)
    if (rec.calls[i].shade != 127) text += char(rec.calls[i].tile - kFontTile + 32);
  // "Please Wait" in font 3: every glyph of the test font is 5 wide but A/B.
  EXPECT_EQ(text.substr(0, 4), "ABAB");
  EXPECT_EQ(rec.calls.back().y >> 16, 134);
}

// ---- Messages ----------------------------------------------------------------

TEST_F(TextTest, PostsKeepTheLastLinesAndCutLongOnes) {
  gMessageList.SetMaxLines(4);
  for (const char* t : {"1", "2", "3", "4", "5"}) gMessageList.Post(t);
  EXPECT_EQ(gMessageList.count, 4);
  TileRecorder rec;
  gMessageList.Draw();
  std::string all;
  for (auto& [y, line] : Lines(rec.calls)) all += line;
  EXPECT_EQ(all, "2345");
  std::string longText(100, 'A');
  gMessageList.Post(longText.c_str());
  EXPECT_EQ(std::string(viewLastMessage()), std::string(80, 'A'));
}

// Lines that told of what is over leave the list wherever they stand
// (the ring wrapped too); the others keep their order, and the next post
// comes after them.
TEST_F(TextTest, WithdrawnLinesLeaveTheOthersInOrder) {
  gMessageList.SetMaxLines(4);
  for (const char* t : {"1", "2", "W3", "4", "W5", "6"}) gMessageList.Post(t);
  gMessageList.Withdraw("W");
  EXPECT_EQ(gMessageList.count, 2);
  gMessageList.Post("7");
  EXPECT_STREQ(viewLastMessage(), "7");
  TileRecorder rec;
  gMessageList.Draw();
  std::string all;
  for (auto& [y, line] : Lines(rec.calls)) all += line;
  EXPECT_EQ(all, "467");
  gMessageList.Withdraw("");
  EXPECT_EQ(gMessageList.count, 0);
  EXPECT_STREQ(viewLastMessage(), "");
}

// A network game's end screen shows the message lines over it (a wait for
// the others is told there); a single player's shows only its figures.
TEST_F(TextTest, TheEndScreenOfANetworkGameShowsTheMessageLines) {
  gGameClock.store(32);
  int32_t gameType = gGameSettings.gameType;
  for (int32_t type : {0, 2}) {
    gGameSettings.gameType = type;
    gMessageList.Post("AB");
    TileRecorder rec;
    EndGameDraw();
    std::string last = rec.calls.size() < 2 ? "" : Text({rec.calls.end() - 2, rec.calls.end()});
    EXPECT_EQ(last == "AB", type != 0) << type;
    gMessageList.Clear();
  }
  gGameSettings.gameType = gameType;
  gGameClock.store(0);
}

TEST_F(TextTest, SettingsAreClamped) {
  gMessageList.SetTime(0);
  EXPECT_EQ(gMessageList.time, 1);
  gMessageList.SetTime(12);
  EXPECT_EQ(gMessageList.time, 8);
  gMessageList.SetMaxLines(0);
  EXPECT_EQ(gMessageList.maxLines, 1);
  gMessageList.SetMaxLines(40);
  EXPECT_EQ(gMessageList.maxLines, 16);
  gMessageList.SetFont(1);
  EXPECT_EQ(gMessageList.lineHeight, 12);
  gMessageList.SetPosition(-5, 1000);
  EXPECT_EQ(gMessageList.x, 0);
  EXPECT_EQ(gMessageList.y, gScaledWindow.bottom);
  gMessageList.SetClassMask(0x35);
  EXPECT_EQ(gMessageList.classMask, 5);
  gMessageList.SetClassMask(0);
  gMessageList.Post("X");
  EXPECT_EQ(gMessageList.count, 0) << "no class accepted";
}

TEST_F(TextTest, LinesFadeFromTheTop) {
  struct Case {
    int lines;
    std::vector<int> shades;
  } kCases[] = {{4, {32, 16, 0, -16}}, {8, {48, 40, 32, 24, 16, 8, 0, -8}}};
  for (const Case& c : kCases) {
    gMessageList = MessageList();
    gMessageList.Enable(true);
    gMessageList.SetMaxLines(c.lines);
    for (int i = 0; i < c.lines; i++) gMessageList.Post("A");
    TileRecorder rec;
    gMessageList.Draw();
    std::vector<int> shades;
    for (const TileCall& t : rec.calls) shades.push_back(t.shade);
    EXPECT_EQ(shades, c.shades) << c.lines << " lines";
  }
}

TEST_F(TextTest, LinesExpireInOrderAlsoWhileHidden) {
  gMessageList.SetTime(1);
  gMessageList.Post("A");
  gLogicClock = 60;
  gMessageList.Post("B");
  gInputMode = kInputMessage;
  gLogicClock = 150;
  TileRecorder rec;
  gMessageList.Draw();
  EXPECT_TRUE(rec.calls.empty()) << "hidden while a message is typed";
  gInputMode = kInputGame;
  gMessageList.Draw();
  EXPECT_EQ(Text(rec.calls), "B");
  EXPECT_EQ(gMessageList.count, 1);
  rec.calls.clear();
  gLogicClock = 180;
  gMessageList.Draw();
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(gMessageList.count, 0);
}

TEST_F(TextTest, SwitchedOffAndOnTheListIsEmpty) {
  gMessageList.Post("A");
  gMessageList.Enable(false);
  gMessageList.Enable(true);
  TileRecorder rec;
  gMessageList.Draw();
  EXPECT_TRUE(rec.calls.empty());
}

// A push slides the list up from one line lower over a second of game time.
TEST_F(TextTest, APushScrollsTheListUp) {
  gMessageList.SetMaxLines(2);
  gMessageList.SetPosition(1, 10);
  for (const char* t : {"A", "B", "C"}) gMessageList.Post(t);
  auto firstY = [] {
    TileRecorder rec;
    gMessageList.Draw();
    return rec.calls.empty() ? -1 : rec.calls[0].y >> 16;
  };
  EXPECT_EQ(firstY(), 10 + 8) << "one line lower right after the push";
  gLogicClock = 60;
  EXPECT_EQ(firstY(), 10 + 4);
  gLogicClock = 120;
  EXPECT_EQ(firstY(), 10);
  EXPECT_EQ(gMessageList.scrollOffset, 0);
}

// A line wider than the view goes on in further rows, broken at a blank, a
// word wider than a row cut; the next line comes below them, and no glyph
// reaches past the view's right edge, on the map too.
TEST_F(TextTest, ALineWiderThanTheViewGoesOnBelow) {
  const std::string a(10, 'A'), b(10, 'B'), c(10, 'C');  // 80, 70 and 50 wide
  for (bool map : {false, true}) {
    gMessageList = MessageList();
    gMessageList.Enable(true);
    gViewMode = map ? kViewModeMap : kViewModeNormal;
    gMessageList.Post((a + " " + b + " " + c + " " + a + " " + b + " " + c).c_str());
    gMessageList.Post(std::string(50, 'A').c_str());
    gMessageList.Post("D");
    TileRecorder rec;
    gMessageList.Draw();
    std::vector<std::string> rows;
    for (auto& [y, line] : Lines(rec.calls)) rows.push_back(line);
    EXPECT_EQ(rows, (std::vector<std::string>{a + b + c + a, b + c, std::string(39, 'A'), std::string(11, 'A'), "D"}))
        << (map ? "map" : "view");
    for (const TileCall& t : rec.calls) EXPECT_LE((t.x >> 16) + tilewidth[t.tile], 320) << char(t.tile - kFontTile + 32);
  }
}

// Over a screen of its own (the statistics screen) the list stands at the
// bottom: the newest rows that fit between the top and bottom given, the
// newest lowest, a long line wrapped over the whole width; expired lines
// still leave.
TEST_F(TextTest, FromTheBottomTheNewestRowsThatFit) {
  gMessageList.SetMaxLines(6);
  gMessageList.SetFont(0);
  for (const char* text : {"C", "D", "E"}) {
    gMessageList.Post(text);
    gLogicClock += 10;
  }
  gMessageList.Post((std::string(39, 'A') + " " + std::string(39, 'A')).c_str());
  const int32_t h = gMessageList.lineHeight;
  const struct {
    int32_t top;
    std::vector<std::string> rows;
  } kRows[] = {
      {199 - 2 * h + 1, {std::string(39, 'A'), std::string(39, 'A')}},
      {199 - 3 * h + 1, {"E", std::string(39, 'A'), std::string(39, 'A')}},
      {199 - 3 * h + 2, {std::string(39, 'A'), std::string(39, 'A')}},
      {0, {"C", "D", "E", std::string(39, 'A'), std::string(39, 'A')}},
  };
  for (const auto& row : kRows) {
    TileRecorder rec;
    gMessageList.DrawFromBottom(row.top, 199);
    std::vector<std::string> rows;
    int32_t lowest = 0;
    for (auto& [y, line] : Lines(rec.calls)) {
      rows.push_back(line);
      lowest = y;
    }
    EXPECT_EQ(rows, row.rows) << row.top;
    EXPECT_EQ(lowest, 200 - h) << row.top << ": the newest row ends at the bottom";
  }
  gLogicClock = gMessageList.lines[0].expiry;
  TileRecorder rec;
  // (C, the first, has expired.)
  gMessageList.DrawFromBottom(0, 199);
  EXPECT_EQ(gMessageList.count, 3) << "the first line expired";
}

// Rows of a text: whole when it fits, at blanks, a lone glyph wider than
// the row on its own.
TEST_F(TextTest, WrappedRows) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(viewWrapText(0, "AA AA", 32), (Rows{"AA AA"})) << "the blank takes no room";
  EXPECT_EQ(viewWrapText(0, "AA AA", 31), (Rows{"AA", "AA"}));
  EXPECT_EQ(viewWrapText(0, "AAA", 7), (Rows{"A", "A", "A"}));
  EXPECT_EQ(viewWrapText(0, "  A  ", 8), (Rows{"  A  "}));
  EXPECT_EQ(viewWrapText(0, "  A  A", 8), (Rows{"  A", "A"}));
  EXPECT_EQ(viewWrapText(0, "", 7), (Rows{""}));
  EXPECT_EQ(viewWrapText(9, "A", 7), Rows{});
  EXPECT_EQ(viewWrapText(1, "CC CC", 22), (Rows{"CC", "CC"})) << "with a pixel between glyphs";
  EXPECT_EQ(viewWrapText(1, "CC CC", 23), (Rows{"CC CC"}));
}

}  // namespace
