#include "engine/world.h"

#include "db.h"
#include "engine/geometry.h"
#include "lib/bytes.h"

SectorRec sector[kMaxSectors];
WallRec wall[kMaxWalls];
SpriteRec sprite[kMaxSprites];
int16_t numsectors;
int16_t numwalls;

int16_t sectorfirstsprite[kMaxSectors + 1];
int16_t sectornextsprite[kMaxSprites];
int16_t sectorprevsprite[kMaxSprites];
int16_t statusfirstsprite[kMaxStatus + 1];
int16_t statusnextsprite[kMaxSprites];
int16_t statusprevsprite[kMaxSprites];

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

void GetSectorRec(const uint8_t* p, SectorRec* s) {
  s->firstwall = GetLE16s(p + 0);
  s->wallcount = GetLE16s(p + 2);
  s->ceilheight = GetLE32s(p + 4);
  s->floorheight = GetLE32s(p + 8);
  s->ceilflags = GetLE16(p + 12);
  s->floorflags = GetLE16(p + 14);
  s->ceilpicnum = GetLE16s(p + 16);
  s->ceilslope = GetLE16s(p + 18);
  s->ceilshading = int8_t(p[20]);
  s->ceillookup = p[21];
  s->ceilpanx = p[22];
  s->ceilpany = p[23];
  s->floorpicnum = GetLE16s(p + 24);
  s->floorslope = GetLE16s(p + 26);
  s->floorshading = int8_t(p[28]);
  s->floorlookup = p[29];
  s->floorpanx = p[30];
  s->floorpany = p[31];
  s->visfactor = p[32];
  s->reserved = p[33];
  s->type = GetLE16s(p + 34);
  s->flags = GetLE16s(p + 36);
  s->extra = GetLE16s(p + 38);
}

void PutSectorRec(uint8_t* p, const SectorRec& s) {
  PutLE16(p + 0, uint16_t(s.firstwall));
  PutLE16(p + 2, uint16_t(s.wallcount));
  PutLE32(p + 4, uint32_t(s.ceilheight));
  PutLE32(p + 8, uint32_t(s.floorheight));
  PutLE16(p + 12, s.ceilflags);
  PutLE16(p + 14, s.floorflags);
  PutLE16(p + 16, uint16_t(s.ceilpicnum));
  PutLE16(p + 18, uint16_t(s.ceilslope));
  p[20] = uint8_t(s.ceilshading);
  p[21] = s.ceillookup;
  p[22] = s.ceilpanx;
  p[23] = s.ceilpany;
  PutLE16(p + 24, uint16_t(s.floorpicnum));
  PutLE16(p + 26, uint16_t(s.floorslope));
  p[28] = uint8_t(s.floorshading);
  p[29] = s.floorlookup;
  p[30] = s.floorpanx;
  p[31] = s.floorpany;
  p[32] = s.visfactor;
  p[33] = s.reserved;
  PutLE16(p + 34, uint16_t(s.type));
  PutLE16(p + 36, uint16_t(s.flags));
  PutLE16(p + 38, uint16_t(s.extra));
}

void GetWallRec(const uint8_t* p, WallRec* w) {
  w->x = GetLE32s(p + 0);
  w->y = GetLE32s(p + 4);
  w->nextpoint = GetLE16s(p + 8);
  w->nextwall = GetLE16s(p + 10);
  w->othersector = GetLE16s(p + 12);
  w->flags = GetLE16(p + 14);
  w->picnum = GetLE16s(p + 16);
  w->maskpicnum = GetLE16s(p + 18);
  w->shading = int8_t(p[20]);
  w->lookup = p[21];
  w->scalex = p[22];
  w->scaley = p[23];
  w->panx = p[24];
  w->pany = p[25];
  w->type = GetLE16s(p + 26);
  w->flags2 = GetLE16s(p + 28);
  w->extra = GetLE16s(p + 30);
}

