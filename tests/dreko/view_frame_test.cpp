// The view's frame on the kit's levels, watched through the render passes:
// the window, the fraction of the tick, the camera (interpolated, predicted,
// shaken, chasing), the map view, the palette effects and the tint, the
// saved-game block, and a world left as the frame found it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "src/actor.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/gamemenu.h"
#include "src/gametick.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"
#include "src/lib/gfx.h"
#include "src/levels.h"
#include "src/lib/random.h"
#include "src/loadsave.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/player.h"
#include "src/screen.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "src/viewmsg.h"
#include "tests/dreko/view_world.h"

namespace {

struct Camera {
  int32_t x, y, z, angle, horizon, sector;
  int32_t floorAtStart;  // sector 0's floor as the drawing saw it
};
std::vector<Camera> gCameras;
void (*gEngineRenderview)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) = nullptr;
void RecordView(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nSector) {
  gCameras.push_back({x, y, z, angle, horizon, nSector, sector[0].floorheight});
  gEngineRenderview(x, y, z, angle, horizon, nSector);
}

class ViewFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    gEngineRenderview = gRenderPasses.renderview;
    gRenderPasses.renderview = RecordView;
    gCameras.clear();
    saved = {Interpolation, ViewHBobbing, ViewVBobbing, SlopeTilting, OverlayMap};
  }
  void TearDown() override {
    gRenderPasses.renderview = gEngineRenderview;
    Interpolation = saved[0];
    ViewHBobbing = saved[1];
    ViewVBobbing = saved[2];
    SlopeTilting = saved[3];
    OverlayMap = saved[4];
    gChaseView = 0;
    gPaused = 0;
    gMenuActive = 0;
    gGameSettings.gameType = 0;
    view.reset();
  }
  PlayerRecord& P() { return gPlayerTable[0]; }
  SpriteRec* Body() { return playerSprite(&P()); }
  // The camera of the last frame.
  Camera Last() { return gCameras.empty() ? Camera{} : gCameras.back(); }
  // A camera made of the player alone.
  void Plain() {
    Interpolation = ViewHBobbing = ViewVBobbing = SlopeTilting = 0;
  }

  std::unique_ptr<ViewWorld> view;
  std::vector<int32_t> saved;
};

TEST_F(ViewFrame, TheWindowIsTheScreenAndTheSizeIsKept) {
  view->StartLevel(0, 0);
  viewSetWindow(9);
  EXPECT_EQ(gViewSize, 6);
  EXPECT_EQ(gViewWindow.left, 0);
  EXPECT_EQ(gViewWindow.top, 0);
  EXPECT_EQ(gViewWindow.right, xdim - 1);
  EXPECT_EQ(gViewWindow.bottom, ydim - 1);
  EXPECT_EQ(gScaledWindow.right, 319);
  EXPECT_EQ(gScaledWindow.bottom, 199);
  viewSetWindow(-3);
  EXPECT_EQ(gViewSize, 0);
  // Cooperative games leave a row of names above the window.
  view->world().AddSecondPlayer(1);
  viewSetWindow(2);
  EXPECT_EQ(gViewWindow.top, ydim * tileheight[2229] / 200);
}

TEST_F(ViewFrame, FractionOfTheTick) {
  view->StartLevel(0, 0);
  struct Case {
    int32_t clock, next, fraction;
  } kCases[] = {{100, 102, 32768}, {100, 104, 0}, {100, 110, 0}, {100, 100, 65536}, {100, 90, 65536}, {101, 104, 16384}};
  for (const Case& c : kCases) {
    gGameClock.store(c.clock);
    gNextInputTime = c.next;
    view->Frame();
    EXPECT_EQ(gInterpolate, c.fraction) << c.clock << " " << c.next;
  }
  // Paused, or a menu open in a single-player game: it stands still.
  gGameClock.store(102);
  gNextInputTime = 104;
  gPaused = 1;
  view->Frame();
  EXPECT_EQ(gInterpolate, 16384);
  gPaused = 0;
  gMenuActive = 1;
  view->Frame();
  EXPECT_EQ(gInterpolate, 16384);
  gMenuActive = 0;
  view->Frame();
  EXPECT_EQ(gInterpolate, 32768);
}

