/*
 * Hands the game's tile, shell and world routines to the engine by filling gGame, the table
 * through which engine code such as loadworld calls them. The entries are plain forwards except
 * tileUnlock, which also sets the engine's tile pointer again.
 */
#include "src/engine_hooks.h"

#include "src/db.h"
#include "src/engine/game_interface.h"
#include "src/shell.h"
#include "src/tile.h"

void gameConnectEngine() {
  gGame = {
      .tileEngineFetch = tileEngineFetch,
      .tileLock = tileLock,
      // The engine's pointer stays set for a tile that another lock still holds.
      .tileUnlock =
          [](int nTile) {
            tileUnlock(nTile);
            // Tested after the release, so only the remaining holders count; with none, waloff
            // stays as tileUnlock left it.
            if (gTileNode[nTile].lockCount > 0) waloff[nTile] = static_cast<uint8_t*>(gTileNode[nTile].ptr);
          },
      .tileAnimOffset = tileAnimOffset,
      .tileShadeLookup = tileShadeLookup,
      .tileEngineLoadPalettes = tileEngineLoadPalettes,
      .tileEngineAlloc = tileEngineAlloc,
      .tileEngineFree = tileEngineFree,
      .tileEngineCacheStub = tileEngineCacheStub,
      .netPollInput = netPollInput,
      .CacheHeapAlloc = CacheHeapAlloc,
      .CacheHeapFree = CacheHeapFree,
      .dbHookCreateSprite = dbHookCreateSprite,
      .dbHookDestroySprite = dbHookDestroySprite,
      .dbHookMoveSector = dbHookMoveSector,
      .dbHookMoveStatus = dbHookMoveStatus,
      .dbResetSpriteLists = dbResetSpriteLists,
  };
}
