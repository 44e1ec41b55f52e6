// The kit's sound archive: every descriptor names a sample that is there,
// the ids the game plays are found, the songs are MIDI files the player
// takes, and the maps' sound sprites name sounds of the archive.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "content/kit.h"
#include "platform/midi.h"
#include "src/asound.h"
#include "src/db.h"
#include "src/lib/inifile.h"
#include "src/lib/resource.h"
#include "src/sound.h"
#include "tests/support/build_paths.h"
#include "tests/support/kit_archive.h"

namespace {

using namespace content;

const std::string kContent = DREKO_CONTENT_DIR;

class SoundArchive : public ::testing::Test {
 protected:
  // gtest makes a new fixture object for each test, so the archive is opened afresh; a fatal
  // failure here skips the test body, which relies on an open archive.
  void SetUp() override {
    ResetGameArchive();  // the tests' heap
    sounds.Open((kContent + "/SOUNDS.RFF").c_str(), nullptr);
    ASSERT_GE(sounds.handle, 0) << "SOUNDS.RFF did not open";
  }
  const uint8_t* Data(DictEntry* h) { return static_cast<const uint8_t*>(sounds.Load(h)); }
  Resource sounds;
};

TEST_F(SoundArchive, EveryDescriptorNamesASampleThatIsThere) {
  int descriptors = 0;
  for (int32_t i = 0; i < sounds.count; i++) {
    DictEntry* h = &sounds.dict[i];
    // A type may fill its three bytes with no terminating zero, so the length is bounded at 3.
    if (std::string(h->type, strnlen(h->type, 3)) != "SFX") continue;
    descriptors++;
    SCOPED_TRACE(h->id);
    EXPECT_TRUE(h->flags & kDictId);
    // The size is settled before the record is decoded, and both checks are fatal because the
    // field checks below mean nothing without them.
    ASSERT_EQ(h->size, uint32_t(kSfxSize));
    SFX sfx;
    ASSERT_TRUE(sndReadSfx(Data(h), h->size, &sfx));
    EXPECT_GE(sfx.relVol, 1);
    EXPECT_LE(sfx.relVol, 255);
    EXPECT_GT(sfx.pitch, 0x8000);
    EXPECT_TRUE(sfx.format == 1 || sfx.format == 5);
    // Descriptor and sample are linked by name alone; raw is dereferenced below, so a missing
    // sample must stop the test.
    DictEntry* raw = sounds.Lookup(sfx.rawName, "RAW");
    ASSERT_NE(raw, nullptr) << sfx.rawName;
    EXPECT_GT(raw->size, 0u);
    // Either -1 or a position inside the sample: for a sample of 100 bytes, 0 to 99.
    EXPECT_TRUE(sfx.loopStart == -1 || (sfx.loopStart >= 0 && uint32_t(sfx.loopStart) < raw->size));
  }
  // Without a floor on the count, an archive with no SFX entries would pass the loop untested.
  EXPECT_GT(descriptors, 100);
}

TEST_F(SoundArchive, TheIdsTheGamePlaysAreFound) {
  const int32_t kIds[] = {kSoundDoorMotor, kSoundDoorStop, kSoundSwitch, kSoundWind, kSoundHum, kSoundLiftMotor,
                          201, 268, 300, 350, 385, 410, 431, 441, 451, 452, 454, 608, 609, 700, 701, 775, 777,
                          779, 780, 781, 782, 1000, 3062, 3313, 4400, 4409, 7000, 8002, 8003};
  // Descriptors are looked up by number here, the sample below by name.
  for (int32_t id : kIds) EXPECT_NE(sounds.Lookup(id, "SFX"), nullptr) << id;
  EXPECT_NE(sounds.Lookup("DMRADIO", "RAW"), nullptr);
  // Loops where the game loops them: the end-of-level sound and the ambience.
  for (int32_t id : {268, kSoundWind, kSoundHum}) {
    SFX sfx;
    ASSERT_TRUE(sndReadSfx(Data(sounds.Lookup(id, "SFX")), kSfxSize, &sfx));
    // The range check in the first test also takes -1; here the loop has to start at the very
    // beginning.
    EXPECT_EQ(sfx.loopStart, 0) << id;
  }
}

TEST_F(SoundArchive, SongsAreMidiFilesTheLevelsName) {
  IniFile ini((kContent + "/DREKO.INI").c_str());
  std::string song = ini.ReadString("E1M1", "Song", "");
  ASSERT_FALSE(song.empty());
  // The level's song is read from the INI file, so naming another song there moves these checks to
  // it.
  for (const std::string& name : {song, std::string("THEME")}) {
    SCOPED_TRACE(name);
    DictEntry* h = sounds.Lookup(name.c_str(), "MID");
    ASSERT_NE(h, nullptr);
    EXPECT_LE(h->size, uint32_t(kMaxSongSize));
    plt::MidiSong parsed;
    std::string error;
    ASSERT_TRUE(plt::ParseMidiSong(Data(h), h->size, &parsed, &error)) << error;
    EXPECT_GT(parsed.length, 60000000);  // more than a minute before it loops
    std::set<int> channels;
    // The low four bits of a MIDI channel status byte are the channel counted from 0: 0x99 gives
    // 9, where General MIDI puts percussion.
    for (const plt::MidiEvent& e : parsed.events) channels.insert(e.status & 0x0F);
    EXPECT_GE(channels.size(), 3u);
    EXPECT_TRUE(channels.count(9)) << "drums";
  }
}

TEST_F(SoundArchive, MapsNameSoundsOfTheArchive) {
  ASSERT_TRUE(OpenKitArchive());
  for (const char* map : {"E1M1", "E1M2", "DOORLIFT"}) {
    SCOPED_TRACE(map);
    int32_t x, y, z;
    int16_t angle, nSector;
    uint32_t crc;
    ASSERT_GT(dbReadMapFile(map, &x, &y, &z, &angle, &nSector, &crc), 0);
    int generators = 0;
    // Sprites of one status form a linked list through statusnextsprite; a negative index ends it.
    for (int n = statusfirstsprite[kStatAmbience]; n >= 0; n = statusnextsprite[n]) {
      generators++;
      // Fatal because the next line uses extra as an index into xsprite.
      ASSERT_GT(sprite[n].extra, 0);
      const XSprite& g = xsprite[sprite[n].extra];
      EXPECT_LT(g.param1(), g.param2());
      EXPECT_NE(sounds.Lookup(g.param3(), "SFX"), nullptr);
      EXPECT_TRUE(sprite[n].flags & 0x8000) << "hidden";
    }
    EXPECT_EQ(generators, 1);
    for (int n = 0; n < kMaxSprites; n++) {
      // Here the whole array is scanned for status 0 and type 709. Four parameters of each match
      // must be sound ids, where a generator above is checked for one, in param3.
      if (sprite[n].statnum != 0 || sprite[n].type != 709) continue;
      const XSprite& s = xsprite[sprite[n].extra];
      for (int32_t id : {s.param1(), s.param2(), s.param3(), s.param4()})
        EXPECT_NE(sounds.Lookup(id, "SFX"), nullptr) << id;
    }
  }
}

}  // namespace
