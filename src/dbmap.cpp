// The game map file: reader, the two writers and the scrambling of version 7.
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"
#include "src/lib/iob.h"
#include "src/lib/misc.h"
#include "src/lib/record.h"
#include "src/lib/resource.h"
#include "src/lib/shown.h"
#include "src/mirrors.h"

#include <cstdio>

// Decodes a map image into the world arrays and encodes the world back into one, with both
// directions sharing one field table and one set of keys. The resource reader locks an archive
// entry and hands its bytes to the decoder, which takes the blocks in file order through a
// bounds-checked cursor, and a failure on the way resets the world. The writers raise the
// revision, measure the image, build it and put it on disk. The format, signature, revision and
// extra block globals carry what was loaded over to the next save. The sector, wall and sprite
// keys depend on the revision, so the header comes first.
static constexpr char kSourceName[] = "src\\db";

// Cleared and set by the decoder and also by dbProbeMapFile, so a probe between a load and a save
// decides which format dbWriteMapFile uses.
uint8_t gMapFormat7;
uint8_t gMapSigned;
// Besides being stored in the header, this feeds the keys of the sector, wall and sprite records,
// so it must not change while an image is being built.
int32_t gMapRevision;
// The value as stored in the file. The writer saves this one and not mapvisibility, so changes to
// the latter do not reach the file.
int32_t gMapVisibility;
// Held unscrambled in memory. Bytes that the writer does not set itself pass unchanged from a
// loaded version 7 map into the saved one.
uint8_t gMapExtraBlock[kMapExtraBlockSize];

