/*
 * Keeps the picture tiles of a numbered ART file set: their sizes, animation words, properties and
 * cached pixels. tileLoadArtSet fills the tables and leaves the files open, since pixels are read
 * only when tileFetch first asks for a tile. A cached block waits on the shared purge list until
 * tileLock takes it off. The editing calls change tables and set flags, and tileSaveArtSet or
 * tileRewriteArtHeaders later writes what the flags name. Loading a different set needs
 * tileCloseArt first, because a loaded set is otherwise kept. The tile picker and 2-D drawing at
 * the end work from the same tables.
 */
#include "src/tile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/engine/artfile.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\tile";

// The number of the ART file holding the tile's pixels, an index into gArtHandle; tileartoffset is
// the byte position within that file.
uint8_t tileartfile[kMaxTiles];
int32_t tileartoffset[kMaxTiles];
uint8_t gSurfaceOfTile[kMaxTiles];
int16_t gVoxelOfTile[kMaxTiles];
uint8_t gShadeOfTile[kMaxTiles];
// Rule kept by the functions below: a node with a block and lockCount 0 is on gPurgeList, and a
// locked one is not. Removing or appending out of step with lockCount breaks the list.
CacheNode gTileNode[kMaxTiles];

namespace {

// -1 marks a closed slot. The array starts out zeroed, so its values mean nothing until
// tileLoadArtSet or tileCloseArt has run.
int gArtHandle[kMaxArtFiles];
int gArtFirst[kMaxArtFiles];
int gArtLast[kMaxArtFiles];
int gArtFiles;
bool gArtLoaded;
// The tile fetched last. The next fetch clears its waloff entry unless it is locked.
int gLastTile = kNoTile;
int32_t gArtVersion;
int32_t gArtTileCount;
// The count word of each file's header, kept as read so that saving can write it back unchanged.
int32_t gArtCountWord[kMaxArtFiles];
std::string gArtPrefix = "TILES";
// What the saving routines write.
bool gArtChanged[kMaxArtFiles];
// Set by the property setters and cleared once the matching .DAT file has been written, or when a
// set is loaded.
bool gSurfaceChanged;
bool gVoxelChanged;
bool gShadeChanged;

bool ValidTile(int t) { return t >= 0 && t < kMaxTiles; }

// 64 gives 6 and 100 also gives 6, since it rounds down; 0 and 1 both give 0.
int Log2Floor(int v) {
  int k = 0;
  while (v >= 2) {
    v >>= 1;
    k++;
  }
  return k;
}

// Reads at most the table's size; a missing file leaves the table alone.
void ReadPropertyFile(const char* name, uint8_t* table, int32_t bytes) {
  int fd = plt::FileOpen(name, plt::kFileRead);
  if (fd < 0) return;
  // A read may return fewer bytes than asked, so it repeats until the table is full or the file
  // ends. A short file changes only the front of the table.
  int32_t got = 0;
  while (got < bytes) {
    int64_t n = plt::FileRead(fd, table + got, bytes - got);
    if (n <= 0) break;
    got += int32_t(n);
  }
  plt::FileClose(fd);
}

// Reads one ART file's header into the tables; false with the file refused.
bool LoadArtFile(int i, int fd, int checkVersion, const std::string& name) {
  int64_t fileSize = plt::FileSize(fd);
  uint8_t head[kArtHeaderSize];
  if (fileSize < 0 || !plt::FileReadAt(fd, head, kArtHeaderSize, 0)) {
    ThrowError("Invalid .ART files\n");
    return false;
  }
  ArtHeader header;
  GetArtHeader(head, &header);
  gArtVersion = header.version;
  gArtTileCount = header.countWord;
  // With checkVersion 0 a file of a different version is still accepted; the range and size checks
  // below apply either way.
  if (checkVersion && gArtVersion != kArtVersion) {
    ThrowError("Invalid .ART files\n");
    return false;
  }
  int32_t first = header.first, last = header.last;
  // Tile numbers index fixed tables: refuse what lies outside them.
  if (first < 0 || last >= kMaxTiles || first > last) {
    ThrowError("Invalid .ART file %s: tiles %d to %d", name.c_str(), first, last);
    return false;
  }
  int32_t n = last - first + 1;
  // Pixels follow the directory in tile order without gaps, so offsets are not stored but summed.
  // After a 64 x 64 tile at offset X, the next tile starts at X + 4096.
  int64_t offset = ArtDirectorySize(first, last);
  if (offset > fileSize) {
    ThrowError("Invalid .ART file %s: header past the end of the file", name.c_str());
    return false;
  }
  // Eight bytes per tile; the range check above keeps n within kMaxTiles, so the read fits.
  static uint8_t table[8 * kMaxTiles];
  if (!plt::FileReadAt(fd, table, 8 * int64_t(n), kArtHeaderSize)) {
    ThrowError("Invalid .ART files\n");
    return false;
  }
  for (int k = 0; k < n; k++) {
    ArtTile tile = GetArtTile(table, n, k);
    int16_t w = tile.width, h = tile.height;
    if (w < 0 || h < 0) {
      ThrowError("Invalid .ART file %s: tile %d has size %d x %d", name.c_str(), first + k, w, h);
      return false;
    }
    int t = first + k;
    tilewidth[t] = w;
    tileheight[t] = h;
    tileanim[t] = tile.anim;
    tileartfile[t] = uint8_t(i);
    tileartoffset[t] = int32_t(offset);
    offset += int64_t(w) * h;
  }
  // Sizes are never negative, so offset only grows and this one test covers each tile before it.
  // It also refuses a file for which the int32_t casts in the loop would have lost bits.
  if (offset > fileSize || offset > INT32_MAX) {
    ThrowError("Invalid .ART file %s: pixels past the end of the file", name.c_str());
    return false;
  }
  gArtFirst[i] = first;
  gArtLast[i] = last;
  gArtCountWord[i] = gArtTileCount;
  return true;
}

}  // namespace

