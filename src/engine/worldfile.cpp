#include "engine/worldfile.h"

#include <cstring>
#include <vector>

#include "db.h"
#include "engine/group.h"
#include "engine/world.h"
#include "lib/bytes.h"
#include "platform/dosfs.h"
#include "shell.h"
#include "tile.h"

namespace {

int32_t gWorldVersion = kWorldVersion;

bool ReadExactly(int h, void* buffer, int32_t n) { return groupread(h, buffer, n) == n; }

// Reads an int16 count and checks it against the array's capacity.
bool ReadCount(int h, int16_t* count, int capacity) {
  uint8_t b[2];
  if (!ReadExactly(h, b, 2)) return false;
  *count = GetLE16s(b);
  return *count >= 0 && *count <= capacity;
}

}  // namespace

int loadworld(const char* name, int32_t* x, int32_t* y, int32_t* z, int16_t* angle, int16_t* nSector) {
  std::string fileName = name ? name : "";
  int h;
  if (!fileName.empty() && uint8_t(fileName.back()) == 255) {
    fileName.pop_back();
    h = groupopen(fileName.c_str(), 1);
  } else {
    h = groupopen(fileName.c_str(), 0);
  }
  if (h < 0) {
    gWorldVersion = kWorldVersion;
    return -1;
  }
  uint8_t head[22];
  if (!ReadExactly(h, head, 4) || GetLE32s(head) != kWorldVersion) {
    groupclose(h);
    return -1;
  }
  gWorldVersion = kWorldVersion;
  dbResetSpriteLists();
  std::memset(seensectors, 0, sizeof seensectors);
  std::memset(seenwalls, 0, sizeof seenwalls);
  std::memset(seensprites, 0, sizeof seensprites);

  // Counts are checked before the arrays are touched; a file that ends early
  // leaves an empty world.
  int16_t nSectors, nWalls, nSprites;
  bool ok = ReadExactly(h, head, 16) && ReadCount(h, &nSectors, kMaxSectors);
  uint8_t rec[kSpriteRecSize];
  for (int i = 0; ok && i < nSectors; i++) {
    ok = ReadExactly(h, rec, kSectorRecSize);
    if (ok) GetSectorRec(rec, &sector[i]);
  }
  ok = ok && ReadCount(h, &nWalls, kMaxWalls);
  for (int i = 0; ok && i < nWalls; i++) {
    ok = ReadExactly(h, rec, kWallRecSize);
    if (ok) GetWallRec(rec, &wall[i]);
  }
  ok = ok && ReadCount(h, &nSprites, kMaxSprites);
  numsectors = ok ? nSectors : 0;
  numwalls = ok ? nWalls : 0;
  for (int i = 0; ok && i < nSprites; i++) {
    SpriteRec stored;
    ok = ReadExactly(h, rec, kSpriteRecSize);
    if (!ok) break;
    GetSpriteRec(rec, &stored);
    ok = stored.sectnum >= 0 && stored.sectnum < numsectors && stored.statnum >= 0 &&
         stored.statnum < kMaxStatus;
    if (!ok) break;
    // Creating clears the slot, so the stored record goes in afterwards.
    int s = dbHookCreateSprite(stored.sectnum, stored.statnum);
    stored.index = int16_t(s);
    sprite[s] = stored;
  }
  groupclose(h);
  if (!ok) {
    dbResetSpriteLists();
    numsectors = numwalls = 0;
    return -1;
  }
  *x = GetLE32s(head);
  *y = GetLE32s(head + 4);
  *z = GetLE32s(head + 8);
  *angle = GetLE16s(head + 12);
  *nSector = GetLE16s(head + 14);
  return 0;
}

int saveworld(const char* name, const int32_t* x, const int32_t* y, const int32_t* z, const int16_t* angle,
              const int16_t* nSector) {
  if (numsectors < 0 || numsectors > kMaxSectors || numwalls < 0 || numwalls > kMaxWalls) return -1;
  std::vector<uint8_t> out(22 + 2 + 40 * size_t(numsectors) + 2 + 32 * size_t(numwalls) + 2 +
                           44 * size_t(kMaxSprites));
  uint8_t* p = out.data();
  PutLE32(p, uint32_t(gWorldVersion));
  PutLE32(p + 4, uint32_t(*x));
  PutLE32(p + 8, uint32_t(*y));
  PutLE32(p + 12, uint32_t(*z));
  PutLE16(p + 16, uint16_t(*angle));
  PutLE16(p + 18, uint16_t(*nSector));
  PutLE16(p + 20, uint16_t(numsectors));
  p += 22;
  for (int i = 0; i < numsectors; i++, p += kSectorRecSize) PutSectorRec(p, sector[i]);
  PutLE16(p, uint16_t(numwalls));
  p += 2;
  for (int i = 0; i < numwalls; i++, p += kWallRecSize) PutWallRec(p, wall[i]);
  uint8_t* countAt = p;
  p += 2;
  int count = 0;
  for (int s = 0; s < kMaxSectors; s++) {
    for (int i = sectorfirstsprite[s]; i >= 0 && i < kMaxSprites && count < kMaxSprites; i = sectornextsprite[i]) {
      PutSpriteRec(p, sprite[i]);
      p += kSpriteRecSize;
      count++;
    }
  }
  PutLE16(countAt, uint16_t(count));
  out.resize(size_t(p - out.data()));
  return plt::WriteFileAtomic(name ? name : "", out.data(), out.size()) ? 0 : -1;
}

int tileanimoffset(int nTile) {
  if (nTile < 0 || nTile >= kMaxTiles) return 0;
  uint32_t anim = uint32_t(tileanim[nTile]);
  uint32_t n = anim & 63;
  if (n == 0) return 0;
  uint32_t t = uint32_t(engineclock.load()) >> ((anim >> 24) & 15);
  switch (anim & 0xC0) {
    case 0x40: {
      uint32_t k = t % (2 * n);
      return int(k < n ? k : 2 * n - k);
    }
    case 0x80:
      return int(t % (n + 1));
    case 0xC0:
      return -int(t % (n + 1));
  }
  return 0;
}
