// Falling particles (rain, snow) over the 3-D view: a field that repeats
// every 16384 particle units around the viewer, projected each frame and
// written as single pixels into the frame buffer.
#pragma once

#include <cstdint>

constexpr int kMaxVectors = 4096;
constexpr int kWeatherRows = 1200;

class WeatherField {
 public:
  WeatherField();
  ~WeatherField();

  void Setup(uint8_t* pBuffer, int32_t x1, int32_t y1, int32_t width, int32_t height, const int32_t* pYLookup,
             int32_t nCount, int32_t nSpeed, int32_t nTile);
  void Scatter();
  void SetCount(int32_t nCount, int32_t nSpeed, int32_t nTile);
  // count -1: the stored count.
  void Draw(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t count);
  void SetMode(int32_t mode);
  void SetColor(uint8_t color) { color_ = color; }
  void SetShadeShift(int32_t shift);
  void SetKind(int32_t kind);
  // Moves the window (the view's size changed since Setup); rows beyond
  // the row table are cut off.
  void SetWindow(int32_t x1, int32_t y1, int32_t width, int32_t height);

  uint8_t flags() const { return flags_; }
  int16_t count() const { return count_; }
  int16_t speed() const { return speed_; }
  int16_t tile() const { return tile_; }
  uint8_t color() const { return color_; }
  uint8_t shadeShift() const { return shadeShift_; }
  struct Particle {
    int16_t y, x, z;
  };
  const Particle& particle(int i) const { return particles_[i]; }
  Particle& particle(int i) { return particles_[i]; }

 private:
  void Clear();
  void DrawParticles(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon);

  uint8_t flags_;  // bit 0 on, bits 1-2 mode
  uint8_t* buffer_;
  int32_t width_, height_, x1_, y1_;
  int32_t yLookup_[kWeatherRows];
  int16_t count_, speed_, tile_;
  Particle particles_[kMaxVectors];
  uint8_t color_, shadeShift_;
};

extern WeatherField gWeather;

// The view's weather for the frame just rendered: the field takes the look
// of the level's Weather value (1 rain, 2 snow, 3 sleet; anything else shows
// nothing), the view window and the renderer's horizon row, and draws count
// particles.  While the accelerator presents the picture they go to it as
// points, drawn where the call falls among the view's layers; otherwise into
// the frame buffer.
void weatherDrawView(int32_t weather, int32_t x, int32_t y, int32_t z, int32_t angle, int32_t count);

// The view's particle count for the next frame: raised toward 4095 while the
// current level has weather and the viewer stands under a sky ceiling,
// lowered toward 0 otherwise, by kWeatherCountStep a frame.
constexpr int32_t kWeatherCountStep = 64;
int32_t weatherViewCount(int32_t count, int nSector);
