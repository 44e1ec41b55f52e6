/*
 * Defines the renderer's globals and stands in for its calls by appending records to one shared
 * log, drawing nothing; only the mirror call also computes a result, the reflected viewpoint.
 */
#include "doubles/render_doubles.h"

#include "engine/geometry.h"

SpriteRec viewsprite[kMaxViewSprites];
int32_t spritesortcnt;
uint8_t* framebuffer;
int32_t bytesperrow;
int32_t xdim, ydim;
uint8_t* shadelookup[256];
RenderDoubleLog gRenderDoubles;

void renderDoublesReset() {
  gRenderDoubles.calls.clear();
  gRenderDoubles.onView = nullptr;
  spritesortcnt = 0;
}

void renderview(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector) {
  gRenderDoubles.calls.push_back({RenderCallKind::View, x, y, z, angle, horizon, sector, -1, 0});
  if (gRenderDoubles.onView) gRenderDoubles.onView(gRenderDoubles.calls.back());
}

void rendermaskedlayer() {
  gRenderDoubles.calls.push_back({RenderCallKind::Masked, 0, 0, 0, 0, 0, 0, -1, spritesortcnt});
}

void mirrorbegin(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nWall, int32_t nSector,
                 int32_t* outX, int32_t* outY, int32_t* outAngle) {
  gRenderDoubles.calls.push_back({RenderCallKind::MirrorBegin, x, y, z, angle, horizon, nSector, nWall, 0});
  const WallRec& w = wall[nWall];
  const WallRec& w2 = wall[w.nextpoint];
  int32_t dx = w2.x - w.x, dy = w2.y - w.y;
  int32_t l = dx * dx + dy * dy;
  // A zero-length wall would divide by zero below; the outputs then keep the caller's values,
  // though the call is logged.
  if (l == 0) return;
  // Twice the projection onto the wall, still scaled by l: for a wall from (0,0) to (0,1024) and a
  // viewer at (100,50), m is 102400 and the result (-100,50).
  int32_t m = ((x - w.x) * dx + (y - w.y) * dy) * 2;
  *outX = int32_t(2 * int64_t(w.x) + int64_t(dx) * m / l - x);
  *outY = int32_t(2 * int64_t(w.y) + int64_t(dy) * m / l - y);
  *outAngle = (2 * vectorangle(dx, dy) - angle) & 2047;
}

void mirrorend() { gRenderDoubles.calls.push_back({RenderCallKind::MirrorEnd, 0, 0, 0, 0, 0, 0, -1, 0}); }
