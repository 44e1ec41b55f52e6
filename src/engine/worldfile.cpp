/*
 * Moves whole worlds between memory and a flat little-endian file, and fills the tile tables and
 * pixel buffers from ART files. loadworld reads the header, sectors and walls, has the wall links
 * checked, and only then creates the sprites through gGame, so the game's own lists grow with
 * them; saveworld writes the same layout back by walking those lists. Tiles take two steps:
 * loadartfiles records size, file and offset, and loadtilepixels uses these later to fetch one
 * tile. The hooks in gGame must be filled before the loaders run.
 */
#include "src/engine/worldfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/engine/artfile.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/group.h"
#include "src/engine/world.h"
#include "src/lib/bytes.h"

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
  // A last byte of 255 is a marker and not part of the name: it is cut off and turned into the 1
  // passed to groupopen.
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
  // A file of another version fails before anything is reset, so the current sectors, walls and
  // sprites survive; later failures empty the world.
  if (!ReadExactly(h, head, 4) || GetLE32s(head) != kWorldVersion) {
    groupclose(h);
    return -1;
  }
  gWorldVersion = kWorldVersion;
  gGame.dbResetSpriteLists();
  std::memset(seensectors, 0, sizeof seensectors);
  std::memset(seenwalls, 0, sizeof seenwalls);
  std::memset(seensprites, 0, sizeof seensprites);

  // Counts are checked before the arrays are touched; a file that ends early
  // leaves an empty world.
  int16_t nSectors, nWalls, nSprites;
  // The version is already consumed, so offsets in head count from x: x, y and z at 0, 4 and 8,
  // the angle at 12, the start sector at 14. saveworld counts from the version and has each of
  // them 4 higher.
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
  // The sector search below and every later query follow the stored wall
  // indices, so they must hold together first.
  char why[128];
  ok = ok && checkworldgeometry(-1, why, sizeof why);
  for (int i = 0; ok && i < nSprites; i++) {
    SpriteRec stored;
    ok = ReadExactly(h, rec, kSpriteRecSize);
    if (!ok) break;
    GetSpriteRec(rec, &stored);
    // Both numbers go to the create hook as they are, so they are checked first; statnum 1024, the
    // free list's entry, is refused too.
    ok = stored.sectnum >= 0 && stored.sectnum < numsectors && stored.statnum >= 0 &&
         stored.statnum < kMaxStatus;
    if (!ok) break;
    // Creating clears the slot, so the stored record goes in afterwards.
    int s = gGame.dbHookCreateSprite(stored.sectnum, stored.statnum);
    // Slots are handed out afresh, so a sprite saved from slot 70 may land in slot 3; its index
    // must name the new one.
    stored.index = int16_t(s);
    sprite[s] = stored;
  }
  groupclose(h);
  // Sprites created before the fault go with the list reset. The caller's variables are written
  // only past this point, so a failed load leaves them alone.
  if (!ok) {
    gGame.dbResetSpriteLists();
    numsectors = numwalls = 0;
    return -1;
  }
  *x = GetLE32s(head);
  *y = GetLE32s(head + 4);
  *z = GetLE32s(head + 8);
  *angle = GetLE16s(head + 12);
  int16_t start = GetLE16s(head + 14);
  findsector(*x, *y, &start);
  *nSector = start;
  return 0;
}

