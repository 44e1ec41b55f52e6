/*
 * Checks separate helpers: a shift-register random generator, a line reader over text in memory,
 * file name extensions, file transfers of a set length and memory sizes. Expected results are
 * literals, except that the generator is compared with the same algorithm worked out beside it.
 * Calls expected to end the process run in a child. The random seed and the memory override
 * outlive a test, so their tests put them back at the end.
 */
#include "src/lib/misc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

TEST(ShiftRandom, MatchesTheShiftRegister) {
  SetShiftRandomSeed(1);
  uint32_t ref = 1;
  for (int i = 0; i < 200; i++) {
    // Doubling in 64 bits keeps the bit that leaves the 32-bit register; when it is set, the
    // feedback value is mixed in and the low bit set.
    uint64_t doubled = uint64_t(ref) << 1;
    ref = uint32_t(doubled);
    if (doubled >> 32) {
      ref = (ref ^ 0x20000004u) | 1u;
    }
    int32_t v = ShiftRandom();
    ASSERT_EQ(v, int32_t(ref & 0x7FFF)) << i;
    ASSERT_LE(v, 32767);
    // From seed 1 a single bit moves up: 2, 4, and so on to 2 << 13 = 16384. One step later it
    // reaches bit 15, outside the 15 bits returned.
    if (i < 14) {
      EXPECT_EQ(v, 2 << i);
    }
  }
  SetShiftRandomSeed(1);
}

TEST(ReadLineFromBuffer, LinesLongLinesAndTheEnd) {
  const char* text = "ab\nlonger line here\nlast";
  const char* cur = text;
  char buf[8];
  ASSERT_NE(ReadLineFromBuffer(buf, sizeof buf, &cur), nullptr);
  EXPECT_STREQ(buf, "ab\n");
  const char* next = ReadLineFromBuffer(buf, sizeof buf, &cur);
  EXPECT_STREQ(buf, "longer ");  // 7 characters, the rest of the line skipped
  // The function returns the new position and stores the same pointer in the cursor.
  EXPECT_EQ(next, cur);
  EXPECT_STREQ(cur, "last");
  ASSERT_NE(ReadLineFromBuffer(buf, sizeof buf, &cur), nullptr);
  EXPECT_STREQ(buf, "last");
  // A last line without a line feed is still delivered; null comes on the call after it.
  EXPECT_EQ(ReadLineFromBuffer(buf, sizeof buf, &cur), nullptr);
  // A null cursor is treated like the end of the text.
  const char* none = nullptr;
  EXPECT_EQ(ReadLineFromBuffer(buf, sizeof buf, &none), nullptr);
}

TEST(ReadLineFromBuffer, LineFeedOnlyWhenItFits) {
  const char* text = "abcdefg\nx\n";
  const char* cur = text;
  char buf[8];
  // Seven characters and the terminator fill the buffer. The line feed is not stored but is
  // consumed, or the next call would return an empty line.
  ReadLineFromBuffer(buf, sizeof buf, &cur);
  EXPECT_STREQ(buf, "abcdefg");  // exactly n - 1: no room for the line feed
  EXPECT_STREQ(cur, "x\n");
  char tiny[1];
  // A buffer of one byte has room for the terminator alone, yet the line is still skipped.
  ReadLineFromBuffer(tiny, 1, &cur);
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(*cur, '\0');
}

struct ExtCase {
  const char* path;
  const char* ext;
  const char* replaced;
  const char* ensured;
};

TEST(Extensions, ReplaceAndEnsure) {
  // A dot in a directory name such as maps.d does not count as an extension. A new extension given
  // without a dot receives one. Ensuring leaves a name alone when it has any extension, even a
  // different one.
  const ExtCase cases[] = {
      {"GAME.RFF", ".RFS", "GAME.RFS", "GAME.RFF"},
      {"GAME", ".RFF", "GAME.RFF", "GAME.RFF"},
      {"e1m1.map", "vxl", "e1m1.vxl", "e1m1.map"},
      {"C:\\maps.d\\e1m1", ".MAP", "C:\\maps.d\\e1m1.MAP", "C:\\maps.d\\e1m1.MAP"},
      {"dir.x/name.old", ".new", "dir.x/name.new", "dir.x/name.old"},
  };
  for (const ExtCase& c : cases) {
    char buf[144];
    std::strcpy(buf, c.path);
    ReplaceExtension(buf, sizeof buf, c.ext);
    EXPECT_STREQ(buf, c.replaced) << c.path;
    // Both helpers edit the buffer in place, so the path is copied again before the second one.
    std::strcpy(buf, c.path);
    EnsureExtension(buf, sizeof buf, c.ext);
    EXPECT_STREQ(buf, c.ensured) << c.path;
  }
}

