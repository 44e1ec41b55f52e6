/*
 * Keeps the sprites in two sets of linked lists, by sector and by status, and hands out the
 * extension records of sprites, walls and sectors. A sprite in use is in one list of each set; a
 * free one waits in the extra status list kMaxStatus. An extension record and its owner name each
 * other, through reference and extra, and a negative reference marks a free record. dbResetWorld
 * must run before the first allocation, as it builds the lists. The repair functions restore the
 * links between owners and records, and dbCheckWorldLinks tests them without changing anything.
 */
#include "src/db.h"

#include <cstdio>
#include <cstring>

#include "src/actor_services.h"
#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\db";

XSprite xsprite[kMaxXSprites];
XWall xwall[kMaxXWalls];
XSector xsector[kMaxXSectors];

// Entry 0 holds the first free slot and each free slot's entry the next one, with 0 as the end.
// Slot 0 is therefore never a usable record.
int16_t gXSpriteFreeList[kMaxXSprites];
int16_t gXWallFreeList[kMaxXWalls];
int16_t gXSectorFreeList[kMaxXSectors];

namespace {

// Appends at the tail; the head's prev names the tail.
void ListAppend(int16_t* head, int16_t* next, int16_t* prev, int nSprite, int nList) {
  int first = head[nList];
  if (first < 0) {
    // A lone sprite is its own tail, so its prev names itself.
    prev[nSprite] = int16_t(nSprite);
    head[nList] = int16_t(nSprite);
    next[nSprite] = -1;
  } else {
    int tail = prev[first];
    prev[nSprite] = int16_t(tail);
    next[nSprite] = -1;
    next[tail] = int16_t(nSprite);
    prev[first] = int16_t(nSprite);
  }
}

// The prev to change belongs to the next sprite or, when the tail goes, to the head, which names
// the tail. From 4, 7, 9, taking 9 sets prev of 4 to 7 and next of 7 to -1; taking 4 makes 7 the
// head and passes it the tail 9. A lone sprite leaves the head at -1.
void ListUnlink(int16_t* head, int16_t* next, int16_t* prev, int nSprite, int nList) {
  int n = next[nSprite];
  if (n < 0) n = head[nList];
  prev[n] = prev[nSprite];
  if (head[nList] == nSprite)
    head[nList] = next[nSprite];
  else
    next[prev[nSprite]] = next[nSprite];
}

}  // namespace

// The sprite must not be in a sector list already: its links are overwritten without being undone.
// The sectnum written here is how dbSectorListRemove finds the list again.
void dbSectorListAdd(int nSprite, int nSector) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  dassert(nSector >= 0 && nSector < kMaxSectors);
  ListAppend(sectorfirstsprite, sectornextsprite, sectorprevsprite, nSprite, nSector);
  sprite[nSprite].sectnum = int16_t(nSector);
}

void dbSectorListRemove(int nSprite) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  int nSector = sprite[nSprite].sectnum;
  dassert(nSector >= 0 && nSector < kMaxSectors);
  ListUnlink(sectorfirstsprite, sectornextsprite, sectorprevsprite, nSprite, nSector);
  sprite[nSprite].sectnum = -1;
}

void dbStatusListAdd(int nSprite, int nStat) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  // kMaxStatus itself is allowed here, as the list of free sprites; dbCreateSprite and
  // dbMoveSpriteStatus refuse it.
  dassert(nStat >= 0 && nStat <= kMaxStatus);
  ListAppend(statusfirstsprite, statusnextsprite, statusprevsprite, nSprite, nStat);
  sprite[nSprite].statnum = int16_t(nStat);
}

void dbStatusListRemove(int nSprite) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  int nStat = sprite[nSprite].statnum;
  dassert(nStat >= 0 && nStat <= kMaxStatus);
  ListUnlink(statusfirstsprite, statusnextsprite, statusprevsprite, nSprite, nStat);
  sprite[nSprite].statnum = -1;
}

