// Setup's sound part on the sound library with its null output: the card
// set-up menus, the built-in test data, and the sound, music and RTS tests,
// heard through the capture of the mix.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_formats.h"
#include "platform/audio_out.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/midi.h"
#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/rts.h"
#include "setup/sound.h"
#include "setup/testdata.h"
#include "setup/wndo_lib.h"
#include "tests/setup/rts_files.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/tempdir.h"

namespace {

// What a capture holds: frames with sound on the left only, on the right
// only, and on both sides.
struct Heard {
  uint32_t frames = 0;
  int channels = 0;
  uint32_t leftOnly = 0, rightOnly = 0, both = 0;
};

Heard Listen(const std::string& path) {
  Heard h;
  std::vector<uint8_t> bytes;
  if (!plt::ReadWholeFile(path, &bytes)) return h;
  plt::AudioClip clip;
  const char* why = nullptr;
  if (!plt::ParseWave(bytes.data(), bytes.size(), &clip, &why) || clip.bits != 16) return h;
  h.frames = clip.frames;
  h.channels = clip.channels;
  for (uint32_t i = 0; i < clip.frames; i++) {
    const uint8_t* p = clip.data + size_t(i) * clip.channels * 2;
    bool left = int16_t(uint16_t(p[0] | p[1] << 8)) != 0;
    bool right = clip.channels == 2 ? int16_t(uint16_t(p[2] | p[3] << 8)) != 0 : left;
    if (left && right)
      h.both++;
    else if (left)
      h.leftOnly++;
    else if (right)
      h.rightOnly++;
  }
  return h;
}

// The test voice lasts 12628 / 10989 seconds: 12640 frames at 11000 Hz.
constexpr uint32_t kVoiceFrames = 12640;

class SoundTest : public SetupTree {
 protected:
  void SetUp() override {
    SetupTree::SetUp();
    plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
    capture_ = dir_->File("capture.wav");
    plt::SetAudioCapture(capture_);
  }
  void TearDown() override {
    plt::SetAudioCapture("");
    plt::SetAudioOutputMode(plt::AudioOutputMode::Auto);
    SetupTree::TearDown();
  }
  // Runs a routine over the script; a window left waiting for a key the
  // script does not give ends the test through the error hook.
  void Run(void (*routine)(int32_t), int32_t argument, const char* keys) {
    Keys(keys);
    routine(argument);
    EXPECT_EQ(WindowsOpen(), 0) << keys;
    EXPECT_TRUE(plt::KbdScriptExhausted()) << keys;
  }
  std::string Snap(const char* name) { return dir_->Read(std::string(name) + ".snap"); }
  std::string capture_;
};

TEST(SoundData, TestVoiceAndSong) {
  ASSERT_EQ(testvoc.size(), 12661u);
  EXPECT_EQ(std::memcmp(testvoc.data(), "Creative Voice File\x1A", 20), 0);
  auto le16 = [](size_t at) { return uint16_t(testvoc[at] | testvoc[at + 1] << 8); };
  EXPECT_EQ(le16(20), 26);
  EXPECT_EQ(le16(22), 0x010A);
  EXPECT_EQ(le16(24), 0x1129);
  EXPECT_EQ(testvoc.back(), 0);
  plt::AudioClip clip;
  const char* why = nullptr;
  ASSERT_TRUE(plt::ParseVoc(testvoc.data(), testvoc.size(), &clip, &why)) << why;
  EXPECT_EQ(clip.frames, 12628u);
  EXPECT_EQ(clip.rate, 10989u);
  EXPECT_EQ(clip.bits, 8);
  EXPECT_EQ(clip.channels, 1);

  ASSERT_GT(theme.size(), 14u);
  EXPECT_EQ(std::memcmp(theme.data(), "MThd\0\0\0\x06", 8), 0);
  EXPECT_EQ(theme[8] << 8 | theme[9], 1);      // format 1
  EXPECT_EQ(theme[10] << 8 | theme[11], 11);   // tracks
  EXPECT_EQ(theme[12] << 8 | theme[13], 480);  // ticks per quarter note
  plt::MidiSong song;
  std::string error;
  ASSERT_TRUE(plt::ParseMidiSong(theme.data(), theme.size(), &song, &error)) << error;
  EXPECT_EQ(song.length, 16000000);  // eight bars of 4/4 at 120 a minute
  EXPECT_GT(song.events.size(), 500u);
}

TEST_F(SoundTest, CardSetUp) {
  struct Case {
    const char* name;
    int32_t blasterType;
    const char* keys;  // in the sound card menu, on "None"
    int32_t fx, voices, bits, channels, rate;
  } cases[] = {
      // An 8-bit mono Sound Blaster: voices and rate only; NumBits stays 1.
      {"SB", 1, "Down Down Enter Enter Down Enter Enter", 0, 12, 1, 2, 11000},
      // A Sound Blaster 16: voices, bits, channels, rate.
      {"SB16", 6, "Down Down Enter Enter Enter Down Enter Enter Down Down Down Enter", 0, 8, 16, 2, 44000},
      {"SB Pro, mono", 2, "Down Down Enter Enter Enter Up Enter Enter", 0, 8, 1, 1, 11000},
      // Esc in the settings stops there; Esc in a menu stops the menus after it.
      {"Esc in the settings", 6, "Down Down Enter Escape", 0, 8, 1, 2, 11000},
      {"Esc in the voices", 6, "Down Down Enter Enter Escape", 0, 8, 1, 2, 11000},
      {"Esc in the bits", 6, "Down Down Enter Enter Up Enter Escape", 0, 4, 1, 2, 11000},
      // Other cards: the kit's own figures.
      {"Gravis", 1, "Down Enter Enter Down Enter Enter Enter", 9, 8, 16, 2, 11000},
      {"None", 1, "Enter", 13, 8, 1, 2, 11000},
  };
  for (const Case& c : cases) {
    SetDefaults();
    for (Menu* m : {SoundFXMenu, NumVoicesMenu, NumBitsMenu, NumChannelsMenu, MixRateMenu}) {
      m->cursection = -1;
      for (int i = 0; i < m->numsections; i++) m->sections[i]->curentry = -1;
    }
    BlasterSetupMenu->cursection = -1;
    BlasterConfig.Type = c.blasterType;
    Keys(c.keys);
    EXPECT_EQ(HandleMenu(SoundFXMenu), 0) << c.name;
    EXPECT_TRUE(plt::KbdScriptExhausted()) << c.name;
    EXPECT_EQ(FXDevice, c.fx) << c.name;
    EXPECT_EQ(NumVoices, c.voices) << c.name;
    EXPECT_EQ(NumBits, c.bits) << c.name;
    EXPECT_EQ(NumChannels, c.channels) << c.name;
    EXPECT_EQ(MixRate, c.rate) << c.name;
  }
}

TEST_F(SoundTest, FailingSetUpLeavesNoCard) {
  BlasterConfig.Type = 9;  // no such Sound Blaster
  Keys("Down Down Enter Enter snap=failed Space");
  EXPECT_EQ(HandleMenu(SoundFXMenu), 0);
  EXPECT_EQ(FXDevice, 13);
  EXPECT_NE(Snap("failed").find("Unsupported Sound Blaster type"), std::string::npos) << Snap("failed");
  Keys("snap=menu Escape");
  HandleMenu(SoundSetupMenu);
  EXPECT_NE(Snap("menu").find("Current Sound FX Card ( None"), std::string::npos) << Snap("menu");
}

TEST_F(SoundTest, VoicesMenuFollowsTheCard) {
  struct Case {
    int32_t reported, entries;
  } cases[] = {{32, 8}, {8, 8}, {4, 4}, {0, 1}};
  for (const Case& c : cases) {
    SetVoicesMenuEntries(c.reported);
    EXPECT_EQ(NumVoicesMenu->sections[0]->numentries, c.entries) << c.reported;
  }
  // 32 voices chosen, then a card of 4: the menu opens on its last entry.
  SetVoicesMenuEntries(8);
  NumVoices = 32;
  NumVoicesMenu->sections[0]->curentry = 7;
  SetVoicesMenuEntries(4);
  Keys("Enter");
  EXPECT_EQ(HandleMenu(NumVoicesMenu), 0);
  EXPECT_EQ(NumVoices, 16);
  SetVoicesMenuEntries(8);
}

TEST_F(SoundTest, SoundTestChannels) {
  FXDevice = 9;
  // Each wait lets a voice play out; the key ends the right channel's test.
  const char* kKeys = "snap=centre wait=2000 -LShift snap=left wait=2000 -LShift snap=right Space";
  Run(TestSound, 0, kKeys);
  Heard h = Listen(capture_);
  ASSERT_EQ(h.channels, 2);
  EXPECT_GT(h.both, kVoiceFrames / 2);
  EXPECT_GT(h.leftOnly, kVoiceFrames / 2);
  EXPECT_LT(h.rightOnly, kVoiceFrames / 10);
  EXPECT_NE(Snap("centre").find("Center Channel"), std::string::npos);
  EXPECT_NE(Snap("left").find("Left Channel"), std::string::npos);
  EXPECT_NE(Snap("right").find("Right Channel"), std::string::npos);
  // Reversed, the left test is heard on the right, the same every time.
  ReverseStereo = 1;
  for (int run = 0; run < 2; run++) {
    Run(TestSound, 0, kKeys);
    h = Listen(capture_);
    EXPECT_GT(h.rightOnly, kVoiceFrames / 2) << run;
    EXPECT_LT(h.leftOnly, kVoiceFrames / 10) << run;
  }
}

TEST_F(SoundTest, SoundTestEndsEarly) {
  FXDevice = 9;
  // A key during the centre test ends the whole test.
  Run(TestSound, 0, "Space");
  Heard h = Listen(capture_);
  EXPECT_LT(h.both + h.leftOnly + h.rightOnly, kVoiceFrames / 10);
  // Mono: the centre test only.  A left test would be silent on a mono
  // output (it plays at volume 0) but would run its course after the
  // script's end, and the capture would be longer by its voice.
  NumChannels = 1;
  Run(TestSound, 0, "wait=2000 -LShift");
  h = Listen(capture_);
  EXPECT_EQ(h.channels, 1);
  EXPECT_GT(h.both, kVoiceFrames / 2);
  EXPECT_LT(h.frames, 2 * 11000 + kVoiceFrames / 2);
  // Nothing at all for no card.
  FXDevice = 13;
  Run(TestSound, 0, "");
}

TEST_F(SoundTest, SoundTestFailures) {
  FXDevice = 9;
  NumVoices = 0;
  Run(TestSound, 0, "snap=voices Space");
  EXPECT_NE(Snap("voices").find("Invalid number of voices."), std::string::npos) << Snap("voices");
  NumVoices = 8;
  FXDevice = 99;
  Run(TestSound, 0, "snap=card Space");
  EXPECT_NE(Snap("card").find("Invalid sound card number."), std::string::npos) << Snap("card");
}

TEST_F(SoundTest, MusicTest) {
  MusicDevice = 4;
  // The song plays once and ends by itself.
  Run(TestMusic, 0, "snap=song wait=17000 -LShift");
  EXPECT_NE(Snap("song").find("You should hear the Dreko Theme Song"), std::string::npos) << Snap("song");
  EXPECT_EQ(MIDI_SongPlaying(), 0);
  // A key ends it.
  Run(TestMusic, 0, "wait=1000 Space");
  EXPECT_EQ(MIDI_SongPlaying(), 0);
  EXPECT_EQ(BlasterConfig.Midi, MidiPort);
  MusicDevice = 14;
  Run(TestMusic, 0, "snap=bad Space");
  EXPECT_NE(Snap("bad").find("Invalid music card number."), std::string::npos) << Snap("bad");
  MusicDevice = 13;
  Run(TestMusic, 0, "");
}

// A RIFF WAVE file of 8-bit mono samples.
std::string Wave(uint32_t samples) {
  std::string w = "RIFF";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) w += char(v >> (8 * i));
  };
  auto put16 = [&](uint16_t v) {
    w += char(v);
    w += char(v >> 8);
  };
  put32(36 + samples);
  w += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(11025);
  put32(11025);
  put16(1);
  put16(8);
  w += "data";
  put32(samples);
  for (uint32_t i = 0; i < samples; i++) w += char(i % 32 < 16 ? 200 : 56);
  return w;
}

