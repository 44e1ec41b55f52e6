// The virtual CD of the level music and the cut-scene movie with its sound.
// Tracks are 8-bit unsigned mono WAV files at 8000 Hz, the movie's sound at
// 11025 Hz; the movie is a DMV file (docs/movies.md).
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
// A level's track: 32 bars of four beats, a minute or more at every tempo
// the tracks use, at a rate that keeps the disc small (about 0.5 MB each).
constexpr int kTrackRate = 8000;
constexpr int kTrackBars = 32;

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
Bytes WavFile(const std::vector<double>& w, int rate) {
  double peak = 1e-9;
  for (double v : w) peak = std::max(peak, std::fabs(v));
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, uint32_t(36 + w.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, uint32_t(rate));
  Put32(b, uint32_t(rate));
  Put16(b, 1);
  Put16(b, 8);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  Put32(b, uint32_t(w.size()));
  for (double v : w) b.push_back(uint8_t(std::lround(128 + 115 * v / peak)));
  if (w.size() & 1) b.push_back(128);
  return b;
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A voice added into w from t0 (seconds) for the given length: level times
// the envelope and wave of time t from the voice's start.  Every voice rises
// from 0 over its first 5 ms.
template <typename Wave>
void Voice(std::vector<double>& w, int rate, double t0, double seconds, double level, Wave wave) {
  size_t from = size_t(std::lround(t0 * rate));
  size_t n = size_t(std::lround(seconds * rate));
  for (size_t i = 0; i < n && from + i < w.size(); i++) {
    double t = double(i) / rate;
    w[from + i] += level * std::min(1.0, t * 200) * wave(t);
  }
}

// A decaying note: a sine with a little of its third harmonic.
void Note(std::vector<double>& w, int rate, double t0, double seconds, double freq, double level, double decay) {
  Voice(w, rate, t0, seconds, level, [&](double t) {
    double x = 2 * kPi * freq * t;
    return std::exp(-t * decay) * (std::sin(x) + 0.3 * std::sin(3 * x));
  });
}

// The drums' noise: the same numbers on every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return double(state_ >> 8) / double(1u << 23) - 1.0;
  }

 private:
  uint32_t state_;
};

struct TrackStyle {
  int bpm;
  int chords[4];    // a bar each, semitones above the key
  int pattern[8];   // the arpeggio's eighth notes above the chord's root
  int melody[16];   // the lead's quarter notes over four bars, -1 rest
};

// The tracks take these styles in turn, each in a key of its own.
const TrackStyle kTrackStyles[] = {
    {120, {0, 8, 3, 10}, {0, 3, 7, 12, 15, 12, 7, 3}, {12, -1, 15, 14, 12, -1, 10, -1, 7, -1, 10, 12, 14, -1, -1, -1}},
    {112, {0, 5, 8, 7}, {0, 7, 12, 15, 19, 15, 12, 7}, {7, 8, 10, -1, 12, -1, 10, 8, 7, -1, 5, 3, 2, -1, -1, -1}},
    {104, {0, 3, 5, 7}, {12, 7, 3, 0, 3, 7, 12, 15}, {15, -1, 14, 12, 10, -1, 12, -1, 14, 15, 17, -1, 15, -1, -1, -1}},
    {126, {0, 10, 8, 10}, {0, 12, 7, 12, 3, 12, 7, 12}, {0, 3, 7, 10, 12, -1, 10, 7, 8, -1, 7, 5, 3, -1, -1, -1}},
};

