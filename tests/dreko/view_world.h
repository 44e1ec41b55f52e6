// The view over the game world: the kit's tiles, palettes and tables, the
// software accelerator at a small screen, the view started, and a level of
// the kit running with one local player.  Frames are drawn with
// viewDrawScreen and read back from the accelerator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "tests/dreko/game_world.h"

class ViewWorld {
 public:
  // The screen is width x height (a size the accelerator has a mode for);
  // archive as GameWorld's.
  explicit ViewWorld(int32_t width = 320, int32_t height = 200, const std::string& archive = std::string());
  ~ViewWorld();

  GameWorld& world() { return *world_; }
  plt::SoftAccel& soft() { return *soft_; }

  // Starts the kit's level (DREKO.INI numbers) and puts the clocks where a
  // frame right after a tick finds them.
  void StartLevel(int32_t episode, int32_t level);
  // Runs one tick on an empty input.
  void Tick();
  // viewDrawScreen, then the page shown (the frame's tint applied).
  void Frame();
  // The presented picture, RGB565 row by row.
  std::vector<uint16_t> Picture() const;
  // Compares with tests/dreko/golden/<name>.png, or writes it when
  // DREKO_UPDATE_GOLDENS=1; an empty text when it matches.
  std::string Golden(const std::string& name) const;

 private:
  std::unique_ptr<GameWorld> world_;
  std::unique_ptr<plt::SoftAccel> soft_;
};

// Records the view's 2-D tiles while it lives.
struct TileCall {
  int32_t x, y, zoom;
  int16_t angle, tile;
  int8_t shade;
  uint8_t lookup, flags;
  int32_t x1, y1, x2, y2;
};
class TileRecorder {
 public:
  TileRecorder();
  ~TileRecorder();
  std::vector<TileCall> calls;
  // The calls of one tile.
  std::vector<TileCall> Of(int32_t tile) const;
};