TEST_F(SoundTest, RtsTest) {
  FXDevice = 9;
  std::string voc(testvoc.begin(), testvoc.end());
  dir_->Write("DREKO.RTS", MakeRtsFile({{"INFO", "about"}, {"VOICE", voc}, {"WAVE", Wave(2000)}}));
  // F1 and F2 play; F3 and F10 have no sound behind them and do nothing.
  Run(TestRTS, 0, "F1 snap=rts F2 F3 F10 wait=2000 Escape");
  EXPECT_NE(Snap("rts").find("RTS Test Mode"), std::string::npos) << Snap("rts");
  EXPECT_NE(Snap("rts").find("Using .\\DREKO.RTS"), std::string::npos) << Snap("rts");
  Heard h = Listen(capture_);
  EXPECT_GT(h.both, kVoiceFrames / 2);
  EXPECT_EQ(numlumps, 0);
  EXPECT_EQ(lumpcache, nullptr);
  // A damaged file is named and the menus go on.
  dir_->Write("DREKO.RTS", "PWAD" + MakeRtsFile({{"INFO", "x"}, {"A", "Cx"}}).substr(4));
  Run(TestRTS, 0, "snap=bad Space");
  EXPECT_NE(Snap("bad").find("doesn't have IWAD id"), std::string::npos) << Snap("bad");
  // A missing one too; the path is the setting's.
  std::snprintf(RTSName, sizeof RTSName, "NONE.RTS");
  Run(TestRTS, 0, "snap=missing Space");
  EXPECT_NE(Snap("missing").find(".\\NONE.RTS not found."), std::string::npos) << Snap("missing");
}

}  // namespace

