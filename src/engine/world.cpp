/*
 * Holds the map's sectors, walls and sprites, converts their records to and from stored bytes,
 * keeps sprites on linked lists and checks loaded geometry. Each sprite sits on one sector list
 * and one status list, both built from the same list code, with unused sprites on a free list in
 * each family. resetspritelinks has to run before the first insertion, since zeroed arrays do not
 * form valid lists. checkworldgeometry reads the sector and wall tables without changing them and
 * reports the first problem as text.
 */
#include "src/engine/world.h"

#include <cstdio>

#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/lib/record.h"

SectorRec sector[kMaxSectors];
WallRec wall[kMaxWalls];
SpriteRec sprite[kMaxSprites];
int16_t numsectors;
int16_t numwalls;

// Heads are indexed by list, next and prev by sprite number, and -1 ends a chain. The extra head
// entry leaves room for the free list.
int16_t sectorfirstsprite[kMaxSectors + 1];
int16_t sectornextsprite[kMaxSprites];
int16_t sectorprevsprite[kMaxSprites];
int16_t statusfirstsprite[kMaxStatus + 1];
int16_t statusnextsprite[kMaxSprites];
int16_t statusprevsprite[kMaxSprites];

// Sized at one bit per entry, rounded up to whole bytes: 10 entries would take (10 + 7) >> 3 = 2.
uint8_t seensectors[(kMaxSectors + 7) >> 3];
uint8_t seenwalls[(kMaxWalls + 7) >> 3];
uint8_t seensprites[(kMaxSprites + 7) >> 3];
uint8_t trackseen;

int32_t tracelimitx = 0x1FFFFFFF;
int32_t tracelimity = 0x1FFFFFFF;
int32_t slidepasses = 3;
uint32_t engineseed;

int16_t skysizelog;
int16_t skytileoffset[kMaxSkyTiles];
uint8_t skytype;
int32_t mapvisibility;

uint8_t drawntiles[(kMaxTiles + 7) >> 3];

namespace {

// Each record's stored layout is listed once (src/lib/record.h).
template <class Rec, class Field>
void SectorFields(Rec& s, Field f) {
  // Each number is a byte offset in the stored record, so changing one alters reading and writing
  // together and breaks existing data.
  f(0, s.firstwall);
  f(2, s.wallcount);
  f(4, s.ceilheight);
  f(8, s.floorheight);
  f(12, s.ceilflags);
  f(14, s.floorflags);
  f(16, s.ceilpicnum);
  f(18, s.ceilslope);
  f(20, s.ceilshading);
  f(21, s.ceillookup);
  f(22, s.ceilpanx);
  f(23, s.ceilpany);
  f(24, s.floorpicnum);
  f(26, s.floorslope);
  f(28, s.floorshading);
  f(29, s.floorlookup);
  f(30, s.floorpanx);
  f(31, s.floorpany);
  f(32, s.visfactor);
  f(33, s.reserved);
  f(34, s.type);
  f(36, s.flags);
  f(38, s.extra);
}

template <class Rec, class Field>
void WallFields(Rec& w, Field f) {
  f(0, w.x);
  f(4, w.y);
  f(8, w.nextpoint);
  f(10, w.nextwall);
  f(12, w.othersector);
  f(14, w.flags);
  f(16, w.picnum);
  f(18, w.maskpicnum);
  f(20, w.shading);
  f(21, w.lookup);
  f(22, w.scalex);
  f(23, w.scaley);
  f(24, w.panx);
  f(25, w.pany);
  f(26, w.type);
  f(28, w.flags2);
  f(30, w.extra);
}

template <class Rec, class Field>
void SpriteFields(Rec& s, Field f) {
  f(0, s.x);
  f(4, s.y);
  f(8, s.z);
  f(12, s.flags);
  f(14, s.picnum);
  f(16, s.shading);
  f(17, s.lookup);
  f(18, s.clipradius);
  f(19, s.reserved);
  f(20, s.scalex);
  f(21, s.scaley);
  f(22, s.offsetx);
  f(23, s.offsety);
  f(24, s.sectnum);
  f(26, s.statnum);
  f(28, s.angle);
  f(30, s.owner);
  f(32, s.index);
  f(34, s.gamefield1);
  f(36, s.gamefield2);
  f(38, s.type);
  f(40, s.flags2);
  f(42, s.extra);
}

}  // namespace