// A floor that rose in the tick is drawn halfway at half a tick, and stands
// where the tick left it after the frame; without interpolation the frame
// draws the tick's value.
TEST_F(ViewFrame, TrackedValuesHalfwayBetweenTwoTicks) {
  view->StartLevel(0, 0);
  viewClearInterpolations();
  sector[0].floorheight = -8192;
  interpSector(0, &sector[0]);
  sector[0].floorheight = -4096;
  gGameClock.store(102);
  gNextInputTime = 104;
  view->Frame();
  EXPECT_EQ(Last().floorAtStart, -6144);
  EXPECT_EQ(sector[0].floorheight, -4096);
  Interpolation = 0;
  view->Frame();
  EXPECT_EQ(Last().floorAtStart, -4096);
}

// With one player the camera runs from the start of the tick to now, never
// from the prediction; in a network game the local camera is predicted.
TEST_F(ViewFrame, CameraFromTheTicksStartOrThePrediction) {
  view->StartLevel(0, 0);
  Plain();
  Interpolation = 1;
  SpriteRec* s = Body();
  viewSavePrevious(0);
  s->x += 400;
  gPredict.x = gPredictPrev.x = s->x + 5000;
  gGameClock.store(102);
  gNextInputTime = 104;
  view->Frame();
  EXPECT_EQ(Last().x, s->x - 200) << "halfway from the tick's start";
  gNetPlayers = 2;
  gGameSettings.gameType = 2;
  gPredictPrev = gPredict = gPrevViewState[0];
  gPredictPrev.x = s->x - 1000;
  gPredict.x = s->x + 1000;
  view->Frame();
  EXPECT_EQ(Last().x, s->x) << "halfway through the prediction";
  gNetPlayers = 1;
}

// A shake of 300 jitters the camera within its bounds, from the view's own
// generator.
TEST_F(ViewFrame, ShakeStaysWithinItsBounds) {
  view->StartLevel(0, 0);
  Plain();
  SpriteRec* s = Body();
  P().shake = 300;
  P().horizon = 0;
  const uint32_t rand = gameRandState();
  int32_t minX = 0, maxX = 0, minZ = 0, maxZ = 0, minA = 0, maxA = 0;
  for (int i = 0; i < 400; i++) {
    view->Frame();
    Camera c = Last();
    int32_t horizon = c.horizon - 90;
    int32_t dz = c.z - P().eyeZ - 10 * horizon;
    EXPECT_LE(std::abs(horizon), 7);
    EXPECT_LE(std::abs(c.x - s->x), 125);
    EXPECT_LE(std::abs(c.y - s->y), 125);
    EXPECT_LE(std::abs(dz), 2000);
    int32_t da = ((c.angle - s->angle + 1024) & 2047) - 1024;
    EXPECT_LE(std::abs(da), 7);
    minX = std::min(minX, c.x - s->x), maxX = std::max(maxX, c.x - s->x);
    minZ = std::min(minZ, dz), maxZ = std::max(maxZ, dz);
    minA = std::min(minA, da), maxA = std::max(maxA, da);
  }
  EXPECT_LT(minX, -100);
  EXPECT_GT(maxX, 100);
  EXPECT_LT(minZ, -1500);
  EXPECT_GT(maxZ, 1500);
  EXPECT_EQ(minA, -7);
  EXPECT_GE(maxA, 5);
  EXPECT_EQ(gameRandState(), rand) << "the game's generator is not drawn from";
}

// Backing out from the eye, the chase camera slides out over 64 clock units
// and stops 64 units short of a wall behind it.
TEST_F(ViewFrame, ChaseCameraStopsShortOfTheWall) {
  view->StartLevel(0, 0);
  Plain();
  SpriteRec* s = Body();
  s->x = 800;
  s->y = 1500;
  s->angle = 0;
  int16_t nSector = s->sectnum;
  findsector(s->x, s->y, &nSector);
  ASSERT_GE(nSector, 0);
  dbMoveSpriteSector(P().spriteIndex, nSector);
  P().horizon = 0;
  gGameClock.store(1000);
  view->Frame();  // first person: the chase starts from the eye
  gChaseView = 1;
  view->Frame();
  EXPECT_EQ(Last().x, s->x) << "a fraction of -1 backs away by nothing";
  gGameClock.store(1032);
  view->Frame();
  gGameClock.store(1032);
  view->Frame();
  EXPECT_EQ(Last().x, s->x - 640) << "half way out after 32 units";
  gGameClock.store(1064);
  view->Frame();
  gGameClock.store(1064);
  view->Frame();
  EXPECT_EQ(Last().x, 64) << "the west wall stands at x 0";
}