// Handles are closed only under gArtLoaded, as their values are not meaningful before the first
// load. Cached pixels stay; tileEvictAll or the next load frees them.
void tileCloseArt() {
  for (int i = 0; i < kMaxArtFiles; i++) {
    if (gArtLoaded && gArtHandle[i] >= 0) plt::FileClose(gArtHandle[i]);
    gArtHandle[i] = -1;
  }
  gArtLoaded = false;
  gArtFiles = 0;
}

// Returns the number of files opened, or 0 when there is none or one is refused. Files are
// numbered from 000 and the first missing number ends the set. If two files cover the same tile,
// the later one's entry wins. When a set is already loaded, both arguments are ignored and its
// count is returned.
int tileLoadArtSet(int checkVersion, const char* prefix) {
  if (gArtLoaded) return gArtFiles;
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
  std::memset(drawntiles, 0, sizeof drawntiles);
  for (int i = 0; i < kMaxArtFiles; i++) gArtHandle[i] = -1;
  gArtFiles = 0;
  std::string base = prefix ? prefix : "TILES";
  gArtPrefix = base;
  for (int i = 0; i < kMaxArtFiles; i++) gArtChanged[i] = false;
  gSurfaceChanged = gVoxelChanged = gShadeChanged = false;
  for (int i = 0; i < kMaxArtFiles; i++) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    std::string name = base + number + ".ART";
    int fd = plt::FileOpen(name, plt::kFileRead);
    if (fd < 0) break;
    gArtHandle[i] = fd;
    gArtFiles = i + 1;
    if (!LoadArtFile(i, fd, checkVersion, name)) {
      // tileCloseArt closes handles only when this is set, so it is raised briefly to release the
      // files opened so far.
      gArtLoaded = true;
      tileCloseArt();
      std::memset(tilewidth, 0, sizeof tilewidth);
      std::memset(tileheight, 0, sizeof tileheight);
      return 0;
    }
  }
  for (int t = 0; t < kMaxTiles; t++) {
    // Pixels cached from an earlier set must leave the heap and the shared
    // purge list, or the next fetch links the node in a second time.
    tileEvict(t);
    tileSizeCode(t, tilewidth[t], tileheight[t]);
    gVoxelOfTile[t] = -1;
  }
  // A set without the files has none of the last set's properties.
  std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
  std::memset(gShadeOfTile, 0, sizeof gShadeOfTile);
  ReadPropertyFile("SURFACE.DAT", gSurfaceOfTile, kMaxTiles);
  // Surface types index the game's surface tables.
  for (int t = 0; t < kMaxTiles; t++) {
    // One bad entry drops the whole surface table to 0, but the set still loads.
    if (gSurfaceOfTile[t] >= kSurfaceTypes) {
      ThrowError("Invalid SURFACE.DAT: tile %d has surface type %d", t, gSurfaceOfTile[t]);
      std::memset(gSurfaceOfTile, 0, sizeof gSurfaceOfTile);
      break;
    }
  }
  static uint8_t voxels[2 * kMaxTiles];
  // Two 0xFF bytes read as -1, no voxel, so tiles that a short or missing VOXEL.DAT does not cover
  // come out as having none.
  std::memset(voxels, 0xFF, sizeof voxels);
  ReadPropertyFile("VOXEL.DAT", voxels, sizeof voxels);
  for (int t = 0; t < kMaxTiles; t++) gVoxelOfTile[t] = GetLE16s(voxels + 2 * t);
  ReadPropertyFile("SHADE.DAT", gShadeOfTile, kMaxTiles);
  gArtLoaded = true;
  gLastTile = kNoTile;
  return gArtFiles;
}

