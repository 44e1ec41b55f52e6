/*
 * Calls meant for the renderer land here: each is logged in gRenderDoubles with its arguments,
 * then handed to the onCall hook if one is set, and nothing is drawn. Beginning a mirror also
 * works out the reflected viewpoint for the caller. The log is global, so a test starts with
 * renderDoublesReset.
 */
#include "tests/sectorfx/render_doubles.h"

#include "src/engine/geometry.h"

RenderDoubleLog gRenderDoubles;

namespace {
void Log(const RenderCall& call) {
  gRenderDoubles.calls.push_back(call);
  if (gRenderDoubles.onCall) gRenderDoubles.onCall(call);
}
}  // namespace

void renderDoublesReset() {
  gRenderDoubles.calls.clear();
  gRenderDoubles.onCall = nullptr;
  spritesortcnt = 0;
}

// The test program is linked with --wrap on the mangled names, so these
// C-named routines receive the game's calls in place of the renderer.
extern "C" {

void __wrap__Z10renderviewiiiiii(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector) {
  Log({RenderCallKind::View, x, y, z, angle, horizon, sector, -1, 0});
}

void __wrap__Z17rendermaskedlayerv() {
  Log({RenderCallKind::Masked, 0, 0, 0, 0, 0, 0, -1, spritesortcnt});
}

void __wrap__Z11mirrorbeginiiiiiiiPiS_S_(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nWall, int32_t nSector,
                 int32_t* outX, int32_t* outY, int32_t* outAngle) {
  Log({RenderCallKind::MirrorBegin, x, y, z, angle, horizon, nSector, nWall, 0});
  const WallRec& w = wall[nWall];
  const WallRec& w2 = wall[w.nextpoint];
  int32_t dx = w2.x - w.x, dy = w2.y - w.y;
  int64_t l = int64_t(dx) * dx + int64_t(dy) * dy;
  // A wall of no length has no mirror line and would divide by zero; the outputs stay as they
  // were.
  if (l == 0) return;
  // Twice the projection on the wall: for a wall from (0, 0) to (100, 0) and a viewer at (30, 40),
  // l is 10000 and m is 6000, which gives (30, -40).
  int64_t m = ((int64_t(x) - w.x) * dx + (int64_t(y) - w.y) * dy) * 2;
  *outX = int32_t(2 * int64_t(w.x) + int64_t(dx) * m / l - x);
  *outY = int32_t(2 * int64_t(w.y) + int64_t(dy) * m / l - y);
  *outAngle = (2 * vectorangle(dx, dy) - angle) & 2047;
}

void __wrap__Z9mirrorendv() { Log({RenderCallKind::MirrorEnd, 0, 0, 0, 0, 0, 0, -1, 0}); }

}  // extern "C"