// Links need no clearing, because the append writes them. Sprites enter the free list in rising
// order, so the first one created is 0.
void dbResetSpriteLists() {
  for (int i = 0; i <= kMaxSectors; i++) sectorfirstsprite[i] = -1;
  for (int i = 0; i <= kMaxStatus; i++) statusfirstsprite[i] = -1;
  for (int i = 0; i < kMaxSprites; i++) {
    sprite[i].sectnum = -1;
    sprite[i].index = -1;
    dbStatusListAdd(i, kMaxStatus);
  }
}

int dbCreateSprite(int nSector, int nStat) {
  dassert(nSector >= 0 && nSector < kMaxSectors);
  dassert(nStat >= 0 && nStat < kMaxStatus);
  int nSprite = statusfirstsprite[kMaxStatus];
  dassert(nSprite < kMaxSprites);
  if (nSprite < 0) return -1;
  // The order matters: removal reads the old statnum, the wipe then clears the record, and only
  // after that do the two list calls write the new statnum and sectnum.
  dbStatusListRemove(nSprite);
  SpriteRec* pSprite = &sprite[nSprite];
  *pSprite = SpriteRec{};
  dbStatusListAdd(nSprite, nStat);
  dbSectorListAdd(nSprite, nSector);
  pSprite->flags = 128;
  pSprite->clipradius = 32;
  pSprite->scalex = 64;
  pSprite->scaley = 64;
  pSprite->owner = -1;
  pSprite->extra = -1;
  pSprite->index = int16_t(nSprite);
  // Velocities are kept outside the sprite record, so the wipe above does not reach them.
  gVelocityX[nSprite] = gVelocityY[nSprite] = gVelocityZ[nSprite] = 0;
  return nSprite;
}

// The extension record goes first, while the sprite still links to it. The sprite joins the tail
// of the free list and creation takes from the head, so its number is reused as late as possible.
void dbDestroySprite(int nSprite) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  if (sprite[nSprite].extra > 0) dbFreeXSprite(sprite[nSprite].extra);
  dassert(sprite[nSprite].statnum >= 0 && sprite[nSprite].statnum < kMaxStatus);
  dassert(sprite[nSprite].sectnum >= 0 && sprite[nSprite].sectnum < kMaxSectors);
  dbStatusListRemove(nSprite);
  dbSectorListRemove(nSprite);
  dbStatusListAdd(nSprite, kMaxStatus);
}

// Moving to the sector it is already in still puts the sprite at the tail of that list. The result
// is 0 in every case.
int dbMoveSpriteSector(int nSprite, int nSector) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  dassert(nSector >= 0 && nSector < kMaxSectors);
  dassert(sprite[nSprite].statnum >= 0 && sprite[nSprite].statnum < kMaxStatus);
  dassert(sprite[nSprite].sectnum >= 0 && sprite[nSprite].sectnum < kMaxSectors);
  dbSectorListRemove(nSprite);
  dbSectorListAdd(nSprite, nSector);
  return 0;
}

// Like dbMoveSpriteSector this appends at the tail, so a loop over a status list must fetch the
// next sprite before moving the current one.
int dbMoveSpriteStatus(int nSprite, int nStatus) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  dassert(nStatus >= 0 && nStatus < kMaxStatus);
  dassert(sprite[nSprite].statnum >= 0 && sprite[nSprite].statnum < kMaxStatus);
  dassert(sprite[nSprite].sectnum >= 0 && sprite[nSprite].sectnum < kMaxSectors);
  dbStatusListRemove(nSprite);
  dbStatusListAdd(nSprite, nStatus);
  return 0;
}

// These four only widen the 16-bit arguments and pass them on.
int dbHookCreateSprite(int16_t nSector, int16_t nStat) { return dbCreateSprite(nSector, nStat); }
void dbHookDestroySprite(int16_t nSprite) { dbDestroySprite(nSprite); }
int dbHookMoveSector(int16_t nSprite, int16_t nSector) { return dbMoveSpriteSector(nSprite, nSector); }
int dbHookMoveStatus(int16_t nSprite, int16_t nStatus) { return dbMoveSpriteStatus(nSprite, nStatus); }

namespace {

// Takes the first free slot; 0 means the list was empty.
int TakeFree(int16_t* list) {
  int slot = list[0];
  // On an empty list slot is 0 and this writes the 0 back, so the list stays empty.
  list[0] = list[slot];
  return slot;
}

}  // namespace

