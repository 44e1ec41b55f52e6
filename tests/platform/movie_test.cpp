// The movie library: the DMV writer and decoder, the refusal of damaged
// files, the memory the decoder takes and gives back, and its pacing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "tests/support/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Frame i of a small test movie: bands that move, a block that stays, and
// runs long and short, so that every code is used.
Bytes Picture(int32_t w, int32_t h, int i) {
  Bytes p(size_t(w) * h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      // Bands are seven pixels wide and move left by one pixel a frame, and y % 3 makes
      // neighbouring rows differ. At x = 20, y = 4 the value is 20 / 7 * 16 + 1 = 33 in frame 0
      // and 21 / 7 * 16 + 1 = 49 in frame 1.
      uint8_t v = uint8_t((x + i) / 7 * 16 + y % 3);
      if (x < 10 && y < 10) v = 200;           // never changes
      if (y == h - 1) v = uint8_t(x * 37 + i);  // no two alike
      p[size_t(y) * w + x] = v;
    }
  return p;
}

// The shifts used here each alter every byte, so a palette taken from the wrong frame cannot
// match.
Bytes Palette(int shift) {
  Bytes p(768);
  for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t(i * 7 + shift);
  return p;
}

struct TestMovie {
  int32_t w = 80, h = 50, frames = 5;
  Bytes bytes;
  std::vector<Bytes> pictures;
};

// Palettes on frames 0 and 3.
TestMovie MakeMovie(uint32_t frameTime = 50000) {
  TestMovie m;
  plt::DmvWriter writer(m.w, m.h, frameTime);
  for (int i = 0; i < m.frames; i++) {
    m.pictures.push_back(Picture(m.w, m.h, i));
    Bytes pal = Palette(i);
    writer.AddFrame(m.pictures.back().data(), i == 0 || i == 3 ? pal.data() : nullptr);
  }
  m.bytes = writer.Finish();
  return m;
}

// Low byte first, as the movie file stores its numbers: 999 is written as E7 03.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// Makes the check value fit the changed bytes.
void Seal(Bytes& b) { Put32(b, b.size() - 4, plt::DmvCheckValue(b.data(), b.size() - 4)); }

std::string Write(const TempDir& dir, const Bytes& b, const char* name = "M.DMV") {
  dir.Write(name, std::string(b.begin(), b.end()));
  return dir.File(name);
}

// Counts what the decoder takes and gives back.
std::map<void*, uint32_t> gBlocks;
// Counts the requests still granted before Take starts to refuse; -1 refuses none. With 2, two
// calls succeed and bring it to 0, where it stays until a test sets it anew.
int gRefuseAfter = -1;
void* Take(uint32_t size) {
  if (gRefuseAfter == 0) return nullptr;
  if (gRefuseAfter > 0) gRefuseAfter--;
  void* p = plt::MovieHostMemory().allocate(size);
  gBlocks[p] = size;
  return p;
}
// A null pointer is ignored. Each block given back leaves the map, so an empty gBlocks means that
// everything taken has been returned.
void Give(void* p) {
  if (!p) return;
  gBlocks.erase(p);
  plt::MovieHostMemory().release(p);
}
const plt::MovieMemory kCounted{Take, Give};

uint32_t gNow = 0;
uint32_t TestClock() { return gNow; }

TEST(Movie, WrittenFramesDecodeAsTheyWere) {
  TestMovie m = MakeMovie();
  TempDir dir;
  std::string why;
  auto movie = plt::OpenMovie(Write(dir, m.bytes), kCounted, &why);
  ASSERT_TRUE(movie) << why;
  EXPECT_EQ(movie->Width(), m.w);
  EXPECT_EQ(movie->Height(), m.h);
  ASSERT_EQ(movie->FrameCount(), m.frames);
  for (int i = 0; i < m.frames; i++) {
    EXPECT_EQ(movie->Frame(), i);
    bool palette = i == 0 || i == 3;
    ASSERT_EQ(movie->FrameHasPalette(), palette) << i;
    if (palette) {
      EXPECT_EQ(std::memcmp(movie->Palette(), Palette(i).data(), 768), 0) << i;
    }
    // A frame can hold skip codes for pixels that stay the same, so the order of decoding matters:
    // a picture builds on the one before.
    movie->DecodeFrame();
    ASSERT_EQ(std::memcmp(movie->Pixels(), m.pictures[size_t(i)].data(), m.pictures[0].size()), 0) << i;
    movie->NextFrame();
  }
  // Close itself has to give back the memory: movie is still in scope at the check, so its
  // destructor has not run.
  movie->Close();
  EXPECT_TRUE(gBlocks.empty());
}

