/*
 * Saves the game to a file and loads it back through save handlers that share one current stream.
 * The main block handled here carries the settings, map records, sprite lists, clocks and
 * extension records. A save is gathered in memory before it goes to disk. A load first keeps an
 * image of the running game, then reads the main block into a separate image, checks it and copies
 * it over the globals; if the load raises an error, the kept image is loaded back. Fields have no
 * tags, so the writer, the reader and the size functions must change together and in the same
 * order.
 */
#include "src/loadsave.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/actor.h"
#include "src/asound.h"
#include "src/cdaudio.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/render.h"
#include "src/engine/world.h"
#include "src/gametick.h"
#include "src/gameutil.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/screen.h"
#include "src/sectorfx.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/triggers.h"
#include "src/view.h"

static constexpr char kSourceName[] = "src\\loadsave";

GameSettings gSaveGameSettings[kSaveSlots];
// A slot shows this text until ScanSaveSlots or RefreshSlotCaption gives it the title of a save.
char gSaveSlotCaption[kSaveSlots][kSlotCaptionSize] = {"<Empty>", "<Empty>", "<Empty>", "<Empty>", "<Empty>",
                                                      "<Empty>", "<Empty>", "<Empty>", "<Empty>", "<Empty>"};

namespace {

constexpr uint8_t kSaveMagic[4] = {'D', 'R', 'E', 'K'};
// Magic, version and release take 10 bytes, so the settings start at offset 10, where
// ScanSaveSlots reads them.
constexpr int32_t kHeaderSize = 4 + 2 + 4 + kGameSettingsSize;
constexpr int32_t kCountsSize = 2 + 2 + 4;
// One more than the array holds, because SpriteCount returns the highest used index plus 2.
constexpr int32_t kMaxSpriteCount = kMaxSprites + 1;

std::string gLastError;

// The counted part of the block between the sprite records and the stored
// extension records, for S sectors, W walls and sprite count N.
constexpr int32_t MiddleSize(int32_t s, int32_t w, int32_t n) {
  // The terms follow the order in which WriteMainBlock puts the fields, and the reader requests
  // exactly this many bytes. Both list-head arrays are counted with kMaxSectors + 1 entries, which
  // fits only while kMaxStatus equals kMaxSectors.
  return 4 + 2 + 4 * 4 + kMaxSkyTiles * 2 + 2 + 2 * (kMaxSectors + 1) * 2 + 4 * kMaxSprites * 2 +
         (kMaxSectors >> 3) + (kMaxWalls >> 3) + (kMaxSprites >> 3) + 1 + ((kMaxTiles + 7) >> 3) +
         (kMaxSectors >> 3) + 3 * 4 + 4 + 1 + 1 + w * 8 + n * 12 + 4 * s * 4 + kTraceHitSize + 3 +
         kMapExtraBlockSize + (kMaxStatus + 1) * 2 + (kMaxXSprites + kMaxXWalls + kMaxXSectors) * 2;
}
// Three velocity arrays of n entries, three words and the fog byte: n = 2 gives 24 + 12 + 1 = 37
// bytes.
constexpr int32_t TailSize(int32_t n) { return 3 * n * 4 + 3 * 4 + 1; }

// Little-endian writer and bounded reader over a block image.
struct Out {
  // A reference to the caller's vector; everything is appended to what it already holds.
  std::vector<uint8_t>& v;
  void u8(uint8_t x) { v.push_back(x); }
  void i16(int32_t x) {
    uint8_t b[2];
    PutLE16(b, uint16_t(x));
    v.insert(v.end(), b, b + 2);
  }
  void i32(int32_t x) {
    uint8_t b[4];
    PutLE32(b, uint32_t(x));
    v.insert(v.end(), b, b + 4);
  }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
  }
  // The length comes from the array type, so the whole array is written and a plain pointer does
  // not compile.
  template <size_t N>
  void i16s(const int16_t (&a)[N]) {
    for (int16_t x : a) i16(x);
  }
};

struct In {
  // Moves forward with each read and knows no end, so the buffer must be sized for the whole
  // sequence of reads beforehand.
  const uint8_t* p;
  uint8_t u8() { return *p++; }
  int16_t i16() {
    int16_t x = GetLE16s(p);
    p += 2;
    return x;
  }
  int32_t i32() {
    int32_t x = GetLE32s(p);
    p += 4;
    return x;
  }
  void bytes(void* out, size_t n) {
    std::memcpy(out, p, n);
    p += n;
  }
  template <size_t N>
  void i16s(int16_t (&a)[N]) {
    for (int16_t& x : a) x = i16();
  }
};

int32_t SpriteCount() {
  // Sprites at kMaxStatus are free and do not count. With sprite 9 the highest in use the result
  // is 11; with none in use it is 2.
  int highest = -1;
  for (int i = 0; i < kMaxSprites; i++)
    if (sprite[i].statnum < kMaxStatus) highest = i;
  return std::max(highest + 2, 2);
}