namespace {

constexpr int kMapFileHeaderSize = 6;
constexpr int kMapInfoHeaderSize = 37;
constexpr int kInfoSignatureOffset = 22;
constexpr char kMapNotice[] = "Dreko map file";
// The notice takes 15 bytes with its terminator and must end before offset 64, where the record
// sizes start.
static_assert(sizeof kMapNotice <= 64);

// ---- scrambling keys (docs/maps.md) ----
constexpr uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
constexpr int32_t KeyHeader() { return int32_t(kMapSignConstant); }
// The keys are computed unsigned so that large values wrap instead of overflowing. Ten walls give
// 10 * 5 + 0x2B = 0x5D. dbScrambleBytes uses only the low byte of a key.
int32_t KeyExtra(int16_t wallCount) { return int32_t(uint32_t(uint16_t(wallCount)) * 5u + 0x2Bu); }
int32_t KeySky(int32_t bytes) { return int32_t(uint32_t(bytes) * 3u + 0x61u); }
// With revision 1 the low key bytes are 0x44 for sectors, 0x57 for walls and 0x37 for sprites, so
// equal bytes in different kinds of record scramble differently.
int32_t KeySector(int32_t revision) { return int32_t(uint32_t(revision) * 7u + 0x3Du); }
int32_t KeyWall(int32_t revision) { return int32_t((uint32_t(revision) * 11u) ^ (kMapSignConstant >> 8)); }
int32_t KeySprite(int32_t revision) { return int32_t((uint32_t(revision) * 13u) ^ (kMapSignConstant >> 16)); }

// The scrambled signature field is the plain one XORed with the key bytes at
// 22..25.  Whether the plain field held 0 or the constant, the scrambled one
// must never read as 0, the constant or its byte swap, or the reader would
// take a scrambled header for a plain one.
constexpr uint32_t HeaderSignatureMask() {
  uint32_t k = uint32_t(KeyHeader());
  uint32_t m = 0;
  // The low key byte 0x19 plus 22 is 0x2F, so the four mask bytes are 0x2F, 0x30, 0x31 and 0x32,
  // or 0x3231302F read little-endian. A plain 0 is therefore stored as that value, and the
  // constant as 0x4C0B6C36.
  for (uint32_t i = 0; i < 4; i++) m |= ((k + kInfoSignatureOffset + i) & 0xFF) << (8 * i);
  return m;
}
constexpr bool ScrambledSignatureIsUnambiguous() {
  constexpr uint32_t plain[] = {0, kMapSignConstant};
  for (uint32_t v : plain) {
    uint32_t s = v ^ HeaderSignatureMask();
    if (s == 0 || s == kMapSignConstant || s == Swap32(kMapSignConstant)) return false;
  }
  return true;
}
static_assert(ScrambledSignatureIsUnambiguous());
static_assert(kMapSignConstant != Swap32(kMapSignConstant));

bool IsPlainSignature(uint32_t v) { return v == 0 || v == kMapSignConstant || v == Swap32(kMapSignConstant); }

// The information header that follows the file header.
struct MapInfo {
  int32_t x = 0, y = 0, z = 0;
  int16_t angle = 0, sector = 0;
  int16_t skyLog = 0;
  int32_t visibility = 0;
  uint32_t signature = 0;
  uint8_t parallax = 0;
  int32_t revision = 0;
  int16_t sectorCount = 0, wallCount = 0, spriteCount = 0;
};

// The one table of header offsets, run with FieldReader on loading and FieldWriter on saving, so
// the two cannot drift apart. The fields are packed without padding: the single byte at 26 is
// followed directly by a 32-bit value at 27.
template <class Rec, class Field>
void MapInfoFields(Rec& m, Field f) {
  f(0, m.x);
  f(4, m.y);
  f(8, m.z);
  f(12, m.angle);
  f(14, m.sector);
  f(16, m.skyLog);
  f(18, m.visibility);
  f(kInfoSignatureOffset, m.signature);
  f(26, m.parallax);
  f(27, m.revision);
  f(31, m.sectorCount);
  f(33, m.wallCount);
  f(35, m.spriteCount);
}
static_assert(35 + 2 == kMapInfoHeaderSize);

// Gives the decoder its -1 and leaves no sectors or walls counted. The counts are cleared here
// because dbResetWorld is also called in mid-load, where they have to survive it.
int LoadFailed() {
  dbResetWorld();
  numsectors = 0;
  numwalls = 0;
  return -1;
}

// Reports why the map cannot be loaded and leaves the world reset.
int LoadError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int LoadError(const char* fmt, ...) {
  char text[kErrorMessageMax + 1];
  std::va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // The finished text goes through "%s" so that a percent sign in it is not taken for a format.
  // The world is reset only afterwards, which happens only if the error handler returns.
  ThrowError("%s", text);
  return LoadFailed();
}

// The next n bytes of the image; null, after a report that names the map,
// when it ends first.
const uint8_t* Take(ByteCursor& rd, int32_t n, const char* mapName) {
  // Reports and resets by itself, so a caller that gets null only has to return failure and must
  // not report again. The negative test keeps a bad length from passing the comparison with what
  // remains.
  if (n < 0 || n > rd.remaining) {
    LoadError("Read buffer overflow (map %s)", mapName);
    return nullptr;
  }
  return rd.Take(n);
}

// An extension record of the stored size (the rest of the record zero) for
// the object at index.  False, after the report, when the image ends.
template <class X>
bool TakeXRecord(ByteCursor& rd, X* pX, int32_t size, int index, const char* mapName) {
  const uint8_t* xp = Take(rd, size, mapName);
  if (!xp) return false;
  // A map may store shorter records than the present ones, and the fields beyond the stored size
  // must then read as zero and not as what the slot held before. The size must not exceed the
  // record, which the decoder checks beforehand.
  std::memset(pX->raw, 0, sizeof pX->raw);
  std::memcpy(pX->raw, xp, size_t(size));
  // The owner is set from the index being loaded, whatever the file held. The motion is rebuilt
  // from the state in 16.16 fixed point, so state 1 becomes 65536 and state 0 becomes 0.
  pX->reference(index);
  pX->motion(pX->state() * 65536);
  return true;
}

// Reading, probing, checking and registering all reduce names here, so a map just written is found
// again under the name it was registered with.
std::string MapBaseName(const char* name) { return plt::SplitPath(name ? name : "").name; }

bool ShowsMirrorMark() {
  for (int i = 0; i < numwalls; i++)
    if (wall[i].picnum == kMirrorTile || wall[i].maskpicnum == kMirrorTile) return true;
  for (int i = 0; i < numsectors; i++)
    if (sector[i].floorpicnum == kMirrorTile || sector[i].ceilpicnum == kMirrorTile) return true;
  return false;
}
}  // namespace

