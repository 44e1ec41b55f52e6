/*
 * Builds complete map images in memory, byte by byte, for the loader and writer tests. The record
 * helpers return raw engine records, Room() and TwoRooms() arrange them into valid maps, and
 * Build() joins header, sky table, records and check value in file order. A test can change any
 * field of the map before Build(), also to something invalid, since nothing here checks it.
 */
#include "tests/world/map_builder.h"

#include <zlib.h>

#include <cstring>

namespace {
void Put16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
// XOR with a key that grows by one per byte, so a second pass with the same key restores the data.
// Just the low byte counts: the key wraps after 256 bytes.
void Scramble(uint8_t* p, size_t n, uint32_t key) {
  for (size_t i = 0; i < n; i++) p[i] ^= uint8_t(key + i);
}
// zlib's own, not the reader's wrapper: the files are built independently.
uint32_t Crc(const uint8_t* p, size_t n) { return uint32_t(crc32(crc32(0L, Z_NULL, 0), p, uInt(n))); }
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& v) { out.insert(out.end(), v.begin(), v.end()); }
}  // namespace

std::vector<uint8_t> TestSector(int16_t firstwall, int16_t wallcount, int32_t ceil, int32_t floor, int16_t extra) {
  std::vector<uint8_t> r(40);
  Put16(&r[0], firstwall);
  Put16(&r[2], wallcount);
  Put32(&r[4], uint32_t(ceil));
  Put32(&r[8], uint32_t(floor));
  // As a signed byte 0xF6 is 246 - 256 = -10, which lets a test notice shades read as unsigned.
  r[20] = 0xF6;  // ceiling shade -10
  r[32] = 7;     // visibility factor
  Put16(&r[38], extra);
  return r;
}

std::vector<uint8_t> TestWall(int32_t x, int32_t y, int16_t nextpoint, int16_t nextwall, int16_t othersector,
                              int16_t extra) {
  std::vector<uint8_t> r(32);
  Put32(&r[0], uint32_t(x));
  Put32(&r[4], uint32_t(y));
  Put16(&r[8], nextpoint);
  Put16(&r[10], nextwall);
  Put16(&r[12], othersector);
  r[22] = 8;  // scale x
  r[23] = 8;
  Put16(&r[30], extra);
  return r;
}

std::vector<uint8_t> TestSprite(int32_t x, int32_t y, int32_t z, int16_t sectnum, int16_t statnum, int16_t type,
                                int16_t extra) {
  std::vector<uint8_t> r(44);
  Put32(&r[0], uint32_t(x));
  Put32(&r[4], uint32_t(y));
  Put32(&r[8], uint32_t(z));
  r[18] = 32;
  r[20] = 64;
  r[21] = 64;
  Put16(&r[24], sectnum);
  Put16(&r[26], statnum);
  Put16(&r[30], -1);
  Put16(&r[38], type);
  Put16(&r[42], extra);
  return r;
}

TestMap TestMap::Room() {
  TestMap m;
  m.sectors.push_back({TestSector(0, 4, -8192, 0), {}});
  const int32_t xs[4] = {0, 1024, 1024, 0}, ys[4] = {0, 0, 1024, 1024};
  // The modulo closes the loop: wall 3 points back to wall 0.
  for (int i = 0; i < 4; i++) m.walls.push_back({TestWall(xs[i], ys[i], int16_t((i + 1) % 4)), {}});
  return m;
}

TestMap TestMap::TwoRooms() {
  TestMap m;
  m.sectors.push_back({TestSector(0, 4, -8192, 0), {}});
  m.sectors.push_back({TestSector(4, 4, -9000, 512), {}});
  m.walls.push_back({TestWall(0, 0, 1), {}});
  // Point numbers count through the whole map, not per sector. Walls 1 and 7 cover the same edge
  // in opposite directions, and each names the other and the sector behind it.
  m.walls.push_back({TestWall(1024, 0, 2, 7, 1), {}});
  m.walls.push_back({TestWall(1024, 1024, 3), {}});
  m.walls.push_back({TestWall(0, 1024, 0), {}});
  m.walls.push_back({TestWall(1024, 0, 5), {}});
  m.walls.push_back({TestWall(2048, 0, 6), {}});
  m.walls.push_back({TestWall(2048, 1024, 7), {}});
  m.walls.push_back({TestWall(1024, 1024, 4, 1, 0), {}});
  return m;
}

std::vector<uint8_t> TestMap::Build() const {
  bool v7 = (version >> 8) == 7;
  std::vector<uint8_t> out = {'D', 'K', 'M', 0x1A, uint8_t(version), uint8_t(version >> 8)};
  // An override changes just the number in the header; the records written stay the same, so the
  // two can be made to disagree.
  int16_t nSectors = sectorCount.value_or(int16_t(sectors.size()));
  int16_t nWalls = wallCount.value_or(int16_t(walls.size()));
  int16_t nSprites = spriteCount.value_or(int16_t(sprites.size()));
  std::vector<uint8_t> info(37);
  Put32(&info[0], uint32_t(x));
  Put32(&info[4], uint32_t(y));
  Put32(&info[8], uint32_t(z));
  Put16(&info[12], angle);
  Put16(&info[14], startSector);
  Put16(&info[16], skyLog);
  Put32(&info[18], uint32_t(visibility));
  Put32(&info[22], signature);
  info[26] = parallax;
  Put32(&info[27], uint32_t(revision));
  Put16(&info[31], nSectors);
  Put16(&info[33], nWalls);
  Put16(&info[35], nSprites);
  if (v7 && scrambleHeader) Scramble(info.data(), info.size(), kTestSignConstant);
  Append(out, info);
  if (v7) {
    std::vector<uint8_t> block(128);
    // The notice has to stay within 64 bytes: the record sizes overwrite what follows.
    std::memcpy(block.data(), notice.data(), notice.size());
    Put32(&block[64], uint32_t(xSpriteSize));
    Put32(&block[68], uint32_t(xWallSize));
    Put32(&block[72], uint32_t(xSectorSize));
    // The key uses the count as written, overrides included. Four walls give 4 * 5 + 0x2B = 0x3F.
    // The cast makes a count of -1 count as 65535.
    Scramble(block.data(), 128, uint32_t(uint16_t(nWalls)) * 5 + 0x2B);
    Append(out, block);
  }
  std::vector<uint8_t> skyBytes(2 * sky.size());
  for (size_t i = 0; i < sky.size(); i++) Put16(&skyBytes[2 * i], sky[i]);
  if (v7) Scramble(skyBytes.data(), skyBytes.size(), uint32_t(skyBytes.size()) * 3 + 0x61);
  Append(out, skyBytes);
  uint32_t rev = uint32_t(revision);
  auto records = [&](const std::vector<TestRec>& list, uint32_t key) {
    // The key starts anew for each record, and the extension bytes are added plain even in version
    // 7.
    for (const TestRec& r : list) {
      std::vector<uint8_t> rec = r.rec;
      if (v7) Scramble(rec.data(), rec.size(), key);
      Append(out, rec);
      Append(out, r.x);
    }
  };
  records(sectors, rev * 7 + 0x3D);
  records(walls, (rev * 11) ^ (kTestSignConstant >> 8));
  records(sprites, (rev * 13) ^ (kTestSignConstant >> 16));
  // Extra bytes go in before the check value is computed, so it still matches and the reader has
  // to notice them by itself.
  Append(out, trailing);
  uint32_t crc = Crc(out.data(), out.size());
  uint8_t c[4];
  Put32(c, crc);
  out.insert(out.end(), c, c + 4);
  return out;
}
