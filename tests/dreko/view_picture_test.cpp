// The view's pictures on the sample levels at 320 x 200, compared with
// golden pictures that were looked at before they were committed: the 3-D
// view with the full status bar and messages, the pain tint, under water,
// the power-ups' overlays, and the automap in follow and scroll modes.
//
// To write them again after a deliberate change, run
// DREKO_UPDATE_GOLDENS=1 build/default/tests/dreko_tests --gtest_filter='ViewPicture*'
// and look at them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "src/actor.h"
#include "src/automap.h"
#include "src/db.h"
#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "src/endgame.h"
#include "src/gamemenu.h"
#include "src/menu.h"
#include "src/lib/bytes.h"
#include "src/lib/resource.h"
#include "src/player.h"
#include "src/qav.h"
#include "src/screen.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "src/viewmsg.h"
#include "src/weapon.h"
#include "tests/dreko/view_world.h"
#include "tests/support/kit_archive.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"

namespace {

class ViewPicture : public ::testing::Test {
 protected:
  void SetUp() override { view = std::make_unique<ViewWorld>(); }
  void TearDown() override { view.reset(); }

  PlayerRecord& Player() { return gPlayerTable[0]; }
  SpriteRec* Body() { return playerSprite(&Player()); }

  // What a player carries, so that every part of the bar shows something.
  void Equip() {
    PlayerRecord& p = Player();
    p.weapon = 3;
    p.weaponAmmoType = 2;
    p.ammo[1] = 12;
    p.ammo[2] = 48;
    p.ammo[6] = 125;
    p.ammo[10] = 3;
    p.armour[0] = 800;
    p.armour[1] = 3200;
    p.keys[1] = p.keys[4] = 1;
    p.running = 1;
    p.pack[0].percent = 100;
    p.pack[2].percent = 40;
    p.pack[2].on = 1;
    p.packCurrent = 2;
  }