// The writer, the counting pass and the reader all use this test, so they agree on which records
// are in the file. A free sprite stores none, even if its extra field is still set.
bool StoresXSprite(const SpriteRec& s) { return s.statnum < kMaxStatus && s.extra > 0; }

void WriteMainBlock(std::vector<uint8_t>& v) {
  Out o{v};
  const int32_t S = numsectors, W = numwalls, N = SpriteCount();
  o.bytes(kSaveMagic, 4);
  o.i16(gProgramVersion);
  o.i32(kSaveRelease);
  uint8_t settings[kGameSettingsSize];
  GameSettingsWrite(gGameSettings, settings);
  o.bytes(settings, sizeof settings);
  o.i16(S);
  o.i16(W);
  o.i32(N);
  // One buffer serves all three record kinds, so kSpriteRecSize must be the largest of their
  // sizes.
  uint8_t rec[kSpriteRecSize];
  for (int i = 0; i < S; i++) PutSectorRec(rec, sector[i]), o.bytes(rec, kSectorRecSize);
  for (int i = 0; i < W; i++) PutWallRec(rec, wall[i]), o.bytes(rec, kWallRecSize);
  // All sprite records are written, not just the first N, because the status lists also link the
  // free sprites.
  for (int i = 0; i < kMaxSprites; i++) PutSpriteRec(rec, sprite[i]), o.bytes(rec, kSpriteRecSize);
  o.i32(int32_t(engineseed));
  o.u8(skytype);
  o.u8(0);  // the engine keeps nothing after the sky type
  o.i32(skyyoffset);
  o.i32(skyyscale);
  o.i32(mapvisibility);
  o.i32(skyvisibility);
  o.i16s(skytileoffset);
  o.i16(skysizelog);
  o.i16s(sectorfirstsprite);
  o.i16s(statusfirstsprite);
  o.i16s(sectorprevsprite);
  o.i16s(statusprevsprite);
  o.i16s(sectornextsprite);
  o.i16s(statusnextsprite);
  o.bytes(seensectors, sizeof seensectors);
  o.bytes(seenwalls, sizeof seenwalls);
  o.bytes(seensprites, sizeof seensprites);
  o.u8(trackseen);
  o.bytes(drawntiles, sizeof drawntiles);
  o.bytes(drawnsectors, sizeof drawnsectors);
  o.i32(gLogicClock);
  // Every load resets the frame clock, so its word carries the game's
  // random generator, without which a loaded game would not go on alike.
  o.i32(int32_t(gameRandState()));
  o.i32(gLogicTicks);
  o.i32(gGameClock.load());
  o.u8(gPaused);
  o.u8(0);
  for (int i = 0; i < W; i++) o.i32(gWallBase[i].x), o.i32(gWallBase[i].y);
  // N may be one past the arrays (sprite 4095 in use): the extra entry is 0.
  for (int i = 0; i < N; i++) {
    Point3 p = i < kMaxSprites ? gSpriteBase[i] : Point3{};
    o.i32(p.x), o.i32(p.y), o.i32(p.z);
  }
  for (int i = 0; i < S; i++) o.i32(gSectorBaseFloor[i]);
  for (int i = 0; i < S; i++) o.i32(gSectorBaseCeil[i]);
  for (int i = 0; i < S; i++) o.i32(gSectorFloorVel[i]);
  for (int i = 0; i < S; i++) o.i32(gSectorCeilVel[i]);
  uint8_t hit[kTraceHitSize];
  TraceHitWrite(gTraceHit, hit);
  o.bytes(hit, sizeof hit);
  o.u8(gMapFormat7);
  o.u8(0);  // the map reader keeps two header bytes: format and signature
  o.u8(gMapSigned);
  o.bytes(gMapExtraBlock, sizeof gMapExtraBlock);
  // The number of sprites in each status, which the reader counts again from the records to detect
  // damage.
  int16_t counts[kMaxStatus + 1] = {};
  for (int i = 0; i < kMaxSprites; i++)
    if (sprite[i].statnum >= 0 && sprite[i].statnum <= kMaxStatus) counts[sprite[i].statnum]++;
  o.i16s(counts);
  o.i16s(gXSpriteFreeList);
  o.i16s(gXWallFreeList);
  o.i16s(gXSectorFreeList);
  // Extension records follow the order of their owners, not their own index; the owner's extra
  // field tells the reader where each one belongs.
  for (int i = 0; i < kMaxSprites; i++)
    if (StoresXSprite(sprite[i])) o.bytes(xsprite[sprite[i].extra].raw, kXSpriteSize);
  for (int i = 0; i < W; i++)
    if (wall[i].extra > 0) o.bytes(xwall[wall[i].extra].raw, kXWallSize);
  for (int i = 0; i < S; i++)
    if (sector[i].extra > 0) o.bytes(xsector[sector[i].extra].raw, kXSectorSize);
  // Entries from kMaxSprites on are written as 0, as for the base positions above.
  for (const int32_t* vel : {gVelocityX, gVelocityY, gVelocityZ})
    for (int i = 0; i < N; i++) o.i32(i < kMaxSprites ? vel[i] : 0);
  o.i32(gMapRevision);
  o.i32(gMapVisibility);
  o.i32(0);  // and two header words: revision and visibility
  o.u8(gFogMode);
}