void dbScrambleBytes(void* block, int32_t length, int32_t key) {
  uint8_t* p = static_cast<uint8_t*>(block);
  // The count restarts with each call, so each record is scrambled on its own and can be decoded
  // without its neighbours. With a low key byte of 0x19 the first bytes are XORed with 0x19, 0x1A
  // and 0x1B, and the pattern repeats after 256 bytes.
  for (int32_t i = 0; i < length; i++) p[i] ^= uint8_t(uint32_t(key) + uint32_t(i));
}

int dbLoadMapImage(const uint8_t* data, int32_t size, const char* mapName, int32_t* x, int32_t* y, int32_t* z,
                   int16_t* angle, int16_t* nSector, uint32_t* crc) {
  if (!mapName) mapName = "";
  std::memset(seensectors, 0, sizeof seensectors);
  std::memset(seenwalls, 0, sizeof seenwalls);
  std::memset(seensprites, 0, sizeof seensprites);
  ByteCursor rd = ReadCursor(data, size);

  const uint8_t* fileHeader = Take(rd, kMapFileHeaderSize, mapName);
  // Take has already reported the short image; this supplies the return value.
  if (!fileHeader) return LoadFailed();
  if (std::memcmp(fileHeader, kMapMagic, 4) != 0) return LoadError("Map file corrupted (map %s)", mapName);
  gMapFormat7 = 0;
  // The high byte is the major version and the low byte the minor one: 0x0603 is major 6, minor 3.
  // The minor version matters only for the conversion after the check value has been verified.
  int version = GetLE16(fileHeader + 4);
  int major = version >> 8;
  if (major == 7)
    gMapFormat7 = 1;
  else if (major != 6)
    return LoadError("Map file is wrong version (map %s)", mapName);

  const uint8_t* infoBytes = Take(rd, kMapInfoHeaderSize, mapName);
  if (!infoBytes) return LoadFailed();
  // Decoding works on copies here and below, because the image is read-only and its check value is
  // taken over the bytes as stored, still scrambled.
  uint8_t info[kMapInfoHeaderSize];
  std::memcpy(info, infoBytes, sizeof info);
  // The raw signature field alone tells whether the header is scrambled, not the version. It has
  // to be tested before any other field is read.
  if (!IsPlainSignature(GetLE32(info + kInfoSignatureOffset))) dbScrambleBytes(info, sizeof info, KeyHeader());
  MapInfo m;
  MapInfoFields(m, FieldReader{info});
  int32_t startX = m.x, startY = m.y, startZ = m.z;
  int16_t startAngle = m.angle, startSector = m.sector;
  int16_t skyLog = m.skyLog;
  int32_t visibility = m.visibility;
  uint32_t signature = m.signature;
  uint8_t parallax = m.parallax;
  int32_t revision = m.revision;
  int16_t sectorCount = m.sectorCount, wallCount = m.wallCount, spriteCount = m.spriteCount;

  if (gMapFormat7) {
    // An unsigned map is accepted as well, and a signature in either byte order counts as signed.
    // The result is kept so that a later save signs the map again or leaves it unsigned.
    if (signature == 0)
      gMapSigned = 0;
    else if (signature == kMapSignConstant || signature == Swap32(kMapSignConstant))
      gMapSigned = 1;
    else
      return LoadError("Corrupted Map file (map %s)", mapName);
  } else if (signature != 0) {
    // A version 6 map must have a zero signature, even where the constant would be accepted in
    // version 7.
    return LoadError("Corrupted Map file (map %s)", mapName);
  } else {
    gMapSigned = 0;
  }

  // Counts and the sky size index fixed arrays: refuse them before any use.
  if (sectorCount < 0 || sectorCount > kMaxSectors || wallCount < 0 || wallCount > kMaxWalls ||
      spriteCount < 0 || spriteCount > kMaxSprites || skyLog < 0 || skyLog > kMaxSkySizeLog)
    return LoadError("Map file %s is corrupted: bad counts (%d sectors, %d walls, %d sprites, sky %d)", mapName,
                   sectorCount, wallCount, spriteCount, skyLog);

  skysizelog = skyLog;
  mapvisibility = visibility;
  gMapVisibility = visibility;
  skytype = parallax;
  gMapRevision = revision;
  numsectors = sectorCount;
  numwalls = wallCount;

  // The loops below run to the sector and wall counts just set, so dbResetWorld has to leave those
  // two alone.
  dbResetWorld();

  // Version 6 has no size table, so its extension records are read at the full present sizes.
  // Version 7 may give smaller sizes but not larger ones, since the bytes are copied into records
  // of the present size.
  int32_t xSectorSize = kXSectorSize, xWallSize = kXWallSize, xSpriteSize = kXSpriteSize;
  if (gMapFormat7) {
    const uint8_t* block = Take(rd, kMapExtraBlockSize, mapName);
    if (!block) return LoadFailed();
    std::memcpy(gMapExtraBlock, block, kMapExtraBlockSize);
    // The key needs the wall count from the header, which is why this block can only be decoded
    // after it.
    dbScrambleBytes(gMapExtraBlock, kMapExtraBlockSize, KeyExtra(wallCount));
    xSpriteSize = GetLE32s(gMapExtraBlock + 64);
    xWallSize = GetLE32s(gMapExtraBlock + 68);
    xSectorSize = GetLE32s(gMapExtraBlock + 72);
    if (xSpriteSize < 0 || xSpriteSize > kXSpriteSize || xWallSize < 0 || xWallSize > kXWallSize ||
        xSectorSize < 0 || xSectorSize > kXSectorSize)
      return LoadError("Map file %s is corrupted: bad record sizes (%d, %d, %d)", mapName, xSpriteSize, xWallSize,
                     xSectorSize);
  } else {
    // Keeps the extra block of a map loaded earlier from ending up in a later save.
    std::memset(gMapExtraBlock, 0, kMapExtraBlockSize);
  }

  // Two bytes for each of the 2^skysizelog tiles: a log of 3 gives 8 tiles in 16 bytes.
  int32_t skyBytes = 2 << skysizelog;
  const uint8_t* skyData = Take(rd, skyBytes, mapName);
  if (!skyData) return LoadFailed();
  uint8_t sky[2 * kMaxSkyTiles];
  std::memcpy(sky, skyData, size_t(skyBytes));
  if (gMapFormat7) dbScrambleBytes(sky, skyBytes, KeySky(skyBytes));
  for (int i = 0; i < (1 << skysizelog); i++) skytileoffset[i] = GetLE16s(sky + 2 * i);

  // Sector and wall records pass through this buffer too, so kSpriteRecSize has to be at least as
  // large as their sizes.
  uint8_t rec[kSpriteRecSize];
  for (int i = 0; i < numsectors; i++) {
    const uint8_t* p = Take(rd, kSectorRecSize, mapName);
    if (!p) return LoadFailed();
    std::memcpy(rec, p, kSectorRecSize);
    if (gMapFormat7) dbScrambleBytes(rec, kSectorRecSize, KeySector(revision));
    GetSectorRec(rec, &sector[i]);
    // A positive stored number only says that an extension record follows. The record goes into
    // the slot the allocator returns, so slot numbers may differ from those in the file. The
    // extension record itself is not scrambled, in either version.
    if (sector[i].extra > 0) {
      int nX = dbAllocXSector(i);
      if (nX <= 0 || !TakeXRecord(rd, &xsector[nX], xSectorSize, i, mapName)) return LoadFailed();
    }
  }

  for (int i = 0; i < numwalls; i++) {
    const uint8_t* p = Take(rd, kWallRecSize, mapName);
    if (!p) return LoadFailed();
    std::memcpy(rec, p, kWallRecSize);
    if (gMapFormat7) dbScrambleBytes(rec, kWallRecSize, KeyWall(revision));
    GetWallRec(rec, &wall[i]);
    if (wall[i].extra > 0) {
      int nX = dbAllocXWall(i);
      if (nX <= 0 || !TakeXRecord(rd, &xwall[nX], xWallSize, i, mapName)) return LoadFailed();
    }
  }

  dbResetSpriteLists();
  // Sprites are loaded into slots 0, 1, 2 and so on, whatever slots they had when saved. As the
  // writer skips free slots, sprites saved from slots 0, 2 and 5 come back as 0, 1 and 2.
  for (int k = 0; k < spriteCount; k++) {
    const uint8_t* p = Take(rd, kSpriteRecSize, mapName);
    if (!p) return LoadFailed();
    std::memcpy(rec, p, kSpriteRecSize);
    if (gMapFormat7) dbScrambleBytes(rec, kSpriteRecSize, KeySprite(revision));
    SpriteRec stored;
    GetSpriteRec(rec, &stored);
    // Both numbers select a list, so they are checked before the sprite is linked. A status of
    // kMaxStatus, the free list, is refused as well.
    if (stored.sectnum < 0 || stored.sectnum >= numsectors || stored.statnum < 0 ||
        stored.statnum >= kMaxStatus)
      return LoadError("Map file %s is corrupted: sprite %d has sector %d and status %d", mapName, k, stored.sectnum,
                     stored.statnum);
    // The slot has to leave its present list before the stored record overwrites sprite[k], and
    // joins the lists of its new sector and status afterwards.
    dbStatusListRemove(k);
    sprite[k] = stored;
    dbSectorListAdd(k, stored.sectnum);
    dbStatusListAdd(k, stored.statnum);
    // The stored index may name the slot the sprite had when saved, so it is replaced with the
    // present one.
    sprite[k].index = int16_t(k);
    if (stored.extra > 0) {
      int nX = dbAllocXSprite(k);
      if (nX <= 0 || !TakeXRecord(rd, &xsprite[nX], xSpriteSize, k, mapName)) return LoadFailed();
      XSprite* pX = &xsprite[nX];
      // In version 6 maps the second exclusion setting also governs the third, whatever the file
      // holds there.
      if (!gMapFormat7) pX->excludeType3(pX->excludeType2());
    }
    // The two bits are not kept together: 0x30 becomes 0, while 0x10 or 0x20 alone stays.
    if ((sprite[k].flags & 0x30) == 0x30) sprite[k].flags &= uint16_t(~0x30);
  }

  // Exactly the 4-byte check value must be left. More is refused here, and less by the Take that
  // follows.
  if (rd.remaining > 4)
    return LoadError("Map file %s is corrupted: %d bytes after the records", mapName, int(rd.remaining - 4));
  const uint8_t* check = Take(rd, 4, mapName);
  if (!check) return LoadFailed();
  uint32_t stored = GetLE32(check);
  // Covers everything but the last four bytes. By now the world is already filled, so a mismatch
  // has to go through LoadError to clear it again.
  if (ComputeCRC32(data, size_t(size - 4)) != stored) return LoadError("Map File does not match CRC (map %s)", mapName);

  if (major == 6) dbConvertOldXSectors(version & 0xFF);

  char why[128];
  if (!checkworldgeometry(startSector, why, sizeof why))
    return LoadError("Map file %s is corrupted: %s", mapName, why);
  // Mirrors are drawn from a scratch sector and four walls past the map's
  // own records: a map that shows the mirror mark needs that room.
  if ((numsectors >= kMaxSectors || numwalls > kMaxWalls - 4) && ShowsMirrorMark())
    return LoadError("Map file %s has mirrors but no room for their scratch sector and walls (%d sectors, %d walls; "
                     "at most %d and %d with mirrors)",
                     mapName, numsectors, numwalls, kMaxSectors - 1, kMaxWalls - 4);

  dbBindSectorAnchors();
  // Each result pointer may be null. They are written only after every check has passed, so a
  // failed load leaves the caller's variables as they were.
  if (x) *x = startX;
  if (y) *y = startY;
  if (z) *z = startZ;
  if (angle) *angle = startAngle;
  if (nSector) *nSector = startSector;
  if (crc) *crc = stored;
  return major << 8;
}