// Rec deduces to a const type for writing and a plain one for reading, which lets one field list
// serve both directions.
void GetSectorRec(const uint8_t* p, SectorRec* s) { SectorFields(*s, FieldReader{p}); }
void PutSectorRec(uint8_t* p, const SectorRec& s) { SectorFields(s, FieldWriter{p}); }
void GetWallRec(const uint8_t* p, WallRec* w) { WallFields(*w, FieldReader{p}); }
void PutWallRec(uint8_t* p, const WallRec& w) { WallFields(w, FieldWriter{p}); }
void GetSpriteRec(const uint8_t* p, SpriteRec* s) { SpriteFields(*s, FieldReader{p}); }
void PutSpriteRec(uint8_t* p, const SpriteRec& s) { SpriteFields(s, FieldWriter{p}); }

// The coordinates are stored before the sector search, so a -1 for a point outside every sector
// still leaves the sprite moved, with its old sectnum. A sector change goes through the game's
// hook, not directly to sectorlistchange.
int placesprite(int nSprite, int32_t x, int32_t y, int32_t z) {
  if (nSprite < 0 || nSprite >= kMaxSprites) return -1;
  SpriteRec& s = sprite[nSprite];
  s.x = x;
  s.y = y;
  s.z = z;
  int16_t nSector = s.sectnum;
  findsector(x, y, &nSector);
  if (nSector < 0) return -1;
  if (nSector != s.sectnum) gGame.dbHookMoveSector(int16_t(nSprite), nSector);
  return 0;
}

// ---- the engine's own list operations ----

namespace {

// Doubles as the index of the free list and as the sectnum or statnum of an unused sprite, so
// valid list numbers are 0..1023.
constexpr int kFreeList = 1024;

struct ListFamily {
  int16_t* head;
  int16_t* next;
  int16_t* prev;
  int16_t SpriteRec::*member;
};

const ListFamily kSectorLists{sectorfirstsprite, sectornextsprite, sectorprevsprite, &SpriteRec::sectnum};
const ListFamily kStatusLists{statusfirstsprite, statusnextsprite, statusprevsprite, &SpriteRec::statnum};

void LinkAtHead(const ListFamily& f, int list, int s) {
  f.prev[s] = -1;
  f.next[s] = f.head[list];
  if (f.head[list] >= 0) f.prev[f.head[list]] = int16_t(s);
  f.head[list] = int16_t(s);
  sprite[s].*f.member = int16_t(list);
}

// Leaves the sprite's own links and list number stale; LinkAtHead must follow to rewrite them. A
// prev of -1 marks the first sprite, whose removal moves the head.
void Unlink(const ListFamily& f, int list, int s) {
  if (f.prev[s] >= 0)
    f.next[f.prev[s]] = f.next[s];
  else
    f.head[list] = f.next[s];
  if (f.next[s] >= 0) f.prev[f.next[s]] = f.prev[s];
}

int ListInsert(const ListFamily& f, int list) {
  if (list < 0 || list >= kFreeList) return -1;
  int s = f.head[kFreeList];
  if (s < 0) return -1;
  Unlink(f, kFreeList, s);
  LinkAtHead(f, list, s);
  return s;
}

int ListRemove(const ListFamily& f, int s) {
  if (s < 0 || s >= kMaxSprites) return -1;
  int list = sprite[s].*f.member;
  if (list < 0 || list >= kFreeList) return -1;
  Unlink(f, list, s);
  LinkAtHead(f, kFreeList, s);
  return 0;
}

// ListRemove puts the sprite at the head of the free list, and ListInsert takes that head, so the
// same sprite comes straight back. With list equal to kFreeList the insertion is refused and the
// sprite simply stays free, still returning 0. A free sprite cannot be moved to a used list this
// way.
int ListChange(const ListFamily& f, int s, int list) {
  if (list < 0 || list > kFreeList) return -1;
  if (s < 0 || s >= kMaxSprites) return -1;
  if (sprite[s].*f.member == list) return 0;
  if (sprite[s].*f.member == kFreeList) return -1;
  if (ListRemove(f, s) != 0) return -1;
  ListInsert(f, list);
  return 0;
}

}  // namespace

void resetspritelinks() {
  for (int i = 0; i < kMaxSectors; i++) sectorfirstsprite[i] = -1;
  for (int i = 0; i < kMaxStatus; i++) statusfirstsprite[i] = -1;
  // Both free lists start as the identical chain 0, 1, 2 and so on, which spritelistinsert depends
  // on.
  sectorfirstsprite[kFreeList] = 0;
  statusfirstsprite[kFreeList] = 0;
  for (int i = 0; i < kMaxSprites; i++) {
    int16_t prev = int16_t(i - 1);
    int16_t next = int16_t(i + 1 < kMaxSprites ? i + 1 : -1);
    sectorprevsprite[i] = statusprevsprite[i] = prev;
    sectornextsprite[i] = statusnextsprite[i] = next;
    sprite[i].sectnum = kFreeList;
    sprite[i].statnum = kFreeList;
  }
}