// Everything the main block restores, read and checked before any of it is
// put in place.
struct MainImage {
  GameSettings settings;
  int32_t S, W, N;
  SectorRec sectors[kMaxSectors];
  WallRec walls[kMaxWalls];
  SpriteRec sprites[kMaxSprites];
  uint32_t seed;
  uint8_t skyType;
  int32_t skyYOffset, skyYScale, visibility, skyVisibility;
  int16_t skyOffsets[kMaxSkyTiles];
  int16_t skyLog;
  int16_t sectorFirst[kMaxSectors + 1], statusFirst[kMaxStatus + 1];
  int16_t sectorPrev[kMaxSprites], statusPrev[kMaxSprites], sectorNext[kMaxSprites], statusNext[kMaxSprites];
  uint8_t seenSectors[sizeof seensectors], seenWalls[sizeof seenwalls], seenSprites[sizeof seensprites];
  uint8_t tracking;
  uint8_t drawnTiles[sizeof drawntiles], drawnSectors[sizeof drawnsectors];
  int32_t logicClock, randState, logicTicks, gameClock;
  uint8_t paused;
  Point2 wallBase[kMaxWalls];
  Point3 spriteBase[kMaxSprites];
  int32_t baseFloor[kMaxSectors], baseCeil[kMaxSectors], floorVel[kMaxSectors], ceilVel[kMaxSectors];
  TraceHit traceHit;
  uint8_t format7, mapSigned;
  uint8_t extraBlock[kMapExtraBlockSize];
  int16_t xspriteFree[kMaxXSprites], xwallFree[kMaxXWalls], xsectorFree[kMaxXSectors];
  XSprite xsprites[kMaxXSprites];
  XWall xwalls[kMaxXWalls];
  XSector xsectors[kMaxXSectors];
  int32_t velX[kMaxSprites], velY[kMaxSprites], velZ[kMaxSprites];
  int32_t revision, mapVisibility;
  uint8_t fog;
};

bool Refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Returns false so that a check can raise the error and leave in one statement. The finished text
// is passed on through "%s", so a percent sign in it is not read as a format again.
bool Refuse(const char* fmt, ...) {
  char text[kErrorMessageMax + 1];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  ThrowError("%s", text);
  return false;
}

// The lists of the image: from each head, links inside the array, each
// member naming the list it is on, prev of the head the tail and each
// member's prev its predecessor, no sprite twice; the number of sprites on
// them, -1 when they are damaged.
int ListMembers(const int16_t* first, int heads, const int16_t* next, const int16_t* prev,
                int16_t SpriteRec::*member, const SpriteRec* sprites) {
  // The marks cover all lists of one call, so a sprite on two lists is caught, and a list that
  // loops ends at the first sprite it meets again.
  static uint8_t seen[kMaxSprites];
  std::memset(seen, 0, sizeof seen);
  int members = 0;
  for (int h = 0; h < heads; h++) {
    int n = first[h];
    if (n < -1 || n >= kMaxSprites) return -1;
    int last = -1;
    for (; n >= 0; n = next[n]) {
      // The range test must come first, since the other tests index with n. The head has no
      // predecessor here; its prev is compared after the loop.
      if (n >= kMaxSprites || seen[n] || sprites[n].*member != h || (last >= 0 && prev[n] != last)) return -1;
      seen[n] = 1;
      members++;
      last = n;
      if (next[n] < -1) return -1;
    }
    // For a list 5, 8, 2 the links must be prev[8] = 5, prev[2] = 8 and prev[5] = 2.
    if (last >= 0 && prev[first[h]] != last) return -1;
  }
  return members;
}