void dbConvertOldXSectors(int minorVersion) {
  if (minorVersion < 0 || minorVersion > 2) return;
  // Slot 0 is never handed out, and a negative reference marks a record that is not in use.
  for (int i = 1; i < kMaxXSectors; i++) {
    XSector* pX = &xsector[i];
    if (pX->reference() < 0) continue;
    if (minorVersion == 0) {
      pX->travelTimeOff(pX->travelTimeOn());
      if (pX->holdTimeOn() != 0) {
        // Bit 108 told which way the single hold time ran.
        if (XGetBits(pX->raw, 108, 1, false)) {
          // The time must be copied before it is cleared. A hold time of 40 with the bit set ends
          // as 40 for off and 0 for on; with the bit clear, 40 stays with on.
          pX->holdTimeOff(pX->holdTimeOn());
          pX->holdTimeOn(0);
          pX->returnFromOff(1);
        } else {
          pX->returnFromOn(1);
        }
      }
    }
    // The old field is read from the raw bits before the accessor writes the present position. A
    // second run on the same records would read the moved value wrongly, so a loaded map must be
    // converted only once.
    if (minorVersion <= 1) pX->lightRate(XGetBits(pX->raw, 119, 7, false));
  }
}

int dbReadMapFile(const char* name, int32_t* x, int32_t* y, int32_t* z, int16_t* angle, int16_t* nSector,
                  uint32_t* crc) {
  std::string base = MapBaseName(name);
  // The name as the messages show it: one line, whatever the command line held.
  std::string shown = ShownName(base);
  // Without an open dictionary the map counts as not found.
  DictEntry* hMap = gSysRes.dict ? gSysRes.Lookup(base.c_str(), "MAP") : nullptr;
  if (!hMap) return LoadError("Error opening map file %s", shown.c_str());
  const uint8_t* data = static_cast<const uint8_t*>(gSysRes.Lock(hMap));
  if (!data) return LoadFailed();
  int result = dbLoadMapImage(data, int32_t(gSysRes.Size(hMap)), shown.c_str(), x, y, z, angle, nSector, crc);
  // The entry stays locked while the decoder reads from it, and is released whether or not
  // decoding succeeded.
  gSysRes.Unlock(hMap);
  return result;
}