// Level k's music: an opening on the pad, bass and hats; the full beat with
// the arpeggio; a part with the lead; the arpeggio and the lead together.
// Each part is eight bars.  The last bar's sounds die away before the end and
// every voice rises from silence, so the track starts and ends at rest and
// loops without a click.
std::vector<double> LevelTrack(int k) {
  const TrackStyle& style = kTrackStyles[size_t(k) % (sizeof kTrackStyles / sizeof *kTrackStyles)];
  const double beat = 60.0 / style.bpm, bar = 4 * beat, eighth = beat / 2;
  const int key = 45 + (k * 5) % 12;
  const int rate = kTrackRate;
  std::vector<double> w(size_t(std::lround(kTrackBars * bar * rate)), 0.0);
  Noise noise(0x2545F491u + uint32_t(k));
  for (int b = 0; b < kTrackBars; b++) {
    const int part = b / 8;
    const bool last = b == kTrackBars - 1;
    const double t0 = b * bar;
    const int root = key + style.chords[b % 4];
    // The pad: the chord's three notes, two slightly detuned sines each,
    // swelling in and out over the bar.
    for (int interval : {12, 15, 19}) {
      double f = Midi(root + interval);
      Voice(w, rate, t0, bar, 0.09, [&](double t) {
        double env = std::min(1.0, t / 0.3) * std::min(1.0, (bar - t) / 0.3);
        return env * (std::sin(2 * kPi * f * t) + std::sin(2 * kPi * f * 1.004 * t));
      });
    }
    if (last) continue;
    // The bass on the eighths, the fifth on the last of each four.
    for (int e = 0; e < 8; e++)
      Note(w, rate, t0 + e * eighth, eighth * 0.9, Midi(root - 12 + (e % 4 == 3 ? 7 : 0)), 0.45, 6.0);
    for (int q = 0; q < 4; q++) {
      double t = t0 + q * beat;
      // Hats on the eighths.
      for (int h = 0; h < 2; h++) {
        double level = h ? 0.08 : 0.12;
        double prev = 0;
        Voice(w, rate, t + h * eighth, 0.05, level, [&](double u) {
          double x = noise.Next(), y = x - prev;
          prev = x;
          return std::exp(-u * 70) * y;
        });
      }
      if (part == 0) continue;
      if (q % 2 == 0) {
        // The kick: a sine falling from 120 to 50 Hz.
        double phase = 0;
        Voice(w, rate, t, 0.3, 0.8, [&](double u) {
          phase += 2 * kPi * (50 + 70 * std::exp(-u * 30)) / rate;
          return std::exp(-u * 10) * std::sin(phase);
        });
      } else {
        // The snare: a noise burst over a low tone.
        Voice(w, rate, t, 0.2, 0.35, [&](double u) {
          return std::exp(-u * 22) * noise.Next() + 0.6 * std::exp(-u * 30) * std::sin(2 * kPi * 190 * u);
        });
      }
    }
    if (part == 1 || part == 3) {
      for (int e = 0; e < 8; e++)
        Note(w, rate, t0 + e * eighth, 0.4, Midi(root + 12 + style.pattern[e]), 0.22, 9.0);
    }
    if (part >= 2) {
      for (int q = 0; q < 4; q++) {
        int m = style.melody[(b % 4) * 4 + q];
        if (m < 0) continue;
        double f = Midi(key + 24 + m);
        // A rounder voice with a slow vibrato.
        Voice(w, rate, t0 + q * beat, beat * 0.95, 0.2, [&](double u) {
          double env = std::exp(-u * 2.5) * std::min(1.0, (beat * 0.95 - u) / 0.02);
          double x = 2 * kPi * f * u + 0.008 * std::sin(2 * kPi * 5 * u) * f / 5;
          return env * (std::sin(x) + 0.15 * std::sin(2 * x));
        });
      }
    }
  }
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
  Note(w, kRate, 16 * (kFrameTime / 1e6), 2.0, Midi(81), 0.4, 2.0);
  Note(w, kRate, 16 * (kFrameTime / 1e6), 2.0, Midi(88), 0.25, 2.5);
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
    CheckText(title);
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
    kit.WriteLoose(name, WavFile(LevelTrack(k), kTrackRate));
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
  kit.WriteLoose(kMovieSound, WavFile(MovieSound(), kRate));
}

}  // namespace content