// Returns the tile's pixels, from the cache or read from its ART file; null when the tile has no
// size, memory is short or the read fails. The block stays purgeable, so a caller that keeps the
// pointer across other allocations must use tileLock.
uint8_t* tileFetch(int nTile) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  // An unlocked block may be purged later, so its pointer is not left in waloff past the next
  // fetch. Fetching the same tile again simply sets it anew below.
  if (gLastTile != kNoTile && gTileNode[gLastTile].lockCount == 0) waloff[gLastTile] = nullptr;
  gLastTile = nTile;
  CacheNode* node = &gTileNode[nTile];
  if (node->ptr) {
    waloff[nTile] = static_cast<uint8_t*>(node->ptr);
    if (node->lockCount == 0) {
      // Moving the node to the tail keeps the list in order of last fetch. A locked node is not on
      // the list and must not be added.
      gPurgeList.Remove(node);
      gPurgeList.Append(node);
    }
    return waloff[nTile];
  }
  int32_t size = int32_t(tilewidth[nTile]) * tileheight[nTile];
  if (size <= 0) return nullptr;
  dassert(node->lockCount == 0);
  void* p = Resource::CacheAlloc(size);
  if (!p) return nullptr;
  int fd = gArtHandle[tileartfile[nTile]];
  // The node is filled only after a full read, so a failure leaves no half-read tile in the cache.
  if (fd < 0 || !plt::FileReadAt(fd, p, size, tileartoffset[nTile])) {
    Resource::CacheFree(p);
    ThrowError("Error reading tile %d", nTile);
    return nullptr;
  }
  node->ptr = p;
  waloff[nTile] = static_cast<uint8_t*>(p);
  gPurgeList.Append(node);
  return waloff[nTile];
}

// Locks nest: the first takes the block off the purge list and later ones only count. A failed
// fetch takes no lock. Each successful call needs one tileUnlock.
uint8_t* tileLock(int nTile) {
  if (tileFetch(nTile)) {
    CacheNode* node = &gTileNode[nTile];
    if (node->lockCount++ == 0) gPurgeList.Remove(node);
  }
  return waloff[nTile];
}

// The last unlock puts the block back on the purge list, with its pixels still cached. waloff is
// cleared at each unlock, even if locks remain; tileFetch restores it from the node. An unlock at
// count 0 leaves count and list alone.
void tileUnlock(int nTile) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  waloff[nTile] = nullptr;
  CacheNode* node = &gTileNode[nTile];
  if (node->lockCount > 0 && --node->lockCount == 0 && node->ptr) gPurgeList.Append(node);
}

// Gives the tile a new block of the wanted size and returns it locked, so the caller owes a
// tileUnlock. Sizes outside 1..32767 return null and leave the tile as it was.
uint8_t* tileCreateBlank(int nTile, int width, int height, int xOffset, int yOffset) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return nullptr;
  // A tile made again must not leave its old block behind.
  if (gTileNode[nTile].ptr) tileEvict(nTile);
  void* p = Resource::CacheAlloc(int64_t(width) * height);
  dassert(p != NULL);
  CacheNode* node = &gTileNode[nTile];
  node->ptr = p;
  // These pixels exist only in memory. Were the block purged, a later fetch would read the file at
  // the tile's old offset instead.
  node->lockCount++;
  waloff[nTile] = static_cast<uint8_t*>(p);
  tilewidth[nTile] = int16_t(width);
  tileheight[nTile] = int16_t(height);
  auto clamp = [](int v) { return v < -127 ? -127 : v > 127 ? 127 : v; };
  // Keeps bits 28 to 31 and bit 5 and clears the frame count, animation kind, both offsets and
  // speed. The casts to uint8_t stop a negative offset from spilling into higher fields: an
  // xOffset of -1 becomes 0xFF00.
  uint32_t anim = uint32_t(tileanim[nTile]) & 0xF0000020u;
  anim |= (uint32_t(uint8_t(clamp(xOffset))) << 8) | (uint32_t(uint8_t(clamp(yOffset))) << 16);
  tileanim[nTile] = int32_t(anim);
  tileSizeCode(nTile, width, height);
  return waloff[nTile];
}

// Frees the block even if it is locked, so pointers handed out earlier become invalid. The sizes
// stay, and a later tileFetch reads the tile from its file again.
void tileEvict(int nTile) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  waloff[nTile] = nullptr;
  CacheNode* node = &gTileNode[nTile];
  if (node->ptr) {
    // A locked node already left the list in tileLock or never joined it in tileCreateBlank.
    if (node->lockCount == 0) gPurgeList.Remove(node);
    Resource::CacheFree(node->ptr);
    node->ptr = nullptr;
    node->lockCount = 0;
  }
  dassert(node->ptr == NULL);
}