TEST(Movie, FramesThatStayTheSameCostNextToNothing) {
  plt::DmvWriter writer(320, 200, 66667);
  // Uncompressed, a frame would take 64000 bytes; the limit below allows about 1100.
  Bytes black(320 * 200, 0);
  writer.AddFrame(black.data(), Palette(0).data());
  for (int i = 0; i < 9; i++) writer.AddFrame(black.data(), nullptr);
  // Header, the palette, ten frames of skip codes, the check value.
  EXPECT_LT(writer.Finish().size(), 32u + 768 + 10 * 1100 + 4);
}

TEST(Movie, DamagedFilesAreRefusedWithWhatIsWrong) {
  const TestMovie m = MakeMovie();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  // Offset 805, the first code of frame 1: 32 header bytes, one byte of flags, 768 palette bytes
  // and a four-byte code length. In the header, the cases below change the version at 4, width at
  // 6, height at 8, frame count at 10 and frame time at 12.
  const size_t firstCodes = 32 + 1 + 768 + 4;
  // A case that calls Seal gets past the check value, so its own fault has to be found. The others
  // show the order of the checks: a wrong length is named before a wrong check value, and so is a
  // wrong first byte.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "too short"},
      {"cut in the magic", [](Bytes& b) { b.resize(3); }, "too short"},
      {"cut in the header", [](Bytes& b) { b.resize(20); }, "too short"},
      {"cut in a frame", [](Bytes& b) { b.resize(b.size() / 2); }, "header says"},
      {"one byte more", [](Bytes& b) { b.push_back(0); }, "header says"},
      {"a changed byte", [](Bytes& b) { b[b.size() / 2] ^= 0x10; }, "check value"},
      {"a changed check value", [](Bytes& b) { b.back() ^= 1; }, "check value"},
      {"not a movie", [](Bytes& b) { b[0] = 'X'; }, "not a movie"},
      {"a later version", [](Bytes& b) { Put16(b, 4, 2), Seal(b); }, "version 2"},
      {"no width", [](Bytes& b) { Put16(b, 6, 0), Seal(b); }, "picture size of 0 x 50"},
      {"too tall", [](Bytes& b) { Put16(b, 8, 1201), Seal(b); }, "picture size"},
      {"no frames", [](Bytes& b) { Put16(b, 10, 0), Seal(b); }, "no frames"},
      {"more frames than there are", [](Bytes& b) { Put16(b, 10, 6), Seal(b); }, "ends before frame 6"},
      {"fewer frames than there are", [](Bytes& b) { Put16(b, 10, 4), Seal(b); }, "after its last frame"},
      {"frame time too short", [](Bytes& b) { Put32(b, 12, 999), Seal(b); }, "frame time of 999"},
      {"header bytes unknown", [](Bytes& b) { b[31] = 1, Seal(b); }, "header bytes"},
      {"unknown frame flags", [](Bytes& b) { b[32] = 3, Seal(b); }, "unknown flags in frame 1"},
      {"first frame without palette",
       [](Bytes& b) {
         b.erase(b.begin() + 33, b.begin() + 33 + 768);
         b[32] = 0;
         // The length at 16 counts the frame data alone, without the 32-byte header and the 4-byte
         // check value, so it has to shrink with the palette gone.
         Put32(b, 16, uint32_t(b.size() - 36));
         Seal(b);
       },
       "no palette in its first frame"},
      {"codes longer than the file",
       [](Bytes& b) { Put32(b, firstCodes - 4, 0x7FFFFFFF), Seal(b); }, "ends inside the picture of frame 1"},
      {"a picture that does not fill its frame",
       [&](Bytes& b) { b[firstCodes] = 0xBF, Seal(b); }, "does not fill it"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Bytes b = m.bytes;
    c.damage(b);
    std::string why;
    auto movie = plt::OpenMovie(Write(dir, b), kCounted, &why);
    EXPECT_FALSE(movie) << c.name;
    EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
    EXPECT_TRUE(gBlocks.empty()) << c.name;
  }
  std::string why;
  EXPECT_FALSE(plt::OpenMovie(dir.File("NONE.DMV"), kCounted, &why));
  EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
}