TEST(Extensions, ResultThatDoesNotFitIsRefused) {
  // Eight characters and the terminator fill the 9 bytes. With ".LONGER" the name would need 4 + 7
  // + 1 = 12.
  char buf[9] = "ABCD.MAP";
  ReplaceExtension(buf, sizeof buf, ".VXL");  // same length fits exactly
  EXPECT_STREQ(buf, "ABCD.VXL");
  ChildResult r = RunInChild([&] { ReplaceExtension(buf, sizeof buf, ".LONGER"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\misc("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Path too long"), std::string::npos) << r.out;
  char name[5] = "ABCD";
  r = RunInChild([&] { EnsureExtension(name, sizeof name, ".RFF"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_STREQ(name, "ABCD");
}

TEST(FileBytes, ExactLongerShorterMissing) {
  TempDir dir;
  dir.Write("DATA.BIN", "0123456789");
  char buf[16] = {};
  std::string upper = dir.File("DATA.BIN");
  std::string lower = dir.File("data.bin");
  EXPECT_TRUE(ReadFileBytes(upper.c_str(), buf, 10));
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  // Reading fewer bytes than the file holds succeeds, while asking for 11 of its 10 bytes fails.
  EXPECT_TRUE(ReadFileBytes(lower.c_str(), buf, 4));  // case-blind, longer file
  EXPECT_FALSE(ReadFileBytes(upper.c_str(), buf, 11));
  EXPECT_FALSE(ReadFileBytes(dir.File("NONE.BIN").c_str(), buf, 1));
  // A null buffer is a fatal error and not a false result, hence the child process.
  EXPECT_EQ(RunInChild([&] { ReadFileBytes(upper.c_str(), nullptr, 1); }).exitCode, 1);

  std::string out = dir.File("OUT.BIN");
  ASSERT_TRUE(WriteFileBytes(out.c_str(), "xyz", 3));
  EXPECT_EQ(dir.Read("OUT.BIN"), "xyz");
  // Writing does not create missing directories.
  EXPECT_FALSE(WriteFileBytes(dir.File("nodir/OUT.BIN").c_str(), "xyz", 3));
}

TEST(FileBytes, ExactTransfersThroughAHandle) {
  TempDir dir;
  std::string path = dir.File("H.BIN");
  int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Writing leaves the file position at 6, so it is moved back to 0 before the bytes are read.
  EXPECT_TRUE(WriteExact(fd, "abcdef", 6));
  ::lseek(fd, 0, SEEK_SET);
  char buf[8];
  EXPECT_TRUE(ReadExact(fd, buf, 6));
  // The position is now at the end, so even one byte cannot be delivered in full. A negative count
  // is refused too.
  EXPECT_FALSE(ReadExact(fd, buf, 1));
  EXPECT_FALSE(ReadExact(fd, buf, -1));
  ::close(fd);
}

TEST(MemoryFigures, FromTheFreeMemoryRecord) {
  plt::DpmiMemInfo info{};
  info.largestFreeBlock = 123456;
  info.maxLockedPages = 100;
  info.totalFreePages = 50;
  info.totalPhysicalPages = 2048;
  info.freeLinearPages = 300;
  plt::SetMemInfoOverride(&info);
  EXPECT_EQ(PhysicalMemorySize(), 2048 * 4096);
  EXPECT_EQ(FreeLinearSpace(), 300 * 4096);
  // The result comes from the 100 lockable pages, not from the 50 free ones; the free page count
  // matters below, where zero selects the block size.
  EXPECT_EQ(FreeMemorySize(), 100 * 4096);
  info.totalFreePages = 0;  // no page figures: the largest free block in bytes
  plt::SetMemInfoOverride(&info);
  EXPECT_EQ(FreeMemorySize(), 123456);
  info.totalPhysicalPages = 0xFFFFFFFFu;  // no 32-bit overflow
  plt::SetMemInfoOverride(&info);
  // The product is about 17.6 million million bytes, so the pages must be widened to 64 bits
  // before multiplying.
  EXPECT_EQ(PhysicalMemorySize(), int64_t(0xFFFFFFFFu) * 4096);
  // The override is removed before the local record goes out of scope.
  plt::SetMemInfoOverride(nullptr);
}

}  // namespace
