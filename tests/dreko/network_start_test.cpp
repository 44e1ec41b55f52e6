// The kit's maps as network games start them: whichever start a player gets,
// in every game type, no monster has it in its line of sight at the level
// start, so a player who has not moved yet cannot be noticed.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "src/actor.h"
#include "src/aihelp.h"
#include "src/engine/geometry.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/dreko/game_world.h"
#include "tests/support/build_paths.h"
#include "tests/support/kit_archive.h"

namespace {

const std::string kContent = DREKO_CONTENT_DIR;

// Every map of the kit and how many monsters a network game on it holds.
struct KitMap {
  const char* name;
  int monsters;
};
// Test names show the map, not the record's bytes.
void PrintTo(const KitMap& map, std::ostream* out) { *out << map.name; }
const KitMap kKitMaps[] = {
    {"E1M1", 5},    {"E1M2", 0},    {"TWOROOMS", 0}, {"SLOPE", 0},  {"SKY", 0},    {"DOORLIFT", 0},
    {"BOXROOM", 0}, {"EFFECTS", 0}, {"FXROOM", 0},   {"ACTORS", 1}, {"ARENA", 18}, {"USERMAP", 0},
};

// The kit's maps: those of the archive and the loose user map.
std::vector<std::string> MapsOfTheKit() {
  std::vector<std::string> maps = KitArchiveMaps();
  if (!maps.empty()) maps.emplace_back("USERMAP");
  return maps;
}

TEST(NetworkStartsTable, HoldsEveryMapOfTheKit) {
  std::vector<std::string> maps = MapsOfTheKit();
  ASSERT_FALSE(maps.empty()) << "the kit's archive";
  for (const std::string& map : maps) {
    bool listed = false;
    for (const KitMap& k : kKitMaps) listed |= map == k.name;
    EXPECT_TRUE(listed) << map;
  }
}

class NetworkStarts : public ::testing::TestWithParam<KitMap> {};

// Each start of the game type is where a body spawned there would stand:
// its x, y and sector, and its z as the spawn sets it.  The monsters look
// from their eyes to the body, as they do when they look for players.
TEST_P(NetworkStarts, NoMonsterSeesAnyStartOfAnyGameType) {
  const KitMap& map = GetParam();
  for (uint8_t gameType = 1; gameType <= 3; gameType++) {
    SCOPED_TRACE("game type " + std::to_string(gameType));
    GameWorld world;
    if (std::string(map.name) == "USERMAP") world.CopyMap(kContent + "/USERMAP.MAP");
    world.AddSecondPlayer(gameType);
    gNetGameSettings = NetGameSettings();
    gNetGameSettings.gameType = gameType;
    gNetGameSettings.difficulty = 2;
    gNetGameSettings.monsters = 1;
    gNetGameSettings.userMap = 1;
    std::snprintf(gNetGameSettings.userMapName, sizeof gNetGameSettings.userMapName, "%s", map.name);
    for (int32_t& n : gBarrierCount[1]) n = 1000;  // the other machine is at every barrier
    world.StartLevel(0, 0);
    ASSERT_EQ(gGameStarted, 1);
    ASSERT_EQ(gGameSettings.gameType, gameType);

    const SpriteRec& body = sprite[gPlayerTable[0].spriteIndex];
    int32_t top, bottom;
    trgSpriteTopBottom(&body, &top, &bottom);
    int monsters = 0;
    for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
      const SpriteRec& dude = sprite[n];
      if (actIsPlayerType(dude.type)) continue;
      monsters++;
      for (int i = 0; i < kMaxPlayers; i++) {
        const StartZone& start = gStartZone[i];
        ASSERT_TRUE(start.sector >= 0 && start.sector < numsectors) << "start " << i + 1;
        int32_t z = start.z - (bottom - body.z);
        EXPECT_FALSE(lineofsight(start.x, start.y, z, start.sector, dude.x, dude.y, aiEyeZ(&dude), dude.sectnum))
            << "start " << i + 1 << " at (" << start.x << ", " << start.y << ") is in the sight of monster " << n
            << " of type " << dude.type << " at (" << dude.x << ", " << dude.y << ")";
      }
    }
    EXPECT_EQ(monsters, map.monsters);
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, NetworkStarts, ::testing::ValuesIn(kKitMaps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