// Reads and checks the whole main block into the image.
bool ReadMainBlock(SaveHandler& h, MainImage& m) {
  uint8_t head[kHeaderSize + kCountsSize];
  h.ReadBytes(head, sizeof head);
  // After a failed read the bytes must not be interpreted, so this test follows each ReadBytes.
  if (errTrapped()) return false;
  In in{head};
  uint8_t magic[4];
  in.bytes(magic, 4);
  if (std::memcmp(magic, kSaveMagic, 4) != 0) return Refuse("Old saved game found");
  // The cast keeps a version with its top bit set from comparing as a negative number.
  if (uint16_t(in.i16()) != gProgramVersion) return Refuse("Incompatible version of saved game found!");
  if (in.i32() != kSaveRelease) return Refuse("Saved game is from another release of Dreko");
  GameSettingsRead(&m.settings, in.p);
  in.p += kGameSettingsSize;
  m.S = in.i16();
  m.W = in.i16();
  m.N = in.i32();
  // These counts size the buffer and bound the loops below, so they are checked before either use.
  if (m.S < 0 || m.S > kMaxSectors || m.W < 0 || m.W > kMaxWalls || m.N < 2 || m.N > kMaxSpriteCount)
    return Refuse("Saved game has damaged counts (%d sectors, %d walls, %d sprites)", int(m.S), int(m.W),
                  int(m.N));

  static std::vector<uint8_t> buf;
  const int32_t records = m.S * kSectorRecSize + m.W * kWallRecSize + kMaxSprites * kSpriteRecSize;
  // Covers everything up to the extension records. How many of those follow is known only after
  // the extra fields have been read, so they need a second read.
  buf.assign(size_t(records + MiddleSize(m.S, m.W, m.N)), 0);
  h.ReadBytes(buf.data(), int32_t(buf.size()));
  if (errTrapped()) return false;
  in = In{buf.data()};
  // The image outlives a load, and PutMainBlock copies these arrays whole; without the clearing,
  // records of an earlier, larger map would remain behind the new ones.
  for (int i = 0; i < kMaxSectors; i++) m.sectors[i] = SectorRec{};
  for (int i = 0; i < kMaxWalls; i++) m.walls[i] = WallRec{};
  for (int i = 0; i < m.S; i++) GetSectorRec(in.p, &m.sectors[i]), in.p += kSectorRecSize;
  for (int i = 0; i < m.W; i++) GetWallRec(in.p, &m.walls[i]), in.p += kWallRecSize;
  for (int i = 0; i < kMaxSprites; i++) GetSpriteRec(in.p, &m.sprites[i]), in.p += kSpriteRecSize;
  m.seed = uint32_t(in.i32());
  m.skyType = in.u8();
  in.u8();
  m.skyYOffset = in.i32();
  m.skyYScale = in.i32();
  m.visibility = in.i32();
  m.skyVisibility = in.i32();
  in.i16s(m.skyOffsets);
  m.skyLog = in.i16();
  in.i16s(m.sectorFirst);
  in.i16s(m.statusFirst);
  in.i16s(m.sectorPrev);
  in.i16s(m.statusPrev);
  in.i16s(m.sectorNext);
  in.i16s(m.statusNext);
  in.bytes(m.seenSectors, sizeof m.seenSectors);
  in.bytes(m.seenWalls, sizeof m.seenWalls);
  in.bytes(m.seenSprites, sizeof m.seenSprites);
  m.tracking = in.u8();
  in.bytes(m.drawnTiles, sizeof m.drawnTiles);
  in.bytes(m.drawnSectors, sizeof m.drawnSectors);
  m.logicClock = in.i32();
  m.randState = in.i32();
  m.logicTicks = in.i32();
  m.gameClock = in.i32();
  m.paused = in.u8();
  in.u8();
  for (int i = 0; i < m.W; i++) m.wallBase[i].x = in.i32(), m.wallBase[i].y = in.i32();
  for (int i = 0; i < m.N; i++) {
    Point3 p;
    p.x = in.i32(), p.y = in.i32(), p.z = in.i32();
    // When N is kMaxSprites + 1 the last entry is still read, to keep the position right, but has
    // no place in the array.
    if (i < kMaxSprites) m.spriteBase[i] = p;
  }
  for (int i = 0; i < m.S; i++) m.baseFloor[i] = in.i32();
  for (int i = 0; i < m.S; i++) m.baseCeil[i] = in.i32();
  for (int i = 0; i < m.S; i++) m.floorVel[i] = in.i32();
  for (int i = 0; i < m.S; i++) m.ceilVel[i] = in.i32();
  TraceHitRead(&m.traceHit, in.p);
  in.p += kTraceHitSize;
  m.format7 = in.u8();
  in.u8();
  m.mapSigned = in.u8();
  in.bytes(m.extraBlock, sizeof m.extraBlock);
  int16_t counts[kMaxStatus + 1];
  in.i16s(counts);
  in.i16s(m.xspriteFree);
  in.i16s(m.xwallFree);
  in.i16s(m.xsectorFree);

  // The sky, the sprites' lists and the extension links before anything
  // indexes with them.
  if (m.skyLog < 0 || m.skyLog > kMaxSkySizeLog) return Refuse("Saved game has a damaged sky");
  for (int i = 0; i < kMaxSprites; i++) {
    const SpriteRec& s = m.sprites[i];
    // A free sprite may carry any sector number; a used one must name a sector of this map.
    bool used = s.statnum >= 0 && s.statnum < kMaxStatus;
    if (s.statnum < 0 || s.statnum > kMaxStatus || (used && (s.sectnum < 0 || s.sectnum >= m.S)))
      return Refuse("Saved game has a damaged sprite %d", i);
    // N is at least the highest used index plus 2, so with N = 11 sprite 9 passes and sprite 10 is
    // refused.
    if (used && i >= m.N - 1) return Refuse("Saved game has a damaged sprite count");
  }
  int16_t stored[kMaxStatus + 1] = {};
  // The loop above has shown that each statnum is a valid index.
  for (const SpriteRec& s : m.sprites) stored[s.statnum]++;
  if (std::memcmp(stored, counts, sizeof stored) != 0) return Refuse("Saved game has damaged status counts");
  int used = 0;
  for (const SpriteRec& s : m.sprites) used += s.statnum < kMaxStatus;
  // The lists include the one for free sprites, so together they must hold every sprite exactly
  // once.
  if (ListMembers(m.statusFirst, kMaxStatus + 1, m.statusNext, m.statusPrev, &SpriteRec::statnum, m.sprites) !=
      kMaxSprites)
    return Refuse("Saved game has a damaged status list");
  // Sector lists hold just the used sprites, and the extra head after the last sector must be
  // empty.
  if (m.sectorFirst[kMaxSectors] != -1 ||
      ListMembers(m.sectorFirst, kMaxSectors, m.sectorNext, m.sectorPrev, &SpriteRec::sectnum, m.sprites) != used)
    return Refuse("Saved game has a damaged sector list");

  // Checks the range of each entry, including those no longer in use; duplicates are not looked
  // for.
  auto badFree = [](const int16_t* list, int count) {
    for (int i = 0; i < count; i++)
      if (list[i] < 0 || list[i] >= count) return true;
    return false;
  };
  if (badFree(m.xspriteFree, kMaxXSprites) || badFree(m.xwallFree, kMaxXWalls) ||
      badFree(m.xsectorFree, kMaxXSectors))
    return Refuse("Saved game has a damaged free list");

  // Counts the sprite, wall and sector extension records that follow. An extra of 0 or less means
  // no record, and one beyond its table is refused before it can be used as an index.
  int32_t nx[3] = {};
  for (int i = 0; i < kMaxSprites; i++) {
    const SpriteRec& s = m.sprites[i];
    if (!StoresXSprite(s)) continue;
    if (s.extra >= kMaxXSprites) return Refuse("Saved game has a damaged sprite %d", i);
    nx[0]++;
  }
  for (int i = 0; i < m.W; i++) {
    if (m.walls[i].extra <= 0) continue;
    if (m.walls[i].extra >= kMaxXWalls) return Refuse("Saved game has a damaged wall %d", i);
    nx[1]++;
  }
  for (int i = 0; i < m.S; i++) {
    if (m.sectors[i].extra <= 0) continue;
    if (m.sectors[i].extra >= kMaxXSectors) return Refuse("Saved game has a damaged sector %d", i);
    nx[2]++;
  }
  // The buffer is used again for the second part, now that its exact length is known.
  buf.assign(size_t(nx[0] * kXSpriteSize + nx[1] * kXWallSize + nx[2] * kXSectorSize + TailSize(m.N)), 0);
  h.ReadBytes(buf.data(), int32_t(buf.size()));
  if (errTrapped()) return false;
  in = In{buf.data()};
  // Cleared first because the image may still hold the records of an earlier load.
  std::memset(m.xsprites, 0, sizeof m.xsprites);
  std::memset(m.xwalls, 0, sizeof m.xwalls);
  std::memset(m.xsectors, 0, sizeof m.xsectors);
  // The records not stored are free, marked as the world marks them.
  for (int i = 1; i < kMaxXSprites; i++) m.xsprites[i].reference(-1);
  for (int i = 1; i < kMaxXWalls; i++) m.xwalls[i].reference(-1);
  for (int i = 1; i < kMaxXSectors; i++) m.xsectors[i].reference(-1);
  // Must visit the owners in the writer's order, since nothing in the file says which record comes
  // next.
  for (int i = 0; i < kMaxSprites; i++)
    if (StoresXSprite(m.sprites[i])) in.bytes(m.xsprites[m.sprites[i].extra].raw, kXSpriteSize);
  for (int i = 0; i < m.W; i++)
    if (m.walls[i].extra > 0) in.bytes(m.xwalls[m.walls[i].extra].raw, kXWallSize);
  for (int i = 0; i < m.S; i++)
    if (m.sectors[i].extra > 0) in.bytes(m.xsectors[m.sectors[i].extra].raw, kXSectorSize);
  for (int32_t* vel : {m.velX, m.velY, m.velZ}) {
    // Sprites from N on have no stored velocity and are set to rest.
    for (int i = 0; i < kMaxSprites; i++) vel[i] = 0;
    for (int i = 0; i < m.N; i++) {
      int32_t v = in.i32();
      if (i < kMaxSprites) vel[i] = v;
    }
  }
  m.revision = in.i32();
  m.mapVisibility = in.i32();
  in.i32();
  m.fog = in.u8();
  return true;
}

