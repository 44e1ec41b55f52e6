// Properties over many generated moves and rays in a closed test world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <random>

#include "src/engine/geometry.h"
#include "tests/support/world_builder.h"

namespace {

constexpr int32_t kRadius = 64;
constexpr uint32_t kMask = 0x10001;

// Room A (0,0)-(2048,2048) with a square pillar, joined through a doorway in
// its east side to room B, whose far corner is cut diagonally.
void BuildClosedWorld() {
  InstallTestTables();
  ClearWorld();
  ClearTiles();
  // The points (2048,512) and (2048,1536) split A's east side so that its middle wall matches B's
  // west wall end to end and LinkWalls can pair them.
  AddSector({{{0, 0}, {2048, 0}, {2048, 512}, {2048, 1536}, {2048, 2048}, {0, 2048}},
             {{900, 900}, {900, 1100}, {1100, 1100}, {1100, 900}}},
            0, 8192);
  // B's floor is 1024 higher than A's and its ceiling 1024 lower, so the doorway is less high than
  // room A.
  AddSector({{{2048, 512}, {2800, 512}, {3072, 800}, {3072, 1536}, {2048, 1536}}}, 1024, 7168);
  LinkWalls();
}

// Projects the point onto the wall and clamps t to 0..1, so past an end the distance is to that
// corner. A wall of no length would divide by zero; the closed world has none.
double SegmentDistance(double px, double py, const WallRec& w) {
  const WallRec& n = wall[w.nextpoint];
  double dx = n.x - w.x, dy = n.y - w.y;
  double t = ((px - w.x) * dx + (py - w.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  double qx = w.x + t * dx - px, qy = w.y + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

// The ends of each segment must lie strictly on opposite sides of the other. A path that only
// touches a wall or a corner gives a zero and does not count.
bool Crosses(double ax, double ay, double bx, double by, const WallRec& w) {
  const WallRec& n = wall[w.nextpoint];
  auto side = [](double x1, double y1, double x2, double y2, double px, double py) {
    return (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
  };
  double d1 = side(w.x, w.y, n.x, n.y, ax, ay), d2 = side(w.x, w.y, n.x, n.y, bx, by);
  double d3 = side(ax, ay, bx, by, w.x, w.y), d4 = side(ax, ay, bx, by, n.x, n.y);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

TEST(GeometryProperties, ClippedMovesStayInsideAndAwayFromWalls) {
  BuildClosedWorld();
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int32_t> vel(-1500 * 16384, 1500 * 16384);
  int32_t x = 500, y = 500, z = 8000;
  int16_t sect = 0;
  uint64_t digest = 0;
  int hits = 0;
  for (int i = 0; i < 10000; i++) {
    int32_t xv = vel(rng), yv = vel(rng);
    if (i % 7 == 0) yv = 0;  // some moves straight along an axis
    // The call overwrites position and sector, so the start is kept for the repeat and for the
    // crossing check.
    int32_t sx = x, sy = y;
    int16_t ss = sect;
    int32_t hit = moveclipped(&x, &y, &z, &sect, xv, yv, kRadius, 1024, 1024, kMask);

    // The same move again gives the same result.
    int32_t rx = sx, ry = sy;
    int16_t rs = ss;
    ASSERT_EQ(moveclipped(&rx, &ry, &z, &rs, xv, yv, kRadius, 1024, 1024, kMask), hit);
    ASSERT_EQ(rx, x);
    ASSERT_EQ(ry, y);
    ASSERT_EQ(rs, sect);

    ASSERT_GE(sect, 0) << "move " << i << " from " << sx << "," << sy << " ended outside every sector at " << x << ","
                       << y;
    ASSERT_EQ(pointinsector(x, y, sect), 1) << "move " << i;
    for (int w = 0; w < numwalls; w++) {
      if (wall[w].nextwall >= 0) continue;
      ASSERT_GE(SegmentDistance(x, y, wall[w]), kRadius - 4)
          << "move " << i << " from " << sx << "," << sy << " to " << x << "," << y << " near wall " << w;
      // A move that hit something may have slid, so the straight line from start to end need not
      // be its path and could cut through the pillar.
      if (hit == 0) {
        ASSERT_FALSE(Crosses(sx, sy, x, y, wall[w])) << "move " << i << " passed through wall " << w;
      }
    }
    if (hit != 0) hits++;
    // Multiplying before adding makes the digest depend on the order of the moves. The sums are
    // unsigned, so they may wrap.
    digest = digest * 1000003 + uint32_t(x) * 31 + uint32_t(y) + uint32_t(hit);
  }
  EXPECT_GT(hits, 1000) << "the walls were met often";

  // The whole sequence again reproduces the same digest.
  std::mt19937 rng2(12345);
  int32_t x2 = 500, y2 = 500;
  int16_t s2 = 0;
  uint64_t digest2 = 0;
  for (int i = 0; i < 10000; i++) {
    // The draws must come in the same order as in the first run, x before y and one pair per move,
    // or the sequences would part.
    int32_t xv = vel(rng2), yv = vel(rng2);
    if (i % 7 == 0) yv = 0;
    int32_t hit = moveclipped(&x2, &y2, &z, &s2, xv, yv, kRadius, 1024, 1024, kMask);
    digest2 = digest2 * 1000003 + uint32_t(x2) * 31 + uint32_t(y2) + uint32_t(hit);
  }
  EXPECT_EQ(digest, digest2);
}

TEST(GeometryProperties, PushOutFreesPointsNearWalls) {
  BuildClosedWorld();
  std::mt19937 rng(777);
  std::uniform_int_distribution<int32_t> coord(0, 2047);
  int freed = 0;
  for (int i = 0; i < 2000; i++) {
    int32_t x = coord(rng), y = coord(rng), z = 8000;
    int16_t s = 0;
    if (pointinsector(x, y, 0) != 1) continue;
    int r = pushoutofwalls(&x, &y, &z, &s, kRadius, 1024, 1024, kMask);
    // A point that stayed stuck has no promised distance, so it is skipped; the count at the end
    // limits how many may be.
    if (r != 0) continue;
    freed++;
    ASSERT_GE(s, 0);
    ASSERT_EQ(pointinsector(x, y, s), 1);
    for (int w = 0; w < numwalls; w++)
      if (wall[w].nextwall < 0 && s == 0 && w < sector[0].firstwall + sector[0].wallcount) {
        // The push works in steps of 8 with a half side of radius - 4, so the bound is 64 - 4 - 8
        // = 52.
        ASSERT_GE(SegmentDistance(x, y, wall[w]), kRadius - 4 - 8) << x << "," << y;
      }
  }
  EXPECT_GT(freed, 1500);
}

// Points exactly on a wall belong to two sectors; the two queries settle
// that tie differently, so the property leaves them out.
bool OnAnyWall(int32_t x, int32_t y) {
  for (int w = 0; w < numwalls; w++) {
    const WallRec& a = wall[w];
    const WallRec& b = wall[a.nextpoint];
    // Zero means the point is on the endless line through the wall; the range checks then keep it
    // between the two ends.
    int64_t cross = int64_t(b.x - a.x) * (y - a.y) - int64_t(b.y - a.y) * (x - a.x);
    if (cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
        y <= std::max(a.y, b.y))
      return true;
  }
  return false;
}

TEST(GeometryProperties, TraceAndLineOfSightAgreeOnWhatBlocks) {
  BuildClosedWorld();
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int32_t> cx(1, 3071), cy(1, 2047), cz(100, 8000);
  int clear = 0, blocked = 0;
  for (int i = 0; i < 5000; i++) {
    int32_t x1 = cx(rng), y1 = cy(rng), z1 = cz(rng), x2 = cx(rng), y2 = cy(rng), z2 = cz(rng);
    // Starting from -1 makes findsector search all sectors, and the value is still negative if
    // none holds the point.
    int16_t s1 = -1, s2 = -1;
    findsector(x1, y1, &s1);
    findsector(x2, y2, &s2);
    if (s1 < 0 || s2 < 0 || (x1 == x2 && y1 == y2) || OnAnyWall(x1, y1) || OnAnyWall(x2, y2)) continue;
    int32_t c, f;
    ceilfloorzatpoint(s1, x1, y1, &c, &f);
    if (!(c < z1 && z1 < f)) continue;
    ceilfloorzatpoint(s2, x2, y2, &c, &f);
    if (!(c < z2 && z2 < f)) continue;

    int sight = lineofsight(x1, y1, z1, s1, x2, y2, z2, s2);
    // These globals end the ray at the target. Without them it could run on and hit a wall behind
    // it, which lineofsight would not count. They are put back after the call because later traces
    // read them too.
    tracelimitx = x2;
    tracelimity = y2;
    int16_t hs, hw, hp;
    int32_t hx, hy, hz;
    tracehit(x1, y1, z1, s1, x2 - x1, y2 - y1, z2 - z1, &hs, &hw, &hp, &hx, &hy, &hz, 0x20);
    tracelimitx = tracelimity = 0x1FFFFFFF;
    bool traceClear = hs < 0;
    ASSERT_EQ(sight == 1, traceClear) << x1 << "," << y1 << "," << z1 << " -> " << x2 << "," << y2 << "," << z2
                                      << " hit wall " << hw << " sector " << hs;
    (sight ? clear : blocked)++;
  }
  // Both outcomes must be common, or the agreement would prove little.
  EXPECT_GT(clear, 300);
  EXPECT_GT(blocked, 300);
}

}  // namespace