TEST_F(ViewFrame, MapViewDrawsThe3DViewOnlyAsAnOverlay) {
  view->StartLevel(0, 0);
  gViewMode = kViewModeMap;
  OverlayMap = 0;
  view->Frame();
  EXPECT_TRUE(gCameras.empty());
  OverlayMap = 1;
  view->Frame();
  EXPECT_EQ(gCameras.size(), 1u);
  gViewMode = kViewModeNormal;
}

// The lines of text drawn in a font, top to bottom, each read back from its
// glyphs left to right.
std::vector<std::string> TextLines(const TileRecorder& rec, int32_t font) {
  std::map<int32_t, std::map<int32_t, char>> rows;
  const int32_t first = gViewFont[font].firstTile;
  for (const TileCall& c : rec.calls)
    if (c.tile >= first && c.tile < first + kFontGlyphs) rows[c.y][c.x] = char(c.tile - first + 32);
  std::vector<std::string> out;
  for (const auto& [y, row] : rows) {
    std::string text;
    for (const auto& [x, ch] : row) text += ch;
    out.push_back(text);
  }
  return out;
}

TEST_F(ViewFrame, TheMapCaptionNamesTheFileAndATitleOfItsOwn) {
  view->StartLevel(1, 0);
  LevelInfo& level = gEpisodeInfo[1].levels[0];
  ASSERT_STREQ(gGameSettings.mapFile, "TWOROOMS");
  const std::string title = level.title;
  gViewMode = kViewModeMap;
  std::vector<std::string> titled, untitled;
  {
    TileRecorder rec;
    view->Frame();
    titled = TextLines(rec, 3);
  }
  // What the level reader leaves for a level without a title: its file.
  std::snprintf(level.title, sizeof level.title, "%.31s", level.mapFile);
  {
    TileRecorder rec;
    view->Frame();
    untitled = TextLines(rec, 3);
  }
  std::snprintf(level.title, sizeof level.title, "%s", title.c_str());
  gViewMode = kViewModeNormal;
  // The caption, the mode below it, the version at the bottom.
  EXPECT_EQ(titled, (std::vector<std::string>{"TWOROOMS: Two Rooms", "MAP FOLLOW MODE", "v1.20"}));
  EXPECT_EQ(untitled, (std::vector<std::string>{"TWOROOMS", "MAP FOLLOW MODE", "v1.20"}));
}

// A wait report in the message list and an OUT OF SYNC line, each wider
// than the screen in the kit's font, are drawn in rows the screen holds.
TEST_F(ViewFrame, LinesWiderThanTheScreenGoOnBelow) {
  view->StartLevel(1, 0);
  gMessageList.Enable(true);
  gMessageList.Clear();
  const char kWait[] = "Waiting for player 2 (DIRED): nothing from it for 20 seconds";
  const char kSync[] = "OUT OF SYNC (1): sprites walls sectors random extra records and more words than fit";
  const struct {
    const char* text;
    int32_t font;
  } kLines[] = {{kWait, gMessageList.font}, {kSync, 0}};
  ASSERT_NE(gMessageList.font, 0) << "the rows of the two are told apart by their fonts";
  for (const auto& line : kLines) {
    int32_t width = 0;
    viewMeasureText(line.font, line.text, &width, nullptr);
    ASSERT_GT(1 + width, 320) << line.text << ": the kit's font is narrower than this test takes";
  }
  gMessageList.Post(kWait);
  viewSetMessageLine(kSync);
  TileRecorder rec;
  view->Frame();
  viewSetMessageLine("");
  gMessageList.Clear();
  // The blanks are read back from neither: the rows are compared without them.
  auto bare = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  for (const auto& line : kLines) {
    // The message list's rows come first in its font (the version is drawn
    // in it at the bottom).
    std::vector<std::string> rows = TextLines(rec, line.font);
    std::string joined;
    for (size_t i = 0; i < rows.size() && i < 2; i++) joined += rows[i];
    EXPECT_EQ(bare(joined), bare(line.text));
    const int32_t first = gViewFont[line.font].firstTile;
    for (const TileCall& c : rec.calls) {
      if (c.tile < first || c.tile >= first + kFontGlyphs) continue;
      EXPECT_GE(c.x >> 16, 0) << line.text;
      EXPECT_LE((c.x >> 16) + tilewidth[c.tile], 320) << line.text;
    }
  }
}