uint32_t dbProbeMapFile(const char* name) {
  gMapFormat7 = 0;
  std::string base = MapBaseName(name);
  std::string shown = ShownName(base);
  DictEntry* hMap = gSysRes.dict ? gSysRes.Lookup(base.c_str(), "MAP") : nullptr;
  if (!hMap) {
    ThrowError("Error opening map file %s", shown.c_str());
    return 0;
  }
  const uint8_t* data = static_cast<const uint8_t*>(gSysRes.Lock(hMap));
  if (!data) return 0;
  uint32_t size = gSysRes.Size(hMap);
  uint32_t result = 0;
  // Ten bytes hold the file header and the check value, the only parts read here, so no later
  // access leaves the entry.
  if (size < kMapFileHeaderSize + 4) {
    ThrowError("Read buffer overflow (map %s)", shown.c_str());
  } else if (std::memcmp(data, kMapMagic, 4) != 0) {
    ThrowError("Map file corrupted (map %s)", shown.c_str());
  } else {
    int major = GetLE16(data + 4) >> 8;
    if (major == 7) gMapFormat7 = 1;
    if (major != 6 && major != 7)
      ThrowError("Map file is wrong version (map %s)", shown.c_str());
    else
      result = GetLE32(data + size - 4);
  }
  gSysRes.Unlock(hMap);
  return result;
}

