/*
 * Exercises the general helpers: command line lookup, number parsing, byte order, fatal errors,
 * checked memory and sorting. Calls that end the program run in a child process, so the test can
 * compare the exit code and the exact output. The command line is global state, which the Args
 * guard sets up and clears again around each check.
 */
#include "src/lib/util_lib.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/args.h"
#include "tests/support/child.h"
#include "tests/support/command_line.h"

namespace {

// Holds a command line for the length of a scope; the destructor empties it, so no words leak into
// the next check.
struct Args {
  explicit Args(std::vector<std::string> words) { SetCommandLine(std::move(words)); }
  ~Args() { plt::SetArgs(0, nullptr); }
};

TEST(UtilLib, CheckParmFindsFirstPieceCaseBlind) {
  // The result is the index of the matching word, and 0 means not found, since word 0 is the
  // program. A backslash ends the compared piece, so "-map\x" matches; a colon does not, and
  // "maps" is not cut to fit.
  struct Case {
    const char* word;
    int expected;
  } cases[] = {{"-MAP", 1}, {"/map", 1}, {"map", 1}, {"-map\\x", 1}, {"map:foo", 0}, {"maps", 0}};
  for (const auto& c : cases) {
    Args a({"prog", c.word});
    EXPECT_EQ(CheckParm("map"), c.expected) << c.word;
  }
  Args a({"prog", "a", "b", "-Map"});
  EXPECT_EQ(CheckParm("map"), 3);
}

TEST(UtilLib, CheckParmSurvivesOverlongWords) {
  // The long word must neither match nor stop the search, which goes on to word 2.
  Args a({"prog", std::string(300, 'm'), "-map"});
  EXPECT_EQ(CheckParm("map"), 2);
}

TEST(UtilLib, ParseNum) {
  EXPECT_EQ(ParseNum("$1F"), 31);
  EXPECT_EQ(ParseNum("0x1F"), 31);
  // The hex prefix is case-sensitive: with a capital X the result is 0 and not 31.
  EXPECT_EQ(ParseNum("0X1F"), 0);
  EXPECT_EQ(ParseNum("-12"), -12);
  // All 32 bits are set, which reads as -1 in a signed result.
  EXPECT_EQ(ParseHex("ffffffff"), -1);
}

TEST(UtilLib, ParseHexBadDigitIsFatal) {
  ChildResult r = RunInChild([] { ParseHex("12g4"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Bad hex number: 12g4\n");
}

// What the text brings is shown, not passed to the terminal.
TEST(UtilLib, ErrorShowsControlBytes) {
  ChildResult r = RunInChild([] { ParseHex("1\x1b[2J\a"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Bad hex number: 1\\x1b[2J\\x07\n");
}

// The Moto functions swap the bytes and the Intel ones return the value unchanged, which is right
// for a little-endian machine.
TEST(UtilLib, ByteOrder) {
  EXPECT_EQ(MotoShort(0x1234), 0x3412);
  EXPECT_EQ(MotoLong(0x12345678), 0x78563412);
  EXPECT_EQ(IntelLong(0x12345678), 0x12345678);
  EXPECT_EQ(IntelShort(0x1234), 0x1234);
}

// The outer error runs the shutdown function, whose own error must return instead of starting a
// second shutdown. The outer message is then printed, and the normal exit runs the atexit handler,
// which gives the order of the two lines.
TEST(UtilLib, ErrorInsideShutdownReturnsAndOnlyOuterMessageIsPrinted) {
  ChildResult r = RunInChild([] {
    std::atexit([] { std::printf("atexit ran\n"); });
    RegisterShutdownFunction([] { Error("inner %d", 2); });
    Error("outer %d", 1);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "outer 1\natexit ran\n");
}

TEST(UtilLib, SafeFreeOfNullIsFatal) {
  // Unlike free, which accepts null, SafeFree treats it as an error.
  ChildResult r = RunInChild([] { SafeFree(nullptr); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "SafeFree : Tried to free a freed pointer\n\n");
}

TEST(UtilLib, SafeMallocFailureThroughAllocatorSeam) {
  ChildResult r = RunInChild([] {
    // Only allocation is replaced, by a function that always fails; the change disappears with the
    // child process.
    utilSetAllocator({[](size_t) -> void* { return nullptr; }, std::realloc, std::free});
    SafeMalloc(1000);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "SafeMalloc failure for 1000 bytes\n");
}

TEST(UtilLib, SafeReallocKeepsContents) {
  char* p = static_cast<char*>(SafeMalloc(4));
  std::memcpy(p, "abc", 4);
  // The address of the pointer is passed because the block may move, and p has to follow it.
  SafeRealloc(reinterpret_cast<void**>(&p), 4000);
  EXPECT_STREQ(p, "abc");
  SafeFree(p);
}

TEST(UtilLib, HeapSortSortsAscending) {
  std::vector<int> v = {5, 3, 9, 1, 1, 7, -2, 8};
  // The sort sees raw bytes, so the element size and both callbacks must agree on int. Subtracting
  // is a valid comparison here because the values are small.
  HeapSort(reinterpret_cast<char*>(v.data()), int32_t(v.size()), sizeof(int),
           [](char* a, char* b) { return *reinterpret_cast<int*>(a) - *reinterpret_cast<int*>(b); },
           [](char* a, char* b) { std::swap(*reinterpret_cast<int*>(a), *reinterpret_cast<int*>(b)); });
  EXPECT_EQ(v, (std::vector<int>{-2, 1, 1, 3, 5, 7, 8, 9}));
}

}  // namespace