// Copies the checked image over the live game. It has no way to fail, so everything that can be
// tested on the image alone must be tested in ReadMainBlock.
void PutMainBlock(const MainImage& m) {
  gGameSettings = m.settings;
  numsectors = int16_t(m.S);
  numwalls = int16_t(m.W);
  std::copy(std::begin(m.sectors), std::end(m.sectors), sector);
  std::copy(std::begin(m.walls), std::end(m.walls), wall);
  std::copy(std::begin(m.sprites), std::end(m.sprites), sprite);
  engineseed = m.seed;
  skytype = m.skyType;
  skyyoffset = m.skyYOffset;
  skyyscale = m.skyYScale;
  mapvisibility = m.visibility;
  skyvisibility = m.skyVisibility;
  std::copy(std::begin(m.skyOffsets), std::end(m.skyOffsets), skytileoffset);
  skysizelog = m.skyLog;
  std::copy(std::begin(m.sectorFirst), std::end(m.sectorFirst), sectorfirstsprite);
  std::copy(std::begin(m.statusFirst), std::end(m.statusFirst), statusfirstsprite);
  std::copy(std::begin(m.sectorPrev), std::end(m.sectorPrev), sectorprevsprite);
  std::copy(std::begin(m.statusPrev), std::end(m.statusPrev), statusprevsprite);
  std::copy(std::begin(m.sectorNext), std::end(m.sectorNext), sectornextsprite);
  std::copy(std::begin(m.statusNext), std::end(m.statusNext), statusnextsprite);
  std::memcpy(seensectors, m.seenSectors, sizeof seensectors);
  std::memcpy(seenwalls, m.seenWalls, sizeof seenwalls);
  std::memcpy(seensprites, m.seenSprites, sizeof seensprites);
  trackseen = m.tracking;
  std::memcpy(drawntiles, m.drawnTiles, sizeof drawntiles);
  std::memcpy(drawnsectors, m.drawnSectors, sizeof drawnsectors);
  gLogicClock = m.logicClock;
  // The counterpart of the word WriteMainBlock fills from gameRandState, so random numbers
  // continue from the saved point.
  gameSetRandState(uint32_t(m.randState));
  gLogicTicks = m.logicTicks;
  gGameClock.store(m.gameClock);
  gPaused = m.paused;
  // Just the first W entries, because ReadMainBlock does not clear the rest of this array; the
  // sector arrays below are copied by S for the same reason.
  std::copy(m.wallBase, m.wallBase + m.W, gWallBase);
  std::copy(std::begin(m.spriteBase), std::end(m.spriteBase), gSpriteBase);
  std::copy(m.baseFloor, m.baseFloor + m.S, gSectorBaseFloor);
  std::copy(m.baseCeil, m.baseCeil + m.S, gSectorBaseCeil);
  std::copy(m.floorVel, m.floorVel + m.S, gSectorFloorVel);
  std::copy(m.ceilVel, m.ceilVel + m.S, gSectorCeilVel);
  gTraceHit = m.traceHit;
  gMapFormat7 = m.format7;
  gMapSigned = m.mapSigned;
  std::memcpy(gMapExtraBlock, m.extraBlock, sizeof gMapExtraBlock);
  std::copy(std::begin(m.xspriteFree), std::end(m.xspriteFree), gXSpriteFreeList);
  std::copy(std::begin(m.xwallFree), std::end(m.xwallFree), gXWallFreeList);
  std::copy(std::begin(m.xsectorFree), std::end(m.xsectorFree), gXSectorFreeList);
  std::copy(std::begin(m.xsprites), std::end(m.xsprites), xsprite);
  std::copy(std::begin(m.xwalls), std::end(m.xwalls), xwall);
  std::copy(std::begin(m.xsectors), std::end(m.xsectors), xsector);
  std::copy(std::begin(m.velX), std::end(m.velX), gVelocityX);
  std::copy(std::begin(m.velY), std::end(m.velY), gVelocityY);
  std::copy(std::begin(m.velZ), std::end(m.velZ), gVelocityZ);
  gMapRevision = m.revision;
  gMapVisibility = m.mapVisibility;
  gFogMode = m.fog;
}