void tileEvictAll() {
  for (int t = 0; t < kMaxTiles; t++) tileEvict(t);
}

namespace {

// Kinds 4 to 7 have no views to walk, so callers visit nothing for them.
int ViewCount(int kind) {
  static const int kViews[8] = {1, 5, 8, 2, 0, 0, 0, 0};
  return kViews[kind & 7];
}

// Calls visit for every frame of every view of the tile, stopping at the
// ends of the table.
template <typename Visit>
void WalkViews(int nTile, int views, Visit visit) {
  // Views lie frames + 1 tiles apart. For tile 100 with 3 further frames, kind 2 and 5 views, the
  // bases are 100, 104, 108, 112 and 116, and the first view visits 100 to 103. Kind 3 runs
  // downward from the base. Kind 0 visits the bases only, though their spacing still uses the
  // frame count.
  uint32_t anim = uint32_t(tileanim[nTile]);
  int frames = int(anim & 0x1F);
  int kind = int((anim >> 6) & 3);
  for (int v = 0; v < views; v++) {
    int base = nTile + v * (frames + 1);
    if (!ValidTile(base)) return;
    if (kind == 0) {
      visit(base);
      continue;
    }
    for (int f = 0; f <= frames; f++) {
      int t = kind == 3 ? base - f : base + f;
      if (!ValidTile(t)) break;
      visit(t);
    }
  }
}

}  // namespace

// Brings the tile's views and frames into the cache ahead of use. They are not locked, so they can
// be purged again.
void tileLoadWithViews(int nTile) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  int viewKind = (tileanim[nTile] >> 28) & 7;
  if (viewKind >= 6) {
    // View kinds 6 and 7 need a voxel number in 0..511. Without one the view bits are cleared, so
    // the next call treats the tile as a plain one-view picture; this call fetches nothing.
    if (gVoxelOfTile[nTile] < 0 || gVoxelOfTile[nTile] >= 512) {
      gVoxelOfTile[nTile] = -1;
      tileanim[nTile] = int32_t(uint32_t(tileanim[nTile]) & ~0x70000000u);
    }
    return;
  }
  WalkViews(nTile, ViewCount(viewKind), [](int t) { tileFetch(t); });
}

// Only marks the tiles in the drawntiles bitmap, one bit each, without reading pixels. Tile 100
// sets bit 4 of byte 12.
void tileQueueWithViews(int nTile) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  int viewKind = (tileanim[nTile] >> 28) & 7;
  int views = (viewKind & 4) ? 0 : ViewCount(viewKind);
  WalkViews(nTile, views, [](int t) { drawntiles[t >> 3] |= uint8_t(1 << (t & 7)); });
}

// Packs the rounded-down logarithms, width in the low four bits and height in the high four: 64 x
// 128 gives 0x76. Must run whenever a tile's size changes.
void tileSizeCode(int nTile, int width, int height) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  tilesizelog[nTile] = uint8_t(Log2Floor(width) | (Log2Floor(height) << 4));
}

// The high bits of hit choose the kind of object and the low bits its index. A kind not listed, or
// an index past its table, leaves pic at -1 and yields 0, the same value as a tile of surface type
// 0.
int tileSurfaceOfHit(int hit) {
  int k = hit & kHitIndexMask;
  int pic = -1;
  switch (hit & kHitTypeMask) {
    case 0x4000:
      if (k < kMaxSectors) pic = sector[k].floorpicnum;
      break;
    case 0x6000:
      if (k < kMaxSectors) pic = sector[k].ceilpicnum;
      break;
    case 0x8000:
      if (k < kMaxWalls) pic = wall[k].picnum;
      break;
    case 0xC000:
      if (k < kMaxSprites) pic = sprite[k].picnum;
      break;
  }
  if (hit < 0 || hit > 0xFFFF || !ValidTile(pic)) return 0;
  return gSurfaceOfTile[pic];
}

// Turns the file count into the engine's convention, 0 for success and -1 for no usable files, and
// does not insist on the ART version.
int tileEngineLoadArt(const char* prefix) { return tileLoadArtSet(0, prefix) > 0 ? 0 : -1; }

uint8_t* tileEngineCreate(int nTile, int width, int height) { return tileCreateBlank(nTile, width, height, 0, 0); }

// With its size at 0 the tile is skipped by tileFetch and the picker until it is created again or
// the set is reloaded. The animation mask is the one tileCreateBlank uses.
void tileRelease(int nTile) {
  tileEvict(nTile);
  tilewidth[nTile] = 0;
  tileheight[nTile] = 0;
  tilesizelog[nTile] = 0;
  tileanim[nTile] = int32_t(uint32_t(tileanim[nTile]) & 0xF0000020u);
}

