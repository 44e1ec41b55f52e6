// The 3-D renderer: the view window and its tables, the render entry, the
// masked layer, the mirror bracket and rendering into a tile.
#pragma once

#include <cstdint>

#include "src/engine/world.h"

constexpr int kMaxViewSprites = 1024;
// Widest and tallest view the fixed per-column and per-row tables allow.
constexpr int kMaxViewColumns = 1600;
constexpr int kMaxViewRows = 1200;

// Copies of sprites drawn this frame; each copy's owner is its sprite.
extern SpriteRec viewsprite[kMaxViewSprites];
extern int32_t spritesortcnt;

// The 8-bit frame being drawn (null when none), its pitch and size.
extern uint8_t* framebuffer;
extern int32_t bytesperrow;
extern int32_t xdim, ydim;
// Shade tables by lookup number: 64 rows of 256 colours, null when absent.
extern uint8_t* shadelookup[256];
// 256 x 256 translucency table (null: the new colour wins).
extern uint8_t* transtable;
extern int32_t transreverse;

// ---- view window and scales ----
extern int32_t viewx1, viewy1, viewx2, viewy2;
extern int32_t viewwidth, viewheight, halfviewwidth;
extern int32_t viewx1fix, viewy1fix, viewx2fix, viewy2fix;  // 20.12
extern int16_t windowtop[kMaxViewColumns], windowbottom[kMaxViewColumns];
extern int32_t windowoffset;
extern int32_t viewxscale, viewyscale;
extern int16_t columnangle[kMaxViewColumns];
// Table recomputations since start, for tests.
extern int32_t viewtablebuilds;

// ---- per-frame state ----
extern int32_t viewposx, viewposy, viewposz;
extern int16_t viewangle, viewsector;
extern int32_t horizonrow;
extern uint8_t* windowframe;
extern int16_t coltop[kMaxViewColumns], colbottom[kMaxViewColumns];
extern int16_t opencolumns;
extern uint8_t eyebelowceiling, eyeabovefloor;
extern uint8_t drawnsectors[(kMaxSectors + 7) >> 3];
extern uint8_t tilelock[kMaxTiles];
extern uint8_t showinvisible;
extern int32_t skyvisibility;
// Shade rows of the lookup tables (the game sets it with the palettes).
extern int32_t shadecount;
extern int32_t skyyscale, skyyoffset;

// ---- sector scan (bounded per frame) ----
constexpr int kMaxWallPieces = 2048;  // the last slot is kept for wall sprites
constexpr int kMaxBunches = 2048;
constexpr int kMaxSectorStack = 256;
extern int16_t scanwall[kMaxWallPieces], piecesector[kMaxWallPieces], scannext[kMaxWallPieces];
extern int32_t scancol1[kMaxWallPieces], scancol2[kMaxWallPieces];
extern int32_t scandepth1[kMaxWallPieces], scandepth2[kMaxWallPieces];
extern int32_t scanrotx1[kMaxWallPieces], scanrotdepth1[kMaxWallPieces];
extern int32_t scanrotx2[kMaxWallPieces], scanrotdepth2[kMaxWallPieces];
extern int32_t scancount;
extern int16_t bunchhead[kMaxBunches], bunchtail[kMaxBunches];
extern int32_t bunchcount;

// ---- walls: clip records and masked walls ----
constexpr int kMaxClipRecords = 2048;
constexpr int kMaxClipCells = 51200;
constexpr int kMaxMaskWalls = 2048;
extern int16_t cliprecpiece[kMaxClipRecords];
extern uint8_t cliprectype[kMaxClipRecords];
extern int32_t cliprecstart[kMaxClipRecords];
extern int16_t clipcells[kMaxClipCells];
extern int32_t clipreccount, clipcellcount;
extern int16_t maskwalls[kMaxMaskWalls];
extern int32_t maskwallcount;

// ---- probe: what is drawn under one screen point ----
// Set probestate to 2 to arm it: the next view drawn to the screen (not a
// mirror pass, not a tile) records the nearest surface at (probex, probey),
// screen coordinates, and rendermaskedlayer then sets the state to 1, the
// result ready.  probex below 0 means unset; the display set-up puts the
// point at the window's centre then.
enum ProbeKind : int32_t {
  kProbeNone = -1,
  kProbeWall = 0,
  kProbeCeiling = 1,
  kProbeFloor = 2,
  kProbeSprite = 3,
  kProbeMaskedWall = 4,
};
extern int32_t probestate;
extern int32_t probex, probey;
extern int32_t probekind;    // ProbeKind
extern int32_t probehit;     // kHitSector / kHitWall / kHitSprite + index, 0 for none
extern int32_t probesector;  // the sector the surface was drawn for
// The start-up state: disarmed, point unset, no result.
void probereset();
// Puts an unset point at the centre of the view window.
void placeprobepoint();

// ---- render target ----
extern int32_t tiletargetactive;

void setviewwindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void setviewscale(int32_t xrange, int32_t yscale);
// sector + 1024: use that sector without a search.
void renderview(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector);
void rendermaskedlayer();
void settiledrawn(int32_t tile);
void clearpermanenttiles();
// shade + distance / 256 within the shade rows; the renderer itself asks the game.
int32_t engineshaderow(int32_t distance, int32_t shade);
// The start-up reset of the renderer's words (sky, visibility, lookups).
void renderreset();
// Forces the view tables to be computed again.
void resetviewtables();

int32_t scansectorwalls(int32_t nSector);
int32_t wallinfront(int32_t a, int32_t b);
int32_t bunchinfront(int32_t b1, int32_t b2);
int32_t spriteinfrontofwall(const SpriteRec& s, int32_t nWall);

// Starts mirrored drawing and reflects the eye about the wall's line; a wall
// of length 0 leaves the outputs unwritten.
void mirrorbegin(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nWall, int32_t nSector,
                 int32_t* outX, int32_t* outY, int32_t* outAngle);
void mirrorend();

// The view goes into the tile's pixels (column-major, transposed window) until
// rendertoscreen.  A size larger than the tile's own is refused.
void rendertotile(int32_t tile, int32_t width, int32_t height);
void rendertoscreen();
void transposetile(int32_t tile);
int32_t bindtiletexture(int32_t tile, int32_t mode);

// Software column and span routines (write only while a tile is the target).
void setcolumnshift(int32_t shift);
void setmaskedcolumnshift(int32_t shift);
void settranscolumnshift(int32_t shift);
void drawcolumn(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels, uint8_t* dest);
void drawmaskedcolumn(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels,
                      uint8_t* dest);
void drawtranscolumn(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels,
                     uint8_t* dest);
void drawcolumns4();
void drawmaskedcolumns4();
void settransnormal();
void settransreverse();
// The 64 KB translucency table that translucent columns blend through.
void settranstable(uint8_t* table);