class MainSave : public SaveHandler {
 public:
  MainSave() : SaveHandler(SaveBlock::Main) {}
  // Placed once every count, index and list is known good; the geometry and
  // the extension links are then checked with the world's own checks (a
  // refusal there leaves the caller to put the game back, as LoadGame does).
  void Load() override {
    // Holds arrays for a complete world, too much for the stack; being static, it also keeps its
    // contents from one load to the next.
    static MainImage image;
    if (!ReadMainBlock(*this, image)) return;
    PutMainBlock(image);
    char why[128];
    // These checks work on the live world, so they can run only after the image has been placed.
    if (!checkworldgeometry(-1, why, sizeof why) || !dbCheckWorldLinks(why, sizeof why)) {
      Refuse("Saved game has a damaged world: %s", why);
      return;
    }
    CheatResetFlags();
  }
  void Save() override {
    static std::vector<uint8_t> block;
    // The vector is kept between saves, so the previous block must be dropped before writing.
    block.clear();
    WriteMainBlock(block);
    WriteBytes(block.data(), int32_t(block.size()));
  }
};
MainSave gMainSave;

// The main module keeps nothing across a saved game.
class MainModuleSave : public SaveHandler {
 public:
  MainModuleSave() : SaveHandler(SaveBlock::MainModule) {}
  void Load() override {}
  void Save() override {}
};
MainModuleSave gMainModuleSave;