void PutWallRec(uint8_t* p, const WallRec& w) {
  PutLE32(p + 0, uint32_t(w.x));
  PutLE32(p + 4, uint32_t(w.y));
  PutLE16(p + 8, uint16_t(w.nextpoint));
  PutLE16(p + 10, uint16_t(w.nextwall));
  PutLE16(p + 12, uint16_t(w.othersector));
  PutLE16(p + 14, w.flags);
  PutLE16(p + 16, uint16_t(w.picnum));
  PutLE16(p + 18, uint16_t(w.maskpicnum));
  p[20] = uint8_t(w.shading);
  p[21] = w.lookup;
  p[22] = w.scalex;
  p[23] = w.scaley;
  p[24] = w.panx;
  p[25] = w.pany;
  PutLE16(p + 26, uint16_t(w.type));
  PutLE16(p + 28, uint16_t(w.flags2));
  PutLE16(p + 30, uint16_t(w.extra));
}

void GetSpriteRec(const uint8_t* p, SpriteRec* s) {
  s->x = GetLE32s(p + 0);
  s->y = GetLE32s(p + 4);
  s->z = GetLE32s(p + 8);
  s->flags = GetLE16(p + 12);
  s->picnum = GetLE16s(p + 14);
  s->shading = int8_t(p[16]);
  s->lookup = p[17];
  s->clipradius = p[18];
  s->reserved = p[19];
  s->scalex = p[20];
  s->scaley = p[21];
  s->offsetx = int8_t(p[22]);
  s->offsety = int8_t(p[23]);
  s->sectnum = GetLE16s(p + 24);
  s->statnum = GetLE16s(p + 26);
  s->angle = GetLE16s(p + 28);
  s->owner = GetLE16s(p + 30);
  s->index = GetLE16s(p + 32);
  s->gamefield1 = GetLE16s(p + 34);
  s->gamefield2 = GetLE16s(p + 36);
  s->type = GetLE16s(p + 38);
  s->flags2 = GetLE16s(p + 40);
  s->extra = GetLE16s(p + 42);
}

void PutSpriteRec(uint8_t* p, const SpriteRec& s) {
  PutLE32(p + 0, uint32_t(s.x));
  PutLE32(p + 4, uint32_t(s.y));
  PutLE32(p + 8, uint32_t(s.z));
  PutLE16(p + 12, s.flags);
  PutLE16(p + 14, uint16_t(s.picnum));
  p[16] = uint8_t(s.shading);
  p[17] = s.lookup;
  p[18] = s.clipradius;
  p[19] = s.reserved;
  p[20] = s.scalex;
  p[21] = s.scaley;
  p[22] = uint8_t(s.offsetx);
  p[23] = uint8_t(s.offsety);
  PutLE16(p + 24, uint16_t(s.sectnum));
  PutLE16(p + 26, uint16_t(s.statnum));
  PutLE16(p + 28, uint16_t(s.angle));
  PutLE16(p + 30, uint16_t(s.owner));
  PutLE16(p + 32, uint16_t(s.index));
  PutLE16(p + 34, uint16_t(s.gamefield1));
  PutLE16(p + 36, uint16_t(s.gamefield2));
  PutLE16(p + 38, uint16_t(s.type));
  PutLE16(p + 40, uint16_t(s.flags2));
  PutLE16(p + 42, uint16_t(s.extra));
}

int placesprite(int nSprite, int32_t x, int32_t y, int32_t z) {
  if (nSprite < 0 || nSprite >= kMaxSprites) return -1;
  SpriteRec& s = sprite[nSprite];
  s.x = x;
  s.y = y;
  s.z = z;
  int16_t nSector = s.sectnum;
  findsector(x, y, &nSector);
  if (nSector < 0) return -1;
  if (nSector != s.sectnum) dbHookMoveSector(int16_t(nSprite), nSector);
  return 0;
}

// ---- the engine's own list operations ----

namespace {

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