// There is no separate cache to set up: the engine's blocks come from the Resource heap through
// the two calls below.
void* tileEngineCacheStub(void* start, int32_t /*size*/) { return start; }
void* tileEngineAlloc(int32_t size) { return Resource::CacheAlloc(size); }
void tileEngineFree(void* block) { Resource::CacheFree(block); }
uint8_t* tileEngineFetch(int16_t nTile) { return tileFetch(nTile); }

// Returns what to add to the tile number for the current animation frame. The frame advances once
// every 2^speed clock ticks, so speed 3 means every 8 ticks.
int tileAnimOffset(int nTile, int objectValue) {
  if (!ValidTile(nTile)) return 0;
  uint32_t anim = uint32_t(tileanim[nTile]);
  uint32_t frames = anim & 0x1F;
  if (frames == 0) return 0;
  int speed = int((anim >> 24) & 15);
  uint32_t clock = uint32_t(gLogicClock);
  // Only values with 10 in the top two bits of 16 are walls. Hashing the value shifts the clock by
  // a fixed amount per wall, and splitting the bytes by hand gives the same phase whatever the
  // machine's byte order.
  if ((objectValue & 0xC000) == 0x8000) {
    // Each wall runs its own phase.
    uint8_t value[2] = {uint8_t(objectValue), uint8_t(objectValue >> 8)};
    clock += ComputeCRC32(value, 2);
  }
  uint32_t t = clock >> speed;
  switch ((anim >> 6) & 3) {
    // Runs forward and back without repeating the end frames: with frames 3, t modulo 6 gives 0,
    // 1, 2, 3, 2, 1. Kinds 2 and 3 instead loop over frames + 1 steps, upward and downward.
    case 1: {
      uint32_t r = t % (2 * frames);
      return int(r < frames ? r : 2 * frames - r);
    }
    case 2:
      return int(t % (frames + 1));
    case 3:
      return -int(t % (frames + 1));
  }
  return 0;
}

// With fog the result is a distance band in the high four bits and a quarter of the shade in the
// low four: distance 1000 and shade 20 give 3 * 16 + 5 = 53. Without fog, distance just darkens
// the shade: 20 + 3 = 23, kept to 0..63.
int tileShadeLookup(int distance, int shade) {
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  if (gFogMode) {
    int band = distance >> 8;
    if (band > 15) band = 15;
    return band * 16 + clamp(shade >> 2, 0, 15);
  }
  return clamp(shade + (distance >> 8), 0, 63);
}

void tileEngineLoadPalettes() { scrReadPalettes(); }

// ---- editing ----

namespace {

bool ValidArtFile(int i) { return i >= 0 && i < gArtFiles && gArtHandle[i] >= 0; }

// Uses the prefix of the loaded set, so saving goes back to the same files: prefix TILES, number 7
// and .BAK give TILES007.BAK.
std::string ArtFileName(int i, const char* ext) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", i);
  return gArtPrefix + number + ext;
}

// The file's header and tables from the tile tables.
void PutArtDirectory(uint8_t* p, int32_t version, int32_t countWord, int first, int last) {
  // p must have room for ArtDirectorySize(first, last) bytes.
  PutArtHeader(p, {version, countWord, first, last});
  for (int t = first; t <= last; t++)
    PutArtTile(p + kArtHeaderSize, last - first + 1, t - first, {tilewidth[t], tileheight[t], tileanim[t]});
}

// Writes a whole file beside the old one; with a backup name the old file is
// kept under it (an older backup is replaced).
bool ReplaceFile(const std::string& name, const std::vector<uint8_t>& data, const std::string* backup) {
  plt::AtomicWriter out;
  if (!out.Open(name)) return false;
  if (backup) out.KeepBackup(*backup);
  return out.Write(data.data(), data.size()) && out.Commit();
}

// Each flag is cleared only after its own file is written. After a failure, that table and those
// not yet reached stay marked and are tried again at the next save.
bool WritePropertyTables() {
  if (gSurfaceChanged) {
    if (!plt::WriteFileAtomic("SURFACE.DAT", gSurfaceOfTile, sizeof gSurfaceOfTile)) {
      ThrowError("Error writing SURFACE.DAT");
      return false;
    }
    gSurfaceChanged = false;
  }
  if (gVoxelChanged) {
    static uint8_t voxels[2 * kMaxTiles];
    // A tile without a voxel is stored as 0xFFFF, which loading turns back into -1.
    for (int t = 0; t < kMaxTiles; t++) PutLE16(voxels + 2 * t, uint16_t(gVoxelOfTile[t]));
    if (!plt::WriteFileAtomic("VOXEL.DAT", voxels, sizeof voxels)) {
      ThrowError("Error writing VOXEL.DAT");
      return false;
    }
    gVoxelChanged = false;
  }
  if (gShadeChanged) {
    if (!plt::WriteFileAtomic("SHADE.DAT", gShadeOfTile, sizeof gShadeOfTile)) {
      ThrowError("Error writing SHADE.DAT");
      return false;
    }
    gShadeChanged = false;
  }
  return true;
}

}  // namespace

