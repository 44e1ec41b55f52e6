// The game's extension records, the sprite lists it keeps on the engine's
// arrays, and the game map file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/engine/world.h"
#include "src/xrecord.h"

constexpr int kMaxXSprites = 2048;
constexpr int kMaxXWalls = 512;
constexpr int kMaxXSectors = 512;

// The status lists the game keeps its sprites on.
constexpr int kStatEffect = 1;
constexpr int kStatExplode = 2;
constexpr int kStatItem = 3;
constexpr int kStatThing = 4;
constexpr int kStatMissile = 5;
constexpr int kStatDude = 6;
constexpr int kStatRespawn = 8;   // waiting to respawn; owner holds the list to return to
constexpr int kStatRecycle = 9;   // may be taken over when no slot is free
constexpr int kStatMarker = 10;
constexpr int kStatTrap = 11;
constexpr int kStatFollower = 14;
constexpr int kStatDebris = 15;   // spent missiles playing out their last sequence
constexpr int kStatPathMarker = 16;
// A queued removal; also the free list.
constexpr int kStatFree = kMaxStatus;

extern XSprite xsprite[kMaxXSprites];
extern XWall xwall[kMaxXWalls];
extern XSector xsector[kMaxXSectors];

// Free lists of the extension records: entry 0 is the first free slot, entry
// n the slot after slot n; 0 ends a list, so slot 0 is never handed out.
extern int16_t gXSpriteFreeList[kMaxXSprites];
extern int16_t gXWallFreeList[kMaxXWalls];
extern int16_t gXSectorFreeList[kMaxXSectors];

void dbSectorListAdd(int nSprite, int nSector);
void dbSectorListRemove(int nSprite);
void dbStatusListAdd(int nSprite, int nStat);
void dbStatusListRemove(int nSprite);
void dbResetSpriteLists();
// -1 when no slot is free.
int dbCreateSprite(int nSector, int nStat);
void dbDestroySprite(int nSprite);
int dbMoveSpriteSector(int nSprite, int nSector);
int dbMoveSpriteStatus(int nSprite, int nStatus);

// Entry points for the engine's own sprite code.
int dbHookCreateSprite(int16_t nSector, int16_t nStat);
void dbHookDestroySprite(int16_t nSprite);
int dbHookMoveSector(int16_t nSprite, int16_t nSector);
int dbHookMoveStatus(int16_t nSprite, int16_t nStatus);

int dbAllocXSprite(int nSprite);
void dbFreeXSprite(int nXSprite);
int dbAllocXWall(int nWall);
void dbFreeXWall(int nXWall);
int dbAllocXSector(int nSector);
void dbFreeXSector(int nXSector);
void dbChainFreeList(int16_t* list, int count);
void dbPushFree(int16_t* list, int nSlot);
void dbResetWorld();
void dbBindSectorAnchors();
// Editing utilities: rebuild the links between objects and their records.
// An object whose record belongs to another object gets its own copy through
// the allocator; a sprite whose record is free takes it back, a wall or
// sector in that case, and any object whose link lies outside the array,
// loses its link; a record whose owner is free or points elsewhere goes back
// to the free list; an extra of 0 becomes -1.
void dbRepairXSprites();
void dbRepairXWalls();
void dbRepairXSectors();
// For worlds restored from files other than maps (saved games): true when
// every object's extension link lies inside its array and the record's
// reference points back at it, and every sprite in use names a valid sector;
// else why describes the first fault.
bool dbCheckWorldLinks(char* why, size_t whySize);

// ---- game map file ----

// The first 4 bytes of a map: "DKM" and 0x1A.
constexpr uint8_t kMapMagic[4] = {'D', 'K', 'M', 0x1A};
// The signature field's constant; see docs/maps.md for it and the keys.
constexpr uint32_t kMapSignConstant = 0x7E3A5C19;
constexpr int kMapExtraBlockSize = 128;

extern uint8_t gMapFormat7;
extern uint8_t gMapSigned;
extern int32_t gMapRevision;
extern int32_t gMapVisibility;
extern uint8_t gMapExtraBlock[kMapExtraBlockSize];

// XORs byte i with the low 8 bits of (key + i); applying it twice restores.
void dbScrambleBytes(void* block, int32_t length, int32_t key);

// Loads a map of the game archive (type "MAP") into the world; returns 0x0600
// or 0x0700.  Every failure is fatal.
int dbReadMapFile(const char* name, int32_t* x, int32_t* y, int32_t* z, int16_t* angle, int16_t* nSector,
                  uint32_t* crc);
// Brings the XSectors of a version-6 map of minor version 0, 1 or 2 to the
// present layout (the reader does this after loading such a map): minor 0
// had one travel time and one hold time, minors 0 and 1 stored the light
// rate one bit higher.  Other minor versions are left alone.
void dbConvertOldXSectors(int minorVersion);
// The map's stored check value, unverified.
uint32_t dbProbeMapFile(const char* name);
// Whether the map is in the game archive, of this game's format and whole
// (its check value right); else false with why saying what is wrong.  Never
// fatal: a demo's map is checked before its level starts.
bool dbMapFileUsable(const char* name, char* why, size_t whySize);
// The game's writer: version 0x0700 scrambled when the map read last was of
// version 7, else 0x0603 plain.
void dbWriteMapFile(const char* name, int32_t x, int32_t y, int32_t z, int16_t angle, int16_t nSector);
// The converter's writer: always 0x0700, scrambled and signed, with a clean
// extra block.  Without keepBackup an old file of that name is replaced
// without a backup (the converter has kept it already).
void dbWriteMapFileConverted(const char* name, int32_t x, int32_t y, int32_t z, int16_t angle, int16_t nSector,
                             bool keepBackup = true);

// Decodes a whole map image into the world.  Returns the version with its low
// byte cleared, or -1 after reporting the fault through errRaise (when the
// installed handler returns).  After a failure the world is left reset.
// mapName is used only in messages.
int dbLoadMapImage(const uint8_t* data, int32_t size, const char* mapName, int32_t* x, int32_t* y, int32_t* z,
                   int16_t* angle, int16_t* nSector, uint32_t* crc);
// Size of the image the writers would produce for the current world.
int32_t dbMapImageSize(bool format7);
// Encodes the current world as a map image of exactly dbMapImageSize bytes.
void dbBuildMapImage(uint8_t* out, int32_t size, bool format7, bool isSigned, int32_t x, int32_t y, int32_t z,
                     int16_t angle, int16_t nSector);