int sectorlistinsert(int nSector) { return ListInsert(kSectorLists, nSector); }
int statuslistinsert(int nStatus) { return ListInsert(kStatusLists, nStatus); }

// Each family takes a sprite from its own free list, and only the sector result is returned. The
// two numbers agree only while both free lists are popped and pushed in the same order, so sprites
// should be created and deleted through the paired functions.
int spritelistinsert(int nSector, int nStatus) {
  statuslistinsert(nStatus);
  return sectorlistinsert(nSector);
}

int sectorlistremove(int nSprite) { return ListRemove(kSectorLists, nSprite); }
int statuslistremove(int nSprite) { return ListRemove(kStatusLists, nSprite); }

int spritelistremove(int nSprite) {
  statuslistremove(nSprite);
  return sectorlistremove(nSprite);
}

int sectorlistchange(int nSprite, int nSector) { return ListChange(kSectorLists, nSprite, nSector); }
int statuslistchange(int nSprite, int nStatus) { return ListChange(kStatusLists, nSprite, nStatus); }

// ---- consistency of the loaded geometry ----

namespace {

// Scratch for the geometry checks; kept static so a load allocates nothing.
int16_t gSectorOfWall[kMaxWalls];
uint8_t gWallReached[kMaxWalls];

}  // namespace

// On failure, why receives the reason. A start sector of -1 is accepted, and with no sectors it is
// not checked at all, though numwalls must then be 0.
bool checkworldgeometry(int16_t startSector, char* why, size_t whySize) {
  if (numsectors > 0 && startSector != -1 && (startSector < 0 || startSector >= numsectors)) {
    std::snprintf(why, whySize, "start sector %d out of range", startSector);
    return false;
  }
  int expected = 0;
  for (int s = 0; s < numsectors; s++) {
    const SectorRec& sec = sector[s];
    // Sectors must own consecutive wall ranges without gaps or overlap: ranges (0, 4) and (4, 3)
    // move expected from 0 to 4 to 7, which must equal numwalls.
    if (sec.firstwall != expected || sec.wallcount < 3 || expected + sec.wallcount > numwalls) {
      std::snprintf(why, whySize, "sector %d has a bad wall range (%d, %d)", s, sec.firstwall, sec.wallcount);
      return false;
    }
    for (int w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
      gSectorOfWall[w] = int16_t(s);
      gWallReached[w] = 0;
    }
    expected += sec.wallcount;
  }
  if (expected != numwalls) {
    std::snprintf(why, whySize, "walls %d to %d belong to no sector", expected, numwalls - 1);
    return false;
  }
  // Needs the first pass complete, because a neighbour may lie in a later sector. For next points
  // 1, 2, 3, 1 in a four-wall sector, the last wall fails since wall 1 was already reached.
  for (int w = 0; w < numwalls; w++) {
    const WallRec& wl = wall[w];
    int s = gSectorOfWall[w];
    int first = sector[s].firstwall, end = first + sector[s].wallcount;
    // Every wall of a sector is the next point of exactly one other: the
    // loops are closed.
    if (wl.nextpoint < first || wl.nextpoint >= end || gWallReached[wl.nextpoint]) {
      std::snprintf(why, whySize, "wall %d has a bad next point %d", w, wl.nextpoint);
      return false;
    }
    gWallReached[wl.nextpoint] = 1;
    if (wl.nextwall == -1 && wl.othersector == -1) continue;
    // The range tests come first so that the lookups stay within the tables. The link must be
    // mutual: if wall 2 of sector 0 names wall 9 of sector 1, wall 9 must name wall 2 and sector
    // 0.
    bool ok = wl.nextwall >= 0 && wl.nextwall < numwalls && wl.nextwall != w && wl.othersector >= 0 &&
              wl.othersector < numsectors && gSectorOfWall[wl.nextwall] == wl.othersector &&
              wall[wl.nextwall].nextwall == w && wall[wl.nextwall].othersector == s;
    if (!ok) {
      std::snprintf(why, whySize, "wall %d has a bad neighbour (wall %d, sector %d)", w, wl.nextwall,
                    wl.othersector);
      return false;
    }
  }
  return true;
}