TEST(Movie, EveryPicturePixelIsCheckedAgainstTheFrame) {
  // A literal run that goes one pixel past the picture.
  plt::DmvWriter writer(4, 1, 50000);
  Bytes pic = {1, 2, 3, 4};
  writer.AddFrame(pic.data(), Palette(0).data());
  Bytes b = writer.Finish();
  const size_t codes = 32 + 1 + 768 + 4;
  // Code 3 means four literals, so 4 means five. If the encoder had chosen another code, the edits
  // below would not make the picture one pixel too long.
  ASSERT_EQ(b[codes], 3);  // four literal bytes
  b[codes] = 4;
  b.insert(b.begin() + codes + 5, 9);
  Put32(b, codes - 4, 6);
  Put32(b, 16, uint32_t(b.size() - 36));
  Seal(b);
  TempDir dir;
  std::string why;
  EXPECT_FALSE(plt::OpenMovie(Write(dir, b), kCounted, &why));
  EXPECT_NE(why.find("does not fill it"), std::string::npos) << why;
}

TEST(Movie, NoMemoryIsNoMovieAndLeavesNothingTaken) {
  TestMovie m = MakeMovie();
  TempDir dir;
  std::string path = Write(dir, m.bytes);
  // Opening must fail at the first, the second and the third request alike, with the blocks
  // granted before that given back.
  for (int after : {0, 1, 2}) {
    gRefuseAfter = after;
    std::string why;
    EXPECT_FALSE(plt::OpenMovie(path, kCounted, &why)) << after;
    EXPECT_NE(why.find("memory"), std::string::npos) << why;
    EXPECT_TRUE(gBlocks.empty()) << after;
  }
  // The counter is global and stays at 0 after a refusal, so later tests would get no memory
  // without this.
  gRefuseAfter = -1;
}

TEST(Movie, FramesFallDueByTheClockFromOpening) {
  // 50 ms a frame: 51.2 clock counts.
  TestMovie m = MakeMovie(50000);
  TempDir dir;
  plt::MovieSetClock(TestClock);
  // Sixteen counts before the wrap: adding 50 gives 34, so a plain comparison of the clock with
  // the opening time would go wrong.
  gNow = 0xFFFFFFF0u;  // the counter wraps on the way
  std::string why;
  auto movie = plt::OpenMovie(Write(dir, m.bytes), kCounted, &why);
  ASSERT_TRUE(movie) << why;
  EXPECT_FALSE(movie->Wait());
  movie->DecodeFrame();
  movie->NextFrame();
  EXPECT_TRUE(movie->Wait());
  gNow += 50;
  EXPECT_TRUE(movie->Wait());
  // At 50 counts the frame due at 51.2 still waits, at 51 it does not: the fraction is dropped.
  gNow += 1;
  EXPECT_FALSE(movie->Wait());
  movie->DecodeFrame();
  // DecodeFrame alone, with no NextFrame, has moved the due time on to 102.4 counts, which 51 more
  // reach as 102.
  EXPECT_TRUE(movie->Wait());
  gNow += 51;
  EXPECT_FALSE(movie->Wait());
  plt::MovieSetClock(nullptr);
}

TEST(Movie, TheNullDecoderPlaysNothing) {
  TempDir dir;
  std::string why;
  // Eight bytes are fewer than a header, yet the complaint is about the kind of file: the first
  // bytes are judged before the header's length.
  EXPECT_FALSE(plt::OpenMovie(Write(dir, Bytes{'S', 'M', 'K', '2', 0, 0, 0, 0}), kCounted, &why));
  EXPECT_NE(why.find("not a movie this program can play"), std::string::npos) << why;
  plt::NullMovieDecoder null;
  EXPECT_FALSE(null.Open(dir.File("M.DMV"), kCounted, &why));
  EXPECT_EQ(null.FrameCount(), 0);
  EXPECT_FALSE(null.Wait());
}

}  // namespace
