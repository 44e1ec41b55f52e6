/*
 * Holds the storage of the tile tables and sets up the two function tables that calls across the
 * line go through. gGame begins as a copy of kEngineAlone, whose members forward to the engine's
 * own sprite-list and tile routines and to the resource heap. engineAloneInterface hands out the
 * same set by value, so a caller can change members of its copy without touching gGame.
 */
#include "src/engine/game_interface.h"

#include "src/engine/render.h"
#include "src/engine/worldfile.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"

std::atomic<int32_t> engineclock{0};

int16_t tilewidth[kMaxTiles];
int16_t tileheight[kMaxTiles];
int32_t tileanim[kMaxTiles];
uint8_t tilesizelog[kMaxTiles];
uint8_t* waloff[kMaxTiles];

namespace {

// An index outside the tile tables gives null, not a read beyond waloff.
uint8_t* HeldPixels(int nTile) { return nTile >= 0 && nTile < kMaxTiles ? waloff[nTile] : nullptr; }

void* HeapBlock(int32_t size) {
  if (Resource::heap == nullptr || size <= 0) return nullptr;
  return Resource::heap->Allocate(size);
}

// With no heap there is nothing to give back, as HeapBlock returned null.
void FreeHeapBlock(void* block) {
  if (Resource::heap) Resource::heap->Free(block);
}


// Constant-initialised, so that it is in place before any start-up code of
// another file fills it.
constexpr GameInterface kEngineAlone = {
    .tileEngineFetch = [](int16_t nTile) { return HeldPixels(nTile); },
    .tileLock = HeldPixels,
    .tileUnlock = [](int) {},
    .tileAnimOffset = [](int nTile, int) { return tileanimoffset(nTile); },
    .tileShadeLookup =
        [](int distance, int shade) {
          // Each 256 units of distance add one row: shade 5 at distance 1000 gives 5 + 3 = row 8.
          // The result is held to 0..63.
          int row = shade + (distance >> 8);
          return row < 0 ? 0 : row > 63 ? 63 : row;
        },
    .tileEngineLoadPalettes = [] {},
    .tileEngineAlloc = [](int32_t size) { return Resource::CacheAlloc(size); },
    .tileEngineFree = Resource::CacheFree,
    .tileEngineCacheStub = [](void* start, int32_t) { return start; },
    .netPollInput = [] {},
    .CacheHeapAlloc = HeapBlock,
    .CacheHeapFree = FreeHeapBlock,
    .dbHookCreateSprite = [](int16_t nSector, int16_t nStat) { return spritelistinsert(nSector, nStat); },
    .dbHookDestroySprite = [](int16_t nSprite) { spritelistremove(nSprite); },
    .dbHookMoveSector = [](int16_t nSprite, int16_t nSector) { return sectorlistchange(nSprite, nSector); },
    .dbHookMoveStatus = [](int16_t nSprite, int16_t nStatus) { return statuslistchange(nSprite, nStatus); },
    .dbResetSpriteLists = resetspritelinks,
};

}  // namespace

constinit GameInterface gGame = kEngineAlone;

GameInterface engineAloneInterface() { return kEngineAlone; }

constinit RenderPasses gRenderPasses = {renderview, rendermaskedlayer, mirrorbegin, mirrorend};