// Posts the reason a save or load failed (the message list also prints it).
bool Fail(const std::string& text) {
  // Kept for LoadSaveError as well as shown to the player; returning false lets callers report and
  // leave in one statement.
  gLastError = text;
  viewPostMessage(text.c_str());
  return false;
}

// The sounds of the level, as a level start leaves them.
void StartLevelSounds() { ambientInit(); }

// The level's music: its CD track when a drive plays, else its song.
void StartLevelMusic() {
  // The drive is polled last, and only when one is present and the option allows it; otherwise the
  // song plays.
  if (gCDAvailable && !gOptions.noCD && CDPoll())
    CDPlayTrack(gGameSettings.cdTrack);
  else
    sndPlaySong(gGameSettings.song, true);
}

}  // namespace

// The byte count of the main block for given numbers of records. spriteCount is the figure from
// SpriteCount, the highest used index plus 2, not the number of sprites.
int32_t SaveMainBlockSize(int32_t sectors, int32_t walls, int32_t spriteCount, int32_t xsprites, int32_t xwalls,
                          int32_t xsectors) {
  return kHeaderSize + kCountsSize + sectors * kSectorRecSize + walls * kWallRecSize + kMaxSprites * kSpriteRecSize +
         MiddleSize(sectors, walls, spriteCount) + xsprites * kXSpriteSize + xwalls * kXWallSize +
         xsectors * kXSectorSize + TailSize(spriteCount);
}

// Slot 3 gives GAME0003.SAV: 12 characters and the terminator, which fit the 16 bytes.
void SaveSlotFileName(int slot, char out[16]) { std::snprintf(out, 16, "GAME00%02d.SAV", slot); }

const char* LoadSaveError() { return gLastError.c_str(); }

bool SaveGame(const char* fileName) {
  gLastError.clear();
  MemorySaveStream stream;
  // The handlers write to memory, so the file is not touched until all blocks have been gathered.
  SaveStream* old = SaveHandler::SetStream(&stream);
  SaveHandler::SaveAll();
  // Put back before the disk write, so the failure return cannot leave the handlers with a pointer
  // to the local stream.
  SaveHandler::SetStream(old);
  std::string error;
  if (!plt::WriteFileAtomic(fileName, stream.bytes.data(), stream.bytes.size(), &error)) {
    char text[kErrorMessageMax + 1];
    std::snprintf(text, sizeof text, "File error #%d creating save file. (%s)", errno, error.c_str());
    return Fail(text);
  }
  return true;
}

