// An independent writer of game maps for tests: records are assembled byte
// by byte at their documented offsets, and the version-7 scrambling follows
// docs/maps.md, not the project's writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TestRec {
  std::vector<uint8_t> rec;  // the engine record
  std::vector<uint8_t> x;    // the stored extension record, empty for none
};

std::vector<uint8_t> TestSector(int16_t firstwall, int16_t wallcount, int32_t ceil, int32_t floor, int16_t extra = 0);
std::vector<uint8_t> TestWall(int32_t x, int32_t y, int16_t nextpoint, int16_t nextwall = -1,
                              int16_t othersector = -1, int16_t extra = 0);
std::vector<uint8_t> TestSprite(int32_t x, int32_t y, int32_t z, int16_t sectnum, int16_t statnum,
                                int16_t type = 0, int16_t extra = 0);

struct TestMap {
  uint16_t version = 0x0603;
  bool scrambleHeader = false;  // version 7 only: records are always scrambled there
  uint32_t signature = 0;
  int32_t x = 100, y = 200, z = 300;
  int16_t angle = 512, startSector = 0;
  int16_t skyLog = 0;
  std::vector<int16_t> sky{0};
  int32_t visibility = 0;
  uint8_t parallax = 0;
  int32_t revision = 1;
  std::optional<int16_t> sectorCount, wallCount, spriteCount;  // override the real counts
  int32_t xSpriteSize = 56, xWallSize = 24, xSectorSize = 60;
  std::string notice = "test";
  std::vector<TestRec> sectors, walls, sprites;
  std::vector<uint8_t> trailing;

  // A square room of 1024 units: sector 0 with walls 0..3.
  static TestMap Room();
  // Two rooms side by side joined by walls 1 and 7.
  static TestMap TwoRooms();

  std::vector<uint8_t> Build() const;
};

constexpr uint32_t kTestSignConstant = 0x7E3A5C19;