bool dbMapFileUsable(const char* name, char* why, size_t whySize) {
  // Every refusal goes through this, so why is filled whenever the result is false. Text too long
  // for the buffer is cut.
  auto fail = [&](const char* text) {
    std::snprintf(why, whySize, "%s", text);
    return false;
  };
  if (!name || !name[0]) return fail("it names no map");
  // Only printable ASCII is accepted. The cast keeps bytes above 127 from comparing as negative
  // numbers.
  for (const char* c = name; *c; c++)
    if (uint8_t(*c) < 32 || uint8_t(*c) >= 127) return fail("its map name is damaged");
  std::string base = MapBaseName(name);
  if (base.empty()) return fail("its map name is damaged");
  DictEntry* hMap = gSysRes.dict ? gSysRes.Lookup(base.c_str(), "MAP") : nullptr;
  if (!hMap) return fail("its map is not in the archive");
  const uint8_t* data = static_cast<const uint8_t*>(gSysRes.Lock(hMap));
  if (!data) return fail("its map cannot be read");
  uint32_t size = gSysRes.Size(hMap);
  // The fault is noted rather than returned at once, so that one Unlock serves every outcome.
  // Counts, records and geometry are not examined, so a map accepted here can still be refused by
  // dbLoadMapImage. Unlike the probe, this leaves gMapFormat7 alone.
  const char* fault = nullptr;
  if (size < kMapFileHeaderSize + 4 || std::memcmp(data, kMapMagic, 4) != 0) {
    fault = "its map is not a map of this game";
  } else {
    int major = GetLE16(data + 4) >> 8;
    if (major != 6 && major != 7)
      fault = "its map is of another version";
    else if (ComputeCRC32(data, size_t(size - 4)) != GetLE32(data + size - 4))
      fault = "its map is damaged";
  }
  gSysRes.Unlock(hMap);
  return fault ? fail(fault) : true;
}

