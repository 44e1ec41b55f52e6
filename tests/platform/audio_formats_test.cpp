/*
 * Checks the WAVE and Creative Voice parsers on files built in memory, byte by byte. A builder
 * makes a good file as a string, a test changes it or assembles it from blocks, and the parser
 * gets the bytes along with a clip to fill and a slot for the reason of a refusal. The data of a
 * WAVE clip points into the given bytes, so the string has to outlive the checks on its clip. The
 * tables pair each fault with its wanted outcome: refused, or shortened to what is really there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/audio_formats.h"

namespace {

// Writes the low byte first, over bytes the string already has. It does not grow the string, so at
// + 1 must be below its size.
void Put16(std::string& s, size_t at, int v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, int(v & 0xFFFF));
  Put16(s, at + 2, int(v >> 16));
}

// 16-bit stereo at 22050 Hz, 4 frames, with a LIST chunk of odd length
// before the data.
std::string GoodWave() {
  // Offsets that the tests patch: 4 RIFF size, 16 format chunk length, 20 format tag, 22 channels,
  // 24 rate, 32 block size, 34 bits. LIST starts at 36, the data chunk at 48 and its sound at 56,
  // 72 bytes in all, so the RIFF size comes to 64.
  std::string w = "RIFF____WAVEfmt ";
  w += std::string(4 + 16, '\0');
  Put32(w, 16, 16);
  Put16(w, 20, 1);
  Put16(w, 22, 2);
  Put32(w, 24, 22050);
  Put32(w, 28, 22050 * 4);
  Put16(w, 32, 4);
  Put16(w, 34, 16);
  w += "LIST";
  // The length says 3 but 4 bytes follow, because an odd chunk is padded to an even size. A reader
  // that skips just 3 misses the data chunk by one byte. The count of 8 keeps the zero bytes in
  // the string.
  w += std::string("\x03\0\0\0abc\0", 8);
  w += "data";
  w += std::string(4, '\0');
  Put32(w, w.size() - 4, 16);
  for (int i = 0; i < 16; i++) w += char(i);
  Put32(w, 4, uint32_t(w.size() - 8));
  return w;
}

size_t DataOffset(const std::string& w) { return w.find("data") + 8; }

TEST(WaveFiles, ReadsPcmPastOtherChunks) {
  std::string w = GoodWave();
  plt::AudioClip clip;
  const char* why = nullptr;
  ASSERT_TRUE(plt::ParseWave(reinterpret_cast<const uint8_t*>(w.data()), w.size(), &clip, &why)) << why;
  EXPECT_EQ(clip.rate, 22050u);
  EXPECT_EQ(clip.bits, 16);
  EXPECT_EQ(clip.channels, 2);
  EXPECT_EQ(clip.frames, 4u);
  EXPECT_EQ(clip.data, reinterpret_cast<const uint8_t*>(w.data()) + DataOffset(w));
}

TEST(WaveFiles, EveryFaultIsRefusedOrCutToTheBytesGiven) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool ok;
    uint32_t frames;  // when ok
  };
  // Where bits or channels change, the block size changes with them (12-bit stereo 3, six 16-bit
  // channels 12), so only the named fault can cause the refusal. Losing 3 bytes leaves 13 of 16,
  // which is 3 whole frames. A RIFF size of 56 ends the file at 64, 8 bytes into the sound, which
  // is 2 frames. A LIST length of 0xFFFFFFFF plus its pad byte would come to 0 in a 32-bit sum.
  const Case cases[] = {
      {"not RIFF", [](std::string& w) { w[0] = 'X'; }, false, 0},
      {"not WAVE", [](std::string& w) { w[8] = 'X'; }, false, 0},
      {"too short", [](std::string& w) { w.resize(10); }, false, 0},
      {"format chunk past the end", [](std::string& w) { w.resize(30); }, false, 0},
      {"format chunk too small", [](std::string& w) { Put32(w, 16, 12); }, false, 0},
      {"not PCM", [](std::string& w) { Put16(w, 20, 3); }, false, 0},
      {"12-bit", [](std::string& w) { Put16(w, 34, 12); Put16(w, 32, 3); }, false, 0},
      {"six channels", [](std::string& w) { Put16(w, 22, 6); Put16(w, 32, 12); }, false, 0},
      {"block size wrong", [](std::string& w) { Put16(w, 32, 3); }, false, 0},
      {"rate zero", [](std::string& w) { Put32(w, 24, 0); }, false, 0},
      {"no data chunk", [](std::string& w) { w[w.find("data")] = 'x'; }, false, 0},
      {"data claims more than there is", [](std::string& w) { Put32(w, w.find("data") + 4, 0x7FFFFFF0); }, true, 4},
      {"data cut mid-frame", [](std::string& w) { w.resize(w.size() - 3); }, true, 3},
      {"data empty", [](std::string& w) { Put32(w, w.find("data") + 4, 0); }, false, 0},
      {"RIFF size shorter than the data", [](std::string& w) { Put32(w, 4, uint32_t(DataOffset(w) - 8 + 8)); }, true, 2},
      {"chunk length wraps", [](std::string& w) { Put32(w, w.find("LIST") + 4, 0xFFFFFFFF); }, false, 0},
  };
  for (const Case& c : cases) {
    std::string w = GoodWave();
    c.change(w);
    plt::AudioClip clip;
    const char* why = nullptr;
    bool ok = plt::ParseWave(reinterpret_cast<const uint8_t*>(w.data()), w.size(), &clip, &why);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (ok) {
      EXPECT_EQ(clip.frames, c.frames) << c.name;
      // Four bytes a frame is right for every accepted case, since none of them touches the 16-bit
      // stereo format.
      EXPECT_LE(clip.data + clip.frames * 4, reinterpret_cast<const uint8_t*>(w.data()) + w.size()) << c.name;
    } else {
      // why starts as null, so this shows that the refusal set a reason.
      EXPECT_NE(why, nullptr) << c.name;
    }
  }
}

std::string Voc(const std::string& blocks) {
  std::string v = "Creative Voice File\x1A";
  // The first two bytes are the header size, 26: the 20 bytes of text above and these 6. The
  // blocks start there.
  v += std::string("\x1A\x00\x0A\x01\x29\x11", 6);
  return v + blocks;
}

// The length takes three bytes, low byte first, and counts the body without this head of 4 bytes.
std::string Block(int type, const std::string& body) {
  std::string b(4, '\0');
  b[0] = char(type);
  b[1] = char(body.size() & 0xFF);
  b[2] = char((body.size() >> 8) & 0xFF);
  b[3] = char((body.size() >> 16) & 0xFF);
  return b + body;
}

// The sound body is joined from two literals because "\x00abcdef" would read the letters as more
// hex digits. Its 8 bytes are the time constant, the packing and 6 samples, hence 6 frames.
TEST(VoiceFiles, FirstSoundBlockAfterOthers) {
  // A text block, then 8-bit sound at time constant 165: 1000000 / 91 Hz.
  std::string v = Voc(Block(5, std::string("hi\0", 3)) + Block(1, std::string("\xA5\x00", 2) + "abcdef") +
                      std::string(1, '\0'));
  plt::AudioClip clip;
  const char* why = nullptr;
  ASSERT_TRUE(plt::ParseVoc(reinterpret_cast<const uint8_t*>(v.data()), v.size(), &clip, &why)) << why;
  EXPECT_EQ(clip.rate, 1000000u / 91);
  EXPECT_EQ(clip.frames, 6u);
  EXPECT_EQ(clip.bits, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(clip.data), 6), "abcdef");
}

TEST(VoiceFiles, FaultsAreRefused) {
  const std::string sound = Block(1, std::string("\xA5\x00", 2) + "abcdef");
  struct Case {
    const char* name;
    std::string file;
    bool ok;
  };
  // A sound block that lost 2 of its 6 samples is still accepted, but a block head with 3 of its 4
  // bytes is not. The type 9 body opens with 12 bytes: rate 0x5622 (22050), 16 bits, 2 channels,
  // then the codec. Codec 4 goes with 16 bits here; 0 does not.
  const Case cases[] = {
      {"no magic", "Creative Noise File\x1A" + std::string(6, '\0'), false},
      {"header size past the end", Voc("").replace(20, 2, "\xFF\x00"), false},
      {"only a terminator", Voc(std::string(1, '\0')), false},
      {"block head cut", Voc(sound.substr(0, 3)), false},
      {"packed data", Voc(Block(1, std::string("\xA5\x01", 2) + "abcd")), false},
      {"sound block cut short", Voc(sound.substr(0, sound.size() - 2)), true},
      {"type 9, 16-bit stereo",
       Voc(Block(9, std::string("\x22\x56\0\0\x10\x02\x04\0\0\0\0\0", 12) + std::string(8, 'x'))), true},
      {"type 9, codec mismatch",
       Voc(Block(9, std::string("\x22\x56\0\0\x10\x02\x00\0\0\0\0\0", 12) + std::string(8, 'x'))), false},
  };
  for (const Case& c : cases) {
    plt::AudioClip clip;
    const char* why = nullptr;
    EXPECT_EQ(plt::ParseVoc(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &clip, &why), c.ok)
        << c.name;
  }
}

}  // namespace
