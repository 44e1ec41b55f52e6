/*
 * Drives the sound effect calls against a captured output and compares what was heard, often frame
 * by frame. A MixerCapture starts the mixer with a number of voices, channels, bits and a rate; a
 * test then plays sounds, runs frames or game time, and takes the result from Finish(). gEnded
 * counts end callbacks by the value given when a sound was started, so sounds that must be told
 * apart get different values. Expected samples are on the 16-bit scale, whatever the width of the
 * sound or the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_out.h"
#include "tests/platform/audio_capture.h"

namespace {

// 16-bit value of an 8-bit sample value.
int32_t S(int v) { return v * 256; }

// Steps of one make every position recognisable. For 8-bit sound the whole run from from to from +
// n - 1 has to stay within -128..127.
std::vector<int> Ramp(int n, int from) {
  std::vector<int> v;
  for (int i = 0; i < n; i++) v.push_back(from + i);
  return v;
}

// Full volume on both sides, so that a lone sound is heard at its own level. The result is a
// handle above 0, or 0 or less when the sound is refused; value is the index into gEnded.
int PlayAt(const std::vector<uint8_t>& raw, unsigned rate, uintptr_t value, int priority = 1) {
  return FX_PlayRaw(raw.data(), uint32_t(raw.size()), rate, 0, 255, 255, 255, priority, value);
}

TEST(Mixer, PlaysTheSampleOnceAndCallsBackAtItsEnd) {
  MixerCapture m;
  std::vector<int> values;
  // Runs from -100 to 99, then from -100 to -51. A dropped or repeated frame therefore shows up as
  // a wrong value in the comparison below.
  for (int i = 0; i < 250; i++) values.push_back(i % 200 - 100);
  std::vector<uint8_t> raw = Raw8(values);
  int h = PlayAt(raw, kTestRate, 42);
  ASSERT_GT(h, 0);
  // The sound has 250 frames: the first 200 must not end it, and the next 100 pass its end and
  // leave 50 frames of silence.
  m.Frames(200);
  EXPECT_EQ(gEnded[42], 0);
  EXPECT_EQ(FX_SoundActive(h), 1);
  m.Frames(100);
  EXPECT_EQ(gEnded[42], 1);
  EXPECT_EQ(FX_SoundActive(h), 0);
  Heard heard = m.Finish();
  ASSERT_EQ(heard.left.size(), 300u);
  EXPECT_EQ(heard.rate, kTestRate);
  for (size_t i = 0; i < 300; i++) {
    int32_t want = i < 250 ? S(values[i]) : 0;
    ASSERT_EQ(heard.left[i], want) << i;
    ASSERT_EQ(heard.right[i], want) << i;
  }
  // Checked again after Finish(), which must not report the ended sound a second time.
  EXPECT_EQ(gEnded[42], 1);
}

TEST(Mixer, EveryWayOfEndingCallsBackExactlyOnce) {
  struct Case {
    const char* how;
    std::function<void(int handle)> end;
  };
  std::vector<uint8_t> filler = Raw8(std::vector<int>(4000, 1));
  // Each entry ends the one sound that is playing. Half a second of game time is far longer than
  // its 1000 frames, and the stealing sound has priority 200 against 100.
  const Case cases[] = {
      {"plays out", [](int) { FX_AdvanceGameTime(60); }},
      {"stopped", [](int h) { EXPECT_EQ(FX_StopSound(h), FX_Ok); }},
      {"all stopped", [](int) { EXPECT_EQ(FX_StopAllSounds(), FX_Ok); }},
      {"stolen", [&](int) { EXPECT_GT(PlayAt(filler, kTestRate, 9, 200), 0); }},
      {"shut down", [](int) { FX_Shutdown(); }},
  };
  std::vector<uint8_t> raw = Raw8(std::vector<int>(1000, 5));
  for (const Case& c : cases) {
    // With a single voice the stealing case has no free voice to turn to. The count has to be 1 in
    // every round, so it must start from 0 again with each MixerCapture.
    MixerCapture m(1);
    int h = PlayAt(raw, kTestRate, 7, 100);
    ASSERT_GT(h, 0) << c.how;
    c.end(h);
    EXPECT_EQ(gEnded[7], 1) << c.how;
    EXPECT_EQ(FX_SoundActive(h), 0) << c.how;
    // Nothing that comes after reaches the ended voice again.
    EXPECT_EQ(FX_StopSound(h), FX_Warning) << c.how;
    m.Frames(1000);
    // A shutdown ends whatever still plays, so it is the last chance for a second callback. In the
    // "shut down" case it is also a shutdown of a mixer that is already down.
    FX_Shutdown();
    EXPECT_EQ(gEnded[7], 1) << c.how;
  }
}

// The only voice is used first by a and then by b. The handle must still differ and grow, or a
// caller holding a could stop or retune b. Calls with a stale handle return a warning and change
// nothing.
TEST(Mixer, StaleHandlesNeverReachANewerVoice) {
  MixerCapture m(1);
  std::vector<uint8_t> shortRaw = Raw8(std::vector<int>(10, 3));
  std::vector<uint8_t> longRaw = Raw8(std::vector<int>(5000, 3));
  int a = PlayAt(shortRaw, kTestRate, 1);
  m.Frames(100);
  ASSERT_EQ(gEnded[1], 1);
  int b = PlayAt(longRaw, kTestRate, 2);
  ASSERT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(FX_StopSound(a), FX_Warning);
  EXPECT_EQ(FX_SetPan(a, 0, 0, 0), FX_Warning);
  EXPECT_EQ(FX_SetFrequency(a, 100), FX_Warning);
  EXPECT_EQ(FX_EndLooping(a), FX_Warning);
  EXPECT_EQ(FX_SoundActive(b), 1);
  EXPECT_EQ(gEnded[2], 0);
  // Zero and negative numbers are no handles, so the result of a refused play can be passed on and
  // gives just a warning.
  EXPECT_EQ(FX_StopSound(0), FX_Warning);
  EXPECT_EQ(FX_StopSound(-3), FX_Warning);
}

// Priorities in the two voices go from 10 and 20 to 20 and 15, then 20 and 20. A new sound may
// take a voice of equal priority, but never one of a higher priority.
TEST(Mixer, BusyVoicesGoToTheHigherPriorityAndTheOldestOfEquals) {
  MixerCapture m(2);
  std::vector<uint8_t> raw = Raw8(std::vector<int>(5000, 1));
  int a = PlayAt(raw, kTestRate, 1, 10);
  int b = PlayAt(raw, kTestRate, 2, 20);
  int c = PlayAt(raw, kTestRate, 3, 15);  // takes a's voice
  EXPECT_GT(c, 0);
  EXPECT_EQ(gEnded[1], 1);
  EXPECT_EQ(FX_SoundActive(a), 0);
  int d = PlayAt(raw, kTestRate, 4, 5);  // below both: refused
  EXPECT_LE(d, 0);
  EXPECT_NE(std::string(FX_ErrorString(FX_Error)).find("busy"), std::string::npos);
  // A refused sound never started, so it gets no end callback. The caller learns of it from the
  // result alone.
  EXPECT_EQ(gEnded[4], 0);
  EXPECT_EQ(FX_SoundsPlaying(), 2);
  // b has the same priority as the new sound, but the lowest one goes first, so age does not count
  // yet.
  int e = PlayAt(raw, kTestRate, 5, 20);  // c (15) is the lowest
  EXPECT_GT(e, 0);
  EXPECT_EQ(gEnded[3], 1);
  int f = PlayAt(raw, kTestRate, 6, 20);  // b and e tie: b is older
  EXPECT_GT(f, 0);
  EXPECT_EQ(gEnded[2], 1);
  EXPECT_EQ(FX_SoundActive(b), 0);
  EXPECT_EQ(FX_SoundActive(e), 1);
}

TEST(Mixer, LoopsBetweenItsPointsUntilTheLoopingEnds) {
  MixerCapture m;
  std::vector<int> values = Ramp(120, -60);
  std::vector<uint8_t> raw = Raw8(values);
  // The loop end points at the last sample of the loop, not past it: samples 50 to 99 repeat, 50
  // frames a pass.
  int h = FX_PlayLoopedRaw(raw.data(), 120, raw.data() + 50, raw.data() + 99, kTestRate, 0, 255, 255, 255, 1, 11);
  ASSERT_GT(h, 0);
  // 100 frames up to the first loop end and two more passes of 50 make exactly 200. The jump back
  // for a third pass must not have been taken yet, or ending the loop here would come one pass too
  // late.
  m.Frames(200);
  EXPECT_EQ(gEnded[11], 0);
  EXPECT_EQ(FX_EndLooping(h), FX_Ok);
  m.Frames(100);
  EXPECT_EQ(gEnded[11], 1);
  Heard heard = m.Finish();
  ASSERT_EQ(heard.left.size(), 300u);
  std::vector<int32_t> want;
  for (int i = 0; i < 100; i++) want.push_back(S(values[i]));
  for (int pass = 0; pass < 2; pass++)
    for (int i = 50; i < 100; i++) want.push_back(S(values[i]));
  // Looping ended at the loop's end: on through the rest of the data.
  for (int i = 100; i < 120; i++) want.push_back(S(values[i]));
  // 100 + 2 * 50 + 20 frames of sound are 220; the other 80 must be silent.
  want.resize(300, 0);
  EXPECT_EQ(heard.left, want);
}

// The buffer has 50 samples but the length passed is 40, so the pointer to 45 is valid and yet
// outside the sound. Had either loop been taken, its callback would not have come within 100
// frames.
TEST(Mixer, ALoopOutsideTheSamplePlaysItOnce) {
  MixerCapture m;
  std::vector<uint8_t> raw = Raw8(std::vector<int>(50, 9));
  // Loop end past the length, loop start after loop end.
  int a = FX_PlayLoopedRaw(raw.data(), 40, raw.data(), raw.data() + 45, kTestRate, 0, 255, 255, 255, 1, 1);
  int b = FX_PlayLoopedRaw(raw.data(), 40, raw.data() + 30, raw.data() + 20, kTestRate, 0, 255, 255, 255, 1, 2);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  m.Frames(100);
  EXPECT_EQ(gEnded[1], 1);
  EXPECT_EQ(gEnded[2], 1);
}

TEST(Mixer, PitchResamplesWithLinearSteps) {
  std::vector<int> values = Ramp(128, -64);
  std::vector<uint8_t> raw = Raw8(values);
  {
    MixerCapture m;
    PlayAt(raw, kTestRate / 2, 1);  // every sample lasts two frames
    m.Frames(300);
    EXPECT_EQ(gEnded[1], 1);
    Heard heard = m.Finish();
    for (int k = 0; k < 256; k++) {
      int j = k / 2;
      // At half speed the odd frames lie midway between two samples. Neighbours differ by 256, so
      // the midpoint adds 128. The last sample has no neighbour to move towards and is held: frame
      // 255 equals frame 254.
      int32_t want = S(values[j]) + (k % 2 && j < 127 ? 128 : 0);
      ASSERT_EQ(heard.left[k], want) << k;
    }
    EXPECT_EQ(heard.left[256], 0);
  }
  {
    MixerCapture m;
    PlayAt(raw, kTestRate * 2, 1);  // every other sample
    m.Frames(100);
    Heard heard = m.Finish();
    // At double speed 128 samples last 64 frames, and the samples in between are skipped, not
    // averaged.
    for (int k = 0; k < 64; k++) ASSERT_EQ(heard.left[k], S(values[2 * k])) << k;
    EXPECT_EQ(heard.left[64], 0);
  }
  {
    MixerCapture m;
    std::vector<int> longer = Ramp(250, -125);
    std::vector<uint8_t> longRaw = Raw8(longer);
    int h = PlayAt(longRaw, kTestRate, 1);
    m.Frames(100);
    // The new rate counts from the current position, sample 100. Frame 102 is at 100 + 2 * 1.5 =
    // 103, frame 198 at 100 + 98 * 1.5 = 247, and frame 199 at 248.5, halfway between two samples.
    EXPECT_EQ(FX_SetFrequency(h, kTestRate * 3 / 2), FX_Ok);
    m.Frames(100);
    Heard heard = m.Finish();
    EXPECT_EQ(heard.left[99], S(longer[99]));
    EXPECT_EQ(heard.left[102], S(longer[103]));  // 1.5 samples a frame from 100 on
    EXPECT_EQ(heard.left[198], S(longer[247]));
    EXPECT_EQ(heard.left[199], S(longer[248]) + 128);
  }
}

TEST(Mixer, VolumesPansReverseStereoAndMono) {
  struct Case {
    const char* name;
    int channels, vol, left, right, master;
    bool reverse;
    int32_t wantLeft, wantRight;  // for a sample of 16-bit value 100 * 256
  };
  const int32_t s = S(100);
  // The wanted gains in 256ths are 0 for 0, 64 for 64, 129 for 128 and 256 for 255, so full volume
  // changes nothing. With s = 25600, a setting of 128 gives 25600 * 129 / 256 = 12900. Stereo
  // output goes by left and right and ignores vol; mono output goes by vol and ignores both sides.
  // Values outside 0..255 count as the nearest end.
  const Case cases[] = {
      {"full", 2, 255, 255, 255, 255, false, s, s},
      {"left only", 2, 255, 255, 0, 255, false, s, 0},
      {"half right", 2, 0, 255, 128, 255, false, s, s * 129 >> 8},
      {"reversed", 2, 0, 255, 128, 255, true, s * 129 >> 8, s},
      {"master half", 2, 255, 255, 255, 128, false, s * 129 >> 8, s * 129 >> 8},
      {"mono takes the volume", 1, 64, 255, 0, 255, false, s * 64 >> 8, s * 64 >> 8},
      {"clamped", 2, 999, 300, -5, 255, false, s, 0},
  };
  std::vector<uint8_t> raw = Raw8(std::vector<int>(200, 100));
  for (const Case& c : cases) {
    MixerCapture m(8, c.channels);
    // Master volume and reversal are set in every round, so no case depends on what the one before
    // it left behind.
    FX_SetVolume(c.master);
    FX_SetReverseStereo(c.reverse);
    EXPECT_EQ(FX_GetReverseStereo(), c.reverse ? 1 : 0);
    FX_PlayRaw(raw.data(), 200, kTestRate, 0, c.vol, c.left, c.right, 1, 0);
    m.Frames(100);
    Heard heard = m.Finish();
    ASSERT_EQ(heard.channels, c.channels) << c.name;
    EXPECT_EQ(heard.left[50], c.wantLeft) << c.name;
    EXPECT_EQ(heard.right[50], c.wantRight) << c.name;
  }
}

// The change takes hold as a clean step: frame 99 still has the old pan and frame 100 fully the
// new one, with no ramp between them.
TEST(Mixer, PanChangesApplyFromTheNextFrame) {
  MixerCapture m;
  std::vector<uint8_t> raw = Raw8(std::vector<int>(400, 100));
  int h = PlayAt(raw, kTestRate, 0);
  m.Frames(100);
  EXPECT_EQ(FX_SetPan(h, 0, 0, 255), FX_Ok);
  m.Frames(100);
  Heard heard = m.Finish();
  EXPECT_EQ(heard.left[99], S(100));
  EXPECT_EQ(heard.left[100], 0);
  EXPECT_EQ(heard.right[100], S(100));
}

// Builds a plain 44-byte header and the samples after it; stereo samples come interleaved, left
// first. The RIFF size is 36 + bytes because it leaves out the first 8 bytes of the file.
std::string Wave(int channels, int bits, int rate, const std::vector<int>& samples) {
  std::string w;
  auto u16 = [&](int v) { w += char(v & 0xFF), w += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
  uint32_t bytes = uint32_t(samples.size() * bits / 8);
  w += "RIFF";
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(uint32_t(rate));
  u32(uint32_t(rate * channels * bits / 8));
  u16(channels * bits / 8);
  u16(bits);
  w += "data";
  u32(bytes);
  for (int v : samples) {
    // 8-bit WAVE samples are unsigned with silence at 128, while 16-bit ones are signed.
    if (bits == 8) w += char(v + 128);
    else u16(v);
  }
  return w;
}

TEST(Mixer, StereoWavesKeepTheirSidesAndMonoOutputsMixThem) {
  std::vector<int> samples;
  for (int i = 0; i < 100; i++) samples.push_back(1000 + i), samples.push_back(-2000 - i);
  std::string wav = Wave(2, 16, kTestRate, samples);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(wav.data());
  {
    MixerCapture m;
    EXPECT_GT(FX_PlayWAV(data, uint32_t(wav.size()), 0, 255, 255, 255, 1, 3), 0);
    m.Frames(100);
    EXPECT_EQ(gEnded[3], 1);
    Heard heard = m.Finish();
    EXPECT_EQ(heard.left[10], 1010);
    EXPECT_EQ(heard.right[10], -2010);
  }
  {
    MixerCapture m(8, 1);
    FX_PlayWAV(data, uint32_t(wav.size()), 0, 255, 0, 0, 1, 3);
    m.Frames(100);
    Heard heard = m.Finish();
    // Mono output takes the mean of the two sides: (1010 - 2010) / 2 = -500. The side volumes of 0
    // passed above must not silence it.
    EXPECT_EQ(heard.left[10], (1010 - 2010) / 2);
  }
}

TEST(Mixer, EightBitMonoOutputIsWrittenAsSuch) {
  MixerCapture m(4, 1, 8, kTestRate);
  FxMixFormat f;
  ASSERT_EQ(FX_GetMixFormat(&f), FX_Ok);
  EXPECT_EQ(f.voices, 4);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.bits, 8);
  std::string wav = Wave(1, 16, kTestRate, std::vector<int>(50, 0x1234));
  FX_PlayWAV(reinterpret_cast<const uint8_t*>(wav.data()), uint32_t(wav.size()), 0, 255, 255, 255, 1, 0);
  m.Frames(100);
  Heard heard = m.Finish();
  EXPECT_EQ(heard.channels, 1);
  EXPECT_EQ(heard.bits, 8);
  // An 8-bit output keeps just the high byte, so 0x1234 is heard as 0x1200 once it is back on the
  // 16-bit scale.
  EXPECT_EQ(heard.left[0], 0x1200);
  // The sound has 50 frames, so frame 60 must be exact silence, without an offset from the
  // unsigned format.
  EXPECT_EQ(heard.left[60], 0);
}

TEST(Mixer, FastReverbEchoesHalvingEachDelay) {
  MixerCapture m;
  FX_SetFastReverb(1);
  MV_SetReverbDelay(1);  // 1/100 s: 120 frames
  // A single sample makes each echo a single frame. The whole capture can be compared: 25600,
  // 12800, 6400 and 3200 at their frames, and 0 everywhere else.
  std::vector<uint8_t> click = Raw8({100});
  PlayAt(click, kTestRate, 0);
  m.Frames(400);
  Heard heard = m.Finish();
  std::vector<int32_t> want(400, 0);
  want[0] = S(100);
  want[120] = S(100) / 2;
  want[240] = S(100) / 4;
  want[360] = S(100) / 8;
  EXPECT_EQ(heard.left, want);
}

// A loud stream in the place of the music: three square waves, together
// already at full scale.
class LoudSong : public plt::AudioSource {
 public:
  // Attached for exactly as long as the object lives, so the scope around it in a test decides how
  // long the song is heard.
  LoudSong() { plt::AudioOut::Get().AddSource(this); }
  ~LoudSong() override { plt::AudioOut::Get().RemoveSource(this); }
  void Mix(int32_t* mix, int32_t frames) override {
    for (int32_t i = 0; i < frames; i++, t_++) {
      int32_t v = 0;
      // Half periods of 30, 20 and 15 frames repeat together every 120. In frames 0 to 14 all
      // three are negative (-33000) and in 105 to 119 all positive (33000), just past the 16-bit
      // range.
      for (int64_t half : {30, 20, 15}) v += (t_ / half) % 2 ? 11000 : -11000;
      // mix may be null. The song then adds nothing, but t_ still advances, so it keeps its place
      // in time.
      if (mix) mix[2 * i] += v, mix[2 * i + 1] += v;
    }
  }

 private:
  int64_t t_ = 0;
};

// Loops of full-scale 8-bit noise, each of its own length, pitch and pan.
struct Noises {
  Noises() {
    // A fixed seed gives the same noise in every run, so the limits that the tests check do not
    // vary.
    uint32_t seed = 12345;
    for (int k = 0; k < 32; k++) {
      std::vector<int> v(size_t(300 + 37 * k));
      for (int& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = int(seed >> 16) % 2 ? 127 : -128;
      }
      raw.push_back(Raw8(v));
    }
  }
  void PlayAll() {
    for (size_t k = 0; k < raw.size(); k++) {
      const std::vector<uint8_t>& r = raw[k];
      // Lengths from 300 to 1447 samples and rates from 6000 to 18400 keep the loops from lining
      // up. The left volume falls from 255 to 131 while the right one rises from 128 to 252. All
      // 32 have the same priority, so with fewer voices the later ones would push out the first.
      EXPECT_GT(FX_PlayLoopedRaw(r.data(), uint32_t(r.size()), r.data(), &r.back(), unsigned(6000 + 400 * k), 0, 255,
                                 255 - int(k) * 4, 128 + int(k) * 4, 1, 0),
                0);
    }
  }
  std::vector<std::vector<uint8_t>> raw;
};

// The checks pull against each other. Fewer than one sample in 10000 may reach full scale, yet the
// peak must come to 30000 and the effective level must exceed 8000. Plain clipping fails the
// first, and a mix that is simply divided by the number of voices fails the others.
TEST(Mixer, ABusySceneKeepsUnderFullScaleAndStaysLoud) {
  MixerCapture m(32);
  Noises noises;
  {
    LoudSong song;
    noises.PlayAll();
    EXPECT_EQ(FX_SoundsPlaying(), 32);
    m.Frames(2 * kTestRate);
  }
  Heard heard = m.Finish();
  ASSERT_EQ(heard.left.size(), size_t(2 * kTestRate));
  int64_t full = 0, peak = 0;
  double energy = 0;
  for (const auto* side : {&heard.left, &heard.right})
    for (int32_t v : *side) {
      full += v >= 32767 || v <= -32768;
      peak = std::max<int64_t>(peak, std::abs(v));
      energy += double(v) * v;
    }
  const int64_t samples = 2 * int64_t(heard.left.size());
  EXPECT_LT(full * 10000, samples) << full << " of " << samples << " samples at full scale";
  EXPECT_GE(peak, 30000) << "the limit is near full scale";
  EXPECT_GT(std::sqrt(energy / double(samples)), 8000.0) << "the scene is not turned down to a whisper";
}

// The first half second shows that a lone voice passes unchanged, at +5120 and -5120. After half a
// second of noise it starts again at frame kTestRate, which is why that is subtracted to find its
// phase. The half second that follows is not checked, which leaves the level control time to
// recover; after that every frame must be exact again.
TEST(Mixer, AQuietVoiceKeepsItsLevelAloneAndSoonAfterALoudBurst) {
  std::vector<int> wave;
  for (int i = 0; i < 120; i++) wave.push_back(i < 60 ? 20 : -20);
  std::vector<uint8_t> quiet = Raw8(wave);
  auto playQuiet = [&] {
    return FX_PlayLoopedRaw(quiet.data(), uint32_t(quiet.size()), quiet.data(), &quiet.back(), kTestRate, 0, 255, 255,
                            255, 1, 0);
  };
  MixerCapture m(32);
  ASSERT_GT(playQuiet(), 0);
  m.Frames(kTestRate / 2);
  FX_StopAllSounds();
  Noises noises;
  noises.PlayAll();
  m.Frames(kTestRate / 2);
  FX_StopAllSounds();
  ASSERT_GT(playQuiet(), 0);
  m.Frames(kTestRate);
  Heard heard = m.Finish();
  ASSERT_EQ(heard.left.size(), size_t(2 * kTestRate));
  for (int32_t i = 0; i < kTestRate / 2; i++) ASSERT_EQ(heard.left[size_t(i)], S(wave[size_t(i % 120)])) << i;
  // Half a second after the burst the voice is back at its level.
  for (int32_t i = 3 * kTestRate / 2; i < 2 * kTestRate; i++)
    ASSERT_EQ(heard.left[size_t(i)], S(wave[size_t((i - kTestRate) % 120)])) << i;
}

// Game time runs at 120 units a second, so 4 units are 11025 * 4 / 120 = 367.5 frames. Thirty such
// steps must give 11025 frames; dropping the half each time would give 30 * 367 = 11010.
TEST(Mixer, GameTimeMixesItsShareOfFramesWithTheRemainderCarried) {
  MixerCapture m(8, 2, 16, 11025);
  plt::AudioOut& out = plt::AudioOut::Get();
  FX_AdvanceGameTime(4);
  EXPECT_EQ(out.FramesMixed(), 367);  // 367.5
  FX_AdvanceGameTime(4);
  EXPECT_EQ(out.FramesMixed(), 735);
  for (int i = 2; i < 30; i++) FX_AdvanceGameTime(4);
  EXPECT_EQ(out.FramesMixed(), 11025);
  Heard heard = m.Finish();
  EXPECT_EQ(heard.left.size(), 11025u);
  EXPECT_EQ(heard.rate, 11025);
}

// The first play has to come before the MixerCapture, as it checks the refusal while no mixer
// runs. The failed FX_Init calls likewise must not keep the MixerCapture from starting.
TEST(Mixer, RefusesWhatItCannotPlay) {
  std::vector<uint8_t> raw = Raw8({1, 2, 3});
  EXPECT_LE(PlayAt(raw, kTestRate, 0), 0);  // not started
  EXPECT_NE(std::string(FX_ErrorString(FX_Error)).find("not started"), std::string::npos);
  EXPECT_EQ(FX_Init(13, 8, 2, 16, 11025), FX_Error);
  EXPECT_EQ(FX_Init(-1, 8, 2, 16, 11025), FX_Error);
  EXPECT_EQ(FX_Init(0, 0, 2, 16, 11025), FX_Error);
  MixerCapture m;
  EXPECT_LE(PlayAt(raw, 0, 0), 0);
  EXPECT_LE(FX_PlayRaw(nullptr, 3, kTestRate, 0, 255, 255, 255, 1, 0), 0);
  EXPECT_LE(FX_PlayRaw(raw.data(), 0, kTestRate, 0, 255, 255, 255, 1, 0), 0);
  std::string bad = "RIFF\x10\0\0\0WAVEfmt ";
  EXPECT_LE(FX_PlayWAV(reinterpret_cast<const uint8_t*>(bad.data()), uint32_t(bad.size()), 0, 255, 255, 255, 1, 0), 0);
  EXPECT_NE(std::string(FX_ErrorString(FX_Error)).find("WAVE"), std::string::npos);
  EXPECT_EQ(FX_SoundsPlaying(), 0);
  // FX_Error asks for the text of the last failure. FX_Ok has its own fixed text, even after the
  // failures above.
  EXPECT_STREQ(FX_ErrorString(FX_Ok), "No error.");
}

TEST(Mixer, CardSetUpReportsWhatTheCardCanDo) {
  struct Case {
    int type, bits, channels;
  };
  // In this table only type 6 offers 16 bits, and types 1 and 3 are mono. The number of voices
  // does not depend on the card, since the mixing is done in software.
  for (Case c : {Case{1, 8, 1}, Case{2, 8, 2}, Case{3, 8, 1}, Case{4, 8, 2}, Case{5, 8, 2}, Case{6, 16, 2}}) {
    int voices = 0, bits = 0, channels = 0;
    FxBlasterConfig b{0x220, c.type, 5, 1, 5, 0x330, 0x620};
    ASSERT_EQ(FX_SetupSoundBlaster(b, &voices, &bits, &channels), FX_Ok) << c.type;
    EXPECT_EQ(voices, kFxMaxVoices);
    EXPECT_EQ(bits, c.bits) << c.type;
    EXPECT_EQ(channels, c.channels) << c.type;
  }
  int voices, bits, channels;
  EXPECT_EQ(FX_SetupSoundBlaster({0x220, 7, 5, 1, 5, 0x330, 0x620}, &voices, &bits, &channels), FX_Error);
  EXPECT_NE(std::string(FX_ErrorString(FX_Error)).find("Sound Blaster"), std::string::npos);
  FxCardInfo info;
  EXPECT_EQ(FX_SetupCard(9, &info), FX_Ok);
  EXPECT_EQ(info.maxSampleBits, 16);
  // 12 is the last card number accepted; 13 is refused here just as FX_Init refuses it.
  EXPECT_EQ(FX_SetupCard(12, &info), FX_Ok);
  EXPECT_EQ(info.maxChannels, 1);
  EXPECT_EQ(FX_SetupCard(13, &info), FX_Error);
}

}  // namespace
