/*
 * Builds and tears down the global state that the player code runs on. The constructor resets
 * settings, scores, connections and choke, and gives every player a start; a test may then move a
 * start before it spawns the body there. Each tick walks the connection list, so only connected
 * players are updated. The destructor puts the shared tables back, so that one test does not leak
 * into the next.
 */
#include "tests/world/player/player_world.h"

#include <cstring>

#include "src/actor_services.h"
#include "src/choke.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/warp.h"
#include "src/weapon.h"
#include "tests/support/world_builder.h"

namespace {
constexpr int kFigure = 3240;
}

PlayerWorld::PlayerWorld(int players, int gameType) {
  for (int t = kFigure; t < kFigure + 6; t++) SetPicture(t, 48, 96);
  for (int i = 0; i < kMaxPlayers; i++) savedRows_[i] = gDudeInfo[kDudePlayer1 + i - kDudeBase];
  gGameSettings.gameType = uint8_t(gameType);
  for (auto& p : gPlayerProfile) p = PlayerProfile();
  std::memset(gTeamScore, 0, sizeof gTeamScore);
  std::memset(gTeamScoreFlash, 0, sizeof gTeamScoreFlash);
  gLocalPlayer = gViewedPlayer = 0;
  myconnectindex = 0;
  gConnectFirst = 0;
  // The players form a chain ended by -1: with two players, 0 leads to 1 and 1 to -1; every
  // further slot holds -1 too.
  for (int i = 0; i < kMaxPlayers; i++) gConnectNext[i] = int16_t(i + 1 < players ? i + 1 : -1);
  gConnectCount = int16_t(players);
  gNetPlayers = players;
  gInfiniteAmmo = gFullMap = 0;
  gChoke = Choke();
  gChoke.onHit = chokeOnHit;
  for (int i = 0; i < kMaxPlayers; i++) SetStart(i, room, 1024 + 256 * i, 1024, 0, 0);
  // The kit's weapon animations, locked again: fixtures purge the archive.
  weaponLoadQavs();
}

PlayerWorld::~PlayerWorld() {
  // The constructor's copy of the players' monster rows goes back, undoing whatever a test changed
  // there.
  for (int i = 0; i < kMaxPlayers; i++) gDudeInfo[kDudePlayer1 + i - kDudeBase] = savedRows_[i];
  gGameSettings = GameSettings{};
  gNetPlayers = 1;
  gConnectCount = 1;
  for (auto& n : gConnectNext) n = -1;
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  gChoke = Choke();
  weaponUnloadQavs();
}

void PlayerWorld::SetStart(int n, int nSector, int32_t x, int32_t y, int32_t z, int16_t angle) {
  gStartZone[n] = {x, y, z, int16_t(nSector), angle};
}

int PlayerWorld::Spawn(int nPlayer) {
  // The record must be cleared first, because the spawn then fills in the body's sprite number
  // returned below.
  playerClearForLevel(nPlayer, 0);
  playerSpawnAtStart(nPlayer);
  return gPlayerTable[nPlayer].spriteIndex;
}

void PlayerWorld::Tick() {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) playerUpdate(&gPlayerTable[p]);
  chokeTick(&gChoke);
  ActorWorld::Tick();
}

int AddPickup(int nSector, int32_t x, int32_t y, int type) {
  int n = AddTypedSprite(nSector, x, y, 0, kStatItem, int16_t(type));
  sprite[n].picnum = 0;
  return n;
}
