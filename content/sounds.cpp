// The sound archive SOUNDS.RFF: generated samples ("RAW", unsigned 8-bit
// mono), the sound descriptors that name them by id ("SFX", 29 bytes), and
// two generated songs ("MID", standard MIDI files).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/kit.h"
#include "src/sound.h"

namespace content {

namespace {

using Wave = std::vector<double>;  // -1..1

constexpr double kPi = 3.14159265358979323846;
constexpr int kFormat11k = 1;  // 11025 Hz
constexpr int kFormat22k = 5;  // 22050 Hz

// Treats every value other than kFormat22k as 11025 Hz. A new format needs a case here: MakeSounds
// passes this rate to the generator while the descriptor carries the format number itself, and the
// two have to agree.
int RateOf(int format) { return format == kFormat22k ? 22050 : 11025; }

// Noise from an integer hash: the same on every run.
class Noise {
 public:
  // The shifts and XORs in Next turn a zero state into zero again, a constant stream. The + 1
  // keeps seed 0 out of that: it starts from state 1.
  explicit Noise(uint32_t seed) : s_(seed * 2654435761u + 1) {}
  double Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return double(int32_t(s_ & 0xFFFF) - 32768) / 32768.0;
  }

 private:
  uint32_t s_;
};

size_t Frames(int rate, double seconds) { return size_t(std::lround(rate * seconds)); }

// Noise through a one-pole low-pass (alpha near 1 keeps only the lows).
Wave LowNoise(int rate, double seconds, double alpha, uint32_t seed) {
  Noise n(seed);
  Wave w(Frames(rate, seconds));
  double y = 0;
  // y holds the filter's last output and carries over from frame to frame. With alpha 0.97 a new
  // noise value adds only 3 percent; with 0.05 it adds 95 percent and the noise stays almost
  // unfiltered.
  for (double& v : w) v = y = y * alpha + n.Next() * (1 - alpha);
  // Strong filtering shrinks the swing, so the wave is rescaled until its loudest frame is at 1 or
  // -1; the gains applied later then act on equal peaks whatever the alpha. Starting at 1e-9 keeps
  // the division defined for a silent wave.
  double peak = 1e-9;
  for (double v : w) peak = std::max(peak, std::fabs(v));
  for (double& v : w) v /= peak;
  return w;
}

// A tone gliding from f0 to f1, sine or square.
Wave Tone(int rate, double seconds, double f0, double f1, bool square = false) {
  Wave w(Frames(rate, seconds));
  // The phase is summed step by step rather than computed as frequency times time, so the wave
  // stays continuous while the pitch glides. A frequency of 0 leaves the sine form silent; DMRADIO
  // uses that for the pause between its beeps.
  double phase = 0;
  for (size_t i = 0; i < w.size(); i++) {
    double t = double(i) / double(w.size());
    phase += 2 * kPi * (f0 + (f1 - f0) * t) / rate;
    double s = std::sin(phase);
    w[i] = square ? (s >= 0 ? 0.6 : -0.6) : s;
  }
  return w;
}

// Attack in seconds, then an exponential fall with time constant tau.
Wave Envelope(Wave w, int rate, double attack, double tau) {
  // An attack of 0 starts at full level and a tau of 0 means no fall, so either half can be
  // switched off. With an attack, frame 0 is exactly silent. A tau of 0.06 leaves about 37 percent
  // after 0.06 s and 14 percent after 0.12 s.
  for (size_t i = 0; i < w.size(); i++) {
    double t = double(i) / rate;
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    w[i] *= a * (tau > 0 ? std::exp(-t / tau) : 1.0);
  }
  return w;
}

// Fades the ends in and out over the given time.
Wave Ends(Wave w, int rate, double fade) {
  // Limiting the fade to half the wave keeps the two ramps from overlapping. For an empty or
  // one-frame wave n is 0, so the loop and its division do not run.
  size_t n = std::min(w.size() / 2, Frames(rate, fade));
  for (size_t i = 0; i < n; i++) {
    double g = double(i) / double(n);
    w[i] *= g;
    w[w.size() - 1 - i] *= g;
  }
  return w;
}

// The first wave goes in at full level; the shorter one counts as silence past its end. The sum
// can leave -1..1, which Raw handles by clamping.
Wave Mix(const Wave& a, const Wave& b, double gb) {
  Wave w(std::max(a.size(), b.size()), 0.0);
  for (size_t i = 0; i < a.size(); i++) w[i] += a[i];
  for (size_t i = 0; i < b.size(); i++) w[i] += gb * b[i];
  return w;
}

Wave Then(Wave a, const Wave& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Zero becomes 128, the silent level of unsigned 8-bit sound. With gain 1.0, a value of 1.0 gives
// 255 and -1.0 gives 1, while a mixed peak of 1.8 rounds to 229, is clamped to 127 and also ends
// as 255. The clamp must come before the cast, which would otherwise wrap that peak round to 101.
Bytes Raw(const Wave& w, double gain) {
  Bytes out;
  out.reserve(w.size());
  for (double v : w) out.push_back(uint8_t(std::clamp<long>(std::lround(v * gain * 127.0), -128, 127) + 128));
  return out;
}

// The name is both the RAW entry's name and the key that kSoundRows looks a sample up by. The
// generator is given its rate, so changing the format alone remakes the sample with the same
// length in seconds.
struct SampleDef {
  const char* name;
  int format;
  double gain;
  std::function<Wave(int rate)> make;
};

// Every sample of the archive, made at the rate of its format.
const SampleDef kSamples[] = {
    {"GUNSHOT", kFormat22k, 1.0,
     [](int r) { return Mix(Envelope(LowNoise(r, 0.35, 0.3, 1), r, 0.002, 0.06), Envelope(Tone(r, 0.35, 120, 50), r, 0, 0.05), 0.8); }},
    {"SHOTGUN", kFormat22k, 1.0,
     [](int r) { return Mix(Envelope(LowNoise(r, 0.6, 0.6, 2), r, 0.002, 0.12), Envelope(Tone(r, 0.6, 90, 40), r, 0, 0.1), 0.9); }},
    {"TOMMY", kFormat22k, 0.9, [](int r) { return Envelope(LowNoise(r, 0.12, 0.4, 3), r, 0.001, 0.03); }},
    {"FLAME", kFormat11k, 0.6,
     [](int r) {
       // Loops as a whole: the noise wraps onto its own start.
       Wave w = LowNoise(r, 1.0, 0.85, 4);
       size_t n = Frames(r, 0.1);
       for (size_t i = 0; i < n; i++) {
         double g = double(i) / double(n);
         w[w.size() - n + i] = w[w.size() - n + i] * (1 - g) + w[i] * g;
       }
       return w;
     }},
    {"EXPLODE", kFormat11k, 1.0,
     [](int r) { return Mix(Envelope(LowNoise(r, 1.4, 0.93, 5), r, 0.005, 0.35), Envelope(Tone(r, 1.4, 60, 30), r, 0, 0.3), 0.6); }},
    {"GLASS", kFormat22k, 0.8,
     [](int r) {
       Wave w = Envelope(LowNoise(r, 0.5, 0.05, 6), r, 0.001, 0.12);
       return Mix(w, Envelope(Tone(r, 0.5, 3100, 2900), r, 0, 0.08), 0.3);
     }},
    {"THUD", kFormat11k, 1.0,
     [](int r) { return Mix(Envelope(Tone(r, 0.25, 90, 50), r, 0.002, 0.06), Envelope(LowNoise(r, 0.25, 0.8, 7), r, 0, 0.02), 0.5); }},
    {"CLICK", kFormat11k, 0.8, [](int r) { return Envelope(Tone(r, 0.06, 1800, 1200, true), r, 0, 0.01); }},
    {"CLINK", kFormat22k, 0.6,
     [](int r) { return Mix(Envelope(Tone(r, 0.2, 4200, 4100), r, 0, 0.04), Envelope(Tone(r, 0.2, 6300, 6200), r, 0, 0.03), 0.5); }},
    {"PICKUP", kFormat11k, 0.7,
     [](int r) { return Then(Envelope(Tone(r, 0.08, 660, 660, true), r, 0.005, 0), Envelope(Tone(r, 0.14, 990, 990, true), r, 0, 0.07)); }},
    {"POWERUP", kFormat11k, 0.7,
     [](int r) {
       Wave w;
       for (double f : {523.25, 659.25, 783.99, 1046.5}) w = Then(w, Envelope(Tone(r, 0.11, f, f, true), r, 0.003, 0.08));
       return w;
     }},
    {"KEY", kFormat22k, 0.7,
     [](int r) { return Mix(Envelope(Tone(r, 0.6, 1320, 1320), r, 0.002, 0.15), Envelope(Tone(r, 0.6, 1980, 1980), r, 0.002, 0.1), 0.4); }},
    {"TELEPORT", kFormat11k, 0.7,
     [](int r) { return Ends(Mix(Tone(r, 0.7, 200, 1600), LowNoise(r, 0.7, 0.5, 8), 0.2), r, 0.08); }},
    {"DOOROPEN", kFormat11k, 0.7,
     [](int r) {
       Wave motor = Mix(Tone(r, 1.0, 55, 60, true), LowNoise(r, 1.0, 0.9, 9), 0.6);
       return Ends(motor, r, 0.1);
     }},
    {"DOORSTOP", kFormat11k, 1.0,
     [](int r) { return Mix(Envelope(Tone(r, 0.35, 70, 45), r, 0.002, 0.08), Envelope(LowNoise(r, 0.35, 0.7, 10), r, 0, 0.03), 0.7); }},
    {"SWITCH", kFormat11k, 0.9,
     [](int r) { return Then(Envelope(Tone(r, 0.04, 900, 700, true), r, 0, 0.01), Envelope(Tone(r, 0.06, 600, 500, true), r, 0, 0.015)); }},
    {"LOCKED", kFormat11k, 0.6, [](int r) { return Ends(Tone(r, 0.3, 110, 110, true), r, 0.01); }},
    {"GROWL", kFormat11k, 0.9,
     [](int r) {
       Wave w(Frames(r, 0.8));
       Noise n(11);
       double phase = 0;
       for (size_t i = 0; i < w.size(); i++) {
         double t = double(i) / r;
         phase += 2 * kPi * (85 + 25 * std::sin(2 * kPi * 7 * t)) / r;
         w[i] = 0.7 * std::sin(phase) + 0.3 * std::sin(3 * phase) + 0.25 * n.Next();
       }
       return Ends(Envelope(w, r, 0.05, 0.5), r, 0.05);
     }},
    // The beasts: a high screech, a hiss and a low roar.
    {"SCREECH", kFormat22k, 0.7,
     [](int r) { return Ends(Mix(Envelope(Tone(r, 0.35, 2600, 1900, true), r, 0.01, 0.15), LowNoise(r, 0.35, 0.1, 16), 0.3), r, 0.02); }},
    {"HISS", kFormat11k, 0.7, [](int r) { return Ends(Envelope(LowNoise(r, 0.6, 0.05, 17), r, 0.05, 0.3), r, 0.03); }},
    {"ROAR", kFormat11k, 1.0,
     [](int r) {
       return Ends(Mix(Envelope(Tone(r, 1.0, 70, 45, true), r, 0.08, 0.5), Envelope(LowNoise(r, 1.0, 0.9, 18), r, 0.05, 0.4), 0.7),
                   r, 0.05);
     }},
    {"PAIN", kFormat11k, 0.8, [](int r) { return Ends(Envelope(Tone(r, 0.4, 620, 220, true), r, 0.01, 0.25), r, 0.02); }},
    {"DIE", kFormat11k, 0.9,
     [](int r) { return Ends(Mix(Envelope(Tone(r, 1.1, 420, 70, true), r, 0.01, 0.6), LowNoise(r, 1.1, 0.7, 12), 0.25), r, 0.05); }},
    {"JUMP", kFormat11k, 0.6, [](int r) { return Ends(Envelope(Tone(r, 0.15, 300, 700), r, 0.005, 0.1), r, 0.01); }},
    {"SPLASH", kFormat11k, 0.8, [](int r) { return Envelope(LowNoise(r, 0.7, 0.45, 13), r, 0.01, 0.2); }},
    {"ZAP", kFormat22k, 0.7,
     [](int r) { return Mix(Envelope(Tone(r, 0.4, 2400, 300, true), r, 0.002, 0.15), Envelope(LowNoise(r, 0.4, 0.2, 14), r, 0, 0.1), 0.4); }},
    {"BLIP", kFormat11k, 0.6, [](int r) { return Envelope(Tone(r, 0.1, 1200, 1200, true), r, 0.002, 0.04); }},
    {"DMRADIO", kFormat11k, 0.6,
     [](int r) { return Then(Then(Tone(r, 0.08, 1500, 1500, true), Tone(r, 0.04, 0, 0)), Tone(r, 0.08, 1900, 1900, true)); }},
    // Loops: whole numbers of their periods, so the loop point cannot click.
    {"AMBWIND", kFormat11k, 0.7,
     [](int r) {
       Wave w = LowNoise(r, 4.0, 0.97, 15);
       // One full sine across the wave: the level is 0.6 at the start, 1.0 a quarter in, 0.2 at
       // three quarters and back near 0.6 at the end, so the swell itself fits a loop.
       for (size_t i = 0; i < w.size(); i++) w[i] *= 0.6 + 0.4 * std::sin(2 * kPi * double(i) / double(w.size()));
       size_t n = Frames(r, 0.25);
       for (size_t i = 0; i < n; i++) {
         double g = double(i) / double(n);
         w[w.size() - n + i] = w[w.size() - n + i] * (1 - g) + w[i] * g;
       }
       return w;
     }},
    {"AMBHUM", kFormat11k, 0.5,
     [](int r) { return Mix(Tone(r, 1.0, 60, 60), Tone(r, 1.0, 180, 180), 0.3); }},
    {"ENDLOOP", kFormat11k, 0.6,
     [](int r) {
       Wave w;
       for (double f : {220.0, 261.63, 329.63, 392.0, 329.63, 261.63, 196.0, 246.94})
         w = Then(w, Envelope(Tone(r, 0.25, f, f, true), r, 0.005, 0.12));
       return w;
     }},
};

// Both first and last are included, and each id between them gets its own descriptor for the same
// sample. Nothing checks for overlapping ranges, so an id must stay in one row; otherwise
// MakeSounds writes the same entry name twice.
struct SoundRow {
  int32_t first, last;  // ids
  const char* sample;
  int32_t relVol;
  bool loop;  // from the start, on a channel
};

// The ids the game plays, by what they sound like.  1..6 are the maps' own
// (sector sounds and ambience).
const SoundRow kSoundRows[] = {
    {1, 1, "DOOROPEN", 200, false},  {2, 2, "DOORSTOP", 220, false},  {3, 3, "SWITCH", 200, false},
    {4, 4, "AMBWIND", 255, true},    {5, 5, "AMBHUM", 255, true},     {6, 6, "DOOROPEN", 180, false},
    {201, 201, "TELEPORT", 200, false},
    {250, 267, "BLIP", 160, false},  {268, 268, "ENDLOOP", 160, true},
    {300, 302, "GLASS", 220, false}, {303, 320, "EXPLODE", 255, false},
    {350, 350, "TELEPORT", 180, false}, {351, 351, "FLAME", 200, false}, {352, 360, "THUD", 200, false},
    {361, 361, "FLAME", 220, false}, {362, 373, "THUD", 200, false},
    {374, 374, "CLINK", 180, false}, {385, 385, "FLAME", 180, true},
    {400, 409, "CLICK", 160, false}, {410, 411, "SHOTGUN", 255, false}, {412, 412, "SHOTGUN", 230, false},
    {420, 420, "GUNSHOT", 220, false}, {422, 422, "GROWL", 200, false}, {430, 439, "TOMMY", 230, false},
    {440, 440, "GUNSHOT", 230, false}, {441, 441, "FLAME", 200, true}, {450, 454, "CLICK", 180, false},
    {455, 455, "JUMP", 160, false}, {460, 463, "PAIN", 200, false}, {470, 479, "ZAP", 230, false},
    {480, 494, "GUNSHOT", 220, false}, {518, 518, "EXPLODE", 240, false}, {522, 522, "EXPLODE", 240, false},
    // Shots striking stone, wood, metal and flesh, and the heavier rounds.
    {500, 503, "THUD", 150, false}, {510, 513, "CLINK", 170, false},
    {734, 741, "GROWL", 200, false},
    {600, 606, "THUD", 180, false},  {607, 607, "EXPLODE", 200, false}, {608, 609, "CLINK", 140, false},
    {700, 700, "JUMP", 180, false},  {701, 708, "THUD", 180, false}, {709, 709, "THUD", 80, false},
    {710, 715, "PAIN", 220, false},  {716, 717, "DIE", 230, false}, {718, 719, "PAIN", 220, false},
    {720, 721, "SPLASH", 200, false},
    {775, 776, "PICKUP", 220, false}, {777, 777, "POWERUP", 220, false}, {778, 778, "PICKUP", 220, false},
    {779, 779, "POWERUP", 220, false}, {780, 780, "PICKUP", 220, false}, {781, 781, "KEY", 220, false},
    {782, 782, "PICKUP", 200, false},
    // A few cries of each monster kind.
    {1000, 1000, "GROWL", 230, false}, {1001, 1002, "SHOTGUN", 255, false}, {1003, 1014, "GROWL", 230, false},
    {1018, 1019, "DIE", 230, false}, {1021, 1024, "GROWL", 230, false}, {1031, 1032, "PAIN", 240, false},
    {1100, 1106, "GROWL", 230, false}, {1107, 1109, "DIE", 230, false}, {1200, 1206, "GROWL", 230, false},
    {1300, 1302, "GROWL", 230, false}, {1303, 1305, "DIE", 230, false}, {1400, 1402, "GROWL", 230, false},
    {1403, 1405, "DIE", 230, false}, {1406, 1406, "HISS", 230, false}, {1408, 1408, "SCREECH", 230, false},
    {1450, 1451, "GROWL", 230, false}, {1453, 1455, "DIE", 230, false}, {1457, 1457, "SCREECH", 230, false},
    {1500, 1502, "HISS", 200, false}, {1503, 1505, "DIE", 200, false},
    {1600, 1602, "GROWL", 230, false}, {1603, 1605, "DIE", 230, false},
    {1700, 1702, "GROWL", 230, false}, {1703, 1705, "DIE", 230, false},
    {1800, 1802, "HISS", 210, false}, {1803, 1805, "DIE", 200, false}, {1850, 1850, "DIE", 220, false},
    {1851, 1853, "HISS", 230, false}, {1900, 1902, "HISS", 180, false}, {1903, 1905, "DIE", 180, false},
    {2000, 2002, "SCREECH", 200, false}, {2003, 2005, "DIE", 180, false},
    {2100, 2102, "SCREECH", 160, false}, {2103, 2105, "DIE", 160, false}, {2203, 2205, "DIE", 220, false},
    {2300, 2303, "ROAR", 255, false}, {2305, 2306, "DIE", 255, false},
    {2350, 2356, "ROAR", 255, false}, {2370, 2375, "ROAR", 240, false}, {2380, 2380, "DIE", 255, false},
    {3009, 3009, "BLIP", 180, false}, {3062, 3063, "LOCKED", 220, false}, {3100, 3110, "GROWL", 160, false},
    {3313, 3313, "BLIP", 200, false},
    {4000, 4000, "GROWL", 230, false}, {4001, 4001, "TOMMY", 230, false}, {4002, 4024, "GROWL", 230, false}, {4400, 4409, "DMRADIO", 220, false},
    {7000, 7005, "PAIN", 200, false}, {7007, 7008, "PAIN", 200, false},
    {8000, 8007, "POWERUP", 230, false}, {9000, 9000, "BLIP", 180, false},
};

// Some monsters sound higher, some lower: a pitch from the id.
int32_t PitchOf(int32_t id, const char* sample) {
  if (std::string(sample) != "GROWL") return 0x10000;
  // The upper 16 bits of the product, modulo 24, give 0..23; less 12 and times 0x800, this moves
  // the pitch in steps of one thirty-second, from 0xA000 to 0x15800. Id 422 gives 53106, remainder
  // 18, so 0x10000 + 6 * 0x800 = 0x13000.
  return 0x10000 + (int32_t(uint32_t(id) * 2654435761u >> 16) % 24 - 12) * 0x800;
}

// The descriptor's 29 bytes.  As files, not data statements: the archive
// tool dates a data statement's entry with the time it runs.
Bytes Descriptor(int32_t relVol, int32_t pitch, int32_t format, int32_t loopStart, const char* rawName) {
  Bytes d(kSfxSize, 0);
  auto put = [&](int at, int32_t v) {
    // Lowest byte first. The value is made unsigned before shifting, so a loopStart of -1 is
    // stored as four FF bytes.
    for (int i = 0; i < 4; i++) d[size_t(at + i)] = uint8_t(uint32_t(v) >> (8 * i));
  };
  put(0, relVol);
  put(4, pitch);
  put(12, format);
  put(16, loopStart);
  // Copies at most 8 characters; DOOROPEN fills all eight. A longer name would be cut here and no
  // longer match its RAW entry.
  for (size_t i = 0; rawName[i] && i < 8; i++) d[kSfxNameOffset + i] = uint8_t(rawName[i]);
  return d;
}

// ---- songs ------------------------------------------------------------------

constexpr int kTicks = 96;  // a quarter note

class Track {
 public:
  // The running order number breaks ties between events of one tick, so setup events queued first
  // are also written first. Each list must begin with its status byte, since the sort reads
  // bytes[0].
  void At(int tick, std::initializer_list<int> bytes) { events_.push_back({tick, order_++, bytes}); }
  void Note(int tick, int length, int channel, int key, int velocity) {
    At(tick, {0x90 | channel, key, velocity});
    At(tick + length, {0x80 | channel, key, 0});
  }
  std::string Bytes() {
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      // At one time, notes end before new ones start.
      if (a.tick != b.tick) return a.tick < b.tick;
      // A note-off is known by its upper four bits, whatever its channel. If a note ended and the
      // same key began at one tick, writing the start first would let the end cut the new note
      // off.
      bool aOff = (a.bytes[0] & 0xF0) == 0x80, bOff = (b.bytes[0] & 0xF0) == 0x80;
      if (aOff != bOff) return aOff;
      return a.order < b.order;
    });
    std::string out;
    int last = 0;
    for (const Event& e : events_) {
      uint32_t delta = uint32_t(e.tick - last);
      last = e.tick;
      // A variable-length number: seven bits a byte, high groups first, the top bit set on all but
      // the last. 200 gives 0x48 for its low bits, then 0x81 is put in front: 81 48. A delta of 0
      // still yields one byte.
      std::string vlq(1, char(delta & 0x7F));
      while (delta >>= 7) vlq.insert(vlq.begin(), char(0x80 | (delta & 0x7F)));
      out += vlq;
      for (int b : e.bytes) out += char(b);
    }
    // The end-of-track event, at distance 0. The length 4 is needed because the text starts with a
    // zero byte, at which the constructor would otherwise stop.
    out += std::string("\x00\xFF\x2F\x00", 4);
    return out;
  }