// Links both ways: the record names the sprite and the sprite the record. An extra the sprite
// already had is overwritten, not freed, which is what RepairLinks counts on when it gives an
// owner a copy.
int dbAllocXSprite(int nSprite) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  int nXSprite = TakeFree(gXSpriteFreeList);
  if (nXSprite == 0) {
    ThrowError("Out of free XSprites");
    return -1;
  }
  std::memset(&xsprite[nXSprite], 0, sizeof(XSprite));
  xsprite[nXSprite].reference(nSprite);
  sprite[nSprite].extra = int16_t(nXSprite);
  return nXSprite;
}

void dbFreeXSprite(int nXSprite) {
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  dassert(xsprite[nXSprite].reference() >= 0);
  dassert(sprite[xsprite[nXSprite].reference()].extra == nXSprite);
  dbPushFree(gXSpriteFreeList, nXSprite);
  // The owner must be read before the reference is set to -1, the mark of a free record.
  int nSprite = xsprite[nXSprite].reference();
  xsprite[nXSprite].reference(-1);
  sprite[nSprite].extra = -1;
}

int dbAllocXWall(int nWall) {
  dassert(nWall >= 0 && nWall < kMaxWalls);
  int nXWall = TakeFree(gXWallFreeList);
  if (nXWall == 0) {
    ThrowError("Out of free XWalls");
    return -1;
  }
  std::memset(&xwall[nXWall], 0, sizeof(XWall));
  xwall[nXWall].reference(nWall);
  wall[nWall].extra = int16_t(nXWall);
  return nXWall;
}

// The caller must pass the record its wall links to: the wall's extra is set to -1 without
// comparing the two. dbFreeXSector works the same way.
void dbFreeXWall(int nXWall) {
  dassert(nXWall > 0 && nXWall < kMaxXWalls);
  dassert(xwall[nXWall].reference() >= 0);
  dbPushFree(gXWallFreeList, nXWall);
  int nWall = xwall[nXWall].reference();
  xwall[nXWall].reference(-1);
  wall[nWall].extra = -1;
}

int dbAllocXSector(int nSector) {
  dassert(nSector >= 0 && nSector < kMaxSectors);
  int nXSector = TakeFree(gXSectorFreeList);
  if (nXSector == 0) {
    ThrowError("Out of free XSectors");
    return -1;
  }
  std::memset(&xsector[nXSector], 0, sizeof(XSector));
  xsector[nXSector].reference(nSector);
  sector[nSector].extra = int16_t(nXSector);
  return nXSector;
}

void dbFreeXSector(int nXSector) {
  dassert(nXSector > 0 && nXSector < kMaxXSectors);
  dassert(xsector[nXSector].reference() >= 0);
  dbPushFree(gXSectorFreeList, nXSector);
  int nSector = xsector[nXSector].reference();
  xsector[nXSector].reference(-1);
  sector[nSector].extra = -1;
}

// With count 5 the chain runs 4, 3, 2, 1, 0, so the highest slot is handed out first.
void dbChainFreeList(int16_t* list, int count) {
  list[0] = int16_t(count - 1);
  for (int n = 1; n < count; n++) list[n] = int16_t(n - 1);
}

// Pushes at the head, so the slot freed last is the next one taken, unlike sprites, which queue at
// the tail.
void dbPushFree(int16_t* list, int nSlot) {
  list[nSlot] = list[0];
  list[0] = int16_t(nSlot);
}

void dbResetWorld() {
  dbChainFreeList(gXSpriteFreeList, kMaxXSprites);
  dbChainFreeList(gXWallFreeList, kMaxXWalls);
  dbChainFreeList(gXSectorFreeList, kMaxXSectors);
  // Starts at 1 because slot 0 is only the list head. The -1 tells the repair and check functions
  // that the record is free.
  for (int i = 1; i < kMaxXSprites; i++) xsprite[i].reference(-1);
  for (int i = 1; i < kMaxXWalls; i++) xwall[i].reference(-1);
  for (int i = 1; i < kMaxXSectors; i++) xsector[i].reference(-1);
  dbResetSpriteLists();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].flags = 128;
}

