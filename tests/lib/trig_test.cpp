/*
 * Checks fixed-point rotation and the cosine table behind it. A full turn is 2048 steps and 1.0 is
 * stored as 2^30. The table is global and built from its first quarter alone, 512 little-endian
 * 32-bit values, so it has to be filled before anything is rotated. The first tests hand that
 * quarter over directly; the later ones pack it into an archive and load it through Resource. A
 * missing or wrongly sized entry is fatal and therefore runs in a child process.
 */
#include "src/lib/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "src/lib/bytes.h"

namespace {

// Fills the global table again before each test, so no test depends on what an earlier one loaded.
class Trig : public ::testing::Test {
 protected:
  void SetUp() override {
    uint8_t quarter[2048];
    // The quarter stops at step 511, so the zero at 512 is not in the data and has to come from
    // the code that extends it.
    for (int i = 0; i < 512; i++) {
      double v = std::round(1073741824.0 * std::cos(2.0 * M_PI * i / 2048.0));
      PutLE32(quarter + i * 4, uint32_t(int32_t(v)));
    }
    SetCosineQuarter(quarter);
  }
};

TEST_F(Trig, TableSymmetry) {
  EXPECT_EQ(cosineTable[0], 1073741824);
  EXPECT_EQ(cosineTable[512], 0);
  EXPECT_EQ(cosineTable[1024], -cosineTable[0]);
  EXPECT_EQ(cosineTable[1536], 0);
  EXPECT_EQ(cosineTable[2047], cosineTable[1]);
  // Steps 424 and 600 lie 88 on either side of the quarter turn at 512, so their cosines differ
  // only in sign.
  EXPECT_EQ(cosineTable[600], -cosineTable[424]);
  // The odd stride samples all four quadrants at uneven places; one unit of tolerance leaves room
  // for rounding.
  for (int a = 0; a < 2048; a += 37) {
    double expect = 1073741824.0 * std::cos(2.0 * M_PI * a / 2048.0);
    EXPECT_NEAR(cosineTable[a], expect, 1.0) << a;
  }
}

TEST_F(Trig, RotateQuarterTurns) {
  struct Case {
    // The last case is a full turn plus a quarter: 2560 must act like 512.
    int32_t angle, x, y;
  } cases[] = {{0, 1000, 0}, {512, 0, 1000}, {1024, -1000, 0}, {1536, 0, -1000}, {2048 + 512, 0, 1000}};
  for (const Case& c : cases) {
    int32_t x = 1000, y = 0;
    RotateXY(&x, &y, c.angle);
    EXPECT_EQ(x, c.x) << c.angle;
    EXPECT_EQ(y, c.y) << c.angle;
  }
}

TEST_F(Trig, RotationRoundsHalfUp) {
  // At 256 (45 degrees) the cosine is 759250125: 3 * cos / 2^30 = 2.1213.
  int32_t x = 3, y = 0;
  RotateXY(&x, &y, 256);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  // -1 rotated by 0 stays -1; by 1024 becomes 1.
  x = -1, y = -1;
  RotateXY(&x, &y, 1024);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  // (1, 0) by 1024/3-ish: products exactly half round up, towards +inf.
  int64_t co = cosineTable[683], si = cosineTable[(683 - 512) & 2047];
  x = -7, y = 5;
  // Sine is the cosine a quarter turn earlier, and the mask wraps a negative index. Adding 2^29,
  // half of 2^30, before the shift rounds to nearest. At 683, about 120 degrees, (-7, 5) turns
  // into about (-0.82, -8.56), which is stored as (-1, -9).
  int64_t ex = (-7 * co - 5 * si + (1 << 29)) >> 30;
  int64_t ey = (-7 * si + 5 * co + (1 << 29)) >> 30;
  RotateXY(&x, &y, 683);
  EXPECT_EQ(x, ex);
  EXPECT_EQ(y, ey);
}

TEST_F(Trig, RotateAroundCentre) {
  int32_t x = 20, y = 10;
  // The offset from the centre is (10, 0); a quarter turn makes it (0, 10), and adding the centre
  // back gives (10, 20).
  RotateXYAround(&x, &y, 512, 10, 10);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  x = 20, y = 10;
  RotateXYAround(&x, &y, 1024, 10, 10);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 10);
  x = INT32_MAX, y = INT32_MIN;  // extreme offsets wrap instead of overflowing
  // The offsets do not fit in 32 bits: INT32_MAX - INT32_MIN wraps to -1 and the other to 1.
  // Adding the centre back wraps again and restores the starting values.
  RotateXYAround(&x, &y, 0, INT32_MIN, INT32_MAX);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, INT32_MIN);
}

