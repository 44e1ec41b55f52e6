/*
 * Checks the CRC routine against fixed vectors and a slow reference, the byte cursor's bounds, and
 * the game's random sequence. Cursor calls that overflow end the process, so they run in a child
 * whose exit code and printed text come back in a ChildResult. The random generator keeps global
 * state, so its test seeds it before drawing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/lib/crc32.h"
#include "src/lib/iob.h"
#include "src/lib/random.h"
#include "tests/support/child.h"

namespace {

// Reference that works one bit at a time without a table. It starts from all ones, takes the low
// bits first and returns the complement, so empty input gives 0.
uint32_t BitwiseCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    // The mask 0 - (crc & 1) is all ones when the low bit is 1 and zero otherwise, so the
    // polynomial is mixed in only when a 1 is shifted out.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST(Crc32, KnownVectors) {
  EXPECT_EQ(ComputeCRC32("", 0), 0u);
  EXPECT_EQ(ComputeCRC32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ComputeCRC32("a", 1), 0xE8B7BE43u);
}

TEST(Crc32, MatchesBitwiseReferenceOnLargeBuffer) {
  std::vector<uint8_t> buf(1 << 20);
  uint32_t s = 12345;
  for (auto& b : buf) {
    s = s * 1664525u + 1013904223u;
    b = uint8_t(s >> 24);
  }
  EXPECT_EQ(ComputeCRC32(buf.data(), buf.size()), BitwiseCrc(buf.data(), buf.size()));
}

TEST(ByteCursor, ExactReadThenOverflowIsFatal) {
  ChildResult r = RunInChild([] {
    uint8_t data[4] = {1, 2, 3, 4}, out[4];
    ByteCursor c{4, data};
    c.Read(out, 4);
    if (c.remaining != 0 || out[3] != 4) std::printf("bad\n");
    // With nothing remaining, a read of 0 bytes must still pass; the read of 1 after it is the
    // fatal one.
    c.Read(out, 0);
    c.Read(out, 1);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\iob("), std::string::npos);
  EXPECT_NE(r.out.find("): Read buffer overflow\n"), std::string::npos);
  EXPECT_EQ(r.out.find("bad"), std::string::npos);
}

TEST(ByteCursor, OverflowMessages) {
  // Negative counts must fail too: -1 is less than the 4 bytes remaining, so a plain signed
  // compare would let it through.
  struct Case {
    int op;
    int32_t n;
    const char* message;
  } cases[] = {{1, 5, "Write buffer overflow"}, {2, 5, "Skip overflow"},
               {0, -1, "Read buffer overflow"},  {1, -1, "Write buffer overflow"},
               {2, -4, "Skip overflow"}};
  for (const auto& c : cases) {
    ChildResult r = RunInChild([&] {
      uint8_t data[4] = {};
      uint8_t big[8] = {};
      ByteCursor cur{4, data};
      if (c.op == 0) cur.Read(big, c.n);
      if (c.op == 1) cur.Write(big, c.n);
      if (c.op == 2) cur.Skip(c.n);
    });
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST(ByteCursor, WriteAndSkipAdvance) {
  uint8_t data[6] = {};
  ByteCursor c{6, data};
  c.Write("ab", 2);
  c.Skip(2);
  c.Write("cd", 2);
  EXPECT_EQ(c.remaining, 0);
  EXPECT_EQ(std::memcmp(data, "ab\0\0cd", 6), 0);
}

TEST(GameRand, ReproducesTheRunTimeSequence) {
  gameSrand(1);
  // The C run time's reference sequence from seed 1.
  EXPECT_EQ(gameRand(), 16838);
  EXPECT_EQ(gameRand(), 5758);
  EXPECT_EQ(gameRand(), 10113);
  EXPECT_EQ(gameRand(), 17515);
  gameSrand(0xCBF43926u);
  // Taken before the draw, so putting it back replays the same number.
  uint32_t state = gameRandState();
  int32_t a = gameRand();
  gameSetRandState(state);
  EXPECT_EQ(gameRand(), a);
  for (int i = 0; i < 10000; i++) {
    int32_t v = gameRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kGameRandMax);
  }
}

}  // namespace