void dbBindSectorAnchors() {
  int nSprite = statusfirstsprite[kStatMarker];
  while (nSprite >= 0) {
    // Fetched first, because destroying a marker moves it to the free list and rewrites its next
    // link.
    int nNext = statusnextsprite[nSprite];
    SpriteRec* pSprite = &sprite[nSprite];
    // A marker's owner is the number of its sector. One whose sector is out of range or has no
    // extension record, or whose type is not listed below, is destroyed.
    int nSector = pSprite->owner;
    bool bound = false;
    if (nSector >= 0 && nSector < numsectors) {
      int nXSector = sector[nSector].extra;
      if (nXSector > 0 && nXSector < kMaxXSectors) {
        switch (pSprite->type) {
          case 3:
          case 5:
          case 8:
            xsector[nXSector].anchorA(nSprite);
            bound = true;
            break;
          case 4:
            xsector[nXSector].anchorB(nSprite);
            bound = true;
            break;
        }
      }
    }
    if (!bound) dbDestroySprite(nSprite);
    nSprite = nNext;
  }
}

namespace {

// What RepairLinks needs to treat sprites, walls and sectors alike: the records with their free
// list, the owners, and the function that allocates a record for an owner.
template <typename X>
struct RepairKind {
  X* records;
  int capacity;
  int16_t* freeList;
  int count;
  int16_t* (*extraOf)(int);
  bool (*inUse)(int);
  int (*alloc)(int);
  // When true, a link to a record marked free may claim that record with its contents; otherwise
  // the link is dropped.
  bool copyFreeRecords;
};

// Takes a slot off the free list wherever it stands; false when it is not there.
bool ClaimFree(int16_t* list, int capacity, int nSlot) {
  // Starting at entry 0 lets the first slot be unlinked like any other. The step count ends the
  // walk even if the list runs in a circle.
  for (int prev = 0, steps = 0; steps < capacity; steps++) {
    int next = list[prev];
    if (next <= 0 || next >= capacity) return false;
    if (next == nSlot) {
      list[prev] = list[nSlot];
      return true;
    }
    prev = next;
  }
  return false;
}

template <typename X>
void RepairLinks(const RepairKind<X>& k) {
  // Links to nothing or to free records first, before any allocation could
  // hand those records out again.
  for (int i = 0; i < k.count; i++) {
    if (!k.inUse(i)) continue;
    int16_t* extra = k.extraOf(i);
    int nX = *extra;
    if (nX == 0 || nX >= k.capacity) {
      *extra = -1;
    } else if (nX > 0 && k.records[nX].reference() < 0) {
      // Claiming takes the record off the free list and names this owner. A second owner with the
      // same link then finds it in use and gets a copy in the next loop.
      if (k.copyFreeRecords && ClaimFree(k.freeList, k.capacity, nX))
        k.records[nX].reference(i);
      else
        *extra = -1;
    }
  }
  for (int i = 0; i < k.count; i++) {
    if (!k.inUse(i)) continue;
    int nX = *k.extraOf(i);
    // From here on, only owners whose record names somebody else. If walls 3 and 8 both link to
    // record 5 and it names 3, wall 8 gets a new record with the contents of 5.
    if (nX <= 0 || k.records[nX].reference() == i) continue;
    uint8_t copy[sizeof(X::raw)];
    // Copied aside before the allocation, which zeroes the slot it hands out.
    std::memcpy(copy, k.records[nX].raw, sizeof copy);
    int nNew = k.alloc(i);
    if (nNew <= 0) return;
    std::memcpy(k.records[nNew].raw, copy, sizeof copy);
    // The copy brought the old owner's reference with it, so the one set by the allocation has to
    // be written again.
    k.records[nNew].reference(i);
  }
  // Last, the records whose owner does not link back are freed. This has to follow the loop above,
  // which may have moved an owner to another record.
  for (int nX = 1; nX < k.capacity; nX++) {
    int owner = k.records[nX].reference();
    if (owner < 0) continue;
    if (owner < k.count && k.inUse(owner) && *k.extraOf(owner) == nX) continue;
    dbPushFree(k.freeList, nX);
    k.records[nX].reference(-1);
  }
}

int16_t* SectorExtraRef(int i) { return &sector[i].extra; }
int16_t* WallExtraRef(int i) { return &wall[i].extra; }
int16_t* SpriteExtraRef(int i) { return &sprite[i].extra; }
bool Always(int) { return true; }
// Free sprites have status kMaxStatus, so an extra left in one is ignored and a record naming it
// is released. The status must be valid before the repair runs.
bool SpriteInUse(int i) { return sprite[i].statnum >= 0 && sprite[i].statnum < kMaxStatus; }

}  // namespace