// Refuses the same values that tileLoadArtSet would reject, so a saved SURFACE.DAT can be loaded
// again.
bool tileSetSurface(int nTile, int surface) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  if (surface < 0 || surface >= kSurfaceTypes) return false;
  gSurfaceOfTile[nTile] = uint8_t(surface);
  gSurfaceChanged = true;
  return true;
}

// The number is not checked here; tileLoadWithViews tests it against 0..511 when the tile is used.
void tileSetVoxel(int nTile, int voxel) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  gVoxelOfTile[nTile] = int16_t(voxel);
  gVoxelChanged = true;
}

void tileSetShade(int nTile, int shade) {
  dassert(nTile >= 0 && nTile < kMaxTiles);
  gShadeOfTile[nTile] = uint8_t(shade);
  gShadeChanged = true;
}

// kNoTile marks each file of the set; a tile outside the files' ranges marks none.
void tileMarkArtChanged(int nTile) {
  for (int i = 0; i < gArtFiles; i++)
    if (nTile == kNoTile || (nTile >= gArtFirst[i] && nTile <= gArtLast[i])) gArtChanged[i] = true;
}

// Rebuilds each marked ART file from the tables and pixels, keeping the old one as .BAK, then
// writes the property files and reloads the set. Returns 0, or -1 at the first failure; files
// already replaced stay replaced and unmarked.
int tileSaveArtSet() {
  std::vector<uint8_t> out, pixels;
  for (int i = 0; i < gArtFiles; i++) {
    if (!gArtChanged[i] || !ValidArtFile(i)) continue;
    int first = gArtFirst[i], last = gArtLast[i];
    std::string name = ArtFileName(i, ".ART");
    out.assign(size_t(ArtDirectorySize(first, last)), 0);
    PutArtDirectory(out.data(), kArtVersion, gArtCountWord[i], first, last);
    for (int t = first; t <= last; t++) {
      int64_t size = int64_t(tilewidth[t]) * tileheight[t];
      if (size <= 0) continue;
      // Loading refuses offsets beyond INT32_MAX, so a file that would grow past it is not
      // written.
      if (int64_t(out.size()) + size > INT32_MAX) {
        ThrowError("Error writing %s: too large", name.c_str());
        return -1;
      }
      // A cached block goes first because it may hold edits. Other tiles are copied from the old
      // file, whose handle and offsets stay in use until the reload.
      if (gTileNode[t].ptr) {
        const uint8_t* p = static_cast<const uint8_t*>(gTileNode[t].ptr);
        out.insert(out.end(), p, p + size);
        continue;
      }
      pixels.resize(size_t(size));
      int fd = gArtHandle[tileartfile[t]];
      if (fd < 0 || !plt::FileReadAt(fd, pixels.data(), size, tileartoffset[t])) {
        ThrowError("Error reading tile %d", t);
        return -1;
      }
      out.insert(out.end(), pixels.begin(), pixels.end());
    }
    std::string backup = ArtFileName(i, ".BAK");
    if (!ReplaceFile(name, out, &backup)) {
      ThrowError("Error writing %s", name.c_str());
      return -1;
    }
    gArtChanged[i] = false;
  }
  // Must come before the reload, which reads these tables back from disk and clears their flags.
  if (!WritePropertyTables()) return -1;
  if (!gArtLoaded) return 0;
  // The files now hold every cached pixel: load the set from them.
  std::string prefix = gArtPrefix;
  // tileLoadArtSet returns at once while a set is loaded, so closing has to come first. Eviction
  // frees locked blocks too: pixel pointers taken before a save must be fetched again.
  tileEvictAll();
  tileCloseArt();
  tileLoadArtSet(1, prefix.c_str());
  return 0;
}

