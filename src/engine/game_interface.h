// The line between the engine and the game, in one place: the tables the
// game fills and the engine reads, every routine the engine calls upward
// with its arguments (GameInterface), and the render passes the game drives
// through a table of their own (RenderPasses).  No engine file includes a
// game header.
//
// The game fills gGame at start-up (gameConnectEngine) before it starts the
// engine; tests fill it with their own routines.  Until then gGame holds the
// engine's stand-alone routines (engineAloneInterface): tiles only as waloff
// already holds them, no palette loading or input poll, the engine's own
// sprite lists, memory from the support library's resource heap.  Every member
// is always set: the engine calls them without checking.
//
// The routines run on the main thread, except that nothing here may be called
// at interrupt time; engineclock alone is written there.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/engine/world.h"

// ---- Data across the line --------------------------------------------------

// Set from the game clock by the game's timer task (at interrupt time); the
// engine only reads it, and clears it at start-up.
extern std::atomic<int32_t> engineclock;

// The tile tables: filled by the game's tile store, read by the engine.  A
// tile pointer obtained without a lock is valid only until the next fetch.
extern int16_t tilewidth[kMaxTiles];
extern int16_t tileheight[kMaxTiles];
// Frames 0-4, bit 5 reserved, kind 6-7, x offset 8-15, y offset 16-23 (signed),
// speed 24-27, view kind 28-30, bit 31 reserved.
extern int32_t tileanim[kMaxTiles];
// Low nibble floor(log2(width)), high nibble floor(log2(height)).
extern uint8_t tilesizelog[kMaxTiles];
// The tile's pixels, column by column; null while the tile is not in memory.
extern uint8_t* waloff[kMaxTiles];

// ---- Calls across the line -------------------------------------------------

struct GameInterface {
  // The tile store.
  // The tile's pixels, read when not in memory; null for a tile of no size.
  uint8_t* (*tileEngineFetch)(int16_t nTile);
  // A held tile stays in memory (waloff set) until it is released; a tile
  // held before keeps its pointer after the release.
  uint8_t* (*tileLock)(int nTile);
  void (*tileUnlock)(int nTile);
  // Frame offset of an animated tile; objectValue is the hit value of the
  // object showing it (walls run their own phase).
  int (*tileAnimOffset)(int nTile, int objectValue);
  // The shade row (0..255) for a surface of that shade at that distance.
  int (*tileShadeLookup)(int distance, int shade);
  // Loads the palettes and shade tables at engine start-up.
  void (*tileEngineLoadPalettes)();
  // Memory for group directories, the frame block and the palette tables;
  // may push unlocked resources out.  Null when none is left.
  void* (*tileEngineAlloc)(int32_t size);
  void (*tileEngineFree)(void* block);
  // The engine cache's initialisation; gives it no memory, returns start.
  void* (*tileEngineCacheStub)(void* start, int32_t size);

  // The shell.
  // The input service, called as the idle hook during long drawing.
  void (*netPollInput)();
  // Blocks of the resource heap that never push resources out (textures);
  // null when the heap has none.
  void* (*CacheHeapAlloc)(int32_t size);
  void (*CacheHeapFree)(void* block);

  // The world database: the sprite lists.  Each returns what the engine's
  // own list routine of the same job returns (the sprite, or -1).
  int (*dbHookCreateSprite)(int16_t nSector, int16_t nStat);
  void (*dbHookDestroySprite)(int16_t nSprite);
  int (*dbHookMoveSector)(int16_t nSprite, int16_t nSector);
  int (*dbHookMoveStatus)(int16_t nSprite, int16_t nStatus);
  // Empties every sprite list (before a world file is read).
  void (*dbResetSpriteLists)();
};

extern GameInterface gGame;

// The engine's stand-alone routines, as gGame holds them at program start.
GameInterface engineAloneInterface();

// ---- Calls from the game into the renderer ---------------------------------

// The passes a view is composed of (src/engine/render.h).  The game draws its
// views, mirrors and portals through gRenderPasses, which holds the engine's
// own routines; tests put recorders in front of them to watch a view being
// composed.
struct RenderPasses {
  void (*renderview)(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector);
  void (*rendermaskedlayer)();
  void (*mirrorbegin)(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nWall,
                      int32_t nSector, int32_t* outX, int32_t* outY, int32_t* outAngle);
  void (*mirrorend)();
};

extern RenderPasses gRenderPasses;
