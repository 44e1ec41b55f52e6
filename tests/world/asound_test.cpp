/*
 * These tests play ambient generators and read the loudness back from the mixed output. A test
 * places generator sprites in the room, ambientInit ties them to channels, and the rig then runs
 * the game tick by tick. Finish hands over the captured mix, where Tick picks one sample and Level
 * says what it should be. The listener and the generators' records may change between ticks, and
 * the sound follows one tick later.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/asound.h"
#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/lib/resource.h"
#include "src/sound.h"
#include "tests/support/error_catcher.h"
#include "tests/support/sound_rig.h"
#include "tests/world/sound_world.h"

namespace {

class Ambience : public SoundWorld {
 protected:
  // A generator: full volume within `full`, silent from `silent` (in
  // sixteenths of map units, as the distance is measured), at x.
  int Generator(int32_t x, int32_t sound, int32_t full = 1000, int32_t silent = 3000, int32_t volume = 200,
                int32_t motion = 65536) {
    int n = AddTypedSprite(room, x, 0, 0, kStatAmbience, 0);
    // The extension record must be allocated before any setter runs, because all the generator's
    // settings live there and not in the sprite.
    XSprite* g = &xsprite[dbAllocXSprite(n)];
    g->param1(full);
    g->param2(silent);
    g->param3(sound);
    g->param4(volume);
    g->state(1);
    g->motion(motion);
    return n;
  }
  static XSprite* X(int n) { return &xsprite[sprite[n].extra]; }
};

constexpr int32_t kWind = 60;
constexpr int32_t kHum = 61;

// A steady +64 that loops as a whole.
std::vector<SoundRigSample> Samples() {
  std::vector<SoundRigSample> s = {{kWind, std::string(1000, char(0x80 + 64))},
                                   {kHum, std::string(1000, char(0x80 + 64))}};
  // Twenty distinct sounds, numbers 100 to 119, are enough to ask for more channels than there
  // are.
  for (int i = 0; i < 20; i++) s.push_back({100 + i, std::string(100, char(0x80 + 64))});
  s.push_back({90, std::string()});
  return s;
}

SoundRigOptions Captured() {
  SoundRigOptions o;
  o.capture = true;
  o.mixRate = 12000;  // 400 frames a tick
  return o;
}

// What the mix holds for a channel at volume v, full master volume.
int32_t Level(int32_t v) {
  // Volumes from 128 up gain one, so 255 scales as a full 256: Level(255) is 16384, Level(200) is
  // 12864 and Level(100) is 6400.
  v = std::min(v, 255);
  return (64 * 256 * (v + (v >> 7))) >> 8;
}

// The middle of the block of tick n.
int32_t Tick(const Heard& h, int n) { return h.left.at(size_t(400 * n + 200)); }

TEST_F(Ambience, VolumeFallsFromFullToSilentWithDistance) {
  SoundRig rig(Samples(), Captured());
  sfxSetListener(listener);
  Generator(16 * 2000, kWind);  // halfway between full and silent
  ambientInit();
  ASSERT_EQ(gAmbChannelCount, 1);
  rig.Ticks(1);                 // tick 0 mixes before the channel starts
  listener->x = 16 * 1500;      // within full volume
  rig.Ticks(1);
  // The generator sits at 2000, so the distance is now 4000, past the silent mark of 3000.
  listener->x = -16 * 2000;     // beyond silence
  rig.Ticks(1);
  listener->x = 0;
  rig.Ticks(2);
  Heard h = rig.Finish();
  // Each block is mixed before that tick's volume update, so a move is heard one tick late: the
  // listener moved before tick 1 is heard in tick 2.
  EXPECT_EQ(Tick(h, 0), 0);
  EXPECT_EQ(Tick(h, 1), Level(100));
  EXPECT_EQ(Tick(h, 2), Level(200));
  EXPECT_EQ(Tick(h, 3), 0);
  EXPECT_EQ(Tick(h, 4), Level(100));
  EXPECT_EQ(Tick(h, 4), h.right.at(400 * 4 + 200));
}

TEST_F(Ambience, GeneratorsOfOneSoundShareAChannelAndAdd) {
  SoundRig rig(Samples(), Captured());
  sfxSetListener(listener);
  int a = Generator(16 * 2000, kWind);
  int b = Generator(-16 * 2000, kWind);
  int c = Generator(16 * 2000, kHum, 1000, 3000, 200, 32768);  // half switched on
  int d = Generator(0, kWind, 1000, 3000, 255);
  X(d)->state(0);
  ambientInit();
  ASSERT_EQ(gAmbChannelCount, 2);
  // The owner field holds the channel number, and even the switched-off generator d gets its
  // sound's channel.
  EXPECT_EQ(sprite[a].owner, 0);
  EXPECT_EQ(sprite[b].owner, 0);
  EXPECT_EQ(sprite[c].owner, 1);
  EXPECT_EQ(sprite[d].owner, 0);
  rig.Ticks(2);
  X(d)->state(1);  // now it adds 255 more: the library stops at 255
  rig.Ticks(2);
  X(a)->state(0);
  X(b)->state(0);
  X(d)->state(0);
  X(c)->param2(500);  // below its first distance now: it is skipped
  rig.Ticks(2);
  int32_t voice = gAmbChannels[0].voice;
  EXPECT_EQ(FX_SoundActive(voice), 1);  // all off: the voice goes on at 0
  Heard h = rig.Finish();
  // Wind gets 100 from a and 100 from b. Hum gets 200, halved by distance and halved again by
  // motion 32768, which leaves 50.
  EXPECT_EQ(Tick(h, 1), Level(200) + Level(50));
  // Wind now sums to 100 + 100 + 255 = 455 and is held at 255, while hum stays at 50.
  EXPECT_EQ(Tick(h, 3), Level(255) + Level(50));
  EXPECT_EQ(Tick(h, 5), 0);
}

TEST_F(Ambience, SixteenSoundsAtMostAndTheRestStaySilent) {
  SoundRig rig(Samples());
  std::vector<int> g;
  for (int i = 0; i < 17; i++) g.push_back(Generator(100 * i, 100 + i));
  int empty = Generator(0, 90);  // no bytes
  int inverted = Generator(0, kWind, 3000, 1000);
  ambientInit();
  EXPECT_EQ(gAmbChannelCount, kMaxAmbChannels);
  // Channels are handed out in the order the generators were created, so the seventeenth is the
  // one left with -1.
  for (int i = 0; i < 16; i++) EXPECT_EQ(sprite[g[i]].owner, i);
  EXPECT_EQ(sprite[g[16]].owner, -1);
  EXPECT_EQ(sprite[empty].owner, -1);
  EXPECT_EQ(sprite[inverted].owner, -1);
  rig.Ticks(1);
  EXPECT_EQ(FX_SoundsPlaying(), kMaxAmbChannels);
  ambientStopAll();
  EXPECT_EQ(gAmbChannelCount, 0);
  EXPECT_EQ(FX_SoundsPlaying(), 0);
  // Stopping must also release the sample's lock, or the resource would stay pinned in memory.
  EXPECT_EQ(gSoundRes.Lookup(SoundRig::SampleName(100).c_str(), "RAW")->lockCount, 0);
}

TEST_F(Ambience, AMissingSoundEndsTheLevelStart) {
  std::string descriptor(kSfxSize, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(&descriptor[0]), 255);
  // Only the six letters are copied; the zero fill of the descriptor ends the name.
  std::memcpy(&descriptor[kSfxNameOffset], "NOSUCH", 6);
  SoundRigOptions options;
  options.entries = {{"77", "SFX", descriptor, kDictId, 77}};
  SoundRig rig(Samples(), options);
  {
    ErrorCatcher errors;
    int n = Generator(0, 76);
    ambientInit();
    EXPECT_EQ(errors.message(), "Missing sound #76 used in ambient sound generator " + std::to_string(n) + "\n");
  }
  // The world is rebuilt so the generator for sound 76 is gone; otherwise the second ambientInit
  // would meet it again.
  ClearWorld();
  dbResetWorld();
  room = AddSquareRoom(-65536, -65536, 131072, -65536, 65536);
  {
    ErrorCatcher errors;
    int n = Generator(0, 77);
    ambientInit();
    EXPECT_EQ(errors.message(),
              "Missing RAW sound 'NOSUCH' used in ambient sound generator " + std::to_string(n) + "\n");
  }
}

TEST_F(Ambience, WithoutAMixerTheChannelsTryEveryTick) {
  SoundRigOptions options;
  options.fxDevice = -1;
  SoundRig rig(Samples(), options);
  Generator(0, kWind);
  ambientInit();
  rig.Ticks(3);
  // Zero and negative both count as no voice, and the channel itself stays allocated.
  EXPECT_LE(gAmbChannels[0].voice, 0);
  EXPECT_EQ(gAmbChannelCount, 1);
}

}  // namespace
