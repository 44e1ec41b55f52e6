// The engine's world: sectors, walls and sprites with their sector and status
// lists.  The records are stored byte for byte in map and world files.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMaxSectors = 1024;
constexpr int kMaxWalls = 8192;
constexpr int kMaxSprites = 4096;
constexpr int kMaxStatus = 1024;
constexpr int kMaxSkyTiles = 256;
constexpr int kMaxSkySizeLog = 8;
constexpr int kMaxTiles = 6144;

// Values returned by the queries that report what they touched.
constexpr int kHitSector = 0x4000;
constexpr int kHitWall = 0x8000;
constexpr int kHitSprite = 0xC000;
constexpr int kHitTypeMask = 0xE000;
constexpr int kHitIndexMask = 0x1FFF;

struct SectorRec {
  int16_t firstwall;
  int16_t wallcount;
  int32_t ceilheight;
  int32_t floorheight;
  uint16_t ceilflags;
  uint16_t floorflags;
  int16_t ceilpicnum;
  int16_t ceilslope;
  int8_t ceilshading;
  uint8_t ceillookup;
  uint8_t ceilpanx;
  uint8_t ceilpany;
  int16_t floorpicnum;
  int16_t floorslope;
  int8_t floorshading;
  uint8_t floorlookup;
  uint8_t floorpanx;
  uint8_t floorpany;
  uint8_t visfactor;
  uint8_t reserved;  // the slope-follow wall offset of moving sectors
  int16_t type;
  int16_t flags;
  int16_t extra;
};

struct WallRec {
  int32_t x;
  int32_t y;
  int16_t nextpoint;
  int16_t nextwall;
  int16_t othersector;
  uint16_t flags;
  int16_t picnum;
  int16_t maskpicnum;
  int8_t shading;
  uint8_t lookup;
  uint8_t scalex;
  uint8_t scaley;
  uint8_t panx;
  uint8_t pany;
  int16_t type;
  int16_t flags2;
  int16_t extra;
};

struct SpriteRec {
  int32_t x;
  int32_t y;
  int32_t z;  // bottom edge, or the middle when flags bit 7 is set
  uint16_t flags;
  int16_t picnum;
  int8_t shading;
  uint8_t lookup;
  uint8_t clipradius;
  uint8_t reserved;  // the effects' detail byte
  uint8_t scalex;
  uint8_t scaley;
  int8_t offsetx;
  int8_t offsety;
  int16_t sectnum;
  int16_t statnum;
  int16_t angle;
  int16_t owner;
  int16_t index;
  int16_t gamefield1;
  int16_t gamefield2;
  int16_t type;
  int16_t flags2;
  int16_t extra;
};

// Stored sizes; the structs happen to match them, but files are always
// encoded field by field.
constexpr int kSectorRecSize = 40;
constexpr int kWallRecSize = 32;
constexpr int kSpriteRecSize = 44;
static_assert(sizeof(SectorRec) == kSectorRecSize);
static_assert(sizeof(WallRec) == kWallRecSize);
static_assert(sizeof(SpriteRec) == kSpriteRecSize);
static_assert(offsetof(SectorRec, visfactor) == 32 && offsetof(SectorRec, extra) == 38);
static_assert(offsetof(WallRec, shading) == 20 && offsetof(WallRec, extra) == 30);
static_assert(offsetof(SpriteRec, sectnum) == 24 && offsetof(SpriteRec, extra) == 42);

void GetSectorRec(const uint8_t* p, SectorRec* s);
void PutSectorRec(uint8_t* p, const SectorRec& s);
void GetWallRec(const uint8_t* p, WallRec* w);
void PutWallRec(uint8_t* p, const WallRec& w);
void GetSpriteRec(const uint8_t* p, SpriteRec* s);
void PutSpriteRec(uint8_t* p, const SpriteRec& s);

extern SectorRec sector[kMaxSectors];
extern WallRec wall[kMaxWalls];
extern SpriteRec sprite[kMaxSprites];
extern int16_t numsectors;
extern int16_t numwalls;

// Sector lists and status lists; -1 ends a list and marks an empty head.
extern int16_t sectorfirstsprite[kMaxSectors + 1];
extern int16_t sectornextsprite[kMaxSprites];
extern int16_t sectorprevsprite[kMaxSprites];
extern int16_t statusfirstsprite[kMaxStatus + 1];
extern int16_t statusnextsprite[kMaxSprites];
extern int16_t statusprevsprite[kMaxSprites];

// Bitmaps of what the renderer drew while trackseen was on.
extern uint8_t seensectors[(kMaxSectors + 7) >> 3];
extern uint8_t seenwalls[(kMaxWalls + 7) >> 3];
extern uint8_t seensprites[(kMaxSprites + 7) >> 3];
extern uint8_t trackseen;

extern int32_t tracelimitx;
extern int32_t tracelimity;
extern int32_t slidepasses;
extern uint32_t engineseed;

// Sky and visibility of the current map.
extern int16_t skysizelog;
extern int16_t skytileoffset[kMaxSkyTiles];
extern uint8_t skytype;
extern int32_t mapvisibility;

// Tiles used by the last frame (one bit per tile) for the precache pass.
extern uint8_t drawntiles[(kMaxTiles + 7) >> 3];

// Moves a sprite to (x, y, z) and follows it into the sector that holds the
// point, searching from its current sector; the game's hook moves it between
// sector lists.  -1, with the new coordinates kept and the sector list
// unchanged, when no sector holds the point or the sprite number is outside
// the array (then nothing changes); else 0.
int placesprite(int nSprite, int32_t x, int32_t y, int32_t z);

// The engine's own list operations: insertion at the head of a list and
// entry 1024 of each head array as a free list, free sprites having sectnum
// and statnum 1024.  The game keeps the lists with its own routines instead.
void resetspritelinks();
int sectorlistinsert(int nSector);
int statuslistinsert(int nStatus);
int spritelistinsert(int nSector, int nStatus);
int sectorlistremove(int nSprite);
int statuslistremove(int nSprite);
int spritelistremove(int nSprite);
int sectorlistchange(int nSprite, int nSector);
int statuslistchange(int nSprite, int nStatus);

// The checks the readers of stored worlds apply to the loaded sectors and
// walls: contiguous wall ranges, closed loops, consistent twins, a start
// sector in range (-1 for none).  On failure why receives a description.
bool checkworldgeometry(int16_t startSector, char* why, size_t whySize);