// Stores changed animation words without rebuilding the pixels, and makes no backup. Pixels edited
// in the cache are not written; those need tileSaveArtSet. Cached blocks and offsets stay valid
// because the layout does not change.
int tileRewriteArtHeaders() {
  std::vector<uint8_t> head, rest;
  for (int i = 0; i < gArtFiles; i++) {
    if (!gArtChanged[i]) continue;
    int hFile = gArtHandle[i];
    dassert(hFile != -1);
    int first = gArtFirst[i], last = gArtLast[i], n = last - first + 1;
    std::string name = ArtFileName(i, ".ART");
    int64_t fileSize = plt::FileSize(hFile);
    head.assign(size_t(ArtDirectorySize(first, last)), 0);
    if (fileSize < 0 || !plt::FileReadAt(hFile, head.data(), int64_t(head.size()), 0)) {
      ThrowError("Error reading %s", name.c_str());
      return -1;
    }
    // Pixels stay where they are, so every size must be the stored one.
    for (int k = 0; k < n; k++) {
      ArtTile stored = GetArtTile(head.data() + kArtHeaderSize, n, k);
      if (stored.width != tilewidth[first + k] || stored.height != tileheight[first + k]) {
        ThrowError("Tile %d of %s changed its size: save the set instead", first + k, name.c_str());
        return -1;
      }
    }
    // The directory was read in full just above, so the file is at least that long and the
    // difference cannot be negative.
    rest.resize(size_t(fileSize) - head.size());
    if (!plt::FileReadAt(hFile, rest.data(), int64_t(rest.size()), int64_t(head.size()))) {
      ThrowError("Error reading %s", name.c_str());
      return -1;
    }
    // Version and count word are taken from the stored header, so only the tile entries can
    // change.
    ArtHeader header;
    GetArtHeader(head.data(), &header);
    PutArtDirectory(head.data(), header.version, header.countWord, first, last);
    head.insert(head.end(), rest.begin(), rest.end());
    if (!ReplaceFile(name, head, nullptr)) {
      ThrowError("Error writing %s", name.c_str());
      return -1;
    }
    // The old handle belongs to the file before it was replaced. The new one is opened first, so
    // if that fails gArtHandle still holds an open handle.
    int fd = plt::FileOpen(name, plt::kFileRead);
    if (fd < 0) {
      ThrowError("Error opening %s", name.c_str());
      return -1;
    }
    plt::FileClose(hFile);
    gArtHandle[i] = fd;
    gArtChanged[i] = false;
  }
  return WritePropertyTables() ? 0 : -1;
}

// ---- the tile picker ----

void tileCountUses(TileUseKind kind, int32_t counts[kMaxTiles]) {
  // The array parameter is really a pointer, so the size has to be spelled out; sizeof counts
  // would clear only a few bytes.
  std::memset(counts, 0, sizeof(int32_t) * kMaxTiles);
  auto count = [counts](int pic) {
    if (ValidTile(pic)) counts[pic]++;
  };
  int walls = std::clamp<int>(numwalls, 0, kMaxWalls), sectors = std::clamp<int>(numsectors, 0, kMaxSectors);
  switch (kind) {
    case kTileUseWalls:
      for (int w = 0; w < walls; w++) count(wall[w].picnum);
      break;
    case kTileUseMaskedWalls:
      // maskpicnum counts only on walls with another wall behind them (nextwall 0 or more).
      for (int w = 0; w < walls; w++)
        if (wall[w].nextwall >= 0) count(wall[w].maskpicnum);
      break;
    case kTileUseCeilings:
      for (int s = 0; s < sectors; s++) count(sector[s].ceilpicnum);
      break;
    case kTileUseFloors:
      for (int s = 0; s < sectors; s++) count(sector[s].floorpicnum);
      break;
    case kTileUseFaceSprites:
    case kTileUseFlatSprites:
      for (int i = 0; i < kMaxSprites; i++) {
        // Slots whose statnum is outside the status lists hold no live sprite. The two sprite
        // kinds share one pass: flag bits 0x30 both clear means a face sprite, anything else a
        // flat one.
        if (sprite[i].statnum < 0 || sprite[i].statnum >= kMaxStatus) continue;
        bool face = (sprite[i].flags & 0x30) == 0;
        if (face == (kind == kTileUseFaceSprites)) count(sprite[i].picnum);
      }
      break;
  }
}

// Lists only tiles that have a size and returns how many. The sort is stable, so equal counts stay
// in tile order: counts of 2, 7 and 2 for tiles 3, 5 and 9 give 5, 3, 9.
int tileSortByUse(const int32_t counts[kMaxTiles], int16_t order[kMaxTiles]) {
  int n = 0;
  for (int t = 0; t < kMaxTiles; t++)
    if (tilewidth[t] > 0 && tileheight[t] > 0) order[n++] = int16_t(t);
  std::stable_sort(order, order + n, [counts](int16_t a, int16_t b) { return counts[a] > counts[b]; });
  return n;
}

