/*
 * Draws falling weather as a cloud of points around the viewer, straight into the frame buffer or
 * through the accelerator. Setup must come first: it scatters the particles and marks the field
 * ready, and until then drawing does nothing. For each view weatherDrawView picks the look, sets
 * the window and calls Draw, which projects the particles and moves them on. The particles live in
 * a box that repeats in every direction, so the field surrounds the viewer wherever they go.
 * weatherViewCount works out how many to show, growing under open sky and shrinking elsewhere.
 */
#include "src/weather.h"

#include <cstring>

#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/levels.h"
#include "src/lib/error.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"

static constexpr char kSourceName[] = "src\\weather";

WeatherField gWeather;

WeatherField::WeatherField() { Clear(); }
WeatherField::~WeatherField() { Clear(); }

void WeatherField::Clear() {
  flags_ = 0;
  // The pointer is only dropped: the buffer belongs to whoever passed it to Setup.
  buffer_ = nullptr;
  width_ = height_ = x1_ = y1_ = 0;
  std::memset(yLookup_, 0, sizeof yLookup_);
  count_ = speed_ = 0;
  tile_ = kNoTile;
  std::memset(particles_, 0, sizeof particles_);
  color_ = shadeShift_ = 0;
}

void WeatherField::Setup(uint8_t* pBuffer, int32_t x1, int32_t y1, int32_t width, int32_t height,
                         const int32_t* pYLookup, int32_t nCount, int32_t nSpeed, int32_t nTile) {
  dassert(pBuffer != NULL);
  dassert(pYLookup != NULL);
  dassert(nCount >= 0 && nCount < kMaxVectors);
  dassert(nTile == kNoTile || (nTile >= 0 && nTile < kMaxTiles));
  // The window's rows must all have an entry in the row table.
  dassert(x1 >= 0 && y1 >= 0 && width >= 0 && height >= 0 && y1 + height <= kWeatherRows);
  // Bit 0 marks the field as ready; Draw and weatherDrawView test it.
  flags_ |= 1;
  Scatter();
  buffer_ = pBuffer;
  x1_ = x1;
  y1_ = y1;
  width_ = width;
  height_ = height;
  // Copies the full table, so the caller's array must be at least as long as yLookup_, whatever
  // the window's height.
  std::memcpy(yLookup_, pYLookup, sizeof yLookup_);
  SetCount(nCount, nSpeed, nTile);
}

void WeatherField::Scatter() {
  for (Particle& p : particles_) {
    // Fourteen bits fit an int16_t without touching the sign.
    p.y = int16_t(enginerandom() & 0x3FFF);
    p.x = int16_t(enginerandom() & 0x3FFF);
    p.z = int16_t(enginerandom() & 0x3FFF);
  }
}

void WeatherField::SetCount(int32_t nCount, int32_t nSpeed, int32_t nTile) {
  dassert(nCount >= 0 && nCount < kMaxVectors);
  dassert(nTile == kNoTile || (nTile >= 0 && nTile < kMaxTiles));
  count_ = int16_t(nCount);
  speed_ = int16_t(nSpeed);
  tile_ = int16_t(nTile);
}

void WeatherField::SetMode(int32_t mode) {
  mode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
  // The mode sits in bits 1 and 2, so the mask 6 clears it and leaves the ready bit alone.
  flags_ = uint8_t((flags_ & ~6) | (mode << 1));
}

void WeatherField::SetShadeShift(int32_t shift) { shadeShift_ = uint8_t(shift < 0 ? 0 : shift > 2 ? 2 : shift); }

void WeatherField::SetKind(int32_t kind) {
  switch (kind) {
    case 1: SetMode(2), speed_ = 128, color_ = 128; break;
    case 2: SetMode(0), speed_ = 32, color_ = 32; break;
    case 3: SetMode(0), speed_ = 84, color_ = 152, shadeShift_ = 2; break;
    // An unknown kind shows nothing, unless Draw is then given a count.
    default: count_ = 0; break;
  }
}

void WeatherField::Draw(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t count) {
  // A count of -1 keeps the one already set.
  if (count != -1) {
    dassert(count >= 0 && count < kMaxVectors);
    count_ = int16_t(count);
  }
  if ((flags_ & 1) && count_ > 0) DrawParticles(x, y, z, angle, horizon);
}

