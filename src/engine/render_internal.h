// State shared by the renderer's own modules.
#pragma once

#include <cstdint>

#include "src/engine/fixmath.h"
#include "src/engine/render.h"

// Per-frame constants of the view.
struct ViewFrame {
  int32_t cosang, sinang;     // sine table, 16384 = 1.0
  int32_t cosx, sinx;         // times viewxscale >> 16
  int64_t xscaleinv;          // 2^32 / viewxscale
  int64_t yscaleinv;          // 2^32 / viewyscale
  int32_t yscalew;            // viewyscale x viewwidth / 320
  int32_t yscalewinv;         // 320 x (2^32 / viewyscale) / viewwidth
  int64_t widthinv;           // 2^32 / viewwidth
  int32_t visibility;         // walls, sprites
  int32_t skyvis;
  int32_t flatvis;            // level surfaces
  int32_t edgetop, edgebottom;
};
extern ViewFrame gView;

// Surface state of the wall part being drawn.
struct Surface {
  int32_t flags;
  int32_t tile;
  int32_t panx, pany;
  int32_t shade;
  int32_t lookup;
  int32_t visibility;
  int32_t vshift;
  int32_t vstep;
  int32_t vbase;
};
extern Surface gSurf;

extern int16_t ceilingedge[kMaxViewColumns], flooredge[kMaxViewColumns];
extern int16_t portaltopedge[kMaxViewColumns], portalbottomedge[kMaxViewColumns];
extern int32_t columntexu[kMaxViewColumns], columndepth[kMaxViewColumns];

// A tile number as drawn: anything outside the tile range is tile 0.
inline int32_t ClampTile(int32_t t) { return (t < 0 || t >= kMaxTiles) ? 0 : t; }
// The shade table of a lookup; an empty slot falls back to slot 0.
const uint8_t* ShadeTable(int32_t lookup);
int32_t ShadeRow(int32_t distance, int32_t shade);
// Tile with its animation applied, clamped.
int32_t AnimatedTile(int32_t tile, int32_t object);
// Pixels of a tile, loaded when needed; null when it has no size.
const uint8_t* TilePixels(int32_t tile);
// Binds the tile (or, while a tile is the target, only records its size).
bool BindForDraw(int32_t tile, int32_t mode);
int32_t CeilLog2(int32_t v);
int32_t SectorVisibility(int32_t base, int32_t nSector);
// Sets the surface state from a wall and an anchor height.
void SetWallSurface(int32_t nWall, int32_t pictile, int32_t anchor, int32_t nSector, int32_t scaleyWall);

// The probe while it records this view: the point in window coordinates and
// what the opaque drawers are drawing now.
struct ProbeTarget {
  int32_t kind;
  int32_t hit;
  int32_t sector;
};
extern bool gProbeLive;
extern int32_t gProbeWX, gProbeWY;
extern ProbeTarget gProbeTarget;
void ProbeRecord(const ProbeTarget& t);
// Around the masked layer: it records for the armed screen view, then the
// result is ready.
void ProbeBeginMasked();
void ProbeEndMasked();
// Column x draws rows [t, b) of the current target.
inline void ProbeSpan(int32_t x, int32_t t, int32_t b) {
  if (gProbeLive && x == gProbeWX && gProbeWY >= t && gProbeWY < b) ProbeRecord(gProbeTarget);
}
inline void ProbeSetTarget(int32_t kind, int32_t hit, int32_t sector) {
  if (gProbeLive) gProbeTarget = {kind, hit, sector};
}

// The view's steps: beginview sets up the frame (eye, constants, open
// columns, empty scan) and gives the eye's sector, -1 when there is none;
// closestbunch picks the nearest bunch left (bunchcount > 0); dropbunch
// removes one once drawn.
int32_t beginview(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nSector);
int32_t closestbunch();
void dropbunch(int32_t bunch);

// Walls.
int32_t walledge(int16_t* edge, int32_t piece, int32_t nSector, int32_t which);
int32_t flatwalledge(int16_t* edge, int32_t piece, int32_t h);
void wallcolumns(int32_t piece, int32_t nWall);
void drawwallcolumns(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom, const int32_t* depth,
                     const int32_t* texu);
void drawbunch(int32_t bunch);
// Projects a segment like a wall piece into the given slot; false when not visible.
// Whether the eye sees the segment's front (the side walls are drawn from).
bool segmentfaceseye(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool projectsegment(int32_t slot, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t nWall, int32_t nSector);

// Ceilings, floors, slopes and sky.
void drawflatceiling(int32_t x1, int32_t x2, int32_t nSector);
void drawflatfloor(int32_t x1, int32_t x2, int32_t nSector);
void drawslope(int32_t x1, int32_t x2, int32_t nSector, int32_t which);
void drawsky(int32_t x1, int32_t x2, int32_t nSector, int32_t which, int32_t bunch);

// Span layer and texture coordinates.
extern int32_t gDestPitch;
extern int32_t gColumnShift;
void SetColumnScales(int32_t tile);
// Coordinates for a vertical column (rows pixels from vstart, vstep per row).
void ColumnCoords(uint32_t vstart, int32_t vstep, int32_t rows, int32_t u);
uint8_t* DestPixel(int32_t x, int32_t y);
// The pixels of the tile being drawn, addressed by texture column.
struct ColumnSource {
  const uint8_t* pixels;
  int32_t height;
  int32_t heightLog;
  bool heightPow2;
};
using ColumnDrawer = void (*)(int32_t step, const uint8_t* shade, int32_t count, uint32_t pos, const uint8_t* texels,
                              uint8_t* dest);
// Rows t..b-1 of view column x of the current surface at texture column u:
// through the software drawer while a tile is the target, else as one
// textured column of the accelerator.
void DrawTextureColumn(int32_t x, int32_t t, int32_t b, uint32_t u, int32_t depth, const uint8_t* row,
                       const ColumnSource& src, ColumnDrawer drawer);
void RowDistanceTables(int32_t** dist, int32_t** inv, int32_t* centre);

// Masked layer.
void drawmaskedcolumns(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom, const int32_t* depth,
                       const int32_t* texu, bool singleQuad);
void drawtranslucentcolumns(int32_t x1, int32_t x2, const int16_t* top, const int16_t* bottom);
