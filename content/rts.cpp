// DREKO.RTS: a remote ridicule sound file for setup's RTS test and the
// player's taunts.  "IWAD", the lump count and the directory's offset, the
// lumps' data, then 16-byte directory entries (position, size, 8-byte name).
// Lump 0 is a text about the file; the sounds follow, Creative Voice Files
// and RIFF WAVE data by turns, 8-bit mono, made in integer arithmetic.
#include <algorithm>
#include <cstring>
#include <string>

#include "content/kit.h"

namespace content {

namespace {

constexpr int32_t kVocRate = 10989;  // time constant 165
constexpr int32_t kWaveRate = 11025;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

// Samples in -32768..32767 as unsigned 8-bit.
Bytes Unsigned8(const std::vector<int32_t>& samples) {
  Bytes out;
  for (int32_t s : samples) out.push_back(uint8_t(std::clamp(128 + s / 256, 1, 255)));
  return out;
}

Bytes Voc(const std::vector<int32_t>& samples) {
  Bytes b;
  PutText(b, "Creative Voice File\x1A");
  Put16(b, 26);
  Put16(b, 0x010A);
  Put16(b, 0x1129);
  uint32_t length = uint32_t(samples.size()) + 2;
  b.push_back(1);
  b.push_back(uint8_t(length));
  b.push_back(uint8_t(length >> 8));
  b.push_back(uint8_t(length >> 16));
  b.push_back(165);
  b.push_back(0);
  Bytes data = Unsigned8(samples);
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0);
  return b;
}

Bytes Wave(const std::vector<int32_t>& samples) {
  Bytes data = Unsigned8(samples);
  Bytes b;
  PutText(b, "RIFF");
  Put32(b, uint32_t(36 + data.size()));
  PutText(b, "WAVEfmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, kWaveRate);
  Put32(b, kWaveRate);
  Put16(b, 1);
  Put16(b, 8);
  PutText(b, "data");
  Put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A square wave gliding from one pitch to another (Hz x 16), with a linear
// fade; the level is 0..256.
std::vector<int32_t> Glide(int32_t rate, int32_t frames, int32_t from16, int32_t to16, int32_t level) {
  std::vector<int32_t> out(static_cast<size_t>(frames));
  uint32_t phase = 0;
  for (int32_t i = 0; i < frames; i++) {
    int64_t hz16 = from16 + int64_t(to16 - from16) * i / frames;
    phase += uint32_t((uint64_t(hz16) << 28) / uint64_t(rate));
    int32_t wave = (phase >> 31) ? 12000 : -12000;
    out[size_t(i)] = wave * level / 256 * (frames - i) / frames;
  }
  return out;
}

// A pseudo-random buzz (a 32-bit LCG) pulsed at the given rate.
std::vector<int32_t> Buzz(int32_t rate, int32_t frames, int32_t pulsesPerSecond, uint32_t seed) {
  std::vector<int32_t> out(static_cast<size_t>(frames));
  uint32_t x = seed;
  int32_t period = rate / pulsesPerSecond;
  for (int32_t i = 0; i < frames; i++) {
    x = x * 1664525u + 1013904223u;
    int32_t noise = int32_t(x >> 16) - 32768;
    bool on = (i % period) < period * 2 / 3;
    out[size_t(i)] = on ? noise / 3 * (frames - i) / frames : 0;
  }
  return out;
}

std::vector<int32_t> Then(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Lump {
  const char* name;
  Bytes data;
};

}  // namespace

void MakeRtsFile(Kit& kit) {
  std::vector<Lump> lumps;
  std::string about = "Remote ridicule sounds for Dreko: F1 boing, F2 ha ha ha, F3 raspberry, F4 ding dong.\n";
  lumps.push_back({"RTSINFO", Bytes(about.begin(), about.end())});
  lumps.push_back({"BOING", Voc(Glide(kVocRate, kVocRate * 3 / 4, 220 * 16, 880 * 16, 256))});
  std::vector<int32_t> laugh;
  for (int i = 0; i < 3; i++)
    laugh = Then(Then(laugh, Glide(kWaveRate, kWaveRate / 6, 400 * 16, 300 * 16, 200)),
                 std::vector<int32_t>(size_t(kWaveRate / 12), 0));
  lumps.push_back({"HAHAHA", Wave(laugh)});
  lumps.push_back({"RASPBRY", Voc(Buzz(kVocRate, kVocRate, 40, 7))});
  lumps.push_back({"DINGDONG", Wave(Then(Glide(kWaveRate, kWaveRate / 2, 660 * 16, 660 * 16, 220),
                                         Glide(kWaveRate, kWaveRate * 2 / 3, 523 * 16, 523 * 16, 220)))});

  Bytes data, directory;
  uint32_t at = 12;
  for (const Lump& l : lumps) {
    Put32(directory, at);
    Put32(directory, uint32_t(l.data.size()));
    // Zero-padded to 8 bytes; a name of 8 has no terminator.
    char name[8] = {};
    std::memcpy(name, l.name, std::min(std::strlen(l.name), sizeof name));
    directory.insert(directory.end(), name, name + sizeof name);
    data.insert(data.end(), l.data.begin(), l.data.end());
    at += uint32_t(l.data.size());
  }
  Bytes file;
  PutText(file, "IWAD");
  Put32(file, uint32_t(lumps.size()));
  Put32(file, at);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), directory.begin(), directory.end());
  kit.WriteLoose("DREKO.RTS", file);
}

}  // namespace content