void dbRepairXSprites() {
  RepairLinks(RepairKind<XSprite>{xsprite, kMaxXSprites, gXSpriteFreeList, kMaxSprites, SpriteExtraRef, SpriteInUse,
                                  dbAllocXSprite, true});
}

void dbRepairXWalls() {
  // Limits the count to the wall array, as the repair indexes it directly.
  int count = numwalls < 0 ? 0 : numwalls > kMaxWalls ? kMaxWalls : numwalls;
  RepairLinks(RepairKind<XWall>{xwall, kMaxXWalls, gXWallFreeList, count, WallExtraRef, Always, dbAllocXWall,
                                false});
}

void dbRepairXSectors() {
  int count = numsectors < 0 ? 0 : numsectors > kMaxSectors ? kMaxSectors : numsectors;
  RepairLinks(RepairKind<XSector>{xsector, kMaxXSectors, gXSectorFreeList, count, SectorExtraRef, Always,
                                  dbAllocXSector, false});
}

namespace {

// Checks both directions, since either alone would miss a case: two owners sharing a record fail
// the first loop, a record whose owner links elsewhere fails the second. It stops at the first
// mismatch and describes it in why.
template <typename X>
bool CheckLinks(const char* what, int count, int16_t (*extraOf)(int), X* records, int capacity, char* why,
                size_t whySize) {
  for (int i = 0; i < count; i++) {
    int nX = extraOf(i);
    if (nX <= 0) continue;
    if (nX >= capacity || records[nX].reference() != i) {
      std::snprintf(why, whySize, "%s %d has a bad extension link %d", what, i, nX);
      return false;
    }
  }
  for (int nX = 1; nX < capacity; nX++) {
    int owner = records[nX].reference();
    if (owner < 0) continue;
    if (owner >= count || extraOf(owner) != nX) {
      std::snprintf(why, whySize, "%s extension record %d names owner %d", what, nX, owner);
      return false;
    }
  }
  return true;
}

int16_t SectorExtra(int i) { return sector[i].extra; }
int16_t WallExtra(int i) { return wall[i].extra; }
// Reports a free sprite as having no link, so a record that still names one fails the check.
int16_t SpriteExtra(int i) {
  return sprite[i].statnum >= 0 && sprite[i].statnum < kMaxStatus ? sprite[i].extra : int16_t(-1);
}

}  // namespace

bool dbCheckWorldLinks(char* why, size_t whySize) {
  // The counts come first because the checks below use them as limits for indexing.
  if (numsectors < 0 || numsectors > kMaxSectors || numwalls < 0 || numwalls > kMaxWalls) {
    std::snprintf(why, whySize, "bad counts (%d sectors, %d walls)", numsectors, numwalls);
    return false;
  }
  for (int i = 0; i < kMaxSprites; i++) {
    int stat = sprite[i].statnum;
    // A free sprite needs no sector; any other status needs one below numsectors, not just below
    // kMaxSectors.
    if (stat < 0 || stat > kMaxStatus || (stat < kMaxStatus && (sprite[i].sectnum < 0 || sprite[i].sectnum >= numsectors))) {
      std::snprintf(why, whySize, "sprite %d has sector %d and status %d", i, sprite[i].sectnum, stat);
      return false;
    }
  }
  return CheckLinks("sector", numsectors, SectorExtra, xsector, kMaxXSectors, why, whySize) &&
         CheckLinks("wall", numwalls, WallExtra, xwall, kMaxXWalls, why, whySize) &&
         CheckLinks("sprite", kMaxSprites, SpriteExtra, xsprite, kMaxXSprites, why, whySize);
}
