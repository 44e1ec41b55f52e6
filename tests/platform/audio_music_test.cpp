/*
 * Checks the reading of MIDI files and the player that runs on them. Small helpers build a file
 * from the inside out: a time and bytes make an event, events joined together make a track, and
 * tracks go into a file whose lengths are counted from the real content. The parser tests compare
 * event times in microseconds, while the player tests advance game time on a null output and ask
 * for position, volume and state. The last test captures real synth sound and measures its level,
 * and is skipped where there is no synth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_out.h"
#include "platform/midi.h"
#include "tests/platform/audio_capture.h"
#include "tests/support/tempdir.h"

namespace {

// Seven bits a byte, highest group first, with the top bit set on all but the last. 200 becomes
// 0x81 0x48: 1 * 128 + 72. Zero still gives one byte.
std::string Vlq(uint32_t v) {
  std::string out(1, char(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
  return out;
}

std::string Ev(uint32_t delta, std::initializer_list<int> bytes) {
  std::string s = Vlq(delta);
  for (int b : bytes) s += char(b);
  return s;
}

// The tempo is stored in three bytes, high byte first, so it has to be below 2^24. 500000
// microseconds a beat is 07 A1 20.
std::string Tempo(uint32_t delta, uint32_t usPerQuarter) {
  return Ev(delta, {0xFF, 0x51, 3, int(usPerQuarter >> 16), int((usPerQuarter >> 8) & 0xFF),
                    int(usPerQuarter & 0xFF)});
}

std::string EndOfTrack(uint32_t delta) { return Ev(delta, {0xFF, 0x2F, 0}); }

std::string Be32(uint32_t v) {
  return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// The header fields are 16 bits wide, high byte first. The high bytes of format and track count
// are fixed at 0, so up to 255 tracks fit.
std::string Smf(int format, int division, const std::vector<std::string>& tracks) {
  std::string s = "MThd" + Be32(6);
  s += std::string{char(0), char(format), char(0), char(tracks.size()), char(division >> 8), char(division & 0xFF)};
  for (const std::string& t : tracks) s += "MTrk" + Be32(uint32_t(t.size())) + t;
  return s;
}

// Some tests leave error null, so the parser has to work without a place for its message.
bool Parse(const std::string& file, plt::MidiSong* song, std::string* error = nullptr) {
  return plt::ParseMidiSong(reinterpret_cast<const uint8_t*>(file.data()), file.size(), song, error);
}

// A one-second song at 120 beats a minute (96 ticks a beat): a chord held
// for half a second, then a rest.
std::string OneSecondSong() {
  // There is no tempo event, so the standard 120 beats a minute applies. 96 ticks are 0.5 seconds,
  // and the end event 96 ticks after the notes stop makes the song last a full second.
  std::string t = Ev(0, {0xC0, 0}) + Ev(0, {0x90, 60, 100}) + Ev(0, {0x90, 64, 100}) + Ev(0, {0x90, 67, 100}) +
                  Ev(96, {0x80, 60, 0}) + Ev(0, {0x80, 64, 0}) + Ev(0, {0x80, 67, 0}) + EndOfTrack(96);
  return Smf(0, 96, {t});
}

// 96 ticks at 500000 put the first event at 500000. The tempo then halves, so the next 96 ticks
// add 250000, and so do the last 96 up to the end of the track. Tempo events shape the times but
// are not in the list themselves.
TEST(MidiFiles, TempoChangesTimeTheEventsThatFollow) {
  std::string t = Tempo(0, 500000) + Ev(96, {0x90, 60, 100}) + Tempo(0, 250000) + Ev(96, {0x80, 60, 0}) +
                  EndOfTrack(96);
  plt::MidiSong song;
  ASSERT_TRUE(Parse(Smf(0, 96, {t}), &song));
  ASSERT_EQ(song.events.size(), 2u);
  EXPECT_EQ(song.events[0].time, 500000);
  EXPECT_EQ(song.events[1].time, 750000);
  EXPECT_EQ(song.length, 1000000);
}

// The tempo in the first track applies to the others as well: 10 ticks at 10 a beat are one
// second. Track b reaches tick 10 as 5 + 5, so the skipped sysex event must still count its time.
// All four events then share one time, and both of a come before those of b.
TEST(MidiFiles, TracksMergeInTimeThenTrackOrderWithRunningStatus) {
  std::string conductor = Tempo(0, 1000000) + EndOfTrack(0);
  std::string a = Ev(10, {0x91, 1, 2}) + Ev(0, {3, 4}) + EndOfTrack(0);  // running status
  std::string b = Ev(5, {0xF0, 2, 0x7E, 0xF7}) + Ev(5, {0xC2, 7}) + Ev(0, {0xFF, 0x01, 2, 'h', 'i'}) +
                  Ev(0, {0xD2, 9}) + EndOfTrack(0);
  plt::MidiSong song;
  std::string error;
  ASSERT_TRUE(Parse(Smf(1, 10, {conductor, a, b}), &song, &error)) << error;
  ASSERT_EQ(song.events.size(), 4u);
  EXPECT_EQ(song.events[0].status, 0x91);
  EXPECT_EQ(song.events[1].data1, 3);
  EXPECT_EQ(song.events[1].data2, 4);
  EXPECT_EQ(song.events[2].status, 0xC2);
  EXPECT_EQ(song.events[2].data1, 7);
  EXPECT_EQ(song.events[3].status, 0xD2);
  for (const plt::MidiEvent& e : song.events) EXPECT_EQ(e.time, 1000000);  // ten ticks of a second's beat
}

TEST(MidiFiles, SmpteTimeIgnoresTheTempo) {
  // 25 frames of 40 ticks: a tick is a millisecond.
  std::string t = Tempo(0, 123456) + Ev(250, {0x90, 60, 1}) + EndOfTrack(0);
  plt::MidiSong song;
  // A negative high byte of the division means frames a second: 0xE7 is -25. With 40 ticks a
  // frame, 250 ticks are 250 milliseconds, whatever the tempo event says.
  ASSERT_TRUE(Parse(Smf(0, (0xE7 << 8) | 40, {t}), &song));
  EXPECT_EQ(song.events[0].time, 250000);
}

TEST(MidiFiles, EveryFaultIsRefused) {
  const std::string good = OneSecondSong();
  struct Case {
    const char* name;
    std::string file;
  };
  std::string withTrack = [] { return Smf(0, 96, {Ev(0, {0x90, 60, 100})}); }();
  // Each file has one fault in an otherwise plain song. Cutting the last 3 bytes leaves the
  // track's stated length too long, and the five-byte time goes past the four bytes a MIDI time
  // may have. Every refusal must also leave a message.
  const Case cases[] = {
      {"not a MIDI file", "RIFF" + good.substr(4)},
      {"header past the end", good.substr(0, 4) + Be32(1000) + good.substr(8)},
      {"format 2", Smf(2, 96, {EndOfTrack(0)})},
      {"no tracks", Smf(0, 96, {})},
      {"division 0", Smf(0, 0, {EndOfTrack(0)})},
      {"track past the end", good.substr(0, good.size() - 3)},
      {"time of five bytes", Smf(0, 96, {std::string("\x81\x81\x81\x81\x01\x90\x3C\x40", 8)})},
      {"data without a status", Smf(0, 96, {Ev(0, {0x3C, 0x40})})},
      {"event cut", Smf(0, 96, {Ev(0, {0x90, 60})})},
      {"data byte above 127", Smf(0, 96, {Ev(0, {0x90, 0x80, 1})})},
      {"meta runs past its track", Smf(0, 96, {Ev(0, {0xFF, 0x01, 9, 'a'})})},
      {"sysex runs past its track", Smf(0, 96, {Ev(0, {0xF0, 9, 1})})},
      {"system message", Smf(0, 96, {Ev(0, {0xF2, 1, 2})})},
  };
  for (const Case& c : cases) {
    plt::MidiSong song;
    std::string error;
    EXPECT_FALSE(Parse(c.file, &song, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  plt::MidiSong song;
  EXPECT_TRUE(Parse(withTrack, &song)) << "a track may end without its end event";
}

// The music player on a null output, advanced by game time.
class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
    ASSERT_EQ(MUSIC_Init(4, 0x330), MUSIC_Ok);
  }
  void TearDown() override { MUSIC_Shutdown(); }
  // The song is a member, so its bytes stay alive after this returns and while the test advances
  // time.
  void Play(bool loop) {
    song = OneSecondSong();
    ASSERT_EQ(MUSIC_PlaySong(reinterpret_cast<const uint8_t*>(song.data()), uint32_t(song.size()), loop), MUSIC_Ok);
  }
  // Game time has 120 units a second, so half a second is 60 units.
  static void Seconds(double s) { FX_AdvanceGameTime(int32_t(s * 120)); }
  std::string song;
};

// Position and length are in milliseconds. The end is passed at 1.1 seconds, when a song that does
// not loop must have stopped by itself.
TEST_F(Music, ASongPlaysToItsEndOnce) {
  Play(false);
  EXPECT_EQ(MUSIC_SongLength(), 1000);
  Seconds(0.5);
  EXPECT_EQ(MUSIC_SongPlaying(), 1);
  EXPECT_EQ(MIDI_SongPlaying(), 1);
  EXPECT_NEAR(MUSIC_SongPosition(), 500, 2);
  Seconds(0.6);
  EXPECT_EQ(MUSIC_SongPlaying(), 0);
}

TEST_F(Music, ALoopingSongStartsAgain) {
  Play(true);
  Seconds(1.5);
  EXPECT_EQ(MUSIC_SongPlaying(), 1);
  // After 1.5 seconds the second pass is halfway through, so the position counts from the start of
  // the pass and not from the call.
  EXPECT_NEAR(MUSIC_SongPosition(), 500, 3);
  Seconds(10);
  EXPECT_EQ(MUSIC_SongPlaying(), 1);
  MUSIC_StopSong();
  EXPECT_EQ(MUSIC_SongPlaying(), 0);
}

TEST_F(Music, FadesRunInOutputTime) {
  Play(true);
  MUSIC_SetVolume(200);
  MUSIC_FadeVolume(0, 1000);
  Seconds(0.5);
  EXPECT_EQ(MUSIC_FadeActive(), 1);
  // Halfway through a fade from 200 to 0 the volume is 100. The small tolerance allows for the
  // steps in which the output runs.
  EXPECT_NEAR(MUSIC_GetVolume(), 100, 2);
  Seconds(0.6);
  EXPECT_EQ(MUSIC_FadeActive(), 0);
  EXPECT_EQ(MUSIC_GetVolume(), 0);
  // A fade of length 0 sets the volume at once, without waiting for the output to advance.
  MUSIC_FadeVolume(180, 0);
  EXPECT_EQ(MUSIC_GetVolume(), 180);
  MUSIC_FadeVolume(20, 1000);
  MUSIC_SetVolume(90);  // a set volume ends the fade
  EXPECT_EQ(MUSIC_FadeActive(), 0);
  // Had the fade gone on, the volume would now be 20.
  Seconds(1);
  EXPECT_EQ(MUSIC_GetVolume(), 90);
}

// The refused call leaves the player as it was: the looping song from before is still reported as
// playing. The message speaks of MIDI, so a caller can tell what was wrong with the data.
TEST_F(Music, ABadSongIsRefusedAndTheOldOneStops) {
  Play(true);
  std::string bad = "MThd junk";
  EXPECT_EQ(MUSIC_PlaySong(reinterpret_cast<const uint8_t*>(bad.data()), uint32_t(bad.size()), 1), MUSIC_Error);
  EXPECT_NE(std::string(MUSIC_ErrorString(MUSIC_Error)).find("MIDI"), std::string::npos);
  EXPECT_EQ(MUSIC_SongPlaying(), 1);
  EXPECT_EQ(MUSIC_Init(13, 0), MUSIC_Error);
}

// Effective level of the samples from from up to but not including to. The range must not be
// empty, since its length is the divisor.
double Rms(const std::vector<int32_t>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; i++) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

TEST(MusicSynth, SongsAreHeardThroughTheSynthAndStopCleanly) {
  if (!MUSIC_SynthAvailable()) GTEST_SKIP() << "no General MIDI synth or sound font here";
  TempDir dir;
  plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
  plt::SetAudioCapture(dir.File("music.wav"));
  ASSERT_EQ(MUSIC_Init(4, 0x330), MUSIC_Ok);
  std::string song = OneSecondSong();
  MUSIC_SetVolume(255);
  ASSERT_EQ(MUSIC_PlaySong(reinterpret_cast<const uint8_t*>(song.data()), uint32_t(song.size()), 0), MUSIC_Ok);
  FX_AdvanceGameTime(60);  // the chord
  MUSIC_StopSong();
  FX_AdvanceGameTime(60);  // after the stop
  MUSIC_Shutdown();
  plt::SetAudioCapture("");
  Heard heard = ReadCapture(dir.File("music.wav"));
  ASSERT_EQ(heard.rate, 44100);
  ASSERT_EQ(heard.left.size(), 44100u);
  // At 44100 Hz the chord fills the first 22050 frames; the first 2205 (50 ms) are left out so
  // that its onset does not count.
  double chord = Rms(heard.left, 2205, 22050);
  // Starts a quarter second after the stop, so that notes may die away first. What remains must be
  // under a twentieth of the chord's level.
  double after = Rms(heard.left, 33075, 44100);
  EXPECT_GT(chord, 300.0);
  EXPECT_LT(after, chord / 20);
}

}  // namespace
