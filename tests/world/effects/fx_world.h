// Worlds for the effect tests: rooms built in code, the game archive with the
// kit's sequences and the tests' own, an error catcher whose handler returns,
// and a tick runner in the game's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/db.h"
#include "tests/support/error_catcher.h"

// Test sequences, by id.
enum : int {
  kSeqThreeLoop = 2000,   // 3 frames of 8, loops, trigger on frame 2
  kSeqTwoStop = 2001,     // 2 frames of 8, stops
  kSeqTwoRemove = 2002,   // 2 frames of 4, removes its object
  kSeqTriggerAll = 2003,  // 4 frames of 2, loops, every frame triggers and sounds
  kSeqLooks = 2004,       // 2 frames of 8, appearance bits (see fx_world.cpp)
  kSeqBadMagic = 2100,
  kSeqOldVersion = 2101,
  kSeqShort = 2102,       // claims 5 frames, holds 2
  kSeqNoTime = 2103,      // frame time 0
  kSeqNoFrames = 2104,    // frame count 0
};

// Appearance frames of kSeqLooks.
constexpr uint32_t kLooksFrame0[2] = {100u | (1u << 12) | (1u << 15) | (0u << 16) | (0u << 24),
                                      uint32_t(uint8_t(-5)) | (0u << 8) | (1u << 14) | (1u << 17)};
constexpr uint32_t kLooksFrame1[2] = {101u | (1u << 13) | (1u << 14) | (20u << 16) | (30u << 24),
                                      uint32_t(uint8_t(7)) | (3u << 8) | (1u << 16) | (1u << 20)};

// Makes the archive once per program and opens gSysRes on it.
void OpenTestArchive();

class FxWorld {
 public:
  // Empties the world, queue, sequences and doubles; one room 0..4096 square,
  // ceiling -16384, floor 0; seeds the game's generator with 1.
  FxWorld();
  ~FxWorld();
  int AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor);
  // Joins wall a of one room and wall b of another as twins.
  void Join(int a, int b);
  int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat = 0, int16_t type = 0);
  int AddXSprite(int nSprite);
  // Due events, sequences, effects, then the status flush; +4 on the clock.
  void Tick();
  void Ticks(int n) {
    for (int i = 0; i < n; i++) Tick();
  }
  int room = 0;
};

int CountStatus(int nStat);
// Queued callbacks of routine id for the object, as due times.
std::vector<uint32_t> QueuedCallbacks(int nIndex, int nType, int funcID);