namespace {

std::string Fresh() { return ReadGolden("fresh-defaults.cfg"); }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string SoundConfig(const std::string& keys) {
  return "[Setup]\r\nSetupVersion = \"1.10\"\r\n[Sound Setup]\r\n" + keys;
}

TEST(SoundRun, CardMenusReachTheFile) {
  TempDir dir;
  const char* const keys[] = {
      "Enter Enter",                        // Sound Setup, Choose Sound FX Card
      "Down Down Enter",                    // Sound Blaster
      "Down Enter Down Enter",              // address 0x230
      "Down Enter Down Down Down Down Enter",  // type 6
      "Up Up Enter",                        // use these settings
      "Down Enter Down Enter Enter Down Enter",  // 12 voices, 16 bits, stereo, 16 Khz
      "Down Enter Up Up Up Up Enter Down Enter",  // Wave Blaster on port 0x332
      "Down Down Down Enter Left Enter",    // sound volume 212
      "Down Down Enter",                    // reverse stereo
      "Escape Escape Enter",
  };
  std::string script;
  for (const char* k : keys) script += std::string(k) + " ";
  SetupRun r = RunSetup(dir.path(), {}, script);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string expect = Fresh();
  for (auto [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
           {"FXDevice = 13", "FXDevice = 0"},
           {"MusicDevice = 13", "MusicDevice = 7"},
           {"FXVolume = 220", "FXVolume = 212"},
           {"NumVoices = 8", "NumVoices = 12"},
           {"NumBits = 1", "NumBits = 16"},
           {"MixRate = 11000", "MixRate = 16000"},
           {"MidiPort = 0x330", "MidiPort = 0x332"},
           {"BlasterAddress = 0x220", "BlasterAddress = 0x230"},
           {"BlasterType = 1", "BlasterType = 6"},
           {"ReverseStereo = 0", "ReverseStereo = 1"}})
    expect = Replace(expect, from, to);
  EXPECT_EQ(dir.Read("DREKO.CFG"), expect);
}

TEST(SoundRun, FailingCardSetUp) {
  TempDir dir;
  dir.Write("DREKO.CFG", SoundConfig("BlasterType = 9\r\n"));
  SetupRun r = RunSetup(dir.path(), {}, "Enter Enter Down Down Enter Enter snap=error Space snap=menu Escape Escape Enter");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(dir.Read("error.snap").find("Unsupported Sound Blaster type"), std::string::npos) << dir.Read("error.snap");
  EXPECT_NE(dir.Read("menu.snap").find("Current Sound FX Card ( None"), std::string::npos) << dir.Read("menu.snap");
  EXPECT_NE(dir.Read("DREKO.CFG").find("FXDevice = 13\r\n"), std::string::npos);
}

TEST(SoundRun, SoundTestHeardOnTheCapture) {
  TempDir dir;
  dir.Write("DREKO.CFG", SoundConfig("FXDevice = 9\r\n"));
  // Test Sound FX Card; each channel's voice plays out; leave without saving.
  SetupRun r = RunSetup(dir.path(), {},
                        "Enter Down Down Enter wait=2000 -LShift wait=2000 -LShift wait=2000 -LShift snap=back "
                        "Escape Escape Down Enter",
                        {"DREKO_AUDIO_OUT=capture.wav"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(dir.Read("back.snap").find("Test Digital Sound Device"), std::string::npos);
  Heard h = Listen(dir.File("capture.wav"));
  EXPECT_EQ(h.channels, 2);
  EXPECT_GT(h.both, kVoiceFrames / 2);
  EXPECT_GT(h.leftOnly, kVoiceFrames / 2);
  EXPECT_GT(h.rightOnly, kVoiceFrames / 2);
}

TEST(SoundRun, MusicTestPlaysTheSongOnce) {
  TempDir dir;
  dir.Write("DREKO.CFG", SoundConfig("MusicDevice = 4\r\n"));
  SetupRun r = RunSetup(dir.path(), {}, "Enter Down Down Down Enter snap=song wait=17000 -LShift snap=back Escape Escape "
                                        "Down Enter",
                        {"DREKO_AUDIO_OUT=capture.wav"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(dir.Read("song.snap").find("You should hear the Dreko Theme Song"), std::string::npos);
  EXPECT_NE(dir.Read("back.snap").find("Test Music Device"), std::string::npos);
  // Sixteen seconds of song and the wait's last second, at 44100 frames a
  // second.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plt::ReadWholeFile(dir.File("capture.wav"), &bytes));
  plt::AudioClip clip;
  const char* why = nullptr;
  ASSERT_TRUE(plt::ParseWave(bytes.data(), bytes.size(), &clip, &why)) << why;
  EXPECT_NEAR(double(clip.frames) / clip.rate, 17.0, 0.1);
}

TEST(SoundRun, RtsFilesThroughTheMenus) {
  TempDir dir;
  dir.Write("DREKO.CFG", SoundConfig("FXDevice = 9\r\n"));
  std::string voc(testvoc.begin(), testvoc.end());
  dir.Write("DREKO.RTS", MakeRtsFile({{"INFO", "about"}, {"VOICE", voc}}));
  dir.Write("OTHER.RTS", MakeRtsFile({{"INFO", "about"}, {"VOICE", "Cshort"}}).substr(0, 20));
  // RTS Setup: test the default file; pick the other one; test it; save.
  SetupRun r = RunSetup(dir.path(), {},
                        "Enter Up Enter Down Down Enter F1 F5 snap=test wait=2000 Escape "
                        "Up Enter Down Enter Down Enter snap=damaged Space snap=menu Escape Escape Escape Enter",
                        {"DREKO_TEXT_PRESENTER=none"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(dir.Read("test.snap").find("RTS Test Mode"), std::string::npos) << dir.Read("test.snap");
  EXPECT_NE(dir.Read("damaged.snap").find("RTS file .\\OTHER.RTS has a lump count of 2"), std::string::npos)
      << dir.Read("damaged.snap");
  EXPECT_NE(dir.Read("menu.snap").find("RTS File ( OTHER.RTS"), std::string::npos) << dir.Read("menu.snap");
  EXPECT_NE(dir.Read("DREKO.CFG").find("RTSName = \"OTHER.RTS\"\r\n"), std::string::npos);
}

}  // namespace