bool LoadGame(const char* fileName) {
  gLastError.clear();
  std::vector<uint8_t> data;
  // The file is read before anything in the game changes, so one that cannot be read leaves the
  // game running as it was.
  if (!plt::ReadWholeFile(fileName, &data)) {
    char text[64];
    std::snprintf(text, sizeof text, "File error #%d loading save file.", errno);
    return Fail(text);
  }
  // Noted now because the load sets gGameStarted; the later steps depend on whether a level was
  // running before it.
  const bool levelWasRunning = gGameStarted;
  const GameSettings settings = gGameSettings;
  // The game as it is, to go back to when the file is refused.
  static MemorySaveStream kept;
  // The stream is static, so the image from an earlier load is emptied and its position reset
  // first.
  kept.bytes.clear();
  kept.Rewind();
  SaveStream* old = SaveHandler::SetStream(&kept);
  SaveHandler::KeepAll();

  // Sounds and sequences of the old level stop before its sprites and extension records are
  // replaced.
  sndStopAll();
  sfxStopAll();
  ambientStopAll();
  seqStopAll();
  if (gCDAvailable) CDStop();
  // With no level running, old sprites and extension records are cleared, so nothing stale is left
  // for the handlers to meet.
  if (!levelWasRunning) {
    for (XSprite& x : xsprite) std::memset(x.raw, 0, sizeof x.raw);
    std::memset(sprite, 0, sizeof sprite);
    trackseen = 1;
  }

  MemorySaveStream file;
  file.bytes = std::move(data);
  std::string refusal;
  {
    // Within this scope a raised error is recorded instead of ending the program, and its message
    // becomes the refusal.
    ErrorTrap trap;
    SaveHandler::SetStream(&file);
    bool whole = SaveHandler::LoadAll();
    // Raised inside the trap, so leftover bytes lead to the same way back as any other damage.
    if (whole && file.position != file.bytes.size()) ThrowError("Saved game has bytes after its last block");
    if (trap.raised()) refusal = trap.message();
  }
  if (!refusal.empty()) {
    // KeepAll left the position at the end of the image, and reading must start at its first byte.
    kept.Rewind();
    SaveHandler::SetStream(&kept);
    bool back;
    {
      ErrorTrap trap;
      // The kept image passes through the same handlers and checks as a file, so it too can fail;
      // a trap of its own keeps that error apart from the first.
      back = SaveHandler::LoadAll() && !trap.raised();
    }
    SaveHandler::SetStream(old);
    if (!back) {
      // A world with no level in it reads back short of a level's blocks:
      // it becomes the empty world of start-up again (so would a level whose
      // own image failed its modules' checks, rather than run half loaded).
      gGameSettings = settings;
      dbResetWorld();
      numsectors = numwalls = 0;
      gGameStarted = 0;
    }
    // The ambient sounds were stopped before the load and must be started again for the level that
    // continues.
    if (levelWasRunning && back) {
      StartLevelSounds();
      // The song plays on; a CD track was stopped.
      if (gCDAvailable) StartLevelMusic();
    }
    return Fail(std::string(fileName) + ": " + refusal);
  }
  SaveHandler::SetStream(old);

  if (!levelWasRunning) scrLoadShadeTables();
  // What follows is rebuilt from the loaded world rather than read from the file.
  CollectSectorEffects();
  viewResetPrediction();
  PrecacheTiles();
  StartLevelSounds();
  // The queued events are due on the loaded logic clock.
  const int32_t logicClock = gLogicClock;
  netResetState();
  gLogicClock = logicClock;
  viewPostMessage("");
  viewSetMessageLine("");
  // When a level was already running, the barrier and its counters are left alone.
  if (!levelWasRunning) {
    netBarrier(kBarrierLoaded);
    std::memset(gBarrierCount, 0, sizeof gBarrierCount);
  }
  // The tick count goes on from the file: the sync schedule and the actors
  // read it, and the game must go on as it would have without the load.
  framecount = 0;
  // Replaces the clock and pause state that the main block has just restored, so play resumes at
  // once from a fresh frame clock.
  gGameClock.store(0);
  gPaused = 0;
  gGameStarted = 1;
  // Comes after the settings are loaded, because the track or song is taken from them.
  StartLevelMusic();
  return true;
}

void ScanSaveSlots() {
  std::vector<plt::FoundFile> files = plt::FindFiles("GAME*.SAV");
  // Looks at no more files than there are slots.
  if (files.size() > size_t(kSaveSlots)) files.resize(kSaveSlots);
  for (const plt::FoundFile& f : files) {
    int h = plt::FileOpen(f.path, plt::kFileRead);
    if (h < 0) continue;
    uint8_t head[kHeaderSize];
    bool ok = plt::FileReadExact(h, head, sizeof head);
    // Closed before the header is judged, so no way of skipping a file leaves it open.
    plt::FileClose(h);
    // The same three header tests as in ReadMainBlock, but a file that fails is passed over
    // without an error.
    if (!ok || std::memcmp(head, kSaveMagic, 4) != 0 || GetLE16(head + 4) != gProgramVersion ||
        GetLE32s(head + 6) != kSaveRelease)
      continue;
    GameSettings settings;
    GameSettingsRead(&settings, head + 10);
    // The slot comes from the settings inside the file, not from its name, and is range-checked
    // because it indexes the tables. Of two files naming one slot, the later found wins.
    int slot = settings.saveSlot;
    if (slot < 0 || slot >= kSaveSlots) continue;
    gSaveGameSettings[slot] = settings;
    RefreshSlotCaption(slot);
  }
}

void RefreshSlotCaption(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  // Takes at most 15 characters, so a title without a terminator among them is not read any
  // further.
  std::snprintf(gSaveSlotCaption[slot], kSlotCaptionSize, "%.15s", gSaveGameSettings[slot].saveTitle);
}