// Points on a diagonal go to the octant next to the x axis, so (5, 5) is 0 and (-5, 5) is 3, and
// the origin counts as 0. INT32_MIN has no positive counterpart in 32 bits, yet must land in
// octant 3 as (-5, 0) does.
TEST(OctantOf, Table) {
  struct Case {
    int32_t x, y, octant;
  } cases[] = {{5, 5, 0},  {0, 5, 1},   {-5, 0, 3},  {0, -5, 6},  {0, 0, 0},         {9, 2, 0},
               {2, 9, 1},  {-2, 9, 2},  {-9, 2, 3},  {-5, 5, 3},  {-9, -2, 4},       {-5, -5, 4},
               {-2, -9, 5}, {2, -9, 6}, {9, -2, 7},  {5, -5, 7},  {INT32_MIN, 0, 4 - 1}};
  for (const Case& c : cases) EXPECT_EQ(OctantOf(c.x, c.y), c.octant) << c.x << "," << c.y;
}

}  // namespace

// Loading the table from an archive.
#include <cmath>
#include <memory>

#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/child.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"

namespace {

// Sizes other than 2048 are allowed so that bad entries can be made: 2044 bytes hold 511 values,
// and 2052 hold the 512 values and four zero bytes.
std::string CosineQuarter(size_t bytes) {
  std::string data(bytes, '\0');
  for (size_t i = 0; i < bytes / 4 && i < 512; i++) {
    int32_t v = int32_t(std::lround(1073741824.0 * std::cos(2 * M_PI * double(i) / 2048)));
    PutLE32(reinterpret_cast<uint8_t*>(&data[i * 4]), uint32_t(v));
  }
  return data;
}

// Opens an archive holding the given entries and runs body on it.
void WithArchive(const std::vector<RffTestEntry>& entries, const std::function<void(Resource&)>& body) {
  TempDir dir;
  dir.Write("T.RFF", BuildRff(entries));
  QHeap heap(1 << 20);
  // The heap is a static pointer shared by all Resource objects, so it is set before the archive
  // is opened.
  Resource::heap = &heap;
  {
    // The inner block destroys the resource while its heap still exists and the pointer is still
    // set.
    Resource res;
    res.Open(dir.File("T.RFF").c_str(), nullptr);
    body(res);
  }
  Resource::heap = nullptr;
}

TEST(LoadCosineTable, FillsTheTableBySymmetry) {
  WithArchive({{"COSINE", "DAT", CosineQuarter(2048)}}, [](Resource& res) {
    LoadCosineTable(res);
    EXPECT_EQ(cosineTable[0], 1073741824);
    EXPECT_EQ(cosineTable[512], 0);
    EXPECT_EQ(cosineTable[1024], -cosineTable[0]);
    EXPECT_EQ(cosineTable[1536], 0);
    EXPECT_EQ(cosineTable[2047], cosineTable[1]);
    int32_t x = 1000, y = 0;
    RotateXY(&x, &y, 512);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1000);
  });
}

// The three cases are an entry under another name, one value too few and one value too many.
TEST(LoadCosineTable, MissingOrWrongSizeIsFatal) {
  struct Case {
    std::vector<RffTestEntry> entries;
    const char* message;
  } cases[] = {
      {{{"SINE", "DAT", CosineQuarter(2048)}}, "Cosine table not found"},
      {{{"COSINE", "DAT", CosineQuarter(2044)}}, "Cosine table incorrect size"},
      {{{"COSINE", "DAT", CosineQuarter(2052)}}, "Cosine table incorrect size"},
  };
  for (const auto& c : cases) {
    ChildResult r = RunInChild([&] { WithArchive(c.entries, [](Resource& res) { LoadCosineTable(res); }); });
    EXPECT_EQ(r.exitCode, 1);
    // The search ends at the parenthesis, so whatever follows it in the message may change freely.
    EXPECT_NE(r.out.find(std::string("src\\trig(")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