  std::unique_ptr<ViewWorld> view;
};

TEST_F(ViewPicture, StatusBarAndMessages) {
  weaponLoadQavs();
  view->StartLevel(0, 0);
  ASSERT_NE(Body(), nullptr);
  // The shotgun raised in the ticks, as the player would hold it.
  Player().hasWeapon[3] = 1;
  Player().ammo[2] = 48;
  Player().nextWeapon = 3;
  for (int i = 0; i < 20; i++) view->Tick();
  Equip();
  viewPostMessage("Picked up Shotgun shells");
  viewPostMessage("You found a secret.");
  view->Frame();
  EXPECT_EQ(view->Golden("view_status"), "");
}

TEST_F(ViewPicture, SmallBarAndPackList) {
  view->StartLevel(0, 0);
  Equip();
  Player().packDisplayTime = 120;
  viewSetWindow(1);
  view->Frame();
  EXPECT_EQ(view->Golden("view_small_bar"), "");
}

// The pain tint reaches the presented picture and the DAC.
TEST_F(ViewPicture, PainTint) {
  view->StartLevel(0, 0);
  view->Frame();
  std::vector<uint16_t> plain = view->Picture();
  Player().painEffect = 600;
  view->Frame();
  EXPECT_NE(view->Picture(), plain);
  EXPECT_EQ(view->Golden("view_pain"), "");
  // The next frame without pain is plain again.
  Player().painEffect = 0;
  view->Frame();
  EXPECT_EQ(view->Picture(), plain);
}

// The actors' level has a room under water: its palette and the player's
// body in it.
TEST_F(ViewPicture, UnderWater) {
  view->StartLevel(3, 0);
  SpriteRec* s = Body();
  ASSERT_NE(s, nullptr);
  int16_t nSector = s->sectnum;
  findsector(11264, 3600, &nSector);
  ASSERT_GE(nSector, 0);
  dbMoveSpriteSector(Player().spriteIndex, nSector);
  s->x = 11264;
  s->y = 3600;
  s->z = 24000;
  s->angle = 1536;
  Player().eyeZ = 20000;
  Player().headUnderwater = 1;
  playerXSprite(&Player())->immersion(1);
  viewSavePrevious(0);
  // The palette asked for in one frame is sent at the next pass.
  view->Frame();
  view->Frame();
  EXPECT_EQ(gCurrentPalette, kPalWater);
  EXPECT_EQ(view->Golden("view_water"), "");
}

// The power-ups' overlays: the rolled, translucent picture of delirium, the
// diving suit's mask, and the crystal ball showing the other player's view.
TEST_F(ViewPicture, PowerUpOverlays) {
  view->StartLevel(0, 0);
  Player().powerupTime[kPowerUpDelirium] = 2000;
  gScreenTilt = 100;
  gDeliriumTurn = 30;
  view->Frame();
  EXPECT_EQ(view->Golden("view_delirium"), "");
  Player().powerupTime[kPowerUpDelirium] = 0;
  gScreenTilt = 0;
  view->Frame();
  Player().pack[kPackDivingSuit].on = 1;
  view->Frame();
  EXPECT_EQ(view->Golden("view_diving"), "");
}

TEST_F(ViewPicture, CrystalBall) {
  view->StartLevel(0, 0);
  view->world().AddSecondPlayer(2);
  playerClearForLevel(1, 0);
  playerSpawnAtStart(1);
  playerSprite(&gPlayerTable[1])->angle = 1024;  // towards the exit
  Player().powerupTime[kPowerUpCrystalBall] = 2000;
  Player().pack[kPackCrystalBall].on = 1;
  view->Frame();
  EXPECT_EQ(view->Golden("view_crystal"), "");
}

// A lens table the view refused (an index past the picture, data past the
// archive's end) leaves the crystal ball's view out: the lens, which would
// read beyond the picture, is not drawn where the kit's table draws it.
TEST(ViewLens, ARefusedTableLeavesTheCrystalBallsViewOut) {
  const std::vector<RffTestEntry> kit = KitArchiveEntries();
  // The kit's archive with its lens entry changed.
  auto archive = [&](const std::function<void(RffTestEntry&)>& change) {
    std::vector<RffTestEntry> entries = kit;
    bool found = false;
    for (RffTestEntry& e : entries)
      if (e.name == "LENS" && e.type == "DAT" && e.data.size() == size_t(kLensSize * kLensSize * 4)) {
        change(e);
        found = true;
      }
    EXPECT_TRUE(found) << "the kit's lens table";
    return BuildRff(entries);
  };
  TempDir dir;
  dir.Write("CELL.RFF", archive([](RffTestEntry& e) { PutLE32(reinterpret_cast<uint8_t*>(e.data.data()), 128 * 128); }));
  dir.Write("PAST.RFF", archive([](RffTestEntry& e) { e.offset = 0xffffffff; }));
  const struct {
    const char* what;
    std::string archive;  // "" for the kit's
    std::string said;     // after the entry's and the archive's names
  } kCases[] = {
      {"the kit's", "", ""},
      {"a cell past the picture", dir.File("CELL.RFF"), ": cell 0 holds 16384"},
      {"data past the archive's end", dir.File("PAST.RFF"), " cannot be read (Error loading resource!)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    ViewWorld view(320, 200, c.archive);
    std::string said = testing::internal::GetCapturedStderr();
    if (c.said.empty())
      EXPECT_EQ(said.find("LENS.DAT"), std::string::npos) << said;
    else
      EXPECT_NE(said.find("LENS.DAT in " + c.archive + c.said), std::string::npos) << said;
    view.StartLevel(0, 0);
    view.world().AddSecondPlayer(2);
    playerClearForLevel(1, 0);
    playerSpawnAtStart(1);
    gPlayerTable[0].powerupTime[kPowerUpCrystalBall] = 2000;
    gPlayerTable[0].pack[kPackCrystalBall].on = 1;
    TileRecorder drawn;
    view.Frame();
    EXPECT_EQ(drawn.Of(kLensTile).size(), c.said.empty() ? 1u : 0u);
  }
}

TEST_F(ViewPicture, AutomapFollowAndScroll) {
  view->StartLevel(0, 1);  // the feature map
  // What the eye sees all round is marked seen.
  SpriteRec* s = Body();
  ASSERT_NE(s, nullptr);
  for (int turn = 0; turn < 4; turn++) {
    s->angle = int16_t((s->angle + 512) & 2047);
    viewSavePrevious(0);
    view->Frame();
  }
  gViewMode = kViewModeMap;
  gMapZoom = 2048;
  view->Frame();
  EXPECT_EQ(view->Golden("map_follow"), "");
  automapSetFollow(0);
  gAutomap.forward = 64;
  gAutomap.turn = 8 * 256;
  view->Frame();
  EXPECT_EQ(view->Golden("map_scroll"), "");
}

TEST_F(ViewPicture, LoadingScreen) {
  viewLoadingScreen(2049, "Loading Level", "First Room", nullptr);
  EXPECT_EQ(view->Golden("loading"), "");
}

// The rows from y0 to y1 (320 x 200) that hold text left of x: the message
// lines there, each of whose rows has ink somewhere (the backdrop under them
// is dark).
int RowsWithText(const std::vector<uint16_t>& picture, int x, int y0, int y1) {
  int rows = 0;
  for (int y = y0; y <= y1; y++) {
    bool ink = false;
    for (int i = 0; i < x && !ink; i++) {
      uint16_t p = picture[size_t(y) * 320 + size_t(i)];
      ink = (p >> 11) > 3 || ((p >> 5) & 63) > 6 || (p & 31) > 3;
    }
    rows += ink;
  }
  return rows;
}

// The statistics screen of a cooperative game of four while its player
// waits for the others: the frag table and the wait's lines at the bottom,
// each whole, the tails of g, p and y too (the screen's last row is never
// drawn: the lines end above it).  Then, as the game draws it with the
// wait's menu open, the screen with the lines placed for the menu and the
// menu over it: only the newest lines that fit under its lowest item.
// Each can be read.
TEST_F(ViewPicture, TheStatisticsScreensWaitUnderItsMenu) {
  view->StartLevel(0, 0);
  menuCollectTitles();
  SetupMenus();
  gGameSettings.gameType = 1;
  gFragTableRows = 4;
  for (int p = 0; p < 4; p++) std::snprintf(gPlayerProfile[p].name, sizeof gPlayerProfile[p].name, "PLAYER%d", p + 1);
  gGameClock.store(0);
  viewPostMessage("Waiting for player 2 (PLAYER2)");
  viewPostMessage("Waiting for player 3 (PLAYER3)");
  viewPostMessage("Waiting for player 4 (PLAYER4): behind for 5 seconds");
  constexpr int kLineRows = 9;  // the message font's glyphs, tails and all
  EndGameDraw();
  scrShowPage();
  EXPECT_EQ(RowsWithText(view->Picture(), 100, 169, 199), 3 * kLineRows);
  EXPECT_EQ(view->Golden("endscreen_wait"), "");
  gGameMenuMgr.Push(menuOf(kMenuWait), -1);
  EndGameDraw();
  gGameMenuMgr.Draw();
  scrShowPage();
  EXPECT_EQ(RowsWithText(view->Picture(), 100, 169, 199), 2 * kLineRows);
  EXPECT_EQ(view->Golden("endscreen_wait_menu"), "");
  gGameMenuMgr.Close();
  gGameSettings.gameType = 0;
  gFragTableRows = 1;
  menuResetState();
}

// The help pages are drawn 1:1 at 320 x 200 from pictures that the
// accelerator takes whole: a tile wider or taller than 256 pixels is shrunk
// to fit its textures, which drops columns of the small letters ("F9" read
// "F5", "QUICK" "GUICK").  The keys' page and the fighting page (whose
// weapon keys are a quote and a semicolon) are kept as golden pictures.
TEST_F(ViewPicture, HelpPagesAreDrawnFromWholeTextures) {
  for (const char* name : {"HELP4", "HELP5", "HELP3", "HELP3B", "CREDITS"}) {
    SCOPED_TRACE(name);
    DictEntry* entry = gSysRes.Lookup(name, "QAV");
    ASSERT_NE(entry, nullptr);
    QAV* qav = qavLockEntry(entry);
    ASSERT_NE(qav, nullptr);
    int layers = 0;
    for (const QavLayer& layer : qavFrame(qav, 0)->layers) {
      if (layer.tile <= 0) continue;
      layers++;
      EXPECT_GT(tilewidth[layer.tile], 200);
      EXPECT_LE(tilewidth[layer.tile], 256);
      EXPECT_LE(tileheight[layer.tile], 256);
    }
    EXPECT_EQ(layers, 1);
    const std::string page = name;
    const std::string golden = page == "HELP3B" ? "help_keys" : page == "HELP5" ? "help_fighting" : "";
    if (!golden.empty()) {
      qav->x = 160;
      qav->y = 100;
      qavWarmTiles(qav);
      qavDrawAt(qav, 0, 10, 0, 0);
      scrShowPage();
      EXPECT_EQ(view->Golden(golden), "");
    }
    gSysRes.Unlock(entry);
  }
}

}  // namespace