// The notice that TEN is missing is posted in lines the screen can hold.
TEST_F(ViewFrame, TheTenNoticeFitsTheScreen) {
  view->StartLevel(1, 0);
  menuResetState();
  gMessageList.Enable(true);
  gMessageList.Clear();
  gMessageList.SetMaxLines(4);
  menuLaunchTen(nullptr);
  std::string joined;
  ASSERT_GE(gMessageList.count, 1);
  for (int32_t i = 0; i < gMessageList.count; i++) {
    const char* line = gMessageList.lines[(gMessageList.first + i) % kMessageLines].text;
    int32_t width = 0;
    viewMeasureText(gMessageList.font, line, &width, nullptr);
    EXPECT_LE(1 + width, 320) << line;
    joined += (joined.empty() ? "" : " ") + std::string(line);
  }
  EXPECT_EQ(joined, "Could not find an installed version of TEN on this computer.");
  gMessageList.Clear();
}

TEST_F(ViewFrame, PaletteEffectNumbers) {
  view->StartLevel(0, 0);
  struct Case {
    int powerup, underwater, medium, mode, effect;
  } kCases[] = {
      {kPowerUpInvulnerability, 1, 1, 1, kPalInvuln}, {kPowerUpReflectShots, 1, 2, 1, kPalWater},
      {-1, 1, 1, 1, kPalWater},                       {-1, 1, 2, 1, kPalSewer},
      {-1, 1, 0, 1, kPalNormal},                      {-1, 0, 1, 1, kPalBeast},
      {-1, 0, 1, 0, kPalNormal},
  };
  for (const Case& c : kCases) {
    std::memset(P().powerupTime, 0, sizeof P().powerupTime);
    if (c.powerup >= 0) P().powerupTime[c.powerup] = 100;
    P().headUnderwater = uint8_t(c.underwater);
    playerXSprite(&P())->immersion(c.medium);
    P().lifeMode = c.mode;
    EXPECT_EQ(viewPaletteEffect(0), c.effect) << c.powerup << " " << c.underwater << " " << c.medium;
  }
  P().lifeMode = 0;
  P().headUnderwater = 0;
  // The palette asked for is sent with the next pass.
  P().powerupTime[kPowerUpInvulnerability] = 100;
  view->Frame();
  EXPECT_EQ(gCurrentPalette, kPalInvuln);
}

// A pain of 600 counts 85: red up 170, green and blue down 255 (clamped);
// the DAC is written only when the tinted palette changed.
TEST_F(ViewFrame, PainTintOnTheDac) {
  view->StartLevel(0, 0);
  P().painEffect = 600;
  int32_t tint[3];
  viewTintOffsets(0, tint);
  EXPECT_EQ(tint[0], 170);
  EXPECT_EQ(tint[1], -255);
  EXPECT_EQ(tint[2], -255);
  view->Frame();
  const uint8_t* dac = plt::VgaDac();
  const uint8_t* pal = scrCurrentPalette();
  for (int i = 0; i < 255; i++) {
    EXPECT_EQ(dac[3 * i], std::min(pal[3 * i] + 170, 255) >> 2) << i;
    EXPECT_EQ(dac[3 * i + 1], 0) << i;
  }
  uint8_t marked[3] = {1, 2, 3};
  gfxSetDACColor(7, marked[0] << 2, marked[1] << 2, marked[2] << 2);
  view->Frame();
  EXPECT_EQ(dac[3 * 7 + 1], 2) << "the same tint: the DAC is not written again";
  P().painEffect = 20;
  view->Frame();
  EXPECT_NE(dac[3 * 7 + 1], 2);
}

TEST_F(ViewFrame, SavedBlockRoundTrips) {
  gScreenTilt = 77;
  gDeliriumReserved = -5;
  gDeliriumTurn = 12;
  gDeliriumPitch = -40;
  uint8_t block[kViewBlockSize];
  viewSaveBlock(block);
  EXPECT_EQ(GetLE32(block + 264), 77u) << "after 4 + 256 + 2 + 2 bytes";
  EXPECT_EQ(GetLE32(block + 276), uint32_t(-40));
  viewResetState();
  EXPECT_EQ(gScreenTilt, 0);
  viewLoadBlock(block);
  EXPECT_EQ(gScreenTilt, 77);
  EXPECT_EQ(gDeliriumReserved, -5);
  EXPECT_EQ(gDeliriumTurn, 12);
  EXPECT_EQ(gDeliriumPitch, -40);
  uint8_t again[kViewBlockSize];
  viewSaveBlock(again);
  EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
}

