// The virtual CD of the level music and the cut-scene movie with its sound.
// Tracks and sounds are 8-bit unsigned mono WAV files at 11025 Hz; the movie
// is a DMV file (docs/movies.md).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "content/glyphs.h"
#include "content/kit.h"
#include "platform/file.h"
#include "platform/movie.h"

namespace content {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 11025;
constexpr double kTrackSeconds = 6.0;
constexpr double kSixteenth = 0.125;  // 120 beats a minute

// The movie: 160 x 100 at 15 frames a second, fading in over 8 frames and
// out over the last 8.
constexpr int32_t kMovieWidth = 160;
constexpr int32_t kMovieHeight = 100;
constexpr int kMovieFrames = 48;
constexpr int kFadeFrames = 8;
constexpr uint32_t kFrameTime = 66667;
constexpr uint8_t kWhite = 255;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// -1..1 samples as an 8-bit unsigned mono WAV file, scaled to a peak of 0.9.
Bytes WavFile(const std::vector<double>& w) {
  double peak = 1e-9;
  for (double v : w) peak = std::max(peak, std::fabs(v));
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, uint32_t(36 + w.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, kRate);
  Put32(b, kRate);
  Put16(b, 1);
  Put16(b, 8);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  Put32(b, uint32_t(w.size()));
  for (double v : w) b.push_back(uint8_t(std::lround(128 + 115 * v / peak)));
  if (w.size() & 1) b.push_back(128);
  return b;
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A decaying note added into w from t0 (seconds): a sine with a little of
// its third harmonic.
void Note(std::vector<double>& w, double t0, double seconds, double freq, double level, double decay) {
  size_t from = size_t(std::lround(t0 * kRate));
  size_t n = size_t(std::lround(seconds * kRate));
  for (size_t i = 0; i < n && from + i < w.size(); i++) {
    double t = double(i) / kRate;
    double env = std::exp(-t * decay) * std::min(1.0, t * 200);
    double x = 2 * kPi * freq * t;
    w[from + i] += level * env * (std::sin(x) + 0.3 * std::sin(3 * x));
  }
}

// Level k's music: a minor arpeggio over four chords with a bass on the
// beats, in its own key and pattern, fading out at the end.
std::vector<double> LevelTrack(int k) {
  std::vector<double> w(size_t(kTrackSeconds * kRate), 0.0);
  static const int kChords[4] = {0, 8, 3, 10};
  static const int kPatterns[3][6] = {{0, 3, 7, 12, 7, 3}, {0, 7, 12, 15, 12, 7}, {12, 7, 3, 0, 3, 7}};
  const int* pattern = kPatterns[k % 3];
  int key = 57 + (k * 5) % 12;
  int steps = int(kTrackSeconds / kSixteenth);
  for (int s = 0; s < steps; s++) {
    int chord = kChords[(s / 12) % 4];
    double t = s * kSixteenth;
    Note(w, t, 0.4, Midi(key + chord + pattern[s % 6]), 0.35, 9.0);
    if (s % 4 == 0) Note(w, t, 0.6, Midi(key - 24 + chord), 0.6, 4.0);
  }
  size_t fade = size_t(0.5 * kRate);
  for (size_t i = 0; i < fade; i++) w[w.size() - 1 - i] *= double(i) / double(fade);
  return w;
}

// The movie's sound: a low swell and a chime when the title shows.
std::vector<double> MovieSound() {
  double seconds = kMovieFrames * (kFrameTime / 1e6);
  std::vector<double> w(size_t(seconds * kRate), 0.0);
  for (size_t i = 0; i < w.size(); i++) {
    double t = double(i) / kRate;
    double swell = std::sin(kPi * t / seconds);
    w[i] += 0.5 * swell * std::sin(2 * kPi * 55.0 * t) + 0.2 * swell * std::sin(2 * kPi * 82.5 * t);
  }
  Note(w, 16 * (kFrameTime / 1e6), 2.0, Midi(81), 0.4, 2.0);
  Note(w, 16 * (kFrameTime / 1e6), 2.0, Midi(88), 0.25, 2.5);
  return w;
}

// 0-127 the sky from deep blue to orange, 128-191 fire from dark red to
// white, 192-255 greys up to white.
Bytes MoviePalette() {
  Bytes p(768);
  auto set = [&](int i, int r, int g, int b) {
    p[size_t(3 * i)] = uint8_t(r);
    p[size_t(3 * i + 1)] = uint8_t(g);
    p[size_t(3 * i + 2)] = uint8_t(b);
  };
  for (int i = 0; i < 128; i++) set(i, 10 + i * 200 / 127, 10 + i * 90 / 127, 60 - i * 50 / 127);
  for (int i = 0; i < 64; i++) {
    int r = std::min(255, 96 + i * 4), g = std::max(0, std::min(255, (i - 16) * 6)), b = std::max(0, (i - 44) * 12);
    set(128 + i, r, g, b);
  }
  for (int i = 0; i < 64; i++) set(192 + i, i * 255 / 63, i * 255 / 63, i * 255 / 63);
  return p;
}

// The sky, a sun rising with a ring running out of it, and the title once
// the sun is up.
Bytes MovieFrame(int f) {
  Bytes pic(size_t(kMovieWidth) * kMovieHeight);
  int sunX = kMovieWidth / 2, sunY = 90 - f, sunR = 14;
  int ring = (f * 3) % 60 + sunR;
  for (int y = 0; y < kMovieHeight; y++) {
    for (int x = 0; x < kMovieWidth; x++) {
      int dx = x - sunX, dy = y - sunY;
      int d2 = dx * dx + dy * dy;
      uint8_t c = uint8_t(y * 127 / (kMovieHeight - 1));
      if (d2 <= sunR * sunR) {
        c = uint8_t(191 - d2 * 40 / (sunR * sunR));
      } else if (d2 >= (ring - 1) * (ring - 1) && d2 <= ring * ring) {
        c = uint8_t(128 + (f * 5) % 48);
      }
      pic[size_t(y) * kMovieWidth + x] = c;
    }
  }
  if (f >= 16) {
    const char* title = "DREKO";
    const int scale = 3, cell = 6 * scale;
    int x0 = (kMovieWidth - 5 * cell + scale) / 2, y0 = 12;
    for (int k = 0; title[k]; k++) {
      const uint8_t* rows = GlyphRows(title[k]);
      for (int r = 0; r < 7; r++)
        for (int col = 0; col < 5; col++) {
          if (!(rows[r] & (0x10 >> col))) continue;
          for (int sy = 0; sy < scale; sy++)
            for (int sx = 0; sx < scale; sx++)
              pic[size_t(y0 + r * scale + sy) * kMovieWidth + size_t(x0 + k * cell + col * scale + sx)] = kWhite;
        }
    }
  }
  return pic;
}

Bytes Faded(const Bytes& palette, int numerator, int denominator) {
  Bytes p(palette.size());
  for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(palette[i] * numerator / denominator);
  return p;
}

}  // namespace

void MakeDisc(Kit& kit) {
  std::string folder = kit.out() + "/" + kDiscFolder;
  if (!plt::MakeDirectories(folder)) Fail("cannot create %s", folder.c_str());
  std::string dataTrack = "Dreko sample disc: data track\r\n";
  kit.WriteLoose(std::string(kDiscFolder) + "/TRACK01.DAT", Bytes(dataTrack.begin(), dataTrack.end()));
  for (int k = 0; k < LevelCount(); k++) {
    char name[32];
    std::snprintf(name, sizeof name, "%s/TRACK%02d.WAV", kDiscFolder, kFirstLevelTrack + k);
    kit.WriteLoose(name, WavFile(LevelTrack(k)));
  }
}

void MakeMovie(Kit& kit) {
  const Bytes palette = MoviePalette();
  plt::DmvWriter writer(kMovieWidth, kMovieHeight, kFrameTime);
  for (int f = 0; f < kMovieFrames; f++) {
    Bytes pic = MovieFrame(f);
    Bytes fade;
    if (f < kFadeFrames)
      fade = Faded(palette, f + 1, kFadeFrames);
    else if (f >= kMovieFrames - kFadeFrames)
      fade = Faded(palette, kMovieFrames - 1 - f, kFadeFrames);
    writer.AddFrame(pic.data(), fade.empty() ? nullptr : fade.data());
  }
  kit.WriteLoose(kMovieName, writer.Finish());
  kit.WriteLoose(kMovieSound, WavFile(MovieSound()));
}

}  // namespace content
