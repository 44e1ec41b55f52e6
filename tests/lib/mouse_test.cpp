/*
 * Checks how relative mouse motion becomes a pointer position inside a range of 320 by 200 pixels.
 * Motion goes into a simulated driver, mouseUpdate collects it with an acceleration divisor, and
 * results are read from gMouse or from the returned vertical change. The driver and the pointer
 * module each keep state, so the fixture resets both before a test.
 */
#include "src/lib/mouse.h"

#include <gtest/gtest.h>

#include "platform/mouse.h"

namespace {

class PointerMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::MouseSetPresent(true);
    plt::ResetMouse();
    mouseResetState();
  }
  void TearDown() override {
    plt::ResetMouse();
    plt::MouseSetPresent(false);
  }
  static int32_t Move(int dx, int dy, int32_t a = 0) {
    plt::MouseMove(dx, dy);
    return mouseUpdate(a);
  }
};

TEST(MouseAcceleration, PowerLawAroundTheDivisor) {
  struct Case {
    int32_t m, a, out;
  };
  // Motion above the divisor grows and motion below it shrinks: with 10, 20 becomes 21 and 5
  // becomes 4. Fractions are dropped towards zero, so both directions behave alike. A zero or
  // negative divisor leaves the motion unchanged.
  const Case cases[] = {{20, 10, 21}, {10, 10, 10}, {5, 10, 4}, {-20, 10, -21}, {-5, 10, -4},
                        {1, 4, 0},    {0, 10, 0},   {7, 0, 7},  {-7, -3, -7},   {300, 10, 451}};
  for (const Case& c : cases) EXPECT_EQ(mouseAccelerate(c.m, c.a), c.out) << c.m << " / " << c.a;
}

TEST_F(PointerMouse, SubPixelMotionAccumulates) {
  // 80 * 320 / 65536 is about 0.39 pixels a mickey.
  Move(1, 0);
  // Two mickeys add up to 0.78 pixels and show nothing; the third makes 1.17 and moves the pointer
  // by one.
  Move(1, 0);
  EXPECT_EQ(gMouse.x, 0);
  Move(1, 0);
  EXPECT_EQ(gMouse.x, 1);
  EXPECT_EQ(gMouse.dx, 1);
  // And the same way back: the remainder keeps its low 16 bits.
  mouseCenter();
  int32_t start = gMouse.x;
  for (int i = 0; i < 3; i++) Move(-1, 0);
  EXPECT_EQ(gMouse.x, start - 1);
}

TEST_F(PointerMouse, StaysInsideTheRangeAtAllEdges) {
  EXPECT_EQ(Move(-4000, -4000), 0);
  EXPECT_EQ(gMouse.x, 0);
  EXPECT_EQ(gMouse.y, 0);
  Move(-10, -10);
  // The reported change is measured after clamping, so pushing against an edge counts as no
  // motion.
  EXPECT_EQ(gMouse.dx, 0);
  EXPECT_EQ(gMouse.dy, 0);
  int32_t dy = Move(30000, 30000);
  EXPECT_EQ(gMouse.x, 319);
  EXPECT_EQ(gMouse.y, 199);
  EXPECT_EQ(dy, 199);
  Move(100, 100);
  EXPECT_EQ(gMouse.dx, 0);
  EXPECT_EQ(gMouse.dy, 0);
}

TEST_F(PointerMouse, AccelerationAppliesBeforeScaling) {
  mouseCenter();
  int32_t x0 = gMouse.x;
  // 20 mickeys become 21 with a = 10: 21 * 80 * 320 / 65536 = 8.2 pixels.
  Move(20, 0, 10);
  EXPECT_EQ(gMouse.x - x0, 8);
  // The reset discards the fraction left from the first move. Without acceleration 20 mickeys are
  // 7.8 pixels, seen as 7.
  mouseResetState();
  mouseCenter();
  Move(20, 0, 0);
  EXPECT_EQ(gMouse.x - 160, 7);
}

TEST_F(PointerMouse, ButtonsAndVerticalChange) {
  mouseCenter();
  // The value 5 sets bits 0 and 2 and is passed on unchanged. Ten mickeys down make 4.88 pixels,
  // reported as 4.
  plt::MouseSetButtons(5);
  // 160 * 200 / 65536 is about 0.49 pixels a mickey.
  EXPECT_EQ(Move(0, 10), 4);
  EXPECT_EQ(gMouse.buttons, 5);
}

TEST_F(PointerMouse, NoDriverMeansNoMotion) {
  plt::MouseSetPresent(false);
  mouseCenter();
  EXPECT_EQ(mouseUpdate(0), 0);
  EXPECT_EQ(gMouse.x, 160);
  EXPECT_EQ(gMouse.buttons, 0);
}

TEST_F(PointerMouse, RangeChangeKeepsTheRelativePosition) {
  mouseCenter();
  mouseSetRange(640, 400);
  EXPECT_EQ(gMouse.x, 320);
  EXPECT_EQ(gMouse.y, 200);
  // Halving 639 gives 319.5, which must round down to stay within the 320 columns.
  gMouse.x = 639;
  mouseSetRange(320, 200);
  EXPECT_EQ(gMouse.x, 319);
}

}  // namespace