// A load starts the view from the loaded world: nothing tracked before it
// is applied to the loaded map, and the camera's tick start is the loaded body.
TEST_F(ViewFrame, ALoadStartsTheViewFromTheLoadedWorld) {
  view->StartLevel(0, 0);
  for (int i = 0; i < 5; i++) view->Tick();
  ASSERT_TRUE(SaveGame("GAME0001.SAV")) << LoadSaveError();
  const int32_t savedX = Body()->x;
  Body()->x += 2000;
  viewSavePrevious(0);
  interpSector(0, &sector[0]);
  ASSERT_GT(gInterpCount, 0);
  ASSERT_TRUE(LoadGame("GAME0001.SAV")) << LoadSaveError();
  EXPECT_EQ(Body()->x, savedX);
  EXPECT_EQ(gInterpCount, 0);
  EXPECT_EQ(gPrevViewState[0].x, savedX);
}

// Lighting, interpolation and the viewed body's flags are the frame's only:
// the world's arrays and the generator are as the frame found them.
TEST_F(ViewFrame, TheFrameLeavesTheWorldAsItFoundIt) {
  view->StartLevel(2, 0);  // the effects hall: a lit, scrolling floor
  view->Tick();
  view->Tick();
  viewClearInterpolations();
  sector[1].ceilheight -= 512;
  interpSector(1, &sector[1]);
  sector[1].ceilheight += 512;
  gGameClock.fetch_add(2);
  auto hash = [] {
    return ComputeCRC32(sector, sizeof sector) ^ ComputeCRC32(wall, sizeof wall) ^
           ComputeCRC32(sprite, sizeof sprite) ^ ComputeCRC32(xsector, sizeof xsector) ^ gameRandState();
  };
  uint32_t before = hash();
  for (int i = 0; i < 5; i++) {
    gGameClock.fetch_add(7);
    view->Frame();
  }
  EXPECT_EQ(hash(), before);
}

// Each effect's tint: a pickup flashes yellow, pain red (capped at 85),
// blindness darkens all three, drowning green most.
TEST_F(ViewFrame, EachEffectTintsItsOwnWay) {
  view->StartLevel(0, 0);
  const struct {
    const char* what;
    int32_t pickup, pain, blind, drown;
    int32_t r, g, b;
  } kCases[] = {
      {"nothing", 0, 0, 0, 0, 0, 0, 0},
      {"pickup", 30, 0, 0, 0, 30, 30, -30},
      {"pain", 0, 50, 0, 0, 100, -150, -150},
      {"pain at the cap", 0, 85, 0, 0, 170, -255, -255},
      {"pain past the cap", 0, 86, 0, 0, 170, -255, -255},
      {"blind", 0, 0, 40, 0, -40, -40, -40},
      {"drowning", 0, 0, 0, 6400, -100, -200, -100},
      {"all at once", 10, 5, 3, 640, 10 + 10 - 3 - 10, 10 - 15 - 3 - 20, -10 - 15 - 3 - 10},
  };
  for (const auto& c : kCases) {
    P().pickupEffect = c.pickup;
    P().painEffect = c.pain;
    P().blindEffect = c.blind;
    P().drownEffect = c.drown;
    int32_t tint[3];
    viewTintOffsets(0, tint);
    EXPECT_EQ(tint[0], c.r) << c.what;
    EXPECT_EQ(tint[1], c.g) << c.what;
    EXPECT_EQ(tint[2], c.b) << c.what;
  }
  for (int32_t bad : {-1, int32_t(kMaxPlayers)}) {
    int32_t tint[3] = {9, 9, 9};
    viewTintOffsets(bad, tint);
    EXPECT_EQ(tint[0] | tint[1] | tint[2], 0) << bad;
    EXPECT_EQ(viewPaletteEffect(bad), 0) << bad;
  }
}

// The flames over the view come only once the player has burnt past 60.
TEST_F(ViewFrame, FlamesOverTheViewPastABurnOf60) {
  view->StartLevel(0, 0);
  const int32_t kFlame = 2101;
  for (int32_t burn : {60, 61, 1200}) {
    playerXSprite(&P())->burnTimer(burn);
    TileRecorder rec;
    view->Frame();
    int flames = 0;
    for (const TileCall& c : rec.calls) flames += c.tile >= kFlame && c.tile < kFlame + 32 && (c.y >> 16) == 220;
    EXPECT_EQ(flames, burn > 60 ? 9 : 0) << burn;
  }
  playerXSprite(&P())->burnTimer(0);
}

}  // namespace