// ---- writing ----

namespace {
// Sizing, counting and writing all use this one test; if they disagreed, the image would not match
// its size or its sprite count.
bool SpriteInUse(int i) { return sprite[i].statnum >= 0 && sprite[i].statnum < kMaxStatus; }
}  // namespace

// Must count exactly what dbBuildMapImage writes, under the same conditions. An empty world with
// skysizelog 0 takes 6 + 37 + 2 + 4 = 49 bytes in version 6, and 177 with the extra block of
// version 7.
int32_t dbMapImageSize(bool format7) {
  dassert(skysizelog >= 0 && skysizelog <= kMaxSkySizeLog);
  int32_t size = kMapFileHeaderSize + kMapInfoHeaderSize + (format7 ? kMapExtraBlockSize : 0);
  size += 2 << skysizelog;
  for (int i = 0; i < numsectors; i++) size += kSectorRecSize + (sector[i].extra > 0 ? kXSectorSize : 0);
  for (int i = 0; i < numwalls; i++) size += kWallRecSize + (wall[i].extra > 0 ? kXWallSize : 0);
  for (int i = 0; i < kMaxSprites; i++)
    if (SpriteInUse(i)) size += kSpriteRecSize + (sprite[i].extra > 0 ? kXSpriteSize : 0);
  return size + 4;
}

void dbBuildMapImage(uint8_t* out, int32_t size, bool format7, bool isSigned, int32_t x, int32_t y, int32_t z,
                     int16_t angle, int16_t nSector) {
  dassert(numsectors >= 0 && numsectors <= kMaxSectors);
  dassert(numwalls >= 0 && numwalls <= kMaxWalls);
  uint8_t* p = out;
  std::memcpy(p, kMapMagic, 4);
  // Minor version 3 lies above those that dbConvertOldXSectors changes, so a saved map is not
  // converted again on loading.
  PutLE16(p + 4, format7 ? 0x0700 : 0x0603);
  p += kMapFileHeaderSize;

  int spriteCount = 0;
  for (int i = 0; i < kMaxSprites; i++) spriteCount += SpriteInUse(i);
  // The values follow the order of the members of MapInfo, so a member added or moved there has to
  // be matched here.
  MapInfo info{x,          y,       z,         angle,       nSector, skysizelog, gMapVisibility,
               isSigned ? kMapSignConstant : 0, skytype, gMapRevision, numsectors, numwalls, int16_t(spriteCount)};
  MapInfoFields(info, FieldWriter{p});
  if (format7) dbScrambleBytes(p, kMapInfoHeaderSize, KeyHeader());
  p += kMapInfoHeaderSize;

  if (format7) {
    // Written into the global block itself, over whatever a loaded map had there. The sizes are
    // the present ones even if the map was loaded with smaller ones, because the records below are
    // written in full.
    std::memcpy(gMapExtraBlock, kMapNotice, sizeof kMapNotice);
    PutLE32(gMapExtraBlock + 64, kXSpriteSize);
    PutLE32(gMapExtraBlock + 68, kXWallSize);
    PutLE32(gMapExtraBlock + 72, kXSectorSize);
    std::memcpy(p, gMapExtraBlock, kMapExtraBlockSize);
    // Only the copy in the image is scrambled; gMapExtraBlock stays readable for the next save.
    dbScrambleBytes(p, kMapExtraBlockSize, KeyExtra(numwalls));
    p += kMapExtraBlockSize;
  }

  int32_t skyBytes = 2 << skysizelog;
  for (int i = 0; i < (1 << skysizelog); i++) PutLE16(p + 2 * i, uint16_t(skytileoffset[i]));
  if (format7) dbScrambleBytes(p, skyBytes, KeySky(skyBytes));
  p += skyBytes;

  for (int i = 0; i < numsectors; i++) {
    PutSectorRec(p, sector[i]);
    if (format7) dbScrambleBytes(p, kSectorRecSize, KeySector(gMapRevision));
    p += kSectorRecSize;
    // The same test the reader uses to expect a record, so the two stay in step. The slot number
    // written in the sector only has to be positive.
    if (sector[i].extra > 0) {
      dassert(sector[i].extra < kMaxXSectors);
      std::memcpy(p, xsector[sector[i].extra].raw, kXSectorSize);
      p += kXSectorSize;
    }
  }
  for (int i = 0; i < numwalls; i++) {
    PutWallRec(p, wall[i]);
    if (format7) dbScrambleBytes(p, kWallRecSize, KeyWall(gMapRevision));
    p += kWallRecSize;
    if (wall[i].extra > 0) {
      dassert(wall[i].extra < kMaxXWalls);
      std::memcpy(p, xwall[wall[i].extra].raw, kXWallSize);
      p += kXWallSize;
    }
  }
  for (int i = 0; i < kMaxSprites; i++) {
    if (!SpriteInUse(i)) continue;
    PutSpriteRec(p, sprite[i]);
    if (format7) dbScrambleBytes(p, kSpriteRecSize, KeySprite(gMapRevision));
    p += kSpriteRecSize;
    if (sprite[i].extra > 0) {
      dassert(sprite[i].extra < kMaxXSprites);
      std::memcpy(p, xsprite[sprite[i].extra].raw, kXSpriteSize);
      p += kXSpriteSize;
    }
  }
  // Only the check value may be left to write. This catches any difference between the sizing and
  // the writing loops.
  dassert(p + 4 == out + size);
  // Taken last, over the scrambled bytes, since the reader verifies the image before undoing
  // anything in it.
  PutLE32(p, ComputeCRC32(out, size_t(size - 4)));
}