// Runs until a tile is selected or the choice is cancelled; cancelling, an empty set or a missing
// callback returns nCurrent. The lists are static, so the callbacks must not start another picker.
int tilePicker(int nCurrent, TileUseKind kind, int columns, int rows, const TilePickerIO& io) {
  static int32_t counts[kMaxTiles];
  static int16_t order[kMaxTiles];
  tileCountUses(kind, counts);
  int n = tileSortByUse(counts, order);
  if (n == 0 || !io.drawPage || !io.readKey) return nCurrent;
  columns = std::max(columns, 1);
  int perPage = columns * std::max(rows, 1);
  int cursor = int(std::find(order, order + n, nCurrent) - order);
  // std::find gives n when the current tile is not listed, for example because it has no size; the
  // cursor then starts at the most used tile.
  if (cursor >= n) cursor = 0;
  for (;;) {
    // Integer division finds the page's first entry: cursor 27 with 12 per page gives start 24 and
    // highlights position 3. The last page may be shorter, hence the min below.
    int start = cursor / perPage * perPage;
    io.drawPage(io.context, order + start, std::min(perPage, n - start), cursor - start);
    switch (io.readKey(io.context)) {
      case kPickLeft:
        cursor = std::max(cursor - 1, 0);
        break;
      case kPickRight:
        cursor = std::min(cursor + 1, n - 1);
        break;
      case kPickUp:
        // Up and Down do nothing when there is no entry a full row away, so the cursor keeps its
        // column, while the page keys stop at the ends of the list.
        if (cursor >= columns) cursor -= columns;
        break;
      case kPickDown:
        if (cursor + columns < n) cursor += columns;
        break;
      case kPickPageUp:
        cursor = std::max(cursor - perPage, 0);
        break;
      case kPickPageDown:
        cursor = std::min(cursor + perPage, n - 1);
        break;
      case kPickSelect:
        return order[cursor];
      case kPickCancel:
        return nCurrent;
    }
  }
}

// ---- 2-D drawing of tiles ----

void tileDraw2d(int nTile, int x, int y, int shade, int flags) {
  if (!ValidTile(nTile)) return;
  int16_t angle = (flags & kTileDrawRotate) ? 512 : 0;
  uint8_t drawFlags = kTile2dTopLeft | kTile2dWholeScreen;
  if (flags & kTileDrawFlipY) drawFlags |= kTile2dFlipY;
  if (flags & kTileDrawTranslucent) drawFlags |= kTile2dTranslucent;
  // Positions carry 16 fraction bits and 65536 is natural size. Clamping the shade first keeps 200
  // at 127 instead of letting the int8_t cast wrap it to a negative value.
  drawtile2d(x << 16, y << 16, 65536, angle, int16_t(nTile), int8_t(std::clamp(shade, -128, 127)), 0, drawFlags, 0,
             0, xdim - 1, ydim - 1);
}

// The brightest grey of the palette.
constexpr uint8_t kPickerFrameColour = 15;

void tilePickerDrawPage(void* context, const int16_t* tiles, int count, int cursor) {
  const auto* screen = static_cast<const TilePickerScreen*>(context);
  // A null context or a zero count falls back to one column or row, which keeps the divisions
  // below valid.
  int columns = std::max(screen ? screen->columns : 1, 1), rows = std::max(screen ? screen->rows : 1, 1);
  fillview(0);
  int cellW = std::max(xdim / columns, 1), cellH = std::max(ydim / rows, 1);
  // Room for the number under each picture.
  int picH = std::max(cellH - 8, 1);
  for (int i = 0; i < count && i < columns * rows; i++) {
    int t = tiles[i];
    if (!ValidTile(t)) continue;
    int x0 = (i % columns) * cellW, y0 = (i / columns) * cellH;
    int w = tilewidth[t], h = tileheight[t];
    if (w > 0 && h > 0) {
      // Natural size when it fits, else shrunk to the cell.
      int64_t zoom = 65536;
      // The smaller of the two ratios wins, so the picture keeps its shape. A 64-wide tile in a
      // 40-wide cell gets 38 * 65536 / 64 = 38912, which is 38 pixels and leaves a one-pixel
      // margin each side.
      zoom = std::min<int64_t>(zoom, int64_t(cellW - 2) * 65536 / w);
      zoom = std::min<int64_t>(zoom, int64_t(picH - 2) * 65536 / h);
      // A cell of one or two pixels makes zoom zero or negative; the picture is then left out, but
      // the label is still drawn.
      if (zoom > 16)
        drawtile2d((x0 + 1) << 16, (y0 + 1) << 16, int32_t(zoom), 0, int16_t(t), 0, 0,
                   kTile2dTopLeft | kTile2dWholeScreen, x0, y0, x0 + cellW - 1, y0 + picH - 1);
    }
    char label[16];
    std::snprintf(label, sizeof label, i == cursor ? "-%d-" : "%d", t);
    drawtext2d(x0 + 1, y0 + picH + 1, 0, 0, label, 0);
    if (i == cursor) {
      // Line coordinates carry 12 fraction bits, unlike the 16 of drawtile2d. The -1 keeps the
      // frame inside its own cell.
      int32_t l = x0 << 12, r = (x0 + cellW - 1) << 12, tp = y0 << 12, b = (y0 + cellH - 1) << 12;
      drawline2d(l, tp, r, tp, kPickerFrameColour);
      drawline2d(r, tp, r, b, kPickerFrameColour);
      drawline2d(r, b, l, b, kPickerFrameColour);
      drawline2d(l, b, l, tp, kPickerFrameColour);
    }
  }
}
