/*
 * Sets up the ARENA map as a running level, puts player 0 before a chosen dude and boils the world
 * down to one checksum. Construction ends by clearing the spy, so a test counts only calls made
 * after setup.
 */
#include "tests/world/monsters/arena_world.h"

#include <vector>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/lib/crc32.h"
#include "src/lib/random.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/warp.h"
#include "tests/support/actor_spy.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"

Arena::Arena() {
  ScopedChdir cd(DREKO_CONTENT_DIR);
  tileCloseArt();
  loaded = tileLoadArtSet(1, nullptr) != 0;
  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc = 0;
  dbReadMapFile("ARENA", &x, &y, &z, &angle, &nSector, &crc);
  // Seeding from the map's own checksum gives every run the same draws, which the comparison of
  // two hash logs relies on.
  gameSrand(crc);
  warpScanLevel();
  actLevelSetup();
  evqIndexChannels();
  trgPrepareLevel();
  actorSpyReset();
}

Arena::~Arena() {
  tileEvictAll();
  tileCloseArt();
}

int Arena::StartPlayer(int nSector, int32_t x, int32_t y, int16_t angle) {
  SetStart(0, nSector, x, y, floorzatpoint(nSector, x, y), angle);
  return Spawn(0);
}

int Arena::StartPlayerBefore(int nDude, int32_t distance) {
  const SpriteRec& d = sprite[nDude];
  int32_t x = d.x + actor::AlongX(distance, d.angle), y = d.y + actor::AlongY(distance, d.angle);
  // Half a turn is 1024 and the mask wraps the sum: a dude heading 1536 gives 2560, so the player
  // faces 512.
  return StartPlayer(d.sectnum, x, y, int16_t((d.angle + 1024) & 2047));
}

int FindDude(int type) {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n])
    if (sprite[n].type == type) return n;
  return -1;
}

uint32_t Hash() {
  // The sprites in use only: free slots keep whatever an earlier test left.
  std::vector<uint8_t> bytes;
  auto add = [&](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  for (int n = 0; n < kMaxSprites; n++) {
    if (sprite[n].statnum >= kMaxStatus) continue;
    // The slot number counts too, so the same sprite in another slot changes the hash.
    add(&n, sizeof n);
    add(&sprite[n], sizeof sprite[n]);
    if (sprite[n].extra > 0 && sprite[n].extra < kMaxXSprites) add(&xsprite[sprite[n].extra], sizeof(XSprite));
    add(&gVelocityX[n], 4);
    add(&gVelocityY[n], 4);
    add(&gVelocityZ[n], 4);
  }
  // Runs that drew differently are told apart even while their sprites still match.
  uint32_t state = gameRandState();
  add(&state, sizeof state);
  return ComputeCRC32(bytes.data(), uint32_t(bytes.size()));
}

int StateOf(int nSprite, const AiState* kindStates, int count) {
  const AiState* st = aiCurrentState(&xsprite[sprite[nSprite].extra]);
  // With a count of 3, offsets 0 to 2 pass and the end pointer gives -1.
  return st >= kindStates && st < kindStates + count ? int(st - kindStates) : -1;
}