int saveworld(const char* name, const int32_t* x, const int32_t* y, const int32_t* z, const int16_t* angle,
              const int16_t* nSector) {
  if (numsectors < 0 || numsectors > kMaxSectors || numwalls < 0 || numwalls > kMaxWalls) return -1;
  // Sized for the most sprites possible, since their number is known only after the walk; resize
  // cuts the rest. One sector with four walls and one sprite takes 22 + 40 + 2 + 128 + 2 + 44 =
  // 238 bytes.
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
    // The count limit ends the walk even if damaged links form a ring, and keeps p inside the
    // buffer.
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
  // The low six bits of the word give n, bits 6 and 7 the way of running, and bits 24 to 27 how
  // far the clock is shifted down: a shift of 3 holds each step for 8 clock ticks.
  uint32_t anim = uint32_t(tileanim[nTile]);
  uint32_t n = anim & 63;
  if (n == 0) return 0;
  uint32_t t = uint32_t(engineclock.load()) >> ((anim >> 24) & 15);
  switch (anim & 0xC0) {
    case 0x40: {
      // Runs back and forth: n = 3 gives 0, 1, 2, 3, 2, 1 and starts over. The other two ways run
      // 0, 1, 2, 3 or its negative.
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

// ---- the engine's tile files ----

uint8_t walock[kMaxTiles];

namespace {

uint8_t gEngineTileFile[kMaxTiles];
int32_t gEngineTileOffset[kMaxTiles];
std::string gArtPattern;
// loadtilepixels keeps its last ART file open here, so tiles from one file share one open. The
// number is set to -1 before a new open, so a failed one cannot leave it naming a closed file.
int gOpenArtNumber = -1;
int gOpenArtHandle = -1;
uint8_t* gTileBuffer;

// Writes the number as three digits over characters 5 to 7, so 37 turns TILES000.ART into
// TILES037.ART.
bool ArtName(int number, std::string* name) {
  if (gArtPattern.size() < 8) return false;
  *name = gArtPattern;
  (*name)[5] = char('0' + number / 100);
  (*name)[6] = char('0' + number / 10 % 10);
  (*name)[7] = char('0' + number % 10);
  return true;
}

// Smallest k from 1 to 15 with 2^k at least size: 64 gives 6, 65 gives 7, and 1 still gives 1. The
// cap lets two results share a byte.
int CeilExponent(int size) {
  int k = 1;
  while (k < 15 && (1 << k) < size) k++;
  return k;
}

// Reads one version-1 ART file's directory; false when it is refused.
bool ReadEngineArt(int number, int h) {
  uint8_t head[kArtHeaderSize];
  ArtHeader header;
  if (!ReadExactly(h, head, kArtHeaderSize)) return false;
  GetArtHeader(head, &header);
  int32_t first = header.first, last = header.last;
  if (header.version != kEngineArtVersion || first < 0 || last >= kMaxTiles || first > last) return false;
  int32_t n = last - first + 1;
  static uint8_t table[8 * kMaxTiles];
  if (!ReadExactly(h, table, 8 * n)) return false;
  // Pixels follow the directory back to back, so each tile starts where the one before ended:
  // after tiles of 64x64 and 32x16 the third lies 4608 bytes in. The sum is 64 bits wide so that
  // huge sizes cannot wrap past the length test at the end.
  int64_t offset = ArtDirectorySize(first, last);
  for (int32_t k = 0; k < n; k++) {
    ArtTile tile = GetArtTile(table, n, k);
    int16_t w = tile.width, ht = tile.height;
    if (w < 0 || ht < 0) return false;
    int t = first + k;
    tilewidth[t] = w;
    tileheight[t] = ht;
    tileanim[t] = tile.anim;
    gEngineTileFile[t] = uint8_t(number);
    gEngineTileOffset[t] = int32_t(offset);
    offset += int64_t(w) * ht;
  }
  return offset <= grouplength(h);
}

}  // namespace

int loadartfiles(const char* pattern) {
  gArtPattern = pattern ? pattern : "";
  if (gOpenArtHandle >= 0) groupclose(gOpenArtHandle);
  gOpenArtHandle = gOpenArtNumber = -1;
  std::string name;
  if (!ArtName(0, &name)) return -1;
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
  for (int number = 0; number < kEngineArtFiles; number++) {
    ArtName(number, &name);
    int h = groupopen(name.c_str(), 0);
    if (h < 0) continue;
    bool ok = ReadEngineArt(number, h);
    groupclose(h);
    if (!ok) {
      // A refused file leaves no half-read directory behind.
      std::memset(tilewidth, 0, sizeof tilewidth);
      std::memset(tileheight, 0, sizeof tileheight);
      std::memset(tileanim, 0, sizeof tileanim);
      return -1;
    }
  }
  if (!gTileBuffer) {
    auto* block = static_cast<uint8_t*>(gGame.tileEngineAlloc(kEngineTileBufferSize + 15));
    if (block) {
      gTileBuffer = block + ((16 - (reinterpret_cast<uintptr_t>(block) & 15)) & 15);
      gGame.tileEngineCacheStub(gTileBuffer, kEngineTileBufferSize);
    }
  }
  return 0;
}

int loadtilepixels(int nTile) {
  if (nTile < 0 || nTile >= kMaxTiles || !waloff[nTile]) return -1;
  int32_t size = int32_t(tilewidth[nTile]) * tileheight[nTile];
  if (size <= 0) return -1;
  int number = gEngineTileFile[nTile];
  if (number != gOpenArtNumber || gOpenArtHandle < 0) {
    if (gOpenArtHandle >= 0) groupclose(gOpenArtHandle);
    gOpenArtNumber = -1;
    std::string name;
    gOpenArtHandle = ArtName(number, &name) ? groupopen(name.c_str(), 0) : -1;
    gGame.netPollInput();
    if (gOpenArtHandle < 0) return -1;
    gOpenArtNumber = number;
  }
  int32_t at = groupseek(gOpenArtHandle, gEngineTileOffset[nTile], 0);
  gGame.netPollInput();
  int32_t got = at < 0 ? -1 : groupread(gOpenArtHandle, waloff[nTile], size);
  gGame.netPollInput();
  return got == size ? 0 : -1;
}

uint8_t* createtile(int nTile, int width, int height) {
  if (nTile < 0 || nTile >= kMaxTiles) return nullptr;
  if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return waloff[nTile];
  walock[nTile] = 255;
  tilewidth[nTile] = int16_t(width);
  tileheight[nTile] = int16_t(height);
  tileanim[nTile] = 0;
  // Width exponent in the low four bits, height exponent in the high four: 320 by 200 gives 9 and
  // 8, stored as 0x89.
  tilesizelog[nTile] = uint8_t(CeilExponent(width) | (CeilExponent(height) << 4));
  gGame.tileEngineCacheStub(waloff[nTile], int32_t(width) * height);
  return waloff[nTile];
}

namespace {

// Holds a tile in memory for the copy; the engine's own pointer stays set for
// a tile that was locked before.
struct HeldTile {
  int nTile;
  uint8_t* pixels;
  explicit HeldTile(int t) : nTile(t), pixels(gGame.tileLock(t)) {}
  ~HeldTile() {
    if (!pixels) return;
    gGame.tileUnlock(nTile);
  }
};

}  // namespace

void copytilerect(int nSource, int sx, int sy, int width, int height, int nTarget, int tx, int ty) {
  if (nSource < 0 || nSource >= kMaxTiles || nTarget < 0 || nTarget >= kMaxTiles) return;
  int sw = tilewidth[nSource], sh = tileheight[nSource];
  int tw = tilewidth[nTarget], th = tileheight[nTarget];
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0 || width <= 0 || height <= 0) return;
  HeldTile target(nTarget);
  HeldTile source(nSource);
  if (!source.pixels || !target.pixels) return;
  for (int x = 0; x < width; x++) {
    int dx = tx + x;
    if (dx < 0 || dx >= tw) continue;
    // The remainder takes the sign of its left side, so -3 with a width of 64 gives -3 and the
    // next line lifts it to 61.
    int srcX = int((int64_t(sx) + x) % sw);
    if (srcX < 0) srcX += sw;
    // Pixels are stored column by column: with a height of 64, column 2 starts at byte 128.
    const uint8_t* srcColumn = source.pixels + int64_t(srcX) * sh;
    uint8_t* dstColumn = target.pixels + int64_t(dx) * th;
    for (int y = 0; y < height; y++) {
      int dy = ty + y;
      if (dy < 0 || dy >= th) continue;
      int srcY = int((int64_t(sy) + y) % sh);
      if (srcY < 0) srcY += sh;
      uint8_t c = srcColumn[srcY];
      if (c != 255) dstColumn[dy] = c;
    }
  }
}