namespace {

void WriteMap(const char* name, bool format7, bool isSigned, int32_t x, int32_t y, int32_t z, int16_t angle,
              int16_t nSector, bool keepBackup) {
  // Raised before the image is built, because the header and the record keys both use it. It stays
  // raised if the write fails, and the unsigned addition wraps at the top of the range.
  gMapRevision = int32_t(uint32_t(gMapRevision) + 1);
  char mapName[260], bakName[260];
  std::snprintf(mapName, sizeof mapName, "%s", name);
  std::snprintf(bakName, sizeof bakName, "%s", name);
  ReplaceExtension(mapName, sizeof mapName, ".MAP");
  ReplaceExtension(bakName, sizeof bakName, ".BAK");

  int32_t size = dbMapImageSize(format7);
  uint8_t* buffer = static_cast<uint8_t*>(Resource::CacheAlloc(size));
  if (!buffer) return;
  dbBuildMapImage(buffer, size, format7, isSigned, x, y, z, angle, nSector);

  // The new map is complete on disk before the old one becomes the backup.
  plt::AtomicWriter out;
  if (!out.Open(mapName)) {
    // The buffer is released before the error is raised, as the handler need not return.
    Resource::CacheFree(buffer);
    ThrowError("Error opening MAP file %s: %s", mapName, out.error().c_str());
    return;
  }
  if (keepBackup) out.KeepBackup(bakName);
  // A failed Write skips Commit, so an incomplete image does not replace the existing map.
  bool written = out.Write(buffer, size_t(size)) && out.Commit();
  Resource::CacheFree(buffer);
  if (!written) {
    ThrowError("Error writing MAP file %s: %s", mapName, out.error().c_str());
    return;
  }
  std::string target = out.target();

  // Registered under the base name, as the reader reduces names.
  std::string base = MapBaseName(name);
  // Makes the archive lookup lead to the file just written, so the map can be loaded by name
  // straight away.
  gSysRes.AddExternal(base.c_str(), "MAP", uint32_t(size), target.c_str());
  DictEntry* hMap = gSysRes.Lookup(base.c_str(), "MAP");
  dassert(hMap != NULL);
}

}  // namespace

void dbWriteMapFile(const char* name, int32_t x, int32_t y, int32_t z, int16_t angle, int16_t nSector) {
  WriteMap(name, gMapFormat7 != 0, gMapSigned != 0, x, y, z, angle, nSector, true);
}

void dbWriteMapFileConverted(const char* name, int32_t x, int32_t y, int32_t z, int16_t angle, int16_t nSector,
                             bool keepBackup) {
  gMapSigned = 1;
  // Removes anything left from the map read before; dbBuildMapImage then puts in the notice and
  // the record sizes.
  std::memset(gMapExtraBlock, 0, kMapExtraBlockSize);
  WriteMap(name, true, true, x, y, z, angle, nSector, keepBackup);
}