void WeatherField::DrawParticles(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon) {
  dassert(buffer_ != NULL);
  dassert(count_ > 0 && count_ < kMaxVectors);
  dassert(tile_ == kNoTile || (tile_ >= 0 && tile_ < kMaxTiles));
  int32_t ca = cosineTable[angle & 2047] >> 16;
  // The sine, read from the cosine table a quarter circle (512 of 2048 steps) back.
  int32_t sa = cosineTable[(angle - 512) & 2047] >> 16;
  uint8_t* origin = buffer_ + x1_ + yLookup_[y1_];
  int mode = (flags_ >> 1) & 3;
  // Coordinates are 14-bit; the doubled viewer position wraps with them.
  uint32_t vx2 = uint32_t(x) * 2, vy2 = uint32_t(y) * 2, vz = uint32_t(z >> 3);
  for (int i = 0; i < count_; i++) {
    Particle& p = particles_[i];
    // The mask wraps the difference into the box and the subtraction centres it, giving -8192 to
    // 8191.
    int32_t dy = int32_t((uint32_t(p.y) - vy2) & 0x3FFF) - 8192;
    int32_t dx = int32_t((uint32_t(p.x) - vx2) & 0x3FFF) - 8192;
    int32_t depth = (ca * dx + sa * dy) >> 14;
    // Drops what lies behind or almost at the eye, which also keeps the division below away from
    // zero.
    if (depth <= 4) continue;
    int32_t side = (ca * dy - sa * dx) >> 14;
    // Cuts the square box to a circle of radius 8192, so the field's edge doesn't show corners as
    // the view turns.
    if (int64_t(side) * side + int64_t(depth) * depth >= 67108864) continue;
    // With width 320 and depth 1024 the scale is 10240, so a side of 512 lands 80 columns right of
    // the middle, at 240.
    int32_t scale = int32_t((int64_t(width_) << 15) / depth);
    int32_t column = int32_t((int64_t(side) * scale) >> 16) + width_ / 2;
    int32_t dz = int32_t((uint32_t(p.z) - vz) & 0x3FFF) - 8192;
    int32_t row = int32_t((int64_t(scale) * dz) >> 16) + horizon;
    // As unsigned numbers, negative positions become huge, so one comparison covers both edges.
    if (uint32_t(column) < uint32_t(width_) && uint32_t(row) < uint32_t(height_) && tile_ == kNoTile) {
      int32_t k = color_ - (depth >> (shadeShift_ + 8));
      // A dark colour would index the translucency table before its start.
      if (k < 0) k = 0;
      if (k > 255) k = 255;
      if (glideWindowOpen) {
        // The frame buffer is not what the accelerator shows.
        glideFlatPoint(x1_ + column, y1_ + row, uint8_t(k), mode != 0);
        p.z = int16_t(p.z + speed_);
        continue;
      }
      // Adds two row offsets, the window's top and the row, so the table's rows must be evenly
      // spaced.
      uint8_t* pixel = origin + yLookup_[row] + column;
      switch (mode) {
        case 0: *pixel = uint8_t(k); break;
        // Modes 1 and 2 swap which colour picks the table's row, and so which of the two weighs
        // more.
        case 1: *pixel = transbuffer[k * 256 + *pixel]; break;
        default: *pixel = transbuffer[*pixel * 256 + k]; break;
      }
    }
    // Overflow is harmless: 65536 is a multiple of the 14-bit box, so the masked position carries
    // on without a jump.
    p.z = int16_t(p.z + speed_);
  }
}

void WeatherField::SetWindow(int32_t x1, int32_t y1, int32_t width, int32_t height) {
  x1_ = x1 < 0 ? 0 : x1;
  // Must be settled before the height, which is limited to the rows left below it.
  y1_ = y1 < 0 ? 0 : y1 >= kWeatherRows ? kWeatherRows - 1 : y1;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height > kWeatherRows - y1_ ? kWeatherRows - y1_ : height;
}

namespace {
// What a level's Weather value shows.  The kinds' colours are the nearest
// particles' palette index, darker ones lying below it; the kit's greys run
// from black (0) to white (15), so every kind starts at white and darkens in
// 8 steps to a mid grey at the field's edge.
struct WeatherLook {
  int32_t weather, kind;
};
constexpr WeatherLook kWeatherLooks[] = {
    {1, 1},  // rain: fast, half over the picture
    {2, 2},  // snow: slow, opaque
    {3, 3},  // sleet
};
constexpr uint8_t kWeatherColor = 15;
constexpr int32_t kWeatherShadeShift = 2;
}  // namespace

void weatherDrawView(int32_t weather, int32_t x, int32_t y, int32_t z, int32_t angle, int32_t count) {
  const WeatherLook* look = nullptr;
  for (const WeatherLook& l : kWeatherLooks)
    if (l.weather == weather) look = &l;
  if (!look || !(gWeather.flags() & 1)) return;
  // Comes before the colour and shade calls, because SetKind sets its own values, which those then
  // replace.
  gWeather.SetKind(look->kind);
  gWeather.SetColor(kWeatherColor);
  gWeather.SetShadeShift(kWeatherShadeShift);
  // The view's corners are inclusive, hence the + 1.
  gWeather.SetWindow(viewx1, viewy1, viewx2 - viewx1 + 1, viewy2 - viewy1 + 1);
  gWeather.Draw(x, y, z, angle, horizonrow, count);
}

int32_t weatherViewCount(int32_t count, int nSector) {
  int weather = 0;
  const GameSettings& g = gGameSettings;
  if (g.episode >= 0 && g.episode < kMaxEpisodes && g.level >= 0 && g.level < kMaxLevels)
    weather = gEpisodeInfo[g.episode].levels[g.level].weather;
  bool sky = nSector >= 0 && nSector < numsectors && (sector[nSector].ceilflags & 1);
  // Moves one step per call, up to kMaxVectors - 1 under a sky with weather and otherwise down to
  // 0, so the weather fades in and out.
  if (weather > 0 && sky) return count + kWeatherCountStep < kMaxVectors ? count + kWeatherCountStep : kMaxVectors - 1;
  return count > kWeatherCountStep ? count - kWeatherCountStep : 0;
}
