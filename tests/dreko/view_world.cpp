/*
 * Sets up the game's view on a software accelerator so that tests can run ticks and look at the
 * pixels. The constructor brings up the world, accelerator, tiles and video mode in the order they
 * need each other, and the destructor takes them down again. After StartLevel a test alternates
 * Tick, which queues one empty input and runs the game on it, with Frame, which draws and
 * presents; Picture copies the presented buffer and Golden compares that copy with a stored PNG.
 * The recorder swaps the view's global tile drawer for a function that notes each call.
 */
#include "tests/dreko/view_world.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/file.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/glide.h"
#include "src/engine/texcache.h"
#include "src/gametick.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/network.h"
#include "src/player.h"
#include "src/screen.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "tests/support/build_paths.h"

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
// From the source tree, not __FILE__: a compiler cache may spell that relative to the build.
const std::string kGoldenDir = std::string(DREKO_TEST_SOURCE_DIR) + "/dreko/golden";

// Record is a plain function with no object of its own, so it finds the live recorder here; null
// while there is none.
TileRecorder* gRecorder = nullptr;

void Record(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
            uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (gRecorder) gRecorder->calls.push_back({x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2});
}

}  // namespace

ViewWorld::ViewWorld(int32_t width, int32_t height, const std::string& archive) {
  world_ = std::make_unique<GameWorld>(archive);
  std::vector<uint8_t> tables;
  plt::ReadWholeFile(kContent + "/tables.dat", &tables);
  plt::WriteFileAtomic(world_->dir().File("tables.dat"), tables.data(), tables.size());
  soft_ = std::make_unique<plt::SoftAccel>(plt::SoftAccelConfig{});
  // Installed before glideStartup and the mode set below, so that both work on this accelerator.
  plt::AccelInstall(soft_.get());
  glideStartup();
  screenResetState();
  scrLoadGamma();
  tileCloseArt();
  tileLoadArtSet(0, (kContent + "/TILES").c_str());
  LoadCosineTable(gSysRes);
  viewInit();
  // A mode left set by an earlier test could make the mode set below look already done.
  displayset = 0;
  scrSetGameMode(1, width, height);
  viewSetWindow(2);
  scrSendPalette();
}

ViewWorld::~ViewWorld() {
  gViewTileDrawer = drawtile2d;
  // The converted textures live in the cache heap the world closes below.
  TexCache::Flush(&vexelCache);
  TexCache::Flush(&vexelCache2);
  engineshutdown();
  glideShutdown();
  // Uninstalled before soft_ is freed at the end, so the global never points at a destroyed
  // accelerator.
  plt::AccelInstall(nullptr);
  tileEvictAll();
  tileCloseArt();
  // The closed set's sizes would send later tests' tiles to a file that is gone.
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  world_.reset();
  soft_.reset();
  screenResetState();
}

void ViewWorld::StartLevel(int32_t episode, int32_t level) {
  world_->StartLevel(episode, level);
  // The next input is due at the current clock, the same relation Tick leaves behind.
  gNextInputTime = gGameClock.load();
}

void ViewWorld::Tick() {
  gFifoInput[gNetFifoTail % kInputFifoSize][myconnectindex] = PlayerInput();
  // A head one past the tail leaves exactly one input queued for this player.
  gNetFifoHead[myconnectindex] = gNetFifoTail + 1;
  RunGameTick();
  gGameClock.fetch_add(4);
  gNextInputTime = gGameClock.load();
}

void ViewWorld::Frame() {
  scrSendPalette();
  viewDrawScreen();
  scrShowPage();
}

std::vector<uint16_t> ViewWorld::Picture() const {
  const uint16_t* front = soft_->buffer(plt::kBufferFront);
  if (!front) return {};
  return std::vector<uint16_t>(front, front + size_t(soft_->width()) * size_t(soft_->height()));
}

std::string ViewWorld::Golden(const std::string& name) const {
  std::vector<uint16_t> pixels = Picture();
  const int32_t w = soft_->width(), h = soft_->height();
  std::string path = kGoldenDir + "/" + name + ".png";
  // In update mode the file is written and nothing is compared, so the result counts as a match.
  if (const char* update = std::getenv("DREKO_UPDATE_GOLDENS"); update && *update == '1') {
    plt::WritePng565(path, pixels.data(), w, h);
    return "";
  }
  // Decoded pixels are compared, so the encoder's choices never matter.
  std::vector<uint8_t> stored;
  int32_t sw = 0, sh = 0;
  std::string error;
  if (!plt::ReadPngRgb(path, &stored, &sw, &sh, &error))
    return "missing golden " + path + " (" + error + "; run with DREKO_UPDATE_GOLDENS=1 after looking at it)";
  // The size is compared too, and on a mismatch this run's picture is kept in the temporary
  // directory for a look side by side.
  if (sw != w || sh != h || stored != plt::Expand565Rgb(pixels.data(), pixels.size())) {
    std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
    plt::WritePng565(actual, pixels.data(), w, h);
    return "picture differs from " + path + " (this run's picture: " + actual + ")";
  }
  return "";
}

TileRecorder::TileRecorder() {
  gRecorder = this;
  // One recorder at a time: a second would take over both globals, and the destructor puts back
  // drawtile2d, not the drawer found here.
  gViewTileDrawer = Record;
}

TileRecorder::~TileRecorder() {
  gRecorder = nullptr;
  gViewTileDrawer = drawtile2d;
}

std::vector<TileCall> TileRecorder::Of(int32_t tile) const {
  std::vector<TileCall> out;
  for (const TileCall& c : calls)
    if (c.tile == tile) out.push_back(c);
  return out;
}
