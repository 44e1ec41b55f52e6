// The RTS file reader: good files, and every field of a bad one caught
// before anything is read from it.
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_formats.h"
#include "setup/rts.h"
#include "src/lib/file_lib.h"
#include "src/lib/util_lib.h"
#include "tests/setup/rts_files.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"

namespace {

// Turns a fatal error into an exception, so that a test can read the message and go on.
void Throw(const char* message) { throw std::runtime_error(message); }

class RtsTest : public ::testing::Test {
 protected:
  void SetUp() override { utilSetErrorHook(Throw); }
  // Also runs after a failed assertion, so a file left open by InitError is closed before the next
  // test. Tests that shut down themselves make this a second call, which RTS_Shutdown has to bear.
  void TearDown() override {
    RTS_Shutdown();
    utilSetErrorHook(nullptr);
  }
  // The message of the fatal error that opening the file gives, or "".
  std::string InitError(const std::string& bytes) {
    dir_.Write("TEST.RTS", bytes);
    try {
      RTS_Init(dir_.File("TEST.RTS").c_str());
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
  // A body that raises no error gives "", so comparing with an expected message also fails when
  // nothing was thrown.
  static std::string Message(const std::function<void()>& body) {
    try {
      body();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
  TempDir dir_;
};

TEST_F(RtsTest, SoundsOfAGoodFile) {
  std::vector<RtsLump> lumps = {{"RTSINFO", "about"}, {"HELLO", "Creative voice"}, {"BYE", "RIFF wave"}};
  ASSERT_EQ(InitError(MakeRtsFile(lumps)), "");
  EXPECT_EQ(numlumps, 3);
  // The literal has 5 letters, 2 written zeros and its own terminator: the 8 bytes of the name
  // field.
  EXPECT_EQ(std::memcmp(lumpinfo[1].name, "HELLO\0\0", 8), 0);
  // Sound n is lump n + 1, because lump 0 holds information and no sound. Sound 0 is therefore
  // HELLO, with 14 bytes.
  EXPECT_EQ(RTS_SoundLength(0), 14);
  EXPECT_EQ(RTS_SoundLength(1), 9);
  EXPECT_EQ(std::string(static_cast<char*>(RTS_GetSound(0)), 14), "Creative voice");
  EXPECT_EQ(std::string(static_cast<char*>(RTS_GetSound(1)), 9), "RIFF wave");
  // Sound 2 would be a fourth lump.
  EXPECT_EQ(Message([] { RTS_GetSound(2); }), "RTS_GetSound: 2 >= numlumps");
  EXPECT_EQ(Message([] { RTS_GetSound(-2); }), "RTS_GetSound: -2 < 0\n");
  EXPECT_EQ(Message([] { RTS_SoundLength(2); }), "RTS_SoundLength: 2 >= numlumps");
  // RTS_ReadLump takes a lump number, so 3 is the first one past the end here. The null buffer is
  // harmless as long as the range is checked before reading.
  EXPECT_EQ(Message([] { RTS_ReadLump(3, nullptr); }), "RTS_ReadLump: 3 >= numlumps");
  EXPECT_EQ(Message([] { RTS_ReadLump(-1, nullptr); }), "RTS_ReadLump: -1 < 0");
  RTS_Shutdown();
  EXPECT_EQ(numlumps, 0);
  EXPECT_EQ(lumpcache, nullptr);
}

// A global, because the replacement read is a plain function with no state of its own.
int gReads = 0;
int64_t CountedRead(int fd, void* buffer, size_t count) {
  gReads++;
  return fileDefaultSysCalls().read(fd, buffer, count);
}

TEST_F(RtsTest, ASoundIsReadOnce) {
  ASSERT_EQ(InitError(MakeRtsFile({{"", ""}, {"A", "Cxyz"}})), "");
  FileSysCalls calls = fileDefaultSysCalls();
  calls.read = CountedRead;
  FileSysCalls old = fileSetSysCalls(calls);
  // The file is already open, so reads of its header and directory are not counted, only those
  // made for the sound.
  gReads = 0;
  void* first = RTS_GetSound(0);
  int afterFirst = gReads;
  void* again = RTS_GetSound(0);
  // The calls are shared by the whole process, so the old ones go back before anything is checked.
  fileSetSysCalls(old);
  // Shows that the counter is really in the path; without it the next check would also hold as 0
  // == 0.
  EXPECT_GE(afterFirst, 1);
  EXPECT_EQ(gReads, afterFirst);
  EXPECT_EQ(first, again);
}

TEST_F(RtsTest, DamagedFiles) {
  std::string good = MakeRtsFile({{"INFO", "i"}, {"ONE", "Cvoc"}, {"TWO", "RIFF"}});
  // Patches one little-endian 32-bit field in a copy, so each case has a single fault and the good
  // bytes stay as they were.
  auto with = [&](size_t at, int32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = char(uint32_t(value) >> (8 * i));
    return bytes;
  };
  // The data takes 1 + 4 + 4 = 9 bytes after the 12-byte header, so the directory starts at 21 and
  // the file ends at 21 + 48 = 69. Entry n is at 21 + 16 * n, its position first and its size 4
  // bytes later.
  const int32_t dir = int32_t(good.size()) - 3 * 16;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"bad magic", "PWAD" + good.substr(4), "doesn't have IWAD id"},
      {"too short", "IWA", "too short to hold its header"},
      {"negative count", with(4, -1), "lump count of -1"},
      {"huge count", with(4, 0x7FFFFFFF), "lump count of 2147483647"},
      {"one lump more than the file holds", with(4, 4), "lump count of 4"},
      {"no lumps", with(4, 0), "RTS_Init: no files found"},
      {"negative directory", with(8, -16), "directory outside the file"},
      {"directory past the end", with(8, dir + 1), "directory outside the file"},
      {"lump past the end", with(size_t(dir) + 16 + 4, 1000), "lump 1 lies outside the file"},
      {"negative position", with(size_t(dir) + 32, -4), "lump 2 lies outside the file"},
      {"negative size", with(size_t(dir) + 32 + 4, -4), "lump 2 lies outside the file"},
      {"position and size overflow", with(size_t(dir) + 32, 0x7FFFFFF0), "lump 2 lies outside the file"},
      {"empty sound", with(size_t(dir) + 16 + 4, 0), "lump 1 is empty"},
  };
  for (const Case& c : cases) {
    std::string message = InitError(c.bytes);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    // The message for a file without lumps does not name the file; the others must.
    if (std::string(c.message).find("RTS_Init") == std::string::npos) {
      EXPECT_NE(message.find("TEST.RTS"), std::string::npos) << c.name << ": " << message;
    }
    RTS_Shutdown();
    // The check that ends nothing finds the same fault.
    std::string fault;
    // TEST.RTS still holds this case's bytes, written by InitError.
    EXPECT_FALSE(RTS_CheckFile(dir_.File("TEST.RTS").c_str(), &fault)) << c.name;
    EXPECT_EQ(fault, message) << c.name;
  }
  std::string fault;
  // good.RTS is written only on the next line, so it is missing here. The call must stay left of
  // the &&, since it fills the fault that is then searched.
  EXPECT_TRUE(RTS_CheckFile(dir_.File("good.RTS").c_str(), &fault) == false && fault.find("not found") != std::string::npos);
  dir_.Write("good.RTS", good);
  EXPECT_TRUE(RTS_CheckFile(dir_.File("good.RTS").c_str(), &fault)) << fault;
  // Only lump 0: the file opens, no sound plays.
  ASSERT_EQ(InitError(MakeRtsFile({{"ONLY", "x"}})), "");
  EXPECT_EQ(Message([] { RTS_GetSound(0); }), "RTS_GetSound: 0 >= numlumps");
  // An empty lump 0 is a marker, no fault.
  RTS_Shutdown();
  EXPECT_EQ(InitError(MakeRtsFile({{"", ""}, {"A", "C"}})), "");
}

}  // namespace

namespace {

// The sample kit's file: every sound opens and parses as what its first byte
// says it is.
TEST(SampleRtsFile, EverySoundPlays) {
  std::string path = std::string(DREKO_CONTENT_DIR) + "/DREKO.RTS";
  std::string fault;
  // No error hook is set in this test, so a bad file is reported here, before RTS_Init makes it a
  // fatal error.
  ASSERT_TRUE(RTS_CheckFile(path.c_str(), &fault)) << fault;
  RTS_Init(path.c_str());
  EXPECT_EQ(numlumps, 5);
  for (int32_t n = 0; n + 1 < numlumps; n++) {
    auto* data = static_cast<const uint8_t*>(RTS_GetSound(n));
    size_t size = size_t(RTS_SoundLength(n));
    plt::AudioClip clip;
    const char* why = nullptr;
    // Anything that does not start with 'C' goes to the wave parser, so an unknown format fails
    // there with its reason.
    bool parsed = data[0] == 'C' ? plt::ParseVoc(data, size, &clip, &why) : plt::ParseWave(data, size, &clip, &why);
    EXPECT_TRUE(parsed) << n << ": " << (why ? why : "");
    EXPECT_GT(clip.frames, 1000u) << n;
  }
  RTS_Shutdown();
}

}  // namespace
