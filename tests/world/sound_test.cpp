/*
 * Drives the sample channels and the song player through a SoundRig and compares the results with
 * channel state, lock counts, free heap and the captured mix. A test gives the rig its samples,
 * archive entries and options, starts sounds, and moves time on with Ticks. A channel that has
 * ended keeps its sample until a tick gives it back, so checks on released samples come after a
 * tick or after sndStopAll. Tests that capture read exact frames from what Finish returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/sound.h"
#include "tests/support/error_catcher.h"
#include "tests/support/sound_rig.h"
#include "tests/world/sound_world.h"

namespace {

constexpr int32_t kShort = 10;  // 64 bytes: ends within a tick
constexpr int32_t kLong = 11;   // 4 seconds at 11025 Hz
constexpr int32_t kLooped = 12;  // loops from byte 100

// Samples are unsigned bytes around 0x80, so each of these holds a steady level of +100, and a
// check may read it at whatever frame suits. The last two numbers of the third entry are format 1
// and loop start 100.
std::vector<SoundRigSample> Samples() {
  return {{kShort, std::string(64, char(0x80 + 100))},
          {kLong, std::string(44100, char(0x80 + 100))},
          {kLooped, std::string(500, char(0x80 + 100)), 255, 0x10000, 1, 100}};
}

class SampleChannels : public SoundWorld {};
class Songs : public SoundWorld {};
class SoundStartup : public SoundWorld {};

SampleChannel& Channel(int n) { return gSampleChannel[n]; }

// The result is used without a null check, so the id must be one that was given to the rig. Its
// lockCount rises by one for each channel holding the sample.
DictEntry* Sample(int32_t id) { return gSoundRes.Lookup(SoundRig::SampleName(id).c_str(), "RAW"); }

// The arguments after the id are volume, channel and loop; -1 asks for the descriptor's own volume
// and for a free channel.
TEST_F(SampleChannels, FreeChannelsAreTakenFromTheTopAndFreedTheTickAfterTheirVoiceEnds) {
  SoundRig rig(Samples());
  sndPlaySfx(kShort, -1, -1, false);
  sndPlaySfx(kLong, -1, -1, false);
  EXPECT_EQ(rig.ChannelId(31), kShort);
  EXPECT_EQ(rig.ChannelId(30), kLong);
  EXPECT_GT(Channel(31).voice, 0);
  EXPECT_EQ(Sample(kShort)->lockCount, 1);
  // 64 bytes at 11025 Hz last about 6 ms and a tick about 33 ms, so the short sound is over while
  // the long one still runs.
  rig.Ticks(1);
  // The voice ended and cleared its handle; the channel gave its sample back.
  EXPECT_LE(Channel(31).voice, 0);
  EXPECT_EQ(Channel(31).sample, nullptr);
  EXPECT_EQ(Sample(kShort)->lockCount, 0);
  EXPECT_EQ(rig.ChannelId(30), kLong);
  // Channel 30 is still busy, so the search from the top must find 31 again.
  sndPlaySfx(kShort, -1, -1, false);
  EXPECT_EQ(rig.ChannelId(31), kShort);
}

TEST_F(SampleChannels, OnlyAChannelNumberWithLoopSetLoops) {
  SoundRig rig(Samples());
  sndPlaySfx(kLooped, -1, -1, true);  // any channel: once
  sndPlaySfx(kLooped, -1, 3, true);
  sndPlaySfx(kLooped, -1, 4, false);
  EXPECT_EQ(Channel(31).flags & kChannelLooping, 0);
  EXPECT_EQ(Channel(3).flags & kChannelLooping, kChannelLooping);
  EXPECT_EQ(Channel(4).flags & kChannelLooping, 0);
  // 30 ticks are a second, far longer than the 45 ms that 500 bytes last, so just the looping
  // voice can still be there.
  rig.Ticks(30);
  EXPECT_EQ(rig.ChannelId(31), -1);
  EXPECT_EQ(rig.ChannelId(4), -1);
  EXPECT_EQ(rig.ChannelId(3), kLooped);
  // The handle is copied first, so the check after the stop does not depend on what the channel's
  // voice field holds by then.
  int32_t voice = Channel(3).voice;
  EXPECT_EQ(FX_SoundActive(voice), 1);
  sndStopChannel(&Channel(3));
  EXPECT_EQ(FX_SoundActive(voice), 0);
  EXPECT_EQ(Channel(3).flags & kChannelLooping, 0);
  EXPECT_EQ(rig.ChannelId(3), kLooped);  // the sample waits for the tick
  rig.Ticks(1);
  EXPECT_EQ(rig.ChannelId(3), -1);
}

// A 64-byte sample has offsets 0 to 63, so 64 is the first loop start past its end and -7 lies
// before it. Both play without the looping flag although loop was asked for.
TEST_F(SampleChannels, ALoopStartOutsideTheSamplePlaysOnce) {
  SoundRig rig({{20, std::string(64, char(0x90)), 255, 0x10000, 1, 64},
                {21, std::string(64, char(0x90)), 255, 0x10000, 1, -7}});
  sndPlaySfx(20, -1, 5, true);
  sndPlaySfx(21, -1, 6, true);
  EXPECT_EQ(Channel(5).flags & kChannelLooping, 0);
  EXPECT_EQ(Channel(6).flags & kChannelLooping, 0);
  rig.Ticks(1);
  EXPECT_EQ(rig.ChannelId(5), -1);
  EXPECT_EQ(rig.ChannelId(6), -1);
}

// The volume argument counts steps of 80, and a level v scales the sample by (v + 1) / 256: step 2
// gives 160, and 25600 * 161 >> 8 = 16100. Volume 0 is full silence, not the 100 that this formula
// would leave.
TEST_F(SampleChannels, VolumeStepsOfEighty) {
  struct Case {
    int32_t volume, relVol, heard;  // heard: the 16-bit level of a sample at +100
  };
  const int32_t s = 100 * 256;
  const Case cases[] = {
      {2, 255, s * 161 >> 8},  // 160
      {3, 255, s * 241 >> 8},  // 240
      {4, 255, s},             // 320, played at 255
      {-1, 2, s * 161 >> 8},   // the descriptor's volume
      {0, 255, 0},
  };
  for (const Case& c : cases) {
    SoundRigOptions options;
    options.capture = true;
    // The mixer runs at the sample's own rate, so one tick yields about 367 frames without
    // resampling, enough to read frame 100.
    options.mixRate = 11025;
    SoundRig rig({{kLong, std::string(44100, char(0x80 + 100)), c.relVol}}, options);
    sndPlaySfx(kLong, c.volume, 0, false);
    rig.Ticks(1);
    Heard heard = rig.Finish();
    ASSERT_GT(heard.left.size(), 100u);
    EXPECT_EQ(heard.left[100], c.heard) << c.volume;
  }
}

TEST_F(SampleChannels, ThirtyThreeSoundsAtOnceDropTheLast) {
  SoundRig rig(Samples());
  for (int i = 0; i < 33; i++) sndPlaySfx(kLong, -1, -1, false);
  for (int n = 0; n < kMaxSampleChannels; n++) EXPECT_EQ(rig.ChannelId(n), kLong) << n;
  // The 33rd call finds no channel and must not keep a lock, or the count would be 33 and never
  // return to zero.
  EXPECT_EQ(Sample(kLong)->lockCount, 32);
  EXPECT_EQ(FX_SoundsPlaying(), 32);
}

TEST_F(SampleChannels, StopAllReleasesEverySampleAndFileBuffer) {
  SoundRig rig(Samples());
  std::string wav = "RIFF";
  // RIFF numbers are little-endian, lowest byte first. The first one is the file size less 8: 36
  // bytes of headers plus 4000 of samples.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) wav += char(v >> (8 * i)); };
  u32(36 + 4000);
  wav += "WAVEfmt ";
  u32(16);
  wav += std::string("\x01\x00\x01\x00", 4);
  u32(11025);
  u32(11025);
  wav += std::string("\x01\x00\x08\x00", 4);
  wav += "data";
  u32(4000);
  wav += std::string(4000, char(0x90));
  TempDir dir;
  dir.Write("shout.wav", wav);
  // Started before the free heap is measured, so that loading this sample does not count in the
  // comparison.
  sndPlaySfx(kLong, -1, 8, false);
  // Archive data stays cached when unlocked; a file buffer goes back.
  int32_t freeBefore = Resource::heap->TotalFree();
  sndPlayWaveFile(dir.File("shout.wav").c_str(), 200, 7);
  EXPECT_EQ(Channel(7).flags & kChannelFileBuffer, kChannelFileBuffer);
  EXPECT_GT(Channel(7).voice, 0);
  EXPECT_LT(Resource::heap->TotalFree(), freeBefore);
  sndPlayWaveFile(dir.File("missing.wav").c_str(), 200, 9);
  EXPECT_EQ(Channel(9).sample, nullptr);
  sndStopAll();
  EXPECT_EQ(Resource::heap->TotalFree(), freeBefore);
  for (int n = 0; n < kMaxSampleChannels; n++) {
    EXPECT_EQ(Channel(n).sample, nullptr) << n;
    EXPECT_EQ(Channel(n).flags, 0) << n;
  }
  EXPECT_EQ(Sample(kLong)->lockCount, 0);
  EXPECT_EQ(FX_SoundsPlaying(), 0);
}

TEST_F(SampleChannels, WithoutADeviceNothingPlaysAndNothingIsTaken) {
  SoundRigOptions options;
  options.fxDevice = -1;
  SoundRig rig(Samples(), options);
  int32_t freeBefore = Resource::heap->TotalFree();
  sndPlaySfx(kShort, -1, -1, false);
  sndPlaySample(SoundRig::SampleName(kShort).c_str(), 100, 2);
  sndPlayWave(5, 100, 3);
  sndPlayWaveFile("nothing.wav", 100, 4);
  sndStopAll();
  for (int n = 0; n < kMaxSampleChannels; n++) EXPECT_EQ(Channel(n).sample, nullptr);
  EXPECT_EQ(Sample(kShort)->lockCount, 0);
  EXPECT_EQ(Resource::heap->TotalFree(), freeBefore);
}

TEST_F(SampleChannels, ShortAndUnterminatedDescriptorsAreReadSafely) {
  // The spare bytes leave room for a name that overruns its field; the reader must cut it to eight
  // letters and end it itself.
  uint8_t d[kSfxSize + 4] = {};
  d[0] = 200;
  d[4 + 2] = 1;  // pitch 0x10000
  d[12] = 5;
  std::memcpy(d + kSfxNameOffset, "ABCDEFGHIJK", 11);  // no terminator in 9 bytes
  SFX sfx;
  ASSERT_TRUE(sndReadSfx(d, kSfxSize + 4, &sfx));
  EXPECT_EQ(sfx.relVol, 200);
  EXPECT_EQ(sfx.pitch, 0x10000);
  EXPECT_EQ(sfx.format, 5);
  EXPECT_STREQ(sfx.rawName, "ABCDEFGH");
  // A data statement of the archive tool writes only the name's bytes.
  std::memcpy(d + kSfxNameOffset, "GUN\0", 4);
  ASSERT_TRUE(sndReadSfx(d, kSfxNameOffset + 4, &sfx));
  EXPECT_STREQ(sfx.rawName, "GUN");
  // A descriptor that stops right where the name begins is refused, as is a null one.
  EXPECT_FALSE(sndReadSfx(d, kSfxNameOffset, &sfx));
  EXPECT_FALSE(sndReadSfx(nullptr, kSfxSize, &sfx));
}

// Codes 0 to 4 give 11025, 5 to 8 give 22050 and 9 to 12 give 44100; codes outside the table fall
// back to 11025.
TEST_F(SampleChannels, RatesOfTheFormatCodes) {
  const int32_t want[] = {11025, 11025, 11025, 11025, 11025, 22050, 22050, 22050, 22050, 44100, 44100, 44100, 44100};
  for (int f = 0; f < 13; f++) EXPECT_EQ(sndRateOfFormat(f), want[f]) << f;
  EXPECT_EQ(sndRateOfFormat(-1), 11025);
  EXPECT_EQ(sndRateOfFormat(13), 11025);
}

TEST_F(SampleChannels, EchoRepeatsTheMixAfterItsDelay) {
  SoundRigOptions options;
  options.capture = true;
  options.mixRate = 12000;
  SoundRig rig({{30, std::string(1, char(0x80 + 100))}}, options);
  sfxSetEchoShort(true);  // 1/10 s: 1200 frames
  sndPlaySample(SoundRig::SampleName(30).c_str(), 255, 0);
  // 15 ticks of 400 frames make 6000, so the click at frame 0 and its repeats at 1200 and 2400 are
  // all captured. Each repeat is half the one before: 25600, 12800, 6400.
  rig.Ticks(15);
  sfxSetEchoShort(false);
  Heard heard = rig.Finish();
  ASSERT_GT(heard.left.size(), 2400u);
  EXPECT_EQ(heard.left[0], 100 * 256);
  EXPECT_EQ(heard.left[1200], 100 * 256 / 2);
  EXPECT_EQ(heard.left[2400], 100 * 256 / 4);
  EXPECT_EQ(heard.left[600], 0);
}

// A song of exactly the given size: one long text event and the end.
std::string SongOfSize(size_t size) {
  // The lengths are given explicitly because the literals contain zero bytes.
  const std::string head = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
  // Taken off are the 14-byte header, 8 for the track header, 6 for the text event's start and 4
  // for the end event. For 1000 that leaves 968 letters, a track of 978 bytes. A size below 32
  // would wrap the unsigned subtraction.
  size_t text = size - head.size() - 8 - 6 - 4;
  std::string t = std::string("\0\xFF\x01", 3);
  // The text length always takes three bytes of seven bits, even when fewer would do, so the
  // overhead stays fixed. 968 becomes 0x80 0x87 0x48.
  t += char(0x80 | ((text >> 14) & 0x7F));
  t += char(0x80 | ((text >> 7) & 0x7F));
  t += char(text & 0x7F);
  t += std::string(text, 'x') + std::string("\x60\xFF\x2F\x00", 4);
  std::string length = {char(t.size() >> 24), char((t.size() >> 16) & 0xFF), char((t.size() >> 8) & 0xFF),
                        char(t.size() & 0xFF)};
  return head + "MTrk" + length + t;
}

TEST_F(Songs, AnOversizedSongIsNotPlayedAndTheOldOneHalts) {
  SoundRigOptions options;
  options.musicDevice = 4;
  std::string small = SongOfSize(1000), big = SongOfSize(kMaxSongSize + 1);
  ASSERT_EQ(big.size(), size_t(kMaxSongSize + 1));
  // Proves the helper exact at the limit, so that BIG is too large by a single byte.
  ASSERT_EQ(SongOfSize(kMaxSongSize).size(), size_t(kMaxSongSize));
  options.entries = {{"SMALL", "MID", small}, {"BIG", "MID", big}};
  SoundRig rig({}, options);
  sndPlaySong("SMALL", true);
  EXPECT_TRUE(sndSongPlaying());
  sndPlaySong("BIG", true);
  EXPECT_FALSE(sndSongPlaying());
  sndPlaySong("SMALL", false);
  EXPECT_TRUE(sndSongPlaying());
  sndPlaySong(nullptr, false);
  EXPECT_FALSE(sndSongPlaying());
  sndPlaySong("MISSING", false);
  EXPECT_FALSE(sndSongPlaying());
}

TEST_F(Songs, FadesAndVolumesReachTheMusicPlayer) {
  SoundRigOptions options;
  options.musicDevice = 6;  // the AWE 32 plays as card 0
  options.entries = {{"SMALL", "MID", SongOfSize(1000)}};
  SoundRig rig({}, options);
  EXPECT_EQ(MusicDevice, 0);
  sndPlaySong("SMALL", true);
  EXPECT_EQ(MUSIC_GetVolume(), 255);
  sndSetMusicVolume(120);
  EXPECT_EQ(MusicVolume, 120);
  EXPECT_EQ(MUSIC_GetVolume(), 120);
  // The fade runs from 120 to silence in 1000 ms, so halfway it should stand near 60.
  sndFadeSong(1000);
  rig.Ticks(15);  // half a second
  EXPECT_NEAR(MUSIC_GetVolume(), 60, 2);
}

TEST_F(Songs, TheSlowSerialOptionInANetworkGameGivesNoMusicAndAPoorMixer) {
  SoundRigOptions options;
  options.musicDevice = 4;
  options.networkGame = true;
  options.slowSerial = true;
  // Eight voices are asked for, so the four found below show that the slow serial settings
  // override the options.
  options.voices = 8;
  options.entries = {{"SMALL", "MID", SongOfSize(1000)}};
  SoundRig rig({}, options);
  sndPlaySong("SMALL", true);
  EXPECT_FALSE(sndSongPlaying());
  EXPECT_EQ(MUSIC_SongPlaying(), 0);
  FxMixFormat f;
  ASSERT_EQ(FX_GetMixFormat(&f), FX_Ok);
  EXPECT_EQ(f.voices, 4);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.bits, 8);
  EXPECT_EQ(f.rate, 8000);
}

TEST_F(SoundStartup, ABadCardIsFatalWithTheLibrarysText) {
  // The catcher must exist before the rig, because the rig's constructor starts the sound system
  // and raises the error.
  ErrorCatcher errors;
  SoundRigOptions options;
  options.fxDevice = 14;
  SoundRig rig({}, options);
  EXPECT_NE(errors.message().find("Invalid sound card"), std::string::npos);
}

}  // namespace
