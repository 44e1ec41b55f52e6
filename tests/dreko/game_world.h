// The game program's modules in the test process: the kit's archive and
// episodes, a scratch working folder, and every module of the tick, the
// level start, the controls and the network layer at its start state with
// one local player.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/tempdir.h"

class GameWorld {
 public:
  // archive: the game archive in place of the kit's (a test's damaged copy).
  explicit GameWorld(const std::string& archive = std::string());
  ~GameWorld();

  // Writes a map made by the world builder into the scratch folder, where
  // the archive finds it before its own entries; returns its CRC-32.
  uint32_t WriteMap(const char* name, int32_t x, int32_t y, int32_t z, int16_t angle, int16_t nSector);
  // Copies a map file into the scratch folder, where the archive finds it.
  void CopyMap(const std::string& file);
  // Makes a map of the scratch folder the current level, as a user map.
  void UseMap(const char* name);
  // Starts the kit's level (episode and level numbers of DREKO.INI).
  void StartLevel(int32_t episode, int32_t level);
  // A second connected player, number 1 (network game type when > 0).
  void AddSecondPlayer(uint8_t gameType);

  const TempDir& dir() const { return dir_; }

 private:
  std::string archive_;
  TempDir dir_;
  ScopedChdir chdir_;
};