 private:
  struct Event {
    int tick, order;
    std::vector<int> bytes;
  };
  std::vector<Event> events_;
  int order_ = 0;
};

std::string Be32(uint32_t v) {
  return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

Bytes Smf(std::vector<Track>& tracks) {
  std::string s = "MThd" + Be32(6);
  // Format 1, several tracks played together, then the track count and the ticks in a quarter
  // note, high byte first. Only the count's low byte is filled in, so up to 255 tracks fit.
  s += std::string{0, 1, 0, char(tracks.size()), char(kTicks >> 8), char(kTicks & 0xFF)};
  for (Track& t : tracks) {
    std::string body = t.Bytes();
    s += "MTrk" + Be32(uint32_t(body.size())) + body;
  }
  return Bytes(s.begin(), s.end());
}

// The melody should hold eight entries for each root: MakeSong places entry i at i eighths from
// the start of the pass without looking at the bars, so a longer one would run into the next pass.
// Both songs have 8 roots and 64 entries.
struct SongDef {
  const char* name;
  int bpm;
  int bassProgram, padProgram, leadProgram;
  std::vector<int> roots;      // a bar each, MIDI keys of the bass
  std::vector<int> melody;     // eighth notes over one pass of the bars, 0 rest
  bool minor;
};

// Drums on channel 10, bass, a held chord and a melody: the song's bars
// played four times over, past a minute before the song loops: an opening
// without the melody and with a lighter beat, the melody, the melody an
// octave up over a busier beat and a walking bass, the melody again.
constexpr int kSongPasses = 4;

Bytes MakeSong(const SongDef& d) {
  // With 96 ticks a quarter note, a bar is 384 ticks, an eighth 48 and a sixteenth 24. Eight bars
  // make a pass of 3072, and four passes hold 128 beats: about 69 s at 112 beats a minute.
  const int bar = 4 * kTicks, eighth = kTicks / 2, sixteenth = kTicks / 4;
  const int bars = int(d.roots.size()), passLength = bars * bar;
  std::vector<Track> tracks(5);
  Track& conductor = tracks[0];
  // Microseconds for a quarter note, written as three bytes below: 112 beats a minute give 535714,
  // or 08 2C A2. bpm must not be 0, and below 4 the value would no longer fit.
  uint32_t tempo = uint32_t(60000000 / d.bpm);
  conductor.At(0, {0xFF, 0x51, 3, int(tempo >> 16), int((tempo >> 8) & 0xFF), int(tempo & 0xFF)});
  conductor.At(0, {0xFF, 0x58, 4, 4, 2, 24, 8});
  Track& drums = tracks[1];
  Track& bass = tracks[2];
  Track& pad = tracks[3];
  Track& lead = tracks[4];
  // The low digit of each status byte is the channel that the Note calls below use: 1 bass, 2 pad,
  // 3 lead, 9 drums. Programs, volumes (controller 7) and pans (controller 10) are queued before
  // the notes, so at tick 0 they come out first.
  bass.At(0, {0xC1, d.bassProgram});
  bass.At(0, {0xB1, 7, 110});
  pad.At(0, {0xC2, d.padProgram});
  pad.At(0, {0xB2, 7, 70});
  pad.At(0, {0xB2, 10, 40});
  lead.At(0, {0xC3, d.leadProgram});
  lead.At(0, {0xB3, 7, 95});
  lead.At(0, {0xB3, 10, 88});
  drums.At(0, {0xB9, 7, 100});
  for (int pass = 0; pass < kSongPasses; pass++) {
    const int p0 = pass * passLength;
    const bool opening = pass == 0, busy = pass == 2;
    for (int b = 0; b < bars; b++) {
      int t0 = p0 + b * bar;
      for (int beat = 0; beat < 4; beat++) {
        int t = t0 + beat * kTicks;
        if (beat % 2 == 0)
          drums.Note(t, eighth, 9, 36, 110);
        else if (!opening)
          drums.Note(t, eighth, 9, 38, 95);
        if (busy) {
          for (int h = 0; h < 4; h++) drums.Note(t + h * sixteenth, sixteenth / 2, 9, 42, h % 2 ? 40 : 60);
        } else {
          drums.Note(t, eighth / 2, 9, 42, 60);
          drums.Note(t + eighth, eighth / 2, 9, 42, 45);
        }
      }
      // A cymbal where each pass begins.
      if (b == 0 && pass > 0) drums.Note(t0, kTicks, 9, 49, 90);
      int root = d.roots[size_t(b)];
      for (int e = 0; e < 8; e++) {
        // Semitones above the root: 12 an octave, 7 a fifth. For root 40 a busy half bar plays 40,
        // 52, 40, 47 and an ordinary one 40, 40, 40, 47.
        int step = busy ? (e % 4 == 1 ? 12 : e % 4 == 3 ? 7 : 0) : (e % 4 == 3 ? 7 : 0);
        // Four ticks short of an eighth, so a repeated key is released before it is struck again.
        bass.Note(t0 + e * eighth, eighth - 4, 1, root + step, 100);
      }
      // The chord sits two octaves over the bass root: for root 40 and a minor third, keys 64, 67
      // and 71, the last being the fifth.
      int third = d.minor ? 3 : 4;
      for (int k : {root + 24, root + 24 + third, root + 31}) pad.Note(t0, bar - 8, 2, k, opening ? 55 : 70);
    }
    if (opening) continue;
    for (size_t i = 0; i < d.melody.size(); i++)
      if (d.melody[i]) lead.Note(p0 + int(i) * eighth, eighth - 6, 3, d.melody[i] + (busy ? 12 : 0), 90);
  }
  return Smf(tracks);
}

const SongDef kSongs[] = {
    {"TEST", 112, 38, 89, 81, {40, 40, 43, 45, 40, 40, 36, 38},
     {64, 0, 67, 0, 71, 69, 67, 0,  64, 0, 62, 64, 0, 0, 0, 0,  67, 0, 71, 0, 74, 72, 71, 0,  69, 0, 67, 69, 0, 0, 0, 0,
      64, 0, 67, 0, 71, 69, 67, 0,  76, 0, 74, 72, 71, 0, 0, 0, 72, 0, 71, 0, 67, 0, 64, 0,  62, 0, 64, 66, 0, 0, 0, 0},
     true},
    {"THEME", 92, 33, 49, 73, {45, 41, 43, 40, 45, 41, 38, 40},
     {69, 0, 0, 72, 0, 0, 76, 0,  74, 0, 72, 0, 0, 0, 0, 0,  65, 0, 0, 69, 0, 0, 72, 0,  71, 0, 69, 0, 0, 0, 0, 0,
      67, 0, 0, 71, 0, 0, 74, 0,  72, 0, 71, 0, 69, 0, 67, 0, 62, 0, 0, 65, 0, 0, 69, 0,  68, 0, 0, 0, 0, 0, 0, 0},
     true},
};

}  // namespace

void MakeSounds(Kit& sounds) {
  for (const SampleDef& s : kSamples) sounds.WriteEntry(s.name, "RAW", Raw(s.make(RateOf(s.format)), s.gain));
  for (const SoundRow& row : kSoundRows) {
    // The descriptor takes its format from the sample found here, so both follow one table row. A
    // name without a sample goes to Fail before the id loop reads sample->format.
    const SampleDef* sample = nullptr;
    for (const SampleDef& s : kSamples)
      if (std::string(s.name) == row.sample) sample = &s;
    if (!sample) Fail("sound rows %d..%d name a sample that is not made: %s", row.first, row.last, row.sample);
    for (int32_t id = row.first; id <= row.last; id++) {
      // The id goes in twice, as part of the entry name and as a number. A looping row stores loop
      // start 0, any other -1.
      sounds.WriteEntry("SFX" + std::to_string(id), "SFX",
                        Descriptor(row.relVol, PitchOf(id, row.sample), sample->format, row.loop ? 0 : -1, row.sample),
                        id);
    }
  }
  for (const SongDef& song : kSongs) sounds.WriteEntry(song.name, "MID", MakeSong(song));
}

}  // namespace content
