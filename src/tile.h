// The tile store: the directory of the ART files, tile pixels fetched on
// demand into the resource heap, locks, animation offsets and the per-tile
// property tables.
#pragma once

#include <cstdint>

#include "src/engine/game_interface.h"
#include "src/engine/world.h"
#include "src/lib/resource.h"

constexpr int kMaxArtFiles = 256;
constexpr int kNoTile = -1;
constexpr int kArtVersion = 69;
constexpr int kSurfaceTypes = 15;  // surface types 0..14

// The store fills the engine's tile tables (tilewidth, tileheight, tileanim,
// tilesizelog, waloff; src/engine/game_interface.h) and these of its own.
extern uint8_t tileartfile[kMaxTiles];
extern int32_t tileartoffset[kMaxTiles];
extern uint8_t gSurfaceOfTile[kMaxTiles];
extern int16_t gVoxelOfTile[kMaxTiles];
extern uint8_t gShadeOfTile[kMaxTiles];
// Each node can stand in the resource manager's purge list.
extern CacheNode gTileNode[kMaxTiles];

// Opens prefix + "000.ART", "001.ART", ... until one is missing (prefix null
// = "TILES"); the prefix is used as text, never as a format.  Returns the
// number of files; later calls return the first result until tileCloseArt.
// The layout of an ART file: src/engine/artfile.h.

int tileLoadArtSet(int checkVersion, const char* prefix);
// The tile's pixels, read when not cached; null for a tile of no size.  An
// unlocked tile's pointer is valid only until the next fetch.
uint8_t* tileFetch(int nTile);
uint8_t* tileLock(int nTile);
void tileUnlock(int nTile);
// An empty locked tile (render targets); offsets clamped to -127..127.
uint8_t* tileCreateBlank(int nTile, int width, int height, int xOffset, int yOffset);
void tileEvict(int nTile);
void tileEvictAll();
void tileLoadWithViews(int nTile);
void tileQueueWithViews(int nTile);
void tileSizeCode(int nTile, int width, int height);
int tileSurfaceOfHit(int hit);
// Closes the ART files; a later tileLoadArtSet loads the set again.
void tileCloseArt();

// Editing helpers: the set without version check (0 when files were found,
// else -1), a blank tile without offsets, and a tile given up entirely.
int tileEngineLoadArt(const char* prefix);
uint8_t* tileEngineCreate(int nTile, int width, int height);
void tileRelease(int nTile);

// Editing: setters that mark what tileSaveArtSet and tileRewriteArtHeaders
// write.  A surface type beyond the table is refused (false).
bool tileSetSurface(int nTile, int surface);
void tileSetVoxel(int nTile, int voxel);
void tileSetShade(int nTile, int shade);
// Marks the ART file holding the tile as changed; kNoTile marks every file.
void tileMarkArtChanged(int nTile);
// Writes every changed ART file anew (the old one kept as TILES%03i.BAK) and
// the changed property tables, then loads the set again with the version
// check.  Pixels come from memory when the tile is cached, else from the old
// file.  0, or -1 after a reported failure (files not yet written stay as
// they were).
int tileSaveArtSet();
// Rewrites the headers (animation words) of the changed ART files and the
// changed property tables, keeping every pixel where it is.  A file whose
// tile sizes changed is refused: only tileSaveArtSet can move its pixels.
// 0, or -1 after a reported failure.
int tileRewriteArtHeaders();

// The tile picker: what a tile is used for in the world.
enum TileUseKind {
  kTileUseWalls,
  kTileUseCeilings,
  kTileUseFloors,
  kTileUseFaceSprites,
  kTileUseMaskedWalls,
  kTileUseFlatSprites,  // wall and floor sprites
};
enum TilePickKey { kPickLeft, kPickRight, kPickUp, kPickDown, kPickPageUp, kPickPageDown, kPickSelect, kPickCancel };
// The display of the picker: draws one page of tiles with the cursor on one
// of them, and reads the user's next key.
struct TilePickerIO {
  void (*drawPage)(void* context, const int16_t* tiles, int count, int cursor);
  TilePickKey (*readKey)(void* context);
  void* context;
};
// Draws a tile at natural size with its top-left corner at (x, y) (pixels)
// over the whole screen; flags: kTileDrawFlipY, kTileDrawRotate (a quarter
// turn), kTileDrawTranslucent.
constexpr int kTileDrawFlipY = 1;
constexpr int kTileDrawRotate = 2;
constexpr int kTileDrawTranslucent = 4;
void tileDraw2d(int nTile, int x, int y, int shade, int flags);
// The picker's page drawn on the screen with the 2-D layer: a grid of
// columns x rows cells, each tile scaled into its cell with its number
// below, the cursor's cell framed.  context: a TilePickerScreen.
struct TilePickerScreen {
  int columns;
  int rows;
};
void tilePickerDrawPage(void* context, const int16_t* tiles, int count, int cursor);
// counts[t] := how often tile t is used for that kind of picture.
void tileCountUses(TileUseKind kind, int32_t counts[kMaxTiles]);
// The tiles that have a size, most used first (ties by number); their count.
int tileSortByUse(const int32_t counts[kMaxTiles], int16_t order[kMaxTiles]);
// Shows the tiles sorted by use, columns x rows to a page, starting at the
// page of the current tile; the chosen tile, or nCurrent when cancelled.
int tilePicker(int nCurrent, TileUseKind kind, int columns, int rows, const TilePickerIO& io);

// The engine's hooks (gameConnectEngine installs them).
void* tileEngineCacheStub(void* start, int32_t size);
void* tileEngineAlloc(int32_t size);
void tileEngineFree(void* block);
uint8_t* tileEngineFetch(int16_t nTile);
int tileAnimOffset(int nTile, int objectValue);
int tileShadeLookup(int distance, int shade);
void tileEngineLoadPalettes();
