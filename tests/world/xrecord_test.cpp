/*
 * Checks the bit-packed XSprite, XWall and XSector records through their field tables and named
 * accessors. Two tests write and read back fields over random bytes from fixed seeds, so a failure
 * repeats. The last pins some accessors to fixed bytes, because a getter and setter that agree on
 * a wrong position would still pass a round trip.
 */
#include "src/xrecord.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "src/db.h"

namespace {

template <size_t N>
void RoundTripExtremes(const XFieldDef (&fields)[N], int recordBytes) {
  std::mt19937 rng(7);
  for (const XFieldDef& f : fields) {
    // A 4-bit field gives -8 to 7 signed and 0 to 15 unsigned; 64-bit arithmetic keeps the limits
    // of a 32-bit field from overflowing.
    int64_t lo = f.isSigned ? -(int64_t(1) << (f.width - 1)) : 0;
    int64_t hi = f.isSigned ? (int64_t(1) << (f.width - 1)) - 1 : (int64_t(1) << f.width) - 1;
    for (int64_t v : {lo, hi, int64_t(-1)}) {
      uint8_t rec[64], before[64];
      for (int i = 0; i < recordBytes; i++) rec[i] = uint8_t(rng());
      std::memcpy(before, rec, sizeof rec);
      XSetField(rec, f, int32_t(v));
      int64_t want = v;
      // Writing -1 sets all bits of a field, which an unsigned one reads back as its maximum.
      if (v == -1 && !f.isSigned) want = hi;
      EXPECT_EQ(XGetField(rec, f), int32_t(want)) << f.name << " " << v;
      // Only the field's own bits change.
      for (int bit = 0; bit < recordBytes * 8; bit++) {
        if (bit >= f.bit && bit < f.bit + f.width) continue;
        ASSERT_EQ((rec[bit / 8] >> (bit % 8)) & 1, (before[bit / 8] >> (bit % 8)) & 1) << f.name << " bit " << bit;
      }
    }
  }
}

TEST(XRecord, EveryFieldHoldsItsRangeAndTouchesOnlyItsBits) {
  RoundTripExtremes(kXSpriteFields, kXSpriteSize);
  RoundTripExtremes(kXSpriteAliases, kXSpriteSize);
  RoundTripExtremes(kXWallFields, kXWallSize);
  RoundTripExtremes(kXSectorFields, kXSectorSize);
}

TEST(XRecord, DecodeEncodeOfRandomBlobsIsBitIdentical) {
  std::mt19937 rng(99);
  for (int round = 0; round < 50; round++) {
    XSprite a, b;
    for (uint8_t& c : a.raw) c = uint8_t(rng());
    // b starts from zeros and gets only the listed fields, so it is compared field by field, while
    // c is compared byte by byte.
    std::memset(b.raw, 0, sizeof b.raw);
    for (const XFieldDef& f : kXSpriteFields) XSetField(b.raw, f, XGetField(a.raw, f));
    // Reserved bits are not fields; copy them via read-modify-write of a copy.
    XSprite c = a;
    for (const XFieldDef& f : kXSpriteFields) XSetField(c.raw, f, XGetField(c.raw, f));
    EXPECT_EQ(std::memcmp(a.raw, c.raw, sizeof a.raw), 0);
    for (const XFieldDef& f : kXSpriteFields) EXPECT_EQ(XGetField(b.raw, f), XGetField(a.raw, f)) << f.name;
  }
}

TEST(XRecord, KnownBitPositions) {
  XSprite x{};
  x.reference(-1);
  EXPECT_EQ(x.raw[0], 0xFF);
  // Eight and then six set bits: reference is 14 bits wide and starts at bit 0.
  EXPECT_EQ(x.raw[1], 0x3F);
  x.motion(65536);
  EXPECT_EQ(x.motion(), 65536);
  EXPECT_EQ(x.busy(), 65536) << "alias shares the bits";
  x.health(0xFFF);
  EXPECT_EQ(x.raw[28], 0xFF);
  EXPECT_EQ(x.raw[29] & 0x0F, 0x0F);
  x.thinkState(int32_t(0xDEADBEEF));
  // Low byte first: 0xEF lands at 52 and 0xDE at 55.
  EXPECT_EQ(x.raw[52], 0xEF);
  EXPECT_EQ(x.raw[55], 0xDE);
  x.excludeType2(1);
  EXPECT_EQ(x.raw[15] & 0x20, 0x20);
  XSector s{};
  s.swaySpeed(-1);
  EXPECT_EQ(s.swaySpeed(), -1);
  EXPECT_EQ(s.raw[58], 0xFF);
  EXPECT_EQ(s.raw[59] & 0x0F, 0x0F);
  XWall w{};
  w.scrollSpeedY(-128);
  EXPECT_EQ(w.scrollSpeedY(), -128);
  EXPECT_EQ(w.scrollSpeedX(), 0);
}

}  // namespace
