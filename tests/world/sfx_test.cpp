#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio.h"
#include "src/lib/resource.h"
#include "src/sfx.h"
#include "src/sound.h"
#include "tests/support/child.h"
#include "tests/support/sound_rig.h"
#include "tests/world/sound_world.h"

namespace {

class Sound3D : public SoundWorld {};

constexpr int32_t kTone = 40;    // 22050 Hz, 2 seconds
constexpr int32_t kOther = 41;   // the same
constexpr int32_t kClick = 42;   // 64 bytes: ends within a tick
constexpr int32_t kTiny = 43;    // 5 bytes
constexpr int32_t kEmpty = 44;   // no bytes
constexpr int32_t kLoop = 45;    // loops from byte 10

std::vector<SoundRigSample> Samples() {
  return {{kTone, std::string(44100, char(0x90)), 255, 0x10000, 5},
          {kOther, std::string(44100, char(0x90)), 255, 0x10000, 5},
          {kClick, std::string(64, char(0x90))},
          {kTiny, std::string(5, char(0x90)), 255, 0x10000, 5},
          {kEmpty, std::string()},
          {kLoop, std::string(64, char(0x90)), 255, 0x10000, 1, 10}};
}

// A voice record at a place, for the ear computation alone.
struct Source {
  Voice3D v;
  Source(int32_t x, int32_t y, int32_t format = 5) {
    v.x = v.prevX = x;
    v.y = v.prevY = y;
    v.volume = 255;
    v.pitch = 22050;
    v.format = format;
  }
  EarMix Ears() {
    EarMix e;
    sfxCalcEars(v, &e);
    return e;
  }
};

TEST_F(Sound3D, EarsOfTheEdgeCases) {
  sfxSetListener(listener);
  struct Case {
    const char* name;
    int32_t x, y, format;
    int32_t leftVol, rightVol, leftSkip, rightSkip;
  };
  const Case cases[] = {
      // Distance 0 counts as 64: 255 x 80 / 64 = 318, less a sliver for the ears' angles.
      {"ahead at distance 0", 0, 0, 5, 317, 317, 0, 0},
      {"behind", -1000, 0, 5, 240, 240, 0, 0},
      // Left ear 43 units away (5 bytes of delay), right ear 129 (16).
      {"86 to the left", 0, -86, 5, 289, 268, 11, 0},
      {"86 to the left, slow format", 0, -86, 1, 289, 268, 5, 0},
      {"far ahead", 100000, 0, 5, 8, 8, 0, 0},  // 255 x 80 / (6250 / 4 + 6250 / 8)
  };
  for (const Case& c : cases) {
    EarMix e = Source(c.x, c.y, c.format).Ears();
    EXPECT_EQ(e.leftVol, c.leftVol) << c.name;
    EXPECT_EQ(e.rightVol, c.rightVol) << c.name;
    EXPECT_EQ(e.leftSkip, c.leftSkip) << c.name;
    EXPECT_EQ(e.rightSkip, c.rightSkip) << c.name;
    EXPECT_EQ(e.leftPitch, 22050) << c.name;
    EXPECT_EQ(e.rightPitch, 22050) << c.name;
  }
}

TEST_F(Sound3D, DopplerFromTheSourcesAndTheEarsMovement) {
  sfxSetListener(listener);
  Source away(10000, 0);
  away.v.prevX = 10000 - kSoundSpeed;  // away at the speed of sound
  EXPECT_EQ(away.Ears().leftPitch, 11025);
  EXPECT_EQ(away.Ears().rightPitch, 11025);
  Source toward(10000, 0);
  toward.v.prevX = 12000;
  EXPECT_EQ(toward.Ears().leftPitch, int32_t(int64_t(22050) * 5853 / (5853 - 2000)));
  // A sprite slot that jumps a whole speed of sound toward the listener.
  Source jump(100, 0);
  jump.v.prevX = 100 + 6000;
  EXPECT_EQ(jump.Ears().leftPitch, 22050 * 5853);
  // The listener walks toward a still source: both ears move 100 a tick.
  listener->x = 100;
  sfxUpdate3D();
  Source still(10000, 0);
  EXPECT_EQ(still.Ears().leftPitch, int32_t(int64_t(22050) * (5853 + 100) / 5853));
  EXPECT_EQ(still.Ears().rightPitch, still.Ears().leftPitch);
  sfxUpdate3D();  // standing again
  EXPECT_EQ(still.Ears().leftPitch, 22050);
}

TEST_F(Sound3D, TwoVoicesWithDopplerOneWithout) {
  SoundRig rig(Samples());
  sfxSetListener(listener);
  sfxStartAtPoint(1000, 0, 0, kTone, room);
  ASSERT_EQ(gVoiceCount, 1);
  EXPECT_GT(rig.Voice(0).left, 0);
  EXPECT_GT(rig.Voice(0).right, 0);
  EXPECT_EQ(rig.Voice(0).sector, room);
  EXPECT_EQ(rig.Voice(0).pitch, 22050);
  EXPECT_EQ(FX_SoundsPlaying(), 2);
  Doppler = 0;
  sfxStartAtPoint(1000, 0, 0, kTone, room);
  EXPECT_GT(rig.Voice(1).left, 0);
  EXPECT_EQ(rig.Voice(1).right, 0);
  EXPECT_EQ(FX_SoundsPlaying(), 3);
  Doppler = 1;
}

TEST_F(Sound3D, ShortAndEmptySamples) {
  SoundRig rig(Samples());
  sfxSetListener(listener);
  // The left ear's 11 bytes of skip are more than the sample holds.
  sfxStartAtPoint(0, -86, 0, kTiny, room);
  ASSERT_EQ(gVoiceCount, 1);
  EXPECT_GT(rig.Voice(0).left, 0);
  sfxStartAtPoint(0, 0, 0, kEmpty, room);
  sfxStartOnSprite(Sprite(0, 0), kEmpty, -1, 0);
  sfxStartOnSprite(nullptr, kTone, -1, 0);
  sfxStartOnSprite(Sprite(0, 0), -5, -1, 0);
  sfxStartAtPoint(0, 0, 0, 9999, room);  // no such sound
  EXPECT_EQ(gVoiceCount, 1);
  rig.Ticks(1);  // what is left of the tiny sample is soon heard
  EXPECT_EQ(gVoiceCount, 0);
}

TEST_F(Sound3D, ANegativeIdAtAPointIsFatalEvenWithoutADevice) {
  ChildResult r = RunInChild([&] {
    SoundRigOptions options;
    options.fxDevice = -1;
    SoundRig rig(Samples(), options);
    sfxStartAtPoint(0, 0, 0, -1, room);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\sfx.cpp("), std::string::npos);
  EXPECT_NE(r.out.find("): Invalid sound ID"), std::string::npos);
}

TEST_F(Sound3D, FlagsDecideWhatARunningVoiceOfTheChannelDoes) {
  SoundRig rig(Samples());
  SpriteRec* s = Sprite(500, 0);
  SpriteRec* t = Sprite(-500, 0);
  sfxStartOnSprite(s, kTone, 3, 2);
  ASSERT_EQ(gVoiceCount, 1);
  const Voice3D* record = gVoiceTable[0];
  int32_t left = record->left, right = record->right;
  sfxStartOnSprite(s, kTone, 3, 2);  // the same sound keeps playing
  EXPECT_EQ(gVoiceCount, 1);
  EXPECT_EQ(record->left, left);
  EXPECT_EQ(record->right, right);
  sfxStartOnSprite(s, kOther, 3, 2);  // another sound takes its place
  EXPECT_EQ(gVoiceCount, 1);
  EXPECT_EQ(record->soundId, kOther);
  EXPECT_EQ(FX_SoundActive(left), 0);
  EXPECT_EQ(FX_SoundActive(right), 0);
  EXPECT_GT(record->left, right);
  sfxStartOnSprite(s, kTone, 3, 4);  // any running voice keeps playing
  EXPECT_EQ(record->soundId, kOther);
  sfxStartOnSprite(t, kTone, 3, 0);  // another sprite: a voice of its own
  EXPECT_EQ(gVoiceCount, 2);
  sfxStartOnSprite(t, kOther, 3, 1);  // any sprite: the first on channel 3
  EXPECT_EQ(gVoiceCount, 2);
  EXPECT_EQ(record->sprite, t);
  EXPECT_EQ(record->soundId, kOther);
  EXPECT_EQ(FX_SoundsPlaying(), 4);
}

TEST_F(Sound3D, LoopingNeedsAChannel) {
  SoundRig rig(Samples());
  SpriteRec* s = Sprite(500, 0);
  sfxStartOnSprite(s, kLoop, -1, 0);
  sfxStartOnSprite(s, kLoop, 0, 0);
  ASSERT_EQ(gVoiceCount, 2);
  EXPECT_EQ(rig.Voice(0).sprite, nullptr);
  EXPECT_EQ(rig.Voice(0).channel, -1);
  EXPECT_EQ(rig.Voice(1).sprite, s);
  rig.Ticks(10);
  ASSERT_EQ(gVoiceCount, 1);
  EXPECT_EQ(rig.Voice(0).sprite, s);
  sfxStopSpriteSound(s, 0, kLoop);
  EXPECT_EQ(gVoiceCount, 0);
  EXPECT_EQ(FX_SoundsPlaying(), 0);
}

TEST_F(Sound3D, StopTakesOnlyTheLastMatchAndStopAllTakesEverySoundOfTheSprite) {
  SoundRig rig(Samples());
  SpriteRec* s = Sprite(500, 0);
  SpriteRec* t = Sprite(-500, 0);
  sfxStartOnSprite(s, kTone, 1, 0);
  sfxStartOnSprite(s, kTone, 2, 0);
  sfxStartOnSprite(s, kOther, -1, 0);  // unbound: no stop of one sound finds it
  sfxStartOnSprite(t, kTone, 1, 0);
  sfxStopSpriteSound(s, -1, kOther);
  EXPECT_EQ(gVoiceCount, 4);
  sfxStopSpriteSound(s, -1, kTone);
  ASSERT_EQ(gVoiceCount, 3);
  // The last one took the stopped one's place.
  EXPECT_EQ(rig.VoiceIds(), (std::vector<int32_t>{kTone, kTone, kOther}));
  EXPECT_EQ(rig.Voice(0).channel, 1);
  EXPECT_EQ(rig.Voice(0).sprite, s);
  EXPECT_EQ(rig.Voice(1).sprite, t);
  sfxStopAllSpriteSounds(s);
  ASSERT_EQ(gVoiceCount, 1);
  EXPECT_EQ(rig.Voice(0).sprite, t);
  EXPECT_EQ(gSoundRes.Lookup(SoundRig::SampleName(kOther).c_str(), "RAW")->lockCount, 0);
  EXPECT_EQ(gSoundRes.Lookup(SoundRig::SampleName(kTone).c_str(), "RAW")->lockCount, 1);
}

TEST_F(Sound3D, RemovingARecordMovesNoOtherRecord) {
  SoundRig rig(Samples());
  SpriteRec* a = Sprite(100, 0);
  SpriteRec* b = Sprite(200, 0);
  SpriteRec* c = Sprite(300, 0);
  sfxStartOnSprite(a, kTone, 1, 0);
  sfxStartOnSprite(b, kTone, 1, 0);
  sfxStartOnSprite(c, kClick, 1, 0);
  Voice3D* ra = gVoiceTable[0];
  Voice3D* rb = gVoiceTable[1];
  Voice3D* rc = gVoiceTable[2];
  sfxStopSpriteSound(b, -1, -1);
  ASSERT_EQ(gVoiceCount, 2);
  EXPECT_EQ(gVoiceTable[0], ra);
  EXPECT_EQ(gVoiceTable[1], rc);
  EXPECT_EQ(gVoiceTable[2], rb);
  EXPECT_EQ(rc->sprite, c);
  // The mixer still finds c's handles where they were.
  sndReleaseChannels();
  EXPECT_EQ(gVoiceCount, 2);
  EXPECT_LE(rc->left, 0);
  EXPECT_LE(rc->right, 0);
  EXPECT_GT(ra->left, 0);
  sfxUpdate3D();
  EXPECT_EQ(gVoiceCount, 1);
  EXPECT_EQ(gVoiceTable[0], ra);
}

TEST_F(Sound3D, BoundSoundsFollowTheirSpriteAndEndedOnesGo) {
  SoundRig rig(Samples());
  SpriteRec* s = Sprite(500, 0);
  sfxStartOnSprite(s, kTone, 1, 0);
  sfxStartOnSprite(s, kClick, -1, 0);
  s->x = 800;
  s->y = 40;
  rig.Ticks(1);
  ASSERT_EQ(gVoiceCount, 1);
  EXPECT_EQ(rig.Voice(0).x, 800);
  EXPECT_EQ(rig.Voice(0).y, 40);
  EXPECT_EQ(rig.Voice(0).prevX, 500);
  EXPECT_EQ(gSoundRes.Lookup(SoundRig::SampleName(kClick).c_str(), "RAW")->lockCount, 0);
}

TEST_F(Sound3D, NoMoreThan256Sounds) {
  SoundRig rig(Samples());
  for (int i = 0; i < 260; i++) sfxStartAtPoint(i, 0, 0, kTone, room);
  EXPECT_EQ(gVoiceCount, kMaxVoices3D);
  sfxStopAll();
  EXPECT_EQ(gVoiceCount, 0);
  EXPECT_EQ(gSoundRes.Lookup(SoundRig::SampleName(kTone).c_str(), "RAW")->lockCount, 0);
}

TEST_F(Sound3D, WithoutADeviceNothingStarts) {
  SoundRigOptions options;
  options.fxDevice = -1;
  SoundRig rig(Samples(), options);
  sfxStartAtPoint(0, 0, 0, kTone, room);
  sfxStartOnSprite(Sprite(0, 0), kTone, 1, 0);
  EXPECT_EQ(gVoiceCount, 0);
}

// A bound sound moves between the ears as its sprite goes round the
// listener, with and without Doppler (two voices or one).
TEST_F(Sound3D, ARunningSoundMovesBetweenTheEars) {
  for (uint8_t doppler : {uint8_t(1), uint8_t(0)}) {
    SoundRigOptions options;
    options.capture = true;
    options.mixRate = 12000;  // 400 frames a tick
    const std::vector<SoundRigSample> steady = {{kTone, std::string(44100, char(0x80 + 64)), 255, 0x10000, 5}};
    SoundRig rig(steady, options);
    Doppler = doppler;
    sfxSetListener(listener);
    listener->angle = 0;
    SpriteRec* s = Sprite(10000, 0);  // ahead
    sfxStartOnSprite(s, kTone, 1, 0);
    rig.Ticks(2);
    s->x = 0;
    s->y = -10000;  // to the left
    rig.Ticks(2);
    s->y = 10000;  // to the right
    rig.Ticks(2);
    listener->angle = 512;  // turned to face it
    rig.Ticks(2);
    Heard h = rig.Finish();
    ASSERT_GE(h.left.size(), size_t(400 * 8)) << int(doppler);
    auto at = [&](const std::vector<int32_t>& ch, int tick) { return ch.at(size_t(400 * tick + 200)); };
    const char* what = doppler ? "two voices" : "one voice";
    EXPECT_GT(at(h.left, 1), 0) << what;
    EXPECT_EQ(at(h.left, 1), at(h.right, 1)) << what << ": ahead, both ears alike";
    EXPECT_GT(at(h.left, 3), at(h.right, 3)) << what << ": on the left";
    EXPECT_LT(at(h.left, 5), at(h.right, 5)) << what << ": on the right";
    EXPECT_EQ(at(h.left, 7), at(h.right, 7)) << what << ": ahead again";
    EXPECT_EQ(at(h.left, 3), at(h.right, 5)) << what << ": the sides mirror";
  }
  Doppler = 1;
}

// A sound going straight away is lowered alike in both ears, tick after
// tick: its sample changes sign halfway, and both ears reach the change on
// the same frame.
TEST_F(Sound3D, DopplerFollowsAMovingSoundInBothEars) {
  SoundRigOptions options;
  options.capture = true;
  options.mixRate = 12000;  // 400 frames a tick
  const std::vector<SoundRigSample> halves = {
      {kTone, std::string(22050, char(0x80 + 64)) + std::string(22050, char(0x80 - 64)), 255, 0x10000, 5}};
  SoundRig rig(halves, options);
  sfxSetListener(listener);
  SpriteRec* s = Sprite(10000, 0);
  sfxStartOnSprite(s, kTone, 1, 0);
  for (int t = 0; t < 45; t++) {
    s->x += 600;  // the pitch drops by about a tenth
    rig.Ticks(1);
  }
  Heard h = rig.Finish();
  ASSERT_GE(h.left.size(), size_t(400 * 45));
  auto at = [&](const std::vector<int32_t>& ch, int tick) { return ch.at(size_t(400 * tick + 200)); };
  EXPECT_GT(at(h.right, 2), 0);
  EXPECT_LT(at(h.right, 44), 0) << "the second half is reached";
  for (int t = 2; t < 45; t++) EXPECT_EQ(at(h.left, t), at(h.right, t)) << "tick " << t;
}

// A sample of one byte is still a sound, at a point and on a sprite.
TEST_F(Sound3D, OneByteSamplesPlay) {
  SoundRig rig(std::vector<SoundRigSample>{{kTone, std::string(1, char(0x90)), 255, 0x10000, 5}});
  sfxSetListener(listener);
  sfxStartAtPoint(100, 0, 0, kTone, room);
  sfxStartOnSprite(Sprite(100, 0), kTone, 1, 0);
  sfxStartOnSprite(Sprite(100, 0), kTone, -1, 0);
  EXPECT_EQ(gVoiceCount, 3);
}

}  // namespace
