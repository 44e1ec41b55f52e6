// The monsters met in the kit's ARENA level: each notices a player standing
// before it, reaches its attack and makes it (the hit-scan, missile, thrown
// thing, burn or choke recorded); the kinds' special behaviours there; and
// two runs of every meeting give the same hash log.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "src/actor.h"
#include "src/aibat.h"
#include "src/aicerber.h"
#include "src/aigarg.h"
#include "src/aiinnoc.h"
#include "src/aispid.h"
#include "src/callback.h"
#include "src/shell.h"
#include "tests/support/actor_spy.h"
#include "tests/world/monsters/arena_world.h"

namespace {

// Calls of the spy made by a sprite (first argument) with the given last
// argument but one for the creators, or the vector type for hit-scans.
int VectorsFrom(int nDude, int vectorType) {
  int n = 0;
  for (const auto& a : actorSpyArgs("actTraceVector")) n += a[0] == nDude && a[6] == vectorType;
  return n;
}
int LaunchesFrom(int nDude, int missileType) {
  int n = 0;
  for (const auto& a : actorSpyArgs("actLaunchMissile")) n += a[0] == nDude && a[6] == missileType;
  return n;
}
int ThrowsFrom(int nDude, int thingType) {
  int n = 0;
  for (const auto& a : actorSpyArgs("actThrowThing")) n += a[0] == nDude && a[4] == thingType;
  return n;
}

struct Meeting {
  const char* name;
  int type;          // the monster met
  int32_t distance;  // how far before it the player stands
  int limit;         // ticks
  std::function<bool(int nDude, int nPlayer)> attacked;
};

const Meeting kMeetings[] = {
    // Far above the player the flyers swoop or dive first.
    {"Gargoyle", 206, 2800, 900, [](int g, int) { return ThrowsFrom(g, 421) > 0 || VectorsFrom(g, 13) >= 3; }},
    {"StoneGargoyle", 207, 4000, 900, [](int g, int) { return LaunchesFrom(g, 311) >= 2; }},
    {"Ghost", 210, 2800, 900, [](int g, int) { return LaunchesFrom(g, 307) > 0 || VectorsFrom(g, 12) >= 3; }},
    {"TwoHeadedHound", 227, 5000, 600, [](int c, int) { return LaunchesFrom(c, 313) >= 2; }},
    {"Tchern", 229, 5000, 600,
     [](int, int p) { return xsprite[sprite[p].extra].burnTimer() > 0 && actorSpyCount("evqScheduleCallback") > 0; }},
    {"Hound", 211, 2000, 600, [](int h, int) { return LaunchesFrom(h, 308) > 0; }},
    {"Hand", 212, 1500, 600, [](int h, int) { return gPlayerTable[0].chokeHand == 1 && sprite[h].statnum == kStatFree; }},
    {"Rat", 220, 1500, 600, [](int r, int) { return VectorsFrom(r, 16) > 0; }},
    {"Spider", 213, 700, 600, [](int s, int) { return VectorsFrom(s, 17) > 0; }},
    {"Bat", 219, 2000, 900, [](int b, int) { return VectorsFrom(b, 6) > 0; }},
    {"Gill", 217, 1500, 600, [](int g, int) { return VectorsFrom(g, 8) >= 3; }},
    {"BoneEel", 218, 1500, 600, [](int e, int) { return VectorsFrom(e, 7) > 0; }},
};

class Meet : public testing::TestWithParam<Meeting> {};

// Runs one meeting; the ticks it took (limit + 1 when the attack never came).
int RunMeeting(Arena& w, const Meeting& m) {
  int nDude = FindDude(m.type);
  if (nDude < 0) return m.limit + 1;
  int nPlayer = w.StartPlayerBefore(nDude, m.distance);
  int ticks = w.RunUntil([&] { return m.attacked(nDude, nPlayer); }, m.limit);
  return m.attacked(nDude, nPlayer) ? ticks : m.limit + 1;
}

TEST_P(Meet, TheMonsterNoticesThePlayerAndAttacks) {
  const Meeting& m = GetParam();
  Arena w;
  ASSERT_TRUE(w.loaded) << "the kit's ART files";
  ASSERT_GE(FindDude(m.type), 0) << "the arena holds a " << m.type;
  int ticks = RunMeeting(w, m);
  EXPECT_LE(ticks, m.limit) << m.name << " never attacked";
}

INSTANTIATE_TEST_SUITE_P(Arena, Meet, testing::ValuesIn(kMeetings),
                         [](const testing::TestParamInfo<Meeting>& i) { return std::string(i.param.name); });

TEST(ArenaDeterminism, TwoRunsOfEveryMeetingGiveTheSameHashLog) {
  for (const Meeting& m : kMeetings) {
    SCOPED_TRACE(m.name);
    std::vector<uint32_t> logs[2];
    for (auto& log : logs) {
      Arena w;
      w.logging = true;
      RunMeeting(w, m);
      log = w.log;
    }
    EXPECT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[0], logs[1]);
  }
}

}  // namespace
